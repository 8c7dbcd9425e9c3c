/*
 * Feeds the system information readers with small copies of the sys and proc trees in a temporary
 * folder, so that the results do not depend on the machine. Each reader takes the root of its tree
 * as an argument, and each test writes the files first and then compares the parsed values.
 * Missing or incomplete trees are covered too, as the readers tell failure in different ways: an
 * empty optional, false with an error code, or a status without a battery.
 */
#include "platform/SystemInfo.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

namespace {

// Makes the parent folders first, as the tests name files deep in a tree that does not exist yet.
void Write(const std::filesystem::path& path, std::string_view text)
{
    std::filesystem::create_directories(path.parent_path());
    km7test::WriteAllText(path, text);
}

TEST(SystemInfoTest, ComputerModelAndCpuNameComeFromDmiAndCpuinfo)
{
    km7test::TempDir root;
    Write(root / "sys/class/dmi/id/sys_vendor", "Acme\n");
    Write(root / "sys/class/dmi/id/product_name", "X1\n");
    Write(root / "proc/cpuinfo",
          "processor\t: 0\nmodel name\t: Old CPU\n\nprocessor\t: 1\nmodel name\t: Intel(R) Core(TM) i5 \n");

    const auto model = platform::ReadComputerModel(root / "sys");
    EXPECT_EQ(model.manufacturer.value_or("?") + model.model.value_or("?"), "AcmeX1");
    // With two model names in the file the last one counts, and the blank at its end is cut off.
    EXPECT_EQ(platform::ReadCpuName(root / "proc"), "Intel(R) Core(TM) i5");

    // No DMI table and no cpuinfo: nothing to tell, which the callers report as a failure.
    const auto none = platform::ReadComputerModel(root / "nowhere");
    EXPECT_FALSE(none.manufacturer);
    EXPECT_FALSE(none.model);
    EXPECT_FALSE(platform::ReadCpuName(root / "nowhere"));
    Write(root / "arm/cpuinfo", "processor\t: 0\nBogoMIPS\t: 48.00\n");
    // A cpuinfo that exists but has no model name gives an empty text, whereas a missing file
    // gives no value.
    EXPECT_EQ(platform::ReadCpuName(root / "arm"), "");
}

TEST(SystemInfoTest, WirelessInterfacesAreThoseWithAWirelessEntry)
{
    km7test::TempDir sys;
    Write(sys / "class/net/eth0/operstate", "up\n");
    Write(sys / "class/net/wlp2s0/operstate", "up\n");
    std::filesystem::create_directories(sys / "class/net/wlp2s0/wireless");
    Write(sys / "class/net/wlan1/operstate", "down\n");
    // Either entry, wireless or phy80211, marks an interface as wireless; eth0 has neither and
    // must be left out.
    std::filesystem::create_directories(sys / "class/net/wlan1/phy80211");

    std::vector<platform::WirelessInterface> list;
    int error = 0;
    ASSERT_TRUE(platform::ListWirelessInterfaces(list, error, sys.Path()));
    ASSERT_EQ(list.size(), 2u);
    // The list is sorted by name: wlan1 comes before wlp2s0 although it was made later.
    EXPECT_EQ(list[0].name, "wlan1");
    // The state is a number made from operstate: 4 for "down" and 1 for "up".
    EXPECT_EQ(list[0].state, 4);
    EXPECT_EQ(list[1].name, "wlp2s0");
    EXPECT_EQ(list[1].state, 1);

    EXPECT_FALSE(platform::ListWirelessInterfaces(list, error, sys / "missing"));
    EXPECT_NE(error, 0);
}

TEST(SystemInfoTest, BatteryStatusReadsTheFirstPresentBattery)
{
    km7test::TempDir sys;
    Write(sys / "class/power_supply/AC/type", "Mains\n");
    Write(sys / "class/power_supply/AC/online", "1\n");
    Write(sys / "class/power_supply/BAT0/type", "Battery\n");
    // BAT0 says it is not present and must be passed over. BAT1 has no present file at all and
    // still counts as present.
    Write(sys / "class/power_supply/BAT0/present", "0\n");
    Write(sys / "class/power_supply/BAT1/type", "Battery\n");
    Write(sys / "class/power_supply/BAT1/capacity", "87\n");
    Write(sys / "class/power_supply/BAT1/status", "Charging\n");

    const auto b = platform::ReadBatteryStatus(sys.Path());
    EXPECT_TRUE(b.present);
    EXPECT_EQ(b.percent, 87);
    EXPECT_TRUE(b.charging);
    EXPECT_TRUE(b.onMains);

    const auto none = platform::ReadBatteryStatus(sys / "missing");
    EXPECT_FALSE(none.present);
    // An unknown charge is -1, which cannot be mistaken for an empty battery at 0.
    EXPECT_EQ(none.percent, -1);
}

}  // namespace

namespace {

TEST(SystemInfoTest, LoadsOfTheProcessorAndTheMemory)
{
    km7test::TempDir root;
    platform::CpuTimes before;
    platform::CpuTimes after;
    // The first line sums all processors: user, nice, system, idle and I/O wait come first. Up to
    // the second reading user grows by 30 and system by 20, idle by 40 and I/O wait by 10, hence
    // 50 of 100 ticks busy.
    Write(root / "a/stat", "cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n");
    Write(root / "b/stat", "cpu  130 0 120 740 110 0 0 0 0 0\n");
    ASSERT_TRUE(platform::ReadCpuTimes(before, root / "a"));
    ASSERT_TRUE(platform::ReadCpuTimes(after, root / "b"));
    // 50 busy and 50 idle (waiting for I/O counts as idle) ticks between the two.
    EXPECT_EQ(platform::CpuLoadPercent(before, after), 50);
    // Equal readings have no ticks between them, so the load must be 0 without a division by zero.
    EXPECT_EQ(platform::CpuLoadPercent(after, after), 0);
    // A counter that went back (a new reading source) gives no negative load.
    EXPECT_EQ(platform::CpuLoadPercent(after, before), 0);
    Write(root / "c/stat", "intr 1 2 3\n");
    EXPECT_FALSE(platform::ReadCpuTimes(before, root / "c"));

    int percent = -1;
    int error = 0;
    Write(root / "a/meminfo", "MemTotal:       1000 kB\nMemFree:         100 kB\nMemAvailable:    250 kB\n");
    ASSERT_TRUE(platform::ReadMemoryLoad(percent, error, root / "a"));
    // The load counts what is not available: (1000 - 250) / 1000 is 75 %. Going by MemFree would
    // give 90 %.
    EXPECT_EQ(percent, 75);
    Write(root / "b/meminfo", "MemTotal:       1000 kB\nMemFree:         100 kB\n");
    // Without MemAvailable the call fails with an error code; it does not fall back to MemFree.
    EXPECT_FALSE(platform::ReadMemoryLoad(percent, error, root / "b"));
    EXPECT_NE(error, 0);
    EXPECT_FALSE(platform::ReadMemoryLoad(percent, error, root / "nowhere"));
    EXPECT_NE(error, 0);
}

}  // namespace
