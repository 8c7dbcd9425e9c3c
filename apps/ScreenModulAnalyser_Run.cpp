// The analyser screen's measuring run: start with its questions and manual values, the engine,
// the measuring tick with the continuous-saving folder switch, stop, the end of a run (deferred
// while a dialog is open over the screen), the reading-error report, saving, the speed entry and
// the status line.
#include "apps/AnalyserCommands.hpp"
#include "apps/RecordingFailures.hpp"
#include "apps/ScreenModulAnalyser.hpp"

#include "buffers/MeasuringFlags.hpp"
#include "calibration/TestRunner.hpp"

#include "graphs/CGraphWnd.hpp"

#include "buffers/DataBuffer.hpp"
#include "buffers/IntervalClock.hpp"
#include "buffers/RunupChecker.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "instrument/RecordFileList.hpp"
#include "jobs/MeasurementSet.hpp"
#include "processors/DataProcessorRecord.hpp"
#include "platform/Clock.hpp"
#include "platform/WideText.hpp"
#include "settings/DataType.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "units/DateText.hpp"
#include "units/UserUnits.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/ProgresBar.hpp"

#include <algorithm>

using k6120::DataBuffer;
using k6120::MeasDefinition;
using k6120::ProjectAnalyser;

namespace {

// The answer Always Continue to the data-present question of route mode holds for the whole run
// of the program.
std::uint8_t g_alwaysContinue = 0;

// Measurement kinds the manual values skip without counting them as read by the engine.
constexpr std::int32_t KIND_IR_CAMERA = 30;
constexpr std::int32_t KIND_IMAGE = 31;

// The status word of a block holding the file error of an operation that failed.
constexpr int FILE_ERROR_OPERATION_FAILED = 24;
// The file error of a folder that could not be made.
constexpr int FILE_ERROR_FOLDER_NOT_CREATED = 14;

bool IsManualEntry(const DataBuffer& buffer)
{
    return buffer.GetMeasSettings().definition.subtype == k6120::SUBTYPE_MANUAL_ENTRY;
}

std::int32_t KindOf(const DataBuffer& buffer)
{
    return static_cast<std::int32_t>(buffer.GetMeasSettings().definition.dataType);
}

}  // namespace

std::unique_ptr<RecordFileList>& ActiveRecordFileList()
{
    static std::unique_ptr<RecordFileList> list;
    return list;
}

namespace {

// Holds every module of the engine for as long as it lives.
class ModulesLock {
public:
    explicit ModulesLock(AcqCore& engine) : m_engine(engine) { m_engine.LockAll(); }
    ~ModulesLock() { m_engine.UnlockAll(); }
    ModulesLock(const ModulesLock&) = delete;
    ModulesLock& operator=(const ModulesLock&) = delete;

private:
    AcqCore& m_engine;
};

}  // namespace

bool SwitchContinuousSavingFolder(AcqCore& engine, k6120::AnalyzerData& data, k6120::IntervalClock& clock,
                                  bool newFolder)
{
    if (!clock.IsEnabled() || !clock.IsFired())
        return false;
    // The next part is named after the time of the cut; block times of a source that plays
    // stored or made-up signals are no time of day, so the name carries the time now as well.
    k6120::runupChecker.SetSplitTime(platform::FileTime{clock.CutTime()});
    k6120::runupChecker.SetTwoTimeStamps(clock.GetMode() != 0);
    // The next folder and its project are written while the modules measure on; its data files
    // then open in it with the modules held (no block may be written while the files change
    // folders); the finished folder's project is saved after they are released.
    data.PrepareContinuousSavingCut(newFolder);
    {
        ModulesLock hold(engine);
        data.CutContinuousSaving();
        clock.Acknowledge();
    }
    data.FinishContinuousSavingCut();
    return true;
}

std::wstring TextExportFolder() { return JoinFolder(GetPaths().dataFolder, L"txt"); }

// ---- start --------------------------------------------------------------------------------------

