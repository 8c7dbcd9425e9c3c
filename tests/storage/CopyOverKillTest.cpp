#include "DiscTestSupport.hpp"

#include "storage/DiscCopyJobs.hpp"
#include "storage/FileSteps.hpp"
#include "support/Python.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include "TestPaths.hpp"

namespace {

using namespace disctest;

// The content data/copy_over_kill_loop.py expects of generation g: "G%08d\n", then a pattern.
std::string Content(unsigned g, std::size_t size)
{
    char head[16];
    std::snprintf(head, sizeof head, "G%08u\n", g);
    std::string bytes(head);
    for (std::size_t i = 0; bytes.size() < size; ++i) {
        bytes.push_back(static_cast<char>((g * 7 + (i % 256) * 13) & 0xFF));
    }
    return bytes;
}

// The driver that copy_over_kill_loop.py starts and kills: with KM7_COPY_OVER_DIR set it copies
// generation after generation over dst/f and dst/d, printing "done g" after each; with
// KM7_COPY_OVER_RECOVER it only lists dst (the listing resolves what a kill left) and ends.
TEST(CopyOverDriver, CopyUntilKilled)
{
    const char* dir = std::getenv("KM7_COPY_OVER_DIR");
    if (dir == nullptr) {
        GTEST_SKIP() << "started by copy_over_kill_loop.py only";
    }
    const fs::path root(dir);
    const char* exchange = std::getenv("KM7_COPY_OVER_EXCHANGE");
    k6120::UseDirExchange(exchange == nullptr || std::string(exchange) != "0");
    fs::create_directories(root / "dst");
    if (std::getenv("KM7_COPY_OVER_RECOVER") != nullptr) {
        std::vector<k6120::FindData> list;
        k6120::ListEntriesCleaned(list, Wide(root / "dst"), L"*");
        return;
    }
    const char* firstText = std::getenv("KM7_COPY_OVER_FIRST");
    unsigned g = firstText != nullptr ? static_cast<unsigned>(std::strtoul(firstText, nullptr, 10)) : 1;
    // Bounded: the loop is killed long before.
    for (int round = 0; round < 100000; ++round, ++g) {
        WriteFile(root / "src" / "f", Content(g, 400000));
        WriteFile(root / "src" / "d" / "x", Content(g, 300000));
        WriteFile(root / "src" / "d" / "y", Content(g, 200000));
        WriteFile(root / "src" / "d" / "z", Content(g, 100000));
        k6120::CopierEx job(std::vector<k6120::CopyItem>{{Wide(root / "src" / "f"), Wide(root / "dst" / "f")},
                                                         {Wide(root / "src" / "d"), Wide(root / "dst" / "d")}},
                            false, nullptr);
        ASSERT_EQ(job.Run(), 0);
        std::printf("done %u\n", g);
        std::fflush(stdout);
    }
}

// kill -9 during copies over an existing file and folder: the old or the new content, always.
TEST(CopyOverKill, KilledCopiesLeaveTheOldOrTheNewContent)
{
    if (km7test::Python3().empty() || std::getenv("KM7_COPY_OVER_DIR") != nullptr) {
        GTEST_SKIP() << "no python";
    }
    km7test::TempDir dir;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command = km7test::Python3() + " '" + KM7_TEST_DATA_DIR + "/copy_over_kill_loop.py' '" + self +
                                "' '" + dir.Path().string() + "' 24";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
