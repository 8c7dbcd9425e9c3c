// The analyser's calls into its graph window and its measuring engine, kept together so that the
// rest of the screen does not depend on their details.
#include "apps/ScreenModulAnalyser.hpp"

#include "buffers/DataBuffer.hpp"
#include "jobs/MeasurementSet.hpp"
#include "platform/gui/Ui.hpp"
#include "utils/Logger.hpp"

#include <chrono>
#include <thread>

namespace {

// Stands for the graph window of the actual point until the graph window itself takes its place.
class AnalyserGraphArea : public gui::Window {
public:
    std::wstring ClassName() const override { return L"AnalyserGraphArea"; }
};

}  // namespace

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
    auto area = std::make_unique<AnalyserGraphArea>();
    if (!area->Create(this, GetWorkRect(), gui::WS_CHILD | gui::WS_VISIBLE, 0)) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser: the graph window cannot be created");
        return;
    }
    m_graphWnd = std::move(area);
}

void ScreenModulAnalyser::DeleteGraphWnd()
{
    if (m_graphWnd) {
        m_graphWnd.reset();
        if (IsLive()) {
            Invalidate(true);
        }
    }
}

void ScreenModulAnalyser::FillGraphWnd()
{
    if (m_graphWnd) {
        m_graphWnd->Invalidate(true);
    }
}

void ScreenModulAnalyser::RefreshGraphWnd()
{
    if (m_graphWnd) {
        m_graphWnd->Invalidate(true);
    }
}

bool ScreenModulAnalyser::GraphWndKey(int code, int repeat)
{
    (void)code, (void)repeat;
    return m_graphWnd != nullptr;
}

void ScreenModulAnalyser::ToggleOneGraphView() {}

std::int32_t ScreenModulAnalyser::GraphWndCurrentMeasurement() const
{
    const k6120::DataBuffer* buffer = ActiveGraphBuffer();
    return buffer ? static_cast<std::int32_t>(buffer->GetDefinition().id) : -1;
}

const k6120::DataBuffer* ScreenModulAnalyser::ActiveGraphBuffer() const
{
    const k6120::MeasurementSet* set = m_data.GetActualSet();
    if (!m_graphWnd || set == nullptr || set->GetBuffers().empty()) {
        return nullptr;
    }
    return set->GetBuffers().front().get();
}

std::uint64_t ScreenModulAnalyser::ShownReadingTime() const { return 0; }

bool ScreenModulAnalyser::CloseNotifyWindow() { return false; }

void ScreenModulAnalyser::ManualTriggerOrCloseNotice() {}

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
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
