// The board's loop against tools/sim_online_board.py in board mode, on a real pseudo-terminal.
#include "online/OnlineBoard.hpp"

#include "OnlineTestBuffers.hpp"
#include "platform/ChildProcess.hpp"

#include "support/TempDir.hpp"
#include "utils/AppLogFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "TestPaths.hpp"

namespace {

// Polls the condition every 20 ms up to a steady-clock deadline. One last look follows the loop,
// so a condition that came true during the final sleep still counts.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 8000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// One run of the simulated board: its link, command log and control file in a folder.
class SimulatedBoard {
public:
    // The run counts as started when the process was spawned and its link appeared in the folder
    // within 5 s. Otherwise Started() stays false and the test can skip itself.
    SimulatedBoard(const std::filesystem::path& folder, const std::string& inputs) : m_folder(folder)
    {
        const std::vector<std::string> argv = {
            "python3", std::string(KM7_SOURCE_DIR) + "/tools/sim_online_board.py", "--mode", "board",
            "--link", Link(), "--log", (folder / "commands.log").string(), "--control",
            (folder / "control").string(), "--inputs", inputs, "--reset-flag", "0", "--seconds", "60"};
        m_started = m_process.Spawn(argv) == 0 &&
                    WaitFor([&] { return std::filesystem::exists(std::filesystem::path(Link())); }, 5000);
    }
    // A failed ASSERT leaves the test body at once, so the child is ended here and not by the
    // test.
    ~SimulatedBoard() { m_process.Kill(); }
    bool Started() const { return m_started; }
    std::string Link() const { return (m_folder / "board.tty").string(); }

