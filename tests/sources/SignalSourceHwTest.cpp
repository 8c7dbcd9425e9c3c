#include "SourceTestSupport.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "sources/BlockStreamReader.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "utils/LogCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using simfrontend::Fault;
using simfrontend::SimulatedFrontEnd;
using simfrontend::SimulatedFrontEndBus;

namespace {

class HwSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SignalSourceHw::ResetConnectionTableForTest();
        SignalSourceHw::SetResendChannelsAfterStop(true);
        instrumentConfig.multiplexer.port = -1;
        instrumentConfig.multiplexer.setIcp = true;
        globals.alwaysAllChannels = false;
        globals.fastMultipleChannels = false;
        device = bus.Add("KM7", "SIM00001");
        ConfigureSlot(slot, 0);
        source.Configure(&slot);
        source.SetStatus(&status);
    }

    // A hardware slot in the given column with four ICP sensors of 100 mV per unit.
    static void ConfigureSlot(ModuleSlot& target, std::int32_t column)
    {
        target.column = column;
        target.index = 0;
        target.acCount = 4;
        for (auto& sensor : target.channels.acSensors) {
            sensor.icp = true;
            sensor.sensitivity = 100.0f;
        }
    }

    DeviceSetup Run(std::uint32_t rate, std::array<std::uint8_t, 4> ac)
    {
        DeviceSetup setup;
        setup.sampleRate = rate;
        setup.acOn = ac;
        return setup;
    }

    km7test::LogCapture log;
    SimulatedFrontEndBus bus;
    std::shared_ptr<SimulatedFrontEnd> device;
    ModuleSlot slot;
    km7test::RecordingStatus status;
    SignalSourceHw source;
};

}  // namespace

TEST(HwProtocolTest, FramesCarryTheirCheckByteAtN)
{
    const std::uint8_t parameters[] = {0x10, 0x00};
    const HwFrame frame = BuildCommandFrame(HW_CMD_READ_CALIBRATION, 5, parameters);
    EXPECT_EQ(frame[0], 0xFD);
    EXPECT_EQ(frame[1], 0xFF);
    EXPECT_EQ(frame[2], 5);
    EXPECT_EQ(frame[3], 0x10);
    EXPECT_EQ(frame[5], 0xFD ^ 0xFF ^ 5 ^ 0x10);
    EXPECT_TRUE(std::all_of(frame.begin() + 6, frame.end(), [](std::uint8_t b) { return b == 0; }));

    HwCommandFrame parsed;
    EXPECT_EQ(ParseCommandFrame(frame, parsed), HwFrameError::None);
    EXPECT_EQ(parsed.code, 0xFD);
    EXPECT_EQ(parsed.parameters.size(), 2u);

    struct Case {
        const char* name;
        std::size_t index;
        std::uint8_t value;
        HwFrameError error;
    };
    const Case cases[] = {{"xor", 5, 0x00, HwFrameError::BadXor},
                          {"marker", 1, 0xFE, HwFrameError::BadMarker},
                          {"check index past the frame", 2, 62, HwFrameError::BadLength},
                          {"check index in the header", 2, 2, HwFrameError::BadLength}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HwFrame damaged = frame;
        damaged[c.index] = c.value;
        EXPECT_EQ(ParseCommandFrame(damaged, parsed), c.error);
    }
    EXPECT_EQ(ParseCommandFrame(std::span<const std::uint8_t>(frame.data(), 61), parsed), HwFrameError::BadLength);
}

TEST(HwProtocolTest, AnswersAreCheckedForLengthXorCodeAndSetupEcho)
{
    HwFrame answer{};
    SealFrame(answer, HW_CMD_SETUP, 61, HW_CMD_SETUP);
    EXPECT_EQ(CheckAnswer(answer, HW_CMD_SETUP, true), HwAnswerCheck::Ok);
    HwFrame refused{};
    SealFrame(refused, HW_CMD_SETUP, 61, HW_SETUP_REFUSED);
    EXPECT_EQ(CheckAnswer(refused, HW_CMD_SETUP, true), HwAnswerCheck::BadAnswer);
    EXPECT_EQ(CheckAnswer(refused, HW_CMD_SETUP, false), HwAnswerCheck::Ok);
    EXPECT_EQ(CheckAnswer(answer, HW_CMD_STATE, false), HwAnswerCheck::BadCode);
    answer[61] ^= 1;
    EXPECT_EQ(CheckAnswer(answer, HW_CMD_SETUP, true), HwAnswerCheck::BadXor);
    answer[2] = 62;
    EXPECT_EQ(CheckAnswer(answer, HW_CMD_SETUP, true), HwAnswerCheck::BadLength);
}

