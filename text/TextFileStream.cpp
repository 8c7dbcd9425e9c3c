/*
 * Reads and writes whole text files through a C file handle and passes their content on as wide
 * strings. OpenRead consumes the first two bytes and records the mark; ReadAll then picks the
 * decoder by that mark, and ReadAllLines splits what ReadAll delivers. These steps share the
 * handle, path, code page, mark and last error, so ReadAll depends on the position OpenRead left.
 * The conversion function reads the old text through a short-lived stream and rewrites the file
 * once that stream is closed.
 */
#include "text/TextFileStream.hpp"

#include "platform/FileReplace.hpp"
#include "platform/WideText.hpp"
#include "utils/TextEncoding.hpp"

#include <limits>

namespace {

// Sizes are taken as signed 32-bit numbers, as the file format always was.
constexpr std::uintmax_t MAX_TEXT_FILE_BYTES = std::numeric_limits<std::int32_t>::max();

}  // namespace

TextFileStream::~TextFileStream()
{
    FileClose();
}

bool TextFileStream::FileOpen(const std::filesystem::path& path, bool forWriting)
{
    FileClose();
    m_file = std::fopen(path.c_str(), forWriting ? "wb" : "rb");
    if (m_file == nullptr) {
        m_lastError = ERROR_OPEN;
        return false;
    }
    m_path = path;
    return true;
}

void TextFileStream::FileClose()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool TextFileStream::FileRead(void* buffer, std::size_t count)
{
    if (m_file == nullptr) {
        m_lastError = ERROR_READ;
        return false;
    }
    const std::size_t got = std::fread(buffer, 1, count, m_file);
    if (got == count) {
        return true;
    }
    // A short count without a stream error means the end of the file came first. OpenRead relies
    // on this difference to accept files of zero or one byte.
    m_lastError = std::ferror(m_file) != 0 ? ERROR_READ : ERROR_SHORT_READ;
    return false;
}

bool TextFileStream::FileWrite(const void* buffer, std::size_t count)
{
    // Flushing at once lets a full disk show up here as ERROR_WRITE; FileClose ignores what fclose
    // returns.
    if (m_file == nullptr || std::fwrite(buffer, 1, count, m_file) != count || std::fflush(m_file) != 0) {
        m_lastError = ERROR_WRITE;
        return false;
    }
    return true;
}

bool TextFileStream::FileRewind()
{
    if (m_file == nullptr || std::fseek(m_file, 0, SEEK_SET) != 0) {
        m_lastError = ERROR_READ;
        return false;
    }
    return true;
}

void TextFileStream::Close()
{
    FileClose();
    m_codePage = 0;
    m_mark = 0;
}

bool TextFileStream::OpenRead(const std::filesystem::path& path, int codePage)
{
    Close();
    m_codePage = codePage;
    if (!FileOpen(path, false)) {
        m_codePage = 0;
        return false;
    }
    // A successful FileOpen leaves the last error alone, so one from an earlier use would
    // otherwise still show after a good open.
    m_lastError = ERROR_NONE;
    std::uint8_t mark[2] = {0, 0};
    if (FileRead(mark, 2)) {
        // The first byte goes low on any host: FF FE gives 0xFF | (0xFE << 8) = 0xFEFF, the
        // little-endian constant.
        m_mark = static_cast<std::uint16_t>(mark[0] | (mark[1] << 8));
    } else if (m_lastError == ERROR_SHORT_READ) {
        m_mark = 0;  // fewer than two bytes: no mark
        // ReadAll answers for an empty file with the last error, so it must be clear for that file
        // to count as read.
        m_lastError = ERROR_NONE;
    } else {
        const int error = m_lastError;
        Close();
        m_lastError = error;
        return false;
    }
    // The position stays just behind the mark, which is why ReadAll takes two bytes off the size.
    if (m_mark == MARK_LITTLE_ENDIAN || m_mark == MARK_BIG_ENDIAN) {
        return true;
    }
    m_mark = 0;
    // The bytes just read belong to the text and must be read again; fseek also clears the
    // end-of-file state a short file has set.
    if (!FileRewind()) {
        const int error = m_lastError;
        Close();
        m_lastError = error;
        return false;
    }
    return true;
}

