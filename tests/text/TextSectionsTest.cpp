/*
 * Tests how translatable texts are registered with English defaults, replaced from language files
 * and written back. A section ties keys to string members, and a registry finds sections by name
 * and loads a main file followed by an optional brand file. Loading first returns texts to their
 * defaults, then applies what can be read, and returns true when the main file is irregular.
 * Shared parameter texts and the name map point at the same strings, so they show a translation
 * without being told of it.
 */
#include "params/ParamText.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "text/TextSections.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sample section with a plain text, a text with a note and a format text. Registration order
// matters: tests reach the entries by index 0, 1 and 2, and a regular file lists the keys in this
// order.
class FruitSection : public TextSection {
public:
    FruitSection() : TextSection(L"Fruit")
    {
        // The entry keeps the member's address, so a later SetValue or load writes straight into
        // Apple.
        Add(&Apple, L"Apple", L"apple");
        Add(&Pear, L"Pear", L"pear", L"a note");
        // The conversions in this default are the pattern a translation must match; see the test
        // of refused conversions.
        Add(&Count, L"Count", L"%d pears");
    }
    std::wstring Apple;
    std::wstring Pear;
    std::wstring Count;
};

// A second section, needed to see whether reading recovers after trouble in the first one.
class VegSection : public TextSection {
public:
    VegSection() : TextSection(L"Veg")
    {
        Add(&Leek, L"Leek", L"leek");
        Add(&Bean, L"Bean", L"bean");
    }
    std::wstring Leek;
    std::wstring Bean;
};

// Two sections in a registry of their own, and files written into a temporary folder.
class LanguageFileTest : public ::testing::Test {
protected:
    LanguageFileTest()
    {
        registry.AddSection(fruit);
        registry.AddSection(veg);
    }

    // Writes UTF-16LE with a byte-order mark, so that Czech letters survive whatever the system's
    // code page is. An existing file of that name is replaced, which lets one test load "main.txt"
    // repeatedly.
    std::filesystem::path Write(const std::string& name, const std::wstring& text)
    {
        const auto path = dir / name;
        const auto bytes = platform::WideToUtf16LeBytes(text, true);
        km7test::WriteAllBytes(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));
        return path;
    }

    // The result is true for an irregular file, not for success. The empty second path means that
    // there is no brand file.
    bool Load(const std::wstring& text) { return registry.Load(Write("main.txt", text), {}); }

    // Regular form: each key once in registration order, and an empty line closing each section,
    // the last one included.
    static constexpr const wchar_t* COMPLETE =
        L"[Fruit]\r\nApple=jablko\r\nPear=hruška #note\r\nCount=%d hrušek\r\n\r\n[Veg]\r\nLeek=pórek\r\nBean=fazole\r\n\r\n";

    km7test::TempDir dir;
    FruitSection fruit;
    VegSection veg;
    // The registry refers to the two sections rather than copying them. Declared after them, it is
    // destroyed before them.
    TextSections registry;
};

TEST(TextSectionTest, RegistersDefaultsAndIgnoresASecondKey)
{
    FruitSection fruit;
    std::wstring second;
    // A key that is already taken is ignored completely: "second" does not even receive the
    // default. A null key or a null text is ignored as well, so the count stays at three.
    fruit.Add(&second, L"Apple", L"other");
    fruit.Add(&second, nullptr, L"x");
    fruit.Add(&second, L"Plum", nullptr);
    EXPECT_EQ(fruit.Apple, L"apple");
    EXPECT_EQ(second, L"");
    ASSERT_EQ(fruit.Entries().size(), 3u);
    EXPECT_STREQ(fruit.Entries()[1].note, L"a note");
    // Defaults count as untranslated until a file supplies the texts.
    EXPECT_TRUE(fruit.HasUntranslated());
}

