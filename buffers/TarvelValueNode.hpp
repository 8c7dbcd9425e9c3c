#pragma once

#include "buffers/TarvelValueRecord.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace k6120 {

class DataBufferTarvel;
class Stream;

// The value tree of the Tarvel points of an installation: parent nodes (root, machines, machine
// parts) merge their children's records, point nodes read their data buffer's record. A walk
// writes the whole tree as framed node records in depth-first post-order, each node after its
// descendants, siblings in definition order, the root last. Only one walk may run over a tree
// at a time (the nodes' records are working storage without a lock).
//
// Framed node record, 2256 bytes:
//   0 "kvlo"   4 i32 node id   8 the normalised record (2244)   2252 "olvk"
inline constexpr std::uint32_t TARVEL_FRAME_SIZE = 4 + 4 + TarvelValueRecord::SerializedSize + 4;

class TarvelValueNode {
public:
    virtual ~TarvelValueNode() = default;

    // Writes the subtree in the stream form; answers the node's record (not normalised).
    // Errors stay in the stream's error.
    virtual const TarvelValueRecord& Serialize(Stream& stream) = 0;
    // Appends the subtree in the raw form.
    virtual const TarvelValueRecord& Copy(std::vector<std::uint8_t>& bytes) = 0;

    std::int32_t id = 0;
    TarvelValueRecord record{};

protected:
    explicit TarvelValueNode(std::int32_t nodeId) : id(nodeId) {}
    // The framed normalised record of this node.
    void WriteFrame(Stream& stream) const;
    void CopyFrame(std::vector<std::uint8_t>& bytes) const;
};

class TarvelValueParentNode : public TarvelValueNode {
public:
    explicit TarvelValueParentNode(std::int32_t nodeId) : TarvelValueNode(nodeId) {}

    void AddChild(std::shared_ptr<TarvelValueNode> child) { children.push_back(std::move(child)); }

    const TarvelValueRecord& Serialize(Stream& stream) override;
    const TarvelValueRecord& Copy(std::vector<std::uint8_t>& bytes) override;

    std::vector<std::shared_ptr<TarvelValueNode>> children;
};

class TarvelValuePointNode : public TarvelValueNode {
public:
    // Id = the buffer's point id (0 without a buffer); the buffer is not owned and must outlive
    // the node.
    explicit TarvelValuePointNode(DataBufferTarvel* tarvelBuffer);

    const TarvelValueRecord& Serialize(Stream& stream) override;
    const TarvelValueRecord& Copy(std::vector<std::uint8_t>& bytes) override;

    DataBufferTarvel* buffer = nullptr;

private:
    // The buffer's record, copied under the buffer's lock.
    void Refresh();
};

// Reads a value-tree payload from the stream position to its end: each frame's record goes to
// the destination its id maps to; absent ids and null destinations are read and dropped. True
// when the whole stream was consumed; a mark other than "kvlo"/"olvk" stores 30 in the stream.
bool ReadTarvelNodeRecords(Stream& stream, std::map<std::int32_t, TarvelValueRecord*> destinations);
// The same for the raw form (each record taken as its 2244 bytes).
bool ReadTarvelNodeRecordsRaw(Stream& stream, std::map<std::int32_t, TarvelValueRecord*> destinations);

}  // namespace k6120
