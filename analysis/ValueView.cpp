/*
 * Turns a buffer's raw array into readable values in two chained steps: the first converts the
 * unit or lifts a phase, the second applies dB or the display factor. Build picks array, offset,
 * units and both steps from the ValueSource; the reading methods then compute on demand. A view
 * keeps the array pointer without copying data, so the buffer must outlive it. Texts are made only
 * by BuildWithTexts, which runs Build first because label and unit text depend on the kind, unit
 * and dB flag found there.
 */
#include "analysis/ValueView.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "units/NoValue.hpp"

#include <array>
#include <cmath>
#include <cstdio>

namespace SignalAnalysis {

namespace {

// Indexed by value kind. Several kinds share a label, so a label can't be mapped back to its kind.
constexpr std::array<const char*, 24> LABELS = {"",  "",  "X",  "Y",  "A",   "B",     "A",    "A",
                                                "A", "P", "S",  "Re", "Im",  "Re",    "Im",   "Min",
                                                "Max", "dB", "Coh", "Crest", "Amin", "Amax", "Amin", "Amax"};

constexpr double DEGREES_TO_RADIANS = 3.141592653589793 / 180.0;

bool UsesScaleMode(int kind) { return kind == 6 || kind == 20 || kind == 21; }

// Includes the three scale-mode kinds, so those can have both a display unit and dB.
bool UsesDisplayUnit(int kind)
{
    switch (kind) {
    case 6: case 7: case 11: case 12: case 20: case 21: case 22: case 23:
        return true;
    default:
        return false;
    }
}

bool HasNoUnit(int kind) { return kind == 0 || kind == 8 || kind == 17 || kind == 18 || kind == 19; }

}  // namespace

double ValueTransform::Apply(double x) const
{
    switch (kind) {
    case Lin1:
        return factor * x + offset;
    case Phase:
        // Expects phases from −180 up: −90 becomes 270, while 0 and above pass unchanged.
        return x < 0.0 ? x + 360.0 : x;
    case Log1:
        return factor * std::log10(x / reference);
    default:
        return x;
    }
}

const char* ValueLabel(int kind) { return kind >= 0 && kind < 24 ? LABELS[static_cast<std::size_t>(kind)] : ""; }

bool SensorComponents(double p, double q, double a, double b, double& x, double& y)
{
    // Both outputs are set before the checks, so an early return leaves the marker in them.
    x = y = k6120::NoValue();
    if (!k6120::HasValue(p) || !k6120::HasValue(q) || !k6120::HasValue(a) || !k6120::HasValue(b))
        return false;
    const double ra = a * DEGREES_TO_RADIANS;
    const double rb = b * DEGREES_TO_RADIANS;
    const double s = std::sin(ra - rb);
    // The sine of the angle between the directions is the divisor, and a small one would magnify
    // measuring errors. Nearly opposite directions fail too: 10° and 170° give about −0.34, while
    // 45° and −45° give 1.
    if (std::fabs(s) < 0.5)
        return false;
    x = (std::cos(ra) * q - std::cos(rb) * p) / s;
    y = (std::sin(rb) * p - std::sin(ra) * q) / s;
    return true;
}

void ValueView::Build(const ValueSource& source, bool withOffset, bool inDisplayUnit)
{
    m_offset = 0.0;
    m_array = source.values;
    m_count = source.count;
    if (withOffset) {
        if (source.offsetValues != nullptr)
            m_array = source.offsetValues;
        double x = 0.0, y = 0.0;
        switch (source.valueIndex) {
        case 0:
        case 1:
            m_offset = source.storedOffsets[source.valueIndex];
            break;
        case 2:
        case 3:
            SensorComponents(source.p, source.q, source.angleA, source.angleB, x, y);
            m_offset = source.valueIndex == 2 ? x : y;
            break;
        default:
            break;
        }
    }
    m_kind = source.kind;
    // For other kinds the pointer is dropped, so a scale mode of 2 in the source has no effect on
    // them.
    const std::int32_t* scaleMode = UsesScaleMode(m_kind) ? source.scaleMode : nullptr;
    const bool ownDisplay = UsesDisplayUnit(m_kind);

    m_hasUnit = !HasNoUnit(m_kind);
    if (m_kind == 9 || m_kind == 10) {
        m_storedUnit = m_displayUnit = source.fixedUnit;
    } else if (m_hasUnit) {
        m_storedUnit = source.storedUnit;
        m_displayUnit = ownDisplay && source.displayUnit != nullptr ? *source.displayUnit : source.storedUnit;
    } else {
        m_storedUnit = m_displayUnit = k6120::Unit{};
    }

    // Both steps go back to identity, so a view that is built again keeps nothing of its former
    // conversion.
    m_first = ValueTransform{};
    m_second = ValueTransform{};
    m_dB = false;
    // In the stored unit both steps stay identity, so dB and the display factor are left out as
    // well, and the unit text will name the stored unit.
    if (!inDisplayUnit) {
        m_displayUnit = m_storedUnit;
        return;
    }
    // Angles skip the unit conversion; the only change they can get in the first step is the 0 …
    // 360° range.
    if (m_hasUnit && m_storedUnit.GetQuantity() == k6120::QUANTITY_ANGLE) {
        if (globals.IsPhaseRange360())
            m_first.kind = ValueTransform::Phase;
    } else if (m_hasUnit) {
        double factor = 1.0, offset = 0.0;
        if (k6120::GetConversion(m_storedUnit, m_displayUnit, factor, offset))
            m_first = ValueTransform{ValueTransform::Lin1, factor, offset, 1.0};
    }
    const double displayFactor = ownDisplay ? source.displayFactor : 1.0;
    // dB takes the place of the display factor. The input is already in the display unit, so the
    // reference must be in that unit too: ten times the reference gives 20 dB.
    if (scaleMode != nullptr && *scaleMode == 2) {
        const double reference = m_hasUnit && !m_displayUnit.IsNone() ? k6120::GetDbReference(m_displayUnit) : 1.0;
        m_second = ValueTransform{ValueTransform::Log1, 20.0, 0.0, reference > 0.0 ? reference : 1.0};
        m_dB = true;
    } else if (displayFactor != 1.0) {
        m_second = ValueTransform{ValueTransform::Lin1, displayFactor, 0.0, 1.0};
    }
}

void ValueView::BuildWithTexts(const ValueSource& source, bool withOffset, bool inDisplayUnit)
{
    Build(source, withOffset, inDisplayUnit);
    m_label = ValueLabel(m_kind);
    // The table holds an empty text for kind 1, so the source's label is used, or "Y" without one.
    if (m_kind == 1)
        m_label = source.axisLabel.empty() ? "Y" : source.axisLabel;
    m_unitText = m_hasUnit ? platform::WideToUtf8(m_displayUnit.ToText()) : std::string();
    if (m_dB)
        m_unitText = m_unitText.empty() ? "dB" : "dB (" + m_unitText + ")";
}

void ValueViewList::Build(const std::vector<ValueSource>& sources, bool inDisplayUnit)
{
    // The offset is switched off for the list, so its values are the plain array's, converted.
    m_views.assign(sources.size(), ValueView{});
    for (std::size_t i = 0; i < sources.size(); ++i)
        m_views[i].BuildWithTexts(sources[i], false, inDisplayUnit);
}

std::string FormatDumpValue(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%-32.6g\n", value);
    return text;
}

}  // namespace SignalAnalysis
