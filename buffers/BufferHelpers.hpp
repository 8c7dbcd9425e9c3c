#pragma once

#include "settings/MeasSettings.hpp"
#include "settings/SensorSettings.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The arithmetic behind the small buffer helpers that graphs, processors and the graph-properties
// dialog call: the harmonic cursor spacing, min/max tracking of averaged single values, the
// force/acceleration test of a channel pair, the numbering of history value series and the
// signal count of a recording. Pure functions: the buffer passes its members in under its lock.
namespace k6120 {

// Spacing of the harmonic cursor in lines: the lines of one revolution when a speed is known and
// the abscissa is frequency (speed / step) or time (1 / speed / step), halves away from zero;
// else a twentieth of the window (max - min) / 20, truncated. 0 for a buffer without a block.
std::int32_t DefaultLineCountFor(bool filled, double speed, std::int32_t abscissaQuantity, double step,
                                 std::int32_t windowMin, std::int32_t windowMax);

// Minimum and maximum of an averaged single value: widened by x while averaging (more than one
// average in the block), else both become x.
void TrackMinMaxValues(double x, std::int32_t averages, double& minimum, double& maximum);

// True when both are given and one converts to g while the other measures force.
bool IsForceAccelerationPair(const SensorSettings* a, const SensorSettings* b);
bool IsForceAccelerationUnits(const Unit& a, const Unit& b);

// Where series i of a history value record comes from.
struct ValueSeriesRef {
    enum class Source { None, Series, Speeds };
    Source source = Source::None;
    std::uint32_t index = 0;  // the record's series (Source::Series)
};

// Series i of the record when below the number of value arrays; with an extra series the index
// equal to that number names the speeds and larger ones count one less; past the record: none.
ValueSeriesRef MapValueSeries(std::uint32_t i, std::uint32_t valueArrays, bool hasExtraSeries,
                              std::uint32_t recordSize);
// all: value arrays plus second value arrays; otherwise the record's series (plus the speeds
// when the kind has an extra series), 0 without a record.
std::uint32_t CountValues(bool all, std::uint32_t valueArrays, std::uint32_t secondValueArrays, bool hasRecord,
                          std::uint32_t recordSize, bool hasExtraSeries);

// A recording's tables: an element is enabled when its first byte is non-zero.
// Four channel descriptions of 70 bytes, four extra entries of 64 bytes, one last entry.
inline constexpr std::uint32_t RECORD_CHANNEL_SIZE = 70;
inline constexpr std::uint32_t RECORD_EXTRA_SIZE = 64;
std::uint32_t CountEnabled(std::span<const std::uint8_t> table, std::uint32_t elementSize, std::uint32_t count);
// Two signals per enabled channel, one per enabled extra entry, one for an enabled last entry.
std::uint32_t CountRecordSignals(std::uint32_t channels, std::uint32_t extraChannels, bool speedChannel);

class DataBuffer;
class DataBufferRecord;
class SignalSet;

// A recording's enabled channel descriptions (0 to 4), enabled extra entries (0 to 4) and whether
// its last entry (the speed channel) is enabled.
std::uint32_t CountChannels(const DataBufferRecord& record);
std::uint32_t CountExtraChannels(const DataBufferRecord& record);
bool HasSpeedChannel(const DataBufferRecord& record);

// The border list of a point whose project names borders for it: the names, the buffer's main
// signal set, the line step and harmonic spacing of the current settings, and three zero words
// that the graphs keep for their own use.
class BorderList {
public:
    std::vector<std::wstring> names;
    SignalSet* set = nullptr;
    double lineStep = 0.0;
    std::int32_t defaultLineCount = 0;
    std::int32_t reserved1 = 0;
    std::uint8_t reserved2 = 0;
    std::int32_t reserved3 = 0;
};

// The MeasSettings inside the held buffer's definition; the holder must hold a buffer.
const MeasSettings& GetBufferMeasurement(const std::unique_ptr<DataBuffer>& holder);

}  // namespace k6120
