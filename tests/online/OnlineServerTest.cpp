/*
 * Runs an OnlineServer on a port chosen by the system and talks to it over real sockets, with
 * fakes behind it for the measuring side, the packet queue and the actual records. Client sends a
 * fixed-size header, for some commands followed by ids, and reads back a header and, for some
 * commands, data; the tests compare the answers and what reached the fakes. The fakes are shared
 * with the server's threads, so their lists are locked and their plain fields are set before the
 * server starts. Further tests cover the log allowance, bind addresses, peer rules and the Python
 * client.
 */
#include "online/OnlineServer.hpp"

#include "platform/Clock.hpp"
#include "platform/Socket.hpp"
#include "support/TempDir.hpp"
#include "utils/Logger.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace online;

namespace {

// Records what the server asked of the measuring side.
class FakeListener : public IOnlineServerCmdsListener {
public:
    void OneReading(const std::vector<std::uint32_t>& ids) override { Add("OneReading", ids); }
    void OneReadingAll() override { Add("OneReadingAll", {}); }
    void OneReadingButton(const std::vector<std::uint32_t>& ids) override { Add("OneReadingButton", ids); }
    void OneReadingButtonAll() override { Add("OneReadingButtonAll", {}); }
    // The on/off flag becomes part of the recorded name, so a test can compare one string. The
    // form without ids is recorded under a name of its own, which shows which of the two the
    // server chose.
    void AllReadings(bool on, const std::vector<std::uint32_t>& ids, std::uint64_t until) override
    {
        Add(on ? "AllReadings on" : "AllReadings off", ids, until);
    }
    void AllReadingsAll(bool on, std::uint64_t until) override { Add(on ? "AllReadingsAll on" : "AllReadingsAll off", {}, until); }
    bool AllReadingsGet() override { return allReadings; }
    void Button(std::uint32_t button, const std::vector<std::uint32_t>& ids, std::uint64_t until) override
    {
        Add("Button " + std::to_string(button), ids, until);
    }
    void ButtonAll(std::uint32_t button, std::uint64_t until) override { Add("ButtonAll " + std::to_string(button), {}, until); }
    int ButtonGet() override { return button; }
    void Speed(std::uint32_t id, double speed) override
    {
        // std::to_string prints six decimals, so a speed of 24.5 for id 3 is recorded as "Speed 3
        // 24.500000".
        Add("Speed " + std::to_string(id) + " " + std::to_string(speed), {});
    }
    void TarvelSerialized(std::vector<std::uint8_t>& out) override { out = tarvel; }
    void TarvelCopied(std::vector<std::uint8_t>& out) override { out = tarvel; }

    struct Call {
        std::string what;
        std::vector<std::uint32_t> ids;
        std::uint64_t until = 0;
    };
    // Returns a copy made under the lock, so a test can go through it while the server may still
    // be adding calls.
    std::vector<Call> Calls()
    {
        std::lock_guard guard(lock);
        return calls;
    }

    // These three are read without the lock; a test sets them before it starts the server.
    bool allReadings = false;
    int button = 0;
    std::vector<std::uint8_t> tarvel;

private:
    void Add(std::string what, std::vector<std::uint32_t> ids, std::uint64_t until = 0)
    {
        std::lock_guard guard(lock);
        calls.push_back({std::move(what), std::move(ids), until});
    }
    std::mutex lock;
    std::vector<Call> calls;
};

// A queue of whole packets: the front one is the sending packet once handed out.
class FakeQueue : public OnlinePacketSource {
public:
    // Hands out the front packet but leaves it in place, so asking again gives the same bytes
    // until Return removes it. On an empty queue noCurrent is true, out is empty and packetId is
    // left as it was.
    void PopFront(std::vector<std::uint8_t>& out, bool& noCurrent, bool& lost, std::uint64_t& packetId) override
    {
        std::lock_guard guard(lock);
        ++pops;
        out.clear();
        lost = false;
        noCurrent = packets.empty();
        if (packets.empty())
            return;
        out = packets.front().second;
        packetId = packets.front().first;
    }
    bool Return(std::uint64_t packetId) override
    {
        std::lock_guard guard(lock);
        // Noted before the check, so an id that is refused shows up too. A test can thus see every
        // release the server tried, not just those that worked.
        returned.push_back(packetId);
        // Only the front packet can be released; any other id changes nothing and gives false.
        if (packets.empty() || packets.front().first != packetId)
            return false;
        packets.pop_front();
        return true;
    }
    bool IsSending(std::uint64_t packetId) override
    {
        std::lock_guard guard(lock);
        return !packets.empty() && packets.front().first == packetId;
    }
    std::uint64_t TotalSize() override { return totalSize; }
    bool HasData() override
    {
        std::lock_guard guard(lock);
        return !packets.empty();
    }

    void Push(std::uint64_t id, std::vector<std::uint8_t> bytes)
    {
        std::lock_guard guard(lock);
        packets.emplace_back(id, std::move(bytes));
    }

