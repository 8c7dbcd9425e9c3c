/*
 * Checks the base class of the measurement buffers through TestBuffer, a minimal waveform that
 * supplies only the virtual methods. TakeBlock fills the values and hands over a header; with a
 * data file open the base appends the block, and a second buffer that opens the same folder
 * rebuilds the history and loads the values back. DataBufferFileTest gives each test its own
 * folder with an empty data file, and DamagedDataFileTest adds ways to spoil that file. The
 * writing buffer is often closed by the end of a scope before the file is read, because closing
 * can still write a pending block. The remaining tests need no file and check settings, summaries,
 * status bits and conditions in memory.
 */
#include "buffers/DataBuffer.hpp"

#include "buffers/IntervalClock.hpp"
#include "storage/FileErrorCode.hpp"
#include "PythonDataFileReader.hpp"
#include "support/TempDir.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

using namespace k6120;

namespace {

// The file name in DataPathName and the "--point 7" argument of the python reader repeat this
// number, so all three must change together.
constexpr std::uint32_t DATA_BUFFER_POINT = 7;
// Tests add small offsets to this time, so that each block has its own stamp and can be told apart
// by it.
constexpr std::uint64_t DATA_BUFFER_T0 = 133500000000000000ULL;

// A waveform kind reduced to what the base needs: one array of n doubles stored as 8n bytes,
// read back from the data file, and a condition on its first value.
class TestBuffer : public DataBuffer {
public:
    // The order matters: the line count is worked out from the settings, and Resize needs that
    // line count to make the value array.
    explicit TestBuffer(const DataCellTypeParam& settings, std::uint32_t pointId = DATA_BUFFER_POINT)
    {
        m_definition.id = pointId;
        m_definition.content.itemKind = ItemContent::MEASUREMENT;
        GetLiveSettings() = settings;
        m_liveHeader.lineCount = SettingsLineCount(settings);
        ResetChannels();
        m_abscissaKind = ABSCISSA_TIME;
        m_valueIds = {1};
        Resize(m_liveHeader.lineCount);
    }
    // Closing has to happen here and not in the base destructor. It may write a pending block and
    // fill the summary through virtual methods, which reach this class and its values only while
    // they still exist.
    ~TestBuffer() override { CloseDataFile(); }

    // Grows but does not shrink the storage. Growing can move the values, so the pointer list is
    // set anew on each call.
    void Resize(std::int32_t n) override
    {
        if (n > static_cast<std::int32_t>(m_values.size()))
            m_values.resize(static_cast<std::size_t>(n));
        m_valueArrays = {m_values.data()};
    }
    std::int32_t DataSize(std::int32_t n) const override { return 8 * n; }
    void CopyTo(DataBufferOld&) override {}
    void CopyFrom(const DataBufferOld&) override {}
    // Reports a byte count only after a successful write; on failure `written` stays 0. Eight
    // lines give 64 bytes.
    bool Save(Stream& stream, std::uint32_t& written) override
    {
        const auto n = static_cast<std::uint32_t>(m_liveHeader.lineCount);
        written = 0;
        if (!stream.Write(m_values.data(), 8 * n))
            return false;
        written = 8 * n;
        return true;
    }
    // Takes the line count from the stored size and not from the settings: 64 bytes give 8 values.
    // The array is resized before the copy so that the block fits.
    bool LoadBlock(std::size_t index) override
    {
        BlockReader reader;
        if (!ReadStoredBlock(index, reader))
            return false;
        const std::size_t n = reader.Size() / 8;
        Resize(static_cast<std::int32_t>(n));
        std::memcpy(m_values.data(), reader.Data().data(), n * 8);
        return true;
    }
    void ResetKind() override { std::fill(m_values.begin(), m_values.end(), 0.0); }
    bool SetCondition(const ConditionRecord& condition) override
    {
        StoreCondition(condition);
        return true;
    }
    // The base does the common part of the check; the function passed in says which value the
    // condition is tested on, here the first one.
    bool CheckCondition(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags) override
    {
        return CheckConditionWith(ignoreIcp, ignoreOverloads, flags,
            [this](const ConditionRecord& c) { return ConditionHolds(c, m_values.at(0)); });
    }
    void FillSummary(ReadingSummary& summary) const override
    {
        // The speed comes from the header and lands in values[0], so the first sample is found in
        // values[1] of the summary.
        summary = MakeReadingSummary(m_liveHeader, m_values.at(0), NoValue(), NoValue());
    }
    // A stored waveform keeps no values in the history: its speed stands in as value 1.
    void FillSummaryFrom(ReadingSummary& summary, const BlockEntry& entry) const override
    {
        summary = MakeReadingSummary(entry.header, entry.header.speed, NoValue(), NoValue());
    }

    std::vector<double> m_values;
    // For the value-array test: a second list and leading values.
    void SetArrays(std::vector<double*> first, std::vector<double*> second, std::int32_t leading)
    {
        // The pointers are kept as given, so the caller's arrays must outlive their use. A later
        // Resize replaces the first list.
        m_valueArrays = std::move(first);
        m_secondValueArrays = std::move(second);
        m_leadingValues = leading;
    }
};

// The type is set before the defaults, which belong to a kind, and the sample count after them so
// that it stands.
DataCellTypeParam WaveSettings(std::int32_t samples = 8)
{
    DataCellTypeParam settings;
    settings.dataType = DATA_TYPE_TIME;
    settings.LoadKindDefaults();
    settings.block.time.numSamples = samples;
    return settings;
}

// The line count decides how many values Save writes, so it should match the buffer's settings: 8
// lines for the default WaveSettings.
BlockHeader Header(std::uint64_t time, std::int32_t lines, std::uint32_t status = 0)
{
    BlockHeader header;
    header.Init();
    header.pointId = DATA_BUFFER_POINT;
    header.timeStamp = time;
    header.startTime = time;
    header.lineCount = lines;
    header.speed = 25.0;
    header.status = status;
    return header;
}

// Puts a block with values base, base + 1, ... into the buffer and hands it over.
bool TakeBlock(TestBuffer& buffer, std::uint64_t time, double base, bool counting = true)
{
    // The values must be in place before the header is handed over, since that call may write the
    // block at once. With `counting` false the block stays pending and is written when the file is
    // closed.
    for (std::size_t i = 0; i < buffer.m_values.size(); ++i)
        buffer.m_values[i] = base + static_cast<double>(i);
    return buffer.SetBlockHeader(Header(time, 8), counting, true);
}

// Stands in for the project: it holds at most one definition and notes each call, so a test can
// check what the buffer reported and in which order.
class FakeAnalyser : public ProjectAnalyserLink {
public:
    const MeasDefinition* FindRecord(std::uint32_t pointId) const override
    {
        return record && record->id == pointId ? record.get() : nullptr;
    }
    void SetPointLimits(std::uint32_t pointId, const Json::Value& pointLimits, const Json::Value& projectLimits) override
    {
        (void)projectLimits;
        limitsPoint = pointId;
        limits = pointLimits;
    }
    // Empty until a test sets it; FindRecord then answers null, as for a point that the project
    // does not know.
    std::unique_ptr<MeasDefinition> record;
    std::uint32_t limitsPoint = 0;
    Json::Value limits;
    std::int32_t UpdateRecord(const MeasDefinition& definition, std::int32_t flag) override
    {
        updates.push_back(flag);
        // Copies the state byte at the time of the call, so later changes to the definition do not
        // alter what the test sees.
        lastState = definition.content.settings.flags;
        return 0;
    }
    std::int32_t ClearPointData(MeasDefinition& definition, bool keepSummary, bool dropPrevious) override
    {
        (void)dropPrevious;
        cleared = true;
        kept = keepSummary;
        definition.content.settings.flags = 0;
        return 0;
    }
    std::vector<std::int32_t> updates;
    std::uint8_t lastState = 0;
    bool cleared = false;
    bool kept = false;
};

// Each test gets its own temporary folder, so blocks stored by one test cannot show up in another.
class DataBufferFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty data file is opened for live appending like a fresh point of a project.
        km7test::WriteAllBytes(Folder() / DataPathName(), {});
    }
    std::filesystem::path Folder() const { return m_dir.Path(); }
    std::filesystem::path DataPath() const { return m_dir.Path() / DataPathName(); }
    static std::string DataPathName() { return "Data_00007.bin"; }

    // Serves for writing and for reading back. The sensor record is set before the first block is
    // taken, so 42.5 is what gets stored with it.
    std::unique_ptr<TestBuffer> OpenBuffer()
    {
        auto buffer = std::make_unique<TestBuffer>(WaveSettings());
        SensorSettings sensor;
        sensor.sensitivity = 42.5f;
        buffer->SetSensor(0, sensor);
        EXPECT_TRUE(buffer->OpenDataFile(m_dir.Wide(), m_dir.Wide()));
        return buffer;
    }

    km7test::TempDir m_dir;
};

