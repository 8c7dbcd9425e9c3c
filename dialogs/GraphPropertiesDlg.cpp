/*
 * Edits how the graph of one measurement is drawn, together with its cursor lines.
 * RunGraphPropertiesDialog calls Setup, which copies the measurement definition and the settings
 * into members, runs the dialog and hands the members back when it is accepted. BuildRows picks
 * the rows by data kind, FillChoices lists the values of a row, and ApplyText and ApplyChoiceItem
 * write an entry into the members. AddScaleRow also leaves pointers to the detect and axis-kind
 * fields that belong to the scale; the methods that show and parse scale numbers read them, so the
 * rows must be built before a scale is edited.
 */
#include "dialogs/GraphPropertiesDlg.hpp"

#include "buffers/DataBuffer.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "buffers/GraphPropertiesGlobals.hpp"
#include "graphs/Transform.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "settings/SensorSettings.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/ValueConversion.hpp"
#include "units/ValueTexts.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cwchar>
#include <mutex>

using namespace k6120;

namespace {

// ModeText uses these codes as positions in its text list and FillChoices uses them as choice
// keys, so a code and its text must change together. Only MODE_USER makes the number stored beside
// the mode count.
constexpr std::int32_t MODE_MAX = 0, MODE_AUTO = 1, MODE_USER = 2;
constexpr std::int32_t AXIS_LIN = 0, AXIS_DB = 2;
// The view codes here and in the next line belong to two different settings and do not match:
// phase is 2 in the actual view and 3 in the trend view. AddSpectrumRows translates between them.
constexpr std::int32_t SPEC_AMPLITUDE = 0, SPEC_TIME = 1, SPEC_PHASE = 2;  // actual view
constexpr std::int32_t TREND_AMPLITUDE = 0, TREND_CASCADE = 1, TREND_SPECTROGRAPH = 2, TREND_PHASE = 3;
constexpr std::int32_t FRF_REAL_IMAG = 1, FRF_AMPL_PHASE = 0, FRF_AMPL = 3, FRF_TIME = 6, FRF_AMPLITUDES = 7;
constexpr std::int32_t CURSOR_SIDEBAND = 2, CURSOR_DELTA = 3, TIME_PERIODIC = 1, TIME_DELTA = 2;
constexpr std::uint8_t ON = 1, OFF = 0;

// The leading number of a text in the C conventions; text that is no number reads as 0.
double NumberOf(const std::wstring& text)
{
    try {
        return ModalParamDlg::ParseNumberText(text);
    } catch (const std::exception&) {
        // Callers cannot tell this 0 from a typed zero, and ApplyText treats the two alike: as a
        // dB range, for example, both are refused with a message.
        return 0.0;
    }
}

const std::wstring& Pick(std::int32_t value, std::initializer_list<const std::wstring*> texts)
{
    // Static, because the function returns a reference that must stay valid after the call.
    static const std::wstring unknown(UnknownCodeText);
    // Settings can hold a code that the list does not know. With three texts, code 2 gives the
    // third one, while 3 or -1 gives the unknown text instead of a read outside the list.
    if (value < 0 || value >= static_cast<std::int32_t>(texts.size())) {
        return unknown;
    }
    return **(texts.begin() + value);
}

const std::wstring& PropertiesOnOff(std::uint8_t flag) { return flag ? texts::Common.on : texts::Common.off; }

std::wstring WithUnit(const std::wstring& label, const std::wstring& unit)
{
    // A value without a unit gets the bare label, not a pair of empty brackets.
    return unit.empty() ? label : label + L" [" + unit + L"]";
}

const std::wstring& AxisKindText(std::int32_t v)
{
    const auto& t = texts::GraphPropertiesDlg;
    // The order fixes the codes: linear 0, logarithmic 1, dB 2. AXIS_LIN and AXIS_DB rely on it.
    return Pick(v, {&t.AxisLinear, &t.AxisLogaritmic, &t.AxisDb});
}

// The candidate graph units, in offering order.
constexpr Unit GRAPH_UNIT_CANDIDATES[] = {
    {UNIT_ID_RPM, PREFIX_NONE}, {UNIT_ID_HZ, PREFIX_NONE}, {UNIT_ID_CPM, PREFIX_NONE},
    {UNIT_ID_CPS, PREFIX_NONE}, {UNIT_ID_G, PREFIX_NONE}, {UNIT_ID_METER_PER_SECOND2, PREFIX_NONE},
    {UNIT_ID_METER_PER_SECOND, PREFIX_MILLI}, {UNIT_ID_METER_PER_SECOND, PREFIX_NONE}, {UNIT_ID_IPS, PREFIX_NONE},
    {UNIT_ID_METER, PREFIX_MICRO}, {UNIT_ID_METER, PREFIX_MILLI}, {UNIT_ID_MIL, PREFIX_NONE},
    {UNIT_ID_CELSIUS, PREFIX_NONE}, {UNIT_ID_FAHRENHEIT, PREFIX_NONE}, {UNIT_ID_KELVIN, PREFIX_NONE},
    {UNIT_ID_NEWTON, PREFIX_NONE}, {UNIT_ID_PASCAL, PREFIX_NONE}, {UNIT_ID_WATT, PREFIX_NONE},
    {UNIT_ID_TESLA, PREFIX_NONE}, {UNIT_ID_PERCENT, PREFIX_NONE}, {UNIT_ID_AMPERE, PREFIX_MILLI},
    {UNIT_ID_AMPERE, PREFIX_NONE}, {UNIT_ID_VOLT, PREFIX_MILLI}, {UNIT_ID_VOLT, PREFIX_NONE},
};

}  // namespace

// ---- free helpers --------------------------------------------------------------------------------

int FindNearestIndex(double value, std::span<const double> values)
{
    if (values.empty()) {
        return -1;
    }
    // The binary search needs ascending values. It finds the first entry that is not below the
    // wanted value, so the nearest one is either this entry or the one before it.
    const auto it = std::lower_bound(values.begin(), values.end(), value);
    if (it == values.end()) {
        return static_cast<int>(values.size()) - 1;
    }
    const int upper = static_cast<int>(it - values.begin());
    // Index 0 has no lower neighbour; returning here also keeps the index upper - 1 below from
    // becoming -1.
    if (*it == value || upper == 0) {
        return upper;
    }
    const double below = value - values[upper - 1];
    const double above = values[upper] - value;
    // With the entries 10 and 20, the value 14 is 4 above the first and 6 below the second, so
    // index 0 wins. A tie such as 15 also goes to the lower entry, because the comparison is
    // strict.
    return above < below ? upper : upper - 1;
}

bool IsForceResponsePair(const Unit& a, const Unit& b)
{
    const Unit g(UNIT_ID_G, PREFIX_NONE);
    const auto forceAndG = [&](const Unit& force, const Unit& response) {
        return force.GetQuantity() == QUANTITY_FORCE && AreConvertible(&response, &g, false, false);
    };
    // Tried both ways round, so it does not matter which of the two channels carries the force.
    return forceAndG(a, b) || forceAndG(b, a);
}

std::int32_t RoundToLine(double value)
{
    // NaN has to be caught first: it fails both range comparisons below and would reach the cast,
    // where the result is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    const double r = std::round(value);  // half away from zero
    // Casting a double outside the int32 range is undefined, so the limits are returned before the
    // cast: 1e12 gives INT32_MAX. Inside the range 2.5 gives 3 and -2.5 gives -3.
    if (r >= static_cast<double>(INT32_MAX)) {
        return INT32_MAX;
    }
    if (r <= static_cast<double>(INT32_MIN)) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(r);
}

// ---- setup and result ----------------------------------------------------------------------------

