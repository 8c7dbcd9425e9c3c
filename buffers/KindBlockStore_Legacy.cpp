/*
 * Converts block stores to and from the legacy payload. The base versions route both directions
 * through the store's own Save and Load, while the overrides place flags and doubles at computed
 * byte offsets. Each reader here must mirror the layout of the matching writer. Line-based stores
 * check the line count first and return an empty image or false when it does not fit; the
 * order-based ones have a fixed size.
 */
#include "buffers/KindBlockStore.hpp"

#include <algorithm>
#include <cstring>

// The payload forms of the legacy block objects: the same values as the stored block, but
// interleaved per line where the old objects kept records (flag and sample, order pairs).
namespace k6120 {

namespace {

// Goes through memcpy because the offset may be unaligned, such as 1 after a leading flag byte.
// The caller must have sized the vector to at least at + 8.
void PutDouble(std::vector<std::uint8_t>& out, std::size_t at, double value) { std::memcpy(&out[at], &value, 8); }

// Nothing here tests at + 8 against the payload, so callers compare the sizes before their first
// read.
double GetDouble(std::span<const std::uint8_t> in, std::size_t at)
{
    double value = 0.0;
    std::memcpy(&value, in.data() + at, 8);
    return value;
}

}  // namespace

std::vector<std::uint8_t> KindBlockStore::LegacyImage(std::int32_t n)
{
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    std::uint32_t written = 0;
    // A failed Save may leave part of a block behind, so the bytes are dropped and the caller gets
    // an empty image.
    if (!Save(stream, n, written))
        bytes.clear();
    return bytes;
}

bool KindBlockStore::FromLegacyImage(std::int32_t n, std::span<const std::uint8_t> payload)
{
    // The payload brings no block header, so one is made up here from the line count and the
    // payload size, with default cell types and channels, to let the ordinary Load do the work.
    BlockHeader header;
    header.Init();
    header.lineCount = n;
    // Capped at the largest signed 32-bit value, so that the cast cannot give a negative size.
    header.dataBytes = static_cast<std::int32_t>(std::min<std::size_t>(payload.size(), 0x7fffffff));
    const ChannelSetup channels;
    return Load(KindBlockSource{header, DataCellTypeParam::Default(), channels, nullptr}, payload);
}

bool ValueKindStore::FromLegacyImage(std::int32_t, std::span<const std::uint8_t> payload)
{
    // The number of values comes from the store, not from the line count. Three stored values need
    // at least 24 bytes; bytes beyond that are ignored.
    const auto count = static_cast<std::size_t>(m_stored);
    if (payload.size() < 8 * count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        values[i] = GetDouble(payload, 8 * i);
    return true;
}

bool BinaryStore::FromLegacyImage(std::int32_t, std::span<const std::uint8_t> payload)
{
    // The first byte is the whole state, so an empty payload is the only one refused.
    if (payload.empty())
        return false;
    state = payload[0];
    return true;
}

// Time, TolvekNew: n × (flag, sample). Tolvek: n × (first, second, flag). Orbit: n × (flag,
// signal 1), then n × (flag, signal 2). Ceps: n values.
std::vector<std::uint8_t> LineArraysStore::LegacyImage(std::int32_t n)
{
    // Guards the indexing below, which relies on n staying within the capacity.
    if (n < 0 || n > m_capacity)
        return {};
    const auto count = static_cast<std::size_t>(n);
    std::vector<std::uint8_t> out;
    switch (m_kind) {
    case Kind::Time:
    case Kind::TolvekNew:
        out.resize(9 * count);
        for (std::size_t i = 0; i < count; ++i) {
            out[9 * i] = flags[i];
            PutDouble(out, 9 * i + 1, arrays[0][i]);
        }
        break;
    case Kind::Tolvek:
        out.resize(17 * count);
        for (std::size_t i = 0; i < count; ++i) {
            PutDouble(out, 17 * i, arrays[0][i]);
            PutDouble(out, 17 * i + 8, arrays[1][i]);
            out[17 * i + 16] = flags[i];
        }
        break;
    case Kind::Orbit:
        out.resize(18 * count);
        for (std::size_t s = 0; s < 2; ++s) {
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t at = 9 * (s * count + i);
                out[at] = flags[i];
                PutDouble(out, at + 1, arrays[s][i]);
            }
        }
        break;
    case Kind::Ceps:
        out.resize(8 * count);
        // Skipped for zero lines, because an empty vector may return a null pointer and memcpy
        // does not allow one even for length 0.
        if (count != 0)
            std::memcpy(out.data(), arrays[0].data(), 8 * count);
        break;
    }
    return out;
}

bool LineArraysStore::FromLegacyImage(std::int32_t n, std::span<const std::uint8_t> payload)
{
    const std::int64_t perLine = m_kind == Kind::Orbit ? 18 : m_kind == Kind::Tolvek ? 17 : m_kind == Kind::Ceps ? 8 : 9;
    // LinesFit is asked before Resize, so a payload it refuses leaves the store at its old size.
    if (!LinesFit(n, perLine, 0, payload.size()) || !Resize(n))
        return false;
    const auto count = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < count; ++i) {
        switch (m_kind) {
        case Kind::Time:
        case Kind::TolvekNew:
            flags[i] = payload[9 * i];
            arrays[0][i] = GetDouble(payload, 9 * i + 1);
            break;
        case Kind::Tolvek:
            arrays[0][i] = GetDouble(payload, 17 * i);
            arrays[1][i] = GetDouble(payload, 17 * i + 8);
            flags[i] = payload[17 * i + 16];
            break;
        case Kind::Orbit:
            flags[i] = payload[9 * i];
            arrays[0][i] = GetDouble(payload, 9 * i + 1);
            // The second run begins after count records. Its flag bytes are not read, since the
            // writer puts the same flag in both runs and the first has already set it.
            arrays[1][i] = GetDouble(payload, 9 * (count + i) + 1);
            break;
        case Kind::Ceps: arrays[0][i] = GetDouble(payload, 8 * i); break;
        }
    }
    return true;
}

