#pragma once

#include "settings/BoundedRead.hpp"
#include "settings/DataType.hpp"
#include "settings/EmbeddedBlocks.hpp"
#include "storage/Stream.hpp"
#include "storage/StreamChunk.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

// The conditioned measurement entries of a Tarvel script header: a measurement definition bound
// to a value condition (a name text, a type and one or two limits). The condition is also what
// the buffers of single-value measurements evaluate against their current value.
//
// The entry is a template over the measurement definition record so that it can be built and
// tested before that record's family lands; TarvelTypes (settings/TarvelScript.hpp) names the
// real record. Definition: default-constructible with its defaults, copyable,
// bool Read(Stream&), bool Write(Stream&), std::uint32_t GetStoredSize() const,
// bool Equals(const Definition&) const.
namespace k6120 {

// Stored UTF-16 text: u32 byte count 2·n, then n code units, no terminator.
std::uint32_t StoredTextSize(const std::u16string& text);
bool WriteStoredText(StreamChunkWriter& writer, const std::u16string& text);
// The text bounded by the block it lies in (kept whole; the block bounds its length).
bool ReadStoredText(StreamChunkReader& reader, Stream& stream, std::u16string& text);
// Doubles are equal when both are NaN or when they are equal (the block helpers' comparison; the
// settings sources name it as well).
using blocks::EqualDoubles;

// Kinds whose single value can be tested by a condition.
bool IsConditionKind(std::int32_t kind);

// Condition types.
inline constexpr std::uint32_t CONDITION_NONE = 0;
inline constexpr std::uint32_t CONDITION_AT_MOST = 1;
inline constexpr std::uint32_t CONDITION_AT_LEAST = 2;
inline constexpr std::uint32_t CONDITION_WITHIN = 4;

// Block, 24 + stored name size bytes (28 for an empty name):
//   offset 0 u32 length, 4 u32 name byte count 2·n, 8 u16[n] name,
//          8+2n f64 limit, 16+2n u32 conditionType, 20+2n f64 upperLimit
struct TarvelCondition {
    std::uint32_t leadWord = 0;  // neither stored nor compared
    std::u16string name;
    double limit = 0.0;
    std::uint32_t conditionType = CONDITION_NONE;
    double upperLimit = DBL_MAX;

    // The defaults; `leadWord` keeps its value.
    void Reset();
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    std::uint32_t GetStoredSize() const { return 24 + StoredTextSize(name); }
    bool Equals(const TarvelCondition& other) const;

    // Whether a value meets the condition (type 0 always; an invalid value meets no other type;
    // unknown types never hold).
    bool Holds(double value) const;
    bool Holds(bool value) const;

    // The condition fields of a begun block (the entry reads and writes them inline too).
    bool ReadFields(StreamChunkReader& reader, Stream& stream);
    bool WriteFields(StreamChunkWriter& writer) const;
};

template <class Definition>
struct TarvelEntryT {
    std::uint32_t leadWord = 0;  // neither stored nor compared
    Definition definition{};
    TarvelCondition condition{};

    // The entry of a fresh export: a reset definition prepared as a measurement of the overall
    // kind by `prepare` (code page, item kind, overall kind block, valid), and the default
    // condition (its `leadWord` kept).
    template <class Prepare>
    TarvelEntryT& Reset(Prepare&& prepare)
    {
        definition = Definition{};
        prepare(definition);
        condition.Reset();
        return *this;
    }

    // Block: u32 length = BlockSize, the definition block, the condition block (nested).
    std::uint32_t BlockSize() const { return definition.GetStoredSize() + condition.GetStoredSize() + 4; }
    std::uint32_t GetStoredSize() const { return BlockSize(); }

    // Starts from the defaults; a block that ends after the definition keeps the default
    // condition.
    bool Read(Stream& stream)
    {
        *this = TarvelEntryT{};
        StreamChunkReader outer;
        if (!outer.Begin(stream)) {
            return false;
        }
        std::int64_t position = stream.Position();
        if (position < 0) {
            return false;
        }
        if (position < outer.EndPosition() && !definition.Read(stream)) {
            return false;
        }
        position = stream.Position();
        if (position < 0) {
            return false;
        }
        if (position >= outer.EndPosition()) {
            return outer.End();
        }
        condition = TarvelCondition{};
        if (!condition.Read(stream)) {
            return false;
        }
        return outer.End();
    }

    bool Write(Stream& stream)
    {
        StreamChunkWriter outer;
        return outer.Begin(stream, BlockSize()) && definition.Write(stream) && condition.Write(stream) &&
               outer.End();
    }

    bool Equals(const TarvelEntryT& other) const
    {
        return definition.Equals(other.definition) && condition.Equals(other.condition);
    }
};

}  // namespace k6120
