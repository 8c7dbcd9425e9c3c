#include "storage/FsTaskCopy.hpp"

#include "platform/Format.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"

#include <chrono>
#include <thread>

namespace fstask {

using namespace k6120;

Copy::Copy(bool sizeLimit, bool skipExisting, bool overwriteExisting, std::vector<CopyItem> items)
    : m_sizeLimit(sizeLimit), m_skipExisting(skipExisting), m_overwriteExisting(overwriteExisting),
      m_items(std::move(items))
{
}

Copy::~Copy()
{
    // The body uses this object's fields: it must have ended before they go.
    Cancel();
    ClearKeepGoing();
    WaitForEnd();
}

void Copy::OnProgress() { Processor::SetDone(DoneBytes() + CurrentFileBytes()); }

unsigned Copy::AskQuestion(const std::wstring& text, unsigned buttons, const std::wstring& caption)
{
    if (!m_askUser) {
        return AskUser(text, buttons, caption);
    }
    try {
        return m_askUser(text, buttons, caption);
    } catch (...) {
        return 0;
    }
}

void Copy::Cancel() { ILongProcessListener::Cancel(); }

void Copy::Run()
{
    std::uint64_t total = 0;
    for (const CopyItem& item : m_items) {
        AddPathSize(total, item.source);
    }
    SetTotal(total);
    const bool cancelledBefore = IsCancelled();
    Reset(total);
    SetCancel(cancelledBefore);
    OnProgress();

    bool failed = false;
    for (const CopyItem& item : m_items) {
        if (!KeepGoing() || IsCancelled()) {
            break;
        }
        if (!CopyWithQuestions(item)) {
            failed = true;
        }
    }
    const bool cancelled = !KeepGoing() || IsCancelled();
    m_outcome = cancelled ? JobOutcome{JobResult::Cancelled, 0}
                          : (failed ? JobOutcome{JobResult::Failed, FileErrorCode::Unknown} : JobOutcome{});
    if (m_endPauseMs > 0) {
        // The job dialog shows the final percent a moment before it closes.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_endPauseMs));
    }
}

bool Copy::CopyWithQuestions(CopyItem item)
{
    m_rewriteTarget.clear();
    for (;;) {
        appLog.WriteFormatted(0, L"Copy %s to %s", item.source, item.destination);
        int code = 0;
        try {
            CopyOne(item.source, item.destination);
            appLog.WriteFormatted(0, L"Copy ok");
            return true;
        } catch (const Exception& e) {
            code = e.code;
            appLog.WriteFormatted(0, L"Copy exception %d", code);
        } catch (...) {
            code = FileErrorCode::Unknown;
            appLog.WriteFormatted(0, L"Copy exception unknown");
        }
        if (!KeepGoing() || IsCancelled()) {
            return true;  // the user already stopped the job: no question about the broken item
        }
        SetItemName(item.destination);
        const unsigned answer = AskOnError(code);
        if (answer == MSG_SKIP) {
            SkipItem(item.source);
            return code == FileErrorCode::ItemExists;
        }
        if (answer == MSG_REWRITE && code == FileErrorCode::ItemExists) {
            if (RewriteItem(item.source, item.destination)) {
                continue;
            }
            return false;
        }
        if (answer == MSG_RENAME && code == FileErrorCode::ItemExists) {
            if (RenameTarget(item.destination)) {
                continue;
            }
            return false;
        }
        // Cancel, or no answer at all: whatever the failure was, the job stops here.
        StopLoop();
        return true;
    }
}

void Copy::CopyOne(const std::wstring& source, const std::wstring& destination)
{
    if (!PathExists(source)) {
        return;
    }
    // An existing destination is replaced only after the user chose Rewrite for it.
    ThrowUnless(!PathExists(destination) || destination == m_rewriteTarget, FileErrorCode::ItemExists);
    if (m_sizeLimit) {
        ThrowUnless(CheckFileSizeLimit(source), FileErrorCode::NoSpace);
    }
    ThrowUnless(CheckFreeSpace(source, ParentDir(destination)), FileErrorCode::NoSpace);
    OnBeforeCopy(source, destination);
    const char* step = "";
    bool cancelled = false;
    FsError record;
    const int code = CopyItemData(source, destination, this, record, step, cancelled);
    if (cancelled) {
        throw Exception{FileErrorCode::Unknown};  // the loop sees the cancel and asks nothing
    }
    if (code != 0) {
        appLog.WriteFormatted(0, L"Copy: %hs failed (%d)", step, code);
    }
    ThrowIfError(code);
    OnAfterCopy(source, destination);
}

void Copy::SkipItem(const std::wstring& path)
{
    std::uint64_t size = 0;
    AddPathSize(size, path);
    SetCurrentFileBytes(0);
    AddDoneBytes(size);
    OnProgress();
}

bool Copy::RewriteItem(const std::wstring& source, const std::wstring& destination)
{
    if (IsFile(source) == IsFile(destination)) {
        // The copy replaces the old item only once the new one is complete: a failed or
        // cancelled copy leaves the old one.
        m_rewriteTarget = destination;
        return true;
    }
    // A file in place of a folder (or the reverse) cannot take its place in one step.
    const int code = DeletePath(destination, nullptr);
    if (code == 0) {
        return true;
    }
    const unsigned answer = AskQuestion(
        platform::FormatWide(L"%s (%s)\n%s", texts::Messages.CannotRewriteItem, m_itemName, FileErrorText(code)),
        MSG_SKIP | MSG_CANCEL, {});
    if (answer == MSG_SKIP) {
        SkipItem(source);
    } else {
        StopLoop();
    }
    return false;
}

void Copy::SetItemName(const std::wstring& destination)
{
    m_itemName = FileNameOf(destination);
}

bool Copy::RenameTarget(std::wstring& destination)
{
    const std::wstring name = GetQuestionHeading();  // the rename step left the typed name there
    if (name.empty()) {
        return false;  // no name typed: nothing to copy to
    }
    destination = JoinPath(ParentDir(destination), name);
    return true;
}

std::wstring Copy::FormatExistsQuestion() const
{
    return platform::FormatWide(texts::Common.Exists, m_itemName);
}

unsigned Copy::AskOnError(int code)
{
    if (code == FileErrorCode::ItemExists) {
        if (m_overwriteExisting) {
            return MSG_REWRITE;
        }
        if (m_skipExisting) {
            return MSG_SKIP;
        }
        const unsigned buttons = CanRename() ? (MSG_RENAME | MSG_REWRITE | MSG_SKIP | MSG_CANCEL)
                                             : (MSG_REWRITE | MSG_SKIP | MSG_CANCEL);
        return AskQuestion(FormatExistsQuestion(), buttons, {});
    }
    return AskQuestion(platform::FormatWide(L"%s (%s)\n%s", texts::Messages.CannotCopyItem, m_itemName, FileErrorText(code)),
                   MSG_SKIP | MSG_CANCEL, {});
}

void Copy::ThrowUnless(bool condition, int code)
{
    if (!condition) {
        throw Exception{code};
    }
}

void Copy::ThrowIfError(int code)
{
    if (code != 0) {
        throw Exception{code};
    }
}

}  // namespace fstask
