/*
 * Carries a measuring screen from an optional speed detection through its run to the end, and
 * lends it shared things meanwhile: header bar, keys, preview strip and sensor settings.
 * StartDetection either settles the values at once or puts a detection engine into m_engine;
 * EndDetection then reads the detector, deletes that engine and calls StartMeasurement. SaveKeys
 * pairs with RestoreKeys and SwapInChannelSettings with RestoreChannelSettings, and each pair
 * remembers its state so that a second save cannot replace the first backup. The hooks let other
 * code supply the exporter, the busy reason and the mode handling, and the screen copes when the
 * exporter or the busy reason is not registered.
 */
#include "shell/ScreenModul.hpp"
#include "platform/Format.hpp"

#include "analysis/IppSpec.hpp"
#include "buffers/DataBuffer.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "engine/MeasCountDown.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "processors/ProcessorFactory.hpp"
#include "shell/ShellBoxes.hpp"
#include "sources/CommDev.hpp"
#include "sources/SignalSourceHw.hpp"
#include "storage/FileSystem.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "units/CodeTexts.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/InfoWnd.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/LayerWnd.hpp"
#include "widgets/ProgresBar.hpp"
#include "widgets/RecPreviewReader.hpp"
#include "widgets/SpeedDetector.hpp"

#include <cstdio>

// The function-local static is built at the first call, so code that registers during program
// start does not depend on the order in which source files are initialised. The two other hooks
// below work the same way.
utils::Hook<bool(const std::wstring&, const std::wstring&, k6120::DataBuffer&, const std::wstring&)>& ExportBufferHook()
{
    static utils::Hook<bool(const std::wstring&, const std::wstring&, k6120::DataBuffer&, const std::wstring&)> hook;
    return hook;
}

utils::HookRegistration RegisterProgressDisplay()
{
    return GetAcqCoreGuiHooks().MakeDisplay.Register([]() -> std::unique_ptr<ProgressDisplay> {
        widgets::ProgressDisplayLinks links;
        // The screen is looked up at each call: the display may outlive a screen change.
        links.setTimer = [](std::uint32_t ms) {
            if (Screen* screen = GetCurrentScreen(); screen != nullptr && screen->IsLive()) {
                // Zero means stop, any other value is the new period in ms. The id is 2, the same
                // number as ENGINE_TIMER, so the progress display and the detection's poll address
                // one timer of the screen.
                if (ms == 0) {
                    screen->KillTimer(SCREEN_PROGRESS_TIMER);
                } else {
                    screen->SetTimer(SCREEN_PROGRESS_TIMER, ms);
                }
            }
        };
        links.setStatusLine = [](const std::wstring& text) {
            Screen* screen = GetCurrentScreen();
            if (screen != nullptr && screen->GetMainBar() != nullptr) {
                screen->GetMainBar()->SetRightText(text);
            }
        };
        return std::make_unique<widgets::WindowProgressDisplay>(std::move(links));
    });
}

std::wstring MakeNumberedName(const std::wstring& folder, const std::wstring& base)
{
    for (int i = 1; i < 100000; ++i) {
        wchar_t number[16];
        // Two digits are a minimum, not a limit: 1 gives "01", 99 gives "99" and 100 gives "100".
        // With "Run01" and "Run02" in the folder, base "Run" yields "Run03".
        std::swprintf(number, 16, L"%02d", i);
        std::wstring name = base + number;
        if (!k6120::PathExists(k6120::JoinPath(folder, name))) {
            return name;
        }
    }
    // Reached only when all 99999 numbers are taken. The bare base has not been checked against
    // the folder, so a caller that needs a free name must test it, as AskExportName does.
    return base;
}

// Binds the Continue key's handler to CloseNotifyWnd, then clears the start time and speeds in the
// instrument, which outlives the screen and would otherwise carry them into the next app.
ScreenModul::ScreenModul() : m_continueHandler(this, &ScreenModul::CloseNotifyWnd)
{
    Instrument& instrument = GetInstrument();
    instrument.SetModulesStartTime(0);
    // A speed handed to the modules by the screen before belongs to its measurements only.
    instrument.SetModulesSpeed(0.0, false);
    instrument.SetModulesSecondSpeed(0.0);
}

