#pragma once

#include "platform/Socket.hpp"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A named socket whose failed calls throw an error naming the socket, the call, the error code and
// its system text, and which logs its main steps. Used by one thread at a time; only the
// keep-reading flag of ReceiveAll may be changed by another thread meanwhile.
namespace utils {

class Socket {
public:
    explicit Socket(std::wstring name);
    // Closes the socket; a failure is logged and dropped.
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Creates the socket (a handle held before is replaced). Returns the descriptor.
    int Create(int addressFamily, int type, int protocol);
    void Connect(const platform::SocketAddress& address);
    int SetOption(platform::SocketOption option, int value);
    // For a listening socket (the online server).
    void Bind(const platform::SocketAddress& address);
    void Listen(int backlog);
    // Takes the next connection into `connection` (which must not hold a socket).
    void Accept(Socket& connection, platform::SocketAddress* peer = nullptr);

    // One receive: may return fewer bytes than asked; 0 when the peer has closed.
    int Receive(std::span<std::uint8_t> buffer, int flags = 0);
    // Fills the whole buffer. A receive time-out is tolerated up to 3 times in a row while
    // *keepReading is true; the peer closing the connection before the end throws.
    void ReceiveAll(std::span<std::uint8_t> buffer, int flags = 0, const std::atomic<bool>* keepReading = nullptr);
    // One datagram; 0 on a receive time-out.
    int ReceiveFrom(platform::SocketAddress& source, std::span<std::uint8_t> buffer, int flags = 0);
    // Sends every byte (repeating the send for what the system did not take at once).
    void Send(std::span<const std::uint8_t> buffer, int flags = 0);
    int SendTo(const platform::SocketAddress& target, std::span<const std::uint8_t> buffer, int flags = 0);
    void Close();

    bool IsOpen() const { return m_handle.IsValid(); }
    int GetHandle() const { return m_handle.Fd(); }
    const std::wstring& GetName() const { return m_name; }
    // The bound address (the port a listener on port 0 was given); empty on failure.
    platform::SocketAddress GetLocalAddress() const;

private:
    // Builds the error text of a failed call from "... Error code = %d. %s" and throws it.
    [[noreturn]] void ThrowCallError(const wchar_t* format, int code) const;
    // The one place that raises an error object.
    [[noreturn]] static void Raise(const std::wstring& message);

    std::wstring m_name;
    platform::SocketHandle m_handle;
};

// The byte buffer that packets are received into.
class PacketBuffer {
public:
    PacketBuffer() = default;
    explicit PacketBuffer(std::size_t size) : m_bytes(size, 0) {}

    void Resize(std::size_t size, std::uint8_t fill = 0);
    PacketBuffer& Rewind();

    std::vector<std::uint8_t>& Bytes() { return m_bytes; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::int32_t Position() const { return m_position; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::int32_t m_position = 0;
};

}  // namespace utils
