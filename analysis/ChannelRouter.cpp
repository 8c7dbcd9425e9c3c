#include "analysis/ChannelRouter.hpp"

void ChannelRouter::Setup(double sampleRate, bool freeRun)
{
    m_sampleRate = sampleRate;
    m_freeRun = freeRun;
    m_count = 0;
    m_position = 0;
}

void ChannelRouter::Attach(ChannelInput& input) const
{
    const auto channel = static_cast<std::size_t>(input.m_record.channel);
    input.m_samples = channel < CHANNELS ? m_channels[channel] : nullptr;
    input.m_marks = m_marks;
    input.m_count = m_count;
    input.m_position = m_position;
}

void ChannelRouter::StartBlock(const std::array<const double*, CHANNELS>& channels, const std::uint8_t* marks,
                               std::int32_t count, double speed)
{
    m_channels = channels;
    m_marks = marks;
    m_count = count > 0 ? count : 0;
    m_position = 0;
    m_speed = speed;
    for (const auto& input : m_inputs) {
        Attach(*input);
    }
}

bool ChannelRouter::Step()
{
    if (m_position >= m_count) {
        return false;
    }
    ++m_position;
    for (const auto& input : m_inputs) {
        input->m_position = m_position;
    }
    return m_position < m_count;
}

ChannelInput* ChannelRouter::CreateInput(const ChannelInputRecord& record)
{
    if (record.channel < 0 || static_cast<std::size_t>(record.channel) >= CHANNELS) {
        return nullptr;
    }
    m_inputs.push_back(std::make_unique<ChannelInput>(record));
    Attach(*m_inputs.back());
    return m_inputs.back().get();
}

void ChannelRouter::Clear()
{
    m_inputs.clear();
    m_count = 0;
    m_position = 0;
}
