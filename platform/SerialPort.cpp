#include "platform/SerialPort.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

void MakeRaw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return;
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
}

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

int SerialPort::Open(const std::string& path)
{
    Close();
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
    if (m_fd < 0) {
        return 0;
    }
    const int result = ::close(m_fd) == 0 ? 0 : errno;
    m_fd = -1;
    return result;
}

int SerialPort::Read(void* buffer, std::uint32_t length, std::uint32_t& received)
{
    received = 0;
    if (m_fd < 0) {
        return EBADF;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
    auto* out = static_cast<unsigned char*>(buffer);
    while (received < length) {
        const ssize_t n = ::read(m_fd, out + received, length - received);
        if (n > 0) {
            received += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return errno == EIO ? 0 : errno;  // EIO: the other side closed; a short read
        }
        const int wait = RemainingMs(deadline);
        if (wait == 0) {
            break;
        }
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0 || (p.revents & (POLLHUP | POLLERR)) != 0) {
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
    if (m_fd < 0) {
        return EBADF;
    }
    speed_t speed = B115200;
    switch (baud) {
    case 9600: speed = B9600; break;
    case 19200: speed = B19200; break;
    case 38400: speed = B38400; break;
    case 57600: speed = B57600; break;
    case 115200: speed = B115200; break;
    case 230400: speed = B230400; break;
    case 460800: speed = B460800; break;
    case 921600: speed = B921600; break;
    default: return EINVAL;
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
    if (m_fd < 0) {
        return EBADF;
    }
    return tcflush(m_fd, TCIOFLUSH) == 0 ? 0 : errno;
}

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
    m_slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slaveKeep >= 0) {
        MakeRaw(m_slaveKeep);
    }
    return 0;
}

long PseudoTerminal::PendingAtSlave() const
{
    int count = 0;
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
    return static_cast<long>(done);
}

}  // namespace platform
