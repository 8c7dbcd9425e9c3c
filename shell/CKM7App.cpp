#include "shell/CKM7App.hpp"
#include "shell/AudioLevelHooks.hpp"

#include "analysis/IppSpec.hpp"
#include "balancing/AdvBalancerWnd.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentRecords.hpp"
#include "platform/CrashHandler.hpp"
#include "platform/DesktopMessage.hpp"
#include "platform/Format.hpp"
#include "platform/Process.hpp"
#include "processors/AvgStat.hpp"
#include "sources/RecordWav.hpp"
#include "sources/SorbitPool.hpp"
#include "projects/DemoProject.hpp"
#include "projects/RecordReader.hpp"
#include "platform/ProcessControl.hpp"
#include "platform/WideText.hpp"
#include "storage/DiscMaintenance.hpp"
#include "storage/FileSteps.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextHelpers.hpp"
#include "text/TextSections.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/SystemServices.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

constexpr int kLogLinesPerFile = 100000;
constexpr int kLogFileCount = 10;

std::string Narrow(const std::wstring& w) { return platform::WideToUtf8(w); }

// The program's version: "%02d%02d" of the major and minor number.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;

std::wstring VersionText() { return platform::FormatWide(L"%02d%02d", kVersionMajor, kVersionMinor); }

// The server's raised priority: nice -10, above ordinary desktop work and below real-time tasks.
// Without the right to raise it the process runs on at its own.
constexpr int kHighPriorityNice = -10;

const char* ProgramName(CKM7App::Program program) { return program == CKM7App::Program::AcqCore ? "acqcore" : "vibdesk"; }

constexpr const wchar_t* kConfigFileName = L"KM7.cfg";
constexpr const wchar_t* kOverrideFileName = L"km7ex.cfg";

bool FileExists(const std::wstring& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(Narrow(path)), ec);
}

}  // namespace

std::wstring ProgramVersionText() { return VersionText(); }

void CKM7App::CreateDataFolders()
{
    const ProgramPaths& p = GetPaths();
    // Creation failures are left to the operations that use the folders.
    for (const std::wstring* folder : {&p.logFolder, &p.analyserFolder, &p.octaveFolder, &p.balancerFolder,
                                       &p.recorderFolder, &p.routeFolder, &p.runupFolder, &p.colorsFolder,
                                       &p.templateFolder}) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(Narrow(*folder)), ec);
    }
}

void CKM7App::OpenApplicationLog()
{
    const ProgramPaths& p = GetPaths();
    // Ten numbered files when verbose lines are wanted, else two.
    const int fileCount = appLog.IsEnabled(1) ? kLogFileCount : 2;
    appLog.Open(JoinFolder(p.logFolder, p.logBaseName + L".log"), kLogLinesPerFile, fileCount,
                m_program == Program::AcqCore, "L");
    const std::wstring started = m_program == Program::AcqCore ? L"AcqCore started..." : L"Rariro Zodovedi started...";
    appLog.WriteFormatted(0, started);
    appLog.WriteFormatted(0, L"Version: %s", VersionText());
    // Where the run keeps its data: the one fact a reader of a log sent in cannot guess.
    appLog.WriteFormatted(0, L"Work root: %s", p.workRoot);
    // Each file the ring begins later starts with these lines too: however much a run logs (a
    // flood of bad requests included), its log still says what started when, and where.
    std::string stamp;
    AppendLogTimeStamp(stamp, false);
    appLog.SetHeader(stamp + Narrow(started) + "\n" + stamp + "Version: " + Narrow(VersionText()) + "\n" + stamp +
                     "Work root: " + Narrow(p.workRoot));
    platform::SetCrashLogFile(Narrow(appLog.CurrentFile()));
}

void CKM7App::InitConfiguration()
{
    const ProgramPaths& p = GetPaths();
    Instrument& instrument = GetInstrument();
    instrument.SetAcqcoreBuild(m_program == Program::AcqCore);
    // The channel sections are counted by the module slots: until a device tells otherwise the
    // instrument is one device with one module.
    if (instrument.GetModuleCount() == 0) {
        instrument.InitCnt(1, 1);
    }
    instrumentConfig.SetRecords(std::make_shared<InstrumentRecords>());
    instrumentConfig.SetOnlineSection(m_program == Program::AcqCore);
    // A profile chosen for the first time is created in this folder.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(Narrow(p.profilesFolder)), ec);
    instrumentConfig.Init(p.configFile, p.profilesFolder);
    instrumentConfig.LoadLog();
    // Only a logger opened with its forward flag (acqcore's) passes its lines on.
    SetUseSendingLogs(instrumentConfig.log.useSendingLogs);
}

