/*
 * Derives the names of the program's files and folders from two anchors, the program file's folder
 * and the work root, and keeps them in one process-wide record. InitPaths settles the work root,
 * creates it and the data folder, fills a local record and publishes it as a whole at the end. The
 * getters further down join their name to that record at each call, so before InitPaths they give
 * bare relative names. Two checks tell in words why the folders cannot be used, and the Tools
 * functions read the write times of files to notice changes.
 */
#include "utils/ProgramPaths.hpp"

#include "platform/Files.hpp"
#include "platform/Format.hpp"
#include "platform/NumberParse.hpp"
#include "platform/Process.hpp"
#include "platform/WideText.hpp"
#include "utils/IniFile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

// Replaced in place by InitPaths and handed out by reference without a lock, so InitPaths has to
// finish before other threads read it.
ProgramPaths g_paths;

// Names are held as wide strings and turned to UTF-8 only at the file system; W is the way back.
std::filesystem::path P(const std::wstring& w) { return std::filesystem::path(platform::WideToUtf8(w)); }
std::wstring W(const std::filesystem::path& p) { return platform::Utf8ToWide(p.string()); }

// Cuts at the last slash: "/opt/app/bin" gives "/opt/app", and "/bin" gives "/" because cutting
// there would leave nothing. A name without a slash gives an empty folder, which JoinFolder then
// treats as no prefix.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos) {
        return {};
    }
    return slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
}

bool CreateFolder(const std::wstring& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(P(folder), ec);
    // The result comes from looking at the folder, since create_directories also returns false
    // when the folder was there already.
    return std::filesystem::is_directory(P(folder), ec);
}

// Empty when the folder exists and can be listed; else why not.
std::wstring FolderProblem(const std::wstring& folder)
{
    std::error_code ec;
    const std::filesystem::path path = P(folder);
    if (!std::filesystem::is_directory(path, ec)) {
        if (std::filesystem::exists(path, ec)) {
            return L"it is a file, not a folder";
        }
        // The system's reason: making it once more (a missing folder is made here).
        std::filesystem::create_directories(path, ec);
        // Tested before the next is_directory call, which overwrites ec and would lose the reason
        // for the failed creation.
        if (ec) {
            return platform::Utf8ToWide(ec.message());
        }
        if (!std::filesystem::is_directory(path, ec)) {
            return L"it cannot be made";
        }
    }
    // The iterator is built only to open the folder: a folder that exists but may not be read
    // fails here and leaves its reason in ec.
    std::filesystem::directory_iterator(path, ec);
    return ec ? platform::Utf8ToWide(ec.message()) : std::wstring();
}

}  // namespace

const ProgramPaths& GetPaths() { return g_paths; }

std::wstring WorkRootProblem(const ProgramPaths& paths)
{
    // The root goes first because the data folder lies in it: a bad root would make both fail, and
    // the message should name the root. Through FolderProblem this check also creates a folder
    // that is missing.
    for (const std::wstring* folder : {&paths.workRoot, &paths.dataFolder}) {
        if (folder->empty()) {
            return L"no work folder";
        }
        if (const std::wstring problem = FolderProblem(*folder); !problem.empty()) {
            return *folder + L": " + problem;
        }
    }
    return {};
}

std::wstring DataFolderWriteProblem(const ProgramPaths& paths)
{
    if (paths.dataFolder.empty()) {
        return L"no work folder";
    }
    // Listing a folder says nothing about writing to it, so this makes a real file. Only the
    // creation is tested; no byte is written.
    const std::filesystem::path probe = P(paths.dataFolder) / ".write-probe";
    std::error_code ec;
    {
        std::FILE* file = std::fopen(probe.c_str(), "wb");
        if (file == nullptr) {
            // Copied at once, because the string work that builds the message may change errno.
            const int error = errno;
            return paths.dataFolder + L": " + platform::Utf8ToWide(std::generic_category().message(error));
        }
        std::fclose(file);
    }
    std::filesystem::remove(probe, ec);
    return {};
}

void ResetPathsForTest() { g_paths = ProgramPaths(); }

