// The Sorbit pool and source against tools/sim_sorbit.py on loopback.
#include "SourceTestSupport.hpp"
#include "support/TempDir.hpp"

#include "instrument/Instrument.hpp"
#include "platform/ChildProcess.hpp"
#include "sources/SignalSourceSorbit.hpp"
#include "sources/SorbitPool.hpp"
#include "storage/SampleEncoder.hpp"
#include "utils/Logger.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "TestPaths.hpp"

namespace {

// Polls a condition every 20 ms up to a bound: for states reached by another thread or process.
bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    // The steady clock keeps a change of the system time from stretching or cutting the wait. The
    // condition is tested before the deadline, so a state already reached returns true at once,
    // and it may run many times, so it must bear repeating. A condition that blocks is not
    // interrupted.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// One simulated sensor process; its ports come from its ready file.
class SimSensor {
public:
    // Starts the simulator and waits until it has written its ready file. A failed spawn or a
    // timeout leaves both ports at 0 instead of throwing, so tests must assert Ready() before they
    // use a port.
    explicit SimSensor(std::vector<std::string> options)
    {
        const auto ready = m_dir / "ready.txt";
        std::vector<std::string> argv{"/usr/bin/python3", KM7_SOURCE_DIR "/tools/sim_sorbit.py", "--ready-file",
                                      ready.string(), "--max-seconds", "40"};
        // The test's own options come last, after the ready file and the time limit that all
        // simulators get.
        argv.insert(argv.end(), options.begin(), options.end());
        if (m_process.Spawn(argv) != 0) {
            return;
        }
        if (WaitUntil([&] { return std::filesystem::exists(ready); })) {
            std::ifstream in(ready);
            in >> udpPort >> tcpPort;
        }
    }
    bool Ready() const { return udpPort != 0 && tcpPort != 0; }

    int udpPort = 0;
    int tcpPort = 0;

private:
    // Declared before the process, so it is destroyed after it: the directory with the ready file
    // outlives the process object that was given its path.
    km7test::TempDir m_dir;
    platform::ChildProcess m_process;
};

// The pool's machine replaced by loopback: Wi-Fi present, the hotspot "adapter" is 127.0.0.1.
SorbitPoolEnvironment LoopbackEnvironment(int udpPort, bool wifi = true)
{
    // Tests start from this environment and replace single hooks to force a failure or to observe
    // a call.
    SorbitPoolEnvironment env;
    // Captured by value, because the hook is called after this function has returned.
    env.hasWifiInterface = [wifi] { return wifi; };
    env.findHotspotAdapter = [] { return std::pair<std::string, std::string>{"127.0.0.1", "127.0.0.1"}; };
    // The holder receives a ChildProcess on which Spawn was not called, so the start counts as
    // successful although no program runs.
    env.startHotspot = [](SorbitHotspot& holder) {
        holder = std::make_unique<platform::ChildProcess>();
        return true;
    };
    env.discoveryPort = static_cast<std::uint16_t>(udpPort);
    // Short times let several discovery passes fit into the 10 s bound of WaitUntil.
    env.receiveTimeoutMs = 100;
    env.passRetryMs = 50;
    return env;
}

// Keeps the last code and battery level reported by a source. The value -1 remains until the first
// call, and the atomics allow a report from another thread to be read by the test.
class SorbitStatus : public km7test::RecordingStatus {
public:
    void SetConnectionCode(std::int32_t code) override { connectionCode = code; }
    void SetBatteryLevel(std::int32_t level) override { batteryLevel = level; }
    std::atomic<std::int32_t> connectionCode{-1};
    std::atomic<std::int32_t> batteryLevel{-1};
};

// A slot whose AC channels 0 and 1 are on sensor 77: channel 0 on its channel 0, channel 1 on
// its channel 7, which a sensor of 3 channels does not have.
ModuleSlot SorbitSlot()
{
    ModuleSlot slot;
    for (std::size_t i = 0; i < 2; ++i) {
        auto& sensor = slot.channels.acSensors[i];
        sensor.sourceType = k6120::SENSOR_SOURCE_SORBIT;
        sensor.sourceSn = 77;
        sensor.sourceChannel = i == 0 ? 0 : 7;
    }
    return slot;
}

// Switches on AC channels 0 and 1, the two that SorbitSlot assigns to sensor 77. The source must
// be configured with that slot first, since SetSetup refuses a channel without a Sorbit sensor.
DeviceSetup TwoChannelSetup()
{
    DeviceSetup setup;
    setup.sampleRate = 32768;
    setup.acOn = {1, 1, 0, 0};
    return setup;
}

// Connect fails while the pool has not yet found the sensor, so it is repeated until discovery has
// caught up. The pool must be started before this call.
bool ConnectWithin(SignalSourceSorbit& source)
{
    return WaitUntil([&] { return source.Connect(); });
}

}  // namespace

