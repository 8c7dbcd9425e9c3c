/*
 * Turns the stored settings of a definition into the numbers needed to acquire, process and plot
 * it, without changing the definition. The formulas are picked by effective kind, so a min/max
 * definition is computed as its base kind. GetSampleRate is the foundation: the acquisition and
 * processing rates fall back on it, and durations, axis steps and point counts build on those
 * rates. A rate of 0 means no rate, and durations, axis steps and decimation check for it before
 * dividing. Several cases dereference a settings pointer unchecked, so a kind added to such a case
 * must carry that field.
 */
#include "settings/DataCellTypeParam.hpp"
#include "settings/DerivedTiming.hpp"
#include "settings/Spans.hpp"
#include "utils/SampleRateSteps.hpp"

#include <algorithm>
#include <cmath>

// Sampling rates, durations, axis steps and point counts that follow from a definition.
namespace k6120 {

namespace {

constexpr std::int32_t DEFAULT_RATE = 65536;
// A resolution of 0 (an old block with the legacy exponent 255) must not divide: it counts as
// the default resolution.
constexpr std::uint32_t DEFAULT_RESOLUTION = 4;

// Gives 0 both for a frequency of 0 and for one the conversion rejects; callers read 0 as "no
// rate" and must not divide by it.
std::int32_t RateFor(float maxFreq)
{
    int rate = 0;
    if (maxFreq == 0.0f || !MaxFreqToSampleRate(&maxFreq, nullptr, &rate)) {
        return 0;
    }
    return rate;
}

// Both tables are indexed by octave range and belong together, since the block duration comes from
// a pair of entries. An index outside 0 to 8 gives the values of entry 0.
constexpr std::int32_t OCTAVE_RATES[9] = {65536, 4096, 8192, 16384, 32768, 2048, 1024, 512, 256};
constexpr std::int32_t OCTAVE_EXPONENTS[9] = {11, 11, 11, 11, 11, 10, 9, 8, 7};

std::int32_t OctaveRate(std::int32_t range) { return range >= 0 && range < 9 ? OCTAVE_RATES[range] : 65536; }
std::int32_t OctaveExponent(std::int32_t range) { return range >= 0 && range < 9 ? OCTAVE_EXPONENTS[range] : 11; }
// Range 0 gives 2^13 = 8192 samples, range 8 gives 2^9 = 512.
std::int32_t OctaveBlockSizeOf(std::int32_t range) { return 1 << (OctaveExponent(range) + 2); }

// With range 1000 and 400 lines, df is 2.5 and half is 500. A center of 1001 is 400.4 steps,
// rounds to 400 and gives 1000; a center of 300 would start the band below 0 and becomes 500;
// 89800 would end it at 90300 and becomes 89500.
double ZoomCenterOf(bool zoom, float range, float center, std::int32_t lines)
{
    if (!zoom || lines <= 0) {
        return 0.0;
    }
    const double df = static_cast<double>(range) / lines;
    // The integer division puts the odd line below the center: 5 lines give 3 steps below it and 2
    // above. ZoomLowerEdgeOf must use the same expression, or the edge and the center no longer
    // agree.
    const double half = ((lines + 1) / 2) * df;
    const double c = std::trunc(center / df + 0.5) * df;
    if (c - half < 0.0) {
        return half;
    }
    if (c - half + lines * df > 90000.0) {
        return 90000.0 - half;
    }
    return c;
}

// Full spectrum is tested first and so overrides zoom, as in SpecZoom. For range 1000, 400 lines
// and a center of 1000 the zoom edge is 1000 - 500 = 500.
double ZoomLowerEdgeOf(bool full, bool zoom, float range, float center, std::int32_t lines)
{
    if (full) {
        return -static_cast<double>(range);
    }
    if (!zoom || lines <= 0) {
        return 0.0;
    }
    return ZoomCenterOf(zoom, range, center, lines) - static_cast<double>(range) / lines * ((lines + 1) / 2);
}

// The highest frequency the sampling has to cover. A zoom band of range 1000 starting at 500 needs
// 1500, which is why GetSampleRate uses this value and not the bare range.
double ZoomEffectiveFmaxOf(const SpectrumSpec& s)
{
    if (s.fullSpectrum || !s.zoomSpectrum) {
        return s.range;
    }
    return s.range + ZoomLowerEdgeOf(false, true, s.range, s.centerFreq, s.lines);
}

// The cast is undefined for NaN or for values beyond 32 bits, so it depends on the frequency range
// that TimingSettingsFault checks.
std::int32_t TruncRate(float fs) { return static_cast<std::int32_t>(fs); }

bool SpecZoom(const SpectrumSpec& s) { return s.zoomSpectrum && !s.fullSpectrum; }

// A sampling frequency the rate conversions can truncate to a 32-bit integer.
bool IsRateFrequency(const float* fs) { return fs == nullptr || (*fs >= 0.0f && *fs < 2147483648.0f); }

// A line count derived from a range and a step, as an integer: a damaged range can make it huge,
// negative or NaN; below 0 and NaN count as 0, and the callers bound it from above.
std::int32_t DerivedLineCount(double count)
{
    return count > 0.0 ? static_cast<std::int32_t>(std::min(count, 2147483647.0)) : 0;
}

}  // namespace

// A null accessor means the kind has no such field and counts as no fault. NaN fails both
// comparisons in IsRateFrequency and is refused with the out-of-range values. The first fault
// found is the one returned.
const char* TimingSettingsFault(const DataCellTypeParam& p)
{
    if (!IsRateFrequency(p.GetFsConst()) || !IsRateFrequency(p.GetFsTolvekConst())) {
        return "sampling frequency out of range";
    }
    if (const std::int32_t* lines = p.GetLinesConst(); lines != nullptr && (*lines < 0 || *lines > MAX_SPAN)) {
        return "line count out of range";
    }
    if (const std::int32_t* samples = p.GetNumSamplesConst(); samples != nullptr && *samples < 0) {
        return "negative number of samples";
    }
    return nullptr;
}

// Finds the rate from the kind's upper frequency or sampling setting, then lets an explicit
// sampling frequency raise it. Kinds without a case keep the default of 65536.
std::int32_t DataCellTypeParam::GetSampleRate() const
{
    const KindBlock& b = block;
    std::int32_t rate = DEFAULT_RATE;
    switch (GetEffectiveKind()) {
    case 1: rate = RateFor(b.wideband.lowpass); break;
    case 2: rate = RateFor(b.time.lowpass); break;
    case 3: rate = RateFor(b.orbit.lowpass); break;
    case 4: case 54: rate = RateFor(static_cast<float>(ZoomEffectiveFmaxOf(b.spectrum))); break;
    case 5: rate = RateFor(b.kind5.range); break;
    case 11: rate = RateFor(b.fresp.range); break;
    case 22: rate = RateFor(b.cepstrum.range); break;
    case 12: rate = RateFor(b.demodWideband.lowpass); break;
    case 13: rate = RateFor(b.demodSpec.lowpass); break;
    case 14: rate = RateFor(b.demodTime.lowpass); break;
    case 17: case 33: rate = RateFor(b.smax.lowpass); break;
    case 10: rate = b.aps.sampling == 1 ? TOP_SAMPLE_RATE : DEFAULT_RATE; break;
    case 24: rate = b.phaseShift.sampling == 1 ? TOP_SAMPLE_RATE : DEFAULT_RATE; break;
    case 19: rate = OctaveRate(b.octaveSpectrum.octRange); break;
    // The recorded source rate is replaced by the step that SampleRateStepValid stores; if it
    // finds none, the default rate stays.
    case 25: {
        const int recordRate = static_cast<int>(b.record.signalSource.sampleRate);
        int step = 0;
        if (SampleRateStepValid(&recordRate, nullptr, &step)) {
            rate = step;
        }
        break;
    }
    case 27: rate = TOP_SAMPLE_RATE; break;
    case 29: rate = 0; break;
    default: break;
    }
    // An explicit frequency can raise the rate but not lower it: against 65536, a setting of
    // 100000.7 gives 100000 and a setting of 50000 is ignored. When the kind gave 0, a positive
    // setting takes over.
    const float* fs = GetFsConst();
    if (fs != nullptr && *fs > static_cast<float>(rate)) {
        return TruncRate(*fs);
    }
    return rate;
}

// The rate of the data after acquisition. The result is 0 for kinds without a case, and
// GetSampleInterval then falls back on the sample rate.
std::int32_t DataCellTypeParam::GetProcessingRate() const
{
    const KindBlock& b = block;
    switch (GetEffectiveKind()) {
    case 1: case 2: case 3: case 5: case 11: case 12: case 14: case 17: case 22: case 33: case 53:
        return GetSampleRate();
    case 4: case 54:
        // A zoom band reaches half its range to either side of its center, so range 1000 needs the
        // rate for 500. This can be far below the acquisition rate, which has to cover the band's
        // upper edge.
        return RateFor(SpecZoom(b.spectrum) ? b.spectrum.range / 2.0f : b.spectrum.range);
    case 7: case 8: case 47: case 48: case 49: case 50: case 51:
        return TruncRate(*GetFsTolvekConst());
    case 13: return RateFor(b.demodSpec.range);
    case 19: return OctaveRate(b.octaveSpectrum.octRange);
    case 20: case 21: case 23: case 32: return DEFAULT_RATE;
    case 25: return static_cast<std::int32_t>(b.record.signalSource.sampleRate);
    case 27: return TOP_SAMPLE_RATE;
    default: return 0;
    }
}

std::int32_t DataCellTypeParam::GetAcquisitionRate() const
{
    switch (GetEffectiveKind()) {
    case 6: case 15: case 16: return 0;
    case 7: case 8: case 47: case 48: case 49: case 50: case 51:
        // The rate must also suit twice the highpass frequency. With no highpass, RateFor gives 0
        // and the stored sampling frequency wins.
        return std::max(RateFor(2.0f * GetAnalysisFmin()), TruncRate(*GetFsTolvekConst()));
    case 9: case 28: return 1024;
    case 10: case 24: return IsHighFrequency() ? TOP_SAMPLE_RATE : 1024;
    case 27: return TOP_SAMPLE_RATE;
    case 19: return OctaveRate(block.octaveSpectrum.octRange);
    case 20: case 21: case 23: case 32: return DEFAULT_RATE;
    case 29: return RateFor(block.orderSpectrum.lowpass);
    default: return GetSampleRate();
    }
}

// Differs from GetAcquisitionRate for two kinds: 10 stays at 1024 even with high-frequency
// sampling, and 29 follows its fmax field instead of its lowpass.
std::int32_t DataCellTypeParam::GetKindRate() const
{
    switch (GetEffectiveKind()) {
    case 9: case 10: case 28: return 1024;
    case 29: return RateFor(*GetFmaxConst());
    default: return GetAcquisitionRate();
    }
}

// Seconds covered by one block, without averaging. The result is 0 where no fixed length exists:
// manual entries, trigger-controlled time kinds, single values and a rate of 0.
double DataCellTypeParam::GetBlockDuration() const
{
    if (IsManualEntry()) {
        return 0.0;
    }
    const KindBlock& b = block;
    const auto perRate = [](double count, double rate) { return rate != 0.0 ? count / rate : 0.0; };
    switch (GetEffectiveKind()) {
    case 1: case 2: case 3: case 17: case 33:
        return IsTrigControlled() ? 0.0 : perRate(*GetNumSamplesConst(), GetSampleRate());
    case 12: case 14: return perRate(*GetNumSamplesConst(), GetSampleRate());
    case 4: case 54:
        // A zoomed block lasts the reciprocal of its line spacing: 400 lines over 1000 Hz take 0.4
        // s. Without zoom the duration is the block's sample count over the sample rate.
        return IsZoom() ? perRate(b.spectrum.lines, b.spectrum.range) : perRate(SamplesForSpan(b.spectrum.lines), GetSampleRate());
    case 11:
        return perRate(SamplesForSpan(b.fresp.lines), GetSampleRate());
    case 5: return perRate(b.kind5.lines, b.kind5.range);
    case 22: return perRate(b.cepstrum.lines, b.cepstrum.range);
    case 13: return perRate(b.demodSpec.lines, b.demodSpec.range);
    case 7: case 8: case 47: case 50: case 51: return perRate(*GetNumSamplesConst(), *GetFsTolvekConst());
    case 48: return perRate(SamplesForSpan(b.tolvekSpec.lines), TruncRate(b.tolvekSpec.fs));
    case 49: return perRate(SamplesForSpan(b.tolvekDemodSpec.lines), b.tolvekDemodSpec.fs);
    case 19: return perRate(OctaveBlockSizeOf(b.octaveSpectrum.octRange), OctaveRate(b.octaveSpectrum.octRange));
    case 20: case 53: return 1.0;
    case 21: return b.eqSoundLevel.time;
    default: return 0.0;
    }
}

// The last fallback of 1 keeps the division valid for kinds with neither rate, such as 29, whose
// interval then reads as 1 s.
double DataCellTypeParam::GetSampleInterval() const
{
    std::int32_t rate = GetProcessingRate();
    if (rate <= 0) {
        rate = GetSampleRate();
    }
    if (rate <= 0) {
        rate = 1;
    }
    return 1.0 / rate;
}

double DataCellTypeParam::GetSampleIntervalMs() const { return GetSampleInterval() * 1000.0; }

// The unit depends on the kind: seconds for the time kinds and the cepstrum, Hz for the spectra.
// Kinds without an axis of their own get 1.
double DataCellTypeParam::GetAxisStep() const
{
    const KindBlock& b = block;
    const auto ratio = [](double a, double c) { return c != 0.0 ? a / c : 0.0; };
    switch (GetEffectiveKind()) {
    case 2: case 3: case 14: case 22: return ratio(1.0, GetSampleRate());
    case 4: case 5: case 11: case 54: {
        const float range = *GetFmaxConst();
        const std::int32_t lines = *GetLinesConst();
        // Zoom spreads the range over the lines, so 1000 over 400 gives 2.5. Otherwise the step is
        // sample rate over block size, which need not equal range over lines.
        return IsZoom() ? ratio(range, lines) : ratio(GetSampleRate(), SamplesForSpan(lines));
    }
    case 7: case 8: case 47: return ratio(1.0, *GetFsTolvekConst());
    case 13: return ratio(b.demodSpec.range, b.demodSpec.lines);
    case 25: return GetSampleInterval();
    case 29: return 1.0 / SamplesPerRevolution(b.orderSpectrum.lines, b.orderSpectrum.numOrders);
    case 48: case 49: return ratio(TruncRate(*GetFsTolvekConst()), SamplesForSpan(*GetLinesConst()));
    default: return 1.0;
    }
}

void DataCellTypeParam::GetProcessingRates(std::uint32_t rates[2]) const
{
    rates[0] = rates[1] = static_cast<std::uint32_t>(GetProcessingRate());
}

void DataCellTypeParam::GetAcquisitionRates(std::uint32_t rates[2]) const
{
    rates[0] = rates[1] = static_cast<std::uint32_t>(GetAcquisitionRate());
}

// The test for 0 protects the division by a. GetSamplesPerRevolution is 0 for kinds other than 29,
// so for those the second term vanishes and x is returned unless it is negative.
double DataCellTypeParam::GetRequiredRate(double x, double a, double b) const
{
    if (a == 0.0) {
        return x;
    }
    return std::max(x, b * GetAcquisitionRate() * GetSamplesPerRevolution() / a);
}

// The order of the tests sets the priority: zoom, then fmax, then the envelope lowpass. The sample
// rate is returned when none of them sets a limit.
float DataCellTypeParam::GetAnalysisFmax() const
{
    const std::int32_t k = GetEffectiveKind();
    const float rate = static_cast<float>(GetSampleRate());
    if ((k == 4 || k == 54) && IsZoom()) {
        return rate;
    }
    if (const float* fmax = GetFmaxConst()) {
        return *fmax != 0.0f ? *fmax : rate;
    }
    if (const float* env = GetLowpassEnvConst()) {
        // An envelope lowpass equal to the highest frequency of the current rate limits nothing,
        // so it is reported as the rate itself.
        return *env == static_cast<float>(SampleRateToMaxFreq(GetSampleRate())) ? rate : *env;
    }
    return rate;
}

// The first field the kind has decides, even when it holds 0; later fields are not consulted then.
// GetAcquisitionRate and HasNoHighpass build on this value.
float DataCellTypeParam::GetAnalysisFmin() const
{
    const std::int32_t k = GetEffectiveKind();
    if ((k == 4 || k == 54) && IsZoom()) {
        return 0.0f;
    }
    if (const float* fmin = GetFminConst()) {
        return *fmin;
    }
    if (const float* tolvek = GetHighpassTolvekConst()) {
        return *tolvek;
    }
    if (const float* env = GetHighpassEnvConst()) {
        return *env;
    }
    return 0.0f;
}

std::int32_t DataCellTypeParam::GetTriggeredSampleCount() const
{
    const std::int32_t k = GetEffectiveKind();
    if ((k != 2 && k != 3) || !IsTrigControlled()) {
        return 1;
    }
    // The count is two seconds of samples per average, formed in double so that a large average
    // count cannot overflow before the cap. At 65536/s, 4 averages give 524288, while 7 would give
    // 917504 and are cut to 819200.
    const double count = static_cast<double>(*GetNumAvgConst()) * std::trunc(2.0 * GetSampleRate());
    return static_cast<std::int32_t>(std::min(count, 819200.0));
}

std::int32_t DataCellTypeParam::GetPointCount() const
{
    // Tests the kind itself, because the effective kind would already be the base kind and give
    // its point count. Min/max is not stopped here and has as many points as its base.
    if (dataType == DATA_TYPE_DENSITY) {
        return 1;
    }
    const KindBlock& b = block;
    switch (GetEffectiveKind()) {
    case 2: return b.time.trigControl ? GetTriggeredSampleCount() : b.time.numSamples;
    case 3: return b.orbit.trigControl ? GetTriggeredSampleCount() : b.orbit.numSamples;
    case 7: case 8: case 14: case 47: return *GetNumSamplesConst();
    case 4: case 54: {
        const double n = SamplesForSpan(b.spectrum.lines);
        const double m = IsHighFrequency() ? ZoomEffectiveFmaxOf(b.spectrum) / GetAxisStep() : b.spectrum.lines;
        // The count stays below half the block, whatever the settings ask for. A full spectrum
        // then mirrors the lines to negative frequencies, and the last point closes the axis: 400
        // lines give 401 points, or 801 when full, if the block is large enough.
        std::int32_t count = DerivedLineCount(std::min(n / 2 - 1, m));
        if (b.spectrum.fullSpectrum) {
            count *= 2;
        }
        return count + 1;
    }
    case 5: case 13: case 48: case 49: return *GetLinesConst() + 1;
    case 9: case 28: return 11;
    case 11:
        if (IsHighFrequency()) {
            return std::min<std::int32_t>(SamplesForSpan(b.fresp.lines) / 2,
                                          DerivedLineCount(std::trunc(b.fresp.range / GetAxisStep()) + 1.0));
        }
        return b.fresp.lines + 1;
    case 19: {
        // Octaves covered times bands per octave: range 0 in 1/3 octaves has 11 × 3 = 33 points,
        // range 8 in 1/12 octaves 7 × 12 = 84. The factors must match GetResolutionDivisor.
        const std::int32_t e = OctaveExponent(b.octaveSpectrum.octRange);
        switch (b.octaveSpectrum.octResolution) {
        case 1: return e * 3;
        case 2: return e * 12;
        case 3: return e * 24;
        default: return e;
        }
    }
    case 22: return SamplesForSpan(b.cepstrum.lines) / 2;
    case 29: return b.orderSpectrum.lines * (b.orderSpectrum.fullSpectrum ? 2 : 1) + 1;
    default: return 1;
    }
}

// How many times faster the data is sampled than fmax needs, for example 16 when 4096 would do and
// 65536 is used. Without an fmax, or a rate for it, the factor is 1.
double DataCellTypeParam::GetDecimation() const
{
    const float* fmax = GetFmaxConst();
    if (fmax == nullptr) {
        return 1.0;
    }
    const std::int32_t needed = RateFor(*fmax);
    return needed == 0 ? 1.0 : static_cast<double>(GetSampleRate()) / needed;
}

// Position of the first axis point: Hz for spectra, orders for kind 29. A full spectrum starts at
// the negative end of its axis.
double DataCellTypeParam::GetFrequencyOffset() const
{
    switch (GetEffectiveKind()) {
    case 4: case 54: {
        const SpectrumSpec& s = block.spectrum;
        return ZoomLowerEdgeOf(s.fullSpectrum, s.zoomSpectrum, s.range, s.centerFreq, s.lines);
    }
    case 29: return block.orderSpectrum.fullSpectrum ? -static_cast<double>(block.orderSpectrum.numOrders) : 0.0;
    default: return 0.0;
    }
}

double DataCellTypeParam::GetZoomCenter() const
{
    if (!IsZoom()) {
        return 0.0;
    }
    const SpectrumSpec& s = block.spectrum;
    return ZoomCenterOf(true, s.range, s.centerFreq, s.lines);
}

std::int32_t DataCellTypeParam::GetSamplesPerRevolution() const
{
    return GetEffectiveKind() == 29 ? SamplesPerRevolution(block.orderSpectrum.lines, block.orderSpectrum.numOrders) : 0;
}

// Type 3, time synchro, takes its blocks without overlap, so GetEffectiveOverlap reports 0 for it
// whatever percentage is stored.
bool DataCellTypeParam::IsOverlapApplied(std::int32_t averagingType) const
{
    return !IsSpecAvgExSpecial() && averagingType < 3;
}

std::int32_t DataCellTypeParam::GetEffectiveOverlap(std::int32_t averagingType) const
{
    const std::uint8_t* overlap = GetOverlapConst();
    return overlap != nullptr && IsOverlapApplied(averagingType) ? *overlap : 0;
}

// Time from the start of one averaged block to the next: a block of 0.4 s with 50 percent overlap
// gives 0.2 s.
double DataCellTypeParam::GetAverageStep(std::int32_t averagingType) const
{
    return GetBlockDuration() * (100 - GetEffectiveOverlap(averagingType)) / 100.0;
}

// The meaning changes with the kind: an average count of at least 1 for the spectra, a sample
// count for the time kinds, a constant for some others. Values of different kinds must not be
// compared.
double DataCellTypeParam::GetAveragingUnit() const
{
    switch (GetEffectiveKind()) {
    case 4: case 13: case 48: case 49: case 54: {
        const std::uint32_t* numAvg = GetNumAvgConst();
        return numAvg != nullptr && *numAvg != 0 ? *numAvg : 1;
    }
    case 2: case 7: case 14: case 47: {
        const std::int32_t* samples = GetNumSamplesConst();
        return samples != nullptr && *samples > 0 ? *samples : 0;
    }
    case 20: case 21: case 23: case 32: return 65536.0;
    case 27: return 196608.0;
    default: return 0.0;
    }
}

// The first block counts in full and each further one adds just its step: 4 averages of 0.4 s at
// 50 percent take 0.2 × 3 + 0.4 = 1.0 s. A missing or zero average count is taken as 1.
double DataCellTypeParam::GetTotalDurationForType(std::int32_t averagingType) const
{
    const double d = GetBlockDuration();
    const std::uint32_t* numAvg = GetNumAvgConst();
    const double n = numAvg != nullptr && *numAvg != 0 ? *numAvg : 1;
    return d * (100 - GetEffectiveOverlap(averagingType)) / 100.0 * (n - 1) + d;
}

// The limits are exclusive, so 25600 Hz itself is not high frequency. The answer selects the top
// rate in GetAcquisitionRate and the way GetPointCount bounds spectra.
bool DataCellTypeParam::IsHighFrequency() const
{
    if (IsManualEntry()) {
        return false;
    }
    const std::int32_t k = GetEffectiveKind();
    switch (k) {
    case 10: case 24: return *GetSamplingConst() == 1;
    case 1: case 2: case 3: case 4: case 11: case 17: case 33: case 54: return *GetFmaxConst() > 25600.0f;
    case 12: case 13: case 14: return *GetLowpassEnvConst() > 25600.0f;
    case 25: return block.record.signalSource.sampleRate > 65536;
    case 27: return true;
    default: return false;
    }
}

// False has two meanings: a highpass is set, or the question does not apply to the kind, as for a
// zoomed spectrum. It does not prove that a filter value exists.
bool DataCellTypeParam::HasNoHighpass() const
{
    const KindBlock& b = block;
    switch (static_cast<std::int32_t>(GetEffectiveKind())) {
    case 0: case 6: case 15: case 16: case 18: case 19: case 20: case 21: case 23: case 25: case 26: case 27:
    case 30: case 31: case 32: case 53: case 55:
        return false;
    case 1: return b.wideband.highpass == 0.0f;
    case 3: return b.orbit.highpass == 0.0f;
    case 12: return b.demodWideband.highpass == 0.0f;
    case 2: return b.time.highpass == 0.0f;
    case 4: case 54: return !b.spectrum.zoomSpectrum && b.spectrum.highpass == 0.0f;
    case 5: return b.kind5.highpass == 0.0f;
    case 8: return b.kind8.highpass == 0.0f;
    case 13: return b.demodSpec.highpass == 0.0f;
    case 14: return b.demodTime.highpass == 0.0f;
    case 22: return b.cepstrum.highpass == 0.0f;
    case 7: case 47: case 48: case 49: case 50: case 51: return GetAnalysisFmin() == 0.0f;
    case 17: case 33: return b.smax.highpass == 0.0f;
    default: return true;
    }
}

double DataCellTypeParam::GetOrderStep() const
{
    const std::int32_t k = GetEffectiveKind();
    if (const float* order = GetOrderConst()) {
        return *order;
    }
    if (k == 9 || k == 28) {
        return GetOrdersConst()->halfOrder ? 0.5 : 1.0;
    }
    return 1.0;
}

// Rounds the order to a multiple of 1/resolution: with resolution 4, order 1.3 gives the product
// 5.2, which becomes 5, and the result is 1.25.
double DataCellTypeParam::GetOrderRounded() const
{
    const float* order = GetOrderConst();
    if (order == nullptr) {
        return 0.0;
    }
    std::uint32_t resolution = *GetResolutionConst();
    if (resolution == 0) {
        resolution = DEFAULT_RESOLUTION;
    }
    return static_cast<double>(RoundProduct(resolution, *order)) / resolution;
}

std::uint32_t DataCellTypeParam::GetOrderMultiplier() const
{
    const std::int32_t k = GetEffectiveKind();
    if (k != 9 && k != 10 && k != 24) {
        return 0;
    }
    const double x = GetOrderStep();
    const std::uint32_t resolution = *GetResolutionConst();
    // The resolution serves as the multiplier if one order step spans at least 4 of its parts.
    // Resolution 4 passes with step 1 but not with 0.5, where a multiplier is searched. A
    // resolution of 0 also goes to the search, so it needs no default here.
    if (RoundProduct(resolution, x) > 3) {
        return resolution;
    }
    return FindIntegerMultiplier(static_cast<float>(x));
}

double ZoomCenter(bool zoom, float range, float center, std::int32_t lines)
{
    return ZoomCenterOf(zoom, range, center, lines);
}

double ZoomLowerEdge(bool full, bool zoom, float range, float center, std::int32_t lines)
{
    return ZoomLowerEdgeOf(full, zoom, range, center, lines);
}

// Repeats the rule of ZoomEffectiveFmaxOf for callers without a SpectrumSpec; the two must change
// together.
double ZoomEffectiveFmax(bool full, bool zoom, float range, float center, std::int32_t lines)
{
    return full || !zoom ? range : range + ZoomLowerEdgeOf(false, true, range, center, lines);
}

std::int32_t OctaveSampleRate(std::int32_t octRange) { return OctaveRate(octRange); }
std::int32_t OctaveBlockExponent(std::int32_t octRange) { return OctaveExponent(octRange); }
std::int32_t OctaveBlockSize(std::int32_t octRange) { return OctaveBlockSizeOf(octRange); }

// Range 0 gives 8192 / 65536 = 0.125 s, range 8 gives 512 / 256 = 2 s.
double OctaveBlockDuration(std::int32_t octRange)
{
    return static_cast<double>(OctaveBlockSize(octRange)) / OctaveSampleRate(octRange);
}

double EqSoundLevelTimeSeconds(std::int32_t time) { return time; }
std::int64_t EqSoundLevelTimeSamples64(std::int32_t time) { return static_cast<std::int64_t>(time) * 64; }
// Widened before multiplying, because 32768 s already gives 2^31, which 32 bits cannot hold.
std::int64_t EqSoundLevelTimeSamples(std::int32_t time) { return static_cast<std::int64_t>(time) * 65536; }

std::int32_t GetResolutionDivisor(std::int32_t octResolution)
{
    switch (octResolution) {
    case 1: return 3;
    case 2: return 12;
    case 3: return 24;
    default: return 1;
    }
}

}  // namespace k6120
