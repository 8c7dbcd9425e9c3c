#include "buffers/BufferKinds.hpp"
#include "engine/AcqCore.hpp"
#include "engine/KM7Device.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "jobs/RecordProcessor.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "processors/DataProcessorRecord.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "sources/SignalSourceHw.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "utils/ProgramPaths.hpp"

#include "TestPaths.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace k6120;

namespace {

constexpr std::uint32_t WAIT_MS = 120'000;

std::string NumpyPython()
{
    for (const std::string& candidate : {km7test::Python3(), std::string("/usr/bin/python3")}) {
        if (!candidate.empty() && std::system((candidate + " -c 'import numpy' >/dev/null 2>&1").c_str()) == 0) {
            return candidate;
        }
    }
    return {};
}

std::string RunCapture(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        if (::pclose(pipe) != 0) {
            return "FAIL(exit) " + out;
        }
    }
    return out;
}

std::int64_t Field(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find(name + "=");
    return at == std::string::npos ? -999 : std::stoll(text.substr(at + name.size() + 1));
}

// The record writer of the run, telling the test when its record is done.
class WatchedWriter : public IRecordWriter {
public:
    explicit WatchedWriter(platform::Event& done) : m_done(done) {}
    bool Setup(const RecordWriterSetup& setup) override { return m_writer.Setup(setup); }
    bool SetProject(IRecorderProject* project) override { return m_writer.SetProject(project); }
    bool Process(const RecordBlockView& block) override
    {
        const bool ok = m_writer.Process(block);
        if (m_writer.IsDone()) {
            m_done.Set();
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
    platform::Event& m_done;
};

// The record writer of the run, noting before each block whether the buffer showed a writer
// waiting for its start (published after the block before), and after it whether the writer
// waits.
class FlagWatchingWriter : public IRecordWriter {
public:
    // The two lists are the test's: the engine drops its writer when the record is done.
    FlagWatchingWriter(platform::Event& done, DataBufferRecord& buffer, std::vector<bool>& shown,
                       std::vector<bool>& waiting)
        : shown(shown), waiting(waiting), m_done(done), m_buffer(buffer)
    {
    }
    bool Setup(const RecordWriterSetup& setup) override { return m_writer.Setup(setup); }
    bool SetProject(IRecorderProject* project) override { return m_writer.SetProject(project); }
    bool Process(const RecordBlockView& block) override
    {
        {
            std::lock_guard guard(m_buffer.Mutex());
            shown.push_back(m_buffer.Record().flag != 0);
        }
        const bool ok = m_writer.Process(block);
        waiting.push_back(m_writer.IsWaitingForStart());
        if (m_writer.IsDone()) {
            m_done.Set();
        }
        return ok;
    }
    bool IsDone() const override { return m_writer.IsDone(); }
    void WriteTail() override { m_writer.WriteTail(); }
    void Free() override { m_writer.Free(); }
    std::int64_t GetRecordedTime() const override { return m_writer.GetRecordedTime(); }
    bool IsWaitingForStart() const override { return m_writer.IsWaitingForStart(); }
    int GetLastError() const override { return m_writer.GetLastError(); }

    // Read by the test once the engine has ended.
    std::vector<bool>& shown;
    std::vector<bool>& waiting;

private:
    RecordProcessor m_writer;
    platform::Event& m_done;
    DataBufferRecord& m_buffer;
};

}  // namespace

// A record on the generator source with an external start: the tacho steps up after one second.
// Until that trigger the record buffer tells its readers (the record graph's waiting message)
// that the writer waits; from the trigger block on it does not, and the record is completed.
TEST(RecordEngineTest, TheBufferShowsTheWaitForTheExternalTriggerOfTheGenerator)
{
    km7test::TempDir work;
    KM7Device::SetTimingForTest(60'000, 1);
    InitPaths(work.Wide(), std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "vibdesk");
    const auto folder = km7test::PathOf(GetGeneratorPath());
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "trigger.json")
        << R"({"AC1": {"type": "sine", "ampl": 100.0, "freq": 50, "phase": 0},
              "TACHO": {"type": "steps", "steps": [{"length": 0, "end value": 0}, {"length": 1.0, "end value": 0},
                                                  {"length": 0.001, "end value": 5000},
                                                  {"length": 1000, "end value": 5000}]}})";
    SignalSourceHw::ResetConnectionTableForTest();
    GetInstrument().InitCnt(1, 1);
    ModuleSlot* slot = GetInstrument().GetModule(0);
    slot->channels = ChannelGroupSettings();
    slot->kind = SourceKind::Generator;
    slot->fileName = L"trigger.json";
    slot->startMode = 1;
    slot->channels.trigger.trig = 1;

    km7test::TempDir temp;
    DataProcessorRecord::SetRecordFolder(temp.Wide());
    DataProcessorRecord::SetRecordName(L"");
    DataProcessorRecord::SetRecordNodePath(L"");
    DataCellTypeParam s;
    s.dataType = DATA_TYPE_RECORD;
    s.baseDataType = DATA_TYPE_RECORD;
    s.LoadKindDefaults();
    s.block.record.signalSource.acEnabled = {1, 0, 0, 0};
    s.block.record.signalSource.dcEnabled = {0, 0, 0, 0};
    s.block.record.signalSource.speedEnabled = 0;
    s.block.record.signalSource.sampleRate = 8192;
    s.block.record.recordSettings.startOfRec = RECORDER_TRIGGER_EXTERNAL;
    s.block.record.recordSettings.pretrig = 0.0f;
    s.block.record.recordSettings.recordLength = 0.02f;
    auto buffer = DataBuffer::CreateByType(s.dataType, 4, s);
    buffer->GetLiveSettings() = s;
    buffer->GetDefinition().id = 3;
    auto& record = dynamic_cast<DataBufferRecord&>(*buffer);

    const auto registrations = RegisterRecordWriter();
    platform::Event done;
    std::vector<bool> shown;
    std::vector<bool> waiting;
    const auto watched = GetRecordHooks().NewRecordWriter.Register([&]() -> std::unique_ptr<IRecordWriter> {
        return std::make_unique<FlagWatchingWriter>(done, record, shown, waiting);
    });
    {
        AcqCore engine;
        AcqCore::ErrorList errors;
        ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
        int code = -1;
        AcqCore::ErrorList extra;
        ASSERT_TRUE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
        ASSERT_TRUE(engine.EndInitialisation(errors, false));
        ASSERT_TRUE(engine.Start(errors)) << (errors.empty() ? std::string() : platform::WideToUtf8(errors[0]));
        ASSERT_TRUE(done.Wait(WAIT_MS)) << "the record was not completed";
        engine.StopModules(false, false);
        ASSERT_TRUE(engine.WaitEnded(WAIT_MS));
        engine.Close();
    }
    // The writer waits for some blocks, then no more; each block's answer is what the buffer
    // shows before the next one.
    ASSERT_GE(waiting.size(), 3u);
    EXPECT_TRUE(waiting.front());
    const auto started = std::find(waiting.begin(), waiting.end(), false);
    ASSERT_NE(started, waiting.end());
    EXPECT_TRUE(std::none_of(started, waiting.end(), [](bool w) { return w; }));
    // One second of waiting against 1.2 s of record: the blocks in about that ratio.
    const auto waited = static_cast<double>(started - waiting.begin());
    const auto recorded = static_cast<double>(waiting.end() - started);
    EXPECT_NEAR(waited / recorded, 1.0 / 1.2, 0.25) << waited << " " << recorded;
    ASSERT_EQ(shown.size(), waiting.size());
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i], waiting[i - 1]) << i;
    }
    {
        std::lock_guard guard(record.Mutex());
        EXPECT_EQ(record.Record().flag, 0);
        EXPECT_FALSE(record.Live().waitingForTrigger);
    }
    DataProcessorRecord::SetRecordFolder(L"");
    slot->channels = ChannelGroupSettings();
    slot->kind = SourceKind::Hardware;
    slot->fileName.clear();
    ResetPathsForTest();
    KM7Device::SetTimingForTest(60'000, 100);
}