std::vector<DataBuffer*> ScreenModulAnalyser::MeasurementsToRead() const
{
    std::vector<DataBuffer*> list;
    m_data.CollectValidMeasurements(list);
    return list;
}

// The entered number becomes the measurement's value in a new block stamped with the time now.
void StoreManualValue(DataBuffer& buffer, double value)
{
    if (double* values = buffer.GetValueArray(0))
        values[0] = value;
    k6120::BlockHeader header = buffer.GetCurrentHeader();
    header.timeStamp = header.startTime = platform::GetSystemTimeAsFileTime().ticks;
    buffer.SetBlockHeader(header, false, false);
}

bool ScreenModulAnalyser::AskManualValue(DataBuffer& buffer, const std::wstring& title)
{
    const k6120::Unit* unit = buffer.GetUnit();
    const std::wstring heading =
        utils::Format(L"%s [%s]", texts::Messages.EnterValue, unit ? unit->ToText() : std::wstring());
    for (;;) {
        widgets::CTextEditDlg dialog(heading, std::wstring(), 1, std::nullopt, 0, title);
        if (dialog.DoModal() != 1)
            return false;
        double value = 0.0;
        if (ParseManualValue(dialog.GetText(), value)) {
            StoreManualValue(buffer, value);
            return true;
        }
        widgets::ShowMessageBox(texts::Messages.Error, texts::Messages.InvalidValue);
    }
}

bool ScreenModulAnalyser::AskManualValues()
{
    bool manualOnly = true;
    for (DataBuffer* buffer : MeasurementsToRead()) {
        if (IsManualEntry(*buffer)) {
            AskManualValue(*buffer, NodeName(buffer->GetDefinition()));
        } else if (KindOf(*buffer) != KIND_IR_CAMERA && KindOf(*buffer) != KIND_IMAGE) {
            manualOnly = false;
        }
    }
    return manualOnly;
}

void ScreenModulAnalyser::StartMeasurement(bool restart)
{
    if (IsBusy())
        return;
    if (!IsTestRunning() && CheckBatteryLow(true))
        return;
    appLog.WriteFormatted(0, L"Starting meas");
    m_runEnd.MarkRunStart();
    // The point's diameter turns a linear speed into the modules' rotational one.
    GetInstrument().SetModulesDiameter(m_data.GetSpeedInfo().GetDiameter());
    UpdateStatusLine();

    bool ok = true;
    if (!restart)
        ok = AcqCoreGuiUtils::CheckCanStart() && CheckSetLoaded();
    SetRecordTargets();
    bool manualOnly = false;
    if (ok && !restart) {
        ok = AskStartQuestions(manualOnly);
        // A missing speed is read first; the step's end starts again with restart.
        if (ok && StartSpeedStepOfPoint())
            return;
    }
    if (ok)
        ok = BuildEngine();
    SetModulesSpeedFromPoint();
    PrepareModuleModes();
    if (ok)
        ok = AddAndStartEngine(restart);
    if (!ok)
        EndRun(manualOnly && m_data.IsActualSetModified());
}

