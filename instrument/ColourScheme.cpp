/*
 * Ties the SchemeColour values to section and key names, to two built-in palettes and to the
 * values in a user's scheme file. The enum value doubles as the array position, so loading walks
 * the indices in turn and asks GetSchemeKey for the names, while saving follows SchemeWriteOrder,
 * which differs in one place. SelectColourScheme picks a palette, or copies the current colours
 * and reads the file over them.
 */
#include "instrument/ColourScheme.hpp"

#include "instrument/ProfileColour.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/ProfileTable.hpp"
#include "utils/ProgramPaths.hpp"

#include <filesystem>
#include <system_error>

namespace {

using platform::COLORREF;
using platform::Rgb;

constexpr const wchar_t* SECTION_GRAPH = L"Graph";
constexpr const wchar_t* SECTION_ZDM = L"ZDM";
// The numbered keys are these stems with the number appended ("signal3", "cascade7").
constexpr const wchar_t* KEY_SIGNAL = L"signal";
constexpr const wchar_t* KEY_CASCADE = L"cascade";

// The enum value is the position in FIXED_KEYS, DARK, LIGHT and m_colours, so a colour added or
// moved in the enum must move in these tables too.
constexpr std::size_t Index(SchemeColour c) { return static_cast<std::size_t>(c); }

// Keys of the colours that are not numbered, by colour (empty for the numbered ones).
constexpr std::array<const wchar_t*, SCHEME_COLOUR_COUNT> FIXED_KEYS = {
    nullptr, nullptr, nullptr, nullptr, L"signal general",
    L"background", L"text not selected", L"text selected", L"text error", L"text warning",
    L"graph selected", L"graph not selected", L"cursor", L"cursor mirrored", L"axes",
    L"grid", L"trigger", L"tacho", L"fault freqs", L"reference",
    L"orbit arrow", L"undefined value", L"cascade selected", L"cascade cursor", L"semaphore notice",
    L"cascade cursor pen",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    L"vertices", L"selected vertices", L"suggested vertices", L"edges", L"dirs",
    L"measured dirs", L"selected dirs", L"axes"};

// The built-in schemes, in reading order.
constexpr std::array<COLORREF, SCHEME_COLOUR_COUNT> DARK = {
    Rgb(0, 170, 255), Rgb(255, 0, 0), Rgb(170, 255, 255), Rgb(255, 0, 255), Rgb(0, 255, 0),
    Rgb(0, 0, 0), Rgb(120, 120, 120), Rgb(255, 255, 255), Rgb(255, 0, 0), Rgb(255, 255, 0),
    Rgb(255, 0, 0), Rgb(120, 120, 120), Rgb(255, 255, 255), Rgb(255, 255, 0), Rgb(255, 255, 255),
    Rgb(80, 80, 80), Rgb(255, 255, 0), Rgb(255, 128, 0), Rgb(255, 128, 0), Rgb(255, 128, 0),
    Rgb(255, 128, 0), Rgb(255, 0, 0), Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 0),
    Rgb(192, 192, 192),
    Rgb(255, 120, 50), Rgb(255, 255, 0), Rgb(0, 255, 0), Rgb(0, 255, 255), Rgb(0, 0, 255), Rgb(255, 0, 255),
    Rgb(255, 255, 190),
    Rgb(255, 255, 255), Rgb(255, 0, 0), Rgb(210, 210, 0), Rgb(255, 255, 255), Rgb(0, 150, 255),
    Rgb(0, 190, 0), Rgb(255, 0, 0), Rgb(148, 148, 148)};

// Same positions as DARK. An initialiser list that is too short still compiles and leaves the last
// colours 0.
constexpr std::array<COLORREF, SCHEME_COLOUR_COUNT> LIGHT = {
    Rgb(0, 0, 255), Rgb(255, 0, 0), Rgb(0, 128, 128), Rgb(255, 0, 255), Rgb(90, 190, 90),
    Rgb(255, 255, 255), Rgb(190, 190, 190), Rgb(0, 0, 0), Rgb(255, 0, 0), Rgb(255, 255, 0),
    Rgb(255, 0, 0), Rgb(190, 190, 190), Rgb(0, 0, 0), Rgb(255, 0, 255), Rgb(0, 0, 0),
    Rgb(220, 220, 220), Rgb(255, 255, 0), Rgb(255, 128, 0), Rgb(255, 128, 0), Rgb(255, 128, 0),
    Rgb(255, 128, 0), Rgb(255, 0, 0), Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 0),
    Rgb(80, 80, 80),
    Rgb(155, 0, 0), Rgb(155, 155, 0), Rgb(0, 155, 155), Rgb(0, 155, 0), Rgb(0, 0, 255), Rgb(255, 0, 255),
    Rgb(0, 0, 155),
    Rgb(0, 0, 0), Rgb(255, 0, 0), Rgb(128, 128, 150), Rgb(50, 50, 50), Rgb(50, 50, 200),
    Rgb(0, 170, 0), Rgb(255, 0, 0), Rgb(100, 100, 100)};

// Puts ZdmSelectedVertices (34) at position 6, just behind Background (5). Colours 6 to 33 move
// one place later, and from 35 on position and enum value agree again.
std::array<SchemeColour, SCHEME_COLOUR_COUNT> MakeWriteOrder()
{
    std::array<SchemeColour, SCHEME_COLOUR_COUNT> order{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < SCHEME_COLOUR_COUNT; ++i) {
        const auto c = static_cast<SchemeColour>(i);
        // Skipped here because it is inserted after Background; otherwise it would appear twice
        // and n would run one past the array.
        if (c == SchemeColour::ZdmSelectedVertices) {
            continue;
        }
        order[n++] = c;
        if (c == SchemeColour::Background) {
            order[n++] = SchemeColour::ZdmSelectedVertices;
        }
    }
    return order;
}

