#include "text/TextSections.hpp"

#include "params/ParamText.hpp"
#include "platform/FileReplace.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"

#include <cwchar>
#include <fstream>
#include <functional>
#include <iterator>

TextSections textSections;

namespace {

// A language file is some 100 KB; anything far larger is not one and is not read into memory.
constexpr std::uintmax_t MAX_LANGUAGE_FILE_BYTES = 16u * 1024 * 1024;
constexpr std::wstring_view LINE_SPACE = L" \t\r\n\v\f";

std::wstring_view TrimView(std::wstring_view text)
{
    const auto first = text.find_first_not_of(LINE_SPACE);
    if (first == std::wstring_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(LINE_SPACE);
    return text.substr(first, last - first + 1);
}

bool KeyEquals(const wchar_t* key, std::wstring_view text)
{
    return key != nullptr && std::wstring_view(key) == text;
}

bool EntryKeyIs(const TextEntry& entry, std::wstring_view text)
{
    return entry.keyLength == text.size() && std::wstring_view(entry.key, entry.keyLength) == text;
}

// "\n" (backslash, n) in a file stands for a line break in the text, and back again. `out` is
// replaced (its buffer kept); `text` must not view it.
void DecodeLanguageLineBreaks(std::wstring& out, std::wstring_view text)
{
    // The runs between the marks whole: a language file has thousands of texts and few breaks.
    std::size_t mark = text.find(L"\\n");
    if (mark == std::wstring_view::npos) {
        out.assign(text);
        return;
    }
    out.clear();
    for (std::size_t at = 0;;) {
        out.append(text.substr(at, mark - at));
        out += L'\n';
        at = mark + 2;
        mark = text.find(L"\\n", at);
        if (mark == std::wstring_view::npos) {
            out.append(text.substr(at));
            return;
        }
    }
}

void AppendWithEncodedLineBreaks(std::wstring& out, std::wstring_view text)
{
    for (wchar_t c : text) {
        if (c == L'\n') {
            out += L"\\n";
        } else {
            out += c;
        }
    }
}

bool HasConversions(std::wstring_view text)
{
    return text.find(L'%') != std::wstring_view::npos;
}

// The leading decimal integer of a text as the C run time reads one; 0 when there is none.
int LeadingInteger(std::wstring_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])) != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > 0x7FFFFFFF) {
            return 0;  // out of range: no usable code page
        }
    }
    return static_cast<int>(negative ? -value : value);
}

