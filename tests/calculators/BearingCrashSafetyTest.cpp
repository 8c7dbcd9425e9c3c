#include "calculators/BearingDatabase.hpp"
#include "platform/WideText.hpp"
#include "storage/FileSteps.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// A child process converts text lists into the catalogue in a loop and is killed with SIGKILL
// at a random moment; the catalogue must then be one complete generation, never a cut file.
namespace {

namespace fs = std::filesystem;

std::wstring W(const fs::path& p) { return platform::Utf8ToWide(p.string()); }

// Generation g: 150 + 100 g bearings named "G<g>-<k>".
std::string ListOf(int g)
{
    std::string text;
    for (int k = 0; k < 150 + 100 * g; ++k) {
        text += std::to_string(k) + ";\"G" + std::to_string(g) + "-" + std::to_string(k) + "\";8;7,938;33,5;0;0;0;0;0;0\n";
    }
    return text;
}

// The generation a catalogue holds, or -1 when it is no complete one.

int GenerationOf(const fs::path& catalogue)
{
    k6120::BearingDatabase db;
    if (!db.Load(W(catalogue)) || db.records.empty()) {
        return -1;
    }
    const int g = db.records[0].name[1] - u'0';
    if (g < 0 || g > 1 || db.records.size() != static_cast<std::size_t>(150 + 100 * g)) {
        return -1;
    }
    const std::u16string prefix = u"G" + std::u16string(1, static_cast<char16_t>(u'0' + g)) + u"-";
    for (const k6120::BearingRecord& r : db.records) {
        if (r.name.compare(0, prefix.size(), prefix) != 0) {
            return -1;
        }
    }
    return g;
}

TEST(BearingCrashSafetyTest, ImportKilledAtAnyMomentLeavesACompleteCatalogue)
{
    km7test::TempDir dir;
    const fs::path catalogue = dir / "bdx01.km7";
    const fs::path lists[2] = {dir / "list0.csv", dir / "list1.csv"};
    km7test::WriteAllText(lists[0], ListOf(0));
    km7test::WriteAllText(lists[1], ListOf(1));
    std::wstring message;
    ASSERT_TRUE(k6120::BearDtbReader::ImportText(W(lists[0]), W(catalogue), message));

    std::mt19937 rng(2718);
    int found[2] = {0, 0};
    for (int iteration = 0; iteration < 60; ++iteration) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            for (int i = 0; i < 100'000; ++i) {
                std::wstring report;
                if (!k6120::BearDtbReader::ImportText(W(lists[(i + iteration) % 2]), W(catalogue), report)) {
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
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed with " << WEXITSTATUS(status);

        // What the next start does before it loads the catalogue.
        k6120::RecoverReplace(W(catalogue));
        const int g = GenerationOf(catalogue);
        ASSERT_GE(g, 0) << "iteration " << iteration << ": no complete catalogue";
        ++found[g];
    }
    EXPECT_GT(found[0] + found[1], 0);
}

}  // namespace
