/*
 * Takes frequency response buffers and some related helpers through files and streams: a block
 * written to a data file and read back, a reference from the project or the point's own file,
 * marker look-up, a legacy block and the signal counts of a recording. Blocks are compared as
 * bytes, which DataPart gets by saving the signals into memory. Files live in a temporary
 * directory under names that carry the point number, so the tests give a buffer its id before it
 * opens or loads anything.
 */
#include "buffers/BufferFactory.hpp"
#include "buffers/BufferHelpers.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "buffers/Reference.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

constexpr std::uint32_t FRESP_FILE_POINT = 5;
constexpr std::uint64_t FRESP_FILE_T0 = 133500000000000000ULL;

DataCellTypeParam FrespFileSettingsOf(DataType type)
{
    DataCellTypeParam settings;
    settings.dataType = type;
    settings.LoadKindDefaults();
    return settings;
}

// Saves the given number of lines through a memory stream that writes straight into the returned
// vector. A failed save marks the test as failed but does not stop it, so the caller may then get
// a shorter vector.
std::vector<std::uint8_t> DataPart(FrespSignals& signals, std::int32_t lines)
{
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    EXPECT_TRUE(signals.Save(stream, lines));
    return bytes;
}

// A project whose reference stream holds one record for POINT.
class ProjectWithReference : public ProjectAnalyserLink {
public:
    // The stream is attached to the member, not to the moved-from argument, so the bytes stay
    // valid for as long as the stream reads them.
    explicit ProjectWithReference(std::vector<std::uint8_t> record) : m_record(std::move(record))
    {
        m_stream.Attach(m_record.data(), static_cast<std::uint32_t>(m_record.size()));
    }
    std::int32_t UpdateRecord(const MeasDefinition&, std::int32_t) override { return 0; }
    std::int32_t ClearPointData(MeasDefinition&, bool, bool) override { return 0; }
    // Rewinds on each hit, so a repeated look-up reads the record from its start again. The caller
    // gets a pointer to a member and must not delete it. For another point the pointer is set to
    // null and the result is false.
    bool FindReference(std::uint32_t pointId, Stream*& stream) override
    {
        stream = pointId == FRESP_FILE_POINT ? &m_stream : nullptr;
        return stream != nullptr && m_stream.Rewind();
    }

private:
    // Declared before m_stream and therefore destroyed after it, so the stream does not outlive
    // its bytes.
    std::vector<std::uint8_t> m_record;
    StreamMem m_stream;
};

}  // namespace

// A block written through the data file comes back byte for byte, and the file holds exactly
// the 24n bytes of the data part after the block's header and records.
TEST(DataBufferFrespFileTest, BlockRoundTripsThroughTheDataFile)
{
    km7test::TempDir dir;
    for (const bool pas : {false, true}) {
        SCOPED_TRACE(pas ? "Pas" : "Frf");
        // Both passes use the same file name, so the file of the Frf pass has to go before the Pas
        // pass writes its own. In the first pass there is nothing to remove, which is not an
        // error.
        std::filesystem::remove_all(dir / "Data_00005.bin");
        auto writer = MakeDataBufferFresp(pas);
        auto& source = dynamic_cast<DataBufferFresp&>(*writer);
        writer->GetDefinition().id = FRESP_FILE_POINT;
        writer->SetSettings(FrespFileSettingsOf(DATA_TYPE_FRESP), false);
        ASSERT_TRUE(writer->BeginDataFile(dir.Wide()));
        // Asking for 401 values also sizes the signal, so the loop below stays within each array.
        double* re = source.Signals().RealData(401);
        double* im = source.Signals().ImagData(401);
        double* coh = source.Signals().CoherenceData(401);
        for (int i = 0; i < 401; ++i) {
            re[i] = i * 0.5;
            im[i] = -i / 3.0;
            coh[i] = 1.0 - i / 1000.0;
        }
        BlockHeader header;
        header.pointId = FRESP_FILE_POINT;
        header.timeStamp = FRESP_FILE_T0;
        header.startTime = FRESP_FILE_T0;
        header.lineCount = 401;
        // The values are in place before this call, so the block that goes out with the header is
        // already complete.
        ASSERT_TRUE(writer->SetBlockHeader(header, true, true));
        const std::vector<std::uint8_t> expected = DataPart(source.Signals(), 401);
        // Destroying the writer closes its file before the test reads it. The reference `source`
        // is dead from here on, which is why the expected bytes were taken first.
        writer.reset();

        const auto file = km7test::ReadAllBytes(dir / "Data_00005.bin");
        // Keeps the subtraction from file.end() below from pointing in front of the first byte
        // when the file is too short.
        ASSERT_GE(file.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.end() - expected.size()));

        auto reader = MakeDataBufferFresp(pas);
        reader->GetDefinition().id = FRESP_FILE_POINT;
        reader->SetSettings(FrespFileSettingsOf(DATA_TYPE_FRESP), false);
        ASSERT_TRUE(reader->OpenDataFile(dir.Wide(), dir.Wide()));
        ASSERT_EQ(reader->GetHistory().Count(), 1U);
        ASSERT_TRUE(reader->SelectBlock(0));
        auto& loaded = dynamic_cast<DataBufferFresp&>(*reader);
        EXPECT_EQ(DataPart(loaded.Signals(), 401), expected);
        // The time signal is not part of the 24 × 401 = 9624 stored bytes, so loading has to size
        // it by itself.
        EXPECT_EQ(loaded.Signals().InputTimeSet()->GetSignal(0).size(), 1024U);
    }
}

