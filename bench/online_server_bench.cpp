// The online server on loopback: small packets fetched and acknowledged one by one, and one
// large packet fetched whole.
#include "online/OnlineServer.hpp"

#include "platform/Socket.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

using namespace online;

namespace {

// Hands out the same packet again and again under new ids.
class EndlessQueue : public OnlinePacketSource {
public:
    explicit EndlessQueue(std::size_t bytes) : m_packet(bytes, 0x5A) {}
    void PopFront(std::vector<std::uint8_t>& out, bool& noCurrent, bool& lost, std::uint64_t& id) override
    {
        out = m_packet;
        noCurrent = false;
        lost = false;
        // Ids start at 1 and grow with each packet handed out, so IsSending holds only for the
        // newest one.
        id = ++m_id;
    }
    bool Return(std::uint64_t) override { return true; }
    bool IsSending(std::uint64_t id) override { return id == m_id; }
    std::uint64_t TotalSize() override { return m_packet.size(); }
    bool HasData() override { return true; }

private:
    std::vector<std::uint8_t> m_packet;
    std::atomic<std::uint64_t> m_id{0};
};

class Connection {
public:
    explicit Connection(std::uint16_t port)
    {
        platform::CreateSocket(platform::SOCKET_AF_INET, platform::SOCKET_TYPE_STREAM, platform::SOCKET_PROTO_TCP, m_socket);
        // Requests are single small headers; without this option TCP might hold one back to join
        // it with later data.
        platform::SetSocketOption(m_socket, platform::SocketOption::TcpNoDelay, 1);
        platform::ConnectSocket(m_socket, platform::SocketAddress::Loopback(port));
    }
    bool Exchange(const HeaderBytes& request, std::vector<std::uint8_t>& data)
    {
        if (platform::SendAll(m_socket, request, 0).count != static_cast<std::int64_t>(HEADER_SIZE))
            return false;
        HeaderBytes answer{};
        if (!Receive(answer.data(), HEADER_SIZE))
            return false;
        // The length field counts as a data size only for commands that return data. For the
        // others the size is 0, and Receive then succeeds at once without reading.
        data.resize(ReturnsData(request[OFFSET_COMMAND]) ? GetU32(answer, OFFSET_LENGTH) : 0);
        return Receive(data.data(), data.size());
    }

private:
    bool Receive(std::uint8_t* out, std::size_t n)
    {
        std::size_t have = 0;
        while (have < n) {
            // TCP is a byte stream, so one call may bring only part of the answer. A count of 0
            // means that the other side has closed the connection, and waiting on would never end.
            const auto r = platform::ReceiveSome(m_socket, {out + have, n - have}, 0);
            if (!r.Ok() || r.count == 0)
                return false;
            have += static_cast<std::size_t>(r.count);
        }
        return true;
    }
    platform::SocketHandle m_socket;
};

// Runs server and client in one process. Port "0" lets the system choose a free port, which
// GetPort then tells the client. The queue is declared first because the link hands out its
// address, and so it outlives the server.
void Fetch(benchmark::State& state, std::size_t packetBytes)
{
    EndlessQueue queue(packetBytes);
    OnlineServerLinks links;
    links.queue = [&] { return &queue; };
    OnlineServer server("0", links);
    Connection client(server.GetPort());
    const HeaderBytes send = MakeRequest(CMD_SEND);
    const HeaderBytes ack = MakeRequest(CMD_ACK);
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> none;
    for (auto _ : state) {
        // One iteration is two round trips: the packet, then its acknowledgement.
        if (!client.Exchange(send, data) || !client.Exchange(ack, none)) {
            state.SkipWithError("connection lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(packetBytes));
}

// Goal: 20,000 packets/s at least.
void BM_SmallPacketsFetchedAndAcknowledged(benchmark::State& state) { Fetch(state, 1024); }
// Wall time is used because the main thread mostly waits for the socket, which its processor time
// would not show.
BENCHMARK(BM_SmallPacketsFetchedAndAcknowledged)->UseRealTime();

// Goal: 100 MB/s at least.
void BM_LargePacketFetched(benchmark::State& state) { Fetch(state, 50u << 20); }
// 50u << 20 is 52,428,800 bytes, so 100 MB/s means about 0.52 s an iteration.
BENCHMARK(BM_LargePacketFetched)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
