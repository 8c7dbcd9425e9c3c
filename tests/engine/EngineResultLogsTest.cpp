#include "support/TempDir.hpp"

#include "buffers/BufferKinds.hpp"
#include "engine/AcqCore.hpp"
#include "engine/DeviceDataReader.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "utils/ProgramPaths.hpp"

#include "EngineTestBuffers.hpp"
#include "TestPaths.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using k6120::DataBuffer;

// The result dump ([LOG] "dump results") and the DC log ([LOG DC]) of a run measured through the
// simulated front-end, both set in the configuration file as a user sets them.
namespace {

constexpr std::uint32_t WAIT_MS = 60'000;

// The overall RMS value of the first channel, as the measurement with the definition id.
std::unique_ptr<DataBuffer> OverallBuffer(std::uint32_t id, const k6120::Unit& unit)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_WIDEBAND;
    settings.LoadKindDefaults();
    settings.block.wideband.channel = 0;
    settings.block.wideband.unit = unit;
    auto buffer = DataBuffer::CreateByType(settings.dataType, settings.baseDataType, settings);
    buffer->GetLiveSettings() = settings;
    buffer->GetDefinition().id = id;
    return buffer;
}

std::vector<std::string> Lines(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class EngineResultLogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A work root of the test's own: the log folder receives the dump and the DC log.
        ASSERT_TRUE(InitPaths(temp.Wide(), fs::path(KM7_SOURCE_DIR) / "resources" / "vibdesk"));
        logFolder = km7test::PathOf(GetPaths().logFolder);
        device = enginetest::AddSimulatedFrontEnd(bus, 1, 0.0);
        // The DC inputs read 1000, 2000, 3000 and 4000 counts.
        device->SetDcWords({1000, 2000, 3000, 4000});
        config = km7test::PathOf(GetPaths().dataFolder) / "KM7.cfg";
    }
    void TearDown() override
    {
        instrumentConfig.Open(L"");
        instrumentConfig.log = Tools::LogSettings{};
        const fs::path work = fs::path(KM7_BINARY_DIR) / "tests" / "engine" / "work";
        InitPaths(platform::Utf8ToWide(work.string()), fs::path(KM7_SOURCE_DIR) / "resources" / "vibdesk");
    }

    // KM7.cfg with the text, read as the program reads it at start; the slot then measures the
    // hardware with its default channels.
    void Configure(const std::string& text)
    {
        km7test::WriteAllText(config, text);
        ASSERT_TRUE(instrumentConfig.Open(km7test::WidePath(config)));
        instrumentConfig.Load(true);
        slot = enginetest::HardwareSlot(1, true);
    }

    // Measures until `readings` results of the first processor came.
    void Measure(std::vector<DataBuffer*> buffers, int readings)
    {
        AcqCore engine;
        AcqCore::ErrorList errors;
        ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
        for (DataBuffer* buffer : buffers) {
            int code = -1;
            AcqCore::ErrorList extra;
            ASSERT_TRUE(engine.AddMeas(buffer, nullptr, code, errors, extra));
        }
        ASSERT_TRUE(engine.EndInitialisation(errors, false));
        platform::Event enough;
        std::atomic<int> results{0};
        engine.GetProcessors()[0]->AddResultCallback([&] {
            if (++results == readings) {
                enough.Set();
            }
        });
        ASSERT_TRUE(engine.Start(errors));
        ASSERT_TRUE(enough.Wait(WAIT_MS));
        engine.StopModules(false, false);
        ASSERT_TRUE(engine.WaitEnded(WAIT_MS));
        engine.Close();
    }

    km7test::TempDir temp;
    fs::path logFolder;
    fs::path config;
    simfrontend::SimulatedFrontEndBus bus;
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device;
    ModuleSlot* slot = nullptr;
};

}  // namespace

