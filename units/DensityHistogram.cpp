/*
 * Sorts values into logarithmic classes by magnitude, with separate maps for positive and negative
 * values and a plain counter for near-zeros, and stores the result as one stream chunk.
 * LogBinWidth holds the arithmetic that turns a magnitude into a class number and back.
 * DensityHistogram derives the width anew from its settings at each use, while
 * DensityHistogramView computes it once and writes into the histogram it points to. That histogram
 * must therefore outlive the view, and its base and bands must not change meanwhile.
 */
#include "units/DensityHistogram.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/Stream.hpp"
#include "storage/StreamChunk.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace k6120 {

namespace {

// Six 4-byte fields: length, base, bands, zero count and the two bin counts.
constexpr std::uint32_t HEADER_SIZE = 24;
constexpr std::uint32_t PAIR_SIZE = 8;

// Saturates instead of overflowing, which would be undefined for a signed count.
void Increment(std::int32_t& count)
{
    if (count < INT32_MAX) {
        ++count;
    }
}

// Summed in 64 bits because several full 32-bit counts would not fit in one.
std::int64_t Sum(const DensityBinCounts& bins)
{
    std::int64_t total = 0;
    for (const auto& [bin, count] : bins) {
        total += count;
    }
    return total;
}

}  // namespace

// ---- class width ----

LogBinWidth::LogBinWidth(std::int32_t base, std::int32_t bandsPerInterval)
{
    const double b = base == 0 ? 2.0 : static_cast<double>(base);
    m_width = std::log10(std::pow(b, 1.0 / static_cast<double>(bandsPerInterval)));
}

LogBinWidth::LogBinWidth(std::pair<std::int32_t, std::int32_t> baseAndBands)
    : LogBinWidth(baseAndBands.first, baseAndBands.second)
{
}

bool LogBinWidth::IsValid() const { return std::isfinite(m_width) && m_width > 0.0; }

double LogBinWidth::BinValue(std::int32_t bin) const { return std::pow(10.0, static_cast<double>(bin) * m_width); }

std::optional<std::int32_t> LogBinWidth::ClassOf(double magnitude) const
{
    if (!IsValid() || !std::isfinite(magnitude) || magnitude <= 0.0) {
        return std::nullopt;
    }
    // Rounding down, not toward zero, keeps classes equally wide on both sides of 1. With base 10
    // and one band, 0.05 has the logarithm -1.3 and goes to class -2, while 0.5 goes to class -1.
    const double k = std::floor(std::log10(magnitude) / m_width);
    // The range test also refuses NaN; only then is the conversion defined.
    if (!(k >= static_cast<double>(INT32_MIN) && k <= static_cast<double>(INT32_MAX))) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(k);
}

// ---- histogram ----

bool DensityHistogram::Add(double x)
{
    if (!std::isfinite(x)) {
        return false;
    }
    const double magnitude = std::fabs(x);
    // Must come before the classing, which refuses a magnitude of 0. Zeros are counted even when
    // the settings give no valid width.
    if (magnitude < ZERO_LIMIT) {
        Increment(zeroCount);
        return true;
    }
    const std::optional<std::int32_t> k = ClassOf(magnitude);
    if (!k) {
        return false;
    }
    // The map creates a missing bin with count 0 first, so only classes that were hit take up
    // space.
    Increment((x > 0.0 ? positive : negative)[*k]);
    return true;
}

std::optional<std::int32_t> DensityHistogram::ClassOf(double magnitude) const
{
    return LogBinWidth(base, bandsPerInterval).ClassOf(magnitude);
}

double DensityHistogram::ClassLowerBound(std::int32_t k) const
{
    return LogBinWidth(base, bandsPerInterval).BinValue(k);
}

std::int64_t DensityHistogram::TotalCount() const { return zeroCount + Sum(positive) + Sum(negative); }

void DensityHistogram::Clear()
{
    zeroCount = 0;
    positive.clear();
    negative.clear();
}

// Write announces this size before the data, so it has to match the bytes written exactly. Two
// positive bins and one negative give 24 + 8 × 3 = 48.
std::uint32_t DensityHistogram::StoredSize() const
{
    return HEADER_SIZE + PAIR_SIZE * static_cast<std::uint32_t>(positive.size() + negative.size());
}

std::int64_t DensityHistogram::MaxDataSize(std::int32_t bandsPerInterval)
{
    // Widened before the multiplication so that a large band count cannot overflow 32 bits.
    return static_cast<std::int64_t>(bandsPerInterval) * 800 + HEADER_SIZE;
}