TEST(CommDevTest, StatusNamesAndStickyErrors)
{
    EXPECT_STREQ(FtdiStatusName(0), "FT_OK");
    EXPECT_STREQ(FtdiStatusName(4), "FT_IO_ERROR");
    EXPECT_STREQ(FtdiStatusName(19), "FT_DEVICE_LIST_NOT_READY");
    EXPECT_STREQ(FtdiStatusName(20), "Unknown ftdi status");
    EXPECT_STREQ(FtdiStatusName(-1), "Unknown ftdi status");

    // A port whose reads fail and that counts the writes reaching it.
    struct FailingPort : platform::FtdiPort {
        int* writes;
        explicit FailingPort(int* w) : writes(w) {}
        bool open = false;
        int OpenByDescription(const std::string&) override { open = true; return 0; }
        int OpenBySerial(const std::string&) override { open = true; return 0; }
        int Close() override { open = false; return 0; }
        bool IsOpen() const override { return open; }
        int Read(void*, std::uint32_t, std::uint32_t& n) override { n = 0; return platform::FTDI_IO_ERROR; }
        int Write(const void*, std::uint32_t len, std::uint32_t& n) override { ++*writes; n = len; return 0; }
        int SetTimeouts(std::uint32_t, std::uint32_t) override { return 0; }
        int SetLatencyTimer(std::uint8_t) override { return 0; }
        int SetUSBParameters(std::uint32_t, std::uint32_t) override { return 0; }
        int SetBaudRate(std::uint32_t) override { return 0; }
        int SetDataCharacteristics(std::uint8_t, std::uint8_t, std::uint8_t) override { return 0; }
        int Purge() override { return 0; }
        int GetDeviceInfo(std::string&, std::string&) override { return 0; }
    };
    int writes = 0;
    CommDevFtdi link(std::make_unique<FailingPort>(&writes));
    ASSERT_TRUE(link.Open("KM7"));
    std::uint8_t byte = 0;
    std::uint32_t count = 0;
    EXPECT_TRUE(link.Write(&byte, 1, count));
    EXPECT_FALSE(link.Read(&byte, 1, count));
    EXPECT_EQ(link.GetErrorText(), "FT_IO_ERROR");
    EXPECT_FALSE(link.Write(&byte, 1, count));
    EXPECT_FALSE(link.SetLatencyTimer(2));
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(link.Close());
    EXPECT_TRUE(link.IsOk());
    ASSERT_TRUE(link.Open("KM7"));
    EXPECT_TRUE(link.Write(&byte, 1, count));
    EXPECT_EQ(writes, 2);
}

TEST_F(HwSourceTest, DamagedCommandFramesAreCountedAndNotActedOn)
{
    std::uint32_t seed = 99;
    for (int i = 0; i < 200; ++i) {
        HwFrame frame = BuildCommandFrame(HW_CMD_START, 4);
        seed = seed * 1103515245u + 12345u;
        frame[1 + seed % 4] ^= static_cast<std::uint8_t>(1 + (seed >> 8) % 255);
        device->Receive(frame);
    }
    EXPECT_EQ(device->GetFramesRejected(), 200);
    EXPECT_EQ(device->GetFramesReceived(), 0);
    EXPECT_FALSE(device->IsStreaming());
    std::uint8_t out[16];
    EXPECT_EQ(device->Transmit(out, sizeof out), 0u);
}

TEST_F(HwSourceTest, DriverCountsAsLoadedWithASimulatedLink)
{
    LoadFtdiDriver();
    EXPECT_TRUE(IsFtdiDriverLoaded());
    EXPECT_EQ(log.Count("Loading FTDI driver"), 1);
    UnloadFtdiDriver();
    EXPECT_FALSE(IsFtdiDriverLoaded());
}

