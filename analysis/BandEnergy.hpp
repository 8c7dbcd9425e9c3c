#pragma once

#include "buffers/SpecBandTable.hpp"

#include <utility>
#include <vector>

// Measures over one finished amplitude spectrum: band energies (Σ v² / divisor), maxima,
// quantiles, peak positions, running-speed harmonics and sideband marker pairs, with one set of
// index rules and error texts; the noise floor of a band; and the phase accumulator that marks
// whole turns at a fixed speed. The view owns nothing: the spectrum must outlive it.
namespace SignalAnalysis {

// A band given as a record: centre first, band half-width (or search span) third.
struct BandRecord {
    double centre = 0.0;
    double nominal = 0.0;
    double width = 0.0;
};

// A marker of a sideband pair: where it stands and where it belongs.
struct SidebandMarker {
    double abscissa = 0.0;
    double nominal = 0.0;
};

class BandEnergy {
public:
    BandEnergy() = default;
    // x0: abscissa of index 0; dx: abscissa per index; lowest … highest: the valid indices;
    // count 0: empty. Every energy is divided by divisor.
    BandEnergy(const double* values, double x0, double dx, int lowest, int highest, int count, double divisor = 1.0);
    // The whole spectrum 0 … count − 1 as valid.
    static BandEnergy Whole(const double* values, int count, double x0, double dx, double divisor = 1.0);

    int IndexOf(double x) const;
    double AbscissaOf(int index) const { return index * m_dx + m_x0; }

    // Clamps to the valid indices, then throws std::out_of_range "Signal: zero length",
    // "Signal: index is greater than max", "Signal: index is less than min" or "Signal: lower
    // index is greater than upper" (the offending index is moved to the limit first).
    void ClipRange(int& lower, int& upper) const;
    double ValueAt(int index) const;
    double ValueAtAbscissa(double x) const;

    // Energies; Compute gives 0 on any error, the others throw as ClipRange.
    double Compute() const;
    double EnergyOfIndices(int lower, int upper) const;
    double EnergyOfRange(double x1, double x2) const;
    double EnergyAround(double x, int width) const;
    double EnergyAroundOrZero(double x, int width) const;
    double EnergyOfCentredBand(double centre, double halfWidth) const;
    double EnergyOfCentredBand(const BandRecord& band) const { return EnergyOfCentredBand(band.centre, band.width); }
    double Rms() const;

    double MaxOfIndices(int lower, int upper) const;
    double MaxOfRange(double x1, double x2) const;
    double MaxAll() const;
    // The value of rank min(n − 1, ⌊n·numerator / denominator⌋) in ascending order.
    double QuantileOfIndices(int numerator, int denominator, int lower, int upper) const;
    double QuantileOfRange(int numerator, int denominator, double x1, double x2) const;

    // Interpolated abscissa of the best peak within centre ± span; std::runtime_error "not a
    // peak" without one.
    double PeakAbscissa(double centre, double span, int width) const;
    double PeakAbscissa(const BandRecord& band, int width) const { return PeakAbscissa(band.centre, band.width, width); }
    // True as soon as value(a) / value(j) > ratio for j walking from a towards b (b excluded).
    bool DropsBelow(int a, int b, double ratio) const;
    bool DropsBelowRange(double xa, double xb, double ratio) const;

    // √E, √E1, √E2, √E3, √(E1+E2+E3+H), √(E2+E3+H), √(E − E1 − E2 − E3 − H) with E the whole
    // energy, Ek the energy at k × speed ± 1 bin and H the sum over 4× … (harmonics − 1)×. The last
    // is 0 where overlapping bands make the rest negative.
    void HarmonicEnergies(double speed, double* out7, int harmonics) const;
    // √(Σ_{k=2..harmonics} Ek) / √E1.
    double HarmonicRatio(double speed, int harmonics) const;

    // Moves the weaker marker of the pair to the mirror image of the other about the mean of
    // their nominal positions; any error leaves both unchanged.
    void MirrorPair(SidebandMarker& a, SidebandMarker& b) const;
    void MirrorPairs(const std::vector<std::pair<int, int>>& pairs, std::vector<SidebandMarker>& markers) const;

    const double* GetValues() const { return m_values; }
    double GetOffset() const { return m_x0; }
    double GetStep() const { return m_dx; }
    int GetLowest() const { return m_lowest; }
    int GetHighest() const { return m_highest; }
    int GetCount() const { return m_count; }
    double GetDivisor() const { return m_divisor; }

private:
    double SumSquares(int lower, int upper) const;

    const double* m_values = nullptr;
    double m_x0 = 0.0;
    double m_dx = 1.0;
    int m_lowest = 0;
    int m_highest = -1;
    int m_count = 0;
    double m_divisor = 1.0;
};

// The energy of every band of every list of a spectrum buffer's band table (EnergyOfRange over
// the band's edges) and each list's totals. A band wholly outside the view keeps its old value,
// which then counts in its list's totals.
void ComputeBandTable(const BandEnergy& view, k6120::SpecBandTable& table);

class Proc {
public:
    virtual ~Proc() = default;
    virtual void Run() = 0;
};

// The noise floor of a band: the 75 % quantile of its amplitudes, and the floor relative to the
// spectrum's maximum in dB with two alarm offsets (kinds 0, 1, 2 in the output list).
class ProcNoiseLevel : public Proc {
public:
    ProcNoiseLevel(const BandEnergy& view, std::vector<std::pair<double, int>>* output, double offset1, double offset2,
                   double f1, double f2);
    void Run() override;
    double GetNoiseLevel() const { return m_result; }

private:
    const BandEnergy& m_view;
    std::vector<std::pair<double, int>>* m_output;
    double m_offset1;
    double m_offset2;
    double m_f1;
    double m_f2;
    double m_result = 0.0;
};

// Phase in radians advanced by a fixed step per sample; Advance is true when a turn completes.
class PhaseAccumulator {
public:
    void Reset() { m_phase = 0.0; }
    void SetStep(double sampleRate, double frequency);
    bool Advance();
    double GetPhase() const { return m_phase; }
    double GetStep() const { return m_step; }

private:
    double m_phase = 0.0;
    double m_step = 0.0;
};

// Samples skipped between drawn points of a signal renderer: 1 with the flag below level 10,
// else max(1, pixels / |width|) × (max(0, level − 10) / 5 + 1), in integers.
int DrawStep(int pixels, int width, int level, bool flag);

}  // namespace SignalAnalysis