// The order matters: the detection engine was given buffer pointers obtained from the speed
// detector, so the engine goes first and the detector last. Left to the members' own destruction,
// which runs in reverse order of declaration, the detector would go before the engine.
ScreenModul::~ScreenModul()
{
    m_progressBar.reset();
    m_engine.reset();
    widgets::ShowSharedDisplaysText(false);
    RestoreKeys();
    DestroyRecPreview();
    m_speedDetector.reset();
}

// Leaves m_engine in place. The engine is deleted later by whoever handles the end of the run, so
// code called in between still finds it through GetEngine.
void ScreenModul::RequestStop()
{
    if (m_engine) {
        m_engine->StopModules(true, false);
    }
}

void ScreenModul::PrepareModuleModes()
{
    GetInstrument().ResetModulesRunState();
}

void ScreenModul::CreateContent()
{
    if (!widgets::keylook::IsNewStyle()) {
        widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
        bar.SetKey(9, nullptr, &texts::Menu.MainScreen, true, 0);
    }
    SetFocus();
}

bool ScreenModul::OnSpaceKey()
{
    if (m_engine) {
        if (m_engine->IsPaused()) {
            m_engine->Resume();
        } else {
            m_engine->Pause();
        }
    }
    // False comes back in every case, so the result does not tell whether an engine was there to
    // pause or resume.
    return false;
}

bool ScreenModul::OnEraseBkgnd(gui::Dc& dc)
{
    dc.FillRect(dc.GetClipBox(), widgets::GetGuiMetrics().colours.screenBackgroundBrush);
    return true;
}

void ScreenModul::OnDestroy()
{
    // The count-down bar is created as a child of the main bar, not of this screen, so destroying
    // the screen's window would not take it along.
    DeleteProgressBar();
    Screen::OnDestroy();
}

utils::Hook<std::wstring()>& InstrumentBusyReason()
{
    static utils::Hook<std::wstring()> hook;
    return hook;
}

int ScreenModul::CheckInstrumentIdle()
{
    const auto reason = InstrumentBusyReason().Get();
    const std::wstring text = reason ? reason() : std::wstring();
    // An unregistered hook and a hook that returns an empty text end up the same here: the
    // instrument counts as idle. Any other text is both logged and shown to the user.
    if (text.empty()) {
        return 1;
    }
    appLog.WriteFormatted(0, L"ScreenModul::CheckInstrumentIdle: %s", text);
    ShowOkBox(texts::Messages.Error, text);
    return 0;
}

utils::Hook<void(AcqCore&, bool)>& InstrumentModeHook()
{
    static utils::Hook<void(AcqCore&, bool)> hook;
    return hook;
}

void ScreenModul::ConfirmInstrumentMode(bool restart)
{
    if (m_engine == nullptr) {
        return;
    }
    // A fault in what settles the mode must not leave the screen half-started.
    try {
        // The modules that play records start where the global setting says, or where the user
        // answers when it asks; a start the app repeats by itself asks nothing and plays on.
        ConfirmRecordStart(restart);
        // Runs after the records' start is settled. If ConfirmRecordStart throws, this call is
        // skipped, the fault is logged and the caller's start still goes on.
        InstrumentModeHook().Call(*m_engine, restart);
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"ScreenModul::ConfirmInstrumentMode: %hs", std::string(e.what()));
    }
}

void ScreenModul::DeleteEngine() { SetEngine(nullptr); }

// Works from the buffers' live settings at the moment of the call, so settings changed afterwards
// need another call. The planner is created with the first transform found: a list of null
// buffers, or of measurements without start transforms, creates none.
void ScreenModul::PlanTransformsAhead(const std::vector<k6120::DataBuffer*>& measurements)
{
    for (const k6120::DataBuffer* buffer : measurements) {
        if (buffer == nullptr) {
            continue;
        }
        for (const StartTransform& transform : StartTransformsOf(buffer->GetLiveSettings())) {
            if (!m_planAhead) {
                m_planAhead = std::make_unique<SignalAnalysis::FftwPlanAhead>();
            }
            m_planAhead->Request(transform.kind, transform.length);
        }
    }
}

