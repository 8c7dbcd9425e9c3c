/*
 * Checks how a mounted volume is recognised as the instrument's disc and how folders on it are
 * then reached. Parsing of the mount table, label links and device flags comes first, then the
 * choice between volumes, then the fallback folder, the wait window and the export markers. The
 * tests of choice and access share a DiscWorld, which supplies mounts, settings and windows; a
 * volume or setting has to be in place before the call that looks for the disc. Pause and window
 * callbacks let a test change that world in the middle of a wait.
 */
#include "DiscTestSupport.hpp"

#include "platform/DiscVolumes.hpp"
#include "storage/InstrumentDisc.hpp"

#include <gtest/gtest.h>

namespace {

using namespace disctest;

// An octal escape takes three digits, so \0407 is a space followed by a 7, and \134 is a
// backslash. The line with a single field is dropped without failing the whole table, and the last
// line counts although no newline ends it.
TEST(DiscVolumesTest, MountTableDecodesEscapesAndSkipsShortLines)
{
    const auto entries = platform::ParseMountTable(
        "/dev/sdb1 /media/user/KM\\0407\\134x vfat rw,nosuid 0 0\n"
        "broken-line\n"
        "tmpfs /run tmpfs rw 0 0");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].device, "/dev/sdb1");
    EXPECT_EQ(entries[0].mountPoint, "/media/user/KM 7\\x");
    EXPECT_EQ(entries[0].fsType, "vfat");
    EXPECT_EQ(entries[1].mountPoint, "/run");
}

TEST(DiscVolumesTest, LabelLinkNamesAreDecoded)
{
    EXPECT_EQ(platform::DecodeLabelLinkName("KM7\\x20DISC"), L"KM7 DISC");
    // Two escaped bytes form one UTF-8 character here, so the bytes must be joined before the text
    // is widened; decoding each byte by itself would give two characters.
    EXPECT_EQ(platform::DecodeLabelLinkName("M\\xc3\\xa9r"), L"M\u00e9r");
    EXPECT_EQ(platform::DecodeLabelLinkName("a\\xZZ"), L"a\\xZZ");  // not an escape
}

TEST(DiscVolumesTest, RemovableComesFromTheDiskOfAPartition)
{
    DiscWorld world;
    world.AddVolume({"STICK", "sdb1", "stick", true});
    world.AddVolume({"FIXED", "sdc1", "fixed", false});
    const auto sys = world.Root() / "sys";
    EXPECT_TRUE(platform::IsRemovableBlockDevice(sys, "sdb1"));
    EXPECT_FALSE(platform::IsRemovableBlockDevice(sys, "sdc1"));
    // A device without an entry counts as not removable, and so does a name with a path in it,
    // even though sdb1 itself is removable.
    EXPECT_FALSE(platform::IsRemovableBlockDevice(sys, "sdz1"));
    EXPECT_FALSE(platform::IsRemovableBlockDevice(sys, "../sdb1"));
    // A disk that says "0" but hangs on a USB bus is removable all the same.
    fs::create_directories(sys / "usb1" / "sdd" / "sdd1");
    WriteFile(sys / "usb1" / "sdd" / "removable", "0\n");
    // The resolved path runs through usb1, which reveals the bus, while the disk's own flag sits
    // one level above the partition.
    fs::create_symlink("usb1/sdd/sdd1", sys / "sdd1");
    EXPECT_TRUE(platform::IsRemovableBlockDevice(sys, "sdd1"));
}

struct FinderCase {
    const char* name;
    std::vector<Volume> volumes;
    const char* expected;  // mount point name, or "" for none
};

