#pragma once

#include <string>

// Checks the file system of the instrument disc with the system's checker (fsck, run with an
// argument vector) and repairs it when the check reports a problem. Runs synchronously on the
// calling thread and reports in message boxes. A repair needs the volume unmounted: it is
// unmounted for the repair and mounted again afterwards.
namespace k6120 {

// The checker's exit codes (fsck): 0 clean, 1 errors corrected, 2 corrected and a restart
// wanted, 4 errors left uncorrected, 8 operational error, 16 usage error, 32 cancelled.
inline constexpr int FSCK_CLEAN = 0;
inline constexpr int FSCK_CORRECTED = 1;
inline constexpr int FSCK_CORRECTED_RESTART = 2;
inline constexpr int FSCK_UNCORRECTED = 4;

// Runs the checker on the volume of `drivePath` (a mount point or a device path): "-n" (change
// nothing) for a check, "-p" (safe automatic repair) for a repair. True when it ran and its exit
// code was obtained.
bool RunChkDsk(const std::wstring& drivePath, bool repair, int& exitCode);

// Check; when the checker found problems, repair and tell the user the outcome.
void CheckAndRepairDisc(const std::wstring& drivePath);

}  // namespace k6120
