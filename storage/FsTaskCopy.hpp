#pragma once

#include "storage/DiscCopyJobs.hpp"
#include "storage/ILongProcessListener.hpp"
#include "storage/Processor.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A background job that copies (source, destination) items crash-safe and, unlike the disc
// transfer jobs, goes on after a failing item: for each failure it asks the user whether to
// skip the item, overwrite or rename the destination, or cancel the whole job. The job dialog
// starts it, shows its byte progress and answers its questions; the dialog's stop sets the
// listener's cancel flag, which the file steps obey at their next chunk.
namespace fstask {

class Copy : public Processor, public k6120::ILongProcessListener {
public:
    // The thrown failure of one item: a file error code.
    struct Exception {
        int code = 0;
    };

    // Answers a question in place of the job dialog (a starter without one): the text, the button
    // flags (k6120::MSG_*) and a caption; the pressed flag, or 0. Called on the job's worker. For
    // Rename it leaves the new name with SetQuestionHeading first.
    using AskUserHook = std::function<unsigned(const std::wstring& text, unsigned buttons, const std::wstring& caption)>;

    Copy(bool sizeLimit, bool skipExisting, bool overwriteExisting, std::vector<k6120::CopyItem> items);
    ~Copy() override;

    void SetAskUser(AskUserHook ask) { m_askUser = std::move(ask); }
    // The pause after the last item before the job reports its end (1000 ms; tests use 0).
    void SetEndPause(std::uint32_t milliseconds) { m_endPauseMs = milliseconds; }
    // After the run: done, cancelled (the user chose Cancel or stopped the job), or failed when an
    // item was skipped after an error (an existing destination skipped on purpose is no error).
    k6120::JobOutcome GetOutcome() const { return m_outcome; }

    // The current item name: the rename entry starts with it.
    const std::wstring* GetRenameName() override { return &m_itemName; }
    void Run() override;
    // The dialog's stop: the file steps stop at their next chunk.
    void OnStop() override { Cancel(); }
    virtual void Cancel();

    // Done plus current-file bytes become the job's done count.
    void OnProgress() override;
    // Both bases count: SetDone is the job's count, AddDone the listener's bytes.
    using Processor::SetDone;

protected:
    virtual void CopyOne(const std::wstring& source, const std::wstring& destination);
    virtual void SkipItem(const std::wstring& path);
    // Lets the next copy of the item replace the destination (deleted first only when a file
    // would take a folder's place or the reverse); false when the item is skipped or the job ends.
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

    unsigned AskQuestion(const std::wstring& text, unsigned buttons, const std::wstring& caption);
    void StopLoop() { ClearKeepGoing(); }

    bool m_sizeLimit;
    bool m_skipExisting;
    bool m_overwriteExisting;
    std::vector<k6120::CopyItem> m_items;
    std::wstring m_itemName;

private:
    // One item, asking again after Rewrite or Rename; false when an error made it be skipped.
    bool CopyWithQuestions(k6120::CopyItem item);

    AskUserHook m_askUser;
    // The destination the user chose to rewrite (the item's copy may replace it).
    std::wstring m_rewriteTarget;
    std::uint32_t m_endPauseMs = 1000;
    k6120::JobOutcome m_outcome;
};

}  // namespace fstask
