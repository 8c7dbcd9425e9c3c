#pragma once

#include "platform/gui/Bitmap.hpp"
#include "platform/gui/Window.hpp"

#include <string>
#include <vector>

// A child window that loads every picture of a folder and shows them one after another on a
// timer, forwards or backwards, as a small animation; while disabled it shows a softened copy of
// the first picture. The folder holds one sub-folder per picture size ("320x240"); the player takes
// the highest that is not above the height asked for. User-interface thread.
namespace widgets {

class BitmapPlayer : public gui::Window {
public:
    static constexpr gui::UINT BACKWARD_TIMER = 1;
    static constexpr gui::UINT FORWARD_TIMER = 2;
    // The shortest frame interval a play runs at (ms).
    static constexpr int MIN_INTERVAL_MS = 10;

    BitmapPlayer() = default;
    ~BitmapPlayer() override;

    // A hidden child with an empty rectangle and control id 1.
    bool Create(gui::Window* parent);
    // Loads the frames of the fitting sub-folder, in the order of their names; true when at
    // least one loaded. With makeDisabled the disabled picture is made from frame 0.
    bool Load(const std::wstring& folder, int maxHeight, bool makeDisabled);
    // Rewinds to frame 0; an enabled player with frames then steps every interval. A reference
    // count n > 0 stretches the interval to interval * n / frames, so that a set with fewer pictures
    // steps more slowly.
    void Play(bool backwards, int intervalMs, int referenceFrames);
    void Stop();
    void Clear();
    // Moves the window to (x, y) at the size of frame 0 and shows it.
    void MoveTo(int x, int y);
    // The same with (x, y) as the bottom-right corner.
    void MoveToBottomRight(int x, int y);
    // The size of frame 0; 0 x 0 without frames.
    gui::Size Size() const;

    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    int CurrentFrame() const { return m_current; }
    bool IsPlaying() const { return m_playing; }
    bool HasDisabledPicture() const { return m_disabledReady; }
    const gui::Bitmap& DisabledPicture() const { return m_disabled; }

protected:
    void OnDestroy() override;
    void OnEnable(bool enabled) override;
    void OnTimer(gui::UINT id) override;
    void OnPaint(gui::PaintDc& dc) override;

private:
    void KillPlayTimers();
    void LoadFrame(const std::string& path);

    std::vector<gui::Bitmap> m_frames;
    bool m_disabledReady = false;
    gui::Bitmap m_disabled;
    int m_current = 0;
    bool m_playing = false;
};

// The sub-folder of `folder` named "<width>x<height>" with the greatest height not above
// maxHeight; empty when there is none.
std::string ChoosePictureFolder(const std::string& folder, int maxHeight);

// The softened picture of a disabled player: every pixel the integer mean, per colour, of the
// pixels at most 2 away horizontally and vertically inside the picture; a mean above 250 in all
// three colours gives (230, 230, 230).
gui::Bitmap MakeDisabledPicture(const gui::Bitmap& picture);

}  // namespace widgets
