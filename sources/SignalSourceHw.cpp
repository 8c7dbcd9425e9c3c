/*
 * Drives the measuring front-end over an FTDI USB link: it opens and identifies the device, sends
 * the setup, streams sample data into the ring and reads or writes the calibration memory.
 * Configure supplies the device index that Connect needs, and Setup and the transfer need the link
 * that Connect opens. Command answers and the sample stream share this one link, so stopping a
 * stream includes draining it before the next answer is expected. The sources also share an open
 * lock, a table of known serial numbers and a count of open links.
 */
#include "sources/SignalSourceHw.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <atomic>
#include <exception>
#include <string>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Held around every open and close of a front-end, by all hardware sources.
std::recursive_mutex ftdiOpenLock;

// What a successful first Connect learned about a device index. Later connects to that index open
// by serial number and skip the identification.
struct ConnectionEntry {
    bool found = false;
    std::string serial;
    std::string identification;
};
std::mutex connectionLock;
// Indexed by device index, 0 to 7, and guarded by connectionLock.
std::array<ConnectionEntry, 8> connectionTable;

// Zero means there is no wake-up to wait for; otherwise SendSetup holds back until 5000 ms after
// this tick.
std::atomic<platform::Tick> wakeUpTick{0};
std::atomic<bool> resendChannelsAfterStop{true};

constexpr std::uint32_t READ_TIMEOUT_MS = 1000;
constexpr std::uint32_t WRITE_TIMEOUT_MS = 1000;
// The FTDI latency timer decides how long a partly filled packet waits in the chip. A short time
// brings small command answers back quickly, the long one lets the stream travel in fuller
// packets.
constexpr std::uint8_t COMMAND_LATENCY_MS = 2;
constexpr std::uint8_t STREAM_LATENCY_MS = 100;

std::string HexDump(const std::uint8_t* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        // Each byte becomes two digits and a space, so 0x4F gives "4f "; that is why three
        // characters per byte are reserved.
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
        out += ' ';
    }
    return out;
}

