/*
 * Checks parameters that stand in front of plain variables: a test hands over the variable's
 * address, then changes one side and reads the other. Channels are stored from zero and shown from
 * one, with a group letter in front when a group parameter is given. A channel that keeps apart
 * from a partner must lie in the partner's group without sharing its channel, and setting the
 * partner can rewrite the other channel's variable. The partner is therefore built first and
 * handed to the channel that follows it.
 */
#include "params/ParamDstChannel.hpp"
#include "params/ParamGeneralKinds.hpp"

#include "TestParams.hpp"
#include "platform/WideText.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace k6120;

// The highest channel is a stored number counted from zero, so 7 allows the texts 1 to 8. The
// switch is kept as a byte holding 1 or 0.
ParamChannelSetup ChannelSetup(std::int32_t role, std::uint8_t highest, std::uint8_t perGroup, bool keepApart)
{
    return ParamChannelSetup{role, highest, perGroup, static_cast<std::uint8_t>(keepApart ? 1 : 0)};
}

TEST(ChannelParamTest, NamesAndStorageKeysByRole)
{
    struct Case {
        std::int32_t role;
        const wchar_t* name;
        const wchar_t* key;
    };
    // Roles share storage keys: 1 and 3 both use channel_1, 2 and 4 both use channel_2. The key
    // alone does not tell which role wrote it.
    const Case cases[] = {{0, L"Channel", L"channel"},   {1, L"Channel A", L"channel_1"},
                          {2, L"Channel B", L"channel_2"}, {3, L"Input", L"channel_1"},
                          {4, L"Output", L"channel_2"},  {5, L"Ampl Trig Channel", L"channel"}};
    unsigned char field = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        ParamDstChannel param(&field, ChannelSetup(c.role, 7, 4, false), nullptr, nullptr, nullptr);
        EXPECT_EQ(param.GetName(), c.name);
        EXPECT_EQ(param.GetStorageKey(), c.key);
        EXPECT_EQ(param.GetShortLabel(), L"ch");
    }
    // A role outside the table fails when the name is asked for, not at construction, while the
    // key falls back to the plain one.
    ParamDstChannel unknown(&field, ChannelSetup(6, 7, 4, false), nullptr, nullptr, nullptr);
    EXPECT_THROW(unknown.GetName(), Exceptions::UnknownConstrain);
    EXPECT_EQ(unknown.GetStorageKey(), L"channel");
}

TEST(ChannelParamTest, TextWithAndWithoutGroupLetter)
{
    // Groups count from zero as well: group 1 with channel 0 reads B1.
    unsigned int group = 1;
    auto groupParam = std::make_shared<ParamDstGroup>(&group, 3);
    unsigned char field = 0;
    ParamDstChannel grouped(&field, ChannelSetup(0, 7, 4, false), groupParam, nullptr, nullptr);
    EXPECT_EQ(grouped.GetValueText(), L"B1");
    // The stored text reads back: the letter is skipped, the number read.
    field = 2;
    const std::wstring stored = grouped.GetStorageText();
    EXPECT_EQ(stored, L"B3");
    field = 0;
    grouped.SetFromStorageText(stored);
    EXPECT_EQ(field, 2);

    ParamDstChannel plain(&field, ChannelSetup(0, 7, 4, false), nullptr, nullptr, nullptr);
    EXPECT_EQ(plain.GetValueText(), L"3");
    EXPECT_EQ(plain.GetValidValues().size(), 8u);
    struct Case {
        const wchar_t* text;
        int channel;  // -1: InvalidText, -2: MustBeLessOrEq
    };
    // A blank in front and letters behind are tolerated. Numbers from 1 to 256 fit a byte once one
    // is taken off: 256 becomes 255 and fails against the highest channel, 7, whereas 0 and 257
    // are refused as text.
    const Case cases[] = {{L"1", 0}, {L" 8", 7}, {L"4x", 3}, {L"0", -1}, {L"257", -1}, {L"", -1},
                          {L"ch", -1}, {L"9", -2}, {L"256", -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.text));
        // No accepted case yields 5, so a 5 afterwards proves that a refused text wrote nothing.
        field = 5;
        if (c.channel == -1) {
            EXPECT_THROW(plain.SetFromText(c.text), Exceptions::InvalidText);
        } else if (c.channel == -2) {
            EXPECT_THROW(plain.SetFromText(c.text), Exceptions::MustBeLessOrEq);
        } else {
            plain.SetFromText(c.text);
        }
        EXPECT_EQ(field, c.channel >= 0 ? c.channel : 5);
    }
}

