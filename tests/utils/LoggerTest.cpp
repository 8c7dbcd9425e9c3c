/*
 * Drives the logger against temporary folders and reads the written files back to check rotation,
 * filtering, formatting, time stamps, error reports and forwarding. A log is configured, opened
 * with a path, a line limit and a number of files, and then written to; lines written before that
 * are dropped. Failures of one log are reported in the shared application log, which the fixture
 * makes readable through AppLogLines. Tests of the hourly limits do not wait but move m_tick
 * forward, which counts milliseconds.
 */
#include "AppLogFixture.hpp"

#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "support/Regex.hpp"
#include "utils/Logger.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The two patterns exclude each other: after the seconds one demands a point and three digits, the
// other the semicolon at once. A stamp of the wrong kind therefore fails the match.
const std::string STAMP_MS = R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3};.*)";
const std::string STAMP_S = R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2};.*)";

// The text after the time stamp's ";".
std::string TextOf(const std::string& line)
{
    // Only the first semicolon is cut at, so "stamp;a;b" gives "a;b". A line without one, such as
    // a header, comes back whole.
    const std::size_t semicolon = line.find(';');
    return semicolon == std::string::npos ? line : line.substr(semicolon + 1);
}

// Returns the file unsplit, for checks on line ends and leading bytes that a list of lines can't
// show.
std::string Bytes(const fs::path& file)
{
    const auto bytes = km7test::ReadAllBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

::testing::AssertionResult OnlyCrLfLineEnds(const std::string& bytes)
{
    // Both directions are checked, so each CR needs its LF and the reverse: "a\nb" fails at byte 1
    // and so does "a\r". The index tests come first in each condition, to avoid reading before the
    // start or past the end. An empty text passes.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
            return ::testing::AssertionFailure() << "bare LF at byte " << i;
        }
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) {
            return ::testing::AssertionFailure() << "bare CR at byte " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

// Moves the write time into the past, so that a test can choose which file is the newest without
// waiting.
void SetAge(const fs::path& file, int secondsAgo)
{
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

using LoggerTest = AppLogFixture;

TEST_F(LoggerTest, RingOfThreeFilesWithHeaderWrapsAndTruncates)
{
    Logger log;
    log.SetHeader("H");
    // The header counts towards the limit of two lines, which leaves room for one message per
    // file. Seven messages thus go to files 1, 2, 3, 1, 2, 3, 1.
    log.Open(km7test::WidePath(m_dir.Path() / "x.log"), 2, 3);
    for (int i = 1; i <= 7; ++i) {
        log.WriteFormatted(0, L"line %d", i);
    }
    // File 1 was written first with lines 1 and 4, then truncated for line 7.
    const std::vector<std::vector<std::string>> expected = {{"H", "line 7"}, {"H", "line 5"}, {"H", "line 6"}};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const fs::path file = m_dir.Path() / ("x_(" + std::to_string(n) + ").log");
        ASSERT_TRUE(fs::exists(file));
        const std::string bytes = Bytes(file);
        EXPECT_TRUE(OnlyCrLfLineEnds(bytes));
        EXPECT_TRUE(platform::IsValidUtf8(bytes));
        // The file must not begin with a UTF-8 byte order mark.
        EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
        const auto lines = LinesOf(km7test::WidePath(file));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], expected[n - 1][0]);
        EXPECT_TRUE(km7test::RegexMatch(lines[1], STAMP_MS)) << lines[1];
        EXPECT_EQ(TextOf(lines[1]), expected[n - 1][1]);
    }
    EXPECT_EQ(log.CurrentFile(), km7test::WidePath(m_dir.Path() / "x_(1).log"));
}

