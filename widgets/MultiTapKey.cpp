/*
 * Turns a textual key definition, or a digit with extra characters, into the state of one
 * multi-tap key. Parse filters, splits and changes case in that order, and touches the key after
 * the split has proved valid.
 */
#include "widgets/MultiTapKey.hpp"

#include <cwctype>
#include <vector>

namespace widgets {

namespace {

void ChangeCase(std::wstring& text, bool upperCase)
{
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(upperCase ? std::towupper(static_cast<wint_t>(c)) : std::towlower(static_cast<wint_t>(c)));
    }
}

// Skips leading blanks, takes an optional sign and stops at the first character that is no digit:
// " 12ab" gives 12, "ab" gives 0.
int LeadingNumber(const std::wstring& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Capping after each digit keeps the sum from overflowing, however long the digit run is.
        if (value > 0x7FFFFFFF) {
            value = 0x7FFFFFFF;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

bool MultiTapKey::Parse(std::wstring_view definition, std::wstring_view excluded, bool upperCase)
{
    std::wstring copy;
    copy.reserve(definition.size());
    for (wchar_t c : definition) {
        if (excluded.find(c) == std::wstring_view::npos) {
            copy.push_back(c);
        }
    }
    std::vector<std::wstring> parts(1);
    for (wchar_t c : copy) {
        if (c == L'@') {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    // With "2@abc@x" and upper case the key gets number 2, characters "ABC" and label "2\nX". If
    // "@" itself is among the excluded characters, one part remains and the key is refused.
    if (parts.size() != 3) {
        return false;
    }
    keyNumber = LeadingNumber(parts[0]);
    label = parts[0];
    if (!parts[2].empty()) {
        label += L"\n" + parts[2];
    }
    characters = parts[1];
    extraText.clear();
    count = static_cast<int>(characters.size());
    ChangeCase(characters, upperCase);
    ChangeCase(label, upperCase);
    return true;
}

void MultiTapKey::SetDigit(int n, std::wstring_view extras)
{
    keyNumber = n;
    label = std::to_wstring(n);
    characters = label + std::wstring(extras);
    extraText = std::wstring(extras);
    count = static_cast<int>(characters.size());
}

}  // namespace widgets
