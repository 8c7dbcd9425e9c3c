#include "ProgramRunner.hpp"

#include "settings/TarvelScript.hpp"
#include "support/FakeSerialDevice.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "utils/SharedMemory.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include "TestPaths.hpp"

// acqcore as an online installation runs it: the supervisor stamps its watchdog block, keeps the
// reset unit's watchdog alive and ends on a stop request of the outside watchdog program.
namespace {

using namespace std::chrono_literals;

std::string Workdir(const std::filesystem::path& root) { return "/workdir:" + root.string(); }

bool HavePython() { return !km7test::Python3().empty(); }

// The start of a python command line (the interpreter asked once, not its stand-in each time).
std::string Py() { return km7test::Python3() + " "; }

std::string Tool(const char* name) { return std::string(KM7_SOURCE_DIR) + "/tools/" + name; }

// The output of a command (its first 4 KiB).
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe);
        out.assign(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Polls until the device has received the command; false after the time-out.
bool WaitForCommand(const km7test::FakeSerialDevice& device, const std::string& command, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& c : device.Commands()) {
            if (c == command) {
                return true;
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The online script of the work root: one wideband measurement, id 7, named "M7".
void WriteScript(const std::filesystem::path& root)
{
    std::filesystem::create_directories(root / "data");
    k6120::TarvelScript script;
    script.Resize(0, 1);
    k6120::TarvelMeasDefinition definition;
    k6120::MeasDefinition::MakeMeasurement(definition);
    definition.id = 7;
    definition.SetName("M7", 65001);
    definition.content.settings.definition.dataType = k6120::DATA_TYPE_WIDEBAND;
    definition.content.settings.definition.baseDataType = k6120::DATA_TYPE_WIDEBAND;
    definition.content.settings.definition.LoadKindDefaults();
    script.SetDefinition(0, definition);
    ASSERT_EQ(script.Save(km7test::WidePath(root / "data" / "script.k20")), 0);
}

// A work root whose script holds one measurement, with the reset unit on the device.
void PrepareWorkRoot(const std::filesystem::path& root, const km7test::FakeSerialDevice& device)
{
    WriteScript(root);
    // The measuring board is not there: its watchdog resets it through the same unit, with a short
    // hold so that the stop is not kept waiting.
    km7test::WriteAllText(root / "data" / "KM7.cfg",
                          "[RESETATOR]\nport=1\nhold[ms]=100\ndevice=" + device.Path() + "\n");
    // The servers on ports of their own, never those of an installation or of a parallel test.
    km7test::WriteAllText(root / "data" / "online.cfg",
                          "[Queue]\nuse queue=2\n[Server]\nservice 1=0\nservice 2=0\n");
}

// A loopback port free at the moment of asking (the kernel's pick for port 0).
int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

// The JSON lines of a Tarvel tree with the values that move between two reads masked: each
// "live", "speed" and "status" number becomes "#".
std::string StableTreeText(std::string text)
{
    for (const std::string key : {"\"live\": ", "\"speed\": ", "\"status\": "}) {
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
            at += key.size();
            const std::size_t end = text.find_first_of(",}", at);
            if (end == std::string::npos) {
                break;
            }
            text.replace(at, end - at, "#");
        }
    }
    return text;
}

std::uint64_t WatchdogTime(SharedMemory& block)
{
    std::uint64_t time = 0;
    int length = sizeof time;
    block.Read(&time, length);
    return time;
}

TEST(OnlineSupervisorRunTest, AStopRequestOfOneSwitchesTheUnitOffAndEndsTheProgram)
{
    if (!HavePython()) {
        GTEST_SKIP() << "python3 not available";
    }
    km7test::FakeSerialDevice unit([](const std::string&) { return std::string("ACK;"); });
    ASSERT_TRUE(unit.IsOpen());
    km7test::TempDir dir;
    PrepareWorkRoot(dir.Path(), unit);
    shelltest::RunningProgram program("acqcore", {Workdir(dir.Path())}, shelltest::PrivateLockFolder(),
                                      dir.Path() / "acqcore.err");
    ASSERT_TRUE(WaitForCommand(unit, "RDY;", 30s)) << shelltest::LogText(dir.Path());
    const std::string suffix = shelltest::ChildBlockSuffix();

    // What the outside watchdog sees, read by python's mmap.
    const std::string status = Output(Py() + Tool("sim_heartwatch.py") + " status --suffix " + suffix);
    EXPECT_NE(status.find("\"valid\": 1"), std::string::npos) << status;
    EXPECT_NE(status.find("\"global\": {\"valid\": 1, \"size\": 8, \"modules\": "), std::string::npos) << status;
    const std::size_t age = status.find("\"age_s\": ");
    ASSERT_NE(age, std::string::npos) << status;
    EXPECT_LT(std::abs(std::stod(status.substr(age + 9))), 2.0) << status;

    // Stamped again within about a second.
    SharedMemory watchdog("K1180_WATCHDOG" + suffix);
    ASSERT_TRUE(watchdog.Open(SharedMemory::MODE_READ, false));
    const std::uint64_t first = WatchdogTime(watchdog);
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (WatchdogTime(watchdog) == first && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(WatchdogTime(watchdog), first);
    watchdog.Close();

    ASSERT_EQ(std::system((Py() + Tool("sim_heartwatch.py") + " stop 1 --hold 2 --suffix " + suffix).c_str()), 0);
    ASSERT_TRUE(WaitForCommand(unit, "WDT:F5A0;", 10s));
    EXPECT_EQ(program.Wait(7000ms), 0);
    // The board's resets ("RST:0,64;") come in between from the device's own watchdog.
    const std::vector<std::string> sent = unit.Commands();
    const auto on = std::find(sent.begin(), sent.end(), "WDT:0258;");
    const auto ready = std::find(sent.begin(), sent.end(), "RDY;");
    ASSERT_NE(on, sent.end());
    EXPECT_LT(on - sent.begin(), ready - sent.begin());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "WDT:F5A0;");
    const std::string rdy = shelltest::ReadFile(dir.Path() / "data" / "KM7log" / "rdy_(1).log");
    EXPECT_NE(rdy.find("ACK;total memory load: "), std::string::npos) << rdy;
    EXPECT_NE(rdy.find("%;cpu usage: "), std::string::npos) << rdy;
    const std::string log = shelltest::LogText(dir.Path());
    EXPECT_NE(log.find("Databuffs created succesfuly (1 meases)."), std::string::npos);
    // "use queue=2": the engine of the script serves its readings.
    EXPECT_NE(log.find("AcqCore: creating OnlineServer"), std::string::npos);
    EXPECT_NE(log.find("Stop request 1"), std::string::npos);
    EXPECT_NE(log.find("Meas loop stopped"), std::string::npos);
}

TEST(OnlineSupervisorRunTest, ATerminationSignalStopsWithTheUnitsWatchdogLeftOn)
{
    km7test::FakeSerialDevice unit([](const std::string&) { return std::string("ACK;"); });
    ASSERT_TRUE(unit.IsOpen());
    km7test::TempDir dir;
    PrepareWorkRoot(dir.Path(), unit);
    shelltest::RunningProgram program("acqcore", {Workdir(dir.Path())}, shelltest::PrivateLockFolder(),
                                      dir.Path() / "acqcore.err");
    ASSERT_TRUE(WaitForCommand(unit, "RDY;", 30s)) << shelltest::LogText(dir.Path());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(7000ms), 0);
    for (const std::string& command : unit.Commands()) {
        EXPECT_NE(command, "WDT:F5A0;");
    }
    EXPECT_NE(shelltest::LogText(dir.Path()).find("Stop request 2"), std::string::npos);
}

TEST(OnlineSupervisorRunTest, TheClientCollectsAndAcknowledgesReadingsOfTheSimulatedFrontEnd)
{
    if (!HavePython()) {
        GTEST_SKIP() << "python3 not available";
    }
    km7test::TempDir dir;
    WriteScript(dir.Path());
    const int port = FreeLoopbackPort();
    const int tarvelPort = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    ASSERT_GT(tarvelPort, 0);
    km7test::WriteAllText(dir.Path() / "data" / "online.cfg", "[Queue]\nuse queue=2\n[Server]\nservice 1=" +
                                                                   std::to_string(port) + "\nservice 2=" +
                                                                   std::to_string(tarvelPort) + "\n");
    shelltest::RunningProgram program("acqcore", {Workdir(dir.Path()), "/simfrontend"}, shelltest::PrivateLockFolder(),
                                      dir.Path() / "acqcore.err");
    ASSERT_TRUE(shelltest::WaitForLogText(dir.Path(), "Meas loop started.", 30000ms)) << shelltest::LogText(dir.Path());
    ASSERT_TRUE(shelltest::WaitForLogText(dir.Path(), "OnlineInterface: OnlineServer created", 10000ms))
        << shelltest::LogText(dir.Path());

    const std::string client = Py() + Tool("online_client.py") + " --port " + std::to_string(port) + " --timeout 10 ";
    EXPECT_EQ(Output(client + "ping"), "pong\n");
    // Collects (each packet checked, stored, then acknowledged) until `count` records have come
    // in all, or a minute has passed.
    std::vector<std::string> records;
    const std::filesystem::path packets = dir.Path() / "packets";
    const auto collectUntil = [&](std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (records.size() < count && std::chrono::steady_clock::now() < deadline) {
            const std::string lines = Output(client + "collect --json --out " + packets.string() + " 2>/dev/null");
            for (std::size_t at = 0, end = 0; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
                records.push_back(lines.substr(at, end - at));
            }
            if (records.size() < count) {
                std::this_thread::sleep_for(200ms);
            }
        }
        return records.size() >= count;
    };
    // The regulator queues the first reading by itself; an unchanging signal gives no more.
    ASSERT_TRUE(collectUntil(1)) << shelltest::LogText(dir.Path());
    // Every reading of the measurement, asked for by the client.
    ASSERT_EQ(Output(client + "all-readings on 7"), "");
    EXPECT_EQ(Output(client + "all-readings-get"), "1\n");
    ASSERT_TRUE(collectUntil(3)) << shelltest::LogText(dir.Path());
    ASSERT_EQ(Output(client + "all-readings off 7"), "");
    EXPECT_EQ(Output(client + "all-readings-get"), "0\n");
    for (const std::string& record : records) {
        // The record carries the measurement's tag and its one value.
        EXPECT_NE(record.find("\"name\": \"007_stat_ch:1_"), std::string::npos) << record;
        EXPECT_NE(record.find("\"data_bytes\": 4,"), std::string::npos) << record;
    }
    // The stored packets hold every collected record (u32 length of the rest, 128-byte name,
    // u32 131, 131-byte header, u32 data length, data); the value of the steady sine is the same
    // positive level in each.
    std::size_t stored = 0;
    std::vector<float> values;
    for (const auto& entry : std::filesystem::directory_iterator(packets)) {
        const std::string bytes = shelltest::ReadFile(entry.path());
        for (std::size_t at = 0; at + 4 <= bytes.size();) {
            std::uint32_t rest = 0;
            std::memcpy(&rest, bytes.data() + at, 4);
            ASSERT_EQ(rest, 267u + 4u) << entry.path();  // the fixed part after the length, one float
            ASSERT_LE(at + 4 + rest, bytes.size()) << entry.path();
            float value = 0;
            std::memcpy(&value, bytes.data() + at + 271, 4);
            values.push_back(value);
            at += 4 + rest;
            ++stored;
        }
    }
    EXPECT_EQ(stored, records.size());
    for (const float value : values) {
        EXPECT_TRUE(std::isfinite(value) && value > 0.0f) << value;
        EXPECT_NEAR(value, values.front(), values.front() * 0.1f);
    }
    // The actual values of the measurement are served beside the queue.
    const std::string actual = Output(client + "actual 7");
    EXPECT_NE(actual.rfind("0 bytes", 0), 0u) << actual;

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(7000ms), 0);
    const std::string log = shelltest::LogText(dir.Path());
    EXPECT_EQ(log.find("connect ERROR"), std::string::npos);
}