void GraphPropertiesDlg::Setup(const GraphPropertiesInput& input)
{
    // Null means that the scale has no amplitude type and a linear axis. Both pointers refer to
    // fields of m_settings and are set again by AddScaleRow while the rows are built.
    m_scaleDetectField = nullptr;
    m_scaleAxisKindField = nullptr;
    m_buffer = input.buffer;
    if (m_buffer != nullptr) {
        // The lock covers the copy of the definition and the default line count, so both come from
        // the same state of the buffer. It ends with this block; the code after it works on the
        // copy.
        std::lock_guard lock(m_buffer->Mutex());
        m_definition = m_buffer->GetCurrentSettings();
        m_defaultLineCount = m_buffer->DefaultLineCount();
        // The class of the buffer, not a code in the definition, decides whether IsFrfPair can
        // offer the FRF format row.
        m_frfBuffer = dynamic_cast<const DataBufferFrf*>(m_buffer) != nullptr;
    }
    // Both kinds are kept on purpose: the density and statistics tests use the stored type, while
    // BuildRows selects its row groups by the effective one.
    m_kind = m_definition.dataType;
    m_effectiveKind = m_definition.GetEffectiveKind();
    const std::uint8_t* channel = m_definition.GetChannelConst();
    m_channel = channel != nullptr ? *channel : 0;
    const Unit* measUnit = m_definition.GetUnitConst();
    // In a density graph the measured quantity runs along the X axis, so its unit goes there, and
    // the value axis takes the density unit. In the other kinds the measured unit is the value
    // unit and the X unit stays empty.
    if (m_kind == DATA_TYPE_DENSITY) {
        m_densityXUnit = measUnit != nullptr ? *measUnit : Unit{};
        const Unit* density = m_definition.GetDensityUnit();
        m_valueUnit = density != nullptr ? *density : Unit{};
    } else {
        m_densityXUnit = Unit{};
        m_valueUnit = measUnit != nullptr ? *measUnit : Unit{};
    }
    m_fullSpectrum = m_definition.IsFullSpectrum();
    const std::int32_t* lines = m_definition.GetLinesConst();
    m_lineCountOfMeas = lines != nullptr ? *lines : 0;

    m_settings = input.settings;
    m_statisticsAvailable = input.hasExtraProperty;
    m_cursorLine = input.cursorLine;
    m_firstLine = input.lineMin;
    m_lastLine = input.lineMax;
    // A negative span counts as none. AddCursorRows puts in the default line count when the cursor
    // type needs a span and this one is below 1.
    m_spanLines = std::max(0, input.delta);
    m_lineCount = input.lineSpan;
    m_xUnitText = input.xLabel;
    m_xAxis = input.cursorAxis;
    m_bandFrequencies = input.bandFrequencies;
    m_bandNames = input.bandNames;
    m_secondCursorLine = input.bandCursorLine;
    m_secondFirstLine = input.bandMin;
    m_secondLastLine = input.bandMax;
    m_secondUnitText = input.bandLabel;
    // The axis is taken only when the input has a second cursor. With null, XText gives an empty
    // text and ApplyText ignores an entry for that row.
    m_secondAxis = input.hasBandCursor ? input.bandAxis : nullptr;
    m_trendView = input.historyMode;
    m_maxScaleAllowed = input.mayChangeView;
    m_trendAvailable = input.trendAvailable;
    // FillChoices leaves the maximum mode out of the list when it is not allowed. A stored one is
    // changed to automatic here, so that the dialog opens with a mode that the list contains.
    if (!m_maxScaleAllowed && m_settings.scaleMode == MODE_MAX) {
        m_settings.scaleMode = MODE_AUTO;
    }
    // Starts as changed unless the cursor is automatic; an automatic cursor counts as changed only
    // once ApplyText has taken a text for the cursor row.
    m_cursorChanged = !input.autoCursor;
}

bool RunGraphPropertiesDialog(const GraphPropertiesInput& input, GraphPropertiesResult& result)
{
    GraphPropertiesDlg dlg;
    dlg.Setup(input);
    // When the dialog is not accepted, the result is left as the caller passed it; edits made in
    // the dialog are dropped with its members.
    if (!dlg.DoModal(false)) {
        return false;
    }
    result.cursorChanged = dlg.IsCursorChanged();
    result.cursorLine = dlg.GetCursorLine();
    result.delta = dlg.GetSpanLines();
    result.bandCursorLine = dlg.GetSecondCursorLine();
    result.settings = dlg.GetSettings();
    return true;
}

utils::HookRegistration RegisterGraphPropertiesDialog() { return EditGraphProperties().Register(RunGraphPropertiesDialog); }

// ---- texts ---------------------------------------------------------------------------------------

int GraphPropertiesDlg::ResolvedDetect(std::int32_t detect) const
{
    // Codes 1 to 3 are real amplitude types. Anything else stands for the user's default, which is
    // asked for at each use and never written into the settings here.
    if (detect >= 1 && detect <= 3) {
        return detect;
    }
    const auto ask = UserDefaultAmplitudeType.Get();
    // The hook may be unset or may answer with a code outside 1 to 3; RMS is used in both cases.
    const int d = ask ? ask() : AMPLITUDE_RMS;
    return d >= 1 && d <= 3 ? d : AMPLITUDE_RMS;
}

double GraphPropertiesDlg::DbReferenceOfValueUnit() const
{
    // Without a unit the reference is 1, so a value of 10 reads as 20 dB.
    return m_valueUnit.IsNone() ? 1.0 : GetDbReference(m_valueUnit);
}

std::wstring GraphPropertiesDlg::ScaleUnitText(const Unit* unit) const
{
    if ((m_effectiveKind == DATA_TYPE_WIDEBAND || m_effectiveKind == DATA_TYPE_VFD_BEARING) &&
        m_definition.IsDetectType3Or4()) {
        return {};  // crest factor and kurtosis have no unit
    }
    if (m_effectiveKind == DATA_TYPE_CEPSTRUM) {
        return L"dB";
    }
    const Unit* shown = unit != nullptr && !unit->IsNone() ? unit : nullptr;
    // Declared outside the block below because detectPtr points to it until the label has been
    // formatted.
    int detect = 0;
    const int* detectPtr = nullptr;
    if (m_scaleDetectField != nullptr) {
        detect = ResolvedDetect(*m_scaleDetectField);
        detectPtr = &detect;
    }
    // Without an axis-kind field the label is made for code 0, the linear axis.
    const int axisKind = m_scaleAxisKindField != nullptr ? *m_scaleAxisKindField : 0;
    return FormatUnitLabel(shown, detectPtr, &axisKind, false, false, true);
}

std::wstring GraphPropertiesDlg::ScaleValueText(double value) const
{
    // In dB the amplitude type plays no part, as the detect factor is applied only further down. A
    // value of 0.1 with a reference of 0.001 has a ratio of 100 and shows as 40 dB.
    if (m_scaleAxisKindField != nullptr && *m_scaleAxisKindField == AXIS_DB) {
        return FormatNumber(20.0 * std::log10(value / DbReferenceOfValueUnit()), 3);
    }
    double shown = value;
    if (m_scaleDetectField != nullptr) {
        // Scale values are stored as RMS and converted to the chosen amplitude type only for
        // display. ParseScaleValue applies the opposite factor.
        shown *= AmplitudeTypeFactor(AMPLITUDE_RMS, ResolvedDetect(*m_scaleDetectField));
    }
    return FormatDoubleParam(&shown);
}

double GraphPropertiesDlg::ParseScaleValue(const std::wstring& text, bool negativeAllowed) const
{
    const double v = NumberOf(text);
    // The inverse of the dB branch in ScaleValueText: 40 with a reference of 0.001 gives 0.1. The
    // sign of a dB number is kept, since -20 means a tenth of the reference, and a typed 0 means
    // the reference itself, not a zero scale.
    if (m_scaleAxisKindField != nullptr && *m_scaleAxisKindField == AXIS_DB) {
        return std::pow(10.0, v / 20.0) * DbReferenceOfValueUnit();
    }
    // A minus sign is dropped unless the caller allows it, so -5 becomes 5 on a scale that has no
    // negative side.
    const double signedValue = negativeAllowed ? v : std::fabs(v);
    if (m_scaleDetectField != nullptr) {
        // The arguments are swapped compared with ScaleValueText, which brings the typed number
        // back to RMS. If only one of the two calls changed, the value would drift each time it is
        // shown and entered again.
        return AmplitudeTypeFactor(ResolvedDetect(*m_scaleDetectField), AMPLITUDE_RMS) * signedValue;
    }
    return signedValue;
}

std::wstring GraphPropertiesDlg::ModeText(std::int32_t mode, double value) const
{
    // A user scale shows its number, so the mode value matters here only; for the other modes the
    // callers may pass anything.
    if (mode == MODE_USER) {
        return ScaleValueText(value);
    }
    const auto& t = texts::GraphPropertiesDlg;
    return Pick(mode, {&t.ScaleMax, &t.ScaleAuto, &t.ScaleFix});
}

std::wstring GraphPropertiesDlg::ScaleLabel(int rowId) const
{
    const auto& t = texts::GraphPropertiesDlg;
    switch (rowId) {
    case ROW_X_MIN: return WithUnit(t.XScaleMinimum, ScaleUnitText(&m_densityXUnit));
    case ROW_X_MAX: return WithUnit(t.XScaleMaximum, ScaleUnitText(&m_densityXUnit));
    // The unit comes from the level axis, so PrepareLevelAxis must have configured it for the
    // current settings before this label is built.
    case ROW_SPECTRUM_SCALE: return WithUnit(t.Scale, m_levelAxis.DisplayUnitText());
    default: return WithUnit(t.Scale, ScaleUnitText(&m_valueUnit));
    }
}

