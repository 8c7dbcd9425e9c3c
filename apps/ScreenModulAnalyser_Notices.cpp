// The analyser's notes of tree items and of the shown point, and the removal of the newest stored
// reading in the trend view: main-menu commands 25, 31 and 32.
#include "apps/ScreenModulAnalyser.hpp"

#include "graphs/CGraphWnd.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "buffers/DataBuffer.hpp"
#include "jobs/MeasurementSet.hpp"
#include "shell/ScreenNotes.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/MySelectDlg.hpp"

using k6120::MeasDefinition;

bool ScreenModulAnalyser::EditItemNotes(std::uint32_t id, const std::wstring& title)
{
    // A registered dialog (tests) or the screens' notes of the item.
    const std::wstring folder = m_data.GetActualProjectPath();
    bool changed = false;
    if (const auto notes = ItemNotesDialog().Get()) {
        changed = notes(folder, id, title);
    } else {
        EditNotesOfItem(folder, id, title, changed);
    }
    return changed;
}

void ScreenModulAnalyser::EditTreeNotices()
{
    const widgets::MySelectDlg* list = GetMainList();
    if (GetMainListId() != ANALYSER_LIST_TREE || list == nullptr || list->RowCount() == 0 || list->HasMarked() ||
        list->GetSelectedIndex() < 0 || !IsProjectOpen()) {
        return;
    }
    const std::int32_t id = list->GetSelectedId();
    const MeasDefinition* item = m_data.GetChild(id);
    if (item == nullptr) {
        return;
    }
    const std::wstring path = m_data.GetNodePathText(m_data.GetActualNode());
    const std::wstring name = NodeName(*item);
    if (!EditItemNotes(static_cast<std::uint32_t>(id), path.empty() ? name : path + L"/" + name)) {
        return;
    }
    // The row's notice mark follows the file; the project goes to the disc with its notes.
    m_data.MarkDiscChanged();
    ShowTree();
    SelectMainRowById(id);
}

void ScreenModulAnalyser::EditGraphNotices()
{
    if (!HasGraphWnd() || !IsProjectOpen()) {
        return;
    }
    std::uint32_t id = 0;
    std::wstring title;
    if (!m_data.ShowsSetName()) {
        // A one-point project (its top item is the set): its notes are those of its first node.
        const k6120::ProjectAnalyser* project = m_data.GetActualProject();
        const MeasDefinition* root = project != nullptr ? project->GetRoot() : nullptr;
        const MeasDefinition* actual = m_data.GetActualNode();
        if (root == nullptr) {
            return;
        }
        id = root->id;
        title = actual != nullptr ? NodeName(*actual) : NodeName(*root);
    } else {
        const MeasDefinition* point = m_data.GetActualSetPoint();
        if (m_data.GetActualSet() == nullptr || point == nullptr) {
            AnalyserBox(L"No set loaded", L"", BOX_OK);
            return;
        }
        id = point->id;
        title = m_data.GetNodePathText(point);
    }
    if (EditItemNotes(id, title)) {
        m_data.MarkDiscChanged();
    }
}

void ScreenModulAnalyser::ClearLastData()
{
    k6120::CGraphWnd* graphs = GetGraphWnd();
    if (graphs == nullptr || !IsTrendView() || !m_data.SetHasStoredData(false)) {
        return;
    }
    if (AnalyserBox(texts::MenuProject.ClearLastDataQuestion, L"", BOX_YES_NO) != BOX_ANSWER_YES) {
        return;
    }
    const std::wstring folder = m_data.GetActualProjectPath();
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    m_data.GetHistoryTimeRange(first, last);
    bool cleared = false;
    {
        widgets::NotifyWndGuard notice(texts::Messages.Clearing, false, true);
        cleared = graphs->ClearLastData(folder, [&notice](int percent) { notice.SetPercent(percent); });
        // The actual set reads the same data files: its buffers drop the same reading (the file
        // is cut already), so that a later save or summary does not bring it back.
        if (k6120::MeasurementSet* set = m_data.GetActualSet(); set != nullptr && last != 0) {
            for (const auto& buffer : set->GetBuffers()) {
                std::lock_guard lock(buffer->Mutex());
                buffer->DeleteLastBlock(last, folder);
            }
        }
    }
    if (!cleared) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::ClearLastData: a data file of %s could not be cut", folder);
        AnalyserBox(texts::Messages.CannotClearItem, folder, BOX_OK);
    }
    RefreshGraphWnd();
}
