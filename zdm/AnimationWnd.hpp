#pragma once

#include "shell/Screen.hpp"
#include "utils/DrawHelpers.hpp"
#include "widgets/Ftion.hpp"
#include "zdm/Animation.hpp"
#include "zdm/ModelView.hpp"

#include <array>
#include <functional>
#include <memory>

// The window that plays an Animation: its model drawn as in the model view, every vertex moved
// along its directions by what the animation gives for the current time. Model time follows the
// interface clock times the playback speed; a listener hears every change of time. Four arrow
// modes (zoom, move, rotate, vibration scale and speed), 17 command objects for a key bar and a
// box showing the two parameters. User-interface thread only.
namespace zdm {

class AnimationWnd : public ModelView, public ModelViewCommands {
public:
    static constexpr gui::UINT PLAY_TIMER = 1;
    static constexpr gui::UINT PLAY_PERIOD_MS = 50;
    enum ArrowMode : int { ARROWS_ZOOM = 0, ARROWS_MOVE = 1, ARROWS_ROTATE = 2, ARROWS_SCALE_SPEED = 3 };

    AnimationWnd(gui::Window* parent, const gui::Rect& rect, Animation& animation);
    ~AnimationWnd() override;
    std::wstring ClassName() const override { return L"AnimationWnd"; }

    // ---- play -------------------------------------------------------------------------------------
    bool IsPlaying() const override { return animTimer != 0; }
    widgets::Ftion* GetCommand(ModelViewCommand command) override;
    void Start();
    void Stop();
    bool StartStop();
    void StopTimer();
    // Stops, time 0 (unheard), no selection, and the view of the model's camera or the default.
    void Reset();
    void FitToWindow();
    bool Fit();
    void SetTime(double t);
    void SetTimeListener(std::function<void(double)> listener) { timeListener = std::move(listener); }
    void ShowParameterBox(bool on) { showParameterBox = on; }
    bool IsParameterBoxShown() const { return showParameterBox; }
    // One play step as timer 1 runs it.
    void PlayStep();

    // ---- keys ---------------------------------------------------------------------------------------
    bool NextArrowMode();
    int GetArrowMode() const { return arrowMode; }
    bool OnLeft();
    bool OnUp();
    bool OnRight();
    bool OnDown();
    bool OnNothing() { return false; }
    // The old interface style's soft keys and shared labels.
    void SetupSoftKeys();

    // ---- the commands -------------------------------------------------------------------------------
    void ZoomIn();
    void ZoomOut();
    void PanUp();
    void PanDown();
    void PanRight();
    void PanLeft();
    void TiltUp();
    void TiltDown();
    void TurnLeft();
    void TurnRight();
    void VibrationScaleUp();
    void VibrationScaleDown();
    void SpeedUp();
    void SpeedDown();
    void FitCommand() { FitToWindow(); }
    // 10 + 20 × (repeats / 5) pixels: a held key moves faster every five repeats.
    static int PanStep();

    Point3 GetDisplacement(const Vertex& vertex);
    // The parameter box's table of the last paint.
    const utils::TextTable* LastParameterTable() const;
    Animation& GetAnimation() { return animation; }

protected:
    const Model& Geometry() const override { return animation.GetModel(); }
    double DrawingAmplitudeScale() override { return animation.GetAmplitudeScale(); }
    Point3 DisplacementOf(const Vertex& vertex) override { return GetDisplacement(vertex); }
    bool IsPlayingNow() const override { return IsPlaying(); }
    gui::Point AxesOrigin(gui::Dc& dc, const gui::Rect& client) const override;
    void DrawOverlay(gui::Dc& dc, const gui::Rect& client) override;
    void OnTimer(gui::UINT id) override;
    void OnSize(int cx, int cy) override;

private:
    void Tell(double t);

    Animation& animation;
    gui::UINT animTimer = 0;
    bool showParameterBox = false;
    std::function<void(double)> timeListener;
    std::uint32_t lastTick = 0;
    int arrowMode = ARROWS_ZOOM;
    std::unique_ptr<utils::TextTable> lastTable;
    std::array<widgets::FtionVoid<AnimationWnd>, MODEL_VIEW_COMMAND_COUNT> commands;
};

}  // namespace zdm
