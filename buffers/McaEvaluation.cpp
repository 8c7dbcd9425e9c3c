/*
 * Derives the plan of a motor measurement from line frequency, speed and motor data: slip, pole
 * pass, sidebands, spectrum span and line count, channel inputs, markers and views. EvaluateMca
 * depends on its order. The validity flags come first, then slip and resolution, which may still
 * set noSlip, and only then the span, views and markers that read those flags. McaMaxLevel stands
 * apart and takes the largest level from a raw record.
 */
#include "buffers/McaEvaluation.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace k6120 {

namespace {

// One sixteenth: a pole pass of 1.6 asks for a resolution of 0.1, which puts sixteen lines between
// the line frequency and each sideband.
constexpr double POLE_PASS_RESOLUTION_FACTOR = 0.0625;
constexpr double INVALID_SPAN = 100.0;
constexpr double SIDEBAND_SPAN_FACTOR = 1.1;
constexpr int HARMONIC_COUNT = 15;
constexpr double ROTOR_BAR_VIEW_LINES = 4.0;
constexpr double MAIN_VIEW_POLE_PASSES = 5.0;

McaMarker Marker(double position, double searchValue, std::int32_t kind, std::int32_t valueFlag)
{
    McaMarker marker;
    marker.position = position;
    marker.searchValue = searchValue;
    marker.kind = kind;
    marker.valueFlag = valueFlag;
    return marker;
}

McaMarkerItem Single(McaMarker marker) { return McaMarkerItem{std::move(marker), std::nullopt}; }

McaMarkerItem Pair(McaMarker lower, McaMarker upper) { return McaMarkerItem{std::move(lower), std::move(upper)}; }

std::optional<std::int32_t> RoundToMcaLine(double x)
{
    // Tested as a double before the cast, because converting NaN or a value beyond 32 bits is
    // undefined.
    const double rounded = std::round(x);  // halves away from zero
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int32_t>::min()
        || rounded > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(rounded);
}

}  // namespace

