/*
 * Cuts text into tokens, key-to-value maps and sections. All splitting goes through Tokenizer,
 * whose position moves forward with each call, so the order of calls decides which token is the
 * key and which the value. Sections are built from whole lines instead, without a tokenizer.
 */
#include "calibration/KeyMap.hpp"

std::wstring Tokenizer::NextToken()
{
    if (m_position < 0) {
        return {};
    }
    const std::size_t start = m_text.find_first_not_of(m_delimiters, static_cast<std::size_t>(m_position));
    if (start == std::wstring::npos) {
        m_position = -1;
        return {};
    }
    const std::size_t end = m_text.find_first_of(m_delimiters, start);
    if (end == std::wstring::npos) {
        // One past the size makes the next search find nothing and set -1. For "a b" split at
        // blanks the position runs 0, 2, 4, -1.
        m_position = static_cast<long long>(m_text.size()) + 1;
        return m_text.substr(start);
    }
    m_position = static_cast<long long>(end) + 1;
    return m_text.substr(start, end - start);
}

std::vector<std::wstring> SplitTokens(const std::wstring& text, const std::wstring& delimiters)
{
    std::vector<std::wstring> tokens;
    Tokenizer tokenizer(text, delimiters);
    for (std::wstring token = tokenizer.NextToken(); !token.empty(); token = tokenizer.NextToken()) {
        tokens.push_back(std::move(token));
    }
    return tokens;
}

std::pair<std::wstring, std::wstring> SplitKeyValue(const std::wstring& line, const std::wstring& separators)
{
    Tokenizer tokenizer(line, separators);
    std::wstring key = tokenizer.NextToken();
    std::wstring value = tokenizer.NextToken();
    return {std::move(key), std::move(value)};
}

KeyMap MakeKeyMap(const std::vector<std::wstring>& lines, const std::wstring& separators)
{
    KeyMap map;
    for (const std::wstring& line : lines) {
        auto [key, value] = SplitKeyValue(line, separators);
        // A line without tokens leaves an entry under the empty key.
        map[std::move(key)] = std::move(value);
    }
    return map;
}

SectionMap MakeSectionMap(const std::vector<std::wstring>& lines)
{
    SectionMap map;
    std::wstring header;
    for (const std::wstring& line : lines) {
        if (line.size() >= 3 && line.front() == L'[' && line.back() == L']') {
            header = line;
            continue;
        }
        // A header with no lines after it makes no entry; a repeated header adds to its earlier
        // lines.
        map[header].push_back(line);
    }
    return map;
}

std::vector<std::wstring>& SectionLines(SectionMap& map, const std::wstring& header) { return map[header]; }
