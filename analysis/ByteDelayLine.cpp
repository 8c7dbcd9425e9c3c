/*
 * Sizes, clears and fills the ring behind a byte delay, whose one extra slot lets Push read the
 * oldest byte after writing.
 */
#include "analysis/ByteDelayLine.hpp"

#include <algorithm>
#include <climits>

void ByteDelayLine::Setup(std::int64_t length)
{
    const std::size_t size = (length >= INT_MAX || length < 0) ? 1 : static_cast<std::size_t>(length) + 1;
    m_bytes.assign(size, 0);
    m_position = 0;
}

void ByteDelayLine::Reset()
{
    std::fill(m_bytes.begin(), m_bytes.end(), 0);
    m_position = 0;
}

void ByteDelayLine::Fill(std::uint8_t byte) { std::fill(m_bytes.begin(), m_bytes.end(), byte); }
