#include "sources/TemperatureBoard.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "support/FakeSerialDevice.hpp"
#include "support/TempDir.hpp"
#include "utils/AppLogFixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(TemperatureAnswerTest, AnswersAreReadOrRejected)
{
    struct Case {
        const char* answer;
        TemperatureAnswer result;
        float value;
    };
    const Case cases[] = {
        {"1A,23.5;", TemperatureAnswer::Ok, 23.5f},
        {"0,-4.25;", TemperatureAnswer::Ok, -4.25f},
        {"ffff,100;", TemperatureAnswer::Ok, 100.0f},
        // Without a hexadecimal digit the first field fails at once.
        {",23.5;", TemperatureAnswer::BadNumber, 0},
        // The text up to the missing "," is ";".
        {"1A;", TemperatureAnswer::BadSeparator, 0},
        {"1A x,23.5;", TemperatureAnswer::BadSeparator, 0},
        {"1A,abc;", TemperatureAnswer::BadNumber, 0},
        {"1A,;", TemperatureAnswer::BadNumber, 0},
        // A number that runs to the end of the text was cut off.
        {"1A,23.5", TemperatureAnswer::BadNumber, 0},
        {"1A,1e99;", TemperatureAnswer::BadNumber, 0},
        {"", TemperatureAnswer::BadNumber, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        float value = -1.0f;
        EXPECT_EQ(ParseTemperatureAnswer(c.answer, value), c.result);
        EXPECT_FLOAT_EQ(value, c.result == TemperatureAnswer::Ok ? c.value : -1.0f);
    }
}

class TemperatureBoardTest : public AppLogFixture {
protected:
    void SetUp() override
    {
        AppLogFixture::SetUp();
        // A device that answers does so within these time-outs however loaded the machine; the
        // tests of a silent device shorten them.
        SerialCom::SetTimeoutsForTest(5000, 5000);
        TemperatureBoard::SetSharedPortWaitForTest(400);
    }
    void TearDown() override
    {
        SerialComPool::Destroy();
        SerialCom::SetTimeoutsForTest(3000, 1000);
        TemperatureBoard::SetSharedPortWaitForTest(2000);
        AppLogFixture::TearDown();
    }

    static SerialComSettings On(const km7test::FakeSerialDevice& device)
    {
        SerialComSettings settings;
        settings.port = 5;
        settings.device = device.Path();
        return settings;
    }

    // Waits (bounded) until the board has begun `count` polls.
    static bool WaitForPolls(const TemperatureBoard& board, std::uint32_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (board.PollCount() < count && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return board.PollCount() >= count;
    }

    km7test::TempDir m_dir;
};

// Records the end of each poll of a board and stops the board from its own thread after the
// `last`-th, so that no further poll begins whatever the test thread is doing.
class PollRecorder {
public:
    PollRecorder(TemperatureBoard& board, std::size_t last) : m_board(board), m_last(last)
    {
        board.SetAfterPollForTest([this, &board](bool failed) {
            std::lock_guard guard(m_lock);
            m_failed.push_back(failed);
            if (m_failed.size() == m_last) {
                board.RequestStop();
            }
            m_changed.notify_all();
        });
    }
    // The board's thread calls this recorder: it ends first, whatever the test did.
    ~PollRecorder() { TemperatureBoard::Stop(&m_board); }
    PollRecorder(const PollRecorder&) = delete;
    PollRecorder& operator=(const PollRecorder&) = delete;

    // Waits (bounded) for the last poll; the results of the polls ended so far (true: failed).
    std::vector<bool> WaitForLast()
    {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_failed.size() >= m_last; });
        return m_failed;
    }

private:
    TemperatureBoard& m_board;
    std::size_t m_last;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<bool> m_failed;
};

// The board shares the multiplexer's port in most of these tests: no 1000 ms pause after opening.
constexpr std::int32_t SAME_PORT = 5;