TEST_F(DataBufferFileTest, LiveBlocksReachTheFileAndTheHistoryAfterReopening)
{
    {
        auto buffer = OpenBuffer();
        ASSERT_TRUE(buffer->GetDataFile().IsOpen());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(TakeBlock(*buffer, DATA_BUFFER_T0 + 1000 * i, 10.0 * i));
        // The first live block has taken the settings into the file, and with the file open
        // nothing is left to save.
        EXPECT_TRUE(buffer->FileHasSettings());
        EXPECT_FALSE(buffer->IsUnsaved());
    }
    auto reopened = OpenBuffer();
    ASSERT_EQ(reopened->GetHistory().Count(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const BlockEntry& entry = reopened->GetHistory().At(i);
        EXPECT_EQ(entry.header.timeStamp, DATA_BUFFER_T0 + 1000 * i);
        // Eight doubles of 8 bytes.
        EXPECT_EQ(entry.header.dataBytes, 64);
        // The sensor record stored with the first block holds for every later one.
        ASSERT_EQ(entry.channels.sensors.size(), 1U);
        EXPECT_EQ(entry.channels.sensors[0].sensitivity, 42.5f);
        ASSERT_TRUE(reopened->LoadBlock(i));
        // Block i starts at 10 * i and rises by one per sample, so its last value is 10 * i + 7;
        // the first and last together show that the whole array came back.
        EXPECT_EQ(reopened->m_values[0], 10.0 * static_cast<double>(i));
        EXPECT_EQ(reopened->m_values[7], 10.0 * static_cast<double>(i) + 7.0);
    }
}

TEST_F(DataBufferFileTest, ChangedSensorIsStoredWithTheNextBlock)
{
    {
        auto buffer = OpenBuffer();
        ASSERT_TRUE(TakeBlock(*buffer, DATA_BUFFER_T0, 1.0));
        SensorSettings sensor = buffer->GetSensor(0);
        sensor.sensitivity = 7.0f;
        buffer->SetSensor(0, sensor);
        ASSERT_TRUE(TakeBlock(*buffer, DATA_BUFFER_T0 + 10, 2.0));
    }
    auto reopened = OpenBuffer();
    ASSERT_EQ(reopened->GetHistory().Count(), 2U);
    // The history gives each block the records that held when it was stored, so the change must
    // not reach back to the first block.
    EXPECT_EQ(reopened->GetHistory().At(0).channels.sensors[0].sensitivity, 42.5f);
    EXPECT_EQ(reopened->GetHistory().At(1).channels.sensors[0].sensitivity, 7.0f);
}

TEST_F(DataBufferFileTest, PendingBlockIsWrittenWhenTheBufferGoes)
{
    {
        auto buffer = OpenBuffer();
        // Taken while not counting: the block is pending and the file is still empty. The end of
        // the scope destroys the buffer, and the block must then be on disc.
        ASSERT_TRUE(TakeBlock(*buffer, DATA_BUFFER_T0, 1.0, false));
        EXPECT_TRUE(buffer->IsPending());
        EXPECT_EQ(std::filesystem::file_size(DataPath()), 0U);
    }
    auto reopened = OpenBuffer();
    EXPECT_EQ(reopened->GetHistory().Count(), 1U);
}

TEST_F(DataBufferFileTest, ClosingRecordsTheReadingInTheProject)
{
    FakeAnalyser analyser;
    auto buffer = OpenBuffer();
    buffer->SetAnalyser(&analyser);
    ASSERT_TRUE(TakeBlock(*buffer, DATA_BUFFER_T0, 4.0));
    buffer->CloseDataFile();
    // Closing reports the reading once, as a change of the extras and not of the definition.
    ASSERT_EQ(analyser.updates, std::vector<std::int32_t>{ProjectAnalyserLink::UPDATE_EXTRAS});
    EXPECT_EQ(analyser.lastState, 1);
    const ReadingSummary& summary = buffer->GetMeasSettings().currentValues;
    EXPECT_TRUE(summary.IsUsable());
    EXPECT_EQ(summary.time, DATA_BUFFER_T0);
    EXPECT_EQ(summary.values[0], 25.0);  // speed
    EXPECT_EQ(summary.values[1], 4.0);
}

TEST_F(DataBufferFileTest, CloneReadsThroughItsOwnDescriptor)
{
    auto source = OpenBuffer();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(TakeBlock(*source, DATA_BUFFER_T0 + 1000 * i, 100.0 * i));
    // Opening the file again reads its three blocks into the history, which is then handed to the
    // clone.
    ASSERT_TRUE(source->OpenDataFile(m_dir.Wide(), m_dir.Wide()));
    ASSERT_EQ(source->GetHistory().Count(), 3U);

    auto clone = std::make_unique<TestBuffer>(WaveSettings());
    source->ShareStoredBlocks(*clone);
    EXPECT_TRUE(clone->SharesDataFile());
    ASSERT_EQ(clone->GetHistory().Count(), 3U);
    // The source stays the one writer; the clone has a read-only descriptor of its own, so its
    // reads do not move the source's file position.
    EXPECT_TRUE(clone->GetDataFile().IsReadOnly());

    // The source goes on appending while the clone reads an older block.
    ASSERT_TRUE(TakeBlock(*source, DATA_BUFFER_T0 + 5000, 900.0));
    ASSERT_TRUE(clone->LoadBlock(1));
    EXPECT_EQ(clone->m_values[0], 100.0);

    // The source dies first: the clone's descriptor stays open and readable.
    source.reset();
    ASSERT_TRUE(clone->LoadBlock(2));
    // Block 2 starts at 200, so its sample 3 is 203.
    EXPECT_EQ(clone->m_values[3], 203.0);

    auto again = OpenBuffer();
    // Three blocks from the start and the one appended while the clone was alive.
    EXPECT_EQ(again->GetHistory().Count(), 4U);
}

TEST_F(DataBufferFileTest, CloneDestroyedFirstLeavesTheSourceWriting)
{
    auto source = OpenBuffer();
    ASSERT_TRUE(TakeBlock(*source, DATA_BUFFER_T0, 1.0));
    {
        TestBuffer clone(WaveSettings());
        // The clone goes at the end of this scope and closes its own descriptor. The next block
        // shows that the source can still append through its descriptor.
        source->ShareStoredBlocks(clone);
    }
    ASSERT_TRUE(TakeBlock(*source, DATA_BUFFER_T0 + 10, 2.0));
    source.reset();
    auto reopened = OpenBuffer();
    EXPECT_EQ(reopened->GetHistory().Count(), 2U);
}

TEST_F(DataBufferFileTest, CloneIsOfTheDefinitionsKindAndSharesTheHistory)
{
    auto source = OpenBuffer();
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(TakeBlock(*source, DATA_BUFFER_T0 + 1000 * i, 10.0 * i));
    ASSERT_TRUE(source->OpenDataFile(m_dir.Wide(), m_dir.Wide()));
    // TestBuffer does not override Clone, so the base makes the new buffer from the definition's
    // kind. It is not a TestBuffer, so the checks use the base interface.
    const auto clone = source->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetHistory().Count(), 2U);
    EXPECT_EQ(clone->GetLiveSettings().dataType, source->GetLiveSettings().dataType);
}

