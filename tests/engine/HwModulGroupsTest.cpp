#include "utils/LogCapture.hpp"

#include "buffers/BufferError.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/TrendOrigin.hpp"
#include "engine/AcqCore.hpp"
#include "engine/HwModul.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Event.hpp"
#include "processors/DataProcessorTarvel.hpp"
#include "processors/OnlineLinks.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "sources/BlockDecoder.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"

#include "EngineTestBuffers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using k6120::DataBuffer;

namespace {

// Bounded waits of the tests: long enough for a loaded machine, never reached when all is well.
constexpr std::uint32_t GROUPS_WAIT_MS = 60'000;
constexpr std::uint64_t GROUPS_SECOND = 10'000'000;
constexpr std::uint32_t BLOCKED_BY_BUTTON = 0x100000;

// 400 lines of 1600 Hz: each average takes one block of 0.25 s.
std::unique_ptr<DataBuffer> SpectrumBuffer(std::uint32_t id, std::uint8_t channel, std::uint32_t averages)
{
    return enginetest::MakeSpectrumBuffer(id, channel, GetInstrument().GetModule(0)->channels.acSensors[0].unit, averages);
}

// Online cells that write their reading-control log into the application log.
class LoggingCell : public IOnlineCell {
public:
    int OnNewData() override { return 0; }
    Logger* GetLogger() override { return &appLog; }
};

class CountingInterface : public IOnlineInterface {
public:
    std::shared_ptr<IOnlineCell> CreateCell(DataBuffer& buffer, IOnlineCellCmdListener&, const std::wstring&) override
    {
        cellsFor.push_back(buffer.GetPointId());
        return std::make_shared<LoggingCell>();
    }
    void StartServers() override {}
    std::vector<std::uint32_t> cellsFor;
};

// Per buffer: the results stored, and the block time (100 ns) of each.
struct Results {
    std::mutex lock;
    std::vector<std::uint64_t> times;
    std::vector<std::uint32_t> averages;
    std::atomic<int> count{0};
};

// One engine module on the simulated front-end, driven without an engine.
class HwModulGroupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = enginetest::AddSimulatedFrontEnd(bus, 1, 4.0);
        slot = enginetest::HardwareSlot(1, true);
    }
    void TearDown() override
    {
        module.Close();
        slot->channels = k6120::ChannelGroupSettings();
        slot->startMode = 0;
    }

    DataProcessor* Add(DataBuffer& buffer)
    {
        KM7Device::ErrorList errors;
        int code = -1;
        std::unique_ptr<DataProcessor> made = CreateDataProcessor(buffer, false);
        EXPECT_NE(made, nullptr);
        if (!made) {
            return nullptr;
        }
        DataProcessor* processor = made.get();
        DataProcessor::ErrorList warnings;
        EXPECT_TRUE(made->Bind(buffer, nullptr, code, errors, warnings, nullptr));
        EXPECT_TRUE(module.AddProcessor(made, code, errors));
        return processor;
    }

    void Watch(DataProcessor* processor, DataBuffer& buffer, Results& into)
    {
        processor->AddResultCallback([this, &buffer, &into] {
            std::uint32_t averages = 0;
            {
                std::lock_guard guard(buffer.Mutex());
                averages = static_cast<std::uint32_t>(buffer.GetLiveHeader().averages);
            }
            {
                std::lock_guard guard(into.lock);
                into.times.push_back(module.GetBlockTime());
                into.averages.push_back(averages);
            }
            ++into.count;
        });
    }

    void Init()
    {
        KM7Device::ErrorList errors;
        int code = -1;
        ASSERT_TRUE(module.Init(slot, false, 0, code, errors));
    }

    void Stop()
    {
        module.Stop(false, false);
        EXPECT_TRUE(module.WaitLoopEnded(GROUPS_WAIT_MS));
    }

    static bool WaitForCount(const Results& results, int count)
    {
        return WaitFor([&results, count] { return results.count.load() >= count; });
    }
    static bool WaitFor(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(GROUPS_WAIT_MS);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // poll, bounded above
        }
        return true;
    }

    simfrontend::SimulatedFrontEndBus bus;
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device;
    ModuleSlot* slot = nullptr;
    HwModul module;
};

}  // namespace

