#include "processors/DataProcessorMca.hpp"

#include "analysis/ChannelRouter.hpp"
#include "analysis/PeakSpeedTracker.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorPhaseShift.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "units/NoValue.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

using k6120::DataBuffer;

namespace {

// Status bits of a motor-current reading.
constexpr std::uint32_t STATUS_SPEED_UNKNOWN = 0x80;
constexpr std::uint32_t STATUS_NO_SLIP = 0x100;
constexpr std::uint32_t STATUS_SPEED_DIFFERS = 0x800;
constexpr std::uint32_t STATUS_LINE_INVALID = 0x1000;
constexpr std::uint32_t STATUS_LINE_DIFFERS = 0x4000;

// Marker pages and kinds the buffer's evaluation places: the line frequency and its pole-pass
// sidebands on page 0 of the main spectrum, the rotor-bar-pass lines on page 1 of the first
// channel spectrum.
constexpr std::int32_t MAIN_PAGE = 0;
constexpr std::int32_t ROTOR_BAR_PAGE = 1;
constexpr std::int32_t MARK_LINE = 1;
constexpr std::int32_t MARK_LOWER_SIDEBAND = 2;
constexpr std::int32_t MARK_UPPER_SIDEBAND = 3;
constexpr std::int32_t MARK_ROTOR_BAR_FIRST = 4;
constexpr std::int32_t MARK_ROTOR_BAR_LAST = 8;
// Level lines: page 0 of the main spectrum holds the rotor's two boundaries (dB), page 1 of each
// channel spectrum the noise floor of its phase.
constexpr std::int32_t ROTOR_LEVEL_PAGE = 0;
constexpr std::int32_t NOISE_LEVEL_PAGE = 1;
constexpr double NOISE_OFFSET_WARNING = 15.0;  // dB
constexpr double NOISE_OFFSET_DANGER = 30.0;   // dB

// A sideband counts when the spectrum drops below a tenth of its power (√10 in amplitude) between
// it and the line frequency, so that the skirt of the line's own peak is no sideband.
constexpr double SIDEBAND_SEPARATION = 3.1622776601683795;
constexpr int HARMONICS = 15;
// Deviation scale: 4 % → 85.
constexpr double DEVIATION_SCALE = 2125.0;
// The tracker follows the strongest peak of its channel anywhere, at 2 Hz per line.
constexpr double TRACKER_RESOLUTION = 2.0;
constexpr std::int32_t TRACKER_TOLERANCE = 100;
// A tracked line frequency or measured speed further off than this many lines of the main
// spectrum differs from the set-up one.
constexpr double DIFFERENCE_LINES = 6.0;
constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;

void PutFloat(std::array<std::uint8_t, 56>& bytes, std::size_t offset, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (std::size_t b = 0; b < 4; ++b) {
        bytes[offset + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
}

// A value for a float field: the float no-value mark for a missing or unrepresentable value.
float ToField(double value)
{
    if (!k6120::HasValue(value) || !std::isfinite(value) || std::fabs(value) > FLT_MAX) {
        return FLT_MAX;
    }
    return static_cast<float>(value);
}

double SpanOf(const DataBuffer& buffer)
{
    const float* fmax = buffer.GetLiveSettings().GetFmaxConst();
    return fmax != nullptr ? static_cast<double>(*fmax) : 0.0;
}

// The frequency of a marker line of a buffer; std::out_of_range when it has none of that kind.
double MarkerAt(DataBuffer& buffer, std::int32_t page, std::int32_t kind)
{
    std::lock_guard guard(buffer.Mutex());
    return buffer.GetKeyedItem(page, kind)->position;
}

}  // namespace

// ---- record and severities ------------------------------------------------------------------------

std::array<std::uint8_t, 56> McaRecord::ToBytes() const
{
    std::array<std::uint8_t, 56> bytes{};
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = severities[i];
    }
    for (std::size_t i = 0; i < 3; ++i) {
        PutFloat(bytes, 4 + 4 * i, rms[i]);
        PutFloat(bytes, 16 + 4 * i, angles[i]);
        PutFloat(bytes, 28 + 4 * i, harmonicRatios[i]);
    }
    PutFloat(bytes, 40, lineFrequency);
    PutFloat(bytes, 44, synchronousFrequency);
    PutFloat(bytes, 48, speedFrequency);
    PutFloat(bytes, 52, slipFrequency);
    return bytes;
}

std::array<std::uint32_t, 14> McaRecord::ToWords() const
{
    const std::array<std::uint8_t, 56> bytes = ToBytes();
    std::array<std::uint32_t, 14> words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b) {
            words[i] |= static_cast<std::uint32_t>(bytes[4 * i + b]) << (8 * b);
        }
    }
    return words;
}

