/*
 * Reads small text files below a sysfs or proc root and turns them into plain values.
 * ReadAttributeLine serves the one-value sysfs files, while cpuinfo, stat and meminfo have their
 * own parsing loops. Kernel version and host name come from system calls instead, so no root
 * applies to them. Nothing is cached: each call reads afresh, and CPU load needs two ReadCpuTimes
 * results handed to CpuLoadPercent.
 */
#include "platform/SystemInfo.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sys/utsname.h>

namespace platform {

namespace {

std::string TrimRight(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) {
        s.pop_back();
    }
    return s;
}

std::string TrimLeft(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : s.substr(first);
}

bool Exists(const std::filesystem::path& p)
{
    // Looks at the entry itself without following it, so a symbolic link counts even when its
    // target is absent.
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec)) && !ec;
}

int WlanStateOf(const std::string& operstate)
{
    // Any other text, including the empty one used for an unreadable operstate, gives 0.
    if (operstate == "up") {
        return 1;
    }
    if (operstate == "dormant") {
        return 5;
    }
    if (operstate == "down" || operstate == "lowerlayerdown") {
        return 4;
    }
    return 0;
}

}  // namespace

std::optional<std::string> ReadAttributeLine(const std::filesystem::path& path)
{
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    std::string line;
    std::getline(in, line);
    // An empty file sets only the end and fail flags, so it yields "" and not nullopt.
    if (in.bad()) {
        return std::nullopt;
    }
    return TrimRight(line);
}

ComputerModel ReadComputerModel(const std::filesystem::path& sysRoot)
{
    const auto dmi = sysRoot / "class/dmi/id";
    return ComputerModel{ReadAttributeLine(dmi / "sys_vendor"), ReadAttributeLine(dmi / "product_name")};
}

std::optional<std::string> ReadCpuName(const std::filesystem::path& procRoot)
{
    std::ifstream in(procRoot / "cpuinfo");
    if (!in) {
        return std::nullopt;
    }
    std::string name;
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // Each match overwrites the previous one, which is why the last processor's name remains.
        if (TrimRight(line.substr(0, colon)) == "model name") {
            name = TrimRight(TrimLeft(line.substr(colon + 1)));
        }
    }
    return name;
}

bool ListWirelessInterfaces(std::vector<WirelessInterface>& out, int& error, const std::filesystem::path& sysRoot)
{
    out.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(sysRoot / "class/net", ec);
    if (ec) {
        error = ec.value();
        return false;
    }
    for (const auto& entry : it) {
        const auto& dir = entry.path();
        if (!Exists(dir / "wireless") && !Exists(dir / "phy80211")) {
            continue;
        }
        WirelessInterface wi;
        wi.name = dir.filename().string();
        wi.state = WlanStateOf(ReadAttributeLine(dir / "operstate").value_or(""));
        out.push_back(std::move(wi));
    }
    // Directory order is unspecified; sorting gives callers a stable list.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    error = 0;
    return true;
}

KernelVersion ReadKernelVersion()
{
    utsname u{};
    KernelVersion v;
    if (::uname(&u) == 0) {
        const std::string release = u.release;
        // atoi stops at the first non-digit: "6.8.0-45" gives major 6 here and minor 8 after the
        // first dot. A release without a dot keeps minor 0.
        v.major = std::atoi(release.c_str());
        const auto dot = release.find('.');
        if (dot != std::string::npos) {
            v.minor = std::atoi(release.c_str() + dot + 1);
        }
    }
    return v;
}