TEST(TextSectionTest, AddParamShowsTheMemberFromThenOn)
{
    ParamText shared(L"Speed", L"a note");
    FruitSection fruit;
    std::wstring member;
    // The default and the note come from the shared text, the member is filled with them, and from
    // here on the shared text reads the member.
    fruit.AddParam(&member, L"Speed", shared);
    EXPECT_EQ(member, L"Speed");
    EXPECT_STREQ(fruit.FindEntry(L"Speed")->note, L"a note");
    member = L"Rychlost";
    EXPECT_EQ(shared.Text(), L"Rychlost");
    // A bound text matches its current wording and its English one, so "Speed" is still recognised
    // after the change to "Rychlost". The comparison is case-sensitive.
    EXPECT_TRUE(shared.Matches(L"Rychlost"));
    EXPECT_TRUE(shared.Matches(L"Speed"));
    EXPECT_FALSE(shared.Matches(L"speed"));
    // Resetting writes the default into the member, and the shared text follows because it holds
    // no copy of its own.
    fruit.ResetToDefaults();
    EXPECT_EQ(shared.Text(), L"Speed");

    // A key the section already has registers nothing, but the shared text follows the new member.
    ParamText other(L"Apple");
    std::wstring second = L"untouched";
    fruit.AddParam(&second, L"Apple", other);
    EXPECT_EQ(second, L"untouched");
    EXPECT_EQ(other.Text(), L"untouched");
}

TEST(TextSectionTest, UnboundParamTextMatchesOnlyItsEnglishText)
{
    const ParamText text(L"on");
    EXPECT_FALSE(text.IsBound());
    EXPECT_EQ(text.Text(), L"on");
    EXPECT_TRUE(text.Matches(L"on"));
    EXPECT_FALSE(text.Matches(L"On"));
}

TEST(TextSectionTest, RegistryRefusesEmptyAndRepeatedNames)
{
    FruitSection fruit;
    FruitSection again;
    TextSection empty(L"");
    TextSections registry;
    registry.AddSection(fruit);
    // The second section has the name "Fruit" too; the first one registered keeps the place, as
    // Find shows by address.
    registry.AddSection(again);
    registry.AddSection(empty);
    EXPECT_EQ(registry.Count(), 1u);
    EXPECT_EQ(registry.Find(L"Fruit"), &fruit);
    EXPECT_EQ(registry.Find(L"fruit"), nullptr);
}

TEST(TextSectionTest, ParamNameMapGivesCurrentTextOrTheName)
{
    ParamNameTextMap map;
    std::wstring first = L"first";
    std::wstring second = L"second";
    map.Bind("a", &first);
    // Binding a name again replaces the earlier pointer. The map stores the pointer and not the
    // text, so the change to "second" below shows up in the next lookup.
    map.Bind("a", &second);
    EXPECT_EQ(map.Lookup("a"), L"second");
    second = L"changed";
    EXPECT_EQ(map.Lookup("a"), L"changed");
    // An unbound name comes back as the text itself, decoded from UTF-8: the bytes C3 A1 become
    // U+00E1.
    EXPECT_EQ(map.Lookup("n\xc3\xa1zev"), L"n\u00e1zev");
}

