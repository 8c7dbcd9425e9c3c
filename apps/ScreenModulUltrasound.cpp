/*
 * Listens to the ultrasound band on AC 1 and shows it as level bars over a time waveform. Opening
 * the screen swaps the ultrasound sensor's settings into AC 1, and leaving swaps the former ones
 * back and keeps any edits for the ultrasound sensor. While listening, each tick copies the
 * device's result into m_values, hands a reading to the bars and passes the band samples to
 * TakeBlock, which fills the buffer the waveform graph reads. The buffer lives as long as the
 * screen, while both displays come and go with CreateContent and Leave, so the methods test them
 * for null.
 */
#include "apps/ScreenModulUltrasound.hpp"

#include "buffers/BlockHeader.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "dialogs/UltrasoundDlg.hpp"
#include "engine/Speakers.hpp"
#include "graphs/CGraphTime.hpp"
#include "graphs/CGraphUltrasound.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "units/Unit.hpp"
#include "instrument/ConfigRecordMapping.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "shell/AppScreens.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/LayerWnd.hpp"

#include <algorithm>
#include <cmath>

using widgets::FnKeyBar;

namespace {

constexpr int ULTRASOUND_F9_SHORTCUT = 7;
// Child window identifier of the level display.
constexpr gui::UINT LEVEL_ID = 1;
// The first range after a start or an automatic scaling leaves room for louder blocks.
constexpr double FIRST_RANGE_FACTOR = 3.0;

// The band's collected signal and the rate the listener measures it at.
constexpr std::int32_t WAVE_SAMPLES = static_cast<std::int32_t>(UltrasoundDemodulator::COLLECT_SAMPLES);
constexpr float WAVE_RATE = 196608.0f;

// The waveform's time buffer: the default time measurement of AC 1 in Pa, as long as the
// listener's collected band signal.
std::unique_ptr<k6120::DataBuffer> MakeWaveBuffer()
{
    k6120::DataCellTypeParam definition;
    definition.dataType = k6120::DATA_TYPE_TIME;
    definition.baseDataType = k6120::DATA_TYPE_TIME;
    // The defaults are loaded before the fields below are set, since loading them later would
    // overwrite the channel, unit, length and band chosen here.
    definition.LoadKindDefaults();
    definition.block.time.channel = 0;
    definition.block.time.unit = k6120::Unit(k6120::UNIT_ID_PASCAL, k6120::PREFIX_NONE);
    definition.block.time.numSamples = WAVE_SAMPLES;
    definition.block.time.fs = WAVE_RATE;
    // The band the listener takes out of the signal.
    definition.block.time.highpass = static_cast<float>(UltrasoundDemodulator::HIGH_PASS_HZ);
    definition.block.time.lowpass = static_cast<float>(UltrasoundDemodulator::LOW_PASS_HZ);
    auto buffer = k6120::DataBuffer::CreateByType(k6120::DATA_TYPE_TIME, 1, definition);
    // The live settings are the ones TakeBlock later adjusts to the length and rate of each block,
    // so they start out equal to the definition.
    buffer->GetLiveSettings() = definition;
    buffer->GetDefinition().id = static_cast<std::uint32_t>(k6120::DATA_TYPE_TIME);
    return buffer;
}

// Largest absolute value of the samples, so -0.4 among values up to 0.3 gives 0.4. Infinities and
// NaN are skipped, as one of them would otherwise spoil the range of the whole trace. An empty
// block gives 0.
double PeakOf(const std::vector<double>& samples)
{
    double peak = 0.0;
    for (double v : samples) {
        if (std::isfinite(v)) {
            peak = std::max(peak, std::fabs(v));
        }
    }
    return peak;
}

}  // namespace

// ---- the screen -----------------------------------------------------------------------------------

ScreenModulUltrasound::ScreenModulUltrasound()
    : ListeningScreen(true),
      m_escKey(this, &ScreenModulUltrasound::EscKey),
      m_autoScaleKey(this, &ScreenModulUltrasound::AutoScaleKey),
      m_settingsKey(this, &ScreenModulUltrasound::SettingsKey)
{
    m_values.levelFactor = 0.001;
    // Made here and not in CreateContent, so the buffer is ready before any graph is built on it
    // and outlasts the graph that Leave destroys.
    m_waveBuffer = MakeWaveBuffer();
}

