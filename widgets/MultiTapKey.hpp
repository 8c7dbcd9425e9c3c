#pragma once

#include <string>
#include <string_view>

// One key of the multi-tap keypad used for text entry on the instrument keys: repeated presses of
// the key step through its characters. Built from a definition "number@characters@label" of the
// Alphabet texts, or as a digit key with extra characters.
namespace widgets {

class MultiTapKey {
public:
    int keyNumber = 0;
    int count = 0;
    std::wstring characters;
    // The text on the key; a defined key shows its number and, on a second line, its label part.
    std::wstring label;
    // Small text under the label (the extra characters of a digit key).
    std::wstring extraText;

    // Removes every excluded character from the definition, then takes its three "@" parts; a
    // definition that does not split into exactly three parts leaves the key as it was. Characters
    // and label are then turned to upper case or lower case. Returns whether the key was set.
    bool Parse(std::wstring_view definition, std::wstring_view excluded, bool upperCase);
    // The digit n followed by the extra characters; label "n", extra text = the extras.
    void SetDigit(int n, std::wstring_view extras);

    friend bool operator==(const MultiTapKey&, const MultiTapKey&) = default;
};

// The name the key bars use for one multi-tap key.
using KeyEntry = MultiTapKey;

}  // namespace widgets
