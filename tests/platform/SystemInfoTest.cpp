#include "platform/SystemInfo.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(platform::ReadCpuName(root / "proc"), "Intel(R) Core(TM) i5");

    // No DMI table and no cpuinfo: nothing to tell, which the callers report as a failure.
    const auto none = platform::ReadComputerModel(root / "nowhere");
    EXPECT_FALSE(none.manufacturer);
    EXPECT_FALSE(none.model);
    EXPECT_FALSE(platform::ReadCpuName(root / "nowhere"));
    Write(root / "arm/cpuinfo", "processor\t: 0\nBogoMIPS\t: 48.00\n");
    EXPECT_EQ(platform::ReadCpuName(root / "arm"), "");
}

TEST(SystemInfoTest, WirelessInterfacesAreThoseWithAWirelessEntry)
{
    km7test::TempDir sys;
    Write(sys / "class/net/eth0/operstate", "up\n");
    Write(sys / "class/net/wlp2s0/operstate", "up\n");
    std::filesystem::create_directories(sys / "class/net/wlp2s0/wireless");
    Write(sys / "class/net/wlan1/operstate", "down\n");
    std::filesystem::create_directories(sys / "class/net/wlan1/phy80211");

    std::vector<platform::WirelessInterface> list;
    int error = 0;
    ASSERT_TRUE(platform::ListWirelessInterfaces(list, error, sys.Path()));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "wlan1");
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
    EXPECT_EQ(none.percent, -1);
}

}  // namespace
