#include "processors/DataProcessorOrda.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "utils/Logger.hpp"
#include "utils/SampleRateSteps.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <mutex>
#include <numbers>

// The order spectra: one channel, and the two-sided spectrum of a probe pair.

namespace {

constexpr double ORDA_SPECTRA_NO_VALUE = DBL_MAX;
// Share of the sample rate the tracker resolves (the anti-alias margin of the instrument's spectra).
constexpr double ORDA_SPECTRA_USABLE_BANDWIDTH = 1.0 / 2.56;
constexpr double HALF_SQRT2 = 0.7071067811865476;
// The resampling interpolates between the input's samples: it stays accurate only when the
// analysed band lies far below the input's Nyquist frequency.
constexpr double OVERSAMPLING = 8.0;

// The input of an order spectrum: the band's rate (eight times the kind's rate), through the
// router's decimators, whose delay the router takes off the revolution marks exactly; the router
// keeps the module's rate when the band's is not below it or cannot be divided down to. The band's
// IIR low-pass at the step frequency keeps what lies above the band from folding into the
// resampled revolutions; its phase differs from line to line (-23 degrees at order 1 of 32 Hz
// behind 400 Hz at 8192 samples/s, more towards its corner), which no mark can take off, so the
// processors take its known response off every line.
ChannelInput* CreateOrderSpectrumInput(ChannelRouter& router, std::uint8_t channel, const OrderSpectrumBand& band)
{
    ChannelInputRecord record;
    record.channel = channel;
    record.sampleRate = band.requestRate;
    record.highLimit = band.stepFrequency;
    record.orderFlag = 1;
    return router.CreateInput(record);
}

// The tracker's low-pass: the band's step frequency, at most the usable share of the input's rate.
double TrackerLowpass(const OrderSpectrumBand& band, double workRate)
{
    const double usable = workRate * ORDA_SPECTRA_USABLE_BANDWIDTH;
    return band.stepFrequency > 0.0 ? std::min(band.stepFrequency, usable) : usable;
}

// Averaging by time belongs to the min/max and density records over an order spectrum: their
// duration, else 0 (by count).
std::int64_t AveragingTimeOf(const k6120::DataCellTypeParam& settings)
{
    const std::int32_t kind = settings.dataType;
    return kind == 34 || kind == 35 ? static_cast<std::int64_t>(settings.GetDurationTicks()) : 0;
}

// The spectrum averager of an order spectrum: the minimum/maximum kind, continuous, when averaging
// by time, else the kind of the averaging setting; `averages` over `lines` lines.
std::unique_ptr<SignalAnalysis::AvgSpec> MakeOrderAverager(bool byTime, std::int32_t type, std::uint32_t averages,
                                                          std::uint32_t lines)
{
    std::unique_ptr<SignalAnalysis::AvgSpec> averager;
    if (byTime) {
        averager = std::make_unique<SignalAnalysis::AvgSpecMinMaxAvg>();
    } else {
        averager = SignalAnalysis::CreateAvgSpec(type);
    }
    averager->SetKeepAveraging(byTime);
    averager->Setup(averages, static_cast<int>(lines));
    return averager;
}

// The spectrum and phase averagers live across readings: they are made again only when the
// spectrum's length, the averages or the way it is averaged changed. The phase sums restart with
// the reading, not after N averages; averaging by time keeps them all along.
void SetupOrderAveragers(std::unique_ptr<SignalAnalysis::AvgSpec>& averager, SignalAnalysis::PhaseAverager& phase,
                         bool byTime, std::int32_t type, std::uint32_t averages, std::uint32_t lines)
{
    if (averager && averager->GetKeepAveraging() == byTime && averager->GetCount() == averages &&
        phase.GetLength() == static_cast<int>(lines)) {
        return;
    }
    averager = MakeOrderAverager(byTime, type, averages, lines);
    phase.Setup(averages, static_cast<int>(lines));
    phase.SetRestartWhenFull(false);
    phase.SetAlwaysAccumulate(byTime);
}

// The minimum and maximum power lists of the averager as amplitudes (square root times `scale`)
// into the buffer's two optional arrays; both are emptied when the averager keeps no such pair.
// True when the lists were copied.
bool CopyMinMaxLists(const SignalAnalysis::AvgSpec& averager, k6120::SpecStore& store, std::size_t lines, double scale)
{
    const std::vector<double>& minimum = averager.GetMinimum();
    const std::vector<double>& maximum = averager.GetMaximum();
    if (minimum.size() < lines || maximum.size() < lines) {
        store.optionalA.clear();
        store.optionalB.clear();
        return false;
    }
    store.optionalA.resize(lines);
    store.optionalB.resize(lines);
    for (std::size_t i = 0; i < lines; ++i) {
        store.optionalA[i] = std::sqrt(std::max(minimum[i], 0.0)) * scale;
        store.optionalB[i] = std::sqrt(std::max(maximum[i], 0.0)) * scale;
    }
    return true;
}

}  // namespace