TEST_F(LanguageFileTest, SetValueReadsNotesMarksAndLineBreaks)
{
    struct Case {
        const char* name;
        std::wstring value;
        std::wstring text;
        bool notTranslated;
    };
    // Steps seen in the cases: the note from '#' on is cut, outer blanks are trimmed, leading
    // stars are removed and set the mark, and backslash-n pairs become line breaks. Trimming comes
    // before the stars go, so "** jablko" keeps the blank behind them. In "a\\nb" with two
    // backslashes the first stays and the second forms the break with the n.
    const Case cases[] = {
        {"plain", L"jablko", L"jablko", false},
        {"note dropped", L"jablko   #do not", L"jablko", false},
        {"trimmed", L"  jablko \t", L"jablko", false},
        {"star marks untranslated", L"*jablko", L"jablko", true},
        {"stars and a blank", L"** jablko", L" jablko", true},
        {"line break", L"Page\\nUp", L"Page\nUp", false},
        {"breaks at both ends and together", L"\\nA\\n\\nB\\n", L"\nA\n\nB\n", false},
        {"a backslash before the mark stays", L"a\\\\nb", L"a\\\nb", false},
        {"a backslash at the end stays", L"a\\", L"a\\", false},
        {"empty", L"", L"", false},
        {"only a note", L"#x", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries() gives read-only access while SetValue changes the entry. The cast is valid
        // because the section itself is not const.
        TextEntry& entry = const_cast<TextEntry&>(fruit.Entries()[0]);
        // The same entry serves all cases, so this also shows that the untranslated mark is
        // cleared again: the line break case follows two starred ones and expects false.
        fruit.SetValue(entry, c.value);
        EXPECT_EQ(fruit.Apple, c.text);
        EXPECT_EQ(entry.notTranslated, c.notTranslated);
    }
}

TEST(TextSectionTest, AValueThatViewsTheTextItReplacesIsReadAsAnyOther)
{
    // The text is decoded into its own string: a value taken from that string must still read whole.
    FruitSection fruit;
    TextEntry& entry = const_cast<TextEntry&>(fruit.Entries()[0]);
    // The doubled backslash puts the two characters backslash and n into the string, not a line
    // break.
    fruit.Apple = L"Page\\nUp and\\nDown";
    fruit.SetValue(entry, fruit.Apple);
    EXPECT_EQ(fruit.Apple, L"Page\nUp and\nDown");
    fruit.Apple = L"x*Page\\nUp #note";
    // The view starts at the star, inside the very string that is about to be overwritten.
    // Clearing or writing the target before the value is fully decoded would destroy the input.
    fruit.SetValue(entry, std::wstring_view(fruit.Apple).substr(1));
    EXPECT_EQ(fruit.Apple, L"Page\nUp");
    EXPECT_TRUE(entry.notTranslated);
}

TEST_F(LanguageFileTest, CompleteFileIsRegularAndReplacesTexts)
{
    // False means regular: no key is missing or extra and both sections are closed.
    EXPECT_FALSE(Load(COMPLETE));
    EXPECT_EQ(fruit.Apple, L"jablko");
    EXPECT_EQ(fruit.Pear, L"hruška");
    EXPECT_EQ(veg.Bean, L"fazole");
    EXPECT_FALSE(registry.HasUntranslated());
}

TEST_F(LanguageFileTest, IrregularFilesApplyWhatTheyGive)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring apple;
        std::wstring bean;
    };
    // A line without '=' or starting with '=' ends the section. Hence "=x" before Apple leaves the
    // default, while "nonsense" after it does not undo Apple=a. A header without an empty line
    // before it is taken as such a line, so [Veg] is not opened and Bean keeps "bean". The same
    // section given twice is applied twice, so Apple ends as "z".
    const Case cases[] = {
        {"missing key", L"[Fruit]\r\nApple=a\r\nCount=%d c\r\n\r\n[Veg]\r\nLeek=l\r\nBean=b\r\n\r\n", L"a", L"b"},
        {"missing last section", L"[Fruit]\r\nApple=a\r\nPear=p\r\nCount=%d c\r\n\r\n", L"a", L"bean"},
        {"extra key", L"[Fruit]\r\nApple=a\r\nPlum=x\r\nPear=p\r\nCount=c\r\n\r\n[Veg]\r\nLeek=l\r\nBean=b\r\n", L"a", L"b"},
        {"line starting with =", L"[Fruit]\r\n=x\r\nApple=a\r\n\r\n[Veg]\r\nLeek=l\r\nBean=b\r\n", L"apple", L"b"},
        {"line without =", L"[Fruit]\r\nApple=a\r\nnonsense\r\nPear=p\r\n\r\n[Veg]\r\nBean=b\r\n", L"a", L"b"},
        {"no empty line before header", L"[Fruit]\r\nApple=a\r\n[Veg]\r\nLeek=l\r\nBean=b\r\n", L"a", L"bean"},
        {"header in lower case", L"[fruit]\r\nApple=a\r\n\r\n[Veg]\r\nLeek=l\r\nBean=b\r\n", L"apple", L"b"},
        {"section twice, later wins", L"[Fruit]\r\nApple=a\r\n\r\n[Fruit]\r\nApple=z\r\n\r\n[Veg]\r\nBean=b\r\n", L"z", L"b"},
        {"unknown section", L"[Fruit]\r\nApple=a\r\n\r\n[Nuts]\r\nX=y\r\n\r\n[Veg]\r\nBean=b\r\n", L"a", L"b"},
        {"empty file", L"", L"apple", L"bean"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each load starts from the defaults again. The second case expects "bean" although the
        // first one loaded "b".
        EXPECT_TRUE(Load(c.text));
        EXPECT_EQ(fruit.Apple, c.apple);
        EXPECT_EQ(veg.Bean, c.bean);
    }
}

