#include "online/OnlineAdmin.hpp"

#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "online/Resetator.hpp"
#include "settings/TarvelScript.hpp"
#include "support/FakeSerialDevice.hpp"
#include "support/TempDir.hpp"
#include "utils/AppLogFixture.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace k6120;

class OnlineAdminTest : public AppLogFixture {
protected:
    void SetUp() override
    {
        AppLogFixture::SetUp();
        // Every reading of the clock is a second later, so the once-a-minute work comes round.
        platform::SetTickSourceForTest([this] { return m_clock += 1000; });
        OnlineAdmin::SetBlockNameSuffix("_test" + std::to_string(::getpid()));
        OnlineAdmin::SetTimingForTest(1, 5, 2000);
        SerialCom::SetTimeoutsForTest(300, 300);
        Resetator::ResetSharedStateForTest();
        ResetPathsForTest();
        ASSERT_TRUE(InitPaths(km7test::WidePath(m_root.Path())));
        m_savedAlwaysDisableWd = globals.alwaysDisableWd;
        m_savedLogAlive = instrumentConfig.log.logAlive;
        instrumentConfig.log.logAlive = false;
    }
    void TearDown() override
    {
        globals.alwaysDisableWd = m_savedAlwaysDisableWd;
        instrumentConfig.log.logAlive = m_savedLogAlive;
        instrumentConfig.Init(L"", L"");
        SerialComPool::Destroy();
        SerialCom::SetTimeoutsForTest(3000, 1000);
        OnlineAdmin::SetTimingForTest(100, 1000, 59999);
        OnlineAdmin::SetBlockNameSuffix("");
        Resetator::ResetSharedStateForTest();
        ResetPathsForTest();
        AppLogFixture::TearDown();
    }

    // KM7.cfg with the reset unit on the device's pseudo-terminal.
    void UseResetUnit(const km7test::FakeSerialDevice& device)
    {
        const auto path = m_root.Path() / "KM7.cfg";
        km7test::WriteAllText(path, "[RESETATOR]\nport=4\ndevice=" + device.Path() + "\n");
        ASSERT_TRUE(instrumentConfig.Init(km7test::WidePath(path), L""));
    }

    static std::string Block(const char* name) { return OnlineAdmin::BlockName(name); }

    // The lines of the first "rdy.log" file.
    std::vector<std::string> RdyLines() const
    {
        return LinesOf(km7test::WidePath(m_root.Path() / "data" / "KM7log" / "rdy_(1).log"));
    }

    km7test::TempDir m_root;
    std::atomic<platform::Tick> m_clock{0};
    bool m_savedAlwaysDisableWd = false;
    bool m_savedLogAlive = true;
};

