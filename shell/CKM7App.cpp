#include "shell/CKM7App.hpp"

#include "platform/Process.hpp"
#include "platform/WideText.hpp"
#include "text/TextHelpers.hpp"
#include "text/TextSections.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <cstdio>
#include <filesystem>

namespace {

constexpr int kLogLinesPerFile = 100000;
constexpr int kLogFileCount = 10;

std::string Narrow(const std::wstring& w) { return platform::WideToUtf8(w); }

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
    OpenApplicationLog();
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
    m_commandLine.LogArguments(whole);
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
    appLog.WriteFormatted(0, L"%hs end, exit code %d", m_program == Program::AcqCore ? "acqcore" : "vibdesk", m_exitCode);
    return m_exitCode;
}
