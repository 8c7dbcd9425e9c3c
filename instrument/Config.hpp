#pragma once

#include "utils/IniFile.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The configuration file ("KM7.cfg", a profile, "km7ex.cfg") held in memory, with the typed
// readers and writers of its values. The document is an IniFile that writes the keys of each
// section in ascending order and replaces the file crash-safe. Made by shared pointer: the
// configuration object and code reading its own sections share the current file.
namespace Tools {

class Config {
public:
    // Reads the file at once; a missing file gives an empty document.
    explicit Config(const std::wstring& path);
    static std::shared_ptr<Config> Create(const std::wstring& path) { return std::make_shared<Config>(path); }

    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Re-reads the file when it changed on disc.
    void Load() { m_ini.Load(); }
    // Writes the whole file when modified: FF FE, UTF-16LE, CR LF, sections in order of first
    // appearance, keys ascending. False when the write failed (the next save tries again).
    bool Save() { return m_ini.Save(); }
    // Whether a save keeps the replaced file as "<path>.backup" (on unless switched off).
    void SetKeepBackup(bool keep) { m_ini.SetKeepBackup(keep); }
    bool IsModified() const { return m_ini.IsModified(); }
    const std::wstring& GetPath() const { return m_ini.GetPath(); }
    std::wstring ToText() const { return m_ini.ToText(); }

    std::wstring GetValue(std::wstring_view section, std::wstring_view key, const std::wstring& defaultValue) const
    {
        return m_ini.GetValue(section, key, defaultValue);
    }
    bool SetValue(std::wstring_view section, std::wstring_view key, std::wstring_view value)
    {
        return m_ini.SetValue(section, key, value);
    }
    IniSection& GetSection(std::wstring_view name) { return m_ini.GetSection(name); }
    void RemoveKey(std::wstring_view section, std::wstring_view key) { m_ini.RemoveKey(section, key); }
    void RemoveSection(std::wstring_view name) { m_ini.RemoveSection(name); }
    bool HasSection(std::wstring_view name) const;
    const std::vector<std::pair<std::wstring, IniSection>>& Sections() const { return m_ini.Sections(); }

    // Typed reading by section and key; a missing or unreadable value gives the default.
    bool ReadBool(std::wstring_view section, std::wstring_view key, bool defaultValue) const;
    int ReadInt(std::wstring_view section, std::wstring_view key, int defaultValue) const;
    std::uint32_t ReadUnsigned(std::wstring_view section, std::wstring_view key, std::uint32_t defaultValue) const;
    std::int16_t ReadInt16(std::wstring_view section, std::wstring_view key, std::int16_t defaultValue) const;
    std::uint8_t ReadInt8(std::wstring_view section, std::wstring_view key, std::uint8_t defaultValue) const;
    float ReadFloat(std::wstring_view section, std::wstring_view key, float defaultValue) const;
    double ReadDouble(std::wstring_view section, std::wstring_view key, double defaultValue) const;
    // 0..count-1; a number outside gives 0, no number the default.
    int ReadEnum(std::wstring_view section, std::wstring_view key, int defaultValue, int count) const;
    // 0..31; a number outside gives 31, no number the default.
    int GetShortcut(std::wstring_view section, std::wstring_view key, int defaultValue) const;
    // "r;g;b", each 0..255, as r + 256 g + 65536 b; anything else the default.
    std::uint32_t ReadColour(std::wstring_view section, std::wstring_view key, std::uint32_t defaultValue) const;
    // The value unchanged; missing gives the default.
    std::wstring ReadString(std::wstring_view section, std::wstring_view key,
                            const std::wstring& defaultValue) const;

    // Reading and writing in the current section; the variable's present value is the default.
    void SetSection(const std::wstring& name) { m_ini.SetCurrentSection(name); }
    const std::wstring& GetCurrentSection() const { return m_ini.GetCurrentSection(); }
    void Read(std::wstring_view key, std::uint8_t& value) const;
    void Read(std::wstring_view key, std::int16_t& value) const;
    void Read(std::wstring_view key, int& value) const;
    void Read(std::wstring_view key, float& value) const;
    void Read(std::wstring_view key, double& value) const;
    void Read(std::wstring_view key, bool& value) const;
    void Read(std::wstring_view key, std::wstring& value) const;
    void Write(std::wstring_view key, std::uint8_t value);
    void Write(std::wstring_view key, std::int16_t value);
    void Write(std::wstring_view key, int value);
    void Write(std::wstring_view key, float value);
    void Write(std::wstring_view key, double value);
    void Write(std::wstring_view key, bool value);  // "0" / "1"
    void Write(std::wstring_view key, const std::wstring& value);
    void Write(std::wstring_view section, std::wstring_view key, int value);
    void Write(std::wstring_view section, std::wstring_view key, float value);
    void Write(std::wstring_view section, std::wstring_view key, double value);

    // Parameters (name, value text, set from text, reset) under their names in the current section.
    template <class P>
    void ReadParam(const std::shared_ptr<P>& param, bool reset)
    {
        m_ini.ReadParam(param, reset);
    }
    template <class List>
    void ReadParams(const List& params, bool reset)
    {
        m_ini.ReadParams(params, reset);
    }
    template <class List>
    void WriteParams(const List& params)
    {
        m_ini.WriteParams(params);
    }

private:
    // The stored value; null when it is missing or empty.
    const std::wstring* Find(std::wstring_view section, std::wstring_view key) const;

    IniFile m_ini;
};

// The value texts of the configuration, one rule each; nullopt where the text is unreadable.
std::optional<bool> ParseConfigBool(std::wstring_view text);
std::optional<int> ParseConfigInt(std::wstring_view text);
// A whole number 0..4294967295; a leading "-" is refused.
std::optional<std::uint32_t> ParseConfigUnsigned(std::wstring_view text);
std::optional<double> ParseConfigReal(std::wstring_view text);
std::optional<float> ParseConfigFloat(std::wstring_view text);
std::optional<std::uint32_t> ParseConfigColour(std::wstring_view text);
// Writers of the save operations: "on"/"off", "%d;%d;%d", and reals in the shortest text that
// reads back as the same value ("0.1", "4e-07"): six fixed decimals would turn small values
// into 0 and drop digits that the readers then lose.
std::wstring ConfigOnOff(bool value);
std::wstring ConfigReal(double value);
std::wstring ConfigFloat(float value);
std::wstring ConfigColour(std::uint32_t colour);

}  // namespace Tools
