#include "jobs/RecordProcessor.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "platform/WideText.hpp"
#include "processors/DataProcessorRecord.hpp"
#include "processors/ProcessorFactory.hpp"
#include "projects/ProjectRecorder.hpp"
#include "projects/RecordReader.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "storage/SampleEncoder.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"

#include "TestPaths.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

using namespace k6120;

namespace {

constexpr double FS = 65536.0;
constexpr std::size_t MODULE_BLOCK = 4096;
constexpr std::size_t RECORD_BLOCK = 8192;
constexpr std::uint64_t START = 0x01DA6E0000000000ull;

class Timing : public DataProcessorTiming {
public:
    void GetTiming(std::uint64_t& t, std::int32_t& b) const override
    {
        t = time;
        b = -60;
    }
    double GetChannelSpeed(std::uint32_t) const override { return 0.0; }
    const ProcessorChannelStatus& GetChannelStatus() const override { return status; }
    double GetDcValue(std::uint32_t) const override { return 0.0; }
    std::uint64_t time = START;
    ProcessorChannelStatus status;
};

// The i-th sample of recorded channel c of a record block (groups of 8 frames of every channel,
// 3 bytes each, then a tacho byte; the 16-byte trailer at the end), in mV.
double SampleOf(const std::vector<std::uint8_t>& block, std::size_t channels, std::size_t c, std::size_t i)
{
    const std::size_t group = i / 8;
    const std::size_t frame = i % 8;
    const std::size_t at = group * (channels * 8 * 3 + 1) + (frame * channels + c) * 3;
    return DecodePcmSample(&block[at], RECORD_FULL_SCALE, 3);
}

class RecordProcessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetInstrument().InitCnt(1, 1);
        ModuleSlot* slot = GetInstrument().GetModule(0);
        m_saved = slot->channels.acSensors;
        slot->channels.acSensors[0].sensitivity = 50.0f;
        slot->channels.acSensors[2].sensitivity = 10.0f;
        m_folder = m_temp.Path() / "Měření čerpadla";
        std::filesystem::create_directories(m_folder);
        DataProcessorRecord::SetRecordFolder(platform::Utf8ToWide(m_folder.string()));
        DataProcessorRecord::SetRecordName(L"");
    }
    void TearDown() override
    {
        GetInstrument().GetModule(0)->channels.acSensors = m_saved;
        DataProcessorRecord::SetRecordFolder(L"");
    }

    // A record measurement of channels 0 and 2 of `minutes` length with the given start.
    bool Start(float minutes, KM7_RecorderTrigger start, float level, float pretrig = 0.0f,
               IRecorderProject* ownRecord = nullptr)
    {
        DataCellTypeParam s;
        s.dataType = DATA_TYPE_RECORD;
        s.baseDataType = DATA_TYPE_RECORD;
        s.LoadKindDefaults();
        s.block.record.signalSource.acEnabled = {1, 0, 1, 0};
        s.block.record.signalSource.dcEnabled = {0, 0, 0, 0};
        s.block.record.signalSource.speedEnabled = 0;
        s.block.record.signalSource.sampleRate = static_cast<std::int32_t>(fs);
        s.block.record.recordSettings.pretrig = pretrig;
        s.block.record.recordSettings.recordLength = minutes;
        s.block.record.recordSettings.startOfRec = start;
        s.block.record.recordSettings.trigLevel = level;
        s.block.record.recordSettings.trigChannel = 0;
        buffer = DataBuffer::CreateByType(s.dataType, 4, s);
        buffer->GetLiveSettings() = s;
        buffer->GetDefinition().id = 2;
        dynamic_cast<DataBufferRecord&>(*buffer).recorder = ownRecord;
        processor = CreateDataProcessor(*buffer, false);
        record = dynamic_cast<DataProcessorRecord*>(processor.get());
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        if (record == nullptr || !processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr)) {
            return false;
        }
        router.Setup(fs, true);
        return processor->VisitInputs(&timing, router);
    }

    // Module blocks of `moduleBlock` samples of channels 0 and 2 (and 1 when given), with the
    // trigger marks when given.
    void Feed(const std::vector<double>& a, const std::vector<double>& b, const std::vector<std::uint8_t>* marks = nullptr,
              const std::vector<double>* c1 = nullptr)
    {
        for (std::size_t start = 0; start < a.size(); start += moduleBlock) {
            const auto count = static_cast<std::int32_t>(std::min(moduleBlock, a.size() - start));
            router.StartBlock({a.data() + start, c1 != nullptr ? c1->data() + start : nullptr, b.data() + start, nullptr},
                              marks != nullptr ? marks->data() + start : nullptr, count, 0.0);
            do {
                processor->ProcessSample();
            } while (router.Step());
            processor->AfterBlock();
            timing.time += static_cast<std::uint64_t>(count) * 10'000'000ull / static_cast<std::uint64_t>(fs);
        }
    }

    double fs = FS;
    std::size_t moduleBlock = MODULE_BLOCK;

    km7test::TempDir m_temp;
    std::filesystem::path m_folder;
    std::array<SensorSettings, 4> m_saved;
    std::unique_ptr<DataBuffer> buffer;
    std::unique_ptr<DataProcessor> processor;
    DataProcessorRecord* record = nullptr;
    Timing timing;
    ChannelRouter router;
};

}  // namespace

