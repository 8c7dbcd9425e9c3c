/*
 * Moves, renames and deletes items on the instrument disc for the work folders' side. A transfer
 * first resolves the disc, which may end in Cancelled, then builds a job object from the folders
 * and items, and RunDiscJob runs it and supplies the result. PrepareDiscFolder serves the
 * operations on one named disc folder, ImportSourceFolder the two imports. The rename and the
 * single deletions at the end act at once without a job and answer only true or false.
 */
#include "storage/DiscTransfers.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/UtilsError.hpp"

namespace k6120 {
namespace {

std::wstring ExportText() { return ReplaceModelWord(texts::Messages.SavingToVondra); }
std::wstring ImportText() { return ReplaceModelWord(texts::Messages.LoadingFromVondra); }

// Waits for the disc and makes disc/name exist. Empty with `result` set when there is no disc
// (the user gave up: Cancelled) or the folder cannot be made (shown; Failed).
std::wstring PrepareDiscFolder(std::wstring_view name, JobResult& result)
{
    // `result` is written only on the two failing paths; callers start it with Done and read it
    // only when the returned folder is empty.
    const std::wstring disc = WaitForFlashPath();
    if (disc.empty()) {
        result = JobResult::Cancelled;
        return {};
    }
    const std::wstring folder = JoinPath(disc, name);
    if (!PathExists(folder)) {
        if (const int code = CreateDirRecursive(folder); code != 0) {
            ShowDiscMessage(FileErrorText(code));
            result = JobResult::Failed;
            return {};
        }
    }
    return folder;
}

// Waits for the disc for an import; disc/name is created when missing (silently).
std::wstring ImportSourceFolder(std::wstring_view name)
{
    // An empty answer means no disc, which both imports turn into Cancelled; a folder that could
    // not be created is still answered by its path.
    const std::wstring disc = WaitForFlashPath();
    if (disc.empty()) {
        appLog.WriteFormatted(0, L"flash path empty");
        return {};
    }
    const std::wstring source = JoinPath(disc, name);
    if (!PathExists(source)) {
        CreateDirRecursive(source);
    }
    return source;
}

// Each name is joined both to the data folder and to the disc root, so the layout must match on
// the two sides.
constexpr std::wstring_view EXPORTED_APP_FOLDERS[] = {DISC_ANALYSER_FOLDER, DISC_OCTAVE_FOLDER, DISC_ROUTE_FOLDER,
                                                      DISC_RUNUP_FOLDER};

}  // namespace

JobResult CopyToFlash(std::wstring_view subFolder, const std::wstring& sourceFolder,
                      const std::vector<std::wstring>& items)
{
    JobResult result = JobResult::Done;
    const std::wstring folder = PrepareDiscFolder(subFolder, result);
    if (folder.empty()) {
        return result;
    }
    Copier job(sourceFolder, folder, items, true, nullptr);
    return RunDiscJob(ExportText(), job).result;
}

JobResult ExportProjectsToFlash()
{
    const std::wstring disc = WaitForFlashPath();
    if (disc.empty()) {
        return JobResult::Cancelled;
    }
    // One job collects the projects of all four folders, so there is one run and one result.
    CopierEx job(nullptr, true);
    const std::wstring data = GetDiscDataFolder();
    for (std::wstring_view app : EXPORTED_APP_FOLDERS) {
        const std::wstring source = JoinPath(data, app);
        const std::wstring destination = JoinPath(disc, app);
        std::vector<FindData> entries;
        ListDir(entries, source, L"*");
        for (const FindData& entry : entries) {
            // Loose files are left behind. A folder is taken when the disc lacks it or when its
            // disc copy carries either of the two markers tested below.
            if (!IsDirEntry(entry)) {
                continue;
            }
            const std::wstring destinationItem = JoinPath(destination, entry.name);
            // A project the instrument filled itself (no export marker) is never overwritten; one
            // that an interrupted export left marked is copied again.
            if (PathExists(destinationItem) && !ExistsIn(destinationItem, EXPORT_MARKER) &&
                !ExistsIn(destinationItem, ERROR_MARKER_NAME)) {
                continue;
            }
            job.Add(CopyItem{JoinPath(source, entry.name), destinationItem});
            // Reached only with a project to copy, so an app without one gets no empty folder on
            // the disc. A failure returns before the job has run, so no project has been copied by
            // then.
            try {
                utils::CreateDirectories(destination);
            } catch (const utils::UtilsError& error) {
                error.Show();
                return JobResult::Failed;
            }
        }
    }
    return RunDiscJob(ExportText(), job).result;
}

JobResult ExportRecordsToFlashCsv(const std::wstring& sourceFolder, std::wstring_view subFolder,
                                  const std::vector<std::wstring>& names, const ConversionJobMaker& makeJob)
{
    JobResult result = JobResult::Done;
    const std::wstring folder = PrepareDiscFolder(subFolder, result);
    if (folder.empty()) {
        return result;
    }
    // An empty std::function would throw when called, so it is tested first; a missing maker and a
    // maker that answers null both end in Failed. The disc folder already exists by then.
    std::unique_ptr<LongProcess> job = makeJob ? makeJob(sourceFolder, folder, names) : nullptr;
    if (!job) {
        appLog.WriteFormatted(0, L"CSV export: no conversion job");
        return JobResult::Failed;
    }
    return RunDiscJob(ExportText(), *job).result;
}

JobResult ConvertRecordsToDiscFolder(const std::wstring& sourceFolder, std::wstring_view subFolder,
                                     const std::vector<std::wstring>& names, std::shared_ptr<ConverterCreator> creator)
{
    JobResult result = JobResult::Done;
    const std::wstring folder = PrepareDiscFolder(subFolder, result);
    if (folder.empty()) {
        return result;
    }
    // The share in the creator is handed on to the job here; the parameter must not be used
    // afterwards.
    Conversion job(sourceFolder, folder, names, std::move(creator), nullptr);
    return RunDiscJob(ExportText(), job).result;
}

JobResult ExportRecordToFlashWav(const std::wstring& recordFolder, const RecordExportJobMaker& makeJob)
{
    JobResult result = JobResult::Done;
    const std::wstring folder = PrepareDiscFolder(DISC_WAV_FOLDER, result);
    if (folder.empty()) {
        return result;
    }
    std::unique_ptr<RecordExportJob> job = makeJob ? makeJob(recordFolder, folder) : nullptr;
    if (!job) {
        appLog.WriteFormatted(0, L"WAV export: no record converter");
        return JobResult::Failed;
    }
    // The overload is asked for only after the run. The outcome is kept aside, so the warning can
    // also follow a cancelled or failed run and does not change the answer.
    const JobOutcome outcome = RunDiscJob(ExportText(), *job);
    if (job->HasOverload()) {
        ShowDiscMessage(texts::Messages.Warning, texts::Recorder.WavOverload);
    }
    return outcome.result;
}

JobResult ImportFromFlash(std::wstring_view discFolder, const std::wstring& destinationFolder)
{
    const std::wstring source = ImportSourceFolder(discFolder);
    if (source.empty()) {
        return JobResult::Cancelled;
    }
    // The listing also deletes the folders an interrupted copy left marked.
    std::vector<FindData> folders;
    ListProjectDirs(folders, source, IMPORT_MARKER, L"*");
    // Nothing to import is a success, answered without running a job.
    if (folders.empty()) {
        return JobResult::Done;
    }
    for (const FindData& folder : folders) {
        appLog.WriteFormatted(0, L"To import: %s", folder.name);
    }
    Importer job(source, destinationFolder, std::wstring(IMPORT_MARKER), folders, nullptr);
    return RunDiscJob(ImportText(), job).result;
}

JobResult ImportFilesFromFlash(std::wstring_view discFolder, const std::wstring& destinationFolder)
{
    const std::wstring source = ImportSourceFolder(discFolder);
    if (source.empty()) {
        return JobResult::Cancelled;
    }
    std::vector<FindData> entries;
    ListDir(entries, source, L"*" + std::wstring(IMPORT_SUFFIX));
    if (entries.empty()) {
        return JobResult::Done;
    }
    std::vector<std::wstring> baseNames;
    for (const FindData& entry : entries) {
        baseNames.push_back(utils::GetFileBaseName(entry.name));
        appLog.WriteFormatted(0, L"To import: %s", baseNames.back());
    }
    ImporterFiles job(source, destinationFolder, baseNames, nullptr);
    return RunDiscJob(ImportText(), job).result;
}

JobResult DeleteOnFlash(std::optional<std::wstring_view> discFolder, const std::wstring& secondFolder,
                        const std::vector<std::wstring>& items)
{
    std::wstring first;
    // Without a disc folder the disc is not waited for. Giving up the wait returns before anything
    // is deleted, so the items in the second folder stay too.
    if (discFolder) {
        const std::wstring disc = WaitForFlashPath();
        if (disc.empty()) {
            return JobResult::Cancelled;
        }
        first = JoinPath(disc, *discFolder);
        // A missing disc folder is not created just to delete from it; the empty `first` leaves
        // the job with the second folder alone.
        if (!PathExists(first)) {
            first.clear();
        }
    }
    Deleter job(first, secondFolder, items, nullptr);
    return RunDiscJob(texts::Messages.Deleting, job).result;
}

bool RenameOnFlash(std::wstring_view discFolder, const std::wstring& oldName, const std::wstring& newName)
{
    JobResult result = JobResult::Done;
    const std::wstring folder = PrepareDiscFolder(discFolder, result);
    if (folder.empty()) {
        return false;
    }
    const std::wstring oldPath = JoinPath(folder, oldName);
    // An item that was never copied to the disc needs no rename, so this is no failure.
    if (!PathExists(oldPath)) {
        return true;
    }
    const std::wstring newPath = JoinPath(folder, newName);
    // A rename must not silently replace an existing item of the new name.
    if (PathExists(newPath) || !move_file(nullptr, oldPath, newPath)) {
        // A taken new name ends up here without a move having been tried, so both items stay as
        // they were.
        ShowDiscMessage(FileErrorText(FileErrorCode::Write));
        return false;
    }
    return true;
}

bool DeleteFolderOnFlash(std::wstring_view discFolder, const std::wstring& item)
{
    // The reason in `result` is dropped: no disc and a folder that cannot be made both give false,
    // and PrepareDiscFolder shows a message only for the second.
    JobResult result = JobResult::Done;
    const std::wstring folder = PrepareDiscFolder(discFolder, result);
    if (folder.empty()) {
        return false;
    }
    if (const int code = DeleteDirSafe(JoinPath(folder, item), nullptr); code != 0) {
        ShowDiscMessage(FileErrorText(code));
        return false;
    }
    return true;
}

bool DeleteFileOnFlash(std::wstring_view discFolder, const std::wstring& item)
{
    JobResult result = JobResult::Done;
    const std::wstring folder = PrepareDiscFolder(discFolder, result);
    if (folder.empty()) {
        return false;
    }
    // A failed deletion is shown here, so the caller need not report it again.
    if (const int code = DelFileSafe(JoinPath(folder, item), nullptr); code != 0) {
        ShowDiscMessage(FileErrorText(code));
        return false;
    }
    return true;
}

}  // namespace k6120
