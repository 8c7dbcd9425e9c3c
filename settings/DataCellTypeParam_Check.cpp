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
    KindChecks(KindBlock& block, const KindBlock& defaults, SettingsCheck& check, const MeasLimits& limits)
        : b(block), d(defaults), c(check), l(limits)
    {
    }

    bool Run(std::int32_t effectiveKind);

private:
    // Folds one check's result into the pass's result (every check runs).
    void Add(bool passed) { m_result = m_result && passed; }

    // A window whose length is judged against the block that `lines` and `upperFrequency` give.
    void Window(WindowParam& window, std::int32_t lines, float upperFrequency, bool second);
    // The upper frequency is either a band limit (with its lower limit) or a zoom band.
    void SpectrumBand(std::int32_t kind, SpectrumSpec& s, const SpectrumSpec& sd);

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

    KindBlock& b;
    const KindBlock& d;
    SettingsCheck& c;
    const MeasLimits& l;
    bool m_result = true;
};

void KindChecks::Window(WindowParam& window, std::int32_t lines, float upperFrequency, bool second)
{
    // Order spectra pass no block (lines 0): their windows have no length to judge from.
    const double samples = lines != 0 ? static_cast<double>(SamplesForSpan(lines)) : 0.0;
    const double rate = upperFrequency != 0.0f ? static_cast<double>(MaxFreqToSampleCode(upperFrequency)) : 0.0;
    if (second) {
        Add(l.CheckWindow2(window.GetTypeField(), window.GetShift(), window.GetLength(), samples, rate, c));
    } else {
        Add(l.CheckWindow(window.GetTypeField(), window.GetShift(), window.GetLength(), samples, rate, c));
    }
}

void KindChecks::Overall(std::int32_t kind)
{
    WidebandParam& p = b.wideband;
    const WidebandParam& q = d.wideband;
    Add(l.CheckDetectType(&p.detectType, c, &q.detectType));
    Add(l.CheckFmin(kind, &p.highpass, c, &q.highpass));
    Add(l.CheckFrequency(kind, &p.lowpass, c, &q.lowpass, true, &p.fs));
    Add(l.CheckRangeOrder(&p.highpass, &p.lowpass, c, &q.highpass, &q.lowpass, SETTINGS_ID_FMIN, SETTINGS_ID_FMAX));
    Add(l.CheckSamplingFrequency(kind, &p.fs, &p.lowpass, c, &q.fs));
    Add(l.CheckChannels(kind, &p.channel, nullptr, c, &q.channel, nullptr));
    Add(l.CheckNumSamples(kind, &p.numSamples, c, &q.numSamples, p.trigControl));
    Add(l.Accept());
    Add(l.CheckUnit(kind, &p.unit, c));
}

void KindChecks::Time()
{
    constexpr std::int32_t kind = DATA_TYPE_TIME;
    TimeParam& p = b.time;
    const TimeParam& q = d.time;
    Add(l.CheckFmin(kind, &p.highpass, c, &q.highpass));
    Add(l.CheckFrequency(kind, &p.lowpass, c, &q.lowpass, true, &p.fs));
    Add(l.CheckRangeOrder(&p.highpass, &p.lowpass, c, &q.highpass, &q.lowpass, SETTINGS_ID_FMIN, SETTINGS_ID_FMAX));
    Add(l.CheckSamplingFrequency(kind, &p.fs, &p.lowpass, c, &q.fs));
    Add(l.CheckChannels(kind, &p.channel, nullptr, c, &q.channel, nullptr));
    Add(l.CheckNumSamples(kind, &p.numSamples, c, &q.numSamples, p.trigControl));
    Add(l.Accept());
    Add(l.CheckUnit(kind, &p.unit, c));
}

void KindChecks::Orbit()
{
    constexpr std::int32_t kind = DATA_TYPE_ORBIT;
    OrbitParam& p = b.orbit;
    const OrbitParam& q = d.orbit;
    Add(l.CheckFmin(kind, &p.highpass, c, &q.highpass));
    Add(l.CheckFrequency(kind, &p.lowpass, c, &q.lowpass, false, &p.fs));
    Add(l.CheckRangeOrder(&p.highpass, &p.lowpass, c, &q.highpass, &q.lowpass, SETTINGS_ID_FMIN, SETTINGS_ID_FMAX));
    Add(l.CheckSamplingFrequency(kind, &p.fs, &p.lowpass, c, &q.fs));
    Add(l.CheckChannels(kind, &p.channel, &p.channel2, c, &q.channel, &q.channel2));
    Add(l.CheckNumSamples(kind, &p.numSamples, c, &q.numSamples, p.trigControl));
    Add(l.Accept());
    Add(l.CheckUnit(kind, &p.unit, c));
}

