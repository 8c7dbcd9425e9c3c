/*
 * Checks the rotor picture code at two levels. The plain tests need no window: they build folder
 * names, walk the pictures on disk and ask for the play direction, each from settings made by
 * Rotor(). The dialog tests create real windows through the application fixture, which first
 * points the shared picture root at Shipped() and registers the hook, and undoes both afterwards.
 * Most expectations come from tables whose rows carry their own name or value into the failure
 * message.
 */
#include "../dialogs/AppDialogsFixture.hpp"
#include "TestPaths.hpp"
#include "support/TempDir.hpp"
#include "balancing/BalancerRotorPicture.hpp"
#include "platform/WideText.hpp"

#include <gtest/gtest.h>

#include <filesystem>

// The rotor pictures of the balancer: which folder of the shipped pictures a rotor, plane and run
// take, which way they play, and the picture beside the basic settings dialog.

namespace {

using k6120::BalancerSettings;
namespace fs = std::filesystem;

// Built once and returned by reference. The root comes from the source directory, so the tests
// read the pictures where they are kept in the tree.
const fs::path& Shipped()
{
    static const fs::path root = fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp" / "balancer";
    return root;
}

// Fills just the three settings that select a picture; the others keep their defaults. In the
// tables below, look 0 is right and 1 is left, while rotation 0 is clockwise, 1 counter-clockwise
// and 2 undefined.
BalancerSettings Rotor(std::uint32_t kind, std::uint32_t look, std::uint32_t rotation)
{
    BalancerSettings s;
    s.balancingMode = kind;
    s.optionC = look;
    s.optionB = rotation;
    return s;
}

TEST(BalancerRotorPictureFolderTest, RotorPlaneAndRunChooseTheShippedFolder)
{
    // Plane and trial count from 0 while the folder names count from 1, and trial -1 means no
    // trial weight. So kind 3, look 1, plane 0, trial 1, rotating gives
    // 04/left/plane1/trial/plane2/movie. Without a trial weight, the initial flag decides between
    // init and correction.
    struct Case {
        const char* name;
        std::uint32_t kind, look;
        bool base;
        int plane, trial;
        bool rotating, initial;
        const char* expected;
        // Tells apart two results that share the folder "none": kind 4 has no pictures by design
        // and sets the flag, while plane 2 of kind 1 is merely a folder that does not exist and
        // leaves it clear.
        bool noPictureSet;
    } cases[] = {
        {"still picture of the kind", 0, 0, true, 0, -1, false, true, "01/right/base", false},
        {"initial run turning, looked at from the left", 0, 1, false, 0, -1, true, true, "01/left/plane1/init/movie",
         false},
        {"a kind without a look direction is drawn from the left", 2, 0, false, 1, 0, false, false,
         "03/left/plane2/trial/plane1/anim", false},
        {"trial weight in plane 2 seen at plane 1", 3, 1, false, 0, 1, true, false, "04/left/plane1/trial/plane2/movie",
         false},
        {"correction run of kind 6", 6, 0, false, 0, -1, true, false, "05/right/plane1/correction/movie", false},
        {"a kind without pictures", 4, 0, false, 0, -1, true, true, "none", true},
        {"a missing folder (plane 2 of a one-plane rotor)", 1, 0, false, 1, -1, true, true, "none", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, so that the flag read by NoPictureSet cannot carry over from
        // the row before.
        BalancerRotorPicture picture;
        const std::wstring folder = picture.BuildFolder(km7test::WidePath(Shipped()), Rotor(c.kind, c.look, 0), c.base,
                                                        c.plane, c.trial, c.rotating, c.initial);
        EXPECT_EQ(fs::path(platform::WideToUtf8(folder)), Shipped() / c.expected);
        EXPECT_EQ(picture.NoPictureSet(), c.noPictureSet);
    }
}

TEST(BalancerRotorPictureFolderTest, EveryShippedMovieHasItsFramesInBothSizes)
{
    int movies = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Shipped())) {
        // The 120x120 folder serves as the anchor for each set of frames; its 200x200 sibling is
        // derived from the parent below.
        if (!entry.is_directory() || entry.path().filename() != "120x120") {
            continue;
        }
        std::size_t counts[2] = {0, 0};
        const int sizes[2] = {120, 200};
        for (int i = 0; i < 2; ++i) {
            const fs::path folder = entry.path().parent_path() / (std::to_string(sizes[i]) + "x" + std::to_string(sizes[i]));
            // Must stop the test here, because the directory iterator on the next line throws when
            // the folder is missing.
            ASSERT_TRUE(fs::is_directory(folder)) << folder;
            for (const auto& file : fs::directory_iterator(folder)) {
                const gui::Bitmap bitmap = gui::Bitmap::LoadPicture(file.path().string());
                EXPECT_EQ(bitmap.Width(), sizes[i]) << file.path();
                EXPECT_EQ(bitmap.Height(), sizes[i]) << file.path();
                ++counts[i];
            }
        }
        // Without this check two empty folders would pass the comparison of counts as 0 equals 0.
        EXPECT_GT(counts[0], 0u) << entry.path();
        EXPECT_EQ(counts[0], counts[1]) << entry.path();
        // Folders under other names, such as anim, go through the same size checks but are not
        // counted as movies.
        movies += entry.path().parent_path().filename() == "movie" ? 1 : 0;
    }
    // Guards against a walk that finds nothing, in which case none of the checks above would have
    // run.
    EXPECT_GT(movies, 0);
}

