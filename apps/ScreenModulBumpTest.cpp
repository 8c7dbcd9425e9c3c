/*
 * Runs a two-phase impact test on one channel. The trigger phase lets a peak device watch the
 * channel and keeps the highest reading in m_peak; the bump phase sets the trigger level to a
 * percentage of that peak and has the acquisition engine average the hits into m_resultBuffer,
 * which the spectrum graph draws. m_view decides which phase Start begins, a timer refreshes the
 * display and notices the engine's end, and OnMeasEnd closes both phases. A trigger phase that
 * ends without a problem goes straight on to the bump phase. The engine and the graph work on a
 * raw pointer to the buffer, so they go before it is replaced.
 */
#include "apps/ScreenModulBumpTest.hpp"

#include "buffers/BufferFactory.hpp"
#include "buffers/DataBuffer.hpp"
#include "dialogs/BumpTestDialog.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "graphs/CGraphDisplay.hpp"
#include "graphs/CGraphSpectrum.hpp"
#include "graphs/CGraphValues.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Format.hpp"
#include "settings/DataType.hpp"
#include "settings/MeasDefinition.hpp"
#include "shell/AppScreens.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/LayerWnd.hpp"
#include "widgets/ProgresBar.hpp"
#include "widgets/MyListBox.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

using widgets::FnKeyBar;

namespace {

// Index into the shared shortcut table for its state, text and handler; SetupKeys shows it on
// function key slot 7.
constexpr int BUMP_F9_SHORTCUT = 7;
constexpr gui::UINT MESSAGE_ID = 1;
constexpr gui::UINT VALUES_ID = 2;
// Tick of the trigger phase, where the peak display follows the device; the bump run uses the
// slower tick below.
constexpr gui::UINT FAST_TICK_MS = 25;
constexpr gui::UINT NORMAL_TICK_MS = 125;
constexpr std::uint32_t ENGINE_END_WAIT_MS = 20'000;
// Splits a zero-based channel number into module and input: channel 5 is input 1 (5 % 4) of module
// 1 (5 / 4).
constexpr int CHANNELS_PER_MODULE = 4;
// The bump measurement's id (its data file's number, the graph's control id).
constexpr std::uint32_t MEASUREMENT_ID = 1;
// The trigger kind of a level crossing on one channel.
constexpr std::uint32_t TRIGGER_AMPLITUDE = 3;
// The message line: pale yellow while the peak is set, pale green over the result.
constexpr gui::COLORREF TRIGGER_LINE_BACKGROUND = 0x00C0FFFF;
constexpr gui::COLORREF RESULT_LINE_BACKGROUND = 0x00C0FFC0;

// The separator depends on the text so far, not on the position, so empty leading lines vanish:
// {"", "a", "b"} gives "a\nb".
std::wstring BumpJoinLines(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines) {
        text += (text.empty() ? L"" : L"\n") + line;
    }
    return text;
}

// An installed message box hook takes precedence and gets one joined text; without a hook the
// widget shows the lines separately.
void ShowErrorLines(const std::vector<std::wstring>& lines)
{
    if (const auto box = ShellMessageBoxHook().Get()) {
        box(texts::Messages.Error, BumpJoinLines(lines), BOX_OK);
    } else {
        widgets::ShowMessageLines(texts::Messages.Error, lines);
    }
}

}  // namespace

// The key handlers are members bound to this object because the key bar is given their addresses
// in SetupKeys.
ScreenModulBumpTest::ScreenModulBumpTest()
    : m_settingsKey(this, &ScreenModulBumpTest::SettingsKey), m_escKey(this, &ScreenModulBumpTest::EscKey),
      m_startKey(this, &ScreenModulBumpTest::StartKey)
{
    // The range tools need a second channel; the single spectrum has none.
    m_arrowMode.channelTools = false;
}

ScreenModulBumpTest::~ScreenModulBumpTest()
{
    // The device and the engine end before the views and the buffer go: AddMeas was given the
    // buffer's raw pointer, so the buffer is released last.
    StopDevice();
    if (GetEngine() != nullptr) {
        GetEngine()->StopModules(false, false);
        GetEngine()->WaitEnded(ENGINE_END_WAIT_MS);
        DeleteEngine();
    }
    RestoreTriggers();
    DeleteViews();
    m_resultBuffer.reset();
}

std::wstring ScreenModulBumpTest::GetTitle() { return texts::Moduls.BumpTest; }

// Keeps the level between 10 and 90 percent of the peak: 5 becomes 10, 95 becomes 90, 50 stays.
int ScreenModulBumpTest::ClampTriggerLevel(int percent) { return std::clamp(percent, 10, 90); }

// Turns the dialog's settings into the definition the result buffer is built from. Nothing here
// touches the screen's state, so a change of settings takes effect only through
// RebuildResultBuffer.
k6120::MeasDefinition ScreenModulBumpTest::MakeDefinition(const Tools::BumpTestSettings& settings)
{
    k6120::DataCellTypeParam record;
    record.dataType = k6120::DATA_TYPE_SPEC;
    record.subtype = 0;
    record.baseDataType = k6120::DATA_TYPE_SPEC;
    record.LoadKindDefaults();
    k6120::SpectrumSpec& spectrum = record.block.spectrum;
    // Replaces what LoadKindDefaults put into the spectrum block, so a field not set below holds
    // the value SpectrumSpec itself starts with.
    spectrum = k6120::SpectrumSpec{};
    spectrum.highpass = 10.0f;
    spectrum.range = settings.rangeHz;
    spectrum.channel = settings.channel;
    // Two lines per hertz of range, rounded: a range of 400 Hz gives 800 lines, which is a spacing
    // of 0.5 Hz.
    spectrum.lines = static_cast<std::int32_t>(std::lround(2.0 * settings.rangeHz));
    spectrum.unit = settings.GetUnit();
    spectrum.numAvg = settings.hits;
    // An impact: no overlap, and the force window from 20 ms before the trigger over one second.
    spectrum.overlap = 0;
    // The type is chosen before shift and length are asked for. Both getters can return null, in
    // which case that value is left as it is.
    spectrum.window.SetType(3);
    if (float* shift = spectrum.window.GetShift()) {
        *shift = -20.0f;
    }
    if (float* length = spectrum.window.GetLength()) {
        *length = 1000.0f;
    }
    k6120::MeasDefinition definition = k6120::MeasDefinition::Default();
    // An exported result becomes the one measurement under a point of id 0: its own id must
    // differ, or the point could not be found by its id and the project would not open.
    definition.id = MEASUREMENT_ID;
    definition.content.itemKind = k6120::ItemContent::MEASUREMENT;
    definition.content.settings.valid = true;
    definition.content.settings.definition = record;
    return definition;
}

