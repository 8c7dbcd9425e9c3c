#pragma once

#include <cstdint>
#include <vector>

// Averaging of equal-length blocks (time waveforms, orbits, gap values, level and octave
// vectors, cepstra) in place: as energy (RMS of the blocks) or as plain values, with linear,
// peak-hold and exponential modes; and averaging of phase spectra through complex sums.
namespace SignalAnalysis {

class BlockAverager {
public:
    // mode: 0 linear, 1 peak hold, 2 exponential (2 only when allowed, else 0); count 0 is 1.
    void Setup(int length, std::uint32_t count, std::int32_t mode, bool exponentialAllowed);
    // The same with count and mode from optional settings fields (absent: 1 and 0).
    void SetupFrom(int length, const std::uint32_t* countField, const std::int32_t* modeField,
                   bool exponentialAllowed);
    // RMS over the last count blocks (mode 0, restarting after count), with the exponential
    // weight 1/count once count blocks are in (mode 2), or the peak hold over count blocks.
    void AddEnergy(double* block);
    // Plain mean (modes 0 and 2) or peak hold (mode 1) over count blocks, restarting after.
    void AddAmplitude(double* block);
    void Reset() { n = count < 2 ? 1 : 0; }
    void Free();

    int GetLength() const { return length; }
    std::int32_t GetMode() const { return mode; }
    std::uint32_t GetCount() const { return count; }
    std::uint32_t GetN() const { return n; }

private:
    std::vector<double> accumulator;  // `length` values, only when count is above 1
    int length = 0;
    std::int32_t mode = 0;
    std::uint32_t count = 1;
    std::uint32_t n = 1;
};

class PhaseAverager {
public:
    void Setup(std::uint32_t count, int length);
    // n = 0, sums zeroed.
    void Restart();
    // Phase in degrees, (−180, 180], of the summed spectra (when averaging) or of this one alone,
    // into phaseOut.
    void Add(const double* real, const double* imag, double* phaseOut, int length);
    // The same for an interleaved spectrum (re, im per line).
    void AddComplex(const double* spectrum, double* phaseOut, int length);
    // A two-sided spectrum: the positive-frequency half goes to lines offset + 1 and up, the
    // negative-frequency half to lines offset − length and up; other lines add 0.
    void AddTwoSided(const double* realPos, const double* imagPos, const double* realNeg, const double* imagNeg,
                     double* phaseOut, int offset, int length);

    void SetRestartWhenFull(bool restart) { restartWhenFull = restart; }
    void SetAlwaysAccumulate(bool always) { alwaysAccumulate = always; }
    std::uint32_t GetCount() const { return count; }
    std::uint32_t GetN() const { return n; }
    int GetLength() const { return length; }

private:
    bool IsAveraging() const { return alwaysAccumulate || count > 1; }

    std::vector<double> sumReal;
    std::vector<double> sumImag;
    std::vector<double> splitReal;  // scratch of AddComplex and AddTwoSided, sized at Setup
    std::vector<double> splitImag;
    std::uint32_t count = 1;
    std::uint32_t n = 0;
    int length = 0;
    bool restartWhenFull = true;
    bool alwaysAccumulate = false;
};

}  // namespace SignalAnalysis