TEST_F(OnlineAdminTest, OnlyAPositiveValueOfFourBytesIsAStopRequest)
{
    struct Case {
        const char* name;
        bool block;
        std::int32_t value;
        int bytes;
        int expected;
    };
    const Case cases[] = {
        {"no block", false, 0, 4, 0},
        {"zero", true, 0, 4, 0},
        {"negative", true, -3, 4, 0},
        {"too short", true, 7, 2, 0},
        {"stop", true, 2, 4, 2},
        {"stop with the unit's watchdog off", true, 1, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineAdmin admin;
        SharedMemory block(Block(OnlineAdmin::STOP_REQUEST_BLOCK));
        if (c.block) {
            ASSERT_TRUE(block.Create(4));
            ASSERT_TRUE(block.Write(&c.value, c.bytes));
        }
        EXPECT_EQ(admin.WaitStopRequest(20), c.expected);
    }
}

TEST_F(OnlineAdminTest, ATerminationSignalIsAStopRequestOfTwo)
{
    OnlineAdmin admin;
    platform::Event stop(true, false);
    stop.Set();
    admin.SetStopEvent(&stop);
    EXPECT_EQ(admin.WaitStopRequest(1000), OnlineAdmin::SIGNAL_STOP_REQUEST);
    EXPECT_EQ(CountAppLogLinesWith("Stop request 2"), 1);
}

TEST_F(OnlineAdminTest, WithoutAScriptTheWatchdogIsKeptAndAStopIsServed)
{
    SharedMemory stop(Block(OnlineAdmin::STOP_REQUEST_BLOCK));
    ASSERT_TRUE(stop.Create(4));
    const std::int32_t value = 2;
    ASSERT_TRUE(stop.Write(&value, 4));
    SharedMemory watchdog(Block(OnlineAdmin::WATCHDOG_BLOCK));
    {
        OnlineAdmin admin;
        ASSERT_TRUE(watchdog.Open(SharedMemory::MODE_READ, false));
        admin.Run();
        // The block held the time of the loop's pass until the stop cleared it.
        const std::uint64_t now = platform::GetSystemTimeAsFileTime().ticks;
        EXPECT_LE(admin.GetWatchdogTime(), now);
        EXPECT_GT(admin.GetWatchdogTime(), now - 10ull * 10000000ull);
        EXPECT_FALSE(watchdog.IsValid());
    }
    EXPECT_EQ(CountAppLogLinesWith("Cannot load script"), 1);
    EXPECT_EQ(CountAppLogLinesWith("Stop request 2"), 1);
    EXPECT_EQ(CountAppLogLinesWith("AcqCore stopping..."), 1);
    EXPECT_EQ(CountAppLogLinesWith("Meas loop stopped"), 1);
    EXPECT_EQ(CountAppLogLinesWith("DisableWd"), 0);
    // "log alive" is off: the outside watchdog is not started and no alive log is written.
    EXPECT_EQ(CountAppLogLinesWith("Log alive off"), 1);
    EXPECT_FALSE(std::filesystem::exists(m_root.Path() / "data" / "KM7log" / "alive_(1).log"));
}

TEST_F(OnlineAdminTest, TheResetUnitsWatchdogGoesOffForAStopOfOneOrWhenAlwaysAsked)
{
    struct Case {
        const char* name;
        std::int32_t stop;
        bool alwaysDisable;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"stop 2", 2, false, {"WDT:0258;", "RDY;"}},
        {"stop 1", 1, false, {"WDT:0258;", "RDY;", "WDT:F5A0;"}},
        {"stop 2, always disable", 2, true, {"WDT:0258;", "RDY;", "WDT:F5A0;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globals.alwaysDisableWd = c.alwaysDisable;
        SharedMemory stop(Block(OnlineAdmin::STOP_REQUEST_BLOCK));
        ASSERT_TRUE(stop.Create(4));
        // The outside program asks for the stop once the unit has had its first "RDY;".
        km7test::FakeSerialDevice device([&](const std::string& command) {
            if (command == "RDY;") {
                stop.Write(&c.stop, 4);
            }
            return std::string("ACK;");
        });
        UseResetUnit(device);
        {
            OnlineAdmin admin;
            admin.Run();
        }
        EXPECT_EQ(device.Commands(), c.sent);
        const std::vector<std::string> rdy = RdyLines();
        ASSERT_EQ(rdy.size(), 2u);
        EXPECT_EQ(rdy[0], "R");
        EXPECT_NE(rdy[1].find(";ACK;total memory load: "), std::string::npos) << rdy[1];
        EXPECT_NE(rdy[1].find("%;cpu usage: "), std::string::npos) << rdy[1];
        SerialComPool::Destroy();
        std::filesystem::remove_all(m_root.Path() / "data" / "KM7log");
    }
}

TEST_F(OnlineAdminTest, AUnitAnsweringGarbageEndsOnlyTheReadyReports)
{
    SharedMemory stop(Block(OnlineAdmin::STOP_REQUEST_BLOCK));
    ASSERT_TRUE(stop.Create(4));
    int readies = 0;
    km7test::FakeSerialDevice device([&](const std::string& command) {
        // Two failures in a row from the start make the unit unusable; the stop comes after.
        if (command == "RDY;" && ++readies == 2) {
            const std::int32_t value = 1;
            stop.Write(&value, 4);
        }
        return std::string("???;");
    });
    UseResetUnit(device);
    {
        OnlineAdmin admin;
        admin.Run();
    }
    // Unusable: no "WDT:F5A0;" even for a stop of 1.
    EXPECT_EQ(device.Commands(), (std::vector<std::string>{"WDT:0258;", "RDY;", "RDY;"}));
    const std::vector<std::string> rdy = RdyLines();
    ASSERT_EQ(rdy.size(), 3u);
    EXPECT_NE(rdy[1].find(";???;total memory load"), std::string::npos) << rdy[1];
    EXPECT_NE(rdy[2].find(";???;total memory load"), std::string::npos) << rdy[2];
    EXPECT_EQ(CountAppLogLinesWith("Meas loop stopped"), 1);
}

// A DC value measurement that conditions others, and two measurements: one names it, one names
// an id that no condition has.
TarvelMeasDefinition Measurement(std::uint32_t id, DataType type, std::uint32_t conditionId)
{
    TarvelMeasDefinition definition;
    MeasDefinition::MakeMeasurement(definition);
    definition.id = id;
    definition.SetName("M" + std::to_string(id), 65001);
    definition.content.settings.definition.dataType = type;
    definition.content.settings.definition.baseDataType = type;
    definition.content.settings.definition.LoadKindDefaults();
    definition.content.settings.conditionMeasId = conditionId;
    return definition;
}

TEST_F(OnlineAdminTest, ConditionsAreLinkedByTheirMeasurementIdAndTheModuleCountIsPublished)
{
    TarvelScript script;
    script.Resize(0, 2);
    script.SetDefinition(0, Measurement(7, DATA_TYPE_WIDEBAND, 50));
    script.SetDefinition(1, Measurement(8, DATA_TYPE_WIDEBAND, 99));
    TarvelScript::Entry entry;
    entry.definition = Measurement(50, DATA_TYPE_DC, 0);
    entry.condition.name = u"running";
    entry.condition.conditionType = CONDITION_AT_LEAST;
    entry.condition.limit = 2.5;
    script.entries.push_back(entry);
    ASSERT_EQ(script.Save(km7test::WidePath(m_root.Path() / "data" / "script.k20")), 0);

    OnlineAdmin admin;
    admin.Start();
    ASSERT_EQ(admin.GetConditions().size(), 1u);
    ASSERT_EQ(admin.GetDataBuffers().size(), 2u);
    EXPECT_EQ(CountAppLogLinesWith("Condition running: 2.5, "), 1);
    EXPECT_EQ(CountAppLogLinesWith("Condition valid: condition(name: M50"), 1);
    EXPECT_EQ(CountAppLogLinesWith("Condition error: buf(name: M8, opcname: "), 1);
    EXPECT_EQ(CountAppLogLinesWith("could not find condition id 99"), 1);
    EXPECT_EQ(CountAppLogLinesWith("Databuffs created succesfuly (2 meases)."), 1);

    SharedMemory global(Block(OnlineAdmin::GLOBAL_BLOCK));
    ASSERT_TRUE(global.Open(SharedMemory::MODE_READ, false));
    std::uint32_t record[2] = {};
    int length = sizeof record;
    ASSERT_TRUE(global.Read(record, length));
    EXPECT_EQ(length, 8);
    EXPECT_EQ(record[0], 8u);
    EXPECT_EQ(record[1], GetInstrument().GetModuleCount());
    admin.GetEngine().StopModules(false, false);
}

}  // namespace