double GraphPropertiesDlg::LineStep(const Axe& axis) const
{
    const Transform* t = axis.ScaleTransform();
    // Without a transform one line counts as one unit.
    if (t == nullptr) {
        return 1.0;
    }
    return std::fabs(t->Forward(1.0) - t->Forward(0.0));
}

std::wstring GraphPropertiesDlg::XText(const Axe* axis, std::int32_t line) const
{
    if (axis == nullptr || axis->ScaleTransform() == nullptr) {
        return {};
    }
    std::wstring text;
    FormatFourDecimals(text, axis->ScaleTransform()->Forward(line));
    return text;
}

bool GraphPropertiesDlg::HasBearing() const
{
    const BearingSelection* bearing = GetInstrument().GetChannelStatusRecord(m_channel);
    // A channel without a record and a record of kind 0 both count as having no bearing.
    return bearing != nullptr && bearing->GetKind() != 0;
}

bool GraphPropertiesDlg::IsSpectrumKind() const
{
    switch (m_effectiveKind) {
    // The same codes as the spectrum case in BuildRows. Keep the two lists equal: AddAxisYRow
    // reads the level axis for these kinds, and only AddSpectrumRows prepares it.
    case 4: case 13: case 29: case 48: case 49: case 54: return true;
    default: return false;
    }
}

bool GraphPropertiesDlg::ShowsAmplitudes() const
{
    // The trend view and the actual view keep their choice in separate settings. In the trend view
    // everything but phase shows amplitudes, including the cascade and the spectrograph.
    return m_trendView ? m_settings.spectrumView != TREND_PHASE : m_settings.spectrumView2 == SPEC_AMPLITUDE;
}

bool GraphPropertiesDlg::IsFrfPair() const
{
    if (!m_frfBuffer) {
        return false;
    }
    // The buffer keeps no sensors of its own here: the instrument's current sensors of the two
    // input channels decide, outside the trend view only.
    if (m_trendView) {
        return false;
    }
    const std::uint8_t* c1 = m_definition.GetChannelConst();
    const std::uint8_t* c2 = m_definition.GetChannel2Const();
    if (c1 == nullptr || c2 == nullptr) {
        return false;
    }
    const SensorSettings* a = GetInstrument().GetOwnAcChannel(*c1);
    const SensorSettings* b = GetInstrument().GetOwnAcChannel(*c2);
    // A channel without a sensor leaves its pair undecided, and the format row is then not
    // offered.
    return a != nullptr && b != nullptr && IsForceResponsePair(a->GetUnit(), b->GetUnit());
}

std::wstring GraphPropertiesDlg::FrfFormatText(std::int32_t format) const
{
    const auto& t = texts::GraphPropertiesDlg;
    // This has to be a copy: the units are appended to it below, and the catalogue text must not
    // change.
    std::wstring text = Pick(format, {&t.Default, &t.accelerance, &t.mobility, &t.compliance, &t.dynamicmass,
                                      &t.mechanicalimpedance, &t.dynamicstiffness});
    const std::uint8_t* c1 = m_definition.GetChannelConst();
    const std::uint8_t* c2 = m_definition.GetChannel2Const();
    const SensorSettings* a = c1 != nullptr ? GetInstrument().GetOwnAcChannel(*c1) : nullptr;
    const SensorSettings* b = c2 != nullptr ? GetInstrument().GetOwnAcChannel(*c2) : nullptr;
    if (a != nullptr && b != nullptr) {
        // The unit pair depends on the format and on the sensors now set for the two channels.
        // FillChoices calls this method for each format, so the list shows the same units as the
        // row.
        const auto [numerator, denominator] =
            GetUnitPairForConversion(format, a->GetUnit(), b->GetUnit(), InstrumentGraphProperties(globals));
        // Without a numerator for this format and these sensors the name stands alone, with no
        // unit bracket.
        if (!numerator.IsNone()) {
            text += platform::FormatWide(L" [%s / %s]", UnitToText(&numerator), UnitToText(&denominator));
        }
    }
    return text;
}

std::wstring GraphPropertiesDlg::PrimaryCursorText(std::int32_t value) const
{
    const auto& t = texts::GraphPropertiesDlg;
    // One stored code has several meanings: 1 is B or Y in an orbit, the imaginary part in the
    // real and imaginary view, and the phase in the others. An orbit has two codes and the rest
    // have three, which FillChoices repeats in its count.
    if (m_effectiveKind == DATA_TYPE_ORBIT) {
        if (m_settings.orbitView == 1) {
            return Pick(value, {&t.PrimaryCursorA, &t.PrimaryCursorB});
        }
        return Pick(value, {&t.PrimaryCursorX, &t.PrimaryCursorY});
    }
    if (m_settings.frespView == FRF_REAL_IMAG) {
        return Pick(value, {&t.PrimaryCursorReal, &t.PrimaryCursorImag, &t.PrimaryCursorCoh});
    }
    return Pick(value, {&t.PrimaryCursorAmpl, &t.PrimaryCursorPhase, &t.PrimaryCursorCoh});
}

// ---- row groups ----------------------------------------------------------------------------------

void GraphPropertiesDlg::AddOnOffRow(const std::wstring& label, int id, std::uint8_t& field, bool enabled)
{
    // The row works on the field itself, not on a copy: ApplyChoiceItem finds the new value in
    // m_settings once TakeChoiceKey has run.
    AddValueRow(label, PropertiesOnOff(field), id, field, enabled);
}

void GraphPropertiesDlg::AddScaleRow(bool trendOnly, std::int32_t* detectField, std::int32_t* axisKindField,
                                     bool xRows)
{
    // This return comes before the pointers are set, so a skipped trend-only row leaves them as
    // they were.
    if (trendOnly && !m_trendView) {
        return;
    }
    // Set before the rows are added, because ScaleLabel and ModeText already read them. ApplyText
    // uses them later to parse the number, so the last scale row added decides how the entry is
    // converted.
    m_scaleDetectField = detectField;
    m_scaleAxisKindField = axisKindField;
    if (xRows) {
        AddValueRow(ScaleLabel(ROW_X_MIN), ModeText(m_settings.xMinMode, m_settings.xMinValue), ROW_X_MIN,
                    m_settings.xMinMode);
        AddValueRow(ScaleLabel(ROW_X_MAX), ModeText(m_settings.xMaxMode, m_settings.xMaxValue), ROW_X_MAX,
                    m_settings.xMaxMode);
        return;
    }
    AddValueRow(ScaleLabel(ROW_SCALE), ModeText(m_settings.scaleMode, m_settings.value7), ROW_SCALE,
                m_settings.scaleMode);
}

void GraphPropertiesDlg::AddSpectrumScaleRow()
{
    std::wstring value;
    if (m_settings.scaleMode == MODE_USER) {
        double shown = m_settings.value7;
        // The stored value is in the units of the measurement; the transform of the level axis
        // turns it into what the graph shows. ApplyText goes back through InverseValue.
        if (const Transform* t = m_levelAxis.ScaleTransform()) {
            shown = t->Forward(shown);
        }
        value = FormatDoubleParam(&shown);
    } else {
        value = ModeText(m_settings.scaleMode, 0.0);
    }
    AddValueRow(ScaleLabel(ROW_SPECTRUM_SCALE), value, ROW_SPECTRUM_SCALE, m_settings.scaleMode);
}

void GraphPropertiesDlg::AddCursorPositionRow()
{
    std::wstring value;
    if (!m_bandNames.empty()) {
        const bool inside = m_cursorLine >= 0 && m_cursorLine < static_cast<std::int32_t>(m_bandNames.size());
        value = m_bandNames[inside ? m_cursorLine : 0];
    } else {
        value = XText(m_xAxis, m_cursorLine);
    }
    AddValueRow(platform::FormatWide(L"%s [%s]", texts::GraphPropertiesDlg.CursorPosition, m_xUnitText), value,
                ROW_CURSOR, m_cursorLine);
}

void GraphPropertiesDlg::AddSecondCursorRow()
{
    // This cursor has its own axis, unit and line limits. It serves the time view of spectra and
    // frequency responses, so the main cursor keeps its position when the view changes.
    AddValueRow(platform::FormatWide(L"%s [%s]", texts::GraphPropertiesDlg.CursorPosition, m_secondUnitText),
                XText(m_secondAxis, m_secondCursorLine), ROW_SECOND_CURSOR, m_secondCursorLine);
}

