#pragma once

#include "instrument/Config.hpp"
#include "platform/WideText.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <span>
#include <string>
#include <type_traits>

// One table per configuration section binds each key to a field of the record it fills, with
// the key's kind. Loading and saving walk the same table, so what is read is exactly what is
// written, and the factory defaults are those of the record's own initialisers.
namespace Tools {

// Bool is written "on"/"off", Bool01 "1"/"0" (both read either way); Uint is written unsigned.
enum class ConfigKind { Bool, Bool01, Int, Uint, Int8, Int16, Float, Double, Enum, Shortcut, Colour, Text, ByteText, Unit };

template <class R>
struct ConfigKey {
    const wchar_t* key;  // the key; for a unit the prefix of its four keys
    ConfigKind kind;
    int limit;  // Enum: number of values; Text: most characters kept (0 = all); ByteText: buffer bytes
    // Reads the field from the section, the default's field as the default.
    void (*read)(const Config& config, const std::wstring& section, const ConfigKey& k, R& target, const R& defaults);
    // Writes the field as the save operations do.
    void (*write)(Config& config, const std::wstring& section, const ConfigKey& k, const R& source);
};

template <auto Member>
struct MemberOf;
template <class R, class T, T R::*Member>
struct MemberOf<Member> {
    using Record = R;
    using Type = T;
};

template <auto Member>
void ReadField(const Config& config, const std::wstring& section, const ConfigKey<typename MemberOf<Member>::Record>& k,
               typename MemberOf<Member>::Record& target, const typename MemberOf<Member>::Record& defaults);
template <auto Member>
void WriteField(Config& config, const std::wstring& section, const ConfigKey<typename MemberOf<Member>::Record>& k,
                const typename MemberOf<Member>::Record& source);

template <auto M>
constexpr ConfigKey<typename MemberOf<M>::Record> MakeKey(const wchar_t* key, ConfigKind kind, int limit = 0)
{
    return {key, kind, limit, &ReadField<M>, &WriteField<M>};
}

template <auto M> constexpr auto BoolKey(const wchar_t* k) { return MakeKey<M>(k, ConfigKind::Bool); }
template <auto M> constexpr auto Bool01Key(const wchar_t* k) { return MakeKey<M>(k, ConfigKind::Bool01); }
template <auto M> constexpr auto IntKey(const wchar_t* k) { return MakeKey<M>(k, ConfigKind::Int); }
template <auto M> constexpr auto UintKey(const wchar_t* k) { return MakeKey<M>(k, ConfigKind::Uint); }
template <auto M> constexpr auto Int8Key(const wchar_t* k) { return MakeKey<M>(k, ConfigKind::Int8); }
template <auto M> constexpr auto Int16Key(const wchar_t* k) { return MakeKey<M>(k, ConfigKind::Int16); }
template <auto M> constexpr auto FloatKey(const wchar_t* k) { return MakeKey<M>(k, ConfigKind::Float); }
template <auto M> constexpr auto DoubleKey(const wchar_t* k) { return MakeKey<M>(k, ConfigKind::Double); }
template <auto M> constexpr auto EnumKey(const wchar_t* k, int count) { return MakeKey<M>(k, ConfigKind::Enum, count); }
template <auto M> constexpr auto ShortcutKey(const wchar_t* k) { return MakeKey<M>(k, ConfigKind::Shortcut); }
template <auto M> constexpr auto ColourKey(const wchar_t* k) { return MakeKey<M>(k, ConfigKind::Colour); }
template <auto M> constexpr auto TextKey(const wchar_t* k, int maxChars = 0) { return MakeKey<M>(k, ConfigKind::Text, maxChars); }
template <auto M> constexpr auto ByteTextKey(const wchar_t* k, int bytes) { return MakeKey<M>(k, ConfigKind::ByteText, bytes); }
template <auto M> constexpr auto UnitKeys(const wchar_t* prefix) { return MakeKey<M>(prefix, ConfigKind::Unit); }

// The four keys of a unit: prefix + "UnitId", "Prefix", "UserUnit Code Page", "UserUnit".
inline constexpr const wchar_t* UNIT_ID_KEY = L"UnitId";
inline constexpr const wchar_t* UNIT_PREFIX_KEY = L"Prefix";
inline constexpr const wchar_t* UNIT_CODE_PAGE_KEY = L"UserUnit Code Page";
inline constexpr const wchar_t* UNIT_USER_KEY = L"UserUnit";

k6120::Unit ReadUnitKeys(const Config& config, const std::wstring& section, const std::wstring& prefix,
                         const k6120::Unit& defaultUnit);
void WriteUnitKeys(Config& config, const std::wstring& section, const std::wstring& prefix, const k6120::Unit& unit);
// UTF-8 of the text in a buffer of `bytes` bytes: at most bytes - 1, cut at a character boundary.
std::string ToByteText(const std::wstring& text, int bytes);

template <auto Member>
void ReadField(const Config& config, const std::wstring& section, const ConfigKey<typename MemberOf<Member>::Record>& k,
               typename MemberOf<Member>::Record& target, const typename MemberOf<Member>::Record& defaults)
{
    using T = typename MemberOf<Member>::Type;
    const std::wstring_view key = k.key;
    const T& def = defaults.*Member;
    T& out = target.*Member;
    if constexpr (std::is_same_v<T, bool>) {
        out = config.ReadBool(section, key, def);
    } else if constexpr (std::is_same_v<T, int>) {
        if (k.kind == ConfigKind::Enum) {
            out = config.ReadEnum(section, key, def, k.limit);
        } else if (k.kind == ConfigKind::Shortcut) {
            out = config.GetShortcut(section, key, def);
        } else if (k.kind == ConfigKind::Uint) {
            out = static_cast<int>(config.ReadUnsigned(section, key, static_cast<std::uint32_t>(def)));
        } else {
            out = config.ReadInt(section, key, def);
        }
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        out = config.ReadInt8(section, key, def);
    } else if constexpr (std::is_same_v<T, std::int16_t>) {
        out = config.ReadInt16(section, key, def);
    } else if constexpr (std::is_same_v<T, float>) {
        out = config.ReadFloat(section, key, def);
    } else if constexpr (std::is_same_v<T, double>) {
        out = config.ReadDouble(section, key, def);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        out = k.kind == ConfigKind::Colour ? config.ReadColour(section, key, def) : config.ReadUnsigned(section, key, def);
    } else if constexpr (std::is_same_v<T, std::wstring>) {
        std::wstring value = config.ReadString(section, key, def);
        if (k.limit > 0 && value.size() > static_cast<size_t>(k.limit)) {
            value.resize(static_cast<size_t>(k.limit));
        }
        out = std::move(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        const std::wstring value = config.ReadString(section, key, std::wstring());
        out = value.empty() ? def : ToByteText(value, k.limit);
    } else {
        static_assert(std::is_same_v<T, k6120::Unit>, "no configuration kind for this field type");
        out = ReadUnitKeys(config, section, std::wstring(key), def);
    }
}

// Booleans "on"/"off" (or "1"/"0"), reals in their shortest exact form, colours "r;g;b",
// integers in decimal, texts unchanged.
template <auto Member>
void WriteField(Config& config, const std::wstring& section, const ConfigKey<typename MemberOf<Member>::Record>& k,
                const typename MemberOf<Member>::Record& source)
{
    using T = typename MemberOf<Member>::Type;
    const std::wstring_view key = k.key;
    const T& value = source.*Member;
    if constexpr (std::is_same_v<T, bool>) {
        config.SetValue(section, key, k.kind == ConfigKind::Bool01 ? std::wstring(value ? L"1" : L"0") : ConfigOnOff(value));
    } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int16_t>) {
        if (k.kind == ConfigKind::Uint) {
            config.SetValue(section, key, std::to_wstring(static_cast<std::uint32_t>(value)));
        } else {
            config.SetValue(section, key, std::to_wstring(static_cast<int>(value)));
        }
    } else if constexpr (std::is_same_v<T, float>) {
        config.SetValue(section, key, ConfigFloat(value));
    } else if constexpr (std::is_same_v<T, double>) {
        config.SetValue(section, key, ConfigReal(value));
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        config.SetValue(section, key, k.kind == ConfigKind::Colour ? ConfigColour(value) : std::to_wstring(value));
    } else if constexpr (std::is_same_v<T, std::wstring>) {
        config.SetValue(section, key, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        config.SetValue(section, key, platform::Utf8ToWide(value));
    } else {
        WriteUnitKeys(config, section, std::wstring(key), value);
    }
}

template <class R>
void ReadKeys(const Config& config, const std::wstring& section, std::span<const ConfigKey<R>> keys, R& target,
              const R& defaults)
{
    for (const ConfigKey<R>& k : keys) {
        k.read(config, section, k, target, defaults);
    }
}

// Writes the keys named, in that order, from the section's table; a name the table lacks is a
// programming error, logged and skipped.
void LogMissingConfigKey(const std::wstring& section, const wchar_t* key);
template <class R>
void WriteNamedKeys(Config& config, const std::wstring& section, std::span<const ConfigKey<R>> keys, const R& source,
                    std::initializer_list<const wchar_t*> names)
{
    // The names mostly follow the table's order: each search starts after the last key found
    // and wraps round, so that a list in order costs one comparison a name.
    std::size_t from = 0;
    for (const wchar_t* name : names) {
        bool found = false;
        for (std::size_t n = 0; n < keys.size(); ++n) {
            const std::size_t i = (from + n) % keys.size();
            if (std::wstring_view(keys[i].key) == name) {
                keys[i].write(config, section, keys[i], source);
                from = i + 1;
                found = true;
                break;
            }
        }
        if (!found) {
            LogMissingConfigKey(section, name);
        }
    }
}

template <class R>
void WriteKeys(Config& config, const std::wstring& section, std::span<const ConfigKey<R>> keys, const R& source)
{
    for (const ConfigKey<R>& k : keys) {
        k.write(config, section, k, source);
    }
}

}  // namespace Tools
