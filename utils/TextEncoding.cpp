/*
 * Converts between wide and byte text, reads numbers and date stamps, and trims, compares and
 * searches wide texts. A change from one code page to another goes through wide text, and ToWide
 * and FromWide hold the retry on the ANSI page. ParseInteger and ParseReal turn a failed read into
 * an exception, and the parsers for narrower types add their own range check. The position
 * searches hand a test to one forward and one backward loop. Nothing is kept between calls, so no
 * order of calls is needed.
 */
#include "utils/TextEncoding.hpp"

#include "platform/NumberParse.hpp"
#include "platform/WideText.hpp"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <stdexcept>

namespace utils {

namespace {

std::string_view UpToNul(const char* bytes) { return bytes == nullptr ? std::string_view() : std::string_view(bytes); }

// The result points into s, so it is valid only while s lives and stays unchanged.
std::string_view UpToNul(const std::string& s)
{
    const size_t nul = s.find('\0');
    return nul == std::string::npos ? std::string_view(s) : std::string_view(s.data(), nul);
}

std::wstring_view UpToNul(const wchar_t* text) { return text == nullptr ? std::wstring_view() : std::wstring_view(text); }

// The text in what becomes the exception's message; callers pass the name of the standard function
// whose rules they follow.
long long ParseInteger(std::wstring_view text, const char* what)
{
    bool outOfRange = false;
    auto v = platform::ParseInt64Prefix(text, nullptr, &outOfRange);
    if (!v) {
        throw std::invalid_argument(what);
    }
    if (outOfRange) {
        throw std::out_of_range(what);
    }
    return *v;
}

double ParseReal(std::wstring_view text, const char* what)
{
    auto v = platform::ParseDoublePrefix(text);
    if (!v) {
        throw std::invalid_argument(what);
    }
    if (std::isinf(*v)) {
        // strtod reports overflow as ±HUGE_VAL; a written "inf" is accepted as stod does.
        size_t used = 0;
        // Parses again only to learn where the number ends, so that an "i" in the trailing text is
        // not taken for a written "inf". "1e999 mi" is cut to "1e999", has no "i" and throws.
        platform::ParseDoublePrefix(text, &used);
        const std::wstring_view number = text.substr(0, used);
        if (number.find_first_of(L"iI") == std::wstring_view::npos) {
            throw std::out_of_range(what);
        }
    }
    return *v;
}

// Reads "%d_%d_%d_%d_%d_%d" as scanf would: white space before each number is skipped.
int ScanDate(std::wstring_view text, int values[6])
{
    size_t pos = 0;
    for (int k = 0; k < 6; ++k) {
        if (k > 0) {
            // The underscore must follow the number directly. "2024 _5" stops here with one value
            // read, although white space after an underscore is accepted.
            if (pos >= text.size() || text[pos] != L'_') {
                return k;
            }
            ++pos;
        }
        size_t used = 0;
        bool range = false;
        auto v = platform::ParseInt64Prefix(text.substr(pos), &used, &range);
        if (!v) {
            return k;
        }
        values[k] = static_cast<int>(*v);
        pos += used;
    }
    return 6;
}

}  // namespace

bool ToWide(const char* bytes, int codePage, std::wstring& out)
{
    const std::string_view text = UpToNul(bytes);
    auto wide = platform::CodePageToWide(text, codePage);
    // An empty result counts as a failure only when there was something to convert; an empty or
    // null input succeeds with an empty text. The ANSI page is not tried a second time when it was
    // the one requested.
    if ((!wide || (wide->empty() && !text.empty())) && codePage != platform::CP_ACP) {
        wide = platform::CodePageToWide(text, platform::CP_ACP);
    }
    if (!wide || (wide->empty() && !text.empty())) {
        return false;
    }
    out = std::move(*wide);
    return true;
}

bool ToWide(const CodePageString& text, std::wstring& out)
{
    // The copy gives the bytes a terminating NUL, which the pointer overload needs; the temporary
    // lives until that call returns.
    return ToWide(std::string(UpToNul(text.text)).c_str(), text.codePage, out);
}

bool FromWide(const wchar_t* text, int codePage, std::string& out)
{
    const std::wstring_view wide = UpToNul(text);
    auto bytes = platform::WideToCodePage(wide, codePage);
    if ((!bytes || (bytes->empty() && !wide.empty())) && codePage != platform::CP_ACP) {
        bytes = platform::WideToCodePage(wide, platform::CP_ACP);
    }
    if (!bytes || (bytes->empty() && !wide.empty())) {
        return false;
    }
    out = std::move(*bytes);
    return true;
}

bool WideToMultiByte(const wchar_t* text, int codePage, CodePageString& out)
{
    out.codePage = codePage;
    return FromWide(text, codePage, out.text);
}

std::string ToUtf8(std::wstring_view text) { return platform::WideToUtf8(text); }

bool ToUtf8(const wchar_t* text, CodePageString& out)
{
    out.codePage = CP_UTF8_PAGE;
    out.text = platform::WideToUtf8(UpToNul(text));
    return true;
}

bool ConvertCodePage(const char* bytes, int sourcePage, std::string& out, int targetPage)
{
    // Equal pages skip the conversion, so the bytes are copied unchecked up to the first NUL, and
    // a null pointer gives an empty text.
    if (sourcePage == targetPage) {
        out.assign(UpToNul(bytes));
        return true;
    }
    std::wstring wide;
    if (!ToWide(bytes, sourcePage, wide)) {
        return false;
    }
    return FromWide(wide.c_str(), targetPage, out);
}

std::string RecodeToUtf8(const std::string& text, int codePage)
{
    if (codePage == CP_UTF8_PAGE) {
        return std::string(UpToNul(text));
    }
    std::wstring wide;
    // When neither the given page nor the ANSI page can convert the text, the caller gets the
    // original bytes back instead of an error.
    if (!ToWide(text.c_str(), codePage, wide)) {
        return text;
    }
    return platform::WideToUtf8(wide);
}

std::string RecodeToUtf8(const CodePageString& text) { return RecodeToUtf8(text.text, text.codePage); }

std::wstring Utf8ToCString(const std::string& utf8)
{
    // Invalid sequences become U+FFFD; the conversion itself cannot fail.
    return platform::Utf8ToWide(UpToNul(utf8));
}

int ToInt(std::wstring_view text)
{
    const long long v = ParseInteger(text, "stoi");
    // The value is still 64 bits wide here, so "3000000000" is caught before the cast could change
    // it.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        throw std::out_of_range("stoi");
    }
    return static_cast<int>(v);
}

