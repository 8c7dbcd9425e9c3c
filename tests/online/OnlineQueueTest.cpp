#include "online/OnlineQueue.hpp"

#include "online/OnlineQueueCfg.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "utils/Logger.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <mutex>
#include <numeric>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A queued record: u32 length of what follows, u64 sequence number, filler.
std::vector<std::uint8_t> Record(std::uint64_t seq, std::size_t size)
{
    std::vector<std::uint8_t> record(size, static_cast<std::uint8_t>(seq));
    const auto length = static_cast<std::uint32_t>(size - 4);
    std::memcpy(record.data(), &length, 4);
    if (size >= 12) {
        std::memcpy(record.data() + 4, &seq, 8);
    }
    return record;
}

// The sequence numbers of the whole records of a packet's bytes.
std::vector<std::uint64_t> Sequences(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint64_t> seqs;
    std::size_t at = 0;
    while (at + 12 <= bytes.size()) {
        std::uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at, 4);
        std::uint64_t seq = 0;
        std::memcpy(&seq, bytes.data() + at + 4, 8);
        seqs.push_back(seq);
        at += 4 + length;
    }
    EXPECT_EQ(at, bytes.size());
    return seqs;
}

std::size_t OpenFilesIn(const fs::path& folder);

class OnlineQueueTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetOnlineQueueCfgForTest();
        ResetAppLogForTest();
        appLog.SetLevel(1);
        appLog.Open(km7test::WidePath(m_dir / "log" / "app.log"), 100000, 2);
        m_folder = m_dir / "queue";
    }
    void TearDown() override
    {
        ResetAppLogForTest();
        ResetOnlineQueueCfgForTest();
    }

    void Configure(std::uint32_t limit, std::uint32_t memoryPackets, std::uint32_t filePackets)
    {
        OnlineQueueCfg& cfg = GetOnlineQueueCfg();
        cfg.optimalPacket = limit;
        cfg.memoryPackets = memoryPackets;
        cfg.filePackets = filePackets;
    }

    std::unique_ptr<OnlineQueue> MakeQueue(bool dataLogger = false)
    {
        return std::make_unique<OnlineQueue>(dataLogger, km7test::WidePath(m_folder));
    }

    void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        fs::create_directories(m_folder);
        std::ofstream out(m_folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<std::string> QueueFiles() const
    {
        std::vector<std::string> names;
        if (fs::exists(m_folder)) {
            for (const auto& entry : fs::directory_iterator(m_folder)) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The files that hold readings: not the empty spare a queue makes ahead for its next file
    // packet (a start deletes it, a normal end too).
    std::vector<std::string> PacketFiles() const
    {
        std::vector<std::string> names = QueueFiles();
        std::erase_if(names, [this](const std::string& name) { return fs::file_size(m_folder / name) == 0; });
        return names;
    }

    std::size_t LogCount(const std::string& text) const
    {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(m_dir / "log")) {
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                count += line.find(text) != std::string::npos ? 1 : 0;
            }
        }
        return count;
    }

    // Pops and returns every packet; the sequence numbers in the order received.
    static std::vector<std::uint64_t> Drain(OnlineQueue& queue)
    {
        std::vector<std::uint64_t> seqs;
        std::vector<std::uint8_t> bytes;
        bool noCurrent = false;
        bool lost = false;
        for (int guard = 0; guard < 10000; ++guard) {
            queue.PopFront(bytes, noCurrent, lost);
            if (bytes.empty()) {
                break;
            }
            const auto got = Sequences(bytes);
            seqs.insert(seqs.end(), got.begin(), got.end());
            queue.Return();
        }
        // The files of returned packets go on a thread of their own.
        queue.SettleFileRemovals();
        return seqs;
    }

    km7test::TempDir m_dir;
    fs::path m_folder;
};