void KindChecks::SpectrumBand(std::int32_t kind, SpectrumSpec& p, const SpectrumSpec& q)
{
    if (!p.zoomSpectrum || p.fullSpectrum) {
        Add(l.CheckFmin(kind, &p.highpass, c, &q.highpass));
        Add(l.CheckFrequency(kind, &p.range, c, &q.range, true, nullptr));
        Add(l.CheckRangeOrder(&p.highpass, &p.range, c, &q.highpass, &q.range, SETTINGS_ID_FMIN, SETTINGS_ID_FMAX));
    } else {
        Add(l.CheckCenterFrequency(&p.centerFreq, c, &q.centerFreq));
        Add(l.CheckZoomFmax(&p.range, c, &q.range));
    }
}

void KindChecks::Spectrum(std::int32_t kind)
{
    SpectrumSpec& p = b.spectrum;
    const SpectrumSpec& q = d.spectrum;
    Add(l.CheckChannels(kind, &p.channel, nullptr, c, &q.channel, nullptr));
    Add(l.CheckLines(kind, &p.lines, c, &q.lines));
    Add(l.Accept());
    Add(l.CheckOverlap(kind, &p.overlap, c, &q.overlap));
    Add(l.CheckUnit(kind, &p.unit, c));
    Window(p.window, p.lines, p.range, false);
    if (p.fullSpectrum) {
        Window(p.window2, p.lines, p.range, true);
    }
    SpectrumBand(kind, p, q);
}

void KindChecks::CrossSpectrum()
{
    constexpr std::int32_t kind = DATA_TYPE_KIND5;
    Kind5Param& p = b.kind5;
    const Kind5Param& q = d.kind5;
    Add(l.CheckFmin(kind, &p.highpass, c, &q.highpass));
    Add(l.CheckFrequency(kind, &p.range, c, &q.range, false, nullptr));
    Add(l.CheckRangeOrder(&p.highpass, &p.range, c, &q.highpass, &q.range, SETTINGS_ID_FMIN, SETTINGS_ID_FMAX));
    Add(l.CheckChannels(kind, &p.channel, &p.channel2, c, &q.channel, &q.channel2));
    Add(l.CheckLines(kind, &p.lines, c, &q.lines));
    Add(l.Accept());
    Add(l.CheckOverlap(kind, &p.overlap, c, &q.overlap));
    Add(l.CheckUnit(kind, &p.unit, c));
    Window(p.window, p.lines, p.range, false);
}

// Kinds 7 (one channel) and 8 (two channels) share the field names but not the block.
void KindChecks::Tolvek(std::int32_t kind)
{
    const auto run = [this, kind](auto& p, const auto& q, std::uint8_t* channel2, const std::uint8_t* channel2Default) {
        Add(l.CheckTolvekFmin(kind, &p.highpass, c, &q.highpass));
        Add(l.CheckTolvekSampling(kind, &p.fs, c, &q.fs));
        Add(l.CheckChannels(kind, &p.channel, channel2, c, &q.channel, channel2Default));
        Add(l.CheckNumSamples(kind, &p.numSamples, c, &q.numSamples, false));
        Add(l.CheckUnit(kind, &p.unit, c));
    };
    if (kind == DATA_TYPE_TOLVEK_TIME) {
        run(b.tolvekTime, d.tolvekTime, nullptr, nullptr);
    } else {
        run(b.kind8, d.kind8, &b.kind8.channel2, &d.kind8.channel2);
    }
}

void KindChecks::DemodWideband()
{
    constexpr std::int32_t kind = DATA_TYPE_DEMOD_WIDEBAND;
    DemodWidebandParam& p = b.demodWideband;
    const DemodWidebandParam& q = d.demodWideband;
    Add(l.CheckDetectType(&p.detectType, c, &q.detectType));
    Add(l.CheckDemodFmin(kind, &p.highpass, c, &q.highpass));
    Add(l.CheckDemodFmax(kind, &p.lowpass, c, &q.lowpass));
    Add(l.CheckRangeOrder(&p.highpass, &p.lowpass, c, &q.highpass, &q.lowpass, SETTINGS_ID_DEMOD_FMIN,
                          SETTINGS_ID_DEMOD_FMAX));
    Add(l.CheckChannels(kind, &p.channel, nullptr, c, &q.channel, nullptr));
    Add(l.CheckNumSamples(kind, &p.numSamples, c, &q.numSamples, false));
    Add(l.CheckUnit(kind, &p.unit, c));
    Add(l.Accept());
}

