/*
 * Turns the integer code of a measurement kind into its name, and builds the unit-bearing labels
 * and the band text that go with a kind. Names come from the translated dialog texts, apart from a
 * few fixed English ones. The frequency unit is asked for on each call, so a label follows the
 * unit setting in force at that moment. FormatBandBlock reads its numbers from the settings record
 * and is one of the pieces the one-line descriptions are put together from.
 */
#include "units/KindTexts.hpp"

#include "params/ParamTextDictionary.hpp"
#include "platform/Format.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "units/UserUnits.hpp"

namespace k6120 {

std::wstring GetMeasurementKindName(const int* kind)
{
    return kind != nullptr ? GetMeasurementKindName(*kind) : std::wstring(AbsentValueText);
}

std::wstring GetMeasurementKindName(int kind)
{
    const auto& dlg = texts::MeasDlg;
    switch (kind) {
    case 1: return dlg.DataTypeWideband;
    case 2: return dlg.DataTypeTime;
    case 3: return dlg.DataTypeOrbit;
    case 4: return dlg.DataTypeSpec;
    case 6: return dlg.DataTypeSpeed;
    case 7: return dlg.DataTypeTolvekTime;
    case 9: return dlg.DataTypeOrders;
    case 10: return dlg.DataTypeAps;
    case 11: return dlg.DataTypeFresp;
    case 12: return dlg.DataTypeDemodWideband;
    case 13:
    // Both demodulated spectrum codes share one name, so a name cannot be mapped back to a single
    // code.
    case 49: return dlg.DataTypeDemodSpec;
    case 14: return dlg.DataTypeDemodTime;
    case 15: return dlg.DataTypeDc;
    case 16: return dlg.DataTypeCenterLine;
    case 17: return dlg.DataTypeSmax;
    case 18: return dlg.DataTypeBinaryInput;
    case 19: return dlg.DataTypeOctaveSpectrum;
    case 20: return dlg.DataTypeSoundLevel;
    case 21: return dlg.DataTypeEqSoundLevel;
    case 22: return dlg.DataTypeCepstrum;
    case 23: return dlg.DataTypeVerdix;
    case 24: return dlg.DataTypePhaseShift;
    case 25: return dlg.DataTypeRecord;
    case 27: return dlg.DataTypeUltrasound;
    case 28: return dlg.DataTypeFilteredOrbit;
    case 29: return dlg.DataTypeOrderSpectrum;
    case 30: return dlg.DataTypeIRCamera;
    case 31: return dlg.DataTypeImage;
    case 32: return dlg.DataTypeMcsa;
    case 33: return dlg.DataTypeComplexSmax;
    case 34: return dlg.DataTypeDensity;
    case 35: return dlg.DataTypeMinMax;
    case 47: return dlg.DataTypeTolvekDemodTime;
    // These names belong to no text section, so they always show their English text.
    case 48: return std::wstring(paramTexts::KindNameTolvekSpectrum.Text());
    case 50: return std::wstring(paramTexts::KindNameTolvekOverall.Text());
    case 51: return std::wstring(paramTexts::KindNameTolvekDemodOverall.Text());
    case 52: return dlg.DataTypeTarvelPoint;
    case 53: return dlg.DataTypeVfdBearing;
    case 54: return std::wstring(paramTexts::KindNameVfdBearingSpectrum.Text());
    // Codes 5, 8 and 26 also end here: they have a one-line description in Describe but no name in
    // this table.
    default: return std::wstring(UnknownCodeText);
    }
}

namespace {

std::wstring WithFrequencyUnit(const std::wstring& name)
{
    return platform::FormatWide(L"%s [%s]", name, GetFrequencyUnitText());
}

}  // namespace

std::wstring GetFmaxLabel(int kind)
{
    const auto& dlg = texts::MeasDlg;
    switch (kind) {
    // The kinds listed here call their upper limit a range; a code without a case gets the plain
    // Fmax label.
    case 4:
    case 5:
    case 11:
    case 22: return WithFrequencyUnit(dlg.Range);
    case 12:
    case 13:
    case 14: return WithFrequencyUnit(dlg.DemodFmax);
    default: return WithFrequencyUnit(dlg.Fmax);
    }
}

std::wstring GetFminLabel(int kind)
{
    const auto& dlg = texts::MeasDlg;
    // 12 to 14 are the same kinds that GetFmaxLabel gives the demodulation label. Keep both in
    // step, or the two band rows of one kind would carry labels that don't match.
    return WithFrequencyUnit(kind >= 12 && kind <= 14 ? dlg.DemodFmin : dlg.Fmin);
}

std::wstring GetSamplingFreqLabel()
{
    return WithFrequencyUnit(texts::MeasDlg.SamplingFreq);
}

std::wstring FormatBandBlock(const DataCellTypeParam& record)
{
    const float* low = record.GetFminConst();
    const float* high = record.GetFmaxConst();
    const std::wstring unit = GetFrequencyUnitText();
    std::wstring out;
    // An upper edge that is null or 0 counts as not set. With edges 10 and 1000 and a unit factor
    // of 1 the text is " B:10-1000" plus the unit; a null lower edge shows the absent text in its
    // place.
    if (high != nullptr && *high != 0.0f) {
        out = L" B:" + FormatBandFrequency(low, true) + L"-" + FormatBandFrequency(high, false) + unit;
    } else if (low != nullptr && *low > 0.0f) {
        out = L" Bmin:" + FormatBandFrequency(low, true) + unit;
    } else {
        out = L" B:" + texts::MeasDlg.FminNone;
    }
    // A rate of 0 shows the word "none", which takes no unit (as " B:none" above).
    const std::int32_t rate = record.GetSampleRate();
    if (rate == 0) {
        return out + L" FS:" + texts::MeasDlg.FminNone;
    }
    // The rate is scaled by the same unit factor as the band: 2560 with a factor of 60 shows as
    // 153600.
    return out + L" FS:" + FormatBandFrequency(static_cast<double>(rate), false) + unit;
}

}  // namespace k6120
