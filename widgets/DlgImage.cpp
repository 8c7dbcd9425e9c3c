/*
 * Shows a dialog with a text above a bitmap that the caller draws. LayoutWithPicture derives the
 * text band from the dialog rectangle, the text and the font, then creates a bitmap for the space
 * that is left; OnInitDialog labels the keys and moves the window, and OnPaint draws from the
 * stored rectangles. The setters do not recompute anything, so rectangle, text and font have to be
 * set before the layout runs.
 */
#include "widgets/DlgImage.hpp"

#include "text/TextCatalogue.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>

namespace widgets {

namespace {

// The soft key that sends Enter (position 12 of the soft-key buttons).
constexpr int OLD_STYLE_OK_KEY = 12;

}  // namespace

DlgImage::DlgImage() = default;

void DlgImage::SetRect(int left, int top, int right, int bottom) { m_dialogRect = {left, top, right, bottom}; }

const gui::Font& DlgImage::TextFont() const
{
    return m_textFont ? *m_textFont : GetGuiMetrics().Font(GUI_FONT_DIALOG);
}

int DlgImage::LayoutText()
{
    const int width = m_dialogRect.Width();
    const int height = m_dialogRect.Height();
    std::wstring wrapped = m_text;
    // The 10 is a margin of 5 on either side. With a dialog 300 wide and a text 40 high, the text
    // band becomes {5, 5, 295, 45} and the picture area starts at 50.
    const int textHeight = static_cast<int>(WordWrapTextWithFont(TextFont(), wrapped, width - 10, false).cy);
    m_textRect = {5, 5, width - 5, textHeight + 5};
    m_pictureRect = {5, textHeight + 10, width - 5, height - 5};
    return textHeight;
}

gui::MemoryDc& DlgImage::LayoutWithPicture()
{
    const int textHeight = LayoutText();
    const int width = std::max(1, m_dialogRect.Width() - 10);
    // The 15 is 5 above the text, 5 between text and picture and 5 below, which matches
    // m_pictureRect. If the text leaves no room, the bitmap is still 1 pixel high.
    const int height = std::max(1, m_dialogRect.Height() - textHeight - 15);
    // A further call destroys the former context, so a reference returned earlier must not be used
    // again.
    m_picture = std::make_unique<gui::MemoryDc>(gui::Bitmap::Create(width, height));
    m_picture->FillRect({0, 0, width, height}, GetGuiMetrics().colours.faceBrush);
    return *m_picture;
}

const gui::Bitmap* DlgImage::Picture() const { return m_picture ? &m_picture->Target() : nullptr; }

bool DlgImage::OnInitDialog()
{
    MyDialog::OnInitDialog();
    if (keylook::IsNewStyle()) {
        FnKeyBar::SetKey(FnKeyBar::ENTER, &texts::Buttons.Ok, true, nullptr, nullptr);
        FnKeyBar::SetKey(FnKeyBar::ESC, &texts::Buttons.Close, true, nullptr, nullptr);
        FnKeyBar::SetKey(FnKeyBar::HOME, nullptr, true, nullptr, nullptr);
    } else {
        BtnKeyboard::Dialog().SetKeyLabel(OLD_STYLE_OK_KEY, nullptr, texts::Buttons.Ok, true, 0);
    }
    // A caller without a picture may skip the layout calls; a layout already made is kept.
    if (m_textRect.IsEmpty()) {
        LayoutText();
    }
    Move(m_dialogRect, false);
    return true;
}

void DlgImage::OnPaint(gui::PaintDc& dc)
{
    const GuiMetrics& metrics = GetGuiMetrics();
    const gui::Rect client = ClientRect();
    dc.FillRect(client, metrics.colours.faceBrush);
    const gui::Pen oldPen = dc.Select(metrics.colours.dialogFramePen);
    const gui::Brush oldBrush = dc.Select(gui::Brush::Hollow());
    dc.Rectangle(client);
    dc.Select(oldBrush);
    dc.Select(oldPen);

    dc.Select(TextFont());
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    const gui::COLORREF oldColour = dc.SetTextColor(m_textColour);
    gui::Rect text = m_textRect;
    dc.DrawText(m_text, text, gui::DT_CENTER | gui::DT_NOPREFIX);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
    if (m_picture) {
        const gui::Bitmap& picture = m_picture->Target();
        // The target takes its size from the bitmap, so the picture is copied unscaled.
        dc.BitBlt({m_pictureRect.left, m_pictureRect.top, m_pictureRect.left + picture.Width(),
                   m_pictureRect.top + picture.Height()},
                  *m_picture, {0, 0});
    }
}

}  // namespace widgets
