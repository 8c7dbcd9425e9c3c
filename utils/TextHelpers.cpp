/*
 * Joins, splits, searches and trims wide texts, mostly returning new strings so that results do
 * not depend on the life of the views passed in. A few functions change the caller's string in
 * place instead. The longer operations are built from the shorter ones: TextBetween chains
 * TextAfter and TextBefore, and ParseIntegers reads numbers from the tokens of SplitText. No state
 * is shared, so the functions can be called in any order.
 */
#include "utils/TextHelpers.hpp"

#include "platform/NumberParse.hpp"
#include "utils/TextLists.hpp"

#include <climits>
#include <cwctype>

namespace utils {

std::wstring JoinWithSpace(std::wstring_view a, std::wstring_view b)
{
    return JoinNonEmpty(L" ", a, b);
}

std::wstring JoinNonEmpty(std::wstring_view separator, std::wstring_view a, std::wstring_view b)
{
    std::wstring result(a);
    if (!a.empty() && !b.empty()) {
        result.append(separator);
    }
    result.append(b);
    return result;
}

std::wstring Join(std::span<const std::wstring> list, std::wstring_view separator)
{
    std::wstring result;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The separator depends on the position, not on the content, unlike in JoinNonEmpty: "a",
        // "" and "b" joined with "," give "a,,b".
        if (i != 0) {
            result.append(separator);
        }
        result.append(list[i]);
    }
    return result;
}

void AppendWithSeparator(std::wstring& text, std::wstring_view part, std::wstring_view separator)
{
    if (!text.empty() && !part.empty()) {
        text.append(separator);
    }
    text.append(part);
}

void AppendLine(std::wstring& text, std::wstring_view line)
{
    if (!text.empty()) {
        text.push_back(L'\n');
    }
    text.append(line);
}

std::wstring AppendColon(std::wstring_view text)
{
    std::wstring result(text);
    if (!result.empty() && result.back() != L':') {
        result.push_back(L':');
    }
    return result;
}

std::vector<std::wstring> SplitBySeparator(std::wstring_view text, std::wstring_view separator)
{
    std::vector<std::wstring> pieces;
    // An empty separator would be found at start again and again without advancing, so it is
    // handled before the loop.
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = text.find(separator, start);
        if (found == std::wstring_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, found - start));
        // Continues behind the separator, so occurrences do not overlap. "a,b," gives "a", "b" and
        // a last empty piece, because start may equal the text's size.
        start = found + separator.size();
    }
}

std::vector<std::wstring> SplitIntoChunks(std::wstring_view text, int n)
{
    std::vector<std::wstring> pieces;
    if (n < 1) {
        return pieces;
    }
    const std::size_t size = static_cast<std::size_t>(n);
    // The subtraction cannot wrap: start grows by size only after at least that many characters
    // were left. "abcdefg" with n = 3 gives "abc" and "def"; the single "g" ends the loop.
    for (std::size_t start = 0; text.size() - start >= size; start += size) {
        pieces.emplace_back(text.substr(start, size));
    }
    return pieces;
}

std::vector<int> ParseIntegers(std::wstring_view text, std::wstring_view separators)
{
    std::vector<std::wstring> tokens;
    SplitText(text, separators, tokens);
    std::vector<int> values;
    for (const std::wstring& token : tokens) {
        bool outOfRange = false;
        const auto value = platform::ParseInt64Prefix(std::wstring_view(token), nullptr, &outOfRange);
        // Two limits apply: outOfRange marks numbers beyond 64 bits, and the comparisons drop
        // those that fit 64 bits but not an int, such as 3000000000.
        if (value && !outOfRange && *value >= INT_MIN && *value <= INT_MAX) {
            values.push_back(static_cast<int>(*value));
        }
    }
    return values;
}

bool StartsWith(std::wstring_view text, const wchar_t* prefix)
{
    // The null test must precede the view's construction. The explicit view also selects the other
    // overload; passing the pointer on would call this function again.
    return prefix != nullptr && StartsWith(text, std::wstring_view(prefix));
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix)
{
    // substr shortens the count to what the text holds, so a text shorter than the prefix simply
    // compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWithChar(std::wstring_view text, wchar_t c)
{
    return text.empty() || text.back() == c;
}

int CountChar(std::wstring_view text, wchar_t c)
{
    int count = 0;
    for (const wchar_t t : text) {
        count += t == c ? 1 : 0;
    }
    return count;
}

bool ContainsAll(std::wstring_view text, std::span<const std::wstring> parts)
{
    for (const std::wstring& part : parts) {
        if (text.find(part) == std::wstring_view::npos) {
            return false;
        }
    }
    return true;
}

std::wstring TextAfterLast(std::wstring_view text, wchar_t c)
{
    const std::size_t found = text.find_last_of(c);
    // When c is the last character, found + 1 equals the size, which substr accepts, and the
    // result is empty.
    return std::wstring(found == std::wstring_view::npos ? text : text.substr(found + 1));
}

std::wstring TextBefore(std::wstring_view text, std::wstring_view part)
{
    const std::size_t found = text.find(part);
    return found == std::wstring_view::npos ? std::wstring() : std::wstring(text.substr(0, found));
}

std::wstring TextAfter(std::wstring_view text, std::wstring_view part)
{
    const std::size_t found = text.find(part);
    return found == std::wstring_view::npos ? std::wstring() : std::wstring(text.substr(found + part.size()));
}

std::wstring TextBetween(std::wstring_view text, std::wstring_view start, std::wstring_view end)
{
    // The end is looked for only behind the start, so earlier occurrences do not matter:
    // "x]a[b]c]" with "[" and "]" gives "b".
    return TextBefore(TextAfter(text, start), end);
}

void RemoveChars(std::wstring& text, std::wstring_view set)
{
    std::erase_if(text, [set](wchar_t c) { return set.find(c) != std::wstring_view::npos; });
}

std::wstring WithoutChar(std::wstring_view text, wchar_t c)
{
    std::wstring result(text);
    std::erase(result, c);
    return result;
}

std::wstring Trimmed(std::wstring_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    // The end in last is exclusive. Testing first < last stops the scan on a text of nothing but
    // white space, which then gives an empty result.
    while (first < last && std::iswspace(static_cast<wint_t>(text[first])) != 0) {
        ++first;
    }
    while (last > first && std::iswspace(static_cast<wint_t>(text[last - 1])) != 0) {
        --last;
    }
    return std::wstring(text.substr(first, last - first));
}

void TrimInPlace(std::wstring& text)
{
    // Trimmed builds a separate string before the assignment, so its view of text stays valid
    // while it is read.
    text = Trimmed(text);
}

}  // namespace utils
