#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Conversions between our in-memory wide text (UTF-32 wchar_t on Linux) and the byte forms
// that appear in files and packets: UTF-8, UTF-16LE/BE with or without a byte-order mark,
// and Windows code pages through iconv.
namespace platform {

// Code page numbers as stored in records and files.
inline constexpr int CP_ACP = 0;
inline constexpr int CP_THREAD_ACP = 3;
inline constexpr int CP_UTF8 = 65001;
inline constexpr int CP_WINDOWS_1252 = 1252;

// Invalid sequences become U+FFFD; the conversions never fail.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
bool IsValidUtf8(std::string_view bytes);

// UTF-16 code units; unpaired surrogates become U+FFFD when decoding.
std::u16string WideToUtf16(std::wstring_view wide);
std::wstring Utf16ToWide(std::u16string_view utf16);

// Little-endian UTF-16 bytes as they appear on disc.
std::vector<std::uint8_t> WideToUtf16LeBytes(std::wstring_view wide, bool withBom = false);
// Decodes UTF-16 bytes; `bigEndian` selects the byte order; an odd last byte is dropped.
std::wstring Utf16BytesToWide(std::span<const std::uint8_t> bytes, bool bigEndian = false);

enum class TextEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Ansi };

// Decodes a whole text file's bytes: a byte-order mark selects UTF-16 LE/BE or UTF-8;
// without one, valid UTF-8 is taken as UTF-8, else the ANSI code page is used.
std::wstring DecodeTextFile(std::span<const std::uint8_t> bytes, TextEncoding* detected = nullptr);

// The ANSI code page that code page 0 stands for (a setting; default Windows-1252).
int AnsiCodePage();
void SetAnsiCodePage(int codePage);

// Windows code-page conversions. Page 0/CP_THREAD_ACP mean the ANSI page. Return nullopt
// when the page is unknown to iconv or the text cannot be converted.
std::optional<std::wstring> CodePageToWide(std::string_view bytes, int codePage);
std::optional<std::string> WideToCodePage(std::wstring_view wide, int codePage);

// Upper/lower case of ASCII letters only (identifier and key comparisons).
wchar_t AsciiToLower(wchar_t c);
wchar_t AsciiToUpper(wchar_t c);
bool EqualsAsciiNoCase(std::wstring_view a, std::wstring_view b);

}  // namespace platform
