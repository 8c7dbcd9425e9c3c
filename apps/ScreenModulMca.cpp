/*
 * Measures motor current on one or three channels and shows the result in three views. While the
 * screen is shown, the app's own sensors stand in for the first AC channels; RestoreChannels puts
 * the old ones back. A start makes a new buffer and window and may first need a detection run for
 * speed or line frequency, after which StartMeas is entered again with afterSpeed set and carries
 * the found values into that buffer. The timer and the end message both ask IsDetecting to choose
 * between EndDetection and OnMeasEnd. The buffer outlives its window, which can be made again from
 * it.
 */
#include "apps/ScreenModulMca.hpp"

#include "apps/WndMca.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "dialogs/CGraphDialog.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "instrument/ConfigRecordMapping.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "params/MeasLimits.hpp"
#include "settings/MeasSettings.hpp"
#include "settings/SpeedSourceParam.hpp"
#include "shell/AppScreens.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "units/ChannelTexts.hpp"
#include "units/ValueWithUnit.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/LayerWnd.hpp"
#include "widgets/ProgresBar.hpp"
#include "widgets/SpeedDetector.hpp"

#include <algorithm>
#include <exception>
#include <string>

using widgets::FnKeyBar;

namespace {

constexpr gui::UINT MCA_WINDOW_ID = 1;
constexpr gui::UINT MCA_POLL_MS = 125;
// The limit for the wait in OnMeasEnd, 20 seconds; the method goes on to close the engine after
// that.
constexpr std::uint32_t MCA_ENGINE_END_WAIT_MS = 20'000;
// Chooses the entry in the shared shortcut handlers; the slot on the key bar is given separately.
constexpr int MCA_F9_SHORTCUT = 7;

// The motor-current settings dialog: the measurement dialog of kind 32 without its type row,
// so the kind cannot change under the app.
class McaSettingsDialog : public CGraphDialog {
public:
    // After Setup, which shows every row again.
    void HideTypeRow() { hideTypeRow = true; }
};

// Messages of this screen go through here, so a set hook catches them and no real box opens.
void ShowBox(const std::wstring& heading, const std::wstring& message)
{
    if (const auto box = ShellMessageBoxHook().Get()) {
        box(heading, message, BOX_OK);
    } else {
        widgets::ShowMessageBox(heading, message);
    }
}

// Puts a line break before a line only when there is text already, so the message does not begin
// with an empty row.
void McaShowErrors(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines) {
        text += (text.empty() ? L"" : L"\n") + line;
    }
    ShowBox(texts::Messages.Error, text);
}

// A speed or line frequency in Hz; one that cannot be converted counts as 0.
double ToHz(const DetectedValue& value)
{
    // A value without a unit skips the conversion and ends as 0 as well, so callers can test for
    // greater than 0 to see whether they have a frequency. A speed of 1500 per minute comes back
    // as 25.
    try {
        if (value.value.HasUnit()) {
            return value.value.ConvertTo(k6120::UNIT_HZ).GetValue();
        }
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"ScreenModulMca: speed not converted: %hs", std::string(e.what()));
    }
    return 0.0;
}

// The block has general field names: rotorBars travels in motorCount2, lineFreq in motorValue1 and
// speedFreq in motorValue2. CopyRecordFrom must undo exactly this mapping, otherwise EditSettings
// would see a change the user did not make. The casts undo each other too: -1 goes in as 65535 and
// comes back as -1.
void CopyRecordInto(const Tools::McaSettings& record, k6120::McsaParam& block)
{
    block.threePhase = record.threeChannels;
    block.channel = record.ch1;
    block.channel2 = record.ch2;
    block.channel3 = record.ch3;
    block.polePairs = static_cast<std::uint16_t>(record.polePairs);
    block.motorCount2 = static_cast<std::uint16_t>(record.rotorBars);
    block.motorValue1 = record.lineFreq;
    block.motorValue2 = record.speedFreq;
}

// Fields of the record that the block does not carry, such as the sensors, are left as they are,
// so the caller has to pass a filled record.
void CopyRecordFrom(const k6120::McsaParam& block, Tools::McaSettings& record)
{
    record.threeChannels = block.threePhase;
    record.ch1 = block.channel;
    record.ch2 = block.channel2;
    record.ch3 = block.channel3;
    record.polePairs = static_cast<std::int16_t>(block.polePairs);
    record.rotorBars = static_cast<std::int16_t>(block.motorCount2);
    record.lineFreq = block.motorValue1;
    record.speedFreq = block.motorValue2;
}

