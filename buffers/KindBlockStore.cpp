/*
 * Holds the measured data of one block in memory, with one store class per group of measurement
 * kinds, and converts it to and from the stored bytes. Loading makes room, copies the values out
 * of the block's data part or its history entry, and turns stored levels into linear values where
 * a kind needs it; Recompute then derives what is not stored, such as X/Y positions, extremes and
 * scales. Save writes the arrays in the order Load reads them, so the two must be changed
 * together. ListArrays hands out bare pointers into the store, which go stale once an array is
 * reallocated.
 */
#include "buffers/KindBlockStore.hpp"

#include "buffers/ProbeAngles.hpp"
#include "settings/Spans.hpp"
#include "units/NoValue.hpp"
#include "units/Unit.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace k6120 {

// Stored doubles are IEEE-754 64-bit little-endian; on this host an array of doubles already has
// that form, so arrays move as whole blocks.
static_assert(std::endian::native == std::endian::little);

namespace {

// Every array is one allocation whose byte size must fit in 32 bits.
bool FitsAllocation(std::int64_t count, std::size_t elementSize)
{
    // The product is formed in 64 bits, so a 32-bit count times a small element size cannot wrap
    // before it is compared. For doubles the largest count is 268435455.
    return count >= 0 && count * static_cast<std::int64_t>(elementSize) <= std::numeric_limits<std::int32_t>::max();
}

// Replaces the array by a zero-filled one of `count` elements; the old content is not carried
// over. The new array is built first and swapped in only when that worked, so after a failure the
// old array is still whole.
template <typename T>
bool Grow(std::vector<T>& array, std::int64_t count)
{
    if (!FitsAllocation(count, sizeof(T)))
        return false;
    try {
        std::vector<T> fresh(static_cast<std::size_t>(count));
        array.swap(fresh);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void FillNoValue(double* values, std::size_t count) { std::fill(values, values + count, NoValue()); }

double EntryValue(const BlockEntry* entry, std::size_t index)
{
    // A stored block with fewer values than the kind needs gives 0 for the missing ones.
    if (entry == nullptr || index >= entry->values.size())
        return 0.0;
    return entry->values[index];
}

// `largest` is also the floor of the search: elements without a value or not above it leave it
// unchanged. Passing one call's result into the next gives the maximum over several arrays.
double LargestValue(const double* values, std::size_t count, double largest)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsNoValue(values[i]) && values[i] > largest)
            largest = values[i];
    }
    return largest;
}

// The record offsets are not aligned (5 or 233, for example), so numbers are copied bytewise
// instead of being stored through a typed pointer.
void PutI32(std::uint8_t* at, std::int32_t value) { std::memcpy(at, &value, 4); }
void PutF64(std::uint8_t* at, double value) { std::memcpy(at, &value, 8); }

}  // namespace

// ---- helpers -----------------------------------------------------------------------------------

bool DataPartReader::Doubles(double* out, std::size_t count)
{
    return Bytes(reinterpret_cast<std::uint8_t*>(out), count * sizeof(double));
}

// A failure sticks: once one read does not fit, later ones fail too and copy nothing. A caller can
// therefore read several arrays in a row and ask Ok() once at the end.
bool DataPartReader::Bytes(std::uint8_t* out, std::size_t count)
{
    if (!m_ok || count > Remaining()) {
        m_ok = false;
        return false;
    }
    // An empty span may have a null data pointer, which memcpy must not be given even for 0 bytes.
    if (count != 0)
        std::memcpy(out, m_data.data() + m_position, count);
    m_position += count;
    return true;
}

// Tells whether a data part of `bytes` bytes can hold the stated lines. The limit on `lines` keeps
// the 64-bit product from overflowing. An octave block of 10 bands needs 10 * 8 + 24 = 104 bytes.
bool LinesFit(std::int64_t lines, std::int64_t bytesPerLine, std::int64_t fixedBytes, std::size_t bytes)
{
    return lines >= 0 && lines <= std::numeric_limits<std::int32_t>::max() &&
        lines * bytesPerLine + fixedBytes <= static_cast<std::int64_t>(bytes);
}

bool WriteDoubles(Stream& stream, const double* values, std::size_t count, std::uint32_t& written)
{
    return WriteBytes(stream, reinterpret_cast<const std::uint8_t*>(values), count * sizeof(double), written);
}

// Adds to `written` only after the stream took the bytes, so callers set it to 0 once and chain
// several calls.
bool WriteBytes(Stream& stream, const std::uint8_t* values, std::size_t count, std::uint32_t& written)
{
    if (count == 0)
        return true;
    // Compared by subtraction, since `written + count` could wrap; passing this test also makes
    // the casts to 32 bits below lossless.
    if (count > std::numeric_limits<std::uint32_t>::max() - written)
        return false;
    if (!stream.Write(values, static_cast<std::uint32_t>(count)))
        return false;
    written += static_cast<std::uint32_t>(count);
    return true;
}

