#include "balancing/AdvBalancerModel.hpp"

#include "platform/WideText.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// A child process saves two generations of a project in turn and is killed with SIGKILL at a
// random moment; the next load must find one complete generation, never a cut or missing file.
namespace {

namespace fs = std::filesystem;

std::wstring W(const fs::path& p) { return platform::Utf8ToWide(p.string()); }

// Generation g: 40 + 30 g runs of 8 readings whose amplitude is g + 1; the folder stays.
void Fill(k6120::AdvBalancerModel& m, int g)
{
    m.TruncateRuns(0);
    for (std::uint32_t run = 0; run < static_cast<std::uint32_t>(40 + 30 * g); ++run) {
        for (std::uint32_t p = 0; p < 8; ++p) {
            m.SetReading(run, p, {0, static_cast<double>(g + 1), 10.0 * p, 25.0});
        }
    }
}

int GenerationIn(const fs::path& folder)
{
    k6120::AdvBalancerModel m;
    if (m.Load(W(folder)) != 0 || m.WasCutShort() || !m.HasRuns()) {
        return -1;
    }
    const int g = static_cast<int>(m.GetReading(0, 0).amplitude) - 1;
    if (g < 0 || g > 1 || m.GetRunCount() != static_cast<std::uint32_t>(40 + 30 * g)) {
        return -1;
    }
    for (std::uint32_t run = 0; run < m.GetRunCount(); ++run) {
        if (!m.IsRunDefined(run) || m.GetReading(run, 7).amplitude != g + 1) {
            return -1;
        }
    }
    return g;
}

TEST(AdvBalancerCrashSafetyTest, SaveKilledAtAnyMomentLeavesTheOldOrTheNewFile)
{
    km7test::TempDir dir;
    const fs::path folder = dir / "Projekt č. 1";
    k6120::AdvBalancerSettings settings;
    settings.planes = 4;
    settings.points = 8;
    settings.Normalize();
    k6120::AdvBalancerModel generations[2] = {k6120::AdvBalancerModel(settings), {}};
    Fill(generations[0], 0);
    ASSERT_EQ(generations[0].SaveAs(W(folder)), 0);
    generations[1] = generations[0];
    Fill(generations[1], 1);

    std::mt19937 rng(1414);
    int found[2] = {0, 0};
    for (int iteration = 0; iteration < 40; ++iteration) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            for (int i = 0; i < 100'000; ++i) {
                k6120::AdvBalancerModel m = generations[(i + iteration) % 2];
                if (m.Save() != 0) {
                    _exit(2);
                }
                const char c = 1;
                if (write(fds[1], &c, 1) != 1) {
                    _exit(1);
                }
            }
            _exit(0);
        }
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 20'000), 1) << "the child made no progress";
        // The random moment of the crash; this is not a wait for the child to reach a state.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed with " << WEXITSTATUS(status);

        const int g = GenerationIn(folder);
        ASSERT_GE(g, 0) << "iteration " << iteration << ": no complete project";
        ++found[g];
    }
    EXPECT_GT(found[0] + found[1], 0);
}

}  // namespace