TEST(OnlineSupervisorRunTest, TheClientFetchesTheTarvelTreeBesideTheReadings)
{
    if (!HavePython()) {
        GTEST_SKIP() << "python3 not available";
    }
    km7test::TempDir dir;
    WriteScript(dir.Path());
    // A machine with one Tarvel point on the second channel; the sensors enable both channels.
    km7test::WriteAllText(dir.Path() / "data" / "script.tarvel", R"({
        "id": 0, "name": "Plant", "type": "root", "sensors": {"0": {}, "1": {}},
        "subitems": [{"id": 1, "name": "Pump", "type": "machine",
                      "subitems": [{"id": 20, "name": "drive end", "type": "point", "channel": 1}]}]})");
    const int port = FreeLoopbackPort();
    const int tarvelPort = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    ASSERT_GT(tarvelPort, 0);
    km7test::WriteAllText(dir.Path() / "data" / "online.cfg", "[Queue]\nuse queue=2\n[Server]\nservice 1=" +
                                                                   std::to_string(port) + "\nservice 2=" +
                                                                   std::to_string(tarvelPort) + "\n");
    shelltest::RunningProgram program("acqcore", {Workdir(dir.Path()), "/simfrontend"}, shelltest::PrivateLockFolder(),
                                      dir.Path() / "acqcore.err");
    ASSERT_TRUE(shelltest::WaitForLogText(dir.Path(), "Meas loop started.", 30000ms)) << shelltest::LogText(dir.Path());
    ASSERT_TRUE(shelltest::WaitForLogText(dir.Path(), "OnlineInterface: OnlineServer created", 10000ms))
        << shelltest::LogText(dir.Path());

    // The tree in post-order: the point, its machine, the root; each node one JSON line.
    const std::string tarvel =
        Py() + Tool("online_client.py") + " --port " + std::to_string(tarvelPort) + " --timeout 10 tarvel ";
    const std::string nodes = Output(tarvel + "--json 2>/dev/null");
    std::vector<std::string> lines;
    for (std::size_t at = 0, end = 0; (end = nodes.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(nodes.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 3u) << nodes << shelltest::LogText(dir.Path());
    const char* ids[] = {"{\"id\": 20,", "{\"id\": 1,", "{\"id\": 0,"};
    for (std::size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].rfind(ids[k], 0), 0u) << lines[k];
        EXPECT_NE(lines[k].find("\"machine\": {\"used\": "), std::string::npos) << lines[k];
    }
    // The point is measured: its machine indicator soon carries a live value (the tree sends none
    // for a value never measured) and the whole tree its status.
    std::string measured = nodes;
    const auto measuredBy = std::chrono::steady_clock::now() + 60s;
    auto hasLiveMachineValue = [](const std::string& text) {
        const std::size_t point = text.find("{\"id\": 20,");
        const std::size_t machine = text.find("\"machine\": {\"used\": 1, \"live\": ", point);
        if (point == std::string::npos || machine == std::string::npos) {
            return false;
        }
        const std::size_t value = machine + std::string("\"machine\": {\"used\": 1, \"live\": ").size();
        return text.compare(value, 4, "0.0,") != 0;
    };
    while (!hasLiveMachineValue(measured) && std::chrono::steady_clock::now() < measuredBy) {
        std::this_thread::sleep_for(200ms);
        measured = Output(tarvel + "--json 2>/dev/null");
    }
    EXPECT_TRUE(hasLiveMachineValue(measured)) << measured << shelltest::LogText(dir.Path());

    // The raw form carries the same nodes: ids, blocks in use and their flags. Live values, speeds
    // and statuses move with every reading that lands between the two requests.
    const std::string stream = Output(tarvel + "--json 2>/dev/null");
    const std::string copied = Output(tarvel + "--copied --json 2>/dev/null");
    EXPECT_EQ(StableTreeText(copied), StableTreeText(stream)) << copied << "\n" << stream;
    EXPECT_EQ(std::count(stream.begin(), stream.end(), '\n'), 3) << stream;
    const std::filesystem::path payload = dir.Path() / "tree.bin";
    EXPECT_EQ(Output(tarvel + "--out " + payload.string()).rfind("6768 bytes, counter ", 0), 0u);
    const std::string bytes = shelltest::ReadFile(payload);
    ASSERT_EQ(bytes.size(), 6768u);
    EXPECT_EQ(bytes.substr(0, 4), "kvlo");
    EXPECT_EQ(bytes.substr(2252, 4), "olvk");
    EXPECT_EQ(bytes.substr(6764, 4), "olvk");

    // The readings of the script's measurement are served as before.
    const std::string client = Py() + Tool("online_client.py") + " --port " + std::to_string(port) + " --timeout 10 ";
    std::string collected;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (collected.find("\"name\": \"007_") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        collected += Output(client + "collect --json 2>/dev/null");
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_NE(collected.find("\"name\": \"007_stat_ch:1_"), std::string::npos) << shelltest::LogText(dir.Path());
    EXPECT_NE(Output(client + "actual 7").rfind("0 bytes", 0), 0u);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(7000ms), 0);
    const std::string log = shelltest::LogText(dir.Path());
    EXPECT_NE(log.find("AcqCore::CreateTarvelValueNode: point node id = 20, name = drive end created"), std::string::npos);
}

}  // namespace

