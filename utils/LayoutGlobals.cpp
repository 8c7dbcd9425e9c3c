#include "utils/LayoutGlobals.hpp"

#include "utils/NumericHelpers.hpp"

#include <cctype>
#include <climits>
#include <cstdlib>

LayoutGlobals layoutGlobals;

const wchar_t* const LayoutGlobals::TEXT_KEYS[LayoutGlobals::TEXT_COUNT] = {
    L"screen x",           L"screen y",           L"screen width",         L"screen height",
    L"side buttons tops",  L"bottom buttons lefts", L"side buttons height", L"bottom buttons width",
    L"left buttons width", L"right buttons width", L"bottom buttons height", L"keyboard x",
    L"keyboard y",         L"splited keyboard y", L"keyboard pen width",   L"rec preview height",
};

LayoutGlobals::~LayoutGlobals()
{
    // The lists go first, the last first, then the texts, the last first.
    bottomButtonLefts.clear();
    secondColumnTops.clear();
    sideButtonTops.clear();
    for (int i = TEXT_COUNT - 1; i >= 0; --i) {
        Texts(i)->clear();
    }
}

std::wstring* LayoutGlobals::Texts(int index)
{
    std::wstring* const texts[TEXT_COUNT] = {
        &screenXText,           &screenYText,          &screenWidthText,         &screenHeightText,
        &sideButtonsTopsText,   &bottomButtonsLeftsText, &sideButtonsHeightText, &bottomButtonsWidthText,
        &leftButtonsWidthText,  &rightButtonsWidthText, &bottomButtonsHeightText, &keyboardXText,
        &keyboardYText,         &splitKeyboardYText,   &keyboardPenWidthText,    &recPreviewHeightText,
    };
    return (index >= 0 && index < TEXT_COUNT) ? texts[index] : nullptr;
}

void SplitInts(std::string_view text, std::vector<int>& list, char separator)
{
    // Read as a stream over the text with one blank appended: a number is taken only when
    // something follows it, which the blank guarantees.
    const std::string s = std::string(text) + " ";
    std::size_t i = 0;
    for (;;) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
            ++i;
        }
        std::size_t j = i;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            ++j;
        }
        const std::size_t digits = j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            ++j;
        }
        if (j == digits || j >= s.size()) {
            return;
        }
        const long long value = std::strtoll(s.substr(i, j - i).c_str(), nullptr, 10);
        if (value < INT_MIN || value > INT_MAX) {
            return;
        }
        list.push_back(static_cast<int>(value));
        const std::size_t next = s.find(separator, j);
        if (next == std::string::npos) {
            return;
        }
        i = next + 1;
    }
}

void ReadPositionList(std::vector<int>& list, std::span<const int> defaults, int count, const std::wstring& text,
                      int actual, int reference)
{
    list.clear();
    if (!text.empty()) {
        // Narrowed as a code page would: characters without a byte form become '?'. Only digits,
        // signs, blanks and commas matter to the reading.
        std::string narrow;
        for (wchar_t c : text) {
            narrow += (c >= 0 && c < 0x80) ? static_cast<char>(c) : '?';
        }
        SplitInts(narrow, list, ',');
    }
    if (static_cast<int>(list.size()) == count) {
        return;
    }
    list.clear();
    const int n = std::max(0, std::min(count, static_cast<int>(defaults.size())));
    if (actual == reference) {
        list.assign(defaults.begin(), defaults.begin() + n);
        return;
    }
    const double scale = reference == 0 ? 0.0 : static_cast<double>(actual) / reference;
    for (int i = 0; i < n; ++i) {
        list.push_back(utils::RoundClamped(defaults[static_cast<std::size_t>(i)] * scale));
    }
}