std::optional<double> McaSpanFor(double needed)
{
    // Takes the first span that is large enough, so the table must be in ascending order for this
    // to be the smallest one.
    for (double span : MCA_SPANS) {
        if (span >= needed) {
            return span;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> McaLinesFor(double span, double resolution)
{
    // The negated comparison refuses a NaN span as well as zero and negative ones.
    if (!(span > 0.0)) {
        return std::nullopt;
    }
    std::int32_t lines = 25;
    // The line count doubles from 25 until the lines are close enough. A span of 100 at resolution
    // 1 tries 25 (4 apart) and 50 (2 apart) and returns 100, if the table allows three steps.
    for (std::size_t k = 0; k < MCA_LINE_COUNT_COUNT; ++k, lines *= 2) {
        if (span / lines <= resolution) {
            return lines;
        }
    }
    return std::nullopt;
}

std::optional<std::array<std::int32_t, 2>> McaWindowLines(double from, double to, double origin, double step)
{
    if (!(step > 0.0)) {
        return std::nullopt;
    }
    // The indices are not limited to the lines of a spectrum; a start below the origin gives a
    // negative one.
    const auto first = RoundToMcaLine((from - origin) / step);
    const auto last = RoundToMcaLine((to - origin) / step);
    if (!first || !last) {
        return std::nullopt;
    }
    return std::array<std::int32_t, 2>{*first, *last};
}

McaPlan EvaluateMca(const McaEvaluationInput& input)
{
    McaPlan plan;
    McaResults& r = plan.results;
    const double fL = input.lineFrequency;
    // Compared with fL / p below, so it must be in revolutions per second when the line frequency
    // is in hertz.
    const double n = input.speed;
    const double p = input.motor.polePairs;
    const double b = input.motor.rotorBars;

    r.lineFrequency = fL;
    r.speed = n;
    // Without pole pairs there is no synchronous speed (it would be infinite): the reading
    // cannot be evaluated.
    r.synchronousSpeed = p > 0.0 ? fL / p : 0.0;

    // The negated comparison also marks a NaN line frequency as invalid.
    if (!(fL >= MCA_MIN_LINE_FREQUENCY) || fL > input.lineFrequencyLimit || p <= 0.0 || !std::isfinite(n)) {
        r.invalid = true;
        r.noSpeed = false;
        r.noSlip = false;
    } else {
        r.invalid = false;
        r.noSpeed = n <= 0.0;
        r.noSlip = n >= r.synchronousSpeed;
    }

    // With fL = 50, two pole pairs and a speed of 24.5, the synchronous speed is 25, the slip 0.5
    // and the pole pass 0.5 * 2 * 2 = 2.
    r.slip = r.synchronousSpeed - n;
    r.polePass = p > 0.0 ? r.slip * 2.0 * p : 0.0;
    // The sidebands are computed even for an invalid reading, so a NaN or infinite slip is zeroed
    // before it can spread into them.
    if (!std::isfinite(r.slip)) {
        r.slip = 0.0;
        r.polePass = 0.0;
    }

    plan.resolution = 1.0;
    if (r.HasSpeedAndSlip()) {
        plan.resolution = r.polePass * POLE_PASS_RESOLUTION_FACTOR;
        // A slip too small to resolve counts as none. Setting noSlip here, before the span and
        // markers are worked out, makes them leave out the sidebands.
        if (plan.resolution < MCA_MIN_RESOLUTION) {
            r.noSlip = true;
            plan.resolution = 1.0;
        }
    }

    r.lowerSideband = fL - r.polePass;
    r.upperSideband = fL + r.polePass;
    if (b > 0.0) {
        r.rotorBarPass = b * n;
        r.rotorBarMinusLine = r.rotorBarPass - fL;
        r.rotorBarMinus3Line = r.rotorBarPass - 3.0 * fL;
        r.rotorBarPlusLine = r.rotorBarPass + fL;
        r.rotorBarPlus3Line = r.rotorBarPass + 3.0 * fL;
    }

    // Input channels: channel spectrum i takes channel i, phase pair i the channels i and i + 1,
    // the last pair wrapping round to the first.
    const auto& ch = input.motor.channels;
    plan.mainChannel = ch[0];
    plan.channelInputs = ch;
    plan.phasePairs = {{{ch[0], ch[1]}, {ch[1], ch[2]}, {ch[2], ch[0]}}};

    // Span and lines of the main spectrum.
    double needed = INVALID_SPAN;
    if (!r.invalid) {
        // Room for the upper sideband plus a tenth of a pole pass, but at least twice the line
        // frequency: for fL = 50 and a pole pass of 2, the larger of 52.2 and 100.
        const double sidebands = (r.noSpeed || r.noSlip) ? 0.0 : SIDEBAND_SPAN_FACTOR * r.polePass + fL;
        needed = std::max(sidebands, 2.0 * fL);
    }
    plan.mainSpan = McaSpanFor(needed).value_or(input.mainSpan);
    // Chosen for the span just settled, whether from the table or the input. If no line count is
    // fine enough, the input's count stays.
    plan.mainLines = McaLinesFor(plan.mainSpan, plan.resolution).value_or(input.mainLines);

    // Default views.
    r.mainViewFrom = 0.0;
    // These views also serve an invalid reading; the marker blocks below replace them where they
    // have usable numbers.
    r.mainViewTo = plan.mainSpan;
    r.rotorBarViewFrom = 0.0;
    r.rotorBarViewTo = input.channelSpan;
    r.harmonicsViewTo = input.channelSpan;

    // Rotor-bar lines of the first channel spectrum.
    if (!r.invalid && n > 0.0 && b > 0.0) {
        plan.rotorBarLines.push_back(Single(Marker(r.rotorBarPass, 1.0, MCA_MARK_RBPF, 1)));
        plan.rotorBarLines.push_back(Pair(Marker(r.rotorBarMinus3Line, 1.0, MCA_MARK_RBPF_MINUS_3FL, 1),
                                          Marker(r.rotorBarPlus3Line, 1.0, MCA_MARK_RBPF_PLUS_3FL, 1)));
        plan.rotorBarLines.push_back(Pair(Marker(r.rotorBarMinusLine, 1.0, MCA_MARK_RBPF_MINUS_FL, 1),
                                          Marker(r.rotorBarPlusLine, 1.0, MCA_MARK_RBPF_PLUS_FL, 1)));
        // With 40 bars, a speed of 24.5 and fL = 50, the pass frequency is 980 and the view runs
        // from 780 to 1180, which takes in the outer pair at 830 and 1130.
        r.rotorBarViewFrom = r.rotorBarPass - ROTOR_BAR_VIEW_LINES * fL;
        r.rotorBarViewTo = r.rotorBarPass + ROTOR_BAR_VIEW_LINES * fL;
    }

    // Line harmonics of the first channel spectrum.
    if (!r.invalid) {
        for (int k = 1; k <= HARMONIC_COUNT; ++k) {
            // These markers carry their own text, because the label depends on the harmonic
            // number, and the flag 0 keeps the position from being written beside it.
            McaMarker marker = Marker(k * fL, input.channelLineStep, MCA_MARK_OWN, 0);
            marker.label = std::to_wstring(k) + L"*fL";
            plan.harmonicLines.push_back(Single(std::move(marker)));
        }
        r.harmonicsViewTo = HARMONIC_COUNT * fL;
    }

    // Noise-level marks of the main spectrum.
    plan.mainMarks = {McaFrequencyMark{-50.0, 1}, McaFrequencyMark{-40.0, 2}};

    // Line frequency and its pole-pass sidebands on the main spectrum.
    if (!r.invalid) {
        const bool sidebands = !r.noSpeed && !r.noSlip;
        // Half the distance between neighbouring markers, so 1 for a pole pass of 2. Without
        // sidebands there is no such distance and a fixed value is used.
        const double search = sidebands ? 0.5 * r.polePass : 1.0;
        plan.mainLines0.push_back(Single(Marker(fL, search, MCA_MARK_FL, 1)));
        if (sidebands) {
            plan.mainLines0.push_back(Pair(Marker(r.lowerSideband, search, MCA_MARK_FL_MINUS_FPP, 1),
                                           Marker(r.upperSideband, search, MCA_MARK_FL_PLUS_FPP, 1)));
            // For fL = 50 and a pole pass of 2 the view is 40 to 60. Without sidebands the full
            // span stays and no zoom is requested.
            r.mainViewFrom = fL - MAIN_VIEW_POLE_PASSES * r.polePass;
            r.mainViewTo = fL + MAIN_VIEW_POLE_PASSES * r.polePass;
            plan.zoomMainWindow = true;
        }
    }
    return plan;
}

double McaMaxLevel(std::span<const std::uint8_t> record)
{
    constexpr std::size_t LEVEL_OFFSETS[] = {28, 32, 36};
    // Starting at 0 means that negative levels are never returned, and that a record too short to
    // read also gives 0.
    double best = 0.0;
    // The last level occupies bytes 36 to 39, so 40 bytes are the least that can be read.
    if (record.size() < 40) {
        return best;
    }
    for (std::size_t offset : LEVEL_OFFSETS) {
        // Little-endian 32-bit float.
        const std::uint32_t bits = static_cast<std::uint32_t>(record[offset])
                                   | (static_cast<std::uint32_t>(record[offset + 1]) << 8)
                                   | (static_cast<std::uint32_t>(record[offset + 2]) << 16)
                                   | (static_cast<std::uint32_t>(record[offset + 3]) << 24);
        float level = 0.0f;
        // The shifts fix the byte order whatever the host uses, and memcpy then takes the bits
        // over as a float without breaking the aliasing rules.
        std::memcpy(&level, &bits, sizeof level);
        if (level > best) {  // a NaN level is not larger
            best = level;
        }
    }
    return best;
}

}  // namespace k6120