bool LooksLikeUtf16Le(std::span<const std::uint8_t> bytes)
{
    // Text of a language file is mostly ASCII, whose high bytes are zero in UTF-16LE; UTF-8
    // text never holds zero bytes.
    const std::size_t probe = std::min<std::size_t>(bytes.size(), 4096);
    for (std::size_t i = 1; i < probe; i += 2) {
        if (bytes[i] == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// ---- LanguageLineReader ----------------------------------------------------------------------

LanguageLineReader::LanguageLineReader(std::wstring text) : m_text(std::move(text)) {}

bool LanguageLineReader::ReadLine(std::wstring_view& line)
{
    if (m_pos >= m_text.size()) {
        return false;
    }
    const std::size_t feed = m_text.find(L'\n', m_pos);
    const std::size_t end = feed == std::wstring::npos ? m_text.size() : feed;
    if (end - m_pos > MAX_LINE) {
        // The reader takes at most MAX_LINE characters at a time; the rest is a line of its own.
        line = std::wstring_view(m_text).substr(m_pos, MAX_LINE);
        m_pos += MAX_LINE;
        return true;
    }
    line = std::wstring_view(m_text).substr(m_pos, end - m_pos);
    m_pos = feed == std::wstring::npos ? m_text.size() : feed + 1;
    return true;
}

std::optional<std::wstring> DecodeLanguageFile(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        return platform::Utf16BytesToWide(bytes.subspan(2), false);
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        return platform::Utf16BytesToWide(bytes.subspan(2), true);
    }
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes = bytes.subspan(3);
    } else if (LooksLikeUtf16Le(bytes)) {
        return platform::Utf16BytesToWide(bytes, false);
    }
    const std::string_view narrow(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!platform::IsValidUtf8(narrow)) {
        return std::nullopt;
    }
    return platform::Utf8ToWide(narrow);
}

namespace {

std::optional<std::string> DefaultSignature(std::wstring_view defaultText)
{
    return HasConversions(defaultText) ? platform::FormatSignature(defaultText) : std::string();
}

bool IsSafeTranslationOf(const std::optional<std::string>& expected, std::wstring_view translation)
{
    if (!expected) {
        return true;  // a default such as "Pretrig [%]" is no format, so nothing formats it
    }
    const std::optional<std::string> actual =
        HasConversions(translation) ? platform::FormatSignature(translation) : std::string();
    if (!expected->empty()) {
        return actual == expected;
    }
    // The default takes no arguments: whatever uses it as a format passes none.
    return !actual || actual->empty();
}

}  // namespace

bool IsSafeTranslation(std::wstring_view defaultText, std::wstring_view translation)
{
    return IsSafeTranslationOf(DefaultSignature(defaultText), translation);
}

// ---- TextSection -----------------------------------------------------------------------------

TextSection::TextSection(const wchar_t* name) : m_name(name) {}

const TextEntry* TextSection::FindEntry(std::wstring_view key) const
{
    for (const TextEntry& entry : m_entries) {
        if (KeyEquals(entry.key, key)) {
            return &entry;
        }
    }
    return nullptr;
}

void TextSection::Add(std::wstring* target, const wchar_t* key, const wchar_t* defaultText, const wchar_t* note)
{
    if (key == nullptr || defaultText == nullptr || target == nullptr) {
        return;
    }
    for (const TextEntry& entry : m_entries) {
        if (entry.key == key || KeyEquals(entry.key, key)) {
            return;
        }
    }
    *target = defaultText;
    m_entries.push_back(TextEntry{target, key, defaultText, note, true, std::nullopt, std::wcslen(key)});
}

void TextSection::AddParam(std::wstring* target, const wchar_t* key, ParamText& shared)
{
    // English() views the ParamText's literal, so its data() is a terminated literal too.
    const std::wstring_view english = shared.English();
    if (key != nullptr && !english.empty()) {
        Add(target, key, english.data(), shared.Note());
    }
    shared.Bind(target);
}

void TextSection::ResetToDefaults()
{
    for (TextEntry& entry : m_entries) {
        *entry.target = entry.defaultText;
        entry.notTranslated = true;
    }
}

bool TextSection::HasUntranslated() const
{
    for (const TextEntry& entry : m_entries) {
        if (entry.notTranslated) {
            return true;
        }
    }
    return false;
}

bool TextSection::ReadEntries(LanguageLineReader& file)
{
    std::size_t next = 0;
    bool outOfOrder = false;
    std::wstring_view line;
    if (!file.ReadLine(line)) {
        return !m_entries.empty();
    }
    for (;;) {
        const std::wstring_view trimmed = TrimView(line);
        if (trimmed.empty()) {
            break;
        }
        const std::size_t equals = trimmed.find(L'=');
        if (equals == std::wstring_view::npos || equals == 0) {
            return true;  // not a body line: the section ends here, irregular
        }
        const std::wstring_view key = TrimView(trimmed.substr(0, equals));
        const std::wstring_view value = trimmed.substr(equals + 1);
        if (next < m_entries.size() && EntryKeyIs(m_entries[next], key)) {
            SetValue(m_entries[next], value);
            ++next;
        } else {
            outOfOrder = true;
            next = m_entries.size();
            for (std::size_t i = 0; i < m_entries.size(); ++i) {
                if (EntryKeyIs(m_entries[i], key)) {
                    SetValue(m_entries[i], value);
                    next = i + 1;
                    break;
                }
            }
        }
        if (!file.ReadLine(line)) {
            break;
        }
    }
    return outOfOrder || next != m_entries.size();
}

void TextSection::SetValue(TextEntry& entry, std::wstring_view value)
{
    std::wstring& target = *entry.target;
    std::wstring copy;
    if (std::less_equal<const wchar_t*>()(target.data(), value.data()) &&
        std::less_equal<const wchar_t*>()(value.data(), target.data() + target.size())) {
        // A value that views the text itself is decoded from a copy.
        copy.assign(value);
        value = copy;
    }
    std::wstring_view text = TrimView(value);
    const std::size_t hash = text.find(L'#');
    if (hash != std::wstring_view::npos) {
        text = TrimView(text.substr(0, hash));
    }
    bool marked = false;
    if (!text.empty() && text.front() == L'*') {
        marked = true;
        text.remove_prefix(std::min(text.find_first_not_of(L'*'), text.size()));
    }
    DecodeLanguageLineBreaks(target, text);
    if (!entry.defaultSignature) {
        entry.defaultSignature = DefaultSignature(entry.defaultText);
    }
    if (!IsSafeTranslationOf(*entry.defaultSignature, target)) {
        // Users pass the text to the formatter with the default's arguments: a changed
        // conversion would take the wrong ones, so the English text stays.
        appLog.WriteFormatted(0, L"TextSection::SetValue: [%s] %s=\"%s\" refused: its %%-conversions differ "
                                 L"from the English \"%s\"; the English text is kept",
                              m_name, entry.key, target, entry.defaultText);
        target = entry.defaultText;
        entry.notTranslated = true;
        return;
    }
    entry.notTranslated = marked;
}

void TextSection::WriteEntries(std::wstring& out) const
{
    for (const TextEntry& entry : m_entries) {
        out += entry.key;
        out += L'=';
        if (entry.notTranslated) {
            out += L'*';
        }
        AppendWithEncodedLineBreaks(out, *entry.target);
        if (entry.note != nullptr) {
            out += L" #";
            out += entry.note;
        }
        out += L"\r\n";
    }
}

// ---- TextSections ----------------------------------------------------------------------------

void TextSections::AddSection(TextSection& section)
{
    const wchar_t* name = section.GetName();
    if (name == nullptr || *name == L'\0' || Find(name) != nullptr) {
        return;
    }
    m_sections.push_back(&section);
}

TextSection* TextSections::Find(std::wstring_view name) const
{
    for (TextSection* section : m_sections) {
        if (KeyEquals(section->GetName(), name)) {
            return section;
        }
    }
    return nullptr;
}

void TextSections::RegisterAll()
{
    texts::RegisterCatalogueSections(*this);
    texts::BindCatalogueParamNames();
}

bool TextSections::HasUntranslated() const
{
    for (const TextSection* section : m_sections) {
        if (section->HasUntranslated()) {
            return true;
        }
    }
    return false;
}

bool TextSections::Load(const std::filesystem::path& mainPath, const std::filesystem::path& brandPath)
{
    for (TextSection* section : m_sections) {
        section->ResetToDefaults();
    }
    const bool irregular = LoadFile(mainPath);
    if (brandPath.empty()) {
        return irregular;
    }
    if (irregular) {
        return true;  // a brand file applies only over a main file that matched exactly
    }
    return LoadFile(brandPath);
}

bool TextSections::LoadFile(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        return false;
    }
    if (size > MAX_LANGUAGE_FILE_BYTES) {
        appLog.WriteFormatted(0, L"TextSections::LoadFile: %s has %llu bytes, not a language file; not read",
                              platform::Utf8ToWide(path.string()), static_cast<unsigned long long>(size));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // One read of the size found, then whatever a file that grew meanwhile still holds.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in) {
        char more[4096];
        while (bytes.size() <= MAX_LANGUAGE_FILE_BYTES && in.read(more, sizeof more).gcount() > 0) {
            bytes.insert(bytes.end(), more, more + in.gcount());
        }
    }
    std::optional<std::wstring> text = DecodeLanguageFile(bytes);
    if (!text) {
        appLog.WriteFormatted(0, L"TextSections::LoadFile: %s is neither UTF-16 nor UTF-8; no text taken from it",
                              platform::Utf8ToWide(path.string()));
    }
    LanguageLineReader reader(text ? std::move(*text) : std::wstring());
    const bool irregular = ReadSections(reader);
    ApplyLocalization();
    return irregular;
}

