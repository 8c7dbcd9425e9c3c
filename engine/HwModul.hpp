#pragma once

#include "analysis/ChannelRouter.hpp"
#include "engine/KM7Device.hpp"
#include "processors/DataProcessor.hpp"
#include "processors/DataProcessorDependent.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class AcqCore;
namespace k6120 {
struct DataCellTypeParam;
}
namespace SignalAnalysis {
class SpeedDetectionGroup;
class TresholdGroup;
}

// The processors of one module in dependency order: a processor follows those it depends on
// (one-sided dependencies only; two that depend on each other keep their order). Independent
// processors keep their relative order, except that the feeder of the module's spectrum speed
// source comes first. False, with the list unchanged, when the dependencies form a cycle.
bool SortByDependency(std::vector<DataProcessor*>& processors, const DataProcessor* feeder);

// The engine module: a measuring device that owns the processors of every measurement reading
// from one module slot and source identity. Per complete block it feeds the block through its
// channel router into its processors in dependency order, decides whether new readings start and
// whether measuring is complete, and then ends the device's loop.
class HwModul : public KM7Device, public DataProcessorTiming, public HiddenMeasurementMaker {
public:
    HwModul();
    ~HwModul() override;

    bool Init(ModuleSlot* slot, bool wireless, std::uint32_t sensor, int& code, ErrorList& errors);
    // Takes the processor over; false (the processor then stays with the caller) when it cannot be fed.
    bool AddProcessor(std::unique_ptr<DataProcessor>& processor, int& status, ErrorList& errors);
    bool EndInitialisation(IOnlineInterface* onlineInterface, ErrorList& errors, AcqCore* engine);
    void SetMultiplexed(bool on) { m_stepTimeLimited = on; }
    // Starts the module's step: the device's measuring loop.
    bool StartStep();
    bool AllFinished() const;
    bool HasProcessors() const { return !m_processors.empty(); }
    void Stop(bool user, bool check);
    void FinishReading();
    void Close();
    void Pause() {}
    void Resume() {}
    std::int64_t BlocksFor(double seconds) const;
    DataProcessor* FindProcessorByBuffer(const k6120::DataBuffer* buffer) const override;
    // The buffer of a measurement the module makes for its own use (a speed source's spectrum):
    // the one made before for the same settings, else a new one with its processor added to the
    // module. Null, with a buffer error code and texts, when it cannot be measured.
    k6120::DataBuffer* GetInternalBuffer(const k6120::DataCellTypeParam& settings, int& code, ErrorList& errors,
                                         std::shared_ptr<DataProcessor::InitConditions> conditions) override;
    const std::vector<std::shared_ptr<SignalAnalysis::TresholdGroup>>& GetTresholdGroups() const { return m_tresholdGroups; }
    const std::vector<std::shared_ptr<SignalAnalysis::SpeedDetectionGroup>>& GetSpeedDetectionGroups() const
    {
        return m_speedDetectionGroups;
    }
    std::uint32_t GetReadingsStarted() const { return m_readingsStarted; }
    const std::vector<DataProcessor*>& GetSortedProcessors() const { return m_sorted; }

    // Timing context of the processors.
    void GetTiming(std::uint64_t& time, std::int32_t& bias) const override;
    double GetChannelSpeed(std::uint32_t channel) const override;
    const ProcessorChannelStatus& GetChannelStatus() const override;
    double GetDcValue(std::uint32_t input) const override;

    std::recursive_mutex& ModuleLock() { return m_moduleLock; }

    bool IsStartMode6() const override;
    void OnSetupDone() override;
    void OnStop(bool endOfData) override;
    void OnBlockComplete() override;
    void OnSkipBlock() override;
    void OnTransferStarted() override;
    void OnLoopEnd() override {}

private:
    void ReadingControl();
    void CompletionTest();
    std::int32_t StartMode() const;
    // A processor of a measurement the module made for its own use.
    bool IsInternal(const DataProcessor& processor) const;
    std::vector<DataProcessor*> Counted() const;
    void CreateProcessorSpeedSources(AcqCore& engine);
    void JoinMachineGroups(AcqCore& engine);

    // Declared before the processors: the processors of internal measurements point into them.
    std::vector<std::unique_ptr<k6120::DataBuffer>> m_internalBuffers;
    std::vector<std::shared_ptr<SignalAnalysis::TresholdGroup>> m_tresholdGroups;
    std::vector<std::shared_ptr<SignalAnalysis::SpeedDetectionGroup>> m_speedDetectionGroups;
    std::vector<std::unique_ptr<DataProcessor>> m_processors;
    std::vector<DataProcessor*> m_sorted;
    std::vector<DataProcessor*> m_sampleProcessors;
    std::vector<DataProcessor*> m_conditionProcessors;
    std::map<std::uint32_t, std::shared_ptr<DataProcessor::RetrigRecord>> m_retrigRecords;
    ChannelRouter m_router;
    std::uint32_t m_readingsStarted = 0;
    std::uint32_t m_sampleRate = 0;
    bool m_stepTimeLimited = false;
    // Start conditions: period (100 ns units), speed-change threshold, and the speed window a
    // reading may start in (the whole range: only the run-up screens narrow it).
    std::int64_t m_period = 0;
    double m_speedThreshold = 0.0;
    std::pair<double, double> m_speedWindow{0.0, 3.4028234663852886e38};
    std::uint64_t m_lastStartTime = 0;
    double m_lastStartSpeed = 0.0;
    bool m_freeRun = true;
    bool m_finished = false;
    std::uint32_t m_skippedBlocks = 0;
    std::uint64_t m_firstBlockTime = 0;
    mutable std::recursive_mutex m_moduleLock;
    std::recursive_mutex m_processingLock;
};
