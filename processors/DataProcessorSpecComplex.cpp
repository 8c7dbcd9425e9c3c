/*
 * Turns pairs of samples into averaged complex FFT spectra, either of a narrow band around a
 * centre frequency or of two probes resolved into two directions. The band's pairs come from one
 * channel that the mixer shifts to 0 Hz, filters and decimates; the two probes deliver theirs at
 * the module's rate. Both processors pass each pair through the same gate and pre-trigger step
 * into two rings filled in lockstep, and a full block is windowed, transformed, averaged and
 * stored under the buffer's lock. Attach has to come before Prepare, and Prepare before the first
 * sample.
 */
#include "processors/DataProcessorSpecComplex.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/SpectrumKernels.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/SensorSettings.hpp"
#include "settings/Spans.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <numbers>

namespace {

// A real sine of peak 10 shows after mixing as one complex line of 5; times √2 that is its RMS,
// 7.07.
constexpr double SPEC_COMPLEX_SQRT2 = 1.4142135623730951;
// A circular motion of radius 10 gives one two-sided line of 10; times 0.7071 that is the RMS
// along either direction.
constexpr double SPEC_COMPLEX_HALF_SQRT2 = 0.7071067811865475;
constexpr double DEGREE = 0.017453292519943295;

// The power averager of a spectrum's averaging mode: by time the kind keeping minimum and
// maximum, else peak hold, exponential or linear.
std::unique_ptr<SignalAnalysis::AvgSpec> MakeAverager(bool byTime, std::int32_t mode)
{
    // An averaging time outranks the mode, so peak hold or exponential has no effect while it is
    // set.
    if (byTime) {
        return std::make_unique<SignalAnalysis::AvgSpecMinMaxAvg>();
    }
    if (mode == SignalAnalysis::SPEC_AVERAGING_PEAK_HOLD) {
        return std::make_unique<SignalAnalysis::AvgSpecPeak>();
    }
    if (mode == SignalAnalysis::SPEC_AVERAGING_EXPONENTIAL) {
        return std::make_unique<SignalAnalysis::AvgSpecExponential>();
    }
    // Time-synchronous averaging ends here too, as it has no power averager of its own.
    return std::make_unique<SignalAnalysis::AvgSpecLinear>();
}

// One pair of samples (I and Q of a zoom band, or the two probes of a full spectrum) on its way
// into the block: kept in the pre-trigger rings until the gate opens (or after the reading is
// complete), then the pre-trigger history and the pair fill the block rings. True when the block
// is full.
bool FeedSamplePair(double a, double b, bool mark, bool readingComplete, TriggerGate& gate, PreTriggerRing& preA,
                    PreTriggerRing& preB, SampleRing& ringA, SampleRing& ringB)
{
    // After a finished reading the pre-trigger rings go on taking pairs, so that they hold the
    // newest samples; the block rings and the gate stay as they are.
    if (readingComplete) {
        if (preA.active != 0) {
            preA.Push(a);
            preB.Push(b);
        }
        return false;
    }
    if (!gate.IsOpen()) {
        // A mark counts only once the pre-trigger ring has seen its P samples, otherwise the block
        // would begin with samples that were never taken. Ring A answers for both, since they get
        // the same pushes.
        if (preA.ready != 0) {
            gate.Update(mark);
        }
        if (!gate.IsOpen()) {
            if (preA.active != 0) {
                preA.Push(a);
                preB.Push(b);
            }
            return false;
        }
        // The history goes in before the current pair, so the pair that opens the gate lands at
        // index P. With P = 256, indices 0 to 255 hold earlier samples and index 256 this pair.
        preA.CopyTo(ringA);
        preB.CopyTo(ringB);
    }
    if (ringA.full == 0) {
        ringA.Push(a);
        ringB.Push(b);
    }
    // Both rings have the same size and get the same pushes, so the state of A holds for B.
    return ringA.full != 0;
}

// What every spectrum kind takes from the module slot and the settings alike.
struct SpectrumTiming {
    // Percent of the block length: positive puts samples before the trigger into the block,
    // negative makes the block start after it.
    std::int32_t triggerPercent = 0;
    std::uint32_t triggerKind = 0;
    // 0 means that averaging ends by count, above 0 by time.
    std::int64_t averagingTime = 0;
    // At least 1, and exactly 1 when averaging by time.
    std::uint32_t target = 1;
    std::int32_t mode = 0;
    std::uint32_t overlapPercent = 0;
};

// Without a module slot the trigger kind and percent stay 0, which the Prepare methods treat as a
// free run.
SpectrumTiming ReadTiming(const k6120::DataCellTypeParam& settings, const ModuleSlot* slot)
{
    SpectrumTiming t;
    if (slot != nullptr) {
        t.triggerPercent = static_cast<std::int32_t>(slot->channels.trigger.pretrig);
        t.triggerKind = slot->channels.trigger.trig;
    }
    const std::int32_t kind = settings.dataType;
    // For other data types a duration in the settings is ignored.
    t.averagingTime = kind == 34 || kind == 35 ? static_cast<std::int64_t>(settings.GetDurationTicks()) : 0;
    const std::uint32_t* averages = settings.GetNumAvgConst();
    // A missing or zero count is read as 1, so a reading has at least one block to wait for.
    t.target = t.averagingTime > 0 ? 1 : (averages != nullptr && *averages > 0 ? *averages : 1);
    t.mode = settings.GetSpecAvgValue();
    const std::uint8_t* overlap = settings.GetOverlapConst();
    t.overlapPercent = overlap != nullptr ? std::min<std::uint32_t>(*overlap, 100) : 0;
    // These modes need blocks that start on their own event; an overlap would put samples of the
    // previous block at the front.
    if ((t.mode == SignalAnalysis::SPEC_AVERAGING_TIME_SYNCHRO && t.averagingTime <= 0) || t.triggerKind >= 3) {
        t.overlapPercent = 0;
    }
    return t;
}

// Position of the trigger within the block, in samples, held within ±(n - 1). With n = 1024, 25
// percent gives 256 and -200 percent gives -1023 instead of -2048. The product is formed in 64
// bits so that a long block cannot overflow it.
std::int32_t TriggerOffset(std::int32_t percent, std::uint32_t n)
{
    const std::int64_t last = static_cast<std::int64_t>(n) - 1;
    const std::int64_t part = static_cast<std::int64_t>(percent) * n / 100;
    return static_cast<std::int32_t>(percent < 0 ? -std::min(-part, last) : percent > 0 ? std::min(part, last) : 0);
}

// Size of the pre-trigger rings, equal to TriggerOffset for positive percents and 0 otherwise. The
// limit n - 1 leaves room for the pair that opens the gate: 100 percent of 1024 gives 1023.
std::uint32_t PreTriggerCount(std::int32_t percent, std::uint32_t n)
{
    if (percent <= 0) {
        return 0;
    }
    const std::int64_t part = static_cast<std::int64_t>(percent) * n / 100;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(part, static_cast<std::int64_t>(n) - 1));
}

