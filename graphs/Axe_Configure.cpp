/*
 * Sets up an axis for amplitudes, trends or plain signals from one settings record. Each
 * configuration settles the units and factors, hands them over as one set to be compared with the
 * stored state, then builds the texts and finally sets the range. The comparison decides whether
 * the zoom is reset, the axis merely updated, or neither. Texts come after that step because the
 * title reads the scale kind and dB reference it has just stored. Without a measurement definition
 * the axis keeps its previous configuration.
 */
#include "graphs/Axe.hpp"

#include "instrument/GraphSettings.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/ValueConversion.hpp"
#include "units/ValueHelpers.hpp"

#include <cmath>

namespace k6120 {

namespace {

std::wstring UnitText(const Unit& unit)
{
    std::wstring text;
    PrintUnitText(text, &unit);
    return text;
}

// Three significant digits; small references in the exponent form ("1e-06"), never as "0.000".
std::wstring Reference3(double reference) { return FormatNumber(reference, 3, true, true, true); }

// The measurement kind whose trend values carry no detection.
constexpr std::int32_t KIND_WITHOUT_DETECTION = 33;

// The record takes precedence, with the default as its fallback. Only without a record is a
// default of 0 replaced by 3.
std::int32_t UnitsTypeOf(const AxeSettings& settings)
{
    if (settings.unitsTypeRecord) {
        return GetUnitsTypeOrDefault(*settings.unitsTypeRecord, settings.defaultUnitsType);
    }
    return settings.defaultUnitsType != 0 ? settings.defaultUnitsType : 3;
}

// The bandwidth factor of the measurement's time window; 1 without a window.
double WindowFactor(const DataCellTypeParam& definition)
{
    const std::int32_t* type = definition.GetWindowType();
    return type ? GetWindowBandwidthFactor(*type) : 1.0;
}

}  // namespace

std::wstring Axe::ReferenceText() const { return m_displayUnitText + L" / " + Reference3(m_dbReference); }

std::wstring Axe::DbReferenceText() const { return Reference3(m_dbReference); }

double Axe::InverseValue(double value) const
{
    // DBL_MAX marks a missing value and must pass through unscaled; without a transform the value
    // is returned as it is.
    if (value >= DBL_MAX || m_scaleTransform == nullptr) {
        return value;
    }
    return m_scaleTransform->Inverse(value);
}

// Compares first and assigns afterwards: moving an assignment above the comparisons would hide the
// change it brings. The signal unit is stored but not compared, so a change in it alone triggers
// neither a zoom reset nor an update.
void Axe::ApplyConfiguration(const Configured& c, const Unit& signal, const Unit& display)
{
    // Has to run while m_conversionOrder still holds the previous order.
    if (c.order != m_conversionOrder) {
        ResetAutoRange();
    }
    const bool relativeChanged = c.relativeDb != m_relativeDb;
    const bool full = relativeChanged || !(display == m_displayUnit) || c.kind != m_scaleKind ||
                      c.mode != m_rangeMode || c.squared != m_squared || c.phase != m_phase || c.gain != m_gain ||
                      c.offset != m_offset || c.order != m_conversionOrder || c.dbReference != m_dbReference ||
                      c.dynamicRange != m_dynamicRange;
    const bool factors = c.unitFactor != m_unitFactor || c.densityFactor != m_densityFactor;
    m_signalUnit = signal;
    m_displayUnit = display;
    m_scaleKind = c.kind;
    m_rangeMode = c.mode;
    m_phase = c.phase;
    m_squared = c.squared;
    m_gain = c.gain;
    m_offset = c.offset;
    m_conversionOrder = c.order;
    m_dbReference = c.dbReference;
    m_dynamicRange = c.dynamicRange;
    m_unitFactor = c.unitFactor;
    m_densityFactor = c.densityFactor;
    m_relativeDb = c.relativeDb;
    // A full change takes precedence, so Update is called here only when nothing but the unit or
    // density factor differs. Those two rescale the values without giving up the user's zoom.
    if (full) {
        ResetZoom();
    } else if (factors) {
        Update();
    }
}

void Axe::ConfigureAmplitude(const AxeSettings& settings)
{
    if (!settings.definition) {
        return;
    }
    const DataCellTypeParam& definition = *settings.definition;
    const Unit signal = definition.GetUnitOrNone();
    Unit display = settings.displayUnit.IsNone() ? signal : settings.displayUnit;
    double gain = 1.0, offset = 0.0;
    int order = 0;
    // When the units cannot be converted, the axis shows the signal unit with an identity
    // conversion. All four values are reset together so that the unit text, dB reference and
    // factors stay consistent.
    if (!GetConversionEx(signal, display, gain, offset, order)) {
        display = signal;
        gain = 1.0;
        offset = 0.0;
        order = 0;
    }
    const std::int32_t unitsType = UnitsTypeOf(settings);
    double k = AmplitudeTypeFactor(AMPLITUDE_RMS, unitsType);
    const double lineSpacing = definition.GetAxisStep();
    // Line spacing times the window's bandwidth factor is the effective bandwidth of one line: 2
    // Hz with a factor of 1.5 gives m = 3.
    const double m = lineSpacing * WindowFactor(definition);
    bool squared = false;
    double t = 1.0;
    // The chosen kind must agree with the unit text built further down. For m = 3, kind 2 divides
    // by the root, about 1.73, and kinds 3 and 4 by 3. Kind 4 also divides k by the line spacing,
    // unless that is 0.
    switch (settings.densityKind) {
    case 1: squared = true; break;
    case 2: t = std::sqrt(m); break;
    case 3: squared = true, t = m; break;
    case 4:
        squared = true, t = m;
        k = lineSpacing != 0 ? k / lineSpacing : k;
        break;
    default: break;
    }
    // Written as a negation so that NaN is caught along with zero and negative values; k / t below
    // would otherwise spoil the factor.
    if (!(t > 0) || !std::isfinite(t)) {
        t = 1.0;  // a kind without a resolution has nothing to normalise
    }
    const Configured c{settings.scaleKind, settings.rangeMode, false, squared, settings.relativeDb, gain, offset,
                       GetDbReference(display), settings.dynamicRange, k / t, t, order};
    ApplyConfiguration(c, signal, display);

    m_signalUnitText = UnitText(signal);
    const std::wstring u = UnitText(display);
    switch (settings.densityKind) {
    case 1: m_displayUnitText = L"(" + u + L")\u00B2"; break;
    case 2: m_displayUnitText = u + L"/\u221AHz"; break;
    case 3: m_displayUnitText = L"(" + u + L")\u00B2/Hz"; break;
    case 4: m_displayUnitText = L"(" + u + L")\u00B2s/Hz"; break;
    default: m_displayUnitText = u; break;
    }
    // The detection type becomes part of the unit text itself, so ReferenceText and the dB title
    // below show it too.
    m_displayUnitText += L" " + GetDetectTypeText(&unitsType);
    if (m_scaleKind == AxeMetrics::dB) {
        m_title = L"dB";
        // Relative dB has no absolute reference to name, so the title stays at the bare "dB".
        if (!m_relativeDb) {
            m_title += L" (" + m_displayUnitText + L" / " + Reference3(m_dbReference) + L")";
        }
    } else {
        m_title = m_displayUnitText;
    }
    // Amplitudes start at 0. The range is set last, after a possible zoom reset.
    SetRange(0, settings.top);
}

// Uses the same unit fallback as the amplitude axis, but is fixed to a linear scale without
// squaring or density, so the density factor is 1.
void Axe::ConfigureTrend(const AxeSettings& settings)
{
    if (!settings.definition) {
        return;
    }
    const DataCellTypeParam& definition = *settings.definition;
    const Unit signal = definition.GetUnitOrNone();
    Unit display = settings.displayUnit.IsNone() ? signal : settings.displayUnit;
    double gain = 1.0, offset = 0.0;
    int order = 0;
    if (!GetConversionEx(signal, display, gain, offset, order)) {
        display = signal;
        gain = 1.0;
        offset = 0.0;
        order = 0;
    }
    const bool withoutDetection = definition.dataType == KIND_WITHOUT_DETECTION;
    const std::int32_t unitsType = UnitsTypeOf(settings);
    // Values without detection must not be rescaled from RMS, so their factor is 1 and the title
    // names no detection type.
    const double k = withoutDetection ? 1.0 : AmplitudeTypeFactor(AMPLITUDE_RMS, unitsType);
    const Configured c{AxeMetrics::lin, settings.rangeMode, false, false, false, gain, offset,
                       GetDbReference(display), settings.dynamicRange, k, 1.0, order};
    ApplyConfiguration(c, signal, display);
    m_signalUnitText = UnitText(signal);
    m_displayUnitText = UnitText(display);
    m_title = m_displayUnitText;
    if (!withoutDetection) {
        // Added to the title only; unlike on the amplitude axis, the unit text stays bare.
        m_title += L" " + GetDetectTypeText(&unitsType);
    }
    SetRange(0, settings.top);
}

void Axe::ConfigureSignal(const AxeSettings& settings)
{
    if (!settings.definition) {
        return;
    }
    const Unit signal = settings.definition->GetUnitOrNone();
    // Signals are shown in their own unit, hence gain 1, offset 0 and order 0. The current
    // m_relativeDb is passed back so that this flag never counts as a change and resets the zoom.
    const Configured c{AxeMetrics::lin, settings.rangeMode, false, false, m_relativeDb, 1.0, 0.0,
                       GetDbReference(signal), settings.dynamicRange, 1.0, 1.0, 0};
    ApplyConfiguration(c, signal, signal);
    m_signalUnitText = UnitText(signal);
    m_displayUnitText = m_signalUnitText;
    m_title = m_signalUnitText;
    // Signals swing both ways, so the range is symmetric: a top of 10 gives -10 to 10.
    SetRange(-settings.top, settings.top);
}

}  // namespace k6120
