/*
 * Checks the names of measurement kinds, the labels of their frequency fields and the band block
 * of a description. One table of calls with two expected texts serves both languages: it runs once
 * with the built-in texts and once while a TextOverride holds a small German set. The calls are
 * stored as lambdas, so they read the catalogue when the check runs and not when the table is
 * built.
 */
#include "units/KindTexts.hpp"

#include "settings/DataCellTypeParam.hpp"
#include "tests/units/DisplayTextTestSupport.hpp"
#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <vector>

using namespace k6120;

namespace {

using KindTextsCase = DisplayTextCase;

// Some of these texts differ from the English ones by case alone, such as "DEMOD Fmax" against
// "DEMOD fmax", which is enough for the exact comparison to show which one was read. The caller
// must keep t alive while the texts are in use, because its destructor puts the old ones back.
void KindTextsTranslate(TextOverride& t)
{
    t.Set(texts::MeasDlg.DataTypeSpec, L"Spektrum");
    t.Set(texts::MeasDlg.DataTypeDemodSpec, L"g-Demod-Spektrum");
    t.Set(texts::MeasDlg.DataTypeMinMax, L"Min/Max");
    t.Set(texts::MeasDlg.Range, L"Bereich");
    t.Set(texts::MeasDlg.DemodFmax, L"DEMOD Fmax");
    t.Set(texts::MeasDlg.DemodFmin, L"DEMOD Fmin");
    t.Set(texts::MeasDlg.Fmax, L"Band Fmax");
    t.Set(texts::MeasDlg.Fmin, L"Band Fmin");
    t.Set(texts::MeasDlg.SamplingFreq, L"Abtastfrequenz");
}

std::vector<KindTextsCase> KindTextsCases()
{
    // Static, so that a lambda without captures can take its address and the pointer stays valid
    // after this function has returned.
    static const int spectrum = 4;
    return {
        {"overall", [] { return GetMeasurementKindName(1); }, L"overall", L"overall"},
        {"spectrum by pointer", [] { return GetMeasurementKindName(&spectrum); }, L"spectrum", L"Spektrum"},
        {"null kind", [] { return GetMeasurementKindName(nullptr); }, L"???", L"???"},
        {"demod spectrum 13", [] { return GetMeasurementKindName(13); }, L"g-demod spectrum", L"g-Demod-Spektrum"},
        {"tolvek demod spectrum 49", [] { return GetMeasurementKindName(49); }, L"g-demod spectrum",
         L"g-Demod-Spektrum"},
        {"min/max", [] { return GetMeasurementKindName(35); }, L"min/max", L"Min/Max"},
        {"Smax", [] { return GetMeasurementKindName(17); }, L"Smax", L"Smax"},
        {"tolvek g-demod time", [] { return GetMeasurementKindName(47); }, L"TOLVEK g-demod time",
         L"TOLVEK g-demod time"},
        {"tolvek spectrum stays English", [] { return GetMeasurementKindName(48); }, L"TOLVEK spectrum",
         L"TOLVEK spectrum"},
        {"tolvek overall", [] { return GetMeasurementKindName(50); }, L"TOLVEK overall", L"TOLVEK overall"},
        {"tolvek g-demod overall", [] { return GetMeasurementKindName(51); }, L"TOLVEK g-demod overall",
         L"TOLVEK g-demod overall"},
        {"tarvel point", [] { return GetMeasurementKindName(52); }, L"Tarvel point", L"Tarvel point"},
        {"vfd bearing spectrum", [] { return GetMeasurementKindName(54); }, L"vfd bearing spectrum",
         L"vfd bearing spectrum"},
        {"kind 0", [] { return GetMeasurementKindName(0); }, L"???", L"???"},
        {"kind 5", [] { return GetMeasurementKindName(5); }, L"???", L"???"},
        {"kind 8", [] { return GetMeasurementKindName(8); }, L"???", L"???"},
        {"ir temperature has no name", [] { return GetMeasurementKindName(26); }, L"???", L"???"},
        {"kind 36", [] { return GetMeasurementKindName(36); }, L"???", L"???"},
        {"kind 46", [] { return GetMeasurementKindName(46); }, L"???", L"???"},
        {"kind 55", [] { return GetMeasurementKindName(55); }, L"???", L"???"},
        {"negative kind", [] { return GetMeasurementKindName(-1); }, L"???", L"???"},
        {"fmax spectrum", [] { return GetFmaxLabel(4); }, L"Range [Hz]", L"Bereich [Hz]"},
        {"fmax kind 5", [] { return GetFmaxLabel(5); }, L"Range [Hz]", L"Bereich [Hz]"},
        {"fmax frf", [] { return GetFmaxLabel(11); }, L"Range [Hz]", L"Bereich [Hz]"},
        {"fmax cepstrum", [] { return GetFmaxLabel(22); }, L"Range [Hz]", L"Bereich [Hz]"},
        {"fmax demod overall", [] { return GetFmaxLabel(12); }, L"DEMOD fmax [Hz]", L"DEMOD Fmax [Hz]"},
        {"fmax demod time", [] { return GetFmaxLabel(14); }, L"DEMOD fmax [Hz]", L"DEMOD Fmax [Hz]"},
        {"fmax overall", [] { return GetFmaxLabel(1); }, L"Band fmax [Hz]", L"Band Fmax [Hz]"},
        {"fmax tolvek demod spectrum", [] { return GetFmaxLabel(49); }, L"Band fmax [Hz]", L"Band Fmax [Hz]"},
        {"fmin demod spectrum", [] { return GetFminLabel(13); }, L"DEMOD fmin [Hz]", L"DEMOD Fmin [Hz]"},
        {"fmin spectrum", [] { return GetFminLabel(4); }, L"Band fmin [Hz]", L"Band Fmin [Hz]"},
        {"fmin kind 15", [] { return GetFminLabel(15); }, L"Band fmin [Hz]", L"Band Fmin [Hz]"},
        {"sampling frequency", [] { return GetSamplingFreqLabel(); }, L"Sampling Freq [Hz]",
         L"Abtastfrequenz [Hz]"},
    };
}

void KindTextsCheck(bool translated) { CheckDisplayTexts(KindTextsCases(), translated); }

}  // namespace

