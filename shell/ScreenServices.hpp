#pragma once

#include <string>

// What the global menu's update, help and remote-control commands look at, apart from the
// screen that runs them.

// The update batch of the program folder and its spare in "old" beside the program folder.
inline constexpr wchar_t UPDATE_BATCH_NAME[] = L"u45.sh";
inline constexpr wchar_t UPDATE_BATCH_SPARE_FOLDER[] = L"old";
// The work folder of a driver installation inside the update folder.
inline constexpr wchar_t DRIVER_WORK_FOLDER[] = L"driverInstall";
// The remote-control batch in the disc root.
inline constexpr wchar_t REMOTE_CONTROL_FILE[] = L"remote.sh";

// The file name ends in ".driver" (any letter case).
bool IsDriverPackage(const std::wstring& fileName);

// Where the update batch goes for the updater that runs after the program: [PATHS] "update batch
// folder" of KM7.ini beside the program folder, else the program folder's parent.
std::wstring GetUpdateBatchFolder();

// Makes sure the program folder holds a non-empty update batch (copying the spare from "old" when
// it does not) and copies it, replacing an older one, into the update batch folder. False with
// the system's error text when the copy failed.
bool PrepareUpdateBatch(std::wstring& errorText);

// The help folder of the current interface style exists ("help", "help2" in the new style);
// looked up once per run.
bool HasHelpFile();
// Test-only: look the help folder up again.
void ResetHelpFileForTest();
// The help page for the language: "<help>/<language>/help.htm", else the English one, else that of
// the last language folder in name order; empty when there is none.
std::wstring FindHelpPage(const std::wstring& language);
