#pragma once

#include "instrument/InstrumentServices.hpp"
#include "shell/KM7CCommandLineInfo.hpp"
#include "utils/HookRegistration.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The application object of both programs: prepares folders, logs and configuration, then runs
// the program's main part and returns the exit code.
class CKM7App {
public:
    enum class Program { Desk, AcqCore };

    explicit CKM7App(Program program);

    // The whole run; the process exit code.
    int Run(int argc, char** argv);

    // Start-up steps up to the program's main part; false (with a message on standard error)
    // when the work folders cannot be made.
    bool InitInstance(const std::vector<std::wstring>& arguments);

    // The configuration's start: "KM7.cfg" and the profiles folder handed over, the log settings
    // read (before the log opens). Needs InitPaths.
    void InitConfiguration();
    // The configuration's load, once the log is open: the disc's "KM7.cfg" imported, every
    // setting read with factory defaults for what the file lacks, the battery levels, then the
    // one-time "km7ex.cfg" of the disc applied, saved into "KM7.cfg" and deleted. Then the
    // instrument's questions to the configuration are registered.
    void LoadConfiguration();

    // The program's main part, run after a successful start-up; its result is the exit code.
    void SetMainPart(std::function<int()> mainPart) { m_mainPart = std::move(mainPart); }

    const KM7CCommandLineInfo& CommandLine() const { return m_commandLine; }
    int ExitCode() const { return m_exitCode; }

private:
    void CreateDataFolders();
    void OpenApplicationLog();
    void ImportDiscConfiguration(const std::wstring& disc);

    Program m_program;
    std::function<int()> m_mainPart;
    KM7CCommandLineInfo m_commandLine;
    int m_exitCode = 0;
    // The instrument asks the configuration through these for the whole run.
    HookRegistration m_instrumentHooks;
    // The unit layer's texts read the instrument and the global settings through these.
    std::optional<InstrumentServices> m_services;
};
