/*
 * Records a generated signal through the acquisition engine into a record buffer, then checks the
 * buffer's live data and the panel drawn from it. The engine hands blocks to a counting writer,
 * which passes them to the real one and sets an event once enough have gone through. The test
 * waits for that event, stops and closes the engine, and only then reads the live data and builds
 * the panel. Paths, record folder, device timing and the instrument's first slot are shared by the
 * whole process, so the test ends by setting them back.
 */
#include "buffers/BufferKinds.hpp"
#include "engine/AcqCore.hpp"
#include "engine/KM7Device.hpp"
#include "graphs/CGraphRecActual.hpp"
#include "instrument/Instrument.hpp"
#include "jobs/RecordProcessor.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "processors/DataProcessorRecord.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "sources/SignalSourceHw.hpp"
#include "support/GuiDriver.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/GuiMetrics.hpp"

#include "TestPaths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

// A record made by the engine from the generator source fills the live view of its buffer, and
// the recorder's live panel draws what the blocks held: speed, the DC value and the waveform.
namespace {

using namespace k6120;

constexpr std::uint32_t WAIT_MS = 120'000;

// The writer of the run; tells the test when a few blocks went through.
class CountingWriter : public IRecordWriter {
public:
    // Keeps a reference to the event, so the event must outlive the writer; the test declares it
    // ahead of the engine.
    CountingWriter(platform::Event& enough, int blocks) : m_enough(enough), m_blocks(blocks) {}
    bool Setup(const RecordWriterSetup& setup) override { return m_writer.Setup(setup); }
    bool SetProject(IRecorderProject* project) override { return m_writer.SetProject(project); }
    bool Process(const RecordBlockView& block) override
    {
        // The real writer goes first, so the block that completes the count has been processed
        // when the event is set.
        const bool ok = m_writer.Process(block);
        // With a count of 3 the third block brings it to 0 and sets the event; later blocks go
        // below 0 and set it again. IsDone covers a record that is complete before the count is
        // reached.
        if (--m_blocks <= 0 || m_writer.IsDone()) {
            m_enough.Set();
        }
        return ok;
    }
    bool IsDone() const override { return m_writer.IsDone(); }
    void WriteTail() override { m_writer.WriteTail(); }
    void Free() override { m_writer.Free(); }
    std::int64_t GetRecordedTime() const override { return m_writer.GetRecordedTime(); }
    int GetLastError() const override { return m_writer.GetLastError(); }

private:
    RecordProcessor m_writer;
    platform::Event& m_enough;
    int m_blocks;
};

// Counts exact colour matches only. The right and bottom edges are exclusive, so an empty
// rectangle gives 0.
int CountColour(const gui::Bitmap& picture, const gui::Rect& r, gui::COLORREF colour)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += picture.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

TEST(RecordLivePanelTest, ARecordOfTheGeneratorFillsTheLivePanel)
{
    km7test::TempDir work;
    // Paired with the last call of the test, which puts the second value back to 100.
    KM7Device::SetTimingForTest(60'000, 1);
    InitPaths(work.Wide(), std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "vibdesk");
    const auto folder = km7test::PathOf(GetGeneratorPath());
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the slot names it.
    std::ofstream(folder / "live.json")
        << R"({"AC1": {"type": "sine", "ampl": 100.0, "freq": 50, "phase": 0},
              "DC1": {"type": "dc", "value": 4.0},
              "TACHO": {"type": "sine", "ampl": 5.0, "freq": 20, "phase": 0}})";
    SignalSourceHw::ResetConnectionTableForTest();
    GetInstrument().InitCnt(1, 1);
    ModuleSlot* slot = GetInstrument().GetModule(0);
    slot->channels = ChannelGroupSettings();
    slot->kind = SourceKind::Generator;
    slot->fileName = L"live.json";

