// acqcore's online boards in the engine, and the state blocks the outside watchdog reads.
#include "engine/AcqCore.hpp"

#include "OnlineTestBuffers.hpp"
#include "instrument/InstrumentStatus.hpp"
#include "utils/SharedMemory.hpp"
#include "online/OnlineAdmin.hpp"
#include "online/OnlineBoard.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/ChildProcess.hpp"
#include "settings/TarvelScript.hpp"
#include "utils/ProgramPaths.hpp"

#include "support/FakeSerialDevice.hpp"
#include "support/TempDir.hpp"
#include "utils/AppLogFixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include "TestPaths.hpp"

namespace {

// Polls every 20 ms until the condition holds or the time is up, by default 8 s. A timeout returns
// false instead of failing the test, so the caller decides what it means and can still tidy up.
bool BoardsWaitFor(const std::function<bool()>& condition, int timeoutMs = 8000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The condition is asked once more after the deadline, so a change that came during the last
    // sleep still counts, and a timeout of 0 still gives one check.
    return condition();
}

class OnlineBoardsEngineTest : public AppLogFixture {
protected:
    void SetUp() override
    {
        AppLogFixture::SetUp();
        platform::SetTickSourceForTest({});
        // The engine asks the registered factory for its boards, which is why the tests can cast
        // an engine's device to OnlineBoard. The registration lasts as long as m_factory holds it.
        m_factory = IOnlineDevice::RegisterFactory([] { return std::make_unique<OnlineBoard>(); });
    }
    void TearDown() override
    {
        // The factory is released before the ports and the base fixture go. The port pool is
        // shared by the whole process, so it is emptied here rather than left to the next test.
        m_factory.Reset();
        SerialComPool::Destroy();
        AppLogFixture::TearDown();
    }
    // Each call overwrites the same KM7.cfg, so an engine has to read its configuration before the
    // next call. The loops below rely on that by building a new engine per case.
    std::wstring Config(const std::string& text)
    {
        km7test::WriteAllText(m_dir.Path() / "KM7.cfg", text);
        return km7test::WidePath(m_dir.Path() / "KM7.cfg");
    }

