#include "projects/RoutePreviewData.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/Reference.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "storage/FileSystem.hpp"

#include <algorithm>
#include <array>

namespace k6120 {

bool RoutePreviewData::IsSingleValueKind(std::int32_t kind)
{
    static constexpr std::array<std::int32_t, 16> KINDS = {1, 6, 10, 12, 15, 16, 17, 20, 21, 24, 26, 27, 33, 50, 51, 53};
    return std::find(KINDS.begin(), KINDS.end(), kind) != KINDS.end();
}

PreviewEntry RoutePreviewData::MakeEntry(std::int32_t id)
{
    PreviewEntry entry;
    const MeasDefinition* record = m_project.GetRecord(id);
    if (record == nullptr || record->content.itemKind != ProjectAnalyser::LEVEL_MEASUREMENT ||
        !IsSingleValueKind(static_cast<std::int32_t>(record->content.settings.definition.dataType))) {
        return entry;
    }
    std::unique_ptr<DataBuffer> buffer = DataBuffer::Create(record, &m_project);
    if (dynamic_cast<DataBufferStatic*>(buffer.get()) == nullptr) {
        return entry;
    }
    const MeasSettings& settings = record->content.settings;
    entry.valid = 1;
    entry.id = id;
    entry.name = std::string(record->Name());
    entry.codePage = record->codePage;
    entry.lastValue = settings.currentValues;
    if ((settings.flags & 3) == 3 && settings.bufferValues) {
        entry.alarmResult = *settings.bufferValues;
    } else if (settings.projectValues) {
        entry.alarmResult = *settings.projectValues;
    } else {
        entry.alarmResult = TimedValues::Default();
    }
    entry.unit = settings.definition.GetUnitOrNone();
    buffer->LoadReference(JoinPath(m_project.GetPath(), L"ref"));
    if (const auto* value = dynamic_cast<const ReferenceValue*>(buffer->GetReference().get())) {
        entry.referenceValue = value->GetValue();
    }
    return entry;
}

PreviewEntry RoutePreviewData::GetEntry(std::int32_t id)
{
    auto hit = m_cache.find(id);
    if (hit == m_cache.end()) {
        hit = m_cache.emplace(id, MakeEntry(id)).first;
    }
    return hit->second;
}

std::vector<PreviewEntry> RoutePreviewData::GetEntries(std::int32_t id)
{
    std::vector<PreviewEntry> entries;
    const MeasDefinition* record = m_project.GetRecord(id);
    if (record == nullptr) {
        return entries;
    }
    if (record->content.itemKind == ProjectAnalyser::LEVEL_MEASUREMENT) {
        PreviewEntry entry = GetEntry(id);
        if (entry.valid != 0) {
            entries.push_back(std::move(entry));
        }
        return entries;
    }
    for (const MeasDefinition* child : m_project.FindChildren(id)) {
        PreviewEntry entry = GetEntry(static_cast<std::int32_t>(child->id));
        if (entry.valid != 0) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

}  // namespace k6120
