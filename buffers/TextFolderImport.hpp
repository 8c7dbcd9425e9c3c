#pragma once

#include "platform/Clock.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readings that another program exported as text files, one file per reading: a "date:" line,
// a title line, then one ";"-separated row per line (x value first, then one field per array of
// the buffer's kind). The folder import reads them in name order and hands each reading to the
// buffer, which appends it to the point's data file.
namespace k6120 {

struct ImportedReading {
    platform::FileTime time;
    // arrays[j][i]: array j at row i; every array holds the requested row count.
    std::vector<std::vector<double>> arrays;
};

enum class ImportTextResult {
    Ok,
    CannotOpen,  // not a readable file (a folder, a file that cannot be opened or read)
    NoDate,      // no valid "date:" text in the first line
};

// The time stamp of a first line: "date:YYYY-MM-DD hh:mm:ss.mmm" anywhere in it, converted
// without any time-zone change. None when the text is missing or not a calendar time.
std::optional<platform::FileTime> ParseImportDate(std::string_view line);

// The rows of a whole text (lines end with LF; a CR before it is dropped). Missing fields and
// rows are 0.0; a field that does not begin with a number is 0.0; surplus fields and rows are
// ignored.
ImportTextResult ParseImportText(std::string_view text, std::size_t arrayCount, std::size_t rowCount,
                                 ImportedReading& reading);
// As ParseImportText for a file; reads no further than the rows it needs.
ImportTextResult ReadImportTextFile(const std::wstring& path, std::size_t arrayCount, std::size_t rowCount,
                                    ImportedReading& reading);

// Names ordered by their UTF-16 code units (case-sensitive: "B..." before "a...").
void SortNamesByCodeUnits(std::vector<std::wstring>& names);

// What a buffer tells the import and how it takes a reading.
struct TextImportTarget {
    std::size_t arrayCount = 0;  // value arrays, then second value arrays
    std::size_t rowCount = 0;    // line count plus the kind's leading values
    // Stores one reading in the data folder under the entry's name; false when it could not.
    std::function<bool(const std::wstring& dataFolder, const std::wstring& name, const ImportedReading& reading)>
        store;
};

// Imports one entry of `source` into destination/"data". An entry that cannot be read or has no
// date is skipped and logged; nothing is stored for it. False when nothing was stored (also when
// the target could not store the reading).
bool ImportTextFile(const std::wstring& destination, const std::wstring& source, const std::wstring& name,
                    const TextImportTarget& target);
// The entries (files and folders) of `source` in the order they are imported; logged and empty
// when the folder cannot be listed.
std::vector<std::wstring> ListImportEntries(const std::wstring& source);
// Imports every entry of `source` in name order; answers the number of readings stored.
std::size_t ImportTextFolder(const std::wstring& destination, const std::wstring& source,
                             const TextImportTarget& target);

}  // namespace k6120
