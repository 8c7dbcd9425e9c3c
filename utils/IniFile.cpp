#include "utils/IniFile.hpp"

#include "platform/FileHandle.hpp"
#include "platform/FileReplace.hpp"
#include "platform/NumberParse.hpp"
#include "platform/WideText.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"
#include "utils/ProfileTable.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cfloat>
#include <climits>
#include <ios>
#include <mutex>

// Loops over the characters of a text, whose branches follow the characters rather than the shape
// of a document: the fuzz build gives them no coverage feedback (as the functions listed in
// tests/fuzz/coverage-ignorelist.txt), since a callback per character costs more than the loop.
#if defined(__clang__)
#define KM7_INI_CHARACTER_LOOP __attribute__((no_sanitize("coverage")))
#else
#define KM7_INI_CHARACTER_LOOP
#endif

namespace {

// A configuration file is a few kilobytes; anything far beyond that is not one.
constexpr std::uintmax_t MAX_INI_FILE_BYTES = 64u << 20;

constexpr std::wstring_view WHITE_SPACE = L" \t\r\n\v\f";

KM7_INI_CHARACTER_LOOP bool IsIniWhiteSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// Without the white space of WHITE_SPACE at both ends.
KM7_INI_CHARACTER_LOOP std::wstring_view TrimmedView(std::wstring_view s)
{
    const wchar_t* first = s.data();
    const wchar_t* last = first + s.size();
    while (first != last && IsIniWhiteSpace(*first)) {
        ++first;
    }
    while (last != first && IsIniWhiteSpace(last[-1])) {
        --last;
    }
    return {first, static_cast<size_t>(last - first)};
}

std::wstring Trimmed(std::wstring_view s) { return std::wstring(TrimmedView(s)); }

// Calls onLine(view) for the lines of a decoded text: split at every line feed, each trimmed at
// both ends (views into the text, no copies: a configuration has a thousand lines).
template <class F>
void ForEachTrimmedLine(std::wstring_view text, F&& onLine)
{
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(L'\n', pos);
        if (end == std::wstring_view::npos) {
            end = text.size();
        }
        onLine(TrimmedView(text.substr(pos, end - pos)));
        pos = end + 1;
    }
}

// "." of a regular expression matches no line terminator, so lines holding one match neither form.
KM7_INI_CHARACTER_LOOP bool HasLineTerminator(std::wstring_view s)
{
    for (const wchar_t c : s) {
        if (c == L'\r' || c == L'\n' || c == L'\u2028' || c == L'\u2029') {
            return true;
        }
    }
    return false;
}

// A whole line "[name]": the name between the first "[" and the last "]", trimmed.
bool ParseHeader(std::wstring_view line, std::wstring_view& name)
{
    if (line.size() < 2 || line.front() != L'[' || line.back() != L']' || HasLineTerminator(line)) {
        return false;
    }
    name = TrimmedView(line.substr(1, line.size() - 2));
    return true;
}

// "key=value" split at the first "=", both trimmed.
bool ParseKeyLine(std::wstring_view line, std::wstring_view& key, std::wstring_view& value)
{
    const size_t eq = line.find(L'=');
    if (eq == std::wstring_view::npos || HasLineTerminator(line)) {
        return false;
    }
    key = TrimmedView(line.substr(0, eq));
    value = TrimmedView(line.substr(eq + 1));
    return true;
}

// The bytes of the file as utils::ReadWholeFile reads them (at most MAX_INI_FILE_BYTES), into a
// buffer that may be reused. The readers of single keys read the file at every key: its path is
// converted once for a thread's run of reads of the same file, and the file is read by one
// descriptor without a stream. What the descriptor calls empty (an empty file, or no regular
// file: a device, a pipe) takes the general reader.
bool ReadIniFileBytes(const std::wstring& path, std::vector<std::uint8_t>& bytes)
{
    thread_local std::wstring lastPath;
    thread_local std::string nativePath;
    if (path != lastPath) {
        nativePath = platform::WideToUtf8(path);
        lastPath = path;
    }
    platform::FileHandle file;
    if (file.Open(nativePath, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) != 0) {
        return false;
    }
    std::uint64_t size = 0;
    if (file.Size(size) != 0 || size == 0) {
        file.Close();
        return utils::ReadWholeFile(path, bytes, MAX_INI_FILE_BYTES);
    }
    if (size > MAX_INI_FILE_BYTES) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    const int error = file.Read(bytes.data(), bytes.size(), done);
    // A file that shrank meanwhile gives what it held.
    bytes.resize(done);
    return error == 0;
}

