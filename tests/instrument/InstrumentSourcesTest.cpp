/*
 * Tests how an Instrument fills its module slots from records, wav files, configuration sections
 * or hardware, and how settings then spread over channels, run blocks and the wireless sensor
 * pool. Fakes take the place of files and pool and reach the instrument through SetHooks, whose
 * registration a test holds in a local while it needs them. The fixture resets the instrument
 * around each test; tests that change globals or instrumentConfig put them back themselves. AC
 * channels have one flat number, four to a module, so channel 5 is channel 1 of module 1.
 */
#include "ConfigTestSupport.hpp"

#include "instrument/FieldIdSet.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/RecordFileList.hpp"
#include "settings/MeasParamSet.hpp"

#include "support/TempDir.hpp"

#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A record as the recorder's reader would give it: its module, block count and channels.
class FakeRecord : public ModuleRecordFile {
public:
    FakeRecord(std::wstring folder, std::wstring name, std::uint32_t module, std::uint64_t blocks)
        : m_folder(std::move(folder)), m_name(std::move(name)), m_module(module), m_blocks(blocks)
    {
        // A marker value: a test that reads 55.0 knows that the lookup reached the record and not
        // the slot's own settings.
        ac[1].sensitivity = 55.0f;
    }
    std::uint64_t GetBlockCount() const override { return m_blocks; }
    std::uint32_t GetModuleNumber() const override { return m_module; }
    const std::wstring& GetFolder() const override { return m_folder; }
    const std::wstring& GetName() const override { return m_name; }
    // The extension appears only here, so the instrument's source name reads "two.rec" while the
    // open record's name stays "two".
    std::wstring GetFileName() const override { return m_name + L".rec"; }
    // Channels count from 0 to 3 within the module, and a higher number gives null instead of
    // reading past the array. The pointer leads into this object, so it is valid only while the
    // record lives.
    k6120::SensorSettings* GetAcChannel(std::uint32_t c) override { return c < 4 ? &ac[c] : nullptr; }
    k6120::DcSensorSettings* GetDcChannel(std::uint32_t c) override { return c < 4 ? &dc[c] : nullptr; }
    k6120::TachoSettings* GetTacho() override { return &tacho; }
    // Only channel 1 is on, which makes flat channel 5 active and channel 4 inactive when the
    // record sits on module 1.
    bool IsAcChannelOn(std::uint32_t c) const override { return c == 1; }
    bool IsAtStart() const override { return true; }
    bool HasFlag() const override { return true; }

    std::array<k6120::SensorSettings, 4> ac{};
    std::array<k6120::DcSensorSettings, 4> dc{};
    k6120::TachoSettings tacho;

private:
    std::wstring m_folder;
    std::wstring m_name;
    std::uint32_t m_module;
    std::uint64_t m_blocks;
};

// A wav file with four AC and four DC channels of its own, of which only AC channel 0 is on. Its
// settings are handed out by pointer, so a write through the instrument lands in this object.
class FakeWav : public ModuleWavFile {
public:
    std::wstring GetFileName() const override { return L"song.wav"; }
    k6120::SensorSettings* GetAcChannel(std::uint32_t c) override { return c < 4 ? &ac[c] : nullptr; }
    k6120::DcSensorSettings* GetDcChannel(std::uint32_t c) override { return c < 4 ? &dc[c] : nullptr; }
    k6120::TachoSettings* GetTacho() override { return &tacho; }
    bool IsAcChannelOn(std::uint32_t c) const override { return c == 0; }
    std::array<k6120::SensorSettings, 4> ac{};
    std::array<k6120::DcSensorSettings, 4> dc{};
    k6120::TachoSettings tacho;
};

// Stands in for the wireless pool without any network. Start and Stop only flip a flag, GetDevice
// answers for the single id in known, and resets and removals are written down as text in the
// order they arrive, so a test can compare the whole sequence.
class FakePool : public SorbitPoolControl {
public:
    void Start() override { running = true; }
    void Stop() override { running = false; }
    bool GetDevice(std::uint32_t sensorId, SorbitDeviceInfo& info, std::int32_t& code) override
    {
        // An unknown id sets the code but leaves info as the caller passed it.
        if (sensorId != known) {
            code = STATUS_STATE_NOTFOUND;
            return false;
        }
        info.address = "127.0.0.1";
        info.port = 4321;
        code = STATUS_STATE_CONNECTING;
        return true;
    }
    void ResetDevice(std::uint32_t sensorId) override { calls.push_back("reset " + std::to_string(sensorId)); }
    void RemoveDevice(std::uint32_t sensorId) override { calls.push_back("remove " + std::to_string(sensorId)); }
    bool running = false;
    // Until a test changes it, only sensor id 0 is found.
    std::uint32_t known = 0;
    std::vector<std::string> calls;
};

class InstrumentSourcesTest : public ::testing::Test {
protected:
    // The instrument is shared by the tests, so slots and channels have to be cleared before each
    // one.
    void SetUp() override { ResetInstrumentForTest(); }
    // Runs after the test body's locals are gone, so the hook registrations held there have
    // already ended by this point.
    void TearDown() override { ResetInstrumentForTest(); }

