/*
 * Runs the listening screen for one or two AC channels and keeps its keys, title and level display
 * in step. The shared state is m_sides, which holds a zero-based channel for each side: one entry
 * is mono, two are left and right. m_currentSide picks the entry that the channel keys change. A
 * change goes straight to the device if there is one, and otherwise waits in m_sides until Start()
 * passes it on. While listening, each tick copies the device's readings into the values window,
 * and the end of listening clears that window. CreateContent() has to load the configuration
 * before it builds the sides, and the sides before the labels and keys.
 */
#include "apps/ScreenModulStethoscope.hpp"

#include "dialogs/StethoscopeDialog.hpp"
#include "engine/Speakers.hpp"
#include "graphs/CGraphValues.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Format.hpp"
#include "shell/AppScreens.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/KeyBarLook.hpp"

#include <algorithm>

using widgets::FnKeyBar;

namespace {

// The shortcut the F9 key runs.
constexpr int STETHOSCOPE_F9_SHORTCUT = 7;
constexpr gui::UINT STETHOSCOPE_VALUES_ID = 1;

// Channels count from 0 in the code and from 1 on the screen, so channel 0 reads "AC 1".
std::wstring AcText(int channel) { return platform::FormatWide(L"%s %d", texts::MenuSensors.Ac, channel + 1); }

}  // namespace

// The order of m_assign matters: SetupKeys() puts entry i on the key labelled with channel i, so
// entry i has to assign channel i.
ScreenModulStethoscope::ScreenModulStethoscope()
    : ListeningScreen(false),
      m_assign{{{this, &ScreenModulStethoscope::Assign1}, {this, &ScreenModulStethoscope::Assign2},
                {this, &ScreenModulStethoscope::Assign3}, {this, &ScreenModulStethoscope::Assign4}}},
      m_volumePageKey(this, &ScreenModulStethoscope::KeyPageVolume),
      m_mainPageKey(this, &ScreenModulStethoscope::KeyPageMain),
      m_sideKey(this, &ScreenModulStethoscope::SideKey),
      m_settingsKey(this, &ScreenModulStethoscope::SettingsKey),
      m_escKey(this, &ScreenModulStethoscope::EscKey)
{
    // Gives the screen valid sides before CreateContent() replaces them with those of the
    // configuration.
    m_sides = {0, 1};
}

// Leave() drops the listening as well; this covers a screen that is destroyed without it.
ScreenModulStethoscope::~ScreenModulStethoscope() { DropListening(); }

std::wstring ScreenModulStethoscope::texts_Title() { return texts::Moduls.Stethoscope; }

int ScreenModulStethoscope::AcChannelCount()
{
    // Limits the instrument's count to 0..CHANNELS, so that a channel below the result is also a
    // valid index into m_readings.
    return std::clamp(GetInstrument().GetAcTotal(), 0, static_cast<int>(AcqCoreStethoscope::CHANNELS));
}

