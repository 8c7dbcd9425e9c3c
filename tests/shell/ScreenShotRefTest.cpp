// The desktop program's screens as pictures: "vibdesk --shot FILE --keys ..." presses the keys
// headless and saves the screen, which is compared with the reference picture in tests/shell/ref.
// A picture that differs is written beside its reference as NAME.actual.png for a person to look
// at; KM7_UPDATE_REFS=1 writes the references anew (after a wanted change of the look).
#include "ProgramRunner.hpp"
#include "platform/gui/Bitmap.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;

struct ShotCase {
    const char* name;
    const char* keys;
};

// Screens without dates or measured data, so that every run draws them alike.
const ShotCase SHOTS[] = {
    {"home", ""},
    {"main-menu", "F11"},
    {"tree-list", "Return Return wait:300"},
    {"tree-menu", "Return Return wait:300 F8"},
    {"graphs", "Return Return Return Return wait:800"},
};

int Channel(gui::COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Pixels whose colour differs by more than a little (anti-aliasing may move by a step).
int DifferentPixels(const gui::Bitmap& a, const gui::Bitmap& b)
{
    int different = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const gui::COLORREF p = a.Pixel(x, y);
            const gui::COLORREF q = b.Pixel(x, y);
            const int d = std::abs(Channel(p, 0) - Channel(q, 0)) + std::abs(Channel(p, 8) - Channel(q, 8)) +
                          std::abs(Channel(p, 16) - Channel(q, 16));
            different += d > 24 ? 1 : 0;
        }
    }
    return different;
}

}  // namespace

TEST(ScreenShotRefTest, ScreensLookAsTheirReferences)
{
    const fs::path refs = fs::path(KM7_SOURCE_DIR) / "tests" / "shell" / "ref";
    const bool update = std::getenv("KM7_UPDATE_REFS") != nullptr;
    for (const ShotCase& c : SHOTS) {
        SCOPED_TRACE(c.name);
        km7test::TempDir dir;
        const fs::path shot = dir / "shot.png";
        ASSERT_EQ(shelltest::RunToEnd("vibdesk", {"/workdir:" + dir.Path().string(), "--shot", shot.string(), "--keys", c.keys}),
                  0);
        const gui::Bitmap actual = gui::Bitmap::LoadPicture(shot.string());
        ASSERT_FALSE(actual.IsNull());
        const fs::path reference = refs / (std::string(c.name) + ".png");
        const fs::path beside = refs / (std::string(c.name) + ".actual.png");
        if (update) {
            fs::copy_file(shot, reference, fs::copy_options::overwrite_existing);
            continue;
        }
        const gui::Bitmap expected = gui::Bitmap::LoadPicture(reference.string());
        ASSERT_FALSE(expected.IsNull()) << "no reference picture " << reference;
        const bool sameSize = actual.Width() == expected.Width() && actual.Height() == expected.Height();
        // Up to 0.2 % of the pixels may differ (a text rendered a little differently).
        const int allowed = actual.Width() * actual.Height() / 500;
        const int different = sameSize ? DifferentPixels(actual, expected) : actual.Width() * actual.Height();
        EXPECT_LE(different, allowed) << "the screen differs from " << reference << "; it is written to " << beside;
        if (different > allowed) {
            fs::copy_file(shot, beside, fs::copy_options::overwrite_existing);
        } else {
            fs::remove(beside);
        }
    }
}

TEST(ScreenShotRefTest, UnknownKeysAreRefused)
{
    km7test::TempDir dir;
    EXPECT_EQ(shelltest::RunToEnd("vibdesk", {"/workdir:" + dir.Path().string(), "--shot", (dir / "x.png").string(),
                                              "--keys", "Return Frobnicate"}),
              2);
    EXPECT_EQ(shelltest::RunToEnd("vibdesk", {"/workdir:" + dir.Path().string(), "--keys", "Return"}), 2);
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST(ScreenShotRefTest, ExitOnTheHomeScreenEndsTheProgram)
{
    km7test::TempDir dir;
    // F2 on the home screen is Exit: the program ends by itself, in order, before the shot; a shot
    // that wrote no picture fails the run.
    EXPECT_EQ(shelltest::RunToEnd("vibdesk", {"/workdir:" + dir.Path().string(), "--shot", (dir / "x.png").string(),
                                              "--keys", "F2"}),
              1);
    EXPECT_FALSE(fs::exists(dir / "x.png"));
    const std::string log = shelltest::LogText(dir.Path());
    EXPECT_NE(log.find("User Exit (logoff = 0)"), std::string::npos);
    EXPECT_NE(log.find("App Endpoint"), std::string::npos);
}

namespace {

struct CloseCase {
    const char* name;
    const char* keys;  // "snap" before the menu opens, "snap" while it is open, Esc closes it
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

// Menus and windows over the home screen, the analyser's screens, the balancers and the global
// menu; each is closed with Esc.
const CloseCase CLOSES[] = {
    {"HomeSensors", "snap F9 snap Escape"},
    {"HomeGlobalMenu", "snap F11 snap Escape"},
    {"GlobalMenuProfiles", "snap F11 Down Return snap Escape"},
    {"GlobalMenuSignalSource", "snap F11 Down*3 Return snap Escape"},
    {"TreeMenu", "Return Return wait:300 snap F8 snap Escape"},
    {"GraphsSetMenu", "Return Return Return Return wait:800 snap F8 snap Escape"},
    {"GraphsSensorsMenu", "Return Return Return Return wait:800 snap F9 snap Escape"},
    {"BalancerMenu", "Right*3 Return wait:300 snap F8 snap Escape"},
    {"AdvancedBalancerMenu", "Down Return wait:300 snap F8 snap Escape"},
};

}  // namespace

class ClosingRedrawTest : public testing::TestWithParam<CloseCase> {};

TEST_P(ClosingRedrawTest, WhatAClosedMenuCoveredIsDrawnAgain)
{
    const CloseCase& c = GetParam();
    km7test::TempDir dir;
    const fs::path shot = dir / "shot.png";
    ASSERT_EQ(shelltest::RunToEnd("vibdesk", {"/workdir:" + dir.Path().string(), "--shot", shot.string(), "--keys", c.keys}),
              0);
    const gui::Bitmap before = gui::Bitmap::LoadPicture((dir / "shot-1.png").string());
    const gui::Bitmap open = gui::Bitmap::LoadPicture((dir / "shot-2.png").string());
    const gui::Bitmap after = gui::Bitmap::LoadPicture(shot.string());
    ASSERT_FALSE(before.IsNull());
    ASSERT_FALSE(open.IsNull());
    ASSERT_FALSE(after.IsNull());
    ASSERT_EQ(before.Width(), after.Width());
    ASSERT_EQ(before.Height(), after.Height());
    const int allowed = before.Width() * before.Height() / 500;
    // The menu was there (it changed the picture), and after Esc the picture is the one before.
    EXPECT_GT(DifferentPixels(before, open), 2 * allowed);
    const int left = DifferentPixels(before, after);
    EXPECT_LE(left, allowed);
    if (left > allowed) {
        const fs::path keep = fs::temp_directory_path() / (std::string("km7-close-") + c.name);
        fs::create_directories(keep);
        for (const char* f : {"shot-1.png", "shot-2.png", "shot.png"}) {
            fs::copy_file(dir / f, keep / f, fs::copy_options::overwrite_existing);
        }
        ADD_FAILURE() << "pictures kept in " << keep;
    }
}

INSTANTIATE_TEST_SUITE_P(Menus, ClosingRedrawTest, testing::ValuesIn(CLOSES),
                         [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });
