#pragma once

#include "sources/BlockDecoder.hpp"

#include <cstdint>
#include <span>
#include <vector>

// Cuts a continuous sample stream (the front-end's ring blocks of any size) into sample blocks
// and hands each to the decoder through its trailer check. A block with a wrong XOR is dropped
// and the stream goes on at the next block; a wrong mark means the framing is lost, so the
// reader looks for the next valid trailer and starts again right after it. Pushing allocates
// nothing once Reset sized the buffer.
class BlockStreamReader {
public:
    explicit BlockStreamReader(BlockDecoder& decoder);

    // Sizes the buffer for the decoder's current block size and forgets buffered bytes.
    void Reset();
    // The number of blocks decoded from these bytes.
    int Push(std::span<const std::uint8_t> bytes);

    std::uint64_t GetDecodedCount() const { return m_decoded; }
    std::uint64_t GetResyncCount() const { return m_resyncs; }
    std::uint64_t GetDroppedBytes() const { return m_droppedBytes; }
    std::size_t GetBufferedBytes() const { return m_size; }

private:
    int ProcessBuffered();
    void Drop(std::size_t count);
    // The first start from `from` on where a valid trailer stands; m_size when there is none.
    std::size_t FindTrailer(std::size_t from) const;

    BlockDecoder& m_decoder;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_size = 0;
    std::size_t m_blockSize = 0;
    bool m_searching = false;
    // While searching: the trailer starts before this were looked at by an earlier push, so
    // bytes arriving in small pieces are searched once, not again with every piece.
    std::size_t m_searchedTo = 0;
    std::uint64_t m_decoded = 0;
    std::uint64_t m_resyncs = 0;
    std::uint64_t m_droppedBytes = 0;
};
