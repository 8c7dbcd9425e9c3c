/*
 * Checks the online board from its plain functions up to its running loop. The first tests need no
 * device: they compare the bytes of the status record, the parsing of input answers and the
 * current computed for a loop. The list and binary input tests call the objects directly, with a
 * fake interface and cell that record what reaches them. The link tests run the board's thread
 * against a fake serial device that answers each command through a lambda. They share one order:
 * Init, Start, poll for the effect, Stop, wait until the board is inactive, then empty the port
 * pool.
 */
#include "online/OnlineBoard.hpp"

#include "OnlineTestBuffers.hpp"
#include "buffers/BufferKinds.hpp"
#include "settings/TarvelScript.hpp"
#include "instrument/InstrumentStatus.hpp"
#include "storage/FileTimes.hpp"

#include "support/FakeSerialDevice.hpp"
#include "utils/AppLogFixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads four bytes as a little-endian number, whatever the byte order of the machine. Each byte is
// widened before the shift, since a byte shifted by 24 as a plain int could run into the sign bit.
// The offset must leave three more bytes in the array.
std::uint32_t U32At(const std::array<std::uint8_t, OnlineBoardStatus::SIZE>& b, std::size_t offset)
{
    return static_cast<std::uint32_t>(b[offset]) | static_cast<std::uint32_t>(b[offset + 1]) << 8 |
           static_cast<std::uint32_t>(b[offset + 2]) << 16 | static_cast<std::uint32_t>(b[offset + 3]) << 24;
}

// Waits (bounded) until the condition holds.
bool BoardWaitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Looks once more after the deadline, so a slow last sleep does not turn a met condition into
    // a failure.
    return condition();
}

// The record has a 16-byte head, 128 relays of 12 bytes from 16, 128 loops of 16 bytes from 1552
// and the link fields from 3600: 16 + 128 * 12 = 1552, 1552 + 128 * 16 = 3600. The first and last
// entries of the arrays are filled so that a wrong entry size shows up in the offsets.
TEST(OnlineBoardStatusTest, RecordLayout)
{
    OnlineBoardStatus status;
    status.relayCount = 3;
    status.loopCount = 11;
    status.initialised = 1;
    status.relays[0] = {1, 0, 2};
    // The error -1 must appear as 0xFFFFFFFF in the bytes, which is its two's complement form.
    status.relays[127] = {3, -1, 1};
    status.loops[10] = {1, 4, 8.0};
    status.loops[127] = {2, 0, 20.0};
    status.linkStatus = 2;
    status.linkErrorCode = -1;
    status.binaryInputs = 0x50;
    status.resetFlag = 1;
    const auto bytes = status.ToBytes();
    ASSERT_EQ(bytes.size(), 3728U);
    struct Field {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
    };
    // 8.0 = 0x4020000000000000, 20.0 = 0x4034000000000000 (high words).
    const Field fields[] = {
        {"kind", 0, 2},
        {"relay count", 4, 3},
        {"loop count", 8, 11},
        {"initialised", 12, 1},
        {"relay 0 status", 16, 1},
        {"relay 0 output", 24, 2},
        {"relay 127 status", 16 + 127 * 12, 3},
        {"relay 127 error", 16 + 127 * 12 + 4, 0xFFFFFFFFU},
        {"relay 127 output", 16 + 127 * 12 + 8, 1},
        {"loop 10 status", 1552 + 10 * 16, 1},
        {"loop 10 error", 1552 + 10 * 16 + 4, 4},
        {"loop 10 mA low word", 1552 + 10 * 16 + 8, 0},
        {"loop 10 mA high word", 1552 + 10 * 16 + 12, 0x40200000U},
        {"loop 127 mA high word", 1552 + 127 * 16 + 12, 0x40340000U},
        {"link status", 3600, 2},
        {"link error", 3604, 0xFFFFFFFFU},
        {"binary inputs", 3608, 0x50},
        {"reset flag", 3612, 1},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(U32At(bytes, f.offset), f.value) << f.name;
    }
    // The four link fields end at 3616; the remaining 112 bytes up to 3728 must stay zero.
    for (std::size_t i = 3616; i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], 0) << "reserve byte " << i;
    }
    // The kind is written even for a status that nobody has filled.
    EXPECT_EQ(OnlineBoardStatus{}.ToBytes()[0], 2);
}

