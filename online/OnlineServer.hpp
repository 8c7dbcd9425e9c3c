#pragma once

#include "online/IOnlineServerCmdsListener.hpp"
#include "online/OnlinePacketSource.hpp"
#include "online/OnlineProtocol.hpp"
#include "platform/Clock.hpp"
#include "platform/Socket.hpp"
#include "utils/Thread.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The TCP side of the online function: each of the two services ("37161", "37163") is an
// `OnlineServer` (a listening socket and an accepting thread) serving one client connection at a
// time through an `OnlineServerFn` (a thread reading requests and sending answers). A new
// connection ends the one before it. The servers reach the measuring side through three
// interfaces: the command listener, the packet queue and the latest readings of the cells.

// The latest reading of a measurement (CMD_ACTUAL).
class OnlineActualSource {
public:
    // Appends the actual-values record of the cell with this id; false when there is none or
    // it could not be appended (the caller cuts `out` back).
    virtual bool AppendActualRecord(std::uint32_t id, std::vector<std::uint8_t>& out) = 0;

protected:
    ~OnlineActualSource() = default;
};

// Who may reach a service: the address it listens on and the peers it serves.
struct OnlineServerAccess {
    // "127.0.0.1" by default; "0.0.0.0" listens on every IPv4 interface, "::" on every interface.
    // A host name or an IPv6 address is taken as the system resolves it.
    std::string bindAddress = "127.0.0.1";
    // Peer addresses served, as text ("127.0.0.1", "::1"; an IPv4 peer on an IPv6 socket counts
    // by its IPv4 address); "*" serves any peer. Others are refused and logged.
    std::vector<std::string> allowedPeers{"127.0.0.1"};

    bool Allows(const std::string& peer) const;
};

// What a server shares with its connections.
struct OnlineServerLinks {
    IOnlineServerCmdsListener* listener = nullptr;
    OnlineActualSource* actual = nullptr;
    // The current packet queue; may change between commands (the online interface replaces it).
    std::function<OnlinePacketSource*()> queue;
    // The local FILETIME now; the system's unless a test sets it.
    std::function<std::uint64_t()> localNow;
};

// The data of the last CMD_SEND answer of one service. It outlives the connections, so that a
// packet sent but not acknowledged goes again to the next client.
struct OnlineSendBuffer {
    std::vector<std::uint8_t> data;
    bool noCurrent = true;
    bool lost = false;
    // The packet the data came from; valid while `holdsPacket`.
    std::uint64_t packetId = 0;
    bool holdsPacket = false;
};

// The log lines one peer address may cause over all its connections: a burst, then this many a
// second; and all peers together (a local user may connect from many loopback addresses).
inline constexpr std::uint32_t CLIENT_LINE_BURST = 200;
inline constexpr std::uint32_t CLIENT_LINES_PER_SECOND = 20;
inline constexpr std::uint32_t ALL_CLIENTS_LINE_BURST = 1000;
inline constexpr std::uint32_t ALL_CLIENTS_LINES_PER_SECOND = 50;

// Limits the log lines that clients cause, per peer address over time (not per connection, so a
// client that connects again and again gets no new allowance) and for all peers together. The
// lines held back are counted per peer and reported with its next line written; a connection's
// end reports them too, at most once a second per peer.
class ClientLogLimiter {
public:
    ClientLogLimiter(std::uint32_t burst = CLIENT_LINE_BURST, std::uint32_t perSecond = CLIENT_LINES_PER_SECOND,
                     std::uint32_t allBurst = ALL_CLIENTS_LINE_BURST,
                     std::uint32_t allPerSecond = ALL_CLIENTS_LINES_PER_SECOND);

    // True when a line of this peer may be written now; `held` then gets the count of its lines
    // held back before, for a report line ahead of it (and the count starts again).
    bool Take(const std::string& peer, std::uint32_t& held);
    // At a connection's end: the count of the peer's lines held back, when it is time to report
    // them (then counted again from 0); 0 otherwise.
    std::uint32_t TakeHeldAtEnd(const std::string& peer);

