/*
 * Runs acqcore's measuring from start to stop. The constructor sets up the shared blocks and deals
 * with a stop request left by an earlier run. Run calls Start, which loads the script, builds a
 * buffer for each usable condition and measurement and starts the engine; MeasLoop follows even
 * when that failed. Each pass renews the watchdog time, waits for a stop and, with a configured
 * Resetator, reports "RDY;" about once a minute. The engine works on buffers owned here, so it
 * must be closed before they are freed.
 */
#include "online/OnlineAdmin.hpp"

#include "buffers/BufferError.hpp"
#include "buffers/DataBuffer.hpp"
#include "engine/HwModul.hpp"
#include "utils/FreezingDetector.hpp"
#include "instrument/DeviceInfo.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "instrument/InstrumentStatus.hpp"
#include "online/OnlineQueueCfg.hpp"
#include "online/Resetator.hpp"
#include "platform/ChildProcess.hpp"
#include "platform/Clock.hpp"
#include "platform/Format.hpp"
#include "platform/SystemError.hpp"
#include "platform/SystemInfo.hpp"
#include "platform/UserAccounts.hpp"
#include "platform/WideText.hpp"
#include "settings/MeasParamSet.hpp"
#include "storage/FileSystem.hpp"
#include "storage/FileTimes.hpp"
#include "units/TextEncodings.hpp"
#include "units/ValueTexts.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/SystemServices.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr int WATCHDOG_BYTES = 8;
constexpr int GLOBAL_BYTES = 8;
constexpr std::uint32_t GLOBAL_RECORD_SIZE = 8;
constexpr int LOG_LINES_PER_FILE = 100000;
constexpr int LOG_FILE_COUNT = 2;
constexpr std::uint32_t ALIVE_PERIOD_MS = 60000;
constexpr std::uint32_t ALIVE_STOP_WAIT_MS = 5000;
// With the default step of 100 ms, MeasLoop waits about 5 seconds at most for the engine to end.
constexpr int STOP_WAIT_STEPS = 50;

// Atomic, so that SetTimingForTest may change the times while a loop on another thread reads them.
std::atomic<std::uint32_t> g_stopStepMs{100};
std::atomic<std::uint32_t> g_passMs{1000};
// "RDY;" and the loads go out once a minute: when more than this has passed since the last.
std::atomic<std::uint32_t> g_readyPeriodMs{59999};

// Codes outside the table, negative ones included, get its last name instead of reading past its
// end.
std::wstring BufferErrorName(int code)
{
    const std::size_t index = code >= 0 && static_cast<std::size_t>(code) < k6120::BUFFER_ERROR_COUNT
                                  ? static_cast<std::size_t>(code)
                                  : k6120::BUFFER_ERROR_COUNT - 1;
    return k6120::BufferErrorNames[index];
}

std::wstring DefinitionTagText(const k6120::MeasDefinition& definition)
{
    const std::string name(definition.Name());
    const std::string key = definition.GetKeyNameString();
    return k6120::FormatOpcTag(name.c_str(), static_cast<int>(definition.codePage), key.c_str());
}

// Writes the 8 bytes of a block, opening it again (read-write, else write-only) when it is not
// open for writing. Nothing is written when neither open succeeds.
bool WriteBlock(SharedMemory& block, const void* bytes, int length)
{
    // Tested on each call, so a block that could not be opened in one pass is tried again in the
    // next.
    const int mode = block.GetMode();
    if (mode != SharedMemory::MODE_WRITE && mode != SharedMemory::MODE_READ_WRITE) {
        block.Close();
        if (!block.Open(SharedMemory::MODE_READ_WRITE, true) && !block.Open(SharedMemory::MODE_WRITE, true)) {
            return false;
        }
    }
    return block.Write(bytes, length);
}

// The configuration's entry wins; without one the program is expected in the program folder.
std::wstring HeartwatchPath()
{
    const std::wstring configured =
        ReadProfileText(L"ONLINE", L"heartwatch", L"", instrumentConfig.GetBaseFile());
    if (!configured.empty()) {
        return configured;
    }
    return JoinFolder(GetPaths().programFolder, OnlineAdmin::HEARTWATCH_NAME);
}

// The program's file name without a ".exe" that a configuration written on Windows may carry.
std::wstring ProgramName(const std::wstring& path)
{
    // Without a separator find_last_of returns npos, and adding 1 wraps it to 0, so the whole text
    // is the name.
    std::wstring name = path.substr(path.find_last_of(L"/\\") + 1);
    // The name must be longer than the ending, so a file called just ".exe" keeps its name. The
    // comparison ignores case: "Watch.EXE" becomes "Watch".
    if (name.size() > 4) {
        std::wstring tail = name.substr(name.size() - 4);
        std::transform(tail.begin(), tail.end(), tail.begin(), ::towlower);
        if (tail == L".exe") {
            name.resize(name.size() - 4);
        }
    }
    return name;
}