bool ScreenModulAnalyser::AskStartQuestions(bool& manualOnly)
{
    if (m_mode.route && !IsTestRunning() && g_alwaysContinue == 0 && m_data.AnyMeasured()) {
        const std::wstring& question =
            IsOneMeasurementOpen() ? texts::Messages.MeasContainsData : texts::Messages.MeasPlaceContainsData;
        widgets::CMsgDlg box(question, widgets::MB_CONTINUE | widgets::MB_STOP_MEAS | widgets::MB_ALWAYS_CONTINUE, 0,
                             std::wstring());
        const unsigned answer = static_cast<unsigned>(box.DoModal());
        if (answer == widgets::MB_STOP_MEAS)
            return false;
        if (answer == widgets::MB_ALWAYS_CONTINUE)
            g_alwaysContinue = 1;
    }
    if (!ConfirmUnsaved(true))
        return false;
    SetMeasureEmptyOnly(false);
    const auto buffers = MeasurementsToRead();
    // The graphs' live trends start afresh with the run: the trend length of the settings and
    // a value record for every graph's buffer.
    if (m_graphWnd != nullptr)
        m_graphWnd->InitTrendStores(instrumentConfig.runupGlobals.onlineTrendMinutes);
    if (m_mode.route) {
        const bool someFilled = std::any_of(buffers.begin(), buffers.end(), [](DataBuffer* b) { return b->IsFilled(); });
        const bool someEmpty = std::any_of(buffers.begin(), buffers.end(), [](DataBuffer* b) { return !b->IsFilled(); });
        if (someFilled && someEmpty) {
            widgets::CMsgDlg box(texts::Messages.MeasureAllEmptyQuestion,
                                 widgets::MB_MEASURE_EMPTY | widgets::MB_MEASURE_ALL, 0, std::wstring());
            if (static_cast<unsigned>(box.DoModal()) == widgets::MB_MEASURE_EMPTY)
                SetMeasureEmptyOnly(true);
        }
    }
    for (DataBuffer* buffer : buffers) {
        if (!(IsMeasureEmptyOnly() && buffer->IsFilled()))
            buffer->Clear();
    }
    RedrawGraphs();
    manualOnly = AskManualValues();
    if (manualOnly)
        return false;
    return true;
}

void ScreenModulAnalyser::SetRecordTargets()
{
    DataProcessorRecord::SetRecordFolder(m_data.GetActualProjectPath());
    DataProcessorRecord::SetRecordNodePath(m_data.GetNodePathText(m_data.GetActualNode()));
}

bool ScreenModulAnalyser::StartSpeedStepOfPoint()
{
    k6120::SpeedInfo& speed = m_data.GetSpeedInfo();
    // A machine that asks for a speed has it read (strictly: typed in) unless the point holds one;
    // on a line-speed machine a point with a diameter takes a linear speed.
    return StartDetection(MeasurementsToRead(), speed.NeedsSpeed(), speed.NeedsSpeedStrict(), speed.CanTakeLineSpeed(),
                          speed.GetSpeed());
}

void ScreenModulAnalyser::SetModulesSpeedFromPoint()
{
    Instrument& instrument = GetInstrument();
    try {
        // The point's speed (typed in, read by the speed step, or estimated by the Verdix
        // method, which only the Verdix measurements take) is every module's default speed.
        const auto [hz, verdix] = m_data.GetSpeedInfo().GetSpeedHz();
        instrument.SetModulesSpeed(hz, hz > 0.0, verdix);
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::SetModulesSpeedFromPoint: %hs", std::string(e.what()));
        instrument.SetModulesSpeed(0.0, false);
    }
    double second = 0.0;
    try {
        const k6120::ValueWithUnit& value = GetDetectedLineFrequency().value;
        if (value.HasUnit())
            second = value.ConvertTo(k6120::UNIT_HZ).GetValue();
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::SetModulesSpeedFromPoint: second speed: %hs",
                              std::string(e.what()));
    }
    instrument.SetModulesSecondSpeed(second);
}

bool ScreenModulAnalyser::BuildEngine()
{
    auto engine = std::make_unique<AcqCore>();
    std::vector<std::wstring> errors;
    const MeasDefinition* node = m_data.GetActualNode();
    if (!engine->Init(errors, node ? NodeName(*node) : std::wstring(), nullptr)) {
        ShowErrors(errors);
        return false;
    }
    SetEngine(std::move(engine));
    return true;
}

