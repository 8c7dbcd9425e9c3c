#pragma once

#include "storage/DiscCopyJobs.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The operations by which the app screens move data between the work folder and the instrument
// disc: copy listed items to a disc folder, export changed projects, export records as CSV or
// WAV, import projects and files, delete listed items and rename one. Each waits for the disc,
// makes sure its folder exists and runs one long file job under the progress view; the answer
// tells done, cancelled (also when the user gave up waiting for the disc) and failed apart.
namespace k6120 {

// Makes the conversion job of the CSV export: (source folder, destination folder, record names).
using ConversionJobMaker = std::function<std::unique_ptr<LongProcess>(
    const std::wstring& sourceFolder, const std::wstring& destinationFolder, const std::vector<std::wstring>& names)>;

// The WAV export job of one record; tells after its run whether samples overloaded the WAV range.
class RecordExportJob : public LongProcess {
public:
    virtual bool HasOverload() const = 0;

protected:
    RecordExportJob() : LongProcess(nullptr) {}
};
// Makes it: (record folder, destination folder); the WAV settings are the maker's.
using RecordExportJobMaker =
    std::function<std::unique_ptr<RecordExportJob>(const std::wstring& recordFolder, const std::wstring& destinationFolder)>;

JobResult CopyToFlash(std::wstring_view subFolder, const std::wstring& sourceFolder,
                      const std::vector<std::wstring>& items);
JobResult ExportProjectsToFlash();
JobResult ExportRecordsToFlashCsv(const std::wstring& sourceFolder, std::wstring_view subFolder,
                                  const std::vector<std::wstring>& names, const ConversionJobMaker& makeJob);
// Converts the named records of the source folder into the disc's sub-folder (made when
// missing; its error shown when that fails) with one converter each from the creator.
JobResult ConvertRecordsToDiscFolder(const std::wstring& sourceFolder, std::wstring_view subFolder,
                                     const std::vector<std::wstring>& names, std::shared_ptr<ConverterCreator> creator);
JobResult ExportRecordToFlashWav(const std::wstring& recordFolder, const RecordExportJobMaker& makeJob);
JobResult ImportFromFlash(std::wstring_view discFolder, const std::wstring& destinationFolder);
JobResult ImportFilesFromFlash(std::wstring_view discFolder, const std::wstring& destinationFolder);
// Deletes the items from the disc folder (when named and present) and from the second folder.
JobResult DeleteOnFlash(std::optional<std::wstring_view> discFolder, const std::wstring& secondFolder,
                        const std::vector<std::wstring>& items);
// True on success or when the old name does not exist; false (after "Writing error") when the
// new name exists or the move fails.
bool RenameOnFlash(std::wstring_view discFolder, const std::wstring& oldName, const std::wstring& newName);
bool DeleteFolderOnFlash(std::wstring_view discFolder, const std::wstring& item);
bool DeleteFileOnFlash(std::wstring_view discFolder, const std::wstring& item);

}  // namespace k6120
