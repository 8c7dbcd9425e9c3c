/*
 * Wraps the system's socket calls in small value types. An address is kept as the raw bytes of a
 * sockaddr plus its length, so the calls can read or fill it in place, and the accessors copy
 * those bytes out again to interpret them. Descriptors pass into a SocketHandle as soon as the
 * system hands them out. Setup calls report 0 or errno directly, while the byte-moving calls share
 * one retry loop that also translates time-outs. A server creates, sets options, binds, listens
 * and accepts; a client creates and connects; both then send and receive.
 */
#include "platform/Socket.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform {

const int SOCKET_ERROR_TIMEOUT = ETIMEDOUT;

namespace {

// The header fixes m_storage at 128 bytes and the kernel writes addresses straight into it, so
// this number and the array size must change together.
static_assert(sizeof(sockaddr_storage) <= 128, "address storage too small");

// Translates bit by bit because the numbers differ: WAITALL arrives as 0x8, while Linux uses 0x100
// for it. Bits not tested here are dropped. MSG_NOSIGNAL is set in every result, so the receiving
// calls strip it again.
int MapFlags(int flags)
{
    int local = MSG_NOSIGNAL;
    if ((flags & SOCKET_FLAG_OOB) != 0) {
        local |= MSG_OOB;
    }
    if ((flags & SOCKET_FLAG_PEEK) != 0) {
        local |= MSG_PEEK;
    }
    if ((flags & SOCKET_FLAG_WAITALL) != 0) {
        local |= MSG_WAITALL;
    }
    return local;
}

// A blocking socket whose SO_RCVTIMEO/SO_SNDTIMEO ran out reports EAGAIN; callers know it as a time-out.
int MapIoError(int error)
{
    return (error == EAGAIN || error == EWOULDBLOCK) ? ETIMEDOUT : error;
}

// Runs the call until it succeeds or fails with something other than EINTR. The callable must
// return the raw system result and leave errno as the call set it. Failure gives count 0 with a
// code, so look at error before reading a count of 0 as the end of the stream.
template <class Call>
SocketResult Repeat(Call call)
{
    for (;;) {
        const ssize_t n = call();
        if (n >= 0) {
            return SocketResult{n, 0};
        }
        if (errno != EINTR) {
            return SocketResult{0, MapIoError(errno)};
        }
    }
}

}  // namespace

// Port and address are swapped to network order here, so callers pass host order: 0x7F000001 is
// stored as the bytes 127, 0, 0, 1. The length set at the end is what makes the address non-empty.
SocketAddress SocketAddress::Ipv4(std::uint32_t hostOrderAddress, std::uint16_t port)
{
    SocketAddress a;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(hostOrderAddress);
    std::memcpy(a.m_storage.data(), &in, sizeof in);
    a.m_length = sizeof in;
    return a;
}

SocketAddress SocketAddress::Loopback(std::uint16_t port)
{
    return Ipv4(INADDR_LOOPBACK, port);
}

SocketAddress SocketAddress::Any(std::uint16_t port)
{
    return Ipv4(INADDR_ANY, port);
}

std::optional<SocketAddress> SocketAddress::Parse(std::string_view dotted, std::uint16_t port)
{
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string text(dotted);
    in_addr addr{};
    if (::inet_pton(AF_INET, text.c_str(), &addr) != 1) {
        return std::nullopt;
    }
    // inet_pton answers in network order and Ipv4 swaps again, so the value goes back to host
    // order first.
    return Ipv4(ntohl(addr.s_addr), port);
}

std::vector<SocketAddress> SocketAddress::ResolveForListening(const std::string& host, std::uint16_t port, int& error,
                                                              std::string& errorText)
{
    error = 0;
    errorText.clear();
    // Both address families are welcome; fixing the stream type and TCP keeps the resolver from
    // listing the same address once for each socket type.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // Together with a null host this yields the wildcard addresses, so an empty host name means
    // listening on all interfaces. With a host given the flag has no effect.
    hints.ai_flags = AI_PASSIVE;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    error = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list);
    std::vector<SocketAddress> addresses;
    if (error != 0) {
        // EAI_SYSTEM only says that the reason is in errno, so the text is taken from there,
        // before another call can overwrite it.
        errorText = error == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(error);
        return addresses;
    }
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        SocketAddress address;
        // An entry too large for the storage is left out instead of being cut short.
        if (entry->ai_addrlen <= address.m_storage.size()) {
            std::memcpy(address.m_storage.data(), entry->ai_addr, entry->ai_addrlen);
            address.m_length = static_cast<std::uint32_t>(entry->ai_addrlen);
            addresses.push_back(address);
        }
    }
    ::freeaddrinfo(list);
    return addresses;
}