TEST_F(LanguageFileTest, HeaderMayStandAmongOtherTextAndLinesBetweenSectionsAreIgnored)
{
    // A header is found inside a line, here between "x" and "y", and text outside the sections
    // does not make the file irregular. The format text may also place its conversion elsewhere:
    // "c %d" is accepted for "%d pears".
    EXPECT_FALSE(Load(L"notes for the reader\r\n  x[Fruit]y  \r\nApple=a\r\nPear=p\r\nCount=c %d\r\n\r\n"
                      L"more notes\r\n[Veg]\r\nLeek=l\r\nBean=b\r\n\r\n"));
    EXPECT_EQ(fruit.Apple, L"a");
    EXPECT_EQ(veg.Leek, L"l");
}

TEST_F(LanguageFileTest, LongLineIsReadInPiecesOf1023Characters)
{
    const std::wstring longValue(1100, L'x');
    EXPECT_TRUE(Load(L"[Fruit]\r\nApple=" + longValue + L"\r\nPear=p\r\nCount=%d\r\n\r\n[Veg]\r\nLeek=l\r\nBean=b\r\n\r\n"));
    // "Apple=" takes 6 of the 1023 characters of the first piece, which leaves 1017 for the value.
    // The remaining 83 characters arrive as a line of their own without '='.
    EXPECT_EQ(fruit.Apple, std::wstring(1023 - 6, L'x'));
    EXPECT_EQ(fruit.Pear, L"pear");  // the rest of the long line ended the section
    EXPECT_EQ(veg.Bean, L"b");
}

TEST_F(LanguageFileTest, BrandFileFollowsOnlyARegularOrMissingMainFile)
{
    const auto brand = Write("brand.txt", L"[Fruit]\r\nApple=brand\r\n\r\n");
    // The brand file gives a single key, so Pear keeps the text of the main file: the brand is
    // laid over it without a reset in between.
    registry.Load(Write("main.txt", COMPLETE), brand);
    EXPECT_EQ(fruit.Apple, L"brand");
    EXPECT_EQ(fruit.Pear, L"hruška");

    // The main file lacks most keys. It is irregular, so its own Apple is applied but the brand
    // file is not read.
    EXPECT_TRUE(registry.Load(Write("main.txt", L"[Fruit]\r\nApple=main\r\n\r\n"), brand));
    EXPECT_EQ(fruit.Apple, L"main");

    // A missing main file does not block the brand. Leek is back at its default, so the reset
    // happens even without a main file.
    registry.Load(dir / "missing.txt", brand);
    EXPECT_EQ(fruit.Apple, L"brand");
    EXPECT_EQ(veg.Leek, L"leek");
}