    // The commands received so far (of every run that logged into the folder).
    std::vector<std::string> Commands() const
    {
        std::ifstream in(m_folder / "commands.log");
        std::vector<std::string> commands;
        std::string line;
        while (std::getline(in, line)) {
            // The text up to the first blank is cut off: "12 REL:1A,0;" gives "REL:1A,0;". A line
            // without a blank is taken whole.
            const auto blank = line.find(' ');
            commands.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
        }
        return commands;
    }
    // Looks for an exact command from index "from" on. The size check comes first because a start
    // iterator past the end would be undefined.
    bool Seen(const std::string& command, std::size_t from = 0) const
    {
        const auto all = Commands();
        return from < all.size() && std::find(all.begin() + static_cast<std::ptrdiff_t>(from), all.end(), command) != all.end();
    }
    void Request(const std::string& lines)
    {
        // Written aside and renamed within the same folder, so a reader of the control file does
        // not meet half a request.
        km7test::WriteAllText(m_folder / "control.tmp", lines);
        std::filesystem::rename(m_folder / "control.tmp", m_folder / "control");
    }
    bool Ended() { return m_process.Wait(5000).status == platform::ChildProcess::Status::Exited; }

private:
    std::filesystem::path m_folder;
    platform::ChildProcess m_process;
    bool m_started = false;
};

class OnlineBoardSimTest : public AppLogFixture {
protected:
    void SetUp() override
    {
        AppLogFixture::SetUp();
        platform::SetTickSourceForTest({});
        SerialCom::SetTimeoutsForTest(300, 300);
        OnlineBoard::SetWaitStepForTest(10);
    }
    void TearDown() override
    {
        // The timeouts and the wait step are static, so they would stay short for later tests if
        // they were not set again here.
        SerialComPool::Destroy();
        SerialCom::SetTimeoutsForTest(3000, 1000);
        OnlineBoard::SetWaitStepForTest(100);
        AppLogFixture::TearDown();
    }
    static void Feed(k6120::DataBuffer& buffer, double value)
    {
        // The board's own thread may read the buffer while the test changes it, so value and
        // header are set under one lock.
        std::lock_guard guard(buffer.Mutex());
        buffer.GetThresholdValues().assign(1, k6120::ThresholdValue{value, 0.0});
        buffer.SetBlockHeader(k6120::BlockHeader{}, true, true);
    }
    static void AlarmAbove(k6120::DataBuffer& buffer, std::uint32_t relay, double limit)
    {
        auto& definition = buffer.GetDefinition();
        definition.hasTrailer = true;
        // The limit goes into level 2; DBL_MAX in the other levels keeps ordinary values from
        // reaching them. A second call on the same buffer overwrites the levels and adds one more
        // relay link.
        definition.trailer.levels.level1 = DBL_MAX;
        definition.trailer.levels.level2 = limit;
        definition.trailer.levels.level3 = DBL_MAX;
        definition.trailer.levels.level4 = DBL_MAX;
        k6120::DefinitionEntry link;
        link.relay = relay;
        link.flags = {false, false, true, false, false};
        definition.trailer.entries.push_back(link);
    }
};

TEST_F(OnlineBoardSimTest, RelaysLoopsAndInputsOverTheSimulatedBoard)
{
    km7test::TempDir folder;
    auto sim = std::make_unique<SimulatedBoard>(folder.Path(), "3");
    if (!sim->Started()) {
        GTEST_SKIP() << "python3 or pseudo-terminals are not available";
    }
    auto pump = MakeMeasurementBuffer(k6120::DATA_TYPE_WIDEBAND, 7);
    AlarmAbove(*pump, 26, 10.0);  // relay 26 with a 1 s alarm delay
    AlarmAbove(*pump, 2, 10.0);   // relay 2 holds
    std::vector<RelaySettings> relays(27);
    for (std::size_t i = 0; i < relays.size(); ++i) {
        relays[i].relayIndex = static_cast<std::int32_t>(i);
    }
    relays[26].alarmDelay = 1;
    relays[2].hold = true;
    std::vector<LoopSettings> loops(11);
    for (std::size_t i = 0; i < loops.size(); ++i) {
        loops[i].enabled = true;
        loops[i].loopIndex = static_cast<std::int32_t>(i);
        // Loop 10 alone follows measurement 7, the id of the pump buffer. No buffer with id 99 is
        // bound, so the other ten loops have no source.
        loops[i].measId = i == 10 ? 7 : 99;
    }
    SerialComSettings port;
    port.port = 4;
    port.device = sim->Link();
    OnlineBoard board;
    board.Init(2, port, OnlineBoardIoCfg{});
    ASSERT_TRUE(board.AddRelayList(relays));
    ASSERT_TRUE(board.AddLoopList(loops, nullptr));
    board.BindBuffer(pump.get());
    board.EndInitialisation(nullptr, {}, {});
    // Of 27 relays and 11 loops, those tied to the bound buffer remain: relays 2 and 26 and loop
    // 10.
    EXPECT_EQ(board.GetRelays().Size(), 2U);
    EXPECT_EQ(board.GetLoops().size(), 1U);
    Feed(*pump, 8.0);
    ASSERT_TRUE(board.Start());

    // Indexes are sent in hex: loop 10 is 0A, relay 26 is 1A. The scale 0..32 maps to 4..20 mA, so
    // 8 gives 4 + 8 / 32 * 16 = 8 mA.
    ASSERT_TRUE(WaitFor([&] { return sim->Seen("LOP:0A,8.0000;") && sim->Seen("REL:1A,0;"); }));
    auto commands = sim->Commands();
    ASSERT_GE(commands.size(), 4U);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 4),
              (std::vector<std::string>{"INIT;", "RDY;", "WDT:2710;", "TBI;"}));
    // The simulator reports inputs 3; board 2 shifts them up by four bits, 3 << 4 = 0x30.
    EXPECT_EQ(board.GetStatus().binaryInputs, 0x30U);
    EXPECT_EQ(board.GetStatus().loops[10].output, 8.0);

    // Alarm: relay 2 at once, relay 26 after its delay; the loop follows the value.
    Feed(*pump, 12.0);
    ASSERT_TRUE(WaitFor([&] { return sim->Seen("REL:02,1;") && sim->Seen("LOP:0A,10.0000;"); }));
    // This holds while the 1 s delay is still running, so it has to come straight after the wait
    // for relay 2.
    EXPECT_FALSE(sim->Seen("REL:1A,1;"));
    ASSERT_TRUE(WaitFor([&] { return sim->Seen("REL:1A,1;"); }));
    EXPECT_EQ(board.GetStatus().relays[26].output, 1U);
    // The alarm ends: relay 26 returns, relay 2 holds.
    std::size_t mark = sim->Commands().size();
    Feed(*pump, 9.0);
    // The search starts at the mark because the same command was already sent at the start.
    ASSERT_TRUE(WaitFor([&] { return sim->Seen("REL:1A,0;", mark); }));
    EXPECT_FALSE(sim->Seen("REL:02,0;", mark));

    // The board vanishes and comes back on the same line: everything is sent again.
    sim->Request("vanish\n");
    ASSERT_TRUE(sim->Ended());
    ASSERT_TRUE(WaitFor([&] { return board.GetStatus().linkStatus == 2U; }));
    // The mark is taken after the link is lost and before the new run starts, so what follows it
    // belongs to the second run.
    mark = sim->Commands().size();
    sim = std::make_unique<SimulatedBoard>(folder.Path(), "3");
    ASSERT_TRUE(sim->Started());
    // The value is still 9, which gives 4 + 9 / 2 = 8.5 mA. Relay 2 comes back as 0: its hold does
    // not outlast the lost link.
    ASSERT_TRUE(WaitFor([&] {
        return sim->Seen("INIT;", mark) && sim->Seen("REL:1A,0;", mark) && sim->Seen("REL:02,0;", mark) &&
               sim->Seen("LOP:0A,8.5000;", mark);
    }));

    // A reset flag from the board forgets the relay states: they are sent again.
    mark = sim->Commands().size();
    sim->Request("reset\n");
    ASSERT_TRUE(WaitFor([&] { return sim->Seen("REL:1A,0;", mark) && sim->Seen("REL:02,0;", mark); }));
    board.Stop();
    // Stop() does not wait for the loop to end, so the test polls until the board is inactive.
    ASSERT_TRUE(WaitFor([&] { return !board.IsActive(); }));
}

}  // namespace