void ScreenModulStethoscope::CreateContent()
{
    ScreenModul::CreateContent();
    // The speed is for this run of the app only; stereo comes from the configuration.
    instrumentConfig.stethoscope = Tools::StethoscopeSettings{};
    // Has to follow the reset above, which would otherwise wipe the loaded stereo setting, and
    // come before BuildSides(), which reads it.
    instrumentConfig.LoadStethoscope();
    BuildSides();
    m_valuesWindow = std::make_unique<k6120::CGraphValues>();
    m_valuesWindow->SetCellCount(AcChannelCount());
    m_valuesWindow->Create(this, GetWorkRect(), STETHOSCOPE_VALUES_ID);
    UpdateSideLabel();
    PlaceValues();
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulStethoscope::Leave(int reason)
{
    (void)reason;
    // Listening goes first because its ticks and notices draw into the values window. Those
    // handlers test the pointer, so a call that comes after the reset does nothing.
    DropListening();
    if (m_valuesWindow) {
        m_valuesWindow->DestroyWindow();
        m_valuesWindow.reset();
    }
    DestroyRecPreview();
}

void ScreenModulStethoscope::BuildSides()
{
    // Starts again from the default channels, so channels picked with the keys are lost: stereo
    // gives 0 and 1, mono gives 0.
    m_sides = instrumentConfig.stethoscope.stereo ? std::vector<std::uint8_t>{0, 1} : std::vector<std::uint8_t>{0};
    // Going from stereo to mono with the right side current leaves index 1 for a list of size 1,
    // so the left side becomes current.
    if (m_currentSide >= static_cast<int>(m_sides.size())) {
        m_currentSide = 0;
    }
}

std::wstring ScreenModulStethoscope::SideLabel() const
{
    // With a single side there is nothing to tell apart, and the window gets an empty caption.
    if (m_sides.size() < 2) {
        return L"";
    }
    return m_currentSide == 0 ? texts::Stethoscope.Left : texts::Stethoscope.Right;
}

void ScreenModulStethoscope::UpdateSideLabel()
{
    if (!m_valuesWindow) {
        return;
    }
    m_valuesWindow->SetCaption(SideLabel());
    m_valuesWindow->Redraw();
}

void ScreenModulStethoscope::PlaceValues()
{
    if (m_valuesWindow) {
        PlaceGraphAndRedraw(m_valuesWindow.get(), GetWorkRect());
    }
}

void ScreenModulStethoscope::ApplyGlobalSettings()
{
    if (m_valuesWindow) {
        m_valuesWindow->Redraw();
    }
    PlaceValues();
}

std::wstring ScreenModulStethoscope::ChannelTitle() const
{
    // Sides {0, 2} give "L: AC 1, R: AC 3"; a single side {2} gives "AC 3".
    if (m_sides.size() >= 2) {
        return platform::FormatWide(L"L: %s %d, R: %s %d", texts::MenuSensors.Ac, m_sides[0] + 1, texts::MenuSensors.Ac,
                                    m_sides[1] + 1);
    }
    return m_sides.empty() ? std::wstring() : AcText(m_sides[0]);
}

void ScreenModulStethoscope::UpdateTitle()
{
    widgets::CMyStatusBar* bar = GetMainBar();
    // While a menu or a selection list is open, the bar's items are left as they are.
    if (bar == nullptr || GetMenuList() != nullptr || GetTopSelectList() != nullptr) {
        return;
    }
    bar->SetItemText(texts::Moduls.Stethoscope, 0, widgets::CMyStatusBar::TEXT_LEFT);
    if (bar->LastItemIndex() >= 1) {
        bar->SetItemText(ChannelTitle(), 1, widgets::CMyStatusBar::TEXT_LEFT);
    }
}

// ---- keys -----------------------------------------------------------------------------------------

void ScreenModulStethoscope::SetupSoftKeys()
{
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    const int channels = AcChannelCount();
    for (int i = 0; i < 4; ++i) {
        // Keys 0 to 3 stand for the four channels. With two channels, keys 2 and 3 are blank and
        // disabled.
        if (i < channels) {
            bar.SetKeyLabel(i, nullptr, AcText(i), true, 0);
        } else {
            bar.SetKey(i, nullptr, nullptr, false, 0);
        }
    }
    bar.SetKeyLabel(5, nullptr, texts::Stethoscope.Left + L" /\n" + texts::Stethoscope.Right, m_sides.size() >= 2, 0);
    // Sensors, the global menu and the main screen are out of reach while listening. The playback
    // settings stay open, because ApplySettings() can pass a change to the running device.
    const bool listening = IsMeasuring();
    bar.SetKey(6, nullptr, listening ? nullptr : &texts::Menu.Sensors, !listening, 0);
    bar.SetKey(7, nullptr, &texts::Menu.PlaybackSettings, true, 0);
    bar.SetKey(8, nullptr, listening ? nullptr : &texts::Menu.Global, !listening, 0);
    bar.SetKey(9, nullptr, listening ? nullptr : &texts::Menu.MainScreen, !listening, 0);
    // These two run last, so the keys they set replace those from above.
    SetListeningSoftKeys();
    SetRecordSoftKeys();
}

void ScreenModulStethoscope::SetupKeys()
{
    // The keys of a record preview come before the main page but not before the volume page, which
    // stays as it is until Esc leaves it.
    if (!m_volumePage && SetRecordPreviewPageKeys()) {
        return;
    }
    FnKeyBar::ClearKeys();
    const bool listening = IsMeasuring();
    if (m_volumePage) {
        // Clears keys 0 to 3 before the level control goes onto key 1; the other way round the
        // loop would remove it again.
        for (int key = 0; key <= 3; ++key) {
            FnKeyBar::SetKey(key, nullptr, false, nullptr, nullptr);
        }
        FnKeyBar::SetFnKeyWithIconText(1, VolumeControlText(), CanLevelDown(), &m_levelDown, CanLevelUp(), &m_levelUp);
        FnKeyBar::SetKey(6, IsSpeakersMuted() ? &texts::Stethoscope.Unmute : &texts::Stethoscope.Mute, true, nullptr,
                         &m_mute);
        for (int key = 7; key <= 9; ++key) {
            FnKeyBar::SetKey(key, nullptr, false, nullptr, nullptr);
        }
        FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_mainPageKey);
    } else {
        // SetRecordKey() returning true means that key 0 is already taken; otherwise it becomes
        // Start or Stop.
        if (!SetRecordKey()) {
            FnKeyBar::SetKey(0, listening ? &texts::Buttons.Stop : &texts::Buttons.Start, true, nullptr,
                             listening ? &m_stopKey : &m_startKey);
        }
        const int channels = AcChannelCount();
        for (int i = 0; i < 4; ++i) {
            // Key 0 is in use, so the channels sit one key further on: channel 2 is on key 3. A
            // channel the instrument lacks gets no handler.
            FnKeyBar::SetKeyText(1 + i, AcText(i), i < channels, nullptr, i < channels ? &m_assign[static_cast<std::size_t>(i)] : nullptr);
        }
        FnKeyBar::SetKey(5, &texts::Stethoscope.Volume, true, nullptr, &m_volumePageKey);
        FnKeyBar::SetKeyText(6, texts::Stethoscope.Left + L" /\n" + texts::Stethoscope.Right, m_sides.size() >= 2,
                             nullptr, &m_sideKey);
        const bool shortcut = IsShortcutActive(STETHOSCOPE_F9_SHORTCUT) && !listening;
        FnKeyBar::SetKeyText(7, GetShortcutText(STETHOSCOPE_F9_SHORTCUT), shortcut, nullptr,
                             shortcut ? &Handlers().shortcuts[STETHOSCOPE_F9_SHORTCUT] : nullptr);
        FnKeyBar::SetKey(8, &texts::Menu.PlaybackSettings, true, nullptr, &m_settingsKey);
        FnKeyBar::SetKey(9, &texts::MenuGlobals.MENU, !listening, nullptr, listening ? nullptr : &Handlers().mainMenu);
        FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &m_escKey);
    }
    // These keys are the same on both pages. Enter can only start here: while listening it is
    // disabled and has no handler.
    FnKeyBar::SetKey(FnKeyBar::UP, nullptr, CanLevelUp(), nullptr, &m_levelUp);
    FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, CanLevelDown(), nullptr, &m_levelDown);
    FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, false, nullptr, nullptr);
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, !listening, nullptr, listening ? nullptr : &m_startKey);
}

