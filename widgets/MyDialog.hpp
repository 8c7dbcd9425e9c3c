#pragma once

#include "platform/gui/Window.hpp"

// The base of the program's own modal dialogs: a plain child window of the main window that a
// subclass lays out in code, run by DoModal in a modal loop of its own while the rest of the main
// window stays visible behind it. DoModal hands the instrument keys to the dialog in both interface
// styles (the dialog soft-key bar in the old style, an empty instrument-key map in the new one) and
// restores everything at the end. Results: 1 Enter, 2 Esc, Home or no window, or a subclass's own.
// Dialogs are normally objects on the stack of the code that shows them. User-interface thread.
namespace widgets {

class MyDialog : public gui::Window {
public:
    MyDialog();
    ~MyDialog() override;

    // Creates the window, runs the modal loop and destroys the window; the result of the loop.
    // Without a user session (acqcore) 2 at once, logged.
    virtual int DoModal();
    // Ends the modal loop with the result while it runs; otherwise nothing.
    void EndDialog(int result);
    // The outline of the rectangle with the frame pen (hollow brush); nothing without a frame pen.
    void DrawFrame(gui::Dc& dc, const gui::Rect& rect) const;

    // Called right after creation: the subclass creates its controls, sets its keys and places
    // itself; true when the dialog window takes the focus.
    virtual bool OnInitDialog() { return true; }
    // Called when Enter closes the dialog, before the loop ends with 1.
    virtual void OnOK() {}
    // Called each time the dialog window gets the focus (to pass it on to a control).
    virtual void OnFocus() {}
    // The answer the dialog gives when the program ends while it is open: the one that declines
    // (MyDialog: 2, as Esc).
    virtual int CancelAnswer() const { return 2; }

    // While the program ends, a dialog about to open answers its CancelAnswer at once, unseen.
    static void SetSessionEnding(bool ending);
    static bool SessionEnding();

    bool PreTranslateMessage(gui::Msg& msg) override;

    bool IsInLoop() const { return m_inLoop; }
    // Blinking needs both times non-zero (milliseconds visible, hidden).
    void SetBlink(int onTime, unsigned offTime)
    {
        m_blinkOnTime = onTime;
        m_blinkOffTime = offTime;
    }
    void SetPaintBackground(bool paint) { m_paintBackground = paint; }

protected:
    int OnCreate() override;
    void OnPaint(gui::PaintDc& dc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;
    void OnSetFocus(gui::Window* old) override;
    void OnTimer(gui::UINT id) override;

    bool m_inLoop = false;
    int m_blinkOnTime = 0;
    unsigned m_blinkOffTime = 0;
    bool m_paintBackground = true;
    // Not owned: objects of the shared resource set, which live for the run.
    const gui::Brush* m_backgroundBrush = nullptr;
    const gui::Pen* m_framePen = nullptr;
    gui::COLORREF m_textColour = 0;
    const gui::Font* m_font = nullptr;

private:
    int RunCreated(gui::Window& parent);
};

// The window modal dialogs are created under: the parent of the soft-key buttons (the main
// window), else the top window; none without a loop.
gui::Window* GetModalParent();

// Ends every open modal loop but that of `keep`, the newest first: a dialog with its CancelAnswer,
// any other window (a screen run modally) with 2. The number of loops ended.
int EndModalLoopsExcept(gui::Handle keep);

}  // namespace widgets
