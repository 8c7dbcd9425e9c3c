#include "storage/DiscCopyJobs.hpp"

#include "platform/Event.hpp"
#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/InstrumentDisc.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"
#include "utils/Thread.hpp"

#include <algorithm>
#include <mutex>

namespace k6120 {
namespace {

std::mutex g_viewLock;
DiscJobView g_view;

}  // namespace

// ---- LongProcess ----

int LongProcess::StopOnCancel()
{
    m_cancelled = true;
    return 0;
}

void LongProcess::ResetListener(std::uint64_t total)
{
    if (m_listener != nullptr) {
        // Reset would clear a cancel the user gave before the job began.
        const bool cancelled = m_listener->IsCancelled();
        m_listener->Reset(total);
        m_listener->SetCancel(cancelled);
        m_listener->OnProgress();
    }
}

int LongProcess::FailedStep(int code, const char* step, const std::wstring& path)
{
    if (m_failure.function.empty()) {
        m_failure.function = step;
    }
    if (m_failure.path.empty()) {
        m_failure.path = path;
    }
    m_message = path;
    appLog.WriteFormatted(0, L"%hs failed (%d) for %s", step, code, path);
    return code;
}

// ---- one item of a copy: the steps shared by the copiers ----
namespace {

// The copy step proper (after the checks): file or folder, crash-safe. 0, a code, or 0 with
// `cancelled` set when the user stopped it.
int CopyItemData(const std::wstring& source, const std::wstring& destination, ILongProcessListener* listener,
                 FsError& record, const char*& step, bool& cancelled)
{
    int code = 0;
    if (IsFile(source)) {
        step = "DelFileSafe";
        if ((code = DelFileSafe(destination, nullptr)) != 0) {
            return code;
        }
        step = "CopyFileSafe";
        code = CopyFileSafe(source, destination, listener, &record);
        if (listener != nullptr && listener->IsCancelled()) {
            cancelled = true;
            return 0;
        }
        if (code != 0) {
            return code;
        }
        step = "ValidateFile";
        return ValidateFile(destination);
    }
    step = "PrepDir";
    if ((code = PrepDir(destination, &record)) != 0) {
        return code;
    }
    step = "CopyDirContent";
    code = CopyDirContent(source, destination, listener, &record);
    if (listener != nullptr && listener->IsCancelled()) {
        cancelled = true;  // the folder keeps its marker: the next listing removes it
        return 0;
    }
    if (code != 0) {
        return code;
    }
    step = "ValidateDir";
    return ValidateDir(destination);
}

}  // namespace

// ---- Copier ----

Copier::Copier(std::wstring sourceFolder, std::wstring destinationFolder, std::vector<std::wstring> names,
               bool sizeLimit, ILongProcessListener* listener)
    : LongProcess(listener), m_sourceFolder(std::move(sourceFolder)), m_destinationFolder(std::move(destinationFolder)),
      m_names(std::move(names)), m_sizeLimit(sizeLimit)
{
}

int Copier::Run()
{
    std::uint64_t total = 0;
    bool anySource = false;
    for (const std::wstring& name : m_names) {
        const std::wstring source = JoinPath(m_sourceFolder, name);
        anySource = anySource || PathExists(source);
        AddPathSize(total, source);
    }
    if (!anySource) {
        return FailedStep(FileErrorCode::Unknown, "Copier", m_sourceFolder);  // nothing to copy
    }
    ResetListener(total);
    for (const std::wstring& name : m_names) {
        if (IsCancelRequested()) {
            return StopOnCancel();
        }
        const std::wstring source = JoinPath(m_sourceFolder, name);
        const std::wstring destination = JoinPath(m_destinationFolder, name);
        if (!PathExists(source)) {
            continue;
        }
        if (m_sizeLimit && !CheckFileSizeLimit(source)) {
            return FailedStep(FileErrorCode::NoSpace, "CheckFileSizeLimit", source);
        }
        if (!CheckFreeSpace(source, m_destinationFolder)) {
            return FailedStep(FileErrorCode::NoSpace, "CheckFreeSpace", destination);
        }
        const char* step = "";
        bool cancelled = false;
        const int code = CopyItemData(source, destination, m_listener, m_failure, step, cancelled);
        if (cancelled) {
            return StopOnCancel();
        }
        if (code != 0) {
            return FailedStep(code, step, destination);
        }
    }
    return 0;
}

// ---- CopierEx ----

CopierEx::CopierEx(ILongProcessListener* listener, bool sizeLimit) : LongProcess(listener), m_sizeLimit(sizeLimit) {}

int CopierEx::Run()
{
    std::uint64_t total = 0;
    for (const CopyItem& item : m_items) {
        AddPathSize(total, item.source);
    }
    ResetListener(total);
    for (const CopyItem& item : m_items) {
        if (IsCancelRequested()) {
            return StopOnCancel();
        }
        if (!PathExists(item.source)) {
            continue;
        }
        if (m_sizeLimit && !CheckFileSizeLimit(item.source)) {
            return FailedStep(FileErrorCode::NoSpace, "CheckFileSizeLimit", item.source);
        }
        if (const int code = OnCopyBegin(item); code != 0) {
            return FailedStep(code, "OnCopyBegin", item.destination);
        }
        if (!CheckFreeSpace(item.source, ParentDir(item.destination))) {
            return FailedStep(FileErrorCode::NoSpace, "CheckFreeSpace", item.destination);
        }
        const char* step = "";
        bool cancelled = false;
        const int code = CopyItemData(item.source, item.destination, m_listener, m_failure, step, cancelled);
        if (cancelled) {
            return StopOnCancel();
        }
        if (code != 0) {
            return FailedStep(code, step, item.destination);
        }
        if (const int end = OnCopyEnd(item); end != 0) {
            return FailedStep(end, "OnCopyEnd", item.destination);
        }
    }
    return 0;
}

// ---- Deleter ----

Deleter::Deleter(std::wstring firstFolder, std::wstring secondFolder, std::vector<std::wstring> names,
                 ILongProcessListener* listener)
    : LongProcess(listener), m_first(std::move(firstFolder)), m_second(std::move(secondFolder)),
      m_names(std::move(names))
{
}

int Deleter::Run()
{
    std::uint64_t total = 0;
    for (const std::wstring& name : m_names) {
        for (const std::wstring* folder : {&m_first, &m_second}) {
            if (!folder->empty()) {
                AddPathSize(total, JoinPath(*folder, name));
            }
        }
    }
    ResetListener(total);
    for (const std::wstring& name : m_names) {
        for (const std::wstring* folder : {&m_first, &m_second}) {
            if (IsCancelRequested()) {
                return StopOnCancel();
            }
            if (folder->empty()) {
                continue;
            }
            const std::wstring path = JoinPath(*folder, name);
            if (const int code = DeletePath(path, m_listener); code != 0) {
                if (IsCancelRequested()) {
                    return StopOnCancel();  // a deletion stopped half-way keeps its marker
                }
                return FailedStep(code, "DeletePath", path);
            }
        }
    }
    return 0;
}

// ---- Importer ----

Importer::Importer(std::wstring sourceFolder, std::wstring destinationFolder, std::wstring requiredFile,
                   std::vector<FindData> folders, ILongProcessListener* listener)
    : LongProcess(listener), m_sourceFolder(std::move(sourceFolder)), m_destinationFolder(std::move(destinationFolder)),
      m_requiredFile(std::move(requiredFile)), m_folders(std::move(folders))
{
}

int Importer::Run()
{
    if (m_folders.empty()) {
        return FailedStep(FileErrorCode::Unknown, "Importer", m_sourceFolder);
    }
    std::uint64_t total = 0;
    for (const FindData& folder : m_folders) {
        AddPathSize(total, JoinPath(m_sourceFolder, folder.name));
    }
    ResetListener(total);
    for (const FindData& folder : m_folders) {
        if (IsCancelRequested()) {
            return StopOnCancel();
        }
        const std::wstring source = JoinPath(m_sourceFolder, folder.name);
        const std::wstring destination = JoinPath(m_destinationFolder, folder.name);
        if (!CheckFreeSpace(source, m_destinationFolder)) {
            return FailedStep(FileErrorCode::NoSpace, "CheckFreeSpace", destination);
        }
        if (const int code = PrepDir(destination, &m_failure); code != 0) {
            return FailedStep(code, "PrepDir", destination);
        }
        const int code = CopyDirContent(source, destination, m_listener, &m_failure);
        if (IsCancelRequested()) {
            return StopOnCancel();
        }
        if (code != 0) {
            return FailedStep(code, "CopyDirContent", destination);
        }
        if (!m_requiredFile.empty()) {
            // The copy is complete: the exchange marker goes from both sides (the destination's
            // own marker last, so an interruption leaves the folder to be imported again).
            DeleteFileInDir(destination, m_requiredFile);
            DeleteFileInDir(source, m_requiredFile);
        }
        if (const int valid = ValidateDir(destination); valid != 0) {
            return FailedStep(valid, "ValidateDir", destination);
        }
    }
    return 0;
}

// ---- ImporterFiles ----

ImporterFiles::ImporterFiles(std::wstring sourceFolder, std::wstring destinationFolder,
                             std::vector<std::wstring> baseNames, ILongProcessListener* listener)
    : LongProcess(listener), m_sourceFolder(std::move(sourceFolder)), m_destinationFolder(std::move(destinationFolder)),
      m_baseNames(std::move(baseNames))
{
}

int ImporterFiles::Run()
{
    if (m_baseNames.empty()) {
        return FailedStep(FileErrorCode::Unknown, "ImporterFiles", m_sourceFolder);
    }
    std::uint64_t total = 0;
    for (const std::wstring& base : m_baseNames) {
        AddPathSize(total, JoinPath(m_sourceFolder, base + std::wstring(IMPORT_SUFFIX)));
    }
    ResetListener(total);
    for (const std::wstring& base : m_baseNames) {
        if (IsCancelRequested()) {
            return StopOnCancel();
        }
        const std::wstring source = JoinPath(m_sourceFolder, base + std::wstring(IMPORT_SUFFIX));
        const std::wstring destination = JoinPath(m_destinationFolder, base);
        if (!PathExists(source)) {
            continue;
        }
        if (!CheckFreeSpace(source, m_destinationFolder)) {
            return FailedStep(FileErrorCode::NoSpace, "CheckFreeSpace", destination);
        }
        const int code = ReplaceFileSafe(source, destination, m_listener);
        if (IsCancelRequested()) {
            return StopOnCancel();
        }
        if (code != 0) {
            return FailedStep(code, "ReplaceFileSafe", destination);
        }
    }
    return 0;
}

// ---- the runner ----

DiscJobViewRegistration::DiscJobViewRegistration(DiscJobView view)
{
    std::lock_guard lock(g_viewLock);
    m_previous = std::move(g_view);
    g_view = std::move(view);
}

DiscJobViewRegistration::~DiscJobViewRegistration()
{
    std::lock_guard lock(g_viewLock);
    g_view = std::move(m_previous);
}

void DiscJobListener::OnProgress()
{
    const std::uint64_t total = TotalBytes();
    const std::uint64_t done = DoneBytes() + CurrentFileBytes();
    const int percent = total == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total);
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        if (m_progress) {
            m_progress(percent);
        }
    }
}

