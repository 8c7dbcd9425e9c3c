/*
 * Tests the motor current panel from the raw record to the drawn picture. Words and PutFloat lay
 * out a 56-byte record by hand, which the decoder turns into panel values; the tests after that
 * start from SampleValues or plain numbers, so a decoding error does not spread to them. Diagnosis
 * text, table rows and phasor arcs are checked as plain results, while layout and drawing use a
 * bitmap in memory. The last test creates the graph through the factory and checks its header and
 * legend rules.
 */
#include "graphs/CGraphMca.hpp"

#include "graphs/GraphFactory.hpp"
#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include "TestPaths.hpp"

using namespace k6120;
using namespace gui;

namespace {

// The record's words from bytes laid out by hand, little-endian.
std::array<std::uint32_t, 14> Words(const std::array<std::uint8_t, 56>& bytes)
{
    std::array<std::uint32_t, 14> words{};
    for (std::size_t i = 0; i < 14; ++i) {
        // The shifts do not depend on the byte order of the machine. The top byte is made unsigned
        // first, because a byte of 128 or more shifted by 24 does not fit a signed int.
        words[i] = bytes[4 * i] | (bytes[4 * i + 1] << 8) | (bytes[4 * i + 2] << 16)
                   | (static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24);
    }
    return words;
}

// Copies the bits with memcpy, since reading a float through an integer pointer is undefined, and
// writes the lowest byte first to match Words. The offset may be 52 at most, or the write runs
// past the record.
void PutFloat(std::array<std::uint8_t, 56>& bytes, std::size_t at, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (std::size_t b = 0; b < 4; ++b) {
        bytes[at + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
}

// The numbers fit together: the synchronous 25 Hz less the speed of 24.5 Hz is the slip of 0.5 Hz.
// The thd values are fractions, so 0.035 means 3.5 %.
McaPanelValues SampleValues()
{
    McaPanelValues v;
    v.hasData = true;
    v.levels = {200, 100, 20, 0};
    v.rms = {10.5, 10.2, 9.9};
    v.angles = {0, 120, 240};
    v.thd = {0.02, 0.035, 0.01};
    v.lineFrequency = 50;
    v.synchronousFrequency = 25;
    v.speedFrequency = 24.5;
    v.slipFrequency = 0.5;
    return v;
}

}  // namespace

TEST(McaGraphTest, DecodesTheRecordAtItsOffsets)
{
    std::array<std::uint8_t, 56> bytes{};
    // 200 and 255 would turn negative if the decoder read the level bytes as signed.
    bytes[0] = 200;
    bytes[1] = 85;
    bytes[2] = 0;
    bytes[3] = 255;
    // After the four level bytes come 13 floats: three rms values, three angles, three thd values
    // and four frequencies. Value i lies at byte 4 + 4i, so the last one fills bytes 52 to 55.
    const float values[] = {1.5f, 2.5f, 3.5f, 0, 120, 240, 0.1f, 0.2f, 0.3f, 50, 25, 24.5f, 0.5f};
    for (std::size_t i = 0; i < 13; ++i) {
        PutFloat(bytes, 4 + 4 * i, values[i]);
    }
    const std::array<std::uint32_t, 14> words = Words(bytes);
    const McaPanelValues v = DecodeMcaRecord(words);
    EXPECT_TRUE(v.hasData);
    EXPECT_EQ(v.levels, (std::array<int, 4>{200, 85, 0, 255}));
    EXPECT_DOUBLE_EQ(v.rms[2], 3.5);
    EXPECT_DOUBLE_EQ(v.angles[1], 120);
    // Compared with 0.1f and not 0.1, because the record holds single precision and widening keeps
    // the rounded value.
    EXPECT_DOUBLE_EQ(v.thd[0], 0.1f);
    EXPECT_DOUBLE_EQ(v.lineFrequency, 50);
    EXPECT_DOUBLE_EQ(v.synchronousFrequency, 25);
    EXPECT_DOUBLE_EQ(v.speedFrequency, 24.5);
    EXPECT_DOUBLE_EQ(v.slipFrequency, 0.5);
}

TEST(McaGraphTest, DiagnosisTextFollowsTheLevelBoundaries)
{
    struct Case {
        const char* name;
        std::array<int, 4> levels;
        std::wstring text;
    };
    const auto& t = texts::MCA;
    // The position in the array names the defect: rotor, stator, eccentricity, power quality. A
    // level below 85 adds nothing, 85 to 169 gives the warning and 170 or more the danger text;
    // several findings are joined by line breaks in array order.
    const Case cases[] = {
        {"84 is fine", {84, 0, 0, 0}, t.MotorOk},
        {"85 warns", {85, 0, 0, 0}, t.RotorWarning},
        {"169 warns", {0, 0, 169, 0}, t.EccentricityWarning},
        {"170 is danger", {0, 0, 0, 170}, t.PowerQualityDanger},
        {"all below 85", {84, 84, 1, 0}, L"Motor is in good condition, no defect is found."},
        {"rotor first, then stator", {200, 100, 0, 0}, t.RotorDanger + L"\n" + t.StatorWarning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(McaDiagnosisText(c.levels), c.text);
    }
}

TEST(McaGraphTest, TableRowsFormatByUnitAndShowDashForNoSlip)
{
    McaPanelValues v = SampleValues();
    const McaUnits hzAndRpm;  // Hz (factor 1), RPM (factor 60)
    auto rows = McaTableRows(v, hzAndRpm);
    const wchar_t* labels[] = {L"L:", L"NS:", L"NR:", L"s:", L"", L"thd:"};
    // With the factor 60, 25 Hz becomes 1500, 24.5 Hz becomes 1470 and the slip of 0.5 Hz becomes
    // 30. The row without a label is the slip as a share of the synchronous frequency, 0.5 / 25 =
    // 2.00 %. The last row shows 0.035, the largest of the three thd values, as 3.50 %.
    const wchar_t* expected[] = {L"50.00", L"1500", L"1470", L"30", L"2.00", L"3.50"};
    const wchar_t* units[] = {L"Hz", L"RPM", L"RPM", L"RPM", L"%", L"%"};
    for (std::size_t r = 0; r < 6; ++r) {
        EXPECT_EQ(rows[r].label, labels[r]) << r;
        EXPECT_EQ(rows[r].value, expected[r]) << r;
        EXPECT_EQ(rows[r].unit, units[r]) << r;
    }
    // The first pair of units applies to the line frequency, 50 × 60 = 3000, and the second to the
    // speeds. The decimals follow the unit: 24.50 in Hz, but 1470 in RPM.
    McaUnits cpmAndHz{L"CPM", 60, L"Hz", 1};
    rows = McaTableRows(v, cpmAndHz);
    EXPECT_EQ(rows[0].value, L"3000");
    EXPECT_EQ(rows[2].value, L"24.50");

    // Zero slip empties two rows, the slip itself and its percentage. The thd row also shows a
    // dash when none of its three values is positive.
    v.slipFrequency = 0;
    v.lineFrequency = 1.7976931348623157e308;  // no value
    v.thd = {-0.1, 0, 0};
    rows = McaTableRows(v, hzAndRpm);
    EXPECT_EQ(rows[0].value, L"-");
    EXPECT_EQ(rows[3].value, L"-");
    EXPECT_EQ(rows[4].value, L"-");
    EXPECT_EQ(rows[5].value, L"-");
}

TEST(McaGraphTest, PhasorArcsCloseTheCircle)
{
    struct Case {
        std::array<double, 3> angles;
        double a, b, c;
    };
    // Each arc runs from one angle to the next, wrapped into a single turn: for −30, 90 and 200
    // the arcs are 120, 110 and −30 − 200 + 360 = 130. With the phases in the opposite order, 10,
    // 250, 130, each arc becomes 240.
    for (const Case& c : {Case{{0, 120, 240}, 120, 120, 120}, Case{{10, 250, 130}, 240, 240, 240},
                          Case{{-30, 90, 200}, 120, 110, 130}}) {
        const McaPhasorArcs arcs = McaPhasorArcsOf(c.angles);
        EXPECT_DOUBLE_EQ(arcs.a, c.a);
        EXPECT_DOUBLE_EQ(arcs.b, c.b);
        EXPECT_DOUBLE_EQ(arcs.c, c.c);
    }
}

TEST(McaGraphTest, PanelHidesTheTextWhenTooLowAndGivesItsRoomToTheIcons)
{
    Bitmap b = Bitmap::Create(800, 700);
    MemoryDc dc(b);
    struct Case {
        const char* name;
        int height;
        bool text;
    };
    const int h0 = 60;
    int tallIcon = 0;
    int lowIcon = 0;
    for (const Case& c : {Case{"tall", 650, true}, Case{"low", 240, false}}) {
        SCOPED_TRACE(c.name);
        McaPanel panel;
        panel.Layout(dc, {0, 0, 800, c.height}, h0, 16, false);
        EXPECT_EQ(panel.ShowsText(), c.text);
        const Rect current = panel.Currents()[0].OuterRect();
        EXPECT_EQ(current.Height(), h0);
        // With the text shown, the current row rests on its top edge; without it the row moves
        // down to the panel's bottom edge, which leaves the height to the icons.
        EXPECT_EQ(current.bottom, c.text ? panel.Text().OuterRect().top : c.height);
        // Icons at the corners: rotor top left, stator bottom left, eccentricity bottom right,
        // power quality top right; all above the current row.
        const auto& icons = panel.Icons();
        EXPECT_LT(icons[0].OuterRect().left, 400);
        EXPECT_LT(icons[1].OuterRect().left, 400);
        EXPECT_GT(icons[2].OuterRect().left, 400);
        EXPECT_GT(icons[3].OuterRect().left, 400);
        EXPECT_LT(icons[0].OuterRect().top, icons[1].OuterRect().top);
        // At least 5 pixels must stay free between the lower icons and the current row.
        EXPECT_LE(icons[1].OuterRect().bottom, current.top - 5);
        // The phasors lie right of the table and left of the right icons.
        EXPECT_GE(panel.Phasors().OuterRect().left, panel.TableOrigin().x + panel.Cell().cx);
        EXPECT_LE(panel.Phasors().OuterRect().right, icons[3].OuterRect().left);
        (c.text ? tallIcon : lowIcon) = icons[0].OuterRect().Height();
    }
    EXPECT_GT(tallIcon, 0);
    EXPECT_GT(lowIcon, 0);
}

TEST(McaGraphTest, OnePhaseShowsOnlyTheFirstCurrentAndNoPhasors)
{
    struct Case {
        const char* name;
        int phases;
        bool hasData;
        bool phasors;
    };
    // Phasors need both three phases and data, so each of the last two cases takes away one of the
    // conditions.
    for (const Case& c : {Case{"three phases", 3, true, true}, Case{"one phase", 1, true, false},
                          Case{"no data", 3, false, false}}) {
        SCOPED_TRACE(c.name);
        Bitmap b = Bitmap::Create(800, 650);
        MemoryDc dc(b);
        dc.FillRect({0, 0, 800, 650}, Brush::Solid(Rgb(255, 255, 255)));
        McaPanel panel;
        // Three colours are passed even for one phase; the count in the second argument decides
        // how many are used.
        panel.SetPhaseColours({Rgb(200, 0, 0), Rgb(0, 150, 0), Rgb(0, 0, 200)}, c.phases);
        panel.Layout(dc, {0, 0, 800, 650}, 60, 16, false);
        McaPanelValues v = SampleValues();
        v.hasData = c.hasData;
        panel.Draw(dc, v, McaUnits{});
        EXPECT_EQ(panel.PhasorsDrawn(), c.phasors);
        // The diagnosis depends on the data alone: one phase still gets its text, and without data
        // it is empty.
        EXPECT_EQ(panel.LastText(), c.hasData ? McaDiagnosisText(v.levels) : L"");
        if (c.phasors) {
            const auto& g = panel.Phasors().LastGeometry();
            EXPECT_EQ(g.shown, (std::array<bool, 3>{true, true, true}));
            EXPECT_DOUBLE_EQ(g.directions[2], 240);
        }
        const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
        std::filesystem::create_directories(dir);
        // The picture is there to be looked at and its content is not compared. The suffix keeps
        // the case without data from overwriting the three-phase picture, as both have the phase
        // count 3.
        b.SavePng((dir / ("mca_" + std::to_string(c.phases) + (c.hasData ? "" : "_nodata") + ".png")).string());
    }
}

TEST(McaGraphTest, FactoryMakesTheMotorCurrentGraph)
{
    auto graph = GraphFactory::Create(32, 0, false);
    ASSERT_TRUE(graph);
    auto* mca = dynamic_cast<CGraphMca*>(graph.get());
    // The factory returns a base pointer, so the cast proves the concrete class; an ASSERT is
    // needed because the lines below use the pointer.
    ASSERT_NE(mca, nullptr);
    EXPECT_EQ(mca->GetHeightClass(), 4);
    EXPECT_FALSE(mca->HasProperties());
    // Framed without data: no header and no legend; unframed always both.
    EXPECT_FALSE(mca->ShowsHeader());
    EXPECT_FALSE(mca->ShowsLegend());
    // The header and the legend follow this flag directly, without data and without creating the
    // graph's window.
    mca->framed = false;
    EXPECT_TRUE(mca->ShowsHeader());
    EXPECT_TRUE(mca->ShowsLegend());
}