// Dumping on: each single-value result is written as "%-32.6g" lines into "<point id>.txt" of the
// log folder's "dump" folder; a spectrum (not a single value) has no dump file.
TEST_F(EngineResultLogsTest, WithDumpingOnTheSingleValueResultsAreWrittenAsText)
{
    Configure("[LOG]\ndump results=1\n");
    ASSERT_TRUE(instrumentConfig.log.dumpResults);
    auto overall = OverallBuffer(7, slot->channels.acSensors[0].unit);
    auto spectrum = enginetest::MakeSpectrumBuffer(8, 0, slot->channels.acSensors[0].unit, 1);
    Measure({overall.get(), spectrum.get()}, 3);

    const fs::path dump = logFolder / "dump" / "00007.txt";
    ASSERT_TRUE(fs::exists(dump)) << dump;
    EXPECT_FALSE(fs::exists(logFolder / "dump" / "00008.txt"));
    const std::vector<std::string> lines = Lines(dump);
    ASSERT_EQ(lines.size(), 1u);
    // 32 characters: the number left-aligned in "%-32.6g".
    ASSERT_EQ(lines[0].size(), 32u);
    const double value = std::stod(lines[0]);
    double stored = 0.0;
    {
        std::lock_guard guard(overall->Mutex());
        stored = static_cast<k6120::DataBufferStatic&>(*overall).Value();
    }
    // The last complete reading, to the six digits of the format.
    EXPECT_GT(value, 0.0);
    EXPECT_NEAR(value, stored, std::abs(stored) * 1e-5);
}

TEST_F(EngineResultLogsTest, WithDumpingOffNoDumpIsWritten)
{
    Configure("[LOG]\nlog data=0\n");
    auto overall = OverallBuffer(7, slot->channels.acSensors[0].unit);
    Measure({overall.get()}, 2);
    EXPECT_FALSE(fs::exists(logFolder / "dump"));
}

// A "LOG DC" section naming channels of the module: the DC log "dc_chNN….log" gets one line of
// the DC values per block while measuring; "scriptEx.cfg" in the data folder overrides its keys.
TEST_F(EngineResultLogsTest, ALogDcSectionWritesTheDcLogWhileMeasuring)
{
    struct Case {
        const char* name;
        std::string config;
        std::string scriptEx;  // empty: no file
        std::string file;      // the log's first file; empty: none
        std::string values;    // after the time stamp: "%9.1f;" of each logged channel
    };
    // Counts × 0.73547363 mV: 735.5, 1470.9, 2206.4.
    const Case cases[] = {
        {"channels 0 and 2", "[LOG DC]\nchannels=0,2\n", "", "dc_ch01&03_(1).log", "    735.5;   2206.4;"},
        {"scriptEx.cfg names the channels", "[LOG DC]\nchannels=0\n", "[LOG DC]\nchannels=1\n", "dc_ch02_(1).log",
         "   1470.9;"},
        {"a channel of another module", "[LOG DC]\nchannels=4\n", "", "", ""},
        {"no section", "[LOG]\nlog data=0\n", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(logFolder);
        fs::create_directories(logFolder);
        const fs::path scriptEx = km7test::PathOf(GetScriptExCfgPath());
        fs::remove(scriptEx);
        if (!c.scriptEx.empty()) {
            km7test::WriteAllText(scriptEx, c.scriptEx);
        }
        Configure(c.config);
        auto overall = OverallBuffer(7, slot->channels.acSensors[0].unit);
        Measure({overall.get()}, 2);

        std::vector<std::string> logs;
        for (const auto& entry : fs::directory_iterator(logFolder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("dc", 0) == 0) {
                logs.push_back(name);
            }
        }
        if (c.file.empty()) {
            EXPECT_TRUE(logs.empty()) << (logs.empty() ? "" : logs[0]);
            continue;
        }
        ASSERT_EQ(logs, std::vector<std::string>{c.file});
        const std::vector<std::string> lines = Lines(logFolder / c.file);
        // Interval 0: a line for every processing block; two readings took several blocks.
        ASSERT_GE(lines.size(), 2u);
        // The logger's time stamp, then the values.
        const std::regex line(".*[0-9];" + c.values + "\r?");
        for (const std::string& l : lines) {
            EXPECT_TRUE(std::regex_match(l, line)) << l;
        }
    }
}

// The keys read as the reader reads them: a number that is none gives the default.
TEST(DcLogKeysTest, IntegerKeysFallBackToTheirDefaults)
{
    EXPECT_EQ(ReadIniInt(L"5", 2), 5);
    EXPECT_EQ(ReadIniInt(L" -3 ", 2), -3);
    EXPECT_EQ(ReadIniInt(L"", 2), 2);
    EXPECT_EQ(ReadIniInt(L"5s", 2), 2);
    EXPECT_EQ(ReadIniInt(L"99999999999", 2), 2);
}
