/*
 * Runs a screen that shows either a list of stored projects with its menu or one open project.
 * CreateContent imports into the store, then opens the project named by the argument or fills the
 * list; choosing a row loads a project, and going back closes it and builds the list again.
 * SetManager has to come before CreateContent, because the import, the list and the menu all work
 * through that store. The name kept in projectName by OpenProject serves the closing, the export
 * question and the reselection in the list. Menu commands that change the store rebuild the list
 * afterwards, so list pointers do not survive them.
 */
#include "zdm/ScreenModulProject.hpp"

#include "apps/ScreenModulAnalyser.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "projects/Project.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/DiscTransfers.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "units/CodeTexts.hpp"
#include "utils/Logger.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/MySelectDlg.hpp"

#include <algorithm>

namespace {

// A typed project name: at most this many bytes (a folder name of the disc).
constexpr std::size_t PROJECT_NAME_BYTES = 255;
// The text-field kind of the name entry.
constexpr std::int32_t NAME_FIELD_KIND = 49;

// The rows of the store's listing go into the list window.
class ListRows : public k6120::ProjectListSink {
public:
    // Keeps a reference to the window, so it must not outlive it; FillProjectList holds one just
    // for a single FillList call.
    explicit ListRows(widgets::MySelectDlg& list) : m_list(list) {}
    // The rows all get the same id, 0: a project is identified by its row text, which is what
    // OnBaseListChosen passes to OpenProject.
    void AddRow(const std::wstring& label) override { m_list.AddTextRow(label, 0, true); }

private:
    widgets::MySelectDlg& m_list;
};

// One name gives a question such as "Delete Pump?", while three names put the number 3 into the
// plural format. Callers return early on an empty list, so a count of 0 does not reach the user.
std::wstring QuestionFor(const std::wstring& word, const std::wstring& manyFormat, const std::vector<std::wstring>& names)
{
    if (names.size() == 1) {
        return platform::FormatWide(L"%s %s?", word, names[0]);
    }
    return platform::FormatWide(manyFormat, static_cast<int>(names.size()));
}

}  // namespace

ScreenModulProject::ScreenModulProject() = default;

ScreenModulProject::~ScreenModulProject() = default;

// The store is held as a plain pointer and not released here, so it must outlive the screen. Null
// is accepted: CreateContent then logs and stops, and the menu stays empty.
void ScreenModulProject::SetManager(k6120::ProjectManager* store, std::wstring listTitle, std::wstring menuLabel)
{
    manager = store;
    m_listTitle = std::move(listTitle);
    m_menuLabel = std::move(menuLabel);
}

// A base list with another id gives null as well, so callers test the result even straight after
// FillProjectList.
widgets::MySelectDlg* ScreenModulProject::GetProjectList() const
{
    widgets::MySelectDlg* list = GetBaseList();
    return list != nullptr && list->Id() == PROJECT_LIST_ID ? list : nullptr;
}

// ---- start and leave -----------------------------------------------------------------------------

void ScreenModulProject::CreateContent()
{
    ScreenModul::CreateContent();
    if (manager == nullptr) {
        appLog.WriteFormatted(0, L"ScreenModulProject: no project store");
        return;
    }
    // On a first start the root folder may not exist yet, so it is made before the import and the
    // listing go to the store.
    if (!k6120::IsDir(manager->GetRootFolder())) {
        k6120::CreateDirRecursive(manager->GetRootFolder());
    }
    appLog.WriteFormatted(0, L"importing from flash...");
    manager->Import();
    appLog.WriteFormatted(0, L"imported");
    SetFocus();
    OnStart();
    // An empty argument skips the attempt to open, and a failed attempt falls through to the list,
    // so the user still has something to choose from.
    if (!Argument().empty() && OpenProject(Argument())) {
        ShowProject();
    } else {
        appLog.WriteFormatted(0, L"creating project list...");
        FillProjectList();
        appLog.WriteFormatted(0, L"created");
    }
    UpdateKeyBar();
    UpdateHeader();
}

// Any nonzero reason closes quietly, which means CloseProject does not ask about exporting.
void ScreenModulProject::Leave(int reason) { CloseProject(reason != 0); }

// ---- keys ----------------------------------------------------------------------------------------

void ScreenModulProject::SetupKeys()
{
    // The menu comes before the list and the list before the project, so the keys belong to what
    // lies on top. SetupSoftKeys tests in the same order; change the two together.
    if (GetMenuList() != nullptr) {
        SetMenuListKeys();
    } else if (GetTopSelectList() != nullptr) {
        SetSelectListKeys(true);
    } else if (IsProjectOpen()) {
        SetupProjectKeys();
    }
}