TEST_F(HwSourceTest, FirstConnectIdentifiesByDescriptionLaterOnesOpenBySerial)
{
    auto third = bus.Add("KM7_3", "SIM00003");
    ASSERT_TRUE(source.Connect());
    EXPECT_EQ(device->GetCommandCount(HW_CMD_IDENTIFY), 1);
    EXPECT_EQ(log.Count("KM7_0: connecting by descriptor KM7..."), 1);
    ASSERT_TRUE(source.Disconnect());
    ASSERT_TRUE(source.Connect());
    EXPECT_EQ(device->GetCommandCount(HW_CMD_IDENTIFY), 1);
    EXPECT_EQ(log.Count("KM7_0: connecting by serial SIM00001..."), 1);

    ModuleSlot slot3;
    ConfigureSlot(slot3, 3);
    SignalSourceHw other;
    other.Configure(&slot3);
    ASSERT_TRUE(other.Connect());
    EXPECT_EQ(third->GetCommandCount(HW_CMD_IDENTIFY), 1);
    EXPECT_EQ(log.Count("KM7_3: connecting by descriptor KM7_3..."), 1);

    // A busy front-end is aborted once; still busy fails the connect.
    SignalSourceHw::ResetConnectionTableForTest();
    source.Disconnect();
    device->SetBusyAnswers(1);
    EXPECT_TRUE(source.Connect());
    EXPECT_EQ(device->GetCommandCount(HW_CMD_ABORT), 1);
    source.Disconnect();
    SignalSourceHw::ResetConnectionTableForTest();
    device->SetBusyAnswers(2);
    EXPECT_FALSE(source.Connect());
    EXPECT_FALSE(source.IsConnected());
}

// The instrument's link is up while any hardware source holds its front-end open; the listener
// hears the first opening and the last closing only, and a connect that fails tells nothing.
TEST_F(HwSourceTest, TheLinkIsUpWhileAnySourceHoldsItsFrontEndOpen)
{
    std::vector<bool> heard;
    const utils::HookRegistration listener = SignalSourceHw::LinkChangedHook().Register([&heard](bool up) {
        heard.push_back(up);
    });
    auto second = bus.Add("KM7_1", "SIM00002");
    ModuleSlot slot1;
    ConfigureSlot(slot1, 1);
    SignalSourceHw other;
    other.Configure(&slot1);
    ASSERT_FALSE(SignalSourceHw::IsLinkUp());
    ASSERT_TRUE(source.Connect());
    EXPECT_TRUE(SignalSourceHw::IsLinkUp());
    ASSERT_TRUE(other.Connect());
    ASSERT_TRUE(source.Disconnect());
    EXPECT_TRUE(SignalSourceHw::IsLinkUp()) << "the second link is still open";
    ASSERT_TRUE(source.Disconnect());  // twice: counted once
    EXPECT_TRUE(SignalSourceHw::IsLinkUp());
    ASSERT_TRUE(other.Disconnect());
    EXPECT_FALSE(SignalSourceHw::IsLinkUp());
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));

    // A front-end that stays busy opens but never answers as the instrument: no link.
    heard.clear();
    SignalSourceHw::ResetConnectionTableForTest();
    device->SetBusyAnswers(2);
    EXPECT_FALSE(source.Connect());
    EXPECT_FALSE(SignalSourceHw::IsLinkUp());
    EXPECT_TRUE(heard.empty());
}

TEST_F(HwSourceTest, ConnectWithoutADeviceFails)
{
    ModuleSlot missing;
    ConfigureSlot(missing, 5);
    SignalSourceHw other;
    other.Configure(&missing);
    EXPECT_FALSE(other.Connect());
    EXPECT_EQ(log.Count("KM7_5: connect ERROR Cannot Open (Status = 2)"), 1);
    missing.column = 8;
    other.Configure(&missing);
    EXPECT_FALSE(other.Connect());
    EXPECT_EQ(log.Count("KM7_8: index error"), 1);
}

