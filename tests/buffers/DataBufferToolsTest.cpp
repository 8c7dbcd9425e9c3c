/*
 * Tests a data buffer's text import, value records and MCA markers through a small buffer kind
 * whose values stay in plain vectors. The import tests write text exports to a temporary folder,
 * import them and check the vectors, the source name or the block headers that a second buffer
 * reads back from the data file. The value record test feeds block headers in and checks the
 * samples that arise from them; it depends on the shared trend origin, which it sets and resets
 * itself. The marker test applies an evaluated plan to two buffers that already hold marks.
 */
#include "buffers/DataBuffer.hpp"
#include "buffers/McaEvaluation.hpp"
#include "buffers/TrendOrigin.hpp"
#include "buffers/ValueTrend.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace k6120;

namespace {

constexpr std::uint32_t TOOLS_POINT = 41;
// File times count in steps of 100 ns, so ten million of them make one second.
constexpr std::uint64_t TOOLS_SECOND = 10'000'000ULL;
constexpr std::uint64_t BASE = 132'593'079'670'890'000ULL;  // 2021-03-04 05:06:07.089

// A small kind: `arrays` value arrays of line count + leading rows, one trend value (the first
// array's first row), stored as plain doubles.
class TestKind : public DataBuffer {
public:
    TestKind(std::size_t arrays, bool lines, std::int32_t leading = 0) : m_lines(lines)
    {
        m_values.resize(arrays);
        // Has to be set before Resize, which adds the leading rows to the line count.
        m_leadingValues = leading;
        GetDefinition().id = TOOLS_POINT;
        GetMeasSettings().valid = true;
        Resize(1);
    }
    ~TestKind() override { CloseDataFile(); }

    void Resize(std::int32_t n) override
    {
        // With lines, 3 lines and 3 leading values give 6 rows; without lines there is one row
        // whatever n is.
        m_rows = static_cast<std::size_t>(m_lines ? n + m_leadingValues : 1);
        // The base class gets raw pointers into m_values. Assigning a vector may move its storage,
        // so the pointers are rebuilt on every resize.
        m_valueArrays.clear();
        for (auto& values : m_values) {
            values.assign(m_rows, -1.0);  // anything not imported shows
            m_valueArrays.push_back(values.data());
        }
    }
    // Goes by the current rows, not the argument, and must match the bytes Save writes: 2 arrays
    // of 2 rows are 32 bytes.
    std::int32_t DataSize(std::int32_t) const override
    {
        return static_cast<std::int32_t>(m_values.size() * m_rows * sizeof(double));
    }
    void CopyTo(DataBufferOld&) override {}
    void CopyFrom(const DataBufferOld&) override {}
    // Writes the arrays back to back. If a write fails, written holds the bytes of the arrays
    // completed before it.
    bool Save(Stream& stream, std::uint32_t& written) override
    {
        written = 0;
        for (const auto& values : m_values) {
            if (!stream.Write(values.data(), static_cast<std::uint32_t>(values.size() * sizeof(double)))) {
                return false;
            }
            written += static_cast<std::uint32_t>(values.size() * sizeof(double));
        }
        return true;
    }
    bool LoadBlock(std::size_t) override { return false; }
    bool HasLines() const override { return m_lines; }
    double GetLineStep() const override { return m_step; }
    double GetXOrigin() const override { return 0.0; }
    std::uint32_t HasValueRecord() const override { return 1; }
    void UpdateValueRecord() override
    {
        // The sample comes first, so that the value set next belongs to it.
        GetLiveValueRecord()->AddSample(GetLiveHeader());
        GetLiveValueRecord()->SetValue(0, m_values[0][0]);
    }
    void FillValueRecord() override
    {
        for (const BlockEntry& entry : GetHistory().Entries()) {
            GetHistoryValueRecord()->AddSample(entry.header);
            // Blocks of this kind cannot be loaded back, so the line count from the header serves
            // as the recorded value.
            GetHistoryValueRecord()->SetValue(0, static_cast<double>(entry.header.lineCount));
        }
    }

    std::vector<std::vector<double>> m_values;
    double m_step = 0.0;

private:
    bool m_lines;
    std::size_t m_rows = 1;
};

}  // namespace