bool ReadDecodedFile(const std::wstring& path, std::wstring& text, platform::TextEncoding* encoding)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadIniFileBytes(path, bytes)) {
        return false;
    }
    text = platform::DecodeTextFile(bytes, encoding);
    return true;
}

// Every key line of the text in document order, with the section it belongs to (views into the
// text): lines before the first header and lines with an empty key belong to none. A later
// value of the same section and key replaces the earlier.
template <class F>
void ForEachIniKey(std::wstring_view text, F&& onKey)
{
    std::wstring_view parsing;
    ForEachTrimmedLine(text, [&](std::wstring_view line) {
        std::wstring_view name;
        std::wstring_view key;
        std::wstring_view value;
        if (ParseHeader(line, name)) {
            parsing = name;
        } else if (!parsing.empty() && ParseKeyLine(line, key, value) && !key.empty()) {
            onKey(parsing, key, value);
        }
    });
}

// What a saved line can hold so that it reads back as the same pair.
const char* RefusalOf(std::wstring_view section, std::wstring_view key, std::wstring_view value)
{
    if (HasLineTerminator(section) || HasLineTerminator(key) || HasLineTerminator(value)) {
        return "line break";
    }
    if (TrimmedView(section).empty()) {
        return "empty section name";
    }
    const std::wstring_view k = TrimmedView(key);
    if (k.empty()) {
        return "empty key";
    }
    if (key.find(L'=') != std::wstring_view::npos) {
        return "\"=\" in the key";
    }
    if (k.front() == L'[') {
        return "key reads as a section header";
    }
    return nullptr;
}

}  // namespace

KM7_INI_CHARACTER_LOOP bool Utf16Less(std::wstring_view a, std::wstring_view b)
{
    // A code point above U+FFFF is a surrogate pair in UTF-16, whose first unit (D800..DBFF)
    // sorts below U+E000..U+FFFF; map each character to the unit that decides the order.
    auto firstUnit = [](wchar_t c) -> std::uint32_t {
        const auto u = static_cast<std::uint32_t>(c);
        return u > 0xFFFF ? 0xD800 + ((u - 0x10000) >> 10) : u;
    };
    const size_t n = std::min(a.size(), b.size());
    const wchar_t* pa = a.data();
    const wchar_t* pb = b.data();
    for (size_t i = 0; i < n; ++i) {
        if (pa[i] != pb[i]) {
            const std::uint32_t ua = firstUnit(pa[i]);
            const std::uint32_t ub = firstUnit(pb[i]);
            if (ua != ub) {
                return ua < ub;
            }
            // Same high surrogate: the low surrogates follow the code points' order.
            return static_cast<std::uint32_t>(pa[i]) < static_cast<std::uint32_t>(pb[i]);
        }
    }
    return a.size() < b.size();
}

// ---- IniSection ------------------------------------------------------------------------------

const std::wstring* IniSection::Find(std::wstring_view key) const
{
    const std::size_t at = m_index.Find(key, [this](std::size_t i) -> const std::wstring& { return m_entries[i].first; });
    return at == IniNameIndex::NONE ? nullptr : &m_entries[at].second;
}

std::wstring& IniSection::Get(std::wstring_view key)
{
    const auto name = [this](std::size_t i) -> const std::wstring& { return m_entries[i].first; };
    if (const std::size_t at = m_index.Find(key, name); at != IniNameIndex::NONE) {
        return m_entries[at].second;
    }
    m_entries.emplace_back(std::wstring(key), std::wstring());
    m_index.Add(name);
    return m_entries.back().second;
}