void CKM7App::ImportDiscConfiguration(const std::wstring& disc)
{
    const std::wstring source = JoinFolder(disc, kConfigFileName);
    if (!FileExists(source)) {
        return;
    }
    appLog.WriteFormatted(0, L"importing config");
    const std::wstring target = instrumentConfig.GetBaseFile();
    if (target.empty()) {
        return;
    }
    const int result = k6120::ReplaceFileSafe(source, target, nullptr);
    if (result != 0) {
        // The disc keeps its file and the old configuration stays.
        appLog.WriteFormatted(0, L"CKM7App: importing %s failed (%d)", source, result);
        return;
    }
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(Narrow(source)), ec);
    // The configuration was read from the file before it was replaced.
    instrumentConfig.Init(target, instrumentConfig.GetProfilesFolder());
}

void CKM7App::LoadConfiguration()
{
    const std::wstring disc = k6120::FindFlashPath();
    if (!disc.empty()) {
        ImportDiscConfiguration(disc);
    }
    instrumentConfig.Load(true);
    instrumentConfig.LoadBatteryLevels();
    // The processors take their value statistics over a sliding window when "floating avg" is on.
    SignalAnalysis::SetFloatingAverages(globals.floatingAvg);
    // The advanced balancer's random test values (key R) exist only for a test set-up.
    k6120::SetAdvBalancerTestMode(instrumentConfig.GetBool(L"globals", L"adv balancer test values", false));
    if (!disc.empty()) {
        instrumentConfig.ApplyOverrideFile(JoinFolder(disc, kOverrideFileName));
    }
    // Only now may the instrument ask the configuration: a brand change saves the global
    // settings, and before the load that would write the factory values over the user's file.
    InstrumentHooks hooks = GetInstrument().GetHooks();
    instrumentConfig.FillInstrumentHooks(hooks);
    // Record and WAV slots play files opened here, by the readers of their formats.
    if (!hooks.OpenRecordFile) {
        hooks.OpenRecordFile = [](const std::wstring& folder, const std::wstring& name,
                                  bool flag) -> std::unique_ptr<ModuleRecordFile> {
            auto reader = std::make_unique<k6120::RecordReader>();
            if (!reader->Open(folder, name, flag)) {
                return nullptr;
            }
            return reader;
        };
    }
    if (!hooks.OpenWavFile) {
        hooks.OpenWavFile = [](const std::wstring& file) -> std::shared_ptr<ModuleWavFile> { return MakeRecordWav(file); };
    }
    // The desktop program reaches its wireless sensors through the one pool the instrument owns;
    // the measuring server has none.
    if (!hooks.MakeSorbitPool && m_program != Program::AcqCore) {
        hooks.MakeSorbitPool = []() -> std::unique_ptr<SorbitPoolControl> { return std::make_unique<SorbitPool>(); };
    }
    m_instrumentHooks = GetInstrument().SetHooks(std::move(hooks));
    m_services.emplace(InstrumentServices::Register());
}

CKM7App::CKM7App(Program program) : m_program(program)
{
    // First of all, so that even a failing start leaves its dump.
    platform::InstallCrashHandler(ProgramName(program));
    m_terminationSignals = std::make_unique<platform::TerminationSignals>();
}

CKM7App::~CKM7App() = default;

platform::TerminationSignals* CKM7App::TerminationRequests() const
{
    return m_terminationSignals && m_terminationSignals->Ok() ? m_terminationSignals.get() : nullptr;
}

void CKM7App::SetDevicePoolHooks(std::function<void()> create, std::function<void()> destroy)
{
    m_createDevicePools = std::move(create);
    m_destroyDevicePools = std::move(destroy);
}

AppRequestFlags& GetAppRequests()
{
    static AppRequestFlags flags;
    return flags;
}

void ResetAppRequestsForTest()
{
    GetAppRequests().restart = false;
    GetAppRequests().logOff = false;
}

std::uint32_t BootSettleWaitMs(std::uint64_t uptimeMs)
{
    return uptimeMs < BOOT_SETTLE_UPTIME_MS ? BOOT_SETTLE_WAIT_MS : 0;
}

