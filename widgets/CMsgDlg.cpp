/*
 * Shows modal message boxes whose buttons are chosen by flag bits, and answers with the flag of
 * the key pressed. On opening, OnInitDialog lays out the keys for the current style, filling a
 * table from key code to flag, then wraps and places the texts; PreTranslateMessage looks each
 * pressed key up in that table and ends the dialog. Labels and icons are held by address, so they
 * must last as long as the box is open. The free functions wrap common questions around this
 * class. The hooks at the end let other threads use the boxes by posting the work to the
 * user-interface thread.
 */
#include "widgets/CMsgDlg.hpp"

#include "platform/gui/Ui.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "utils/ReportError.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/BlockingWnd.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace widgets {

namespace {

// The table below is a compile-time constant, so it names the kind of icon; IconOf finds the
// bitmap at run time.
enum class Icon { None, Ok, Cancel };

// One button: its flag, its instrument key (index in the key map: 0 F2 .. 4 F6), its soft-key
// position in the old style and the soft key's icon. The flags are handled in this order; a later
// flag on the same key replaces an earlier one.
struct ButtonSpec {
    unsigned flag;
    int newKey;
    int oldPosition;
    Icon icon;
};

// Order matters. MB_OK with MB_YES shows Yes, because MB_YES comes later for the same key. The two
// styles need not collide alike: MB_CUSTOM_F4 and MB_CANCEL_F4 share key 2 in the new style, but
// have soft keys 11 and 3 in the old one.
constexpr std::array<ButtonSpec, 21> BUTTONS{{
    {MB_OK, 0, 12, Icon::Ok},
    {MB_CONTINUE, 0, 12, Icon::Ok},
    {MB_YES, 0, 12, Icon::Ok},
    {MB_RUN_MEAS, 0, 12, Icon::Ok},
    {MB_SKIP, 0, 12, Icon::None},
    {MB_EXPORT_ALL, 0, 12, Icon::None},
    {MB_MEASURE_EMPTY, 0, 12, Icon::None},
    {MB_CANCEL, 1, 2, Icon::Cancel},
    {MB_NO, 1, 2, Icon::Cancel},
    {MB_BACK, 1, 2, Icon::Cancel},
    {MB_STOP_MEAS, 1, 2, Icon::Cancel},
    {MB_MEASURE_ALL, 1, 2, Icon::None},
    {MB_ALWAYS_CONTINUE, 2, 11, Icon::None},
    {MB_STAND_BY, 2, 11, Icon::None},
    {MB_REWRITE, 2, 11, Icon::None},
    {MB_EXPORT_ONE, 2, 11, Icon::None},
    {MB_CUSTOM_F4, 2, 11, Icon::None},
    {MB_CANCEL_F4, 2, 3, Icon::None},
    {MB_RENAME, 3, 10, Icon::None},
    {MB_CUSTOM_F5, 3, 10, Icon::None},
    {MB_CUSTOM_F6, 4, 12, Icon::None},
}};

// Shared by all boxes and null until SetSoftKeyIcons is called; it hands out a reference so that
// the setter can replace the pointer.
const BitmapDC*& OkIcon()
{
    static const BitmapDC* icon = nullptr;
    return icon;
}

const BitmapDC*& CancelIcon()
{
    static const BitmapDC* icon = nullptr;
    return icon;
}

const BitmapDC* IconOf(Icon icon)
{
    switch (icon) {
    case Icon::Ok: return OkIcon();
    case Icon::Cancel: return CancelIcon();
    case Icon::None: break;
    }
    return nullptr;
}

// A static string, so its address can be given to a key bar that goes on using it after the call.
const std::wstring& EmptyText()
{
    static const std::wstring empty;
    return empty;
}

bool IsKeyManagerKey(int vk) { return vk >= gui::VK_F13 && vk <= gui::VK_F24; }

// The translated pattern comes from a language file: only its first "%s" is replaced, so a damaged
// translation cannot take the arguments apart.
std::wstring ReplaceFirstPlaceholder(const std::wstring& pattern, const std::wstring& value)
{
    std::wstring text = pattern;
    const std::size_t at = text.find(L"%s");
    // A pattern without the placeholder is returned unchanged, and the value is then not shown at
    // all.
    if (at != std::wstring::npos) {
        text.replace(at, 2, value);
    }
    return text;
}

void ShowLimitMessage(const std::wstring& name, const std::wstring& rule, const std::wstring& limit)
{
    std::wstring message;
    // Name "A" and limit "5" give "A: ", the rule text and " 5". If either is empty the message
    // stays empty, and the box shows just its heading.
    if (!name.empty() && !limit.empty()) {
        message = name + L": " + rule + L" " + limit;
    }
    ShowMessageBox(texts::Messages.Error, message, 0);
}

}  // namespace