void GraphPropertiesDlg::AddCursorRows(bool spectrumCursor)
{
    // The two settings number their cursors differently: 2 is the sideband cursor in a spectrum
    // but the delta cursor in a time signal. The tests below therefore depend on which setting is
    // read.
    const std::int32_t kind = spectrumCursor ? m_settings.spectrumCursor : m_settings.timeCursor;
    const bool delta = spectrumCursor ? kind == CURSOR_DELTA : kind == TIME_DELTA;
    const bool needsSpan = spectrumCursor ? kind == CURSOR_SIDEBAND || kind == CURSOR_DELTA
                                          : kind == TIME_PERIODIC || kind == TIME_DELTA;
    // A cursor type that has a span cannot work with zero lines, so the default of the buffer
    // takes its place.
    if (needsSpan && m_spanLines < 1) {
        m_spanLines = m_defaultLineCount;
    }
    // The second line of a delta cursor lies m_spanLines after the first and must still be on the
    // graph. With the last line at 400 and a span of 50 the limit is 350, so a cursor at 380 moves
    // to 350.
    const std::int32_t limit = delta ? m_lastLine - m_spanLines : m_lastLine;
    if (m_cursorLine > limit) {
        m_cursorLine = limit;
    }
    if (!m_bandNames.empty() || m_xAxis != nullptr) {
        AddCursorPositionRow();
    }
    if (m_xAxis != nullptr) {
        std::wstring value;
        // The span is kept in lines and shown in axis units: 50 lines with a step of 0.5 read as
        // 25. The row stays visible for cursors without a span but is disabled.
        FormatFourDecimals(value, m_spanLines * LineStep(*m_xAxis));
        AddValueRow(platform::FormatWide(L"%s [%s]", texts::Graph.DeltaX, m_xUnitText), value, ROW_DELTA_X,
                    m_spanLines, needsSpan);
    }
}

void GraphPropertiesDlg::AddTimeRows(bool withTimeView)
{
    const auto& t = texts::GraphPropertiesDlg;
    AddCursorRows(false);
    AddScaleRow(false, nullptr, nullptr, false);
    AddValueRow(t.CursorType, Pick(m_settings.timeCursor, {&t.CursorTypeSingle, &t.CursorTypePeriodic, &t.CursorTypeDelta}),
                ROW_TIME_CURSOR, m_settings.timeCursor);
    if (withTimeView) {
        AddValueRow(t.View, Pick(m_settings.timeView, {&t.TimeViewLinear, &t.TimeViewCircular}), ROW_TIME_VIEW,
                    m_settings.timeView);
    }
    AddValueRow(t.TimeAxisUnit, Pick(m_settings.timeAxisUnit, {&t.timeunit, &t.degrees}), ROW_TIME_AXIS_UNIT,
                m_settings.timeAxisUnit);
}

void GraphPropertiesDlg::AddPeriodRows(bool speed, bool bearing)
{
    const auto& t = texts::GraphPropertiesDlg;
    if (speed) {
        AddOnOffRow(t.SpeedPeriod, ROW_PERIOD, m_settings.periodMarks[0]);
    }
    if (bearing) {
        const bool hasBearing = HasBearing();
        const std::wstring* labels[] = {&t.FTFPeriod, &t.BSF2Period, &t.BPFOPeriod, &t.BPFIPeriod};
        for (int i = 1; i <= 4; ++i) {
            // Mark 0 is the speed and marks 1 to 4 are the bearing periods in label order.
            // ApplyChoiceItem gets the index back as the row id minus ROW_PERIOD, so ids and marks
            // must stay aligned.
            std::uint8_t& flag = m_settings.periodMarks[i];
            // Without a bearing a mark cannot be switched on, but one that is already on keeps its
            // row enabled so that it can be switched off.
            AddOnOffRow(*labels[i - 1], ROW_PERIOD + i, flag, hasBearing || flag != 0);
        }
    }
}

void GraphPropertiesDlg::AddDisplayRows(std::int32_t* detectField, std::int32_t* axisKindField)
{
    if (m_trendView) {
        return;
    }
    const auto& t = texts::GraphPropertiesDlg;
    AddValueRow(t.Display, Pick(m_settings.display, {&t.DisplayValue, &t.DisplayTrend}), ROW_DISPLAY,
                m_settings.display);
    // In the actual view a scale makes sense only when the trend is displayed; for the plain value
    // the row is left out.
    if (m_settings.display == 1) {
        AddScaleRow(false, detectField, axisKindField, false);
    }
}

void GraphPropertiesDlg::AddApsRows()
{
    const auto& t = texts::GraphPropertiesDlg;
    // Changes the setting itself, not just the text: view 0 becomes 1 as soon as the rows are
    // built, and an accepted dialog returns it that way.
    if (m_settings.polarView == 0) {
        m_settings.polarView = 1;
    }
    const auto addView = [&] {
        AddValueRow(t.View,
                    Pick(m_settings.polarView, {&t.ApsViewSingle, &t.ApsViewAps_t, &t.ApsViewAp_s, &t.ApsViewAd_s,
                                                &t.ApsViewPolar, &t.ApsView3D}),
                    ROW_APS_VIEW, m_settings.polarView);
    };
    if (m_trendView) {
        AddScaleRow(true, nullptr, nullptr, false);
        addView();
    } else if (m_trendAvailable) {
        AddValueRow(t.Display, Pick(m_settings.display, {&t.DisplayValue, &t.DisplayTrend}), ROW_DISPLAY,
                    m_settings.display);
        if (m_settings.display == 1) {
            AddScaleRow(false, nullptr, nullptr, false);
            addView();
        }
    }
}

void GraphPropertiesDlg::AddAxisYRow()
{
    std::wstring unit;
    // The extra text names the dB reference, so it is empty for linear and logarithmic axes.
    // Spectra take it from the level axis, which follows the chosen graph unit; other kinds use
    // the value unit, and a frequency response shows none.
    if (m_settings.axisY == AXIS_DB) {
        if (IsSpectrumKind()) {
            unit = m_levelAxis.DisplayUnitText() + L" / " + m_levelAxis.DbReferenceText();
        } else if (m_effectiveKind != DATA_TYPE_FRESP) {
            unit = FormatUnitAndDbReference(m_valueUnit.IsNone() ? nullptr : &m_valueUnit);
        }
    }
    AddValueRow(texts::GraphPropertiesDlg.AxisY, AxisKindText(m_settings.axisY), ROW_AXIS_Y, m_settings.axisY, true,
                unit);
}

void GraphPropertiesDlg::AddDbRangeRow()
{
    AddValueRow(texts::GraphPropertiesDlg.RangeDb, FormatDoubleParam(&m_settings.rangeDb), ROW_DB_RANGE,
                m_settings.rangeDb);
}

void GraphPropertiesDlg::AddDetectRow()
{
    // The row shows the resolved type but holds the stored field, so a setting that follows the
    // user's default keeps doing so until a type is picked.
    const int shown = ResolvedDetect(m_settings.detect);
    AddValueRow(texts::MeasDlg.Detect, GetDetectTypeText(&shown), ROW_DETECT, m_settings.detect);
}

void GraphPropertiesDlg::AddGraphUnitRow()
{
    const Unit& unit = m_settings.graphUnit;
    const bool same = unit.IsNone();
    // An empty graph unit means the unit of the measurement, which is then named in the extra text
    // so that the user still sees what applies.
    AddValueRow(texts::GraphPropertiesDlg.GraphUnit, same ? texts::GraphPropertiesDlg.sameAsMeas : UnitToText(&unit),
                ROW_GRAPH_UNIT, m_settings.graphUnit, true,
                same && !m_valueUnit.IsNone() ? UnitToText(&m_valueUnit) : std::wstring());
}

void GraphPropertiesDlg::PrepareLevelAxis()
{
    AxeSettings amplitude;
    // These pointers refer to members of the dialog, which live as long as m_levelAxis, itself a
    // member.
    amplitude.definition = &m_definition;
    amplitude.unitsTypeRecord = &m_settings;
    amplitude.rangeMode = m_settings.scaleMode == MODE_AUTO ? RangeFixed : RangeData;
    // The top of the axis has to be positive, so a stored value of zero or less is replaced by 1.
    amplitude.top = m_settings.value7 > 0.0 ? m_settings.value7 : 1.0;
    // The code is checked before the cast, as a stored 5 would otherwise become an axis kind that
    // does not exist. It falls back to linear.
    amplitude.scaleKind = m_settings.axisY >= 0 && m_settings.axisY <= 2 ? static_cast<AxeMetrics>(m_settings.axisY)
                                                                          : AxeMetrics::lin;
    amplitude.dynamicRange = m_settings.rangeDb;
    amplitude.densityKind = m_effectiveKind == DATA_TYPE_ORDER_SPECTRUM ? std::min(m_settings.fftOutput, 1)
                                                                         : m_settings.fftOutput;
    amplitude.displayUnit = m_settings.graphUnit;
    // The time view of a spectrum shows a signal, so the amplitude choices made above are
    // overridden: a linear axis, no density and a range taken from the data.
    if (!m_trendView && m_settings.spectrumView2 == SPEC_TIME) {
        amplitude.scaleKind = AxeMetrics::lin;
        amplitude.densityKind = 0;
        amplitude.rangeMode = RangeData;
        m_levelAxis.ConfigureSignal(amplitude);
    } else {
        m_levelAxis.ConfigureAmplitude(amplitude);
    }
}

