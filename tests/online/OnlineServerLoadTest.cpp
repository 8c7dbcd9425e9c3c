// Many clients on both services of one queue, on loopback: well-behaved, silent, dribbling and
// non-reading ones, while records keep arriving. Every record reaches a SEND answer, none comes
// again after its packet was acknowledged, and the queue ends empty.
#include "online/OnlineQueue.hpp"
#include "online/OnlineQueueCfg.hpp"
#include "online/OnlineServer.hpp"

#include "platform/Socket.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <thread>

using namespace online;

namespace {

// Builds a 100-byte record: a length of 96 that leaves out its own 4 bytes, the 8-byte sequence
// number at offset 4, and filler. LoadSequences relies on this layout.
std::vector<std::uint8_t> Record(std::uint64_t seq)
{
    std::vector<std::uint8_t> record(100, 0x33);
    const std::uint32_t length = 96;
    std::memcpy(record.data(), &length, 4);
    std::memcpy(record.data() + 4, &seq, 8);
    return record;
}

std::vector<std::uint64_t> LoadSequences(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint64_t> seqs;
    // Steps by whole records, so a packet must start on a record boundary. The bound of 12 bytes
    // keeps the copy of the sequence number inside the buffer.
    for (std::size_t at = 0; at + 12 <= bytes.size(); at += 100) {
        std::uint64_t seq = 0;
        std::memcpy(&seq, bytes.data() + at + 4, 8);
        seqs.push_back(seq);
    }
    return seqs;
}

class Connection {
public:
    explicit Connection(std::uint16_t port)
    {
        platform::CreateSocket(platform::SOCKET_AF_INET, platform::SOCKET_TYPE_STREAM, platform::SOCKET_PROTO_TCP, m_socket);
        // A server that stops answering makes Receive return false after 20 seconds, so the test
        // fails and does not hang.
        platform::SetSocketOption(m_socket, platform::SocketOption::ReceiveTimeoutMs, 20000);
        platform::SetSocketOption(m_socket, platform::SocketOption::TcpNoDelay, 1);
        ok = platform::ConnectSocket(m_socket, platform::SocketAddress::Loopback(port)) == 0;
    }
    bool Send(const std::uint8_t* bytes, std::size_t n)
    {
        return platform::SendAll(m_socket, {bytes, n}, 0).count == static_cast<std::int64_t>(n);
    }
    bool Receive(std::uint8_t* out, std::size_t n)
    {
        std::size_t have = 0;
        while (have < n) {
            const auto r = platform::ReceiveSome(m_socket, {out + have, n - have}, 0);
            if (!r.Ok() || r.count == 0)
                return false;
            have += static_cast<std::size_t>(r.count);
        }
        return true;
    }
    // One request, optionally dribbled; the answer and its data.
    bool Ask(std::uint8_t command, HeaderBytes& answer, std::vector<std::uint8_t>& data, std::mt19937* dribble = nullptr)
    {
        const HeaderBytes request = MakeRequest(command);
        if (dribble == nullptr) {
            if (!Send(request.data(), HEADER_SIZE))
                return false;
        } else {
            for (std::size_t at = 0; at < HEADER_SIZE;) {
                // Pieces of 1 to 5 bytes, cut to what is left of the header, so the server has to
                // put the header together from several reads.
                const std::size_t n = std::min<std::size_t>(1 + (*dribble)() % 5, HEADER_SIZE - at);
                if (!Send(request.data() + at, n))
                    return false;
                at += n;
            }
        }
        if (!Receive(answer.data(), HEADER_SIZE))
            return false;
        // For SEND the length field counts the data bytes that follow. For ACK it only tells
        // whether the queue still has data, so reading that many bytes would wait for data that
        // never comes.
        data.resize(command == CMD_SEND ? GetU32(answer, OFFSET_LENGTH) : 0);
        return Receive(data.data(), data.size());
    }
    bool ok = false;

private:
    platform::SocketHandle m_socket;
};

}  // namespace