CMsgDlg::CMsgDlg() = default;

CMsgDlg::CMsgDlg(std::wstring heading, unsigned flags, int top, std::wstring message)
    : m_flags(flags), m_top(top), m_heading(std::move(heading)), m_message(std::move(message))
{
}

void CMsgDlg::Setup(std::wstring heading, unsigned flags, int top, std::wstring message)
{
    m_heading = std::move(heading);
    m_flags = flags;
    m_top = top;
    m_message = std::move(message);
}

// Meant for use before the box opens: it changes the stored text only, while UpdateMessage also
// reaches a display that is live.
void CMsgDlg::SetMessage(std::wstring text) { m_message = std::move(text); }

void CMsgDlg::SetTextLines(const std::vector<std::wstring>& lines)
{
    // An empty list leaves the present message in place instead of clearing it.
    if (lines.empty()) {
        return;
    }
    std::wstring text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes in front of each line but the first, so {"a", "b"} becomes "a\nb" with
        // none at the end.
        text += (i ? L"\n" : L"") + lines[i];
    }
    m_message = std::move(text);
}

// Changes the text of an open box without wrapping it or resizing the window, both of which happen
// only in LayoutTexts. A longer text must bring its own line breaks and fit the space measured at
// the start.
void CMsgDlg::UpdateMessage(std::wstring text)
{
    m_message = std::move(text);
    if (m_messageDisplay.IsLive()) {
        m_messageDisplay.SetText(m_message);
    }
}

// Assigns a key with a label of the caller's choice. It works only in the new style and only for a
// flag the box was given, so the answer is one the box was set up to return. The table entry and
// the key bar are changed together, since one decides the answer and the other what is shown.
void CMsgDlg::SetKeyButton(int keyIndex, const std::wstring* label, unsigned flag)
{
    if (!keylook::IsNewStyle() || (m_flags & flag) == 0 || keyIndex < 0 || keyIndex >= FnKeyBar::KEY_COUNT) {
        return;
    }
    m_keyTable[FnKeyBar::KEY_CODES[keyIndex]] = flag;
    FnKeyBar::SetKey(keyIndex, label, true, nullptr, &m_keyHandler);
}

// Stores the pointers for all later boxes without taking ownership, so the bitmaps must stay alive
// while old-style boxes can use them.
void CMsgDlg::SetSoftKeyIcons(const BitmapDC* okIcon, const BitmapDC* cancelIcon)
{
    OkIcon() = okIcon;
    CancelIcon() = cancelIcon;
}

