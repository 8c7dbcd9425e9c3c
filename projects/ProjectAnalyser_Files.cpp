/*
 * Moves projects between their folders and memory: it opens and restores the script, saves it,
 * builds projects from records, and answers questions about a folder without loading the whole
 * project. m_folder and m_name bind an object to its folder, and Save writes there, so Open,
 * SaveAs or SaveTo must bind it first. m_records owns the records and m_index maps an id to its
 * position, so the two are filled and cleared together. Scripts and summaries are built completely
 * in memory and written through ReplaceWithBytes, so a failure while building them leaves the
 * files on disc alone. The free functions at the end use a short-lived project or read only the
 * start of the script.
 */
#include "projects/ProjectAnalyser.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/JsonFile.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"

#include <platform/FileReplace.hpp>
#include <platform/Format.hpp>
#include <platform/WideText.hpp>

#include <algorithm>
#include <cstring>

// Open with recovery from the backup, crash-safe save, the lock, the "info" summary and the
// operations on whole project folders.
namespace k6120 {

namespace {

constexpr std::wstring_view SCRIPT = L"script";
constexpr std::wstring_view SCRIPTEX = L"scriptex";
constexpr std::wstring_view INFO = L"info";
constexpr std::wstring_view LOCK = L"lock";
constexpr std::wstring_view REFERENCES = L"references";
constexpr std::wstring_view BACKUP_SUFFIX = L".backup";
constexpr std::wstring_view DAMAGED_SUFFIX = L".damaged";
// A script larger than this is not a project of this instrument (a 10,000-node route is ~37 MB).
constexpr std::uintmax_t FILES_MAX_SCRIPT_BYTES = 1ULL << 31;

utils::Hook<void(const std::wstring&)> g_projectNotice;

std::filesystem::path ToFsPath(const std::wstring& path) { return platform::WideToUtf8(path); }

// With keepBackup the old file becomes the backup. Save asks for that; the other callers pass
// false, so they leave an existing backup as it is.
int ReplaceWithBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes, bool keepBackup)
{
    const std::error_code ec = platform::ReplaceFileContents(ToFsPath(path), bytes, keepBackup);
    return ec ? MapSystemError(ec.value(), FileErrorCode::Write) : FileErrorCode::NoError;
}

// The first free name of "<path>.damaged", "<path>.damaged01", "<path>.damaged02", ...
std::wstring FreeDamagedName(const std::wstring& path)
{
    const std::wstring first = path + std::wstring(DAMAGED_SUFFIX);
    if (!PathExists(first)) {
        return first;
    }
    // Numbers are padded to two digits and then grow: "99" is followed by "100". When the plain
    // name and all 999 numbered ones are taken the result is empty, which KeepDamagedCopy treats
    // as a failure.
    for (int n = 1; n < 1000; ++n) {
        std::wstring candidate = first + platform::FormatWide(L"%02d", n);
        if (!PathExists(candidate)) {
            return candidate;
        }
    }
    return {};
}

// Copies a file that failed to read to a damaged name of its own, so no later failure can
// overwrite it. False when no copy could be made.
bool KeepDamagedCopy(const std::wstring& path)
{
    const std::wstring target = FreeDamagedName(path);
    if (target.empty() || !copy_file_synced(nullptr, path, target, true, nullptr)) {
        appLog.WriteFormatted(0, L"ProjectAnalyser: no copy of the damaged %s could be kept", path);
        return false;
    }
    appLog.WriteFormatted(0, L"ProjectAnalyser: damaged %s kept as %s", path, target);
    return true;
}

// Reads two 32-bit words and hands out the first as the version, without judging it. On success
// the file stands at the first record, so a caller can go straight on with MeasDefinition::Read.
int ReadScriptHeader(StreamFileBuffered& file, const std::wstring& path, std::int32_t& version)
{
    if (!file.OpenRead(path)) {
        return FileErrorCode::FileDescriptor;
    }
    std::int32_t header[2] = {0, 0};
    if (!file.Read(header, sizeof header)) {
        return FileErrorCode::Eof;
    }
    version = header[0];
    return FileErrorCode::NoError;
}

// Accepts an optional sign and at least one digit, and leaves at behind the last digit: for
// "-12_5" from 0 it stops at 3. On failure at may already have passed the sign.
bool ReadsAsNumber(std::wstring_view text, std::size_t& at)
{
    if (at < text.size() && (text[at] == L'-' || text[at] == L'+')) {
        ++at;
    }
    const std::size_t digits = at;
    while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') {
        ++at;
    }
    return at > digits;
}

}  // namespace

