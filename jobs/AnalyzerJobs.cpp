/*
 * Saves analyser projects from three sources: a buffer's current block, a list of project names,
 * and points of an open project. Each job is given its input by Setup and then works in Run, which
 * reports progress and puts errors to the user as questions. The two copy jobs share one path per
 * item: ResolveName settles the target name and SaveProject writes it, and the Step they return
 * tells the loop whether to go on. The jobs keep plain pointers to their input, so that input has
 * to outlive the run.
 */
#include "jobs/AnalyzerJobs.hpp"

#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "jobs/ProcessorsDlg.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "shell/ScreenModul.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "utils/PathHelpers.hpp"
#include "widgets/CMsgDlg.hpp"

#include <platform/Format.hpp>

#include <mutex>

namespace k6120 {

using widgets::MB_CANCEL;
using widgets::MB_OK;
using widgets::MB_RENAME;
using widgets::MB_REWRITE;
using widgets::MB_SKIP;

namespace {

// The event is created here and nothing else can signal it, so the wait serves as a plain sleep.
// Zero leaves without creating one.
void Pause(std::uint32_t ms)
{
    if (ms != 0) {
        platform::Event().Wait(ms);
    }
}

// The heading is a format text that takes the item's name; the text of the error code follows on a
// second line.
std::wstring WithError(const std::wstring& heading, const std::wstring& name, int code)
{
    return platform::FormatWide(heading, name) + L"\n" + GetInterfaceErrorText(code);
}

// A measurement's name is stored as bytes in the code page noted with it. When that conversion
// gives no result the bytes are read as UTF-8, so a question can still name the item.
std::wstring ItemName(const MeasDefinition& item)
{
    const std::string_view bytes = item.Name();
    if (auto wide = platform::CodePageToWide(bytes, static_cast<int>(item.codePage))) {
        return *wide;
    }
    return platform::Utf8ToWide(bytes);
}

}  // namespace

// ---- a buffer as a project ----

int ExportBufferAsProject(const std::wstring& folder, const std::wstring& name, const ChannelGroupSettings* channels,
                          DataBuffer& buffer)
{
    const std::wstring path = JoinPath(folder, name);
    if (CreateDirRecursive(path) != FileErrorCode::NoError) {
        return FileErrorCode::Write;
    }
    // Removes the whole folder, marker included, and reports a write error whatever code the
    // failing step gave.
    const auto fail = [&] {
        DeleteDir(path, nullptr);
        return FileErrorCode::Write;
    };
    // Unfinished while the marker is there: the folder listing removes such a folder.
    if (TryCreateFile(path, ERROR_MARKER_NAME) != FileErrorCode::NoError) {
        return fail();
    }
    const std::wstring data = JoinPath(path, L"data");
    if (CreateDirRecursive(data) != FileErrorCode::NoError) {
        return fail();
    }
    MeasDefinition measurement;
    {
        // Held over the save and the copy of the definition, so that both describe the same block
        // while a measurement may be running.
        std::lock_guard guard(buffer.Mutex());
        buffer.SetUnsaved(true);
        const bool saved = buffer.SaveBlock(data, buffer.GetCurrentHeader().timeStamp, path);
        // The reading still waits for its own project.
        buffer.SetUnsaved(true);
        // Tested only after the flag is set again, so a failed save leaves the buffer marked as
        // unsaved too.
        if (!saved) {
            return fail();
        }
        // A local copy, so the project can be built after the buffer has been released.
        measurement = buffer.GetDefinition();
    }
    ProjectAnalyser project;
    if (project.ResetWithPoint(channels) != FileErrorCode::NoError) {
        return fail();
    }
    project.AddRecord(&measurement, 0);
    if (project.SaveTo(folder, name) != FileErrorCode::NoError) {
        return fail();
    }
    // The marker goes last, once the data and the project are on disc. If it cannot be deleted the
    // export counts as failed, because the folder listing would remove the folder anyway.
    if (DeleteFileInDir(path, ERROR_MARKER_NAME) != FileErrorCode::NoError) {
        return fail();
    }
    return FileErrorCode::NoError;
}

// Waits here and not in the base class, because Run uses members of this class that are gone by
// the time the base destructor starts.
AnalyzerBufExporter::~AnalyzerBufExporter() { WaitForEnd(); }

void AnalyzerBufExporter::Setup(std::wstring folder, std::wstring name, DataBuffer* buffer)
{
    m_folder = std::move(folder);
    m_name = std::move(name);
    m_buffer = buffer;
    SetDone(0);
    SetTotal(1);
}

void AnalyzerBufExporter::Run()
{
    // Leaving here keeps the result at its initial -1, which differs from NoError, so the caller
    // sees a failure.
    if (m_buffer == nullptr || m_buffer->GetLiveSettings().dataType == DATA_TYPE_UNDEF) {
        AskUser(L"Error pointer", MB_OK, L"");
        Pause(m_endPause);
        return;
    }
    // A negative group means that no single channel group applies; the project is then made with
    // null channel settings.
    const std::int32_t group = m_buffer->GetLiveSettings().GetChannelGroup();
    const ChannelGroupSettings* channels =
        group >= 0 ? GetInstrument().GetModuleSetup(static_cast<std::uint32_t>(group)) : nullptr;
    m_result = ExportBufferAsProject(m_folder, m_name, channels, *m_buffer);
    if (m_result == FileErrorCode::NoError) {
        SetDone(1);
    } else {
        AskUser(GetInterfaceErrorText(m_result), MB_OK, L"");
    }
    // Holds the finished job for a moment, 500 ms unless changed, before Run ends.
    Pause(m_endPause);
}

utils::HookRegistration RegisterExportBufferJob()
{
    return ExportBufferHook().Register(
        [](const std::wstring& folder, const std::wstring& name, DataBuffer& buffer, const std::wstring& title) {
            AnalyzerBufExporter job;
            job.Setup(folder, name, &buffer);
            {
                // The dialog holds a pointer to the job, so this scope ends the dialog first.
                ProcessorsDlg dialog(title, &job);
                dialog.DoModal();
            }
            // The result may be read only when Run has ended, whatever made the dialog close.
            job.WaitForEnd();
            return job.GetResult() == FileErrorCode::NoError;
        });
}

// ---- the copy jobs ----

bool AnalyzerCopyJob::IsNameAvailable(const std::wstring& name)
{
    return m_destination != nullptr && IsValidPlainName(name) && !PathExists(JoinPath(*m_destination, name));
}

// Gives Save with the name to use, Skip to pass over the item or Stop to end the job. A free valid
// name is accepted without a question.
AnalyzerCopyJob::Step AnalyzerCopyJob::ResolveName(std::wstring& name, bool& replace)
{
    replace = false;
    const bool valid = IsValidPlainName(name);
    if (valid && !PathExists(JoinPath(*m_destination, name))) {
        return Step::Save;
    }
    // A name that cannot be a folder of its own is asked about like a taken one; only a
    // rename helps then.
    const unsigned flags = valid ? MB_REWRITE | MB_RENAME | MB_SKIP | MB_CANCEL : MB_RENAME | MB_SKIP | MB_CANCEL;
    const unsigned answer = AskUser(platform::FormatWide(texts::Common.Exists, name), flags, L"");
    if (answer == MB_CANCEL) {
        return Step::Stop;
    }
    // Rewrite is not offered for an invalid name; the second test keeps such an answer from
    // replacing anything.
    if (answer == MB_REWRITE && valid) {
        replace = true;
        return Step::Save;
    }
    if (answer == MB_RENAME) {
        // The dialog hands the typed name back through the question's heading. It is checked again
        // here, and a name that is taken or invalid skips the item without a second question.
        const std::wstring renamed = GetQuestionHeading();
        if (!IsNameAvailable(renamed)) {
            return Step::Skip;
        }
        name = renamed;
        return Step::Save;
    }
    return Step::Skip;
}

// Save is returned only when the project is on disc under its name. After a failure the user's
// answer decides between Skip and Stop, so both callers can act on the result alone.
AnalyzerCopyJob::Step AnalyzerCopyJob::SaveProject(ProjectAnalyser& project, const std::wstring& name, bool replace)
{
    const std::wstring target = JoinPath(*m_destination, name);
    int code = FileErrorCode::NoError;
    if (replace) {
        // The new project is written beside the old one under the marked name that the folder
        // listing and RecoverDirReplace delete, and takes the old one's place only when whole.
        RecoverDirReplace(target);
        const std::wstring marked = name + std::wstring(DELETING_SUFFIX);
        const std::wstring markedPath = JoinPath(*m_destination, marked);
        // A leftover under the marked name has to go first, or the new project would be written
        // into it. If it cannot be deleted, its error code stops the steps below.
        if (PathExists(markedPath)) {
            code = DeletePath(markedPath, nullptr);
        }
        if (code == FileErrorCode::NoError) {
            code = project.SaveAs(*m_destination, marked);
        }
        if (code == FileErrorCode::NoError) {
            code = ReplaceDir(markedPath, target);
        }
        // Clears away a half-written sibling after a failure. The path is tested because the
        // failure may have come before anything was created.
        if (code != FileErrorCode::NoError && PathExists(markedPath)) {
            DeletePath(markedPath, nullptr);
        }
    } else {
        code = project.SaveAs(*m_destination, name);
    }
    if (code == FileErrorCode::NoError) {
        ++m_saved;
        return Step::Save;
    }
    const unsigned answer = AskUser(WithError(texts::AnalyzerExport.CannotSave, name, code), MB_SKIP | MB_CANCEL, L"");
    return answer == MB_CANCEL ? Step::Stop : Step::Skip;
}

void AnalyzerCopyJob::EndPause() { Pause(m_endPause); }

AnalyzerCopier::~AnalyzerCopier() { WaitForEnd(); }

// The names and both folders are kept as pointers, not copied, so they must stay alive and
// unchanged until the job has ended. A null list gives a total of 0.
void AnalyzerCopier::Setup(const std::vector<std::wstring>* names, const std::wstring* source,
                           const std::wstring* destination)
{
    m_names = names;
    m_source = source;
    m_destination = destination;
    SetDone(0);
    SetTotal(names != nullptr ? names->size() : 0);
}

// Works through the names in order with one project object. An error or a refusal costs only the
// project concerned, unless the user answers Cancel.
void AnalyzerCopier::Run()
{
    if (m_names == nullptr || m_source == nullptr || m_destination == nullptr) {
        EndPause();
        return;
    }
    ProjectAnalyser project;
    for (std::size_t i = 0; i < m_names->size(); ++i) {
        // Progress is the index of the project under way, so a skipped one is passed when the next
        // starts. If the last of 3 is skipped, the count stays at 2.
        SetDone(i);
        // Asked between projects, so a project whose copy has begun is completed first.
        if (!KeepGoing()) {
            break;
        }
        const std::wstring& sourceName = (*m_names)[i];
        // This is the name GetRenameName offers when the user chooses to rename.
        m_current = sourceName;
        project.Close();
        if (const int code = project.Open(*m_source, sourceName, true); code != FileErrorCode::NoError) {
            if (AskUser(WithError(texts::AnalyzerExport.CannotOpen, sourceName, code), MB_SKIP | MB_CANCEL, L"") ==
                MB_CANCEL) {
                break;
            }
            continue;
        }
        if (project.IsStructured()) {
            const std::wstring heading = platform::FormatWide(texts::AnalyzerExport.CannotExport, sourceName) + L"\n" +
                                         texts::AnalyzerExport.ProjectIsStructured;
            if (AskUser(heading, MB_SKIP | MB_CANCEL, L"") == MB_CANCEL) {
                break;
            }
            continue;
        }
        // A copy, because ResolveName may put the user's new name into it.
        std::wstring name = sourceName;
        bool replace = false;
        const Step step = ResolveName(name, replace);
        if (step == Step::Stop) {
            break;
        }
        if (step == Step::Skip) {
            continue;
        }
        const Step saved = SaveProject(project, name, replace);
        if (saved == Step::Stop) {
            break;
        }
        if (saved == Step::Save) {
            SetDone(i + 1);
        }
    }
    project.Close();
    EndPause();
}

SetCopier::~SetCopier() { WaitForEnd(); }

// The source project is borrowed and read during the run, so it has to stay open until the job has
// ended.
void SetCopier::Setup(const std::vector<std::int32_t>* items, ProjectAnalyser* source, const std::wstring* destination)
{
    m_items = items;
    m_source = source;
    m_destination = destination;
    SetDone(0);
    SetTotal(items != nullptr ? items->size() : 0);
}

void SetCopier::Run()
{
    if (m_items == nullptr || m_items->empty() || m_source == nullptr || m_destination == nullptr) {
        EndPause();
        return;
    }
    for (std::size_t d = 0; d < m_items->size(); ++d) {
        SetDone(d);
        if (!KeepGoing()) {
            break;
        }
        // One identifier can stand for several measurements, which are saved together. One without
        // measurements is passed over without a question.
        const std::vector<MeasDefinition*> items = m_source->CollectItems((*m_items)[d]);
        if (items.empty()) {
            continue;
        }
        // The new project is named after the first measurement collected, not after the point.
        m_current = ItemName(*items.front());
        std::wstring name = m_current;
        bool replace = false;
        const Step step = ResolveName(name, replace);
        if (step == Step::Stop) {
            break;
        }
        if (step == Step::Skip) {
            // A skipped point counts as dealt with here, unlike a skipped project in
            // AnalyzerCopier.
            SetDone(d + 1);
            continue;
        }
        // A new object for each point, so nothing of the previous point gets into the next
        // project.
        ProjectAnalyser project;
        project.BuildFromItems(items);
        if (SaveProject(project, name, replace) == Step::Stop) {
            break;
        }
        SetDone(d + 1);
    }
    EndPause();
}

}  // namespace k6120
