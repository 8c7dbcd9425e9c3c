// The lists of the analyser screen (projects, the tree one level at a time, trends, records),
// the graph-view keys and the small graph window calls.
#include "apps/ScreenModulAnalyser.hpp"

#include "engine/AcqCore.hpp"
#include "apps/RouteGalery.hpp"
#include "apps/RoutePreviewWnd.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/GraphViewGlobals.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "jobs/MeasurementSet.hpp"
#include "online/NotesFile.hpp"
#include "platform/Clock.hpp"
#include "platform/WideText.hpp"
#include "settings/DataNames.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/DirIterator.hpp"
#include "storage/FileSystem.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "units/DateText.hpp"
#include "units/ValueTexts.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/MySelectDlg.hpp"

#include <algorithm>
#include <set>

using k6120::MeasDefinition;
using k6120::ProjectAnalyser;

namespace {

// A null node becomes -1, which SelectMainRowById ignores, so callers can pass the result on
// without a test of their own.
std::int32_t AnalyserListsIdOf(const MeasDefinition* node) { return node ? static_cast<std::int32_t>(node->id) : -1; }

// The order file of each mode in the "Sort" folder.
const wchar_t* SortFileName(const ScreenModulAnalyser::Mode& mode)
{
    // The flags are tested in the order route, runup, octave and the first one set decides, so a
    // mode with both route and octave uses route.txt.
    if (mode.route) {
        return L"route.txt";
    }
    if (mode.runup) {
        return L"runup.txt";
    }
    if (mode.octave) {
        return L"sound.txt";
    }
    return L"analyzer.txt";
}

// Titles and words of the tree lists by the listed item's node type (route / other modes).
struct LevelTexts {
    // The members point at the catalogue's strings instead of copying them, so the static table in
    // FindLevelTexts reads the words as they are at the time of use, not as they were on the first
    // call.
    const std::wstring* routeTitle;
    const std::wstring* title;
    const std::wstring* routeWord;
    const std::wstring* word;
};

// ShowTree passes the type of the open node, whose children are listed: 0 gives the machine texts,
// 1 the point texts and 2 the measurement texts.
const LevelTexts* FindLevelTexts(std::uint32_t type)
{
    static const LevelTexts rows[] = {
        {&texts::Analyzer.MachineList, &texts::Analyzer.Level1List, &texts::Menu.Machine, &texts::Menu.Level1},
        {&texts::Analyzer.PointList, &texts::Analyzer.SetList, &texts::Menu.Point, &texts::Menu.Set},
        {&texts::Analyzer.MeasList, &texts::Analyzer.MeasList, &texts::Menu.Meas, &texts::Menu.Meas},
    };
    // The type is unsigned, so this one comparison covers the whole range; 3 and above give null,
    // which the caller has to rule out.
    return type < std::size(rows) ? &rows[type] : nullptr;
}

// The local date and time of a file's last write; the current time for a missing file.
std::wstring FileDateText(const std::wstring& path)
{
    platform::FileTime time = k6120::FileLastWriteTime(path);
    // Zero ticks are taken as a file that is not there, so a row always gets a date to show.
    if (time.ticks == 0) {
        time = platform::GetSystemTimeAsFileTime();
    }
    const platform::SystemTime local = platform::FileTimeToSystemTime(platform::FileTimeToLocalFileTime(time));
    return k6120::FormatDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);
}

// A project missing in the disc's app folder, or marked there as changed on this side.
bool NotOnDisc(const std::wstring& discApps, const std::wstring& name)
{
    // An empty path is what DiscAppFolder returns when no disc is found; every project then counts
    // as not on the disc.
    if (discApps.empty()) {
        return true;
    }
    const std::wstring folder = JoinFolder(discApps, name);
    return !k6120::IsDir(folder) || k6120::IsFile(JoinFolder(folder, std::wstring(k6120::EXPORT_MARKER)));
}