// A lookup puts the serial number on the pool's wanted list even when the pool is not running;
// RemoveDevice takes it off again.
TEST(SorbitPoolTest, LookupWithoutStartReportsDisconnected)
{
    SorbitPool pool(LoopbackEnvironment(1));
    SorbitDeviceInfo info;
    // Filled in beforehand to show that a failed lookup clears the old address rather than leaving
    // it to be used.
    info.address = "1.2.3.4";
    std::int32_t code = -1;
    EXPECT_FALSE(pool.GetDevice(5, info, code));
    EXPECT_EQ(code, STATUS_STATE_DISCONNECTED);
    EXPECT_TRUE(info.address.empty());
    EXPECT_EQ(pool.GetWantedCount(), 1u);
    pool.RemoveDevice(5);
    EXPECT_EQ(pool.GetWantedCount(), 0u);
}

// Each case breaks one stage of a pass: without Wi-Fi the code is NOWIFI although the hotspot
// would start, and with Wi-Fi but a failing start it is NOHOTSPOT.
TEST(SorbitPoolTest, FailedPassesGiveTheirCodeUntilStopped)
{
    struct Case {
        const char* name;
        bool wifi;
        bool hotspotStarts;
        std::int32_t code;
    };
    const Case cases[] = {
        {"no Wi-Fi interface", false, true, STATUS_STATE_NOWIFI},
        {"hotspot program fails", true, false, STATUS_STATE_NOHOTSPOT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SorbitPoolEnvironment env = LoopbackEnvironment(1, c.wifi);
        // An empty pair means that no adapter is found.
        env.findHotspotAdapter = [] { return std::pair<std::string, std::string>{}; };
        // The reference stays valid because the cases array outlives the pool of this iteration.
        env.startHotspot = [&c](SorbitHotspot&) { return c.hotspotStarts; };
        SorbitPool pool(env);
        pool.Start();
        SorbitDeviceInfo info;
        std::int32_t code = -1;
        // This first lookup puts serial 5 on the wanted list, which gives Stop something to clear
        // below.
        pool.GetDevice(5, info, code);
        EXPECT_TRUE(WaitUntil([&] { return pool.GetState() == c.code; }));
        EXPECT_FALSE(pool.GetDevice(5, info, code));
        EXPECT_EQ(code, c.code);
        pool.Stop();
        // The state is polled, not read once, so the test does not depend on it having changed by
        // the time Stop returns.
        EXPECT_TRUE(WaitUntil([&] { return pool.GetState() == STATUS_STATE_DISCONNECTED; }));
        EXPECT_EQ(pool.GetWantedCount(), 0u);
    }
}

// Uses a real child process, so that its end can be seen from outside the pool through /proc.
TEST(SorbitPoolTest, StopEndsTheHotspotProgram)
{
    SimSensor sim({});
    ASSERT_TRUE(sim.Ready());
    SorbitPoolEnvironment env = LoopbackEnvironment(sim.udpPort);
    std::atomic<int> hotspotPid{0};
    env.startHotspot = [&hotspotPid](SorbitHotspot& holder) {
        holder = std::make_unique<platform::ChildProcess>();
        const std::vector<std::string> argv{"/bin/sleep", "30"};
        if (holder->Spawn(argv) != 0) {
            return false;
        }
        // Stored only after a successful spawn. If the hook did not run, the id stays 0 and the
        // check for the /proc entry below fails.
        hotspotPid = holder->Id();
        return true;
    };
    SorbitPool pool(env);
    pool.Start();
    SorbitDeviceInfo info;
    std::int32_t code = -1;
    // A found sensor shows that a pass has got through, so the hotspot program should be running
    // by now.
    ASSERT_TRUE(WaitUntil([&] { return pool.GetDevice(77, info, code); }));
    const std::filesystem::path process = "/proc/" + std::to_string(hotspotPid.load());
    ASSERT_TRUE(std::filesystem::exists(process));
    pool.Stop();
    EXPECT_TRUE(WaitUntil([&] { return pool.GetState() == STATUS_STATE_DISCONNECTED; }));
    EXPECT_EQ(pool.GetDeviceCount(), 0u);
    // On Linux an ended child keeps its /proc entry until its parent has waited for it, so the
    // entry's disappearance proves that the program was both ended and reaped.
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(process); }));
}