bool DensityHistogram::HasValidSettings() const { return LogBinWidth(base, bandsPerInterval).IsValid(); }

// The field order is the stored format and has to stay the same as in Read. The first failing step
// ends the chain.
bool DensityHistogram::Write(Stream& stream) const
{
    StreamChunkWriter writer;
    return writer.Begin(stream, StoredSize()) && writer.WriteValue(base) && writer.WriteValue(bandsPerInterval) &&
           writer.WriteValue(zeroCount) && WriteBinCounts(writer, positive) && WriteBinCounts(writer, negative) &&
           writer.End();
}

bool DensityHistogram::Read(Stream& stream)
{
    // Filled on the side and moved over only after the reads and the settings check have passed.
    DensityHistogram read;
    StreamChunkReader reader;
    if (!reader.Begin(stream) || !reader.ReadValue(read.base) || !reader.ReadValue(read.bandsPerInterval) ||
        !reader.ReadValue(read.zeroCount) || !ReadBinCounts(reader, stream, read.positive) ||
        !ReadBinCounts(reader, stream, read.negative) || !reader.End()) {
        return false;
    }
    // Base 1 or below, or no bands, would divide by a zero or undefined class width when values
    // are added or classes shown.
    if (!read.HasValidSettings()) {
        appLog.WriteFormatted(0, L"DensityHistogram::Read: invalid class settings (base %d, bands %d)", read.base,
                              read.bandsPerInterval);
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    *this = std::move(read);
    return true;
}

// ---- view ----

DensityHistogramView::DensityHistogramView(DensityHistogram& histogram)
    : m_histogram(&histogram), m_width(histogram.base, histogram.bandsPerInterval)
{
}

// Repeats the steps of DensityHistogram::Add with the stored width. Keep the two alike, or the
// same value could be counted differently depending on the path.
bool DensityHistogramView::AddValue(double x)
{
    if (!std::isfinite(x)) {
        return false;
    }
    const double magnitude = std::fabs(x);
    if (magnitude < DensityHistogram::ZERO_LIMIT) {
        Increment(m_histogram->zeroCount);
        return true;
    }
    const std::optional<std::int32_t> k = m_width.ClassOf(magnitude);
    if (!k) {
        return false;
    }
    Increment((x > 0.0 ? m_histogram->positive : m_histogram->negative)[*k]);
    return true;
}

// ---- bin maps ----

bool WriteBinCounts(StreamChunkWriter& writer, const DensityBinCounts& bins)
{
    // Flattened so that all pairs go out in one write; the map's order makes them ascending.
    std::vector<std::int32_t> pairs;
    pairs.reserve(2 * bins.size());
    for (const auto& [bin, count] : bins) {
        pairs.push_back(bin);
        pairs.push_back(count);
    }
    const auto n = static_cast<std::uint32_t>(bins.size());
    return writer.WriteValue(n) &&
           (n == 0 || writer.WriteRaw(pairs.data(), static_cast<std::uint32_t>(pairs.size() * sizeof(std::int32_t))));
}

bool ReadBinCounts(StreamChunkReader& reader, Stream& stream, DensityBinCounts& bins)
{
    bins.clear();
    std::uint32_t n = 0;
    if (!reader.ReadValue(n)) {
        return false;
    }
    if (n == 0) {
        return true;
    }
    const std::int64_t position = stream.Position();
    const std::int64_t size = stream.Size();
    if (position < 0 || size < 0) {
        stream.error = FileErrorCode::Read;
        return false;
    }
    // The count is trusted only as far as the chunk (and the stream) still holds pairs.
    const std::int64_t left = std::min(reader.EndPosition(), size) - position;
    // Checked before memory is reserved for the pairs. Dividing the bytes left avoids the product
    // n × 8, which wraps in 32 bits for a large n. With 20 bytes left, at most 2 pairs are
    // accepted.
    if (left < 0 || static_cast<std::int64_t>(n) > left / PAIR_SIZE) {
        appLog.WriteFormatted(0, L"DensityHistogram::Read: %u bins announced, %lld bytes left", n,
                              static_cast<long long>(left));
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    std::vector<std::int32_t> pairs(2 * static_cast<std::size_t>(n));
    if (!reader.ReadRaw(pairs.data(), n * PAIR_SIZE)) {
        if (stream.error == FileErrorCode::Eof) {
            stream.error = FileErrorCode::StructSizeError;
        }
        return false;
    }
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        // If a bin number occurs twice, the later count replaces the earlier one.
        bins[pairs[i]] = pairs[i + 1];
    }
    return true;
}

}  // namespace k6120
