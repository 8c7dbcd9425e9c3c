#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Whole text files whose encoding a byte-order mark tells: UTF-16LE (FF FE), UTF-16BE (FE FF), or,
// without a mark, 8-bit text in the caller's code page (0 = UTF-8). Always writes UTF-16LE with
// the mark FF FE. Used by the INI files, the notes editors and the configuration conversion.
class TextFileStream {
public:
    // File error codes this stream sets, as the stream layer numbers them.
    static constexpr int ERROR_NONE = 0;
    static constexpr int ERROR_SHORT_READ = 2;
    static constexpr int ERROR_WRITE = 24;
    static constexpr int ERROR_READ = 25;
    static constexpr int ERROR_OPEN = 26;

    static constexpr std::uint16_t MARK_LITTLE_ENDIAN = 0xFEFF;  // bytes FF FE
    static constexpr std::uint16_t MARK_BIG_ENDIAN = 0xFFFE;     // bytes FE FF

    TextFileStream() = default;
    ~TextFileStream();
    TextFileStream(const TextFileStream&) = delete;
    TextFileStream& operator=(const TextFileStream&) = delete;

    // Closes the file; code page and mark become 0, the last error stays.
    void Close();
    // Opens for reading and reads the mark; without one the first bytes belong to the text.
    bool OpenRead(const std::filesystem::path& path, int codePage);
    // Creates or truncates the file for writing.
    bool OpenWrite(const std::filesystem::path& path, int codePage);
    // The whole content as one text (up to a zero character); `out` is unchanged when the file is
    // empty or the read fails. Files of 2 GiB and more are refused with ERROR_READ.
    bool ReadAll(std::wstring& out);
    // The whole content split at line feeds (runs of them give no empty piece), each piece trimmed.
    bool ReadAllLines(std::vector<std::wstring>& lines);
    // Writes the mark FF FE and the text as UTF-16LE, line ends as they are.
    bool WriteText(std::wstring_view text);

    bool IsOpen() const { return m_file != nullptr; }
    int GetCodePage() const { return m_codePage; }
    std::uint16_t GetMark() const { return m_mark; }
    int GetLastError() const { return m_lastError; }

private:
    // The binary file operations below stand in for the stream layer's file stream.
    bool FileOpen(const std::filesystem::path& path, bool forWriting);
    void FileClose();
    bool FileRead(void* buffer, std::size_t count);  // ERROR_SHORT_READ / ERROR_READ
    bool FileWrite(const void* buffer, std::size_t count);
    bool FileRewind();

    std::FILE* m_file = nullptr;
    std::filesystem::path m_path;
    int m_codePage = 0;
    std::uint16_t m_mark = 0;
    int m_lastError = ERROR_NONE;
};

// Turns a text file into UTF-16LE with the mark FF FE (a missing file becomes exactly FF FE);
// a file that already is one is left untouched. The rewrite replaces the file crash-safe.
bool ConvertTextFileToUnicode(const std::filesystem::path& path);