// Keeps the folder with its separator and shortens only the file name: "/opt/k/watch.exe" becomes
// "/opt/k/watch".
std::wstring DropExe(const std::wstring& path)
{
    const std::wstring name = ProgramName(path);
    const std::size_t at = path.find_last_of(L"/\\");
    return at == std::wstring::npos ? name : path.substr(0, at + 1) + name;
}

// The engine's copy of the script's point names: the script may be loaded again while the run
// goes on, and its map points into itself.
std::shared_ptr<const CellNameTable::NameMap> CellNamesOf(const k6120::OnlineScript::PointNameMap* points)
{
    if (points == nullptr) {
        return nullptr;
    }
    auto names = std::make_shared<CellNameTable::NameMap>();
    for (const auto& [id, name] : *points) {
        // A point without a name gets no entry in the copy.
        if (name != nullptr) {
            names->emplace(static_cast<std::uint32_t>(id), *name);
        }
    }
    return names;
}

}  // namespace

std::wstring MeasTagText(const k6120::DataBuffer& buffer) { return DefinitionTagText(buffer.GetDefinition()); }

// Puts the lines into one sentence part for a start problem and skips empty ones: "a", "" and "b"
// give "a; b". When nothing is left, the reader is sent to the log.
std::wstring OnlineAdmin::OneLine(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines) {
        if (!line.empty()) {
            text += (text.empty() ? L"" : L"; ") + line;
        }
    }
    return text.empty() ? L"the log tells why" : text;
}

// Works by comparing two passes: the first stores the status time of each module, and pass
// DEVICE_CHECK_PASSES reports the modules whose time has not changed since. Other passes return at
// once, so the problem is reported at most once per run.
void OnlineAdmin::CheckDevicesAnswer(std::uint32_t passes)
{
    // A device that delivers data stamps its status with every block. A measurement that never
    // started has been reported already.
    if ((passes != 1 && passes != DEVICE_CHECK_PASSES) || !m_engine->IsRunning()) {
        return;
    }
    const auto& modules = m_engine->GetModules();
    std::vector<std::uint64_t> stamps;
    for (const auto& module : modules) {
        const auto& status = module->GetStatus();
        // A module without a status gets 0 to keep the indexes of both lists aligned; it is left
        // out of the comparison below.
        stamps.push_back(status != nullptr ? status->GetStatusBlock().time : 0);
    }
    if (passes == 1) {
        m_deviceStamps = std::move(stamps);
        return;
    }
    std::wstring silent;
    // If the engine was not running at the first pass, the stored list is empty and no module is
    // reported. The letters follow the index, 0 being A, and start again after 26.
    for (std::size_t k = 0; k < modules.size() && k < m_deviceStamps.size(); ++k) {
        if (modules[k]->GetStatus() != nullptr && stamps[k] == m_deviceStamps[k]) {
            silent += (silent.empty() ? L"module " : L", ") + std::wstring(1, static_cast<wchar_t>(L'A' + k % 26));
        }
    }
    if (!silent.empty()) {
        ReportStartProblem(L"no measuring device delivers data (" + silent +
                           L"): plug in the instrument, or start with /simfrontend to measure the simulated front-end");
    }
}

void OnlineAdmin::ReportStartProblem(const std::wstring& text)
{
    // Nobody watches a server's screen: the log and standard error both say it.
    appLog.WriteFormatted(0, L"acqcore: %s", text);
    std::fprintf(stderr, "acqcore: %s\n", platform::WideToUtf8(text).c_str());
    std::fflush(stderr);
}

void OnlineAdmin::SetBlockNameSuffix(const std::string& suffix) { SharedMemory::SetStateBlockSuffix(suffix); }

std::string OnlineAdmin::BlockName(const char* block) { return SharedMemory::StateBlockName(block); }

void OnlineAdmin::SetTimingForTest(std::uint32_t stopStepMs, std::uint32_t passMs, std::uint32_t readyPeriodMs)
{
    g_stopStepMs = stopStepMs;
    g_passMs = passMs;
    g_readyPeriodMs = readyPeriodMs;
}