// The text cut after its last character that is not white space.
std::string TrimRight(const std::string& text)
{
    // Leading white space stays and only the end is cut: " ok \r\n" becomes " ok", and a text of
    // nothing but white space becomes empty.
    const std::size_t end = text.find_last_not_of(" \t\r\n\f\v");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

// ---- pure helpers ------------------------------------------------------------------------------

std::wstring AnalyserStateMark(std::uint8_t routeState)
{
    // Bit 1 stands for all measured, bit 4 for some measured, and bit 2 turns either of them into
    // the attention mark. So 1 gives all measured, 4 some measured, 3 and 6 attention. Bit 1 is
    // tested before bit 4, so 5 still reads as all measured. Bit 2 alone gives no mark.
    const bool marked = (routeState & 2) != 0;
    if ((routeState & 1) != 0) {
        return marked ? ANALYSER_MARK_ATTENTION : ANALYSER_MARK_ALL_MEASURED;
    }
    if ((routeState & 4) != 0) {
        return marked ? ANALYSER_MARK_ATTENTION : ANALYSER_MARK_SOME_MEASURED;
    }
    return {};
}

// The comma appears only between two non-empty parts: "A" and "locked" give "A, locked", while an
// empty part leaves the other unchanged.
std::wstring AnalyserJoinRightText(const std::wstring& text, const std::wstring& lockWord)
{
    if (text.empty()) {
        return lockWord;
    }
    if (lockWord.empty()) {
        return text;
    }
    return text + L", " + lockWord;
}

// Saved names that still exist come first in their saved order, and the remaining folders follow
// sorted. With folders C, A, B and saved names B, X, B the result is B, A, C: X has no folder and
// the second B is a repeat. An empty saved list with hasSaved set gives the plain sorted order
// too.
std::vector<std::wstring> AnalyserProjectOrder(std::vector<std::wstring> folders, const std::vector<std::wstring>& saved,
                                               bool hasSaved)
{
    // Code point order of the wide names is the byte order of their UTF-8 form.
    std::sort(folders.begin(), folders.end());
    if (!hasSaved) {
        return folders;
    }
    std::vector<std::wstring> ordered;
    ordered.reserve(folders.size());
    std::set<std::wstring> taken;
    for (const std::wstring& name : saved) {
        // The binary search depends on the sort above. The insert into taken both drops repeated
        // saved names and tells the next loop which folders are already placed.
        if (std::binary_search(folders.begin(), folders.end(), name) && taken.insert(name).second) {
            ordered.push_back(name);
        }
    }
    for (const std::wstring& name : folders) {
        if (taken.count(name) == 0) {
            ordered.push_back(name);
        }
    }
    return ordered;
}

// Repeats and numbers outside 0 to channelCount - 1 are not counted: channels 0, 0, 3, 9 with a
// count of 4 give 2.
int AnalyserDistinctChannels(const std::vector<int>& channels, int channelCount)
{
    std::set<int> distinct;
    for (int channel : channels) {
        if (channel >= 0 && channel < channelCount) {
            distinct.insert(channel);
        }
    }
    return static_cast<int>(distinct.size());
}

// ---- project list ------------------------------------------------------------------------------

std::wstring ScreenModulAnalyser::SortFilePath() const
{
    return JoinFolder(JoinFolder(GetPaths().dataFolder, L"Sort"), SortFileName(m_mode));
}

// Builds the project list from the folders on disk each time it is called, so callers that want to
// keep the selection must save its text first and select it again afterwards. CanLeave is asked
// before anything is closed, so a refusal leaves the screen as it was.
void ScreenModulAnalyser::ShowProjectList()
{
    if (!CanLeave()) {
        return;
    }
    widgets::NotifyWndGuard notice(texts::Messages.Loading);
    CloseChildrenKeepTitle();
    // Both the result and the list id are checked, because the rows below must not be added to a
    // list of another kind.
    if (!ShowBaseList(ANALYSER_LIST_PROJECTS) || GetMainListId() != ANALYSER_LIST_PROJECTS) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::ShowProjectList: no list window");
        return;
    }
    widgets::MySelectDlg* list = GetBaseList();
    // The list lies over the screen's own window (both are children of the main window).
    list->BringToTop();
    list->title = m_listCaption ? *m_listCaption : std::wstring();
    list->SetMultiSelect(true);
    list->enterAllowed = true;
    list->enterLabel = texts::Buttons.Ok;
    list->escAllowed = true;
    list->escLabel = texts::Menu.MainScreen;
    // New, copy, rename, delete and the other project commands are rows of the "Set" menu.
    list->f8Label = texts::Menu.Set;
    list->rightAllowed = true;
    // The list gets the address of the screen's own order object, the same one that loads the
    // saved order below.
    list->SetOrderStore(&m_projectOrder);

    std::vector<std::wstring> folders;
    for (k6120::DirIterator entries(m_appFolderPath); entries.Next();) {
        if (entries.IsDir()) {
            const std::wstring vondra = JoinFolder(entries.Path(), L"script.vondra");
            // Building the list also changes the disk: a script.vondra file found in a project
            // folder is deleted here.
            if (k6120::IsFile(vondra)) {
                k6120::delete_file(nullptr, vondra);
            }
            folders.push_back(entries.Name());
        }
    }
    std::vector<std::wstring> names = AnalyserProjectOrder(std::move(folders), {}, false);
    m_projectOrderPath = SortFilePath();
    // Once SortProjectsAlphabetically has set this flag, the saved order is not loaded and the
    // names stay sorted.
    if (!m_projectOrderAlphabetical) {
        names = m_projectOrder.Load(m_projectOrderPath, names);
    }
    m_projectOrderNames = names;

    // The disc is looked up once for the whole list.
    const bool discMarks = m_mode.route && !globals.virtualUseWindow && UsesInstrumentDisc();
    // When marks are wanted but no disc is found, the path is empty and each project gets the disc
    // mark. When marks are not wanted, the empty path is not looked at, since discMarks is tested
    // first.
    const std::wstring discApps = discMarks ? DiscAppFolder() : std::wstring();
    for (const std::wstring& name : names) {
        const std::wstring folder = JoinFolder(m_appFolderPath, name);
        k6120::ProjectInfoRecord info;
        k6120::GetProjectInfo(m_appFolderPath, name, info);
        std::wstring mark;
        std::wstring right;
        if (m_mode.route) {
            mark = AnalyserStateMark(info.infoFlags);
            if (discMarks && NotOnDisc(discApps, name)) {
                right = ANALYSER_MARK_DISC;
            }
        }
        // The analyser mode assigns the right text instead of adding to it, so its level shortcut
        // replaces whatever was there. A root level of 0 gives the Level2 shortcut, 1 the Level1
        // shortcut, and other values leave the text empty.
        if (m_mode.analyser) {
            const std::int32_t top = k6120::RootLevelOf(m_appFolderPath, name);
            right = top == 0 ? texts::MenuAnalyzer.Level2Shortcut
                             : top == 1 ? texts::MenuAnalyzer.Level1Shortcut : std::wstring();
        }
        // The lock word is joined last so that it follows a disc mark or level shortcut instead of
        // being overwritten by it.
        if (k6120::IsFile(JoinFolder(folder, L"lock"))) {
            right = AnalyserJoinRightText(right, texts::MenuAnalyzer.locked);
        }
        const std::wstring notice = k6120::RootHasNotes(m_appFolderPath, name) ? NoticeMarkText() : std::wstring();
        // The date shown is the last write of the project's "script" file, not of its folder.
        list->AddRow(name, right, 0, 0, {}, 0, mark, {}, 0, true, FileDateText(JoinFolder(folder, L"script")), notice);
    }
    list->SelectFirstEnabled();
    RefreshTopList();
    CloseMenu(true);
    UpdateHeader();
    // No project is open: the point's name and view leave the header.
    UpdateStatusLine();
    UpdateKeyBar();
}

