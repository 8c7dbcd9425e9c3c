#pragma once

#include "widgets/DlgSelect.hpp"

#include <string>
#include <vector>

// The program's file-open dialog: a list of one folder under a heading: the folder's path, a row
// that switches the file filter, a row that names a new file, the parent folder, the sub-folders
// and the files the filter lets through. Enter (or Right, or a click) on a folder opens it, on a file chooses
// it; Esc cancels. A typed name without an extension gets the default extension, and its folder
// must exist. GetPath holds the chosen path after DoModal answered 1. User-interface thread.
namespace widgets {

class FileListDlg : public DlgSelect {
public:
    struct Filter {
        std::wstring name;       // as the filter row shows it
        std::wstring extension;  // with its dot, compared without letter case; empty: every file
    };
    // The row kinds; a row's id is its kind for the first three, ROW_ENTRY + index for entries.
    static constexpr int ROW_FOLDER = 9, ROW_FILTER = 10, ROW_NEW_NAME = 11, ROW_PARENT = 12, ROW_ENTRY = 100;

    // initialPath: the file to start from (its folder is listed; a folder path lists itself; an
    // empty or missing one lists the working folder). defaultExtension with its dot, or empty.
    FileListDlg(std::wstring heading, std::wstring initialPath, std::wstring defaultExtension,
                std::vector<Filter> filters);

    const std::wstring& GetPath() const { return m_path; }
    const std::wstring& GetFolder() const { return m_folder; }
    int GetFilterIndex() const { return m_filterIndex; }
    // Rows in list order, as (kind or entry id, text): for tests and the shot tool.
    std::wstring RowText(int index) { return List().GetRowValueText(index); }

    bool PreTranslateMessage(gui::Msg& msg) override;
    gui::LRESULT WindowProc(const gui::Msg& msg) override;

    // The path with the default extension added when the file name has none.
    static std::wstring WithDefaultExtension(const std::wstring& path, const std::wstring& extension);
    // Whether the file name ends with the extension (letter case ignored); an empty one: always.
    static bool MatchesFilter(const std::wstring& name, const std::wstring& extension);

protected:
    void FillList() override;

private:
    struct Entry {
        std::wstring name;
        bool isDir = false;
    };
    void ReadFolder();
    void Refill();
    void Activate();
    void AskNewName();
    void OpenFolder(const std::wstring& folder);

    std::wstring m_folder;
    std::wstring m_initialName;
    std::wstring m_defaultExtension;
    std::vector<Filter> m_filters;
    int m_filterIndex = 0;
    std::vector<Entry> m_entries;
    std::wstring m_path;
};

}  // namespace widgets
