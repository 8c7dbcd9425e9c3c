#pragma once

#include "shell/KM7CCommandLineInfo.hpp"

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

    const KM7CCommandLineInfo& CommandLine() const { return m_commandLine; }
    int ExitCode() const { return m_exitCode; }

private:
    void CreateDataFolders();
    void OpenApplicationLog();

    Program m_program;
    KM7CCommandLineInfo m_commandLine;
    int m_exitCode = 0;
};