// Spectrum: its values alone.
std::vector<std::uint8_t> SpecStore::LegacyImage(std::int32_t n)
{
    if (n < 0 || n > m_capacity)
        return {};
    std::vector<std::uint8_t> out(8 * static_cast<std::size_t>(n));
    if (n != 0)
        std::memcpy(out.data(), values.data(), out.size());
    return out;
}

bool SpecStore::FromLegacyImage(std::int32_t n, std::span<const std::uint8_t> payload)
{
    if (!LinesFit(n, 8, 0, payload.size()) || !Resize(n))
        return false;
    if (n != 0)
        std::memcpy(values.data(), payload.data(), 8 * static_cast<std::size_t>(n));
    return true;
}

// Order analysis: eleven pairs (value, second value).
std::vector<std::uint8_t> OrdaStore::LegacyImage(std::int32_t)
{
    // The size is fixed whatever the line count: the amplitude of order i lies at 16 * i, its
    // phase 8 bytes later.
    std::vector<std::uint8_t> out(16 * ORDERS);
    for (std::size_t i = 0; i < ORDERS; ++i) {
        PutDouble(out, 16 * i, amplitudes[i]);
        PutDouble(out, 16 * i + 8, phases[i]);
    }
    return out;
}

bool OrdaStore::FromLegacyImage(std::int32_t, std::span<const std::uint8_t> payload)
{
    // A short payload is refused before an order is overwritten; a longer one is accepted and its
    // tail ignored.
    if (payload.size() < 16 * ORDERS)
        return false;
    for (std::size_t i = 0; i < ORDERS; ++i) {
        amplitudes[i] = GetDouble(payload, 16 * i);
        phases[i] = GetDouble(payload, 16 * i + 8);
    }
    return true;
}

// Filtered orbit: eleven groups of four doubles, element i of each array.
std::vector<std::uint8_t> FOrbitStore::LegacyImage(std::int32_t)
{
    std::vector<std::uint8_t> out(32 * ORDERS);
    // The arrays are interleaved by element, so array 2 of element 1 lies at 32 + 16 = 48.
    for (std::size_t i = 0; i < ORDERS; ++i)
        for (std::size_t a = 0; a < 4; ++a)
            PutDouble(out, 32 * i + 8 * a, arrays[a][i]);
    return out;
}

bool FOrbitStore::FromLegacyImage(std::int32_t, std::span<const std::uint8_t> payload)
{
    if (payload.size() < 32 * ORDERS)
        return false;
    for (std::size_t i = 0; i < ORDERS; ++i)
        for (std::size_t a = 0; a < 4; ++a)
            arrays[a][i] = GetDouble(payload, 32 * i + 8 * a);
    return true;
}

}  // namespace k6120
