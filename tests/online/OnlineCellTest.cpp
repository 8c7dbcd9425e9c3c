/*
 * Checks how an online cell chooses its log level, names its log files and passes commands to a
 * listener or a regulator. The fixture points the program's paths at a temporary folder and resets
 * the shared queue configuration before and after each test. A test first sets that configuration
 * and the buffer's online fields, then builds the cell on the buffer. For the log tests a faked
 * reading is put into the buffer, the cell is told of new data, and the resulting file is read
 * back line by line.
 */
#include "online/OnlineCell.hpp"
#include "OnlineTestBuffers.hpp"

#include "buffers/DataBuffer.hpp"
#include "online/OnlineData.hpp"
#include "online/OnlineQueue.hpp"
#include "online/OnlineRegulator.hpp"
#include "online/OnlineQueueCfg.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace k6120;

namespace {

// Records what the cell forwards. Button states pile up in order, while until keeps just the
// latest end time.
struct FakeListener : IOnlineCellCmdListener {
    void OnOneReadingButton() override { ++oneReading; }
    void OnAllReadingsButton(std::uint32_t state, std::uint64_t endTime) override
    {
        buttons.push_back(state);
        until = endTime;
    }
    // A fixed value that no test sets elsewhere, so a 5 from the cell's GetButton must have come
    // from here.
    std::uint32_t IsAllReadingsActive() override { return 5; }

    int oneReading = 0;
    std::vector<std::uint32_t> buttons;
    std::uint64_t until = 0;
};

class OnlineCellTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir / "bin");
        ASSERT_TRUE(InitPaths(m_dir.Wide(), m_dir / "bin" / "vibdesk"));
        ResetOnlineQueueCfgForTest();
    }
    void TearDown() override
    {
        ResetOnlineQueueCfgForTest();
        ResetPathsForTest();
    }

    // A cellId of 0 matches no configured cell in these tests, so the settings are then looked up
    // by the measurement id.
    std::unique_ptr<DataBuffer> MakeBuffer(std::uint32_t id, std::uint32_t cellId)
    {
        return MakeMeasurementBuffer(DATA_TYPE_SPEC, id, cellId);
    }

    // Puts an eight-line reading into the buffer. The line count is set in the live header before
    // Resize and again through the header copy passed to SetBlockHeader. The status 0x10 is what
    // the log test later looks for as 0x00000010.
    static void Measure(DataBuffer& buffer)
    {
        BlockHeader header = buffer.GetLiveHeader();
        header.lineCount = 8;
        header.averages = 1;
        header.status = 0x10;
        buffer.GetLiveHeader().lineCount = 8;
        buffer.Resize(8);
        ASSERT_TRUE(buffer.SetBlockHeader(header, true, true));
    }

    std::filesystem::path MeasFolder() const { return km7test::PathOf(GetMeasLogPath()); }

    // Reads in binary and strips a trailing carriage return, so the expected lines are the same
    // with either line ending.
    static std::vector<std::string> Lines(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
        }
        return lines;
    }

    km7test::TempDir m_dir;
};

