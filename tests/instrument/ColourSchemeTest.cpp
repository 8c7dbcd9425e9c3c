/*
 * Checks the colour texts "r;g;b", the built-in dark and light schemes, and the scheme files that
 * override and store them. The expected keys and colours come from a table file whose row order is
 * the order of SchemeColour, so the row index links a row to its colour. Tests write a scheme file
 * into a temporary folder, load or save it through ColourScheme, and compare the colours or the
 * lines on disc. The last tests cover the choice of a scheme, the derived colours and single
 * colours in a profile file.
 */
#include "instrument/ColourScheme.hpp"
#include "instrument/ProfileColour.hpp"
#include "platform/WideText.hpp"
#include "utils/IniFile.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace {

using platform::COLORREF;
using platform::Rgb;

struct TableRow {
    std::wstring section;
    std::wstring key;
    COLORREF dark = 0;
    COLORREF light = 0;
};

// A text that does not parse is recorded as a failure and gives 0xffffffff. Rgb of three bytes
// never sets the top byte, so this value cannot match a real colour.
COLORREF ColourOf(const std::string& text)
{
    const std::optional<COLORREF> c = ParseColourText(platform::Utf8ToWide(text));
    EXPECT_TRUE(c.has_value()) << text;
    return c.value_or(0xffffffffu);
}

// The key table as the scheme files are documented, kept apart from the code under test.
std::vector<TableRow> ReadTable()
{
    // A table that cannot be opened gives no rows, which the row count check in the table test
    // reports.
    std::ifstream in(std::string(KM7_TEST_DATA_DIR) + "/colour_schemes.tsv");
    std::vector<TableRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string cell;
        // Splitting this way drops an empty last cell, so a row that ends in a tab after three
        // cells counts as three and is reported below.
        while (std::getline(ss, cell, '\t')) {
            cells.push_back(cell);
        }
        if (cells.size() != 4) {
            // ASSERT cannot be used in a function that returns a value, so the failure is recorded
            // and the row left out.
            ADD_FAILURE() << "bad table line: " << line;
            continue;
        }
        rows.push_back({platform::Utf8ToWide(cells[0]), platform::Utf8ToWide(cells[1]), ColourOf(cells[2]),
                        ColourOf(cells[3])});
    }
    return rows;
}