bool ScreenModul::WaitTransformsPlanned(std::uint32_t timeoutMs)
{
    // Without a planner nothing was ever requested, so the answer is true at once and the time-out
    // plays no part.
    return !m_planAhead || m_planAhead->WaitDone(timeoutMs);
}

void ScreenModul::SetEngine(std::unique_ptr<AcqCore> engine)
{
    // The old engine is closed (its threads joined) before the new one takes its place.
    m_engine.reset();
    // A move assignment alone would store the new pointer first and delete the old engine after
    // it. Because of the separate reset, GetEngine gives null while the old engine is closing,
    // never the new one.
    m_engine = std::move(engine);
}

// ---- speed detection -----------------------------------------------------------------------------

bool ScreenModul::StartDetection(const std::vector<k6120::DataBuffer*>& measurements, bool forceSpeed,
                                 bool speedEntry, bool secondSpeed, const k6120::ValueWithUnit& givenSpeed)
{
    Instrument& instrument = GetInstrument();
    instrument.SetModulesStartTime(0);
    // Cleared before anything can fail, so a detection that does not get going leaves both values
    // invalid instead of showing those of the run before.
    m_detectedSpeed = {};
    m_detectedLineFrequency = {};

    auto detector = std::make_unique<widgets::SpeedDetector>();
    detector->Prepare(measurements, forceSpeed, speedEntry, secondSpeed, givenSpeed);
    const std::vector<k6120::DataBuffer*> detection = detector->GetDetectionBuffers();
    // No buffer to measure means that no engine is needed: the values are taken from the detector
    // right here. If it is complete and does not need both values, the function returns false and
    // the caller measures at once.
    if (detection.empty()) {
        TakeDetectedValues(*detector);
        OnDetectedValues(false);
        OnAfterKey();
        // A value the user did not give (cancelled, or its detection could not be set up) keeps
        // the app from measuring without it.
        return detector->NeedsBoth() || !detector->IsComplete();
    }

    // Declared outside the try block because the list must outlive the failed engine:
    // ReportFailures reads it after the handlers.
    AcqCore::ErrorList errors;
    try {
        // The engine is built and started in a local pointer and handed to the screen only when it
        // runs. A throw at any earlier step destroys it here.
        auto engine = std::make_unique<AcqCore>();
        if (!engine->Init(errors, L"", nullptr)) {
            throw utils::UtilsError(L"AcqCore::Init", L"ScreenModul::StartDetection: init failed");
        }
        // These two modes belong to the shared instrument, not to the local engine, so they stay
        // at 0 even when a later step fails.
        instrument.SetModulesSpeedMode(0);
        instrument.SetModulesStartMode(0);
        for (k6120::DataBuffer* buffer : detection) {
            int code = 0;
            AcqCore::ErrorList extra;
            // One refused buffer ends the whole detection. The entries in extra are dropped with
            // each round; only those in errors reach the user's report.
            if (!engine->AddMeas(buffer, nullptr, code, errors, extra)) {
                throw utils::UtilsError(L"AcqCore::AddMeas", L"ScreenModul::StartDetection: a measurement failed");
            }
        }
        if (!engine->EndInitialisation(errors, false)) {
            throw utils::UtilsError(L"AcqCore::EndInitialisation", L"ScreenModul::StartDetection: initialisation failed");
        }
        // The speed is read where the played records go on: the user chooses it here, and the run
        // the app starts after the reading asks again no more.
        ConfirmRecordStart(false);
        if (!engine->Start(errors)) {
            throw utils::UtilsError(L"AcqCore::Start", L"ScreenModul::StartDetection: start failed");
        }
        // The engine is polled every 125 ms, eight times a second, until EndDetection kills the
        // timer.
        SetTimer(ENGINE_TIMER, 125);
        SetEngine(std::move(engine));
        // From here IsDetecting is true and EndDetection has something to finish. The detector is
        // moved only after the last step that can throw, so the failure path below still holds a
        // valid one.
        m_speedDetector = std::move(detector);
        return true;
    } catch (const utils::UtilsError&) {
    } catch (const std::exception& e) {
        // A UtilsError, as thrown by the steps above, passes the first handler without a log line
        // here; other exceptions are logged. Both then reach ReportFailures, and the caller gets
        // true, so it does not measure.
        appLog.WriteFormatted(0, L"ScreenModul::StartDetection: %hs", std::string(e.what()));
    }
    // The half-built engine was deleted on the way out; the screen's engine stays as it was.
    detector->ReportFailures(errors);
    return true;
}