void ScreenModulProject::SetupSoftKeys()
{
    if (GetMenuList() != nullptr) {
        SetMenuListSoftKeys();
    } else if (GetTopSelectList() != nullptr) {
        SetSelectListSoftKeys();
    } else if (IsProjectOpen()) {
        SetupProjectSoftKeys();
    }
}

bool ScreenModulProject::OnAfterKey()
{
    UpdateHeader();
    return true;
}

bool ScreenModulProject::OnBack()
{
    // Back has two stages: from an open project it leads to the list, and from there the base
    // class decides.
    if (!IsProjectOpen()) {
        return ScreenModul::OnBack();
    }
    ReturnToProjectList();
    return true;
}

void ScreenModulProject::OnBaseListChosen(int code, int listId, int rowId, const std::wstring& rowText)
{
    if (listId != PROJECT_LIST_ID) {
        ScreenModul::OnBaseListChosen(code, listId, rowId, rowText);
        return;
    }
    if (code == widgets::MyCellBox::CODE_ACTIVATE || code == widgets::MyCellBox::CODE_RIGHT_EDGE) {
        // The project is loaded while the list still stands. If that fails, the menu and the list
        // stay as they are and the user can pick another row.
        if (!rowText.empty() && OpenProject(rowText)) {
            CloseMenu(false);
            // The open project takes the screen: the list goes, as when it opens at the start, and
            // the screen itself takes the focus and the keys again (the list had them).
            CloseBaseList(true);
            ShowProject();
        }
    } else if (code == widgets::MyCellBox::CODE_CANCEL) {
        LeaveToHome();
    }
}

// ---- opening and closing ---------------------------------------------------------------------------

bool ScreenModulProject::OpenProject(const std::wstring& name)
{
    appLog.WriteFormatted(0, L"project \"%s\" opening...", name);
    bool opened = false;
    {
        // The inner block limits the guard's life, so the loading notice covers just the load
        // itself.
        widgets::NotifyWndGuard notice(texts::Messages.Loading);
        opened = LoadProject(name);
    }
    if (opened) {
        // Set after a success only; a failed load leaves the former value in place.
        projectName = name;
        appLog.WriteFormatted(0, L"project opened");
    } else {
        appLog.WriteFormatted(0, L"project not opened");
    }
    return opened;
}

void ScreenModulProject::CloseProject(bool quiet)
{
    // The title is saved and put back around CloseAll, so it stays the same whatever closing the
    // windows does to it. FillProjectList does likewise.
    const std::wstring title = GetScreenTitle();
    CloseAll();
    SetScreenTitle(title);
    if (IsProjectOpen()) {
        const std::wstring name = projectName;
        appLog.WriteFormatted(0, L"project \"%s\" closing...", name);
        // Unloading comes before the question about changed data, so UnloadProject must leave the
        // answer of HasChangedData intact.
        UnloadProject(quiet);
        if (HasChangedData() && manager != nullptr) {
            // Changed data leads to one of two paths: with the question switched off or a quiet
            // close, the disc folder is ensured without asking; otherwise AskExport lets the user
            // decide. Unchanged data needs neither.
            if (!globals.exportQuestion || quiet) {
                manager->EnsureDiscFolder(name);
            } else {
                AskExport(name);
            }
        }
        appLog.WriteFormatted(0, L"project closed");
    }
    projectName.clear();
}

void ScreenModulProject::ReturnToProjectList()
{
    // Copied first, because CloseProject clears projectName and the name is still needed to select
    // the project's row in the new list.
    const std::wstring name = projectName;
    CloseProject(false);
    FillProjectList();
    if (widgets::MySelectDlg* list = GetProjectList()) {
        list->SelectByText(name);
    }
}

void ScreenModulProject::AskExport(const std::wstring& name)
{
    if (manager == nullptr) {
        return;
    }
    const std::wstring question = platform::FormatWide(ReplaceModelWord(texts::Messages.LoadToVondraQuestion), name);
    // Declining still ensures the disc folder. Accepting without an exporter of the store's own
    // makes a plain copy to the disc; with one, the export runs first and the folder is ensured
    // after it.
    if (!AskYesNo(question)) {
        manager->EnsureDiscFolder(name);
        return;
    }
    if (!manager->HasOwnExporter()) {
        manager->CopyToDisc({name});
        return;
    }
    manager->Export({name});
    manager->EnsureDiscFolder(name);
}

