/*
 * Changes the depth-first record list in memory and keeps the identifier index, the extras and the
 * node files in step with it. Structural edits go through InsertRecordsAt, RemoveAt and
 * SwapSiblings, which update m_index and mark the tree changed; edits of content go through
 * UpdateRecord or ClearRange. ClearSubtree, ClearAllData and ClearChecksOfProject lead to
 * ClearRange, where option bits choose what goes. Node files are deleted from disc at once, while
 * changed records and extras wait in memory for a save. ClearChecksOfProject alone runs the full
 * cycle of open, clear, save and close.
 */
#include "projects/ProjectAnalyser.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/FileTimes.hpp"

#include <platform/WideText.hpp>

#include "units/NoValue.hpp"

#include <cstring>
#include <sstream>

// Editing the tree: insert, duplicate, rename, update, swap, delete and the clearing of marks,
// results and node files. Nothing here saves; the state flags tell the owner to.
namespace k6120 {

namespace {

// Name of the log in the project folder to which clearings of checks are appended; ClearAllData
// deletes it.
constexpr std::wstring_view CLEARCHECKS = L"clearchecks";

std::uint32_t EditLevelOf(const MeasDefinition& r) { return r.content.itemKind; }
// Records hold the identifier unsigned, while m_index and the public methods use signed keys,
// hence the cast.
std::int32_t EditIdOf(const MeasDefinition& r) { return static_cast<std::int32_t>(r.id); }

std::string_view DefaultNameOf(std::uint32_t level)
{
    switch (level) {
    case ProjectAnalyser::LEVEL_MACHINE:
        return "Machine";
    case ProjectAnalyser::LEVEL_POINT:
        return "Point";
    // InsertItem passes the parent's level plus one, so the root level does not arrive here and
    // the default case stands for measurements.
    default:
        return "Measurement";
    }
}

// Deletes folder/sub (a file or a folder tree) and then its parent folder when that is empty.
void DeleteEntryAndEmptyParent(const std::wstring& projectFolder, const std::wstring& sub, bool isFolder)
{
    const std::wstring path = JoinPath(projectFolder, sub);
    if (isFolder) {
        if (PathExists(path)) {
            DeleteDir(path, nullptr);
        }
    } else if (PathExists(path)) {
        delete_file(nullptr, path);
    }
    // The parent is looked at even when the entry itself was absent. For "data/Data_00012.bin"
    // that is "data", which goes with its last file.
    const std::wstring parent = ParentDir(path);
    if (IsDir(parent)) {
        DeleteDirIfEmpty(parent);
    }
}

}  // namespace

// Adds a default record one level below parent and hands out a pointer to it that the project
// still owns. The checks run before anything is built, so a refused insert leaves the list and the
// flags alone.
int ProjectAnalyser::InsertItem(std::int32_t parent, std::int32_t positionNode, std::string_view name,
                                std::uint32_t codePage, bool checkName, MeasDefinition** created)
{
    if (created != nullptr) {
        *created = nullptr;
    }
    const std::size_t parentAt = PositionOf(parent);
    if (parentAt >= m_records.size()) {
        return FileErrorCode::ParrentNotFound;
    }
    const std::uint32_t parentLevel = EditLevelOf(*m_records[parentAt]);
    // Measurements are the lowest level and can't have children; this also keeps the level
    // computed below at 3 or less.
    if (parentLevel > LEVEL_POINT) {
        return FileErrorCode::ParrentBadLevel;
    }
    if (checkName && ChildNameExists(parent, name)) {
        return FileErrorCode::ItemExists;
    }
    const std::size_t positionAt = PositionOf(positionNode);
    // Without a usable positionNode the new item becomes the last child. With the parent at 1 and
    // its descendants at 2 to 5, that is position 6; if positionNode is the child at 2 with one
    // descendant at 3, the item goes to 4. Inserting behind a whole subtree keeps the list
    // depth-first.
    std::size_t insertAt = SubtreeEnd(parentAt);
    if (positionAt < m_records.size() && m_records[positionAt]->parentId == static_cast<std::uint32_t>(parent) &&
        positionAt != parentAt) {
        insertAt = SubtreeEnd(positionAt);
    }
    auto record = std::make_unique<MeasDefinition>(MeasDefinition::Default());
    const std::uint32_t level = parentLevel + 1;
    if (level == LEVEL_POINT) {
        MeasDefinition::MakeMeasuringPlace(*record);
    } else if (level == LEVEL_MEASUREMENT) {
        MeasDefinition::MakeMeasurement(*record);
        record->content.settings.currentValues.ResetState();
    }
    record->content.itemKind = level;
    record->id = NewId();
    record->parentId = static_cast<std::uint32_t>(parent);
    if (!name.empty()) {
        record->SetName(name, codePage);
    } else {
        record->SetName(DefaultNameOf(level), 0);
    }
    if (level == LEVEL_MEASUREMENT) {
        record->content.settings.valid = true;
        record->content.settings.flags = 0;
    }
    // The pointer is taken before the move. It stays good because the list holds unique_ptrs, so
    // growing the vector moves the pointers and not the records.
    MeasDefinition* raw = record.get();
    InsertRecordAt(std::move(record), insertAt);
    if (created != nullptr) {
        *created = raw;
    }
    return FileErrorCode::NoError;
}

// Copies the subtree of source, gives the copies new identifiers and puts them directly behind the
// original subtree. The top copy keeps the parentId of source; parent serves the level and name
// checks.
int ProjectAnalyser::DuplicateItem(std::int32_t parent, std::int32_t source, std::string_view newName,
                                   std::uint32_t codePage, MeasDefinition** created)
{
    if (created != nullptr) {
        *created = nullptr;
    }
    const std::size_t parentAt = PositionOf(parent);
    if (parentAt >= m_records.size()) {
        return FileErrorCode::ParrentNotFound;
    }
    if (EditLevelOf(*m_records[parentAt]) > LEVEL_POINT) {
        return FileErrorCode::ParrentBadLevel;
    }
    if (ChildNameExists(parent, newName)) {
        return FileErrorCode::ItemExists;
    }
    const std::vector<MeasDefinition*> subtree = CollectSubtree(source);
    if (subtree.empty()) {
        return FileErrorCode::ItemNotFound;
    }
    Records copies;
    for (const MeasDefinition* r : subtree) {
        // Measurements marked invalid are left behind, so a copy can hold fewer records than its
        // source.
        if (IsInvalidMeasurement(*r)) {
            continue;
        }
        auto copy = std::make_unique<MeasDefinition>(*r);
        copy->linkWord = 0;
        copy->cellId = 0;
        copy->auxWordC = 0;
        // The copy takes over the measurement's definition but none of its results, and no node
        // files are copied either.
        if (EditLevelOf(*copy) == LEVEL_MEASUREMENT) {
            copy->content.settings.ClearResults();
        }
        copies.push_back(std::move(copy));
    }
    // NewId is asked once, because it can't see copies that are not in the list yet;
    // RenumberSubtree counts on from there through the reference.
    std::uint32_t nextId = NewId();
    RenumberSubtree(copies, 0, nextId);
    copies.front()->SetName(newName, codePage);
    MeasDefinition* top = copies.front().get();
    InsertRecordsAt(std::move(copies), SubtreeEnd(PositionOf(source)));
    if (created != nullptr) {
        *created = top;
    }
    return FileErrorCode::NoError;
}

// Gives the node at position and its descendants consecutive identifiers in list order, and copies
// their limits to the new keys. With A (5), B (7, parent 5) and C (8, parent 7) and nextId 20, A
// becomes 20, B 21 with parent 20, and C 22 with parent 21.
void ProjectAnalyser::RenumberSubtree(Records& copies, std::size_t position, std::uint32_t& nextId)
{
    MeasDefinition& node = *copies[position];
    // The old identifier is still needed after the change: the children refer to it until they are
    // visited, and it is the key of the limits entry.
    const std::uint32_t oldId = node.id;
    node.id = nextId++;
    const std::uint32_t level = EditLevelOf(node);
    // The subtree ends at the first record whose level is not deeper than the node's. Deeper
    // descendants met on the way are skipped here, since the recursion into their own parent deals
    // with them.
    for (std::size_t i = position + 1; i < copies.size() && EditLevelOf(*copies[i]) > level; ++i) {
        if (copies[i]->parentId == oldId && EditLevelOf(*copies[i]) == level + 1) {
            RenumberSubtree(copies, i, nextId);
            copies[i]->parentId = node.id;
        }
    }
    // isMember is asked first because operator[] on a non-const Json::Value would create a missing
    // member.
    Json::Value* limits = m_extras.isObject() && m_extras.isMember("limits") ? &m_extras["limits"] : nullptr;
    if (limits != nullptr && limits->isObject()) {
        const std::string oldKey = std::to_string(oldId);
        const Json::Value* entry = limits->find(oldKey.data(), oldKey.data() + oldKey.size());
        if (entry != nullptr && !entry->isNull()) {
            (*limits)[std::to_string(node.id)] = *entry;
            m_extrasChanged = true;
        }
    }
}

int ProjectAnalyser::RenameItem(std::int32_t parent, std::int32_t id, std::string_view newName,
                                std::uint32_t codePage, bool checkName)
{
    const MeasDefinition* node = GetRecord(id);
    if (node == nullptr) {
        return FileErrorCode::ItemNotFound;
    }
    if (node->parentId != static_cast<std::uint32_t>(parent) || GetRecord(parent) == nullptr) {
        return FileErrorCode::ParrentNotFound;
    }
    if (checkName && ChildNameExists(parent, newName)) {
        return FileErrorCode::ItemExists;
    }
    // The new name goes into a copy, because UpdateRecord finds out whether anything changed by
    // comparing it with the stored record.
    MeasDefinition renamed(*node);
    renamed.SetName(newName, codePage);
    // The bool literal picks the overload with the structural argument; an integer would select
    // the override that takes a flag.
    return UpdateRecord(renamed, false);
}

// Replaces the stored record that has the same identifier. Level and parent must match, so this
// can't move an item in the tree. A flag is set only on a real difference: the tree flag for
// structural changes, the records flag otherwise.
int ProjectAnalyser::UpdateRecord(const MeasDefinition& record, bool structural)
{
    const std::size_t at = PositionOf(EditIdOf(record));
    if (at >= m_records.size()) {
        return FileErrorCode::ItemNotFound;
    }
    MeasDefinition& stored = *m_records[at];
    if (EditLevelOf(stored) != EditLevelOf(record)) {
        return FileErrorCode::ItemBadLevel;
    }
    if (stored.parentId != record.parentId) {
        return FileErrorCode::ParrentNotFound;
    }
    // Existing data was measured under the stored definition, so the definition is frozen while
    // data or recordings exist. Other fields, such as the name or the valid mark, can still
    // change.
    if (EditLevelOf(stored) == LEVEL_MEASUREMENT && HasData(EditIdOf(stored), true) &&
        !stored.content.settings.definition.IsSameDefinition(record.content.settings.definition)) {
        return FileErrorCode::BadArg;
    }
    if (MeasDefinition::Differs(stored, record)) {
        stored = record;
        if (structural) {
            SetTreeChanged();
        } else {
            SetRecordsChanged();
        }
    }
    return FileErrorCode::NoError;
}

int ProjectAnalyser::SwapSiblings(std::int32_t parent, std::int32_t a, std::int32_t b)
{
    const std::size_t atA = PositionOf(a);
    const std::size_t atB = PositionOf(b);
    if (atA >= m_records.size() || atB >= m_records.size()) {
        return FileErrorCode::ItemNotFound;
    }
    const auto p = static_cast<std::uint32_t>(parent);
    if (m_records[atA]->parentId != p || m_records[atB]->parentId != p) {
        return FileErrorCode::ParrentNotFound;
    }
    std::swap(m_records[atA], m_records[atB]);
    // Only these two positions changed, so two index entries are set directly and no Reindex is
    // needed.
    m_index[a] = static_cast<std::int32_t>(atB);
    m_index[b] = static_cast<std::int32_t>(atA);
    SetTreeChanged();
    return FileErrorCode::NoError;
}

std::size_t ProjectAnalyser::RemoveAt(std::size_t position)
{
    if (position >= m_records.size()) {
        return m_records.size();
    }
    // The index entry goes first, while the record that supplies its key still exists. Records
    // behind the gap move down by one, which is why Reindex starts at this position.
    m_index.erase(EditIdOf(*m_records[position]));
    m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(position));
    Reindex(position);
    SetTreeChanged();
    return m_records.size();
}