bool ScreenModulAnalyser::AddAndStartEngine(bool restart)
{
    std::vector<std::wstring> errors;
    std::vector<std::wstring> warnings;
    const auto buffers = MeasurementsToRead();
    if (buffers.empty())
        return false;
    if (!CheckInstrumentIdle())
        return false;
    for (DataBuffer* buffer : buffers) {
        if (IsMeasureEmptyOnly() && buffer->IsFilled())
            continue;
        int code = 0;
        errors.clear();
        warnings.clear();
        const bool added = GetEngine()->AddMeas(buffer, nullptr, code, errors, warnings);
        const std::wstring name = NodeName(buffer->GetDefinition());
        if (added && warnings.empty())
            continue;
        const std::wstring heading =
            utils::Format(L"%s (%s)", added ? texts::Messages.Warning : texts::Messages.Error, name);
        widgets::CMsgDlg box(heading, widgets::MB_RUN_MEAS | widgets::MB_STOP_MEAS, 0, std::wstring());
        box.SetTextLines(added ? warnings : errors);
        if (box.DoModal() == widgets::MB_STOP_MEAS)
            return false;
    }
    if (!ExportTxt())
        return false;
    if (!GetEngine()->AnyModuleBusy()) {
        widgets::ShowMessageBox(texts::Messages.Error, texts::Messages.NoMeasurableGraph);
        return false;
    }
    errors.clear();
    if (!GetEngine()->EndInitialisation(errors, false)) {
        ShowStartErrors(errors);
        return false;
    }
    // The point keeps the channel set-up it was measured with.
    k6120::ChannelGroupSettings setup;
    GetInstrument().GetSetup(setup);
    m_data.UpdatePointChannels(setup);
    ConfirmInstrumentMode(restart);
    // A failure of an earlier run's saving neither stops this one nor is told again.
    k6120::ClearContinuousSavingFailure();
    if (IsMultiRecord()) {
        const auto& globalsRunup = instrumentConfig.runupGlobals;
        const MultiRecordClock clock =
            ComputeMultiRecordClock(globalsRunup.maxMemorySize, globalsRunup.timeUnit, globalsRunup.length);
        // The first block opens the first data folder; the clock then cuts by time and size.
        k6120::runupChecker.Enable(true);
        k6120::GetIntervalClock().Start(true, clock.byteLimit, clock.period, false);
    }
    std::vector<std::shared_ptr<ModuleProgressSource>> states;
    for (const auto& status : GetEngine()->GetProcessorStates())
        states.push_back(MakeStatusProgressSource(status));
    AcqCoreGuiUtils::Open(std::move(states), IsMultiRecord(), IsMultiRecord());
    ShowMeasCountDown();
    errors.clear();
    if (!GetEngine()->Start(errors)) {
        ShowStartErrors(errors);
        return false;
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get())
        progress->StartTimer(false);
    SetTimer(ANALYSER_TIMER_MEASURING, 125);
    return true;
}

void ScreenModulAnalyser::ShowStartErrors(std::vector<std::wstring> errors)
{
    if (GetEngine() != nullptr) {
        for (const std::wstring& line : RecordingFailures(*GetEngine())) {
            if (std::find(errors.begin(), errors.end(), line) == errors.end())
                errors.push_back(line);
        }
    }
    m_recordFailuresTold = true;
    ShowErrors(errors);
}

void ScreenModulAnalyser::PrepareModuleModes()
{
    Instrument& instrument = GetInstrument();
    instrument.ResetModulesRunState();
    if (m_mode.route)
        instrument.SetModulesStartMode(IsMultiRecord() ? 1 : 0);
    else if (m_mode.runup)
        instrument.SetModulesStartModeFromTrigger();
    else
        instrument.SetModulesStartModeFromFlag();
    if (m_mode.octave)
        instrument.SetModulesSpeedMode(0);
}

void ScreenModulAnalyser::OnDetectedValues(bool fromStep)
{
    // A speed read by the step is marked as such (1); one typed in when asked is the user's (0).
    // Without a step the point's own speed comes back unchanged and keeps its mark.
    const DetectedValue& speed = GetDetectedSpeed();
    if (!speed.valid || !IsProjectOpen())
        return;
    k6120::SpeedInfo& info = m_data.GetSpeedInfo();
    if (fromStep || speed.value != info.GetSpeed())
        info.SetSpeed(speed.value, fromStep ? 1 : 0);
}

// ---- tick and stop ------------------------------------------------------------------------------

