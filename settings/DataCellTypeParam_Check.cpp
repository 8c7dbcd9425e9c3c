/*
 * Judges a measurement definition field by field against the limits of a device and, in a
 * correcting run, repairs it in place. CheckSettings deals with the preconditions, the base kind
 * of a derived value and the kind itself, then builds default settings for that kind and hands
 * both blocks to KindChecks. There Run picks the checks of the kind, which mostly pass the limits
 * a pointer to a field and one to its default, and Add combines the answers. Later checks read the
 * fields as earlier ones left them, so the order inside a method matters.
 */
#include "settings/DataCellTypeParam.hpp"

#include "params/MeasLimits.hpp"
#include "settings/SettingsChecks.hpp"
#include "settings/Spans.hpp"
#include "utils/SampleRateSteps.hpp"

#include <cstring>

// The consistency check of a measurement definition against the device limits: one list of
// checks per effective kind, each run in order whatever the earlier ones found, so that a
// reporting check collects every finding and a correcting check makes every repair. Repairs take
// the field of the kind's default image unless the limit check brings its own repair value.
namespace k6120 {

namespace {

// One check pass over a record: the record's kind block, the default image of the same kind,
// the context and the limits, and the combined result.
class KindChecks {
public:
    // Keeps references, not copies: repairs land directly in the caller's block, and all four
    // arguments must outlive the object. The two blocks must belong to the same kind, because
    // every default is taken from the field of the same name.
    KindChecks(KindBlock& block, const KindBlock& defaults, SettingsCheck& check, const MeasLimits& limits)
        : m_block(block), m_defaults(defaults), m_check(check), m_limits(limits)
    {
    }

    // Meant for one call per object. The result starts as true and can only fall to false, so a
    // second call on the same object would inherit the failures of the first; CheckSettings builds
    // a new object for its second pass.
    bool Run(std::int32_t effectiveKind);

private:
    // Folds one check's result into the pass's result (every check runs).
    void Add(bool passed) { m_result = m_result && passed; }

    // A window whose length is judged against the block that `lines` and `upperFrequency` give.
    void Window(WindowParam& window, std::int32_t lines, float upperFrequency, bool second);
    // The upper frequency is either a band limit (with its lower limit) or a zoom band.
    void SpectrumBand(std::int32_t kind, SpectrumSpec& s, const SpectrumSpec& sd);
    // Lower and upper frequency, their order and the sampling rate of a block measured over a
    // band (`full`: the upper frequency may also be the full band of the rate).
    // Lower and upper frequency of a band and their order (`partner`: the sampling rate that the
    // upper frequency is judged with, if any).
    void Band(std::int32_t kind, float& lower, float& upper, const float& lowerDefault, const float& upperDefault,
              bool full, const float* partner);
    // Works for a block type that has `highpass`, `lowpass` and `fs` as fields; other blocks call
    // Band directly with the fields they do have.
    template <class P>
    void BandAndRate(std::int32_t kind, P& p, const P& q, bool full);
    // A sampled block over a band: band and rate, the channel (and a second one when given), the
    // sample count, the device's acceptance and the unit.
    template <class P>
    void SampledBlock(std::int32_t kind, P& p, const P& q, bool full, std::uint8_t* channel2,
                      const std::uint8_t* defaultChannel2);

    // Larger kinds have a method of their own, small ones are judged inside Run. A method without
    // a kind parameter names the kind for the limits itself, and for VfdBearing that is not the
    // kind Run was called with.
    void Overall(std::int32_t kind);
    void Time();
    void Orbit();
    void Spectrum(std::int32_t kind);
    void CrossSpectrum();
    void Tolvek(std::int32_t kind);
    void DemodWideband();
    void DemodSpectrum();
    void DemodTime();
    void Smax(std::int32_t kind);
    void Cepstrum();
    void Verdix();
    void PhaseShift();
    void OrderSpectrum();
    void Mcsa();
    void VfdBearing();

