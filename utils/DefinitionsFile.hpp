#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Loading and saving of a definitions list kept in one binary file (the analyser's overall-value
// definitions), with a progress line in the log, a crash-safe replacement and recovery from
// "path.backup" when the file is missing or damaged. Failures are shown to the user; nothing throws.

struct DefinitionsFileIo {
    // Reads the file's bytes into the list. The list changes only when all of it read: a damaged
    // file leaves it as it was. Returns a file error code (0 = read).
    std::function<int(std::span<const std::uint8_t> bytes)> read;
    // The list's bytes; a file error code.
    std::function<int(std::vector<std::uint8_t>& bytes)> write;
    // Shows a message box with a heading and a message; unset, the message is only logged.
    std::function<void(const std::wstring& heading, const std::wstring& message)> showMessage;
};

// Builds the reading and writing of a list type: `decode` fills a fresh list, which replaces the
// caller's list only when it returns 0.
template <class List>
DefinitionsFileIo MakeDefinitionsFileIo(List& list, std::function<int(List&, std::span<const std::uint8_t>)> decode,
                                        std::function<int(const List&, std::vector<std::uint8_t>&)> encode)
{
    DefinitionsFileIo io;
    io.read = [&list, decode = std::move(decode)](std::span<const std::uint8_t> bytes) {
        List fresh;
        const int code = decode(fresh, bytes);
        if (code == 0) {
            list = std::move(fresh);
        }
        return code;
    };
    io.write = [&list, encode = std::move(encode)](std::vector<std::uint8_t>& bytes) { return encode(list, bytes); };
    return io;
}

// True when the list was read from the file or from its backup. A backup that loads takes the
// file's name; the damaged file is kept as "path.damaged".
bool LoadDefinitionsFile(const DefinitionsFileIo& io, const std::wstring& path, const std::wstring& listName,
                         bool tryBackup, bool isBackup = false);
// Writes through "path.tmp"; with keepBackup the old file is "path.backup" until the new one is
// in place. True when saved.
bool SaveDefinitionsFile(const DefinitionsFileIo& io, const std::wstring& path, const std::wstring& listName,
                         bool keepBackup);