std::uint8_t McaSeverityByte(double x)
{
    if (std::isnan(x)) {
        return MCA_SEVERITY_NONE;
    }
    if (x > 255.5) {
        return 255;
    }
    if (x < 0.0) {
        return 1;
    }
    // 255.5 itself rounds up to a value the byte cannot hold.
    return static_cast<std::uint8_t>(std::clamp(std::floor(x + 0.5), 1.0, 255.0));
}

std::uint8_t McaRotorSeverity(double lineAmplitude, double sidebandAmplitude, double level0, double level1)
{
    if (!(lineAmplitude > 0.0) || !(sidebandAmplitude > 0.0) || !std::isfinite(lineAmplitude) ||
        !std::isfinite(sidebandAmplitude) || !std::isfinite(level0) || !std::isfinite(level1)) {
        return 1;
    }
    const double d = 20.0 * std::log10(sidebandAmplitude / lineAmplitude);
    const double slope = level0 != level1 ? -(MCA_SEVERITY_WARNING) / (level0 - level1) : 0.0;
    const double offset = MCA_SEVERITY_DANGER - slope * level1;
    return McaSeverityByte(slope * d + offset);
}

std::uint8_t McaStatorSeverity(const std::array<double, 3>& rms)
{
    for (double r : rms) {
        if (!(r > 0.0) || !std::isfinite(r)) {
            return MCA_SEVERITY_NONE;
        }
    }
    const double mean = (rms[0] + rms[1] + rms[2]) / 3.0;
    double unbalance = 0.0;
    for (double r : rms) {
        unbalance = std::max(unbalance, std::fabs(r - mean) / r);
    }
    return McaSeverityByte(DEVIATION_SCALE * unbalance);
}

std::uint8_t McaPowerQualitySeverity(double ratio)
{
    return std::isfinite(ratio) ? McaSeverityByte(DEVIATION_SCALE * ratio) : MCA_SEVERITY_NONE;
}

std::uint8_t McaEccentricitySeverity(double ratio)
{
    if (!(ratio > 0.0) || !std::isfinite(ratio)) {
        return MCA_SEVERITY_NONE;
    }
    return McaSeverityByte(MCA_SEVERITY_WARNING / NOISE_OFFSET_WARNING * 20.0 * std::log10(ratio));
}

// ---- noise level ---------------------------------------------------------------------------------------

DataProcessorMca::NoiseLevel::NoiseLevel(const SignalAnalysis::BandEnergy& view, k6120::FrequencyMarkList& lines,
                                         double lower, double upper)
    : ProcNoiseLevel(view, &m_levels, NOISE_OFFSET_WARNING, NOISE_OFFSET_DANGER, lower, upper), m_lines(lines)
{
}

void DataProcessorMca::NoiseLevel::Run()
{
    // Runs under the lock of the phase's spectrum buffer, whose graph draws the lines.
    ProcNoiseLevel::Run();
    std::vector<k6120::FrequencyMark>& marks = m_lines.Marks();
    marks.clear();
    for (const auto& [value, level] : m_levels) {
        marks.push_back(k6120::FrequencyMark{value, level});
    }
}

// ---- processor --------------------------------------------------------------------------------------

DataProcessorMca::DataProcessorMca() : m_main(std::make_unique<DataProcessorSpec>())
{
    // The evaluation reads the spectra through the sub-processors' band views.
    m_main->KeepAmplitudes();
    for (std::size_t i = 0; i < 3; ++i) {
        m_channels[i] = std::make_unique<DataProcessorSpec>();
        m_channels[i]->KeepAmplitudes();
        m_phases[i] = std::make_unique<DataProcessorPhaseShift>();
    }
}

