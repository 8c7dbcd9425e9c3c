#include "online/OnlineAdmin.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/TarvelValueNode.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "online/Resetator.hpp"
#include "settings/TarvelScript.hpp"
#include "sources/SignalSourceHw.hpp"
#include "support/FakeSerialDevice.hpp"
#include "support/TempDir.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "utils/AppLogFixture.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    // One hardware module with four AC and four DC channels, on the simulated front-end.
    void UseOneModule()
    {
        SignalSourceHw::ResetConnectionTableForTest();
        instrumentConfig.multiplexer.port = -1;
        m_bus.Add("KM7", "SIM00001");
        Instrument& instrument = GetInstrument();
        instrument.InitCnt(1, 1);
        instrument.InitChannelsCnt(4, 4);
        instrument.GetModule(0)->kind = SourceKind::Hardware;
    }
    void TearDown() override
    {
        // A stop block a test wrote and the supervisor served (only its loop removes it).
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path("/dev/shm") /
                                    SharedMemory::MappingNameOf(Block(OnlineAdmin::STOP_REQUEST_BLOCK)),
                                ec);
        globals.alwaysDisableWd = m_savedAlwaysDisableWd;
        instrumentConfig.log.logAlive = m_savedLogAlive;
        instrumentConfig.Init(L"", L"");
        SerialComPool::Destroy();
        SerialCom::SetTimeoutsForTest(3000, 1000);
        OnlineAdmin::SetTimingForTest(100, 1000, 59999);
        OnlineAdmin::SetBlockNameSuffix("");
        Resetator::ResetSharedStateForTest();
        ResetPathsForTest();
        ResetInstrumentForTest();
        SignalSourceHw::ResetConnectionTableForTest();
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
    simfrontend::SimulatedFrontEndBus m_bus;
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

// A stop block as an outside watchdog writes it with the README's one-liner: a plain file with the
// header and the request, no lock, nothing held.
std::filesystem::path StopBlockFile()
{
    return std::filesystem::path("/dev/shm") / SharedMemory::MappingNameOf(OnlineAdmin::BlockName(OnlineAdmin::STOP_REQUEST_BLOCK));
}

