/*
 * Exercises the serial link and the hardware signal source over pseudo-terminals, so device paths
 * are opened and read with no instrument attached. The first test passes a few bytes each way
 * between the master side and a link opened on the slave side. The second puts a simulated front
 * end behind the terminal and follows its signal through source, reader and decoder to listeners
 * that keep the peak. The source goes through its steps in order there: connect, set up, start the
 * transfer, then fetch blocks.
 */
#include "SourceTestSupport.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "sources/BlockStreamReader.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEndPty.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

TEST(CommDevSerialTest, BytesCrossAPseudoTerminalBothWays)
{
    platform::PseudoTerminal pty;
    ASSERT_EQ(pty.Open(), 0);
    CommDevSerial link;
    ASSERT_TRUE(link.Open(pty.SlavePath())) << link.GetErrorText();
    link.SetTimeouts(50, 1000);

    std::uint32_t count = 0;
    ASSERT_TRUE(link.Write("KM7;", 4, count));
    EXPECT_EQ(count, 4u);
    char got[8] = {};
    long n = 0;
    for (int tries = 0; tries < 100 && n < 4; ++tries) {
        // A read may deliver only part of the command, so the pieces are gathered at got + n.
        // Asking for at most 4 - n bytes keeps the total at four.
        const long r = pty.ReadMaster(got + n, static_cast<std::size_t>(4 - n), 100);
        ASSERT_GE(r, 0);
        n += r;
    }
    EXPECT_EQ(std::string(got, 4), "KM7;");

    ASSERT_EQ(pty.WriteMaster("ACK;", 4, 1000), 4);
    // The bytes wait at the slave side until read there, a moment after the write.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pty.PendingAtSlave() < 4 && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_EQ(pty.PendingAtSlave(), 4);
    char answer[4] = {};
    // Reading one byte must leave the other three queued: the link may not take more than it was
    // asked for.
    ASSERT_TRUE(link.Read(answer, 1, count));
    EXPECT_EQ(pty.PendingAtSlave(), 3);
    ASSERT_TRUE(link.Read(answer + 1, 3, count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::memcmp(answer, "ACK;", 4), 0);
    EXPECT_EQ(pty.PendingAtSlave(), 0);

    // Nothing more: a short count after the time-out, not an error.
    ASSERT_TRUE(link.Read(answer, 4, count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(link.IsOk());
    EXPECT_TRUE(link.Close());

    // COM numbers start at 1 and ttyS numbers at 0, so 12 becomes 11. A name that is already a
    // path comes back unchanged.
    EXPECT_EQ(SerialDevicePath("COM12"), "/dev/ttyS11");
    EXPECT_EQ(SerialDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
    CommDevSerial missing;
    EXPECT_FALSE(missing.Open("/nonexistent/tty"));
    EXPECT_FALSE(missing.GetErrorText().empty());
}

TEST(PtyFrontEndTest, HardwareSourceStreamsThroughAPseudoTerminal)
{
    SignalSourceHw::ResetConnectionTableForTest();
    SignalSourceHw::SetResendChannelsAfterStop(false);
    instrumentConfig.multiplexer.port = -1;
    auto device = std::make_shared<simfrontend::SimulatedFrontEnd>("KM7", "PTY00001");
    device->SetSignal(0, {2.0e6, 512.0, 0.0});
    device->SetSignal(1, {1.0e6, 2048.0, 0.0});
    simfrontend::SimulatedFrontEndPty pty(device);
    ASSERT_TRUE(pty.Start());
    // Held in a local so that it lasts until the test ends; it is destroyed before pty, as locals
    // go in reverse order.
    HookRegistration route = pty.RegisterAsFtdi();

    ModuleSlot slot;
    for (auto& sensor : slot.channels.acSensors) {
        sensor.sensitivity = 100.0f;
    }
    km7test::RecordingStatus status;
    SignalSourceHw source;
    source.Configure(&slot);
    source.SetStatus(&status);
    DeviceSetup setup;
    setup.sampleRate = 32768;
    // The two channels switched on are the ones given a signal above and a listener below.
    setup.acOn = {1, 1, 0, 0};
    ASSERT_TRUE(source.Connect());
    ASSERT_TRUE(source.SetSetup(setup));
    ASSERT_TRUE(source.Setup());
    ASSERT_TRUE(source.StartTransfer(0));

    BlockDecoder decoder;
    decoder.Setup(source.GetHeader(), false, false, false);
    BlockStreamReader reader(decoder);
    std::array<double, 2> peak{};
    // Writes through a raw pointer into peak, so that array must stay in place while blocks are
    // pushed.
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
    decoder.AddAcListener(0, std::make_shared<Peak>(&peak[0]));
    decoder.AddAcListener(1, std::make_shared<Peak>(&peak[1]));
    // Blocks of 50,192 bytes: 10 ring blocks hold 6 of them.
    for (int i = 0; i < 10; ++i) {
        const std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        ASSERT_TRUE(source.GetBlock(block, length)) << i;
        // Ten pushes yield six decoded blocks, so the reader has to join pieces across pushes.
        reader.Push(std::span<const std::uint8_t>(block, length));
    }
    source.StopTransfer();
    source.Disconnect();
    EXPECT_EQ(reader.GetDecodedCount(), 6u);
    EXPECT_EQ(decoder.GetRejectedCount(BlockDecoder::Rejection::Mark), 0u);
    // The last divisor is the sensitivity of 100 set above: 2.0e6 gives about 32.90, and 1.0e6
    // half of that, about 16.45.
    EXPECT_NEAR(peak[0], 2.0e6 * 1725.0 / 1048576.0 / 100.0, 0.01);
    EXPECT_NEAR(peak[1], 1.0e6 * 1725.0 / 1048576.0 / 100.0, 0.01);
    EXPECT_FALSE(source.HasReadError());
    // The device is shared with pty, so its state is read under pty's lock.
    std::lock_guard guard(pty.Lock());
    EXPECT_FALSE(device->IsStreaming());
    EXPECT_EQ(device->GetFramesRejected(), 0);
}
