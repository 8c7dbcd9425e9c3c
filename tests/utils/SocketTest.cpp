/*
 * Exercises utils::Socket over real loopback connections: stream transfers, receive time-outs,
 * closed peers, refused connects, datagrams and accepted connections. Most stream tests build a
 * LoopbackPeer, which listens on a port picked by the system and runs a function given by the test
 * on its own thread, and then connect the socket under test to it. Errors are compared as text
 * through SocketThrownText. Tolerated time-outs show up only in the captured log, which one test
 * also uses to tell the peer thread when to answer. The codes 110 and 111 in the expected texts
 * are Linux errno values.
 */
#include "utils/Socket.hpp"
#include "platform/WideText.hpp"
#include "utils/UtilsError.hpp"

#include "LogCapture.hpp"
#include "platform/Event.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <numeric>
#include <thread>

namespace {

using platform::SocketAddress;
using platform::SocketHandle;

// Fragment of the log line written for a tolerated time-out; counting it tells how many waits ran
// out before ReceiveAll threw or finished.
constexpr char kTolerated[] = "keepReading = ";

// A loopback listener whose accepted connection is served by `peer` on its own thread.
class LoopbackPeer {
public:
    // The socket is bound and listening before the thread starts, so a Connect that comes before
    // the accept waits in the backlog. Port 0 lets the system choose a free port, which is read
    // back into m_address for Connect.
    explicit LoopbackPeer(std::function<void(SocketHandle&)> peer)
    {
        EXPECT_EQ(platform::CreateSocket(platform::SOCKET_AF_INET, platform::SOCKET_TYPE_STREAM, 0, m_listener), 0);
        EXPECT_EQ(platform::BindSocket(m_listener, SocketAddress::Loopback(0)), 0);
        EXPECT_EQ(platform::ListenSocket(m_listener, 1), 0);
        EXPECT_EQ(platform::LocalSocketAddress(m_listener, m_address), 0);
        // The thread uses members through this, so they have to live until the destructor has
        // joined it. The connection is local to the thread: it goes away when peer returns, and
        // that is how a test makes the peer close early.
        m_thread = std::thread([this, peer = std::move(peer)] {
            SocketHandle connection;
            if (platform::AcceptSocket(m_listener, connection, nullptr) == 0) {
                peer(connection);
            }
        });
    }
    ~LoopbackPeer()
    {
        // Set before the join, because a peer stalled in release.Wait would otherwise hold the
        // join until its own limit of 20 seconds runs out.
        release.Set();
        m_thread.join();
    }

    // Connects a socket of ours with the given receive time-out (0 = none).
    void Connect(utils::Socket& socket, int receiveTimeoutMs)
    {
        socket.Create(platform::SOCKET_AF_INET, platform::SOCKET_TYPE_STREAM, platform::SOCKET_PROTO_TCP);
        if (receiveTimeoutMs > 0) {
            socket.SetOption(platform::SocketOption::ReceiveTimeoutMs, receiveTimeoutMs);
        }
        socket.Connect(m_address);
    }

    // Set by the test (or the destructor) to let a stalling peer go.
    platform::Event release;

private:
    SocketHandle m_listener;
    SocketAddress m_address;
    std::thread m_thread;
};

void SendBytes(SocketHandle& s, std::vector<std::uint8_t> bytes)
{
    EXPECT_TRUE(platform::SendAll(s, bytes, 0).Ok());
}

// Gives the first text of the UtilsError as UTF-8, or an empty string if the call returns
// normally. Exceptions of other types pass through and fail the test.
std::string SocketThrownText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const utils::UtilsError& e) {
        return platform::WideToUtf8(e.GetFirstText());
    }
    return {};
}

