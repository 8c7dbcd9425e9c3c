#pragma once

#include "platform/Event.hpp"
#include "sources/SignalSource.hpp"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// A status that records what a source reported, and a source whose reading thread fills blocks
// only as far as the test allows, so a test steps the producer without sleeping.
namespace km7test {

class RecordingStatus : public SignalSourceStatus {
public:
    void SetError(int code, int, const std::wstring& text) override
    {
        std::lock_guard guard(m_lock);
        errors.push_back(code);
        errorTexts.push_back(text);
    }
    void SetNotRealTime(bool on) override
    {
        std::lock_guard guard(m_lock);
        if (notRealTime.empty() || notRealTime.back() != on) {
            notRealTime.push_back(on);
        }
    }
    void SetModeFlag(std::uint8_t flag) override
    {
        std::lock_guard guard(m_lock);
        modeFlag = flag;
    }
    std::vector<int> Errors()
    {
        std::lock_guard guard(m_lock);
        return errors;
    }
    std::vector<bool> NotRealTime()
    {
        std::lock_guard guard(m_lock);
        return notRealTime;
    }
    std::uint8_t ModeFlag()
    {
        std::lock_guard guard(m_lock);
        return modeFlag;
    }

private:
    std::mutex m_lock;
    std::vector<int> errors;
    std::vector<std::wstring> errorTexts;
    std::vector<bool> notRealTime;
    std::uint8_t modeFlag = 0;
};

class SteppedSource : public SignalSource {
public:
    // waitWhenFull: a file source (pauses at a full ring) or a live one (ends reading).
    explicit SteppedSource(bool waitWhenFull) : m_waitWhenFull(waitWhenFull) { SetName(L"KM7_0"); }
    ~SteppedSource() override
    {
        Finish(false);
        StopReading();
    }

    // Lets the producer fill `count` more blocks.
    void Allow(int count)
    {
        {
            std::lock_guard guard(m_lock);
            m_allowed += count;
        }
        m_changed.Set();
    }
    // After the allowed blocks, ReadBlock fails: the end of a file (endOfData) or a read error.
    void Finish(bool endOfFile, bool readError = false)
    {
        {
            std::lock_guard guard(m_lock);
            m_finish = true;
            m_endOfFile = endOfFile;
            m_failRead = readError;
        }
        m_changed.Set();
    }
    // Waits (bounded) until `count` blocks were handed to the ring and the producer asks for the
    // next one (so not for a block that fills the ring).
    bool WaitPublished(int count)
    {
        for (int i = 0; i < 2000; ++i) {
            {
                std::lock_guard guard(m_lock);
                if (m_entries > count) {
                    return true;
                }
            }
            m_progress.Wait(10);
        }
        return false;
    }
    // Waits (bounded) until the producer found the ring full `count` times.
    bool WaitFull(int count)
    {
        for (int i = 0; i < 2000; ++i) {
            {
                std::lock_guard guard(m_lock);
                if (m_fullCount >= count) {
                    return true;
                }
            }
            m_progress.Wait(10);
        }
        return false;
    }
    std::uint8_t* WriteBlockAddress() { return NextWriteBlock(); }
    static std::uint32_t SequenceOf(const std::uint8_t* block)
    {
        std::uint32_t n = 0;
        std::memcpy(&n, block, 4);
        return n;
    }

    bool Connect() override { return true; }
    bool Disconnect() override
    {
        StopReading();
        return true;
    }
    bool SetSetup(const DeviceSetup& setup) override { return CheckChannels(setup); }
    bool Setup() override { return true; }
    bool StartTransfer(int) override { return StartReading(); }
    bool StopTransfer() override
    {
        StopReadingLoop();
        return true;
    }

    std::vector<int> missingDc;

    bool HasDcChannel(int channel) const override
    {
        for (const int c : missingDc) {
            if (c == channel) {
                return false;
            }
        }
        return true;
    }

protected:
    bool ReadBlock(std::uint8_t* block, std::uint32_t length) override
    {
        // Entering the next read means the block before is in the ring.
        {
            std::lock_guard guard(m_lock);
            ++m_entries;
        }
        m_progress.Set();
        // Each block is filled from its sequence number.
        for (;;) {
            {
                std::lock_guard guard(m_lock);
                if (m_allowed > 0) {
                    --m_allowed;
                    // Every byte holds the low byte of the sequence number; the first four hold it whole.
                    std::memset(block, m_sequence & 0xFF, length);
                    if (length >= 4) {
                        const auto n = static_cast<std::uint32_t>(m_sequence);
                        std::memcpy(block, &n, 4);
                    }
                    ++m_sequence;
                    return true;
                }
                if (m_finish) {
                    if (m_endOfFile) {
                        SetEndOfData();
                    }
                    if (m_failRead) {
                        SetReadError();
                    }
                    return false;
                }
            }
            if (!IsReading()) {
                return false;
            }
            m_changed.Wait(10);
        }
    }
    bool OnReadingStart() override { return true; }
    void OnReadingStop() override {}
    bool WaitWhenFull() override
    {
        {
            std::lock_guard guard(m_lock);
            ++m_fullCount;
        }
        m_progress.Set();
        return m_waitWhenFull;
    }

private:
    bool m_waitWhenFull;
    std::mutex m_lock;
    platform::Event m_changed{false, false};
    platform::Event m_progress{false, false};
    int m_allowed = 0;
    int m_sequence = 0;
    int m_entries = 0;
    int m_fullCount = 0;
    bool m_finish = false;
    bool m_endOfFile = false;
    bool m_failRead = false;
};

}  // namespace km7test