    std::mutex lock;
    std::deque<std::pair<std::uint64_t, std::vector<std::uint8_t>>> packets;
    std::vector<std::uint64_t> returned;
    int pops = 0;
    std::uint64_t totalSize = 0;
};

class FakeActual : public OnlineActualSource {
public:
    // Appends to out and does not clear it. For an unknown id it returns false and leaves out
    // untouched.
    bool AppendActualRecord(std::uint32_t id, std::vector<std::uint8_t>& out) override
    {
        const auto it = records.find(id);
        if (it == records.end())
            return false;
        out.insert(out.end(), it->second.begin(), it->second.end());
        return true;
    }
    std::map<std::uint32_t, std::vector<std::uint8_t>> records;
};

// A blocking client with a receive time-out, so a fault shows as a failed test, not a hang.
class Client {
public:
    // `from`: the loopback address to connect from (the system's choice when empty).
    explicit Client(std::uint16_t port, const std::string& from = {})
    {
        // EXPECT throughout, because a fatal assertion cannot be used in a constructor. The tests
        // look at connected instead.
        EXPECT_EQ(platform::CreateSocket(platform::SOCKET_AF_INET, platform::SOCKET_TYPE_STREAM,
                                         platform::SOCKET_PROTO_TCP, m_socket), 0);
        if (!from.empty()) {
            int error = 0;
            std::string text;
            // Port 0 fixes just the source address and leaves the source port to the system, so
            // many clients can bind to addresses in turn.
            const auto local = platform::SocketAddress::ResolveForListening(from, 0, error, text);
            EXPECT_FALSE(local.empty()) << text;
            if (!local.empty()) {
                EXPECT_EQ(platform::BindSocket(m_socket, local.front()), 0);
            }
        }
        platform::SetSocketOption(m_socket, platform::SocketOption::ReceiveTimeoutMs, 10000);
        // Dribbled pieces go out at once instead of waiting for the server's delayed ACK.
        platform::SetSocketOption(m_socket, platform::SocketOption::TcpNoDelay, 1);
        connected = platform::ConnectSocket(m_socket, platform::SocketAddress::Loopback(port)) == 0;
    }
    bool Send(const void* data, std::size_t n)
    {
        return platform::SendAll(m_socket, {static_cast<const std::uint8_t*>(data), n}, 0).count ==
               static_cast<std::int64_t>(n);
    }
    bool Send(const HeaderBytes& header) { return Send(header.data(), header.size()); }
    // The end of what this client sends; it still reads.
    void EndSending() { platform::ShutdownSocketSend(m_socket); }
    // Sends each id as four bytes, lowest first: id 5 goes out as 5, 0, 0, 0. An empty list sends
    // nothing, which lets Ask use one path for commands with and without ids.
    bool SendIds(const std::vector<std::uint32_t>& ids)
    {
        std::vector<std::uint8_t> bytes;
        for (const std::uint32_t id : ids)
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
        return Send(bytes.data(), bytes.size());
    }
    // Exactly n bytes; false when the connection ended first.
    bool Receive(void* out, std::size_t n)
    {
        auto* bytes = static_cast<std::uint8_t*>(out);
        std::size_t have = 0;
        while (have < n) {
            const auto r = platform::ReceiveSome(m_socket, {bytes + have, n - have}, 0);
            // A count of 0 is the orderly end of the stream, while a time-out or an error makes
            // Ok() false. Both end the wait, and the caller learns only that the n bytes did not
            // come.
            if (!r.Ok() || r.count == 0)
                return false;
            have += static_cast<std::size_t>(r.count);
        }
        return true;
    }
    // True when the server closed the connection: the end of the stream, or a reset when it
    // closed with our request unread. A time-out is no close.
    bool SeesClose()
    {
        // Reads one byte, so an answer still waiting in the socket would count as "not closed".
        // Read the outstanding answers before calling this.
        std::uint8_t byte = 0;
        const auto r = platform::ReceiveSome(m_socket, {&byte, 1}, 0);
        return r.Ok() ? r.count == 0 : !r.TimedOut();
    }
    struct Answer {
        HeaderBytes header{};
        std::vector<std::uint8_t> data;
        bool ok = false;
    };
    // Sends header and ids, then reads the answer. The ok flag is set last, so it is true only
    // when everything announced has arrived; on an early return the header may be partly filled.
    Answer Ask(const HeaderBytes& request, const std::vector<std::uint32_t>& ids = {})
    {
        Answer answer;
        if (!Send(request) || !SendIds(ids) || !Receive(answer.header.data(), HEADER_SIZE))
            return answer;
        // The length field counts following bytes only for commands that return data, and only
        // when the status is OK. For others it is a plain result, such as the 6 of CMD_BUTTON_GET,
        // and reading that many bytes would run into the time-out.
        if (ReturnsData(request[OFFSET_COMMAND]) && answer.header[OFFSET_STATUS] == STATUS_OK) {
            answer.data.resize(GetU32(answer.header, OFFSET_LENGTH));
            if (!Receive(answer.data.data(), answer.data.size()))
                return answer;
        }
        answer.ok = true;
        return answer;
    }
    bool connected = false;

private:
    platform::SocketHandle m_socket;
};

class OnlineServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        links.listener = &listener;
        links.actual = &actual;
        // The links point into the fixture, so a server must end before it. Tests keep the server
        // in a local variable, which sees to that.
        links.queue = [this] { return &queue; };
        // A clock that stands still makes the end times computed from it exact values to compare
        // with.
        links.localNow = [] { return LOCAL_NOW; };
    }
    // Starts on a port picked by the system, so tests do not collide; they connect through
    // GetPort(). A bind address that cannot be used makes the constructor throw
    // std::runtime_error.
    std::unique_ptr<OnlineServer> Start(OnlineServerAccess access = {})
    {
        return std::make_unique<OnlineServer>("0", links, std::move(access));
    }

    static constexpr std::uint64_t LOCAL_NOW = 133'000'000'000'000'000ULL;
    FakeListener listener;
    FakeQueue queue;
    FakeActual actual;
    OnlineServerLinks links;
};

}  // namespace

