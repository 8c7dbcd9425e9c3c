#pragma once

#include "platform/Event.hpp"
#include "platform/gui/Ui.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// One long file job (an export, a copy, a conversion) that runs on a worker thread of its own
// while the job dialog shows its progress as done of total, answers the questions the job asks
// (AskUser blocks the worker until the dialog's SetAnswer) and stops it on the user's word (Stop
// waits until the body has ended). The starter owns the job; the dialog only borrows it.
// A kind whose Run uses fields of its own calls WaitForEnd first in its destructor: the base
// waits too, but by then the kind's fields are gone.
class Processor {
public:
    Processor();
    virtual ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // The name the rename step shows first; null: none.
    virtual const std::wstring* GetRenameName() { return nullptr; }
    // Whether the job accepts the name as the new name of its current item.
    virtual bool IsNameAvailable(const std::wstring& name) { return true; }
    // The job body, on the worker thread. It tests KeepGoing between work items and counts them
    // with SetDone. The worker clears the running flag after it returned (or threw).
    virtual void Run() = 0;
    // Called by Stop before it waits (a kind stops its file steps here).
    virtual void OnStop() {}

    // Does nothing while running. Otherwise starts the worker; when no thread can be made, the
    // job stays idle (and the dialog closes at its first tick).
    void Start();
    // User-interface thread: asks the body to end and waits until it has ended; a question the
    // body waits on is answered with 0 meanwhile.
    void Stop();
    // Waits like Stop without asking the body to end first (destructors of kinds).
    void WaitForEnd();

    void SetTotal(std::uint64_t total);
    void SetDone(std::uint64_t done);
    // done × 100 / total, truncated; 0 for total 0.
    int GetPercent() const;
    void GetProgress(std::uint64_t& done, std::uint64_t& total) const;

    // The window the question message is posted to, and its number.
    void SetNotify(gui::Handle window, gui::UINT message);
    // Worker thread: posts the question to the notify window and waits for its answer (the
    // pressed button's flag). 0 at once without a notify window, while another question waits,
    // when the job is being stopped or the post fails; 0 when Stop released it.
    unsigned AskUser(const std::wstring& heading, unsigned flags, const std::wstring& message);
    // User-interface thread: the answer to the pending question; the worker goes on.
    void SetAnswer(unsigned answer);
    // The rename step hands the new name over in the heading.
    void SetQuestionHeading(const std::wstring& heading);

    bool IsRunning() const { return m_running.load(); }
    bool KeepGoing() const { return m_keepGoing.load(); }
    bool IsQuestionPending() const;
    std::wstring GetQuestionHeading() const;
    unsigned GetQuestionFlags() const;
    std::wstring GetQuestionMessage() const;
    // The text of an exception that ended the body (logged on the worker); empty otherwise.
    std::wstring GetError() const;

protected:
    // The body ends its loop (the user's Cancel in a question).
    void ClearKeepGoing() { m_keepGoing = false; }

private:
    void Body();
    // Sets the pending question's event (Stop and the destructor release a waiting body).
    void ReleaseQuestion();

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_keepGoing{false};
    std::uint64_t m_total = 0;
    std::uint64_t m_done = 0;
    mutable std::mutex m_lock;  // the counts
    mutable std::mutex m_questionLock;  // the question fields and the event pointer
    std::unique_ptr<platform::Event> m_questionEvent;
    gui::Handle m_notifyWindow = 0;
    gui::UINT m_notifyMessage = 0;
    std::wstring m_questionHeading;
    unsigned m_questionFlags = 0;
    std::wstring m_questionMessage;
    unsigned m_answer = 0;
    std::wstring m_error;
    // Set when a run has ended (after running fell); Stop waits on it in steps.
    platform::Event m_ended{true, true};
    std::thread m_thread;
};