TEST_F(HwSourceTest, SetupFrameFollowsRateChannelsSuppliesAndTacho)
{
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::uint8_t option;
        std::array<std::uint8_t, 4> ac;
        std::array<std::uint8_t, 4> dc;
        float tachoLevel;
        std::int32_t edge;
        std::uint8_t byte3;
        std::uint8_t byte4;
        std::uint8_t byte7;
        std::int32_t delay;
    };
    const Case cases[] = {
        {"no channel: channel 1", 32768, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 1.0f, 0, 0x00, 0x88, 25, 12},
        {"DC 2 switches AC 2 on", 65536, 0, {0, 0, 0, 0}, {0, 0, 1, 0}, 1.0f, 1, 0x48, 0x22, 24, 9},
        {"option bits, all four", 196608, 1, {1, 1, 1, 1}, {0, 0, 0, 0}, 12.0f, 0, 0x93, 0xFF, 255, 5},
        {"high level falling edge", 32768, 0, {1, 0, 0, 0}, {0, 0, 0, 0}, 12.0f, 1, 0x00, 0x88, 254, 12},
        {"tiny level raised to 2", 32768, 0, {1, 0, 0, 0}, {0, 0, 0, 0}, 0.05f, 0, 0x00, 0x88, 3, 12},
        {"tiny level falling", 32768, 0, {1, 0, 0, 0}, {0, 0, 0, 0}, 0.05f, 1, 0x00, 0x88, 2, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slot.channels.tacho.trigTh = c.tachoLevel;
        slot.channels.tacho.trigEdge = c.edge;
        DeviceSetup setup = Run(c.rate, c.ac);
        setup.dcOn = c.dc;
        setup.option = c.option;
        ASSERT_TRUE(source.SetSetup(setup));
        const HwFrame frame = source.BuildSetup();
        EXPECT_EQ(frame[3], c.byte3);
        EXPECT_EQ(frame[4], c.byte4);
        EXPECT_EQ(frame[7], c.byte7);
        EXPECT_EQ(source.GetHeader().tachoDelay, c.delay);
        EXPECT_EQ(source.NeedsSettling(), c.option != 0);
    }

    // Without the front-end switching supplies, no ICP bits.
    instrumentConfig.multiplexer.port = 2;
    instrumentConfig.multiplexer.setIcp = false;
    ASSERT_TRUE(source.SetSetup(Run(32768, {1, 1, 0, 0})));
    EXPECT_EQ(source.BuildSetup()[4], 0xC0);
}

TEST_F(HwSourceTest, UnsupportedRateThrowsBeforeAnythingIsSent)
{
    ASSERT_TRUE(source.Connect());
    const int framesBefore = device->GetFramesReceived();
    ASSERT_TRUE(source.SetSetup(Run(48000, {1, 0, 0, 0})));
    try {
        source.Setup();
        FAIL() << "no exception";
    } catch (const SignalSourceError& e) {
        EXPECT_EQ(e.GetCode(), 4);
    }
    EXPECT_EQ(log.Count("KM7_0 setup error: incompatible fs (48000 Hz)"), 1);
    EXPECT_EQ(device->GetFramesReceived(), framesBefore);
}

TEST_F(HwSourceTest, SetupAnswerFillsGainsAndChannelCodes)
{
    device->SetCalibrationValues({1.5f, 0.5f, 2.0f, 1.0f, 7.0f, 8.0f});
    device->SetChannelCodes({2, 3, 0, 1});
    ASSERT_TRUE(source.Connect());
    ASSERT_TRUE(source.SetSetup(Run(65536, {1, 0, 1, 0})));
    ASSERT_TRUE(source.Setup());
    const RecordInfo& header = source.GetHeader();
    EXPECT_FLOAT_EQ(header.calibration[0], 1.5f);
    EXPECT_FLOAT_EQ(header.calibration[5], 8.0f);
    // The first of the two further values is the time-base factor of the blocks.
    EXPECT_DOUBLE_EQ(header.GetTimeBaseFactor(), 7.0);
    EXPECT_EQ(header.channelCodes, (std::array<std::int32_t, 4>{2, 3, 0, 1}));
    EXPECT_EQ(device->GetRate(), 65536u);
    EXPECT_EQ(device->GetChannelByte(), 0xAA);
    EXPECT_FALSE(source.IsSettleNeeded());  // the front-end reports the supplies on
}

TEST_F(HwSourceTest, SetupRetriesAndReportsTheLastFailure)
{
    ASSERT_TRUE(source.Connect());
    ASSERT_TRUE(source.SetSetup(Run(32768, {1, 0, 0, 0})));

    // A refusal while streaming: abort, drain, and the next try goes through.
    device->InjectFault(Fault::SetupRefused);
    EXPECT_TRUE(source.Setup());
    EXPECT_EQ(device->GetCommandCount(HW_CMD_ABORT), 1);
    EXPECT_EQ(device->GetCommandCount(HW_CMD_SETUP), 2);

    device->InjectFault(Fault::SetupBadXor, 3);
    EXPECT_FALSE(source.Setup());
    EXPECT_EQ(status.Errors(), (std::vector<int>{SOURCE_STATUS_SETUP_CHECKSUM}));
    EXPECT_EQ(log.Count("KM7_0: cmd setup ERROR (chsum)"), 1);

    device->InjectFault(Fault::SetupRefused, 3);
    EXPECT_FALSE(source.Setup());
    EXPECT_EQ(log.Count("KM7_0: cmd setup ERROR (answer)"), 1);
}

