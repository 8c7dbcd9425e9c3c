/*
 * Checks that searching for an absent device returns false, leaves the manager idle and
 * unconnected, and logs the absence.
 */
#include "utils/UsbManager.hpp"

#include "LogCapture.hpp"

#include <gtest/gtest.h>

namespace {

TEST(UsbManagerTest, NoDeviceTurnsTheFeatureOffAndSaysSoOnce)
{
    km7test::LogCapture log;
    utils::UsbManager manager;
    // No device has these ids; 0 means no ids configured.
    EXPECT_FALSE(manager.DetectDevice(0xFFFE, 0xFFFE));
    EXPECT_FALSE(manager.DetectDevice(0xFFFE, 0xFFFE));
    EXPECT_FALSE(manager.DetectDevice(0, 0));
    EXPECT_FALSE(manager.IsDevicePresent());
    // Three failed searches share one log line.
    EXPECT_EQ(log.Count("USB Manager: no key manager device"), 1);
    EXPECT_FALSE(manager.IsBusy());
    EXPECT_FALSE(manager.connected);
}

}  // namespace
