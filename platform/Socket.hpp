#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// BSD sockets under our own small types: an owning descriptor, an address value and calls that
// return errno codes instead of throwing. Sends never raise SIGPIPE; a receive or send that runs
// into the socket's time-out reports SOCKET_ERROR_TIMEOUT; interrupted calls are repeated.
namespace platform {

// The argument values of socket creation (the same numbers the callers know from WinSock).
inline constexpr int SOCKET_AF_INET = 2;
inline constexpr int SOCKET_TYPE_STREAM = 1;
inline constexpr int SOCKET_TYPE_DGRAM = 2;
inline constexpr int SOCKET_PROTO_TCP = 6;
inline constexpr int SOCKET_PROTO_UDP = 17;

// Receive/send flags, by their WinSock values; mapped to the local ones by the calls.
inline constexpr int SOCKET_FLAG_OOB = 0x1;
inline constexpr int SOCKET_FLAG_PEEK = 0x2;
inline constexpr int SOCKET_FLAG_WAITALL = 0x8;

// The code reported for a receive or send that ran into the socket's time-out (ETIMEDOUT).
extern const int SOCKET_ERROR_TIMEOUT;

// Options the program sets. Time-outs are milliseconds (0 = none), as WinSock takes them.
enum class SocketOption {
    ReceiveTimeoutMs,
    SendTimeoutMs,
    ReuseAddress,
    Broadcast,
    KeepAlive,
    TcpNoDelay,
    ReceiveBufferBytes,
    SendBufferBytes,
};

// An IPv4 or IPv6 address with port, kept in the system's own address form.
class SocketAddress {
public:
    SocketAddress() = default;
    static SocketAddress Ipv4(std::uint32_t hostOrderAddress, std::uint16_t port);
    static SocketAddress Loopback(std::uint16_t port);
    static SocketAddress Any(std::uint16_t port);
    // Dotted text "a.b.c.d"; nullopt when it is not one.
    static std::optional<SocketAddress> Parse(std::string_view dotted, std::uint16_t port);
    // The addresses of a host name or a numeric IPv4 or IPv6 address for a stream socket that
    // listens there, as the system resolves them (getaddrinfo), in its order. Empty on failure,
    // with the resolver's code and text in `error` and `errorText`.
    static std::vector<SocketAddress> ResolveForListening(const std::string& host, std::uint16_t port, int& error,
                                                          std::string& errorText);

    // The system's address family (to create a socket of it); 0 when empty.
    int Family() const;
    bool IsEmpty() const { return m_length == 0; }
    std::uint16_t Port() const;
    std::uint32_t Ipv4Address() const;  // host byte order; 0 when not IPv4
    // "a.b.c.d", or the IPv6 text ("::1"; an IPv4 address mapped into IPv6 as "a.b.c.d");
    // empty when neither.
    std::string Text() const;

    // Raw access for the socket calls.
    const void* Data() const { return m_storage.data(); }
    void* MutableData() { return m_storage.data(); }
    std::uint32_t Length() const { return m_length; }
    std::uint32_t Capacity() const { return static_cast<std::uint32_t>(m_storage.size()); }
    void SetLength(std::uint32_t length);

private:
    alignas(8) std::array<std::uint8_t, 128> m_storage{};
    std::uint32_t m_length = 0;
};

// Owns one socket descriptor; closes it when destroyed.
class SocketHandle {
public:
    SocketHandle() = default;
    explicit SocketHandle(int fd) : m_fd(fd) {}
    ~SocketHandle();
    SocketHandle(SocketHandle&& other) noexcept;
    SocketHandle& operator=(SocketHandle&& other) noexcept;
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // Closes the descriptor (the handle is invalid afterwards, also on failure): 0 or errno.
    int Close();

private:
    int m_fd = -1;
};

// A count of bytes moved, or an errno code.
struct SocketResult {
    std::int64_t count = 0;
    int error = 0;
    bool Ok() const { return error == 0; }
    bool TimedOut() const { return error == SOCKET_ERROR_TIMEOUT; }
};

// Each returns 0 or an errno code.
int CreateSocket(int family, int type, int protocol, SocketHandle& out);
int ConnectSocket(const SocketHandle& socket, const SocketAddress& address);
int BindSocket(const SocketHandle& socket, const SocketAddress& address);
int ListenSocket(const SocketHandle& socket, int backlog);
int AcceptSocket(const SocketHandle& listener, SocketHandle& out, SocketAddress* peer);
int SetSocketOption(const SocketHandle& socket, SocketOption option, int value);
int LocalSocketAddress(const SocketHandle& socket, SocketAddress& out);
// Ends sending (the peer then reads the end of the stream); receiving stays possible.
int ShutdownSocketSend(const SocketHandle& socket);
// Two connected local stream sockets (a peer for tests and tools without a network).
int CreateSocketPair(SocketHandle& first, SocketHandle& second);
// Ends both directions. Another thread blocked in a receive or in an accept on this socket
// returns (closing the descriptor alone does not wake it on Linux).
int ShutdownSocket(const SocketHandle& socket);

// One receive: count 0 means the peer closed the connection.
SocketResult ReceiveSome(const SocketHandle& socket, std::span<std::uint8_t> buffer, int flags);
// One send: the count may be below the length.
SocketResult SendSome(const SocketHandle& socket, std::span<const std::uint8_t> buffer, int flags);
// Sends until every byte is gone or a call fails; count is what was sent.
SocketResult SendAll(const SocketHandle& socket, std::span<const std::uint8_t> buffer, int flags);
// Sends a head and a body as one stream without copying them together (gathered writes).
SocketResult SendAllParts(const SocketHandle& socket, std::span<const std::uint8_t> head,
                          std::span<const std::uint8_t> body);
SocketResult ReceiveDatagram(const SocketHandle& socket, std::span<std::uint8_t> buffer, int flags,
                             SocketAddress& source);
SocketResult SendDatagram(const SocketHandle& socket, std::span<const std::uint8_t> buffer, int flags,
                          const SocketAddress& target);

}  // namespace platform
