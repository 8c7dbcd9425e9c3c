/*
 * Builds, splits and checks path and file-name texts. Most of the work is on the text alone;
 * MakeUniqueName and HasSuffix also ask the disc through PathExists. Joining puts in "/", while
 * splitting goes by the last separator of either kind. The name checks build on each other:
 * CheckAnalyserName starts from IsValidFileName and adds stricter rules, and SameFatName compares
 * two names letter by letter through FatUpper.
 */
#include "storage/FileSystem.hpp"

#include "platform/Format.hpp"
#include "platform/WideText.hpp"

#include <cwctype>

namespace k6120 {

namespace {

constexpr wchar_t SEPARATOR = L'/';

// Paths written on a Windows instrument use "\"; both split a path.
std::size_t LastSeparator(std::wstring_view path) { return path.find_last_of(L"/\\"); }

bool IsSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// The characters no file name may hold, and the full stop that plain names may not hold either.
constexpr std::wstring_view FORBIDDEN_IN_NAME = L"/\\|?*<>:\"";

// False for an empty text as well, so the name checks that start with this also refuse empty
// names.
bool HasNonBlank(std::wstring_view name)
{
    for (const wchar_t c : name) {
        if (!IsSpace(c)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// An empty folder gives the bare name without a leading separator. Separators already present are
// not merged: "a/" and "b" give "a//b".
std::wstring JoinPath(std::wstring_view folder, std::wstring_view name)
{
    if (folder.empty()) {
        return std::wstring(name);
    }
    std::wstring out;
    out.reserve(folder.size() + 1 + name.size());
    out.append(folder);
    out.push_back(SEPARATOR);
    out.append(name);
    return out;
}

// Joined from the right, so an empty a or b drops out with its separator, while an empty c leaves
// a trailing one: "a", "b", "" give "a/b/".
std::wstring JoinPath3(std::wstring_view a, std::wstring_view b, std::wstring_view c) { return JoinPath(a, JoinPath(b, c)); }

std::wstring JoinPath4(std::wstring_view a, std::wstring_view b, std::wstring_view c, std::wstring_view d)
{
    return JoinPath(a, JoinPath3(b, c, d));
}

void JoinPathTo(std::wstring_view folder, std::wstring_view name, std::wstring& out) { out = JoinPath(folder, name); }

// Unlike JoinPath this puts the separator in even when text is empty, so "" and "x" give "/x".
void AppendPath(std::wstring& text, std::wstring_view name)
{
    text.push_back(SEPARATOR);
    text.append(name);
}

void AppendPath2(std::wstring& text, std::wstring_view a, std::wstring_view b)
{
    AppendPath(text, a);
    AppendPath(text, b);
}

bool IsDotEntry(std::wstring_view name) { return name == L"."; }

bool IsDotDotEntry(std::wstring_view name) { return name == L".."; }

std::wstring ParentDir(std::wstring_view path)
{
    const std::size_t pos = LastSeparator(path);
    return pos == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, pos));
}

// A path that ends in a separator gives an empty name.
std::wstring FileNameOf(std::wstring_view path)
{
    const std::size_t pos = LastSeparator(path);
    return std::wstring(pos == std::wstring_view::npos ? path : path.substr(pos + 1));
}

// The folder part is cut first, so a full stop in it does not count: "v1.2/readme" gives "readme".
// Only the last extension goes: "run.tar.gz" gives "run.tar".
std::wstring FileStemOf(std::wstring_view path)
{
    std::wstring name = FileNameOf(path);
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) {
        name.resize(dot);
    }
    return name;
}

std::wstring SetSuffix(std::wstring_view name, std::wstring_view suffix)
{
    // Cuts at the first place the suffix occurs, so it is not doubled: "run.dat" with ".dat"
    // stays, and with ".txt" becomes "run.dat.txt". An empty suffix is kept from the search
    // because it would be found at 0 and cut the whole name.
    const std::size_t pos = suffix.empty() ? std::wstring_view::npos : name.find(suffix);
    std::wstring out(pos == std::wstring_view::npos ? name : name.substr(0, pos));
    out.append(suffix);
    return out;
}

std::wstring MakeCopyName(std::wstring_view name) { return SetSuffix(name, L"_copy"); }

// Returns the joined path, not the bare name. If run01 exists, base "run" gives run02; two digits
// are a minimum, so run100 follows run99. Nothing is created, so the name is free only as of the
// check.
std::wstring MakeUniqueName(std::wstring_view folder, std::wstring_view base)
{
    for (int n = 1;; ++n) {
        const std::wstring candidate = JoinPath(folder, platform::FormatWide(L"%s%02d", std::wstring(base), n));
        if (!PathExists(candidate)) {
            return candidate;
        }
    }
}

bool HasSuffix(std::wstring_view path, std::wstring_view suffix)
{
    if (!PathExists(std::wstring(path))) {
        return true;
    }
    // The length is compared first, because the subtraction would wrap for a path shorter than the
    // suffix.
    return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
}

bool IsValidFileName(std::wstring_view name)
{
    if (!HasNonBlank(name)) {
        return false;
    }
    // Looks at the first non-blank character only: "  .cfg" is refused, "a.b" is not. This also
    // rules out "." and "..".
    for (const wchar_t c : name) {
        if (!IsSpace(c)) {
            if (c == L'.') {
                return false;
            }
            break;
        }
    }
    return name.find_first_of(FORBIDDEN_IN_NAME) == std::wstring_view::npos;
}

// The upper-case letter as a FAT folder compares it: the Latin, Greek and Cyrillic letters by
// table (whatever the process locale), others by the C library.
static wchar_t FatUpper(wchar_t c)
{
    const auto u = static_cast<std::uint32_t>(c);
    const auto in = [u](std::uint32_t from, std::uint32_t to) { return u >= from && u <= to; };
    // 0xF7 is the division sign inside the range of small letters, and 0x3C2 is the final sigma,
    // which has no capital 0x20 below it. Example: 0xE0 becomes 0xC0.
    if (in(L'a', L'z') || (in(0xE0, 0xFE) && u != 0xF7) || (in(0x3B1, 0x3C9) && u != 0x3C2) ||
        in(0x430, 0x44F)) {
        return static_cast<wchar_t>(u - 0x20);
    }
    if (u == 0xFF) {
        return static_cast<wchar_t>(0x178);
    }
    if (in(0x450, 0x45F)) {
        // These Cyrillic letters lie 0x50 above their capitals: 0x451 becomes 0x401.
        return static_cast<wchar_t>(u - 0x50);
    }
    // Latin Extended-A: pairs of capital and small letter, the capital first (at an even code
    // from 0x100 and 0x14A, at an odd code from 0x139 and 0x179).
    if ((in(0x100, 0x137) || in(0x14A, 0x177)) && (u & 1) != 0) {
        return static_cast<wchar_t>(u - 1);
    }
    if ((in(0x139, 0x148) || in(0x179, 0x17E)) && (u & 1) == 0) {
        return static_cast<wchar_t>(u - 1);
    }
    // What is left of these ranges returns as it is, so towupper and its locale have no say in
    // them.
    if (u < 0x80 || in(0x100, 0x17F)) {
        return c;
    }
    return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

// Letters map one to one, so names of different length cannot match.
bool SameFatName(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FatUpper(a[i]) != FatUpper(b[i])) {
            return false;
        }
    }
    return true;
}

int CheckAnalyserName(std::wstring_view name, std::size_t maxBytes)
{
    constexpr int INVALID_NAME = 12;
    if (!IsValidFileName(name)) {
        return INVALID_NAME;
    }
    for (const wchar_t c : name) {
        // Needed on its own, since IsValidFileName lets a tab or newline inside a name pass.
        if (c < 0x20) {
            return INVALID_NAME;
        }
    }
    // back() needs a non-empty text, which the IsValidFileName check above has ensured.
    const wchar_t last = name.back();
    if (last == L'.' || IsSpace(last)) {
        return INVALID_NAME;
    }
    // The limit counts encoded bytes, not characters: eight letters "é" take 16.
    if (platform::WideToUtf8(std::wstring(name)).size() > maxBytes) {
        return INVALID_NAME;
    }
    return 0;
}

bool IsValidPlainName(std::wstring_view name)
{
    return HasNonBlank(name) && name.find_first_of(FORBIDDEN_IN_NAME) == std::wstring_view::npos &&
           name.find(L'.') == std::wstring_view::npos;
}

// Looks at the first n characters at most; with n of 0 or an empty text the answer is true.
bool IsBlank(std::wstring_view text, std::size_t n)
{
    const std::size_t end = n < text.size() ? n : text.size();
    for (std::size_t i = 0; i < end; ++i) {
        if (!IsSpace(text[i])) {
            return false;
        }
    }
    return true;
}

// Only the first n characters count: for "  #x" and '#', n of 2 gives false and n of 3 gives true.
bool FirstNonBlankIs(std::wstring_view text, std::size_t n, wchar_t character)
{
    const std::size_t end = n < text.size() ? n : text.size();
    for (std::size_t i = 0; i < end; ++i) {
        if (!IsSpace(text[i])) {
            return text[i] == character;
        }
    }
    return false;
}

}  // namespace k6120