namespace {

// A signal file for the block reader, and the wait for its own.
void Touch(const std::filesystem::path& path) { km7test::WriteAllText(path, ""); }
bool WaitForFile(const std::filesystem::path& path, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(OnlineSupervisorRunTest, TheOnlineBoardAndTheCardPublishTheirBlocksWhileMeasuring)
{
    if (!HavePython()) {
        GTEST_SKIP() << "python3 not available";
    }
    km7test::FakeSerialDevice board([](const std::string& command) {
        return command == "TBI;" ? std::string("BIN:5,0;") : std::string("ACK;");
    });
    ASSERT_TRUE(board.IsOpen());
    km7test::TempDir dir;
    WriteScript(dir.Path());
    km7test::WriteAllText(dir.Path() / "data" / "KM7.cfg", "[ONLINE BOARD]\nport=1\ndevice=" + board.Path() + "\n");
    km7test::WriteAllText(dir.Path() / "data" / "online.cfg", "[Queue]\nuse queue=2\n[Server]\nservice 1=0\nservice 2=0\n");
    shelltest::RunningProgram program("acqcore", {Workdir(dir.Path()), "/simfrontend"}, shelltest::PrivateLockFolder(),
                                      dir.Path() / "acqcore.err");
    ASSERT_TRUE(shelltest::WaitForLogText(dir.Path(), "Meas loop started.", 30000ms)) << shelltest::LogText(dir.Path());
    ASSERT_TRUE(WaitForCommand(board, "TBI;", 10s)) << shelltest::LogText(dir.Path());
    const std::vector<std::string> start = board.Commands();
    ASSERT_GE(start.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(start.begin(), start.begin() + 3),
              (std::vector<std::string>{"INIT;", "RDY;", "WDT:2710;"}));
    EXPECT_NE(shelltest::LogText(dir.Path()).find("K1180_ONLINE_BOARD COM: port=1, baud=115200"), std::string::npos);

    // The outside watchdog's view: python's mmap of the blocks.
    const std::string suffix = shelltest::ChildBlockSuffix();
    const std::string reader = Py() + std::string(KM7_SOURCE_DIR) + "/tests/online/data/read_blocks.py ";
    const std::filesystem::path card = dir.Path() / "card";
    const std::filesystem::path boardOut = dir.Path() / "board";
    // Each reader runs in the background and leaves its exit code in "<out>.exit".
    const auto background = [&](const std::string& arguments, const std::filesystem::path& out) {
        return std::system(("(" + reader + arguments + "; echo $? > " + out.string() + ".exit) &").c_str());
    };
    ASSERT_EQ(background("card K1180_CARD0" + suffix + " " + card.string(), card), 0);
    ASSERT_EQ(background("board K1180_ONLINE_BOARD" + suffix + " " + boardOut.string() + " 5", boardOut), 0);
    EXPECT_TRUE(WaitForFile(card.string() + ".phase1", 20s)) << shelltest::ReadFile(card);
    EXPECT_TRUE(WaitForFile(boardOut.string() + ".phase1", 20s)) << shelltest::ReadFile(boardOut);

    ASSERT_EQ(std::system((Py() + Tool("sim_heartwatch.py") + " stop 2 --hold 2 --suffix " + suffix).c_str()), 0);
    EXPECT_EQ(program.Wait(15000ms), 0);
    Touch(card.string() + ".stopped");
    EXPECT_TRUE(WaitForFile(card.string() + ".phase2", 10s)) << shelltest::ReadFile(card);
    // Program ended: every block it held reads valid 0.
    Touch(card.string() + ".cleared");
    Touch(boardOut.string() + ".cleared");
    ASSERT_TRUE(WaitForFile(card.string() + ".exit", 10s));
    ASSERT_TRUE(WaitForFile(boardOut.string() + ".exit", 10s));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(shelltest::ReadFile(card.string() + ".exit"), "0\n") << shelltest::ReadFile(card);
    EXPECT_EQ(shelltest::ReadFile(boardOut.string() + ".exit"), "0\n") << shelltest::ReadFile(boardOut);
}

}  // namespace

namespace {

// The objects of /dev/shm whose names end in the suffix.
std::vector<std::string> SharedObjectsWith(const std::string& suffix)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// An outside watchdog written from the block layout alone: it creates the stop-request block
// (12-byte header: valid, capacity, length; then the i32 request), writes it and ends, with no
// lock of any kind.
constexpr const char* kPlainStopWriter = R"(import os, struct, sys
path = "/dev/shm/SharedKelvoData-K1180_STOP_RQ" + sys.argv[2]
with open(path, "wb") as f:
    f.write(struct.pack("<iiii", 1, 4, 4, int(sys.argv[1])))
)";

TEST(OnlineSupervisorRunTest, AWatchdogThatWritesTheStopBlockAndEndsStopsTheProgramAndItsBlocksGo)
{
    if (!HavePython()) {
        GTEST_SKIP() << "python3 not available";
    }
    km7test::TempDir dir;
    WriteScript(dir.Path());
    km7test::WriteAllText(dir.Path() / "data" / "online.cfg", "[Queue]\nuse queue=2\n[Server]\nservice 1=0\nservice 2=0\n");
    const std::string suffix = shelltest::ChildBlockSuffix();
    // A request left from before the start asked an earlier run to stop.
    const std::filesystem::path writer = dir.Path() / "stop_writer.py";
    km7test::WriteAllText(writer, kPlainStopWriter);
    ASSERT_EQ(std::system((Py() + writer.string() + " 1 " + suffix).c_str()), 0);

    shelltest::RunningProgram program("acqcore", {Workdir(dir.Path()), "/simfrontend"}, shelltest::PrivateLockFolder(),
                                      dir.Path() / "acqcore.err");
    ASSERT_TRUE(shelltest::WaitForLogText(dir.Path(), "Meas loop started.", 30000ms)) << shelltest::LogText(dir.Path());
    EXPECT_NE(shelltest::LogText(dir.Path()).find("Stop request block K1180_STOP_RQ" + suffix +
                                                  " of an earlier run removed"),
              std::string::npos);
    // While it measures its blocks and their mutexes are there.
    EXPECT_FALSE(SharedObjectsWith(suffix).empty());

    ASSERT_EQ(std::system((Py() + writer.string() + " 2 " + suffix).c_str()), 0);
    // A pass of a second, then at most five seconds for the engine to stop.
    EXPECT_EQ(program.Wait(10000ms), 0) << shelltest::LogText(dir.Path());
    const std::string log = shelltest::LogText(dir.Path());
    EXPECT_NE(log.find("Stop request 2"), std::string::npos);
    EXPECT_NE(log.find("Meas loop stopped"), std::string::npos);
    // A normal end leaves nothing behind in /dev/shm: blocks, mutexes and the served request.
    EXPECT_EQ(SharedObjectsWith(suffix), std::vector<std::string>{});
}

// The watchdog stamp acqcore writes each pass (0 while there is none).
std::uint64_t WatchdogStamp(const std::string& suffix)
{
    const std::string bytes = shelltest::ReadFile("/dev/shm/SharedKelvoData-K1180_WATCHDOG" + suffix);
    std::uint64_t stamp = 0;
    if (bytes.size() >= 20) {
        std::memcpy(&stamp, bytes.data() + 12, sizeof stamp);
    }
    return stamp;
}

// Waits until the supervisor has made `passes` more passes (each stamps the watchdog, then looks at
// the stop block); false after the time-out.
bool WaitForPasses(const std::string& suffix, int passes, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::uint64_t last = WatchdogStamp(suffix);
    while (passes > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        const std::uint64_t now = WatchdogStamp(suffix);
        if (now != last) {
            last = now;
            --passes;
        }
    }
    return passes == 0;
}

// A watchdog that asks for nothing, removes its block and writes a new one asking for a stop: the
// program reads the new block within a pass and stops within the engine's five seconds.
TEST(OnlineSupervisorRunTest, AStopBlockRemovedAndWrittenAgainStopsTheProgram)
{
    if (!HavePython()) {
        GTEST_SKIP() << "python3 not available";
    }
    km7test::TempDir dir;
    WriteScript(dir.Path());
    km7test::WriteAllText(dir.Path() / "data" / "online.cfg", "[Queue]\nuse queue=2\n[Server]\nservice 1=0\nservice 2=0\n");
    const std::string suffix = shelltest::ChildBlockSuffix();
    const std::filesystem::path writer = dir.Path() / "stop_writer.py";
    km7test::WriteAllText(writer, kPlainStopWriter);
    shelltest::RunningProgram program("acqcore", {Workdir(dir.Path()), "/simfrontend"}, shelltest::PrivateLockFolder(),
                                      dir.Path() / "acqcore.err");
    ASSERT_TRUE(shelltest::WaitForLogText(dir.Path(), "Meas loop started.", 30000ms)) << shelltest::LogText(dir.Path());

    ASSERT_EQ(std::system((Py() + writer.string() + " 0 " + suffix).c_str()), 0);
    // Two passes: the block asking for nothing has been read at least once.
    ASSERT_TRUE(WaitForPasses(suffix, 2, 10000ms));
    std::filesystem::remove("/dev/shm/SharedKelvoData-K1180_STOP_RQ" + suffix);
    ASSERT_EQ(std::system((Py() + writer.string() + " 2 " + suffix).c_str()), 0);
    EXPECT_EQ(program.Wait(10000ms), 0) << shelltest::LogText(dir.Path());
    const std::string log = shelltest::LogText(dir.Path());
    EXPECT_NE(log.find("Stop request 2"), std::string::npos);
    EXPECT_NE(log.find("Meas loop stopped"), std::string::npos);
    EXPECT_EQ(SharedObjectsWith(suffix), std::vector<std::string>{});
}

}  // namespace