TEST(DataBufferFrespFileTest, FactoryMakesTheFamilyThroughItsMaker)
{
    // The factory reaches this family through a hook, so the maker is registered before the first
    // buffer of the kind is requested.
    const utils::HookRegistration registration = MakeFrespBuffer.Register(&MakeDataBufferFresp);
    DataCellTypeParam settings = FrespFileSettingsOf(DATA_TYPE_FRESP);
    auto frf = MakeDataBuffer(settings, FRESP_FILE_POINT);
    ASSERT_NE(frf, nullptr);
    EXPECT_NE(dynamic_cast<DataBufferFrf*>(frf.get()), nullptr);
    // The data type stays the same; this setting alone moves the factory from DataBufferFrf to
    // DataBufferPas.
    settings.block.fresp.frespResult = 3;
    auto pas = MakeDataBuffer(settings, FRESP_FILE_POINT);
    EXPECT_NE(dynamic_cast<DataBufferPas*>(pas.get()), nullptr);
    EXPECT_TRUE(pas->IsFrequencyResponse());
    EXPECT_EQ(pas->GetMainSignalSet()->GetName(), L"Aout");
}

TEST(DataBufferFrespFileTest, ProjectReferenceWinsOverThePointFile)
{
    km7test::TempDir dir;
    ReferenceSpectrum own;
    own.GetSettings() = FrespFileSettingsOf(DATA_TYPE_SPEC);
    own.SetValues({1.0, 2.0});
    {
        std::vector<std::uint8_t> bytes;
        StreamMem out;
        out.AttachVector(&bytes);
        ASSERT_TRUE(own.Write(out));
        out.Detach();
        km7test::WriteAllBytes(dir / "Ref_00005.bin", bytes);
    }
    ReferenceSpectrum project;
    project.GetSettings() = FrespFileSettingsOf(DATA_TYPE_SPEC);
    // Values and length both differ from the point's own reference, so the result shows which
    // source was used.
    project.SetValues({7.0, 8.0, 9.0});
    std::vector<std::uint8_t> packed;
    StreamMem out;
    out.AttachVector(&packed);
    // The project record uses the packed form, while the point's file above was made with Write.
    ASSERT_TRUE(project.WritePacked(out));
    out.Detach();

    auto buffer = MakeDataBuffer(FrespFileSettingsOf(DATA_TYPE_SPEC), FRESP_FILE_POINT);
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(buffer->LoadReference(dir.Wide()));
    ASSERT_NE(buffer->GetReference(), nullptr);
    EXPECT_EQ(dynamic_cast<const ReferenceSpectrum&>(*buffer->GetReference()).GetValues(),
              (std::vector<double>{1.0, 2.0}));

    ProjectWithReference analyser(packed);
    // The buffer works with a plain pointer to an object that is destroyed before it, as
    // `analyser` is declared later. The pointer is set back to null further down.
    buffer->SetAnalyser(&analyser);
    ASSERT_TRUE(buffer->LoadReference(dir.Wide()));
    ASSERT_NE(buffer->GetReference(), nullptr);
    EXPECT_EQ(dynamic_cast<const ReferenceSpectrum&>(*buffer->GetReference()).GetValues(),
              (std::vector<double>{7.0, 8.0, 9.0}));

    // No file and no project entry: no reference, and still no failure.
    buffer->SetAnalyser(nullptr);
    std::filesystem::remove(dir / "Ref_00005.bin");
    // The reference from the previous load must not survive either: the call succeeds and leaves
    // null behind.
    EXPECT_TRUE(buffer->LoadReference(dir.Wide()));
    EXPECT_EQ(buffer->GetReference(), nullptr);
}

