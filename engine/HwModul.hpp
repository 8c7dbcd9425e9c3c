#pragma once

#include "analysis/ChannelRouter.hpp"
#include "analysis/SpeedCheckDetector.hpp"
#include "engine/KM7Device.hpp"
#include "engine/PacerAudioPlayback.hpp"
#include "platform/Clock.hpp"
#include "processors/DataProcessor.hpp"
#include "processors/DataProcessorDependent.hpp"
#include "utils/RealTimePacer.hpp"

#include <atomic>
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
    bool IsStepTimeLimited() const { return m_stepTimeLimited; }
    // Starts the module's step: the device's measuring loop.
    bool StartStep();
    bool AllFinished() const;
    bool HasProcessors() const { return !m_processors.empty(); }
    // Every processor whose reading is one value (and that measures for a user's measurement, not
    // for the module itself) creates its dump file in the folder; false at the first that cannot.
    bool OpenDumpFiles(const std::string& folder);
    void Stop(bool user, bool check);
    void FinishReading();
    void Close();
    // The engine's pause of a run from files or software sources: the module holds back its
    // next block until Resume (or the end of its loop), and its pacer stops.
    void Pause();
    void Resume();
    bool IsPaused() const { return m_paused.load(); }
    // The data loop stands in a pause (its own or the global one) with the last block done: no
    // further block is taken until the pause ends (tests, diagnostics).
    bool IsHoldingBlocks() const { return m_holding.load(); }
    const RealTimePacer& GetPacer() const { return m_pacer; }
    std::int64_t BlocksFor(double seconds) const;
    DataProcessor* FindProcessorByBuffer(const k6120::DataBuffer* buffer) const override;
    // The buffer of a measurement the module makes for its own use (a speed source's spectrum):
    // the one made before for the same settings, else a new one with its processor added to the
    // module. Null, with a buffer error code and texts, when it cannot be measured.
    k6120::DataBuffer* GetInternalBuffer(const k6120::DataCellTypeParam& settings, int& code, ErrorList& errors,
                                         std::shared_ptr<DataProcessor::InitConditions> conditions) override;
    // The same with the threshold level of the measurement (not above 0: none).
    k6120::DataBuffer* GetInternalBufferWithThreshold(const k6120::DataCellTypeParam& settings, double thresholdLevel, int& code,
                                                      ErrorList& errors,
                                                      std::shared_ptr<DataProcessor::InitConditions> conditions) override;
    // The same for a measurement nobody waits for: while only such requests share it, the module
    // neither counts it for its start and completion rules nor waits for it at a stop, and it
    // begins its next reading whenever its last one is complete.
    k6120::DataBuffer* GetOptionalInternalBuffer(const k6120::DataCellTypeParam& settings, double thresholdLevel, int& code,
                                                 ErrorList& errors,
                                                 std::shared_ptr<DataProcessor::InitConditions> conditions) override;
    bool IsOptional(const DataProcessor& processor) const;
    const std::vector<std::shared_ptr<SignalAnalysis::TresholdGroup>>& GetTresholdGroups() const { return m_tresholdGroups; }
    const std::vector<std::shared_ptr<SignalAnalysis::SpeedDetectionGroup>>& GetSpeedDetectionGroups() const
    {
        return m_speedDetectionGroups;
    }
    std::uint32_t GetReadingsStarted() const { return m_readingsStarted; }
    std::uint32_t GetSkippedBlocks() const { return m_skippedBlocks; }
    // Blocks in 2.5 s, and in the slot's two trigger time-outs (-1: none), as of the last set-up.
    std::int64_t GetWaitingLimit() const { return m_waitingLimit; }
    std::int64_t GetTriggerLimitA() const { return m_triggerLimitA; }
    std::int64_t GetTriggerLimitB() const { return m_triggerLimitB; }
    const std::pair<double, double>& GetSpeedWindow() const { return m_speedWindow; }

    // A step of a multiplexed run lasts at least the slot's step time: from its start tick on,
    // duration ms (0: as soon as the readings are done).
    struct StepTimer {
        platform::Tick start = 0;
        std::uint32_t duration = 0;
    };
    static bool StepTimeOver(const StepTimer& timer, platform::Tick now);
    // The run-up app limits reading starts to the trigger record's speed window; the online
    // program switches that off (its modules always use the whole range).
    static void SetRunUpSpeedWindow(bool on);

    // The speed check's value (Hz) and its detector's settling time (s), shared by every module
    // while the module holding the check's channel exists; each under the one lock.
    class SpeedCheckHolders {
    public:
        // False while no check runs.
        static bool Get(double* value, double* settlingSeconds);
        static void Create(double settlingSeconds);
        static void SetValue(double value);
        static void Destroy();

    private:
        struct Holders {
            std::mutex lock;
            bool exists = false;
            double value = 0.0;
            double settlingSeconds = 0.0;
        };
        static Holders& Instance();
    };
    const SignalAnalysis::SpeedCheckDetector* GetSpeedCheck() const { return m_speedCheck.get(); }
    const std::vector<DataProcessor*>& GetSortedProcessors() const { return m_sorted; }

    // Timing context of the processors.
    void GetTiming(std::uint64_t& time, std::int32_t& bias) const override;
    double GetChannelSpeed(std::uint32_t channel) const override;
    const ProcessorChannelStatus& GetChannelStatus() const override;
    const std::uint8_t* GetDeviceStatus() const override;
    double GetDcValue(std::uint32_t input) const override;

    std::recursive_mutex& ModuleLock() { return m_moduleLock; }
    // The module's trigger is one the user gives by hand (kinds 2 and 5).
    bool HasManualTrigger() { return GetModuleSetup().triggered; }
    // Triggers the module by hand with its next block.
    void ManualTrigger() { GetReader().RequestManualTrigger(); }

    bool IsStartMode6() const override;
    void OnSetupDone() override;
    void OnStop(bool endOfData) override;
    void OnBlockComplete() override;
    void OnSkipBlock() override;
    void OnTransferStarted() override;
    void OnLoopEnd() override;

