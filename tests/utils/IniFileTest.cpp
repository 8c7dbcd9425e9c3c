/*
 * Exercises the configuration file class and the free functions around it, from parsing and
 * encodings to merging, saving, removal and number texts. A typical test writes a file, opens it
 * with IniFile, changes some values and compares either the pairs or the raw bytes on disk. Two
 * pieces of state steer the class: the modified flag decides whether Save and the destructor
 * write, and the file's last-write time decides whether Load reads again. Inner scopes therefore
 * matter where a test relies on the destructor's save. The profile string functions work directly
 * on a named file and match names without regard to case, unlike IniFile.
 */
#include "utils/IniFile.hpp"

#include "support/TempDir.hpp"
#include "platform/WideText.hpp"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "TestPaths.hpp"

namespace {

using Pairs = std::vector<std::pair<std::wstring, std::vector<std::pair<std::wstring, std::wstring>>>>;

// Flattens the sections into plain vectors, so that one comparison checks the order of sections
// and keys as well as their content.
Pairs PairsOf(const IniFile& ini)
{
    Pairs out;
    for (const auto& [name, section] : ini.Sections()) {
        out.emplace_back(name, section.Entries());
    }
    return out;
}

// The conversion to unsigned char keeps the byte value even where char is signed, so \xe9 becomes
// 0xE9. A literal passed here ends at its first NUL.
std::vector<unsigned char> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Moves the file's last-write time on, so that a reload sees a change.
void Touch(const std::filesystem::path& p, int seconds)
{
    // Two writes in quick succession may carry the same time; an explicit step makes the change
    // certain.
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) + std::chrono::seconds(seconds));
}

}  // namespace

TEST(IniFileTest, ReadsSectionsAndKeysAsTheConfigurationWritesThem)
{
    km7test::TempDir dir;
    const auto path = dir / "KM7.cfg";
    // Pairs before the first header, under an empty header or without a key are dropped. White
    // space around names and values goes, the first equals sign splits the pair, and a header runs
    // to its last bracket, so [a]b] names a]b. A repeated section continues the first one, and a
    // repeated key keeps its place but takes the later value.
    km7test::WriteAllText(path,
                          "orphan=ignored\n"
                          "; a comment line\n"
                          "[ Globals ]\r\n"
                          "  Key = a=b  \r\n"
                          "\r\n"
                          "language=English\n"
                          "=no key\n"
                          "[]\n"
                          "lost=under empty header\n"
                          "[a]b]\n"
                          "x=1\n"
                          "[globals]\n"
                          "key=lower case is another key\n"
                          "[Empty]\n"
                          "[ Globals ]\n"
                          "Key=last value wins\n"
                          "new=at the end\n");
    IniFile ini(km7test::WidePath(path));
    const Pairs expected = {
        {L"Globals", {{L"Key", L"last value wins"}, {L"language", L"English"}, {L"new", L"at the end"}}},
        {L"a]b", {{L"x", L"1"}}},
        {L"globals", {{L"key", L"lower case is another key"}}},
    };
    EXPECT_EQ(PairsOf(ini), expected);
    EXPECT_FALSE(ini.IsModified());
    // A header without keys leaves no section behind, so this lookup falls back to the default.
    EXPECT_EQ(ini.GetValue(L"Empty", L"k", L"def"), L"def");
    EXPECT_EQ(ini.Sections().size(), 3u);  // a lookup inserts nothing
}

