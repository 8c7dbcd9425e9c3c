/*
 * Gives boot and suspend times, sets the process priority, and turns termination signals into
 * something a thread can wait for. The signal part blocks the signals, reads them from a signalfd
 * and polls that together with an eventfd, so Interrupt on one thread can end a Wait on another.
 * The destructor undoes this in order: pending signals are read away, the descriptors closed and
 * the signals unblocked last.
 */
#include "platform/ProcessControl.hpp"

#include "platform/Event.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

namespace {

sigset_t TerminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

std::uint64_t BootUptimeMs()
{
    struct timespec ts {};
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0) {
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
    }
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::uint64_t SuspendedMs()
{
    struct timespec boot {};
    struct timespec running {};
    if (::clock_gettime(CLOCK_BOOTTIME, &boot) != 0 || ::clock_gettime(CLOCK_MONOTONIC, &running) != 0) {
        return 0;
    }
    const auto ms = [](const timespec& ts) {
        return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    };
    // The clocks are read one after the other, so with no suspend the second can come out ahead by
    // a moment; the comparison keeps the unsigned subtraction from wrapping.
    return ms(boot) > ms(running) ? ms(boot) - ms(running) : 0;
}

int SetProcessNice(int niceValue)
{
    errno = 0;
    if (::setpriority(PRIO_PROCESS, 0, niceValue) != 0) {
        return errno != 0 ? errno : EPERM;
    }
    return 0;
}

TerminationSignals::TerminationSignals()
{
    const sigset_t set = TerminationSet();
    // Blocking comes before the signalfd is made, since a signal that is not blocked would take
    // its usual action and not wait for the descriptor.
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
        return;
    }
    m_masked = true;
    m_signalFd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_signalFd < 0 || m_wakeFd < 0) {
        // Both descriptors or neither: if one fails, the other is closed and the mask lifted, and
        // Ok gives false.
        for (int* fd : {&m_signalFd, &m_wakeFd}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        m_masked = false;
    }
}

TerminationSignals::~TerminationSignals()
{
    if (m_signalFd >= 0) {
        // A request held back is this object's to answer: it does not strike after the unblock.
        signalfd_siginfo info{};
        while (::read(m_signalFd, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info))) {
        }
        ::close(m_signalFd);
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
    if (m_masked) {
        // Signals that arrive from now on act as usual again.
        const sigset_t set = TerminationSet();
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

int TerminationSignals::Wait(std::uint32_t timeoutMs)
{
    if (m_signalFd < 0) {
        return -1;
    }
    pollfd fds[2] = {{m_signalFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    // poll takes a signed int, so larger time-outs are cut to its maximum and cannot turn
    // negative, which would mean no limit.
    const int timeout = timeoutMs == INFINITE_WAIT ? -1 : static_cast<int>(std::min<std::uint32_t>(timeoutMs, 0x7FFFFFFF));
    for (;;) {
        const int n = ::poll(fds, 2, timeout);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            return 0;
        }
        // The wake counter is not read, so after one Interrupt each later Wait returns -1 as well,
        // even with a signal pending.
        if (fds[1].revents & POLLIN) {
            return -1;
        }
        signalfd_siginfo info{};
        if (::read(m_signalFd, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info))) {
            return static_cast<int>(info.ssi_signo);
        }
        // EAGAIN means the signal is already gone, for example to another waiting thread, so this
        // one goes back to poll.
        if (errno != EAGAIN && errno != EINTR) {
            return -1;
        }
    }
}

void TerminationSignals::Interrupt()
{
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof(one));
    }
}

}  // namespace platform
