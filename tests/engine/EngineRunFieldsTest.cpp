// An engine run on the simulated front-end: a measurement that asks for several readings ends
// after them by itself, and the online cells of two points are named after their points.
#include "support/TempDir.hpp"

#include "buffers/BufferKinds.hpp"
#include "engine/AcqCore.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "processors/OnlineLinks.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"

#include "EngineTestBuffers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>

using k6120::DataBuffer;

namespace {

// An engine that does not end by itself fails the test after this minute instead of hanging it.
constexpr std::uint32_t RUN_FIELDS_WAIT_MS = 60'000;

std::unique_ptr<DataBuffer> SpectrumBuffer(std::uint32_t id, std::uint8_t channel, const k6120::Unit& unit)
{
    return enginetest::MakeSpectrumBuffer(id, channel, unit, 1);
}

// The name each point's cell was made with; outlives the interface, which the engine owns.
struct CellNames {
    // Taken by CreateCell when it writes the map and by the test when it reads it.
    std::mutex lock;
    // Keyed by the buffer's point id, so a second cell for the same point would replace the first
    // name instead of adding an entry.
    std::map<std::uint32_t, std::wstring> byPoint;
};

// Stands in for the online interface and makes no cells: CreateCell notes the name it was asked to
// use under the buffer's point id and returns null. The names sit in a shared CellNames, so the
// test can still read them after the engine has been closed.
class NamingInterface : public IOnlineInterface {
public:
    explicit NamingInterface(std::shared_ptr<CellNames> names) : m_names(std::move(names)) {}
    std::shared_ptr<IOnlineCell> CreateCell(DataBuffer& buffer, IOnlineCellCmdListener&, const std::wstring& name) override
    {
        std::lock_guard guard(m_names->lock);
        m_names->byPoint[buffer.GetPointId()] = name;
        return nullptr;
    }
    void StartServers() override {}

private:
    std::shared_ptr<CellNames> m_names;
};

class EngineRunFieldsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = enginetest::AddSimulatedFrontEnd(bus, 2, 0.0);
        GetInstrument().InitCnt(1, 1);
        // The slot is borrowed from the instrument, so InitCnt has to set up the modules before it
        // is fetched. Its kind is then set to Hardware so that the signal comes from the simulated
        // front-end added above.
        slot = GetInstrument().GetModule(0);
        slot->kind = SourceKind::Hardware;
        // The name has letters outside ASCII, so the data file path also exercises the conversion
        // from UTF-8 to wide text.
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

// Runs the engine once for 1 reading and once for 3, and compares the count in the live buffer
// with the count read back from the data file.
TEST_F(EngineRunFieldsTest, MeasuringEndsAfterTheReadingsTheSettingsAskFor)
{
    // Start mode 0: the module ends once every result is ready.
    slot->startMode = 0;
    for (std::uint32_t count : {1U, 3U}) {
        SCOPED_TRACE(count);
        auto buffer = SpectrumBuffer(1, 0, slot->channels.acSensors[0].unit);
        // The number of readings after which the run has to end: with 3, both the block counter
        // and the stored history must come to 3.
        buffer->GetMeasSettings().auxCount = count;
        const std::wstring dataFolder = platform::Utf8ToWide((folder / std::to_string(count)).string());
        // Each count gets a folder of its own, "1" or "3", so the history of the first run cannot
        // add to that of the second.
        std::filesystem::create_directories(folder / std::to_string(count));
        // The data file has to be open before the engine starts, or the first readings would have
        // nowhere to go.
        ASSERT_TRUE(buffer->BeginDataFile(dataFolder));

        AcqCore engine;
        AcqCore::ErrorList errors;
        ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
        int code = -1;
        AcqCore::ErrorList extra;
        ASSERT_TRUE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
        ASSERT_TRUE(engine.EndInitialisation(errors, false));
        ASSERT_TRUE(engine.Start(errors));
        // StopModules is not called before this wait, so its success means that the module ended
        // without being told to.
        ASSERT_TRUE(engine.WaitEnded(RUN_FIELDS_WAIT_MS));
        engine.Close();
        EXPECT_EQ(buffer->GetBlockCounter(), static_cast<std::int32_t>(count));
        // Closed before the reader opens the same folder, so that the reader finds a finished
        // file.
        buffer->CloseDataFile();

        // A fresh buffer has no readings of its own, so the count below can come only from the
        // file.
        auto reader = SpectrumBuffer(1, 0, slot->channels.acSensors[0].unit);
        ASSERT_TRUE(reader->OpenDataFile(dataFolder, dataFolder));
        EXPECT_EQ(reader->GetHistory().Count(), count);
    }
}

// Three points are added but the name table knows just 21 and 22, which covers both a name from
// the table and the fallback to the name given to Init.
TEST_F(EngineRunFieldsTest, OnlineCellsOfTwoPointsAreNamedAfterTheirPoints)
{
    auto cells = std::make_shared<CellNames>();
    // Both registrations are kept in locals so that they last for the whole test; the hooks have
    // to be in place before the engine is initialised.
    auto enabled = GetOnlineHooks().IsOnlineEnabled.Register([] { return true; });
    auto create = GetOnlineHooks().CreateInterface.Register([cells](const std::wstring&, bool) {
        return std::unique_ptr<IOnlineInterface>(std::make_unique<NamingInterface>(cells));
    });

    auto pump = SpectrumBuffer(21, 0, slot->channels.acSensors[0].unit);
    auto fan = SpectrumBuffer(22, 1, slot->channels.acSensors[1].unit);
    auto other = SpectrumBuffer(23, 1, slot->channels.acSensors[1].unit);
    auto names = std::make_shared<CellNameTable::NameMap>(CellNameTable::NameMap{{21, L"Pump"}, {22, L"Fan"}});

    AcqCore engine;
    AcqCore::ErrorList errors;
    ASSERT_TRUE(engine.Init(errors, L"line 3", names));
    for (DataBuffer* buffer : {pump.get(), fan.get(), other.get()}) {
        int code = -1;
        AcqCore::ErrorList extra;
        ASSERT_TRUE(engine.AddMeas(buffer, nullptr, code, errors, extra)) << buffer->GetPointId();
    }
    // The engine is closed without ever being started: the cells have to be created during
    // initialisation.
    ASSERT_TRUE(engine.EndInitialisation(errors, false));
    engine.Close();

    std::lock_guard guard(cells->lock);
    EXPECT_EQ(cells->byPoint[21], L"Pump");
    EXPECT_EQ(cells->byPoint[22], L"Fan");
    // A point the table does not name takes the run's name.
    EXPECT_EQ(cells->byPoint[23], L"line 3");
    // Looking up a missing point with [] inserts it with an empty name, so a missing cell fails
    // the name comparisons above, while the size of 3 rules out a cell for some further point.
    EXPECT_EQ(cells->byPoint.size(), 3u);
}