// Turns a decibel level into a linear value: 40 dB with a reference of 1 gives 10^2 = 100. An
// element without a value is passed through unchanged, so gaps survive the conversion.
double LevelToLinear(double level, double reference)
{
    if (!HasValue(level))
        return level;
    return std::pow(10.0, level / 20.0) * reference;
}

// Finds the X/Y position from two probe readings by solving a = -(x sin A + y cos A) and the same
// equation for b and B. With A = 0 and B = 90 degrees the result is x = -b and y = -a. Both
// outputs are set to no value first, so each early return leaves them that way.
void ProbeToXY(float angleA, float angleB, double a, double b, double& x, double& y)
{
    x = NoValue();
    y = NoValue();
    // A sensor without angle holds the largest float: finite, but no mounting angle.
    if (!ProbeAngles::IsMountingAngle(angleA) || !ProbeAngles::IsMountingAngle(angleB) || !HasValue(a) || !HasValue(b))
        return;
    constexpr double toRadians = 0.017453292519943295;
    const double ra = static_cast<double>(angleA) * toRadians;
    const double rb = static_cast<double>(angleB) * toRadians;
    const double s = std::sin(ra - rb);
    // The sine of the angle between the probes is the divisor. Below 0.5, that is less than 30
    // degrees away from parallel or opposite, the readings are too alike to separate two
    // directions, and the position stays without a value.
    if (std::fabs(s) < 0.5)
        return;
    x = (std::cos(ra) * b - std::cos(rb) * a) / s;
    y = (std::sin(rb) * a - std::sin(ra) * b) / s;
}

// Default for kinds whose storage does not depend on the line count: there is nothing to allocate,
// so it succeeds.
bool KindBlockStore::Resize(std::int32_t n)
{
    (void)n;
    return true;
}

void KindBlockStore::ListArrays(KindArrayLists& lists) { lists = KindArrayLists{}; }

// ---- value kinds ---------------------------------------------------------------------------------

ValueKindStore::ValueKindStore(Kind kind) : m_kind(kind)
{
    switch (kind) {
    case Kind::Static: m_stored = 1; break;
    case Kind::PhaseShift: m_stored = 3; break;
    default: m_stored = 2; break;
    }
    FillNoValue(values.data(), values.size());
}

std::int32_t ValueKindStore::DataSize(std::int32_t) const { return 8 * m_stored; }

bool ValueKindStore::Save(Stream& stream, std::int32_t, std::uint32_t& written)
{
    written = 0;
    return WriteDoubles(stream, values.data(), static_cast<std::size_t>(m_stored), written);
}

// These kinds keep their numbers in the block's history entry, so the data part is ignored. A
// missing entry or value becomes 0, not a failure.
bool ValueKindStore::Load(const KindBlockSource& source, std::span<const std::uint8_t>)
{
    for (std::int32_t i = 0; i < m_stored; ++i)
        values[i] = EntryValue(source.entry, static_cast<std::size_t>(i));
    switch (m_kind) {
    case Kind::Static: {
        values[1] = NoValue();
        values[2] = NoValue();
        const std::int32_t type = source.settings.dataType;
        // Both tests are needed: the header tells that the block holds levels, and the data type
        // limits the conversion to the two sound-level types.
        if (HoldsLevels(source.header) && (type == DATA_TYPE_SOUND_LEVEL || type == DATA_TYPE_EQ_SOUND_LEVEL))
            values[0] = LevelToLinear(values[0], GetDbReference(source.settings.GetUnitOrNone()));
        break;
    }
    case Kind::Aps:
        values[2] = NoValue();
        values[3] = NoValue();
        break;
    default: break;
    }
    return true;
}

void ValueKindStore::Recompute(const KindBlockSource& source)
{
    // Of the value kinds only Gaps has derived values: elements 2 and 3 are the X/Y position
    // worked out from the stored readings 0 and 1. A missing DC channel counts as a sensor without
    // angle, which leaves the position without a value.
    if (m_kind != Kind::Gaps)
        return;
    const auto& dc = source.channels.dcChannels;
    const float angleA = dc.size() > 0 ? dc[0].angle : SENSOR_NO_ANGLE;
    const float angleB = dc.size() > 1 ? dc[1].angle : SENSOR_NO_ANGLE;
    ProbeToXY(angleA, angleB, values[0], values[1], values[2], values[3]);
}

void ValueKindStore::ResetKind()
{
    // Gaps keeps its values until the next block; every other value kind forgets them.
    if (m_kind != Kind::Gaps)
        FillNoValue(values.data(), values.size());
}

void ValueKindStore::ListArrays(KindArrayLists& lists)
{
    lists = KindArrayLists{};
    // Only stored elements are listed, so the X/Y position that Recompute works out for Gaps is
    // not among them.
    const std::int32_t listed = m_kind == Kind::Static ? 1 : m_stored;
    for (std::int32_t i = 0; i < listed; ++i)
        lists.values.push_back(&values[i]);
}

bool BinaryStore::Save(Stream& stream, std::int32_t, std::uint32_t& written)
{
    written = 0;
    return WriteBytes(stream, &state, 1, written);
}

