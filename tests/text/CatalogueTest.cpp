/*
 * Checks the global text registry, textSections, and the text members it fills against three
 * sources: the table catalogue.tsv, the shipped English file, and translations written into a
 * temporary folder. The fixture registers the sections before a test and puts the defaults back
 * after it, because the texts are globals shared by the whole process. A typical test writes a
 * UTF-16 language file, passes it to Load and then looks at the members, and the round-trip tests
 * also save or format the registry and compare the result with what was loaded. A Python script
 * serves as a second reader and writer of the same file format.
 */
#include "params/ParamText.hpp"
#include "params/ParamTextDictionary.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextSections.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace {

const std::filesystem::path SOURCE_DIR = KM7_SOURCE_DIR;
const std::filesystem::path DATA_DIR = KM7_TEST_DATA_DIR;

// The program's registry as start-up leaves it; every text back to English afterwards.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry outlives a single test, so it is reset before the sections are registered
        // again.
        textSections.ResetForTests();
        textSections.RegisterAll();
    }
    void TearDown() override
    {
        for (TextSection* section : textSections.Sections()) {
            section->ResetToDefaults();
        }
        // The code page is a number and is put back by hand. MembersHoldTheirDefaults expects 1252
        // whichever test ran before it.
        texts::Localization.CodePage = 1252;
    }

    std::filesystem::path WriteUtf16(const std::string& name, const std::wstring& text)
    {
        // The second argument asks for the byte order mark at the front. An existing file of the
        // same name is replaced, which lets a loop reuse one name.
        const auto bytes = platform::WideToUtf16LeBytes(text, true);
        km7test::WriteAllBytes(dir / name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
        return dir / name;
    }

    static bool HavePython() { return !km7test::Python3().empty(); }
    // The arguments go into a shell command as they stand, so callers put their own single quotes
    // around paths. The result is the status from std::system, where 0 means that the script ended
    // with success.
    static int RunPython(const std::string& arguments)
    {
        const std::string command = km7test::Python3() + " '" + (DATA_DIR / "language_file.py").string() + "' " + arguments;
        return std::system(command.c_str());
    }

    km7test::TempDir dir;
};

// One entry row of the table. hasNote records whether the note cell held anything, to be compared
// with whether the registered entry has a null note pointer.
struct TableEntry {
    std::wstring key;
    std::wstring defaultText;
    std::wstring note;
    bool hasNote = false;
};

// Works on the UTF-8 bytes before decoding, which is possible because a backslash byte is never
// part of a longer UTF-8 sequence. An escaped n or t becomes a line feed or a tab, and any other
// escaped character stands for itself, so two backslashes give one. A single backslash at the very
// end is kept.
std::wstring Unescape(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\\' && i + 1 < utf8.size()) {
            const char c = utf8[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += utf8[i];
        }
    }
    return platform::Utf8ToWide(out);
}

// The catalogue table read here on its own, to hold the generated sections against it.
std::map<std::wstring, std::vector<TableEntry>> ReadTable(std::map<int, std::wstring>& registryOrder)
{
    std::ifstream in(SOURCE_DIR / "text" / "catalogue.tsv");
    std::map<std::wstring, std::vector<TableEntry>> table;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream stream(line);
        for (std::string cell; std::getline(stream, cell, '\t');) {
            cells.push_back(cell);
        }
        // Naming the section in the map creates it even if no entry row follows, so the map's size
        // counts all section rows with distinct names. Only a position above 0 enters the registry
        // order. A position that is not a number makes std::stoi throw, which fails the test.
        if (cells.size() == 3 && cells[0] == "section") {
            table[Unescape(cells[1])];
            if (std::stoi(cells[2]) > 0) {
                registryOrder[std::stoi(cells[2])] = Unescape(cells[1]);
            }
        } else if (cells.size() >= 7 && cells[0] == "entry") {
            // Cell 1 is the section, 2 the key, 5 the default text and 6 the note. Rows stay in
            // file order, which the comparison by index relies on.
            table[Unescape(cells[1])].push_back({Unescape(cells[2]), Unescape(cells[5]), Unescape(cells[6]), !cells[6].empty()});
        }
    }
    return table;
}

