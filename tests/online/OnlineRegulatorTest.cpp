#include "online/OnlineRegulator.hpp"
#include "OnlineTestBuffers.hpp"

#include "buffers/DataBuffer.hpp"
#include "buffers/ValueTrend.hpp"
#include "online/OnlineCell.hpp"
#include "online/OnlineData.hpp"
#include "online/OnlineQueue.hpp"
#include "online/OnlineQueueCfg.hpp"
#include "platform/WideText.hpp"
#include "processors/DataProcessor.hpp"
#include "support/TempDir.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

constexpr std::uint64_t T0 = 134100000000000000ULL;  // a FILETIME in 2025
constexpr std::uint64_t SECOND = 10000000ULL;

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

std::vector<std::string> Lines(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// One reading as the measuring side leaves it in the buffer.
struct Reading {
    std::int64_t second = 0;
    double value = 8.0;
    std::uint32_t status = 0;
    std::int32_t averages = 1;
    std::uint8_t afterCondition = 0;
};

class OnlineRegulatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir / "bin");
        ASSERT_TRUE(InitPaths(m_dir.Wide(), m_dir / "bin" / "vibdesk"));
        ResetOnlineQueueCfgForTest();
        RegulatorSettings& defaults = GetOnlineQueueCfg().defaults;
        defaults.adaptive = true;
        defaults.staticsIntervalSave = 3600;
        defaults.summaryInterval = 60;
        m_queue = std::make_unique<OnlineQueue>(false, km7test::WidePath(m_dir / "queue"));
    }
    void TearDown() override
    {
        m_regulator.reset();
        m_data.reset();
        m_buffer.reset();
        m_queue.reset();
        DataProcessor::SetStatusCheckFlag(false);
        ResetOnlineQueueCfgForTest();
        ResetPathsForTest();
    }

    // A buffer of the kind whose thresholds in the unit of the measurement are abs, rel, min.
    void Make(DataType type, double abs, double rel, double min, std::size_t values = 1)
    {
        m_buffer = MakeMeasurementBuffer(type, 7);
        m_buffer->GetThresholdValues().assign(values, ThresholdValue{});
        const std::wstring unit = UnitToText(m_buffer->GetUnit());
        RegulatorSettings& defaults = GetOnlineQueueCfg().defaults;
        defaults.abs = unit + L"," + std::to_wstring(abs);
        defaults.rel = std::to_wstring(rel);
        defaults.min = unit + L"," + std::to_wstring(min);
        Build();
    }
    void Build(Logger* cellLog = nullptr, Logger* summaryLog = nullptr)
    {
        m_regulator.reset();
        m_data = std::make_unique<OnlineData>(m_buffer.get());
        m_regulator = std::make_unique<OnlineRegulator>(*m_data, cellLog, summaryLog, *m_queue);
    }

    // Hands one reading to the regulator; the letters it queued, "-" for none.
    std::string Feed(const Reading& r)
    {
        BlockHeader header = m_buffer->GetLiveHeader();
        header.timeStamp = T0 + static_cast<std::uint64_t>(r.second) * SECOND;
        header.startTime = header.timeStamp;
        header.status = r.status;
        header.averages = r.averages;
        header.blocked = r.afterCondition;
        for (ThresholdValue& v : m_buffer->GetThresholdValues()) {
            v = ThresholdValue{r.value, 0.0};
        }
        EXPECT_TRUE(m_buffer->SetBlockHeader(header, m_counting, false));
        m_data->Update();
        m_regulator->OnNewReading();
        const std::string& reasons = m_regulator->GetDecisionReasons();
        return reasons.empty() ? "-" : reasons;
    }

    struct Step {
        Reading reading;
        const char* expected;
    };
    void Run(const std::vector<Step>& steps)
    {
        int i = 0;
        for (const Step& step : steps) {
            EXPECT_EQ(Feed(step.reading), step.expected) << "reading " << i << " at " << step.reading.second << " s";
            ++i;
        }
    }

    // The time stamps (seconds after T0) and status words of the queued records, in order.
    std::vector<std::pair<std::int64_t, std::uint32_t>> Queued()
    {
        std::vector<std::pair<std::int64_t, std::uint32_t>> records;
        std::vector<std::uint8_t> packet;
        bool noCurrent = false;
        bool lost = false;
        for (;;) {
            m_queue->PopFront(packet, noCurrent, lost);
            if (packet.empty()) {
                break;
            }
            for (std::size_t at = 0; at + 4 <= packet.size();) {
                const std::uint32_t length = U32At(packet, at);
                std::uint64_t time = 0;
                std::memcpy(&time, packet.data() + at + 136 + 12, 8);
                records.emplace_back(static_cast<std::int64_t>((time - T0) / SECOND), U32At(packet, at + 136 + 61));
                at += 4 + length;
            }
            m_queue->Return();
        }
        return records;
    }

    km7test::TempDir m_dir;
    bool m_counting = false;  // readings also go into the buffer's value record
    std::unique_ptr<OnlineQueue> m_queue;
    std::unique_ptr<DataBuffer> m_buffer;
    std::unique_ptr<OnlineData> m_data;
    std::unique_ptr<OnlineRegulator> m_regulator;
};

// ---- unit thresholds ----

