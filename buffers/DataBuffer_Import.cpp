#include "buffers/DataBuffer.hpp"

#include "platform/Clock.hpp"
#include "platform/NumberParse.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

// Import of readings that another program exported as text files, one file per reading:
//   line 1   "date:YYYY-MM-DD hh:mm:ss.mmm" somewhere in the line (the reading's time)
//   line 2   column titles (skipped)
//   line 3+  one row of the kind's arrays per line: "x;value of array 0;value of array 1;..."
namespace k6120 {

namespace {

// The reading's time from the first line; none when the line holds no valid date text.
std::optional<std::uint64_t> ParseImportTime(const std::string& line)
{
    static const std::regex pattern(R"(date:(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{3}))");
    std::smatch match;
    if (!std::regex_search(line, match, pattern)) {
        return std::nullopt;
    }
    const auto part = [&match](int i) { return static_cast<std::uint16_t>(std::stoi(match[i].str())); };
    platform::SystemTime time;
    time.wYear = part(1);
    time.wMonth = part(2);
    time.wDayOfWeek = 0;
    time.wDay = part(3);
    time.wHour = part(4);
    time.wMinute = part(5);
    time.wSecond = part(6);
    time.wMilliseconds = part(7);
    platform::FileTime fileTime;
    if (!platform::SystemTimeToFileTime(time, fileTime)) {
        return std::nullopt;
    }
    return fileTime.ticks;
}

// A field read as a "C" decimal number; 0.0 when it does not begin with one.
double FieldValue(std::string_view field)
{
    return platform::ParseDoublePrefix(field).value_or(0.0);
}

bool ReadLine(std::ifstream& in, std::string& line)
{
    if (!std::getline(in, line)) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

}  // namespace

void DataBuffer::ImportFolder(const std::wstring& destination, const std::wstring& source)
{
    std::vector<FindData> entries;
    ListDir(entries, source, L"*");
    // Name order by code units: upper case before lower case.
    std::sort(entries.begin(), entries.end(), [](const FindData& a, const FindData& b) { return a.name < b.name; });
    for (const FindData& entry : entries) {
        ImportFile(destination, source, entry.name);
    }
}

void DataBuffer::ImportFile(const std::wstring& destination, const std::wstring& source, const std::wstring& name)
{
    const std::wstring dataFolder = utils::JoinPath(destination, L"data");
    const int made = CreateDirRecursive(dataFolder);
    if (made != FileErrorCode::NoError && made != FileErrorCode::ItemExists) {
        appLog.WriteFormatted(1, L"DataBuffer::ImportFile: the folder %s cannot be made", dataFolder);
        return;
    }
    const std::wstring path = utils::JoinPath(source, name);
    std::ifstream in;
    if (!std::filesystem::is_directory(std::filesystem::path(path))) {
        in.open(std::filesystem::path(path));
    }
    std::string line;
    // An entry that cannot be read, or whose reading has no time, is left out: storing it would
    // add a block of zeros at time 0.
    if (!in.is_open() || !ReadLine(in, line)) {
        appLog.WriteFormatted(1, L"DataBuffer::ImportFile: %s cannot be read; skipped", path);
        return;
    }
    const std::optional<std::uint64_t> time = ParseImportTime(line);
    if (!time) {
        appLog.WriteFormatted(1, L"DataBuffer::ImportFile: %s has no date line; skipped", path);
        return;
    }

    BlockHeader header;
    header.pointId = GetPointId();
    if (const std::uint32_t* averages = GetCurrentSettings().GetNumAvgConst()) {
        header.averages = static_cast<std::int32_t>(*averages);
    }
    const std::int32_t lines = std::max(GetCurrentHeader().lineCount, 0);
    header.lineCount = lines;
    header.linearValues = 1;
    header.timeStamp = *time;
    header.startTime = *time;
    Resize(lines);

    std::vector<double*> arrays = m_valueArrays;
    arrays.insert(arrays.end(), m_secondValueArrays.begin(), m_secondValueArrays.end());
    std::size_t rows = static_cast<std::size_t>(lines) + static_cast<std::size_t>(std::max(m_leadingValues, 0));
    if (IsValueKind()) {
        // Single-value kinds hold one row whatever the header says.
        rows = std::min<std::size_t>(rows, 1);
    }
    ReadLine(in, line);  // column titles
    std::size_t row = 0;
    for (; row < rows && ReadLine(in, line); ++row) {
        std::size_t start = line.find(';');  // the first field (x) is skipped
        for (std::size_t j = 0; j < arrays.size(); ++j) {
            double value = 0.0;
            if (start != std::string::npos) {
                const std::size_t end = line.find(';', start + 1);
                value = FieldValue(std::string_view(line).substr(start + 1, end == std::string::npos ? end : end - start - 1));
                start = end;
            }
            arrays[j][row] = value;
        }
    }
    for (; row < rows; ++row) {
        for (double* array : arrays) {
            array[row] = 0.0;
        }
    }
    SetBlockHeader(header, true, true);
    SaveBlock(dataFolder, header.timeStamp, m_filesFolder);
    SetSourceName(name);
}

}  // namespace k6120
