/*
 * Builds the one-line text of a measurement from its settings record. FormatMeasurementDescription
 * chooses the kind code and a possible prefix, Describe picks the layout for that code and passes
 * codes it doesn't list to DescribeSpectra. Both join fragments made by Pieces, which turns single
 * settings into marked text and shows the absent text for many settings the record doesn't have.
 * Shortening comes last, on the finished text.
 */
#include "units/KindTexts.hpp"

#include "params/ParamEnumKinds.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/CodeTexts.hpp"
#include "units/NumberText.hpp"
#include "units/SettingValueTexts.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"

// The one-line measurement descriptions. The short markers ("ch:", "B:", "FS:", "NS:", "L:" …)
// and most kind words are fixed English texts: the descriptions are also written to exports and
// logs and read back by people across languages.
namespace k6120 {

namespace {

std::wstring DescriptionAbsent() { return std::wstring(AbsentValueText); }

// Zero is shown as a number here, so a band starting at 0 reads "0-1000" and not the word for
// none.
std::wstring F(const float* x) { return FormatBandFrequency(x, true); }
std::wstring F(double x) { return FormatBandFrequency(x, true); }

std::wstring IntOrAbsent(const std::int32_t* x) { return x == nullptr ? DescriptionAbsent() : std::to_wstring(*x); }

std::wstring Ch(const std::uint8_t* channel) { return FormatChannelNumber(channel, 1); }

// The pieces that several kinds share.
class Pieces {
public:
    // Keeps a reference to the record, so a Pieces object must not outlive it; Describe holds one
    // only for the length of a call. The unit text is read once and reused by the fragments.
    explicit Pieces(const DataCellTypeParam& record) : m_record(record), m_unit(GetFrequencyUnitText()) {}