TEST(LookupUnitThresholdTest, OwnUnitOrConvertedCandidate)
{
    const std::wstring list = L"\u00B5m,10;mm/s,0.3;g,0.5;mV,5;Hz,0.5";
    struct Case {
        Unit unit;
        std::wstring text;
        double expected;
    };
    const Case cases[] = {
        {Unit(UNIT_ID_METER_PER_SECOND, PREFIX_NONE), list, 0.0003},
        {Unit(UNIT_ID_MIL, PREFIX_NONE), list, 10.0 / 25.4},
        {Unit(UNIT_ID_METER_PER_SECOND, PREFIX_MILLI), list, 0.3},
        {Unit(UNIT_ID_RPM, PREFIX_NONE), list, 30.0},             // 0.5 Hz
        {Unit(UNIT_ID_VOLT, PREFIX_NONE), list, 0.005},           // 5 mV
        {Unit(UNIT_ID_CELSIUS, PREFIX_NONE), list, 0.0},          // nothing convertible
        {Unit(UNIT_ID_METER_PER_SECOND, PREFIX_MILLI), L"mm/s,1;mm/s,2", 2.0},
        {Unit(UNIT_ID_METER_PER_SECOND, PREFIX_MILLI), L"g,1;broken;mm/s,2", 0.0},
        {Unit(UNIT_ID_METER_PER_SECOND, PREFIX_MILLI), L"g,1;mm/s,x;mm/s,2", 0.0},
        {Unit(UNIT_ID_METER_PER_SECOND, PREFIX_MILLI), L"", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(LookupUnitThreshold(c.unit, c.text), c.expected, 1e-9 * std::max(1.0, c.expected))
            << platform::WideToUtf8(UnitToText(&c.unit)) << " in " << platform::WideToUtf8(c.text);
    }
    EXPECT_NEAR(LookupUnitThreshold(Unit(UNIT_ID_MIL, PREFIX_NONE), list), 0.3937, 1e-4);
}

// ---- decisions on a value kind (abs 1, rel 0.125, min 4) ----

TEST_F(OnlineRegulatorTest, ValueChangesAndMinimum)
{
    Make(DATA_TYPE_WIDEBAND, 1.0, 0.125, 4.0);
    Run({
        {{0, 8.0}, "S"},
        {{1, 8.5}, "-"},   // 0.5 below abs
        {{2, 9.0}, "C"},   // change equal to abs, ratio equal to rel; the reading before had not changed
        {{3, 10.0}, "-"},  // 1/9 below rel
        {{4, 12.0}, "LC"}, // the reading before (10) already differed from 12
        {{5, 2.0}, "M"},   // minimum lost; the reading before was saved already (L refused)
        {{6, 2.0}, "-"},   // below the minimum: no change test, no interval
        {{7, 8.0}, "NF"},  // minimum met again: the reading before, then this one
        {{8, 100.0}, "C"},  // the reading before is the saved one: its L is refused
    });
    const RegulatorCounters& n = m_regulator->GetCounters();
    EXPECT_EQ(n.checked, 9);
    EXPECT_EQ(n.saved, 8);
    EXPECT_EQ(n.start, 1);
    EXPECT_EQ(n.significantChange, 7);
    std::vector<std::int64_t> times;
    for (const auto& record : Queued()) {
        times.push_back(record.first);
    }
    EXPECT_EQ(times, (std::vector<std::int64_t>{0, 2, 3, 4, 5, 6, 7, 8}));
}

// Blocked readings are only counted; status changes save H, a bad status waits for a clear one
// (S), and readings without averages are saved only as S, R, A or H and never become the reference.
TEST_F(OnlineRegulatorTest, StatusAndAverages)
{
    Make(DATA_TYPE_WIDEBAND, 1.0, 0.125, 4.0);
    Run({
        {{0, 8.0, 0x40000}, "-"},   // blocked by the linked condition: not even a start
        {{1, 8.0, 0x200000}, "-"},  // blocked by the speed condition
        {{2, 8.0, 0x0}, "S"},
        {{3, 8.0, 0x10}, "H"},
        {{4, 50.0, 0x10}, "-"},     // same bad status: nothing while it lasts
        {{5, 8.0, 0x20000}, "S"},   // only "machine not running": clear again
        {{6, 50.0, 0x0, 0}, "-"},   // no averages
        {{7, 50.0, 0x2000, 0}, "H"},
        {{8, 8.0, 0x0, 0}, "S"},    // clear again, saved without averages
        {{9, 9.0, 0x0}, "C"},       // compared with 8 (t5), not with the saves without averages
    });
    const RegulatorCounters& n = m_regulator->GetCounters();
    EXPECT_EQ(n.checked, 10);
    EXPECT_EQ(n.start, 3);
    EXPECT_EQ(n.headStatusChange, 2);
    // Records carry the status without "machine not running".
    const auto queued = Queued();
    ASSERT_EQ(queued.size(), 6U);
    EXPECT_EQ(queued[1], (std::pair<std::int64_t, std::uint32_t>{3, 0x10}));
    EXPECT_EQ(queued[2], (std::pair<std::int64_t, std::uint32_t>{5, 0x0}));
}

// Requests from the server: one reading (R), the timed all-readings state (R, then A), the start
// that comes first, and a clock set back (T).
TEST_F(OnlineRegulatorTest, RequestsAndClockChanges)
{
    Make(DATA_TYPE_WIDEBAND, 1.0, 0.125, 4.0);
    m_regulator->RequestOneReading();
    EXPECT_EQ(Feed({0, 8.0, 0x10}), "S");  // a start with a bad status keeps the request
    EXPECT_EQ(Feed({1, 8.0, 0x10}), "R");
    EXPECT_FALSE(m_regulator->IsOneReadingRequested());
    EXPECT_EQ(Feed({2, 8.0}), "S");
    m_regulator->RequestOneReading();
    EXPECT_EQ(Feed({3, 8.0}), "R");
    m_regulator->SetAllReadings(true, OnlineRegulator::NO_END);
    EXPECT_EQ(Feed({4, 8.0}), "R");
    EXPECT_EQ(Feed({5, 8.0}), "A");
    EXPECT_EQ(Feed({6, 8.0}), "A");
    m_regulator->SetAllReadings(false, 0);
    EXPECT_EQ(Feed({7, 8.0}), "-");
    EXPECT_EQ(Feed({3, 8.0}), "T");  // earlier than the last save
    EXPECT_EQ(Feed({4, 8.0}), "-");
    const RegulatorCounters& n = m_regulator->GetCounters();
    EXPECT_EQ(n.oneReading, 3);
    EXPECT_EQ(n.allReadings, 2);
    EXPECT_EQ(n.systemTimeChange, 1);
    EXPECT_EQ(n.start, 2);

    m_regulator->RequestOneReading();
    EXPECT_EQ(Feed({0, 8.0, 0x0}), "R");  // a requested reading is saved even when it is older
    EXPECT_EQ(Feed({1, 8.0, 0x0}), "-");
}

TEST_F(OnlineRegulatorTest, RequestedStartClearsTheRequest)
{
    Make(DATA_TYPE_WIDEBAND, 1.0, 0.125, 4.0);
    m_regulator->RequestOneReading();
    EXPECT_EQ(Feed({0, 8.0}), "S");
    EXPECT_EQ(Feed({1, 8.0}), "-");
    m_regulator->Reset();
    EXPECT_EQ(Feed({2, 8.0}), "S");
    EXPECT_EQ(m_regulator->GetCounters().checked, 1);
}

// The timed state lapses by the local clock, logging once; on also asks for one reading.
TEST_F(OnlineRegulatorTest, AllReadingsLapse)
{
    Logger log;
    log.Open(km7test::WidePath(m_dir / "cell.log"), 100, 2);
    log.SetLevel(2);
    m_buffer = MakeMeasurementBuffer(DATA_TYPE_WIDEBAND, 7);
    Build(&log);
    m_regulator->SetAllReadings(true, 1);  // long past
    EXPECT_TRUE(m_regulator->IsOneReadingRequested());
    EXPECT_FALSE(m_regulator->IsAllReadingsOn());
    EXPECT_FALSE(m_regulator->IsAllReadingsOn());
    m_regulator->SetAllReadings(true, OnlineRegulator::NO_END);
    EXPECT_TRUE(m_regulator->IsAllReadingsOn());
    m_regulator->SetAllReadings(false, 0);
    EXPECT_FALSE(m_regulator->IsAllReadingsOn());
    int timeouts = 0;
    int ons = 0;
    int offs = 0;
    for (const std::string& line : Lines(km7test::PathOf(log.FileName(1)))) {
        timeouts += line.ends_with(";all readings on timeout") ? 1 : 0;
        ons += line.find(";all readings on (until ") != std::string::npos ? 1 : 0;
        offs += line.ends_with(";all readings off") ? 1 : 0;
    }
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(ons, 2);
    EXPECT_EQ(offs, 1);
}

// Saved readings are marked in the measurement's value record, which also shows saved/checked.
TEST_F(OnlineRegulatorTest, ValueRecordMarks)
{
    m_buffer = MakeMeasurementBuffer(DATA_TYPE_WIDEBAND, 7);
    m_buffer->GetThresholdValues().assign(1, ThresholdValue{});
    const std::wstring unit = UnitToText(m_buffer->GetUnit());
    GetOnlineQueueCfg().defaults.abs = unit + L",1";
    GetOnlineQueueCfg().defaults.min = unit + L",4";
    GetOnlineQueueCfg().defaults.rel = L"0.125";
    m_buffer->CreateValueRecord(10, 20, 0);
    ASSERT_TRUE(m_buffer->GetLiveValueRecord());
    Build();
    m_counting = true;
    Run({{{0, 8.0}, "S"}, {{1, 8.5}, "-"}, {{2, 9.0}, "C"}});
    const ValueTrend& record = *m_buffer->GetLiveValueRecord();
    ASSERT_EQ(record.GetSampleCount(), 3U);
    EXPECT_EQ(std::vector<std::uint8_t>(record.GetMarks().begin(), record.GetMarks().end()),
              (std::vector<std::uint8_t>{1, 0, 1}));
    EXPECT_EQ(record.GetText(), "  2/3");
}

// A connection thread switching the timed state while the measuring thread lets an expired one
// lapse: the lapse never switches off a newer state, and never sees a new flag with an old time.
TEST_F(OnlineRegulatorTest, AllReadingsStateAcrossThreads)
{
    m_buffer = MakeMeasurementBuffer(DATA_TYPE_WIDEBAND, 7);
    Build();
    std::atomic<bool> done{false};
    std::thread measuring([&] {
        while (!done.load()) {
            m_regulator->IsAllReadingsOn();
        }
    });
    for (int i = 0; i < 20000; ++i) {
        m_regulator->SetAllReadings(true, 1);  // lapsed at once
        m_regulator->SetAllReadings(true, OnlineRegulator::NO_END);
        ASSERT_TRUE(m_regulator->IsAllReadingsOn()) << i;
    }
    done = true;
    measuring.join();
    EXPECT_TRUE(m_regulator->IsAllReadingsOn());
}

// Interval saves, the least time between saves, the delay after the minimum, thresholds of 0 and
// the start after the measurement's condition.
TEST_F(OnlineRegulatorTest, TimingRules)
{
    struct Case {
        const char* name;
        std::int64_t saveInterval;
        std::int64_t minInterval;
        std::uint32_t delayAfterMin;
        bool saveFirstAfterCondition;
        double abs;
        double rel;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {"interval", 60, 0, 0, false, 1.0, 0.125,
         {{{0, 8.0}, "S"}, {{30, 8.0}, "-"}, {{61, 8.0}, "I"}, {{100, 8.0}, "-"}, {{121, 8.0}, "I"},
          {{200, 2.0}, "M"}, {{300, 2.0}, "-"}}},  // below the minimum: no interval saves
        {"min interval", 3600, 10, 0, false, 1.0, 0.125,
         {{{0, 8.0}, "S"}, {{5, 16.0}, "-"}, {{10, 16.0}, "C"}, {{11, 32.0}, "-"}}},
        {"delay after min", 3600, 0, 10, false, 1.0, 0.125,
         {{{0, 8.0}, "S"}, {{1, 2.0}, "M"}, {{2, 8.0}, "-"}, {{10, 8.0}, "-"}, {{11, 8.0}, "NF"}}},
        {"zero thresholds", 3600, 0, 0, false, 0.0, 0.0,
         {{{0, 8.0}, "S"}, {{1, 8.0}, "C"}, {{2, 8.0}, "C"}}},
        {"first after condition", 3600, 0, 0, true, 1.0, 0.125,
         {{{0, 8.0}, "S"}, {{1, 8.0, 0, 1, 1}, "S"}, {{2, 8.0, 0, 1, 0}, "-"}}},
        {"condition start not wanted", 3600, 0, 0, false, 1.0, 0.125,
         {{{0, 8.0}, "S"}, {{1, 8.0, 0, 1, 1}, "-"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegulatorSettings& defaults = GetOnlineQueueCfg().defaults;
        defaults.staticsIntervalSave = c.saveInterval;
        defaults.minInterval = c.minInterval;
        defaults.delayAfterMin = c.delayAfterMin;
        defaults.alwaysSaveFirst = c.saveFirstAfterCondition;
        Make(DATA_TYPE_WIDEBAND, c.abs, c.rel, 4.0);
        Run(c.steps);
    }
}

// Without change checks every value counts as interesting: no change saves, and interval saves
// need the machine threshold, or for value kinds a change of the minimum state.
TEST_F(OnlineRegulatorTest, WithoutChangeChecks)
{
    GetOnlineQueueCfg().defaults.adaptive = false;
    GetOnlineQueueCfg().defaults.staticsIntervalSave = 60;
    Make(DATA_TYPE_WIDEBAND, 1.0, 0.125, 4.0);
    Run({
        {{0, 8.0}, "S"},
        {{10, 100.0}, "-"},
        {{61, 1.0}, "I"},             // below the minimum, still interesting
        {{130, 1.0, 0x20000}, "I"},   // machine stopped: the minimum state differs from the saved one
        {{200, 1.0, 0x20000}, "-"},   // and now it does not
        {{210, 1.0, 0x0}, "I"},       // machine running
    });
}

// The relative threshold of a cfg regulator may come from a file named by the id in the folder
// "regulator": the first 8 bytes as a little-endian double.
TEST_F(OnlineRegulatorTest, RelativeThresholdFile)
{
    struct Case {
        std::vector<unsigned char> bytes;
        double expected;
    };
    double quarter = 0.25;
    std::vector<unsigned char> good(8);
    std::memcpy(good.data(), &quarter, 8);
    std::vector<unsigned char> longer = good;
    longer.push_back(0x7f);
    double nan = std::nan("");
    std::vector<unsigned char> notANumber(8);
    std::memcpy(notANumber.data(), &nan, 8);
    const Case cases[] = {
        {good, 0.25},
        {longer, 0.25},
        {{1, 2, 3}, 0.125},
        {notANumber, 0.125},
        {{}, 0.125},
    };
    const std::filesystem::path folder = km7test::PathOf(GetRegulatorPath());
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        km7test::WriteAllBytes(folder / "00007", c.bytes);
        Make(DATA_TYPE_WIDEBAND, 1.0, 0.125, 4.0, 3);
        EXPECT_EQ(m_regulator->GetPolicy().rel, std::vector<double>(3, c.expected)) << c.bytes.size();
    }
    std::filesystem::remove(folder / "00007");
    Make(DATA_TYPE_WIDEBAND, 1.0, 0.125, 4.0, 3);
    EXPECT_EQ(m_regulator->GetPolicy().rel, std::vector<double>(3, 0.125));
}

// Script settings of the measurement replace the configuration; short lists repeat their last
// entry, empty ones are filled from the configuration. The dump lists them at level 2.
TEST_F(OnlineRegulatorTest, ScriptSettingsAndParameterDump)
{
    m_buffer = MakeMeasurementBuffer(DATA_TYPE_WIDEBAND, 7);
    m_buffer->GetThresholdValues().assign(3, ThresholdValue{});
    const std::wstring unit = UnitToText(m_buffer->GetUnit());
    GetOnlineQueueCfg().defaults.abs = unit + L",0.5";
    GetOnlineQueueCfg().defaults.rel = L"0.3,0.4";
    MeasSettings& meas = m_buffer->GetMeasSettings();
    meas.hasRegulatorParams = true;
    meas.hasDelayAfterMin = true;
    meas.delayAfterMin = 7;
    RegulatorParams& script = meas.regulatorParams;
    script.adaptive = true;
    script.saveInterval = 120;
    script.minInterval = 5;
    script.summaryInterval = 30;
    script.flagD = true;
    script.flagE = true;
    script.scriptRel = {0.1, 0.2};
    script.scriptAbs = {};
    script.scriptMin = {3.0};
    Logger log;
    log.Open(km7test::WidePath(m_dir / "cell.log"), 100, 2);
    log.SetLevel(2);
    Build(&log);
    const RegulatorPolicy& p = m_regulator->GetPolicy();
    EXPECT_TRUE(p.fromScript);
    EXPECT_TRUE(p.checkChanges);
    EXPECT_TRUE(p.checkInterval);
    EXPECT_TRUE(p.intervalWithoutInterest);
    EXPECT_TRUE(p.ignoreUpTo10Hz);
    EXPECT_EQ(p.saveInterval, 120 * static_cast<std::int64_t>(SECOND));
    EXPECT_EQ(p.minInterval, 5 * static_cast<std::int64_t>(SECOND));
    EXPECT_EQ(p.summaryInterval, 30 * static_cast<std::int64_t>(SECOND));
    EXPECT_EQ(p.delayAfterMin, 7 * static_cast<std::int64_t>(SECOND));
    EXPECT_EQ(p.rel, (std::vector<double>{0.1, 0.2, 0.2}));
    EXPECT_EQ(p.abs, (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(p.min, (std::vector<double>{3.0, 3.0, 3.0}));
    EXPECT_TRUE(log.IsSuspended());
    const std::vector<std::string> lines = Lines(km7test::PathOf(log.FileName(1)));
    const std::vector<std::string> expected{
        "params from script", "script rel0: 0.1", "script rel1: 0.2", "script min0: 3",
        "all readings: 0", "check changes: 1", "check interval: 1", "save interval: 120", "delay after min: 7",
        "rel0: 0.1", "rel1: 0.2", "rel2: 0.2", "abs0: 0.5", "abs1: 0.5", "abs2: 0.5",
        "min0: 3", "min1: 3", "min2: 3"};
    EXPECT_EQ(lines, expected);
}

// Level 2 traces saved readings only, level 3 every reading; the labels come in their order.
TEST_F(OnlineRegulatorTest, TraceLevels)
{
    for (const int level : {2, 3}) {
        SCOPED_TRACE(level);
        Logger log;
        const std::filesystem::path path = m_dir / ("trace" + std::to_string(level) + ".log");
        log.Open(km7test::WidePath(path), 100, 2);
        log.SetLevel(level);
        m_buffer = MakeMeasurementBuffer(DATA_TYPE_WIDEBAND, 7);
        m_buffer->GetThresholdValues().assign(1, ThresholdValue{});
        const std::wstring unit = UnitToText(m_buffer->GetUnit());
        GetOnlineQueueCfg().defaults.abs = unit + L",1";
        GetOnlineQueueCfg().defaults.min = unit + L",4";
        GetOnlineQueueCfg().defaults.rel = L"0.125";
        Build(&log);
        Feed({0, 8.0});
        Feed({1, 8.5});
        Feed({2, 9.0});
        std::vector<std::string> traces;
        for (const std::string& line : Lines(km7test::PathOf(log.FileName(1)))) {
            if (line.find("status: 0x") != std::string::npos) {
                traces.push_back(line);
            }
        }
        ASSERT_EQ(traces.size(), level == 2 ? 2U : 3U);
        const std::string& change = traces.back();
        std::size_t at = 0;
        for (const char* label : {"status: 0x00000000; ", "is status to save: 0; ", "val0: ", "avgs: 1; ",
                                  "machine th ok: 1, interest th ok: 1, min ok : 1; ", "abs change: ", "rel change: ",
                                  "2/3; ", "C; "}) {
            const std::size_t found = change.find(label, at);
            ASSERT_NE(found, std::string::npos) << label << " in " << change;
            at = found;
        }
    }
}

// ---- spectrum comparison ----

class RegulatorSpectrumTest : public OnlineRegulatorTest {
protected:
    void SetUp() override
    {
        OnlineRegulatorTest::SetUp();
        Make(DATA_TYPE_SPEC, 0.5, 0.25, 1.0);
        m_root = std::sqrt(m_buffer->GetLiveSettings().GetWindowBandwidthFactor());
    }
    // Zero amplitudes with the given lines set.
    static std::vector<double> Spectrum(std::size_t n, std::initializer_list<std::pair<std::size_t, double>> lines)
    {
        std::vector<double> a(n, 0.0);
        for (const auto& [line, value] : lines) {
            a[line] = value;
        }
        return a;
    }
    std::vector<std::size_t> Marked() const
    {
        std::vector<std::size_t> marked;
        const SpectrumBands& bands = m_regulator->GetCurrentBands();
        for (std::size_t i = 0; i < bands.marks.size(); ++i) {
            if (bands.marks[i] != 0) {
                marked.push_back(i);
            }
        }
        return marked;
    }
    double m_root = 1.0;
};

// 1 Hz spacing up to 6400 Hz: lines 0 … 10 single, 401 bands of 4 Hz (band B ends before line
// round(4B + 2)), then the octaves up to 3200 and 6400 Hz.
TEST_F(RegulatorSpectrumTest, BandLayout)
{
    const std::vector<double> ones(6401, 1.0);
    m_regulator->BuildSpectrumBands(ones.data(), ones.size(), 1.0, 4.0, 1.0, false);
    const SpectrumBands& b = m_regulator->GetCurrentBands();
    EXPECT_EQ(b.singleLines, 11U);
    EXPECT_EQ(b.firstOctave, 11U + 401U);
    ASSERT_EQ(b.values.size(), 414U);
    EXPECT_EQ(b.bandWidth, 4.0);
    EXPECT_DOUBLE_EQ(b.values[11], std::sqrt(2.0) / m_root);       // lines 0, 1
    EXPECT_DOUBLE_EQ(b.values[12], 2.0 / m_root);                  // lines 2 … 5
    EXPECT_DOUBLE_EQ(b.values[411], 2.0 / m_root);                 // lines 1598 … 1601
    EXPECT_DOUBLE_EQ(b.values[412], std::sqrt(1599.0) / m_root);   // lines 1602 … 3200
    EXPECT_DOUBLE_EQ(b.values[413], std::sqrt(3200.0) / m_root);   // lines 3201 … 6400
    EXPECT_EQ(m_regulator->GetCounters().bands.size(), 3U);

    // A spacing of 8 Hz: bands one line wide, a single band for 0 … 8 Hz.
    const std::vector<double> wide(101, 1.0);
    m_regulator->BuildSpectrumBands(wide.data(), wide.size(), 8.0, 4.0, 1.0, false);
    EXPECT_EQ(m_regulator->GetCurrentBands().singleLines, 2U);
    EXPECT_EQ(m_regulator->GetCurrentBands().bandWidth, 8.0);

    // Ending below 1600 Hz: no octave band, one band counter.
    const std::vector<double> shortSpectrum(401, 1.0);
    m_regulator->BuildSpectrumBands(shortSpectrum.data(), shortSpectrum.size(), 1.0, 4.0, 1.0, false);
    EXPECT_EQ(m_regulator->GetCurrentBands().firstOctave, m_regulator->GetCurrentBands().values.size());
    EXPECT_EQ(m_regulator->GetCounters().bands.size(), 1U);
}

TEST_F(RegulatorSpectrumTest, PeakMarks)
{
    struct Case {
        const char* name;
        std::vector<double> a;
        bool demod;
        std::vector<std::size_t> marked;
    };
    const std::size_t n = 6401;
    // Band 1 holds line 5, band 25 line 100, band 50 line 200, band 75 line 300; the last octave 5000.
    const std::vector<Case> cases{
        {"peaks", Spectrum(n, {{4, 2.0}, {5, 3.0}, {100, 3.0}, {5000, 3.0}}), false, {5, 11 + 25, 413}},
        {"demodulation marks the first bands", Spectrum(n, {{4, 2.0}, {5, 3.0}, {100, 3.0}}), true,
         {5, 11 + 1, 11 + 25}},
        {"a peak above 5 x threshold doubles it", Spectrum(n, {{200, 6.0}, {300, 1.5}}), false, {11 + 50}},
        {"below 5 x threshold", Spectrum(n, {{200, 4.0}, {300, 1.5}}), false, {11 + 50, 11 + 75}},
        {"a plateau is a peak", Spectrum(n, {{6, 2.0}, {7, 2.0}}), false, {6, 7}},
    };
    for (const Case& c : cases) {
        m_regulator->BuildSpectrumBands(c.a.data(), c.a.size(), 1.0, 4.0, 1.0, c.demod);
        EXPECT_EQ(Marked(), c.marked) << c.name;
    }
}

// With "ignore up to 10 Hz" the single lines count as 0 and the first lines are never marked,
// while the bands still sum the measured lines.
TEST_F(RegulatorSpectrumTest, IgnoreUpTo10Hz)
{
    MeasSettings& meas = m_buffer->GetMeasSettings();
    meas.hasRegulatorParams = true;
    meas.regulatorParams.adaptive = true;
    meas.regulatorParams.flagE = true;
    Build();
    ASSERT_TRUE(m_regulator->GetPolicy().ignoreUpTo10Hz);
    const std::vector<double> a = Spectrum(6401, {{0, 5.0}, {1, 9.0}, {2, 5.0}, {5, 4.0}});
    for (const bool demod : {false, true}) {
        m_regulator->BuildSpectrumBands(a.data(), a.size(), 1.0, 4.0, 0.0, demod);
        const SpectrumBands& b = m_regulator->GetCurrentBands();
        EXPECT_EQ(std::vector<double>(b.values.begin(), b.values.begin() + 11), std::vector<double>(11, 0.0));
        EXPECT_DOUBLE_EQ(b.values[11], std::sqrt(25.0 + 81.0) / m_root);
        // Marks against a threshold of 0: line 1 is the raw peak; the first three only for
        // demodulation kinds.
        EXPECT_EQ(b.marks[1], demod ? 1 : 0) << demod;
        EXPECT_EQ(b.marks[5], 1) << demod;
    }
}

TEST_F(RegulatorSpectrumTest, KeepPeaks)
{
    struct Case {
        std::vector<double> values;
        std::size_t first;
        std::size_t last;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {{1, 3, 2, 2, 5}, 0, 4, {0, 1, 0, 0, 1}},
        {{4, 3, 3, 1}, 0, 3, {1, 0, 1, 0}},
        {{1, 2, 3, 9}, 0, 2, {0, 0, 0, 1}},  // the last of the range loses against the line after it
        {{9, 1, 2, 0}, 1, 2, {1, 0, 1, 1}},  // only first … last are touched
        {{5}, 0, 0, {1}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> marks(c.values.size(), 1);
        OnlineRegulator::KeepPeaks(c.values.data(), c.values.size(), c.first, c.last, marks);
        EXPECT_EQ(marks, c.expected);
    }
}

// A band marked in both readings counts in its range's counter, one marked only now in nC; the
// frequency is that of the saved layout.
TEST_F(RegulatorSpectrumTest, CompareBandsCounts)
{
    const std::size_t n = 6401;
    const auto build = [&](const std::vector<double>& a) {
        m_regulator->BuildSpectrumBands(a.data(), a.size(), 1.0, 4.0, 1.0, false);
        return m_regulator->GetCurrentBands();
    };
    const SpectrumBands saved = build(Spectrum(n, {{100, 3.0}, {5000, 3.0}}));
    SpectrumBandChange change;
    // Band 25 grows from 3 to 6 (d 3 ≥ 0.5, 3/3 ≥ 0.25).
    SpectrumBands current = build(Spectrum(n, {{100, 6.0}}));
    ASSERT_TRUE(m_regulator->CompareBands(saved, current, 0.5, 0.25, change));
    EXPECT_EQ(change.index, 11U + 25U);
    EXPECT_DOUBLE_EQ(change.frequency, 100.0);
    EXPECT_TRUE(change.refPeak);
    EXPECT_TRUE(change.tstPeak);
    EXPECT_EQ(m_regulator->GetCounters().bands, (std::vector<std::int32_t>{1, 0, 0}));

    // A peak now in the first octave band, where the saved reading had none.
    current = build(Spectrum(n, {{2000, 3.0}}));
    ASSERT_TRUE(m_regulator->CompareBands(saved, current, 0.5, 0.25, change));
    EXPECT_EQ(change.index, 412U);
    EXPECT_DOUBLE_EQ(change.frequency, 1600.0);
    EXPECT_FALSE(change.refPeak);
    EXPECT_EQ(m_regulator->GetCounters().nC, 1);

    // The last octave band grows: its own counter.
    current = build(Spectrum(n, {{5000, 9.0}}));
    ASSERT_TRUE(m_regulator->CompareBands(saved, current, 0.5, 0.25, change));
    EXPECT_DOUBLE_EQ(change.frequency, 3200.0);
    EXPECT_EQ(m_regulator->GetCounters().bands, (std::vector<std::int32_t>{1, 0, 1}));

    // Too small a change, or records of different length: nothing.
    current = build(Spectrum(n, {{100, 3.2}}));
    EXPECT_FALSE(m_regulator->CompareBands(saved, current, 0.5, 0.25, change));
    current = build(Spectrum(2401, {{100, 9.0}}));  // one octave band less
    EXPECT_FALSE(m_regulator->CompareBands(saved, current, 0.5, 0.25, change));
    EXPECT_EQ(m_regulator->GetCounters().nC, 1);
}

TEST(RegulatorLinesTest, CompareLines)
{
    const double none = DBL_MAX;
    struct Case {
        const char* name;
        double savedAmplitude, savedPhase, amplitude, phase;
        double abs, rel, min;
        bool significant;
    };
    const Case cases[] = {
        {"phase only now", 1.0, none, 1.0, 0.0, 100.0, 100.0, 0.0, true},
        {"phase only before", 1.0, 0.0, 1.0, none, 100.0, 100.0, 0.0, true},
        {"no saved amplitude", none, 0.0, 1.0, 0.0, 100.0, 100.0, 0.0, true},
        {"equal, thresholds 0", 2.0, 30.0, 2.0, 30.0, 0.0, 0.0, 0.0, true},
        {"equal, abs above 0", 2.0, 30.0, 2.0, 30.0, 1e-9, 0.0, 0.0, false},
        {"phase turned 180 degrees", 2.0, 0.0, 2.0, 180.0, 4.0, 2.0, 0.0, true},
        {"phase turned 180, abs above 4", 2.0, 0.0, 2.0, 180.0, 4.1, 0.0, 0.0, false},
        {"below min", 2.0, 0.0, 2.0, 180.0, 0.0, 0.0, 2.5, false},
        {"no current amplitude", 2.0, 0.0, none, 180.0, 0.0, 0.0, 0.0, false},
        {"no phases: scalars", 4.0, none, 5.0, none, 1.0, 0.25, 0.0, true},
        {"no phases: ratio below rel", 4.0, none, 5.0, none, 1.0, 0.3, 0.0, false},
    };
    for (const Case& c : cases) {
        SpectrumLines saved{true, {0.0, c.savedAmplitude}, {0.0, c.savedPhase}};
        SpectrumLines current{true, {0.0, c.amplitude}, {0.0, c.phase}};
        // Line 0 is 0 in both and below every threshold that is not 0.
        SpectrumLineChange change;
        const bool found = OnlineRegulator::CompareLines(saved, current, c.abs, c.rel, c.min, change);
        const bool lineOne = found && change.index == 1;
        const bool lineZero = found && change.index == 0;
        EXPECT_EQ(lineOne || (lineZero && c.significant), c.significant) << c.name;
        if (lineOne) {
            EXPECT_EQ(change.refAmpl, c.savedAmplitude) << c.name;
            EXPECT_EQ(change.tstPhase, c.phase) << c.name;
        }
    }
    SpectrumLines a{true, {1.0}, {0.0}};
    SpectrumLines b{true, {1.0, 2.0}, {0.0, 0.0}};
    SpectrumLineChange change;
    EXPECT_FALSE(OnlineRegulator::CompareLines(a, b, 0.0, 0.0, 0.0, change));
    EXPECT_FALSE(OnlineRegulator::CompareLines(SpectrumLines{}, a, 0.0, 0.0, 0.0, change));
}

// Readings of a spectrum measurement through its online cell: reduced-spectrum changes are saved
// as P, counted per band, and the summary file holds one "nA" column per band counter.
TEST_F(OnlineRegulatorTest, SpectrumReadingsThroughTheCell)
{
    RegulatorSettings& defaults = GetOnlineQueueCfg().defaults;
    defaults.log = 1;
    defaults.summaryInterval = 60;
    defaults.shortDynamicsIntervalSave = defaults.longDynamicsIntervalSave = 3600;
    MeasDefinition definition;
    MeasDefinition::MakeMeasurement(definition);
    definition.id = 9;
    DataCellTypeParam& settings = definition.content.settings.definition;
    settings.dataType = settings.baseDataType = DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    const std::int32_t wantedLines = 6400;
    const float fmax = 6400.0f;
    ASSERT_TRUE(settings.SetLines(&wantedLines));
    ASSERT_TRUE(settings.SetFmax(&fmax));
    auto buffer = DataBuffer::Create(&definition, nullptr);
    buffer->GetThresholdValues().assign(1, ThresholdValue{});
    const std::wstring unit = UnitToText(buffer->GetUnit());
    defaults.abs = unit + L",0.5";
    defaults.min = unit + L",1";
    defaults.rel = L"0.25";
    const std::int32_t lines = SettingsLineCount(buffer->GetLiveSettings());
    const double df = buffer->GetLiveSettings().GetAxisStep();
    ASSERT_GT(lines * df, 3200.0) << lines << " lines of " << df << " Hz";
    OnlineCell cell(buffer.get(), nullptr, L"Fan", m_queue.get());
    ASSERT_NE(cell.GetRegulator(), nullptr);
    ASSERT_NE(cell.GetSummaryLog(), nullptr);
    buffer->Resize(lines);
    ASSERT_EQ(buffer->GetExportedArrays()[0].count, lines);
    const std::size_t peakLine = static_cast<std::size_t>(std::lround(100.0 / df));

    const auto feed = [&](std::int64_t second, double peak) {
        double* a = buffer->GetExportedArrays()[0].data;
        std::fill(a, a + lines, 0.0);
        a[peakLine] = peak;
        BlockHeader header = buffer->GetLiveHeader();
        header.timeStamp = header.startTime = T0 + static_cast<std::uint64_t>(second) * SECOND;
        header.status = 0;
        header.averages = 1;
        header.lineCount = lines;
        EXPECT_TRUE(buffer->SetBlockHeader(header, false, false));
        cell.OnNewData();
        const std::string& reasons = cell.GetRegulator()->GetDecisionReasons();
        return reasons.empty() ? std::string("-") : reasons;
    };
    EXPECT_EQ(feed(0, 3.0), "S");
    EXPECT_EQ(feed(10, 3.2), "-");
    EXPECT_EQ(feed(20, 6.0), "P");
    EXPECT_EQ(feed(30, 0.0), "-");  // nothing marked now: no interest, nothing compared
    EXPECT_EQ(feed(40, 12.0), "P");
    EXPECT_EQ(feed(70, 12.0), "-");  // first summary line
    EXPECT_EQ(feed(80, 24.0), "P");
    EXPECT_EQ(feed(140, 24.0), "-");  // second summary line
    const RegulatorCounters& n = cell.GetRegulator()->GetCounters();
    EXPECT_EQ(n.spectrumSignificantChange, 3);
    ASSERT_GE(n.bands.size(), 2U);
    EXPECT_EQ(n.bands[0], 3);
    EXPECT_EQ(cell.GetData().GetSaveReason(), "X");
    EXPECT_EQ(Queued().size(), 4U);

    const std::filesystem::path summary = km7test::PathOf(cell.GetSummaryLog()->FileName(1));
    const std::vector<std::string> text = Lines(summary);
    ASSERT_EQ(text.size(), 3U);
    // 6 checked, 3 saved (S, P, P), 2 spectrum changes, both in the band counter below 1600 Hz.
    EXPECT_NE(text[1].find(";6;3;1;0;0;0;2;2;"), std::string::npos) << text[1];
    EXPECT_TRUE(text[1].ends_with(";0; 0;0;0;0;")) << text[1];
    const char* python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        GTEST_SKIP() << "no python";
    }
    const std::string command = std::string(python) + " '" + KM7_TEST_DATA_DIR + "/read_summary.py' '" +
                                summary.string() + "' " + std::to_string(n.bands.size()) + " 2";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// A spectrum change counted by its band while the save is refused shows in the summary line.
TEST_F(RegulatorSpectrumTest, CountErrorInTheSummaryLine)
{
    const std::size_t n = 6401;
    const std::vector<double> before = Spectrum(n, {{100, 3.0}});
    const std::vector<double> after = Spectrum(n, {{100, 9.0}});
    m_regulator->BuildSpectrumBands(before.data(), n, 1.0, 4.0, 1.0, false);
    const SpectrumBands saved = m_regulator->GetCurrentBands();
    m_regulator->BuildSpectrumBands(after.data(), n, 1.0, 4.0, 1.0, false);
    SpectrumBandChange change;
    ASSERT_TRUE(m_regulator->CompareBands(saved, m_regulator->GetCurrentBands(), 0.5, 0.25, change));
    EXPECT_EQ(m_regulator->WriteCounts(), "0;0;0;0;0;0;0;1;0;0;0, sum = 1 COUNT ERROR!!!; 0;0;0;0;");
    EXPECT_EQ(OnlineRegulator::SummaryHeader(3),
              "date/time;checked;saved;start;system time change;head status change;significant change;"
              "spectrum significant change;nA1600;nA3200;nA6400;nC;last;time interval;all readings;one reading");
}

// Amplitude and phase lines (an order analysis) are compared as complex values.
TEST_F(OnlineRegulatorTest, SpectrumLinesMode)
{
    Make(DATA_TYPE_ORDERS, 0.5, 0.25, 1.0);
    const auto& arrays = m_buffer->GetExportedArrays();
    ASSERT_NE(arrays[0].data, nullptr);
    ASSERT_NE(arrays[1].data, nullptr);
    const auto feed = [&](std::int64_t second, double amplitude, double phase) {
        std::fill(arrays[0].data, arrays[0].data + arrays[0].count, 0.0);
        std::fill(arrays[1].data, arrays[1].data + arrays[1].count, 0.0);
        arrays[0].data[2] = amplitude;
        arrays[1].data[2] = phase;
        return Feed({second, 8.0});
    };
    EXPECT_EQ(feed(0, 2.0, 10.0), "S");
    EXPECT_EQ(feed(1, 2.0, 15.0), "-");   // |d| = 0.17 below abs
    EXPECT_EQ(feed(2, 2.0, 100.0), "P");  // a quarter turn: |d| = 2.8
    EXPECT_EQ(feed(3, 0.5, 0.0), "-");    // below min: not compared, no interest
    EXPECT_EQ(m_regulator->GetCounters().spectrumSignificantChange, 1);
    EXPECT_FALSE(m_regulator->GetCurrentBands().enabled);
}

}  // namespace
