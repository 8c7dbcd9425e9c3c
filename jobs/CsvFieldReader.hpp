#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reader over one wide text line whose fields are separated by ";". Each read takes the field at
// the read position and moves past the next ";" (or to the line end); every read fails only
// when the position is already at the line end, so a missing field is told from an empty one.
class CsvFieldReader {
public:
    // The line is copied: number reads turn "," into "." in it.
    void Reset(std::wstring line);

    // The leading decimal integer of the field (white space, sign, digits); 0 when the field
    // does not start with one; a value beyond 32 bits is clamped.
    bool ReadInt(std::int32_t& out);
    // The leading real number of the field after every "," of the field became "."; 0 when the
    // field does not start with one.
    bool ReadNumber(double& out);
    // The text between the first two double quotes of the field, at most capacity − 1
    // characters. False when the field holds no pair of quotes.
    bool ReadQuoted(std::wstring& out, std::size_t capacity);
    void SkipField();

    const std::wstring& Line() const { return m_line; }

private:
    std::size_t FieldEnd() const;
    void MovePastField();

    std::wstring m_line;
    std::size_t m_pos = 0;
};
