#pragma once

#include "storage/DiscCopyJobs.hpp"
#include "storage/ILongProcessListener.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A background job that copies (source, destination) items crash-safe and, unlike the disc
// transfer jobs, goes on after a failing item: for each failure it asks the user whether to
// skip the item, overwrite or rename the destination, or cancel the whole job. The job dialog
// of the background-job framework runs Run on its worker thread and answers the questions
// through the ask hook; Cancel (from that dialog) is honoured after any failure.
namespace fstask {

class Copy : public k6120::ILongProcessListener {
public:
    // The thrown failure of one item: a file error code.
    struct Exception {
        int code = 0;
    };

    // Answers a question: the text, the button flags (k6120::MSG_*) and a caption; answers the
    // pressed flag, or 0 when no question can be asked. For Rename the dialog first calls
    // SetUserText with the name the user typed.
    using AskUserHook = std::function<unsigned(const std::wstring& text, unsigned buttons, const std::wstring& caption)>;

    Copy(bool sizeLimit, bool skipExisting, bool overwriteExisting, std::vector<k6120::CopyItem> items);
    ~Copy() override;

    void SetAskUser(AskUserHook ask) { m_askUser = std::move(ask); }
    void SetUserText(std::wstring text);
    // The pause after the last item before the job reports its end (1000 ms; tests use 0).
    void SetEndPause(std::uint32_t milliseconds) { m_endPauseMs = milliseconds; }

    // The framework's side.
    bool IsRunning() const { return m_running.load(); }
    bool ShouldContinue() const { return m_continue.load(); }
    std::uint64_t GetTotal() const;
    std::uint64_t GetDone() const;
    int GetPercent() const;

    virtual const std::wstring& GetItemName() const { return m_itemName; }
    // The job body. Done, Cancelled (the user chose Cancel or the dialog cancelled), or Failed when
    // an item was skipped after an error (an existing destination skipped on purpose is no error).
    virtual k6120::JobOutcome Run();
    // Stops the job: the loop ends after the current item and the file steps stop at their next chunk.
    virtual void Cancel();

    void OnProgress() override;

protected:
    virtual void CopyOne(const std::wstring& source, const std::wstring& destination);
    virtual void SkipItem(const std::wstring& path);
    virtual bool RewriteItem(const std::wstring& source, const std::wstring& destination);
    virtual void SetItemName(const std::wstring& destination);
    virtual bool RenameTarget(std::wstring& destination);
    virtual std::wstring FormatExistsQuestion() const;
    virtual bool CanRename() const { return true; }
    virtual unsigned AskOnError(int code);
    virtual void ThrowUnless(bool condition, int code);
    virtual void ThrowIfError(int code);
    virtual void OnBeforeCopy(const std::wstring& source, const std::wstring& destination) {}
    virtual void OnAfterCopy(const std::wstring& source, const std::wstring& destination) {}

    unsigned AskUser(const std::wstring& text, unsigned buttons, const std::wstring& caption);
    std::wstring GetUserText() const;
    void StopLoop() { m_continue = false; }

    bool m_sizeLimit;
    bool m_skipExisting;
    bool m_overwriteExisting;
    std::vector<k6120::CopyItem> m_items;
    std::wstring m_itemName;

private:
    // One item, asking again after Rewrite or Rename; false when an error made it be skipped.
    bool CopyWithQuestions(k6120::CopyItem item);

    AskUserHook m_askUser;
    mutable std::mutex m_lock;
    std::wstring m_userText;
    std::uint64_t m_total = 0;
    std::uint64_t m_done = 0;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_continue{true};
    std::uint32_t m_endPauseMs = 1000;
};

}  // namespace fstask