TEST(ChannelParamTest, ShownEnabledByHighestChannelAndDisablingSwitch)
{
    unsigned char field = 0;
    bool all = false;
    auto allChannels = std::make_shared<ParamDstAllChannels>(&all);
    // With 0 as the highest channel there is nothing to choose, so the row is hidden while the
    // variable holds 0.
    ParamDstChannel single(&field, ChannelSetup(0, 0, 1, false), nullptr, allChannels, nullptr);
    EXPECT_FALSE(single.IsShown());
    EXPECT_TRUE(single.IsEnabled());
    all = true;
    EXPECT_FALSE(single.IsEnabled());
    // A held channel above the highest one brings the row back.
    field = 1;
    EXPECT_TRUE(single.IsShown());
}

// Two channels kept apart in groups of four.
struct Pair {
    // Channels 4 and 5 both lie in the second group of four, 4 to 7. The parameters keep the
    // addresses of these members, so a copied Pair would still work on the original's variables.
    unsigned char a = 4;
    unsigned char b = 5;
    unsigned int group = 1;
    std::shared_ptr<ParamDstGroup> groupParam = std::make_shared<ParamDstGroup>(&group, 3);
    std::shared_ptr<ParamDstChannel> channelB;
    std::shared_ptr<ParamDstChannel> channelA;

    explicit Pair(bool groupsShown)
    {
        const std::shared_ptr<Param> shown = groupsShown ? groupParam : nullptr;
        // Channel B gets no partner itself; the link is given to A alone. With 15 as the highest
        // channel there are four groups of four.
        channelB = std::make_shared<ParamDstChannel>(&b, ChannelSetup(2, 15, 4, true), shown, nullptr, nullptr);
        channelA = std::make_shared<ParamDstChannel>(&a, ChannelSetup(1, 15, 4, true), shown, nullptr, channelB);
    }
};

TEST(ChannelParamTest, KeepApartInThePartnersGroup)
{
    for (const bool groupsShown : {false, true}) {
        SCOPED_TRACE(groupsShown);
        Pair pair(groupsShown);
        // The partner holds 5, which leaves 4, 6 and 7 of its group.
        for (unsigned char ok : {4, 6, 7}) {
            EXPECT_NO_THROW(pair.channelA->Validate(ok));
        }
        try {
            pair.channelA->Validate(5);
            FAIL();
        } catch (const Exceptions::MustBeNotEq& e) {
            EXPECT_EQ(e.GetLimitText(), L"Channel B");
        }
        try {
            pair.channelA->Validate(3);
            FAIL();
        } catch (const Exceptions::MustBeGreaterOrEq& e) {
            // The lower limit is channel 4, shown as 5, and it carries the letter when groups are
            // shown.
            EXPECT_EQ(e.GetLimitText(), groupsShown ? L"B5" : L"5");
        }
        // 8 is past the end of the partner's group, 7, though still below the highest channel, 15.
        EXPECT_THROW(pair.channelA->Validate(8), Exceptions::MustBeLessOrEq);
        EXPECT_THROW(pair.channelA->Validate(16), Exceptions::MustBeLessOrEq);
    }
}

