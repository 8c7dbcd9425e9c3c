/*
 * Edits the measurement set of the actual point, answers questions about it, and builds a history
 * set from the same project for stepping through stored times. Most methods check m_setActual
 * first and pass the work on to it, so without a set they change nothing and return a neutral
 * value. Point and measurement records are changed by copying the record, editing the copy and
 * handing it to UpdateRecord of m_treeActual. OpenHistoryOfSet fills m_setHistory from that same
 * tree; while it exists, UpdateSetInProject refuses to work, and the time methods at the end read
 * from it.
 */
#include "projects/AnalyzerData.hpp"

#include "instrument/UnitSettings.hpp"
#include "storage/FileErrorCode.hpp"
#include "units/KindTexts.hpp"
#include "utils/Logger.hpp"

#include <platform/WideText.hpp>

#include <algorithm>
#include <limits>

// The measurement set of the actual point: adding, removing and ordering its measurements, its
// state, and the history set made of the same project.
namespace k6120 {

namespace {

// A null record gives an empty name, so callers can pass the result of GetPoint() unchecked.
std::wstring NameOf(const MeasDefinition* record)
{
    return record != nullptr ? platform::Utf8ToWide(std::string(record->Name())) : std::wstring();
}

// The name a measurement of this kind gets: the text of the kind.
std::string KindName(const DataCellTypeParam& definition)
{
    // The text is converted to UTF-8 here, which is why callers pass CODE_PAGE_UTF8 along with it.
    return platform::WideToUtf8(GetMeasurementKindName(static_cast<int>(definition.dataType)));
}

// Both the data type and the effective kind must agree; ChangeMeasurementSettings copies old data
// into a replacement only then.
bool SameKind(const DataCellTypeParam& a, const DataCellTypeParam& b)
{
    return a.dataType == b.dataType && a.GetEffectiveKind() == b.GetEffectiveKind();
}

}  // namespace

// An empty description means there is nothing to tell. Otherwise the text goes to the log and to
// the user, together with the set's last error, so call it after the set has loaded its data.
void ReportDataFileProblems(const MeasurementSet& set)
{
    const std::wstring text = set.DescribeDataFileProblems();
    if (text.empty()) {
        return;
    }
    appLog.WriteFormatted(0, L"AnalyzerData: %s", text);
    ShowProjectError().Call(FileErrorText(set.GetLastError()), text);
}

DataBuffer* AnalyzerData::AddMeasurement(const MeasSettings& settings, std::int32_t position, std::string_view name)
{
    if (m_setActual == nullptr) {
        return nullptr;
    }
    // An empty name asks for the text of the kind, which is UTF-8; a name given by the caller goes
    // on with code page 0.
    if (name.empty()) {
        return m_setActual->AddMeasurement(settings, position, KindName(settings.definition), CODE_PAGE_UTF8);
    }
    return m_setActual->AddMeasurement(settings, position, name, 0);
}

void AnalyzerData::RemoveMeasurement(std::int32_t measurement)
{
    if (m_setActual != nullptr) {
        m_setActual->RemoveMeasurement(measurement);
    }
}

void AnalyzerData::RemoveAllMeasurements()
{
    if (m_setActual == nullptr) {
        return;
    }
    // The ids are collected first because removing a measurement while looping over the set's own
    // buffer list could invalidate the loop. Removal then runs from last to first: ids 4, 7, 9 go
    // as 9, 7, 4.
    std::vector<std::int32_t> ids;
    for (const auto& buffer : m_setActual->GetBuffers()) {
        ids.push_back(static_cast<std::int32_t>(buffer->GetPointId()));
    }
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        m_setActual->RemoveMeasurement(*it);
    }
}

void AnalyzerData::SwapMeasurements(std::int32_t a, std::int32_t b)
{
    if (m_setActual != nullptr) {
        m_setActual->SwapMeasurements(a, b, true);
    }
    if (m_setHistory != nullptr) {
        // The flag is true here only while a separate history tree is held; a history set made by
        // OpenHistoryOfSet is loaded from m_treeActual instead.
        m_setHistory->SwapMeasurements(a, b, m_treeHistory != nullptr);
    }
}

bool AnalyzerData::MeasurementNameExists(std::string_view name) const
{
    return m_setActual != nullptr && m_setActual->MeasurementNameExists(name);
}

std::string AnalyzerData::UniqueMeasurementName(std::string_view base) const
{
    return m_setActual != nullptr ? m_setActual->UniqueMeasurementName(base) : std::string(base);
}

// False means either that the update was refused (a history is open, or the set holds a single
// measurement) or that UpdateProject itself returned false. Marking as unsaved follows the update
// and does not depend on its result.
bool AnalyzerData::UpdateSetInProject(bool markAll)
{
    if (m_treeActual == nullptr || m_setActual == nullptr || m_treeHistory != nullptr || m_setHistory != nullptr ||
        m_setActual->IsSingleMeasurement()) {
        return false;
    }
    const bool updated = m_setActual->UpdateProject();
    if (markAll) {
        m_setActual->MarkAllUnsaved();
    }
    return updated;
}