// Only the first letter of the catalogue word is used, so a word that starts with N gives "(N)".
// The empty case has to be caught before word[0] is read.
std::wstring ScreenModulAnalyser::NoticeMarkText()
{
    const std::wstring& word = texts::MenuProject.Notices;
    return word.empty() ? std::wstring() : utils::Format(L"(%c)", word[0]);
}

std::wstring ScreenModulAnalyser::NoticeMark(const std::wstring& projectFolder, std::uint32_t itemId) const
{
    return k6120::IsFile(JoinFolder(projectFolder, k6120::NodeNotesFile(itemId))) ? NoticeMarkText() : std::wstring();
}

// The app folder name is joined only to a disc path that was found, so an empty result tells
// NotOnDisc that there is no disc.
std::wstring ScreenModulAnalyser::DiscAppFolder() const
{
    const std::wstring disc = k6120::FindFlashPath();
    return disc.empty() ? std::wstring() : JoinFolder(disc, m_appFolderName);
}

// The selected text is copied before ShowProjectList replaces the rows. The flag must also be set
// before that call, because the list reads it when it chooses the order.
void ScreenModulAnalyser::SortProjectsAlphabetically()
{
    const widgets::MySelectDlg* list = GetMainList();
    const std::wstring selected = list ? list->GetSelectedTextCopy() : std::wstring();
    m_projectOrder.Reset();
    m_projectOrderNames.clear();
    m_projectOrderAlphabetical = true;
    ShowProjectList();
    SelectMainRowByText(selected);
}