int SocketAddress::Family() const
{
    // A default-constructed address has length 0 and ends here, so zeroed storage is not read as a
    // family.
    if (m_length < sizeof(sa_family_t)) {
        return 0;
    }
    sa_family_t family = 0;
    std::memcpy(&family, m_storage.data(), sizeof family);
    return family;
}

// IPv6 is tested first because its structure is also long enough to pass the IPv4 size check. The
// family test on the last line turns other kinds of address into 0.
std::uint16_t SocketAddress::Port() const
{
    if (Family() == AF_INET6 && m_length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, m_storage.data(), sizeof in6);
        return ntohs(in6.sin6_port);
    }
    if (m_length < sizeof(sockaddr_in)) {
        return 0;
    }
    sockaddr_in in{};
    std::memcpy(&in, m_storage.data(), sizeof in);
    return in.sin_family == AF_INET ? ntohs(in.sin_port) : 0;
}

// An IPv4 address mapped into IPv6 also gives 0 here, although Text shows it in dotted form.
std::uint32_t SocketAddress::Ipv4Address() const
{
    if (m_length < sizeof(sockaddr_in)) {
        return 0;
    }
    sockaddr_in in{};
    std::memcpy(&in, m_storage.data(), sizeof in);
    return in.sin_family == AF_INET ? ntohl(in.sin_addr.s_addr) : 0;
}

std::string SocketAddress::Text() const
{
    if (Family() == AF_INET6 && m_length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, m_storage.data(), sizeof in6);
        char text[INET6_ADDRSTRLEN] = {};
        // A peer of an IPv4 address on a dual-stack socket reads as its IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
            // A mapped address is ::ffff:a.b.c.d: 12 bytes of prefix, then the 4 IPv4 bytes
            // already in network order.
            return ::inet_ntop(AF_INET, in6.sin6_addr.s6_addr + 12, text, sizeof text) != nullptr ? text : "";
        }
        return ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text) != nullptr ? text : "";
    }
    if (m_length < sizeof(sockaddr_in)) {
        return {};
    }
    sockaddr_in in{};
    std::memcpy(&in, m_storage.data(), sizeof in);
    char text[INET_ADDRSTRLEN] = {};
    if (in.sin_family != AF_INET || ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text) == nullptr) {
        return {};
    }
    return text;
}

// The kernel may report a length above the capacity when it had to cut an address, so the value is
// capped: 200 becomes 128. Otherwise Length() could send later calls past the end of the storage.
void SocketAddress::SetLength(std::uint32_t length)
{
    m_length = length > m_storage.size() ? static_cast<std::uint32_t>(m_storage.size()) : length;
}

SocketHandle::~SocketHandle()
{
    Close();
}

SocketHandle::SocketHandle(SocketHandle&& other) noexcept : m_fd(other.m_fd)
{
    // Without this both handles would close the same number, which may by then belong to another
    // socket.
    other.m_fd = -1;
}

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept
{
    // On self-assignment Close would end the very descriptor that is to be kept.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

int SocketHandle::Close()
{
    if (m_fd < 0) {
        return 0;
    }
    // The descriptor is gone after close(2) even when it reports EINTR: never close twice.
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0 ? 0 : errno;
}

int CreateSocket(int family, int type, int protocol, SocketHandle& out)
{
    // Setting close-on-exec within the call leaves no gap in which another thread could start a
    // program that inherits the descriptor.
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        return errno;
    }
    // Move assignment closes whatever out held before. On failure out stays untouched.
    out = SocketHandle(fd);
    return 0;
}