TEST_F(CatalogueTest, RegistersTheSectionsAndEntriesOfTheTableInOrder)
{
    std::map<int, std::wstring> order;
    const auto table = ReadTable(order);
    // The table has one section more than the registry order, since a section without a positive
    // position is left out of that order.
    ASSERT_EQ(table.size(), 76u);
    ASSERT_EQ(order.size(), 75u);
    ASSERT_EQ(textSections.Count(), 75u);
    std::size_t total = 0;
    for (std::size_t i = 0; i < textSections.Count(); ++i) {
        const TextSection& section = *textSections.Sections()[i];
        SCOPED_TRACE(platform::WideToUtf8(section.GetName()));
        // Positions in the table count from 1 and registry indexes from 0, so index 0 is held
        // against position 1. A gap in the positions makes at() throw.
        EXPECT_EQ(order.at(static_cast<int>(i) + 1), section.GetName());
        const auto& rows = table.at(section.GetName());
        // This has to stop the test on a difference, because the loop below indexes both lists
        // with the same k.
        ASSERT_EQ(section.Entries().size(), rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const TextEntry& entry = section.Entries()[k];
            ASSERT_EQ(rows[k].key, entry.key);
            EXPECT_EQ(rows[k].defaultText, entry.defaultText) << platform::WideToUtf8(rows[k].key);
            EXPECT_EQ(rows[k].hasNote, entry.note != nullptr) << platform::WideToUtf8(rows[k].key);
            if (entry.note != nullptr) {
                EXPECT_EQ(rows[k].note, entry.note);
            }
            // The target points at the text in use, which must equal the default as long as no
            // language file has been loaded.
            EXPECT_EQ(*entry.target, entry.defaultText);
        }
        total += rows.size();
    }
    // The sum covers the registered sections, not every section of the table.
    EXPECT_EQ(total, 1621u);
    EXPECT_EQ(texts::Common.Entries().size(), 181u);
    EXPECT_EQ(texts::Messages.Entries().size(), 181u);
    EXPECT_EQ(texts::InterfaceError.Entries().size(), 34u);
    // This section has its ten entries but cannot be found through the registry, so loading and
    // saving pass it by.
    EXPECT_EQ(textSections.Find(L"WavAnimation"), nullptr);
    EXPECT_EQ(texts::WavAnimation.Entries().size(), 10u);
}

TEST_F(CatalogueTest, MembersHoldTheirDefaults)
{
    EXPECT_EQ(texts::Buttons.Ok, L"OK");
    EXPECT_EQ(texts::Buttons.PageUp, L"Page\nUp");
    EXPECT_EQ(texts::InterfaceError.Write, L"Writing error");
    // Index 33 is the last of the 34 entries. Going through the target pointer checks that the
    // entry order and the text it leads to agree.
    EXPECT_EQ(*texts::InterfaceError.Entries()[33].target, L"The project is locked");
    EXPECT_EQ(*texts::BufferError.Entries()[12].target, L"Unknown Error");
    EXPECT_EQ(texts::Alphabet.Keys[1], L"1@ 1@space");
    EXPECT_EQ(texts::Keyboard.Enter, L"\u23CE");
    EXPECT_EQ(texts::Keyboard.Rows[8], L"/\\ ; : \" ' ?\u00BF *");
    EXPECT_EQ(texts::PredefNotes.Notes.size(), 26u);
    EXPECT_EQ(texts::Localization.CodePage, 1252);
    EXPECT_EQ(texts::Moduls.WavAnimation, L"Wav Animation");
    EXPECT_EQ(texts::Common.PercentQuantity, L"");
}

