/*
 * Checks the preview of a recording from its arithmetic up to its pixels. The first tests cover
 * the cursor step and RecSelection, which keeps the shown range, the selection and the zoom
 * history of the overview. The later ones put LayerWndRecPreview and LayerWndRecPreviewAll over a
 * FakeReader, drive them with calls and clicks, and compare the reader's state, texts and key
 * faces. The single preview moves the reader's position in blocks, whereas RecSelection counts
 * samples, and both ends of a SampleRange belong to the range.
 */
#include "DialogFixture.hpp"
#include "support/FakeRecPreviewReader.hpp"
#include "KeyBarFixture.hpp"

#include "text/TextCatalogue.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/LayerWnd.hpp"
#include "widgets/LayerWndRecPreviewAll.hpp"
#include "widgets/MyStaticDisplay.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include "TestPaths.hpp"

using previewtest::FakeReader;
using widgets::LayerWndRecPreview;
using widgets::LayerWndRecPreviewAll;
using widgets::RecSelection;
using widgets::SampleRange;

namespace {

namespace fs = std::filesystem;

// The ASSERT ends just this helper, so a caller goes on after a missing layer, with the failure
// recorded. The directory is made first, so that the first run in a new build tree can save too.
void SavePicture(const gui::Bitmap* layer, const std::string& name)
{
    ASSERT_NE(layer, nullptr);
    const fs::path dir = fs::path(KM7_BINARY_DIR) / "tests" / "widgets" / "pictures";
    fs::create_directories(dir);
    EXPECT_TRUE(layer->SavePng((dir / name).string()));
}

// ---- the cursor step ---------------------------------------------------------------------------

TEST(PreviewCursorStepTest, MultiplierGrowsEveryFiveRepeatsAfterTheFourteenth)
{
    struct Case {
        int repeat;
        std::int64_t multiplier;
    };
    // The values follow repeat / 5 - 1 in whole numbers, but not below 1: 14 gives 2 - 1 = 1, 15
    // gives 3 - 1 = 2 and 25 gives 5 - 1 = 4. The pairs 14/15, 19/20 and 24/25 stand on both sides
    // of a change.
    const Case cases[] = {{0, 1}, {1, 1}, {10, 1}, {14, 1}, {15, 2}, {19, 2}, {20, 3}, {24, 3}, {25, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeat);
        // 7 positions a pixel.
        EXPECT_EQ(widgets::PreviewCursorStep(700, 100, c.repeat), 7 * c.multiplier);
        // Fewer positions than pixels: one position a step.
        EXPECT_EQ(widgets::PreviewCursorStep(50, 100, c.repeat), c.multiplier);
    }
}

// ---- the range arithmetic of the overview ----------------------------------------------------------

TEST(RecSelectionTest, StartsWithTheMiddleHalfOfTheRecord)
{
    RecSelection s;
    // The first argument is the record's length in samples, the second the shortest selection
    // allowed.
    s.Reset(1'000'000, 10'000);
    EXPECT_EQ(s.Record(), (SampleRange{0, 999'999}));
    EXPECT_EQ(s.Shown(), s.Record());
    // The start is 999'999 / 4 = 249'999, and adding 999'999 / 2 = 499'999 gives the end 749'998.
    // Both divisions drop the remainder, so the end is not simply three quarters of the last
    // sample.
    EXPECT_EQ(s.Selection(), (SampleRange{249'999, 749'998}));
    EXPECT_TRUE(s.InvariantHolds());
    // Sync returns true when it had to repair the ranges, so false means that they were already
    // consistent.
    EXPECT_FALSE(s.Sync());
}

// A window that fits keeps its length and is just moved: 95..110 goes back by 10 to 85..100. One
// that is too long is moved first and then cut: 50..250 becomes -100..100 and then 0..100. Cutting
// first would leave 50..100 and lose half of the range that could be shown.
TEST(RecSelectionTest, ClampWindowShiftsThenCuts)
{
    struct Case {
        const char* name;
        SampleRange in;
        SampleRange bounds;
        SampleRange out;
    };
    const Case cases[] = {
        {"inside", {10, 20}, {0, 100}, {10, 20}},
        {"beyond the end", {95, 110}, {0, 100}, {85, 100}},
        {"before the start", {-5, 10}, {0, 100}, {0, 15}},
        {"longer than the bounds", {-10, 200}, {0, 100}, {0, 100}},
        {"longer and beyond", {50, 250}, {0, 100}, {0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleRange r = c.in;
        RecSelection::ClampWindow(r, c.bounds);
        EXPECT_EQ(r, c.out);
    }
}

TEST(RecSelectionTest, TwoZoomInsThenTwoZoomOuts)
{
    RecSelection s;
    s.Reset(1'000'000, 10'000);
    ASSERT_TRUE(s.ZoomIn());
    // Zooming in makes the selection the shown range and remembers a step for the way back. The
    // selection itself stays, so it fills the view until CentreWindow shortens it.
    EXPECT_EQ(s.Shown(), (SampleRange{249'999, 749'998}));
    s.CentreWindow();
    // The same rule as after Reset, applied to the shown range: its span is 499'999, so the start
    // is 249'999 + 124'999 = 374'998 and the end 374'998 + 249'999 = 624'997.
    EXPECT_EQ(s.Selection(), (SampleRange{374'998, 624'997}));
    ASSERT_TRUE(s.ZoomIn());
    EXPECT_EQ(s.Shown(), (SampleRange{374'998, 624'997}));
    EXPECT_EQ(s.ZoomDepth(), 2u);

    // The first zoom-out shows the first zoomed length around the current centre (499'997).
    ASSERT_TRUE(s.ZoomOut());
    // Half the remembered span is 249'999, so the range starts at 499'997 - 249'999 = 249'998.
    // That is one sample before the first zoomed range, because the centre was rounded down; the
    // length is restored exactly, the place is not.
    EXPECT_EQ(s.Shown(), (SampleRange{249'998, 749'997}));
    EXPECT_FALSE(s.Sync());
    // The second shows the whole record.
    ASSERT_TRUE(s.ZoomOut());
    EXPECT_EQ(s.Shown(), s.Record());
    EXPECT_EQ(s.ZoomDepth(), 0u);
    EXPECT_FALSE(s.ZoomOut());
}

// When the selection already fills the view, ZoomIn refuses and adds no step. Otherwise a later
// ZoomOut would use up a step without changing the picture.
TEST(RecSelectionTest, ZoomInOnTheShownRangeDoesNothing)
{
    RecSelection s;
    s.Reset(100'000, 1000);
    s.SetRanges({0, 99'999}, {0, 99'999});
    EXPECT_FALSE(s.ZoomIn());
    EXPECT_EQ(s.ZoomDepth(), 0u);
}

TEST(RecSelectionTest, ShrinkStopsOneAboveTheMinimumAndDragReachesIt)
{
    const std::int64_t l = 1000;
    RecSelection s;
    s.Reset(100'000, l);
    s.SetRanges({0, 99'999}, {10'000, 10'000 + 3 * l});
    ASSERT_TRUE(s.Shrink(100'000));
    // 10'000 to 11'000 with both ends counted is 1'001 samples, one more than the minimum.
    // CanShrink is already false here, so keys stop at this length and just a drag gets lower.
    EXPECT_EQ(s.Selection().last, 10'000 + l);
    EXPECT_FALSE(s.CanShrink());
    EXPECT_FALSE(s.Shrink(1));

    // Dragging the end towards the start stops at exactly L samples.
    ASSERT_TRUE(s.DragTo(10'005, false));
    // The drag aimed at 10'005, but the end stops at 10'999, which makes exactly 1'000 samples.
    EXPECT_EQ(s.Selection(), (SampleRange{10'000, 10'000 + l - 1}));
    EXPECT_TRUE(s.InvariantHolds());
    EXPECT_FALSE(s.Sync());
}

TEST(RecSelectionTest, DragByTheStartMovesTheWholeSelection)
{
    RecSelection s;
    s.Reset(100'000, 1000);
    s.SetRanges({0, 99'999}, {10'000, 20'000});
    EXPECT_TRUE(s.NearerToStart(11'000));
    // 15'000 is equally far from both ends, and a tie counts for the end.
    EXPECT_FALSE(s.NearerToStart(15'000));
    ASSERT_TRUE(s.DragTo(30'000, true));
    // The start goes to the dragged position and the end follows by the same 20'000, so the length
    // is kept.
    EXPECT_EQ(s.Selection(), (SampleRange{30'000, 40'000}));
    // Past the end: the end is cut and the selection shifted back inside.
    ASSERT_TRUE(s.DragTo(95'000, true));
    // Moving the whole selection would put its end at 105'000. The start stays where it was
    // dragged and the end is cut at the last sample, as the remaining 5'000 samples are still
    // above the minimum of 1'000.
    EXPECT_EQ(s.Selection(), (SampleRange{95'000, 99'999}));
    // A negative position is refused. PointToPosition gives -1 for a point outside the rows, so
    // its result can be passed on unchecked.
    EXPECT_FALSE(s.DragTo(-1, true));
}

TEST(RecSelectionTest, PanStopsAtTheRecordEnds)
{
    RecSelection s;
    s.Reset(100'000, 1000);
    s.SetRanges({0, 40'000}, {10'000, 20'000});
    EXPECT_FALSE(s.PanLeft());
    EXPECT_EQ(s.Shown(), (SampleRange{0, 40'000}));
    ASSERT_TRUE(s.PanRight());
    // One pan moves by half the shown span, here 20'000, and the selection travels with the view
    // and keeps its place in it.
    EXPECT_EQ(s.Shown(), (SampleRange{20'000, 60'000}));
    EXPECT_EQ(s.Selection(), (SampleRange{30'000, 40'000}));
    s.SetRanges({50'000, 90'000}, {60'000, 70'000});
    // Near the end it moves only up to the end.
    ASSERT_TRUE(s.PanRight());
    // Half a span would be 20'000 again, but just 9'999 are left before the last sample, so the
    // view moves by that much and keeps its length.
    EXPECT_EQ(s.Shown(), (SampleRange{59'999, 99'999}));
    EXPECT_FALSE(s.PanRight());
}

TEST(RecSelectionTest, MoveRightCutsAtTheShownEnd)
{
    RecSelection s;
    s.Reset(100'000, 1000);
    s.SetRanges({0, 99'999}, {90'000, 99'000});
    // The start moves by the full 5'000 while the end, which would reach 104'000, is cut at
    // 99'999: at the border the selection gets shorter instead of stopping.
    ASSERT_TRUE(s.MoveRight(5000));
    EXPECT_EQ(s.Selection(), (SampleRange{95'000, 99'999}));
    ASSERT_TRUE(s.MoveRight(5000));
    // The start stays L before the end.
    EXPECT_EQ(s.Selection(), (SampleRange{98'999, 99'999}));
    EXPECT_FALSE(s.MoveRight(1));
    // A step larger than the room left is not refused, it ends at the first sample.
    ASSERT_TRUE(s.MoveLeft(100'000));
    EXPECT_EQ(s.Selection().first, 0);
    EXPECT_TRUE(s.InvariantHolds());
}

TEST(RecSelectionTest, BrokenRangesResetToTheWholeRecord)
{
    RecSelection s;
    s.Reset(100'000, 1000);
    ASSERT_TRUE(s.ZoomIn());
    // 30'000 to 30'100 is 101 samples, against a minimum of 1'000. SetRanges takes the values as
    // they are, and the repair happens in Sync.
    s.SetRanges(s.Shown(), {30'000, 30'100});  // shorter than L
    EXPECT_TRUE(s.Sync());
    EXPECT_EQ(s.Shown(), s.Record());
    EXPECT_EQ(s.Selection(), s.Record());
    // The zoom history goes with the ranges, since its lengths belong to views that have been
    // given up.
    EXPECT_EQ(s.ZoomDepth(), 0u);
}

TEST(RecSelectionTest, RecordShorterThanOneSecondKeepsItsSelection)
{
    // Half a second at 32768 Hz: the selection must hold the whole record, and stays.
    RecSelection s;
    s.Reset(16'384, 32'768);
    // The minimum is lowered to the record's own length. With the 32'768 asked for, no selection
    // could ever be long enough, and Sync would reset the ranges again and again.
    EXPECT_EQ(s.MinLength(), 16'384);
    EXPECT_EQ(s.Selection(), s.Record());
    EXPECT_TRUE(s.InvariantHolds());
    EXPECT_FALSE(s.Sync());
    EXPECT_FALSE(s.DragTo(-1, false));
    // The drag is accepted, unlike the one to -1, but the minimum length puts the end back, so the
    // selection stays the whole record.
    ASSERT_TRUE(s.DragTo(100, false));
    EXPECT_FALSE(s.Sync());
    EXPECT_EQ(s.Selection(), s.Record());
}

// ---- the windows ---------------------------------------------------------------------------------

class RecPreviewWindowTest : public keytest::MainWindowFixture {
protected:
    RecPreviewWindowTest() : MainWindowFixture(2) {}
};

TEST_F(RecPreviewWindowTest, StepsFollowTheRepeatCountAndStopAtTheEnds)
{
    // 1000 points, the plot 600 - 10 pixels wide: 5900 blocks give 10 blocks a pixel.
    FakeReader reader(1, 5900, 1024, 32768.0);
    LayerWndRecPreview preview;
    ASSERT_TRUE(preview.Create(&reader, &main, {20, 50, 620, 150}, 7));
    driver.RunUntilIdle();
    ASSERT_EQ(preview.GetPlotRect().Width(), 590);
    // Creating the window starts the building of the preview once, with no call from the test.
    EXPECT_EQ(reader.builds, 1);

    struct Case {
        int repeat;
        std::int64_t advance;
    };
    // The expected advances are 10 blocks a pixel times the multiplier of the cursor step. All
    // four together move 70 blocks, far from the end, so none is cut short.
    for (const Case c : {Case{0, 10}, Case{14, 10}, Case{15, 20}, Case{20, 30}}) {
        SCOPED_TRACE(c.repeat);
        const std::int64_t before = reader.position;
        preview.StepForward(c.repeat);
        EXPECT_EQ(reader.position - before, c.advance);
    }
    // Set directly in the reader with no Refresh after it: the scroll checks and steps go by the
    // reader's position at the time of the call.
    reader.position = 0;
    EXPECT_FALSE(preview.CanScrollBack());
    preview.StepBack(0);
    EXPECT_EQ(reader.position, 0);
    // A repeat count of 30 gives 5 * 10 = 50 blocks, well past the 5 that are left. The last
    // position equals the block count, so the cursor can stand behind the last block.
    reader.position = 5895;
    preview.StepForward(30);
    EXPECT_EQ(reader.position, 5900);
    EXPECT_FALSE(preview.CanScrollForward());
    preview.StepForward(0);
    EXPECT_EQ(reader.position, 5900);
}

TEST_F(RecPreviewWindowTest, ClickLeftOfThePlotDoesNotMove)
{
    FakeReader reader(2, 1000, 1024, 32768.0);
    reader.position = 500;
    LayerWndRecPreview preview;
    ASSERT_TRUE(preview.Create(&reader, &main, {20, 50, 620, 150}, 7));
    preview.SetMode(true, true);
    driver.RunUntilIdle();
    const gui::Rect plot = preview.GetPlotRect();
    // The plot is given relative to the surface, while a click needs the surface's own offset as
    // well, so the two are added for each point.
    const gui::Rect surface = preview.SurfaceRect();
    driver.Click({surface.left + plot.left - 3, surface.top + plot.top + 20});
    EXPECT_EQ(reader.position, 500);
    // On the plot's left edge: the record start.
    driver.Click({surface.left + plot.left, surface.top + plot.top + 20});
    EXPECT_EQ(reader.position, 0);
    // The last pixel inside the plot has to reach the full block count, otherwise the record's end
    // could not be clicked.
    driver.Click({surface.left + plot.right - 1, surface.top + plot.top + 20});
    EXPECT_EQ(reader.position, 1000);
}

TEST_F(RecPreviewWindowTest, ChannelsTitleAndWarnings)
{
    FakeReader reader(3, 1000, 1024, 32768.0);
    reader.rows[1].icpError = true;
    reader.rows[1].overload = true;
    reader.current = 1;
    LayerWndRecPreview preview;
    ASSERT_TRUE(preview.Create(&reader, &main, {20, 50, 620, 150}, 7));
    driver.RunUntilIdle();
    EXPECT_EQ(preview.GetFlagText(), texts::Error.Icp + L", " + texts::Error.Overload);
    EXPECT_EQ(preview.GetTitle().rfind(L"Pump 3 - ", 0), 0u) << preview.GetTitle();
    EXPECT_NE(preview.GetTitle().find(L"mm/s"), std::wstring::npos);
    // 1000 blocks * 1024 samples / 32768 Hz = 31.25 s, with the fraction dropped.
    EXPECT_EQ(preview.GetTimeText(), L"00:00:00 / 00:00:31");
    EXPECT_TRUE(preview.CanChangeChannel());
    preview.PreviousChannel();
    EXPECT_EQ(reader.current, 0);
    EXPECT_EQ(preview.GetFlagText(), L"");
    EXPECT_FALSE(preview.HasPreviousChannel());
    // Already on the first channel: the call has no effect, and it does not wrap round to the last
    // one.
    preview.PreviousChannel();
    EXPECT_EQ(reader.current, 0);

    // A reader that has stopped with an error and no points: after Reload the note gives the
    // reason, and the title loses its unit.
    reader.running = false;
    reader.error = L"no data";
    reader.pointsDone = 0;
    preview.Reload();
    EXPECT_EQ(preview.GetNote(), L"No Preview - no data");
    EXPECT_EQ(preview.GetTitle().find(L"mm/s"), std::wstring::npos);
}

TEST_F(RecPreviewWindowTest, PreviewPictureForAPerson)
{
    FakeReader reader(3, 2000, 1024, 32768.0);
    reader.position = 700;
    reader.rows[2].overload = true;
    reader.current = 2;
    LayerWndRecPreview preview;
    ASSERT_TRUE(preview.Create(&reader, &main, {20, 50, 820, 170}, 7));
    preview.SetMode(true, true);
    driver.RunUntilIdle();
    // The cursor layer starts as a copy of the background: outside the cursor they agree.
    const gui::Bitmap* background = preview.GetLayer(0);
    const gui::Bitmap* top = preview.GetLayer(1);
    ASSERT_TRUE(background && top);
    const gui::Rect plot = preview.GetPlotRect();
    // The compared point lies near the plot's left edge, while position 700 of 2000 puts the
    // cursor about a third of the way across.
    EXPECT_EQ(background->Pixel(plot.left + 2, plot.bottom - 2), top->Pixel(plot.left + 2, plot.bottom - 2));
    SavePicture(top, "rec_preview.png");
}

TEST_F(RecPreviewWindowTest, OverviewKeysAndClicks)
{
    FakeReader reader(4, 320, 1024, 32768.0);
    LayerWndRecPreviewAll all;
    ASSERT_TRUE(all.Create(&reader, &main, {20, 50, 820, 450}, 8));
    driver.RunUntilIdle();
    ASSERT_EQ(all.GetRowCount(), 4);
    // A reference to the window's live ranges, so the checks below see each change without asking
    // again.
    const RecSelection& s = all.Ranges();
    EXPECT_EQ(s.MinLength(), 32'768);

    // Mode 1 zooms with left and right, and the preview recomputes for the shown range.
    all.SetKeyMode(1);
    all.KeyLeft(0);
    EXPECT_EQ(s.Shown(), s.Selection());
    EXPECT_EQ(reader.computes, 1);
    // The reader is asked for exactly the newly shown samples, first and last included.
    EXPECT_EQ(reader.computed, std::make_pair(s.Shown().first, s.Shown().last));
    all.KeyRight(0);
    EXPECT_EQ(s.Shown(), s.Record());
    // While the preview computes, zooming is refused.
    reader.running = true;
    all.Refresh();
    all.KeyLeft(0);
    EXPECT_EQ(s.Shown(), s.Record());
    reader.running = false;
    all.Refresh();

    // A point outside every row maps to nothing and a click there changes nothing.
    const SampleRange before = s.Selection();
    EXPECT_EQ(all.PointToPosition({1, 1}), -1);
    const gui::Rect surface = all.SurfaceRect();
    driver.Click({surface.left + 1, surface.top + 1});
    EXPECT_EQ(s.Selection(), before);
    // A click on the first row near the end grabs the end.
    const gui::Rect plot = all.GetRowPlot(0);
    driver.Click({surface.left + plot.right - 10, surface.top + plot.top + 5});
    EXPECT_EQ(s.Selection().first, before.first);
    EXPECT_GT(s.Selection().last, before.last);

    std::int64_t first = -1;
    std::int64_t last = -1;
    all.GetSelection(first, last);
    // The window selects in samples, but its caller gets block numbers, rounded down: sample
    // 81'919 lies in block 79. The last one is held to 319, the highest index of 320 blocks.
    EXPECT_EQ(first, s.Selection().first / 1024);
    EXPECT_EQ(last, std::min<std::int64_t>(s.Selection().last / 1024, 319));

    // Mode order 0, 1, 2, 0 over the modes that can act: on the whole record nothing pans.
    all.SetKeyMode(0);
    all.NextKeyMode();
    EXPECT_EQ(all.GetKeyMode(), 1);
    // Mode 2 is passed over while the whole record is shown, so the order goes from 1 straight
    // back to 0. After the ZoomIn below there is something to pan, and mode 2 is reached.
    all.NextKeyMode();
    EXPECT_EQ(all.GetKeyMode(), 0);
    all.ZoomIn();
    ASSERT_NE(s.Shown(), s.Record());
    all.NextKeyMode();
    all.NextKeyMode();
    EXPECT_EQ(all.GetKeyMode(), 2);
    all.KeyLeft(0);
    EXPECT_EQ(s.Shown().first, 0);
    all.NextKeyMode();
    EXPECT_EQ(all.GetKeyMode(), 0);
}

TEST_F(RecPreviewWindowTest, OverviewOfAHalfSecondRecordKeepsItsSelection)
{
    // 16 blocks of 1024 samples at 32768 Hz: half a second.
    FakeReader reader(2, 16, 1024, 32768.0);
    LayerWndRecPreviewAll all;
    ASSERT_TRUE(all.Create(&reader, &main, {20, 50, 820, 450}, 8));
    driver.RunUntilIdle();
    const SampleRange whole = all.Ranges().Record();
    EXPECT_EQ(all.Ranges().Selection(), whole);
    // Any of these four calls could change an ordinary selection. Here the minimum length equals
    // the record, so there is no room to move, grow, drag or centre.
    all.MoveLeft(0);
    all.Grow(0);
    all.DragTo(100);
    all.CentreWindow();
    EXPECT_EQ(all.Ranges().Selection(), whole);
    // No range was ever broken, so the preview was never restarted.
    EXPECT_EQ(reader.computes, 0);
}

TEST_F(RecPreviewWindowTest, OverviewPictureForAPerson)
{
    FakeReader reader(5, 640, 1024, 32768.0);
    reader.rows[3].icpError = true;
    for (int i = 100; i < 1000; i += 250) {
        reader.flags[static_cast<std::size_t>(i)] = 1;
    }
    LayerWndRecPreviewAll all;
    ASSERT_TRUE(all.Create(&reader, &main, {20, 50, 820, 550}, 8));
    driver.RunUntilIdle();
    const auto [xs, xe] = all.GetBracketX();
    EXPECT_LT(xs, xe);
    EXPECT_NE(all.GetLeftText().find(texts::Graph.Cursor), std::wstring::npos);
    // 20 s of record, the middle half selected: 327679 samples at 32768 Hz.
    EXPECT_EQ(all.GetRightText(), texts::Graph.Length + L": 00:00:09.999");
    SavePicture(all.GetLayer(1), "rec_preview_all.png");
}

// ---- old interface style keys -------------------------------------------------------------------

class RecPreviewOldKeysTest : public dialogtest::DialogFixture {
protected:
    RecPreviewOldKeysTest() : DialogFixture(1) {}
};

TEST_F(RecPreviewOldKeysTest, ArrowKeysFollowPositionAndChannels)
{
    using widgets::BtnKeyboard;
    FakeReader reader(1, 1000, 1024, 32768.0);
    LayerWndRecPreview preview;
    ASSERT_TRUE(preview.Create(&reader, &main, {20, 50, 620, 150}, 7));
    preview.SetMode(true, true);
    driver.RunUntilIdle();
    // Faces are looked up by key number: 11 is left, 10 right, 14 up and 13 down in both tests of
    // this fixture.
    const BtnKeyboard& bar = BtnKeyboard::Main();
    EXPECT_EQ(bar.Face(11, 0).enabled, 0);  // left: at position 0
    EXPECT_EQ(bar.Face(10, 0).enabled, 1);
    EXPECT_EQ(bar.Face(14, 0).enabled, 0);  // one channel: up and down disabled
    EXPECT_EQ(bar.Face(13, 0).enabled, 0);
    ASSERT_NE(widgets::SharedLabel(4), nullptr);
    EXPECT_EQ(widgets::SharedLabel(4)->GetStoredText(), L"");
    EXPECT_EQ(widgets::SharedLabel(1)->GetStoredText(), texts::Graph.Cursor);
    // The position is changed behind the window, so Refresh is needed to bring the key faces up to
    // date. At 1000, the block count, the way forward closes and the way back opens.
    reader.position = 1000;
    preview.Refresh();
    EXPECT_EQ(bar.Face(11, 0).enabled, 1);
    EXPECT_EQ(bar.Face(10, 0).enabled, 0);
}

TEST_F(RecPreviewOldKeysTest, OverviewKeysFollowTheMode)
{
    using widgets::BtnKeyboard;
    FakeReader reader(2, 320, 1024, 32768.0);
    LayerWndRecPreviewAll all;
    ASSERT_TRUE(all.Create(&reader, &main, {20, 50, 820, 450}, 8));
    driver.RunUntilIdle();
    const BtnKeyboard& bar = BtnKeyboard::Main();
    struct Case {
        const char* name;
        int mode;
        int left, right, up, down;
        // Expected texts of shared labels 1 and 4; a null pointer stands for an empty label.
        const std::wstring* first;
        const std::wstring* fourth;
    };
    // The middle half selected on the whole record.
    const Case cases[] = {
        {"selection", 0, 1, 1, 1, 1, &texts::Graph.Cursor, &texts::Graph.Length},
        {"zoom", 1, 1, 0, 0, 1, &texts::Graph.ZoomX, &texts::Graph.ZoomY},
        {"pan", 2, 0, 0, 0, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetKeyMode takes mode 2 even though nothing can be panned, whereas NextKeyMode would
        // skip it, so the row with all four arrows disabled can be tested. In mode 1 left is
        // enabled because the selection is smaller than the view, and right is not because nothing
        // has been zoomed yet.
        all.SetKeyMode(c.mode);
        all.UpdateKeys();
        EXPECT_EQ(bar.Face(11, 0).enabled, c.left);
        EXPECT_EQ(bar.Face(10, 0).enabled, c.right);
        EXPECT_EQ(bar.Face(14, 0).enabled, c.up);
        EXPECT_EQ(bar.Face(13, 0).enabled, c.down);
        EXPECT_EQ(bar.Face(3, 0).enabled, 1);  // the selection can be saved
        EXPECT_EQ(widgets::SharedLabel(1)->GetStoredText(), c.first ? *c.first : std::wstring());
        EXPECT_EQ(widgets::SharedLabel(4)->GetStoredText(), c.fourth ? *c.fourth : std::wstring());
    }
}

}  // namespace
