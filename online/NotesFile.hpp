#pragma once

#include "utils/NoteEntry.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The notes file of a project item: dated text notes kept as JSON {"notes": [{"time":
// "YYYY-MM-DD-hh-mm-ss", "text": ...}, ...]}; older files are UTF-16LE text (with FF FE) in which
// a line holding a date and time starts the next note. Reading never throws.

class NotesReader {
public:
    static constexpr std::int32_t ERROR_NONE = 0;
    static constexpr std::int32_t ERROR_FILE = 1;
    static constexpr std::int32_t ERROR_JSON = 2;
    // Notes files are small; a larger file is refused as a file error.
    static constexpr std::uint64_t MAX_FILE_BYTES = 16u << 20;

    // Appends the notes of the file; false with the error kind set (the list keeps what was read).
    bool ReadNotes(const std::wstring& path, std::vector<NoteEntry>& notes);
    // The same over bytes already read.
    bool ParseNotes(const std::string& bytes, std::vector<NoteEntry>& notes);
    std::int32_t ErrorKind() const { return m_errorKind; }
    std::string ErrorText() const;

private:
    std::string m_errorText;
    std::int32_t m_errorKind = ERROR_NONE;
    int m_errno = 0;
};

// The date and time of a line of the old text form, in one of its three forms
// ("d.m.y h:m:s", "y/m/d h:m:s", "m/d/y h:m:s a.m.|p.m."); false for any other line.
bool ParseNoteDateLine(const std::string& line, NoteEntry& time);