BatteryStatus ReadBatteryStatus(const std::filesystem::path& sysRoot)
{
    BatteryStatus status;
    std::error_code ec;
    std::vector<std::filesystem::path> supplies;
    for (std::filesystem::directory_iterator it(sysRoot / "class/power_supply", ec), end; !ec && it != end;
         it.increment(ec)) {
        supplies.push_back(it->path());
    }
    // Sorting decides which battery counts as the first one, so the choice does not depend on
    // directory order.
    std::sort(supplies.begin(), supplies.end());
    for (const auto& dir : supplies) {
        const std::string type = ReadAttributeLine(dir / "type").value_or("");
        if (type == "Mains" && ReadAttributeLine(dir / "online").value_or("0") == "1") {
            status.onMains = true;
        }
        // Further batteries are skipped, but the loop goes on because a mains supply may sort
        // after the battery.
        if (type != "Battery" || status.present) {
            continue;
        }
        // A battery without a "present" file counts as present; only a readable value other than
        // "1" rules it out.
        if (ReadAttributeLine(dir / "present").value_or("1") != "1") {
            continue;
        }
        status.present = true;
        if (const auto capacity = ReadAttributeLine(dir / "capacity")) {
            const int percent = std::atoi(capacity->c_str());
            // The percentage stays at -1 only when the capacity file cannot be read; a text
            // without digits becomes 0.
            status.percent = std::clamp(percent, 0, 100);
        }
        status.charging = ReadAttributeLine(dir / "status").value_or("") == "Charging";
    }
    return status;
}

std::string GetHostName()
{
    char name[256] = {};
    // One byte is held back so that the zeroed array still ends in a terminator if the name fills
    // it.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

}  // namespace platform

namespace platform {

bool ReadCpuTimes(CpuTimes& out, const std::filesystem::path& procRoot)
{
    std::ifstream file(procRoot / "stat");
    std::string label;
    if (!(file >> label) || label != "cpu") {
        return false;
    }
    // user nice system idle iowait irq softirq steal (guest time is already in user).
    std::uint64_t fields[8] = {};
    int count = 0;
    // Reading stops at the first missing number, and the fields not read stay 0. "cpu 100 0 50 800
    // 50" therefore gives idle 850 and busy 150.
    while (count < 8 && file >> fields[count]) {
        ++count;
    }
    // Without the fourth field there is no idle time, and a load could not be derived.
    if (count < 4) {
        return false;
    }
    out.idle = fields[3] + fields[4];
    out.busy = fields[0] + fields[1] + fields[2] + fields[5] + fields[6] + fields[7];
    return true;
}

int CpuLoadPercent(const CpuTimes& before, const CpuTimes& after)
{
    // A counter that went backwards counts as no progress; the unsigned subtraction would
    // otherwise wrap to a huge number.
    const std::uint64_t idle = after.idle >= before.idle ? after.idle - before.idle : 0;
    const std::uint64_t busy = after.busy >= before.busy ? after.busy - before.busy : 0;
    const std::uint64_t total = idle + busy;
    if (total == 0) {
        return 0;
    }
    // The cast cuts off the fraction. Idle up by 75 and busy by 25 gives a total of 100 and a load
    // of 25.
    return static_cast<int>((1.0 - static_cast<double>(idle) / static_cast<double>(total)) * 100.0);
}

bool ReadMemoryLoad(int& percent, int& error, const std::filesystem::path& procRoot)
{
    error = 0;
    std::ifstream file(procRoot / "meminfo");
    if (!file) {
        error = ENOENT;
        return false;
    }
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    bool haveTotal = false;
    bool haveAvailable = false;
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    while (file >> key >> value) {
        // Takes the rest of the line, such as " kB", so that the next read starts at a key; lines
        // without a unit work too.
        std::getline(file, unit);
        if (key == "MemTotal:") {
            total = value;
            haveTotal = true;
        } else if (key == "MemAvailable:") {
            available = value;
            haveAvailable = true;
        }
    }
    // Rejecting a zero total avoids a division by zero, and available <= total keeps the
    // subtraction below from wrapping.
    if (!haveTotal || !haveAvailable || total == 0 || available > total) {
        error = EINVAL;
        return false;
    }
    // The division rounds down, so use rounds up: 3000 of 16000 available is 18, which gives 82.
    percent = static_cast<int>(100 - available * 100 / total);
    return true;
}

}  // namespace platform
