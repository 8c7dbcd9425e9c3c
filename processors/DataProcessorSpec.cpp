#include "processors/DataProcessorSpec.hpp"

#include "analysis/ChannelRouter.hpp"
#include "analysis/FftComplex.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/Spans.hpp"
#include "processors/SpectrumKernels.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <numbers>

namespace {

constexpr double SQRT2 = 1.4142135623730951;
constexpr std::uint32_t STATUS_NO_RETRIGGER = 0x80;


}  // namespace

void WindowBlock(const SignalAnalysis::WindowVector& window, const double* from, double* to, std::uint32_t n)
{
    // A window of another length (a record of no weighting) leaves the block as it is.
    if (window.GetCount() == static_cast<int>(n)) {
        SpectrumKernels::Weighted(from, window.GetValues(), to, n);
    } else {
        std::copy_n(from, n, to);
    }
}

void FollowPhaseSign(double* interleaved, std::size_t lines)
{
    if (!SignalAnalysis::ConjugatesSpectra()) {
        return;
    }
    for (std::size_t k = 0; k < lines; ++k) {
        interleaved[2 * k + 1] = -interleaved[2 * k + 1];
    }
}

void SpectrumPhaseSums::Setup(std::uint32_t target, std::size_t lines, bool continuous)
{
    if (continuous || target > 1) {
        sumRe.assign(lines, 0.0);
        sumIm.assign(lines, 0.0);
    } else {
        sumRe.clear();
        sumIm.clear();
    }
}

void SpectrumPhaseSums::Restart()
{
    std::fill(sumRe.begin(), sumRe.end(), 0.0);
    std::fill(sumIm.begin(), sumIm.end(), 0.0);
}

void SpectrumPhaseSums::Add(const double* spectrum, std::size_t lines, double scale)
{
    if (HasSums()) {
        SpectrumKernels::AccumulateComplex(spectrum, sumRe.data(), sumIm.data(), std::min(lines, sumRe.size()), scale);
    }
}

void SpectrumPhaseSums::Phases(const double* spectrum, double* phase, std::size_t lines, double scale) const
{
    if (HasSums()) {
        SpectrumKernels::PhaseSplit(sumRe.data(), sumIm.data(), phase, std::min(lines, sumRe.size()));
    } else {
        SpectrumKernels::Phase(spectrum, phase, lines, scale);
    }
}

void PreTriggerHistory::Setup(std::uint32_t delaySamples, std::uint32_t n)
{
    delay = delaySamples;
    length = n;
    values.assign(static_cast<std::size_t>(delaySamples) + n, 0.0);
    position = 0;
    filled = 0;
    skip = 0;
}

bool PreTriggerHistory::OnTrigger()
{
    if (IsComplete()) {
        return true;
    }
    position = 0;
    filled = 0;
    skip = delay * 5;
    return false;
}

void PreTriggerHistory::CopyLast(double* out) const
{
    const std::size_t size = values.size();
    const std::size_t start = (position + size - length) % size;
    for (std::uint32_t i = 0; i < length; ++i) {
        out[i] = values[(start + i) % size];
    }
}

// ---- rings ----------------------------------------------------------------------------------------

void SampleRing::Setup(std::uint32_t n, std::uint32_t keep)
{
    values.assign(n, 0.0);
    size = n;
    overlap = std::min(keep, n);
    Clear();
}

void SampleRing::Clear()
{
    position = 0;
    full = size == 0 ? 1 : 0;
    active = size != 0 ? 1 : 0;
}

void SampleRing::KeepOverlap()
{
    if (overlap == 0 || overlap > size) {
        Clear();
        return;
    }
    std::copy(values.end() - overlap, values.end(), values.begin());
    position = overlap;
    full = position >= size ? 1 : 0;
}

std::uint32_t SampleRing::KeptOverlap() const { return overlap > 0 && overlap <= size ? overlap : 0; }

void SampleRing::ResumeAfterOverlap()
{
    if (KeptOverlap() == 0) {
        Clear();
        return;
    }
    position = overlap;
    full = position >= size ? 1 : 0;
}

void PreTriggerRing::Setup(std::uint32_t p)
{
    size = p;
    values.assign(p, 0.0);
    active = p != 0 ? 1 : 0;
    Clear();
}

void PreTriggerRing::Clear()
{
    position = 0;
    seen = 0;
    ready = active != 0 ? 0 : 1;
}

