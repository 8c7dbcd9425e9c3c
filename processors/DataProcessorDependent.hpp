#pragma once

#include "processors/DataProcessor.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace k6120 {
class DataBuffer;
struct DataCellTypeParam;
}

// Processors without an input of their own: they combine the results of other measurements of
// the same module (their dependencies) once every dependency has finished a new reading. The
// Ex form also asks the engine module for hidden measurements and makes them its dependencies.

// What a dependent processor asks of the engine module that drives it: hidden measurements that
// run beside the visible ones, and the processor that fills a buffer.
class HiddenMeasurementMaker {
public:
    virtual ~HiddenMeasurementMaker() = default;
    // The buffer of a hidden measurement with these settings (one made before for the same
    // settings is shared); null, with a buffer error code and texts, when it cannot be measured.
    virtual k6120::DataBuffer* GetInternalBuffer(const k6120::DataCellTypeParam& settings, int& code,
                                                 std::vector<std::wstring>& errors,
                                                 std::shared_ptr<DataProcessor::InitConditions> conditions) = 0;
    // The same for a hidden measurement that judges its readings against a threshold level (not
    // above 0: none); it is shared only with one of the same definition and level. A maker that
    // keeps no levels makes it without one.
    virtual k6120::DataBuffer* GetInternalBufferWithThreshold(const k6120::DataCellTypeParam& settings, double thresholdLevel,
                                                              int& code, std::vector<std::wstring>& errors,
                                                              std::shared_ptr<DataProcessor::InitConditions> conditions)
    {
        (void)thresholdLevel;
        return GetInternalBuffer(settings, code, errors, std::move(conditions));
    }
    // The same for a measurement nobody waits for (one that may never finish a reading, such as
    // an order spectrum without a tacho): a maker that starts readings keeps it out of its
    // completion and start rules and lets it read on its own. A maker that knows no such
    // measurements makes an ordinary one.
    virtual k6120::DataBuffer* GetOptionalInternalBuffer(const k6120::DataCellTypeParam& settings, double thresholdLevel,
                                                         int& code, std::vector<std::wstring>& errors,
                                                         std::shared_ptr<DataProcessor::InitConditions> conditions)
    {
        return GetInternalBufferWithThreshold(settings, thresholdLevel, code, errors, std::move(conditions));
    }
    virtual DataProcessor* FindProcessorByBuffer(const k6120::DataBuffer* buffer) const = 0;
};

class DataProcessorDependent : public DataProcessor {
public:
    bool HasOwnInput() const override { return false; }
    bool UsesAcChannel(std::uint32_t) const override { return false; }
    bool UsesDcChannel(std::uint32_t) const override { return false; }
    // Its readings follow those of its dependencies: the module neither starts nor counts them.
    bool IsBackground() const override { return true; }
    // Through its dependency buffers, or through the processors that fill them (directly or
    // further down the chain); the online cell's log tells which.
    bool IsDependentOn(const DataProcessor& other) const override;
    // Once the processors of the dependencies are known, the reading follows theirs.
    void BeginReading(const DataProcessorTiming* timing) override;
    bool IsIdle() const override;
    std::uint32_t ProgressCount() const override;
    const DataProcessor* GetPrimary() const override;
    bool Prepare(ChannelRouter&) override { return true; }
    void RestartAveraging() override {}
    void FreeWorkArrays() override {}
    // Runs the combination once every dependency holds a reading finished since the last one.
    void AfterBlock() override;

    std::size_t DependencyCount() const { return m_dependencies.size(); }
    k6120::DataBuffer* DependencyBuffer(std::size_t i) const { return m_dependencies[i].buffer; }
    const std::vector<DataProcessor*>& GetDependencyProcessors() const { return m_dependencyProcessors; }
    // The processor that fills a dependency buffer (unknown ones are left out).
    void AddDependencyProcessor(DataProcessor* processor);

protected:
    // Reading complete when every dependency processor is, stopped when one is, blocked when all
    // are. Nothing while no dependency processor is known.
    void UpdateState();
    // An optional dependency is read when it holds a block, but the combination never waits for
    // it (a measurement that may never finish, such as an order spectrum without a tacho).
    void AddDependency(k6120::DataBuffer* buffer, bool required = true);
    bool IsRequiredDependency(std::size_t i) const { return m_dependencies[i].required; }
    void ClearDependencies() { m_dependencies.clear(); }
    bool IsDependentOnBuffer(const k6120::DataBuffer* buffer) const;
    // The combination step, run on the module's measuring thread.
    virtual void OnDependenciesUpdated() = 0;

private:
    struct Dependency {
        k6120::DataBuffer* buffer;
        std::int32_t combinedCounter;  // the block counter at the last combination
        bool required;
    };
    std::vector<Dependency> m_dependencies;
    std::vector<DataProcessor*> m_dependencyProcessors;
};

class DataProcessorDependentEx : public DataProcessorDependent {
public:
    // Finds the processor of every required dependency buffer in the module (the reading state
    // follows those; an optional one only orders the processors).
    void ResolveSources() override;

protected:
    // Remembers the module (when the timing context is one that makes hidden measurements).
    void SetMaker(const DataProcessorTiming* timing);
    HiddenMeasurementMaker* GetMaker() const { return m_maker; }
    // A hidden measurement with these settings, recorded as a dependency; null when the module
    // cannot make it (its texts are appended to `errors`).
    k6120::DataBuffer* CreateDependency(const k6120::DataCellTypeParam& settings, ErrorList& errors, bool required = true,
                                        double thresholdLevel = 0.0);

private:
    HiddenMeasurementMaker* m_maker = nullptr;
};