void SleepMs(std::uint32_t ms)
{
    // Device pacing the front-end asks for, not synchronisation.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

SignalSourceHw::SignalSourceHw() = default;

SignalSourceHw::~SignalSourceHw()
{
    // CloseDevice returns early when there is no link, so the reading is stopped here in any case.
    StopReading();
    CloseDevice();
}

void SignalSourceHw::SetWakeUpTick(platform::Tick tick) { wakeUpTick = tick; }
void SignalSourceHw::SetResendChannelsAfterStop(bool on) { resendChannelsAfterStop = on; }

void SignalSourceHw::ResetConnectionTableForTest()
{
    std::lock_guard guard(connectionLock);
    connectionTable = {};
}

namespace {
std::atomic<int> g_openLinks{0};
}

bool SignalSourceHw::IsLinkUp() { return g_openLinks.load() > 0; }

utils::Hook<void(bool up)>& SignalSourceHw::LinkChangedHook()
{
    static utils::Hook<void(bool up)> hook;
    return hook;
}

void SignalSourceHw::CountLink(bool open)
{
    // Makes the call idempotent for each source: a close after a failed Identify, where the link
    // was never counted, does not lower the shared count.
    if (open == m_linkCounted) {
        return;
    }
    m_linkCounted = open;
    // Only the first opening and the last closing change what the user is shown.
    const int before = open ? g_openLinks.fetch_add(1) : g_openLinks.fetch_sub(1);
    // With two sources, the first opening sees 0 and calls the hook, the second sees 1 and stays
    // quiet. On closing, 2 stays quiet and 1 calls it.
    if ((open && before == 0) || (!open && before == 1)) {
        try {
            // The destructor reaches this call through CloseDevice, and an exception leaving a
            // destructor would end the program.
            LinkChangedHook().Call(open);
        } catch (const std::exception& e) {
            appLog.WriteFormatted(0, L"SignalSourceHw: the link listener failed: %hs", std::string(e.what()));
        }
    }
}

// BuildSetup, Setup and SetModulsChannels all ask this one rule, so the ICP bits sent and the ICP
// bits checked in the answer follow the same decision.
bool SignalSourceHw::FrontEndSwitchesIcp()
{
    return instrumentConfig.multiplexer.port < 0 || instrumentConfig.multiplexer.setIcp;
}

// ---- kind queries

std::wstring SignalSourceHw::GetDeviceName() const
{
    const int index = GetModule() != nullptr ? GetModule()->index : 0;
    // Index 2 gives "Module C"; without a slot the name is that of index 0, "Module A".
    return platform::FormatWide(L"%s %c", std::wstring(L"Module"), static_cast<wchar_t>(L'A' + index));
}

std::wstring SignalSourceHw::GetDeviceVersion() const
{
    return platform::FormatWide(L"Board_%d", GetModule() != nullptr ? GetModule()->index : 0);
}

bool SignalSourceHw::HasAcChannel(int channel) const
{
    const ModuleSlot* slot = GetModule();
    if (slot == nullptr || channel < 0 || channel >= slot->acCount || channel >= RECORD_AC_CHANNELS) {
        return false;
    }
    return slot->channels.acSensors[static_cast<std::size_t>(channel)].sourceType == 0;
}

bool SignalSourceHw::Configure(ModuleSlot* slot)
{
    if (!SignalSource::Configure(slot)) {
        return false;
    }
    // The slot's column selects the device: Connect derives the descriptor and the table entry
    // from it and accepts 0 to 7.
    m_deviceIndex = slot->column;
    SetName(platform::FormatWide(L"KM7_%d", m_deviceIndex));
    GetHeader().coefficientFiles = slot->coefficientFiles;
    return true;
}

// ---- frames

bool SignalSourceHw::SendFrame(const HwFrame& frame)
{
    std::uint32_t written = 0;
    const bool ok = m_link != nullptr && m_link->Write(frame.data(), HW_FRAME_SIZE, written);
    const std::string dump = HexDump(frame.data(), frame.size());
    // A partial write is a failure even when the driver reports success. Without a link nothing is
    // written, and the status becomes the invalid handle code.
    if (!ok || written != HW_FRAME_SIZE) {
        m_lastStatus = m_link != nullptr ? m_link->GetError() : platform::FTDI_INVALID_HANDLE;
        appLog.WriteFormatted(0, L"%s: send command ERROR (status=%d, %d sent) %hs", GetName(), m_lastStatus, written,
                              dump);
        return false;
    }
    appLog.WriteFormatted(-1, L"%s: send command OK %hs", GetName(), dump);
    return true;
}

bool SignalSourceHw::ReceiveExact(std::uint8_t* buffer, std::uint32_t length)
{
    std::uint32_t received = 0;
    if (m_link == nullptr || !m_link->Read(buffer, length, received)) {
        m_lastStatus = m_link != nullptr ? m_link->GetError() : platform::FTDI_INVALID_HANDLE;
        appLog.WriteFormatted(0, L"%s: receive response ERROR (Status = %d)", GetName(), m_lastStatus);
        return false;
    }
    // The read can succeed and still time out with fewer bytes. That counts as failure too, but
    // m_lastStatus keeps its old value and the buffer may be partly filled.
    if (received != length) {
        appLog.WriteFormatted(0, L"%s: receive response ERROR (Received = %d)", GetName(), received);
        return false;
    }
    appLog.WriteFormatted(-1, L"%s: receive response OK %hs", GetName(), HexDump(buffer, length));
    return true;
}

// One frame out, one frame of the same size back. The answer may be filled even when its check
// fails, so callers use its fields only after true.
bool SignalSourceHw::Exchange(const HwFrame& frame, HwFrame& answer, std::uint8_t code)
{
    if (!SendFrame(frame) || !ReceiveExact(answer.data(), HW_FRAME_SIZE)) {
        return false;
    }
    switch (CheckAnswer(answer, code, false)) {
    case HwAnswerCheck::Ok: return true;
    case HwAnswerCheck::BadLength: appLog.WriteFormatted(0, L"%s: error response len", GetName()); return false;
    case HwAnswerCheck::BadXor: appLog.WriteFormatted(0, L"%s: error response xor", GetName()); return false;
    default: appLog.WriteFormatted(0, L"%s: error response", GetName()); return false;
    }
}

// ---- connection

bool SignalSourceHw::OpenDevice(bool bySerial, const std::string& key)
{
    CloseDevice();
    bool opened = false;
    {
        // The lock covers just the opening; timeouts, transfer sizes and latency below concern
        // this source's own link.
        std::lock_guard guard(ftdiOpenLock);
        m_link = std::make_unique<CommDevFtdi>();
        opened = bySerial ? m_link->OpenBySerial(key) : m_link->Open(key);
    }
    if (!opened) {
        // The status has to be fetched before the link object is dropped.
        m_lastStatus = m_link->GetError();
        appLog.WriteFormatted(0, L"%s: connect ERROR Cannot Open (Status = %d)", GetName(), m_lastStatus);
        m_link.reset();
        return false;
    }
    if (!m_link->IsOpen()) {
        appLog.WriteFormatted(0, L"%s: connect ERROR (Handle)", GetName());
        m_link.reset();
        return false;
    }
    appLog.WriteFormatted(-1, L"%s: connect OK (handle = %p)", GetName(), static_cast<const void*>(m_link.get()));
    const wchar_t* failed = nullptr;
    // The chain stops at the first step that fails, so the error logged below belongs to that
    // step. It is read before CloseDevice destroys the link.
    if (!m_link->SetTimeouts(READ_TIMEOUT_MS, WRITE_TIMEOUT_MS)) {
        failed = L"%s: connect ERROR FT_SetTimeouts = %d";
    } else if (!m_link->SetUSBParameters(32768, 4096)) {
        failed = L"%s: connect ERROR FT_SetUSBParameters = %d";
    } else if (!m_link->SetLatencyTimer(COMMAND_LATENCY_MS)) {
        failed = L"%s: connect ERROR FT_SetLatencyTimer = %d";
    }
    if (failed != nullptr) {
        appLog.WriteFormatted(0, failed, GetName(), m_link->GetError());
        CloseDevice();
        return false;
    }
    return true;
}

bool SignalSourceHw::Identify(std::string& identification)
{
    HwFrame answer{};
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!Exchange(BuildCommandFrame(HW_CMD_STATE, 3), answer, HW_CMD_STATE)) {
            return false;
        }
        // An answer repeating the command code means the device is busy. The first time it gets an
        // abort and its leftover data is drained, then the state is asked once more; the second
        // busy answer gives up.
        if (answer[1] != HW_CMD_STATE) {
            break;
        }
        if (attempt == 1) {
            return false;  // still busy after the abort
        }
        SendFrame(BuildCommandFrame(HW_CMD_ABORT, 3));
        Drain(DRAIN_MS);
    }
    if (!Exchange(BuildCommandFrame(HW_CMD_IDENTIFY, 3), answer, HW_CMD_IDENTIFY)) {
        return false;
    }
    // A fixed number of bytes is taken from byte 3 on, so zero bytes inside the text are kept.
    identification.assign(reinterpret_cast<const char*>(answer.data() + 3), HW_IDENTIFICATION_SIZE);
    return true;
}