TEST_F(RecordProcessorTest, RegisteredWriterIsGoneWithItsRegistrations)
{
    {
        const auto registrations = RegisterRecordWriter();
        EXPECT_TRUE(GetRecordHooks().NewRecordWriter.IsSet());
        EXPECT_TRUE(GetRecordHooks().NewRecorderProject.IsSet());
        EXPECT_TRUE(GetRecordHooks().CreateRecorderProject.IsSet());
    }
    EXPECT_FALSE(GetRecordHooks().NewRecordWriter.IsSet());
}

// Five record blocks of two sines go through the processor in module blocks of half a record
// block; the record's length (0.36 s) asks for three, which read back sample for sample.
TEST_F(RecordProcessorTest, ARecordedSineReadsBackSampleForSample)
{
    const auto registrations = RegisterRecordWriter();
    ASSERT_TRUE(Start(0.006f, RECORDER_TRIGGER_FREERUN, 1.0f));
    const std::size_t n = 5 * RECORD_BLOCK;
    std::vector<double> a(n);
    std::vector<double> b(n);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = 200.0 * std::sin(2.0 * std::numbers::pi * 50.0 * static_cast<double>(i) / FS);
        b[i] = 900.0 * std::cos(2.0 * std::numbers::pi * 120.0 * static_cast<double>(i) / FS);
    }
    Feed(a, b);
    EXPECT_TRUE(processor->IsComplete());
    EXPECT_TRUE(processor->IsResultReady());
    EXPECT_TRUE(record->GetErrors().empty());
    EXPECT_EQ(record->GetRecordingName(), DataProcessorRecord::RecordNameOfTime(START));
    {
        auto& r = dynamic_cast<DataBufferRecord&>(*buffer);
        std::lock_guard guard(r.Mutex());
        EXPECT_EQ(r.Record().recordedTime, static_cast<std::int64_t>(3 * RECORD_BLOCK * 10'000'000ull / 65536));
    }

    RecordReader reader;
    ASSERT_TRUE(reader.Open(record->GetRecordPath(), record->GetRecordingName(), false));
    ASSERT_EQ(reader.GetBlockCount(), 3u);
    platform::FileTime time;
    std::int32_t bias = 0;
    reader.GetRecordStartTime(time, bias);
    EXPECT_EQ(time.ticks, START);
    EXPECT_EQ(bias, -60);
    EXPECT_TRUE(reader.IsAcChannelOn(0));
    EXPECT_FALSE(reader.IsAcChannelOn(1));
    EXPECT_TRUE(reader.IsAcChannelOn(2));
    EXPECT_EQ(reader.GetHeader().trigger.recordLength, 0.006f);

    // One code step of the 3-byte codes at 13800 mV.
    const double step = RECORD_FULL_SCALE / 8388607.0;
    const std::size_t blockSize = static_cast<std::size_t>(k6120::RecordFormat::GetBlockSize(reader.GetHeader().info));
    std::vector<std::uint8_t> bytes(blockSize);
    ASSERT_TRUE(reader.StartPlayback(0));
    for (std::size_t blockIndex = 0; blockIndex < 3; ++blockIndex) {
        ASSERT_TRUE(reader.ReadNextBlock(bytes.data(), static_cast<std::uint32_t>(blockSize)));
        reader.AdvancePosition();
        EXPECT_TRUE(IsValidBlockTrailer(std::span<const std::uint8_t>(bytes).last(16)));
        for (std::size_t i = 0; i < RECORD_BLOCK; ++i) {
            const std::size_t k = blockIndex * RECORD_BLOCK + i;
            const double first = SampleOf(bytes, 2, 0, i);
            const double second = SampleOf(bytes, 2, 1, i);
            if (std::abs(first - a[k] * 50.0) > step || std::abs(second - b[k] * 10.0) > step) {
                FAIL() << "sample " << k << ": " << first << " / " << a[k] * 50.0 << ", " << second << " / "
                       << b[k] * 10.0;
            }
        }
    }
    reader.Stop();
}