JobOutcome MakeJobOutcome(const LongProcess& job, int code)
{
    const ILongProcessListener* listener = job.GetListener();
    // A step that failed because the user stopped it is a cancel too.
    if (job.WasCancelled() || (code != 0 && listener != nullptr && listener->IsCancelled())) {
        return JobOutcome{JobResult::Cancelled, 0};
    }
    if (code != 0) {
        return JobOutcome{JobResult::Failed, code};
    }
    return JobOutcome{JobResult::Done, 0};
}

JobOutcome RunDiscJob(const std::wstring& text, LongProcess& job)
{
    DiscJobView view;
    {
        std::lock_guard lock(g_viewLock);
        view = g_view;
    }
    DiscJobListener listener(view.Progress);
    job.SetListener(&listener);
    if (view.Started) {
        view.Started(text, listener);
    }
    platform::Event finished;
    int code = 0;
    ThreadControl worker;
    const bool started = worker.Start([&] {
        if (!listener.IsCancelled()) {
            try {
                code = job.Run();
            } catch (...) {
                appLog.WriteFormatted(0, L"Disc job \"%s\": unexpected exception", text);
                code = FileErrorCode::Unknown;
            }
        }
        finished.Set();
    });
    if (!started) {
        appLog.WriteFormatted(0, L"Disc job \"%s\": no worker thread", text);
        code = FileErrorCode::Unknown;
        finished.Set();
    }
    if (view.WaitModal) {
        view.WaitModal([&finished] { return finished.IsSet(); });
    }
    finished.Wait();
    worker.Stop(platform::INFINITE_WAIT);

    const JobOutcome outcome = MakeJobOutcome(job, code);
    job.SetListener(nullptr);
    if (outcome.result == JobResult::Failed) {
        const FsError& failure = job.GetFailure();
        if (!failure.function.empty()) {
            appLog.WriteFormatted(0, L"Error func %hs line %d msg %s errcode %d %s", failure.function, failure.line,
                                  failure.path, static_cast<int>(failure.code),
                                  platform::ErrnoText(static_cast<int>(failure.code)));
        }
        ShowDiscMessage(FileErrorText(outcome.code), job.GetMessage());
    } else if (outcome.result == JobResult::Cancelled) {
        appLog.WriteFormatted(0, L"Disc job \"%s\" cancelled", text);
    }
    if (view.Ended) {
        view.Ended(outcome);
    }
    return outcome;
}

}  // namespace k6120