// Adds exactly one slash between the parts: "/" and "a" give "/a", "/w" and "a" give "/w/a". An
// empty name leaves a trailing slash, "/w/", which is how InitPaths makes workRootFolder.
std::wstring JoinFolder(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty()) {
        return name;
    }
    if (folder.back() == L'/') {
        return folder + name;
    }
    return folder + L"/" + name;
}

std::wstring MakeLogBaseName(const std::wstring& logFolder, const platform::SystemTime& localStart)
{
    long long largest = 0;
    std::error_code ec;
    // With the error code passed, a log folder that does not exist yet gives an empty loop, so
    // numbering starts at 1.
    for (const auto& entry : std::filesystem::directory_iterator(P(logFolder), ec)) {
        const std::wstring name = W(entry.path().filename());
        const size_t underscore = name.find(L'_');
        // Requires at least seven characters before the first underscore, which passes over
        // entries such as "_meas"; the names made below have ten.
        if (underscore == std::wstring::npos || underscore < 7) {
            continue;
        }
        if (auto n = platform::ParseInt64Prefix(std::wstring_view(name))) {
            largest = std::max<long long>(largest, *n);
        }
    }
    const std::wstring stamp = platform::FormatWide(L"%04d_%02d_%02d_%02d_%02d_%02d", localStart.wYear, localStart.wMonth,
                                                    localStart.wDay, localStart.wHour, localStart.wMinute, localStart.wSecond);
    // With 0000000041_ as the highest prefix found, the new name starts with 0000000042_. The
    // number is the highest plus one, not a count, so gaps left by deleted logs are not filled
    // again.
    return platform::FormatWide(L"%010d_%s", static_cast<int>(largest + 1), stamp);
}

std::wstring ReadIniString(const std::wstring& section, const std::wstring& key, const std::wstring& file,
                           const std::wstring& fallback)
{
    // The fallback and the file change places in this call; all four are wide strings, so the
    // compiler would not notice a mix-up.
    return ReadProfileString(section, key, fallback, file);
}

