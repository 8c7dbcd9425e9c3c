/*
 * Drives one modal run through timers and posted messages, so that the job starts and ends from
 * inside the dialog's own message loop. A start timer launches the worker or, when no job was
 * given, a poll timer that asks the finished check. Both ways meet in the end timer, which posts
 * WM_WORKER_DONE, and Finish joins the worker, shows an error and closes the window. The cancel
 * question runs a nested loop on top of this, so code that follows such a loop looks the window up
 * by its handle before it touches a member. MakeDiscJobView wraps the following mode in four
 * callbacks that share one state.
 */
#include "widgets/GuiLongProcessDlg.hpp"

#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>

namespace widgets {

namespace {

// Timers: the wait before the job starts, the look at a followed job, the wait after the job.
constexpr gui::UINT START_TIMER = 2;
constexpr gui::UINT POLL_TIMER = 3;
constexpr gui::UINT END_TIMER = 4;
// With a followed job that is finished at the first look, the dialog stays for about 100 + 100 +
// 500 = 700 ms.
constexpr gui::UINT START_WAIT_MS = 100;
constexpr gui::UINT POLL_MS = 100;
constexpr gui::UINT END_WAIT_MS = 500;
// From the worker: the job returned.
constexpr gui::UINT WM_JOB_RETURNED = gui::WM_APP + 0x1A;

bool ProgressIsKeyManagerKey(int vk) { return vk >= gui::VK_F13 && vk <= gui::VK_F24; }

}  // namespace

GuiLongProcessDlg::GuiLongProcessDlg() = default;

GuiLongProcessDlg::~GuiLongProcessDlg()
{
    // The order matters: the cancel flag lets a running job stop, the join waits until it has, and
    // only then is the listener taken away, because the job may call it until Run returns. A
    // std::thread destroyed while still joinable would terminate the program.
    Cancel();
    JoinWorker();
    // The job outlives the dialog: it must not keep pointing at it.
    if (m_job && m_job->GetListener() == this) {
        m_job->SetListener(nullptr);
    }
}

void GuiLongProcessDlg::SetText(std::wstring text, k6120::LongProcess* job)
{
    // The cancel target stays the dialog itself, which RunJob makes the job's listener, so a
    // cancel reaches the job through IsCancelled.
    m_text = std::move(text);
    m_job = job;
}

void GuiLongProcessDlg::Follow(std::wstring text, std::function<bool()> finished,
                               k6120::ILongProcessListener* cancelTarget)
{
    m_text = std::move(text);
    // A null job is what makes StartWorker poll instead of starting a thread, and it keeps DoModal
    // from running anything itself.
    m_job = nullptr;
    m_finished = std::move(finished);
    m_cancelTarget = cancelTarget ? cancelTarget : this;
}

int GuiLongProcessDlg::DoModal()
{
    MyDialog::DoModal();
    // A window that could not be made or a loop that ended early still waits for the worker.
    JoinWorker();
    if (m_job && !m_workerStarted) {
        // No window (acqcore, or no main window): the job still runs, here, so that the caller
        // never reads a job that did not run as a success.
        appLog.WriteFormatted(0, L"GuiLongProcessDlg: no dialog, \"%s\" runs without it", m_text);
        // RunJob now works on the caller's thread and blocks it until the job returns. The result
        // is left in m_error as after a normal run, but no message box shows it.
        m_workerStarted = true;
        RunJob();
    }
    return 0;
}

bool GuiLongProcessDlg::OnInitDialog()
{
    MyDialog::OnInitDialog();
    if (keylook::IsNewStyle()) {
        FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, nullptr);
        FnKeyBar::SetKey(FnKeyBar::HOME, nullptr, true, nullptr, nullptr);
    } else {
        BtnKeyboard::Dialog().SetKeyLabel(BtnKeyboard::CANCEL_KEY, nullptr, texts::Buttons.Cancel, true, 0);
    }

    GuiMetrics& metrics = GetGuiMetrics();
    const gui::Rect& area = metrics.contentArea;
    const gui::Font& font = metrics.Font(GUI_FONT_DIALOG);
    const int a = area.Width() - 40;
    std::wstring wrapped = m_text;
    const gui::Size text = WordWrapTextWithFont(font, wrapped, a, false);
    const int lineHeight = metrics.dialogLineHeight;
    // The box is as wide as the wrapped text but at least a quarter of the usable width, plus 8
    // pixels on each side. With an area 800 wide, a is 760, and a text of 300 gives max(190, 300)
    // + 16 = 316.
    const int width = std::min(std::max(a / 4, static_cast<int>(text.cx)) + 16, area.Width());
    // The 29 pixels are 8 above the label, 13 between label and bar, and 8 below the bar. With a
    // text height and a line height of 24 the box is 24 + 18 + 29 = 71 high, the label covers 8 to
    // 32 and the bar 45 to 63.
    const int height = static_cast<int>(text.cy) + 3 * lineHeight / 4 + 29;
    const int left = area.left + (area.Width() - width) / 2;
    const int top = area.top + (area.Height() - height) / 2;
    Move({left, top, left + width, top + height}, false);