// Interleaves two weighted blocks into the complex work array (re = a × wa, im = b × wb).
void Interleave(const double* a, const SignalAnalysis::WindowVector& wa, const double* b,
                const SignalAnalysis::WindowVector& wb, double* out, std::uint32_t n)
{
    // A window whose length is not n is left out and the samples go in unweighted, so its values
    // are never read past their end.
    const bool weightA = wa.GetCount() == static_cast<int>(n);
    const bool weightB = wb.GetCount() == static_cast<int>(n);
    const double* va = wa.GetValues();
    const double* vb = wb.GetValues();
    for (std::uint32_t k = 0; k < n; ++k) {
        out[2 * k] = weightA ? a[k] * va[k] : a[k];
        out[2 * k + 1] = weightB ? b[k] * vb[k] : b[k];
    }
}

// Line j of `lines` lines takes bin (j - centre) mod n of the transform: the centre line is 0 Hz
// of the transform (the band centre of a zoom, 0 Hz of a two-sided spectrum). Reversed, line j
// takes what line lines - 1 - j would.
void RotateLines(const double* bins, std::uint32_t n, double* out, std::uint32_t lines, std::uint32_t centre,
                 bool reversed)
{
    for (std::uint32_t j = 0; j < lines; ++j) {
        const std::uint32_t line = reversed ? lines - 1 - j : j;
        const std::int64_t offset = static_cast<std::int64_t>(line) - centre;
        const auto bin = static_cast<std::uint32_t>((offset % n + n) % n);
        out[2 * j] = bins[2 * bin];
        out[2 * j + 1] = bins[2 * bin + 1];
    }
}

// Phases of a complex spectrum fall within (-180, 180].
void NormalisePhases(double* phase, std::size_t count)
{
    // One turn is added at the lower end: -180 becomes 180 and -190 becomes 170.
    for (std::size_t k = 0; k < count; ++k) {
        if (phase[k] <= -180.0) {
            phase[k] += 360.0;
        }
    }
}

// Makes amplitudes of the averager's extreme powers: 9 with gain 2 becomes 6. The shorter array
// sets the count, so an empty one on either side means nothing is written. Negative powers count
// as 0 to keep the root defined.
void ConvertMinMax(const std::vector<double>& from, std::vector<double>& to, double gain)
{
    const std::size_t count = std::min(from.size(), to.size());
    for (std::size_t k = 0; k < count; ++k) {
        to[k] = std::sqrt(std::max(from[k], 0.0)) * gain;
    }
}

}  // namespace

// ---- zoom mixer -----------------------------------------------------------------------------------

bool ZoomMixer::Setup(double inputRate, double centre, std::uint32_t decimation)
{
    // The centre has to lie below half the input rate. A refused setup leaves the mixer's earlier
    // state untouched.
    if (decimation < 1 || inputRate <= 0.0 || centre < 0.0 || centre >= inputRate / 2.0) {
        return false;
    }
    m_decimation = decimation;
    // An odd count gives the filter a middle tap, and the length grows with the decimation so that
    // the filter's edge stays equally steep relative to the output rate. Decimation 4 gives 193
    // taps with the middle at 96.
    const std::size_t count = 48 * static_cast<std::size_t>(decimation) + 1;
    // Just below half the output rate, which is 0.5 / decimation: for decimation 4 the cut is at
    // 0.115 and the limit at 0.125. What lies above the limit would fold back into the band.
    const double cut = 0.46 / decimation;  // cycles per input sample
    const double middle = static_cast<double>(count - 1) / 2.0;
    m_taps.assign(count, 0.0);
    double sum = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const double t = static_cast<double>(k) - middle;
        // At t = 0 the quotient would be 0 / 0, so its limit 2 × cut is used. The exact comparison
        // works because the middle is a whole number, 24 × decimation.
        const double sinc = t == 0.0 ? 2.0 * cut : std::sin(2.0 * std::numbers::pi * cut * t) / (std::numbers::pi * t);
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(count - 1);
        // The Blackman taper lets the taps fade out at both ends, which lowers the ripple outside
        // the band.
        const double blackman = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
        m_taps[k] = sinc * blackman;
        sum += m_taps[k];
    }
    // With a sum of 1 the band centre, which sits at 0 Hz after mixing, passes with gain 1 and
    // needs no correction later.
    for (double& tap : m_taps) {
        tap /= sum;
    }
    // Twice the length, because Push stores each value at two places and can then read the last
    // `count` values in one piece.
    m_historyI.assign(2 * count, 0.0);
    m_historyQ.assign(2 * count, 0.0);
    m_write = 0;
    m_phase = 0;
    m_rotRe = 1.0;
    m_rotIm = 0.0;
    // The negative angle moves the centre frequency down to 0 Hz. A centre of 250 Hz at 1000
    // samples per second turns the oscillator by a quarter circle per sample.
    const double step = -2.0 * std::numbers::pi * centre / inputRate;
    m_stepRe = std::cos(step);
    m_stepIm = std::sin(step);
    m_sinceNormal = 0;
    m_seen = 0;
    m_mark = false;
    m_pairMark = false;
    return true;
}