// The graph was created on the old buffer's raw pointer, so it is destroyed before the buffer is
// reset. ShowResultView makes a new one when it is next needed.
void ScreenModulBumpTest::RebuildResultBuffer()
{
    if (m_spectrumGraph) {
        m_spectrumGraph->DestroyWindow();
        m_spectrumGraph.reset();
    }
    k6120::ResetDataBufferFromDefinition(m_resultBuffer, MakeDefinition(instrumentConfig.bumpTest));
}

// Takes the buffer's mutex itself for the check. The answer can be out of date once the lock is
// released, as a running engine may fill the buffer.
bool ScreenModulBumpTest::HasResult() const
{
    if (!m_resultBuffer) {
        return false;
    }
    std::lock_guard guard(m_resultBuffer->Mutex());
    return m_resultBuffer->IsFilled();
}

// The number of averages in the current header serves as the hit count, one average per hit; a
// missing or unfilled buffer counts as 0.
int ScreenModulBumpTest::GetHitsDone() const
{
    if (!m_resultBuffer) {
        return 0;
    }
    std::lock_guard guard(m_resultBuffer->Mutex());
    return m_resultBuffer->IsFilled() ? static_cast<int>(m_resultBuffer->GetCurrentHeader().averages) : 0;
}

void ScreenModulBumpTest::CreateContent()
{
    ScreenModul::CreateContent();
    // The bump spectrum is live: a history view left on by another screen does not apply.
    k6120::GetGraphHistoryState().historyView = false;
    // Must come before RebuildResultBuffer, which builds the definition from
    // instrumentConfig.bumpTest.
    instrumentConfig.LoadBumpTest(true);
    RebuildResultBuffer();
    UpdateKeyBar();
    UpdateTitle();
}

// The screen starts with no view; OpenSettings shows the trigger view when the dialog closes,
// whether it was accepted or cancelled.
void ScreenModulBumpTest::OnOpened() { OpenSettings(); }

void ScreenModulBumpTest::Leave(int reason)
{
    (void)reason;
    // Device and engine are ended first, and only then are the module triggers given back, so that
    // a running measurement does not see them change. The settings saved afterwards include a
    // trigger level that StartBumpMeasurement may have clamped.
    DeleteProgressBar();
    StopDevice();
    if (GetEngine() != nullptr) {
        GetEngine()->StopModules(false, false);
        GetEngine()->WaitEnded(ENGINE_END_WAIT_MS);
        GetEngine()->Close();
        DeleteEngine();
    }
    KillTimer(ENGINE_TIMER);
    AcqCoreGuiUtils::Close();
    RestoreTriggers();
    instrumentConfig.SaveBumpTest();
    DeleteViews();
    DestroyRecPreview();
}

void ScreenModulBumpTest::StopDevice()
{
    // Does nothing without a device, so the callers need not know which phase is active.
    if (m_valueDevice) {
        m_valueDevice->Stop();
        m_valueDevice.reset();
    }
}

// ---- views ----------------------------------------------------------------------------------------

void ScreenModulBumpTest::DeleteViews()
{
    if (m_messageLine) {
        m_messageLine->DestroyWindow();
        m_messageLine.reset();
    }
    if (m_valuesWindow) {
        m_valuesWindow->DestroyWindow();
        m_valuesWindow.reset();
    }
    if (m_spectrumGraph) {
        m_spectrumGraph->DestroyWindow();
        m_spectrumGraph.reset();
    }
    // Callers that want a view set m_view after this call, not before it.
    m_view = View::NONE;
}

void ScreenModulBumpTest::CreateMessageLine(gui::COLORREF background)
{
    // An existing line is kept together with its colour. A change of view gets the right
    // background because DeleteViews removed the old line first.
    if (m_messageLine) {
        return;
    }
    m_messageLine = std::make_unique<k6120::CGraphDisplay>();
    m_messageLine->SetBackground(background);
    m_messageLine->SetTextColour(gui::COLORREF{0});
    m_messageLine->SetFormat(gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE);
    m_messageLine->Create(this, GetWorkRect(), MESSAGE_ID);
}

// Entering or refreshing the trigger view empties the result, since a new reference peak starts a
// new test. Windows are kept if the view is already the trigger view, and rebuilt otherwise.
void ScreenModulBumpTest::ShowTriggerView()
{
    if (m_resultBuffer) {
        std::lock_guard guard(m_resultBuffer->Mutex());
        m_resultBuffer->Clear();
    }
    if (m_view != View::TRIGGER) {
        DeleteViews();
    }
    m_view = View::TRIGGER;
    CreateMessageLine(TRIGGER_LINE_BACKGROUND);
    if (!m_valuesWindow) {
        m_valuesWindow = std::make_unique<k6120::CGraphValues>();
        m_valuesWindow->SetCellCount(1);
        // The channel is set only when the window is created; ApplySettings therefore deletes the
        // views before it shows this one for a new channel.
        m_valuesWindow->SetCellIndex(0, instrumentConfig.bumpTest.channel);
        m_valuesWindow->Create(this, GetWorkRect(), VALUES_ID);
    }
    Relayout();
}