void GraphPropertiesDlg::AddSpectrumRows()
{
    const auto& t = texts::GraphPropertiesDlg;
    // This has to come first: the scale row and the Y axis row below take their units, and the
    // scale number, from the level axis.
    PrepareLevelAxis();
    bool timeView = false;
    // Keeps the two view settings in step, so that switching between trend and actual view stays
    // on amplitude or phase: trend code 3 pairs with actual code 2. Cascade, spectrograph and time
    // have no partner and leave the other setting alone.
    if (m_trendView) {
        if (m_settings.spectrumView == TREND_AMPLITUDE) {
            m_settings.spectrumView2 = SPEC_AMPLITUDE;
        } else if (m_settings.spectrumView == TREND_PHASE) {
            m_settings.spectrumView2 = SPEC_PHASE;
        }
    } else if (m_settings.spectrumView2 == SPEC_PHASE) {
        m_settings.spectrumView = TREND_PHASE;
    } else if (m_settings.spectrumView2 == SPEC_AMPLITUDE) {
        m_settings.spectrumView = TREND_AMPLITUDE;
    } else if (m_settings.spectrumView2 == SPEC_TIME) {
        timeView = true;
        AddSecondCursorRow();
    }
    // The time view has already added the cursor of its own axis.
    if (!timeView) {
        AddCursorRows(true);
    }
    AddSpectrumScaleRow();
    if (m_trendView) {
        AddValueRow(t.View,
                    Pick(m_settings.spectrumView,
                         {&t.SpecViewAmplitude, &t.SpecViewWaterfall, &t.SpecViewFlat, &t.SpecViewPhase}),
                    ROW_SPECTRUM_TREND_VIEW, m_settings.spectrumView);
    } else {
        AddValueRow(t.View, Pick(m_settings.spectrumView2, {&t.SpecViewAmplitude, &t.SpecViewTime, &t.SpecViewPhase}),
                    ROW_SPECTRUM_VIEW, m_settings.spectrumView2);
    }
    // The remaining rows concern the spectrum itself and mean nothing for a time signal.
    if (timeView) {
        return;
    }
    AddGraphUnitRow();
    const bool amplitudes = ShowsAmplitudes();
    if (amplitudes) {
        // An order spectrum offers only the first two outputs in FillChoices. A density left over
        // from another spectrum, such as code 3, is set back to the amplitude spectrum.
        if (m_effectiveKind == DATA_TYPE_ORDER_SPECTRUM && m_settings.fftOutput > 1) {
            m_settings.fftOutput = 0;
        }
        AddValueRow(t.FftOutput,
                    Pick(m_settings.fftOutput, {&t.AmplitudeSpectrum, &t.PowerSpectrum, &t.AmplitudeSpectralDensity,
                                                &t.PowerSpectralDensity, &t.EnergySpectralDensity}),
                    ROW_FFT_OUTPUT, m_settings.fftOutput);
        if (!m_fullSpectrum) {
            AddValueRow(t.AxisX, AxisKindText(m_settings.axisX), ROW_AXIS_X, m_settings.axisX);
        }
        if (m_settings.spectrumView != TREND_SPECTROGRAPH || !m_trendView) {
            AddAxisYRow();
        }
        // The spectrograph has no Y axis row but always gets the range; other views get it only
        // when the axis is not linear.
        if (m_settings.axisY != AXIS_LIN || (m_trendView && m_settings.spectrumView == TREND_SPECTROGRAPH)) {
            AddDbRangeRow();
        }
    }
    AddValueRow(t.CursorType,
                Pick(m_settings.spectrumCursor,
                     {&t.CursorTypeSingle, &t.CursorTypeHarm, &t.CursorTypeSideband, &t.CursorTypeDelta}),
                ROW_SPECTRUM_CURSOR, m_settings.spectrumCursor);
    if (m_trendView && (m_settings.spectrumView == TREND_CASCADE || m_settings.spectrumView == TREND_SPECTROGRAPH)) {
        AddValueRow(t.AxisZ, Pick(m_settings.axisZ, {&t.AxisZTime, &t.AxisZSpeed, &t.AxisZRegular}), ROW_AXIS_Z,
                    m_settings.axisZ);
        // The drawing order matters only in the cascade, where the spectra stand one behind
        // another.
        if (m_settings.spectrumView == TREND_CASCADE) {
            AddValueRow(t.OrderZ, Pick(m_settings.cascadeOrder, {&t.OrderZFirstInFront, &t.OrderZLastInFront}),
                        ROW_ORDER_Z, m_settings.cascadeOrder);
        }
    }
    if (amplitudes) {
        AddDetectRow();
        AddOnOffRow(texts::GlobalDlg.PeakList, ROW_PEAK_LIST, m_settings.peakList);
        if (!m_fullSpectrum) {
            if (m_effectiveKind == 4 || m_effectiveKind == 29 || m_effectiveKind == 54) {
                AddOnOffRow(t.SynchTable, ROW_SYNCH_TABLE, m_settings.synchTable);
            }
            // As with the period marks, the row stays enabled while the flag is on, so that it can
            // be cleared after the bearing has been removed.
            AddOnOffRow(texts::BearingSettingsDlg.BearingFaults, ROW_BEARING_FAULTS, m_settings.bearingFaults,
                        HasBearing() || m_settings.bearingFaults != 0);
        }
        AddValueRow(t.GraphLines, Pick(m_settings.graphLines, {&t.GraphLinesContinuous, &t.GraphLinesDiscrete}),
                    ROW_GRAPH_LINES, m_settings.graphLines);
    }
}

void GraphPropertiesDlg::AddTableRows()
{
    const auto& t = texts::GraphPropertiesDlg;
    const int count = static_cast<int>(m_settings.tableLines.size());
    for (int n = 0; n < count; ++n) {
        std::wstring value;
        if (m_xAxis != nullptr && m_xAxis->ScaleTransform() != nullptr) {
            value = FormatFourDecimalsText(m_xAxis->ScaleTransform()->Forward(m_settings.tableLines[n]));
        }
        AddValueRow(platform::FormatWide(L"Table %d [%s]", n + 1, m_xUnitText), value, ROW_TABLE + n,
                    m_settings.tableLines[n]);
    }
    (void)t;
    // One row beyond the stored entries lets the user add another: with two entries, Table 3 shows
    // as off. The row needs a field to hold its key, hence this member, and -1 is the key of the
    // off choice.
    m_newTableEntry = -1;
    AddValueRow(platform::FormatWide(L"Table %d [%s]", count + 1, m_xUnitText), texts::Common.off, ROW_TABLE + count,
                m_newTableEntry);
}

void GraphPropertiesDlg::AddFrfRows()
{
    const auto& t = texts::GraphPropertiesDlg;
    // In the time view the X axis is time, so the row for the second cursor replaces the one for
    // the main cursor.
    if (m_settings.frespView == FRF_TIME) {
        AddSecondCursorRow();
    } else {
        AddCursorPositionRow();
    }
    // No detect field is passed, so typed numbers are not converted between amplitude types; only
    // the dB setting of the Y axis affects them.
    AddScaleRow(false, nullptr, &m_settings.axisY, false);
    AddValueRow(t.View,
                Pick(m_settings.frespView, {&t.FrespViewAmplPhase, &t.FrespViewRealImag, &t.FrespViewNyquist,
                                            &t.FrespViewAmpl, &t.FrespViewPhase, &t.FrespViewCoh, &t.FrespViewTime,
                                            &t.FrespViewAmplitudes}),
                ROW_FRF_VIEW, m_settings.frespView);
    if (m_settings.frespView != FRF_TIME) {
        AddValueRow(t.AxisX, AxisKindText(m_settings.axisX), ROW_AXIS_X, m_settings.axisX);
        AddAxisYRow();
        if (m_settings.axisY != AXIS_LIN) {
            AddDbRangeRow();
        }
        AddValueRow(t.PrimaryCursor, PrimaryCursorText(m_settings.primaryCursor), ROW_PRIMARY_CURSOR,
                    m_settings.primaryCursor);
    }
    if (m_settings.frespView == FRF_AMPLITUDES) {
        AddDetectRow();
    }
    if (IsFrfPair()) {
        AddValueRow(t.FrfFormat, FrfFormatText(m_settings.frfFormat), ROW_FRF_FORMAT, m_settings.frfFormat);
    }
    // These two views keep their line style in a setting of their own, which has a third value for
    // both styles. The amplitudes view shares the two-valued setting of the spectra.
    if (m_settings.frespView == FRF_AMPL_PHASE || m_settings.frespView == FRF_AMPL) {
        AddValueRow(t.GraphLines,
                    Pick(m_settings.frespGraphLines, {&t.GraphLinesContinuous, &t.GraphLinesDiscrete, &t.GraphLinesBoth}),
                    ROW_FRF_GRAPH_LINES, m_settings.frespGraphLines);
    } else if (m_settings.frespView == FRF_AMPLITUDES) {
        AddValueRow(t.GraphLines, Pick(m_settings.graphLines, {&t.GraphLinesContinuous, &t.GraphLinesDiscrete}),
                    ROW_GRAPH_LINES, m_settings.graphLines);
    }
    AddTableRows();
}