bool SignalSourceHw::Connect()
{
    // The range matches the eight entries of connectionTable, which is indexed below.
    if (m_deviceIndex < 0 || m_deviceIndex > 7) {
        appLog.WriteFormatted(0, L"%s: index error", GetName());
        return false;
    }
    const auto index = static_cast<std::size_t>(m_deviceIndex);
    std::string serial;
    {
        // The serial is copied under the lock, so the slow opening that follows does not hold up
        // other sources.
        std::lock_guard guard(connectionLock);
        if (connectionTable[index].found) {
            serial = connectionTable[index].serial;
        }
    }
    if (!serial.empty()) {
        // Either the real FTDI driver or an installed port factory must be there before an opening
        // is tried.
        if (!IsFtdiDriverLoaded() && !HasFtdiPortFactory()) {
            return false;
        }
        if (GetName().empty()) {
            SetName(platform::Utf8ToWide(serial));
        }
        appLog.WriteFormatted(-1, L"%s: connecting by serial %hs...", GetName(), serial);
        if (!OpenDevice(true, serial)) {
            return false;
        }
        CountLink(true);
        return true;
    }

    // Device 0 has no number in its descriptor: index 0 gives "KM7", index 3 gives "KM7_3". The
    // source name set by Configure differs here, being "KM7_0" for index 0.
    const std::string descriptor =
        m_deviceIndex == 0 ? std::string("KM7") : platform::FormatNarrow("KM7_%d", m_deviceIndex);
    if (!IsFtdiDriverLoaded() && !HasFtdiPortFactory()) {
        return false;
    }
    if (GetName().empty()) {
        SetName(platform::Utf8ToWide(descriptor));
    }
    appLog.WriteFormatted(-1, L"%s: connecting by descriptor %hs...", GetName(), descriptor);
    if (!OpenDevice(false, descriptor)) {
        return false;
    }
    std::string identification;
    if (!Identify(identification)) {
        CloseDevice();
        return false;
    }
    std::string description;
    if (!m_link->GetDeviceInfo(serial, description)) {
        appLog.WriteFormatted(0, L"%s: SignalSourceHw::Connect: error FT_GetDeviceInfo, Status = %d", GetName(),
                              m_link->GetError());
        CloseDevice();
        return false;
    }
    {
        // Stored only after identification and device info both succeeded, because later connects
        // rely on the serial without identifying again.
        std::lock_guard guard(connectionLock);
        connectionTable[index] = ConnectionEntry{true, serial, identification};
    }
    // Up once the front-end answered as the instrument: a device that only opened is no link.
    CountLink(true);
    return true;
}

