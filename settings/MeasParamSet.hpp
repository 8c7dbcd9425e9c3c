#pragma once

#include "params/Param.hpp"
#include "params/ParamLines.hpp"
#include "params/ParamDstUnit.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/RecordSettings.hpp"
#include "settings/SensorSettings.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The context of the measurement settings dialog and what the parameter set of a definition
// takes from it. The instrument fills the channels, sensors, units and display formats; the code
// that opens the dialog sets the kind list, the fixed flags and the all-channels flag; the dialog
// sets the averaging description. Parameters take its formats and units by value (unit texts from
// a program-wide table); the kind and manual-entry listeners hold the conditions by shared pointer.
namespace k6120 {

struct DataCellTypeParam::ParamsConditions {
    // A display unit of frequencies or orders: scale from Hz and the unit's text.
    struct DisplayUnit {
        double factor = 1.0;
        std::wstring text;
    };

    // The per-kind averaging description the dialog hands in before building.
    struct AveragingInfo {
        // The averaging type (0 linear, 1 peak hold, 2 exponential, 3 time synchro).
        std::int32_t averagingType = 0;
    };

    // Which units a unit parameter offers.
    struct UnitChoice {
        // 0 manual entry, 1 AC signal, 2 DC signal, 3 speed, 4 sound pressure, 5 envelope.
        std::int32_t mode = 0;
        std::vector<Unit> sensorUnits;
        bool integrationAllowed = false;
        bool derivationAllowed = false;
        bool voltsAllowed = true;
        std::int32_t unitSystem = 0;
        Unit defaultUnit = UNIT_NONE;
    };

    // What a channel parameter is told: the row name (axis), the channel range and grouping.
    struct ChannelInfo {
        // 0 single channel, 1 and 2 the channels of a pair, 3 input, 4 output, 5 threshold.
        std::int32_t axis = 0;
        std::uint8_t highestChannel = 0;
        std::uint8_t groupByte = 0;
        std::uint8_t channelFlag = 0;
    };

    // The averaging count's information: its total averaging time and how 0 and 1 show.
    struct AverageInfo {
        std::function<double()> averagingTime;
        bool plainNumber = false;
    };

    // Free storage and the recording time that fits (100-ns units), for the given settings.
    using RecordRange = std::function<void(const SignalSourceSettings& source, const RecordTrigger& record,
                                           std::int64_t& bytes, std::int64_t& duration)>;

    // Set by the code that opens the dialog.
    bool kindFixed = false;
    bool channelsFixed = false;
    std::int32_t kindListId = 0;
    std::wstring kindListText;
    std::uint8_t kindListOption = 0;
    bool* allChannels = nullptr;

    // Set by the instrument.
    // What the channel set serves: 3 the sound-level (octave) settings, 4 the plain ones.
    std::int32_t listKind = 4;
    std::int32_t unitSystem = 0;  // 1 imperial, otherwise metric
    std::vector<SensorSettings> sensors;
    std::vector<DcSensorSettings> dcSensors;
    std::vector<TachoSettings> speedInputs;
    // The binary inputs there are (a binary-input measurement's channel must be below).
    std::uint32_t binaryInputCount = 0;
    std::uint8_t acChannelGroup = 4;
    std::uint8_t dcChannelGroup = 4;
    std::uint8_t speedChannelGroup = 1;
    std::uint8_t channelFlag = 0;
    ParamNumberFormat numberFormat{};
    DisplayUnit frequencyUnit{1.0, L"Hz"};
    DisplayUnit orderUnit{1.0, L"Hz"};
    std::uint8_t zeroAsNumber = 0;
    std::uint8_t highpassOption = 0;
    std::uint8_t lowpassOption = 1;
    float vfdFrequency = 500.0f;
    std::int32_t requiredRateArgs[2] = {4194304, 8};
    std::int32_t channelCount = 0;
    Unit speedUnit = UNIT_RPM;
    Unit accelerationUnit = UNIT_G;
    Unit velocityUnit = UNIT_MM_S;
    RecordRange recordRange;

    // Set by the dialog; may be null.
    const AveragingInfo* averagingInfo = nullptr;
    // Set by the measurement dialog each time it lists its rows: the instrument's input module
    // that measures the definition (its slot index, -1 when no module does) and the one-line
    // description of that module's trigger (empty without a module).
    std::int32_t module = -1;
    std::wstring triggerText;

    // ----- information objects for one parameter -----

    // The display units as the frequency parameters take them. Their texts are kept in a
    // program-wide table, so a parameter never refers into a conditions record that is gone.
    ParamFreqUnit GetFrequencyUnit() const;
    ParamFreqUnit GetOrderUnit() const;

    // AC channels: the highest index is the size of `sensors` less one (none: 0).
    ChannelInfo GetChannelInfo(std::int32_t axis) const;
    ChannelInfo GetDcChannelInfo(std::int32_t axis) const;
    ChannelInfo GetSpeedChannelInfo(std::int32_t axis) const;

    UnitChoice GetUnitChoice(std::uint8_t channel, bool integrationAllowed, bool derivationAllowed) const;
    UnitChoice GetUnitChoicePair(std::uint8_t channel, std::uint8_t channel2, bool integrationAllowed,
                                 bool derivationAllowed) const;
    UnitChoice GetEnvelopeUnitChoice(std::uint8_t channel) const;
    UnitChoice GetSoundUnitChoice(std::uint8_t channel) const;

    bool GetTriggerControlInfo() const { return kindListId != 0; }
    bool GetFullSpectrumInfo() const { return kindListId != 0; }
    bool GetSamplingInfo(bool always) const { return always || kindListId != 0; }
    bool GetOverlapInfo(const DataCellTypeParam& record) const;

    // Each bound to the record, which must outlive the result.
    LineCountContext GetSampleCountInfo(const DataCellTypeParam& record) const;
    AverageInfo GetAverageInfo(const DataCellTypeParam& record) const;
    LineCountContext GetLinesInfo(const DataCellTypeParam& record) const;
    // The record's block time in seconds (the window children's limit).
    std::function<double()> GetWindowInfo(const DataCellTypeParam& record) const;
    // The sampling rate the settings lead to.
    std::function<int()> GetRangeInfo(const DataCellTypeParam& record) const;
    // The order the settings can resolve.
    std::function<float()> GetOrderInfo(const DataCellTypeParam& record) const;
    // The lowest speed the order spectrum's maximum frequency allows.
    std::function<double()> GetOrderSpectrumLowpassInfo(const DataCellTypeParam& record) const;

    // The context of the recorder-settings parameters (settings/RecordKindParams).
    RecordParamsContext GetRecordParamsContext() const;
};

using ParamsConditions = DataCellTypeParam::ParamsConditions;

// The unit parameter of a measurement: a ParamDstUnit over the choice's sensor units, which it
// keeps for its whole life.
std::shared_ptr<ParamDstUnit> MakeUnitParam(Unit* dst, const ParamsConditions::UnitChoice& choice);

}  // namespace k6120
