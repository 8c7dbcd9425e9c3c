/*
 * Writes block files into a temporary directory and reopens them, checking that the scan rebuilds
 * the history that was appended. WriteBlocks and MixedBlocks produce predictable headers and
 * payloads, so a test can recompute any expected value from the block's index. Open fills a
 * DataBufferHistory from the file, and ReadBlock then uses one of its entries to fetch a payload.
 * Several tests end the writer's scope before reopening, while others keep one DataFile across
 * writing, scanning and appending to check that its write position survives. Damaged, cut and
 * foreign-language cases work on the same file layout.
 */
#include "buffers/DataFile.hpp"

#include "buffers/IntervalClock.hpp"
#include "PythonDataFileReader.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

// Tied to the 00001 in FilePath(): the file name carries the point number, so the two must change
// together.
constexpr std::uint32_t DATA_FILE_POINT = 1;
// Large enough that the small subtractions in the tests, such as time - 5, cannot wrap below zero.
constexpr std::uint64_t DATA_FILE_T0 = 133500000000000000ULL;

DataCellTypeParam SpectrumSettings()
{
    DataCellTypeParam settings;
    settings.dataType = DATA_TYPE_SPEC;
    // The call takes no argument, so the data type has to be set before it for the defaults to
    // suit a spectrum.
    settings.LoadKindDefaults();
    return settings;
}

// Counts up from first and wraps at 256: Data(3, 254) gives 254, 255, 0. The first byte therefore
// tells which block a payload came from.
std::vector<std::uint8_t> Data(std::size_t size, std::uint8_t first)
{
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(first + i);
    return data;
}

// The values that vary between test blocks; WriteBlocks derives or fixes the rest of the header.
// The line count and the payload size are independent here, so neither can be computed from the
// other.
struct Block {
    std::uint64_t time;
    std::int32_t lines;
    std::size_t bytes;
};

// Writes blocks the way a buffer's live writer does: the first with its records, the rest
// inheriting them.
void WriteBlocks(DataFile& file, const std::vector<Block>& blocks, IntervalClock* clock = nullptr)
{
    const DataCellTypeParam settings = SpectrumSettings();
    ChannelSetup channels;
    BlockEntry previous;
    // Not looked at for the first block, which passes nullptr instead; from the second block on it
    // describes the block just written.
    previous.settings = settings;
    bool first = true;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        BlockHeader header;
        header.Init();
        header.pointId = DATA_FILE_POINT;
        header.timeStamp = blocks[i].time;
        header.startTime = blocks[i].time - 5;
        header.lineCount = blocks[i].lines;
        // Chosen above 255 so that the full count and the header's short count differ after
        // storing.
        header.averages = 300;
        // Block i starts with byte i + 1, so the payload of index 2 must begin with 3. The
        // numbering restarts with each call of WriteBlocks.
        const auto data = Data(blocks[i].bytes, static_cast<std::uint8_t>(i + 1));
        // A fatal assertion leaves only this helper, not the calling test, which goes on and fails
        // at its own checks. The first block of every call passes nullptr, so a second call on the
        // same file stores the records again.
        ASSERT_TRUE(file.AppendBlock(header, settings, channels, first ? nullptr : &previous, data, clock)) << i;
        previous.channels = channels;
        first = false;
    }
}

// Blocks lie 10000000 ticks apart, with 100, 107, 114 and so on as line counts. Payload sizes
// cycle through 16, 56 and 96 bytes, so index 3 has 121 lines and 16 bytes. Unequal sizes make a
// wrongly computed block offset show up.
std::vector<Block> MixedBlocks(std::size_t count)
{
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < count; ++i)
        blocks.push_back({DATA_FILE_T0 + i * 10000000ULL, static_cast<std::int32_t>(100 + i * 7), 16 + (i % 3) * 40});
    return blocks;
}

// GoogleTest builds a new fixture for each test, so directory and history start fresh. Within a
// test the history is reused, and each Open replaces its contents: a second scan of a four-block
// file counts 4, not the sum of both scans.
class DataFileTest : public ::testing::Test {
protected:
    km7test::TempDir m_dir;
    DataBufferHistory m_history;
    std::filesystem::path FilePath() const { return m_dir / "Data_00001.bin"; }
};

}  // namespace