TEST(IniFileTest, ReadsEveryTextEncodingOfTheFile)
{
    // The letter U+010D does not exist in Windows-1252, so that case below has a text of its own.
    const std::wstring text = L"[Sekce]\r\nn\u00e1zev=\u010dau \u00e9\r\n";
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool ansi;
    };
    // Built by hand with the byte order mark first and then the high byte of each unit: U+010D
    // becomes 01 0D.
    std::vector<unsigned char> be{0xFE, 0xFF};
    for (char16_t u : platform::WideToUtf16(text)) {
        be.push_back(static_cast<unsigned char>(u >> 8));
        be.push_back(static_cast<unsigned char>(u));
    }
    // In the last row 0xE9 is followed by a carriage return, which is not valid UTF-8, so those
    // bytes cannot pass for the UTF-8 case.
    const std::vector<Case> cases = {
        {"UTF-16LE", platform::WideToUtf16LeBytes(text, true), false},
        {"UTF-16BE", be, false},
        {"UTF-8", Bytes(platform::WideToUtf8(text)), false},
        {"Windows-1252", Bytes("[Sekce]\r\nkey=caf\xe9\r\n"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::TempDir dir;
        km7test::WriteAllBytes(dir / "x.cfg", c.bytes);
        IniFile ini(km7test::WidePath(dir / "x.cfg"));
        if (c.ansi) {
            EXPECT_EQ(ini.GetValue(L"Sekce", L"key", L""), L"caf\u00e9");
        } else {
            EXPECT_EQ(ini.GetValue(L"Sekce", L"n\u00e1zev", L""), L"\u010dau \u00e9");
        }
    }
}

TEST(IniFileTest, SavesUtf16WithCrLfOnlyWhenModified)
{
    km7test::TempDir dir;
    const auto path = dir / "KM7.cfg";
    // The comment, the blank line and the bare line feeds show whether the file was rewritten,
    // since a real save keeps none of them.
    km7test::WriteAllText(path, "# comment\n[B]\nz=1\n\n[A]\ny=2\n");
    {
        IniFile ini(km7test::WidePath(path));
        EXPECT_TRUE(ini.SetValue(L"B", L"z", L"1"));  // equal value: nothing to do
        EXPECT_TRUE(ini.SetValue(L"C", L"empty", L""));  // new key, empty value: not a change
        EXPECT_FALSE(ini.IsModified());
        // With nothing modified, Save reports success and leaves the file's bytes alone.
        EXPECT_TRUE(ini.Save());
        EXPECT_EQ(km7test::ReadAllBytes(path), Bytes("# comment\n[B]\nz=1\n\n[A]\ny=2\n"));

        // Write has no section argument; it uses the one chosen here.
        ini.SetCurrentSection(L"A");
        ini.Write(L"y", L"3");
        EXPECT_TRUE(ini.IsModified());
    }  // the destructor saves
    // Sections keep the file's order and new ones follow. The empty key in [C] did not count as a
    // change, yet it is written along with the next real one.
    const std::wstring expected = L"[B]\r\nz=1\r\n[A]\r\ny=3\r\n[C]\r\nempty=\r\n";
    EXPECT_EQ(km7test::ReadAllBytes(path), platform::WideToUtf16LeBytes(expected, true));
    EXPECT_TRUE(std::filesystem::exists(dir / "KM7.cfg.backup"));
    EXPECT_FALSE(std::filesystem::exists(dir / "KM7.cfg.tmp"));
}

// The saved bytes are the UTF-16LE of ToText for every kind of character: a character beyond
// U+FFFF becomes a surrogate pair, a lone surrogate U+FFFD; keys ascend by UTF-16 units whether
// the section came in order from the file or was filled out of order.
TEST(IniFileTest, SavedBytesAreTheTextInUtf16ForEveryKindOfCharacter)
{
    struct Case {
        const char* name;
        std::wstring value;
    };
    const Case cases[] = {
        {"ascii", L"plain"},
        {"below surrogates", L"\u010dau \uD7FF"},
        {"above surrogates", L"\uE000\uFFFD\uFFFF"},
        {"beyond U+FFFF", L"a\U0001F600b"},
        {"lone surrogate", std::wstring(L"x") + static_cast<wchar_t>(0xDC00) + L"y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::TempDir dir;
        const auto path = dir / "KM7.cfg";
        // [In order] is sorted in the file; [Out of order] gets keys that sort before its own,
        // among them one above U+FFFF that sorts before U+FFFD by its units.
        km7test::WriteAllText(path, "[In order]\na=1\nb=2\n[Out of order]\nz=1\n");
        {
            // With this order a new key goes to its sorted place instead of the end.
            IniFile ini(km7test::WidePath(path), IniFile::KeyOrder::Ascending);
            ASSERT_TRUE(ini.SetValue(L"In order", L"c", c.value));
            ASSERT_TRUE(ini.SetValue(L"Out of order", L"\uFFFD", L"2"));
            ASSERT_TRUE(ini.SetValue(L"Out of order", L"\U0001F600", L"3"));
            ASSERT_TRUE(ini.SetValue(L"Out of order", L"m", c.value));
            // U+1F600 is stored as the units D83D DE00, and D83D is less than FFFD, so it comes
            // before U+FFFD although its code point is larger.
            const std::wstring expected = L"[In order]\r\na=1\r\nb=2\r\nc=" + c.value +
                                          L"\r\n[Out of order]\r\nm=" + c.value +
                                          L"\r\nz=1\r\n\U0001F600=3\r\n\uFFFD=2\r\n";
            // The text in memory still holds a lone surrogate unchanged; only the conversion to
            // bytes replaces it.
            EXPECT_EQ(ini.ToText(), expected);
            ASSERT_TRUE(ini.Save());
            EXPECT_EQ(km7test::ReadAllBytes(path), platform::WideToUtf16LeBytes(expected, true));
        }
        const std::wstring reread = IniFile(km7test::WidePath(path)).GetValue(L"Out of order", L"m", L"");
        // The expected value makes the same trip through UTF-16, because a lone surrogate comes
        // back as U+FFFD.
        EXPECT_EQ(reread, platform::Utf16ToWide(platform::WideToUtf16(c.value)));
    }
}

TEST(IniFileTest, RefusesPairsThatWouldReadBackAsOtherKeys)
{
    km7test::TempDir dir;
    const auto path = dir / "KM7.cfg";
    struct Case {
        const char* name;
        std::wstring section, key, value;
    };
    // Each row would change the structure of the file when read back. The value "a\nevil=1" would
    // become two keys, the key "[x" with value "y]" would form the line [x=y], which is a header,
    // and a key of blanks would be trimmed to nothing.
    const Case refused[] = {
        {"line feed in value", L"S", L"k", L"a\nevil=1"},
        {"carriage return in value", L"S", L"k", L"a\r[Other]"},
        {"equals in key", L"S", L"a=b", L"v"},
        {"key reads as header", L"S", L"[x", L"y]"},
        {"empty key", L"S", L"  ", L"v"},
        {"line break in section", L"S\n[T]", L"k", L"v"},
        {"empty section", L"", L"k", L"v"},
    };
    IniFile ini(km7test::WidePath(path));
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ini.SetValue(c.section, c.key, c.value));
    }
    // A refusal leaves no trace: no modified flag and no empty section created on the way.
    EXPECT_FALSE(ini.IsModified());
    EXPECT_TRUE(ini.Sections().empty());

    // What is accepted reads back as the same pairs.
    ASSERT_TRUE(ini.SetValue(L"S", L"formula", L"a=b=[c]"));
    // The semicolon is harmless here because the line starts with the key.
    ASSERT_TRUE(ini.SetValue(L"S", L"semi", L";not a comment"));
    // This header is written as [[S]] and reads back whole because the name runs to the last
    // bracket.
    ASSERT_TRUE(ini.SetValue(L"[S]", L"k", L"\u010d\u4e2d\U0001F600"));
    ASSERT_TRUE(ini.Save());
    Touch(path, 2);
    IniFile again(km7test::WidePath(path));
    EXPECT_EQ(PairsOf(again), PairsOf(ini));
}

