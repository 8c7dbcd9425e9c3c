/*
 * Starts, follows and ends a recording into the record that is open on this screen.
 * StartRecording() makes its checks and asks its question first, then builds the buffer, the live
 * graph and the engine and sets a timer. Each tick of that timer shows the new state and, once the
 * engine no longer runs, leads to OnMeasurementEnd(). A start that fails after the engine was
 * built takes the same way out. The buffer holds a plain pointer to the open record, which is
 * cleared only after the engine is gone.
 */
#include "apps/RecordingFailures.hpp"
#include "apps/ScreenModulRecorder.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "graphs/CGraphRecActual.hpp"
#include "processors/DataProcessorRecord.hpp"
#include "instrument/Instrument.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/MeasParamSet.hpp"
#include "settings/RecordParamsContext.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/FileErrorCode.hpp"
#include "text/TextCatalogue.hpp"
#include "units/DateText.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyStatusBar.hpp"

#include <algorithm>
#include <mutex>

namespace {

// Passed to WaitEnded() when a recording ends: 20'000 ms are 20 s, spent on the calling thread.
constexpr std::uint32_t RECORDER_ENGINE_END_WAIT_MS = 20'000;
// The recording's own poll of the buffer (the progress display may run its timer faster).
constexpr std::uint32_t RECORDING_TIMER_MS = 125;

// A hook that is set answers in place of the widgets, so no box appears then. Without one, any
// value of buttons other than BOX_YES_NO gives a plain message and BOX_OK.
int RunBox(const std::wstring& heading, const std::wstring& message, int buttons)
{
    if (const auto box = ShellMessageBoxHook().Get()) {
        return box(heading, message, buttons);
    }
    if (buttons == BOX_YES_NO) {
        return static_cast<int>(widgets::AskYesNo(heading, message));
    }
    widgets::ShowMessageBox(heading, message);
    return BOX_OK;
}

// The break goes before a line and only when text is already there: "a" and "b" give "a\nb", and
// an empty list gives an empty text.
std::wstring Lines(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines) {
        text += (text.empty() ? L"" : L"\n") + line;
    }
    return text;
}

}  // namespace

bool CheckRecordSettings(const k6120::RecordSettings& settings, const k6120::RecordTrigger& trigger,
                           std::vector<std::wstring>& findings)
{
    // The channels of every module, as the record settings dialog offers them.
    const auto channels = GetInstrument().MakeChannelList(0);
    // Without a channel list nothing can be checked: the settings pass and findings stays as it
    // was.
    if (!channels) {
        return true;
    }
    return k6120::ValidateRecordSettings(settings, trigger, channels->GetRecordParamsContext(), true, &findings);
}

std::wstring RecordingStateText(std::int64_t recorded, std::int64_t length, bool waiting)
{
    // A length of 0 or less means no known end, so only the recorded time is shown, without a
    // total in brackets.
    std::wstring text = length > 0 ? utils::Format(L"%s (%s)", k6120::FormatDuration(recorded), k6120::FormatDuration(length))
                                   : utils::Format(L"%s", k6120::FormatDuration(recorded));
    if (waiting) {
        text += L" " + texts::DeviceMsg.WaitingTrig;
    }
    return text;
}

