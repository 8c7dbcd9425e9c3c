#pragma once

#include "platform/Clock.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The in-memory INI document behind the instrument configuration ("KM7.cfg"): read whole when
// made, edited in memory, written back whole (UTF-16LE with byte-order mark, CR LF) when it was
// modified. Names and keys compare exactly; keys and sections go only when removed by name. The
// owner serialises access.

// Names by their exact text, looked up from views without a copy.
struct IniNameHash {
    using is_transparent = void;
    std::size_t operator()(std::wstring_view name) const { return std::hash<std::wstring_view>{}(name); }
};

// The positions of the names of a list by name (open addressing over the list's own names: no
// copy of a name and no node per entry, a configuration has a thousand keys). The list is
// `name(i)` for i below Size(); positions are added in order and only as a whole rebuilt.
class IniNameIndex {
public:
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

    template <class Name>
    std::size_t Find(std::wstring_view wanted, const Name& name) const
    {
        if (m_slots.empty()) {
            return NONE;
        }
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = IniNameHash{}(wanted) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t held = m_slots[slot];
            if (held == 0) {
                return NONE;
            }
            if (std::wstring_view(name(held - 1)) == wanted) {
                return held - 1;
            }
        }
    }
    // Adds position Size() (its name already in the list).
    template <class Name>
    void Add(const Name& name)
    {
        if ((m_size + 1) * 2 > m_slots.size()) {
            m_slots.assign(m_slots.empty() ? 16 : m_slots.size() * 2, 0);
            for (std::size_t i = 0; i < m_size; ++i) {
                Place(i, name);
            }
        }
        Place(m_size++, name);
    }
    // Rebuilt for a list of `size` names.
    template <class Name>
    void Rebuild(std::size_t size, const Name& name)
    {
        m_slots.clear();
        m_size = 0;
        while (m_size < size) {
            Add(name);
        }
    }
    std::size_t Size() const { return m_size; }

private:
    template <class Name>
    void Place(std::size_t position, const Name& name)
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t slot = IniNameHash{}(std::wstring_view(name(position))) & mask;
        while (m_slots[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        m_slots[slot] = static_cast<std::uint32_t>(position + 1);
    }

    std::vector<std::uint32_t> m_slots;  // position + 1; 0 is free
    std::size_t m_size = 0;
};

// One section: its (key, value) pairs in the order each key was first read or inserted.
class IniSection {
public:
    using Entry = std::pair<std::wstring, std::wstring>;

    // The value of the key, or null when the key is missing.
    const std::wstring* Find(std::wstring_view key) const;
    // The value of the key; a missing key is inserted at the end with an empty value.
    std::wstring& Get(std::wstring_view key);
    // False when the key was not there.
    bool Remove(std::wstring_view key);
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
    IniNameIndex m_index;
};

class IniFile {
public:
    // How the keys of a section are written: in the order each was first read or inserted, or
    // in ascending order of their UTF-16 code units (the configuration file's order).
    enum class KeyOrder { AsInserted, Ascending };

    explicit IniFile(const std::wstring& path, KeyOrder keyOrder = KeyOrder::AsInserted);
    // Saves when modified.
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Re-reads the file when its last-write time changed since the last load; values found in
    // the file replace those in memory, everything else stays.
    void Load();
    // Writes the whole document, crash-safe, when modified. False when the write failed (the
    // document then stays modified and the next save tries again).
    bool Save();
    // Whether a save keeps the file it replaces as "<path>.backup" (on unless switched off).
    void SetKeepBackup(bool keep) { m_keepBackup = keep; }

    // The section of that name; a missing one is inserted empty at the end.
    IniSection& GetSection(std::wstring_view name);
    // The section of that name, or null when it is missing (nothing inserted).
    const IniSection* FindSection(std::wstring_view name) const;
    // The stored value, or null when the section or key is missing (nothing inserted).
    const std::wstring* FindValue(std::wstring_view section, std::wstring_view key) const;
    // The stored value, or the default when the section or key is missing (nothing inserted).
    std::wstring GetValue(std::wstring_view section, std::wstring_view key, const std::wstring& defaultValue) const;
    // Stores the value; modified when it differs from the stored one. A name, key or value that
    // could not be read back as the same pair (a line break, "=" in the key, a key that reads
    // as a section header) is refused and logged: the result is then false.
    bool SetValue(std::wstring_view section, std::wstring_view key, std::wstring_view value);
    // Each marks the document modified only when something was there to remove.
    void RemoveKey(std::wstring_view section, std::wstring_view key);
    void RemoveSection(std::wstring_view name);

