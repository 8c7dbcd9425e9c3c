// A measurement on a wireless sensor's channel, measured by the engine from tools/sim_sorbit.py
// on loopback: the engine makes the sensor's source and starts the instrument's pool, which
// finds the sensor.
#include "support/TempDir.hpp"

#include "buffers/BufferKinds.hpp"
#include "engine/AcqCore.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/ChildProcess.hpp"
#include "platform/Event.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "sources/SorbitPool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "TestPaths.hpp"

namespace {

// Bounds the waits for results and for the end of a run. The simulator is started with a limit of
// 50 seconds, which is shorter than this.
constexpr std::uint32_t SORBIT_WAIT_MS = 60'000;
constexpr std::uint32_t SENSOR_ID = 77;

class SimSensor {
public:
    // The constructor does not report failure itself. If the spawn fails or the ready file never
    // appears, both ports stay 0, so a caller must check Ready() before using them.
    explicit SimSensor(std::vector<std::string> options)
    {
        const auto ready = m_dir / "ready.txt";
        std::vector<std::string> argv{"/usr/bin/python3", KM7_SOURCE_DIR "/tools/sim_sorbit.py", "--ready-file",
                                      ready.string(), "--max-seconds", "50"};
        argv.insert(argv.end(), options.begin(), options.end());
        if (m_process.Spawn(argv) != 0) {
            return;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Looks every 20 ms for at most 10 s. The steady clock keeps the limit independent of
        // changes to the system time. On a timeout the code falls through to the read below, where
        // a file that cannot be opened leaves the ports at 0.
        while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(ready);
        in >> udpPort >> tcpPort;
    }
    bool Ready() const { return udpPort != 0 && tcpPort != 0; }

    int udpPort = 0;
    int tcpPort = 0;

private:
    // Members are destroyed in reverse order, so the process object goes before the directory that
    // holds its ready file. Keep this order.
    km7test::TempDir m_dir;
    platform::ChildProcess m_process;
};

// The pool's machine replaced by loopback: Wi-Fi present, the hotspot "adapter" is 127.0.0.1.
SorbitPoolEnvironment LoopbackEnvironment(int udpPort)
{
    SorbitPoolEnvironment env;
    env.hasWifiInterface = [] { return true; };
    env.findHotspotAdapter = [] { return std::pair<std::string, std::string>{"127.0.0.1", "127.0.0.1"}; };
    // Reports success with a process object that was never spawned, so no hotspot program runs on
    // the test machine.
    env.startHotspot = [](SorbitHotspot& holder) {
        holder = std::make_unique<platform::ChildProcess>();
        return true;
    };
    env.discoveryPort = static_cast<std::uint16_t>(udpPort);
    env.receiveTimeoutMs = 100;
    env.passRetryMs = 50;
    return env;
}

// The caller owns the buffer, while the engine is handed a raw pointer to it, so the buffer must
// outlive the engine's use of it. With 400 lines over 1600 Hz, each spectrum line is 4 Hz wide.
std::unique_ptr<k6120::DataBuffer> SorbitSpectrumBuffer(const k6120::Unit& unit)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_SPEC;
    // Runs once the data type is known and before the fields below are set, so that the defaults
    // do not replace the values chosen here.
    settings.LoadKindDefaults();
    settings.block.spectrum.lines = 400;
    settings.block.spectrum.range = 1600.0f;
    settings.block.spectrum.numAvg = 1;
    settings.block.spectrum.channel = 0;
    settings.block.spectrum.unit = unit;
    auto buffer = k6120::DataBuffer::CreateByType(settings.dataType, settings.baseDataType, settings);
    buffer->GetLiveSettings() = settings;
    buffer->GetDefinition().id = 1;
    return buffer;
}

}  // namespace

