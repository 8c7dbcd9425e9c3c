/*
 * Checks process-level services of the platform library against the real system: file locks,
 * environment variables, signals, child processes and a made-up sysfs tree. Lock tests work in
 * temporary folders, and where they depend on the runtime folder they swap XDG_RUNTIME_DIR for one
 * scope. The test with a second user starts a background process and talks to it through marker
 * files in a shared folder. Crash tests let a forked child die and then read the dump it left on
 * disk. Signal tests raise real signals in the test process, so the object that holds them has to
 * exist first.
 */
#include "platform/CrashHandler.hpp"
#include "platform/InstanceLock.hpp"
#include "platform/ProcessControl.hpp"
#include "platform/UsbDevices.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <string>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string rather than an error, so a missing dump shows
// up as a failed search in the caller.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(InstanceLockTest, OneHolderAtATimeUntilReleased)
{
    km7test::TempDir dir;
    platform::InstanceLock first;
    platform::InstanceLock second;
    ASSERT_EQ(first.Acquire("K6120_RUNNING", dir.Path()), platform::InstanceLock::Result::Acquired);
    EXPECT_TRUE(first.Held());
    // flock conflicts between open files even inside one process, as between two programs.
    EXPECT_EQ(second.Acquire("K6120_RUNNING", dir.Path()), platform::InstanceLock::Result::Busy);
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_EQ(second.Acquire("K6120_RUNNING", dir.Path()), platform::InstanceLock::Result::Acquired);
    // Moving keeps the one lock.
    platform::InstanceLock moved(std::move(second));
    EXPECT_TRUE(moved.Held());
    // The lock now belongs to the moved-to object, so an attempt from a third object still finds
    // it busy.
    EXPECT_EQ(first.Acquire("K6120_RUNNING", dir.Path()), platform::InstanceLock::Result::Busy);
}

