/*
 * Holds a measurement tree as a flat list in depth-first order, each record followed directly by
 * its subtree, and reads and writes it as a binary script. The walkers depend on that order: they
 * step forward and compare levels, where a smaller number is nearer the root. m_index maps ids to
 * positions for speed, but PositionOf verifies an entry before using it. Reading appends the
 * blocks in file order, then OrderRecords restores the depth-first order and rebuilds the index.
 * Measurements not marked valid and without data on disc are left out on reading and on writing.
 */
#include "projects/ProjectAnalyser.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "units/RecordTreeOrder.hpp"
#include "utils/FileUtils.hpp"

#include <platform/Format.hpp>

#include <algorithm>

// The tree held as a depth-first list: walkers, queries and the "script" reader and writer.
namespace k6120 {

namespace {

std::uint32_t LevelOf(const MeasDefinition& r) { return r.content.itemKind; }
// Records store ids unsigned, while the tree's interface uses signed ones so that -1 can stand for
// no record.
std::int32_t IdOf(const MeasDefinition& r) { return static_cast<std::int32_t>(r.id); }
std::int32_t ParentOf(const MeasDefinition& r) { return static_cast<std::int32_t>(r.parentId); }

// Larger than any script of this instrument; also keeps the 32-bit memory stream in range.
constexpr std::uintmax_t MAX_SCRIPT_BYTES = 0xFFFFFFFFULL;

}  // namespace

// These paths are relative to the project folder. The id is padded to five digits, so 42 gives
// "data/Data_00042.bin"; a longer id is written in full. Changing a pattern would cut existing
// projects off from their files.
std::wstring NodeDataFile(std::uint32_t id) { return platform::FormatWide(L"data/Data_%05d.bin", id); }
std::wstring NodeRecordsFolder(std::uint32_t id) { return platform::FormatWide(L"records/Records_%05d", id); }
std::wstring NodeImagesFolder(std::uint32_t id) { return platform::FormatWide(L"images/Images_%05d", id); }
std::wstring NodeRefFile(std::uint32_t id) { return platform::FormatWide(L"ref/Ref_%05d.bin", id); }
std::wstring NodeNotesFile(std::uint32_t id) { return platform::FormatWide(L"notices/Notices_%05d.txt", id); }

// ---- walkers ----

ProjectAnalyser::Enumerator::Enumerator(const Records& records, std::size_t start)
    : m_records(&records), m_position(start)
{
    // PositionOf returns the list size for an unknown id. m_start then stays null, and every
    // walker is invalid from the beginning.
    if (start < records.size()) {
        m_start = records[start].get();
    }
}

// The walk covers the start record and everything below it. It ends at the first later record
// whose level is not deeper: with levels 1, 2, 3, 3, 2 and a start at position 1, it visits
// positions 1 to 3.
bool ProjectAnalyser::EnumeratorItems::IsValid() const
{
    if (m_start == nullptr || m_position >= m_records->size()) {
        return false;
    }
    const MeasDefinition* r = (*m_records)[m_position].get();
    return r == m_start || LevelOf(*r) > LevelOf(*m_start);
}

void ProjectAnalyser::EnumeratorItems::Next() { ++m_position; }

ProjectAnalyser::EnumeratorChildren::EnumeratorChildren(const Records& records, std::size_t start)
    : Enumerator(records, start)
{
    if (m_start != nullptr) {
        // In depth-first order the first child directly follows its parent. If the record there is
        // not a child, the start has none and IsValid is false at once.
        m_position = start + 1;
    }
}

bool ProjectAnalyser::EnumeratorChildren::IsValid() const
{
    return m_start != nullptr && m_position < m_records->size() &&
           (*m_records)[m_position]->parentId == m_start->id && LevelOf(*(*m_records)[m_position]) > LevelOf(*m_start);
}

// Passes over grandchildren, which are deeper but have another parent. On leaving the subtree the
// position jumps to the list's end, which makes IsValid false.
void ProjectAnalyser::EnumeratorChildren::Next()
{
    for (++m_position; m_position < m_records->size(); ++m_position) {
        const MeasDefinition& r = *(*m_records)[m_position];
        if (LevelOf(r) <= LevelOf(*m_start)) {
            m_position = m_records->size();
            return;
        }
        if (r.parentId == m_start->id) {
            return;
        }
    }
}

// Moves on at once, so the start record is not part of the walk; siblings that stand before it are
// not visited either.
ProjectAnalyser::EnumeratorSiblings::EnumeratorSiblings(const Records& records, std::size_t start)
    : Enumerator(records, start)
{
    if (m_start != nullptr) {
        Next();
    }
}

bool ProjectAnalyser::EnumeratorSiblings::IsValid() const
{
    return m_start != nullptr && m_position < m_records->size() &&
           (*m_records)[m_position]->parentId == m_start->parentId;
}

void ProjectAnalyser::EnumeratorSiblings::Next()
{
    for (++m_position; m_position < m_records->size(); ++m_position) {
        const MeasDefinition& r = *(*m_records)[m_position];
        // A level nearer the root means the parent's subtree has ended, so no further sibling can
        // follow.
        if (LevelOf(r) < LevelOf(*m_start)) {
            m_position = m_records->size();
            return;
        }
        if (r.parentId == m_start->parentId) {
            return;
        }
    }
}

// ---- queries ----

ProjectAnalyser::~ProjectAnalyser() = default;

// Returns the list size when the id is not found, so callers must compare before indexing.
std::size_t ProjectAnalyser::PositionOf(std::int32_t id) const
{
    if (id == -1) {
        return m_records.size();
    }
    const auto hit = m_index.find(id);
    // An index entry counts only if the record at that position really has the id. A stale entry
    // therefore costs a linear search but never yields the wrong record.
    if (hit != m_index.end() && hit->second >= 0 && static_cast<std::size_t>(hit->second) < m_records.size() &&
        IdOf(*m_records[static_cast<std::size_t>(hit->second)]) == id) {
        return static_cast<std::size_t>(hit->second);
    }
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        if (IdOf(*m_records[i]) == id) {
            return i;
        }
    }
    return m_records.size();
}