// Lines of a profile file as written (UTF-16LE, or UTF-8), CR LF removed.
std::vector<std::wstring> FileLines(const std::filesystem::path& path)
{
    const std::vector<unsigned char> bytes = km7test::ReadAllBytes(path);
    const std::wstring text = platform::DecodeTextFile(bytes);
    std::vector<std::wstring> lines;
    std::wstring line;
    for (wchar_t c : text) {
        if (c == L'\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != L'\r' && c != 0xFEFF) {
            // Dropping CR and the byte order mark lets the lines be compared with plain texts
            // whatever the encoding.
            line += c;
        }
    }
    // A last line without a line break still counts, while a text that ends in one adds no empty
    // line.
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// Blanks and a sign may stand before a number, but nothing may stand between a number and its
// separator. Text after the third number is ignored, and a number outside 0 to 255 refuses the
// whole text instead of being clamped.
TEST(ColourTextTest, ReadsOnlyThreeNumbersInRange)
{
    struct Case {
        const char* name;
        const wchar_t* text;
        std::optional<COLORREF> expected;
    };
    const Case cases[] = {
        {"plain", L"10;20;30", Rgb(10, 20, 30)},
        {"blanks before numbers", L" 10; 20;\t30", Rgb(10, 20, 30)},
        {"blank before separator", L"10 ;20;30", std::nullopt},
        {"signs", L"+10;-0;30", Rgb(10, 0, 30)},
        {"trailing text ignored", L"80;80;80;5", Rgb(80, 80, 80)},
        {"two numbers", L"80;80", std::nullopt},
        {"above 255", L"256;0;0", std::nullopt},
        {"below 0", L"-1;0;0", std::nullopt},
        {"huge", L"99999999999;0;0", std::nullopt},
        {"empty", L"", std::nullopt},
        {"no number", L"red;0;0", std::nullopt},
        {"extremes", L"0;255;0", COLORREF{0x0000ff00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseColourText(c.text), c.expected);
    }
    // Red is the lowest byte: red + 256 × green + 65536 × blue.
    EXPECT_EQ(Rgb(10, 20, 30), 10u + 256u * 20u + 65536u * 30u);
    // The written form has no blanks and no leading zeros.
    EXPECT_EQ(ColourText(Rgb(0, 255, 0)), L"0;255;0");
    EXPECT_EQ(ColourText(Rgb(1, 22, 233)), L"1;22;233");
}

TEST(ColourSchemeTest, BuiltInSchemesAndKeysMatchTheDocumentedTable)
{
    const std::vector<TableRow> rows = ReadTable();
    // This must stop the test, because the loop turns every row index into a SchemeColour and more
    // rows than colours would leave the enum.
    ASSERT_EQ(rows.size(), SCHEME_COLOUR_COUNT);
    const ColourScheme dark = ColourScheme::Dark();
    const ColourScheme light = ColourScheme::Light();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The row number is the enum value, so a new colour needs its table row in the same place.
        const auto colour = static_cast<SchemeColour>(i);
        const SchemeKey key = GetSchemeKey(colour);
        SCOPED_TRACE(platform::WideToUtf8(rows[i].key));
        EXPECT_EQ(key.section, rows[i].section);
        EXPECT_EQ(key.key, rows[i].key);
        EXPECT_EQ(dark.Get(colour), rows[i].dark);
        EXPECT_EQ(light.Get(colour), rows[i].light);
    }
    EXPECT_EQ(dark.GetSignal(3), Rgb(170, 255, 255));
    EXPECT_EQ(dark.GetCascade(7), Rgb(255, 255, 190));
    // Signal 5 and cascade 8 read as 0. The keys signal5 and cascade8 likewise change no colour in
    // the next test.
    EXPECT_EQ(dark.GetSignal(5), 0u);
    EXPECT_EQ(dark.GetCascade(8), 0u);
}

TEST(ColourSchemeTest, FileValuesOverrideOnlyValidKeys)
{
    km7test::TempDir dir;
    const auto path = dir / "night.col";
    // The spelling "[graph]" and "SIGNAL1" shows that case does not matter. Grid lacks a number,
    // the two text colours are out of range and cursor has a blank before the separator, so these
    // keep their dark values. Axes is taken as 7;8;9 despite the extra text, and the key of the
    // same name under [ZDM] must reach ZdmAxes.
    km7test::WriteAllText(path,
                          "[graph]\r\n"
                          "SIGNAL1=1;2;3\r\n"
                          "background= 10; 20; 30\r\n"
                          "grid=80;80\r\n"
                          "text error=256;0;0\r\n"
                          "text warning=-1;0;0\r\n"
                          "cursor=4 ;5;6\r\n"
                          "axes=7;8;9;extra\r\n"
                          "signal5=11;11;11\r\n"
                          "cascade8=12;12;12\r\n"
                          "[ZDM]\r\n"
                          "Axes=13;14;15\r\n");
    ColourScheme scheme = ColourScheme::Dark();
    scheme.LoadColourSchemeFile(km7test::WidePath(path));

    ColourScheme expected = ColourScheme::Dark();
    expected.Set(SchemeColour::Signal1, Rgb(1, 2, 3));
    expected.Set(SchemeColour::Background, Rgb(10, 20, 30));
    expected.Set(SchemeColour::Axes, Rgb(7, 8, 9));
    expected.Set(SchemeColour::ZdmAxes, Rgb(13, 14, 15));
    // All colours are compared, so a refused value that still reached some colour would show.
    for (std::size_t i = 0; i < SCHEME_COLOUR_COUNT; ++i) {
        const auto c = static_cast<SchemeColour>(i);
        EXPECT_EQ(scheme.Get(c), expected.Get(c)) << platform::WideToUtf8(GetSchemeKey(c).key);
    }
}

TEST(ColourSchemeTest, MissingFileChangesNothing)
{
    km7test::TempDir dir;
    ColourScheme scheme = ColourScheme::Light();
    scheme.LoadColourSchemeFile(km7test::WidePath(dir / "none.col"));
    EXPECT_EQ(scheme, ColourScheme::Light());
}

TEST(ColourSchemeTest, WrittenSchemeReadsBackExactlyInTheWriteOrder)
{
    km7test::TempDir dir;
    const auto path = dir / "mine.col";
    ColourScheme written;
    for (std::size_t i = 0; i < SCHEME_COLOUR_COUNT; ++i) {
        // Red is the index itself, which makes keys swapped in writing or reading visible: colour
        // 10 becomes 10;245;60. The casts keep the values within a byte.
        const auto n = static_cast<std::uint8_t>(i);
        written.Set(static_cast<SchemeColour>(i), Rgb(n, static_cast<std::uint8_t>(255 - n), static_cast<std::uint8_t>(n * 6)));
    }
    ASSERT_TRUE(written.SaveColourSchemeFile(km7test::WidePath(path)));

    // The second scheme starts from the default, so every colour has to come from the file.
    ColourScheme read;
    read.LoadColourSchemeFile(km7test::WidePath(path));
    EXPECT_EQ(read, written);

    // From nothing: [Graph] in reading order, then [ZDM] beginning with "selected vertices".
    std::vector<std::wstring> expected = {L"[Graph]"};
    const std::vector<TableRow> rows = ReadTable();
    // The file is written in another order than the table only in [ZDM], so the expected lines
    // need one pass for each section.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].section == L"Graph") {
            expected.push_back(rows[i].key + L"=" + ColourText(written.Get(static_cast<SchemeColour>(i))));
        }
    }
    expected.push_back(L"[ZDM]");
    expected.push_back(L"selected vertices=" + ColourText(written.Get(SchemeColour::ZdmSelectedVertices)));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto c = static_cast<SchemeColour>(i);
        // This key was already added as the first of its section and must not appear twice.
        if (rows[i].section == L"ZDM" && c != SchemeColour::ZdmSelectedVertices) {
            expected.push_back(rows[i].key + L"=" + ColourText(written.Get(c)));
        }
    }
    EXPECT_EQ(FileLines(path), expected);
}

