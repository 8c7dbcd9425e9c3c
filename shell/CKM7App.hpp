#pragma once

#include "instrument/InstrumentServices.hpp"
#include "platform/Clock.hpp"
#include "platform/Event.hpp"
#include "platform/InstanceLock.hpp"
#include "shell/KM7CCommandLineInfo.hpp"
#include "utils/HookRegistration.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {
class TerminationSignals;
}

// The application object of both programs: prepares folders, logs and configuration, then runs
// one batch measurement, or (as the only running instance) the main window of vibdesk or the
// online supervisor of acqcore, shuts down, and restarts, logs off or ends. The parts above the
// shell come in through the hooks below; an unset hook is logged and skipped.
class CKM7App {
public:
    enum class Program { Desk, AcqCore };

    // Batch measurement: record path, project path, set id → its status, the exit code.
    using BatchRunner = std::function<int(const std::wstring& record, const std::wstring& project, std::uint32_t id)>;
    // The online supervisor's measuring loop; returns once `stop` is set (a termination signal).
    using OnlineSupervisor = std::function<void(platform::Event& stop)>;
    // Starts a program from an argument vector and leaves it running; false when it cannot start.
    using ProgramStarter = std::function<bool(std::span<const std::wstring> argv)>;

    // Installs the crash handler and holds back the termination signals from here on, so they
    // wait for acqcore's supervisor or vibdesk's main window instead of killing a start half done.
    explicit CKM7App(Program program);
    ~CKM7App();
    CKM7App(const CKM7App&) = delete;
    CKM7App& operator=(const CKM7App&) = delete;

    // The whole run; the process exit code.
    int Run(int argc, char** argv);

    // The run after the command line is split: start-up, the program's part, shut-down. Always
    // false: the program ends after it with ExitInstance's code.
    bool InitInstance(const std::vector<std::wstring>& arguments);
    int ExitInstance() const { return m_exitCode; }
    // The held termination requests; null when they could not be held (they then act as usual).
    platform::TerminationSignals* TerminationRequests() const;

    // The configuration's start: "KM7.cfg" and the profiles folder handed over, the log settings
    // read (before the log opens). Needs InitPaths.
    void InitConfiguration();
    // The configuration's load, once the log is open: the disc's "KM7.cfg" imported, every
    // setting read with factory defaults for what the file lacks, the battery levels, then the
    // one-time "km7ex.cfg" of the disc applied, saved into "KM7.cfg" and deleted. Then the
    // instrument's questions to the configuration are registered.
    void LoadConfiguration();

    // The main window of vibdesk: runs until the window closes; its result is kept only when no
    // batch result exists (it is 0 or a start failure of the window).
    void SetMainPart(std::function<int()> mainPart) { m_mainPart = std::move(mainPart); }
    void SetBatchRunner(BatchRunner runner) { m_batchRunner = std::move(runner); }
    void SetOnlineSupervisor(OnlineSupervisor supervisor) { m_onlineSupervisor = std::move(supervisor); }
    // Shows why the start cannot go on to the person at the desktop (vibdesk: the program's message
    // box in its window) and returns once it was answered; false when nothing could be shown.
    // acqcore has none: standard error (the service's journal) gets the text.
    using StartFailureBox = std::function<bool(const std::wstring& heading, const std::wstring& message)>;
    void SetStartFailureBox(StartFailureBox box) { m_startFailureBox = std::move(box); }
    // Device pools made before the main part and freed after it.
    void SetDevicePoolHooks(std::function<void()> create, std::function<void()> destroy);
    // Replaces the restart's program start (tests).
    void SetProgramStarter(ProgramStarter starter) { m_programStarter = std::move(starter); }
    // The lock folder of the single-instance check (tests); else InstanceLock::DefaultFolder.
    void SetInstanceLockFolder(std::filesystem::path folder) { m_lockFolder = std::move(folder); }
    // The folder of the lock file when none was set: InstanceLock::DefaultFolder, with a log line
    // when a set $XDG_RUNTIME_DIR is passed over.
    static std::filesystem::path DefaultLockFolder();

    // The demo profile the desktop program measures when "KM7.cfg" names no signal source.
    static constexpr const wchar_t* DEFAULT_DEMO_FILE = L"machine.txt";