void ProjectAnalyser::InsertRecordAt(std::unique_ptr<MeasDefinition> record, std::size_t position)
{
    Records one;
    one.push_back(std::move(record));
    InsertRecordsAt(std::move(one), position);
}

void ProjectAnalyser::InsertRecordsAt(Records records, std::size_t position)
{
    // A position beyond the end means append.
    position = std::min(position, m_records.size());
    m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(position), std::make_move_iterator(records.begin()),
                     std::make_move_iterator(records.end()));
    Reindex(position);
    SetTreeChanged();
}

void ProjectAnalyser::DropExtrasEntry(const char* key, std::uint32_t id)
{
    Json::Value* member = m_extras.isObject() && m_extras.isMember(key) ? &m_extras[key] : nullptr;
    if (member == nullptr || !member->isObject()) {
        return;
    }
    Json::Value removed;
    // The extras count as changed only if an entry was there, so clearing an item without one
    // causes no needless save.
    if (member->removeMember(std::to_string(id), &removed)) {
        m_extrasChanged = true;
    }
}

// Visits end − 1 down to first, so removals never move a position still to be visited.
void ProjectAnalyser::ClearRange(std::size_t first, std::size_t end, std::uint32_t options)
{
    const bool checks = (options & CLEAR_CHECKS) != 0;
    const bool data = (options & CLEAR_DATA) != 0;
    const bool remove = (options & CLEAR_REMOVE) != 0;
    const bool resetCurrent = (options & CLEAR_RESET_CURRENT) != 0;
    const bool dropRemembered = (options & CLEAR_DROP_REMEMBERED) != 0;
    const std::wstring path = GetPath();
    // A project without folder or name exists only in memory, so the file deletions below are
    // skipped.
    const bool bound = !m_folder.empty() && !m_name.empty();
    end = std::min(end, m_records.size());
    // With first 2 and end 5 this visits 4, 3 and 2; an empty range, even at 0, ends before the
    // first pass without wrapping round.
    for (std::size_t i = end; i-- > first;) {
        MeasDefinition& r = *m_records[i];
        const std::uint32_t id = r.id;
        if (EditLevelOf(r) == LEVEL_MEASUREMENT) {
            // Checks alone reset just the flags and keep results and files. Once data is to be
            // cleared too, the other branch runs, and ResetResults zeroes the flags there.
            if (!data && checks) {
                if (!remove && r.content.settings.flags != 0) {
                    r.content.settings.flags = 0;
                    SetRecordsChanged();
                } else if (remove && bound) {
                    DeleteNodeFiles(path, id);
                }
            } else if (data || remove) {
                if (!remove) {
                    // Resetting a copy and comparing it shows whether the record really changes,
                    // so clearing an already empty measurement does not mark the project as
                    // changed.
                    MeasDefinition copy(r);
                    ResetResults(copy, resetCurrent, dropRemembered);
                    if (MeasDefinition::Differs(copy, r)) {
                        r = std::move(copy);
                        SetRecordsChanged();
                    }
                }
                if (bound) {
                    DeleteNodeFiles(path, id);
                }
            }
            if (((options & CLEAR_REFERENCE) != 0 || remove) && bound) {
                DeleteEntryAndEmptyParent(path, NodeRefFile(id), false);
            }
            if ((options & CLEAR_BORDERS) != 0 || remove) {
                DropExtrasEntry("borders", id);
            }
            if ((options & CLEAR_LIMITS) != 0 || remove) {
                DropExtrasEntry("limits", id);
            }
        }
        // Notes stand outside the level test because machines and points can have them as well.
        if (((options & CLEAR_NOTES) != 0 || remove) && bound) {
            DeleteEntryAndEmptyParent(path, NodeNotesFile(id), false);
        }
        if (remove) {
            // This must stay the last step of the pass, since it destroys the record that r refers
            // to.
            RemoveAt(i);
        }
    }
}