    void SetCurrentSection(const std::wstring& name) { m_currentSection = name; }
    const std::wstring& GetCurrentSection() const { return m_currentSection; }
    // The key of the current section: `value` is the default going in and the result coming out.
    void Read(const std::wstring& key, std::wstring& value) const;
    void Write(const std::wstring& key, const std::wstring& value);

    // Parameters by their names in the current section. P has GetName, GetValueText,
    // SetFromText and ResetToDefault. A missing or empty value, or one the parameter refuses,
    // resets the parameter when asked; nothing escapes.
    template <class P>
    void ReadParam(const std::shared_ptr<P>& param, bool resetIfMissing);
    template <class List>
    void ReadParams(const List& params, bool resetIfMissing)
    {
        for (const auto& p : params) {
            ReadParam(p, resetIfMissing);
        }
    }
    template <class P>
    void WriteParam(const std::shared_ptr<P>& param)
    {
        Write(param->GetName(), param->GetValueText());
    }
    template <class List>
    void WriteParams(const List& params)
    {
        for (const auto& p : params) {
            WriteParam(p);
        }
    }

    bool IsModified() const { return m_modified; }
    const std::wstring& GetPath() const { return m_path; }
    const std::vector<std::pair<std::wstring, IniSection>>& Sections() const { return m_sections; }
    // The document as it is written: "[name]" and "key=value" lines, each ended by CR LF.
    std::wstring ToText() const;
    KeyOrder GetKeyOrder() const { return m_keyOrder; }

private:
    static void LogRefusedParam(const std::wstring& name, const char* what);
    // The name of the section at a position, for the index.
    auto SectionName() const
    {
        return [this](std::size_t i) -> const std::wstring& { return m_sections[i].first; };
    }

    std::vector<std::pair<std::wstring, IniSection>> m_sections;
    IniNameIndex m_sectionIndex;
    std::wstring m_path;
    std::wstring m_currentSection;
    platform::FileTime m_loadedTime;
    bool m_modified = false;
    bool m_keepBackup = true;
    KeyOrder m_keyOrder = KeyOrder::AsInserted;
};

// Orders two texts by their UTF-16 code units (differs from wchar_t order only above U+FFFF).
bool Utf16Less(std::wstring_view a, std::wstring_view b);

template <class P>
void IniFile::ReadParam(const std::shared_ptr<P>& param, bool resetIfMissing)
{
    if (!param) {
        return;
    }
    try {
        std::wstring value;
        Read(param->GetName(), value);
        if (!value.empty()) {
            param->SetFromText(value);
            return;
        }
    } catch (const std::exception& e) {
        LogRefusedParam(param->GetName(), e.what());
    } catch (...) {
        LogRefusedParam(param->GetName(), "unknown error");
    }
    if (resetIfMissing) {
        try {
            param->ResetToDefault();
        } catch (...) {
            LogRefusedParam(param->GetName(), "reset failed");
        }
    }
}

// Single keys of other INI-format files, read and written directly. The read gives at most
// 1023 characters; section and key compare without regard to case, as INI readers do. The
// write keeps the rest of the file and its encoding and replaces the file crash-safe; it
// gives non-zero on success.
std::wstring ReadProfileString(const std::wstring& section, const std::wstring& key, const std::wstring& defaultValue,
                               const std::wstring& file);
int WriteProfileString(const std::wstring& section, const std::wstring& key, const std::wstring& value,
                       const std::wstring& file);
// One key of WriteProfileStrings: section, key, value.
struct ProfileEntry {
    std::wstring section;
    std::wstring key;
    std::wstring value;
};
// Several keys of one file in one crash-safe replace: the file is read and written once. A
// refused entry is logged and left out, the others are written; non-zero when every entry was.
int WriteProfileStrings(const std::vector<ProfileEntry>& entries, const std::wstring& file);

// 3 significant digits, trailing zeros and point dropped; below 0.001 and from 10000000 up in
// the engineering form ("12.3e-06").
std::wstring DoubleToText3(double number);
std::wstring IntToStreamText(int number);
// Leading white space skipped, reading stops at the first character that is not part of the
// number. No number (or an integer out of range): std::ios_base::failure "ios_base::failbit set".
double TextToDouble(const std::wstring& text);
int TextToInt(const std::wstring& text);