MeasDefinition* ProjectAnalyser::GetRecord(std::int32_t id) const
{
    const std::size_t i = PositionOf(id);
    return i < m_records.size() ? m_records[i].get() : nullptr;
}

MeasDefinition* ProjectAnalyser::GetRoot() const { return m_records.empty() ? nullptr : m_records.front().get(); }

MeasDefinition* ProjectAnalyser::GetChild(std::int32_t parent, std::int32_t id) const
{
    MeasDefinition* r = GetRecord(id);
    return r != nullptr && ParentOf(*r) == parent ? r : nullptr;
}

MeasDefinition* ProjectAnalyser::GetParent(std::int32_t id) const
{
    const std::size_t i = PositionOf(id);
    // The first record is the root and has no parent, even where its parentId holds its own id.
    if (i == 0 || i >= m_records.size()) {
        return nullptr;
    }
    return GetRecord(ParentOf(*m_records[i]));
}

// Climbs the parent links beginning with the record itself, so a machine's id returns that
// machine. The result is null for an unknown id and for a record above machine level. The guard
// also ends the climb if damaged parent links form a loop.
MeasDefinition* ProjectAnalyser::GetMachine(std::int32_t id) const
{
    std::size_t i = PositionOf(id);
    // Levels shrink by one per step up, so the walk ends after at most four steps.
    for (int guard = 0; i < m_records.size() && guard <= 4; ++guard) {
        MeasDefinition* r = m_records[i].get();
        if (LevelOf(*r) == LEVEL_MACHINE) {
            return r;
        }
        if (i == 0) {
            return nullptr;
        }
        i = PositionOf(ParentOf(*r));
    }
    return nullptr;
}

// The pointers refer to records the project owns. They survive a reordering, which moves only the
// owning pointers, but not the removal of a record.
std::vector<MeasDefinition*> ProjectAnalyser::FindChildren(std::int32_t id) const
{
    std::vector<MeasDefinition*> list;
    for (EnumeratorChildren e(m_records, PositionOf(id)); e.IsValid(); e.Next()) {
        list.push_back(e.Current());
    }
    return list;
}

std::vector<MeasDefinition*> ProjectAnalyser::CollectSubtree(std::int32_t id) const
{
    std::vector<MeasDefinition*> list;
    for (EnumeratorItems e(m_records, PositionOf(id)); e.IsValid(); e.Next()) {
        list.push_back(e.Current());
    }
    return list;
}

bool ProjectAnalyser::ChildNameExists(std::int32_t parent, std::string_view name) const
{
    for (const MeasDefinition* child : FindChildren(parent)) {
        if (child->Name() == name) {
            return true;
        }
    }
    return false;
}

// Looks only at siblings after the given record and does not wrap round to the first. Null also
// when the record is unknown or its parent is not the one given.
MeasDefinition* ProjectAnalyser::NextValidSibling(std::int32_t parent, std::int32_t id) const
{
    const std::size_t start = PositionOf(id);
    if (start >= m_records.size() || ParentOf(*m_records[start]) != parent) {
        return nullptr;
    }
    for (EnumeratorSiblings e(m_records, start); e.IsValid(); e.Next()) {
        if (!IsInvalidMeasurement(*e.Current())) {
            return e.Current();
        }
    }
    return nullptr;
}

std::int32_t ProjectAnalyser::RootLevel() const
{
    return m_records.empty() ? static_cast<std::int32_t>(LEVEL_MEASUREMENT)
                             : static_cast<std::int32_t>(LevelOf(*m_records.front()));
}

