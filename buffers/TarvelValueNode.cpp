/*
 * Writes and reads the value tree of Tarvel points as a flat run of framed records. A walk starts
 * at a node's Serialize or Copy: point nodes fetch the record of their data buffer, parent nodes
 * walk their children and fold the returned records into their own, and then the node adds its own
 * frame. The record handed up the tree is the plain one, while the frame holds a normalised copy,
 * so parents merge values that are not normalised. The readers do not rebuild the tree: one frame
 * loop looks up a destination by id, and the two forms differ only in how a record is decoded.
 */
#include "buffers/TarvelValueNode.hpp"

#include "buffers/BufferKinds.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/Stream.hpp"

#include <array>
#include <cstring>

namespace k6120 {

namespace {

constexpr char START_MARK[4] = {'k', 'v', 'l', 'o'};
constexpr char END_MARK[4] = {'o', 'l', 'v', 'k'};

void AppendBytes(std::vector<std::uint8_t>& bytes, const void* data, std::size_t count)
{
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), begin, begin + count);
}

// A failed read leaves the error as the stream has it; only a mark with the wrong bytes is stored
// here as CorruptedData.
bool ReadMark(Stream& stream, const char (&mark)[4])
{
    char read[4];
    if (!stream.Read(read, 4)) {
        return false;
    }
    if (std::memcmp(read, mark, 4) != 0) {
        stream.error = FileErrorCode::CorruptedData;
        return false;
    }
    return true;
}

// The frame loop shared by both forms; `readRecord` reads one record into its argument.
template <class ReadRecord>
bool ReadFrames(Stream& stream, const std::map<std::int32_t, TarvelValueRecord*>& destinations, ReadRecord readRecord)
{
    TarvelValueRecord scratch;
    for (;;) {
        // The end is accepted only here, between two frames, so a payload cut off inside a frame
        // does not count as complete.
        const std::int64_t position = stream.Position();
        const std::int64_t size = stream.Size();
        if (position < 0 || size < 0) {
            stream.error = FileErrorCode::Read;
            return false;
        }
        if (position == size) {
            return true;
        }
        std::int32_t id = 0;
        if (!ReadMark(stream, START_MARK) || !stream.Read(&id, 4)) {
            return false;
        }
        // A record without a destination is still decoded, into scratch, because that moves the
        // stream on to the end mark and the next frame. If an id occurs twice, the later frame
        // overwrites the earlier one. Destinations filled before a failure keep their new values.
        const auto found = destinations.find(id);
        TarvelValueRecord* destination =
            found != destinations.end() && found->second != nullptr ? found->second : &scratch;
        if (!readRecord(*destination) || !ReadMark(stream, END_MARK)) {
            return false;
        }
    }
}

}  // namespace

void TarvelValueNode::WriteFrame(Stream& stream) const
{
    const TarvelValueRecord sent = record.NormalisedCopy();
    // Write errors stay in the stream; the caller judges the payload by them.
    if (stream.Write(START_MARK, 4) && stream.Write(&id, 4) && sent.Write(stream)) {
        stream.Write(END_MARK, 4);
    }
}

void TarvelValueNode::CopyFrame(std::vector<std::uint8_t>& bytes) const
{
    const TarvelValueRecord sent = record.NormalisedCopy();
    bytes.reserve(bytes.size() + TARVEL_FRAME_SIZE);
    AppendBytes(bytes, START_MARK, 4);
    AppendBytes(bytes, &id, 4);
    sent.WriteRaw(bytes);
    AppendBytes(bytes, END_MARK, 4);
}

// ---- parent ---------------------------------------------------------------------------------

const TarvelValueRecord& TarvelValueParentNode::Serialize(Stream& stream)
{
    // Without children the record keeps its defaults.
    for (std::size_t i = 0; i < children.size(); ++i) {
        const TarvelValueRecord& child = children[i]->Serialize(stream);
        // The first child replaces the record, which also discards the result of the previous
        // walk. Merging it into a default record would lose its speed, since Merge drops a speed
        // that differs, and would add the default's flags.
        if (i == 0) {
            record = child;
        } else {
            record.Merge(child);
        }
    }
    WriteFrame(stream);
    return record;
}

const TarvelValueRecord& TarvelValueParentNode::Copy(std::vector<std::uint8_t>& bytes)
{
    for (std::size_t i = 0; i < children.size(); ++i) {
        const TarvelValueRecord& child = children[i]->Copy(bytes);
        if (i == 0) {
            record = child;
        } else {
            record.Merge(child);
        }
    }
    // The own frame comes after those of the children: a root with two points gives 3 * 2256 =
    // 6768 bytes, with the root's frame at offset 4512.
    CopyFrame(bytes);
    return record;
}

// ---- point ----------------------------------------------------------------------------------

TarvelValuePointNode::TarvelValuePointNode(DataBufferTarvel* tarvelBuffer)
    : TarvelValueNode(tarvelBuffer != nullptr ? static_cast<std::int32_t>(tarvelBuffer->GetPointId()) : 0),
      buffer(tarvelBuffer)
{
}

void TarvelValuePointNode::Refresh()
{
    // A point over a measurement of another kind has no buffer: it keeps its empty record.
    if (buffer == nullptr) {
        return;
    }
    // The lock covers only the copy into the node's record; the frame is built and written from
    // that copy after the buffer is free again.
    buffer->Lock();
    record = buffer->GetTarvelRecord();
    buffer->Unlock();
}

const TarvelValueRecord& TarvelValuePointNode::Serialize(Stream& stream)
{
    Refresh();
    WriteFrame(stream);
    return record;
}

const TarvelValueRecord& TarvelValuePointNode::Copy(std::vector<std::uint8_t>& bytes)
{
    Refresh();
    CopyFrame(bytes);
    return record;
}

// ---- payload readers ------------------------------------------------------------------------

bool ReadTarvelNodeRecords(Stream& stream, std::map<std::int32_t, TarvelValueRecord*> destinations)
{
    return ReadFrames(stream, destinations, [&](TarvelValueRecord& record) { return record.Read(stream); });
}

bool ReadTarvelNodeRecordsRaw(Stream& stream, std::map<std::int32_t, TarvelValueRecord*> destinations)
{
    std::array<std::uint8_t, TarvelValueRecord::SerializedSize> bytes{};
    return ReadFrames(stream, destinations, [&](TarvelValueRecord& record) {
        // The bytes are fetched completely before decoding starts, so a failed read leaves the
        // destination untouched. The stream form differs here: its Read resets the destination
        // first.
        return stream.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) && record.ReadRaw(bytes);
    });
}

}  // namespace k6120
