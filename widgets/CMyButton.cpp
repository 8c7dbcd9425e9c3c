/*
 * Paints one on-screen key and turns mouse presses on it into posted key messages. A press
 * captures the mouse, posts a key-down and starts a timer; the timer handler then either goes over
 * to repeating or ends the press, and Release posts the key-up. The capture marks a press as still
 * open, so the mouse and timer handlers test it before they act. The label is wrapped and placed
 * when it is set, and painting uses that stored result. Button backgrounds are pointers into one
 * shared image set, which is loaded and freed separately from the buttons.
 */
#include "widgets/CMyButton.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/Skin.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>

namespace widgets {

namespace {

// The left mouse button as the layer reports it among the keys held down.
constexpr int MOUSE_LEFT = 1;

// Images that are absent or not loaded are passed over, so painting can fall back to the next
// choice.
bool Usable(const BitmapDC* image) { return image && !image->IsEmpty(); }

}  // namespace

// Insets the area first, then wraps and centres the text in it. A left-column old-style key of 100
// by 60 with icon margin 10 leaves (0, 6, 84, 54); a text of 40 by 20 then lands at (22, 20, 62,
// 40).
KeyLabelLayout LayoutKeyLabel(const gui::Rect& client, int keyType, bool oldStyle, int iconMargin,
                              const std::wstring& text, const gui::Font* font, const gui::Font* smallFont)
{
    gui::Rect area = client;
    if (oldStyle) {
        switch (keyType) {
        case CMyButton::LEFT_COLUMN:
            area.top += 6;
            area.bottom -= 6;
            area.right -= iconMargin + 6;
            break;
        case CMyButton::RIGHT_COLUMN:
            area.top += 6;
            area.bottom -= 6;
            area.left += iconMargin + 6;
            break;
        case CMyButton::BOTTOM_ROW:
            area.left += 6;
            area.right -= 6;
            area.bottom -= 2;
            break;
        default: break;
        }
    }
    KeyLabelLayout out;
    out.text = text;
    out.font = font;
    const gui::Font measureFont = font ? *font : gui::Font();
    gui::Size size = WordWrapTextWithFont(measureFont, out.text, area.Width(), false);
    if ((size.cx > area.Width() || size.cy > area.Height()) && smallFont) {
        // The first wrap worked on out.text itself, so the second one must start again from the
        // caller's text.
        out.text = text;
        out.font = smallFont;
        size = WordWrapTextWithFont(*smallFont, out.text, area.Width(), false);
    }
    const int left = area.left + (area.Width() - size.cx) / 2;
    const bool bottomAligned = oldStyle && keyType == CMyButton::BOTTOM_ROW;
    const int top = bottomAligned ? area.bottom - size.cy : area.top + (area.Height() - size.cy) / 2;
    // A text still too large gives a start outside the area: 100 wide in 84 starts at -8 and is
    // cut back to 0.
    out.rect = gui::Intersect({left, top, left + size.cx, top + size.cy}, area);
    return out;
}

bool CMyButton::Create(gui::Window* parent, int keyType, const gui::Rect& rect, int keyCode)
{
    m_face.enabled = 1;
    m_keyType = keyType;
    m_labelRect = rect;
    // An unknown key type has no background; the image pointers then stay as they were.
    if (const BitmapDC* background = GetKeyImages().Background(keyType)) {
        m_enabledImage = background;
        m_disabledImage = background;
    }
    // Touch arrives as mouse input on this layer: nothing to register.
    return gui::Window::Create(parent, rect, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS,
                               static_cast<gui::UINT>(keyCode));
}

void CMyButton::SetFace(const KeyFace& face)
{
    if ((face.enabled != 0) != (m_face.enabled != 0) && IsLive()) {
        Enable(face.enabled != 0);
    }
    // Must compare with the old face, so m_face is replaced only after this test.
    if (face.ShownLabel() != m_face.ShownLabel() || face.font != m_face.font) {
        SetLabel(face.ShownLabel(), face.font);
    }
    m_face = face;
    if (IsLive()) {
        Invalidate(true);
    }
}

void CMyButton::SetLabel(const std::wstring& text, const gui::Font* font)
{
    const KeyLabelLayout layout = LayoutKeyLabel(ClientRect(), m_keyType, !keylook::IsNewStyle(), keylook::IconMargin(),
                                                 text, font, &keylook::SmallKeyFont());
    m_labelText = layout.text;
    m_labelFont = layout.font;
    m_labelRect = layout.rect;
    if (IsLive()) {
        Invalidate(true);
    }
}

void CMyButton::SetBackgroundImages(const BitmapDC* enabledImage, const BitmapDC* disabledImage)
{
    m_enabledImage = enabledImage;
    m_disabledImage = disabledImage;
    if (IsLive()) {
        Invalidate(true);
    }
}

// Needs both the capture and the physical button, so a timer tick notices a release even before
// its mouse message is handled.
bool CMyButton::IsHeld() const
{
    const gui::Ui* ui = gui::Ui::Get();
    return ui && GetCapture() == this && ui->IsKeyDown(MOUSE_LEFT);
}

void CMyButton::PostKey(gui::UINT message, gui::LPARAM flags)
{
    gui::Ui* ui = gui::Ui::Get();
    if (!ui) {
        return;
    }
    // The target is looked up for each message, so key-down and key-up can reach different windows
    // when the focus moves between them. With no target the message is dropped.
    gui::Window* target = GetFocus();
    if (!target) {
        target = ui->Top();
    }
    if (target) {
        ui->PostMessage(target->handle(), message, Id(), flags);
    }
}

// Ends a press. Giving up the capture is what makes a later OnLButtonUp post nothing more.
void CMyButton::Release()
{
    PostKey(gui::WM_KEYUP, 0);
    if (GetCapture() == this) {
        ReleaseCapture();
    }
    KillTimer(PRESS_TIMER);
    KillTimer(REPEAT_TIMER);
}

void CMyButton::OnLButtonDown(gui::Point p)
{
    (void)p;
    // With the capture the button also gets the mouse-up when the pointer has left it.
    SetCapture();
    KillTimer(REPEAT_TIMER);
    SetTimer(PRESS_TIMER, PRESS_MS);
    PostKey(gui::WM_KEYDOWN, 0);
}

// The second press of a quick double tap arrives as a double click and must count as a full key
// press.
void CMyButton::OnLButtonDblClk(gui::Point p) { OnLButtonDown(p); }

void CMyButton::OnLButtonUp(gui::Point p)
{
    (void)p;
    // After a key without repeat was let go at 500 ms the button no longer holds the capture:
    // its key-up has gone already and a second one would have no key-down.
    if (GetCapture() == this) {
        Release();
    }
}

void CMyButton::OnTimer(gui::UINT id)
{
    if (id == PRESS_TIMER) {
        KillTimer(PRESS_TIMER);
        // The repeat setting is read when the 500 ms are over, not at the press. A repeating key
        // held for one second gives its first key-down at 0 ms and repeats from about 530 ms.
        if (m_face.repeat && IsHeld()) {
            SetTimer(REPEAT_TIMER, REPEAT_MS);
        } else {
            Release();
        }
    } else if (id == REPEAT_TIMER) {
        if (IsHeld()) {
            PostKey(gui::WM_KEYDOWN, REPEAT_FLAG);
        } else {
            Release();
        }
    }
}

void CMyButton::OnCaptureChanged()
{
    KillTimer(PRESS_TIMER);
    KillTimer(REPEAT_TIMER);
}

// Reports the background as done, because OnPaint draws it; erasing first would only flicker.
bool CMyButton::OnEraseBkgnd(gui::Dc& dc)
{
    (void)dc;
    return true;
}

// The face's icon goes before the enabled image, then come the disabled image and a plain fill. A
// disabled key shows no label.
void CMyButton::OnPaint(gui::PaintDc& dc)
{
    const gui::Rect client = ClientRect();
    const bool enabled = m_face.enabled != 0;
    if (enabled && Usable(m_face.icon)) {
        m_face.icon->Draw(dc, client);
    } else if (enabled && Usable(m_enabledImage)) {
        m_enabledImage->Draw(dc, client);
    } else if (Usable(m_disabledImage)) {
        m_disabledImage->Draw(dc, client);
    } else {
        dc.FillRect(client, keylook::KeyBackgroundBrush());
    }
    if (!enabled || m_labelText.empty()) {
        return;
    }
    if (m_labelFont) {
        dc.Select(*m_labelFont);
    }
    dc.SetTextColor(keylook::IsNewStyle() ? keylook::KeyTextColour() : static_cast<gui::COLORREF>(globals.buttonTextColor));
    dc.SetBkMode(gui::TRANSPARENT);
    gui::Rect labelRect = m_labelRect;
    dc.DrawText(m_labelText, labelRect, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_NOPREFIX);
    if (!m_face.secondText.empty()) {
        if (m_face.secondFont) {
            dc.Select(*m_face.secondFont);
        }
        dc.SetTextAlign(gui::TA_BASELINE | gui::TA_CENTER);
        // The baseline lies halfway between the label's bottom and the key's: with the label
        // ending at 40 and the key at 60, it is 50.
        dc.TextOut((m_labelRect.left + m_labelRect.right) / 2, (m_labelRect.bottom + client.bottom) / 2, m_face.secondText);
    }
}

const BitmapDC* KeyImages::Background(int keyType) const
{
    switch (keyType) {
    case CMyButton::LEFT_COLUMN: return &leftBackground;
    case CMyButton::RIGHT_COLUMN: return &rightBackground;
    case CMyButton::BOTTOM_ROW: return &bottomBackground;
    default: return nullptr;
    }
}

// The set lives until the program ends, so image pointers held by buttons stay valid when pictures
// are freed or loaded again.
KeyImages& GetKeyImages()
{
    static KeyImages images;
    return images;
}

void LoadKeyImages()
{
    FreeKeyImages();
    const Skin& skin = GetSkin();
    const gui::Brush panel = keylook::PanelBrush();
    // Skin key pictures: 0 "empty-b", 1 "empty-l", 2 "empty-r", 3 "empty-sel-l", 4 "up", 5 "down",
    // 6 "left", 7 "right", 8 "start", 9 "stop", 10 "poweroff".
    auto render = [&](BitmapDC& image, int picture, int column, bool mirrored) {
        // Each picture takes the size of the first key in its column, so the stop picture is
        // rendered separately for the left and right columns.
        const gui::Rect size = keylook::OldKeyRect(column, 0);
        image.LoadPicture(skin.keys[static_cast<std::size_t>(picture)], size.Width(), size.Height(), &panel, mirrored);
    };
    constexpr int LEFT = 0, RIGHT = 1, BOTTOM = 2;
    KeyImages& k = GetKeyImages();
    render(k.leftBackground, 1, LEFT, false);
    render(k.rightBackground, 2, RIGHT, false);
    render(k.bottomBackground, 0, BOTTOM, false);
    render(k.up, 4, RIGHT, false);
    render(k.down, 5, RIGHT, false);
    render(k.left, 6, RIGHT, false);
    render(k.right, 7, RIGHT, false);
    render(k.start, 8, RIGHT, false);
    render(k.stop, 9, LEFT, false);
    render(k.upMirrored, 4, RIGHT, true);
    render(k.downMirrored, 5, RIGHT, true);
    render(k.stopMirrored, 9, RIGHT, true);
    render(k.selectedMirrored, 3, RIGHT, true);
    render(k.powerOff, 10, BOTTOM, false);
}

void FreeKeyImages()
{
    KeyImages& k = GetKeyImages();
    // A picture added to KeyImages must be added to this list too, or it is not freed here.
    for (BitmapDC* image : {&k.leftBackground, &k.rightBackground, &k.bottomBackground, &k.up, &k.down, &k.left, &k.right,
                            &k.start, &k.stop, &k.upMirrored, &k.downMirrored, &k.stopMirrored, &k.selectedMirrored,
                            &k.powerOff}) {
        image->Free();
    }
}

}  // namespace widgets