void KindChecks::DemodSpectrum()
{
    constexpr std::int32_t kind = DATA_TYPE_DEMOD_SPEC;
    DemodSpecParam& p = b.demodSpec;
    const DemodSpecParam& q = d.demodSpec;
    Add(l.CheckDemodFmin(kind, &p.highpass, c, &q.highpass));
    Add(l.CheckDemodFmax(kind, &p.lowpass, c, &q.lowpass));
    Add(l.CheckRangeOrder(&p.highpass, &p.lowpass, c, &q.highpass, &q.lowpass, SETTINGS_ID_DEMOD_FMIN,
                          SETTINGS_ID_DEMOD_FMAX));
    Add(l.CheckDemodBandFmin(kind, &p.fminEnv, c, &q.fminEnv));
    Add(l.CheckRange(kind, &p.range, c, &q.range));
    Add(l.CheckRangeOrder(&p.fminEnv, &p.range, c, &q.fminEnv, &q.range, SETTINGS_ID_DEMOD_BAND_FMIN,
                          SETTINGS_ID_RANGE));
    // The envelope band must reach the envelope spectrum's range.
    Add(CheckNotBelow(SETTINGS_ID_DEMOD_FMAX, &p.lowpass, &q.lowpass, SETTINGS_ID_RANGE, &p.range, &q.range, c));
    Add(l.CheckChannels(kind, &p.channel, nullptr, c, &q.channel, nullptr));
    Add(l.CheckLines(kind, &p.lines, c, &q.lines));
    Add(l.CheckUnit(kind, &p.unit, c));
    Window(p.window, p.lines, p.lowpass, false);
    Add(l.Accept());
    Add(l.CheckOverlap(kind, &p.overlap, c, &q.overlap));
}

void KindChecks::DemodTime()
{
    constexpr std::int32_t kind = DATA_TYPE_DEMOD_TIME;
    DemodTimeParam& p = b.demodTime;
    const DemodTimeParam& q = d.demodTime;
    Add(l.CheckDemodFmin(kind, &p.highpass, c, &q.highpass));
    Add(l.CheckDemodFmax(kind, &p.lowpass, c, &q.lowpass));
    Add(l.CheckRangeOrder(&p.highpass, &p.lowpass, c, &q.highpass, &q.lowpass, SETTINGS_ID_DEMOD_FMIN,
                          SETTINGS_ID_DEMOD_FMAX));
    Add(l.CheckChannels(kind, &p.channel, nullptr, c, &q.channel, nullptr));
    Add(l.CheckNumSamples(kind, &p.numSamples, c, &q.numSamples, false));
    Add(l.CheckUnit(kind, &p.unit, c));
}

void KindChecks::Smax(std::int32_t kind)
{
    SmaxParam& p = b.smax;
    const SmaxParam& q = d.smax;
    Add(l.CheckFmin(kind, &p.highpass, c, &q.highpass));
    Add(l.CheckFrequency(kind, &p.lowpass, c, &q.lowpass, false, &p.fs));
    Add(l.CheckRangeOrder(&p.highpass, &p.lowpass, c, &q.highpass, &q.lowpass, SETTINGS_ID_FMIN, SETTINGS_ID_FMAX));
    Add(l.CheckSamplingFrequency(kind, &p.fs, &p.lowpass, c, &q.fs));
    Add(l.CheckChannels(kind, &p.channel, &p.channel2, c, &q.channel, &q.channel2));
    Add(l.CheckNumSamples(kind, &p.numSamples, c, &q.numSamples, p.trigControl));
    Add(l.Accept());
    Add(l.CheckUnit(kind, &p.unit, c));
}

