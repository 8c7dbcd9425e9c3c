/*
 * Drives an online board over its serial link: reads the binary inputs, then lets the relays and
 * loop outputs send what changed, and keeps a state record of the result. Set-up runs in a fixed
 * order: Init empties the lists, the Add methods fill them, BindBuffer gives loops their sources,
 * EndInitialisation drops what stayed unbound, and Start launches the thread. From then on Loop
 * repeats Pause, DevicesOk, Exchange and Wait until m_running is cleared. m_ioLock guards the
 * state record and is held for a whole exchange, so GetStatus returns a copy from between two
 * exchanges. A loop output resends only when its command text differs from the last acknowledged
 * one, so forgetting that text forces a fresh send.
 */
#include "online/OnlineBoard.hpp"

#include "buffers/DataBuffer.hpp"
#include "buffers/IntervalClock.hpp"
#include "instrument/InstrumentStatus.hpp"
#include "online/OnlineAdmin.hpp"
#include "platform/Format.hpp"
#include "platform/ThreadPriority.hpp"
#include "platform/WideText.hpp"
#include "settings/TarvelScript.hpp"
#include "storage/FileTimes.hpp"
#include "utils/Logger.hpp"
#include "utils/SharedMemory.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Shared by all boards and read once at the start of each Sleep call, so a change takes effect
// with the next wait. Atomic because the loop threads read it while another thread may set it.
std::atomic<std::uint32_t> g_waitStepMs{100};
// Read once, when a board's Loop starts; setting it later has no effect on a board already
// running.
std::atomic<bool> g_publishSharedBlocks{false};

// Wait steps: 10 per cycle while the board answers, 20 while the link is lost.
constexpr int CYCLE_STEPS = 10;
// With the 100 ms step, a normal cycle waits 10 * 100 ms = 1 s and a lost link 20 * 100 ms = 2 s
// before the next attempt.
constexpr int LOST_STEPS = 20;

// Writes the low byte first whatever the machine's own byte order: 0x12345678 becomes 78 56 34 12.
void PutU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Copies the bit pattern with memcpy, since reading a double through an integer pointer is
// undefined, then writes the low half first. 1.0 ends in the bytes F0 3F.
void PutF64(std::uint8_t* p, double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(p, static_cast<std::uint32_t>(bits));
    PutU32(p + 4, static_cast<std::uint32_t>(bits >> 32));
}

// 1 to 8 hexadecimal digits at `pos`; advances it.
bool ParseHex(std::string_view text, std::size_t& pos, std::uint32_t& value)
{
    std::uint32_t result = 0;
    std::size_t digits = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        unsigned d = 0;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        // A ninth digit fails before the shift could push the first one out of the 32 bits;
        // `value` is then left as it was.
        if (++digits > 8) {
            return false;
        }
        result = result << 4 | d;
        ++pos;
    }
    value = result;
    return digits > 0;
}

// The tests run left to right, so GetCom is not dereferenced until the port is held and the
// pointer is known to be set.
bool LinkOpen(const SerialComClient& link)
{
    return link.HoldsPort() && link.GetCom() != nullptr && link.GetCom()->IsOpen();
}

}  // namespace

// ---- state record

std::array<std::uint8_t, OnlineBoardStatus::SIZE> OnlineBoardStatus::ToBytes() const
{
    // Zero-filled first, so any byte that no field below covers has a fixed value.
    std::array<std::uint8_t, SIZE> bytes{};
    PutU32(&bytes[0], kind);
    PutU32(&bytes[4], relayCount);
    PutU32(&bytes[8], loopCount);
    PutU32(&bytes[12], initialised);
    for (std::size_t i = 0; i < MAX_ENTRIES; ++i) {
        // A relay entry takes 12 bytes (three words) and a loop entry 16 (two words, then the
        // double at offset 8). Entry 2 thus starts 24 bytes into the relay area and 32 into the
        // loop area. All entries are written, used or not, which keeps the layout fixed.
        std::uint8_t* r = &bytes[RELAYS_OFFSET + 12 * i];
        PutU32(r, relays[i].linkStatus);
        PutU32(r + 4, static_cast<std::uint32_t>(relays[i].linkErrorCode));
        PutU32(r + 8, relays[i].output);
        std::uint8_t* l = &bytes[LOOPS_OFFSET + 16 * i];
        PutU32(l, loops[i].linkStatus);
        PutU32(l + 4, static_cast<std::uint32_t>(loops[i].linkErrorCode));
        PutF64(l + 8, loops[i].output);
    }
    PutU32(&bytes[LINK_OFFSET], linkStatus);
    PutU32(&bytes[LINK_OFFSET + 4], static_cast<std::uint32_t>(linkErrorCode));
    PutU32(&bytes[LINK_OFFSET + 8], binaryInputs);
    PutU32(&bytes[LINK_OFFSET + 12], resetFlag);
    return bytes;
}