TEST(BalancerRotorPictureFolderTest, PlaysBackwardsAsTheRotorTurnsSeenFromItsSide)
{
    // Kind 3 with look 0 follows the same rule as kind 0 seen from the left: clockwise is
    // reversed. Seen from the right, the one-plane rotor swaps the two directions.
    struct Case {
        std::uint32_t kind, look, rotation;
        bool reversed;
    } cases[] = {
        {3, 0, 0, true},   // two planes, clockwise
        {3, 0, 1, false},  // two planes, counter-clockwise
        {0, 0, 1, true},   // one plane from the right, counter-clockwise
        {0, 0, 0, false},  // one plane from the right, clockwise
        {0, 1, 0, true},   // one plane from the left, clockwise
        {0, 1, 1, false},  // one plane from the left, counter-clockwise
        {0, 0, 2, false},  // undefined rotation plays forwards
        {3, 0, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BalancerRotorPicture::IsReversed(Rotor(c.kind, c.look, c.rotation)), c.reversed)
            << c.kind << " look " << c.look << " rotation " << c.rotation;
    }
}

// Runs each test with the picture root and the hook in place. Root() is shared by all pictures, so
// a value left behind would reach later tests.
class BalancerRotorPictureDialogTest : public appdlgtest::AppDialogsFixture {
protected:
    void SetUp() override
    {
        AppDialogsFixture::SetUp();
        BalancerRotorPicture::Root() = km7test::WidePath(Shipped());
        registration = RegisterBalancerRotorPicture();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the registration goes while the root is still set,
        // and the base fixture goes last.
        registration = {};
        BalancerRotorPicture::Root().clear();
        AppDialogsFixture::TearDown();
    }
    utils::HookRegistration registration;
};

