/*
 * Gathers the user's ready-made notes by trying two places in turn and turning the bytes of a file
 * into trimmed lines. LoadUserNotes picks the file, ReadUserNotesFile loads it within the size
 * limit, and ParseUserNotes decodes and splits it. Each stage reports failure as an empty list,
 * and that empty list is what makes LoadUserNotes go on to the second file.
 */
#include "text/UserNotes.hpp"

#include "platform/WideText.hpp"
#include "utils/FileUtils.hpp"

#include <cwctype>
#include <optional>

namespace texts {

namespace {

// Strips the "\r" of a "\r\n" ending too, since iswspace counts it as blank; ParseUserNotes relies
// on this when it splits at "\n" alone.
std::wstring Trimmed(std::wstring_view line)
{
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && std::iswspace(static_cast<std::wint_t>(line[begin]))) {
        ++begin;
    }
    while (end > begin && std::iswspace(static_cast<std::wint_t>(line[end - 1]))) {
        --end;
    }
    return std::wstring(line.substr(begin, end - begin));
}

}  // namespace

std::vector<std::wstring> ParseUserNotes(std::string_view bytes, int codePage)
{
    std::wstring text;
    if (codePage == 0) {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
            bytes.remove_prefix(3);
        }
        text = platform::Utf8ToWide(bytes);
    } else {
        std::optional<std::wstring> decoded = platform::CodePageToWide(bytes, codePage);
        if (!decoded) {
            return {};
        }
        text = std::move(*decoded);
    }
    std::vector<std::wstring> notes;
    std::size_t at = 0;
    // With "a\nb" the pieces start at 0 and 2, then at becomes 4 and the loop ends. Text ending in
    // "\n" gives one last empty piece, which is dropped below.
    while (at <= text.size()) {
        std::size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        std::wstring note = Trimmed(std::wstring_view(text).substr(at, end - at));
        if (!note.empty()) {
            notes.push_back(std::move(note));
        }
        at = end + 1;
    }
    return notes;
}

std::vector<std::wstring> ReadUserNotesFile(const std::wstring& path, int codePage)
{
    std::vector<std::uint8_t> bytes;
    if (path.empty() || !utils::ReadWholeFile(path, bytes, MAX_USER_NOTES_BYTES)) {
        return {};
    }
    return ParseUserNotes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), codePage);
}

std::vector<std::wstring> LoadUserNotes(const std::wstring& discPath, const std::wstring& language,
                                        const std::wstring& userNoticesFile, int codePage)
{
    std::vector<std::wstring> notes;
    if (!discPath.empty()) {
        std::wstring path = discPath;
        if (path.back() != L'/' && path.back() != L'\\') {
            path += L'/';
        }
        notes = ReadUserNotesFile(path + L"notes/notes." + language + L".txt", 0);
    }
    // A disc file that exists but holds only blank lines also falls back to the notices file.
    if (notes.empty()) {
        notes = ReadUserNotesFile(userNoticesFile, codePage);
    }
    return notes;
}

}  // namespace texts
