/*
 * Builds and checks the front-end's frames and converts big-endian values. The builder and both
 * checkers use the same XOR over bytes 0..N−1, so a frame from BuildCommandFrame passes
 * ParseCommandFrame when 3 ≤ N < 62.
 */
#include "sources/HwProtocol.hpp"

#include <algorithm>
#include <bit>

std::uint8_t XorOf(std::span<const std::uint8_t> bytes)
{
    std::uint8_t x = 0;
    for (const auto b : bytes) {
        x ^= b;
    }
    return x;
}

void SealFrame(HwFrame& frame, std::uint8_t code, std::uint8_t checkIndex, std::uint8_t byte1)
{
    frame[0] = code;
    frame[1] = byte1;
    frame[2] = checkIndex;
    // The header bytes are written before the XOR because it covers them: code 0xBE with N = 3
    // gives 0xBE ^ 0xFF ^ 0x03 = 0x42.
    const std::size_t n = std::min<std::size_t>(checkIndex, HW_FRAME_SIZE - 1);
    frame[n] = XorOf(std::span<const std::uint8_t>(frame.data(), n));
}

HwFrame BuildCommandFrame(std::uint8_t code, std::uint8_t checkIndex, std::span<const std::uint8_t> parameters)
{
    HwFrame frame{};
    // N = 8 leaves room for 5 parameters and drops the rest; an N up to 3 gives 0 instead of
    // wrapping below zero.
    const std::size_t room = checkIndex > 3 ? std::min<std::size_t>(checkIndex, HW_FRAME_SIZE - 1) - 3 : 0;
    std::copy_n(parameters.begin(), std::min(room, parameters.size()), frame.begin() + 3);
    SealFrame(frame, code, checkIndex);
    return frame;
}

HwAnswerCheck CheckAnswer(std::span<const std::uint8_t> answer, std::uint8_t code, bool setup)
{
    if (answer.size() < 3) {
        return HwAnswerCheck::BadLength;
    }
    const std::size_t n = answer[2];
    // N comes from the answer itself, so it is bounded before it serves as an index.
    if (n >= HW_FRAME_SIZE || n >= answer.size()) {
        return HwAnswerCheck::BadLength;
    }
    if (XorOf(answer.first(n)) != answer[n]) {
        return HwAnswerCheck::BadXor;
    }
    if (answer[0] != code) {
        return HwAnswerCheck::BadCode;
    }
    // A refusal in byte 1 (HW_SETUP_REFUSED) comes out as BadAnswer.
    if (setup && answer[1] != code) {
        return HwAnswerCheck::BadAnswer;
    }
    return HwAnswerCheck::Ok;
}

HwFrameError ParseCommandFrame(std::span<const std::uint8_t> frame, HwCommandFrame& out)
{
    if (frame.size() != HW_FRAME_SIZE) {
        return HwFrameError::BadLength;
    }
    if (frame[1] != 0xFF) {
        return HwFrameError::BadMarker;
    }
    const std::size_t n = frame[2];
    if (n < 3 || n >= HW_FRAME_SIZE) {
        return HwFrameError::BadLength;
    }
    if (XorOf(frame.first(n)) != frame[n]) {
        return HwFrameError::BadXor;
    }
    out.code = frame[0];
    out.checkIndex = static_cast<std::uint8_t>(n);
    // A view into frame: the caller must keep those bytes for as long as out is used. N = 3 gives
    // an empty one.
    out.parameters = frame.subspan(3, n - 3);
    return HwFrameError::None;
}

std::uint32_t ReadBigEndian32(const std::uint8_t* p)
{
    // The casts keep a top byte of 0x80 or more out of the sign bit of an int.
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16)
           | (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

void WriteBigEndian32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

std::uint16_t ReadBigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// The bytes 3F 80 00 00 read as 1.0.
float ReadBigEndianFloat(const std::uint8_t* p) { return std::bit_cast<float>(ReadBigEndian32(p)); }
void WriteBigEndianFloat(std::uint8_t* p, float value) { WriteBigEndian32(p, std::bit_cast<std::uint32_t>(value)); }
