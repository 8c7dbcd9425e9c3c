/*
 * Checks the parameter rows built for the recorder: which rows appear, in what order, and how they
 * change the settings. CreateParams combines a settings block with a context of input counts,
 * sensors and an optional range function, and returns rows that write straight into that block.
 * The set of rows is fixed when they are built, whereas the pretrigger row's visibility follows
 * the current start mode. Tests that pick rows by index assert the shape string first. The later
 * tests cover validation and its messages, building the context from the dialog conditions, and
 * the same rows inside a whole parameter set.
 */
#include "params/ParamDstChannel.hpp"
#include "params/ParamDstDuration.hpp"
#include "params/ParamEnumKinds.hpp"
#include "params/ParamFrequency.hpp"
#include "params/ParamGeneralKinds.hpp"
#include "settings/MeasParamSet.hpp"
#include "settings/RecordParamsContext.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

using namespace k6120;

namespace {

// Sets just the three input counts. The sensors, the group range and the range function keep their
// defaults, and tests that need them fill them in afterwards.
RecordParamsContext MakeContext(std::uint8_t ac, std::uint8_t dc, std::uint8_t speed)
{
    RecordParamsContext context;
    context.acChannelGroup = ac;
    context.dcChannelGroup = dc;
    context.speedChannelGroup = speed;
    return context;
}

// One letter per row: F rate, G group, C channel switch, L length, S start, T trigger channel,
// V trigger level, P pretrigger.
std::string Shape(const ParamList& params)
{
    std::string shape;
    for (const auto& p : params) {
        // The first cast that succeeds decides the letter, so if one row type derived from
        // another, the derived one would have to be tested first.
        const Param* raw = p.get();
        if (dynamic_cast<const ParamDstFsRecord*>(raw) != nullptr) {
            shape += 'F';
        } else if (dynamic_cast<const ParamDstGroup*>(raw) != nullptr) {
            shape += 'G';
        } else if (dynamic_cast<const ParamDstRecordChannel*>(raw) != nullptr) {
            shape += 'C';
        } else if (dynamic_cast<const ParamDstRecordLength*>(raw) != nullptr) {
            shape += 'L';
        } else if (dynamic_cast<const ParamDstStartOfRec*>(raw) != nullptr) {
            shape += 'S';
        } else if (dynamic_cast<const ParamDstChannel*>(raw) != nullptr) {
            shape += 'T';
        } else if (dynamic_cast<const ParamDstTrigLevel*>(raw) != nullptr) {
            shape += 'V';
        } else if (dynamic_cast<const ParamDstPretrig*>(raw) != nullptr) {
            shape += 'P';
        } else {
            // An unknown row type still takes a place in the string, so an unexpected row makes
            // the comparison fail and later indices stay right.
            shape += '?';
        }
    }
    return shape;
}

// Returns the names of the channel switches in row order and skips the other rows, so the order of
// AC, DC and speed inputs can be compared as well.
std::vector<std::wstring> ChannelNames(const ParamList& params)
{
    std::vector<std::wstring> names;
    for (const auto& p : params) {
        if (dynamic_cast<const ParamDstRecordChannel*>(p.get()) != nullptr) {
            names.push_back(p->GetName());
        }
    }
    return names;
}

}  // namespace

