/*
 * Checks the channel and module settings that the global instrument keeps, and their way through
 * KM7.cfg. The first tests work on the instrument alone: index rules, defaults and the list of
 * recent bearings. The others fill it or write a file, call Init to name the file, then Save or
 * Load to move the values, and read the result from the instrument or the decoded text. A new run
 * is played by Fresh, which replaces the instrument, configuration and global settings but leaves
 * the temporary folder, so the saved file is still there. A channel number counts through the
 * modules in steps of four.
 */
#include "instrument/ConfigRecordMapping.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentRecords.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "utils/Logger.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace {

class InstrumentRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override
    {
        instrumentConfig = InstrumentConfig();
        globals = InstrumentGlobals();
        ResetInstrumentForTest();
    }

    // A new run: fresh instrument with `columns` × `modules` slots and a fresh configuration
    // whose records are the instrument's own.
    void Fresh(std::uint32_t columns = 2, std::uint32_t modules = 2)
    {
        ResetInstrumentForTest();
        instrumentConfig = InstrumentConfig();
        globals = InstrumentGlobals();
        // Has to follow the reset, which would take the slots away again.
        GetInstrument().InitCnt(columns, modules);
    }

    std::filesystem::path Cfg() const { return m_dir / "KM7.cfg"; }

    std::wstring SavedText() const
    {
        const auto bytes = km7test::ReadAllBytes(Cfg());
        // Line ends are kept in the decoded text, which is why the searches in it include \r\n.
        return platform::DecodeTextFile(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    }

    km7test::TempDir m_dir;
};

TEST_F(InstrumentRecordsTest, SlotsKeepTheirOwnChannelSettings)
{
    Fresh(2, 4);
    Instrument& instrument = GetInstrument();
    k6120::SensorSettings sensor;
    sensor.sensitivity = 12.5f;
    // 9 = 2 * 4 + 1. Four modules have the channels 0 to 15, so 17 further down lies outside.
    instrument.SetOwnAcChannel(9, &sensor);  // module 2, channel 1
    EXPECT_EQ(instrument.GetModuleSetup(2)->acSensors[1].sensitivity, 12.5f);
    EXPECT_EQ(instrument.GetOwnAcChannel(9)->sensitivity, 12.5f);

    // Beyond the modules: the getter reads module 0, the setter does nothing.
    sensor.sensitivity = 7.0f;
    instrument.SetOwnAcChannel(1, &sensor);
    // 17 would be channel 1 of module 4. That module does not exist, so channel 1 of module 0
    // answers, which was just set to 7.
    EXPECT_EQ(instrument.GetOwnAcChannel(17)->sensitivity, 7.0f);
    sensor.sensitivity = 99.0f;
    instrument.SetOwnAcChannel(17, &sensor);
    instrument.SetOwnAcChannel(2, nullptr);
    // Still 7 and not 99: a setter that fell back to module 0 like the getter would have
    // overwritten a real channel.
    EXPECT_EQ(instrument.GetOwnAcChannel(1)->sensitivity, 7.0f);
    // A null sensor is ignored, so the channel keeps the default sensitivity.
    EXPECT_EQ(instrument.GetOwnAcChannel(2)->sensitivity, 100.0f);
    // Machine settings and bearings have no fallback: an index past the end gives null, which a
    // caller has to check, unlike the sensor and module getters.
    EXPECT_EQ(instrument.GetMachineSettings(16), nullptr);
    EXPECT_EQ(instrument.GetBearing(16), nullptr);
    EXPECT_EQ(instrument.GetModuleSetup(9), instrument.GetModuleSetup(0));

    k6120::TachoSettings tacho;
    tacho.ppr = 2.0;
    instrument.SetOwnTacho(3, &tacho);
    instrument.SetOwnTacho(4, &tacho);
    EXPECT_EQ(instrument.GetOwnTacho(3)->ppr, 2.0);
    // Tachos go by module, so index 4 is past the end. Module 0 keeps its default of 1 pulse,
    // which shows that the write was dropped and not redirected.
    EXPECT_EQ(instrument.GetOwnTacho(0)->ppr, 1.0);

    k6120::MachineClass machine;
    machine.machineGroup = 3;
    instrument.SetMachineSettings(5, machine);
    EXPECT_EQ(instrument.GetModuleSetup(1)->machineClasses[1].machineGroup, 3);

    // Another count rebuilds the slots with default settings; no slots at all: nothing to read.
    instrument.InitCnt(1, 1);
    EXPECT_EQ(instrument.GetOwnAcChannel(1)->sensitivity, 100.0f);
    instrument.Clear();
    EXPECT_EQ(instrument.GetOwnAcChannel(0), nullptr);
    EXPECT_EQ(instrument.GetModuleSetup(0), nullptr);
}