TEST(SocketTest, ReceiveAllCollectsPiecesAndSendSendsEverything)
{
    std::vector<std::uint8_t> big(1 << 20);
    // The count runs in int and is narrowed to a byte on each store, so the pattern repeats every
    // 256 bytes: element 257 holds 1.
    std::iota(big.begin(), big.end(), 0);
    // Written by the peer thread and read by the test without a lock. That works because the peer
    // fills it completely before sending its answer, and the test reads it only after that answer
    // has arrived. It is declared before the peer so that it outlives the thread.
    std::vector<std::uint8_t> echoed;
    LoopbackPeer peer([&](SocketHandle& s) {
        // Read the big block back in whatever pieces the system gives, then answer in three sends.
        std::vector<std::uint8_t> buffer(65536);
        while (echoed.size() < big.size()) {
            const auto r = platform::ReceiveSome(s, buffer, 0);
            if (!r.Ok() || r.count == 0) {
                return;
            }
            echoed.insert(echoed.end(), buffer.begin(), buffer.begin() + r.count);
        }
        SendBytes(s, {1, 2, 3});
        SendBytes(s, {4});
        SendBytes(s, {5, 6, 7, 8, 9});
    });
    utils::Socket socket(L"test");
    peer.Connect(socket, 10'000);
    socket.SetOption(platform::SocketOption::SendBufferBytes, 16384);

    socket.Send(big);
    std::vector<std::uint8_t> packet(9);
    // The answer leaves in sends of 3, 1 and 5 bytes, so one receive may return only a part;
    // ReceiveAll has to go on until all 9 are there.
    socket.ReceiveAll(packet);

    EXPECT_EQ(echoed, big);
    EXPECT_EQ(packet, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(SocketTest, ReceiveAllOfNothingReturnsWithoutReceiving)
{
    // The lambda refers to the very object being constructed. This works because release is
    // initialised before the constructor body starts the thread.
    LoopbackPeer peer([&](SocketHandle&) { peer.release.Wait(20'000); });
    utils::Socket socket(L"test");
    peer.Connect(socket, 0);  // no time-out: a receive would wait for ever
    std::vector<std::uint8_t> none;
    socket.ReceiveAll(none);
}

TEST(SocketTest, ReceiveAllThrowsWhenThePeerClosesEarly)
{
    // The peer returns after 5 bytes and the connection ends, leaving 11 of the 16 outstanding.
    // The error must name both the bytes received and the size asked for.
    LoopbackPeer peer([](SocketHandle& s) { SendBytes(s, {1, 2, 3, 4, 5}); });
    utils::Socket socket(L"sensor");
    peer.Connect(socket, 10'000);
    std::vector<std::uint8_t> packet(16);
    const std::string text = SocketThrownText([&] { socket.ReceiveAll(packet); });
    EXPECT_EQ(text, "Socket sensor: connection closed by the peer after 5 of 16 bytes");
}

// A peer that sends nothing and stays connected: what the flag and the count of time-outs do.
TEST(SocketTest, ReceiveTimeOutsAgainstAStalledPeer)
{
    struct Case {
        const char* name;
        bool giveFlag;
        bool flag;
        int tolerated;  // time-outs logged as tolerated before the throw
    };
    // Without a flag, or with one that holds false, the first time-out throws. With a true flag
    // three waits are logged and tolerated, and the fourth throws.
    const Case cases[] = {
        {"no flag", false, false, 0},
        {"flag false", true, false, 0},
        {"flag true", true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::LogCapture log;
        LoopbackPeer peer([&](SocketHandle&) { peer.release.Wait(20'000); });
        utils::Socket socket(L"stalled");
        peer.Connect(socket, 20);
        std::atomic<bool> keepReading{c.flag};
        std::vector<std::uint8_t> packet(4);
        const std::string text =
            SocketThrownText([&] { socket.ReceiveAll(packet, 0, c.giveFlag ? &keepReading : nullptr); });
        // The text is the same in all three cases: tolerated time-outs change the log, not the
        // error.
        EXPECT_EQ(text, "Socket stalled: Error while calling recv. Error code = 110. Connection timed out");
        EXPECT_EQ(log.Count(kTolerated), c.tolerated);
    }
}

TEST(SocketTest, TimeOutCountRestartsAfterEachReceivedPiece)
{
    // Declared before the peer, whose thread waits on it; it is therefore destroyed only after
    // that thread has been joined.
    km7test::LogCapture log;
    LoopbackPeer peer([&](SocketHandle& s) {
        // Answer only after the receiver has given up waiting three times in a row.
        if (log.WaitForCount(kTolerated, 3)) {
            SendBytes(s, {1, 2, 3, 4});
        }
        if (log.WaitForCount(kTolerated, 6)) {
            SendBytes(s, {5, 6, 7, 8});
        }
        peer.release.Wait(20'000);
    });
    utils::Socket socket(L"sensor");
    // The peer answers right after the third logged time-out; the receive time-out is long enough
    // for that answer to arrive within the fourth wait even on a loaded machine.
    peer.Connect(socket, 300);
    std::atomic<bool> keepReading{true};
    std::vector<std::uint8_t> packet(8);
    socket.ReceiveAll(packet, 0, &keepReading);
    EXPECT_EQ(packet, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Six time-outs are twice what is tolerated in a row. The receive succeeds only because bytes
    // 1 to 4 set the count back; otherwise the fourth time-out would throw with half the packet
    // received.
    EXPECT_EQ(log.Count(kTolerated), 6);
}

TEST(SocketTest, SendToAClosedPeerThrowsInsteadOfRaisingSigpipe)
{
    platform::Event closed;
    LoopbackPeer peer([&](SocketHandle& s) {
        s.Close();
        closed.Set();
    });
    utils::Socket socket(L"sender");
    peer.Connect(socket, 10'000);
    ASSERT_TRUE(closed.Wait(20'000));
    // The first sends may still be taken; the peer's reset turns a later one into an error.
    const std::vector<std::uint8_t> chunk(65536, 7);
    std::string text;
    // The loop ends with the first send that throws, or gives up after 100 chunks of 65536 bytes,
    // about 6.5 MB.
    for (int i = 0; i < 100 && text.empty(); ++i) {
        text = SocketThrownText([&] { socket.Send(chunk); });
    }
    // The check stops before the number, since a send on a reset connection can fail with either
    // ECONNRESET or EPIPE.
    EXPECT_NE(text.find("Socket sender: Error while calling send. Error code = "), std::string::npos) << text;
}

TEST(SocketTest, ConnectToAPortWithoutListenerThrowsTheConnectText)
{
    // Stays open until the connect has been refused, so that no other program can take the port
    // and start listening on it.
    SocketHandle unused;
    ASSERT_EQ(platform::CreateSocket(platform::SOCKET_AF_INET, platform::SOCKET_TYPE_STREAM, 0, unused), 0);
    ASSERT_EQ(platform::BindSocket(unused, SocketAddress::Loopback(0)), 0);
    SocketAddress address;
    ASSERT_EQ(platform::LocalSocketAddress(unused, address), 0);  // bound but not listening: refused

    utils::Socket socket(L"probe");
    socket.Create(platform::SOCKET_AF_INET, platform::SOCKET_TYPE_STREAM, platform::SOCKET_PROTO_TCP);
    const std::string text = SocketThrownText([&] { socket.Connect(address); });
    EXPECT_EQ(text, "Socket probe: Error while calling connect. Error code = 111. Connection refused");
}

TEST(SocketTest, DatagramsTravelAndATimeOutReceivesNothing)
{
    utils::Socket a(L"a");
    utils::Socket b(L"b");
    a.Create(platform::SOCKET_AF_INET, platform::SOCKET_TYPE_DGRAM, platform::SOCKET_PROTO_UDP);
    b.Create(platform::SOCKET_AF_INET, platform::SOCKET_TYPE_DGRAM, platform::SOCKET_PROTO_UDP);
    a.Bind(SocketAddress::Loopback(0));
    b.Bind(SocketAddress::Loopback(0));
    b.SetOption(platform::SocketOption::ReceiveTimeoutMs, 20);

    std::vector<std::uint8_t> buffer(64);
    SocketAddress from;
    // Nothing has been sent yet, so the wait of 20 ms runs out. For a datagram receive that gives
    // 0, not the exception that ReceiveAll throws.
    EXPECT_EQ(b.ReceiveFrom(from, buffer), 0);

    const std::vector<std::uint8_t> hello{'h', 'i'};
    EXPECT_EQ(a.SendTo(b.GetLocalAddress(), hello), 2);
    ASSERT_EQ(b.ReceiveFrom(from, buffer), 2);
    EXPECT_EQ(buffer[0], 'h');
    EXPECT_EQ(from.Port(), a.GetLocalAddress().Port());
    EXPECT_EQ(from.Text(), "127.0.0.1");
}

TEST(SocketTest, AcceptedConnectionCarriesBytes)
{
    utils::Socket listener(L"server");
    listener.Create(platform::SOCKET_AF_INET, platform::SOCKET_TYPE_STREAM, platform::SOCKET_PROTO_TCP);
    listener.SetOption(platform::SocketOption::ReuseAddress, 1);
    listener.Bind(SocketAddress::Loopback(0));
    listener.Listen(4);
    utils::Socket client(L"client");
    client.Create(platform::SOCKET_AF_INET, platform::SOCKET_TYPE_STREAM, platform::SOCKET_PROTO_TCP);
    // The system completes the handshake through the backlog, so this returns before Accept is
    // called on the same thread.
    client.Connect(listener.GetLocalAddress());
    utils::Socket connection(L"connection");
    SocketAddress peer;
    listener.Accept(connection, &peer);
    EXPECT_EQ(peer.Port(), client.GetLocalAddress().Port());
    client.Send(std::vector<std::uint8_t>{42, 43});
    std::vector<std::uint8_t> got(2);
    connection.ReceiveAll(got);
    EXPECT_EQ(got, (std::vector<std::uint8_t>{42, 43}));
}

}  // namespace