void GraphPropertiesDlg::AddFilteredOrbitRows()
{
    const auto& t = texts::GraphPropertiesDlg;
    // Detect matters only when the orders are shown. In the orbit view the scale gets no detect
    // field, and its number is shown as stored.
    const bool orders = m_settings.orbitOrdersView == 1;
    AddScaleRow(false, orders ? &m_settings.detect : nullptr, nullptr, false);
    AddValueRow(t.View, Pick(m_settings.orbitOrdersView, {&t.OrbitViewOrbit, &texts::MeasDlg.DataTypeOrders}),
                ROW_ORBIT_ORDERS_VIEW, m_settings.orbitOrdersView);
    if (orders) {
        AddDetectRow();
        return;
    }
    // The kind is checked before the filtered-orbit part of the definition is read below.
    if (m_effectiveKind != DATA_TYPE_FILTERED_ORBIT) {
        return;
    }
    const OrdersParam& selection = m_definition.block.filteredOrbit.orders;
    const auto addOrder = [&](int element) {
        std::uint8_t flag = m_settings.shownOrders[element] ? 1 : 0;
        (void)flag;
        AddValueRow(t.Order + L" " + FormatOrder(element), PropertiesOnOff(m_settings.shownOrders[element] ? 1 : 0),
                    ROW_ORDER + element, m_settings.shownOrders[element]);
    };
    // Element 0 stands for the half order and elements 1 to 10 for the whole ones. The cap at 10
    // matches the eleven row ids that FillChoices recognises: a maximum of 3 with the half order
    // gives four rows, and a maximum of 12 without it gives ten.
    if (selection.halfOrder) {
        addOrder(0);
    }
    for (int order = 1; order <= std::min<int>(selection.maxOrder, 10); ++order) {
        addOrder(order);
    }
}

void GraphPropertiesDlg::AddOverallRows()
{
    std::int32_t* axisKind = &m_settings.axisY;
    if (!m_trendView) {
        if (m_trendAvailable) {
            AddDisplayRows(nullptr, axisKind);
        }
    } else {
        AddScaleRow(true, nullptr, axisKind, false);
        if (m_kind == 1 || m_kind == 53) {
            AddOnOffRow(texts::GraphPropertiesDlg.StatisticsTable, ROW_STATISTICS_TABLE, m_settings.statisticsTable,
                        m_statisticsAvailable);
        }
    }
    // AddScaleRow sets this pointer only when it adds a row. Setting it here makes it follow the Y
    // axis on the paths without a scale row too.
    m_scaleAxisKindField = axisKind;
    AddAxisYRow();
    if (m_trendView && m_settings.axisY != AXIS_LIN) {
        AddDbRangeRow();
    }
}

void GraphPropertiesDlg::AddSoundLevelRows()
{
    const auto scaleGroup = [&] {
        AddScaleRow(false, &m_settings.detect, &m_settings.axisY, false);
        AddAxisYRow();
        if (m_settings.axisY != AXIS_LIN) {
            AddDbRangeRow();
        }
    };
    const auto& t = texts::GraphPropertiesDlg;
    // Each path adds the Y axis row exactly once, either inside scaleGroup or directly.
    if (m_trendView) {
        scaleGroup();
    } else if (m_trendAvailable) {
        AddValueRow(t.Display, Pick(m_settings.display, {&t.DisplayValue, &t.DisplayTrend}), ROW_DISPLAY,
                    m_settings.display);
        if (m_settings.display == 1) {
            scaleGroup();
        } else {
            AddAxisYRow();
        }
    } else {
        AddAxisYRow();
    }
    // A dB value is not converted between amplitude types, so the choice would have no effect on
    // the scale.
    if (m_settings.axisY != AXIS_DB) {
        AddDetectRow();
    }
}

void GraphPropertiesDlg::AddTrendValueRows()
{
    if (!m_trendView) {
        AddDisplayRows(nullptr, nullptr);
        return;
    }
    AddScaleRow(true, nullptr, nullptr, false);
    // Of the kinds handled here, only these have the statistics switch; it is disabled when the
    // input has no statistics.
    if (m_kind == 6 || m_kind == 12 || m_kind == 15 || m_kind == 17) {
        AddOnOffRow(texts::GraphPropertiesDlg.StatisticsTable, ROW_STATISTICS_TABLE, m_settings.statisticsTable,
                    m_statisticsAvailable);
    }
}

// ---- rows per kind -------------------------------------------------------------------------------

void GraphPropertiesDlg::BuildRows()
{
    const auto& t = texts::GraphPropertiesDlg;
    // Tested on the stored type and before the switch, so a density graph gets its value scale and
    // its two X limits whatever its effective kind is.
    if (m_kind == DATA_TYPE_DENSITY) {
        AddScaleRow(false, nullptr, nullptr, false);
        AddScaleRow(false, nullptr, nullptr, true);
        return;
    }
    switch (m_effectiveKind) {
    case 1: case 53:
        AddOverallRows();
        break;
    case 2: case 7: case 14: case 47:
        AddTimeRows(true);
        AddPeriodRows(true, true);
        break;
    case 3:
        AddTimeRows(false);
        AddValueRow(t.View, Pick(m_settings.orbitView, {&t.OrbitViewOrbit, &t.OrbitViewAB, &t.OrbitViewXY}),
                    ROW_ORBIT_VIEW, m_settings.orbitView);
        AddValueRow(t.PrimaryCursor, PrimaryCursorText(m_settings.primaryCursor), ROW_PRIMARY_CURSOR,
                    m_settings.primaryCursor);
        AddPeriodRows(true, false);
        break;
    case 4: case 13: case 29: case 48: case 49: case 54:
        AddSpectrumRows();
        break;
    case 6: case 12: case 15: case 17: case 26: case 27: case 50: case 51:
        AddTrendValueRows();
        break;
    case 9:
        AddScaleRow(false, &m_settings.detect, nullptr, false);
        if (m_trendView || m_trendAvailable) {
            AddValueRow(t.View,
                        Pick(m_settings.polarView, {&t.ApsViewSingle, &t.ApsViewAps_t, &t.ApsViewAp_s, &t.ApsViewAd_s,
                                                    &t.ApsViewPolar, &t.ApsView3D}),
                        ROW_APS_VIEW, m_settings.polarView);
        }
        AddDetectRow();
        // In the trend view the orders table can be changed only with the single view, code 0.
        AddOnOffRow(t.OrdaTable, ROW_ORDERS_TABLE, m_settings.ordersTable,
                    !(m_trendView && m_settings.polarView != 0));
        break;
    case 10:
        AddApsRows();
        AddDetectRow();
        break;
    case 33:
        AddApsRows();
        break;
    case 11:
        AddFrfRows();
        break;
    case 16: {
        const auto addView = [&] {
            AddValueRow(t.View,
                        Pick(m_settings.orbitView, {&t.CenterLineViewCenterline, &t.OrbitViewAB, &t.OrbitViewXY}),
                        ROW_ORBIT_VIEW, m_settings.orbitView);
        };
        if (!m_trendView) {
            AddValueRow(t.Display, Pick(m_settings.display, {&t.DisplayValue, &t.DisplayTrend}), ROW_DISPLAY,
                        m_settings.display);
            if (m_settings.display == 1) {
                AddScaleRow(false, nullptr, nullptr, false);
                addView();
            }
        } else {
            AddScaleRow(true, nullptr, nullptr, false);
            addView();
        }
        break;
    }
    case 19:
        AddCursorPositionRow();
        AddScaleRow(false, &m_settings.detect, &m_settings.axisY, false);
        AddAxisYRow();
        if (m_settings.axisY != AXIS_LIN) {
            AddDbRangeRow();
        }
        if (m_settings.axisY != AXIS_DB) {
            AddDetectRow();
        }
        break;
    case 20: case 21:
        AddSoundLevelRows();
        break;
    case 22:
        AddCursorRows(false);
        AddScaleRow(false, nullptr, nullptr, false);
        AddValueRow(t.CursorType,
                    Pick(m_settings.timeCursor, {&t.CursorTypeSingle, &t.CursorTypePeriodic, &t.CursorTypeDelta}),
                    ROW_TIME_CURSOR, m_settings.timeCursor);
        AddPeriodRows(true, true);
        break;
    case 24: {
        const auto addView = [&] {
            AddValueRow(t.View, Pick(m_settings.phaseShiftView, {&t.PhaseShiftViewLinear, &t.PhaseShiftViewPolar}),
                        ROW_PHASE_SHIFT_VIEW, m_settings.phaseShiftView);
        };
        if (m_trendView) {
            AddScaleRow(true, nullptr, nullptr, false);
            addView();
        } else if (m_trendAvailable) {
            AddValueRow(t.Display, Pick(m_settings.display, {&t.DisplayValue, &t.DisplayTrend}), ROW_DISPLAY,
                        m_settings.display);
            if (m_settings.display == 1) {
                AddScaleRow(false, nullptr, nullptr, false);
                addView();
            }
        }
        break;
    }
    case 28:
        AddFilteredOrbitRows();
        break;
    // Other kinds have no rows, and the dialog stays empty.
    default:
        break;
    }
}