TEST_F(DataBufferFileTest, CloneOfAKindReadsTheStoredBlocksOnItsOwn)
{
    MeasDefinition definition = MeasDefinition::Default();
    definition.id = DATA_BUFFER_POINT;
    definition.content.itemKind = ItemContent::MEASUREMENT;
    definition.content.settings.definition = WaveSettings();
    // A real kind made from a definition, not TestBuffer, so its own LoadBlock and Save are put to
    // work here.
    std::unique_ptr<DataBuffer> source = DataBuffer::Create(&definition, nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->OpenDataFile(m_dir.Wide(), m_dir.Wide()));
    // The main array must have room for eight samples before the lambda below fills it.
    source->Resize(8);
    ASSERT_NE(source->GetMainArray(), nullptr);
    const auto take = [&source](std::uint64_t time, double base) {
        double* samples = source->GetMainArray();
        for (int j = 0; j < 8; ++j)
            samples[j] = base + j;
        return source->SetBlockHeader(Header(time, 8), true, true);
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(take(DATA_BUFFER_T0 + 1000 * i, 100.0 * i));
    ASSERT_TRUE(source->OpenDataFile(m_dir.Wide(), m_dir.Wide()));

    std::unique_ptr<DataBuffer> clone = source->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->SharesDataFile());
    // The clone gets the stored blocks but not the source's live one, so it counts as empty until
    // a block is selected.
    EXPECT_FALSE(clone->IsFilled());
    ASSERT_EQ(clone->GetHistory().Count(), 3U);

    ASSERT_TRUE(take(DATA_BUFFER_T0 + 5000, 900.0));  // the source keeps measuring
    // After the selection GetMainArray gives the stored block's values: 100 is the first value of
    // block 1, although the source now holds the block that begins with 900.
    ASSERT_TRUE(clone->SelectBlock(1));
    EXPECT_EQ(clone->GetMainArray()[0], 100.0);
    source.reset();
    ASSERT_TRUE(clone->SelectBlock(2));
    EXPECT_EQ(clone->GetMainArray()[3], 203.0);
}

TEST_F(DataBufferFileTest, DeleteLastBlockLeavesNoGapForTheNextBlock)
{
    FakeAnalyser analyser;
    auto buffer = OpenBuffer();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(TakeBlock(*buffer, DATA_BUFFER_T0 + 1000 * i, 10.0 * i));
    ASSERT_TRUE(buffer->OpenDataFile(m_dir.Wide(), m_dir.Wide()));
    buffer->SetAnalyser(&analyser);
    // The newest block begins here, so this must be the file's length once that block is cut off.
    const std::int64_t newestOffset = buffer->GetHistory().At(2).blockOffset;

    ASSERT_TRUE(buffer->DeleteLastBlock(DATA_BUFFER_T0 + 2000, m_dir.Wide()));
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(DataPath())), newestOffset);
    EXPECT_EQ(buffer->GetHistory().Count(), 2U);
    // Deleting a block changes the shown reading, so the project hears of it once.
    EXPECT_EQ(analyser.updates.size(), 1U);
    // The summaries now describe the newest remaining block and the one before it.
    EXPECT_EQ(buffer->GetMeasSettings().currentValues.time, DATA_BUFFER_T0 + 1000);
    ASSERT_TRUE(buffer->GetMeasSettings().bufferValues);
    EXPECT_EQ(buffer->GetMeasSettings().bufferValues->time, DATA_BUFFER_T0);

    ASSERT_TRUE(TakeBlock(*buffer, DATA_BUFFER_T0 + 3000, 30.0));
    buffer.reset();
    auto reopened = OpenBuffer();
    ASSERT_EQ(reopened->GetHistory().Count(), 3U);
    EXPECT_EQ(reopened->GetHistory().At(2).header.timeStamp, DATA_BUFFER_T0 + 3000);
    // The new block starts exactly where the deleted one did. A gap would stop a reader that goes
    // from block to block.
    EXPECT_EQ(reopened->GetHistory().At(2).blockOffset, newestOffset);
    ASSERT_TRUE(reopened->LoadBlock(2));
    EXPECT_EQ(reopened->m_values[0], 30.0);
}

TEST_F(DataBufferFileTest, DeleteLastBlockWithAnOlderTimeChangesNothing)
{
    auto buffer = OpenBuffer();
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(TakeBlock(*buffer, DATA_BUFFER_T0 + 1000 * i, 1.0));
    ASSERT_TRUE(buffer->OpenDataFile(m_dir.Wide(), m_dir.Wide()));
    const auto size = std::filesystem::file_size(DataPath());
    // Neither time is the newest block's stamp, T0 + 1000: the first belongs to the older block,
    // the second is one tick too late. No match is not a failure, so the call returns true and
    // cuts nothing.
    EXPECT_TRUE(buffer->DeleteLastBlock(DATA_BUFFER_T0, m_dir.Wide()));
    EXPECT_TRUE(buffer->DeleteLastBlock(DATA_BUFFER_T0 + 1001, m_dir.Wide()));
    EXPECT_EQ(buffer->GetHistory().Count(), 2U);
    EXPECT_EQ(std::filesystem::file_size(DataPath()), size);
}

TEST_F(DataBufferFileTest, DeleteLastBlockFailsWhenTheFileCannotBeCut)
{
    auto source = OpenBuffer();
    ASSERT_TRUE(TakeBlock(*source, DATA_BUFFER_T0, 1.0));
    ASSERT_TRUE(source->OpenDataFile(m_dir.Wide(), m_dir.Wide()));
    TestBuffer clone(WaveSettings());
    source->ShareStoredBlocks(clone);
    // A clone reads only: its history and the file stay as they are.
    EXPECT_FALSE(clone.DeleteLastBlock(DATA_BUFFER_T0, m_dir.Wide()));
    EXPECT_EQ(clone.GetHistory().Count(), 1U);
    EXPECT_GT(std::filesystem::file_size(DataPath()), 0U);
}

TEST_F(DataBufferFileTest, SaveBlockStoresAnUnsavedBlockWithItsRecords)
{
    // With the file gone, SaveBlock has to create it.
    std::filesystem::remove(DataPath());
    FakeAnalyser analyser;
    TestBuffer buffer(WaveSettings());
    buffer.SetAnalyser(&analyser);
    ASSERT_TRUE(TakeBlock(buffer, DATA_BUFFER_T0, 5.0));
    EXPECT_TRUE(buffer.IsUnsaved());  // no data file was open
    // The time given here replaces the header's stamp in the stored block, so T0 + 77 is expected
    // below and not T0.
    ASSERT_TRUE(buffer.SaveBlock(m_dir.Wide(), DATA_BUFFER_T0 + 77, m_dir.Wide()));
    EXPECT_FALSE(buffer.IsUnsaved());
    EXPECT_EQ(analyser.updates.size(), 1U);
    ASSERT_TRUE(buffer.SaveBlock(m_dir.Wide(), DATA_BUFFER_T0 + 99, m_dir.Wide()));  // nothing unsaved: no second block

    auto reopened = OpenBuffer();
    ASSERT_EQ(reopened->GetHistory().Count(), 1U);
    EXPECT_EQ(reopened->GetHistory().At(0).header.timeStamp, DATA_BUFFER_T0 + 77);
    // A block saved on its own carries its sensor record, so the file can be read without help
    // from earlier blocks.
    EXPECT_EQ(reopened->GetHistory().At(0).channels.sensors.size(), 1U);
}

// A block taken over from another measurement (its header names that one) is stored as this
// point's own, so the file still reads to its end.
TEST_F(DataBufferFileTest, ABlockOfAnotherMeasurementIsStoredAsThisPointsOwn)
{
    // With the file open the block is appended when it is taken, and SaveBlock then has nothing
    // left to do. Without it SaveBlock does the writing. Both ways must end with two blocks.
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "saved on its own");
        // Both passes share one folder, so the blocks of the first must go before the second.
        km7test::WriteAllBytes(DataPath(), {});
        {
            TestBuffer buffer(WaveSettings());
            if (live) {
                ASSERT_TRUE(buffer.OpenDataFile(m_dir.Wide(), m_dir.Wide()));
            }
            BlockHeader header = Header(DATA_BUFFER_T0, 8);
            // The header names point 8, while the buffer belongs to point 7.
            header.pointId = DATA_BUFFER_POINT + 1;
            ASSERT_TRUE(buffer.SetBlockHeader(header, true, true));
            ASSERT_TRUE(buffer.SaveBlock(m_dir.Wide(), DATA_BUFFER_T0, m_dir.Wide()));
            ASSERT_TRUE(TakeBlock(buffer, DATA_BUFFER_T0 + 10, 2.0));
            ASSERT_TRUE(buffer.SaveBlock(m_dir.Wide(), DATA_BUFFER_T0 + 10, m_dir.Wide()));
        }
        auto reopened = OpenBuffer();
        EXPECT_EQ(reopened->GetDataFileError(), 0);
        ASSERT_EQ(reopened->GetHistory().Count(), 2U);
        EXPECT_EQ(reopened->GetHistory().At(0).header.pointId, DATA_BUFFER_POINT);
    }
}