    KindBlock& m_block;
    const KindBlock& m_defaults;
    SettingsCheck& m_check;
    const MeasLimits& m_limits;
    bool m_result = true;
};

void KindChecks::Window(WindowParam& window, std::int32_t lines, float upperFrequency, bool second)
{
    // Order spectra pass no block (lines 0): their windows have no length to judge from.
    const double samples = lines != 0 ? static_cast<double>(SamplesForSpan(lines)) : 0.0;
    // A frequency of exactly 0 skips the conversion and gives a rate of 0.0, the same way that
    // zero lines give 0.0 samples.
    const double rate = upperFrequency != 0.0f ? static_cast<double>(MaxFreqToSampleCode(upperFrequency)) : 0.0;
    // Both calls take the same arguments and differ only in the window they are asked about.
    // Neither gets a default, so the default image plays no part in judging a window.
    if (second) {
        Add(m_limits.CheckWindow2(window.GetTypeField(), window.GetShift(), window.GetLength(), samples, rate,
                                  m_check));
    } else {
        Add(m_limits.CheckWindow(window.GetTypeField(), window.GetShift(), window.GetLength(), samples, rate, m_check));
    }
}

void KindChecks::Band(std::int32_t kind, float& lower, float& upper, const float& lowerDefault,
                      const float& upperDefault, bool full, const float* partner)
{
    // Both ends are judged on their own first. The order check then compares the values as these
    // two calls left them, including any repair.
    Add(m_limits.CheckFmin(kind, &lower, m_check, &lowerDefault));
    Add(m_limits.CheckFrequency(kind, &upper, m_check, &upperDefault, full, partner));
    // Needed although both ends have passed: a lower end of 500 and an upper end of 100 can each
    // be within its own limits and still make no band. The ids name the plain band, which is why
    // the demodulation methods call this check themselves with other ids.
    Add(m_limits.CheckRangeOrder(&lower, &upper, m_check, &lowerDefault, &upperDefault, SETTINGS_ID_FMIN,
                                 SETTINGS_ID_FMAX));
}

template <class P>
void KindChecks::BandAndRate(std::int32_t kind, P& p, const P& q, bool full)
{
    // The rate goes along as the partner of the upper frequency before it has been judged itself.
    Band(kind, p.highpass, p.lowpass, q.highpass, q.lowpass, full, &p.fs);
    // The rate is judged last, against the upper frequency as Band left it. If this call changes
    // the rate, the upper frequency was judged with the old one; the second pass in CheckSettings
    // covers that case.
    Add(m_limits.CheckSamplingFrequency(kind, &p.fs, &p.lowpass, m_check, &q.fs));
}

template <class P>
void KindChecks::SampledBlock(std::int32_t kind, P& p, const P& q, bool full, std::uint8_t* channel2,
                              const std::uint8_t* defaultChannel2)
{
    // The band comes first, so the rate is already settled when the sample count is judged.
    // Besides the fields BandAndRate needs, the block type must have `channel`, `numSamples`,
    // `trigControl` and `unit`.
    BandAndRate(kind, p, q, full);
    Add(m_limits.CheckChannels(kind, &p.channel, channel2, m_check, &q.channel, defaultChannel2));
    // The trigger setting of the record takes part in judging the sample count. Kinds that call
    // this check outside SampledBlock pass false instead.
    Add(m_limits.CheckNumSamples(kind, &p.numSamples, m_check, &q.numSamples, p.trigControl));
    // Gets neither a field nor the check context, so unlike its neighbours it is handed nothing to
    // repair and no list to report to; here it only adds a yes or no to the result.
    Add(m_limits.Accept());
    Add(m_limits.CheckUnit(kind, &p.unit, m_check));
}

void KindChecks::Overall(std::int32_t kind)
{
    WidebandParam& p = m_block.wideband;
    const WidebandParam& q = m_defaults.wideband;
    Add(m_limits.CheckDetectType(&p.detectType, m_check, &q.detectType));
    // The two null pointers stand for a kind with a single channel. The limits get them as they
    // are, so a null second channel must stay paired with a null default.
    SampledBlock(kind, p, q, true, nullptr, nullptr);
}

void KindChecks::Time()
{
    constexpr std::int32_t kind = DATA_TYPE_TIME;
    TimeParam& p = m_block.time;
    const TimeParam& q = m_defaults.time;
    SampledBlock(kind, p, q, true, nullptr, nullptr);
}

void KindChecks::Orbit()
{
    constexpr std::int32_t kind = DATA_TYPE_ORBIT;
    OrbitParam& p = m_block.orbit;
    const OrbitParam& q = m_defaults.orbit;
    // `full` is false here: an orbit may not use the full band of its sampling rate as upper
    // frequency, while the overall value and the time signal may.
    SampledBlock(kind, p, q, false, &p.channel2, &q.channel2);
}

void KindChecks::SpectrumBand(std::int32_t kind, SpectrumSpec& p, const SpectrumSpec& q)
{
    // Zoom counts only while the full spectrum is off. With both flags set the first branch runs
    // and `range` is an upper frequency; with zoom alone `range` is the zoom band around
    // `centerFreq`, and `highpass` is not judged at all.
    if (!p.zoomSpectrum || p.fullSpectrum) {
        Band(kind, p.highpass, p.range, q.highpass, q.range, true, nullptr);
    } else {
        Add(m_limits.CheckCenterFrequency(&p.centerFreq, m_check, &q.centerFreq));
        Add(m_limits.CheckZoomFmax(&p.range, m_check, &q.range));
    }
}

void KindChecks::Spectrum(std::int32_t kind)
{
    SpectrumSpec& p = m_block.spectrum;
    const SpectrumSpec& q = m_defaults.spectrum;
    Add(m_limits.CheckChannels(kind, &p.channel, nullptr, m_check, &q.channel, nullptr));
    Add(m_limits.CheckLines(kind, &p.lines, m_check, &q.lines));
    Add(m_limits.Accept());
    Add(m_limits.CheckOverlap(kind, &p.overlap, m_check, &q.overlap));
    Add(m_limits.CheckUnit(kind, &p.unit, m_check));
    // The window is judged with the line count as CheckLines left it, so this call has to stay
    // below that one.
    Window(p.window, p.lines, p.range, false);
    // Without a full spectrum the second window is left unjudged and unrepaired, whatever it
    // holds.
    if (p.fullSpectrum) {
        Window(p.window2, p.lines, p.range, true);
    }
    // Comes after the windows, which therefore saw `range` before any repair made here. In a
    // correcting run a changed range reaches them through the second pass.
    SpectrumBand(kind, p, q);
}

void KindChecks::CrossSpectrum()
{
    constexpr std::int32_t kind = DATA_TYPE_KIND5;
    Kind5Param& p = m_block.kind5;
    const Kind5Param& q = m_defaults.kind5;
    // The band comes first here, so the window below is judged with a range that has already been
    // repaired. There is no sampling rate field to judge it with, hence the null partner.
    Band(kind, p.highpass, p.range, q.highpass, q.range, false, nullptr);
    Add(m_limits.CheckChannels(kind, &p.channel, &p.channel2, m_check, &q.channel, &q.channel2));
    Add(m_limits.CheckLines(kind, &p.lines, m_check, &q.lines));
    Add(m_limits.Accept());
    Add(m_limits.CheckOverlap(kind, &p.overlap, m_check, &q.overlap));
    Add(m_limits.CheckUnit(kind, &p.unit, m_check));
    Window(p.window, p.lines, p.range, false);
}

// Kinds 7 (one channel) and 8 (two channels) share the field names but not the block.
void KindChecks::Tolvek(std::int32_t kind)
{
    // A generic lambda, because the two blocks are unrelated types and the body is compiled once
    // for each. The second channel comes in as a pointer so that the body need not name a field
    // that only one of them has to offer.
    const auto run = [this, kind](auto& p, const auto& q, std::uint8_t* channel2, const std::uint8_t* channel2Default) {
        Add(m_limits.CheckTolvekFmin(kind, &p.highpass, m_check, &q.highpass));
        Add(m_limits.CheckTolvekSampling(kind, &p.fs, m_check, &q.fs));
        Add(m_limits.CheckChannels(kind, &p.channel, channel2, m_check, &q.channel, channel2Default));
        Add(m_limits.CheckNumSamples(kind, &p.numSamples, m_check, &q.numSamples, false));
        Add(m_limits.CheckUnit(kind, &p.unit, m_check));
    };
    if (kind == DATA_TYPE_TOLVEK_TIME) {
        run(m_block.tolvekTime, m_defaults.tolvekTime, nullptr, nullptr);
    } else {
        // Run sends just two kinds here, so the other branch can only mean kind 8. A further kind
        // added to that case would be read through the wrong block.
        run(m_block.kind8, m_defaults.kind8, &m_block.kind8.channel2, &m_defaults.kind8.channel2);
    }
}

void KindChecks::DemodWideband()
{
    constexpr std::int32_t kind = DATA_TYPE_DEMOD_WIDEBAND;
    DemodWidebandParam& p = m_block.demodWideband;
    const DemodWidebandParam& q = m_defaults.demodWideband;
    Add(m_limits.CheckDetectType(&p.detectType, m_check, &q.detectType));
    Add(m_limits.CheckDemodFmin(kind, &p.highpass, m_check, &q.highpass));
    Add(m_limits.CheckDemodFmax(kind, &p.lowpass, m_check, &q.lowpass));
    // Same steps as in Band, but with the demodulation checks and their ids, so that a finding
    // points at the demodulation fields and not at the plain band.
    Add(m_limits.CheckRangeOrder(&p.highpass, &p.lowpass, m_check, &q.highpass, &q.lowpass, SETTINGS_ID_DEMOD_FMIN,
                                 SETTINGS_ID_DEMOD_FMAX));
    Add(m_limits.CheckChannels(kind, &p.channel, nullptr, m_check, &q.channel, nullptr));
    Add(m_limits.CheckNumSamples(kind, &p.numSamples, m_check, &q.numSamples, false));
    Add(m_limits.CheckUnit(kind, &p.unit, m_check));
    Add(m_limits.Accept());
}

void KindChecks::DemodSpectrum()
{
    constexpr std::int32_t kind = DATA_TYPE_DEMOD_SPEC;
    DemodSpecParam& p = m_block.demodSpec;
    const DemodSpecParam& q = m_defaults.demodSpec;
    Add(m_limits.CheckDemodFmin(kind, &p.highpass, m_check, &q.highpass));
    Add(m_limits.CheckDemodFmax(kind, &p.lowpass, m_check, &q.lowpass));
    Add(m_limits.CheckRangeOrder(&p.highpass, &p.lowpass, m_check, &q.highpass, &q.lowpass, SETTINGS_ID_DEMOD_FMIN,
                                 SETTINGS_ID_DEMOD_FMAX));
    // Two bands are judged in this method: `highpass` to `lowpass` above, `fminEnv` to `range`
    // here. Being in order is not enough: with 500 to 1000 and 2 to 2000 both bands are in order,
    // but the last comparison fails because 1000 is below 2000.
    Add(m_limits.CheckDemodBandFmin(kind, &p.fminEnv, m_check, &q.fminEnv));
    Add(m_limits.CheckRange(kind, &p.range, m_check, &q.range));
    Add(m_limits.CheckRangeOrder(&p.fminEnv, &p.range, m_check, &q.fminEnv, &q.range, SETTINGS_ID_DEMOD_BAND_FMIN,
                                 SETTINGS_ID_RANGE));
    // The envelope band must reach the envelope spectrum's range.
    Add(CheckNotBelow(SETTINGS_ID_DEMOD_FMAX, &p.lowpass, &q.lowpass, SETTINGS_ID_RANGE, &p.range, &q.range, m_check));
    Add(m_limits.CheckChannels(kind, &p.channel, nullptr, m_check, &q.channel, nullptr));
    Add(m_limits.CheckLines(kind, &p.lines, m_check, &q.lines));
    Add(m_limits.CheckUnit(kind, &p.unit, m_check));
    Window(p.window, p.lines, p.lowpass, false);
    Add(m_limits.Accept());
    Add(m_limits.CheckOverlap(kind, &p.overlap, m_check, &q.overlap));
}

void KindChecks::DemodTime()
{
    constexpr std::int32_t kind = DATA_TYPE_DEMOD_TIME;
    DemodTimeParam& p = m_block.demodTime;
    const DemodTimeParam& q = m_defaults.demodTime;
    // The demodulation band is the only band of this kind. It has no spectrum, so there are no
    // lines, window or overlap to judge.
    Add(m_limits.CheckDemodFmin(kind, &p.highpass, m_check, &q.highpass));
    Add(m_limits.CheckDemodFmax(kind, &p.lowpass, m_check, &q.lowpass));
    Add(m_limits.CheckRangeOrder(&p.highpass, &p.lowpass, m_check, &q.highpass, &q.lowpass, SETTINGS_ID_DEMOD_FMIN,
                                 SETTINGS_ID_DEMOD_FMAX));
    Add(m_limits.CheckChannels(kind, &p.channel, nullptr, m_check, &q.channel, nullptr));
    Add(m_limits.CheckNumSamples(kind, &p.numSamples, m_check, &q.numSamples, false));
    Add(m_limits.CheckUnit(kind, &p.unit, m_check));
}

void KindChecks::Smax(std::int32_t kind)
{
    SmaxParam& p = m_block.smax;
    const SmaxParam& q = m_defaults.smax;
    // Always judges both channels, and like the orbit does not allow the full band. Run passes the
    // plain smax kind for the complex one too, so the limits never see a difference between them.
    SampledBlock(kind, p, q, false, &p.channel2, &q.channel2);
}

void KindChecks::Cepstrum()
{
    constexpr std::int32_t kind = DATA_TYPE_CEPSTRUM;
    CepstrumParam& p = m_block.cepstrum;
    const CepstrumParam& q = m_defaults.cepstrum;
    // Follows the same order as the cross spectrum, with one channel: band and lines are settled
    // before the window, whose length is judged from both.
    Band(kind, p.highpass, p.range, q.highpass, q.range, false, nullptr);
    Add(m_limits.CheckChannels(kind, &p.channel, nullptr, m_check, &q.channel, nullptr));
    Add(m_limits.CheckLines(kind, &p.lines, m_check, &q.lines));
    Add(m_limits.Accept());
    Add(m_limits.CheckOverlap(kind, &p.overlap, m_check, &q.overlap));
    Add(m_limits.CheckUnit(kind, &p.unit, m_check));
    Window(p.window, p.lines, p.range, false);
}

void KindChecks::Verdix()
{
    VerdixParam& p = m_block.verdix;
    const VerdixParam& q = m_defaults.verdix;
    Add(m_limits.CheckChannels(DATA_TYPE_VERDIX, &p.channel, nullptr, m_check, &q.channel, nullptr));
    // Velocity and acceleration each have a lower frequency and a limits multiplier. The four are
    // judged independently, with no comparison between them.
    Add(m_limits.CheckVelFmin(&p.velFmin, m_check, &q.velFmin));
    Add(m_limits.CheckVelLimitsMultiplier(&p.velLimitsMultiplier, m_check, &q.velLimitsMultiplier));
    Add(m_limits.CheckAccFmin(&p.accFmin, m_check, &q.accFmin));
    Add(m_limits.CheckAccLimitsMultiplier(&p.accLimitsMultiplier, m_check, &q.accLimitsMultiplier));
}

void KindChecks::PhaseShift()
{
    PhaseShiftParam& p = m_block.phaseShift;
    const PhaseShiftParam& q = m_defaults.phaseShift;
    Add(m_limits.CheckChannels(DATA_TYPE_PHASE_SHIFT, &p.channel, &p.channel2, m_check, &q.channel, &q.channel2));
    Add(m_limits.Accept());
    // Has to run before the order is looked at: the test below reads the frequency as this call
    // left it, so a repair to or from 0 decides whether the order is judged.
    Add(m_limits.CheckFrequencyValue(&p.frequency, m_check, &q.frequency));
    // The order is what the measurement follows while no fixed frequency is set, so that is when
    // it has to be valid (a set frequency leaves the order unused).
    if (p.frequency == 0.0) {
        Add(m_limits.CheckOrder(&p.order, m_check, &q.order));
    }
    Add(m_limits.CheckResolution(&p.resolution, m_check, &q.resolution));
}

void KindChecks::OrderSpectrum()
{
    constexpr std::int32_t kind = DATA_TYPE_ORDER_SPECTRUM;
    OrderSpectrumParam& p = m_block.orderSpectrum;
    const OrderSpectrumParam& q = m_defaults.orderSpectrum;
    // Only an upper frequency exists for this kind, so neither a lower limit nor an order of the
    // two is judged.
    Add(m_limits.CheckFrequency(kind, &p.lowpass, m_check, &q.lowpass, false, nullptr));
    Add(m_limits.CheckChannels(kind, &p.channel, nullptr, m_check, &q.channel, nullptr));
    Add(m_limits.Accept());
    Add(m_limits.CheckUnit(kind, &p.unit, m_check));
    Add(m_limits.CheckLines(kind, &p.lines, m_check, &q.lines));
    Add(m_limits.CheckOrders(&p.numOrders, m_check, &q.numOrders));
    // Compares two fields that were each judged just above, so it sees them after their own
    // repairs. Both defaults and both ids go along because either field may be involved.
    Add(m_limits.CheckAtLeastFourTimes(kind, &p.numOrders, &p.lines, m_check, &q.numOrders, &q.lines,
                                       SETTINGS_ID_ORDERS, SETTINGS_ID_LINES));
    Window(p.window, 0, 0.0f, false);
}

void KindChecks::Mcsa()
{
    constexpr std::int32_t kind = DATA_TYPE_MCSA;
    McsaParam& p = m_block.mcsa;
    const McsaParam& q = m_defaults.mcsa;
    // The flag decides how many channels count. With three phases all three are judged in one call
    // that gets no defaults; otherwise `channel2` and `channel3` are not looked at.
    if (p.threePhase) {
        Add(m_limits.CheckThreeChannels(kind, &p.channel, &p.channel2, &p.channel3, m_check));
    } else {
        Add(m_limits.CheckChannels(kind, &p.channel, nullptr, m_check, &q.channel, nullptr));
    }
    Add(m_limits.CheckPoles(&p.polePairs, m_check, &q.polePairs));
    Add(m_limits.CheckRotorBars(&p.motorCount2, m_check, &q.motorCount2));
    Add(m_limits.CheckLineFrequency(&p.motorValue1, m_check, &q.motorValue1));
    Add(m_limits.CheckSpeedFrequency(&p.motorValue2, m_check, &q.motorValue2));
}

// Judged by the limits of the overall value (the band of an envelope detector).
void KindChecks::VfdBearing()
{
    constexpr std::int32_t kind = DATA_TYPE_WIDEBAND;
    VfdBearingParam& p = m_block.vfdBearing;
    const VfdBearingParam& q = m_defaults.vfdBearing;
    // Unlike the overall value, whose kind it borrows, this block is judged without a sampling
    // rate, a sample count or a detector type.
    Band(kind, p.highpass, p.lowpass, q.highpass, q.lowpass, true, nullptr);
    Add(m_limits.CheckChannels(kind, &p.channel, nullptr, m_check, &q.channel, nullptr));
    Add(m_limits.Accept());
    Add(m_limits.CheckUnit(kind, &p.unit, m_check));
}

// True with every check of the kind passed (or repaired); `Run` is only called for known kinds.
bool KindChecks::Run(std::int32_t kind)
{
    // The kind selects which part of the block is read and repaired, so it must be the effective
    // kind: for a density or min/max value that is the kind it is taken from.
    switch (kind) {
    case DATA_TYPE_WIDEBAND: Overall(kind); break;
    case DATA_TYPE_TIME: Time(); break;
    case DATA_TYPE_ORBIT: Orbit(); break;
    case DATA_TYPE_SPEC: Spectrum(kind); break;
    // The vfd-bearing spectrum is judged as a spectrum.
    case DATA_TYPE_VFD_BEARING_SPEC: Spectrum(DATA_TYPE_SPEC); break;
    case DATA_TYPE_KIND5: CrossSpectrum(); break;
    case DATA_TYPE_SPEED:
        // Small kinds are judged in place. The null arguments again mean that there is no second
        // channel.
        Add(m_limits.CheckChannels(kind, &m_block.speed.channel, nullptr, m_check, &m_defaults.speed.channel, nullptr));
        Add(m_limits.Accept());
        Add(m_limits.CheckUnit(kind, &m_block.speed.unit, m_check));
        break;
    case DATA_TYPE_TOLVEK_TIME:
    case DATA_TYPE_KIND8: Tolvek(kind); break;
    case DATA_TYPE_ORDERS:
        Add(m_limits.CheckChannels(kind, &m_block.orders.channel, nullptr, m_check, &m_defaults.orders.channel,
                                   nullptr));
        Add(m_limits.Accept());
        Add(m_limits.CheckUnit(kind, &m_block.orders.unit, m_check));
        Add(m_limits.CheckResolution(&m_block.orders.resolution, m_check, &m_defaults.orders.resolution));
        break;
    case DATA_TYPE_APS:
        Add(m_limits.CheckChannels(kind, &m_block.aps.channel, nullptr, m_check, &m_defaults.aps.channel, nullptr));
        Add(m_limits.Accept());
        Add(m_limits.CheckUnit(kind, &m_block.aps.unit, m_check));
        // The order is judged here even if a frequency is set, which differs from the phase shift
        // kind, where a set frequency switches this check off.
        Add(m_limits.CheckOrder(&m_block.aps.order, m_check, &m_defaults.aps.order));
        Add(m_limits.CheckResolution(&m_block.aps.resolution, m_check, &m_defaults.aps.resolution));
        Add(m_limits.CheckFrequencyValue(&m_block.aps.frequency, m_check, &m_defaults.aps.frequency));
        break;
    // The braces give the two references a scope of their own; without them the later case labels
    // would jump past their initialisation, which C++ does not allow.
    case DATA_TYPE_FRESP: {
        FrespParam& p = m_block.fresp;
        const FrespParam& q = m_defaults.fresp;
        Add(m_limits.CheckFrequency(kind, &p.range, m_check, &q.range, false, nullptr));
        Add(m_limits.CheckChannels(kind, &p.channel, &p.channel2, m_check, &q.channel, &q.channel2));
        Add(m_limits.CheckLines(kind, &p.lines, m_check, &q.lines));
        Add(m_limits.Accept());
        Add(m_limits.CheckOverlap(kind, &p.overlap, m_check, &q.overlap));
        Add(m_limits.CheckResultType(&p.frespResult, m_check, &q.frespResult));
        Window(p.window, p.lines, p.range, false);
        // Both windows always count for this kind, while the spectrum judges its second window
        // only when it is a full spectrum.
        Window(p.window2, p.lines, p.range, true);
        break;
    }
    case DATA_TYPE_DEMOD_WIDEBAND: DemodWideband(); break;
    case DATA_TYPE_DEMOD_SPEC: DemodSpectrum(); break;
    case DATA_TYPE_DEMOD_TIME: DemodTime(); break;
    case DATA_TYPE_DC:
        Add(m_limits.CheckChannels(kind, &m_block.dc.channel, nullptr, m_check, &m_defaults.dc.channel, nullptr));
        Add(m_limits.CheckUnit(kind, &m_block.dc.unit, m_check));
        break;
    case DATA_TYPE_CENTER_LINE:
        Add(m_limits.CheckChannels(kind, &m_block.centerLine.channel, &m_block.centerLine.channel2, m_check,
                                   &m_defaults.centerLine.channel, &m_defaults.centerLine.channel2));
        Add(m_limits.CheckUnit(kind, &m_block.centerLine.unit, m_check));
        break;
    case DATA_TYPE_SMAX:
    case DATA_TYPE_COMPLEX_SMAX: Smax(DATA_TYPE_SMAX); break;
    case DATA_TYPE_BINARY_INPUT:
        Add(m_limits.CheckChannels(kind, &m_block.binaryInput.channel, nullptr, m_check,
                                   &m_defaults.binaryInput.channel, nullptr));
        break;
    case DATA_TYPE_OCTAVE_SPECTRUM:
        Add(m_limits.CheckChannels(kind, &m_block.octaveSpectrum.channel, nullptr, m_check,
                                   &m_defaults.octaveSpectrum.channel, nullptr));
        Add(m_limits.CheckUnit(kind, &m_block.octaveSpectrum.unit, m_check));
        break;
    case DATA_TYPE_SOUND_LEVEL:
        Add(m_limits.CheckChannels(kind, &m_block.soundLevel.channel, nullptr, m_check, &m_defaults.soundLevel.channel,
                                   nullptr));
        Add(m_limits.CheckUnit(kind, &m_block.soundLevel.unit, m_check));
        break;
    case DATA_TYPE_EQ_SOUND_LEVEL:
        Add(m_limits.CheckChannels(kind, &m_block.eqSoundLevel.channel, nullptr, m_check,
                                   &m_defaults.eqSoundLevel.channel, nullptr));
        Add(m_limits.CheckUnit(kind, &m_block.eqSoundLevel.unit, m_check));
        break;
    case DATA_TYPE_CEPSTRUM: Cepstrum(); break;
    case DATA_TYPE_VERDIX: Verdix(); break;
    case DATA_TYPE_PHASE_SHIFT: PhaseShift(); break;
    case DATA_TYPE_RECORD:
        // The two parts of a recording check themselves. They get the context and their defaults
        // but not the limits object, so nothing here is judged against the limits directly.
        Add(m_block.record.signalSource.Check(m_check, m_defaults.record.signalSource));
        Add(m_block.record.recordSettings.Check(m_check, m_defaults.record.recordSettings));
        break;
    case DATA_TYPE_FILTERED_ORBIT:
        // Two single-channel checks: both report as the first channel, and equal channels pass.
        Add(m_limits.CheckChannels(kind, &m_block.filteredOrbit.channel, nullptr, m_check,
                                   &m_defaults.filteredOrbit.channel, nullptr));
        Add(m_limits.CheckChannels(kind, &m_block.filteredOrbit.channel2, nullptr, m_check,
                                   &m_defaults.filteredOrbit.channel2, nullptr));
        Add(m_limits.Accept());
        Add(m_limits.CheckUnit(kind, &m_block.filteredOrbit.unit, m_check));
        break;
    case DATA_TYPE_ORDER_SPECTRUM: OrderSpectrum(); break;
    case DATA_TYPE_MCSA: Mcsa(); break;
    case DATA_TYPE_VFD_BEARING: VfdBearing(); break;
    // The result stays true for a kind that ends here, so the record passes unchanged.
    default:
        // Kinds whose settings have no device limits: ir temperature, ultrasound, ir camera,
        // image, the Tolvek kinds 47 to 51 and the Tarvel point.
        break;
    }
    return m_result;
}

// Kinds the check knows; everything else is overwritten (correcting) or reported (kind 1 on id 1).
bool IsCheckedKind(std::int32_t kind)
{
    // Two closed ranges that rest on the numeric order of the enumerators. A new kind outside them
    // never reaches Run, even if it has a case there; a new one inside them without a case passes
    // through the default branch.
    return (kind >= DATA_TYPE_WIDEBAND && kind <= DATA_TYPE_COMPLEX_SMAX) ||
           (kind >= DATA_TYPE_TOLVEK_DEMOD_TIME && kind <= DATA_TYPE_VFD_BEARING_SPEC);
}

void Report(SettingsCheck& check, std::int32_t code, std::int32_t paramId)
{
    // A caller may leave the list out if only the result matters; the failure then shows in the
    // return value alone.
    if (check.findings != nullptr) {
        check.findings->push_back(SettingsError{code, paramId, 0, nullptr});
    }
}

}  // namespace

// The early exits are in a fixed order. A manual entry passes even without a context or limits. A
// missing context gives false in silence, since there is nowhere to report to; missing limits can
// be reported and are.
bool DataCellTypeParam::CheckSettings(SettingsCheck* check, const MeasLimits* limits)
{
    if (IsManualEntry()) {
        return true;
    }
    if (check == nullptr) {
        return false;
    }
    if (limits == nullptr) {
        Report(*check, SETTINGS_ERROR_NO_LIMITS, 0);
        return false;
    }
    bool result = true;

    // The kind a density or min/max value is taken from.
    if (IsDerivedKind(dataType) && !IsAllowedBaseKind(baseDataType)) {
        if (check->correct) {
            // A density falls back to the overall value, any other derived kind to the spectrum.
            const DataType fallback = dataType == DATA_TYPE_DENSITY ? DATA_TYPE_WIDEBAND : DATA_TYPE_SPEC;
            SetKind(fallback, static_cast<std::int32_t>(check->unitSystem), false);
        } else {
            Report(*check, SETTINGS_ERROR_NOT_ALLOWED, 2);
        }
        result = false;
    }
    // Serves both branches, because a min/max value keeps its duration in the `density` member as
    // well.
    const DensityParam densityDefaults{};
    if (dataType == DATA_TYPE_DENSITY) {
        // `&=` always evaluates its right side, so the duration is judged even after the bands
        // have failed, and an earlier false is kept.
        result &= limits->CheckBandsPerInterval(&density.bandsPerInterval, *check, &densityDefaults.bandsPerInterval);
        result &= limits->CheckDuration(&density.duration, *check, &densityDefaults.duration);
    } else if (dataType == DATA_TYPE_MIN_MAX) {
        result &= limits->CheckDuration(&density.duration, *check, &densityDefaults.duration);
    }

    // Read only now, because the correction above may have replaced the kind that the value is
    // taken from.
    const DataType kind = GetEffectiveKind();
    if (!IsCheckedKind(kind)) {
        // An unknown kind offers no defaults to repair single fields from, so the whole record is
        // replaced, and the call ends without judging the new content.
        if (check->correct) {
            *this = Default();
            return true;
        }
        Report(*check, SETTINGS_ERROR_NOT_ALLOWED, 1);
        return false;
    }
    DataCellTypeParam defaults;
    // The defaults get the effective kind, not the derived one: for a density of an overall value
    // this is the overall kind, so the default block matches the block being checked. It must be
    // set before the defaults are loaded, since that call takes no argument.
    defaults.dataType = kind;
    defaults.LoadKindDefaults();
    // Copied before the pass because repairs are made in place; afterwards this copy is the only
    // way to tell whether anything changed.
    const KindBlock before = block;
    const bool passed = KindChecks(block, defaults.block, *check, *limits).Run(kind);
    // A repair can break a check that ran before it (an automatic sampling rate repaired while
    // the upper frequency is 0 leaves no band): one more pass over a repaired block settles it.
    if (check->correct && std::memcmp(&before, &block, sizeof(KindBlock)) != 0) {
        // A new object starts with a clean result and sees the repaired fields. Its answer is not
        // used, the pass is run for its repairs.
        KindChecks(block, defaults.block, *check, *limits).Run(kind);
    }
    // Combines the first pass with the outcome of the checks on derived values above.
    return passed && result;
}

}  // namespace k6120
