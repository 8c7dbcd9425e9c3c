/*
 * Checks start-up, brightness and the keep-awake lock of power management through its query
 * methods and the captured log. The lock is a command given by SetKeepAwakeCommand, which has to
 * be set before KeepDisplayOn starts it.
 */
#include "utils/SystemPowerManagement.hpp"

#include "LogCapture.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SystemPowerManagementTest, InitLogsTheVersionAndTheOldVersionLine)
{
    struct Case {
        int major;
        int minor;
        const char* versionLine;
        // Expected count of the "not supported" line: 1 for version 5.1 and 0 for 6.2. Init
        // returns true for both.
        int notSupported;
    };
    const Case cases[] = {{5, 1, "Windows version: 5.1", 1}, {6, 2, "Windows version: 6.2", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versionLine);
        km7test::LogCapture log;
        utils::SystemPowerManagement power;
        EXPECT_TRUE(power.Init(platform::KernelVersion{c.major, c.minor}));
        EXPECT_EQ(log.Count("Initializing power management"), 1);
        EXPECT_EQ(log.Count(c.versionLine), 1);
        EXPECT_EQ(log.Count("Power management not supported for this windows version"), c.notSupported);
    }
}

TEST(SystemPowerManagementTest, WithoutSchemeBrightnessStaysAtOneHundred)
{
    utils::SystemPowerManagement power;
    power.Init();
    EXPECT_FALSE(power.HasScheme());
    EXPECT_FALSE(power.IsDisplayOffSupported());
    unsigned int percent = 100;
    power.IncreaseBrightness(percent);
    EXPECT_EQ(percent, 100u);
    // Starting from 37 shows that even a decrease puts the value at 100 when there is no scheme.
    percent = 37;
    power.DecreaseBrightness(percent);
    EXPECT_EQ(percent, 100u);
}

TEST(SystemPowerManagementTest, KeepDisplayOnHoldsOneLockUntilReleased)
{
    utils::SystemPowerManagement power;
    power.SetKeepAwakeCommand({"sleep", "30"});
    power.KeepDisplayOn();
    ASSERT_TRUE(power.IsKeepingDisplayOn());
    power.KeepDisplayOn();
    // One release is enough after two requests, so requests are not counted; a further release
    // without a lock is allowed.
    power.ReleaseDisplay();
    EXPECT_FALSE(power.IsKeepingDisplayOn());
    power.ReleaseDisplay();
}

TEST(SystemPowerManagementTest, MissingKeepAwakeProgramIsLoggedOnce)
{
    km7test::LogCapture log;
    utils::SystemPowerManagement power;
    power.SetKeepAwakeCommand({"km7-no-such-inhibitor"});
    power.KeepDisplayOn();
    power.KeepDisplayOn();
    EXPECT_FALSE(power.IsKeepingDisplayOn());
    // The second request fails as well but adds no second line to the log.
    EXPECT_EQ(log.Count("no keep-awake lock (km7-no-such-inhibitor"), 1);
}

}  // namespace