TEST_F(LoggerTest, ReopenContinuesInTheNewestFile)
{
    struct Case {
        const char* name;
        std::array<int, 3> ageSeconds;  // per file 1..3; -1 = missing
        int expected;
    };
    // In the second case file 3 is stamped a moment after file 1 but with the same age, and file 1
    // is still expected. Times within one second therefore count as equal, and the lower number
    // wins.
    const Case cases[] = {
        {"newest is file 2", {300, 10, 200}, 2},
        {"same second keeps the lower number", {10, 300, 10}, 1},
        {"no file yet", {-1, -1, -1}, 1},
        {"only file 3", {-1, -1, 50}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::TempDir dir;
        for (int n = 1; n <= 3; ++n) {
            if (c.ageSeconds[n - 1] >= 0) {
                const fs::path file = dir / ("x_(" + std::to_string(n) + ").log");
                km7test::WriteAllText(file, "H\r\nold " + std::to_string(n) + "\r\n");
                SetAge(file, c.ageSeconds[n - 1]);
            }
        }
        Logger log;
        log.SetHeader("H");
        // The limit of 10 leaves room in the two-line old files, so the new line is appended and
        // does not cause a rotation.
        log.Open(km7test::WidePath(dir / "x.log"), 10, 3);
        log.WriteLine("new");
        const auto lines = LinesOf(km7test::WidePath(dir / ("x_(" + std::to_string(c.expected) + ").log")));
        const bool existed = c.ageSeconds[c.expected - 1] >= 0;
        // A continued file keeps its lines and gets no second header; a new one starts with it.
        const std::vector<std::string> before =
            existed ? std::vector<std::string>{"H", "old " + std::to_string(c.expected)} : std::vector<std::string>{"H"};
        ASSERT_EQ(lines.size(), before.size() + 1) << platform::WideToUtf8(log.CurrentFile()) << " " << lines.back();
        // This form of std::equal does not check the length of the second range; the size
        // assertion above makes sure that enough lines are there.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), lines.begin()));
        EXPECT_EQ(TextOf(lines.back()), "new");
    }
}

TEST_F(LoggerTest, FileNamesOfTheRing)
{
    struct Case {
        std::wstring path;
        std::wstring first;
    };
    // The number goes in front of the last extension of the file name. A dot in a folder name does
    // not count, and "..log" is treated as a name without extension, so its number goes to the
    // end.
    const Case cases[] = {
        {L"/a/app.log", L"/a/app_(1).log"},
        {L"/a/app", L"/a/app_(1)"},
        {L"/a.b/app", L"/a.b/app_(1)"},
        {L"/a/..log", L"/a/..log_(1)"},
        {L"/a/x.y.txt", L"/a/x.y_(1).txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.path));
        Logger log;
        EXPECT_EQ(log.FileName(1), L"");
        log.Open(c.path, 10, 3);
        EXPECT_EQ(log.FileName(1), c.first);
    }
}

TEST_F(LoggerTest, LevelsFilterBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        int threshold;
        int defaultLevel;
        int level;
        bool written;
    };
    // A message is written if its level is not above the threshold. Level -1 takes the default
    // level instead, so with a default of 999 and a threshold of 0 it is held back.
    const Case cases[] = {
        {"normal message", 0, 0, 0, true},
        {"verbose trace at threshold 0", 0, 0, 1, false},
        {"verbose trace at threshold 1", 1, 0, 1, true},
        {"default level 0", 0, 0, -1, true},
        {"default level 999 while measuring", 0, 999, -1, false},
        {"negative threshold", -1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::TempDir dir;
        Logger log;
        // One line per file and two files: three written messages go to files 1, 2 and 1 again, so
        // the current file is number 1 in the written cases as well as in the filtered ones.
        log.Open(km7test::WidePath(dir / "l.log"), 1, 2);
        log.SetLevel(c.threshold);
        log.SetDefaultLevel(c.defaultLevel);
        EXPECT_EQ(log.IsEnabled(c.level), c.written);
        log.WriteFormatted(c.level, L"a %d", 1);
        log.WriteFormatted(c.level, L"b");
        log.LogOncePerHour(c.level, L"c");
        // One line per file: a filtered message neither writes nor rotates.
        EXPECT_EQ(fs::exists(dir / "l_(1).log"), c.written);
        EXPECT_EQ(log.CurrentFile(), km7test::WidePath(dir / "l_(1).log"));
    }
}

TEST_F(LoggerTest, TextsAndFormats)
{
    struct Case {
        const char* name;
        std::function<void(Logger&)> write;
        std::vector<std::string> texts;  // after the time stamp
    };
    // Without arguments the text is not read as a format, so a percent sign is harmless. A
    // mismatched argument must not throw into the caller; the format itself is logged with an
    // error note.
    const Case cases[] = {
        {"text alone is not a format", [](Logger& l) { l.WriteFormatted(0, L"100% sure"); }, {"100% sure"}},
        {"wide and narrow texts", [](Logger& l) { l.WriteFormatted(0, L"%s/%hs/%d/%.2f", L"wïde", "narrow", -3, 2.5); },
         {"wïde/narrow/-3/2.50"}},
        {"ending line feed is kept single", [](Logger& l) { l.WriteFormatted(0, L"end\n"); }, {"end"}},
        {"embedded line feed gives two lines", [](Logger& l) { l.WriteLine("one\ntwo"); }, {"one", "two"}},
        {"wrong argument does not throw", [](Logger& l) { l.WriteFormatted(0, L"n=%d", L"text"); },
         {"n=%d [format error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::TempDir dir;
        Logger log;
        log.Open(km7test::WidePath(dir / "t.log"), 100, 2);
        EXPECT_NO_THROW(c.write(log));
        const std::string bytes = Bytes(dir / "t_(1).log");
        EXPECT_TRUE(OnlyCrLfLineEnds(bytes));
        const auto lines = LinesOf(log.CurrentFile());
        ASSERT_EQ(lines.size(), c.texts.size());
        // The first line is compared only up to the expected length, because the format error note
        // goes on with more text. Later lines come from an embedded line feed and carry no stamp,
        // so they are compared whole.
        EXPECT_EQ(TextOf(lines[0]).substr(0, c.texts[0].size()), c.texts[0]);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i], c.texts[i]);
        }
    }
}

TEST_F(LoggerTest, LongMessageIsCutAt4095Characters)
{
    Logger log;
    log.Open(km7test::WidePath(m_dir.Path() / "t.log"), 100, 2);
    // The limit applies to the message without its stamp: 4095 of the 5000 characters remain.
    log.WriteFormatted(0, L"%s", std::wstring(5000, L'x'));
    const auto lines = LinesOf(log.CurrentFile());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextOf(lines[0]), std::string(4095, 'x'));
}