OrderSpectrumBand OrderSpectrumBandOf(const k6120::DataCellTypeParam& settings)
{
    OrderSpectrumBand band;
    band.requestRate = OVERSAMPLING * settings.GetKindRate();
    const float* fmax = settings.GetFmaxConst();
    float step = 0.0f;
    if (fmax != nullptr && MaxFreqToSampleRate(fmax, &step, nullptr)) {
        band.stepFrequency = step;
        // A maximum frequency between two steps: the lines above it are cut off the spectrum.
        band.highCut = *fmax != step ? *fmax : 0.0;
    }
    return band;
}

void SetupOrderInputLowPass(SignalAnalysis::LowPassResponse& response, double rate, const OrderSpectrumBand& band)
{
    try {
        response.Setup(static_cast<int>(rate), static_cast<float>(band.stepFrequency));
    } catch (const std::exception&) {
        // The router could not read the file either and measures unfiltered (it has logged why).
        response = SignalAnalysis::LowPassResponse{};
    }
}

void TakeOffLowPass(const SignalAnalysis::LowPassResponse& response, double f, double& re, double& im)
{
    if (!response.IsSet() || !(re < ORDA_SPECTRA_NO_VALUE) || !(im < ORDA_SPECTRA_NO_VALUE)) {
        return;
    }
    std::complex<double> h = response.At(f);
    if (SignalAnalysis::ConjugatesSpectra()) {
        h = std::conj(h);
    }
    if (std::abs(h) < 1e-6) {
        return;  // far beyond the corner: nothing there to restore
    }
    const std::complex<double> v = std::complex<double>(re, im) / h;
    re = v.real();
    im = v.imag();
}

// ---- DataProcessorOrdSpec -------------------------------------------------------------------------------

void IntegrateSpectrum(double* amplitude, double* phase, std::size_t n, double df, std::int32_t order, double origin,
                       bool precisionMark)
{
    if (order == 0) {
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double w = std::fabs(2.0 * std::numbers::pi * (origin + static_cast<double>(i) * df));
        if (w < 1e-15 || !(amplitude[i] < ORDA_SPECTRA_NO_VALUE)) {
            continue;
        }
        ApplyIntegrationOrder(amplitude[i], w, order);
    }
    if (phase != nullptr) {
        const double shift = PhaseShiftForOrder(order, precisionMark);
        for (std::size_t i = 0; i < n; ++i) {
            phase[i] = WrapPhase180(phase[i] + shift);
        }
    }
}

bool DataProcessorOrdSpec::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_spec = dynamic_cast<k6120::DataBufferSpec*>(&buffer);
    return m_spec != nullptr;
}

void DataProcessorOrdSpec::FreeWorkArrays()
{
    m_input = nullptr;
    m_tracker.Reset();
}

bool DataProcessorOrdSpec::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_spec == nullptr || m_acChannels.empty()) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const k6120::OrderSpectrumParam& own = settings.block.orderSpectrum;
    // Lines 0 (order 0) to the highest order, as the buffer holds them.
    m_lines = m_lineCount > 0 ? m_lineCount : static_cast<std::uint32_t>(std::max(own.lines, 0)) + 1;
    m_revolutions = static_cast<std::uint32_t>(std::max(settings.GetSamplesPerRevolution(), 1));
    const OrderSpectrumBand band = OrderSpectrumBandOf(settings);
    m_input = CreateOrderSpectrumInput(router, m_acChannels.front(), band);
    if (m_input == nullptr) {
        return false;
    }
    const double workRate = m_input->GetRate();
    SetupOrderInputLowPass(m_inputLowPass, workRate, band);
    m_lowCut = settings.GetAnalysisFmin();
    m_highCut = band.highCut;
    const std::int32_t* window = settings.GetWindowType();
    m_tracker.Setup(workRate, TrackerLowpass(band, workRate), m_revolutions, m_acGain.front(), 0.0, 0.0, true,
                    window != nullptr ? *window : SignalAnalysis::SPEC_WINDOW_HANNING);

    const std::int64_t averagingTime = AveragingTimeOf(settings);
    const bool byTime = averagingTime > 0;
    SetAveragingTime(averagingTime, static_cast<std::uint32_t>(std::max(m_header.averages, 0)) + 1);
    m_averages = byTime ? 1 : (own.numAvg > 0 ? own.numAvg : 1);
    SetupOrderAveragers(m_averager, m_phaseAverager, byTime, own.specAvg, m_averages, m_lines);
    m_byTime = byTime;
    m_speed.Reset();
    m_triggerGate.Setup(router.IsFreeRun(), 0, 0);
    m_divider.Init(2);
    m_amplitude.assign(m_lines, 0.0);
    m_phase.assign(m_lines, 0.0);
    m_header.lineCount = static_cast<std::int32_t>(m_lines);
    return true;
}

