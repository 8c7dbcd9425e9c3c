#pragma once

#include "engine/AcqCore.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace k6120 {
class DataBuffer;
}

// What the batch run needs of the analyser's project data; the projects layer provides it
// through EngineRunner::RegisterProjectFactory.
class BatchProject {
public:
    struct Point {
        std::wstring name;
        k6120::DataBuffer* buffer = nullptr;
    };
    virtual ~BatchProject() = default;
    virtual bool OpenHistoryProject(const std::wstring& folder, const std::wstring& name) = 0;
    // Saves and releases the previous actual set, then makes set `id` the actual one.
    virtual bool LoadSet(std::uint32_t id) = 0;
    // The actual set's module set-up (sensors, DC inputs, tacho); null when it has none.
    virtual const k6120::ChannelGroupSettings* GetActualSetPoints() = 0;
    virtual std::wstring GetActualNodeName() = 0;
    // The points of the actual set whose save flag is set, in order.
    virtual std::vector<Point> FindFlaggedPoints() = 0;
    // Saves the actual set's measured data into the project.
    virtual bool SaveData() = 0;
};

// The run of "proj:": measures one set of a project from a record file with an engine of its
// own, step by step, and ends with a status code that becomes the program's exit code.
class EngineRunner {
public:
    enum Status : int {
        STATUS_OK = 0,
        STATUS_RECORD_PATH_EMPTY = 1,
        STATUS_RECORD_NOT_OPENED = 2,
        STATUS_PROJECT_PATH_EMPTY = 3,
        STATUS_PROJECT_NOT_OPENED = 4,
        STATUS_SET_NOT_LOADED = 5,
        STATUS_INIT_BEGIN = 6,
        STATUS_NOTHING_TO_MEASURE = 7,
        STATUS_INIT_END = 8,
        STATUS_NOT_STARTED = 9,
        STATUS_NOT_SAVED = 10,
        STATUS_UNKNOWN = 11
    };
    using ProjectFactory = std::function<std::unique_ptr<BatchProject>()>;

    EngineRunner(std::wstring recordPath, std::wstring projectPath, std::uint32_t setId);
    ~EngineRunner();

    int Run();
    void SetStatus(int code);
    int GetStatus() const { return m_status; }
    bool RecordEnded() const { return m_recordEnded; }

    static const wchar_t* StatusText(int code);
    [[nodiscard]] static utils::HookRegistration RegisterProjectFactory(ProjectFactory factory);

private:
    void OpenRecord();
    void OpenProject();
    void LoadSet();
    void SetEnviroment();
    void InitAcqCore();
    void StartMeasuring();
    void MeasLoop();
    void SaveData();

    std::wstring m_recordPath;
    std::wstring m_projectPath;
    std::uint32_t m_setId = 0;
    int m_status = STATUS_OK;
    bool m_recordEnded = false;
    std::unique_ptr<BatchProject> m_project;
    AcqCore m_engine;
};

// The whole batch run; its status is the exit code. The programs hand it to the shell's batch hook.
int RunEngineBatch(const std::wstring& recordPath, const std::wstring& projectPath, std::uint32_t setId);
