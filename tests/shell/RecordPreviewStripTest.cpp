/*
 * Writes a synthetic record to disk, opens it as the source of an instrument slot and checks that
 * a graph window draws its overview. MakeRecord produces data blocks and preview frames side by
 * side; RecordReader loads them, and the window's preview layer finds that reader through the
 * registered hooks. The check is made on screen pixels, by counting those in the first channel's
 * colour. The test changes the global layout and the shared instrument, so it puts the layout back
 * and empties the slot at the end.
 */
#include "graphs/CGraphWnd.hpp"
#include "platform/WideText.hpp"
#include "instrument/Instrument.hpp"
#include "projects/RecordReader.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/LayerWnd.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

constexpr std::uint32_t WAIT_MS = 60'000;

// A record of channels 1 and 3 (a sine whose amplitude grows block by block), written by the
// recorder's block and preview layout.
void MakeRecord(const std::wstring& folder, const std::wstring& name, std::size_t blocks)
{
    k6120::RecordInfo info;
    info.format.acEnabled = {1, 0, 1, 0};
    info.format.dcEnabled = {0, 0, 0, 0};
    info.format.speedEnabled = 0;
    info.format.sampleRate = 65536;
    info.groupsPerBlock = 64;
    ASSERT_EQ(CreateRecorderProject(folder, name), 0);
    ProjectRecorder recorder;
    ASSERT_EQ(recorder.Open(folder, name), 0);
    ASSERT_EQ(recorder.StartRecordingAt(info, 0x01DC000000000000ull, 0), 0);
    const std::size_t samples = k6120::RecordFormat::GetSamplesPerBlock(info);
    for (std::size_t b = 0; b < blocks; ++b) {
        // Only the enabled channels have a row: row 0 is channel 1 and row 1 is channel 3.
        std::vector<std::vector<double>> channels(2, std::vector<double>(samples));
        for (std::size_t i = 0; i < samples; ++i) {
            // The phase runs on over the block borders, because b * samples + i is the sample's
            // index in the whole record; one period is 100 samples.
            const double x = std::sin(2.0 * std::numbers::pi * static_cast<double>(b * samples + i) / 100.0);
            // Grows from 50 in the first block to 50 * 1500 = 75000 in the last of the test's 1500
            // blocks, while the second row stays at 2000.
            channels[0][i] = 50.0 * static_cast<double>(b + 1) * x;
            channels[1][i] = 2000.0 * x;
        }
        std::vector<std::uint8_t> block;
        // The block counter is one byte and wraps: block 256 carries 0 again.
        ASSERT_TRUE(BuildRecordBlock(info, channels, {}, static_cast<std::uint8_t>(b), block));
        ASSERT_TRUE(recorder.WriteData(block.data(), static_cast<std::uint32_t>(block.size())));
        const std::vector<float> preview = BuildPreviewFrame(info, 0.0, {}, channels);
        ASSERT_TRUE(recorder.WritePreview(preview.data(), static_cast<std::uint32_t>(preview.size() * sizeof(float))));
    }
    ASSERT_EQ(recorder.StopRecording(RecordTail{}), 0);
}

}  // namespace