TEST(IniFileTest, ReloadMergesWhenTheFileChanged)
{
    // Declared before ini and so destroyed after it: ini's destructor may still write into this
    // directory.
    km7test::TempDir dir;
    const auto path = dir / "KM7.cfg";
    km7test::WriteAllText(path, "[S]\na=1\nb=2\n");
    IniFile ini(km7test::WidePath(path));
    ini.SetValue(L"S", L"c", L"memory only");
    km7test::WriteAllText(path, "[S]\na=changed\n[T]\nx=y\n");
    Touch(path, 2);
    ini.Load();
    // The file wins for keys it contains. Keys it lacks stay, whether they came from the earlier
    // read, like b, or were only set in memory, like c.
    EXPECT_EQ(ini.GetValue(L"S", L"a", L""), L"changed");
    EXPECT_EQ(ini.GetValue(L"S", L"b", L""), L"2");
    EXPECT_EQ(ini.GetValue(L"S", L"c", L""), L"memory only");
    EXPECT_EQ(ini.GetValue(L"T", L"x", L""), L"y");
    // The merge clears the modified flag, even though c exists only in memory.
    EXPECT_FALSE(ini.IsModified());

    // Unchanged time: nothing is read.
    ini.SetValue(L"S", L"a", L"mine");
    ini.Load();
    EXPECT_EQ(ini.GetValue(L"S", L"a", L""), L"mine");
    EXPECT_TRUE(ini.IsModified());
}