    m_label.Create(wrapped, this, &font, gui::Rgb(255, 0, 0), &metrics.colours.faceBrush, 8, 8, width - 16,
                   static_cast<int>(text.cy), 0, true);
    m_label.SetText(wrapped);
    m_bar.Create(this, width / 2 - a / 8, height - 3 * lineHeight / 4 - 8, width / 2 + a / 8, height - 8,
                 &metrics.colours.progressBrush);
    // 101 lies outside 0 to 100, so the first percent differs from it and is drawn, even when it
    // is 0.
    m_lastPercent = 101;
    m_ending = false;
    SetTimer(START_TIMER, START_WAIT_MS);
    return true;
}

void GuiLongProcessDlg::StartWorker()
{
    if (!m_job) {
        SetTimer(POLL_TIMER, POLL_MS);
        return;
    }
    // Set before the thread is made, so a failed start also counts as started. DoModal then does
    // not run the job a second time, and the error below travels the same way to Finish as a real
    // end.
    m_workerStarted = true;
    try {
        m_worker = std::thread([this] { RunJob(); });
    } catch (const std::exception&) {
        appLog.WriteFormatted(0, L"GuiLongProcessDlg: no worker thread for \"%s\"", m_text);
        m_error = utils::MakeError(13);
        Post(WM_JOB_RETURNED, 0, 0);
    }
}

void GuiLongProcessDlg::RunJob()
{
    const gui::Handle self = handle();
    try {
        if (!IsCancelled()) {
            m_job->SetListener(this);
            const int code = m_job->Run();
            // A job that returned 0 although a cancel came too late stays a success unless it says
            // itself that it was cancelled. A nonzero code after a cancel is taken as the result
            // of the stop, not as a failure to show.
            if (m_job->WasCancelled() || (code != 0 && IsCancelled())) {
                // A stop on the user's word answers 0 like a finished job: it must not read as one.
                m_error = std::make_shared<utils::UtilsErrorUserAbort>(m_text, L"GuiLongProcessDlg: cancelled by the user");
                m_userAbort = true;
            } else if (code != 0) {
                m_error = utils::MakeError(code);
                if (m_error) {
                    m_error->AddTextBack(m_job->GetMessage());
                }
                const k6120::FsError& failure = m_job->GetFailure();
                if (!failure.function.empty()) {
                    appLog.WriteFormatted(0, L"Error func %hs line %d msg %s errcode %d %s", failure.function,
                                          failure.line, failure.path, static_cast<int>(failure.code),
                                          platform::ErrnoText(static_cast<int>(failure.code)));
                }
            }
        } else {
            m_error = std::make_shared<utils::UtilsErrorUserAbort>(m_text, L"GuiLongProcessDlg: cancelled before the start");
            m_userAbort = true;
        }
    } catch (...) {
        appLog.WriteFormatted(0, L"GuiLongProcessDlg: the job \"%s\" failed with an exception", m_text);
        m_error = utils::MakeError(13);
    }
    if (gui::Ui* ui = gui::Ui::Get()) {
        ui->PostMessage(self, WM_JOB_RETURNED, 0, 0);
    }
    // Set after the post, so whoever reads true knows that the end message was already sent.
    m_jobReturned = true;
}

void GuiLongProcessDlg::OnProgress()
{
    // Runs on the worker for each progress call. A total of 0 leaves before the division;
    // otherwise the count is capped at the total, so 150 finished bytes plus 50 of the current
    // file out of 400 give 50, and a file that grew cannot pass 100.
    const std::uint64_t total = TotalBytes();
    if (total == 0) {
        m_lastPercent = 0;
        return;
    }
    const std::uint64_t done = DoneBytes() + CurrentFileBytes();
    const int percent = static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total);
    // The exchange stores the new percent and compares it in one step, so many calls within the
    // same percent post one task, not a flood.
    if (m_lastPercent.exchange(percent) == percent) {
        return;
    }
    gui::Ui* ui = gui::Ui::Get();
    if (!ui) {
        return;
    }
    // The task carries the handle, not the dialog's address: when it runs after the window has
    // gone, the lookup finds no dialog and the percent is dropped.
    ui->PostTask([self = handle(), percent] {
        if (auto* dialog = dynamic_cast<GuiLongProcessDlg*>(gui::Window::FromHandle(self))) {
            dialog->m_bar.SetValue(percent, platform::FormatWide(L"%d%%", percent));
        }
    });
}

void GuiLongProcessDlg::ShowPercent(int percent)
{
    if (m_lastPercent.exchange(percent) != percent && m_bar.IsLive()) {
        m_bar.SetValue(percent, platform::FormatWide(L"%d%%", percent));
    }
}