std::vector<std::wstring> RestartArguments(const std::vector<std::wstring>& arguments)
{
    std::vector<std::wstring> kept;
    for (const std::wstring& a : arguments) {
        std::wstring value;
        const bool isSwitch = !a.empty() && (a[0] == L'/' || a[0] == L'-');
        if (isSwitch && KM7CCommandLineInfo::MatchSwitch(a.substr(1), L"proj:", value)) {
            continue;
        }
        kept.push_back(a);
    }
    return kept;
}

bool CKM7App::StartUp(const std::vector<std::wstring>& arguments)
{
    m_commandLine.ParseCommandLine(arguments);
    const bool foldersMade = InitPaths(m_commandLine.m_pathWorkdir);
    const ProgramPaths& p = GetPaths();
    if (std::wstring problem = WorkRootProblem(p); !problem.empty() || !foldersMade) {
        if (problem.empty()) {
            problem = p.dataFolder + L": it cannot be made";
        }
        ReportUnusableWorkRoot(problem);
        m_exitCode = 1;
        return false;
    }
    CreateDataFolders();
    platform::SetCrashDumpFolder(Narrow(p.logFolder));
    WriteVersionFile(p.dataFolder);
    utils::DeleteEmptySubfolders(p.logFolder);
    InitConfiguration();
    OpenApplicationLog();
    WriteUsbLog(p.logFolder, p.logBaseName);
    CleanLogFolder(p.logFolder, LOG_KEEP_LOW_COUNT, LOG_KEEP_HIGH_COUNT, LOG_KEEP_LOW_BYTES, LOG_KEEP_HIGH_BYTES,
                   LOG_KEEP_AGE_SPAN, platform::GetSystemTimeAsFileTime());
    GetInstrument().LoadBrand();
    if (m_program == Program::AcqCore) {
        WaitAfterBoot();
    }
    std::wstring whole;
    for (const std::wstring& a : arguments) {
        whole += (whole.empty() ? L"" : L" ") + a;
    }
    // Both programs register every text with its English default; only the desktop program's
    // main window loads a language file over them.
    textSections.RegisterAll();
    if (m_program == Program::AcqCore) {
        EnableModelWordReplacement(false);
    }
    LoadConfiguration();
    LogConfigurationNotices();
    m_commandLine.LogArguments(whole);
    return true;
}

void CKM7App::ReportUnusableWorkRoot(const std::wstring& problem)
{
    // There is no log without a work root: standard error is the one place left besides the box.
    const std::wstring message =
        problem + L"\n\nThe program ends. Start it with another work folder (/workdir:) or set [PATHS] workdir in "
                  L"KM7.ini.";
    std::fprintf(stderr, "%s: %s: %s\n", ProgramName(m_program), Narrow(WORK_ROOT_UNUSABLE_TEXT).c_str(),
                 Narrow(problem).c_str());
    if (m_program == Program::Desk && m_startFailureBox && !m_startFailureBox(WORK_ROOT_UNUSABLE_TEXT, message)) {
        std::fprintf(stderr, "%s: no window could show this\n", ProgramName(m_program));
    }
}

void CKM7App::LogConfigurationNotices()
{
    for (const ConfigNotice& notice : instrumentConfig.GetNotices()) {
        appLog.WriteFormatted(0, L"%s: %s", notice.heading, notice.message);
        if (m_program == Program::AcqCore) {
            std::fprintf(stderr, "%s: %s: %s\n", ProgramName(m_program), Narrow(notice.heading).c_str(),
                         Narrow(notice.message).c_str());
        }
    }
}

