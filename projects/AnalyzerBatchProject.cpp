#include "projects/AnalyzerBatchProject.hpp"

#include "buffers/DataBuffer.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <string>

bool AnalyzerBatchProject::OpenHistoryProject(const std::wstring& folder, const std::wstring& name)
{
    int code = 0;
    std::vector<std::wstring> errors;
    if (m_data.OpenActualProject(folder, name, code, errors)) {
        return true;
    }
    for (const std::wstring& error : errors) {
        appLog.WriteFormatted(0, L"AnalyzerBatchProject::OpenHistoryProject: %s", error);
    }
    return false;
}

bool AnalyzerBatchProject::LoadSet(std::uint32_t id)
{
    // The previous set keeps what it measured before it is released.
    // A batch asks nobody: what the save finds goes to the log.
    if (m_data.IsActualSetModified() && !m_data.SaveActualSet(false)) {
        appLog.WriteFormatted(0, L"AnalyzerBatchProject::LoadSet: the previous set could not be saved");
        return false;
    }
    m_data.CloseActualSet();
    if (id > static_cast<std::uint32_t>(INT32_MAX) || !m_data.OpenPointSet(static_cast<std::int32_t>(id))) {
        return false;
    }
    if (k6120::MeasDefinition* point = m_data.GetActualProject()->GetRecord(static_cast<std::int32_t>(id))) {
        m_data.SetActualNode(point);
    }
    return true;
}

const k6120::ChannelGroupSettings* AnalyzerBatchProject::GetActualSetPoints()
{
    const k6120::MeasDefinition* point = m_data.GetActualSetPoint();
    return point != nullptr ? &point->content.channels : nullptr;
}

std::wstring AnalyzerBatchProject::GetActualNodeName()
{
    const k6120::MeasDefinition* node = m_data.GetActualNode();
    return node != nullptr ? platform::Utf8ToWide(std::string(node->Name())) : std::wstring();
}

std::vector<BatchProject::Point> AnalyzerBatchProject::FindFlaggedPoints()
{
    // The set holds the measurements switched on in the point, in the point's order.
    std::vector<k6120::DataBuffer*> buffers;
    m_data.CollectValidMeasurements(buffers);
    std::vector<Point> points;
    for (k6120::DataBuffer* buffer : buffers) {
        points.push_back({platform::Utf8ToWide(std::string(buffer->GetDefinition().Name())), buffer});
    }
    return points;
}

bool AnalyzerBatchProject::SaveData()
{
    // Every buffer that measured is stored, then the tree and the blocks are written.
    return m_data.UpdateSetInProject(true) && m_data.SaveActualSet(false);
}

utils::HookRegistration RegisterAnalyzerBatchProject()
{
    return EngineRunner::RegisterProjectFactory([] { return std::make_unique<AnalyzerBatchProject>(); });
}
