#pragma once

#include "platform/gui/Bitmap.hpp"
#include "platform/gui/Dc.hpp"
#include "widgets/MyDialog.hpp"

#include <memory>
#include <string>

// A text above a picture with an OK key: the caller sets the dialog rectangle and the text, lays
// out the picture and draws into its memory context, then runs DoModal (Enter 1, Esc or Home 2).
// User-interface thread.
namespace widgets {

class DlgImage : public MyDialog {
public:
    DlgImage();

    void SetText(std::wstring text) { m_text = std::move(text); }
    // Null: the GUI text font.
    void SetTextFont(const gui::Font* font) { m_textFont = font; }
    // The dialog rectangle in the main window's client coordinates.
    void SetRect(int left, int top, int right, int bottom);
    // Lays out the text band; its height (the text word-wrapped to the inner width).
    int LayoutText();
    // Also sizes the picture to the space below the text; its memory context, which the caller
    // draws into.
    gui::MemoryDc& LayoutWithPicture();

    const gui::Rect& DialogRect() const { return m_dialogRect; }
    const gui::Rect& TextRect() const { return m_textRect; }
    const gui::Rect& PictureRect() const { return m_pictureRect; }
    const gui::Bitmap* Picture() const;

    bool OnInitDialog() override;

protected:
    void OnPaint(gui::PaintDc& dc) override;

private:
    const gui::Font& TextFont() const;

    std::wstring m_text;
    const gui::Font* m_textFont = nullptr;
    gui::Rect m_dialogRect;
    gui::Rect m_textRect;
    gui::Rect m_pictureRect;
    std::unique_ptr<gui::MemoryDc> m_picture;
};

}  // namespace widgets
