#pragma once

#include <cstdint>
#include <string>

// The notes of the screens: the dated notes of a project item (a "notices" folder beside the
// item's data, one notes file per item) and the free text of a notices file. Each runs its dialog
// and writes what the user kept; a failure is shown in a message box. User-interface thread.

// The text of a notices file (UTF-16 with a byte-order mark, or the language's code page): an
// empty text deletes the file. False when the file could not be read or written.
bool EditNoticesFile(const std::wstring& path, const std::wstring& title);

// The notes of `notesFile` in `notesFolder` of the item: `changed` tells whether the file was
// written or deleted. False when reading (and the user gave up) or writing failed.
bool EditNotes(const std::wstring& itemFolder, const std::wstring& notesFolder, const std::wstring& notesFile,
               const std::wstring& title, bool& changed);

// The notes of the item `id` of a project folder ("notices/Notices_%05d.txt").
bool EditNotesOfItem(const std::wstring& itemFolder, std::uint32_t id, const std::wstring& title, bool& changed);