OnlineAdmin::OnlineAdmin()
    : m_script(GetPaths().dataFolder, GetInstrument(),
               [](const std::wstring& path) { instrumentConfig.LoadFile(path, false); }),
      m_engine(std::make_unique<AcqCore>()),
      m_watchdog(BlockName(WATCHDOG_BLOCK)),
      m_stopRequest(BlockName(STOP_REQUEST_BLOCK)),
      m_global(BlockName(GLOBAL_BLOCK))
{
    // The group must be known before the earlier block is examined, because StopBlockTrusted tests
    // the block's maker against it.
    ReadStopGroup();
    RemoveEarlierStopBlock();
    m_watchdog.Create(WATCHDOG_BYTES);
}

// An empty entry means that no group is configured. An unknown name leaves m_haveStopGroup false,
// so later checks behave as if there were no group.
void OnlineAdmin::ReadStopGroup()
{
    const std::wstring name = ReadProfileText(L"ONLINE", L"stop request group", L"", instrumentConfig.GetBaseFile());
    if (name.empty()) {
        return;
    }
    m_stopGroupName = platform::WideToUtf8(name);
    m_haveStopGroup = platform::GroupIdOf(m_stopGroupName, m_stopGroup);
    if (!m_haveStopGroup) {
        appLog.WriteFormatted(0, L"Stop request group %s unknown: only acqcore's user and root may ask for a stop", name);
    }
}

void OnlineAdmin::RemoveEarlierStopBlock()
{
    // One left from before this start asked an earlier run to stop, not this one. One that a
    // running program still holds is its request to this run.
    platform::PostedObjectInfo who;
    std::int32_t value = 0;
    int length = sizeof value;
    // Nothing is removed when no block can be read, or when a program still holds it. In the
    // second case WaitStopRequest finds the block and decides about it.
    if (!m_stopRequest.ReadPosted(&value, length, who) || m_stopRequest.Exists()) {
        return;
    }
    const std::error_code ec = m_stopRequest.RemovePosted(who);
    if (!ec) {
        appLog.WriteFormatted(0, L"Stop request block %hs of an earlier run removed", BlockName(STOP_REQUEST_BLOCK));
        return;
    }
    std::wstring reason;
    if (!StopBlockTrusted(who, reason)) {
        // Not ours and not removable: noted once, never served.
        RefuseStopBlock(who, reason);
        return;
    }
    appLog.WriteFormatted(0, L"Stop request block %hs of an earlier run could not be removed (%hs)",
                          BlockName(STOP_REQUEST_BLOCK), ec.message());
}

// Judges a block by its maker first and then by its write permissions. `reason` is set only when
// the answer is false, and RefuseStopBlock puts it into the log.
bool OnlineAdmin::StopBlockTrusted(const platform::PostedObjectInfo& who, std::wstring& reason) const
{
    // Permission bits in octal. Mode 0644 has neither bit set and passes both tests below; 0666
    // fails the first of them, whoever the owner is.
    constexpr unsigned GROUP_WRITE = 0020;
    constexpr unsigned OTHERS_WRITE = 0002;
    const unsigned self = platform::EffectiveUserId();
    // m_stopGroup holds a usable id only while m_haveStopGroup is set, so the two are always
    // tested together.
    const bool member = m_haveStopGroup && platform::UserInGroup(who.owner, m_stopGroup);
    if (who.owner != self && who.owner != 0 && !member) {
        std::wstring allowed = platform::FormatWide(L"only acqcore's user (%hs) and root", platform::UserName(self));
        if (m_haveStopGroup) {
            allowed = platform::FormatWide(L"only acqcore's user (%hs), root and the members of group %hs",
                                           platform::UserName(self), m_stopGroupName);
        }
        reason = platform::FormatWide(L"made by user %hs (uid %u); %s may ask for a stop",
                                      platform::UserName(who.owner), who.owner, allowed);
        return false;
    }
    // Its owner is trusted, but who else may change it?
    if ((who.mode & OTHERS_WRITE) != 0) {
        reason = platform::FormatWide(L"made by user %hs (uid %u), but every user may write it",
                                      platform::UserName(who.owner), who.owner);
        return false;
    }
    // Write permission for the group is accepted for group 0, acqcore's own effective group and
    // the configured stop group. A block with mode 0660 that belongs to another group is refused,
    // even when its owner may ask for a stop.
    const bool trustedGroup = who.group == 0 || who.group == platform::EffectiveGroupId() ||
                              (m_haveStopGroup && who.group == m_stopGroup);
    if ((who.mode & GROUP_WRITE) != 0 && !trustedGroup) {
        reason = platform::FormatWide(L"made by user %hs (uid %u), but the members of group %hs may write it",
                                      platform::UserName(who.owner), who.owner, platform::GroupName(who.group));
        return false;
    }
    return true;
}