TEST_F(LanguageFileTest, ReadsEveryUnicodeFormAndRefusesOtherBytes)
{
    // Plain line feeds are used here, so line ends without a carriage return are covered too.
    const std::string utf8 = "[Fruit]\nApple=jablko \xc4\x8d\nPear=p\nCount=%d\n\n[Veg]\nLeek=l\nBean=b\n";
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::wstring apple;
    };
    std::vector<std::uint8_t> be{0xFE, 0xFF};
    // Big-endian units are put together by hand, high byte first, behind the mark FE FF.
    for (char16_t u : platform::WideToUtf16(L"[Fruit]\r\nApple=BE\r\n")) {
        be.push_back(static_cast<std::uint8_t>(u >> 8));
        be.push_back(static_cast<std::uint8_t>(u & 0xFF));
    }
    // Without a mark the UTF-16LE form has to be recognised from the bytes alone.
    auto le = platform::WideToUtf16LeBytes(L"[Fruit]\r\nApple=LE\r\n", false);
    std::vector<std::uint8_t> withBom{0xEF, 0xBB, 0xBF};
    withBom.insert(withBom.end(), utf8.begin(), utf8.end());
    // In the last case E8 announces a longer UTF-8 sequence but a line feed follows, so the bytes
    // are not valid UTF-8. The file is refused as a whole and Apple shows its default, not "LE"
    // from the case before.
    const Case cases[] = {
        {"UTF-8", {utf8.begin(), utf8.end()}, L"jablko \u010d"},
        {"UTF-8 with mark", withBom, L"jablko \u010d"},
        {"UTF-16BE with mark", be, L"BE"},
        {"UTF-16LE without mark", le, L"LE"},
        {"8-bit code page", {'[', 'F', 'r', 'u', 'i', 't', ']', '\n', 'A', 'p', 'p', 'l', 'e', '=', 0xE8, '\n'}, L"apple"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::WriteAllBytes(dir / "file.txt", std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()));
        registry.Load(dir / "file.txt", {});
        EXPECT_EQ(fruit.Apple, c.apple);
    }
}

TEST_F(LanguageFileTest, TranslationWithOtherConversionsIsRefused)
{
    struct Case {
        const char* name;
        std::wstring line;
        std::wstring count;
        std::wstring apple;
    };
    // A translation must have the same conversions as the default, because a format with other
    // ones would read the wrong arguments. "%%" does not count as a conversion, so "%d%% hrušek"
    // passes, and neither does the lone percent sign in "100%". A refused text leaves the default
    // in place.
    const Case cases[] = {
        {"same conversion", L"Count=%d hrušek", L"%d hrušek", L"apple"},
        {"percent sign kept", L"Count=%d%% hrušek", L"%d%% hrušek", L"apple"},
        {"text for a number", L"Count=%s hrušek", L"%d pears", L"apple"},
        {"one conversion more", L"Count=%d %d", L"%d pears", L"apple"},
        {"conversion dropped", L"Count=hrušky", L"%d pears", L"apple"},
        {"conversion in a plain text", L"Apple=%s", L"%d pears", L"apple"},
        {"lone percent in a plain text", L"Apple=100%", L"%d pears", L"100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(L"[Fruit]\r\n" + c.line + L"\r\n\r\n");
        EXPECT_EQ(fruit.Count, c.count);
        EXPECT_EQ(fruit.Apple, c.apple);
    }
    // The star still counts when the text behind it is refused for its conversion.
    Load(L"[Fruit]\r\nCount=*%s\r\n\r\n");
    EXPECT_TRUE(fruit.Entries()[2].notTranslated);
}

TEST_F(LanguageFileTest, SavedFileReadsBackRegularWithMarksAndLineBreaks)
{
    Load(L"[Fruit]\r\nApple=two\\nlines\r\nPear=*p\r\nCount=%d c\r\n\r\n[Veg]\r\nLeek=l\r\nBean=b\r\n\r\n");
    const auto path = dir / "saved.txt";
    ASSERT_TRUE(registry.SaveFile(path));
    const std::wstring written = registry.FormatFile();
    // Saving reverses the reading: line breaks become backslash-n again, the star returns in front
    // of the value, and the note is added. The note comes from the registration, since the loaded
    // file had none.
    EXPECT_EQ(written, L"[Fruit]\r\nApple=two\\nlines\r\nPear=*p #a note\r\nCount=%d c\r\n\r\n"
                       L"[Veg]\r\nLeek=l\r\nBean=b\r\n\r\n");
    // The written form must itself be regular, otherwise a saved language file would keep its
    // brand file from being applied.
    EXPECT_FALSE(registry.Load(path, {}));
    EXPECT_EQ(fruit.Apple, L"two\nlines");
    EXPECT_TRUE(fruit.Entries()[1].notTranslated);
    EXPECT_FALSE(fruit.Entries()[0].notTranslated);
    EXPECT_EQ(registry.FormatFile(), written);
}

}  // namespace
