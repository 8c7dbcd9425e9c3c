#pragma once

#include "utils/Hook.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The evaluation of a motor-current reading: the characteristic frequencies of a three-phase
// induction motor from line frequency, running speed, pole pairs and rotor bars; the span and
// line count the main spectrum needs to resolve the pole-pass sidebands; and the labelled lines,
// plain marks and view ranges the motor-current graph shows. The motor-current buffer applies
// the plan to its sub-buffers.
namespace k6120 {

class DataBuffer;
struct DataCellTypeParam;

inline constexpr std::size_t MCA_SPAN_COUNT = 12;
inline constexpr std::array<double, MCA_SPAN_COUNT> MCA_SPANS = {
    25, 50, 100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600, 90000};
inline constexpr std::size_t MCA_LINE_COUNT_COUNT = 18;  // 25 × 2^k, k = 0..17
inline constexpr double MCA_MIN_LINE_FREQUENCY = 1.0;
// A pole-pass frequency resolved finer than this is taken as no slip.
inline constexpr double MCA_MIN_RESOLUTION = 0.0078125;

// Label kinds of the motor-current marker lines (0: the line's own label).
enum McaMarkerKind : std::int32_t {
    MCA_MARK_OWN = 0,
    MCA_MARK_FL = 1,
    MCA_MARK_FL_MINUS_FPP = 2,
    MCA_MARK_FL_PLUS_FPP = 3,
    MCA_MARK_RBPF_MINUS_3FL = 4,
    MCA_MARK_RBPF_MINUS_FL = 5,
    MCA_MARK_RBPF = 6,
    MCA_MARK_RBPF_PLUS_FL = 7,
    MCA_MARK_RBPF_PLUS_3FL = 8,
};

// The evaluation results in their stored order.
struct McaResults {
    bool invalid = true;
    bool noSpeed = false;
    bool noSlip = false;
    double lineFrequency = 0.0;     // fL
    double speed = 0.0;             // n
    double synchronousSpeed = 0.0;  // fS = fL / p
    double slip = 0.0;              // fS - n
    double polePass = 0.0;          // fPP = slip × 2p
    double lowerSideband = 0.0;     // fL - fPP
    double upperSideband = 0.0;     // fL + fPP
    double rotorBarPass = 0.0;      // fRBPF = b × n
    double rotorBarMinusLine = 0.0;
    double rotorBarMinus3Line = 0.0;
    double rotorBarPlusLine = 0.0;
    double rotorBarPlus3Line = 0.0;
    double mainViewFrom = 0.0;
    double mainViewTo = 0.0;
    double harmonicsViewTo = 0.0;
    double rotorBarViewFrom = 0.0;
    double rotorBarViewTo = 0.0;

    bool HasSpeedAndSlip() const { return !invalid && !noSpeed && !noSlip; }
};

struct McaMarker {
    double position = 0.0;
    double searchValue = 1.0;
    std::int32_t kind = MCA_MARK_OWN;
    std::wstring label;
    std::int32_t valueFlag = 0;
};

// One line, or a pair of lines that belong together (lower and upper sideband).
struct McaMarkerItem {
    McaMarker first;
    std::optional<McaMarker> second;
};

struct McaFrequencyMark {
    double position = 0.0;
    std::int32_t colourIndex = 0;
};

struct McaMotorSettings {
    std::uint16_t polePairs = 1;
    std::uint16_t rotorBars = 0;
    std::array<std::uint8_t, 3> channels{0, 1, 2};
};

// What the evaluation needs of the buffer and the instrument besides the motor settings.
struct McaEvaluationInput {
    double lineFrequency = 0.0;
    double speed = 0.0;
    McaMotorSettings motor;
    double lineFrequencyLimit = 1000.0;  // the instrument's measuring limit
    double mainSpan = 0.0;               // the main spectrum's span before the evaluation
    std::int32_t mainLines = 0;          // and its line count
    double channelSpan = 0.0;            // span of the first channel spectrum
    double channelLineStep = 0.0;        // line step of the first channel spectrum
};

struct McaPlan {
    McaResults results;
    double resolution = 1.0;
    double mainSpan = 0.0;        // the span the main spectrum takes (unchanged when none fits)
    std::int32_t mainLines = 0;   // the line count it takes (unchanged when none fits)
    // Input channels: the main spectrum, the three channel spectra, the three phase pairs.
    std::uint8_t mainChannel = 0;
    std::array<std::uint8_t, 3> channelInputs{};
    std::array<std::array<std::uint8_t, 2>, 3> phasePairs{};
    std::vector<McaMarkerItem> rotorBarLines;   // page 1 of the first channel spectrum
    std::vector<McaMarkerItem> harmonicLines;   // page 2 of the first channel spectrum
    std::vector<McaFrequencyMark> mainMarks;    // page 0 of the main spectrum's marks
    std::vector<McaMarkerItem> mainLines0;      // page 0 of the main spectrum's lines
    // True when the main spectrum's window is to be set to the main view (speed and slip known).
    bool zoomMainWindow = false;
};

// Computes everything the motor-current buffer sets from a reading. Pole pairs 0 give no
// synchronous speed: the reading is invalid.
McaPlan EvaluateMca(const McaEvaluationInput& input);

// The first table span not below `needed`; none above the largest.
std::optional<double> McaSpanFor(double needed);
// The first line count 25 × 2^k whose line step span / L is at most `resolution`; none when even
// the largest is too coarse or the span is not positive.
std::optional<std::int32_t> McaLinesFor(double span, double resolution);

// The window lines of an x range on an axis (origin, step): (x - origin) / step rounded to the
// nearest integer, halves away from zero. A step that is not positive gives none.
std::optional<std::array<std::int32_t, 2>> McaWindowLines(double from, double to, double origin, double step);

// The largest of 0.0 and the three levels (32-bit floats at bytes 28, 32 and 36) of the 56-byte
// motor-current record; a record shorter than 40 bytes gives 0.0.
double McaMaxLevel(std::span<const std::uint8_t> record);

// Pole pairs, rotor bars and the three channels of motor-current settings; defaults (1 pole
// pair, no rotor bars, channels 0 to 2) for settings of another kind.
McaMotorSettings McaMotorSettingsOf(const DataCellTypeParam& settings);

// Places the plan on the sub-buffers: pages 1 and 2 of the first channel spectrum's marker lines,
// page 0 of the main spectrum's lines, the main spectrum's frequency marks (every page emptied,
// page 0 the two noise marks) and, with speed and slip, the main spectrum's window over the main
// view. `mainLineCount` is the main spectrum's default line count under its new settings.
void ApplyMcaMarkers(const McaPlan& plan, DataBuffer& mainSpectrum, DataBuffer& channelSpectrum,
                     std::int32_t mainLineCount);

// Makes every loaded motor-current block run its evaluation (DataBufferMca::Evaluate). Called at
// start-up; the evaluation stays on while the registration is kept.
[[nodiscard]] utils::HookRegistration RegisterMotorCurrentEvaluation();

}  // namespace k6120