bool InitPaths(const std::wstring& commandLineWorkRoot, const std::filesystem::path& programFile)
{
    ProgramPaths p;
    p.programFile = W(programFile.empty() ? platform::ProgramFilePath() : programFile);
    p.programFolder = FolderOf(p.programFile);
    p.parentFolder = FolderOf(p.programFolder);

    p.workRoot = commandLineWorkRoot;
    if (p.workRoot.empty()) {
        // The INI file is looked for beside the program folder, not in the work root, because it
        // is what decides the work root.
        p.workRoot = ReadIniString(L"PATHS", L"workdir", JoinFolder(p.parentFolder, L"KM7.ini"));
    }
    if (p.workRoot.empty()) {
        // Only this default is tested for writing; a root from the command line or the INI file is
        // taken as given.
        p.workRoot = p.parentFolder;
        // An installed program may sit in a read-only folder: fall back to the user's data folder.
        if (!platform::IsWritableFolder(P(p.workRoot))) {
            const char* xdg = std::getenv("XDG_DATA_HOME");
            const char* home = std::getenv("HOME");
            // An empty XDG_DATA_HOME counts as unset. With HOME=/home/u the root becomes
            // /home/u/.local/share/km7; with neither variable it is /tmp/km7.
            const std::string base = xdg != nullptr && *xdg != '\0' ? std::string(xdg)
                                     : home != nullptr            ? std::string(home) + "/.local/share"
                                                                  : std::string("/tmp");
            p.workRoot = platform::Utf8ToWide(base + "/km7");
        }
    }
    bool ok = CreateFolder(p.workRoot);

    p.discFolder = JoinFolder(p.workRoot, L"KM9_DISC");
    p.dataFolder = JoinFolder(p.workRoot, L"data");
    // The call stands left of && so that the data folder is attempted even when the root failed;
    // the other order would skip it.
    ok = CreateFolder(p.dataFolder) && ok;
    p.workRootFolder = JoinFolder(p.workRoot, L"");
    // Refers into p, so it holds only until p is moved at the end.
    const std::wstring& data = p.dataFolder;
    p.analyserFolder = JoinFolder(data, L"KM7analyser");
    p.octaveFolder = JoinFolder(data, L"KM7octave");
    p.balancerFolder = JoinFolder(data, L"KM7balancer");
    p.recorderFolder = JoinFolder(data, L"KM7recorder");
    p.routeFolder = JoinFolder(data, L"KM7route");
    p.runupFolder = JoinFolder(data, L"KM7runup");
    p.configFile = JoinFolder(data, L"KM7.cfg");
    p.fftwWisdomFile = JoinFolder(data, L"fftw.wisdom");
    p.colorsFolder = JoinFolder(data, L"KM7colors");
    p.logFolder = JoinFolder(data, L"KM7log");
    p.dataPicturesFolder = JoinFolder(data, L"Bmp");
    p.programPicturesFolder = JoinFolder(p.programFolder, L"Bmp");
    p.languageFolder = JoinFolder(p.programFolder, L"KM7lang");
    p.brandLanguageFolder = JoinFolder(p.programFolder, L"KM7langbrand");
    p.coefficientsFolder = JoinFolder(p.programFolder, L"KM7coef");
    p.lowPassFile = JoinFolder(p.coefficientsFolder, L"LP.txt");
    p.highPassFile = JoinFolder(p.coefficientsFolder, L"HP.txt");
    p.integrationHighPassFile = JoinFolder(p.coefficientsFolder, L"IHP.txt");
    p.doubleIntegrationHighPassFile = JoinFolder(p.coefficientsFolder, L"IIHP.txt");
    p.usbTool = JoinFolder(p.programFolder, L"devcon");
    p.templateFolder = JoinFolder(data, L"KM7template");
    p.userNoticesFile = JoinFolder(p.templateFolder, L"user_notices.txt");
    p.programTemplateFolder = JoinFolder(p.programFolder, L"KM7template");
    p.balancingReportFolder = JoinFolder(data, L"KM7balancer_protocol");
    p.databaseFolder = JoinFolder(data, L"Dtb");
    p.bearingDatabase = JoinFolder(p.databaseFolder, L"bdx01.km7");
    p.bearingFile = JoinFolder(data, L"bears.km7");
    p.profilesFolder = JoinFolder(data, L"Profiles");
    p.balancerPictures = JoinFolder(p.programPicturesFolder, L"balancer");
    const std::wstring verdix = JoinFolder(p.programPicturesFolder, L"verdix");
    for (const wchar_t* name : {L"unbalance.bmp", L"looseness.bmp", L"misalignment.bmp", L"other.bmp", L"bearing.bmp",
                                L"motor.bmp", L"iso.bmp"}) {
        p.verdixPictures.push_back(JoinFolder(verdix, name));
    }
    const std::wstring lubri = JoinFolder(p.programPicturesFolder, L"lubri");
    // The order gives the index: 0 is green, 1 to 5 are yellow and 6 to 10 are red, so
    // oiler_red2.emf sits at 7.
    p.lubricationPictures.push_back(JoinFolder(lubri, L"oiler_green1.emf"));
    for (int i = 1; i <= 5; ++i) {
        p.lubricationPictures.push_back(JoinFolder(lubri, platform::FormatWide(L"oiler_yellow%d.emf", i)));
    }
    for (int i = 1; i <= 5; ++i) {
        p.lubricationPictures.push_back(JoinFolder(lubri, platform::FormatWide(L"oiler_red%d.emf", i)));
    }
    // Needs logFolder, so it comes after the names above; the number is taken once here and stays
    // the same for the run.
    p.logBaseName = MakeLogBaseName(p.logFolder, platform::GetLocalTime());
    // Published even when a folder could not be created, so that WorkRootProblem can be asked
    // about these names afterwards.
    g_paths = std::move(p);
    return ok;
}

void WriteVersionFile(const std::wstring& folder)
{
    // Truncating leaves exactly one byte, whatever the file held before.
    std::ofstream out(P(JoinFolder(folder, L"km7ver")), std::ios::binary | std::ios::trunc);
    if (out) {
        out << '2';
    }
}