TEST(OnlineProtocolTest, HeaderChecksAndFields)
{
    const HeaderBytes ping = MakeRequest(CMD_PING, 7, 3, 9);
    EXPECT_TRUE(HasSign(ping));
    EXPECT_TRUE(HasValidCheckByte(ping));
    EXPECT_EQ(GetU32(ping, OFFSET_PARAM), 7u);
    EXPECT_EQ(GetU32(ping, OFFSET_COUNT), 3u);
    EXPECT_EQ(GetU32(ping, OFFSET_STOP), 9u);
    HeaderBytes bad = ping;
    // One flipped bit must be enough to fail the check.
    bad[OFFSET_CHECK] ^= 0x01;
    EXPECT_FALSE(HasValidCheckByte(bad));
    // The check value of IEEE 802.3's CRC-32 over "123456789".
    const std::string digits = "123456789";
    EXPECT_EQ(DataCrc32({reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()}), 0xCBF43926u);
    // SEND on an empty queue relies on this: its answer carries a CRC of 0.
    EXPECT_EQ(DataCrc32({}), 0u);
    // Both 0 and the highest value mean "no end". Anything between is added to the current time at
    // 10,000,000 ticks a unit, so 60 adds 600,000,000.
    EXPECT_EQ(UntilTimeOf(0, 1000), NO_END);
    EXPECT_EQ(UntilTimeOf(0xFFFFFFFFu, 1000), NO_END);
    EXPECT_EQ(UntilTimeOf(60, 1000), 1000u + 600'000'000u);
    // The first 16 characters are one leading space and five header bytes at three characters
    // each.
    EXPECT_EQ(DumpHeader(MakeRequest(CMD_PING)).substr(0, 16), " 4b 45 4c 56 4f ");
}

