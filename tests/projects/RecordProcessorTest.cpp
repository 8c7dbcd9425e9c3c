#include "jobs/RecordProcessor.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "platform/WideText.hpp"
#include "processors/DataProcessorRecord.hpp"
#include "processors/ProcessorFactory.hpp"
#include "projects/RecordReader.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "storage/SampleEncoder.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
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
    bool Start(float minutes, KM7_RecorderTrigger start, float level)
    {
        DataCellTypeParam s;
        s.dataType = DATA_TYPE_RECORD;
        s.baseDataType = DATA_TYPE_RECORD;
        s.LoadKindDefaults();
        s.block.record.signalSource.acEnabled = {1, 0, 1, 0};
        s.block.record.signalSource.dcEnabled = {0, 0, 0, 0};
        s.block.record.signalSource.speedEnabled = 0;
        s.block.record.signalSource.sampleRate = 65536;
        s.block.record.recordSettings.recordLength = minutes;
        s.block.record.recordSettings.startOfRec = start;
        s.block.record.recordSettings.trigLevel = level;
        s.block.record.recordSettings.trigChannel = 0;
        buffer = DataBuffer::CreateByType(s.dataType, 4, s);
        buffer->GetLiveSettings() = s;
        buffer->GetDefinition().id = 2;
        processor = CreateDataProcessor(*buffer, false);
        record = dynamic_cast<DataProcessorRecord*>(processor.get());
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        if (record == nullptr || !processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr)) {
            return false;
        }
        router.Setup(FS, true);
        return processor->VisitInputs(&timing, router);
    }

    void Feed(const std::vector<double>& a, const std::vector<double>& b)
    {
        for (std::size_t start = 0; start < a.size(); start += MODULE_BLOCK) {
            const auto count = static_cast<std::int32_t>(std::min(MODULE_BLOCK, a.size() - start));
            router.StartBlock({a.data() + start, nullptr, b.data() + start, nullptr}, nullptr, count, 0.0);
            do {
                processor->ProcessSample();
            } while (router.Step());
            processor->AfterBlock();
            timing.time += static_cast<std::uint64_t>(count) * 10'000'000ull / static_cast<std::uint64_t>(FS);
        }
    }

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

// An amplitude start records from the first sample that reaches the level; the record's start
// time is that sample's.
TEST_F(RecordProcessorTest, AmplitudeStartBeginsAtTheFirstSampleOverTheLevel)
{
    const auto registrations = RegisterRecordWriter();
    ASSERT_TRUE(Start(0.001f, RECORDER_TRIGGER_AMPLITUDE, 1.0f));
    const std::size_t n = 3 * RECORD_BLOCK;
    const std::size_t onset = 5000;
    std::vector<double> a(n, 0.25);
    std::vector<double> b(n, 0.0);
    for (std::size_t i = onset; i < n; ++i) {
        a[i] = 1.0 + static_cast<double>(i - onset) * 1e-3;
    }
    Feed(a, b);
    EXPECT_TRUE(processor->IsResultReady());

    RecordReader reader;
    ASSERT_TRUE(reader.Open(record->GetRecordPath(), record->GetRecordingName(), false));
    ASSERT_EQ(reader.GetBlockCount(), 1u);
    platform::FileTime time;
    std::int32_t bias = 0;
    reader.GetRecordStartTime(time, bias);
    const double expected = static_cast<double>(START) + static_cast<double>(onset) * 1e7 / FS;
    EXPECT_NEAR(static_cast<double>(time.ticks), expected, 1.0);
    const std::size_t blockSize = static_cast<std::size_t>(k6120::RecordFormat::GetBlockSize(reader.GetHeader().info));
    std::vector<std::uint8_t> bytes(blockSize);
    ASSERT_TRUE(reader.StartPlayback(0));
    ASSERT_TRUE(reader.ReadNextBlock(bytes.data(), static_cast<std::uint32_t>(blockSize)));
    EXPECT_NEAR(SampleOf(bytes, 2, 0, 0), 50.0, 1e-2);
    EXPECT_NEAR(SampleOf(bytes, 2, 0, 10), (1.0 + 10e-3) * 50.0, 1e-2);
    reader.Stop();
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