// Returns an address and not a copy because the key bars refer to the string. It is never null:
// custom labels that were not set and unknown flags give the static empty text.
const std::wstring* CMsgDlg::ButtonLabel(unsigned flag) const
{
    auto orEmpty = [](const std::wstring* label) { return label ? label : &EmptyText(); };
    switch (flag) {
    case MB_OK: return &texts::Buttons.Ok;
    case MB_CONTINUE: return &texts::Buttons.Continue;
    case MB_YES: return &texts::Buttons.Yes;
    case MB_RUN_MEAS: return &texts::Buttons.RunMeas;
    case MB_SKIP: return &texts::Buttons.Skip;
    case MB_EXPORT_ALL: return &texts::Messages.ExportAllBtn;
    case MB_MEASURE_EMPTY: return &texts::Messages.MeasureEmptyBtn;
    case MB_CANCEL: return &texts::Buttons.Cancel;
    case MB_NO: return &texts::Buttons.No;
    case MB_BACK: return &texts::Buttons.Back;
    case MB_STOP_MEAS: return &texts::Buttons.StopMeas;
    case MB_MEASURE_ALL: return &texts::Messages.MeasureAllBtn;
    case MB_ALWAYS_CONTINUE: return &texts::Buttons.AlwaysContinue;
    case MB_STAND_BY: return &texts::Buttons.StandBy;
    case MB_REWRITE: return m_rewriteLabel ? m_rewriteLabel : &texts::Buttons.Rewrite;
    case MB_EXPORT_ONE: return &texts::Messages.ExportOneBtn;
    case MB_CUSTOM_F4: return orEmpty(m_customF4Label);
    case MB_CANCEL_F4: return &texts::Buttons.Cancel;
    case MB_RENAME: return &texts::Buttons.Rename;
    case MB_CUSTOM_F5: return orEmpty(m_customF5Label);
    case MB_CUSTOM_F6: return orEmpty(m_customF6Label);
    default: return &EmptyText();
    }
}

// Picks the answer for closing without a choice: the button on F3 if there is one, then
// MB_CANCEL_F4, then the button on F2. MB_YES | MB_NO gives MB_NO, and a box with only MB_OK gives
// MB_OK.
int CMsgDlg::CancelAnswer() const
{
    // Repeats the default from OnInitDialog, so the answer is the same before the box has been
    // opened.
    const unsigned flags = m_flags == 0 ? MB_OK : m_flags;
    // A later flag on the same key replaces an earlier one, as the layout shows them.
    unsigned onF2 = 0, onF3 = 0;
    for (const ButtonSpec& button : BUTTONS) {
        if ((flags & button.flag) == 0) {
            continue;
        }
        if (button.newKey == 0) {
            onF2 = button.flag;
        } else if (button.newKey == 1) {
            onF3 = button.flag;
        }
    }
    if (onF3 != 0) {
        return static_cast<int>(onF3);
    }
    if ((flags & MB_CANCEL_F4) != 0) {
        return static_cast<int>(MB_CANCEL_F4);
    }
    return onF2 != 0 ? static_cast<int>(onF2) : 2;
}

bool CMsgDlg::OnInitDialog()
{
    // Must come before the layout, which creates keys only for flags that are set. With none the
    // key table would stay empty, and PreTranslateMessage would swallow keys without ending the
    // box.
    if (m_flags == 0) {
        m_flags = MB_OK;
    }
    // Logged before LayoutTexts, which puts line breaks into both strings.
    appLog.WriteFormatted(0, L"Message box \"%s\": %s", m_heading, m_message);
    if (keylook::IsNewStyle()) {
        LayoutKeysNewStyle();
    } else {
        LayoutKeysOldStyle();
    }
    LayoutTexts();
    return true;
}