    // Records by name: the module number each was made on and its block count; others do not open.
    HookRegistration WithRecords(std::map<std::wstring, std::pair<std::uint32_t, std::uint64_t>> records)
    {
        // The lambda copies the map, because it is called long after the argument has gone. A name
        // that is not in the map gives null, which is how a record that cannot be opened looks to
        // the instrument.
        return instrument.SetHooks(
            {.OpenRecordFile = [records](const std::wstring& folder, const std::wstring& name,
                                         bool) -> std::unique_ptr<ModuleRecordFile> {
                 const auto it = records.find(name);
                 if (it == records.end()) {
                     return nullptr;
                 }
                 return std::make_unique<FakeRecord>(folder, name, it->second.first, it->second.second);
             },
             .OpenWavFile = [](const std::wstring& file) -> std::shared_ptr<ModuleWavFile> {
                 return file == L"song.wav" ? std::make_shared<FakeWav>() : nullptr;
             },
             .GetRecordsFolder = [] { return std::wstring(L"/records"); }});
    }

    Instrument& instrument = GetInstrument();
};

}  // namespace

TEST_F(InstrumentSourcesTest, ARecordGoesToTheSlotOfItsModule)
{
    // "two" was made on module 1 with ten blocks, "empty" has no blocks at all, and "far" names
    // module 7 while only slots 0 to 2 exist.
    auto hooks = WithRecords({{L"two", {1, 10}}, {L"empty", {0, 0}}, {L"far", {7, 10}}});
    instrument.InitCnt(1, 3);
    ASSERT_TRUE(instrument.OpenRecord(L"/records", L"two", true));
    EXPECT_EQ(instrument.GetModule(1)->record->GetName(), L"two");
    // Slot 0 becomes a record slot too, though it holds no record. That is why its channels read
    // as missing below instead of showing the live hardware next to a played record.
    EXPECT_EQ(instrument.GetModule(0)->kind, SourceKind::Record);
    EXPECT_EQ(instrument.GetModule(0)->record, nullptr);
    EXPECT_EQ(instrument.GetSourceName(), L"two.rec");
    EXPECT_EQ(instrument.GetOpenRecordName(), std::optional<std::wstring>(L"two"));
    EXPECT_TRUE(instrument.ModuleUsesRecord(L"/records", L"two"));
    // Module 1's channels are the record's; module 0's are missing.
    EXPECT_EQ(instrument.GetAcChannel(5)->sensitivity, 55.0f);
    EXPECT_EQ(instrument.GetAcChannel(1), nullptr);
    EXPECT_TRUE(instrument.IsAcChannelActive(5));
    EXPECT_FALSE(instrument.IsAcChannelActive(4));
    // A module number beyond the slots: opened, kept by none.
    EXPECT_TRUE(instrument.OpenRecord(L"/records", L"far", true));
    // The record "two" is gone as well: opening a record replaces the earlier one even when no
    // slot takes the new one.
    EXPECT_EQ(instrument.FindRecord(), nullptr);

    // A record without blocks fails just like one that does not open. In both cases all three
    // slots must end as hardware, not as record slots with nothing to play.
    for (const wchar_t* name : {L"empty", L"missing"}) {
        EXPECT_FALSE(instrument.OpenRecord(L"/records", name, true));
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(instrument.GetModule(i)->kind, SourceKind::Hardware);
        }
    }
}

TEST_F(InstrumentSourcesTest, AWavFilePlaysOnTheFirstSlot)
{
    auto hooks = WithRecords({});
    instrument.InitCnt(1, 3);
    // A null file is refused, and slot 0 keeps its hardware.
    EXPECT_FALSE(instrument.WavOpen(nullptr));
    EXPECT_EQ(instrument.GetModule(0)->kind, SourceKind::Hardware);
    ASSERT_TRUE(instrument.WavOpen(std::make_shared<FakeWav>()));
    EXPECT_EQ(instrument.GetModule(0)->kind, SourceKind::Wav);
    EXPECT_EQ(instrument.GetSourceName(), L"song.wav");
    // The remaining slots turn into record slots without a record, so their first channels, 4 and
    // 8, give null while the wav file plays.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(instrument.GetModule(i)->kind, SourceKind::Record);
        EXPECT_EQ(instrument.GetAcChannel(static_cast<std::uint32_t>(4 * i)), nullptr);
        EXPECT_EQ(instrument.GetDcChannel(static_cast<std::uint32_t>(4 * i)), nullptr);
    }
    k6120::SensorSettings sensor;
    sensor.sensitivity = 12.5f;
    // While the wav file plays, SetAcChannel and GetAcChannel work on the file's channel. The
    // slot's own settings are kept apart and still hold the default sensitivity, ready for when
    // the hardware is measured again.
    instrument.SetAcChannel(2, &sensor);
    EXPECT_EQ(instrument.GetAcChannel(2)->sensitivity, 12.5f);
    EXPECT_EQ(instrument.GetOwnAcChannel(2)->sensitivity, k6120::SensorSettings::Default().sensitivity);
}