TEST_F(LoggerTest, TimeStampsWithAndWithoutMilliseconds)
{
    Logger log;
    log.OmitMilliseconds();
    log.Open(km7test::WidePath(m_dir.Path() / "t.log"), 100, 2);
    log.WriteLine("x");
    // The application log still writes milliseconds, which shows that the setting belongs to a
    // single logger.
    appLog.WriteLine("y");
    ASSERT_EQ(LinesOf(log.CurrentFile()).size(), 1u);
    EXPECT_TRUE(km7test::RegexMatch(LinesOf(log.CurrentFile())[0], STAMP_S));
    EXPECT_TRUE(km7test::RegexMatch(AppLogLines().at(0), STAMP_MS));
    // The old content must disappear: the pattern is anchored at the start and would not match
    // "old" followed by a stamp.
    std::string stamp = "old";
    AppendLogTimeStamp(stamp, true);
    EXPECT_TRUE(km7test::RegexMatch(stamp, STAMP_S)) << stamp;
    EXPECT_EQ(stamp.back(), ';');
}

TEST_F(LoggerTest, RawLinesHaveNoTimeStamp)
{
    Logger log;
    log.Open(km7test::WidePath(m_dir.Path() / "d.csv"), 100, 2);
    log.WriteRaw("time;value");
    // The whole line is compared, because TextOf would cut this text at its own semicolon.
    EXPECT_EQ(LinesOf(log.CurrentFile()), std::vector<std::string>{"time;value"});
}