void PreTriggerRing::CopyTo(SampleRing& ring) const
{
    // The oldest sample sits at the write position once the ring went round.
    for (std::uint32_t i = 0; i < size && ring.position < ring.size; ++i) {
        ring.values[ring.position++] = values[(position + i) % size];
    }
    ring.full = ring.position >= ring.size ? 1 : 0;
}

// ---- spectrum -------------------------------------------------------------------------------------

DataProcessorSpec::DataProcessorSpec() = default;
DataProcessorSpec::~DataProcessorSpec() = default;

bool DataProcessorSpec::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_spec = dynamic_cast<k6120::DataBufferSpec*>(&buffer);
    return m_spec != nullptr;
}

void DataProcessorSpec::FreeWorkArrays()
{
    m_input = nullptr;
    m_plan = nullptr;
    m_ring = SampleRing{};
    m_preTrigger = PreTriggerRing{};
    m_windowed.Reset(0);
    m_complex.Reset(0);
    m_timeBlock.clear();
    m_power.clear();
    m_amplitude.clear();
    m_averager.reset();
    m_timeAverager.reset();
    m_history.reset();
    m_background.clear();
}

bool DataProcessorSpec::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_spec == nullptr || m_buffer == nullptr || m_acChannels.empty() || m_lineCount == 0) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const std::int32_t* lines = settings.GetLinesConst();
    const std::int32_t span = k6120::SamplesForSpan(lines != nullptr ? *lines : static_cast<std::int32_t>(m_lineCount));
    if (span < 2) {
        return false;
    }
    const auto n = static_cast<std::uint32_t>(span);
    m_blockLength = n;

    // Trigger percent of the module: positive = samples before the trigger, negative = a delay.
    std::int32_t triggerPercent = 0;
    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        triggerPercent = static_cast<std::int32_t>(m_moduleSlot->channels.trigger.pretrig);
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    const std::int64_t last = static_cast<std::int64_t>(n) - 1;
    const std::int64_t percentOfBlock = static_cast<std::int64_t>(triggerPercent) * n / 100;
    m_header.triggerOffset = static_cast<std::int32_t>(
        triggerPercent < 0 ? -std::min(-percentOfBlock, last) : triggerPercent > 0 ? std::min(percentOfBlock, last) : 0);

    // The input brings raw samples at the measurement's rate; the gain is applied to the amplitudes.
    m_input = CreateMeasurementInput(router);
    if (m_input == nullptr) {
        return false;
    }
    const double rate = m_input->GetRate();
    if (rate <= 0.0) {
        return false;
    }
    m_samplePeriod = 1.0 / rate;
    m_lineSpacing = rate / n;
    m_firstFrequency = 0.0;
    m_header.xOrigin = m_firstFrequency;
    m_gain = std::fabs(m_acGain.front());
    m_gainRms = m_gain * SQRT2;

    // Averaging: by time for the min/max and density records, else by count in the spectrum's mode.
    const std::int32_t kind = settings.dataType;
    const std::int64_t averagingTime =
        kind == 34 || kind == 35 ? static_cast<std::int64_t>(settings.GetDurationTicks()) : 0;
    m_byTime = averagingTime > 0 ? 1 : 0;
    SetAveragingTime(averagingTime, 1);
    const std::uint32_t* averages = settings.GetNumAvgConst();
    m_targetAverages = m_byTime != 0 ? 1 : (averages != nullptr && *averages > 0 ? *averages : 1);
    const std::int32_t mode = settings.GetSpecAvgValue();
    m_synchronous = mode == SignalAnalysis::SPEC_AVERAGING_TIME_SYNCHRO && m_byTime == 0 ? 1 : 0;
    const std::uint8_t* overlapSetting = settings.GetOverlapConst();
    std::uint32_t overlapPercent = overlapSetting != nullptr ? *overlapSetting : 0;
    if (m_synchronous != 0 || triggerKind >= 3) {
        overlapPercent = 0;
    }

    // One second without a re-trigger mark ends a synchronous reading.
    m_waitLimit = static_cast<std::uint32_t>(rate);
    m_waitCounter = 0;

    const std::uint32_t lineCount = std::min(m_lineCount, n / 2 + 1);
    m_ring.Setup(n, n * std::min<std::uint32_t>(overlapPercent, 100) / 100);
    m_windowed.Reset(n * sizeof(double));
    m_timeBlock.assign(n, 0.0);
    m_complex.Reset((n + 2) * sizeof(double));
    m_power.assign(lineCount, 0.0);
    m_amplitude.assign(lineCount, 0.0);
    if (const k6120::MeasWindow* window = settings.GetWindowConst()) {
        m_windowRecord = *window;
    } else {
        m_windowRecord = k6120::MeasWindow{};
    }
    SetupWindow(m_window, m_windowRecord, static_cast<int>(n), m_samplePeriod);
    // The cached plan runs directly on the aligned work arrays; its 1/n scaling is folded into
    // the line loop.
    m_plan = SignalAnalysis::GetFftwPlan(SignalAnalysis::FftwPlanKind::RealForward, static_cast<int>(n));
    if (m_plan == nullptr || m_windowed.IsEmpty() || m_complex.IsEmpty()) {
        FreeWorkArrays();
        return false;
    }

    if (m_synchronous != 0) {
        m_timeAverager = std::make_unique<SignalAnalysis::AvgSpecLinear>();
        m_timeAverager->Setup(m_targetAverages, static_cast<int>(n));
        m_averager = std::make_unique<SignalAnalysis::AvgSpecLinear>();
        m_averager->Setup(1, static_cast<int>(lineCount));
    } else {
        if (m_byTime != 0) {
            m_averager = std::make_unique<SignalAnalysis::AvgSpecMinMaxAvg>();
        } else if (mode == SignalAnalysis::SPEC_AVERAGING_PEAK_HOLD) {
            m_averager = std::make_unique<SignalAnalysis::AvgSpecPeak>();
        } else if (mode == SignalAnalysis::SPEC_AVERAGING_EXPONENTIAL) {
            m_averager = std::make_unique<SignalAnalysis::AvgSpecExponential>();
        } else {
            m_averager = std::make_unique<SignalAnalysis::AvgSpecLinear>();
        }
        m_averager->SetKeepAveraging(m_byTime != 0);
        m_averager->Setup(m_targetAverages, static_cast<int>(lineCount));
    }

    // Synchronous averaging too sums the phases of its spectra (each the spectrum of the mean block
    // so far) up to the target count.
    m_phaseAverager.Setup(m_targetAverages, lineCount, m_byTime != 0);
    m_background.clear();
    m_history.reset();
    if (triggerKind == 3 && m_backgroundWanted != 0) {
        m_history = std::make_unique<PreTriggerHistory>();
        m_history->Setup(m_backgroundDelay, n);
    }
    for (DataProcessorSpecListener* listener : m_specListeners) {
        listener->Setup(m_amplitude.data(), lineCount);
    }
    // Band energies are divided by the window's bandwidth factor, so that their root is an RMS.
    const double divisor = settings.GetWindowBandwidthFactor();
    m_bandEnergy = SignalAnalysis::BandEnergy::Whole(m_amplitude.data(), static_cast<int>(lineCount), m_firstFrequency,
                                                     m_lineSpacing, divisor > 0.0 ? divisor : 1.0);
    if (m_thresholdLevel > 0.0) {
        m_bandValuesOn = 1;
    }

    // Without a trigger kind no mark ever comes: the gate starts open.
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, triggerPercent, n);
    // A block that starts on a mark is aligned by the mark's place; one of a free run begins
    // where the reading happens to be, with an integrating input's delay in it.
    const bool startsOnMarks = m_triggerGate.initialState == 0 || (m_synchronous != 0 && m_targetAverages >= 2);
    m_integrationLag = startsOnMarks ? 0 : static_cast<std::uint32_t>(m_input->GetIntegrationDelay());
    m_preTrigger.Setup(triggerPercent > 0 ? static_cast<std::uint32_t>(std::min(percentOfBlock, last)) : 0);
    std::fill(m_bandValues.begin(), m_bandValues.end(), 0.0);
    {
        std::lock_guard guard(m_buffer->Mutex());
        k6120::SpecStore& arrays = m_spec->Arrays();
        arrays.extra.resize(std::max<std::size_t>(arrays.extra.size(), n), 0.0);
        if (m_byTime != 0 || mode == SignalAnalysis::SPEC_AVERAGING_PEAK_HOLD) {
            arrays.optionalA.resize(lineCount, 0.0);
            arrays.optionalB.resize(lineCount, 0.0);
        }
    }
    RestartAveraging();
    return true;
}