// Hands out the hook itself, so what a caller sets here is what Recover calls after a restore.
utils::Hook<void(const std::wstring& text)>& ProjectNotice() { return g_projectNotice; }

// ---- open ----

int ProjectAnalyser::Open(const std::wstring& folder, const std::wstring& name, bool skipLockCheck)
{
    // Closing comes first, so a refused name or a locked project leaves this object empty and
    // unbound instead of still holding the previous project.
    Close();
    m_flags[3] = 0;
    m_recovered = false;
    if (!IsSafeEntryName(name)) {
        return FileErrorCode::InvalidName;
    }
    const std::wstring path = JoinPath(folder, name);
    if (!skipLockCheck && PathExists(JoinPath(path, LOCK))) {
        return FileErrorCode::ProjectLocked;
    }
    // Bound before the script is read, because Recover finds the script and its backup through
    // GetPath.
    m_folder = folder;
    m_name = name;
    // A missing or unreadable "scriptex" leaves this empty object in place and does not make Open
    // fail; only the script decides that.
    m_extras = Json::Value(Json::objectValue);
    const std::wstring extrasPath = JoinPath(path, SCRIPTEX);
    if (PathExists(extrasPath)) {
        Json::Value extras;
        const int code = ReadJsonFile(extrasPath, extras, true);
        if (code == FileErrorCode::NoError && extras.isObject()) {
            m_extras = std::move(extras);
        } else {
            // The next SaveExtras replaces the file, so its content is kept aside first.
            appLog.WriteFormatted(0, L"ProjectAnalyser::Open: %s unreadable (%d)", extrasPath, code);
            KeepDamagedCopy(extrasPath);
        }
    }
    m_extrasChanged = false;

    int result = ReadScript(JoinPath(path, SCRIPT));
    switch (result) {
    case FileErrorCode::NoError:
        break;
    // These codes go back to the caller without Recover, so a script of another version or with
    // unknown content is not overwritten by its backup. The project is not closed here and stays
    // bound to its folder.
    case FileErrorCode::BadVersion:
    case FileErrorCode::BadVersionConvertable:
    case FileErrorCode::UnknownLevel:
    case FileErrorCode::UnknownDatacell:
    case FileErrorCode::UnknownSpecWindow:
        return result;
    default:
        // Any other failure goes to the backup. If that fails too, Close drops whatever was read
        // and the binding, so the caller does not hold half a project.
        result = Recover(result);
        if (result != FileErrorCode::NoError) {
            Close();
            return result;
        }
        break;
    }
    // Slots 0 and 1 go to 0 once the script is in, the same state that a finished Save leaves.
    m_flags[0] = 0;
    m_flags[1] = 0;
    m_flags[2] = 1;
    m_references.Open(JoinPath(path, REFERENCES));
    return FileErrorCode::NoError;
}

// The damaged script is copied aside (never moved, never overwritten: each failure gets a
// numbered ".damaged" copy), then the backup is copied over "script" and read. The backup stays,
// so a second failure still has it. A script that exists but cannot be opened (rights, a busy
// disc) is not damage and is left alone.
int ProjectAnalyser::Recover(int firstResult)
{
    const std::wstring script = JoinPath(GetPath(), SCRIPT);
    const std::wstring backup = script + std::wstring(BACKUP_SUFFIX);
    const bool scriptExists = PathExists(script);
    if (firstResult == FileErrorCode::FileDescriptor && scriptExists) {
        return firstResult;
    }
    // Without a copy of the damaged script nothing may be written over it, so the first error is
    // returned. When there is no script at all, there is nothing to copy and the backup is used
    // directly.
    if (scriptExists && !KeepDamagedCopy(script)) {
        return firstResult;
    }
    std::vector<std::uint8_t> bytes;
    // Without a usable backup the caller gets the reason why the script itself failed.
    if (!IsFile(backup) || !utils::ReadWholeFile(backup, bytes, FILES_MAX_SCRIPT_BYTES)) {
        return firstResult;
    }
    // No backup is made in this step: the file being replaced is the damaged script, and it would
    // take the place of the good backup.
    if (ReplaceWithBytes(script, bytes, false) != FileErrorCode::NoError) {
        return firstResult;
    }
    // Records left by a read that stopped halfway must go, or they could mix with those of the
    // backup.
    m_records.clear();
    m_index.clear();
    const int result = ReadScript(script);
    if (result != FileErrorCode::NoError) {
        return result;
    }
    m_recovered = true;
    const std::wstring text = platform::FormatWide(
        L"The project \"%s\" could not be read (%s) and was restored from its backup", m_name,
        FileErrorText(firstResult));
    appLog.WriteFormatted(0, L"ProjectAnalyser::Open: %s", text);
    // Called only after the backup has been read in full, so the notice never announces a restore
    // that failed.
    g_projectNotice.Call(text);
    return FileErrorCode::NoError;
}