bool IniSection::Remove(std::wstring_view key)
{
    const auto name = [this](std::size_t i) -> const std::wstring& { return m_entries[i].first; };
    const std::size_t at = m_index.Find(key, name);
    if (at == IniNameIndex::NONE) {
        return false;
    }
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(at));
    m_index.Rebuild(m_entries.size(), name);
    return true;
}

// ---- IniFile ---------------------------------------------------------------------------------

IniFile::IniFile(const std::wstring& path, KeyOrder keyOrder) : m_path(path), m_keyOrder(keyOrder) { Load(); }

IniFile::~IniFile() { Save(); }

void IniFile::Load()
{
    if (!Tools::FileTimeChanged(m_path, m_loadedTime)) {
        return;
    }
    std::wstring text;
    if (ReadDecodedFile(m_path, text, nullptr)) {
        // The section of the previous key line, while the next ones stay in it.
        std::wstring_view lastName;
        IniSection* last = nullptr;
        ForEachIniKey(text, [&](std::wstring_view section, std::wstring_view key, std::wstring_view value) {
            if (last == nullptr || section != lastName) {
                last = &GetSection(section);
                lastName = section;
            }
            last->Get(key).assign(value);
        });
    }
    m_modified = false;
}

namespace {

// The document's text as it is written, in pieces: put(view) for each in order.
template <class Put>
void IniPutText(const std::vector<std::pair<std::wstring, IniSection>>& sections, IniFile::KeyOrder keyOrder, Put&& put)
{
    const auto line = [&put](const IniSection::Entry& entry) {
        put(entry.first);
        put(L"=");
        put(entry.second);
        put(L"\r\n");
    };
    const auto before = [](const IniSection::Entry* a, const IniSection::Entry* b) { return Utf16Less(a->first, b->first); };
    std::vector<const IniSection::Entry*> sorted;
    for (const auto& [name, section] : sections) {
        put(L"[");
        put(name);
        put(L"]\r\n");
        if (keyOrder == IniFile::KeyOrder::AsInserted) {
            for (const auto& entry : section.Entries()) {
                line(entry);
            }
            continue;
        }
        sorted.clear();
        for (const auto& entry : section.Entries()) {
            sorted.push_back(&entry);
        }
        // A section read from a saved file is in order already: checked in one pass.
        if (!std::is_sorted(sorted.begin(), sorted.end(), before)) {
            std::sort(sorted.begin(), sorted.end(), before);
        }
        for (const IniSection::Entry* entry : sorted) {
            line(*entry);
        }
    }
}

// The characters of the document's text (those of its pieces, without sorting).
std::size_t IniTextSize(const std::vector<std::pair<std::wstring, IniSection>>& sections)
{
    std::size_t size = 0;
    for (const auto& [name, section] : sections) {
        size += name.size() + 4;
        for (const auto& [key, value] : section.Entries()) {
            size += key.size() + value.size() + 3;
        }
    }
    return size;
}

// Appends the piece as UTF-16LE units (a lone surrogate as U+FFFD) at `next`; false, having
// written part of it, at a character beyond U+FFFF, which takes two units.
KM7_INI_CHARACTER_LOOP bool IniPutUtf16Le(std::uint8_t*& next, std::wstring_view piece)
{
    std::uint8_t* out = next;
    for (const wchar_t wc : piece) {
        auto c = static_cast<std::uint32_t>(wc);
        if (c >= 0xD800) {
            if (c > 0xFFFF) {
                return false;
            }
            if (c <= 0xDFFF) {
                c = 0xFFFD;
            }
        }
        out[0] = static_cast<std::uint8_t>(c & 0xFF);
        out[1] = static_cast<std::uint8_t>(c >> 8);
        out += 2;
    }
    next = out;
    return true;
}

}  // namespace

std::wstring IniFile::ToText() const
{
    std::wstring text;
    text.reserve(IniTextSize(m_sections));
    IniPutText(m_sections, m_keyOrder, [&text](std::wstring_view piece) { text += piece; });
    return text;
}