ScreenModulUltrasound::~ScreenModulUltrasound()
{
    // Listening ends before the graph and buffer go, so no tick can reach a half-destroyed screen.
    DropListening();
    // The graph reads the buffer: it goes first.
    m_waveGraph.reset();
    // A screen that goes without leaving (the program ends) still gives AC 1 back.
    if (HasSwappedChannels()) {
        // Restoring comes before the conversion: it leaves the settings last in use on AC 1 in
        // m_sensor, and those are what the configuration must receive.
        RestoreChannelSettings(&m_sensor, 1);
        instrumentConfig.ultrasound.sensor = Tools::ToSensorKeys(m_sensor);
    }
}

std::wstring ScreenModulUltrasound::GetTitle() { return texts::Moduls.Ultrasound; }

// Turns the configured limits into the ends of the bar. Limits of 20 and 80 pass through
// unchanged, while 40 and 40 span nothing and are replaced by the pair a default-constructed
// settings record holds.
void ScreenModulUltrasound::BarScale(int dbMin, int dbMax, double& low, double& high)
{
    low = dbMin;
    high = dbMax;
    if (dbMin == dbMax) {
        // A bar over no range cannot place a level: the default limits instead.
        const Tools::UltrasoundSettings defaults;
        low = defaults.dbMin;
        high = defaults.dbMax;
    }
}

// Needs the level display, so CreateContent calls it only after making the display. The settings
// dialog calls it again when a limit changes.
void ScreenModulUltrasound::ApplyScale()
{
    if (!m_levelDisplay) {
        return;
    }
    double low = 0.0;
    double high = 0.0;
    BarScale(instrumentConfig.ultrasound.dbMin, instrumentConfig.ultrasound.dbMax, low, high);
    m_levelDisplay->SetScales(low, high);
}