// Takes one input sample and returns true once per `decimation` samples, when a new I/Q pair is
// ready. The pair and its mark stay readable until the next one replaces them.
bool ZoomMixer::Push(double x, bool mark)
{
    const std::size_t count = m_taps.size();
    // Without a successful Setup there are no taps and samples are dropped.
    if (count == 0) {
        return false;
    }
    m_write = m_write + 1 == count ? 0 : m_write + 1;
    const double i = x * m_rotRe;
    const double q = x * m_rotIm;
    m_historyI[m_write] = i;
    // The second copy, `count` places on, keeps the window contiguous when the write position
    // wraps.
    m_historyI[m_write + count] = i;
    m_historyQ[m_write] = q;
    m_historyQ[m_write + count] = q;
    // Turn the oscillator on; keep it on the unit circle.
    const double re = m_rotRe * m_stepRe - m_rotIm * m_stepIm;
    // The new real part waits in a local until here, since this line still needs the old one.
    m_rotIm = m_rotRe * m_stepIm + m_rotIm * m_stepRe;
    m_rotRe = re;
    // Rounding lets the oscillator's length drift a little with each turn, and the drift would
    // change the amplitudes; dividing by the length every 4096 samples brings it back to 1.
    if (++m_sinceNormal >= 4096) {
        const double norm = std::hypot(m_rotRe, m_rotIm);
        m_rotRe /= norm;
        m_rotIm /= norm;
        m_sinceNormal = 0;
    }
    // A mark on any input sample of a decimation step is carried to the pair that ends the step,
    // so no trigger is lost between two pairs.
    m_mark = m_mark || mark;
    if (++m_phase < m_decimation) {
        return false;
    }
    m_phase = 0;
    // Pairs are held back until the filter has seen `count` real samples instead of the zeros from
    // Setup. For decimation 4 `m_seen` runs 4, 8, up to 196 and so passes 193 after 49 dropped
    // pairs; other decimations drop 49 as well. Marks from this time are dropped too.
    if (m_seen < count) {
        m_seen += m_decimation;
        m_mark = false;
        return false;
    }
    // The window of the last `count` values, oldest first, starts after the write position.
    const double* hi = m_historyI.data() + m_write + 1;
    const double* hq = m_historyQ.data() + m_write + 1;
    double si = 0.0;
    double sq = 0.0;
    // The sum runs once per output pair, so the cost is about 48 taps per input sample whatever
    // the decimation. The taps are symmetric, so their direction against the history does not
    // matter.
    for (std::size_t k = 0; k < count; ++k) {
        si += m_taps[k] * hi[k];
        sq += m_taps[k] * hq[k];
    }
    m_i = si;
    m_q = sq;
    m_pairMark = m_mark;
    m_mark = false;
    return true;
}

// ---- zoom spectrum --------------------------------------------------------------------------------

DataProcessorSpecZoom::DataProcessorSpecZoom() = default;
DataProcessorSpecZoom::~DataProcessorSpecZoom() = default;

// A buffer that is not a spectrum buffer is refused, and Prepare then fails on the null pointer.
bool DataProcessorSpecZoom::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_spec = dynamic_cast<k6120::DataBufferSpec*>(&buffer);
    return m_spec != nullptr;
}

// Without an input ProcessSample returns at once, so the processor is idle until the next Prepare.
// The attached buffer is kept, so Prepare can follow without another Attach.
void DataProcessorSpecZoom::FreeWorkArrays()
{
    m_input = nullptr;
    m_plan = nullptr;
    m_ringI = SampleRing{};
    m_ringQ = SampleRing{};
    m_preTriggerI = PreTriggerRing{};
    m_preTriggerQ = PreTriggerRing{};
    m_work.Reset(0);
    m_lines.clear();
    m_power.clear();
    m_amplitude.clear();
    m_phase.clear();
    m_averager.reset();
    m_historyI.reset();
    m_historyQ.reset();
    m_background.clear();
}