TEST(InstanceLockTest, AnUnusableLockFileIsAFailureWithItsError)
{
    km7test::TempDir dir;
    // The link's target does not exist. An open that followed the link could create it, which is
    // why each case also checks that the target is still absent.
    fs::create_symlink(dir / "elsewhere", dir / "K6120_RUNNING");
    struct Case {
        const char* name;
        fs::path folder;
        int error;
    };
    const Case cases[] = {
        {"missing folder", dir / "missing", ENOENT},
        {"a link in place of the file is not followed", dir.Path(), ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::InstanceLock lock;
        EXPECT_EQ(lock.Acquire("K6120_RUNNING", c.folder), platform::InstanceLock::Result::Failed);
        EXPECT_EQ(lock.LastError(), c.error);
        EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    }
}

// Sets XDG_RUNTIME_DIR (unset for null) for one scope.
class RuntimeDirFor {
public:
    explicit RuntimeDirFor(const char* value)
    {
        // The text is copied because the pointer from getenv may become invalid once the variable
        // is changed. A separate flag keeps "unset" apart from "set but empty", so the destructor
        // can restore either state.
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        m_had = saved != nullptr;
        m_saved = saved ? saved : "";
        if (value != nullptr) {
            ::setenv("XDG_RUNTIME_DIR", value, 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    ~RuntimeDirFor()
    {
        if (m_had) {
            ::setenv("XDG_RUNTIME_DIR", m_saved.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

private:
    bool m_had = false;
    std::string m_saved;
};

TEST(InstanceLockTest, TheDefaultFolderIsOneOnlyThisUserCanWrite)
{
    km7test::TempDir own;
    // Both modes are set explicitly so the result does not depend on the umask: 0700 for the
    // private folder, 1777 (as /tmp usually has) for the shared one.
    fs::permissions(own.Path(), fs::perms::owner_all, fs::perm_options::replace);
    km7test::TempDir shared;
    fs::permissions(shared.Path(), fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    const bool root = ::geteuid() == 0;
    // What is left when the runtime folder does not count.
    fs::path fallback;
    {
        // The fallback depends on the user and the machine, so it is asked for once with the
        // variable unset and then serves as the expected value for every case that must be passed
        // over.
        RuntimeDirFor unset(nullptr);
        fallback = platform::InstanceLock::DefaultFolder();
    }
    if (root) {
        EXPECT_EQ(fallback, fs::path("/run"));
    }
    EXPECT_NE(fallback, fs::path("/tmp"));
    // An empty path is a valid answer, meaning that no private folder was found; anything else has
    // to pass the same privacy check.
    EXPECT_TRUE(fallback.empty() || platform::InstanceLock::IsPrivateFolder(fallback, ::geteuid())) << fallback;

    // The cases keep bare pointers into these strings, so the strings must outlive the table.
    const std::string ownText = own.Path().string();
    const std::string sharedText = shared.Path().string();
    const std::string linkText = (own / "link").string();
    // The link leads to the folder that is accepted under its own name. Expecting the fallback
    // here shows that the link itself is judged, not what it points to.
    fs::create_directory_symlink(own.Path(), own / "link");
    struct Case {
        const char* name;
        const char* runtime;
        fs::path expected;
        // What the reason for passing it over says (none: taken, or not set).
        const char* passedOver;
    };
    const Case cases[] = {
        {"a private folder of this user", ownText.c_str(), own.Path(), nullptr},
        {"a folder everybody may write", sharedText.c_str(), fallback, "nobody else may write"},
        {"a link to a folder", linkText.c_str(), fallback, "nobody else may write"},
        {"a relative path", "relative/dir", fallback, "\"relative/dir\" is not an absolute path"},
        {"a missing folder", "/nonexistent/km7", fallback, "nobody else may write"},
        {"unset", nullptr, fallback, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeDirFor runtime(c.runtime);
        EXPECT_EQ(platform::InstanceLock::DefaultFolder(), c.expected);
        std::string passedOver;
        // The overload that reports a reason must choose the same folder as the plain one, and it
        // leaves the reason empty when the variable is unset or its folder is taken.
        EXPECT_EQ(platform::InstanceLock::DefaultFolder(passedOver), c.expected);
        if (c.passedOver == nullptr) {
            EXPECT_EQ(passedOver, "");
        } else {
            EXPECT_NE(passedOver.find(c.passedOver), std::string::npos) << passedOver;
        }
    }
    if (root) {
        // Owned by another user: not private to us however its mode reads.
        ASSERT_EQ(::chown(ownText.c_str(), 65534, 65534), 0);
        RuntimeDirFor runtime(ownText.c_str());
        EXPECT_EQ(platform::InstanceLock::DefaultFolder(), fallback);
        ASSERT_EQ(::chown(ownText.c_str(), 0, 0), 0);
    }
}

// Runs a shell command as the user "nobody"; its exit code, or -1 when that cannot be done.
int RunAsNobody(const std::string& command)
{
    // The command is placed between single quotes, so it must not contain a single quote itself.
    const std::string line = "runuser -u nobody -- sh -c '" + command + "' 2>/dev/null";
    const int status = std::system(line.c_str());
    // system returns a wait status, not an exit code, so it has to be unpacked. A missing runuser
    // comes back as the shell's 127 rather than -1, so callers should compare with 0.
    return status == -1 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
}

TEST(InstanceLockTest, AnotherUsersLockDoesNotKeepRootFromStarting)
{
    // The checks run from cheap to costly, and the last one proves that switching user really
    // works, not just that the tool is installed.
    if (::geteuid() != 0 || std::system("command -v runuser >/dev/null 2>&1") != 0 || RunAsNobody("true") != 0) {
        GTEST_SKIP() << "needs root and runuser with the user nobody";
    }
    // A shared folder such as /tmp, where the other user has made the lock file and holds it
    // (flock keeps holding it while its command runs; the pipe tells when it has the lock).
    km7test::TempDir shared;
    fs::permissions(shared.Path(), fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    const std::string planted = (shared / "K6120_RUNNING").string();
    const fs::path ready = shared / "ready";
    const fs::path done = shared / "done";
    {
        std::ofstream script(shared / "hold.sh");
        // The script creates the ready file only once flock runs it, so that file means the lock
        // is held. The loop is bounded at 600 rounds of 0.05 s, about 30 s, so the holder ends
        // even if an assertion leaves the test early.
        script << "touch '" << ready.string() << "'\n"
               << "i=0\nwhile [ ! -e '" << done.string() << "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n";
    }
    const std::string holder = "runuser -u nobody -- flock '" + planted + "' sh '" + (shared / "hold.sh").string() +
                               "' >/dev/null 2>&1 &";
    // The trailing ampersand makes the shell return 0 at once, whether or not the holder got
    // going. The loop below therefore waits for the ready file, for 1000 rounds of 10 ms, about 10
    // s.
    ASSERT_EQ(std::system(holder.c_str()), 0);
    for (int n = 0; n < 1000 && !fs::exists(ready); ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(ready));

    // The shared folder is never used, even when the runtime folder names it; its planted file
    // is refused where it is given explicitly.
    {
        RuntimeDirFor runtime(shared.Path().c_str());
        const fs::path folder = platform::InstanceLock::DefaultFolder();
        EXPECT_EQ(folder, fs::path("/run"));
        // Remembers whether the lock file was there already, so the cleanup removes only a file
        // this test made and not one that belongs to an installed program.
        const bool hadFile = fs::exists(folder / "K6120_RUNNING");
        // The other user cannot make a file there, nor a link in place of ours.
        EXPECT_NE(RunAsNobody("touch " + (folder / "K6120_RUNNING-nobody").string()), 0);
        platform::InstanceLock lock;
        EXPECT_EQ(lock.Acquire("K6120_RUNNING", folder), platform::InstanceLock::Result::Acquired);
        if (!hadFile && lock.Held()) {
            fs::remove(folder / "K6120_RUNNING");
        }
    }
    platform::InstanceLock refused;
    // The result is Failed with EPERM rather than Busy, although the other user holds the lock:
    // the file itself is refused, so a foreign lock is not mistaken for a running instance.
    EXPECT_EQ(refused.Acquire("K6120_RUNNING", shared.Path()), platform::InstanceLock::Result::Failed);
    EXPECT_EQ(refused.LastError(), EPERM);
    std::ofstream(done).put('x');
}

TEST(TerminationSignalsTest, HeldSignalsAreReadAsEvents)
{
    // Must exist before the first raise; without it SIGTERM would take its default action and end
    // the test program.
    platform::TerminationSignals signals;
    ASSERT_TRUE(signals.Ok());
    // Wait has three kinds of result: 0 when the time runs out, the signal number, or -1 after an
    // interrupt.
    EXPECT_EQ(signals.Wait(0), 0);
    ::raise(SIGTERM);
    EXPECT_EQ(signals.Wait(5000), SIGTERM);
    ::raise(SIGHUP);
    EXPECT_EQ(signals.Wait(5000), SIGHUP);
    // The interrupt comes before the wait on the same thread, so it has to be remembered until the
    // next Wait.
    signals.Interrupt();
    EXPECT_EQ(signals.Wait(5000), -1);
}

TEST(TerminationSignalsTest, ARequestStillPendingDiesWithTheHolder)
{
    {
        platform::TerminationSignals signals;
        ASSERT_TRUE(signals.Ok());
        ::raise(SIGTERM);
    }
    // Still alive: the pending SIGTERM was consumed, and the signal acts as usual again.
    sigset_t blocked;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    // With a null new set, the call above only reads the thread's mask and changes nothing.
    EXPECT_FALSE(sigismember(&blocked, SIGTERM));
}

TEST(ProcessControlTest, UptimeCountsFromBoot)
{
    const std::uint64_t first = platform::BootUptimeMs();
    EXPECT_GT(first, 0u);
    // Equality is allowed because both calls can fall within the same millisecond.
    EXPECT_GE(platform::BootUptimeMs(), first);
}

// Runs only in the child process of EXPECT_EXIT, so neither the installed handler nor the crash
// reaches the test program.
void CrashByNullWrite(const std::string& folder)
{
    platform::InstallCrashHandler("crashtest");
    platform::SetCrashDumpFolder(folder);
    *static_cast<volatile int*>(nullptr) = 1;
}

void CrashByUncaughtException(const std::string& folder)
{
    platform::InstallCrashHandler("crashtest");
    platform::SetCrashDumpFolder(folder);
    // An exception that leaves a thread's function goes straight to std::terminate. Thrown on the
    // calling thread, it would be caught by GoogleTest instead.
    std::thread([] { throw std::runtime_error("motor overheated"); }).join();
}

TEST(CrashHandlerTest, AFaultWritesSignalAddressThreadAndBacktrace)
{
    km7test::TempDir dir;
    // The child must still die from the signal itself after the report is written, and the pattern
    // is matched against its stderr. The parentheses are escaped because the pattern is a regular
    // expression.
    EXPECT_EXIT(CrashByNullWrite(dir.Path().string()), testing::KilledBySignal(SIGSEGV), "signal: 11 \\(SIGSEGV\\)");
    const std::string dump = ReadFile(dir / "dump.dmp");
    EXPECT_NE(dump.find("*** crashtest crashed"), std::string::npos) << dump;
    EXPECT_NE(dump.find("address: 0x0\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("thread: "), std::string::npos);
    const std::size_t trace = dump.find("backtrace:\n");
    ASSERT_NE(trace, std::string::npos);
    // The search starts at the backtrace heading, so the program's name has to appear among the
    // frames and not merely earlier in the dump.
    EXPECT_NE(dump.find("test_platform", trace), std::string::npos) << dump;
}

TEST(CrashHandlerTest, AnUncaughtExceptionIsReportedWithItsText)
{
    km7test::TempDir dir;
    EXPECT_EXIT(CrashByUncaughtException(dir.Path().string()), testing::KilledBySignal(SIGABRT), "SIGABRT");
    const std::string dump = ReadFile(dir / "dump.dmp");
    EXPECT_NE(dump.find("reason: std::terminate: uncaught exception: motor overheated"), std::string::npos) << dump;
}

// Ends the text with a newline, as sysfs attributes do; the expected values below have none, so
// the reader has to strip it.
void MakeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

TEST(UsbDevicesTest, DevicesWithTheirTextsAndBoundDrivers)
{
    km7test::TempDir sys;
    const fs::path devices = sys / "bus" / "usb" / "devices";
    const fs::path adapter = devices / "1-1.4";
    MakeFile(adapter / "idVendor", "0403");
    MakeFile(adapter / "idProduct", "6001");
    MakeFile(adapter / "manufacturer", "FTDI");
    MakeFile(adapter / "product", "FT232R USB UART");
    MakeFile(adapter / "serial", "A10K5XYZ");
    fs::create_directories(adapter / "1-1.4:1.0");
    fs::create_directories(adapter / "1-1.4:1.1");
    fs::create_directories(sys / "bus" / "usb" / "drivers" / "ftdi_sio");
    fs::create_directories(sys / "bus" / "usb" / "drivers" / "usbhid");
    // Interface 1.0 gets usbhid and 1.1 gets ftdi_sio, while the expected list has ftdi_sio first:
    // the order is by name, not by interface.
    fs::create_directory_symlink(sys / "bus" / "usb" / "drivers" / "usbhid", adapter / "1-1.4:1.0" / "driver");
    fs::create_directory_symlink(sys / "bus" / "usb" / "drivers" / "ftdi_sio", adapter / "1-1.4:1.1" / "driver");
    // A root hub without texts, and an interface entry, which is not a device.
    MakeFile(devices / "usb1" / "idVendor", "1d6b");
    MakeFile(devices / "usb1" / "idProduct", "0002");
    MakeFile(devices / "1-1.4:1.0" / "bInterfaceClass", "03");

    std::vector<platform::UsbDevice> list;
    // Starts at a value that success does not give, so the 0 below must have been written by the
    // call.
    int error = -1;
    ASSERT_TRUE(platform::ListUsbDevices(list, error, sys.Path()));
    EXPECT_EQ(error, 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "1-1.4");
    EXPECT_EQ(list[0].vendorId, "0403");
    EXPECT_EQ(list[0].productId, "6001");
    EXPECT_EQ(list[0].manufacturer, "FTDI");
    EXPECT_EQ(list[0].product, "FT232R USB UART");
    EXPECT_EQ(list[0].serial, "A10K5XYZ");
    EXPECT_EQ(list[0].drivers, (std::vector<std::string>{"ftdi_sio", "usbhid"}));
    EXPECT_EQ(list[1].name, "usb1");
    EXPECT_TRUE(list[1].product.empty());
    EXPECT_TRUE(list[1].drivers.empty());

    km7test::TempDir empty;
    // The list still holds the two devices from the first call, so finding it empty afterwards
    // shows that a failed listing clears old entries.
    EXPECT_FALSE(platform::ListUsbDevices(list, error, empty.Path()));
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(list.empty());
}

}  // namespace