    const KM7CCommandLineInfo& CommandLine() const { return m_commandLine; }
    int ExitCode() const { return m_exitCode; }

private:
    void CreateDataFolders();
    void OpenApplicationLog();
    void ImportDiscConfiguration(const std::wstring& disc);
    // The work root cannot be used: said on standard error and in the start failure box.
    void ReportUnusableWorkRoot(const std::wstring& problem);
    // What the configuration's start found wrong with "KM7.cfg", into the log (and for acqcore
    // onto standard error); vibdesk's main window shows it in a box.
    void LogConfigurationNotices();
    bool StartUp(const std::vector<std::wstring>& arguments);
    void WaitAfterBoot();
    void RunBatch();
    bool TakeInstanceLock();
    void LoadDeskSources();
    void RunProgramPart();
    void RunOnlinePart();
    void ShutDown();
    void EndRun();
    void Restart();

    Program m_program;
    std::vector<std::wstring> m_arguments;
    std::function<int()> m_mainPart;
    BatchRunner m_batchRunner;
    OnlineSupervisor m_onlineSupervisor;
    std::function<void()> m_createDevicePools;
    std::function<void()> m_destroyDevicePools;
    ProgramStarter m_programStarter;
    StartFailureBox m_startFailureBox;
    std::filesystem::path m_lockFolder;
    std::unique_ptr<platform::TerminationSignals> m_terminationSignals;
    bool m_terminationReceived = false;
    platform::InstanceLock m_instanceLock;
    KM7CCommandLineInfo m_commandLine;
    int m_exitCode = 0;
    // The instrument asks the configuration through these for the whole run.
    HookRegistration m_instrumentHooks;
    // The unit layer's texts read the instrument and the global settings through these.
    std::optional<InstrumentServices> m_services;
    // The volume keys follow the listening level of the audio outputs.
    std::vector<HookRegistration> m_audioLevelHooks;
};

// What the screens ask for the end of the run; set before they close the main window and read
// once when it has closed.
struct AppRequestFlags {
    std::atomic<bool> restart{false};
    std::atomic<bool> logOff{false};
};
AppRequestFlags& GetAppRequests();
// Tests only: both requests cleared.
void ResetAppRequestsForTest();

// The name of the single-instance lock, shared by both programs.
inline constexpr const char* INSTANCE_LOCK_NAME = "K6120_RUNNING";
inline constexpr const wchar_t* ANOTHER_INSTANCE_TEXT = L"Another instance of the application is already running";
// The heading of the box of a start whose work root cannot be used.
inline constexpr const wchar_t* WORK_ROOT_UNUSABLE_TEXT = L"The work folder cannot be used";
// The batch status when this build has no batch engine ("Unknown error").
inline constexpr int BATCH_NOT_AVAILABLE = 11;

// acqcore's pause after an early start: the devices of a machine that has just booted need time.
inline constexpr std::uint32_t BOOT_SETTLE_UPTIME_MS = 30000;
inline constexpr std::uint32_t BOOT_SETTLE_WAIT_MS = 8000;
// How long acqcore waits at start at the given uptime.
std::uint32_t BootSettleWaitMs(std::uint64_t uptimeMs);

// The arguments a restart passes on: every one but the batch switch "proj:" (and its "id:").
std::vector<std::wstring> RestartArguments(const std::vector<std::wstring>& arguments);

// Log-folder clean-up limits of the start: at most 500 entries and 500,000,000 bytes before
// trimming down to 250 entries and 250,000,000 bytes; entries older than 100 days go.
inline constexpr std::size_t LOG_KEEP_LOW_COUNT = 250;
inline constexpr std::size_t LOG_KEEP_HIGH_COUNT = 500;
inline constexpr std::uint64_t LOG_KEEP_LOW_BYTES = 250000000;
inline constexpr std::uint64_t LOG_KEEP_HIGH_BYTES = 500000000;
// 100 days in 100 ns units.
inline constexpr std::uint64_t LOG_KEEP_AGE_SPAN = 86400000000000ULL;

// Trims the log folder: sub-folders lose what is older than the span; when the folder holds more
// than the high count of entries or the high bytes, it loses what is older than the span, then
// the oldest entries (files or whole sub-folders) until the low count and the low bytes hold.
// Errors are skipped. `now` is the current UTC time.
void CleanLogFolder(const std::wstring& folder, std::size_t lowCount, std::size_t highCount, std::uint64_t lowBytes,
                    std::uint64_t highBytes, std::uint64_t ageSpan, platform::FileTime now);
// Deletes the entries of one folder last written more than the span before `now`.
void CleanFolderByAge(const std::wstring& folder, std::uint64_t ageSpan, platform::FileTime now);

// Writes "<base name>_(usb).log" in the log folder (never over an existing one): one line per
// USB device with its identifiers, texts and drivers, read from sysfs under `sysRoot`.
void WriteUsbLog(const std::wstring& logFolder, const std::wstring& baseName,
                 const std::filesystem::path& sysRoot = "/sys");

// The program's version as the log and the About dialog show it.
std::wstring ProgramVersionText();
