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

// The log lines one client may cause: a burst, then this many a second.
inline constexpr std::uint32_t CLIENT_LINE_BURST = 200;
inline constexpr std::uint32_t CLIENT_LINES_PER_SECOND = 20;

class OnlineServerFn : public Thread {
public:
    // Id lists longer than this close the connection: no client names so many measurements.
    static constexpr std::uint32_t MAX_IDS = 65536;

    OnlineServerFn(platform::SocketHandle socket, std::string service, OnlineSendBuffer& sendBuffer,
                   const OnlineServerLinks& links);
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
    // A client's own lines at level 0 (its requests, answers and ids) are limited, so that no
    // client can flush the log: a burst, then a few a second. The lines held back are counted
    // in a line of their own before the next line written and at the end of the connection.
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
    std::uint32_t m_lineTokens = CLIENT_LINE_BURST;
    platform::Tick m_lineTick = 0;
    std::uint32_t m_linesHeld = 0;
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
};
