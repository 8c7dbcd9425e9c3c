/*
 * Runs a listening session and keeps its keys, labels and notices in step with it. StartListening
 * stores a device only once it runs, and a non-null m_device is what counts as measuring. From
 * then on the timer drives the derived screen's tick, the notices and the record preview.
 * RequestStop merely asks the device to stop; OnMeasurementEnd takes the session apart and reports
 * an audio failure. The remaining methods link the record preview to the keys of the old and new
 * styles.
 */
#include "apps/ListeningScreen.hpp"

#include "engine/AudioOutput.hpp"
#include "engine/Speakers.hpp"
#include "platform/Format.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/LayerWnd.hpp"
#include "widgets/RecPreviewReader.hpp"

#include <algorithm>

namespace {

// The fast timer gives about 40 ticks a second, the normal one 8.
constexpr gui::UINT FAST_TICK_MS = 25;
constexpr gui::UINT NORMAL_TICK_MS = 125;
constexpr int LEVEL_MIN = -50;
constexpr int LEVEL_MAX = 100;

}  // namespace

ListeningScreen::ListeningScreen(bool ultrasound)
    : m_levelUp(this, &ListeningScreen::LevelUp, true),
      m_levelDown(this, &ListeningScreen::LevelDown, true),
      m_mute(this, &ListeningScreen::ToggleMute),
      m_startKey(this, &ListeningScreen::StartKey),
      m_stopKey(this, &ListeningScreen::StopKey),
      m_previewBackKey(this, &ListeningScreen::MainPageKey),
      m_ultrasound(ultrasound)
{
}

// Defined here because the header only forward-declares CNotifyWnd, and its unique_ptr needs the
// complete type to delete it.
ListeningScreen::~ListeningScreen() = default;

bool ListeningScreen::OnAfterKey()
{
    UpdateTitle();
    return true;
}

void ListeningScreen::LevelUp()
{
    GetAudioLevel().Set(GetAudioLevel().Get() + 1);
    UpdateKeyBar();
    ShowVolumeLabels();
}

void ListeningScreen::LevelDown()
{
    GetAudioLevel().Set(GetAudioLevel().Get() - 1);
    UpdateKeyBar();
    ShowVolumeLabels();
}

bool ListeningScreen::CanLevelUp() { return GetAudioLevel().Get() < LEVEL_MAX; }

bool ListeningScreen::CanLevelDown() { return GetAudioLevel().Get() > LEVEL_MIN; }

void ListeningScreen::ToggleMute()
{
    // The state is read from the speakers each time, so this class keeps no copy that could fall
    // out of step.
    bool muted = false;
    GetSpeakersMute(muted);
    SetSpeakersMute(!muted);
    UpdateKeyBar();
}

std::wstring ListeningScreen::VolumeValueText()
{
    if (GetAudioLevel().IsOverloaded()) {
        return texts::Error.Overload;
    }
    // The offset makes the shown scale start at zero: level -50 reads 0, level 0 reads 50 and
    // level 100 reads 150.
    return std::to_wstring(GetAudioLevel().Get() + 50);
}

std::wstring ListeningScreen::VolumeControlText()
{
    return std::wstring(L"\U0001F508") + L" " + VolumeValueText();
}

void ListeningScreen::ShowVolumeLabels()
{
    if (widgets::keylook::IsNewStyle() || IsRecPreviewShown()) {
        return;
    }
    widgets::ShowStaticDisplays23(texts::Stethoscope.Volume, VolumeValueText());
}

void ListeningScreen::SetListeningSoftKeys()
{
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    const widgets::KeyImages& images = widgets::GetKeyImages();
    // At either end of the range the matching arrow is disabled: at level 100 only the down key
    // stays usable.
    bar.SetKeyLabel(10, &images.down, L"", CanLevelDown(), 0);
    bar.SetKeyLabel(11, &images.up, L"", CanLevelUp(), 0);
    bar.SetKey(12, nullptr, IsMeasuring() ? &texts::Buttons.Stop : &texts::Buttons.Start, true, 0);
    bar.SetKey(13, nullptr, nullptr, false, 0);
    bar.SetKey(14, nullptr, IsSpeakersMuted() ? &texts::Stethoscope.Unmute : &texts::Stethoscope.Mute, true, 0);
    ShowVolumeLabels();
}

