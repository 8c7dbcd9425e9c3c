#pragma once

#include "platform/Clock.hpp"

#include <atomic>
#include <cstdint>

// The state of continuous measuring shared by the analyser's live data, the data buffers and
// the engine: whether continuous saving runs, whether trend folders carry two time stamps, the
// time of the block that reached a folder limit, the request for a new folder and the error
// flag raised when saving failed. One global object; its fields may be read from the engine's
// threads.
namespace k6120 {

class RunupChecker {
public:
    // Switched on at the start of a continuous measurement and off at its end.
    void Enable(bool on) { m_enabled = on; }
    bool IsEnabled() const { return m_enabled; }

    void SetTwoTimeStamps(bool on) { m_twoTimeStamps = on; }
    bool HasTwoTimeStamps() const { return m_twoTimeStamps; }

    void SetSplitTime(platform::FileTime time) { m_splitTime = time.ticks; }
    platform::FileTime GetSplitTime() const { return platform::FileTime{m_splitTime.load()}; }

    // Set by the block writer at a folder limit; polled and reset by the app.
    void RequestSplit() { m_splitRequest = true; }
    bool IsSplitRequested() const { return m_splitRequest; }
    void ResetSplitRequest() { m_splitRequest = false; }

    // Set when continuous saving failed; the buffers and the engine read it.
    void SetError() { m_error = true; }
    bool HasError() const { return m_error; }
    void ClearError() { m_error = false; }

    // Tests only: back to the state of a new checker.
    void ResetForTest();

private:
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_twoTimeStamps{false};
    std::atomic<std::uint64_t> m_splitTime{0};
    std::atomic<bool> m_splitRequest{false};
    std::atomic<bool> m_error{false};
};

extern RunupChecker runupChecker;

}  // namespace k6120