bool BinaryStore::Load(const KindBlockSource& source, std::span<const std::uint8_t>)
{
    state = source.entry != nullptr ? source.entry->binaryValue : 0;
    return true;
}

void BinaryStore::ListArrays(KindArrayLists& lists)
{
    lists = KindArrayLists{};
    lists.bytes.push_back(&state);
}

// ---- line arrays ---------------------------------------------------------------------------------

std::size_t LineArraysStore::ArrayCount() const
{
    switch (m_kind) {
    // Number of double arrays the kind allocates, which can exceed the number it stores: Orbit has
    // four, but its last two are computed from the first two.
    case Kind::Tolvek: return 2;
    case Kind::Orbit: return 4;
    default: return 1;
    }
}

// Storage only grows; a smaller count just lowers m_lines, and a negative one counts as 0. Growing
// discards the old lines, so it has to come before the arrays are filled.
bool LineArraysStore::Resize(std::int32_t n)
{
    if (n <= m_capacity) {
        m_lines = std::max(n, 0);
        return true;
    }
    for (std::size_t a = 0; a < ArrayCount(); ++a) {
        if (!Grow(arrays[a], n))
            return false;
    }
    if (HasFlags() && !Grow(flags, n))
        return false;
    // Set only after every array has grown. If one fails part-way, the arrays already replaced are
    // merely longer than needed, and m_capacity is still a length that all arrays in use have.
    m_capacity = n;
    m_lines = n;
    return true;
}

// Bytes for `n` lines: 8 for each stored array plus 1 flag byte. Orbit thus takes 2 * 8 + 1 = 17
// although it holds four arrays. Load uses DataSize(1) as its bytes per line, so this must match
// what Save writes.
std::int32_t LineArraysStore::DataSize(std::int32_t n) const
{
    switch (m_kind) {
    case Kind::Time:
    case Kind::TolvekNew: return 9 * n;
    case Kind::Tolvek:
    case Kind::Orbit: return 17 * n;
    case Kind::Ceps: return 8 * n;
    }
    return 0;
}

bool LineArraysStore::Save(Stream& stream, std::int32_t n, std::uint32_t& written)
{
    written = 0;
    // The arrays are only known to be m_capacity long, so a larger count would read past their
    // ends.
    if (n < 0 || n > m_capacity)
        return false;
    const auto count = static_cast<std::size_t>(n);
    const std::size_t stored = m_kind == Kind::Orbit ? 2 : ArrayCount();
    for (std::size_t a = 0; a < stored; ++a) {
        if (!WriteDoubles(stream, arrays[a].data(), count, written))
            return false;
    }
    return !HasFlags() || WriteBytes(stream, flags.data(), count, written);
}

bool LineArraysStore::Load(const KindBlockSource& source, std::span<const std::uint8_t> data)
{
    const std::int32_t n = source.header.lineCount;
    // The length is checked before Resize, so a line count that the data cannot back up never
    // leads to an allocation. On failure the old block's values are wiped too, so they cannot pass
    // for the new block's.
    if (!LinesFit(n, DataSize(1), 0, data.size()) || !Resize(n)) {
        ZeroArrays();
        return false;
    }
    const auto count = static_cast<std::size_t>(n);
    DataPartReader reader(data);
    if (m_kind == Kind::TolvekNew && source.header.sampleForm != 1) {
        // Two interleaved candidates per line; the larger first sample decides which one the
        // even lines take.
        std::vector<double> a(count);
        std::vector<double> b(count);
        reader.Doubles(a.data(), count);
        reader.Doubles(b.data(), count);
        reader.Bytes(flags.data(), count);
        // LinesFit tested only 9 bytes per line, but this form takes 17 (two candidates and a
        // flag), so a short data part shows up here.
        if (!reader.Ok()) {
            ZeroArrays();
            return false;
        }
        const bool firstIsA = count > 0 && std::fabs(a[0]) > std::fabs(b[0]);
        // The source alternates from line to line. With first samples of 3 in `a` and 1 in `b`,
        // the lines become a[0], b[1], a[2], b[3]; when the first samples are equal in size, `b`
        // takes the even lines.
        for (std::size_t i = 0; i < count; ++i)
            arrays[0][i] = firstIsA != ((i & 1U) != 0) ? a[i] : b[i];
        return true;
    }
    // Orbit reads two arrays; Recompute fills the other two and must run before they or the
    // extremes are used.
    const std::size_t stored = m_kind == Kind::Orbit ? 2 : ArrayCount();
    for (std::size_t a = 0; a < stored; ++a)
        reader.Doubles(arrays[a].data(), count);
    if (HasFlags())
        reader.Bytes(flags.data(), count);
    if (!reader.Ok()) {
        ZeroArrays();
        return false;
    }
    return true;
}