// Sends the cases over a single connection, so each answer also shows that the error before it did
// not end the connection.
TEST_F(OnlineServerTest, RequestErrorsAreAnsweredAndTheConnectionStays)
{
    const auto server = Start();
    Client client(server->GetPort());
    ASSERT_TRUE(client.connected);

    struct Case {
        const char* name;
        HeaderBytes request;
        std::uint8_t status;
    };
    HeaderBytes wrongSign = MakeRequest(CMD_PING);
    wrongSign[2] = 'X';
    // Sealed again after the change, so the check byte is right and the sign is the only thing
    // wrong.
    Seal(wrongSign);
    HeaderBytes wrongCheck = MakeRequest(CMD_PING, 5);
    // Not sealed again: here the sign is good and the check byte alone is off.
    wrongCheck[OFFSET_CHECK] ^= 0x10;
    const std::vector<Case> cases{
        {"ping", MakeRequest(CMD_PING, 0x01020304, 5, 6), STATUS_OK},
        {"wrong sign", wrongSign, STATUS_WRONG_SIGN},
        {"wrong check byte", wrongCheck, STATUS_WRONG_CHECK},
        {"command 15", MakeRequest(15), STATUS_UNKNOWN_COMMAND},
        {"command 255", MakeRequest(255), STATUS_UNKNOWN_COMMAND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = client.Ask(c.request);
        ASSERT_TRUE(answer.ok);
        EXPECT_TRUE(HasSign(answer.header));
        EXPECT_EQ(answer.header[OFFSET_STATUS], c.status);
        EXPECT_TRUE(HasValidCheckByte(answer.header));
        // Every field the command does not set keeps the request's bytes.
        for (std::size_t i = 5; i < OFFSET_STATUS; ++i)
            EXPECT_EQ(answer.header[i], c.request[i]) << "byte " << i;
    }
    const auto ping = client.Ask(MakeRequest(CMD_PING, 0x01020304, 5, 6));
    for (std::size_t i = 0; i < HEADER_SIZE; ++i) {
        // The server writes only the status and the check byte into a ping's answer. This pass
        // covers the whole header, including what lies behind the status, which the loop above
        // does not reach.
        if (i != OFFSET_STATUS && i != OFFSET_CHECK) {
            EXPECT_EQ(ping.header[i], MakeRequest(CMD_PING, 0x01020304, 5, 6)[i]) << "byte " << i;
        }
    }
}

// Follows two packets through SEND and ACK. A packet is repeated until it is acknowledged, even to
// another client, and an ACK releases only what was handed out since the ACK before.
TEST_F(OnlineServerTest, SendAndAckDeliverTheQueueOncePerPacket)
{
    const auto server = Start();
    Client client(server->GetPort());
    ASSERT_TRUE(client.connected);

    // ACK first: nothing is released and the queue reads as empty.
    auto ack = client.Ask(MakeRequest(CMD_ACK));
    ASSERT_TRUE(ack.ok);
    // In an ACK answer this field is a flag: 0 for an empty queue, 1 when more is waiting.
    EXPECT_EQ(GetU32(ack.header, OFFSET_LENGTH), 0u);
    EXPECT_TRUE(queue.returned.empty());

    // SEND on an empty queue: no data, CRC 0.
    auto empty = client.Ask(MakeRequest(CMD_SEND));
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(GetU32(empty.header, OFFSET_LENGTH), 0u);
    EXPECT_EQ(GetU32(empty.header, OFFSET_CRC), 0u);

    queue.Push(41, {1, 2, 3, 4, 5});
    queue.Push(42, {9, 9});
    const auto first = client.Ask(MakeRequest(CMD_SEND));
    // No ACK came between the two SENDs, so the same packet must come again, bytes and CRC alike.
    const auto again = client.Ask(MakeRequest(CMD_SEND));
    ASSERT_TRUE(first.ok && again.ok);
    EXPECT_EQ(first.data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(again.data, first.data);
    EXPECT_EQ(GetU32(first.header, OFFSET_CRC), DataCrc32(first.data));
    EXPECT_EQ(GetU32(again.header, OFFSET_CRC), GetU32(first.header, OFFSET_CRC));

    // A client that goes away without ACK: the next one gets the same packet.
    Client second(server->GetPort());
    ASSERT_TRUE(second.connected);
    const auto resent = second.Ask(MakeRequest(CMD_SEND));
    ASSERT_TRUE(resent.ok);
    EXPECT_EQ(resent.data, first.data);

    // The second client fetched packet 41 itself, so its ACK may release it although the first
    // client had it earlier.
    ack = second.Ask(MakeRequest(CMD_ACK));
    ASSERT_TRUE(ack.ok);
    EXPECT_EQ(queue.returned, (std::vector<std::uint64_t>{41}));
    // Packet 42 still waits: "queue not empty".
    EXPECT_EQ(GetU32(ack.header, OFFSET_LENGTH), 1u);
    // A second ACK releases nothing: its packet was never handed out.
    ack = second.Ask(MakeRequest(CMD_ACK));
    EXPECT_EQ(queue.returned, (std::vector<std::uint64_t>{41}));
    const auto next = second.Ask(MakeRequest(CMD_SEND));
    EXPECT_EQ(next.data, (std::vector<std::uint8_t>{9, 9}));
    ack = second.Ask(MakeRequest(CMD_ACK));
    EXPECT_EQ(GetU32(ack.header, OFFSET_LENGTH), 0u);
    EXPECT_EQ(queue.returned, (std::vector<std::uint64_t>{41, 42}));
}

// An id count of 0 selects the form for all cells, any other count the form with a list. The
// recorded calls stand in the order of the requests, so each index below belongs to one request
// above.
TEST_F(OnlineServerTest, ListCommandsReachTheListOrTheAllCellsForm)
{
    const auto server = Start();
    Client client(server->GetPort());
    ASSERT_TRUE(client.connected);

    ASSERT_TRUE(client.Ask(MakeRequest(CMD_ONE_READING, 77, 0)).ok);
    ASSERT_TRUE(client.Ask(MakeRequest(CMD_ONE_READING, 77, 3), {1, 2, 3}).ok);
    ASSERT_TRUE(client.Ask(MakeRequest(CMD_ONE_READING_BUTTON, 0, 1), {9}).ok);
    // The first parameter is the on/off flag, then come the id count and the stop value. This one
    // reads: on, all cells, no end.
    ASSERT_TRUE(client.Ask(MakeRequest(CMD_ALL_READINGS, 1, 0, 0)).ok);
    ASSERT_TRUE(client.Ask(MakeRequest(CMD_ALL_READINGS, 0, 2, 60), {5, 6}).ok);
    ASSERT_TRUE(client.Ask(MakeRequest(CMD_BUTTON, 4, 0, 0xFFFFFFFF)).ok);
    ASSERT_TRUE(client.Ask(MakeRequest(CMD_BUTTON, 2, 1, 10), {8}).ok);
    HeaderBytes speed = MakeRequest(CMD_SPEED, 3);
    // The speed is a float stored where other commands keep their id count. Taken as a count, 24.5
    // would be over a billion, so the server must not read ids for this command. The header has to
    // be sealed again after the change.
    PutF32(speed, OFFSET_COUNT, 24.5f);
    Seal(speed);
    ASSERT_TRUE(client.Ask(speed).ok);

    const auto calls = listener.Calls();
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0].what, "OneReadingAll");
    EXPECT_EQ(calls[1].what, "OneReading");
    EXPECT_EQ(calls[1].ids, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(calls[2].what, "OneReadingButton");
    EXPECT_EQ(calls[3].what, "AllReadingsAll on");
    EXPECT_EQ(calls[3].until, NO_END);
    EXPECT_EQ(calls[4].what, "AllReadings off");
    // A stop value of 60 is counted from the fixed local time of the fixture.
    EXPECT_EQ(calls[4].until, LOCAL_NOW + 600'000'000u);
    EXPECT_EQ(calls[5].what, "ButtonAll 4");
    EXPECT_EQ(calls[5].until, NO_END);
    EXPECT_EQ(calls[6].what, "Button 2");
    EXPECT_EQ(calls[6].ids, (std::vector<std::uint32_t>{8}));
    EXPECT_EQ(calls[7].what, "Speed 3 24.500000");
}

TEST_F(OnlineServerTest, ResultsSizeAndCounters)
{
    listener.button = 6;
    listener.allReadings = true;
    listener.tarvel = {7, 7, 7};
    queue.totalSize = 5'000'000'000ULL;
    actual.records[12] = {1, 2, 3};
    const auto server = Start();
    Client client(server->GetPort());
    ASSERT_TRUE(client.connected);

    const auto size = client.Ask(MakeRequest(CMD_SIZE));
    // The size has 64 bits and is split over two fields: 5,000,000,000 = 1 * 4,294,967,296 +
    // 705,032,704. The low half is in the length field and the high half in the CRC field.
    EXPECT_EQ(GetU32(size.header, OFFSET_LENGTH), 705032704u);
    EXPECT_EQ(GetU32(size.header, OFFSET_CRC), 1u);
    EXPECT_EQ(GetU32(client.Ask(MakeRequest(CMD_BUTTON_GET)).header, OFFSET_LENGTH), 6u);
    EXPECT_EQ(GetU32(client.Ask(MakeRequest(CMD_ALL_READINGS_GET)).header, OFFSET_LENGTH), 1u);

    // These three answers share one running number in the extra field: 0, 1, 2. It rises across
    // different commands, and a request for an unknown id takes a number too, though it returns no
    // data.
    const auto a0 = client.Ask(MakeRequest(CMD_ACTUAL, 12));
    const auto t1 = client.Ask(MakeRequest(CMD_TARVEL_COPIED));
    const auto missing = client.Ask(MakeRequest(CMD_ACTUAL, 99));
    ASSERT_TRUE(a0.ok && t1.ok && missing.ok);
    EXPECT_EQ(a0.data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(GetU32(a0.header, OFFSET_EXTRA), 0u);
    EXPECT_EQ(t1.data, listener.tarvel);
    EXPECT_EQ(GetU32(t1.header, OFFSET_EXTRA), 1u);
    EXPECT_EQ(GetU32(missing.header, OFFSET_EXTRA), 2u);
    EXPECT_EQ(GetU32(missing.header, OFFSET_LENGTH), 0u);
    EXPECT_EQ(GetU32(missing.header, OFFSET_CRC), 0u);

    const auto log = client.Ask(MakeRequest(CMD_LOG, 0, 0, 0));
    EXPECT_EQ(GetU32(log.header, OFFSET_LENGTH), 0u);
    // The log answer carries 0 here and not 3, so it does not carry on the running number of the
    // answers above.
    EXPECT_EQ(GetU32(log.header, OFFSET_EXTRA), 0u);
}

// A list that is cut short or has an absurd count must not reach the listener, not even with the
// ids that did arrive. The ping at the end shows that the server still takes new clients.
TEST_F(OnlineServerTest, BadIdListsEndTheConnectionWithoutAnOperation)
{
    const auto server = Start();
    {
        // N = 2, only one id, then the client closes.
        Client client(server->GetPort());
        ASSERT_TRUE(client.Send(MakeRequest(CMD_ONE_READING, 0, 2)));
        ASSERT_TRUE(client.SendIds({5}));
    }
    {
        // An id count no client sends: refused before anything is allocated.
        Client client(server->GetPort());
        // At four bytes an id this count would ask for about 16 GiB.
        ASSERT_TRUE(client.Send(MakeRequest(CMD_BUTTON, 1, 0xFFFFFFFFu)));
        EXPECT_TRUE(client.SeesClose());
    }
    // The server goes on serving.
    Client client(server->GetPort());
    ASSERT_TRUE(client.Ask(MakeRequest(CMD_PING)).ok);
    EXPECT_TRUE(listener.Calls().empty());
}

namespace {

// The lines of the log files in the folder holding `text`, in file order.
std::vector<std::string> LogLinesWith(const std::filesystem::path& folder, const std::string& text)
{
    std::vector<std::string> lines;
    // Lines of one file keep their order, but directory_iterator promises none among files. A test
    // that compares the order needs a log that stays in a single file.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            // Returns what follows the text, not the whole line, so callers can match the message
            // from its first character.
            if (line.find(text) != std::string::npos)
                lines.push_back(line.substr(line.find(text) + text.size()));
        }
    }
    return lines;
}

}  // namespace