void ScreenModulStethoscope::KeyPageVolume()
{
    m_volumePage = true;
    UpdateKeyBar();
}

void ScreenModulStethoscope::KeyPageMain()
{
    m_volumePage = false;
    UpdateKeyBar();
}

// The handler of the Esc key on the key bar: the first press ends the listening, and the next one
// leaves the screen. OnEscapeKey() is a different path and assigns a channel.
void ScreenModulStethoscope::EscKey()
{
    if (IsMeasuring()) {
        RequestStop();
    } else {
        LeaveToHome();
    }
}

bool ScreenModulStethoscope::OpenMenu1()
{
    // In mono there is no other side; the key then does nothing but still counts as handled.
    if (m_sides.size() >= 2) {
        NextSide();
    }
    return true;
}

bool ScreenModulStethoscope::OpenMenu3()
{
    OpenPlaybackSettings();
    return true;
}

bool ScreenModulStethoscope::OnEnterKey()
{
    // A notice uses up the key press, so closing it does not also start or stop the listening.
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

// Four instrument keys pick the channel: F10 gives 0, Tab 1, Escape 2 and F2 3. Escape does so
// only when CloseNotifyAndStop() had nothing to do.
bool ScreenModulStethoscope::OnEscapeKey()
{
    if (CloseNotifyAndStop()) {
        return true;
    }
    AssignChannel(2);
    return true;
}

bool ScreenModulStethoscope::OnTabKey()
{
    AssignChannel(1);
    return true;
}

bool ScreenModulStethoscope::OnF2Key()
{
    AssignChannel(3);
    return true;
}

bool ScreenModulStethoscope::OnF10Key()
{
    AssignChannel(0);
    return true;
}

bool ScreenModulStethoscope::OnArrowKey(int code)
{
    // PreviewArrowKey() gets the arrow first, and if it takes it, the level and mute stay as they
    // are. Down has no case below, yet still counts as handled.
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

// ---- channels and sides ---------------------------------------------------------------------------

void ScreenModulStethoscope::AssignChannel(int channel)
{
    if (channel < 0 || channel >= AcChannelCount() || m_sides.empty()) {
        return;
    }
    if (m_currentSide >= static_cast<int>(m_sides.size())) {
        m_currentSide = 0;
        UpdateSideLabel();
    }
    // With the right side current, channel 2 turns {0, 1} into {0, 2}. Nothing keeps the two sides
    // from having the same channel. The narrowing cast loses nothing, because the channel was
    // checked against AcChannelCount().
    m_sides[static_cast<std::size_t>(m_currentSide)] = static_cast<std::uint8_t>(channel);
    if (AcqCoreStethoscope* device = GetDevice()) {
        device->SetSetup(m_sides);
    }
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulStethoscope::NextSide()
{
    ++m_currentSide;
    // In stereo the side goes 0, 1, 0; in mono it returns to 0 at once.
    if (m_currentSide >= static_cast<int>(m_sides.size())) {
        m_currentSide = 0;
    }
    UpdateSideLabel();
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulStethoscope::OpenPlaybackSettings()
{
    StethoscopeDialog dialog;
    dialog.SetSettings(instrumentConfig.stethoscope, GetInstrument().HasRecordModule());
    // Settings are applied only when the dialog is confirmed. The key bar and title are refreshed
    // either way.
    if (dialog.DoModal()) {
        ApplySettings(dialog.GetSettings());
    }
    UpdateKeyBar();
    UpdateTitle();
}

void ScreenModulStethoscope::ApplySettings(const Tools::StethoscopeSettings& settings)
{
    // A copy taken before the overwrite; the comparisons below need the old values.
    const Tools::StethoscopeSettings old = instrumentConfig.stethoscope;
    instrumentConfig.stethoscope = settings;
    instrumentConfig.SaveStethoscope();
    // The sides are rebuilt only when stereo changes, so that a new speed alone keeps the channels
    // the user picked.
    if (settings.stereo != old.stereo) {
        BuildSides();
        UpdateSideLabel();
        if (AcqCoreStethoscope* device = GetDevice()) {
            device->SetSetup(m_sides);
        }
    }
    if (settings.playbackSpeed != old.playbackSpeed) {
        if (AcqCoreStethoscope* device = GetDevice()) {
            device->SetPlaybackSpeed(settings.playbackSpeed);
        }
    }
    UpdateKeyBar();
    UpdateTitle();
}

// ---- listening ------------------------------------------------------------------------------------

void ScreenModulStethoscope::Start()
{
    // A start that fails leaves the keys as they are, with Start still on offer.
    if (StartListening(m_sides, instrumentConfig.stethoscope.playbackSpeed, true)) {
        UpdateKeyBar();
    }
}

void ScreenModulStethoscope::OnListeningTick()
{
    AcqCoreStethoscope* device = GetDevice();
    if (!m_valuesWindow || device == nullptr) {
        return;
    }
    device->GetChannelValues(m_readings.data(), m_readings.size());
    // Translates the device's readings into the window's own type: icpError becomes status1 and
    // overload becomes status2, with any value other than 0 counting as set.
    std::array<k6120::LevelMeterReading, AcqCoreStethoscope::CHANNELS> shown;
    for (std::size_t c = 0; c < shown.size(); ++c) {
        shown[c].value = m_readings[c].value;
        shown[c].factor = m_readings[c].factor;
        shown[c].unit = m_readings[c].unit;
        shown[c].status1 = m_readings[c].icpError != 0;
        shown[c].status2 = m_readings[c].overload != 0;
    }
    m_valuesWindow->SetValues(shown.data(), static_cast<int>(shown.size()));
    m_valuesWindow->Redraw();
}

void ScreenModulStethoscope::OnListeningEnded()
{
    if (m_valuesWindow) {
        // Clears the display so that the last levels do not look like live ones. m_readings is not
        // cleared, so GetReadings() still returns the last tick.
        m_valuesWindow->ResetValues();
        m_valuesWindow->Redraw();
    }
}

void ScreenModulStethoscope::ShowAudioNotice(const std::wstring& text)
{
    if (m_valuesWindow) {
        m_valuesWindow->SetNotice(text);
        m_valuesWindow->Redraw();
    }
}

// The lambda makes a new screen on each call. The caller has to keep the returned registration
// object.
utils::HookRegistration RegisterStethoscopeApp()
{
    return RegisterAppScreen(APP_STETHOSCOPE, [] { return std::make_unique<ScreenModulStethoscope>(); });
}
