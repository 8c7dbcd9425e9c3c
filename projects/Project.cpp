/*
 * Keeps each project as one sub-folder of a root folder and carries out the store's operations on
 * it. An operation that takes a name checks it with IsSafeEntryName before joining it to the root
 * folder, then hands the path to the storage functions and passes on or translates their result.
 * Create, Copy and Rename also refuse a target that already exists. The managers hold no list of
 * projects, just the root and disc folders, which have to be set before use. The free functions
 * clean names, check parameter values and wrap angles.
 */
#include "projects/Project.hpp"

#include "params/Param.hpp"
#include "params/ParamExceptions.hpp"
#include "storage/DiscTransfers.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/InstrumentDisc.hpp"
#include "units/NoValue.hpp"
#include "utils/Logger.hpp"
#include "utils/TextLists.hpp"

#include <algorithm>
#include <cmath>

namespace k6120 {

namespace {

constexpr std::wstring_view UNSAFE_CHARACTERS = L"/\\:*?\"<>|";

// Covers "." and ".." and also longer runs such as "...". An empty name gives false, so callers
// that care about it test for it themselves.
bool IsAllPoints(std::wstring_view name)
{
    return !name.empty() && name.find_first_not_of(L'.') == std::wstring_view::npos;
}

}  // namespace

std::wstring Project::GetPath() const { return JoinPath(m_folder, m_name); }

void ProjectManager::AddListRow(ProjectListSink& list, const std::wstring& name) { list.AddRow(name); }

bool IsSafeEntryName(std::wstring_view name)
{
    if (name.empty() || IsAllPoints(name)) {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](wchar_t c) {
        return c < 0x20 || UNSAFE_CHARACTERS.find(c) != std::wstring_view::npos;
    });
}

void SanitizeFileName(std::wstring& name)
{
    // Decided once before the loop: after the first replacement the name would no longer consist
    // of points alone, and ".." would end as "_." instead of "__". Points in a mixed name stay, so
    // "a/b.c" becomes "a_b.c".
    const bool allPoints = IsAllPoints(name);
    for (wchar_t& c : name) {
        if (UNSAFE_CHARACTERS.find(c) != std::wstring_view::npos || (allPoints && c == L'.')) {
            c = L'_';
        }
    }
}

// A refusal does not end the loop, so the user can be shown the messages of all failing parameters
// at once. Null entries are skipped and count as valid. Only ParamException is caught; another
// exception type passes through to the caller.
bool ValidateParams(const std::vector<std::shared_ptr<Param>>& params, std::vector<std::wstring>& messages)
{
    bool valid = true;
    for (const auto& param : params) {
        if (param == nullptr) {
            continue;
        }
        try {
            param->ValidateCurrent();
        } catch (const Exceptions::ParamException& e) {
            messages.push_back(e.GetText());
            valid = false;
        }
    }
    return valid;
}

double NormalizeDegrees(double x)
{
    if (IsNoValue(x) || (x >= 0.0 && x < 360.0)) {
        return x;
    }
    // fmod keeps the sign of x, hence the correction below: -30 gives -30 and then 330, while 725
    // gives 5 and needs none.
    double r = std::fmod(x, 360.0);
    if (r < 0.0) {
        r += 360.0;
    }
    // fmod of a tiny negative value plus 360 can round up to 360 itself.
    return r >= 360.0 ? 0.0 : r;
}

// ---- ProjectManagerForDirectories ----

void ProjectManagerForDirectories::FillList(ProjectListSink& list)
{
    std::vector<FindData> entries;
    ListProjectDirs(entries, m_rootFolder, L"", L"*");
    std::vector<std::wstring> names;
    names.reserve(entries.size());
    for (const FindData& entry : entries) {
        names.push_back(entry.name);
    }
    utils::SortStrings(names);
    for (const std::wstring& name : names) {
        AddListRow(list, name);
    }
}

int ProjectManagerForDirectories::Create(const std::wstring& name)
{
    if (!IsSafeEntryName(name)) {
        return FileErrorCode::InvalidName;
    }
    const std::wstring path = JoinPath(m_rootFolder, name);
    if (PathExists(path)) {
        return FileErrorCode::ItemExists;
    }
    return CreateDirRecursive(path);
}

