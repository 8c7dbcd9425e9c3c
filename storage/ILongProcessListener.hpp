#pragma once

#include <atomic>
#include <cstdint>

// Progress sink of the long file operations (copies, deletions, imports). The operation's thread
// adds to the byte counts and calls OnProgress; another thread (a progress dialog) reads them
// and may set the cancel flag, which the operation honours at its next step. The counts and the
// flag are atomic for that reason.
namespace k6120 {

class ILongProcessListener {
public:
    virtual ~ILongProcessListener() = default;

    // Called after the done or current-file bytes changed, on the operation's thread.
    virtual void OnProgress() {}

    // Sets the total and clears the done and current-file bytes and the cancel flag.
    void Reset(std::uint64_t total)
    {
        m_totalBytes = total;
        m_doneBytes = 0;
        m_currentFileBytes = 0;
        m_cancel = false;
    }

    // total += n, without notifying.
    void AddTotal(std::uint64_t n) { m_totalBytes += n; }
    // done += n, then OnProgress.
    void AddDone(std::uint64_t n)
    {
        m_doneBytes += n;
        OnProgress();
    }
    // done = n and OnProgress, when done differs from n.
    void SetDone(std::uint64_t n)
    {
        if (m_doneBytes.exchange(n) != n) {
            OnProgress();
        }
    }

    bool IsCancelled() const { return m_cancel.load(); }
    void Cancel() { m_cancel = true; }
    void SetCancel(bool cancel) { m_cancel = cancel; }

    std::uint64_t DoneBytes() const { return m_doneBytes.load(); }
    std::uint64_t CurrentFileBytes() const { return m_currentFileBytes.load(); }
    std::uint64_t TotalBytes() const { return m_totalBytes.load(); }
    void AddDoneBytes(std::uint64_t bytes) { m_doneBytes += bytes; }
    void SetDoneBytes(std::uint64_t bytes) { m_doneBytes = bytes; }
    void SetCurrentFileBytes(std::uint64_t bytes) { m_currentFileBytes = bytes; }
    void SetTotalBytes(std::uint64_t bytes) { m_totalBytes = bytes; }

protected:
    ILongProcessListener() = default;
    ILongProcessListener(const ILongProcessListener&) = delete;
    ILongProcessListener& operator=(const ILongProcessListener&) = delete;

private:
    std::atomic<bool> m_cancel{false};
    std::atomic<std::uint64_t> m_doneBytes{0};
    std::atomic<std::uint64_t> m_currentFileBytes{0};
    std::atomic<std::uint64_t> m_totalBytes{0};
};

}  // namespace k6120