// Builds the result view, or completes it if some of its windows are missing. If the graph cannot
// be created the view is still RESULT with m_spectrumGraph null, so users of the graph have to
// allow for null.
void ScreenModulBumpTest::ShowResultView()
{
    if (m_view != View::RESULT) {
        DeleteViews();
    }
    m_view = View::RESULT;
    CreateMessageLine(RESULT_LINE_BACKGROUND);
    if (!m_spectrumGraph && m_resultBuffer) {
        m_spectrumGraph = std::make_unique<k6120::CGraphSpectrum>();
        if (!m_spectrumGraph->Create(this, m_resultBuffer.get())) {
            m_spectrumGraph.reset();
        } else {
            m_spectrumGraph->Init();
        }
    }
    m_arrowMode.Check(m_spectrumGraph.get(), 1);
    Relayout();
}

// The Show methods create only what is missing and lay out again, so they serve as the refresh
// too. With no view there is nothing to do.
void ScreenModulBumpTest::RefreshView()
{
    if (m_view == View::TRIGGER) {
        ShowTriggerView();
    } else if (m_view == View::RESULT) {
        ShowResultView();
    }
}

void ScreenModulBumpTest::OnGlobalsChanged()
{
    // CreateMessageLine would keep an existing line, so it is dropped here to have RefreshView
    // build it anew under the changed settings.
    if (m_messageLine) {
        m_messageLine->DestroyWindow();
        m_messageLine.reset();
    }
    RefreshView();
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulBumpTest::OnSensorsChanged()
{
    if (m_valuesWindow) {
        ShowPeak(m_peak);
    }
    RefreshView();
    RefreshSpectrum();
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulBumpTest::OnSourceChanged()
{
    RefreshView();
    UpdateKeyBar();
}

// Gives the message line a strip one text line high at the top and the remaining area to the
// view's window. With a work area from 0 to 200 and a line height of 20, the graph gets 20 to 200.
void ScreenModulBumpTest::Relayout()
{
    if (!m_messageLine) {
        return;
    }
    const gui::Rect work = GetWorkRect();
    gui::Rect top = work;
    top.bottom = top.top + m_messageLine->HeightForLines(1);
    m_messageLine->Move(top);
    m_messageLine->Invalidate(false);
    gui::Rect rest = work;
    rest.top = top.bottom;
    if (m_valuesWindow) {
        PlaceGraphAndRedraw(m_valuesWindow.get(), rest);
    } else if (m_spectrumGraph) {
        // The result view shows no record preview (F3 and the arrows belong to the graph): the
        // spectrum takes the whole rest, also while a record plays.
        DestroyRecPreview();
        m_spectrumGraph->ShowAt(rest, 0);
        m_spectrumGraph->Refresh();
    }
    // Puts the remembered text into the line again, which matters when the line has just been
    // created and is still empty.
    SetMessage(m_message);
}

void ScreenModulBumpTest::SetMessage(const std::wstring& text)
{
    // Kept even when there is no window, so that Relayout can show it in a line created later.
    m_message = text;
    if (m_messageLine) {
        m_messageLine->SetText(text);
    }
}

void ScreenModulBumpTest::UpdateTitle()
{
    widgets::CMyStatusBar* bar = GetMainBar();
    // An open menu or selection list uses the title line, so its items are left alone until that
    // list is closed.
    if (bar != nullptr && GetMenuList() == nullptr && GetTopSelectList() == nullptr) {
        bar->SetItemText(texts::Moduls.BumpTest, 0, widgets::CMyStatusBar::TEXT_LEFT);
        if (bar->LastItemIndex() >= 1) {
            // Channels are stored from 0 and shown from 1, so stored channel 0 appears as 1.
            bar->SetItemText(platform::FormatWide(L"%s %d", texts::MenuSensors.Ac, instrumentConfig.bumpTest.channel + 1),
                             1, widgets::CMyStatusBar::TEXT_LEFT);
        }
    }
    // While an engine exists neither branch applies: the message then belongs to
    // StartBumpMeasurement and OnTimer, which show the hits still to make. When idle, a notice
    // from the last run is put before the hint.
    if (m_valueDevice) {
        SetMessage(texts::BumpTest.MakeHits);
    } else if (GetEngine() == nullptr) {
        const std::wstring& hint =
            HasResult() ? texts::BumpTest.PressStartForMeasurementRepeating : texts::BumpTest.PressStartForMeasuring;
        SetMessage(m_notice.empty() ? hint : m_notice + L": " + hint);
    }
}

// ---- settings ---------------------------------------------------------------------------------------

void ScreenModulBumpTest::OpenSettings()
{
    // Accepted settings delete the engine and may replace its buffer, so the dialog does not open
    // during a run.
    if (IsMeasuring()) {
        return;
    }
    widgets::CMyStatusBar::SetTitle(texts::BumpTest.Settings);
    BumpTestDialog dialog;
    dialog.SetSettings(instrumentConfig.bumpTest);
    if (dialog.DoModal()) {
        ApplySettings(dialog.GetSettings());
    }
    // Reached after a cancel on first opening. A cancel later on leaves the present view and its
    // result as they were.
    if (m_view == View::NONE) {
        ShowTriggerView();
    }
    widgets::CMyStatusBar::HideSubBar();
    UpdateKeyBar();
    UpdateTitle();
}

// Ends whatever is active, then takes over the settings and returns to the trigger view. The
// engine and the views go first because the buffer they use may be replaced below.
void ScreenModulBumpTest::ApplySettings(const Tools::BumpTestSettings& settings)
{
    KillTimer(ENGINE_TIMER);
    StopDevice();
    DeleteEngine();
    DeleteViews();
    // Compared before the assignment below, after which the two would always be equal. Unchanged
    // settings keep the buffer, and ShowTriggerView just clears it.
    const bool changed = settings != instrumentConfig.bumpTest;
    instrumentConfig.bumpTest = settings;
    if (changed || !m_resultBuffer) {
        RebuildResultBuffer();
    }
    m_notice.clear();
    ShowTriggerView();
    UpdateKeyBar();
    UpdateTitle();
}

// ---- the phases ------------------------------------------------------------------------------------

void ScreenModulBumpTest::Start()
{
    // The view selects the phase. From the result view the bump run repeats with the peak already
    // held in m_peak, without a new trigger phase.
    appLog.WriteFormatted(0, L"Starting meas");
    if (m_view == View::TRIGGER) {
        StartTriggerPhase();
    } else if (m_view == View::RESULT) {
        StartBumpMeasurement();
    }
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulBumpTest::StartTriggerPhase()
{
    if (m_valueDevice || GetEngine() != nullptr || m_view != View::TRIGGER || CheckBatteryLow(false) ||
        !AcqCoreGuiUtils::CheckCanStart()) {
        return;
    }
    // Held locally until it has started, because a set m_valueDevice is what the other methods
    // take as a running trigger phase. A failure on the way simply frees it.
    auto device = std::make_unique<AcqCoreValue>();
    KM7Device::ErrorList errors;
    if (!device->Init(instrumentConfig.bumpTest.channel, errors)) {
        ShowErrorLines(errors);
        return;
    }
    ConfirmInstrumentMode(false);
    // Opened without progress sources, as only the engine run has processor states to show. If the
    // device then fails to start, it has to be closed again.
    AcqCoreGuiUtils::Open({}, false, false);
    if (!device->Start()) {
        appLog.WriteFormatted(0, L"ScreenModulBumpTest: the peak device did not start");
        AcqCoreGuiUtils::Close();
        return;
    }
    m_valueDevice = std::move(device);
    // The old reference must not outlive a new trigger phase, or a phase without a hit could pass
    // with the previous peak.
    m_peak.Reset();
    m_notice.clear();
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->StartTimer(true);
    }
    SetTimer(ENGINE_TIMER, FAST_TICK_MS);
    UpdateKeyBar();
    UpdateTitle();
}

// Sets the modules up for the bump trigger. It needs a valid m_peak and a clamped level, so
// StartBumpMeasurement checks the one and clamps the other before calling it.
void ScreenModulBumpTest::PrepareModuleModes()
{
    Instrument& instrument = GetInstrument();
    // Gives back triggers still saved from an earlier run first; otherwise the bump trigger could
    // be saved below as a module's own.
    RestoreTriggers();
    instrument.ResetModulesRunState();
    if (m_view != View::RESULT) {
        return;
    }
    const Tools::BumpTestSettings& settings = instrumentConfig.bumpTest;
    // Every module's own trigger record is kept and given back at the end of the run: the bump
    // trigger belongs to this measurement only.
    for (std::uint32_t i = 0; i < instrument.GetModuleCount(); ++i) {
        if (ModuleSlot* slot = instrument.GetModule(i)) {
            m_savedTriggers.push_back(slot->channels.trigger);
        }
    }
    for (std::uint32_t i = 0; i < instrument.GetModuleCount(); ++i) {
        ModuleSlot* slot = instrument.GetModule(i);
        if (slot == nullptr) {
            continue;
        }
        k6120::TriggerParam& trigger = slot->channels.trigger;
        // Only the module that carries the measured channel gets the level trigger. The others
        // keep their trigger kind but share the pretrigger and averaging settings.
        if (i == settings.channel / CHANNELS_PER_MODULE) {
            trigger.trig = TRIGGER_AMPLITUDE;
            // The level is a share of the reference peak: 50 percent of a peak of 8.0 gives 4.0.
            trigger.tresholdLevel = static_cast<float>(settings.trigLevelPercent * m_peak.value / 100.0);
            trigger.tresholdChanel = static_cast<std::uint8_t>(settings.channel % CHANNELS_PER_MODULE);
        }
        trigger.pretrig = static_cast<std::uint32_t>(std::max(settings.pretrigPercent, 0));
        trigger.negAveraging = settings.negAveraging;
        // Copied once the fields above are set, so that the run block holds the finished trigger.
        slot->runBlock.trigger = trigger;
    }
    instrument.SetModulesPretrigger(settings.pretrigPercent);
    instrument.SetModulesStartMode(0);
}

void ScreenModulBumpTest::RestoreTriggers()
{
    Instrument& instrument = GetInstrument();
    for (std::uint32_t i = 0; i < m_savedTriggers.size() && i < instrument.GetModuleCount(); ++i) {
        if (ModuleSlot* slot = instrument.GetModule(i)) {
            slot->channels.trigger = m_savedTriggers[i];
        }
    }
    // Emptied so that another call does nothing; Leave, the destructor and OnMeasEnd can all call
    // this without knowing whether a run took place.
    m_savedTriggers.clear();
}

// Accepts only a finite peak above zero. NaN fails the first test, and a zero would give a trigger
// level of 0.
bool ScreenModulBumpTest::HasReferencePeak() const
{
    // The no-value marker (at or above FLT_MAX) is no peak either.
    return std::isfinite(m_peak.value) && m_peak.value > 0.0 && m_peak.value < static_cast<double>(FLT_MAX);
}

void ScreenModulBumpTest::StartBumpMeasurement()
{
    if (GetEngine() != nullptr || m_valueDevice || !m_resultBuffer || CheckBatteryLow(false)) {
        return;
    }
    // This shows the trigger view with a notice but starts nothing; the user begins the trigger
    // phase with the next Start.
    if (!HasReferencePeak()) {
        // No reference to set the trigger level from: the trigger phase comes first.
        m_notice = texts::Error.NoTrig;
        ShowTriggerView();
        UpdateKeyBar();
        UpdateTitle();
        return;
    }
    UpdateTitle();
    bool started = false;
    // The lambda gives the many steps one way out: a return before started is set leads to the
    // OnMeasEnd call below, which undoes whatever had been set up by then.
    [&] {
        if (!AcqCoreGuiUtils::CheckCanStart()) {
            return;
        }
        auto engine = std::make_unique<AcqCore>();
        AcqCore::ErrorList errors;
        if (!engine->Init(errors, L"", nullptr)) {
            ShowErrorLines(errors);
            return;
        }
        // From here on GetEngine returns the engine, so OnMeasEnd can stop and delete it. Before
        // this line a failure frees the local pointer.
        SetEngine(std::move(engine));
        Tools::BumpTestSettings& settings = instrumentConfig.bumpTest;
        // Written through the reference, so the clamped level becomes the stored setting and is
        // saved on leaving.
        settings.trigLevelPercent = ClampTriggerLevel(settings.trigLevelPercent);
        PrepareModuleModes();
        // Zero means that the run must not go on.
        if (CheckInstrumentIdle() == 0) {
            return;
        }
        AcqCore::ErrorList warnings;
        int code = 0;
        errors.clear();
        const std::wstring heading = platform::FormatWide(L"%s (%s)", texts::Messages.Error, texts::Moduls.BumpTest);
        if (!GetEngine()->AddMeas(m_resultBuffer.get(), nullptr, code, errors, warnings)) {
            widgets::CMsgDlg box(L"", widgets::MB_OK, 0, heading);
            std::vector<std::wstring> lines{heading};
            lines.insert(lines.end(), errors.begin(), errors.end());
            box.SetTextLines(lines);
            box.DoModal();
            return;
        }
        if (!warnings.empty()) {
            const std::wstring warning =
                platform::FormatWide(L"%s (%s)", texts::Messages.Warning, texts::Moduls.BumpTest);
            widgets::CMsgDlg box(L"", widgets::MB_RUN_MEAS | widgets::MB_STOP_MEAS, 0, warning);
            std::vector<std::wstring> lines{warning};
            lines.insert(lines.end(), warnings.begin(), warnings.end());
            box.SetTextLines(lines);
            // Any answer other than the run button, including a dismissed box, ends the attempt.
            if (static_cast<unsigned>(box.DoModal()) != widgets::MB_RUN_MEAS) {
                return;
            }
        }
        // Lets OnTimer rebuild the keys once, when the first data has arrived.
        m_waitingForData = true;
        {
            // Runs refused by the checks above return before this point, so the earlier result is
            // not cleared for them. The lock covers only the clear and is released before the
            // graph refreshes.
            std::lock_guard guard(m_resultBuffer->Mutex());
            m_resultBuffer->Clear();
        }
        RefreshSpectrum();
        errors.clear();
        if (!GetEngine()->EndInitialisation(errors, false)) {
            ShowErrorLines(errors);
            return;
        }
        ConfirmInstrumentMode(false);
        std::vector<std::shared_ptr<ModuleProgressSource>> states;
        for (const auto& status : GetEngine()->GetProcessorStates()) {
            states.push_back(MakeStatusProgressSource(status));
        }
        AcqCoreGuiUtils::Open(std::move(states), false, false);
        // OnTimer drives the countdown window shown here, and OnMeasEnd removes it.
        ShowMeasCountDown();
        errors.clear();
        if (!GetEngine()->Start(errors)) {
            ShowErrorLines(errors);
            return;
        }
        if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
            progress->StartTimer(false);
        }
        SetTimer(ENGINE_TIMER, NORMAL_TICK_MS);
        started = true;
    }();
    // m_valueDevice is null here, so OnMeasEnd does not take this for a finished trigger phase and
    // does not start the run again.
    if (!started) {
        OnMeasEnd();
        return;
    }
    SetMessage(platform::FormatWide(texts::BumpTest.Mesg3.c_str(), static_cast<int>(instrumentConfig.bumpTest.hits)));
    UpdateKeyBar();
}

// Converts a channel reading to the form the values window takes; the nonzero ICP and overload
// counters or flags become two status booleans. Without that window the call does nothing.
void ScreenModulBumpTest::ShowPeak(const ChannelReading& reading)
{
    if (!m_valuesWindow) {
        return;
    }
    k6120::LevelMeterReading shown;
    shown.value = reading.value;
    shown.factor = reading.factor;
    shown.unit = reading.unit;
    shown.status1 = reading.icpError != 0;
    shown.status2 = reading.overload != 0;
    m_valuesWindow->SetValues(&shown, 1);
    m_valuesWindow->Redraw();
}

void ScreenModulBumpTest::RefreshSpectrum()
{
    if (m_spectrumGraph) {
        m_spectrumGraph->Refresh();
    }
}

void ScreenModulBumpTest::OnTimer(gui::UINT id)
{
    if (id != ENGINE_TIMER) {
        ScreenModul::OnTimer(id);
        return;
    }
    if (m_view == View::TRIGGER && m_valueDevice) {
        // A live value, overwritten at every tick. The reference used for the trigger level is
        // fetched at the end of the phase by GetOverallMax.
        m_peak = m_valueDevice->GetCurrent();
        ShowPeak(m_peak);
    }
    if (m_view == View::RESULT && GetEngine() != nullptr && m_resultBuffer) {
        RefreshSpectrum();
        if (m_waitingForData && HasResult()) {
            m_waitingForData = false;
            UpdateKeyBar();
        }
        const int done = GetHitsDone();
        const int hits = instrumentConfig.bumpTest.hits;
        // Shows the hits still to make: with 10 wanted and 3 averaged it says 7. At the full count
        // the last message stays until the run ends.
        if (done < hits) {
            SetMessage(platform::FormatWide(texts::BumpTest.Mesg3.c_str(), hits - done));
        }
    }
    if (widgets::LayerWndRecPreview* preview = GetRecPreview()) {
        preview->Refresh();
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->OnTimer();
        if (progress->IsStopRequested()) {
            // As the user's stop: the trigger phase ends at once, a bump run when its engine stopped.
            RequestStop();
        }
    }
    // RequestStop above can end the trigger phase and start the bump run within this same tick, so
    // the progress bar and the engine are asked for afresh here.
    if (auto* countDown = dynamic_cast<widgets::MeasCountDownWnd*>(GetProgressBar())) {
        countDown->OnTimer();
    }
    // This is how a stop requested through RequestStop finishes: the engine is polled until it no
    // longer runs, then the run is closed.
    if (GetEngine() != nullptr && !GetEngine()->IsRunning()) {
        KillTimer(ENGINE_TIMER);
        OnMeasEnd();
    }
}

// The peak device ends within this call, and with a usable peak that leads on to the bump run. The
// engine is only told to stop; OnTimer completes the end once it has.
void ScreenModulBumpTest::RequestStop()
{
    if (m_valueDevice) {
        OnMeasEnd();
    } else if (GetEngine() != nullptr) {
        GetEngine()->StopModules(false, false);
    }
}

// A call while the engine still runs, or after OnMeasEnd has removed both device and engine, has
// no effect.
void ScreenModulBumpTest::OnMeasurementEnd()
{
    // The engine's end, or the end of the peak device's loop (a played record ran out).
    if (m_valueDevice || (GetEngine() != nullptr && !GetEngine()->IsRunning())) {
        OnMeasEnd();
    }
}

void ScreenModulBumpTest::OnMeasEnd()
{
    // Keeps the end from being handled twice when one of the steps below leads back here.
    RunEndScope scope(*this);
    if (!scope.IsFirst()) {
        return;
    }
    KillTimer(ENGINE_TIMER);
    DeleteProgressBar();
    if (widgets::LayerWndRecPreview* preview = GetRecPreview()) {
        preview->Refresh();
    }
    bool problem = false;
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        // The outcome is fetched before Close. A reported problem also prevents the automatic move
        // to the bump phase.
        problem = progress->Finish();
        AcqCoreGuiUtils::Close();
    }
    // Remembered now because StopDevice clears m_valueDevice before the value is needed at the
    // bottom.
    const bool triggerPhase = m_valueDevice != nullptr;
    if (m_valueDevice) {
        // Must precede StopDevice, which destroys the device holding the maximum. This peak
        // replaces the last live value and becomes the reference.
        m_valueDevice->GetOverallMax(m_peak);
        StopDevice();
        // The first matching problem supplies the notice: an ICP error hides an overload, and
        // either hides a missing peak. UpdateTitle shows it before the hint.
        if (m_peak.icpError != 0) {
            problem = true;
            m_notice = texts::Error.Icp;
        } else if (m_peak.overload != 0) {
            problem = true;
            m_notice = texts::Error.Overload;
        } else if (!HasReferencePeak()) {
            // Without a hit the trigger level would be 0 and every block of noise a hit.
            problem = true;
            m_notice = texts::Error.NoTrig;
        }
    }
    // Also reached when the engine has already ended or never started. The wait comes before Close
    // and the deletion, so the engine is given time to finish with the buffer.
    if (AcqCore* engine = GetEngine()) {
        engine->StopModules(false, false);
        engine->WaitEnded(ENGINE_END_WAIT_MS);
        engine->Close();
    }
    DeleteEngine();
    RestoreTriggers();
    m_waitingForData = false;
    if (m_valuesWindow) {
        ShowPeak(m_peak);
    }
    RefreshSpectrum();
    // Released before Start below: a bump run that fails to start calls OnMeasEnd again, and that
    // inner call must do its own cleanup.
    scope.Release();
    appLog.WriteFormatted(0, L"Meas stopped");
    if (triggerPhase && !problem && m_view == View::TRIGGER) {
        // The view changes first because Start chooses the phase by it. Start then updates the
        // keys and title itself, hence the return.
        ShowResultView();
        Start();
        return;
    }
    UpdateKeyBar();
    UpdateTitle();
}

