#pragma once

#include "settings/EmbeddedBlocks.hpp"
#include "settings/SensorSettings.hpp"
#include "storage/Stream.hpp"
#include "storage/StreamChunk.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The inputs of one measuring module as a measurement sees them (sensors, tacho, trigger, machine
// classes, bearings, speed source, route and multiplexer timings), chained one group per module.
// A group owns its speed source and the rest of its chain exclusively; copies are deep.
namespace k6120 {

// Block, 55 bytes: 0 u32 length, 4 u32 TrigMode, 8 u32 trig, 12 u32 pretrig, 16 f32 treshold_level,
// 20 u8 treshold_chanel, 21 u32 RunupMode, 25 f32 RunupSpeed, 29 f32 RunupTime, 33 u32 aux1,
// 37 f32 aux2, 41 u8 use ampl tacho, 42 f32 ampl tacho hysteresis, 46 f32 runup min speed,
// 50 f32 runup max speed, 54 u8 neg averaging
struct TriggerParam {
    std::uint32_t size = 64;  // not stored
    std::uint32_t trigMode = 1;
    std::uint32_t trig = 0;
    std::uint32_t pretrig = 0;
    float tresholdLevel = 1.0f;
    std::uint8_t tresholdChanel = 0;
    std::uint32_t runupMode = 3;
    float runupSpeed = 1.0f;
    float runupTime = 1.0f;
    std::uint32_t triggerAux1 = 0;  // stored, not compared
    float triggerAux2 = 1.0f;       // stored, not compared
    bool useAmplTacho = false;
    float amplTachoHysteresis = 1.0f;
    float runupMinSpeed = 0.0f;
    float runupMaxSpeed = 3.4028235e38f;
    bool negAveraging = false;

    static constexpr std::uint32_t STORED_SIZE = 55;
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    bool Equals(const TriggerParam& other) const;
};

// Block, 6 bytes: 0 u32 length 6, 4 u8 machineGroup, 5 u8 foundation
struct MachineClass {
    std::uint32_t size = 8;  // not stored
    std::uint8_t machineGroup = 0;
    std::uint8_t foundation = 0;  // 1 flexible, any other value rigid

    static constexpr std::uint32_t STORED_SIZE = 6;
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    bool Equals(const MachineClass& other) const
    {
        return machineGroup == other.machineGroup && foundation == other.foundation;
    }
    // Inverse of Code: group from bits 0-5 (0 when 5 or more), foundation from bit 6.
    void Unpack(std::uint8_t code);
    std::uint8_t Code() const { return static_cast<std::uint8_t>(foundation * 64 + machineGroup); }
    bool IsValid() const { return machineGroup >= 1 && machineGroup <= 4; }
    // Velocity zone boundaries of the vibration-severity evaluation, mm/s.
    double ZoneLimitAB() const;
    double ZoneLimitBC() const;
    double ZoneLimitCD() const;
};

// Block, 76 + 4 + 2 n bytes: 0 u32 length, 4 i32 kind, 8 u32 byte count 2 n, 12 n UTF-16 units,
// then f64[8] coefficients, u32 extra
struct BearingRecord {
    static constexpr std::size_t NAME_UNITS = 64;  // 63 characters and a terminator

    std::uint32_t recordWord = 0;  // not stored, not compared
    std::int32_t kind = 0;
    std::uint32_t extra = 0;  // bit 0: coefficients 5-8 are the factors themselves
    std::u16string name;      // at most 63 code units
    std::array<double, 8> coefficients{1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0};

    // Sets the name, kept to its first 63 code units before the first zero.
    void SetName(std::u16string_view text);
    std::uint32_t GetStoredSize() const { return 80 + 2 * static_cast<std::uint32_t>(StoredNameUnits()); }
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    // Kind, name, the eight coefficients (NaN equal to NaN) and extra.
    bool Compare(const BearingRecord& other) const;
    // Code units of the name before the first zero, at most 63.
    std::size_t StoredNameUnits() const;
};

// Block, 82 + 4 + 2 n bytes: 0 u32 length, 4 u8 kind, 5 u8 option, 6 BearingRecord block
struct BearingSelection {
    std::uint32_t selectionWord = 0;  // neither stored nor compared
    std::uint8_t kind = 2;            // 0 catalogue, 1 geometry, 2 none
    std::uint8_t option = 0;
    BearingRecord bearing;

    std::uint32_t GetStoredSize() const { return 6 + bearing.GetStoredSize(); }
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    bool Equals(const BearingSelection& other) const
    {
        return kind == other.kind && option == other.option && bearing.Compare(other.bearing);
    }

    void SetFromCatalogue(const BearingRecord* record);
    void SetFromCoefficients(const BearingRecord* record);
    void Clear();
    // The kind, or 2 (none) when all eight values of the record are 0: a selection without
    // usable data counts as none whatever its kind says. A NaN value counts as data.
    std::uint8_t GetKind() const;

