/*
 * Reads and writes the notes of a project item. ReadNotes loads the whole file and hands the bytes
 * to ParseNotes, which looks at the first two bytes to choose between the old UTF-16 text and
 * JSON. The old text is split into notes by ParseNoteDateLine, which tries its three date forms on
 * a LineScanner. NotesWriter produces JSON only, so an old file changes its form when it is saved
 * again. Both classes keep the kind of their last error for ErrorText.
 */
#include "online/NotesFile.hpp"

#include "platform/FileReplace.hpp"
#include "platform/WideText.hpp"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// The time text "Y-M-D-h-m-s"; missing trailing parts keep their defaults.
void ParseTimeText(const std::string& text, NoteEntry& entry)
{
    // The order of the fields is the order of the parts in the text. "2024-03-07" sets year, month
    // and day; after the last part `at` lies beyond the end and the loop stops, so the clock
    // fields stay as they were.
    std::int32_t* fields[] = {&entry.year, &entry.month, &entry.day, &entry.hour, &entry.minute, &entry.second};
    std::size_t at = 0;
    for (std::int32_t* field : fields) {
        if (at > text.size()) {
            break;
        }
        std::size_t end = text.find('-', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string part = text.substr(at, end - at);
        long value = 0;
        bool digits = false;
        for (char c : part) {
            // Reading a part stops at its first other character, so "07x" gives 7. The limit is
            // tested before the multiplication, which keeps the value at 1000000009 or less and so
            // within 32 bits.
            if (c < '0' || c > '9' || value > 100000000) {
                break;
            }
            value = value * 10 + (c - '0');
            digits = true;
        }
        // An empty part, or one that starts with another character, leaves the default of its
        // field untouched.
        if (digits) {
            *field = static_cast<std::int32_t>(value);
        }
        at = end + 1;
    }
}

std::string ValueText(const Json::Value& value)
{
    if (value.isNull()) {
        return {};
    }
    // asString throws for arrays and objects; the placeholder keeps the note and its time.
    if (value.isArray() || value.isObject()) {
        return "???";
    }
    return value.asString();
}

// Reads numbers and separators from a line in the manner of a text stream: leading blanks are
// skipped before each number.
class LineScanner {
public:
    explicit LineScanner(const std::string& line) : m_text(line + " ") {}
    // Accepts an optional sign directly before the digits. On failure `out` is unchanged, but the
    // position may already have moved, so a caller that tries another form needs a new scanner.
    bool Number(std::int32_t& out)
    {
        SkipBlanks();
        std::size_t start = m_at;
        if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) {
            ++m_at;
        }
        long long value = 0;
        std::size_t digits = 0;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            // No more digits are added from 1000000000 on, so a long run of digits cannot
            // overflow; the rest is still consumed. The test below then refuses values above the
            // 32-bit range, such as 2147483648.
            if (value < 1000000000LL) {
                value = value * 10 + (m_text[m_at] - '0');
            }
            ++m_at;
            ++digits;
        }
        if (digits == 0 || value > 2147483647LL) {
            return false;
        }
        out = static_cast<std::int32_t>(m_text[start] == '-' ? -value : value);
        return true;
    }
    bool Char(char c)
    {
        SkipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool Word(std::string& out)
    {
        SkipBlanks();
        const std::size_t start = m_at;
        while (m_at < m_text.size() && m_text[m_at] != ' ' && m_text[m_at] != '\t') {
            ++m_at;
        }
        out = m_text.substr(start, m_at - start);
        return !out.empty();
    }

private:
    void SkipBlanks()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t')) {
            ++m_at;
        }
    }
    std::string m_text;
    std::size_t m_at = 0;
};

bool ParseClock(LineScanner& scan, NoteEntry& time)
{
    return scan.Number(time.hour) && scan.Char(':') && scan.Number(time.minute) && scan.Char(':') &&
           scan.Number(time.second);
}

}  // namespace

// Each form starts with a fresh entry and scanner, so a half-matched form leaves nothing behind,
// and `time` is written only on success. The first two forms ignore what follows the seconds.
bool ParseNoteDateLine(const std::string& line, NoteEntry& time)
{
    {
        NoteEntry t;
        LineScanner scan(line);
        if (scan.Number(t.day) && scan.Char('.') && scan.Number(t.month) && scan.Char('.') && scan.Number(t.year) &&
            ParseClock(scan, t)) {
            time = t;
            return true;
        }
    }
    {
        NoteEntry t;
        LineScanner scan(line);
        // The year test separates this form from the month-first one. "3/7/2024 2:05:09 p.m." also
        // scans here, as year 3, month 7, day 2024; because 3 is not above 1600 it goes on to the
        // last form, which reads 7 March 2024, 14:05:09.
        if (scan.Number(t.year) && scan.Char('/') && scan.Number(t.month) && scan.Char('/') && scan.Number(t.day) &&
            ParseClock(scan, t) && t.year > 1600) {
            time = t;
            return true;
        }
    }
    NoteEntry t;
    LineScanner scan(line);
    std::string word;
    // This form needs a word after the clock, though only "p.m." changes the hour.
    if (scan.Number(t.month) && scan.Char('/') && scan.Number(t.day) && scan.Char('/') && scan.Number(t.year) &&
        ParseClock(scan, t) && scan.Word(word) && t.year > 1600) {
        if (word == "p.m.") {
            t.hour += 12;
        }
        time = t;
        return true;
    }
    return false;
}

