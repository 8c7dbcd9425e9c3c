/*
 * Checks how relay alarms turn measured values into commands for a serial relay board. The first
 * tests evaluate single alarms straight from a buffer; the scenario tests run the whole path, from
 * a fed reading through the relay list's update to the text a fake board receives and the status
 * record it leaves. Relays have to be listed before the alarms of a buffer are added, because
 * links to unlisted relays are ignored. Time comes from the fixture's tick, so delays are tested
 * without waiting.
 */
#include "online/OnlineRelay.hpp"

#include "OnlineTestBuffers.hpp"
#include "buffers/BufferKinds.hpp"
#include "sources/SerialCom.hpp"

#include "support/FakeSerialDevice.hpp"
#include "utils/AppLogFixture.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <optional>
#include <string>
#include <vector>

namespace {

// Marks a limit that is not set. The alarm has to skip it rather than compare with it: as a lower
// limit, DBL_MAX would put every ordinary reading below it.
constexpr double NONE = DBL_MAX;

// Field order matters, since the tables fill this by position: {2, 8, 1, NONE} means L1 = 2, U1 =
// 8, L2 = 1 and no U2.
struct Limits {
    double l1 = NONE;
    double u1 = NONE;
    double l2 = NONE;
    double u2 = NONE;
};

// Zone flags in stored order: normal, L1, U1, L2, U2.
using Flags = std::array<bool, 5>;

// Writes the limits and one relay link into the buffer's definition, from which AddAlarms later
// builds the alarms. A second call on the same buffer would replace the limits but append another
// link.
void SetAlarm(k6120::DataBuffer& buffer, std::uint32_t relay, const Limits& limits, const Flags& flags)
{
    k6120::MeasDefinition& definition = buffer.GetDefinition();
    definition.hasTrailer = true;
    // The numbered levels alternate lower and upper: 1 is L1, 2 is U1, 3 is L2, 4 is U2. The flags
    // have the normal zone in front, so level n belongs to flag index n.
    definition.trailer.levels.level1 = limits.l1;
    definition.trailer.levels.level2 = limits.u1;
    definition.trailer.levels.level3 = limits.l2;
    definition.trailer.levels.level4 = limits.u2;
    k6120::DefinitionEntry link;
    link.relay = relay;
    link.flags = flags;
    definition.trailer.entries.push_back(link);
}

// A reading of one value (none: a reading whose status holds an error).
void Feed(k6120::DataBuffer& buffer, std::optional<double> value)
{
    // Value and header are written under one lock, so a reader that takes the same mutex cannot
    // see a new value with an old status.
    std::lock_guard guard(buffer.Mutex());
    k6120::BlockHeader header;
    header.status = value ? 0 : 0x1000;
    buffer.GetThresholdValues().assign(1, k6120::ThresholdValue{value.value_or(0.0), 0.0});
    buffer.SetBlockHeader(header, true, true);
}

class OnlineRelayTest : public AppLogFixture {
protected:
    void SetUp() override
    {
        AppLogFixture::SetUp();
        SerialCom::SetTimeoutsForTest(300, 300);
    }
    // Undoes SetUp in reverse order. The timeouts are set through a static call and would
    // otherwise carry over into later tests of the same process.
    void TearDown() override
    {
        SerialComPool::Destroy();
        SerialCom::SetTimeoutsForTest(3000, 1000);
        AppLogFixture::TearDown();
    }