// ---- menu -------------------------------------------------------------------------------------------

gui::LRESULT ScreenModulBumpTest::OnMenuNotify(int code, int listId)
{
    const gui::LRESULT result = ScreenModul::OnMenuNotify(code, listId);
    if (GetMenuList() == nullptr) {
        // The closed menu leaves its place (and the title line) to the views again.
        widgets::CMyStatusBar::HideSubBar();
        Relayout();
    }
    return result;
}

bool ScreenModulBumpTest::OpenMenu1()
{
    // Returns true although no menu opens: during a run or without a result there is nothing to
    // export.
    if (IsMeasuring() || !HasResult()) {
        return true;
    }
    return ScreenModul::OpenMenu1();
}

void ScreenModulBumpTest::FillMenu1(widgets::MyListBox& menu)
{
    // The command ids given here come back as rowId in OnMenu1Chosen, so the two methods must
    // agree on them.
    menu.AddTextRow(texts::MenuAnalyzer.ExportToAnalyzer, CMD_EXPORT_TO_ANALYZER, true);
    menu.AddTextRow(ReplaceModelWord(texts::MenuMeas.ExportToKM7_DISC), CMD_EXPORT_TO_DISC, true);
}

void ScreenModulBumpTest::OnMenu1Chosen(int menuId, int rowId, const std::wstring& rowText)
{
    (void)menuId, (void)rowText;
    // The menu is closed before the export starts, and the result is checked once more for the
    // chosen row.
    CloseMenu(true);
    if (rowId == CMD_EXPORT_TO_DISC && HasResult()) {
        ExportBufferToDisc(m_resultBuffer.get(), texts::Moduls.BumpTest);
    } else if (rowId == CMD_EXPORT_TO_ANALYZER && HasResult()) {
        ExportBufferToProject(m_resultBuffer.get(), texts::Moduls.BumpTest);
    }
    UpdateKeyBar();
    UpdateTitle();
}

