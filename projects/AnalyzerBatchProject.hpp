#pragma once

#include "engine/EngineRunner.hpp"
#include "projects/AnalyzerData.hpp"
#include "utils/Hook.hpp"

// The analyser's project data as the batch run ("proj:") uses it: the project opened from its
// folder, one point's measurement set made the actual one, its channel set-up, the measurements
// switched on, and the measured data saved back. Owns its AnalyzerData.
class AnalyzerBatchProject final : public BatchProject {
public:
    bool OpenHistoryProject(const std::wstring& folder, const std::wstring& name) override;
    bool LoadSet(std::uint32_t id) override;
    const k6120::ChannelGroupSettings* GetActualSetPoints() override;
    std::wstring GetActualNodeName() override;
    std::vector<Point> FindFlaggedPoints() override;
    bool SaveData() override;

    k6120::AnalyzerData& GetData() { return m_data; }

private:
    k6120::AnalyzerData m_data;
};

// Registers the analyser's project data as the batch run's project; the programs call it at start.
[[nodiscard]] utils::HookRegistration RegisterAnalyzerBatchProject();