void SignalSourceHw::CloseDevice()
{
    if (m_link == nullptr) {
        return;
    }
    appLog.WriteFormatted(-1, L"%s: disconnect - FT_CLOSE (handle = %p)...", GetName(),
                          static_cast<const void*>(m_link.get()));
    // Must come before the link is reset: the reading loop and OnReadingStop use m_link without
    // checking it.
    StopReading();
    {
        std::lock_guard guard(ftdiOpenLock);
        m_link->Close();
        m_link.reset();
    }
    appLog.WriteFormatted(-1, L"%s: disconnect - FT_CLOSE OK", GetName());
    CountLink(false);
}

bool SignalSourceHw::Disconnect()
{
    CloseDevice();
    return true;
}

// ---- setup

bool SignalSourceHw::SetSetup(const DeviceSetup& setup)
{
    SetSetupCopy(setup);
    GetHeader().ApplySetup(setup);
    return CheckChannels(setup);
}

HwFrame SignalSourceHw::BuildSetup()
{
    RecordInfo& header = GetHeader();
    // switchOn below changes the channel flags of this same header, so the stored setup is applied
    // again before each build.
    header.ApplySetup(GetSetupCopy());
    header.blockFormat = RECORD_BLOCK_FORMAT;
    header.groupsPerBlock = RECORD_GROUPS_PER_BLOCK;
    header.trailerBytes = RECORD_TRAILER_BYTES;

    HwFrame frame{};
    // Only these three rates have a frame code and a tacho delay. For others the exception passes
    // through Setup, which does not catch it, to its caller.
    switch (header.sampleRate) {
    case 32768: header.tachoDelay = 12; frame[3] = HW_RATE_32768; break;
    case 65536: header.tachoDelay = 9; frame[3] = HW_RATE_65536; break;
    case 196608: header.tachoDelay = 5; frame[3] = HW_RATE_196608; break;
    default:
        appLog.WriteFormatted(0, L"%s setup error: incompatible fs (%d Hz)", GetName(), header.sampleRate);
        throw SignalSourceError(SOURCE_STATUS_RATE, "incompatible sample rate");
    }
    // At 196608 Hz, unless fastMultipleChannels is set, alwaysAllChannels adds no channels.
    // Channels the setup itself switches on stay on.
    const bool single = header.sampleRate == 196608 && !globals.fastMultipleChannels;
    const bool icpAllowed = FrontEndSwitchesIcp();
    const ModuleSlot* slot = GetModule();
    const int acCount = slot != nullptr ? slot->acCount : 4;

    // Byte 4 holds the channels in its high half and their ICP supplies in its low half, channel 1
    // at the top. Channel 3 with ICP gives 0x20 and 0x02, together 0x22. The header flag is set
    // along with it, so header and frame agree.
    const auto switchOn = [&](std::size_t i) {
        header.acOn[i] = 1;
        frame[4] = static_cast<std::uint8_t>(frame[4] | (0x80 >> i));
        if (header.sensors[i].icp && icpAllowed) {
            frame[4] = static_cast<std::uint8_t>(frame[4] | (0x08 >> i));
        }
    };
    for (std::size_t i = 0; i < 4; ++i) {
        if (slot != nullptr) {
            // The sensor must be copied before switchOn, which reads its ICP flag from the header.
            header.sensors[i] = slot->channels.acSensors[i];
        }
        if (header.acOn[i] != 0 || (!single && globals.alwaysAllChannels && static_cast<int>(i) < acCount)) {
            switchOn(i);
        }
    }
    for (std::size_t j = 0; j < 4; ++j) {
        if (slot != nullptr) {
            header.dcChannels[j] = slot->channels.dcSensors[j];
        }
        if (header.dcOn[j] != 0) {
            switchOn(j);  // a DC input is measured through its AC channel's path
        }
    }
    if (slot != nullptr) {
        header.tacho = slot->channels.tacho;
    }
    // No setup goes out without a channel: if none was selected, channel 1 is switched on.
    if ((frame[4] & 0xF0) == 0) {
        switchOn(0);
    }
    if (header.option != 0) {
        frame[3] = static_cast<std::uint8_t>(frame[3] | 0x03);
    }
    // Tacho trigger level: 0..10 V over 0..255 (at least 2), bit 0 = rising edge.
    const double level = header.tacho.trigTh;
    // 2.5 V gives 63.75, cut to 63; a rising edge keeps 63, a falling one makes it 62. The lower
    // limit of 2 means that clearing bit 0 cannot bring the level down to zero, and it also
    // catches negative thresholds.
    int byte7 = level > 10.0 ? 255 : static_cast<int>(level / 10.0 * 255.0);
    if (byte7 < 2) {
        byte7 = 2;
    }
    byte7 = header.tacho.trigEdge == 0 ? (byte7 | 1) : (byte7 & ~1);
    frame[7] = static_cast<std::uint8_t>(byte7);
    frame[8] = 0;
    return frame;
}