// ---- keys -----------------------------------------------------------------------------------------

void ScreenModulBumpTest::SetupSoftKeys()
{
    // Notification keys come first, then those of an open menu; the screen's own keys are set only
    // when neither is present.
    if (ShowNotifyKeys()) {
        return;
    }
    if (GetMenuList() != nullptr) {
        SetMenuListSoftKeys();
        return;
    }
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    const bool measuring = IsMeasuring();
    bar.SetKey(2, nullptr, measuring ? &texts::Buttons.Stop : &texts::Buttons.NewTest, true, 0);
    bar.SetKey(12, nullptr, &texts::Buttons.Start, m_view != View::NONE && !measuring, 0);
    if (measuring) {
        for (int i : {5, 6, 7, 8, 9}) {
            bar.SetKey(i, nullptr, nullptr, false, 0);
        }
    } else {
        bar.SetKey(5, nullptr, &texts::MenuProject.Export, HasResult(), 0);
        bar.SetKey(6, nullptr, &texts::Menu.Sensors, true, 0);
        bar.SetKey(7, nullptr, nullptr, false, 0);
        bar.SetKey(8, nullptr, &texts::Menu.Global, true, 0);
        bar.SetKey(9, nullptr, &texts::Menu.MainScreen, true, 0);
    }
    // Blanks the remaining keys so that none is left from the other view; the branches below then
    // fill in those their view uses.
    for (int i : {0, 1, 3, 4, 10, 11, 13, 14}) {
        bar.SetKey(i, nullptr, nullptr, false, 0);
    }
    if (m_view == View::TRIGGER) {
        if (GetRecPreview() != nullptr) {
            bar.SetKey(4, nullptr, &texts::SignalSource.Record, true, 0);
        }
        if (IsRecPreviewShown()) {
            GetRecPreview()->UpdateKeys();
        }
    } else if (m_view == View::RESULT) {
        k6120::CGraph* graph = m_spectrumGraph.get();
        // The arrow mode is matched to the present graph, which may be null, before its labels and
        // states are read.
        m_arrowMode.Check(graph, 1);
        bar.SetKeyLabel(0, nullptr, m_arrowMode.ToolLabel(graph, 1), m_arrowMode.HasSeveralTools(graph, 1), 0);
        bar.SetKeyLabelRef(1, &texts::Buttons.ArrowSwitch, 0);
        bar.SetKeyState(1, m_arrowMode.HasSeveralOptions(graph), 0);
        bar.SetKeyLabelRef(4, &texts::Buttons.GraphProperties, 0);
        bar.SetKeyState(4, graph != nullptr && graph->HasProperties() && !measuring, 0);
        bar.SetKeyState(widgets::BtnKeyboard::UP_KEY, m_arrowMode.CanStepBack(graph, 0, 1), 0);
        bar.SetKeyState(widgets::BtnKeyboard::DOWN_KEY, m_arrowMode.CanStepForward(graph, 0, 1), 0);
        bar.SetKeyState(widgets::BtnKeyboard::LEFT_KEY, m_arrowMode.CanCursorLeft(graph), 0);
        bar.SetKeyState(widgets::BtnKeyboard::RIGHT_KEY, m_arrowMode.CanCursorRight(graph), 0);
    }
}

