/*
 * Reads and writes serial ports with time-outs, and provides two substitutes for real hardware: a
 * device held in memory and a pseudo-terminal pair. Opening a path first looks in a registry of
 * memory devices; a hit ties the port to a link that it shares with that device, otherwise the
 * path is opened as a terminal and put in raw mode. From then on the port's calls branch on which
 * of the two it holds. The link has its own lock, and a condition variable wakes a waiting read
 * when the device feeds bytes or ends the feed.
 */
#include "platform/SerialPort.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

// What a memory device and the port that holds it share; every field under `lock`.
struct MemorySerialLink {
    std::mutex lock;
    std::condition_variable fed;  // more bytes, or the end of the feed
    std::string input;            // fed; the port has read up to `readAt`
    std::size_t readAt = 0;
    bool ended = false;
    std::string output;
    bool held = false;
    std::uint32_t baud = 0;
};

namespace {

// The memory devices by path. Their number is kept apart so that opening a real device never
// takes the lock while there are none.
struct SerialMemoryRegistry {
    std::mutex lock;
    // Weak, so the registry does not keep a link alive; the device and the port that holds it are
    // its owners.
    std::map<std::string, std::weak_ptr<MemorySerialLink>> devices;
    std::atomic<std::size_t> count{0};
};

SerialMemoryRegistry& TheSerialMemoryRegistry()
{
    static SerialMemoryRegistry registry;
    return registry;
}

std::shared_ptr<MemorySerialLink> SerialMemoryLinkOf(const std::string& path)
{
    SerialMemoryRegistry& registry = TheSerialMemoryRegistry();
    if (registry.count.load() == 0) {
        return nullptr;
    }
    std::lock_guard guard(registry.lock);
    const auto it = registry.devices.find(path);
    return it == registry.devices.end() ? nullptr : it->second.lock();
}

bool SerialPortSpeed(std::uint32_t baud, speed_t& speed)
{
    switch (baud) {
    case 9600: speed = B9600; return true;
    case 19200: speed = B19200; return true;
    case 38400: speed = B38400; return true;
    case 57600: speed = B57600; return true;
    case 115200: speed = B115200; return true;
    case 230400: speed = B230400; return true;
    case 460800: speed = B460800; return true;
    case 921600: speed = B921600; return true;
    default: return false;
    }
}

void MakeRaw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return;
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // With both at 0 a read returns at once with whatever is there; the waiting is done by poll
    // against the caller's deadline.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
}

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Part milliseconds are dropped, so less than 1 ms left counts as time up.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

int SerialPort::Open(const std::string& path)
{
    Close();
    if (std::shared_ptr<MemorySerialLink> link = SerialMemoryLinkOf(path)) {
        std::lock_guard guard(link->lock);
        if (link->held) {
            return EBUSY;
        }
        link->held = true;
        // The move hands ownership to m_memory, which keeps the link and its mutex alive until the
        // guard unlocks.
        m_memory = std::move(link);
        return 0;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    MakeRaw(fd);
    ::ioctl(fd, TIOCEXCL);  // no sharing: later opens of the device fail
    m_fd = fd;
    return 0;
}

int SerialPort::Close()
{
    if (m_memory != nullptr) {
        {
            // The inner block unlocks before the reset: if the device is already gone, the reset
            // destroys the link, and its mutex must not be held then.
            std::lock_guard guard(m_memory->lock);
            m_memory->held = false;
        }
        m_memory.reset();
        return 0;
    }
    if (m_fd < 0) {
        return 0;
    }
    const int result = ::close(m_fd) == 0 ? 0 : errno;
    // Cleared even when close reports an error, since Linux has released the descriptor by then
    // and its number may be given out again.
    m_fd = -1;
    return result;
}

int SerialPort::Read(void* buffer, std::uint32_t length, std::uint32_t& received)
{
    received = 0;
    if (m_memory != nullptr) {
        return ReadMemory(buffer, length, received);
    }
    if (m_fd < 0) {
        return EBADF;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
    auto* out = static_cast<unsigned char*>(buffer);
    while (received < length) {
        // Reading comes before the clock is checked, so with a time-out of 0 bytes already waiting
        // are still returned.
        const ssize_t n = ::read(m_fd, out + received, length - received);
        if (n > 0) {
            received += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return errno == EIO ? 0 : errno;  // EIO: the other side closed; a short read
        }
        const int wait = RemainingMs(deadline);
        // Time up is no error: the result is 0 and received tells how much came.
        if (wait == 0) {
            break;
        }
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0 || (p.revents & (POLLHUP | POLLERR)) != 0) {
            // After a hang-up, bytes still queued are read first; the loop ends when none are
            // left, or when poll timed out.
            if ((p.revents & POLLIN) == 0) {
                break;
            }
        }
    }
    return 0;
}

int SerialPort::Write(const void* buffer, std::uint32_t length, std::uint32_t& written)
{
    written = 0;
    if (m_memory != nullptr) {
        std::lock_guard guard(m_memory->lock);
        // The memory device takes all bytes at once, so the write time-out plays no part.
        m_memory->output.append(static_cast<const char*>(buffer), length);
        written = length;
        return 0;
    }
    if (m_fd < 0) {
        return EBADF;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_writeTimeoutMs);
    const auto* in = static_cast<const unsigned char*>(buffer);
    while (written < length) {
        const ssize_t n = ::write(m_fd, in + written, length - written);
        if (n > 0) {
            written += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return errno;
        }
        const int wait = RemainingMs(deadline);
        // Time up returns 0 with perhaps only part of the data sent, so the caller has to compare
        // written with length.
        if (wait == 0) {
            break;
        }
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, wait);
    }
    return 0;
}

