#include "utils/SharedMemory.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A block name of its own per test, and its kernel objects removed afterwards.
class SharedMemoryTest : public ::testing::Test {
protected:
    SharedMemoryTest()
    {
        static int counter = 0;
        m_name = "km7test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    }
    ~SharedMemoryTest() override
    {
        platform::UnlinkSharedObject(SharedMemory::MappingNameOf(m_name));
        platform::UnlinkSharedObject(SharedMemory::MutexNameOf(m_name));
    }
    std::string m_name;
};

// One-byte messages between parent and child; a read returns false when the other side ended.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fd), 0); }
    ~Pipe()
    {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    void Signal() const { EXPECT_EQ(::write(fd[1], "x", 1), 1); }
    bool Wait() const
    {
        char c;
        return ::read(fd[0], &c, 1) == 1;
    }
};

// Runs `body` in a forked child; the child's exit status (or 128 + signal) comes back.
int RunChild(const std::function<int()>& body, pid_t* pidOut = nullptr)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    if (pidOut != nullptr) {
        *pidOut = pid;
        return 0;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int WaitChild(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<unsigned char> ObjectBytes(const std::string& objectName)
{
    std::ifstream in("/dev/shm/" + objectName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(SharedMemoryTest, RoundTripsBetweenProcesses)
{
    SharedMemory writer(m_name);
    ASSERT_TRUE(writer.Create(8));
    const std::array<char, 4> data{'k', 'm', '7', '!'};
    ASSERT_TRUE(writer.Write(data.data(), 4));

    // The header as another program sees it: valid 1, capacity 8, length 4, then the data.
    const auto bytes = ObjectBytes(SharedMemory::MappingNameOf(m_name));
    const std::vector<unsigned char> expected{1, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 'k', 'm', '7', '!', 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
    struct stat st {};
    ASSERT_EQ(::stat(("/dev/shm/" + SharedMemory::MappingNameOf(m_name)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);

    const int childResult = RunChild([&] {
        SharedMemory reader(m_name);
        if (!reader.Open(SharedMemory::MODE_READ_WRITE, false)) {
            return 1;
        }
        std::array<char, 64> buffer{};
        int length = static_cast<int>(buffer.size());
        if (!reader.Read(buffer.data(), length) || length != 4 || std::memcmp(buffer.data(), "km7!", 4) != 0) {
            return 2;
        }
        return reader.Write("answer", 6) ? 0 : 3;
    });
    ASSERT_EQ(childResult, 0);

    std::array<char, 64> buffer{};
    int length = static_cast<int>(buffer.size());
    ASSERT_TRUE(writer.Read(buffer.data(), length));
    EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(length)), "answer");
    EXPECT_EQ(writer.GetLength(), 6);
    EXPECT_EQ(writer.GetCapacity(), 8);
}

TEST_F(SharedMemoryTest, CreateOpensABlockHeldElsewhereOnlyWithItsCapacity)
{
    Pipe ready;
    Pipe done;
    pid_t pid = 0;
    RunChild(
        [&] {
            SharedMemory holder(m_name);
            if (!holder.Create(8) || !holder.Write("abcd", 4) || !holder.Clear()) {
                return 1;
            }
            // Cleared, but still held open by this process through a second object.
            SharedMemory second(m_name);
            ready.Signal();
            done.Wait();
            return 0;
        },
        &pid);
    // The child clears and so closes its only view: the block is gone when no one holds it.
    ASSERT_TRUE(ready.Wait());
    EXPECT_FALSE(SharedMemory(m_name).Exists());
    done.Signal();
    EXPECT_EQ(WaitChild(pid), 0);

    Pipe ready2;
    Pipe done2;
    RunChild(
        [&] {
            SharedMemory holder(m_name);
            if (!holder.Create(8) || !holder.Write("abcd", 4)) {
                return 1;
            }
            SharedMemory clearer(m_name);
            if (!clearer.Clear()) {  // valid 0, while `holder` keeps the block alive
                return 2;
            }
            ready2.Signal();
            done2.Wait();
            return 0;
        },
        &pid);
    ASSERT_TRUE(ready2.Wait());
    {
        SharedMemory other(m_name);
        EXPECT_TRUE(other.Exists());
        EXPECT_FALSE(other.IsValid());
        EXPECT_FALSE(other.Open(SharedMemory::MODE_READ, false));

        SharedMemory wrongSize(m_name);
        EXPECT_FALSE(wrongSize.Create(16));
        EXPECT_EQ(wrongSize.GetMode(), SharedMemory::MODE_NONE);
        EXPECT_EQ(wrongSize.GetData(), nullptr);

        SharedMemory sameSize(m_name);
        ASSERT_TRUE(sameSize.Create(8));
        EXPECT_TRUE(sameSize.IsValid());
        std::array<char, 8> buffer{};
        int length = 8;
        ASSERT_TRUE(sameSize.Read(buffer.data(), length));
        EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(length)), "abcd");
    }
    done2.Signal();
    EXPECT_EQ(WaitChild(pid), 0);
}

TEST_F(SharedMemoryTest, HolderThatDiesWithTheMutexDoesNotBlockTheNextLocker)
{
    SharedMemory owner(m_name);
    ASSERT_TRUE(owner.Create(16));
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "exited");
        const int childResult = RunChild([&] {
            SharedMemory peer(m_name);
            if (!peer.Open(SharedMemory::MODE_READ_WRITE, false) || !peer.Lock() || !peer.Lock()) {
                return 1;
            }
            if (kill) {
                ::raise(SIGKILL);
            }
            ::_exit(0);  // ends holding the mutex twice, without any destructor
        });
        EXPECT_EQ(childResult, kill ? 128 + SIGKILL : 0);
        ASSERT_TRUE(owner.Write("ok", 2));
        EXPECT_TRUE(owner.Unlock() == false);  // the operation gave the mutex back
        EXPECT_EQ(owner.GetLength(), 2);
    }
}

TEST_F(SharedMemoryTest, BlockLeftByADeadProcessCountsAsGone)
{
    ASSERT_EQ(RunChild([&] {
                  SharedMemory creator(m_name);
                  if (!creator.Create(8)) {
                      return 1;
                  }
                  ::_exit(0);  // leaves the object without closing it
              }),
              0);
    SharedMemory next(m_name);
    EXPECT_FALSE(next.Exists());
    EXPECT_FALSE(next.Open(SharedMemory::MODE_READ, false));
    ASSERT_TRUE(next.Create(32));
    EXPECT_EQ(next.GetCapacity(), 32);
    EXPECT_EQ(next.GetLength(), 0);
}

TEST_F(SharedMemoryTest, ReadsAndWritesWithinTheCapacity)
{
    SharedMemory block(m_name);
    ASSERT_TRUE(block.Create(8));
    EXPECT_FALSE(block.Write("123456789", 9));
    EXPECT_EQ(block.GetLength(), 0);
    ASSERT_TRUE(block.Write("1234", 4));
    std::array<char, 64> buffer{};
    int length = 64;
    ASSERT_TRUE(block.Read(buffer.data(), length));
    EXPECT_EQ(length, 4);
    length = 2;
    ASSERT_TRUE(block.Read(buffer.data(), length));
    EXPECT_EQ(length, 2);
    ASSERT_NE(block.GetData(), nullptr);
    EXPECT_EQ(std::memcmp(block.GetData(), "1234", 4), 0);

    ASSERT_TRUE(block.Clear());
    EXPECT_FALSE(block.IsValid());
    EXPECT_EQ(block.GetData(), nullptr);
    length = 64;
    EXPECT_FALSE(block.Read(buffer.data(), length));
    EXPECT_TRUE(block.Close());
    EXPECT_TRUE(block.Close());
}

TEST_F(SharedMemoryTest, DistrustsTheHeaderWrittenByAPeer)
{
    struct Case {
        const char* name;
        std::int32_t capacity;
        std::int32_t length;
        bool opens;
        int readLength;
    };
    const Case cases[] = {
        {"capacity beyond the object", 1000, 4, false, 0},
        {"negative capacity", -4, 4, false, 0},
        {"length beyond the capacity", 8, 1000, true, 8},
        {"negative length", 8, -5, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SharedMemoryBlock peer;
        ASSERT_FALSE(peer.Create(SharedMemory::MappingNameOf(m_name), 12 + 8));
        const std::int32_t header[3] = {1, c.capacity, c.length};
        std::memcpy(peer.Data(), header, sizeof header);

        SharedMemory block(m_name);
        ASSERT_EQ(block.Open(SharedMemory::MODE_READ, false), c.opens);
        if (c.opens) {
            std::array<char, 64> buffer{};
            int length = 64;
            EXPECT_TRUE(block.Read(buffer.data(), length));
            EXPECT_EQ(length, c.readLength);
            EXPECT_EQ(block.GetLength(), c.readLength);
        }
    }
}

TEST_F(SharedMemoryTest, TooLongNameOrNoMutexFailsHarmlessly)
{
    SharedMemory block(std::string(104, 'n'));
    EXPECT_FALSE(block.Create(8));
    EXPECT_FALSE(block.Lock());
    EXPECT_FALSE(block.Unlock());
    EXPECT_TRUE(block.Close());
    EXPECT_FALSE(block.IsValid());
    EXPECT_EQ(block.GetCapacity(), 0);

    SharedMemory fine(std::string(103, 'n') + "");
    EXPECT_TRUE(fine.Lock());
    EXPECT_TRUE(fine.Lock());  // the same thread may take it again
    EXPECT_TRUE(fine.Unlock());
    EXPECT_TRUE(fine.Unlock());
    EXPECT_FALSE(fine.Unlock());
    platform::UnlinkSharedObject(SharedMemory::MutexNameOf(std::string(103, 'n')));
}

namespace {

bool ObjectThere(const std::string& objectName)
{
    struct stat st {};
    return ::stat(("/dev/shm/" + objectName).c_str(), &st) == 0;
}

// What an outside program writes without any lock: the header (valid 1, capacity 4, length 4)
// and an i32, into a file it creates and then leaves.
void PostValue(const std::string& blockName, std::int32_t value)
{
    const std::int32_t words[4] = {1, 4, 4, value};
    std::ofstream out("/dev/shm/" + SharedMemory::MappingNameOf(blockName), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(words), sizeof words);
}

}  // namespace

TEST_F(SharedMemoryTest, TheLastHolderRemovesTheBlockAndItsMutex)
{
    const std::string data = SharedMemory::MappingNameOf(m_name);
    const std::string mutex = SharedMemory::MutexNameOf(m_name);
    Pipe ready;
    Pipe done;
    pid_t pid = 0;
    RunChild(
        [&] {
            SharedMemory reader(m_name);
            ready.Signal();
            done.Wait();
            return reader.Lock() && reader.Unlock() ? 0 : 1;
        },
        &pid);
    ASSERT_TRUE(ready.Wait());
    {
        SharedMemory writer(m_name);
        ASSERT_TRUE(writer.Create(8));
        EXPECT_TRUE(ObjectThere(data));
        EXPECT_TRUE(ObjectThere(mutex));
    }
    // The block had one holder; the mutex is still held by the child.
    EXPECT_FALSE(ObjectThere(data));
    EXPECT_TRUE(ObjectThere(mutex));
    done.Signal();
    EXPECT_EQ(WaitChild(pid), 0);
    EXPECT_FALSE(ObjectThere(mutex));

    // Made again by the next user, and gone again after it.
    {
        SharedMemory again(m_name);
        EXPECT_TRUE(again.Lock());
        EXPECT_TRUE(again.Unlock());
        EXPECT_TRUE(ObjectThere(mutex));
    }
    EXPECT_FALSE(ObjectThere(mutex));
}

TEST_F(SharedMemoryTest, ManyUsersComingAndGoingShareOneMutex)
{
    // Children open and close the mutex of one name over and over while each counts up a shared
    // word under it; a mutex made twice under the name would let increments get lost.
    SharedMemory block(m_name);
    ASSERT_TRUE(block.Create(4));
    constexpr int kChildren = 4;
    constexpr int kRounds = 300;
    std::vector<pid_t> pids(kChildren);
    for (pid_t& pid : pids) {
        RunChild(
            [&] {
                for (int n = 0; n < kRounds; ++n) {
                    SharedMemory user(m_name);
                    if (!user.Open(SharedMemory::MODE_READ_WRITE, false) || !user.Lock()) {
                        return 1;
                    }
                    std::int32_t value = 0;
                    int length = 4;
                    user.Read(&value, length);
                    ++value;
                    user.Write(&value, 4);
                    user.Unlock();
                }
                return 0;
            },
            &pid);
    }
    for (const pid_t pid : pids) {
        EXPECT_EQ(WaitChild(pid), 0);
    }
    std::int32_t value = 0;
    int length = 4;
    ASSERT_TRUE(block.Read(&value, length));
    EXPECT_EQ(value, kChildren * kRounds);
}

TEST_F(SharedMemoryTest, AWriterThatDoesNotHoldTheBlockIsReadWhereAccepted)
{
    const std::string data = SharedMemory::MappingNameOf(m_name);
    PostValue(m_name, 7);
    {
        SharedMemory stop(m_name);
        stop.AcceptUnheldWriters();
        ASSERT_TRUE(stop.Exists());
        ASSERT_TRUE(stop.Open(SharedMemory::MODE_READ, false));
        std::int32_t value = 0;
        int length = 4;
        ASSERT_TRUE(stop.Read(&value, length));
        EXPECT_EQ(length, 4);
        EXPECT_EQ(value, 7);
        // Read while open: the writer changes the value in place.
        PostValue(m_name, 1);
        length = 4;
        ASSERT_TRUE(stop.Read(&value, length));
        EXPECT_EQ(value, 1);
    }
    // The reader held it last and removed it.
    EXPECT_FALSE(ObjectThere(data));

    // Elsewhere a block nobody holds counts as gone, and can be removed as left over.
    PostValue(m_name, 2);
    SharedMemory other(m_name);
    EXPECT_FALSE(other.Exists());
    EXPECT_TRUE(SharedMemory::RemoveUnheld(m_name));
    EXPECT_FALSE(ObjectThere(data));
    EXPECT_FALSE(SharedMemory::RemoveUnheld(m_name));
    // A block someone holds is never removed as left over.
    ASSERT_TRUE(other.Create(4));
    EXPECT_FALSE(SharedMemory::RemoveUnheld(m_name));
    EXPECT_TRUE(ObjectThere(data));
}

// Posted blocks are read afresh from the object the name refers to: a new object is seen, one cut
// short asks for nothing, and a FIFO in place of a block neither blocks the reader nor is read.
TEST_F(SharedMemoryTest, APostedBlockIsReadFromTheObjectItsNameHasNow)
{
    SharedMemory reader(m_name);
    platform::PostedObjectInfo who;
    std::int32_t value = 0;
    int length = 4;
    EXPECT_FALSE(reader.ReadPosted(&value, length, who));

    PostValue(m_name, 5);
    length = 4;
    ASSERT_TRUE(reader.ReadPosted(&value, length, who));
    EXPECT_EQ(length, 4);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(who.owner, ::geteuid());
    const platform::PostedObjectInfo first = who;

    const std::string data = "/dev/shm/" + SharedMemory::MappingNameOf(m_name);
    ASSERT_EQ(::truncate(data.c_str(), 6), 0);
    length = 4;
    ASSERT_TRUE(reader.ReadPosted(&value, length, who));
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(who.SameObject(first));

    ASSERT_EQ(::unlink(data.c_str()), 0);
    PostValue(m_name, 9);
    length = 4;
    ASSERT_TRUE(reader.ReadPosted(&value, length, who));
    EXPECT_EQ(value, 9);
    EXPECT_FALSE(who.SameObject(first));
    // Removed only while the name still is the object read.
    EXPECT_EQ(reader.RemovePosted(first).value(), ESTALE);
    EXPECT_FALSE(reader.RemovePosted(who));
    EXPECT_FALSE(ObjectThere(SharedMemory::MappingNameOf(m_name)));

    ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0);
    const int code = RunChild([&] {
        SharedMemory probe(m_name);
        platform::PostedObjectInfo fifo;
        int n = 4;
        std::int32_t v = 0;
        const bool there = probe.ReadPosted(&v, n, fifo);
        return there && n == 0 && !probe.Exists() ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    ::unlink(data.c_str());
}

// /dev/shm is open to every user: a mutex object that another user made is not taken as ours
// (its maker could change it under us), and the block's operations fail harmlessly.
TEST_F(SharedMemoryTest, AnotherUsersMutexObjectIsRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to make the object as the user nobody";
    }
    if (std::system("command -v runuser >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "runuser is missing";
    }
    const std::string mutex = "/dev/shm/" + SharedMemory::MutexNameOf(m_name);
    const std::string make = "runuser -u nobody -- sh -c 'head -c 64 /dev/zero > " + mutex + " && chmod 666 " + mutex + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(mutex.c_str(), &before), 0);
    ASSERT_NE(before.st_uid, 0U);
    {
        SharedMemory block(m_name);
        EXPECT_FALSE(block.Lock());
        EXPECT_FALSE(block.Create(4));
        EXPECT_FALSE(ObjectThere(SharedMemory::MappingNameOf(m_name)));
    }
    // Left as its maker left it.
    struct stat after {};
    ASSERT_EQ(::stat(mutex.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0666U);
}