TEST(IniFileTest, PythonConfigParserReadsTheSamePairs)
{
    if (std::system("python3 -c 'import configparser' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 not available";
    }
    km7test::TempDir dir;
    const auto path = dir / "KM7.cfg";
    {
        IniFile ini(km7test::WidePath(path));
        // The first escape ends after 010c; the e that follows is a plain letter.
        ini.SetValue(L"globals", L"language", L"\u010ce\u0161tina");
        ini.SetValue(L"globals", L"screen width", L"1140");
        ini.SetValue(L"globals", L"formula", L"a=b");
        // The two keys differ only in case and must both survive, in the file and in the Python
        // reader.
        ini.SetValue(L"LOG", L"loglevel", L"0");
        ini.SetValue(L"LOG", L"LogLevel", L"1");
        ini.SetValue(L"RUNUP GLOBALS", L"empty", L"");
        ini.SetValue(L"RUNUP GLOBALS", L"time unit", L"x");
        ASSERT_TRUE(ini.Save());
    }
    const std::string command =
        "python3 " KM7_TEST_DATA_DIR "/ini_pairs.py '" + path.string() + "' > '" + (dir / "out.json").string() + "'";
    // Without the output file nothing below makes sense, so a failed command ends the test here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto out = km7test::ReadAllBytes(dir / "out.json");
    Json::Value parsed;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    ASSERT_TRUE(reader->parse(reinterpret_cast<const char*>(out.data()), reinterpret_cast<const char*>(out.data()) + out.size(),
                              &parsed, &errors))
        << errors;
    IniFile ini(km7test::WidePath(path));
    Pairs fromPython;
    for (const auto& section : parsed) {
        // The JSON is an array of sections, each holding the name at index 0 and an array of key
        // and value pairs at index 1.
        auto& entries = fromPython.emplace_back(platform::Utf8ToWide(section[0].asString()),
                                                std::vector<std::pair<std::wstring, std::wstring>>{});
        for (const auto& pair : section[1]) {
            entries.second.emplace_back(platform::Utf8ToWide(pair[0].asString()), platform::Utf8ToWide(pair[1].asString()));
        }
    }
    EXPECT_EQ(fromPython, PairsOf(ini));
}

TEST(IniFileTest, KillDuringSaveLoopNeverLeavesAnEmptyOrHalfFile)
{
    km7test::TempDir dir;
    const auto path = dir / "KM7.cfg";
    // With 50 such values one save writes more than 400,000 bytes, which gives the kill a fair
    // chance of landing inside it.
    const std::wstring filler(4000, L'x');
    for (int round = 0; round < 5; ++round) {
        // The child uses this pipe to tell the parent that complete saves have been made.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        // The child never leaves this branch: it loops until it is killed or calls _exit, so it
        // neither returns into the test runner nor runs ini's destructor.
        if (pid == 0) {
            ::close(ready[0]);
            IniFile ini(km7test::WidePath(path));
            for (int i = 0;; ++i) {
                // Every save holds all 50 keys; the count tells one save from the next.
                for (int k = 0; k < 50; ++k) {
                    // The count makes every value differ from the previous pass; equal values
                    // would leave nothing to save.
                    ini.SetValue(L"S", L"key" + std::to_wstring(k), filler + std::to_wstring(i));
                }
                ini.Save();
                // Passes 0 to 3 are done by now, so at least four saves have finished before the
                // parent may kill.
                if (i == 3 && ::write(ready[1], "r", 1) != 1) {
                    ::_exit(1);
                }
            }
        }
        ::close(ready[1]);
        char c;
        // Blocks until the child has written its byte. The parent has closed its own write end, so
        // a child that died early gives 0 here instead of an endless wait.
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::kill(pid, SIGKILL);
        // Waiting for the child's end ensures that nobody is writing any more when the file is
        // examined.
        int status = 0;
        ::waitpid(pid, &status, 0);

        // Adds no time, but last_write_time throws for a missing path, so this also demands that
        // the file exists.
        Touch(path, 0);
        IniFile ini(km7test::WidePath(path));
        ASSERT_EQ(ini.Sections().size(), 1u) << "round " << round;
        const auto& entries = ini.Sections()[0].second.Entries();
        ASSERT_EQ(entries.size(), 50u) << "round " << round;
        for (const auto& [key, value] : entries) {
            ASSERT_EQ(value, entries[0].second);  // one whole save, not a mix
        }
    }
}

namespace {

// The smallest parameter type that ReadParam and WriteParams are used with here. It is an
// aggregate with defaults, so an initializer may stop early: {L"a", L"1"} leaves refuse false.
struct FakeParam {
    std::wstring name;
    std::wstring value = L"default";
    bool refuse = false;
    std::wstring GetName() const { return name; }
    std::wstring GetValueText() const { return value; }
    void SetFromText(const std::wstring& text)
    {
        // Throws before the assignment, so a refused text leaves the old value in place.
        if (refuse) {
            throw std::invalid_argument("InvalidText");
        }
        value = text;
    }
    void ResetToDefault() { value = L"default"; }
};

}  // namespace

TEST(IniFileTest, ParametersReadAndWriteByName)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "p.cfg", "[P]\nrate=100\nempty=\nbad=xyz\n");
    IniFile ini(km7test::WidePath(dir / "p.cfg"));
    ini.SetCurrentSection(L"P");
    struct Case {
        const char* name;
        std::wstring key;
        bool refuse;
        bool reset;
        std::wstring expected;
    };
    // The reset flag alone decides between "default" and "before" when the key is missing, its
    // value is empty or its text is refused. ReadParam does not let the exception out in either
    // case.
    const Case cases[] = {
        {"found", L"rate", false, true, L"100"},
        {"empty value resets", L"empty", false, true, L"default"},
        {"empty value kept without reset", L"empty", false, false, L"before"},
        {"missing resets", L"gone", false, true, L"default"},
        {"refused text resets", L"bad", true, true, L"default"},
        {"refused text kept", L"bad", true, false, L"before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting value differs from both the default and the file's text, so each outcome
        // can be told apart.
        auto p = std::make_shared<FakeParam>(FakeParam{c.key, L"before", c.refuse});
        ini.ReadParam(p, c.reset);
        EXPECT_EQ(p->value, c.expected);
    }
    std::vector<std::shared_ptr<FakeParam>> list{std::make_shared<FakeParam>(FakeParam{L"a", L"1"}),
                                                 std::make_shared<FakeParam>(FakeParam{L"b", L"2"})};
    ini.WriteParams(list);
    // Reading from [P] shows that the list went to the current section.
    EXPECT_EQ(ini.GetValue(L"P", L"b", L""), L"2");
    EXPECT_TRUE(ini.IsModified());
}