// Compatible settings are changed in place; otherwise a new buffer replaces the old one. Callers
// must go on with the returned pointer, since the old measurement may have been removed. Null
// means that the measurement was not found or that no replacement could be added.
DataBuffer* AnalyzerData::ChangeMeasurementSettings(const DataCellTypeParam& definition, std::int32_t measurement,
                                                    bool rename)
{
    DataBuffer* old = m_setActual != nullptr ? m_setActual->FindBuffer(measurement) : nullptr;
    if (old == nullptr) {
        return nullptr;
    }
    if (DataCellTypeParam::IsDataCompatible(definition, old->GetLiveSettings())) {
        old->SetSettings(definition, false);
        if (rename) {
            old->UpdateDefinition(KindName(definition), CODE_PAGE_UTF8);
        }
        return old;
    }

    // Another kind of data: a new measurement takes the place of the old one.
    const MeasDefinition& record = old->GetDefinition();
    // Name and code page are chosen as a pair: a kept name stays with the code page it was stored
    // in, a new kind text is UTF-8.
    const std::string name = rename ? KindName(definition) : std::string(record.Name());
    const std::uint32_t codePage = rename ? CODE_PAGE_UTF8 : record.codePage;
    MeasSettings settings = MeasSettings::Default();
    settings.definition = definition;
    // The replacement is added before the old measurement goes, so a failure here loses nothing
    // and the old buffer can still supply its data and display settings below.
    DataBuffer* replacement = m_setActual->AddMeasurement(settings, measurement, name, codePage);
    if (replacement == nullptr) {
        // Without a replacement the old measurement and its data stay as they are.
        return nullptr;
    }
    // This is a copy, so adapting it to the units leaves the old buffer untouched. The adapting is
    // needed only when the kind changes, and in that case no data is carried over.
    GraphSettings display = old->GetMeasSettings().extended;
    if (SameKind(old->GetLiveSettings(), replacement->GetLiveSettings())) {
        replacement->CopyDataFrom(*old);
    } else {
        UnitSettings::ApplyTo(display, true);
    }
    replacement->SetExtraSettings(display);
    m_setActual->RemoveMeasurement(measurement);
    return replacement;
}

void AnalyzerData::MarkUnsavedAt(std::uint64_t time)
{
    if (m_setActual != nullptr) {
        m_setActual->MarkUnsavedAt(time);
    }
}

std::uint64_t AnalyzerData::GetSetTime(bool onlyUnsaved) const
{
    return m_setActual != nullptr ? m_setActual->GetTime(onlyUnsaved) : 0;
}

bool AnalyzerData::CollectSetChannels(std::vector<std::uint8_t>& ac, std::vector<std::uint8_t>& dc,
                                      std::vector<std::uint8_t>& speed, std::vector<std::int32_t>& groups) const
{
    if (m_setActual == nullptr) {
        return false;
    }
    m_setActual->CollectChannels(ac, dc, speed, groups);
    return true;
}

void AnalyzerData::ClearSetBuffers()
{
    if (m_setActual == nullptr) {
        return;
    }
    for (const auto& buffer : m_setActual->GetBuffers()) {
        buffer->Clear();
    }
}

bool AnalyzerData::AnyMeasured() const
{
    if (m_setActual == nullptr) {
        return false;
    }
    const auto& buffers = m_setActual->GetBuffers();
    return std::any_of(buffers.begin(), buffers.end(), [](const auto& b) { return b->GetMeasSettings().flags != 0; });
}

// True also without a set or with an empty one, so true alone does not prove that data exists.
bool AnalyzerData::AllHaveData() const
{
    if (m_setActual == nullptr) {
        return true;
    }
    const auto& buffers = m_setActual->GetBuffers();
    return std::all_of(buffers.begin(), buffers.end(), [](const auto& b) { return b->IsFilled(); });
}

bool AnalyzerData::SetHasStoredData(bool withRecordings) const
{
    if (m_setActual == nullptr || m_treeActual == nullptr) {
        return false;
    }
    // A single-measurement set asks about its own measurement only; otherwise data of other
    // measurements under the same point would count too.
    if (m_setActual->IsSingleMeasurement()) {
        const auto& buffers = m_setActual->GetBuffers();
        return !buffers.empty() &&
               m_treeActual->HasData(static_cast<std::int32_t>(buffers.front()->GetPointId()), withRecordings);
    }
    return m_treeActual->SubtreeHasData(m_setActual->GetPointId(), withRecordings);
}

bool AnalyzerData::SetChildMeasurementSettings(std::int32_t measurement, const MeasSettings& settings)
{
    const MeasDefinition* child = GetChild(measurement);
    if (child == nullptr || child->content.itemKind != ProjectAnalyser::LEVEL_MEASUREMENT) {
        return false;
    }
    // The record is const here, so a copy is edited and handed to the tree; UpdateRecord returns 0
    // on success.
    MeasDefinition copy(*child);
    copy.content.settings = settings;
    return m_treeActual->UpdateRecord(copy, true) == 0;
}

