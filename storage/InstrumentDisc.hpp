#pragma once

#include "platform/DiscVolumes.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The instrument disc: the names of its layout (shared with the work folder of the PC), the
// finder of the labelled volume, and the one rule by which every disc operation obtains the
// disc's root (the mounted volume, else the fallback folder under the work root). The windows
// the disc operations show are hooks that the GUI registers; tests register fakes.
namespace k6120 {

// Disc labels. A volume labelled exactly DISC_LABEL is the disc; else the first volume whose
// label begins with the first FAMILY_LABEL_PREFIX characters of FAMILY_LABEL ("KM").
inline constexpr std::wstring_view DISC_LABEL = L"KMx_DISC";
inline constexpr std::wstring_view FAMILY_LABEL = L"KM9_DISC";
inline constexpr int FAMILY_LABEL_PREFIX = 2;
inline constexpr std::wstring_view INSTRUMENT_LABEL = L"KM7_DISC";  // the disc's name in messages

// App folders, directly under the disc root and under the data folder of the work root.
inline constexpr std::wstring_view DISC_ANALYSER_FOLDER = L"KM7analyser";
inline constexpr std::wstring_view DISC_ROUTE_FOLDER = L"KM7route";
inline constexpr std::wstring_view DISC_RUNUP_FOLDER = L"KM7runup";
inline constexpr std::wstring_view DISC_OCTAVE_FOLDER = L"KM7octave";
inline constexpr std::wstring_view DISC_RECORDER_FOLDER = L"KM7recorder";
inline constexpr std::wstring_view DISC_BALANCER_FOLDER = L"KM7balancer";
inline constexpr std::wstring_view DISC_ADV_BALANCER_FOLDER = L"KM7advbalancer";
inline constexpr std::wstring_view DISC_ZDM_FOLDER = L"KM7zdm";
inline constexpr std::wstring_view DISC_WAV_ANIMATION_FOLDER = L"KM7wavanimation";
inline constexpr std::wstring_view DISC_TEMPLATE_FOLDER = L"KM7template";
inline constexpr std::wstring_view DISC_BALANCER_PROTOCOL_FOLDER = L"KM7balancer_protocol";
inline constexpr std::wstring_view DISC_CSV_FOLDER = L"csv";
inline constexpr std::wstring_view DISC_WAV_FOLDER = L"wav";
inline constexpr std::wstring_view DISC_UFF_FOLDER = L"uff";

// Names inside a project folder.
inline constexpr std::wstring_view PROJECT_SCRIPT = L"script";
inline constexpr std::wstring_view PROJECT_SCRIPT_EX = L"scriptex";
inline constexpr std::wstring_view PROJECT_INFO = L"info";
inline constexpr std::wstring_view PROJECT_BORDERS = L"borders";
inline constexpr std::wstring_view PROJECT_NOTICES = L"notices";
inline constexpr std::wstring_view PROJECT_NOTICES_TXT = L"notices.txt";
inline constexpr std::wstring_view PROJECT_REFERENCES = L"references";
inline constexpr std::wstring_view PROJECT_REF_FOLDER = L"ref";
inline constexpr std::wstring_view PROJECT_IMAGES_FOLDER = L"images";
inline constexpr std::wstring_view PROJECT_RECORDS_FOLDER = L"records";
inline constexpr std::wstring_view PROJECT_LOCK = L"lock";
inline constexpr std::wstring_view PROJECT_CLEARCHECKS = L"clearchecks";
inline constexpr std::wstring_view PROJECT_DATA = L"data";
inline constexpr std::wstring_view RECORD_HEADER = L"header";
inline constexpr std::wstring_view RECORD_PREVIEW = L"preview";
inline constexpr std::wstring_view RECORD_TAIL = L"tail";
inline constexpr std::wstring_view PROJECT_MESH = L"mesh";
inline constexpr std::wstring_view POINT_DATA_FORMAT = L"Data_%05d.bin";
inline constexpr std::wstring_view POINT_REF_FORMAT = L"Ref_%05d.bin";
inline constexpr std::wstring_view POINT_IMAGES_FORMAT = L"Images_%05d";
inline constexpr std::wstring_view POINT_NOTICES_FORMAT = L"Notices_%05d.txt";
inline constexpr std::wstring_view POINT_RECORDS_FORMAT = L"Records_%05d";
inline constexpr std::wstring_view ZDM_EXTENSION = L"zdm";

// Exchange markers of project folders on the disc.
inline constexpr std::wstring_view EXPORT_MARKER = L"script.km7";
inline constexpr std::wstring_view IMPORT_MARKER = L"script.vondra";
inline constexpr std::wstring_view SCRIPT_K20 = L"script.k20";
inline constexpr std::wstring_view SCRIPT_TARVEL = L"script.tarvel";
inline constexpr std::wstring_view IMPORT_SUFFIX = L".import";
inline constexpr std::wstring_view COPY_NAME_SUFFIX = L"_copy";

// Other fixed names of the work and disc folders.
inline constexpr std::wstring_view CONFIG_FILE_NAME = L"KM7.cfg";
inline constexpr std::wstring_view CALIBRATION_FILE_NAME = L"calibration.txt";
inline constexpr std::wstring_view ICONS_FILE_NAME = L"icons.json";
inline constexpr std::wstring_view SENSORS_FILE_NAME = L"sensors.json";
inline constexpr std::wstring_view MEAS_TEMPLATES_FOLDER = L"meas_templates";
inline constexpr std::wstring_view BALANCER1_TEMPLATE = L"bal1_templ.rtf";
inline constexpr std::wstring_view BALANCER2_TEMPLATE = L"bal2_templ.rtf";
inline constexpr std::wstring_view BEARING_TABLE_FILE = L"BearTable.csv";
inline constexpr std::wstring_view BEARING_DATABASE_FILE = L"bdx01.km7";
inline constexpr std::wstring_view COLOUR_SCHEME_EXTENSION = L".col";
inline constexpr std::wstring_view COPY_EXTENSION = L".cpy";
inline constexpr std::wstring_view MODEL_EXTENSION = L".model";
inline constexpr std::wstring_view SHELL_FILE_EXTENSION = L".lin";
inline constexpr std::wstring_view TEXT_EXTENSION = L".txt";
inline constexpr std::wstring_view HELP_FILE_NAME = L"help.htm";
inline constexpr std::wstring_view UPDATE_EXTENSION = L"up3";
inline constexpr std::wstring_view UPDATE_EXTENSION_HEADLESS = L"up2";  // acqcore's update files
inline constexpr std::wstring_view DRIVER_EXTENSION = L"driver";

// Flags of the message box buttons (the answer is the flag of the pressed button; 0 = no answer).
inline constexpr unsigned MSG_CANCEL = 0x1;
inline constexpr unsigned MSG_NO = 0x4;
inline constexpr unsigned MSG_YES = 0x8;
inline constexpr unsigned MSG_OK = 0x20;
inline constexpr unsigned MSG_SKIP = 0x800;
inline constexpr unsigned MSG_REWRITE = 0x1000;
inline constexpr unsigned MSG_RENAME = 0x2000;
inline constexpr unsigned MSG_CUSTOM = 0x80000;

// One question or message of a disc operation.
struct DiscQuestion {
    std::wstring heading;
    std::wstring message;
    unsigned buttons = MSG_OK;
    std::wstring customLabel;  // label of the MSG_CUSTOM button
};

// The windows of the disc operations, registered by the GUI. Unset: a message is only logged, a
// question answers 0 (which every caller takes as the cautious answer: No, Skip or Cancel), the
// wait window gives up at once.
struct DiscDialogs {
    // Runs the message box modally and answers the flag of the pressed button.
    std::function<unsigned(const DiscQuestion& question)> Ask;
    // The modal wait for the disc: heading, message, OK (and Cancel when withCancel). It closes by
    // itself with MSG_OK as soon as discPresent() holds (checked once a second). Answers MSG_OK or
    // MSG_CANCEL.
    std::function<unsigned(const DiscQuestion& window, const std::function<bool()>& discPresent)> ShowWaitWindow;
    // The pause between two polls for the disc (a sleep of the calling thread when unset).
    std::function<void(std::uint32_t milliseconds)> Pause;
};

// What the disc operations read of the user's global settings at the time of each call.
struct DiscSettings {
    bool headless = false;          // the acqcore program: no fallback folder, "up2" updates
    bool useFlash = true;           // acqcore only: off means there is no disc at all
    std::wstring updatePath;        // folder of the update files; empty: the disc root
    int maxUpdateFiles = 10;
    int obsoleteProjectDays = 30;   // at least 5
    int obsoleteProjectSpace = 50;  // percent, 10 to 90
    // Command files from the disc run only when the user allowed it (off by default: a disc
    // brought from elsewhere must not run programs on this machine).
    bool allowDiscCommands = false;
};

// An outside program run with an argument vector (never through a shell). timeoutMs 0: no limit.
struct DiscCommand {
    std::vector<std::wstring> argv;
    std::uint32_t timeoutMs = 0;
};
struct DiscCommandResult {
    bool started = false;   // false: the program could not be started (errorText says why)
    bool timedOut = false;
    int exitCode = -1;
    int systemError = 0;    // errno of a failed start
    std::wstring output;    // what it wrote to stdout and stderr, for the log
    std::wstring errorText;
};
using DiscCommandRunner = std::function<DiscCommandResult(const DiscCommand& command)>;

// Everything the disc operations take from outside. Fields left empty keep their defaults: the
// real volume tables, the fallback folder and data and base folders of the program's paths.
struct DiscEnvironment {
    DiscDialogs dialogs;
    std::function<DiscSettings()> settings;
    DiscCommandRunner runCommand;  // unset: the program is started as a child process
    std::optional<platform::VolumeSources> volumes;
    std::optional<std::wstring> fallbackFolder;
    std::optional<std::wstring> dataFolder;
    std::optional<std::wstring> baseFolder;
    std::optional<std::wstring> programFolder;
};

// Registers the environment; the previous one returns when the handle dies.
class DiscEnvironmentRegistration {
public:
    explicit DiscEnvironmentRegistration(DiscEnvironment environment);
    ~DiscEnvironmentRegistration();
    DiscEnvironmentRegistration(const DiscEnvironmentRegistration&) = delete;
    DiscEnvironmentRegistration& operator=(const DiscEnvironmentRegistration&) = delete;

private:
    DiscEnvironment m_previous;
};

// The settings in effect (the registered provider, else the defaults).
DiscSettings GetDiscSettings();
// The folders of the program as the disc operations use them.
std::wstring GetDiscFallbackFolder();
std::wstring GetDiscDataFolder();
std::wstring GetDiscBaseFolder();
std::wstring GetDiscProgramFolder();

// Runs a question through the registered hook; 0 when none is registered or it failed.
unsigned AskDiscQuestion(const DiscQuestion& question);
// Runs an outside program through the registered runner, else as a child process of ours.
DiscCommandResult RunDiscCommand(const DiscCommand& command);
// An OK message box with the heading and message.
void ShowDiscMessage(const std::wstring& heading, const std::wstring& message = {});

// The mount point of the first mounted volume whose label matches: the first `count` characters
// when count > 0, else the whole label (exactly, case-sensitive). Empty when none matches.
std::wstring FindDriveByLabel(std::wstring_view label, int count);
// The disc volume: the exact disc label, else a label beginning "KM". Empty when none.
std::wstring FindFlashDrive();
// The volume record behind FindFlashDrive (for the removable check and the eject).
std::optional<platform::LabelledVolume> FindFlashVolume();

// The mount table entry whose mount point (or device) is `root`; none when it is not mounted.
std::optional<platform::MountEntry> FindDiscMount(const std::wstring& root);

std::wstring AnalyserFolder(const std::wstring& root);
std::wstring BalancerFolder(const std::wstring& root);
std::wstring RecorderFolder(const std::wstring& root);
std::wstring RouteFolder(const std::wstring& root);
std::wstring RunupFolder(const std::wstring& root);

// The disc root: the volume, else the fallback folder (created when missing). May be empty.
std::wstring FindFlashPath();
// FindFlashPath, waiting with the wait window while it is empty; empty only when the user
// cancelled (offered from the third showing on) or no window could be shown.
std::wstring WaitForFlashPath();
std::wstring GetFlashSubPath(std::wstring_view name);
std::wstring GetFlashSubPathEnsured(std::wstring_view name);
bool EnsureDirWithMessage(const std::wstring& folder);
bool EnsureFlashSubfolder(std::wstring_view name);
// Makes disc\folder\sub exist with the export marker in it; fails silently.
void EnsureFlashFolder(std::wstring_view folder, std::wstring_view sub);
bool ExistsOnFlash(std::wstring_view name);
// True when disc\folder\item is missing, carries the export marker, or was left marked
// ("error.km7") by an interrupted export.
bool NeedsFlashExport(std::wstring_view folder, std::wstring_view item);

// Lets the utilities find the disc through WaitForFlashPath (called once at start).
void RegisterDiscRootProvider();

}  // namespace k6120