std::wstring GetAveragingPath() { return JoinFolder(g_paths.dataFolder, L"Averaging"); }
std::wstring GetBrandFilePath() { return JoinFolder(g_paths.dataFolder, L"brand.txt"); }
std::wstring GetCalibCfgPath() { return JoinFolder(g_paths.dataFolder, L"calib.cfg"); }
std::wstring GetSorbitProgramPath() { return JoinFolder(g_paths.programFolder, L"km7sorbit"); }
std::wstring GetDemoPath() { return JoinFolder(g_paths.dataFolder, L"demo"); }
std::wstring GetGeneratorPath() { return JoinFolder(g_paths.dataFolder, L"Generator"); }
std::wstring GetGeneratorTemplatesPath() { return JoinFolder(g_paths.dataFolder, L"GeneratorTemplates"); }
std::wstring GetHelpPath(int interfaceStyle)
{
    // Styles up to 1, zero and negative ones included, use "help"; 2 and above use "help2".
    return JoinFolder(g_paths.programFolder, interfaceStyle <= 1 ? L"help" : L"help2");
}
std::wstring GetTemplatePath() { return g_paths.templateFolder; }
std::wstring GetMeasTemplatesPath() { return JoinFolder(g_paths.templateFolder, L"meas_templates"); }
std::wstring GetOnlineCfgPath() { return JoinFolder(g_paths.dataFolder, L"online.cfg"); }
std::wstring GetRegulatorsCfgPath(const std::wstring& name)
{
    return JoinFolder(g_paths.dataFolder, platform::FormatWide(L"regulators_%s.cfg", name));
}
std::wstring GetMeasLogPath() { return JoinFolder(g_paths.logFolder, L"_meas"); }
// Lies beside the program folder, unlike the data files around it, so it does not move with the
// work root.
std::wstring GetRegulatorPath() { return JoinFolder(g_paths.parentFolder, L"regulator"); }
std::wstring GetScriptExCfgPath() { return JoinFolder(g_paths.dataFolder, L"scriptEx.cfg"); }
std::wstring GetSensorsPath() { return JoinFolder(g_paths.dataFolder, L"Sensors"); }
std::wstring GetSorbitJsonPath() { return JoinFolder(GetSensorsPath(), L"sorbit.json"); }
std::wstring GetSensorsJsonPath() { return JoinFolder(GetSensorsPath(), L"sensors.json"); }
std::wstring GetWavPath() { return JoinFolder(g_paths.dataFolder, L"wav"); }
std::wstring GetModelsPath() { return JoinFolder(g_paths.dataFolder, L"models"); }
std::wstring GetCfgPathIn(const std::wstring& folder) { return JoinFolder(folder, L"KM7.cfg"); }

namespace Tools {

std::wstring PathFromUtf8(const std::string& sensorNameUtf8)
{
    return JoinFolder(GetSensorsPath(), platform::Utf8ToWide(sensorNameUtf8) + L".lin");
}

namespace {

// Leaves out untouched on failure; the caller has to look at the result.
bool FileWriteTime(const std::wstring& path, std::time_t& out)
{
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(P(path), ec);
    if (ec) {
        return false;
    }
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it becomes whole seconds.
    const auto sys = std::chrono::file_clock::to_sys(t);
    out = std::chrono::system_clock::to_time_t(sys);
    return true;
}

}  // namespace

std::time_t GetFileLocalTm(const std::wstring& path)
{
    std::time_t t = 0;
    if (!FileWriteTime(path, t)) {
        // A file whose time cannot be read counts as written at this moment; the caller gets no
        // sign of the failure.
        return std::time(nullptr);
    }
    std::tm local{};
    localtime_r(&t, &local);
    // tm_year counts from 1900, so a negative value is an earlier year. The broken-down time
    // serves only this test; the t returned is not shifted to the local zone.
    if (local.tm_year < 0) {
        return 0;
    }
    return t;
}

void GetFileLocalTime(const std::wstring& path, platform::FileTime& out)
{
    const std::time_t t = GetFileLocalTm(path);
    const platform::FileTime utc = platform::FileTimeFromUnix(std::chrono::system_clock::from_time_t(t));
    // The one place where the zone offset is applied; shifting in GetFileLocalTm as well would add
    // it twice.
    out = platform::FileTimeToLocalFileTime(utc);
}

bool FileTimeChanged(const std::wstring& path, platform::FileTime& stored)
{
    platform::FileTime now;
    GetFileLocalTime(path, now);
    // Any difference counts, not just a later time, so a file replaced by an older copy is noticed
    // too. Storing the new time makes the next call give false until the file changes again.
    if (now == stored) {
        return false;
    }
    stored = now;
    return true;
}

}  // namespace Tools