TEST(OnlineServerLoadTest, ManyClientsOnBothServicesDeliverEveryRecordOnce)
{
    km7test::TempDir dir;
    ResetOnlineQueueCfgForTest();
    OnlineQueueCfg& cfg = GetOnlineQueueCfg();
    cfg.optimalPacket = 1000;  // ten records a packet
    cfg.memoryPackets = 4;
    // 3000 records at ten to a packet make about 300 packets: far more than the 4 in memory, yet
    // within the 400 on file, so the run uses the file part without filling it.
    cfg.filePackets = 400;
    OnlineQueue queue(false, km7test::WidePath(dir / "queue"));

    OnlineServerLinks links;
    links.queue = [&queue] { return static_cast<OnlinePacketSource*>(&queue); };
    // Both servers draw on the same queue. Port "0" lets the system choose, and GetPort tells the
    // result.
    OnlineServer first("0", links);
    OnlineServer second("0", links);
    const std::uint16_t ports[2] = {first.GetPort(), second.GetPort()};

    constexpr std::uint64_t RECORDS = 3000;
    std::thread producer([&queue] {
        for (std::uint64_t seq = 0; seq < RECORDS; ++seq)
            queue.Push(Record(seq));
    });

    std::mt19937 random(2026);
    std::set<std::uint64_t> received;
    std::set<std::uint64_t> acknowledged;
    bool redelivered = false;
    // Getting a record twice is allowed until its packet is acknowledged, which is why received is
    // a set and only acknowledged numbers count as redelivered.
    auto take = [&](const std::vector<std::uint8_t>& data) {
        for (const std::uint64_t seq : LoadSequences(data)) {
            redelivered |= acknowledged.count(seq) != 0;
            received.insert(seq);
        }
    };
    HeaderBytes answer{};
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> none;
    // The port follows client % 2 and the behaviour client % 5, so within ten clients each
    // behaviour meets both ports.
    for (int client = 0; client < 100; ++client) {
        Connection c(ports[client % 2]);
        ASSERT_TRUE(c.ok);
        switch (client % 5) {
        case 0:  // silent: replaced by the next one
            break;
        case 1: {  // non-reading: asks and goes away without the answer
            const HeaderBytes send = MakeRequest(CMD_SEND);
            ASSERT_TRUE(c.Send(send.data(), HEADER_SIZE));
            break;
        }
        default:  // fetches and acknowledges a few packets, dribbling now and then
            for (int round = 0; round < 12; ++round) {
                std::mt19937* dribble = (random() % 3 == 0) ? &random : nullptr;
                ASSERT_TRUE(c.Ask(CMD_SEND, answer, data, dribble));
                // This holds for an empty answer as well, since the CRC of no data is 0.
                ASSERT_EQ(GetU32(answer, OFFSET_CRC), DataCrc32(data));
                take(data);
                const std::vector<std::uint64_t> sent = LoadSequences(data);
                ASSERT_TRUE(c.Ask(CMD_ACK, answer, none));
                // Entered only after the ACK was answered; until then the packet may rightly come
                // again.
                acknowledged.insert(sent.begin(), sent.end());
            }
            break;
        }
    }
    // With the producer finished, an empty answer below means a drained queue and not one that is
    // waiting for more records.
    producer.join();
    // The last client empties the queue.
    Connection last(ports[0]);
    ASSERT_TRUE(last.ok);
    // The bound turns a queue that never drains into a failure of the checks below, not an endless
    // loop.
    for (int guard = 0; guard < 2000; ++guard) {
        ASSERT_TRUE(last.Ask(CMD_SEND, answer, data));
        if (data.empty())
            break;
        take(data);
        const std::vector<std::uint64_t> sent = LoadSequences(data);
        ASSERT_TRUE(last.Ask(CMD_ACK, answer, none));
        acknowledged.insert(sent.begin(), sent.end());
    }
    EXPECT_FALSE(redelivered);
    EXPECT_EQ(received.size(), RECORDS);
    EXPECT_EQ(acknowledged.size(), RECORDS);
    EXPECT_FALSE(queue.HasData());
    // The loop breaks straight after an empty SEND, so answer still holds that header and not one
    // from an ACK.
    EXPECT_EQ(GetU32(answer, OFFSET_LENGTH), 0u);
    ResetOnlineQueueCfgForTest();
}