// The link must use the address the datagram came from, since the one a sensor reports may not be
// reachable from here; that one is only kept beside it. The 100-byte datagram is shorter than a
// discovery answer and must be skipped without ending the search.
TEST(SorbitPoolTest, FindsSensorAtTheSendersAddress)
{
    // The sensor names 10.9.9.9 in its answer and sends a 100-byte datagram first.
    SimSensor sim({"--reported-address", "10.9.9.9", "--short-answer"});
    ASSERT_TRUE(sim.Ready());
    SorbitPool pool(LoopbackEnvironment(sim.udpPort));
    pool.Start();
    SorbitDeviceInfo info;
    std::int32_t code = -1;
    ASSERT_TRUE(WaitUntil([&] { return pool.GetDevice(77, info, code); }));
    EXPECT_EQ(info.address, "127.0.0.1");
    EXPECT_EQ(info.reportedAddress, "10.9.9.9");
    EXPECT_EQ(info.port, sim.tcpPort);
    EXPECT_EQ(info.ChannelCount(), 3u);
    EXPECT_FLOAT_EQ(info.channelFullScale[0], 2.0f);
    // A sensor that has been found is no longer wanted, whereas ResetDevice below drops it from
    // the found devices.
    EXPECT_EQ(pool.GetWantedCount(), 0u);

    pool.ResetDevice(77);
    EXPECT_EQ(pool.GetDeviceCount(), 0u);
}

// The simulator answers as 78 while 77 is sought, so discovery itself works and only the wanted
// sensor is missing.
TEST(SorbitPoolTest, SensorThatNeverAnswersIsNotFoundAfterFiveCycles)
{
    SimSensor sim({"--serial", "78"});
    ASSERT_TRUE(sim.Ready());
    SorbitPool pool(LoopbackEnvironment(sim.udpPort));
    pool.Start();
    SorbitDeviceInfo info;
    std::int32_t code = -1;
    // The lookup returns false both during the search and after it has been given up, so the wait
    // watches the code instead of the result.
    EXPECT_TRUE(WaitUntil([&] {
        pool.GetDevice(77, info, code);
        return code == STATUS_STATE_NOTFOUND;
    }));
    EXPECT_FALSE(pool.GetDevice(77, info, code));
    EXPECT_EQ(code, STATUS_STATE_NOTFOUND);
    EXPECT_EQ(pool.GetDeviceCount(), 1u);  // sensor 78 answered
}