TEST_F(DataFileTest, MixedBlocksReopenAndNavigateByTime)
{
    const auto blocks = MixedBlocks(5);
    {
        // The inner scope destroys the writer before the file is opened again, so the reopened
        // object depends on the disk contents alone.
        DataFile file;
        ASSERT_TRUE(file.Create(m_dir.Wide(), DATA_FILE_POINT));
        WriteBlocks(file, blocks);
    }
    DataFile file;
    DataFile::OpenReport report;
    ASSERT_TRUE(file.Open(m_dir.Wide(), DATA_FILE_POINT, SpectrumSettings(), {}, m_history, &report));
    EXPECT_TRUE(report.complete);
    ASSERT_EQ(m_history.Count(), 5U);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(m_history.At(i).header.lineCount, blocks[i].lines);
        EXPECT_EQ(m_history.At(i).header.averages, 300);
        // The 300 averages do not fit the short count, which reads 255 while the full count keeps
        // 300.
        EXPECT_EQ(m_history.At(i).header.averagesShort, 255);
    }
    // Between the second and third entry.
    m_history.Find(blocks[1].time + 1);
    // On a miss the neighbours are the indexes on either side of the gap, here 1 and 2.
    EXPECT_FALSE(m_history.Found());
    EXPECT_EQ(m_history.LowerNeighbour(), 1);
    EXPECT_EQ(m_history.UpperNeighbour(), 2);
    // Before the first entry the lower neighbour is -1, and past the last one the upper neighbour
    // equals Count(), here 5. Neither may be used as an index without a check.
    m_history.Find(DATA_FILE_T0 - 1);
    EXPECT_EQ(m_history.LowerNeighbour(), -1);
    EXPECT_EQ(m_history.UpperNeighbour(), 0);
    m_history.Find(blocks[4].time + 1);
    EXPECT_EQ(m_history.LowerNeighbour(), 4);
    EXPECT_EQ(m_history.UpperNeighbour(), 5);
    m_history.Find(blocks[3].time);
    EXPECT_TRUE(m_history.Found());
    EXPECT_EQ(m_history.FoundIndex(), 3);

    // The candidate goes in as the largest possible time and stays untouched when no later block
    // exists, so UINT64_MAX afterwards means nothing was found. PrevTime is given 0 as its
    // starting value instead.
    std::uint64_t candidate = UINT64_MAX;
    m_history.NextTime(blocks[2].time, candidate, 0);
    EXPECT_EQ(candidate, blocks[3].time);
    candidate = UINT64_MAX;
    m_history.NextTime(blocks[4].time, candidate, 0);
    EXPECT_EQ(candidate, UINT64_MAX);
    candidate = 0;
    m_history.PrevTime(blocks[2].time, candidate, 0);
    EXPECT_EQ(candidate, blocks[1].time);
    EXPECT_EQ(m_history.FirstAfter(blocks[0].time - 1), 0);
    EXPECT_EQ(m_history.LastBefore(blocks[4].time + 1), 4);

    BlockReader reader;
    ASSERT_TRUE(file.ReadBlock(m_history.At(2), reader));
    EXPECT_EQ(reader.Size(), blocks[2].bytes);
    EXPECT_EQ(reader.Data()[0], 3);
}

// Blocks that store no settings of their own answer with the last settings stored before them,
// also when a later block stores new ones.
TEST_F(DataFileTest, EntriesAnswerTheSettingsLastStoredBeforeThem)
{
    // The value changes at indexes 2 and 5, so blocks 0, 2 and 5 store settings and blocks 1, 3
    // and 4 inherit them.
    const std::vector<std::int32_t> lines = {400, 400, 800, 800, 800, 400};
    {
        DataFile file;
        ASSERT_TRUE(file.Create(m_dir.Wide(), DATA_FILE_POINT));
        ChannelSetup channels;
        BlockEntry previous;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            DataCellTypeParam settings = SpectrumSettings();
            settings.block.spectrum.lines = lines[i];
            BlockHeader header;
            header.Init();
            header.pointId = DATA_FILE_POINT;
            // One tick apart is enough to keep the order, and distinct times are not shifted by
            // the scan.
            header.timeStamp = DATA_FILE_T0 + i;
            ASSERT_TRUE(file.AppendBlock(header, settings, channels, i == 0 ? nullptr : &previous, Data(8, 1)));
            // AppendBlock writes its decision into the caller's header, which is why the flag can
            // be checked after the call.
            EXPECT_EQ(header.settingsFollow != 0, i == 0 || lines[i] != lines[i - 1]) << i;
            previous.settings = settings;
            previous.channels = channels;
        }
    }
    DataFile file;
    ASSERT_TRUE(file.Open(m_dir.Wide(), DATA_FILE_POINT, SpectrumSettings(), {}, m_history));
    ASSERT_EQ(m_history.Count(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The live settings given to Open are the defaults, so the expected line counts can come
        // only from the records in the file. Entry 4 has to answer 800 although block 5 later
        // stores 400.
        const DataCellTypeParam& settings = m_history.At(i).settings;
        EXPECT_EQ(settings.block.spectrum.lines, lines[i]) << i;
    }
}

