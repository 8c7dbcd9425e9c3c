#pragma once

#include "engine/AcqCoreStethoscope.hpp"
#include "shell/ScreenModul.hpp"
#include "widgets/Ftion.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace widgets {
class CNotifyWnd;
}

// What the listening apps (stethoscope, ultrasound) share: the listening device and its run, the
// buffering notice while the sound output fills, the listening level and the speakers' mute, the
// box of an audio failure at the end of a run. User-interface thread only.
class ListeningScreen : public ScreenModul {
public:
    // The screen's tick while listening.
    static constexpr gui::UINT LISTENING_TIMER = 2;

    explicit ListeningScreen(bool ultrasound);
    ~ListeningScreen() override;

    bool IsMeasuring() const { return m_device != nullptr; }
    bool IsBusy() override { return IsMeasuring(); }
    bool OnAfterKey() override;
    void RequestStop() override;
    void OnMeasurementEnd() override;
    AcqCoreStethoscope* GetDevice() const { return m_device.get(); }
    widgets::CNotifyWnd* GetBufferingNotice() const { return m_bufferingNotice.get(); }
    // The text of the last audio failure box ("" when none was shown), for the screens' tests.
    const std::wstring& GetLastAudioErrorText() const { return m_lastAudioError; }
    // The line shown while listening goes on without sound ("" when none).
    const std::wstring& GetAudioNotice() const { return m_audioNotice; }

    // The listening level, one step (the level lies in -50..100).
    void LevelUp();
    void LevelDown();
    static bool CanLevelUp();
    static bool CanLevelDown();
    // The speakers' mute switch the other way round.
    void ToggleMute();
    // "Volume" and its value for the old style's shared labels: the level + 50, or "overload".
    static std::wstring VolumeValueText();
    // The new style's volume control: the speaker symbol and VolumeValueText.
    static std::wstring VolumeControlText();

    virtual void UpdateTitle() = 0;
    // Places the app's windows again (the record preview strip comes or goes with the source).
    virtual void RelayoutViews() = 0;
    // After a configuration profile was loaded or the sensors were edited: the record preview
    // is read again.
    virtual void RefreshViews();
    // After the global settings changed (colour scheme, units): the app's windows drawn and
    // placed again.
    virtual void ApplyGlobalSettings() = 0;
    void OnSensorsChanged() override { RefreshViews(); }
    void OnGlobalsChanged() override { ApplyGlobalSettings(); }
    void OnSourceChanged() override;

    // The preview strip of the record the instrument plays, with that record open in its reader:
    // the "Record" key offers it.
    bool HasRecordPreview() const;
    // Old style (F3): the preview strip shown or hidden, with its keys. False without a strip.
    bool ToggleRecordPreview();
    bool OnF3Key() override { return ToggleRecordPreview() || true; }

protected:
    // Makes and starts the device on the sides (AC channel indexes); false (nothing left running)
    // when it could not start. Setup errors are shown under "Error".
    bool StartListening(const std::vector<std::uint8_t>& sides, double speed, bool fastTimer);
    void StopListening();
    // Deletes what a run leaves (device, notice, timer, progress bar).
    void DropListening();
    // Every tick while listening, before the notice is updated.
    virtual void OnListeningTick() = 0;
    // After the device was deleted at the end of a run.
    virtual void OnListeningEnded() = 0;
    // While listening goes on without sound: the line that says why ("Audio Error: ..."), or
    // the empty text when there is nothing to say (a new run, the end of a run).
    virtual void ShowAudioNotice(const std::wstring& text) = 0;
    void OnTimer(gui::UINT id) override;
    // Old style: the volume, start/stop and mute soft keys (positions 10 to 14).
    void SetListeningSoftKeys();
    // Old style: the shared labels with the volume.
    void ShowVolumeLabels();
    // Old style: position 4 "Record" (F3), and the preview's own keys over positions 10 to 14
    // while the preview is shown.
    void SetRecordSoftKeys();
    // New style: F2 "Record" to the preview page when the record preview is offered; false when
    // it is not (the app sets its F2 itself).
    bool SetRecordKey();
    // New style, preview page: the preview's keys (Esc back to the app's keys). False when the
    // page is not the preview page or there is no preview any more.
    bool SetRecordPreviewPageKeys();
    // With the preview shown: Left and Right move through the record, Up and Down change the
    // channel shown. False when the preview is not shown.
    bool PreviewArrowKey(int code);

    widgets::FtionVoid<ListeningScreen> m_levelUp;
    widgets::FtionVoid<ListeningScreen> m_levelDown;
    widgets::FtionVoid<ListeningScreen> m_mute;
    widgets::FtionVoid<ListeningScreen> m_startKey;
    widgets::FtionVoid<ListeningScreen> m_stopKey;
    widgets::FtionVoid<ListeningScreen> m_previewBackKey;

private:
    void StartKey();
    void StopKey();
    void MainPageKey() { OnSelectKeyPage(0); }
    virtual void Start() = 0;
    void UpdateBufferingNotice();
    void UpdateAudioNotice();

    const bool m_ultrasound;
    std::unique_ptr<AcqCoreStethoscope> m_device;
    std::unique_ptr<widgets::CNotifyWnd> m_bufferingNotice;
    std::wstring m_lastAudioError;
    std::wstring m_audioNotice;
};