bool SignalSourceHw::SendSetup(HwFrame& frame, HwFrame& answer)
{
    const platform::Tick mark = wakeUpTick.load();
    if (mark != 0) {
        const platform::Tick elapsed = platform::TickElapsed(platform::GetTickCount(), mark);
        // A wake-up 1200 ms ago leaves 3800 ms to sleep; after 5000 ms there is no wait.
        if (elapsed < 5000) {
            SleepMs(5000 - elapsed);
        }
    }
    // Sealed once, since all three attempts send the same bytes.
    SealFrame(frame, HW_CMD_SETUP, 61);
    int failure = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The refusal test below looks at byte 1 even when nothing arrived; without clearing, it
        // could see the answer of the attempt before.
        answer.fill(0);
        if (!SendFrame(frame)) {
            failure = SOURCE_STATUS_SETUP_NOT_SENT;
        } else if (!ReceiveExact(answer.data(), HW_FRAME_SIZE)) {
            failure = SOURCE_STATUS_SETUP_NOT_RECEIVED;
        } else if (XorOf(std::span<const std::uint8_t>(answer.data(), 61)) != answer[61]) {
            // The XOR runs over bytes 0 to 60 and is compared with byte 61.
            failure = SOURCE_STATUS_SETUP_CHECKSUM;
        } else if (answer[1] != HW_CMD_SETUP) {
            failure = SOURCE_STATUS_SETUP_ANSWER;
        } else {
            return true;
        }
        if (attempt < 2) {
            // A refusing device gets an abort, and what it still sends is drained, so that the
            // next attempt does not take old bytes for its answer.
            if (answer[1] == HW_SETUP_REFUSED) {
                SendFrame(BuildCommandFrame(HW_CMD_ABORT, 3));
                Drain(DRAIN_MS);
            }
            SleepMs(10);
        }
    }
    static const wchar_t* const texts[] = {L"%s: cmd setup ERROR (not sent)", L"%s: cmd setup ERROR (not received)",
                                           L"%s: cmd setup ERROR (chsum)", L"%s: cmd setup ERROR (answer)"};
    // The text is picked by the distance from the first status code, so the four setup codes must
    // stay consecutive and in the order of this table. The last attempt's failure is the one
    // reported.
    appLog.WriteFormatted(0, texts[failure - SOURCE_STATUS_SETUP_NOT_SENT], GetName());
    ReportError(failure);
    return false;
}

bool SignalSourceHw::Setup()
{
    HwFrame frame = BuildSetup();
    HwFrame answer{};
    if (!SendSetup(frame, answer)) {
        return false;
    }
    // Cleared first, so that a flag from an earlier setup does not survive; the ICP check below
    // may set it again.
    SetSettleNeeded(false);
    RecordInfo& header = GetHeader();
    for (std::size_t i = 0; i < 6; ++i) {
        // Six big-endian floats of four bytes each, starting at bytes 13, 17, 21, 25, 29 and 33.
        header.calibration[i] = ReadBigEndianFloat(answer.data() + 13 + 4 * i);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // Two bits per channel with channel 1 on top: 0xE4 gives the codes 3, 2, 1, 0.
        header.channelCodes[i] = (answer[6] >> (6 - 2 * i)) & 3;
    }
    const platform::FileTime utc = platform::GetSystemTimeAsFileTime();
    header.setupTime = platform::FileTimeToLocalFileTime(utc);
    // Same bit order as in the frame sent: 0x08 stands for channel 1 and 0x01 for channel 4.
    m_reportedIcp = answer[4] & 0x0F;
    if (FrontEndSwitchesIcp()) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (header.acOn[i] != 0 && header.sensors[i].icp && (answer[4] & (0x08 >> i)) == 0) {
                SetSettleNeeded(true);  // the supply was off: the sensor needs time to settle
            }
        }
    }
    return true;
}

// ---- transfer