// Without a pool the source can still give its names and check a setup; only Connect fails,
// reporting DISCONNECTED through the status object.
TEST(SorbitSourceTest, KindAnswersAndChannelCheck)
{
    ModuleSlot slot = SorbitSlot();
    SignalSourceSorbit source(77, nullptr);
    source.Configure(&slot);
    EXPECT_EQ(source.GetDeviceVersion(), L"Sorbit_77");
    EXPECT_EQ(source.GetLogName(), L"Sorbit 77");
    EXPECT_EQ(source.GetKindText(), L"SORBIT");
    EXPECT_EQ(source.GetSensorIdentity(), std::make_pair(true, 77u));

    struct Case {
        const char* name;
        std::uint32_t rate;
        std::array<std::uint8_t, 4> dcOn;
        std::array<std::uint8_t, 4> acOn;
        bool accepted;
    };
    // The first case is accepted although AC channel 1 points at sensor channel 7: the sensor's
    // channel count is not known yet. AC channel 2 has no Sorbit sensor in the slot, so the last
    // case is refused.
    const Case cases[] = {
        {"two channels", 32768, {}, {1, 1, 0, 0}, true},
        {"reachable 4096 Hz", 4096, {}, {1, 0, 0, 0}, true},
        {"100 Hz", 100, {}, {1, 0, 0, 0}, false},
        {"DC channel", 32768, {1, 0, 0, 0}, {1, 0, 0, 0}, false},
        {"channel of no Sorbit sensor", 32768, {}, {1, 0, 1, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSetup setup;
        setup.sampleRate = c.rate;
        setup.acOn = c.acOn;
        setup.dcOn = c.dcOn;
        EXPECT_EQ(source.SetSetup(setup), c.accepted);
    }

    SorbitStatus status;
    source.SetStatus(&status);
    EXPECT_FALSE(source.Connect());
    EXPECT_EQ(status.connectionCode.load(), STATUS_STATE_DISCONNECTED);
}

// Once the device info is known, a channel the sensor lacks is dropped from the header instead of
// failing the setup.
TEST(SorbitSourceTest, ConfigurationKeepsOnlyChannelsTheSensorHas)
{
    ModuleSlot slot = SorbitSlot();
    SignalSourceSorbit source(77, nullptr);
    source.Configure(&slot);
    SorbitDeviceInfo info;
    // Parameter 2 holds the channel count, so channels 0 to 2 exist and channel 7 does not.
    info.params[2] = 3;
    info.channelFullScale[0] = 2.0f;
    source.SetDeviceInfo(info);
    ASSERT_TRUE(source.SetSetup(TwoChannelSetup()));
    const auto packet = source.BuildConfigurationPacket();
    // 16 header bytes plus 80 for one channel. Three channels take 144, so a channel adds 32 bytes
    // and keeping both would have given 112.
    EXPECT_EQ(packet.size(), 16u + 80u);
    EXPECT_EQ(source.GetHeader().acOn, (std::array<std::uint8_t, 4>{1, 0, 0, 0}));
    EXPECT_NEAR(source.GetChannelScale()[0], 0.0719944, 1e-6);
    // The dropped channel keeps a scale of 1.0.
    EXPECT_EQ(source.GetChannelScale()[1], 1.0);
}

TEST(SorbitSourceTest, StreamsFromSimulatedSensor)
{
    // Declared first and so destroyed last, after the objects below that may still write to the
    // log in this directory.
    km7test::TempDir logDir;
    appLog.ResetForTest();
    appLog.SetLevel(9);
    appLog.Open(km7test::WidePath(logDir.Path() / "log" / "app.log"), 100000, 2);

    SimSensor sim({"--password", "hunter-7q", "--speed", "8"});
    ASSERT_TRUE(sim.Ready());
    SorbitPool pool(LoopbackEnvironment(sim.udpPort));
    pool.Start();
    ModuleSlot slot = SorbitSlot();
    SorbitStatus status;
    {
        // The inner scope ends the source before the pool is stopped, as the source holds a
        // pointer to the pool.
        SignalSourceSorbit source(77, &pool);
        // Must equal the simulator's password, otherwise Setup fails as in the "wrong password"
        // case below.
        source.SetDevicePassword("hunter-7q");
        source.Configure(&slot);
        source.SetStatus(&status);
        ASSERT_TRUE(source.SetSetup(TwoChannelSetup()));
        ASSERT_TRUE(ConnectWithin(source));
        ASSERT_TRUE(source.Setup());
        EXPECT_EQ(status.batteryLevel.load(), 87);
        EXPECT_EQ(source.GetBatteryWords()[0], 2015u);
        ASSERT_TRUE(source.StartTransfer(0));

        const k6120::SampleEncoderPcm encoder(13800.0, 3);
        std::array<std::uint8_t, 3> expected{};
        std::uint8_t overload = 0;
        // The simulator's first sample is 0.1. With a full scale of 2.0 the channel scale is about
        // 0.0719944, so the encoded value is 0.1 / 0.0719944, about 1.389.
        encoder.EncodeDouble(0.1f / source.GetChannelScale()[0], expected.data(), overload);
        for (int b = 0; b < 3; ++b) {
            SCOPED_TRACE(b);
            const std::uint8_t* block = nullptr;
            std::uint32_t length = 0;
            ASSERT_TRUE(source.GetBlock(block, length));
            // 8192 samples of 3 bytes, one tacho byte after every 8 samples and a 16-byte trailer:
            // 24576 + 1024 + 16 = 25616.
            ASSERT_EQ(length, 25616u);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block));
            EXPECT_EQ(block[length - 16], 'K');
            // Trailer byte 3 is the low byte of the packet's status word. It must run 0x34, 0x35,
            // 0x36, so a lost or repeated block would show here.
            EXPECT_EQ(block[length - 13], static_cast<std::uint8_t>(0x34 + b));
        }
        EXPECT_TRUE(source.StopTransfer());
        EXPECT_TRUE(source.Disconnect());
    }
    pool.Stop();
    const auto bytes = km7test::ReadAllBytes(km7test::PathOf(appLog.CurrentFile()));
    appLog.CloseFile();
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("json config"), std::string::npos);
    EXPECT_NE(log.find("cmdGetCfgToJsonDone: HighPassFilter_rw 0"), std::string::npos);
    // Level 9 logs the configuration exchange, and the two searches above prove that those lines
    // were written; without them the absence of the password would prove nothing.
    EXPECT_EQ(log.find("hunter-7q"), std::string::npos) << "the password reached the log";
    appLog.ResetForTest();
}