long long ToInt64(std::wstring_view text) { return ParseInteger(text, "stoll"); }

unsigned int ToUInt32(std::wstring_view text)
{
    const long long v = ParseInteger(text, "stoll");
    // Negative numbers are rejected, not wrapped: "-1" throws instead of giving 4294967295.
    if (v < 0 || v > 4294967295LL) {
        throw std::out_of_range("ToUInt32");
    }
    return static_cast<unsigned int>(v);
}

int ToByte(std::wstring_view text) { return CheckByteRange(ToInt(text)); }

float ToFloat(std::wstring_view text)
{
    const double v = ParseReal(text, "stof");
    // An infinity that passed ParseReal was written as such and is let through. A finite double
    // may still be too large for a float: "1e39" exceeds the maximum of about 3.4e38 and throws
    // here, before the cast.
    if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) {
        throw std::out_of_range("stof");
    }
    return static_cast<float>(v);
}

double ToDouble(std::wstring_view text) { return ParseReal(text, "stod"); }

int CheckByteRange(int value)
{
    if (value < 0 || value > 255) {
        throw std::out_of_range("");
    }
    return value;
}

unsigned int CheckUInt32Range(long long value)
{
    // The unsigned cast sets the upper bits of negative values, so one test covers both ends:
    // 4294967295 shifts to 0 and passes, while 4294967296 shifts to 1 and -1 to 4294967295, and
    // both throw.
    if ((static_cast<unsigned long long>(value) >> 32) != 0) {
        throw std::out_of_range("");
    }
    return static_cast<unsigned int>(value);
}

bool IsDateText(std::wstring_view text)
{
    int values[6] = {};
    return ScanDate(text, values) == 6;
}

bool ParseDateText(std::wstring_view text, int& year, int& month, int& day, int& hour, int& minute, int& second)
{
    int values[6] = {};
    const int n = ScanDate(text, values);
    int* outs[6] = {&year, &month, &day, &hour, &minute, &second};
    // The values read before a mismatch are stored even when the result is false. "2024_5_x" sets
    // year and month and leaves the other four as the caller had them.
    for (int k = 0; k < n; ++k) {
        *outs[k] = values[k];
    }
    return n == 6;
}

bool IsNullOrEmpty(const wchar_t* text) { return text == nullptr || text[0] == L'\0'; }

void TrimLeft(std::wstring& text, std::wstring_view set)
{
    const size_t first = text.find_first_not_of(set);
    // A text made up entirely of characters from the set has no first character to keep and is
    // erased whole.
    text.erase(0, first == std::wstring::npos ? text.size() : first);
}

void TrimRight(std::wstring& text, std::wstring_view set)
{
    const size_t last = text.find_last_not_of(set);
    text.erase(last == std::wstring::npos ? 0 : last + 1);
}

void Trim(std::wstring& text)
{
    // Cutting the end first leaves fewer characters for TrimLeft to shift; the result is the same
    // in either order.
    TrimRight(text);
    TrimLeft(text);
}

void TrimLeftText(std::wstring& text, std::wstring_view pattern)
{
    // An empty pattern would match at the same position forever.
    if (pattern.empty()) {
        return;
    }
    size_t pos = 0;
    // Counts the repetitions first and erases once. "ababac" with "ab" advances to 4 and leaves
    // "ac". A remainder shorter than the pattern compares unequal, which ends the loop.
    while (text.compare(pos, pattern.size(), pattern) == 0 && pos + pattern.size() <= text.size()) {
        pos += pattern.size();
    }
    text.erase(0, pos);
}

