#include "jobs/RecordProcessor.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/FileTimes.hpp"
#include "storage/SampleEncoder.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>

namespace k6120 {

namespace {

// Tail groups (0-based) of the channel warnings: ICP fault and overload of the AC channels,
// overload of the DC inputs.
constexpr std::size_t TAIL_ICP = 3;
constexpr std::size_t TAIL_AC_OVERLOAD = 4;
constexpr std::size_t TAIL_DC_OVERLOAD = 5;

// Blocks that hold `minutes` of samples at the record's rate, the last one partly filled
// (0 for no length: recorded until stopped).
std::uint64_t BlocksForLength(const RecordInfo& info, float minutes)
{
    const std::uint64_t ticks = RecordFormat::MinutesToTicks(minutes);
    const std::uint64_t samples = RecordFormat::GetSamplesPerBlock(info);
    if (ticks == 0 || samples == 0 || info.format.sampleRate <= 0) {
        return 0;
    }
    const long double count = static_cast<long double>(ticks) * info.format.sampleRate / 10000000.0L;
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(count / samples)));
}

}  // namespace

RecordProcessor::~RecordProcessor() { Stop(); }

bool RecordProcessor::Start(const RecordWriterSetup& setup)
{
    Stop();
    m_info = RecordInfo{};
    m_info.format = setup.settings;
    m_info.format.sampleRate = static_cast<std::int32_t>(std::lround(setup.sampleRate));
    m_info.sensors = setup.sensors;
    m_info.dcChannels = setup.dcChannels;
    m_trigger = setup.trigger;
    m_rate = setup.sampleRate;
    m_channels.clear();
    m_mvPerUnit.clear();
    for (std::uint32_t channel = 0; channel < 4; ++channel) {
        if (m_info.format.acEnabled[channel] != 0) {
            m_channels.push_back(channel);
            // Records hold the sensor's voltage: units x mV per unit.
            const double sensitivity = setup.sensors[channel].sensitivity;
            m_mvPerUnit.push_back(std::isfinite(sensitivity) && sensitivity > 0.0 ? sensitivity : 1.0);
        }
    }
    if (m_channels.empty() || !(setup.sampleRate > 0.0) || !RecordFormat::IsSane(m_info)) {
        appLog.WriteFormatted(0, L"RecordProcessor::Start: nothing to record (%u channels at %g Hz)",
                              static_cast<unsigned>(m_channels.size()), setup.sampleRate);
        return false;
    }
    const std::size_t samples = RecordFormat::GetSamplesPerBlock(m_info);
    m_pending.assign(m_channels.size(), std::vector<double>(samples, 0.0));
    m_tacho.assign(m_info.groupsPerBlock, 0);
    m_fill = 0;
    m_blocks = 0;
    m_counter = 0;
    m_blockLimit = BlocksForLength(m_info, m_trigger.recordLength);
    m_triggered = m_begun = m_finished = false;
    m_lastError = 0;
    m_tail = RecordTail{};
    m_started = true;
    return true;
}

bool RecordProcessor::SetRecorder(IRecorderProject* project)
{
    m_project = dynamic_cast<ProjectRecorder*>(project);
    return m_project != nullptr;
}

std::int64_t RecordProcessor::GetRecordedTime() const
{
    return static_cast<std::int64_t>(m_blocks * RecordFormat::GetBlockDuration(m_info));
}

std::size_t RecordProcessor::FindStart(const RecordBlockView& block) const
{
    switch (m_trigger.startOfRec) {
    case RECORDER_TRIGGER_EXTERNAL:
        for (std::size_t i = 0; i < block.marks.size() && i < block.count; ++i) {
            if (block.marks[i] != 0) {
                return i;
            }
        }
        return block.count;
    case RECORDER_TRIGGER_AMPLITUDE: {
        const std::span<const double> trigger = block.channels[m_trigger.trigChannel % 4];
        const double level = std::abs(static_cast<double>(m_trigger.trigLevel));
        for (std::size_t i = 0; i < trigger.size() && i < block.count; ++i) {
            if (std::abs(trigger[i]) >= level) {
                return i;
            }
        }
        return block.count;
    }
    default:
        return 0;
    }
}

bool RecordProcessor::Begin(const RecordBlockView& block, std::size_t first)
{
    // The record starts at its first sample, not at the block's.
    const std::uint64_t offset = RecordFormat::TicksForCount(first, m_info.format.sampleRate);
    const int code = m_project->StartRecordingAt(m_info, block.time + offset, block.bias);
    if (code != FileErrorCode::NoError) {
        appLog.WriteFormatted(0, L"RecordProcessor::Write: %s: the record could not be begun (%d)",
                              m_project->GetPath(), code);
        Finish(code);
        return false;
    }
    m_begun = true;
    return true;
}