DataProcessorMca::~DataProcessorMca()
{
    DropNoiseLevels();
    for (std::size_t i = 3; i-- > 0;) {
        m_phases[i].reset();
    }
    for (std::size_t i = 3; i-- > 0;) {
        m_channels[i].reset();
    }
    m_main.reset();
}

std::vector<DataProcessor*> DataProcessorMca::Participants() const
{
    std::vector<DataProcessor*> list{m_main.get()};
    for (std::size_t i = 0; i < m_phaseCount; ++i) {
        list.push_back(m_channels[i].get());
    }
    if (m_phaseCount == 3) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (m_phaseActive[i]) {
                list.push_back(m_phases[i].get());
            }
        }
    }
    return list;
}

void DataProcessorMca::DropNoiseLevels()
{
    for (std::size_t i = 0; i < 3; ++i) {
        if (m_noise[i] != nullptr) {
            m_channels[i]->ClearNoiseLevelProcs();
            m_noise[i].reset();
        }
    }
}

bool DataProcessorMca::Attach(DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings)
{
    m_mca = dynamic_cast<k6120::DataBufferMca*>(&buffer);
    if (m_mca == nullptr) {
        return false;
    }
    const k6120::DataCellTypeParam& settings = buffer.GetLiveSettings();
    const k6120::McsaParam* motor = settings.dataType == k6120::DATA_TYPE_MCSA ? &settings.block.mcsa : nullptr;
    m_phaseCount = motor == nullptr || motor->threePhase ? 3 : 1;
    m_phaseActive = {m_phaseCount == 3, m_phaseCount == 3, m_phaseCount == 3};

    // Not set in the measurement: the module's fixed speed value stands for the line frequency,
    // the default speed for the rotor's speed.
    m_lineFrequency = motor != nullptr && motor->motorValue1 > 0.0f ? motor->motorValue1 : m_speedValue;
    m_speedFrequency = motor != nullptr && motor->motorValue2 > 0.0f ? motor->motorValue2 : m_defaultSpeed;
    m_header.lineFrequency = static_cast<float>(m_lineFrequency);
    m_header.speed = m_speedFrequency;
    m_mca->Evaluate(m_lineFrequency, m_speedFrequency);

    DataBuffer* main = m_mca->GetMainBuffer();
    if (main == nullptr || !m_main->Bind(*main, nullptr, status, errors, warnings, m_initConditions)) {
        return false;
    }
    for (std::size_t i = 0; i < m_phaseCount; ++i) {
        DataBuffer* channel = m_mca->GetChannelBuffer(i);
        if (channel == nullptr || !m_channels[i]->Bind(*channel, nullptr, status, errors, warnings, m_initConditions)) {
            return false;
        }
        if (m_phaseCount != 3) {
            continue;
        }
        DataBuffer* phase = m_mca->GetSubBuffer(i);
        if (phase == nullptr) {
            return false;
        }
        {
            std::lock_guard guard(phase->Mutex());
            k6120::DataCellTypeParam& phaseSettings = phase->GetLiveSettings();
            if (phaseSettings.dataType == k6120::DATA_TYPE_PHASE_SHIFT) {
                phaseSettings.block.phaseShift.frequency = static_cast<float>(m_lineFrequency);
            }
        }
        if (!m_phases[i]->Bind(*phase, nullptr, status, errors, warnings, m_initConditions)) {
            return false;
        }
    }
    // No countdown of its own: the sub-processors' readings show no reading progress here.
    m_ratioReached = 0;
    m_progressEnabled = 0;
    return true;
}

bool DataProcessorMca::Initialise(const DataProcessorTiming* timing, int& status, ErrorList& errors, bool flag)
{
    // Sub-processors that were never bound (the phases of a single-phase motor) stay out.
    // A phase processor that cannot measure (its amplitude-and-phase measurements cannot be
    // made) takes no part: the reading goes on without that angle instead of waiting for it.
    m_phaseActive = {m_phaseCount == 3, m_phaseCount == 3, m_phaseCount == 3};
    bool any = false;
    int lastStatus = status;
    const auto init = [&](DataProcessor& p) {
        int own = 0;
        if (p.Init(timing, own, errors, flag)) {
            any = true;
            return true;
        }
        lastStatus = own;
        return false;
    };
    init(*m_main);
    for (std::size_t i = 0; i < m_phaseCount; ++i) {
        init(*m_channels[i]);
        if (m_phaseActive[i] && !init(*m_phases[i])) {
            m_phaseActive[i] = false;
            appLog.WriteFormatted(0, L"DataProcessorMca::Initialise: point %u, no phase angle of phase %d",
                                  m_header.pointId, static_cast<int>(i) + 1);
        }
    }
    status = any ? status : lastStatus;
    return any;
}

