/*
 * Turns timer ticks, arrow keys and command objects into changes of the view and of the model
 * time. A tick goes from OnTimer to PlayStep, which advances the time by the clock; when the model
 * is drawn, GetDisplacement gives the offset of a vertex at that time. Stop rewinds to 0, while
 * StopTimer just halts, so that a later Start goes on from the held time. View angles, scale and
 * shift belong to this window, but vibration scale and playback speed live in the Animation. The
 * Animation is held by reference and must outlive the window, whose destructor still uses it.
 */
#include "zdm/AnimationWnd.hpp"

#include "platform/gui/Ui.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/FnKeyBar.hpp"

#include <cmath>
#include <numbers>

namespace zdm {

namespace {

using Command = widgets::FtionVoid<AnimationWnd>;

// While there is no Ui the clock reads 0, so two such readings differ by 0 and playing does not
// move the time.
std::uint32_t ClockNow()
{
    gui::Ui* ui = gui::Ui::Get();
    return ui != nullptr ? ui->Now() : 0;
}

// Azimuth turns in the x-y plane from +x towards +y, and elevation rises from that plane towards
// +z: angles (0, 0) give (1, 0, 0), and an elevation of pi/2 gives (0, 0, 1) up to rounding,
// whatever the azimuth.
Point3 UnitVector(const Direction& d)
{
    return {std::cos(d.azim) * std::cos(d.elev), std::sin(d.azim) * std::cos(d.elev), std::sin(d.elev)};
}

}  // namespace

// The commands must stand in the order of ModelViewCommand, because GetCommand uses the enum value
// as the index into this array.
AnimationWnd::AnimationWnd(gui::Window* parent, const gui::Rect& rect, Animation& shown)
    : ModelView(0.0, std::numbers::pi / 2.0, true),
      animation(shown),
      commands{Command(this, &AnimationWnd::ZoomIn, true),          Command(this, &AnimationWnd::ZoomOut, true),
               Command(this, &AnimationWnd::PanUp, true),           Command(this, &AnimationWnd::PanDown, true),
               Command(this, &AnimationWnd::PanRight, true),        Command(this, &AnimationWnd::PanLeft, true),
               Command(this, &AnimationWnd::TiltUp, true),          Command(this, &AnimationWnd::TiltDown, true),
               Command(this, &AnimationWnd::TurnLeft, true),        Command(this, &AnimationWnd::TurnRight, true),
               Command(this, &AnimationWnd::VibrationScaleUp, true), Command(this, &AnimationWnd::VibrationScaleDown, true),
               Command(this, &AnimationWnd::SpeedUp, true),         Command(this, &AnimationWnd::SpeedDown, true),
               Command(this, &AnimationWnd::Start, false),          Command(this, &AnimationWnd::Stop, false),
               Command(this, &AnimationWnd::FitCommand, false)}
{
    width = rect.Width();
    height = rect.Height();
    Create(parent, rect, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS, 0);
    animation.SetWindow(this);
    // The camera is read here once, so a model exchanged later needs another Reset before its own
    // camera takes effect.
    Reset();
}

AnimationWnd::~AnimationWnd()
{
    // Another window may have registered with the same Animation in the meantime; its registration
    // is then left alone.
    if (animation.GetWindow() == this) {
        animation.SetWindow(nullptr);
    }
    if (IsLive()) {
        DestroyWindow();
    }
}

// The pointer leads into this window's own array: the caller must not delete it or use it after
// the window is gone.
widgets::Ftion* AnimationWnd::GetCommand(ModelViewCommand command)
{
    if (command < 0 || command >= MODEL_VIEW_COMMAND_COUNT) {
        return nullptr;
    }
    return &commands[static_cast<std::size_t>(command)];
}

// ---- play ----------------------------------------------------------------------------------------------

void AnimationWnd::Tell(double t)
{
    if (timeListener) {
        timeListener(t);
    }
}

void AnimationWnd::Start()
{
    // A Start while playing replaces the running timer instead of adding a second one.
    if (animTimer != 0) {
        KillTimer(animTimer);
    }
    animTimer = SetTimer(PLAY_TIMER, PLAY_PERIOD_MS);
    // The clock is read afresh, otherwise the first step would count the whole pause as played
    // time.
    lastTick = ClockNow();
}

void AnimationWnd::Stop()
{
    if (animTimer != 0) {
        KillTimer(animTimer);
    }
    // The listener hears the rewind just when the time changes; stopping at 0 is silent.
    if (time != 0.0) {
        time = 0.0;
        Tell(0.0);
    }
    animTimer = 0;
    Redraw();
}

// Because Stop rewinds, pressing the key twice while playing starts again from 0 and does not
// resume.
bool AnimationWnd::StartStop()
{
    if (IsPlaying()) {
        Stop();
    } else {
        Start();
    }
    return true;
}

void AnimationWnd::StopTimer()
{
    if (animTimer != 0) {
        KillTimer(animTimer);
    }
    animTimer = 0;
}

void AnimationWnd::Reset()
{
    StopTimer();
    time = 0.0;
    selectedDir = 0;
    referenceDir = 0;
    currentVertex.clear();
    azimuth = 0.0;
    elevation = std::numbers::pi / 2.0;
    scale = 1.0;
    shiftX = 0.0;
    shiftY = 0.0;
    const Model& model = animation.GetModel();
    if (model.hasCamera) {
        // The stored azimuth has the opposite sign to the one used here: a camera azimuth of 0.3
        // becomes -0.3. The other camera values are taken over as they stand.
        azimuth = -model.azimuth;
        elevation = model.elevation;
        scale = model.scale;
        shiftX = model.shift_x;
        shiftY = model.shift_y;
    }
}

// Scales the model so that its sphere, widened by the vibration factor, fills the shorter side of
// the window less a margin. With a client area of 800 x 500, a font height of 20, a radius of 2
// and a factor of 0.25, the widened radius is 2.5 and the scale (500 - 100) / 5 = 80.
void AnimationWnd::FitToWindow()
{
    if (animation.GetModel().vertices.empty()) {
        return;
    }
    const auto c = animation.GetCentroid();
    double r = animation.GetModelRadius(c);
    // Written as a negated comparison so that a NaN radius is replaced by 1 too, along with zero,
    // negative and infinite ones.
    if (!(r > 0.0) || !std::isfinite(r)) {
        r = 1.0;
    }
    const gui::Rect client = ClientRect();
    const double fh = widgets::GetGuiMetrics().Font(widgets::GUI_FONT_GRAPH).Metrics().tmHeight;
    double factor = animation.GetVibrationFactor();
    if (!std::isfinite(factor)) {
        factor = 0.0;
    }
    const double rr = r * (1.0 + factor);
    const double fitted = (std::min(client.Width(), client.Height()) - (2.0 * fh + 60.0)) / (2.0 * rr);
    // A factor of -1 makes the divisor 0; the previous scale then stays.
    if (std::isfinite(fitted)) {
        scale = fitted;
    }
    CentreCentroid(client.Width(), client.Height());
    Redraw();
}

bool AnimationWnd::Fit()
{
    FitToWindow();
    return true;
}

// An unchanged time ends here, so a listener that answers by setting the same time again causes no
// endless recursion. While playing, the next step counts on from the new time, since lastTick is
// not touched.
void AnimationWnd::SetTime(double t)
{
    if (t == time) {
        return;
    }
    time = t;
    Tell(t);
    if (IsLive()) {
        Invalidate(true);
    }
}

void AnimationWnd::PlayStep()
{
    const std::uint32_t now = ClockNow();
    // The unsigned 32-bit difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    const double elapsed = static_cast<double>(static_cast<std::uint32_t>(now - lastTick));
    // Measured time is used, not the nominal period, so late ticks do not slow the motion. 50 ms
    // at a speed factor of 0.1 add 0.005 to the time.
    time += elapsed * animation.GetSpeedFactor() / 1000.0;
    lastTick = now;
    Redraw();
    Tell(time);
}

void AnimationWnd::OnTimer(gui::UINT id)
{
    // A tick that still arrives after the timer was stopped is dropped, so it cannot move the time
    // that Stop has just rewound.
    if (animTimer != 0 && id == animTimer) {
        PlayStep();
    }
}

void AnimationWnd::OnSize(int cx, int cy)
{
    // Every change of the size is followed, also one of a single dimension.
    if (cx != 0 && cy != 0) {
        // A size with a zero side leaves the last usable width and height in place.
        width = cx;
        height = cy;
    }
}

// Adds up the directions attached to the vertex, each as its unit vector times its value at the
// current time. Values of 0.2 along x and 0.1 along y give (0.2, 0.1, 0). A vertex without
// directions stays at rest. Every call walks the whole direction list.
Point3 AnimationWnd::GetDisplacement(const Vertex& vertex)
{
    Point3 sum{0.0, 0.0, 0.0};
    for (const Direction& d : animation.GetModel().dirs) {
        if (d.vert_id != vertex.id) {
            continue;
        }
        const Point3 u = UnitVector(d);
        const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        const double value = animation.GetDirValue(d.id, time);
        // The length is 1 up to rounding, so in practice this skips directions whose angles are
        // not finite and would turn the whole sum into NaN.
        if (!(length > 0.0)) {
            continue;
        }
        for (std::size_t i = 0; i < 3; ++i) {
            sum[i] += u[i] / length * value;
        }
    }
    return sum;
}

// ---- drawing -----------------------------------------------------------------------------------------

gui::Point AnimationWnd::AxesOrigin(gui::Dc& dc, const gui::Rect& client) const
{
    // Keeps the origin away from the bottom right corner by the text height plus 30: with a height
    // of 20 it lies 50 from both edges.
    const int h = dc.GetTextMetrics().tmHeight;
    return {client.right - (h + 30), client.bottom - (h + 30)};
}

void AnimationWnd::DrawOverlay(gui::Dc& dc, const gui::Rect& client)
{
    if (!showParameterBox) {
        return;
    }
    auto table = std::make_unique<utils::TextTable>();
    table->SetMinColumnWidths(0, 2, 0);
    table->SetColumnFormats(gui::DT_LEFT, gui::DT_RIGHT, gui::DT_LEFT);
    // The binding follows the member order, vibration first, although the speed is shown in the
    // first row.
    const auto& [vibration, speed] = animation.GetParameters();
    table->AddRow(texts::ZDM.PlaybackSpeed + L": ", k6120::FormatNumber(speed, 3, true), L" % ");
    table->AddRow(texts::ZDM.VibrationScale + L": ", k6120::FormatNumber(vibration, 3, true), L" % ");
    dc.SetTextColor(widgets::GetGuiMetrics().scheme.Get(SchemeColour::ZdmAxes));
    table->Draw(dc, client);
    // Kept after drawing for LastParameterTable, which gives null until the box has been drawn
    // once and the older table while the box is hidden.
    lastTable = std::move(table);
}

const utils::TextTable* AnimationWnd::LastParameterTable() const { return lastTable.get(); }

// ---- keys ----------------------------------------------------------------------------------------------

bool AnimationWnd::NextArrowMode()
{
    arrowMode = (arrowMode + 1) % 4;
    return true;
}

bool AnimationWnd::OnLeft()
{
    switch (arrowMode) {
    case ARROWS_MOVE: PanLeft(); return true;
    case ARROWS_ROTATE: TurnLeft(); return true;
    // Left raises the speed and right lowers it, which is why SetupSoftKeys puts the up and down
    // icons on these two keys in this mode.
    case ARROWS_SCALE_SPEED: SpeedUp(); return true;
    // Zooming has no sideways action, so the key is reported as not handled.
    default: return false;
    }
}

bool AnimationWnd::OnUp()
{
    switch (arrowMode) {
    case ARROWS_ZOOM: ZoomIn(); return true;
    case ARROWS_MOVE: PanUp(); return true;
    case ARROWS_ROTATE: TiltUp(); return true;
    default: VibrationScaleUp(); return true;
    }
}

bool AnimationWnd::OnRight()
{
    switch (arrowMode) {
    case ARROWS_MOVE: PanRight(); return true;
    case ARROWS_ROTATE: TurnRight(); return true;
    case ARROWS_SCALE_SPEED: SpeedDown(); return true;
    default: return false;
    }
}

bool AnimationWnd::OnDown()
{
    switch (arrowMode) {
    case ARROWS_ZOOM: ZoomOut(); return true;
    case ARROWS_MOVE: PanDown(); return true;
    case ARROWS_ROTATE: TiltDown(); return true;
    default: VibrationScaleDown(); return true;
    }
}

// The labels are taken from the play state and arrow mode at the moment of the call, so a change
// of either needs another call to show.
void AnimationWnd::SetupSoftKeys()
{
    using widgets::BtnKeyboard;
    BtnKeyboard& bar = BtnKeyboard::Main();
    const widgets::KeyImages& images = widgets::GetKeyImages();
    bar.SetKey(0, nullptr, &texts::ZDM.ButtonFit, true, 0);
    bar.SetKey(1, nullptr, &texts::Buttons.ArrowSwitch, true, 0);
    bar.SetKey(3, nullptr, IsPlaying() ? &texts::ZDM.ButtonStopAnimation : &texts::ZDM.ButtonStartAnimation, true, 0);
    bar.SetKey(4, nullptr, nullptr, false, 0);
    widgets::ShowSharedDisplaysText(true);
    bool sideways = true;
    const widgets::BitmapDC* leftIcon = &images.left;
    const widgets::BitmapDC* rightIcon = &images.right;
    switch (arrowMode) {
    case ARROWS_ZOOM:
        widgets::ShowStaticDisplay4Text(texts::ZDM.Zoom);
        widgets::ShowStaticDisplay1Text(std::wstring());
        sideways = false;
        break;
    case ARROWS_MOVE:
        widgets::ShowStaticDisplay4Text(texts::ZDM.Move);
        widgets::ShowStaticDisplay1Text(texts::ZDM.Move);
        break;
    case ARROWS_ROTATE:
        widgets::ShowStaticDisplay4Text(texts::ZDM.Rotate);
        widgets::ShowStaticDisplay1Text(texts::ZDM.Rotate);
        break;
    default:
        widgets::ShowStaticDisplay4Text(texts::ZDM.Scale);
        widgets::ShowStaticDisplay1Text(texts::ZDM.Speed);
        leftIcon = &images.up;
        rightIcon = &images.down;
        break;
    }
    // Static, so that the address handed to the bar stays valid after this method returns.
    static const std::wstring empty;
    bar.SetKey(BtnKeyboard::LEFT_KEY, leftIcon, &empty, sideways, 0);
    bar.SetKey(BtnKeyboard::RIGHT_KEY, rightIcon, &empty, sideways, 0);
    bar.SetKey(BtnKeyboard::UP_KEY, &images.up, &empty, true, 0);
    bar.SetKey(BtnKeyboard::DOWN_KEY, &images.down, &empty, true, 0);
}

// ---- commands ------------------------------------------------------------------------------------------

int AnimationWnd::PanStep() { return 10 + 20 * (widgets::KeyRepeatCount() / 5); }

void AnimationWnd::ZoomIn() { Zoom(1.5); }
// The reciprocal of the factor in ZoomIn, so that one step out cancels one step in up to rounding.
void AnimationWnd::ZoomOut() { Zoom(2.0 / 3.0); }

void AnimationWnd::PanUp()
{
    // Screen y grows downwards, so moving up means a smaller shift.
    shiftY -= PanStep();
    Redraw();
}

void AnimationWnd::PanDown()
{
    shiftY += PanStep();
    Redraw();
}

void AnimationWnd::PanRight()
{
    shiftX += PanStep();
    Redraw();
}

void AnimationWnd::PanLeft()
{
    shiftX -= PanStep();
    Redraw();
}

void AnimationWnd::TiltUp()
{
    // One press tilts by 0.1 radian, about 5.7 degrees; turning uses the same step.
    elevation -= 0.1;
    Redraw();
}

void AnimationWnd::TiltDown()
{
    elevation += 0.1;
    Redraw();
}

void AnimationWnd::TurnLeft()
{
    azimuth += 0.1;
    Redraw();
}

void AnimationWnd::TurnRight()
{
    azimuth -= 0.1;
    Redraw();
}

void AnimationWnd::VibrationScaleUp()
{
    // The Animation holds this value, so Reset, which restores the view, does not undo the change.
    animation.IncreaseVibrationScale();
    Redraw();
}

void AnimationWnd::VibrationScaleDown()
{
    animation.DecreaseVibrationScale();
    Redraw();
}

void AnimationWnd::SpeedUp()
{
    // PlayStep multiplies just the time since the last tick by the speed factor, so a new speed
    // changes the pace without making the time already reached jump.
    animation.IncreasePlaybackSpeed();
    Redraw();
}

void AnimationWnd::SpeedDown()
{
    animation.DecreasePlaybackSpeed();
    Redraw();
}

}  // namespace zdm
