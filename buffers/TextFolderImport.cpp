/*
 * Imports a folder of semicolon-separated text readings, handing each one to the target's store
 * function. ImportTextFolder lists the entries in a fixed order and passes them one by one to
 * ImportTextFile, which creates the data folder, parses the entry and calls the store. Parsing is
 * shared: text in memory and files on disk each supply a function that yields the next line, and
 * ReadRows builds the reading from it. The expected layout is a date line, a title line and then
 * rows of numbers. An entry that fails is logged or reported as false, and the import goes on with
 * the next.
 */
#include "buffers/TextFolderImport.hpp"

#include "platform/NumberParse.hpp"
#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

namespace k6120 {

namespace {

const std::wstring_view DATA_FOLDER = L"data";

// Splits a line at ";" the way a stream reads fields one after the other: a text ending in ";"
// has no empty field after it, and an empty line has no field at all.
std::vector<std::string_view> SplitFields(std::string_view line)
{
    // The fields are views into the caller's line and hold only as long as that line is unchanged.
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = line.find(';', start);
        if (end == std::string_view::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, end - start));
        // For "1;;3" the fields are "1", "" and "3". For "1;2;" the start reaches 4, the length of
        // the line, and the loop ends after two fields.
        start = end + 1;
    }
    return fields;
}

// A field without a number counts as 0 and does not fail the import.
double FieldValue(std::string_view field) { return platform::ParseDoublePrefix(field).value_or(0.0); }

std::string_view DropCarriageReturn(std::string_view line)
{
    // Lines are split at the line feed only, so text with Windows line ends still carries a
    // carriage return here.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// Reads the rows of a reading from successive lines; `next` gives a line or none at the end.
template <class NextLine>
ImportTextResult ReadRows(NextLine next, std::size_t arrayCount, std::size_t rowCount, ImportedReading& reading)
{
    // The arrays get their full size up front, so rows and fields that the text lacks stay 0 and
    // the store can rely on the dimensions.
    reading.arrays.assign(arrayCount, std::vector<double>(rowCount, 0.0));
    reading.time = platform::FileTime{};

    std::string line;
    if (!next(line)) {
        return ImportTextResult::NoDate;
    }
    const auto time = ParseImportDate(DropCarriageReturn(line));
    if (!time) {
        return ImportTextResult::NoDate;
    }
    reading.time = *time;
    // A reading that has a date but no further lines is still Ok, with all values 0.
    if (!next(line)) {  // the title line
        return ImportTextResult::Ok;
    }
    // Lines beyond rowCount are not read. A blank line uses up its row and leaves zeros there, so
    // the rows after it keep their positions.
    for (std::size_t row = 0; row < rowCount && next(line); ++row) {
        const std::vector<std::string_view> fields = SplitFields(DropCarriageReturn(line));
        // Field 0 is the row's x value; field j + 1 belongs to array j.
        for (std::size_t j = 0; j < arrayCount && j + 1 < fields.size(); ++j) {
            reading.arrays[j][row] = FieldValue(fields[j + 1]);
        }
    }
    return ImportTextResult::Ok;
}

const wchar_t* ResultText(ImportTextResult result)
{
    return result == ImportTextResult::NoDate ? L"no date in the first line" : L"not a readable file";
}

}  // namespace

std::optional<platform::FileTime> ParseImportDate(std::string_view line)
{
    // Built once, on first use. The search accepts the date anywhere in the line, as in "Export
    // date:2024-03-05 14:07:09.250", but the digit counts must match exactly.
    static const std::regex pattern(R"(date:(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{3}))");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(line.begin(), line.end(), match, pattern)) {
        return std::nullopt;
    }
    auto number = [&match](std::size_t group) {
        // The pattern lets through only two to four digits per group, so stoi finds a number and
        // at most 9999 has to fit into 16 bits.
        return static_cast<std::uint16_t>(std::stoi(match[group].str()));
    };
    platform::SystemTime calendar;
    calendar.wYear = number(1);
    calendar.wMonth = number(2);
    calendar.wDay = number(3);
    calendar.wHour = number(4);
    calendar.wMinute = number(5);
    calendar.wSecond = number(6);
    calendar.wMilliseconds = number(7);
    calendar.wDayOfWeek = 0;
    platform::FileTime time;
    // The pattern checks digits, not ranges: month 13 gets this far, and a date that the
    // conversion refuses is treated like a missing one.
    if (!platform::SystemTimeToFileTime(calendar, time)) {
        return std::nullopt;
    }
    return time;
}

