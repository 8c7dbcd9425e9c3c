#pragma once

#include <array>
#include <cstdint>
#include <span>

// The instrument front-end's USB frames.
//
// Command frame, 62 bytes:
//   0 command code, 1 0xFF, 2 N (index of the check byte), 3..N−1 parameters,
//   N XOR of bytes 0..N−1, N+1..61 zero.
// Answer, 62 bytes: 0 the code echoed (the setup answer also in byte 1), 2 N, N the XOR of 0..N−1.
// Multi-byte values in answers are big-endian.
inline constexpr std::size_t HW_FRAME_SIZE = 62;
inline constexpr std::size_t HW_START_ANSWER_SIZE = 16;
inline constexpr std::size_t HW_CALIBRATION_SIZE = 528;
inline constexpr std::size_t HW_IDENTIFICATION_SIZE = 9;
// Stream blocks: 512 frames of 62 bytes.
inline constexpr std::uint32_t HW_STREAM_BLOCK = 31744;

using HwFrame = std::array<std::uint8_t, HW_FRAME_SIZE>;

enum HwCommand : std::uint8_t {
    HW_CMD_SETUP = 0x05,
    HW_CMD_STATUS_VALUES = 0x09,
    HW_CMD_UNLOCK = 0xAE,
    HW_CMD_ABORT = 0xB4,
    HW_CMD_STATE = 0xBE,
    HW_CMD_IDENTIFY = 0xCA,
    HW_CMD_STOP = 0xDD,
    HW_CMD_START = 0xDE,
    HW_CMD_READ_CALIBRATION = 0xFD,
    HW_CMD_WRITE_CALIBRATION = 0xFE,
};

// Setup frame bytes.
inline constexpr std::uint8_t HW_RATE_32768 = 0x00;
inline constexpr std::uint8_t HW_RATE_65536 = 0x48;
inline constexpr std::uint8_t HW_RATE_196608 = 0x90;
// Answer byte 1 of a setup the front-end could not take while streaming.
inline constexpr std::uint8_t HW_SETUP_REFUSED = 0xEF;

// A command frame: bytes 0..2, the parameters from byte 3, the XOR at N.
HwFrame BuildCommandFrame(std::uint8_t code, std::uint8_t checkIndex, std::span<const std::uint8_t> parameters = {});
// Writes bytes 0..2 and the XOR at N of a frame whose parameters are in place.
void SealFrame(HwFrame& frame, std::uint8_t code, std::uint8_t checkIndex, std::uint8_t byte1 = 0xFF);
std::uint8_t XorOf(std::span<const std::uint8_t> bytes);

enum class HwAnswerCheck { Ok, BadLength, BadXor, BadCode, BadAnswer };
// In the order length, XOR, code and, for the setup, byte 1.
HwAnswerCheck CheckAnswer(std::span<const std::uint8_t> answer, std::uint8_t code, bool setup);

// What the front-end reads from a command frame.
struct HwCommandFrame {
    std::uint8_t code = 0;
    std::uint8_t checkIndex = 0;
    std::span<const std::uint8_t> parameters;  // bytes 3..N−1
};
enum class HwFrameError { None, BadLength, BadMarker, BadXor };
// A 62-byte command as the front-end checks it: byte 1 0xFF, 3 ≤ N < 62, the XOR at N.
HwFrameError ParseCommandFrame(std::span<const std::uint8_t> frame, HwCommandFrame& out);

std::uint32_t ReadBigEndian32(const std::uint8_t* p);
void WriteBigEndian32(std::uint8_t* p, std::uint32_t value);
std::uint16_t ReadBigEndian16(const std::uint8_t* p);
float ReadBigEndianFloat(const std::uint8_t* p);
void WriteBigEndianFloat(std::uint8_t* p, float value);

// The 7-byte key that unlocks the front-end's calibration memory (a setting of the build).
#ifndef KM7_CALIBRATION_UNLOCK_KEY
#define KM7_CALIBRATION_UNLOCK_KEY {0x4B, 0x4D, 0x37, 0x43, 0x41, 0x4C, 0x21}
#endif
inline constexpr std::array<std::uint8_t, 7> HW_CALIBRATION_UNLOCK_KEY = KM7_CALIBRATION_UNLOCK_KEY;