// The engine records from the simulated front-end (32768 Hz, blocks of 8192 samples, 0.25 s)
// with an external trigger: the tacho's first rising edge comes after 38 s. Half a minute of
// pre-trigger is 120 blocks; the record of 0.75 minutes holds them, oldest first, the trigger
// block and the 59 blocks after it. Channel 1 delivers a signal but is not selected. python
// reads the record back.
TEST(RecordEngineTest, AnExternallyTriggeredRecordOfTheSimulatedFrontEnd)
{
    const std::string python = NumpyPython();
    if (python.empty()) {
        GTEST_SKIP() << "no python3 with numpy";
    }
    simfrontend::SimulatedFrontEndBus bus;
    SignalSourceHw::ResetConnectionTableForTest();
    instrumentConfig.multiplexer.port = -1;
    auto device = bus.Add("KM7", "SIM00001");
    for (int c = 0; c < 3; ++c) {
        simfrontend::ChannelSignal signal;
        signal.amplitude = 1.0e6 * (c + 1);
        signal.frequency = 100.0 * (c + 1);
        signal.noise = 0.0;
        device->SetSignal(c, signal);
    }
    // The simulated tacho is high for the first 5 % of each turn; turning backwards it starts
    // low, so that its first rising edge comes after 38 s (a tacho that is high when the module
    // starts gives an edge of its own once the module's tacho delay has passed).
    device->SetTachoSpeed(-1.0 / 40.0);
    GetInstrument().InitCnt(1, 1);
    ModuleSlot* slot = GetInstrument().GetModule(0);
    slot->channels = ChannelGroupSettings();
    slot->kind = SourceKind::Hardware;
    slot->startMode = 1;
    slot->channels.trigger.trig = 1;

    km7test::TempDir temp;
    DataProcessorRecord::SetRecordFolder(temp.Wide());
    DataProcessorRecord::SetRecordName(L"");
    DataProcessorRecord::SetRecordNodePath(L"");
    DataCellTypeParam s;
    s.dataType = DATA_TYPE_RECORD;
    s.baseDataType = DATA_TYPE_RECORD;
    s.LoadKindDefaults();
    s.block.record.signalSource.acEnabled = {1, 0, 1, 0};
    s.block.record.signalSource.dcEnabled = {0, 0, 0, 0};
    s.block.record.signalSource.speedEnabled = 0;
    s.block.record.signalSource.sampleRate = 32768;
    s.block.record.recordSettings.startOfRec = RECORDER_TRIGGER_EXTERNAL;
    s.block.record.recordSettings.pretrig = 0.5f;
    s.block.record.recordSettings.recordLength = 0.75f;
    auto buffer = DataBuffer::CreateByType(s.dataType, 4, s);
    buffer->GetLiveSettings() = s;
    buffer->GetDefinition().id = 3;

    const auto registrations = RegisterRecordWriter();
    platform::Event done;
    const auto watched = GetRecordHooks().NewRecordWriter.Register(
        [&done]() -> std::unique_ptr<IRecordWriter> { return std::make_unique<WatchedWriter>(done); });

    std::wstring recordPath;
    std::wstring recordName;
    {
        AcqCore engine;
        AcqCore::ErrorList errors;
        ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
        int code = -1;
        AcqCore::ErrorList extra;
        ASSERT_TRUE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
        ASSERT_TRUE(engine.EndInitialisation(errors, false));
        ASSERT_TRUE(engine.Start(errors)) << (errors.empty() ? std::string() : platform::WideToUtf8(errors[0]));
        ASSERT_TRUE(done.Wait(WAIT_MS)) << "the record was not completed";
        engine.StopModules(false, false);
        ASSERT_TRUE(engine.WaitEnded(WAIT_MS));
        ASSERT_EQ(engine.GetProcessors().size(), 1u);
        auto* processor = dynamic_cast<DataProcessorRecord*>(engine.GetProcessors()[0]);
        ASSERT_NE(processor, nullptr);
        recordPath = processor->GetRecordPath();
        recordName = processor->GetRecordingName();
        EXPECT_TRUE(processor->GetErrors().empty());
        engine.Close();
    }
    // The live buffer holds each recorded channel's last block.
    {
        auto& live = dynamic_cast<DataBufferRecord&>(*buffer);
        std::lock_guard guard(live.Mutex());
        EXPECT_EQ(live.CountLiveAc(), 2u);
        EXPECT_EQ(live.Live().ac[0].samples.size(), 8192u);
        EXPECT_EQ(live.Live().ac[1].channel, 2u);
        EXPECT_FALSE(live.Live().waitingForTrigger);
        EXPECT_GT(live.Live().ac[1].maximum, live.Live().ac[0].maximum);
    }

    const std::filesystem::path folder =
        std::filesystem::path(platform::WideToUtf8(recordPath)) / platform::WideToUtf8(recordName);
    const std::string result = RunCapture(python + " " + KM7_SOURCE_DIR + "/tests/projects/check_record.py " +
                                          KM7_SOURCE_DIR + "/tools/read_record.py '" + folder.string() + "' 0,2 2>&1");
    ASSERT_EQ(result.rfind("blocks=", 0), 0u) << result;
    EXPECT_EQ(Field(result, "groups"), 1024) << result;
    EXPECT_EQ(Field(result, "rate"), 32768) << result;
    // 0.75 minutes of 0.25-second blocks, the first 120 of them the history before the trigger.
    EXPECT_EQ(Field(result, "blocks"), 180) << result;
    EXPECT_EQ(Field(result, "first_mark_block"), 120) << result;
    // The record is named after the engine's first block; the record starts 30 s before the
    // trigger block (signal block 151 or 152), so a whole number of blocks, at most 32, after it.
    const std::uint64_t start = static_cast<std::uint64_t>(Field(result, "start"));
    bool named = false;
    for (std::uint64_t k = 0; k <= 32 && !named; ++k) {
        named = recordName == DataProcessorRecord::RecordNameOfTime(start - k * 2'500'000ull);
    }
    EXPECT_TRUE(named) << platform::WideToUtf8(recordName) << " " << start;
    DataProcessorRecord::SetRecordFolder(L"");
    slot->channels = ChannelGroupSettings();
}