// Both numbers are hex, in either case and without a prefix, so "ff" is 255 and "A" is 10. The
// closing semicolon may be absent, but a missing number, a sign, a blank, a stray character or
// more than 32 bits makes the whole answer invalid.
TEST(OnlineBoardTest, InputsAnswers)
{
    struct Case {
        const char* answer;
        bool ok;
        std::uint32_t inputs;
        std::uint32_t reset;
    };
    const Case cases[] = {
        {"BIN:3,0;", true, 3, 0},
        {"BIN:ff,1;", true, 0xFF, 1},
        {"BIN:FFFFFFFF,A", true, 0xFFFFFFFFU, 10},
        {"BIN:3;", false, 0, 0},
        {"BIN:,0;", false, 0, 0},
        {"BIN:3,;", false, 0, 0},
        {"BIN:1FFFFFFFF,0;", false, 0, 0},
        {"BIN:3,0x;", false, 0, 0},
        {"BIN: 3,0;", false, 0, 0},
        {"BIN:-3,0;", false, 0, 0},
        {"ACK;", false, 0, 0},
        {"ERR:4;", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // 77 is a marker that no valid case yields: if it is still there after a refused answer,
        // the parser left the inputs alone.
        std::uint32_t inputs = 77;
        std::uint32_t reset = 77;
        EXPECT_EQ(ParseBoardInputs(c.answer, inputs, reset), c.ok) << c.answer;
        if (c.ok) {
            EXPECT_EQ(inputs, c.inputs) << c.answer;
            EXPECT_EQ(reset, c.reset) << c.answer;
        } else {
            EXPECT_EQ(inputs, 77U) << c.answer;
        }
    }
}

// Within the scale the current is 4 + (value - low) / (high - low) * 16, so 8 on 0..32 gives 8 mA.
// Outside the scale the configured below or above output takes over, and an empty result means
// that nothing is sent.
TEST(OnlineLoopTest, OutputOfAValueAndStatus)
{
    LoopSettings s;  // 0..32 is 4..20 mA; below 4, above 20, status A 3.5, status B 24
    // Out-of-range outputs are limited to 3.75..22 mA, so 25 becomes 22 and 0 becomes 3.75. The
    // status currents are not limited this way: 3.5 and 24 in the cases below pass unchanged.
    LoopSettings clipped = s;
    clipped.aboveOutput = 25;
    clipped.belowOutput = 0;
    // The settings are held by reference, so s and clipped must outlive the table.
    struct Case {
        const char* name;
        const LoopSettings& settings;
        double value;
        std::uint32_t status;
        std::optional<double> mA;
    };
    const Case cases[] = {
        {"middle", s, 8, 0, 8.0},
        {"at low", s, 0, 0, 4.0},
        {"at high", s, 32, 0, 20.0},
        {"above high", s, 32.5, 0, 20.0},
        {"below low", s, -1, 0, 4.0},
        {"above output 25 is sent as 22", clipped, 40, 0, 22.0},
        {"below output 0 is sent as 3.75", clipped, -1, 0, 3.75},
        {"status A 3.5 stays", s, 8, 0x08, 3.5},
        {"status A wins over B", s, 8, 0x21, 3.5},
        {"status B 24 stays", s, 8, 0x10, 24.0},
        {"other status bits send nothing", s, 8, 0x40000, std::nullopt},
        {"no number sends nothing", s, std::nan(""), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnlineLoop::OutputFor(c.settings, c.value, c.status), c.mA) << c.name;
    }
}

class OnlineBoardFixture : public AppLogFixture {
protected:
    void SetUp() override
    {
        AppLogFixture::SetUp();
        // The loop runs on real time: the tick source back to the clock.
        platform::SetTickSourceForTest({});
        // Short timeouts and wait steps let a silent device and the pause before a reconnect pass
        // quickly; TearDown() sets the longer values again because they are static.
        SerialCom::SetTimeoutsForTest(200, 200);
        OnlineBoard::SetWaitStepForTest(10);
    }
    void TearDown() override
    {
        SerialComPool::Destroy();
        SerialCom::SetTimeoutsForTest(3000, 1000);
        OnlineBoard::SetWaitStepForTest(100);
        // Some tests replace the wall clock; it is put back here so that a test that fails halfway
        // does not pass its frozen time on.
        platform::SetWallClockForTest({});
        AppLogFixture::TearDown();
    }

    static SerialComSettings PortOf(const std::string& path)
    {
        SerialComSettings settings;
        // The number shows up in the board's log name as "COM5", while the device path decides
        // what is opened.
        settings.port = 5;
        settings.device = path;
        return settings;
    }
    // turnOffWhenICPError is not set here and keeps its default, which is on; the test of the
    // system relay sets it itself.
    static OnlineBoardIoCfg Io(std::int32_t wdt = 10000, bool keepVals = false)
    {
        OnlineBoardIoCfg io;
        io.wdt = wdt;
        io.keepVals = keepVals;
        return io;
    }
    // The scale and the fault currents keep their defaults, so the loop is valid unless a test
    // changes them.
    static LoopSettings Loop(std::int32_t index, std::uint32_t measId = 1)
    {
        LoopSettings s;
        s.enabled = true;
        s.loopIndex = index;
        s.measId = measId;
        return s;
    }
};

TEST_F(OnlineBoardFixture, LoopAndRelayListsAreCheckedWhenAdded)
{
    OnlineBoard board;
    ASSERT_TRUE(board.Init(0, PortOf("/dev/null"), Io()));
    EXPECT_EQ(board.GetName(), L"K1180_ONLINE_BOARD");
    // The status record has room for 128 loops. One more makes the board refuse the whole list,
    // not just the last entry.
    std::vector<LoopSettings> tooMany(129, Loop(0));
    EXPECT_FALSE(board.AddLoopList(tooMany, nullptr));
    EXPECT_TRUE(board.GetLoops().empty());
    EXPECT_EQ(CountAppLogLinesWith("K1180_ONLINE_BOARD error: could not add 129 loops"), 1);

    LoopSettings flat = Loop(1);
    // Equal ends leave a span of zero, by which a value could not be scaled, so this loop is
    // refused.
    flat.high = flat.low = 5;
    // The call succeeds although entries are dropped. Index 5 is one past the end of a list of
    // five, -1 is below it, loop 1 has no scale and the second loop 0 adds no entry, so one loop
    // is left.
    EXPECT_TRUE(board.AddLoopList({Loop(0), flat, Loop(5), Loop(-1), Loop(0)}, nullptr));
    ASSERT_EQ(board.GetLoops().size(), 1U);
    // The count in the status is the length of the list as given, five, and not the one loop that
    // was kept.
    EXPECT_EQ(board.GetStatus().loopCount, 5U);
    EXPECT_EQ(CountAppLogLinesWith("could not add loop (loop_index = 5)"), 1);
    EXPECT_EQ(CountAppLogLinesWith("could not add loop (loop_index = -1)"), 1);
    EXPECT_EQ(CountAppLogLinesWith("K1180_ONLINE_BOARD error: loop 1 has no scale"), 1);

    RelaySettings r0;
    RelaySettings r5;
    r5.relayIndex = 5;
    RelaySettings negative;
    negative.relayIndex = -3;
    // Relays follow the same rule: in a list of three, indexes 5 and -3 are dropped with a log
    // line each, and the call still returns true.
    EXPECT_TRUE(board.AddRelayList({r0, r5, negative}));
    EXPECT_EQ(board.GetRelays().Size(), 1U);
    EXPECT_EQ(board.GetStatus().relayCount, 3U);
    EXPECT_EQ(CountAppLogLinesWith("could not add relay (relay_index = 5)"), 1);
    EXPECT_EQ(CountAppLogLinesWith("could not add relay (relay_index = -3)"), 1);

    // A second board's name carries its index; a port below 0 is no board.
    OnlineBoard second;
    // Default port settings carry port -1. Init() refuses them, yet the name is already set and
    // the settings are logged.
    EXPECT_FALSE(second.Init(2, SerialComSettings{}, Io()));
    EXPECT_EQ(second.GetName(), L"K1180_ONLINE_BOARD_2");
    EXPECT_EQ(CountAppLogLinesWith("K1180_ONLINE_BOARD_2 COM: port=-1, baud=115200"), 1);
    EXPECT_EQ(CountAppLogLinesWith("K1180_ONLINE_BOARD_2 IO: wdt=10000, keepVals=0, turnOffWhenICPError=1"), 1);
}

// A cell that keeps a log and counts readings.
class FakeCell : public IOnlineCell {
public:
    explicit FakeCell(const std::wstring& path) { m_log.Open(path, 10000, 2); }
    // Returns the running count, so a test can read from the cell how many readings got through.
    int OnNewData() override { return ++readings; }
    Logger* GetLogger() override { return &m_log; }
    int readings = 0;
    Logger m_log;
};

class FakeInterface : public IOnlineInterface {
public:
    explicit FakeInterface(const std::wstring& path) : cell(std::make_shared<FakeCell>(path)) {}
    // Hands out the same cell for every input, so readings and log lines of several inputs add up
    // in one place. The listener and name are those of the latest call; the listener is a plain
    // pointer and is not owned here.
    std::shared_ptr<IOnlineCell> CreateCell(k6120::DataBuffer&, IOnlineCellCmdListener& l, const std::wstring& name) override
    {
        listener = &l;
        cellName = name;
        return cell;
    }
    void StartServers() override {}
    std::shared_ptr<FakeCell> cell;
    IOnlineCellCmdListener* listener = nullptr;
    std::wstring cellName;
};

class BinaryInputTest : public OnlineBoardFixture {
protected:
    // The measurement id is 30 plus the channel, so channel 2 is later found as point 32. A button
    // mask of 0 means that no control button acts on the input.
    std::unique_ptr<k6120::DataBuffer> Input(std::uint8_t channel, std::uint32_t buttonMask = 0)
    {
        auto buffer = MakeMeasurementBuffer(k6120::DATA_TYPE_BINARY_INPUT, 30 + channel);
        buffer->GetLiveSettings().block.binaryInput.channel = channel;
        buffer->GetOnlineFields().buttonMask = buttonMask;
        return buffer;
    }
    // Counts lines, not hits: a line that holds the text twice counts once.
    int CellLogLines(const std::string& text)
    {
        int n = 0;
        for (const std::string& line : LinesOf(m_online.cell->m_log.CurrentFile())) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    // The cast is to a reference, so a buffer of another kind throws std::bad_cast instead of
    // giving a null pointer.
    static std::uint8_t State(k6120::DataBuffer& buffer) { return dynamic_cast<k6120::DataBufferBinary&>(buffer).State(); }

    // Uses the folder of the base fixture, which is built before this member.
    FakeInterface m_online{km7test::WidePath(m_dir.Path() / "cell.log")};
};

TEST_F(BinaryInputTest, InputBitsOfBothBoardsAndTheCellValue)
{
    OnlineBinaryDataProcessor::List list;
    auto first = Input(2);
    auto second = Input(6);
    auto outside = Input(8);
    // Starts at -1 to show that a null buffer leaves the result alone, while an input outside the
    // range sets it to 2 and an accepted one to 0.
    int result = -1;
    EXPECT_FALSE(OnlineBinaryDataProcessor::Add(list, nullptr, result));
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(OnlineBinaryDataProcessor::Add(list, outside.get(), result));
    EXPECT_EQ(result, 2);
    ASSERT_TRUE(OnlineBinaryDataProcessor::Add(list, first.get(), result));
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(OnlineBinaryDataProcessor::Add(list, second.get(), result));
    // The mask is one bit at the channel number: 1 << 6 = 0x40. Channels 0 to 7 cover two boards
    // of four inputs each, which is why channel 8 was refused above.
    EXPECT_EQ(list[1]->GetInputMask(), 0x40U);
    OnlineBinaryDataProcessor::Bind(list, &m_online, CellNameTable{L"line 3", nullptr});
    EXPECT_EQ(m_online.cellName, L"line 3");
    // Before the first reading the last state is 2, which is neither off (0) nor on (1).
    EXPECT_EQ(list[0]->GetLastState(), 2);

    // "BIN:4,0;" on the first board; the second board's 0x4 arrives shifted as 0x40.
    OnlineBinaryDataProcessor::ProcessAll(list, 0x4 | (0x4 << 4), true, 1234, -60);
    EXPECT_EQ(State(*first), 1);
    EXPECT_EQ(State(*second), 1);
    // An input that is on is stored as DBL_MAX and one that is off as 0.0, so a finite limit
    // between them can tell the two apart.
    EXPECT_EQ(first->GetThresholdValues().front().x, DBL_MAX);
    EXPECT_EQ(first->GetLiveHeader().timeStamp, 1234U);
    EXPECT_EQ(first->GetLiveHeader().modulePosition, -60);
    EXPECT_EQ(first->GetLiveHeader().pointId, 32U);
    EXPECT_EQ(list[0]->GetLastState(), 1);
    // Both inputs feed the one shared cell, one reading each.
    EXPECT_EQ(m_online.cell->readings, 2);
    EXPECT_EQ(CellLogLines("; started"), 2);
    // Not a new step: monitored inputs take no reading.
    OnlineBinaryDataProcessor::ProcessAll(list, 0, false, 1300, -60);
    EXPECT_EQ(m_online.cell->readings, 2);
    OnlineBinaryDataProcessor::ProcessAll(list, 0, true, 1400, -60);
    EXPECT_EQ(State(*first), 0);
    EXPECT_EQ(first->GetThresholdValues().front().x, 0.0);
}

TEST_F(BinaryInputTest, ButtonsUnblockReadings)
{
    OnlineBinaryDataProcessor::List list;
    auto input = Input(0, 1);
    int result = 0;
    ASSERT_TRUE(OnlineBinaryDataProcessor::Add(list, input.get(), result));
    OnlineBinaryDataProcessor::Bind(list, &m_online, {});
    ASSERT_NE(m_online.listener, nullptr);
    OnlineBinaryDataProcessor& processor = *list.front();
    auto status = [&] { return input->GetLiveHeader().status; };

    // With a button mask set and no button pressed, a reading is still taken but carries the
    // button status.
    processor.Process(1, 100, 0);
    EXPECT_EQ(status(), OnlineBinaryDataProcessor::STATUS_BUTTON);
    EXPECT_EQ(CellLogLines("; blocked by control button"), 1);

    // One reading passes, the next is blocked again.
    m_online.listener->OnOneReadingButton();
    processor.Process(1, 200, 0);
    EXPECT_EQ(status(), 0U);
    processor.Process(1, 300, 0);
    EXPECT_EQ(status(), OnlineBinaryDataProcessor::STATUS_BUTTON);

    // Button 1 for one minute.
    const auto now = platform::WallClockNow();
    // The clock is frozen before the end time is computed, so the 60 s do not depend on how fast
    // the test runs.
    platform::SetWallClockForTest([now] { return now; });
    const std::uint64_t until = k6120::GetLocalFileTime().ticks + 60 * k6120::TICKS_PER_SECOND;
    m_online.listener->OnAllReadingsButton(1, until);
    EXPECT_EQ(CellLogLines("all readings button 1 (until "), 1);
    processor.Process(1, 400, 0);
    EXPECT_EQ(status(), 0U);
    // At 61 s the end time has passed. The timeout is noticed by the next reading, which is
    // blocked again and writes the log line.
    platform::SetWallClockForTest([now] { return now + std::chrono::seconds(61); });
    processor.Process(1, 500, 0);
    EXPECT_EQ(status(), OnlineBinaryDataProcessor::STATUS_BUTTON);
    EXPECT_EQ(CellLogLines("all readings button timeout"), 1);

    // Button 0 clears.
    m_online.listener->OnAllReadingsButton(0, until);
    EXPECT_EQ(CellLogLines("all readings button 0"), 1);
    EXPECT_EQ(m_online.listener->IsAllReadingsActive(), 0U);
}

TEST_F(BinaryInputTest, WithoutAButtonMaskNoButtonActs)
{
    OnlineBinaryDataProcessor::List list;
    auto input = Input(1);
    int result = 0;
    ASSERT_TRUE(OnlineBinaryDataProcessor::Add(list, input.get(), result));
    OnlineBinaryDataProcessor::Bind(list, &m_online, {});
    // The end time is the largest possible one, so the button cannot be inactive because its time
    // ran out: it is refused for the missing mask.
    m_online.listener->OnAllReadingsButton(1, ~0ULL);
    EXPECT_EQ(m_online.listener->IsAllReadingsActive(), 0U);
    list.front()->Process(0, 100, 0);
    EXPECT_EQ(input->GetLiveHeader().status, 0U);
    // The first reading after the set-up follows the "condition" status of the new header.
    EXPECT_EQ(input->GetLiveHeader().blocked, 1);
    list.front()->Process(0, 200, 0);
    EXPECT_EQ(input->GetLiveHeader().blocked, 0);
}

TEST_F(BinaryInputTest, AConditionBlocksAndMarksTheNextReading)
{
    OnlineBinaryDataProcessor::List list;
    auto input = Input(1);
    auto master = Input(3);
    // Holds while the master's state is at least 1.
    master->SetCondition(k6120::ConditionRecord{2, 1.0, 0.0});
    // The input depends on the master's condition. Channel 3 stays 0 in the first cycle, so the
    // condition fails and the input is blocked.
    ASSERT_TRUE(input->SetLinked(master.get()));
    int result = 0;
    ASSERT_TRUE(OnlineBinaryDataProcessor::Add(list, input.get(), result));
    ASSERT_TRUE(OnlineBinaryDataProcessor::Add(list, master.get(), result));
    OnlineBinaryDataProcessor::Bind(list, &m_online, {});
    // The master feeds no cell but reads every cycle.
    EXPECT_FALSE(list[1]->HasCell());
    // Although this is not a new step, the master is read because it has no cell. The input does
    // have one, so its readings are asked for by hand below.
    OnlineBinaryDataProcessor::ProcessAll(list, 0, false, 100, 0);
    EXPECT_TRUE(master->IsFilled());
    list[0]->Process(0, 200, 0);
    EXPECT_NE(input->GetLiveHeader().status & OnlineBinaryDataProcessor::STATUS_CONDITION, 0U);
    // The blocked mark stays 0 on the blocked reading itself. It is set on the first good reading
    // after it, as the end of this test shows.
    EXPECT_EQ(input->GetLiveHeader().blocked, 0);
    EXPECT_EQ(CellLogLines("; blocked by condition"), 1);
    // Bit 3 is the master's channel. The master's state becomes 1, the condition holds, and the
    // next reading of the input has a clean status.
    OnlineBinaryDataProcessor::ProcessAll(list, 1 << 3, false, 300, 0);
    list[0]->Process(0, 400, 0);
    EXPECT_EQ(input->GetLiveHeader().status, 0U);
    EXPECT_EQ(input->GetLiveHeader().blocked, 1);
}

// ---- the board's loop against a board on a pseudo-terminal

struct BoardScript {
    std::string bin = "BIN:3,0;";
    std::string other = "ACK;";
};

TEST_F(OnlineBoardFixture, StartSequencesOfTheLink)
{
    struct Case {
        const char* name;
        OnlineBoardIoCfg io;
        std::vector<std::string> start;
        std::vector<std::string> end;
    };
    // The watchdog time is sent in hex: 10000 is 2710. With keepVals the board leaves out INIT at
    // the start and adds "WDT:0;" as its last command.
    const Case cases[] = {
        {"plain", Io(10000, false), {"INIT;", "RDY;", "WDT:2710;", "TBI;"}, {"TBI;"}},
        {"keep values", Io(0, true), {"RDY;", "WDT:0;", "TBI;"}, {"TBI;", "WDT:0;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::FakeSerialDevice device([](const std::string& command) {
            return command == "TBI;" ? std::string("BIN:3,0;") : std::string("ACK;");
        });
        {
            OnlineBoard board;
            board.Init(2, PortOf(device.Path()), c.io);
            board.EndInitialisation(nullptr, {}, {});
            ASSERT_TRUE(board.Start());
            // A second start is refused while the loop is running.
            EXPECT_FALSE(board.Start());
            // One command more than the start sequence, so the loop has gone on polling after it.
            ASSERT_TRUE(BoardWaitFor([&] { return device.Commands().size() >= c.start.size() + 1; }));
            // Board 2's inputs follow those of board 1.
            ASSERT_TRUE(BoardWaitFor([&] { return board.GetStatus().binaryInputs == 0x30; }));
            EXPECT_EQ(board.GetStatus().linkStatus, 1U);
            EXPECT_EQ(board.GetStatus().initialised, 1U);
            board.Stop();
            // The thread must have ended before the log is read, or the last commands could still
            // be missing.
            ASSERT_TRUE(BoardWaitFor([&] { return !board.IsActive(); }));
        }
        const auto commands = device.Commands();
        ASSERT_GE(commands.size(), c.start.size());
        EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(c.start.size())),
                  c.start);
        EXPECT_EQ(std::vector<std::string>(commands.end() - static_cast<std::ptrdiff_t>(c.end.size()), commands.end()),
                  c.end);
        // Every case uses port 5 with a device of its own, so the pool is emptied before the next
        // one.
        SerialComPool::Destroy();
    }
}

