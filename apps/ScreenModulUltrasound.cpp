#include "apps/ScreenModulUltrasound.hpp"

#include "dialogs/UltrasoundDlg.hpp"
#include "engine/Speakers.hpp"
#include "graphs/CGraphUltrasound.hpp"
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

constexpr int F9_SHORTCUT = 7;
constexpr gui::UINT LEVEL_ID = 1;
constexpr gui::UINT WAVE_ID = 2;
// The first range after a start or an automatic scaling leaves room for louder blocks.
constexpr double FIRST_RANGE_FACTOR = 3.0;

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

// ---- the waveform ---------------------------------------------------------------------------------

void UltrasoundWaveView::SetSamples(const std::vector<double>& samples, double range)
{
    m_samples = samples;
    m_range = range;
}

void UltrasoundWaveView::Clear()
{
    m_samples.clear();
    m_range = 0.0;
}

void UltrasoundWaveView::Draw(gui::Dc& dc)
{
    widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    const gui::Rect r = ClientRectangle();
    dc.FillRect(r, m.graphBrushes.background);
    const int middle = (r.top + r.bottom) / 2;
    dc.Select(gui::Pen::Solid(m.Signal(0).colour));
    dc.MoveTo({r.left, middle});
    dc.LineTo({r.right, middle});
    const int n = static_cast<int>(m_samples.size());
    if (n < 2 || !(m_range > 0.0) || r.right - r.left < 2) {
        return;
    }
    const double half = (r.bottom - r.top - 2) / 2.0;
    const int width = r.right - r.left;
    std::vector<gui::Point> points;
    points.reserve(static_cast<std::size_t>(std::min(n, 2 * width)));
    // Every pixel column shows the smallest and largest sample that falls on it.
    for (int x = 0; x < width; ++x) {
        const int from = static_cast<int>(static_cast<long long>(x) * n / width);
        const int to = std::max(from + 1, static_cast<int>(static_cast<long long>(x + 1) * n / width));
        double low = m_samples[static_cast<std::size_t>(from)];
        double high = low;
        for (int i = from; i < to && i < n; ++i) {
            low = std::min(low, m_samples[static_cast<std::size_t>(i)]);
            high = std::max(high, m_samples[static_cast<std::size_t>(i)]);
        }
        const auto y = [&](double v) {
            const double c = std::clamp(v / m_range, -1.0, 1.0);
            return middle - static_cast<int>(std::lround(c * half));
        };
        points.push_back({r.left + x, y(high)});
        points.push_back({r.left + x, y(low)});
    }
    dc.Select(gui::Pen::Solid(m.Signal(1).colour));
    dc.Polyline(points);
}

// ---- the screen -----------------------------------------------------------------------------------

ScreenModulUltrasound::ScreenModulUltrasound()
    : ListeningScreen(true),
      m_escKey(this, &ScreenModulUltrasound::EscKey),
      m_autoScaleKey(this, &ScreenModulUltrasound::AutoScaleKey),
      m_settingsKey(this, &ScreenModulUltrasound::SettingsKey)
{
    m_values.levelFactor = 0.001;
}

ScreenModulUltrasound::~ScreenModulUltrasound()
{
    DropListening();
    // A screen that goes without leaving (the program ends) still gives AC 1 back.
    if (HasSwappedChannels()) {
        RestoreChannelSettings(&m_sensor, 1);
        instrumentConfig.ultrasound.sensor = Tools::ToSensorKeys(m_sensor);
    }
}

std::wstring ScreenModulUltrasound::GetTitle() { return texts::Moduls.Ultrasound; }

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
    m_waveView = std::make_unique<UltrasoundWaveView>();
    m_waveView->Create(this, GetWorkRect(), WAVE_ID);
    Relayout();
    // The ultrasound sensor takes the place of AC 1 while the app is open.
    m_sensor = Tools::ToSensorSettings(instrumentConfig.ultrasound.sensor);
    SwapInChannelSettings(&m_sensor, 1);
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulUltrasound::Leave(int reason)
{
    (void)reason;
    if (HasSwappedChannels()) {
        // Edits made in the sensor menu while in the app belong to the ultrasound sensor.
        RestoreChannelSettings(&m_sensor, 1);
        instrumentConfig.ultrasound.sensor = Tools::ToSensorKeys(m_sensor);
    }
    DropListening();
    if (m_levelDisplay) {
        m_levelDisplay->DestroyWindow();
        m_levelDisplay.reset();
    }
    if (m_waveView) {
        m_waveView->DestroyWindow();
        m_waveView.reset();
    }
    DestroyRecPreview();
}