// The module measures a running speed: from its speed source, its tacho (a tacho trigger switches
// the input on) or a speed the run is given.
bool ModuleGivesSpeed(const ModuleSlot& slot)
{
    const auto* source = slot.channels.speedSource.get();
    // The common source and the explicit no-speed source do not count as a source of the module's
    // own.
    const bool fromSource = source != nullptr && source->GetType() != k6120::SPEED_SOURCE_COMMON &&
                            source->GetType() != k6120::SPEED_SOURCE_NO_SPEED;
    const std::uint32_t trigger = slot.channels.trigger.trig;
    // One sign is enough. Without any of them TakeSpeedWithoutSource asks the user, since a
    // detection run would have nothing to read.
    return fromSource || trigger == 1 || trigger == 4 || slot.runBlock.fixedSpeed > 0.0f ||
           (slot.speed.valid && slot.speed.value > 0.0);
}

}  // namespace

std::wstring McaStatusHeading(std::uint32_t status)
{
    // Ignored bits are removed first. A status made up of nothing else gives an empty text, which
    // ShowResultStatus takes to mean that no box is needed.
    const std::uint32_t remaining = status & ~MCA_IGNORED_STATUS;
    return remaining == 0 ? std::wstring() : k6120::GetChannelStatusText(remaining);
}

ScreenModulMca::ScreenModulMca()
    : m_toggleCursor(this, &ScreenModulMca::ToggleCursor), m_showRotorView(this, &ScreenModulMca::ShowRotorView),
      m_showEccentricityView(this, &ScreenModulMca::ShowEccentricityView),
      m_showPowerQualityView(this, &ScreenModulMca::ShowPowerQualityView), m_startKey(this, &ScreenModulMca::StartKey),
      m_stopKey(this, &ScreenModulMca::StopKey), m_escKey(this, &ScreenModulMca::EscKey),
      m_settingsKey(this, &ScreenModulMca::SettingsKey), m_cursorLeftKey(this, &ScreenModulMca::CursorLeftKey),
      m_cursorRightKey(this, &ScreenModulMca::CursorRightKey), m_recordKey(this, &ScreenModulMca::RecordKey),
      m_recordBackKey(this, &ScreenModulMca::RecordBackKey)
{
}

ScreenModulMca::~ScreenModulMca()
{
    // The run has to end while the buffer still exists, because the engine was given a plain
    // pointer to it.
    if (GetEngine() != nullptr) {
        OnMeasEnd();
    }
    // A screen that goes without leaving (the program ends) still gives the channels back.
    RestoreChannels();
    if (m_window) {
        m_window->DestroyWindow();
        m_window.reset();
    }
    // The buffer goes after the window, which was made with a pointer to it.
    m_buffer.reset();
}

std::wstring ScreenModulMca::GetTitle() { return texts::Moduls.MCSA; }

// Gives null without a buffer and also for a buffer of another kind.
k6120::DataBufferMca* ScreenModulMca::GetBuffer() const { return dynamic_cast<k6120::DataBufferMca*>(m_buffer.get()); }