TEST_F(InstrumentRecordsTest, RecentBearingsMoveToTheEndAndKeepTen)
{
    Instrument& instrument = GetInstrument();
    k6120::BearingRecord bearing;
    // Twelve entries with room for ten: kinds 0 and 1 fall out and 2 becomes the oldest.
    for (int i = 0; i < 12; ++i) {
        bearing.kind = i;
        instrument.AddRecentBearing(bearing);
    }
    ASSERT_EQ(instrument.GetRecentBearings().size(), 10u);
    EXPECT_EQ(instrument.GetRecentBearings().front().kind, 2);
    bearing.kind = 5;
    instrument.AddRecentBearing(bearing);
    EXPECT_EQ(instrument.GetRecentBearings().size(), 10u);
    EXPECT_EQ(instrument.GetRecentBearings().back().kind, 5);
    // Adding 5 again moves it instead of storing it twice: 2, 3, 4, 5, 6 ... 11 becomes 2, 3, 4, 6
    // ... 11, 5, so index 3 now holds 6.
    EXPECT_EQ(instrument.GetRecentBearings()[3].kind, 6);
}

// Every record that the configuration holds for the instrument survives a save and a load
// through KM7.cfg in a new run.
TEST_F(InstrumentRecordsTest, RecordsSurviveKm7CfgInANewRun)
{
    Instrument& instrument = GetInstrument();
    // Two modules of four channels. The values depend on the channel number, so a record loaded
    // into the wrong slot shows up.
    for (std::uint32_t n = 0; n < 8; ++n) {
        k6120::SensorSettings sensor;
        sensor.icp = n % 2 == 0;
        sensor.sensitivity = 10.5f + static_cast<float>(n);
        sensor.angle = n == 3 ? 45.0f : k6120::SENSOR_NO_ANGLE;
        sensor.unit = n == 5 ? k6120::UNIT_MM_S : k6120::UNIT_G;
        // The names count from 1 and hold a letter outside ASCII, which tests the text encoding on
        // the way to the file and back.
        sensor.name.Set("Bearing " + std::to_string(n + 1) + " \xC3\xA9");
        instrument.SetOwnAcChannel(n, &sensor);
        k6120::DcSensorSettings dc;
        dc.sensitivity = 2.0f + static_cast<float>(n);
        dc.offset = -1.25f;
        dc.name.Set("Pressure " + std::to_string(n));
        instrument.SetOwnDcChannel(n, &dc);
        k6120::MachineClass machine;
        machine.machineGroup = static_cast<std::uint8_t>(n % 5);
        machine.foundation = static_cast<std::uint8_t>(n % 2);
        instrument.SetMachineSettings(n, machine);
    }
    k6120::BearingRecord record;
    record.kind = 4711;
    record.SetName(u"6205-2RS");
    record.coefficients = {9, 7.94, 39.04, 0, 0, 0, 0, 0};
    k6120::BearingSelection selection;
    selection.SetFromCatalogue(&record);
    selection.option = 1;
    // Bearing 6 belongs to module 1, channel 2.
    instrument.SetBearing(6, selection);

    // Copied only after the channels and the bearing are set: the group contains them, and an
    // earlier copy would put the old ones back through SetModuleSetup.
    k6120::ChannelGroupSettings setup = *instrument.GetModuleSetup(1);
    setup.tacho.trigTh = 2.5f;
    setup.tacho.ppr = 4.0;
    setup.trigger.trigMode = 2;
    setup.trigger.pretrig = 10;
    setup.trigger.runupMaxSpeed = 120.0f;
    setup.settlingProlongation = 3;
    auto source = std::make_unique<k6120::SpeedSourceSpectrumParam>();
    source->channel = 2;
    source->minimumSpeed = 5.0;
    setup.speedSource = std::move(source);
    setup.mpxInterval = 300;
    setup.waitTrigTimeout = 20;
    setup.diameter = {0.25, k6120::UNIT_MM};
    instrument.SetModuleSetup(1, setup);

    instrument.SetRecentBearings({record});
    record.kind = 12;
    instrument.AddRecentBearing(record);
    instrument.SetRecentValues({50.0, 12.5});

    // Copies, because Fresh below drops the slots that GetModuleSetup points to.
    std::vector<k6120::ChannelGroupSettings> saved;
    for (std::uint32_t m = 0; m < 2; ++m) {
        saved.push_back(*instrument.GetModuleSetup(m));
    }
    const std::vector<k6120::BearingRecord> savedBearings = instrument.GetRecentBearings();

    ASSERT_TRUE(instrumentConfig.Init(km7test::WidePath(Cfg()), L""));
    ASSERT_TRUE(instrumentConfig.Save());

    // From here on the values can come only from the file, since the instrument holds defaults
    // again.
    Fresh();
    ASSERT_TRUE(instrumentConfig.Init(km7test::WidePath(Cfg()), L""));
    instrumentConfig.Load(true);
    Instrument& next = GetInstrument();
    for (std::uint32_t m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        EXPECT_TRUE(next.GetModuleSetup(m)->Equals(saved[m]));
    }
    EXPECT_EQ(next.GetOwnAcChannel(3)->angle, 45.0f);
    // Channel 7 was named with n + 1, hence Bearing 8.
    EXPECT_EQ(next.GetOwnAcChannel(7)->name.Get(), "Bearing 8 \xC3\xA9");
    EXPECT_EQ(next.GetBearing(6)->bearing.name, u"6205-2RS");
    ASSERT_EQ(next.GetRecentBearings().size(), savedBearings.size());
    for (std::size_t i = 0; i < savedBearings.size(); ++i) {
        EXPECT_TRUE(next.GetRecentBearings()[i].Compare(savedBearings[i]));
    }
    EXPECT_EQ(next.GetRecentValues(), (std::vector<double>{50.0, 12.5}));

    const std::wstring text = SavedText();
    // Sections count from 1 and the first module carries no number, so module 1 is found under
    // [meas settings2].
    EXPECT_NE(text.find(L"[meas settings2]\r\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"\"type\":\"spectrum\""), std::wstring::npos);
    EXPECT_NE(text.find(L"[tacho sensor2]\r\n"), std::wstring::npos);
    // Two modules give eight sensors; a ninth section would mean that a slot past the end was
    // saved.
    EXPECT_EQ(text.find(L"[sensor9]"), std::wstring::npos);

    // An independent INI reader accepts the file as written.
    if (std::system("python3 -c 'import configparser' >/dev/null 2>&1") == 0) {
        const auto out = m_dir / "python.tsv";
        const std::string cmd = "python3 '" + std::string(KM7_TEST_DATA_DIR) + "/read_cfg.py' '" + Cfg().string() +
                                "' > '" + out.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(out);
        std::stringstream lines;
        lines << in.rdbuf();
        // The script prints section, key and value separated by tabs, one entry to a line.
        EXPECT_NE(lines.str().find("meas settings2\twait trig timeout [seconds]\t20\n"), std::string::npos);
        EXPECT_NE(lines.str().find("sensor8\tname\tBearing 8 \xC3\xA9\n"), std::string::npos);
    }
}