void OnlineAdmin::RefuseStopBlock(const platform::PostedObjectInfo& who, const std::wstring& reason)
{
    // Remembers the last refused object. Without this test a block that cannot be removed would be
    // handled again on each pass of WaitStopRequest.
    if (m_haveRefusedStop && m_refusedStop.SameObject(who)) {
        return;
    }
    m_refusedStop = who;
    m_haveRefusedStop = true;
    const std::error_code ec = m_stopRequest.RemovePosted(who);
    // Once an hour for the same maker: one who writes the block again and again cannot flush the log.
    if (!ec || ec == std::errc::no_such_file_or_directory) {
        appLog.LogOncePerHour(0, platform::FormatWide(L"Stop request block %hs refused and removed: %s",
                                                      BlockName(STOP_REQUEST_BLOCK), reason));
    } else {
        appLog.LogOncePerHour(0, platform::FormatWide(L"Stop request block %hs refused: %s (it could not be removed: %hs)",
                                                      BlockName(STOP_REQUEST_BLOCK), reason, ec.message()));
    }
}

OnlineAdmin::~OnlineAdmin()
{
    // Closed first, because AddMeas gave the engine pointers to the buffers freed next. The script
    // goes last: the buffers were created from its definitions.
    m_engine->Close();
    m_conditions.clear();
    m_dataBuffers.clear();
    m_global.Close();
    m_stopRequest.Close();
    m_watchdog.Close();
    m_engine.reset();
    m_script.Clear();
}

void OnlineAdmin::Run(platform::Event* stop)
{
    // A null event keeps m_stop as it is; while there is none, WaitStopRequest sleeps between its
    // looks at the stop block.
    if (stop != nullptr) {
        m_stop = stop;
    }
    // Without measuring the loop still keeps the watchdog alive and serves a stop request.
    if (!Start()) {
        ReportStartProblem(L"measuring not started: " +
                           (m_startProblem.empty() ? std::wstring(L"the log tells why") : m_startProblem));
    } else if (!GetOnlineQueueCfg().IsQueueUsed()) {
        ReportStartProblem(L"readings are neither queued nor served: [Queue] \"use queue\" of " +
                           JoinFolder(GetPaths().dataFolder, L"online.cfg") + L" is not 2 or more");
    }
    // The alive log has its own thread, so a pass of MeasLoop that takes long does not delay its
    // lines. It is stopped only after the loop has ended.
    ThreadControl alive;
    if (instrumentConfig.log.logAlive) {
        alive.StartWithSignal([this](const StopSignal& signal) { AliveLoop(signal); });
    }
    MeasLoop();
    m_global.Clear();
    m_global.Close();
    alive.Stop(ALIVE_STOP_WAIT_MS);
}

// Returns false with m_startProblem filled in for a missing or unreadable script, for a script
// without usable measurements and for an engine that does not start. The steps build on each
// other: sources before the channel checks, conditions before the measurements that refer to them.
bool OnlineAdmin::Start()
{
    StartHeartwatch();
    ClearMeasurements();
    // Renewed once here, since the loop that keeps it fresh begins only after Start has returned.
    UpdateWatchdog();
    m_global.Create(GLOBAL_BYTES);
    appLog.WriteFormatted(0, L"Starting meas...");
    m_startProblem.clear();
    if (!m_script.Load(nullptr, true)) {
        const std::wstring& data = GetPaths().dataFolder;
        // Tells an unreadable script from a missing one, because the user has to do different
        // things about them.
        const bool any = k6120::PathExists(JoinFolder(data, L"script.k20")) ||
                         k6120::PathExists(JoinFolder(data, L"script.tarvel"));
        m_startProblem = any ? L"the measuring script in " + data + L" could not be read (the log tells why)"
                             : L"no measuring script in " + data +
                                   L" (script.k20 or script.tarvel); \"acqcore /newscript\" writes a starter script";
        return false;
    }
    // A failure is logged inside and does not stop the start.
    WriteDeviceInfo(GetPaths().dataFolder);
    instrumentConfig.Save();
    appLog.WriteFormatted(0, L"Meas interval: %d", static_cast<int>(m_script.MeasuringInterval()));
    Instrument& instrument = GetInstrument();
    instrument.LoadSources();
    // The result is ignored on purpose of the flow: a script without conditions can still measure.
    CreateConditions();
    if (!CreateDataBuffers()) {
        m_startProblem = L"no measurement of the script could be set up (the log tells why)";
        return false;
    }
    // Two 32-bit numbers fill the 8 bytes of the block: the record's own size, then the module
    // count. They are written only once the measurements have been set up.
    const std::uint32_t record[2] = {GLOBAL_RECORD_SIZE, instrument.GetModuleCount()};
    WriteBlock(m_global, record, GLOBAL_BYTES);
    return StartMeasuring();
}