void ScreenModulAnalyser::OnMeasuringTick()
{
    if (m_runEnd.IsPending()) {
        // The rest of an ended run waits for the dialog that was open over the screen.
        if (!m_runEnd.IsDialogOpen()) {
            KillTimer(ANALYSER_TIMER_MEASURING);
            m_runEnd.Poll();
        }
        return;
    }
    k6120::IntervalClock& clock = k6120::GetIntervalClock();
    if (IsFolderSwitchDue(IsDetecting(), clock.IsEnabled(), clock.IsFired(), GetEngine() != nullptr))
        SwitchContinuousSavingFolder(*GetEngine(), m_data, clock, m_mode.runup != 0);
    // A block the continuous saving could not write ends the run as a failed folder does: the
    // engine's modules stop on the request and the end of the run tells the user.
    if (k6120::runupChecker.IsEnabled() && clock.WriteFailed())
        k6120::SetStopMeasuringRequest(true);
    RedrawGraphs();
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->OnTimer();
        // A full disc cannot take the readings of a continuing run.
        if (progress->IsDiscFull() && GetEngine() != nullptr && GetEngine()->IsRunning())
            GetEngine()->StopModules(false, false);
    }
    if (auto* countDown = dynamic_cast<widgets::MeasCountDownWnd*>(GetProgressBar()))
        countDown->OnTimer();
    if (GetEngine() != nullptr && !GetEngine()->IsRunning()) {
        KillTimer(ANALYSER_TIMER_MEASURING);
        if (IsDetecting())
            EndDetection();
        else
            OnMeasurementEnd();
    }
}

void ScreenModulAnalyser::OnNewReading()
{
    // The graphs as the next measuring tick would draw them, without waiting for it.
    if (GetEngine() != nullptr && !m_runEnd.IsPending())
        RedrawGraphs();
}

void ScreenModulAnalyser::RequestStop()
{
    if (!IsBusy())
        return;
    if (IsDetecting()) {
        GetEngine()->StopModules(false, false);
        return;
    }
    if (auto& records = ActiveRecordFileList()) {
        records->Stop();
        GetEngine()->StopModules(false, false);
        return;
    }
    GetEngine()->StopModules(true, false);
}

void ScreenModulAnalyser::OnMeasurementEnd()
{
    // An end message can come after the measuring tick found its engine ended and the screen
    // already started the next one (the speed step's measuring run, the next record): it belongs
    // to the engine that is gone and must not end the new run.
    if (GetEngine() == nullptr || GetEngine()->IsRunning())
        return;
    if (IsDetecting()) {
        // The speed step's engine ended: the base takes its speed and may start again.
        KillTimer(ANALYSER_TIMER_MEASURING);
        EndDetection();
        return;
    }
    EndRun(true);
    appLog.WriteFormatted(0, L"Meas stopped");
}

// ---- end of a run -------------------------------------------------------------------------------