void ScreenModulAnalyser::MarkProjectForDisc(const std::wstring& name)
{
    const std::wstring disc = k6120::WaitForFlashPath();
    if (!disc.empty()) {
        // The folder of the project on the disc with the marker "script.km7" in it.
        k6120::EnsureFlashFolder(m_appFolderName, name);
    }
    // The row's mark is brought up to date even when no disc path came back and no folder was
    // made.
    UpdateRouteDiscMark(name);
}

// Rebuilds the list only if the named row's right text differs from the mark expected now; outside
// the project list of the route mode it does nothing.
void ScreenModulAnalyser::UpdateRouteDiscMark(const std::wstring& name)
{
    if (!m_mode.route || globals.virtualUseWindow || GetMainListId() != ANALYSER_LIST_PROJECTS) {
        return;
    }
    widgets::MySelectDlg* list = GetMainList();
    const std::wstring mark = NotOnDisc(DiscAppFolder(), name) ? ANALYSER_MARK_DISC : std::wstring();
    for (int index = 0; index < list->RowCount(); ++index) {
        const widgets::MyListBoxCell* row = list->GetRow(index);
        if (row != nullptr && row->Label() == name && row->ValueText() != mark) {
            // Rows keep their texts: the list is built again with the selection kept.
            const std::wstring selected = list->GetSelectedTextCopy();
            ShowProjectList();
            SelectMainRowByText(selected);
            // The loop must end here, because ShowProjectList has replaced the rows it was walking
            // through.
            return;
        }
    }
}

// ---- tree --------------------------------------------------------------------------------------

void ScreenModulAnalyser::ShowTree()
{
    // The question about unsaved data comes before the graphs and lists are closed, so a refusal
    // leaves them untouched.
    if (!ConfirmUnsaved(true)) {
        return;
    }
    DeleteGraphWnd();
    CloseChildrenKeepTitle();
    const MeasDefinition* node = m_data.GetActualNode();
    ProjectAnalyser* project = m_data.GetActualProject();
    // Only nodes above the measurement level have a list of children here. The result of
    // FindLevelTexts is used below without a null test, so this condition must not let a type of 3
    // or more through.
    if (node == nullptr || project == nullptr || node->content.itemKind >= ProjectAnalyser::LEVEL_MEASUREMENT) {
        return;
    }
    if (!ShowBaseList(ANALYSER_LIST_TREE) || GetMainListId() != ANALYSER_LIST_TREE) {
        appLog.WriteFormatted(0, L"ScreenModulAnalyser::ShowTree: no list window");
        return;
    }
    const std::uint32_t type = node->content.itemKind;
    const LevelTexts* level = FindLevelTexts(type);
    widgets::MySelectDlg* list = GetBaseList();
    list->BringToTop();
    list->SetMultiSelect(true);
    list->title = *(m_mode.route ? level->routeTitle : level->title);
    // In the route mode, with a node of type 1 or 2 open, Enter and F2 carry the same label
    // because OnF2Key leads to the same list event as Enter.
    const bool startKey = m_mode.route && (type == 1 || type == 2);
    list->enterAllowed = true;
    list->enterLabel = startKey ? texts::Buttons.Start : texts::Buttons.Ok;
    list->f2Label = startKey ? texts::Buttons.Start : std::wstring();
    list->escAllowed = true;
    // At the level where the project's tree begins, Esc closes the project; deeper down it goes
    // back. With a root level of 1, an open node of type 1 shows the close text and one of type 2
    // shows Back.
    list->escLabel = static_cast<std::int32_t>(type) == project->RootLevel() ? texts::Menu.CloseProject
                                                                               : texts::Buttons.Back;
    list->f8Label = texts::Menu.Set;
    list->leftAllowed = true;
    list->rightAllowed = true;

    const std::wstring projectFolder = m_data.GetActualProjectPath();
    for (const MeasDefinition* child : project->FindChildren(AnalyserListsIdOf(node))) {
        const std::wstring mark = m_mode.route ? AnalyserStateMark(project->SubtreeStatus(AnalyserListsIdOf(child))) : std::wstring();
        // The child's id is stored as the row id, which is what lets SelectMainRowById find the
        // row again after the list has been rebuilt.
        list->AddRow(TreeRowLabel(*child), TreeRowRightText(*child), AnalyserListsIdOf(child), 0, {}, 0, mark, {}, 0, true, {},
                     NoticeMark(projectFolder, child->id));
    }
    list->SelectFirstEnabled();
    RefreshTopList();
    CloseMenu(true);
    UpdateHeader();
    // The graphs' view ("Actual", the point's name) leaves the header with them.
    UpdateStatusLine();
    UpdateKeyBar();
    if (type >= 1 && IsProjectOpen()) {
        // The overall values of the selected item beside the list; the older preview goes first.
        m_routePreview.reset();
        // Without the reset above, the assignment would build the new preview first and destroy
        // the old one only afterwards, so both would exist on the list for a moment.
        m_routePreview = std::make_unique<RoutePreviewWnd>(list, *project);
    }
    ShowRouteGallery();
}

