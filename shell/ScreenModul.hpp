#pragma once

#include "settings/SensorSettings.hpp"
#include "shell/Screen.hpp"
#include "units/ValueWithUnit.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/Ftion.hpp"

#include <memory>
#include <string>
#include <vector>

class AcqCore;
namespace SignalAnalysis {
class FftwPlanAhead;
}
namespace k6120 {
class DataBuffer;
class CGraphWnd;
}
namespace widgets {
class LayerWndRecPreview;
class ProgresBar;
class SpeedDetector;
}

// The base of every measuring app screen: it owns the engine of the running measurement or of the
// speed detection run before it, the progress or count-down bar in the header, the record preview
// strip above the graph while a stored record plays, the keys of the measuring-progress notices and
// pause and resume on the space key. The main window tells it of the engine's end (WM_APP+0x08).
// User-interface thread only.

// A value taken over from the speed detector: a speed or a line frequency, whether it holds a
// value above 0 and whether a detection measured it (rather than the app or the user gave it).
struct DetectedValue {
    k6120::ValueWithUnit value;
    bool valid = false;
    bool detected = false;
};

// Exports one measurement buffer into a folder under a name, showing the title over its progress;
// the file jobs register it. False when none is registered or the export failed.
utils::Hook<bool(const std::wstring& folder, const std::wstring& name, k6120::DataBuffer& buffer,
                 const std::wstring& title)>&
ExportBufferHook();
// Shows the engine's measuring progress in windows over the current screen: its timer 2 drives the
// progress updates, its main bar's right item carries the status line. Kept for the main window's life.
inline constexpr unsigned SCREEN_PROGRESS_TIMER = 2;
[[nodiscard]] utils::HookRegistration RegisterProgressDisplay();
// Why the instrument cannot take a measurement of a screen now (something else measures on it);
// empty when it can. What else measures on the instrument registers it; unset, it is always idle.
utils::Hook<std::wstring()>& InstrumentBusyReason();
// Told each time a screen has settled the instrument's mode for the engine about to start (the
// played records' start, ConfirmRecordStart); restart tells a start repeated by the app itself.
utils::Hook<void(AcqCore& engine, bool restart)>& InstrumentModeHook();
// The first "<base>NN" name (NN from 01) that does not exist in the folder.
std::wstring MakeNumberedName(const std::wstring& folder, const std::wstring& base);

class ScreenModul : public Screen {
public:
    ScreenModul();
    ~ScreenModul() override;

    // ---- virtual operations of the measuring apps -------------------------------------------------
    // afterDetection: called by EndDetection after a detection run with valid values.
    virtual void StartMeasurement(bool afterDetection) { (void)afterDetection; }
    // Asks the running engine to stop; the default stops every module of the screen's engine.
    virtual void RequestStop();
    // The engine ended (WM_APP+0x08 through the main window). Apps stop and delete the engine,
    // store results and call EndDetection.
    virtual void OnMeasurementEnd() {}
    // A module of the screen's engine has a new reading (WM_APP+0x09 through the main window):
    // screens that show readings live draw it now rather than at their next measuring tick.
    virtual void OnNewReading() {}
    virtual void PrepareModuleModes();
    // finished: false when no detection run was needed, true when one ended.
    virtual void OnDetectedValues(bool finished) { (void)finished; }

    // ---- overrides of the screen --------------------------------------------------------------------
    void CreateContent() override;
    widgets::LayerWndRecPreview* GetPreviewLayer() override { return m_recPreview.get(); }
    bool OnSpaceKey() override;
    bool CanGoHome() override { return !IsBusy(); }

    // ---- the argument text of the app and its start project ------------------------------------
    void SetArgument(std::wstring argument) { m_argument = std::move(argument); }
    const std::wstring& Argument() const { return m_argument; }
    void SetStartProject(std::wstring path) { m_startProject = std::move(path); }
    const std::wstring& GetStartProject() const { return m_startProject; }

    // ---- engine and speed detection -----------------------------------------------------------------
    // True when the caller must not start its own measurement now (a detection runs, both values
    // were asked, a needed value is missing, or the detection could not start).
    bool StartDetection(const std::vector<k6120::DataBuffer*>& measurements, bool forceSpeed, bool speedEntry,
                        bool secondSpeed, const k6120::ValueWithUnit& givenSpeed);
    void EndDetection();
    bool IsDetecting() const { return m_speedDetector != nullptr; }
    AcqCore* GetEngine() const { return m_engine.get(); }
    // Replaces the engine (the old one is closed and deleted first); null deletes it.
    void SetEngine(std::unique_ptr<AcqCore> engine);
    void DeleteEngine();
    // 1 when the instrument may measure for this screen now; else shows why and gives 0.
    int CheckInstrumentIdle();
    // Before the engine starts: where each played record goes on (ConfirmRecordStart; a restart
    // asks nothing), then InstrumentModeHook.
    void ConfirmInstrumentMode(bool restart);
    // Has the transforms that these measurements' processors plan at a start made now on a worker
    // (the screen shows them and may start them next): the start then finds them made.
    void PlanTransformsAhead(const std::vector<k6120::DataBuffer*>& measurements);
    // Waits until the plans asked for so far are made; false after the time-out (ms).
    bool WaitTransformsPlanned(std::uint32_t timeoutMs);
    const DetectedValue& GetDetectedSpeed() const { return m_detectedSpeed; }
    const DetectedValue& GetDetectedLineFrequency() const { return m_detectedLineFrequency; }