// Saving into an existing file updates it in place: the unknown key, the foreign section and the
// line of a known key all stay.
TEST(ColourSchemeTest, SavingKeepsOtherKeysAndPlaces)
{
    km7test::TempDir dir;
    const auto path = dir / "kept.col";
    km7test::WriteAllText(path, "[Graph]\r\nmine=keep me\r\nBackground=1;1;1\r\n[Other]\r\nx=y\r\n");
    ColourScheme scheme = ColourScheme::Dark();
    scheme.Set(SchemeColour::Background, Rgb(9, 8, 7));
    ASSERT_TRUE(scheme.SaveColourSchemeFile(km7test::WidePath(path)));
    const std::vector<std::wstring> lines = FileLines(path);
    // The lines below are read by index, so a shorter file has to stop the test here.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], L"[Graph]");
    EXPECT_EQ(lines[1], L"mine=keep me");
    // The key keeps its line (the spelling of its name is the profile writer's).
    std::wstring third = lines[2];
    // Only the first letter is lowered, which accepts both "Background" and "background" but no
    // other difference.
    third[0] = static_cast<wchar_t>(std::towlower(third[0]));
    EXPECT_EQ(third, L"background=9;8;7");
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"[Other]"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"x=y"), lines.end());
    ColourScheme read;
    read.LoadColourSchemeFile(km7test::WidePath(path));
    EXPECT_EQ(read, scheme);
}