// A channel number is put before the name only for measurements listed under a point, and only if
// they use exactly one AC channel and no DC or speed channel; otherwise no single number would
// describe the row.
std::wstring ScreenModulAnalyser::TreeRowLabel(const MeasDefinition& child) const
{
    const std::wstring name = NodeName(child);
    const MeasDefinition* node = m_data.GetActualNode();
    if (node == nullptr || node->content.itemKind != ProjectAnalyser::LEVEL_POINT ||
        child.content.itemKind != ProjectAnalyser::LEVEL_MEASUREMENT) {
        return name;
    }
    const k6120::DataCellTypeParam& definition = child.content.settings.definition;
    const auto ac = definition.GetAcChannels();
    if (ac.size() != 1 || !definition.GetDcChannels().empty() || !definition.GetSpeedChannels().empty()) {
        return name;
    }
    // Channels count from 0 inside and from 1 on the screen, with four per module offset: offset 1
    // and channel 2 give 1 * 4 + 2 + 1 = 7, shown as "7." before the name.
    const int number = globals.modulOffset * 4 + static_cast<int>(ac.front()) + 1;
    return std::to_wstring(number) + L"." + name;
}

// Rows have a right text only while a machine is open. It counts the different AC channels used by
// the measurements directly under the listed child.
std::wstring ScreenModulAnalyser::TreeRowRightText(const MeasDefinition& child) const
{
    const MeasDefinition* node = m_data.GetActualNode();
    const ProjectAnalyser* project = m_data.GetActualProject();
    if (node == nullptr || project == nullptr || node->content.itemKind != ProjectAnalyser::LEVEL_MACHINE) {
        return {};
    }
    std::vector<int> channels;
    for (const MeasDefinition* measurement : project->FindChildren(AnalyserListsIdOf(&child))) {
        if (measurement->content.itemKind != ProjectAnalyser::LEVEL_MEASUREMENT) {
            continue;
        }
        for (std::uint8_t channel : measurement->content.settings.definition.GetAcChannels()) {
            channels.push_back(channel);
        }
    }
    // Measurements that share a channel count once, and channels the instrument does not have are
    // left out: measurements on channels 0, 1 and 1, 2 give "3ch" on an instrument with at least
    // three. A count of zero shows nothing.
    const int count = AnalyserDistinctChannels(channels, GetInstrument().GetAcTotal());
    return count > 0 ? utils::Format(L"%dch", count) : std::wstring();
}

// The results are pointers to a member template and to catalogue texts, so the caller must not
// delete them, and changes made through templ stay in m_templates. For a type outside 0 to 3 all
// three are null and the method returns false.
bool ScreenModulAnalyser::GetLevelInfo(int type, MeasDefinition*& templ, const std::wstring*& word,
                                       const std::wstring*& prompt)
{
    static const std::wstring* const words[] = {&texts::Menu.Level2, &texts::Menu.Level1, &texts::Menu.Set,
                                                &texts::Menu.Meas};
    static const std::wstring* const prompts[] = {&texts::Messages.EnterL2Name, &texts::Messages.EnterL1Name,
                                                  &texts::Messages.EnterSetName, &texts::Messages.EnterMeasName};
    if (type < 0 || type > 3) {
        templ = nullptr;
        word = nullptr;
        prompt = nullptr;
        return false;
    }
    const std::size_t index = static_cast<std::size_t>(type);
    // The template for type 2 takes its channels from the instrument on each call, which
    // overwrites those left from the call before.
    if (type == 2) {
        GetInstrument().GetSetup(m_templates[index].content.channels);
    }
    templ = &m_templates[index];
    word = words[index];
    prompt = prompts[index];
    return true;
}

