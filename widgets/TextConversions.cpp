/*
 * Converts setting texts to bytes, characters, ANSI or UTF-8 strings and back; each function
 * overwrites its out parameter and no state is kept between calls.
 */
#include "widgets/TextConversions.hpp"

#include "utils/TextEncoding.hpp"

#include <sstream>

namespace widgets {

void TextToByte(const std::wstring& text, std::uint8_t& out)
{
    std::wistringstream in(text);
    std::int32_t value = 0;
    in >> value;
    // A number beyond the 32-bit range sets the fail flag just as a missing one does, so it gives
    // 0, whereas 300 is read and kept as 300 - 256 = 44.
    out = static_cast<std::uint8_t>(in.fail() ? 0 : value);
}

void TextToByte(const std::wstring& text, char& out)
{
    std::wistringstream in(text);
    std::uint32_t value = 0;
    in >> value;
    out = static_cast<char>(in.fail() ? 0 : value);
}

void CharToText(wchar_t c, std::wstring& out) { out.assign(1, c); }

void ByteToText(std::uint8_t value, std::wstring& out) { out = std::to_wstring(value); }

void TextToAnsi(const std::wstring& text, std::string& out)
{
    out.clear();
    utils::FromWide(text.c_str(), 0, out);
}

void AnsiToText(const std::string& text, std::wstring& out)
{
    out.clear();
    utils::ToWide(text.c_str(), 0, out);
}

void TextToUtf8(const std::wstring& text, std::string& out) { out = text.empty() ? std::string() : utils::ToUtf8(text); }

void Utf8ToText(const std::string& text, std::wstring& out) { out = utils::Utf8ToCString(text); }

void CopyText(const std::wstring& text, std::wstring& out) { out = text; }

}  // namespace widgets