void CKM7App::WaitAfterBoot()
{
    const std::uint64_t uptime = platform::BootUptimeMs();
    const std::uint32_t wait = BootSettleWaitMs(uptime);
    const unsigned shown = static_cast<unsigned>(std::min<std::uint64_t>(uptime, 0xFFFFFFFFu));
    if (wait == 0) {
        appLog.WriteFormatted(0, L"uptime = %u miliseconds - no sleep", shown);
        return;
    }
    appLog.WriteFormatted(0, L"uptime = %u miliseconds - sleep %u miliseconds", shown, wait);
    // A termination request during the pause ends it and the run.
    if (m_terminationSignals && m_terminationSignals->Ok()) {
        m_terminationReceived = m_terminationSignals->Wait(wait) > 0;
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
}

void CKM7App::RunBatch()
{
    // A batch run is not a service: termination signals act as usual again, and one that came
    // during the start ends the run before it begins.
    if (m_terminationSignals && m_terminationSignals->Ok()) {
        const int sig = m_terminationSignals->Wait(0);
        if (sig > 0) {
            appLog.WriteFormatted(0, L"CKM7App: termination signal %d before the batch run", sig);
            m_exitCode = 128 + sig;
            return;
        }
    }
    m_terminationSignals.reset();
    instrumentConfig.Save();
    if (!m_batchRunner) {
        appLog.WriteFormatted(0, L"CKM7App: this build has no batch engine; \"%s\" not run", m_commandLine.m_pathProject);
        m_exitCode = BATCH_NOT_AVAILABLE;
        return;
    }
    try {
        m_exitCode = m_batchRunner(m_commandLine.m_pathRecord, m_commandLine.m_pathProject, m_commandLine.m_id);
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"CKM7App: the batch run failed: %hs", std::string(e.what()));
        m_exitCode = BATCH_NOT_AVAILABLE;
    }
}

std::filesystem::path CKM7App::DefaultLockFolder()
{
    std::string passedOver;
    const std::filesystem::path folder = platform::InstanceLock::DefaultFolder(passedOver);
    if (!passedOver.empty()) {
        appLog.WriteFormatted(0, L"CKM7App: %hs: the lock file goes to %hs", passedOver,
                              folder.empty() ? std::string("no folder (none is private to this user)") : folder.string());
    }
    return folder;
}

bool CKM7App::TakeInstanceLock()
{
    const std::filesystem::path folder = m_lockFolder.empty() ? DefaultLockFolder() : m_lockFolder;
    const platform::InstanceLock::Result result = m_instanceLock.Acquire(INSTANCE_LOCK_NAME, folder);
    if (result == platform::InstanceLock::Result::Acquired) {
        return true;
    }
    if (result == platform::InstanceLock::Result::Failed) {
        LogErrorCode(m_instanceLock.LastError(), platform::FormatWide(L"CKM7App: the lock file in %hs cannot be used",
                                                                      folder.string()));
    }
    appLog.WriteFormatted(0, ANOTHER_INSTANCE_TEXT);
    const std::string text = Narrow(ANOTHER_INSTANCE_TEXT);
    if (m_program == Program::AcqCore) {
        // Nobody watches a server's screen: the refusal goes to standard error and the exit code.
        std::fprintf(stderr, "%s: %s\n", ProgramName(m_program), text.c_str());
        m_exitCode = 1;
    } else if (!platform::ShowDesktopErrorBox("Error", text)) {
        std::fprintf(stderr, "%s: %s\n", ProgramName(m_program), text.c_str());
    }
    return false;
}

void CKM7App::RunOnlinePart()
{
    const int error = platform::SetProcessNice(kHighPriorityNice);
    if (error == 0) {
        appLog.WriteFormatted(0, L"Set priority ok");
    } else {
        LogErrorCode(error, L"Set priority error");
    }
    if (m_terminationReceived) {
        return;
    }
    platform::Event stop(true, false);
    if (!m_onlineSupervisor) {
        appLog.WriteFormatted(0, L"CKM7App: this build has no online supervisor; waiting for a termination signal");
        if (m_terminationSignals && m_terminationSignals->Ok()) {
            const int sig = m_terminationSignals->Wait(platform::INFINITE_WAIT);
            appLog.WriteFormatted(0, L"CKM7App: termination signal %d", sig);
        }
        return;
    }
    // The supervisor runs on this thread; a watcher turns a termination signal into its stop.
    std::thread watcher;
    if (m_terminationSignals && m_terminationSignals->Ok()) {
        watcher = std::thread([this, &stop] {
            const int sig = m_terminationSignals->Wait(platform::INFINITE_WAIT);
            if (sig > 0) {
                appLog.WriteFormatted(0, L"CKM7App: termination signal %d", sig);
            }
            stop.Set();
        });
    }
    try {
        m_onlineSupervisor(stop);
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"CKM7App: the online supervisor failed: %hs", std::string(e.what()));
    }
    if (watcher.joinable()) {
        m_terminationSignals->Interrupt();
        watcher.join();
    }
}