bool DataProcessorSpecZoom::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_spec == nullptr || m_acChannels.empty() || m_lineCount < 2) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const std::int32_t* linesSetting = settings.GetLinesConst();
    const float* range = settings.GetFmaxConst();
    const double rate = router.GetSampleRate();
    if (linesSetting == nullptr || *linesSetting < 1 || range == nullptr || *range <= 0.0f || rate <= 0.0) {
        return false;
    }
    // Half the samples a real transform needs: n complex pairs give n distinct lines across the
    // band, while n real samples give about n / 2.
    const auto n = static_cast<std::uint32_t>(k6120::SamplesForSpan(*linesSetting) / 2);
    const std::uint32_t lines = m_lineCount;
    const std::uint32_t centreLine = lines / 2;
    // The lines on both sides of the centre must fit into the transform, and with more than n
    // lines RotateLines would take a bin twice.
    if (n < 2 || centreLine >= n / 2 + 1 || lines > n) {
        return false;
    }
    m_blockLength = n;
    m_lineSpacing = static_cast<double>(*range) / *linesSetting;
    // A range of 400 Hz on 400 lines gives a spacing of 1 Hz; with n = 512 the pairs then have to
    // arrive at 512 per second.
    const double zoomRate = m_lineSpacing * n;
    const double quotient = rate / zoomRate;
    // Rounded first and compared with the quotient afterwards, as the division may leave a tiny
    // error on a ratio that is really whole.
    const auto decimation = static_cast<std::uint32_t>(std::lround(quotient));
    // The band's rate must divide the module's rate.
    if (decimation < 1 || std::fabs(quotient - decimation) > 1e-9 * quotient) {
        return false;
    }
    const double centre = settings.GetZoomCenter();
    if (!m_mixer.Setup(rate, centre, decimation)) {
        return false;
    }
    m_samplePeriod = 1.0 / zoomRate;
    m_firstFrequency = centre - m_lineSpacing * centreLine;
    m_header.xOrigin = m_firstFrequency;
    m_gain = std::fabs(m_acGain.front());
    m_gainRms = m_gain * SPEC_COMPLEX_SQRT2;

    const SpectrumTiming timing = ReadTiming(settings, m_moduleSlot);
    // The offset counts decimated pairs, not samples at the module's rate.
    m_header.triggerOffset = TriggerOffset(timing.triggerPercent, n);
    m_byTime = timing.averagingTime > 0 ? 1 : 0;
    SetAveragingTime(timing.averagingTime, 1);
    m_targetAverages = timing.target;

    // The input runs at the module's rate; the mixer does the decimation.
    m_input = CreateAcInput(router, rate);
    if (m_input == nullptr) {
        return false;
    }
    const std::uint32_t keep = n * timing.overlapPercent / 100;
    m_ringI.Setup(n, keep);
    m_ringQ.Setup(n, keep);
    // The size is in bytes: n pairs of doubles.
    m_work.Reset(2 * static_cast<std::size_t>(n) * sizeof(double));
    m_lines.assign(2 * static_cast<std::size_t>(lines), 0.0);
    m_power.assign(lines, 0.0);
    m_amplitude.assign(lines, 0.0);
    m_phase.assign(lines, 0.0);
    if (const k6120::MeasWindow* window = settings.GetWindowConst()) {
        m_windowRecord = *window;
    } else {
        m_windowRecord = k6120::MeasWindow{};
    }
    SetupWindow(m_window, m_windowRecord, static_cast<int>(n), m_samplePeriod);
    // FFTW lets a plan run on another array only if that is in place and aligned like the planned
    // one, so TransformRings uses the FftwBuffer as both source and target.
    m_plan = SignalAnalysis::GetFftwPlan(SignalAnalysis::FftwPlanKind::ComplexInPlace, static_cast<int>(n));
    if (m_plan == nullptr || m_work.IsEmpty()) {
        FreeWorkArrays();
        return false;
    }
    m_averager = MakeAverager(m_byTime != 0, timing.mode);
    m_averager->SetKeepAveraging(m_byTime != 0);
    m_averager->Setup(m_targetAverages, static_cast<int>(lines));
    m_phaseAverager.Setup(m_targetAverages, lines, m_byTime != 0);

    m_triggerGate.Setup(router.IsFreeRun() || timing.triggerKind == 0, timing.triggerPercent, n);
    // A block of a free run starts on no mark: an integrating input's delay is in it (samples of
    // the module's rate, at which the input is read).
    m_integrationLagSeconds =
        m_triggerGate.initialState != 0 ? m_input->GetIntegrationDelay() / std::max(m_input->GetRate(), 1.0) : 0.0;
    // Pairs at the band's rate, like the block itself, because the rings sit behind the mixer.
    const std::uint32_t before = PreTriggerCount(timing.triggerPercent, n);
    m_preTriggerI.Setup(before);
    m_preTriggerQ.Setup(before);
    // The history is created only for trigger kind 3 with a background asked for; elsewhere its
    // null pointer switches the background steps off.
    if (timing.triggerKind == 3 && m_backgroundWanted != 0) {
        m_historyI = std::make_unique<PreTriggerHistory>();
        m_historyQ = std::make_unique<PreTriggerHistory>();
        m_historyI->Setup(m_backgroundDelay, n);
        m_historyQ->Setup(m_backgroundDelay, n);
    }
    // Band energies are divided by the window's bandwidth factor, so that their root is an RMS.
    const double divisor = settings.GetWindowBandwidthFactor();
    // The band view is given the address of m_amplitude, so that array must keep its storage until
    // the next Prepare; later code writes into it in place.
    m_bandEnergy = SignalAnalysis::BandEnergy::Whole(m_amplitude.data(), static_cast<int>(lines), m_firstFrequency,
                                                     m_lineSpacing, divisor > 0.0 ? divisor : 1.0);
    {
        // The buffer's arrays are shared, so they are resized under its lock. The time array may
        // grow here but does not shrink.
        std::lock_guard guard(m_buffer->Mutex());
        k6120::SpecStore& arrays = m_spec->Arrays();
        arrays.extra.resize(std::max<std::size_t>(arrays.extra.size(), n), 0.0);
        if (m_byTime != 0 || timing.mode == SignalAnalysis::SPEC_AVERAGING_PEAK_HOLD) {
            arrays.optionalA.resize(lines, 0.0);
            arrays.optionalB.resize(lines, 0.0);
        }
    }
    // Listeners also get the address of m_amplitude, once its size is final.
    for (DataProcessorSpecListener* listener : m_specListeners) {
        listener->Setup(m_amplitude.data(), lines);
    }
    RestartAveraging();
    return true;
}