    // A link holding the fake device's port.
    void Connect(SerialComClient& link, const km7test::FakeSerialDevice& device)
    {
        SerialComSettings settings;
        settings.port = 7;
        settings.device = device.Path();
        link.SetPort(L"BOARD", settings);
        // A failed ASSERT only leaves this helper, not the calling test, which then goes on with
        // an unreserved link.
        ASSERT_TRUE(link.Reserve(false, false, false));
    }
};

// The second limits are tried before the first, and the zone found there decides alone. With U1 =
// 8, U2 = 9 and only the U1 flag set, 10 lies in the U2 zone and gives no alarm, although it is
// also above 8. Limits are inclusive: exactly 8 counts as over, exactly 2 as under.
TEST_F(OnlineRelayTest, TheFirstMatchingZoneDecides)
{
    struct Case {
        const char* name;
        Limits limits;
        Flags flags;
        double value;
        int state;
        const char* logged;
    };
    const Case cases[] = {
        {"above U1 with its flag", {2, 8, NONE, NONE}, {0, 0, 1, 0, 0}, 10, RELAY_ALARM_ALARM, "Relay 3: id 41 10 over 8"},
        {"U2 set, its flag clear", {2, 8, NONE, 9}, {0, 0, 1, 0, 0}, 10, RELAY_ALARM_OK, "Relay 3: id 41 10 ok"},
        {"exactly at the upper limit", {2, 8, NONE, NONE}, {0, 0, 1, 0, 0}, 8, RELAY_ALARM_ALARM, "Relay 3: id 41 8 over 8"},
        {"exactly at the lower limit", {2, 8, NONE, NONE}, {0, 1, 0, 0, 0}, 2, RELAY_ALARM_ALARM, "Relay 3: id 41 2 under 2"},
        {"below L2 before L1", {2, 8, 1, NONE}, {0, 1, 0, 0, 0}, 0.5, RELAY_ALARM_OK, "Relay 3: id 41 0.5 ok"},
        {"below L2 with its flag", {2, 8, 1, NONE}, {0, 0, 0, 1, 0}, 0.5, RELAY_ALARM_ALARM, "Relay 3: id 41 0.5 under 1"},
        {"normal zone flagged", {2, 8, NONE, NONE}, {1, 0, 0, 0, 0}, 5, RELAY_ALARM_ALARM, "Relay 3: id 41 5"},
        {"normal zone not flagged", {2, 8, NONE, NONE}, {0, 1, 1, 0, 0}, 5, RELAY_ALARM_OK, "Relay 3: id 41 5 ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeMeasurementBuffer(k6120::DATA_TYPE_WIDEBAND, 41);
        k6120::RelayAlarmSettings levels;
        levels.level1 = c.limits.l1;
        levels.level2 = c.limits.u1;
        levels.level3 = c.limits.l2;
        levels.level4 = c.limits.u2;
        k6120::DefinitionEntry link;
        link.relay = 3;
        link.flags = c.flags;
        OnlineRelayAlarmCommon alarm(buffer.get(), 41, 3, levels, link);
        // Counts are taken as differences because the rows share one log and some of its texts.
        const int logged = CountAppLogLinesWith(c.logged);
        const int undefined = CountAppLogLinesWith("Relay 3: id 41 undef");
        // Undefined before the first reading. This is the starting state and not a change, so it
        // logs nothing; the check at the end of the row finds just one new undef line.
        EXPECT_EQ(alarm.Evaluate(), RELAY_ALARM_UNDEFINED);
        Feed(*buffer, c.value);
        EXPECT_EQ(alarm.Evaluate(), c.state);
        EXPECT_EQ(alarm.Evaluate(), c.state);
        // Once per change of state.
        EXPECT_EQ(CountAppLogLinesWith(c.logged), logged + 1);
        Feed(*buffer, std::nullopt);
        EXPECT_EQ(alarm.Evaluate(), RELAY_ALARM_UNDEFINED);
        EXPECT_EQ(CountAppLogLinesWith("Relay 3: id 41 undef"), undefined + 1);
    }
}

TEST_F(OnlineRelayTest, ABinaryNormalZoneAlarmHoldsBetweenTheLimits)
{
    auto buffer = MakeMeasurementBuffer(k6120::DATA_TYPE_BINARY_INPUT, 5);
    // A second view of the same buffer, needed to reach the binary state; ownership stays with the
    // unique_ptr.
    auto* binary = dynamic_cast<k6120::DataBufferBinary*>(buffer.get());
    ASSERT_NE(binary, nullptr);
    k6120::RelayAlarmSettings levels;
    levels.level1 = 0;  // L1: state 0 is in the L1 zone
    levels.level2 = 1;  // U1: state 1 is in the U1 zone
    levels.level3 = NONE;
    levels.level4 = NONE;
    k6120::DefinitionEntry link;
    link.flags = {1, 0, 0, 0, 0};
    OnlineRelayAlarmBinary alarm(buffer.get(), 5, 0, levels, link);
    auto feed = [&](std::uint8_t state) {
        std::lock_guard guard(buffer->Mutex());
        binary->State() = state;
        buffer->SetBlockHeader(k6120::BlockHeader{}, true, true);
    };
    feed(1);
    // State 1 sits exactly on the upper limit 1, which counts as the U1 zone, so the flagged
    // normal zone is not met.
    EXPECT_EQ(alarm.Evaluate(), RELAY_ALARM_OK);
    levels.level1 = -1;
    levels.level2 = 2;
    // With limits -1 and 2 the state 1 already in the buffer lies strictly between them, so the
    // new alarm fires without another feed.
    OnlineRelayAlarmBinary between(buffer.get(), 5, 0, levels, link);
    EXPECT_EQ(between.Evaluate(), RELAY_ALARM_ALARM);
}

// One relay with one or two alarms over a fake board on a pseudo-terminal, driven on the test clock.
class RelayScenario {
public:
    // The index has to be one the list accepts, 0 to 127; otherwise the list stays empty and
    // Relay() has no front element to return. Both buffers get a link, but only the first joins
    // the list here.
    explicit RelayScenario(const RelaySettings& settings)
        : m_device([this](const std::string&) { return m_answer; })
    {
        m_list.AddRelay(settings);
        m_a = MakeMeasurementBuffer(k6120::DATA_TYPE_WIDEBAND, 1);
        m_b = MakeMeasurementBuffer(k6120::DATA_TYPE_WIDEBAND, 2);
        // In alarm above 8.
        SetAlarm(*m_a, static_cast<std::uint32_t>(settings.relayIndex), {NONE, 8, NONE, NONE}, {0, 0, 1, 0, 0});
        SetAlarm(*m_b, static_cast<std::uint32_t>(settings.relayIndex), {NONE, 8, NONE, NONE}, {0, 0, 1, 0, 0});
        m_list.AddAlarms(m_a.get());
    }
    void AddSecondAlarm() { m_list.AddAlarms(m_b.get()); }
    km7test::FakeSerialDevice& Device() { return m_device; }
    OnlineRelayList& List() { return m_list; }
    OnlineRelay& Relay() { return *m_list.Relays().front(); }
    k6120::DataBuffer& A() { return *m_a; }
    k6120::DataBuffer& B() { return *m_b; }
    void SetAnswer(std::string answer) { m_answer = std::move(answer); }

    // One round; the commands the board received in it.
    std::vector<std::string> Round(SerialComClient& link)
    {
        // The device keeps all commands since its start, so the count before the update marks
        // where this round's commands begin.
        const std::size_t before = m_device.Commands().size();
        m_list.Update(link, m_status);
        const auto all = m_device.Commands();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
    OnlineBoardStatus m_status;

private:
    // Declared before the device, whose answer callback reads it, so it is built earlier and
    // destroyed later.
    std::string m_answer = "ACK;";
    km7test::FakeSerialDevice m_device;
    OnlineRelayList m_list;
    std::unique_ptr<k6120::DataBuffer> m_a;
    std::unique_ptr<k6120::DataBuffer> m_b;
};

TEST_F(OnlineRelayTest, DelaysHoldAndEnergizingOnTheTestClock)
{
    using Commands = std::vector<std::string>;
    struct Step {
        platform::Tick tick;
        // The sign is only a marker: -9 resets all relays and then feeds 9.
        double value;  // of the first measurement; < 0: ResetAll before the round
        Commands sent;
    };
    struct Case {
        const char* name;
        RelaySettings settings;
        std::vector<Step> steps;
    };
    RelaySettings plain;
    plain.relayIndex = 26;
    RelaySettings delayed = plain;
    delayed.alarmDelay = 5;
    RelaySettings dealarm = plain;
    dealarm.deAlarmDelay = 3;
    RelaySettings hold = plain;
    hold.hold = true;
    RelaySettings reversed = plain;
    reversed.energizeOnAlarm = 2;
    RelaySettings wide = plain;
    wide.relayIndex = 0x7F;
    // A delay has to be exceeded, not just reached: 5 s from tick 2000 is still pending at 7000
    // and switches at 7001. The wrap row does the same sum unsigned: 0x488 - 0xFFFFF100 gives
    // 5000, so the command comes at 0x489. An unchanged output sends nothing, but after a reset it
    // is sent again even if it stays the same. Index 26 appears in hex as 1A.
    const Case cases[] = {
        {"at once", plain,
         {{1000, 1, {"REL:1A,0;"}}, {1100, 1, {}}, {1200, 9, {"REL:1A,1;"}}, {1300, 9, {}}, {1400, 1, {"REL:1A,0;"}}}},
        {"an alarm shorter than its delay never switches", delayed,
         {{1000, 1, {"REL:1A,0;"}}, {2000, 9, {}}, {7000, 1, {}}, {20000, 1, {}}}},
        {"the delay passed while still in alarm", delayed,
         {{1000, 1, {"REL:1A,0;"}}, {2000, 9, {}}, {7000, 9, {}}, {7001, 9, {"REL:1A,1;"}}, {9000, 9, {}}}},
        {"first state alarm keeps the normal output meanwhile", delayed,
         {{1000, 9, {"REL:1A,0;"}}, {6001, 9, {"REL:1A,1;"}}}},
        {"de-alarm delay", dealarm,
         {{1000, 9, {"REL:1A,1;"}}, {2000, 1, {}}, {5000, 1, {}}, {5001, 1, {"REL:1A,0;"}}}},
        {"hold until reset", hold,
         {{1000, 9, {"REL:1A,1;"}}, {2000, 1, {}}, {90000, 1, {}}, {90100, -1, {"REL:1A,0;"}}}},
        {"hold, alarm still there after the reset", hold,
         {{1000, 9, {"REL:1A,1;"}}, {2000, -9, {"REL:1A,1;"}}}},
        {"energize on alarm 2", reversed, {{1000, 1, {"REL:1A,1;"}}, {2000, 9, {"REL:1A,0;"}}}},
        {"a timer across the tick wrap", delayed,
         {{0xFFFFF000U, 1, {"REL:1A,0;"}}, {0xFFFFF100U, 9, {}}, {0x00000488U, 9, {}},
          {0x00000489U, 9, {"REL:1A,1;"}}}},
        {"widest index", wide, {{1000, 9, {"REL:7F,1;"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayScenario scenario(c.settings);
        SerialComClient link;
        Connect(link, scenario.Device());
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.tick);
            m_tick = step.tick;
            if (step.value < 0) {
                scenario.List().ResetAll();
            }
            Feed(scenario.A(), step.value < 0 ? -step.value : step.value);
            EXPECT_EQ(scenario.Round(link), step.sent);
        }
        // Each row brings a new fake device under the same port number 7, so the pool is emptied
        // before this row's device goes away.
        SerialComPool::Destroy();
    }
    // Totals over all rows: each of the four rows with the alarm delay starts its timer once. Hold
    // is logged once, because the second hold row never returns to normal before its reset.
    EXPECT_EQ(CountAppLogLinesWith("Relay 26: start alarm 5 sec"), 4);
    EXPECT_EQ(CountAppLogLinesWith("Relay 26: start dealarm 3 sec"), 1);
    EXPECT_EQ(CountAppLogLinesWith("Relay 26: hold"), 1);
}

TEST_F(OnlineRelayTest, ModeZeroNeedsAllAlarmsModeOneAny)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        RelaySettings settings;
        settings.relayIndex = 2;
        settings.mode = mode;
        RelayScenario scenario(settings);
        scenario.AddSecondAlarm();
        SerialComClient link;
        Connect(link, scenario.Device());
        Feed(scenario.A(), 9);
        Feed(scenario.B(), 1);
        // Only the first of the two measurements is in alarm, so mode 0 sends the normal output
        // and mode 1 the alarm output. The status record shows these as 2 and 1.
        EXPECT_EQ(scenario.Round(link), std::vector<std::string>{mode == 0 ? "REL:02,0;" : "REL:02,1;"});
        EXPECT_EQ(scenario.m_status.relays[2].output, mode == 0 ? 2U : 1U);
        EXPECT_EQ(scenario.m_status.relays[2].linkStatus, 1U);
        SerialComPool::Destroy();
    }
}

TEST_F(OnlineRelayTest, ARefusedCommandKeepsTheOutputAndAClosedPortOnlyReports)
{
    RelaySettings settings;
    settings.relayIndex = 1;
    RelayScenario scenario(settings);
    scenario.SetAnswer("ERR:5;");
    SerialComClient link;
    Connect(link, scenario.Device());
    Feed(scenario.A(), 9);
    // Two tries of the command, then the link is given back closed.
    EXPECT_EQ(scenario.Round(link), (std::vector<std::string>{"REL:01,1;"}));
    // The output stays at 0, as before any accepted command, and the 5 from the board's answer
    // ends up as the link error code.
    EXPECT_EQ(scenario.Relay().GetOutput(), 0U);
    EXPECT_EQ(scenario.m_status.relays[1].linkStatus, 3U);
    EXPECT_EQ(scenario.m_status.relays[1].linkErrorCode, 5);
    // The alarm is still present, but with the link closed the next round sends nothing.
    EXPECT_EQ(scenario.Round(link), std::vector<std::string>{});
}

TEST_F(OnlineRelayTest, IndicesOutsideTheStateRecordAndRepeatsAreRefused)
{
    OnlineRelayList list;
    // The values just outside the range 0 to 127 on both sides, and one far beyond it.
    for (int index : {-1, 128, 1000}) {
        RelaySettings settings;
        settings.relayIndex = index;
        EXPECT_FALSE(list.AddRelay(settings)) << index;
    }
    RelaySettings settings;
    settings.relayIndex = 127;
    EXPECT_TRUE(list.AddRelay(settings));
    // The repeat is refused and leaves the first entry in place, so the size stays 1.
    EXPECT_FALSE(list.AddRelay(settings));
    EXPECT_EQ(list.Size(), 1U);
    // A relay nobody names is dropped at the end of the set-up.
    list.RemoveUnused();
    EXPECT_EQ(list.Size(), 0U);
}

TEST_F(OnlineRelayTest, OnlyLinksWithLimitsAndZonesOfListedRelaysAddAlarms)
{
    OnlineRelayList list;
    RelaySettings settings;
    settings.relayIndex = 4;
    list.AddRelay(settings);
    auto none = MakeMeasurementBuffer(k6120::DATA_TYPE_WIDEBAND, 1);
    // A zone flag without any limit adds no alarm; the next two buffers have a limit but no
    // flagged zone, and a link to relay 5, which is not listed.
    SetAlarm(*none, 4, {}, {0, 0, 1, 0, 0});
    auto noZone = MakeMeasurementBuffer(k6120::DATA_TYPE_WIDEBAND, 2);
    SetAlarm(*noZone, 4, {NONE, 8, NONE, NONE}, {0, 0, 0, 0, 0});
    auto otherRelay = MakeMeasurementBuffer(k6120::DATA_TYPE_WIDEBAND, 3);
    SetAlarm(*otherRelay, 5, {NONE, 8, NONE, NONE}, {0, 0, 1, 0, 0});
    auto good = MakeMeasurementBuffer(k6120::DATA_TYPE_WIDEBAND, 4);
    SetAlarm(*good, 4, {NONE, 8, NONE, NONE}, {0, 0, 1, 0, 0});
    for (auto* buffer : {none.get(), noZone.get(), otherRelay.get(), good.get()}) {
        // The call succeeds even when it adds nothing, so only the alarm count shows which link
        // was taken.
        EXPECT_TRUE(list.AddAlarms(buffer));
    }
    EXPECT_EQ(list.Find(4)->AlarmCount(), 1U);
}

}  // namespace
