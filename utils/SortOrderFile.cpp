/*
 * Keeps a user's own order of a list of names in a text file, one UTF-8 name per line. Load merges
 * the stored order with the names that exist now and remembers the path, so it has to run before
 * Store, Reset or DeleteFile. Plain alphabetical order needs no file: Load and Store delete it
 * when they meet that order. After such a Store, or after Reset, m_reset turns further Store calls
 * into no-ops until the next Load.
 */
#include "utils/SortOrderFile.hpp"

#include "platform/FileReplace.hpp"
#include "platform/WideText.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Store's result when the folder or the file cannot be written; its other paths return 0.
constexpr int FILE_OPERATION_FAILED_CODE = 24;
// An order file holds the names of one list.
constexpr std::uintmax_t MAX_ORDER_FILE_BYTES = 4u << 20;

std::mutex g_hookLock;
SortOrderFile::EnsureFolderHook g_ensureFolder;

fs::path SortPath(const std::wstring& path) { return fs::path(platform::WideToUtf8(path)); }

// Returns -1, 0 or 1 from the lower-case characters; if one name begins the other, the shorter
// comes first. Digits compare as characters, so "a10" comes before "A9".
int CompareNoCase(const std::wstring& a, const std::wstring& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = std::towlower(static_cast<wint_t>(a[i]));
        const auto cb = std::towlower(static_cast<wint_t>(b[i]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The lines of a UTF-8 file, each up to its line feed, nothing trimmed.
std::vector<std::wstring> ReadLines(const std::wstring& path)
{
    std::vector<std::wstring> lines;
    std::vector<std::uint8_t> bytes;
    if (!utils::ReadWholeFile(path, bytes, MAX_ORDER_FILE_BYTES)) {
        appLog.WriteFormatted(0, L"SortOrderFile::Load: %s cannot be read", path);
        return lines;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t pos = 0;
    // A final line feed adds no empty entry: "a\nb\n" and "a\nb" both give two lines.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.push_back(platform::Utf8ToWide(text.substr(pos, end - pos)));
        pos = end + 1;
    }
    return lines;
}

// Matches exactly, case included, unlike the ordering: "Abc" and "abc" are different entries.
bool Contains(const std::vector<std::wstring>& list, const std::wstring& entry)
{
    return std::find(list.begin(), list.end(), entry) != list.end();
}

bool EnsureFolder(const std::wstring& folder)
{
    SortOrderFile::EnsureFolderHook hook;
    {
        // The hook is copied under the lock and called outside it, so a slow hook blocks nobody
        // and one that sets a new hook does not deadlock.
        std::lock_guard lock(g_hookLock);
        hook = g_ensureFolder;
    }
    if (hook) {
        return hook(folder);
    }
    std::error_code ec;
    fs::create_directories(SortPath(folder), ec);
    // The error code decides, not the return value, which is also false when the folder already
    // exists.
    if (ec) {
        appLog.WriteFormatted(0, L"SortOrderFile::Store: folder %s cannot be created (%hs)", folder, ec.message());
        return false;
    }
    return true;
}

}  // namespace

void SortOrderFile::SetEnsureFolderHook(EnsureFolderHook hook)
{
    std::lock_guard lock(g_hookLock);
    g_ensureFolder = std::move(hook);
}

bool SortOrderFile::IsAscending(const std::vector<std::wstring>& entries)
{
    for (size_t i = 1; i < entries.size(); ++i) {
        // Strictly ascending: names equal apart from case count as not ascending. Lists of no or
        // one entry pass.
        if (CompareNoCase(entries[i - 1], entries[i]) >= 0) {
            return false;
        }
    }
    return true;
}

bool SortOrderFile::Differs(const std::vector<std::wstring>& a, const std::vector<std::wstring>& b) { return a != b; }

void SortOrderFile::DeleteFile()
{
    // The error code keeps remove from throwing. A missing file is no error, and other failures
    // are ignored.
    std::error_code ec;
    fs::remove(SortPath(m_path), ec);
}

std::vector<std::wstring> SortOrderFile::Load(const std::wstring& path, const std::vector<std::wstring>& current)
{
    m_path = path;
    m_stored.clear();
    std::error_code ec;
    if (fs::exists(SortPath(path), ec)) {
        m_stored = ReadLines(path);
    }
    std::vector<std::wstring> result;
    // Stored names come first, in stored order, without those that have left the list. Stored B,
    // A, C with current A, C, D gives A, C.
    for (const std::wstring& entry : m_stored) {
        if (Contains(current, entry)) {
            result.push_back(entry);
        }
    }
    // Has to be judged before new names are appended, as they could break an order that was
    // alphabetical so far.
    const bool ascending = IsAscending(result);
    for (const std::wstring& entry : current) {
        if (!Contains(result, entry)) {
            result.push_back(entry);
        }
    }
    // Stored A, C with current C, B, A gives A, C, B and is sorted to A, B, C. Stored C, A stays a
    // custom order, and B goes to the end. With nothing stored, the list is simply sorted.
    if (ascending) {
        std::stable_sort(result.begin(), result.end(),
                         [](const std::wstring& a, const std::wstring& b) { return CompareNoCase(a, b) < 0; });
        DeleteFile();
        m_stored.clear();
    }
    m_reset = false;
    return result;
}

int SortOrderFile::Store(const std::vector<std::wstring>& entries)
{
    if (m_reset) {
        return 0;
    }
    if (IsAscending(entries)) {
        DeleteFile();
        m_stored.clear();
        m_reset = true;
        return 0;
    }
    // Compares with the order Load read, so an unchanged list causes no write.
    if (!Differs(entries, m_stored)) {
        return 0;
    }
    const size_t slash = m_path.find_last_of(L"/\\");
    // A bare file name has no folder to make, and a slash at position 0 means the root, which
    // exists.
    if (slash != std::wstring::npos && slash > 0 && !EnsureFolder(m_path.substr(0, slash))) {
        return FILE_OPERATION_FAILED_CODE;
    }
    std::string text;
    for (const std::wstring& entry : entries) {
        text += platform::WideToUtf8(entry);
        text += '\n';
    }
    // A small preference file: the atomic rename suffices, no backup is kept.
    const std::error_code ec = platform::ReplaceFileContents(SortPath(m_path), text, false);
    if (ec) {
        appLog.WriteFormatted(0, L"SortOrderFile::Store: %s not written (%hs)", m_path, ec.message());
        return FILE_OPERATION_FAILED_CODE;
    }
    return 0;
}

// Sets m_reset so that a later Store, for example when the list is closed, does not write the
// discarded order back.
void SortOrderFile::Reset()
{
    DeleteFile();
    m_stored.clear();
    m_reset = true;
}