void ScreenModul::TakeDetectedValues(widgets::SpeedDetector& detector)
{
    detector.Finish(m_detectedSpeed.value, m_detectedSpeed.detected, m_detectedLineFrequency.value,
                    m_detectedLineFrequency.detected);
    for (DetectedValue* value : {&m_detectedSpeed, &m_detectedLineFrequency}) {
        // A value counts only with a unit and above zero: 25 with a unit is valid, while 0 with a
        // unit or 25 without one is not. The loop goes over pointers so that the flags land in the
        // members themselves.
        value->valid = value->value.HasUnit() && value->value.GetValue() > 0.0;
    }
}

void ScreenModul::EndDetection()
{
    // The detector's questions (the speed among the spectrum's peaks, a speed typed in) are
    // dialogs: the detection engine's end may be delivered again while one is open.
    RunEndScope ending(*this);
    // Leaves when another end is still on the stack or when no detection is running, so a repeated
    // end message does nothing.
    if (!ending.IsFirst() || !m_speedDetector) {
        return;
    }
    TakeDetectedValues(*m_speedDetector);
    // Called even when the detector is incomplete, so an app that overrides it must look at the
    // valid flags itself.
    OnDetectedValues(true);
    KillTimer(ENGINE_TIMER);
    // Deleted before the detector, whose buffers it was given. The detector must live on for the
    // IsComplete question that follows.
    DeleteEngine();
    const bool valid = m_speedDetector->IsComplete();
    m_speedDetector.reset();
    ending.Release();
    // The detector's IsComplete decides here, not the valid flags of the two values. If it says
    // no, the screen is left with neither engine nor detector and waits for a new start.
    if (valid) {
        StartMeasurement(true);
    }
}

// m_first is read from the flag before the body sets it. With two nested scopes the outer one gets
// true and the inner one false, and setting the flag again changes nothing.
ScreenModul::RunEndScope::RunEndScope(ScreenModul& screen) : m_screen(screen), m_first(!screen.m_endingRun)
{
    m_screen.m_endingRun = true;
}

ScreenModul::RunEndScope::~RunEndScope() { Release(); }

void ScreenModul::RunEndScope::Release()
{
    // Only the first scope may clear the flag, and only once. After an early Release the
    // destructor does nothing, so it cannot clear a flag that the end of a newly started run has
    // set meanwhile.
    if (m_first) {
        m_screen.m_endingRun = false;
        m_first = false;
    }
}

// ---- graph and record preview --------------------------------------------------------------------

gui::Rect ScreenModul::SplitPreviewRect(gui::Rect& previewRect, const gui::Rect& rect) const
{
    gui::Rect graphRect = rect.IsEmpty() ? GetWorkRect() : rect;
    previewRect = {};
    if (GetInstrument().FindRecord() != nullptr) {
        // The strip never takes more than there is: with a scaled height of 60 and a rectangle 40
        // high, the strip gets all 40 and the graph is left with height 0.
        const int height = std::min(widgets::GetUiScaledValue(), graphRect.Height());
        previewRect = {graphRect.left, graphRect.top, graphRect.right, graphRect.top + height};
        graphRect.top += height;
    }
    return graphRect;
}