// Runs one whole and one cut list command and compares the order of the log lines. The answer line
// must come before the ids line, and also when the ids never arrive in full.
TEST_F(OnlineServerTest, AListCommandLogsItsAnswerBeforeItsIdsAlsoWhenTheListIsCut)
{
    km7test::TempDir dir;
    ResetAppLogForTest();
    appLog.SetLevel(0);
    appLog.Open(km7test::WidePath(dir / "app.log"), 100000, 2);
    {
        // The server lives in an inner scope, so its threads have ended and their last lines are
        // written before the log is closed and read.
        const auto server = Start();
        {
            Client whole(server->GetPort());
            ASSERT_TRUE(whole.Ask(MakeRequest(CMD_BUTTON, 1, 2), {5, 6}).ok);
        }
        // Two ids announced, one sent, then the client sends no more: the server gives up the
        // connection without an answer.
        Client cut(server->GetPort());
        ASSERT_TRUE(cut.Send(MakeRequest(CMD_ONE_READING, 0, 2)));
        ASSERT_TRUE(cut.SendIds({5}));
        // Closes only the sending direction: the server sees the end of the ids, and this side can
        // still watch the connection being closed.
        cut.EndSending();
        EXPECT_TRUE(cut.SeesClose());
    }
    appLog.CloseFile();
    std::vector<std::string> lines = LogLinesWith(dir.Path(), "OnlineServer (0): ");
    std::vector<std::string> kinds;
    for (const std::string& line : lines) {
        for (const char* kind : {"received CMD_BUTTON", "received CMD_ONE_READING", "answer ", "ids ", "error while reading ids"}) {
            // rfind with position 0 matches only at the start of the line. Lines of no listed
            // kind, such as those on accepting a client, are passed over.
            if (line.rfind(kind, 0) == 0) {
                kinds.push_back(kind);
                break;
            }
        }
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"received CMD_BUTTON", "answer ", "ids ", "received CMD_ONE_READING",
                                               "answer ", "error while reading ids"}));
    ResetAppLogForTest();
}