// In several cases the volume that comes first by device and mount name must lose, which separates
// the ranking from plain order: e beats d by its exact label, and b beats a because it is
// removable. In the mount order case KM9_DISC is added first and d still wins, so the order of
// adding does not decide.
TEST(DiscFinderTest, FindsTheDiscByLabel)
{
    const FinderCase cases[] = {
        {"exact label wins over the prefix", {{"KM9_DISC", "sdb1", "d"}, {"KMx_DISC", "sdc1", "e"}}, "e"},
        {"first prefix match in mount order", {{"KM9_DISC", "sdc1", "f"}, {"KM7_DISC", "sdb1", "d"}}, "d"},
        {"lower-case label is not the disc", {{"kmx_disc", "sdb1", "d"}}, ""},
        {"exact label wins over label plus digit", {{"KMx_DISC1", "sdb1", "a"}, {"KMx_DISC", "sdc1", "z"}}, "z"},
        {"unmounted label passed over", {{"KMx_DISC", "sdb1", ""}, {"KM7_DISC", "sdc1", "k"}}, "k"},
        {"removable before fixed", {{"KM7_DISC", "sda1", "a", false}, {"KM9_DISC", "sdb1", "b", true}}, "b"},
        {"no qualifying volume", {{"DATA", "sdb1", "d"}, {"K", "sdc1", "e"}}, ""},
        {"nothing at all", {}, ""},
    };
    for (const FinderCase& c : cases) {
        SCOPED_TRACE(c.name);
        DiscWorld world;
        for (const Volume& v : c.volumes) {
            world.AddVolume(v);
        }
        // No expected volume must become an empty string; joined to the media folder, an empty
        // name would give a path and not match the empty answer.
        const std::wstring expected =
            *c.expected ? Wide(world.Root() / "media" / c.expected) : std::wstring();
        EXPECT_EQ(Narrow(k6120::FindFlashDrive()), Narrow(expected));
    }
}

// The number says how many leading characters must agree, and 0 asks for the whole label. With 2,
// KM9_DISC and KM7_DISC agree on KM; with 3, KM9 and KM7 differ. KM7 alone is no match for
// KM7_DISC under 0.
TEST(DiscFinderTest, DriveByLabelComparesWholeOrPrefix)
{
    DiscWorld world;
    const auto point = world.AddVolume({"KM7_DISC", "sdb1", "d"});
    EXPECT_EQ(k6120::FindDriveByLabel(L"KM7_DISC", 0), Wide(point));
    EXPECT_EQ(k6120::FindDriveByLabel(L"KM7", 0), L"");
    EXPECT_EQ(k6120::FindDriveByLabel(L"KM9_DISC", 2), Wide(point));
    EXPECT_EQ(k6120::FindDriveByLabel(L"KM9_DISC", 3), L"");
}

TEST(DiscFinderTest, AppFoldersJoinTheRoot)
{
    EXPECT_EQ(k6120::AnalyserFolder(L""), L"KM7analyser");
    EXPECT_EQ(k6120::RouteFolder(L"/media/d"), L"/media/d/KM7route");
}

TEST(DiscAccessTest, FallbackFolderIsCreatedWhenNoVolumeIsMounted)
{
    DiscWorld world;
    ASSERT_FALSE(fs::exists(world.Fallback()));
    // The search itself creates the folder, so the check that it is absent has to come first.
    EXPECT_EQ(k6120::FindFlashPath(), Wide(world.Fallback()));
    EXPECT_TRUE(fs::is_directory(world.Fallback()));
    // WaitForFlashPath answers at once: no window.
    EXPECT_EQ(k6120::WaitForFlashPath(), Wide(world.Fallback()));
    EXPECT_TRUE(world.waitWindows.empty());
}

TEST(DiscAccessTest, MountedVolumeIsUsedAndFallbackLeftAlone)
{
    DiscWorld world;
    const auto point = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    EXPECT_EQ(k6120::FindFlashPath(), Wide(point));
    EXPECT_FALSE(fs::exists(world.Fallback()));
}

TEST(DiscAccessTest, HeadlessProgramHasNoFallbackAndObeysUseFlash)
{
    DiscWorld world;
    world.settings.headless = true;
    EXPECT_EQ(k6120::FindFlashPath(), L"");
    EXPECT_FALSE(fs::exists(world.Fallback()));
    const auto point = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    EXPECT_EQ(k6120::FindFlashPath(), Wide(point));
    // Switching the flash off hides even a mounted volume, and the wait then gives up at once
    // without a window.
    world.settings.useFlash = false;
    EXPECT_EQ(k6120::FindFlashPath(), L"");
    EXPECT_EQ(k6120::WaitForFlashPath(), L"");
    EXPECT_TRUE(world.waitWindows.empty());
}

