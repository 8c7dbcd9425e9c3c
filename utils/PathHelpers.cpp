/*
 * Cuts and joins paths purely as text, without touching the disc. The cutting rests on two
 * searches, LastSeparator for the folder boundary and LastDotOfFileName for the extension, and
 * both answer npos when nothing is found. The extension functions fall into two families that
 * differ for names such as ".ini": SplitExtension, GetFileBaseName and ChangeExtension see no
 * extension there, while GetExtension, CutExtension and the two ReplaceExtension functions go by
 * the last dot alone.
 */
#include "utils/PathHelpers.hpp"

#include "platform/WideText.hpp"

namespace utils {

namespace {

constexpr std::wstring_view SEPARATORS = L"/\\";

std::size_t LastSeparator(std::wstring_view path)
{
    return path.find_last_of(SEPARATORS);
}

// Position of the last "." of the file name part, or npos.
std::size_t LastDotOfFileName(std::wstring_view path)
{
    const std::size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring_view::npos) {
        return dot;
    }
    const std::size_t separator = LastSeparator(path);
    // A dot left of the last separator belongs to a folder: in "a.b/c" the dot is at 1 and the
    // separator at 3, so the file name has none.
    if (separator != std::wstring_view::npos && separator > dot) {
        return std::wstring_view::npos;
    }
    return dot;
}

}  // namespace

bool IsPathSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

std::wstring ToSlashSeparators(std::wstring_view path)
{
    std::wstring result(path);
    for (wchar_t& c : result) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    return result;
}

std::wstring GetFileName(std::wstring_view path)
{
    const std::size_t separator = LastSeparator(path);
    // For a path that ends with a separator, separator + 1 equals the size, which substr accepts
    // and answers with an empty view.
    return std::wstring(separator == std::wstring_view::npos ? path : path.substr(separator + 1));
}

std::wstring GetFolder(std::wstring_view path)
{
    const std::size_t separator = LastSeparator(path);
    if (separator == std::wstring_view::npos) {
        return {};
    }
    // Cutting "/x" to "" would turn an absolute path into a relative one when joined again.
    if (separator == 0 && path[0] == L'/') {
        return L"/";
    }
    return std::wstring(path.substr(0, separator));
}

std::pair<std::wstring, std::wstring> SplitPath(std::wstring_view path)
{
    std::wstring folder = GetFolder(path);
    // The rest starts at the folder's length, so the separator stays with it: "a/x" gives "a" and
    // "/x".
    return {folder, std::wstring(path.substr(folder.size()))};
}

std::wstring JoinPath(std::wstring_view folder, std::wstring_view name)
{
    if (folder.empty()) {
        return std::wstring(name);
    }
    std::wstring result(folder);
    if (!IsPathSeparator(folder.back())) {
        result.push_back(L'/');
    }
    result.append(name);
    return result;
}

std::wstring JoinPath(std::wstring_view a, std::wstring_view b, std::wstring_view c)
{
    // An empty b causes no double separator: "a" and "" join to "a/", which already ends with one,
    // so adding "c" gives "a/c".
    return JoinPath(JoinPath(a, b), c);
}

std::pair<std::wstring, std::wstring> SplitExtension(std::wstring_view path)
{
    const std::size_t dot = LastDotOfFileName(path);
    if (dot == std::wstring_view::npos) {
        return {std::wstring(path), {}};
    }
    const std::size_t separator = LastSeparator(path);
    const std::size_t nameStart = separator == std::wstring_view::npos ? 0 : separator + 1;
    const std::wstring_view beforeDot = path.substr(nameStart, dot - nameStart);
    // The part before the dot is empty for ".ini" and "." for "..x", so neither is split. For
    // "..a.txt" it is "..a", and the result is "..a" and ".txt".
    if (beforeDot.find_first_not_of(L'.') == std::wstring_view::npos) {
        return {std::wstring(path), {}};
    }
    return {std::wstring(path.substr(0, dot)), std::wstring(path.substr(dot))};
}

std::wstring GetFileBaseName(std::wstring_view path)
{
    return SplitExtension(GetFileName(path)).first;
}

std::wstring ChangeExtension(std::wstring_view path, std::wstring_view extension)
{
    std::wstring result = SplitExtension(path).first;
    result.append(extension);
    return result;
}

std::wstring ReplaceExtension(std::wstring_view path, std::wstring_view extension)
{
    std::wstring result(path);
    ReplaceExtensionInPlace(result, extension);
    return result;
}

void ReplaceExtensionInPlace(std::wstring& path, std::wstring_view extension)
{
    const std::size_t dot = LastDotOfFileName(path);
    if (dot == std::wstring::npos) {
        path.push_back(L'.');
    } else {
        // Keeps the dot itself, so "a.txt" with "csv" gives "a.csv". The name ".ini" becomes
        // ".csv" here, where ChangeExtension with ".csv" gives ".ini.csv".
        path.erase(dot + 1);
    }
    path.append(extension);
}

std::wstring GetExtension(std::wstring_view path)
{
    const std::size_t dot = LastDotOfFileName(path);
    return dot == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(dot));
}

std::wstring CutExtension(std::wstring_view path)
{
    const std::size_t dot = LastDotOfFileName(path);
    // A leading dot counts as well: ".ini" is cut to an empty string and "dir/.ini" to "dir/".
    return std::wstring(dot == std::wstring_view::npos ? path : path.substr(0, dot));
}

std::wstring WithBackupSuffix(const std::wstring& path)
{
    return path + L".backup";
}

std::wstring WithTmpSuffix(const std::wstring& path)
{
    return path + L".tmp";
}

std::wstring MakeSafeFileName(std::wstring_view name)
{
    // Characters that end or escape a file name, or that file systems shared with other
    // systems refuse.
    constexpr std::wstring_view refused = L"/\\|?*<>:\"";
    std::wstring safe;
    safe.reserve(name.size());
    for (const wchar_t c : name) {
        const bool control = c < 0x20 || c == 0x7F;
        safe.push_back(control || refused.find(c) != std::wstring_view::npos ? L'_' : c);
    }
    // The search resumes at the replaced spot, where "__" cannot match again, so "..." becomes
    // "__." and the loop ends.
    for (std::size_t at = safe.find(L".."); at != std::wstring::npos; at = safe.find(L"..", at)) {
        safe.replace(at, 2, L"__");
    }
    // The name goes into a file name of some 40 more bytes; keep the whole within the 255 bytes
    // of one name on disc.
    constexpr std::size_t maxUtf8Bytes = 180;
    // A character takes at least one UTF-8 byte, so more than 180 cannot fit. This first cut also
    // limits how often the loop below converts the whole string.
    if (safe.size() > maxUtf8Bytes) {
        safe.resize(maxUtf8Bytes);
    }
    // Measures again after each dropped character, so the limit holds in bytes: 100 characters of
    // 3 bytes each shrink to 60.
    while (platform::WideToUtf8(safe).size() > maxUtf8Bytes) {
        safe.pop_back();
    }
    return safe;
}

}  // namespace utils