// Writes both results only after the whole answer has matched, so a failed parse leaves the
// caller's values alone. "BIN:1f,0;" gives inputs 31 and reset flag 0; text after the ";" is not
// looked at.
bool ParseBoardInputs(std::string_view answer, std::uint32_t& inputs, std::uint32_t& resetFlag)
{
    if (answer.substr(0, 4) != "BIN:") {
        return false;
    }
    std::size_t pos = 4;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    if (!ParseHex(answer, pos, first) || pos >= answer.size() || answer[pos] != ',') {
        return false;
    }
    ++pos;
    if (!ParseHex(answer, pos, second)) {
        return false;
    }
    if (pos < answer.size() && answer[pos] != ';') {
        return false;
    }
    inputs = first;
    resetFlag = second;
    return true;
}

// ---- loop outputs

LoopSettings LoopSettings::FromScript(const k6120::LoopOutputSettings& item)
{
    // Copies the script values without checking them; AddLoopList tests the index and the scale
    // afterwards.
    LoopSettings s;
    s.enabled = item.enabled;
    s.loopIndex = static_cast<std::int32_t>(item.outputNumber);
    s.measId = item.measurementId;
    s.low = item.valueAt4mA;
    s.high = item.valueAt20mA;
    s.belowOutput = item.currentBelowRange;
    s.aboveOutput = item.currentAboveRange;
    s.statusAOutput = item.currentOnFault;
    s.statusBOutput = item.currentOnFault2;
    return s;
}

OnlineLoop::OnlineLoop(const LoopSettings& settings, Logger* loopLog) : m_loopLog(loopLog), m_settings(settings) {}

std::optional<double> OnlineLoop::OutputFor(const LoopSettings& s, double value, std::uint32_t status)
{
    double output = 0.0;
    if ((status & 0x2CU) != 0) {
        output = s.statusAOutput;
    } else if ((status & 0x13U) != 0) {
        output = s.statusBOutput;
    } else if (status != 0) {
        return std::nullopt;
    } else if (value > s.high) {
        output = s.aboveOutput;
    } else if (value < s.low) {
        output = s.belowOutput;
    } else {
        // 4 mA at low, 20 mA at high.
        const double gain = 16.0 / (s.high - s.low);
        const double offset = 4.0 - gain * s.low;
        output = value * gain + offset;
    }
    // Applies to the configured fault currents as well as to scaled values. The limits themselves
    // pass: 3.5 and 24.0 stay, while 3.4 becomes 3.75 and 24.5 becomes 22.0. NaN fails both
    // comparisons and is caught by the finite check that follows.
    if (output < 3.5) {
        output = 3.75;
    } else if (output > 24.0) {
        output = 22.0;
    }
    // A scale or setting that gives no number is never sent to the board.
    if (!std::isfinite(output)) {
        return std::nullopt;
    }
    return output;
}