// The clock of the line allowance stands still in these tests: nothing is earned back meanwhile,
// so what a flood may write is exactly the allowance.
class FrozenTicks {
public:
    // The tick source is one for the whole process, and the destructor puts the normal one back.
    // Declare this before the server, so that the server is destroyed first and never runs on a
    // changed clock.
    FrozenTicks() { platform::SetTickSourceForTest([] { return platform::Tick{5000}; }); }
    ~FrozenTicks() { platform::SetTickSourceForTest({}); }
};

// The held-back counts a log reports.
std::size_t HeldBack(const std::filesystem::path& folder)
{
    // Adds up the counts of the report lines "N lines of PEER held back". The width of 63 leaves
    // room for the terminating zero in the 64-byte buffer.
    std::size_t held = 0;
    for (const std::string& line : LogLinesWith(folder, "OnlineServer (0): ")) {
        unsigned count = 0;
        char peer[64] = {};
        if (std::sscanf(line.c_str(), "%u lines of %63s held back", &count, peer) == 2)
            held += count;
    }
    return held;
}

// Sends `frames` requests with a wrong sign on one connection (each answered, the connection
// stays), then ends it and waits for the server to close it.
void SendBadFrames(Client& client, int frames)
{
    HeaderBytes wrong = MakeRequest(CMD_PING);
    wrong[0] ^= 0xFF;
    for (int n = 0; n < frames; ++n) {
        // Waiting for each answer keeps client and server in step, so no frame is still unread
        // when sending ends.
        ASSERT_TRUE(client.Ask(wrong).ok) << n;
    }
    // After the close is seen, the next client starts with this connection already ended.
    client.EndSending();
    EXPECT_TRUE(client.SeesClose());
}

TEST_F(OnlineServerTest, OneClientCannotFlushTheLog)
{
    km7test::TempDir dir;
    ResetAppLogForTest();
    appLog.SetLevel(0);
    appLog.Open(km7test::WidePath(dir / "app.log"), 100000, 2);
    constexpr int FRAMES = 2000;
    {
        FrozenTicks ticks;
        const auto server = Start();
        Client client(server->GetPort());
        SendBadFrames(client, FRAMES);
    }
    appLog.CloseFile();
    // Each frame causes two lines, the sign error and the answer, and the connection adds three:
    // accepted, running and closed. For 2000 frames that is 2 * 2000 + 3 = 4003 lines, written or
    // held back.
    const std::size_t written = LogLinesWith(dir.Path(), "received error sign").size() +
                                LogLinesWith(dir.Path(), "OnlineServer (0): answer").size() +
                                LogLinesWith(dir.Path(), "accepted (ip: 127.0.0.1)").size() +
                                LogLinesWith(dir.Path(), "client running").size() +
                                LogLinesWith(dir.Path(), "client connection closed").size();
    // Every line up to the connection's end is either written or counted, and the allowance is
    // all that is written.
    EXPECT_EQ(written + HeldBack(dir.Path()), 2U * FRAMES + 3);
    // With the clock frozen nothing is earned back, so the number written must be exactly the
    // allowance and not merely below it.
    EXPECT_EQ(written, CLIENT_LINE_BURST);
    ResetAppLogForTest();
}

// A client that connects again and again, a few bad frames each time, gets no new allowance with
// each connection: the log keeps the lines written before the flood (the program's start).
TEST_F(OnlineServerTest, AClientThatReconnectsCannotFlushTheLog)
{
    km7test::TempDir dir;
    ResetAppLogForTest();
    appLog.SetLevel(0);
    // Two small files: without a limit a flood of this size would turn them over many times.
    appLog.Open(km7test::WidePath(dir / "app.log"), 2000, 2);
    // A marker written before the flood. If the flood turned the files over, this line would be
    // among the first to go.
    appLog.WriteFormatted(0, L"AcqCore started...");
    constexpr int CONNECTIONS = 300;
    constexpr int FRAMES = 50;
    {
        FrozenTicks ticks;
        const auto server = Start();
        // 300 connections of 50 frames would give 30,000 lines for the frames alone, so an
        // allowance granted anew to each connection would show at once.
        for (int c = 0; c < CONNECTIONS; ++c) {
            Client client(server->GetPort());
            ASSERT_TRUE(client.connected) << c;
            SendBadFrames(client, FRAMES);
        }
    }
    appLog.CloseFile();
    EXPECT_EQ(LogLinesWith(dir.Path(), "AcqCore started...").size(), 1U);
    const std::size_t lines = LogLinesWith(dir.Path(), "OnlineServer (0): ").size();
    // The allowance, the reports of what was held back, and the server's own lines.
    EXPECT_LE(lines, CLIENT_LINE_BURST + 10U);
    // Guards against passing for the wrong reason: if nothing was held back, the flood did not
    // reach the limit.
    EXPECT_GT(HeldBack(dir.Path()), 0U);
    ResetAppLogForTest();
}

// Nor can a local user that connects from many loopback addresses: all peers together have an
// allowance of their own.
TEST_F(OnlineServerTest, ClientsFromManyAddressesCannotFlushTheLog)
{
    km7test::TempDir dir;
    ResetAppLogForTest();
    appLog.SetLevel(0);
    appLog.Open(km7test::WidePath(dir / "app.log"), 100000, 2);
    constexpr int ADDRESSES = 40;
    constexpr int FRAMES = 60;
    {
        FrozenTicks ticks;
        OnlineServerAccess access;
        access.bindAddress = "0.0.0.0";
        access.allowedPeers = {"*"};
        const auto server = Start(access);
        for (int a = 0; a < ADDRESSES; ++a) {
            Client client(server->GetPort(), "127.0.0." + std::to_string(2 + a));
            ASSERT_TRUE(client.connected) << a;
            SendBadFrames(client, FRAMES);
        }
    }
    appLog.CloseFile();
    // Each address could cause 2 * 60 lines for its frames. The upper bound is the shared
    // allowance plus one line an address and ten more; the lower bound shows that the shared
    // allowance was really used up.
    const std::size_t lines = LogLinesWith(dir.Path(), "OnlineServer (0): ").size();
    // Each address alone would have had its own allowance: 40 times as much.
    EXPECT_LE(lines, ALL_CLIENTS_LINE_BURST + ADDRESSES + 10U);
    EXPECT_GE(lines, ALL_CLIENTS_LINE_BURST);
    ResetAppLogForTest();
}

