#include "platform/CrashHandler.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <typeinfo>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kPathCapacity = 4096;
constexpr int kMaxFrames = 64;

// Two copies of each path: the writer fills the one not in use and then flips the index, so the
// handler never reads a half-written path.
struct PathSlot {
    char text[2][kPathCapacity] = {};
    std::atomic<int> current{0};

    void Set(const std::string& value)
    {
        if (value.size() >= kPathCapacity) {
            return;
        }
        const int next = 1 - current.load();
        std::memcpy(text[next], value.c_str(), value.size() + 1);
        current.store(next);
    }
    const char* Get() const { return text[current.load()]; }
};

PathSlot g_dumpPath;
PathSlot g_logPath;
char g_programName[64] = "program";
char g_terminateReason[256] = {};
std::atomic<bool> g_installed{false};
std::atomic<bool> g_reporting{false};
// The alternate signal stack of the installing thread.
alignas(16) char g_altStack[64 * 1024];

// Text building without allocation or locale.
class Text {
public:
    void Add(const char* s)
    {
        while (*s && m_size + 1 < sizeof(m_buffer)) {
            m_buffer[m_size++] = *s++;
        }
    }
    void AddUnsigned(std::uint64_t v)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0 && m_size + 1 < sizeof(m_buffer)) {
            m_buffer[m_size++] = digits[--n];
        }
    }
    void AddHex(std::uintptr_t v)
    {
        Add("0x");
        char digits[2 * sizeof(v)];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v & 0xF];
            v >>= 4;
        } while (v != 0);
        while (n > 0 && m_size + 1 < sizeof(m_buffer)) {
            m_buffer[m_size++] = digits[--n];
        }
    }
    const char* Data() const { return m_buffer; }
    std::size_t Size() const { return m_size; }

private:
    char m_buffer[1024];
    std::size_t m_size = 0;
};

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

void WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void ComposeReport(Text& t, int sig, const siginfo_t* info)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    t.Add("*** ");
    t.Add(g_programName);
    t.Add(" crashed\n");
    t.Add("time (s since 1970, UTC): ");
    t.AddUnsigned(static_cast<std::uint64_t>(now.tv_sec));
    t.Add("\nsignal: ");
    t.AddUnsigned(static_cast<std::uint64_t>(sig));
    t.Add(" (");
    t.Add(SignalName(sig));
    t.Add(")\n");
    if (info) {
        t.Add("code: ");
        t.Add(info->si_code < 0 ? "-" : "");
        t.AddUnsigned(static_cast<std::uint64_t>(info->si_code < 0 ? -info->si_code : info->si_code));
        if (info->si_code <= 0) {
            // Sent by a process (kill, abort): no faulting address, the sender instead.
            t.Add("\nsent by process: ");
            t.AddUnsigned(static_cast<std::uint64_t>(info->si_pid));
        } else {
            t.Add("\naddress: ");
            t.AddHex(reinterpret_cast<std::uintptr_t>(info->si_addr));
        }
        t.Add("\n");
    }
    if (g_terminateReason[0] != '\0') {
        t.Add("reason: ");
        t.Add(g_terminateReason);
        t.Add("\n");
    }
    t.Add("process: ");
    t.AddUnsigned(static_cast<std::uint64_t>(::getpid()));
    t.Add("\nthread: ");
    t.AddUnsigned(static_cast<std::uint64_t>(::syscall(SYS_gettid)));
    t.Add("\nbacktrace:\n");
}

void WriteReport(int fd, const Text& t, void* const* frames, int frameCount, const char* lead = "")
{
    if (fd < 0) {
        return;
    }
    WriteAll(fd, lead, std::strlen(lead));
    WriteAll(fd, t.Data(), t.Size());
    ::backtrace_symbols_fd(frames, frameCount, fd);
    WriteAll(fd, "*** end of report\n", 18);
}

void OnFatalSignal(int sig, siginfo_t* info, void* /*context*/)
{
    if (!g_reporting.exchange(true)) {
        void* frames[kMaxFrames];
        const int frameCount = ::backtrace(frames, kMaxFrames);
        Text t;
        ComposeReport(t, sig, info);
        WriteReport(STDERR_FILENO, t, frames, frameCount);
        const char* dump = g_dumpPath.Get();
        if (dump[0] != '\0') {
            const int fd = ::open(dump, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
            WriteReport(fd, t, frames, frameCount);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        const char* log = g_logPath.Get();
        if (log[0] != '\0') {
            const int fd = ::open(log, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
            // The log ends its lines when the next one begins.
            WriteReport(fd, t, frames, frameCount, "\r\n");
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    // SA_RESETHAND restored the default action; the raised signal is delivered when the
    // handler returns, so the program ends as the signal says (with a core dump where enabled).
    ::raise(sig);
}

void OnTerminate()
{
    // Not a signal context: the reason may be looked up normally, then abort reports it.
    const char* reason = "std::terminate without an active exception";
    std::string what;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what = std::string("std::terminate: uncaught exception: ") + e.what();
        } catch (...) {
            what = "std::terminate: uncaught exception of an unknown type";
        }
        reason = what.c_str();
    }
    std::strncpy(g_terminateReason, reason, sizeof(g_terminateReason) - 1);
    std::abort();
}

}  // namespace

void InstallCrashHandler(const char* programName)
{
    if (g_installed.exchange(true)) {
        return;
    }
    std::strncpy(g_programName, programName ? programName : "program", sizeof(g_programName) - 1);
    // The first backtrace loads the unwinder (which allocates); do it now, not in the handler.
    void* frames[2];
    ::backtrace(frames, 2);

    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int sig : kFatalSignals) {
        ::sigaction(sig, &action, nullptr);
    }
    std::set_terminate(OnTerminate);
}

void SetCrashDumpFolder(const std::string& folder)
{
    if (folder.empty()) {
        g_dumpPath.Set({});
        return;
    }
    g_dumpPath.Set(folder + (folder.back() == '/' ? "" : "/") + CRASH_DUMP_FILE_NAME);
}

void SetCrashLogFile(const std::string& path) { g_logPath.Set(path); }

std::string CrashDumpPath() { return g_dumpPath.Get(); }

}  // namespace platform
