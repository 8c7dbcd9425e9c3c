#pragma once

#include "processors/DataProcessor.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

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

// Adds or replaces the creator of a kind for as long as the registration is kept (tests, later kinds).
[[nodiscard]] utils::HookRegistration RegisterProcessorKind(std::string_view kindName, ProcessorCreator creator);
