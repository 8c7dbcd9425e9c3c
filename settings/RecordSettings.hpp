#pragma once

#include "storage/Stream.hpp"

#include <array>
#include <cstdint>

// The recorder's settings records: the channel selection and sample rate (RecordSettings) and
// the trigger and length of a recording (RecordTrigger). Owned by the recorder project; kept
// here because the record kind of a measurement definition embeds both. The measurement
// definition calls the first its signal source and the second its recording settings.
namespace k6120 {

struct SettingsCheck;

// Setting ids of the recorder's settings in check findings (beside the measurement's 1 to 62).
inline constexpr std::int32_t SETTINGS_ID_RECORD_SAMPLE_RATE = 105;
inline constexpr std::int32_t SETTINGS_ID_RECORD_AC = 107;
inline constexpr std::int32_t SETTINGS_ID_RECORD_DC = 108;
inline constexpr std::int32_t SETTINGS_ID_RECORD_SPEED = 109;
inline constexpr std::int32_t SETTINGS_ID_RECORD_LENGTH = 111;
inline constexpr std::int32_t SETTINGS_ID_RECORD_START = 112;
inline constexpr std::int32_t SETTINGS_ID_RECORD_TRIG_LEVEL = 113;
inline constexpr std::int32_t SETTINGS_ID_RECORD_TRIG_CHANNEL = 114;
inline constexpr std::int32_t SETTINGS_ID_RECORD_PRETRIG = 115;

// KM7_RecorderTrigger: how a recording starts.
using KM7_RecorderTrigger = std::int32_t;
inline constexpr KM7_RecorderTrigger RECORDER_TRIGGER_FREERUN = 0;
inline constexpr KM7_RecorderTrigger RECORDER_TRIGGER_EXTERNAL = 1;
inline constexpr KM7_RecorderTrigger RECORDER_TRIGGER_AMPLITUDE = 2;

struct RecordSettings {
    std::uint32_t reserved = 0;  // not stored
    std::int32_t sampleRate = 65536;
    std::uint8_t flag = 1;
    // Always stored as 4, 4 and 1: the writer sets them first.
    std::uint32_t value1 = 4;
    std::uint32_t value2 = 4;
    std::uint32_t value3 = 1;
    std::array<std::uint8_t, 4> acEnabled{1, 0, 0, 0};
    std::array<std::uint8_t, 4> dcEnabled{0, 0, 0, 0};
    std::uint8_t speedEnabled = 0;
    std::uint32_t channelGroup = 0;  // 0 = group A

    // Block, 34 bytes:
    //   offset 0 u32 length 34, 4 i32 sampleRate, 8 u8 flag, 9 u32 value1, 13 u32 value2,
    //          17 u32 value3, 21 u8[4] acEnabled, 25 u8[4] dcEnabled, 29 u8 speedEnabled,
    //          30 u32 channelGroup
    static constexpr std::uint32_t STORED_SIZE = 34;
    bool Read(Stream& stream);
    bool Write(Stream& stream);
    static constexpr std::uint32_t GetStoredSize() { return STORED_SIZE; }
    // Every stored field; `reserved` is not compared.
    bool Equals(const RecordSettings& other) const;

    bool AnyChannelSelected() const;

    // The sampling rate must be one of the recorder's rates, 32 to 196608 per second (finding
    // 1 on id 105); a repair takes the rate of `defaults` (settings/RecordSettings_Check.cpp).
    bool Check(SettingsCheck& check, const RecordSettings& defaults);
};

// The measurement definition's name of the record.
using SignalSourceSettings = RecordSettings;

struct RecordTrigger {
    std::uint32_t reserved = 0;  // not stored
    float pretrig = 0.0f;        // minutes, 0 or more
    KM7_RecorderTrigger startOfRec = RECORDER_TRIGGER_FREERUN;
    float trigLevel = 1.0f;
    std::uint8_t trigChannel = 0;  // input 0 to 3 within the group
    float recordLength = 0.0f;     // minutes, 0 = stopped by hand
    std::uint32_t recordLengthUnit = 0;
    std::uint32_t pretrigUnit = 0;

    // Block, 29 bytes:
    //   offset 0 u32 length 29, 4 f32 pretrig, 8 i32 startOfRec, 12 f32 trigLevel,
    //          16 u8 trigChannel, 17 f32 recordLength, 21 u32 recordLengthUnit, 25 u32 pretrigUnit
    static constexpr std::uint32_t STORED_SIZE = 29;
    bool Read(Stream& stream);
    bool Write(Stream& stream);
    static constexpr std::uint32_t GetStoredSize() { return STORED_SIZE; }
    bool Equals(const RecordTrigger& other) const;

    // Every field within what the recorder accepts: a length of 0 or more, a known start mode,
    // an input of the group (0 to 3), a level other than 0 for the amplitude trigger and a
    // pretrigger of 0 to 10 minutes. A repair takes the field of `defaults`.
    bool Check(SettingsCheck& check, const RecordTrigger& defaults);
};

bool EqualSignalSourceSettings(const RecordSettings& a, const RecordSettings& b);
bool EqualRecordTrigger(const RecordTrigger& a, const RecordTrigger& b);

}  // namespace k6120
