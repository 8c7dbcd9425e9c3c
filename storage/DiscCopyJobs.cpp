/*
 * Runs long copy, delete, import and conversion jobs over lists of items, one after another, and
 * puts a job on a worker thread while the caller waits. RunDiscJob lends the job a listener, calls
 * Run on the worker and turns the code into an outcome once the worker has ended. Run answers 0
 * both for a finished job and for one stopped on cancel, so the code must be read together with
 * WasCancelled. Items handled before a failure or a cancel are not rolled back.
 */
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

// Guards g_view. It is held just for a swap or a copy, so a hook may itself register a view
// without a deadlock.
std::mutex g_viewLock;
DiscJobView g_view;

}  // namespace

// ---- LongProcess ----

int LongProcess::StopOnCancel()
{
    // The 0 returned below is also the code of a finished job, so this flag is what tells the two
    // apart.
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

// Fills in only what the failing step left blank in the record, as a function or path noted deeper
// down is closer to the cause. The message, in contrast, is always set to the path given here.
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

int CopyItemData(const std::wstring& source, const std::wstring& destination, ILongProcessListener* listener,
                 FsError& record, const char*& step, bool& cancelled)
{
    int code = 0;
    auto stopped = [&] { return listener != nullptr && listener->IsCancelled(); };
    if (IsFile(source)) {
        // An old destination stays whole until the new content is complete beside it in
        // "<destination>.err"; only a leftover of an earlier copy goes first.
        step = "DelFileSafe";
        if ((code = DeletePath(destination + std::wstring(DELETING_SUFFIX), nullptr)) != 0) {
            return code;
        }
        step = "CopyFileSafe";
        code = CopyFileSafe(source, destination, listener, &record);
        // Tested before the code, since a copy broken off by the user may also answer an error,
        // and that must not count as a failure.
        if (stopped()) {
            cancelled = true;  // a partial "<destination>.err" is removed by the listings
            return 0;
        }
        if (code != 0) {
            return code;
        }
        step = "ValidateFile";
        return ValidateFile(destination);
    }
    RecoverDirReplace(destination);
    // A new folder is filled in place (it holds the marker until complete); an existing one
    // stays whole while its replacement is filled in the marked sibling "<destination>.err".
    const bool replacing = PathExists(destination);
    const std::wstring target = replacing ? destination + std::wstring(DELETING_SUFFIX) : destination;
    step = "PrepDir";
    if ((code = PrepDir(target, &record)) != 0) {
        return code;
    }
    step = "CopyDirContent";
    code = CopyDirContent(source, target, listener, &record);
    if (stopped()) {
        cancelled = true;  // the folder keeps its marker: the next listing removes it
        return 0;
    }
    if (code != 0) {
        return code;
    }
    step = "ValidateDir";
    // The replacement is validated before it takes the old folder's place, so a failure here
    // returns without touching the old one. A new folder already has its final name and is
    // finished at this point.
    if ((code = ValidateDir(target)) != 0 || !replacing) {
        return code;
    }
    return ReplaceDir(target, destination);
}

// ---- Copier ----

Copier::Copier(std::wstring sourceFolder, std::wstring destinationFolder, std::vector<std::wstring> names,
               bool sizeLimit, ILongProcessListener* listener)
    : LongProcess(listener), m_sourceFolder(std::move(sourceFolder)), m_destinationFolder(std::move(destinationFolder)),
      m_names(std::move(names)), m_sizeLimit(sizeLimit)
{
}

// The first pass adds up the bytes and looks for a source that exists, the second copies. A
// missing source is skipped, but if none exists, or the list is empty, the job fails before the
// listener is reset.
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
        // Room is checked for each item just before its copy, not for the whole list: with three
        // items and room for two, two are copied and the third ends the job with NoSpace.
        if (!CheckFreeSpace(source, m_destinationFolder)) {
            return FailedStep(FileErrorCode::NoSpace, "CheckFreeSpace", destination);
        }
        const char* step = "";
        bool cancelled = false;
        const int code = CopyItemData(source, destination, m_listener, m_failure, step, cancelled);
        // A cancelled copy answers 0, so without this test a cancel during the last item would end
        // as a finished job.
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

CopierEx::CopierEx(std::vector<CopyItem> items, bool sizeLimit, ILongProcessListener* listener)
    : LongProcess(listener), m_items(std::move(items)), m_sizeLimit(sizeLimit)
{
}

int CopierEx::Describe(int code, const CopyItem& item, const char* step)
{
    // FailedStep sets m_message to the destination alone, so the three-line text has to follow
    // this call.
    FailedStep(code, step, item.destination);
    m_message = item.source + L"\n" + item.destination + L"\n" + platform::Utf8ToWide(step);
    return code;
}

// The listener is reset to 0 for the time of Prepare and to the real total afterwards, as Prepare
// may still change the list. OnCopyBegin is called for an item whose source exists and passes the
// size limit, OnCopyEnd only after a successful copy, so a cancelled or failed item can have a
// begin without an end.
int CopierEx::Run()
{
    ResetListener(0);
    if (const int code = Prepare(); code != 0) {
        appLog.WriteFormatted(0, L"CopierEx::Prepare failed (%d)", code);
        return code;
    }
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
            appLog.WriteFormatted(0, L"CopierEx: %s is larger than the file size limit", item.source);
            return FileErrorCode::NoSpace;
        }
        if (const int code = OnCopyBegin(item.source, item.destination); code != 0) {
            return Describe(code, item, "OnCopyBegin");
        }
        // Each pair may lead to another folder, so the parent of this destination is checked,
        // after OnCopyBegin has made its changes.
        if (!CheckFreeSpace(item.source, ParentDir(item.destination))) {
            appLog.WriteFormatted(0, L"CopierEx: no room for %s", item.destination);
            return FileErrorCode::NoSpace;
        }
        const char* step = "";
        bool cancelled = false;
        const int code = CopyItemData(item.source, item.destination, m_listener, m_failure, step, cancelled);
        if (cancelled) {
            return StopOnCancel();
        }
        if (code != 0) {
            return Describe(code, item, step);
        }
        if (const int end = OnCopyEnd(item.source, item.destination); end != 0) {
            return Describe(end, item, "OnCopyEnd");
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

// Goes name by name: for A and B the order is A in the first folder, A in the second, then B in
// both. A stop between two deletions thus leaves at most one name removed from the first folder
// alone.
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
            // A cancel can also make the deletion answer a code, so the listener decides what the
            // code means. After a successful last deletion a late cancel is not looked at, and the
            // job counts as done.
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

// Unlike CopyItemData, this fills each destination folder under its final name even when it
// already exists, between PrepDir and ValidateDir, with no sibling to put in place afterwards.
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
        // Leaves before the required file is deleted, so after a cancel the source still has it
        // and the folder stays unvalidated.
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

ImporterFiles::ImporterFiles(std::wstring sourceFolder, std::wstring destinationFolder, std::vector<std::wstring> names,
                             ILongProcessListener* listener)
    : LongProcess(listener), m_sourceFolder(std::move(sourceFolder)), m_destinationFolder(std::move(destinationFolder)),
      m_names(std::move(names))
{
}

int ImporterFiles::Run()
{
    if (m_names.empty()) {
        return FailedStep(FileErrorCode::Unknown, "ImporterFiles", m_sourceFolder);
    }
    std::uint64_t total = 0;
    for (const std::wstring& name : m_names) {
        AddPathSize(total, JoinPath(m_sourceFolder, name));
    }
    ResetListener(total);
    for (const std::wstring& name : m_names) {
        if (IsCancelRequested()) {
            return StopOnCancel();
        }
        const std::wstring source = JoinPath(m_sourceFolder, name);
        const std::wstring destination = JoinPath(m_destinationFolder, name);
        if (!CheckFreeSpace(source, m_destinationFolder)) {
            return FailedStep(FileErrorCode::NoSpace, "CheckFreeSpace", destination);
        }
        // The old file stays whole until the new one is complete (old or new after any crash).
        const int code = ReplaceFileSafe(source, destination, m_listener);
        // A cancel counts even when it arrives as the copy completes: the companion then stays,
        // and the file still waits to be imported.
        if (IsCancelRequested()) {
            return StopOnCancel();
        }
        if (code != 0) {
            return FailedStep(code, "ReplaceFileSafe", destination);
        }
        // Only a complete import takes the companion away: an interrupted one is imported again.
        delete_file(nullptr, source + std::wstring(IMPORT_SUFFIX));
    }
    return 0;
}

// ---- Conversion ----

Conversion::Conversion(const std::wstring& sourceFolder, const std::wstring& destinationFolder,
                       const std::vector<std::wstring>& names, std::shared_ptr<ConverterCreator> creator,
                       ILongProcessListener* listener)
    : LongProcess(listener), m_creator(std::move(creator))
{
    if (!m_creator) {
        return;
    }
    for (const std::wstring& name : names) {
        std::shared_ptr<Converter> converter =
            m_creator->Create(JoinPath(sourceFolder, name), JoinPath(destinationFolder, name), listener);
        if (converter) {
            m_converters.push_back(std::move(converter));
        } else {
            // A name without a converter is left out; the other names are still converted.
            appLog.WriteFormatted(0, L"Conversion: no converter for %s", name);
        }
    }
}

int Conversion::Run()
{
    // The runner may hand the job its listener after the converters were made.
    for (const std::shared_ptr<Converter>& converter : m_converters) {
        // Passed on even when null, so that no converter keeps the listener it was built with.
        converter->SetListener(m_listener);
    }
    if (m_listener != nullptr) {
        for (const std::shared_ptr<Converter>& converter : m_converters) {
            m_listener->AddTotal(converter->Size());
        }
        m_listener->OnProgress();
    }
    for (const std::shared_ptr<Converter>& converter : m_converters) {
        if (IsCancelRequested()) {
            return StopOnCancel();
        }
        // Worked out before Run, because Run moves DoneBytes itself. With 300 bytes done and a
        // Size of 200 the plan is 500: if the converter reports just 150, SetDone below still puts
        // the count at 500 for the next item.
        const std::uint64_t planned = (m_listener != nullptr ? m_listener->DoneBytes() : 0) + converter->Size();
        const int code = converter->Run();
        if (IsCancelRequested() || converter->WasCancelled()) {
            return StopOnCancel();
        }
        if (code != 0) {
            // Taken over first, so that FailedStep fills in only the blanks of the converter's
            // record. FailedStep also sets the message to the destination path, which the
            // converter's own text then replaces when there is one.
            m_failure = converter->GetFailure();
            FailedStep(code, "Converter", converter->GetDestination());
            if (!converter->GetMessage().empty()) {
                m_message = converter->GetMessage();
            }
            return code;
        }
        if (m_listener != nullptr) {
            m_listener->SetDone(planned);
        }
    }
    return 0;
}

// ---- the runner ----

DiscJobViewRegistration::DiscJobViewRegistration(DiscJobView view)
{
    // One lock covers both moves, so no job can copy a view that is half swapped. Registrations
    // must end in the reverse order of their making, because each puts back the view it found.
    std::lock_guard lock(g_viewLock);
    m_previous = std::move(g_view);
    g_view = std::move(view);
}

DiscJobViewRegistration::~DiscJobViewRegistration()
{
    std::lock_guard lock(g_viewLock);
    g_view = std::move(m_previous);
}

// Passes on whole percents, and only when they change. With 200 in total, 50 done and 25 current
// this gives 7500 / 200 = 37; a sum above the total is capped at 100 percent, and a total of 0
// gives 0 without dividing. As m_lastPercent starts at -1, the first 0 is reported too.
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
    // Lives in this call alone: the job's pointer to it is cleared below, and a view must not use
    // its reference after Ended.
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
            // An exception that left this function would skip finished.Set, and the wait below
            // would have nothing to end it.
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
        // No worker will set the event, so it is set here to let the waits below return.
        finished.Set();
    }
    if (view.WaitModal) {
        view.WaitModal([&finished] { return finished.IsSet(); });
    }
    // Needed even after WaitModal, which may return early: the worker uses locals of this function
    // by reference and must have ended before they go.
    finished.Wait();
    worker.Stop(platform::INFINITE_WAIT);

    const JobOutcome outcome = MakeJobOutcome(job, code);
    // Cleared only now, because MakeJobOutcome reads the listener through the job, and before the
    // listener goes out of scope.
    job.SetListener(nullptr);
    if (outcome.result == JobResult::Failed) {
        const FsError& failure = job.GetFailure();
        // A job can fail with no step recorded, for example when no thread started; the message is
        // shown all the same.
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