int SerialPort::SetBaudRate(std::uint32_t baud)
{
    if (!IsOpen()) {
        return EBADF;
    }
    speed_t speed = B115200;
    // Checked before the branch, so a memory device refuses the same rates as a real one: 12345
    // gives EINVAL for both.
    if (!SerialPortSpeed(baud, speed)) {
        return EINVAL;
    }
    if (m_memory != nullptr) {
        std::lock_guard guard(m_memory->lock);
        m_memory->baud = baud;
        return 0;
    }
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0) {
        return errno;
    }
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return tcsetattr(m_fd, TCSANOW, &tio) == 0 ? 0 : errno;
}

void SerialPort::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs)
{
    m_readTimeoutMs = readMs;
    m_writeTimeoutMs = writeMs;
}

int SerialPort::Purge()
{
    if (m_memory != nullptr) {
        std::lock_guard guard(m_memory->lock);
        // Just the unread input is dropped; the record of what the port wrote stays. On a real
        // device tcflush discards both unread input and unsent output.
        m_memory->input.clear();
        m_memory->readAt = 0;
        return 0;
    }
    if (m_fd < 0) {
        return EBADF;
    }
    return tcflush(m_fd, TCIOFLUSH) == 0 ? 0 : errno;
}

int SerialPort::ReadMemory(void* buffer, std::uint32_t length, std::uint32_t& received)
{
    MemorySerialLink& link = *m_memory;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
    auto* out = static_cast<unsigned char*>(buffer);
    std::unique_lock lock(link.lock);
    for (;;) {
        // With length 8, nothing received yet, 10 bytes fed and 4 of them read, this takes 6 and
        // the loop waits for the last 2.
        const std::size_t take = std::min<std::size_t>(length - received, link.input.size() - link.readAt);
        if (take > 0) {
            std::memcpy(out + received, link.input.data() + link.readAt, take);
            link.readAt += take;
            received += static_cast<std::uint32_t>(take);
        }
        if (link.readAt == link.input.size()) {
            // Once all is read the buffer is emptied, so it does not grow with each feed.
            link.input.clear();
            link.readAt = 0;
        }
        // Tested after copying, so bytes fed before the end of the feed, or present at a time-out
        // of 0, are still delivered.
        if (received == length || link.ended || std::chrono::steady_clock::now() >= deadline) {
            return 0;
        }
        // The wait lets go of the lock so that Feed can add bytes; a wake-up without news just
        // goes round the loop again.
        link.fed.wait_until(lock, deadline);
    }
}

// ---- serial device in memory

MemorySerialDevice::MemorySerialDevice(std::string path)
    : m_path(std::move(path)), m_link(std::make_shared<MemorySerialLink>())
{
    SerialMemoryRegistry& registry = TheSerialMemoryRegistry();
    std::lock_guard guard(registry.lock);
    // A second device with the same path takes over the entry; a port already open keeps the
    // earlier link.
    registry.devices[m_path] = m_link;
    // Taken from the map's size and not counted up, because a replaced entry adds nothing.
    registry.count = registry.devices.size();
}

