#include "online/OnlineQueue.hpp"

#include "online/OnlineQueueCfg.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include "TestPaths.hpp"

namespace {

// The queue driver that data/queue_kill_loop.py starts and kills: with KM7_QUEUE_DRIVER_DIR set
// it adopts the packet files of that folder, then pushes records numbered from
// KM7_QUEUE_DRIVER_SEQ (each: u32 length, u64 number, filler) and now and then sends and
// acknowledges a packet, until it is killed. With KM7_QUEUE_DRIVER_ADOPT_ONLY it only adopts and
// ends. Without the variables it does nothing.
TEST(OnlineQueueDriver, PushAndPopUntilKilled)
{
    const char* folder = std::getenv("KM7_QUEUE_DRIVER_DIR");
    if (folder == nullptr) {
        GTEST_SKIP() << "started by queue_kill_loop.py only";
    }
    OnlineQueueCfg& cfg = GetOnlineQueueCfg();
    cfg.optimalPacket = 3000;
    cfg.memoryPackets = 0;
    cfg.filePackets = 200;
    cfg.reportingInterval = 86400;
    OnlineQueue queue(true, km7test::WidePath(folder));
    if (std::getenv("KM7_QUEUE_DRIVER_ADOPT_ONLY") != nullptr) {
        return;
    }
    const char* seqText = std::getenv("KM7_QUEUE_DRIVER_SEQ");
    std::uint64_t seq = seqText != nullptr ? std::strtoull(seqText, nullptr, 10) : 0;
    std::vector<std::uint8_t> bytes;
    bool noCurrent = false;
    bool lost = false;
    // Bounded: the loop is killed long before.
    for (int i = 0; i < 2000000; ++i, ++seq) {
        std::vector<std::uint8_t> record(100 + seq % 400, static_cast<std::uint8_t>(seq));
        const auto length = static_cast<std::uint32_t>(record.size() - 4);
        std::memcpy(record.data(), &length, 4);
        std::memcpy(record.data() + 4, &seq, 8);
        queue.Push(record);
        if (i % 12 == 11) {
            queue.PopFront(bytes, noCurrent, lost);
            queue.Return();
        }
    }
}

// kill -9 during pushes and pops, each followed by a restart: the files come back as
// file.packet.0…k in the old order, holding whole records only.
TEST(OnlineQueueKill, RestartAfterKillKeepsOrderAndWholeRecords)
{
    const char* python = "/usr/bin/python3";
    if (!std::filesystem::exists(python) || std::getenv("KM7_QUEUE_DRIVER_DIR") != nullptr) {
        GTEST_SKIP() << "no python";
    }
    km7test::TempDir dir;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = std::string(python) + " '" + KM7_TEST_DATA_DIR + "/queue_kill_loop.py' '" + self +
                                "' '" + (dir.Path() / "queue").string() + "' 12";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