// ---- save ----

int ProjectAnalyser::Save()
{
    if (m_folder.empty() || m_name.empty()) {
        return FileErrorCode::FileNotSpecified;
    }
    if (!IsSafeEntryName(m_name)) {
        return FileErrorCode::InvalidName;
    }
    m_flags[3] = 1;
    std::vector<std::uint8_t> bytes;
    StreamMem memory;
    memory.AttachVector(&bytes);
    ScriptTally tally;
    // The tally is filled in the same pass that writes the records, so the summary below needs no
    // second walk through them.
    const int written = WriteScript(memory, &tally);
    memory.Detach();
    if (written != FileErrorCode::NoError) {
        return written;
    }
    // ".tmp" is synced, the old script becomes ".backup", then ".tmp" takes the name: the name
    // always holds a whole script.
    const int replaced = ReplaceWithBytes(JoinPath(GetPath(), SCRIPT), bytes, true);
    if (replaced != FileErrorCode::NoError) {
        return replaced;
    }
    ProjectInfoRecord info;
    // The values add up: a project measured in part gets 4, a fully measured one 4 + 1 = 5, and an
    // alarm adds 2, which makes 7 for a fully measured project with an alarm.
    if (tally.someMeasured) {
        info.infoFlags |= 4;
        if (tally.allMeasured) {
            info.infoFlags |= 1;
        }
    }
    if (tally.someAlarm) {
        info.infoFlags |= 2;
    }
    info.infoValue = static_cast<std::uint32_t>(RootLevel());
    // The result is not checked, because the script is already in place and the summary can be
    // derived from it again, as GetProjectInfo does.
    WriteInfo(GetPath(), info);
    m_flags[0] = 0;
    m_flags[1] = 0;
    return FileErrorCode::NoError;
}

int ProjectAnalyser::SaveAs(const std::wstring& folder, const std::wstring& name)
{
    if (!IsSafeEntryName(name)) {
        return FileErrorCode::InvalidName;
    }
    const std::wstring path = JoinPath(folder, name);
    // An existing target is refused, so this method never writes into the folder of another
    // project. SaveTo makes no such test.
    if (PathExists(path)) {
        return FileErrorCode::ItemExists;
    }
    const int created = CreateDirRecursive(path);
    if (created != FileErrorCode::NoError) {
        return created;
    }
    // Bound only now: a refused target leaves the project on its own folder.
    m_flags[2] = 1;
    m_folder = folder;
    m_name = name;
    // The references were opened from the old folder and do not belong to the new one.
    m_references.Close();
    // Clearing, script and extras run in this order and stop at the first failure, so "scriptex"
    // is written only beside a script that was saved.
    int result = ClearAllData(true, true);
    if (result == FileErrorCode::NoError) {
        result = Save();
    }
    if (result == FileErrorCode::NoError) {
        result = SaveExtras();
    }
    return result;
}

// Binds and saves without creating the folder, clearing data or writing the extras. The folder
// must exist already; CreateAnalyserProject makes it just before the call.
int ProjectAnalyser::SaveTo(const std::wstring& folder, const std::wstring& name)
{
    if (!IsSafeEntryName(name)) {
        return FileErrorCode::InvalidName;
    }
    m_flags[2] = 1;
    m_folder = folder;
    m_name = name;
    return Save();
}

// ---- lifecycle ----