bool DataProcessorMca::Prepare(ChannelRouter& router)
{
    FreeWorkArrays();
    if (m_mca == nullptr) {
        return false;
    }
    for (DataProcessor* p : Participants()) {
        if (!p->VisitInputs(m_timing, router)) {
            appLog.WriteFormatted(0, L"DataProcessorMca::Prepare: point %u, a sub-measurement cannot be measured",
                                  m_header.pointId);
            return false;
        }
        p->BeginReading(nullptr);
    }

    // Noise floors of the phases, only where the rotor-bar lines can be judged against them.
    DropNoiseLevels();
    if (m_speedFrequency > 0.0) {
        for (std::size_t i = 0; i < m_phaseCount; ++i) {
            DataBuffer* channel = m_mca->GetChannelBuffer(i);
            std::lock_guard guard(channel->Mutex());
            k6120::FrequencyMarkList& lines = channel->FrequencyMarks(NOISE_LEVEL_PAGE);
            m_noise[i] = std::make_unique<NoiseLevel>(m_channels[i]->GetBandEnergy(), lines, 0.0, SpanOf(*channel));
            m_channels[i]->AddNoiseLevelProc(m_noise[i].get());
        }
    }

    SignalAnalysis::McaSettings tracker;
    tracker.flags = 1;
    tracker.channelFlags = m_mca->GetLiveSettings().dataType == k6120::DATA_TYPE_MCSA
                               ? m_mca->GetLiveSettings().block.mcsa.channel
                               : 0;
    tracker.nominalFrequency = 0.0;
    tracker.tolerancePercent = TRACKER_TOLERANCE;
    tracker.resolution = TRACKER_RESOLUTION;
    m_tracker = router.GetPeakSpeedTracker(tracker);
    for (const auto& phase : m_phases) {
        phase->SetExternalSpeed(m_tracker != nullptr ? m_tracker->GetResultAddress() : nullptr);
    }

    std::uint32_t triggerKind = 0;
    if (m_moduleSlot != nullptr) {
        triggerKind = m_moduleSlot->channels.trigger.trig;
    }
    m_triggerGate.Setup(router.IsFreeRun() || triggerKind == 0, 0, 0);
    m_readingComplete = 1;
    return true;
}

void DataProcessorMca::FreeWorkArrays()
{
    m_main->FreeWorkArrays();
    for (std::size_t i = 0; i < 3; ++i) {
        m_channels[i]->FreeWorkArrays();
        m_phases[i]->FreeWorkArrays();
    }
}

std::uint32_t DataProcessorMca::ProgressCount() const { return m_main->ProgressCount(); }

void DataProcessorMca::RestartAveraging() { m_triggerGate.Reset(); }

void DataProcessorMca::ProcessSample()
{
    if (IsComplete() || m_statusStop != 0) {
        return;
    }
    // Per sample: no list is built here, the participants are walked in place.
    bool ready = true;
    m_main->ProcessSample();
    ready = m_main->IsResultReady();
    for (std::size_t i = 0; i < m_phaseCount; ++i) {
        m_channels[i]->ProcessSample();
        ready = m_channels[i]->IsResultReady() && ready;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (m_phaseActive[i]) {
            m_phases[i]->ProcessSample();
            ready = m_phases[i]->IsResultReady() && ready;
        }
    }
    if (ready) {
        ComputeResult();
    }
}