TEST(EngineSorbitTest, ASpectrumIsMeasuredOnTheSimulatedWirelessSensor)
{
    SimSensor sim({"--sine", "1.0", "--speed", "4"});
    // Checked before any global is changed, so a simulator that did not start leaves nothing to
    // restore.
    ASSERT_TRUE(sim.Ready());
    const std::wstring savedEnabling = globals.enableSorbit;
    globals.enableSorbit = InstrumentGlobals::SORBIT_ENABLING_CODE;
    instrumentConfig.multiplexer.port = -1;
    ResetInstrumentForTest();
    Instrument& instrument = GetInstrument();
    std::atomic<int> poolsMade{0};
    const int udpPort = sim.udpPort;
    // Counts each pool made, so the test can tell when the engine asks for one, and points the
    // real pool at the simulator's UDP port.
    auto hooks = instrument.SetHooks({.MakeSorbitPool = [&poolsMade, udpPort]() -> std::unique_ptr<SorbitPoolControl> {
        ++poolsMade;
        return std::make_unique<SorbitPool>(LoopbackEnvironment(udpPort));
    }});
    instrument.InitCnt(1, 1);
    ModuleSlot* slot = instrument.GetModule(0);
    slot->kind = SourceKind::Hardware;
    slot->startMode = 1;
    // AC sensor 0 matches channel 0 in the buffer's settings, which is how the measurement comes
    // to use the wireless source.
    auto& sensor = slot->channels.acSensors[0];
    sensor.sourceType = k6120::SENSOR_SOURCE_SORBIT;
    sensor.sourceSn = SENSOR_ID;
    sensor.sourceChannel = 0;

    auto buffer = SorbitSpectrumBuffer(sensor.unit);
    {
        // The engine lives in an inner block, so it is gone before the spectrum is checked and the
        // instrument is reset, while the buffer declared outside is still there.
        AcqCore engine;
        AcqCore::ErrorList errors;
        ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
        int code = -1;
        AcqCore::ErrorList extra;
        ASSERT_TRUE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
        ASSERT_TRUE(engine.EndInitialisation(errors, false));
        ASSERT_EQ(engine.GetProcessors().size(), 1u);
        // The callback holds references to both of these, and they are destroyed before the
        // engine. The run must therefore have ended before this block is left.
        platform::Event enough;
        std::atomic<int> results{0};
        engine.GetProcessors()[0]->AddResultCallback([&] {
            // Testing for equality sets the event once, on the second result, however many more
            // arrive before the stop.
            if (++results == 2) {
                enough.Set();
            }
        });
        EXPECT_EQ(poolsMade.load(), 0);  // made only when the engine starts
        ASSERT_TRUE(engine.Start(errors));
        EXPECT_EQ(poolsMade.load(), 1);
        // A timeout is recorded without leaving the test, so the engine is still stopped, waited
        // for and closed.
        EXPECT_TRUE(enough.Wait(SORBIT_WAIT_MS));
        engine.StopModules(false, false);
        ASSERT_TRUE(engine.WaitEnded(SORBIT_WAIT_MS));
        engine.Close();
    }
    // The sensor's 100 Hz sine: 4 Hz per line of the 1600 Hz range puts it at line 25.
    {
        std::lock_guard guard(buffer->Mutex());
        auto& spectrum = static_cast<k6120::DataBufferSpec&>(*buffer).Arrays().values;
        ASSERT_GE(spectrum.size(), 400u);
        const auto peak = std::max_element(spectrum.begin() + 2, spectrum.begin() + 400);
        // The index is counted from the start of the array, not from where the search began: 100
        // Hz / 4 Hz = 25.
        EXPECT_EQ(peak - spectrum.begin(), 25);
    }
    ResetInstrumentForTest();
    globals.enableSorbit = savedEnabling;
}

namespace {

// A pool in which the wanted sensor never answers; the second look tells that the answer of the
// first one has been handled.
class SilentPool : public SorbitPoolControl {
public:
    void Start() override {}
    void Stop() override {}
    // Leaves the device info untouched and answers through the code and the false return.
    bool GetDevice(std::uint32_t, SorbitDeviceInfo&, std::int32_t& code) override
    {
        code = STATUS_STATE_NOTFOUND;
        // The counter is atomic and the event is set on the second call alone, while the test
        // thread waits for it.
        if (++looks == 2) {
            secondLook.Set();
        }
        return false;
    }
    void ResetDevice(std::uint32_t) override {}
    void RemoveDevice(std::uint32_t) override {}

    std::atomic<int> looks{0};
    platform::Event secondLook;
};

}  // namespace

// A sensor that is not found shows as "not found" in the device's status, which is what the
// measuring progress display shows.
TEST(EngineSorbitTest, ASensorThatIsNotFoundReachesTheDeviceStatus)
{
    const std::wstring savedEnabling = globals.enableSorbit;
    globals.enableSorbit = InstrumentGlobals::SORBIT_ENABLING_CODE;
    instrumentConfig.multiplexer.port = -1;
    ResetInstrumentForTest();
    Instrument& instrument = GetInstrument();
    // A borrowed pointer: the hook gives ownership of the pool away, so it may be used only while
    // the new owner keeps the pool.
    SilentPool* pool = nullptr;
    auto hooks = instrument.SetHooks({.MakeSorbitPool = [&pool]() -> std::unique_ptr<SorbitPoolControl> {
        auto made = std::make_unique<SilentPool>();
        pool = made.get();
        return made;
    }});
    instrument.InitCnt(1, 1);
    ModuleSlot* slot = instrument.GetModule(0);
    slot->kind = SourceKind::Hardware;
    slot->startMode = 1;
    auto& sensor = slot->channels.acSensors[0];
    sensor.sourceType = k6120::SENSOR_SOURCE_SORBIT;
    sensor.sourceSn = SENSOR_ID;
    sensor.sourceChannel = 0;

    auto buffer = SorbitSpectrumBuffer(sensor.unit);
    {
        AcqCore engine;
        AcqCore::ErrorList errors;
        ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
        int code = -1;
        AcqCore::ErrorList extra;
        ASSERT_TRUE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
        ASSERT_TRUE(engine.EndInitialisation(errors, false));
        ASSERT_TRUE(engine.Start(errors));
        // The hook fills the pointer when the engine asks for its pool, so it is checked after
        // Start and before it is dereferenced.
        ASSERT_NE(pool, nullptr);
        EXPECT_TRUE(pool->secondLook.Wait(SORBIT_WAIT_MS)) << "the source did not look for the sensor again";
        const auto states = engine.GetProcessorStates();
        ASSERT_FALSE(states.empty());
        std::int32_t state = -1, progress = 0, progressStart = 0;
        std::int64_t remaining = 0;
        // Taken while the run is still on, so the value compared after Close is the searching
        // source's state and not one left by the stop.
        states[0]->GetState(state, progress, progressStart, remaining);
        engine.StopModules(false, false);
        ASSERT_TRUE(engine.WaitEnded(SORBIT_WAIT_MS));
        engine.Close();
        EXPECT_EQ(state, STATUS_STATE_NOTFOUND);
    }
    ResetInstrumentForTest();
    globals.enableSorbit = savedEnabling;
}
