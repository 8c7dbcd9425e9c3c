/*
 * Checks the conversion between percent and raw brightness on a folder tree laid out like the
 * kernel's backlight class. The tests build device folders in a temporary directory, point a
 * SysfsBacklight at it, and compare what it reports with what lands in the brightness file. The
 * last test covers the second way of writing, a command run when the file cannot be written.
 */
#include "platform/SysfsBacklight.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives the first line without its line break, and an empty text if the file cannot be opened.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// A backlight folder as the kernel shows it: one sub-folder per device.
void MakeDevice(const fs::path& folder, const char* name, int value, int maximum)
{
    fs::create_directories(folder / name);
    km7test::WriteAllText(folder / name / "brightness", std::to_string(value) + "\n");
    km7test::WriteAllText(folder / name / "max_brightness", std::to_string(maximum) + "\n");
}

TEST(SysfsBacklightTest, PercentOfTheMaximumOfTheFirstDevice)
{
    km7test::TempDir dir;
    MakeDevice(dir.Path(), "intel_backlight", 100, 200);
    // Made second but first by name, so the choice follows the sorted names, not the order of
    // creation. Its raw 300 of 1000 reads as 30 %, where the other device would give 50 %.
    MakeDevice(dir.Path(), "acpi_video0", 300, 1000);
    fs::create_directories(dir / "not_a_device");
    platform::SysfsBacklight backlight(dir.Path().string());
    ASSERT_TRUE(backlight.Available());
    EXPECT_EQ(backlight.Device(), "acpi_video0");
    EXPECT_EQ(backlight.ReadPercent(), 30u);

    struct Case {
        int percent;
        const char* written;
        unsigned read;
    };
    // The brightness dialog asks 110 at 100 %: limited to the maximum.
    const Case cases[] = {{40, "400", 40}, {110, "1000", 100}, {-5, "0", 0}, {33, "330", 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_TRUE(backlight.WritePercent(c.percent));
        EXPECT_EQ(ReadText(dir / "acpi_video0" / "brightness"), c.written);
        EXPECT_EQ(backlight.ReadPercent(), c.read);
    }
    // The writes above must leave the device that was not chosen at its starting value.
    EXPECT_EQ(ReadText(dir / "intel_backlight" / "brightness"), "100");
}

TEST(SysfsBacklightTest, WithoutADeviceNothingIsAvailable)
{
    km7test::TempDir dir;
    platform::SysfsBacklight none(dir.Path().string());
    EXPECT_FALSE(none.Available());
    // Without a device the reading is full brightness, not zero, so callers need Available() to
    // tell the two apart.
    EXPECT_EQ(none.ReadPercent(), 100u);
    EXPECT_FALSE(none.WritePercent(50));
    platform::SysfsBacklight missing((dir / "missing").string());
    EXPECT_FALSE(missing.Available());
}

// A brightness file we may not write goes through logind (here a stand-in that records its
// arguments: the device and the raw value).
TEST(SysfsBacklightTest, AFileThatCannotBeWrittenGoesThroughLogind)
{
    km7test::TempDir dir;
    fs::create_directories(dir / "panel" / "brightness");  // a folder: never writable as a file
    km7test::WriteAllText(dir / "panel" / "max_brightness", "255\n");
    platform::SysfsBacklight backlight(dir.Path().string());
    ASSERT_TRUE(backlight.Available());
    const fs::path record = dir / "logind.txt";
    backlight.SetLogindCommand({"/bin/sh", "-c", "printf '%s %s' \"$1\" \"$2\" > '" + record.string() + "'", "sh"});
    EXPECT_TRUE(backlight.WritePercent(40));
    // 40 % of 255 is 102, so the command receives the raw value after the device name.
    EXPECT_EQ(ReadText(record), "panel 102");
    // This command exits with a failure, which WritePercent must pass on.
    backlight.SetLogindCommand({"/bin/false"});
    EXPECT_FALSE(backlight.WritePercent(40));
}

}  // namespace
