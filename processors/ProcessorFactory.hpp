#pragma once

#include "analysis/IppSpec.hpp"
#include "processors/DataProcessor.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace k6120 {
class DataBuffer;
struct DataCellTypeParam;
}

// The one place where processors come into being: a measurement type id selects a processor kind
// (by the id table, some entries choosing by a settings test), and the kind's creator makes it.
// Creators live in one table of kind names; a kind without a creator yet builds nothing.

using ProcessorCreator = std::function<std::unique_ptr<DataProcessor>()>;

// The kind name an id selects for these settings ("DataProcessorSpec", ...), or empty for none.
// useUnderlying takes the second type id; a min/max (35) asks again with its second id, and one whose
// second id is 35 again selects nothing.
std::string_view SelectProcessorKind(const k6120::DataCellTypeParam& settings, bool useUnderlying);

// A new processor of the buffer's measurement type, owned by the caller; null for ids without a
// processor kind, a kind with no creator, or no memory.
std::unique_ptr<DataProcessor> CreateDataProcessor(const k6120::DataBuffer& buffer, bool useUnderlying);

// A transform that a processor plans as it starts.
struct StartTransform {
    SignalAnalysis::FftwPlanKind kind;
    int length;
    bool operator==(const StartTransform&) const = default;
};
// The transforms that the processor of these settings plans as its run starts (the spectra: one
// of the length of their line count), so that a screen can have them made before the user starts
// a run; none for kinds that plan nothing at their start.
std::vector<StartTransform> StartTransformsOf(const k6120::DataCellTypeParam& settings);

// Adds or replaces the creator of a kind for as long as the registration is kept (tests, later kinds).
[[nodiscard]] utils::HookRegistration RegisterProcessorKind(std::string_view kindName, ProcessorCreator creator);
