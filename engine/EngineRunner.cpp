/*
 * Measures one set of a project from a record file by running a fixed series of steps. The steps
 * share one project object, one engine and the global instrument, and each reports failure through
 * SetStatus, so the first status other than STATUS_OK ends the run and becomes its result.
 * OpenProject fails when no project object exists, which is why the later steps use m_project
 * without a null check.
 */
#include "engine/EngineRunner.hpp"

#include "buffers/BufferError.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "units/TextEncodings.hpp"
#include "utils/Logger.hpp"

#include <array>

namespace {

// The runner polls the engine's running flag this often.
constexpr std::uint32_t POLL_MS = 200;

// Indexed by the Status value, so the order must match the enum: STATUS_NOTHING_TO_MEASURE is 7
// and picks the eighth text. The entry for STATUS_UNKNOWN must stay last, because StatusText falls
// back to it.
constexpr std::array<const wchar_t*, 12> STATUS_TEXTS = {
    L"No error",
    L"Record path empty",
    L"Record could not be opened",
    L"Project path empty",
    L"Project could not be opened",
    L"Set could not be loaded",
    L"AcqCore begin init error",
    L"Nothing to measure",
    L"AcqCore end init error",
    L"Measuring could not be started",
    L"Data could not be saved",
    L"Unknown error",
};

utils::Hook<std::unique_ptr<BatchProject>()>& ProjectFactoryHook()
{
    // A function-local static is constructed on the first call, so a factory can be registered
    // even while other source files are still initialising their globals.
    static utils::Hook<std::unique_ptr<BatchProject>()> hook;
    return hook;
}

// Folder and name at the last separator ("/", or "\" of a path written on Windows).
bool SplitAtLastSeparator(const std::wstring& path, std::wstring& folder, std::wstring& name)
{
    const std::size_t at = path.find_last_of(L"/\\");
    if (at == std::wstring::npos) {
        return false;
    }
    // "data/run1" gives "data" and "run1". Both outputs are written even when the result is false,
    // as for "/run1", whose folder is empty, so a caller must not rely on them staying unchanged.
    folder = path.substr(0, at);
    name = path.substr(at + 1);
    return !folder.empty() && !name.empty();
}

std::wstring BufferErrorName(int code)
{
    // Negative codes and codes past the table take the last name, so the index always stays inside
    // the array.
    const std::size_t index = code >= 0 && static_cast<std::size_t>(code) < k6120::BUFFER_ERROR_COUNT
                                  ? static_cast<std::size_t>(code)
                                  : k6120::BUFFER_ERROR_COUNT - 1;
    return k6120::BufferErrorNames[index];
}

}  // namespace

const wchar_t* EngineRunner::StatusText(int code)
{
    if (code < 0 || code > STATUS_UNKNOWN) {
        code = STATUS_UNKNOWN;
    }
    return STATUS_TEXTS[static_cast<std::size_t>(code)];
}

utils::HookRegistration EngineRunner::RegisterProjectFactory(ProjectFactory factory)
{
    return ProjectFactoryHook().Register(std::move(factory));
}

EngineRunner::EngineRunner(std::wstring recordPath, std::wstring projectPath, std::uint32_t setId)
    : m_recordPath(std::move(recordPath)), m_projectPath(std::move(projectPath)), m_setId(setId)
{
}

EngineRunner::~EngineRunner()
{
    // After a full run MeasLoop has already closed the engine, so Close has to tolerate a second
    // call. Here it covers runs that stopped at an earlier step. The engine is declared after the
    // project and so is destroyed first, while the project that supplied its buffers still exists.
    m_engine.Close();
}

void EngineRunner::SetStatus(int code)
{
    m_status = code;
    appLog.WriteFormatted(0, L"Engine error: %s", std::wstring(StatusText(code)));
}

int EngineRunner::Run()
{
    appLog.WriteFormatted(0, L"Engine started (rec: %s; proj: %s; id: %u)", m_recordPath, m_projectPath, m_setId);
    using Step = void (EngineRunner::*)();
    // The order follows the dependencies: the set needs the open project, the instrument needs the
    // set's points, the engine is initialised after the instrument is set up, and the data is
    // saved last.
    static constexpr Step STEPS[] = {&EngineRunner::OpenRecord,   &EngineRunner::OpenProject,   &EngineRunner::LoadSet,
                                     &EngineRunner::SetEnviroment, &EngineRunner::InitAcqCore,   &EngineRunner::StartMeasuring,
                                     &EngineRunner::MeasLoop,      &EngineRunner::SaveData};
    for (Step step : STEPS) {
        // If LoadSet sets status 5, this check stops the loop before SetEnviroment and Run returns
        // 5.
        if (m_status != STATUS_OK) {
            break;
        }
        (this->*step)();
    }
    return m_status;
}

void EngineRunner::OpenRecord()
{
    std::wstring folder;
    std::wstring name;
    if (m_recordPath.empty()) {
        SetStatus(STATUS_RECORD_PATH_EMPTY);
        return;
    }
    if (!SplitAtLastSeparator(m_recordPath, folder, name)) {
        // A bare name such as "run1" has no folder, so the whole path is passed as the name. This
        // also overwrites the partial results of a failed split.
        folder.clear();
        name = m_recordPath;
    }
    if (!GetInstrument().OpenRecord(folder, name, false)) {
        SetStatus(STATUS_RECORD_NOT_OPENED);
        return;
    }
    appLog.WriteFormatted(0, L"OpenRecord OK");
}