// Brings the helper program in line with the log setting: switched off, a running one is ended;
// switched on, one is started unless it already runs. Failures are logged and do not stop the
// start.
void OnlineAdmin::StartHeartwatch()
{
    const std::wstring path = DropExe(HeartwatchPath());
    const std::wstring name = ProgramName(path);
    if (!instrumentConfig.log.logAlive) {
        appLog.WriteFormatted(0, L"Log alive off");
        utils::TerminateProcess(name);
        return;
    }
    appLog.WriteFormatted(0, L"Starting K2095_Heartwatch...");
    if (utils::IsProcessRunning(name)) {
        appLog.WriteFormatted(0, L"K2095_Heartwatch is already running.");
        return;
    }
    // Started from its path with no arguments and no shell; left running when we end.
    platform::ChildProcess child;
    const std::string program = platform::WideToUtf8(path);
    const std::string argv[] = {program};
    const int error = child.Spawn(argv);
    if (error != 0) {
        appLog.WriteFormatted(0, L"Error while starting K2095_Heartwatch: %d %s", error, platform::ErrnoText(error));
        return;
    }
    child.Release();
    appLog.WriteFormatted(0, L"K2095_Heartwatch started.");
}

// The engine lets go of the buffers before they are freed, and the measurements go before the
// conditions that LinkCondition tied to them.
void OnlineAdmin::ClearMeasurements()
{
    m_engine->Close();
    m_dataBuffers.clear();
    m_conditions.clear();
}

// Publishes the current system time as a 64-bit FILETIME count. MeasLoop calls this at the
// beginning of each pass, so the value stops advancing when the loop hangs.
void OnlineAdmin::UpdateWatchdog()
{
    m_watchdogTime = k6120::GetSystemFileTime().ticks;
    std::uint8_t bytes[WATCHDOG_BYTES];
    std::memcpy(bytes, &m_watchdogTime, sizeof bytes);
    WriteBlock(m_watchdog, bytes, WATCHDOG_BYTES);
}

// A condition that does not fit the channels, cannot be created or is refused by its buffer is
// logged and skipped. True means that at least one remains.
bool OnlineAdmin::CreateConditions()
{
    const auto channels = GetInstrument().MakeChannelList(0);
    for (auto& entry : m_script.Script().entries) {
        const std::wstring tag = DefinitionTagText(entry.definition);
        std::vector<std::wstring> findings;
        if (!entry.definition.content.settings.definition.CheckAgainstChannels(*channels, findings)) {
            appLog.WriteFormatted(0, L"Condition %s not created. %s", tag, k6120::JoinLines(&findings));
            continue;
        }
        std::unique_ptr<k6120::DataBuffer> buffer = k6120::DataBuffer::Create(&entry.definition, nullptr);
        if (!buffer) {
            appLog.WriteFormatted(0, L"Condition %s not created.", tag);
            continue;
        }
        const k6120::TarvelCondition& condition = entry.condition;
        k6120::ConditionRecord record;
        record.kind = static_cast<std::int32_t>(condition.conditionType);
        record.threshold = condition.limit;
        record.upperBound = condition.upperLimit;
        if (!buffer->SetCondition(record)) {
            appLog.WriteFormatted(0, L"Condition %s not created.\nunacceptable data type", tag);
            continue;
        }
        const std::string name = platform::WideToUtf8(std::wstring(condition.name.begin(), condition.name.end()));
        appLog.WriteFormatted(0, L"Condition %s: %g, %g, %d", platform::Utf8ToWide(name), condition.limit,
                              condition.upperLimit, static_cast<int>(condition.conditionType));
        m_conditions.push_back(std::move(buffer));
    }
    return !m_conditions.empty();
}