int ProjectAnalyser::ClearSubtree(std::int32_t parent, std::int32_t id, std::uint32_t options)
{
    const std::size_t at = PositionOf(id);
    if (at >= m_records.size()) {
        return FileErrorCode::ItemNotFound;
    }
    if (m_records[at]->parentId != static_cast<std::uint32_t>(parent)) {
        return FileErrorCode::ParrentNotFound;
    }
    ClearRange(at, SubtreeEnd(at), options);
    return FileErrorCode::NoError;
}

int ProjectAnalyser::ClearChecksAndData(std::int32_t parent, std::int32_t id, bool resetCurrent)
{
    return ClearSubtree(parent, id, CLEAR_CHECKS | CLEAR_DATA | (resetCurrent ? CLEAR_RESET_CURRENT : 0u));
}

// CLEAR_ALL includes CLEAR_REMOVE, so the records leave the list together with their files, notes,
// references, borders and limits.
int ProjectAnalyser::DeleteItem(std::int32_t parent, std::int32_t id) { return ClearSubtree(parent, id, CLEAR_ALL); }

// Deletes an item without data, but only marks a measurement with data as invalid, so its results
// and files stay. A machine or point with data is refused with ItemBadLevel. An unknown identifier
// also takes the delete path, which reports ItemNotFound.
int ProjectAnalyser::DeleteOrDisable(std::int32_t parent, std::int32_t id)
{
    const MeasDefinition* node = GetRecord(id);
    if (node == nullptr || !HasData(id, false)) {
        return DeleteItem(parent, id);
    }
    if (EditLevelOf(*node) != LEVEL_MEASUREMENT) {
        return FileErrorCode::ItemBadLevel;
    }
    if (node->parentId != static_cast<std::uint32_t>(parent)) {
        return FileErrorCode::ParrentNotFound;
    }
    MeasDefinition disabled(*node);
    disabled.content.settings.valid = false;
    return UpdateRecord(disabled, true);
}

