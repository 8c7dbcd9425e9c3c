/*
 * Runs a job behind a modal window that shows its title and percentage, and carries questions
 * between the job and the user. OnInitDialog registers the window with the job and starts it; from
 * then on OnTimer polls the job, redraws the bar and ends the dialog. Questions arrive as a window
 * message through WindowProc and go back by SetAnswer, while Esc and Home lead through AskCancel
 * to Stop. Both kinds of question open through RunBox, which notes the box in m_box so that
 * OnTimer can close it once the job has ended.
 */
#include "jobs/ProcessorsDlg.hpp"

#include "platform/Format.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>

using namespace widgets;

namespace {

constexpr gui::UINT TICK_TIMER = 0;
constexpr gui::UINT TICK_MS = 200;
// The edit-field kind of the rename entry and the characters a plain name cannot hold.
constexpr std::int32_t RENAME_EDIT_KIND = 49;
constexpr wchar_t RENAME_EXCLUDED[] = L"./\\|?*<>:\"";

bool IsKeyManagerKey(int vk) { return vk >= gui::VK_F13 && vk <= gui::VK_F24; }

}  // namespace

ProcessorsDlg::ProcessorsDlg(std::wstring title, Processor* processor)
    : m_title(std::move(title)), m_processor(processor)
{
}

void ProcessorsDlg::SetProcessor(std::wstring title, Processor* processor)
{
    m_title = std::move(title);
    m_processor = processor;
}

int ProcessorsDlg::DoModal()
{
    // Both flags start afresh, so one object can be shown again with another job. m_opened is set
    // by OnInitDialog and tells below whether a window ever came up and started the job.
    m_opened = false;
    m_ending = false;
    const int result = MyDialog::DoModal();
    if (m_processor != nullptr && !m_opened) {
        // No window came up (no session, no main window): the job still runs, without questions,
        // so that its starter never takes a job that did not run for one that did.
        appLog.WriteFormatted(0, L"ProcessorsDlg: no dialog, \"%s\" runs without it", m_title);
        m_processor->Start();
        m_processor->WaitForEnd();
        return result;
    }
    if (m_processor != nullptr) {
        m_processor->WaitForEnd();  // a loop that ended early (the window died) waits for the job
    }
    return 0;
}

bool ProcessorsDlg::OnInitDialog()
{
    MyDialog::OnInitDialog();
    m_opened = true;
    if (keylook::IsNewStyle()) {
        FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, nullptr);
        FnKeyBar::SetKey(FnKeyBar::HOME, nullptr, true, nullptr, nullptr);
    } else {
        BtnKeyboard::Dialog().Reset(1);
        BtnKeyboard::Dialog().SetKeyLabel(BtnKeyboard::CANCEL_KEY, nullptr, texts::Buttons.Cancel, true, 0);
    }

    GuiMetrics& metrics = GetGuiMetrics();
    const gui::Rect& area = metrics.contentArea;
    const gui::Font& font = metrics.Font(GUI_FONT_DIALOG);
    // The title may wrap within the content width less 40, and the bar takes a quarter of that.
    // With an area 800 wide and a title 300 wide, the wrap width is 760, the bar 190 and the
    // window 316, which puts the bar at 63 to 253.
    const int wrapWidth = area.Width() - 40;
    std::wstring wrapped = m_title;
    const gui::Size text = WordWrapTextWithFont(font, wrapped, wrapWidth, false);
    const int barWidth = wrapWidth / 4;
    const int barHeight = 3 * metrics.dialogLineHeight / 4;
    const int width = std::min(std::max(barWidth, static_cast<int>(text.cx)) + 16, area.Width());
    // The 29 are the 8 above the title, 13 between title and bar, and 8 below the bar; the
    // positions given to the title and the bar rely on this sum.
    const int height = static_cast<int>(text.cy) + barHeight + 29;
    const int left = area.left + (area.Width() - width) / 2;
    const int top = area.top + (area.Height() - height) / 2;
    Move({left, top, left + width, top + height}, false);

    m_titleDisplay.Create(wrapped, this, &font, m_textColour, nullptr, 8, 8, width - 16, static_cast<int>(text.cy), 0,
                          true);
    m_titleDisplay.SetText(wrapped);
    const int barLeft = (width - barWidth) / 2;
    m_bar.Create(this, barLeft, height - 8 - barHeight, barLeft + barWidth, height - 8, &metrics.colours.progressBrush);

    m_lastPercent = 101;  // the first tick always draws
    SetTimer(TICK_TIMER, TICK_MS);
    if (m_processor != nullptr) {
        // The window is registered before the start, so that a question asked straight away
        // already has somewhere to go.
        m_processor->SetNotify(handle(), WM_ASK_USER);
        m_processor->Start();
    }
    return true;
}