void ScreenModulMca::CreateContent()
{
    ScreenModul::CreateContent();
    // Loading comes first because the loop below takes the sensors from this record.
    instrumentConfig.LoadMca(true);
    // The current clamps take the place of the first AC channels while the app is shown.
    for (int i = 0; i < CHANNELS; ++i) {
        m_channels[static_cast<std::size_t>(i)] = Tools::ToSensorSettings(instrumentConfig.mca.sensors[static_cast<std::size_t>(i)]);
    }
    SwapInChannelSettings(m_channels.data(), m_channels.size());
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulMca::OnOpened()
{
    // With two AC channels, for example, a stored three-channel setting is switched off. This has
    // to happen before EditSettings, whose dialog is filled from the record.
    if (GetInstrument().GetAcTotal() < 3) {
        instrumentConfig.mca.threeChannels = false;
    }
    EditSettings();
}

void ScreenModulMca::RestoreChannels()
{
    // Both Leave and the destructor call this method; the check makes it harmless when no channels
    // are swapped in.
    if (!HasSwappedChannels()) {
        return;
    }
    // Edits made to those channels while the app was shown belong to the app's sensors.
    RestoreChannelSettings(m_channels.data(), m_channels.size());
    for (int i = 0; i < CHANNELS; ++i) {
        instrumentConfig.mca.sensors[static_cast<std::size_t>(i)] = Tools::ToSensorKeys(m_channels[static_cast<std::size_t>(i)]);
    }
}

void ScreenModulMca::Leave(int reason)
{
    (void)reason;
    // The run ends before the channels are given back, so it keeps the app's sensors up to its
    // end.
    if (GetEngine() != nullptr) {
        OnMeasEnd();
    }
    DeleteProgressBar();
    AcqCoreGuiUtils::Close();
    DeleteEngine();
    DestroyWindowAndPreview();
    // RestoreChannels writes the edited sensors into the record, so it has to come before SaveMca
    // or those edits would not be stored.
    RestoreChannels();
    instrumentConfig.SaveMca();
}

// ---- window ---------------------------------------------------------------------------------------

k6120::MeasSettings ScreenModulMca::MakeSettings() const
{
    // The type is set before the defaults of the kind are loaded, and the motor record is copied
    // last so that the defaults cannot overwrite it.
    k6120::MeasSettings settings;
    settings.definition.dataType = k6120::DATA_TYPE_MCSA;
    settings.definition.baseDataType = k6120::DATA_TYPE_MCSA;
    settings.definition.LoadKindDefaults();
    CopyRecordInto(instrumentConfig.mca, settings.definition.block.mcsa);
    return settings;
}

bool ScreenModulMca::CreateWindowFor(k6120::DataBuffer* buffer)
{
    auto* mca = dynamic_cast<k6120::DataBufferMca*>(buffer);
    auto window = std::make_unique<WndMca>(mca);
    // m_window is replaced only on success; a window that could not be created is destroyed here
    // and the member keeps what it had.
    if (!window->CreateView(this, GetWorkRect(), MCA_WINDOW_ID)) {
        window->DestroyWindow();
        return false;
    }
    m_window = std::move(window);
    PlaceGraphAndRedraw(m_window.get(), GetWorkRect());
    return true;
}

void ScreenModulMca::CreateWindow()
{
    // The window on the old buffer has to go before the next assignment frees that buffer, and the
    // result in it is lost with it.
    DestroyWindowAndPreview();
    const k6120::MeasSettings settings = MakeSettings();
    m_buffer = k6120::DataBuffer::CreateByType(settings.definition.dataType, 1, settings.definition);
    // Without a buffer there is no window either. StartMeas checks m_buffer again and gives up.
    if (!m_buffer) {
        return;
    }
    m_buffer->GetDefinition().content.settings = settings;
    CreateWindowFor(m_buffer.get());
}

void ScreenModulMca::DestroyWindowAndPreview()
{
    // Back to the app's own keys, since the preview these keys belong to is destroyed below.
    m_recordKeys = false;
    if (m_window) {
        m_window->DestroyWindow();
        m_window.reset();
    }
    DestroyRecPreview();
}

// ---- views ----------------------------------------------------------------------------------------

void ScreenModulMca::ShowRotorView()
{
    if (m_window) {
        m_window->ShowRotorView();
    }
    // The title comes after the switch, because GetViewWord asks the window which view it shows.
    UpdateTitle();
}

void ScreenModulMca::ShowEccentricityView()
{
    if (m_window) {
        m_window->ShowEccentricityView();
    }
    UpdateTitle();
}

void ScreenModulMca::ShowPowerQualityView()
{
    if (m_window) {
        m_window->ShowPowerQualityView();
    }
    UpdateTitle();
}

void ScreenModulMca::ToggleCursor()
{
    if (!m_window) {
        return;
    }
    // The main spectrum decides the new state for both, so the two cursors cannot end up in
    // different states.
    const bool on = !m_window->MainSpectrum().cursorShown;
    m_window->MainSpectrum().cursorShown = on;
    m_window->ChannelSpectrum().cursorShown = on;
    m_window->Refresh();
}

void ScreenModulMca::CursorLeftKey()
{
    // Moves by one step in whichever spectrum the current view shows, and stays put at the edge.
    if (m_window && m_window->GetShownSpectrum()->CanCursorLeft()) {
        m_window->GetShownSpectrum()->CursorLeftBy(1);
    }
}

void ScreenModulMca::CursorRightKey()
{
    if (m_window && m_window->GetShownSpectrum()->CanCursorRight()) {
        m_window->GetShownSpectrum()->CursorRightBy(1);
    }
}

std::wstring ScreenModulMca::GetViewWord() const
{
    if (!m_window) {
        return {};
    }
    if (m_window->IsRotorView()) {
        return texts::MCA.Rotor;
    }
    if (m_window->IsEccentricityView()) {
        return texts::MCA.Eccentricity;
    }
    if (m_window->IsPowerQualityView()) {
        return texts::MCA.PowerQuality;
    }
    return {};
}

void ScreenModulMca::UpdateTitle()
{
    widgets::CMyStatusBar* bar = GetMainBar();
    // An open menu or selection list has the title line to itself; the title is written at a later
    // call.
    if (bar == nullptr || GetMenuList() != nullptr || GetTopSelectList() != nullptr) {
        return;
    }
    bar->SetItemText(texts::Moduls.MCSA + L" " + GetViewWord(), 0, widgets::CMyStatusBar::TEXT_LEFT);
    // Other screens use the second item, the lubrication app for its channel, so it is emptied
    // here.
    if (bar->LastItemIndex() >= 1) {
        bar->SetItemText(L"", 1, widgets::CMyStatusBar::TEXT_LEFT);
    }
}

// ---- settings -------------------------------------------------------------------------------------

void ScreenModulMca::PrepareModules()
{
    Instrument& instrument = GetInstrument();
    // The reset runs first so that the modes set below are the ones that stay.
    instrument.ResetModulesRunState();
    instrument.SetModulesStartMode(0);
    instrument.SetModulesSpeedMode(0);
    instrument.SetModulesPretrigger(0);
}

void ScreenModulMca::EditSettings()
{
    // The settings stay closed during a run, because a change would destroy the window and the
    // preview under it.
    if (IsMeasuring()) {
        return;
    }
    ++m_settingsRuns;
    widgets::CMyStatusBar::SetTitle(utils::ToSingleLine(texts::Menu.MCSASettings));
    PrepareModules();
    McaSettingsDialog dialog;
    dialog.Setup(MakeSettings(), &k6120::GetMeasLimits(), false, false, false, true);
    dialog.HideTypeRow();
    if (dialog.DoModal()) {
        k6120::MeasSettings edited;
        dialog.GetSettings(edited, nullptr);
        // Settings of another kind are dropped, since their block would not hold the motor fields.
        if (edited.definition.dataType == k6120::DATA_TYPE_MCSA) {
            // The copy starts from the current record, so the sensors, which the dialog's block
            // does not carry, survive the assignment below.
            Tools::McaSettings record = instrumentConfig.mca;
            CopyRecordFrom(edited.definition.block.mcsa, record);
            // Confirming without a change keeps the window and the result in it.
            if (!(record == instrumentConfig.mca)) {
                instrumentConfig.mca = record;
                instrumentConfig.SaveMca();
                // The result on screen was measured with the old motor: it goes with the window.
                DestroyWindowAndPreview();
            }
        }
    }
    // This also runs after a cancelled dialog, so the first opening always tries to make a window.
    if (!m_window) {
        CreateWindow();
    }
    UpdateKeyBar();
    UpdateTitle();
    widgets::CMyStatusBar::HideSubBar();
}

// ---- measuring ------------------------------------------------------------------------------------

void ScreenModulMca::StartMeas(bool afterSpeed)
{
    // One measurement can pass through here twice. The first pass, with afterSpeed false, makes
    // the buffer, asks for a missing speed and may start a detection run. The second, with
    // afterSpeed true, skips those steps and starts the engine on the same buffer.
    if (IsMeasuring() || CheckBatteryLow(true)) {
        return;
    }
    appLog.WriteFormatted(0, L"Starting meas");
    UpdateTitle();
    if (!afterSpeed) {
        if (!AcqCoreGuiUtils::CheckCanStart()) {
            OnMeasEnd();
            return;
        }
        // A new buffer for each measurement, made in the first pass only: the second pass must
        // find the buffer the detection was done for.
        CreateWindow();
    }
    if (!m_buffer) {
        OnMeasEnd();
        return;
    }
    // The question comes before the detection, so a speed the user types is already in the buffer
    // when StartDetection looks at it.
    if (!afterSpeed && !TakeSpeedWithoutSource()) {
        OnMeasEnd();
        return;
    }
    if (!afterSpeed) {
        const std::vector<k6120::DataBuffer*> buffers{m_buffer.get()};
        // A true result means that this start is over for now: either a detection run is under
        // way, or it could not be done and the measurement is ended. On false nothing needs
        // detecting and the start goes straight on.
        if (StartDetection(buffers, false, false, false, k6120::ValueWithUnit())) {
            if (!IsDetecting()) {
                // Nothing to measure with: a value the user did not give, or a failed speed run.
                OnMeasEnd();
            }
            return;
        }
    }
    Instrument& instrument = GetInstrument();
    // The line frequency travels as the second speed. A value that was not detected or cannot be
    // converted arrives as 0.
    instrument.SetModulesSpeed(ToHz(GetDetectedSpeed()), false);
    instrument.SetModulesSecondSpeed(ToHz(GetDetectedLineFrequency()));
    if (afterSpeed) {
        TakeDetectedValues();
    }

    AcqCore::ErrorList errors;
    auto engine = std::make_unique<AcqCore>();
    if (!engine->Init(errors, L"", nullptr)) {
        McaShowErrors(errors);
        PrepareModules();
        OnMeasEnd();
        return;
    }
    PrepareModules();
    // The old window goes before the engine takes the buffer, and CreateWindowFor builds a new one
    // on the same buffer after AddMeas.
    if (m_window) {
        m_window->DestroyWindow();
        m_window.reset();
    }
    bool failed = false;
    int code = 0;
    AcqCore::ErrorList extra;
    if (!engine->AddMeas(m_buffer.get(), nullptr, code, errors, extra)) {
        McaShowErrors(errors);
        failed = true;
    }
    // The screen takes the engine even when AddMeas failed, so that OnMeasEnd finds it and closes
    // it like any other.
    SetEngine(std::move(engine));
    // The window comes back even after a failed add, so the screen keeps its view.
    if (CreateWindowFor(m_buffer.get())) {
        m_window->Refresh();
    }
    if (failed) {
        OnMeasEnd();
        return;
    }
    // The list is used again below; without clearing, entries left by AddMeas would show up in a
    // later error box.
    errors.clear();
    bool started = GetEngine()->EndInitialisation(errors, false);
    if (started) {
        ConfirmInstrumentMode(afterSpeed);
        std::vector<std::shared_ptr<ModuleProgressSource>> states;
        for (const auto& status : GetEngine()->GetProcessorStates()) {
            states.push_back(MakeStatusProgressSource(status));
        }
        AcqCoreGuiUtils::Open(std::move(states), false, false);
        // The countdown is kept as the screen's progress bar: OnTimer finds it there and OnMeasEnd
        // deletes it.
        ShowMeasCountDown();
        started = GetEngine()->Start(errors);
    }
    if (!started) {
        McaShowErrors(errors);
        OnMeasEnd();
        return;
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->StartTimer(false);
    }
    // The timer starts last, because OnTimer treats an engine that is not running as a finished
    // run.
    SetTimer(ENGINE_TIMER, MCA_POLL_MS);
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulMca::TakeDetectedValues()
{
    // The processor takes an unset line frequency and speed from its module slot, where neither
    // detected value is kept: the run's own settings carry them.
    k6120::McsaParam& motor = m_buffer->GetLiveSettings().block.mcsa;
    const double lineFrequency = ToHz(GetDetectedLineFrequency());
    const double speed = ToHz(GetDetectedSpeed());
    // Entered values win. With 50 in the settings a detected 49.98 is ignored; with 0 it is taken
    // over.
    if (motor.motorValue1 <= 0.0f && lineFrequency > 0.0) {
        motor.motorValue1 = static_cast<float>(lineFrequency);
    }
    if (motor.motorValue2 <= 0.0f && speed > 0.0) {
        motor.motorValue2 = static_cast<float>(speed);
    }
}

// Returns true when the start may go on and false when it must be given up: the user cancelled,
// the speed could not be converted, or it is not above 0.
bool ScreenModulMca::TakeSpeedWithoutSource()
{
    k6120::DataCellTypeParam& settings = m_buffer->GetLiveSettings();
    if (!settings.IsMotorValue2Unset()) {
        return true;
    }
    Instrument& instrument = GetInstrument();
    // At least 1, so the division below cannot be by zero. With 4 channels per module, channel 5
    // belongs to module 1.
    const std::uint32_t perModule = std::max<std::uint32_t>(instrument.GetAcPerModule(), 1);
    const ModuleSlot* slot = instrument.GetModule(settings.block.mcsa.channel / perModule);
    // A missing module also lets the start go on, as there is no slot to judge and no reason yet
    // to bother the user.
    if (slot == nullptr || ModuleGivesSpeed(*slot)) {
        return true;
    }
    appLog.WriteFormatted(0, L"ScreenModulMca: module %u has no running speed to detect, the speed is entered",
                          settings.block.mcsa.channel / perModule);
    k6120::ValueWithUnit speed;
    if (!widgets::AskSpeedOrLineFrequency(true, false, speed, true)) {
        return false;
    }
    try {
        // The speed goes into the live settings of the buffer, so it counts for this measurement
        // and is asked for again at the next one.
        settings.block.mcsa.motorValue2 = static_cast<float>(speed.ConvertTo(k6120::UNIT_HZ).GetValue());
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"ScreenModulMca: speed not converted: %hs", std::string(e.what()));
        return false;
    }
    return settings.block.mcsa.motorValue2 > 0.0f;
}

void ScreenModulMca::StopMeas()
{
    // Only asks the modules to stop; the engine is taken down later, when the timer or the end
    // message finds it no longer running.
    if (AcqCore* engine = GetEngine()) {
        engine->StopModules(false, false);
    }
}

void ScreenModulMca::OnTimer(gui::UINT id)
{
    if (id != ENGINE_TIMER) {
        ScreenModul::OnTimer(id);
        return;
    }
    if (m_window) {
        m_window->OnTimerRefresh();
    }
    if (widgets::LayerWndRecPreview* preview = GetRecPreview()) {
        preview->Refresh();
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->OnTimer();
        // A stop from the progress display takes the same way as the Stop key and leaves the
        // engine in place for now.
        if (progress->IsStopRequested() && GetEngine() != nullptr) {
            GetEngine()->StopModules(false, false);
        }
    }
    // The progress bar can be of another kind or absent; in both cases the cast gives null and the
    // tick is skipped.
    if (auto* countDown = dynamic_cast<widgets::MeasCountDownWnd*>(GetProgressBar())) {
        countDown->OnTimer();
    }
    AcqCore* engine = GetEngine();
    if (engine != nullptr && !engine->IsRunning()) {
        // The timer is stopped before the end is handled, because EndDetection can lead to a new
        // engine with its own timer, which a later KillTimer would stop.
        KillTimer(ENGINE_TIMER);
        if (IsDetecting()) {
            EndDetection();
        } else {
            OnMeasEnd();
        }
    }
}

void ScreenModulMca::OnMeasurementEnd()
{
    // An end message can come after the timer already ended the run (or the speed run handed over
    // to a new engine): it belongs to an engine that is gone.
    if (GetEngine() == nullptr || GetEngine()->IsRunning()) {
        return;
    }
    KillTimer(ENGINE_TIMER);
    if (IsDetecting()) {
        EndDetection();
    } else {
        OnMeasEnd();
    }
}

void ScreenModulMca::OnMeasEnd()
{
    // Several paths end a run and can meet here; only the first call goes past the check, so
    // nothing is closed twice.
    RunEndScope scope(*this);
    if (!scope.IsFirst()) {
        return;
    }
    KillTimer(ENGINE_TIMER);
    DeleteProgressBar();
    if (widgets::LayerWndRecPreview* preview = GetRecPreview()) {
        preview->Refresh();
    }
    if (AcqCoreGuiUtils* progress = AcqCoreGuiUtils::Get()) {
        progress->Finish();
        AcqCoreGuiUtils::Close();
    }
    // Stop, wait, close, and only then delete. Starts that fail before an engine is set come here
    // too and skip this block.
    if (AcqCore* engine = GetEngine()) {
        engine->StopModules(false, false);
        engine->WaitEnded(MCA_ENGINE_END_WAIT_MS);
        engine->Close();
    }
    DeleteEngine();
    if (m_window) {
        m_window->Refresh();
    }
    // By now the timer is off and the engine gone, so an open status box holds up no run. An
    // ending detection run shows no status, as the buffer has no result from it.
    if (!IsDetecting()) {
        ShowResultStatus();
    }
    UpdateKeyBar();
    UpdateTitle();
    appLog.WriteFormatted(0, L"Meas stopped");
}

bool ScreenModulMca::ShowResultStatus()
{
    if (!m_buffer) {
        return false;
    }
    std::uint32_t status = 0;
    {
        // The lock covers just the reading of the status. The box opens after its release, so a
        // user who takes long to answer does not block others on the buffer.
        std::lock_guard lock(m_buffer->Mutex());
        status = m_buffer->GetCurrentHeader().status;
    }
    const std::wstring heading = McaStatusHeading(status);
    if (heading.empty()) {
        return false;
    }
    m_lastStatusHeading = heading;
    ShowBox(heading, L"");
    return true;
}

// ---- keys -----------------------------------------------------------------------------------------

void ScreenModulMca::SetupSoftKeys()
{
    if (ShowNotifyKeys()) {
        return;
    }
    if (GetMenuList() != nullptr) {
        SetMenuListSoftKeys();
        return;
    }
    if (GetTopSelectList() != nullptr) {
        SetSelectListSoftKeys();
        return;
    }
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    const bool measuring = IsMeasuring();
    const bool window = m_window != nullptr;
    // These keys are cleared first because the blocks below fill them only under conditions;
    // otherwise a text from an earlier state could remain. Keys 2, 6 to 9 and 12 are set in each
    // call and need no clearing.
    for (int i : {0, 1, 3, 4, 5, 10, 11, 13, 14}) {
        bar.SetKey(i, nullptr, nullptr, false, 0);
    }
    if (window) {
        // The soft keys send F10, Tab and F2: the three views.
        bar.SetKey(0, nullptr, &texts::MCA.Rotor, true, 0);
        bar.SetKey(1, nullptr, &texts::MCA.PowerQuality, true, 0);
        bar.SetKey(3, nullptr, &texts::MCA.Ecc, m_window->HasEccentricity(), 0);
    }
    if (window) {
        widgets::BtnKeyboard::RefreshArrowIcons();
        widgets::LayerWndRecPreview* preview = GetRecPreview();
        if (preview != nullptr && preview->IsShown()) {
            preview->UpdateKeys();
        } else {
            widgets::ShowSharedDisplaysText(false);
        }
        const bool records = GetInstrument().FindRecord() != nullptr;
        // The text depends on a record in the instrument, the state on a preview, which may be
        // hidden.
        bar.SetKey(4, nullptr, records ? &texts::SignalSource.Record : nullptr, preview != nullptr, 0);
    } else {
        widgets::ShowSharedDisplaysText(false);
    }
    bar.SetKey(2, nullptr, measuring ? &texts::Buttons.Stop : &texts::Menu.MainScreen, true, 0);
    bar.SetKey(6, nullptr, measuring ? nullptr : &texts::Menu.Sensors, !measuring, 0);
    bar.SetKey(7, nullptr, measuring ? nullptr : &texts::Menu.MCSASettings, !measuring, 0);
    bar.SetKey(8, nullptr, measuring ? nullptr : &texts::Menu.Global, !measuring, 0);
    bar.SetKey(9, nullptr, measuring ? nullptr : &texts::Menu.MainScreen, !measuring, 0);
    // Start needs a window as well as an idle screen, as OnEnterKey does nothing without one.
    bar.SetKey(12, nullptr, measuring ? nullptr : &texts::Buttons.Start, window && !measuring, 0);
}

void ScreenModulMca::SetupKeys()
{
    if (ShowNotifyKeys()) {
        return;
    }
    if (GetMenuList() != nullptr) {
        SetMenuListKeys();
        return;
    }
    if (GetTopSelectList() != nullptr) {
        SetSelectListKeys(false);
        return;
    }
    FnKeyBar::ClearKeys();
    const bool measuring = IsMeasuring();
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, !measuring && m_window != nullptr, nullptr,
                     measuring ? nullptr : &m_startKey);
    FnKeyBar::SetKey(FnKeyBar::UP, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_escKey);
    // Esc is already set at this point, so it remains as the way out when no window exists.
    if (!m_window) {
        FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, false, nullptr, nullptr);
        FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, false, nullptr, nullptr);
        return;
    }
    widgets::LayerWndRecPreview* preview = GetRecPreview();
    if (m_recordKeys && preview != nullptr) {
        // The record preview's page: Esc comes back to the app's keys.
        SetPreviewKeys(preview);
        FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_recordBackKey);
        return;
    }
    // Reached with the flag set only if the preview has gone; clearing it keeps the next preview
    // from taking the keys by itself.
    m_recordKeys = false;
    FnKeyBar::SetKey(6, nullptr, false, nullptr, nullptr);
    const bool shortcut = IsShortcutActive(MCA_F9_SHORTCUT) && !measuring;
    FnKeyBar::SetKeyText(7, GetShortcutText(MCA_F9_SHORTCUT), shortcut, nullptr,
                         shortcut ? &Handlers().shortcuts[MCA_F9_SHORTCUT] : nullptr);
    FnKeyBar::SetKey(8, &texts::Menu.MCSASettings, !measuring, nullptr, measuring ? nullptr : &m_settingsKey);
    FnKeyBar::SetKey(9, &texts::MenuGlobals.MENU, !measuring, nullptr, measuring ? nullptr : &Handlers().mainMenu);
    // While a record preview is there, F2 leads to its keys, and Enter and Esc remain for start
    // and stop.
    if (preview != nullptr && GetInstrument().FindRecord() != nullptr) {
        FnKeyBar::SetKey(0, &texts::SignalSource.Record, true, nullptr, &m_recordKey);
    } else {
        FnKeyBar::SetKey(0, measuring ? &texts::Buttons.Stop : &texts::Buttons.Start, true, nullptr,
                         measuring ? &m_stopKey : &m_startKey);
    }
    FnKeyBar::SetKey(1, &texts::MCA.Rotor, true, nullptr, &m_showRotorView);
    FnKeyBar::SetKey(2, &texts::MCA.PowerQuality, true, nullptr, &m_showPowerQualityView);
    const bool ecc = m_window->HasEccentricity();
    FnKeyBar::SetKey(3, &texts::MCA.Ecc, ecc, nullptr, ecc ? &m_showEccentricityView : nullptr);
    FnKeyBar::SetKey(4, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetKey(5, &texts::Graph.Cursor, true, nullptr, &m_toggleCursor);
    k6120::CGraphSpectrum* shown = m_window->GetShownSpectrum();
    // An arrow key is live only with a visible cursor that has room to move: on the first line
    // left is off while right can stay on.
    const bool left = shown->cursorShown && shown->CanCursorLeft();
    const bool right = shown->cursorShown && shown->CanCursorRight();
    FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, left, nullptr, left ? &m_cursorLeftKey : nullptr);
    FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, right, nullptr, right ? &m_cursorRightKey : nullptr);
}