TEST(IniFileTest, ProfileStringsReadAndWriteSingleKeys)
{
    km7test::TempDir dir;
    const auto file = km7test::WidePath(dir / "KM7.ini");
    km7test::WriteAllText(dir / "KM7.ini",
                          "; settings of the installation\n[PATHS]\nWorkDir = \"/data/km7\"\n\n[Other]\nlong=" +
                              std::string(2000, 'v') + "\n");
    // Section and key match in any case, and the quotes around the stored value are removed.
    EXPECT_EQ(ReadProfileString(L"paths", L"workdir", L"def", file), L"/data/km7");
    EXPECT_EQ(ReadProfileString(L"PATHS", L"none", L"def", file), L"def");
    // A value of 2000 characters is cut to 1023.
    EXPECT_EQ(ReadProfileString(L"Other", L"long", L"", file).size(), 1023u);

    // Nonzero means success; the entry with a line break below gives 0.
    EXPECT_NE(WriteProfileString(L"PATHS", L"added", L"\u00e9", file), 0);
    EXPECT_NE(WriteProfileString(L"paths", L"workdir", L"/new", file), 0);
    EXPECT_NE(WriteProfileString(L"New", L"k", L"v", file), 0);
    EXPECT_EQ(WriteProfileString(L"New", L"k", L"two\nlines", file), 0);
    // The rest of the file stays, in its own encoding (UTF-8 here).
    const auto bytes = km7test::ReadAllBytes(dir / "KM7.ini");
    const std::string text(bytes.begin(), bytes.end());
    // These 40 characters end just after the section header's carriage return: the comment is
    // kept, while the line feeds have become CR LF.
    EXPECT_EQ(text.substr(0, 40), "; settings of the installation\r\n[PATHS]\r");
    // The replaced key takes the caller's spelling, and the added one follows the section's last
    // key directly.
    EXPECT_NE(text.find("workdir=/new\r\nadded=\xc3\xa9\r\n"), std::string::npos);
    EXPECT_EQ(ReadProfileString(L"New", L"k", L"", file), L"v");

    const auto fresh = km7test::WidePath(dir / "fresh.ini");
    EXPECT_NE(WriteProfileString(L"A", L"b", L"c", fresh), 0);
    // A file that did not exist is created in the same UTF-16 form that IniFile saves.
    EXPECT_EQ(km7test::ReadAllBytes(dir / "fresh.ini"), platform::WideToUtf16LeBytes(L"[A]\r\nb=c\r\n", true));
}