void AnalyzerData::UpdatePointChannels(const ChannelGroupSettings& channels)
{
    const MeasDefinition* point = GetActualSetPoint();
    if (point == nullptr || point->content.channels.Equals(channels) || point->cellId != 0 || point->linkWord != 0) {
        return;
    }
    // The point takes what the instrument measured with (sensors, tacho, trigger, machine classes,
    // bearings, settling); its own route settings (speed source, route trigger mode, multiplexer
    // times, diameter) stay as the point defines them.
    MeasDefinition copy(*point);
    // SwapLive writes to both sides, and the parameter is const, so a local copy is swapped.
    ChannelGroupSettings measured(channels);
    copy.content.channels.SwapLive(measured);
    // The first comparison also sees the route settings, which the point keeps. If channels differ
    // only in routeTrigMode, say 0 against 1, they pass that check but the copy equals the point
    // again here, and no record is written.
    if (copy.content.channels.Equals(point->content.channels)) {
        return;
    }
    m_treeActual->UpdateRecord(copy, true);
}

std::wstring AnalyzerData::GetSetDisplayName() const
{
    if (m_setActual == nullptr) {
        return {};
    }
    return m_showSetName ? NameOf(m_setActual->GetPoint()) : GetActualProjectName();
}

std::wstring AnalyzerData::GetProjectDisplayName() const
{
    if (m_treeActual == nullptr || !m_treeActual->IsOpen()) {
        return {};
    }
    if (m_showSetName) {
        return m_setActual != nullptr ? NameOf(m_setActual->GetPoint()) : std::wstring();
    }
    return GetActualProjectName();
}

std::wstring AnalyzerData::GetActualPathText() const
{
    // Without a point in the actual set, the path of m_nodeActual is shown.
    const MeasDefinition* point = GetActualSetPoint();
    return GetNodePathText(point != nullptr ? point : m_nodeActual);
}

// Any earlier history is closed first and the new set is stored only at the end, so a failed call
// leaves no half-loaded set behind.
bool AnalyzerData::OpenHistoryOfSet()
{
    CloseHistoryProject();
    const MeasDefinition* point = GetActualSetPoint();
    if (m_treeActual == nullptr || point == nullptr || point->content.itemKind != ProjectAnalyser::LEVEL_POINT) {
        return false;
    }
    auto set = std::make_unique<MeasurementSet>();
    const auto& buffers = m_setActual->GetBuffers();
    const auto pointId = static_cast<std::int32_t>(point->id);
    // The history covers what the actual set shows: one measurement for a single-measurement set,
    // otherwise all of the point.
    const bool loaded = m_setActual->IsSingleMeasurement() && !buffers.empty()
                            ? set->LoadOne(m_treeActual.get(), pointId,
                                           static_cast<std::int32_t>(buffers.front()->GetPointId()))
                            : set->LoadAll(m_treeActual.get(), pointId, false);
    if (!loaded || !set->LoadData()) {
        return false;
    }
    // A damaged data file keeps its whole blocks and the other measurements are unaffected; the
    // user is told what was found and where its damaged bytes went.
    ReportDataFileProblems(*set);
    set->AttachReferences(m_treeActual.get());
    set->SyncFrom(*m_setActual);
    m_setHistory = std::move(set);
    return true;
}

void AnalyzerData::GetHistoryTimeRange(std::uint64_t& earliest, std::uint64_t& latest) const
{
    // The limits start inverted so that the first block time can replace both. If nothing is
    // found, earliest stays above latest, which callers can test for.
    earliest = std::numeric_limits<std::uint64_t>::max();
    latest = 0;
    if (m_setHistory == nullptr) {
        return;
    }
    for (const auto& buffer : m_setHistory->GetBuffers()) {
        buffer->TimeRange(earliest, latest);
    }
}

std::uint64_t AnalyzerData::NextHistoryTime(std::uint64_t time) const
{
    // One candidate is passed through all buffers, so the result spans the whole set. The maximum
    // value coming back means there is no later time.
    std::uint64_t candidate = std::numeric_limits<std::uint64_t>::max();
    if (m_setHistory != nullptr) {
        for (const auto& buffer : m_setHistory->GetBuffers()) {
            buffer->NextBlockTime(time, candidate);
        }
    }
    return candidate;
}

std::uint64_t AnalyzerData::PrevHistoryTime(std::uint64_t time) const
{
    // Mirrors NextHistoryTime from the other end: 0 coming back means no earlier time was found.
    std::uint64_t candidate = 0;
    if (m_setHistory != nullptr) {
        for (const auto& buffer : m_setHistory->GetBuffers()) {
            buffer->PrevBlockTime(time, candidate);
        }
    }
    return candidate;
}

}  // namespace k6120
