#pragma once

#include <bitset>
#include <cstddef>

// A set of bits by setting id of the parameter model: which fields a multi-channel dialog shows
// as equal on all channels, or which fields it copies into all of them.
class FieldIdSet {
public:
    static constexpr std::size_t MAX_ID = 256;

    void Set(std::size_t id, bool value)
    {
        if (id < MAX_ID) {
            m_bits.set(id, value);
        }
    }
    void Mark(std::size_t id) { Set(id, true); }
    bool Test(std::size_t id) const { return id < MAX_ID && m_bits.test(id); }
    bool operator==(const FieldIdSet&) const = default;

private:
    std::bitset<MAX_ID> m_bits;
};

// The setting ids of the channel fields that the multi-channel editing knows.
enum ChannelFieldId : std::size_t {
    FIELD_UNIT = 28,
    FIELD_SOURCE_TYPE = 64,
    FIELD_SOURCE_SN = 65,
    FIELD_SOURCE_CHANNEL = 66,
    FIELD_SOURCE_SENSITIVITY = 67,
    FIELD_NAME = 68,
    FIELD_SENSOR_KIND = 70,
    FIELD_ENABLED = 71,
    FIELD_SENSITIVITY = 72,
    FIELD_OFFSET = 73,
    FIELD_TACHO_TRIGGER_LEVEL = 75,
    FIELD_TACHO_TRIGGER_EDGE = 76,
    FIELD_TACHO_PULSES = 77,
    FIELD_TACHO_MIN_SPEED = 79,
    // Channel options (machine class).
    FIELD_OPTION_FIRST = 93,
    FIELD_OPTION_SECOND = 94,
    // Channel extras (bearing selection): kind, option, then the first four coefficients; the
    // editing owns the ids up to FIELD_EXTRA_LAST.
    FIELD_EXTRA_KIND = 95,
    FIELD_EXTRA_OPTION = 96,
    FIELD_EXTRA_VALUE_FIRST = 97,
    FIELD_EXTRA_LAST = 104,
};
