// The start's care of the log folder: the age and size limits, and the USB device list.
#include "shell/CKM7App.hpp"

#include "platform/FileHandle.hpp"
#include "platform/FileSystemOps.hpp"
#include "platform/SystemError.hpp"
#include "platform/UsbDevices.hpp"
#include "platform/WideText.hpp"
#include "utils/FileFinder.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// One item directly inside a listed folder. The size stays 0 unless the listing was asked for
// sizes, so TotalSize means something only for a list made with them.
struct Entry {
    std::wstring path;
    platform::FileTime lastWrite;
    std::uint64_t size = 0;  // a folder's files, recursively
};

std::vector<Entry> ListEntries(const std::wstring& folder, bool withSizes)
{
    std::vector<Entry> entries;
    for (FileFinder finder(folder, L"*"); finder.HasEntry(); finder.Next()) {
        Entry e{finder.GetPath(), finder.GetData().lastWriteTime, 0};
        // Sizing walks the whole tree below a folder, so the passes that judge by age alone leave
        // it out.
        if (withSizes) {
            AddPathSize(e.size, e.path);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

std::uint64_t TotalSize(const std::vector<Entry>& entries)
{
    std::uint64_t total = 0;
    for (const Entry& e : entries) {
        total += e.size;
    }
    return total;
}

// A file, or a folder with its tree; links are removed, never followed. False on failure.
bool DeleteEntry(const std::wstring& path)
{
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(platform::WideToUtf8(path)), ec);
    return !ec;
}

bool IsFolder(const std::wstring& path)
{
    std::error_code ec;
    const std::filesystem::path p(platform::WideToUtf8(path));
    return std::filesystem::is_directory(std::filesystem::symlink_status(p, ec));
}

}  // namespace

// Judges only the direct entries of the folder. A subfolder goes by its own last write time, not
// by that of its contents, and is removed with its whole tree. The span is counted in the ticks of
// FileTime.
void CleanFolderByAge(const std::wstring& folder, std::uint64_t ageSpan, platform::FileTime now)
{
    // Times on both sides are UTC, so the limit does not move with the time zone.
    for (const Entry& e : ListEntries(folder, false)) {
        // The first test keeps the unsigned subtraction from wrapping: with now at 100, an entry
        // dated 105 would otherwise look immensely old and be deleted. With a span of 50, an entry
        // dated 50 stays and one dated 49 goes.
        if (e.lastWrite.ticks < now.ticks && now.ticks - e.lastWrite.ticks > ageSpan) {
            DeleteEntry(e.path);
        }
    }
}

// Works in stages: old entries inside the subfolders always go, old entries of the folder itself
// go only above a high limit, and if that is not enough the oldest are deleted down to the low
// limits.
void CleanLogFolder(const std::wstring& folder, std::size_t lowCount, std::size_t highCount, std::uint64_t lowBytes,
                    std::uint64_t highBytes, std::uint64_t ageSpan, platform::FileTime now)
{
    for (const Entry& e : ListEntries(folder, false)) {
        if (IsFolder(e.path)) {
            CleanFolderByAge(e.path, ageSpan, now);
        }
    }
    // Listed afresh because the pass above may have shrunk the subfolders.
    std::vector<Entry> entries = ListEntries(folder, true);
    std::uint64_t total = TotalSize(entries);
    if (total <= highBytes && entries.size() <= highCount) {
        return;
    }
    CleanFolderByAge(folder, ageSpan, now);
    entries = ListEntries(folder, true);
    total = TotalSize(entries);
    if (total <= highBytes && entries.size() <= highCount) {
        return;
    }
    // Oldest first; equal times keep the listing's name order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.lastWrite < b.lastWrite; });
    std::size_t count = entries.size();
    for (const Entry& e : entries) {
        // Both low limits must be met. With 120 bytes in 5 entries, limits of 60 bytes and 4
        // entries and the two oldest at 30 bytes each, both are deleted: after the first the count
        // fits but 90 bytes do not.
        if (total <= lowBytes && count <= lowCount) {
            break;
        }
        // An entry that cannot be deleted is counted off all the same, so the loop ends.
        DeleteEntry(e.path);
        total -= std::min(total, e.size);
        --count;
    }
}

void WriteUsbLog(const std::wstring& logFolder, const std::wstring& baseName, const std::filesystem::path& sysRoot)
{
    const std::wstring path = JoinFolder(logFolder, baseName + L"_(usb).log");
    const std::string narrowPath = platform::WideToUtf8(path);
    int error = platform::CreateNewEmptyFile(narrowPath);
    platform::FileHandle file;
    if (error == 0) {
        error = file.OpenForAppend(narrowPath, false);
    }
    // Covers both calls, since opening is tried only when creating gave 0.
    if (error != 0) {
        LogErrorCode(error, L"USB devices: Error while creating file");
        return;
    }
    std::vector<platform::UsbDevice> devices;
    int listError = 0;
    std::string text;
    std::size_t written = 0;
    // The reason also goes into the file itself, so a failed listing can be told from a machine
    // without devices, for which no text is written.
    if (!platform::ListUsbDevices(devices, listError, sysRoot)) {
        text = "USB devices cannot be listed: " + platform::WideToUtf8(platform::ErrnoText(listError)) + "\r\n";
        LogErrorCode(listError, L"USB devices: the device list cannot be read");
        file.Write(text.data(), text.size(), written);
        return;
    }
    for (const platform::UsbDevice& d : devices) {
        text += d.name + " " + d.vendorId + ":" + d.productId + " \"" + d.manufacturer + "\" \"" + d.product +
                "\" serial \"" + d.serial + "\" drivers:";
        for (const std::string& driver : d.drivers) {
            text += " " + driver;
        }
        text += "\r\n";
    }
    error = file.Write(text.data(), text.size(), written);
    if (error != 0) {
        LogErrorCode(error, L"USB devices: Error while writing file");
        return;
    }
    appLog.WriteFormatted(0, L"USB devices: %d listed in %s", static_cast<int>(devices.size()), path);
}