int ProjectAnalyser::DeleteInvalidMeasurements(std::int32_t id)
{
    // Identifiers are gathered before anything is deleted, because each DeleteItem destroys
    // records and would leave the collected pointers dangling. A failure stops the loop, and
    // earlier deletions stay done.
    std::vector<std::pair<std::int32_t, std::int32_t>> invalid;
    for (const MeasDefinition* r : CollectSubtree(id)) {
        if (IsInvalidMeasurement(*r)) {
            invalid.emplace_back(static_cast<std::int32_t>(r->parentId), EditIdOf(*r));
        }
    }
    for (const auto& [parent, node] : invalid) {
        const int code = DeleteItem(parent, node);
        if (code != FileErrorCode::NoError) {
            return code;
        }
    }
    return FileErrorCode::NoError;
}

int ProjectAnalyser::ClearMeasurementData(MeasDefinition& record, bool resetCurrent, bool dropRemembered)
{
    ResetResults(record, resetCurrent, dropRemembered);
    const int code = UpdateRecord(record, false);
    if (code != FileErrorCode::NoError) {
        return code;
    }
    // Files go only after UpdateRecord has accepted the record, so a refused update leaves the
    // data on disc.
    if (!m_folder.empty() && !m_name.empty()) {
        DeleteNodeFiles(GetPath(), record.id);
    }
    return FileErrorCode::NoError;
}