TEST(IniFileTest, ProfileStringsInOneWriteEqualSingleWrites)
{
    km7test::TempDir dir;
    const std::string start = "[PATHS]\nWorkDir = x\n\n[Other]\na=1\n";
    km7test::WriteAllText(dir / "one.ini", start);
    km7test::WriteAllText(dir / "many.ini", start);
    // The list mixes a name that differs only in case, a key given twice, a refused value and a
    // return to an earlier section, so both the order and the continuation after a refusal matter.
    const std::vector<ProfileEntry> entries{{L"PATHS", L"added", L"1"}, {L"other", L"A", L"2"},
                                            {L"New", L"k", L"v"},       {L"New", L"k", L"w"},
                                            {L"New", L"bad", L"two\nlines"}, {L"PATHS", L"more", L"3"}};
    const auto one = km7test::WidePath(dir / "one.ini");
    for (const ProfileEntry& e : entries) {
        // The result is ignored because the entry with a line break is bound to give 0.
        WriteProfileString(e.section, e.key, e.value, one);
    }
    // The refused entry is left out and reported; the others are written as one at a time would.
    EXPECT_EQ(WriteProfileStrings(entries, km7test::WidePath(dir / "many.ini")), 0);
    EXPECT_EQ(km7test::ReadAllBytes(dir / "many.ini"), km7test::ReadAllBytes(dir / "one.ini"));
    EXPECT_EQ(ReadProfileString(L"New", L"k", L"", one), L"w");
    EXPECT_NE(WriteProfileStrings({{L"A", L"b", L"c"}}, km7test::WidePath(dir / "fresh.ini")), 0);
}