TEST_F(OnlineBoardFixture, BadAnswersLoseTheLinkAndTheLoopStillStops)
{
    struct Case {
        const char* name;
        std::string tbi;
        std::uint32_t status;
    };
    // No answer at all gives link status 2; an answer that arrives but cannot be used gives 3,
    // whether it is too long, incomplete or an error code.
    const Case cases[] = {
        {"silent", "", 2},
        {"over-long", std::string(40, 'X'), 3},
        {"not two numbers", "BIN:3;", 3},
        {"an error", "ERR:4;", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Just the input query gets the bad answer. The other commands are acknowledged, so the
        // start sequence succeeds and the link is lost at the first poll.
        km7test::FakeSerialDevice device([&](const std::string& command) {
            return command == "TBI;" ? c.tbi : std::string("ACK;");
        });
        OnlineBoard board;
        board.Init(0, PortOf(device.Path()), Io());
        ASSERT_TRUE(board.Start());
        ASSERT_TRUE(BoardWaitFor([&] { return board.GetStatus().linkStatus == c.status; }));
        EXPECT_EQ(board.GetStatus().binaryInputs, 0U);
        // The port is reserved again after 20 wait steps: the start sequence comes again.
        ASSERT_TRUE(BoardWaitFor([&] {
            const auto commands = device.Commands();
            return std::count(commands.begin(), commands.end(), "RDY;") >= 2;
        }));
        const auto stopAsked = std::chrono::steady_clock::now();
        board.Stop();
        ASSERT_TRUE(BoardWaitFor([&] { return !board.IsActive(); }, 3000));
        // A lost link must not hold up the stop: the board has to end within 3 s even while it
        // waits to reconnect.
        EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, std::chrono::seconds(3));
        SerialComPool::Destroy();
    }
}