TEST_F(InstrumentSourcesTest, SourcesComeFromTheConfiguration)
{
    km7test::TempDir dir;
    instrumentConfig = InstrumentConfig();
    // The number in the section name is the slot. Type 5 with its id gives a sound card, type 2
    // with its name a demo file, and "x", which is not a number, leaves the slot on hardware.
    km7test::WriteAllText(dir / "KM7.cfg", "[SIGNAL SOURCE 0]\ntype=5\nid=2\n[SIGNAL SOURCE 1]\ntype=2\nname=demo2.txt\n"
                                           "[SIGNAL SOURCE 2]\ntype=x\n");
    ASSERT_TRUE(instrumentConfig.Init(km7test::WidePath(dir / "KM7.cfg"), L""));
    auto hooks = WithRecords({{L"two", {0, 10}}});
    instrument.InitCnt(1, 3);
    instrument.SetModulesMath();
    instrument.LoadSources();
    EXPECT_EQ(instrument.GetModule(0)->kind, SourceKind::SoundCard);
    EXPECT_EQ(instrument.GetModule(0)->deviceId, 2);
    EXPECT_EQ(instrument.GetModule(1)->kind, SourceKind::Demo);
    EXPECT_EQ(instrument.GetModule(1)->fileName, L"demo2.txt");
    EXPECT_EQ(instrument.GetModule(2)->kind, SourceKind::Hardware);

    // A record named on the command line wins over every section.
    globals.recordFile = L"two";
    EXPECT_TRUE(instrument.LoadSources());
    EXPECT_EQ(instrument.GetOpenRecordName(), std::optional<std::wstring>(L"two"));
    globals.recordFile.clear();

    // With the fallback, plain hardware and "live", an empty folder leaves the hardware.
    km7test::WriteAllText(dir / "KM7.cfg", "[globals]\n");
    ASSERT_TRUE(instrumentConfig.Init(km7test::WidePath(dir / "KM7.cfg"), L""));
    instrument.SetRecordFallback(true);
    globals.recordSource = L"live";
    EXPECT_FALSE(instrument.LoadSources());
    EXPECT_EQ(instrument.GetModule(0)->kind, SourceKind::Hardware);
    instrumentConfig = InstrumentConfig();
    globals = InstrumentGlobals();
}

// The channels' correction filters: a bare name is a file of the program's coefficient folder, a
// path stands as it is; the front-end's and the played record's are set apart, also when the
// command line names the record.
TEST_F(InstrumentSourcesTest, ChannelFilterFilesComeFromTheSourceSections)
{
    km7test::TempDir dir;
    // The paths must be set before the coefficient folder is read, because the expected file names
    // below are built from it.
    InitPaths(km7test::WidePath(dir / "work"), dir / "program");
    const std::wstring coefficients = GetPaths().coefficientsFolder;
    instrumentConfig = InstrumentConfig();
    // The keys count channels from AC1 but the arrays count from 0: AC1 lands in entry 0, AC3 in
    // entry 2, and the record's AC2 in entry 1 of the separate record array.
    km7test::WriteAllText(dir / "KM7.cfg", "[SIGNAL SOURCE 0]\ntype=0\ncoefficient file AC1=front1.txt\n"
                                           "coefficient file AC3=/opt/filters/ac3.txt\n"
                                           "record coefficient file AC2=rec2.txt\n[SIGNAL SOURCE 1]\ntype=2\n");
    ASSERT_TRUE(instrumentConfig.Init(km7test::WidePath(dir / "KM7.cfg"), L""));
    auto hooks = WithRecords({{L"two", {0, 10}}});
    instrument.InitCnt(1, 2);
    // The two passes expect the same names. A record on the command line decides what the slots
    // play, but the filter files must still be read from the sections.
    for (const bool fromCommandLine : {false, true}) {
        SCOPED_TRACE(fromCommandLine ? "record on the command line" : "sections");
        globals.recordFile = fromCommandLine ? L"two" : L"";
        instrument.LoadSources();
        const ModuleSlot* slot = instrument.GetModule(0);
        EXPECT_EQ(slot->coefficientFiles[0], coefficients + L"/front1.txt");
        EXPECT_EQ(slot->coefficientFiles[1], L"");
        EXPECT_EQ(slot->coefficientFiles[2], L"/opt/filters/ac3.txt");
        EXPECT_EQ(slot->recordCoefficientFiles[0], L"");
        EXPECT_EQ(slot->recordCoefficientFiles[1], coefficients + L"/rec2.txt");
        const ModuleSlot* other = instrument.GetModule(1);
        // Section 1 names no filter, so all four entries stay empty; nothing spills over from
        // section 0.
        EXPECT_EQ(other->coefficientFiles, (std::array<std::wstring, 4>{}));
        EXPECT_EQ(other->recordCoefficientFiles, (std::array<std::wstring, 4>{}));
    }
    globals.recordFile.clear();
    instrumentConfig = InstrumentConfig();
    globals = InstrumentGlobals();
}

