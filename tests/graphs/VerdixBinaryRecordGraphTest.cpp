/*
 * Tests three graphs that show a state or a result instead of a curve, together with the view,
 * text and factory code they rely on. The graph tests build a buffer, put data in it, and pass
 * both to Show, which creates, lays out and refreshes the graph; they then check the graph's
 * fields, its texts and sometimes its pixels. The view and text tests need no window and call the
 * code directly. Settings in the shared globals are saved and restored around the fixture's tests.
 * Some tests also write their picture to a folder under the build directory.
 */
#include "GraphTestKind.hpp"
#include "analysis/VerdixResultView.hpp"
#include "buffers/BufferKinds.hpp"
#include "graphs/CGraphBinary.hpp"
#include "graphs/CGraphRecord.hpp"
#include "graphs/CGraphVerdix.hpp"
#include "graphs/GraphFactory.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "processors/DataProcessorVerdix.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UnitLabelTexts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestPaths.hpp"

// The graphs without curves: the Verdix diagnosis result, the binary input state and the record
// progress note.
namespace k6120::graphtest {
namespace {

using SignalAnalysis::VerdixResultView;

// Creates the folder first, because the PNG is written straight to the returned path. Calling it
// again when the folder exists does no harm.
std::string PicturePath(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    return (dir / ("gallery_" + name + ".png")).string();
}

std::wstring PictureFolder()
{
    return platform::Utf8ToWide((std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "Bmp" / "verdix").string());
}

// A result with every field set: 4.2 mm/s, 1.3 g, the six level bytes and four fault amounts.
VerdixRecord SampleRecord()
{
    VerdixRecord r;
    r.velOverall = 4.2;
    r.accOverall = 1.3;
    r.velSeverity = 200;
    r.bearingSeverity = 90;
    r.unbalanceSeverity = 255;
    r.loosenessSeverity = 13;
    r.misalignmentSeverity = 1;
    r.otherSeverity = 0;
    r.unbalance = 5;
    r.misalignment = 3;
    r.looseness = 1;
    r.other = 1;
    return r;
}

// Copies the globals before a test and puts them back afterwards, so a test may change a setting
// such as the unit system without affecting those that follow.
class NoCurveGraphTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        savedGlobals = globals;
        GetInstrument().InitCnt(1, 1);
    }
    void TearDown() override
    {
        globals = savedGlobals;
        ResetInstrumentForTest();
    }

    // A Verdix buffer holding the record as its shown block (zone 3, mark 4.5 mm/s).
    std::unique_ptr<DataBuffer> VerdixBuffer(const VerdixRecord* record)
    {
        auto b = MakeBuffer(DATA_TYPE_VERDIX, 0, 0, 1);
        // A null record skips the block and its header, which gives the tests a buffer with no
        // result in it.
        if (record != nullptr) {
            auto& verdix = dynamic_cast<DataBufferVerdixVal&>(*b);
            const auto bytes = record->ToBytes();
            std::copy(bytes.begin(), bytes.end(), verdix.Records().verdix.begin());
            BlockHeader header;
            header.averages = 1;
            header.scaleClass = 3;
            header.scaleMark = 4.5f;
            // EXPECT is used here because ASSERT returns without a value, which a function
            // returning a buffer can't do.
            EXPECT_TRUE(b->SetBlockHeader(header, false, false));
            b->SetChanged(true);
        }
        return b;
    }