TEST_F(LoggerTest, UnreachableFolderFailsOncePerHourAndReportsInAppLog)
{
    // A regular file where a folder should be: no folder can be made below it.
    km7test::WriteAllText(m_dir / "blocker", "x");
    Logger log;
    log.Open(km7test::WidePath(m_dir.Path() / "blocker" / "sub" / "s.log"), 100, 2);
    // Opening reports the failure but does not throw, so the log object stays usable.
    EXPECT_EQ(CountAppLogLinesWith("Logger: Error while creating logger"), 1);

    log.WriteLine("first");
    EXPECT_EQ(CountAppLogLinesWith("Error while opening log file"), 1);
    EXPECT_NE(log.GetErrorText().find("Error while opening log file"), std::string::npos);
    // Twenty steps of 100,000 ms make 2,000,000 ms, still less than the 3,600,000 of an hour, so
    // the file is not tried again and nothing more is reported.
    for (int i = 0; i < 20; ++i) {
        m_tick += 100'000;
        log.WriteLine("dropped");
    }
    EXPECT_EQ(CountAppLogLinesWith("Error while opening log file"), 1);
    m_tick += 3'600'001;
    log.WriteLine("tries again");
    EXPECT_EQ(CountAppLogLinesWith("Error while opening log file"), 2);
    // The report carries appLog's stamp and then the failing log's own stamped text.
    for (const std::string& line : AppLogLines()) {
        if (line.find("Error while opening") != std::string::npos) {
            EXPECT_TRUE(km7test::RegexMatch(TextOf(line), STAMP_MS)) << line;
            EXPECT_NE(line.find("s_(1).log: 20, "), std::string::npos) << line;
        }
    }
}

TEST_F(LoggerTest, SuspendedLogRetriesEveryLine)
{
    km7test::WriteAllText(m_dir / "blocker", "x");
    Logger log;
    log.Open(km7test::WidePath(m_dir.Path() / "blocker" / "s.log"), 100, 2);
    // A suspended log opens its file for each line, and the hourly pause after a failed attempt
    // does not apply: three lines give three reports.
    log.Suspend();
    EXPECT_TRUE(log.IsSuspended());
    for (int i = 0; i < 3; ++i) {
        log.WriteLine("x");
    }
    EXPECT_EQ(CountAppLogLinesWith("Error while opening log file"), 3);
}

TEST_F(LoggerTest, WriteFailureIsReportedAndTheFileClosed)
{
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // The link takes the name of the first ring file, so opening succeeds and only the write
    // fails. It has to exist before the log is used.
    fs::create_symlink("/dev/full", m_dir / "f_(1).log");
    Logger log;
    log.Open(km7test::WidePath(m_dir.Path() / "f.log"), 100, 2);
    log.WriteLine("lost");
    EXPECT_EQ(CountAppLogLinesWith("Error while writing to log file"), 1);
    // On Linux a write to /dev/full fails with error 28, no space left on the device.
    EXPECT_EQ(CountAppLogLinesWith(": 28, "), 1);
    // The file was opened within the hour, so the next lines are dropped without a report.
    log.WriteLine("dropped");
    EXPECT_EQ(CountAppLogLinesWith("Error while writing to log file"), 1);
    m_tick += 3'600'001;
    log.WriteLine("again");
    EXPECT_EQ(CountAppLogLinesWith("Error while writing to log file"), 2);
}

TEST_F(LoggerTest, SuspendReopensTheFileForEveryLine)
{
    Logger log;
    log.Open(km7test::WidePath(m_dir.Path() / "s.log"), 100, 2);
    log.WriteLine("a");
    // Renaming does not disturb the open file, so the second line still lands in the moved one.
    fs::rename(m_dir / "s_(1).log", m_dir / "moved.log");
    log.WriteLine("b: still the open file");
    log.Suspend();
    // If the file were still open after Suspend, the third line would follow this rename too and
    // moved2.log would hold three lines, not two.
    fs::rename(m_dir / "moved.log", m_dir / "moved2.log");
    log.WriteLine("c: opened by name");
    EXPECT_EQ(LinesOf(km7test::WidePath(m_dir / "moved2.log")).size(), 2u);
    ASSERT_EQ(LinesOf(km7test::WidePath(m_dir / "s_(1).log")).size(), 1u);
    EXPECT_EQ(TextOf(LinesOf(km7test::WidePath(m_dir / "s_(1).log"))[0]), "c: opened by name");
}