void ScreenModulProject::FillProjectList()
{
    widgets::NotifyWndGuard notice(texts::Messages.Loading);
    const std::wstring title = GetScreenTitle();
    CloseAll();
    SetScreenTitle(title);
    // CloseAll has removed the former list, so this is a new window each time and all its settings
    // below must be made again. Marks and selection are lost with the old one; callers that want a
    // certain row select it themselves afterwards.
    if (!ShowBaseList(PROJECT_LIST_ID) || GetProjectList() == nullptr) {
        appLog.WriteFormatted(0, L"ScreenModulProject::FillProjectList: no list window");
        return;
    }
    widgets::MySelectDlg* list = GetProjectList();
    list->BringToTop();
    list->title = m_listTitle;
    list->SetMultiSelect(true);
    list->enterAllowed = true;
    list->enterLabel = texts::Buttons.Ok;
    list->escAllowed = true;
    list->escLabel = texts::Menu.MainScreen;
    list->rightAllowed = true;
    list->hasPages = true;
    list->findAllowed = true;
    list->f5Label = m_menuLabel;
    if (manager != nullptr) {
        ListRows rows(*list);
        manager->FillList(rows);
    }
    // Selecting has to wait until the rows are in; callers may then replace this first choice with
    // their own.
    list->SelectFirstEnabled();
    RefreshTopList();
    CloseMenu(true);
    UpdateHeader();
    UpdateKeyBar();
}

// ---- the project menu ------------------------------------------------------------------------------

std::vector<std::wstring> ScreenModulProject::MarkedNames(int& first) const
{
    std::vector<std::wstring> names;
    // Without a project list the caller gets no names and -1, which the delete and clear commands
    // raise to 0 before selecting a row.
    first = -1;
    if (const widgets::MySelectDlg* list = GetProjectList()) {
        list->GetMarkedTexts(names, first);
    }
    return names;
}

void ScreenModulProject::FillMenu1(widgets::MyListBox& menu)
{
    const widgets::MySelectDlg* list = GetProjectList();
    if (list == nullptr || manager == nullptr) {
        return;
    }
    const bool rows = list->RowCount() > 0;
    const bool marked = list->HasMarked();
    int first = -1;
    const std::vector<std::wstring> names = MarkedNames(first);
    // True when at least one name passes the test: a single project with data among five marked
    // ones enables clearing. With no names it is false, so the row is disabled.
    auto any = [&](auto test) { return std::any_of(names.begin(), names.end(), test); };
    const auto& t = texts::MenuProject;
    // Copying and renaming take one new name for one project, so any mark disables them;
    // CopyProject and RenameProject test for marks again. Deleting also works on several.
    menu.AddTextRow(t.Copy, MENU_COPY, rows && !marked);
    menu.AddTextRow(t.Rename, MENU_RENAME, rows && !marked);
    menu.AddTextRow(t.Delete, MENU_DELETE, rows);
    menu.AddTextRow(t.ClearData, MENU_CLEAR, any([this](const std::wstring& n) { return manager->HasData(n); }));
    if (manager->HasOwnExporter()) {
        menu.AddTextRow(t.ExportData, MENU_EXPORT_DATA, any([this](const std::wstring& n) { return manager->CanExport(n); }));
    }
    if (manager->SupportsTransfer()) {
        // When the store has its own exporter, the menu already holds a row for exporting data, so
        // this one is labelled as exporting the project; otherwise the plain export label is
        // enough.
        menu.AddTextRow(manager->HasOwnExporter() ? t.ExportProject : t.Export, MENU_EXPORT_PROJECT,
                        any([this](const std::wstring& n) { return manager->CanTransfer(n); }));
    }
}

void ScreenModulProject::OnMenu1Chosen(int, int rowId, const std::wstring&)
{
    if (GetProjectList() == nullptr || manager == nullptr) {
        return;
    }
    int first = -1;
    // Copying to the disc and exporting act on the marked names at once, whereas deleting and
    // clearing ask first.
    switch (rowId) {
    case MENU_COPY: CopyProject(); break;
    case MENU_RENAME: RenameProject(); break;
    case MENU_DELETE: DeleteProjects(); break;
    case MENU_CLEAR: ClearProjectData(); break;
    case MENU_EXPORT:
    case MENU_EXPORT_PROJECT: manager->CopyToDisc(MarkedNames(first)); break;
    case MENU_EXPORT_DATA: manager->Export(MarkedNames(first)); break;
    default: break;
    }
}