// One measurement that fails does not stop the others; the result is false only when the script is
// not loaded or no buffer could be created.
bool OnlineAdmin::CreateDataBuffers()
{
    if (!m_script.IsLoaded()) {
        return false;
    }
    for (auto& element : m_script.Script().definitions) {
        const std::wstring tag = DefinitionTagText(element.definition);
        std::unique_ptr<k6120::DataBuffer> buffer = k6120::DataBuffer::Create(&element.definition, nullptr);
        if (!buffer) {
            appLog.WriteFormatted(0, L"Databuf %s not created.", tag);
            continue;
        }
        const k6120::MeasSettings& settings = buffer->GetMeasSettings();
        appLog.WriteFormatted(0, L"Databuf %s created succesfully. Ctrlbutton = %d. Treshold = %g, Treshold id = %d",
                              tag, static_cast<int>(buffer->GetOnlineFields().buttonMask), settings.thresholdValue,
                              static_cast<int>(settings.thresholdMeasId));
        // Linked before the buffer is handed to the engine. Moving the unique_ptr into the list
        // afterwards does not move the buffer itself.
        LinkCondition(*buffer);
        m_dataBuffers.push_back(std::move(buffer));
    }
    if (m_dataBuffers.empty()) {
        appLog.WriteFormatted(0, L"No databufs created.");
        return false;
    }
    appLog.WriteFormatted(0, L"Databuffs created succesfuly (%d meases).", static_cast<int>(m_dataBuffers.size()));
    return true;
}

// The first condition with the wanted id decides. Whatever the outcome, the buffer stays in the
// list, and a failed link shows only in the log.
void OnlineAdmin::LinkCondition(k6120::DataBuffer& buffer)
{
    const std::uint32_t id = buffer.GetMeasSettings().conditionMeasId;
    // Id 0 means that the measurement has no condition.
    if (id == 0) {
        return;
    }
    for (const auto& condition : m_conditions) {
        if (condition->GetPointId() != id) {
            continue;
        }
        const std::wstring conditionTag = MeasTagText(*condition);
        const std::wstring bufferTag = MeasTagText(buffer);
        if (!condition->GetMeasSettings().valid) {
            appLog.WriteFormatted(0, L"Condition unvalid: condition(%s); buf(%s)", conditionTag, bufferTag);
        } else if (buffer.SetLinked(condition.get())) {
            appLog.WriteFormatted(0, L"Condition valid: condition(%s); buf(%s)", conditionTag, bufferTag);
        } else {
            appLog.WriteFormatted(0, L"Condition error: condition(%s); buf(%s)", conditionTag, bufferTag);
        }
        return;
    }
    appLog.WriteFormatted(0, L"Condition error: buf(%s); could not find condition id %d", MeasTagText(buffer),
                          static_cast<int>(id));
}

// The engine is filled between Init and EndInitialisation and started after that. A failure of
// Init, EndInitialisation or Start ends the attempt with m_startProblem set; refused relays, loops
// or single measurements are only logged.
bool OnlineAdmin::StartMeasuring()
{
    Instrument& instrument = GetInstrument();
    instrument.PrepareModuleRuns();
    AcqCore::ErrorList errors;
    const std::wstring name(m_script.Script().name.begin(), m_script.Script().name.end());
    if (!m_engine->Init(errors, name, CellNamesOf(m_script.PointNames().get()))) {
        appLog.WriteFormatted(0, L"Error meas: \n%s", k6120::JoinLines(&errors));
        m_startProblem = L"the measuring engine could not be set up: " + OneLine(errors);
        return false;
    }
    instrument.SetModulesStartMode(1);
    m_engine->SetMeasInterval(m_script.MeasuringInterval());
    // The online boards take the script's relays and loop outputs before the measurements name them.
    const auto& scriptRelays = m_script.Script().relayAlarms;
    const std::vector<k6120::DefinitionTextItem> relays(scriptRelays.begin(), scriptRelays.end());
    if (!relays.empty() && !m_engine->AddRelays(relays)) {
        appLog.WriteFormatted(0, L"Relays not added: no online board");
    }
    if (!m_script.Script().loopOutputs.empty() && !m_engine->AddLoops(m_script.Script().loopOutputs)) {
        appLog.WriteFormatted(0, L"Loops not added: no online board");
    }
    // Findings can come with a success as well; they are then logged as a warning and the buffer
    // stays in use.
    auto add = [&](k6120::DataBuffer& buffer, const wchar_t* kind) {
        AcqCore::ErrorList findings;
        AcqCore::ErrorList extra;
        int code = 0;
        const bool ok = m_engine->AddMeas(&buffer, nullptr, code, findings, extra);
        if (!ok) {
            appLog.WriteFormatted(0, L"Error %s: %s (%s)\n%s", std::wstring(kind), MeasTagText(buffer),
                                  BufferErrorName(code), k6120::JoinLines(&findings));
        } else if (!findings.empty()) {
            appLog.WriteFormatted(0, L"Warning %s: %s (%s)\n%s", std::wstring(kind), MeasTagText(buffer),
                                  BufferErrorName(code), k6120::JoinLines(&findings));
        }
    };
    // Conditions go in before the measurements that were linked to them.
    for (const auto& condition : m_conditions) {
        add(*condition, L"condition");
    }
    for (const auto& buffer : m_dataBuffers) {
        add(*buffer, L"meas");
    }
    // After the measurements: the tree's points read their measurements' buffers.
    m_engine->SetTarvelDefinitions(m_script.Definitions());
    if (!m_engine->EndInitialisation(errors, m_script.Script().tailFlag1)) {
        appLog.WriteFormatted(0, L"Error meas: \n%s", k6120::JoinLines(&errors));
        m_startProblem = L"the measurements could not be set up: " + OneLine(errors);
        return false;
    }
    if (!m_engine->Start(errors)) {
        appLog.WriteFormatted(0, L"Meas loop not started. %s", k6120::JoinLines(&errors));
        m_startProblem = L"measuring did not start: " + OneLine(errors);
        return false;
    }
    appLog.WriteFormatted(0, L"Meas loop started.");
    return true;
}