void ScreenModulAnalyser::ShowRouteGallery()
{
    // The older gallery hands its show flag back before the new one takes it.
    OnGalleryClosed();
    widgets::MySelectDlg* list = GetMainList();
    // The older gallery is already closed here, so returning early leaves the screen without one.
    if (list == nullptr || !list->IsLive() || !IsProjectOpen()) {
        return;
    }
    const std::wstring pictures = JoinFolder(k6120::GetNoticesFolder(m_data.GetActualProjectPath()), L"images");
    const MeasDefinition* actual = m_data.GetActualNode();
    // With no open node the gallery gets -1 as its item id.
    m_routeGallery = std::make_unique<RouteGalery>(pictures, list, m_galleryState, actual ? AnalyserListsIdOf(actual) : -1);
}

// ---- trend and record lists ------------------------------------------------------------------

void ScreenModulAnalyser::ShowTrendList()
{
    if (!IsProjectOpen()) {
        return;
    }
    // The data folders are read only when none are held yet, so opening the list again does not
    // search the disk each time.
    if (!m_data.HasDataFolders()) {
        m_data.RefreshDataFolders();
    }
    if (!ShowOverlayList(ANALYSER_LIST_TRENDS) || GetSecondListId() != ANALYSER_LIST_TRENDS) {
        return;
    }
    widgets::MySelectDlg* list = GetOverlayList();
    list->BringToTop();
    list->title = texts::Analyzer.TrendList;
    list->enterAllowed = true;
    list->enterLabel = texts::Buttons.Ok;
    list->escAllowed = true;
    list->escLabel = texts::Buttons.Cancel;
    list->f8Label = texts::Menu.Set;
    list->SetMultiSelect(true);
    const std::wstring loaded = m_data.GetHistorySet() != nullptr ? m_data.GetHistoryName() : std::wstring();
    std::wstring loadedLabel;
    const std::vector<std::wstring>& entries = m_data.GetDataFolders();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        std::wstring label;
        // A folder whose name cannot be shown as a date gets no row, but the index still counts
        // it. With folders 0, 1, 2 and 1 left out, the row ids are 0 and 2, so a row leads back to
        // its folder by its id, not by its position.
        if (!k6120::FormatDateTimeList(entries[index], label)) {
            continue;
        }
        if (!loaded.empty() && entries[index] == loaded) {
            // The row is selected by its shown text further down, so the label is kept here, not
            // the folder name.
            loadedLabel = label;
        }
        list->AddRow(label, {}, static_cast<int>(index));
    }
    if (!loadedLabel.empty()) {
        list->SelectByText(loadedLabel);
    }
    RefreshTopList();
    UpdateKeyBar();
}

// Lists the records of the measurement whose graph is active. The id names the list and also
// decides, for a single record, where it is exported.
void ScreenModulAnalyser::ShowRecordList(int id)
{
    const std::int32_t measurement = GraphWndCurrentMeasurement();
    if (measurement < 0 || !IsProjectOpen()) {
        return;
    }
    const std::wstring folder =
        JoinFolder(m_data.GetActualProjectPath(), k6120::NodeRecordsFolder(static_cast<std::uint32_t>(measurement)));
    std::vector<std::wstring> records;
    std::size_t entries = 0;
    for (k6120::DirIterator it(folder); it.Next();) {
        // Files are counted as well as folders. One folder beside one file gives 2 entries and 1
        // record, so the shortcut below does not apply and the list is shown.
        ++entries;
        if (it.IsDir()) {
            records.push_back(it.Name());
        }
    }
    // A choice of one is no choice: if the folder holds a single record and nothing else, it is
    // exported at once and no list opens.
    if (entries == 1 && records.size() == 1) {
        ExportRecord(records.front(), id == ANALYSER_LIST_RECORDS_TO_DISC ? 1 : 0);
        return;
    }
    if (!ShowOverlayList(id) || GetSecondListId() != id) {
        return;
    }
    widgets::MySelectDlg* list = GetOverlayList();
    list->BringToTop();
    list->title = texts::Analyzer.RecordList;
    list->enterAllowed = true;
    list->enterLabel = texts::Buttons.Ok;
    list->escAllowed = true;
    list->escLabel = texts::Buttons.Cancel;
    list->SetMultiSelect(false);
    for (const std::wstring& name : records) {
        list->AddRow(name, {});
    }
    // No record is preselected, so the user has to choose one.
    list->ClearSelection();
    RefreshTopList();
    UpdateKeyBar();
}

// ---- checks --------------------------------------------------------------------------------------

