/*
 * Binds enumerated settings to their display names, value names and accepted values, mostly by
 * handing constant tables to a base constructor that keeps references to them. Some kinds add
 * logic: sampling and value type depend on a creator's flag, the component row follows another
 * parameter, the window produces child rows, and the octave range composes its text from band
 * edges and a unit factor. The constants of the sampling section also serve the component and
 * window kinds further down.
 */
#include "params/ParamEnumKinds.hpp"

#include "params/ParamTextDictionary.hpp"
#include "utils/FormatNumberSignificant.hpp"

#include <cmath>

namespace k6120 {

using namespace paramTables;
using namespace paramTexts;

ParamDstDetectType::ParamDstDetectType(DetectTypes* dst)
    : ParamDstEnumFixed<DetectTypes>(dst, MeasDlg_Detect, DetectTypeNames(), DetectTypeValues())
{
}

std::wstring ParamDstDetectType::GetShortLabel() const { return std::wstring(ShortLabelDetectType); }

ParamDstDetectTypeTolvek::ParamDstDetectTypeTolvek(TolvekDetectType* dst)
    : ParamDstEnumFixed<TolvekDetectType>(dst, MeasDlg_Detect, TolvekDetectTypeNames(), TolvekDetectTypeValues())
{
}

ParamDstAutocor::ParamDstAutocor(Autocorr* dst)
    : ParamDstEnumFixed<Autocorr>(dst, AutocorrelationName, AutocorrNames(), AutocorrValues())
{
}

ParamDstStatAvg::ParamDstStatAvg(StatAveragingTypes* dst)
    : ParamDstEnumFixed<StatAveragingTypes>(dst, MeasDlg_AvgType, StatAveragingNames(), StatAveragingValues())
{
}

// The flag picks one of two lists, while the value names are the same for both. The base keeps a
// reference to the chosen list and not a copy, so the list must outlive the parameter.
ParamDstSpecAvg::ParamDstSpecAvg(SpecAveragingTypes* dst, bool exponentialAllowed)
    : ParamDstEnumFixed<SpecAveragingTypes>(dst, MeasDlg_AvgType, SpecAveragingNames(),
                                            exponentialAllowed ? SpecAveragingFull() : SpecAveragingShort())
{
}

ParamDstSpecAvgEx::ParamDstSpecAvgEx(SpecAveragingTypesEx* dst, bool exponentialAllowed)
    : ParamDstEnumFixed<SpecAveragingTypesEx>(dst, MeasDlg_AvgType, SpecAveragingExNames(),
                                              exponentialAllowed ? SpecAveragingExFull() : SpecAveragingExShort())
{
}

ParamDstFrespResult::ParamDstFrespResult(FrespResult* dst)
    : ParamDstEnumFixed<FrespResult>(dst, MeasDlg_FrespResultType, FrespResultNames(), FrespResultValues())
{
}

ParamDstOctResolution::ParamDstOctResolution(OctResolutions* dst)
    : ParamDstEnumFixed<OctResolutions>(dst, MeasDlg_OctResolution, OctResolutionNames(), OctResolutionValues())
{
}

ParamDstOctWeighting::ParamDstOctWeighting(OctWeightings* dst)
    : ParamDstEnumFixed<OctWeightings>(dst, MeasDlg_OctFrequencyWeighting, OctWeightingNames(), OctWeightingValues())
{
}

ParamDstStartOfRec::ParamDstStartOfRec(KM7_RecorderTrigger* dst)
    : ParamDstEnumFixed<KM7_RecorderTrigger>(dst, RecordDlg_RecTrigger, RecorderTriggerNames(),
                                             RecorderTriggerValues())
{
}

// ----- sampling -----

namespace {
// These constants repeat single values of the tables so that the conditions below can name them.
// Renumbering a table without them would make those conditions test the wrong value.
constexpr Sampling SAMPLING_FAST = 1;
constexpr ValueTypes VALUE_TYPE_UNDEF = 0;
constexpr ValueTypes VALUE_TYPE_RMS = 3;
// Zero is also the default ParamDstEnumFixed gives, so a detection type at its default keeps the
// component row shown.
constexpr DetectTypes DETECT_RMS = 0;
constexpr SpecWindows WINDOW_TRANSIENT = 2;
constexpr SpecWindows WINDOW_EXPONENTIAL = 3;
}  // namespace

ParamDstSampling::ParamDstSampling(Sampling* dst, bool fastAllowed)
    : ParamDstEnumFixed<Sampling>(dst, MeasDlg_Sampling, SamplingNames(), SamplingValues()), m_fastAllowed(fastAllowed)
{
}

// Without the second condition a stored fast value would stay in force with no row to show it or
// to change it back.
bool ParamDstSampling::IsShown() const { return m_fastAllowed || Get() == SAMPLING_FAST; }

void ParamDstSampling::Validate(const Sampling& v) const
{
    // Has to be tested here, because the base gets the same allowed list whatever the flag says
    // and knows nothing of it. With the flag off, the value 1 throws before the base is asked.
    if (!m_fastAllowed && v == SAMPLING_FAST) {
        throw Exceptions::InvalidValue(*this);
    }
    ParamDstEnumFixed<Sampling>::Validate(v);
}

// ----- value type -----

ParamDstValueType::ParamDstValueType(ValueTypes* dst, bool undefAllowed)
    : ParamDstEnumFixed<ValueTypes>(dst, MeasDlg_Detect, ValueTypeNames(),
                                    undefAllowed ? ValueTypesFull() : ValueTypesShort()),
      m_undefAllowed(undefAllowed)
{
}

// Gives the short list even when "undef" is accepted, so that value can be held without being
// among the choices.
const std::vector<ValueTypes>& ParamDstValueType::GetListedValues() const { return ValueTypesShort(); }

// The default must itself be an accepted value: "undef" is one only with the flag, so without it
// the default is 3, RMS.
ValueTypes ParamDstValueType::GetDefault() const { return m_undefAllowed ? VALUE_TYPE_UNDEF : VALUE_TYPE_RMS; }

// ----- graph settings -----

ParamDstAxeMetrics::ParamDstAxeMetrics(AxeMetricsField* dst, const ParamText& name,
                                       const std::vector<AxeMetricsField>& allowed)
    : ParamDstEnumFixed<AxeMetricsField>(dst, name, AxeMetricsNames(), allowed)
{
}

ParamDstAxeX::ParamDstAxeX(AxeMetricsField* dst) : ParamDstAxeMetrics(dst, GraphPropertiesDlg_AxisX, AxeXValues()) {}

ParamDstAxeY::ParamDstAxeY(AxeMetricsField* dst) : ParamDstAxeMetrics(dst, GraphPropertiesDlg_AxisY, AxeYValues()) {}

ParamDstGraphLines::ParamDstGraphLines(GraphLines* dst)
    : ParamDstEnumFixed<GraphLines>(dst, GraphPropertiesDlg_GraphLines, GraphLinesNames(), GraphLinesValues())
{
}

ParamDstPointDirection::ParamDstPointDirection(PointDirection* dst)
    : ParamDstEnumFixed<PointDirection>(dst, MeasDlg_PointDirection, PointDirectionNames(), PointDirectionValues())
{
}

ParamDstSeverityType::ParamDstSeverityType(SeverityType* dst)
    : ParamDstEnumFixed<SeverityType>(dst, SeverityTypeName, SeverityTypeNames(), SeverityTypeValues())
{
}

// ----- component -----

ParamDstComponent::ParamDstComponent(Component* dst, std::shared_ptr<ParamDstDetectType> controller)
    : ParamDstEnumFixed<Component>(dst, MeasDlg_Component, ComponentNames(), ComponentValues()),
      m_controller(std::move(controller))
{
}

// The controller is read on each call, so the row follows later changes of the detection type.
// With no controller it stays shown.
bool ParamDstComponent::IsShown() const { return m_controller == nullptr || m_controller->Get() == DETECT_RMS; }

// ----- window -----

namespace {

// Lets the constructor test the pointer within its initializer list: the base is built first and
// already needs GetTypeField(), so a test in the constructor body would come after the
// dereference.
MeasWindow* CheckedWindow(MeasWindow* window)
{
    if (window == nullptr) {
        throw std::invalid_argument("ParamDstWindow: no window record");
    }
    return window;
}

}  // namespace

// The base edits just the type field inside the record; m_window keeps the whole record for
// GetChildren. The number format is copied and the limit function moved in, so the caller need not
// keep either.
ParamDstWindow::ParamDstWindow(MeasWindow* windowSettings, const ParamNumberFormat& numberFormat,
                               std::function<double()> childLimit)
    : ParamDstEnumFixed<SpecWindows>(CheckedWindow(windowSettings)->GetTypeField(), MeasDlg_Win, WindowNames(),
                                     WindowValues()),
      m_window(windowSettings),
      m_numberFormat(numberFormat),
      m_childLimit(std::move(childLimit))
{
}

ParamList ParamDstWindow::GetChildren() const
{
    const SpecWindows type = Get();
    if (type != WINDOW_TRANSIENT && type != WINDOW_EXPONENTIAL) {
        return {};
    }
    float* shift = m_window->GetShift();
    float* length = m_window->GetLength();
    // Both rows are made or neither: a record that gives no pointer for one of them has no
    // children.
    if (shift == nullptr || length == nullptr) {
        return {};
    }
    // The rows are bound straight to the record's fields through these pointers, and each gets its
    // own copy of the limit function.
    return {std::make_shared<ParamDstShift>(shift, m_numberFormat, m_childLimit),
            std::make_shared<ParamDstLength>(length, m_numberFormat, m_childLimit)};
}

// ----- density interval -----

ParamDstDensityInterval::ParamDstDensityInterval(DensityInterval* dst)
    : ParamDstEnum3<DensityInterval>(dst, &MeasDlg_Interval)
{
}

const std::vector<DensityInterval>& ParamDstDensityInterval::GetAllowedValues() const
{
    return DensityIntervalValues();
}

const ParamDstDensityInterval::NameMap& ParamDstDensityInterval::GetNameMap() const { return DensityIntervalNames(); }

// ----- octave range -----

ParamDstOctRange::ParamDstOctRange(OctRanges* dst, const ParamFreqUnit& unit)
    : ParamDstEnum2<OctRanges>(dst, &MeasDlg_OctFreqRange), m_unit(unit)
{
}

const std::vector<OctRanges>& ParamDstOctRange::GetAllowedValues() const { return OctRangeValues(); }

// Looks the value up in two tables. One that has only a lower or only an upper edge counts as
// undefined, since half a range cannot be shown.
std::wstring ParamDstOctRange::GetText(const OctRanges& v) const
{
    const auto& lower = OctRangeLower();
    const auto& upper = OctRangeUpper();
    const auto low = lower.find(v);
    const auto high = upper.find(v);
    if (low == lower.end() || high == upper.end()) {
        return std::wstring(UndefinedValueName().Text());
    }
    // The factor's whole part (60.9 counts as 60); one no integer holds counts as 1.
    const double whole = std::trunc(m_unit.factor);
    // The comparison is false for NaN as well, which then also counts as 1. The cast thus sees
    // only numbers it can represent; converting any other double would be undefined.
    const std::int64_t m = std::fabs(whole) < 2147483648.0 ? static_cast<std::int64_t>(whole) : 1;
    // With edges 16 and 16000, a factor of 1 gives "16-16000" and a factor of 60 gives
    // "960-960000".
    return NumberToText(static_cast<int>(m * low->second)) + L"-" + NumberToText(static_cast<int>(m * high->second));
}

std::wstring ParamDstOctRange::GetNameIn(bool english) const
{
    const std::wstring name(english ? MeasDlg_OctFreqRange.English() : MeasDlg_OctFreqRange.Text());
    // The text pointer may be null, so it is read only when set; otherwise NoUnitText goes into
    // the name.
    return FormatValueWithUnit(name, m_unit.text != nullptr ? std::wstring_view(*m_unit.text) : NoUnitText);
}

}  // namespace k6120