void CMsgDlg::LayoutKeysNewStyle()
{
    for (const ButtonSpec& button : BUTTONS) {
        if ((m_flags & button.flag) != 0) {
            // A later button on the same key overwrites both the table entry and the face on the
            // bar, which keeps the label and the answer in step.
            m_keyTable[FnKeyBar::KEY_CODES[button.newKey]] = button.flag;
            FnKeyBar::SetKey(button.newKey, ButtonLabel(button.flag), true, nullptr, &m_keyHandler);
        }
    }
    // Reads the table without operator[], which would insert an entry for a key that has none.
    auto flagOf = [this](int vk) -> unsigned {
        const auto it = m_keyTable.find(vk);
        return it == m_keyTable.end() ? 0u : it->second;
    };
    // Gives a further key the same answer as a button, but with no label of its own.
    auto mapKey = [this](int index, unsigned flag) {
        m_keyTable[FnKeyBar::KEY_CODES[index]] = flag;
        FnKeyBar::SetKey(index, nullptr, true, nullptr, &m_keyHandler);
    };
    // Enter repeats the F2 button and Esc the F3 button. With MB_YES | MB_NO, Enter answers MB_YES
    // and Esc answers MB_NO.
    if (FnKeyBar::IsKeyEnabledAt(0) && (m_flags & flagOf(FnKeyBar::KEY_CODES[0])) != 0) {
        mapKey(FnKeyBar::ENTER, flagOf(FnKeyBar::KEY_CODES[0]));
    }
    if (FnKeyBar::IsKeyEnabledAt(1) && (m_flags & flagOf(FnKeyBar::KEY_CODES[1])) != 0) {
        mapKey(FnKeyBar::ESC, flagOf(FnKeyBar::KEY_CODES[1]));
    }
    // When there is no F3 button, Esc gives the same answer as Enter, so a box with only OK can be
    // closed with either. This has to follow the Enter step, whose entry it reads.
    if (!FnKeyBar::IsKeyEnabledAt(FnKeyBar::ESC) && FnKeyBar::IsKeyEnabledAt(FnKeyBar::ENTER)) {
        mapKey(FnKeyBar::ESC, flagOf(gui::VK_RETURN));
    }
    // Home copies whatever Esc ended up with, so it comes last.
    if (FnKeyBar::IsKeyEnabledAt(FnKeyBar::ESC) && (m_flags & flagOf(gui::VK_ESCAPE)) != 0) {
        mapKey(FnKeyBar::HOME, flagOf(gui::VK_ESCAPE));
    }
}

void CMsgDlg::LayoutKeysOldStyle()
{
    BtnKeyboard& bar = BtnKeyboard::Dialog();
    // Clears the dialog bar to one page, so that keys of the previous owner do not show beside
    // this box's buttons.
    bar.Reset(1);
    for (const ButtonSpec& button : BUTTONS) {
        if ((m_flags & button.flag) != 0) {
            bar.SetKey(button.oldPosition, IconOf(button.icon), ButtonLabel(button.flag), true, 0);
            // The table is keyed by the code of the soft key: position 12 has code 13, so MB_OK
            // answers to Enter, and position 2 has code 27, so MB_CANCEL answers to Esc.
            m_keyTable[BtnWindows::CODES[button.oldPosition]] = button.flag;
        }
    }
}

void CMsgDlg::LayoutTexts()
{
    GuiMetrics& metrics = GetGuiMetrics();
    const gui::Rect area = metrics.contentArea;
    const gui::Font& headingFont = metrics.Font(GUI_FONT_DIALOG);
    const gui::Font& messageFont = metrics.Font(GUI_FONT_SMALL);
    const int wrapWidth = area.Width() - 40;

    // Wrapping writes its line breaks into the stored texts.
    const gui::Size heading = WordWrapTextWithFont(headingFont, m_heading, wrapWidth, false);
    const gui::Size message = m_message.empty() ? gui::Size{} : WordWrapTextWithFont(messageFont, m_message, wrapWidth, false);
    // For a heading 200 wide and 20 high and a message 300 wide and 40 high, the width is max(205,
    // 303) + 16 = 319 and the height 20 + 19 + 43 = 82. The message then starts at 31 and ends at
    // 71, which leaves 11 below it. The width never exceeds the content area.
    const int width = std::min(std::max(heading.cx + 5, message.cx + 3) + 16, area.Width());
    const int height = heading.cy + 19 + (message.cy > 0 ? 3 + message.cy : 0);
    const int x = area.left + (area.Width() / 2 - width / 2);
    // A top of 0 means centred vertically; any other value is taken as the position itself.
    const int y = m_top != 0 ? m_top : area.top + (area.Height() / 2 - height / 2);
    Move({x, y, x + width, y + height});

    m_headingDisplay.Create(m_heading, this, &headingFont, m_textColour, m_backgroundBrush, 8, 8, width - 16,
                            heading.cy, 0, true);
    m_messageDisplay.Create(m_message, this, &messageFont, m_textColour, m_backgroundBrush, 8, heading.cy + 11,
                            width - 16, message.cy, m_messageStyle, true);
    // The middle row of the three between heading and message.
    m_titleRuleY = message.cy > 0 ? heading.cy + 9 : 0;
}

