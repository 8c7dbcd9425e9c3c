#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// The small text toolkit under the calibration station's settings: tokens over a set of
// delimiter characters, key=value lines, key maps and the sections of a line file. It knows no
// particular key; none of it fails on any text.

// Key text to value text; keys compare by character code (case-sensitive), each once.
using KeyMap = std::map<std::wstring, std::wstring>;
// Header line ("[device]", brackets included) to the section's lines in file order; lines before
// the first header belong to the empty header.
using SectionMap = std::map<std::wstring, std::vector<std::wstring>>;

// Splits a text at every character of a delimiter set; runs of delimiters count as one, so a
// token is never empty and an empty result means the end.
class Tokenizer {
public:
    Tokenizer(std::wstring text, std::wstring delimiters) : m_text(std::move(text)), m_delimiters(std::move(delimiters)) {}

    std::wstring NextToken();

private:
    std::wstring m_text;
    std::wstring m_delimiters;
    long long m_position = 0;  // -1 once the text is exhausted
};

std::vector<std::wstring> SplitTokens(const std::wstring& text, const std::wstring& delimiters);
// The first token is the key, the second the value; nothing is trimmed ("unit=mm=s" gives "unit"
// and "mm", "=9600" gives "9600" and nothing).
std::pair<std::wstring, std::wstring> SplitKeyValue(const std::wstring& line, const std::wstring& separators);
// A later line with the same key replaces the earlier value.
KeyMap MakeKeyMap(const std::vector<std::wstring>& lines, const std::wstring& separators);
// A line of at least 3 characters that starts with "[" and ends with "]" opens a section; every
// other line (empty ones too) belongs to the current one.
SectionMap MakeSectionMap(const std::vector<std::wstring>& lines);
// The lines of a section; a missing section is inserted empty.
std::vector<std::wstring>& SectionLines(SectionMap& map, const std::wstring& header);