bool IniFile::Save()
{
    if (!m_modified) {
        return true;
    }
    // The bytes as platform::WideToUtf16LeBytes(ToText(), true) gives them, written in one pass
    // into a buffer of their size; a character beyond U+FFFF (two units) takes that way.
    std::vector<std::uint8_t> bytes(2 + 2 * IniTextSize(m_sections));
    bytes[0] = 0xFF;
    bytes[1] = 0xFE;
    std::uint8_t* next = bytes.data() + 2;
    bool oneUnitEach = true;
    IniPutText(m_sections, m_keyOrder, [&](std::wstring_view piece) {
        oneUnitEach = oneUnitEach && IniPutUtf16Le(next, piece);
    });
    if (!oneUnitEach) {
        bytes = platform::WideToUtf16LeBytes(ToText(), true);
    }
    const std::error_code ec = platform::ReplaceFileContents(platform::WideToUtf8(m_path), bytes, m_keepBackup);
    if (ec) {
        appLog.WriteFormatted(0, L"IniFile::Save: %s not saved (%hs)", m_path, ec.message());
        return false;
    }
    m_modified = false;
    return true;
}

void IniFile::RemoveKey(std::wstring_view section, std::wstring_view key)
{
    const std::size_t at = m_sectionIndex.Find(section, SectionName());
    if (at != IniNameIndex::NONE && m_sections[at].second.Remove(key)) {
        m_modified = true;
    }
}

void IniFile::RemoveSection(std::wstring_view name)
{
    const std::size_t at = m_sectionIndex.Find(name, SectionName());
    if (at == IniNameIndex::NONE) {
        return;
    }
    m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(at));
    m_sectionIndex.Rebuild(m_sections.size(), SectionName());
    m_modified = true;
}

IniSection& IniFile::GetSection(std::wstring_view name)
{
    if (const std::size_t at = m_sectionIndex.Find(name, SectionName()); at != IniNameIndex::NONE) {
        return m_sections[at].second;
    }
    m_sections.emplace_back(std::wstring(name), IniSection());
    m_sectionIndex.Add(SectionName());
    return m_sections.back().second;
}

const IniSection* IniFile::FindSection(std::wstring_view name) const
{
    const std::size_t at = m_sectionIndex.Find(name, SectionName());
    return at == IniNameIndex::NONE ? nullptr : &m_sections[at].second;
}

const std::wstring* IniFile::FindValue(std::wstring_view section, std::wstring_view key) const
{
    const IniSection* found = FindSection(section);
    return found != nullptr ? found->Find(key) : nullptr;
}

std::wstring IniFile::GetValue(std::wstring_view section, std::wstring_view key, const std::wstring& defaultValue) const
{
    const std::wstring* value = FindValue(section, key);
    return value != nullptr ? *value : defaultValue;
}

bool IniFile::SetValue(std::wstring_view section, std::wstring_view key, std::wstring_view value)
{
    if (const char* refusal = RefusalOf(section, key, value)) {
        appLog.WriteFormatted(0, L"IniFile::SetValue: [%s] %s not stored (%hs)", std::wstring(section),
                              std::wstring(key), refusal);
        return false;
    }
    std::wstring& stored = GetSection(section).Get(key);
    if (stored != value) {
        stored.assign(value);
        m_modified = true;
    }
    return true;
}

void IniFile::Read(const std::wstring& key, std::wstring& value) const
{
    value = GetValue(m_currentSection, key, value);
}

void IniFile::Write(const std::wstring& key, const std::wstring& value) { SetValue(m_currentSection, key, value); }

void IniFile::LogRefusedParam(const std::wstring& name, const char* what)
{
    appLog.WriteFormatted(1, L"IniFile::ReadParam: %s: %hs", name, what);
}

// ---- profile strings -------------------------------------------------------------------------