void ListeningScreen::StartKey()
{
    // A press that closes a notice is used up by that; listening starts only when there was none
    // to close.
    if (!CloseNotifyWnd()) {
        Start();
    }
}

void ListeningScreen::StopKey() { RequestStop(); }

bool ListeningScreen::StartListening(const std::vector<std::uint8_t>& sides, double speed, bool fastTimer)
{
    // One run at a time: a device that is still held, even one already asked to stop, refuses a
    // new start.
    if (m_device || CheckInstrumentIdle() == 0) {
        return false;
    }
    appLog.WriteFormatted(0, L"Starting meas");
    // The device stays local until Init and Start have both succeeded. Every early return
    // therefore destroys it and leaves m_device null, so a failed start never looks like a running
    // one.
    auto device = std::make_unique<AcqCoreStethoscope>(m_ultrasound);
    KM7Device::ErrorList errors;
    if (!device->Init(errors, sides)) {
        std::wstring lines;
        for (const std::wstring& line : errors) {
            lines += (lines.empty() ? L"" : L"\n") + line;
        }
        ShowOkBox(texts::Messages.Error, lines);
        return false;
    }
    device->SetPlaybackSpeed(speed);
    if (!device->Start()) {
        appLog.WriteFormatted(0, L"Listening device did not start");
        return false;
    }
    m_device = std::move(device);
    m_lastAudioError.clear();
    SetTimer(LISTENING_TIMER, fastTimer ? FAST_TICK_MS : NORMAL_TICK_MS);
    UpdateKeyBar();
    UpdateTitle();
    return true;
}

void ListeningScreen::RequestStop()
{
    if (m_device) {
        // The device is kept here, so IsMeasuring stays true until OnMeasurementEnd or
        // DropListening releases it.
        m_device->Stop();
    }
}

void ListeningScreen::StopListening() { RequestStop(); }

void ListeningScreen::OnTimer(gui::UINT id)
{
    // Other timers belong to the base class, and so does a listening tick that arrives when the
    // device is gone.
    if (id != LISTENING_TIMER || !m_device) {
        ScreenModul::OnTimer(id);
        return;
    }
    OnListeningTick();
    UpdateAudioNotice();
    if (GetRecPreview() != nullptr) {
        ReloadRecPreview();
    }
    ShowVolumeLabels();
    UpdateBufferingNotice();
}

void ListeningScreen::UpdateAudioNotice()
{
    const AudioError error = m_device ? m_device->GetAudioError() : AudioError{};
    std::wstring text;
    if (error.step != 0) {
        // The box at the end of the run says it again; meanwhile the user knows why it is silent.
        text = L"Audio Error: " + error.GetStepText();
    }
    // The derived screen is told only when the text changes, not on every tick; an error that
    // clears sends the empty text once.
    if (text != m_audioNotice) {
        m_audioNotice = text;
        ShowAudioNotice(m_audioNotice);
    }
}

void ListeningScreen::UpdateBufferingNotice()
{
    const int state = m_device ? m_device->GetPlayerDelay() : -1;
    // A negative delay means there is nothing to wait for and removes the notice; from 0 up the
    // value is shown as its percentage. The notice is made on the first such tick and reused
    // afterwards.
    if (state < 0) {
        m_bufferingNotice.reset();
        return;
    }
    if (!m_bufferingNotice) {
        m_bufferingNotice = std::make_unique<widgets::CNotifyWnd>(texts::Stethoscope.Buffering, true, true);
    }
    m_bufferingNotice->SetPercent(state);
}

void ListeningScreen::OnMeasurementEnd()
{
    if (!m_device) {
        return;
    }
    RunEndScope scope(*this);
    // Only the first scope carries on, so the teardown below is not run twice for one end.
    if (!scope.IsFirst()) {
        return;
    }
    // The played record moved on since the last tick: the strip shows where listening ended.
    ReloadRecPreview();
    KillTimer(LISTENING_TIMER);
    m_device->Stop();
    // Copied now because the device that holds the error is deleted before the box is shown.
    const AudioError error = m_device->GetAudioError();
    // The device's end (the loop thread and its watcher) is over before it goes.
    m_device.reset();
    m_bufferingNotice.reset();
    if (!m_audioNotice.empty()) {
        m_audioNotice.clear();
        ShowAudioNotice(m_audioNotice);
    }
    if (error.step != 0) {
        m_lastAudioError = L"Audio Error:\n" + error.GetStepText();
        ShowShellBox(L"", m_lastAudioError, static_cast<int>(widgets::MB_OK | widgets::MB_CANCEL));
    }
    // The device is already gone here, so the derived screen and the key bar see IsMeasuring as
    // false and the key offers Start again.
    OnListeningEnded();
    UpdateKeyBar();
    UpdateTitle();
    appLog.WriteFormatted(0, L"Meas stopped");
}