void KindChecks::Cepstrum()
{
    constexpr std::int32_t kind = DATA_TYPE_CEPSTRUM;
    CepstrumParam& p = b.cepstrum;
    const CepstrumParam& q = d.cepstrum;
    Add(l.CheckFmin(kind, &p.highpass, c, &q.highpass));
    Add(l.CheckFrequency(kind, &p.range, c, &q.range, false, nullptr));
    Add(l.CheckRangeOrder(&p.highpass, &p.range, c, &q.highpass, &q.range, SETTINGS_ID_FMIN, SETTINGS_ID_FMAX));
    Add(l.CheckChannels(kind, &p.channel, nullptr, c, &q.channel, nullptr));
    Add(l.CheckLines(kind, &p.lines, c, &q.lines));
    Add(l.Accept());
    Add(l.CheckOverlap(kind, &p.overlap, c, &q.overlap));
    Add(l.CheckUnit(kind, &p.unit, c));
    Window(p.window, p.lines, p.range, false);
}

void KindChecks::Verdix()
{
    VerdixParam& p = b.verdix;
    const VerdixParam& q = d.verdix;
    Add(l.CheckChannels(DATA_TYPE_VERDIX, &p.channel, nullptr, c, &q.channel, nullptr));
    Add(l.CheckVelFmin(&p.velFmin, c, &q.velFmin));
    Add(l.CheckVelLimitsMultiplier(&p.velLimitsMultiplier, c, &q.velLimitsMultiplier));
    Add(l.CheckAccFmin(&p.accFmin, c, &q.accFmin));
    Add(l.CheckAccLimitsMultiplier(&p.accLimitsMultiplier, c, &q.accLimitsMultiplier));
}

void KindChecks::PhaseShift()
{
    PhaseShiftParam& p = b.phaseShift;
    const PhaseShiftParam& q = d.phaseShift;
    Add(l.CheckChannels(DATA_TYPE_PHASE_SHIFT, &p.channel, &p.channel2, c, &q.channel, &q.channel2));
    Add(l.Accept());
    Add(l.CheckFrequencyValue(&p.frequency, c, &q.frequency));
    // The order is what the measurement follows while no fixed frequency is set, so that is when
    // it has to be valid (a set frequency leaves the order unused).
    if (p.frequency == 0.0) {
        Add(l.CheckOrder(&p.order, c, &q.order));
    }
    Add(l.CheckResolution(&p.resolution, c, &q.resolution));
}

void KindChecks::OrderSpectrum()
{
    constexpr std::int32_t kind = DATA_TYPE_ORDER_SPECTRUM;
    OrderSpectrumParam& p = b.orderSpectrum;
    const OrderSpectrumParam& q = d.orderSpectrum;
    Add(l.CheckFrequency(kind, &p.lowpass, c, &q.lowpass, false, nullptr));
    Add(l.CheckChannels(kind, &p.channel, nullptr, c, &q.channel, nullptr));
    Add(l.Accept());
    Add(l.CheckUnit(kind, &p.unit, c));
    Add(l.CheckLines(kind, &p.lines, c, &q.lines));
    Add(l.CheckOrders(&p.numOrders, c, &q.numOrders));
    Add(l.CheckAtLeastFourTimes(kind, &p.numOrders, &p.lines, c, &q.numOrders, &q.lines, SETTINGS_ID_ORDERS,
                                SETTINGS_ID_LINES));
    Window(p.window, 0, 0.0f, false);
}

void KindChecks::Mcsa()
{
    constexpr std::int32_t kind = DATA_TYPE_MCSA;
    McsaParam& p = b.mcsa;
    const McsaParam& q = d.mcsa;
    if (p.threePhase) {
        Add(l.CheckThreeChannels(kind, &p.channel, &p.channel2, &p.channel3, c));
    } else {
        Add(l.CheckChannels(kind, &p.channel, nullptr, c, &q.channel, nullptr));
    }
    Add(l.CheckPoles(&p.polePairs, c, &q.polePairs));
    Add(l.CheckRotorBars(&p.motorCount2, c, &q.motorCount2));
    Add(l.CheckLineFrequency(&p.motorValue1, c, &q.motorValue1));
    Add(l.CheckSpeedFrequency(&p.motorValue2, c, &q.motorValue2));
}