MemorySerialDevice::~MemorySerialDevice()
{
    SerialMemoryRegistry& registry = TheSerialMemoryRegistry();
    std::lock_guard guard(registry.lock);
    const auto it = registry.devices.find(m_path);
    // A newer device of the same path stays.
    if (it != registry.devices.end() && it->second.lock() == m_link) {
        registry.devices.erase(it);
    }
    registry.count = registry.devices.size();
}

void MemorySerialDevice::Feed(const void* bytes, std::size_t length)
{
    {
        std::lock_guard guard(m_link->lock);
        m_link->input.append(static_cast<const char*>(bytes), length);
    }
    m_link->fed.notify_all();
}

void MemorySerialDevice::EndFeed()
{
    {
        std::lock_guard guard(m_link->lock);
        m_link->ended = true;
    }
    m_link->fed.notify_all();
}

// Clears the data in both directions and the end mark, but leaves held and baud, which the port
// sets.
void MemorySerialDevice::Reset()
{
    std::lock_guard guard(m_link->lock);
    m_link->input.clear();
    m_link->readAt = 0;
    m_link->ended = false;
    m_link->output.clear();
}

std::size_t MemorySerialDevice::Pending() const
{
    std::lock_guard guard(m_link->lock);
    return m_link->input.size() - m_link->readAt;
}

std::string MemorySerialDevice::Written() const
{
    std::lock_guard guard(m_link->lock);
    return m_link->output;
}

bool MemorySerialDevice::IsHeld() const
{
    std::lock_guard guard(m_link->lock);
    return m_link->held;
}

std::uint32_t MemorySerialDevice::BaudRate() const
{
    std::lock_guard guard(m_link->lock);
    return m_link->baud;
}

// ---- paths

std::string SerialPortPath(int number) { return "/dev/ttyS" + std::to_string(number - 1); }

// ---- pseudo-terminal

PseudoTerminal::~PseudoTerminal() { Close(); }

int PseudoTerminal::Open()
{
    Close();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        return errno;
    }
    // Both calls have to succeed before the slave side is opened below.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        const int error = errno;
        ::close(master);
        return error;
    }
    char name[128] = {};
    if (::ptsname_r(master, name, sizeof name) != 0) {
        const int error = errno;
        ::close(master);
        return error;
    }
    m_master = master;
    m_slavePath = name;
    // Keeping a slave descriptor open stops the master from seeing a hang-up when another user of
    // the slave closes its own. If this open fails, Open still gives 0, and PendingAtSlave then
    // returns -1.
    m_slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slaveKeep >= 0) {
        MakeRaw(m_slaveKeep);
    }
    return 0;
}

long PseudoTerminal::PendingAtSlave() const
{
    int count = 0;
    // FIONREAD counts the bytes written to the master that the slave side has not read yet.
    if (m_slaveKeep < 0 || ::ioctl(m_slaveKeep, FIONREAD, &count) != 0) {
        return -1;
    }
    return count;
}

void PseudoTerminal::Close()
{
    if (m_slaveKeep >= 0) {
        ::close(m_slaveKeep);
        m_slaveKeep = -1;
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    m_slavePath.clear();
}

long PseudoTerminal::ReadMaster(void* buffer, std::size_t length, int timeoutMs)
{
    if (m_master < 0) {
        return -1;
    }
    pollfd p{m_master, POLLIN, 0};
    // 0 covers a time-out and a hang-up without data; -1 is kept for a closed master or a failed
    // read.
    if (::poll(&p, 1, timeoutMs) <= 0 || (p.revents & POLLIN) == 0) {
        return 0;
    }
    const ssize_t n = ::read(m_master, buffer, length);
    if (n < 0) {
        return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    }
    return static_cast<long>(n);
}

long PseudoTerminal::WriteMaster(const void* buffer, std::size_t length, int timeoutMs)
{
    if (m_master < 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(m_master, in + done, length - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return -1;
        }
        const int wait = RemainingMs(deadline);
        if (wait == 0) {
            break;
        }
        pollfd p{m_master, POLLOUT, 0};
        ::poll(&p, 1, wait);
    }
    // Fewer than length when the time ran out, so the caller has to check for a short count.
    return static_cast<long>(done);
}

}  // namespace platform