TEST_F(LoggerTest, OncePerHourCountsWhatWasHeldBack)
{
    // The first call is written and the other four are only counted. Each text has its own count,
    // so the variant with the exclamation mark appears at once. The held-back calls show up only
    // as "4x" in front of the next line written after the hour.
    for (int i = 0; i < 5; ++i) {
        appLog.LogOncePerHour(0, L"disc missing");
        m_tick += 1000;
    }
    appLog.LogOncePerHour(0, L"disc missing!");
    m_tick += 3'600'000;
    appLog.LogOncePerHour(0, L"disc missing");
    std::vector<std::string> texts;
    for (const std::string& line : AppLogLines()) {
        texts.push_back(TextOf(line));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"disc missing", "disc missing!", "4x disc missing"}));
}

TEST_F(LoggerTest, OncePerHourTableStaysBoundedAndKeepsHeldBackCounts)
{
    const std::size_t limit = Logger::ONCE_PER_HOUR_TABLE_LIMIT;
    // Fills the table to one below its limit with entries that are more than an hour old once the
    // tick moves on.
    for (std::size_t i = 0; i + 1 < limit; ++i) {
        appLog.LogOncePerHour(0, L"old " + std::to_wstring(i));
    }
    m_tick += 7'200'000;
    // One of the four calls is written and three are held back; this count has to survive what
    // follows.
    for (int i = 0; i < 4; ++i) {
        appLog.LogOncePerHour(0, L"held");
    }
    // Three times as many new texts as the table may hold force entries out within the hour. The
    // size is checked after each call, and the entry with held-back calls must not be lost, or the
    // last line would lack its "3x".
    for (std::size_t i = 0; i < 3 * limit; ++i) {
        appLog.LogOncePerHour(0, L"new " + std::to_wstring(i));
        EXPECT_LE(appLog.GetOncePerHourTableSize(), limit);
    }
    m_tick += 7'200'000;
    appLog.LogOncePerHour(0, L"held");
    EXPECT_EQ(TextOf(AppLogLines().back()), "3x held");
}

TEST_F(LoggerTest, EightWritersNeverTearALine)
{
    Logger log;
    // The limit lies far above the 16,000 lines written, so no rotation can remove lines before
    // they are counted.
    log.Open(km7test::WidePath(m_dir.Path() / "mt.log"), 1'000'000, 2);
    constexpr int WRITERS = 8;
    constexpr int LINES = 2000;
    std::vector<std::thread> writers;
    for (int w = 0; w < WRITERS; ++w) {
        // The writer number is captured by value because the loop changes it while the threads
        // run. The log is shared by reference, which holds because the threads are joined within
        // the test.
        writers.emplace_back([&log, w] {
            for (int i = 0; i < LINES; ++i) {
                // Each writer uses its own letter and lengths from 40 to 89, so a mixed or
                // shortened line no longer fits its own numbers.
                log.WriteFormatted(0, L"writer %d line %d %s", w, i, std::wstring(40 + (i % 50), L'a' + w));
            }
        });
    }
    for (auto& t : writers) {
        t.join();
    }
    const std::string shape = R"(writer (\d) line (\d+) ([a-h]+))";
    std::set<std::pair<int, int>> seen;
    const auto lines = LinesOf(log.CurrentFile());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(WRITERS * LINES));
    for (const std::string& line : lines) {
        ASSERT_TRUE(km7test::RegexMatch(line, STAMP_MS)) << line;
        const std::string text = TextOf(line);
        const std::vector<std::string> m = km7test::RegexMatchGroups(text, shape);
        ASSERT_FALSE(m.empty()) << line;
        const int w = std::stoi(m[1]);
        const int i = std::stoi(m[2]);
        ASSERT_EQ(m[3], std::string(40 + (i % 50), static_cast<char>('a' + w))) << line;
        seen.emplace(w, i);
    }
    // As many distinct pairs as lines means that no line was lost or written twice.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(WRITERS * LINES));
}

