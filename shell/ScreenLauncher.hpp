#pragma once

#include "platform/gui/Bitmap.hpp"
#include "shell/Screen.hpp"
#include "widgets/Icon.hpp"
#include "widgets/Picture.hpp"

#include <memory>
#include <string>
#include <vector>

// The home screen: one button per app the instrument offers, in pages of rows and columns over
// the skin's background picture, with page dots when there is more than one page. Enter opens
// the focused app (WM_APP+0x0A to the main window); the arrows walk the grid column-wise and
// across pages; in the old style Tab and F10 turn the page; a swipe over the dots' width turns it
// too. Holding a
// service combination turns a few keys into service functions.
class ScreenLauncher : public Screen {
public:
    ScreenLauncher();
    ~ScreenLauncher() override;

    std::wstring ClassName() const override { return L"ScreenLauncher"; }

    void CreateContent() override {}
    void Leave(int) override {}
    std::wstring GetTitle() override { return {}; }
    int GetHeaderItemCount() override { return 1; }
    widgets::LayerWndRecPreview* GetPreviewLayer() override { return nullptr; }
    void SetupKeys() override;
    void SetupSoftKeys() override;
    bool OnAfterKey() override;
    bool OpenMenu1() override;
    bool OpenSensorsMenu() override;
    bool OpenMenu3() override { return true; }
    bool OpenMainMenu() override;
    bool OnBack() override;
    bool OnEnterKey() override;
    bool OnEscapeKey() override { return true; }
    bool OnTabKey() override;
    bool OnF3Key() override;
    bool OnF10Key() override;
    bool OnArrowKey(int code) override;
    bool CanUpdate() override { return false; }
    void RunShortcut0() override;
    void RunShortcut6() override;
    void RunShortcut7() override;
    void RunShortcut8() override;

    void OnButtonClick();
    void ShowPageOf(std::size_t index);
    int CurrentPage() const;
    // The control id (app number) of the focused button; 0 when none has the focus.
    int FocusedAppNumber() const;
    // The home screen or one of its buttons has the focus.
    bool HasFocus() const;
    // Asks, then copies the saved configuration to the instrument disc as "KM7.cfg.cpy".
    void CopyConfigToDisc();

    // Form 1: new style Esc or Delete held, old style F10 held; form 2: new style (Esc or Delete)
    // and Tab, old style F10 and Esc.
    static bool IsServiceComboHeld(int form);

    // The grid as laid out.
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    int Pages() const { return m_pages; }
    int ButtonsPerPage() const { return m_buttonsPerPage; }
    std::size_t PageStart() const { return m_pageStart; }
    const std::vector<std::unique_ptr<widgets::Icon>>& Buttons() const { return m_buttons; }
    const std::vector<gui::Rect>& PageDots() const { return m_pageDots; }
    const std::vector<gui::Rect>& DotTargets() const { return m_dotTargets; }

    // The app of the button focused when the last home screen closed.
    static int& LastLauncherApp();

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(int cx, int cy) override;
    void OnPaint(gui::PaintDc& dc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;
    void OnSetFocus(gui::Window* old) override;
    void OnLButtonDown(gui::Point p) override;
    void OnLButtonUp(gui::Point p) override;
    void OnMouseMove(gui::Point p) override;

private:
    void CreateButtons();
    void LayoutButtons();
    void FocusButton(std::size_t index);
    int FocusedIndex() const;
    void TurnPage(int page);

    widgets::Picture m_backgroundPicture;
    gui::Bitmap m_canvas;
    widgets::Picture m_normalFrame;
    widgets::Picture m_focusedFrame;
    int m_columns = 3;
    int m_rows = 4;
    int m_pages = 0;
    int m_buttonsPerPage = 12;
    bool m_severalRows = true;
    gui::Rect m_pageStrip;
    std::vector<gui::Rect> m_pageDots;
    std::vector<gui::Rect> m_dotTargets;
    bool m_dragging = false;
    gui::Point m_lastPoint;
    std::size_t m_pageStart = 0;
    int m_focusedApp = 0;
    std::vector<std::unique_ptr<widgets::Icon>> m_buttons;
};

// Shows the mouse cursor when hidden, hides it when shown.
void ToggleMouseCursor();

// The app numbers the home screen offers buttons for: the instrument's apps without those
// marked true under "hidden" in the JSON text (a damaged text hides nothing).
std::vector<int> VisibleApps(const std::vector<int>& offered, const std::string& iconsJson);