// Drops the started block, the pre-trigger samples and the averages. The mixer keeps its filter
// history, so no new settling time follows, and the background and its history stay as well. The
// averager is null before Prepare has succeeded.
void DataProcessorSpecZoom::RestartAveraging()
{
    m_ringI.Clear();
    m_ringQ.Clear();
    m_triggerGate.Reset();
    m_preTriggerI.Clear();
    m_preTriggerQ.Clear();
    if (m_averager) {
        m_averager->Restart();
    }
    m_phaseAverager.Restart();
}

// The order of the tests matters, as the input is asked for a sample only after the null test.
// While a stored block waits, samples do not reach the mixer either.
void DataProcessorSpecZoom::ProcessSample()
{
    if (m_statusStop != 0 || m_blockStored != 0 || m_input == nullptr || !m_input->HasSample()) {
        return;
    }
    if (m_mixer.Push(m_input->GetSample(), m_input->GetMark() != 0)) {
        TakePair(m_mixer.GetI(), m_mixer.GetQ(), m_mixer.GetMark());
    }
}

void DataProcessorSpecZoom::TakePair(double i, double q, bool mark)
{
    // Read before the pair is fed, because FeedSamplePair may open the gate with this very mark.
    const bool waiting = m_readingComplete == 0 && !m_triggerGate.IsOpen();
    if (m_historyI && waiting && mark) {
        const bool complete = m_historyI->OnTrigger();
        m_historyQ->OnTrigger();
        if (complete) {
            // MakeBackground uses the block rings as work space, so they are cleared before the
            // pair goes in. Dropping the histories afterwards makes the background a one-time
            // measurement.
            MakeBackground();
            m_ringI.Clear();
            m_ringQ.Clear();
            m_historyI.reset();
            m_historyQ.reset();
        } else {
            // Too early for a background: the event only restarts the history.
            mark = false;
        }
    }
    const bool full =
        FeedSamplePair(i, q, mark, m_readingComplete != 0, m_triggerGate, m_preTriggerI, m_preTriggerQ, m_ringI, m_ringQ);
    // Pairs that did not go into a block belong to the history before a trigger.
    if (m_historyI && (m_readingComplete != 0 || !m_triggerGate.IsOpen())) {
        m_historyI->Push(i);
        m_historyQ->Push(q);
    }
    if (full) {
        ComputeAndStore();
    }
}

// Leaves the unscaled complex lines in m_lines, lowest frequency first. FFTW does not divide by n,
// so the callers pass 1 / n on.
void DataProcessorSpecZoom::TransformRings()
{
    double* work = m_work.Doubles();
    Interleave(m_ringI.values.data(), m_window, m_ringQ.values.data(), m_window, work, m_blockLength);
    fftw_execute_dft(m_plan, reinterpret_cast<fftw_complex*>(work), reinterpret_cast<fftw_complex*>(work));
    const auto lines = static_cast<std::uint32_t>(m_power.size());
    RotateLines(work, m_blockLength, m_lines.data(), lines, lines / 2, false);
    FollowPhaseSign(m_lines.data(), lines);
}

// Overwrites the contents of both block rings with the N pairs before the event. The result has
// the same unit and gain as the spectra, so that it can be subtracted line by line.
void DataProcessorSpecZoom::MakeBackground()
{
    m_historyI->CopyLast(m_ringI.values.data());
    m_historyQ->CopyLast(m_ringQ.values.data());
    TransformRings();
    m_background.assign(m_power.size(), 0.0);
    SpectrumKernels::Power(m_lines.data(), m_background.data(), m_background.size(), 1.0 / m_blockLength);
    SpectrumKernels::Amplitudes(m_background.data(), m_background.data(), m_background.size(), m_gainRms, m_gainRms);
}

void DataProcessorSpecZoom::ComputeAndStore()
{
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    RefreshWindow(settings.GetWindowConst(), m_windowRecord, m_window, static_cast<int>(m_blockLength), m_samplePeriod);
    MergeChannelStatus();
    TransformRings();
    const auto lines = static_cast<std::uint32_t>(m_power.size());
    const double scale = 1.0 / m_blockLength;
    SpectrumKernels::Power(m_lines.data(), m_power.data(), lines, scale);
    m_averager->Add(m_power.data(), static_cast<int>(lines));
    m_header.averages = static_cast<std::int32_t>(m_averager->GetN());
    // By count the reading ends when the averager reaches its target; by time UpdateTimeAveraging
    // decides instead.
    bool complete = m_byTime == 0 && m_averager->GetN() >= m_targetAverages;
    if (m_byTime != 0) {
        complete = UpdateTimeAveraging();
    }
    m_phaseAverager.Add(m_lines.data(), lines, scale);
    m_phaseAverager.Phases(m_lines.data(), m_phase.data(), lines, scale);
    if (m_integrationLagSeconds != 0.0) {
        // The phases as of the block's start: a line of f Hz turns by 360 × f × the lag.
        const double sign = SignalAnalysis::ConjugatesSpectra() ? -360.0 : 360.0;
        SpectrumKernels::ShiftPhases(m_phase.data(), lines, sign * m_firstFrequency * m_integrationLagSeconds,
                                     sign * m_lineSpacing * m_integrationLagSeconds);
    }
    // Comes after the shift, so that shifted phases are covered too.
    NormalisePhases(m_phase.data(), lines);
    SpectrumKernels::Amplitudes(m_power.data(), m_amplitude.data(), lines, m_gainRms, m_gainRms);
    // The background is empty until it has been taken, so the size test also serves as the switch.
    if (m_background.size() == lines) {
        SpectrumKernels::SubtractFloor(m_amplitude.data(), m_background.data(), lines);
    }
    // Called after the subtraction, so listeners see the final amplitudes.
    for (DataProcessorSpecListener* listener : m_specListeners) {
        listener->Update();
    }
    if (m_speedSource) {
        RefreshSpeed();
    }
    {
        std::lock_guard guard(m_buffer->Mutex());
        k6120::SpecStore& arrays = m_spec->Arrays();
        std::fill(arrays.state.begin(), arrays.state.end(), 0.0);
        // The buffer's arrays may be shorter than the line count; the shorter length limits each
        // copy.
        const std::size_t stored = std::min<std::size_t>(lines, arrays.values.size());
        std::copy_n(m_amplitude.begin(), stored, arrays.values.begin());
        std::copy_n(m_phase.begin(), std::min(stored, arrays.second.size()), arrays.second.begin());
        const std::size_t samples = std::min<std::size_t>(m_blockLength, arrays.extra.size());
        SpectrumKernels::Scaled(m_ringI.values.data(), arrays.extra.data(), samples, m_gain);
        ConvertMinMax(m_averager->GetMinimum(), arrays.optionalA, m_gainRms);
        ConvertMinMax(m_averager->GetMaximum(), arrays.optionalB, m_gainRms);
        m_spec->RefreshArrays();
        if (!m_spec->BandTable().empty()) {
            SignalAnalysis::ComputeBandTable(m_bandEnergy, m_spec->BandTable());
        }
        RunNoiseLevelProcs();
        m_header.lineCount = static_cast<std::int32_t>(lines);
        // Set under the same lock as the arrays, before the result is stored.
        if (complete) {
            m_blockStored = 1;
            m_readingComplete = 1;
        }
        StoreResult(complete, true);
    }
    if (complete) {
        AnnounceReadingAndRestart();
        return;
    }
    // Reached only when the reading goes on. KeepOverlap moves samples inside the rings, so it
    // must follow the copy of the block into the buffer.
    RearmAfterBlock();
    m_ringI.KeepOverlap();
    m_ringQ.KeepOverlap();
}

