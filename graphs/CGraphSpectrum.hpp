#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The per-block values of the spectrum graph, kept apart from its window so that they can be
// computed once per block and checked alone: the overall value `tot` of the amplitude curve, the
// maximum search, the peak list of the peak table, the half band of the synch table and the
// frequencies of the bearing marks. Amplitudes are display values; the no-value marker (DBL_MAX
// and anything at or above FLT_MAX) never wins a search and never becomes a peak.
namespace k6120 {

struct BearingSelection;

inline constexpr int SPECTRUM_PEAK_COUNT = 5;

// A row of the peak table: a line of the amplitude curve and its value.
struct SpectrumPeak {
    std::int32_t line = 0;
    double value = 0.0;
};

// The local maxima of the curve over all its lines (above the left neighbour, not below the right
// one), at most 5, largest first (equal values: the lower line first). The first line counts when
// it is above the second; the last line when it is above its left neighbour and not below the
// smallest peak kept so far. A flat curve has no peak.
std::vector<SpectrumPeak> FindSpectrumPeaks(const double* values, int count);

// √(Σ values[i]² over lowest … highest (clamped to the curve) / the window's noise-bandwidth
// factor); 0 for an empty range or a factor that is not above 0.
double SpectrumOverall(const double* values, int count, int lowest, int highest, double windowFactor);

// The largest value from line `first` on: its value and its index counted from `first`; none
// without a line that holds a value.
struct SpectrumMaximum {
    double value = 0.0;
    int index = 0;
};
std::optional<SpectrumMaximum> SearchSpectrumMaximum(const double* values, int count, int first);

// Half band in lines of the synch split: (max(band lines, round(band Hz / line step)) + 1) / 2.
int SynchHalfBand(int bandLines, double bandHz, double lineStep);

// A labelled bearing mark: its label, its frequency in Hz, and whether its value is shown.
struct BearingMark {
    const wchar_t* label = L"";
    double frequency = 0.0;
    bool valueShown = true;
};

// The five marks "FTF", "SPEED", "BSF2", "BPFO", "BPFI" of a bearing at the block's speed (Hz),
// or, when that is not above 0, at the cursor's frequency (whose SPEED value is then not shown).
// None for a selection without a bearing.
std::optional<std::array<BearingMark, 5>> SpectrumBearingMarks(const BearingSelection& bearing, double blockSpeed,
                                                                 double cursorFrequency);

}  // namespace k6120
