#pragma once

#include "widgets/MyDialog.hpp"

// The service dialog that shifts the main window pixel by pixel: the arrows move it (with the
// shift key toggled: move its right and bottom edge, i.e. resize), the factory key takes the
// interface style's default rectangle. Every change is stored in the configuration and applied at
// once; Enter keeps it, Esc ends without undoing (Restore goes back to where the dialog started).
class WindowPosDlg : public widgets::MyDialog {
public:
    bool OnInitDialog() override;
    bool PreTranslateMessage(gui::Msg& msg) override;

    // Stores the edited rectangle, applies it to the main window and follows it.
    void Apply();
    // Back to the rectangle the dialog started with, applied.
    void Restore();
    // Along the main window's left edge, as wide as it, half the display area high, a quarter of
    // that below the display area's top.
    void MoveToMainWindow();

    const gui::Rect& EditedRect() const { return m_rect; }
    bool ShiftOn() const { return m_shift; }
    // "x = %d (%d)\ny = ..." with the style's defaults in brackets.
    std::wstring Description() const;

protected:
    void OnPaint(gui::PaintDc& dc) override;

private:
    gui::Rect m_rect;
    gui::Rect m_startRect;
    bool m_shift = false;
    int m_shiftKey = 113;
    int m_factoryKey = 118;
};
