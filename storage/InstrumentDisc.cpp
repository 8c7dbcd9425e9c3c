/*
 * Finds the instrument disc among the labelled volumes and prepares folders on it, with its
 * windows, settings, process runner and folder overrides taken from one process-wide environment.
 * A label search yields the volume, its mount point becomes the root, and the fallback folder
 * takes over when no volume matches. Operations that need the disc pass through WaitForFlashPath,
 * which can block in a modal window, while plain lookups use FindFlashPath and return at once. An
 * empty path means "no disc" along the whole chain. Register the environment before the first
 * operation, or the defaults apply.
 */
#include "storage/InstrumentDisc.hpp"

#include "platform/ChildProcess.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>

namespace k6120 {
namespace {

namespace fs = std::filesystem;

// Guards g_environment. A std::mutex is not recursive and a hook may call back into functions here
// that lock it, so hooks are copied under the lock and run after its release.
std::mutex g_environmentLock;
DiscEnvironment g_environment;

// The copy lets a long operation use hooks and volume sources without holding the lock; a
// registration made meanwhile does not change it.
DiscEnvironment CopyEnvironment()
{
    std::lock_guard lock(g_environmentLock);
    return g_environment;
}

// An override that holds an empty string still wins over the fallback, so a test can switch a
// folder off that way.
std::wstring FolderOr(const std::optional<std::wstring>& chosen, const std::wstring& fallback)
{
    return chosen ? *chosen : fallback;
}

DiscCommandResult RunChildProcess(const DiscCommand& command)
{
    DiscCommandResult result;
    std::vector<std::string> argv;
    for (const std::wstring& arg : command.argv) {
        argv.push_back(platform::WideToUtf8(arg));
    }
    // Without a first element there is no program to start, so this is reported like a failed
    // start: started stays false and systemError is set.
    if (argv.empty()) {
        result.systemError = EINVAL;
        result.errorText = L"no program";
        return result;
    }
    platform::ChildProcess child;
    result.systemError = child.Spawn(argv);
    if (result.systemError != 0) {
        result.errorText = platform::Utf8ToWide(std::generic_category().message(result.systemError));
        return result;
    }
    result.started = true;
    // In a command 0 means no limit, so it is translated here and not passed on as a wait of 0 ms.
    const auto wait = child.Wait(command.timeoutMs == 0 ? platform::INFINITE_WAIT : command.timeoutMs);
    switch (wait.status) {
    case platform::ChildProcess::Status::Exited:
        result.exitCode = wait.code;
        break;
    // The child is killed so that it does not run on past its limit; exitCode keeps its initial
    // -1.
    case platform::ChildProcess::Status::TimedOut:
        result.timedOut = true;
        child.Kill();
        break;
    case platform::ChildProcess::Status::Signalled:
    case platform::ChildProcess::Status::Failed:
        break;  // no exit code to tell
    }
    return result;
}

// The wait: polls of 200 ms after each showing of the window; the counter runs from 20 down to 0.
constexpr int POLLS_PER_PASS = 21;
// One pass of 21 polls takes at least 21 x 200 = 4200 ms, so the wait window returns after a
// little over 4 s without a disc.
constexpr std::uint32_t POLL_PAUSE_MS = 200;

}  // namespace

// Each handle keeps the environment it replaced, so handles form a stack and must end in reverse
// order of creation; otherwise an older handle would remove a newer environment.
DiscEnvironmentRegistration::DiscEnvironmentRegistration(DiscEnvironment environment)
{
    std::lock_guard lock(g_environmentLock);
    m_previous = std::move(g_environment);
    g_environment = std::move(environment);
}

// A call that has already copied a hook may still run it after this returns, so whatever the hooks
// refer to must outlive such calls.
DiscEnvironmentRegistration::~DiscEnvironmentRegistration()
{
    std::lock_guard lock(g_environmentLock);
    g_environment = std::move(m_previous);
}

DiscSettings GetDiscSettings()
{
    std::function<DiscSettings()> provider;
    {
        std::lock_guard lock(g_environmentLock);
        provider = g_environment.settings;
    }
    DiscSettings settings = provider ? provider() : DiscSettings{};
    // The limits the configuration applies when it loads the values.
    settings.obsoleteProjectDays = std::max(settings.obsoleteProjectDays, 5);
    // For example 3 becomes 10 and 95 becomes 90, while the days above have a lower limit alone: 2
    // becomes 5 and 400 stays.
    settings.obsoleteProjectSpace = std::clamp(settings.obsoleteProjectSpace, 10, 90);
    return settings;
}

// GetPaths is evaluated even when an override exists, and with the lock held, so it must not call
// back into this environment. The same holds for the three getters below.
std::wstring GetDiscFallbackFolder()
{
    std::lock_guard lock(g_environmentLock);
    return FolderOr(g_environment.fallbackFolder, GetPaths().discFolder);
}

std::wstring GetDiscDataFolder()
{
    std::lock_guard lock(g_environmentLock);
    return FolderOr(g_environment.dataFolder, GetPaths().dataFolder);
}

std::wstring GetDiscBaseFolder()
{
    std::lock_guard lock(g_environmentLock);
    return FolderOr(g_environment.baseFolder, GetPaths().parentFolder);
}

std::wstring GetDiscProgramFolder()
{
    std::lock_guard lock(g_environmentLock);
    return FolderOr(g_environment.programFolder, GetPaths().programFolder);
}

// The hook may block for as long as the box is open. Its exceptions end here and become the answer
// 0, so callers handle a broken window like a missing one.
unsigned AskDiscQuestion(const DiscQuestion& question)
{
    std::function<unsigned(const DiscQuestion&)> ask;
    {
        std::lock_guard lock(g_environmentLock);
        ask = g_environment.dialogs.Ask;
    }
    if (!ask) {
        appLog.WriteFormatted(0, L"Disc: no message box for \"%s\" %s", question.heading, question.message);
        return 0;
    }
    try {
        return ask(question);
    } catch (...) {
        appLog.WriteFormatted(0, L"Disc: the message box failed for \"%s\"", question.heading);
        return 0;
    }
}

DiscCommandResult RunDiscCommand(const DiscCommand& command)
{
    DiscCommandRunner runner;
    {
        std::lock_guard lock(g_environmentLock);
        runner = g_environment.runCommand;
    }
    DiscCommandResult result;
    // Taken before the run for the log line below; front() on an empty vector would be undefined.
    // An empty command still reaches the runner, which reports it.
    const std::wstring program = command.argv.empty() ? std::wstring() : command.argv.front();
    if (!runner) {
        runner = RunChildProcess;
    }
    try {
        result = runner(command);
    } catch (...) {
        result = DiscCommandResult{};
        result.errorText = L"the process runner failed";
        appLog.WriteFormatted(0, L"Disc: \"%s\" not run: the process runner failed", program);
    }
    return result;
}

void ShowDiscMessage(const std::wstring& heading, const std::wstring& message)
{
    AskDiscQuestion(DiscQuestion{heading, message, MSG_OK, {}});
}

namespace {

std::optional<platform::LabelledVolume> FindVolumeByLabel(std::wstring_view label, int count)
{
    const DiscEnvironment environment = CopyEnvironment();
    const platform::VolumeSources sources = environment.volumes.value_or(platform::VolumeSources{});
    for (const platform::LabelledVolume& volume : platform::ListLabelledVolumes(sources)) {
        if (volume.mountPoint.empty()) {
            continue;  // a label without a mounted file system is like a reader slot without a card
        }
        // Both labels must have at least count characters, because substr shortens silently: with
        // count 2, two labels "K" would otherwise match. "KM7_DISC" matches "KM9_DISC" with count
        // 2, since "KM" is compared.
        const bool matches = count > 0
                                 ? volume.label.size() >= static_cast<std::size_t>(count) &&
                                       label.size() >= static_cast<std::size_t>(count) &&
                                       std::wstring_view(volume.label).substr(0, count) == label.substr(0, count)
                                 : volume.label == label;
        if (matches) {
            return volume;
        }
    }
    return std::nullopt;
}

}  // namespace

std::wstring FindDriveByLabel(std::wstring_view label, int count)
{
    const auto volume = FindVolumeByLabel(label, count);
    return volume ? platform::Utf8ToWide(volume->mountPoint) : std::wstring();
}

std::optional<platform::LabelledVolume> FindFlashVolume()
{
    const DiscSettings settings = GetDiscSettings();
    if (settings.headless && !settings.useFlash) {
        return std::nullopt;
    }
    // The exact label is searched through the whole list first, so it wins even when another "KM"
    // volume is listed before it.
    auto volume = FindVolumeByLabel(DISC_LABEL, 0);
    if (!volume) {
        volume = FindVolumeByLabel(FAMILY_LABEL, FAMILY_LABEL_PREFIX);
    }
    return volume;
}

std::wstring FindFlashDrive()
{
    const auto volume = FindFlashVolume();
    return volume ? platform::Utf8ToWide(volume->mountPoint) : std::wstring();
}

std::optional<platform::MountEntry> FindDiscMount(const std::wstring& root)
{
    if (root.empty()) {
        return std::nullopt;
    }
    const DiscEnvironment environment = CopyEnvironment();
    const platform::VolumeSources sources = environment.volumes.value_or(platform::VolumeSources{});
    // The normalisation works on the text alone: it removes "." and doubled separators but does
    // not resolve symbolic links.
    const fs::path wanted = fs::path(platform::WideToUtf8(root)).lexically_normal();
    for (const platform::MountEntry& mount : platform::ReadMountTable(sources.mountTable)) {
        const fs::path point = fs::path(mount.mountPoint).lexically_normal();
        // A trailing separator survives normalisation, so "/mnt/disc/" differs from "/mnt/disc";
        // appending an empty component to the mount point covers that spelling.
        if (point == wanted || (point / "") == wanted || fs::path(mount.device) == wanted) {
            return mount;
        }
    }
    return std::nullopt;
}

std::wstring AnalyserFolder(const std::wstring& root) { return JoinPath(root, DISC_ANALYSER_FOLDER); }
std::wstring BalancerFolder(const std::wstring& root) { return JoinPath(root, DISC_BALANCER_FOLDER); }
std::wstring RecorderFolder(const std::wstring& root) { return JoinPath(root, DISC_RECORDER_FOLDER); }
std::wstring RouteFolder(const std::wstring& root) { return JoinPath(root, DISC_ROUTE_FOLDER); }
std::wstring RunupFolder(const std::wstring& root) { return JoinPath(root, DISC_RUNUP_FOLDER); }

// Outside the headless program the result is empty only when the fallback folder itself is empty.
// A returned fallback path may still not exist if its creation failed.
std::wstring FindFlashPath()
{
    const std::wstring drive = FindFlashDrive();
    if (!drive.empty() || GetDiscSettings().headless) {
        return drive;  // the headless program has no fallback folder
    }
    const std::wstring fallback = GetDiscFallbackFolder();
    if (!fallback.empty() && !PathExists(fallback)) {
        CreateDirRecursive(fallback);  // a failure shows up in the operation that uses the folder
    }
    return fallback;
}

std::wstring WaitForFlashPath()
{
    const DiscSettings settings = GetDiscSettings();
    if (settings.headless && !settings.useFlash) {
        return {};
    }
    std::wstring path = FindFlashPath();
    // The window hooks stay those of this moment, while each FindFlashPath below reads the
    // environment anew.
    const DiscEnvironment environment = CopyEnvironment();
    for (int pass = 0; path.empty(); ++pass) {
        if (!environment.dialogs.ShowWaitWindow) {
            appLog.WriteFormatted(0, L"Disc: no disc and no wait window");
            return {};
        }
        DiscQuestion window{texts::Messages.DisconnectUsbCable, texts::Messages.SafelyRemoveWarning, MSG_OK, {}};
        if (pass > 1) {
            window.buttons |= MSG_CANCEL;  // the user may give up from the third showing on
        }
        // Preset to Cancel, so a window that throws ends the wait instead of being shown again and
        // again.
        unsigned answer = MSG_CANCEL;
        try {
            // The answer OK does not prove that a disc is there; the polls below decide. Any
            // answer other than Cancel goes on to them.
            answer = environment.dialogs.ShowWaitWindow(window, [] { return !FindFlashDrive().empty(); });
        } catch (...) {
            appLog.WriteFormatted(0, L"Disc: the wait window failed");
        }
        if (answer == MSG_CANCEL) {
            return {};
        }
        // The pause comes before the lookup, so even a disc that is already present costs one 200
        // ms pause. A found path ends both loops.
        for (int counter = POLLS_PER_PASS - 1; counter >= 0 && path.empty(); --counter) {
            if (environment.dialogs.Pause) {
                environment.dialogs.Pause(POLL_PAUSE_MS);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(POLL_PAUSE_MS));
            }
            path = FindFlashPath();
        }
    }
    return path;
}