void ScreenModulAnalyser::EndRun(bool normal)
{
    // The progress object's end-of-run messages ("Not enough space", errors) are boxes whose loop
    // delivers the engine's end message, and so this end, a second time: that one must not delete
    // the progress object the first one is still reading.
    RunEndScope ending(*this);
    if (!ending.IsFirst())
        return;
    KillTimer(ANALYSER_TIMER_MEASURING);
    if (AcqCoreGuiUtils::Get() != nullptr) {
        AcqCoreGuiUtils::Get()->Finish();
        AcqCoreGuiUtils::Close();
    }
    DeleteProgressBar();
    // What a recording of the run could not do, read before the engine takes its processors.
    std::vector<std::wstring> recordFailures;
    if (GetEngine() != nullptr && !m_recordFailuresTold)
        recordFailures = RecordingFailures(*GetEngine());
    m_recordFailuresTold = false;
    DeleteEngine();
    m_data.StopContinuousSaving();
    // What the continuous saving could not store, for the box below; the run's flags go back.
    std::wstring savingFailure;
    if (k6120::runupChecker.IsEnabled() &&
        (k6120::runupChecker.HasError() || k6120::GetIntervalClock().WriteFailed())) {
        savingFailure = k6120::ContinuousSavingFailure().empty() ? k6120::FileErrorText(k6120::FileErrorCode::Write)
                                                                 : k6120::ContinuousSavingFailure();
    }
    k6120::ClearContinuousSavingFailure();
    k6120::GetIntervalClock().Start(false, 0, 0, false);
    k6120::runupChecker.Enable(false);
    ending.Release();
    RedrawGraphs();
    // The engine's end can arrive inside a message box or the graph properties dialog: the steps
    // that close or replace the graph window wait until that dialog is closed, else the dialog
    // would lose the window under it. The measuring tick looks again.
    if (!m_runEnd.RunOrDefer([this, normal, savingFailure, recordFailures] {
            // One box for what the run could not store: the saving's failure and the recordings'.
            std::wstring text;
            for (const std::wstring& line : recordFailures)
                text += (text.empty() ? L"" : L"\n") + line;
            if (!savingFailure.empty()) {
                appLog.WriteFormatted(0, L"ScreenModulAnalyser: the continuous saving failed: %s", savingFailure);
                text = k6120::FileErrorText(FILE_ERROR_OPERATION_FAILED) + L"\n" + savingFailure +
                       (text.empty() ? L"" : L"\n" + text);
                AnalyserBox(texts::Messages.Error, text, BOX_OK);
            } else if (!text.empty()) {
                AnalyserBox(texts::Messages.RecordError, text, BOX_OK);
            }
            FinishEndRun(normal);
        }))
        SetTimer(ANALYSER_TIMER_MEASURING, 125);
}

void ScreenModulAnalyser::FinishEndRun(bool normal)
{
    if (auto& records = ActiveRecordFileList()) {
        SaveAfterRun();
        if (records->Next()) {
            RelayoutGraphs();
            StartMeasurement(true);
        } else {
            records.reset();
            widgets::ShowMessageBox(std::wstring(), L"Multirecord done");
        }
    } else {
        if (normal && m_mode.route && globals.routeSave)
            ReportReadingErrors();
        widgets::MySelectDlg* list = GetMainList();
        if (list != nullptr && GetMainListId() == ANALYSER_LIST_TREE) {
            const int selected = list->GetSelectedIndex();
            // A point read from its machine's list is the actual node while the list still shows
            // its siblings: the list comes back at the machine, not inside the point.
            const MeasDefinition* actual = m_data.GetActualNode();
            const bool readFromParentList = actual != nullptr && list->GetSelectedId() == static_cast<int>(actual->id);
            // A reading left unsaved (no "route save", or its save failed) is not dropped unasked;
            // one whose save failed again stays open in memory, to be saved once the cause is mended.
            if (ConfirmUnsaved(false)) {
                m_data.CloseActualSet();
                if (readFromParentList)
                    GoUp();
            }
            ShowTree();
            if (widgets::MySelectDlg* tree = GetMainList()) {
                const int row = normal ? selected + 1 : selected;
                tree->SelectClamped(row);
            }
        }
    }
    UpdateKeyBar();
    UpdateStatusLine();
}

void ScreenModulAnalyser::ReportReadingErrors()
{
    ReadingErrors errors;
    for (DataBuffer* buffer : MeasurementsToRead()) {
        if (!buffer->IsFilled())
            continue;
        const auto& header = buffer->GetCurrentHeader();
        AddReadingErrors(errors, header.status, header.speed);
    }
    if (errors.stream)
        widgets::ShowMessageBox(texts::Messages.Error, texts::Error.Stream);
    if (errors.overload)
        widgets::ShowMessageBox(texts::Messages.Error, texts::Error.Overload);
    if (errors.noSpeed)
        widgets::ShowMessageBox(texts::Messages.Error, texts::Error.NoSpeed);
    else if (errors.lowSpeed)
        widgets::ShowMessageBox(texts::Messages.Error, texts::Error.LoSpeed);
    else if (errors.highSpeed)
        widgets::ShowMessageBox(texts::Messages.Error, texts::Error.HiSpeed);
    SaveAfterRun();
}