bool ProjectAnalyser::IsRouteOrMachine() const { return !m_records.empty() && RootLevel() < 2; }

// Versions 3 and 4 get a code of their own so that a caller can tell them from unknown ones;
// ReadScriptFrom loads neither kind.
int ProjectAnalyser::ClassifyScriptVersion(std::int32_t version)
{
    if (version == 5 || version == 6) {
        return FileErrorCode::NoError;
    }
    if (version == 3 || version == 4) {
        return FileErrorCode::BadVersionConvertable;
    }
    return FileErrorCode::BadVersion;
}

// One more than the largest id in use, so gaps are not filled: ids 1, 2 and 7 give 8. An empty
// project starts with 1.
std::uint32_t ProjectAnalyser::NewId() const
{
    std::uint32_t largest = 0;
    for (const auto& r : m_records) {
        largest = std::max(largest, r->id);
    }
    return largest + 1;
}

// Asks the disc each time and keeps no result. A project without a folder or name has no files
// yet, and a data file of zero bytes does not count, whereas an images folder counts by its mere
// existence.
bool ProjectAnalyser::HasData(std::int32_t id, bool countRecordings) const
{
    if (m_folder.empty() || m_name.empty()) {
        return false;
    }
    const std::wstring path = GetPath();
    const auto node = static_cast<std::uint32_t>(id);
    if (countRecordings && IsDir(JoinPath(path, NodeRecordsFolder(node)))) {
        return true;
    }
    return FileSize(JoinPath(path, NodeDataFile(node))) > 0 || IsDir(JoinPath(path, NodeImagesFolder(node)));
}

bool ProjectAnalyser::SubtreeHasData(std::int32_t id, bool countRecordings) const
{
    for (const MeasDefinition* r : CollectSubtree(id)) {
        if (LevelOf(*r) == LEVEL_MEASUREMENT && HasData(IdOf(*r), countRecordings)) {
            return true;
        }
    }
    return false;
}

// Sums up the measurements of a subtree: 0 when bit 0 is set in none, 1 when in all, 4 when in
// some, plus 2 if one of them has bit 1 set. Flags 1, 0 and 3 give 4 + 2 = 6.
std::uint8_t ProjectAnalyser::SubtreeStatus(std::int32_t id) const
{
    bool all = true;
    bool some = false;
    bool alarm = false;
    for (const MeasDefinition* r : CollectSubtree(id)) {
        if (LevelOf(*r) != LEVEL_MEASUREMENT) {
            continue;
        }
        const std::uint8_t state = r->content.settings.flags;
        all = all && (state & 1) != 0;
        some = some || (state & 1) != 0;
        alarm = alarm || (state & 2) != 0;
    }
    // some is tested first because all is still true when the subtree has no measurement; such a
    // subtree has to give 0, not 1.
    std::uint8_t status = !some ? 0 : (all ? 1 : 4);
    return static_cast<std::uint8_t>(status | (alarm ? 2 : 0));
}

bool ProjectAnalyser::AnyPointValueSet(std::int32_t machineId) const
{
    for (const MeasDefinition* r : FindChildren(machineId)) {
        const auto& diameter = r->content.channels.diameter;
        if (LevelOf(*r) == LEVEL_POINT && !diameter.unit.IsNone() && diameter.value > 0.0) {
            return true;
        }
    }
    return false;
}

bool ProjectAnalyser::IsInvalidMeasurement(const MeasDefinition& record) const
{
    return LevelOf(record) == LEVEL_MEASUREMENT && !record.content.settings.valid;
}

// An invalid measurement is kept while files for it exist, recordings included, since dropping its
// record would leave them without a node. ReadScriptFrom applies the same condition, and the two
// must stay alike.
bool ProjectAnalyser::WillBeWritten(const MeasDefinition& record) const
{
    return !IsInvalidMeasurement(record) || HasData(IdOf(record), true);
}

// ---- index ----

void ProjectAnalyser::Reindex(std::size_t from)
{
    // Overwrites the entries from this position on and removes none, so ids no longer in the list
    // may linger until the map is cleared; PositionOf copes with them.
    for (std::size_t i = from; i < m_records.size(); ++i) {
        m_index[IdOf(*m_records[i])] = static_cast<std::int32_t>(i);
    }
}

// Gives the position one past the subtree, so the record and its descendants are the half-open
// range from position to the result. Levels 1, 2, 3, 3, 2 give 4 for position 1.
std::size_t ProjectAnalyser::SubtreeEnd(std::size_t position) const
{
    if (position >= m_records.size()) {
        return m_records.size();
    }
    const std::uint32_t level = LevelOf(*m_records[position]);
    std::size_t end = position + 1;
    while (end < m_records.size() && LevelOf(*m_records[end]) > level) {
        ++end;
    }
    return end;
}