void ProjectAnalyser::Close()
{
    // Nothing is written here: unsaved changes are lost, so a caller that wants them must save
    // first.
    m_records.clear();
    m_index.clear();
    m_flags[0] = 0;
    m_flags[1] = 0;
    m_flags[2] = 0;
    m_extrasChanged = false;
    m_folder.clear();
    m_name.clear();
    m_references.Close();
}

// Unlike Close, this keeps the folder and name and marks the tree as changed, so a following Save
// writes the emptied project to the same place.
void ProjectAnalyser::ClearRecords()
{
    m_records.clear();
    m_index.clear();
    SetTreeChanged();
}

// Works on a copy, so the caller keeps its own record. A null root gives an empty project. The
// result has no folder yet, and Save answers FileNotSpecified until SaveAs or SaveTo binds one.
int ProjectAnalyser::NewWithRoot(const MeasDefinition* root)
{
    Close();
    if (root != nullptr) {
        auto copy = std::make_unique<MeasDefinition>(*root);
        copy->parentId = 0;
        AppendRecord(std::move(copy));
    }
    m_flags[2] = 1;
    return FileErrorCode::NoError;
}

// The first record must be the point and the rest its measurements. If the first is of another
// kind, the project stays empty and the call still returns NoError.
int ProjectAnalyser::NewFromPointRecords(const std::vector<const MeasDefinition*>& records)
{
    Close();
    if (records.empty() || records.front() == nullptr) {
        return FileErrorCode::EmptyProject;
    }
    const MeasDefinition& first = *records.front();
    if (first.content.itemKind == LEVEL_POINT) {
        auto root = std::make_unique<MeasDefinition>(first);
        root->id = 0;
        root->parentId = 0;
        root->linkWord = 0;
        root->cellId = 0;
        root->auxWordC = 0;
        AppendRecord(std::move(root));
        for (std::size_t i = 1; i < records.size(); ++i) {
            const MeasDefinition* r = records[i];
            // The test uses the point's original id, which first still holds; only the copy was
            // given id 0.
            if (r == nullptr || r->content.itemKind != LEVEL_MEASUREMENT || r->parentId != first.id) {
                continue;
            }
            auto copy = std::make_unique<MeasDefinition>(*r);
            // The new id is the position in the input list, so it is unique and never meets the
            // root's 0, but gaps may appear. If entry 2 is skipped, entries 1 and 3 keep the ids 1
            // and 3.
            copy->id = static_cast<std::uint32_t>(i);
            copy->parentId = 0;
            AppendRecord(std::move(copy));
        }
    }
    m_flags[2] = 1;
    return FileErrorCode::NoError;
}

void ProjectAnalyser::AppendRecord(std::unique_ptr<MeasDefinition> record)
{
    if (record == nullptr) {
        return;
    }
    // The size before the push is the position the record is about to take, so the index must be
    // set first. With a repeated id the index leads to the newer record, while the older one stays
    // in the list.
    m_index[static_cast<std::int32_t>(record->id)] = static_cast<std::int32_t>(m_records.size());
    m_records.push_back(std::move(record));
    SetTreeChanged();
}

// Stores a copy under the given parent; the caller's record is not changed.
void ProjectAnalyser::AddRecord(const MeasDefinition* record, std::int32_t parentId)
{
    if (record == nullptr) {
        return;
    }
    auto copy = std::make_unique<MeasDefinition>(*record);
    copy->parentId = static_cast<std::uint32_t>(parentId);
    AppendRecord(std::move(copy));
}

// The stream is set in both cases and is null when the references are closed or do not hold the
// id.
bool ProjectAnalyser::FindReference(std::uint32_t id, Stream*& stream)
{
    stream = m_references.IsOpen() ? m_references.Find(id) : nullptr;
    return stream != nullptr;
}

// ---- lock ----

int ProjectAnalyser::CreateLock()
{
    const std::wstring lock = JoinPath(GetPath(), LOCK);
    if (PathExists(lock)) {
        return FileErrorCode::ProjectLocked;
    }
    const int code = CreateNewFile(lock);
    // Another program can create the lock between the test above and the creation. CreateNewFile
    // then answers ItemExists, which is reported as a locked project like an ordinary one. Other
    // failures become FileDescriptor.
    return code == FileErrorCode::ItemExists ? FileErrorCode::ProjectLocked
           : code == FileErrorCode::NoError  ? code
                                             : FileErrorCode::FileDescriptor;
}