// The silent way out: unlike OnMeasurementEnd it shows no error box, does not call
// OnListeningEnded and leaves the key bar and title alone.
void ListeningScreen::DropListening()
{
    KillTimer(LISTENING_TIMER);
    DeleteProgressBar();
    if (m_device) {
        m_device->Stop();
        m_device.reset();
    }
    m_bufferingNotice.reset();
}

// ---- the record preview -----------------------------------------------------------------------------

bool ListeningScreen::HasRecordPreview() const
{
    const widgets::LayerWndRecPreview* preview = GetRecPreview();
    const widgets::RecPreviewReader* reader = preview != nullptr ? preview->GetReader() : nullptr;
    // A strip alone is not enough; its reader must exist and have the record open.
    return reader != nullptr && reader->IsRecordOpen();
}

bool ListeningScreen::ToggleRecordPreview()
{
    widgets::LayerWndRecPreview* preview = GetRecPreview();
    if (preview == nullptr) {
        return false;
    }
    preview->SetMode(!preview->IsShown(), true);
    UpdateKeyBar();
    return true;
}

void ListeningScreen::RefreshViews()
{
    if (GetRecPreview() != nullptr) {
        ReloadRecPreview();
    }
}

void ListeningScreen::OnSourceChanged()
{
    // The layout comes first because the strip may appear or vanish with the source; the reload
    // and the key labels then look at the strip that is really there.
    RelayoutViews();
    RefreshViews();
    UpdateKeyBar();
    UpdateTitle();
}

void ListeningScreen::SetRecordSoftKeys()
{
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    bar.SetKey(4, nullptr, HasRecordPreview() ? &texts::SignalSource.Record : nullptr, GetRecPreview() != nullptr, 0);
    if (IsRecPreviewShown()) {
        GetRecPreview()->UpdateKeys();
    }
}

bool ListeningScreen::SetRecordKey()
{
    if (!HasRecordPreview()) {
        return false;
    }
    // The key leads to page 1, the page SetRecordPreviewPageKeys checks for before it sets the
    // preview's keys.
    widgets::FnKeyBar::SetKey(0, &texts::SignalSource.Record, true, nullptr, PageSelector(1));
    return true;
}

bool ListeningScreen::SetRecordPreviewPageKeys()
{
    if (GetKeyPage() != 1) {
        return false;
    }
    if (!HasRecordPreview()) {
        // The record went (another source): the app's keys again (the preview page is the only
        // other page, so the next page is the first).
        NextKeyPage();
        return false;
    }
    // Clearing first keeps keys of the app's page from staying live here. Esc and Enter are set
    // after the preview's keys so that these two settings win.
    widgets::FnKeyBar::ClearKeys();
    SetPreviewKeys(GetRecPreview());
    widgets::FnKeyBar::SetKey(widgets::FnKeyBar::ESC, nullptr, true, nullptr, &m_previewBackKey);
    widgets::FnKeyBar::SetKey(widgets::FnKeyBar::ENTER, nullptr, false, nullptr, nullptr);
    return true;
}

bool ListeningScreen::PreviewArrowKey(int code)
{
    widgets::LayerWndRecPreview* preview = GetRecPreview();
    if (preview == nullptr || !IsRecPreviewShown()) {
        return false;
    }
    // An acceleration of 0 still moves one step. Only the scrolling uses the count; Up and Down
    // change one channel per press.
    const int repeat = std::max(1, GetArrowAcceleration());
    switch (code) {
    case gui::VK_LEFT: preview->ScrollBack(repeat); break;
    case gui::VK_RIGHT: preview->ScrollForward(repeat); break;
    case gui::VK_UP: preview->PreviousChannel(); break;
    case gui::VK_DOWN: preview->NextChannel(); break;
    // With the preview shown, other codes do nothing but still count as handled, since the method
    // answers true.
    default: break;
    }
    UpdateKeyBar();
    return true;
}