// A record played on a Record slot: the graph window finds its reader through the hook the
// record reader registers and shows the record's overview in its preview strip; the screen's
// picture holds the curve of the record's first channel.
TEST(RecordPreviewStripTest, AGraphWindowShowsThePlayedRecordsCurves)
{
    const gui::Size size{1024, 600};
    gui::test::Driver driver(size);
    // Tests in the same program share this global, so the old values are kept and written back at
    // the end. The layout is set before the main window, the skin and the metrics, as the metrics
    // are worked out from it.
    const LayoutGlobals saved = layoutGlobals;
    layoutGlobals = LayoutGlobals();
    layoutGlobals.screenWidthText = std::to_wstring(size.cx);
    layoutGlobals.screenHeightText = std::to_wstring(size.cy);
    ResetLayout(layoutGlobals, 2, true, false);
    gui::TopWindow main;
    ASSERT_TRUE(main.CreateTop({0, 0, size.cx, size.cy}, gui::WS_VISIBLE, L"main"));
    widgets::GetSkin().Reset();
    widgets::GetGuiMetrics().Init(layoutGlobals, size);

    km7test::TempDir dir;
    MakeRecord(dir.Wide(), L"Pump 3 run-up", 1500);
    const auto hooks = RegisterRecordReaderHooks();
    GetInstrument().InitCnt(1, 1);
    ModuleSlot* slot = GetInstrument().GetModule(0);
    auto reader = std::make_unique<RecordReader>();
    ASSERT_TRUE(reader->Open(dir.Wide(), L"Pump 3 run-up", true));
    // Taken before the move, which leaves reader empty; it stays valid for as long as the slot
    // owns the record.
    RecordReader* played = reader.get();
    slot->kind = SourceKind::Record;
    slot->record = std::move(reader);
    // The preview is loaded in the background, so the window is built only after the loading has
    // come to rest; otherwise the curve might not be complete when its pixels are counted.
    ASSERT_TRUE(played->GetPreview().WaitIdle(WAIT_MS));
    EXPECT_TRUE(played->GetPreview().ReadsPreviewFile());

    {
        // The window lives in a scope of its own, because its layer points to the slot's reader:
        // it must be gone before the record is released below.
        CGraphWnd wnd(&main, nullptr, nullptr, {0, 0, size.cx, size.cy});
        wnd.BuildGraphs(0, false);
        widgets::LayerWndRecPreview* layer = wnd.GetLayer();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->GetReader(), &played->GetPreviewReader());
        layer->SetMode(true, true);
        layer->Reload();
        driver.RunUntilIdle();
        EXPECT_NE(layer->GetTitle().find(L"Pump 3 run-up"), std::wstring::npos) << platform::WideToUtf8(layer->GetTitle());
        EXPECT_TRUE(layer->GetNote().empty());

        // The picture goes to the build folder, not the temporary one, so it can still be looked
        // at after the run.
        const std::filesystem::path pictures = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "shell" / "pictures";
        std::filesystem::create_directories(pictures);
        EXPECT_TRUE(driver.SavePng((pictures / "record_preview_strip.png").string()));

        // The strip's plot on the screen: the first channel's colour across it, rising from left
        // to right as the record's amplitude grows.
        const gui::Rect plot = layer->GetPlotRect();
        const gui::Rect onScreen = layer->ClientToScreen(plot);
        const gui::Bitmap shot = driver.Snapshot(onScreen);
        // Pixels must equal this colour exactly; a blended shade at the edge of a line does not
        // count.
        const gui::COLORREF curve = widgets::PreviewChannelColour(0);
        int columns = 0;
        int leftHeight = 0;
        int rightHeight = 0;
        // Each column's height is its number of curve pixels. With a plot 1000 wide, columns 0 to
        // 99 add to the left sum and 900 to 999 to the right one, and more than 900 columns must
        // show the curve.
        for (int x = 0; x < onScreen.Width(); ++x) {
            int height = 0;
            for (int y = 0; y < onScreen.Height(); ++y) {
                height += shot.Pixel(x, y) == curve ? 1 : 0;
            }
            columns += height > 0 ? 1 : 0;
            if (x < onScreen.Width() / 10) {
                leftHeight += height;
            } else if (x >= onScreen.Width() * 9 / 10) {
                rightHeight += height;
            }
        }
        EXPECT_GT(columns, onScreen.Width() * 9 / 10);
        // Over the first tenth of the record the amplitude averages 50 * 75.5 = 3775, over the
        // last tenth 50 * 1425.5 = 71275, about 19 times as much, so a factor of 4 leaves ample
        // room.
        EXPECT_GT(rightHeight, 4 * leftHeight);
    }
    slot->record.reset();
    // The instrument is reached through a global accessor and outlives the test, so the slot must
    // not go on claiming a record that it no longer has.
    slot->kind = SourceKind::Hardware;
    layoutGlobals = saved;
}