bool ScreenModulAnalyser::CheckSetLoaded()
{
    if (m_data.GetActualSet() != nullptr) {
        return true;
    }
    AnalyserBox(L"Meas not loaded.", L"", BOX_OK);
    return false;
}

// The check runs once until m_infoShown is cleared again. A repeated call returns before cancelled
// is written, so the caller must give it a value first, as OnEnterKey does.
void ScreenModulAnalyser::CheckPointSettings(bool& cancelled)
{
    if (m_infoShown) {
        return;
    }
    // The flag is set before the other tests, so a call that ends early because no set or point is
    // open also counts as the one run.
    m_infoShown = 1;
    cancelled = false;
    if (m_data.GetActualSet() == nullptr) {
        return;
    }
    const MeasDefinition* point = m_data.GetActualSetPoint();
    if (point == nullptr) {
        return;
    }
    // A non-zero cellId or linkWord marks the point as coming from a database, and each kind of
    // point has its own switch for this check.
    const bool fromDatabase = point->cellId != 0 || point->linkWord != 0;
    const bool check = fromDatabase ? globals.checkRouteSettings : globals.checkOffRouteSettings;
    if (!check) {
        return;
    }
    // The sets merge the channels of all valid measurements into sorted lists without repeats: AC
    // channels 1, 0 and 1 reach the hook as 0, 1.
    std::set<int> ac;
    std::set<int> dc;
    std::vector<k6120::DataBuffer*> buffers;
    m_data.CollectValidMeasurements(buffers);
    for (const k6120::DataBuffer* buffer : buffers) {
        const k6120::DataCellTypeParam& definition = buffer->GetDefinition().content.settings.definition;
        for (std::uint8_t n : definition.GetAcChannels()) {
            ac.insert(n);
        }
        for (std::uint8_t n : definition.GetDcChannels()) {
            dc.insert(n);
        }
    }
    // If no check is installed in the hook, cancelled keeps the false set above and the caller
    // goes on.
    if (const auto checkSettings = PointSettingsCheck().Get()) {
        cancelled = checkSettings(point->content.channels, std::vector<int>(ac.begin(), ac.end()),
                                  std::vector<int>(dc.begin(), dc.end()));
    }
}

std::string ScreenModulAnalyser::NoticeTextOfShownReading()
{
    const MeasDefinition* point = m_data.GetActualSetPoint();
    if (IsTrendView() || point == nullptr) {
        return {};
    }
    // Only notes whose time equals that of the shown reading to the second are collected, so
    // without a reading time there is nothing to compare.
    const std::uint64_t shown = ShownReadingTime();
    if (shown == 0) {
        return {};
    }
    const std::wstring path = JoinFolder(m_data.GetActualProjectPath(), k6120::NodeNotesFile(point->id));
    NotesReader reader;
    std::vector<NoteEntry> notes;
    reader.ReadNotes(path, notes);
    const platform::SystemTime time = platform::FileTimeToSystemTime(platform::FileTime{shown});
    std::string joined;
    for (const NoteEntry& entry : notes) {
        if (entry.year != time.wYear || entry.month != time.wMonth || entry.day != time.wDay ||
            entry.hour != time.wHour || entry.minute != time.wMinute || entry.second != time.wSecond) {
            continue;
        }
        // One space separates the notes, and their own trailing white space is cut first, so "A\n"
        // and "B" give "A B".
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += TrimRight(entry.text);
    }
    return joined;
}

// ---- keys of the graph view ----------------------------------------------------------------------