// Two spectra of one retrigger group: the short one (2 averages) begins its next reading only
// together with the long one (6 averages); alone it measures three readings to the other's one.
TEST_F(HwModulGroupsTest, TheMembersOfARetriggerGroupBeginTogether)
{
    struct Case {
        const char* name;
        std::uint32_t group;
    };
    for (const Case& c : {Case{"no group", 0}, Case{"group 5", 5}}) {
        SCOPED_TRACE(c.name);
        km7test::LogCapture log;
        auto shortOne = SpectrumBuffer(1, 0, 2);
        auto longOne = SpectrumBuffer(2, 0, 6);
        shortOne->SetRetrigGroup(c.group);
        longOne->SetRetrigGroup(c.group);
        Init();
        DataProcessor* a = Add(*shortOne);
        DataProcessor* b = Add(*longOne);
        ASSERT_TRUE(a != nullptr && b != nullptr);
        CountingInterface online;
        KM7Device::ErrorList errors;
        ASSERT_TRUE(module.EndInitialisation(&online, errors, nullptr));
        Results shortResults;
        Results longResults;
        Watch(a, *shortOne, shortResults);
        Watch(b, *longOne, longResults);
        ASSERT_TRUE(module.StartStep());
        // Three whole readings of the long one: 18 results, one per average.
        ASSERT_TRUE(WaitForCount(longResults, 18));
        Stop();
        const auto complete = [](const Results& r) {
            return static_cast<int>(std::count_if(r.averages.begin(), r.averages.end(), [](std::uint32_t n) { return n == 2; }));
        };
        const int shortReadings = complete(shortResults);
        if (c.group == 0) {
            EXPECT_GE(shortReadings, 7);
            EXPECT_EQ(log.Count("Blocked by retrig group"), 0);
        } else {
            // One reading of the short one per reading of the long one (and one begun at the stop).
            EXPECT_GE(shortReadings, 3);
            EXPECT_LE(shortReadings, 4);
            EXPECT_GT(log.Count("Blocked by retrig group 5 meas "), 0);
        }
        module.Close();
    }
}

// A measurement that carries a start condition holds every other reading back until its own
// reading has begun: here its control button lets it begin only when pressed.
TEST_F(HwModulGroupsTest, NoReadingStartsBeforeTheConditionMeasurementHasBegun)
{
    auto condition = SpectrumBuffer(1, 0, 1);
    condition->GetMeasSettings().conditionKind = 1;
    auto measured = SpectrumBuffer(2, 0, 2);
    Init();
    DataProcessor* gate = Add(*condition);
    DataProcessor* p = Add(*measured);
    ASSERT_TRUE(gate != nullptr && p != nullptr);
    KM7Device::ErrorList errors;
    ASSERT_TRUE(module.EndInitialisation(nullptr, errors, nullptr));
    gate->SetButtonControl(1);
    Results gateResults;
    Results measuredResults;
    Watch(gate, *condition, gateResults);
    Watch(p, *measured, measuredResults);
    ASSERT_TRUE(module.StartStep());
    // The condition's begins are refused by its button: each counts as a blocked block.
    ASSERT_TRUE(WaitFor([&condition] { return condition->GetBlockCounter() >= 8; }));
    EXPECT_EQ(measuredResults.count.load(), 0);
    EXPECT_FALSE(condition->IsReadingStarted());
    {
        std::lock_guard guard(condition->Mutex());
        EXPECT_NE(condition->GetLiveHeader().status & BLOCKED_BY_BUTTON, 0u);
    }
    gate->OnOneReadingButton();
    ASSERT_TRUE(WaitForCount(measuredResults, 4));
    EXPECT_TRUE(condition->IsReadingStarted());
    Stop();
}