    // Peers remembered at most; beyond, the longest idle are forgotten (their allowance is full
    // again by then) or, when none is, the newcomers share one entry.
    static constexpr std::size_t MAX_PEERS = 4096;

private:
    struct Bucket {
        std::uint32_t tokens = 0;
        platform::Tick tick = 0;
        std::uint32_t held = 0;
        platform::Tick lastReport = 0;
        bool reported = false;
    };
    static void Refill(Bucket& bucket, std::uint32_t burst, std::uint32_t perSecond, platform::Tick now);
    Bucket& BucketOf(const std::string& peer, platform::Tick now);

    std::uint32_t m_burst;
    std::uint32_t m_perSecond;
    std::uint32_t m_allBurst;
    std::uint32_t m_allPerSecond;
    std::mutex m_lock;
    std::map<std::string, Bucket> m_peers;
    Bucket m_others;
    Bucket m_all;
};

class OnlineServerFn : public Thread {
public:
    // Id lists longer than this close the connection: no client names so many measurements.
    static constexpr std::uint32_t MAX_IDS = 65536;

    // `peer`: the client's address, whose lines `limiter` limits (none: no limit).
    OnlineServerFn(platform::SocketHandle socket, std::string service, OnlineSendBuffer& sendBuffer,
                   const OnlineServerLinks& links, std::string peer = {}, ClientLogLimiter* limiter = nullptr);
    ~OnlineServerFn() override;

    // Exactly n bytes: n, or the first receive result below 1 (0 closed, negative error).
    int RecvAll(void* buffer, std::size_t n);
    int SendAll(const void* bytes, std::size_t n);
    int ReadIds(std::uint32_t count);
    bool AddToActualAnswer(std::uint32_t id);

    // Handles the request in m_request: fills m_answer and says which data bytes go with it
    // (null when none). Reads the id list of the list commands; false when that failed (no
    // answer then).
    bool HandleRequest(const std::vector<std::uint8_t>*& data);

protected:
    void Run() override;

private:
    void HandleCommand(std::uint8_t command, const std::vector<std::uint8_t>*& data);
    void LogRequest(int level, const char* text);
    void LogAnswer(int level, const std::string& text);
    // A client's own lines at level 0 (its connection, requests, answers and ids) are limited, so
    // that no client can flush the log (see ClientLogLimiter).
    bool TakeLineToken(int level);
    void ReportHeldLines();

    platform::SocketHandle m_socket;
    std::string m_service;
    OnlineSendBuffer& m_send;
    online::HeaderBytes m_request{};
    online::HeaderBytes m_answer{};
    int m_lastResult = 1;
    std::vector<std::uint8_t> m_log;
    std::vector<std::uint8_t> m_actual;
    std::vector<std::uint8_t> m_tarvel;
    std::uint32_t m_answerCounter = 0;
    OnlineServerLinks m_links;
    std::vector<std::uint32_t> m_ids;
    std::string m_peer;
    ClientLogLimiter* m_limiter = nullptr;
};

class OnlineServer : public Thread {
public:
    // Listens on the service (a port number as text) and starts the accepting thread; throws
    // std::runtime_error ("getaddrinfo failed", "socket failed", "bind failed", "listen failed")
    // when the service cannot listen.
    OnlineServer(std::string service, const OnlineServerLinks& links, OnlineServerAccess access = {});
    ~OnlineServer() override;

    // The port the service listens on (useful when it was given as "0").
    std::uint16_t GetPort() const { return m_port; }
    const std::string& GetService() const { return m_service; }

protected:
    void Run() override;

private:
    std::string m_service;
    OnlineServerLinks m_links;
    OnlineServerAccess m_access;
    platform::SocketHandle m_listener;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    ClientLogLimiter m_lineLimiter;
};