void ProjectAnalyser::ResetResults(MeasDefinition& record, bool resetCurrent, bool dropRemembered)
{
    MeasSettings& s = record.content.settings;
    // dropRemembered matters only together with resetCurrent. Without it, a usable current result
    // is first kept as the project values; this has to happen before ResetState below wipes it.
    if (resetCurrent) {
        s.FreeBufferValues();
        if (dropRemembered) {
            s.FreeProjectValues();
        } else if (s.currentValues.IsUsable() && HasValue(s.currentValues.values[0])) {
            s.SetProjectValues(s.currentValues);
        }
    }
    s.flags = 0;
    s.currentValues.ResetState();
}

void ProjectAnalyser::DeleteNodeFiles(const std::wstring& projectFolder, std::uint32_t id)
{
    DeleteEntryAndEmptyParent(projectFolder, NodeDataFile(id), false);
    DeleteEntryAndEmptyParent(projectFolder, NodeRecordsFolder(id), true);
    DeleteEntryAndEmptyParent(projectFolder, NodeImagesFolder(id), true);
}

bool DeleteDataFolders(const std::wstring& folder, const std::wstring& name)
{
    // The name becomes part of a path whose subfolders are deleted, so an unsuitable one is
    // refused before the disc is touched.
    if (!IsSafeEntryName(name)) {
        return false;
    }
    const std::wstring path = JoinPath(folder, name);
    std::vector<FindData> entries;
    ListDir(entries, path, L"*");
    for (const FindData& entry : entries) {
        // Plain files such as "script" stay, as do the notes, borders and references, which are
        // not measured data.
        if (!entry.isDir || entry.name == L"notices" || entry.name == L"borders" || entry.name == L"ref") {
            continue;
        }
        if (DeleteDir(JoinPath(path, entry.name), nullptr) != FileErrorCode::NoError) {
            return false;
        }
    }
    return true;
}