int ProjectAnalyser::RemoveLock()
{
    const std::wstring lock = JoinPath(GetPath(), LOCK);
    if (PathExists(lock)) {
        delete_file(nullptr, lock);
    }
    // Success means that the lock is gone, whatever delete_file answered. A project that had no
    // lock therefore succeeds too.
    return PathExists(lock) ? FileErrorCode::Write : FileErrorCode::NoError;
}

bool ProjectAnalyser::IsLocked() const { return PathExists(JoinPath(GetPath(), LOCK)); }

int ProjectAnalyser::Touch(const std::wstring& folder, const std::wstring& name)
{
    ProjectAnalyser project;
    int code = project.Open(folder, name);
    if (code != FileErrorCode::NoError) {
        return code;
    }
    // A plain open changes nothing; a project copied in without its summary gets one.
    if (project.IsTreeChanged() || project.IsRecordsChanged() || !IsFile(JoinPath(project.GetPath(), INFO))) {
        code = project.Save();
    }
    // The extras are written only after the script part went well, so the first error is the one
    // returned.
    if (code == FileErrorCode::NoError && project.ExtrasChanged()) {
        code = project.SaveExtras();
    }
    project.Close();
    return code;
}

// ---- whole project folders ----

int CreateAnalyserProject(const std::wstring& folder, const std::wstring& name, const MeasDefinition& root)
{
    if (!IsSafeEntryName(name)) {
        return FileErrorCode::InvalidName;
    }
    const std::wstring path = JoinPath(folder, name);
    if (PathExists(path)) {
        return FileErrorCode::ItemExists;
    }
    const int created = CreateDirRecursive(path);
    if (created != FileErrorCode::NoError) {
        return created;
    }
    ProjectAnalyser project;
    auto copy = std::make_unique<MeasDefinition>(root);
    // The root is stored as its own parent here, whereas NewWithRoot gives it parent 0.
    copy->parentId = copy->id;
    project.AppendRecord(std::move(copy));
    const int saved = project.SaveTo(folder, name);
    project.Close();
    // The folder did not exist before this call, so removing it takes away nothing that belonged
    // to someone else.
    if (saved != FileErrorCode::NoError) {
        DeleteDir(path, nullptr);
    }
    return saved;
}

int CopyProjectStructure(const std::wstring& folder, const std::wstring& target, const std::wstring& source)
{
    if (!IsSafeEntryName(target)) {
        return FileErrorCode::InvalidName;
    }
    ProjectAnalyser project;
    // The lock test is skipped, so a project that is in use can serve as the source.
    int code = project.Open(folder, source, true);
    if (code != FileErrorCode::NoError) {
        return code;
    }
    const std::wstring targetPath = JoinPath(folder, target);
    if (PathExists(targetPath)) {
        return FileErrorCode::ItemExists;
    }
    code = CreateDirRecursive(targetPath);
    if (code != FileErrorCode::NoError) {
        return code;
    }
    std::vector<std::uint8_t> bytes;
    StreamMem memory;
    memory.AttachVector(&bytes);
    // The same two words that ReadScriptHeader expects: the version, then 0.
    const std::int32_t header[2] = {ProjectAnalyser::SCRIPT_VERSION, 0};
    memory.Write(header, sizeof header);
    for (const auto& r : project.GetRecords()) {
        // The changes go into a copy, so the records of the opened project keep their results.
        MeasDefinition copy(*r);
        copy.cellId = 0;
        copy.linkWord = 0;
        if (copy.content.itemKind == ProjectAnalyser::LEVEL_MEASUREMENT) {
            // Measurements without valid settings are left out; the others keep their settings and
            // lose their results. Records of other kinds are always written, so the tree above the
            // measurements stays whole.
            if (!copy.content.settings.valid) {
                continue;
            }
            copy.content.settings.ClearResults();
        }
        // The stream's own error tells more than the general Write code, so it is preferred when
        // there is one.
        if (!copy.Write(memory)) {
            return memory.error != 0 ? memory.error : FileErrorCode::Write;
        }
    }
    memory.Detach();
    code = ReplaceWithBytes(JoinPath(targetPath, SCRIPT), bytes, false);
    if (code != FileErrorCode::NoError) {
        return code;
    }
    // The records kept their ids, so limits and borders stored under those ids still match in the
    // new project. No "info" is written here; Touch or GetProjectInfo adds it later.
    const std::wstring extras = JoinPath(project.GetPath(), SCRIPTEX);
    if (PathExists(extras)) {
        copy_file_synced(nullptr, extras, JoinPath(targetPath, SCRIPTEX), true, nullptr);
    }
    project.Close();
    return FileErrorCode::NoError;
}

