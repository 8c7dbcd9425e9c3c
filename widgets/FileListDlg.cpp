/*
 * Lets the user pick a file by walking through folders in a selection list. ReadFolder loads the
 * folder into m_entries through the current filter, FillList turns the entries into rows whose ids
 * tell what they stand for, and Activate acts on the selected id: it refills the list, or stores
 * m_path and ends the dialog. Entry ids are indexes into m_entries, so the list has to be refilled
 * whenever the entries are read again.
 */
#include "widgets/FileListDlg.hpp"

#include "platform/FileSystemOps.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/MyCellBox.hpp"

#include <algorithm>
#include <cwctype>
#include <filesystem>

namespace widgets {

namespace {

// Has to equal the message that DlgSelect::OnInitDialog gives to the list.
constexpr gui::UINT FILE_LIST_SELECT_NOTIFICATION = gui::WM_APP + 6;

// Paths are handled as UTF-8, as the file system takes them.
std::filesystem::path ToPath(const std::wstring& text) { return std::filesystem::path(platform::WideToUtf8(text)); }
std::wstring ToText(const std::filesystem::path& path) { return platform::Utf8ToWide(path.string()); }

// Returns the folder itself when there is nothing above it, which callers detect by comparing:
// "/home/a" gives "/home", but "/" gives "/".
std::wstring ParentOf(const std::wstring& folder)
{
    const std::filesystem::path p = ToPath(folder);
    const std::filesystem::path parent = p.parent_path();
    return parent.empty() || parent == p ? folder : ToText(parent);
}

bool IsFolder(const std::wstring& path)
{
    const platform::PathInfo info = platform::QueryPath(platform::WideToUtf8(path));
    return info.exists && info.isDir;
}

std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

}  // namespace

FileListDlg::FileListDlg(std::wstring heading, std::wstring initialPath, std::wstring defaultExtension,
                         std::vector<Filter> filters)
    : DlgSelect(std::move(heading)), m_defaultExtension(std::move(defaultExtension)), m_filters(std::move(filters))
{
    // There is at least one filter from here on; the lookups by m_filterIndex and the modulo in
    // Activate depend on it.
    if (m_filters.empty()) {
        m_filters.push_back({L"*.*", {}});
    }
    SetTall(true);
    std::error_code ec;
    if (!initialPath.empty() && IsFolder(initialPath)) {
        m_folder = initialPath;
    } else if (!initialPath.empty()) {
        // What is not an existing folder is taken as a file path, whether or not the file exists:
        // "/data/run1.txt" lists "/data" and proposes "run1.txt" as the name.
        const std::filesystem::path p = ToPath(initialPath);
        m_initialName = ToText(p.filename());
        m_folder = p.has_parent_path() ? ToText(p.parent_path()) : std::wstring();
    }
    if (m_folder.empty() || !IsFolder(m_folder)) {
        // With the error code, a failure gives an empty path instead of an exception out of the
        // constructor.
        m_folder = ToText(std::filesystem::current_path(ec));
    }
    // Reads the entries only; the rows follow in FillList, once OnInitDialog has created the list.
    ReadFolder();
}

std::wstring FileListDlg::WithDefaultExtension(const std::wstring& path, const std::wstring& extension)
{
    // Looks at the last part of the path: "a.b/run" gets the extension, "run.1" does not. A name
    // such as ".profile" counts as having none.
    if (extension.empty() || ToPath(path).has_extension()) {
        return path;
    }
    return path + extension;
}

bool FileListDlg::MatchesFilter(const std::wstring& name, const std::wstring& extension)
{
    if (extension.empty()) {
        return true;
    }
    // The size test keeps substr in range and refuses a name that is nothing but the extension:
    // "a.txt" matches ".txt", while ".txt" itself does not.
    return name.size() > extension.size() && Lower(name.substr(name.size() - extension.size())) == Lower(extension);
}

void FileListDlg::ReadFolder()
{
    m_entries.clear();
    std::vector<platform::FolderEntry> found;
    // An unreadable folder is logged and the dialog goes on, so the user can still leave it
    // through the parent row.
    if (const int error = platform::ListFolder(platform::WideToUtf8(m_folder), found); error != 0) {
        appLog.WriteFormatted(0, L"FileListDlg::ReadFolder: %s cannot be read (%d)", m_folder, error);
    }
    const std::wstring& extension = m_filters[static_cast<std::size_t>(m_filterIndex)].extension;
    // Two passes put the folders before the files and keep the order of ListFolder within each
    // group. Folders bypass the filter, or they could not be opened.
    for (const bool folders : {true, false}) {
        for (const platform::FolderEntry& e : found) {
            const std::wstring name = platform::Utf8ToWide(e.name);
            if (e.isDir == folders && (folders || MatchesFilter(name, extension))) {
                m_entries.push_back({name, e.isDir});
            }
        }
    }
}

void FileListDlg::FillList()
{
    MySelectDlg& list = List();
    list.AddRow(L"Folder", m_folder, ROW_FOLDER, 0, {}, 0, {}, {}, 0, false);
    // The count before a row is added is the index that row will get; the search for the initial
    // file below uses the same trick.
    const int filterRow = list.GetCellCount();
    list.AddRow(L"Files", m_filters[static_cast<std::size_t>(m_filterIndex)].name, ROW_FILTER);
    list.AddRow(L"New file", m_initialName, ROW_NEW_NAME);
    if (ParentOf(m_folder) != m_folder) {
        list.AddRow(L"..", ParentOf(m_folder), ROW_PARENT);
    }
    int chosen = -1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (!e.isDir && e.name == m_initialName && chosen < 0) {
            chosen = list.GetCellCount();
        }
        // The id carries the index: entry 3 gets ROW_ENTRY + 3 = 103, and Activate subtracts it
        // again.
        list.AddRow(e.isDir ? L"[ ]" : L"", e.isDir ? e.name + L"/" : e.name, ROW_ENTRY + static_cast<int>(i));
    }
    SetChosenIndex(chosen >= 0 ? chosen : filterRow);
}