void ScreenModulUltrasound::CreateContent()
{
    ScreenModul::CreateContent();
    m_levelDisplay = std::make_unique<k6120::CGraphUltrasound>();
    m_levelDisplay->Create(this, GetWorkRect(), LEVEL_ID);
    ApplyScale();
    m_waveGraph = std::make_unique<k6120::CGraphTime>();
    // The band alone: no cursor line, no graph number, no count of a single average.
    m_waveGraph->cursorShown = false;
    m_waveGraph->titlePrefixShown = false;
    m_waveGraph->averagingShown = false;
    // The graph keeps using the buffer it is given here, which therefore has to outlive it. If the
    // graph cannot be made the pointer is cleared, and the screen goes on with the level bars
    // alone.
    if (m_waveGraph->Create(this, m_waveBuffer.get())) {
        m_waveGraph->Init();
    } else {
        m_waveGraph.reset();
    }
    Relayout();
    // The ultrasound sensor takes the place of AC 1 while the app is open.
    m_sensor = Tools::ToSensorSettings(instrumentConfig.ultrasound.sensor);
    // m_sensor must hold the configured ultrasound sensor before the swap, because the swap puts
    // its content in place on AC 1.
    SwapInChannelSettings(&m_sensor, 1);
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulUltrasound::Leave(int reason)
{
    (void)reason;
    // The flag keeps the swap and its undoing in pairs: once the settings are restored here, the
    // destructor finds nothing left to give back.
    if (HasSwappedChannels()) {
        // Edits made in the sensor menu while in the app belong to the ultrasound sensor.
        RestoreChannelSettings(&m_sensor, 1);
        instrumentConfig.ultrasound.sensor = Tools::ToSensorKeys(m_sensor);
    }
    DropListening();
    if (m_levelDisplay) {
        // The window is destroyed before its object is released. The same order holds for the
        // waveform graph below.
        m_levelDisplay->DestroyWindow();
        m_levelDisplay.reset();
    }
    if (m_waveGraph) {
        m_waveGraph->DestroyWindow();
        m_waveGraph.reset();
    }
    DestroyRecPreview();
}

// Splits the work area between bars and waveform. The bars get their preferred height but at most
// two thirds of what is left under the preview strip: with 300 pixels left and 240 preferred they
// get 200, and the waveform takes the lower 100. Without a waveform graph the lower part stays
// unused.
void ScreenModulUltrasound::Relayout()
{
    if (!m_levelDisplay) {
        return;
    }
    gui::Rect work = GetWorkRect();
    // The preview strip of a played record takes the top of the work area.
    PlaceGraph(m_levelDisplay.get(), work);
    if (const widgets::LayerWndRecPreview* preview = GetRecPreview()) {
        work.top = preview->NormalRect().bottom;
    }
    const int levelHeight = std::min(m_levelDisplay->GetPreferredHeight(), (work.bottom - work.top) * 2 / 3);
    m_levelDisplay->Move({work.left, work.top, work.right, work.top + levelHeight}, true);
    m_levelDisplay->Redraw();
    if (m_waveGraph) {
        m_waveGraph->ShowAt({work.left, work.top + levelHeight, work.right, work.bottom}, 0);
        m_waveGraph->Refresh();
    }
}

void ScreenModulUltrasound::ApplyGlobalSettings()
{
    if (m_levelDisplay) {
        m_levelDisplay->Redraw();
    }
    Relayout();
}

void ScreenModulUltrasound::UpdateTitle()
{
    widgets::CMyStatusBar* bar = GetMainBar();
    // An open menu or selection list has the header for itself, so the title is not written over
    // it.
    if (bar == nullptr || GetMenuList() != nullptr || GetTopSelectList() != nullptr) {
        return;
    }
    bar->SetItemText(texts::Moduls.Ultrasound, 0, widgets::CMyStatusBar::TEXT_LEFT);
    // The second header item is emptied only where the bar has one, which clears text another
    // screen may have left there.
    if (bar->LastItemIndex() >= 1) {
        bar->SetItemText(L"", 1, widgets::CMyStatusBar::TEXT_LEFT);
    }
}

// ---- keys -----------------------------------------------------------------------------------------

void ScreenModulUltrasound::SetupSoftKeys()
{
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    const bool listening = IsMeasuring();
    bar.SetKey(0, nullptr, nullptr, false, 0);
    bar.SetKey(1, nullptr, nullptr, false, 0);
    bar.SetKey(2, nullptr, &texts::Menu.MainScreen, !listening, 0);
    // Scaling is offered while listening and also afterwards, as long as samples are held, because
    // AutoScale can rescale a stopped trace. SetupKeys uses the same condition, and the two must
    // agree.
    const bool canScale = !m_wave.empty() || listening;
    bar.SetKey(3, nullptr, canScale ? &texts::Ultrasound.AutoScaleBtn : nullptr, canScale, 0);
    bar.SetKey(5, nullptr, nullptr, false, 0);
    bar.SetKey(6, nullptr, listening ? nullptr : &texts::Menu.Sensors, !listening, 0);
    bar.SetKey(7, nullptr, listening ? nullptr : &texts::Ultrasound.UltrasoundSettings, !listening, 0);
    bar.SetKey(8, nullptr, listening ? nullptr : &texts::Menu.Global, !listening, 0);
    bar.SetKey(9, nullptr, listening ? nullptr : &texts::Menu.MainScreen, !listening, 0);
    SetListeningSoftKeys();
    SetRecordSoftKeys();
}

void ScreenModulUltrasound::SetupKeys()
{
    // While the record preview's own key page is up it owns the whole key bar, so none of the keys
    // below may be set.
    if (SetRecordPreviewPageKeys()) {
        return;
    }
    FnKeyBar::ClearKeys();
    const bool listening = IsMeasuring();
    // The first key belongs to a record when there is one to offer. Otherwise it starts or stops
    // listening.
    if (!SetRecordKey()) {
        FnKeyBar::SetKey(0, listening ? &texts::Buttons.Stop : &texts::Buttons.Start, true, nullptr,
                         listening ? &m_stopKey : &m_startKey);
    }
    const bool canScale = !m_wave.empty() || listening;
    FnKeyBar::SetKey(1, &texts::Ultrasound.AutoScaleBtn, canScale, nullptr, canScale ? &m_autoScaleKey : nullptr);
    FnKeyBar::SetFnKeyWithIconText(1, VolumeControlText(), CanLevelDown(), &m_levelDown, CanLevelUp(), &m_levelUp);
    FnKeyBar::SetKey(6, IsSpeakersMuted() ? &texts::Stethoscope.Unmute : &texts::Stethoscope.Mute, true, nullptr,
                     &m_mute);
    const bool shortcut = IsShortcutActive(ULTRASOUND_F9_SHORTCUT) && !listening;
    FnKeyBar::SetKeyText(7, GetShortcutText(ULTRASOUND_F9_SHORTCUT), shortcut, nullptr,
                         shortcut ? &Handlers().shortcuts[ULTRASOUND_F9_SHORTCUT] : nullptr);
    FnKeyBar::SetKey(8, &texts::Ultrasound.UltrasoundSettings, !listening, nullptr, listening ? nullptr : &m_settingsKey);
    FnKeyBar::SetKey(9, &texts::MenuGlobals.MENU, !listening, nullptr, listening ? nullptr : &Handlers().mainMenu);
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_escKey);
    for (int key : {FnKeyBar::UP, FnKeyBar::LEFT, FnKeyBar::RIGHT, FnKeyBar::DOWN}) {
        FnKeyBar::SetKey(key, nullptr, false, nullptr, nullptr);
    }
    // Enter has no handler in the key bar while listening, but OnEnterKey still stops the run
    // then.
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, !listening, nullptr, listening ? nullptr : &m_startKey);
}

