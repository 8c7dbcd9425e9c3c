#pragma once

#include "platform/gui/HeadlessBackend.hpp"
#include "platform/gui/Ui.hpp"
#include "platform/gui/Window.hpp"

#include <functional>
#include <string>
#include <vector>

// Drives the user-interface loop headless on a fake clock: keys and clicks in, state and pictures
// out. One driver at a time; it starts the loop and stops it when it ends.
namespace gui::test {

class Driver {
public:
    explicit Driver(Size screen = {800, 600});
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    Ui& ui() { return *m_ui; }
    Clock& clock() { return m_ui->GetClock(); }
    HeadlessBackend& backend() { return *m_backend; }

    void KeyDown(int vk, std::wstring text = {});
    void KeyUp(int vk);
    // Down, the fake clock held for the time (repeats come as they would), up.
    void Press(int vk, std::uint32_t holdMs = 0, std::wstring text = {});
    // Each character as a key with its text.
    void Type(std::wstring_view text);
    void Click(Point surface);
    void DoubleClick(Point surface);
    void Drag(Point from, Point to);
    void Wheel(Point surface, int notches);
    // Moves the fake clock, handling every timer on the way; then runs until idle.
    void Advance(std::uint32_t ms);
    // Handles everything waiting without moving the clock.
    void RunUntilIdle();
    // Called whenever a loop is idle (steps through modal dialogs); true when it did something.
    void OnIdle(std::function<bool()> step);

    Window* Find(std::wstring_view className, std::wstring_view text) const;
    Window* Focus() const { return Window::GetFocus(); }
    Bitmap Snapshot(const Rect& rect) const;
    bool SavePng(const std::string& path) const { return m_ui->Screen().SavePng(path); }
    const std::vector<std::string>& StarvedReports() const { return m_starved; }

private:
    Ui* m_ui = nullptr;
    HeadlessBackend* m_backend = nullptr;
    std::vector<std::string> m_starved;
};

// How many pixels of the overlap of two pictures differ.
int DifferingPixels(const Bitmap& a, const Bitmap& b);

}  // namespace gui::test