void OnlineLoop::Cycle(SerialComClient& link, OnlineBoardStatus::LoopEntry& entry)
{
    if (m_source == nullptr) {
        return;
    }
    // Without a link the entry shows the link's state and 0 mA, and the source is not read.
    if (!LinkOpen(link)) {
        entry.linkStatus = static_cast<std::uint32_t>(link.GetStatus());
        entry.linkErrorCode = link.GetErrorCode();
        entry.output = 0.0;
        return;
    }
    std::optional<double> output;
    {
        // The buffer is locked only while value and status are taken, so both belong to the same
        // state of the buffer. The lock is released before the serial exchange, which would
        // otherwise hold up other users of the buffer until the board answers.
        std::lock_guard guard(m_source->Mutex());
        if (!m_source->IsFilled()) {
            return;
        }
        const auto& values = m_source->GetThresholdValues();
        // The output follows the magnitude of the first threshold value: x = 3 and y = 4 give 5.
        // An empty list counts as 0.
        const double value = values.empty() ? 0.0 : std::hypot(values.front().x, values.front().y);
        output = OutputFor(m_settings, value, m_source->GetCurrentHeader().status);
    }
    // With no valid output nothing is sent, and both the entry and the last command stay as they
    // were.
    if (!output) {
        return;
    }
    char text[64];
    // The index is sent as at least two hexadecimal digits and the current with four decimals:
    // loop 10 at 12 mA gives "LOP:0A,12.0000;". AddLoopList keeps the index below 128 and
    // OutputFor limits the current, so the text fits the array.
    const int length = std::snprintf(text, sizeof text, "LOP:%.02X,%.4f;",
                                     static_cast<unsigned>(m_settings.loopIndex), *output);
    const std::string command(text, static_cast<std::size_t>(length > 0 ? length : 0));
    // Compares the formatted text, so a change too small to alter the fourth decimal causes no
    // traffic.
    if (command == m_lastCommand) {
        return;
    }
    const bool acknowledged = link.SendCommandAck(command.data(), command.size(), m_logPlainly, m_logPlainly, false);
    m_logPlainly = acknowledged;
    if (m_loopLog != nullptr) {
        m_loopLog->WriteLine(command + " " + link.StatusText());
    }
    // A command without acknowledgement is forgotten, so the next cycle sends it again even if the
    // value has not moved.
    m_lastCommand = acknowledged ? command : std::string();
    entry.linkStatus = static_cast<std::uint32_t>(link.GetStatus());
    entry.linkErrorCode = link.GetErrorCode();
    entry.output = *output;
}

// ---- board

void OnlineBoard::SetPublishSharedBlocks(bool on) { g_publishSharedBlocks = on; }

void OnlineBoard::SetWaitStepForTest(std::uint32_t ms) { g_waitStepMs = ms; }

OnlineBoard::OnlineBoard() = default;

// The thread must be joined before the lists are cleared, because Loop uses them until it returns.
// Destroying a board can therefore take as long as the exchange or wait step in progress.
OnlineBoard::~OnlineBoard()
{
    m_running = false;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_deviceStates.clear();
    m_loops.clear();
    m_relays.Clear();
    m_binaryInputs.clear();
}

// Must precede the Add methods, since it empties their lists and resets the state record. Board 0
// takes the plain name, board 1 becomes "K1180_ONLINE_BOARD_1". A negative port number gives
// false, but the settings are stored all the same.
bool OnlineBoard::Init(std::uint32_t index, const SerialComSettings& port, const OnlineBoardIoCfg& io)
{
    m_index = index;
    m_name = index == 0 ? platform::Utf8ToWide(BOARD_NAME)
                        : platform::FormatWide(L"%hs_%u", std::string(BOARD_NAME), index);
    m_link.SetPort(m_name, port);
    m_io = io;
    appLog.WriteFormatted(0, L"%s COM: %s", m_name, port.ToText());
    appLog.WriteFormatted(0, L"%s IO: %s", m_name, m_io.ToText());
    m_binaryInputs.clear();
    m_relays.Clear();
    m_loops.clear();
    std::lock_guard guard(m_ioLock);
    m_status = OnlineBoardStatus{};
    return port.port >= 0;
}

std::string OnlineBoard::SharedBlockName() const
{
    return OnlineAdmin::BlockName(m_index == 2 ? "K1180_ONLINE_BOARD_2" : BOARD_NAME);
}

bool OnlineBoard::AddLoopList(const std::vector<LoopSettings>& loops, Logger* loopLog)
{
    const std::size_t count = loops.size();
    {
        std::lock_guard guard(m_ioLock);
        m_status.loopCount = static_cast<std::uint32_t>(count);
    }
    if (count > OnlineBoardStatus::MAX_ENTRIES) {
        appLog.WriteFormatted(0, L"%s error: could not add %d loops", m_name, static_cast<int>(count));
        return false;
    }
    // The list length bounds the index: three records allow 0 to 2. A skipped record does not make
    // the method fail.
    for (const LoopSettings& s : loops) {
        // Negative indices are refused with the others outside the list: they pick the entry.
        if (s.loopIndex < 0 || static_cast<std::size_t>(s.loopIndex) >= count) {
            appLog.WriteFormatted(0, L"%s error: could not add loop (loop_index = %d)", m_name, s.loopIndex);
            continue;
        }
        // Equal ends give no scale (16 / 0): such a loop would only ever send nonsense.
        if (!(s.high != s.low) || !std::isfinite(16.0 / (s.high - s.low))) {
            appLog.WriteFormatted(0, L"%s error: loop %d has no scale (low %g, high %g)", m_name, s.loopIndex, s.low,
                                  s.high);
            continue;
        }
        // The first record of an index wins; a later one with the same index is dropped without a
        // log line, so no two loops write the same entry or output.
        bool present = false;
        for (const auto& loop : m_loops) {
            present = present || loop->GetSettings().loopIndex == s.loopIndex;
        }
        if (!present) {
            m_loops.push_back(std::make_unique<OnlineLoop>(s, loopLog));
        }
    }
    return true;
}

