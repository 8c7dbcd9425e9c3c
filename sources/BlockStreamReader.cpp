#include "sources/BlockStreamReader.hpp"

#include <algorithm>
#include <cstring>

BlockStreamReader::BlockStreamReader(BlockDecoder& decoder) : m_decoder(decoder) { Reset(); }

void BlockStreamReader::Reset()
{
    m_blockSize = static_cast<std::size_t>(m_decoder.GetBlockSize());
    m_buffer.assign(2 * m_blockSize, 0);
    m_size = 0;
    m_searching = false;
    m_searchedTo = 0;
}

void BlockStreamReader::Drop(std::size_t count)
{
    count = std::min(count, m_size);
    std::memmove(m_buffer.data(), m_buffer.data() + count, m_size - count);
    m_size -= count;
    m_searchedTo = m_searchedTo > count ? m_searchedTo - count : 0;
}

std::size_t BlockStreamReader::FindTrailer(std::size_t from) const
{
    if (m_size < BLOCK_TRAILER_SIZE) {
        return m_size;
    }
    const std::size_t last = m_size - BLOCK_TRAILER_SIZE;
    for (std::size_t at = from; at <= last; ++at) {
        // Only where the mark's first byte stands can a trailer begin.
        const void* mark = std::memchr(m_buffer.data() + at, TRAILER_MARK[0], last - at + 1);
        if (mark == nullptr) {
            break;
        }
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - m_buffer.data());
        if (CheckTrailer(m_buffer.data() + at) == TRAILER_OK) {
            return at;
        }
    }
    return m_size;
}

int BlockStreamReader::Push(std::span<const std::uint8_t> bytes)
{
    int decoded = 0;
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), m_buffer.size() - m_size);
        std::memcpy(m_buffer.data() + m_size, bytes.data(), take);
        m_size += take;
        bytes = bytes.subspan(take);
        decoded += ProcessBuffered();
    }
    return decoded;
}

int BlockStreamReader::ProcessBuffered()
{
    int decoded = 0;
    std::size_t offset = 0;
    for (;;) {
        const std::size_t available = m_size - offset;
        if (!m_searching) {
            if (available < m_blockSize) {
                break;
            }
            const std::span<const std::uint8_t> block(m_buffer.data() + offset, m_blockSize);
            const BlockDecoder::Rejection result = m_decoder.DecodeChecked(block);
            if (result == BlockDecoder::Rejection::None) {
                ++decoded;
                ++m_decoded;
                offset += m_blockSize;
                continue;
            }
            if (result != BlockDecoder::Rejection::Mark) {
                // The framing holds: only this block is lost.
                m_droppedBytes += m_blockSize;
                offset += m_blockSize;
                continue;
            }
            ++m_resyncs;
            m_searching = true;
        }
        // Framing lost: find the next valid trailer. When the block ending there starts after
        // the damaged one, the framing held and that block is read; else the stream starts again
        // right after the trailer.
        const std::size_t trailer = FindTrailer(std::max(offset + 1, m_searchedTo));
        if (trailer == m_size) {
            if (m_size < m_buffer.size()) {
                // Wait for more bytes; the search goes on after the starts looked at.
                m_searchedTo = m_size >= BLOCK_TRAILER_SIZE ? m_size - BLOCK_TRAILER_SIZE + 1 : 0;
                break;
            }
            // A whole buffer without a trailer: keep only what may begin one.
            const std::size_t keep = BLOCK_TRAILER_SIZE - 1;
            if (m_size - keep > offset) {
                m_droppedBytes += m_size - keep - offset;
                offset = m_size - keep;
            }
            m_searchedTo = 0;
            break;
        }
        m_searchedTo = 0;
        const std::size_t end = trailer + BLOCK_TRAILER_SIZE;
        const std::size_t resume = end >= offset + 1 + m_blockSize ? end - m_blockSize : end;
        m_droppedBytes += resume - offset;
        offset = resume;
        m_searching = false;
    }
    Drop(offset);
    return decoded;
}