TEST_F(CatalogueTest, UnitAndPrefixNamesFollowTheirTables)
{
    EXPECT_EQ(texts::UnitLongNames[2], L"meter");
    EXPECT_EQ(texts::UnitLongNames[15], L"RPS");
    EXPECT_EQ(texts::UnitLongNames[18], L"gram");
    EXPECT_EQ(texts::UnitLongNames[117], L"tesla");
    // These ids have no long name and must give an empty text.
    for (int id : {0, 1, 16, 17}) {
        EXPECT_EQ(texts::UnitLongNames[id], L"") << id;
    }
    EXPECT_EQ(texts::PrefixNames[3], L"kilo");
    EXPECT_EQ(texts::PrefixNames[4], L"");
    EXPECT_EQ(texts::PrefixNames[12], L"hecto");
}

TEST_F(CatalogueTest, ParameterTextsAndNamesFollowTheLanguage)
{
    // The file names just a few keys, so the checks below cover both translated texts and texts
    // that stay at their defaults.
    const auto path = WriteUtf16("cs.txt", L"[Common]\r\nSpeed=Rychlost\r\n\r\n[MeasDlg]\r\nDataType=Typ\r\n\r\n"
                                           L"[Messages]\r\nInvalidValue=neplatná hodnota\r\n\r\n"
                                           L"[Limits]\r\nLimits=Limity\r\n\r\n");
    textSections.Load(path, {});
    EXPECT_EQ(paramTexts::Common_Speed.Text(), L"Rychlost");
    // The English name must still match after the translation has replaced the displayed text.
    EXPECT_TRUE(paramTexts::Common_Speed.Matches(L"Speed"));
    EXPECT_EQ(paramTexts::MeasDlg_DataType.Text(), L"Typ");
    EXPECT_EQ(ParamNameTexts.Lookup("invalid_value"), L"neplatná hodnota");
    // Two parameter names share one catalogue text, so a single translated line changes both.
    EXPECT_EQ(ParamNameTexts.Lookup("null_value"), L"neplatná hodnota");
    EXPECT_EQ(ParamNameTexts.Lookup("limits"), L"Limity");
    // The file has no line for this one, so the English default shows. A name that the dictionary
    // does not know, as in the next check, comes back unchanged.
    EXPECT_EQ(ParamNameTexts.Lookup("lim_unit"), L"Unit");
    EXPECT_EQ(ParamNameTexts.Lookup("no_such_name"), L"no_such_name");
    // Loading a file that does not exist must drop the earlier translation and bring English back.
    textSections.Load(dir / "missing.txt", {});
    EXPECT_EQ(paramTexts::Common_Speed.Text(), L"Speed");
}

TEST_F(CatalogueTest, SavedTemplateIsUtf16WithCrLfAndEverySectionAndKey)
{
    const auto path = dir / "English.txt";
    ASSERT_TRUE(textSections.SaveFile(path));
    const auto bytes = km7test::ReadAllBytes(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    // The two mark bytes are skipped, as FormatFile returns the text without them.
    const std::wstring text = platform::Utf16BytesToWide(std::span(bytes).subspan(2));
    EXPECT_EQ(text, textSections.FormatFile());
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == L'\r') << "line feed without CR at " << i;
            ++lines;
        }
    }
    // Each entry takes one line, and each section adds two more, its header and a blank line: 1621
    // + 150 = 1771.
    EXPECT_EQ(lines, 1621u + 2 * 75u);
    // A star before the value marks it as not yet translated, and the part from the number sign on
    // is the note.
    EXPECT_NE(text.find(L"\r\nLocale=*English #do not translate\r\n"), std::wstring::npos);
    // The name of app 20 is translatable like the other app names.
    EXPECT_NE(text.find(L"\r\nMCSA=*MCSA #Motor Current Sig... Analysis\r\nWavAnimation=*Wav Animation\r\n"),
              std::wstring::npos);
    // The key WavAnimation above is the name of an app. The section of the same name is not
    // registered and so must not be written.
    EXPECT_EQ(text.find(L"[WavAnimation]"), std::wstring::npos);
    EXPECT_TRUE(text.starts_with(L"[Localization]\r\n"));
    if (HavePython()) {
        EXPECT_EQ(RunPython("check '" + path.string() + "' '" + (SOURCE_DIR / "text" / "catalogue.tsv").string() + "'"), 0);
    }
}