// Works on the stored amplitudes, not on m_amplitude, and covers no more lines than both arrays
// have. Without a threshold entry there is no place for the result.
void DataProcessorSpecZoom::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (values.empty()) {
        return;
    }
    const std::vector<double>& amplitude = m_spec->Arrays().values;
    const std::size_t count = std::min(m_amplitude.size(), amplitude.size());
    values[0].x = ComputeSpectrumOverall(amplitude.data(), count, 0.0);
    values[0].y = 0.0;
}

// ---- two-sided spectrum ---------------------------------------------------------------------------

DataProcessorFullSpec::DataProcessorFullSpec() = default;
DataProcessorFullSpec::~DataProcessorFullSpec() = default;

bool DataProcessorFullSpec::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_spec = dynamic_cast<k6120::DataBufferSpec*>(&buffer);
    return m_spec != nullptr;
}

void DataProcessorFullSpec::FreeWorkArrays()
{
    m_inputX = nullptr;
    m_inputY = nullptr;
    m_plan = nullptr;
    m_ringX = SampleRing{};
    m_ringY = SampleRing{};
    m_preTriggerX = PreTriggerRing{};
    m_preTriggerY = PreTriggerRing{};
    m_work.Reset(0);
    m_u.clear();
    m_v.clear();
    m_lines.clear();
    m_power.clear();
    m_phase.clear();
    m_averager.reset();
    m_timeAveragerX.reset();
    m_timeAveragerY.reset();
}

