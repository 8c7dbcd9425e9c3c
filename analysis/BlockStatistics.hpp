#pragma once

#include <cfloat>
#include <cstdint>

// The overall values of a block of samples: minimum, maximum and the sums the detectors need
// (RMS, 0-peak, peak-peak, crest factor, kurtosis, mean, rectified mean). The values divide by
// the count: read them only after samples were added.
class BlockStatistics {
public:
    // 4096 samples, or whole periods of the given frequency when periods > 0.
    void Setup(double sampleRate, double frequency, std::int32_t periods);
    // The values of this block alone. x is overwritten: it ends holding x⁴.
    void ComputeBlock(double* x, std::uint32_t n);
    void AddSample(double x);
    void Reset();

    double Peak() const;
    double PeakToPeak() const { return m_maximum - m_minimum; }
    double Rms() const;
    double MeanAbs() const { return m_sumAbs / m_count; }
    double Mean() const { return m_sum / m_count; }
    double Crest() const { return Peak() / Rms(); }
    double Kurtosis() const;

    double Minimum() const { return m_minimum; }
    double Maximum() const { return m_maximum; }
    std::uint32_t Count() const { return m_count; }
    std::int32_t NeededSamples() const { return m_neededSamples; }
    std::int32_t SamplesPerPeriod() const { return m_samplesPerPeriod; }

private:
    double m_minimum = DBL_MAX;
    double m_maximum = -DBL_MAX;
    double m_sumSquares = 0.0;
    double m_sumFourth = 0.0;
    double m_sumAbs = 0.0;
    double m_sum = 0.0;
    std::int32_t m_neededSamples = 4096;
    std::uint32_t m_count = 0;
    std::int32_t m_samplesPerPeriod = 0;
};

// Helpers over value vectors; indices are clamped to the vector.
// Largest |min + offset| or |max + offset| over [from, to].
double PeakOfRange(const double* values, int from, int to, int n, double offset);
// √(Σ (x + offset)² / (to − from + 1)) over [from, to]; 0 for an empty range.
double RmsOfRange(const double* values, int from, int to, int n, double offset);
// Σ x² over [from, to]; both are clamped to [0, n − 1] and written back, to raised to from.
double SumSquaresOfRange(const double* values, int n, int& from, int& to);
// The k-th smallest value (0-based, clamped); 0 for an empty vector.
double OrderStatistic(const double* values, int n, int k);
double SumSquares(const double* values, int n);
double VectorNorm(const double* values, int n);
double VectorRms(const double* values, int n);
double RootMeanOf(double x, double n);
// round((x − origin) / step).
int AxisIndex(double x, double origin, double step);
// max(minimum, whole part of (span / step + 0.5) + 1).
int PointCount(double step, int minimum, double span);