TEST(DataBufferToolsTest, ImportFolderAppendsDatedReadingsAndSkipsTheRest)
{
    km7test::TempDir dir;
    const auto source = dir / "export";
    // A folder whose name ends like a text file must not be taken for a reading.
    std::filesystem::create_directories(source / "folder.txt");
    // Written first but dated one second after A.txt. Its last row has no second value, which is
    // expected to come out as 0 and not as the -1 fill.
    km7test::WriteAllText(source / "b.txt", "date:2021-03-04 05:06:08.089\nx;a;b\n0;3;4\n1;5\n");
    // Has CRLF line ends, a cell that is no number and a third row beyond the two lines set below.
    km7test::WriteAllText(source / "A.txt", "date:2021-03-04 05:06:07.089\r\nx;a;b\r\n0;1;2\r\n1;x;7\r\n9;9;9\r\n");
    km7test::WriteAllText(source / "c.txt", "no date\nx;a;b\n0;1;2\n");

    TestKind buffer(2, true);
    buffer.GetLiveHeader().lineCount = 2;
    buffer.ImportFolder(dir.Wide(), km7test::WidePath(source));
    // The later reading is imported last, so its name and values are the ones left in the buffer.
    EXPECT_EQ(buffer.GetSourceName(), L"b.txt");
    EXPECT_EQ(buffer.m_values[0], (std::vector<double>{3, 5}));
    EXPECT_EQ(buffer.m_values[1], (std::vector<double>{4, 0}));

    // Has the same point id as the first buffer and so finds the data file the import wrote. Two
    // entries show that c.txt, which has no date, was not stored.
    TestKind reader(2, true);
    ASSERT_TRUE(reader.OpenDataFile(km7test::WidePath(dir / "data"), dir.Wide()));
    ASSERT_EQ(reader.GetHistory().Count(), 2U);
    EXPECT_EQ(reader.GetHistory().At(0).header.timeStamp, BASE);
    EXPECT_EQ(reader.GetHistory().At(0).header.startTime, BASE);
    EXPECT_EQ(reader.GetHistory().At(1).header.timeStamp, BASE + TOOLS_SECOND);
    EXPECT_EQ(reader.GetHistory().At(0).header.pointId, TOOLS_POINT);
    EXPECT_EQ(reader.GetHistory().At(0).header.lineCount, 2);
    EXPECT_EQ(reader.GetHistory().At(0).header.linearValues, 1);
}

// A reading that cannot be stored (the data file is a folder) is no imported reading: the import
// says so and the buffer keeps no source name of it.
TEST(DataBufferToolsTest, AReadingThatCannotBeStoredIsNotCountedAsImported)
{
    km7test::TempDir dir;
    const auto source = dir / "export";
    km7test::WriteAllText(source / "a.txt", "date:2021-03-04 05:06:07.089\nx;a;b\n0;1;2\n1;3;4\n");
    TestKind buffer(2, true);
    buffer.GetLiveHeader().lineCount = 2;
    char name[32];
    // Must match the file name the buffer builds from its point id, here Data_00041.bin. With
    // another name the folder would not block the file and the import would succeed.
    std::snprintf(name, sizeof name, "Data_%05u.bin", static_cast<unsigned>(TOOLS_POINT));
    std::filesystem::create_directories(dir / "project" / "data" / name);
    buffer.ImportFile(km7test::WidePath(dir / "project"), km7test::WidePath(source), L"a.txt");
    EXPECT_NE(buffer.GetSourceName(), L"a.txt");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "project" / "data" / name));
}

TEST(DataBufferToolsTest, LeadingValuesTakeTheFirstRows)
{
    km7test::TempDir dir;
    // The first three rows share position 0 and are the leading values. With 3 lines, 3 + 3 = 6
    // rows are read and the seventh, value 7, is left over.
    km7test::WriteAllText(dir / "octave.txt", "date:2021-03-04 05:06:07.089\nt\n0;1\n0;2\n0;3\n1;4\n2;5\n3;6\n4;7\n");
    TestKind buffer(1, true, 3);
    buffer.GetLiveHeader().lineCount = 3;
    buffer.ImportFile(km7test::WidePath(dir / "project"), dir.Wide(), L"octave.txt");
    EXPECT_EQ(buffer.m_values[0], (std::vector<double>{1, 2, 3, 4, 5, 6}));

    // A single-value kind reads one row whatever the line count says.
    TestKind single(1, false);
    single.GetLiveHeader().lineCount = 50;
    // A separate project folder keeps this reading out of the first buffer's data file, as both
    // buffers use the same point id.
    single.ImportFile(km7test::WidePath(dir / "project2"), dir.Wide(), L"octave.txt");
    EXPECT_EQ(single.m_values[0], (std::vector<double>{1}));
}