// Every step's failure is answered: a project that could not be opened, cleared or saved is
// reported, never counted as cleared.
int ClearProjectData(const std::wstring& folder, const std::wstring& name)
{
    ProjectAnalyser project;
    // Here the lock does count: a locked project is refused and its data stays.
    int code = project.Open(folder, name, false);
    if (code == FileErrorCode::NoError) {
        code = project.ClearAllData(true, false);
    }
    // A project in which clearing changed nothing is not written again, so its script and backup
    // stay as they are.
    if (code == FileErrorCode::NoError && (project.IsTreeChanged() || project.IsRecordsChanged())) {
        code = project.Save();
    }
    if (code == FileErrorCode::NoError && project.ExtrasChanged()) {
        code = project.SaveExtras();
    }
    project.Close();
    return code;
}

// Reads the header and the first record only, which is the root. There is no lock test and no
// recovery, so a damaged script gives false even when a good backup exists.
bool ReadRoot(const std::wstring& folder, const std::wstring& name, MeasDefinition& root)
{
    if (!IsSafeEntryName(name)) {
        return false;
    }
    StreamFileBuffered file;
    std::int32_t version = 0;
    if (ReadScriptHeader(file, JoinPath3(folder, name, SCRIPT), version) != FileErrorCode::NoError ||
        (version != 5 && version != 6)) {
        return false;
    }
    return root.Read(file);
}

// LEVEL_MEASUREMENT is also the answer for a script that cannot be read, so the result alone does
// not tell the two cases apart.
std::int32_t RootLevelOf(const std::wstring& folder, const std::wstring& name)
{
    MeasDefinition root;
    return ReadRoot(folder, name, root) ? static_cast<std::int32_t>(root.content.itemKind)
                                        : static_cast<std::int32_t>(ProjectAnalyser::LEVEL_MEASUREMENT);
}

// The name of the notes file is built from the root's id, so the root has to be read first.
bool RootHasNotes(const std::wstring& folder, const std::wstring& name)
{
    MeasDefinition root;
    return ReadRoot(folder, name, root) && IsFile(JoinPath3(folder, name, NodeNotesFile(root.id)));
}

// The name must begin with six numbers joined by underscores: "1_2_3_4_5_6" passes and "1_2_3"
// fails at the missing underscore. Text after the sixth number is not looked at, so "1_2_3_4_5_6a"
// passes too.
bool IsTrendFolderName(std::wstring_view name)
{
    std::size_t at = 0;
    for (int n = 0; n < 6; ++n) {
        if (n > 0) {
            if (at >= name.size() || name[at] != L'_') {
                return false;
            }
            ++at;
        }
        if (!ReadsAsNumber(name, at)) {
            return false;
        }
    }
    return true;
}

// Goes by names only, so an empty "data" folder already counts as data.
bool ProjectHasData(const std::wstring& folder, const std::wstring& name)
{
    const std::wstring path = JoinPath(folder, name);
    for (const wchar_t* sub : {L"data", L"records", L"images"}) {
        if (PathExists(JoinPath(path, sub))) {
            return true;
        }
    }
    std::vector<FindData> entries;
    ListDir(entries, path, L"*");
    for (const FindData& entry : entries) {
        if (entry.isDir && IsTrendFolderName(entry.name)) {
            return true;
        }
    }
    return false;
}

bool IsAnalyserProjectFolder(const std::wstring& folder, const std::wstring& name)
{
    if (!IsSafeEntryName(name)) {
        return false;
    }
    const std::wstring path = JoinPath(folder, name);
    const std::wstring script = JoinPath(path, SCRIPT);
    // A save interrupted between its steps leaves the script only as its backup or its
    // temporary copy; the project is still there.
    for (std::wstring_view suffix : {std::wstring_view(), BACKUP_SUFFIX, std::wstring_view(L".tmp")}) {
        if (IsFile(script + std::wstring(suffix))) {
            return true;
        }
    }
    // Data files alone also make a project, whether they lie in "data" or directly in the project
    // folder. Folders whose names fit the pattern do not count.
    for (const std::wstring& dataFolder : {JoinPath(path, L"data"), path}) {
        std::vector<FindData> entries;
        ListDir(entries, dataFolder, L"Data_*.bin");
        if (std::any_of(entries.begin(), entries.end(), [](const FindData& entry) { return !entry.isDir; })) {
            return true;
        }
    }
    return false;
}