void CMsgDlg::OnPaint(gui::PaintDc& dc)
{
    MyDialog::OnPaint(dc);
    // The rule position is 0 when there is no message, so a box with only a heading gets no line.
    if (!m_paintBackground || m_titleRuleY <= 0) {
        return;
    }
    const gui::Rect client = ClientRect();
    dc.FillRect({client.left + 8, m_titleRuleY, client.right - 8, m_titleRuleY + 1}, gui::Brush::Solid(m_textColour));
}

bool CMsgDlg::PreTranslateMessage(gui::Msg& msg)
{
    if (msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_SYSKEYDOWN) {
        const int vk = static_cast<int>(msg.wParam);
        // F13 to F24 are passed on to the window layer. Every other key press stops here, whether
        // or not it belongs to a button, so nothing behind the box reacts to it.
        if (!IsKeyManagerKey(vk)) {
            if (const auto it = m_keyTable.find(vk); it != m_keyTable.end()) {
                EndDialog(static_cast<int>(it->second));
            }
            return true;
        }
    }
    return gui::Window::PreTranslateMessage(msg);
}

// ---- free functions --------------------------------------------------------------------------------

void ShowMessageBox(const std::wstring& heading, const std::wstring& message, int top)
{
    CMsgDlg box(heading, MB_OK, top, message);
    box.DoModal();
}

void ShowMessageLines(const std::wstring& heading, const std::vector<std::wstring>& lines, int top)
{
    CMsgDlg box(heading, MB_OK, top, L"");
    box.SetTextLines(lines);
    box.DoModal();
}

bool ConfirmQuestion(const std::wstring& name)
{
    // The question goes in as the heading with an empty message, so the box has no rule line. Any
    // ending other than Yes counts as a refusal.
    CMsgDlg box(ReplaceFirstPlaceholder(texts::Common.DeleteQuestion, name), MB_YES | MB_NO, 0, L"");
    return box.DoModal() == static_cast<int>(MB_YES);
}

unsigned AskYesNo(const std::wstring& heading, const std::wstring& message, int top)
{
    CMsgDlg box(heading, MB_YES | MB_NO, top, message);
    return static_cast<unsigned>(box.DoModal());
}

unsigned AskYesNoCancel(const std::wstring& heading, const std::wstring& message, int top)
{
    // No sits on the custom F4 key because MB_NO and MB_CANCEL share one key and could not both be
    // shown. Callers therefore get MB_CUSTOM_F4, not MB_NO, when the user answers No.
    CMsgDlg box(heading, MB_YES | MB_CANCEL | MB_CUSTOM_F4, top, message);
    box.SetCustomLabelF4(&texts::Buttons.No);
    return static_cast<unsigned>(box.DoModal());
}

void ShowLastErrorMessage(const std::wstring& heading) { ShowMessageBox(heading, utils::GetLastErrorText(), 0); }

void ShowInvalidValueMessage(const std::wstring& name, const std::wstring& value)
{
    (void)value;
    ShowMessageBox(texts::Messages.Error, name.empty() ? std::wstring() : name + L": " + texts::Messages.InvalidValue, 0);
}

void ShowMustBeGreaterMessage(const std::wstring& name, const std::wstring& value, const std::wstring& limit)
{
    (void)value;
    ShowLimitMessage(name, texts::Messages.MustBeGreater, limit);
}

void ShowMustBeGreaterOrEqMessage(const std::wstring& name, const std::wstring& value, const std::wstring& limit)
{
    (void)value;
    ShowLimitMessage(name, texts::Messages.MustBeGreaterOrEq, limit);
}

void ShowMustBeLessMessage(const std::wstring& name, const std::wstring& value, const std::wstring& limit)
{
    (void)value;
    ShowLimitMessage(name, texts::Messages.MustBeLess, limit);
}

void ShowMustBeLessOrEqMessage(const std::wstring& name, const std::wstring& value, const std::wstring& limit)
{
    (void)value;
    ShowLimitMessage(name, texts::Messages.MustBeLessOrEq, limit);
}

// ---- the core's hooks ------------------------------------------------------------------------------