void TrimRightText(std::wstring& text, std::wstring_view pattern)
{
    if (pattern.empty()) {
        return;
    }
    // The size test must come first, because the subtraction in compare would wrap around for a
    // text shorter than the pattern.
    while (text.size() >= pattern.size() && text.compare(text.size() - pattern.size(), pattern.size(), pattern) == 0) {
        text.erase(text.size() - pattern.size());
    }
}

bool StringEquals(const wchar_t* a, const wchar_t* b)
{
    if (a == nullptr || b == nullptr) {
        // At least one pointer is null here, so comparing the addresses gives true only when both
        // are.
        return a == b;
    }
    return std::wcscmp(a, b) == 0;
}

bool EqualsNoCase(const wchar_t* a, const wchar_t* b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return platform::EqualsAsciiNoCase(a, b);
}

bool FirstCharEquals(const wchar_t* a, const wchar_t* b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    // Two empty texts are equal here, since both start with the terminating NUL.
    return a[0] == b[0];
}

bool IsOneOf(wchar_t c, const wchar_t* set)
{
    if (set == nullptr) {
        return false;
    }
    // Stops at the terminator without comparing it, so a NUL character is never found in the set.
    for (const wchar_t* p = set; *p != L'\0'; ++p) {
        if (*p == c) {
            return true;
        }
    }
    return false;
}

namespace {

bool PartAt(const wchar_t* text, int n, int pos, std::wstring_view part)
{
    // An empty part matches nowhere, so finding "" gives -1. A part that would run past n does not
    // match either, which keeps the comparison inside the text even if it has no terminating NUL.
    if (part.empty() || pos + static_cast<int>(part.size()) > n) {
        return false;
    }
    return std::wstring_view(text + pos, part.size()) == part;
}

// A negative start is moved to 0, and a start at or past n finds nothing.
template <class Match>
int SearchForward(const wchar_t* text, int n, int start, Match match)
{
    if (text == nullptr || n <= 0) {
        return -1;
    }
    for (int i = start < 0 ? 0 : start; i < n; ++i) {
        if (match(i)) {
            return i;
        }
    }
    return -1;
}

// A start past the end is moved to the last character, but a negative one gives -1. A caller can
// therefore continue with the last hit minus one, and the search ends by itself after a hit at 0.
template <class Match>
int SearchBackward(const wchar_t* text, int n, int start, Match match)
{
    if (text == nullptr || n <= 0 || start < 0) {
        return -1;
    }
    for (int i = start >= n ? n - 1 : start; i >= 0; --i) {
        if (match(i)) {
            return i;
        }
    }
    return -1;
}

}  // namespace

int FindFrom(const wchar_t* text, int n, int start, wchar_t c)
{
    return SearchForward(text, n, start, [&](int i) { return text[i] == c; });
}

int FindFrom(const wchar_t* text, int n, int start, const wchar_t* part)
{
    // The part is turned into a view for PartAt, which needs a non-null pointer, so null has to be
    // caught first.
    if (part == nullptr) {
        return -1;
    }
    return SearchForward(text, n, start, [&](int i) { return PartAt(text, n, i, part); });
}

int FindNotFrom(const wchar_t* text, int n, int start, wchar_t c)
{
    return SearchForward(text, n, start, [&](int i) { return text[i] != c; });
}

int FindNotFrom(const wchar_t* text, int n, int start, const wchar_t* part)
{
    if (part == nullptr) {
        return -1;
    }
    // Tests position by position, not in steps of the part's length: in "abab" with "ab" from 0,
    // position 1 holds "ba" and is returned.
    return SearchForward(text, n, start, [&](int i) { return !PartAt(text, n, i, part); });
}

int FindBackFrom(const wchar_t* text, int n, int start, wchar_t c)
{
    return SearchBackward(text, n, start, [&](int i) { return text[i] == c; });
}

int FindBackFrom(const wchar_t* text, int n, int start, const wchar_t* part)
{
    if (part == nullptr) {
        return -1;
    }
    // The start limits where the part begins, not where it ends: "abc" in "abcabc" searched back
    // from 3 is found at 3.
    return SearchBackward(text, n, start, [&](int i) { return PartAt(text, n, i, part); });
}

int FindNotBackFrom(const wchar_t* text, int n, int start, wchar_t c)
{
    return SearchBackward(text, n, start, [&](int i) { return text[i] != c; });
}

int FindNotBackFrom(const wchar_t* text, int n, int start, const wchar_t* part)
{
    if (part == nullptr) {
        return -1;
    }
    // Positions too close to the end to hold the whole part count as not matching, so searching
    // "xab" for "ab" back from 2 returns 2.
    return SearchBackward(text, n, start, [&](int i) { return !PartAt(text, n, i, part); });
}

}  // namespace utils
