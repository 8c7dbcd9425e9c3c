/*
 * Collects input blocks until a buffer is full, then turns it into one RMS value per band. The
 * full buffer passes through the top octave's filters, then through a chain of decimators by 2,
 * with one octave of bands filtered after each step. Setup must succeed before Process does
 * anything, and the input pointer it stores is read again on each Process call. The free functions
 * at the end work without a filter bank and use the same lowest-first band order for centre
 * frequencies, weighting gains and totals.
 */
#include "analysis/OctaveFilterBank.hpp"

#include "analysis/StageFilterTables.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace SignalAnalysis {

namespace {

constexpr int OCTAVE_DESIGN_RATE = 65536;
constexpr int MAX_OCTAVES = 20;  // the buffer holds at least 2^octaves samples

std::span<const double> BandSets(int bandsPerOctave)
{
    switch (bandsPerOctave) {
    case 1: return {kOctaveBandPass1.data(), kOctaveBandPass1.size()};
    case 3: return {kOctaveBandPass3.data(), kOctaveBandPass3.size()};
    case 12: return {kOctaveBandPass12.data(), kOctaveBandPass12.size()};
    case 24: return {kOctaveBandPass24.data(), kOctaveBandPass24.size()};
    default: return {};
    }
}

bool IsDesignRateDivision(int rate)
{
    if (rate <= 0 || rate > OCTAVE_DESIGN_RATE)
        return false;
    // The bit test admits powers of two only, so 16384 passes and 48000 does not.
    return OCTAVE_DESIGN_RATE % rate == 0 && (rate & (rate - 1)) == 0;
}

double RoundToTenth(double x) { return std::round(x * 10.0) / 10.0; }

// The top octave's centres at 65536 samples/s, rounded to 0.1 Hz, highest first.
std::vector<double> TopOctaveCentres(int bandsPerOctave)
{
    std::vector<double> centres;
    switch (bandsPerOctave) {
    case 3:
        // The exponents run from high to low: 20158.7, 16000 and 12699.2 Hz for third octaves.
        for (int k = 1; k >= -1; --k)
            centres.push_back(RoundToTenth(16000.0 * std::pow(2.0, k / 3.0)));
        break;
    case 12:
        // An even number of bands has none centred on 16000 Hz; the half-step offset places six on
        // either side of it.
        for (int k = 6; k >= -5; --k)
            centres.push_back(RoundToTenth(16000.0 * std::pow(2.0, (k - 0.5) / 12.0)));
        break;
    case 24:
        for (int k = 12; k >= -11; --k)
            centres.push_back(RoundToTenth(16000.0 * std::pow(2.0, (k - 0.5) / 24.0)));
        break;
    // Any other band count still yields one centre, which OctaveBandFrequencies needs for its fill
    // loop to end.
    default: centres.push_back(16000.0); break;
    }
    return centres;
}

}  // namespace

