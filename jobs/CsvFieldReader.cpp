/*
 * Walks a semicolon-separated line with a single read position: each successful read parses the
 * field there and steps past its separator, so calls must follow the column order. A failed read
 * leaves both position and output untouched.
 */
#include "jobs/CsvFieldReader.hpp"

#include "platform/NumberParse.hpp"

#include <algorithm>
#include <limits>

void CsvFieldReader::Reset(std::wstring line)
{
    m_line = std::move(line);
    m_pos = 0;
}

std::size_t CsvFieldReader::FieldEnd() const
{
    const std::size_t semicolon = m_line.find(L';', m_pos);
    return semicolon == std::wstring::npos ? m_line.size() : semicolon;
}

void CsvFieldReader::MovePastField()
{
    const std::size_t end = FieldEnd();
    // For "12;7" the position goes 0, 3, 4: it lands on the next field, or stops at the line size.
    m_pos = end < m_line.size() ? end + 1 : end;
}

void CsvFieldReader::SkipField() { MovePastField(); }

bool CsvFieldReader::ReadInt(std::int32_t& out)
{
    if (m_pos >= m_line.size()) {
        return false;
    }
    const std::wstring_view field(m_line.data() + m_pos, FieldEnd() - m_pos);
    const auto value = platform::ParseInt64Prefix(field);
    std::int64_t v = value.value_or(0);
    // Thanks to the 64-bit parse, 5000000000 becomes 2147483647 here instead of wrapping in the
    // cast.
    if (v > std::numeric_limits<std::int32_t>::max()) {
        v = std::numeric_limits<std::int32_t>::max();
    } else if (v < std::numeric_limits<std::int32_t>::min()) {
        v = std::numeric_limits<std::int32_t>::min();
    }
    out = static_cast<std::int32_t>(v);
    MovePastField();
    return true;
}

bool CsvFieldReader::ReadNumber(double& out)
{
    if (m_pos >= m_line.size()) {
        return false;
    }
    const std::size_t end = FieldEnd();
    // The exchange keeps the length, so the field ends stay valid; later fields keep their commas
    // until they are read.
    for (std::size_t i = m_pos; i < end; ++i) {
        if (m_line[i] == L',') {
            m_line[i] = L'.';
        }
    }
    out = platform::ParseDoublePrefix(std::wstring_view(m_line.data() + m_pos, end - m_pos)).value_or(0.0);
    MovePastField();
    return true;
}

bool CsvFieldReader::ReadQuoted(std::wstring& out, std::size_t capacity)
{
    if (m_pos >= m_line.size() || capacity == 0) {
        return false;
    }
    const std::size_t end = FieldEnd();
    const std::size_t open = m_line.find(L'"', m_pos);
    if (open == std::wstring::npos || open >= end) {
        return false;
    }
    const std::size_t close = m_line.find(L'"', open + 1);
    if (close == std::wstring::npos || close >= end) {
        return false;
    }
    // Capacity 5 takes "abcd" from "abcdef".
    out = m_line.substr(open + 1, std::min(close - open - 1, capacity - 1));
    MovePastField();
    return true;
}