TEST_F(DataBufferFileTest, SaveBlockWhileTheFileIsOpenKeepsLaterBlocks)
{
    {
        TestBuffer buffer(WaveSettings());
        ASSERT_TRUE(TakeBlock(buffer, DATA_BUFFER_T0, 1.0));  // taken before the file was opened
        ASSERT_TRUE(buffer.OpenDataFile(m_dir.Wide(), m_dir.Wide()));
        ASSERT_TRUE(buffer.IsUnsaved());
        // This save goes to the same file that is open for live blocks. The two live blocks taken
        // next must land behind the saved one and not on top of it.
        ASSERT_TRUE(buffer.SaveBlock(m_dir.Wide(), DATA_BUFFER_T0, m_dir.Wide()));
        ASSERT_TRUE(TakeBlock(buffer, DATA_BUFFER_T0 + 10, 2.0));
        ASSERT_TRUE(TakeBlock(buffer, DATA_BUFFER_T0 + 20, 3.0));
    }
    auto reopened = OpenBuffer();
    ASSERT_EQ(reopened->GetHistory().Count(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(reopened->LoadBlock(i));
        // The blocks begin with 1, 2 and 3 in the order they were taken, so a lost or overwritten
        // block shows as a wrong value.
        EXPECT_EQ(reopened->m_values[0], 1.0 + static_cast<double>(i));
    }
}

TEST_F(DataBufferFileTest, FailedAppendIsReportedAndNotedOnTheClock)
{
    // A device that refuses every write stands in for a full disc.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "/dev/full not available";
    std::filesystem::remove(DataPath());
    // On Linux /dev/full can be opened but answers each write with "no space left", so the open
    // succeeds and the append is what fails.
    std::filesystem::create_symlink("/dev/full", DataPath());
    // The clock is shared by the whole program, so the flag is cleared before the test and again
    // at its end to keep other tests apart from it.
    GetIntervalClock().SetWriteFailed(false);
    auto buffer = OpenBuffer();
    ASSERT_TRUE(buffer->GetDataFile().IsOpen());
    EXPECT_FALSE(TakeBlock(*buffer, DATA_BUFFER_T0, 1.0));
    EXPECT_TRUE(GetIntervalClock().WriteFailed());
    // The settings would have gone out with this first block. They must not be marked as stored,
    // or a later block would be written without them.
    EXPECT_FALSE(buffer->FileHasSettings());
    // The block stays the buffer's current block.
    EXPECT_TRUE(buffer->IsFilled());
    EXPECT_EQ(buffer->GetCurrentHeader().timeStamp, DATA_BUFFER_T0);
    GetIntervalClock().SetWriteFailed(false);
}

// A point's file as a point gathers it: three live blocks (the first with its records), then one
// saved on its own with its settings and sensor record. Each block's offsets, and the file size.
struct StoredFile {
    // Start of each block's header. When block k is the first damaged one, offsets[k] is also
    // where the kept bytes end.
    std::vector<std::int64_t> offsets;
    // Start of each block's values, behind the header and the records stored with it.
    std::vector<std::int64_t> dataOffsets;
    std::int64_t size = 0;
};

// The members are public because the damage functions in the case table reach them through a
// DamagedDataFileTest reference, which protected access from a test's derived class does not
// allow.
class DamagedDataFileTest : public DataBufferFileTest {
public:
    // Uses EXPECT and not ASSERT, because an ASSERT can leave only a function that returns
    // nothing. The blocks begin with 0, 10, 20 and 30, which ExpectNewBlockAfterKept relies on.
    StoredFile WriteFourBlocks()
    {
        StoredFile stored;
        // Called once per case in the same folder, so the data file and the side file of the case
        // before are cleared first.
        km7test::WriteAllBytes(DataPath(), {});
        std::filesystem::remove(SidePath());
        {
            auto buffer = OpenBuffer();
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(TakeBlock(*buffer, DATA_BUFFER_T0 + 1000 * i, 10.0 * i));
        }
        {
            // This buffer does not open the file itself, so the fourth block takes the path of a
            // save on its own and brings its own records.
            TestBuffer saver(WaveSettings());
            EXPECT_TRUE(TakeBlock(saver, DATA_BUFFER_T0 + 3000, 30.0));
            EXPECT_TRUE(saver.SaveBlock(m_dir.Wide(), DATA_BUFFER_T0 + 3000, m_dir.Wide()));
        }
        auto reopened = OpenBuffer();
        for (const BlockEntry& entry : reopened->GetHistory().Entries()) {
            stored.offsets.push_back(entry.blockOffset);
            stored.dataOffsets.push_back(entry.dataOffset);
        }
        stored.size = static_cast<std::int64_t>(std::filesystem::file_size(DataPath()));
        EXPECT_EQ(stored.offsets.size(), 4U);
        return stored;
    }
    std::filesystem::path SidePath() const { return m_dir.Path() / "Data_00007.bin.damaged"; }
    // Replaces bytes in place and keeps the file's length. The check stops a wrong offset from
    // writing past the content.
    void Overwrite(std::int64_t at, const std::vector<unsigned char>& bytes)
    {
        auto content = km7test::ReadAllBytes(DataPath());
        ASSERT_LE(at + static_cast<std::int64_t>(bytes.size()), static_cast<std::int64_t>(content.size()));
        std::copy(bytes.begin(), bytes.end(), content.begin() + at);
        km7test::WriteAllBytes(DataPath(), content);
    }
    void Cut(std::int64_t size) { std::filesystem::resize_file(DataPath(), static_cast<std::uintmax_t>(size)); }

    // After a new reading: the blocks kept, then the new one right after the last whole block.
    void ExpectNewBlockAfterKept(std::size_t kept, std::int64_t keptEnd, double newValue)
    {
        TestBuffer reader(WaveSettings());
        EXPECT_TRUE(reader.OpenDataFile(m_dir.Wide(), m_dir.Wide()));
        EXPECT_EQ(reader.GetDataFileError(), 0);
        const DataBufferHistory& history = reader.GetHistory();
        ASSERT_EQ(history.Count(), kept + 1);
        for (std::size_t i = 0; i < kept; ++i) {
            ASSERT_TRUE(reader.LoadBlock(i));
            EXPECT_EQ(reader.m_values[0], 10.0 * static_cast<double>(i)) << i;
        }
        // No gap and no leftover bytes: the new block begins where the first damaged one began.
        EXPECT_EQ(history.At(kept).blockOffset, keptEnd);
        ASSERT_TRUE(reader.LoadBlock(kept));
        EXPECT_EQ(reader.m_values[0], newValue);
    }
};

// Damage of every sort costs only the blocks from the damaged one on; they are kept in the side
// file, the error is reported, and a new reading, live or saved on its own, lands right after
// the last whole block.
TEST_F(DamagedDataFileTest, DamageKeepsTheWholeBlocksAndNewReadingsFollowThem)
{
    struct Case {
        const char* name;
        std::size_t kept;    // whole blocks before the damage
        bool openResult;     // a header cut short by the end of the file still reads as the end
        DataBufferHistory::ScanEnd end;
        // A plain function pointer, so the lambdas below cannot capture; they get the fixture and
        // the block offsets as arguments.
        void (*damage)(DamagedDataFileTest&, const StoredFile&);
    };
    // `kept` counts the whole blocks before the damage, not all that are whole: with changed bytes
    // in block 1, blocks 2 and 3 are lost to the history too, and one block is kept.
    const Case cases[] = {
        {"cut inside a block header", 3, true, DataBufferHistory::ScanEnd::CutHeader,
            [](DamagedDataFileTest& t, const StoredFile& f) { t.Cut(f.offsets[3] + 60); }},
        {"cut inside a block body", 2, false, DataBufferHistory::ScanEnd::Damaged,
            [](DamagedDataFileTest& t, const StoredFile& f) { t.Cut(f.dataOffsets[2] + 20); }},
        {"changed bytes in the middle", 1, false, DataBufferHistory::ScanEnd::Damaged,
            [](DamagedDataFileTest& t, const StoredFile& f) { t.Overwrite(f.offsets[1], {0xff, 0xff, 0xff, 0xff}); }},
        {"torn last block", 3, false, DataBufferHistory::ScanEnd::Damaged,
            [](DamagedDataFileTest& t, const StoredFile& f) { t.Cut(f.offsets[3] + BLOCK_HEADER_SIZE + 30); }},
        {"changed bytes and the last third cut", 2, false, DataBufferHistory::ScanEnd::Damaged,
            [](DamagedDataFileTest& t, const StoredFile& f) {
                t.Overwrite(f.offsets[2] + 57, {0xff, 0xff, 0xff, 0x7f});  // data bytes far past the end
                // The cut must fall behind the third block's header, so that the header is read
                // whole and its false data size is what the scan meets.
                ASSERT_GT(f.size * 2 / 3, f.offsets[2] + BLOCK_HEADER_SIZE);
                t.Cut(f.size * 2 / 3);
            }},
    };
    for (const Case& c : cases) {
        for (const bool live : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (live ? ", live reading" : ", reading saved on its own"));
            // Each run starts from a new file, since both the damage and the following save change
            // it.
            const StoredFile stored = WriteFourBlocks();
            c.damage(*this, stored);
            const auto damaged = km7test::ReadAllBytes(DataPath());
            // The start of the first block that is not kept. With three kept blocks this is
            // offsets[3], the end of the third one.
            const std::int64_t keptEnd = stored.offsets[c.kept];
            // Taken from the damaged file before any buffer opens it. The side file must later
            // hold exactly these bytes, from the first bad block to the end.
            const std::vector<unsigned char> tail(damaged.begin() + keptEnd, damaged.end());
            const double newValue = 90.0;
            if (live) {
                TestBuffer buffer(WaveSettings());
                // Opening moves the damaged tail aside at once. The result may be false although
                // the whole blocks are in the history and the buffer can go on, so callers cannot
                // take false to mean that there is no data.
                EXPECT_EQ(buffer.OpenDataFile(m_dir.Wide(), m_dir.Wide()), c.openResult);
                ASSERT_EQ(buffer.GetHistory().Count(), c.kept);
                EXPECT_EQ(buffer.GetHistory().LastScanEnd(), c.end);
                EXPECT_EQ(buffer.GetDataFileError(), FileErrorCode::CorruptedData);
                const DataFile::OpenReport& report = buffer.GetDataFileReport();
                EXPECT_EQ(report.keptBytes, keptEnd);
                EXPECT_EQ(report.movedBytes, static_cast<std::int64_t>(tail.size()));
                EXPECT_EQ(km7test::PathOf(report.sidePath), SidePath());
                ASSERT_TRUE(TakeBlock(buffer, DATA_BUFFER_T0 + 9000, newValue));
            } else {
                // The actual set saves without having read the file.
                TestBuffer saver(WaveSettings());
                ASSERT_TRUE(TakeBlock(saver, DATA_BUFFER_T0 + 9000, newValue));
                // SaveBlock must find the damage itself before it appends, and report it as the
                // open does, while still storing the reading.
                ASSERT_TRUE(saver.SaveBlock(m_dir.Wide(), DATA_BUFFER_T0 + 9000, m_dir.Wide()));
                EXPECT_EQ(saver.GetDataFileError(), FileErrorCode::CorruptedData);
                EXPECT_EQ(saver.GetDataFileReport().scanEnd, c.end);
                EXPECT_EQ(saver.GetDataFileReport().movedBytes, static_cast<std::int64_t>(tail.size()));
            }
            EXPECT_EQ(km7test::ReadAllBytes(SidePath()), tail);
            ExpectNewBlockAfterKept(c.kept, keptEnd, newValue);
        }
    }
}