bool OctaveFilterBank::Setup(const double* input, int blockLength, const OctaveBandSetting& setting)
{
    m_decimators.clear();
    m_bands.clear();
    m_buffer.clear();
    m_results.clear();
    // Stays 0 when a check below refuses the setting, which turns Process into a no-op.
    m_bandCount = 0;
    m_fill = 0;
    // Stored before the checks, so IsSame also matches a request that was refused.
    m_input = input;
    m_blockLength = blockLength;
    m_setting = setting;

    const std::span<const double> sets = BandSets(setting.bandsPerOctave);
    if (sets.empty()) {
        appLog.WriteFormatted(0, L"OctaveFilterBank::Setup: %d bands per octave not supported", setting.bandsPerOctave);
        return false;
    }
    if (!IsDesignRateDivision(setting.inputRate)) {
        appLog.WriteFormatted(0, L"OctaveFilterBank::Setup: input rate %d is not 65536 / 2^k", setting.inputRate);
        return false;
    }
    if (setting.octaveCount < 0 || setting.octaveCount > MAX_OCTAVES || blockLength <= 0) {
        appLog.WriteFormatted(0, L"OctaveFilterBank::Setup: %d octaves, block length %d", setting.octaveCount,
                              blockLength);
        return false;
    }
    const int lowestDivisor = 1 << setting.octaveCount;
    // For example, 10 octaves with blocks of 256 give a buffer of 1024 samples, so new results
    // appear on every fourth block; with blocks of 4096 and 3 octaves each block fills it.
    m_bufferLength = std::max(lowestDivisor, blockLength);
    // Every octave halves the buffer: it must stay whole, and whole blocks must fill it.
    if (m_bufferLength % blockLength != 0 || m_bufferLength % lowestDivisor != 0) {
        appLog.WriteFormatted(0, L"OctaveFilterBank::Setup: block length %d does not divide %d", blockLength,
                              m_bufferLength);
        return false;
    }
    m_bandCount = setting.bandsPerOctave * (setting.octaveCount + 1);
    m_buffer.assign(static_cast<std::size_t>(m_bufferLength), 0.0);
    m_decimators.resize(static_cast<std::size_t>(setting.octaveCount));
    // Decimator e receives the signal after e halvings, so its block length is the buffer length
    // shifted right by e.
    for (int e = 0; e < setting.octaveCount; ++e)
        m_decimators[static_cast<std::size_t>(e)].Setup({kDecimationTaps2.data(), kDecimationTaps2.size()}, 2,
                                                        m_bufferLength >> e);
    const std::size_t setSize = OCTAVE_SECTIONS * OCTAVE_SECTION_VALUES;
    m_bands.resize(static_cast<std::size_t>(m_bandCount));
    for (int i = 0; i < m_bandCount; ++i) {
        // Each octave reuses the same coefficient sets, because halving the sample rate halves the
        // frequencies a digital filter acts on. With 3 bands per octave, bands 0, 3 and 6 share
        // set 0 but remain separate filter objects.
        const std::size_t position = static_cast<std::size_t>(i % setting.bandsPerOctave);
        m_bands[static_cast<std::size_t>(i)].Setup(sets.subspan(position * setSize, setSize));
    }
    m_decimated.assign(static_cast<std::size_t>(m_bufferLength), 0.0);
    m_bandBuffer.assign(static_cast<std::size_t>(m_bufferLength), 0.0);
    m_results.assign(static_cast<std::size_t>(m_bandCount), 0.0);
    return true;
}

bool OctaveFilterBank::IsSame(const double* input, int blockLength, const OctaveBandSetting& setting) const
{
    // Compares the input's address, not its samples.
    return input == m_input && blockLength == m_blockLength && setting == m_setting;
}

void OctaveFilterBank::FilterOctave(int octave, const double* signal, int length)
{
    // Octave 0 is the top one; its bands are the last bandsPerOctave entries.
    const int bands = m_setting.bandsPerOctave;
    // With 9 bands at 3 per octave, octave 0 covers entries 8 to 6 and octave 1 entries 5 to 3.
    const int top = m_bandCount - 1 - octave * bands;
    for (int i = top; i > top - bands && i >= 0; --i) {
        m_bands[static_cast<std::size_t>(i)].Process(signal, m_bandBuffer.data(), length);
        double sum = 0.0;
        for (int k = 0; k < length; ++k)
            sum += m_bandBuffer[static_cast<std::size_t>(k)] * m_bandBuffer[static_cast<std::size_t>(k)];
        // Dividing by this octave's own length keeps levels comparable although each lower octave
        // has half as many samples.
        m_results[static_cast<std::size_t>(i)] = std::sqrt(sum / length);
    }
}

void OctaveFilterBank::Process()
{
    if (m_bandCount == 0 || m_input == nullptr)
        return;
    // Cannot overrun, because Setup accepts only buffers that are a whole number of blocks.
    std::copy(m_input, m_input + m_blockLength, m_buffer.begin() + m_fill);
    m_fill += m_blockLength;
    // Until the buffer fills, GetBands keeps returning the previous results, or zeros after a
    // fresh Setup.
    if (m_fill < m_bufferLength)
        return;

    FilterOctave(0, m_buffer.data(), m_bufferLength);
    const double* signal = m_buffer.data();
    int length = m_bufferLength;
    for (int e = 0; e < m_setting.octaveCount; ++e) {
        // Decimate in place into the work buffer: the FIR reads its own copy of the input.
        length = m_decimators[static_cast<std::size_t>(e)].Process(signal, length, m_decimated.data());
        signal = m_decimated.data();
        FilterOctave(e + 1, signal, length);
    }
    m_fill = 0;
}

void OctaveFilterBank::GetBands(double* out, int count) const
{
    // On a count mismatch the caller's array is left untouched.
    if (count != m_bandCount || out == nullptr)
        return;
    std::copy(m_results.begin(), m_results.end(), out);
}