void ScreenModulBumpTest::SetupKeys()
{
    if (ShowNotifyKeys()) {
        return;
    }
    if (GetMenuList() != nullptr) {
        SetMenuListKeys();
        return;
    }
    FnKeyBar::ClearKeys();
    // Without a view there is nothing to start or show, so Esc leads back to the settings.
    if (m_view == View::NONE) {
        FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_settingsKey);
        return;
    }
    const bool measuring = IsMeasuring();
    widgets::LayerWndRecPreview* preview = GetRecPreview();
    const bool record = preview != nullptr && GetInstrument().FindRecord() != nullptr;
    // In the trigger view a page other than the first stands only as page 1 with a record loaded;
    // anything else goes back to page 0 before keys are assigned.
    if (m_view == View::TRIGGER && GetKeyPage() != 0 && !(GetKeyPage() == 1 && record)) {
        // The graph's pages belong to the result view.
        PageSelector(0)->Invoke();
    }
    if (m_view == View::RESULT) {
        SetSingleGraphKeys(m_spectrumGraph.get(), preview, GetKeyPage(), false, false);
    } else if (GetKeyPage() == 1) {
        SetPreviewKeys(preview);
    } else if (record) {
        // With a record this key opens the preview's page in place of Start or Stop, which remain
        // available on Enter and Esc.
        FnKeyBar::SetKey(0, &texts::SignalSource.Record, true, nullptr, PageSelector(1));
    } else {
        FnKeyBar::SetKey(0, measuring ? &texts::Buttons.Stop : &texts::Buttons.Start, true, nullptr,
                         measuring ? &m_escKey : &m_startKey);
    }
    if (GetKeyPage() == 0) {
        // The enabled state and the handler follow the same condition, so a disabled key has no
        // handler either. The same pattern is used for the keys below.
        FnKeyBar::SetKey(6, &texts::MenuProject.Export, !measuring && HasResult(), nullptr,
                         !measuring && HasResult() ? &Handlers().menu1 : nullptr);
        const bool shortcut = IsShortcutActive(BUMP_F9_SHORTCUT) && !measuring;
        FnKeyBar::SetKeyText(7, GetShortcutText(BUMP_F9_SHORTCUT), shortcut, nullptr,
                             shortcut ? &Handlers().shortcuts[BUMP_F9_SHORTCUT] : nullptr);
        FnKeyBar::SetKey(8, &texts::Buttons.NewTest, !measuring, nullptr, measuring ? nullptr : &m_settingsKey);
        FnKeyBar::SetKey(9, &texts::MenuGlobals.MENU, !measuring, nullptr, measuring ? nullptr : &Handlers().mainMenu);
    }
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, !measuring, nullptr, measuring ? nullptr : &m_startKey);
    // Esc on a page of the graph's keys goes back to the first page.
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, GetKeyPage() == 0 ? &m_escKey : PageSelector(0));
}