// SelectColourScheme may change the scheme number and the name it is given, so both are checked
// after the call.
TEST(ColourSchemeTest, SelectionFallsBackToDarkWithoutTheFile)
{
    km7test::TempDir dir;
    // The current scheme is light while the fallback is dark, so returning the current colours by
    // mistake would not pass.
    const ColourScheme current = ColourScheme::Light();
    int scheme = COLOUR_SCHEME_DARK;
    std::wstring name = L"x";
    EXPECT_EQ(SelectColourScheme(scheme, name, dir.Wide(), current), ColourScheme::Dark());
    scheme = COLOUR_SCHEME_LIGHT;
    EXPECT_EQ(SelectColourScheme(scheme, name, dir.Wide(), current), ColourScheme::Light());
    EXPECT_EQ(scheme, COLOUR_SCHEME_LIGHT);

    // With no file of that name the number goes back to dark and the name is emptied, so the
    // caller no longer holds a choice that cannot be loaded.
    scheme = COLOUR_SCHEME_USER;
    name = L"removed";
    EXPECT_EQ(SelectColourScheme(scheme, name, dir.Wide(), current), ColourScheme::Dark());
    EXPECT_EQ(scheme, COLOUR_SCHEME_DARK);
    EXPECT_EQ(name, L"");

    // A file with only a white background, chosen at start (dark colours in effect).
    km7test::WriteAllText(dir / "white.col", "[Graph]\r\nbackground=255;255;255\r\n");
    EXPECT_EQ(ColourSchemePath(dir.Wide(), L"white"), km7test::WidePath(dir / "white.col"));
    scheme = COLOUR_SCHEME_USER;
    name = L"white";
    // The file sets only the background; the rest is expected to be dark, the scheme passed as
    // current.
    ColourScheme expected = ColourScheme::Dark();
    expected.Set(SchemeColour::Background, Rgb(255, 255, 255));
    EXPECT_EQ(SelectColourScheme(scheme, name, dir.Wide(), ColourScheme::Dark()), expected);
    EXPECT_EQ(scheme, COLOUR_SCHEME_USER);
    EXPECT_EQ(name, L"white");
}

// A channel up to 128 rises by 70 and one from 129 falls by 70, so 0;170;255 becomes 70;100;185.
// Shading by 40 moves black up to 40 and white down to 215 in the same manner.
TEST(ColourSchemeTest, DerivedColoursMoveTowardsTheMiddle)
{
    EXPECT_EQ(CompanionColour(Rgb(0, 170, 255)), Rgb(70, 100, 185));
    EXPECT_EQ(CompanionColour(Rgb(128, 129, 0)), Rgb(198, 59, 70));
    EXPECT_EQ(ShadeColour(Rgb(0, 0, 0), 40), Rgb(40, 40, 40));
    EXPECT_EQ(ShadeColour(Rgb(255, 255, 255), 40), Rgb(215, 215, 215));
}

TEST(ProfileColourTest, ReadsWithDefaultAndWritesTheTextForm)
{
    km7test::TempDir dir;
    const std::wstring file = km7test::WidePath(dir / "c.ini");
    // The file does not exist yet, so the default comes back.
    EXPECT_EQ(ReadProfileColour(L"S", L"k", Rgb(1, 2, 3), file), Rgb(1, 2, 3));
    ASSERT_TRUE(WriteProfileColour(L"S", L"k", Rgb(0, 255, 0), file));
    // Section and key are asked for in the other case and still found.
    EXPECT_EQ(ReadProfileString(L"s", L"K", L"", file), L"0;255;0");
    EXPECT_EQ(ReadProfileColour(L"s", L"K", Rgb(1, 2, 3), file), Rgb(0, 255, 0));
    // The folders on the way are missing and are not created, so the write reports failure.
    EXPECT_FALSE(WriteProfileColour(L"S", L"k", Rgb(0, 0, 0), km7test::WidePath(dir / "no" / "such" / "c.ini")));
}

}  // namespace
