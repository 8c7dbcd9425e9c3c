/*
 * Checks a disc with the system's fsck and, when problems are found, tries to repair it and tells
 * the user the outcome. CheckAndRepairDisc calls RunChkDsk first without repair, and a second time
 * with it only if the first code reports problems. A true result from RunChkDsk means just that
 * the checker ran and gave a code; the verdict is in exitCode. When the checker cannot be run,
 * RunChkDsk shows the message itself, so the caller returns silently after a failed first pass.
 */
#include "storage/DiscCheck.hpp"

#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "storage/DiscEject.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "utils/Logger.hpp"

namespace k6120 {
namespace {

const wchar_t* const FSCK = L"/sbin/fsck";

// The device of a mount point; a device path is taken as it is.
std::string DeviceOf(const std::wstring& drivePath, std::string& mountPoint)
{
    if (const auto mount = FindDiscMount(drivePath)) {
        // Stays empty for a bare device path, and RunChkDsk then skips unmounting and mounting.
        mountPoint = mount->mountPoint;
        return mount->device;
    }
    const std::string path = platform::WideToUtf8(drivePath);
    return path.starts_with("/dev/") ? path : std::string();
}

}  // namespace

bool RunChkDsk(const std::wstring& drivePath, bool repair, int& exitCode)
{
    std::string mountPoint;
    const std::string device = drivePath.empty() ? std::string() : DeviceOf(drivePath, mountPoint);
    if (device.empty()) {
        ShowDiscMessage(L"ChkDsk Error:\nbad argument");
        return false;
    }
    appLog.WriteFormatted(0, L"Executing check disk (%s)...", repair ? L"repair" : L"check");

    // A mounted file system must not be repaired under the kernel's feet.
    bool remount = false;
    if (repair && !mountPoint.empty()) {
        std::wstring output;
        int unmountCode = -1;
        if (!UnmountDiscVolume(device, mountPoint, output, unmountCode)) {
            const std::wstring text =
                platform::FormatWide(L"KM7ChkDsk Error:\ncannot process chkdsk (error code = %d)", unmountCode);
            appLog.WriteFormatted(0, L"%s (%s)", text, output);
            ShowDiscMessage(text);
            return false;
        }
        remount = true;
    }
    // With -n the checker answers no to its questions and changes nothing; with -p it repairs
    // without asking.
    const DiscCommandResult result = RunDiscCommand(
        DiscCommand{{FSCK, repair ? L"-p" : L"-n", platform::Utf8ToWide(device)}, 0});
    // Mounting is tried before the result is looked at, so that the disc comes back on the failure
    // returns below too. A failed mount is logged but does not change the result.
    if (remount && !MountDiscVolume(device)) {
        appLog.WriteFormatted(0, L"Disc: %hs not mounted again after the repair", device.c_str());
    }
    if (!result.started) {
        const std::wstring text =
            platform::FormatWide(L"KM7ChkDsk Error:\ncannot process chkdsk (error code = %d)", result.systemError);
        appLog.WriteFormatted(0, L"%s", text);
        ShowDiscMessage(text);
        return false;
    }
    if (result.timedOut || result.exitCode < 0) {
        ShowDiscMessage(L"KM7ChkDsk Error:\ncannot obtain exit code");
        return false;
    }
    exitCode = result.exitCode;
    appLog.WriteFormatted(0, L"Check disk done (code=%d)", exitCode);
    return true;
}

void CheckAndRepairDisc(const std::wstring& drivePath)
{
    int code = -1;
    if (!RunChkDsk(drivePath, false, code)) {
        return;
    }
    if (code == FSCK_CLEAN) {
        return;
    }
    // Found problems are reported as "uncorrected" (with "-n" nothing is corrected); any other
    // code means the checker itself could not do its work.
    if ((code & ~(FSCK_CORRECTED | FSCK_CORRECTED_RESTART | FSCK_UNCORRECTED)) != 0) {
        ShowDiscMessage(L"KM7ChkDsk Error:\ncannot call chkdsk.exe");
        return;
    }
    int repairCode = -1;
    // Codes are compared whole here, so one that combines corrected with uncorrected counts as not
    // fixed. If the repair could not run, the user sees RunChkDsk's message and then the one
    // below.
    const bool repaired = RunChkDsk(drivePath, true, repairCode) &&
                          (repairCode == FSCK_CLEAN || repairCode == FSCK_CORRECTED ||
                           repairCode == FSCK_CORRECTED_RESTART);
    ShowDiscMessage(ReplaceModelWord(repaired ? texts::Messages.CheckingDiskErrorFixed
                                              : texts::Messages.CheckingDiskErrorNotFixed));
}

}  // namespace k6120
