#include "storage/FileErrorCode.hpp"

#include "ProjectFixtures.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// A child process edits and saves a project in a loop and is killed with SIGKILL at a random
// moment. The project must then open, and hold every measurement of the last save the child
// reported as done (or of the one after it), never a shorter or cut tree.
namespace {

namespace fs = std::filesystem;
using namespace k6120;

constexpr std::int32_t POINT = 3;
constexpr std::size_t WINDOW = 40;

int SequenceOf(const MeasDefinition& r) { return std::stoi(std::string(r.Name().substr(1))); }

// The child: measurements "s<k>" under the point, the oldest dropped beyond the window; after
// each save the sequence number goes to the pipe.
[[noreturn]] void EditAndSaveForever(const std::wstring& folder, int pipeOut)
{
    ProjectAnalyser project;
    if (project.Open(folder, L"p", true) != 0) {
        _exit(2);
    }
    const auto children = project.FindChildren(POINT);
    int next = children.empty() ? 0 : SequenceOf(*children.back()) + 1;
    for (;; ++next) {
        const std::string name = "s" + std::to_string(next);
        MeasDefinition* created = nullptr;
        if (project.InsertItem(POINT, -1, name, 0, false, &created) != 0) {
            _exit(3);
        }
        const auto now = project.FindChildren(POINT);
        if (now.size() > WINDOW && project.DeleteItem(POINT, static_cast<std::int32_t>(now.front()->id)) != 0) {
            _exit(4);
        }
        if (project.Save() != 0) {
            _exit(5);
        }
        if (write(pipeOut, &next, sizeof next) != static_cast<ssize_t>(sizeof next)) {
            _exit(6);
        }
    }
}

TEST(ProjectCrashSafetyTest, SaveKilledAtAnyMomentLeavesTheLastSavedTree)
{
    km7test::TempDir dir;
    ASSERT_EQ(CreateAnalyserProject(dir.Wide(), L"p", km7projtest::MakeRoot()), 0);
    {
        ProjectAnalyser project;
        ASSERT_EQ(project.Open(dir.Wide(), L"p"), 0);
        MeasDefinition* node = nullptr;
        ASSERT_EQ(project.InsertItem(1, -1, "M", 0, true, &node), 0);
        ASSERT_EQ(project.InsertItem(2, -1, "P", 0, true, &node), 0);
        ASSERT_EQ(node->id, static_cast<std::uint32_t>(POINT));
        ASSERT_EQ(project.Save(), 0);
    }

    std::mt19937 rng(4711);
    int lastReported = -1;
    for (int iteration = 0; iteration < 40; ++iteration) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            EditAndSaveForever(dir.Wide(), fds[1]);
        }
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 20'000), 1) << "the child made no progress";
        // The random moment of the crash; this is not a wait for the child to reach a state.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        int reported = 0;
        while (read(fds[0], &reported, sizeof reported) == static_cast<ssize_t>(sizeof reported)) {
            lastReported = reported;
        }
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed with " << WEXITSTATUS(status);

        ProjectAnalyser project;
        ASSERT_EQ(project.Open(dir.Wide(), L"p"), 0) << "iteration " << iteration;
        const auto children = project.FindChildren(POINT);
        ASSERT_FALSE(children.empty());
        const int newest = SequenceOf(*children.back());
        EXPECT_TRUE(newest == lastReported || newest == lastReported + 1)
            << "iteration " << iteration << ": newest " << newest << ", reported " << lastReported;
        // One unbroken run of measurements, as the child left it after a save.
        const int oldest = SequenceOf(*children.front());
        EXPECT_EQ(static_cast<int>(children.size()), newest - oldest + 1);
        EXPECT_LE(children.size(), WINDOW);
        lastReported = newest;
    }
    // Every child saved at least once before it was killed (more on a quiet machine); the first
    // save is number 0.
    EXPECT_GE(lastReported, 39);
}

}  // namespace