bool ScreenModulRecorder::StartRecording()
{
    if (IsBusy() || !m_record.IsOpen()) {
        return false;
    }
    UpdateTitle();
    // The checks run from left to right and stop at the first refusal, so a low battery leaves the
    // later ones uncalled. A 0 from CheckInstrumentIdle() is a refusal.
    if (CheckBatteryLow(true) || CheckInstrumentIdle() == 0 || !AcqCoreGuiUtils::CheckCanStart()) {
        return false;
    }
    appLog.WriteFormatted(0, L"Starting meas");
    const k6120::RecordHeader header = m_record.GetHeader();
    std::vector<std::wstring> findings;
    if (!CheckRecordSettings(header.settings, header.trigger, findings)) {
        RunBox(texts::Messages.RecordError, Lines(findings), BOX_OK);
        return false;
    }
    // The last way out that changes nothing: the preview and the old graph are still in place if
    // the user does not answer yes.
    if (m_record.HasData() &&
        RunBox(texts::Messages.RecordContainsDataRewrite, L"", BOX_YES_NO) != BOX_ANSWER_YES) {
        return false;
    }
    ClosePreview();
    DeleteGraph();

    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_RECORD;
    settings.baseDataType = k6120::DATA_TYPE_RECORD;
    settings.LoadKindDefaults();
    // The names cross over here: signalSource takes the header's settings, and recordSettings
    // takes its trigger.
    settings.block.record.signalSource = header.settings;
    settings.block.record.recordSettings = header.trigger;
    m_buffer = k6120::DataBuffer::CreateByType(settings.dataType, 3, settings);
    m_buffer->GetLiveSettings() = settings;
    // The recording goes into the open record: the record processor begins it anew (its data
    // replaced, its name, notices and settings kept) instead of making a record of its own.
    auto* recordBuffer = dynamic_cast<k6120::DataBufferRecord*>(m_buffer.get());
    if (recordBuffer == nullptr) {
        m_buffer.reset();
        RunBox(texts::Messages.Error, L"", BOX_OK);
        return false;
    }
    // A plain pointer to a member of this screen. The buffer does not own it, and
    // OnMeasurementEnd() sets it back to null.
    recordBuffer->recorder = &m_record;

    m_graph = std::make_unique<k6120::CGraphRecActual>(recordBuffer);
    // A graph that cannot be created does not stop the recording. ShowRecordingState() tests
    // m_graph before it draws.
    if (!m_graph->Create(this, GetWorkRect(), 0)) {
        m_graph.reset();
    }

    AcqCore::ErrorList errors;
    AcqCore::ErrorList extra;
    auto engine = std::make_unique<AcqCore>();
    // A failure from here on only clears started, and the && chains skip the engine steps that
    // depend on it. All failures then meet in one place below.
    bool started = engine->Init(errors, L"", nullptr);
    // The recorder starts at once, at every module, with no pre-trigger of the modules: the
    // record's own start settings decide when its data begins.
    PrepareModuleModes();
    Instrument& instrument = GetInstrument();
    instrument.SetModulesStartMode(0);
    instrument.SetModulesSpeedMode(0);
    instrument.SetModulesPretrigger(0);
    int code = 0;
    started = started && engine->AddMeas(m_buffer.get(), nullptr, code, errors, extra) &&
              engine->EndInitialisation(errors, false);
    if (started) {
        ConfirmInstrumentMode(false);
        std::vector<std::shared_ptr<ModuleProgressSource>> states;
        for (const auto& status : engine->GetProcessorStates()) {
            states.push_back(MakeStatusProgressSource(status));
        }
        AcqCoreGuiUtils::Open(std::move(states), false, false);
        started = engine->Start(errors);
    }
    // Handed over even after a failed start, because RecordingFailures() and OnMeasurementEnd()
    // below reach the engine through GetEngine().
    SetEngine(std::move(engine));
    if (!started) {
        // The record processor's own failures go into the same box, not into a second one at
        // the end.
        for (const std::wstring& line : RecordingFailures(*GetEngine())) {
            if (std::find(errors.begin(), errors.end(), line) == errors.end()) {
                errors.push_back(line);
            }
        }
        RunBox(texts::Messages.Error, Lines(errors), BOX_OK);
        // Must be set before OnMeasurementEnd(), which reads it to leave out its own box and then
        // clears it.
        m_failuresTold = true;
        OnMeasurementEnd();
        return false;
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->StartTimer(false);
    }
    SetTimer(SCREEN_PROGRESS_TIMER, RECORDING_TIMER_MS);
    UpdateTitle();
    UpdateKeyBar();
    return true;
}

