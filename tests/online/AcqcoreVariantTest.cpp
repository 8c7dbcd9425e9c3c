// What acqcore sets up differently from vibdesk: the log buffer fed by the forwarding loggers and
// no channel set-up sent again when a reading stops.
#include "online/AcqcoreVariant.hpp"
#include "online/LogBuffer.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "sources/SignalSourceHw.hpp"
#include "sources/SourceTestSupport.hpp"
#include "support/TempDir.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "utils/Logger.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LogBufferFeed : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetLogBuffer().Clear();
        SetUseSendingLogs(true);
    }
    void TearDown() override
    {
        SetUseSendingLogs(false);
        GetLogBuffer().Clear();
    }
    km7test::TempDir temp;
};

// acqcore: with "use sending logs" on, every line of a forwarding logger is in its file and in the
// buffer, tagged with the log's name; the file header goes there too.
TEST_F(LogBufferFeed, EachLineIsInTheFileAndInTheBuffer)
{
    const std::vector<utils::HookRegistration> variant = SetUpAcqcoreVariant();
    Logger log;
    log.SetHeader("time;text");
    log.Open(km7test::WidePath(temp.Path() / "run.log"), 100, 2, true, "L");
    log.WriteFormatted(0, L"first line");
    log.WriteFormatted(0, L"second %d", 2);
    log.CloseFile();

    const std::string file = ReadAll(temp.Path() / "run_(1).log");
    const std::vector<std::string> lines = GetLogBuffer().Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("L;time;text", 0), 0u);
    for (const char* text : {"first line", "second 2"}) {
        EXPECT_NE(file.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(lines[1].rfind("L;", 0), 0u);
    EXPECT_NE(lines[1].find("first line"), std::string::npos);
    // The buffer holds the line as written, time stamp included.
    const std::string written = lines[1].substr(2, lines[1].find_first_of("\r\n") - 2);
    EXPECT_NE(file.find(written), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("second 2"), std::string::npos);
}

// vibdesk: its log is opened without the forward flag, and without acqcore's set-up no line
// reaches the buffer even from a forwarding logger; "use sending logs" off stops acqcore's too.
TEST_F(LogBufferFeed, NothingReachesTheBufferInVibdeskOrWithTheSettingOff)
{
    {
        Logger log;
        log.Open(km7test::WidePath(temp.Path() / "plain.log"), 100, 2, true, "L");
        log.WriteFormatted(0, L"no hook");
    }
    const std::vector<utils::HookRegistration> variant = SetUpAcqcoreVariant();
    {
        Logger log;
        log.Open(km7test::WidePath(temp.Path() / "desk.log"), 100, 2, false, "L");
        log.WriteFormatted(0, L"no forward flag");
    }
    SetUseSendingLogs(false);
    {
        Logger log;
        log.Open(km7test::WidePath(temp.Path() / "off.log"), 100, 2, true, "L");
        log.WriteFormatted(0, L"setting off");
    }
    EXPECT_EQ(GetLogBuffer().Size(), 0u);
    EXPECT_NE(ReadAll(temp.Path() / "desk_(1).log").find("no forward flag"), std::string::npos);
}

// A line added to 1,500 drops the oldest 1,000 behind one "Q;" line; an error text is a line of
// its own.
TEST(LogBufferTest, PastTheLimitTheOldestThousandGoBehindOneQLine)
{
    LogBuffer buffer;
    for (int i = 0; i < 1500; ++i) {
        buffer.Add("L", "line " + std::to_string(i) + "\n", {});
    }
    EXPECT_EQ(buffer.Size(), 1500u);
    buffer.Add("L", "line 1500\n", "write failed");
    const std::vector<std::string> lines = buffer.Lines();
    ASSERT_EQ(lines.size(), 503u);
    EXPECT_EQ(lines[0], "L;line 1000\n");
    EXPECT_EQ(lines[499], "L;line 1499\n");
    EXPECT_EQ(lines[500].rfind("Q;", 0), 0u);
    EXPECT_NE(lines[500].find(";removed 1000 log lines since "), std::string::npos) << lines[500];
    EXPECT_EQ(lines[500].back(), '\n');
    EXPECT_EQ(lines[501], "L;line 1500\n");
    EXPECT_EQ(lines[502], "L;write failed");
    EXPECT_EQ(buffer.Take().size(), 503u);
    EXPECT_EQ(buffer.Size(), 0u);
}

// On the simulated front-end a reading stop sends the channel set-up again in vibdesk only.
TEST(ReadingStopTest, TheChannelSetUpFollowsAReadingStopInVibdeskOnly)
{
    for (const bool acqcore : {false, true}) {
        SCOPED_TRACE(acqcore ? "acqcore" : "vibdesk");
        SignalSourceHw::ResetConnectionTableForTest();
        SignalSourceHw::SetResendChannelsAfterStop(true);
        std::vector<utils::HookRegistration> variant;
        if (acqcore) {
            variant = SetUpAcqcoreVariant();
        }
        instrumentConfig.multiplexer.port = -1;
        instrumentConfig.multiplexer.setIcp = true;
        globals.alwaysAllChannels = false;
        globals.fastMultipleChannels = false;
        simfrontend::SimulatedFrontEndBus bus;
        const auto device = bus.Add("KM7", "SIM00001");
        ModuleSlot slot;
        slot.column = 0;
        slot.index = 0;
        slot.acCount = 4;
        for (auto& sensor : slot.channels.acSensors) {
            sensor.icp = true;
            sensor.sensitivity = 100.0f;
        }
        km7test::RecordingStatus status;
        SignalSourceHw source;
        source.Configure(&slot);
        source.SetStatus(&status);
        device->SetBlockBudget(2);
        ASSERT_TRUE(source.Connect());
        DeviceSetup setup;
        setup.sampleRate = 65536;
        setup.acOn = {1, 0, 0, 0};
        ASSERT_TRUE(source.SetSetup(setup));
        ASSERT_TRUE(source.Setup());
        ASSERT_TRUE(source.StartTransfer(0));
        const std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        ASSERT_TRUE(source.GetBlock(block, length));
        ASSERT_TRUE(source.StopTransfer());
        bus.AllowBlocks(device, 1);
        source.StopReading();
        EXPECT_FALSE(device->IsStreaming());
        // The set-up of the channels ends with a stop of its own.
        EXPECT_EQ(device->GetCommandCount(HW_CMD_STOP), acqcore ? 1 : 2);
        EXPECT_EQ(device->GetCommandCount(HW_CMD_SETUP), acqcore ? 1 : 2);
        source.Disconnect();
    }
    SignalSourceHw::SetResendChannelsAfterStop(true);
    SignalSourceHw::ResetConnectionTableForTest();
}

}  // namespace