// Repeats the fill, layout and select steps of DlgSelect::OnInitDialog in the same order, for a
// list that is already on show.
void FileListDlg::Refill()
{
    MySelectDlg& list = List();
    list.RemoveAll();
    FillList();
    list.UpdateLayout(false);
    list.Select(GetChosenIndex(), true);
    list.Invalidate(true);
}

void FileListDlg::OpenFolder(const std::wstring& folder)
{
    m_folder = folder;
    // The name belonged to the folder being left; kept, it would preselect a file of that name in
    // the new one.
    m_initialName.clear();
    ReadFolder();
    Refill();
}

void FileListDlg::AskNewName()
{
    CTextEditDlg entry(L"New file", m_initialName, 0);
    if (entry.DoModal() != 1 || entry.GetText().empty()) {
        return;
    }
    std::filesystem::path typed = ToPath(entry.GetText());
    // A relative name is meant relative to the listed folder, not to the working folder of the
    // process.
    if (typed.is_relative()) {
        typed = ToPath(m_folder) / typed;
    }
    const std::wstring path = WithDefaultExtension(ToText(typed), m_defaultExtension);
    // Taken from the finished path, since the typed text may name a sub-folder: "sub/new" in
    // "/data" is accepted only if "/data/sub" exists. Otherwise the message shows that folder and
    // the dialog stays open.
    const std::wstring folder = ToText(ToPath(path).parent_path());
    // The folder of the chosen file must exist; the file itself need not.
    if (!IsFolder(folder)) {
        ShowMessageBox(texts::Messages.Error, folder);
        return;
    }
    m_path = path;
    EndDialog(1);
}

void FileListDlg::Activate()
{
    const int id = List().GetSelectedId();
    if (id == ROW_FILTER) {
        // Goes round the filters: with three of them 0, 1, 2, then 0 again. The entries depend on
        // the filter, so they are read anew.
        m_filterIndex = (m_filterIndex + 1) % static_cast<int>(m_filters.size());
        ReadFolder();
        Refill();
    } else if (id == ROW_NEW_NAME) {
        AskNewName();
    } else if (id == ROW_PARENT) {
        OpenFolder(ParentOf(m_folder));
    } else if (id >= ROW_ENTRY && static_cast<std::size_t>(id - ROW_ENTRY) < m_entries.size()) {
        const Entry& e = m_entries[static_cast<std::size_t>(id - ROW_ENTRY)];
        // The full path is built before OpenFolder runs, because that rebuilds m_entries and
        // leaves e dangling.
        const std::wstring path = ToText(ToPath(m_folder) / ToPath(e.name));
        if (e.isDir) {
            OpenFolder(path);
        } else {
            m_path = path;
            EndDialog(1);
        }
    }
}

bool FileListDlg::PreTranslateMessage(gui::Msg& msg)
{
    // Taken before the base class sees the key, since Enter on a folder or filter row must leave
    // the dialog open.
    if (msg.id == gui::WM_KEYDOWN && (msg.wParam == gui::VK_RETURN || msg.wParam == gui::VK_RIGHT)) {
        Activate();
        return true;
    }
    if (msg.id == gui::WM_KEYDOWN && msg.wParam == gui::VK_LEFT) {
        // At the top ParentOf returns the same folder, so Left just reads it again.
        OpenFolder(ParentOf(m_folder));
        return true;
    }
    return DlgSelect::PreTranslateMessage(msg);
}

gui::LRESULT FileListDlg::WindowProc(const gui::Msg& msg)
{
    // DlgSelect would end the dialog with 1 on these codes, even for a folder row and with m_path
    // still unset.
    if (msg.id == FILE_LIST_SELECT_NOTIFICATION &&
        (msg.wParam == MyCellBox::CODE_ACTIVATE || msg.wParam == MyCellBox::CODE_RIGHT_EDGE)) {
        Activate();
        return 0;
    }
    return DlgSelect::WindowProc(msg);
}

}  // namespace widgets