    // The graph receives the plain address of the buffer, so the buffer must outlive it; the tests
    // declare the buffer first for that reason. A failed ASSERT leaves only this helper, and the
    // calling test carries on.
    void Show(CGraph& graph, DataBuffer& b)
    {
        ASSERT_TRUE(graph.Create(&graphWnd, &b));
        graph.Init();
        graph.ShowAt({0, 0, 640, 480}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
    }

    InstrumentGlobals savedGlobals;
};

// ---- Verdix ---------------------------------------------------------------------------------------

TEST(VerdixResultViewTest, LevelBytesGiveTheTwentyStepScale)
{
    struct Case {
        std::uint8_t byte;
        int level;
    };
    // The expected levels agree with byte * 20 / 255 rounded up: 1 gives 0.08 and so level 1, 13
    // gives 1.02 and so level 2, and 255 gives exactly 20. Only a byte of 0 gives level 0.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{13, 2}, Case{255, 20}}) {
        SCOPED_TRACE(c.byte);
        VerdixRecord r;
        // The first and the last icon are set, which covers both ends of the level array.
        r.velSeverity = c.byte;
        r.otherSeverity = c.byte;
        VerdixResultView view;
        view.Take(true, r.ToBytes(), 0, 0, 0);
        const auto levels = view.Levels();
        EXPECT_EQ(levels[0], c.level);
        EXPECT_EQ(levels[5], c.level);
        // The icon lights as many columns as the scale says.
        EXPECT_EQ(widgets::DisplayIconBars::LitColumns(view.LevelBytes()[0]), c.level);
    }
}

TEST(VerdixResultViewTest, EachIconTakesItsOwnFaultByte)
{
    VerdixResultView view;
    // The sample gives the six bytes different values, so a swap shows up. Looseness is 13 and
    // misalignment is 1, and the view puts misalignment first.
    view.Take(true, SampleRecord().ToBytes(), 0, 0, 0);
    // Motor, bearing, unbalance, misalignment, looseness, other.
    EXPECT_EQ(view.LevelBytes(), (std::array<std::uint8_t, 6>{200, 90, 255, 1, 13, 0}));
}

