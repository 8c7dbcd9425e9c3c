/*
 * Turns the error codes of the platform socket calls into thrown errors that name the socket. A
 * client calls Create and then Connect; a server calls Create, Bind and Listen, and Accept then
 * fills a second Socket. Failures go through ThrowCallError to Raise, apart from those met in the
 * destructor and in GetLocalAddress, and a datagram time-out, which is reported as 0. PacketBuffer
 * is a separate helper that pairs a byte vector with a position.
 */
#include "utils/Socket.hpp"
#include "utils/UtilsError.hpp"

#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"

#include <stdexcept>

namespace utils {

namespace {

// Time-outs in a row that ReceiveAll tolerates while its keep-reading flag is set.
constexpr int kToleratedTimeouts = 3;

}  // namespace

Socket::Socket(std::wstring name) : m_name(std::move(name)) {}

// Repeats the steps of Close instead of calling it, because Close throws and an exception that
// leaves a destructor ends the program.
Socket::~Socket()
{
    if (!m_handle.IsValid()) {
        return;
    }
    appLog.WriteFormatted(1, L"Socket %s: closing socket", m_name);
    const int error = m_handle.Close();
    if (error != 0) {
        appLog.WriteFormatted(0, L"Socket %s: Error while calling closesocket. Error code = %d. %s", m_name, error,
                              platform::ErrnoText(error));
    }
}

void Socket::Raise(const std::wstring& message)
{
    // The error object logs itself when it is made and carries the message as its text.
    throw utils::UtilsError(message, L"");
}

// The format must take the name, the code and the system text in this order, as the arguments are
// fixed here.
void Socket::ThrowCallError(const wchar_t* format, int code) const
{
    Raise(utils::Format(format, m_name, code, platform::ErrnoText(code)));
}

int Socket::Create(int addressFamily, int type, int protocol)
{
    appLog.WriteFormatted(1, L"Socket %s: creating socket", m_name);
    // The new socket is made in a local handle, so when creation fails the member keeps what it
    // held before.
    platform::SocketHandle handle;
    const int error = platform::CreateSocket(addressFamily, type, protocol, handle);
    if (error != 0) {
        ThrowCallError(L"Socket %s: Error while creating socket. Error code = %d. %s", error);
    }
    m_handle = std::move(handle);
    // The descriptor is only lent: m_handle still owns it, and the caller must not close it.
    return m_handle.Fd();
}

void Socket::Connect(const platform::SocketAddress& address)
{
    appLog.WriteFormatted(1, L"Socket %s: connecting", m_name);
    const int error = platform::ConnectSocket(m_handle, address);
    if (error != 0) {
        ThrowCallError(L"Socket %s: Error while calling connect. Error code = %d. %s", error);
    }
}

int Socket::SetOption(platform::SocketOption option, int value)
{
    appLog.WriteFormatted(1, L"Socket %s: setopt", m_name);
    const int error = platform::SetSocketOption(m_handle, option, value);
    if (error != 0) {
        ThrowCallError(L"Socket %s: Error while calling setsockopt. Error code = %d. %s", error);
    }
    // A failure leaves by exception, so the result is always 0.
    return 0;
}

void Socket::Bind(const platform::SocketAddress& address)
{
    const int error = platform::BindSocket(m_handle, address);
    if (error != 0) {
        ThrowCallError(L"Socket %s: Error while calling bind. Error code = %d. %s", error);
    }
}

void Socket::Listen(int backlog)
{
    const int error = platform::ListenSocket(m_handle, backlog);
    if (error != 0) {
        ThrowCallError(L"Socket %s: Error while calling listen. Error code = %d. %s", error);
    }
}

void Socket::Accept(Socket& connection, platform::SocketAddress* peer)
{
    // Accepting into a local handle first means that a failed accept leaves `connection` as it
    // was.
    platform::SocketHandle accepted;
    const int error = platform::AcceptSocket(m_handle, accepted, peer);
    if (error != 0) {
        ThrowCallError(L"Socket %s: Error while calling accept. Error code = %d. %s", error);
    }
    // A socket that `connection` still holds is closed before the new one moves in. This Close can
    // throw, and then the new connection is not handed over.
    connection.Close();
    connection.m_handle = std::move(accepted);
}

// A receive time-out throws here like any other error; only ReceiveAll and ReceiveFrom treat it
// apart.
int Socket::Receive(std::span<std::uint8_t> buffer, int flags)
{
    const platform::SocketResult r = platform::ReceiveSome(m_handle, buffer, flags);
    if (!r.Ok()) {
        ThrowCallError(L"Socket %s: Error while calling recv. Error code = %d. %s", r.error);
    }
    return static_cast<int>(r.count);
}

// Loops until the buffer is full, since a stream may deliver a message in pieces; an empty buffer
// returns at once. If it throws, the bytes received so far are already taken from the stream and
// their count is lost, so the caller cannot simply start the same read again.
void Socket::ReceiveAll(std::span<std::uint8_t> buffer, int flags, const std::atomic<bool>* keepReading)
{
    std::size_t received = 0;
    int timeoutsInRow = 0;
    while (received < buffer.size()) {
        // Each call asks only for what is missing: after 4 of 10 bytes, the remaining 6 go in
        // behind them.
        const platform::SocketResult r = platform::ReceiveSome(m_handle, buffer.subspan(received), flags);
        if (!r.Ok()) {
            // The flag is read at each time-out, so another thread clearing it ends the wait at the next one.
            const bool keep = keepReading != nullptr && keepReading->load();
            // Three time-outs in a row are let pass and the fourth throws. Without a flag, or with
            // the flag false, the first one throws.
            if (r.TimedOut() && keep && timeoutsInRow < kToleratedTimeouts) {
                appLog.WriteFormatted(0, L"Socket %s: Error while calling recv. keepReading = %p, %d Error code = %d. %s",
                                      m_name, static_cast<const void*>(keepReading), keep ? 1 : 0, r.error,
                                      platform::ErrnoText(r.error));
                ++timeoutsInRow;
                continue;
            }
            ThrowCallError(L"Socket %s: Error while calling recv. Error code = %d. %s", r.error);
        }
        if (r.count == 0) {
            // The stream has ended: the missing bytes can never come.
            Raise(utils::Format(L"Socket %s: connection closed by the peer after %d of %d bytes", m_name,
                                static_cast<long long>(received), static_cast<long long>(buffer.size())));
        }
        // Arriving data start the count afresh, so a slow sender is given up only after an
        // unbroken run of silence.
        timeoutsInRow = 0;
        received += static_cast<std::size_t>(r.count);
    }
}

int Socket::ReceiveFrom(platform::SocketAddress& source, std::span<std::uint8_t> buffer, int flags)
{
    const platform::SocketResult r = platform::ReceiveDatagram(m_handle, buffer, flags, source);
    // Tested before Ok, because a time-out also counts as an error there. An empty datagram gives
    // 0 as well, so the result alone does not tell the two apart.
    if (r.TimedOut()) {
        return 0;
    }
    if (!r.Ok()) {
        ThrowCallError(L"Socket %s: Error while calling recv. Error code = %d. %s", r.error);
    }
    return static_cast<int>(r.count);
}

void Socket::Send(std::span<const std::uint8_t> buffer, int flags)
{
    const platform::SocketResult r = platform::SendAll(m_handle, buffer, flags);
    if (!r.Ok()) {
        ThrowCallError(L"Socket %s: Error while calling send. Error code = %d. %s", r.error);
    }
}

int Socket::SendTo(const platform::SocketAddress& target, std::span<const std::uint8_t> buffer, int flags)
{
    const platform::SocketResult r = platform::SendDatagram(m_handle, buffer, flags, target);
    if (!r.Ok()) {
        ThrowCallError(L"Socket %s: Error while calling send. Error code = %d. %s", r.error);
    }
    return static_cast<int>(r.count);
}

// Does nothing without an open socket, so Accept can call it on a fresh object. Unlike the
// destructor it throws when closing fails.
void Socket::Close()
{
    if (!m_handle.IsValid()) {
        return;
    }
    appLog.WriteFormatted(1, L"Socket %s: closing socket", m_name);
    const int error = m_handle.Close();
    if (error != 0) {
        ThrowCallError(L"Socket %s: Error while calling closesocket. Error code = %d. %s", error);
    }
}

platform::SocketAddress Socket::GetLocalAddress() const
{
    platform::SocketAddress address;
    // A failure returns a new empty address, not the local one, which the call may have partly
    // filled.
    if (platform::LocalSocketAddress(m_handle, address) != 0) {
        return {};
    }
    return address;
}

void PacketBuffer::Resize(std::size_t size, std::uint8_t fill)
{
    // Bytes already there are kept and fill goes only into added ones: growing from 4 to 6 sets
    // the last two. Use Resize(0) first to have all of them filled.
    m_bytes.resize(size, fill);
    m_position = 0;
}

// Moves only the position and keeps the bytes; the returned reference lets calls be chained.
PacketBuffer& PacketBuffer::Rewind()
{
    m_position = 0;
    return *this;
}

}  // namespace utils