// Works out `minimum` and `maximum` over the current lines; with no lines both are 0. For Orbit
// the sensor angles are needed as well, to turn the two stored signals into an X/Y path.
void LineArraysStore::Recompute(const KindBlockSource& source)
{
    const auto count = static_cast<std::size_t>(std::clamp(m_lines, 0, m_capacity));
    // Widens the given range and never narrows it, so the caller has to start it from a real
    // element. Starting from 0 would draw the range to zero for data lying wholly above or below
    // it.
    auto minMax = [&](const std::vector<double>& array, double& low, double& high) {
        for (std::size_t i = 0; i < count; ++i) {
            low = std::min(low, array[i]);
            high = std::max(high, array[i]);
        }
    };
    switch (m_kind) {
    case Kind::Time:
    case Kind::TolvekNew:
    case Kind::Ceps:
        minimum = maximum = count > 0 ? arrays[0][0] : 0.0;
        minMax(arrays[0], minimum, maximum);
        break;
    // The lower bound comes from the first array and the upper bound from the second. `unused`
    // takes the end of the range that the array at hand must not influence.
    case Kind::Tolvek: {
        minimum = count > 0 ? arrays[0][0] : 0.0;
        maximum = count > 0 ? arrays[1][0] : 0.0;
        double unused = maximum;
        minMax(arrays[0], minimum, unused);
        unused = minimum;
        minMax(arrays[1], unused, maximum);
        break;
    }
    case Kind::Orbit: {
        const auto& sensors = source.channels.sensors;
        const float angleA = sensors.size() > 0 ? sensors[0].angle : SENSOR_NO_ANGLE;
        const float angleB = sensors.size() > 1 ? sensors[1].angle : SENSOR_NO_ANGLE;
        for (std::size_t i = 0; i < count; ++i)
            ProbeToXY(angleA, angleB, arrays[0][i], arrays[1][i], arrays[2][i], arrays[3][i]);
        minimum = maximum = count > 0 ? arrays[0][0] : 0.0;
        // The range covers all four arrays, so the stored signals and the computed path share one
        // scale.
        for (const auto& array : arrays)
            minMax(array, minimum, maximum);
        break;
    }
    }
}

void LineArraysStore::ZeroArrays()
{
    for (auto& array : arrays)
        std::fill(array.begin(), array.end(), 0.0);
    std::fill(flags.begin(), flags.end(), std::uint8_t{0});
    minimum = maximum = 0.0;
}

// Returns the array that stands for the kind: the second one for Tolvek, the computed X for Orbit,
// otherwise the first. Null before anything has been allocated; a later growing Resize makes the
// pointer invalid.
double* LineArraysStore::GetPrimaryArray()
{
    std::vector<double>* primary = nullptr;
    switch (m_kind) {
    case Kind::Tolvek: primary = &arrays[1]; break;
    case Kind::Orbit: primary = &arrays[2]; break;
    default: primary = &arrays[0]; break;
    }
    return primary->empty() ? nullptr : primary->data();
}

void LineArraysStore::ListArrays(KindArrayLists& lists)
{
    lists = KindArrayLists{};
    if (m_capacity == 0)
        return;
    const std::size_t listed = m_kind == Kind::Orbit ? 2 : ArrayCount();
    for (std::size_t a = 0; a < listed; ++a)
        lists.values.push_back(arrays[a].data());
    // The computed X/Y arrays go into a separate list, apart from the two that are stored.
    if (m_kind == Kind::Orbit) {
        lists.secondValues.push_back(arrays[2].data());
        lists.secondValues.push_back(arrays[3].data());
    }
    if (HasFlags())
        lists.bytes.push_back(flags.data());
}

// ---- octave ----------------------------------------------------------------------------------------

bool OctaveStore::Resize(std::int32_t n)
{
    // The three leading values exist even with no bands, so a block of 0 lines still has room.
    if (n <= m_capacity && !block.empty())
        return true;
    // The count is widened to 64 bits before 3 is added, so a count near the 32-bit limit cannot
    // overflow. 10 bands take 13 doubles.
    if (!Grow(block, static_cast<std::int64_t>(n) + 3))
        return false;
    m_capacity = n;
    return true;
}

bool OctaveStore::Save(Stream& stream, std::int32_t n, std::uint32_t& written)
{
    written = 0;
    if (n < 0 || n > m_capacity || block.empty())
        return false;
    return WriteDoubles(stream, block.data(), static_cast<std::size_t>(n) + 3, written);
}

