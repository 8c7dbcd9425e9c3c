#pragma once

#include "balancing/Project2Wnd.hpp"
#include "shell/ScreenModul.hpp"

#include <memory>
#include <string>
#include <vector>

namespace k6120 {
class DataBuffer;
}

// The screen of an app whose data are project folders under the data folder: either the list of
// the app's projects (with the project menu: new, copy, rename, delete, clear data, export) or one
// open project in its project window, which fills the work area and measures through the screen.
// A subclass gives the kind of project (its folder, how a project is made, copied, renamed,
// cleared and opened). User-interface thread only; a measurement's engine runs on its own thread.
class ScreenModulProject2 : public ScreenModul {
public:
    using Project2Wnd = k6120::Project2Wnd;

    // The control id of the project list.
    static constexpr int PROJECT_LIST_ID = 2;
    // Row ids of the project menu.
    static constexpr int MENU_NEW = 1, MENU_COPY = 5, MENU_RENAME = 6, MENU_DELETE = 7, MENU_CLEAR = 8,
                         MENU_EXPORT = 11;
    // Longest typed project name.
    static constexpr int NAME_LIMIT = 49;

    ScreenModulProject2();
    ~ScreenModulProject2() override;
    std::wstring ClassName() const override { return L"ScreenModulProject2"; }

    // ---- the kind of project -----------------------------------------------------------------------
    // The project window is placed with the screen's record preview layer.
    virtual bool HasRecordPreview() const = 0;
    virtual std::wstring GetAppFolderName() const = 0;
    virtual std::wstring GetNewProjectBaseName() const = 0;
    virtual std::wstring GetAppMenuKeyText() const = 0;
    // These throw utils::UtilsError.
    virtual void CreateProjectData(const std::wstring& name) = 0;
    virtual void CopyProjectData(const std::wstring& source, const std::wstring& target) = 0;
    virtual void RenameProjectData(const std::wstring& oldName, const std::wstring& newName) = 0;
    virtual void ClearProjectData(const std::wstring& name) = 0;
    virtual std::unique_ptr<Project2Wnd> CreateProjectWindow(const std::wstring& name) = 0;
    // After CloseProject has saved the project through its window and destroyed the window.
    virtual void OnProjectClosed(int argument) = 0;
    // False when anything fails.
    virtual bool ProjectHasData(const std::wstring& name) = 0;
    virtual void SetupProjectMenuKeys();
    // After a project was left for the list: brings its files into their current form; nothing
    // by default. Throws utils::UtilsError.
    virtual void RefreshProjectData(const std::wstring& name);
    // Saves the open project before its window goes: the window's SaveProject by default.
    virtual void SaveProjectData();
    // Whether the sub-folder of that name holds a project of this kind: the list shows only
    // those. Every sub-folder by default.
    virtual bool ProjectExists(const std::wstring& name);

    // ---- folders, list and project ------------------------------------------------------------------
    std::wstring GetProjectsFolder() const;
    void ShowProjectList();
    bool OpenProject(const std::wstring& name);
    void CloseProject(int argument);
    void LeaveProject();
    Project2Wnd* GetProjectWindow() const { return m_window.get(); }
    bool HasProjectWindow() const { return m_window != nullptr; }
    // The project list while it is shown, else null.
    widgets::MySelectDlg* GetProjectList() const;
    std::vector<std::wstring> GetMarkedNames() const;
    std::wstring GetProjectPath() const { return m_window ? m_window->GetProjectName() : std::wstring(); }

    // ---- the project menu -----------------------------------------------------------------------------
    void CreateProject();
    void CopyProject();
    void RenameProject();
    void DeleteProjects();
    void ClearProjects();
    void ExportProjects();
    void ExportProject(const std::wstring& name);
    bool CanUseSingleProject() const;
    bool HasProjects() const;
    bool AnyMarkedProjectHasData();

    // ---- measuring --------------------------------------------------------------------------------
    void StartProjectMeasurement();
    void OnMeasEnd();
    void StopMeas();
    bool IsMeasuring() const { return GetEngine() != nullptr; }
    void LayoutProjectWindow();
    // The window and every control on it painted anew (after a list or box over it went away).
    void RepaintProjectWindow();
    // The header bar: the window's header and page title.
    void UpdateTitle();

    // ---- the screen's operations ----------------------------------------------------------------------
    void CreateContent() override;
    // The screen is shown: the keys and the header of the state it starts in.
    void OnOpened() override;
    void Leave(int reason) override;
    std::wstring GetTitle() override;
    bool IsBusy() override;
    void SetupKeys() override;
    void SetupSoftKeys() override;
    bool OnAfterKey() override;
    void FillMenu1(widgets::MyListBox& menu) override;
    void FillMenu3(widgets::MyListBox& menu) override;
    void OnMenu1Chosen(int menuId, int rowId, const std::wstring& rowText) override;
    void OnMenu3Chosen(int menuId, int rowId, const std::wstring& rowText) override;
    bool OpenMenu1() override;
    bool OpenMenu3() override;
    void OnBaseListChosen(int code, int listId, int rowId, const std::wstring& rowText) override;
    bool OnBack() override;
    bool OnEnterKey() override;
    bool OnEscapeKey() override;
    bool OnTabKey() override;
    bool OnF2Key() override;
    bool OnF3Key() override;
    bool OnF10Key() override;
    bool OnArrowKey(int code) override;
    void OnGlobalsChanged() override;
    void OnMeasurementEnd() override;
    void RequestStop() override { StopMeas(); }

protected:
    // Destroys the project window without saving (the destructors: the window goes before the
    // model it works on).
    void DestroyProjectWindow();
    void OnSize(int cx, int cy) override;
    void OnTimer(gui::UINT id) override;
    void OnDestroy() override;

private:
    // Asks for a name until the command succeeds or the user cancels; the command throws
    // utils::UtilsError. True when it succeeded (name then holds the entered name).
    template <class Command>
    bool RunNamedCommand(std::wstring& name, const std::wstring& errorText, const wchar_t* errorLog,
                         Command&& command);
    bool AskMarked(const std::wstring& one, const std::wstring& several, std::vector<std::wstring>& names,
                   int& firstIndex);
    void LinkWindow(Project2Wnd& window);
    void ShowErrorLines(const std::vector<std::wstring>& lines);

    std::unique_ptr<Project2Wnd> m_window;
    widgets::FtionVoid<ScreenModulProject2> m_escapeKey{this, &ScreenModulProject2::KeyEscape};
    widgets::FtionVoid<ScreenModulProject2> m_enterKey{this, &ScreenModulProject2::KeyEnter};
    void KeyEscape() { OnEscapeKey(); }
    void KeyEnter() { OnEnterKey(); }
};