void EngineRunner::OpenProject()
{
    std::wstring folder;
    std::wstring name;
    // Unlike the record, a project needs both a folder and a name; a path lacking either ends with
    // the same status as an empty one.
    if (m_projectPath.empty() || !SplitAtLastSeparator(m_projectPath, folder, name)) {
        SetStatus(STATUS_PROJECT_PATH_EMPTY);
        return;
    }
    if (auto factory = ProjectFactoryHook().Get()) {
        m_project = factory();
    }
    if (!m_project) {
        appLog.WriteFormatted(0, L"EngineRunner::OpenProject: no project data in this build");
    }
    // The null test comes first, so a run without a registered factory ends with
    // STATUS_PROJECT_NOT_OPENED instead of calling through a null pointer.
    if (!m_project || !m_project->OpenHistoryProject(folder, name)) {
        SetStatus(STATUS_PROJECT_NOT_OPENED);
        return;
    }
    appLog.WriteFormatted(0, L"OpenProject OK");
}

void EngineRunner::LoadSet()
{
    if (!m_project->LoadSet(m_setId)) {
        SetStatus(STATUS_SET_NOT_LOADED);
        return;
    }
    appLog.WriteFormatted(0, L"LoadSet OK");
}

void EngineRunner::SetEnviroment()
{
    const k6120::ChannelGroupSettings* points = m_project->GetActualSetPoints();
    if (points == nullptr) {
        SetStatus(STATUS_SET_NOT_LOADED);
        return;
    }
    Instrument& instrument = GetInstrument();
    // Only module 0 is set up here, with AC and DC channels 0 to 3 and tacho 0.
    instrument.SetModuleSetup(0, *points);
    for (std::uint32_t c = 0; c < 4; ++c) {
        instrument.SetAcChannel(c, &points->acSensors[c]);
        instrument.SetDcChannel(c, &points->dcSensors[c]);
    }
    instrument.SetTacho(0, &points->tacho);
    appLog.WriteFormatted(0, L"SetEnviroment OK");
}

void EngineRunner::InitAcqCore()
{
    AcqCore::ErrorList errors;
    if (!m_engine.Init(errors, m_project->GetActualNodeName(), nullptr)) {
        SetStatus(STATUS_INIT_BEGIN);
        return;
    }
    Instrument& instrument = GetInstrument();
    // These modes are overwritten after Init and before any measurement is added, for every slot
    // that exists.
    for (std::size_t i = 0; i < instrument.GetModuleCount(); ++i) {
        if (ModuleSlot* slot = instrument.GetModule(i)) {
            slot->startMode = 0;
            slot->runBlock.speedMode = 0;
        }
    }
    for (const BatchProject::Point& point : m_project->FindFlaggedPoints()) {
        AcqCore::ErrorList pointErrors;
        AcqCore::ErrorList extra;
        int code = 0;
        // A point that cannot be added is only logged, and the loop goes on with the next one. A
        // point that is accepted but comes with error lines is logged as a warning.
        const bool ok = m_engine.AddMeas(point.buffer, nullptr, code, pointErrors, extra);
        const std::wstring lines = k6120::JoinLines(&pointErrors);
        if (ok && pointErrors.empty()) {
            appLog.WriteFormatted(0, L"Meas OK: %s", point.name);
        } else if (ok) {
            appLog.WriteFormatted(0, L"Warning meas: %s (%s)\n%s", point.name, BufferErrorName(code), lines);
        } else {
            appLog.WriteFormatted(0, L"Error meas: %s (%s)\n%s", point.name, BufferErrorName(code), lines);
        }
    }
    // Rejected points set no status themselves; the run fails here only if no module has work
    // after all of them were tried.
    if (!m_engine.AnyModuleBusy()) {
        SetStatus(STATUS_NOTHING_TO_MEASURE);
        return;
    }
    if (!m_engine.EndInitialisation(errors, false)) {
        SetStatus(STATUS_INIT_END);
        return;
    }
    appLog.WriteFormatted(0, L"InitAcqCore OK");
}

void EngineRunner::StartMeasuring()
{
    AcqCore::ErrorList errors;
    if (!m_engine.Start(errors)) {
        SetStatus(STATUS_NOT_STARTED);
        return;
    }
    appLog.WriteFormatted(0, L"StartMeasuring OK");
}

void EngineRunner::MeasLoop()
{
    // Ends as soon as the engine stops running or WaitEnded reports the end; the timeout makes the
    // running flag be checked again between waits.
    while (m_engine.IsRunning() && !m_engine.WaitEnded(POLL_MS)) {
    }
    // Taken before Close, so the flag reflects how the measurement ended and not the closing.
    m_recordEnded = m_engine.RecordEnded();
    m_engine.Close();
    appLog.WriteFormatted(0, L"MeasLoop OK");
    if (m_recordEnded) {
        appLog.WriteFormatted(0, L"END OF RECORD!!!");
    }
}

void EngineRunner::SaveData()
{
    // MeasLoop sets no status, so saving follows whether or not the record's end was reached, and
    // by then the engine is closed.
    if (!m_project->SaveData()) {
        SetStatus(STATUS_NOT_SAVED);
        return;
    }
    appLog.WriteFormatted(0, L"SaveData OK");
}

int RunEngineBatch(const std::wstring& recordPath, const std::wstring& projectPath, std::uint32_t setId)
{
    EngineRunner runner(recordPath, projectPath, setId);
    return runner.Run();
}
