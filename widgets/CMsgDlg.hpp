#pragma once

#include "storage/InstrumentDisc.hpp"
#include "utils/Hook.hpp"
#include "widgets/BitmapDC.hpp"
#include "widgets/Ftion.hpp"
#include "widgets/MyDialog.hpp"
#include "widgets/MyStaticDisplay.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The one message box of the program: a heading, a message and buttons chosen by bit flags, each
// button on a fixed key (F2 to F6 of the instrument-key map in the new style, a soft key of the
// dialog soft-key bar in the old one). Pressing a button's key ends the box; DoModal answers that
// button's flag (2 when the window could not be made). The box sizes itself to its texts and is
// centred in the screen area, or placed at a given height. User-interface thread.
namespace widgets {

// Button flags.
inline constexpr unsigned MB_CANCEL = 0x01, MB_BACK = 0x02, MB_NO = 0x04, MB_YES = 0x08, MB_CONTINUE = 0x10,
                          MB_OK = 0x20, MB_RUN_MEAS = 0x80, MB_STOP_MEAS = 0x100, MB_ALWAYS_CONTINUE = 0x200,
                          MB_STAND_BY = 0x400, MB_SKIP = 0x800, MB_REWRITE = 0x1000, MB_RENAME = 0x2000,
                          MB_MEASURE_ALL = 0x4000, MB_MEASURE_EMPTY = 0x8000, MB_EXPORT_ALL = 0x10000,
                          MB_EXPORT_ONE = 0x20000, MB_CUSTOM_F5 = 0x40000, MB_CUSTOM_F4 = 0x80000,
                          MB_CUSTOM_F6 = 0x100000, MB_CANCEL_F4 = 0x200000;

class CMsgDlg : public MyDialog {
public:
    CMsgDlg();
    CMsgDlg(std::wstring heading, unsigned flags, int top, std::wstring message);

    void Setup(std::wstring heading, unsigned flags, int top, std::wstring message);
    void SetMessage(std::wstring text);
    // The lines joined with "\n"; an empty list keeps the message.
    void SetTextLines(const std::vector<std::wstring>& lines);
    // Replaces the message and shows it at once in the running box.
    void UpdateMessage(std::wstring text);
    // New style: when the flag is one of the box's, the instrument key at the index answers it.
    void SetKeyButton(int keyIndex, const std::wstring* label, unsigned flag);

    // Labels of the Rewrite button and of the three custom buttons (none: the default, or empty).
    void SetRewriteLabel(const std::wstring* label) { m_rewriteLabel = label; }
    void SetCustomLabelF4(const std::wstring* label) { m_customF4Label = label; }
    void SetCustomLabelF5(const std::wstring* label) { m_customF5Label = label; }
    void SetCustomLabelF6(const std::wstring* label) { m_customF6Label = label; }
    // Extra static style of the message (SS_CENTER centres each line).
    void SetMessageStyle(std::uint32_t style) { m_messageStyle = style; }

    unsigned Flags() const { return m_flags; }
    int Top() const { return m_top; }
    const std::wstring& HeadingText() const { return m_heading; }
    const std::wstring& MessageText() const { return m_message; }
    // Virtual-key code → button flag, as the layout filled it.
    const std::map<int, unsigned>& KeyTable() const { return m_keyTable; }
    MyStaticDisplay& HeadingDisplay() { return m_headingDisplay; }
    MyStaticDisplay& MessageDisplay() { return m_messageDisplay; }

    bool OnInitDialog() override;
    bool PreTranslateMessage(gui::Msg& msg) override;
    // The button that declines: the one on F3 (Cancel, No, Back, Stop Meas, ALL), else Cancel on
    // F4, else the one on F2 (Enter), as Esc answers; 2 for a box with none of them.
    int CancelAnswer() const override;

    // The OK and Cancel icons of the old-style soft keys, made at start-up (none: no icon).
    static void SetSoftKeyIcons(const BitmapDC* okIcon, const BitmapDC* cancelIcon);

protected:
    // The dialog's face and frame, and a rule in the frame colour under the heading when a message
    // follows, so that the heading reads as the box's title.
    void OnPaint(gui::PaintDc& dc) override;

private:
    void LayoutKeysNewStyle();
    void LayoutKeysOldStyle();
    void LayoutTexts();
    const std::wstring* ButtonLabel(unsigned flag) const;
    void NoKeyAction() {}

    const std::wstring* m_rewriteLabel = nullptr;
    const std::wstring* m_customF5Label = nullptr;
    const std::wstring* m_customF4Label = nullptr;
    const std::wstring* m_customF6Label = nullptr;
    unsigned m_flags = 0;
    int m_top = 0;
    std::uint32_t m_messageStyle = 0;
    // Where the layout put the heading's last row and the message's first (0: no message).
    int m_titleRuleY = 0;
    MyStaticDisplay m_headingDisplay;
    MyStaticDisplay m_messageDisplay;
    std::wstring m_heading;
    std::wstring m_message;
    std::map<int, unsigned> m_keyTable;
    FtionVoid<CMsgDlg> m_keyHandler{this, &CMsgDlg::NoKeyAction};
};

// Boxes built, run and destroyed in one call; top 0 centres vertically.
void ShowMessageBox(const std::wstring& heading, const std::wstring& message, int top = 0);
void ShowMessageLines(const std::wstring& heading, const std::vector<std::wstring>& lines, int top = 0);
// "Delete <name>?" with Yes and No; true for Yes.
bool ConfirmQuestion(const std::wstring& name);
unsigned AskYesNo(const std::wstring& heading, const std::wstring& message, int top = 0);
// Yes (8), No on F4 (0x80000) and Cancel (1).
unsigned AskYesNoCancel(const std::wstring& heading, const std::wstring& message, int top = 0);
void ShowLastErrorMessage(const std::wstring& heading);
void ShowInvalidValueMessage(const std::wstring& name, const std::wstring& value);
void ShowMustBeGreaterMessage(const std::wstring& name, const std::wstring& value, const std::wstring& limit);
void ShowMustBeGreaterOrEqMessage(const std::wstring& name, const std::wstring& value, const std::wstring& limit);
void ShowMustBeLessMessage(const std::wstring& name, const std::wstring& value, const std::wstring& limit);
void ShowMustBeLessOrEqMessage(const std::wstring& name, const std::wstring& value, const std::wstring& limit);

// Runs a disc question in the box: its heading, message and buttons (the custom button on F4 with
// its label); the pressed button's flag.
unsigned AskDiscQuestionInBox(const k6120::DiscQuestion& question);
// The disc wait box (BlockingWnd) with the window's heading, OK (and Cancel when the window has
// it), closing itself with OK once discPresent() holds (asked once a second).
unsigned ShowDiscWaitBox(const k6120::DiscQuestion& window, const std::function<bool()>& discPresent);
// Fills the question and wait windows of the disc operations with the boxes above, and their
// pause between two looks for the disc.
void SetDiscDialogs(k6120::DiscDialogs& dialogs);

// Registers the box as the core's message box (the error box and the box UtilsError::Show uses).
// Calls from other threads are handed to the user-interface thread and do not wait for the user.
class MessageBoxHooks {
public:
    MessageBoxHooks();

private:
    utils::HookRegistration m_errorBox;
    utils::HookRegistration m_errorShow;
};

}  // namespace widgets
