#pragma once

#include "storage/FsTaskCopy.hpp"

#include <string>
#include <vector>

// The two transfers between the ZDM projects and the instrument disc, both background copy jobs
// run under the job dialog: model files "*.zdm" found on the disc become the "mesh" of the
// project named by their stem (moved, with a question before an existing model is replaced), and
// the files of a project's "data" folder are copied out as "<project>.dsd", "<project>_1.dsd", ...
namespace zdm {

// The extension of the model files on the disc (matched ignoring case).
inline constexpr std::wstring_view MODEL_FILE_EXTENSION = L".zdm";
inline constexpr std::wstring_view EXPORT_FILE_EXTENSION = L".dsd";

// Copies the data files of the named projects of `sourceRoot` into `destinationFolder`; existing
// exports are overwritten without a question, files above the disc's size limit fail their item.
class Exporter : public fstask::Copy {
public:
    Exporter(const std::wstring& sourceRoot, const std::wstring& destinationFolder,
             const std::vector<std::wstring>& names);
    ~Exporter() override;

    const std::vector<k6120::CopyItem>& Items() const { return m_items; }
};

// Moves the model files of the source folders into "<destinationRoot>/<stem>/mesh". A file whose
// stem cannot name a project folder (empty, only points, separators) is left where it is.
class Importer : public fstask::Copy {
public:
    Importer(const std::vector<std::wstring>& sourceFolders, const std::wstring& destinationRoot);
    ~Importer() override;

    const std::vector<k6120::CopyItem>& Items() const { return m_items; }

protected:
    // The project name: the destination's folder.
    void SetItemName(const std::wstring& destination) override;
    bool RenameTarget(std::wstring& destination) override;
    std::wstring FormatExistsQuestion() const override;
    bool CanRename() const override { return false; }
    void OnBeforeCopy(const std::wstring& source, const std::wstring& destination) override;
    void OnAfterCopy(const std::wstring& source, const std::wstring& destination) override;

private:
    std::wstring m_root;
};

}  // namespace zdm
