#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

// The parameter model's translatable words. A ParamText holds its English text and note as
// literals and, once a text section binds it, shows that section's member (and with it the
// language file's translation). ParamNameTexts maps the JSON names of the alarm-limit settings
// to section members, so their texts follow the language too.
class ParamText {
public:
    // `english` and `note` are literals that live for the run; `note` may be null.
    constexpr explicit ParamText(const wchar_t* english, const wchar_t* note = nullptr)
        : m_english(english), m_note(note)
    {
    }
    ParamText(const ParamText&) = delete;
    ParamText& operator=(const ParamText&) = delete;

    // The text in use: the bound section member, else the English text. A view of the member
    // changes when a language is loaded: callers that keep the text take a copy.
    std::wstring_view Text() const { return m_current != nullptr ? std::wstring_view(*m_current) : English(); }
    std::wstring_view English() const { return m_english != nullptr ? std::wstring_view(m_english) : std::wstring_view(); }
    const wchar_t* Note() const { return m_note; }
    bool IsBound() const { return m_current != nullptr; }

    // Makes `member` the text in use; TextSection::AddParam calls it. Null unbinds.
    void Bind(const std::wstring* member) { m_current = member; }

    // True when `typed` equals the text in use or, once bound, the English text (exact, case counts).
    bool Matches(std::wstring_view typed) const;

private:
    const wchar_t* m_english;
    const wchar_t* m_note;
    const std::wstring* m_current = nullptr;
};

// The map from narrow JSON names (UTF-8) to the section members that name them on the screen.
class ParamNameTextMap {
public:
    // Binds `name` to `member`, replacing an earlier binding of the same name.
    void Bind(std::string_view name, const std::wstring* member);
    // The bound member's current text; an unbound name gives the name itself as wide text.
    std::wstring Lookup(std::string_view name) const;
    bool IsBound(std::string_view name) const;
    // Test-only: forgets every binding.
    void ResetForTests();

private:
    std::map<std::string, const std::wstring*, std::less<>> m_members;
};

extern ParamNameTextMap ParamNameTexts;

// The plain texts of the parameter model: never translated. Short labels name a parameter in
// compact displays and the untranslated settings summary (settings code finds parameters by them).
namespace paramTexts {

// The unit (or axis letter) that is missing.
inline constexpr std::wstring_view NoUnitText = L"???";
// What the number formatter shows for a no-value marker.
inline constexpr std::wstring_view NoValueText = L"-";

inline constexpr std::wstring_view ShortLabelDataType = L"type";
inline constexpr std::wstring_view ShortLabelDetectType = L"detect";
inline constexpr std::wstring_view ShortLabelOrder = L"order";
inline constexpr std::wstring_view ShortLabelChannel = L"ch";
// The summary's band label when both band limits, or neither, are set (no kind has it).
inline constexpr std::wstring_view ShortLabelBand = L"B";
inline constexpr std::wstring_view ShortLabelFmin = L"Bmin";
inline constexpr std::wstring_view ShortLabelFmax = L"Bmax";
inline constexpr std::wstring_view ShortLabelCenterFreq = L"FC";
inline constexpr std::wstring_view ShortLabelFs = L"FS";
inline constexpr std::wstring_view ShortLabelFsTolvek = L"TOLVEK FS";
inline constexpr std::wstring_view ShortLabelFrequency = L"f";
inline constexpr std::wstring_view ShortLabelRangeEnv = L"R";
inline constexpr std::wstring_view ShortLabelSamples = L"NS";
inline constexpr std::wstring_view ShortLabelLines = L"L";
inline constexpr std::wstring_view ShortLabelTriggers = L"T";
inline constexpr std::wstring_view ShortLabelUnit = L"eu";

}  // namespace paramTexts
