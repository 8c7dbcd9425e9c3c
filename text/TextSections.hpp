#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ParamText;

// Translatable texts. A text section is a global object whose std::wstring members are the texts
// shown; each member is registered under a key with its English default and translator note.
// The registry lists the sections in a fixed order, which is also the order of a language file;
// loading a language file replaces the members in place (see TextCatalogue.hpp for the sections).

// One registered text. Key, default and note are literals of the program (not owned).
struct TextEntry {
    std::wstring* target = nullptr;
    const wchar_t* key = nullptr;
    const wchar_t* defaultText = nullptr;
    const wchar_t* note = nullptr;  // null: no note
    bool notTranslated = true;
    // The format signature of the default text once a translation needed it (the outer empty:
    // not yet taken; the inner empty: the default is no format).
    std::optional<std::optional<std::string>> defaultSignature;
    // The length of the key (a language file compares thousands of keys).
    std::size_t keyLength = 0;
};

// The lines of a decoded language file as the loader takes them: split at line feeds, a long
// line cut into pieces of at most MAX_LINE characters.
class LanguageLineReader {
public:
    static constexpr std::size_t MAX_LINE = 1023;

    explicit LanguageLineReader(std::wstring text);
    // The next line, untrimmed and without its line feed (a view into the text, valid while the
    // reader lives); false at the end.
    bool ReadLine(std::wstring_view& line);

private:
    std::wstring m_text;
    std::size_t m_pos = 0;
};

// What a language file's bytes are: UTF-16 with a mark in either order, UTF-8 with or without a
// mark, or UTF-16LE without a mark (recognised by its zero high bytes). nullopt: none of these.
std::optional<std::wstring> DecodeLanguageFile(std::span<const std::uint8_t> bytes);

class TextSection {
public:
    explicit TextSection(const wchar_t* name);
    TextSection(const TextSection&) = delete;
    TextSection& operator=(const TextSection&) = delete;

    const wchar_t* GetName() const { return m_name; }
    const std::vector<TextEntry>& Entries() const { return m_entries; }
    const TextEntry* FindEntry(std::wstring_view key) const;

    // Registers `target` under `key` and sets it to `defaultText`; a null key or default, or a key
    // the section already has, registers nothing and leaves the target untouched.
    void Add(std::wstring* target, const wchar_t* key, const wchar_t* defaultText, const wchar_t* note = nullptr);
    // Registers the English text and note of `shared` as above, then makes `shared` show `target`.
    void AddParam(std::wstring* target, const wchar_t* key, ParamText& shared);

    void ResetToDefaults();
    bool HasUntranslated() const;

    // Reads the section's body lines (after its header); true when the body was irregular.
    bool ReadEntries(LanguageLineReader& file);
    // Stores one value as read from a language file (notes, "*" mark and "\n" handled). The text
    // is decoded into the entry's string, whose buffer stays from load to load.
    void SetValue(TextEntry& entry, std::wstring_view value);
    // Appends the body lines: key=[*]text[ #note] CR LF.
    void WriteEntries(std::wstring& out) const;

private:
    const wchar_t* m_name;
    std::vector<TextEntry> m_entries;
};

// True when a translation may replace an English default that the program may use as a printf
// format: the default's conversions, if it has any, must be the translation's; a default without
// conversions takes no translation that consumes arguments; a default that is no valid format
// (such as "Pretrig [%]") is never used as one and takes any translation.
bool IsSafeTranslation(std::wstring_view defaultText, std::wstring_view translation);

class TextSections {
public:
    // Appends a section unless its name is empty or already registered.
    void AddSection(TextSection& section);
    // Registers every section of the catalogue in the fixed order and binds the parameter names.
    void RegisterAll();

    // Resets every registered text, reads the main file and, when that was regular or could not
    // be opened, the brand file. True when what was read was irregular.
    bool Load(const std::filesystem::path& mainPath, const std::filesystem::path& brandPath);
    // Reads one language file; true when it was irregular, false when regular or not opened.
    bool LoadFile(const std::filesystem::path& path);
    // Writes every registered section (UTF-16LE with mark, CR LF), replacing the file crash-safe.
    bool SaveFile(const std::filesystem::path& path) const;
    // The file's content as SaveFile writes it, as text.
    std::wstring FormatFile() const;

    bool HasUntranslated() const;
    std::size_t Count() const { return m_sections.size(); }
    std::span<TextSection* const> Sections() const { return m_sections; }
    TextSection* Find(std::wstring_view name) const;

    // Test-only: empties the registry (the section objects keep their texts).
    void ResetForTests() { m_sections.clear(); }

private:
    bool ReadSections(LanguageLineReader& file);
    void ApplyLocalization();

    std::vector<TextSection*> m_sections;
};

// The registry of the program; TextSections::RegisterAll fills it at start-up.
extern TextSections textSections;
