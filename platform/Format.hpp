#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

// The one printf-style formatter of the program, with the Windows meaning of the conversions:
// in a wide format "%s" takes wide text and "%hs"/"%S" narrow (UTF-8) text; in a narrow format
// "%s" takes narrow text and "%ls"/"%S" wide text. Arguments are type-checked: a number given to
// a text conversion, too few arguments or an unknown conversion throw FormatError. Numbers are
// always written in the "C" conventions, whatever the process locale.
namespace platform {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FormatArg {
public:
    enum class Kind : std::uint8_t { Signed, Unsigned, Double, WideText, NarrowText, Pointer };

    template <class T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, wchar_t> &&
                 !std::is_same_v<T, char>)
    FormatArg(T v) : m_kind(Kind::Signed) { m_value.i = v; }
    template <class T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool> &&
                 !std::is_same_v<T, wchar_t>)
    FormatArg(T v) : m_kind(Kind::Unsigned) { m_value.u = v; }
    FormatArg(char v) : m_kind(Kind::Unsigned) { m_value.u = static_cast<unsigned char>(v); }
    FormatArg(wchar_t v) : m_kind(Kind::Unsigned) { m_value.u = static_cast<std::uint32_t>(v); }
    FormatArg(bool v) : m_kind(Kind::Signed) { m_value.i = v ? 1 : 0; }
    template <class E>
        requires std::is_enum_v<E>
    FormatArg(E v) : FormatArg(static_cast<std::underlying_type_t<E>>(v)) {}
    FormatArg(float v) : m_kind(Kind::Double) { m_value.d = v; }
    FormatArg(double v) : m_kind(Kind::Double) { m_value.d = v; }
    FormatArg(long double v) : m_kind(Kind::Double) { m_value.d = static_cast<double>(v); }
    FormatArg(const wchar_t* v) : m_kind(Kind::WideText) { SetWide(v); }
    FormatArg(wchar_t* v) : FormatArg(static_cast<const wchar_t*>(v)) {}
    FormatArg(const std::wstring& v) : m_kind(Kind::WideText) { m_value.w = {v.data(), v.size()}; }
    FormatArg(std::wstring_view v) : m_kind(Kind::WideText) { m_value.w = {v.data(), v.size()}; }
    FormatArg(const char* v) : m_kind(Kind::NarrowText) { SetNarrow(v); }
    FormatArg(char* v) : FormatArg(static_cast<const char*>(v)) {}
    FormatArg(const std::string& v) : m_kind(Kind::NarrowText) { m_value.s = {v.data(), v.size()}; }
    FormatArg(std::string_view v) : m_kind(Kind::NarrowText) { m_value.s = {v.data(), v.size()}; }
    FormatArg(const void* v) : m_kind(Kind::Pointer) { m_value.p = v; }
    FormatArg(std::nullptr_t) : m_kind(Kind::Pointer) { m_value.p = nullptr; }

    Kind GetKind() const { return m_kind; }
    std::int64_t AsSigned() const { return m_kind == Kind::Unsigned ? static_cast<std::int64_t>(m_value.u) : m_value.i; }
    std::uint64_t AsUnsigned() const { return m_kind == Kind::Signed ? static_cast<std::uint64_t>(m_value.i) : m_value.u; }
    double AsDouble() const { return m_value.d; }
    const void* AsPointer() const { return m_value.p; }
    // Null text pointers read as empty views with IsNullText() true.
    std::wstring_view AsWide() const { return {m_value.w.p, m_value.w.n}; }
    std::string_view AsNarrow() const { return {m_value.s.p, m_value.s.n}; }
    bool IsNullText() const;

private:
    void SetWide(const wchar_t* v);
    void SetNarrow(const char* v);

    Kind m_kind;
    union {
        std::int64_t i;
        std::uint64_t u;
        double d;
        const void* p;
        struct { const wchar_t* p; std::size_t n; } w;
        struct { const char* p; std::size_t n; } s;
    } m_value;
};

// Formats into `out` (appended). Throws FormatError on a malformed format or wrong arguments.
void FormatAppend(std::wstring& out, std::wstring_view format, std::span<const FormatArg> args);
void FormatAppend(std::string& out, std::string_view format, std::span<const FormatArg> args);

template <class... A>
std::wstring FormatWide(std::wstring_view format, const A&... args)
{
    const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
    std::wstring out;
    FormatAppend(out, format, std::span<const FormatArg>(list.data(), list.size()));
    return out;
}

template <class... A>
std::string FormatNarrow(std::string_view format, const A&... args)
{
    const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
    std::string out;
    FormatAppend(out, format, std::span<const FormatArg>(list.data(), list.size()));
    return out;
}

// The conversions of a format as a signature text (one letter per consumed argument:
// 'i' integer, 'f' floating, 's' text, 'c' character, 'p' pointer); nullopt when malformed.
// Two formats can safely replace each other when their signatures are equal.
std::optional<std::string> FormatSignature(std::wstring_view format);

}  // namespace platform