// Only the expected peer address is admitted in each case, so a good ping answer proves both that
// the server listens there and under which address it knows the client.
TEST_F(OnlineServerTest, TheBindAddressMayBeANameOrAnIpv6Address)
{
    struct Case {
        const char* bind;
        const char* connectTo;
        const char* peer;
    };
    const Case cases[] = {
        {"localhost", "127.0.0.1", "127.0.0.1"},
        {"::1", "::1", "::1"},
        // Every interface of both families: an IPv4 peer is known by its IPv4 address.
        {"::", "127.0.0.1", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bind);
        OnlineServerAccess access;
        access.bindAddress = c.bind;
        access.allowedPeers = {c.peer};
        std::unique_ptr<OnlineServer> server;
        try {
            server = Start(access);
        } catch (const std::runtime_error&) {
            // A machine without IPv6 cannot listen there; nothing else may fail.
            EXPECT_EQ(std::string(c.bind).find(':'), std::string::npos);
            continue;
        }
        int error = 0;
        std::string text;
        // Client connects to the IPv4 loopback address only, so this test opens its own socket in
        // the family of the resolved address.
        const auto to = platform::SocketAddress::ResolveForListening(c.connectTo, server->GetPort(), error, text);
        ASSERT_FALSE(to.empty()) << text;
        platform::SocketHandle socket;
        ASSERT_EQ(platform::CreateSocket(to.front().Family(), platform::SOCKET_TYPE_STREAM, platform::SOCKET_PROTO_TCP,
                                         socket),
                  0);
        ASSERT_EQ(platform::ConnectSocket(socket, to.front()), 0);
        const HeaderBytes ping = MakeRequest(CMD_PING);
        ASSERT_EQ(platform::SendAll(socket, ping, 0).count, static_cast<std::int64_t>(HEADER_SIZE));
        HeaderBytes answer{};
        std::size_t have = 0;
        while (have < HEADER_SIZE) {
            const auto r = platform::ReceiveSome(socket, {answer.data() + have, HEADER_SIZE - have}, 0);
            ASSERT_TRUE(r.Ok() && r.count > 0);
            have += static_cast<std::size_t>(r.count);
        }
        EXPECT_EQ(answer[OFFSET_STATUS], STATUS_OK);
    }
    // A name that does not resolve is a failure to start, as a bad address always was.
    OnlineServerAccess unknown;
    // The ending .invalid is reserved and never resolves, so this does not depend on the network.
    unknown.bindAddress = "no-such-host.invalid";
    EXPECT_THROW(Start(unknown), std::runtime_error);
}

// The server keeps one client at a time, and the newest wins. The second part shows that a peer
// missing from the list is cut off without an answer.
TEST_F(OnlineServerTest, ANewClientEndsTheOldOneAndForeignPeersAreRefused)
{
    const auto server = Start();
    Client first(server->GetPort());
    ASSERT_TRUE(first.Ask(MakeRequest(CMD_PING)).ok);
    Client second(server->GetPort());
    ASSERT_TRUE(second.Ask(MakeRequest(CMD_PING)).ok);
    // The first client has already read its ping answer, so the next thing it can see is the
    // close.
    EXPECT_TRUE(first.SeesClose());

    OnlineServerAccess access;
    access.allowedPeers = {"10.1.2.3"};
    const auto guarded = Start(access);
    Client stranger(guarded->GetPort());
    // The system completes the connection before the server can look at the peer, so connecting
    // succeeds even for a refused one.
    ASSERT_TRUE(stranger.connected);
    // The result is not checked, because the server may already have closed. SeesClose accepts the
    // reset that unread data can cause as well as a plain end.
    stranger.Send(MakeRequest(CMD_SEND));
    EXPECT_TRUE(stranger.SeesClose());
}

TEST_F(OnlineServerTest, ServerEndsWhileAClientWaitsInARead)
{
    auto server = Start();
    Client client(server->GetPort());
    // The answered ping makes sure that the connection is being served before the half header is
    // sent.
    ASSERT_TRUE(client.Ask(MakeRequest(CMD_PING)).ok);
    // Half a header: the connection thread waits for the rest.
    const HeaderBytes half = MakeRequest(CMD_PING);
    ASSERT_TRUE(client.Send(half.data(), 10));
    // Destroying the server must break off the pending read. If it waited for the rest of the
    // header, this line would not return.
    server.reset();
    EXPECT_TRUE(client.SeesClose());
}