// ---- choices -------------------------------------------------------------------------------------

void GraphPropertiesDlg::FillChoices(int rowId)
{
    const auto& t = texts::GraphPropertiesDlg;
    const auto onOff = [&] {
        AddChoiceItem(texts::Common.on, 0, ON);
        AddChoiceItem(texts::Common.off, 0, OFF);
    };
    // The key of an item is its place in the list. Items below `from` are skipped but still
    // counted, so with `from` 1 the first item offered has the key 1, not 0.
    const auto enumItems = [&](std::initializer_list<const std::wstring*> items, std::int32_t from = 0) {
        std::int32_t v = 0;
        for (const std::wstring* text : items) {
            if (v >= from) {
                AddChoiceItem(*text, 0, v);
            }
            ++v;
        }
    };
    const auto scaleItems = [&] {
        if (m_maxScaleAllowed) {
            AddChoiceItem(t.ScaleMax, 0, MODE_MAX);
        }
        AddChoiceItem(t.ScaleAuto, 0, MODE_AUTO);
        // This item has no key because the user types a number, which arrives in ApplyText.
        AddChoiceItemWithoutValue(t.ScaleFix, TYPE_VALUE_ITEM_ID);
    };
    // The ids of table, order and period rows are a base plus an index, so they are matched as
    // ranges before the switch.
    if (rowId >= ROW_TABLE && rowId < ROW_TABLE_LAST) {
        AddChoiceItem(texts::Common.off, 0, std::int32_t{-1});
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
        return;
    }
    if (rowId >= ROW_ORDER && rowId < ROW_ORDER + 11) {
        // The order rows take true and false as keys, not the ON and OFF values of the other
        // switches.
        AddChoiceItem(texts::Common.on, 0, true);
        AddChoiceItem(texts::Common.off, 0, false);
        return;
    }
    if (rowId >= ROW_PERIOD && rowId < ROW_PERIOD + 5) {
        onOff();
        return;
    }
    switch (rowId) {
    case ROW_SCALE: case ROW_SPECTRUM_SCALE: case ROW_X_MIN: case ROW_X_MAX:
        scaleItems();
        break;
    case ROW_FRF_VIEW: {
        const std::wstring* items[] = {&t.FrespViewAmplPhase, &t.FrespViewRealImag, &t.FrespViewNyquist,
                                       &t.FrespViewAmpl, &t.FrespViewPhase, &t.FrespViewCoh, &t.FrespViewTime,
                                       &t.FrespViewAmplitudes};
        for (std::int32_t v = 0; v < 8; ++v) {
            // In the trend view the last argument is false for codes 6 and 7, the time and
            // amplitudes views.
            AddChoiceItem(*items[v], 0, v, !(m_trendView && v >= FRF_TIME));
        }
        break;
    }
    case ROW_ORBIT_VIEW:
        // Centre line and orbit share one setting; only the name of view 0 differs.
        if (m_effectiveKind == DATA_TYPE_CENTER_LINE) {
            enumItems({&t.CenterLineViewCenterline, &t.OrbitViewAB, &t.OrbitViewXY});
        } else {
            enumItems({&t.OrbitViewOrbit, &t.OrbitViewAB, &t.OrbitViewXY});
        }
        break;
    case ROW_APS_VIEW:
        // With a single measured line the list starts at key 1, which leaves out the single view.
        enumItems({&t.ApsViewSingle, &t.ApsViewAps_t, &t.ApsViewAp_s, &t.ApsViewAd_s, &t.ApsViewPolar, &t.ApsView3D},
                  m_lineCountOfMeas != 1 ? 0 : 1);
        break;
    case ROW_ORBIT_ORDERS_VIEW:
        enumItems({&t.OrbitViewOrbit, &texts::MeasDlg.DataTypeOrders});
        break;
    case ROW_PHASE_SHIFT_VIEW:
        enumItems({&t.PhaseShiftViewLinear, &t.PhaseShiftViewPolar});
        break;
    case ROW_SPECTRUM_TREND_VIEW:
        enumItems({&t.SpecViewAmplitude, &t.SpecViewWaterfall, &t.SpecViewFlat, &t.SpecViewPhase});
        break;
    case ROW_SPECTRUM_VIEW:
        AddChoiceItem(t.SpecViewAmplitude, 0, SPEC_AMPLITUDE);
        // Full and order spectra are not offered the time view. It is listed all the same when it
        // is the current actual view, so that the selected value is always found in the list.
        if ((!m_trendView && m_settings.spectrumView2 == SPEC_TIME) ||
            (!m_fullSpectrum && m_effectiveKind != DATA_TYPE_ORDER_SPECTRUM)) {
            AddChoiceItem(t.SpecViewTime, 0, SPEC_TIME);
        }
        AddChoiceItem(t.SpecViewPhase, 0, SPEC_PHASE);
        break;
    case ROW_TIME_VIEW:
        enumItems({&t.TimeViewLinear, &t.TimeViewCircular});
        break;
    case ROW_AXIS_X:
        enumItems({&t.AxisLinear, &t.AxisLogaritmic});
        break;
    case ROW_AXIS_Y:
        enumItems({&t.AxisLinear, &t.AxisLogaritmic, &t.AxisDb});
        break;
    case ROW_AXIS_Z:
        enumItems({&t.AxisZTime, &t.AxisZSpeed, &t.AxisZRegular});
        break;
    case ROW_ORDER_Z:
        enumItems({&t.OrderZFirstInFront, &t.OrderZLastInFront});
        break;
    case ROW_DB_RANGE:
        for (const double range : {120.0, 100.0, 80.0, 60.0, 40.0, 20.0}) {
            AddChoiceItem(FormatDoubleParam(&range), 0, range);
        }
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
        break;
    case ROW_ORDERS_TABLE: case ROW_BEARING_FAULTS: case ROW_PEAK_LIST: case ROW_SYNCH_TABLE:
    case ROW_STATISTICS_TABLE:
        onOff();
        break;
    case ROW_PRIMARY_CURSOR: {
        // The keys are uint8_t and their number must match the texts in PrimaryCursorText; a third
        // key for an orbit would show the unknown text.
        const int count = m_effectiveKind == DATA_TYPE_ORBIT ? 2 : 3;
        for (std::uint8_t v = 0; v < count; ++v) {
            AddChoiceItem(PrimaryCursorText(v), 0, v);
        }
        break;
    }
    case ROW_SPECTRUM_CURSOR:
        enumItems({&t.CursorTypeSingle, &t.CursorTypeHarm, &t.CursorTypeSideband});
        if (!m_fullSpectrum) {
            AddChoiceItem(t.CursorTypeDelta, 0, CURSOR_DELTA);
        }
        break;
    case ROW_TIME_CURSOR:
        enumItems({&t.CursorTypeSingle, &t.CursorTypePeriodic});
        if (m_kind != DATA_TYPE_TOLVEK_TIME) {
            AddChoiceItem(t.CursorTypeDelta, 0, TIME_DELTA);
        }
        break;
    case ROW_DETECT:
        // RMS is listed first although its code is 3. The codes are the ones that ResolvedDetect
        // accepts.
        AddChoiceItem(texts::MeasDlg.DetectRMS, 0, std::int32_t{3});
        AddChoiceItem(texts::MeasDlg.Detect0P, 0, std::int32_t{1});
        AddChoiceItem(texts::MeasDlg.DetectPP, 0, std::int32_t{2});
        break;
    case ROW_DISPLAY:
        enumItems({&t.DisplayValue, &t.DisplayTrend});
        break;
    case ROW_GRAPH_LINES:
        enumItems({&t.GraphLinesContinuous, &t.GraphLinesDiscrete});
        break;
    case ROW_FRF_GRAPH_LINES:
        enumItems({&t.GraphLinesContinuous, &t.GraphLinesDiscrete, &t.GraphLinesBoth});
        break;
    case ROW_FFT_OUTPUT:
        // The shorter list agrees with AddSpectrumRows, which resets higher outputs for an order
        // spectrum.
        enumItems(m_effectiveKind == DATA_TYPE_ORDER_SPECTRUM
                      ? std::initializer_list<const std::wstring*>{&t.AmplitudeSpectrum, &t.PowerSpectrum}
                      : std::initializer_list<const std::wstring*>{&t.AmplitudeSpectrum, &t.PowerSpectrum,
                                                                   &t.AmplitudeSpectralDensity,
                                                                   &t.PowerSpectralDensity, &t.EnergySpectralDensity});
        break;
    case ROW_GRAPH_UNIT: {
        AddChoiceItem(t.sameAsMeas, 0, Unit{});
        const bool steps = m_effectiveKind == DATA_TYPE_SPEC || m_effectiveKind == DATA_TYPE_ORDER_SPECTRUM;
        for (const Unit& candidate : GRAPH_UNIT_CANDIDATES) {
            // A candidate must belong to the user's unit system and be convertible from the
            // measured unit. The second test needs the value unit that Setup stored.
            if (candidate.BelongsToSystem(globals.unitsType) &&
                AreConvertible(&m_valueUnit, &candidate, steps, steps)) {
                AddChoiceItem(UnitToText(&candidate), 0, candidate);
            }
        }
        break;
    }
    case ROW_FRF_FORMAT:
        for (std::int32_t v = 0; v < 7; ++v) {
            AddChoiceItem(FrfFormatText(v), 0, v);
        }
        break;
    case ROW_TIME_AXIS_UNIT:
        enumItems({&t.timeunit, &t.degrees});
        break;
    default:
        break;
    }
}