bool OnlineBoard::AddLoops(const std::vector<k6120::LoopOutputSettings>& loops, Logger* loopLog)
{
    std::vector<LoopSettings> list;
    list.reserve(loops.size());
    for (const auto& item : loops) {
        list.push_back(LoopSettings::FromScript(item));
    }
    return AddLoopList(list, loopLog);
}

bool OnlineBoard::AddRelayList(const std::vector<RelaySettings>& relays)
{
    const std::size_t count = relays.size();
    {
        std::lock_guard guard(m_ioLock);
        m_status.relayCount = static_cast<std::uint32_t>(count);
    }
    if (count > OnlineBoardStatus::MAX_ENTRIES) {
        appLog.WriteFormatted(0, L"%s error: could not add %d relays", m_name, static_cast<int>(count));
        return false;
    }
    for (const RelaySettings& s : relays) {
        if (s.relayIndex < 0 || static_cast<std::size_t>(s.relayIndex) >= count) {
            appLog.WriteFormatted(0, L"%s error: could not add relay (relay_index = %d)", m_name, s.relayIndex);
            continue;
        }
        m_relays.AddRelay(s);
    }
    return true;
}

bool OnlineBoard::AddRelays(const std::vector<k6120::DefinitionTextItem>& relays)
{
    std::vector<RelaySettings> list;
    list.reserve(relays.size());
    for (const auto& item : relays) {
        list.push_back(RelaySettings::FromScript(item));
    }
    return AddRelayList(list);
}

bool OnlineBoard::AddBinaryInput(k6120::DataBuffer* buffer, int& result)
{
    // Alarms of a binary buffer are handed to the relays here because BindBuffer passes over
    // binary buffers.
    m_relays.AddAlarms(buffer);
    return OnlineBinaryDataProcessor::Add(m_binaryInputs, buffer, result);
}

// Loops find their source by point id, so they must have been added before. Several loops may
// share one buffer. Only the pointer is kept, so the buffer must stay alive as long as the loop
// thread may read it.
void OnlineBoard::BindBuffer(k6120::DataBuffer* buffer)
{
    if (buffer == nullptr || buffer->IsBinary()) {
        return;
    }
    m_relays.AddAlarms(buffer);
    for (const auto& loop : m_loops) {
        if (loop->GetSettings().measId == buffer->GetPointId()) {
            loop->SetSource(buffer);
        }
    }
}