bool OctaveStore::Load(const KindBlockSource& source, std::span<const std::uint8_t> data)
{
    const std::int32_t n = source.header.lineCount;
    if (!LinesFit(n, 8, 24, data.size()) || !Resize(n)) {
        ZeroArrays();
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(n) + 3;
    DataPartReader reader(data);
    if (!reader.Doubles(block.data(), count)) {
        ZeroArrays();
        return false;
    }
    // Levels are converted in place, the three leading values included, so after loading the block
    // holds linear values throughout.
    if (HoldsLevels(source.header)) {
        const double reference = GetDbReference(source.settings.GetUnitOrNone());
        for (std::size_t i = 0; i < count; ++i)
            block[i] = LevelToLinear(block[i], reference);
    }
    return true;
}

void OctaveStore::ZeroArrays() { std::fill(block.begin(), block.end(), 0.0); }

void OctaveStore::ListArrays(KindArrayLists& lists)
{
    lists = KindArrayLists{};
    if (block.empty())
        return;
    lists.values.push_back(block.data());
    // The pointer listed is the start of the block, so the first band lies at index 3; this count
    // tells the user of the list to skip that far.
    lists.leadingValues = 3;
}

// ---- spectrum ----------------------------------------------------------------------------------------

std::int32_t SpecStore::ExtraCountOf(const DataCellTypeParam& settings)
{
    const std::int32_t* lines = settings.GetLinesConst();
    if (lines == nullptr)
        return 0;
    return SamplesForSpan(*lines);
}

bool SpecStore::Resize(std::int32_t n) { return ResizeWith(n, m_extraCount); }

// Makes room for `n` lines and `m` extra samples, each with its own capacity that only grows. A
// growing array loses its content.
bool SpecStore::ResizeWith(std::int32_t n, std::int32_t m)
{
    if (n < 0 || m < 0)
        return false;
    m_lines = n;
    if (m_capacity < n) {
        if (!Grow(values, n) || !Grow(second, n)) {
            // Both arrays are dropped together with the capacity, since one may already have been
            // replaced. Capacity 0 makes Save refuse any lines and ListArrays list nothing.
            values.clear();
            second.clear();
            m_capacity = 0;
            return false;
        }
        m_capacity = n;
    }
    if (m_extraCapacity < m) {
        if (!Grow(extra, m)) {
            extra.clear();
            m_extraCapacity = 0;
            return false;
        }
        m_extraCapacity = m;
    }
    return true;
}

// An optional array counts only when its length is exactly `n`. Save applies the same test; if
// they differed, the announced size would not match the bytes written.
std::int32_t SpecStore::DataSize(std::int32_t n) const
{
    std::int32_t size = 16 * n;
    if (static_cast<std::int64_t>(optionalA.size()) == n)
        size += 8 * n;
    if (static_cast<std::int64_t>(optionalB.size()) == n)
        size += 8 * n;
    return size;
}

bool SpecStore::Save(Stream& stream, std::int32_t n, std::uint32_t& written)
{
    written = 0;
    if (n < 0 || n > m_capacity)
        return false;
    const auto count = static_cast<std::size_t>(n);
    if (!WriteDoubles(stream, values.data(), count, written) || !WriteDoubles(stream, second.data(), count, written))
        return false;
    if (optionalA.size() == count && !WriteDoubles(stream, optionalA.data(), count, written))
        return false;
    return optionalB.size() != count || WriteDoubles(stream, optionalB.data(), count, written);
}

// The block does not say which arrays it holds; its size does. For 400 lines, fewer than 6400
// bytes mean the values alone, 6400 add the second array, 9600 the optional array A and 12800 also
// B.
bool SpecStore::Load(const KindBlockSource& source, std::span<const std::uint8_t> data)
{
    const std::int32_t n = source.header.lineCount;
    const std::int64_t d = source.header.dataBytes;
    // An old spectrum block holds the values alone: 8 bytes per line at least.
    if (!LinesFit(n, 8, 0, data.size()) || !Resize(n)) {
        ZeroArrays();
        return false;
    }
    const auto count = static_cast<std::size_t>(n);
    const std::int64_t n64 = n;
    DataPartReader reader(data);
    // Cleared first, so that an optional array of the previous block cannot be saved or listed
    // with this one.
    optionalA.clear();
    optionalB.clear();
    // The header's size only picks the layout; the reader still checks each array against the
    // bytes really present.
    bool ok = reader.Doubles(values.data(), count);
    if (d < 16 * n64) {
        // An old block with the values alone.
        std::fill(second.begin(), second.end(), 0.0);
    } else {
        ok = ok && reader.Doubles(second.data(), count);
        if (ok && d >= 24 * n64) {
            optionalA.resize(count);
            ok = reader.Doubles(optionalA.data(), count);
            if (ok && d >= 32 * n64) {
                optionalB.resize(count);
                ok = reader.Doubles(optionalB.data(), count);
            }
        }
    }
    if (!ok) {
        ZeroArrays();
        return false;
    }
    return true;
}

// Copies just the leading value array of a stored block, without touching a store. `destination`
// must have room for `n` doubles and is left as it was when the data is too short.
bool SpecStore::LoadValues(std::span<const std::uint8_t> data, double* destination, std::int32_t n)
{
    if (n < 0)
        return false;
    DataPartReader reader(data);
    return reader.Doubles(destination, static_cast<std::size_t>(n));
}

// The extra samples are not part of a stored block, so those left from an earlier block are
// zeroed.
void SpecStore::Recompute(const KindBlockSource&) { std::fill(extra.begin(), extra.end(), 0.0); }

// Drops the optional arrays and the state but leaves `values` and `second` as they are; ZeroArrays
// is the one that clears those.
void SpecStore::ResetKind()
{
    optionalA.clear();
    optionalB.clear();
    state.fill(0.0);
}

void SpecStore::ZeroArrays()
{
    std::fill(values.begin(), values.end(), 0.0);
    std::fill(second.begin(), second.end(), 0.0);
    optionalA.clear();
    optionalB.clear();
}

void SpecStore::ListArrays(KindArrayLists& lists)
{
    lists = KindArrayLists{};
    if (m_capacity == 0)
        return;
    lists.values.push_back(values.data());
    lists.values.push_back(second.data());
    if (!optionalA.empty())
        lists.values.push_back(optionalA.data());
    if (!optionalB.empty())
        lists.values.push_back(optionalB.data());
}

// ---- order analysis and filtered orbit ------------------------------------------------------------

OrdaStore::OrdaStore() { ResetKind(); }

// The number of orders is fixed, so the line count is ignored: 16 bytes per order, and 8 more for
// each optional array present.
std::int32_t OrdaStore::DataSize(std::int32_t) const
{
    std::int32_t size = 16 * ORDERS;
    if (optionalA.size() == ORDERS)
        size += 8 * ORDERS;
    if (optionalB.size() == ORDERS)
        size += 8 * ORDERS;
    return size;
}

bool OrdaStore::Save(Stream& stream, std::int32_t, std::uint32_t& written)
{
    written = 0;
    if (!WriteDoubles(stream, amplitudes.data(), ORDERS, written) || !WriteDoubles(stream, phases.data(), ORDERS, written))
        return false;
    if (optionalA.size() == ORDERS && !WriteDoubles(stream, optionalA.data(), ORDERS, written))
        return false;
    return optionalB.size() != ORDERS || WriteDoubles(stream, optionalB.data(), ORDERS, written);
}

bool OrdaStore::Load(const KindBlockSource& source, std::span<const std::uint8_t> data)
{
    const std::int64_t d = source.header.dataBytes;
    DataPartReader reader(data);
    optionalA.clear();
    optionalB.clear();
    bool ok = reader.Doubles(amplitudes.data(), ORDERS);
    // The size tells the layout as for spectra, but counted in orders: under 16 bytes per order
    // there are no phases, from 24 on array A follows, and from 32 on B as well.
    if (d < 16 * ORDERS) {
        phases.fill(0.0);
    } else {
        ok = ok && reader.Doubles(phases.data(), ORDERS);
        if (ok && d >= 24 * ORDERS) {
            optionalA.resize(ORDERS);
            ok = reader.Doubles(optionalA.data(), ORDERS);
            if (ok && d >= 32 * ORDERS) {
                optionalB.resize(ORDERS);
                ok = reader.Doubles(optionalB.data(), ORDERS);
            }
        }
    }
    if (!ok) {
        ZeroArrays();
        return false;
    }
    return true;
}

// The scale is the largest value of the optional array A when there is one, otherwise of the
// amplitudes. With nothing above 0 it becomes 1, so it is always positive and can be divided by.
void OrdaStore::Recompute(const KindBlockSource&)
{
    const double* from = optionalA.size() == ORDERS ? optionalA.data() : amplitudes.data();
    const double largest = LargestValue(from, ORDERS, 0.0);
    scale = largest > 0.0 ? largest : 1.0;
}

// Reset means "nothing measured yet" and fills with no value, whereas ZeroArrays, used after a
// failed load, fills with 0.
void OrdaStore::ResetKind()
{
    FillNoValue(amplitudes.data(), ORDERS);
    FillNoValue(phases.data(), ORDERS);
    optionalA.clear();
    optionalB.clear();
}

void OrdaStore::ZeroArrays()
{
    amplitudes.fill(0.0);
    phases.fill(0.0);
    optionalA.clear();
    optionalB.clear();
}

void OrdaStore::ListArrays(KindArrayLists& lists)
{
    lists = KindArrayLists{};
    lists.values.push_back(amplitudes.data());
    lists.values.push_back(phases.data());
    if (!optionalA.empty()) {
        lists.values.push_back(optionalA.data());
        // B is listed only beside A.
        if (!optionalB.empty())
            lists.values.push_back(optionalB.data());
    }
}

FOrbitStore::FOrbitStore() { ResetKind(); }

bool FOrbitStore::Save(Stream& stream, std::int32_t, std::uint32_t& written)
{
    written = 0;
    for (auto& array : arrays) {
        if (!WriteDoubles(stream, array.data(), ORDERS, written))
            return false;
    }
    return true;
}

bool FOrbitStore::Load(const KindBlockSource&, std::span<const std::uint8_t> data)
{
    DataPartReader reader(data);
    for (auto& array : arrays)
        reader.Doubles(array.data(), ORDERS);
    // One check is enough for all arrays, because the reader stays failed after the first array
    // that does not fit.
    if (!reader.Ok()) {
        ZeroArrays();
        return false;
    }
    return true;
}

void FOrbitStore::Recompute(const KindBlockSource&)
{
    // The inner call's result is the floor of the outer one, giving a single maximum over arrays 0
    // and 2; the others do not affect the scale.
    const double largest = LargestValue(arrays[2].data(), ORDERS, LargestValue(arrays[0].data(), ORDERS, 0.0));
    scale = largest > 0.0 ? largest : 1.0;
}

void FOrbitStore::ResetKind()
{
    for (auto& array : arrays)
        FillNoValue(array.data(), ORDERS);
}

void FOrbitStore::ZeroArrays()
{
    for (auto& array : arrays)
        array.fill(0.0);
}

void FOrbitStore::ListArrays(KindArrayLists& lists)
{
    lists = KindArrayLists{};
    for (auto& array : arrays)
        lists.values.push_back(array.data());
}

// ---- evaluation records ------------------------------------------------------------------------------

// Verdix value record, 79 bytes: offsets 0 to 69 the evaluation values (zero at reset),
// 70 f64 the overall value (no value at reset), 78 u8 state.
std::array<std::uint8_t, VERDIX_RECORD_SIZE> VerdixRecordReset()
{
    std::array<std::uint8_t, VERDIX_RECORD_SIZE> record{};
    PutF64(&record[70], NoValue());
    return record;
}

// Tarvel value block, 354 bytes:
//   0    i32 354          4    u8 0
//   5, 62, 119, 176: statistics entries of 57 bytes:
//        +0 i32 57, +4 21 bytes 0, +25 f64 no value, +33 f64 +inf (minimum), +41 f64 -inf
//        (maximum), +49 f32 0, +53 f32 0
//   233  tail of 45 bytes: +0 i32 45, +4 f64 0, +12 i32 8192, +16 3 × f64 no value, +40 i32 0, +44 u8 0
//   278  entry of 32 bytes: +0 i32 32, +4 f64 0, +12 f64 2.0, +20 f64 4.0, +28 i32 0
//   310  44 bytes 0
std::array<std::uint8_t, TARVEL_VALUE_BLOCK_SIZE> TarvelValueBlockReset()
{
    std::array<std::uint8_t, TARVEL_VALUE_BLOCK_SIZE> block{};
    PutI32(&block[0], static_cast<std::int32_t>(TARVEL_VALUE_BLOCK_SIZE));
    // The entries follow each other without gaps: 5 + 57 = 62, then 119 and 176, and the last one
    // ends at 233, where the tail starts.
    for (std::size_t at : {5U, 62U, 119U, 176U}) {
        PutI32(&block[at], 57);
        PutF64(&block[at + 25], NoValue());
        // An infinite minimum and a negative infinite maximum are the neutral start: the first
        // finite value compared with them replaces both.
        PutF64(&block[at + 33], std::numeric_limits<double>::infinity());
        PutF64(&block[at + 41], -std::numeric_limits<double>::infinity());
    }
    PutI32(&block[233], 45);
    PutI32(&block[233 + 12], 8192);
    for (std::size_t i = 0; i < 3; ++i)
        PutF64(&block[233 + 16 + 8 * i], NoValue());
    PutI32(&block[278], 32);
    PutF64(&block[278 + 12], 2.0);
    PutF64(&block[278 + 20], 4.0);
    return block;
}

// Tarvel value record, 2244 bytes:
//   0    i32 2244
//   4, 32, 60, 88: entries of 28 bytes: +0 i32 28, +4 f64 no value, +12 i32 8192, +16 i32 0, +20 8 bytes 0
//   116, 470, 824, 1178, 1532, 1886: Tarvel value blocks of 354 bytes
//   2240 4 bytes 0
std::array<std::uint8_t, TARVEL_RECORD_SIZE> TarvelRecordReset()
{
    std::array<std::uint8_t, TARVEL_RECORD_SIZE> record{};
    PutI32(&record[0], static_cast<std::int32_t>(TARVEL_RECORD_SIZE));
    for (std::size_t at : {4U, 32U, 60U, 88U}) {
        PutI32(&record[at], 28);
        PutF64(&record[at + 4], NoValue());
        PutI32(&record[at + 12], 8192);
    }
    // One prepared block is copied six times. The sizes add up: 116 + 6 * 354 = 2240, and the 4
    // closing bytes make 2244.
    const auto block = TarvelValueBlockReset();
    for (std::size_t i = 0; i < 6; ++i)
        std::memcpy(&record[116 + i * TARVEL_VALUE_BLOCK_SIZE], block.data(), block.size());
    return record;
}

VerdixStore::VerdixStore(bool withTarvel) : m_tarvel(withTarvel)
{
    ResetKind();
    // ResetKind covers the Verdix part only, so the Tarvel part gets its starting image here.
    if (m_tarvel) {
        const auto image = TarvelRecordReset();
        std::copy(image.begin(), image.end(), tarvel.begin());
    }
}

std::int32_t VerdixStore::DataSize(std::int32_t) const
{
    // 79 bytes, or 79 + 2244 = 2323 with the Tarvel part.
    return static_cast<std::int32_t>(VERDIX_RECORD_SIZE + (m_tarvel ? TARVEL_RECORD_SIZE : 0));
}

bool VerdixStore::Save(Stream& stream, std::int32_t, std::uint32_t& written)
{
    written = 0;
    if (!WriteBytes(stream, verdix.data(), VERDIX_RECORD_SIZE, written))
        return false;
    return !m_tarvel || WriteBytes(stream, tarvel.data(), TARVEL_RECORD_SIZE, written);
}

// Starts from the reset record and lays the stored bytes over it. A 70-byte part therefore loads
// without Tarvel, with the overall value and the state at their reset values.
bool VerdixStore::Load(const KindBlockSource&, std::span<const std::uint8_t> data)
{
    const auto reset = VerdixRecordReset();
    std::copy(reset.begin(), reset.end(), verdix.begin());
    // A shorter Verdix part is an older record: what it lacks keeps the reset values.
    const std::size_t verdixBytes = std::min(data.size(), VERDIX_RECORD_SIZE);
    DataPartReader reader(data);
    reader.Bytes(verdix.data(), verdixBytes);
    // The Tarvel part begins right after a full Verdix part, so with Tarvel a short Verdix part
    // cannot be an older record and the load fails.
    if (m_tarvel && (verdixBytes < VERDIX_RECORD_SIZE || !reader.Bytes(tarvel.data(), TARVEL_RECORD_SIZE))) {
        ZeroArrays();
        return false;
    }
    return true;
}

// The Tarvel part keeps its content here; only a load or ZeroArrays replaces it.
void VerdixStore::ResetKind()
{
    const auto reset = VerdixRecordReset();
    std::copy(reset.begin(), reset.end(), verdix.begin());
}

void VerdixStore::ZeroArrays()
{
    ResetKind();
    if (m_tarvel) {
        const auto image = TarvelRecordReset();
        std::copy(image.begin(), image.end(), tarvel.begin());
    }
}

void VerdixStore::ListArrays(KindArrayLists& lists)
{
    lists = KindArrayLists{};
    if (!m_tarvel)
        lists.ints.push_back(reinterpret_cast<std::int32_t*>(verdix.data()));
}

// ---- motor current, density -------------------------------------------------------------------------

// Motor-current record, 56 bytes: fourteen 32-bit words written as they stand.
bool McaStore::Save(Stream& stream, std::int32_t, std::uint32_t& written)
{
    written = 0;
    return WriteBytes(stream, reinterpret_cast<const std::uint8_t*>(record.data()), MCA_RECORD_SIZE, written);
}

// Accepts any length: missing words stay 0, bytes beyond the 56 known ones are ignored, and the
// result is always true.
bool McaStore::Load(const KindBlockSource&, std::span<const std::uint8_t> data)
{
    record.fill(0);
    // A shorter record is an older one: what it lacks stays zero.
    const std::size_t bytes = std::min(data.size(), MCA_RECORD_SIZE);
    if (bytes != 0)
        std::memcpy(record.data(), data.data(), bytes);
    return true;
}

void McaStore::ListArrays(KindArrayLists& lists)
{
    lists = KindArrayLists{};
    lists.unsigneds.push_back(record.data());
}

std::int32_t DensityStore::DataSize(std::int32_t) const { return static_cast<std::int32_t>(histogram.StoredSize()); }

bool DensityStore::Save(Stream& stream, std::int32_t, std::uint32_t& written)
{
    written = 0;
    // The histogram writes itself and reports no size, so the byte count is taken from how far the
    // stream position moved.
    const std::int64_t before = stream.Position();
    if (!histogram.Write(stream))
        return false;
    written = static_cast<std::uint32_t>(stream.Position() - before);
    return true;
}

bool DensityStore::Load(const KindBlockSource& source, std::span<const std::uint8_t> data)
{
    histogram.Clear();
    // A data part of at most 4 bytes is taken as an empty histogram, which is a valid result and
    // not a failure.
    if (source.header.dataBytes <= 4)
        return true;
    // The stream attaches to a vector it can change, while `data` is read-only, hence the copy. It
    // is declared before the stream so that it outlives it.
    std::vector<std::uint8_t> copy(data.begin(), data.end());
    StreamMem stream;
    if (!stream.AttachVector(&copy) || !histogram.Read(stream)) {
        // A failed read may have filled the histogram in part; it is emptied so that no partial
        // counts remain.
        histogram.Clear();
        return false;
    }
    return true;
}

// ---- record ----------------------------------------------------------------------------------------

void RecordStore::ResetKind()
{
    for (auto& description : descriptions)
        description.fill(0);
    for (auto& entry : entries)
        entry.fill(0);
    lastEntry.fill(0);
    recordedTime = 0;
    flag = 0;
}

// Zeroes only the first element of each description and entry; the rest of their content, the
// recorded time and `flag` stay, unlike in ResetKind.
void RecordStore::ClearChannelFlags()
{
    for (auto& description : descriptions)
        description[0] = 0;
    for (auto& entry : entries)
        entry[0] = 0;
    lastEntry[0] = 0;
}

}  // namespace k6120