void ScreenModulUltrasound::EscKey()
{
    if (IsMeasuring()) {
        RequestStop();
    } else {
        LeaveToHome();
    }
}

bool ScreenModulUltrasound::OpenMenu3()
{
    if (!IsMeasuring()) {
        OpenUltrasoundSettings();
    }
    return true;
}

bool ScreenModulUltrasound::OnEnterKey()
{
    // A press that closes a notice is used up by that and does not also start or stop listening.
    if (CloseNotifyWnd()) {
        return true;
    }
    if (IsMeasuring()) {
        RequestStop();
    } else {
        Start();
    }
    return true;
}

bool ScreenModulUltrasound::OnEscapeKey()
{
    // Closing a notice or stopping comes first. If listening is still on after that, the key is
    // consumed without leaving the screen.
    if (CloseNotifyAndStop()) {
        return true;
    }
    if (!IsMeasuring()) {
        LeaveToHome();
    }
    return true;
}

bool ScreenModulUltrasound::OnF2Key()
{
    AutoScale();
    return true;
}

bool ScreenModulUltrasound::OnArrowKey(int code)
{
    // The record preview has first claim on the arrows. Only those it does not take reach the
    // speaker volume and mute.
    if (PreviewArrowKey(code)) {
        return true;
    }
    switch (code) {
    case gui::VK_RIGHT: LevelDown(); break;
    case gui::VK_LEFT: LevelUp(); break;
    case gui::VK_UP: ToggleMute(); break;
    default: break;
    }
    return true;
}

void ScreenModulUltrasound::RefreshViews()
{
    ListeningScreen::RefreshViews();
    Instrument& instrument = GetInstrument();
    std::size_t index = 0;
    // Without a hardware module there are no AC 1 settings to read, so the ultrasound sensor keeps
    // its last values.
    if (!instrument.FindHwModule(index)) {
        return;
    }
    if (const ModuleSlot* slot = instrument.GetModule(index)) {
        m_sensor = slot->channels.acSensors[0];
        instrumentConfig.ultrasound.sensor = Tools::ToSensorKeys(m_sensor);
    }
}

// ---- settings -------------------------------------------------------------------------------------

void ScreenModulUltrasound::OpenUltrasoundSettings()
{
    UltrasoundDlg dialog;
    // The dialog works on a copy, so cancelling changes nothing. On confirmation only the two
    // limits are taken back, which leaves the sensor in the configuration alone.
    dialog.settings = instrumentConfig.ultrasound;
    if (dialog.DoModal()) {
        const bool changed = dialog.settings.dbMin != instrumentConfig.ultrasound.dbMin ||
                             dialog.settings.dbMax != instrumentConfig.ultrasound.dbMax;
        instrumentConfig.ultrasound.dbMin = dialog.settings.dbMin;
        instrumentConfig.ultrasound.dbMax = dialog.settings.dbMax;
        if (changed) {
            // A failed write is only logged: the new limits are already in the configuration in
            // memory and still take effect on the bars below.
            if (!instrumentConfig.SaveUltrasound()) {
                appLog.WriteFormatted(0, L"ScreenModulUltrasound: the dB limits were not written to the configuration");
            }
            ApplyScale();
            if (m_levelDisplay) {
                m_levelDisplay->Redraw();
            }
        }
    }
    UpdateKeyBar();
    UpdateTitle();
}

// ---- listening ------------------------------------------------------------------------------------

