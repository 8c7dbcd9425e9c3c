/*
 * Holds the values of one Tarvel point or of a merged group, and turns them into bytes and back.
 * Write and Read use nested chunks on a stream, WriteRaw and ReadRaw a plain byte run; both go
 * through speed, overall values, blocks and overall status in the same order, which must stay
 * equal on the writing and reading sides. Finalize completes a filled record by deriving times,
 * statuses and shared fields from its blocks. Merge folds one record into another, and
 * NormalisedCopy gives the form to be sent without changing the record itself.
 */
#include "buffers/TarvelValueRecord.hpp"

#include "storage/StreamChunk.hpp"
#include "units/NoValue.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>

namespace k6120 {

namespace {

// Appends the object's bytes in the machine's own byte order. The argument's type alone decides
// the width, so changing a field's type changes the layout; T must be trivially copyable.
template <class T>
void PutRecordValue(std::vector<std::uint8_t>& out, const T& value)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// NaN never equals itself, so without the second test a record holding NaN would differ from its
// own copy.
bool RecordSameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

// ---- TarvelOverallValue --------------------------------------------------------------------

TarvelOverallValue::TarvelOverallValue() : value(NoValue()) {}

bool TarvelOverallValue::Write(Stream& stream) const
{
    StreamChunkWriter w;
    // The size counts its own field too: 4 + 8 + 4 + 4 + 8 = 28.
    return w.Begin(stream, SerializedSize) && w.WriteValue(value) && w.WriteValue(flags) && w.WriteValue(pointId) &&
           w.WriteValue(time.ticks) && w.End();
}

bool TarvelOverallValue::Read(Stream& stream)
{
    *this = TarvelOverallValue();
    // The reset above means that a read which fails halfway leaves defaults in the fields it did
    // not reach, not values from earlier use.
    StreamChunkReader r;
    return r.Begin(stream) && r.ReadValue(value) && r.ReadValue(flags) && r.ReadValue(pointId) &&
           r.ReadValue(time.ticks) && r.End();
}

void TarvelOverallValue::WriteRaw(std::vector<std::uint8_t>& out) const
{
    PutRecordValue(out, SerializedSize);
    PutRecordValue(out, value);
    PutRecordValue(out, flags);
    PutRecordValue(out, pointId);
    PutRecordValue(out, time.ticks);
}

bool TarvelOverallValue::ReadRaw(TarvelRawReader& in)
{
    // The size is taken only to step over its four bytes. Nothing is reset beforehand, so after a
    // failure the remaining fields keep their old content.
    std::uint32_t size = 0;
    return in.Get(size) && in.Get(value) && in.Get(flags) && in.Get(pointId) && in.Get(time.ticks);
}

bool operator==(const TarvelOverallValue& a, const TarvelOverallValue& b)
{
    return RecordSameDouble(a.value, b.value) && a.flags == b.flags && a.pointId == b.pointId && a.time == b.time;
}

// ---- TarvelValueRecord ---------------------------------------------------------------------

bool TarvelValueRecord::Write(Stream& stream) const
{
    StreamChunkWriter w;
    // The record's chunk stays open while the speed, overall values and blocks write chunks of
    // their own inside it; it is closed after the status.
    if (!w.Begin(stream, SerializedSize) || !speed.Write(stream)) {
        return false;
    }
    for (const auto& value : overall) {
        if (!value.Write(stream)) {
            return false;
        }
    }
    for (const auto& block : blocks) {
        if (!block.Write(stream)) {
            return false;
        }
    }
    return w.WriteValue(overallStatus) && w.End();
}

bool TarvelValueRecord::Read(Stream& stream)
{
    *this = TarvelValueRecord();
    StreamChunkReader r;
    if (!r.Begin(stream) || !r.ReadNested([&](Stream& s) { return speed.Read(s); })) {
        return false;
    }
    for (auto& value : overall) {
        if (!r.ReadNested([&](Stream& s) { return value.Read(s); })) {
            return false;
        }
    }
    for (auto& block : blocks) {
        if (!r.ReadNested([&](Stream& s) { return block.Read(s); })) {
            return false;
        }
    }
    return r.ReadValue(overallStatus) && r.End();
}

void TarvelValueRecord::WriteRaw(std::vector<std::uint8_t>& out) const
{
    out.reserve(out.size() + SerializedSize);
    // The parts add up to the size written here: 4 for this field, 28 for the speed, 3 * 28
    // overall, 6 * 354 for the blocks and 4 for the status make 2244.
    PutRecordValue(out, SerializedSize);
    speed.WriteRaw(out);
    for (const auto& value : overall) {
        value.WriteRaw(out);
    }
    for (const auto& block : blocks) {
        block.WriteRaw(out);
    }
    PutRecordValue(out, overallStatus);
}

bool TarvelValueRecord::ReadRaw(std::span<const std::uint8_t> bytes)
{
    // Bytes beyond 2244 are ignored. The minimum is needed because first() must not be asked for
    // more bytes than the span has.
    TarvelRawReader in{bytes.first(std::min<std::size_t>(bytes.size(), SerializedSize))};
    std::uint32_t size = 0;
    if (!in.Get(size) || !speed.ReadRaw(in)) {
        return false;
    }
    for (auto& value : overall) {
        if (!value.ReadRaw(in)) {
            return false;
        }
    }
    for (auto& block : blocks) {
        if (!block.ReadRaw(in)) {
            return false;
        }
    }
    return in.Get(overallStatus);
}

bool TarvelValueRecord::Finalize()
{
    const platform::FileTime machineTime = blocks[TARVEL_MACHINE].live.time;
    speed.time = machineTime;
    for (auto& value : overall) {
        value.time = machineTime;
    }
    bool usable = true;
    overallStatus = 0;
    for (auto& block : blocks) {
        // The call has to stand before the test of `used`: the other way round, unused blocks
        // would not be finalised at all. An unused block that fails does not make the record
        // unusable.
        if (!block.Finalize() && block.used) {
            usable = false;
        }
        // Read after the block's Finalize, which settles the live status. Starting from 0, live
        // statuses of -1, 2 and 1 give 2, and negative ones alone give 0.
        overallStatus = std::max(overallStatus, block.live.status);
    }
    // Unbalance, looseness and misalignment share one source: the last used of the three.
    const TarvelValueBlock* source = nullptr;
    // There is no break, so a later used block replaces an earlier one. With unbalance and
    // misalignment used, misalignment is the source and only looseness is filled from it.
    for (std::size_t i : {TARVEL_UNBALANCE, TARVEL_LOOSENESS, TARVEL_MISALIGNMENT}) {
        if (blocks[i].used) {
            source = &blocks[i];
        }
    }
    if (source != nullptr) {
        for (std::size_t i : {TARVEL_UNBALANCE, TARVEL_LOOSENESS, TARVEL_MISALIGNMENT}) {
            TarvelValueBlock& block = blocks[i];
            if (!block.used) {
                block.live.time = source->live.time;
                block.live.flags = source->live.flags;
                block.severity = source->severity;
            }
        }
    }
    return usable;
}

bool TarvelValueRecord::Finalize(bool& reported)
{
    const bool usable = Finalize();
    // `reported` belongs to the caller and is not cleared here, so later failures show only in the
    // return value until the caller resets it.
    if (!usable && !reported) {
        reported = true;
        appLog.WriteFormatted(1, L"TarvelValueRecord::Finalize: point %d has no usable 100 %% reference",
                              blocks[TARVEL_MACHINE].pointId);
    }
    return usable;
}

TarvelValueRecord TarvelValueRecord::NormalisedCopy() const
{
    // Working on a copy keeps the original values available for a later Merge.
    TarvelValueRecord copy = *this;
    for (auto& block : copy.blocks) {
        block.Normalise();
    }
    return copy;
}

void TarvelValueRecord::Merge(const TarvelValueRecord& other)
{
    // Exact comparison: children that disagree (or hold NaN) leave the parent without a speed.
    if (!(speed.value == other.speed.value)) {
        // This also resets the speed's flags, point id and time. The loss is final over several
        // merges: speeds of 1500, 1480 and 1500 leave no value, as the third no longer matches.
        speed = TarvelOverallValue();
    }
    for (std::size_t i = 0; i < overall.size(); ++i) {
        TarvelOverallValue& mine = overall[i];
        const TarvelOverallValue& theirs = other.overall[i];
        // Combined before the assignment below, which would overwrite the flags of this side. For
        // example, 3.0 with flags 1 and 4.5 with flags 4 give 4.5 with flags 5, along with the
        // time and point id of the 4.5.
        const std::uint32_t flags = mine.flags | theirs.flags;
        if (HasValue(theirs.value) && (IsNoValue(mine.value) || theirs.value > mine.value)) {
            mine = theirs;
        }
        mine.flags = flags;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        TarvelValueBlock& mine = blocks[i];
        const TarvelValueBlock& theirs = other.blocks[i];
        const std::uint32_t flags = mine.live.flags | theirs.live.flags;
        // An unused block never wins, and a used one replaces an unused one even without a live
        // value. Between two used blocks the larger live value wins, and a tie keeps the present
        // block. The winner is taken whole, so its severity and point id stay with its values.
        if (theirs.used &&
            (!mine.used ||
             (HasValue(theirs.live.live) && (IsNoValue(mine.live.live) || theirs.live.live > mine.live.live)))) {
            mine = theirs;
        }
        mine.live.flags = flags;
    }
    overallStatus = std::max(overallStatus, other.overallStatus);
}

void TarvelValueRecord::SetPointId(std::int32_t id)
{
    // The id is stored in each value and block, not once per record, so after a merge each of them
    // still tells which point it came from.
    speed.pointId = id;
    for (auto& value : overall) {
        value.pointId = id;
    }
    for (auto& block : blocks) {
        block.pointId = id;
    }
}

void TarvelValueRecord::SetSeverities(const TarvelSeverity& machine, const TarvelSeverity& bearing)
{
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].severity = i == TARVEL_BEARING ? bearing : machine;
    }
}

void TarvelValueRecord::MarkStopped()
{
    // For the speed and the overall values this replaces the flags instead of adding to them;
    // their values, times and point ids stay.
    speed.MarkStopped();
    for (auto& value : overall) {
        value.MarkStopped();
    }
    for (auto& block : blocks) {
        block.MarkStopped();
    }
}

void TarvelValueRecord::MarkNotStarted()
{
    speed.MarkNotStarted();
    for (auto& value : overall) {
        value.MarkNotStarted();
    }
    for (auto& block : blocks) {
        block.MarkNotStarted();
    }
}

bool operator==(const TarvelValueRecord& a, const TarvelValueRecord& b)
{
    return a.speed == b.speed && a.overall == b.overall && a.blocks == b.blocks && a.overallStatus == b.overallStatus;
}

}  // namespace k6120