double DataProcessorOrdSpec::GetInputRate() const { return m_input != nullptr ? m_input->GetRate() : 0.0; }

void DataProcessorOrdSpec::RestartAveraging()
{
    m_blockStored = 1;
    m_tracker.Restart();
    if (m_averager) {
        m_averager->Restart();
    }
    m_phaseAverager.Restart();
    m_speed.Reset();
    m_triggerGate.Reset();
}

void DataProcessorOrdSpec::ProcessSample()
{
    if (m_input == nullptr) {
        return;
    }
    const int result = FeedOrderTracker(*m_input, m_divider, m_triggerGate, m_tracker,
                                        m_statusStop != 0 || m_blockStored != 0 || m_readingComplete != 0);
    if (result == SignalAnalysis::OrderResampler::COMPLETE) {
        StoreSpectrum();
    } else if (const std::uint32_t bits = OrderTrackerFailureBits(result)) {
        FinishWith(*m_buffer, bits);
    }
}

void DataProcessorOrdSpec::StoreSpectrum()
{
    MergeChannelStatus();
    std::fill(m_amplitude.begin(), m_amplitude.end(), 0.0);
    std::fill(m_phase.begin(), m_phase.end(), 0.0);
    const std::vector<double>& spectrum = m_tracker.GetSpectrum();
    const std::size_t available = spectrum.size() / 2;
    const std::size_t m = std::min<std::size_t>({static_cast<std::size_t>(m_tracker.GetLastLine() + 1), m_lines, available});
    // Line i lies at i / R orders of the block's mean speed.
    m_compensated.assign(spectrum.begin(), spectrum.begin() + static_cast<long>(2 * m));
    const double lineHz = m_tracker.GetMeanFrequency() / m_revolutions;
    for (std::size_t i = 1; i < m; ++i) {
        TakeOffLowPass(m_inputLowPass, static_cast<double>(i) * lineHz, m_compensated[2 * i], m_compensated[2 * i + 1]);
    }
    const std::vector<double>& z = m_compensated;
    for (std::size_t i = 0; i < m; ++i) {
        m_amplitude[i] = z[2 * i] * z[2 * i] + z[2 * i + 1] * z[2 * i + 1];
    }
    m_averager->Add(m_amplitude.data(), static_cast<int>(m_lines));
    for (double& a : m_amplitude) {
        a = std::sqrt(a);
    }
    m_amplitude[0] = 0.0;
    m_phaseAverager.AddComplex(z.data(), m_phase.data(), static_cast<int>(m));
    m_phase[0] = 0.0;
    m_header.speed = m_tracker.GetMeanFrequency();
    m_speed.Add(m_header.speed);
    m_header.averages = static_cast<std::int32_t>(m_speed.count);
    const double df = m_header.speed / m_revolutions;
    const std::int32_t order = m_acOrder.empty() ? 0 : m_acOrder.front();
    const bool mark = m_header.HasFlag103();
    IntegrateSpectrum(m_amplitude.data(), m_phase.data(), m_lines, df, order, 0.0, mark);
    if (m_lowCut > 0.0 && df > 0.0) {
        const auto last = std::min<std::size_t>(static_cast<std::size_t>(std::floor(m_lowCut / df)), m_lines - 1);
        std::fill(m_amplitude.begin(), m_amplitude.begin() + static_cast<long>(last) + 1, 0.0);
    }
    if (m_highCut > 0.0 && df > 0.0) {
        const auto first = std::min<std::size_t>(static_cast<std::size_t>(std::ceil(m_highCut / df)), m_lines);
        std::fill(m_amplitude.begin() + static_cast<long>(first), m_amplitude.end(), 0.0);
    }
    const bool complete = m_byTime ? UpdateTimeAveraging() : m_speed.count >= m_averages;
    m_readingComplete = complete ? 1 : 0;
    {
        std::lock_guard guard(m_buffer->Mutex());
        m_spec->Resize(static_cast<std::int32_t>(m_lines));
        k6120::SpecStore& store = m_spec->Arrays();
        std::copy(m_amplitude.begin(), m_amplitude.end(), store.values.begin());
        std::copy(m_phase.begin(), m_phase.end(), store.second.begin());
        std::fill(store.extra.begin(), store.extra.end(), 0.0);
        if (CopyMinMaxLists(*m_averager, store, m_lines, 1.0)) {
            // Order 0 is no vibration; the lists take the measurement's quantity like the amplitudes.
            store.optionalA[0] = 0.0;
            store.optionalB[0] = 0.0;
            IntegrateSpectrum(store.optionalA.data(), nullptr, m_lines, df, order, 0.0, mark);
            IntegrateSpectrum(store.optionalB.data(), nullptr, m_lines, df, order, 0.0, mark);
        }
        m_spec->RefreshArrays();
        StoreResult(complete, true);
    }
    if (complete) {
        AnnounceReadingAndRestart();
    } else {
        m_tracker.Restart();
        RearmAfterBlock();
    }
}