TEST_F(InstrumentSourcesTest, TheRecordListSkipsRecordsThatNoLongerOpen)
{
    auto hooks = WithRecords({{L"a", {0, 5}}, {L"c", {0, 5}}});
    instrument.InitCnt(1, 1);
    RecordFileList list(instrument, L"/records", {L"c", L"b", L"a"});
    // The names come out sorted whatever order they were given in. "b" is still among them
    // although it cannot be opened, since that only shows when the list gets to it.
    EXPECT_EQ(list.GetNames(), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    ASSERT_TRUE(list.Next());
    EXPECT_EQ(instrument.GetOpenRecordName(), std::optional<std::wstring>(L"a"));
    // Stop holds for one call: the following Next returns false, and the one after that carries on
    // through the list.
    list.Stop();
    EXPECT_FALSE(list.Next());
    // "b" is gone: the list moves on to "c" instead of measuring the live inputs.
    ASSERT_TRUE(list.Next());
    EXPECT_EQ(instrument.GetOpenRecordName(), std::optional<std::wstring>(L"c"));
    // After the last name the list ends and does not start again at "a".
    EXPECT_FALSE(list.Next());

    RecordFileList empty(instrument, L"/records", {});
    EXPECT_FALSE(empty.Next());
}

TEST_F(InstrumentSourcesTest, RunStateForTheEngine)
{
    instrument.InitCnt(1, 2);
    // Each pair is a trigger and the start mode expected from it. Triggers 1 to 5 have modes of
    // their own; 0 and 9 lie outside that range and both fall back to 2.
    struct Case {
        std::uint32_t trigger;
        std::int32_t startMode;
    } cases[] = {{1, 5}, {2, 4}, {3, 3}, {4, 7}, {5, 1}, {0, 2}, {9, 2}};
    for (const Case& c : cases) {
        k6120::ChannelGroupSettings setup;
        setup.trigger.trig = c.trigger;
        instrument.SetModuleSetup(1, setup);
        instrument.SetModulesStartModeFromTrigger();
        EXPECT_EQ(*instrument.GetModuleRunState(1), c.startMode) << c.trigger;
    }

    // Channel 6 is 1 * 4 + 2, so the speed goes to module 1, and its run block stores the channel
    // number within the module, 2.
    instrument.SetFixedSpeed(24.5f, 6);
    const ModuleRunBlock* block = instrument.GetModuleRunBlock(1);
    EXPECT_EQ(block->speedMode, SPEED_MODE_FIXED);
    EXPECT_EQ(block->fixedSpeed, 24.5f);
    EXPECT_EQ(block->speedChannel, 2);
    // 8 / 4 is 2, the first module number past the two slots.
    instrument.SetFixedSpeed(1.0f, 8);  // beyond the modules: nothing
    EXPECT_EQ(instrument.GetModuleRunBlock(2), nullptr);

    // A fixed speed exists only with one module.
    EXPECT_EQ(instrument.ResetModulesRunState(), 2u);
    // With two modules the reset drops the fixed speed set above, and the start mode goes back to
    // 0 with it.
    EXPECT_EQ(instrument.GetModuleRunBlock(1)->speedMode, 0u);
    EXPECT_EQ(*instrument.GetModuleRunState(1), 0);
}

TEST_F(InstrumentSourcesTest, PreparedRunsKeepOnlyTheTriggerModeOfAnEarlierRun)
{
    instrument.InitCnt(1, 2);
    instrument.InitChannelsCnt(4, 4);
    k6120::ChannelGroupSettings setup;
    setup.trigger.trigMode = 2;
    setup.trigger.trig = 4;
    // Pretrigger and threshold get values other than zero, so that copying the whole trigger into
    // the run block would be noticed.
    setup.trigger.pretrig = 100;
    setup.trigger.tresholdLevel = 0.7f;
    instrument.SetModuleSetup(1, setup);
    // What an earlier run left behind.
    instrument.ResetModulesRunState();
    instrument.SetFixedSpeed(24.5f, 6);
    instrument.SetModulesStopFlag(1);
    instrument.SetModulesSpeedFlag(1);
    instrument.SetModulesTriggerWord(0x55);

    // Builds each run block afresh: trigMode and trig come from the module's own trigger, while
    // pretrigger, threshold, speed settings, stop flag and trigger word go to zero. A leftover
    // stop flag or fixed speed would otherwise carry over into the next run.
    instrument.PrepareModuleRuns();
    for (std::uint32_t module = 0; module < 2; ++module) {
        SCOPED_TRACE(module);
        const ModuleRunBlock* block = instrument.GetModuleRunBlock(module);
        // The comparison is with the module's own trigger, so it also holds for module 0, which
        // never got a setup and keeps its defaults.
        const k6120::TriggerParam& trigger = instrument.GetModule(module)->channels.trigger;
        EXPECT_EQ(block->trigger.trigMode, trigger.trigMode);
        EXPECT_EQ(block->trigger.trig, trigger.trig);
        EXPECT_EQ(block->trigger.pretrig, 0u);
        EXPECT_EQ(block->trigger.tresholdLevel, 0.0f);
        EXPECT_EQ(block->speedMode, 0u);
        EXPECT_EQ(block->speedFlag, 0u);
        EXPECT_EQ(block->fixedSpeed, 0.0f);
        EXPECT_EQ(block->speedChannel, 0);
        EXPECT_EQ(block->stopFlag, 0);
        EXPECT_EQ(block->triggerWord, 0u);
    }
    // Pins the actual value. The loop alone would also pass if the setup had never reached module
    // 1, because both sides would then show the same default.
    EXPECT_EQ(instrument.GetModuleRunBlock(1)->trigger.trig, 4u);
    // The module's own trigger record is not touched.
    EXPECT_EQ(instrument.GetModule(1)->channels.trigger.pretrig, 100u);
}

// Start mode, speed mode and pretrigger reach every slot's run; the module's own trigger record stays.
TEST_F(InstrumentSourcesTest, RunSettingsOfEveryModule)
{
    instrument.InitCnt(1, 3);
    instrument.InitChannelsCnt(4, 4);
    instrument.SetModulesStartMode(1);
    instrument.SetModulesSpeedMode(4);
    instrument.SetModulesPretrigger(25);
    for (std::uint32_t module = 0; module < 3; ++module) {
        SCOPED_TRACE(module);
        EXPECT_EQ(instrument.GetModule(module)->startMode, 1);
        EXPECT_EQ(instrument.GetModuleRunBlock(module)->speedMode, 4u);
        EXPECT_EQ(instrument.GetModuleRunBlock(module)->trigger.pretrig, 25u);
        EXPECT_EQ(instrument.GetModule(module)->channels.trigger.pretrig, 0u);
    }
    // A negative pretrigger becomes 0. The run block's value is compared as unsigned, where a
    // plain conversion of -5 would turn into a huge number.
    instrument.SetModulesPretrigger(-5);
    EXPECT_EQ(instrument.GetModuleRunBlock(2)->trigger.pretrig, 0u);
}

TEST_F(InstrumentSourcesTest, ChannelFlagsAndTheirChanges)
{
    instrument.InitCnt(1, 1);
    EXPECT_FALSE(instrument.AnyAcChannelEnabled());
    // Flags that were never refreshed count as changed, even when no channel is enabled.
    EXPECT_TRUE(instrument.ChannelFlagsChanged(0));
    instrument.SetAcChannelEnabled(0, true);
    instrument.SetAcChannelEnabled(3, true);
    instrument.RefreshChannelFlags();
    // One byte for each AC channel, 1 where it is enabled: channels 0 and 3 give 1, 0, 0, 1. Until
    // something changes after this refresh, ChannelFlagsChanged stays false.
    EXPECT_EQ(instrument.GetModule(0)->workBuffer, (std::vector<std::uint8_t>{1, 0, 0, 1}));
    EXPECT_FALSE(instrument.ChannelFlagsChanged(0));
    k6120::SensorSettings wireless;
    wireless.sourceType = k6120::SENSOR_SOURCE_SORBIT;
    instrument.SetOwnAcChannel(3, &wireless);
    // The same channels are still enabled; moving channel 3 to a wireless source is enough to
    // count as a change.
    EXPECT_TRUE(instrument.ChannelFlagsChanged(0));
    // Cutting the module down to two AC channels switches channel 3 off, while channel 0, inside
    // the new limit, stays on.
    instrument.InitChannelsCnt(2, 2);
    EXPECT_FALSE(instrument.IsAcChannelEnabled(3));
    EXPECT_TRUE(instrument.IsAcChannelEnabled(0));
}

TEST_F(InstrumentSourcesTest, ThePoolRunsWhileAWirelessChannelNeedsIt)
{
    FakePool* pool = nullptr;
    // The instrument owns the pool and the test only keeps a plain pointer to look at it. The
    // lambda writes to pool by reference, so pool is declared before the registration and outlives
    // it.
    auto hooks = instrument.SetHooks({.MakeSorbitPool = [&]() -> std::unique_ptr<SorbitPoolControl> {
        auto made = std::make_unique<FakePool>();
        pool = made.get();
        return made;
    }});
    instrument.InitCnt(1, 2);
    // With false and no wireless channel set up, no pool is made at all.
    instrument.StartSorbitPool(false);
    EXPECT_EQ(instrument.GetSorbitPool(), nullptr);

    k6120::SensorSettings wireless;
    wireless.sourceType = k6120::SENSOR_SOURCE_SORBIT;
    wireless.sourceSn = 1234;
    instrument.SetAcChannel(1, &wireless);
    instrument.SetAcChannel(5, &wireless);
    instrument.StartSorbitPool(true);
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->running);

    const k6120::SensorSettings wired;
    // Channels 1 and 5 sit on different modules, so all slots have to be looked at before the pool
    // may stop.
    instrument.SetAcChannel(1, &wired);
    EXPECT_TRUE(pool->running);  // channel 5 still needs it
    // The list holds channel numbers within the module, so flat channel 5 is 1 here. The sensor's
    // number is given only when the second argument is true; with false the pair still reports the
    // wireless channel but carries 0.
    EXPECT_EQ(instrument.GetModule(1)->GetWirelessSensorOf({0, 1}, true), std::make_pair(true, 1234u));
    EXPECT_EQ(instrument.GetModule(1)->GetWirelessSensorOf({1}, false), std::make_pair(true, 0u));
    EXPECT_EQ(instrument.GetModule(1)->GetWirelessSensorOf({0, 2}, true), std::make_pair(false, 0u));
    instrument.SetAcChannel(5, &wired);
    EXPECT_FALSE(pool->running);

    instrument.SetAcChannel(5, &wireless);
    instrument.StartSorbitPool(true);
    // Stops the pool although channel 5 is still set to a wireless source.
    instrument.SetModulesMath();
    EXPECT_FALSE(pool->running);
}