int OctaveFilterBank::GetLowestOctaveLength() const
{
    int length = m_bufferLength;
    // The halvings leave no remainder after a successful Setup: 1024 samples and 3 octaves give
    // 128.
    for (int e = 0; e < m_setting.octaveCount; ++e)
        length /= 2;
    return length;
}

double OctaveFilterBank::GetSettleFactor() const
{
    if (m_setting.inputRate <= 0)
        return 1.0;
    double factor = 1.0;
    double rate = m_setting.inputRate;
    // Doubles once per halving of the rate below 65536, capped at 10: 16384 gives 4, while 4096
    // would reach 16 and returns 10.
    while (rate < OCTAVE_DESIGN_RATE && factor < 10.0) {
        rate *= 2.0;
        factor *= 2.0;
    }
    return std::min(factor, 10.0);
}

void OctaveBandFrequencies(double sampleRate, int bandsPerOctave, double* out, int count)
{
    if (out == nullptr || count <= 0)
        return;
    std::vector<double> centres = TopOctaveCentres(bandsPerOctave);
    double rate = sampleRate;
    // A rate of 48000 is doubled once, so the top centre for whole octaves becomes 8000 Hz, as for
    // 32768. The check for a positive rate keeps zero or negative rates from looping forever.
    while (rate < 65535.0 && rate > 0.0) {
        for (double& c : centres)
            c /= 2.0;
        rate *= 2.0;
    }
    int index = count - 1;
    // Each pass writes one octave downwards and then halves the centres; a count that is not a
    // multiple of the band count just cuts the lowest octave short.
    while (index >= 0) {
        for (std::size_t k = 0; k < centres.size() && index >= 0; ++k)
            out[index--] = centres[k];
        for (double& c : centres)
            c /= 2.0;
    }
}

double OctaveWeightingGainAt(int kind, double f)
{
    // The curves are written in terms of f squared, which avoids repeated powers.
    const double F = f * f;
    constexpr double P4 = 1.4884e8;  // 12200²
    switch (kind) {
    case OCT_WEIGHTING_A: {
        const double r = P4 * F * F / ((F + 424.36) * std::sqrt((F + 11599.29) * (F + 544496.41)) * (F + P4));
        // The ratio goes to decibels, gets a fixed offset that brings the gain near 1 at 1 kHz,
        // and returns to a linear factor. At f = 0 the logarithm is minus infinity and the gain
        // comes out as 0.
        return std::pow(10.0, (20.0 * std::log10(r) + 2.0) / 20.0);
    }
    case OCT_WEIGHTING_B: {
        const double r = P4 * F * f / ((F + 424.36) * std::sqrt(F + 25122.25) * (F + P4));
        return std::pow(10.0, (20.0 * std::log10(r) + 0.17) / 20.0);
    }
    case OCT_WEIGHTING_C: {
        const double r = P4 * F / ((F + 424.36) * (F + P4));
        return std::pow(10.0, (20.0 * std::log10(r) + 0.06) / 20.0);
    }
    case OCT_WEIGHTING_D: {
        const double h = ((1037918.48 - F) * (1037918.48 - F) + 1080768.16 * F) /
                         ((9837328.0 - F) * (9837328.0 - F) + 11723776.0 * F);
        // Already a linear gain, so this curve needs no decibel offset.
        return (f / 6.8966888496476e-5) * std::sqrt(h / ((F + 79919.29) * (F + 1345600.0)));
    }
    default: return 1.0;
    }
}

void OctaveWeightingGains(int kind, double sampleRate, int bandsPerOctave, double* out, int count)
{
    if (out == nullptr || count <= 0)
        return;
    // The output array first holds the centre frequencies, and the loop then replaces each with
    // its gain, so no second array is needed.
    OctaveBandFrequencies(sampleRate, bandsPerOctave, out, count);
    for (int i = 0; i < count; ++i)
        out[i] = OctaveWeightingGainAt(kind, out[i]);
}

void OctaveTotals(const double* values, const double* gains, int count, double& total, double& weighted)
{
    double sum = 0.0, weightedSum = 0.0;
    for (int i = 0; i < count; ++i) {
        // Squares are added because band RMS values combine by power: 3 and 4 total 5, and gains
        // of 1 and 0.5 make the weighted total sqrt(13), about 3.61.
        sum += values[i] * values[i];
        if (gains != nullptr)
            weightedSum += gains[i] * values[i] * gains[i] * values[i];
    }
    total = std::sqrt(sum);
    weighted = gains != nullptr ? std::sqrt(weightedSum) : 0.0;
}

}  // namespace SignalAnalysis