// Needs two AC channels and takes the pairs at the module's full rate, so there is no mixer and n
// is the whole span.
bool DataProcessorFullSpec::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_spec == nullptr || m_acChannels.size() < 2 || m_lineCount < 3) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const std::int32_t* linesSetting = settings.GetLinesConst();
    const double rate = router.GetSampleRate();
    if (linesSetting == nullptr || rate <= 0.0) {
        return false;
    }
    const auto n = static_cast<std::uint32_t>(k6120::SamplesForSpan(*linesSetting));
    const std::uint32_t lines = m_lineCount;
    m_centre = (lines - 1) / 2;
    // Keeps the outermost lines below bin n / 2, where positive and negative frequencies would
    // meet.
    if (n < 4 || m_centre + 1 > n / 2) {
        return false;
    }
    m_blockLength = n;
    m_samplePeriod = 1.0 / rate;
    m_lineSpacing = rate / n;
    m_header.xOrigin = -m_lineSpacing * m_centre;
    // The gains keep their sign, unlike in the zoom spectrum: a probe with reversed polarity
    // changes the directions computed from both.
    m_gainX = m_acGain[0];
    m_gainY = m_acGain[1];

    const SpectrumTiming timing = ReadTiming(settings, m_moduleSlot);
    m_header.triggerOffset = TriggerOffset(timing.triggerPercent, n);
    m_byTime = timing.averagingTime > 0 ? 1 : 0;
    SetAveragingTime(timing.averagingTime, 1);
    m_targetAverages = timing.target;
    // Synchronous averaging applies to readings ended by count; with an averaging time the spectra
    // are averaged instead.
    m_synchronous = timing.mode == SignalAnalysis::SPEC_AVERAGING_TIME_SYNCHRO && m_byTime == 0 ? 1 : 0;

    ChannelInputRecord record;
    record.sampleRate = rate;
    record.channel = m_acChannels[0];
    // A missing integration order means none, for this probe and the second.
    record.integrationOrder = m_acOrder.empty() ? 0 : m_acOrder[0];
    m_inputX = router.CreateInput(record);
    record.channel = m_acChannels[1];
    record.integrationOrder = m_acOrder.size() < 2 ? 0 : m_acOrder[1];
    m_inputY = router.CreateInput(record);
    if (m_inputX == nullptr || m_inputY == nullptr) {
        return false;
    }
    const std::uint32_t keep = n * timing.overlapPercent / 100;
    m_ringX.Setup(n, keep);
    m_ringY.Setup(n, keep);
    m_work.Reset(2 * static_cast<std::size_t>(n) * sizeof(double));
    m_u.assign(n, 0.0);
    m_v.assign(n, 0.0);
    m_lines.assign(2 * static_cast<std::size_t>(lines), 0.0);
    m_power.assign(lines, 0.0);
    m_phase.assign(lines, 0.0);
    m_windowRecordX = settings.GetWindowConst() != nullptr ? *settings.GetWindowConst() : k6120::MeasWindow{};
    // Without a second window the second direction uses the first one.
    m_windowRecordY = settings.GetWindow2Const() != nullptr ? *settings.GetWindow2Const() : m_windowRecordX;
    SetupWindow(m_windowX, m_windowRecordX, static_cast<int>(n), m_samplePeriod);
    SetupWindow(m_windowY, m_windowRecordY, static_cast<int>(n), m_samplePeriod);
    m_plan = SignalAnalysis::GetFftwPlan(SignalAnalysis::FftwPlanKind::ComplexInPlace, static_cast<int>(n));
    if (m_plan == nullptr || m_work.IsEmpty()) {
        FreeWorkArrays();
        return false;
    }
    std::uint32_t spectrumTarget = m_targetAverages;
    if (m_synchronous != 0) {
        m_timeAveragerX = std::make_unique<SignalAnalysis::AvgSpecLinear>();
        m_timeAveragerY = std::make_unique<SignalAnalysis::AvgSpecLinear>();
        m_timeAveragerX->Setup(m_targetAverages, static_cast<int>(n));
        m_timeAveragerY->Setup(m_targetAverages, static_cast<int>(n));
        // The averaging is done on the time blocks, so the power and phase averagers behind them
        // take a single spectrum.
        spectrumTarget = 1;
    }
    m_averager = MakeAverager(m_byTime != 0, m_synchronous != 0 ? 0 : timing.mode);
    m_averager->SetKeepAveraging(m_byTime != 0);
    m_averager->Setup(spectrumTarget, static_cast<int>(lines));
    m_phaseAverager.Setup(spectrumTarget, lines, m_byTime != 0);

    m_triggerGate.Setup(router.IsFreeRun() || timing.triggerKind == 0, timing.triggerPercent, n);
    const std::uint32_t before = PreTriggerCount(timing.triggerPercent, n);
    m_preTriggerX.Setup(before);
    m_preTriggerY.Setup(before);
    // No real sensor angle has this value, so the first RefreshDirections computes the sines and
    // cosines.
    m_angleA = 1e300;
    m_angleB = 1e300;
    {
        std::lock_guard guard(m_buffer->Mutex());
        k6120::SpecStore& arrays = m_spec->Arrays();
        if (m_byTime != 0 || timing.mode == SignalAnalysis::SPEC_AVERAGING_PEAK_HOLD) {
            arrays.optionalA.resize(lines, 0.0);
            arrays.optionalB.resize(lines, 0.0);
        }
    }
    RestartAveraging();
    return true;
}

void DataProcessorFullSpec::RestartAveraging()
{
    m_ringX.Clear();
    m_ringY.Clear();
    m_triggerGate.Reset();
    m_preTriggerX.Clear();
    m_preTriggerY.Clear();
    if (m_averager) {
        m_averager->Restart();
    }
    // The two time averagers are created together, so testing X is enough.
    if (m_timeAveragerX) {
        m_timeAveragerX->Restart();
        m_timeAveragerY->Restart();
    }
    m_phaseAverager.Restart();
}

void DataProcessorFullSpec::ProcessSample()
{
    // Input X speaks for both probes: its sample flag starts the step and its mark is the trigger.
    if (m_statusStop != 0 || m_blockStored != 0 || m_inputX == nullptr || m_inputY == nullptr ||
        !m_inputX->HasSample()) {
        return;
    }
    TakePair(m_inputX->GetSample(), m_inputY->GetSample(), m_inputX->GetMark() != 0);
}

void DataProcessorFullSpec::TakePair(double x, double y, bool mark)
{
    if (FeedSamplePair(x, y, mark, m_readingComplete != 0, m_triggerGate, m_preTriggerX, m_preTriggerY, m_ringX, m_ringY)) {
        ComputeAndStore();
    }
}

// Recomputes the sines and cosines only when an angle has changed, so calling it for each block
// costs little.
void DataProcessorFullSpec::RefreshDirections()
{
    const double a = m_buffer->GetSensor(0).GetAngle();
    const double b = m_buffer->GetSensor(1).GetAngle();
    if (a == m_angleA && b == m_angleB) {
        return;
    }
    m_angleA = a;
    m_angleB = b;
    if (!k6120::IsValidAngle(static_cast<float>(a)) || !k6120::IsValidAngle(static_cast<float>(b))) {
        // A determinant of 0 stands for unusable angles; ComputeAndStore then stores lines without
        // a value.
        m_determinant = 0.0;
        return;
    }
    m_sinA = std::sin(a * DEGREE);
    m_sinB = std::sin(b * DEGREE);
    m_cosA = std::cos(a * DEGREE);
    m_cosB = std::cos(b * DEGREE);
    // Equals sin a × cos b - cos a × sin b, the determinant of the two probe directions. Probes at
    // 45 and -45 degrees give 1, parallel ones 0.
    m_determinant = std::sin((a - b) * DEGREE);
}