TEST_F(InstrumentSourcesTest, SensorLookupsGoThroughTheInstrumentsPool)
{
    SorbitDeviceInfo info;
    // Marker values: without a pool the code must be overwritten, while info must come back as it
    // went in.
    info.address = "untouched";
    std::int32_t code = -1;
    // Without a pool: disconnected, and resets and removals are no-ops.
    EXPECT_FALSE(instrument.GetSorbitDevice(77, info, code));
    EXPECT_EQ(code, STATUS_STATE_DISCONNECTED);
    EXPECT_EQ(info.address, "untouched");
    instrument.ResetSorbitDevice(77);
    instrument.RemoveSorbitDevice(77);
    instrument.StopSorbitPool();

    // A build without the pool factory never makes one, even when asked to start.
    instrument.StartSorbitPool(true);
    EXPECT_EQ(instrument.GetSorbitPool(), nullptr);

    FakePool* pool = nullptr;
    auto hooks = instrument.SetHooks({.MakeSorbitPool = [&]() -> std::unique_ptr<SorbitPoolControl> {
        auto made = std::make_unique<FakePool>();
        made->known = 77;
        pool = made.get();
        return made;
    }});
    // With true the pool is made and started although this test sets up no wireless channel.
    instrument.StartSorbitPool(true);
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(instrument.GetSorbitDevice(77, info, code));
    EXPECT_EQ(info.address, "127.0.0.1");
    EXPECT_EQ(info.port, 4321);
    EXPECT_EQ(code, STATUS_STATE_CONNECTING);
    EXPECT_FALSE(instrument.GetSorbitDevice(78, info, code));
    EXPECT_EQ(code, STATUS_STATE_NOTFOUND);
    instrument.ResetSorbitDevice(77);
    // The pool does not know 78, yet the removal is passed on: the instrument does not check ids
    // first.
    instrument.RemoveSorbitDevice(78);
    EXPECT_EQ(pool->calls, (std::vector<std::string>{"reset 77", "remove 78"}));
    // A second start reuses the pool it made.
    FakePool* first = pool;
    instrument.StopSorbitPool();
    EXPECT_FALSE(pool->running);
    instrument.StartSorbitPool(true);
    // The factory stores each pool it makes in this pointer, so an unchanged value shows that it
    // was not called again.
    EXPECT_EQ(pool, first);
    EXPECT_TRUE(pool->running);
}