TEST(RecordKindParamTest, RowsFollowTheChannelLayoutAndStartMode)
{
    struct Case {
        const char* name;
        std::uint8_t ac, dc, speed;
        KM7_RecorderTrigger start;
        // The expected letters in row order, as produced by Shape.
        std::string shape;
        // Left empty where the names are not checked; the shape still fixes the number of
        // switches.
        std::vector<std::wstring> channels;
    };
    // Four AC, four DC and one speed input give nine switches. AC switches stop at four, so six
    // inputs still give four rows, and two speed inputs give one. A name carries a number when its
    // kind has more than one input: a single AC input is "AC", but the first of two speed inputs
    // is "Speed1". T and V appear for the amplitude start mode alone.
    const Case cases[] = {
        {"full group, free run", 4, 4, 1, RECORDER_TRIGGER_FREERUN, "FGCCCCCCCCCLSP",
         {L"AC1", L"AC2", L"AC3", L"AC4", L"DC1", L"DC2", L"DC3", L"DC4", L"Speed"}},
        {"amplitude trigger", 4, 4, 1, RECORDER_TRIGGER_AMPLITUDE, "FGCCCCCCCCCLSTVP", {}},
        {"external trigger has no trigger rows", 4, 4, 1, RECORDER_TRIGGER_EXTERNAL, "FGCCCCCCCCCLSP", {}},
        {"more than four inputs", 6, 0, 0, RECORDER_TRIGGER_FREERUN, "FGCCCCLSP", {L"AC1", L"AC2", L"AC3", L"AC4"}},
        {"one input without number", 1, 0, 2, RECORDER_TRIGGER_FREERUN, "FGCCLSP", {L"AC", L"Speed1"}},
        {"no inputs", 0, 0, 0, RECORDER_TRIGGER_AMPLITUDE, "FGLSTVP", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordKindParam block;
        block.recordSettings.startOfRec = c.start;
        const ParamList params = block.CreateParams(MakeContext(c.ac, c.dc, c.speed));
        EXPECT_EQ(Shape(params), c.shape);
        if (!c.channels.empty()) {
            EXPECT_EQ(ChannelNames(params), c.channels);
        }
    }
}

TEST(RecordKindParamTest, RowsEditTheBlockFields)
{
    RecordKindParam block;
    block.signalSource.acEnabled = {0, 2, 0, 0};  // a damaged switch byte reads as on
    block.recordSettings.startOfRec = RECORDER_TRIGGER_AMPLITUDE;
    // The rows refer to fields of the block, so the block is declared first and outlives them.
    const ParamList params = block.CreateParams(MakeContext(4, 4, 1));
    // The indices used below depend on this shape: 0 rate, 2 to 5 AC, 6 to 9 DC, 10 speed, 11
    // length, 12 start, 13 trigger channel, 14 trigger level, 15 pretrigger.
    ASSERT_EQ(Shape(params), "FGCCCCCCCCCLSTVP");
    // Building the rows has already corrected the switch byte in the block from 2 to 1, before any
    // row was set.
    EXPECT_EQ(block.signalSource.acEnabled[1], 1);
    EXPECT_EQ(params[2]->GetValueText(), L"off");
    EXPECT_EQ(params[3]->GetValueText(), L"on");

    // A cast to a reference throws when the row has another type, so a wrong index ends the test
    // instead of editing the wrong field.
    auto& ac1 = dynamic_cast<ParamDstRecordChannel&>(*params[2]);
    ac1.Set(true);
    EXPECT_EQ(block.signalSource.acEnabled[0], 1);
    auto& speed = dynamic_cast<ParamDstRecordChannel&>(*params[10]);
    speed.Set(true);
    EXPECT_EQ(block.signalSource.speedEnabled, 1);
    dynamic_cast<ParamDstFsRecord&>(*params[0]).Set(8192);
    EXPECT_EQ(block.signalSource.sampleRate, 8192);
    // Trigger channels count from 0, so with four AC inputs 3 is the last one accepted and 4 is
    // refused below.
    dynamic_cast<ParamDstChannel&>(*params[13]).Set(3);
    EXPECT_EQ(block.recordSettings.trigChannel, 3);
    dynamic_cast<ParamDstTrigLevel&>(*params[14]).Set(-0.5f);
    EXPECT_EQ(block.recordSettings.trigLevel, -0.5f);
    dynamic_cast<ParamDstPretrig&>(*params[15]).Set(2.0f);
    EXPECT_EQ(block.recordSettings.pretrig, 2.0f);
    // The trigger channel is an input of the group.
    EXPECT_ANY_THROW(dynamic_cast<ParamDstChannel&>(*params[13]).Set(4));
}

TEST(RecordKindParamTest, PretriggerShownOnlyWhileWaitingForATrigger)
{
    RecordKindParam block;
    const ParamList params = block.CreateParams(MakeContext(1, 0, 0));
    ASSERT_EQ(Shape(params), "FGCLSP");
    auto& start = dynamic_cast<ParamDstStartOfRec&>(*params[4]);
    // The pretrigger row is present in the list even in the default start mode, but hidden.
    // Changing the start mode through its row shows it at once, without building the rows again.
    EXPECT_FALSE(params[5]->IsShown());
    start.Set(RECORDER_TRIGGER_EXTERNAL);
    EXPECT_TRUE(params[5]->IsShown());
    // The trigger rows follow the start mode only when the rows are built again.
    start.Set(RECORDER_TRIGGER_AMPLITUDE);
    // The list built earlier keeps its six rows. Amplitude start adds the trigger channel and
    // level rows only to the new list built on the next line.
    EXPECT_EQ(Shape(params), "FGCLSP");
    EXPECT_EQ(Shape(block.CreateParams(MakeContext(1, 0, 0))), "FGCLSTVP");
}

TEST(RecordKindParamTest, TriggerLevelUnitIsThatOfTheTriggerChannelsSensor)
{
    RecordParamsContext context = MakeContext(4, 0, 0);
    // Six sensors cover group 0 completely and the first two inputs of group 1. The sensor index
    // is group times four plus channel, so 1 * 4 + 1 = 5 finds the one with mm/s.
    context.sensors.resize(6);
    context.sensors[5].unit = UNIT_MM_S;
    struct Case {
        const char* name;
        std::uint32_t group;
        std::uint8_t channel;
        bool hasUnit;
    };
    // Channel 3 of group 1 gives index 7 and group 70 gives 280, both past the six sensors. The
    // row must still be built, just without that unit in its name.
    const Case cases[] = {
        {"second group, second input", 1, 1, true},
        {"beyond the sensor list", 1, 3, false},
        {"far beyond", 70, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordKindParam block;
        block.signalSource.channelGroup = c.group;
        block.recordSettings.startOfRec = RECORDER_TRIGGER_AMPLITUDE;
        block.recordSettings.trigChannel = c.channel;
        const ParamList params = block.CreateParams(context);
        ASSERT_EQ(Shape(params), "FGCCCCLSTVP");
        // Index 9 is the trigger level row in the shape asserted above.
        const std::wstring name = params[9]->GetName();
        EXPECT_EQ(name.find(L"mm/s") != std::wstring::npos, c.hasUnit) << std::string(name.begin(), name.end());
    }
}

TEST(RecordKindParamTest, HighestGroupFromChannelCount)
{
    // Groups count from 0, so the highest is the count less one. Zero and negative counts give 0
    // rather than wrapping round to a huge unsigned number.
    EXPECT_EQ(RecordParamsContext::HighestGroupFor(0), 0u);
    EXPECT_EQ(RecordParamsContext::HighestGroupFor(1), 0u);
    EXPECT_EQ(RecordParamsContext::HighestGroupFor(3), 2u);
    EXPECT_EQ(RecordParamsContext::HighestGroupFor(-4), 0u);
}

// The free-space function sees the settings as they were when the rows were built.
TEST(RecordKindParamTest, RecordRangeIsBoundToTheSettingsAtBuildTime)
{
    RecordParamsContext context = MakeContext(1, 0, 0);
    std::vector<std::int32_t> rates;
    // Notes the sample rate of each call, which shows later which settings the rows passed in. The
    // vector is captured by reference, so it has to outlive the rows.
    context.recordRange = [&rates](const SignalSourceSettings& source, const RecordTrigger&, std::int64_t& bytes,
                                   std::int64_t& duration) {
        rates.push_back(source.sampleRate);
        bytes = 1000000;
        // One minute is 600000000 units, so the duration counts steps of 100 nanoseconds.
        duration = 30LL * 600000000;  // 30 minutes
    };
    RecordKindParam block;
    block.signalSource.sampleRate = 4096;
    const ParamList params = block.CreateParams(context);
    ASSERT_EQ(Shape(params), "FGCLSP");
    // Changed after the rows were built. The range function must go on seeing 4096, not this
    // value.
    block.signalSource.sampleRate = 8192;
    auto& length = dynamic_cast<ParamDstRecordLength&>(*params[3]);
    EXPECT_FALSE(length.GetRemark().empty());
    // 45 minutes is more than the 30 the range function allows, so the row refuses it and the
    // stored length is 30 afterwards.
    EXPECT_ANY_THROW(length.Set(45.0f));
    EXPECT_EQ(block.recordSettings.recordLength, 30.0f);
    // Without at least one recorded call the loop below would pass without checking anything.
    ASSERT_FALSE(rates.empty());
    for (const std::int32_t rate : rates) {
        EXPECT_EQ(rate, 4096);
    }

    // With no range function there is no remark and no limit from free space, so the 45 minutes
    // refused above are accepted.
    RecordKindParam plain;
    const ParamList noRange = plain.CreateParams(MakeContext(1, 0, 0));
    auto& plainLength = dynamic_cast<ParamDstRecordLength&>(*noRange[3]);
    EXPECT_TRUE(plainLength.GetRemark().empty());
    plainLength.Set(45.0f);
    EXPECT_EQ(plain.recordSettings.recordLength, 45.0f);
}

TEST(RecordKindParamTest, ValidateRecordSettingsCollectsMessages)
{
    const RecordParamsContext context = MakeContext(4, 4, 1);
    struct Case {
        const char* name;
        std::int32_t rate;
        float pretrig;
        bool anyChannel;
        bool requireChannel;
        bool valid;
        std::size_t messages;
        bool allChannelsOff;
    };
    // Each fault adds its own message: the rate of 1000 and the pretrigger of 11 together give
    // two. Having no channel is a fault only when one is required, as the second and third cases
    // show with the same settings.
    const Case cases[] = {
        {"valid", 65536, 0.0f, true, true, true, 0, false},
        {"no channel allowed", 65536, 0.0f, false, false, true, 0, false},
        {"no channel required", 65536, 0.0f, false, true, false, 1, true},
        {"bad rate", 1000, 0.0f, true, true, false, 1, false},
        {"bad rate and pretrigger", 1000, 11.0f, true, false, false, 2, false},
        {"bad rate and no channel", 1000, 0.0f, false, true, false, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignalSourceSettings source;
        source.sampleRate = c.rate;
        // Only the first AC input is ever switched on, so this one byte decides whether any
        // channel is selected.
        source.acEnabled = {static_cast<std::uint8_t>(c.anyChannel ? 1 : 0), 0, 0, 0};
        RecordTrigger record;
        record.pretrig = c.pretrig;
        // Kept to show that validation does not correct or otherwise alter the source settings it
        // is given.
        const SignalSourceSettings sourceBefore = source;
        std::vector<std::wstring> messages;
        EXPECT_EQ(ValidateRecordSettings(source, record, context, c.requireChannel, &messages), c.valid);
        ASSERT_EQ(messages.size(), c.messages);
        if (c.allChannelsOff) {
            // The channel check reports last, after a message about the rate.
            EXPECT_EQ(messages.back(), L"All Channels Off");
        }
        EXPECT_TRUE(source.Equals(sourceBefore));
        // The message list is optional: a null pointer must give the same verdict.
        EXPECT_EQ(ValidateRecordSettings(source, record, context, c.requireChannel, nullptr), c.valid);
    }
}

TEST(RecordKindParamTest, ContextFromTheDialogConditions)
{
    struct Case {
        std::int32_t channelCount;
        std::uint32_t highestGroup;
    };
    // The channel count does not reach the context itself; it becomes the highest group, 0 for no
    // or one channel and 2 for three.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{3, 2}}) {
        SCOPED_TRACE(c.channelCount);
        ParamsConditions conditions;
        conditions.channelCount = c.channelCount;
        conditions.sensors.resize(3);
        // The three counts differ from each other, so two of them swapped on the way to the
        // context would be noticed.
        conditions.acChannelGroup = 2;
        conditions.dcChannelGroup = 1;
        conditions.speedChannelGroup = 0;
        conditions.numberFormat.digits = 7;
        conditions.frequencyUnit = {60.0, L"cpm"};
        // Does nothing when called; the test only needs the context to receive a function that is
        // not empty.
        conditions.recordRange = [](const SignalSourceSettings&, const RecordTrigger&, std::int64_t&, std::int64_t&) {};
        const RecordParamsContext context = conditions.GetRecordParamsContext();
        EXPECT_EQ(context.highestGroup, c.highestGroup);
        EXPECT_EQ(context.sensors.size(), 3u);
        EXPECT_EQ(context.acChannelGroup, 2);
        EXPECT_EQ(context.dcChannelGroup, 1);
        EXPECT_EQ(context.speedChannelGroup, 0);
        EXPECT_EQ(context.numberFormat.digits, 7);
        EXPECT_EQ(context.frequencyUnit.factor, 60.0);
        // The context holds the unit text through a pointer, so it is checked before the
        // comparison below dereferences it.
        ASSERT_NE(context.frequencyUnit.text, nullptr);
        EXPECT_EQ(*context.frequencyUnit.text, L"cpm");
        EXPECT_TRUE(static_cast<bool>(context.recordRange));
        EXPECT_EQ(conditions.channelCount, c.channelCount);
    }
}

// The measurement settings of a record kind list the recorder's rows, bound to the record.
TEST(RecordKindParamTest, ParameterSetOfTheRecordKindHoldsTheRecorderRows)
{
    auto conditions = std::make_shared<ParamsConditions>();
    conditions->sensors.resize(4);
    DataCellTypeParam record;
    record.dataType = DATA_TYPE_RECORD;
    // Called after the data type is set, since the defaults to load are those of that type.
    record.LoadKindDefaults();
    const ParamList params = record.CreateParams(conditions);
    ParamDstFsRecord* rate = nullptr;
    int switches = 0;
    for (const auto& p : params) {
        // The rows are searched by type, not by index, because the whole set may hold other rows
        // around those of the recorder.
        if (auto* r = dynamic_cast<ParamDstFsRecord*>(p.get())) {
            rate = r;
        }
        switches += dynamic_cast<ParamDstRecordChannel*>(p.get()) != nullptr ? 1 : 0;
    }
    ASSERT_NE(rate, nullptr);
    // Four AC, four DC and one speed switch: the conditions set no input counts here, so their
    // defaults describe a full group.
    EXPECT_EQ(switches, 9);
    rate->Set(16384);
    EXPECT_EQ(record.block.record.signalSource.sampleRate, 16384);
}

TEST(RecordKindParamTest, ValidateParamsReportsInvalidRowsAndTheCopyFormLeavesTheRecord)
{
    auto conditions = std::make_shared<ParamsConditions>();
    conditions->sensors.resize(4);
    DataCellTypeParam record;
    record.dataType = DATA_TYPE_RECORD;
    record.LoadKindDefaults();
    std::vector<std::wstring> messages;
    EXPECT_TRUE(record.ValidateParamsOfCopy(conditions, &messages));
    EXPECT_TRUE(messages.empty());

    record.block.record.signalSource.sampleRate = 1000;
    record.block.record.recordSettings.pretrig = 12.0f;
    // A switch byte of 7 is not reported, which is why two messages are expected for three
    // changes. Building rows turns such a byte into 1, so it also reveals whether the rows were
    // built on the record or on a copy.
    record.block.record.signalSource.acEnabled[2] = 7;
    const DataCellTypeParam before = record;
    EXPECT_FALSE(record.ValidateParamsOfCopy(conditions, &messages));
    EXPECT_EQ(messages.size(), 2u);
    // Compares raw bytes, so even the 7 in the switch byte must have survived the check.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_FALSE(record.ValidateParamsOfCopy(conditions, nullptr));
    // Emptied so that the two messages counted below come from the next call alone.
    messages.clear();
    // This form works on the record itself, not on a copy, so it comes after the comparison with
    // the saved state.
    EXPECT_FALSE(record.ValidateParams(conditions, &messages));
    EXPECT_EQ(messages.size(), 2u);
}
