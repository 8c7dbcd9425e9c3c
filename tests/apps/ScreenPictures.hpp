#pragma once

#include "platform/gui/Bitmap.hpp"
#include "platform/gui/Window.hpp"
#include "support/GuiDriver.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/FnKeyBar.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>

// What a person sees of a screen in the headless picture: a window as painted, the ink of a key's
// label or icon, the ink inside a rectangle.
namespace km7apptest {

// The window as it is on the screen after the whole tree painted again.
inline gui::Bitmap Drawn(gui::test::Driver& driver, gui::Window& top, const gui::Window& window)
{
    top.Invalidate(true);
    driver.RunUntilIdle();
    return driver.Snapshot(window.ClientToScreen(window.ClientRect()));
}

// Pixels of a picture in one colour.
inline int CountColour(const gui::Bitmap& picture, gui::COLORREF colour)
{
    int count = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            count += picture.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

inline int ColourDistance(gui::COLORREF a, gui::COLORREF b)
{
    int sum = 0;
    for (int shift : {0, 8, 16}) {
        sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    }
    return sum;
}

// Pixels of the rectangle (picture coordinates) that stand out from the colour most common in
// their row: text and icons do, a plain or vertically shaded face does not.
inline int InkIn(const gui::Bitmap& picture, gui::Rect r)
{
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, picture.Width());
    r.bottom = std::min(r.bottom, picture.Height());
    int ink = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        std::map<gui::COLORREF, int> counts;
        for (int x = r.left; x < r.right; ++x) {
            ++counts[picture.Pixel(x, y)];
        }
        if (counts.empty()) {
            continue;
        }
        const gui::COLORREF common =
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
                ->first;
        for (int x = r.left; x < r.right; ++x) {
            ink += ColourDistance(picture.Pixel(x, y), common) > 90 ? 1 : 0;
        }
    }
    return ink;
}

// The ink of the middle of a picture (a fifth in from each side): the label or icon of a key face.
inline int MiddleInk(const gui::Bitmap& picture)
{
    const int dx = picture.Width() / 5;
    const int dy = picture.Height() / 5;
    return InkIn(picture, {dx, dy, picture.Width() - dx, picture.Height() - dy});
}

// The ink of key `index` of the instrument key bar (F2..F11, then Esc, the arrows, Enter, ...) as
// drawn; 0 for a blank key.
inline int KeyInk(gui::test::Driver& driver, gui::Window& top, int index)
{
    widgets::CMyButton* button = widgets::FnKeyBar::Button(index);
    if (button == nullptr || !button->IsVisible()) {
        return 0;
    }
    return MiddleInk(Drawn(driver, top, *button));
}

}  // namespace km7apptest
