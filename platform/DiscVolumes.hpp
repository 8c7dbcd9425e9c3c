#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The labelled file systems of the machine as the disc finder sees them: the volume labels come
// from the udev folder of label links, the mount points from the mount table, and whether the
// device is removable from sysfs. The three places are parameters so that tests read fixtures.
namespace platform {

struct VolumeSources {
    std::filesystem::path mountTable = "/proc/self/mounts";
    std::filesystem::path byLabelFolder = "/dev/disk/by-label";
    std::filesystem::path sysBlockFolder = "/sys/class/block";
};

struct LabelledVolume {
    std::wstring label;       // decoded from the link name (udev writes "\x20" for a blank)
    std::string device;       // the block device the label link points to ("/dev/sdb1")
    std::string mountPoint;   // first mount point of the device; empty when not mounted
    std::string fsType;
    bool removable = false;   // sysfs "removable" of the disk, or a disk on a USB bus
};

// Every labelled volume, mounted or not, sorted: mounted before unmounted, removable before
// fixed, then by mount point and label. A missing label folder or mount table gives no volumes.
std::vector<LabelledVolume> ListLabelledVolumes(const VolumeSources& sources = {});

// The mount table's entries ("device mountpoint type options ..."), octal escapes ("\040")
// decoded. Lines with fewer than three fields are skipped.
struct MountEntry {
    std::string device;
    std::string mountPoint;
    std::string fsType;
    std::string options;
};
std::vector<MountEntry> ReadMountTable(const std::filesystem::path& mountTable);
std::vector<MountEntry> ParseMountTable(std::string_view text);

// Decodes a udev label link name: "\xHH" is one byte; the bytes are UTF-8.
std::wstring DecodeLabelLinkName(std::string_view name);

// Whether the block device (a name like "sdb1" or "mmcblk0p1") is on removable media.
bool IsRemovableBlockDevice(const std::filesystem::path& sysBlockFolder, const std::string& deviceName);

}  // namespace platform