// A block of a save cut off by a kill: the reader in python, which knows nothing of our code,
// finds every block whole after new readings were taken, and the file ends with the last one.
TEST_F(DamagedDataFileTest, PythonReadsEveryWholeBlockAfterNewReadings)
{
    if (!km7test::HasPython())
        GTEST_SKIP() << "python3 not available";
    const StoredFile stored = WriteFourBlocks();
    // The fourth block keeps its whole header and 30 bytes after it, so its header promises more
    // than the file holds.
    Cut(stored.offsets[3] + BLOCK_HEADER_SIZE + 30);
    {
        TestBuffer buffer(WaveSettings());
        // The result is not checked, because a torn last block makes it false; the blocks taken
        // next show that the file is usable.
        buffer.OpenDataFile(m_dir.Wide(), m_dir.Wide());
        ASSERT_TRUE(TakeBlock(buffer, DATA_BUFFER_T0 + 9000, 100.0));
        ASSERT_TRUE(TakeBlock(buffer, DATA_BUFFER_T0 + 9500, 110.0));
    }
    {
        TestBuffer saver(WaveSettings());
        ASSERT_TRUE(TakeBlock(saver, DATA_BUFFER_T0 + 9900, 120.0));
        ASSERT_TRUE(saver.SaveBlock(m_dir.Wide(), DATA_BUFFER_T0 + 9900, m_dir.Wide()));
        // The first buffer has already moved the torn bytes away, so this save finds a file
        // without damage.
        EXPECT_EQ(saver.GetDataFileError(), 0);
    }
    km7test::PythonReading reading;
    ASSERT_TRUE(km7test::ReadWithPython(DataPath(), m_dir.Path(), reading, "--point 7"));
    // The torn fourth block began with 30, so that value is missing between 20 and 100.
    const std::vector<double> firsts = {0.0, 10.0, 20.0, 100.0, 110.0, 120.0};
    const std::vector<std::uint64_t> stamps = {DATA_BUFFER_T0, DATA_BUFFER_T0 + 1000, DATA_BUFFER_T0 + 2000, DATA_BUFFER_T0 + 9000, DATA_BUFFER_T0 + 9500, DATA_BUFFER_T0 + 9900};
    ASSERT_EQ(reading.blocks.size(), firsts.size());
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reading.blocks[i].stamp, stamps[i]);
        EXPECT_EQ(reading.blocks[i].firstDouble, firsts[i]);
        EXPECT_EQ(reading.blocks[i].dataBytes, 64);
    }
    // The first new block takes the place where the torn one began.
    EXPECT_EQ(reading.blocks[3].offset, stored.offsets[3]);
    // The first block after opening and the one saved on its own carry their records again.
    EXPECT_EQ(reading.blocks[3].settings, 1U);
    EXPECT_EQ(reading.blocks[4].settings, 0U);
    EXPECT_EQ(reading.blocks[5].settings, 1U);
    // The last block ends at the file's last byte, so nothing unread is left behind it.
    EXPECT_EQ(reading.end, reading.size);

    // The torn bytes went to the side file whole: no block there reads whole.
    km7test::PythonReading side;
    ASSERT_TRUE(km7test::ReadWithPython(SidePath(), m_dir.Path(), side));
    EXPECT_TRUE(side.blocks.empty());
    // The header and the 30 bytes after it that the cut had left.
    EXPECT_EQ(side.size, BLOCK_HEADER_SIZE + 30);
}

// When the damaged bytes cannot be put aside, the file is left byte for byte as it was: its whole
// blocks still show, and a save refuses to append behind the damage and keeps the reading.
TEST_F(DamagedDataFileTest, ATailThatCannotBeMovedLeavesTheFileAsItIs)
{
    const StoredFile stored = WriteFourBlocks();
    Cut(stored.dataOffsets[3] + 10);
    const auto damaged = km7test::ReadAllBytes(DataPath());
    // A folder with the side file's name stands in the way, so creating that file fails.
    std::filesystem::create_directories(SidePath());  // no file can be made there
    {
        TestBuffer buffer(WaveSettings());
        EXPECT_FALSE(buffer.OpenDataFile(m_dir.Wide(), m_dir.Wide()));
        EXPECT_EQ(buffer.GetHistory().Count(), 3U);
        EXPECT_EQ(buffer.GetDataFileError(), FileErrorCode::CorruptedData);
        EXPECT_TRUE(buffer.GetDataFileReport().sidePath.empty());
        // With the tail still in place an append would end up behind the damage, where a reader
        // does not get to, so the file is opened for reading only.
        EXPECT_TRUE(buffer.GetDataFile().IsReadOnly());
        ASSERT_TRUE(buffer.LoadBlock(2));
        EXPECT_EQ(buffer.m_values[0], 20.0);
    }
    TestBuffer saver(WaveSettings());
    ASSERT_TRUE(TakeBlock(saver, DATA_BUFFER_T0 + 9000, 90.0));
    EXPECT_FALSE(saver.SaveBlock(m_dir.Wide(), DATA_BUFFER_T0 + 9000, m_dir.Wide()));
    // The reading has not reached the disc and must stay marked as unsaved, so that the save can
    // be tried again further down.
    EXPECT_TRUE(saver.IsUnsaved());
    EXPECT_EQ(saver.GetDataFileError(), FileErrorCode::CorruptedData);
    // The failed save must not have cut or added a single byte.
    EXPECT_EQ(km7test::ReadAllBytes(DataPath()), damaged);

    // Once the side file can be made, the same save puts the tail there and follows the blocks.
    std::filesystem::remove(SidePath());
    ASSERT_TRUE(saver.SaveBlock(m_dir.Wide(), DATA_BUFFER_T0 + 9000, m_dir.Wide()));
    EXPECT_EQ(km7test::ReadAllBytes(SidePath()),
        std::vector<unsigned char>(damaged.begin() + stored.offsets[3], damaged.end()));
    // Three blocks were whole, so the new one starts at offsets[3], where the damaged fourth one
    // was.
    ExpectNewBlockAfterKept(3, stored.offsets[3], 90.0);
}