bool SignalSourceHw::StartTransfer(int)
{
    StopReading();
    const RecordInfo& header = GetHeader();
    const auto blockSize = static_cast<std::int64_t>(RecordFormat::GetBlockSize(header));
    // The ring levels grow with the sample rate: 65536 Hz gives 9 record blocks, 196608 Hz gives
    // 25, and the second level is twice that. The ring itself is cut into HW_STREAM_BLOCK pieces,
    // independent of the record block size.
    const std::int64_t rtMin = blockSize * (header.sampleRate / 8192 + 1);
    AllocRing(HW_STREAM_BLOCK, RING_BUFFER_BYTES, static_cast<std::int32_t>(rtMin), static_cast<std::int32_t>(2 * rtMin));
    return StartReading();
}

bool SignalSourceHw::StopTransfer()
{
    StopReadingLoop();
    appLog.WriteFormatted(-1, L"%s: stop transfer", GetName());
    return true;
}

void SignalSourceHw::ReadError(const std::wstring& text)
{
    if (!IsReading()) {
        return;  // a stop under way: the short read is the end, not a fault
    }
    appLog.WriteFormatted(0, text);
    SetReadError();
    ReportError(SOURCE_STATUS_READ);
    StopReadingLoop();
}

bool SignalSourceHw::OnReadingStart()
{
    // The latency is raised before the start command, so it is already in force when the stream
    // begins.
    if (m_link == nullptr || !m_link->SetLatencyTimer(STREAM_LATENCY_MS)) {
        appLog.WriteFormatted(0, L"%s: OnReadingStart ERROR FT_SetLatencyTimer = %d", GetName(),
                              m_link != nullptr ? m_link->GetError() : platform::FTDI_INVALID_HANDLE);
        return false;
    }
    const std::uint8_t parameter = 0;
    if (!SendFrame(BuildCommandFrame(HW_CMD_START, 4, std::span<const std::uint8_t>(&parameter, 1)))) {
        appLog.WriteFormatted(0, L"%s: cmd start ERROR", GetName());
        ReportError(SOURCE_STATUS_START);
        return false;
    }
    std::uint8_t answer[HW_START_ANSWER_SIZE];
    std::uint32_t received = 0;
    // The start answer has a size of its own and is followed by sample data, so it is read
    // directly and not through Exchange. Exactly this many bytes must be taken, or the stream
    // would be shifted.
    if (!m_link->Read(answer, HW_START_ANSWER_SIZE, received)) {
        ReadError(platform::FormatWide(L"%s: reading ERROR (status = %d)", GetName(), m_link->GetError()));
        return false;
    }
    if (received != HW_START_ANSWER_SIZE) {
        ReadError(platform::FormatWide(L"%s: reading ERROR (dwReturned = %d)", GetName(), received));
        return false;
    }
    // The start answer goes into the dump before the loop reads its first stream block.
    AppendToDump(answer, HW_START_ANSWER_SIZE);
    return true;
}

void SignalSourceHw::ReadingLoop()
{
    while (IsReading()) {
        std::uint8_t* block = NextWriteBlock();
        std::uint32_t filled = 0;
        // One read may deliver only part of a block, so the rest is requested behind it until the
        // block is full. The bytes go straight into the ring's memory.
        while (filled < HW_STREAM_BLOCK) {
            std::uint32_t received = 0;
            if (!m_link->Read(block + filled, HW_STREAM_BLOCK - filled, received)) {
                ReadError(platform::FormatWide(L"%s: reading ERROR (status = %d)", GetName(), m_link->GetError()));
                // ReadError returns early when a stop is already under way, so the loop is ended
                // here as well.
                StopReadingLoop();
                return;
            }
            if (received == 0) {
                // A block cut short by the time-out is not handed on: its tail would be stale
                // bytes of an older block.
                ReadError(platform::FormatWide(L"%s: reading ERROR (dwReturned = %d)", GetName(), received));
                StopReadingLoop();
                return;
            }
            filled += received;
        }
        if (!PublishBlock()) {
            return;
        }
    }
}

bool SignalSourceHw::WaitWhenFull()
{
    // Gives up instead of waiting: the data comes at the front-end's pace, which a pause here
    // would not slow.
    appLog.WriteFormatted(0, L"%s: input buffer full", GetName());
    return false;
}

void SignalSourceHw::OnReadingStop()
{
    // Back to the short latency before the stop command and any setup exchange that follows. The
    // link is still there because CloseDevice stops the reading before it drops it.
    if (!m_link->SetLatencyTimer(COMMAND_LATENCY_MS)) {
        appLog.WriteFormatted(0, L"%s: OnReadingStop ERROR FT_SetLatencyTimer = %d", GetName(), m_link->GetError());
    }
    StopCommand();
    // With no multiplexer port set, the ICP channels are sent again after the stop. The result is
    // not checked, as the reading is over either way.
    if (resendChannelsAfterStop && instrumentConfig.multiplexer.port < 0 && GetModule() != nullptr) {
        HwFrame answer{};
        SetModulsChannels(GetModule(), answer);
    }
}

