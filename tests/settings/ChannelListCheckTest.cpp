/*
 * Checks measurement settings against the channels an instrument has. Settings builds a record for
 * one kind and its channels, TwoModules or an empty condition list describes the instrument, and
 * CheckAgainstChannels compares them, returning a verdict and adding one text per channel that
 * does not exist. Channels are stored from 0 but named from 1 in the texts, so index 8 is reported
 * as "AC channel 9".
 */
#include "settings/DataCellTypeParam.hpp"
#include "settings/DataType.hpp"
#include "settings/MeasParamSet.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace k6120;

namespace {

DataCellTypeParam Settings(DataType type, std::uint8_t channel, std::uint8_t channel2)
{
    // The kind is set before LoadKindDefaults, which takes no argument and works from the record
    // itself. The channels follow, so that the test's values and not the defaults are checked.
    DataCellTypeParam settings{};
    settings.dataType = type;
    settings.baseDataType = type;
    settings.LoadKindDefaults();
    settings.SetChannel(&channel);
    settings.SetChannel2(&channel2);
    return settings;
}

// Two modules of four AC and two DC channels each, one speed input and eight binary inputs per
// module.
DataCellTypeParam::ParamsConditions TwoModules()
{
    DataCellTypeParam::ParamsConditions list;
    list.sensors.resize(8);
    list.dcSensors.resize(4);
    list.speedInputs.resize(2);
    list.binaryInputCount = 16;
    return list;
}

TEST(ChannelListCheckTest, EveryUsedInputMustExistInTheInstrument)
{
    struct Case {
        const char* name;
        DataType type;
        std::uint8_t channel;
        std::uint8_t channel2;
        std::vector<std::wstring> findings;
    };
    // Each limit is tested on both sides: with 8 AC channels, index 7 passes and 8 fails. An orbit
    // uses a pair and each half is judged alone, so 1 with 200 gives one finding, while 9 with 10
    // gives two, first channel first.
    const Case cases[] = {
        {"last AC channel", DATA_TYPE_WIDEBAND, 7, 0, {}},
        {"AC channel beyond", DATA_TYPE_WIDEBAND, 8, 0, {L"AC channel 9 does not exist (the instrument has 8)."}},
        {"second channel of a pair beyond", DATA_TYPE_ORBIT, 1, 200,
         {L"AC channel 201 does not exist (the instrument has 8)."}},
        {"both channels of a pair beyond", DATA_TYPE_ORBIT, 9, 10,
         {L"AC channel 10 does not exist (the instrument has 8).",
          L"AC channel 11 does not exist (the instrument has 8)."}},
        {"last DC channel", DATA_TYPE_DC, 3, 0, {}},
        {"DC channel beyond", DATA_TYPE_DC, 4, 0, {L"DC channel 5 does not exist (the instrument has 4)."}},
        {"last speed input", DATA_TYPE_SPEED, 1, 0, {}},
        {"speed input beyond", DATA_TYPE_SPEED, 2, 0, {L"Speed input 3 does not exist (the instrument has 2)."}},
        {"binary input of the second module", DATA_TYPE_BINARY_INPUT, 15, 0, {}},
        {"binary input beyond", DATA_TYPE_BINARY_INPUT, 16, 0,
         {L"Binary input 17 does not exist (the instrument has 16)."}},
    };
    const DataCellTypeParam::ParamsConditions list = TwoModules();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DataCellTypeParam settings = Settings(c.type, c.channel, c.channel2);
        // The entry placed here beforehand shows that the check appends to the list, and that its
        // result depends on its own findings, not on whether the list is empty.
        std::vector<std::wstring> findings{L"earlier"};
        EXPECT_EQ(settings.CheckAgainstChannels(list, findings), c.findings.empty());
        std::vector<std::wstring> expected{L"earlier"};
        expected.insert(expected.end(), c.findings.begin(), c.findings.end());
        EXPECT_EQ(findings, expected);
    }
}

TEST(ChannelListCheckTest, AnInstrumentWithoutModulesHasNoChannelForAnyMeasurement)
{
    const DataCellTypeParam::ParamsConditions none;
    std::vector<std::wstring> findings;
    EXPECT_FALSE(Settings(DATA_TYPE_WIDEBAND, 0, 0).CheckAgainstChannels(none, findings));
    EXPECT_EQ(findings, std::vector<std::wstring>{L"AC channel 1 does not exist (the instrument has 0)."});
}

}  // namespace
