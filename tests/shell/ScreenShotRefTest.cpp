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
