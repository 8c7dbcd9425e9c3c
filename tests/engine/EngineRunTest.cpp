#include "support/TempDir.hpp"

#include "buffers/BufferKinds.hpp"
#include "engine/AcqCore.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"

#include "EngineTestBuffers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

using k6120::DataBuffer;

namespace {

// Bounded waits of the tests: long enough for a loaded machine, never reached when all is well.
constexpr std::uint32_t RUN_WAIT_MS = 60'000;

std::unique_ptr<DataBuffer> RunSpectrumBuffer(std::uint32_t id, std::uint8_t channel, const k6120::Unit& unit)
{
    return enginetest::MakeSpectrumBuffer(id, channel, unit, 2);
}

class EngineRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = enginetest::AddSimulatedFrontEnd(bus, 1, 0.0);
        // Readings follow each other until the engine is stopped.
        slot = enginetest::HardwareSlot(1, false);
        folder = temp.Path() / "Měření čerpadla";
        std::filesystem::create_directories(folder);
    }

    simfrontend::SimulatedFrontEndBus bus;
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device;
    ModuleSlot* slot = nullptr;
    km7test::TempDir temp;
    std::filesystem::path folder;
};

}  // namespace

TEST_F(EngineRunTest, SpectraOfTheSimulatedFrontEndReachTheDataFile)
{
    auto buffer = RunSpectrumBuffer(1, 0, slot->channels.acSensors[0].unit);
    const std::wstring dataFolder = platform::Utf8ToWide(folder.string());
    ASSERT_TRUE(buffer->BeginDataFile(dataFolder));

    AcqCore engine;
    AcqCore::ErrorList errors;
    ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
    int code = -1;
    AcqCore::ErrorList extra;
    ASSERT_TRUE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra)) << (errors.empty() ? L"" : errors[0]).size();
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(engine.AnyModuleBusy());
    ASSERT_TRUE(engine.EndInitialisation(errors, false));

    platform::Event enough;
    std::atomic<int> results{0};
    ASSERT_EQ(engine.GetProcessors().size(), 1u);
    engine.GetProcessors()[0]->AddResultCallback([&] {
        if (++results == 6) {
            enough.Set();
        }
    });
    ASSERT_TRUE(engine.Start(errors));
    ASSERT_TRUE(enough.Wait(RUN_WAIT_MS));
    engine.StopModules(false, false);
    ASSERT_TRUE(engine.WaitEnded(RUN_WAIT_MS));
    EXPECT_FALSE(engine.IsRunning());
    engine.Close();
    EXPECT_FALSE(device->IsStreaming());

    // The last spectrum: 400 lines of the 1600 Hz range take blocks of 1024 samples at 4096 Hz
    // (the module's 32768 Hz divided by 8), 4 Hz per line, so the 1024 Hz sine peaks at line 256.
    {
        std::lock_guard guard(buffer->Mutex());
        auto& spectrum = static_cast<k6120::DataBufferSpec&>(*buffer).Arrays().values;
        const auto peak = std::max_element(spectrum.begin(), spectrum.begin() + 400);
        EXPECT_EQ(peak - spectrum.begin(), 256);
        // The stop may come after the first average of a next reading.
        EXPECT_GE(buffer->GetLiveHeader().averages, 1);
        EXPECT_LE(buffer->GetLiveHeader().averages, 2);
        EXPECT_EQ(buffer->GetLiveHeader().status, 0u);
    }
    buffer->CloseDataFile();

    // The data file holds every reading, read back through a fresh buffer; the result callbacks
    // also saw the running average after the first of the two averages of each.
    auto reader = RunSpectrumBuffer(1, 0, slot->channels.acSensors[0].unit);
    ASSERT_TRUE(reader->OpenDataFile(dataFolder, dataFolder));
    EXPECT_GE(reader->GetHistory().Count(), 3u);
    // A reading cut by the stop is stored with what it has.
    const auto complete = static_cast<std::size_t>(results.load()) / 2;
    EXPECT_GE(reader->GetHistory().Count(), complete);
    EXPECT_LE(reader->GetHistory().Count(), complete + 1);
}

TEST_F(EngineRunTest, AnEngineWithoutMeasurementsEndsAtOnce)
{
    AcqCore engine;
    AcqCore::ErrorList errors;
    ASSERT_TRUE(engine.Init(errors, L"", nullptr));
    EXPECT_FALSE(engine.AnyModuleBusy());
    ASSERT_TRUE(engine.EndInitialisation(errors, false));
    ASSERT_TRUE(engine.Start(errors));
    ASSERT_TRUE(engine.WaitEnded(RUN_WAIT_MS));
    EXPECT_FALSE(engine.IsRunning());
    engine.Close();
    engine.Close();
}