TEST_F(OnlineCellTest, LogNamesAndLinesPerLevel)
{
    struct Row {
        int log;
        bool fromScript;
        int scriptLevel;
        int level;
        bool cellLog;
        bool summary;
        bool getLog;
        std::size_t savingLines;
    };
    // The level decides which logs exist: the summary from 1, the cell log from 2, and GetLog with
    // its saving lines at 4. In the last row the script's level 4 wins over the configured 1; in
    // the first it is ignored because the measurement is not from a script. Three readings at
    // level 4 give three saving lines.
    const Row rows[] = {
        {0, false, 4, 0, false, false, false, 0},  // the script level counts only for script measurements
        {1, false, 0, 1, false, true, false, 0},
        {2, false, 0, 2, true, true, false, 0},
        {3, false, 0, 3, true, true, false, 0},
        {4, false, 0, 4, true, true, true, 3},
        {1, true, 4, 4, true, true, true, 3},
    };
    for (const Row& row : rows) {
        // Files of the previous row would make the existence checks below pass wrongly, so each
        // row starts without the folder.
        std::filesystem::remove_all(MeasFolder());
        GetOnlineQueueCfg().defaults.log = row.log;
        auto buffer = MakeBuffer(7, 0);
        ASSERT_TRUE(buffer);
        buffer->GetOnlineFields().fromScript = row.fromScript;
        buffer->GetOnlineFields().scriptLogLevel = row.scriptLevel;
        std::filesystem::path summaryName;
        {
            // The inner scope destroys the cell before its files are examined.
            OnlineCell cell(buffer.get(), nullptr, L"Pump");
            EXPECT_EQ(cell.GetLogLevel(), row.level) << row.log;
            EXPECT_EQ(cell.GetCellLog() != nullptr, row.cellLog) << row.log;
            if (cell.GetSummaryLog() != nullptr) {
                summaryName = km7test::PathOf(cell.GetSummaryLog()->FileName(1));
                EXPECT_EQ(cell.GetSummaryLog()->GetLevel(), row.level);
            }
            EXPECT_EQ(cell.GetLog() != nullptr, row.getLog) << row.log;
            for (int i = 0; i < 3; ++i) {
                Measure(*buffer);
                // The cell is told after each reading; it is this call that leads to a saving line
                // at level 4.
                cell.OnNewData();
            }
        }
        const auto cellLog = MeasFolder() / "Pump_id=00007_cellid=00000_(1).log";
        const auto summary = MeasFolder() / "Pump_id=00007_cellid=00000_summary_(1).csv";
        EXPECT_EQ(std::filesystem::exists(MeasFolder()), row.level > 0) << row.log;
        EXPECT_EQ(std::filesystem::exists(cellLog), row.cellLog) << row.log;
        // The summary log's file appears with its first line, written by the regulator.
        EXPECT_EQ(summaryName, row.summary ? summary : std::filesystem::path()) << row.log;
        if (!row.cellLog) {
            continue;
        }
        const std::vector<std::string> lines = Lines(cellLog);
        ASSERT_GE(lines.size(), 3U);
        // The file opens with a fixed head: 51 asterisks, a time stamp line, and a name that
        // starts with the three-digit id, 007_ for measurement 7.
        EXPECT_EQ(lines[0], std::string(51, '*'));
        EXPECT_EQ(lines[1].size(), 24U) << lines[1];  // "YYYY/MM/DD hh:mm:ss.mmm;"
        EXPECT_EQ(lines[2].substr(0, 4), "007_");
        std::size_t saving = 0;
        for (const std::string& line : lines) {
            if (line.find("; status: 0x00000010; buflen: ") != std::string::npos &&
                line.ends_with("; saving")) {
                ++saving;
            }
        }
        EXPECT_EQ(saving, row.savingLines) << row.log;
    }
}

TEST_F(OnlineCellTest, SettingsFoundByCellIdElseByIdentifier)
{
    // One entry is for id 3 at level 2, the other for id 9 at level 1. A buffer with id 9 in cell
    // 3 matches both, and the cell id wins, giving 2. With cell 0 the measurement id 9 decides,
    // giving 1.
    GetOnlineQueueCfg().entries.push_back({{3}, RegulatorSettings{}});
    GetOnlineQueueCfg().entries.back().settings.log = 2;
    GetOnlineQueueCfg().entries.push_back({{9}, RegulatorSettings{}});
    GetOnlineQueueCfg().entries.back().settings.log = 1;

    auto byCell = MakeBuffer(9, 3);
    OnlineCell first(byCell.get(), nullptr, L"A");
    EXPECT_EQ(first.GetLogLevel(), 2);
    auto byId = MakeBuffer(9, 0);
    OnlineCell second(byId.get(), nullptr, L"B");
    EXPECT_EQ(second.GetLogLevel(), 1);
    EXPECT_TRUE(std::filesystem::exists(MeasFolder() / "A_id=00009_cellid=00003_(1).log"));
    ASSERT_NE(second.GetSummaryLog(), nullptr);
    EXPECT_EQ(km7test::PathOf(second.GetSummaryLog()->FileName(1)),
              MeasFolder() / "B_id=00009_cellid=00000_summary_(1).csv");
}

// A name with separators or ".." stays inside "_meas" and the cell keeps its logs.
TEST_F(OnlineCellTest, NamesCannotLeaveTheLogFolder)
{
    GetOnlineQueueCfg().defaults.log = 2;
    auto buffer = MakeBuffer(7, 1);
    OnlineCell cell(buffer.get(), nullptr, L"../../x/P\u00fcmp:1");
    ASSERT_NE(cell.GetCellLog(), nullptr);
    // Each dot, slash and colon becomes an underscore, so the leading ../../ turns into six of
    // them. The umlaut is kept and appears in the file name as two UTF-8 bytes.
    EXPECT_TRUE(std::filesystem::exists(MeasFolder() / "______x_P\xc3\xbcmp_1_id=00007_cellid=00001_(1).log"));
    std::size_t files = 0;
    // The whole temporary folder is searched, not just the log folder, so a file that landed
    // elsewhere in it would be found.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.Path())) {
        if (entry.is_regular_file() && entry.path().extension() == ".log") {
            EXPECT_EQ(entry.path().parent_path(), MeasFolder());
            ++files;
        }
    }
    EXPECT_EQ(files, 1U);
}