void ScreenModulAnalyser::SaveAfterRun()
{
    if (!m_data.IsActualSetModified())
        return;
    bool saved = false;
    {
        widgets::NotifyWndGuard notice(texts::Messages.Saving, false, true);
        Pause(500);
        saved = m_data.SaveActualSet(false);
    }
    // What could not be written and why; the readings stay unsaved for another save. A saved
    // reading that went into a damaged data file says so once the saving notice is gone.
    if (!saved)
        AnalyserBox(texts::Messages.Error,
                    k6120::FileErrorText(FILE_ERROR_OPERATION_FAILED) + L"\n" + m_data.SaveFailureText(), BOX_OK);
    else
        m_data.ShowSaveProblems();
    if (IsTrendView() && m_data.GetHistorySet() != nullptr) {
        ReleaseHistoryGraphs();
        m_data.OpenHistoryOfSet();
        EnsureGraphWnd();
    } else if (m_mode.route && globals.routeForward && HasGraphWnd() && m_data.ShowsSetName() &&
               m_data.AllHaveData() && !m_data.IsActualSetModified()) {
        OnEscapeKey();
    }
}

bool ScreenModulAnalyser::ExportTxt()
{
    // With the text export off, the files of an earlier export stay where the user left them.
    if (!globals.txtExport)
        return true;
    const std::wstring folder = TextExportFolder();
    // The export of an earlier run never mixes with this one's.
    if (k6120::IsDir(folder))
        k6120::DeleteDir(folder, nullptr);
    if (!k6120::EnsureDirWithMessage(folder))
        return false;
    if (!k6120::IsDir(folder)) {
        // A file in the folder's place: nothing could be written there.
        AnalyserBox(k6120::FileErrorText(FILE_ERROR_FOLDER_NOT_CREATED), folder, BOX_OK);
        return false;
    }
    if (GetEngine() == nullptr || !GetEngine()->ExportText(folder)) {
        AnalyserBox(L"Txt Export Error", std::wstring(), BOX_OK);
        return false;
    }
    return true;
}

void ScreenModulAnalyser::StartRecordFileRun(std::unique_ptr<RecordFileList> records)
{
    if (IsBusy() || records == nullptr || ActiveRecordFileList() != nullptr)
        return;
    if (!records->Next()) {
        widgets::ShowMessageBox(std::wstring(), L"Multirecord done");
        return;
    }
    RelayoutGraphs();
    // The list steps the run only once its first start went through: a start the user declined
    // (or one that failed) does not go on to measure the other records unasked.
    StartMeasurement(false);
    if (IsBusy())
        ActiveRecordFileList() = std::move(records);
}

// ---- speed and status line ----------------------------------------------------------------------

void ScreenModulAnalyser::EnterSpeed()
{
    if (!IsProjectOpen())
        return;
    k6120::SpeedInfo& speed = m_data.GetSpeedInfo();
    const k6120::ValueWithUnit current = speed.GetSpeed();
    widgets::CTextEditDlg dialog(speed.CanTakeLineSpeed() ? texts::MenuAnalyzer.EnterLinearSpeed
                                                          : texts::MenuAnalyzer.EnterSpeed,
                                 current.HasUnit() ? current.ToText(3, true, false, false) : std::wstring(), 1);
    if (dialog.DoModal() != 1)
        return;
    double value = 0.0;
    if (!ParseManualValue(dialog.GetText(), value)) {
        widgets::ShowMessageBox(texts::Messages.Error, texts::Messages.InvalidValue);
        return;
    }
    const k6120::Unit unit = current.HasUnit() ? current.GetUnit()
                             : speed.CanTakeLineSpeed() ? globals.GetVelocityUnit()
                                                        : k6120::UNIT_RPM;
    speed.SetSpeed(k6120::ValueWithUnit(value, unit), 0);
    UpdateStatusLine();
}

void ScreenModulAnalyser::CancelSpeed()
{
    m_data.GetSpeedInfo().ClearSpeed();
    UpdateStatusLine();
}

namespace {
std::wstring SpeedStatusText(const k6120::SpeedInfo& info);
}