// Call it after the last BindBuffer, because a loop still without a source is removed here, and
// before Start, because the thread reads the loops and device states without a lock.
void OnlineBoard::EndInitialisation(IOnlineInterface* online, const CellNameTable& cellNames,
                                    std::vector<std::shared_ptr<InstrumentStatus>> deviceStates)
{
    m_relays.RemoveUnused();
    // Runs backwards so that erasing an element does not shift those still to be checked. The
    // remaining loops keep their loopIndex, which need not match their place in the vector.
    for (std::size_t i = m_loops.size(); i-- > 0;) {
        if (m_loops[i]->GetSource() == nullptr || !m_loops[i]->GetSettings().enabled) {
            m_loops.erase(m_loops.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    OnlineBinaryDataProcessor::Bind(m_binaryInputs, online, cellNames);
    {
        std::lock_guard guard(m_ioLock);
        m_status.initialised = 1;
    }
    // Makes the first successful board read count as a first reading for the binary inputs.
    m_stepChanged = true;
    m_deviceStates = std::move(deviceStates);
}

void OnlineBoard::SetTime(std::uint64_t localFileTime, std::int32_t bias)
{
    std::lock_guard guard(m_timeLock);
    m_engineTime = localFileTime;
    m_engineBias = bias;
}

// Waits while an exchange is running, since Exchange holds the same lock during its serial
// traffic.
OnlineBoardStatus OnlineBoard::GetStatus()
{
    std::lock_guard guard(m_ioLock);
    return m_status;
}

bool OnlineBoard::Start()
{
    // A thread that has ended stays joinable until it is joined, which only the destructor does,
    // so a board can be started once.
    if (m_thread.joinable()) {
        return false;
    }
    m_running = true;
    // Set before the thread exists, so IsActive is already true when Start returns, even if the
    // thread has not run yet.
    m_active = true;
    try {
        m_thread = std::thread([this] {
            // An exception leaving a thread function would end the whole process, so it is caught
            // and logged here.
            try {
                Loop();
            } catch (const std::exception& e) {
                appLog.WriteFormatted(0, L"%s error: %hs", m_link.GetName(), std::string(e.what()));
                m_active = false;
            }
        });
    } catch (const std::exception&) {
        m_active = false;
        return false;
    }
    return true;
}

void OnlineBoard::Stop() { m_running = false; }

// The flag is checked before each step, so a stop is noticed after one step at most. A stop during
// the last step also gives false.
bool OnlineBoard::Sleep(int steps)
{
    const std::uint32_t step = g_waitStepMs.load();
    for (int i = 0; i < steps; ++i) {
        if (!m_running) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
    }
    return m_running.load();
}

void OnlineBoard::SendAny(const char* command)
{
    m_link.SendCommand(command, std::strlen(command), true);
}

// Stops at the first command that fails. With keepOutputs the "INIT;" is left out. The watchdog
// value is sent in hexadecimal: 5000 would go out as "WDT:1388;".
bool OnlineBoard::InitLink(bool keepOutputs)
{
    if (!keepOutputs && !m_link.SendCommand("INIT;", 5, true)) {
        return false;
    }
    if (!m_link.SendCommand("RDY;", 4, true)) {
        return false;
    }
    char command[32];
    const int length = std::snprintf(command, sizeof command, "WDT:%X;", static_cast<unsigned>(m_io.wdt));
    return m_link.SendCommand(command, static_cast<std::size_t>(length), true);
}

void OnlineBoard::ResetOutputs()
{
    m_relays.ResetAll();
    for (const auto& loop : m_loops) {
        loop->ClearLastCommand();
    }
}

void OnlineBoard::Loop()
{
    m_active = true;
    platform::LowerCurrentThreadPriority();
    {
        platform::FileTime now;
        std::int32_t bias = 0;
        k6120::GetLocalFileTimeWithBias(now, bias);
        SetTime(now.ticks, bias);
        k6120::GetIntervalClock().SetMode(0);
        k6120::GetIntervalClock().Update(now.ticks);
    }
    ResetOutputs();
    // A failed reservation does not end the thread; Wait keeps trying to get the link.
    if (m_link.Reserve(true, true, false)) {
        InitLink(m_io.keepVals);
    }
    m_systemRelayOff = false;

    std::unique_ptr<SharedMemory> block;
    // Does nothing when publication is off. It works on a copy from GetStatus, so the I/O lock is
    // not held while the shared block is written.
    auto publish = [&] {
        if (block) {
            const auto bytes = GetStatus().ToBytes();
            block->Publish(bytes.data(), static_cast<int>(bytes.size()));
        }
    };
    if (g_publishSharedBlocks) {
        block = std::make_unique<SharedMemory>(SharedBlockName());
        if (!block->Create(static_cast<int>(OnlineBoardStatus::SIZE))) {
            appLog.WriteFormatted(0, L"%s error: %s", m_link.GetName(), std::wstring(L"shared mem not created"));
        }
        publish();
    }

    while (m_running) {
        Pause();
        const bool ok = DevicesOk();
        bool exchange = true;
        // Compares the device state with what was last sent, so each change is sent and logged
        // once. On a fault the exchange is skipped from that cycle on. On recovery InitLink(true)
        // leaves out "INIT;", and the exchange resumes in the same cycle.
        if (!m_systemRelayOff && !ok) {
            appLog.WriteFormatted(0, L"%s: System relay is going off.", m_link.GetName());
            SendAny("WDT:7d00;");
            m_systemRelayOff = true;
            exchange = false;
        } else if (m_systemRelayOff && ok) {
            appLog.WriteFormatted(0, L"%s: System relay is going on.", m_link.GetName());
            InitLink(true);
            m_systemRelayOff = false;
        } else if (m_systemRelayOff) {
            exchange = false;
        }
        if (exchange) {
            Exchange();
        }
        // Also runs in cycles without an exchange; the record then repeats the values of the last
        // one.
        publish();
        Wait();
    }

    // Sent before the port is given back below, while the link can still be used.
    if (!m_systemRelayOff && m_io.keepVals) {
        SendAny("WDT:0;");
    }
    SerialComPool::Instance().Return(m_link, true);
    if (block) {
        block->CloseAndClear();
    }
    m_active = false;
}

void OnlineBoard::Pause()
{
    // A period event of the saving clock not taken yet holds the board back.
    while (m_running && k6120::GetIntervalClock().IsFired()) {
        Sleep(1);
    }
}

// Unset entries are skipped and an empty list counts as good. ICP errors matter only when the
// board's settings ask for it.
bool OnlineBoard::DevicesOk()
{
    bool ok = true;
    for (const auto& state : m_deviceStates) {
        if (!state) {
            continue;
        }
        if (state->GetErrorCode() != 0 || (m_io.turnOffWhenICPError && state->AnyIcpError())) {
            ok = false;
        }
    }
    return ok;
}

void OnlineBoard::Exchange()
{
    // Held to the end so that readers do not see a record with new inputs but old relay or loop
    // entries.
    std::lock_guard guard(m_ioLock);
    std::uint32_t inputs = 0;
    std::uint32_t resetFlag = 0;
    bool read = false;
    if (LinkOpen(m_link) && m_link.SendCommand("TBI;", 4, false)) {
        if (!ParseBoardInputs(m_link.GetAnswer(), inputs, resetFlag)) {
            // An answer that cannot be parsed counts as a failed read: the port is returned to the
            // pool, and Wait reserves it again once the link is no longer open.
            m_link.CheckAnswer("TBI;", true, false);
            SerialComPool::Instance().Return(m_link, true);
            inputs = 0;
            resetFlag = 0;
        } else {
            read = true;
            if (resetFlag != 0) {
                m_relays.ResetAll();
            }
            platform::FileTime readTime;
            std::int32_t bias = 0;
            k6120::GetLocalFileTimeWithBias(readTime, bias);
            if (k6120::GetIntervalClock().IsEnabled()) {
                k6120::GetIntervalClock().Advance(readTime.ticks);
            }
            if (m_index == 2) {
                // Moves this board's inputs up by four bits before the processors and the state
                // record see them: 0x3 becomes 0x30.
                inputs <<= 4;
            }
            // The step flag is read and cleared in one operation, and only after a valid answer. A
            // step change during failed reads is therefore kept for the next good one.
            OnlineBinaryDataProcessor::ProcessAll(m_binaryInputs, inputs, m_stepChanged.exchange(false),
                                                  readTime.ticks, bias);
        }
    }
    // After a failed read the record shows 0, not the inputs of the cycle before.
    m_status.binaryInputs = read ? inputs : 0;
    m_status.resetFlag = read ? resetFlag : 0;
    m_status.linkStatus = static_cast<std::uint32_t>(m_link.GetStatus());
    m_status.linkErrorCode = m_link.GetErrorCode();
    // Relays and loops run even when the read failed; a loop then records the link's state in its
    // entry. The link fields are set first because Update receives the record.
    m_relays.Update(m_link, m_status);
    for (const auto& loop : m_loops) {
        const std::int32_t index = loop->GetSettings().loopIndex;
        // The index selects an element of the fixed entry array, so it is checked against both the
        // announced count and the array size.
        if (index >= 0 && static_cast<std::uint32_t>(index) < m_status.loopCount &&
            static_cast<std::size_t>(index) < m_status.loops.size()) {
            loop->Cycle(m_link, m_status.loops[static_cast<std::size_t>(index)]);
        }
    }
}

void OnlineBoard::Wait()
{
    if (LinkOpen(m_link) || m_systemRelayOff) {
        Sleep(CYCLE_STEPS);
        return;
    }
    // The link is lost: everything is sent again once the board answers.
    ResetOutputs();
    // When the board is stopped during the wait, the port is not reserved again just before the
    // thread ends.
    if (!Sleep(LOST_STEPS)) {
        return;
    }
    if (m_link.Reserve(false, false, false)) {
        InitLink(m_io.keepVals);
    }
}

utils::HookRegistration RegisterOnlineBoards()
{
    // Set before the factory is registered, so boards made by it find publication on when their
    // loop starts.
    OnlineBoard::SetPublishSharedBlocks(true);
    return IOnlineDevice::RegisterFactory([] { return std::make_unique<OnlineBoard>(); });
}
