#pragma once

#include "analysis/StageKernels.hpp"

#include <vector>

// Band RMS levels of a channel in 1/1, 1/3, 1/12 or 1/24 octave bands: the top octave is filtered
// at the input rate, each lower octave after one more decimation by 2; plus the band centre
// frequencies, the A/B/C/D weighting gains at those centres and the overall values of a band set.
namespace SignalAnalysis {

struct OctaveBandSetting {
    int octaveCount = 0;
    int bandsPerOctave = 3;  // 1, 3, 12 or 24
    int inputRate = 65536;   // samples/s; the bands are designed for 65536 / 2^k
    bool operator==(const OctaveBandSetting&) const = default;
};

class OctaveFilterBank {
public:
    // False (and logged) for bands per octave other than 1, 3, 12 or 24, for an input rate that is
    // not 65536 / 2^k (its bands would be labelled with another rate's frequencies), and for a
    // block length that does not divide the buffer length.
    bool Setup(const double* input, int blockLength, const OctaveBandSetting& setting);
    bool IsSame(const double* input, int blockLength, const OctaveBandSetting& setting) const;
    // Appends one block from the input; when the buffer is full, computes every band's RMS.
    void Process();
    // Copies the band values (lowest band first) when count is the total band count.
    void GetBands(double* out, int count) const;
    int GetBandCount() const { return m_bandCount; }
    int GetLowestOctaveLength() const;
    double GetSettleFactor() const;

private:
    void FilterOctave(int octave, const double* signal, int length);

    const double* m_input = nullptr;
    int m_blockLength = 0;
    int m_fill = 0;
    OctaveBandSetting m_setting;
    int m_bandCount = 0;
    int m_bufferLength = 0;
    std::vector<double> m_buffer;
    std::vector<PolyphaseDecimator> m_decimators;  // one per octave below the top
    std::vector<BiquadCascade> m_bands;            // one per band, lowest first
    std::vector<double> m_decimated;
    std::vector<double> m_bandBuffer;
    std::vector<double> m_results;
};

// Centre frequencies in Hz, written from out[count - 1] (highest) downwards; a rate between two
// powers of two is treated as the next lower 65536 / 2^k.
void OctaveBandFrequencies(double sampleRate, int bandsPerOctave, double* out, int count);

enum OctaveWeighting { OCT_WEIGHTING_NONE = 0, OCT_WEIGHTING_A, OCT_WEIGHTING_B, OCT_WEIGHTING_C, OCT_WEIGHTING_D };
// Linear gain of the weighting at frequency f (Hz).
double OctaveWeightingGainAt(int kind, double f);
void OctaveWeightingGains(int kind, double sampleRate, int bandsPerOctave, double* out, int count);
// total = sqrt(sum v²); weighted = sqrt(sum (g v)²), or 0 without gains.
void OctaveTotals(const double* values, const double* gains, int count, double& total, double& weighted);

}  // namespace SignalAnalysis