std::string StopBlockBytes(std::int32_t value)
{
    const std::int32_t words[4] = {1, 4, 4, value};
    return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

void PostStopBlock(std::int32_t value, std::filesystem::perms mode = static_cast<std::filesystem::perms>(0644))
{
    {
        std::ofstream out(StopBlockFile(), std::ios::binary | std::ios::trunc);
        out << StopBlockBytes(value);
    }
    std::filesystem::permissions(StopBlockFile(), mode, std::filesystem::perm_options::replace);
}

// Who may ask for a stop: a block of acqcore's own user is served unless every user may write it.
TEST_F(OnlineAdminTest, AStopBlockCountsOnlyWhenNobodyElseMayWriteIt)
{
    struct Case {
        const char* name;
        unsigned mode;
        int expected;
        bool kept;
    };
    const Case cases[] = {
        {"the owner's alone", 0600, 2, true},
        {"readable by all", 0644, 2, true},
        {"writable by the owner's group", 0660, 2, true},
        {"writable by every user", 0666, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineAdmin admin;
        PostStopBlock(2, static_cast<std::filesystem::perms>(c.mode));
        EXPECT_EQ(admin.WaitStopRequest(20), c.expected);
        EXPECT_EQ(std::filesystem::exists(StopBlockFile()), c.kept);
        EXPECT_EQ(CountAppLogLinesWith("every user may write it"), c.kept ? 0 : 1);
        std::filesystem::remove(StopBlockFile());
    }
}

// A watchdog that wrote a block asking for nothing, removed it and wrote a new one: the next pass
// reads the new one, not the object it saw before.
TEST_F(OnlineAdminTest, AStopBlockRemovedAndWrittenAgainIsSeen)
{
    OnlineAdmin admin;
    PostStopBlock(0);
    EXPECT_EQ(admin.WaitStopRequest(20), 0);
    std::filesystem::remove(StopBlockFile());
    EXPECT_EQ(admin.WaitStopRequest(20), 0);
    PostStopBlock(2);
    EXPECT_EQ(admin.WaitStopRequest(20), 2);
    EXPECT_EQ(CountAppLogLinesWith("Stop request 2"), 1);
}

// A writer that empties the block to write it again (as opening the file for writing does): the
// pass between the two asks for nothing and harms nothing, and the request written then counts.
TEST_F(OnlineAdminTest, AStopBlockItsWriterEmptiesAsksForNothing)
{
    OnlineAdmin admin;
    PostStopBlock(0);
    EXPECT_EQ(admin.WaitStopRequest(20), 0);
    std::filesystem::resize_file(StopBlockFile(), 0);
    EXPECT_EQ(admin.WaitStopRequest(20), 0);
    {
        std::ofstream out(StopBlockFile(), std::ios::binary | std::ios::in | std::ios::out);
        out << StopBlockBytes(1);
    }
    EXPECT_EQ(admin.WaitStopRequest(20), 1);
}

// Runs a shell command as the user "nobody"; false when that cannot be done.
bool RunAsNobody(const std::string& command)
{
    const std::string line = "runuser -u nobody -- sh -c '" + command + "' 2>/dev/null";
    const int status = std::system(line.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The request of 2 in printf's octal escapes, for a shell of another user.
std::string PrintfStopBlock()
{
    std::string escapes;
    for (const char byte : StopBlockBytes(2)) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(static_cast<unsigned char>(byte)));
        escapes += octal;
    }
    return "printf \"" + escapes + "\" > " + StopBlockFile().string();
}

// Any user may write into /dev/shm: a stop block that another user made is removed unserved,
// with a line naming its maker, unless the configuration names a group of that user.
TEST_F(OnlineAdminTest, AStopBlockOfAnotherUserIsRefusedUnlessItsGroupIsNamed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to write the block as the user nobody";
    }
    if (std::system("command -v runuser >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "runuser is missing";
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const unsigned nobodyUid = nobody->pw_uid;
    const group* nobodyGroup = ::getgrgid(nobody->pw_gid);
    ASSERT_NE(nobodyGroup, nullptr);
    const std::string groupName = nobodyGroup->gr_name;
    {
        OnlineAdmin admin;
        ASSERT_TRUE(RunAsNobody(PrintfStopBlock()));
        struct stat st {};
        ASSERT_EQ(::stat(StopBlockFile().c_str(), &st), 0);
        ASSERT_EQ(st.st_uid, nobodyUid);
        EXPECT_EQ(admin.WaitStopRequest(20), 0);
        EXPECT_FALSE(std::filesystem::exists(StopBlockFile()));
        EXPECT_EQ(CountAppLogLinesWith("refused and removed: made by user nobody (uid " + std::to_string(nobodyUid) + ")"), 1);
        // Written again: refused and removed again, never served, and not logged again within the
        // hour (one who writes it again and again cannot flush the log).
        ASSERT_TRUE(RunAsNobody(PrintfStopBlock()));
        EXPECT_EQ(admin.WaitStopRequest(20), 0);
        EXPECT_FALSE(std::filesystem::exists(StopBlockFile()));
        EXPECT_EQ(CountAppLogLinesWith("refused and removed: made by user nobody"), 1);
        EXPECT_EQ(CountAppLogLinesWith("Stop request 2"), 0);
    }
    const auto path = m_root.Path() / "KM7.cfg";
    km7test::WriteAllText(path, "[ONLINE]\nstop request group=" + groupName + "\n");
    ASSERT_TRUE(instrumentConfig.Init(km7test::WidePath(path), L""));
    OnlineAdmin admin;
    ASSERT_TRUE(RunAsNobody(PrintfStopBlock()));
    EXPECT_EQ(admin.WaitStopRequest(20), 2);
    EXPECT_EQ(CountAppLogLinesWith("Stop request 2"), 1);
    std::filesystem::remove(StopBlockFile());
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
    UseOneModule();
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

TarvelMeasDefinition OnChannel(TarvelMeasDefinition definition, std::uint8_t channel)
{
    definition.content.settings.definition.SetChannel(&channel);
    return definition;
}

TEST_F(OnlineAdminTest, AConditionOnAChannelTheInstrumentLacksIsNotCreated)
{
    UseOneModule();
    TarvelScript script;
    script.Resize(0, 1);
    script.SetDefinition(0, Measurement(7, DATA_TYPE_WIDEBAND, 60));
    TarvelScript::Entry missing;
    missing.definition = OnChannel(Measurement(60, DATA_TYPE_DC, 0), 9);
    missing.condition.name = u"beyond";
    script.entries.push_back(missing);
    TarvelScript::Entry last;
    last.definition = OnChannel(Measurement(61, DATA_TYPE_DC, 0), 3);
    last.condition.name = u"last";
    script.entries.push_back(last);
    ASSERT_EQ(script.Save(km7test::WidePath(m_root.Path() / "data" / "script.k20")), 0);

    OnlineAdmin admin;
    admin.Start();
    ASSERT_EQ(admin.GetConditions().size(), 1u);
    EXPECT_EQ(admin.GetConditions()[0]->GetPointId(), 61u);
    EXPECT_EQ(CountAppLogLinesWith("Condition name: M60, opcname: "), 1);
    EXPECT_EQ(CountAppLogLinesWith(" not created. DC channel 10 does not exist (the instrument has 4)."), 1);
    EXPECT_EQ(CountAppLogLinesWith("Condition beyond: "), 0);
    EXPECT_EQ(CountAppLogLinesWith("Condition last: "), 1);
    // The measurement that names the refused condition is measured without one.
    ASSERT_EQ(admin.GetDataBuffers().size(), 1u);
    EXPECT_EQ(CountAppLogLinesWith("could not find condition id 60"), 1);
    admin.GetEngine().StopModules(false, false);
}

TEST_F(OnlineAdminTest, StartingGivesTheEngineTheScriptsIntervalAndFreshModuleRuns)
{
    UseOneModule();
    struct Case {
        const char* name;
        std::uint32_t interval;
        std::uint32_t engine;
    };
    const Case cases[] = {{"none", 0, 1}, {"one second", 1, 1}, {"ten minutes", 600, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarvelScript script;
        script.Resize(0, 1);
        script.SetDefinition(0, Measurement(7, DATA_TYPE_WIDEBAND, 0));
        script.headerWord = c.interval;
        ASSERT_EQ(script.Save(km7test::WidePath(m_root.Path() / "data" / "script.k20")), 0);
        // What an earlier run left in the module's run block.
        GetInstrument().SetModulesStopFlag(1);
        GetInstrument().SetFixedSpeed(12.5f, 0);

        OnlineAdmin admin;
        admin.Start();
        EXPECT_EQ(admin.GetEngine().GetMeasInterval(), c.engine);
        const ModuleRunBlock* block = GetInstrument().GetModuleRunBlock(0);
        EXPECT_EQ(block->stopFlag, 0);
        EXPECT_EQ(block->speedMode, 0u);
        EXPECT_EQ(*GetInstrument().GetModuleRunState(0), 1);
        // No Tarvel points: the online server answers the tree commands with nothing.
        EXPECT_EQ(admin.GetEngine().GetTarvelRoot(), nullptr);
        admin.GetEngine().StopModules(false, false);
    }
}

TEST_F(OnlineAdminTest, TheScriptsTarvelPointsBecomeTheEnginesValueTree)
{
    UseOneModule();
    // Only Tarvel points, no "script.k20": a machine with two points.
    km7test::WriteAllText(m_root.Path() / "data" / "script.tarvel", R"({
        "id": 0, "name": "Plant", "type": "root", "sensors": {"0": {}, "1": {}},
        "subitems": [{"id": 1, "name": "Pump", "type": "machine", "subitems": [
            {"id": 20, "name": "drive end", "type": "point", "channel": 0},
            {"id": 21, "name": "free end", "type": "point", "channel": 1}]}]})");

    OnlineAdmin admin;
    admin.Start();
    ASSERT_EQ(admin.GetDataBuffers().size(), 2u);
    const std::shared_ptr<TarvelValueNode>& root = admin.GetEngine().GetTarvelRoot();
    ASSERT_NE(root, nullptr);
    auto* plant = dynamic_cast<TarvelValueParentNode*>(root.get());
    ASSERT_NE(plant, nullptr);
    ASSERT_EQ(plant->children.size(), 1u);
    auto* pump = dynamic_cast<TarvelValueParentNode*>(plant->children[0].get());
    ASSERT_NE(pump, nullptr);
    ASSERT_EQ(pump->children.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        auto* point = dynamic_cast<TarvelValuePointNode*>(pump->children[k].get());
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->buffer, admin.GetDataBuffers()[k].get());
    }
    // The payload the server sends: the points, the machine, then the root.
    std::vector<std::uint8_t> payload;
    root->Copy(payload);
    ASSERT_EQ(payload.size(), 4 * TARVEL_FRAME_SIZE);
    const std::int32_t ids[] = {20, 21, 1, 0};
    for (std::size_t k = 0; k < 4; ++k) {
        std::int32_t id = -1;
        std::memcpy(&id, payload.data() + k * TARVEL_FRAME_SIZE + 4, sizeof id);
        EXPECT_EQ(id, ids[k]) << k;
    }
    EXPECT_EQ(CountAppLogLinesWith("AcqCore::CreateTarvelValueNode: parent node id = 0, name = Plant created"), 1);
    admin.GetEngine().StopModules(false, false);
}

}  // namespace
