#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The ready-made notes a user keeps in a text file, one note per line: "notes\notes.<language>.txt"
// on the instrument disc in UTF-8, else the user notices file of the template folder in the code
// page of the language. Reading never throws; a missing, unreadable or oversized file gives none.
namespace texts {

// Larger files are not notes lists: they are not read.
inline constexpr std::size_t MAX_USER_NOTES_BYTES = 1u << 20;

// The notes of the bytes: UTF-8 (a byte-order mark skipped, invalid sequences replaced) when
// codePage is 0, else that code page; lines end at "\n" or "\r\n", each is trimmed of blanks and
// blank lines are dropped. A code page that cannot decode the bytes gives none.
std::vector<std::wstring> ParseUserNotes(std::string_view bytes, int codePage);

// The notes of one file (codePage as ParseUserNotes).
std::vector<std::wstring> ReadUserNotesFile(const std::wstring& path, int codePage);

// The disc's notes of the language when it has any (an empty discPath: no disc), else those of
// the user notices file in the code page.
std::vector<std::wstring> LoadUserNotes(const std::wstring& discPath, const std::wstring& language,
                                        const std::wstring& userNoticesFile, int codePage);

}  // namespace texts
