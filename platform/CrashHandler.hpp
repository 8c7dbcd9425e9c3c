#pragma once

#include <string>

// The last words of a crashing program. A fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) or std::terminate writes the signal, the faulting address, the thread and a backtrace
// as text to "dump.dmp" in the dump folder (replaced each time), appends the same to the log
// file and to standard error, then lets the signal take its default action, so a core dump is
// still made. The writer uses only async-signal-safe calls on buffers set up beforehand.
namespace platform {

inline constexpr const char* CRASH_DUMP_FILE_NAME = "dump.dmp";

// Installs the handlers (on an alternate stack, so a stack overflow is reported too). Once is
// enough; later calls do nothing. The program name heads the report.
void InstallCrashHandler(const char* programName);

// The folder that receives "dump.dmp"; until it is set the report goes to standard error only.
// Paths longer than 4095 bytes are ignored.
void SetCrashDumpFolder(const std::string& folder);
// The log file the report is appended to; empty for none.
void SetCrashLogFile(const std::string& path);

// The full path of the dump file; empty before a folder was set.
std::string CrashDumpPath();

}  // namespace platform