TEST_F(CatalogueTest, SavedTemplateEqualsTheShippedEnglishFileByteForByte)
{
    // The shipped file is written by the table's generator, not by SaveFile.
    const auto path = dir / "English.txt";
    ASSERT_TRUE(textSections.SaveFile(path));
    EXPECT_EQ(km7test::ReadAllBytes(path), km7test::ReadAllBytes(SOURCE_DIR / "resources" / "KM7lang" / "English.txt"));
    // Load returns false for this file, which carries every key, and true for the short files in
    // other tests. The values still have their stars, so the registry reports untranslated texts.
    EXPECT_FALSE(textSections.Load(SOURCE_DIR / "resources" / "KM7lang" / "English.txt", {}));
    EXPECT_TRUE(textSections.HasUntranslated());
}

TEST_F(CatalogueTest, TranslationMadeByPythonIsAppliedAndSurvivesARoundTrip)
{
    if (!HavePython()) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const auto english = dir / "English.txt";
    const auto czech = dir / "Czech.txt";
    const auto again = dir / "Again.txt";
    ASSERT_TRUE(textSections.SaveFile(english));
    // The script writes a translated copy in which the values checked below begin with the same
    // two letters and a dash.
    ASSERT_EQ(RunPython("translate '" + english.string() + "' '" + czech.string() + "'"), 0);

    EXPECT_FALSE(textSections.Load(czech, {}));
    EXPECT_EQ(texts::Buttons.Ok, L"\u00DC\u0161-OK");
    EXPECT_EQ(texts::Buttons.PageUp, L"\u00DC\u0161-Page\nUp");
    // The expected text is built from the entry's own default, so the check holds when the English
    // wording changes.
    EXPECT_EQ(texts::Messages.FullDisk, L"\u00DC\u0161-" + std::wstring(texts::Messages.FindEntry(L"FullDisk")->defaultText));
    EXPECT_EQ(texts::UnitLongNames[2], L"\u00DC\u0161-meter");
    // The code page comes from the translated file, as the default is 1252.
    EXPECT_EQ(texts::Localization.CodePage, 1250);
    EXPECT_FALSE(textSections.HasUntranslated());

    ASSERT_TRUE(textSections.SaveFile(again));
    // The script compares the two files, so the round trip is judged by code other than the loader
    // under test.
    EXPECT_EQ(RunPython("same '" + czech.string() + "' '" + again.string() + "'"), 0);
}

TEST_F(CatalogueTest, TranslationMadeHereSurvivesARoundTrip)
{
    // Every value gets a prefix; the first entry of each section stays marked untranslated.
    std::wstring translated;
    std::wistringstream lines(textSections.FormatFile());
    bool first = false;
    // getline removes the line feed but leaves the carriage return at the end of the line. Adding
    // the line feed again below therefore restores the full CR LF ending.
    for (std::wstring line; std::getline(lines, line);) {
        const std::size_t equals = line.find(L'=');
        if (line.starts_with(L"[")) {
            // Set at a section header and cleared by the first value that is changed, so one entry
            // in a section keeps its star.
            first = true;
        } else if (equals != std::wstring::npos && !line.starts_with(L"Locale=") && !line.starts_with(L"CodePageNum=")) {
            // Existing stars are skipped before the prefix goes in: =*OK becomes =*x-OK for a
            // first entry and =x-OK for a later one. With an empty value the search stops at the
            // carriage return, so star is a valid position there too.
            const std::size_t star = line.find_first_not_of(L'*', equals + 1);
            line = line.substr(0, equals + 1) + (first ? L"*" : L"") + L"x-" + line.substr(star);
            first = false;
        }
        translated += line + L"\n";
    }
    EXPECT_FALSE(textSections.Load(WriteUtf16("x.txt", translated), {}));
    EXPECT_EQ(texts::Buttons.Ok, L"x-OK");
    EXPECT_TRUE(texts::Buttons.Entries()[0].notTranslated);
    EXPECT_FALSE(texts::Buttons.Entries()[1].notTranslated);
    // Comparing the whole text also covers the order of sections and keys, the notes and the
    // stars.
    EXPECT_EQ(textSections.FormatFile(), translated);
}