namespace {

constexpr size_t PROFILE_BUFFER_CHARS = 1024;

// The raw lines of a profile file (line ends removed, nothing trimmed).
std::vector<std::wstring> RawLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(L'\n', pos);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        std::wstring line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == L'\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

// Finds the section's header line and, within the section, the key's line (npos when missing);
// `sectionEnd` is the line after the section's last non-blank line.
struct ProfilePlace {
    size_t header = std::wstring::npos;
    size_t keyLine = std::wstring::npos;
    size_t sectionEnd = 0;
};

// Looks at views of the lines: a writer of many keys calls this once per key over every line.
ProfilePlace FindProfileKey(const std::vector<std::wstring>& lines, const std::wstring& section, const std::wstring& key)
{
    ProfilePlace place;
    bool inSection = false;
    const std::wstring_view wanted = TrimmedView(key);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::wstring_view line = TrimmedView(lines[i]);
        if (!line.empty() && line.front() == L'[') {
            const size_t close = line.find(L']');
            if (inSection) {
                break;
            }
            const std::wstring_view name = TrimmedView(line.substr(1, close == std::wstring_view::npos ? close : close - 1));
            inSection = platform::EqualsAsciiNoCase(name, section);
            if (inSection) {
                place.header = i;
                place.sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection || line.empty()) {
            continue;
        }
        place.sectionEnd = i + 1;
        if (place.keyLine != std::wstring::npos || line.front() == L';') {
            continue;
        }
        // A key line as ParseKeyLine reads it: the trimmed text before the first "=".
        const size_t eq = line.find(L'=');
        if (eq != std::wstring_view::npos && !HasLineTerminator(line) &&
            platform::EqualsAsciiNoCase(TrimmedView(line.substr(0, eq)), wanted)) {
            place.keyLine = i;
        }
    }
    return place;
}

std::wstring_view Unquoted(std::wstring_view value)
{
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

std::vector<std::uint8_t> EncodeLike(const std::wstring& text, platform::TextEncoding encoding)
{
    switch (encoding) {
    case platform::TextEncoding::Utf16Be: {
        const std::u16string units = platform::WideToUtf16(text);
        std::vector<std::uint8_t> bytes{0xFE, 0xFF};
        for (const char16_t u : units) {
            bytes.push_back(static_cast<std::uint8_t>(u >> 8));
            bytes.push_back(static_cast<std::uint8_t>(u));
        }
        return bytes;
    }
    case platform::TextEncoding::Utf8:
    case platform::TextEncoding::Utf8Bom: {
        const std::string utf8 = platform::WideToUtf8(text);
        std::vector<std::uint8_t> bytes;
        if (encoding == platform::TextEncoding::Utf8Bom) {
            bytes = {0xEF, 0xBB, 0xBF};
        }
        bytes.insert(bytes.end(), utf8.begin(), utf8.end());
        return bytes;
    }
    case platform::TextEncoding::Ansi:
        if (const auto ansi = platform::WideToCodePage(text, platform::CP_ACP)) {
            return {ansi->begin(), ansi->end()};
        }
        // A character the ANSI page lacks: UTF-8 keeps it and still reads back.
        return EncodeLike(text, platform::TextEncoding::Utf8);
    case platform::TextEncoding::Utf16Le:
        break;
    }
    return platform::WideToUtf16LeBytes(text, true);
}

}  // namespace

std::wstring ReadProfileString(const std::wstring& section, const std::wstring& key, const std::wstring& defaultValue,
                               const std::wstring& file)
{
    std::wstring result = defaultValue;
    std::wstring text;
    if (ReadDecodedFile(file, text, nullptr)) {
        const std::vector<std::wstring> lines = RawLines(text);
        const ProfilePlace place = FindProfileKey(lines, Trimmed(section), key);
        std::wstring_view k;
        std::wstring_view v;
        if (place.keyLine != std::wstring::npos && ParseKeyLine(TrimmedView(lines[place.keyLine]), k, v)) {
            result = Unquoted(v);
        }
    }
    if (result.size() > PROFILE_BUFFER_CHARS - 1) {
        result.resize(PROFILE_BUFFER_CHARS - 1);
    }
    return result;
}

// ---- tables read once ------------------------------------------------------------------------

namespace {

// As platform::AsciiToLower: A..Z only.
KM7_INI_CHARACTER_LOOP wchar_t IniAsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }

std::wstring FoldedName(std::wstring_view name)
{
    std::wstring folded = Trimmed(name);
    for (wchar_t& c : folded) {
        c = IniAsciiLower(c);
    }
    return folded;
}

}  // namespace

