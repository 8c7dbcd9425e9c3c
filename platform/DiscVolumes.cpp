/*
 * Joins three views of the machine's block devices into one sorted list of labelled volumes.
 * ListLabelledVolumes walks the label links, decodes each link name into the label and resolves
 * its target to a device path. That path is then matched against the mount table, which is read
 * once beforehand, and its last component is looked up in sysfs to tell whether the medium is
 * removable. Places that can't be read give empty results instead of errors, so without a mount
 * table the volumes are listed as not mounted.
 */
#include "platform/DiscVolumes.hpp"

#include "platform/WideText.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Gives 0 to 15, or -1 for any other character, which lets the caller keep a malformed escape as
// plain text.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The mount table writes blank, tab, new line and backslash as three octal digits ("\040").
std::string DecodeMountField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1];
            const char b = field[i + 2];
            const char c = field[i + 3];
            // The first digit stops at 3 so that the value fits one byte: "\377" is 255. "\040"
            // gives 0 * 64 + 4 * 8 + 0 = 32, a blank. Anything else after a backslash is copied
            // unchanged.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// Reads at most the first 64 bytes, enough for a sysfs flag; a file that can't be opened gives an
// empty string.
std::string VolumesReadSmallFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string text(64, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// A link target relative to the link's folder, made absolute without asking whether it exists
// (fixtures point at devices that are not there).
fs::path ResolveLink(const fs::path& link)
{
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    if (ec) {
        return link.lexically_normal();
    }
    if (target.is_relative()) {
        // In /dev/disk/by-label a target "../../sdb1" becomes /dev/disk/by-label/../../sdb1, which
        // normalises to /dev/sdb1.
        target = link.parent_path() / target;
    }
    return target.lexically_normal();
}

bool SameDevice(const std::string& mountDevice, const std::string& device)
{
    if (mountDevice == device) {
        return true;
    }
    // Sources such as "proc" or "tmpfs" are no paths; resolving them would look for them in the
    // current folder.
    if (mountDevice.empty() || mountDevice.front() != '/') {
        return false;
    }
    // Some mounts name the device through another udev link ("/dev/disk/by-uuid/…").
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(mountDevice, ec);
    if (ec) {
        return false;
    }
    const fs::path b = fs::weakly_canonical(device, ec);
    return !ec && a == b;
}

}  // namespace

std::vector<MountEntry> ParseMountTable(std::string_view text)
{
    std::vector<MountEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::istringstream line{std::string(text.substr(start, end - start))};
        // For a last line without a new line, start passes the end of the text and the loop stops.
        start = end + 1;
        std::string device, mountPoint, fsType, options;
        if (!(line >> device >> mountPoint >> fsType)) {
            continue;
        }
        // The options may be missing; the field then stays empty and the entry is still kept.
        line >> options;
        // Decoding waits until the line is split, because a decoded blank in a mount point would
        // otherwise break it into two fields.
        entries.push_back({DecodeMountField(device), DecodeMountField(mountPoint), DecodeMountField(fsType),
                           DecodeMountField(options)});
    }
    return entries;
}

std::vector<MountEntry> ReadMountTable(const fs::path& mountTable)
{
    std::ifstream in(mountTable, std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream text;
    // Copies until the stream ends instead of asking for the size first, since files under /proc
    // report a size of 0.
    text << in.rdbuf();
    return ParseMountTable(text.str());
}

std::wstring DecodeLabelLinkName(std::string_view name)
{
    std::string bytes;
    bytes.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int hi = HexDigit(name[i + 2]);
            const int lo = HexDigit(name[i + 3]);
            if (hi >= 0 && lo >= 0) {
                // "\x20" gives 2 * 16 + 0 = 32, a blank. The bytes are gathered first and
                // converted together, as one UTF-8 character may span several escapes.
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 3;
                continue;
            }
        }
        bytes.push_back(name[i]);
    }
    return Utf8ToWide(bytes);
}

bool IsRemovableBlockDevice(const fs::path& sysBlockFolder, const std::string& deviceName)
{
    if (deviceName.empty() || deviceName.find('/') != std::string::npos) {
        return false;
    }
    std::error_code ec;
    // Follows the class link to the real device folder, whose path names the buses above the
    // device; the USB test at the end depends on that.
    fs::path node = fs::canonical(sysBlockFolder / deviceName, ec);
    if (ec) {
        return false;
    }
    // A partition's folder lies inside its disk's folder, which holds "removable".
    for (const fs::path& folder : {node, node.parent_path()}) {
        if (fs::exists(folder / "removable", ec)) {
            if (VolumesReadSmallFile(folder / "removable").starts_with('1')) {
                return true;
            }
            // The nearest "removable" file settles the flag; a "0" there still leaves the USB test
            // to decide.
            break;
        }
    }
    // Many USB sticks and card readers say "0"; a disk behind a USB bus is removable all the same.
    return node.generic_string().find("/usb") != std::string::npos;
}

std::vector<LabelledVolume> ListLabelledVolumes(const VolumeSources& sources)
{
    std::vector<LabelledVolume> volumes;
    std::error_code ec;
    fs::directory_iterator it(sources.byLabelFolder, ec);
    if (ec) {
        return volumes;
    }
    const std::vector<MountEntry> mounts = ReadMountTable(sources.mountTable);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            break;
        }
        const fs::path link = it->path();
        LabelledVolume volume;
        volume.label = DecodeLabelLinkName(link.filename().string());
        volume.device = ResolveLink(link).string();
        for (const MountEntry& mount : mounts) {
            if (SameDevice(mount.device, volume.device)) {
                volume.mountPoint = mount.mountPoint;
                volume.fsType = mount.fsType;
                // The first match in table order wins, so a device mounted twice shows its earlier
                // mount point.
                break;
            }
        }
        volume.removable = IsRemovableBlockDevice(sources.sysBlockFolder, fs::path(volume.device).filename().string());
        volumes.push_back(std::move(volume));
    }
    std::sort(volumes.begin(), volumes.end(), [](const LabelledVolume& a, const LabelledVolume& b) {
        const bool aMounted = !a.mountPoint.empty();
        const bool bMounted = !b.mountPoint.empty();
        if (aMounted != bMounted) {
            // When just one of the two is mounted, "a is mounted" is the same as "a comes first";
            // the removable test below works alike.
            return aMounted;
        }
        if (a.removable != b.removable) {
            return a.removable;
        }
        if (a.mountPoint != b.mountPoint) {
            // Unmounted volumes all have an empty mount point, so they fall through to the label.
            return a.mountPoint < b.mountPoint;
        }
        return a.label < b.label;
    });
    return volumes;
}

}  // namespace platform