TEST(KindTextsTest, EnglishTexts)
{
    KindTextsCheck(false);
}

TEST(KindTextsTest, TranslatedTexts)
{
    // Must be filled before the check and live until it ends.
    TextOverride translation;
    KindTextsTranslate(translation);
    KindTextsCheck(true);
}

TEST(KindTextsTest, BandBlockShowsTheBandOrItsLowerEdge)
{
    DataCellTypeParam record = DataCellTypeParam::Default();
    struct Band {
        float low, high;
        const wchar_t* english;
        const wchar_t* translated;
    };
    // A zero edge counts as not set. With both edges at zero the word "none" stands in for the
    // band; with just the lower edge the label changes from B to Bmin.
    const Band bands[] = {
        {10.0f, 1000.0f, L" B:10-1000Hz", L" B:10-1000Hz"},
        {0.0f, 0.0f, L" B:none", L" B:keine"},
        {5.0f, 0.0f, L" Bmin:5Hz", L" Bmin:5Hz"},
    };
    for (const Band& band : bands) {
        SCOPED_TRACE(band.english);
        // The setters take pointers and report success. A refused value ends the test here, since
        // the later comparisons would run on the edges of the previous row.
        ASSERT_TRUE(record.SetFmin(&band.low));
        ASSERT_TRUE(record.SetFmax(&band.high));
        // The sampling frequency follows from the band; without a high edge there is none, and
        // the word "none" takes no unit.
        const std::wstring fs = band.high != 0.0f ? L" FS:" + std::to_wstring(record.GetSampleRate()) + L"Hz"
                                                  : L" FS:none";
        EXPECT_EQ(FormatBandBlock(record), band.english + fs);
        // Created after the English check and destroyed at the end of each pass, so the next row
        // starts with the English word again.
        TextOverride translation;
        translation.Set(texts::MeasDlg.FminNone, L"keine");
        // Compares just the leading band part, 8 characters for " B:keine", because the sampling
        // frequency that follows may contain the replaced word too.
        EXPECT_EQ(FormatBandBlock(record).substr(0, std::wcslen(band.translated)), band.translated);
    }
}