void ScreenModulUltrasound::Relayout()
{
    if (!m_levelDisplay || !m_waveView) {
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
    m_waveView->Move({work.left, work.top + levelHeight, work.right, work.bottom}, true);
    m_waveView->Redraw();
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
    if (bar == nullptr || GetMenuList() != nullptr || GetTopSelectList() != nullptr) {
        return;
    }
    bar->SetItemText(texts::Moduls.Ultrasound, 0, widgets::CMyStatusBar::TEXT_LEFT);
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
    if (SetRecordPreviewPageKeys()) {
        return;
    }
    FnKeyBar::ClearKeys();
    const bool listening = IsMeasuring();
    if (!SetRecordKey()) {
        FnKeyBar::SetKey(0, listening ? &texts::Buttons.Stop : &texts::Buttons.Start, true, nullptr,
                         listening ? &m_stopKey : &m_startKey);
    }
    const bool canScale = !m_wave.empty() || listening;
    FnKeyBar::SetKey(1, &texts::Ultrasound.AutoScaleBtn, canScale, nullptr, canScale ? &m_autoScaleKey : nullptr);
    FnKeyBar::SetFnKeyWithIconText(1, VolumeControlText(), CanLevelDown(), &m_levelDown, CanLevelUp(), &m_levelUp);
    FnKeyBar::SetKey(6, IsSpeakersMuted() ? &texts::Stethoscope.Unmute : &texts::Stethoscope.Mute, true, nullptr,
                     &m_mute);
    const bool shortcut = IsShortcutActive(F9_SHORTCUT) && !listening;
    FnKeyBar::SetKeyText(7, GetShortcutText(F9_SHORTCUT), shortcut, nullptr,
                         shortcut ? &Handlers().shortcuts[F9_SHORTCUT] : nullptr);
    FnKeyBar::SetKey(8, &texts::Ultrasound.UltrasoundSettings, !listening, nullptr, listening ? nullptr : &m_settingsKey);
    FnKeyBar::SetKey(9, &texts::MenuGlobals.MENU, !listening, nullptr, listening ? nullptr : &Handlers().mainMenu);
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_escKey);
    for (int key : {FnKeyBar::UP, FnKeyBar::LEFT, FnKeyBar::RIGHT, FnKeyBar::DOWN}) {
        FnKeyBar::SetKey(key, nullptr, false, nullptr, nullptr);
    }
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
    dialog.settings = instrumentConfig.ultrasound;
    if (dialog.DoModal()) {
        const bool changed = dialog.settings.dbMin != instrumentConfig.ultrasound.dbMin ||
                             dialog.settings.dbMax != instrumentConfig.ultrasound.dbMax;
        instrumentConfig.ultrasound.dbMin = dialog.settings.dbMin;
        instrumentConfig.ultrasound.dbMax = dialog.settings.dbMax;
        if (changed) {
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

double ScreenModulUltrasound::TakeBlock(const std::vector<double>& samples)
{
    m_wave = samples;
    double c = PeakOf(samples);
    if (!m_firstScaleDone) {
        c *= FIRST_RANGE_FACTOR;
        m_firstScaleDone = true;
    }
    m_waveRange = c;
    if (m_waveView) {
        m_waveView->SetSamples(m_wave, m_waveRange);
        m_waveView->Redraw();
    }
    return m_waveRange;
}

void ScreenModulUltrasound::AutoScale()
{
    m_firstScaleDone = false;
    if (!m_wave.empty()) {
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
    m_wave.clear();
    m_waveRange = 0.0;
    if (m_waveView) {
        m_waveView->Clear();
        m_waveView->Redraw();
    }
    if (StartListening({0}, 1.0, false)) {
        m_firstScaleDone = false;
    }
    UpdateKeyBar();
}

void ScreenModulUltrasound::OnListeningTick()
{
    AcqCoreStethoscope* device = GetDevice();
    if (m_levelDisplay && device != nullptr) {
        device->GetResult(m_values);
        k6120::UltrasoundReading reading;
        reading.level = m_values.level;
        reading.shockFactor = m_values.crestFactor;
        reading.overload = m_values.overload != 0;
        reading.icpError = m_values.icpError != 0;
        reading.reference = m_values.levelFactor > 0.0 ? m_values.levelFactor : 0.001;
        reading.histories = m_values.vectors;
        m_levelDisplay->SetReading(reading);
        m_levelDisplay->Redraw();
    }
    if (!m_values.vectors[0].empty()) {
        TakeBlock(m_values.vectors[0]);
    }
}

void ScreenModulUltrasound::OnListeningEnded()
{
    if (m_levelDisplay) {
        m_levelDisplay->Redraw();
    }
}

utils::HookRegistration RegisterUltrasoundApp()
{
    return RegisterAppScreen(APP_ULTRASOUND, [] { return std::make_unique<ScreenModulUltrasound>(); });
}