// Blocks stored with two channels (a two-sided spectrum) open whole after the measurement became
// a one-channel one: each block's channel records follow the settings it was stored with.
TEST_F(DataFileTest, BlocksOfAnotherChannelCountThanTheLiveSettingsStayReadable)
{
    DataCellTypeParam twoSided = SpectrumSettings();
    twoSided.block.spectrum.fullSpectrum = true;
    // Guards the premise: if both settings gave the same channel count, the rest of the test would
    // prove nothing.
    ASSERT_EQ(twoSided.GetChannelCount(), 2);
    ASSERT_EQ(SpectrumSettings().GetChannelCount(), 1);
    {
        DataFile file;
        ASSERT_TRUE(file.Create(m_dir.Wide(), DATA_FILE_POINT));
        ChannelSetup channels;
        // One sensor for each of the two channels of the two-sided blocks; the last block is
        // appended with the same setup but one-channel settings.
        channels.sensors.resize(2);
        BlockEntry previous;
        for (std::size_t i = 0; i < 3; ++i) {
            // Mixing an lvalue with a temporary makes the conditional yield a temporary copy.
            // Binding it to the const reference keeps it alive until the end of the iteration.
            const DataCellTypeParam& settings = i < 2 ? twoSided : SpectrumSettings();
            BlockHeader header;
            header.Init();
            header.pointId = DATA_FILE_POINT;
            header.timeStamp = DATA_FILE_T0 + i;
            ASSERT_TRUE(file.AppendBlock(header, settings, channels, i == 0 ? nullptr : &previous, Data(24, 1)));
            previous.settings = settings;
            previous.channels = channels;
        }
    }
    // Scans the same file under both channel counts, so a scan that sized the records by the live
    // settings would go wrong in one of the passes.
    for (const DataCellTypeParam& live : {SpectrumSettings(), twoSided}) {
        SCOPED_TRACE(live.GetChannelCount());
        DataFile file;
        DataFile::OpenReport report;
        ASSERT_TRUE(file.Open(m_dir.Wide(), DATA_FILE_POINT, live, {}, m_history, &report));
        EXPECT_TRUE(report.complete);
        ASSERT_EQ(m_history.Count(), 3U);
        BlockReader reader;
        // The third block lies behind two blocks with two-channel settings, so reaching its
        // payload depends on stepping over their records with the right size.
        ASSERT_TRUE(file.ReadBlock(m_history.At(2), reader));
        EXPECT_EQ(reader.Size(), 24U);
        EXPECT_EQ(reader.Data()[0], 1);
    }
}

TEST_F(DataFileTest, ReadingStoredBlockDoesNotMoveWhereNextBlockGoes)
{
    DataFile file;
    ASSERT_TRUE(file.Create(m_dir.Wide(), DATA_FILE_POINT));
    WriteBlocks(file, MixedBlocks(3));
    // The same object goes on from writing to scanning and later appends again, without Close() or
    // OpenAppend() in between.
    ASSERT_TRUE(file.Open(m_dir.Wide(), DATA_FILE_POINT, SpectrumSettings(), {}, m_history));
    BlockReader reader;
    // Reading the first block moves away from the end of the file; the append that follows must
    // still land behind the third block.
    ASSERT_TRUE(file.ReadBlock(m_history.At(0), reader));
    WriteBlocks(file, {{DATA_FILE_T0 + 100000000ULL, 50, 8}});
    DataFile again;
    ASSERT_TRUE(again.Open(m_dir.Wide(), DATA_FILE_POINT, SpectrumSettings(), {}, m_history));
    // Three original blocks plus the new one. An append at the read position would have
    // overwritten early blocks, which the check of entry 0 would notice.
    ASSERT_EQ(m_history.Count(), 4U);
    EXPECT_EQ(m_history.At(0).header.lineCount, 100);
    EXPECT_EQ(m_history.At(3).header.lineCount, 50);
}