TEST(VerdixResultViewTest, SharesOfTheFourAmounts)
{
    struct Case {
        const char* name;
        std::array<double, 4> amounts;
        std::array<double, 4> shares;
    };
    // A share is the amount's percentage of the sum, with negative amounts counted as 0. For 6, 3,
    // 3 and -2 the sum is 12, not 10, which gives 50, 25, 25 and 0. A sum of 0 gives four zeros
    // rather than a division by zero.
    const Case cases[] = {
        {"plain", {5, 3, 1, 1}, {50, 30, 10, 10}},
        // In doubles 100/9 + 100/9 + 700/9 is a little above 100: the fourth is 0, not below.
        {"first three above 100", {1, 1, 7, 0}, {100.0 / 9, 100.0 / 9, 700.0 / 9, 0}},
        {"a negative amount counts as none", {6, 3, 3, -2}, {50, 25, 25, 0}},
        {"sum 0", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"only negative amounts", {-1, -1, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VerdixRecord r;
        r.unbalance = c.amounts[0];
        r.misalignment = c.amounts[1];
        r.looseness = c.amounts[2];
        r.other = c.amounts[3];
        VerdixResultView view;
        view.Take(true, r.ToBytes(), 0, 0, 0);
        const auto shares = view.Shares();
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(shares[i], c.shares[i], 1e-9) << i;
        }
        // The tolerance above would accept a tiny negative share, so the lower bound is checked
        // exactly.
        EXPECT_GE(shares[3], 0.0);
    }
}

TEST(VerdixResultViewTest, TextsWithUnitsAndTheDashForNoValue)
{
    VerdixResultView view;
    const std::wstring mmS = UnitToText(&UNIT_MM_S);
    const std::wstring g = UnitToText(&UNIT_G);
    // Empty: "-" with the units, zone 0, shares and levels 0.
    EXPECT_EQ(view.VelocityText(), L"- " + mmS);
    EXPECT_EQ(view.AccelerationText(), L"- " + g);
    EXPECT_EQ(view.IsoZone(), 0);
    EXPECT_EQ(view.Shares(), (std::array<double, 4>{}));
    EXPECT_EQ(view.Levels(), (std::array<int, 6>{}));
    // A level of 0 also reads "-".
    VerdixRecord r = SampleRecord();
    r.accOverall = 0;
    // The last three arguments are the zone, the mark and the class byte; they come back through
    // IsoZone, IsoValueText and IsoClassText.
    view.Take(true, r.ToBytes(), 3, 4.5, 0x42);
    EXPECT_EQ(view.VelocityText(), L"4.20 " + mmS);
    EXPECT_EQ(view.AccelerationText(), L"- " + g);
    EXPECT_EQ(view.IsoZone(), 3);
    EXPECT_EQ(view.IsoValueText(), L"4.50 " + mmS);
    EXPECT_EQ(view.IsoClassText(), L"Group2, Flexible");
    // Fewer than 79 bytes leave the view empty.
    const auto bytes = r.ToBytes();
    // The view still holds the full result taken above, so this also shows that a short block
    // clears the earlier result instead of leaving it in place.
    view.Take(true, std::span<const std::uint8_t>(bytes.data(), 78), 3, 4.5, 0x42);
    EXPECT_FALSE(view.HasResult());
}

TEST_F(NoCurveGraphTest, VerdixGraphDrawsTheResultAndSwitchesToIpsAtTheNextRead)
{
    const VerdixRecord record = SampleRecord();
    auto b = VerdixBuffer(&record);
    CGraphVerdix graph;
    graph.pictures.SetFolder(PictureFolder());
    Show(graph, *b);
    // By the twenty-step scale the bytes 200, 90, 255, 1, 13 and 0 become 16, 8, 20, 1, 2 and 0;
    // 200 * 20 / 255 is 15.7, for example, and rounds up to 16.
    EXPECT_EQ(graph.result.Levels(), (std::array<int, 6>{16, 8, 20, 1, 2, 0}));
    // The four amounts add up to 10, so an unbalance of 5 is half of the pie, and each amount is
    // above 0 and gets a visible slice.
    EXPECT_NEAR(graph.drawnShares[0], 50, 1e-9);
    EXPECT_EQ(graph.pie.VisibleSlices().size(), 4u);
    EXPECT_EQ(graph.result.VelocityText(), L"4.20 " + UnitToText(&UNIT_MM_S));
    EXPECT_FALSE(graph.drewSecondIso);
    // Every icon shows its picture, painted in the text colour.
    const gui::Bitmap& picture = graph.Picture();
    ASSERT_TRUE(picture.SavePng(PicturePath("verdix")));
    const gui::COLORREF ink = graph.headerTextColour;
    for (const auto& icon : graph.icons) {
        const gui::Rect r = icon.IconRect();
        ASSERT_FALSE(r.IsEmpty());
        // More than ten pixels in the ink colour are asked for, so that an icon whose picture did
        // not load fails the test.
        int inked = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                inked += picture.Pixel(x, y) == ink ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 10);
    }
    // The share colours fill the legend squares.
    for (std::size_t i = 0; i < 4; ++i) {
        const gui::Rect& r = graph.legendRects[i];
        EXPECT_EQ(picture.Pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), CGraphVerdix::SHARE_COLOURS[i]) << i;
    }

    // The unit setting is used when the buffer is read, so the buffer is marked as changed before
    // the refresh. Only the end of the velocity text is compared, which leaves the converted
    // number unchecked. The acceleration stays in g under this setting.
    globals.unitsType = 1;
    b->SetChanged(true);
    graph.Refresh();
    EXPECT_EQ(graph.result.VelocityText().substr(graph.result.VelocityText().size() - UnitToText(&UNIT_IPS).size()),
              UnitToText(&UNIT_IPS));
    EXPECT_EQ(graph.result.AccelerationText(), L"1.30 " + UnitToText(&UNIT_G));
}

TEST_F(NoCurveGraphTest, AnEmptyVerdixBufferShowsNoPieUnframedAndNoDataFramed)
{
    auto b = VerdixBuffer(nullptr);
    CGraphVerdix graph;
    graph.pictures.SetFolder(PictureFolder());
    // The flag decides what an empty buffer means: an unframed graph still reports data and draws
    // itself with zero shares, while a framed one reports that it has none.
    graph.framed = false;
    Show(graph, *b);
    EXPECT_TRUE(graph.HasData());
    EXPECT_TRUE(graph.pie.VisibleSlices().empty());
    EXPECT_EQ(graph.drawnShares, (std::array<double, 4>{}));
    ASSERT_TRUE(graph.Picture().SavePng(PicturePath("verdix_empty_unframed")));
    CGraphVerdix framed;
    // The comma expression sets the buffer directly, without Create or a layout, since HasData is
    // all that is asked of this graph.
    EXPECT_FALSE((framed.buffer = b.get(), framed.HasData()));
}

