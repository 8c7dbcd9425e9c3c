/*
 * Checks how fitted channels are counted in one set-up answer and how the counts of several
 * modules become one result. Answer builds the frames for both tests. The first passes them
 * straight to CountFittedChannels, while the second gives Probe a callback that plays the modules
 * of the shared Instrument, which is filled before and cleared after each case.
 */
#include "shell/ChannelProbe.hpp"

#include "instrument/Instrument.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// A set-up answer with the four channel gains (big-endian from byte 13); 0 = not fitted.
HwFrame Answer(std::vector<std::uint32_t> gains)
{
    HwFrame frame{};
    // Gain i takes bytes 13 + 4i to 16 + 4i: 0x00000100 as the third gain puts a 1 into byte 23.
    // Gains left out of the list stay zero.
    for (std::size_t i = 0; i < gains.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b) {
            frame[13 + 4 * i + b] = static_cast<std::uint8_t>(gains[i] >> (24 - 8 * b));
        }
    }
    return frame;
}

TEST(ChannelProbeTest, OnlyNonZeroGainsCountAsFittedChannels)
{
    EXPECT_EQ(channelprobe::CountFittedChannels(Answer({1, 1, 1, 1})), 4);
    EXPECT_EQ(channelprobe::CountFittedChannels(Answer({0x3F800000, 0, 0x00000100, 0})), 2);
    // Only the lowest byte set, or only the highest: still a gain.
    EXPECT_EQ(channelprobe::CountFittedChannels(Answer({0x01, 0x01000000, 0, 0})), 2);
    // The two further calibration values after the gains do not count.
    HwFrame tail = Answer({0, 0, 0, 0});
    // The fourth gain ends at byte 28, so bytes 29 and 33 each begin a four-byte value behind it.
    tail[29] = 7;
    tail[33] = 7;
    EXPECT_EQ(channelprobe::CountFittedChannels(tail), 0);
}

TEST(ChannelProbeTest, TheSmallestCountOfTheAnsweringHardwareModulesWins)
{
    struct Module {
        SourceKind kind;
        bool connects;
        std::vector<std::uint32_t> gains;
    };
    struct Case {
        const char* name;
        std::vector<Module> modules;
        std::optional<int> channels;  // none: the counts in use stay
        // Expected callback calls, counting those that fail to connect.
        int connects;
    };
    const Case cases[] = {
        {"one module with four", {{SourceKind::Hardware, true, {1, 1, 1, 1}}}, 4, 1},
        {"one module with two", {{SourceKind::Hardware, true, {1, 1, 0, 0}}}, 2, 1},
        {"the smaller of two",
         {{SourceKind::Hardware, true, {1, 1, 1, 0}}, {SourceKind::Hardware, true, {1, 1, 0, 0}}},
         2,
         2},
        {"a module that does not connect says nothing", {{SourceKind::Hardware, false, {1, 0, 0, 0}}}, std::nullopt, 1},
        {"a module without any channel is ignored", {{SourceKind::Hardware, true, {0, 0, 0, 0}}}, std::nullopt, 1},
        {"a silent module beside an answering one",
         {{SourceKind::Hardware, false, {}}, {SourceKind::Hardware, true, {1, 0, 0, 0}}},
         1,
         2},
        {"no hardware at all", {{SourceKind::Demo, true, {1, 1, 1, 1}}}, std::nullopt, 0},
        {"other sources are not asked",
         {{SourceKind::Demo, true, {1, 0, 0, 0}}, {SourceKind::Hardware, true, {1, 1, 1, 0}}},
         3,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument& instrument = GetInstrument();
        instrument.InitCnt(1, static_cast<std::uint32_t>(c.modules.size()));
        ASSERT_EQ(instrument.GetModuleCount(), c.modules.size());
        // The callback receives only a slot, so the slot's address has to lead back to the case's
        // module.
        std::map<const ModuleSlot*, const Module*> bySlot;
        for (std::size_t i = 0; i < c.modules.size(); ++i) {
            instrument.GetModule(i)->kind = c.modules[i].kind;
            bySlot[instrument.GetModule(i)] = &c.modules[i];
        }
        int connects = 0;
        const std::optional<int> channels = channelprobe::Probe(instrument, [&](ModuleSlot& slot, HwFrame& answer) {
            ++connects;
            const Module& module = *bySlot.at(&slot);
            EXPECT_EQ(module.kind, SourceKind::Hardware);
            // Filled even when the connection fails: the unconnected module with a gain of 1 must
            // be left out because of the returned false, not because of an empty answer.
            answer = Answer(module.gains);
            return module.connects;
        });
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(connects, c.connects);
        instrument.Clear();
    }
}

}  // namespace
