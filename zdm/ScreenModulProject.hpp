#pragma once

#include "shell/ScreenModul.hpp"

#include <functional>
#include <string>
#include <vector>

namespace k6120 {
class ProjectManager;
}

// The app screen of the apps that keep their work as named projects: it starts on the list of
// the projects (imported from the instrument disc first), opens one project for the subclass to
// show and measure, and offers copy, rename, delete, clear and export of the marked projects
// through the project store the subclass owns. Closing a project whose data changed asks whether
// to export it (setting "export question"). User-interface thread only.
class ScreenModulProject : public ScreenModul {
public:
    // The control id of the project list.
    static constexpr int PROJECT_LIST_ID = 2;
    // The rows of the project menu.
    enum ProjectMenuRow : int {
        MENU_COPY = 5,
        MENU_RENAME = 6,
        MENU_DELETE = 7,
        MENU_CLEAR = 8,
        MENU_EXPORT = 11,
        MENU_EXPORT_DATA = 12,
        MENU_EXPORT_PROJECT = 13,
    };
    // The forbidden characters of a typed project name.
    static constexpr const wchar_t* FORBIDDEN_NAME_CHARACTERS = L"./\\|?*<>:\"";

    ScreenModulProject();
    ~ScreenModulProject() override;

    // ---- what a project app gives ----------------------------------------------------------------
    // Whether the open project's measured data changed since it was opened.
    virtual bool HasChangedData() = 0;
    // Once at the start, before the project list is made.
    virtual void OnStart() {}
    // Opens the project and builds the app's windows; false when it could not be opened (the
    // subclass tells the user why).
    virtual bool LoadProject(const std::wstring& name) = 0;
    // Shows the opened project (keys, views).
    virtual void ShowProject() = 0;
    // Saves what must be kept and removes the project's windows before the project is closed.
    virtual void UnloadProject(bool quiet) = 0;
    // The keys while a project is open (new style and old style).
    virtual void SetupProjectKeys() {}
    virtual void SetupProjectSoftKeys() {}

    // ---- the screen ----------------------------------------------------------------------------------
    void CreateContent() override;
    // The main window's clean-up at program end leaves with a reason: no question then.
    void Leave(int reason) override;
    std::wstring GetTitle() override { return projectName; }
    void SetupKeys() override;
    void SetupSoftKeys() override;
    bool OnAfterKey() override;
    void FillMenu1(widgets::MyListBox& menu) override;
    void OnMenu1Chosen(int menuId, int rowId, const std::wstring& rowText) override;
    bool OnBack() override;
    void OnBaseListChosen(int code, int listId, int rowId, const std::wstring& rowText) override;
    // New style: the list's menu key.
    bool OnListKey3() override { return OpenMenu1(); }

    // ---- projects ------------------------------------------------------------------------------------
    bool OpenProject(const std::wstring& name);
    void CloseProject(bool quiet);
    void ReturnToProjectList();
    void FillProjectList();
    void AskExport(const std::wstring& name);
    void CopyProject();
    void RenameProject();
    void DeleteProjects();
    void ClearProjectData();

    const std::wstring& GetProjectName() const { return projectName; }
    bool IsProjectOpen() const { return !projectName.empty(); }
    // The project list while it is shown, else null.
    widgets::MySelectDlg* GetProjectList() const;
    k6120::ProjectManager* GetManager() const { return manager; }

protected:
    // The subclass's store (not owned), the list's title and the label of the menu key.
    void SetManager(k6120::ProjectManager* store, std::wstring listTitle, std::wstring menuLabel);

    std::wstring projectName;
    k6120::ProjectManager* manager = nullptr;

private:
    // The marked names, or the selected one when none is marked; the index of the first.
    std::vector<std::wstring> MarkedNames(int& first) const;
    // The name dialog of copy and rename until the operation succeeds or the user cancels;
    // `operation` answers a file error code.
    bool AskName(std::wstring& name, const std::function<int(const std::wstring&)>& operation);

    std::wstring m_listTitle;
    std::wstring m_menuLabel;
};