void ScreenModulMca::OnGlobalsChanged()
{
    if (m_window) {
        m_window->Refresh();
        PlaceGraphAndRedraw(m_window.get(), GetWorkRect());
    }
}

bool ScreenModulMca::OnAfterKey()
{
    UpdateTitle();
    return true;
}

bool ScreenModulMca::OpenMenu3()
{
    if (!IsMeasuring()) {
        EditSettings();
    }
    return true;
}

void ScreenModulMca::EscKey()
{
    if (IsMeasuring()) {
        StopMeas();
    } else {
        LeaveToHome();
    }
}

bool ScreenModulMca::OnEnterKey()
{
    if (CloseNotifyWnd()) {
        return true;
    }
    if (!m_window) {
        return false;
    }
    StartMeas(false);
    return true;
}

bool ScreenModulMca::OnEscapeKey()
{
    // One step for each press: a notification comes first, then a running measurement, and leaving
    // the screen comes last.
    if (CloseNotifyAndStop()) {
        return true;
    }
    if (IsMeasuring()) {
        StopMeas();
        return true;
    }
    LeaveToHome();
    return false;
}

// This handler, OnTabKey and OnF10Key answer soft keys 3, 1 and 0, so they have to match the texts
// set in SetupSoftKeys.
bool ScreenModulMca::OnF2Key()
{
    ShowEccentricityView();
    return false;
}