TEST(DiscAccessTest, WaitWindowOffersCancelFromTheThirdShowing)
{
    DiscWorld world;
    world.settings.headless = true;  // no fallback folder: the wait must show the window
    int pauses = 0;
    world.onPause = [&] { ++pauses; };
    world.waitWindow = [&](const k6120::DiscQuestion& q) {
        // Takes Cancel as soon as it is offered, so the number of windows shows at which pass the
        // button appears.
        return (q.buttons & k6120::MSG_CANCEL) ? k6120::MSG_CANCEL : k6120::MSG_OK;
    };
    EXPECT_EQ(k6120::WaitForFlashPath(), L"");
    ASSERT_EQ(world.waitWindows.size(), 3u);
    EXPECT_EQ(world.waitWindows[0].buttons, k6120::MSG_OK);
    EXPECT_EQ(world.waitWindows[1].buttons, k6120::MSG_OK);
    EXPECT_EQ(world.waitWindows[2].buttons, k6120::MSG_OK | k6120::MSG_CANCEL);
    EXPECT_EQ(world.waitWindows[0].heading, L"Disconnect USB Cable.");
    // OK on each of the first two windows starts 21 polls, 42 pauses together; Cancel on the third
    // ends the wait with no further polling.
    EXPECT_EQ(pauses, 2 * 21);  // two passes of 21 polls
}

TEST(DiscAccessTest, DiscPluggedInDuringPollingEndsTheWait)
{
    DiscWorld world;
    world.settings.headless = true;
    fs::path point;
    int pauses = 0;
    world.onPause = [&] {
        // The disc turns up in the third pause of the first pass, so the wait must end after 3
        // pauses instead of 21 and without a second window.
        if (++pauses == 3) {
            point = world.AddVolume({"KM7_DISC", "sdb1", "d"});
        }
    };
    world.waitWindow = [](const k6120::DiscQuestion&) { return k6120::MSG_OK; };
    const std::wstring found = k6120::WaitForFlashPath();
    EXPECT_EQ(found, Wide(point));
    EXPECT_EQ(world.waitWindows.size(), 1u);
    EXPECT_EQ(pauses, 3);
}

TEST(DiscAccessTest, NeedsExportWhenMissingMarkedOrLeftHalfCopied)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    fs::create_directories(disc / "KM7route" / "plain");
    WriteFile(disc / "KM7route" / "marked" / "script.km7", "");
    WriteFile(disc / "KM7route" / "broken" / "error.km7", "");
    // Either marker asks for an export: script.km7 in a folder that waits for one, error.km7 in a
    // folder whose copy was cut short. A folder with neither is left as it is.
    EXPECT_TRUE(k6120::NeedsFlashExport(L"KM7route", L"missing"));
    EXPECT_FALSE(k6120::NeedsFlashExport(L"KM7route", L"plain"));
    EXPECT_TRUE(k6120::NeedsFlashExport(L"KM7route", L"marked"));
    EXPECT_TRUE(k6120::NeedsFlashExport(L"KM7route", L"broken"));
    EXPECT_TRUE(k6120::ExistsOnFlash(L"KM7route"));
    EXPECT_FALSE(k6120::ExistsOnFlash(L"KM7runup"));
}

TEST(DiscAccessTest, EnsureFlashFolderCreatesTheExportMarker)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    k6120::EnsureFlashFolder(L"KM7analyser", L"P1");
    // This is the marker that makes NeedsFlashExport answer true, so a folder made this way is
    // filled by the next export.
    EXPECT_TRUE(fs::exists(disc / "KM7analyser" / "P1" / "script.km7"));
    EXPECT_EQ(k6120::GetFlashSubPathEnsured(L"csv"), Wide(disc / "csv"));
    EXPECT_TRUE(fs::is_directory(disc / "csv"));
}

TEST(DiscAccessTest, FolderThatCannotBeCreatedIsReportedOnTwoLines)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    WriteFile(disc / "file", "x");  // a file where a folder is wanted
    const std::wstring folder = Wide(disc / "file" / "sub");
    EXPECT_FALSE(k6120::EnsureDirWithMessage(folder));
    const auto questions = world.Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].heading, L"Directory not created");
    EXPECT_EQ(questions[0].message.substr(0, folder.size() + 1), folder + L"\n");
    // Some text must follow the newline: the second line carries the reason.
    EXPECT_GT(questions[0].message.size(), folder.size() + 1);
    EXPECT_EQ(questions[0].buttons, k6120::MSG_OK);
}

}  // namespace