void DataProcessorMca::AfterBlock()
{
    const DataBuffer* main = m_mca != nullptr ? m_mca->GetMainBuffer() : nullptr;
    const double allowed = main != nullptr ? DIFFERENCE_LINES * main->GetLineStep() : 0.0;
    // A tracker or speed that has measured nothing yet (0) is no difference.
    if (m_tracker != nullptr) {
        const double tracked = m_tracker->GetResult();
        if (tracked > 0.0 && std::fabs(tracked - m_lineFrequency) > allowed) {
            m_header.status |= STATUS_LINE_DIFFERS;
        }
    }
    if (m_router != nullptr) {
        const double speed = m_router->GetSpeed();
        if (speed > 0.0 && std::fabs(speed - m_speedFrequency) > allowed) {
            m_header.status |= STATUS_SPEED_DIFFERS;
        }
    }
    m_main->AfterBlock();
    for (std::size_t i = 0; i < m_phaseCount; ++i) {
        m_channels[i]->AfterBlock();
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (m_phaseActive[i]) {
            m_phases[i]->AfterBlock();
        }
    }
    DataProcessor::AfterBlock();
}

void DataProcessorMca::EvaluatePhases(double lineFrequency, std::array<double, 3>& rms)
{
    for (std::size_t i = 0; i < 3; ++i) {
        rms[i] = 0.0;
        m_record.rms[i] = 0.0f;
        m_record.harmonicRatios[i] = 0.0f;
        m_record.angles[i] = 0.0f;
    }
    for (std::size_t i = 0; i < m_phaseCount; ++i) {
        SignalAnalysis::BandEnergy& band = m_channels[i]->GetBandEnergy();
        const double energy = band.Compute();
        rms[i] = energy > 0.0 && std::isfinite(energy) ? std::sqrt(energy) : 0.0;
        double ratio = 0.0;
        try {
            ratio = band.HarmonicRatio(lineFrequency, HARMONICS);
        } catch (const std::exception&) {
            ratio = 0.0;
        }
        m_record.rms[i] = static_cast<float>(rms[i]);
        m_record.harmonicRatios[i] = std::isfinite(ratio) ? static_cast<float>(ratio) : 0.0f;
        if (m_phaseCount == 3) {
            DataBuffer* phase = m_mca->GetSubBuffer(i);
            auto* shift = dynamic_cast<k6120::DataBufferPhaseShift*>(phase);
            double angle = k6120::NoValue();
            if (shift != nullptr && m_phaseActive[i]) {
                std::lock_guard guard(shift->Mutex());
                angle = shift->Values()[1];
            }
            m_record.angles[i] = ToField(angle);
        }
    }
}

std::uint8_t DataProcessorMca::EvaluateRotor(double lineFrequency)
{
    try {
        DataBuffer& main = *m_mca->GetMainBuffer();
        SignalAnalysis::BandEnergy& band = m_main->GetBandEnergy();
        const double a = std::sqrt(band.EnergyAround(MarkerAt(main, MAIN_PAGE, MARK_LINE), 1));
        double s = 0.0;
        for (std::int32_t kind : {MARK_LOWER_SIDEBAND, MARK_UPPER_SIDEBAND}) {
            const double sideband = MarkerAt(main, MAIN_PAGE, kind);
            if (band.DropsBelowRange(sideband, lineFrequency, SIDEBAND_SEPARATION)) {
                s = std::max(s, std::sqrt(band.EnergyAround(sideband, 1)));
            }
        }
        double level0 = 0.0;
        double level1 = 0.0;
        {
            std::lock_guard guard(main.Mutex());
            const std::vector<k6120::FrequencyMark>& levels = main.FrequencyMarks(ROTOR_LEVEL_PAGE).Marks();
            if (levels.size() < 2) {
                return 1;
            }
            level0 = levels[0].position;
            level1 = levels[1].position;
        }
        return McaRotorSeverity(a, s, level0, level1);
    } catch (const std::exception&) {
        return 1;
    }
}

std::uint8_t DataProcessorMca::EvaluateEccentricity()
{
    DataBuffer* first = m_mca->GetChannelBuffer(0);
    double best = 0.0;
    for (std::size_t i = 0; i < m_phaseCount && first != nullptr; ++i) {
        if (m_noise[i] == nullptr) {
            continue;
        }
        const double noise = m_noise[i]->GetNoiseLevel();
        if (!(noise > 0.0)) {
            continue;
        }
        try {
            SignalAnalysis::BandEnergy& band = m_channels[i]->GetBandEnergy();
            double peak = 0.0;
            for (std::int32_t kind = MARK_ROTOR_BAR_FIRST; kind <= MARK_ROTOR_BAR_LAST; ++kind) {
                peak = std::max(peak, std::sqrt(band.EnergyAround(MarkerAt(*first, ROTOR_BAR_PAGE, kind), 1)));
            }
            best = std::max(best, peak / noise);
        } catch (const std::exception&) {
            // This phase has no rotor-bar lines to judge.
        }
    }
    return McaEccentricitySeverity(best);
}

