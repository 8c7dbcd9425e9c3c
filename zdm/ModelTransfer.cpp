/*
 * Builds the lists of source and destination paths for the two copy jobs and supplies the hooks
 * that adapt the base copy task to them. Each constructor passes a finished list to fstask::Copy,
 * so the folders are read once, when the job object is created. Import destinations have the form
 * root, project, "mesh", and the importer's hooks rely on that shape: they take the project name
 * from the parent folder, create that folder before the copy and delete the source after it.
 */
#include "zdm/ModelTransfer.hpp"

#include "platform/Format.hpp"
#include "projects/Project.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"

#include <cwctype>

namespace zdm {

using k6120::CopyItem;
using k6120::FindData;

namespace {

// Only the name is lowered, so MODEL_FILE_EXTENSION itself must stay in lower case or nothing
// would match. "Part.ZDM" matches; so does a bare ".zdm", whose empty stem ImportItems has to deal
// with.
bool HasModelExtension(const std::wstring& name)
{
    // Without this length check the subtraction below would wrap around for short names, since the
    // sizes are unsigned.
    if (name.size() < MODEL_FILE_EXTENSION.size()) {
        return false;
    }
    const std::size_t start = name.size() - MODEL_FILE_EXTENSION.size();
    for (std::size_t i = 0; i < MODEL_FILE_EXTENSION.size(); ++i) {
        if (static_cast<wchar_t>(std::towlower(static_cast<wint_t>(name[start + i]))) != MODEL_FILE_EXTENSION[i]) {
            return false;
        }
    }
    return true;
}

std::vector<CopyItem> ExportItems(const std::wstring& sourceRoot, const std::wstring& destinationFolder,
                                  const std::vector<std::wstring>& names)
{
    std::vector<CopyItem> items;
    for (const std::wstring& name : names) {
        // The name becomes part of both the source and the destination path, so it is checked
        // before either is built; a rejected name is logged and the other projects go on.
        if (!k6120::IsSafeEntryName(name)) {
            appLog.WriteFormatted(0, L"zdm export: invalid project name \"%s\" skipped", name);
            continue;
        }
        const std::wstring dataFolder = k6120::JoinPath3(sourceRoot, name, L"data");
        std::vector<FindData> entries;
        k6120::ListDirCleaned(entries, dataFolder, L"*");
        // The number comes from the position in the listing: for project "A" with three entries
        // the targets are "A.dsd", "A_1.dsd" and "A_2.dsd". A project without entries adds no
        // items.
        for (std::size_t j = 0; j < entries.size(); ++j) {
            std::wstring target = name;
            if (j > 0) {
                target += L"_" + std::to_wstring(j);
            }
            target += EXPORT_FILE_EXTENSION;
            items.push_back({k6120::JoinPath(dataFolder, entries[j].name), k6120::JoinPath(destinationFolder, target)});
        }
    }
    return items;
}

std::vector<CopyItem> ImportItems(const std::vector<std::wstring>& sourceFolders, const std::wstring& destinationRoot)
{
    std::vector<CopyItem> items;
    for (const std::wstring& folder : sourceFolders) {
        // Only files are taken: a folder that happens to end in the extension is the user's own
        // and stays untouched on the disc.
        std::vector<FindData> entries;
        k6120::ListDir(entries, folder, L"*");
        for (const FindData& entry : entries) {
            if (entry.isDir || !HasModelExtension(entry.name)) {
                continue;
            }
            // HasModelExtension has already proved the name long enough, so the subtraction cannot
            // wrap; "Part.ZDM" gives the stem "Part" with its case kept.
            const std::wstring stem = entry.name.substr(0, entry.name.size() - MODEL_FILE_EXTENSION.size());
            if (!k6120::IsSafeEntryName(stem)) {
                appLog.WriteFormatted(0, L"zdm import: \"%s\" names no project, skipped", entry.name);
                continue;
            }
            items.push_back({k6120::JoinPath(folder, entry.name), k6120::JoinPath3(destinationRoot, stem, L"mesh")});
        }
    }
    return items;
}

}  // namespace

Exporter::Exporter(const std::wstring& sourceRoot, const std::wstring& destinationFolder,
                   const std::vector<std::wstring>& names)
    : fstask::Copy(true, false, true, ExportItems(sourceRoot, destinationFolder, names))
{
}

Exporter::~Exporter() = default;

Importer::Importer(const std::vector<std::wstring>& sourceFolders, const std::wstring& destinationRoot)
    : fstask::Copy(false, false, false, ImportItems(sourceFolders, destinationRoot)), m_root(destinationRoot)
{
}

Importer::~Importer() = default;

// For a destination "root/Part/mesh" the parent is "root/Part" and its last component "Part". The
// file name itself would be "mesh" for every item and tell the user nothing.
void Importer::SetItemName(const std::wstring& destination)
{
    m_itemName = k6120::FileNameOf(k6120::ParentDir(destination));
}

// Builds the new destination in the same shape as ImportItems does, because SetItemName and
// OnBeforeCopy read the project folder out of it. On an unusable name the destination is left
// unchanged.
bool Importer::RenameTarget(std::wstring& destination)
{
    const std::wstring name = GetQuestionHeading();
    if (!k6120::IsSafeEntryName(name)) {
        return false;
    }
    destination = k6120::JoinPath3(m_root, name, L"mesh");
    return true;
}

// Uses the name stored by SetItemName, which therefore has to run for the item before the question
// is formatted.
std::wstring Importer::FormatExistsQuestion() const
{
    return platform::FormatWide(texts::ZDM.ProjectExists, L"\"" + m_itemName + L"\"") + L"\n" +
           texts::ZDM.RewriteGeometryQuestion;
}

void Importer::OnBeforeCopy(const std::wstring&, const std::wstring& destination)
{
    // The destination is the "mesh" file, so its parent is the project folder; for a project that
    // does not exist yet it has to be created before the file can be written.
    const std::wstring folder = k6120::ParentDir(destination);
    if (!k6120::IsDir(folder)) {
        ThrowIfError(k6120::CreateDirRecursive(folder));
    }
}

// This deletion is what turns the base class's copy into a move. It belongs after the copy, as the
// source must still exist while it is being read.
void Importer::OnAfterCopy(const std::wstring& source, const std::wstring&)
{
    k6120::DeleteFileCounted(source, nullptr);
}

}  // namespace zdm