void ScreenModul::PlaceGraph(gui::Window* graph, const gui::Rect& rect)
{
    if (graph == nullptr) {
        DestroyRecPreview();
        return;
    }
    // Must be read before the preview is destroyed, since IsRecPreviewShown is false without one.
    // It is handed to the new preview so that moving the graph does not change whether the strip
    // shows.
    const bool wasShown = IsRecPreviewShown();
    DestroyRecPreview();
    if (auto* graphWnd = dynamic_cast<k6120::CGraphWnd*>(graph)) {
        // The graph window shows the record preview above its graphs itself.
        graphWnd->Move(rect.IsEmpty() ? GetWorkRect() : rect, true);
        graphWnd->RebuildLayout();
        return;
    }
    gui::Rect previewRect;
    gui::Rect graphRect = SplitPreviewRect(previewRect, rect);
    widgets::RecPreviewReader* reader = nullptr;
    if (!previewRect.IsEmpty()) {
        // Both the hook and the reader it returns may be missing; either case leaves reader null
        // and ends in the branch without a strip.
        if (auto find = widgets::FindPlayedRecordHook().Get()) {
            reader = find();
        }
    }
    if (reader != nullptr) {
        auto preview = std::make_unique<widgets::LayerWndRecPreview>();
        if (preview->Create(reader, this, previewRect, 0)) {
            preview->SetMode(wasShown, true);
            m_recPreview = std::move(preview);
        }
    } else if (!previewRect.IsEmpty()) {
        // No reader for the played record: the graph keeps the whole rectangle.
        graphRect.top = previewRect.top;
    }
    // For a rectangle from 100 to 500 and a strip of 30, the graph goes to 130..500 when a reader
    // was found, and back to 100..500 when there was none.
    graph->Move(graphRect, true);
}

void ScreenModul::PlaceGraphAndRedraw(gui::Window* graph, const gui::Rect& rect)
{
    PlaceGraph(graph, rect);
    if (graph != nullptr) {
        graph->Invalidate(false);
    }
}

void ScreenModul::DestroyRecPreview()
{
    if (m_recPreview) {
        // A key map that handed the keys to the preview must not keep pointing at it.
        if (m_previewLayer == m_recPreview.get()) {
            m_previewLayer = nullptr;
        }
        // The window is closed while its object still exists; only then does reset delete the
        // object.
        m_recPreview->DestroyWindow();
        m_recPreview.reset();
    }
}

bool ScreenModul::IsRecPreviewShown() const
{
    return m_recPreview && m_recPreview->IsShown();
}

void ScreenModul::ReloadRecPreview()
{
    if (m_recPreview) {
        m_recPreview->Reload();
    }
}

// ---- keys ----------------------------------------------------------------------------------------

void ScreenModul::SaveKeys()
{
    // One level only. A second save would store the app's own keys on top, and the single
    // RestoreKeys would bring those back instead of the keys from before the app.
    if (m_keysSaved) {
        return;
    }
    if (widgets::keylook::IsNewStyle()) {
        widgets::FnKeyBar::PushKeys();
        widgets::FnKeyBar::ClearKeys();
    } else {
        m_softKeySwitcher.Activate();
    }
    m_keysSaved = true;
}

void ScreenModul::RestoreKeys()
{
    if (!m_keysSaved) {
        return;
    }
    // Asks for the style again instead of remembering it, so the style must not change between
    // SaveKeys and this call: a pop needs the push made in the same style.
    if (widgets::keylook::IsNewStyle()) {
        widgets::FnKeyBar::PopKeys();
    } else {
        m_softKeySwitcher.Restore();
    }
    m_keysSaved = false;
}

// ---- progress and notices ------------------------------------------------------------------------

void ScreenModul::DeleteProgressBar()
{
    if (m_progressBar) {
        m_progressBar->DestroyWindow();
        m_progressBar.reset();
    }
}

void ScreenModul::ShowMeasCountDown()
{
    DeleteProgressBar();
    widgets::CMyStatusBar* bar = GetMainBar();
    // A negative limit switches the count-down off altogether. Otherwise the limit itself is still
    // shown: with a limit of 5, a duration of 4 gives no bar and a duration of 5 does.
    if (bar == nullptr || globals.minimalMeasCountDownGlobal < 0) {
        return;
    }
    if (MeasCountDown::GetDuration() < globals.minimalMeasCountDownGlobal) {
        return;
    }
    gui::Rect item;
    bar->GetItemRect(bar->LastItemIndex(), item);
    auto countDown = std::make_unique<widgets::MeasCountDownWnd>();
    // The bar covers the left quarter of the last item: an item from 800 to 1000 gives a bar from
    // 800 to 850.
    const gui::Rect r{item.left, item.top, item.left + item.Width() / 4, item.bottom};
    if (!countDown->Create(bar, r.left, r.top, r.right, r.bottom, &widgets::GetGuiMetrics().colours.screenBackgroundBrush)) {
        return;
    }
    countDown->Start();
    countDown->Show(true);
    // Stored only once the window exists and runs. After a failed Create the local object is
    // dropped and GetProgressBar stays null.
    m_progressBar = std::move(countDown);
}