void DataProcessorMca::ComputeResult()
{
    m_readingComplete = 1;
    const k6120::McaResults& setup = m_mca->GetResults();

    double lineFrequency = m_lineFrequency;
    try {
        lineFrequency = MarkerAt(*m_mca->GetMainBuffer(), MAIN_PAGE, MARK_LINE);
    } catch (const std::exception&) {
        lineFrequency = m_lineFrequency;
    }
    m_header.lineFrequency = static_cast<float>(lineFrequency);
    m_header.speed = m_speedFrequency;
    for (std::size_t i = 0; i < 7; ++i) {
        if (DataBuffer* sub = m_mca->SubBuffer(i)) {
            std::lock_guard guard(sub->Mutex());
            sub->GetLiveHeader().speed = m_speedFrequency;
        }
    }

    std::array<double, 3> rms{};
    EvaluatePhases(lineFrequency, rms);
    m_record.severities.fill(MCA_SEVERITY_NONE);
    const bool flagged = setup.invalid || setup.noSpeed || setup.noSlip;
    if (!flagged) {
        m_record.severities[0] = EvaluateRotor(lineFrequency);
    }
    if (m_phaseCount == 3) {
        m_record.severities[1] = McaStatorSeverity(rms);
    }
    if (!setup.invalid) {
        double ratio = 0.0;
        for (std::size_t i = 0; i < m_phaseCount; ++i) {
            ratio = std::max(ratio, static_cast<double>(m_record.harmonicRatios[i]));
        }
        m_record.severities[3] = McaPowerQualitySeverity(ratio);
    }
    if (m_speedFrequency > 0.0) {
        m_record.severities[2] = EvaluateEccentricity();
    }
    m_record.lineFrequency = static_cast<float>(setup.lineFrequency);
    m_record.synchronousFrequency = static_cast<float>(setup.synchronousSpeed);
    m_record.speedFrequency = static_cast<float>(setup.speed);
    m_record.slipFrequency = static_cast<float>(setup.slip);

    MergeChannelStatus();
    const auto setBit = [this](std::uint32_t bit, bool on) {
        m_header.status = on ? (m_header.status | bit) : (m_header.status & ~bit);
    };
    setBit(STATUS_LINE_INVALID, setup.invalid);
    setBit(STATUS_SPEED_UNKNOWN, setup.noSpeed);
    setBit(STATUS_NO_SLIP, setup.noSlip);

    m_blockStored = 1;
    {
        // One locked section: a graph never sees the record of one reading with the header of
        // another.
        std::lock_guard guard(m_mca->Mutex());
        m_mca->Record().record = m_record.ToWords();
        StoreResult(m_readingComplete != 0, true);
    }
    if (m_onlineCell && m_readingComplete != 0) {
        m_onlineCell->OnNewData();
    }
    RestartAveraging();
    m_main->BeginReading(m_timing);
    for (std::size_t i = 0; i < m_phaseCount; ++i) {
        m_channels[i]->BeginReading(m_timing);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (m_phaseActive[i]) {
            m_phases[i]->BeginReading(m_timing);
        }
    }
}

void DataProcessorMca::ComputeOverall()
{
    std::vector<k6120::ThresholdValue>& values = m_buffer->GetThresholdValues();
    if (values.size() < OverallValueCount()) {
        return;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const double current = m_record.rms[i];
        const double angle = m_record.angles[i];
        if (!k6120::HasValue(angle)) {
            values[i] = k6120::ThresholdValue{k6120::NoValue(), k6120::NoValue()};
            continue;
        }
        values[i] = k6120::ThresholdValue{current * std::cos(angle * DEGREES_TO_RADIANS),
                                          current * std::sin(angle * DEGREES_TO_RADIANS)};
    }
    for (std::size_t i = 0; i < 4; ++i) {
        values[3 + i] = k6120::ThresholdValue{static_cast<double>(m_record.severities[i]), 0.0};
    }
}