TEST(ChannelParamTest, PartnersSwapAndFollowIntoAnotherGroup)
{
    Pair pair(false);
    // The partner takes this channel: the two swap.
    pair.channelB->Set(4);
    EXPECT_EQ(pair.b, 4);
    EXPECT_EQ(pair.a, 5);
    // This channel, which keeps apart from its partner, may not take the partner's channel.
    EXPECT_THROW(pair.channelA->Set(4), Exceptions::MustBeNotEq);
    // The partner takes it again: they swap back.
    pair.channelB->Set(5);
    EXPECT_EQ(pair.a, 4);
    EXPECT_EQ(pair.b, 5);
    // This channel moves inside the group: the partner stays.
    pair.channelA->Set(6);
    EXPECT_EQ(pair.b, 5);
    // The partner moves to another group: this channel follows to its first channel.
    pair.channelB->Set(9);
    EXPECT_EQ(pair.b, 9);
    // 9 lies in the group 8 to 11, whose first channel is free.
    EXPECT_EQ(pair.a, 8);
    // ... or to its second when the partner took the first.
    pair.channelB->Set(12);
    // 12 is the first of the group 12 to 15 and is taken, so the next one is used.
    EXPECT_EQ(pair.a, 13);
    // A move inside the group changes nothing else.
    pair.channelB->Set(14);
    EXPECT_EQ(pair.a, 13);
}

TEST(ChannelParamTest, PartnerOutlivingTheChannelIsSafe)
{
    unsigned char a = 0;
    unsigned char b = 1;
    auto channelB = std::make_shared<ParamDstChannel>(&b, ChannelSetup(2, 7, 4, true), nullptr, nullptr, nullptr);
    {
        auto channelA = std::make_shared<ParamDstChannel>(&a, ChannelSetup(1, 7, 4, true), nullptr, nullptr, channelB);
        // This swap shows that the listener is attached before channel A goes away.
        channelB->Set(0);
        EXPECT_EQ(a, 1);
    }
    // The listener the gone channel left behind does nothing.
    channelB->Set(1);
    // Channel B has just taken the 1 that a holds. A live listener would have moved a back to 0.
    EXPECT_EQ(b, 1);
    EXPECT_EQ(a, 1);
}

TEST(ChannelParamTest, RecordChannelNames)
{
    unsigned int group = 0;
    auto groupParam = std::make_shared<ParamDstGroup>(&group, 2);
    bool on = false;
    struct Case {
        ParamRecordChannelSetup setup;
        bool grouped;
        const wchar_t* name;
    };
    // The first number picks the word and the second is a channel counted from zero, so 2 reads 3.
    // A zero in the third place drops the number: {0, 4, 0} gives AC A.
    const Case cases[] = {{{1, 2, 1}, false, L"DC3"},
                          {{0, 0, 1}, true, L"AC A1"},
                          {{2, 0, 0}, false, L"Speed"},
                          {{0, 4, 0}, true, L"AC A"}};
    for (const Case& c : cases) {
        ParamDstRecordChannel param(&on, c.setup, c.grouped ? groupParam : nullptr);
        EXPECT_EQ(param.GetName(), c.name);
    }
    ParamDstRecordChannel unknown(&on, ParamRecordChannelSetup{3, 0, 1}, nullptr);
    EXPECT_THROW(unknown.GetName(), Exceptions::UnknownConstrain);
    ParamDstRecordChannel param(&on, ParamRecordChannelSetup{0, 0, 1}, nullptr);
    param.SetFromText(L"on");
    EXPECT_TRUE(on);
    EXPECT_EQ(param.GetStorageText(), L"on");
    param.SetDefault();
    EXPECT_FALSE(on);
}

TEST(ChannelParamTest, RawStreamIsOneByte)
{
    unsigned char field = 3;
    ParamDstChannel param(&field, ChannelSetup(0, 7, 4, false), nullptr, nullptr, nullptr);
    paramtest::MemoryStream out;
    ASSERT_TRUE(param.Write(out.stream));
    // The stream carries the stored 3, not the 4 a user sees.
    EXPECT_EQ(out.bytes, (std::vector<std::uint8_t>{3}));
}

}  // namespace