void ScreenModulRecorder::OnTimer(gui::UINT id)
{
    if (id != SCREEN_PROGRESS_TIMER || GetEngine() == nullptr) {
        ScreenModul::OnTimer(id);
        return;
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->OnTimer();
        // This only asks the modules to stop. The recording ends on the tick that finds the engine
        // no longer running.
        if (progress->IsStopRequested() && GetEngine() != nullptr) {
            GetEngine()->StopModules(false, false);
        }
    }
    ShowRecordingState();
    if (GetEngine() != nullptr && !GetEngine()->IsRunning()) {
        // Killed before the end starts, since the end may wait for the engine and open a box, and
        // no further tick should come meanwhile.
        KillTimer(SCREEN_PROGRESS_TIMER);
        OnMeasurementEnd();
    }
}

// Returns true only when there was new data to show; a tick without any leaves the bar and the
// graph alone.
bool ScreenModulRecorder::ShowRecordingState()
{
    auto* recordBuffer = dynamic_cast<k6120::DataBufferRecord*>(m_buffer.get());
    if (recordBuffer == nullptr) {
        return false;
    }
    std::wstring text;
    {
        // The lock covers just the making of the text and the clearing of the flag. Both belong
        // under one lock, or data arriving in between would lose its flag. The bar and the graph
        // are updated after it is released.
        std::lock_guard guard(recordBuffer->Mutex());
        k6120::RecordLive& live = recordBuffer->Live();
        if (!live.newData) {
            return false;
        }
        text = RecordingStateText(live.recordedTime, live.recordLength, live.waitingForTrigger);
        live.newData = false;
    }
    m_stateText = text;
    if (widgets::CMyStatusBar* bar = GetMainBar(); bar != nullptr && bar->LastItemIndex() >= 1) {
        bar->SetItemText(text, 1, widgets::CMyStatusBar::TEXT_LEFT);
    }
    if (m_graph) {
        m_graph->Redraw();
    }
    return true;
}

void ScreenModulRecorder::OnMeasurementEnd()
{
    // Lives until the function returns, so a call that comes in during the wait or the message box
    // is not the first and leaves at once.
    RunEndScope scope(*this);
    if (!scope.IsFirst()) {
        return;
    }
    KillTimer(SCREEN_PROGRESS_TIMER);
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->Finish();
        AcqCoreGuiUtils::Close();
    }
    m_stateText.clear();
    if (widgets::CMyStatusBar* bar = GetMainBar(); bar != nullptr && bar->LastItemIndex() >= 1) {
        bar->SetItemText(std::wstring(), bar->LastItemIndex(), widgets::CMyStatusBar::TEXT_LEFT);
    }
    std::vector<std::wstring> failures;
    if (AcqCore* engine = GetEngine()) {
        engine->StopModules(false, false);
        engine->WaitEnded(RECORDER_ENGINE_END_WAIT_MS);
        // Read after the wait, when late failures are known too, and before DeleteEngine() takes
        // their source away.
        failures = RecordingFailures(*engine);
    }
    // The engine's processor wrote the record's tail and let go of it before it is deleted.
    DeleteEngine();
    if (auto* recordBuffer = dynamic_cast<k6120::DataBufferRecord*>(m_buffer.get())) {
        recordBuffer->recorder = nullptr;
    }
    // What was recorded; the live graph stays when nothing was (a start that failed).
    OpenPreview();
    UpdateTitle();
    UpdateKeyBar();
    appLog.WriteFormatted(0, L"Meas stopped");
    // The record keeps what was written whole; the user learns that the rest is missing, and why.
    if (!failures.empty() && !m_failuresTold) {
        RunBox(texts::Messages.RecordError, Lines(failures), BOX_OK);
    }
    // Cleared on each completed end, so that the next recording can report its own failures.
    m_failuresTold = false;
}
