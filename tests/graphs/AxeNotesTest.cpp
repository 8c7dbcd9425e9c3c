/*
 * Checks the values, texts and units that describe the points of an x axis. A test fills an
 * AxeNotesSource, whose xKind chooses time (1), orders (3) or bands (4), and queries the object
 * that CreateAxeNotes makes from it.
 */
#include "graphs/AxeNotes.hpp"
#include "graphs/SignalWindow.hpp"

#include <gtest/gtest.h>

using namespace k6120;

// A value is the index times the resolution, and the index is valid only below the point count.
TEST(AxeNotesTest, TimePointsAreEquallySpaced)
{
    AxeNotesSource source;
    source.xKind = 1;
    source.pointCount = 1024;
    source.xResolution = 1.0 / 1024.0;
    const auto notes = CreateAxeNotes(source);
    EXPECT_EQ(notes->symbol, L"t");
    EXPECT_EQ(notes->unit, L"s");
    EXPECT_DOUBLE_EQ(notes->Value(1023), 1023.0 / 1024.0);
    EXPECT_EQ(notes->Text(1023), L"0.999023");  // 6 significant digits
    EXPECT_TRUE(notes->IsValid(1023));
    EXPECT_FALSE(notes->IsValid(1024));
}

// The high byte, 0x0A, is the highest order, 10; the low byte switches the half order on. Slot 0
// stays in place even when excluded and merely turns invalid, so index 3 is order 3 either way.
TEST(AxeNotesTest, OrdersSkipTheHalfOrderUnlessIncluded)
{
    AxeNotesSource source;
    source.xKind = 3;
    source.ordersSetting = 0x0A00;  // 11 points, half order excluded
    const auto notes = CreateAxeNotes(source);
    EXPECT_EQ(notes->count, 11u);
    EXPECT_FALSE(notes->IsValid(0));
    EXPECT_TRUE(notes->IsValid(10));
    EXPECT_FALSE(notes->IsValid(11));
    EXPECT_EQ(notes->Text(3), L"3");
    source.ordersSetting = 0x0A01;
    const auto withHalf = CreateAxeNotes(source);
    EXPECT_TRUE(withHalf->IsValid(0));
    EXPECT_EQ(withHalf->Text(0), L"1/2");
}

TEST(AxeNotesTest, BandTextsUsePreferredNumbers)
{
    struct Case {
        double centre;
        int bandsPerOctave;
        const wchar_t* text;
    };
    // Nominal band numbers are not plain rounding: 31.6228 reads 31.5, not 31.6.
    const Case cases[] = {
        {31.6228, 1, L"31.5"},   // octaves: the R10 number
        {1258.93, 3, L"1250"},   // thirds
        {16000.0, 1, L"16000"},  //
        {125.0, 2, L"125"},      // even counts: 3 significant digits
        {5.62341, 2, L"5.6"},    // beginning with 5: 2 significant digits
        {707.107, 2, L"710"},    // beginning with 7: 2 significant digits too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OctaveLabelText(c.centre, c.bandsPerOctave), c.text) << c.centre << " " << c.bandsPerOctave;
    }
    AxeNotesSource source;
    source.xKind = 4;
    source.bandsPerOctave = 1;
    source.bandCentres = {31.6228, 63.0957};
    const auto notes = CreateAxeNotes(source);
    EXPECT_EQ(notes->count, 2u);
    EXPECT_EQ(notes->Text(1), L"63");
    EXPECT_EQ(notes->unit, L"Hz");
}