TEST_F(DataFileTest, DeleteLastBlockLeavesNoGap)
{
    DataFile file;
    ASSERT_TRUE(file.Create(m_dir.Wide(), DATA_FILE_POINT));
    WriteBlocks(file, MixedBlocks(2));
    // Takes away the second of the two blocks, so the next append has to start where that one
    // began.
    ASSERT_TRUE(file.DeleteLastBlock());
    WriteBlocks(file, {{DATA_FILE_T0 + 50000000ULL, 77, 8}});
    file.Close();
    DataFile again;
    ASSERT_TRUE(again.Open(m_dir.Wide(), DATA_FILE_POINT, SpectrumSettings(), {}, m_history));
    ASSERT_EQ(m_history.Count(), 2U);
    EXPECT_EQ(m_history.At(1).header.lineCount, 77);
    // The file ends exactly where the last block ends, so no bytes of the deleted block are left
    // behind it.
    EXPECT_EQ(std::filesystem::file_size(FilePath()), static_cast<std::uintmax_t>(again.End()));
}

TEST_F(DataFileTest, DamagedBlockInMiddleKeepsBlocksBeforeAndLaterAppendsReachable)
{
    const auto blocks = MixedBlocks(4);
    std::int64_t thirdBlock = 0;
    {
        DataFile file;
        ASSERT_TRUE(file.Create(m_dir.Wide(), DATA_FILE_POINT));
        // Written in two calls so that End() can be taken between them as the offset of the third
        // block.
        WriteBlocks(file, {blocks[0], blocks[1]});
        thirdBlock = file.End();
        WriteBlocks(file, {blocks[2], blocks[3]});
    }
    // Another point's identifier in the third header makes it unreadable here.
    {
        // Mode r+b changes bytes in place; a w mode would empty the file first.
        std::FILE* f = std::fopen(FilePath().c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, static_cast<long>(thirdBlock), SEEK_SET);
        // The identifier is the first field of the header. Read as a little-endian number these
        // bytes give 2313, not the 1 the file is opened for.
        const unsigned char other[4] = {9, 9, 0, 0};
        std::fwrite(other, 1, 4, f);
        std::fclose(f);
    }
    // Must be taken before Open, which cuts the damaged tail off the file.
    const auto originalSize = std::filesystem::file_size(FilePath());
    DataFile file;
    DataFile::OpenReport report;
    // Damage does not make Open fail; callers learn of it only through the report and
    // LastScanEnd().
    EXPECT_TRUE(file.Open(m_dir.Wide(), DATA_FILE_POINT, SpectrumSettings(), {}, m_history, &report));
    EXPECT_FALSE(report.complete);
    EXPECT_EQ(m_history.LastScanEnd(), DataBufferHistory::ScanEnd::Damaged);
    ASSERT_EQ(m_history.Count(), 2U);
    EXPECT_EQ(report.keptBytes, thirdBlock);
    // Everything from the third block on moves to the side file, including the fourth block, which
    // was itself intact.
    EXPECT_EQ(report.movedBytes, static_cast<std::int64_t>(originalSize) - thirdBlock);
    EXPECT_EQ(std::filesystem::file_size(km7test::PathOf(report.sidePath)),
        originalSize - static_cast<std::uintmax_t>(thirdBlock));

    // Lands directly behind the second block, where the damaged part used to begin, so the next
    // scan reaches it and counts 2 + 1 blocks.
    WriteBlocks(file, {{DATA_FILE_T0 + 900000000ULL, 61, 8}});
    file.Close();
    DataFile again;
    ASSERT_TRUE(again.Open(m_dir.Wide(), DATA_FILE_POINT, SpectrumSettings(), {}, m_history, &report));
    EXPECT_TRUE(report.complete);
    ASSERT_EQ(m_history.Count(), 3U);
    EXPECT_EQ(m_history.At(2).header.lineCount, 61);
}