bool ScreenModulAnalyser::OnEnterKey()
{
    // The order of the tests gives Enter its meaning: it closes a notice first, then serves a
    // running engine, and only then acts on the open project. False is returned only when none of
    // these exists.
    if (CloseNotifyWindow()) {
        return true;
    }
    if (EngineExists()) {
        ManualTriggerOrCloseNotice();
        return true;
    }
    if (!IsProjectOpen()) {
        return false;
    }
    if (!m_graphWnd || IsTrendView()) {
        bool cancelled = false;
        ShowGraphs(cancelled);
    }
    // In the graph view of an open point the active graph is one of the point's own measurements,
    // not a choice of another one: Enter is the START key there and measures the open set.
    if (!HasSelectedMeasurement() || ShowsOpenPointGraphs()) {
        StartMeasurement(false);
        return true;
    }
    MeasDefinition* node = nullptr;
    std::int32_t id = -1;
    bool onPoint = false;
    GetSelection(node, id, onPoint);
    ProjectAnalyser* project = m_data.GetActualProject();
    const MeasDefinition* measurement = project ? project->GetRecord(id) : nullptr;
    // The open node's id is read now, because the GoUp call further down changes which node is
    // open.
    const std::int32_t actual = AnalyserListsIdOf(m_data.GetActualNode());
    if (measurement != nullptr) {
        if (!ConfirmUnsaved(true)) {
            return true;
        }
        // The window goes before the set, as its graphs show that set's buffers.
        DeleteGraphWnd();
        m_data.CloseActualSet();
        // A selection on a point is opened by the open node together with the measurement's id,
        // any other by the id alone.
        const bool opened = onPoint ? OpenPointAt(actual, id) : OpenPoint(id);
        bool cancelled = false;
        if (opened) {
            ShowGraphs(cancelled);
        }
        // If opening failed or produced no graph window, there is nothing to look at, so Enter
        // starts a measurement instead.
        if (!m_graphWnd) {
            StartMeasurement(false);
        }
        return true;
    }
    if (actual >= 0) {
        if (!ConfirmUnsaved(true)) {
            return true;
        }
        DeleteGraphWnd();
        m_data.CloseActualSet();
        // One level up, the node that was open is itself a row of the list, so it is selected by
        // the id saved above.
        GoUp();
        ShowTree();
        SelectMainRowById(actual);
    }
    return true;
}

bool ScreenModulAnalyser::OnEscapeKey()
{
    // Esc undoes the innermost state first: it stops a running engine, then closes a project that
    // shows no graphs, then leaves the trend view for the graphs, and otherwise leaves the graphs
    // for the tree or the project list.
    if (EngineExists()) {
        RequestStop();
        return true;
    }
    if (!IsProjectOpen()) {
        return false;
    }
    if (!m_graphWnd) {
        CloseAndList();
        return true;
    }
    if (IsTrendView()) {
        bool cancelled = false;
        ShowGraphs(cancelled);
        return true;
    }
    if (m_data.ShowsSetName()) {
        MeasDefinition* node = nullptr;
        std::int32_t shown = -1;
        bool onPoint = false;
        // The selected id is read before the graph window and the set are closed, so that the tree
        // can put the selection back on the same item.
        GetSelection(node, shown, onPoint);
        if (!ConfirmUnsaved(true)) {
            return true;
        }
        DeleteGraphWnd();
        m_data.CloseActualSet();
        ShowTree();
        SelectMainRowById(shown);
        return true;
    }
    CloseAndList();
    return true;
}

bool ScreenModulAnalyser::OnF2Key()
{
    // F2 means Start only while the tree list is on top; with an overlay list or a menu open it
    // falls through to the graph view.
    if (GetMainListId() == ANALYSER_LIST_TREE && !GetOverlayList() && !GetMenuList()) {
        return OnStartKey();
    }
    if (!m_graphWnd) {
        return false;
    }
    ToggleOneGraphView();
    return true;
}

bool ScreenModulAnalyser::OnF3Key() { return false; }

// Sends the same event as Enter on the selected tree row, so both keys take one path. With another
// list, no list or no rows it returns false.
bool ScreenModulAnalyser::OnStartKey()
{
    widgets::MySelectDlg* list = GetMainList();
    if (list == nullptr || GetMainListId() != ANALYSER_LIST_TREE || list->RowCount() == 0) {
        return false;
    }
    OnTreeListEvent(LIST_ENTER, list->GetSelectedId());
    return true;
}

bool ScreenModulAnalyser::OnArrowKey(int code)
{
    if (!m_graphWnd) {
        return false;
    }
    // The window's own answer is dropped: while graphs are shown an arrow key counts as handled
    // even if it changed nothing.
    GraphWndKey(code, 1);
    return true;
}

bool ScreenModulAnalyser::OnRightKey() { return OnArrowKey(gui::VK_RIGHT); }

// ---- selection helpers ---------------------------------------------------------------------------

void ScreenModulAnalyser::SelectMainRowById(std::int32_t id)
{
    // A negative id means that there is no item to select, so the current selection stays.
    if (widgets::MySelectDlg* list = GetMainList(); list != nullptr && id >= 0) {
        list->SelectById(id);
    }
}

void ScreenModulAnalyser::SelectMainRowByText(const std::wstring& text)
{
    // The text is empty when no list existed at the time it was copied, and then nothing is
    // selected.
    if (widgets::MySelectDlg* list = GetMainList(); list != nullptr && !text.empty()) {
        list->SelectByText(text);
    }
}