TEST_F(InstrumentSourcesTest, AVelocityChannelIsPreferredForVibration)
{
    instrument.InitCnt(1, 2);
    k6120::SensorSettings displacement;
    displacement.unit = k6120::UNIT_UM;
    k6120::SensorSettings velocity;
    velocity.unit = k6120::UNIT_MM_S;
    k6120::SensorSettings current;
    current.unit = k6120::UNIT_A;
    instrument.SetAcChannel(4, &current);
    instrument.SetAcChannel(5, &displacement);
    instrument.SetAcChannel(6, &velocity);
    instrument.SetAcChannel(7, &displacement);
    // Velocity on channel 6 wins over displacement on channel 5, although 5 comes first. The
    // second value is false for a velocity channel and true for a displacement one.
    EXPECT_EQ(instrument.SelectVibrationChannel(4), std::make_pair(6u, false));
    // Without a velocity channel the first displacement channel is taken, 5 before 7. Channel 12
    // does not exist with two modules and is passed over without an error.
    EXPECT_EQ(instrument.SelectVibrationChannelOf({4, 5, 7, 12}), std::make_pair(5u, true));
    // A current channel cannot serve for vibration and 12 does not exist, so no choice is left and
    // the call throws instead of returning some channel number.
    EXPECT_THROW(instrument.SelectVibrationChannelOf({4, 12}), std::runtime_error);
    EXPECT_TRUE(instrument.IsCurrentChannel(4));
    EXPECT_FALSE(instrument.IsCurrentChannel(5));
}

TEST_F(InstrumentSourcesTest, OneSettingIsEditedOnAllChannelsAtOnce)
{
    instrument.InitCnt(1, 2);
    k6120::SensorSettings odd;
    odd.sensitivity = 10.0f;
    instrument.SetAcChannel(5, &odd);
    FieldIdSet equal;
    // Marks the fields on which all channels agree. One channel with sensitivity 10.0 is enough to
    // leave that field unmarked, while unit and name stay marked.
    instrument.CompareAcChannels(equal);
    EXPECT_FALSE(equal.Test(FIELD_SENSITIVITY));
    EXPECT_TRUE(equal.Test(FIELD_UNIT));
    EXPECT_TRUE(equal.Test(FIELD_NAME));

    FieldIdSet fields;
    fields.Mark(FIELD_SENSITIVITY);
    k6120::SensorSettings from;
    from.sensitivity = 33.0f;
    // Differs from the channels' unit but is not marked, so it must not be copied along with the
    // sensitivity.
    from.unit = k6120::UNIT_MM_S;
    instrument.SetAcChannelsFrom(fields, from, true);
    for (std::uint32_t n = 0; n < 8; ++n) {
        EXPECT_EQ(instrument.GetAcChannel(n)->sensitivity, 33.0f) << n;
        EXPECT_EQ(instrument.GetAcChannel(n)->unit, k6120::UNIT_G) << n;  // not in the set: kept
        EXPECT_FALSE(instrument.IsAcChannelEnabled(n));
    }
    FieldIdSet after;
    instrument.CompareAcChannels(after);
    EXPECT_TRUE(after.Test(FIELD_SENSITIVITY));

    k6120::TachoSettings tacho;
    // 2.5 is not a whole number, which is what AnyTachoFractional reports once the tachos have it.
    tacho.ppr = 2.5;
    FieldIdSet pulses;
    pulses.Mark(FIELD_TACHO_PULSES);
    instrument.SetTachosFrom(pulses, tacho);
    EXPECT_TRUE(instrument.AnyTachoFractional());
}