TEST(DataBufferFrespFileTest, KeyedMarkerLineMustExist)
{
    auto buffer = MakeDataBuffer(FrespFileSettingsOf(DATA_TYPE_SPEC), FRESP_FILE_POINT);
    ASSERT_NE(buffer, nullptr);
    buffer->MarkerLines(1).Add(MarkerLine(10.0, 10.0, 4, L"", 0));
    EXPECT_EQ(buffer->GetKeyedItem(1, 4)->position, 10.0);
    // Two different misses: page 1 exists but has no line with key 5, while page 3 does not exist
    // at all. Both must throw rather than return a null item.
    EXPECT_THROW(buffer->GetKeyedItem(1, 5), std::out_of_range);
    EXPECT_THROW(buffer->GetKeyedItem(3, 4), std::out_of_range);
    EXPECT_EQ(buffer->AllMarkerLines().count(3), 0U);  // the failed look-up made no page
}

// A block of an old project data file (hand-made fixture, see make_legacy_blocks.py: the Fresp
// payload follows 32 bytes of Spec and 27 bytes of Time payload) goes into today's buffer.
TEST(DataBufferFrespFileTest, LegacyBlockLoadsIntoTodaysBuffer)
{
    StreamFile file;
    ASSERT_TRUE(file.OpenRead(km7test::WidePath(std::filesystem::path(KM7_TEST_DATA_DIR) / "legacy_blocks.bin")));
    ASSERT_TRUE(file.SeekBegin(32 + 27));
    auto legacy = DataBufferOld::Create(DATA_TYPE_FRESP, 0);
    ASSERT_NE(legacy, nullptr);
    // The payload carries no line count that this test reads, so the block is sized first. Two
    // lines of three doubles make 2 × 24 = 48 bytes, the size checked at the end.
    legacy->Resize(2);
    ASSERT_TRUE(legacy->ReadPayload(file));

    auto buffer = MakeDataBufferFresp(false);
    auto& fresp = dynamic_cast<DataBufferFresp&>(*buffer);
    buffer->CopyFrom(*legacy);
    EXPECT_EQ(fresp.Signals().GetReal()->GetSignal(0), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(fresp.Signals().GetImag()->GetSignal(0), (std::vector<double>{-1.0, 0.5}));
    EXPECT_EQ(fresp.Signals().GetCoherence()->GetSignal(0), (std::vector<double>{0.9, 0.8}));
    EXPECT_EQ(buffer->LegacyByteSize(*legacy), 48U);
}

TEST(DataBufferFrespFileTest, RecordingCountsItsEnabledSignals)
{
    DataBufferRecord record;
    auto& store = record.Record();
    // Element 0 switches a slot on. Slots 0 and 3 give two channels and entry 1 gives one extra
    // channel, so the gaps between used slots do not count.
    store.descriptions[0][0] = 1;
    store.descriptions[3][0] = 1;
    store.entries[1][0] = 1;
    EXPECT_EQ(CountChannels(record), 2U);
    EXPECT_EQ(CountExtraChannels(record), 1U);
    EXPECT_FALSE(HasSpeedChannel(record));
    store.lastEntry[0] = 1;
    EXPECT_TRUE(HasSpeedChannel(record));
    // The result is more than the sum 2 + 1 + 1 = 4, so the number of signals cannot be had by
    // adding up the three inputs.
    EXPECT_EQ(CountRecordSignals(CountChannels(record), CountExtraChannels(record), HasSpeedChannel(record)), 6U);
}