// "info": 0 "INFO", 4 u32 version 1, 8 ProjectInfoRecord block (u32 17, u8 flags, i32 root
// level, u64 FILETIME of writing, local time).
bool WriteInfo(const std::wstring& projectPath, ProjectInfoRecord info)
{
    std::vector<std::uint8_t> bytes;
    StreamMem memory;
    memory.AttachVector(&bytes);
    const std::uint32_t version = 1;
    if (!memory.Write("INFO", 4) || !memory.Write(&version, 4) || !info.Write(memory)) {
        return false;
    }
    memory.Detach();
    return ReplaceWithBytes(JoinPath(projectPath, INFO), bytes, false) == FileErrorCode::NoError;
}

// The record is read into a local value and handed over only when complete, so after a failure
// info holds its defaults and never half a record.
int ReadInfo(const std::wstring& projectPath, ProjectInfoRecord& info)
{
    info = ProjectInfoRecord();
    StreamFile file;
    if (!file.OpenRead(JoinPath(projectPath, INFO))) {
        return FileErrorCode::FileDescriptor;
    }
    char sign[4] = {};
    std::uint32_t version = 0;
    if (!file.Read(sign, 4) || !file.Read(&version, 4)) {
        return FileErrorCode::Eof;
    }
    if (std::memcmp(sign, "INFO", 4) != 0 || version != 1) {
        return FileErrorCode::ValidityError;
    }
    ProjectInfoRecord read;
    if (!read.Read(file)) {
        return FileErrorCode::Read;
    }
    info = read;
    return FileErrorCode::NoError;
}

// Takes the stored summary when it is readable; otherwise derives one from the script and stores
// it. An unsafe name, a missing folder or an unreadable script header leaves the defaults in info
// and writes nothing.
void GetProjectInfo(const std::wstring& folder, const std::wstring& name, ProjectInfoRecord& info)
{
    info = ProjectInfoRecord();
    const std::wstring path = JoinPath(folder, name);
    if (!IsSafeEntryName(name) || !PathExists(path)) {
        return;
    }
    if (ReadInfo(path, info) == FileErrorCode::NoError) {
        return;
    }
    info = ProjectInfoRecord();
    StreamFileBuffered file;
    std::int32_t version = 0;
    if (ReadScriptHeader(file, JoinPath(path, SCRIPT), version) != FileErrorCode::NoError ||
        (version != 5 && version != 6)) {
        return;
    }
    MeasDefinition record;
    // The first record is the root and gives the level. The file then stands at the second record,
    // where the loop below goes on.
    if (record.Read(file)) {
        info.infoValue = record.content.itemKind;
    }
    info.infoFlags = 0;
    // Without data on disc the remaining records are not read and the flags stay 0, whatever the
    // script says about its measurements.
    if (ProjectHasData(folder, name)) {
        bool all = true;
        bool some = false;
        bool alarm = false;
        const std::int64_t size = file.Size();
        // A record that cannot be read ends the walk, and the summary then rests on those before
        // it. A negative position ends it as well.
        while (file.Position() >= 0 && file.Position() < size) {
            MeasDefinition next;
            if (!next.Read(file)) {
                break;
            }
            if (next.content.itemKind == ProjectAnalyser::LEVEL_MEASUREMENT) {
                const std::uint8_t state = next.content.settings.flags;
                all = all && (state & 1) != 0;
                some = some || (state & 1) != 0;
                alarm = alarm || (state & 2) != 0;
            }
        }
        // The all flag starts as true and stays so when there is no measurement, so it counts only
        // once some is set.
        if (some) {
            info.infoFlags |= all ? 1 : 4;
        }
        if (alarm) {
            info.infoFlags |= 2;
        }
    }
    // Stored so that the next call can answer from "info" without reading the script. If the write
    // fails, the caller still gets the values.
    WriteInfo(path, info);
}

}  // namespace k6120