int ProjectAnalyser::OrderRecords()
{
    std::vector<RecordLink> links;
    links.reserve(m_records.size());
    for (const auto& r : m_records) {
        links.push_back({IdOf(*r), ParentOf(*r)});
    }
    std::vector<std::size_t> order;
    // OrderLinks works with the ids' current positions, so m_index must be filled before this
    // call. On an error the records stay as they were.
    const int code = OrderLinks(links, m_index, order);
    if (code != RECORD_ORDER_OK || order.empty()) {
        return code;
    }
    Records sorted;
    sorted.reserve(order.size());
    for (const std::size_t i : order) {
        // The owning pointers are moved out, so order has to name each position exactly once: one
        // left out would lose its record, and one named twice would put a null in the list.
        sorted.push_back(std::move(m_records[i]));
    }
    m_records = std::move(sorted);
    m_index.clear();
    Reindex(0);
    return FileErrorCode::NoError;
}

// ---- script ----

int ProjectAnalyser::ReadScript(const std::wstring& path)
{
    // Read whole and parsed from memory: a 10,000-node route is some 40 MB, and per-record
    // position queries on a file would cost a system call each.
    std::vector<std::uint8_t> bytes;
    if (!utils::ReadWholeFile(path, bytes, MAX_SCRIPT_BYTES)) {
        return FileErrorCode::FileDescriptor;
    }
    // The fixed header alone takes 8 bytes; a file of exactly that size goes on and gives an empty
    // list.
    if (bytes.size() < 8) {
        return FileErrorCode::Eof;
    }
    StreamMem memory;
    memory.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return ReadScriptFrom(memory);
}

// Layout: 0 i32 version (5; 6 reads alike), 4 u32 reserved 0, 8 MeasDefinition blocks back to
// back up to the end of the file (each a u32 length that counts itself, then its fields).
int ProjectAnalyser::ReadScriptFrom(Stream& stream)
{
    std::int32_t header[2] = {0, 0};
    if (!stream.Read(header, sizeof header)) {
        return stream.error != 0 ? stream.error : FileErrorCode::Eof;
    }
    const int versionCode = ClassifyScriptVersion(header[0]);
    if (versionCode != FileErrorCode::NoError) {
        return versionCode;
    }
    const std::int64_t size = stream.Size();
    for (;;) {
        const std::int64_t position = stream.Position();
        // Reaching the size exactly between two blocks is the regular end of the list, as the file
        // stores no record count.
        if (position < 0 || position >= size) {
            break;
        }
        auto record = std::make_unique<MeasDefinition>();
        if (!record->Read(stream) || stream.Position() > size) {
            // Before the end of the file this is damage, not the end of the list: the records
            // after it would be lost by the next save, so the file is refused as a whole.
            m_records.clear();
            m_index.clear();
            return FileErrorCode::StructSizeError;
        }
        // HasData builds its paths from the project's folder and name, so both must be set before
        // reading; otherwise every invalid measurement would be dropped here.
        if (IsInvalidMeasurement(*record) && !HasData(IdOf(*record), true)) {
            continue;
        }
        // The size before the append is the position the record is about to take.
        m_index[IdOf(*record)] = static_cast<std::int32_t>(m_records.size());
        m_records.push_back(std::move(record));
        SetTreeChanged();
    }
    // Blocks may come in another order than the tree needs. If no order can be made, the project
    // is left empty instead of holding a list the walkers would misread.
    const int code = OrderRecords();
    if (code != FileErrorCode::NoError) {
        m_records.clear();
        m_index.clear();
    }
    return code;
}

// Writes the records in list order and stops at the first failure, leaving what was already
// written in the stream. The stream's own error code is preferred, with Write standing in when it
// has none.
int ProjectAnalyser::WriteScript(Stream& stream, ScriptTally* tally)
{
    const std::int32_t header[2] = {SCRIPT_VERSION, 0};
    if (!stream.Write(header, sizeof header)) {
        return stream.error != 0 ? stream.error : FileErrorCode::Write;
    }
    for (const auto& r : m_records) {
        if (!WillBeWritten(*r)) {
            continue;
        }
        if (!r->Write(stream)) {
            return stream.error != 0 ? stream.error : FileErrorCode::Write;
        }
        if (tally != nullptr && LevelOf(*r) == LEVEL_MEASUREMENT) {
            const std::uint8_t state = r->content.settings.flags;
            // The flag is only ever narrowed here, so the caller must pass it in as true; the
            // other two start as false. Skipped records do not reach this point and have no
            // influence on the tally.
            tally->allMeasured = tally->allMeasured && (state & 1) != 0;
            tally->someMeasured = tally->someMeasured || (state & 1) != 0;
            tally->someAlarm = tally->someAlarm || (state & 2) != 0;
        }
    }
    return FileErrorCode::NoError;
}

}  // namespace k6120
