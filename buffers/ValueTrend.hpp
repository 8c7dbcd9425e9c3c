#pragma once

#include "buffers/BlockHeader.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The time-stamped trend of the single values a kind produces per reading (overall values,
// amplitude and phase, gaps, order values). A buffer keeps a live one fed block by block and a
// history one filled from its stored blocks; the owning buffer's lock guards both.
namespace k6120 {

// Values per sample of the kinds that keep a trend, in the order their values are stored.
inline constexpr std::int32_t VALUE_RECORD_STATIC = 1;
inline constexpr std::int32_t VALUE_RECORD_APS = 4;
inline constexpr std::int32_t VALUE_RECORD_SMAX = 4;
inline constexpr std::int32_t VALUE_RECORD_GAPS = 4;
inline constexpr std::int32_t VALUE_RECORD_PHASE_SHIFT = 5;
inline constexpr std::int32_t VALUE_RECORD_ULTRASOUND = 2;
inline constexpr std::int32_t VALUE_RECORD_ORDER_COUNT = 11;
inline constexpr std::int32_t VALUE_RECORD_ORDA = 4 * VALUE_RECORD_ORDER_COUNT;
inline constexpr std::int32_t VALUE_RECORD_FORBIT = 8 * VALUE_RECORD_ORDER_COUNT;

// Degrees to radians as every trend computes it.
inline constexpr double TREND_DEGREES_TO_RADIANS = 0.017453292519943295;

class ValueTrend {
public:
    ValueTrend() = default;

    // Frees the arrays and makes new ones for `valueCount` values per sample; capacity is
    // `capacity`, or keep + 1 when keep is not below it. The origin is taken at the first sample.
    void Create(std::uint32_t keep, std::uint32_t capacity, std::uint32_t valueCount);
    // As Create, with the given origin.
    void CreateAt(std::uint32_t keep, std::uint32_t capacity, std::uint32_t valueCount, std::uint64_t origin);

    // Appends a sample with the header's time stamp and speed; a full record first drops its
    // oldest capacity - keep samples. The caller writes the values with SetValue next.
    void AddSample(const BlockHeader& header);
    // Value k of the newest sample; a valid value widens minimum and maximum k.
    void SetValue(std::int32_t index, double value);
    void DropOldest(std::uint32_t count);
    void Clear() { m_sampleCount = 0; }

    double FirstValid(std::int32_t index) const;
    double FirstValidOrZero(std::int32_t index) const;
    // False with the range of value k; true with 0.0 and 0.7 when either end is not valid.
    bool GetRange(std::int32_t index, double& minimum, double& maximum) const;

    void AllocMarks();
    // Marks the newest sample stamped `time`; nothing without marks.
    void MarkSample(std::uint64_t time);

    // The time window a trend graph shows: w <= 0 the whole trend; w > 0 the last w ticks,
    // moved on by a third of w whenever the newest sample passes the end. Samples before the
    // window's start are dropped.
    void GetWindow(std::uint64_t& start, std::uint64_t& end, double& startSeconds, double& endSeconds,
                   std::int64_t window);

    std::int32_t GetValueCount() const { return m_valueCount; }
    std::uint32_t GetSampleCount() const { return m_sampleCount; }
    std::int32_t GetLastIndex() const { return m_lastIndex; }
    std::int32_t GetKeep() const { return m_keep; }
    std::int32_t GetCapacity() const { return m_capacity; }
    bool IsOriginPending() const { return m_originPending; }
    std::uint64_t GetOrigin() const { return m_origin; }

    // The held samples (sample count entries); an index outside the values gives an empty span.
    std::span<const std::uint64_t> GetTimes() const;
    // The times array itself (null when the record holds no arrays).
    const std::uint64_t* GetTimesData() const { return m_times.empty() ? nullptr : m_times.data(); }
    std::span<const double> GetSeconds() const;
    std::span<const double> GetSpeeds() const;
    std::span<const double> GetValues(std::int32_t index) const;
    std::span<const std::uint8_t> GetMarks() const;
    bool HasMarks() const { return !m_marks.empty(); }
    double GetMinimum(std::int32_t index) const;
    double GetMaximum(std::int32_t index) const;
    double GetSpeedMinimum() const { return m_speedMinimum; }
    double GetSpeedMaximum() const { return m_speedMaximum; }

    // The status text the online regulator keeps here ("  saved/checked").
    const std::string& GetText() const { return m_text; }
    void SetText(std::string_view text) { m_text.assign(text); }
    const Unit& GetUnit() const { return m_unit; }
    void SetUnit(const Unit& unit) { m_unit = unit; }

private:
    double SecondsFromOrigin(std::uint64_t time) const;
    void RecomputeRanges();
    bool ValidIndex(std::int32_t index) const { return index >= 0 && index < m_valueCount; }

    bool m_originPending = true;
    std::int32_t m_valueCount = 0;
    std::uint64_t m_origin = 0;  // FILETIME
    std::vector<std::uint64_t> m_times;
    std::vector<double> m_seconds;
    std::vector<double> m_speeds;
    std::vector<std::vector<double>> m_values;
    std::vector<double> m_minima;
    std::vector<double> m_maxima;
    std::vector<std::uint8_t> m_marks;
    double m_speedMinimum = 0.0;
    double m_speedMaximum = 0.0;
    std::string m_text;
    Unit m_unit;
    std::uint32_t m_sampleCount = 0;
    std::int32_t m_lastIndex = 0;
    std::int32_t m_keep = 0;
    std::int32_t m_capacity = 0;
};

// ---- the values of one sample, as the kinds write them ----

// Aps: first = a cos p, second = a sin p; Smax: first = a sin p, second = a cos p (p in degrees).
// Both are no value when a or p is not valid.
void PolarToCartesianAps(double amplitude, double phase, double& first, double& second);
void PolarToCartesianSmax(double amplitude, double phase, double& first, double& second);

// Amplitude, phase and the cos/sin pair at `index` to index + 3 (the Aps order).
void SetPolarValues(ValueTrend& trend, std::int32_t index, double amplitude, double phase);
// Amplitude, phase, then sin part before cos part (the Smax order).
void SetSmaxValues(ValueTrend& trend, double amplitude, double phase);
// The three values, then value 1 x cos and x sin of value 2 (degrees).
void SetPhaseShiftValues(ValueTrend& trend, double value1, double value2, double value3);
// Order i: 4i amplitude, 4i+1 phase, 4i+2 and 4i+3 the cos/sin pair, for 11 orders; missing
// entries count as no value.
void SetOrdaValues(ValueTrend& trend, std::span<const double> amplitudes, std::span<const double> phases);
// Order i: 8i to 8i+3 the first amplitude and phase with their pair, 8i+4 to 8i+7 the second.
void SetFOrbitValues(ValueTrend& trend, std::span<const double> amplitudes1, std::span<const double> phases1,
                     std::span<const double> amplitudes2, std::span<const double> phases2);

}  // namespace k6120