TEST_F(InstrumentSourcesTest, ChannelExtrasAndOptionsAreEditedOnAllChannelsAtOnce)
{
    instrument.InitCnt(1, 2);
    // Two modules have channels 0 to 7, so 8 is the first number past the end and gives null.
    EXPECT_EQ(instrument.GetChannelOptions(8), nullptr);
    EXPECT_EQ(instrument.GetChannelStatusRecord(8), nullptr);
    instrument.SetChannelOptions(1, nullptr);  // ignored

    k6120::BearingSelection bearing;
    bearing.kind = 1;
    bearing.option = 3;
    bearing.bearing.coefficients = {9.0, 7.5, 40.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    instrument.SetChannelExtra(6, &bearing);
    FieldIdSet equal;
    instrument.CompareChannelExtras(equal);
    EXPECT_FALSE(equal.Test(FIELD_EXTRA_KIND));
    EXPECT_FALSE(equal.Test(FIELD_EXTRA_OPTION));
    EXPECT_FALSE(equal.Test(FIELD_EXTRA_VALUE_FIRST));  // 1.0 against 9.0
    // The fourth coefficient is 0.0 on channel 6 as on the others. Each coefficient is its own
    // field and can agree while its neighbours differ.
    EXPECT_TRUE(equal.Test(FIELD_EXTRA_VALUE_FIRST + 3));

    // Copying the kind takes the bearing along only when the source holds one.
    FieldIdSet kindOnly;
    kindOnly.Mark(FIELD_EXTRA_KIND);
    FieldIdSet handled;
    // A source without a bearing: kind 0 and all coefficients zero. Channel 6 takes over the kind
    // but keeps its 9.0.
    k6120::BearingSelection empty;
    empty.kind = 0;
    empty.bearing.coefficients.fill(0.0);
    instrument.SetChannelExtrasFrom(kindOnly, empty, &handled);
    EXPECT_EQ(instrument.GetChannelStatusRecord(6)->kind, 0);
    EXPECT_EQ(instrument.GetChannelStatusRecord(6)->bearing.coefficients[0], 9.0);
    EXPECT_TRUE(handled.Test(FIELD_EXTRA_KIND));
    // Only the kind was marked, yet the last extra field is reported too: handled tells which
    // fields belong to this call, not which were copied. The option fields belong to
    // SetChannelOptionsFrom and stay unmarked.
    EXPECT_TRUE(handled.Test(FIELD_EXTRA_LAST));
    EXPECT_FALSE(handled.Test(FIELD_OPTION_FIRST));
    instrument.SetChannelExtrasFrom(kindOnly, bearing);
    for (std::uint32_t n = 0; n < 8; ++n) {
        EXPECT_EQ(instrument.GetChannelStatusRecord(n)->bearing.coefficients[2], 40.0) << n;
        EXPECT_EQ(instrument.GetChannelStatusRecord(n)->option, n == 6 ? 3 : 0) << n;  // not in the set
    }

    k6120::MachineClass machine;
    machine.machineGroup = 2;
    // Set but not marked, so every channel takes machineGroup 2 and keeps its foundation at 0.
    machine.foundation = 1;
    FieldIdSet group;
    group.Mark(FIELD_OPTION_FIRST);
    instrument.SetChannelOptionsFrom(group, machine);
    FieldIdSet same;
    instrument.CompareChannelOptions(same);
    EXPECT_TRUE(same.Test(FIELD_OPTION_FIRST));
    EXPECT_TRUE(same.Test(FIELD_OPTION_SECOND));
    EXPECT_EQ(instrument.GetChannelOptions(7)->machineGroup, 2);
    EXPECT_EQ(instrument.GetChannelOptions(7)->foundation, 0);
}

TEST_F(InstrumentSourcesTest, DefinitionsCountTheirChannelsAndRankTheirUnits)
{
    instrument.InitCnt(1, 2);
    k6120::SensorSettings velocity;
    velocity.unit = k6120::UNIT_MM_S;
    instrument.SetAcChannel(1, &velocity);

    struct Case {
        k6120::DataType kind;
        int channels;
    };
    // Two modules give 8 AC channels. The DC and speed counts are asked from the instrument, as
    // those inputs may exist once per device or once per module.
    for (const Case c : {Case{k6120::DATA_TYPE_WIDEBAND, 8}, Case{k6120::DATA_TYPE_DC, instrument.GetDcTotal()},
                         Case{k6120::DATA_TYPE_SPEED, instrument.GetDcGroupCount()},
                         Case{k6120::DATA_TYPE_BINARY_INPUT, 8}}) {
        k6120::DataCellTypeParam definition;
        definition.dataType = c.kind;
        definition.LoadKindDefaults();
        EXPECT_EQ(instrument.GetChannelCountForKind(definition), c.channels) << c.kind;
    }

    // An overall value in µm over an acceleration channel ranks 2, over velocity 1.
    k6120::DataCellTypeParam overall;
    overall.dataType = k6120::DATA_TYPE_WIDEBAND;
    overall.LoadKindDefaults();
    const k6120::Unit micrometres = k6120::UNIT_UM;
    overall.SetUnit(&micrometres);
    {
        const std::uint8_t channel = 0;
        overall.SetChannel(&channel);
    }
    ASSERT_EQ(instrument.GetChannelsOfDefinition(overall), std::vector<k6120::Unit>{k6120::UNIT_G});
    // The ranks match the integrations needed: acceleration is integrated twice to reach
    // displacement, velocity once.
    EXPECT_EQ(instrument.GetMaxUnitRank(overall), 2);
    {
        const std::uint8_t channel = 1;
        overall.SetChannel(&channel);
    }
    EXPECT_EQ(instrument.GetMaxUnitRank(overall), 1);
    {
        const std::uint8_t channel = 200;
        overall.SetChannel(&channel);
    }  // no such channel: no units, rank 0
    EXPECT_TRUE(instrument.GetChannelsOfDefinition(overall).empty());
    EXPECT_EQ(instrument.GetMaxUnitRank(overall), 0);
}

TEST_F(InstrumentSourcesTest, TheSetupChainsEveryModulesOwnChannels)
{
    instrument.InitCnt(1, 3);
    k6120::SensorSettings marked;
    marked.sensitivity = 55.0f;
    // 9 is 2 * 4 + 1, so the marked sensor must turn up in the third link of the chain, at index
    // 1.
    instrument.SetOwnAcChannel(9, &marked);
    k6120::ChannelGroupSettings setup;
    setup.next = std::make_unique<k6120::ChannelGroupSettings>();  // replaced, not extended
    instrument.GetSetup(setup);
    const auto chain = k6120::ChannelGroupSettings::ListChain(setup);
    // The passed struct is itself the first link, so three modules need just two more behind it.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[2]->acSensors[1].sensitivity, 55.0f);
    EXPECT_NE(chain[0]->acSensors[1].sensitivity, 55.0f);
    EXPECT_FALSE(Instrument::GetComputerName().empty());
    EXPECT_LE(Instrument::GetComputerName().size(), 16u);
}

TEST_F(InstrumentSourcesTest, TheChannelListHoldsTheChannelsThatExist)
{
    // Two modules stepped by a multiplexer on one device: DC inputs and the tacho exist once per
    // device unless they are multiplexed too.
    const struct Case {
        const char* name;
        bool dcMultiplexed;
        // The flag and dcMultiplexed change together here, so the expected kind belongs to the
        // pair and not to either one alone.
        int flag;
        // Four DC inputs and one tacho for the device, or the same again for each of the two
        // modules, which gives 8 and 2.
        std::size_t dcCount;
        std::size_t tachoCount;
        std::int32_t kind;
    } cases[] = {
        {"per device", false, 0, 4, 1, 4},
        {"per module", true, 1, 8, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture resets only around the whole test, so the second case has to clear the
        // channels of the first by itself.
        ResetInstrumentForTest();
        const bool multiplexed = c.dcMultiplexed;
        auto hooks = instrument.SetHooks({.IsDcAndTachoMultiplexed = [multiplexed] { return multiplexed; }});
        instrument.InitCnt(1, 2);
        k6120::SensorSettings ac;
        ac.sensitivity = 7.5f;
        instrument.SetAcChannel(6, &ac);
        k6120::DcSensorSettings dc;
        dc.offset = 12.0f;
        // DC channel 3 and tacho 0 belong to the first group, which exists in both cases, so the
        // same checks fit both.
        instrument.SetDcChannel(3, &dc);
        k6120::TachoSettings tacho;
        tacho.ppr = 3.0;
        instrument.SetTacho(0, &tacho);

        const auto list = instrument.MakeChannelList(c.flag);
        EXPECT_EQ(list->listKind, c.kind);
        ASSERT_EQ(list->sensors.size(), 8u);
        EXPECT_EQ(list->channelCount, 8);
        EXPECT_EQ(list->sensors[6].sensitivity, 7.5f);
        EXPECT_EQ(list->sensors[2].sensitivity, k6120::SensorSettings{}.sensitivity);
        ASSERT_EQ(list->dcSensors.size(), c.dcCount);
        EXPECT_EQ(list->dcSensors[3].offset, 12.0f);
        ASSERT_EQ(list->speedInputs.size(), c.tachoCount);
        EXPECT_EQ(list->speedInputs[0].ppr, 3.0);
        // The group sizes are per module and stay the same in both cases; only the DC and tacho
        // totals above differ.
        EXPECT_EQ(list->acChannelGroup, 4);
        EXPECT_EQ(list->dcChannelGroup, 4);
        EXPECT_EQ(list->speedChannelGroup, 1);
        EXPECT_EQ(list->binaryInputCount, 16u);  // eight a module
    }
}

TEST_F(InstrumentSourcesTest, TheChannelListFollowsTheUnitsType)
{
    const int saved = globals.unitsType;
    instrument.InitCnt(1, 1);
    globals.unitsType = 1;
    const auto imperial = instrument.MakeChannelList(0);
    globals.unitsType = 0;
    const auto metric = instrument.MakeChannelList(0);
    globals.unitsType = saved;
    // The units are settled when a list is made: this one still shows the imperial units after the
    // setting was changed twice.
    EXPECT_EQ(imperial->unitSystem, 1);
    EXPECT_EQ(imperial->velocityUnit, k6120::UNIT_IPS);
    EXPECT_EQ(metric->unitSystem, 0);
    EXPECT_EQ(metric->velocityUnit, k6120::UNIT_MM_S);
}