void CKM7App::LoadDeskSources()
{
    Instrument& instrument = GetInstrument();
    instrument.LoadSources();
    // Without a configured source and without a record to play, the desktop has no front-end to
    // measure: it measures the built-in demo machine instead.
    const bool configured = !instrumentConfig.GetString(L"SIGNAL SOURCE 0", L"type", std::wstring()).empty();
    if (configured || !globals.recordFile.empty()) {
        return;
    }
    // The demo source finds its profiles in the data folder, else among those shipped beside the
    // program.
    instrument.SetModulesDemoFile(DEFAULT_DEMO_FILE);
    appLog.WriteFormatted(0, L"CKM7App: no signal source configured, using the demo source");
    // A first start has no project to measure the demo machine with: the analyser gets one.
    k6120::EnsureDemoProject(GetPaths().analyserFolder);
}

void CKM7App::RunProgramPart()
{
    if (m_createDevicePools) {
        m_createDevicePools();
    }
    if (m_program == Program::AcqCore) {
        RunOnlinePart();
    } else if (m_mainPart) {
        m_exitCode = m_mainPart();
    } else {
        appLog.WriteFormatted(0, L"CKM7App: this build has no main window");
    }
}

void CKM7App::ShutDown()
{
    if (m_destroyDevicePools) {
        m_destroyDevicePools();
    }
    k6120::DeleteTmpRecordFolders(GetPaths().recorderFolder);
    appLog.WriteFormatted(0, L"App Endpoint");
}

void CKM7App::Restart()
{
    appLog.WriteFormatted(0, L"Restarting...");
    // The new process must find the lock free.
    m_instanceLock.Release();
    std::vector<std::wstring> argv{platform::Utf8ToWide(platform::ProgramFilePath().string())};
    for (std::wstring& a : RestartArguments(m_arguments)) {
        argv.push_back(std::move(a));
    }
    const bool started = m_programStarter ? m_programStarter(argv) : utils::StartProcess(argv);
    if (!started) {
        appLog.WriteFormatted(0, L"CKM7App: the program could not be started again");
    }
}

void CKM7App::EndRun()
{
    AppRequestFlags& requests = GetAppRequests();
    if (requests.restart) {
        Restart();
    } else if (requests.logOff) {
        appLog.WriteFormatted(0, L"Logging off...");
        // The session manager asks the programs to end; nothing is forced.
        utils::LogOffSession();
        m_instanceLock.Release();
    } else {
        GetInstrument().Clear();
        m_instanceLock.Release();
    }
}

bool CKM7App::InitInstance(const std::vector<std::wstring>& arguments)
{
    m_arguments = arguments;
    if (!StartUp(arguments)) {
        return false;
    }
    if (!m_commandLine.m_pathProject.empty()) {
        RunBatch();
        return false;
    }
    // The record that the signal sources play instead of live data ("record:").
    globals.recordFile = m_commandLine.m_pathRecord;
    if (!TakeInstanceLock()) {
        return false;
    }
    m_audioLevelHooks = RegisterAudioLevelHooks();
    if (m_program == Program::Desk) {
        LoadDeskSources();
    }
    // Transform sizes measured in earlier runs plan at once (the first START of a session).
    const std::filesystem::path wisdom = std::filesystem::path(platform::WideToUtf8(GetPaths().fftwWisdomFile));
    if (!GetPaths().fftwWisdomFile.empty() && std::filesystem::exists(wisdom) && !SignalAnalysis::LoadFftwWisdom(wisdom)) {
        appLog.WriteFormatted(0, L"CKM7App: %s could not be read, transforms are measured again",
                              GetPaths().fftwWisdomFile.c_str());
    }
    RunProgramPart();
    if (!GetPaths().fftwWisdomFile.empty()) {
        std::string error;
        if (!SignalAnalysis::SaveFftwWisdom(wisdom, &error)) {
            appLog.WriteFormatted(0, L"CKM7App: %s could not be written: %s", GetPaths().fftwWisdomFile.c_str(),
                                  platform::Utf8ToWide(error).c_str());
        }
    }
    ShutDown();
    EndRun();
    return false;
}

int CKM7App::Run(int argc, char** argv)
{
    platform::InitProcessLocale();
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(platform::Utf8ToWide(argv[i]));
    }
    InitInstance(arguments);
    return ExitInstance();
}