void DataProcessorOrdSpec::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (!values.empty() && m_spec != nullptr) {
        values[0] = {ComputeSpectrumOverall(m_spec->Arrays().values.data(),
                                            std::min<std::size_t>(m_lines, m_spec->Arrays().values.size()), 0.0),
                     0.0};
    }
}

// ---- DataProcessorOrdFullSpec ---------------------------------------------------------------------------------

void MirrorAbout(std::vector<double>& lines, std::size_t middle)
{
    for (std::size_t k = 1; k <= middle && middle + k < lines.size(); ++k) {
        std::swap(lines[middle - k], lines[middle + k]);
    }
}

bool DataProcessorOrdFullSpec::Attach(k6120::DataBuffer& buffer, int&, ErrorList&, ErrorList&)
{
    m_spec = dynamic_cast<k6120::DataBufferSpec*>(&buffer);
    return m_spec != nullptr;
}

void DataProcessorOrdFullSpec::FreeWorkArrays()
{
    m_inputs[0] = m_inputs[1] = nullptr;
    m_trackers[0].Reset();
    m_trackers[1].Reset();
}

bool DataProcessorOrdFullSpec::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_spec == nullptr || m_acChannels.size() < 2) {
        return false;
    }
    // Both probes must measure in one quantity: the spectrum of X + iY mixes them.
    if (m_acOrder[0] != m_acOrder[1]) {
        appLog.WriteFormatted(0, L"DataProcessorOrdFullSpec::Prepare: point %u, probes of different quantities",
                              m_header.pointId);
        return false;
    }
    m_commonOrder = m_acOrder[0];
    const k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    const k6120::OrderSpectrumParam& own = settings.block.orderSpectrum;
    // Backward orders, order 0 on the middle line, forward orders: as the buffer holds them.
    m_lines = m_lineCount > 0 ? m_lineCount : 2 * static_cast<std::uint32_t>(std::max(own.lines, 0)) + 1;
    m_lines = std::max<std::uint32_t>(m_lines, 3);
    m_revolutions = static_cast<std::uint32_t>(std::max(settings.GetSamplesPerRevolution(), 1));
    const OrderSpectrumBand band = OrderSpectrumBandOf(settings);
    for (std::size_t i = 0; i < 2; ++i) {
        m_inputs[i] = CreateOrderSpectrumInput(router, m_acChannels[i], band);
        if (m_inputs[i] == nullptr) {
            return false;
        }
    }
    const double workRate = m_inputs[0]->GetRate();
    SetupOrderInputLowPass(m_inputLowPass, workRate, band);
    const std::int32_t* window = settings.GetWindowType();
    for (std::size_t i = 0; i < 2; ++i) {
        m_trackers[i].Setup(workRate, TrackerLowpass(band, workRate), m_revolutions, m_acGain[i], 0.0, 0.0, false,
                            window != nullptr ? *window : SignalAnalysis::SPEC_WINDOW_HANNING);
    }
    const std::int64_t averagingTime = AveragingTimeOf(settings);
    const bool byTime = averagingTime > 0;
    SetAveragingTime(averagingTime, static_cast<std::uint32_t>(std::max(m_header.averages, 0)) + 1);
    m_averages = byTime ? 1 : (own.numAvg > 0 ? own.numAvg : 1);
    SetupOrderAveragers(m_averager, m_phaseAverager, byTime, own.specAvg, m_averages, m_lines);
    m_byTime = byTime;
    m_speed.Reset();
    m_triggerGate.Setup(router.IsFreeRun(), 0, 0);
    m_divider.Init(2);
    m_amplitude.assign(m_lines, 0.0);
    m_phase.assign(m_lines, 0.0);
    m_header.lineCount = static_cast<std::int32_t>(m_lines);
    m_angles.Set(static_cast<float>(m_buffer->GetSensor(0).angle), static_cast<float>(m_buffer->GetSensor(1).angle));
    return true;
}

