#include "projects/RecordReader.hpp"

#include "analysis/SpeedSource.hpp"
#include "engine/KM7Device.hpp"
#include "instrument/Instrument.hpp"
#include "sources/SignalSourceRec.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>

using namespace k6120;

namespace {

constexpr std::uint64_t READER_START_TIME = 0x01DC000000000000ull;

// Keeps the largest magnitude and the count of the samples the engine hands to a channel.
class PeakListener : public SignalAnalysis::AcSignalListener {
public:
    void Setup(const ChannelGroupSettings&, double) override {}
    void Reset() override {}
    void OnBlock(const double* samples, int n) override
    {
        std::lock_guard guard(m_lock);
        for (int i = 0; i < n; ++i) {
            peak = std::max(peak, std::abs(samples[i]));
        }
        count += n;
    }
    std::mutex m_lock;
    double peak = 0.0;
    int count = 0;
};

class RecordReaderTest : public ::testing::Test {
protected:
    // Channel 2 only, 65536 Hz: `blocks` blocks of a 6900 mV sine of 128 samples a period.
    void Record(std::size_t blocks)
    {
        k6120::RecordInfo info;
        info.format.acEnabled = {0, 1, 0, 0};
        info.format.dcEnabled = {0, 0, 0, 0};
        info.format.speedEnabled = 0;
        info.format.sampleRate = 65536;
        info.sensors[1].sensitivity = 50.0f;
        ASSERT_EQ(CreateRecorderProject(m_dir.Wide(), m_name), 0);
        ProjectRecorder recorder;
        ASSERT_EQ(recorder.Open(m_dir.Wide(), m_name), 0);
        ASSERT_EQ(recorder.StartRecordingAt(info, READER_START_TIME, -60), 0);
        const std::size_t samples = k6120::RecordFormat::GetSamplesPerBlock(info);
        for (std::size_t b = 0; b < blocks; ++b) {
            std::vector<double> values(samples);
            for (std::size_t i = 0; i < samples; ++i) {
                values[i] = 6900.0 * std::sin(2.0 * std::numbers::pi * static_cast<double>(b * samples + i) / 128.0);
            }
            const std::vector<std::vector<double>> channels{values};
            std::vector<std::uint8_t> block;
            ASSERT_TRUE(BuildRecordBlock(info, channels, {}, static_cast<std::uint8_t>(b), block));
            ASSERT_TRUE(recorder.WriteData(block.data(), static_cast<std::uint32_t>(block.size())));
        }
        ASSERT_EQ(recorder.StopRecording(RecordTail{}), 0);
    }

    km7test::TempDir m_dir;
    const std::wstring m_name = L"2026_01_02_03_04_05_006";
};

}  // namespace

TEST_F(RecordReaderTest, OpensTheRecordersRecordWithItsHeader)
{
    Record(3);
    RecordReader reader;
    ASSERT_TRUE(reader.Open(m_dir.Wide(), m_name, true));
    EXPECT_TRUE(reader.HasFlag());
    EXPECT_EQ(reader.GetBlockCount(), 3u);
    EXPECT_FALSE(reader.IsTrailerFirst());
    const ::RecordInfo& info = reader.GetRecordInfo();
    EXPECT_EQ(info.sampleRate, 65536u);
    EXPECT_EQ(info.acOn, (std::array<std::uint8_t, 4>{0, 1, 0, 0}));
    EXPECT_EQ(info.tachoOn, 0);
    EXPECT_EQ(::RecordFormat::GetBlockSize(info), 1024 * 25 + 16);
    EXPECT_TRUE(reader.IsAcChannelOn(1));
    EXPECT_FALSE(reader.IsAcChannelOn(0));
    EXPECT_EQ(reader.GetAcChannel(1)->sensitivity, 50.0f);
    platform::FileTime time;
    std::int32_t bias = 0;
    reader.GetRecordStartTime(time, bias);
    EXPECT_EQ(time.ticks, READER_START_TIME);
    EXPECT_EQ(bias, -60);

    RecordReader missing;
    EXPECT_FALSE(missing.Open(m_dir.Wide(), L"no such record", false));
}

TEST_F(RecordReaderTest, ARecordedSineMeasuresItsAmplitudeThroughTheEngine)
{
    Record(4);
    auto reader = std::make_unique<RecordReader>();
    ASSERT_TRUE(reader->Open(m_dir.Wide(), m_name, false));
    GetInstrument().InitCnt(1, 1);
    ModuleSlot* slot = GetInstrument().GetModule(0);
    ASSERT_NE(slot, nullptr);
    slot->kind = SourceKind::Record;
    slot->record = std::move(reader);
    {
        KM7Device device;
        int code = 0;
        KM7Device::ErrorList errors;
        ASSERT_TRUE(device.CreateSignalSource(slot, false, 0, false, code, errors));
        DeviceSetup& request = device.GetSourceRequest();
        request.sampleRate = 65536;
        request.acOn = {0, 1, 0, 0};
        auto peak = std::make_shared<PeakListener>();
        device.AddAcListener(1, peak);
        ASSERT_TRUE(device.StartMeasLoop());
        ASSERT_TRUE(device.WaitLoopEnded(60'000));
        device.StopMeasLoop();
        EXPECT_EQ(device.GetStatus()->GetErrorCode(), 0);
        std::lock_guard guard(peak->m_lock);
        EXPECT_EQ(peak->count, 4 * 8192);
        // 6900 mV at 50 mV per unit.
        EXPECT_NEAR(peak->peak, 138.0, 138.0 * 1e-5);
    }
    slot->record.reset();
    slot->kind = SourceKind::Hardware;
}
