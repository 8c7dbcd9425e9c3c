#include "buffers/DataBuffer.hpp"

#include "storage/FileErrorCode.hpp"
#include "buffers/TextFolderImport.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cstdint>

// Readings exported as text files, appended to the point's data file as if they had been
// measured. The caller holds the buffer's lock.
namespace k6120 {

void DataBuffer::ImportFolder(const std::wstring& destination, const std::wstring& source)
{
    std::lock_guard guard(m_lock);
    for (const std::wstring& name : ListImportEntries(source)) {
        ImportFile(destination, source, name);
    }
}

void DataBuffer::ImportFile(const std::wstring& destination, const std::wstring& source, const std::wstring& name)
{
    std::lock_guard guard(m_lock);
    const std::int32_t lines = std::max(GetCurrentHeader().lineCount, 0);
    const std::size_t valueArrays = m_valueArrays.size();

    TextImportTarget target;
    target.arrayCount = valueArrays + m_secondValueArrays.size();
    // Line-based kinds hold line count plus leading values rows; the single-value kinds one.
    target.rowCount =
        HasLines() ? static_cast<std::size_t>(lines) + static_cast<std::size_t>(std::max(m_leadingValues, 0)) : 1;
    target.store = [&](const std::wstring& dataFolder, const std::wstring& entry, const ImportedReading& reading) {
        BlockHeader header;
        header.Init();
        header.pointId = GetPointId();
        if (const std::uint32_t* averages = GetLiveSettings().GetNumAvgConst()) {
            header.averages = static_cast<std::int32_t>(std::min<std::uint32_t>(*averages, INT32_MAX));
        }
        header.lineCount = lines;
        header.linearValues = 1;
        header.timeStamp = reading.time.ticks;
        header.startTime = reading.time.ticks;

        Resize(lines);
        // The kind rebuilds its array lists when it reallocates: read them after Resize.
        for (std::size_t j = 0; j < reading.arrays.size(); ++j) {
            double* array = j < valueArrays ? m_valueArrays[j] : m_secondValueArrays[j - valueArrays];
            if (array == nullptr) {
                continue;
            }
            std::copy(reading.arrays[j].begin(), reading.arrays[j].end(), array);
        }
        SetBlockHeader(header, true, true);
        if (!SaveBlock(dataFolder, header.timeStamp, GetFilesFolder())) {
            // The reading is not in the data file: no import to count, and the log says why.
            appLog.WriteFormatted(1, L"DataBuffer::ImportFile: the reading of %s could not be stored in %s (%s)", entry,
                                  dataFolder, FileErrorText(GetDataFileError()));
            return false;
        }
        SetSourceName(entry);
        return true;
    };
    ImportTextFile(destination, source, name, target);
}

}  // namespace k6120
