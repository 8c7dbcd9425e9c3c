/*
 * Lists a folder once, during construction, and keeps the entries whose names match a wildcard
 * pattern, sorted by name. Later changes on disk are therefore not seen. The finder starts on the
 * first match, Next moves through the stored list, and the getters answer for the current entry.
 * When nothing matched, the end is passed or the finder is closed, they read a shared blank record
 * instead.
 */
#include "utils/FileFinder.hpp"

#include "platform/WideText.hpp"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

platform::FileTime ToFileTime(fs::file_time_type t)
{
    // The file clock may count from a different epoch than the system clock, so the time is
    // converted first.
    return platform::FileTimeFromUnix(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(t)));
}

std::wstring Join(const std::wstring& folder, const std::wstring& name)
{
    // Adding a slash to an empty folder would turn a relative name into a path from the root.
    if (folder.empty()) {
        return name;
    }
    return folder.back() == L'/' ? folder + name : folder + L'/' + name;
}

bool EntryData(const fs::directory_entry& entry, FindData& data)
{
    std::error_code ec;
    // The status is that of the entry itself, so a link to a folder is marked as a reparse point
    // and IsFolder is false for it.
    const fs::file_status st = entry.symlink_status(ec);
    if (ec) {
        return false;
    }
    data.name = platform::Utf8ToWide(entry.path().filename().string());
    if (fs::is_symlink(st)) {
        data.attributes = FILE_ATTRIBUTE_REPARSE_POINT;
    } else if (fs::is_directory(st)) {
        data.attributes = FILE_ATTRIBUTE_DIRECTORY;
    } else {
        data.attributes = FILE_ATTRIBUTE_ARCHIVE;
        const auto size = entry.file_size(ec);
        data.size = ec ? 0 : size;
    }
    // Only the owner's write permission decides this; group and other permissions have no
    // influence.
    if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) {
        data.attributes |= FILE_ATTRIBUTE_READONLY;
    }
    // A link's target is not consulted, so a dangling link causes no error here; links get the
    // file clock's epoch instead.
    const auto written = fs::is_symlink(st) ? fs::file_time_type() : entry.last_write_time(ec);
    data.lastWriteTime = ec ? platform::FileTime() : ToFileTime(written);
    data.creationTime = data.lastWriteTime;
    data.lastAccessTime = data.lastWriteTime;
    return true;
}

bool MatchFrom(const std::wstring& name, size_t n, const std::wstring& pattern, size_t p)
{
    // Iterative match with one backtrack point for the last "*".
    size_t starP = std::wstring::npos;
    size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == L'?' || platform::AsciiToLower(pattern[p]) == platform::AsciiToLower(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::wstring::npos) {
            // On a mismatch the last "*" takes one more character and matching resumes after it.
            // For "aab" against "*ab", the second "a" fails against "b", the star takes the first
            // "a", and "ab" then matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the pattern match nothing, so "abc" fits "abc*".
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

bool MatchesPattern(const std::wstring& name, const std::wstring& pattern)
{
    // By the general rules this would demand a dot; here it also accepts names such as "README".
    if (pattern == L"*.*") {
        return true;
    }
    return MatchFrom(name, 0, pattern, 0);
}

FileFinder::FileFinder(const std::wstring& folder, const std::wstring& pattern) : m_folder(folder)
{
    Start(folder, pattern);
}

FileFinder::FileFinder(const std::wstring& fullPattern)
{
    const size_t slash = fullPattern.find_last_of(L"/\\");
    if (slash == std::wstring::npos) {
        Start(L".", fullPattern);
    } else {
        // A slash at position 0 means the root folder; its empty prefix would otherwise be listed
        // as the current folder.
        Start(slash == 0 ? L"/" : fullPattern.substr(0, slash), fullPattern.substr(slash + 1));
    }
}

void FileFinder::Start(const std::wstring& listFolder, const std::wstring& pattern)
{
    std::error_code ec;
    fs::directory_iterator it(platform::WideToUtf8(listFolder.empty() ? L"." : listFolder), ec);
    // An error while opening or advancing ends the loop, and the entries gathered so far are kept.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        FindData data;
        if (EntryData(*it, data) && MatchesPattern(data.name, pattern)) {
            m_entries.push_back(std::move(data));
        }
    }
    // Linux lists in no particular order; the program expects names in order.
    std::sort(m_entries.begin(), m_entries.end(), [](const FindData& a, const FindData& b) { return a.name < b.name; });
    m_position = 0;
    m_hasEntry = !m_entries.empty();
}

void FileFinder::Next()
{
    // The flag is tested first, so further calls after the end leave the position alone.
    if (m_hasEntry && ++m_position >= m_entries.size()) {
        m_hasEntry = false;
    }
}

const FindData& FileFinder::GetData() const
{
    // Static, so the returned reference stays valid. A reference to a real entry lasts only until
    // Close clears the list.
    static const FindData none;
    return m_hasEntry ? m_entries[m_position] : none;
}

std::wstring FileFinder::GetName() const { return GetData().name; }
std::wstring FileFinder::GetPath() const { return Join(m_folder, GetData().name); }
std::uint64_t FileFinder::GetSize() const { return GetData().size; }
bool FileFinder::IsFolder() const { return (GetData().attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

void FileFinder::Close()
{
    m_entries.clear();
    m_position = 0;
    m_hasEntry = false;
}