bool SignalSourceHw::StopCommand()
{
    if (!SendFrame(BuildCommandFrame(HW_CMD_STOP, 3))) {
        return false;
    }
    // No answer frame is evaluated for the stop. Sample data still on its way is thrown away, so
    // that the next command finds its own answer first.
    Drain(DRAIN_MS);
    return true;
}

void SignalSourceHw::Drain(std::uint32_t ms)
{
    if (m_link == nullptr) {
        return;
    }
    // The shorter read timeout lets a silent line end the drain after about half a second.
    m_link->SetTimeouts(500, 1000);
    const platform::Tick start = platform::GetTickCount();
    std::uint8_t packet[HW_FRAME_SIZE];
    // The time limit is checked between reads, so the last read may overrun it. A failed or short
    // read means the line has run dry and ends the loop early.
    while (platform::TickElapsed(platform::GetTickCount(), start) < ms) {
        std::uint32_t received = 0;
        if (!m_link->Read(packet, HW_FRAME_SIZE, received) || received < HW_FRAME_SIZE) {
            break;
        }
    }
    // Leaving the loop by break ensures that this line is reached; otherwise later answers would
    // get only 500 ms to arrive.
    m_link->SetTimeouts(READ_TIMEOUT_MS, WRITE_TIMEOUT_MS);
}

// ---- channels outside measuring

bool SignalSourceHw::SetModulsChannels(ModuleSlot* slot, HwFrame& answer)
{
    appLog.WriteFormatted(-1, L"%s: set moduls channels...", GetName());
    if (slot == nullptr) {
        return false;
    }
    // Apart from byte 4, which is set below, and what SendSetup seals in, the frame stays zero.
    // The record header is left alone, unlike in BuildSetup.
    HwFrame frame{};
    const bool icpAllowed = FrontEndSwitchesIcp();
    for (int i = 0; i < slot->acCount && i < RECORD_AC_CHANNELS; ++i) {
        const auto& sensor = slot->channels.acSensors[static_cast<std::size_t>(i)];
        // Only channels that need the ICP supply are switched on, each with both of its bits:
        // channels 1 and 3 give 0x88 and 0x22, together 0xAA.
        if (sensor.icp && sensor.sourceType != 1 && icpAllowed) {
            frame[4] = static_cast<std::uint8_t>(frame[4] | (0x80 >> i) | (0x08 >> i));
        }
    }
    const bool ok = SendSetup(frame, answer);
    // The stop is sent even after a failed setup, and its own result does not change the return
    // value.
    if (SendFrame(BuildCommandFrame(HW_CMD_STOP, 3))) {
        Drain(DRAIN_MS);
    }
    if (ok) {
        appLog.WriteFormatted(-1, L"%s: set moduls channels OK", GetName());
    } else {
        appLog.WriteFormatted(0, L"%s: set moduls channels ERROR", GetName());
    }
    return ok;
}

bool SignalSourceHw::SetChannels(ModuleSlot* slot)
{
    HwFrame answer{};
    return SetChannels(slot, answer);
}

bool SignalSourceHw::SetChannels(ModuleSlot* slot, HwFrame& answer)
{
    // A null slot keeps the current device; the connection is still tried, and SetModulsChannels
    // then returns false.
    if (slot != nullptr) {
        m_deviceIndex = slot->column;
        SetName(platform::FormatWide(L"KM7_%d", m_deviceIndex));
    }
    appLog.WriteFormatted(-1, L"%s: set channels...", GetName());
    if (!Connect()) {
        appLog.WriteFormatted(0, L"%s: set channels not connect", GetName());
        return false;
    }
    const bool ok = SetModulsChannels(slot, answer);
    // The link is open only for this one exchange and is closed again whether it worked or not.
    Disconnect();
    return ok;
}

// ---- calibration memory