TEST_F(NoCurveGraphTest, AMissingPictureLeavesItsIconEmpty)
{
    CGraphVerdix graph;
    graph.pictures.SetFolder(L"/nonexistent/verdix");
    graph.pictures.SetColours(gui::Rgb(0, 0, 0), gui::Rgb(255, 255, 255));
    // A picture that can't be loaded comes back as null, not as an error. The same set is then
    // pointed at the real folder and loads the picture, so the earlier miss is not remembered.
    EXPECT_EQ(graph.pictures.Get(VerdixPictureSet::MOTOR), nullptr);
    graph.pictures.SetFolder(PictureFolder());
    graph.pictures.SetColours(gui::Rgb(10, 20, 30), gui::Rgb(255, 255, 255));
    const widgets::BmpCanvas* motor = graph.pictures.Get(VerdixPictureSet::MOTOR);
    ASSERT_NE(motor, nullptr);
    // Lines in the ink, paper in the background, nothing else; a white ink keeps the lines too.
    int ink = 0;
    int paper = 0;
    for (int y = 0; y < motor->Size().cy; ++y) {
        for (int x = 0; x < motor->Size().cx; ++x) {
            const gui::COLORREF c = motor->GetPixel(x, y);
            ink += c == gui::Rgb(10, 20, 30) ? 1 : 0;
            paper += c == gui::Rgb(255, 255, 255) ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 20);
    // If the two counts add up to the full area, no pixel has a third colour, such as a blend at
    // the edge of a line.
    EXPECT_EQ(ink + paper, motor->Size().cx * motor->Size().cy);
    // The pointer fetched earlier is used again on purpose: changing the colours repaints the same
    // canvas. The corner pixel is paper, so it takes the new background, black.
    graph.pictures.SetColours(gui::Rgb(255, 255, 255), gui::Rgb(0, 0, 0));
    EXPECT_EQ(motor->GetPixel(0, 0), gui::Rgb(0, 0, 0));
}

// ---- binary -----------------------------------------------------------------------------------

TEST_F(NoCurveGraphTest, BinaryGraphShowsOneForAnyNonZeroState)
{
    struct Case {
        std::uint8_t state;
        const wchar_t* text;
    };
    for (const Case& c : {Case{0, L"0"}, Case{1, L"1"}, Case{255, L"1"}}) {
        SCOPED_TRACE(c.state);
        auto b = MakeBuffer(DATA_TYPE_BINARY_INPUT, 0, 0, 1);
        dynamic_cast<DataBufferBinary&>(*b).State() = c.state;
        // The state alone is not enough for the graph to have data; the next test leaves this step
        // out and gets the picture for no data.
        Fill(*b, 0, 0.0, 1);
        CGraphBinary graph;
        Show(graph, *b);
        EXPECT_EQ(graph.stateText, c.text);
        // One picture is enough, so only the state 1 case writes the file.
        if (c.state == 1) {
            ASSERT_TRUE(graph.Picture().SavePng(PicturePath("binary")));
        }
    }
}

TEST_F(NoCurveGraphTest, AnEmptyBinaryBufferKeepsTheNoDataPicture)
{
    auto b = MakeBuffer(DATA_TYPE_BINARY_INPUT, 0, 0, 1);
    CGraphBinary graph;
    Show(graph, *b);
    EXPECT_FALSE(graph.HasData());
    EXPECT_TRUE(graph.stateText.empty());
    EXPECT_TRUE(graph.GetHeaderRightText().empty());
}

// ---- record -----------------------------------------------------------------------------------

TEST(RecordGraphTextTest, LengthInFloatTicksAndTimeText)
{
    // A minute is 600,000,000 ticks, so 1.5 minutes make 900,000,000. Zero, negative and infinite
    // lengths give 0, which means no length is set.
    EXPECT_EQ(RecordLengthTicks(1.5f), 900'000'000);
    EXPECT_EQ(RecordLengthTicks(0.0f), 0);
    EXPECT_EQ(RecordLengthTicks(-1.0f), 0);
    EXPECT_EQ(RecordLengthTicks(std::numeric_limits<float>::infinity()), 0);
    // The product in float: 0.1 minute is 60,000,000 ticks only to float precision.
    EXPECT_EQ(RecordLengthTicks(0.1f), static_cast<std::int64_t>(0.1f * 600'000'000.0f));
    // A second is 10,000,000 ticks. Negative times read as zero, part seconds are dropped, and the
    // hours run on past 24 instead of turning into days.
    EXPECT_EQ(RecordTimeText(65 * 10'000'000LL), L"00:01:05");
    EXPECT_EQ(RecordTimeText(-5), L"00:00:00");
    EXPECT_EQ(RecordTimeText(3600LL * 25 * 10'000'000LL + 1), L"25:00:00");
}

TEST_F(NoCurveGraphTest, RecordNoteAndWaitingMessage)
{
    struct Case {
        const char* name;
        float minutes;
        std::int64_t recorded;
        bool waiting;
        bool filled;
        const wchar_t* note;
    };
    // The note gives the recorded time, followed by the set length only if there is one: 1.5
    // minutes reads 00:01:30 after the slash, while a length of 0 leaves the slash out.
    const Case cases[] = {
        {"no length", 0.0f, 65 * 10'000'000LL, false, true, L"00:01:05"},
        {"1.5 minutes", 1.5f, 30 * 10'000'000LL, false, true, L"00:00:30 / 00:01:30"},
        {"waiting", 1.5f, 0, true, true, L"00:00:00 / 00:01:30"},
        {"empty", 0.0f, 0, false, false, L"00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataCellTypeParam s;
        s.dataType = DATA_TYPE_RECORD;
        s.baseDataType = DATA_TYPE_RECORD;
        s.LoadKindDefaults();
        // The length is set after the defaults are loaded, so that loading them can't replace it,
        // and before the buffer is created from these settings.
        s.block.record.recordSettings.recordLength = c.minutes;
        auto b = DataBuffer::CreateByType(s.dataType, 1, s);
        b->GetLiveSettings() = s;
        b->GetDefinition().id = 7;
        auto& record = dynamic_cast<DataBufferRecord&>(*b);
        // The empty case skips the update, yet the graph must still report data and show a time of
        // zero.
        if (c.filled) {
            record.Live().recordedTime = c.recorded;
            record.UpdateLive();
        }
        // This flag, not a recorded time of 0, brings up the waiting message: the empty case also
        // has no recorded time but doesn't wait.
        record.Record().flag = c.waiting ? 1 : 0;
        CGraphRecord graph;
        Show(graph, *b);
        EXPECT_TRUE(graph.HasData());
        EXPECT_EQ(graph.NoteText(), c.note);
        EXPECT_EQ(graph.ShowedWaiting(), c.waiting);
        if (c.waiting) {
            ASSERT_TRUE(graph.Picture().SavePng(PicturePath("record_waiting")));
        } else if (c.minutes > 0) {
            ASSERT_TRUE(graph.Picture().SavePng(PicturePath("record")));
        }
    }
}

// ---- factory ----------------------------------------------------------------------------------

TEST(NoCurveGraphFactoryTest, TheMeasurementTypesMakeTheirGraphs)
{
    // Types 23 and 52 lead to the same graph class. A null from the factory stays null through the
    // cast, so a type that makes no graph fails here too. The temporary owner lives until the end
    // of the statement, which is long enough for the comparison.
    EXPECT_NE(dynamic_cast<CGraphVerdix*>(GraphFactory::Create(23, 0, false).get()), nullptr);
    EXPECT_NE(dynamic_cast<CGraphVerdix*>(GraphFactory::Create(52, 0, false).get()), nullptr);
    EXPECT_NE(dynamic_cast<CGraphBinary*>(GraphFactory::Create(18, 0, false).get()), nullptr);
    EXPECT_NE(dynamic_cast<CGraphRecord*>(GraphFactory::Create(25, 0, false).get()), nullptr);
}

}  // namespace
}  // namespace k6120::graphtest