TEST(DataBufferToolsTest, ValueRecordsOfTheBuffer)
{
    TrendOrigin::Reset();
    // Seconds in the value record count from this origin, so the third sample, taken at BASE plus
    // 3 s, ends the window at 3.0.
    TrendOrigin::Set(platform::FileTime{BASE});
    TestKind buffer(1, false);
    buffer.CreateValueRecord(5, 10, 1);
    ASSERT_NE(buffer.GetLiveValueRecord(), nullptr);
    for (int i = 1; i <= 3; ++i) {
        BlockHeader header;
        header.timeStamp = BASE + static_cast<std::uint64_t>(i) * TOOLS_SECOND;
        // The value has to be in place before SetBlockHeader, which leads to UpdateValueRecord
        // reading it.
        buffer.m_values[0][0] = i * 10.0;
        buffer.SetBlockHeader(header, true, true);
    }
    EXPECT_EQ(buffer.GetLiveValueRecord()->GetSampleCount(), 3U);
    EXPECT_EQ(buffer.GetLiveValueRecord()->GetValues(0)[2], 30.0);

    std::uint64_t start = 0;
    std::uint64_t end = 0;
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    buffer.GetValueRecordWindow(start, end, startSeconds, endSeconds, 0);
    EXPECT_EQ(start, BASE + TOOLS_SECOND);
    EXPECT_DOUBLE_EQ(endSeconds, 3.0);

    // No history record yet.
    EXPECT_EQ(buffer.GetHistoryValueCount(), 0U);
    EXPECT_EQ(buffer.GetHistoryValueTimes(), nullptr);
    // The history holds no blocks here, so the new record exists but stays empty.
    buffer.CreateHistoryValueRecord(BASE);
    ASSERT_NE(buffer.GetHistoryValueRecord(), nullptr);
    EXPECT_EQ(buffer.GetHistoryValueCount(), 0U);

    // A status-flagged block empties the live record when reset trend on clear is set.
    BlockHeader flagged;
    flagged.timeStamp = BASE + 9 * TOOLS_SECOND;
    flagged.status = 1;
    buffer.SetBlockHeader(flagged, true, true);
    // Zero and not one: the flagged block itself adds no sample either.
    EXPECT_EQ(buffer.GetLiveValueRecord()->GetSampleCount(), 0U);
    // The origin is shared state and would otherwise carry over into later tests.
    TrendOrigin::Reset();
}

TEST(DataBufferToolsTest, McaMarkersOnTheSubBuffers)
{
    TestKind main(1, true);
    main.m_step = 0.125;  // 100 Hz over 800 lines
    TestKind channel(1, true);
    // Marks left from before, one set of them hidden, to show that applying a plan replaces old
    // content instead of adding to it.
    main.FrequencyMarks(3).Marks().push_back(FrequencyMark{5.0, 0});
    main.FrequencyMarks(3).SetShown(false);
    channel.MarkerLines(1).Add(MarkerLine(1.0, 1.0, 6, L"", 1));

    McaEvaluationInput input;
    input.lineFrequency = 50.0;
    input.speed = 24.5;
    input.motor.polePairs = 2;
    input.motor.rotorBars = 28;
    input.channelSpan = 1600.0;
    input.channelLineStep = 0.5;
    const McaPlan plan = EvaluateMca(input);
    ApplyMcaMarkers(plan, main, channel, 801);

    EXPECT_EQ(channel.MarkerLines(1).Lines().size(), 5U);
    EXPECT_EQ(channel.MarkerLines(1).Pairs().size(), 2U);
    // 28 rotor bars times the speed of 24.5 give 686. The old line at 1.0 would come first here
    // had it survived.
    EXPECT_EQ(channel.MarkerLines(1).Lines()[0].position, 686.0);
    EXPECT_EQ(channel.MarkerLines(2).Lines().size(), 15U);
    EXPECT_EQ(main.MarkerLines(0).Lines().size(), 3U);
    EXPECT_EQ(main.FrequencyMarks(0).Marks().size(), 2U);
    // The plan brings no marks for this set, yet the old one is removed and the set is shown
    // again.
    EXPECT_TRUE(main.FrequencyMarks(3).Marks().empty());
    EXPECT_TRUE(main.FrequencyMarks(3).IsShown());
    // The main window shows 40 to 60 Hz.
    EXPECT_EQ(main.GetViewState().first, 320);
    EXPECT_EQ(main.GetViewState().last, 480);
    EXPECT_EQ(main.GetViewState().count, 801);
}
