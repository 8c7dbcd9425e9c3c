#include "shell/CKM7App.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentRecords.hpp"
#include "platform/Process.hpp"
#include "platform/WideText.hpp"
#include "storage/FileSteps.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextHelpers.hpp"
#include "text/TextSections.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <cstdio>
#include <filesystem>

namespace {

constexpr int kLogLinesPerFile = 100000;
constexpr int kLogFileCount = 10;

std::string Narrow(const std::wstring& w) { return platform::WideToUtf8(w); }

constexpr const wchar_t* kConfigFileName = L"KM7.cfg";
constexpr const wchar_t* kOverrideFileName = L"km7ex.cfg";

bool FileExists(const std::wstring& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(Narrow(path)), ec);
}

}  // namespace

CKM7App::CKM7App(Program program) : m_program(program) {}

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
    appLog.WriteFormatted(0, m_program == Program::AcqCore ? L"AcqCore started..." : L"Rariro Zodovedi started...");
    appLog.WriteFormatted(0, L"Work root: %s", p.workRoot);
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
    if (!disc.empty()) {
        instrumentConfig.ApplyOverrideFile(JoinFolder(disc, kOverrideFileName));
    }
    // Only now may the instrument ask the configuration: a brand change saves the global
    // settings, and before the load that would write the factory values over the user's file.
    InstrumentHooks hooks = GetInstrument().GetHooks();
    instrumentConfig.FillInstrumentHooks(hooks);
    m_instrumentHooks = GetInstrument().SetHooks(std::move(hooks));
    m_services.emplace(InstrumentServices::Register());
}

bool CKM7App::InitInstance(const std::vector<std::wstring>& arguments)
{
    m_commandLine.ParseCommandLine(arguments);
    const bool foldersMade = InitPaths(m_commandLine.m_pathWorkdir);
    const ProgramPaths& p = GetPaths();
    if (!foldersMade) {
        std::fprintf(stderr, "%s: cannot create the work folder \"%s\" or its data folder \"%s\"\n",
                     m_program == Program::AcqCore ? "acqcore" : "vibdesk", Narrow(p.workRoot).c_str(),
                     Narrow(p.dataFolder).c_str());
        m_exitCode = 1;
        return false;
    }
    CreateDataFolders();
    WriteVersionFile(p.dataFolder);
    utils::DeleteEmptySubfolders(p.logFolder);
    InitConfiguration();
    OpenApplicationLog();
    GetInstrument().LoadBrand();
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
    m_commandLine.LogArguments(whole);
    // The record that the signal sources play instead of live data ("record:").
    globals.recordFile = m_commandLine.m_pathRecord;
    return true;
}

int CKM7App::Run(int argc, char** argv)
{
    platform::InitProcessLocale();
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(platform::Utf8ToWide(argv[i]));
    }
    if (!InitInstance(arguments)) {
        return m_exitCode;
    }
    if (m_mainPart) {
        m_exitCode = m_mainPart();
    }
    appLog.WriteFormatted(0, L"%hs end, exit code %d", m_program == Program::AcqCore ? "acqcore" : "vibdesk", m_exitCode);
    return m_exitCode;
}