bool TextSections::ReadSections(LanguageLineReader& file)
{
    std::size_t next = 0;
    bool irregular = false;
    std::wstring_view line;
    while (file.ReadLine(line)) {
        const std::wstring_view trimmed = TrimView(line);
        const std::size_t open = trimmed.find(L'[');
        if (open == std::wstring_view::npos) {
            continue;
        }
        const std::size_t close = trimmed.find(L']', open + 1);
        if (close == std::wstring_view::npos || close == open + 1) {
            continue;
        }
        const std::wstring_view name = trimmed.substr(open + 1, close - open - 1);
        if (next < m_sections.size() && KeyEquals(m_sections[next]->GetName(), name)) {
            if (m_sections[next]->ReadEntries(file)) {
                irregular = true;
            }
            ++next;
            continue;
        }
        irregular = true;
        std::size_t found = m_sections.size();
        for (std::size_t i = 0; i < m_sections.size(); ++i) {
            if (KeyEquals(m_sections[i]->GetName(), name)) {
                found = i;
                break;
            }
        }
        if (found < m_sections.size()) {
            m_sections[found]->ReadEntries(file);
            next = found + 1;
        } else {
            next = m_sections.size();  // an unknown block: its body lines are no headers and pass by
        }
    }
    return irregular || next != m_sections.size();
}

void TextSections::ApplyLocalization()
{
    // The code page of texts without a mark follows the language. The locale name is kept as
    // data only: the process locale is set once at start, and the numeric conventions are "C"
    // whatever the language, so nothing here calls setlocale.
    if (Find(texts::Localization.GetName()) != &texts::Localization) {
        return;
    }
    const int codePage = LeadingInteger(texts::Localization.CodePageNum);
    texts::Localization.CodePage = codePage != 0 ? codePage : platform::CP_WINDOWS_1252;
}

std::wstring TextSections::FormatFile() const
{
    // One allocation for the whole file: a line is some 35 characters on average.
    std::size_t entries = 0;
    for (const TextSection* section : m_sections) {
        entries += section->Entries().size() + 2;
    }
    std::wstring out;
    out.reserve(entries * 48);
    for (const TextSection* section : m_sections) {
        out += L'[';
        out += section->GetName();
        out += L"]\r\n";
        section->WriteEntries(out);
        out += L"\r\n";
    }
    return out;
}

bool TextSections::SaveFile(const std::filesystem::path& path) const
{
    const std::vector<std::uint8_t> bytes = platform::WideToUtf16LeBytes(FormatFile(), true);
    const std::error_code ec = platform::ReplaceFileContents(path, bytes, false);
    if (ec) {
        appLog.WriteFormatted(0, L"TextSections::SaveFile: %s not written: %hs", platform::Utf8ToWide(path.string()), ec.message());
        return false;
    }
    return true;
}
