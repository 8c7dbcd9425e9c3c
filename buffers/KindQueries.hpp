#pragma once

#include <cstdint>

// What graphs, processors and the online server may ask of a measurement kind without a buffer
// of it: the answers the buffer kinds give to their small per-kind queries, by measurement
// type id. The kinds answer through their own virtual operations; these tables are the same
// answers for code that holds only a type id, and the kinds use them so both agree.
namespace k6120 {

// Types served by the frequency-response buffers (Fresp, Frf, Pas).
bool IsFrequencyResponseType(std::int32_t typeId);
// Types whose buffer keeps the minimum and maximum of the values it scans (Orbit, Time,
// TolvekNew).
bool HasValueRangeType(std::int32_t typeId);
// Values per sample of the monitoring value record of the type's buffer kind; 0 when the kind
// keeps none.
std::int32_t ValueRecordSizeOfType(std::int32_t typeId);
// Types whose buffer writes an extra record after the block (the amplitude density).
bool HasExtraRecordType(std::int32_t typeId);

}  // namespace k6120