// The analyser's trigger mode says whether triggered readings follow each other ("retrig") or
// one is taken ("single"); in both one trigger starts a reading, whose averages then follow
// block by block.
TEST_F(HwModulGroupsTest, OneTriggerStartsAllAveragesOfAReading)
{
    struct Case {
        const char* name;
        std::uint32_t mode;
    };
    // One tacho pulse a second; the averages take a quarter second each.
    device->SetTachoSpeed(1.0);
    for (const Case& c : {Case{"single", 0}, Case{"retrig", 1}}) {
        SCOPED_TRACE(c.name);
        slot->channels.trigger.trig = 1;
        slot->channels.trigger.trigMode = c.mode;
        auto buffer = SpectrumBuffer(1, 0, 4);
        Init();
        DataProcessor* p = Add(*buffer);
        ASSERT_NE(p, nullptr);
        KM7Device::ErrorList errors;
        ASSERT_TRUE(module.EndInitialisation(nullptr, errors, nullptr));
        Results results;
        Watch(p, *buffer, results);
        ASSERT_TRUE(module.StartStep());
        ASSERT_TRUE(WaitForCount(results, 8));
        Stop();
        const std::uint64_t block = static_cast<std::uint64_t>(module.GetBlockDuration());
        ASSERT_EQ(block, GROUPS_SECOND / 4);
        std::lock_guard guard(results.lock);
        int gaps = 0;
        for (std::size_t i = 1; i < results.times.size(); ++i) {
            // Consecutive averages of one reading.
            if (results.averages[i] != results.averages[i - 1] + 1) {
                continue;
            }
            ++gaps;
            const std::uint64_t gap = results.times[i] - results.times[i - 1];
            EXPECT_EQ(gap, block) << "average " << results.averages[i];
        }
        EXPECT_GE(gaps, 3);
        module.Close();
    }
}

// Measurements the module makes for its own use get no online cell and no count-down: only
// the measurements of the run do.
TEST_F(HwModulGroupsTest, AnInternalMeasurementGetsNoOnlineCell)
{
    auto buffer = SpectrumBuffer(7, 0, 2);
    Init();
    ASSERT_NE(Add(*buffer), nullptr);
    k6120::DataCellTypeParam internal = SpectrumBuffer(0, 0, 4)->GetLiveSettings();
    int code = -1;
    KM7Device::ErrorList errors;
    ASSERT_NE(module.GetInternalBuffer(internal, code, errors, nullptr), nullptr);
    ASSERT_EQ(module.GetSortedProcessors().size(), 2u);
    CountingInterface online;
    ASSERT_TRUE(module.EndInitialisation(&online, errors, nullptr));
    EXPECT_EQ(online.cellsFor, std::vector<std::uint32_t>{7});
}

// A hidden measurement with a threshold level is shared only with a request for the same
// definition and level; its processor judges its readings against that level.
TEST_F(HwModulGroupsTest, AnInternalMeasurementIsSharedOnlyAtTheSameThresholdLevel)
{
    auto buffer = SpectrumBuffer(7, 0, 2);
    Init();
    ASSERT_NE(Add(*buffer), nullptr);
    const k6120::DataCellTypeParam internal = SpectrumBuffer(0, 0, 4)->GetLiveSettings();
    int code = -1;
    KM7Device::ErrorList errors;
    k6120::DataBuffer* none = module.GetInternalBuffer(internal, code, errors, nullptr);
    k6120::DataBuffer* level2 = module.GetInternalBufferWithThreshold(internal, 2.0, code, errors, nullptr);
    ASSERT_NE(none, nullptr);
    ASSERT_NE(level2, nullptr);
    EXPECT_NE(none, level2);
    EXPECT_EQ(module.GetInternalBufferWithThreshold(internal, 2.0, code, errors, nullptr), level2);
    EXPECT_EQ(module.GetInternalBufferWithThreshold(internal, 0.0, code, errors, nullptr), none);
    EXPECT_NE(module.GetInternalBufferWithThreshold(internal, 3.0, code, errors, nullptr), level2);
    const DataProcessor* judged = module.FindProcessorByBuffer(level2);
    ASSERT_NE(judged, nullptr);
    EXPECT_EQ(judged->GetThresholdLevel(), 2.0);
    EXPECT_EQ(module.FindProcessorByBuffer(none)->GetThresholdLevel(), 0.0);
}