    km7test::TempDir temp;
    DataProcessorRecord::SetRecordFolder(temp.Wide());
    DataProcessorRecord::SetRecordName(L"");
    DataProcessorRecord::SetRecordNodePath(L"");
    DataCellTypeParam s;
    s.dataType = DATA_TYPE_RECORD;
    s.baseDataType = DATA_TYPE_RECORD;
    // The defaults are loaded between the data types and the single fields, so the values set
    // below stand.
    s.LoadKindDefaults();
    s.block.record.signalSource.acEnabled = {1, 0, 0, 0};
    s.block.record.signalSource.dcEnabled = {1, 0, 0, 0};
    s.block.record.signalSource.speedEnabled = 1;
    s.block.record.signalSource.sampleRate = 8192;
    s.block.record.recordSettings.pretrig = 0.0f;
    // In minutes: 0.05 is 3 s, or 24,576 samples per channel at 8192 per second.
    s.block.record.recordSettings.recordLength = 0.05f;
    auto buffer = DataBuffer::CreateByType(s.dataType, 4, s);
    buffer->GetLiveSettings() = s;
    buffer->GetDefinition().id = 3;
    auto& record = dynamic_cast<DataBufferRecord&>(*buffer);

    const auto registrations = RegisterRecordWriter();
    platform::Event enough;
    // Registered after the standard writer and has to be the one the engine gets, since nothing
    // else sets the event.
    const auto watched = GetRecordHooks().NewRecordWriter.Register(
        [&]() -> std::unique_ptr<IRecordWriter> { return std::make_unique<CountingWriter>(enough, 3); });
    {
        AcqCore engine;
        AcqCore::ErrorList errors;
        ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
        int code = -1;
        AcqCore::ErrorList extra;
        ASSERT_TRUE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
        ASSERT_TRUE(engine.EndInitialisation(errors, false));
        ASSERT_TRUE(engine.Start(errors)) << (errors.empty() ? std::string() : platform::WideToUtf8(errors[0]));
        ASSERT_TRUE(enough.Wait(WAIT_MS)) << "no blocks were recorded";
        engine.StopModules(false, false);
        ASSERT_TRUE(engine.WaitEnded(WAIT_MS));
        engine.Close();
    }
    {
        // The lock covers the reads of the live data and is released before the panel is built on
        // the same buffer.
        std::lock_guard guard(record.Mutex());
        const RecordLive& live = record.Live();
        // At least the 3 blocks the writer counted; more may arrive before the stop takes effect.
        EXPECT_GE(live.blocks, 3u);
        EXPECT_TRUE(live.ac[0].on);
        EXPECT_FALSE(live.ac[0].samples.empty());
        EXPECT_TRUE(live.dc[0].on);
        EXPECT_TRUE(live.speedOn);
        EXPECT_FALSE(live.highSpeed);
    }

    gui::test::Driver driver{{800, 600}};
    widgets::GetGuiMetrics().Init(layoutGlobals, {800, 600});
    gui::TopWindow main;
    ASSERT_TRUE(main.CreateTop({0, 0, 800, 600}, gui::WS_VISIBLE, L"main"));
    CGraphRecActual panel(&record, 4, 4);
    ASSERT_TRUE(panel.Create(&main, {0, 0, 480, 560}, 9));
    driver.RunUntilIdle();
    const auto& m = widgets::GetGuiMetrics();
    EXPECT_NE(panel.SpeedCell().Line(0), L"");
    EXPECT_NE(panel.DcCell(0).Line(1), texts::Common.off);
    EXPECT_NE(panel.DcCell(0).Line(1), L"-");
    EXPECT_EQ(panel.DcCell(1).Line(1), texts::Common.off);
    EXPECT_NE(panel.AcLabel(0).find(L'('), std::wstring::npos) << platform::WideToUtf8(panel.AcLabel(0));
    EXPECT_EQ(panel.AcLabel(1), texts::MenuSensors.Ac + L"2");
    const gui::Rect plot = panel.AcWindow(0).PlotRect().Inflate(-1, -1);
    // A flat line one pixel thick would give at most one pixel per column, which is the plot's
    // width. More than that means the trace also runs up and down.
    EXPECT_GT(CountColour(panel.Picture(), plot, widgets::GetGuiMetrics().Signal(0).colour), plot.Width());
    (void)m;
    const auto dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "apps" / "pictures";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(panel.Picture().SavePng((dir / "gallery_panel_record_generator.png").string()));

    // The panel was given a pointer to the record, so its window goes while the buffer still
    // exists.
    panel.DestroyWindow();
    DataProcessorRecord::SetRecordFolder(L"");
    slot->channels = ChannelGroupSettings();
    slot->kind = SourceKind::Hardware;
    slot->fileName.clear();
    ResetPathsForTest();
    KM7Device::SetTimingForTest(60'000, 100);
}

}  // namespace