bool GuiLongProcessDlg::PreTranslateMessage(gui::Msg& msg)
{
    if (msg.id < gui::WM_KEYFIRST || msg.id > gui::WM_KEYLAST) {
        return MyDialog::PreTranslateMessage(msg);
    }
    const int vk = static_cast<int>(msg.wParam);
    if (ProgressIsKeyManagerKey(vk)) {
        // These keys skip MyDialog's handling and go straight to the base window. Other key
        // messages end in this method, so typing cannot close the dialog or press anything in it.
        return gui::Window::PreTranslateMessage(msg);
    }
    if ((msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_SYSKEYDOWN) &&
        (vk == gui::VK_ESCAPE || vk == gui::VK_HOME)) {
        AskCancel();
    }
    return true;
}

void GuiLongProcessDlg::AskCancel()
{
    if (m_confirmation || m_ending || !IsLive()) {
        return;
    }
    const gui::Handle self = handle();
    CMsgDlg box(platform::FormatWide(L"%s?", texts::Buttons.Cancel), MB_YES | MB_NO, WindowRect().bottom, L"");
    // The box lives on this stack frame, and the pointer lets WindowProc close it when the job
    // ends first. While it is set, a second Esc does not open another question.
    m_confirmation = &box;
    const int answer = box.DoModal();
    if (gui::Window::FromHandle(self) != this) {
        return;
    }
    m_confirmation = nullptr;
    if (answer == static_cast<int>(MB_YES)) {
        m_cancelTarget->Cancel();
    }
}

gui::LRESULT GuiLongProcessDlg::WindowProc(const gui::Msg& msg)
{
    if (msg.id == WM_JOB_RETURNED) {
        SetTimer(END_TIMER, END_WAIT_MS);
        return 0;
    }
    if (msg.id == WM_WORKER_DONE) {
        if (m_confirmation) {
            // The question is moot: it closes as No, and the end comes again after its loop.
            m_confirmation->EndDialog(static_cast<int>(MB_NO));
            Post(WM_WORKER_DONE, 0, 0);
            return 0;
        }
        Finish();
        return 0;
    }
    return MyDialog::WindowProc(msg);
}

void GuiLongProcessDlg::OnTimer(gui::UINT id)
{
    switch (id) {
    case START_TIMER:
        KillTimer(START_TIMER);
        StartWorker();
        return;
    case POLL_TIMER:
        // An empty check counts as finished, so a followed job needs its check set before the
        // dialog runs.
        if (!m_finished || m_finished()) {
            KillTimer(POLL_TIMER);
            SetTimer(END_TIMER, END_WAIT_MS);
        }
        return;
    case END_TIMER:
        KillTimer(END_TIMER);
        Post(WM_WORKER_DONE, 0, 0);
        return;
    default:
        MyDialog::OnTimer(id);
        return;
    }
}

void GuiLongProcessDlg::Finish()
{
    if (m_ending) {
        return;
    }
    // Guards against a repeated end message and also blocks new cancel questions while the error
    // box below runs its own loop.
    m_ending = true;
    JoinWorker();
    const gui::Handle self = handle();
    if (m_error && !m_userAbort) {
        Show(false);
        m_error->Show();
    }
    if (gui::Window::FromHandle(self) == this) {
        EndDialog(0);
    }
}

void GuiLongProcessDlg::JoinWorker()
{
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

// ---- the disc operations' view --------------------------------------------------------------------

namespace {

struct JobViewState {
    std::thread::id uiThread;
    std::unique_ptr<GuiLongProcessDlg> dialog;
};

}  // namespace

k6120::DiscJobView MakeDiscJobView()
{
    // The callbacks and the posted tasks share ownership of the state, so it lives until the last
    // of them is gone. The dialog in it is created, used and destroyed on the thread that called
    // this function.
    auto state = std::make_shared<JobViewState>();
    state->uiThread = std::this_thread::get_id();
    k6120::DiscJobView view;
    view.Started = [state](const std::wstring& text, k6120::ILongProcessListener& listener) {
        if (std::this_thread::get_id() != state->uiThread) {
            return;
        }
        state->dialog = std::make_unique<GuiLongProcessDlg>();
        state->dialog->Follow(text, {}, &listener);
    };
    view.Progress = [state](int percent) {
        if (gui::Ui* ui = gui::Ui::Get()) {
            ui->PostTask([state, percent] {
                // A percent posted before Ended may arrive after it, when the dialog is already
                // reset.
                if (state->dialog && state->dialog->IsLive()) {
                    state->dialog->ShowPercent(percent);
                }
            });
        }
    };
    view.WaitModal = [state](const std::function<bool()>& finished) {
        if (!state->dialog || std::this_thread::get_id() != state->uiThread) {
            return;
        }
        state->dialog->SetFinishedCheck(finished);
        state->dialog->DoModal();
    };
    view.Ended = [state](const k6120::JobOutcome&) {
        if (std::this_thread::get_id() == state->uiThread) {
            state->dialog.reset();
        }
    };
    return view;
}

}  // namespace widgets