void DataProcessorSpec::RestartAveraging()
{
    m_ring.Clear();
    m_triggerGate.Reset();
    m_preTrigger.Clear();
    if (m_averager) {
        m_averager->Restart();
    }
    if (m_timeAverager) {
        m_timeAverager->Restart();
    }
    m_phaseAverager.Restart();
    m_waitCounter = 0;
    m_run = InputRun{};
}

void DataProcessorSpec::ProcessSample()
{
    // Steps inside a run taken ahead are the most common: that check comes first.
    if (m_input == nullptr || m_input->IsTaken(m_run) || m_statusStop != 0 || m_blockStored != 0 ||
        !m_input->HasSample()) {
        return;
    }
    // The common step: an open gate collecting a free block needs neither the mark nor the
    // pre-trigger ring. Steps that can do nothing else are taken in one run; the sample that
    // fills the block comes at its own step, so that the spectrum carries its time.
    if (m_readingComplete == 0 && m_triggerGate.IsOpen() && m_synchronous == 0) {
        const std::int64_t room = static_cast<std::int64_t>(m_ring.size) - m_ring.position - 1;
        const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(room, m_input->Remaining()));
        if (count > 1) {
            m_input->CopyAhead(m_ring.values.data() + m_ring.position, count);
            m_ring.position += static_cast<std::uint32_t>(count);
            m_run = m_input->TakeRun(count);
            return;
        }
        m_ring.Push(m_input->GetSample());
        if (m_ring.full != 0) {
            ComputeAndStore();
        }
        return;
    }
    TakeSample(m_input->GetSample(), m_input->GetMark() != 0);
}