// Judged by the limits of the overall value (the band of an envelope detector).
void KindChecks::VfdBearing()
{
    constexpr std::int32_t kind = DATA_TYPE_WIDEBAND;
    VfdBearingParam& p = b.vfdBearing;
    const VfdBearingParam& q = d.vfdBearing;
    Add(l.CheckFmin(kind, &p.highpass, c, &q.highpass));
    Add(l.CheckFrequency(kind, &p.lowpass, c, &q.lowpass, true, nullptr));
    Add(l.CheckRangeOrder(&p.highpass, &p.lowpass, c, &q.highpass, &q.lowpass, SETTINGS_ID_FMIN, SETTINGS_ID_FMAX));
    Add(l.CheckChannels(kind, &p.channel, nullptr, c, &q.channel, nullptr));
    Add(l.Accept());
    Add(l.CheckUnit(kind, &p.unit, c));
}

// True with every check of the kind passed (or repaired); `Run` is only called for known kinds.
bool KindChecks::Run(std::int32_t kind)
{
    switch (kind) {
    case DATA_TYPE_WIDEBAND: Overall(kind); break;
    case DATA_TYPE_TIME: Time(); break;
    case DATA_TYPE_ORBIT: Orbit(); break;
    case DATA_TYPE_SPEC: Spectrum(kind); break;
    // The vfd-bearing spectrum is judged as a spectrum.
    case DATA_TYPE_VFD_BEARING_SPEC: Spectrum(DATA_TYPE_SPEC); break;
    case DATA_TYPE_KIND5: CrossSpectrum(); break;
    case DATA_TYPE_SPEED:
        Add(l.CheckChannels(kind, &b.speed.channel, nullptr, c, &d.speed.channel, nullptr));
        Add(l.Accept());
        Add(l.CheckUnit(kind, &b.speed.unit, c));
        break;
    case DATA_TYPE_TOLVEK_TIME:
    case DATA_TYPE_KIND8: Tolvek(kind); break;
    case DATA_TYPE_ORDERS:
        Add(l.CheckChannels(kind, &b.orders.channel, nullptr, c, &d.orders.channel, nullptr));
        Add(l.Accept());
        Add(l.CheckUnit(kind, &b.orders.unit, c));
        Add(l.CheckResolution(&b.orders.resolution, c, &d.orders.resolution));
        break;
    case DATA_TYPE_APS:
        Add(l.CheckChannels(kind, &b.aps.channel, nullptr, c, &d.aps.channel, nullptr));
        Add(l.Accept());
        Add(l.CheckUnit(kind, &b.aps.unit, c));
        Add(l.CheckOrder(&b.aps.order, c, &d.aps.order));
        Add(l.CheckResolution(&b.aps.resolution, c, &d.aps.resolution));
        Add(l.CheckFrequencyValue(&b.aps.frequency, c, &d.aps.frequency));
        break;
    case DATA_TYPE_FRESP: {
        FrespParam& p = b.fresp;
        const FrespParam& q = d.fresp;
        Add(l.CheckFrequency(kind, &p.range, c, &q.range, false, nullptr));
        Add(l.CheckChannels(kind, &p.channel, &p.channel2, c, &q.channel, &q.channel2));
        Add(l.CheckLines(kind, &p.lines, c, &q.lines));
        Add(l.Accept());
        Add(l.CheckOverlap(kind, &p.overlap, c, &q.overlap));
        Add(l.CheckResultType(&p.frespResult, c, &q.frespResult));
        Window(p.window, p.lines, p.range, false);
        Window(p.window2, p.lines, p.range, true);
        break;
    }
    case DATA_TYPE_DEMOD_WIDEBAND: DemodWideband(); break;
    case DATA_TYPE_DEMOD_SPEC: DemodSpectrum(); break;
    case DATA_TYPE_DEMOD_TIME: DemodTime(); break;
    case DATA_TYPE_DC:
        Add(l.CheckChannels(kind, &b.dc.channel, nullptr, c, &d.dc.channel, nullptr));
        Add(l.CheckUnit(kind, &b.dc.unit, c));
        break;
    case DATA_TYPE_CENTER_LINE:
        Add(l.CheckChannels(kind, &b.centerLine.channel, &b.centerLine.channel2, c, &d.centerLine.channel,
                            &d.centerLine.channel2));
        Add(l.CheckUnit(kind, &b.centerLine.unit, c));
        break;
    case DATA_TYPE_SMAX:
    case DATA_TYPE_COMPLEX_SMAX: Smax(DATA_TYPE_SMAX); break;
    case DATA_TYPE_BINARY_INPUT:
        Add(l.CheckChannels(kind, &b.binaryInput.channel, nullptr, c, &d.binaryInput.channel, nullptr));
        break;
    case DATA_TYPE_OCTAVE_SPECTRUM:
        Add(l.CheckChannels(kind, &b.octaveSpectrum.channel, nullptr, c, &d.octaveSpectrum.channel, nullptr));
        Add(l.CheckUnit(kind, &b.octaveSpectrum.unit, c));
        break;
    case DATA_TYPE_SOUND_LEVEL:
        Add(l.CheckChannels(kind, &b.soundLevel.channel, nullptr, c, &d.soundLevel.channel, nullptr));
        Add(l.CheckUnit(kind, &b.soundLevel.unit, c));
        break;
    case DATA_TYPE_EQ_SOUND_LEVEL:
        Add(l.CheckChannels(kind, &b.eqSoundLevel.channel, nullptr, c, &d.eqSoundLevel.channel, nullptr));
        Add(l.CheckUnit(kind, &b.eqSoundLevel.unit, c));
        break;
    case DATA_TYPE_CEPSTRUM: Cepstrum(); break;
    case DATA_TYPE_VERDIX: Verdix(); break;
    case DATA_TYPE_PHASE_SHIFT: PhaseShift(); break;
    case DATA_TYPE_RECORD:
        Add(b.record.signalSource.Check(c, d.record.signalSource));
        Add(b.record.recordSettings.Check(c, d.record.recordSettings));
        break;
    case DATA_TYPE_FILTERED_ORBIT:
        // Two single-channel checks: both report as the first channel, and equal channels pass.
        Add(l.CheckChannels(kind, &b.filteredOrbit.channel, nullptr, c, &d.filteredOrbit.channel, nullptr));
        Add(l.CheckChannels(kind, &b.filteredOrbit.channel2, nullptr, c, &d.filteredOrbit.channel2, nullptr));
        Add(l.Accept());
        Add(l.CheckUnit(kind, &b.filteredOrbit.unit, c));
        break;
    case DATA_TYPE_ORDER_SPECTRUM: OrderSpectrum(); break;
    case DATA_TYPE_MCSA: Mcsa(); break;
    case DATA_TYPE_VFD_BEARING: VfdBearing(); break;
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
    return (kind >= DATA_TYPE_WIDEBAND && kind <= DATA_TYPE_COMPLEX_SMAX) ||
           (kind >= DATA_TYPE_TOLVEK_DEMOD_TIME && kind <= DATA_TYPE_VFD_BEARING_SPEC);
}

void Report(SettingsCheck& check, std::int32_t code, std::int32_t paramId)
{
    if (check.findings != nullptr) {
        check.findings->push_back(SettingsError{code, paramId, 0, nullptr});
    }
}

}  // namespace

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
            const DataType fallback = dataType == DATA_TYPE_DENSITY ? DATA_TYPE_WIDEBAND : DATA_TYPE_SPEC;
            SetKind(fallback, static_cast<std::int32_t>(check->unitSystem), false);
        } else {
            Report(*check, SETTINGS_ERROR_NOT_ALLOWED, 2);
        }
        result = false;
    }
    const DensityParam densityDefaults{};
    if (dataType == DATA_TYPE_DENSITY) {
        result &= limits->CheckBandsPerInterval(&density.bandsPerInterval, *check, &densityDefaults.bandsPerInterval);
        result &= limits->CheckDuration(&density.duration, *check, &densityDefaults.duration);
    } else if (dataType == DATA_TYPE_MIN_MAX) {
        result &= limits->CheckDuration(&density.duration, *check, &densityDefaults.duration);
    }

    const DataType kind = GetEffectiveKind();
    if (!IsCheckedKind(kind)) {
        if (check->correct) {
            *this = Default();
            return true;
        }
        Report(*check, SETTINGS_ERROR_NOT_ALLOWED, 1);
        return false;
    }
    DataCellTypeParam defaults;
    defaults.dataType = kind;
    defaults.LoadKindDefaults();
    const KindBlock before = block;
    const bool passed = KindChecks(block, defaults.block, *check, *limits).Run(kind);
    // A repair can break a check that ran before it (an automatic sampling rate repaired while
    // the upper frequency is 0 leaves no band): one more pass over a repaired block settles it.
    if (check->correct && std::memcmp(&before, &block, sizeof(KindBlock)) != 0) {
        KindChecks(block, defaults.block, *check, *limits).Run(kind);
    }
    return passed && result;
}

}  // namespace k6120