TEST_F(BalancerRotorPictureDialogTest, BasicSettingsDialogPlaysTheRotorOfItsSettings)
{
    BalBasicDialog dlg;
    dlg.SetSettings(Rotor(0, 0, 0), nullptr, 0);
    // The cast succeeds only if the dialog's picture is the view of the rotor picture, which shows
    // that the registered hook was used.
    auto* view = dynamic_cast<BalancerRotorPictureView*>(dlg.GetPicture());
    ASSERT_NE(view, nullptr);
    BalancerRotorPicture& picture = view->Picture();
    ASSERT_TRUE(picture.IsLive());

    // Filled by the steps that run while the dialog is open and compared after Run returns, when
    // the picture's live state can no longer be observed.
    bool visible = false, playing = false, hiddenOnUndef = false;
    int frames = 0;
    gui::COLORREF ring = 0, outside = 0;
    std::wstring folder;
    const std::string png = (fs::path(KM7_BINARY_DIR) / "balancer_basic_rotor.png").string();
    EXPECT_FALSE(Run(dlg, {Shot(dlg, png),
                           [&] {
                               visible = picture.IsVisible();
                               playing = picture.IsPlaying();
                               frames = picture.FrameCount();
                               folder = picture.Folder();
                               const gui::Rect r = picture.SurfaceRect();
                               // The blue ring of the measured plane, 51/120 of the side right of
                               // the centre.
                               const int side = r.Width();
                               // For a side of 200 this is 99 + 85 = 184 pixels from the left and
                               // 100 from the top; for 120 it is 59 + 51 = 110 and 60.
                               ring = driver.ui().Screen().Pixel(r.left + (side - 1) / 2 + side * 51 / 120,
                                                                 r.top + side / 2);
                               outside = driver.ui().Screen().Pixel(r.left + 1, r.top + 1);
                           },
                           SelectRow(dlg, BalBasicDialog::ROW_IMAGE), Key(gui::VK_RIGHT),
                           Key(gui::VK_UP),  // "undef": no picture
                           [&] { hiddenOnUndef = !picture.IsVisible(); }, Key(gui::VK_ESCAPE),
                           Key(gui::VK_ESCAPE)}));
    EXPECT_TRUE(visible);
    EXPECT_TRUE(playing) << "rotation CW turns the rotor";
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(fs::path(platform::WideToUtf8(folder)), Shipped() / "01/right/plane1/init/movie");
    EXPECT_EQ(ring, gui::Rgb(40, 90, 200));
    EXPECT_EQ(outside, gui::Rgb(255, 255, 255));
    EXPECT_TRUE(hiddenOnUndef);
    EXPECT_EQ(dlg.GetPicture(), view);
}

TEST_F(BalancerRotorPictureDialogTest, FramesLoadOnceForAFolder)
{
    BalancerRotorPicture picture;
    ASSERT_TRUE(picture.Create(&main));
    const BalancerSettings s = Rotor(3, 0, 2);
    // The last five arguments follow the order of BuildFolder: not the base picture, plane index
    // 1, no trial weight, not rotating, not the initial run.
    ASSERT_TRUE(picture.Build(200, true, s, false, 1, -1, false, false));
    EXPECT_EQ(picture.FrameCount(), 2);
    EXPECT_TRUE(picture.HasDisabledPicture());
    // A smaller height alone does not reload (no size fits 100, yet the frames stay).
    EXPECT_TRUE(picture.Build(100, true, s, false, 1, -1, false, false));
    EXPECT_EQ(picture.FrameCount(), 2);
    // A kind without pictures: the "none" folder, which is not shipped, loads nothing.
    EXPECT_FALSE(picture.Build(200, true, Rotor(4, 0, 2), false, 0, -1, false, true));
    EXPECT_TRUE(picture.NoPictureSet());
    EXPECT_EQ(picture.FrameCount(), 0);
    picture.Clear();
    EXPECT_TRUE(picture.Folder().empty());
    picture.DestroyWindow();
}

TEST_F(BalancerRotorPictureDialogTest, TheLargestSizeThatFitsIsTaken)
{
    // Both sizes are inclusive limits: 120 takes the 120 frames, 199 still does, and 119 leaves
    // the size at 0.
    struct Case {
        int maxHeight, size;
    } cases[] = {{119, 0}, {120, 120}, {199, 120}, {200, 200}, {700, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxHeight);
        // A picture keeps its loaded frames when just the height shrinks, so reusing one object
        // would let an earlier row decide a later one.
        BalancerRotorPicture picture;
        ASSERT_TRUE(picture.Create(&main));
        // The result is not checked because nothing fits at 119; the size below tells the outcome
        // for every row.
        picture.Build(c.maxHeight, false, Rotor(3, 0, 2), false, 1, -1, false, false);
        EXPECT_EQ(picture.Size().cx, c.size);
        EXPECT_EQ(picture.Size().cy, c.size);
        picture.DestroyWindow();
    }
}

}  // namespace