// An amplitude trigger at a negative level fires on a falling crossing only: a signal that
// rises through -2 leaves the record waiting; the record begins with the block in which it falls
// through -2, and the live buffer says whether it waits.
TEST_F(RecordProcessorTest, ANegativeLevelFiresOnAFallingCrossingOnly)
{
    const auto registrations = RegisterRecordWriter();
    moduleBlock = RECORD_BLOCK;
    ASSERT_TRUE(Start(0.0f, RECORDER_TRIGGER_AMPLITUDE, -2.0f));
    auto& live = dynamic_cast<DataBufferRecord&>(*buffer);
    // Block 0 and 1: a ramp from -5 up to 0; block 2: flat at 0; block 3: falling to -5.
    const std::size_t n = 5 * RECORD_BLOCK;
    std::vector<double> a(n, 0.0);
    std::vector<double> b(n, 0.0);
    for (std::size_t i = 0; i < 2 * RECORD_BLOCK; ++i) {
        a[i] = -5.0 + 5.0 * static_cast<double>(i) / (2.0 * RECORD_BLOCK);
    }
    for (std::size_t i = 3 * RECORD_BLOCK; i < 4 * RECORD_BLOCK; ++i) {
        a[i] = -5.0 * static_cast<double>(i - 3 * RECORD_BLOCK) / RECORD_BLOCK;
    }
    for (std::size_t i = 4 * RECORD_BLOCK; i < n; ++i) {
        a[i] = -5.0;
    }
    Feed(std::vector<double>(a.begin(), a.begin() + 3 * RECORD_BLOCK), std::vector<double>(b.begin(), b.begin() + 3 * RECORD_BLOCK));
    {
        std::lock_guard guard(live.Mutex());
        EXPECT_TRUE(live.Live().waitingForTrigger);
        EXPECT_EQ(live.Live().recordedTime, 0);
    }
    Feed(std::vector<double>(a.begin() + 3 * RECORD_BLOCK, a.end()), std::vector<double>(b.begin() + 3 * RECORD_BLOCK, b.end()));
    {
        std::lock_guard guard(live.Mutex());
        EXPECT_FALSE(live.Live().waitingForTrigger);
        EXPECT_EQ(live.Live().recordedTime, static_cast<std::int64_t>(2 * RECORD_BLOCK * 10'000'000ull / 65536));
    }
    processor->FreeWorkArrays();

    RecordReader reader;
    ASSERT_TRUE(reader.Open(record->GetRecordPath(), record->GetRecordingName(), false));
    ASSERT_EQ(reader.GetBlockCount(), 2u);
    platform::FileTime time;
    std::int32_t bias = 0;
    reader.GetRecordStartTime(time, bias);
    EXPECT_EQ(time.ticks, START + 3 * RECORD_BLOCK * 10'000'000ull / 65536);
    const std::size_t blockSize = static_cast<std::size_t>(k6120::RecordFormat::GetBlockSize(reader.GetHeader().info));
    std::vector<std::uint8_t> bytes(blockSize);
    ASSERT_TRUE(reader.StartPlayback(0));
    ASSERT_TRUE(reader.ReadNextBlock(bytes.data(), static_cast<std::uint32_t>(blockSize)));
    EXPECT_NEAR(SampleOf(bytes, 2, 0, 0), 0.0, 1e-2);
    EXPECT_NEAR(SampleOf(bytes, 2, 0, RECORD_BLOCK - 1), -5.0 * 50.0, 0.1);
    reader.Stop();
}