TEST_F(HwSourceTest, StreamedBlocksDecodeToTheFrontEndsSignals)
{
    device->SetSignal(0, {2.0e6, 1024.0, 0.0});
    device->SetSignal(1, {1.0e6, 512.0, 0.0});
    device->SetSignal(2, {4.0e6, 256.0, 0.0});
    device->SetSignal(3, {3.0e6, 2048.0, 0.0});
    device->SetDcWords({0x1000, 0, 0, 0x7FFF});
    device->SetBlockBudget(12);
    ASSERT_TRUE(source.Connect());
    ASSERT_TRUE(source.SetSetup(Run(65536, {1, 1, 1, 1})));
    ASSERT_TRUE(source.Setup());
    ASSERT_TRUE(source.StartTransfer(0));

    BlockDecoder decoder;
    decoder.Setup(source.GetHeader(), source.IsTrailerFirst(), false, false);
    decoder.SetHoldPeriods(0, false);
    BlockStreamReader reader(decoder);
    std::array<double, 4> peak{};
    struct Peak : AcBlockListener {
        double* out;
        explicit Peak(double* o) : out(o) {}
        void OnAcBlock(const double* s, int n) override
        {
            for (int i = 0; i < n; ++i) {
                *out = std::max(*out, std::fabs(s[i]));
            }
        }
    };
    for (int c = 0; c < 4; ++c) {
        decoder.AddAcListener(c, std::make_shared<Peak>(&peak[static_cast<std::size_t>(c)]));
    }
    // 12 blocks of 99,344 bytes are 37 ring blocks of 31,744 and a bit.
    const int ringBlocks = 12 * 99'344 / 31'744;
    for (int i = 0; i < ringBlocks; ++i) {
        const std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        ASSERT_TRUE(source.GetBlock(block, length)) << i;
        ASSERT_EQ(length, 31'744u);
        reader.Push(std::span<const std::uint8_t>(block, length));
    }
    EXPECT_EQ(reader.GetDecodedCount(), 11u);
    const double countsToUnits = 1725.0 / 1048576.0 / 100.0;
    EXPECT_NEAR(peak[0], 2.0e6 * countsToUnits, 0.01);
    EXPECT_NEAR(peak[1], 1.0e6 * countsToUnits, 0.01);
    EXPECT_NEAR(peak[2], 4.0e6 * countsToUnits, 0.01);
    EXPECT_NEAR(peak[3], 3.0e6 * countsToUnits, 0.01);
    EXPECT_TRUE(decoder.IsDcOverload(3));
    EXPECT_DOUBLE_EQ(decoder.GetDcValue(0), 4096 * 6025.0 / 8192.0);

    // A stop ends the stream without a read error, stops the front-end and switches its
    // supplies on again.
    ASSERT_TRUE(source.StopTransfer());
    bus.AllowBlocks(device, 1);
    source.StopReading();
    EXPECT_FALSE(source.HasReadError());
    EXPECT_FALSE(device->IsStreaming());
    EXPECT_GE(device->GetCommandCount(HW_CMD_STOP), 2);
    EXPECT_EQ(device->GetCommandCount(HW_CMD_SETUP), 2);
    EXPECT_TRUE(status.Errors().empty());
}

TEST_F(HwSourceTest, DamagedBlocksAreRejectedCountedAndNeverDecoded)
{
    device->SetSignal(0, {1.0e6, 1024.0, 0.0});
    // Blocks: 2 good, a bad XOR, 1 good, a bad mark, then good ones.
    device->SetFaultPlan({Fault::None, Fault::None, Fault::BlockBadXor, Fault::None, Fault::BlockBadMark});
    device->SetBlockBudget(12);
    ASSERT_TRUE(source.Connect());
    ASSERT_TRUE(source.SetSetup(Run(32768, {1, 0, 0, 0})));
    ASSERT_TRUE(source.Setup());
    ASSERT_TRUE(source.StartTransfer(0));

    BlockDecoder decoder;
    decoder.Setup(source.GetHeader(), false, false, false);
    BlockStreamReader reader(decoder);
    auto peaks = std::make_shared<std::vector<double>>();
    struct Collect : AcBlockListener {
        std::shared_ptr<std::vector<double>> out;
        explicit Collect(std::shared_ptr<std::vector<double>> o) : out(std::move(o)) {}
        void OnAcBlock(const double* s, int n) override { out->push_back(*std::max_element(s, s + n)); }
    };
    decoder.AddAcListener(0, std::make_shared<Collect>(peaks));

    // 6 ring blocks of 31,744 bytes hold 7 whole blocks of 25,616 (blocks 0..6).
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        ASSERT_TRUE(source.GetBlock(block, length)) << i;
        reader.Push(std::span<const std::uint8_t>(block, length));
    }
    EXPECT_EQ(reader.GetDecodedCount(), 5u);
    EXPECT_EQ(decoder.GetRejectedCount(BlockDecoder::Rejection::Xor), 1u);
    EXPECT_EQ(decoder.GetRejectedCount(BlockDecoder::Rejection::Mark), 1u);
    ASSERT_EQ(peaks->size(), 5u);
    for (const double p : *peaks) {
        EXPECT_NEAR(p, 1.0e6 * 1725.0 / 1048576.0 / 100.0, 0.01);
    }
    ASSERT_TRUE(source.StopTransfer());
    bus.AllowBlocks(device, 1);
    source.StopReading();
    EXPECT_FALSE(source.HasReadError());
}