TEST_F(LoggerTest, ForwardsLinesAndHeadersOnlyWithBothFlags)
{
    struct Forwarded {
        std::string name, text, error;
    };
    std::vector<Forwarded> got;
    // The hook refers to the list above, which is declared first and so destroyed after the
    // registration.
    HookRegistration hook = SetLogForwardHook(
        [&got](const std::string& n, const std::string& t, const std::string& e) { got.push_back({n, t, e}); });

    Logger quiet;
    quiet.Open(km7test::WidePath(m_dir.Path() / "q.log"), 100, 2, false, "Q");
    Logger sending;
    sending.SetHeader("cols");
    sending.Open(km7test::WidePath(m_dir.Path() / "s.log"), 100, 2, true);

    SetUseSendingLogs(false);
    sending.WriteLine("not sent");
    EXPECT_TRUE(got.empty());
    SetUseSendingLogs(true);
    quiet.WriteLine("not sent either");
    // Writing after the close continues the existing file, so the header is not forwarded again
    // and just one entry is expected.
    sending.CloseFile();
    sending.WriteLine("sent");
    SetUseSendingLogs(false);

    ASSERT_EQ(got.size(), 1u);
    // No name was given to Open, so the file name without folder, number and extension is used.
    EXPECT_EQ(got[0].name, "s");
    EXPECT_EQ(got[0].error, "");
    EXPECT_EQ(got[0].text.back(), '\n');
    // The last character is cut off first, since forwarded text ends with a single line feed and
    // the pattern describes the line alone.
    EXPECT_TRUE(km7test::RegexMatch(got[0].text.substr(0, got[0].text.size() - 1), STAMP_MS));
    EXPECT_EQ(TextOf(got[0].text), "sent\n");

    // A new file forwards its header first.
    got.clear();
    km7test::TempDir other;
    SetUseSendingLogs(true);
    sending.Open(km7test::WidePath(other / "n.log"), 100, 2, true, "N");
    sending.WriteLine("x");
    // The switch is shared by all logs, so it is turned off again to keep later tests from
    // forwarding.
    SetUseSendingLogs(false);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "cols\n");
    EXPECT_EQ(got[0].name, "N");
}

TEST_F(LoggerTest, EmptyHeaderIsAnInvalidArgument)
{
    Logger log;
    EXPECT_THROW(log.SetHeader(""), std::invalid_argument);
}

TEST_F(LoggerTest, LinesBeforeOpenAreDropped)
{
    Logger log;
    EXPECT_NO_THROW(log.WriteLine("nowhere"));
    EXPECT_EQ(log.CurrentFile(), L"");
}

TEST_F(LoggerTest, LastErrorLines)
{
    platform::SetLastErrorCode(platform::ERROR_CODE_NOT_FOUND);
    LogLastError(L"");
    LogErrorCode(13, L"open");
    // The code is set again because the calls in between may have changed it.
    platform::SetLastErrorCode(platform::ERROR_CODE_NOT_FOUND);
    appLog.LogLastError(L"Sock");
    const auto lines = AppLogLines();
    ASSERT_EQ(lines.size(), 3u);
    // The expected lines take the message from ErrorText, so they do not depend on the wording of
    // the system.
    EXPECT_EQ(TextOf(lines[0]), "Last error: 2 (" + platform::ErrorText(2) + ")");
    EXPECT_EQ(TextOf(lines[1]), "open: 13 (" + platform::ErrorText(13) + ")");
    EXPECT_EQ(TextOf(lines[2]), "Sock Err 2, " + platform::ErrorText(2));
}

TEST(LogTimeText, FileTimeIsWrittenWithoutZoneChange)
{
    platform::FileTime ft;
    // The third field is the day of the week, a Tuesday, and the fourth the day of the month. The
    // hour 14 must come out unchanged on a machine in any time zone, and 42 milliseconds are
    // padded to 042.
    ASSERT_TRUE(platform::SystemTimeToFileTime(platform::SystemTime{2024, 3, 2, 5, 14, 7, 9, 42}, ft));
    EXPECT_EQ(FileTimeToLogText(ft, false), L"2024/03/05 14:07:09.042");
    EXPECT_EQ(FileTimeToLogTextUtf8(ft, true), "2024/03/05 14:07:09");
}

}  // namespace