bool RecordProcessor::Write(const RecordBlockView& block)
{
    if (!m_started || m_finished) {
        return !m_finished || m_lastError == 0;
    }
    if (m_project == nullptr) {
        Finish(FileErrorCode::FileNotSpecified);
        return false;
    }
    std::size_t first = 0;
    if (!m_triggered) {
        first = FindStart(block);
        if (first >= block.count) {
            return true;
        }
        m_triggered = true;
        if (!Begin(block, first)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < 4; ++i) {
        m_tail.groups[TAIL_ICP][i] |= block.icpFault[i];
        m_tail.groups[TAIL_AC_OVERLOAD][i] |= block.overload[i];
        m_tail.groups[TAIL_DC_OVERLOAD][i] |= block.dcOverload[i];
    }
    const std::size_t perBlock = RecordFormat::GetSamplesPerBlock(m_info);
    const bool withTacho = m_info.format.speedEnabled != 0;
    for (std::size_t i = first; i < block.count; ++i) {
        for (std::size_t c = 0; c < m_channels.size(); ++c) {
            const std::span<const double> samples = block.channels[m_channels[c]];
            const double mv = i < samples.size() ? samples[i] * m_mvPerUnit[c] : 0.0;
            m_pending[c][m_fill] = mv;
            // Beyond the full scale the code clips: the channel counts as overloaded.
            if (!(std::abs(mv) < RECORD_FULL_SCALE)) {
                m_tail.groups[TAIL_AC_OVERLOAD][m_channels[c]] = 1;
            }
        }
        if (withTacho && i < block.marks.size() && block.marks[i] != 0) {
            const std::size_t group = m_fill / RecordFormat::SAMPLES_PER_GROUP;
            m_tacho[group] = static_cast<std::uint8_t>(m_tacho[group] | (1u << (m_fill % RecordFormat::SAMPLES_PER_GROUP)));
        }
        if (++m_fill < perBlock) {
            continue;
        }
        if (!FlushBlock(block)) {
            return false;
        }
        if (m_blockLimit != 0 && m_blocks >= m_blockLimit) {
            Finish(FileErrorCode::NoError);
            return true;
        }
    }
    return true;
}

bool RecordProcessor::FlushBlock(const RecordBlockView& block)
{
    std::vector<std::uint8_t> bytes;
    const std::span<const std::uint8_t> tacho = m_info.format.speedEnabled != 0 ? std::span<const std::uint8_t>(m_tacho)
                                                                                : std::span<const std::uint8_t>();
    if (!BuildRecordBlock(m_info, m_pending, tacho, m_counter, bytes) ||
        !m_project->WriteData(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
        appLog.WriteFormatted(0, L"RecordProcessor::Write: %s: block %llu not written", m_project->GetPath(),
                              static_cast<unsigned long long>(m_blocks));
        Finish(FileErrorCode::Write);
        return false;
    }
    std::vector<double> dc;
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (RecordFormat::IsDcChannelOn(m_info, i)) {
            dc.push_back(block.dcValues[i]);
        }
    }
    const std::vector<float> preview = BuildPreviewFrame(m_info, block.speed, dc, m_pending);
    if (!m_project->WritePreview(preview.data(), static_cast<std::uint32_t>(preview.size() * sizeof(float)))) {
        Finish(FileErrorCode::Write);
        return false;
    }
    ++m_blocks;
    ++m_counter;
    m_fill = 0;
    std::fill(m_tacho.begin(), m_tacho.end(), 0);
    return true;
}

void RecordProcessor::Finish(int error)
{
    m_finished = true;
    if (error != FileErrorCode::NoError) {
        m_lastError = error;
    }
}

void RecordProcessor::Stop()
{
    // Samples short of a whole block are not kept: a record holds whole blocks only.
    if (m_begun && m_project != nullptr) {
        const int code = m_project->StopRecording(m_tail);
        if (code != FileErrorCode::NoError) {
            appLog.WriteFormatted(0, L"RecordProcessor::Stop: %s: the tail could not be written (%d)",
                                  m_project->GetPath(), code);
            if (m_lastError == 0) {
                m_lastError = code;
            }
        }
    }
    m_begun = false;
    m_started = false;
}

void RecordProcessor::Release()
{
    m_project = nullptr;
    m_pending.clear();
    m_tacho.clear();
}

std::vector<utils::HookRegistration> RegisterRecordWriter()
{
    RecordHooks& hooks = GetRecordHooks();
    std::vector<utils::HookRegistration> registrations;
    registrations.push_back(hooks.CreateRecorderProject.Register(
        [](const std::wstring& folder, const std::wstring& name) { return CreateRecorderProject(folder, name); }));
    registrations.push_back(hooks.NewRecorderProject.Register(
        []() -> std::unique_ptr<IRecorderProject> { return std::make_unique<ProjectRecorder>(); }));
    registrations.push_back(hooks.NewRecordWriter.Register(
        []() -> std::unique_ptr<IRecordWriter> { return std::make_unique<RecordProcessor>(); }));
    return registrations;
}

}  // namespace k6120