void DataProcessorOrdFullSpec::RestartAveraging()
{
    m_blockStored = 1;
    m_trackers[0].Restart();
    m_trackers[1].Restart();
    if (m_averager) {
        m_averager->Restart();
    }
    m_phaseAverager.Restart();
    m_speed.Reset();
    m_triggerGate.Reset();
}

void DataProcessorOrdFullSpec::ProcessSample()
{
    if (m_inputs[0] == nullptr || m_inputs[1] == nullptr || !m_inputs[0]->HasSample() || !m_inputs[1]->HasSample()) {
        return;
    }
    const bool mark = m_inputs[0]->GetRevolutionMark() != 0;
    const bool passed = m_divider.Pass(mark);
    if (m_statusStop != 0 || m_blockStored != 0 || m_readingComplete != 0) {
        return;
    }
    const double a = m_inputs[0]->GetSample();
    const double b = m_inputs[1]->GetSample();
    const double offset = mark ? m_inputs[0]->GetRevolutionMarkOffset() : 0.0;
    if (!m_triggerGate.IsOpen()) {
        m_triggerGate.Update(m_inputs[0]->GetMark() != 0);
        if (m_triggerGate.IsOpen()) {
            m_trackers[0].Feed(&a, 1, mark, passed, offset);
            m_trackers[1].Feed(&b, 1, mark, passed, offset);
        }
        return;
    }
    const int answer = m_trackers[0].Feed(&a, 1, mark, passed, offset);
    m_trackers[1].Feed(&b, 1, mark, passed, offset);
    switch (answer) {
    case SignalAnalysis::OrderResampler::COMPLETE: StoreFullSpectrum(); break;
    case SignalAnalysis::OrderResampler::TOO_FAST: FinishWith(*m_buffer, 0x100); break;
    case SignalAnalysis::OrderResampler::TOO_SLOW: FinishWith(*m_buffer, 0x80); break;
    default: break;
    }
}

