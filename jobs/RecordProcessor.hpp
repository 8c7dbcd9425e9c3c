#pragma once

#include "analysis/LevelCrossingDetector.hpp"
#include "processors/RecordLinks.hpp"
#include "projects/ProjectRecorder.hpp"
#include "utils/Hook.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace k6120 {
class DataBufferRecord;
struct RecordLive;
}

// The recording engine of a record measurement. Per recorded block it copies the samples, flags
// and values into the live record buffer (for the graphs that follow the record being made),
// waits for the start condition (free run, an external mark, or the trigger channel crossing the
// trigger level) while it keeps a pre-trigger history of whole blocks, re-encodes the block into
// the record layout (groups of 8 frames of 3-byte codes at full scale 13800 mV, a trigger byte
// per group, the device status with its running counter) and appends it with its preview record
// to the record, until the record's length is reached. The project stays its owner's; the writer
// only writes into it. Used by the module's data thread alone; the live buffer under its lock.
namespace k6120 {

class RecordProcessor : public IRecordWriter {
public:
    // What the copiers read of one recorded block.
    struct Block {
        // Per AC channel 0..3: the block's samples in mV (empty when the channel is not read).
        std::array<const double*, 4> samples{};
        std::size_t count = 0;
        std::array<std::uint8_t, 4> icpFault{};
        std::array<std::uint8_t, 4> overload{};
        std::array<double, 4> dcValues{};
        std::array<std::uint8_t, 4> dcOverload{};
        double speed = 0.0;
    };
    // Copies one channel of a block into the live buffer (under its lock, held by the caller).
    class Copier {
    public:
        virtual ~Copier() = default;
        virtual void Copy(const Block& block, RecordLive& live) = 0;
    };
    // Samples, their minimum and maximum, and the ICP-error and overload flags of AC channel
    // `channel` into AC place `place`; the latches are only ever set.
    class CopierAc : public Copier {
    public:
        CopierAc(std::uint32_t channel, std::size_t place) : m_channel(channel), m_place(place) {}
        void Copy(const Block& block, RecordLive& live) override;

    private:
        std::uint32_t m_channel;
        std::size_t m_place;
    };
    // The value and overload flag (and latch) of DC channel `channel`.
    class CopierDc : public Copier {
    public:
        explicit CopierDc(std::uint32_t channel) : m_channel(channel) {}
        void Copy(const Block& block, RecordLive& live) override;

    private:
        std::uint32_t m_channel;
    };
    // The current speed.
    class CopierTacho : public Copier {
    public:
        void Copy(const Block& block, RecordLive& live) override;
    };

    RecordProcessor() = default;
    ~RecordProcessor() override;

    bool Setup(const RecordWriterSetup& setup) override;
    bool SetProject(IRecorderProject* project) override;
    bool Process(const RecordBlockView& block) override;
    bool IsDone() const override { return m_done; }
    void WriteTail() override;
    void Free() override;
    std::int64_t GetRecordedTime() const override { return static_cast<std::int64_t>(m_recordedTime); }
    bool IsWaitingForStart() const override { return !m_started && !m_done; }
    int GetLastError() const override { return m_lastError; }

    bool IsStarted() const { return m_started; }
    std::uint64_t GetBlocksWritten() const { return m_blocks; }
    const RecordInfo& GetInfo() const { return m_info; }
    // Blocks the pre-trigger history holds at most (0: none), and the time it holds now.
    std::uint64_t GetHistoryBlocks() const { return m_data.blocks; }
    std::uint64_t GetPreTriggerTime() const { return m_preTriggerTime; }
    std::uint64_t GetBlockDuration() const { return m_blockDuration; }

private:
    // A fixed ring of whole records (blocks or preview records), allocated once per set-up.
    struct Ring {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::uint64_t blocks = 0;
        std::size_t recordSize = 0;
        std::uint64_t place = 0;
        bool wrapped = false;
        bool Present() const { return bytes != nullptr; }
        bool Allocate(std::uint64_t count, std::size_t size);
        void Put(const std::uint8_t* record);
        void Clear();
    };

    bool ProcessBlock(std::uint64_t time, std::int32_t bias, std::span<const std::uint8_t> status);
    bool TestTrigger();
    bool Begin(std::uint64_t time, std::int32_t bias);
    bool WriteRing(const Ring& ring, bool data);
    void BuildBlock(std::span<const std::uint8_t> status);
    void Fail(int error);
    void ResetPending();

    RecordWriterSetup m_setup;
    RecordInfo m_info;
    ProjectRecorder* m_project = nullptr;
    DataBufferRecord* m_live = nullptr;
    bool m_done = false;
    bool m_started = false;
    bool m_begun = false;
    bool m_setUpOnce = false;
    bool m_restart = false;
    bool m_writeFailed = false;
    int m_lastError = 0;
    std::vector<std::unique_ptr<Copier>> m_copiers;
    LevelCrossingDetector m_level;
    // Recorded AC channels (channel numbers) in record order, and their mV per unit.
    std::vector<std::uint32_t> m_channels;
    std::array<double, 4> m_mvPerUnit{1.0, 1.0, 1.0, 1.0};
    // The block being gathered: samples in mV per module channel that is read, trigger marks.
    std::array<std::vector<double>, 4> m_pending;
    std::array<std::vector<std::int32_t>, 4> m_codes;
    std::array<bool, 4> m_clipped{};
    std::array<bool, 4> m_read{};
    std::vector<std::uint8_t> m_marks;
    std::size_t m_fill = 0;
    std::size_t m_samplesPerBlock = 0;
    std::uint64_t m_pendingTime = 0;
    std::int32_t m_pendingBias = 0;
    Block m_block;
    // Preview values: where each float of the preview record comes from.
    enum class PreviewSource : std::uint8_t { Speed, Dc, AcMin, AcMax };
    std::vector<std::pair<PreviewSource, std::size_t>> m_previewValues;
    std::vector<float> m_preview;
    std::vector<std::uint8_t> m_output;
    std::uint8_t m_counter = 0;
    std::uint64_t m_blockDuration = 0;
    std::uint64_t m_recordLength = 0;
    std::uint64_t m_recordedTime = 0;
    std::uint64_t m_preTriggerTime = 0;
    std::uint64_t m_blocks = 0;
    Ring m_data;
    Ring m_previewRing;
    // Warnings gathered over the record, written as its tail.
    std::array<std::uint8_t, 4> m_icpLatch{};
    std::array<std::uint8_t, 4> m_overloadLatch{};
    std::array<std::uint8_t, 4> m_dcOverloadLatch{};
};

// Lets the record processors of every engine create recorder projects and write them: the
// application keeps the registrations for the run.
std::vector<utils::HookRegistration> RegisterRecordWriter();

}  // namespace k6120
