/*
 * Drives a CommThread against an in-memory device, so that receiving, flushing, sending and the
 * recorded error text can be checked without hardware. A test queues chunks or sets a failure,
 * arms the error recording, calls the thread object and then asks for its last error. The calls
 * run on the test's own thread except for the sender loop, which gets a second one and shares the
 * written text under a lock.
 */
#include "sources/CommThread.hpp"

#include "platform/Event.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

namespace {

// A device fed by the test: reads take queued chunks (an empty chunk = a timed-out read), writes
// are kept; a status other than 0 makes the next call fail.
class ScriptedDev : public CommDev {
public:
    std::deque<std::string> reads;
    std::string written;
    // Lowered to 2, a write of "TEMP;" takes "TE", reports a count of 2 and still returns true.
    std::uint32_t writeLimit = 1u << 30;
    int failWith = 0;
    platform::Event wrote{false, false};

    std::string GetErrorText() const override { return m_lastStatus == 0 ? "" : "device says no"; }
    bool Open(const std::string&) override { return true; }
    bool Close() override
    {
        // Clears the status alone; failWith stays set, so later reads go on failing.
        m_lastStatus = 0;
        return true;
    }
    bool Read(void* buffer, std::uint32_t length, std::uint32_t& count) override
    {
        count = 0;
        if (failWith != 0) {
            m_lastStatus = failWith;
            return false;
        }
        if (reads.empty()) {
            return true;
        }
        std::string chunk = reads.front();
        reads.pop_front();
        // The rest of a long chunk goes back to the front, so the next read continues where this
        // one stopped.
        if (chunk.size() > length) {
            reads.push_front(chunk.substr(length));
            chunk.resize(length);
        }
        std::copy(chunk.begin(), chunk.end(), static_cast<char*>(buffer));
        count = static_cast<std::uint32_t>(chunk.size());
        return true;
    }
    bool Write(const void* buffer, std::uint32_t length, std::uint32_t& count) override
    {
        {
            std::lock_guard guard(lock);
            count = std::min(length, writeLimit);
            written.append(static_cast<const char*>(buffer), count);
        }
        // Set after the lock is released, so a woken test can call Written without having to wait
        // for it.
        wrote.Set();
        return true;
    }
    std::string Written()
    {
        std::lock_guard guard(lock);
        return written;
    }

private:
    std::mutex lock;
};

}  // namespace

TEST(CommThreadTest, ReceiveJoinsPiecesAndNamesTimeouts)
{
    ScriptedDev dev;
    CommThread thread(dev);
    // The empty chunk is a timeout in the middle: Receive still collects all 4 bytes and returns
    // true, yet the timeout stays recorded.
    dev.reads = {"AC", "", "K;"};
    thread.ArmErrorRecording();
    char buffer[4] = {};
    EXPECT_TRUE(thread.Receive(buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "ACK;");
    EXPECT_EQ(thread.GetLastError(), "Receive timeout");

    dev.reads = {"AB"};
    thread.ArmErrorRecording();
    EXPECT_FALSE(thread.ReadExact(buffer, 4));
    EXPECT_EQ(thread.GetLastError(), "Error read timeout");
}

TEST(CommThreadTest, FirstErrorAfterArmingWinsWithTheDevicesText)
{
    ScriptedDev dev;
    CommThread thread(dev);
    dev.failWith = 4;
    char buffer[4];
    thread.SetError("before arming");
    EXPECT_EQ(thread.GetLastError(), "");
    thread.ArmErrorRecording();
    EXPECT_FALSE(thread.ReadExact(buffer, 4));
    // This second failure must not replace the text that ReadExact recorded.
    EXPECT_FALSE(thread.Flush());
    EXPECT_EQ(thread.GetLastError(), "Error read device says no");

    // With the status cleared the device has no error text, so the short write is named a timeout.
    dev.Close();
    dev.writeLimit = 2;
    thread.ArmErrorRecording();
    EXPECT_FALSE(thread.WriteString("TEMP;"));
    EXPECT_EQ(thread.GetLastError(), "Error write timeout");
}

TEST(CommThreadTest, FlushDropsUntilNothingComes)
{
    ScriptedDev dev;
    CommThread thread(dev);
    dev.reads = {std::string(3000, 'x'), "tail", "", "after"};
    EXPECT_TRUE(thread.Flush());
    ASSERT_EQ(dev.reads.size(), 1u);
    EXPECT_EQ(dev.reads.front(), "after");
}

TEST(CommThreadTest, SenderWritesTheLatestQueuedData)
{
    ScriptedDev dev;
    CommThread thread(dev);
    std::thread sender([&] { thread.SenderLoop(); });
    thread.QueueSend("TEMP;", 5);
    ASSERT_TRUE(dev.wrote.Wait(5000));
    // Stopping only after the write was seen keeps the result independent of what a stopped loop
    // does with queued data.
    thread.SetRunning(false);
    sender.join();
    EXPECT_EQ(dev.Written(), "TEMP;");
}
