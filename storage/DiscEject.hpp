#pragma once

#include <string>

// Ejects the instrument disc from this system so that a connected PC can own it: the volume is
// unmounted (udisks2, else umount) and its drive powered off where udisks2 can do it. A busy
// volume is refused ("vetoed") and logged.
namespace k6120 {

// `root` is the disc root as FindFlashDrive answers it (the mount point). True when unmounted.
bool EjectDrive(const std::wstring& root);

// Unmounts the device (udisksctl, else umount of the mount point). True on success; on failure
// `output` holds what the tool said.
bool UnmountDiscVolume(const std::string& device, const std::string& mountPoint, std::wstring& output, int& exitCode);
// Mounts the device again through udisks2; true on success.
bool MountDiscVolume(const std::string& device);

}  // namespace k6120
