#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

// The logarithmic value histogram of a density measurement: how many values fell into each
// class of a logarithmic amplitude scale with `bandsPerInterval` classes per interval of `base`
// (2 octaves, 10 decades). The density processor adds values, the density buffer stores and
// restores the record, the density graph turns class numbers back into amplitudes.
namespace k6120 {

class Stream;
class StreamChunkReader;
class StreamChunkWriter;

// The class width in decades, log10(base ^ (1 / bands)), base 0 taken as 2. The pow form is the
// one every writer of stored histograms used: it differs from log10(base) / bands in the last
// bit, which moves values at decade edges (1000 with decades of 5 bands is in class 14).
class LogBinWidth {
public:
    LogBinWidth(std::int32_t base, std::int32_t bandsPerInterval);
    explicit LogBinWidth(std::pair<std::int32_t, std::int32_t> baseAndBands);

    double Get() const { return m_width; }
    // A width that is not finite and positive (base 1 or below, bands 0 or below) classes nothing.
    bool IsValid() const;
    // 10 ^ (bin × width), the value at the lower edge of the bin.
    double BinValue(std::int32_t bin) const;
    // floor(log10(magnitude) / width); none for a magnitude that is not finite and positive,
    // an invalid width, or a class outside the 32-bit range.
    std::optional<std::int32_t> ClassOf(double magnitude) const;

private:
    double m_width;
};

// Bins and counts, in ascending bin order.
using DensityBinCounts = std::map<std::int32_t, std::int32_t>;

struct DensityHistogram {
    // Magnitudes below this count as zeros.
    static constexpr double ZERO_LIMIT = 1e-32;

    std::int32_t base = 2;
    std::int32_t bandsPerInterval = 5;
    std::int32_t zeroCount = 0;
    DensityBinCounts positive;
    DensityBinCounts negative;

    // Counts one value. False when it cannot be classed (not finite, or the settings give no
    // valid width); nothing is counted then. Counts stop at the largest 32-bit value.
    bool Add(double x);
    std::optional<std::int32_t> ClassOf(double magnitude) const;
    double ClassLowerBound(std::int32_t k) const;
    std::int64_t TotalCount() const;
    // Empties the counts; base and bands stay.
    void Clear();
    // 24 + 8 × (positive bins + negative bins).
    std::uint32_t StoredSize() const;
    // The space a data buffer reserves for one histogram: bands × 800 + 24.
    static std::int64_t MaxDataSize(std::int32_t bandsPerInterval);
    // Settings that give a valid class width: base 0 or at least 2, bands at least 1.
    bool HasValidSettings() const;

    // Chunk, little-endian:
    //   offset   size  field
    //   0        4     u32 L = 24 + 8 × (n + m), these four bytes included
    //   4        4     i32 base
    //   8        4     i32 bands per interval
    //   12       4     i32 zero count
    //   16       4     u32 n, positive bins
    //   20       8n    n × (i32 bin, i32 count), ascending
    //   20+8n    4     u32 m, negative bins
    //   24+8n    8m    m × (i32 bin, i32 count), ascending
    bool Write(Stream& stream) const;
    // A shorter chunk leaves the later fields at their defaults. A damaged chunk (a bin count
    // beyond the chunk's bytes, or settings that give no class width) is refused with error 20
    // and the histogram keeps what it held.
    bool Read(Stream& stream);

    bool operator==(const DensityHistogram& other) const = default;
};

// A histogram with its class width computed once, for adding many values.
class DensityHistogramView {
public:
    explicit DensityHistogramView(DensityHistogram& histogram);

    bool AddValue(double x);
    const LogBinWidth& GetWidth() const { return m_width; }

private:
    DensityHistogram* m_histogram;
    LogBinWidth m_width;
};

// One bin map inside the histogram's chunk: u32 count n, then n × (i32 bin, i32 count).
bool WriteBinCounts(StreamChunkWriter& writer, const DensityBinCounts& bins);
// Clears the map; reads the count only while the chunk has data. A count beyond the bytes left
// in the chunk (or the stream) is error 20; a short read inside the chunk is error 20 too.
bool ReadBinCounts(StreamChunkReader& reader, Stream& stream, DensityBinCounts& bins);

}  // namespace k6120
