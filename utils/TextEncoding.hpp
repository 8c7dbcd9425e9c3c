#pragma once

#include <string>
#include <string_view>

// Conversions between wide text and byte text in a Windows code page (UTF-8 among them), the
// byte string that remembers its code page, the text-to-number parsers behind typed values,
// date-stamped names, trimming and small comparison helpers on wide texts.
namespace utils {

inline constexpr int CP_UTF8_PAGE = 65001;

// A narrow byte string with the code page its bytes are in (0 = the ANSI page, 65001 = UTF-8).
struct CodePageString {
    std::string text;
    int codePage = 0;
    friend bool operator==(const CodePageString&, const CodePageString&) = default;
};

// Code-page conversions: the text up to its first NUL is converted; page 0 means the ANSI page;
// when a page yields no characters the ANSI page is tried. The output changes only on success.
bool ToWide(const char* bytes, int codePage, std::wstring& out);
bool ToWide(const CodePageString& text, std::wstring& out);
bool FromWide(const wchar_t* text, int codePage, std::string& out);
bool WideToMultiByte(const wchar_t* text, int codePage, CodePageString& out);
std::string ToUtf8(std::wstring_view text);
bool ToUtf8(const wchar_t* text, CodePageString& out);
bool ConvertCodePage(const char* bytes, int sourcePage, std::string& out, int targetPage);
std::string RecodeToUtf8(const std::string& text, int codePage);
std::string RecodeToUtf8(const CodePageString& text);
std::wstring Utf8ToCString(const std::string& utf8);

// Parsers with the rules of std::stoi/stoll/stof/stod: leading white space skipped, the number
// read, trailing characters ignored. No number: std::invalid_argument; outside the type:
// std::out_of_range.
int ToInt(std::wstring_view text);
long long ToInt64(std::wstring_view text);
unsigned int ToUInt32(std::wstring_view text);
int ToByte(std::wstring_view text);
float ToFloat(std::wstring_view text);
double ToDouble(std::wstring_view text);
int CheckByteRange(int value);
unsigned int CheckUInt32Range(long long value);

// "%d_%d_%d_%d_%d_%d" at the start of the text (values unchecked, trailing text ignored).
bool IsDateText(std::wstring_view text);
bool ParseDateText(std::wstring_view text, int& year, int& month, int& day, int& hour, int& minute, int& second);

bool IsNullOrEmpty(const wchar_t* text);

inline constexpr std::wstring_view DEFAULT_TRIM_SET = L" \n\r\t";
void TrimLeft(std::wstring& text, std::wstring_view set = DEFAULT_TRIM_SET);
void TrimRight(std::wstring& text, std::wstring_view set = DEFAULT_TRIM_SET);
void Trim(std::wstring& text);
// Removes repetitions of a whole pattern text from the start (or end).
void TrimLeftText(std::wstring& text, std::wstring_view pattern);
void TrimRightText(std::wstring& text, std::wstring_view pattern);

// Comparisons on raw texts; a null text equals only another null text.
bool StringEquals(const wchar_t* a, const wchar_t* b);
bool EqualsNoCase(const wchar_t* a, const wchar_t* b);
bool FirstCharEquals(const wchar_t* a, const wchar_t* b);
bool IsOneOf(wchar_t c, const wchar_t* set);

// Search in a text of length n from a start position: the position, or −1.
int FindFrom(const wchar_t* text, int n, int start, wchar_t c);
int FindFrom(const wchar_t* text, int n, int start, const wchar_t* part);
int FindNotFrom(const wchar_t* text, int n, int start, wchar_t c);
int FindNotFrom(const wchar_t* text, int n, int start, const wchar_t* part);
int FindBackFrom(const wchar_t* text, int n, int start, wchar_t c);
int FindBackFrom(const wchar_t* text, int n, int start, const wchar_t* part);
int FindNotBackFrom(const wchar_t* text, int n, int start, wchar_t c);
int FindNotBackFrom(const wchar_t* text, int n, int start, const wchar_t* part);

}  // namespace utils