std::wstring GetFlashSubPath(std::wstring_view name)
{
    const std::wstring disc = WaitForFlashPath();
    return disc.empty() ? std::wstring() : JoinPath(disc, name);
}

std::wstring GetFlashSubPathEnsured(std::wstring_view name)
{
    std::wstring path = GetFlashSubPath(name);
    // An empty path means the wait was given up; it passes through with no folder made and no
    // further message.
    if (!path.empty() && !EnsureDirWithMessage(path)) {
        return {};
    }
    return path;
}

// A failure is already shown to the user here, so callers just test the result and need no message
// of their own.
bool EnsureDirWithMessage(const std::wstring& folder)
{
    if (PathExists(folder)) {
        return true;
    }
    const int code = CreateDirRecursive(folder);
    if (code == 0) {
        return true;
    }
    ShowDiscMessage(FileErrorText(14), platform::FormatWide(L"%s\n%s", folder, FileErrorText(code)));
    return false;
}

bool EnsureFlashSubfolder(std::wstring_view name)
{
    const std::wstring disc = WaitForFlashPath();
    return !disc.empty() && EnsureDirWithMessage(JoinPath(disc, name));
}

void EnsureFlashFolder(std::wstring_view folder, std::wstring_view sub)
{
    const std::wstring disc = WaitForFlashPath();
    if (disc.empty()) {
        return;
    }
    std::wstring path = JoinPath(disc, folder);
    if (!PathExists(path) && CreateDirRecursive(path) != 0) {
        return;
    }
    path = JoinPath(path, sub);
    if (!PathExists(path) && CreateDirRecursive(path) != 0) {
        return;
    }
    // The marker comes last, once both levels exist. While it is there, NeedsFlashExport answers
    // true for the same folder and item.
    TryCreateFile(path, EXPORT_MARKER);
}

// Does not wait or show a window, but the lookup may create the fallback folder as a side effect.
bool ExistsOnFlash(std::wstring_view name)
{
    const std::wstring disc = FindFlashPath();
    return !disc.empty() && PathExists(JoinPath(disc, name));
}

bool NeedsFlashExport(std::wstring_view folder, std::wstring_view item)
{
    const std::wstring disc = WaitForFlashPath();
    // False also covers a cancelled wait, so it does not prove that the item is already on the
    // disc.
    if (disc.empty()) {
        return false;
    }
    const std::wstring path = JoinPath(JoinPath(disc, folder), item);
    // A folder an interrupted export left marked is ours to fill again.
    return !PathExists(path) || ExistsIn(path, EXPORT_MARKER) || ExistsIn(path, ERROR_MARKER_NAME);
}

// The utilities' lookup can therefore block the calling thread in the modal wait and yields an
// empty path after Cancel.
void RegisterDiscRootProvider()
{
    utils::SetDiscRootProvider([] { return WaitForFlashPath(); });
}

}  // namespace k6120