// Runs on the thread started by Run and writes one line a minute. It waits on the stop signal
// instead of sleeping, so Run's 5 seconds are enough although the period is 60.
void OnlineAdmin::AliveLoop(const StopSignal& stop)
{
    appLog.WriteFormatted(0, L"AliveLoop started");
    Logger alive;
    alive.Open(JoinFolder(GetPaths().logFolder, L"alive.log"), LOG_LINES_PER_FILE, LOG_FILE_COUNT);
    while (stop.KeepRunning()) {
        alive.WriteLine(".");
        stop.WaitForStop(ALIVE_PERIOD_MS);
    }
    appLog.WriteFormatted(0, L"AliveLoop finished");
    alive.CloseFile();
}

// Returns the reason for the stop, or 0 when the time ran out. A stop comes from the event or from
// a positive number in the stop request block.
int OnlineAdmin::WaitStopRequest(std::uint32_t milliseconds)
{
    const std::uint32_t pass = g_passMs.load();
    // The time is divided into whole passes and a remainder is dropped: 3500 ms with passes of
    // 1000 give three waits, while 300 ms give one wait of 300.
    const std::uint32_t passes = milliseconds < pass ? 1 : milliseconds / pass;
    for (std::uint32_t n = 0; n < passes; ++n) {
        const std::uint32_t wait = milliseconds < pass ? milliseconds : pass;
        bool signalled = false;
        // Waiting on the event lets a stop take effect at once; the block is looked at only after
        // each wait.
        if (m_stop != nullptr) {
            signalled = m_stop->Wait(wait);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        }
        if (signalled) {
            appLog.WriteFormatted(0, L"Stop request %d", SIGNAL_STOP_REQUEST);
            return SIGNAL_STOP_REQUEST;
        }
        // The object the name refers to now: a block removed and written again is the new one.
        platform::PostedObjectInfo who;
        std::int32_t value = 0;
        int length = sizeof value;
        if (!m_stopRequest.ReadPosted(&value, length, who)) {
            continue;
        }
        std::wstring reason;
        if (!StopBlockTrusted(who, reason)) {
            RefuseStopBlock(who, reason);
            continue;
        }
        // A block holding fewer than 4 bytes asks for nothing.
        if (length == sizeof value && value > 0) {
            appLog.WriteFormatted(0, L"Stop request %d", value);
            // Kept so that MeasLoop can remove exactly this block when the stop is done.
            m_servedStop = who;
            m_haveServedStop = true;
            return value;
        }
    }
    return 0;
}