// Repeats until the operation succeeds or the user cancels. `name` goes in as the proposal and
// comes out as the accepted name; after a cancel it may hold the last refused entry, so callers
// ignore it then. The operation returns 0 for success or a file error code, which is shown before
// the dialog opens again with the refused text.
bool ScreenModulProject::AskName(std::wstring& name, const std::function<int(const std::wstring&)>& operation)
{
    for (;;) {
        widgets::CTextEditDlg dialog(texts::Messages.EnterNewName, name, NAME_FIELD_KIND,
                                     std::wstring(FORBIDDEN_NAME_CHARACTERS), 0, std::wstring());
        if (dialog.DoModal() != 1) {
            return false;
        }
        name = dialog.GetText();
        // The entry leaves the forbidden characters off its keys; a name can still arrive
        // without any or as one the disc cannot hold.
        int code = CheckAnalyserName(name, PROJECT_NAME_BYTES);
        if (code == 0 && name.find_first_of(FORBIDDEN_NAME_CHARACTERS) != std::wstring::npos) {
            code = k6120::FileErrorCode::InvalidName;
        }
        // The operation runs only for a name that passed both checks. It does the real work inside
        // the loop, so an error from the store also leads back to the entry.
        if (code == 0) {
            code = operation(name);
        }
        if (code == 0) {
            return true;
        }
        ShowOkBox(k6120::GetInterfaceErrorText(code), std::wstring());
    }
}

void ScreenModulProject::CopyProject()
{
    const widgets::MySelectDlg* list = GetProjectList();
    if (list == nullptr || list->GetSelectedIndex() < 0 || list->HasMarked()) {
        return;
    }
    const std::wstring source = list->GetSelectedTextCopy();
    std::wstring name = MakeNumberedName(manager->GetRootFolder(), k6120::MakeCopyName(source));
    // Once AskName returns true the copy already exists under the accepted name; what remains is
    // its disc folder and the list.
    if (!AskName(name, [&](const std::wstring& typed) { return manager->Copy(source, typed); })) {
        return;
    }
    manager->EnsureDiscFolder(name);
    FillProjectList();
    // The list is looked up again because FillProjectList closed the window `list` points to; that
    // pointer must not be used from here on.
    if (widgets::MySelectDlg* refreshed = GetProjectList()) {
        refreshed->SelectByText(name);
    }
}

void ScreenModulProject::RenameProject()
{
    const widgets::MySelectDlg* list = GetProjectList();
    if (list == nullptr || list->GetSelectedIndex() < 0 || list->HasMarked()) {
        return;
    }
    const std::wstring old = list->GetSelectedTextCopy();
    std::wstring name = old;
    if (!AskName(name, [&](const std::wstring& typed) { return manager->Rename(old, typed); })) {
        return;
    }
    // The store has already renamed the project inside AskName, and the disc follows only now, so
    // a cancelled or refused name leaves the disc untouched.
    k6120::RenameOnFlash(manager->GetDiscFolder(), old, name);
    FillProjectList();
    if (widgets::MySelectDlg* refreshed = GetProjectList()) {
        refreshed->SelectByText(name);
    }
}

void ScreenModulProject::DeleteProjects()
{
    int first = -1;
    const std::vector<std::wstring> names = MarkedNames(first);
    // The test for an empty list comes first, so no question appears when there is nothing to
    // delete.
    if (names.empty() || !AskYesNo(QuestionFor(texts::Messages.Delete, texts::Messages.DeleteItems, names))) {
        return;
    }
    k6120::DeleteOnFlash(manager->GetDiscFolder(), manager->GetRootFolder(), names);
    FillProjectList();
    if (widgets::MySelectDlg* list = GetProjectList(); list != nullptr && list->RowCount() > 0) {
        // Fewer rows remain than before, so the old index may lie past the end: with rows 3 and 4
        // of five deleted, 3 is no longer valid and has to be clamped.
        list->SelectClamped(std::max(first, 0));
    }
}

void ScreenModulProject::ClearProjectData()
{
    int first = -1;
    const std::vector<std::wstring> names = MarkedNames(first);
    if (names.empty() || !AskYesNo(QuestionFor(texts::Messages.Clear, texts::Messages.ClearItems, names))) {
        return;
    }
    {
        widgets::NotifyWndGuard notice(texts::Messages.Clearing);
        for (const std::wstring& name : names) {
            // The first failure ends the loop: projects cleared before it stay cleared with their
            // disc folders ensured, and later ones are not touched. The list is rebuilt in either
            // case.
            const int code = manager->Clear(name);
            if (code != 0) {
                ShowOkBox(texts::Messages.CannotClearItem, k6120::GetInterfaceErrorText(code));
                break;
            }
            manager->EnsureDiscFolder(name);
        }
    }
    FillProjectList();
    if (widgets::MySelectDlg* list = GetProjectList(); list != nullptr && list->RowCount() > 0) {
        list->SelectClamped(std::max(first, 0));
    }
}