void ScreenModulAnalyser::UpdateStatusLine()
{
    if (IsBusy())
        return;
    widgets::CMyStatusBar* bar = GetMainBar();
    if (bar == nullptr)
        return;
    std::wstring item0;
    if (IsProjectOpen() && m_data.GetActualNode() != nullptr)
        item0 = m_data.ShowsSetName() ? NodeName(*m_data.GetActualNode()) : m_data.GetActualPathText();
    bar->SetItemTextMarked(item0, 0, widgets::CMyStatusBar::TEXT_LEFT);
    std::wstring speedText;
    if (IsProjectOpen() && ((HasGraphWnd() && !IsTrendView()) || GetMainListId() == ANALYSER_LIST_TREE))
        speedText = SpeedStatusText(m_data.GetSpeedInfo());
    std::wstring item1;
    if (HasGraphWnd() && IsTrendView()) {
        // The time of the stored reading the graphs show; none past the newest one.
        const k6120::GraphHistoryState& trend = k6120::GetGraphHistoryState();
        const bool shown = trend.cursorTime != 0 && trend.cursorTime >= trend.dataStart &&
                           trend.cursorTime <= trend.dataEnd;
        item1 = texts::Analyzer.TrendHistory + L" - " +
                (shown ? k6120::FormatFileTime(platform::FileTime{trend.cursorTime}) : texts::Error.NoData);
    } else if (HasGraphWnd()) {
        item1 = texts::Analyzer.Actual;
        if (!speedText.empty())
            item1 += L"; " + speedText;
    } else {
        item1 = speedText;
    }
    // The automatic test shows the wait before its next step.
    if (m_testRunner) {
        const std::wstring delay = m_testRunner->GetDelayText();
        if (!delay.empty())
            item1 = item1.empty() ? delay : item1 + L"; " + delay;
    }
    bar->SetItemTextMarked(item1, 1, widgets::CMyStatusBar::TEXT_LEFT);
}

namespace {

// The speed part of the status line: linear speed, diameter and the resulting speed, each known
// or "undef" where the point expects it.
std::wstring SpeedStatusText(const k6120::SpeedInfo& info)
{
    std::vector<std::wstring> parts;
    const k6120::ValueWithUnit& speed = info.GetSpeed();
    const bool linearKnown = speed.HasUnit() && speed.GetUnit().IsVelocity() && speed.GetValue() > 0.0;
    const bool speedKnown = speed.HasUnit() && speed.GetValue() > 0.0;
    const bool lineSpeed = info.IsLineSpeedMachine();
    if (linearKnown) {
        parts.push_back(L"LS: " + speed.ToText(3, true, false, false));
    } else if (info.NeedsSpeed() && lineSpeed && !speedKnown && (!info.HasPoint() || info.HasDiameter())) {
        parts.push_back(L"LS: " + texts::MeasDlg.undef);
    }
    const k6120::ValueWithUnit diameter = info.GetDiameter();
    if (diameter.HasUnit() && diameter.GetValue() > 0.0)
        parts.push_back(L"D: " + diameter.ToText(3, true, false, false));
    else if (info.HasPoint() && lineSpeed && linearKnown)
        parts.push_back(L"D: " + texts::MeasDlg.undef);
    const auto [hz, valid] = info.GetSpeedHz();
    if (valid && hz > 0.0) {
        const k6120::ValueWithUnit shown = k6120::ValueWithUnit(hz, k6120::UNIT_HZ).ConvertTo(k6120::GetSpeedUnitDescriptor());
        parts.push_back(utils::Format(L"%s: %s", texts::Common.Speed, shown.ToText(3, true, false, false)));
    } else if (info.NeedsSpeed() && (info.HasPoint() || !lineSpeed)) {
        parts.push_back(utils::Format(L"%s: %s", texts::Common.Speed, texts::MeasDlg.undef));
    }
    std::wstring text;
    for (const auto& part : parts)
        text += (text.empty() ? L"" : L"; ") + part;
    return text;
}

}  // namespace