TEST_F(CatalogueTest, WrongConversionsInATranslationAreRefusedWithoutHarm)
{
    // Exists and InAdmissibleUnit keep conversions that are accepted. DeleteQuestion has %d where
    // the English text has %s, and UnrelatedUnits has five conversions for the four arguments
    // passed below.
    const auto path = WriteUtf16("bad.txt", L"[Common]\r\nDeleteQuestion=Smazat %d?\r\nExists=%s existuje\r\n\r\n"
                                            L"[Messages]\r\nFullDisk=%s%% disku\r\n"
                                            L"UnrelatedUnits=%s v %s %s (%d-%s)\r\n"
                                            L"InAdmissibleUnit=%s v %s nelze\r\n\r\n");
    // A refused line does not stop the load: Load returns true here, and the acceptable lines
    // after it still take effect.
    EXPECT_TRUE(textSections.Load(path, {}));
    EXPECT_EQ(texts::Common.DeleteQuestion, L"Delete %s?");
    EXPECT_EQ(texts::Common.Exists, L"%s existuje");
    EXPECT_EQ(texts::Messages.InAdmissibleUnit, L"%s v %s nelze");
    // A refused translation leaves the entry marked as untranslated, with a text that still
    // formats the number 91 as the next check shows.
    EXPECT_TRUE(texts::Messages.FindEntry(L"FullDisk")->notTranslated);
    EXPECT_EQ(platform::FormatWide(texts::Messages.FullDisk, 91).substr(0, 4), L"91% ");
    // Formatting with the arguments the texts are meant for must not throw, whatever the file
    // contained.
    EXPECT_NO_THROW(platform::FormatWide(texts::Messages.UnrelatedUnits, L"a", L"b", L"c", 2));
    EXPECT_NO_THROW(platform::FormatWide(texts::Common.DeleteQuestion, L"x"));
}

TEST_F(CatalogueTest, CodePageComesFromTheLanguageAndWavAnimationStaysEnglish)
{
    struct Case {
        const char* name;
        std::wstring codePage;
        int expected;
    };
    // The number is read from the front: blanks before it and letters after it are ignored, so "
    // 1250x" gives 1250. Text without a number, and zero, give 1252. The first case sets 852, so
    // the second also shows that a bad value falls back to 1252 and does not keep the previous
    // one.
    const Case cases[] = {{"number", L"852", 852}, {"not a number", L"abc", 1252}, {"zero", L"0", 1252},
                          {"leading blanks", L" 1250x", 1250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(textSections.Load(WriteUtf16("cp.txt", L"[Localization]\r\nLocale=Czech\r\nCodePageNum=" + c.codePage +
                                                               L"\r\n\r\n[WavAnimation]\r\nControl=Ovládání\r\n\r\n"),
                                      {}));
        EXPECT_EQ(texts::Localization.CodePage, c.expected);
        EXPECT_EQ(texts::Localization.Locale, L"Czech");
        // The file does contain a translation for this key, but its section is not registered, so
        // the English text stays.
        EXPECT_EQ(texts::WavAnimation.Control, L"Control");
    }
}

// Runs the generator in its checking mode and expects exit status 0. It needs no registered
// sections and so does without the fixture.
TEST(CatalogueGenerationTest, GeneratedFilesMatchTheTable)
{
    if (km7test::Python3().empty()) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string command = km7test::Python3() + " '" + (SOURCE_DIR / "tools" / "gen_text_catalogue.py").string() + "' --check";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