TEST_F(DataBufferFileTest, SaveBlockThatCannotOpenItsFileFailsAndKeepsTheBlockUnsaved)
{
    TestBuffer buffer(WaveSettings());
    ASSERT_TRUE(TakeBlock(buffer, DATA_BUFFER_T0, 5.0));
    // The folder does not exist, and the save is expected to fail instead of creating it.
    const std::wstring missing = km7test::WidePath(m_dir / "no such folder");
    EXPECT_FALSE(buffer.SaveBlock(missing, DATA_BUFFER_T0, missing));
    EXPECT_TRUE(buffer.IsUnsaved());
    EXPECT_EQ(buffer.GetDataFileError(), FileErrorCode::InvalidPath);
    // The next try, to a folder that works, stores it.
    EXPECT_TRUE(buffer.SaveBlock(m_dir.Wide(), DATA_BUFFER_T0, m_dir.Wide()));
    EXPECT_FALSE(buffer.IsUnsaved());
    // A successful save clears the error left by the failed one.
    EXPECT_EQ(buffer.GetDataFileError(), 0);
}

TEST(DataBufferTest, NewBufferIsClearedWithDefaultChannelRecords)
{
    DataCellTypeParam orbit;
    orbit.dataType = DATA_TYPE_ORBIT;
    orbit.LoadKindDefaults();
    orbit.block.orbit.numSamples = 8;
    TestBuffer buffer(orbit);
    EXPECT_FALSE(buffer.IsFilled());
    EXPECT_TRUE(buffer.IsChanged());
    EXPECT_TRUE(buffer.IsReadingDone());
    // An orbit has two signals and so two sensor records.
    EXPECT_EQ(buffer.GetLiveChannels().sensors.size(), 2U);
    EXPECT_EQ(buffer.GetViewState().spacing, -1);
    EXPECT_EQ(buffer.GetLiveHeader().lineCount, 8);
    // An index past the list gives the default record, and for the unit "none", so callers need
    // not check the range first.
    EXPECT_EQ(buffer.GetSensor(5).sensitivity, SensorSettings::Default().sensitivity);
    EXPECT_EQ(buffer.GetSensorUnit(5).GetId(), UNIT_ID_NONE);
    // With no stored block selected, the current header is the live one itself and not a copy.
    EXPECT_EQ(&buffer.GetCurrentHeader(), &buffer.GetLiveHeader());
}

TEST(DataBufferTest, SetSensorGrowsWithDefaults)
{
    DataCellTypeParam dc;
    dc.dataType = DATA_TYPE_DC;
    dc.LoadKindDefaults();
    TestBuffer buffer(dc);
    buffer.GetLiveChannels().sensors.clear();
    SensorSettings sensor;
    sensor.sensitivity = 3.0f;
    // Setting index 3 in an empty list makes four records; 0 to 2 are filled with defaults.
    buffer.SetSensor(3, sensor);
    ASSERT_EQ(buffer.GetLiveChannels().sensors.size(), 4U);
    EXPECT_EQ(buffer.GetSensor(0).sensitivity, SensorSettings::Default().sensitivity);
    EXPECT_EQ(buffer.GetSensor(3).sensitivity, 3.0f);
    // A record of the buffer itself may be passed back in.
    buffer.SetSensor(5, buffer.GetSensor(3));
    // The list grew from four to six records during that call, which can move its storage, so the
    // value must survive even if the argument refers into the list.
    EXPECT_EQ(buffer.GetSensor(5).sensitivity, 3.0f);
}

TEST(DataBufferTest, ValueArraysSkipLeadingValuesAndContinueIntoTheSecondList)
{
    TestBuffer buffer(WaveSettings());
    double a[4] = {};
    double b[4] = {};
    double c[4] = {};
    // Two arrays in the first list and one in the second, with three leading values each: index 2
    // runs on into the second list, and index 3 is past both and gives null.
    buffer.SetArrays({a, b}, {c}, 3);
    EXPECT_EQ(buffer.GetValueArray(0), a + 3);
    EXPECT_EQ(buffer.GetValueArray(1), b + 3);
    EXPECT_EQ(buffer.GetValueArray(2), c + 3);
    EXPECT_EQ(buffer.GetValueArray(3), nullptr);
}

