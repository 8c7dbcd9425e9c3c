/*
 * Paints a home-screen button in layers and turns mouse input into focus changes, forwarded
 * messages or a click. OnPaint picks the focused or the normal pictures by the keyboard focus, and
 * gaining or losing it asks for a repaint. Presses, moves and plain releases go on to the parent,
 * while m_doubleClicked carries a double click over to the release that follows it.
 */
#include "widgets/Icon.hpp"

#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>
#include <cstdint>

namespace widgets {

namespace {

// A point as the mouse messages carry it: x in the low, y in the high 16 bits.
gui::LPARAM PackPoint(gui::Point p)
{
    // The masks keep a negative x out of the y half: (-3, 2) packs to 0x0002FFFD.
    return static_cast<gui::LPARAM>((static_cast<std::uint32_t>(p.x) & 0xffff) |
                                    ((static_cast<std::uint32_t>(p.y) & 0xffff) << 16));
}

}  // namespace

void Icon::SetLook(const gui::Bitmap* background, const Picture* focusedTile, const Picture* normalTile)
{
    // Only pointers are kept and read at each paint, so all three objects must outlive the icon or
    // be replaced first.
    m_background = background;
    m_focusedTile = focusedTile;
    m_normalTile = normalTile;
}

void Icon::SetPictures(const AppPicturePair& pictures)
{
    m_normalPicture.Clear();
    m_focusedPicture.Clear();
    if (pictures.normal.kind < PictureFile::NONE) {
        m_normalPicture.Load(pictures.normal);
    }
    const PictureFile& focused = pictures.selected.kind < PictureFile::NONE ? pictures.selected : pictures.normal;
    if (focused.kind < PictureFile::NONE) {
        m_focusedPicture.Load(focused);
    }
}

gui::Rect Icon::GetPictureRect()
{
    const Skin& skin = GetSkin();
    return {skin.iconPictureLeft, skin.iconPictureTop, skin.iconPictureRight, skin.iconPictureBottom};
}

int Icon::GetHeightNeeded(const gui::Rect& picture, int labelY, int verticalAlignment, int fontHeight)
{
    int top = picture.top;
    int bottom = picture.bottom;
    // With a picture from 10 to 74 and a font height of 16 the band is 42. Alignment 0 with labelY
    // 80 gives 80 + 42 = 122. Alignment 2 with labelY 30 puts the top at -12, and those 12 are
    // added to the bottom of 74: 86.
    const int band = 2 * fontHeight + 10;
    if (verticalAlignment == 0) {
        top = std::min(top, labelY);
        bottom = std::max(bottom, labelY + band);
    } else if (verticalAlignment == 2) {
        top = std::min(top, labelY - band);
        bottom = std::max(bottom, labelY);
    }
    return bottom + std::max(0, -top);
}

int Icon::GetHeightNeeded()
{
    const Skin& skin = GetSkin();
    return GetHeightNeeded(GetPictureRect(), skin.iconTextY, skin.iconTextVerticalAlignment,
                           GetFontHeight(GetGdiResourceSet().fonts[GUI_FONT_ICON_LABEL]));
}

bool Icon::OnEraseBkgnd(gui::Dc&)
{
    // The paint covers everything.
    return true;
}

void Icon::OnPaint(gui::PaintDc& dc)
{
    const gui::Rect client = ClientRect();
    const Skin& skin = GetSkin();
    const bool focused = HasFocus();
    if (m_background && !m_background->IsNull()) {
        const gui::Rect placed = NormalRect();
        // Copies the part of the background that lies under the icon: for an icon at (120, 80) in
        // the parent, the bitmap is read from (120, 80) on.
        dc.BitBlt(client, *m_background, {placed.left, placed.top});
    }
    const Picture* tile = focused ? m_focusedTile : m_normalTile;
    if (tile && !tile->IsEmpty()) {
        tile->Draw(dc, client, skin.transparentColour);
    }
    const Picture& picture = focused ? m_focusedPicture : m_normalPicture;
    if (!picture.IsEmpty()) {
        picture.Draw(dc, GetPictureRect(), skin.transparentColour);
    }
    if (!m_label || m_label->empty() || skin.iconTextFontHeight == 0) {
        return;
    }
    const gui::Font& font = GetGdiResourceSet().fonts[GUI_FONT_ICON_LABEL];
    dc.Select(font);
    dc.SetBkMode(gui::TRANSPARENT);
    dc.SetTextColor(focused ? skin.iconTextSelectedColour : skin.iconTextColour);
    const int x = skin.iconTextX;
    int width = 0;
    // The wrap width keeps 10 pixels free at the edge the text grows towards: with a client 100
    // wide, an anchor x of 10 in case 0 and one of 90 in the default case both leave 80.
    switch (skin.iconTextHorizontalAlignment) {
    case 0: width = client.right - 10 - x; break;
    case 1: width = client.Width() - 20; break;
    default: width = x - (client.left + 10); break;
    }
    std::wstring text = *m_label;
    WordWrapText(dc, text, std::max(width, 1), false);
    DrawTextAnchored(dc, text, x, skin.iconTextY, skin.iconTextVerticalAlignment, skin.iconTextHorizontalAlignment);
}

void Icon::OnSetFocus(gui::Window*)
{
    Invalidate(false);
    if (m_onFocus) {
        m_onFocus(*this);
    }
}

void Icon::OnKillFocus(gui::Window*) { Invalidate(false); }

gui::Point Icon::ToParent(gui::Point p) const
{
    const gui::Rect placed = NormalRect();
    return {p.x + placed.left, p.y + placed.top};
}

void Icon::OnLButtonDown(gui::Point p)
{
    m_doubleClicked = false;
    SetFocus();
    if (Parent()) {
        Parent()->Send(gui::WM_LBUTTONDOWN, 0, PackPoint(ToParent(p)));
    }
}

void Icon::OnLButtonDblClk(gui::Point)
{
    m_doubleClicked = true;
    SetFocus();
}

void Icon::OnLButtonUp(gui::Point p)
{
    // A double click arrives as press, release, double click, release. The first release goes to
    // the parent; the second runs the handler instead. The flag is cleared before the call, and no
    // member is touched after it.
    if (m_doubleClicked) {
        m_doubleClicked = false;
        if (m_onClick) {
            m_onClick(*this);
        }
        return;
    }
    if (Parent()) {
        Parent()->Send(gui::WM_LBUTTONUP, 0, PackPoint(ToParent(p)));
    }
}

void Icon::OnMouseMove(gui::Point p)
{
    if (Parent()) {
        Parent()->Send(gui::WM_MOUSEMOVE, 0, PackPoint(ToParent(p)));
    }
}

}  // namespace widgets
