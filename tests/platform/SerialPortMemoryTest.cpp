#include "platform/SerialPort.hpp"

#include "platform/Event.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace {

// No file of the machine has this path: a port that does not find the memory device fails.
const std::string MEMORY_PATH = "/nonexistent-km7-memory/serial-a";

// Reads on a thread of its own, so that a read that waited too long is seen as a failed bounded
// wait rather than as a test that hangs.
struct BackgroundRead {
    BackgroundRead(platform::SerialPort& port, std::uint32_t length) : buffer(length, '\0')
    {
        thread = std::thread([this, &port] {
            error = port.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), received);
            done.Set();
        });
    }
    ~BackgroundRead() { thread.join(); }
    std::string Text() const { return buffer.substr(0, received); }

    std::string buffer;
    std::uint32_t received = 0;
    int error = -1;
    platform::Event done{true, false};
    std::thread thread;
};

TEST(MemorySerialDeviceTest, APortReadsWhatWasFedAndTheDeviceKeepsWhatItWrote)
{
    platform::MemorySerialDevice device(MEMORY_PATH);
    platform::SerialPort port;
    ASSERT_EQ(port.Open(MEMORY_PATH), 0);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(device.IsHeld());
    device.Feed("ACK;ERR:4;", 10);

    char answer[5] = {};
    std::uint32_t received = 0;
    ASSERT_EQ(port.Read(answer, 4, received), 0);
    EXPECT_EQ(received, 4u);
    EXPECT_STREQ(answer, "ACK;");
    EXPECT_EQ(device.Pending(), 6u);

    std::uint32_t written = 0;
    ASSERT_EQ(port.Write("RDY;", 4, written), 0);
    ASSERT_EQ(port.Write("TBI;", 4, written), 0);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(device.Written(), "RDY;TBI;");

    EXPECT_EQ(port.SetBaudRate(9600), 0);
    EXPECT_EQ(device.BaudRate(), 9600u);
    EXPECT_EQ(port.SetBaudRate(12345), EINVAL);
    EXPECT_EQ(device.BaudRate(), 9600u);

    EXPECT_EQ(port.Purge(), 0);
    EXPECT_EQ(device.Pending(), 0u);
    device.Feed("X", 1);
    device.Reset();
    EXPECT_EQ(device.Pending(), 0u);
    EXPECT_EQ(device.Written(), "");
    EXPECT_TRUE(device.IsHeld());

    EXPECT_EQ(port.Close(), 0);
    EXPECT_FALSE(device.IsHeld());
    EXPECT_EQ(port.Read(answer, 1, received), EBADF);
}

// A device that has said all it will ends a read at once, short, however long the read time-out.
TEST(MemorySerialDeviceTest, AnEndedFeedEndsAShortReadAtOnce)
{
    platform::MemorySerialDevice device(MEMORY_PATH);
    platform::SerialPort port;
    ASSERT_EQ(port.Open(MEMORY_PATH), 0);
    port.SetTimeouts(600000, 600000);
    device.Feed("AC", 2);
    device.EndFeed();
    {
        BackgroundRead read(port, 5);
        ASSERT_TRUE(read.done.Wait(10000));
        EXPECT_EQ(read.error, 0);
        EXPECT_EQ(read.Text(), "AC");
    }
    BackgroundRead dry(port, 1);
    ASSERT_TRUE(dry.done.Wait(10000));
    EXPECT_EQ(dry.error, 0);
    EXPECT_EQ(dry.received, 0u);
}

// While the feed is open, a read waits for the bytes still to come, up to its time-out.
TEST(MemorySerialDeviceTest, AReadWaitsForBytesFedMeanwhileUpToItsTimeOut)
{
    platform::MemorySerialDevice device(MEMORY_PATH);
    platform::SerialPort port;
    ASSERT_EQ(port.Open(MEMORY_PATH), 0);
    port.SetTimeouts(600000, 600000);
    {
        BackgroundRead read(port, 4);
        device.Feed("AC", 2);
        EXPECT_FALSE(read.done.Wait(20));
        device.Feed("K;", 2);
        ASSERT_TRUE(read.done.Wait(10000));
        EXPECT_EQ(read.Text(), "ACK;");
    }
    port.SetTimeouts(5, 5);
    char byte = 0;
    std::uint32_t received = 1;
    EXPECT_EQ(port.Read(&byte, 1, received), 0);
    EXPECT_EQ(received, 0u);
}

TEST(MemorySerialDeviceTest, OnePortAtATimeAndTheFileSystemOnceTheDeviceIsGone)
{
    platform::SerialPort first;
    platform::SerialPort second;
    {
        platform::MemorySerialDevice device(MEMORY_PATH);
        ASSERT_EQ(first.Open(MEMORY_PATH), 0);
        EXPECT_EQ(second.Open(MEMORY_PATH), EBUSY);
        EXPECT_FALSE(second.IsOpen());
        ASSERT_EQ(first.Close(), 0);
        ASSERT_EQ(second.Open(MEMORY_PATH), 0);
        {
            // A newer device of the path takes it over; the older one's end leaves it there.
            auto older = std::make_unique<platform::MemorySerialDevice>(MEMORY_PATH + "-b");
            platform::MemorySerialDevice newer(MEMORY_PATH + "-b");
            older.reset();
            ASSERT_EQ(first.Open(MEMORY_PATH + "-b"), 0);
            EXPECT_TRUE(newer.IsHeld());
            first.Close();
        }
        EXPECT_EQ(first.Open(MEMORY_PATH + "-b"), ENOENT);
    }
    // The port that held the device when it went keeps a link that reads nothing.
    EXPECT_TRUE(second.IsOpen());
    second.SetTimeouts(1, 1);
    char byte = 0;
    std::uint32_t received = 1;
    EXPECT_EQ(second.Read(&byte, 1, received), 0);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(second.Close(), 0);
    EXPECT_EQ(first.Open(MEMORY_PATH), ENOENT);
}

}  // namespace