bool ScreenModulMca::OnTabKey()
{
    ShowPowerQualityView();
    return false;
}

bool ScreenModulMca::OnF10Key()
{
    ShowRotorView();
    return false;
}

void ScreenModulMca::RecordKey()
{
    // Without a preview the flag stays false, so a late key press cannot open an empty key page.
    m_recordKeys = GetRecPreview() != nullptr;
    UpdateKeyBar();
}

void ScreenModulMca::RecordBackKey()
{
    m_recordKeys = false;
    UpdateKeyBar();
}

void ScreenModulMca::OnSensorsChanged()
{
    OnGlobalsChanged();
    ReloadRecPreview();
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulMca::OnSourceChanged()
{
    // Another signal source may bring or take the record preview above the window.
    if (m_window) {
        // Placed again before the preview is reloaded, because the room left for the window
        // depends on whether a preview stands above it.
        PlaceGraphAndRedraw(m_window.get(), GetWorkRect());
    }
    ReloadRecPreview();
    UpdateKeyBar();
}

bool ScreenModulMca::OnF3Key()
{
    if (widgets::LayerWndRecPreview* preview = GetRecPreview()) {
        // Switches between shown and hidden; the preview object stays, so its key remains
        // available.
        preview->SetMode(!preview->IsShown(), true);
        UpdateKeyBar();
    }
    return true;
}

bool ScreenModulMca::OnArrowKey(int code)
{
    // A shown preview takes the arrows before the cursor does: left and right scroll it, up and
    // down change its channel.
    if (widgets::LayerWndRecPreview* preview = GetRecPreview(); preview != nullptr && preview->IsShown()) {
        const int repeat = std::max(1, widgets::KeyRepeatCount());
        switch (code) {
        case gui::VK_LEFT: preview->ScrollBack(repeat); break;
        case gui::VK_RIGHT: preview->ScrollForward(repeat); break;
        case gui::VK_UP: preview->PreviousChannel(); break;
        case gui::VK_DOWN: preview->NextChannel(); break;
        default: break;
        }
        UpdateKeyBar();
        return true;
    }
    // Without a shown preview left and right move the cursor, and up and down do nothing but still
    // count as handled.
    if (code == gui::VK_LEFT) {
        CursorLeftKey();
    } else if (code == gui::VK_RIGHT) {
        CursorRightKey();
    }
    return true;
}

utils::HookRegistration RegisterMcaApp()
{
    // Each opening of the app gets a new screen from this factory, so no state is carried over in
    // the object.
    return RegisterAppScreen(APP_MCA, [] { return std::make_unique<ScreenModulMca>(); });
}