// Connect succeeds in all three cases and the failure comes in Setup. An impossible length breaks
// the link, so the pool forgets the sensor; a refused document or password leaves the link usable
// and the sensor known.
TEST(SorbitSourceTest, RefusedAnswersFailTheSetup)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool sensorForgotten;  // a broken link makes the pool look the sensor up again
    };
    const Case cases[] = {
        {"length 0xFFFFFFFF", {"--huge-length"}, true},
        {"document rejected", {"--reject-document"}, false},
        {"wrong password", {"--password", "other"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimSensor sim(c.options);
        ASSERT_TRUE(sim.Ready());
        SorbitPool pool(LoopbackEnvironment(sim.udpPort));
        pool.Start();
        ModuleSlot slot = SorbitSlot();
        SignalSourceSorbit source(77, &pool);
        source.SetDevicePassword("lotus");
        source.Configure(&slot);
        ASSERT_TRUE(source.SetSetup(TwoChannelSetup()));
        ASSERT_TRUE(ConnectWithin(source));
        EXPECT_FALSE(source.Setup());
        // Compares two booleans, so a sensor forgotten without need fails the test just as one
        // wrongly kept does.
        EXPECT_EQ(pool.GetDeviceCount() == 0, c.sensorForgotten);
        source.Disconnect();
    }
}

TEST(SorbitSourceTest, VanishingLinkEndsReadingAndResetsSensor)
{
    SimSensor sim({"--vanish-after", "2", "--speed", "8"});
    ASSERT_TRUE(sim.Ready());
    SorbitPool pool(LoopbackEnvironment(sim.udpPort));
    pool.Start();
    ModuleSlot slot = SorbitSlot();
    SignalSourceSorbit source(77, &pool);
    source.Configure(&slot);
    ASSERT_TRUE(source.SetSetup(TwoChannelSetup()));
    ASSERT_TRUE(ConnectWithin(source));
    ASSERT_TRUE(source.Setup());
    ASSERT_TRUE(source.StartTransfer(0));
    int blocks = 0;
    const std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    // The limit of 10 ends the loop if the link does not vanish; the expected way out is GetBlock
    // returning false after two blocks.
    while (blocks < 10 && source.GetBlock(block, length)) {
        ++blocks;
    }
    EXPECT_EQ(blocks, 2);
    // Losing the link removes the sensor from the pool, so a later connection has to discover it
    // again.
    EXPECT_EQ(pool.GetDeviceCount(), 0u);
    source.Disconnect();
}
