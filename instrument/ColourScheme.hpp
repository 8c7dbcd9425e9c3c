#pragma once

#include "platform/Colour.hpp"

#include <array>
#include <cstddef>
#include <string>

// The colours of a colour scheme: the built-in dark and light schemes and the user schemes kept
// as ".col" files (INI text, sections [Graph] and [ZDM], values "red;green;blue") in the colour
// folder "KM7colors". The widgets keep the colours in effect and make their pens and brushes
// from them; this family names the colours, reads and writes the files and chooses the scheme.

// Every colour of a scheme, in the order in which a scheme file is read.
enum class SchemeColour : std::size_t {
    Signal1,
    Signal2,
    Signal3,
    Signal4,
    SignalGeneral,
    Background,
    TextNotSelected,
    TextSelected,
    TextError,
    TextWarning,
    GraphSelected,
    GraphNotSelected,
    Cursor,
    CursorMirrored,
    Axes,
    Grid,
    Trigger,
    Tacho,
    FaultFreqs,
    Reference,
    OrbitArrow,
    UndefinedValue,
    CascadeSelected,
    CascadeCursor,
    SemaphoreNotice,
    CascadeCursorPen,
    Cascade1,
    Cascade2,
    Cascade3,
    Cascade4,
    Cascade5,
    Cascade6,
    Cascade7,
    ZdmVertices,
    ZdmSelectedVertices,
    ZdmSuggestedVertices,
    ZdmEdges,
    ZdmDirs,
    ZdmMeasuredDirs,
    ZdmSelectedDirs,
    ZdmAxes,
    Count
};

inline constexpr std::size_t SCHEME_COLOUR_COUNT = static_cast<std::size_t>(SchemeColour::Count);
inline constexpr int SCHEME_SIGNAL_COUNT = 4;
inline constexpr int SCHEME_CASCADE_COUNT = 7;

// The values of [globals] "color scheme".
inline constexpr int COLOUR_SCHEME_DARK = 0;
inline constexpr int COLOUR_SCHEME_LIGHT = 1;
inline constexpr int COLOUR_SCHEME_USER = 2;

inline constexpr const wchar_t* COLOUR_FOLDER_NAME = L"KM7colors";
inline constexpr const wchar_t* COLOUR_SCHEME_EXTENSION = L".col";

// Where a colour lives in a scheme file.
struct SchemeKey {
    std::wstring section;
    std::wstring key;
};
SchemeKey GetSchemeKey(SchemeColour colour);

// The file's order of writing: the reading order, but [ZDM] "selected vertices" right after
// [Graph] "background" (a file written from nothing therefore starts its [ZDM] section with it).
const std::array<SchemeColour, SCHEME_COLOUR_COUNT>& SchemeWriteOrder();

class ColourScheme {
public:
    // All colours 0 (black), as before the first scheme is applied.
    ColourScheme() = default;

    static ColourScheme Dark();
    static ColourScheme Light();

    platform::COLORREF Get(SchemeColour colour) const { return m_colours[static_cast<std::size_t>(colour)]; }
    void Set(SchemeColour colour, platform::COLORREF value) { m_colours[static_cast<std::size_t>(colour)] = value; }
    // Signal colours by number 1..4 and waterfall colours by number 1..7; other numbers give 0.
    platform::COLORREF GetSignal(int number) const;
    platform::COLORREF GetCascade(int number) const;

    // Reads every key of the file over the colours held: a key that is missing or not a valid
    // colour keeps its colour. A missing or unreadable file changes nothing.
    void LoadColourSchemeFile(const std::wstring& path);
    // Writes every colour into the file in the write order, keeping its other keys. The single
    // writes are not checked: the result is false when any of them failed.
    bool SaveColourSchemeFile(const std::wstring& path) const;

    friend bool operator==(const ColourScheme&, const ColourScheme&) = default;

private:
    std::array<platform::COLORREF, SCHEME_COLOUR_COUNT> m_colours{};
};

// The file of a user scheme: colour folder, name, ".col".
std::wstring ColourSchemePath(const std::wstring& colourFolder, const std::wstring& schemeName);

// Chooses the colours for [globals] "color scheme" and "color scheme name": 0 dark, 1 light,
// any other value the user scheme file read over `current`. When that file is missing the
// settings fall back to 0 with an empty name (the caller's next save stores that) and the dark
// colours are given.
ColourScheme SelectColourScheme(int& scheme, std::wstring& schemeName, const std::wstring& colourFolder,
                                const ColourScheme& current);

// The companion of a signal colour (each byte moved 70 towards the middle) and the shaded
// background (40): a byte of at most 128 grows by the step, a larger one shrinks by it.
platform::COLORREF CompanionColour(platform::COLORREF colour);
platform::COLORREF ShadeColour(platform::COLORREF colour, int step);