static std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// file.packet.7, file.packet.12 and notes.txt: the packets become 0 and 1 in their order, the
// foreign, empty, unnumbered entries and sub-folders go, and the next file packet is number 2.
TEST_F(OnlineQueueTest, StartAdoptsPacketFilesInNumberOrder)
{
    Configure(1000, 0, 200);
    WriteFile("file.packet.12", Record(2, 40));
    WriteFile("file.packet.7", Concat({Record(0, 40), Record(1, 40)}));
    WriteFile("notes.txt", Record(9, 40));
    WriteFile("file.packet.3", {});
    WriteFile("file.packet.99999999999999999999", Record(9, 40));
    fs::create_directories(m_folder / "sub.5");
    WriteFile("sub.5/file.packet.1", Record(9, 40));

    auto queue = MakeQueue(true);
    EXPECT_EQ(QueueFiles(), (std::vector<std::string>{"file.packet.0", "file.packet.1"}));
    EXPECT_EQ(queue->TotalSize(), 120U);
    EXPECT_TRUE(queue->TotalsText().ends_with(L"ok"));

    queue->Push(Record(3, 40));
    EXPECT_EQ(PacketFiles(), (std::vector<std::string>{"file.packet.0", "file.packet.1", "file.packet.2"}));
    // The next file packet's file is made ahead, empty.
    EXPECT_EQ(QueueFiles().back(), "file.packet.3");

    std::vector<std::uint8_t> bytes;
    bool noCurrent = true;
    bool lost = true;
    queue->PopFront(bytes, noCurrent, lost);
    EXPECT_EQ(Sequences(bytes), (std::vector<std::uint64_t>{0, 1}));
    EXPECT_FALSE(noCurrent);
    EXPECT_FALSE(lost);
    queue->Return();
    queue->SettleFileRemovals();
    EXPECT_FALSE(fs::exists(m_folder / "file.packet.0"));
    EXPECT_EQ(Drain(*queue), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_TRUE(PacketFiles().empty());
    queue.reset();
    EXPECT_TRUE(QueueFiles().empty());
}

// An acknowledged packet's file is marked before it is deleted: one that a crash left behind is
// deleted at the next start, never sent again, and its neighbours keep their order.
TEST_F(OnlineQueueTest, AFileReleasedBeforeACrashIsNotSentAgain)
{
    Configure(1000, 0, 200);
    auto released = Record(0, 40);
    for (int k = 0; k < 4; ++k) {
        released[static_cast<std::size_t>(k)] = 0xFF;
    }
    WriteFile("file.packet.3", released);
    WriteFile("file.packet.4", Record(1, 40));
    auto queue = MakeQueue(true);
    EXPECT_EQ(QueueFiles(), (std::vector<std::string>{"file.packet.0"}));
    EXPECT_EQ(Drain(*queue), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(LogCount("cut from"), 0U);

}

// Queued readings are the owner's and its group's only: the files of file packets and the files
// memory packets are written to at the end, whatever the umask.
TEST_F(OnlineQueueTest, PacketFilesAreReadableByOwnerAndGroupOnly)
{
    const mode_t saved = ::umask(0);
    Configure(1000, 1, 200);
    {
        auto queue = MakeQueue(false);
        queue->Push(Record(0, 40));    // a memory packet, written out at the end
        queue->Push(Record(1, 2000));  // at least the limit: a file packet
    }
    ::umask(saved);
    const std::vector<std::string> files = QueueFiles();
    ASSERT_EQ(files.size(), 2U);
    for (const std::string& name : files) {
        struct stat st {};
        ASSERT_EQ(::stat((m_folder / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640U) << name;
    }
}

// Packet files taken over at the start become the owner's and its group's only, whatever mode they
// came with, before any later packet can reuse them. A link in the folder is no packet: it goes,
// and the file it points to is neither sent nor marked.
TEST_F(OnlineQueueTest, TakenOverFilesBecomeOwnerAndGroupOnly)
{
    Configure(1000, 0, 200);
    WriteFile("file.packet.4", Record(0, 40));
    WriteFile("file.packet.9", Record(1, 40));
    fs::permissions(m_folder / "file.packet.4", static_cast<fs::perms>(0644));
    fs::permissions(m_folder / "file.packet.9", static_cast<fs::perms>(0666));
    const fs::path outside = m_dir / "outside";
    {
        std::ofstream out(outside, std::ios::binary);
        const auto record = Record(7, 40);
        out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    fs::permissions(outside, static_cast<fs::perms>(0644));
    fs::create_symlink(outside, m_folder / "file.packet.6");
    const auto before = km7test::ReadAllBytes(outside);

    auto queue = MakeQueue(true);
    EXPECT_EQ(QueueFiles(), (std::vector<std::string>{"file.packet.0", "file.packet.1"}));
    for (const std::string& name : QueueFiles()) {
        EXPECT_EQ(static_cast<unsigned>(fs::status(m_folder / name).permissions()) & 0777U, 0640U) << name;
    }
    EXPECT_EQ(Drain(*queue), (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(static_cast<unsigned>(fs::status(outside).permissions()) & 0777U, 0644U);
    EXPECT_EQ(km7test::ReadAllBytes(outside), before);
}

// A drain leaves no handle and no file of its released packets behind: they wait while packets
// are sent (a later packet may reuse one), and go once the queue is empty.
TEST_F(OnlineQueueTest, ADrainLeavesNoReleasedFileOpen)
{
    constexpr std::uint64_t COUNT = PacketFileRemover::KEPT_OPEN + 72;
    Configure(100, 0, static_cast<std::uint32_t>(COUNT + 10));
    auto queue = MakeQueue(true);
    for (std::uint64_t seq = 0; seq < COUNT; ++seq) {
        queue->Push(Record(seq, 100));  // one full packet each
    }
    std::vector<std::uint8_t> bytes;
    bool noCurrent = false;
    bool lost = false;
    std::uint64_t sent = 0;
    for (;; ++sent) {
        queue->PopFront(bytes, noCurrent, lost);
        if (bytes.empty()) {
            break;
        }
        queue->Return();
    }
    EXPECT_EQ(sent, COUNT);
    // Bounded wait for the remover's thread; only the spare (the next packet's empty file) stays.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((OpenFilesIn(m_folder) > 1 || QueueFiles().size() > 1) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LE(OpenFilesIn(m_folder), 1U);
    EXPECT_TRUE(PacketFiles().empty());
    EXPECT_LE(QueueFiles().size(), 1U);
    EXPECT_EQ(queue->KeptFileCount(), 0U);
}

// A file cut by a power loss is sent up to its last whole record; one without any goes.
TEST_F(OnlineQueueTest, TornPacketFilesAreCutAfterTheLastWholeRecord)
{
    Configure(1000, 0, 200);
    auto torn = Concat({Record(0, 40), Record(1, 300)});
    torn.resize(40 + 120);
    WriteFile("file.packet.1", torn);
    auto partial = Record(5, 40);
    partial.resize(3);
    WriteFile("file.packet.2", partial);
    WriteFile("file.packet.3", Concat({Record(2, 50), Record(3, 70)}));

    auto queue = MakeQueue(true);
    EXPECT_EQ(QueueFiles(), (std::vector<std::string>{"file.packet.0", "file.packet.1"}));
    EXPECT_EQ(fs::file_size(m_folder / "file.packet.0"), 40U);
    EXPECT_EQ(Drain(*queue), (std::vector<std::uint64_t>{0, 2, 3}));
    EXPECT_EQ(LogCount("cut from 160 to 40 bytes"), 1U);
}

TEST_F(OnlineQueueTest, MoreFilesThanFilePacketsGrowTheFilePool)
{
    Configure(1000, 1, 2);
    for (int i = 0; i < 5; ++i) {
        WriteFile("file.packet." + std::to_string(10 + i), Record(static_cast<std::uint64_t>(i), 20));
    }
    auto queue = MakeQueue();
    EXPECT_EQ(queue->FullCount(), 5U);
    EXPECT_NE(queue->TotalsText().find(L"totalFile = 5"), std::wstring::npos);
    EXPECT_EQ(Drain(*queue), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
}

// Where a record goes: a memory packet stays below its limit, a record of at least the limit
// takes a file packet, a file packet below the limit takes any record.
TEST_F(OnlineQueueTest, RecordsFillPacketsUpToTheLimit)
{
    Configure(100, 2, 5);
    auto queue = MakeQueue();
    queue->Push(Record(0, 60));
    queue->Push(Record(1, 40));  // 60 + 40 reaches 100: next packet
    EXPECT_EQ(queue->FullCount(), 1U);
    EXPECT_EQ(queue->TotalSize(), 100U);
    EXPECT_TRUE(QueueFiles().empty());

    queue->Push(Record(2, 150));  // at least the limit: a new file packet, full after it
    EXPECT_EQ(queue->FullCount(), 2U);
    EXPECT_EQ(PacketFiles(), std::vector<std::string>{"file.packet.0"});
    queue->Push(Record(3, 30));  // the full file packet refuses: the next is a memory packet
    EXPECT_EQ(queue->FullCount(), 3U);
    EXPECT_EQ(Drain(*queue), (std::vector<std::uint64_t>{0, 1, 2, 3}));

    auto logger = MakeQueue(true);
    logger->Push(Record(4, 30));
    logger->Push(Record(5, 150));  // a file packet below the limit takes it
    EXPECT_EQ(logger->FullCount(), 0U);
    EXPECT_EQ(logger->TotalSize(), 180U);
    EXPECT_EQ(Drain(*logger), (std::vector<std::uint64_t>{4, 5}));
}

TEST_F(OnlineQueueTest, PopFrontResendsUntilReturned)
{
    Configure(1000, 2, 2);
    auto queue = MakeQueue();
    std::vector<std::uint8_t> bytes{1};
    bool noCurrent = false;
    bool lost = true;
    queue->PopFront(bytes, noCurrent, lost);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(noCurrent);
    EXPECT_FALSE(lost);

    queue->Push(Record(0, 50));
    queue->PopFront(bytes, noCurrent, lost);
    const auto first = bytes;
    EXPECT_TRUE(noCurrent);
    queue->Push(Record(1, 50));
    queue->PopFront(bytes, noCurrent, lost);
    EXPECT_EQ(bytes, first);
    EXPECT_FALSE(noCurrent);
    EXPECT_EQ(queue->TotalSize(), 50U);  // the sending packet does not count
    queue->Return();
    EXPECT_EQ(Drain(*queue), std::vector<std::uint64_t>{1});
}

// Exhausted pools lose records: the first loss is logged at once, later ones after 1000000 more
// bytes; a successful push starts over.
TEST_F(OnlineQueueTest, LossesAreCountedAndLoggedAtThresholds)
{
    Configure(1000, 1, 0);
    auto queue = MakeQueue();
    queue->Push(Record(0, 900));
    queue->Push(Record(1, 900));  // no second packet: lost
    EXPECT_EQ(LogCount("OnlineQueue: memory lost 900 bytes"), 1U);
    for (int i = 0; i < 1111; ++i) {
        queue->Push(Record(2, 900));  // 999,900 bytes: below the next threshold
    }
    EXPECT_EQ(LogCount("OnlineQueue: memory lost"), 1U);
    queue->Push(Record(3, 900));
    EXPECT_EQ(LogCount("OnlineQueue: memory lost 1000800 bytes"), 1U);

    std::vector<std::uint8_t> bytes;
    bool noCurrent = false;
    bool lost = false;
    queue->PopFront(bytes, noCurrent, lost);
    EXPECT_TRUE(lost);
    queue->Return();
    queue->Push(Record(4, 900));
    queue->Push(Record(5, 900));
    EXPECT_EQ(LogCount("OnlineQueue: memory lost 900 bytes"), 2U);
    queue->PopFront(bytes, noCurrent, lost);
    EXPECT_TRUE(lost);
    queue->PopFront(bytes, noCurrent, lost);
    EXPECT_FALSE(lost);
}

// A folder that cannot be made loses the record, counted and logged; nothing breaks.
TEST_F(OnlineQueueTest, UnwritableFolderLosesRecords)
{
    Configure(100, 0, 5);
    km7test::WriteAllText(m_dir / "plain", "a file, not a folder");
    m_folder = m_dir / "plain" / "queue";
    auto queue = MakeQueue(true);
    queue->Push(Record(0, 40));
    std::vector<std::uint8_t> bytes;
    bool noCurrent = false;
    bool lost = false;
    queue->PopFront(bytes, noCurrent, lost);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(lost);
    EXPECT_EQ(LogCount("OnlineQueue: could not create directory"), 1U);
    EXPECT_EQ(LogCount("OnlineQueue: memory lost 40 bytes"), 1U);
    EXPECT_TRUE(queue->TotalsText().ends_with(L"ok"));
}

// Memory packets outlive the queue as files, in queue order, ahead of what comes next.
TEST_F(OnlineQueueTest, DestroyedQueueLeavesItsPacketsAsFiles)
{
    Configure(100, 3, 1);
    {
        auto queue = MakeQueue();
        for (std::uint64_t i = 0; i < 4; ++i) {
            queue->Push(Record(i, 60));  // memory packets 0, 1, 2 (one record each), then the file packet
        }
        queue->Push(Record(4, 150));  // the file packet is below its limit: appended
        queue->Push(Record(5, 60));   // no packet left: lost
        std::vector<std::uint8_t> bytes;
        bool noCurrent = false;
        bool lost = false;
        queue->PopFront(bytes, noCurrent, lost);  // record 0 out, not acknowledged
        EXPECT_EQ(Sequences(bytes), std::vector<std::uint64_t>{0});
    }
    EXPECT_EQ(QueueFiles().size(), 4U);
    Configure(100, 3, 10);
    auto queue = MakeQueue();
    EXPECT_EQ(QueueFiles(), (std::vector<std::string>{"file.packet.0", "file.packet.1", "file.packet.2",
                                                      "file.packet.3"}));
    queue->Push(Record(6, 60));
    EXPECT_EQ(Drain(*queue), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 6}));
}

// The file of the next file packet is made ahead, outside the queue's lock: it is empty, counts
// as free, is the next packet's file under the next number, and goes when the queue ends.
TEST_F(OnlineQueueTest, TheSpareFileIsTheNextFilePacket)
{
    Configure(100, 0, 10);
    {
        auto queue = MakeQueue(true);
        queue->Push(Record(0, 100));  // file packet 0, full after it
        EXPECT_EQ(QueueFiles(), (std::vector<std::string>{"file.packet.0", "file.packet.1"}));
        EXPECT_EQ(fs::file_size(m_folder / "file.packet.1"), 0U);
        EXPECT_NE(queue->TotalsText().find(L"free = 9"), std::wstring::npos) << queue->TotalsText();
        EXPECT_TRUE(queue->TotalsText().ends_with(L"ok"));
        queue->Push(Record(1, 100));  // into the spare
        queue->Push(Record(2, 100));
        EXPECT_EQ(PacketFiles(), (std::vector<std::string>{"file.packet.0", "file.packet.1", "file.packet.2"}));
        EXPECT_EQ(fs::file_size(m_folder / "file.packet.3"), 0U);
        std::vector<std::uint8_t> bytes;
        bool noCurrent = false;
        bool lost = false;
        queue->PopFront(bytes, noCurrent, lost);
        EXPECT_EQ(Sequences(bytes), std::vector<std::uint64_t>{0});
        queue->Return();
    }
    // The end leaves the packets, not the spare.
    EXPECT_EQ(QueueFiles(), (std::vector<std::string>{"file.packet.1", "file.packet.2"}));
    auto queue = MakeQueue(true);
    queue->Push(Record(3, 100));
    EXPECT_EQ(Drain(*queue), (std::vector<std::uint64_t>{1, 2, 3}));
}

// A released file is reused for a later packet: renamed to the next number and cut to its release
// mark, which the first record replaces last. What a crash leaves at any of these points (a copy
// of the folder, as a kill leaves it) gives back exactly the readings not acknowledged.
TEST_F(OnlineQueueTest, AReusedFileHoldsNoReleasedReadings)
{
    Configure(100, 0, 20);
    auto queue = MakeQueue(true);
    auto restartOnCopy = [this](const std::string& name) {
        const fs::path copy = m_dir / name;
        fs::copy(m_folder, copy);
        OnlineQueue restarted(true, km7test::WidePath(copy));
        return Drain(restarted);
    };
    queue->Push(Record(0, 100));
    queue->Push(Record(1, 100));
    std::vector<std::uint8_t> bytes;
    bool noCurrent = false;
    bool lost = false;
    queue->PopFront(bytes, noCurrent, lost);
    EXPECT_EQ(Sequences(bytes), std::vector<std::uint64_t>{0});
    queue->Return();
    EXPECT_EQ(restartOnCopy("released"), (std::vector<std::uint64_t>{1}));

    queue->Push(Record(2, 100));  // the spare made now is file 0's file
    EXPECT_FALSE(fs::exists(m_folder / "file.packet.0"));
    // Marked, with record 0's old bytes still after the mark.
    const auto spare = km7test::ReadAllBytes(m_folder / "file.packet.3");
    ASSERT_EQ(spare.size(), 100U);
    EXPECT_EQ(std::vector<unsigned char>(spare.begin(), spare.begin() + 4),
              (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(restartOnCopy("spare"), (std::vector<std::uint64_t>{1, 2}));

    queue->Push(Record(3, 100));  // into the reused file, over the old record
    EXPECT_EQ(Sequences(km7test::ReadAllBytes(m_folder / "file.packet.3")), std::vector<std::uint64_t>{3});
    EXPECT_EQ(restartOnCopy("reused"), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(Drain(*queue), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_TRUE(queue->TotalsText().ends_with(L"ok"));
}

// The handles the queue holds in its folder.
std::size_t OpenFilesIn(const fs::path& folder)
{
    std::size_t count = 0;
    const std::string prefix = fs::canonical(folder).string() + "/";
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(entry.path(), ec);
        count += !ec && target.string().starts_with(prefix) ? 1 : 0;
    }
    return count;
}

// Full file packets keep their files open for their hand-out, but a long backlog does not hold a
// handle for every packet: those behind the first OPEN_FULL_FILES are closed and opened again when
// their turn comes, and everything still comes out whole and in order.
TEST_F(OnlineQueueTest, ALongBacklogKeepsFewFilesOpen)
{
    constexpr std::uint64_t COUNT = OnlineQueue::OPEN_FULL_FILES + 40;
    Configure(100, 0, static_cast<std::uint32_t>(COUNT + 10));
    auto queue = MakeQueue(true);
    std::vector<std::uint64_t> pushed;
    for (std::uint64_t seq = 0; seq < COUNT; ++seq) {
        queue->Push(Record(seq, 100));  // one full packet each
        pushed.push_back(seq);
    }
    ASSERT_EQ(queue->FullCount(), COUNT - 1);
    // The open full packets, the current packet and the spare.
    EXPECT_LE(OpenFilesIn(m_folder), OnlineQueue::OPEN_FULL_FILES + 2);
    EXPECT_GE(OpenFilesIn(m_folder), OnlineQueue::OPEN_FULL_FILES);
    EXPECT_EQ(Drain(*queue), pushed);
    EXPECT_TRUE(queue->TotalsText().ends_with(L"ok"));
    EXPECT_TRUE(PacketFiles().empty());
}

// A reused file is not cut when it becomes a spare: its first record overwrites the old bytes and
// cuts off what lies beyond. Here the old packet held two whole records and the new first record
// is as long as one of them, so an old whole record would follow it if the cut were missing.
TEST_F(OnlineQueueTest, AShortFirstRecordInAReusedFileCutsTheOldRecords)
{
    Configure(100, 0, 20);
    auto queue = MakeQueue(true);
    auto restartOnCopy = [this](const std::string& name) {
        const fs::path copy = m_dir / name;
        fs::copy(m_folder, copy);
        OnlineQueue restarted(true, km7test::WidePath(copy));
        return Drain(restarted);
    };
    queue->Push(Record(0, 50));
    queue->Push(Record(1, 50));  // packet 0 full: records 0 and 1
    queue->Push(Record(2, 50));
    std::vector<std::uint8_t> bytes;
    bool noCurrent = false;
    bool lost = false;
    queue->PopFront(bytes, noCurrent, lost);
    ASSERT_EQ(Sequences(bytes), (std::vector<std::uint64_t>{0, 1}));
    queue->Return();  // file 0 kept for reuse
    queue->Push(Record(3, 50));
    queue->Push(Record(4, 50));  // the spare made now is file 0's file, records 0 and 1 still in it
    queue->Push(Record(5, 50));
    EXPECT_EQ(restartOnCopy("spare"), (std::vector<std::uint64_t>{2, 3, 4, 5}));
    queue->Push(Record(6, 50));  // the first record of the reused file
    EXPECT_EQ(restartOnCopy("reused"), (std::vector<std::uint64_t>{2, 3, 4, 5, 6}));
    queue->Push(Record(7, 50));
    EXPECT_EQ(Drain(*queue), (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(queue->TotalsText().ends_with(L"ok"));
}

// Packets are taken in number order while another thread makes spares: a spare being made holds
// the next number, so a take waits for it instead of passing it.
TEST(OnlineQueuePool, SparesKeepTheNumberOrder)
{
    km7test::TempDir dir;
    OnlineQueuePacketPool pool(false, 4, km7test::WidePath(dir.Path() / "p."), 100);
    EXPECT_TRUE(pool.PrepareSpare());
    EXPECT_FALSE(pool.PrepareSpare());  // one spare at a time
    EXPECT_EQ(pool.FreeCount(), 4U);
    OnlineQueuePacket* first = pool.Take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OnlineQueue::PacketNumber(first->GetName()), 0U);
    first->Clear();
    pool.Release(first);

    std::atomic<bool> done{false};
    std::thread maker([&] {
        while (!done) {
            pool.PrepareSpare();
        }
    });
    std::uint64_t last = 0;
    bool ordered = true;
    for (int i = 0; i < 2000; ++i) {
        OnlineQueuePacket* packet = pool.Take();
        if (packet == nullptr) {
            continue;
        }
        const std::uint64_t number = OnlineQueue::PacketNumber(packet->GetName());
        ordered = ordered && number > last;
        last = number;
        packet->Clear();
        pool.Release(packet);
    }
    done = true;
    maker.join();
    EXPECT_TRUE(ordered);
    pool.DropSpare();
    EXPECT_EQ(pool.FreeCount(), 4U);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// Two services popping and returning while producers push: every packet is read whole.
TEST_F(OnlineQueueTest, ConcurrentPopAndReturn)
{
    Configure(2000, 4, 4);
    auto queue = MakeQueue();
    std::atomic<bool> done{false};
    std::atomic<int> badPackets{0};
    auto consumer = [&] {
        std::vector<std::uint8_t> bytes;
        bool noCurrent = false;
        bool lost = false;
        while (!done) {
            queue->PopFront(bytes, noCurrent, lost);
            std::size_t at = 0;
            while (at + 4 <= bytes.size()) {
                std::uint32_t length = 0;
                std::memcpy(&length, bytes.data() + at, 4);
                at += 4 + length;
            }
            if (at != bytes.size()) {
                ++badPackets;
            }
            queue->Return();
        }
    };
    std::thread a(consumer);
    std::thread b(consumer);
    for (std::uint64_t i = 0; i < 20000; ++i) {
        queue->Push(Record(i, 100 + i % 200));
    }
    done = true;
    a.join();
    b.join();
    EXPECT_EQ(badPackets, 0);
    EXPECT_TRUE(queue->TotalsText().ends_with(L"ok"));
}

// Producers pushing while both services take and acknowledge packets by number, the packet being
// filled included: every record arrives once, whole, and in its producer's order.
TEST_F(OnlineQueueTest, ProducersAndServicesTogetherDeliverEachRecordOnce)
{
    constexpr std::uint64_t PER_PRODUCER = 4000;
    constexpr std::uint64_t SECOND = 1000000;
    Configure(1000, 4, 20000);
    auto queue = MakeQueue();
    OnlinePacketSource& source = *queue;
    std::atomic<int> producing{2};
    std::atomic<bool> anyLost{false};
    std::mutex lock;
    std::vector<std::uint64_t> received;
    auto consumer = [&] {
        std::vector<std::uint8_t> bytes;
        bool noCurrent = false;
        bool lost = false;
        for (;;) {
            const bool last = producing == 0;
            std::uint64_t id = 0;
            source.PopFront(bytes, noCurrent, lost, id);
            anyLost = anyLost || lost;
            if (bytes.empty()) {
                if (last) {
                    return;
                }
                continue;
            }
            // Both may hold the same packet; it counts for the one whose acknowledgement releases it.
            std::lock_guard guard(lock);
            if (source.Return(id)) {
                const auto seqs = Sequences(bytes);
                received.insert(received.end(), seqs.begin(), seqs.end());
            }
        }
    };
    auto producer = [&](std::uint64_t base) {
        for (std::uint64_t i = 0; i < PER_PRODUCER; ++i) {
            queue->Push(Record(base + i, 100 + i % 300));
        }
        --producing;
    };
    std::thread a(consumer);
    std::thread b(consumer);
    std::thread p(producer, 0);
    std::thread q(producer, SECOND);
    p.join();
    q.join();
    a.join();
    b.join();
    EXPECT_FALSE(anyLost);
    std::vector<std::uint64_t> firsts;
    std::vector<std::uint64_t> seconds;
    for (const std::uint64_t seq : received) {
        (seq < SECOND ? firsts : seconds).push_back(seq - (seq < SECOND ? 0 : SECOND));
    }
    std::vector<std::uint64_t> expected(PER_PRODUCER);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(firsts, expected);
    EXPECT_EQ(seconds, expected);
    EXPECT_TRUE(queue->TotalsText().ends_with(L"ok"));
}

TEST(OnlineQueueNumbers, PacketNumberOfAPath)
{
    struct Row {
        const wchar_t* path;
        std::uint64_t number;
    };
    const Row rows[] = {
        {L"/q/file.packet.7", 7},
        {L"/q/file.packet.12abc", 12},
        {L"/q/notes.txt", OnlineQueue::NO_PACKET_NUMBER},
        {L"/q/file.packet.", OnlineQueue::NO_PACKET_NUMBER},
        {L"/q/nodot", OnlineQueue::NO_PACKET_NUMBER},
        {L"/q/x.18446744073709551615", 18446744073709551615ULL},
        {L"/q/x.18446744073709551616", OnlineQueue::NO_PACKET_NUMBER},
        {L"/q/file.packet.-1", OnlineQueue::NO_PACKET_NUMBER},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(OnlineQueue::PacketNumber(row.path), row.number) << platform::WideToUtf8(row.path);
    }
}

}  // namespace

// The servers acknowledge by number: a stale or foreign number releases nothing, and the queue
// reports data while an adopted packet waits.
TEST_F(OnlineQueueTest, NumberedAcknowledgementReleasesOnlyItsOwnPacket)
{
    Configure(1000, 0, 200);
    WriteFile("file.packet.4", Record(0, 40));
    auto queue = MakeQueue(true);
    OnlinePacketSource& source = *queue;
    EXPECT_TRUE(source.HasData());

    queue->Push(Record(1, 40));
    std::vector<std::uint8_t> bytes;
    bool noCurrent = false;
    bool lost = false;
    std::uint64_t first = 0;
    source.PopFront(bytes, noCurrent, lost, first);
    EXPECT_EQ(Sequences(bytes), std::vector<std::uint64_t>{0});
    EXPECT_NE(first, 0U);
    EXPECT_FALSE(source.Return(first + 1));
    EXPECT_FALSE(source.Return(0));
    std::uint64_t again = 0;
    source.PopFront(bytes, noCurrent, lost, again);
    EXPECT_EQ(again, first);  // still the same sending packet
    EXPECT_TRUE(source.Return(first));
    EXPECT_FALSE(source.Return(first));  // already released
    EXPECT_TRUE(source.HasData());       // record 1 waits in the current packet

    std::uint64_t second = 0;
    source.PopFront(bytes, noCurrent, lost, second);
    EXPECT_EQ(Sequences(bytes), std::vector<std::uint64_t>{1});
    EXPECT_NE(second, first);
    EXPECT_TRUE(source.Return(second));
    EXPECT_FALSE(source.HasData());
    source.PopFront(bytes, noCurrent, lost, second);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(second, 0U);
}