// Sends 20 rounds of 100 frames: noise, a wrong check byte or valid commands. Each frame must get
// exactly one signed answer, or the two sides fall out of step and a later read fails. The fixed
// seed makes the frames the same in each run.
TEST_F(OnlineServerTest, MalformedAndDribbledFramesNeitherCrashNorHang)
{
    queue.Push(1, std::vector<std::uint8_t>(1000, 0xAB));
    const auto server = Start();
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        Client client(server->GetPort());
        ASSERT_TRUE(client.connected);
        for (int i = 0; i < 100; ++i) {
            HeaderBytes frame{};
            for (auto& b : frame)
                b = static_cast<std::uint8_t>(random());
            switch (random() % 4) {
            case 0:
                break;  // noise
            case 1:
                std::copy(HEADER_SIGN.begin(), HEADER_SIGN.end(), frame.begin());
                // Flipping a bit of the right value guarantees a wrong one; a random byte could be
                // right by chance.
                frame[OFFSET_CHECK] = static_cast<std::uint8_t>(CheckByte(frame) ^ 1);
                break;  // sign and a wrong check byte
            default:
                // A valid frame of any command, with a small id count.
                std::copy(HEADER_SIGN.begin(), HEADER_SIGN.end(), frame.begin());
                // Gives 0 to 16, so unknown commands such as 15 turn up as well.
                frame[OFFSET_COMMAND] = static_cast<std::uint8_t>(random() % 17);
                // With a count of 0 no ids have to follow, so the server does not take the next
                // frame for a list.
                PutU32(frame, OFFSET_COUNT, 0);
                Seal(frame);
                break;
            }
            // Dribbled a few bytes at a time.
            std::size_t at = 0;
            while (at < HEADER_SIZE) {
                const std::size_t n = std::min<std::size_t>(1 + random() % 7, HEADER_SIZE - at);
                ASSERT_TRUE(client.Send(frame.data() + at, n));
                at += n;
            }
            HeaderBytes answer{};
            ASSERT_TRUE(client.Receive(answer.data(), HEADER_SIZE));
            ASSERT_TRUE(HasSign(answer));
            // The data must be read off here, or its first bytes would be taken for the next
            // answer's header.
            if (answer[OFFSET_STATUS] == STATUS_OK && ReturnsData(frame[OFFSET_COMMAND])) {
                std::vector<std::uint8_t> data(GetU32(answer, OFFSET_LENGTH));
                ASSERT_TRUE(client.Receive(data.data(), data.size()));
            }
        }
    }
}

namespace {

// A queued reading record: u32 rest length, 128-byte name, u32 131, 131-byte header, u32 D, data.
std::vector<std::uint8_t> ReadingRecord(const std::string& name, std::size_t dataBytes)
{
    // The fixed part is 4 + 128 + 4 + 131 + 4 = 271 bytes, and the first length leaves out its own
    // 4, giving 267. The name fills offsets 4 to 131 with zeros behind it, so it must not exceed
    // 128 bytes. With 8 data bytes the record has 279.
    std::vector<std::uint8_t> record(271 + dataBytes, 0);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            record[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, static_cast<std::uint32_t>(267 + dataBytes));
    std::copy(name.begin(), name.end(), record.begin() + 4);
    put(132, 131);
    put(267, static_cast<std::uint32_t>(dataBytes));
    for (std::size_t i = 0; i < dataBytes; ++i)
        record[271 + i] = static_cast<std::uint8_t>(i);
    return record;
}

// Returns the client's output with its error stream mixed in and the exit status at the end, so
// one string serves for checks and failure messages. The number comes from pclose: success gives
// "exit 0", but on Linux an exit code of 1 appears as 256. If the pipe cannot be opened, the
// result is empty.
std::string RunPython(const std::string& arguments)
{
    const std::string command = "/usr/bin/python3 " KM7_SOURCE_DIR "/tools/online_client.py " + arguments + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        output += "exit " + std::to_string(::pclose(pipe));
    }
    return output;
}

}  // namespace

TEST_F(OnlineServerTest, ThePythonClientCollectsCheckedRecordsAndAcknowledgesEachPacket)
{
    // Three packets of four records give the 12 records expected below. The data sizes are 0, 100,
    // 200 and 300, so the last record, "pump 3/3", has 300 bytes.
    for (std::uint64_t id = 1; id <= 3; ++id) {
        std::vector<std::uint8_t> packet;
        for (int r = 0; r < 4; ++r) {
            const auto record = ReadingRecord("pump " + std::to_string(id) + "/" + std::to_string(r), 100 * r);
            packet.insert(packet.end(), record.begin(), record.end());
        }
        queue.Push(id, packet);
    }
    actual.records[5] = ReadingRecord("motor", 8);
    const auto server = Start();
    const std::string port = std::to_string(server->GetPort());

    const std::string collected = RunPython("--port " + port + " collect --json");
    EXPECT_NE(collected.find("12 records"), std::string::npos) << collected;
    EXPECT_NE(collected.find("\"name\": \"pump 3/3\", \"data_bytes\": 300"), std::string::npos) << collected;
    EXPECT_NE(collected.find("exit 0"), std::string::npos) << collected;
    // The ids in order, each once, show that the client acknowledged every packet before it
    // fetched the next.
    EXPECT_EQ(queue.returned, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_FALSE(queue.HasData());

    // The record is 271 + 8 = 279 bytes long. The SENDs of the collect run have not moved the
    // counter, which is still 0.
    EXPECT_NE(RunPython("--port " + port + " actual 5").find("279 bytes, counter 0"), std::string::npos);
    EXPECT_NE(RunPython("--port " + port + " ping").find("pong"), std::string::npos);
    const std::string list = RunPython("--port " + port + " all-readings on 4 5 --stop 60");
    EXPECT_NE(list.find("exit 0"), std::string::npos) << list;
    const auto calls = listener.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().what, "AllReadings on");
    EXPECT_EQ(calls.back().ids, (std::vector<std::uint32_t>{4, 5}));
}
