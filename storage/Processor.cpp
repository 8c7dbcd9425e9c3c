/*
 * Runs a job body on a worker thread and coordinates it with the thread that starts, answers and
 * stops it. Start launches Body, which calls Run, keeps the text of an exception and marks the run
 * as ended. Stop and the destructor clear the keep-going flag and wait for that mark. AskUser
 * parks the worker on an event until SetAnswer or a waiting thread sets it. One mutex guards the
 * counts, another the question, the notify target and the error text.
 */
#include "storage/Processor.hpp"

#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <exception>
#include <system_error>

namespace {

// Stop and the destructor look at the body this often, releasing a question each time.
constexpr std::uint32_t STOP_STEP_MS = 100;

}  // namespace

Processor::Processor() = default;

// OnStop is not called: in a base destructor it could no longer reach the derived class.
Processor::~Processor()
{
    m_keepGoing = false;
    WaitForEnd();
}

void Processor::Start()
{
    if (m_running.load()) {
        return;
    }
    if (m_thread.joinable()) {
        m_thread.join();  // the previous run has ended: its worker only returns
    }
    // Flags and event are prepared before the thread exists; done later, they could overwrite the
    // end of a short run.
    m_running = true;
    m_keepGoing = true;
    m_ended.Reset();
    try {
        m_thread = std::thread([this] { Body(); });
    } catch (const std::system_error& e) {
        appLog.WriteFormatted(0, L"Processor::Start: no worker thread (%hs)", e.what());
        // Back to idle, or WaitForEnd would loop forever on a run without a worker.
        m_running = false;
        m_keepGoing = false;
        m_ended.Set();
    }
}

void Processor::Body()
{
    try {
        Run();
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"Processor::Run: exception %hs", e.what());
        std::lock_guard lock(m_questionLock);
        m_error = platform::Utf8ToWide(e.what());
    } catch (...) {
        appLog.WriteFormatted(0, L"Processor::Run: unknown exception");
        std::lock_guard lock(m_questionLock);
        m_error = L"unknown exception";
    }
    // A body that threw cannot have cleared running: the dialog must still see the end.
    m_running = false;
    m_ended.Set();
}

void Processor::Stop()
{
    m_keepGoing = false;
    OnStop();
    WaitForEnd();
}

void Processor::WaitForEnd()
{
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
        return;  // the body itself: it cannot wait for its own end
    }
    while (m_running.load()) {
        // Repeated on each pass, because the body may pass AskUser's keep-going test just before
        // the flag falls and open its question after an earlier release.
        ReleaseQuestion();
        m_ended.Wait(STOP_STEP_MS);
    }
    // Running falls before Body returns, so the join covers its last use of the members.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void Processor::ReleaseQuestion()
{
    std::lock_guard lock(m_questionLock);
    if (m_questionEvent) {
        m_questionEvent->Set();
    }
}

void Processor::SetTotal(std::uint64_t total)
{
    std::lock_guard lock(m_lock);
    m_total = total;
}

void Processor::SetDone(std::uint64_t done)
{
    std::lock_guard lock(m_lock);
    m_done = done;
}

int Processor::GetPercent() const
{
    std::lock_guard lock(m_lock);
    // 2 of 3 done gives 200 / 3 = 66.
    return m_total == 0 ? 0 : static_cast<int>(m_done * 100 / m_total);
}

void Processor::GetProgress(std::uint64_t& done, std::uint64_t& total) const
{
    std::lock_guard lock(m_lock);
    done = m_done;
    total = m_total;
}

void Processor::SetNotify(gui::Handle window, gui::UINT message)
{
    std::lock_guard lock(m_questionLock);
    m_notifyWindow = window;
    m_notifyMessage = message;
}

unsigned Processor::AskUser(const std::wstring& heading, unsigned flags, const std::wstring& message)
{
    platform::Event* event = nullptr;
    gui::Handle window = 0;
    gui::UINT id = 0;
    {
        std::lock_guard lock(m_questionLock);
        if (m_notifyWindow == 0 || m_questionEvent || !m_keepGoing.load()) {
            return 0;
        }
        m_questionHeading = heading;
        m_questionFlags = flags;
        m_questionMessage = message;
        // Preset so that a question released without SetAnswer returns 0, not the previous answer.
        m_answer = 0;
        m_questionEvent = std::make_unique<platform::Event>(false, false);
        event = m_questionEvent.get();
        window = m_notifyWindow;
        id = m_notifyMessage;
    }
    gui::Ui* ui = gui::Ui::Get();
    if (ui == nullptr || !ui->PostMessage(window, id, 0, 0)) {
        appLog.WriteFormatted(0, L"Processor::AskUser: no one to ask \"%s\"", heading);
        std::lock_guard lock(m_questionLock);
        m_questionEvent.reset();
        return 0;
    }
    // Waits without the lock, which SetAnswer and ReleaseQuestion need to set the event. The
    // pointer stays valid because only the asking call resets its event.
    event->Wait(platform::INFINITE_WAIT);
    std::lock_guard lock(m_questionLock);
    m_questionEvent.reset();
    return m_answer;
}

void Processor::SetAnswer(unsigned answer)
{
    std::lock_guard lock(m_questionLock);
    m_answer = answer;
    if (m_questionEvent) {
        m_questionEvent->Set();
    }
}

// Call it before SetAnswer, which lets the worker go on.
void Processor::SetQuestionHeading(const std::wstring& heading)
{
    std::lock_guard lock(m_questionLock);
    m_questionHeading = heading;
}

bool Processor::IsQuestionPending() const
{
    std::lock_guard lock(m_questionLock);
    return m_questionEvent != nullptr;
}

std::wstring Processor::GetQuestionHeading() const
{
    std::lock_guard lock(m_questionLock);
    return m_questionHeading;
}

unsigned Processor::GetQuestionFlags() const
{
    std::lock_guard lock(m_questionLock);
    return m_questionFlags;
}

std::wstring Processor::GetQuestionMessage() const
{
    std::lock_guard lock(m_questionLock);
    return m_questionMessage;
}

std::wstring Processor::GetError() const
{
    std::lock_guard lock(m_questionLock);
    return m_error;
}