int ConnectSocket(const SocketHandle& socket, const SocketAddress& address)
{
    if (::connect(socket.Fd(), static_cast<const sockaddr*>(address.Data()), address.Length()) == 0) {
        return 0;
    }
    // An interrupted connect goes on in the background; wait until it is done, then take its outcome.
    if (errno != EINTR) {
        return errno;
    }
    // The socket turns writable, or reports an error, once the attempt has ended either way. The
    // -1 waits without limit; the socket's send time-out does not apply to poll.
    pollfd entry{socket.Fd(), POLLOUT, 0};
    while (::poll(&entry, 1, -1) < 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return errno;
    }
    // SO_ERROR holds the outcome of the background connect: 0 when connected, otherwise its errno
    // code.
    return error;
}

int BindSocket(const SocketHandle& socket, const SocketAddress& address)
{
    return ::bind(socket.Fd(), static_cast<const sockaddr*>(address.Data()), address.Length()) == 0 ? 0 : errno;
}

int ListenSocket(const SocketHandle& socket, int backlog)
{
    return ::listen(socket.Fd(), backlog) == 0 ? 0 : errno;
}

int AcceptSocket(const SocketHandle& listener, SocketHandle& out, SocketAddress* peer)
{
    for (;;) {
        SocketAddress scratch;
        SocketAddress& target = peer != nullptr ? *peer : scratch;
        // The length goes in as capacity and comes back as the address size, so it is set anew on
        // each try.
        socklen_t length = target.Capacity();
        const int fd = ::accept4(listener.Fd(), static_cast<sockaddr*>(target.MutableData()), &length, SOCK_CLOEXEC);
        if (fd >= 0) {
            target.SetLength(length);
            out = SocketHandle(fd);
            return 0;
        }
        if (errno != EINTR) {
            // A receive time-out on the listener also bounds accept, and its EAGAIN is reported as
            // ETIMEDOUT.
            return MapIoError(errno);
        }
    }
}

int SetSocketOption(const SocketHandle& socket, SocketOption option, int value)
{
    int level = SOL_SOCKET;
    int name = 0;
    switch (option) {
    case SocketOption::ReceiveTimeoutMs:
    case SocketOption::SendTimeoutMs: {
        if (value < 0) {
            return EINVAL;
        }
        // Milliseconds are split into seconds and microseconds: 1500 gives 1 s and 500000 us.
        timeval tv{};
        tv.tv_sec = value / 1000;
        tv.tv_usec = (value % 1000) * 1000;
        name = option == SocketOption::ReceiveTimeoutMs ? SO_RCVTIMEO : SO_SNDTIMEO;
        return ::setsockopt(socket.Fd(), SOL_SOCKET, name, &tv, sizeof tv) == 0 ? 0 : errno;
    }
    case SocketOption::ReuseAddress: name = SO_REUSEADDR; break;
    case SocketOption::Broadcast: name = SO_BROADCAST; break;
    case SocketOption::KeepAlive: name = SO_KEEPALIVE; break;
    case SocketOption::TcpNoDelay: level = IPPROTO_TCP; name = TCP_NODELAY; break;
    case SocketOption::ReceiveBufferBytes: name = SO_RCVBUF; break;
    case SocketOption::SendBufferBytes: name = SO_SNDBUF; break;
    default: return EINVAL;
    }
    return ::setsockopt(socket.Fd(), level, name, &value, sizeof value) == 0 ? 0 : errno;
}

// After a bind to port 0, this is how to learn the port the system chose.
int LocalSocketAddress(const SocketHandle& socket, SocketAddress& out)
{
    socklen_t length = out.Capacity();
    if (::getsockname(socket.Fd(), static_cast<sockaddr*>(out.MutableData()), &length) != 0) {
        return errno;
    }
    out.SetLength(length);
    return 0;
}

int ShutdownSocketSend(const SocketHandle& socket)
{
    return ::shutdown(socket.Fd(), SHUT_WR) == 0 ? 0 : errno;
}

int CreateSocketPair(SocketHandle& first, SocketHandle& second)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return errno;
    first = SocketHandle(fds[0]);
    second = SocketHandle(fds[1]);
    return 0;
}