void ScreenModulBumpTest::EscKey()
{
    // Stops a run first; otherwise it leaves the screen. OnEscapeKey differs when idle: it opens
    // the settings.
    if (IsMeasuring()) {
        RequestStop();
    } else if (m_view == View::NONE) {
        OpenSettings();
    } else {
        LeaveToHome();
    }
}

void ScreenModulBumpTest::StartKey()
{
    // The order matters: if the press closed a notification, it is used up and does not also start
    // a measurement.
    if (!CloseNotifyWnd() && !IsMeasuring()) {
        Start();
    }
}

bool ScreenModulBumpTest::OnEnterKey()
{
    StartKey();
    return true;
}

bool ScreenModulBumpTest::OnEscapeKey()
{
    // A press that this call handles goes no further, so it does not also open the settings.
    if (CloseNotifyAndStop()) {
        return true;
    }
    if (IsMeasuring()) {
        RequestStop();
    } else {
        OpenSettings();
    }
    return true;
}

// In the trigger view F3 toggles the record preview. In the result view it opens the graph's
// properties, but not during a run.
bool ScreenModulBumpTest::OnF3Key()
{
    if (m_view == View::TRIGGER) {
        if (widgets::LayerWndRecPreview* preview = GetRecPreview()) {
            preview->SetMode(!preview->IsShown(), true);
            UpdateKeyBar();
        }
    } else if (m_view == View::RESULT && m_spectrumGraph && !IsMeasuring() && m_spectrumGraph->HasProperties()) {
        widgets::CMyStatusBar::SetTitle(texts::Buttons.GraphProperties);
        m_spectrumGraph->ShowProperties();
        widgets::CMyStatusBar::HideSubBar();
        // The properties dialog uses the title line and the work area, so layout, keys and title
        // are restored after it.
        Relayout();
        UpdateKeyBar();
        UpdateTitle();
    }
    return true;
}

