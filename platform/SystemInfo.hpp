#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the machine tells about itself through sysfs and /proc: maker and model, processor name,
// wireless network interfaces, kernel version and battery. The roots are parameters so tests can
// point them at a small copy of the tree.
namespace platform {

// The machine's host name (gethostname); empty when it cannot be had.
std::string GetHostName();

// Maker and model from the DMI table (sys_vendor, product_name); each is nullopt when unreadable.
struct ComputerModel {
    std::optional<std::string> manufacturer;
    std::optional<std::string> model;
};
ComputerModel ReadComputerModel(const std::filesystem::path& sysRoot = "/sys");

// The "model name" of the last processor in cpuinfo: "" when there is none, nullopt when the
// file cannot be read.
std::optional<std::string> ReadCpuName(const std::filesystem::path& procRoot = "/proc");

// A wireless interface and its state in the numbering of the WLAN client's interface states
// (0 not ready, 1 connected, 4 disconnected, 5 associating).
struct WirelessInterface {
    std::string name;
    int state = 0;
};
// The interfaces of the network class that have a "wireless" or "phy80211" entry, sorted by
// name. False with `error` set when the network class cannot be read.
bool ListWirelessInterfaces(std::vector<WirelessInterface>& out, int& error,
                            const std::filesystem::path& sysRoot = "/sys");

struct KernelVersion {
    int major = 0;
    int minor = 0;
};
KernelVersion ReadKernelVersion();

// The first battery of the power-supply class.
struct BatteryStatus {
    bool present = false;
    int percent = -1;     // -1 when unknown
    bool charging = false;
    bool onMains = false;  // a mains supply reports online
};
BatteryStatus ReadBatteryStatus(const std::filesystem::path& sysRoot = "/sys");

// The processor times of the whole machine since boot, in clock ticks, from the "cpu" line of
// /proc/stat: idle (idle and waiting for I/O) and busy (everything else). False when unreadable.
struct CpuTimes {
    std::uint64_t idle = 0;
    std::uint64_t busy = 0;
};
bool ReadCpuTimes(CpuTimes& out, const std::filesystem::path& procRoot = "/proc");
// Load in percent between two readings: (1 − idle / total) × 100, 0 when no time passed.
int CpuLoadPercent(const CpuTimes& before, const CpuTimes& after);

// Memory in use in percent: 100 − MemAvailable / MemTotal × 100 of /proc/meminfo. An errno value
// (0 = read) in `error` when it cannot be had.
bool ReadMemoryLoad(int& percent, int& error, const std::filesystem::path& procRoot = "/proc");

// One line of a small sysfs or proc file without its line end; nullopt when unreadable.
std::optional<std::string> ReadAttributeLine(const std::filesystem::path& path);

}  // namespace platform