void DataProcessorOrdFullSpec::StoreFullSpectrum()
{
    MergeChannelStatus();
    std::fill(m_amplitude.begin(), m_amplitude.end(), 0.0);
    std::fill(m_phase.begin(), m_phase.end(), 0.0);
    const int c = std::min(m_trackers[0].GetFftSize(), m_trackers[1].GetFftSize());
    if (c <= 0) {
        m_trackers[0].Restart();
        m_trackers[1].Restart();
        return;
    }
    const std::vector<double>& r0 = m_trackers[0].GetRecord();
    const std::vector<double>& r1 = m_trackers[1].GetRecord();
    m_x.assign(static_cast<std::size_t>(c), 0.0);
    m_y.assign(static_cast<std::size_t>(c), 0.0);
    m_re.assign(static_cast<std::size_t>(c), 0.0);
    m_im.assign(static_cast<std::size_t>(c), 0.0);
    const bool usable = m_angles.IsUsable() && std::fabs(m_angles.sinAB) >= 0.5;
    for (int h = 0; h < c; ++h) {
        const double a = r0[static_cast<std::size_t>(h)];
        const double b = r1[static_cast<std::size_t>(h)];
        if (!usable || !(a < ORDA_SPECTRA_NO_VALUE) || !(b < ORDA_SPECTRA_NO_VALUE)) {
            // No probe pair to turn into a displacement: the line transform gets no signal here.
            m_x[static_cast<std::size_t>(h)] = 0.0;
            m_y[static_cast<std::size_t>(h)] = 0.0;
            continue;
        }
        m_x[static_cast<std::size_t>(h)] = (m_angles.cosA * b - m_angles.cosB * a) / m_angles.sinAB;
        m_y[static_cast<std::size_t>(h)] = (m_angles.sinB * a - m_angles.sinA * b) / m_angles.sinAB;
    }
    m_fft.Forward(m_x.data(), m_y.data(), m_re.data(), m_im.data(), c);
    const int half = static_cast<int>(m_lines / 2);
    const int m = std::min({m_trackers[0].GetLastLine() + 1, half, c / 2});
    const double lineHz = m_trackers[0].GetMeanFrequency() / m_revolutions;
    for (int k = 1; k <= m && half + k < static_cast<int>(m_lines); ++k) {
        const auto f = static_cast<std::size_t>(k);
        const auto g = static_cast<std::size_t>(c - k);
        // Both probes went through the same low-pass: forward order k at +k lines, backward at -k.
        TakeOffLowPass(m_inputLowPass, k * lineHz, m_re[f], m_im[f]);
        TakeOffLowPass(m_inputLowPass, -k * lineHz, m_re[g], m_im[g]);
        m_amplitude[static_cast<std::size_t>(half + k)] = m_re[f] * m_re[f] + m_im[f] * m_im[f];
        m_amplitude[static_cast<std::size_t>(half - k)] = m_re[g] * m_re[g] + m_im[g] * m_im[g];
    }
    // Probes the other way round turn the whirl: forward and backward orders swap sides. The
    // mirror is about the middle line (order 0), so every order keeps its distance from it.
    if (m_sensorOrder != 0) {
        MirrorAbout(m_amplitude, static_cast<std::size_t>(half));
    }
    m_averager->Add(m_amplitude.data(), static_cast<int>(m_lines));
    for (double& v : m_amplitude) {
        v = std::sqrt(v) * HALF_SQRT2;
    }
    if (m > 0) {
        // Backward lines: F[c - m] .. F[c - 1] onto lines half - m .. half - 1.
        m_phaseAverager.AddTwoSided(m_re.data() + 1, m_im.data() + 1, m_re.data() + (c - m), m_im.data() + (c - m),
                                    m_phase.data(), half, m);
    }
    if (m_sensorOrder != 0) {
        MirrorAbout(m_phase, static_cast<std::size_t>(half));
    }
    m_header.speed = m_trackers[0].GetMeanFrequency();
    m_speed.Add(m_header.speed);
    m_header.averages = static_cast<std::int32_t>(m_speed.count);
    const bool complete = m_byTime ? UpdateTimeAveraging() : m_speed.count >= m_averages;
    // Line i lies at order (i - half) / R.
    const double df = m_header.speed / m_revolutions;
    const bool mark = m_header.HasFlag103();
    if (m_commonOrder != 0) {
        IntegrateSpectrum(m_amplitude.data(), m_phase.data(), m_lines, df, m_commonOrder, -half * df, mark);
    }
    m_readingComplete = complete ? 1 : 0;
    {
        std::lock_guard guard(m_buffer->Mutex());
        m_spec->Resize(static_cast<std::int32_t>(m_lines));
        k6120::SpecStore& store = m_spec->Arrays();
        std::copy(m_amplitude.begin(), m_amplitude.end(), store.values.begin());
        std::copy(m_phase.begin(), m_phase.end(), store.second.begin());
        std::fill(store.extra.begin(), store.extra.end(), 0.0);
        // Line 0 of the lists is the most negative order, a line like any other: it is kept, as in
        // the amplitudes.
        if (CopyMinMaxLists(*m_averager, store, m_lines, HALF_SQRT2) && m_commonOrder != 0) {
            IntegrateSpectrum(store.optionalA.data(), nullptr, m_lines, df, m_commonOrder, -half * df, mark);
            IntegrateSpectrum(store.optionalB.data(), nullptr, m_lines, df, m_commonOrder, -half * df, mark);
        }
        m_spec->RefreshArrays();
        StoreResult(complete, true);
    }
    if (complete) {
        AnnounceReadingAndRestart();
    } else {
        m_trackers[0].Restart();
        m_trackers[1].Restart();
        RearmAfterBlock();
    }
}

void DataProcessorOrdFullSpec::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (!values.empty() && m_spec != nullptr) {
        values[0] = {ComputeSpectrumOverall(m_spec->Arrays().values.data(),
                                            std::min<std::size_t>(m_lines, m_spec->Arrays().values.size()), 0.0),
                     0.0};
    }
}