    std::wstring C1() const { return L" ch:" + Ch(m_record.GetChannelConst()); }
    std::wstring C12(const wchar_t* between = L";") const
    {
        return L" ch:" + Ch(m_record.GetChannelConst()) + between + Ch(m_record.GetChannel2Const());
    }
    std::wstring U() const { return m_unit; }
    std::wstring Band(const float* low, const float* high) const { return F(low) + L"-" + F(high) + m_unit; }
    std::wstring Rns() const
    {
        // The number is the same field in both cases; only the marker tells a trigger-controlled
        // measurement from a free one.
        return (m_record.IsTrigControlled() ? L" R:" : L" NS:") + IntOrAbsent(m_record.GetNumSamplesConst());
    }
    std::wstring Zoom() const
    {
        const double start = m_record.GetFrequencyOffset();
        // The record stores a start and a width, while the text shows start and end: start 100 and
        // width 50 with a factor of 1 give "100-150". The width is read straight from the spectrum
        // block, not through a getter that can return null, so callers ask IsZoom first.
        return L" R:" + F(start) + L"-" + F(start + m_record.block.spectrum.range) + m_unit;
    }
    std::wstring Range() const
    {
        if (m_record.IsZoom()) {
            return Zoom();
        }
        return L" R:" + Band(m_record.GetFminConst(), m_record.GetFmaxConst());
    }
    std::wstring Lines() const { return L" L:" + IntOrAbsent(m_record.GetLinesConst()); }
    // Unlike most fragments, this one has its space at the end and none in front. Ns below has
    // none at all, so whoever joins them has to supply the gap.
    std::wstring Fs() const { return L"FS:" + F(m_record.GetFsTolvekConst()) + m_unit + L" "; }
    std::wstring Ns() const { return L"NS:" + IntOrAbsent(m_record.GetNumSamplesConst()); }
    std::wstring Orders() const
    {
        const OrdersParam* orders = m_record.GetOrdersConst();
        if (orders == nullptr) {
            return L" " + DescriptionAbsent();
        }
        // FormatHarmonicRange takes pointers, so the count is copied to a local int that lives
        // until the call returns.
        const int count = orders->maxOrder;
        return L" " + FormatHarmonicRange(&orders->halfOrder, &count);
    }
    std::wstring Mult() const
    {
        // Mult and Fix complement each other: with a fixed frequency only Fix gives text, after
        // the channel; otherwise only Mult does, in front of the kind word, as in "2x amp+phase".
        return m_record.HasFrequency() ? std::wstring() : FormatNumber6(m_record.GetOrderConst()) + L"x ";
    }
    std::wstring Fix() const
    {
        return m_record.HasFrequency() ? L" f:" + FormatFrequencyOrSpeedWord(m_record.GetFrequencyConst()) + m_unit
                                       : std::wstring();
    }
    std::wstring Fast() const
    {
        const Sampling* sampling = m_record.GetSamplingConst();
        // A missing sampling setting is treated like any code other than 1 and adds nothing.
        return sampling != nullptr && *sampling == 1 ? L" fast" : L"";
    }
    std::wstring Detect() const
    {
        const DetectTypes* detect = m_record.GetDetectTypeConst();
        if (detect == nullptr) {
            return DescriptionAbsent();
        }
        // The text function wants a pointer to int, so the enum value is copied first. The result
        // has no leading space, because it opens a description or follows a word that ends with
        // one.
        const int code = *detect;
        return GetMeasDetectTypeText(&code);
    }
    std::wstring Demod() const
    {
        // The band runs from the envelope high-pass to the envelope low-pass, not between the Fmin
        // and Fmax of the other kinds.
        return L" B:" + Band(m_record.GetHighpassEnvConst(), m_record.GetLowpassEnvConst()) + L" " + Ns();
    }
    // "ch:<first> Bmin:… FS:… " of the TOLVEK kinds.
    std::wstring Tolvek() const
    {
        // FormatBminBlock is either empty or ends with a space, so Fs follows correctly both ways.
        // The result ends with a space too, and callers append "NS:" or "L:" directly.
        return L"ch:" + Ch(m_record.GetChannelConst()) + L" " + FormatBminBlock(m_record) + Fs();
    }

private:
    const DataCellTypeParam& m_record;
    std::wstring m_unit;
};

// Each non-empty result starts with a space, so it can follow the detection text directly. A
// record without a coupling setting adds nothing, while an unlisted code shows the unknown text.
std::wstring Coupling(const DataCellTypeParam& record)
{
    const k6120::Component* coupling = record.GetComponentConst();
    if (coupling == nullptr) {
        return {};
    }
    switch (*coupling) {
    case 0: return L" AC+DC";
    case 1: return L" AC";
    case 2: return L" DC";
    default: return L" " + std::wstring(UnknownCodeText);
    }
}

std::wstring PointDirectionText(const DataCellTypeParam& record)
{
    const TarvelPointSettings* point = record.GetTarvelPointSettingsConst();
    if (point == nullptr) {
        return DescriptionAbsent();
    }
    // The parameter object gets the address of a local copy, so it cannot reach into the const
    // record. The copy outlives the temporary object, which is gone at the end of the return
    // statement.
    PointDirection direction = point->direction;
    return ParamDstPointDirection(&direction).GetValueText();
}

std::wstring Mcsa(const DataCellTypeParam& record)
{
    std::wstring text = L"mcsa ch:" + Ch(record.GetChannelConst());
    const bool* three = record.GetThreePhaseConst();
    // A null flag counts as single phase. With three phases the other two channels join the first,
    // as in "mcsa ch:1;2;3".
    if (three != nullptr && *three) {
        text += L";" + Ch(record.GetChannel2Const()) + L";" + Ch(record.GetChannel3Const());
    }
    return text;
}

// The kinds with spectral lines.
std::wstring DescribeSpectra(const DataCellTypeParam& record, int kind, const Pieces& p)
{
    switch (kind) {
    case 4:
        // A full spectrum is made from a channel pair, so it lists both channels. Range switches
        // to the zoom limits when zoom is on.
        return (record.IsFullSpectrum() ? L"full spectrum" + p.C12() : L"spectrum" + p.C1()) + p.Range() + p.Lines();
    case 5: return L"spectrum" + p.C12() + L" R:" + p.Band(record.GetFminConst(), record.GetFmaxConst()) + p.Lines();
    // The arrow separates the two channels of a response, where other pairs use a semicolon. Only
    // the upper limit is shown.
    case 11: return L"frf" + p.C12(L"->") + L" R:" + F(record.GetFmaxConst()) + p.U() + p.Lines();
    case 13: return L"g-demod spectrum" + p.C1() + L" R:" + F(record.GetRangeEnvConst()) + p.U() + p.Lines();
    case 22:
        return L"cepstrum" + p.C1() + L" R:" + p.Band(record.GetFminConst(), record.GetFmaxConst()) + p.Lines();
    case 29:
        return (record.IsFullSpectrum() ? L"order full spectrum" + p.C12() : L"order spectrum" + p.C1()) + p.Lines();
    case 48: return L"tolvek spectrum " + p.Tolvek() + L"L:" + IntOrAbsent(record.GetLinesConst());
    case 49: return L"tolvek g-demod spectrum " + p.Tolvek() + L"L:" + IntOrAbsent(record.GetLinesConst());
    case 54:
        // With zoom on, the zoom limits replace the whole band block, so the sampling frequency is
        // left out as well.
        return L"vfd bearing spectrum" + p.C1() + (record.IsZoom() ? p.Zoom() : FormatBandBlock(record)) + p.Lines();
    // Reached by codes that neither Describe nor this switch lists.
    default: return std::wstring(UnknownCodeText);
    }
}

// The kind is a separate argument and not read from the record, so that the same settings can be
// described as the base kind of a density or min/max measurement.
std::wstring Describe(const DataCellTypeParam& record, int kind)
{
    const Pieces p(record);
    switch (kind) {
    case 1: return p.Detect() + p.C1() + FormatBandBlock(record) + p.Rns();
    case 2: return L"time" + p.C1() + FormatBandBlock(record) + p.Rns();
    case 3: return L"orbit" + p.C12() + FormatBandBlock(record) + p.Rns();
    case 6: return L"speed";
    // With channel text 1, a lower edge of 500 and a rate of 25600 in Hz this gives "tolvek time
    // ch:1 Bmin:500Hz FS:25600Hz NS:" and the sample count.
    case 7: return L"tolvek time " + p.Tolvek() + p.Ns();
    case 8:
        return L"tolvek" + p.C12() + L" FS:" + F(record.GetFsTolvekConst()) + p.U() + L" NS:" +
               IntOrAbsent(record.GetNumSamplesConst());
    case 9: return L"orders" + p.C1() + p.Orders();
    case 10: return p.Mult() + L"amp+phase" + p.C1() + p.Fix() + p.Fast();
    case 12: return L"g-demod " + p.Detect() + Coupling(record) + p.C1() + p.Demod();
    case 14: return L"g-demod time" + p.C1() + p.Demod();
    case 15: return L"dc" + p.C1();
    case 16: return L"center line" + p.C12();
    case 17: return L"Smax" + p.C12() + FormatBandBlock(record) + p.Rns();
    // Binary inputs have their own channel numbering function, so Ch is not used here.
    case 18: return L"binary input ch:" + FormatBinaryChannelNumber(record.GetChannelConst(), 1);
    case 19: {
        const OctResolutions* resolution = record.GetOctResolutionConst();
        const OctRanges* range = record.GetOctRangeConst();
        return L"oct " + GetOctaveResolutionText(resolution) + L" R:" + FormatOctaveBandRange(range) + p.U() + p.C1();
    }
    case 20: return L"L" + p.C1();
    case 21: return L"Leq" + p.C1();
    case 23: return L"verdix" + p.C1();
    case 24: return p.Mult() + L"phase shift" + p.C12() + p.Fix() + p.Fast();
    case 25: return L"record";
    case 26: return L"ir temperature";
    case 27: return L"ultrasound";
    case 28: return L"filtered orbit" + p.C12() + p.Orders();
    // This kind and the next use the translated name, so their text changes with the language.
    case 30: return texts::MeasDlg.DataTypeIRCamera;
    case 31: return texts::MeasDlg.DataTypeImage;
    case 32: return Mcsa(record);
    case 33: return L"complex Smax" + p.C12() + FormatBandBlock(record) + p.Rns();
    case 47: return L"tolvek g-demod time " + p.Tolvek() + p.Ns();
    case 50: return L"tolvek " + p.Detect() + L" " + p.Tolvek() + p.Ns();
    case 51: return L"tolvek g-demod " + p.Detect() + L" " + p.Tolvek() + p.Ns();
    case 52: return L"Tarvel point" + p.C1() + L" " + PointDirectionText(record);
    case 53: return L"vfd bearing" + p.C1() + FormatBandBlock(record);
    default: return DescribeSpectra(record, kind, p);
    }
}

}  // namespace

std::wstring FormatBminBlock(const DataCellTypeParam& record)
{
    // The TOLVEK high-pass has priority and the envelope high-pass is only a fallback. If both are
    // null the block is empty, which differs from a stored 0, shown as "none".
    const float* bmin = record.GetHighpassTolvekConst();
    if (bmin == nullptr) {
        bmin = record.GetHighpassEnvConst();
    }
    if (bmin == nullptr) {
        return {};
    }
    if (*bmin > 0.0f) {
        return L"Bmin:" + F(bmin) + GetFrequencyUnitText() + L" ";
    }
    return L"Bmin:" + texts::MeasDlg.FminNone + L" ";
}

void FormatMeasurementDescription(std::wstring& out, const DataCellTypeParam& record, bool mainKind, bool cut)
{
    // Manual entry is tested first and wins over any kind. Each branch assigns to out, so earlier
    // content is replaced.
    if (record.IsManualEntry()) {
        out = texts::MeasDlg.ManualEntry;
    } else if (mainKind && record.dataType == DATA_TYPE_DENSITY) {
        // The base kind is described from this same record. Describe never adds a prefix itself,
        // so there is at most one.
        out = L"density - " + Describe(record, record.baseDataType);
    } else if (mainKind && record.dataType == DATA_TYPE_MIN_MAX) {
        out = L"min/max - " + Describe(record, record.baseDataType);
    } else {
        out = Describe(record, mainKind ? record.dataType : record.GetEffectiveKind());
    }
    // The prefix counts towards the limit. A text of exactly 49 characters stays whole; one of 50
    // loses its last character.
    if (cut && out.size() > MEAS_DESCRIPTION_CUT) {
        out.resize(MEAS_DESCRIPTION_CUT);
    }
}

std::wstring FormatMeasurementDescription(const DataCellTypeParam& record, bool mainKind, bool cut)
{
    std::wstring out;
    FormatMeasurementDescription(out, record, mainKind, cut);
    return out;
}

}  // namespace k6120