void DataProcessorSpec::TakeSample(double x, bool mark)
{
    if (m_readingComplete != 0) {
        if (m_preTrigger.active != 0) {
            m_preTrigger.Push(x);
        }
        if (m_history) {
            m_history->Push(x);
        }
        return;
    }
    if (m_triggerGate.IsOpen()) {
        // Synchronous averaging of free-running blocks: each block starts at a re-trigger mark.
        if (m_synchronous != 0 && m_targetAverages >= 2 && m_triggerGate.initialState != 0 && m_ring.position == 0) {
            if (!mark) {
                if (++m_waitCounter > m_waitLimit) {
                    m_waitCounter = 0;
                    FinishWith(*m_buffer, STATUS_NO_RETRIGGER);
                }
                return;
            }
            m_waitCounter = 0;
        }
        m_ring.Push(x);
        if (m_ring.full != 0) {
            ComputeAndStore();
        }
        return;
    }
    if (m_history && mark) {
        if (m_history->OnTrigger()) {
            MakeBackground();
            m_ring.Clear();
            m_history.reset();
        } else {
            // Too early for a background: the event only restarts the history.
            mark = false;
        }
    }
    if (m_preTrigger.ready != 0) {
        m_triggerGate.Update(mark);
        if (m_triggerGate.IsOpen()) {
            m_preTrigger.CopyTo(m_ring);
            if (m_ring.full == 0) {
                m_ring.Push(x);
            }
            if (m_ring.full != 0) {
                ComputeAndStore();
            }
            return;
        }
    }
    if (m_preTrigger.active != 0) {
        m_preTrigger.Push(x);
    }
    if (m_history) {
        m_history->Push(x);
    }
}

void DataProcessorSpec::MakeBackground()
{
    double* windowed = m_windowed.Doubles();
    m_history->CopyLast(m_ring.values.data());
    WindowBlock(m_window, m_ring.values.data(), windowed, m_blockLength);
    double* spectrum = m_complex.Doubles();
    fftw_execute_dft_r2c(m_plan, windowed, reinterpret_cast<fftw_complex*>(spectrum));
    m_background.assign(m_power.size(), 0.0);
    SpectrumKernels::Power(spectrum, m_background.data(), m_background.size(), 1.0 / m_blockLength);
    SpectrumKernels::Amplitudes(m_background.data(), m_background.data(), m_background.size(), m_gain, m_gainRms);
}

