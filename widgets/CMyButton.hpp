#pragma once

#include "platform/gui/Window.hpp"
#include "widgets/BitmapDC.hpp"
#include "widgets/KeyFace.hpp"

#include <string>

// The on-screen picture of one instrument key. Its control id is the key's virtual-key code; a
// press posts WM_KEYDOWN and WM_KEYUP with that code to the window that has the keyboard focus at
// that moment (the top window when none has), so the key travels like a PC key. A held key
// repeats after 500 ms every 30 ms with the repeat bit; a key whose face does not repeat is
// released after 500 ms. The button never acts on the key itself.
namespace widgets {

// Where a key label goes and in which font, for a key of the given client size.
struct KeyLabelLayout {
    std::wstring text;
    const gui::Font* font = nullptr;
    gui::Rect rect;
};

// Word-wraps the text to the label area in the font; when it does not fit, wraps the unwrapped
// text again in the small font, which becomes the label font. The placed box is centred in the
// area (an old-style bottom key: centred and bottom-aligned) and clipped to it.
KeyLabelLayout LayoutKeyLabel(const gui::Rect& client, int keyType, bool oldStyle, int iconMargin,
                              const std::wstring& text, const gui::Font* font, const gui::Font* smallFont);

class CMyButton : public gui::Window {
public:
    enum KeyType { LEFT_COLUMN = 0, RIGHT_COLUMN = 1, BOTTOM_ROW = 2 };
    static constexpr gui::UINT PRESS_TIMER = 0;
    static constexpr gui::UINT REPEAT_TIMER = 1;
    static constexpr gui::UINT PRESS_MS = 500;
    static constexpr gui::UINT REPEAT_MS = 30;
    static constexpr gui::LPARAM REPEAT_FLAG = 0x40000000;

    CMyButton() = default;

    // A visible child with control id = the key code; the face starts enabled and both
    // background images are the key background of the type.
    bool Create(gui::Window* parent, int keyType, const gui::Rect& rect, int keyCode);
    // Takes the face: enables or disables the window, lays out the label when its text or font
    // changed, and repaints.
    void SetFace(const KeyFace& face);
    void SetLabel(const std::wstring& text, const gui::Font* font);
    void SetBackgroundImages(const BitmapDC* enabledImage, const BitmapDC* disabledImage);

    const KeyFace& Face() const { return m_face; }
    int GetKeyType() const { return m_keyType; }
    const gui::Rect& LabelRect() const { return m_labelRect; }
    const std::wstring& LaidOutLabel() const { return m_labelText; }
    const gui::Font* LabelFont() const { return m_labelFont; }

protected:
    void OnLButtonDown(gui::Point p) override;
    void OnLButtonDblClk(gui::Point p) override;
    void OnLButtonUp(gui::Point p) override;
    void OnTimer(gui::UINT id) override;
    void OnCaptureChanged() override;
    bool OnEraseBkgnd(gui::Dc& dc) override;
    void OnPaint(gui::PaintDc& dc) override;

private:
    bool IsHeld() const;
    void PostKey(gui::UINT message, gui::LPARAM flags);
    void Release();

    KeyFace m_face;
    int m_keyType = 0;
    gui::Rect m_labelRect;
    const BitmapDC* m_enabledImage = nullptr;
    const BitmapDC* m_disabledImage = nullptr;
    std::wstring m_labelText;
    const gui::Font* m_labelFont = nullptr;
};

// The key backgrounds of the three button types and the old-style key icons, rendered from the
// skin's key pictures on the key-bar panel colour.
struct KeyImages {
    BitmapDC leftBackground;
    BitmapDC rightBackground;
    BitmapDC bottomBackground;
    BitmapDC up;
    BitmapDC down;
    BitmapDC left;
    BitmapDC right;
    BitmapDC start;
    BitmapDC stop;
    BitmapDC upMirrored;
    BitmapDC downMirrored;
    BitmapDC stopMirrored;
    BitmapDC selectedMirrored;
    BitmapDC powerOff;

    // The background image of a key type (0..2); null for other types.
    const BitmapDC* Background(int keyType) const;
};

KeyImages& GetKeyImages();
// Frees the previous set and renders the 14 images from the skin.
void LoadKeyImages();
void FreeKeyImages();

}  // namespace widgets