double ScreenModulUltrasound::TakeBlock(const std::vector<double>& samples, double rate)
{
    m_wave = samples;
    double c = PeakOf(samples);
    if (!m_firstScaleDone) {
        c *= FIRST_RANGE_FACTOR;
        m_firstScaleDone = true;
    }
    m_waveRange = c;
    if (m_waveBuffer) {
        k6120::DataCellTypeParam& settings = m_waveBuffer->GetLiveSettings();
        if (rate > 0.0) {
            settings.block.time.fs = static_cast<float>(rate);
        }
        const auto n = static_cast<std::int32_t>(samples.size());
        // An empty block still declares one sample, so the settings never describe a measurement
        // of no length. The array itself is sized to the true count.
        settings.block.time.numSamples = std::max(n, 1);
        m_waveBuffer->Resize(n);
        if (double* target = m_waveBuffer->GetMainArray(); target != nullptr && n > 0) {
            std::copy(samples.begin(), samples.end(), target);
        }
        k6120::BlockHeader header;
        header.lineCount = n;
        header.averages = 1;
        m_waveBuffer->SetBlockHeader(header, false, false);
        // Recomputing has to precede the limits set below, otherwise the derived extremes would
        // replace the chosen range.
        m_waveBuffer->Recompute();
        // The value axis spans the stored range, not the block's own extremes.
        if (auto* time = dynamic_cast<k6120::DataBufferTime*>(m_waveBuffer.get())) {
            time->Arrays().minimum = -c;
            time->Arrays().maximum = c;
        }
    }
    if (m_waveGraph) {
        m_waveGraph->Refresh();
    }
    return m_waveRange;
}

// Empties the samples, the range and the buffer together, so the graph cannot show a trace that
// m_wave no longer holds. With m_wave empty the scaling key is also off until listening begins.
void ScreenModulUltrasound::ClearWave()
{
    m_wave.clear();
    m_waveRange = 0.0;
    if (m_waveBuffer) {
        m_waveBuffer->Clear();
    }
    if (m_waveGraph) {
        m_waveGraph->ResetOrdinateScale();
        m_waveGraph->Refresh();
    }
}

void ScreenModulUltrasound::AutoScale()
{
    // Clearing the flag makes the next block count as a first one. If samples are held they are
    // that block: a held peak of 0.5 gives a range of 1.5 at once, and the next live block is back
    // to its own peak.
    m_firstScaleDone = false;
    if (m_waveGraph) {
        m_waveGraph->ResetOrdinateScale();
    }
    if (!m_wave.empty()) {
        // TakeBlock assigns its argument to m_wave, so it gets a copy and not a reference to the
        // very member it overwrites. With no rate passed, the sample rate already shown is kept.
        const std::vector<double> held = m_wave;
        TakeBlock(held);
    }
}

void ScreenModulUltrasound::Start()
{
    if (IsMeasuring()) {
        return;
    }
    if (m_levelDisplay) {
        m_levelDisplay->ResetReading();
        m_levelDisplay->Redraw();
    }
    // The old trace and reading go before the start is tried, so a failed start leaves empty
    // displays and not results of an earlier run.
    ClearWave();
    if (StartListening({0}, 1.0, false)) {
        m_firstScaleDone = false;
    }
    UpdateKeyBar();
}

void ScreenModulUltrasound::OnListeningTick()
{
    AcqCoreStethoscope* device = GetDevice();
    if (m_levelDisplay && device != nullptr) {
        // The result is fetched into a member, because the samples in it are used again below for
        // the waveform.
        device->GetResult(m_values);
        k6120::UltrasoundReading reading;
        reading.level = m_values.level;
        reading.shockFactor = m_values.crestFactor;
        reading.overload = m_values.overload != 0;
        reading.icpError = m_values.icpError != 0;
        // The level is judged against this reference, which cannot be zero or negative. In that
        // case the value set in the constructor is used.
        reading.reference = m_values.levelFactor > 0.0 ? m_values.levelFactor : 0.001;
        reading.histories = m_values.vectors;
        m_levelDisplay->SetReading(reading);
        m_levelDisplay->Redraw();
    }
    // Until the device has delivered samples the waveform is left as it is, so an empty block does
    // not use up the wide first range.
    if (!m_values.vectors[0].empty()) {
        TakeBlock(m_values.vectors[0], m_values.sampleRate);
    }
}

void ScreenModulUltrasound::OnListeningEnded()
{
    if (m_levelDisplay) {
        m_levelDisplay->Redraw();
    }
}

void ScreenModulUltrasound::ShowAudioNotice(const std::wstring& text)
{
    if (m_levelDisplay) {
        m_levelDisplay->SetNotice(text);
        m_levelDisplay->Redraw();
    }
}

utils::HookRegistration RegisterUltrasoundApp()
{
    // The factory builds a new screen each time it is called, so no trace or scale carries over
    // from an earlier one. The sensor and limits do, through instrumentConfig.
    return RegisterAppScreen(APP_ULTRASOUND, [] { return std::make_unique<ScreenModulUltrasound>(); });
}