int ShutdownSocket(const SocketHandle& socket)
{
    return ::shutdown(socket.Fd(), SHUT_RDWR) == 0 ? 0 : errno;
}

SocketResult ReceiveSome(const SocketHandle& socket, std::span<std::uint8_t> buffer, int flags)
{
    // MSG_NOSIGNAL concerns sending only, so it is removed for recv.
    const int local = MapFlags(flags) & ~MSG_NOSIGNAL;
    return Repeat([&] { return ::recv(socket.Fd(), buffer.data(), buffer.size(), local); });
}

SocketResult SendSome(const SocketHandle& socket, std::span<const std::uint8_t> buffer, int flags)
{
    const int local = MapFlags(flags);
    return Repeat([&] { return ::send(socket.Fd(), buffer.data(), buffer.size(), local); });
}

// Each pass offers what is left: if 600 of 1000 bytes are taken, the next call gets the last 400.
// A time-out counts for each call, not for the whole transfer. On failure both count and error are
// set, and an empty buffer succeeds without a call.
SocketResult SendAll(const SocketHandle& socket, std::span<const std::uint8_t> buffer, int flags)
{
    std::size_t sent = 0;
    while (sent < buffer.size()) {
        const SocketResult r = SendSome(socket, buffer.subspan(sent), flags);
        if (!r.Ok()) {
            return SocketResult{static_cast<std::int64_t>(sent), r.error};
        }
        sent += static_cast<std::size_t>(r.count);
    }
    return SocketResult{static_cast<std::int64_t>(sent), 0};
}

// The position sent runs over head and body as one range. With a head of 10 and a body of 100, a
// first write of 4 leaves pieces of 6 and 100; a further 56 makes sent 60, so the body resumes at
// offset 50.
SocketResult SendAllParts(const SocketHandle& socket, std::span<const std::uint8_t> head,
                          std::span<const std::uint8_t> body)
{
    const std::size_t total = head.size() + body.size();
    std::size_t sent = 0;
    while (sent < total) {
        iovec parts[2];
        int count = 0;
        if (sent < head.size()) {
            // iovec has no const form; sendmsg only reads from these buffers.
            parts[count++] = {const_cast<std::uint8_t*>(head.data() + sent), head.size() - sent};
            if (!body.empty())
                parts[count++] = {const_cast<std::uint8_t*>(body.data()), body.size()};
        } else {
            const std::size_t at = sent - head.size();
            parts[count++] = {const_cast<std::uint8_t*>(body.data() + at), body.size() - at};
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<decltype(message.msg_iovlen)>(count);
        const SocketResult r = Repeat([&] { return ::sendmsg(socket.Fd(), &message, MSG_NOSIGNAL); });
        if (!r.Ok())
            return SocketResult{static_cast<std::int64_t>(sent), r.error};
        sent += static_cast<std::size_t>(r.count);
    }
    return SocketResult{static_cast<std::int64_t>(sent), 0};
}

SocketResult ReceiveDatagram(const SocketHandle& socket, std::span<std::uint8_t> buffer, int flags,
                             SocketAddress& source)
{
    const int local = MapFlags(flags) & ~MSG_NOSIGNAL;
    socklen_t length = source.Capacity();
    const SocketResult r = Repeat([&] {
        length = source.Capacity();
        return ::recvfrom(socket.Fd(), buffer.data(), buffer.size(), local,
                          static_cast<sockaddr*>(source.MutableData()), &length);
    });
    // After a failure the source is made empty, so an old or half-written sender is not taken for
    // a real one.
    source.SetLength(r.Ok() ? length : 0);
    return r;
}

// A datagram is handed over in one call, so there is no loop for a remainder as in SendAll.
SocketResult SendDatagram(const SocketHandle& socket, std::span<const std::uint8_t> buffer, int flags,
                          const SocketAddress& target)
{
    const int local = MapFlags(flags);
    return Repeat([&] {
        return ::sendto(socket.Fd(), buffer.data(), buffer.size(), local,
                        static_cast<const sockaddr*>(target.Data()), target.Length());
    });
}

}  // namespace platform