TEST(DataBufferTest, BlockHeaderIntakeSetsAveragesAndState)
{
    struct Case {
        const char* name;
        std::int32_t averages;
        // Passed as the last argument of SetBlockHeader. A counted block stands for at least one
        // average, so a header that says 0 is raised to 1.
        bool counted;
        std::int32_t expectAverages;
        // The short field is one byte: 300 must stop at 255, where plain truncation would give 44.
        std::uint8_t expectShort;
    };
    const Case cases[] = {
        {"counted zero becomes one", 0, true, 1, 1},
        {"uncounted zero stays", 0, false, 0, 0},
        {"short field caps at 255", 300, true, 300, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBuffer buffer(WaveSettings());
        BlockHeader header = Header(DATA_BUFFER_T0, 8);
        header.averages = c.averages;
        EXPECT_TRUE(buffer.SetBlockHeader(header, true, c.counted));
        EXPECT_EQ(buffer.GetLiveHeader().averages, c.expectAverages);
        EXPECT_EQ(buffer.GetLiveHeader().averagesShort, c.expectShort);
        EXPECT_TRUE(buffer.IsFilled());
        // Without a data file the block stays in memory and is marked as unsaved.
        EXPECT_TRUE(buffer.IsUnsaved());
        EXPECT_EQ(buffer.GetBlockCounter(), 1);
    }
}

TEST(DataBufferTest, SetSettingsClearsOnlyWhenTheDataNoLongerFits)
{
    struct Case {
        const char* name;
        DataCellTypeParam settings;
        bool keepData;
        bool expectFilled;
        std::int32_t expectLines;
        std::size_t expectUpdates;
    };
    DataCellTypeParam otherKind;
    otherKind.dataType = DATA_TYPE_SPEC;
    otherKind.LoadKindDefaults();
    DataCellTypeParam sameLines = WaveSettings();
    // A different filter leaves the line count at 8, so the block in the buffer still fits the new
    // settings.
    sameLines.block.time.highpass = 20.0f;
    // The kind decides first: settings of another kind change nothing and are not reported. After
    // that a new line count, 16 instead of 8, clears the block even though the caller asked to
    // keep it.
    const Case cases[] = {
        {"another kind is ignored", otherKind, false, true, 8, 0},
        {"same line count keeps the block", sameLines, true, true, 8, 1},
        {"new line count clears", WaveSettings(16), true, false, 16, 1},
        {"same definition without keep keeps the block", WaveSettings(), false, true, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAnalyser analyser;
        TestBuffer buffer(WaveSettings());
        buffer.SetAnalyser(&analyser);
        ASSERT_TRUE(TakeBlock(buffer, DATA_BUFFER_T0, 1.0));
        buffer.SetSettings(c.settings, c.keepData);
        EXPECT_EQ(buffer.IsFilled(), c.expectFilled);
        EXPECT_EQ(buffer.GetLiveHeader().lineCount, c.expectLines);
        EXPECT_EQ(analyser.updates.size(), c.expectUpdates);
        if (c.expectUpdates > 0) {
            // The settings are part of the definition, so the project is told of a changed
            // definition and not of changed extras.
            EXPECT_EQ(analyser.updates[0], ProjectAnalyserLink::UPDATE_DEFINITION);
        }
    }
}

TEST(DataBufferTest, SummarizeBlockKeepsThePreviousUsableSummary)
{
    TestBuffer buffer(WaveSettings());
    ASSERT_TRUE(TakeBlock(buffer, DATA_BUFFER_T0, 1.0));
    buffer.SummarizeBlock();
    EXPECT_EQ(buffer.GetMeasSettings().flags, 1);
    // There was no earlier summary, so there is none to keep as the previous one.
    EXPECT_FALSE(buffer.GetMeasSettings().bufferValues);

    buffer.m_values[0] = 2.0;
    ASSERT_TRUE(buffer.SetBlockHeader(Header(DATA_BUFFER_T0 + 5, 8, STATUS_CONDITION_NOT_MET), true, true));
    // SummarizeBlock reads the values when it is called, so the new summary gets this missing
    // value and not the 2.0 set before the header.
    buffer.m_values[0] = NoValue();
    buffer.SummarizeBlock();
    EXPECT_EQ(buffer.GetMeasSettings().flags, 3);
    ASSERT_TRUE(buffer.GetMeasSettings().bufferValues);
    // The summary of the first block, value 1.0, has moved to the previous place.
    EXPECT_EQ(buffer.GetMeasSettings().bufferValues->values[1], 1.0);

    // The summary without a value is not kept as the previous one.
    buffer.SummarizeBlock();
    // The summary being replaced has no value, so the previous place is emptied instead of keeping
    // the older 1.0.
    EXPECT_FALSE(buffer.GetMeasSettings().bufferValues);
}

TEST(DataBufferTest, ExpandToThresholdsRepeatsTheLastSetting)
{
    struct Case {
        const char* name;
        std::size_t thresholds;
        std::vector<double> list;
        std::vector<double> expected;
    };
    // The last entry fills the missing places: {5, 7} for three thresholds becomes {5, 7, 7}. An
    // empty list has nothing to repeat and stays empty, and a list that is too long is not cut.
    const Case cases[] = {
        {"one to three", 3, {5}, {5, 5, 5}},
        {"two to three", 3, {5, 7}, {5, 7, 7}},
        {"empty stays empty", 3, {}, {}},
        {"longer stays", 1, {5, 7}, {5, 7}},
        {"exact", 2, {5, 7}, {5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBuffer buffer(WaveSettings());
        buffer.GetThresholdValues().resize(c.thresholds);
        EXPECT_EQ(buffer.ExpandToThresholds(c.list), c.expected);
    }
}

TEST(DataBufferTest, StatusBlocksIgnoresTheChosenGroupsAndTheBlockingBits)
{
    struct Case {
        const char* name;
        bool ignoreIcp;
        bool ignoreOverloads;
        std::uint32_t status;
        bool expected;
    };
    // 0x4 belongs to the ICP group, and 0x13, the bits 0x10, 0x2 and 0x1, to the overload group.
    // Bit 0x200000 does not count as an error here, while 0x2000 counts even when both groups are
    // ignored.
    const Case cases[] = {
        {"clean", false, false, 0, false},
        {"blocking bit only", false, false, 0x200000, false},
        {"icp error", false, false, 0x4, true},
        {"icp error ignored", true, false, 0x4, false},
        {"overload", false, false, 0x10, true},
        {"overload ignored", false, true, 0x13, false},
        {"not available is an error", true, true, 0x2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatusBlocks(c.ignoreIcp, c.ignoreOverloads, c.status), c.expected);
    }
}

TEST(DataBufferTest, CheckStatusReadsTheThresholdBuffer)
{
    struct Case {
        const char* name;
        std::uint32_t status;
        bool ignoreIcp;
        bool expected;
        std::uint32_t expectFlags;
    };
    // Bit 0x200000 blocks and is passed on as it is. An error bit is not passed on; it becomes
    // STATUS_CONTROL_CELL_ERROR, and if its group is ignored nothing is reported.
    const Case cases[] = {
        {"speed condition blocks", 0x200000, false, true, 0x200000},
        {"icp error ignored", 0x4, true, false, 0},
        {"icp error is a control cell error", 0x4, false, false, STATUS_CONTROL_CELL_ERROR},
        {"clean", 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBuffer threshold(WaveSettings());
        ASSERT_TRUE(threshold.SetBlockHeader(Header(DATA_BUFFER_T0, 8, c.status), true, true));
        TestBuffer buffer(WaveSettings());
        std::uint32_t flags = 0;
        // Without a threshold buffer nothing blocks and the flags stay untouched, which the cases
        // expecting 0 depend on, since the same variable is used again below.
        EXPECT_FALSE(buffer.CheckStatus(c.ignoreIcp, false, flags));  // no threshold buffer
        EXPECT_TRUE(buffer.SetStatusSource(&threshold));
        EXPECT_EQ(buffer.CheckStatus(c.ignoreIcp, false, flags), c.expected);
        EXPECT_EQ(flags, c.expectFlags);
    }
}

TEST(DataBufferTest, ConditionTestsOfValuesAndBytes)
{
    struct Case {
        const char* name;
        // The kind, then one or two limits. Kind 1 tests value <= first, kind 2 value >= first,
        // kind 4 uses both as a range, kind 0 always holds and kind 3 does not hold.
        ConditionRecord condition;
        double value;
        bool expected;
    };
    // A missing value, or the float marker FLT_MAX widened to double, must fail "at least 3".
    // Compared as a plain number, FLT_MAX would pass, being far above 3.
    const Case cases[] = {
        {"kind 0 always", {0, 3.0, 0.0}, NoValue(), true},
        {"at most", {1, 3.0, 0.0}, 3.0, true},
        {"at most, above", {1, 3.0, 0.0}, 3.1, false},
        {"at least, below", {2, 3.0, 0.0}, 2.9, false},
        {"at least, no value", {2, 3.0, 0.0}, NoValue(), false},
        {"at least, float marker", {2, 3.0, 0.0}, static_cast<double>(FLT_MAX), false},
        {"within", {4, 1.0, 2.0}, 1.5, true},
        {"outside", {4, 1.0, 2.0}, 2.5, false},
        {"kind 3 never", {3, 0.0, 0.0}, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConditionHolds(c.condition, c.value), c.expected);
    }
    EXPECT_TRUE(ConditionHoldsForByte({1, 0, 0}, 0));
    EXPECT_FALSE(ConditionHoldsForByte({1, 0, 0}, 1));
    EXPECT_TRUE(ConditionHoldsForByte({2, 0, 0}, 9));
    // The upper limit belongs to the range: with limits 2 and 4, 4 passes and 5 does not.
    EXPECT_TRUE(ConditionHoldsForByte({4, 2, 4}, 4));
    EXPECT_FALSE(ConditionHoldsForByte({4, 2, 4}, 5));
}

TEST(DataBufferTest, LinkedBufferReportsItsConditionBuffer)
{
    TestBuffer condition(WaveSettings());
    TestBuffer buffer(WaveSettings());
    // A buffer without a condition record cannot serve as a condition, so the link is refused and
    // none is stored.
    EXPECT_FALSE(buffer.SetLinked(&condition));  // no condition record yet
    EXPECT_EQ(buffer.GetConditionBuffer(), nullptr);
    ASSERT_TRUE(condition.SetCondition({2, 3.0, 0.0}));
    ASSERT_TRUE(buffer.SetLinked(&condition));

    std::uint32_t flags = 0;
    // True means that the condition stands in the way. With no block there is no value to test,
    // which is reported as not available and not as an unmet condition.
    EXPECT_TRUE(buffer.CheckLinked(false, false, flags));  // no block in the condition buffer
    EXPECT_EQ(flags, STATUS_NOT_AVAILABLE);

    flags = 0;
    // The limit is "at least 3": 2.9 misses it, and the 3.0 taken further down just meets it.
    ASSERT_TRUE(TakeBlock(condition, DATA_BUFFER_T0, 2.9));
    EXPECT_TRUE(buffer.CheckLinked(false, false, flags));
    EXPECT_EQ(flags, STATUS_CONDITION_NOT_MET);

    flags = 0;
    ASSERT_TRUE(TakeBlock(condition, DATA_BUFFER_T0 + 1, 3.0));
    EXPECT_FALSE(buffer.CheckLinked(false, false, flags));
    EXPECT_EQ(flags, 0U);

    // Only the header is new. The values still begin with 3.0 and meet the condition, so it is the
    // status bit 0x4 that blocks.
    ASSERT_TRUE(condition.SetBlockHeader(Header(DATA_BUFFER_T0 + 2, 8, 0x4), true, true));
    EXPECT_TRUE(buffer.CheckLinked(false, false, flags));
    EXPECT_EQ(flags, STATUS_CONTROL_CELL_ERROR);
}

TEST(DataBufferTest, NewBlockTimeAndReadingDone)
{
    TestBuffer buffer(WaveSettings());
    std::uint64_t seen = 0;
    EXPECT_FALSE(buffer.GetNewBlockTime(seen));
    ASSERT_TRUE(TakeBlock(buffer, DATA_BUFFER_T0, 1.0, false));
    // The caller's variable is the memory: the call compares the newest block's time with it and
    // updates it, so the same block is reported once for each caller.
    EXPECT_TRUE(buffer.GetNewBlockTime(seen));
    EXPECT_EQ(seen, DATA_BUFFER_T0);
    EXPECT_FALSE(buffer.GetNewBlockTime(seen));
    // One average asked for and one taken: done even while not counting.
    EXPECT_TRUE(buffer.IsReadingDone());
    buffer.GetLiveSettings().block.time.numAvg = 4;
    // The block counts as one average, and four are now asked for.
    EXPECT_FALSE(buffer.IsReadingDone());
}

TEST(DataBufferTest, ClearStoredDataKeepsTheSummaryOfTheShownReading)
{
    FakeAnalyser analyser;
    TestBuffer buffer(WaveSettings());
    // The clearing is done by the project, so without a link to it the call fails.
    EXPECT_FALSE(buffer.ClearStoredData());
    buffer.SetAnalyser(&analyser);
    ASSERT_TRUE(TakeBlock(buffer, DATA_BUFFER_T0, 1.0));
    // The summary of the shown reading has to exist before the clearing; the buffer then asks the
    // project to keep it.
    buffer.SummarizeBlock();
    EXPECT_TRUE(buffer.ClearStoredData());
    EXPECT_TRUE(analyser.cleared);
    EXPECT_TRUE(analyser.kept);
}

TEST(DataBufferTest, DefinitionChangesReachTheProject)
{
    FakeAnalyser analyser;
    TestBuffer buffer(WaveSettings());
    buffer.SetAnalyser(&analyser);
    // 65001 is the Windows code page number of UTF-8, in which the name is given.
    buffer.UpdateDefinition("bearing 1", 65001);
    EXPECT_EQ(buffer.GetDefinition().Name(), "bearing 1");
    GraphSettings graph;
    buffer.SetExtraSettings(graph);
    buffer.MarkMeasured();
    EXPECT_EQ(buffer.GetMeasSettings().flags, 1);
    // One entry for each of the three calls, in their order: the name is part of the definition,
    // while graph settings and the measured mark are extras.
    EXPECT_EQ(analyser.updates, (std::vector<std::int32_t>{ProjectAnalyserLink::UPDATE_DEFINITION,
                                    ProjectAnalyserLink::UPDATE_EXTRAS, ProjectAnalyserLink::UPDATE_EXTRAS}));
    Json::Value limits;
    limits["alarm"] = 2;
    buffer.SetAlarmLimits(limits, Json::Value());
    EXPECT_EQ(analyser.limitsPoint, DATA_BUFFER_POINT);
    EXPECT_EQ(analyser.limits, limits);

    // The project's record is taken only for a measurement of the same type.
    analyser.record = std::make_unique<MeasDefinition>(buffer.GetDefinition());
    analyser.record->SetName("renamed", 65001);
    // With another data type the record describes a different measurement, and taking it over
    // would no longer fit the buffer, so the old name must stay.
    analyser.record->content.settings.definition.dataType = DATA_TYPE_SPEC;
    buffer.ReloadDefinition();
    EXPECT_EQ(buffer.GetDefinition().Name(), "bearing 1");
    analyser.record->content.settings.definition = WaveSettings();
    buffer.ReloadDefinition();
    EXPECT_EQ(buffer.GetDefinition().Name(), "renamed");
    // No stored block is selected, so the current settings are the live ones themselves.
    EXPECT_EQ(&buffer.GetCurrentSettings(), &buffer.GetLiveSettings());
}

TEST(DataBufferTest, CopyViewStateNeedsTheSameKind)
{
    TestBuffer a(WaveSettings());
    TestBuffer b(WaveSettings());
    DataCellTypeParam spec;
    spec.dataType = DATA_TYPE_SPEC;
    spec.LoadKindDefaults();
    TestBuffer c(spec);
    b.GetViewState().Reset(100, 1.0, 0.0);
    b.GetViewState().cursor = 42;
    // The source here is a spectrum and the target a waveform. A cursor or range of one means
    // nothing in the other, so the copy is skipped, as it is for a null source.
    a.CopyViewState(&c);
    EXPECT_EQ(a.GetViewState().count, 0);
    a.CopyViewState(nullptr);
    a.CopyViewState(&b);
    EXPECT_EQ(a.GetViewState().count, 100);
    EXPECT_EQ(a.GetViewState().cursor, 42);
}

TEST(DataBufferTest, MarkerPagesAreCreatedEmptyAndShown)
{
    TestBuffer buffer(WaveSettings());
    EXPECT_TRUE(buffer.AllMarkerLines().empty());
    // Asking for a page creates it when it is not there, and the page is then counted among all
    // marker lines.
    MarkerLineList& page2 = buffer.MarkerLines(2);
    EXPECT_TRUE(page2.IsShown());
    EXPECT_TRUE(page2.Lines().empty());
    EXPECT_EQ(buffer.AllMarkerLines().size(), 1U);
    EXPECT_TRUE(buffer.FrequencyMarks(1).IsShown());
    buffer.MarkerLines(2).SetShown(false);
    // The second call finds the stored page and does not make a new one, which would be shown
    // again.
    EXPECT_FALSE(buffer.MarkerLines(2).IsShown());
}

TEST(DataBufferTest, AbscissaUnits)
{
    // Indexed by the abscissa kind. The loop runs to ABSCISSA_KIND_COUNT, so a new kind needs its
    // entry here or the loop reads past the array.
    const std::int32_t expected[] = {UNIT_ID_NONE, UNIT_ID_SECOND, UNIT_ID_HZ, UNIT_ID_HZ, UNIT_ID_HZ, UNIT_ID_SECOND};
    for (std::int32_t kind = 0; kind < DataBuffer::ABSCISSA_KIND_COUNT; ++kind)
        EXPECT_EQ(DataBuffer::AbscissaUnit(kind).GetId(), expected[kind]) << kind;
    // A number outside the known kinds gives the unit "none" instead of reading past a table.
    EXPECT_EQ(DataBuffer::AbscissaUnit(9).GetId(), UNIT_ID_NONE);
}

TEST(DataBufferTest, HistoryKnowsTheChannelRecordsOfTheKinds)
{
    struct Case {
        const char* name;
        DataType type;
        std::int32_t channels;
        bool dc;
        bool binary;
        bool speed;
    };
    // At most one of the three flags is set for a kind. A recording has no channel records at all,
    // while an orbit has two.
    const Case cases[] = {
        {"orbit", DATA_TYPE_ORBIT, 2, false, false, false},
        {"waveform", DATA_TYPE_TIME, 1, false, false, false},
        {"dc", DATA_TYPE_DC, 1, true, false, false},
        {"binary input", DATA_TYPE_BINARY_INPUT, 1, false, true, false},
        {"speed", DATA_TYPE_SPEED, 1, false, false, true},
        {"recording", DATA_TYPE_RECORD, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataCellTypeParam settings;
        settings.dataType = c.type;
        settings.LoadKindDefaults();
        const HistoryKind kind = GetHistoryKind(settings);
        EXPECT_EQ(kind.channelCount, c.channels);
        EXPECT_EQ(kind.dcKind, c.dc);
        EXPECT_EQ(kind.binaryInput, c.binary);
        EXPECT_EQ(kind.speedKind, c.speed);
    }
    // A density measurement answers through its underlying kind.
    DataCellTypeParam density;
    density.dataType = DATA_TYPE_DENSITY;
    // The type itself says density, so the flag below can only come from this base type.
    density.baseDataType = DATA_TYPE_DC;
    EXPECT_TRUE(GetHistoryKind(density).dcKind);
}

}  // namespace