void DataProcessorSpec::ComputeAndStore()
{
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    RefreshWindow(settings.GetWindowConst(), m_windowRecord, m_window, static_cast<int>(m_blockLength), m_samplePeriod);
    MergeChannelStatus();
    double* windowed = m_windowed.Doubles();
    double* block = m_ring.values.data();
    // The block becomes the stored time block (× |gain|) where it stands; the raw samples the next
    // block overlaps wait at the front of the spare array, which becomes the next ring.
    const std::uint32_t keep = m_ring.KeptOverlap();
    std::copy(m_ring.values.end() - keep, m_ring.values.end(), m_timeBlock.begin());
    if (m_window.GetCount() == static_cast<int>(m_blockLength) && m_gain == 1.0) {
        // A gain of 1 leaves the block as it is: one read and one write less.
        SpectrumKernels::Weighted(block, m_window.GetValues(), windowed, m_blockLength);
    } else if (m_window.GetCount() == static_cast<int>(m_blockLength)) {
        SpectrumKernels::WeightedThenScaledInPlace(block, m_window.GetValues(), windowed, m_blockLength, m_gain);
    } else if (m_gain == 1.0) {
        std::copy_n(block, m_blockLength, windowed);
    } else {
        // A window of another length (a record of no weighting) leaves the block as it is.
        std::copy_n(block, m_blockLength, windowed);
        SpectrumKernels::ScaleInPlace(block, m_blockLength, m_gain);
    }

    bool complete = false;
    if (m_synchronous != 0) {
        // The mean of the blocks so far goes through the FFT.
        m_timeAverager->Add(windowed, static_cast<int>(m_blockLength));
        m_header.averages = static_cast<std::int32_t>(m_timeAverager->GetN());
        complete = m_timeAverager->GetN() >= m_targetAverages;
    }
    double* spectrum = m_complex.Doubles();
    fftw_execute_dft_r2c(m_plan, windowed, reinterpret_cast<fftw_complex*>(spectrum));
    const std::size_t lines = m_power.size();
    FollowPhaseSign(spectrum, lines);
    const double scale = 1.0 / m_blockLength;
    // An averager that keeps nothing and no phase sums: power and phases come in one pass over
    // the spectrum under the lock, straight into the buffer.
    const bool direct = m_averager->GetAverage().empty() && !m_phaseAverager.HasSums() && m_specListeners.empty() &&
                        m_bandValuesOn == 0 && m_speedBandsOn == 0 && m_background.empty() &&
                        m_noiseLevelProcs.empty() && m_keepAmplitudes == 0;
    if (!direct) {
        SpectrumKernels::Power(spectrum, m_power.data(), lines, scale);
    }
    if (m_synchronous == 0) {
        m_averager->Add(m_power.data(), static_cast<int>(lines));
        m_header.averages = static_cast<std::int32_t>(m_averager->GetN());
        complete = m_byTime == 0 && m_averager->GetN() >= m_targetAverages;
    }
    if (m_byTime != 0) {
        complete = UpdateTimeAveraging();
    }
    m_phaseAverager.Add(spectrum, lines, scale);
    // Listeners read the amplitudes before the hand-over; without them the amplitudes and phases
    // are written straight into the buffer under its lock.
    const bool bands = m_bandValuesOn != 0 || m_speedBandsOn != 0;
    const bool subtract = m_background.size() == lines;
    const bool ownAmplitudes =
        !m_specListeners.empty() || bands || subtract || !m_noiseLevelProcs.empty() || m_keepAmplitudes != 0;
    if (ownAmplitudes) {
        SpectrumKernels::Amplitudes(m_power.data(), m_amplitude.data(), lines, m_gain, m_gainRms);
        if (subtract) {
            SpectrumKernels::SubtractFloor(m_amplitude.data(), m_background.data(), lines);
        }
        for (DataProcessorSpecListener* listener : m_specListeners) {
            listener->Update();
        }
    }
    if (m_speedSource) {
        RefreshSpeed();
    }
    ComputeBandValues();

    {
        std::lock_guard guard(m_buffer->Mutex());
        k6120::SpecStore& arrays = m_spec->Arrays();
        std::copy(m_bandValues.begin(), m_bandValues.end(), arrays.state.begin());
        const std::size_t stored = std::min(lines, arrays.values.size());
        const std::size_t phases = std::min(stored, arrays.second.size());
        if (direct && phases == stored && stored > 1 && std::has_single_bit(m_blockLength)) {
            // One pass from the transform to the buffer. The transform's 1/n is a power of two, so
            // folding it into the gain changes no bit of the amplitudes.
            SpectrumKernels::AmplitudeAndPhase(spectrum, arrays.values.data(), arrays.second.data(), stored,
                                               scale * m_gainRms);
            const double re = spectrum[0] * scale;
            const double im = spectrum[1] * scale;
            arrays.values[0] = std::sqrt(re * re + im * im) * m_gain;
        } else if (direct) {
            SpectrumKernels::PowerAndPhase(spectrum, m_power.data(), arrays.second.data(), phases, scale);
            if (phases < stored) {
                SpectrumKernels::Power(spectrum + 2 * phases, m_power.data() + phases, stored - phases, scale);
            }
            SpectrumKernels::Amplitudes(m_power.data(), arrays.values.data(), stored, m_gain, m_gainRms);
        } else if (ownAmplitudes) {
            std::copy_n(m_amplitude.begin(), stored, arrays.values.begin());
        } else {
            SpectrumKernels::Amplitudes(m_power.data(), arrays.values.data(), stored, m_gain, m_gainRms);
        }
        if (!direct) {
            m_phaseAverager.Phases(spectrum, arrays.second.data(), std::min(stored, arrays.second.size()), scale);
        }
        if (m_integrationLag != 0) {
            // The phases as of the block's start: the integration filter's output of that moment
            // came m_integrationLag samples later, so line k turns by 360 × k × lag / N.
            const double step = 360.0 * m_integrationLag / m_blockLength;
            SpectrumKernels::ShiftPhases(arrays.second.data(), std::min(stored, arrays.second.size()), 0.0,
                                         SignalAnalysis::ConjugatesSpectra() ? -step : step);
        }
        if (arrays.extra.size() == m_ring.values.size()) {
            // The scaled block goes to the buffer, the spare array (the overlap at its front) becomes
            // the ring and the old time array the next spare.
            arrays.extra.swap(m_ring.values);
            m_ring.values.swap(m_timeBlock);
        } else {
            const std::size_t samples = std::min<std::size_t>(m_blockLength, arrays.extra.size());
            std::copy_n(m_ring.values.begin(), samples, arrays.extra.begin());
            std::copy_n(m_timeBlock.begin(), keep, m_ring.values.begin());
        }
        const auto& minimum = m_averager->GetMinimum();
        const auto& maximum = m_averager->GetMaximum();
        auto convert = [this](const std::vector<double>& from, std::vector<double>& to) {
            const std::size_t count = std::min(from.size(), to.size());
            for (std::size_t k = 0; k < count; ++k) {
                to[k] = std::sqrt(std::max(from[k], 0.0)) * (k == 0 ? m_gain : m_gainRms);
            }
        };
        convert(minimum, arrays.optionalA);
        convert(maximum, arrays.optionalB);
        m_spec->RefreshArrays();
        EvaluateBands(arrays.values.data(), stored);
        m_header.lineCount = static_cast<std::int32_t>(lines);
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
    RearmAfterBlock();
    m_ring.ResumeAfterOverlap();
}

void DataProcessorSpec::EvaluateBands(const double* stored, std::size_t lines)
{
    k6120::SpecBandTable& table = m_spec->BandTable();
    if (!table.empty()) {
        // The view over the amplitudes just stored, with the spectrum's own lines and divisor.
        const auto view = SignalAnalysis::BandEnergy::Whole(stored, static_cast<int>(lines), m_firstFrequency,
                                                            m_lineSpacing, m_bandEnergy.GetDivisor());
        SignalAnalysis::ComputeBandTable(view, table);
    }
    RunNoiseLevelProcs();
}

void DataProcessorSpec::ComputeBandValues()
{
    std::fill(m_bandValues.begin(), m_bandValues.end(), 0.0);
    if (m_bandValuesOn == 0 && m_speedBandsOn == 0) {
        return;
    }
    const double speed = m_header.speed;
    if (m_speedBandsOn != 0 && speed > 0.0) {
        m_bandEnergy.HarmonicEnergies(speed, m_bandValues.data(), s_speedBandHarmonics);
        // Harmonics above the second that stay below the limit are no finding of their own.
        if (m_speedBandLimitOn != 0 && m_bandValues[1] > 0.0 && m_bandValues[5] / m_bandValues[1] < s_speedBandLimit) {
            m_bandValues[2] = 0.0;
            m_bandValues[3] = 0.0;
            m_bandValues[5] = 0.0;
            m_bandValues[4] = m_bandValues[1];
        }
        return;
    }
    m_bandValues[0] = std::sqrt(m_bandEnergy.Compute());
}

void DataProcessorSpec::ComputeOverall()
{
    if (m_buffer == nullptr || m_spec == nullptr) {
        return;
    }
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (values.empty()) {
        return;
    }
    const std::vector<double>& amplitude = m_spec->Arrays().values;
    const std::size_t count = std::min<std::size_t>(m_amplitude.size(), amplitude.size());
    values[0].x = ComputeSpectrumOverall(amplitude.data(), count, m_bandValues[0]);
    values[0].y = 0.0;
}