namespace {

// A python interpreter with numpy, or empty.
std::string ProcessorNumpyPython()
{
    for (const std::string& candidate : {km7test::Python3(), std::string("/usr/bin/python3")}) {
        if (!candidate.empty() && std::system((candidate + " -c 'import numpy' >/dev/null 2>&1").c_str()) == 0) {
            return candidate;
        }
    }
    return {};
}

// Runs check_record.py over a record folder; its last output line, or "FAIL ..." text.
std::string CheckRecord(const std::string& python, const std::filesystem::path& folder, const std::string& channels)
{
    const std::string command = python + " " + KM7_SOURCE_DIR + "/tests/projects/check_record.py " + KM7_SOURCE_DIR +
                                "/tools/read_record.py '" + folder.string() + "' " + channels + " 2>&1";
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
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

}  // namespace

// External trigger, 0.5 minute of pre-trigger at 1-second blocks: the history holds 30 blocks.
// 45 blocks wait (the ring wraps), the trigger comes in block 45, and 230 blocks follow. The
// record holds the 30 blocks before the trigger, oldest first, and starts 30 s before the
// trigger block; its blocks count on through 256; channel 1, which the module delivers but the
// measurement does not select, is not in it; python reads it back.
TEST_F(RecordProcessorTest, AnExternalTriggerRecordBeginsWithItsPreTriggerHistory)
{
    const std::string python = ProcessorNumpyPython();
    if (python.empty()) {
        GTEST_SKIP() << "no python3 with numpy";
    }
    const auto registrations = RegisterRecordWriter();
    fs = 8192.0;
    moduleBlock = 8192;
    ASSERT_TRUE(Start(0.0f, RECORDER_TRIGGER_EXTERNAL, 1.0f, 0.5f));
    const std::size_t blocks = 276;
    const std::size_t n = blocks * 8192;
    std::vector<double> a(n);
    std::vector<double> b(n);
    std::vector<double> c1(n, 3.0);
    std::vector<std::uint8_t> marks(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // Each block its own level, so that the order of the blocks shows in the record.
        const double level = static_cast<double>(i / 8192);
        a[i] = level + 2.0 * std::sin(2.0 * std::numbers::pi * 50.0 * static_cast<double>(i) / 8192.0);
        b[i] = -level + 0.5 * std::cos(2.0 * std::numbers::pi * 7.0 * static_cast<double>(i) / 8192.0);
    }
    marks[45 * 8192 + 1000] = 1;
    Feed(a, b, &marks, &c1);
    processor->FreeWorkArrays();

    const std::filesystem::path folder =
        std::filesystem::path(platform::WideToUtf8(record->GetRecordPath())) / platform::WideToUtf8(record->GetRecordingName());
    const std::string result = CheckRecord(python, folder, "0,2");
    ASSERT_EQ(result.rfind("blocks=", 0), 0u) << result;
    EXPECT_NE(result.find("blocks=261 "), std::string::npos) << result;
    const std::uint64_t triggerBlock = START + 45ull * 10'000'000ull;
    EXPECT_NE(result.find("start=" + std::to_string(triggerBlock - 30ull * 10'000'000ull) + " "), std::string::npos)
        << result;
    // The ring was written oldest first: the first recorded block is block 15 of the signal.
    EXPECT_NE(result.find("first_counter=15"), std::string::npos) << result;

    RecordReader reader;
    ASSERT_TRUE(reader.Open(record->GetRecordPath(), record->GetRecordingName(), false));
    ASSERT_EQ(reader.GetBlockCount(), 261u);
    const std::size_t blockSize = static_cast<std::size_t>(k6120::RecordFormat::GetBlockSize(reader.GetHeader().info));
    std::vector<std::uint8_t> bytes(blockSize);
    ASSERT_TRUE(reader.StartPlayback(0));
    for (std::size_t k = 0; k < 32; ++k) {
        ASSERT_TRUE(reader.ReadNextBlock(bytes.data(), static_cast<std::uint32_t>(blockSize)));
        // Sample 0 of signal block 15 + k: level (15 + k) in units, 50 mV per unit.
        EXPECT_NEAR(SampleOf(bytes, 2, 0, 0), 50.0 * static_cast<double>(15 + k), 1e-2) << k;
    }
    reader.Stop();
}

// Before the history has filled, the start moves back only by the time buffered: a trigger in
// block 10 of a 30-block history gives a record of 10 + 1 blocks starting at the signal's start.
TEST_F(RecordProcessorTest, AnEarlyTriggerMovesTheStartBackOnlyByTheBufferedTime)
{
    const auto registrations = RegisterRecordWriter();
    fs = 8192.0;
    moduleBlock = 8192;
    ASSERT_TRUE(Start(0.0f, RECORDER_TRIGGER_EXTERNAL, 1.0f, 0.5f));
    const std::size_t n = 11 * 8192;
    std::vector<double> a(n, 1.0);
    std::vector<std::uint8_t> marks(n, 0);
    marks[10 * 8192 + 5] = 1;
    Feed(a, a, &marks);
    processor->FreeWorkArrays();
    RecordReader reader;
    ASSERT_TRUE(reader.Open(record->GetRecordPath(), record->GetRecordingName(), false));
    EXPECT_EQ(reader.GetBlockCount(), 11u);
    platform::FileTime time;
    std::int32_t bias = 0;
    reader.GetRecordStartTime(time, bias);
    EXPECT_EQ(time.ticks, START);
}

// The live buffer holds each recorded channel's last block (in mV, as recorded) with its minimum
// and maximum, and keeps the latches of a fault that is gone.
TEST_F(RecordProcessorTest, TheLiveBufferHoldsTheLastBlockAndTheLatches)
{
    const auto registrations = RegisterRecordWriter();
    moduleBlock = RECORD_BLOCK;
    ASSERT_TRUE(Start(0.0f, RECORDER_TRIGGER_FREERUN, 1.0f));
    std::vector<double> a(RECORD_BLOCK);
    std::vector<double> b(RECORD_BLOCK);
    for (std::size_t i = 0; i < RECORD_BLOCK; ++i) {
        a[i] = std::sin(static_cast<double>(i) * 0.01);
        b[i] = 2.0 + static_cast<double>(i) * 1e-3;
    }
    timing.status.faultA[2] = true;
    timing.status.faultB[0] = true;
    Feed(std::vector<double>(RECORD_BLOCK, 0.5), std::vector<double>(RECORD_BLOCK, 0.5));
    timing.status = ProcessorChannelStatus{};
    Feed(a, b);

    auto& live = dynamic_cast<DataBufferRecord&>(*buffer);
    {
        std::lock_guard guard(live.Mutex());
        const RecordLive& l = live.Live();
        EXPECT_EQ(live.CountLiveAc(), 2u);
        EXPECT_EQ(live.CountLiveDc(), 0u);
        EXPECT_FALSE(live.HasLiveSpeed());
        ASSERT_TRUE(l.ac[0].on);
        ASSERT_TRUE(l.ac[1].on);
        EXPECT_EQ(l.ac[0].channel, 0u);
        EXPECT_EQ(l.ac[1].channel, 2u);
        ASSERT_EQ(l.ac[0].samples.size(), RECORD_BLOCK);
        const double step = RECORD_FULL_SCALE / 8388607.0;
        double low = 1e300;
        double high = -1e300;
        for (std::size_t i = 0; i < RECORD_BLOCK; ++i) {
            ASSERT_NEAR(l.ac[0].samples[i], a[i] * 50.0, step) << i;
            ASSERT_NEAR(l.ac[1].samples[i], b[i] * 10.0, step) << i;
            low = std::min(low, l.ac[0].samples[i]);
            high = std::max(high, l.ac[0].samples[i]);
        }
        EXPECT_EQ(l.ac[0].minimum, low);
        EXPECT_EQ(l.ac[0].maximum, high);
        EXPECT_FALSE(l.ac[1].icpError);
        EXPECT_TRUE(l.ac[1].icpLatch);
        EXPECT_FALSE(l.ac[0].overload);
        EXPECT_TRUE(l.ac[0].overloadLatch);
        EXPECT_FALSE(l.ac[0].icpLatch);
        EXPECT_FALSE(l.waitingForTrigger);
        EXPECT_TRUE(l.newData);
    }
    processor->FreeWorkArrays();
    RecordReader reader;
    ASSERT_TRUE(reader.Open(record->GetRecordPath(), record->GetRecordingName(), false));
    EXPECT_EQ(reader.GetTail().groups[3], (std::array<std::uint8_t, 4>{0, 0, 1, 0}));
    EXPECT_EQ(reader.GetTail().groups[4], (std::array<std::uint8_t, 4>{1, 0, 0, 0}));
}

// Set-ups the writer refuses or survives: a rate of 0 gives no history and no length (and no
// division by zero); a history that cannot be allocated fails the set-up.
TEST(RecordProcessorSetupTest, AZeroRateAndAnImpossibleHistory)
{
    RecordWriterSetup setup;
    setup.sampleRate = 0.0;
    setup.settings.acEnabled = {1, 0, 0, 0};
    setup.trigger.startOfRec = RECORDER_TRIGGER_EXTERNAL;
    setup.trigger.pretrig = 1.0f;
    setup.trigger.recordLength = 1.0f;
    {
        RecordProcessor writer;
        EXPECT_TRUE(writer.Setup(setup));
        EXPECT_EQ(writer.GetBlockDuration(), 0u);
        EXPECT_EQ(writer.GetHistoryBlocks(), 0u);
    }
    setup.sampleRate = 65536.0;
    setup.trigger.pretrig = 1.0e12f;
    {
        RecordProcessor writer;
        EXPECT_FALSE(writer.Setup(setup));
        EXPECT_EQ(writer.GetHistoryBlocks(), 0u);
    }
    setup.trigger.pretrig = 0.5f;
    setup.sampleRate = 8192.0;
    setup.groupsPerBlock = 1024;
    {
        RecordProcessor writer;
        EXPECT_TRUE(writer.Setup(setup));
        EXPECT_EQ(writer.GetBlockDuration(), 10'000'000u);
        EXPECT_EQ(writer.GetHistoryBlocks(), 30u);
    }
}

// A recording folder that cannot be made inside the records folder: reported, nothing claimed.
TEST_F(RecordProcessorTest, AnUncreatableRecordingIsReportedAndLeavesNoRecord)
{
    const auto registrations = RegisterRecordWriter();
    DataProcessorRecord::SetRecordName(L"Pump 3");
    ASSERT_TRUE(Start(0.006f, RECORDER_TRIGGER_FREERUN, 1.0f));
    // A file where the recording's folder would go.
    std::filesystem::path blocker = m_folder / "records" / "Records_00002" / "Pump 3";
    std::filesystem::create_directories(blocker.parent_path());
    {
        std::ofstream(blocker) << "not a record";
    }
    std::vector<double> a(2 * RECORD_BLOCK, 1.0);
    Feed(a, a);
    EXPECT_FALSE(record->IsRecording());
    EXPECT_FALSE(processor->IsResultReady());
    EXPECT_NE(record->GetLastError(), 0);
    ASSERT_FALSE(record->GetErrors().empty());
    EXPECT_NE(record->GetErrors()[0].find(L"not created"), std::wstring::npos);
    {
        auto& r = dynamic_cast<DataBufferRecord&>(*buffer);
        std::lock_guard guard(r.Mutex());
        EXPECT_EQ(r.Record().recordedTime, 0);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(blocker));
}

// Channel warnings of the recorded blocks end up in the record's tail: a sensor-supply fault
// the module reported and a channel driven beyond the record's full scale.
TEST_F(RecordProcessorTest, ChannelWarningsGoIntoTheTail)
{
    const auto registrations = RegisterRecordWriter();
    ASSERT_TRUE(Start(0.001f, RECORDER_TRIGGER_FREERUN, 1.0f));
    timing.status.faultA[2] = true;
    // 300 units at 50 mV per unit: 15000 mV, beyond 13800.
    std::vector<double> a(RECORD_BLOCK, 300.0);
    std::vector<double> b(RECORD_BLOCK, 1.0);
    Feed(a, b);
    ASSERT_TRUE(processor->IsResultReady());

    RecordReader reader;
    ASSERT_TRUE(reader.Open(record->GetRecordPath(), record->GetRecordingName(), false));
    const RecordTail& tail = reader.GetTail();
    EXPECT_EQ(tail.groups[3], (std::array<std::uint8_t, 4>{0, 0, 1, 0}));
    EXPECT_EQ(tail.groups[4], (std::array<std::uint8_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(tail.groups[5], (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

namespace {

// A writer over a record of its own, fed module blocks of 32 samples directly.
struct DirectRecord {
    bool Open(RecordWriterSetup setup)
    {
        setup.live = &live;
        return CreateRecorderProject(dir.Wide(), L"direct") == 0 && project.Open(dir.Wide(), L"direct") == 0 &&
               writer.Setup(setup) && writer.SetProject(&project);
    }
    static RecordWriterSetup Setup()
    {
        RecordWriterSetup setup;
        setup.sampleRate = 65536.0;
        setup.recordRate = 65536.0;
        setup.groupsPerBlock = 4;
        setup.settings.acEnabled = {1, 0, 0, 0};
        setup.settings.dcEnabled = {1, 0, 0, 0};
        setup.settings.speedEnabled = 0;
        setup.sensors[0].sensitivity = 100.0f;
        return setup;
    }
    bool Feed(double value, double dc, std::span<const std::uint8_t> status)
    {
        RecordBlockView view;
        view.count = 32;
        view.channels[0] = samples;
        std::fill(samples.begin(), samples.end(), value);
        view.dcValues[0] = dc;
        view.status = status;
        return writer.Process(view);
    }
    std::vector<std::uint8_t> File(const char* name) const
    {
        return km7test::ReadAllBytes(dir.Path() / "direct" / name);
    }

    km7test::TempDir dir;
    ProjectRecorder project;
    DataBufferRecord live;
    RecordProcessor writer;
    std::vector<double> samples = std::vector<double>(32, 0.0);
};

}  // namespace

// The device status of the module's block goes behind the groups with the record's own counter;
// a second set-up (the module restarted) restarts the counter and clears byte 0 of the next
// block's status, so that a reader sees the break.
TEST(RecordProcessorStatusTest, TheDeviceStatusAndTheRestartMark)
{
    DirectRecord r;
    ASSERT_TRUE(r.Open(DirectRecord::Setup()));
    std::array<std::uint8_t, 16> status{'K', 'M', '7', 0x55, 0x01, 0x02, 0x80, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0};
    for (int b = 0; b < 3; ++b) {
        ASSERT_TRUE(r.Feed(1.0, 0.0, status));
    }
    ASSERT_TRUE(r.writer.Setup(DirectRecord::Setup()));
    for (int b = 0; b < 2; ++b) {
        ASSERT_TRUE(r.Feed(1.0, 0.0, status));
    }
    r.writer.WriteTail();
    const std::vector<std::uint8_t> data = r.File("data");
    const std::size_t blockSize = (24 + 1) * 4 + 16;
    ASSERT_EQ(data.size(), 5 * blockSize);
    const std::uint8_t counters[] = {0, 1, 2, 0, 1};
    for (std::size_t b = 0; b < 5; ++b) {
        SCOPED_TRACE(b);
        const std::uint8_t* head = data.data() + b * blockSize + blockSize - 16;
        EXPECT_EQ(head[0], b == 3 ? 0 : 'K');
        EXPECT_EQ(head[1], 'M');
        EXPECT_EQ(head[3], counters[b]);
        EXPECT_EQ(head[6], 0x80);
        EXPECT_EQ(head[7], 0x12);
        std::uint8_t check = 0;
        for (int i = 0; i < 15; ++i) {
            check ^= head[i];
        }
        EXPECT_EQ(head[15], check);
    }
}

// Preview values beyond the float range saturate at the largest float; the DC place keeps the
// block's value and latches its overload.
TEST(RecordProcessorStatusTest, PreviewValuesSaturate)
{
    DirectRecord r;
    ASSERT_TRUE(r.Open(DirectRecord::Setup()));
    ASSERT_TRUE(r.Feed(2.0, 1e300, {}));
    ASSERT_TRUE(r.Feed(-3.0, -1e300, {}));
    r.writer.WriteTail();
    const std::vector<std::uint8_t> bytes = r.File("preview");
    ASSERT_EQ(bytes.size(), 2u * 3u * sizeof(float));
    float preview[6];
    std::memcpy(preview, bytes.data(), sizeof preview);
    EXPECT_EQ(preview[0], FLT_MAX);
    EXPECT_EQ(preview[3], -FLT_MAX);
    // 2 and -3 units at 100 mV per unit, on the code grid.
    EXPECT_NEAR(preview[1], 200.0f, 1e-3f);
    EXPECT_EQ(preview[1], preview[2]);
    EXPECT_NEAR(preview[4], -300.0f, 1e-3f);
    std::lock_guard guard(r.live.Mutex());
    EXPECT_EQ(r.live.CountLiveDc(), 1u);
    EXPECT_EQ(r.live.Live().dc[0].value, -1e300);
}

// The measurement's rate limit below the module's rate: the record takes the limit, and its
// blocks the module's group count at that rate.
TEST_F(RecordProcessorTest, TheRateLimitSetsTheRecordsRateAndGroups)
{
    const auto registrations = RegisterRecordWriter();
    moduleBlock = RECORD_BLOCK;
    fs = 65536.0;
    ASSERT_TRUE(Start(0.0f, RECORDER_TRIGGER_FREERUN, 1.0f));
    // The limit is set after Start's default of the module's rate: prepare again with it.
    buffer->GetLiveSettings().block.record.signalSource.sampleRate = 16384;
    router.Clear();
    router.Setup(fs, true);
    ASSERT_TRUE(processor->VisitInputs(&timing, router));
    std::vector<double> a(4 * RECORD_BLOCK);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = std::sin(2.0 * std::numbers::pi * 100.0 * static_cast<double>(i) / fs);
    }
    Feed(a, a);
    processor->FreeWorkArrays();
    RecordReader reader;
    ASSERT_TRUE(reader.Open(record->GetRecordPath(), record->GetRecordingName(), false));
    EXPECT_EQ(reader.GetHeader().info.format.sampleRate, 16384);
    EXPECT_EQ(reader.GetHeader().info.groupsPerBlock, 256u);
    EXPECT_GE(reader.GetBlockCount(), 3u);
}

// A buffer that brings its own open record (the recorder screen's) has it written in place: no
// record folder of the processor's own is made, the record's other files stay, its header
// takes the run's settings, and its blocks read back.
TEST_F(RecordProcessorTest, ABufferWithItsOwnOpenRecordIsWrittenInPlace)
{
    const auto registrations = RegisterRecordWriter();
    const std::filesystem::path recorder = m_temp.Path() / "KM7recorder";
    std::filesystem::create_directories(recorder);
    const std::wstring folder = platform::Utf8ToWide(recorder.string());
    ASSERT_EQ(CreateRecorderProject(folder, L"Own"), 0);
    std::ofstream(recorder / "Own" / "notices.txt") << "kept";
    ProjectRecorder own;
    ASSERT_EQ(own.Open(folder, L"Own"), 0);
    // The processor's record folder is not needed (and not made) for such a buffer.
    DataProcessorRecord::SetRecordFolder(platform::Utf8ToWide((m_temp.Path() / "absent").string()));
    ASSERT_TRUE(Start(0.006f, RECORDER_TRIGGER_FREERUN, 1.0f, 0.0f, &own));
    const std::size_t n = 5 * RECORD_BLOCK;
    std::vector<double> a(n);
    std::vector<double> b(n);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = 200.0 * std::sin(2.0 * std::numbers::pi * 50.0 * static_cast<double>(i) / FS);
        b[i] = 100.0;
    }
    Feed(a, b);
    EXPECT_TRUE(processor->IsComplete());
    EXPECT_TRUE(processor->IsResultReady());
    EXPECT_TRUE(record->GetErrors().empty());
    EXPECT_TRUE(record->GetRecordPath().empty());
    EXPECT_FALSE(std::filesystem::exists(m_temp.Path() / "absent"));
    EXPECT_TRUE(std::filesystem::is_empty(m_folder));
    processor.reset();
    EXPECT_EQ(own.GetBlockCount(), 3u);
    EXPECT_FLOAT_EQ(own.GetHeader().trigger.recordLength, 0.006f);
    own.Close();
    EXPECT_TRUE(std::filesystem::exists(recorder / "Own" / "notices.txt"));
    RecordReader reader;
    ASSERT_TRUE(reader.Open(folder, L"Own", false));
    ASSERT_EQ(reader.GetBlockCount(), 3u);
}