// 128 with step 70 gives 198, and 129 gives 59. Nothing is clamped, so the step has to stay within
// 0..127 for the result to fit a byte.
std::uint8_t Shade(std::uint8_t channel, int step)
{
    const int moved = channel <= 128 ? channel + step : channel - step;
    return static_cast<std::uint8_t>(moved);
}

}  // namespace

// The numbered ranges are handled first because FIXED_KEYS holds null for them, which must not
// reach a std::wstring. Cascade3 is 28, so 28 - 26 + 1 gives "cascade3".
SchemeKey GetSchemeKey(SchemeColour colour)
{
    const std::size_t i = Index(colour);
    if (colour >= SchemeColour::Signal1 && colour <= SchemeColour::Signal4) {
        return {SECTION_GRAPH, platform::FormatWide(L"%s%d", KEY_SIGNAL, static_cast<int>(i - Index(SchemeColour::Signal1)) + 1)};
    }
    if (colour >= SchemeColour::Cascade1 && colour <= SchemeColour::Cascade7) {
        return {SECTION_GRAPH,
                platform::FormatWide(L"%s%d", KEY_CASCADE, static_cast<int>(i - Index(SchemeColour::Cascade1)) + 1)};
    }
    // Count and anything above it give an empty section and key, before the table is indexed.
    if (i >= SCHEME_COLOUR_COUNT) {
        return {};
    }
    // Relies on the ZDM colours being the last block of the enum. The section is needed to tell
    // the two "axes" keys apart.
    return {colour >= SchemeColour::ZdmVertices ? SECTION_ZDM : SECTION_GRAPH, FIXED_KEYS[i]};
}

// Built on the first call and kept until the program ends, so the reference may be held.
const std::array<SchemeColour, SCHEME_COLOUR_COUNT>& SchemeWriteOrder()
{
    static const std::array<SchemeColour, SCHEME_COLOUR_COUNT> order = MakeWriteOrder();
    return order;
}

ColourScheme ColourScheme::Dark()
{
    ColourScheme scheme;
    scheme.m_colours = DARK;
    return scheme;
}

ColourScheme ColourScheme::Light()
{
    ColourScheme scheme;
    scheme.m_colours = LIGHT;
    return scheme;
}

// Number 4 is index 3. Without the range check, 5 would return SignalGeneral.
COLORREF ColourScheme::GetSignal(int number) const
{
    if (number < 1 || number > SCHEME_SIGNAL_COUNT) {
        return 0;
    }
    return m_colours[Index(SchemeColour::Signal1) + static_cast<std::size_t>(number - 1)];
}

// Number 7 is index 32; 8 would run on into ZdmVertices without the check.
COLORREF ColourScheme::GetCascade(int number) const
{
    if (number < 1 || number > SCHEME_CASCADE_COUNT) {
        return 0;
    }
    return m_colours[Index(SchemeColour::Cascade1) + static_cast<std::size_t>(number - 1)];
}

void ColourScheme::LoadColourSchemeFile(const std::wstring& path)
{
    const ProfileTable file(path);
    for (std::size_t i = 0; i < SCHEME_COLOUR_COUNT; ++i) {
        const SchemeKey key = GetSchemeKey(static_cast<SchemeColour>(i));
        // The colour held is passed as the default, so what the object contained before the load
        // fills the gaps of the file.
        m_colours[i] = ReadProfileColour(key.section, key.key, m_colours[i], file);
    }
}

bool ColourScheme::SaveColourSchemeFile(const std::wstring& path) const
{
    bool allWritten = true;
    for (SchemeColour colour : SchemeWriteOrder()) {
        const SchemeKey key = GetSchemeKey(colour);
        // The write stands left of && so that it still runs after an earlier one has failed.
        allWritten = WriteProfileColour(key.section, key.key, Get(colour), path) && allWritten;
    }
    return allWritten;
}

std::wstring ColourSchemePath(const std::wstring& colourFolder, const std::wstring& schemeName)
{
    return utils::JoinPath(colourFolder, schemeName) + COLOUR_SCHEME_EXTENSION;
}

// The built-in choices return before the file system is touched and leave both reference arguments
// as they were.
ColourScheme SelectColourScheme(int& scheme, std::wstring& schemeName, const std::wstring& colourFolder,
                                const ColourScheme& current)
{
    if (scheme == COLOUR_SCHEME_DARK) {
        return ColourScheme::Dark();
    }
    if (scheme == COLOUR_SCHEME_LIGHT) {
        return ColourScheme::Light();
    }
    const std::wstring path = ColourSchemePath(colourFolder, schemeName);
    std::error_code ec;
    // With the error code the test does not throw; a failed query counts as a missing file and
    // takes the same fallback.
    if (!std::filesystem::exists(platform::WideToUtf8(path), ec)) {
        scheme = COLOUR_SCHEME_DARK;
        schemeName.clear();
        return ColourScheme::Dark();
    }
    // `current` itself stays unchanged. Keys the file lacks keep its colours, so the result can
    // depend on the scheme in effect before.
    ColourScheme result = current;
    result.LoadColourSchemeFile(path);
    return result;
}

// The dark Signal1, 0;170;255, becomes 70;100;185.
COLORREF CompanionColour(COLORREF colour) { return ShadeColour(colour, 70); }

// The channels move independently, and a second call does not undo the first: 0 goes to 70 and
// then to 140.
COLORREF ShadeColour(COLORREF colour, int step)
{
    return Rgb(Shade(platform::GetRValue(colour), step), Shade(platform::GetGValue(colour), step),
               Shade(platform::GetBValue(colour), step));
}