ImportTextResult ParseImportText(std::string_view text, std::size_t arrayCount, std::size_t rowCount,
                                 ImportedReading& reading)
{
    std::size_t position = 0;
    auto next = [&text, &position](std::string& line) {
        if (position >= text.size()) {
            return false;
        }
        const std::size_t end = text.find('\n', position);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        line.assign(text.substr(position, stop - position));
        // Steps past the line feed. For "a\nb" the position goes 0, 2, 4 and ends beyond the
        // length of 3; a final line feed adds no empty line, which matches getline in the file
        // reader.
        position = stop + 1;
        return true;
    };
    return ReadRows(next, arrayCount, rowCount, reading);
}

ImportTextResult ReadImportTextFile(const std::wstring& path, std::size_t arrayCount, std::size_t rowCount,
                                    ImportedReading& reading)
{
    const std::filesystem::path file(platform::WideToUtf8(path));
    std::error_code error;
    // Folder listings may contain subfolders, which end here as CannotOpen. The overload with an
    // error code reports failures without throwing.
    if (!std::filesystem::is_regular_file(file, error)) {
        return ImportTextResult::CannotOpen;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        return ImportTextResult::CannotOpen;
    }
    auto next = [&in](std::string& line) { return static_cast<bool>(std::getline(in, line)); };
    return ReadRows(next, arrayCount, rowCount, reading);
}

void SortNamesByCodeUnits(std::vector<std::wstring>& names)
{
    // Wide characters have 16 or 32 bits depending on the platform, so comparing them directly
    // could give different orders. With UTF-16 keys a character above U+FFFF sorts by its
    // surrogates, for example U+1F600 (D83D first) before U+FF01.
    std::vector<std::pair<std::u16string, std::wstring>> keyed;
    keyed.reserve(names.size());
    for (std::wstring& name : names) {
        // std::move is only a cast here; the name is emptied inside emplace_back, after its key
        // has been built.
        keyed.emplace_back(platform::WideToUtf16(name), std::move(name));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    names.clear();
    for (auto& entry : keyed) {
        names.push_back(std::move(entry.second));
    }
}

bool ImportTextFile(const std::wstring& destination, const std::wstring& source, const std::wstring& name,
                    const TextImportTarget& target)
{
    const std::wstring dataFolder = JoinPath(destination, DATA_FOLDER);
    // The folder is created before the entry is read, so it exists even if the entry is then
    // skipped.
    if (!EnsureDir(dataFolder)) {
        appLog.WriteFormatted(1, L"ImportTextFile: cannot create %s", dataFolder);
        return false;
    }
    ImportedReading reading;
    const ImportTextResult result = ReadImportTextFile(JoinPath(source, name), target.arrayCount, target.rowCount, reading);
    if (result != ImportTextResult::Ok) {
        // Importing such an entry would store a block of zeros stamped 1601-01-01.
        appLog.WriteFormatted(1, L"ImportTextFile: %s skipped: %s", JoinPath(source, name), ResultText(result));
        return false;
    }
    // Without a store function a readable entry counts as imported; otherwise the store's answer
    // decides.
    return !target.store || target.store(dataFolder, name, reading);
}

std::vector<std::wstring> ListImportEntries(const std::wstring& source)
{
    std::vector<FindData> entries;
    std::vector<std::wstring> names;
    if (ListDir(entries, source, L"*") != FileErrorCode::NoError) {
        appLog.WriteFormatted(1, L"ImportTextFolder: cannot list %s", source);
        return names;
    }
    for (const FindData& entry : entries) {
        if (entry.name != L"." && entry.name != L"..") {
            names.push_back(entry.name);
        }
    }
    SortNamesByCodeUnits(names);
    return names;
}

std::size_t ImportTextFolder(const std::wstring& destination, const std::wstring& source,
                             const TextImportTarget& target)
{
    std::size_t stored = 0;
    // The names are collected once before the first import, so entries added meanwhile are not
    // picked up. A result of 0 can mean an empty folder, one that cannot be listed or only failed
    // entries; the log tells a listing failure apart.
    for (const std::wstring& name : ListImportEntries(source)) {
        if (ImportTextFile(destination, source, name, target)) {
            ++stored;
        }
    }
    return stored;
}

}  // namespace k6120
