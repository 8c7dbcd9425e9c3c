/*
 * Holds the data buffers of one measurement point and keeps them in step with the project's
 * records and files. Bind ties the set to a point before LoadAll or LoadOne fills it; LoadData
 * then opens the stored history, and Save writes the unsaved blocks and the project script. The
 * set owns its buffers and matches them to project items by id, because a child can be without a
 * buffer. Trouble with a data file does not stop a load: it is collected per measurement, and
 * DescribeDataFileProblems turns it into text.
 */
#include "jobs/MeasurementSet.hpp"

#include "buffers/DataFile.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/FileTimes.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"

#include <platform/Format.hpp>

#include "instrument/UnitSettings.hpp"

#include <algorithm>
#include <mutex>

namespace k6120 {

MeasurementSet::~MeasurementSet() { Release(); }

// Releases the old content first, so a failed bind leaves the set empty and without a project. The
// project is only borrowed and must stay alive while the set is bound. Items other than a
// LEVEL_POINT are refused.
bool MeasurementSet::Bind(ProjectAnalyser* project, std::int32_t point)
{
    Release();
    const MeasDefinition* record = project != nullptr ? project->GetRecord(point) : nullptr;
    if (record == nullptr || record->content.itemKind != ProjectAnalyser::LEVEL_POINT) {
        return false;
    }
    m_project = project;
    m_point = point;
    return true;
}

bool MeasurementSet::LoadAll(ProjectAnalyser* project, std::int32_t point, bool validOnly)
{
    if (!Bind(project, point)) {
        return false;
    }
    for (const MeasDefinition* child : project->FindChildren(point)) {
        if (validOnly && !child->content.settings.valid) {
            continue;
        }
        // A child for which no buffer can be created is passed over, so buffer indexes need not
        // match child indexes.
        if (auto buffer = DataBuffer::Create(child, project)) {
            m_buffers.push_back(std::move(buffer));
        }
    }
    return true;
}

// True means that the point was bound; when the measurement does not exist, the set is bound but
// holds no buffer.
bool MeasurementSet::LoadOne(ProjectAnalyser* project, std::int32_t point, std::int32_t measurement)
{
    if (!Bind(project, point)) {
        return false;
    }
    m_single = 1;
    if (const MeasDefinition* child = project->GetChild(point, measurement)) {
        if (auto buffer = DataBuffer::Create(child, project)) {
            m_buffers.push_back(std::move(buffer));
        }
    }
    return true;
}

void MeasurementSet::Release()
{
    m_buffers.clear();
    m_problems.clear();
    m_project = nullptr;
    m_point = -1;
}

const MeasDefinition* MeasurementSet::GetPoint() const
{
    // The record is looked up by id at each call instead of being kept, so a null result also
    // covers a point that the project no longer has.
    return m_project != nullptr ? m_project->GetRecord(m_point) : nullptr;
}

DataBuffer* MeasurementSet::FindBuffer(std::int32_t measurement) const
{
    for (const auto& buffer : m_buffers) {
        if (static_cast<std::int32_t>(buffer->GetPointId()) == measurement) {
            return buffer.get();
        }
    }
    return nullptr;
}

bool MeasurementSet::IsModified() const
{
    return std::any_of(m_buffers.begin(), m_buffers.end(), [](const auto& b) { return b->IsUnsaved(); });
}

void MeasurementSet::MarkAllUnsaved()
{
    for (const auto& buffer : m_buffers) {
        // This also clears the mark on buffers without a reading, so that Save does not try to
        // store an empty block.
        buffer->SetUnsaved(buffer->IsFilled());
    }
}

// Marks just the filled buffers whose current block carries exactly this time stamp; the marks of
// the others stay as they are.
void MeasurementSet::MarkUnsavedAt(std::uint64_t time)
{
    for (const auto& buffer : m_buffers) {
        if (buffer->IsFilled() && buffer->GetCurrentHeader().timeStamp == time) {
            buffer->SetUnsaved(true);
        }
    }
}

// The first matching buffer in set order decides, not the earliest time. Zero stands for no match,
// and Save relies on that to fall back to the clock.
std::uint64_t MeasurementSet::GetTime(bool onlyUnsaved) const
{
    for (const auto& buffer : m_buffers) {
        if (buffer->IsFilled() && (!onlyUnsaved || buffer->IsUnsaved())) {
            return buffer->GetCurrentHeader().timeStamp;
        }
    }
    return 0;
}

namespace {

template <class T>
void AddSorted(std::vector<T>& list, T value)
{
    // The list must already be sorted. Adding 2 to {1, 3} finds the place of 3 and gives {1, 2,
    // 3}; adding 3 again finds an equal value and changes nothing.
    const auto at = std::lower_bound(list.begin(), list.end(), value);
    if (at == list.end() || *at != value) {
        list.insert(at, value);
    }
}

}  // namespace

bool MeasurementSet::CollectChannels(std::vector<std::uint8_t>& ac, std::vector<std::uint8_t>& dc,
                                     std::vector<std::uint8_t>& speed, std::vector<std::int32_t>& groups) const
{
    ac.clear();
    dc.clear();
    speed.clear();
    groups.clear();
    bool any = false;
    for (const auto& buffer : m_buffers) {
        const DataCellTypeParam& settings = buffer->GetLiveSettings();
        // A buffer with an undefined data type adds no channels and does not count for the result,
        // so false means that no measurement here has a usable definition.
        if (settings.dataType == DATA_TYPE_UNDEF) {
            continue;
        }
        any = true;
        for (const std::uint8_t channel : settings.GetAcChannels()) {
            AddSorted(ac, channel);
        }
        for (const std::uint8_t channel : settings.GetDcChannels()) {
            AddSorted(dc, channel);
        }
        for (const std::uint8_t channel : settings.GetSpeedChannels()) {
            AddSorted(speed, channel);
        }
        AddSorted(groups, settings.GetChannelGroup());
    }
    return any;
}

// Needs a bound point and a named project, as the data folder is derived from the project path.
// The result stays true even if single files are damaged; those are found in the problem list.
bool MeasurementSet::LoadData()
{
    if (m_project == nullptr || GetPoint() == nullptr || m_project->GetName().empty()) {
        return false;
    }
    m_problems.clear();
    const std::wstring path = m_project->GetPath();
    // Each buffer keeps what its own file gave: a damaged file of one measurement costs only its
    // damaged blocks, never the history of the others.
    for (const auto& buffer : m_buffers) {
        buffer->OpenDataFile(JoinPath(path, L"data"), path);
        NoteDataFileProblem(*buffer);
    }
    return true;
}

void MeasurementSet::NoteDataFileProblem(const DataBuffer& buffer)
{
    if (buffer.GetDataFileError() != 0) {
        m_problems.push_back({static_cast<std::int32_t>(buffer.GetPointId()), buffer.GetDataFileReport()});
    }
}

std::wstring MeasurementSet::DescribeDataFileProblems(bool damagedOnly) const
{
    std::wstring text;
    for (const DataFileProblem& problem : m_problems) {
        const DataFile::OpenReport& report = problem.report;
        // Other errors, such as a file that could not be opened, are left out when the caller asks
        // for damage only.
        if (damagedOnly && report.error != FileErrorCode::CorruptedData) {
            continue;
        }
        if (!text.empty()) {
            text += L"\n";
        }
        // Three outcomes are told apart: an error other than damage, damage whose trailing bytes
        // were moved to a side file, and damage left in place because there is no side path.
        if (report.error != FileErrorCode::CorruptedData) {
            text += platform::FormatWide(L"%s: %s", report.path, FileErrorText(report.error));
        } else if (!report.sidePath.empty()) {
            // The side file lies beside the data file: its name says where.
            text += platform::FormatWide(L"%s is damaged: %lld bytes after its last whole block were moved to %s",
                                         report.path, static_cast<long long>(report.movedBytes),
                                         utils::GetFileName(report.sidePath));
        } else {
            text += platform::FormatWide(L"%s is damaged after byte %lld and was left as it is; it takes no new readings",
                                         report.path, static_cast<long long>(report.keptBytes));
        }
    }
    return text;
}

bool MeasurementSet::AttachReferences(ProjectAnalyser* project)
{
    if (project == nullptr || project->GetName().empty()) {
        return false;
    }
    const std::wstring ref = JoinPath(project->GetPath(), L"ref");
    for (const auto& buffer : m_buffers) {
        buffer->LoadReference(ref);
    }
    return true;
}

void MeasurementSet::SyncFrom(const MeasurementSet& other)
{
    for (const auto& buffer : m_buffers) {
        const DataBuffer* source = other.FindBuffer(static_cast<std::int32_t>(buffer->GetPointId()));
        // View state is taken over only between buffers of equal definition; the pointer test
        // keeps a buffer from copying itself when both sets are the same.
        if (source != nullptr && source != buffer.get() &&
            source->GetLiveSettings().IsSameDefinition(buffer->GetLiveSettings())) {
            buffer->CopyViewState(source);
        }
    }
}

// Works in a fixed order: data folder, changed project tree, unsaved blocks, then the project
// again for the marks the blocks set. A failure in the folder or project steps ends the save,
// while a failed block lets the other blocks be tried. The first failure is the one kept for the
// caller.
bool MeasurementSet::Save()
{
    m_saveFailure = {};
    m_problems.clear();  // a save that stops early lists nothing of an earlier one
    if (m_project == nullptr || m_project->GetName().empty()) {
        return false;
    }
    const std::wstring path = m_project->GetPath();
    const std::wstring data = JoinPath(path, L"data");
    const std::wstring script = JoinPath(path, L"script");
    if (!EnsureDir(data)) {
        appLog.WriteFormatted(0, L"MeasurementSet::Save: %s not created", data);
        m_saveFailure = {data, true, 0};
        return false;
    }
    // New or moved items reach the script before their blocks are written, so a failure here stops
    // the save before any block is stored.
    if (m_project->IsTreeChanged()) {
        if (const int code = m_project->Save(); code != 0) {
            appLog.WriteFormatted(0, L"MeasurementSet::Save: Error while saving project script");
            m_saveFailure = {script, false, code};
            return false;
        }
        m_saved = 1;
    }
    // The blocks keep the time they were measured at: that of the first unsaved block (the
    // current time only when none carries one).
    const std::uint64_t measured = GetTime(true);
    // All blocks of one save share this time, which keeps the readings of a point together under a
    // single stamp.
    const std::uint64_t now = measured != 0 ? measured : GetLocalFileTime().ticks;
    bool all = true;
    for (const auto& buffer : m_buffers) {
        if (buffer->IsUnsaved()) {
            if (!buffer->SaveBlock(data, now, path)) {
                all = false;
                // Only the first failing file is recorded; later ones still turn the result to
                // false.
                if (m_saveFailure.path.empty()) {
                    m_saveFailure = {JoinPath(data, DataFile::FileName(buffer->GetPointId())), false, 0};
                }
            }
            // Noted after success and failure alike, since storing a block can also bring up a
            // problem with the file.
            NoteDataFileProblem(*buffer);
        }
    }
    // The stored blocks mark their items measured (and their alarms): the script keeps the marks
    // now, not only when the project closes, so a crash does not lose them.
    if (m_project->IsTreeChanged() || m_project->IsRecordsChanged()) {
        if (const int code = m_project->Save(); code != 0) {
            appLog.WriteFormatted(0, L"MeasurementSet::Save: Error while saving project script");
            if (m_saveFailure.path.empty()) {
                m_saveFailure = {script, false, code};
            }
            return false;
        }
        m_saved = 1;
    }
    return all;
}

bool MeasurementSet::UpdateProject()
{
    if (m_project == nullptr) {
        return false;
    }
    bool all = true;
    for (const auto& buffer : m_buffers) {
        // The update stands left of the && so that it runs for every buffer, even after an earlier
        // one failed. The deletion below is placed first for the same reason.
        all = m_project->UpdateRecord(buffer->GetDefinition(), false) == 0 && all;
    }
    return m_project->DeleteInvalidMeasurements(m_point) == 0 && all;
}

// Creates the item in the project first, then writes its settings, and builds the buffer last from
// the stored record. The returned pointer is owned by the set and ends with RemoveMeasurement or
// Release. Given graph settings take precedence over the global units.
DataBuffer* MeasurementSet::AddMeasurement(const MeasSettings& settings, std::int32_t position, std::string_view name,
                                           std::uint32_t codePage, const GraphSettings* extra, bool globalUnits)
{
    if (m_project == nullptr) {
        return nullptr;
    }
    MeasDefinition* created = nullptr;
    if (m_project->InsertItem(m_point, position, name, codePage, false, &created) != 0 || created == nullptr) {
        return nullptr;
    }
    MeasDefinition copy(*created);
    copy.content.settings = settings;
    copy.content.settings.valid = true;
    if (extra != nullptr) {
        copy.content.settings.extended.Assign(*extra);
    } else if (globalUnits) {
        UnitSettings::ApplyTo(copy.content.settings.extended, true);
    }
    m_project->UpdateRecord(copy, true);
    // The record is fetched again by id, so the buffer is built from what the project holds after
    // the update and not from the local copy.
    auto buffer = DataBuffer::Create(m_project->GetRecord(static_cast<std::int32_t>(copy.id)), m_project);
    if (buffer == nullptr) {
        return nullptr;
    }
    // The buffers keep the order of the project's children.
    std::size_t at = m_buffers.size();
    const auto children = m_project->FindChildren(m_point);
    // b counts the buffers passed so far and stands still at children without one. With children
    // 10, 11, 12, buffers 10, 12 and new id 11, b is 1 when 11 is met, so the buffer goes between
    // the two.
    for (std::size_t i = 0, b = 0; i < children.size(); ++i) {
        if (children[i]->id == copy.id) {
            at = std::min(b, m_buffers.size());
            break;
        }
        if (b < m_buffers.size() && m_buffers[b]->GetPointId() == children[i]->id) {
            ++b;
        }
    }
    // Taken before the move, which leaves the local pointer empty.
    DataBuffer* raw = buffer.get();
    m_buffers.insert(m_buffers.begin() + static_cast<std::ptrdiff_t>(at), std::move(buffer));
    return raw;
}

// The data file is closed and the buffer destroyed before the project drops or disables the item.
// Pointers to the buffer are invalid afterwards. The project step also runs when the set has no
// such buffer.
void MeasurementSet::RemoveMeasurement(std::int32_t measurement)
{
    const auto it = std::find_if(m_buffers.begin(), m_buffers.end(), [&](const auto& b) {
        return static_cast<std::int32_t>(b->GetPointId()) == measurement;
    });
    if (it != m_buffers.end()) {
        (*it)->CloseDataFile();
        m_buffers.erase(it);
    }
    if (m_project != nullptr) {
        m_project->DeleteOrDisable(m_point, measurement);
    }
}

void MeasurementSet::SwapMeasurements(std::int32_t a, std::int32_t b, bool inProject)
{
    const auto find = [&](std::int32_t id) {
        return std::find_if(m_buffers.begin(), m_buffers.end(),
                            [&](const auto& x) { return static_cast<std::int32_t>(x->GetPointId()) == id; });
    };
    const auto ia = find(a);
    const auto ib = find(b);
    if (ia != m_buffers.end() && ib != m_buffers.end()) {
        // Only the owning pointers change places, so addresses of the buffers held elsewhere stay
        // valid.
        std::iter_swap(ia, ib);
    }
    if (inProject && m_project != nullptr) {
        m_project->SwapSiblings(m_point, a, b);
    }
}

bool MeasurementSet::MeasurementNameExists(std::string_view name) const
{
    return m_project != nullptr && m_project->ChildNameExists(m_point, name);
}

// Counts up from 1 with at least two digits: base "M" gives "M01", "M09", then "M10". A name must
// be free both in the buffers and among the project's children.
std::string MeasurementSet::UniqueMeasurementName(std::string_view base) const
{
    for (int n = 1;; ++n) {
        std::string candidate = std::string(base) + (n < 10 ? "0" : "") + std::to_string(n);
        const bool inBuffers = std::any_of(m_buffers.begin(), m_buffers.end(), [&](const auto& b) {
            return b->GetDefinition().Name() == candidate;
        });
        if (!inBuffers && !MeasurementNameExists(candidate)) {
            return candidate;
        }
    }
}

// Returns the buffer count when the id is not found, which InsertAfter reads as a request to
// append.
std::size_t MeasurementSet::IndexOf(std::int32_t measurement) const
{
    for (std::size_t i = 0; i < m_buffers.size(); ++i) {
        if (static_cast<std::int32_t>(m_buffers[i]->GetPointId()) == measurement) {
            return i;
        }
    }
    return m_buffers.size();
}

void MeasurementSet::InsertAfter(std::int32_t measurement, std::unique_ptr<DataBuffer> buffer)
{
    if (buffer == nullptr) {
        return;
    }
    const std::size_t at = IndexOf(measurement);
    // With ids 4, 7, 9, inserting after 7 gives index 2; an unknown id gives 3, the end.
    const std::size_t to = at < m_buffers.size() ? at + 1 : m_buffers.size();
    m_buffers.insert(m_buffers.begin() + static_cast<std::ptrdiff_t>(to), std::move(buffer));
}

bool MeasurementSet::HasReading() const
{
    return std::any_of(m_buffers.begin(), m_buffers.end(), [](const auto& b) { return b->IsFilled(); });
}

// An empty set is never complete, and one record that is gone or has zero flags is enough to make
// the answer false.
bool MeasurementSet::IsComplete() const
{
    if (m_project == nullptr || GetPoint() == nullptr || m_buffers.empty()) {
        return false;
    }
    for (const auto& buffer : m_buffers) {
        const MeasDefinition* record = m_project->GetRecord(static_cast<std::int32_t>(buffer->GetPointId()));
        if (record == nullptr || record->content.settings.flags == 0) {
            return false;
        }
    }
    return true;
}

void MeasurementSet::ClearAll()
{
    for (const auto& buffer : m_buffers) {
        // Each buffer is locked only while it is cleared, so the set as a whole is not emptied in
        // one step for other threads.
        std::lock_guard guard(buffer->Mutex());
        buffer->Clear();
    }
}

void MeasurementSet::RefreshDefinitions()
{
    for (const auto& buffer : m_buffers) {
        buffer->ReloadDefinition();
    }
}

// Takes settings, references and readings from the buffers of another bound set, pairing them by
// id. Buffers without a partner of equal definition keep their own state.
void MeasurementSet::CopyStateFrom(const MeasurementSet& other)
{
    if (m_project == nullptr || GetPoint() == nullptr || other.m_project == nullptr || other.GetPoint() == nullptr ||
        &other == this) {
        return;
    }
    // With a shared project the definitions are reloaded before the comparison below.
    if (other.m_project == m_project) {
        RefreshDefinitions();
    }
    for (std::size_t i = 0; i < m_buffers.size(); ++i) {
        DataBuffer& buffer = *m_buffers[i];
        DataBuffer* partner = nullptr;
        for (std::size_t k = i; k < other.m_buffers.size() && partner == nullptr; ++k) {
            if (other.m_buffers[k]->GetPointId() == buffer.GetPointId()) {
                partner = other.m_buffers[k].get();
            }
        }
        // Ruling out the same buffer also matters for the lock that follows, which must not take
        // one mutex twice.
        if (partner == nullptr || partner == &buffer ||
            !partner->GetLiveSettings().IsSameDefinition(buffer.GetLiveSettings())) {
            continue;
        }
        // Both mutexes are taken together with deadlock avoidance, so two threads copying in
        // opposite directions cannot block each other.
        std::scoped_lock guard(buffer.Mutex(), partner->Mutex());
        buffer.SetExtraSettings(partner->GetMeasSettings().extended);
        // The stored readings the other buffer shows over its reading: its reference.
        if (partner->GetReference() != nullptr && other.m_project != nullptr) {
            buffer.LoadReference(JoinPath(other.m_project->GetPath(), L"ref"));
        }
        buffer.CopyDataFrom(*partner);
    }
}

}  // namespace k6120