bool NotesReader::ReadNotes(const std::wstring& path, std::vector<NoteEntry>& notes)
{
    std::ifstream file(platform::WideToUtf8(path), std::ios::binary);
    if (!file) {
        // errno is saved at once, since later library calls may overwrite it before ErrorText
        // turns it into words.
        m_errno = errno;
        m_errorKind = ERROR_FILE;
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    file.seekg(0, std::ios::beg);
    // The size is checked before the memory is taken, so a huge file costs no allocation. A file
    // that is too large gets EFBIG, as no system call has failed.
    if (length < 0 || static_cast<std::uint64_t>(length) > MAX_FILE_BYTES || !file) {
        m_errno = length < 0 ? errno : EFBIG;
        m_errorKind = ERROR_FILE;
        return false;
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (length > 0 && !file.read(bytes.data(), length)) {
        m_errno = errno;
        m_errorKind = ERROR_FILE;
        return false;
    }
    return ParseNotes(bytes, notes);
}

bool NotesReader::ParseNotes(const std::string& bytes, std::vector<NoteEntry>& notes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units;
        units.reserve((bytes.size() - 2) / 2);
        // Pairs the bytes low byte first, starting behind the two-byte mark; a single byte left
        // over at the end is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        const std::string text = platform::WideToUtf8(platform::Utf16ToWide(units));
        // Collects the note being read. Text before the first date line goes into it with the
        // default time and becomes a note of its own.
        NoteEntry current;
        std::size_t at = 0;
        // Lines as a text stream gives them: no empty line after a final line feed.
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            NoteEntry time;
            if (ParseNoteDateLine(line, time)) {
                // A note is stored when the next date line or the end of the text closes it. A
                // date line without text after it therefore leaves no note.
                if (!current.text.empty()) {
                    notes.push_back(current);
                }
                current = time;
                current.text.clear();
            } else if (!current.text.empty() || !line.empty()) {
                if (!current.text.empty()) {
                    current.text += '\n';
                }
                current.text += line;
            }
            if (end == text.size()) {
                break;
            }
            at = end + 1;
        }
        if (!current.text.empty()) {
            notes.push_back(current);
        }
        m_errorKind = ERROR_NONE;
        return true;
    }
    Json::CharReaderBuilder builder;
    // Lets the reader accept NaN and Infinity, which plain JSON does not know.
    builder["allowSpecialFloats"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &errors);
    } catch (const Json::Exception& error) {
        // A document nested deeper than the JSON layer's limit is thrown out, not reported.
        errors = error.what();
    }
    if (!parsed) {
        m_errorText = errors;
        m_errorKind = ERROR_JSON;
        return false;
    }
    // A root that is no object, or has no "notes" array, is not an error: the call succeeds and
    // adds no notes.
    const Json::Value list = root.isObject() ? root["notes"] : Json::Value();
    if (list.isArray()) {
        for (const Json::Value& element : list) {
            // A null element passes and becomes a note with the default time and empty text;
            // numbers, strings and arrays in the list are skipped.
            if (!element.isObject() && !element.isNull()) {
                continue;
            }
            const Json::Value time = element.isObject() ? element["time"] : Json::Value();
            // Such a time cannot be turned into text without an exception, so the element is left
            // out. A missing time is null and keeps the defaults.
            if (time.isArray() || time.isObject()) {
                continue;
            }
            NoteEntry entry;
            ParseTimeText(time.isNull() ? std::string() : time.asString(), entry);
            entry.text = ValueText(element.isObject() ? element["text"] : Json::Value());
            notes.push_back(std::move(entry));
        }
    }
    m_errorKind = ERROR_NONE;
    return true;
}

std::string NotesReader::ErrorText() const
{
    switch (m_errorKind) {
    case ERROR_FILE:
        return std::string(std::strerror(m_errno)).substr(0, 1023);
    case ERROR_JSON:
        return m_errorText;
    default:
        return "no error";
    }
}

std::string NotesWriter::Document(const std::vector<NoteEntry>& notes)
{
    Json::Value root(Json::objectValue);
    // The reference points to the array inside `root`, so the elements appended below end up in
    // the document.
    Json::Value& list = root["notes"] = Json::Value(Json::arrayValue);
    for (const NoteEntry& note : notes) {
        // Large enough for any field values: six numbers of up to 11 characters, five dashes and
        // the final zero make 72.
        char time[96];
        std::snprintf(time, sizeof time, "%04d-%02d-%02d-%02d-%02d-%02d", note.year, note.month, note.day, note.hour,
                      note.minute, note.second);
        Json::Value element(Json::objectValue);
        element["time"] = time;
        element["text"] = note.text;
        list.append(element);
    }
    const Json::StreamWriterBuilder builder;
    return Json::writeString(builder, root) + "\n";
}

bool NotesWriter::WriteNotes(const std::wstring& path, const std::vector<NoteEntry>& notes)
{
    // The complete document exists in memory before the file is touched, and it replaces the old
    // contents in a single call.
    const std::string document = Document(notes);
    const std::error_code error =
        platform::ReplaceFileContents(std::filesystem::path(platform::WideToUtf8(path)), document, false);
    if (error) {
        m_errorKind = ERROR_FILE;
        m_errorText = error.message().substr(0, 1023);
        return false;
    }
    m_errorKind = ERROR_NONE;
    m_errorText.clear();
    return true;
}

std::string NotesWriter::ErrorText() const { return m_errorKind == ERROR_FILE ? m_errorText : "no error"; }

bool NotesEqual(const std::vector<NoteEntry>& a, const std::vector<NoteEntry>& b) { return a == b; }