TEST_F(OnlineCellTest, CommandsReachTheListenerOnlyWithAButtonMask)
{
    auto buffer = MakeBuffer(7, 0);
    FakeListener listener;
    {
        OnlineCell cell(buffer.get(), &listener, L"Pump");
        // The button mask has not been set yet, so neither command may reach the listener even
        // though one is attached.
        cell.OneReadingButton();
        cell.Button(0x2, 77);
        EXPECT_EQ(listener.oneReading, 0);
        EXPECT_TRUE(listener.buttons.empty());
    }
    buffer->GetOnlineFields().buttonMask = 0x1;
    OnlineCell cell(buffer.get(), &listener, L"Pump");
    EXPECT_EQ(cell.GetRegulator(), nullptr);
    cell.OneReadingButton();
    cell.Button(0x2, 77);
    EXPECT_EQ(listener.oneReading, 1);
    EXPECT_EQ(listener.buttons, std::vector<std::uint32_t>{0x2});
    EXPECT_EQ(listener.until, 77U);
    EXPECT_EQ(cell.GetButton(), 5);
    EXPECT_FALSE(cell.IsAllReadingsOn());
    // Without a regulator these two requests have nothing to act on. They must be harmless, and
    // the all-readings state stays off even with the largest end time.
    cell.RequestOneReading();
    cell.SetAllReadings(true, ~0ULL);
    EXPECT_FALSE(cell.IsAllReadingsOn());
}

// With a current queue a regulated measurement gets a regulator, which takes the commands.
TEST_F(OnlineCellTest, RegulatorTakesTheCommands)
{
    // Level 2 is the lowest that gives a cell log, which the timeout count at the end reads.
    GetOnlineQueueCfg().defaults.log = 2;
    OnlineQueue queue(false, km7test::WidePath(m_dir / "queue"));
    auto buffer = MakeBuffer(7, 0);
    buffer->GetOnlineFields().regulated = 0;
    // A queue alone is not enough: the measurement must also be marked as regulated to get a
    // regulator.
    EXPECT_EQ(OnlineCell(buffer.get(), nullptr, L"Plain", &queue).GetRegulator(), nullptr);

    buffer->GetOnlineFields().regulated = 1;
    buffer->GetOnlineFields().buttonMask = 0x1;
    FakeListener listener;
    OnlineCell cell(buffer.get(), &listener, L"Pump", &queue);
    OnlineRegulator* regulator = cell.GetRegulator();
    ASSERT_NE(regulator, nullptr);
    cell.Button(0x2, 5);
    // Bit 0x1 asks for one reading. State 0x2 lacks it and is merely forwarded to the listener,
    // while 0x3 contains it and sets the request in the regulator.
    EXPECT_FALSE(regulator->IsOneReadingRequested());
    EXPECT_EQ(listener.buttons, std::vector<std::uint32_t>{0x2});
    cell.Button(0x3, 5);
    EXPECT_TRUE(regulator->IsOneReadingRequested());

    cell.SetAllReadings(true, OnlineRegulator::NO_END);
    EXPECT_TRUE(cell.IsAllReadingsOn());
    // An end time of 1 replaces the endless one and has already passed. The first query finds the
    // timeout and logs it; the second shows that the state stays off without another log line.
    cell.SetAllReadings(true, 1);  // long past
    EXPECT_FALSE(cell.IsAllReadingsOn());
    EXPECT_FALSE(cell.IsAllReadingsOn());
    std::size_t timeouts = 0;
    for (const std::string& line : Lines(km7test::PathOf(cell.GetCellLog()->FileName(1)))) {
        timeouts += line.ends_with(";all readings on timeout") ? 1 : 0;
    }
    EXPECT_EQ(timeouts, 1U);
}

TEST_F(OnlineCellTest, NullBufferThrows)
{
    // The cell can't work without a buffer, so construction fails at once with an exception.
    EXPECT_THROW(OnlineCell(nullptr, nullptr, L"x"), std::runtime_error);
}

}  // namespace