// Fields that the file does not hold stay as the slot has them when a channel is loaded.
TEST_F(InstrumentRecordsTest, LoadingKeepsWhatTheFileDoesNotHold)
{
    k6120::SensorSettings sensor;
    // Set in the slot but absent from the file below, as is auxValue; both have to outlive the
    // load.
    sensor.output = k6120::SENSOR_OUTPUT_Z;
    GetInstrument().SetOwnAcChannel(0, &sensor);
    k6120::ChannelGroupSettings setup = *GetInstrument().GetModuleSetup(0);
    setup.auxValue = 4.5;
    GetInstrument().SetModuleSetup(0, setup);
    km7test::WriteAllText(Cfg(), "[sensor1]\nsensitivity=50\n[meas settings]\npretrig=5\n");
    ASSERT_TRUE(instrumentConfig.Init(km7test::WidePath(Cfg()), L""));
    instrumentConfig.Load(false);
    // Comes from the file, while the output in the same sensor record stays as it was: loading
    // changes single fields and does not start from a default record.
    EXPECT_EQ(GetInstrument().GetOwnAcChannel(0)->sensitivity, 50.0f);
    EXPECT_EQ(GetInstrument().GetOwnAcChannel(0)->output, k6120::SENSOR_OUTPUT_Z);
    EXPECT_EQ(GetInstrument().GetModuleSetup(0)->trigger.pretrig, 5u);
    EXPECT_EQ(GetInstrument().GetModuleSetup(0)->auxValue, 4.5);
}

// A file of an older program holds the speed source as a kind number; it is read and then
// written back in the JSON form.
TEST_F(InstrumentRecordsTest, LegacySpeedSourceIsReadAndSavedAsJson)
{
    // Kind 2 becomes a DC source that takes its channel from the separate key, and kind 3 a fixed
    // value. The blank before the 3 must not disturb the reading.
    km7test::WriteAllText(Cfg(), "[meas settings]\nspeed source=2\nspeed source dc channel=3\n"
                                 "[meas settings2]\nspeed source= 3\n");
    ASSERT_TRUE(instrumentConfig.Init(km7test::WidePath(Cfg()), L""));
    instrumentConfig.Load(true);
    // The cast gives null for a source of another kind as well as for none, so the assertion below
    // covers both.
    const auto* dc = dynamic_cast<const k6120::SpeedSourceDcParam*>(GetInstrument().GetModuleSetup(0)->speedSource.get());
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->channel, 3u);
    ASSERT_NE(GetInstrument().GetModuleSetup(1)->speedSource, nullptr);
    EXPECT_EQ(GetInstrument().GetModuleSetup(1)->speedSource->GetType(), k6120::SPEED_SOURCE_VALUE);

    ASSERT_TRUE(instrumentConfig.Save());
    const std::wstring text = SavedText();
    // The kind number and the separate channel now stand together in one JSON value on a single
    // line.
    EXPECT_NE(text.find(L"speed source={\"channel\":3,\"type\":\"dc\"}\r\n"), std::wstring::npos);
    Fresh();
    ASSERT_TRUE(instrumentConfig.Init(km7test::WidePath(Cfg()), L""));
    instrumentConfig.Load(true);
    // Fetched again, because the earlier pointer led into the slots that Fresh discarded.
    dc = dynamic_cast<const k6120::SpeedSourceDcParam*>(GetInstrument().GetModuleSetup(0)->speedSource.get());
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->channel, 3u);
}

}  // namespace