TEST_F(DataFileTest, CutHeaderAndCutDataPart)
{
    struct Case {
        const char* name;
        // Zero is a marker rather than a length: it selects the cut 40 bytes into the second
        // header.
        std::int64_t cut;  // bytes removed from the end
        // What Scan returns. A header cut short still counts as success, while a data part missing
        // a single byte does not.
        bool result;
        DataBufferHistory::ScanEnd end;
    } cases[] = {
        {"header cut short", 0, true, DataBufferHistory::ScanEnd::CutHeader},
        {"data part cut short", 1, false, DataBufferHistory::ScanEnd::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t secondBlock = 0;
        {
            DataFile file;
            ASSERT_TRUE(file.Create(m_dir.Wide(), DATA_FILE_POINT));
            WriteBlocks(file, {MixedBlocks(1)[0]});
            secondBlock = file.End();
            WriteBlocks(file, {{DATA_FILE_T0 + 20000000ULL, 10, 16}});
        }
        const std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(FilePath()));
        std::filesystem::resize_file(FilePath(), static_cast<std::uintmax_t>(c.cut == 0 ? secondBlock + 40 : size - c.cut));
        StreamFileBuffered stream;
        // Calls Scan on a plain read stream instead of going through DataFile::Open, so its result
        // and end state are seen directly.
        ASSERT_TRUE(stream.OpenRead(km7test::WidePath(m_dir / "Data_00001.bin")));
        EXPECT_EQ(m_history.Scan(stream, SpectrumSettings(), {}, DATA_FILE_POINT), c.result);
        EXPECT_EQ(m_history.LastScanEnd(), c.end);
        EXPECT_EQ(m_history.Count(), 1U);
        // In both cases the usable part ends where the incomplete block begins.
        EXPECT_EQ(m_history.GoodEnd(), secondBlock);
        // Clears the name for the next case, which creates its own file. The stream is still open,
        // which POSIX permits for a removed file.
        std::filesystem::remove(FilePath());
    }
}

TEST_F(DataFileTest, EqualAndOutOfOrderTimesAreSortedOneTickApart)
{
    DataFile file;
    ASSERT_TRUE(file.Create(m_dir.Wide(), DATA_FILE_POINT));
    // Stored as +30, +10, +10. The history answers +10, +11, +30: the second of the equal times
    // moves up one tick, and the block written first, with line count 1, comes last.
    WriteBlocks(file, {{DATA_FILE_T0 + 30, 1, 8}, {DATA_FILE_T0 + 10, 2, 8}, {DATA_FILE_T0 + 10, 3, 8}});
    ASSERT_TRUE(file.Open(m_dir.Wide(), DATA_FILE_POINT, SpectrumSettings(), {}, m_history));
    ASSERT_EQ(m_history.Count(), 3U);
    EXPECT_EQ(m_history.At(0).header.timeStamp, DATA_FILE_T0 + 10);
    EXPECT_EQ(m_history.At(1).header.timeStamp, DATA_FILE_T0 + 11);
    EXPECT_EQ(m_history.At(2).header.lineCount, 1);
    EXPECT_EQ(m_history.Progress(), 100U);
}

TEST_F(DataFileTest, CloneReadsThroughItsOwnDescriptor)
{
    // Held by pointer so that the test can destroy the source while the clone lives on.
    auto file = std::make_unique<DataFile>();
    ASSERT_TRUE(file->Create(m_dir.Wide(), DATA_FILE_POINT));
    WriteBlocks(*file, MixedBlocks(2));
    ASSERT_TRUE(file->Open(m_dir.Wide(), DATA_FILE_POINT, SpectrumSettings(), {}, m_history));
    auto clone = file->CloneForReading();
    ASSERT_NE(clone, nullptr);
    file.reset();  // the source goes first
    BlockReader reader;
    ASSERT_TRUE(clone->ReadBlock(m_history.At(1), reader));
    EXPECT_EQ(reader.Data()[0], 2);
    // A clone refuses to append. Dereferencing the temporary pointers gives lvalues that live
    // until the end of the statement, which the header argument needs because AppendBlock writes
    // to it.
    EXPECT_FALSE(clone->AppendBlock(*std::make_unique<BlockHeader>(), SpectrumSettings(),
        *std::make_unique<ChannelSetup>(), nullptr, {}));
}

