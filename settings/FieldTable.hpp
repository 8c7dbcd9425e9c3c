#pragma once

#include "settings/NestedRecords.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/StreamChunk.hpp"
#include "units/MeasWindow.hpp"
#include "units/Unit.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

// One field table per settings record drives its block reader, block writer, stored size and
// equality, so the four cannot drift apart. A table lists the record's members in stored order;
// the C++ type of a member gives its stored width:
//
//   bool                 1 byte, a stored value above 1 reads as 1
//   u8 / i8              1 byte, as stored
//   u16                  2 bytes
//   i32 / u32 / f32      4 bytes (enumerations are 32-bit integers)
//   f64                  8 bytes
//   std::array<T, n>     n fields of T, each bounded on its own
//   a nested record      its own length-prefixed block (NestedBlock<T> below)
//
// Flags mark members that are compared but not stored (or the reverse), the reserved words that
// are stored as empty blocks, and the legacy copies that the reader and writer keep in step.
namespace k6120::fieldtable {

enum FieldFlags : unsigned {
    NOT_COMPARED = 1U << 0,
    NOT_STORED = 1U << 1,
    // A u32 reserved word stored as an empty block (its length word 4).
    EMPTY_BLOCK = 1U << 2,
    NUM_AVG = 1U << 3,
    NUM_AVG_LEGACY = 1U << 4,
    LOWPASS = 1U << 5,
    LOWPASS_LEGACY = 1U << 6,
    FS = 1U << 7,
    RESOLUTION = 1U << 8,
    RESOLUTION_LEGACY = 1U << 9,
};

// `Count` > 0: an enumeration with that many values; a value not below it (signed) is read and
// written as 0. `Condition`: a bool member; the field is compared only when both records set it.
template <auto Member, unsigned Flags = 0, int Count = 0, auto Condition = nullptr>
struct Field {
    static constexpr auto member = Member;
    static constexpr unsigned flags = Flags;
    static constexpr int count = Count;
    static constexpr auto condition = Condition;
};

template <class... F>
struct Fields {};

// Specialised per record next to its reader: `using type = Fields<...>;` and optionally
// `static void BeforeWrite(T&)` for values a writer refreshes in the record first.
template <class T>
struct RecordLayout;

// How a nested record is read, written, sized and compared. Records of this folder provide
// Read(Stream&), Write(Stream&), STORED_SIZE and Equals; the unit and the window use the block
// helpers of NestedRecords.hpp.
template <class T>
struct NestedBlock {
    static constexpr std::uint32_t size = T::STORED_SIZE;
    static bool Read(Stream& stream, T& value) { return value.Read(stream); }
    static bool Write(Stream& stream, T& value) { return value.Write(stream); }
    static bool Equal(const T& a, const T& b) { return a.Equals(b); }
};

template <>
struct NestedBlock<Unit> {
    static constexpr std::uint32_t size = UNIT_RECORD_SIZE;
    static bool Read(Stream& stream, Unit& value) { return ReadUnitBlock(stream, value); }
    static bool Write(Stream& stream, Unit& value) { return WriteUnitBlock(stream, value); }
    static bool Equal(const Unit& a, const Unit& b) { return a == b; }
};

template <>
struct NestedBlock<MeasWindow> {
    static constexpr std::uint32_t size = WINDOW_RECORD_SIZE;
    static bool Read(Stream& stream, MeasWindow& value) { return ReadWindowBlock(stream, value); }
    static bool Write(Stream& stream, MeasWindow& value) { return WriteWindowBlock(stream, value); }
    static bool Equal(const MeasWindow& a, const MeasWindow& b) { return a == b; }
};

template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

template <class T>
constexpr bool IsScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <class T>
using MemberType = std::remove_cvref_t<T>;

// ---- stored size ----

template <class T>
constexpr std::uint32_t StoredWidthOf()
{
    if constexpr (IsStdArray<T>::value) {
        return static_cast<std::uint32_t>(std::tuple_size_v<T>) * StoredWidthOf<typename T::value_type>();
    } else if constexpr (IsScalar<T>) {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
        return static_cast<std::uint32_t>(sizeof(T));
    } else {
        return NestedBlock<T>::size;
    }
}

template <class R, class F>
constexpr std::uint32_t FieldStoredWidth()
{
    if constexpr ((F::flags & NOT_STORED) != 0) {
        return 0;
    } else if constexpr ((F::flags & EMPTY_BLOCK) != 0) {
        return 4;
    } else {
        return StoredWidthOf<MemberType<decltype(std::declval<R&>().*F::member)>>();
    }
}

template <class R, class... F>
constexpr std::uint32_t BlockSize(Fields<F...>)
{
    return (4U + ... + FieldStoredWidth<R, F>());
}

// Length of the block of R: the length word and every stored field.
template <class R>
constexpr std::uint32_t StoredBlockSize()
{
    return BlockSize<R>(typename RecordLayout<R>::type{});
}

// ---- legacy copies ----

// Where the legacy-related members of one record are; filled while its fields are visited.
struct LegacyFields {
    std::uint32_t* numAvg = nullptr;
    std::uint8_t* numAvgLegacy = nullptr;
    float* lowpass = nullptr;
    float* lowpassLegacy = nullptr;
    bool lowpassStored = false;
    float* fs = nullptr;
    std::uint32_t* resolution = nullptr;
    std::uint8_t* resolutionLegacy = nullptr;
};

template <class F, class T>
void NoteLegacy(LegacyFields& legacy, T& field)
{
    if constexpr ((F::flags & NUM_AVG) != 0) {
        legacy.numAvg = &field;
    } else if constexpr ((F::flags & NUM_AVG_LEGACY) != 0) {
        legacy.numAvgLegacy = &field;
    } else if constexpr ((F::flags & LOWPASS) != 0) {
        legacy.lowpass = &field;
    } else if constexpr ((F::flags & LOWPASS_LEGACY) != 0) {
        legacy.lowpassLegacy = &field;
    } else if constexpr ((F::flags & FS) != 0) {
        legacy.fs = &field;
    } else if constexpr ((F::flags & RESOLUTION) != 0) {
        legacy.resolution = &field;
    } else if constexpr ((F::flags & RESOLUTION_LEGACY) != 0) {
        legacy.resolutionLegacy = &field;
    }
}

// After a block was read: the older copies fill what a shorter block did not store.
void ApplyReadLegacy(const LegacyFields& legacy);
// Before a block is written: the older copies are refreshed from the current values.
void RefreshLegacy(const LegacyFields& legacy);

// ---- reading ----

// A reserved word stored as an empty block: 0 by default; its stored length 4 or more skips
// length - 4 bytes, which must lie inside the parent block; 0 is accepted; 1 to 3 fail with 25.
bool ReadEmptyBlock(StreamChunkReader& reader, Stream& stream, std::uint32_t& field);

template <class T>
bool ReadScalar(StreamChunkReader& reader, T& field)
{
    if constexpr (std::is_same_v<T, bool>) {
        std::uint8_t byte = field ? 1 : 0;
        if (!reader.ReadValue(byte)) {
            return false;
        }
        field = byte != 0;
        return true;
    } else {
        return reader.ReadValue(field);
    }
}

template <class T>
bool ReadMember(StreamChunkReader& reader, T& field)
{
    if constexpr (IsStdArray<T>::value) {
        for (auto& element : field) {
            if (!ReadMember(reader, element)) {
                return false;
            }
        }
        return true;
    } else if constexpr (IsScalar<T>) {
        return ReadScalar(reader, field);
    } else {
        return reader.ReadNested([&field](Stream& nested) { return NestedBlock<T>::Read(nested, field); });
    }
}

template <class R, class F>
bool ReadField(StreamChunkReader& reader, Stream& stream, R& record, LegacyFields& legacy)
{
    auto& field = record.*F::member;
    using T = MemberType<decltype(field)>;
    NoteLegacy<F>(legacy, field);
    if constexpr ((F::flags & NOT_STORED) != 0) {
        return true;
    } else if constexpr ((F::flags & EMPTY_BLOCK) != 0) {
        static_assert(std::is_same_v<T, std::uint32_t>);
        return ReadEmptyBlock(reader, stream, field);
    } else if constexpr (F::count > 0) {
        const bool ok = ReadScalar(reader, field);
        if (static_cast<std::int32_t>(field) >= F::count) {
            field = T{};
        }
        return ok;
    } else {
        if constexpr ((F::flags & RESOLUTION) != 0) {
            field = 0;
        }
        if constexpr ((F::flags & LOWPASS) != 0) {
            const std::int64_t position = stream.Position();
            legacy.lowpassStored = position >= 0 && position < reader.EndPosition();
        }
        return ReadMember(reader, field);
    }
}

template <class R, class... F>
bool ReadFieldList(StreamChunkReader& reader, Stream& stream, R& record, LegacyFields& legacy, Fields<F...>)
{
    return (ReadField<R, F>(reader, stream, record, legacy) && ...);
}

// The fields of R inside an already begun block, in stored order, with the legacy fixes.
template <class R>
bool ReadFieldsOf(StreamChunkReader& reader, Stream& stream, R& record)
{
    LegacyFields legacy;
    if (!ReadFieldList(reader, stream, record, legacy, typename RecordLayout<R>::type{})) {
        return false;
    }
    ApplyReadLegacy(legacy);
    return true;
}

// A whole block of R at the stream position, read over R's defaults.
template <class R>
bool ReadBlock(Stream& stream, R& record)
{
    record = R{};
    StreamChunkReader reader;
    if (!reader.Begin(stream)) {
        return false;
    }
    return ReadFieldsOf(reader, stream, record) && reader.End();
}

// ---- writing ----

template <class T>
bool WriteMember(StreamChunkWriter& writer, Stream& stream, T& field)
{
    if constexpr (IsStdArray<T>::value) {
        for (auto& element : field) {
            if (!WriteMember(writer, stream, element)) {
                return false;
            }
        }
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        const std::uint8_t byte = field ? 1 : 0;
        return writer.WriteValue(byte);
    } else if constexpr (IsScalar<T>) {
        return writer.WriteValue(field);
    } else {
        return NestedBlock<T>::Write(stream, field);
    }
}

template <class R, class F>
bool WriteField(StreamChunkWriter& writer, Stream& stream, R& record)
{
    auto& field = record.*F::member;
    using T = MemberType<decltype(field)>;
    if constexpr ((F::flags & NOT_STORED) != 0) {
        return true;
    } else if constexpr ((F::flags & EMPTY_BLOCK) != 0) {
        field = 4;
        return writer.WriteEmpty();
    } else if constexpr (F::count > 0) {
        // The record keeps an out-of-range value; the block holds 0.
        const T stored = static_cast<std::int32_t>(field) >= F::count ? T{} : field;
        return writer.WriteValue(stored);
    } else {
        return WriteMember(writer, stream, field);
    }
}

template <class R, class... F>
void NoteLegacyList(R& record, LegacyFields& legacy, Fields<F...>)
{
    (NoteLegacy<F>(legacy, record.*F::member), ...);
}

template <class R, class... F>
bool WriteFieldList(StreamChunkWriter& writer, Stream& stream, R& record, Fields<F...>)
{
    return (WriteField<R, F>(writer, stream, record) && ...);
}

template <class R>
void PrepareWrite(R& record)
{
    if constexpr (requires { RecordLayout<R>::BeforeWrite(record); }) {
        RecordLayout<R>::BeforeWrite(record);
    }
    LegacyFields legacy;
    NoteLegacyList(record, legacy, typename RecordLayout<R>::type{});
    RefreshLegacy(legacy);
}

// The fields of R inside an already begun block (legacy copies refreshed first).
template <class R>
bool WriteFieldsOf(StreamChunkWriter& writer, Stream& stream, R& record)
{
    PrepareWrite(record);
    return WriteFieldList(writer, stream, record, typename RecordLayout<R>::type{});
}

// A whole block of R. The record is changed only in its legacy copies and reserved words.
template <class R>
bool WriteBlock(Stream& stream, R& record)
{
    StreamChunkWriter writer;
    return writer.Begin(stream, StoredBlockSize<R>()) && WriteFieldsOf(writer, stream, record) && writer.End();
}

// ---- equality ----

template <class T>
bool EqualMember(const T& a, const T& b)
{
    if constexpr (IsStdArray<T>::value) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!EqualMember(a[i], b[i])) {
                return false;
            }
        }
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        // Doubles of the settings records: two NaNs count as equal.
        return a == b || (std::isnan(a) && std::isnan(b));
    } else if constexpr (IsScalar<T>) {
        return a == b;
    } else {
        return NestedBlock<T>::Equal(a, b);
    }
}

template <class R, class F>
bool EqualField(const R& a, const R& b)
{
    if constexpr ((F::flags & NOT_COMPARED) != 0) {
        return true;
    } else {
        if constexpr (F::condition != nullptr) {
            if (!(a.*F::condition) || !(b.*F::condition)) {
                return true;
            }
        }
        return EqualMember(a.*F::member, b.*F::member);
    }
}

template <class R, class... F>
bool EqualFieldList(const R& a, const R& b, Fields<F...>)
{
    return (EqualField<R, F>(a, b) && ...);
}

template <class R>
bool EqualFields(const R& a, const R& b)
{
    return EqualFieldList(a, b, typename RecordLayout<R>::type{});
}

}  // namespace k6120::fieldtable