KM7_INI_CHARACTER_LOOP std::size_t ProfileTable::FoldedHash::operator()(std::wstring_view name) const
{
    // FNV-1a over the characters in lower-case ASCII: a name and its folded form hash alike.
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : name) {
        hash = (hash ^ static_cast<std::uint32_t>(IniAsciiLower(c))) * 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

KM7_INI_CHARACTER_LOOP bool ProfileTable::FoldedEqual::operator()(std::wstring_view a, std::wstring_view b) const
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (IniAsciiLower(a.data()[i]) != IniAsciiLower(b.data()[i])) {
            return false;
        }
    }
    return true;
}

namespace {

// The parsed tables of ProfileTable by path, kept with the bytes they came from.
struct KeptProfileTables {
    // A process reads a handful of configuration files; more than this are not kept.
    static constexpr std::size_t MAX_FILES = 32;
    std::mutex mutex;
    std::unordered_map<std::wstring, std::pair<std::vector<std::uint8_t>, std::shared_ptr<const void>>> files;
};

KeptProfileTables& TheKeptProfileTables()
{
    static KeptProfileTables tables;
    return tables;
}

}  // namespace

ProfileTable::ProfileTable(const std::wstring& file)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadIniFileBytes(file, bytes)) {
        return;
    }
    m_read = true;
    KeptProfileTables& kept = TheKeptProfileTables();
    {
        const std::lock_guard<std::mutex> lock(kept.mutex);
        const auto it = kept.files.find(file);
        if (it != kept.files.end() && it->second.first == bytes) {
            m_sections = std::static_pointer_cast<const Sections>(it->second.second);
            return;
        }
    }
    m_sections = Parse(platform::DecodeTextFile(bytes));
    const std::lock_guard<std::mutex> lock(kept.mutex);
    if (kept.files.size() >= KeptProfileTables::MAX_FILES && kept.files.count(file) == 0) {
        kept.files.clear();
    }
    kept.files.insert_or_assign(file, std::make_pair(std::move(bytes), std::shared_ptr<const void>(m_sections)));
}

ProfileTable ProfileTable::FromText(const std::wstring& text)
{
    ProfileTable table;
    table.m_read = true;
    table.m_sections = Parse(text);
    return table;
}

std::shared_ptr<const ProfileTable::Sections> ProfileTable::Parse(std::wstring_view text)
{
    auto sections = std::make_shared<Sections>();
    // The same walk as FindProfileKey, for every section and key at once, over views of the text.
    Keys* section = nullptr;
    std::wstring_view k;
    std::wstring_view v;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find(L'\n', pos);
        if (end == std::wstring_view::npos) {
            end = text.size();
        }
        // Trimming takes the CR of a CR LF with the other white space.
        const std::wstring_view line = TrimmedView(text.substr(pos, end - pos));
        pos = end + 1;
        if (!line.empty() && line.front() == L'[') {
            const size_t close = line.find(L']');
            const std::wstring_view name =
                TrimmedView(line.substr(1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1));
            // Only the first header of a name opens its section.
            if (sections->find(name) != sections->end()) {
                section = nullptr;
            } else {
                section = &sections->try_emplace(FoldedName(name)).first->second;
            }
            continue;
        }
        if (section == nullptr || line.empty() || line.front() == L';' || !ParseKeyLine(line, k, v)) {
            continue;
        }
        if (section->find(k) == section->end()) {
            section->try_emplace(FoldedName(k), Unquoted(v));
        }
    }
    return sections;
}

std::wstring ProfileTable::Read(const std::wstring& section, const std::wstring& key,
                                const std::wstring& defaultValue) const
{
    // Looked up by the trimmed names as they stand: the table's hash and comparison fold case.
    const std::wstring* found = &defaultValue;
    if (m_sections != nullptr) {
        if (const auto s = m_sections->find(TrimmedView(section)); s != m_sections->end()) {
            if (const auto k = s->second.find(TrimmedView(key)); k != s->second.end()) {
                found = &k->second;
            }
        }
    }
    return std::wstring(std::wstring_view(*found).substr(0, PROFILE_BUFFER_CHARS - 1));
}

