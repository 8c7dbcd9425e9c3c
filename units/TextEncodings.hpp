#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Conversions between wide text and narrow text in a code page (code page 0 = UTF-8 here, the
// ANSI code page as the fallback), and the few small text operations the formatters share.
namespace k6120 {

std::wstring MultiByteToCString(const char* text, int codePage);
// The output changes only on success.
bool MultiByteIntoCString(const char* text, int codePage, std::wstring& out);
std::wstring Utf8ToCString(const char* text);
std::wstring Utf8ToCString(const std::string& text);

std::string WideToMultiByteA(std::wstring_view text, int codePage);
bool WideIntoMultiByteA(std::wstring_view text, int codePage, std::string& out);
std::string WideToUtf8(std::wstring_view text);
// At most size − 1 bytes of the UTF-8 form and a zero byte; the cut never splits a character.
// A size of 0 leaves the buffer untouched.
void WideToUtf8Buffer(std::wstring_view text, char* buffer, std::size_t size);
// The longest prefix of a UTF-8 text of at most `limit` bytes that ends between characters.
std::size_t Utf8CutLength(std::string_view utf8, std::size_t limit);

std::wstring ToCString(const wchar_t* text);
bool AssignWideChars(const wchar_t* text, std::wstring& out);

void AppendSeparatorBlank(std::wstring& text);
// A null list gives the absent-value text.
std::wstring JoinLines(const std::vector<std::wstring>* lines);
std::wstring IndentedLines(const std::vector<std::wstring>* lines);
std::wstring ModuleLetterText(int index);
// The decimal integer at the start (white space and a sign allowed; no digits: 0); negative: 0.
int ParseNonNegativeInt(std::wstring_view text);

}  // namespace k6120