    // ---- end of a run -------------------------------------------------------------------------------
    // The end of a run (of the engine, or of the speed detection before it) goes once at a time:
    // its message boxes and dialogs run the message loop, which can deliver the engine's end again
    // (the main window's message, the measuring tick), and a second end inside the first would
    // delete the engine, the progress object or the detector that the first is still using.
    class RunEndScope {
    public:
        explicit RunEndScope(ScreenModul& screen);
        ~RunEndScope();
        RunEndScope(const RunEndScope&) = delete;
        RunEndScope& operator=(const RunEndScope&) = delete;
        // False when another end is under way: the caller leaves at once.
        bool IsFirst() const { return m_first; }
        // Lets the next end in: before the steps that may start a new run (whose end may come
        // while this one is still on the stack).
        void Release();

    private:
        ScreenModul& m_screen;
        bool m_first;
    };
    bool IsEndingRun() const { return m_endingRun; }

    // ---- graph placement and the record preview -----------------------------------------------------
    void PlaceGraph(gui::Window* graph, const gui::Rect& rect);
    void PlaceGraphAndRedraw(gui::Window* graph, const gui::Rect& rect);
    // The preview strip cut off the rectangle (empty when no record plays); returns the graph's part.
    gui::Rect SplitPreviewRect(gui::Rect& previewRect, const gui::Rect& rect) const;
    void DestroyRecPreview();
    widgets::LayerWndRecPreview* GetRecPreview() const { return m_recPreview.get(); }
    bool IsRecPreviewShown() const;
    void ReloadRecPreview();

    // ---- keys ---------------------------------------------------------------------------------------
    void SaveKeys();
    void RestoreKeys();
    bool AreKeysSaved() const { return m_keysSaved; }

    // ---- progress, count-down and notices -----------------------------------------------------------
    void DeleteProgressBar();
    void ShowMeasCountDown();
    widgets::ProgresBar* GetProgressBar() const { return m_progressBar.get(); }
    void ShowProgressNotice(const std::wstring& text);
    void CloseProgressNotice();
    bool CloseNotifyWnd();
    bool CloseNotifyAndStop();
    bool ShowNotifyKeys();

    // ---- an app's own sensors on the first AC channels ---------------------------------------------
    // Keeps the instrument's settings of the first n AC channels and gives those channels the
    // app's records (sent to the hardware). A second swap before a restore keeps the first backup.
    void SwapInChannelSettings(const k6120::SensorSettings* records, std::size_t n);
    // With a backup: copies the channels' current settings into the app's records (edits made
    // while the app was open belong to the app), gives the channels their own settings back, sends
    // them to the hardware and drops the backup.
    void RestoreChannelSettings(k6120::SensorSettings* records, std::size_t n);
    bool HasSwappedChannels() const { return !m_savedChannels.empty(); }

    // ---- export -------------------------------------------------------------------------------------
    void ExportBufferToDisc(k6120::DataBuffer* buffer, const std::wstring& defaultName);
    // Exports the buffer as a new project of the analyser app under a name the user enters (the
    // title numbered is proposed; the title heads the export's progress). True when it was saved;
    // false when the user cancelled or the export failed (the export shows why).
    bool ExportBufferToProject(k6120::DataBuffer* buffer, const std::wstring& title);

    // The timer id of the engine's progress poll.
    static constexpr gui::UINT ENGINE_TIMER = 2;

protected:
    bool OnEraseBkgnd(gui::Dc& dc) override;
    void OnDestroy() override;

private:
    void TakeDetectedValues(widgets::SpeedDetector& detector);

    std::wstring m_argument;
    std::wstring m_startProject;
    std::unique_ptr<AcqCore> m_engine;
    std::unique_ptr<SignalAnalysis::FftwPlanAhead> m_planAhead;
    std::unique_ptr<widgets::ProgresBar> m_progressBar;
    std::unique_ptr<widgets::SpeedDetector> m_speedDetector;
    DetectedValue m_detectedSpeed;
    DetectedValue m_detectedLineFrequency;
    std::unique_ptr<widgets::LayerWndRecPreview> m_recPreview;
    bool m_keysSaved = false;
    bool m_endingRun = false;
    std::vector<k6120::SensorSettings> m_savedChannels;
    widgets::BtnKeyboardSwitcher m_softKeySwitcher;
    widgets::FtionBool<ScreenModul> m_continueHandler;
};