int ProjectAnalyser::ClearAllData(bool resetCurrent, bool dropRemembered)
{
    // The disc comes first: if the log or a folder can't be deleted, the function returns with the
    // records unchanged, though folders deleted before the failure are gone.
    if (!m_folder.empty() && !m_name.empty()) {
        const std::wstring log = JoinPath(GetPath(), CLEARCHECKS);
        if (PathExists(log) && !delete_file(nullptr, log)) {
            return FileErrorCode::Write;
        }
        if (!DeleteDataFolders(m_folder, m_name)) {
            return FileErrorCode::Write;
        }
    }
    ClearRange(0, m_records.size(),
               CLEAR_CHECKS | CLEAR_DATA | (resetCurrent ? CLEAR_RESET_CURRENT : 0u) |
                   (dropRemembered ? CLEAR_DROP_REMEMBERED : 0u));
    return FileErrorCode::NoError;
}

namespace {

// One entry of "clearchecks": a line break when the file is not empty, the local date and time,
// ";", the node identifier or "-", ";"; the word ("ok" or "err") follows later.
bool BeginClearChecksEntry(StreamFile& file, const std::wstring& path, const std::string& who)
{
    if (!file.OpenAppend(path)) {
        return false;
    }
    std::ostringstream text;
    // The line break comes before an entry instead of after it, so the line stays open for the
    // closing word. An entry for node 12 ends as ";12;ok".
    if (file.Size() > 0) {
        text << "\r\n";
    }
    WriteFileTimeText(GetLocalFileTime(), text);
    text << ';' << who << ';';
    const std::string bytes = text.str();
    return file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace

// Clears the checks of one subtree and logs the outcome. The log is opened first, so if that fails
// nothing is cleared; the changed records are left for the caller to save.
int ProjectAnalyser::ClearChecksItem(std::int32_t parent, std::int32_t id)
{
    StreamFile file;
    if (!BeginClearChecksEntry(file, JoinPath(GetPath(), CLEARCHECKS), std::to_string(id))) {
        return FileErrorCode::Write;
    }
    const int code = ClearSubtree(parent, id, CLEAR_CHECKS);
    const char* word = code == FileErrorCode::NoError ? "ok" : "err";
    file.Write(word, static_cast<std::uint32_t>(std::strlen(word)));
    file.Close();
    return code;
}

// The entry is begun before anything is cleared, so a log that cannot be written leaves the
// checks as they were; "ok" ends it only once the cleared checks are saved, so an entry without
// it tells of a clearing that did not finish.
int ClearChecksOfProject(const std::wstring& folder, const std::wstring& name)
{
    ProjectAnalyser project;
    int code = project.Open(folder, name, false);
    if (code != FileErrorCode::NoError) {
        return code;
    }
    StreamFile file;
    if (!BeginClearChecksEntry(file, JoinPath(project.GetPath(), CLEARCHECKS), "-")) {
        project.Close();
        return FileErrorCode::Write;
    }
    project.ClearRange(0, project.Count(), ProjectAnalyser::CLEAR_CHECKS);
    // If no check was set there is nothing to save, and the entry is closed with "ok" straight
    // away.
    if (project.IsTreeChanged() || project.IsRecordsChanged()) {
        code = project.Save();
    }
    if (code == FileErrorCode::NoError && !file.Write("ok", 2)) {
        code = FileErrorCode::Write;
    }
    file.Close();
    project.Close();
    return code;
}

}  // namespace k6120