TEST_F(TemperatureBoardTest, AGoodAnswerIsStoredAndWrittenToTheTemperatureLog)
{
    km7test::FakeSerialDevice device([](const std::string&) { return std::string("1A,23.5;"); });
    TemperatureLoggerSettings logger;
    logger.filePath = km7test::WidePath(m_dir.Path() / "temp" / "temperature.log");
    logger.intervalSec = 0;  // polls without pause
    TemperatureBoard board(TemperatureBoard::SECTION, On(device), logger, SAME_PORT);
    EXPECT_EQ(board.GetSharedValue().Get(), LockedFloat::NO_VALUE);
    board.Start();
    ASSERT_TRUE(WaitForPolls(board, 3));
    TemperatureBoard::Stop(&board);
    EXPECT_FLOAT_EQ(board.GetSharedValue().Get(), 23.5f);
    EXPECT_FALSE(board.HasError());
    for (const std::string& command : device.Commands()) {
        EXPECT_EQ(command, "TEMP;");
    }
    EXPECT_EQ(CountAppLogLinesWith("TEMPERATURE BOARD (COM5) initilizing logger"), 1);
    bool answerLogged = false;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path() / "temp")) {
        for (const std::string& line : LinesOf(km7test::WidePath(entry.path()))) {
            answerLogged = answerLogged || line.find("1A,23.5;") != std::string::npos;
        }
    }
    EXPECT_TRUE(answerLogged);
}