// ---- entry ---------------------------------------------------------------------------------------

std::wstring GraphPropertiesDlg::GetRowLabel()
{
    const int rowId = GetRowId(GetSelectedIndex());
    switch (rowId) {
    case ROW_SCALE: case ROW_X_MIN: case ROW_X_MAX: case ROW_SPECTRUM_SCALE:
        // Built again for the entry, so that the label names the unit in which ApplyText will read
        // the number.
        return ScaleLabel(rowId);
    default:
        return ModalParamDlg::GetRowLabel();
    }
}

std::wstring GraphPropertiesDlg::GetInitialEditText()
{
    const int rowId = GetRowId(GetSelectedIndex());
    if (rowId == ROW_SCALE) {
        // The row may show only a mode name such as automatic. The entry starts from the stored
        // number instead, in the same units in which it will be parsed.
        return ScaleValueText(m_settings.value7);
    }
    if (rowId == ROW_SPECTRUM_SCALE) {
        double shown = m_settings.value7;
        if (const Transform* t = m_levelAxis.ScaleTransform()) {
            shown = t->Forward(shown);
        }
        return FormatDoubleParam(&shown);
    }
    return ModalParamDlg::GetInitialEditText();
}

void GraphPropertiesDlg::ApplyText(const std::wstring& text, int rowId)
{
    const double number = NumberOf(text);
    // A typed line is limited in double first: a huge number must neither overflow nor index
    // beyond the graph's lines.
    const auto clampLine = [](double line, std::int32_t first, std::int32_t last) {
        const double limited = std::clamp(line, static_cast<double>(first), static_cast<double>(std::max(first, last)));
        return RoundToLine(limited);
    };
    if (rowId == ROW_CURSOR) {
        m_cursorChanged = true;
        if (!m_bandFrequencies.empty()) {
            m_cursorLine = clampLine(FindNearestIndex(number, m_bandFrequencies), m_firstLine, m_lastLine);
        } else if (m_xAxis != nullptr) {
            m_cursorLine = clampLine(m_xAxis->InverseValue(number), m_firstLine, m_lastLine);
        }
        return;
    }
    if (rowId == ROW_SECOND_CURSOR) {
        if (m_secondAxis != nullptr) {
            m_secondCursorLine = clampLine(m_secondAxis->InverseValue(number), m_secondFirstLine, m_secondLastLine);
        }
        return;
    }
    if (rowId == ROW_DELTA_X) {
        if (m_xAxis != nullptr) {
            const double step = LineStep(*m_xAxis);
            // Turns the typed distance into lines: 24.8 with a step of 0.5 is 49.6 and becomes 50
            // lines. The limits below keep at least one line and at most the line count of the
            // graph, so typing 0 gives a span of 1.
            const double n = step > 0.0 ? std::fabs(number) / step : 1.0;
            const double limited = std::min(std::max(std::round(n), 1.0), static_cast<double>(std::max(1, m_lineCount)));
            m_spanLines = RoundToLine(limited);
        }
        return;
    }
    if (rowId == ROW_SCALE || rowId == ROW_SPECTRUM_SCALE) {
        // Each row is read back the way it was shown: the plain scale through its detect and dB
        // fields, the spectrum scale through the level axis.
        const double v = rowId == ROW_SCALE ? ParseScaleValue(text, false) : m_levelAxis.InverseValue(number);
        if (v != 0.0) {
            m_settings.value7 = v;
            m_settings.scaleMode = MODE_USER;
        } else {
            m_settings.scaleMode = MODE_MAX;
        }
        return;
    }
    if (rowId == ROW_DB_RANGE) {
        const double v = std::fabs(number);
        // The sign is ignored, so -60 sets 60. Zero is refused with a message, and the old range
        // stays.
        if (v != 0.0) {
            m_settings.rangeDb = v;
        } else {
            widgets::ShowInvalidValueMessage(texts::GraphPropertiesDlg.RangeDb, text);
        }
        return;
    }
    if (rowId == ROW_X_MIN || rowId == ROW_X_MAX) {
        // Only the density of a DC measurement can have X limits below zero; elsewhere the minus
        // sign is dropped.
        const bool negative = m_kind == DATA_TYPE_DENSITY && m_definition.baseDataType == DATA_TYPE_DC;
        const double v = ParseScaleValue(text, negative);
        // References let both limits share the code below; mode and value must belong to the same
        // row.
        std::int32_t& mode = rowId == ROW_X_MIN ? m_settings.xMinMode : m_settings.xMaxMode;
        double& value = rowId == ROW_X_MIN ? m_settings.xMinValue : m_settings.xMaxValue;
        if (v != 0.0) {
            value = v;
            mode = MODE_USER;
        } else {
            mode = MODE_MAX;
        }
        return;
    }
    if (rowId >= ROW_TABLE && rowId < ROW_TABLE_LAST) {
        const std::size_t n = static_cast<std::size_t>(rowId - ROW_TABLE);
        // The row after the last entry has an index equal to the size, so typing there makes the
        // list one longer. The new entry holds 0 until it is set below.
        if (n >= m_settings.tableLines.size()) {
            m_settings.tableLines.resize(n + 1, 0);
        }
        // The graph indexes its lines with the entry: keep it inside the line window.
        if (!m_bandFrequencies.empty()) {
            m_settings.tableLines[n] = clampLine(FindNearestIndex(number, m_bandFrequencies), m_firstLine, m_lastLine);
        } else if (m_xAxis != nullptr) {
            m_settings.tableLines[n] = clampLine(m_xAxis->InverseValue(number), m_firstLine, m_lastLine);
        }
        return;
    }
}

void GraphPropertiesDlg::ApplyChoiceItem()
{
    // This has to come first: it stores the chosen key in the field of the row, and the tests
    // below read the new value.
    TakeChoiceKey();
    const int rowId = GetRowId(GetEditedRowIndex());
    // Peak list and synch table exclude each other: switching one on clears the other, while
    // switching one off changes nothing else.
    if (rowId == ROW_PEAK_LIST && m_settings.peakList) {
        m_settings.synchTable = OFF;
    } else if (rowId == ROW_SYNCH_TABLE && m_settings.synchTable) {
        m_settings.peakList = OFF;
    } else if (rowId >= ROW_PERIOD && rowId < ROW_PERIOD + 5) {
        const int i = rowId - ROW_PERIOD;
        // Only one period can be marked at a time. ClearMarks also removes the mark just chosen,
        // so it is set again afterwards.
        if (m_settings.periodMarks[i]) {
            m_settings.ClearMarks();
            m_settings.periodMarks[i] = ON;
        }
    } else if (rowId >= ROW_TABLE && rowId < ROW_TABLE_LAST) {
        const std::size_t n = static_cast<std::size_t>(rowId - ROW_TABLE);
        // The off choice removes this entry and the ones after it, so the list has no gaps: with
        // four entries, off at Table 2 leaves one. The -1 stored by TakeChoiceKey goes with it.
        // For the extra row at the end there is nothing to remove.
        if (n < m_settings.tableLines.size()) {
            m_settings.tableLines.resize(n);
        }
    }
}