TEST_F(DataFileTest, WrittenBytesReachTheClock)
{
    IntervalClock clock;
    // The byte limit is far out of reach and the period is 0, so no cut falls due during the
    // writes.
    clock.Start(true, 1ULL << 40, 0, false);
    clock.Update(DATA_FILE_T0);
    // The first Update fires the clock, and it counts nothing while a cut is due; without this
    // call the byte count would stay at 0.
    clock.Acknowledge();
    DataFile file;
    ASSERT_TRUE(file.Create(m_dir.Wide(), DATA_FILE_POINT));
    WriteBlocks(file, MixedBlocks(2), &clock);
    EXPECT_EQ(clock.Blocks(), 2);
    // The count equals the whole file, so it covers headers and records as well as the 16 + 56
    // payload bytes.
    EXPECT_EQ(clock.Bytes(), static_cast<std::uint64_t>(file.End()));
}

TEST_F(DataFileTest, HeaderMatchesIndependentPythonReader)
{
    if (!km7test::HasPython())
        GTEST_SKIP() << "python3 not available";
    const auto blocks = MixedBlocks(4);
    {
        DataFile file;
        ASSERT_TRUE(file.Create(m_dir.Wide(), DATA_FILE_POINT));
        WriteBlocks(file, blocks);
    }
    km7test::PythonReading reading;
    // Parses the file with separate Python code, so a mistake shared by this library's writer and
    // scanner would still be noticed.
    ASSERT_TRUE(km7test::ReadWithPython(FilePath(), m_dir.Path(), reading));
    ASSERT_EQ(reading.blocks.size(), blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        const km7test::PythonBlock& b = reading.blocks[i];
        EXPECT_EQ(b.point, DATA_FILE_POINT);
        EXPECT_EQ(b.stamp, blocks[i].time);
        EXPECT_EQ(b.start, blocks[i].time - 5);
        EXPECT_EQ(b.avgShort, 255U);
        // Later blocks inherit, so only the first one carries a settings record.
        EXPECT_EQ(b.settings, i == 0 ? 1U : 0U);
        // The spectrum's one sensor record goes with the first block only.
        EXPECT_EQ(b.ch1, i == 0 ? 1U : 0U);
        EXPECT_EQ(b.ch2, 0U);
        EXPECT_EQ(b.lineCount, blocks[i].lines);
        EXPECT_EQ(b.dataBytes, static_cast<std::int64_t>(blocks[i].bytes));
        EXPECT_EQ(b.averages, 300U);
        EXPECT_EQ(b.linear, 1U);
        EXPECT_EQ(b.firstByte, static_cast<std::int64_t>(i + 1));
    }
    // Walking from block to block by the stored sizes must end exactly at the end of the file.
    EXPECT_EQ(reading.end, reading.size);
}

// A measuring point folder named by a user in their own language: the file is made, appended
// to after reopening, and read back whole.
TEST_F(DataFileTest, PointFolderWithNonAsciiNameOpensAppendsAndReopens)
{
    const std::filesystem::path folder = m_dir / "Měření" / "Čerpadlo";
    std::filesystem::create_directories(folder);
    const std::wstring wide = km7test::WidePath(folder);
    const auto blocks = MixedBlocks(4);
    {
        DataFile file;
        ASSERT_TRUE(file.Create(wide, DATA_FILE_POINT));
        WriteBlocks(file, {blocks[0], blocks[1]});
    }
    {
        DataFile file;
        ASSERT_TRUE(file.Open(wide, DATA_FILE_POINT, SpectrumSettings(), {}, m_history));
        ASSERT_EQ(m_history.Count(), 2U);
        // Switches the object that has just scanned the file over to appending at its end.
        ASSERT_TRUE(file.OpenAppend(wide, DATA_FILE_POINT));
        // The first block of this call passes no predecessor, so the third block of the file
        // stores its own records again.
        WriteBlocks(file, {blocks[2], blocks[3]});
    }
    DataFile file;
    DataFile::OpenReport report;
    ASSERT_TRUE(file.Open(wide, DATA_FILE_POINT, SpectrumSettings(), {}, m_history, &report));
    EXPECT_TRUE(report.complete);
    ASSERT_EQ(m_history.Count(), 4U);
    EXPECT_EQ(m_history.At(3).header.timeStamp, blocks[3].time);
    // Looks the file up through the original path, so a folder name changed on its way through the
    // wide string would fail here.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "Data_00001.bin"));
}
