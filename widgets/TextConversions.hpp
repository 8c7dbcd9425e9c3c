#pragma once

#include <cstdint>
#include <string>

// Setting texts to values and back (the calibration-station configuration). A text without a
// number gives 0; only the low byte of a number is kept.
namespace widgets {

// A signed 32-bit number, leading white space skipped; its low byte.
void TextToByte(const std::wstring& text, std::uint8_t& out);
// The same read as an unsigned 32-bit number.
void TextToByte(const std::wstring& text, char& out);
void CharToText(wchar_t c, std::wstring& out);
void ByteToText(std::uint8_t value, std::wstring& out);
// In the configured ANSI code page.
void TextToAnsi(const std::wstring& text, std::string& out);
void AnsiToText(const std::string& text, std::wstring& out);
void TextToUtf8(const std::wstring& text, std::string& out);
void Utf8ToText(const std::string& text, std::wstring& out);
void CopyText(const std::wstring& text, std::wstring& out);

}  // namespace widgets
