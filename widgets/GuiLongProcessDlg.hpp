#pragma once

#include "storage/DiscCopyJobs.hpp"
#include "storage/ILongProcessListener.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/MyDialog.hpp"
#include "widgets/MyStaticDisplay.hpp"
#include "widgets/ProgresBar.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// The progress dialog of a long file operation: a text and a percent bar while the job runs on
// one worker thread, Esc or Home to cancel after a Yes/No question, and the job's error in a
// message box after it ended. The dialog is the job's progress listener. The worker never draws:
// it posts the percent to the user-interface thread, and the dialog ends only after the worker
// returned, so job and dialog outlive it. A job stopped by the user ends with a user-abort error,
// never as a success. The dialog can also follow a job that someone else runs (the disc
// operations' runner), then it only shows the progress and offers the cancel.
namespace widgets {

class GuiLongProcessDlg : public MyDialog, public k6120::ILongProcessListener {
public:
    // Posted by the end of the worker's wait after the job: the dialog ends.
    static constexpr gui::UINT WM_WORKER_DONE = gui::WM_APP + 0x19;

    GuiLongProcessDlg();
    // Asks a running job to stop and waits for the worker.
    ~GuiLongProcessDlg() override;

    // The text over the bar and the job to run (not owned; it must outlive the dialog's run).
    void SetText(std::wstring text, k6120::LongProcess* job);
    // Follows a job run elsewhere: `finished` is asked on the dialog's timer, a cancel is given
    // to `cancelTarget`.
    void Follow(std::wstring text, std::function<bool()> finished, k6120::ILongProcessListener* cancelTarget);
    void SetFinishedCheck(std::function<bool()> finished) { m_finished = std::move(finished); }

    // Runs the dialog until the job ended; 0 always. Read GetError afterwards.
    int DoModal() override;
    // None when the job succeeded; UtilsErrorUserAbort when the user stopped it.
    const std::shared_ptr<utils::UtilsError>& GetError() const { return m_error; }
    // The error is the user-abort error (shown to nobody).
    bool IsUserAbort() const { return m_userAbort; }

    // Worker thread: the percent of the listener's counts, handed to the user-interface thread.
    void OnProgress() override;
    // User-interface thread: the bar shows the percent when it differs from the last one shown.
    void ShowPercent(int percent);

    bool OnInitDialog() override;
    bool PreTranslateMessage(gui::Msg& msg) override;
    gui::LRESULT WindowProc(const gui::Msg& msg) override;

    int LastPercent() const { return m_lastPercent.load(); }
    // Any thread: the job returned and its end is posted.
    bool JobReturned() const { return m_jobReturned.load(); }
    // User-interface thread: the worker runs the job now.
    bool IsJobRunning() const { return m_workerStarted && !m_jobReturned.load(); }
    ProgresBar& Bar() { return m_bar; }
    MyStaticDisplay& Label() { return m_label; }
    // The Cancel? question while it is open, else null.
    CMsgDlg* Confirmation() { return m_confirmation; }

protected:
    void OnTimer(gui::UINT id) override;

private:
    void StartWorker();
    void RunJob();
    void AskCancel();
    void Finish();
    void JoinWorker();

    std::wstring m_text;
    k6120::LongProcess* m_job = nullptr;
    std::function<bool()> m_finished;
    k6120::ILongProcessListener* m_cancelTarget = this;
    MyStaticDisplay m_label;
    ProgresBar m_bar;
    CMsgDlg* m_confirmation = nullptr;
    std::atomic<int> m_lastPercent{101};
    std::atomic<bool> m_jobReturned{false};
    // Written by the worker before it posts its end, read after the end arrived.
    std::shared_ptr<utils::UtilsError> m_error;
    bool m_userAbort = false;
    std::thread m_worker;
    bool m_workerStarted = false;
    bool m_ending = false;
};

// The view the disc operations' runner shows its jobs in: this dialog following the job.
// Register it with k6120::DiscJobViewRegistration on the user-interface thread; jobs run from
// other threads are not shown.
k6120::DiscJobView MakeDiscJobView();

}  // namespace widgets