namespace {

// The documents of IniFile::Load by section and key, kept with the bytes they came from.
struct KeptIniTable {
    std::vector<std::uint8_t> bytes;
    bool read = false;
    using Keys = std::unordered_map<std::wstring, std::wstring, IniNameHash, std::equal_to<>>;
    std::unordered_map<std::wstring, Keys, IniNameHash, std::equal_to<>> sections;
};

struct KeptIniTables {
    // A process reads a handful of configuration files; more than this are not kept.
    static constexpr std::size_t MAX_FILES = 32;
    std::mutex mutex;
    std::unordered_map<std::wstring, KeptIniTable> files;
};

KeptIniTables& TheKeptIniTables()
{
    static KeptIniTables tables;
    return tables;
}

}  // namespace

std::wstring ReadIniValue(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                          const std::wstring& defaultValue)
{
    // Read into a buffer kept per thread: most reads find the bytes of the kept table again, and
    // a buffer made for each would be allocated and cleared for every key read.
    thread_local std::vector<std::uint8_t> bytes;
    const bool read = ReadIniFileBytes(file, bytes);
    if (!read) {
        bytes.clear();
    }
    KeptIniTables& kept = TheKeptIniTables();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    auto it = kept.files.find(file);
    if (it == kept.files.end() || it->second.read != read || it->second.bytes != bytes) {
        if (it == kept.files.end() && kept.files.size() >= KeptIniTables::MAX_FILES) {
            kept.files.clear();
        }
        KeptIniTable table;
        table.read = read;
        if (read) {
            ForEachIniKey(platform::DecodeTextFile(bytes, nullptr),
                          [&table](std::wstring_view s, std::wstring_view k, std::wstring_view v) {
                              auto section = table.sections.find(s);
                              if (section == table.sections.end()) {
                                  section = table.sections.try_emplace(std::wstring(s)).first;
                              }
                              if (const auto found = section->second.find(k); found != section->second.end()) {
                                  found->second.assign(v);
                              } else {
                                  section->second.try_emplace(std::wstring(k), v);
                              }
                          });
        }
        table.bytes = bytes;
        it = kept.files.insert_or_assign(file, std::move(table)).first;
    }
    const auto s = it->second.sections.find(section);
    if (s == it->second.sections.end()) {
        return defaultValue;
    }
    const auto k = s->second.find(key);
    return k != s->second.end() ? k->second : defaultValue;
}

void ForgetIniTables()
{
    {
        KeptIniTables& kept = TheKeptIniTables();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        kept.files.clear();
    }
    KeptProfileTables& kept = TheKeptProfileTables();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    kept.files.clear();
}

int WriteProfileString(const std::wstring& section, const std::wstring& key, const std::wstring& value,
                       const std::wstring& file)
{
    return WriteProfileStrings({ProfileEntry{section, key, value}}, file);
}

int WriteProfileStrings(const std::vector<ProfileEntry>& entries, const std::wstring& file)
{
    bool all = true;
    std::vector<const ProfileEntry*> accepted;
    for (const ProfileEntry& entry : entries) {
        if (const char* refusal = RefusalOf(entry.section, entry.key, entry.value)) {
            appLog.WriteFormatted(0, L"WriteProfileString: [%s] %s not written to %s (%hs)", entry.section, entry.key,
                                  file, refusal);
            all = false;
        } else {
            accepted.push_back(&entry);
        }
    }
    if (accepted.empty()) {
        return 0;
    }
    std::wstring text;
    // A new file is written as UTF-16 like the configuration; an existing one keeps its encoding.
    platform::TextEncoding encoding = platform::TextEncoding::Utf16Le;
    std::error_code ec;
    if (std::filesystem::exists(platform::WideToUtf8(file), ec) && !ReadDecodedFile(file, text, &encoding)) {
        appLog.WriteFormatted(0, L"WriteProfileString: %s cannot be read", file);
        return 0;
    }
    std::vector<std::wstring> lines = RawLines(text);
    for (const ProfileEntry* entry : accepted) {
        const ProfilePlace place = FindProfileKey(lines, Trimmed(entry->section), entry->key);
        const std::wstring keyLine = Trimmed(entry->key) + L'=' + entry->value;
        if (place.keyLine != std::wstring::npos) {
            lines[place.keyLine] = keyLine;
        } else if (place.header != std::wstring::npos) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.sectionEnd), keyLine);
        } else {
            lines.push_back(L'[' + Trimmed(entry->section) + L']');
            lines.push_back(keyLine);
        }
    }
    std::wstring out;
    for (const std::wstring& line : lines) {
        out += line + L"\r\n";
    }
    ec = platform::ReplaceFileContents(platform::WideToUtf8(file), EncodeLike(out, encoding));
    if (ec) {
        appLog.WriteFormatted(0, L"WriteProfileString: %s not written (%hs)", file, ec.message());
        return 0;
    }
    return all ? 1 : 0;
}

