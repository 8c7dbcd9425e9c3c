#pragma once

#include "platform/gui/Bitmap.hpp"
#include "platform/gui/Window.hpp"
#include "widgets/Picture.hpp"
#include "widgets/Skin.hpp"

#include <functional>
#include <string>

// A home-screen button: a tile with the app's picture and, when the skin gives the label a font
// height, the app's name. It looks transparent over the home screen's background, shows the
// focused tile and picture while it has the keyboard focus, forwards mouse presses and moves to
// its parent in the parent's coordinates and reports a click (the release after a double click)
// to its click handler. The home screen owns the background and the tiles; the icon owns its two
// pictures.
namespace widgets {

class Icon : public gui::Window {
public:
    using ClickHandler = std::function<void(Icon&)>;

    Icon() = default;

    void SetClickHandler(ClickHandler handler) { m_onClick = std::move(handler); }
    // Told whenever the icon gains the focus.
    void SetFocusHandler(ClickHandler handler) { m_onFocus = std::move(handler); }
    // A reference: the text lives as long as the icon (a text of the catalogue).
    void SetLabel(const std::wstring* label) { m_label = label; }
    void SetLook(const gui::Bitmap* background, const Picture* focusedTile, const Picture* normalTile);
    // The normal picture from the second file; the focused one from the first, or the second as
    // well when the first was not found.
    void SetPictures(const AppPicturePair& pictures);

    const std::wstring* Label() const { return m_label; }
    // The skin's picture rectangle inside the icon.
    static gui::Rect GetPictureRect();
    static gui::Rect GetHiddenRect() { return {-10, -10, -10, -10}; }
    // The height an icon needs for its picture and two label lines (2 font heights + 10) below,
    // above or centred on the label anchor, counting what lies above the icon's top.
    static int GetHeightNeeded();
    static int GetHeightNeeded(const gui::Rect& picture, int labelY, int verticalAlignment, int fontHeight);

    std::wstring ClassName() const override { return L"Icon"; }

protected:
    void OnPaint(gui::PaintDc& dc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;
    void OnSetFocus(gui::Window* old) override;
    void OnKillFocus(gui::Window* next) override;
    void OnLButtonDown(gui::Point p) override;
    void OnLButtonDblClk(gui::Point p) override;
    void OnLButtonUp(gui::Point p) override;
    void OnMouseMove(gui::Point p) override;

private:
    gui::Point ToParent(gui::Point p) const;

    ClickHandler m_onClick;
    ClickHandler m_onFocus;
    const gui::Bitmap* m_background = nullptr;
    const Picture* m_focusedTile = nullptr;
    const Picture* m_normalTile = nullptr;
    Picture m_normalPicture;
    Picture m_focusedPicture;
    const std::wstring* m_label = nullptr;
    bool m_doubleClicked = false;
};

}  // namespace widgets