void DataProcessorFullSpec::ComputeAndStore()
{
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const int n = static_cast<int>(m_blockLength);
    RefreshWindow(settings.GetWindowConst(), m_windowRecordX, m_windowX, n, m_samplePeriod);
    RefreshWindow(settings.GetWindow2Const() != nullptr ? settings.GetWindow2Const() : settings.GetWindowConst(),
                  m_windowRecordY, m_windowY, n, m_samplePeriod);
    MergeChannelStatus();
    // Scaled channels (into u and v first, turned into the directions below).
    SpectrumKernels::Scaled(m_ringX.values.data(), m_u.data(), m_blockLength, m_gainX);
    SpectrumKernels::Scaled(m_ringY.values.data(), m_v.data(), m_blockLength, m_gainY);
    bool complete = false;
    if (m_synchronous != 0) {
        // The blocks are averaged per probe, before the two are combined into directions.
        m_timeAveragerX->Add(m_u.data(), n);
        m_timeAveragerY->Add(m_v.data(), n);
    }
    RefreshDirections();
    // A limit of 0.5 asks for 30 to 150 degrees between the probes. Closer to parallel, the
    // division would magnify small errors, and at 0 it is undefined.
    const bool resolvable = std::fabs(m_determinant) >= 0.5;
    bool valid = resolvable;
    if (resolvable) {
        for (std::uint32_t k = 0; k < m_blockLength; ++k) {
            // Copies are needed because u and v are replaced in place and both formulas use both
            // old values. With angles 45 and -45, x = 1 and y = 0 give u = -0.7071 and v =
            // -0.7071.
            const double x = m_u[k];
            const double y = m_v[k];
            // One NaN spreads through the transform to all lines, so it makes the whole block
            // invalid.
            if (std::isnan(x) || std::isnan(y)) {
                valid = false;
            }
            m_u[k] = (y * m_cosA - x * m_cosB) / m_determinant;
            m_v[k] = (x * m_sinB - y * m_sinA) / m_determinant;
        }
    }
    double* work = m_work.Doubles();
    // The directions become the real and imaginary part, so a rotation in one sense falls on
    // positive frequencies and in the other on negative ones.
    Interleave(m_u.data(), m_windowX, m_v.data(), m_windowY, work, m_blockLength);
    fftw_execute_dft(m_plan, reinterpret_cast<fftw_complex*>(work), reinterpret_cast<fftw_complex*>(work));
    const auto lines = static_cast<std::uint32_t>(m_power.size());
    RotateLines(work, m_blockLength, m_lines.data(), lines, m_centre, GetSensorOrder());
    FollowPhaseSign(m_lines.data(), lines);
    const double scale = 1.0 / m_blockLength;
    SpectrumKernels::Power(m_lines.data(), m_power.data(), lines, scale);
    m_averager->Add(m_power.data(), static_cast<int>(lines));
    // The spectrum averager has target 1 in this mode, so the progress is read from the time
    // averager.
    if (m_synchronous != 0) {
        m_header.averages = static_cast<std::int32_t>(m_timeAveragerX->GetN());
        complete = m_timeAveragerX->GetN() >= m_targetAverages;
    } else {
        m_header.averages = static_cast<std::int32_t>(m_averager->GetN());
        complete = m_byTime == 0 && m_averager->GetN() >= m_targetAverages;
    }
    if (m_byTime != 0) {
        complete = UpdateTimeAveraging();
    }
    m_phaseAverager.Add(m_lines.data(), lines, scale);
    m_phaseAverager.Phases(m_lines.data(), m_phase.data(), lines, scale);
    NormalisePhases(m_phase.data(), lines);
    {
        std::lock_guard guard(m_buffer->Mutex());
        k6120::SpecStore& arrays = m_spec->Arrays();
        // This spectrum stores no time block, so the time array is set to zero.
        std::fill(arrays.extra.begin(), arrays.extra.end(), 0.0);
        std::fill(arrays.state.begin(), arrays.state.end(), 0.0);
        const std::size_t stored = std::min<std::size_t>(lines, arrays.values.size());
        const std::size_t phases = std::min(stored, arrays.second.size());
        if (valid) {
            // The probe gains are already in the samples, so only the step from peak to RMS is
            // left.
            SpectrumKernels::Amplitudes(m_power.data(), arrays.values.data(), stored, SPEC_COMPLEX_HALF_SQRT2, SPEC_COMPLEX_HALF_SQRT2);
            std::copy_n(m_phase.begin(), phases, arrays.second.begin());
        } else {
            // Directions that cannot be resolved give lines without a value.
            std::fill_n(arrays.values.begin(), stored, DBL_MAX);
            std::fill_n(arrays.second.begin(), phases, DBL_MAX);
        }
        ConvertMinMax(m_averager->GetMinimum(), arrays.optionalA, SPEC_COMPLEX_HALF_SQRT2);
        ConvertMinMax(m_averager->GetMaximum(), arrays.optionalB, SPEC_COMPLEX_HALF_SQRT2);
        m_spec->RefreshArrays();
        m_header.lineCount = static_cast<std::int32_t>(lines);
        if (complete) {
            m_blockStored = 1;
            m_readingComplete = 1;
        }
        StoreResult(complete, true);
    }
    // A finished reading returns before the overlap step; otherwise the overlap is moved after the
    // block has been used.
    if (complete) {
        AnnounceReadingAndRestart();
        return;
    }
    RearmAfterBlock();
    m_ringX.KeepOverlap();
    m_ringY.KeepOverlap();
}

void DataProcessorFullSpec::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (values.empty()) {
        return;
    }
    const std::vector<double>& amplitude = m_spec->Arrays().values;
    // The shorter of the line count and the stored array limits the range, so the sum stays inside
    // both.
    const std::size_t count = std::min(m_power.size(), amplitude.size());
    values[0].x = ComputeSpectrumOverall(amplitude.data(), count, 0.0);
    values[0].y = 0.0;
}
