#pragma once

#include <cstdint>
#include <vector>

// Delays a byte stream (tacho and flag bytes) by a fixed number of samples, so that it stays
// aligned with signals that went through filters of that delay.
class ByteDelayLine {
public:
    // length + 1 zero bytes; a length of INT_MAX or more (or below 0) keeps one byte (no delay).
    void Setup(std::int64_t length);
    // Stores the byte and gives the one pushed `length` calls earlier (0 at first).
    void Push(std::uint8_t byte, std::uint8_t& out)
    {
        m_bytes[m_position] = byte;
        if (++m_position == m_bytes.size()) {
            m_position = 0;
        }
        out = m_bytes[m_position];
    }
    void Reset();
    // Every byte of the line becomes `byte`: the input stood there before the first push.
    void Fill(std::uint8_t byte);
    std::size_t GetLength() const { return m_bytes.size() - 1; }

private:
    std::vector<std::uint8_t> m_bytes = std::vector<std::uint8_t>(1, 0);
    std::size_t m_position = 0;
};