namespace {

// The way the README gives from a fresh work root to a measuring installation: acqcore says
// why it does not measure, "/newscript" writes a starter script and the queue's configuration,
// and then the readings of the simulated front-end reach the python client.
TEST(OnlineSupervisorRunTest, AFreshWorkRootBecomesAMeasuringInstallation)
{
    if (!HavePython()) {
        GTEST_SKIP() << "python3 not available";
    }
    km7test::TempDir dir;
    const std::filesystem::path root = dir / "root";
    const std::filesystem::path err = dir / "acqcore.err";

    EXPECT_EQ(shelltest::RunToEnd("acqcore", {Workdir(root), "/simfrontend"}, shelltest::PrivateLockFolder(), err), 0);
    const std::string noScript = "acqcore: measuring not started: no measuring script in " + (root / "data").string() +
                                 " (script.k20 or script.tarvel); \"acqcore /newscript\" writes a starter script";
    EXPECT_EQ(shelltest::ReadFile(err), noScript + "\n");
    EXPECT_NE(shelltest::LogText(root).find(noScript), std::string::npos);

    const std::string newScript = std::string(KM7_BINARY_DIR) + "/bin/acqcore /workdir:" + root.string() + " /newscript";
    EXPECT_EQ(Output(newScript + " 2>&1"),
              "acqcore: wrote " + (root / "data" / "script.k20").string() +
                  " (measurement 1 \"M1\": overall vibration of the first channel)\nacqcore: wrote " +
                  (root / "data" / "online.cfg").string() + " (queue on)\n");
    const std::string script = shelltest::ReadFile(root / "data" / "script.k20");
    ASSERT_FALSE(script.empty());
    // A script that is there is never replaced.
    EXPECT_NE(std::system((newScript + " >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(shelltest::ReadFile(root / "data" / "script.k20"), script);

    // The servers on ports of their own for the test.
    const int port = FreeLoopbackPort();
    const int tarvelPort = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    std::string online = shelltest::ReadFile(root / "data" / "online.cfg");
    EXPECT_NE(online.find("use queue=2"), std::string::npos);
    km7test::WriteAllText(root / "data" / "online.cfg", online + "[Server]\nservice 1=" + std::to_string(port) +
                                                            "\nservice 2=" + std::to_string(tarvelPort) + "\n");
    {
        shelltest::RunningProgram program("acqcore", {Workdir(root), "/simfrontend"}, shelltest::PrivateLockFolder(), err);
        ASSERT_TRUE(shelltest::WaitForLogText(root, "OnlineInterface: OnlineServer created", 30000ms))
            << shelltest::LogText(root);
        const std::string client =
            Py() + Tool("online_client.py") + " --port " + std::to_string(port) + " --timeout 10 collect --json";
        std::string collected;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (collected.find("\"name\": \"001_") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            collected += Output(client + " 2>/dev/null");
            std::this_thread::sleep_for(200ms);
        }
        EXPECT_NE(collected.find("\"name\": \"001_stat_ch:1_"), std::string::npos) << shelltest::LogText(root);
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(7000ms), 0);
    }
    // Nothing to say while it measures and serves.
    EXPECT_EQ(shelltest::ReadFile(err), "");

    // Without the queue's configuration it measures, but says that nobody gets the readings.
    std::filesystem::remove(root / "data" / "online.cfg");
    EXPECT_EQ(shelltest::RunToEnd("acqcore", {Workdir(root), "/simfrontend"}, shelltest::PrivateLockFolder(), err), 0);
    EXPECT_EQ(shelltest::ReadFile(err), "acqcore: readings are neither queued nor served: [Queue] \"use queue\" of " +
                                            (root / "data" / "online.cfg").string() + " is not 2 or more\n");
}

}  // namespace
