#include "storage/FileSteps.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// A child process runs the crash-safe steps in a loop and is killed with SIGKILL at a random
// moment; the parent then checks what the next start would find.
namespace {

namespace fs = std::filesystem;

// The content of generation g: its number at both ends and a pattern of its own in between, with
// a length that differs between generations, so that a mix of two or a cut file is recognised.
std::vector<unsigned char> Generation(std::uint32_t g)
{
    std::vector<unsigned char> bytes(200'000 + (g % 13) * 7'919);
    std::memcpy(bytes.data(), &g, 4);
    for (std::size_t i = 4; i + 4 < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>((g * 131U + i * 7U) >> 3);
    }
    std::memcpy(bytes.data() + bytes.size() - 4, &g, 4);
    return bytes;
}

// The generation a file holds, or -1 when it is no complete generation.
long long GenerationOf(const fs::path& path)
{
    const std::vector<unsigned char> bytes = km7test::ReadAllBytes(path);
    if (bytes.size() < 8) {
        return -1;
    }
    std::uint32_t g = 0;
    std::memcpy(&g, bytes.data(), 4);
    return bytes == Generation(g) ? static_cast<long long>(g) : -1;
}

// Waits (bounded) for the child's first report, so that the kill lands inside the loop.
bool WaitForReport(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20'000) != 1) {
        return false;
    }
    char c;
    return read(fd, &c, 1) == 1;
}

struct Child {
    pid_t pid = -1;
    int reportFd = -1;
};

// Forks a child that runs `step(i)` for i = 0, 1, ... and writes one byte after each.
template <class Step>
Child StartLoop(Step step)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        for (std::uint32_t i = 0; i < 100'000; ++i) {
            step(i);
            const char c = 1;
            if (write(fds[1], &c, 1) != 1) {
                _exit(1);
            }
        }
        _exit(0);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

void KillAtRandomMoment(const Child& child, std::mt19937& rng)
{
    ASSERT_TRUE(WaitForReport(child.reportFd)) << "the child made no progress";
    // The random moment of the crash; this is not a wait for the child to reach a state.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(rng)));
    kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.reportFd);
}

TEST(CrashSafetyTest, ReplaceKilledAtAnyMomentLeavesOldOrNewContent)
{
    km7test::TempDir dir;
    const fs::path dst = dir / "doc";
    const std::wstring dstWide = km7test::WidePath(dst);
    km7test::WriteAllBytes(dir / "src", Generation(0));
    ASSERT_EQ(k6120::ReplaceFileSafe(km7test::WidePath(dir / "src"), dstWide, nullptr), 0);

    std::mt19937 rng(4711);
    long long current = 0;
    int interrupted = 0;
    constexpr int ITERATIONS = 150;
    for (int iteration = 0; iteration < ITERATIONS; ++iteration) {
        const auto base = static_cast<std::uint32_t>(current);
        const Child child = StartLoop([&](std::uint32_t i) {
            // Each generation gets its own source file, so a kill while writing it cannot matter.
            const fs::path src = dir / ("src" + std::to_string(i % 2));
            km7test::WriteAllBytes(src, Generation(base + i + 1));
            if (k6120::ReplaceFileSafe(km7test::WidePath(src), dstWide, nullptr) != 0) {
                _exit(2);
            }
        });
        ASSERT_GT(child.pid, 0);
        KillAtRandomMoment(child, rng);

        if (fs::exists(dst.string() + ".tmp") || fs::exists(dst.string() + ".bck") || !fs::exists(dst)) {
            ++interrupted;
        }
        k6120::RecoverReplace(dstWide);
        const long long found = GenerationOf(dst);
        ASSERT_GE(found, 0) << "iteration " << iteration << ": no complete content under the name";
        ASSERT_GE(found, current) << "iteration " << iteration << ": an older content came back";
        EXPECT_FALSE(fs::exists(dst.string() + ".tmp"));
        EXPECT_FALSE(fs::exists(dst.string() + ".bck"));
        current = found;
    }
    RecordProperty("interrupted", interrupted);
    EXPECT_GT(interrupted, 0) << "no kill landed inside a replacement";
    EXPECT_GT(current, ITERATIONS) << "the loop made progress";
}

TEST(CrashSafetyTest, FolderCopyOrDeletionKilledIsCompleteOrCleanedByTheListers)
{
    km7test::TempDir dir;
    fs::create_directories(dir / "src" / "data");
    for (int i = 0; i < 12; ++i) {
        km7test::WriteAllBytes(dir / "src" / "data" / ("Data_" + std::to_string(i) + ".bin"), Generation(static_cast<std::uint32_t>(i)));
    }
    km7test::WriteAllText(dir / "src" / "script", "project");
    fs::create_directories(dir / "disc");
    const std::wstring item = km7test::WidePath(dir / "disc" / "proj");
    const std::wstring source = km7test::WidePath(dir / "src");

    auto copyProject = [&] {
        return k6120::PrepDir(item, nullptr) == 0 && k6120::CopyDirContent(source, item, nullptr, nullptr) == 0 &&
               k6120::ValidateDir(item) == 0;
    };
    // How long one copy takes here, so that the kill moments spread over a whole operation.
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(copyProject());
    const auto spanUs = std::max<long long>(
        1000, 3 * std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin).count());

    std::mt19937 rng(815);
    int complete = 0;
    int cleaned = 0;
    for (int iteration = 0; iteration < 120; ++iteration) {
        // One copy (as the copiers run it) or one deletion, killed anywhere in it or after it.
        const bool copy = iteration % 3 != 2;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const bool ok = copy ? copyProject() : k6120::DeletePath(item, nullptr) == 0;
            if (!ok) {
                _exit(2);
            }
            pause();
            _exit(0);
        }
        // The random moment of the crash; this is not a wait for the child to reach a state.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long long>(0, spanUs)(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed with " << WEXITSTATUS(status);

        std::vector<k6120::FindData> list;
        ASSERT_EQ(k6120::ListProjectDirs(list, km7test::WidePath(dir / "disc"), L"script", L"*"), 0);
        EXPECT_FALSE(fs::exists(dir / "disc" / "proj" / "error.km7")) << "a marked folder survived the lister";
        if (list.empty()) {
            ++cleaned;
            continue;
        }
        ++complete;
        ASSERT_EQ(list.size(), 1u);
        // A listed project is the whole source, file for file.
        for (const auto& e : fs::recursive_directory_iterator(dir / "src")) {
            const fs::path copy = dir / "disc" / "proj" / fs::relative(e.path(), dir / "src");
            ASSERT_TRUE(fs::exists(copy)) << copy;
            if (e.is_regular_file()) {
                ASSERT_EQ(km7test::ReadAllBytes(copy), km7test::ReadAllBytes(e.path())) << copy;
            }
        }
        std::size_t copied = 0;
        for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(dir / "disc" / "proj")) {
            ++copied;
        }
        EXPECT_EQ(copied, 14u);
    }
    RecordProperty("complete", complete);
    RecordProperty("cleaned", cleaned);
    EXPECT_GT(complete, 0) << "no kill came after a finished copy";
    EXPECT_GT(cleaned, 0) << "no kill landed inside an operation";
}

}  // namespace
