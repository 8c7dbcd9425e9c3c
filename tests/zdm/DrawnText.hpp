#pragma once

#include "platform/WideText.hpp"
#include "platform/gui/Dc.hpp"
#include "support/GuiDriver.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/KeyBarLook.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Whether a text is on the screen: the text is drawn the way the window draws it (font, colour,
// rectangle, format) into a picture of its own, and every pixel of full glyph ink there must be in
// that colour on the screen too. Another text, a text not drawn, or one drawn elsewhere fails.
namespace zdmtest {

inline std::vector<gui::Point> Ink(const gui::Bitmap& picture, gui::COLORREF colour)
{
    std::vector<gui::Point> ink;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            if (picture.Pixel(x, y) == colour) {
                ink.push_back({x, y});
            }
        }
    }
    return ink;
}

// `rect` in the window's client area.
inline testing::AssertionResult TextDrawn(gui::test::Driver& driver, const gui::Window& window, gui::Rect rect,
                                          const std::wstring& text, const gui::Font* font, gui::COLORREF colour,
                                          gui::UINT format)
{
    driver.RunUntilIdle();
    const gui::Rect surface = window.SurfaceRect();
    const gui::Bitmap shown = driver.Snapshot(surface);
    gui::Bitmap drawn = gui::Bitmap::Create(surface.Width(), surface.Height());
    {
        gui::MemoryDc dc(drawn);
        dc.FillRect(window.ClientRect(), gui::Brush{colour ^ 0xFFFFFF});
        if (font != nullptr) {
            dc.Select(*font);
        }
        dc.SetTextColor(colour);
        dc.SetBkMode(gui::TRANSPARENT);
        dc.DrawText(text, rect, format);
    }
    const std::vector<gui::Point> glyphs = Ink(drawn, colour);
    if (glyphs.size() < 10) {
        return testing::AssertionFailure() << "\"" << platform::WideToUtf8(text) << "\" has no glyphs";
    }
    for (const gui::Point& p : glyphs) {
        if (shown.Pixel(p.x, p.y) != colour) {
            return testing::AssertionFailure() << "\"" << platform::WideToUtf8(text) << "\": glyph pixel (" << p.x
                                               << ", " << p.y << ") not drawn";
        }
    }
    return testing::AssertionSuccess();
}

inline std::wstring OneLine(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\n' || c == L' ') {
            if (!out.empty() && out.back() != L' ') {
                out += L' ';
            }
        } else {
            out += c;
        }
    }
    return out;
}

// The key of the new-style bar shows the label: the button lays the text out (line breaks where
// it fits them), and the glyphs of that text are on the screen where the button draws them.
inline testing::AssertionResult KeyShows(gui::test::Driver& driver, int index, const std::wstring& label)
{
    driver.RunUntilIdle();
    widgets::CMyButton* button = widgets::FnKeyBar::Button(index);
    if (button == nullptr || !button->IsVisible()) {
        return testing::AssertionFailure() << "key " << index << " not shown";
    }
    if (button->Face().enabled == 0) {
        return testing::AssertionFailure() << "key " << index << " disabled";
    }
    if (OneLine(button->LaidOutLabel()) != OneLine(label)) {
        return testing::AssertionFailure() << "key " << index << " lays out \""
                                           << platform::WideToUtf8(button->LaidOutLabel()) << "\", not \""
                                           << platform::WideToUtf8(label) << "\"";
    }
    testing::AssertionResult drawn =
        TextDrawn(driver, *button, button->LabelRect(), button->LaidOutLabel(), button->LabelFont(),
                  widgets::keylook::KeyTextColour(), gui::DT_CENTER | gui::DT_VCENTER | gui::DT_NOPREFIX);
    if (!drawn) {
        return testing::AssertionFailure() << "key " << index << ": " << drawn.message();
    }
    return drawn;
}

// A key that shows nothing: disabled, or without a label.
inline testing::AssertionResult KeyBlank(gui::test::Driver& driver, int index)
{
    driver.RunUntilIdle();
    widgets::CMyButton* button = widgets::FnKeyBar::Button(index);
    if (button == nullptr || !button->IsVisible() || button->Face().enabled == 0 || button->LaidOutLabel().empty()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "key " << index << " shows \""
                                       << platform::WideToUtf8(button->LaidOutLabel()) << "\"";
}

}  // namespace zdmtest
