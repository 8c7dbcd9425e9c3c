#pragma once

#include "platform/Clock.hpp"
#include "settings/SensorSettings.hpp"

#include <array>
#include <cstdint>
#include <string>

// The signal description every source carries with its blocks: sample rate, channels on,
// block layout, sensors and calibration gains. Only the fields the sources and the block
// decoder read or write are held here; the stored header form belongs to the recorder.
inline constexpr int RECORD_AC_CHANNELS = 4;
inline constexpr int RECORD_DC_CHANNELS = 4;
// Block layout of every source: format 2, 1024 groups of 8 frames, a 16-byte trailer.
inline constexpr std::int32_t RECORD_BLOCK_FORMAT = 2;
inline constexpr std::int32_t RECORD_GROUPS_PER_BLOCK = 1024;
inline constexpr std::int32_t RECORD_TRAILER_BYTES = 16;

// The fields of the header the engine sets for one measuring run.
struct DeviceSetup {
    std::uint32_t reserved = 0;
    std::uint32_t sampleRate = 32768;  // Hz
    std::uint8_t option = 0;           // bits 0 and 1 of the front-end's rate byte
    std::array<std::uint8_t, RECORD_AC_CHANNELS> acOn{};
    std::array<std::uint8_t, RECORD_DC_CHANNELS> dcOn{};
    std::uint8_t tachoOn = 0;
    std::int32_t moduleIndex = 0;
};

// Headers name it ::RecordInfo: the recorder project has a k6120::RecordInfo of its own
// (projects/ProjectRecorder.hpp), and a source may see both.
struct RecordInfo {
    std::uint32_t sampleRate = 32768;  // Hz
    std::uint8_t option = 0;
    std::array<std::uint8_t, RECORD_AC_CHANNELS> acOn{1, 0, 0, 0};
    std::array<std::uint8_t, RECORD_DC_CHANNELS> dcOn{};
    std::uint8_t tachoOn = 0;
    std::int32_t blockFormat = RECORD_BLOCK_FORMAT;
    std::int32_t groupsPerBlock = RECORD_GROUPS_PER_BLOCK;
    std::int32_t trailerBytes = RECORD_TRAILER_BYTES;
    // Samples the front-end's filters delay the signal against the tacho input.
    std::int32_t tachoDelay = 0;
    platform::FileTime setupTime{};
    std::int32_t setupBias = 0;  // minutes
    // Position p of a frame carries channel channelCodes[p].
    std::array<std::int32_t, RECORD_AC_CHANNELS> channelCodes{0, 1, 2, 3};
    std::array<k6120::SensorSettings, RECORD_AC_CHANNELS> sensors{};
    std::array<k6120::DcSensorSettings, RECORD_DC_CHANNELS> dcChannels{};
    k6120::TachoSettings tacho{};
    // Four channel gains, then two further calibration values.
    std::array<float, 6> calibration{1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    // Per AC channel: the correction filter file the reader runs the channel through (empty:
    // none), the module slot's for the front-end or for a played record. Memory only; the stored
    // header does not carry it.
    std::array<std::wstring, RECORD_AC_CHANNELS> coefficientFiles{};

    // Gains 1.0, channel codes 0, 1, 2, 3.
    void Reset();
    // Copies the run's rate, option and channel-on flags into the header.
    void ApplySetup(const DeviceSetup& setup);
    float GetGain(int channel) const { return calibration[static_cast<std::size_t>(channel)]; }
    // The time-base factor of the blocks: the first of the two further calibration values, which
    // the front-end reports in its setup answer and a record keeps from it. The sources that make
    // their samples themselves leave it 0; 0, a value that is no number or one outside 1/100 to
    // 100 counts as 1. The audio of a source plays at its sampling rate divided by it.
    double GetTimeBaseFactor() const;
};

// Sizes of the block layout a header describes.
namespace RecordFormat {
// AC channels that are on.
int GetChannelCount(const ::RecordInfo& info);
// Samples per channel and block: groups × 8.
int GetBitCount(const ::RecordInfo& info);
// Bytes of one block: (n × 24 + 1) × groups + trailer bytes.
int GetBlockSize(const ::RecordInfo& info);
}  // namespace RecordFormat
