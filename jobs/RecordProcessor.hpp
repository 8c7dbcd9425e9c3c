#pragma once

#include "processors/RecordLinks.hpp"
#include "projects/ProjectRecorder.hpp"
#include "utils/Hook.hpp"

#include <array>
#include <cstdint>
#include <vector>

// The record writer: appends the module's blocks to a recorder project once the recording's
// start condition was met (free run, an external mark, or the trigger channel reaching the
// trigger level), in the record layout the recorder project defines (blocks of 1024 groups of
// 3-byte codes at full scale 13800 mV, a preview frame per block), until the record's length
// is reached. The project stays its owner's; the writer only writes into it.
namespace k6120 {

class RecordProcessor : public IRecordWriter {
public:
    RecordProcessor() = default;
    ~RecordProcessor() override;

    bool Start(const RecordWriterSetup& setup) override;
    bool SetRecorder(IRecorderProject* project) override;
    bool Write(const RecordBlockView& block) override;
    void Stop() override;
    void Release() override;
    bool IsFinished() const override { return m_finished; }
    std::int64_t GetRecordedTime() const override;
    int GetLastError() const override { return m_lastError; }

    bool IsTriggered() const { return m_triggered; }
    std::uint64_t GetBlocksWritten() const { return m_blocks; }
    const RecordInfo& GetInfo() const { return m_info; }
    const RecordTail& GetTail() const { return m_tail; }

private:
    // The first sample of the block that meets the start condition; block.count when none does.
    std::size_t FindStart(const RecordBlockView& block) const;
    bool Begin(const RecordBlockView& block, std::size_t first);
    bool FlushBlock(const RecordBlockView& block);
    void Finish(int error);

    RecordInfo m_info;
    RecordTrigger m_trigger;
    ProjectRecorder* m_project = nullptr;
    bool m_started = false;
    bool m_triggered = false;
    bool m_begun = false;
    bool m_finished = false;
    int m_lastError = 0;
    double m_rate = 0.0;
    // Recorded AC channels in record order (module channel numbers) and their mV per unit.
    std::vector<std::uint32_t> m_channels;
    std::vector<double> m_mvPerUnit;
    // Samples (mV) of the block being filled, one list per recorded channel, and its tacho bytes.
    std::vector<std::vector<double>> m_pending;
    std::vector<std::uint8_t> m_tacho;
    std::size_t m_fill = 0;
    std::uint64_t m_blocks = 0;
    std::uint64_t m_blockLimit = 0;  // 0: until stopped
    std::uint8_t m_counter = 0;
    // Channel warnings gathered over the record, written as its tail.
    RecordTail m_tail;
};

// Lets the record processors of every engine create recorder projects and write them: the
// application keeps the registrations for the run.
std::vector<utils::HookRegistration> RegisterRecordWriter();

}  // namespace k6120
