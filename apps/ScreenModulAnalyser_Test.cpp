#include "apps/ScreenModulAnalyser.hpp"

#include "buffers/DataBuffer.hpp"
#include "calibration/TestRunner.hpp"
#include "graphs/GraphViewGlobals.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "utils/Logger.hpp"
#include "widgets/MySelectDlg.hpp"

// The automatic test sequence: the steps the test runner takes once a second through the tree of
// the open set or route. Each step looks at the screen as it is and does nothing when it finds
// nothing to do; the next tick tries again.

using k6120::MeasDefinition;
using k6120::ProjectAnalyser;

namespace {

std::int32_t NodeId(const MeasDefinition* node) { return node ? static_cast<std::int32_t>(node->id) : -1; }

// The row of the list that shows the item; -1 when none does.
int RowOfId(const widgets::MySelectDlg& list, std::int32_t id)
{
    for (int i = 0; i < list.RowCount(); ++i) {
        if (list.GetRowId(i) == id) {
            return i;
        }
    }
    return -1;
}

}  // namespace

void ScreenModulAnalyser::LeaveLevel()
{
    if (!IsProjectOpen() || IsBusy()) {
        return;
    }
    const std::int32_t actual = NodeId(m_data.GetActualNode());
    if (m_graphWnd) {
        if (!ConfirmUnsaved(true)) {
            return;
        }
        DeleteGraphWnd();
        m_data.CloseActualSet();
    }
    // At the root the sequence starts from the root's list; leaving it would close the set.
    if (!m_data.IsAtRootLevel() && GoUp()) {
        ShowTree();
        SelectMainRowById(actual);
        return;
    }
    if (GetMainListId() != ANALYSER_LIST_TREE) {
        ShowTree();
    }
}

void ScreenModulAnalyser::TestAction()
{
    if (!m_testRunner || !IsProjectOpen()) {
        return;
    }
    const MeasDefinition* node = m_data.GetActualNode();
    if (GetMainListId() == ANALYSER_LIST_TREE && !m_graphWnd) {
        const widgets::MySelectDlg* list = GetMainList();
        const std::int32_t selected = list != nullptr && list->GetSelectedIndex() >= 0 ? list->GetSelectedId() : -1;
        if (node == nullptr || node->content.itemKind == ProjectAnalyser::LEVEL_ROOT) {
            if (EnterNode(selected)) {
                ShowTree();
            }
        } else if (node->content.itemKind == ProjectAnalyser::LEVEL_MACHINE) {
            if (OpenPoint(selected)) {
                bool cancelled = false;
                ShowGraphs(cancelled);
            }
        }
        return;
    }
    if (!m_graphWnd || IsTrendView() || IsBusy()) {
        return;
    }
    const k6120::DataBuffer* buffer = ActiveGraphBuffer();
    if (buffer != nullptr && buffer->IsFilled()) {
        m_testRunner->MeasurementDone();
        return;
    }
    StartMeasurement(false);
    // A run that could not start leaves no engine: the next tick tries again.
    if (IsBusy()) {
        m_testRunner->MeasurementStarted();
    }
}

void ScreenModulAnalyser::NextPoint()
{
    if (!m_testRunner || !IsProjectOpen() || IsBusy()) {
        return;
    }
    const std::int32_t point = NodeId(m_data.GetActualNode());
    // Back from the point's graphs to the list of its machine.
    if (m_graphWnd) {
        if (!ConfirmUnsaved(false)) {
            return;
        }
        DeleteGraphWnd();
        m_data.CloseActualSet();
    }
    const MeasDefinition* actual = m_data.GetActualNode();
    if (actual != nullptr && actual->content.itemKind == ProjectAnalyser::LEVEL_POINT) {
        GoUp();
    }
    ShowTree();
    widgets::MySelectDlg* list = GetMainList();
    if (list == nullptr || GetMainListId() != ANALYSER_LIST_TREE || list->RowCount() == 0) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::NextPoint: no tree list");
        return;
    }
    const int row = RowOfId(*list, point);
    if (row + 1 < list->RowCount()) {
        list->SelectNextAfterId(point);
        m_testRunner->DelayAfterPoint();
        return;
    }
    // The machine's last point: on to the next machine, or from the last one to the first again.
    const std::int32_t machine = NodeId(m_data.GetActualNode());
    if (!GoUp()) {
        return;
    }
    ShowTree();
    list = GetMainList();
    if (list == nullptr || GetMainListId() != ANALYSER_LIST_TREE || list->RowCount() == 0) {
        return;
    }
    const int machineRow = RowOfId(*list, machine);
    if (machineRow + 1 >= list->RowCount()) {
        list->Select(0, true);
        m_testRunner->DelayAfterRoute();
    } else {
        list->SelectNextAfterId(machine);
        m_testRunner->DelayAfterMachine();
    }
}