// Returns only when a stop was requested. Without a usable Resetator it still renews the watchdog,
// serves stops and checks the devices, but skips the load figures and the "RDY;" report.
void OnlineAdmin::MeasLoop()
{
    Resetator resetator(L"Resetator (meas loop)");
    bool usable = resetator.IsConfigured();
    Logger rdyLog;
    if (usable) {
        rdyLog.SetHeader("R");
        rdyLog.Open(JoinFolder(GetPaths().logFolder, L"rdy.log"), LOG_LINES_PER_FILE, LOG_FILE_COUNT);
        resetator.EnableWatchdog();
    }
    platform::CpuTimes lastTimes;
    bool haveTimes = platform::ReadCpuTimes(lastTimes);
    int maxLoad = 0;
    // Starting from 0, the first report goes out in the first pass, provided the tick count itself
    // is already beyond the period.
    platform::Tick lastReport = 0;
    // -1 after a success, otherwise the count of failures. At the start two failures in a row (0,
    // 1) end the reports; after a success it takes three (-1, 0, 1).
    int failures = 0;
    FreezingDetector detector("OnlineAdmin::MeasLoop", 2000);
    std::uint32_t passes = 0;
    for (;;) {
        {
            FreezingDetector::ScopedStep step(detector, "OnlineAdmin::MeasLoop: UpdateWatchdog", 2000);
            UpdateWatchdog();
        }
        int stop = 0;
        {
            FreezingDetector::ScopedStep step(detector, "OnlineAdmin::MeasLoop: SleepWhileRunning", 3000);
            stop = WaitStopRequest(g_passMs.load());
        }
        if (stop > 0) {
            appLog.WriteFormatted(0, L"AcqCore stopping...");
            // Only asks the modules to stop; the loop below waits for the engine to end.
            m_engine->StopModules(false, false);
            // Stop value 1 switches the Resetator's watchdog off. Other values leave it running
            // unless the global setting asks for it to be switched off in any case.
            if ((stop == 1 || globals.alwaysDisableWd) && usable) {
                appLog.WriteFormatted(0, L"DisableWd");
                resetator.DisableWatchdog();
            }
            int steps = 0;
            while (m_engine->IsRunning()) {
                // After 50 waits the stop goes on without the engine, so a hanging device cannot
                // keep the program from ending.
                if (steps == STOP_WAIT_STEPS) {
                    appLog.WriteFormatted(0, L"AcqCore stopping: timeout error");
                    break;
                }
                m_engine->WaitEnded(g_stopStepMs.load());
                ++steps;
            }
            m_watchdog.Clear();
            m_watchdog.Close();
            // Set only when the stop came from a block; a stop through the event has none to
            // remove.
            if (m_haveServedStop) {
                // Served: it would ask the next run to stop too (one written again meanwhile stays).
                m_stopRequest.RemovePosted(m_servedStop);
                m_haveServedStop = false;
            }
            appLog.WriteFormatted(0, L"Meas loop stopped");
            rdyLog.CloseFile();
            return;
        }
        // Counted before the Resetator test, so the devices are checked without a Resetator as
        // well.
        CheckDevicesAnswer(++passes);
        if (!usable) {
            continue;
        }
        platform::CpuTimes times;
        if (platform::ReadCpuTimes(times)) {
            if (haveTimes) {
                // Keeps the highest load of the passes since the last report: 12, 85 and 30
                // percent are reported as 85. When a reading fails, the next one covers the longer
                // time since the last good reading.
                maxLoad = std::max(maxLoad, platform::CpuLoadPercent(lastTimes, times));
            }
            lastTimes = times;
            haveTimes = true;
        }
        const platform::Tick now = platform::GetTickCount();
        if (platform::TickElapsed(now, lastReport) <= g_readyPeriodMs.load()) {
            continue;
        }
        lastReport = now;
        int memoryLoad = 0;
        int memoryError = 0;
        // A failed reading still gives a field, with the error number, so the parts of the log
        // line stay in place.
        std::string loads = platform::ReadMemoryLoad(memoryLoad, memoryError)
                                ? platform::FormatNarrow("total memory load: %d%%;", memoryLoad)
                                : platform::FormatNarrow("total memory load: NA (err %d);", memoryError);
        loads += platform::FormatNarrow("cpu usage: %d%%;", maxLoad);
        maxLoad = 0;
        // The port is reserved with its log lines for the first "RDY;" and after a failed one.
        FreezingDetector::ScopedStep step(detector, "OnlineAdmin::MeasLoop: Resetator Rdy", 18000);
        if (resetator.Ready(failures != -1)) {
            rdyLog.WriteLine(resetator.GetAnswer() + loads);
            failures = -1;
            continue;
        }
        // An unexpected answer is logged as received, which tells a wrong reply from a dead line,
        // logged as "COM ERROR".
        const bool answered = resetator.GetLinkStatus() == static_cast<int>(SerialComStatus::UnexpectedAnswer);
        rdyLog.WriteLine((answered ? resetator.GetAnswer() : std::string("COM ERROR")) + loads);
        if (failures == 1) {
            // From the next pass on the loop skips the reports; nothing sets this back during the
            // run.
            usable = false;
        }
        ++failures;
    }
}

void RunOnlineSupervisor(platform::Event& stop)
{
    // The admin lives just for this call: its destructor closes the engine and the shared blocks
    // once Run has returned.
    OnlineAdmin admin;
    admin.Run(&stop);
}
