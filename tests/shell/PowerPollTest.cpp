/*
 * Feeds a fresh PowerPoll a fixed first reading and then a changed one, and checks the events that
 * the second yields. A battery change is expected as event 10 and a long growth of the suspended
 * time as event 7. The second reading is then given again, so the poll must have kept it as its
 * new state.
 */
#include "shell/PowerPoll.hpp"

#include <gtest/gtest.h>

namespace {

PowerReading Reading(int percent, bool onMains, std::uint64_t suspendedMs, bool charging = false)
{
    PowerReading r;
    r.battery.present = true;
    r.battery.percent = percent;
    r.battery.onMains = onMains;
    r.battery.charging = charging;
    r.suspendedMs = suspendedMs;
    return r;
}

TEST(PowerPollTest, TwoReadingsInARowGiveThePowerEvents)
{
    struct Case {
        const char* name;
        PowerReading next;
        std::vector<gui::WPARAM> events;
    };
    const PowerReading first = Reading(50, false, 5000);
    // Only the growth of suspendedMs counts: 5000 to 5999 is 999 ms and gives nothing, 5000 to
    // 65000 is 60000 ms and gives 7. The lists compare in order, so 7 must come before 10.
    const Case cases[] = {
        {"nothing changed", Reading(50, false, 5000), {}},
        {"charge fell", Reading(49, false, 5000), {10}},
        {"mains plugged in", Reading(50, true, 5000), {10}},
        {"charging began", Reading(50, false, 5000, true), {10}},
        {"a short step of the clocks is no resume", Reading(50, false, 5999), {}},
        {"a suspend lay between", Reading(50, false, 65000), {7}},
        {"a suspend and a new charge", Reading(20, true, 65000), {7, 10}},
        {"the battery went away", PowerReading{{}, 5000}, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PowerPoll poll;
        EXPECT_TRUE(poll.Next(first).empty());  // the first reading only sets the start
        EXPECT_EQ(poll.Next(c.next), c.events);
        // The change is reported once, not again with the same state.
        EXPECT_TRUE(poll.Next(c.next).empty());
    }
}

}  // namespace