TEST_F(HwSourceTest, BlockCutShortEndsReadingWithTheReadStatusAndIsNotHandedOn)
{
    ASSERT_TRUE(source.Connect());
    ASSERT_TRUE(source.SetSetup(Run(32768, {1, 0, 0, 0})));
    ASSERT_TRUE(source.Setup());
    // One block and a half (38,424 bytes): one ring block, and a partial one that is dropped.
    device->SetFaultPlan({Fault::None, Fault::BlockCutShort});
    ASSERT_TRUE(source.StartTransfer(0));
    const std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    EXPECT_TRUE(source.GetBlock(block, length));
    EXPECT_FALSE(source.GetBlock(block, length));
    EXPECT_TRUE(source.HasReadError());
    EXPECT_EQ(status.Errors(), (std::vector<int>{SOURCE_STATUS_READ}));
    EXPECT_EQ(log.Count("KM7_0: reading ERROR (dwReturned = 0)"), 1);
}

TEST_F(HwSourceTest, ShortStartAnswerEndsReading)
{
    ASSERT_TRUE(source.Connect());
    ASSERT_TRUE(source.SetSetup(Run(32768, {1, 0, 0, 0})));
    ASSERT_TRUE(source.Setup());
    device->InjectFault(Fault::StartAnswerShort);
    ASSERT_TRUE(source.StartTransfer(0));
    const std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    EXPECT_FALSE(source.GetBlock(block, length));
    EXPECT_EQ(log.Count("KM7_0: reading ERROR (dwReturned = 15)"), 1);
    EXPECT_EQ(status.Errors(), (std::vector<int>{SOURCE_STATUS_READ}));
}

TEST_F(HwSourceTest, CalibrationMemoryIsWrittenAndCheckedByReadingBack)
{
    std::array<std::uint8_t, HW_CALIBRATION_SIZE> memory{};
    ASSERT_TRUE(source.ReadCalibration(memory));
    EXPECT_EQ(memory, device->Calibration());

    std::array<std::uint8_t, HW_CALIBRATION_SIZE> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<std::uint8_t>(255 - i);
    }
    SignalSourceHw writer;
    writer.SetCalibrationWritePause(0);
    EXPECT_TRUE(writer.WriteCalibration(values));
    EXPECT_EQ(device->Calibration(), values);

    // A memory that does not take the write is reported, not passed as success.
    device->SetCalibrationReadOnly(true);
    values[17] ^= 0xFF;
    SignalSourceHw second;
    second.SetCalibrationWritePause(0);
    EXPECT_FALSE(second.WriteCalibration(values));
    EXPECT_EQ(log.Count("KM7_0: calibration write ERROR (read back differs)"), 1);
}

TEST_F(HwSourceTest, StatusValuesStreamUntilStopped)
{
    ASSERT_TRUE(source.Connect());
    ASSERT_TRUE(source.StatusStart(false, 2.5f));
    std::int32_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(source.StatusRead(a, b, c, d));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(d, 10);
    ASSERT_TRUE(source.StatusRead(a, b, c, d));
    EXPECT_EQ(a, 2);
    ASSERT_TRUE(source.StatusStop());
    EXPECT_FALSE(source.StatusRead(a, b, c, d));
}