    utils::HookRegistration m_factory;
};

TEST_F(OnlineBoardsEngineTest, BoardsOfTheConfiguration)
{
    // boards and wdts run in parallel, one entry per expected board. oneObject says whether
    // GetBoard1 and GetBoard2 should return the same pointer; it isn't looked at when no board is
    // expected.
    struct Case {
        const char* name;
        const char* config;
        std::vector<const wchar_t*> boards;
        std::vector<std::int32_t> wdts;
        bool oneObject;
    };
    // A lone board has the plain name, while two get the endings _1 and _2. When the second
    // section repeats port 3 it is dropped whole: its wdt=1 has no effect and the single board
    // keeps 10000. A second section without its own wdt takes the first one's 5000, not the
    // default.
    const Case cases[] = {
        {"no section", "", {}, {}, false},
        {"one board", "[ONLINE BOARD]\nport=3\n", {L"K1180_ONLINE_BOARD"}, {10000}, true},
        {"the same port twice", "[ONLINE BOARD]\nport=3\n[ONLINE BOARD 2]\nport=3\nwdt=1\n", {L"K1180_ONLINE_BOARD"},
         {10000}, true},
        {"two, the second inherits wdt", "[ONLINE BOARD]\nport=3\nwdt=5000\n[ONLINE BOARD 2]\nport=4\n",
         {L"K1180_ONLINE_BOARD_1", L"K1180_ONLINE_BOARD_2"}, {5000, 5000}, false},
        {"port 0 is a port", "[ONLINE BOARD]\nport=0\n", {L"K1180_ONLINE_BOARD"}, {10000}, true},
        {"a second board alone is none", "[ONLINE BOARD 2]\nport=4\n", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcqCore engine;
        engine.CreateOnlineBoards(Config(c.config));
        const auto& boards = engine.GetOnlineDevices();
        // This has to stop the test on a mismatch, since the loop below indexes the expected lists
        // with the real board count.
        ASSERT_EQ(boards.size(), c.boards.size());
        for (std::size_t i = 0; i < boards.size(); ++i) {
            EXPECT_EQ(boards[i]->GetName(), c.boards[i]);
            EXPECT_EQ(boards[i]->GetIoCfg().wdt, c.wdts[i]);
            // A single board has index 0; a pair has indexes 1 and 2, matching the endings of
            // their names.
            EXPECT_EQ(boards[i]->GetIndex(), c.boards.size() == 1 ? 0U : i + 1);
        }
        if (boards.empty()) {
            EXPECT_EQ(engine.GetBoard1(), nullptr);
            EXPECT_EQ(engine.GetBoard2(), nullptr);
        } else {
            // With one board both getters return it, so code written for two boards also works
            // with one. With two boards they return the first and the last.
            EXPECT_EQ(engine.GetBoard1() == engine.GetBoard2(), c.oneObject);
            EXPECT_EQ(engine.GetBoard1(), boards.front().get());
            EXPECT_EQ(engine.GetBoard2(), boards.back().get());
        }
    }
    // The log is counted over all cases together. Just one case creates a board ending in _2, so a
    // count of 1 also shows that the repeated port and the lone second section made none.
    EXPECT_EQ(CountAppLogLinesWith("K1180_ONLINE_BOARD_2 COM: port=4, baud=115200"), 1);
    EXPECT_EQ(CountAppLogLinesWith("K1180_ONLINE_BOARD_2 IO: wdt=5000, keepVals=0, turnOffWhenICPError=1"), 1);
}

TEST_F(OnlineBoardsEngineTest, BoardFlagsTakeNumbersAndWords)
{
    struct Case {
        const char* value;
        bool keepVals;
    };
    // Among numbers 1 alone switches the flag on: 7 counts as off, not as nonzero, and so does an
    // unknown word. Case does not matter, as TRUE shows.
    const Case cases[] = {{"1", true}, {"on", true}, {"TRUE", true}, {"0", false}, {"off", false}, {"7", false},
                          {"maybe", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        AcqCore engine;
        engine.CreateOnlineBoards(Config(std::string("[ONLINE BOARD]\nport=3\nkeep vals=") + c.value +
                                         "\nturn off when icp error=off\n"));
        ASSERT_NE(engine.GetBoard1(), nullptr);
        EXPECT_EQ(engine.GetBoard1()->GetIoCfg().keepVals, c.keepVals);
        // The IO log line of the previous test shows this flag as 1 when it isn't configured, so
        // false here proves that the word off was read.
        EXPECT_FALSE(engine.GetBoard1()->GetIoCfg().turnOffWhenICPError);
    }
}

TEST_F(OnlineBoardsEngineTest, BinaryInputsGoToTheirBoardOrAreRefused)
{
    // The measurement id follows from the channel, 55 for channel 5 and 51 for channel 1, so the
    // two buffers stay distinct.
    auto input = [](std::uint8_t channel) {
        auto buffer = MakeMeasurementBuffer(k6120::DATA_TYPE_BINARY_INPUT, 50 + channel);
        buffer->GetLiveSettings().block.binaryInput.channel = channel;
        buffer->GetMeasSettings().valid = true;
        return buffer;
    };
    // The code and both error lists are thrown away, because the test needs just the verdict
    // whether the measurement was taken.
    auto add = [](AcqCore& engine, k6120::DataBuffer& buffer) {
        AcqCore::ErrorList errors;
        AcqCore::ErrorList extra;
        int code = -1;
        return engine.AddMeas(&buffer, nullptr, code, errors, extra);
    };
    // The buffers are shared by the three engines below and are handed over as raw pointers, so
    // they must outlive every engine that binds them.
    auto five = input(5);
    auto one = input(1);
    {
        AcqCore engine;
        engine.CreateOnlineBoards(Config(""));
        // With no board configured there is nowhere to read the input from, so the measurement is
        // refused.
        EXPECT_FALSE(add(engine, *five));
    }
    {
        AcqCore engine;
        engine.CreateOnlineBoards(Config("[ONLINE BOARD]\nport=3\n"));
        EXPECT_TRUE(add(engine, *five));
        EXPECT_TRUE(add(engine, *one));
        auto* board = dynamic_cast<OnlineBoard*>(engine.GetBoard1());
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->GetBinaryInputs().size(), 2U);
    }
    {
        AcqCore engine;
        // With two boards the channel picks the board: channel 5 lands on the second and channel 1
        // on the first. With a single board, as above, both channels stay on it.
        engine.CreateOnlineBoards(Config("[ONLINE BOARD]\nport=3\n[ONLINE BOARD 2]\nport=4\n"));
        EXPECT_TRUE(add(engine, *five));
        EXPECT_TRUE(add(engine, *one));
        EXPECT_EQ(dynamic_cast<OnlineBoard*>(engine.GetBoard1())->GetBinaryInputs().size(), 1U);
        EXPECT_EQ(dynamic_cast<OnlineBoard*>(engine.GetBoard2())->GetBinaryInputs().front()->GetBuffer(), five.get());
    }
}

TEST_F(OnlineBoardsEngineTest, LoopCommandsGoToTheLoopLogWhenAsked)
{
    // These timeouts and the wait step are static, so they outlast the test and are set back at
    // its end.
    SerialCom::SetTimeoutsForTest(300, 300);
    OnlineBoard::SetWaitStepForTest(10);
    std::filesystem::create_directories(m_dir.Path() / "root" / "bin");
    ASSERT_TRUE(InitPaths(km7test::WidePath(m_dir.Path() / "root"), m_dir.Path() / "root" / "bin" / "acqcore"));
    // The log folder's path comes out of InitPaths, so the folder can't be created before that
    // call.
    std::filesystem::create_directories(km7test::PathOf(GetPaths().logFolder));
    instrumentConfig.log.logLoops = true;
    // TBI; gets a reply with the input states and any other command is acknowledged, which lets
    // the board's cycle go on to its loop commands.
    km7test::FakeSerialDevice device([](const std::string& command) {
        return command == "TBI;" ? std::string("BIN:0,0;") : std::string("ACK;");
    });
    auto pump = MakeMeasurementBuffer(k6120::DATA_TYPE_WIDEBAND, 7);
    {
        // The threshold and the header are set under the buffer's mutex. The 8.0 is the value that
        // later shows up in the command as LOP:00,8.0000;.
        std::lock_guard guard(pump->Mutex());
        pump->GetThresholdValues().assign(1, k6120::ThresholdValue{8.0, 0.0});
        pump->SetBlockHeader(k6120::BlockHeader{}, true, true);
    }
    {
        AcqCore engine;
        engine.CreateOnlineBoards(Config("[ONLINE BOARD]\nport=3\ndevice=" + device.Path() + "\n"));
        k6120::LoopOutputSettings loop;
        loop.enabled = true;
        // The loop finds its source by measurement id, so this must equal the 7 given to the pump
        // buffer.
        loop.measurementId = 7;
        ASSERT_TRUE(engine.AddLoops({loop}));
        // The order matters: loops are added first, then the buffer is bound, initialisation is
        // ended and the board is started. GetBoard2 returns the sole board here.
        engine.GetBoard2()->BindBuffer(pump.get());
        engine.GetBoard2()->EndInitialisation(nullptr, {}, {});
        ASSERT_TRUE(engine.GetBoard2()->Start());
        // Start does not wait for the first command to go out, so the device's record is polled.
        // Each poll takes a fresh copy of the commands.
        EXPECT_TRUE(BoardsWaitFor([&] {
            const auto commands = device.Commands();
            return std::find(commands.begin(), commands.end(), "LOP:00,8.0000;") != commands.end();
        }));
        engine.Close();
    }
    std::string text;
    // Just the prefix of the file name is relied on; the text of all matching files is joined, and
    // the engine has been closed by then.
    for (const auto& entry : std::filesystem::directory_iterator(km7test::PathOf(GetPaths().logFolder))) {
        if (entry.path().filename().string().rfind("loops", 0) == 0) {
            const auto bytes = km7test::ReadAllBytes(entry.path());
            text.append(bytes.begin(), bytes.end());
        }
    }
    EXPECT_NE(text.find("LOP:00,8.0000; ok"), std::string::npos) << text;
    instrumentConfig.log.logLoops = false;
    ResetPathsForTest();
    OnlineBoard::SetWaitStepForTest(100);
    SerialCom::SetTimeoutsForTest(3000, 1000);
}

// The reader of tools' kind: python over the POSIX shared-memory objects.
class BlockReader {
public:
    // The script gets its mode, the block's name and an output path. That path also serves as the
    // stem of the handshake files, such as card.phase1. A failed spawn is kept in m_started
    // instead of throwing.
    BlockReader(const std::string& mode, const std::string& block, const std::filesystem::path& out) : m_out(out)
    {
        const std::vector<std::string> argv = {"python3", std::string(KM7_TEST_DATA_DIR) + "/read_blocks.py", mode,
                                               block, out.string()};
        m_started = m_process.Spawn(argv) == 0;
    }
    bool Started() const { return m_started; }
    // The script reports progress by creating a file, and its mere existence is the message.
    // Signal works the same way in the other direction with an empty file.
    bool WaitPhase(const char* phase) const
    {
        return BoardsWaitFor([&] { return std::filesystem::exists(m_out.string() + "." + phase); });
    }
    void Signal(const char* what) const { km7test::WriteAllText(m_out.string() + "." + what, ""); }
    // Exit code 0 when every check of the reader held.
    std::string Result()
    {
        // A timeout, a crash and a nonzero exit code all count as failure. Whatever the script
        // wrote to its output file becomes the text of the failed expectation.
        const auto end = m_process.Wait(10000);
        if (end.status == platform::ChildProcess::Status::Exited && end.code == 0) {
            return "ok";
        }
        const auto bytes = std::filesystem::exists(m_out) ? km7test::ReadAllBytes(m_out) : std::vector<unsigned char>{};
        return "reader failed: " + std::string(bytes.begin(), bytes.end());
    }

private:
    std::filesystem::path m_out;
    platform::ChildProcess m_process;
    bool m_started = false;
};

TEST_F(OnlineBoardsEngineTest, TheCardBlockStampAdvancesWithBlocksAndStandsAfter)
{
    // Publishing and the name suffix are needed while the status is created and the block's name
    // is built, and are switched back right after that. The process id in the suffix keeps
    // parallel runs from sharing a block.
    InstrumentStatus::SetPublishSharedBlocks(true);
    SharedMemory::SetStateBlockSuffix("_test" + std::to_string(::getpid()));
    auto status = std::make_unique<InstrumentStatus>();
    status->Init(0, 1, L"", L"dev");
    BlockReader reader("card", SharedMemory::StateBlockName("K1180_CARD0"), m_dir.Path() / "card");
    InstrumentStatus::SetPublishSharedBlocks(false);
    SharedMemory::SetStateBlockSuffix("");
    if (!reader.Started()) {
        GTEST_SKIP() << "no python3";
    }
    // Every processed block is a set-ok.
    std::atomic<bool> running{true};
    std::thread blocks([&] {
        while (running) {
            status->ClearError();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // The results are kept in booleans and checked at the end. An assertion that returned before
    // the join would destroy a running std::thread, which terminates the program.
    const bool advanced = reader.WaitPhase("phase1");
    running = false;
    // The thread has to be joined before the reader is told "stopped"; otherwise one more
    // ClearError could move the stamp while the reader checks that it stands still.
    blocks.join();
    reader.Signal("stopped");
    const bool stood = advanced && reader.WaitPhase("phase2");
    // The status is destroyed before "cleared" is signalled, so the reader looks at the block as
    // the destructor left it.
    status.reset();
    reader.Signal("cleared");
    EXPECT_TRUE(advanced);
    EXPECT_TRUE(stood);
    EXPECT_EQ(reader.Result(), "ok");
}

TEST_F(OnlineBoardsEngineTest, TheSecondBoardPublishesItsShiftedInputsAndClearsItsBlock)
{
    SerialCom::SetTimeoutsForTest(300, 300);
    OnlineBoard::SetWaitStepForTest(10);
    const std::string suffix = "_test" + std::to_string(::getpid());
    OnlineAdmin::SetBlockNameSuffix(suffix);
    OnlineBoard::SetPublishSharedBlocks(true);
    km7test::FakeSerialDevice device([](const std::string& command) {
        return command == "TBI;" ? std::string("BIN:5,0;") : std::string("ACK;");
    });
    SerialComSettings port;
    port.port = 4;
    port.device = device.Path();
    {
        OnlineBoard board;
        board.Init(2, port, OnlineBoardIoCfg{});
        EXPECT_EQ(board.SharedBlockName(), "K1180_ONLINE_BOARD_2" + suffix);
        board.EndInitialisation(nullptr, {}, {});
        ASSERT_TRUE(board.Start());
        BlockReader reader("board", board.SharedBlockName(), m_dir.Path() / "board");
        // Without a started reader the wait is skipped, which saves the full 8 s timeout.
        const bool seen = reader.Started() && reader.WaitPhase("phase1");
        board.Stop();
        // Stop can return while the board is still active, so the test waits for it to become
        // inactive before the reader examines the cleared block.
        EXPECT_TRUE(BoardsWaitFor([&] { return !board.IsActive(); }));
        reader.Signal("cleared");
        EXPECT_TRUE(seen);
        if (reader.Started()) {
            EXPECT_EQ(reader.Result(), "ok");
        }
    }
    OnlineBoard::SetPublishSharedBlocks(false);
    OnlineAdmin::SetBlockNameSuffix("");
    OnlineBoard::SetWaitStepForTest(100);
    SerialCom::SetTimeoutsForTest(3000, 1000);
}

}  // namespace

namespace {

// A multiplexer line whose commands succeed until told otherwise.
class FakeMultiplexerLink : public MultiplexerLink {
public:
    // The multiplexer takes ownership of the link, so the test keeps control through this pointer
    // to its own flag. The flag must outlive the link.
    explicit FakeMultiplexerLink(bool* fail) : m_fail(fail) {}
    bool Reserve(bool) override { return true; }
    bool SendCommandAck(const std::string&) override { return !*m_fail; }
    void Return(bool) override {}
    // Status and detail change together, 1 and 0 while commands succeed, 3 and 4 once they fail,
    // so the published words can be traced to the link.
    std::int32_t GetStatus() const override { return *m_fail ? 3 : 1; }
    std::int32_t GetDetail() const override { return *m_fail ? 4 : 0; }

private:
    bool* m_fail;
};

TEST(MultiplexerBlockTest, TheStateIsPublishedAfterEveryStepAndClearedAtClose)
{
    Multiplexer::SetPublishSharedBlocks(true);
    SharedMemory::SetStateBlockSuffix("_test" + std::to_string(::getpid()));
    bool fail = false;
    auto multiplexer = std::make_unique<Multiplexer>(std::make_unique<FakeMultiplexerLink>(&fail));
    Multiplexer::SetPublishSharedBlocks(false);
    SharedMemory reader(SharedMemory::StateBlockName(Multiplexer::SHARED_BLOCK));
    SharedMemory::SetStateBlockSuffix("");
    if (!reader.Open(SharedMemory::MODE_READ, false)) {
        GTEST_SKIP() << "no shared memory here";
    }
    // Decodes the block's 16 bytes as four little-endian 32-bit words, so 03 00 00 00 reads as 3.
    // The top byte is widened to unsigned first, because shifting it by 24 as an int could run
    // into the sign bit.
    auto state = [&] {
        std::array<std::uint8_t, 16> bytes{};
        int length = 16;
        EXPECT_TRUE(reader.Read(bytes.data(), length));
        EXPECT_EQ(length, 16);
        std::array<std::int32_t, 4> words{};
        for (std::size_t i = 0; i < 4; ++i) {
            words[i] = static_cast<std::int32_t>(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                                                 static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24);
        }
        return words;
    };
    EXPECT_EQ(state(), (std::array<std::int32_t, 4>{2, 1, 0, 0}));
    EXPECT_TRUE(multiplexer->SelectStep(3, 0, {}));
    EXPECT_EQ(state(), (std::array<std::int32_t, 4>{2, 1, 0, 3}));
    // A failed step keeps the last good position and shows the link's state.
    fail = true;
    EXPECT_FALSE(multiplexer->SelectStep(5, 0, {}));
    // The second and third words now show the link's 3 and 4, while the last word stays at 3 from
    // the earlier step instead of taking the refused 5.
    EXPECT_EQ(state(), (std::array<std::int32_t, 4>{2, 3, 4, 3}));
    multiplexer->Close();
    // The reader still has the block open at this point; Close marks the content invalid, so a
    // watchdog that stays attached notices it.
    EXPECT_FALSE(reader.IsValid());
}

}  // namespace

namespace {

TEST(MultiplexerBlockTest, TheSerialLinkStepsTheBoxOverItsPort)
{
    SerialCom::SetTimeoutsForTest(300, 300);
    // The device's handler captures this string by reference, so changing it later switches the
    // box from success to error.
    std::string answer = "ACK;";
    km7test::FakeSerialDevice box([&](const std::string&) { return answer; });
    {
        Multiplexer multiplexer(std::make_unique<SerialMultiplexerLink>(2, 9600, box.Path()));
        EXPECT_TRUE(multiplexer.SelectStep(0x12, 0, {}));
        // INIT; goes out once before the first step. The step is sent in hex, and for 0x12 the
        // second field is its complement: 0x12 + 0xed = 0xff.
        EXPECT_EQ(box.Commands(), (std::vector<std::string>{"INIT;", "MPX:12,ed;"}));
        EXPECT_EQ(multiplexer.GetStateBlock(), (std::array<std::int32_t, 4>{2, 1, 0, 0x12}));
        answer = "ERR:3;";
        EXPECT_FALSE(multiplexer.SelectStep(1, 0, {}));
        // The error reply sets status 3 and detail 3, and the position remains 0x12, as with the
        // fake link.
        EXPECT_EQ(multiplexer.GetStateBlock(), (std::array<std::int32_t, 4>{2, 3, 3, 0x12}));
    }
    // This test has no fixture to empty the port pool, so it does so itself once the multiplexer
    // is gone.
    SerialComPool::Destroy();
    SerialCom::SetTimeoutsForTest(3000, 1000);
}

}  // namespace