TEST_F(OnlineBoardFixture, ADeviceErrorSwitchesTheSystemRelayOff)
{
    for (bool turnOff : {true, false}) {
        SCOPED_TRACE(turnOff);
        km7test::FakeSerialDevice device([](const std::string& command) {
            return command == "TBI;" ? std::string("BIN:0,0;") : std::string("ACK;");
        });
        auto state = std::make_shared<InstrumentStatus>();
        // The error is set before the start, so the loop finds it from its first cycle on.
        state->SetIcpError(1, true);
        OnlineBoardIoCfg io = Io();
        io.turnOffWhenICPError = turnOff;
        OnlineBoard board;
        board.Init(0, PortOf(device.Path()), io);
        board.EndInitialisation(nullptr, {}, {state});
        ASSERT_TRUE(board.Start());
        // Two input queries show that the loop has gone round with the error present; with the
        // switch on, "WDT:7d00;" (32000) may end the wait sooner. This bounds the wait in the case
        // where no relay command is due.
        ASSERT_TRUE(BoardWaitFor([&] {
            const auto commands = device.Commands();
            return std::count(commands.begin(), commands.end(), "TBI;") >= 2 ||
                   std::count(commands.begin(), commands.end(), "WDT:7d00;") >= 1;
        }));
        if (turnOff) {
            // The board's thread marks the relay off just after it sent the command: on a loaded
            // machine the device may have the command before the mark is made.
            EXPECT_TRUE(BoardWaitFor([&] { return board.IsSystemRelayOff(); }));
        } else {
            EXPECT_FALSE(board.IsSystemRelayOff());
        }
        state->SetIcpError(1, false);
        if (turnOff) {
            ASSERT_TRUE(BoardWaitFor([&] { return !board.IsSystemRelayOff(); }));
            // One line each way: the change is logged, not every cycle in which the error lasts.
            // The case with the switch on runs first, so no lines of the other case are counted.
            EXPECT_EQ(CountAppLogLinesWith("K1180_ONLINE_BOARD (COM5): System relay is going off."), 1);
            EXPECT_EQ(CountAppLogLinesWith("K1180_ONLINE_BOARD (COM5): System relay is going on."), 1);
        }
        board.Stop();
        ASSERT_TRUE(BoardWaitFor([&] { return !board.IsActive(); }));
        SerialComPool::Destroy();
    }
}

}  // namespace