void ProcessorsDlg::OnTimer(gui::UINT id)
{
    if (id != TICK_TIMER) {
        MyDialog::OnTimer(id);
        return;
    }
    // The end of the job is tested before the percentage, so the last value may not be drawn. A
    // dialog without a job counts as ended and closes at its first tick.
    if (m_processor == nullptr || !m_processor->IsRunning()) {
        if (m_box != nullptr) {
            // The Cancel question is moot now: it closes as No, and the next tick ends the dialog.
            m_box->EndDialog(static_cast<int>(MB_NO));
            return;
        }
        if (m_ending) {
            return;
        }
        // Set before the error box opens: that box runs its own message loop, and the flag keeps
        // AskCancel from opening a question during it.
        m_ending = true;
        KillTimer(TICK_TIMER);
        const gui::Handle self = handle();
        const std::wstring error = m_processor != nullptr ? m_processor->GetError() : std::wstring();
        if (!error.empty()) {
            // A body that broke off with an exception: the user learns that the job is incomplete.
            Show(false);
            ShowMessageBox(k6120::FileErrorText(k6120::FileErrorCode::Unknown), error, 0);
        }
        // The window may have gone while the error box was open, so the dialog is ended only if
        // the handle still leads to this object.
        if (gui::Window::FromHandle(self) == this) {
            EndDialog(0);
        }
        return;
    }
    const int percent = m_processor->GetPercent();
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        m_bar.SetValue(percent, platform::FormatWide(L"%d%%", percent));
        m_bar.Update();
    }
}

// Key presses stop here, so none reaches a control or the base dialog, except F13 to F24, which
// the base handles as usual. Messages other than key presses pass unchanged.
bool ProcessorsDlg::PreTranslateMessage(gui::Msg& msg)
{
    if (msg.id != gui::WM_KEYDOWN && msg.id != gui::WM_SYSKEYDOWN) {
        return MyDialog::PreTranslateMessage(msg);
    }
    const int vk = static_cast<int>(msg.wParam);
    if (IsKeyManagerKey(vk)) {
        return MyDialog::PreTranslateMessage(msg);
    }
    if (vk == gui::VK_ESCAPE || vk == gui::VK_HOME) {
        AskCancel();
    }
    return true;
}

gui::LRESULT ProcessorsDlg::WindowProc(const gui::Msg& msg)
{
    if (msg.id == WM_ASK_USER) {
        return OnAskUser();
    }
    return MyDialog::WindowProc(msg);
}

// The box runs a nested message loop in which the dialog's window can be destroyed. The handle is
// therefore taken beforehand and looked up again afterwards; on false the callers must not touch
// the window any more.
bool ProcessorsDlg::RunBox(CMsgDlg& box, int& result)
{
    const gui::Handle self = handle();
    m_box = &box;
    result = box.DoModal();
    if (gui::Window::FromHandle(self) != this) {
        return false;
    }
    m_box = nullptr;
    return true;
}

// Does nothing while a box is open or the dialog is ending. Yes only requests the stop: the dialog
// stays up until a tick finds that the job no longer runs. If the job ends first, OnTimer closes
// the box as No and Stop is not called.
void ProcessorsDlg::AskCancel()
{
    if (m_box != nullptr || m_ending || m_processor == nullptr || !IsLive()) {
        return;
    }
    CMsgDlg box(platform::FormatWide(L"%s?", texts::Buttons.Cancel), MB_YES | MB_NO, WindowRect().bottom, L"");
    int answer = 0;
    if (!RunBox(box, answer)) {
        return;
    }
    if (answer == static_cast<int>(MB_YES)) {
        m_processor->Stop();
    }
}

// Once a question is found pending, each way out sets an answer, 0 when the window has died.
// Rename needs a second step first, and giving up there turns the answer into Skip.
gui::LRESULT ProcessorsDlg::OnAskUser()
{
    if (m_processor == nullptr || !m_processor->IsQuestionPending()) {
        return 0;  // released meanwhile (the job is being stopped)
    }
    CMsgDlg box(m_processor->GetQuestionHeading(), m_processor->GetQuestionFlags(), WindowRect().bottom,
                m_processor->GetQuestionMessage());
    int result = 0;
    if (!RunBox(box, result)) {
        m_processor->SetAnswer(0);
        return 0;
    }
    if (result == static_cast<int>(MB_RENAME)) {
        Show(false);
        const gui::Handle self = handle();
        const bool renamed = RenameStep();
        if (gui::Window::FromHandle(self) != this) {
            m_processor->SetAnswer(0);
            return 0;
        }
        Show(true);
        if (!renamed) {
            result = static_cast<int>(MB_SKIP);
        }
    }
    // The answer comes last, because a new name has to be in the question heading before the job
    // reads it.
    m_processor->SetAnswer(static_cast<unsigned>(result));
    return 0;
}

// Repeats until the name is valid and free, or the user cancels or leaves it empty. A refused name
// stays in the entry as the starting text of the next try.
bool ProcessorsDlg::RenameStep()
{
    const std::wstring* first = m_processor->GetRenameName();
    std::wstring name = first != nullptr ? *first : std::wstring();
    for (;;) {
        CTextEditDlg entry(texts::Messages.EnterNewName, name, RENAME_EDIT_KIND, std::wstring(RENAME_EXCLUDED), 0, L"");
        if (entry.DoModal() != 1) {
            return false;
        }
        name = entry.GetText();
        if (name.empty()) {
            return false;
        }
        if (!k6120::IsValidPlainName(name)) {
            ShowMessageBox(texts::Messages.WrongName, L"", 0);
            continue;
        }
        if (m_processor->IsNameAvailable(name)) {
            m_processor->SetQuestionHeading(name);
            return true;
        }
        CMsgDlg exists(platform::FormatWide(texts::Common.Exists, name), MB_OK, 0, L"");
        exists.DoModal();
    }
}