// The content goes into a newly created folder, so a copy is never merged into an existing
// project.
int ProjectManagerForDirectories::Copy(const std::wstring& source, const std::wstring& target)
{
    if (!IsSafeEntryName(source) || !IsSafeEntryName(target)) {
        return FileErrorCode::InvalidName;
    }
    const std::wstring targetPath = JoinPath(m_rootFolder, target);
    if (PathExists(targetPath)) {
        return FileErrorCode::ItemExists;
    }
    const int code = CreateDirRecursive(targetPath);
    if (code != FileErrorCode::NoError) {
        return code;
    }
    return CopyDirContent(JoinPath(m_rootFolder, source), targetPath, nullptr, nullptr);
}

// Keeping the old name is refused as well: the target is then the project's own folder, which
// exists.
int ProjectManagerForDirectories::Rename(const std::wstring& oldName, const std::wstring& newName)
{
    if (!IsSafeEntryName(oldName) || !IsSafeEntryName(newName)) {
        return FileErrorCode::InvalidName;
    }
    const std::wstring target = JoinPath(m_rootFolder, newName);
    if (PathExists(target)) {
        return FileErrorCode::ItemExists;
    }
    return move_file(nullptr, JoinPath(m_rootFolder, oldName), target) ? FileErrorCode::NoError
                                                                      : FileErrorCode::Write;
}

int ProjectManagerForDirectories::Delete(const std::wstring& name)
{
    // The check has to come before the path is built: with ".." the joined path would name the
    // parent of the root folder, and the deletion would act there.
    if (!IsSafeEntryName(name)) {
        return FileErrorCode::InvalidName;
    }
    return DeleteDir(JoinPath(m_rootFolder, name), nullptr);
}

int ProjectManagerForDirectories::Clear(const std::wstring& name)
{
    if (!IsSafeEntryName(name)) {
        return FileErrorCode::InvalidName;
    }
    return ClearDir(JoinPath(m_rootFolder, name), L"", nullptr, nullptr);
}

bool ProjectManagerForDirectories::HasData(const std::wstring& name)
{
    if (!IsSafeEntryName(name)) {
        return false;
    }
    const std::wstring path = JoinPath(m_rootFolder, name);
    // A missing folder counts as having no data; IsDirEmpty is asked only about a path known to be
    // a folder.
    return IsDir(path) && !IsDirEmpty(path);
}

void ProjectManagerForDirectories::Import() { ImportFromFlash(m_discFolder, m_rootFolder); }

bool ProjectManagerForDirectories::CopyToDisc(const std::vector<std::wstring>& names)
{
    if (names.empty()) {
        return false;
    }
    // All names are checked before the transfer starts, so one bad name refuses the whole list and
    // nothing is copied.
    for (const std::wstring& name : names) {
        if (!IsSafeEntryName(name)) {
            appLog.WriteFormatted(0, L"ProjectManager::CopyToDisc: invalid project name \"%s\"", name);
            return false;
        }
    }
    return CopyToFlash(m_discFolder, m_rootFolder, names) == JobResult::Done;
}

void ProjectManagerForDirectories::EnsureDiscFolder(const std::wstring& name)
{
    if (IsSafeEntryName(name)) {
        EnsureFlashFolder(m_discFolder, name);
    }
}

}  // namespace k6120

namespace Tools {

// Does the same as the manager's Rename, but for a folder given by the caller. The new name comes
// before the old one here, the reverse of Rename, and as both are strings the compiler will not
// notice a swap.
int MoveProjectFolder(const std::wstring& folder, const std::wstring& newName, const std::wstring& oldName)
{
    using namespace k6120;
    if (!IsSafeEntryName(newName) || !IsSafeEntryName(oldName)) {
        return FileErrorCode::InvalidName;
    }
    const std::wstring target = JoinPath(folder, newName);
    if (PathExists(target)) {
        return FileErrorCode::ItemExists;
    }
    return move_file(nullptr, JoinPath(folder, oldName), target) ? FileErrorCode::NoError : FileErrorCode::Write;
}

}  // namespace Tools