bool ScreenModulBumpTest::OnTabKey()
{
    // Has no effect in the trigger view, yet the key is still reported as handled.
    if (m_view == View::RESULT) {
        m_arrowMode.NextTool(m_spectrumGraph.get(), 1);
        UpdateKeyBar();
    }
    return true;
}

bool ScreenModulBumpTest::OnF10Key()
{
    if (m_view == View::RESULT) {
        m_arrowMode.NextOption(m_spectrumGraph.get());
        UpdateKeyBar();
    }
    return true;
}

// Arrows scroll the record preview or change its channel in the trigger view, and work the graph's
// tool in the result view. The result is false when there is no shown preview or graph to act on.
bool ScreenModulBumpTest::OnArrowKey(int code)
{
    if (m_view == View::TRIGGER) {
        widgets::LayerWndRecPreview* preview = GetRecPreview();
        if (preview == nullptr || !preview->IsShown()) {
            return false;
        }
        switch (code) {
        case gui::VK_LEFT: preview->ScrollBack(1); break;
        case gui::VK_RIGHT: preview->ScrollForward(1); break;
        case gui::VK_UP: preview->PreviousChannel(); break;
        case gui::VK_DOWN: preview->NextChannel(); break;
        default: break;
        }
        return true;
    }
    k6120::CGraph* graph = m_spectrumGraph.get();
    if (m_view != View::RESULT || graph == nullptr) {
        return false;
    }
    bool done = false;
    switch (code) {
    case gui::VK_LEFT: done = m_arrowMode.CursorLeft(graph, 1); break;
    case gui::VK_RIGHT: done = m_arrowMode.CursorRight(graph, 1); break;
    case gui::VK_UP: done = m_arrowMode.ApplyBack(graph, 0, 1, 1); break;
    case gui::VK_DOWN: done = m_arrowMode.ApplyForward(graph, 0, 1, 1); break;
    default: break;
    }
    // A step may reach the end of a range, so the arrow keys' states are worked out again.
    UpdateKeyBar();
    return done;
}

bool ScreenModulBumpTest::OnAfterKey()
{
    UpdateTitle();
    return true;
}

utils::HookRegistration RegisterBumpTestApp()
{
    // The factory makes a new screen at each call, so the peak and the result start empty while
    // the settings live on in instrumentConfig.
    return RegisterAppScreen(APP_BUMP_TEST, [] { return std::make_unique<ScreenModulBumpTest>(); });
}
