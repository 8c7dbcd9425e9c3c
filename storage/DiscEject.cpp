/*
 * Takes a mounted volume off the system with the system's own tools, and can mount it again by its
 * device. EjectDrive looks up the mount of a path, refuses one without a device node, unmounts it
 * and then tries to power the drive down; once the unmount has succeeded the answer is true.
 * Unmounting goes through udisksctl first and can fall back on umount. The calling thread waits
 * for each tool up to the timeout.
 */
#include "storage/DiscEject.hpp"

#include "platform/WideText.hpp"
#include "storage/InstrumentDisc.hpp"
#include "utils/Logger.hpp"

namespace k6120 {
namespace {

// Applies to each command: an eject that needs both unmount tools and the power-off can take up to
// about 90 seconds.
constexpr std::uint32_t TOOL_TIMEOUT_MS = 30000;
const wchar_t* const UDISKSCTL = L"/usr/bin/udisksctl";
const wchar_t* const UMOUNT = L"/bin/umount";

// Veto kinds of the log line: the volume is held open by a program, or refused for another reason.
constexpr int VETO_UNKNOWN = 0;
constexpr int VETO_OUTSTANDING_OPEN = 5;

// Decides whether umount is still tried and which veto kind is logged. It looks for the lower-case
// word, as in "target is busy".
bool SaysBusy(const std::wstring& output)
{
    return output.find(L"busy") != std::wstring::npos;
}

// Keeps a tool's output on one log line: "a\nb\n" becomes "a b", and text made of line ends alone
// becomes empty.
std::wstring SingleLine(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c == L'\n' || c == L'\r') {
            c = L' ';
        }
    }
    while (!text.empty() && text.back() == L' ') {
        text.pop_back();
    }
    return text;
}

}  // namespace

bool UnmountDiscVolume(const std::string& device, const std::string& mountPoint, std::wstring& output, int& exitCode)
{
    const std::wstring wideDevice = platform::Utf8ToWide(device);
    DiscCommandResult result = RunDiscCommand(
        DiscCommand{{UDISKSCTL, L"unmount", L"--no-user-interaction", L"-b", wideDevice}, TOOL_TIMEOUT_MS});
    if (result.started && !result.timedOut && result.exitCode == 0) {
        return true;
    }
    // Without udisks (no daemon, not installed) the plain umount may still be allowed.
    if (!result.started || !SaysBusy(result.output)) {
        DiscCommandResult plain =
            RunDiscCommand(DiscCommand{{UMOUNT, platform::Utf8ToWide(mountPoint)}, TOOL_TIMEOUT_MS});
        if (plain.started && !plain.timedOut && plain.exitCode == 0) {
            return true;
        }
        // When udisksctl ran but umount could not start, the answer of udisksctl is kept, as it
        // says more.
        if (plain.started || !result.started) {
            result = plain;
        }
    }
    output = result.started ? SingleLine(result.output) : result.errorText;
    // -1 means that neither tool could be started; output then holds the start error instead of a
    // tool's text.
    exitCode = result.started ? result.exitCode : -1;
    return false;
}

bool MountDiscVolume(const std::string& device)
{
    const DiscCommandResult result = RunDiscCommand(DiscCommand{
        {UDISKSCTL, L"mount", L"--no-user-interaction", L"-b", platform::Utf8ToWide(device)}, TOOL_TIMEOUT_MS});
    return result.started && !result.timedOut && result.exitCode == 0;
}

bool EjectDrive(const std::wstring& root)
{
    const auto mount = FindDiscMount(root);
    if (!mount) {
        appLog.WriteFormatted(0, L"%s: %d (%s)", L"Error while opening volume", 2, L"no volume is mounted there");
        return false;
    }
    // A device node, not a pseudo or network file system ("tmpfs", "server:/share").
    if (!mount->device.starts_with("/")) {
        appLog.WriteFormatted(0, L"%s: %d (%s)", L"Error while getting device number", 19,
                              platform::Utf8ToWide(mount->device));
        return false;
    }
    std::wstring output;
    int exitCode = -1;
    if (!UnmountDiscVolume(mount->device, mount->mountPoint, output, exitCode)) {
        const int vetoType = SaysBusy(output) ? VETO_OUTSTANDING_OPEN : VETO_UNKNOWN;
        appLog.WriteFormatted(0, L"Unable remove volume res = 0x%x, VetoType = %d, VetoName = %s",
                              static_cast<unsigned>(exitCode), vetoType, output);
        return false;
    }
    // The file system is off this system; powering the drive down is a courtesy to the PC.
    const DiscCommandResult powerOff = RunDiscCommand(DiscCommand{
        {UDISKSCTL, L"power-off", L"--no-user-interaction", L"-b", platform::Utf8ToWide(mount->device)},
        TOOL_TIMEOUT_MS});
    if (!powerOff.started || powerOff.exitCode != 0) {
        appLog.WriteFormatted(0, L"Disc: power-off of %hs not done (%s)", mount->device.c_str(),
                              powerOff.started ? SingleLine(powerOff.output) : powerOff.errorText);
    }
    return true;
}

}  // namespace k6120