bool TextFileStream::OpenWrite(const std::filesystem::path& path, int codePage)
{
    Close();
    m_codePage = codePage;
    m_lastError = FileOpen(path, true) ? ERROR_NONE : ERROR_OPEN;
    return m_lastError == ERROR_NONE;
}

bool TextFileStream::ReadAll(std::wstring& out)
{
    std::error_code ec;
    const std::uintmax_t size = m_file != nullptr ? std::filesystem::file_size(m_path, ec) : 0;
    if (ec) {
        m_lastError = ERROR_READ;
        return false;
    }
    if (size > MAX_TEXT_FILE_BYTES) {
        // Such a file used to read as empty with success; it is refused instead.
        m_lastError = ERROR_READ;
        return false;
    }
    if (size == 0) {
        // A closed stream arrives here too, with size 0; after a failed OpenRead the stored error
        // makes the result false.
        return m_lastError == ERROR_NONE;
    }
    if (m_mark == MARK_LITTLE_ENDIAN || m_mark == MARK_BIG_ENDIAN) {
        // Whole units only: a file of 7 bytes has 5 after the mark, which gives 2 units, and the
        // odd last byte is ignored.
        const std::size_t units = static_cast<std::size_t>((size - 2) / 2);
        std::vector<std::uint8_t> bytes(units * 2);
        if (!FileRead(bytes.data(), bytes.size())) {
            return false;
        }
        std::wstring text = platform::Utf16BytesToWide(bytes, m_mark == MARK_BIG_ENDIAN);
        const std::size_t zero = text.find(L'\0');
        if (zero != std::wstring::npos) {
            text.resize(zero);
        }
        out = std::move(text);
    } else {
        std::string bytes(static_cast<std::size_t>(size), '\0');
        if (!FileRead(bytes.data(), bytes.size())) {
            return false;
        }
        // Code page 0 means UTF-8 for text files; a page that yields nothing falls back to ANSI.
        const int page = m_codePage == 0 ? utils::CP_UTF8_PAGE : m_codePage;
        std::wstring text;
        if (utils::ToWide(bytes.c_str(), page, text)) {
            out = std::move(text);
        }
    }
    m_lastError = ERROR_NONE;
    return true;
}

bool TextFileStream::ReadAllLines(std::vector<std::wstring>& lines)
{
    std::wstring text;
    if (!ReadAll(text)) {
        return false;
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        // With no further feed, min turns npos into the text size, so start ends up past it and
        // the loop stops.
        const std::size_t feed = std::min(text.find(L'\n', start), text.size());
        // Emptiness is tested before trimming, so a line holding just a carriage return still adds
        // an entry.
        if (feed > start) {
            std::wstring line = text.substr(start, feed - start);
            utils::Trim(line);
            lines.push_back(std::move(line));
        }
        start = feed + 1;
    }
    return true;
}

bool TextFileStream::WriteText(std::wstring_view text)
{
    const std::vector<std::uint8_t> bytes = platform::WideToUtf16LeBytes(text, true);
    // For an empty text the second write has count 0 and succeeds, leaving just the mark.
    if (!FileWrite(bytes.data(), 2) || !FileWrite(bytes.data() + 2, bytes.size() - 2)) {
        return false;
    }
    m_lastError = ERROR_NONE;
    return true;
}

bool ConvertTextFileToUnicode(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        TextFileStream stream;
        return stream.OpenWrite(path, 0) && stream.WriteText({});
    }
    std::wstring text;
    {
        TextFileStream stream;
        if (!stream.OpenRead(path, 0)) {
            return false;
        }
        // Big-endian and unmarked files go on to be rewritten, the latter read as UTF-8 because of
        // code page 0. An empty file leaves the text empty and becomes the bare mark.
        if (stream.GetMark() == TextFileStream::MARK_LITTLE_ENDIAN) {
            return true;
        }
        if (!stream.ReadAll(text)) {
            return false;
        }
    }
    // Written beside and renamed into place, so a crash leaves the old or the new file whole.
    return !platform::ReplaceFileContents(path, platform::WideToUtf16LeBytes(text, true));
}