namespace {

// Runs f on the user-interface thread: at once when called there, else as a posted task that the
// caller waits for (the loop keeps running while a worker asks). `fallback` when there is no loop.
template <class F>
unsigned OnUiThread(std::thread::id uiThread, unsigned fallback, F f)
{
    if (std::this_thread::get_id() == uiThread) {
        return f();
    }
    gui::Ui* ui = gui::Ui::Get();
    if (!ui) {
        return fallback;
    }
    // A promise can only be moved; holding it through a shared pointer keeps the task copyable and
    // the promise alive until the task has run.
    auto answer = std::make_shared<std::promise<unsigned>>();
    std::future<unsigned> result = answer->get_future();
    // The wait below ends only when the loop runs this task and f returns, so the calling thread
    // is held for as long as the box is open.
    ui->PostTask([answer, f] { answer->set_value(f()); });
    return result.get();
}

}  // namespace

unsigned AskDiscQuestionInBox(const k6120::DiscQuestion& question)
{
    CMsgDlg box(question.heading, question.buttons, 0, question.message);
    // The box receives the address of this copy, which therefore has to live until DoModal
    // returns.
    const std::wstring customLabel = question.customLabel;
    box.SetCustomLabelF4(&customLabel);
    return static_cast<unsigned>(box.DoModal());
}

unsigned ShowDiscWaitBox(const k6120::DiscQuestion& window, const std::function<bool()>& discPresent)
{
    // The window offers cancelling only if the question's button bits ask for it.
    BlockingWnd box(window.heading, (window.buttons & k6120::MSG_CANCEL) != 0);
    box.SetDiscCheck(discPresent);
    // Every result other than MB_OK is reported as a cancel.
    return box.DoModal() == static_cast<int>(MB_OK) ? k6120::MSG_OK : k6120::MSG_CANCEL;
}

void SetDiscDialogs(k6120::DiscDialogs& dialogs)
{
    // Takes the calling thread as the user-interface thread, so this must be called there; the
    // stored functions compare against it later.
    const std::thread::id uiThread = std::this_thread::get_id();
    dialogs.Ask = [uiThread](const k6120::DiscQuestion& question) {
        // With no user interface the answer is 0, which stands for no button, whereas the wait
        // window below reports a cancel.
        return OnUiThread(uiThread, 0u, [question] { return AskDiscQuestionInBox(question); });
    };
    dialogs.ShowWaitWindow = [uiThread](const k6120::DiscQuestion& window, const std::function<bool()>& present) {
        return OnUiThread(uiThread, k6120::MSG_CANCEL, [window, present] { return ShowDiscWaitBox(window, present); });
    };
    // Between two looks for the disc the user-interface thread keeps handling its messages, so
    // the windows keep painting; another thread just sleeps.
    dialogs.Pause = [uiThread](std::uint32_t ms) {
        gui::Ui* ui = gui::Ui::Get();
        if (ui && std::this_thread::get_id() == uiThread) {
            ui->SleepUi(ms);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    };
}

MessageBoxHooks::MessageBoxHooks()
{
    // As in SetDiscDialogs, the constructor has to run on the user-interface thread.
    const std::thread::id uiThread = std::this_thread::get_id();
    auto show = [uiThread](const std::wstring& heading, const std::wstring& message, int top) {
        if (std::this_thread::get_id() == uiThread) {
            ShowMessageBox(heading, message, top);
        } else if (gui::Ui* ui = gui::Ui::Get()) {
            // Posted without waiting, unlike OnUiThread: a message has no answer, so the worker
            // carries on at once. The texts are captured by value because the caller's strings may
            // be gone when the task runs.
            ui->PostTask([heading, message, top] { ShowMessageBox(heading, message, top); });
        } else {
            appLog.WriteFormatted(0, L"Message box without user interface: %s %s", heading, message);
        }
    };
    // The same function serves both hooks; the second has no position to pass and uses 0, which
    // centres the box.
    m_errorBox = utils::ErrorMessageBox().Register(show);
    m_errorShow = utils::SetShowMessageBoxHook(
        [show](const std::wstring& heading, const std::wstring& message) { show(heading, message, 0); });
}

}  // namespace widgets