    // Fault-frequency factors, multiples of the shaft's rotation frequency.
    double GetFtf() const;
    double GetBsf() const;
    double GetBpfo() const;
    double GetBpfi() const;
};

class ChannelGroupSettings {
public:
    static constexpr std::size_t AC_CHANNELS = 4;
    static constexpr std::size_t DC_CHANNELS = 4;
    // Fixed items of a group block (see BlockSize).
    static constexpr std::uint32_t FIXED_BLOCK_SIZE = 125;
    // Deepest chain read from a block; deeper nesting is damage.
    static constexpr int MAX_CHAIN_DEPTH = 64;

    std::uint32_t runtimeWord = 0;  // copied; neither stored nor compared
    std::uint32_t acChannelCount = 4;
    std::array<SensorSettings, AC_CHANNELS> acSensors;
    std::uint32_t dcChannelCount = 4;
    std::array<DcSensorSettings, DC_CHANNELS> dcSensors;
    std::uint32_t tachoCount = 1;
    TachoSettings tacho;
    TriggerParam trigger;
    std::array<MachineClass, AC_CHANNELS> machineClasses;
    std::array<BearingSelection, AC_CHANNELS> bearings;
    double auxValue = 0.0;
    std::uint32_t settlingProlongation = 0;
    blocks::SpeedSourcePtr speedSource;
    bool saveStreamSpeed = true;
    std::uint8_t routeTrigMode = 0;
    std::uint32_t mpxInterval = 0;
    std::uint32_t mpxWaitTrigTimeout = 10;
    blocks::ValueWithUnitRecord diameter;
    std::uint32_t waitTrigTimeout = 0;
    std::unique_ptr<ChannelGroupSettings> next;

    ChannelGroupSettings() = default;
    ChannelGroupSettings(const ChannelGroupSettings& other) { Assign(other); }
    ChannelGroupSettings(ChannelGroupSettings&& other) noexcept { Swap(other); }
    // A copy is assigned member by member: a temporary copy exchanged with this one cost three
    // times as much, and the readers start by assigning the defaults.
    ChannelGroupSettings& operator=(const ChannelGroupSettings& other)
    {
        Assign(other);
        return *this;
    }
    // The source is left with the defaults.
    ChannelGroupSettings& operator=(ChannelGroupSettings&& other) noexcept
    {
        ChannelGroupSettings taken(std::move(other));
        Swap(taken);
        return *this;
    }
    ~ChannelGroupSettings();

    // The static default group.
    static const ChannelGroupSettings& Default();

    // Deep copy of every field and of the rest of the chain.
    void Assign(const ChannelGroupSettings& other);
    void Swap(ChannelGroupSettings& other) noexcept;
    // The exchange of the analyser's live data: everything but auxValue, the speed source,
    // save stream speed, route trig mode, the multiplexer settings, diameter and wait timeout.
    void SwapLive(ChannelGroupSettings& other) noexcept;

    bool Equals(const ChannelGroupSettings& other) const;

    std::uint32_t BlockSize() const;
    // Sets the three counts to 4, 4 and 1, then writes the group and its chain.
    bool Write(Stream& stream);
    bool Read(Stream& stream);

    // Chain helpers.
    static std::vector<ChannelGroupSettings*> ListChain(ChannelGroupSettings& group);
    static std::vector<const ChannelGroupSettings*> ListChain(const ChannelGroupSettings& group);
    static void ResizeChain(ChannelGroupSettings& group, std::size_t n);
    static void BuildChain(ChannelGroupSettings& group, const std::vector<ChannelGroupSettings>& list);
    static std::unique_ptr<ChannelGroupSettings> CloneOwned(const ChannelGroupSettings* group);

    // Lookups by global channel (group channel / 4, position channel % 4); null when the chain is shorter.
    static SensorSettings* FindAcSensor(ChannelGroupSettings& chain, std::uint32_t channel);
    static const SensorSettings* FindAcSensor(const ChannelGroupSettings& chain, std::uint32_t channel);
    static DcSensorSettings* FindDcSensor(ChannelGroupSettings& chain, std::uint32_t channel);
    static const DcSensorSettings* FindDcSensor(const ChannelGroupSettings& chain, std::uint32_t channel);
    static ChannelGroupSettings* GroupAt(ChannelGroupSettings& chain, std::uint32_t n);
    static const ChannelGroupSettings* GroupAt(const ChannelGroupSettings& chain, std::uint32_t n);

private:
    bool ReadAtDepth(Stream& stream, int depth);
};

// Global channel numbers: channel c is position c % 4 of group c / 4.
constexpr std::uint32_t MakeChannelIndex(std::uint32_t group, std::uint32_t position) { return 4 * group + position; }
constexpr std::pair<std::uint32_t, std::uint32_t> SplitChannelIndex(std::uint32_t channel)
{
    return {channel / 4, channel % 4};
}
constexpr std::pair<std::uint32_t, std::uint32_t> MakeKeyPair(std::uint32_t key) { return {key, 0}; }
constexpr std::uint32_t SumOf(std::uint32_t a, std::uint32_t b) { return a + b; }

}  // namespace k6120