void ScreenModul::ShowProgressNotice(const std::wstring& text)
{
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->ShowNotice(text);
        // Checks for progress itself, so the keys change only if the notice really left a progress
        // display to close.
        ShowNotifyKeys();
    }
}

void ScreenModul::CloseProgressNotice()
{
    CloseNotifyWnd();
}

// Serves as the handler of the Continue and Enter keys as well as a plain call. The result tells
// whether there was any progress to close, which CloseNotifyAndStop uses to decide about stopping.
bool ScreenModul::CloseNotifyWnd()
{
    AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get();
    if (progress == nullptr || !progress->HasProgress()) {
        return false;
    }
    progress->CloseNotify();
    return true;
}

bool ScreenModul::CloseNotifyAndStop()
{
    if (!CloseNotifyWnd()) {
        return false;
    }
    // A virtual call, so an app's own way of stopping applies. True is returned even if no engine
    // was there to stop; it means that the notice was closed.
    RequestStop();
    return true;
}

bool ScreenModul::ShowNotifyKeys()
{
    AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get();
    if (progress == nullptr || !progress->HasProgress()) {
        return false;
    }
    if (!widgets::keylook::IsNewStyle()) {
        widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
        // Overwrites the key assignment without keeping a copy, as the new style does below. The
        // caller has to set its own keys again after the notice.
        bar.Reset(1);
        bar.SetKey(12, nullptr, &texts::Buttons.Continue, true, 0);
        bar.SetKey(2, nullptr, &texts::Buttons.StopMeas, true, 0);
        return true;
    }
    using widgets::FnKeyBar;
    FnKeyBar::SetKey(0, &texts::Buttons.Continue, true, nullptr, &m_continueHandler);
    // Enter repeats key 0 and Esc repeats key 1, both without a label because they have no field
    // of their own to name.
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, true, nullptr, &m_continueHandler);
    FnKeyBar::SetKey(1, &texts::Buttons.StopMeas, true, nullptr, &Handlers().escape);
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &Handlers().escape);
    // The remaining keys are switched off one by one and lose their handlers, so a key of the app
    // cannot act while the notice waits for an answer.
    for (int key : {2, 3, 4, 5, 6, 7, 8, 9, FnKeyBar::UP, FnKeyBar::DOWN, FnKeyBar::LEFT, FnKeyBar::RIGHT,
                    FnKeyBar::HOME, FnKeyBar::TAB, FnKeyBar::BACK}) {
        FnKeyBar::SetKey(key, nullptr, false, nullptr, nullptr);
    }
    return true;
}

// ---- export --------------------------------------------------------------------------------------

namespace {

// Asks for the name of an export into the folder, starting from `name`, until the user gives a
// valid name that is free there; false when the user cancels.
bool AskExportName(const std::wstring& folder, std::wstring& name)
{
    for (;;) {
        widgets::CTextEditDlg dialog(texts::Messages.EnterNewName, name);
        dialog.SetLimitText(49);
        if (dialog.DoModal() != 1) {
            return false;
        }
        // A rejected name is kept and opens the next dialog, so the user corrects it instead of
        // typing it again. After a cancel, name may hold such a rejected text, and the callers
        // drop it.
        name = dialog.GetText();
        if (!k6120::IsValidFileName(name)) {
            widgets::ShowMessageBox(texts::Messages.InvalidName, L"");
            continue;
        }
        if (k6120::PathExists(k6120::JoinPath(folder, name))) {
            widgets::ShowMessageBox(k6120::GetInterfaceErrorText(9), L"");
            continue;
        }
        return true;
    }
}

}  // namespace