private:
    void ReadingControl();
    // While a measurement with a start condition has not begun a reading in this step, no other
    // reading starts; the blocks in which every condition waits for its trigger count towards the
    // trigger time-outs. True while the gate holds.
    bool ConditionGate();
    // Whether the start mode lets a reading start now (any / all counted processors complete);
    // also the time left to the next periodic start.
    bool StartDue(bool any, bool all, std::uint64_t now, double speed);
    // Idle blocks past a trigger time-out: the processors report the missing trigger, and the
    // first time-out ends the step. True when a time-out was passed.
    bool TriggerTimeout(std::uint32_t blocks);
    void CompletionTest();
    // Holds the block while the engine or the data buffers' global flag pause the run; ends
    // at once when the loop is asked to stop.
    void WaitWhilePaused();
    // The check of the configured channel when it belongs to this module; false with a text when
    // the source lacks that channel.
    bool SetupSpeedCheck(ModuleSetup& setup, ErrorList& errors);
    // The check's value of this block (computed here when this module holds it); the block's own
    // speed when no check runs.
    double SpeedCheckStep();
    // Ends the step when every reading is complete; otherwise lets the open readings finish
    // first (the finished state) and the completion test end it.
    void EndWhenReadingsComplete(bool user);
    std::int32_t StartMode() const;
    // A processor of a measurement the module made for its own use.
    bool IsInternal(const DataProcessor& processor) const;
    // The processors whose readings the module starts and waits for: neither background nor optional.
    std::vector<DataProcessor*> Counted() const;
    // The blocks written into the processors' buffers so far (each new reading counts one).
    std::int64_t WrittenBlocks() const;
    k6120::DataBuffer* MakeInternalBuffer(const k6120::DataCellTypeParam& settings, double thresholdLevel, bool optional,
                                          int& code, ErrorList& errors,
                                          std::shared_ptr<DataProcessor::InitConditions> conditions);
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
    // Processors of internal measurements that only optional requests asked for.
    std::vector<DataProcessor*> m_optionalProcessors;
    std::map<std::uint32_t, std::shared_ptr<DataProcessor::RetrigRecord>> m_retrigRecords;
    ChannelRouter m_router;
    std::uint32_t m_readingsStarted = 0;
    std::uint32_t m_sampleRate = 0;
    bool m_stepTimeLimited = false;
    // Start conditions: period (100 ns units), speed-change threshold, and the speed window a
    // reading may start in (the whole range: only the run-up screens narrow it).
    std::int64_t m_period = 0;
    std::int64_t m_remainingTime = 0;
    double m_speedThreshold = 0.0;
    std::pair<double, double> m_speedWindow{0.0, 3.4028234663852886e38};
    std::uint64_t m_lastStartTime = 0;
    double m_lastStartSpeed = -1.7976931348623157e308;
    std::unique_ptr<StepTimer> m_stepTimer;
    std::uint32_t m_processorsAtStart = 0;
    std::uint32_t m_completeWaitingBlocks = 0;
    std::uint32_t m_idleBlocks = 0;
    std::uint32_t m_gateBlocks = 0;
    std::int64_t m_waitingLimit = 0;
    std::int64_t m_triggerLimitA = -1;
    std::int64_t m_triggerLimitB = -1;
    // acqcore: the playback of the pacer (made once); vibdesk: none.
    PacerPlayback* PacedPlayback();

    static std::atomic<bool> s_runUpSpeedWindow;
    std::unique_ptr<SignalAnalysis::SpeedCheckDetector> m_speedCheck;
    bool m_freeRun = true;
    bool m_finished = false;
    std::uint32_t m_skippedBlocks = 0;
    std::uint64_t m_firstBlockTime = 0;
    // acqcore: one channel of a paced source to the speakers (declared before the pacer, which
    // releases its output when it goes).
    std::unique_ptr<PacerAudioPlayback> m_playback;
    // Paces sources that are not live (files, demo, generators) to real time.
    RealTimePacer m_pacer;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_holding{false};
    mutable std::recursive_mutex m_moduleLock;
    std::recursive_mutex m_processingLock;
};