// A Tarvel point with no speed source measures its own order spectrum beside its other hidden
// measurements. Nobody waits for that one: without a tacho it never finishes a reading, yet in
// the start modes that wait for every reading the point goes on giving readings; with a tacho
// its readings take the speed and the harmonics from it.
TEST_F(HwModulGroupsTest, ATarvelPointMeasuresWithoutATachoAndTakesItsHarmonicsFromOne)
{
    struct Case {
        const char* name;
        std::uint32_t startMode;
        double tacho;  // Hz, 0: no pulses
        std::uint32_t trigger;
    };
    const Case cases[] = {
        {"all complete, no tacho", 2, 0.0, 0},
        {"period or speed change, no tacho", 7, 0.0, 0},
        // The tacho trigger switches the tacho input on: its pulses mark the revolutions.
        {"all complete, tacho trigger at 25 Hz", 2, 25.0, 4},
    };
    simfrontend::ChannelSignal signal;
    signal.amplitude = 2.0e6;
    signal.frequency = 25.0;
    signal.noise = 0.0;
    device->SetSignal(0, signal);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->SetTachoSpeed(c.tacho);
        slot->startMode = c.startMode;
        slot->channels.trigger.trig = c.trigger;
        k6120::DataCellTypeParam settings;
        settings.dataType = k6120::DATA_TYPE_TARVEL_POINT;
        settings.baseDataType = k6120::DATA_TYPE_TARVEL_POINT;
        settings.LoadKindDefaults();
        settings.block.tarvelPoint.machineId = 3;
        settings.block.tarvelPoint.channel = 0;
        settings.block.tarvelPoint.velSpec.lines = 400;
        settings.block.tarvelPoint.velSpec.unit = slot->channels.acSensors[0].unit;
        auto buffer = DataBuffer::CreateByType(settings.dataType, 7, settings);
        buffer->GetLiveSettings() = settings;
        buffer->GetDefinition().id = 7;
        Init();
        DataProcessor* point = Add(*buffer);
        ASSERT_NE(point, nullptr);
        const DataBuffer* orders = dynamic_cast<DataProcessorTarvel&>(*point).GetOrderSpecBuffer();
        ASSERT_NE(orders, nullptr);
        const DataProcessor* ordersProcessor = module.FindProcessorByBuffer(orders);
        ASSERT_NE(ordersProcessor, nullptr);
        EXPECT_TRUE(module.IsOptional(*ordersProcessor));
        KM7Device::ErrorList errors;
        ASSERT_TRUE(module.EndInitialisation(nullptr, errors, nullptr));
        Results results;
        Watch(point, *buffer, results);
        // An assertion that ends the case early must not leave the loop writing into this
        // scope's buffer and results.
        struct CloseAtEnd {
            HwModul& module;
            ~CloseAtEnd() { module.Close(); }
        } closeAtEnd{module};
        ASSERT_TRUE(module.StartStep());
        if (c.tacho == 0.0) {
            ASSERT_TRUE(WaitForCount(results, 5));
            Stop();
            EXPECT_EQ(orders->GetBlockCounter(), 0);
            EXPECT_GE(module.GetReadingsStarted(), 5u);
        } else {
            // The order spectrum reads on its own; the point's readings take it up once it holds one.
            // Without the order spectrum nothing here gives a speed: a reading with one took it from there.
            double speed = 0.0;
            ASSERT_TRUE(WaitFor([&] {
                std::lock_guard guard(buffer->Mutex());
                speed = buffer->GetLiveHeader().speed;
                return results.count.load() >= 2 && speed > 0.0;
            }));
            Stop();
            EXPECT_GT(orders->GetBlockCounter(), 0);
            EXPECT_NEAR(speed, 25.0, 0.5);
            // The sine runs at 1×: the whole energy, 1× and the harmonic sum are its RMS, and 2×,
            // 3×, the higher harmonics and the rest hold next to nothing.
            std::lock_guard guard(buffer->Mutex());
            const std::array<double, 7>& h = dynamic_cast<DataProcessorTarvel&>(*point).GetSpectrumValues();
            ASSERT_GT(h[1], 0.0);
            EXPECT_NEAR(h[0], h[1], 0.05 * h[1]);
            EXPECT_NEAR(h[4], h[1], 0.05 * h[1]);
            for (std::size_t k : {2, 3, 5, 6}) {
                EXPECT_LT(h[k], 0.05 * h[1]) << "value " << k;
            }
        }
    }
}
