#pragma once

#include "settings/DataCellTypeParam.hpp"
#include "settings/EmbeddedBlocks.hpp"
#include "storage/Stream.hpp"
#include "storage/StreamChunk.hpp"
#include "utils/Hook.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// The complete settings of one measurement as the system carries it: the definition, the
// instrument's extended settings, the dependencies on other measurements, three value records,
// the online regulator's parameters and the speed source with its allowed range. Owns two
// optional value records and the speed source; copies are deep.
namespace k6120 {

// Block, 49 bytes: 0 u32 length 49, 4 u8 state, 5 u64 time (FILETIME), 13 f64[4] values,
// 45 u32 tailWord
struct TimedValues {
    std::uint32_t tag = 0;  // not stored
    std::uint8_t state = 1;  // bits 0 and 1 both set: usable
    std::uint64_t time = 0;
    std::array<double, 4> values{};
    std::uint32_t tailWord = 0;

    static constexpr std::uint32_t STORED_SIZE = 49;

    static const TimedValues& Default();
    bool IsUsable() const { return (state & 3) == 3; }
    void Set(std::uint64_t when, const std::array<double, 4>& four, std::uint32_t tail);
    void ResetState()
    {
        state = 1;
        tailWord = 0;
    }
    void Clear()
    {
        state = 0;
        tailWord = 0;
    }
    void ClearState() { state = 0; }
    static bool StateEquals(const TimedValues& a, const TimedValues& b) { return a.state == b.state; }
    bool Equals(const TimedValues& other) const;

    // Bounded read inside an enclosing block (starts from the defaults).
    bool Read(Stream& stream);
    bool ReadStandalone(Stream& stream) { return Read(stream); }
    bool Write(Stream& stream) const;
};

// Owned value record: its block when set, else an empty block (u32 4).
bool WriteOwned(Stream& stream, const std::unique_ptr<TimedValues>& values);
std::uint32_t OwnedSize(const std::unique_ptr<TimedValues>& values);

// Block, 41 + 8 x elements: 0 u32 length, u8 all readings, u8 adaptive, u32 saveInterval,
// three f64 vectors (u32 count, values) abs/rel/min, u8 always save first, u32 min interval,
// u32 timeout, u8 flagD, u32 regulatorMode, u32 summary interval, u8 flagE
struct RegulatorParams {
    std::uint32_t tag = 0;  // not stored
    bool allReadings = false;
    bool adaptive = false;
    std::uint32_t saveInterval = 21600;
    std::vector<double> scriptAbs;
    std::vector<double> scriptRel;
    std::vector<double> scriptMin;
    bool alwaysSaveFirstAfterCondition = false;
    std::uint32_t minInterval = 0;
    std::uint32_t timeout = 0;
    bool flagD = false;
    std::uint32_t regulatorMode = 0;
    std::uint32_t summaryInterval = 86400;
    bool flagE = false;

    std::uint32_t GetStoredSize() const;
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    bool Equals(const RegulatorParams& other) const;
};

class MeasSettings {
public:
    // Fixed items of the block (see BlockSize).
    static constexpr std::uint32_t FIXED_BLOCK_SIZE = 125;

    std::uint32_t runtimeWord = 0;  // neither stored nor compared
    bool valid = true;
    std::uint8_t flags = 0;
    DataCellTypeParam definition = DataCellTypeParam::Default();
    blocks::ExtendedSettingsBlock extended;
    std::uint32_t conditionKind = 0;
    std::uint32_t conditionMeasId = 0;
    TimedValues currentValues;
    std::uint32_t runtimeWordB = 0;  // neither stored nor compared
    bool hasDelayAfterMin = false;
    std::uint32_t delayAfterMin = 0;
    std::uint32_t onlineOption = 0;
    bool hasRegulatorParams = false;
    RegulatorParams regulatorParams;
    std::unique_ptr<TimedValues> bufferValues;
    std::unique_ptr<TimedValues> projectValues;
    blocks::SpeedSourcePtr speedSource;
    double thresholdValue = -std::numeric_limits<double>::infinity();
    std::uint32_t thresholdMeasId = 0;
    bool useRegulator = true;
    std::uint32_t auxWordA = 0;
    std::uint32_t speedCheckGroup = 0;
    std::uint32_t auxWordB = 0;
    double speedCoef = 1.0;
    double minimumSpeed = 0.0;
    double maximumSpeed = std::numeric_limits<double>::infinity();
    std::uint32_t auxCount = 1;

    MeasSettings() = default;
    MeasSettings(const MeasSettings& other) { Assign(other); }
    MeasSettings(MeasSettings&& other) noexcept { Swap(other); }
    MeasSettings& operator=(MeasSettings other) noexcept
    {
        Swap(other);
        return *this;
    }
    ~MeasSettings() = default;

    static const MeasSettings& Default();

    void Assign(const MeasSettings& other);
    void Swap(MeasSettings& other) noexcept;

    bool Equals(const MeasSettings& other) const;
    // The settings of a running measurement against new ones (equivalent definitions and the
    // dependency and speed settings).
    bool SameSetup(const MeasSettings& other) const;

    TimedValues EffectiveValues() const;
    void SetBufferValues(const TimedValues& values);
    void SetProjectValues(const TimedValues& values);
    void ClearResults();
    void FreeBufferValues() { bufferValues.reset(); }
    void FreeProjectValues() { projectValues.reset(); }
    void DropUnusable();
    bool SpeedOutOfRange(double speed) const;

    std::uint32_t BlockSize() const;
    // Non-const: the definition refreshes its legacy copies before writing.
    bool Write(Stream& stream);
    bool Read(Stream& stream);

    // Equivalence of two definitions for SameSetup (an automatic sampling frequency equal to the
    // explicit one giving the same rate). Until registered, definitions must be the same.
    static utils::Hook<bool(const DataCellTypeParam&, const DataCellTypeParam&)>& DefinitionsEquivalentHook();
};

}  // namespace k6120