namespace {

// The script records have general field names, so this test fixes which one feeds which setting.
// Neighbouring fields get different numbers, such as 5 and 3 for the two delays, so that a swap
// would be noticed.
TEST(OnlineBoardScriptTest, RecordsOfTheMeasuringScript)
{
    k6120::DefinitionTextItem relay;
    relay.relay = 26;
    relay.value1 = 5;
    relay.value2 = 3;
    relay.flag = true;
    relay.count1 = 0;
    relay.count2 = 2;
    relay.text = u"Pump";
    const RelaySettings r = RelaySettings::FromScript(relay);
    EXPECT_EQ(r.relayIndex, 26);
    EXPECT_EQ(r.alarmDelay, 5);
    EXPECT_EQ(r.deAlarmDelay, 3);
    EXPECT_TRUE(r.hold);
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.energizeOnAlarm, 2);
    EXPECT_EQ(r.name, L"Pump");
    // A stored index with the sign bit set is a negative index, refused by the list.
    relay.relay = 0xFFFFFFFFU;
    EXPECT_EQ(RelaySettings::FromScript(relay).relayIndex, -1);

    k6120::LoopOutputSettings loop;
    loop.enabled = true;
    loop.outputNumber = 10;
    loop.measurementId = 7;
    loop.valueAt4mA = 1;
    loop.valueAt20mA = 9;
    loop.currentBelowRange = 3.9;
    loop.currentAboveRange = 20.5;
    loop.currentOnFault = 3.6;
    loop.currentOnFault2 = 23;
    // The currents are taken over as they stand: 23 mA stays 23 here although it is above 22.
    // Being copied and not computed, they can be compared exactly.
    const LoopSettings l = LoopSettings::FromScript(loop);
    EXPECT_TRUE(l.enabled);
    EXPECT_EQ(l.loopIndex, 10);
    EXPECT_EQ(l.measId, 7U);
    EXPECT_EQ(l.low, 1);
    EXPECT_EQ(l.high, 9);
    EXPECT_EQ(l.belowOutput, 3.9);
    EXPECT_EQ(l.aboveOutput, 20.5);
    EXPECT_EQ(l.statusAOutput, 3.6);
    EXPECT_EQ(l.statusBOutput, 23);
}

}  // namespace