void ScreenModul::ExportBufferToDisc(k6120::DataBuffer* buffer, const std::wstring& defaultName)
{
    if (buffer == nullptr) {
        return;
    }
    const std::wstring disc = k6120::WaitForFlashPath();
    if (disc.empty()) {
        return;
    }
    const std::wstring folder = k6120::JoinPath(disc, L"KM7analyser");
    std::wstring title = ReplaceModelWord(texts::Messages.SavingToVondra);
    if (!k6120::EnsureDirWithMessage(folder)) {
        return;
    }
    // Only a proposal: the user may change it, and AskExportName checks the final name against the
    // folder again.
    std::wstring name = MakeNumberedName(folder, defaultName);
    if (!AskExportName(folder, name)) {
        return;
    }
    auto exporter = ExportBufferHook().Get();
    if (!exporter) {
        appLog.WriteFormatted(0, L"ScreenModul::ExportBufferToDisc: no exporter for %s", name);
        widgets::ShowMessageBox(texts::Messages.Error, platform::FormatWide(texts::AnalyzerExport.CannotExport, name));
    } else if (exporter(folder, name, *buffer, title)) {
        // The job tells its failures; a success is told here, with the project's name.
        ShowOkBox(ReplaceModelWord(texts::MenuMeas.ExportToKM7_DISC), platform::FormatWide(texts::BalancerProtocol.Saved, name));
    }
}

bool ScreenModul::ExportBufferToProject(k6120::DataBuffer* buffer, const std::wstring& title)
{
    if (buffer == nullptr) {
        return false;
    }
    // The analyser app's own projects, where it lists them.
    const std::wstring folder = GetPaths().analyserFolder;
    // An empty path ends the export without a message from here, before a folder is created.
    if (folder.empty() || !k6120::EnsureDirWithMessage(folder)) {
        return false;
    }
    std::wstring name = MakeNumberedName(folder, title);
    if (!AskExportName(folder, name)) {
        return false;
    }
    auto exporter = ExportBufferHook().Get();
    if (!exporter) {
        appLog.WriteFormatted(0, L"ScreenModul::ExportBufferToProject: no exporter for %s", name);
        widgets::ShowMessageBox(texts::Messages.Error, platform::FormatWide(texts::AnalyzerExport.CannotExport, name));
        return false;
    }
    // The export job shows its own failure; a success is told here, with the project's name.
    if (!exporter(folder, name, *buffer, title)) {
        return false;
    }
    ShowOkBox(texts::MenuAnalyzer.ExportToAnalyzer, platform::FormatWide(texts::BalancerProtocol.Saved, name));
    return true;
}

void ScreenModul::SwapInChannelSettings(const k6120::SensorSettings* records, std::size_t n)
{
    Instrument& instrument = GetInstrument();
    // Taken once before the loop, because the vector fills in its first round. Testing it inside
    // the loop would back up channel 0 and no other.
    const bool firstSwap = m_savedChannels.empty();
    for (std::size_t i = 0; i < n; ++i) {
        const k6120::SensorSettings* own = instrument.GetAcChannel(static_cast<std::uint32_t>(i));
        if (own == nullptr) {
            // Stopping at the first missing channel keeps backup index and channel number equal.
            // With n = 3 on an instrument with two channels, channels 0 and 1 are saved and
            // replaced.
            break;
        }
        if (firstSwap) {
            m_savedChannels.push_back(*own);
        }
        instrument.SetAcChannel(static_cast<std::uint32_t>(i), &records[i]);
    }
    SetHwChannels();
}

void ScreenModul::RestoreChannelSettings(k6120::SensorSettings* records, std::size_t n)
{
    if (m_savedChannels.empty()) {
        return;
    }
    Instrument& instrument = GetInstrument();
    // The current settings must be copied out before the loop below puts the backup in; the other
    // way round, the app's records would receive the instrument's own settings. Records of missing
    // channels stay as they are.
    for (std::size_t i = 0; i < n; ++i) {
        if (const k6120::SensorSettings* current = instrument.GetAcChannel(static_cast<std::uint32_t>(i))) {
            records[i] = *current;
        }
    }
    // Runs over the backup, not over n, so exactly the channels saved by the first swap get their
    // settings back.
    for (std::size_t i = 0; i < m_savedChannels.size(); ++i) {
        instrument.SetAcChannel(static_cast<std::uint32_t>(i), &m_savedChannels[i]);
    }
    SetHwChannels();
    // An empty vector marks that nothing is swapped, so the next SwapInChannelSettings makes a
    // fresh backup.
    m_savedChannels.clear();
}