bool SignalSourceHw::ReadCalibrationConnected(std::array<std::uint8_t, HW_CALIBRATION_SIZE>& buffer)
{
    HwFrame answer{};
    // The memory is read only after the unlock was answered, and two equal leading bytes count as
    // acceptance. The data that follows is a plain block without frame or checksum, so only its
    // length is checked.
    if (!SendFrame(BuildCommandFrame(HW_CMD_UNLOCK, 10, HW_CALIBRATION_UNLOCK_KEY))
        || !ReceiveExact(answer.data(), HW_FRAME_SIZE) || answer[0] != answer[1]) {
        return false;
    }
    const std::uint8_t parameters[] = {0x10, 0x00};
    return SendFrame(BuildCommandFrame(HW_CMD_READ_CALIBRATION, 5, parameters))
           && ReceiveExact(buffer.data(), HW_CALIBRATION_SIZE);
}

bool SignalSourceHw::ReadCalibration(std::array<std::uint8_t, HW_CALIBRATION_SIZE>& buffer)
{
    // Calibration always concerns device 0, whatever slot was configured before. The link stays
    // open after the call, so closing it is left to the caller or the destructor.
    m_deviceIndex = 0;
    SetName(L"KM7_0");
    return Connect() && ReadCalibrationConnected(buffer);
}

bool SignalSourceHw::WriteCalibration(const std::array<std::uint8_t, HW_CALIBRATION_SIZE>& buffer)
{
    m_deviceIndex = 0;
    SetName(L"KM7_0");
    if (!Connect()) {
        return false;
    }
    const std::uint8_t parameters[] = {0x10, 0x00};
    // This frame only announces the write. The data follows after a pause as a plain block,
    // written directly to the link because SendFrame handles just one frame size.
    if (!SendFrame(BuildCommandFrame(HW_CMD_WRITE_CALIBRATION, 5, parameters))) {
        return false;
    }
    SleepMs(m_calibrationPauseMs);
    std::uint32_t written = 0;
    if (!m_link->Write(buffer.data(), HW_CALIBRATION_SIZE, written) || written != HW_CALIBRATION_SIZE) {
        appLog.WriteFormatted(0, L"%s: send command ERROR (status=%d, %d sent) %hs", GetName(), m_link->GetError(),
                              written, HexDump(buffer.data(), buffer.size()));
        return false;
    }
    // A second pause comes between the data and the read back.
    SleepMs(m_calibrationPauseMs);
    // The front-end answers nothing to the write: only reading the memory back shows it took it.
    std::array<std::uint8_t, HW_CALIBRATION_SIZE> check{};
    if (!ReadCalibrationConnected(check) || check != buffer) {
        appLog.WriteFormatted(0, L"%s: calibration write ERROR (read back differs)", GetName());
        return false;
    }
    return true;
}

// ---- status values

bool SignalSourceHw::SendStatusFrame(std::uint8_t mode, float value)
{
    std::uint8_t parameters[7] = {};
    // Byte 0 stays zero. The value fills bytes 2 to 5 only if mode has bit 0x40, and byte 6 is 1
    // for any mode but zero, the one StatusStop sends.
    parameters[1] = mode;
    if ((mode & 0x40) != 0) {
        WriteBigEndianFloat(parameters + 2, value);
    }
    parameters[6] = mode != 0 ? 1 : 0;
    return SendFrame(BuildCommandFrame(HW_CMD_STATUS_VALUES, 61, parameters));
}

bool SignalSourceHw::StatusStart(bool flag, float value) { return StatusSet(flag, value); }

bool SignalSourceHw::StatusSet(bool flag, float value)
{
    // The flag wins over the value: with it the mode is 0x81 and the value is not sent. Without
    // it, 1.5 gives 0x41 and the value goes along, while zero or a negative value gives 0x01.
    std::uint8_t mode = 0x01;
    if (flag) {
        mode |= 0x80;
    } else if (value > 0.0f) {
        mode |= 0x40;
    }
    return SendStatusFrame(mode, value);
}

// Sends no request and simply takes the next frame from the link. The content is not checked, and
// on failure the four outputs keep their old values.
bool SignalSourceHw::StatusRead(std::int32_t& a, std::int32_t& b, std::int32_t& c, std::int32_t& d)
{
    HwFrame answer{};
    if (!ReceiveExact(answer.data(), HW_FRAME_SIZE)) {
        return false;
    }
    a = ReadBigEndian16(answer.data() + 18);
    b = ReadBigEndian16(answer.data() + 26);
    c = ReadBigEndian16(answer.data() + 28);
    // The cast makes the fourth value signed: four bytes of 0xFF read as -1.
    d = static_cast<std::int32_t>(ReadBigEndian32(answer.data() + 30));
    return true;
}

bool SignalSourceHw::StatusStop()
{
    const bool sent = SendStatusFrame(0, 0.0f);
    // StopCommand stands first, so the stop goes out even if the status frame failed; the result
    // is true only when both were sent.
    return StopCommand() && sent;
}
