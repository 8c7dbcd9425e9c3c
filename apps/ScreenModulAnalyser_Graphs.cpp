// The analyser's calls into its graph window and its measuring engine, kept together so that the
// rest of the screen does not depend on their details.
#include "apps/ScreenModulAnalyser.hpp"

#include "apps/AnalyserGraphSource.hpp"

#include "buffers/DataBuffer.hpp"
#include "engine/AcqCore.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "graphs/CGraphWnd.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "graphs/GraphViewGlobals.hpp"
#include "jobs/MeasurementSet.hpp"
#include "platform/gui/Ui.hpp"
#include "utils/Logger.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"

#include <chrono>
#include <thread>

// Owns the life of the graph window, from creation through filling and refresh to deletion, and
// passes trigger and teardown requests on to the measuring engine. CreateGraphWnd has to succeed
// before the other graph calls have an effect; until then they do nothing or return false, null, 0
// or -1. Window and graph source are separate members, so deleting the window keeps the source for
// the next one. The settings check is a hook held in one function-local static, so whoever
// installs it and CheckPointSettings, which calls it, share the same object.
utils::Hook<bool(const k6120::ChannelGroupSettings& group, const std::vector<int>& acChannels,
                 const std::vector<int>& dcChannels)>&
PointSettingsCheck()
{
    static utils::Hook<bool(const k6120::ChannelGroupSettings&, const std::vector<int>&, const std::vector<int>&)> hook;
    return hook;
}

void ScreenModulAnalyser::CreateGraphWnd()
{
    if (m_graphWnd) {
        return;
    }
    if (!m_graphSource) {
        m_graphSource = std::make_unique<AnalyserGraphSource>(m_data);
    }
    // The window receives a raw pointer to the source, so m_graphSource must stay alive as long as
    // the window does.
    m_graphWnd = std::make_unique<k6120::CGraphWnd>(this, GetMainBar(), m_graphSource.get(), GetWorkRect());
    // A window that did not come alive is dropped at once, so the other methods can take a
    // non-null m_graphWnd as usable.
    if (!m_graphWnd->IsLive()) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser: the graph window cannot be created");
        m_graphWnd.reset();
        return;
    }
    PlaceGraph(m_graphWnd.get(), GetWorkRect());
}

void ScreenModulAnalyser::SetGraphViewKeys()
{
    using widgets::FnKeyBar;
    if (!m_graphWnd || !widgets::GetGuiMetrics().IsNewStyle()) {
        return;
    }
    // The graph view's own keys: Enter and Esc to the screen, F2 the one-graph view, the arrows
    // to the graph window.
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, true, nullptr, &Handlers().enter);
    FnKeyBar::SetKey(FnKeyBar::ESC, nullptr, true, nullptr, &Handlers().escape);
    FnKeyBar::SetKey(FnKeyBar::UP, nullptr, true, nullptr, &Handlers().up);
    FnKeyBar::SetKey(FnKeyBar::DOWN, nullptr, true, nullptr, &Handlers().down);
    FnKeyBar::SetKey(FnKeyBar::LEFT, nullptr, true, nullptr, &Handlers().left);
    FnKeyBar::SetKey(FnKeyBar::RIGHT, nullptr, true, nullptr, &Handlers().right);
}

void ScreenModulAnalyser::DeleteGraphWnd()
{
    if (m_graphWnd) {
        // The view switches are shared by every graph window: a history view ends with its window.
        if (IsTrendView()) {
            GraphViewMode() = 0;
            k6120::GetGraphHistoryState().historyMode = false;
        }
        m_graphWnd.reset();
        // The area the graphs covered is repainted only while the screen's own window still
        // exists.
        if (IsLive()) {
            Invalidate(true);
        }
    }
}

void ScreenModulAnalyser::FillGraphWnd()
{
    if (m_graphWnd) {
        m_graphWnd->BuildGraphs(0, false);
        ShowEmptySetText();
        PlanTransformsAhead(MeasurementsToRead());
    }
}

void ScreenModulAnalyser::ReleaseHistoryGraphs()
{
    if (m_graphWnd && IsTrendView()) {
        m_graphWnd->ClearGraphs();
    }
}

void ScreenModulAnalyser::RefreshGraphWnd()
{
    if (m_graphWnd) {
        m_graphWnd->RefreshAll(false);
    }
}

bool ScreenModulAnalyser::GraphWndKey(int code, int repeat)
{
    // The null test comes first, so without a window the key counts as not handled.
    return m_graphWnd != nullptr && m_graphWnd->OnArrowKey(static_cast<gui::UINT>(code), repeat);
}

void ScreenModulAnalyser::ToggleOneGraphView()
{
    if (m_graphWnd) {
        m_graphWnd->ToggleMaximised();
    }
}

// An id of -1 means that no graph is active; ShowRecordList stops on any negative value.
std::int32_t ScreenModulAnalyser::GraphWndCurrentMeasurement() const
{
    const k6120::DataBuffer* buffer = ActiveGraphBuffer();
    return buffer ? static_cast<std::int32_t>(buffer->GetDefinition().id) : -1;
}

const k6120::DataBuffer* ScreenModulAnalyser::ActiveGraphBuffer() const
{
    return m_graphWnd ? m_graphWnd->GetActiveBuffer() : nullptr;
}

// Zero stands for no window, no active buffer or a buffer without a new block;
// NoticeTextOfShownReading returns an empty text for it.
std::uint64_t ScreenModulAnalyser::ShownReadingTime() const
{
    const k6120::DataBuffer* buffer = ActiveGraphBuffer();
    std::uint64_t time = 0;
    if (buffer != nullptr && buffer->GetNewBlockTime(time)) {
        return time;
    }
    return 0;
}

bool ScreenModulAnalyser::EngineExists() const { return GetEngine() != nullptr; }

// The progress displays and the measuring timer are taken down while the engine still exists, and
// the pending run end is dropped after it.
void ScreenModulAnalyser::DropEngine()
{
    DeleteProgressBar();
    CloseProgressNotice();
    AcqCoreGuiUtils::Close();
    KillTimer(ANALYSER_TIMER_MEASURING);
    DeleteEngine();
    m_runEnd.Drop();
}

bool ScreenModulAnalyser::CloseNotifyWindow() { return CloseNotifyWnd(); }

// One key press either closes a notice or triggers the engine, not both: an open notice uses up
// the press.
void ScreenModulAnalyser::ManualTriggerOrCloseNotice()
{
    if (CloseNotifyWnd()) {
        return;
    }
    AcqCore* engine = GetEngine();
    if (engine != nullptr && engine->HasManualTrigger()) {
        engine->ManualTrigger();
        return;
    }
    appLog.WriteFormatted(0, L"ScreenModulAnalyser: the engine offers no manual trigger");
}

void ScreenModulAnalyser::Pause(unsigned milliseconds)
{
    // The user sees the loading notice before the history set is read.
    Update();
    if (gui::Ui* ui = gui::Ui::Get()) {
        gui::Clock& clock = ui->GetClock();
        // A test clock is moved on instead of waiting.
        if (clock.SetNow(clock.Now() + milliseconds)) {
            return;
        }
    }
    // Reached when there is no Ui or its clock refuses to be set; this blocks the calling thread
    // for the whole time.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