// ---- number texts ----------------------------------------------------------------------------

namespace {

// "%.*f" in the "C" conventions, then trailing zeros and a trailing point cut.
std::string FixedTrimmed(double value, int decimals)
{
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string s(buffer, r.ptr);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    return s == "-0" ? "0" : s;
}

[[noreturn]] void ThrowFailbit() { throw std::ios_base::failure("ios_base::failbit set"); }

// The characters a wide stream would take for a decimal number: sign, digits, point, digits,
// exponent with digits. Zero when it does not begin with a number.
size_t NumberPrefixLength(const std::wstring& text, size_t start, bool allowFraction)
{
    size_t i = start;
    auto digits = [&] {
        const size_t from = i;
        while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
            ++i;
        }
        return i - from;
    };
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        ++i;
    }
    size_t count = digits();
    if (allowFraction && i < text.size() && text[i] == L'.') {
        ++i;
        count += digits();
    }
    if (count == 0) {
        return 0;
    }
    if (allowFraction && i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        const size_t mark = i;
        ++i;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
            ++i;
        }
        if (digits() == 0) {
            i = mark;
        }
    }
    return i - start;
}

}  // namespace

std::wstring DoubleToText3(double number)
{
    // The no-value marker and what cannot be printed as a number.
    if (std::fabs(number) >= DBL_MAX || std::fabs(number) == FLT_MAX || std::isnan(number)) {
        return L"-";
    }
    if (number == 0.0) {
        return L"0";
    }
    constexpr int digits = 3;
    int exponent = static_cast<int>(std::floor(std::log10(std::fabs(number))));
    if (exponent >= -3 && exponent <= 6) {
        return platform::Utf8ToWide(FixedTrimmed(number, std::max(0, digits - 1 - exponent)));
    }
    // Engineering form: an exponent that is a multiple of 3 and a mantissa of 1 to 999.
    int exponent3 = static_cast<int>(std::floor(exponent / 3.0)) * 3;
    double mantissa = number / std::pow(10.0, exponent3);
    int decimals = std::max(0, digits - 1 - (exponent - exponent3));
    std::string text = FixedTrimmed(mantissa, decimals);
    if (std::fabs(std::stod(text)) >= 1000.0) {
        exponent3 += 3;
        mantissa /= 1000.0;
        decimals = digits - 1;
        text = FixedTrimmed(mantissa, decimals);
    }
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%+03d", exponent3);
    return platform::Utf8ToWide(text + exp);
}

std::wstring IntToStreamText(int number) { return std::to_wstring(number); }

double TextToDouble(const std::wstring& text)
{
    const size_t start = text.find_first_not_of(WHITE_SPACE);
    const size_t n = start == std::wstring::npos ? 0 : NumberPrefixLength(text, start, true);
    if (n == 0) {
        ThrowFailbit();
    }
    const auto value = platform::ParseDoubleExact(text.substr(start, n));
    if (!value || !std::isfinite(*value)) {
        ThrowFailbit();
    }
    return *value;
}

int TextToInt(const std::wstring& text)
{
    const size_t start = text.find_first_not_of(WHITE_SPACE);
    const size_t n = start == std::wstring::npos ? 0 : NumberPrefixLength(text, start, false);
    if (n == 0) {
        ThrowFailbit();
    }
    const auto value = platform::ParseInt64Exact(text.substr(start, n));
    if (!value || *value < INT_MIN || *value > INT_MAX) {
        ThrowFailbit();
    }
    return static_cast<int>(*value);
}

#undef KM7_INI_CHARACTER_LOOP
