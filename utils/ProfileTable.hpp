#pragma once

#include <memory>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

// INI-format files read once into a table, for readers that take many keys of one file.

// A file as ReadProfileString sees it (utils/IniFile.hpp), parsed once: Read gives for every
// section and key what ReadProfileString gives for the same file, without reading it again.
// Section and key compare without regard to ASCII case; a section counts from its first header
// to the next header (later headers of the same name are not looked at); the first line of a
// key counts; values lose one pair of enclosing quotes and are cut to 1023 characters.
class ProfileTable {
public:
    // An empty table: every read gives the default.
    ProfileTable() = default;
    // Reads the file; a missing or unreadable one gives the empty table. The parsed table is kept
    // for the process and shared by the next tables of the same path while the file's bytes stay
    // those parsed (each is compared; ForgetIniTables drops the kept ones).
    explicit ProfileTable(const std::wstring& file);
    // The table of a text as a file decodes to.
    static ProfileTable FromText(const std::wstring& text);

    bool IsRead() const { return m_read; }
    std::wstring Read(const std::wstring& section, const std::wstring& key, const std::wstring& defaultValue) const;

private:
    // Names compare and hash without regard to ASCII case, so that a look-up takes the name as
    // it is given (no folded copy per read).
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::wstring_view name) const;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::wstring_view a, std::wstring_view b) const;
    };
    // By section name and key, both trimmed and stored in lower-case ASCII.
    using Keys = std::unordered_map<std::wstring, std::wstring, FoldedHash, FoldedEqual>;
    using Sections = std::unordered_map<std::wstring, Keys, FoldedHash, FoldedEqual>;
    static std::shared_ptr<const Sections> Parse(std::wstring_view text);

    std::shared_ptr<const Sections> m_sections;
    bool m_read = false;
};

// The value IniFile(file).GetValue(section, key, defaultValue) gives, from a table kept per file
// for the whole process: the file is parsed at the first read and again only when its bytes
// differ from those parsed (each read compares them, which costs a small fraction of a parse).
// Thread-safe. A missing or unreadable file gives the default.
std::wstring ReadIniValue(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                          const std::wstring& defaultValue);
// Drops the kept tables, those of ReadIniValue and of ProfileTable (they are rebuilt at the next
// read).
void ForgetIniTables();