TEST_F(TemperatureBoardTest, BadAnswersAreTriedTwiceAndKeepTheLastGoodValue)
{
    std::atomic<int> calls{0};
    km7test::FakeSerialDevice device([&](const std::string&) {
        return ++calls == 1 ? std::string("0,20.0;") : std::string("1A;");
    });
    TemperatureLoggerSettings logger;  // no log file
    logger.intervalSec = 1;
    TemperatureBoard board(TemperatureBoard::SECTION, On(device), logger, SAME_PORT);
    PollRecorder polls(board, 2);
    board.Start();
    EXPECT_EQ(polls.WaitForLast(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(board.HasError());
    TemperatureBoard::Stop(&board);
    EXPECT_FLOAT_EQ(board.GetSharedValue().Get(), 20.0f);
    EXPECT_EQ(CountAppLogLinesWith("TEMPERATURE BOARD (COM5) error while parsing separator: 1A;"), 2);
    EXPECT_EQ(CountAppLogLinesWith("initilizing logger"), 0);
    // The good poll sent the command once, the failed one twice.
    EXPECT_EQ(device.Commands().size(), 3u);
}

TEST_F(TemperatureBoardTest, ASilentBoardIsAnErrorAndTheNextPollOpensThePortAgain)
{
    SerialCom::SetTimeoutsForTest(200, 200);
    km7test::FakeSerialDevice device([](const std::string&) { return std::string(); });
    TemperatureLoggerSettings logger;
    logger.intervalSec = 1;
    TemperatureBoard board(TemperatureBoard::SECTION, On(device), logger, SAME_PORT);
    PollRecorder polls(board, 2);
    board.Start();
    EXPECT_EQ(polls.WaitForLast(), (std::vector<bool>{true, true}));
    EXPECT_TRUE(board.HasError());
    TemperatureBoard::Stop(&board);
    EXPECT_EQ(board.GetSharedValue().Get(), LockedFloat::NO_VALUE);
    EXPECT_EQ(CountAppLogLinesWith("cmd = TEMP; / reading timeout"), 2);
    // Each poll after a silent one opens the port again.
    EXPECT_EQ(CountAppLogLinesWith("TEMPERATURE BOARD (COM5): opening..."), 2);
}

TEST_F(TemperatureBoardTest, OnTheMultiplexersPortTheFirstPollWaitsAndAStopEndsTheWait)
{
    km7test::FakeSerialDevice device([](const std::string&) { return std::string("1,21;"); });
    TemperatureLoggerSettings logger;
    {
        // The wait before the first poll outlasts any run of the tests: the stop alone ends it
        // (were it not, the test would hang until its time-out).
        TemperatureBoard::SetSharedPortWaitForTest(24u * 3600u * 1000u);
        TemperatureBoard board(TemperatureBoard::SECTION, On(device), logger, SAME_PORT);
        board.Start();
        TemperatureBoard::Stop(&board);
        EXPECT_EQ(board.PollCount(), 0u);
    }
    // On a port of its own it polls at once (after the pause that follows a fresh open).
    TemperatureBoard own(TemperatureBoard::SECTION, On(device), logger, -1);
    PollRecorder polls(own, 1);
    own.Start();
    EXPECT_EQ(polls.WaitForLast(), (std::vector<bool>{false}));
    EXPECT_FLOAT_EQ(own.GetSharedValue().Get(), 21.0f);
    TemperatureBoard::Stop(&own);
    EXPECT_EQ(own.PollCount(), 1u);
}

TEST_F(TemperatureBoardTest, SettingsSurviveSaveAndLoad)
{
    const std::wstring file = km7test::WidePath(m_dir.Path() / "km7.cfg");
    TemperatureLoggerSettings saved;
    saved.filePath = L"/var/log/t.log";
    saved.fileLines = 500;
    saved.filesCnt = 3;
    saved.dcChannel = 2;
    saved.intervalSec = 10;
    saved.logLevel = 1;
    ASSERT_TRUE(saved.Save(file, TemperatureBoard::SECTION));
    TemperatureLoggerSettings loaded;
    loaded.Load(file, TemperatureBoard::SECTION);
    EXPECT_EQ(loaded.ToText(),
              L"filePath=/var/log/t.log, fileLines=500, filesCnt=3, dcChannel=2, intervalSec=10, logLevel=1");
    EXPECT_EQ(TemperatureLoggerSettings{}.ToText(),
              L"filePath=, fileLines=100000, filesCnt=2, dcChannel=-1, intervalSec=60, logLevel=0");
}

TEST_F(TemperatureBoardTest, ABoardIsMadeOnlyForAConfiguredPort)
{
    const std::wstring file = km7test::WidePath(m_dir.Path() / "KM7.cfg");
    ASSERT_TRUE(instrumentConfig.Init(file, L""));
    EXPECT_EQ(TemperatureBoard::Create(), nullptr);
    EXPECT_EQ(CountAppLogLinesWith("TEMPERATURE BOARD: not used"), 1);

    SerialComSettings port;
    port.port = 6;
    port.baud = 9600;
    ASSERT_TRUE(port.Save(file, TemperatureBoard::SECTION));
    ASSERT_TRUE(WriteProfileInt(TemperatureBoard::SECTION, L"dc channel", 5, file));
    const std::unique_ptr<TemperatureBoard> board = TemperatureBoard::Create();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetDcChannel(), 5);
    EXPECT_EQ(board->Client().GetName(), L"TEMPERATURE BOARD (COM6)");
    EXPECT_EQ(CountAppLogLinesWith("TEMPERATURE BOARD (COM6) com: port=6, baud=9600"), 1);
    EXPECT_EQ(CountAppLogLinesWith("TEMPERATURE BOARD (COM6) setup: filePath=, fileLines=100000, filesCnt=2, "
                                   "dcChannel=5, intervalSec=60, logLevel=0"),
              1);
    EXPECT_EQ(board->GetSharedValue().Get(), LockedFloat::NO_VALUE);
    instrumentConfig.Init(L"", L"");
}

// A stop that comes during a poll waits for the poll to end rather than leave the thread running
// on a board that is about to go.
TEST_F(TemperatureBoardTest, AStopDuringAPollWaitsForIt)
{
    km7test::FakeSerialDevice device([](const std::string&) { return std::string("1,21;"); });
    TemperatureLoggerSettings logger;
    auto board = std::make_unique<TemperatureBoard>(TemperatureBoard::SECTION, On(device), logger, -1);
    board->Start();
    // The first poll pauses 1000 ms after opening its own port.
    ASSERT_TRUE(WaitForPolls(*board, 1));
    board->RequestStop();
    board->WaitStopped(0);
    EXPECT_EQ(CountAppLogLinesWith("TEMPERATURE BOARD (COM5) still polling, waiting for the poll to end"), 1);
    EXPECT_EQ(CountAppLogLinesWith("TEMPERATURE BOARD (COM5) finished"), 1);
    // The stop came before the command: the port went back unused.
    EXPECT_TRUE(device.Commands().empty());
    EXPECT_EQ(CountAppLogLinesWith("TEMPERATURE BOARD (COM5): returned"), 1);
    board.reset();
}

}  // namespace
