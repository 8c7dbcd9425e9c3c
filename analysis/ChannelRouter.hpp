#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The channel inputs of one engine module: each processing block of the module's device is
// started on the router, which then steps all inputs together, sample position by sample
// position, so that every processor sees the same position. An input gives the current sample of
// one channel (scaled by its gain) and the trigger mark of the position. The router owns its
// inputs; they live until it is emptied.

// What a processor asks of one input.
struct ChannelInputRecord {
    std::int32_t channel = 0;          // channel index within the module
    double sampleRate = 0.0;           // Hz; 0 = the module's rate
    double lowLimit = 0.0;             // Hz
    double highLimit = 0.0;            // Hz
    std::int32_t integrationOrder = 0;
    std::uint8_t orderFlag = 0;
    double gain = 1.0;
    double offset = 0.0;
};

class ChannelInput {
public:
    explicit ChannelInput(const ChannelInputRecord& record) : m_record(record) {}
    const ChannelInputRecord& GetRecord() const { return m_record; }
    // The sample at the router's current position and whether it is new (always at the module rate).
    bool HasSample() const { return m_samples != nullptr && m_position < m_count; }
    double GetSample() const { return m_samples[m_position] * m_record.gain + m_record.offset; }
    // 1 when the trigger event falls on the current position.
    std::uint8_t GetMark() const { return m_marks != nullptr && m_position < m_count ? m_marks[m_position] : 0; }

private:
    friend class ChannelRouter;
    ChannelInputRecord m_record;
    const double* m_samples = nullptr;
    const std::uint8_t* m_marks = nullptr;
    std::int32_t m_count = 0;
    std::int32_t m_position = 0;
};

class ChannelRouter {
public:
    static constexpr std::size_t CHANNELS = 4;

    // The module's sample rate and whether readings start on the module's own start signal.
    void Setup(double sampleRate, bool freeRun);
    // Starts a new block: the module's channel arrays (null where a channel is off), the per-sample
    // trigger marks (null: none), the samples per channel and the block's speed (Hz).
    void StartBlock(const std::array<const double*, CHANNELS>& channels, const std::uint8_t* marks, std::int32_t count,
                    double speed);
    // Steps every input to the next position; false when the block is used up.
    bool Step();
    // Steps to the end of the block without any reader (settling blocks).
    void SkipBlock() { m_position = m_count; }

    // A new input of one channel, owned by the router; null for a channel outside the module.
    ChannelInput* CreateInput(const ChannelInputRecord& record);
    // Drops every input.
    void Clear();

    double GetSampleRate() const { return m_sampleRate; }
    double GetSpeed() const { return m_speed; }
    bool IsFreeRun() const { return m_freeRun; }
    bool StartsByModule() const { return false; }
    std::int32_t GetPosition() const { return m_position; }
    std::int32_t GetBlockSamples() const { return m_count; }
    // The router's inputs run no filters of their own: nothing settles.
    double GetFilterSettlingSeconds() const { return 0.0; }
    std::uint32_t GetSettlingSamples() const { return 0; }
    // Time of the block and of the transfer start, local FILETIME, and the time-zone bias.
    void SetTimes(std::uint64_t blockTime, std::int32_t bias, std::uint64_t transferStart)
    {
        m_blockTime = blockTime;
        m_bias = bias;
        m_transferStart = transferStart;
    }
    std::uint64_t GetBlockTime() const { return m_blockTime; }
    std::uint64_t GetTransferStart() const { return m_transferStart; }

private:
    void Attach(ChannelInput& input) const;

    double m_sampleRate = 0.0;
    bool m_freeRun = true;
    std::array<const double*, CHANNELS> m_channels{};
    const std::uint8_t* m_marks = nullptr;
    std::int32_t m_count = 0;
    std::int32_t m_position = 0;
    double m_speed = 0.0;
    std::uint64_t m_blockTime = 0;
    std::int32_t m_bias = 0;
    std::uint64_t m_transferStart = 0;
    std::vector<std::unique_ptr<ChannelInput>> m_inputs;
};