TEST(IniFileTest, NumberTexts)
{
    // The longest leading number counts and the rest is ignored. A comma ends it, an unfinished
    // exponent as in "3e" is dropped, and "0x10" gives just the 0 before the x.
    EXPECT_EQ(TextToDouble(L"12.5abc"), 12.5);
    EXPECT_EQ(TextToDouble(L"1,5"), 1.0);
    EXPECT_EQ(TextToDouble(L"  -2e3x"), -2000.0);
    EXPECT_EQ(TextToDouble(L"3e"), 3.0);
    EXPECT_EQ(TextToDouble(L"0x10"), 0.0);
    // No digits at all, the word inf and a value beyond the double range all throw instead of
    // returning a number.
    for (const wchar_t* bad : {L"", L"abc", L"-", L".", L"inf", L"1e999"}) {
        SCOPED_TRACE(platform::WideToUtf8(bad));
        EXPECT_THROW(TextToDouble(bad), std::ios_base::failure);
    }
    EXPECT_EQ(TextToInt(L" 42 apples"), 42);
    EXPECT_EQ(TextToInt(L"-2147483648"), INT_MIN);
    // Reading stops at the point, so the value is cut and not rounded.
    EXPECT_EQ(TextToInt(L"7.9"), 7);
    EXPECT_THROW(TextToInt(L"2147483648"), std::ios_base::failure);
    EXPECT_THROW(TextToInt(L"x1"), std::ios_base::failure);
    EXPECT_EQ(IntToStreamText(-12345), L"-12345");

    struct Case {
        double value;
        const wchar_t* text;
    };
    // Three digits are kept, but whole numbers show all digits up to seven; from 12345678 on an
    // exponent in steps of three appears, written with at least two digits. Rounding can move to
    // the next step: 999.9e6 becomes 1000e6 and so 1e+09.
    const Case cases[] = {
        {0.0, L"0"},           {1.0, L"1"},           {12.5, L"12.5"},        {123.456, L"123"},
        {1234567.0, L"1234567"}, {0.1234, L"0.123"},  {0.01234, L"0.0123"},   {0.001234, L"0.00123"},
        {0.0001234, L"123e-06"}, {12345678.0, L"12.3e+06"}, {-0.5, L"-0.5"}, {1.5e-10, L"150e-12"},
        {999.9e6, L"1e+09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DoubleToText3(c.value), c.text);
    }
}

TEST(IniFileRemoveTest, RemovedKeysAndSectionsAreGoneAndOnlyARemovalModifies)
{
    km7test::TempDir dir;
    const auto path = dir / "r.ini";
    {
        IniFile ini(km7test::WidePath(path));
        ini.SetValue(L"A", L"1", L"x");
        ini.SetValue(L"A", L"2", L"y");
        ini.SetValue(L"B", L"k", L"v");
        ini.SetValue(L"C", L"k", L"w");
        ASSERT_TRUE(ini.Save());
        // Removing a name that does not exist leaves the flag as the save above set it.
        ini.RemoveKey(L"A", L"missing");
        ini.RemoveSection(L"missing");
        EXPECT_FALSE(ini.IsModified());
        ini.RemoveKey(L"A", L"1");
        ini.RemoveSection(L"B");
        EXPECT_TRUE(ini.IsModified());
        // The entries behind a removed one move up, so lookups must still find them by name.
        EXPECT_EQ(ini.GetValue(L"A", L"2", L"-"), L"y");
        EXPECT_EQ(ini.GetValue(L"C", L"k", L"-"), L"w");
        ASSERT_TRUE(ini.Save());
    }
    IniFile reread(km7test::WidePath(path));
    EXPECT_EQ(reread.ToText(), L"[A]\r\n2=y\r\n[C]\r\nk=w\r\n");
}

// Sections and keys by the hundred, past every growth of the name index, stay found by their
// exact names after removals between them, and a removed name can come back at the end.
TEST(IniFileRemoveTest, ManyNamesStayFoundThroughGrowthAndRemovals)
{
    km7test::TempDir dir;
    IniFile ini(km7test::WidePath(dir / "many.ini"));
    const auto name = [](const wchar_t* prefix, int n) { return prefix + std::to_wstring(n); };
    for (int s = 0; s < 40; ++s) {
        for (int k = 0; k < 300; ++k) {
            // The number is unique for each pair because k stays below 1000: s2 and k5 give v2005.
            ASSERT_TRUE(ini.SetValue(name(L"s", s), name(L"k", k), name(L"v", s * 1000 + k)));
        }
    }
    for (int s = 0; s < 40; s += 3) {
        ini.RemoveSection(name(L"s", s));
    }
    for (int k = 0; k < 300; k += 7) {
        ini.RemoveKey(L"s1", name(L"k", k));
    }
    // Both names were removed above, so they are added afresh at the end rather than in their old
    // places.
    ASSERT_TRUE(ini.SetValue(L"s1", L"k0", L"back"));
    ASSERT_TRUE(ini.SetValue(L"s0", L"k5", L"new"));
    for (int s = 0; s < 40; ++s) {
        for (int k = 0; k < 300; ++k) {
            // Sections divisible by three are gone; the cases below correct this for the keys
            // removed from s1 and for the two names added again.
            std::wstring expected = s % 3 == 0 ? L"-" : name(L"v", s * 1000 + k);
            if (s == 1 && k % 7 == 0) {
                expected = k == 0 ? L"back" : L"-";
            }
            if (s == 0 && k == 5) {
                expected = L"new";
            }
            ASSERT_EQ(ini.GetValue(name(L"s", s), name(L"k", k), L"-"), expected) << s << " " << k;
        }
    }
    // Names differ in case or white space from the stored ones are other names.
    EXPECT_EQ(ini.GetValue(L"S2", L"k1", L"-"), L"-");
    EXPECT_EQ(ini.GetValue(L"s2", L"k1 ", L"-"), L"-");
    // Order: the sections kept in their order, s0 (made again) at the end; in s1 "k0" last.
    ASSERT_EQ(ini.Sections().back().first, L"s0");
    EXPECT_EQ(ini.Sections().front().first, L"s1");
    EXPECT_EQ(ini.Sections().front().second.Entries().back(), (IniSection::Entry{L"k0", L"back"}));
    // Multiples of 7 from 0 to 294 make 43 removed keys, and k0 came back, which leaves 258.
    EXPECT_EQ(ini.Sections().front().second.Entries().size(), 300u - 43u + 1u);
}
