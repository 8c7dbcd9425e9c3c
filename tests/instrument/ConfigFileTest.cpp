/*
 * Checks the settings file from single values up to whole load and save cycles. A test usually
 * writes a file, lets instrumentConfig load it into globals, its own records and the graph
 * template, and then compares memory or the text saved on disc. Profiles and the override file are
 * further sources whose values end up in the base file. Much of this state is global, so some
 * tests reset it halfway to prove that a value really comes from the file.
 */
#include "ConfigTestSupport.hpp"

#include "platform/FileReplace.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include "TestPaths.hpp"

namespace {

// Puts the big-endian mark FE FF first and then the high byte of every unit before the low one.
std::vector<unsigned char> Utf16Be(const std::wstring& text)
{
    std::vector<unsigned char> bytes{0xFE, 0xFF};
    // Converting to UTF-16 units first keeps this right where wchar_t is wider than 16 bits.
    for (char16_t u : platform::WideToUtf16(text)) {
        bytes.push_back(static_cast<unsigned char>(u >> 8));
        bytes.push_back(static_cast<unsigned char>(u));
    }
    return bytes;
}

std::vector<unsigned char> Utf16Le(const std::wstring& text)
{
    const auto bytes = platform::WideToUtf16LeBytes(text, true);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

// Number readers take the number at the beginning of the text and ignore the rest, so "12abc"
// gives 12. A text without a number, an empty value and a missing key give the default passed in.
TEST(ConfigValueTest, ReadersTakeTheTextsTheFileHolds)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "v.cfg",
                          "[V]\nint=12abc\nneg= -7\nbig=99999999999\nnone=abc\nreal=0.866x\nexp=2e-05\n"
                          "dangling=3e\nfloatbig=1e300\nTRUE=TRUE\nOff=Off\nyes=yes\nenum7=7\nenumneg=-1\nenum1=1\n"
                          "sc40=40\nsc31=31\nsc-2=-2\ncol=10; 20;30x\ncolgap=10; 20 ;30\ncolbad=10;20\ncol256=0;0;256\nempty=\n");
    const Tools::Config c(km7test::WidePath(dir / "v.cfg"));
    const std::wstring s = L"V";
    EXPECT_EQ(c.ReadInt(s, L"int", 5), 12);
    EXPECT_EQ(c.ReadInt(s, L"neg", 5), -7);
    // 99999999999 is beyond 32 bits and gives the default instead of the nearest limit.
    EXPECT_EQ(c.ReadInt(s, L"big", 5), 5);
    EXPECT_EQ(c.ReadInt(s, L"none", 5), 5);
    EXPECT_EQ(c.ReadInt(s, L"empty", 5), 5);
    EXPECT_EQ(c.ReadInt(s, L"missing", 5), 5);
    EXPECT_EQ(c.ReadInt16(s, L"big", 3), 3);
    // A number that fits into an int is cut to 8 bits: -7 becomes 256 - 7 = 249.
    EXPECT_EQ(c.ReadInt8(s, L"neg", 3), 249);
    EXPECT_DOUBLE_EQ(c.ReadDouble(s, L"real", 1), 0.866);
    EXPECT_DOUBLE_EQ(c.ReadDouble(s, L"exp", 1), 2e-05);
    // An exponent without digits is not part of the number, so "3e" reads as 3.
    EXPECT_DOUBLE_EQ(c.ReadDouble(s, L"dangling", 1), 3.0);
    // 1e300 fits a double but not a float, so the same text gives the default here and its value
    // in the next line.
    EXPECT_EQ(c.ReadFloat(s, L"floatbig", 1.5f), 1.5f);
    EXPECT_DOUBLE_EQ(c.ReadDouble(s, L"floatbig", 1.5), 1e300);
    EXPECT_TRUE(c.ReadBool(s, L"TRUE", false));
    EXPECT_FALSE(c.ReadBool(s, L"Off", true));
    // "yes" is not a known switch text. Asking with both defaults shows that the default decides.
    EXPECT_TRUE(c.ReadBool(s, L"yes", true));
    EXPECT_FALSE(c.ReadBool(s, L"yes", false));
    // A number outside the range, such as 7 or -1, gives 0 and not the default; the default is for
    // a missing key or a text without a number.
    EXPECT_EQ(c.ReadEnum(s, L"enum7", 1, 2), 0);
    EXPECT_EQ(c.ReadEnum(s, L"enumneg", 1, 2), 0);
    EXPECT_EQ(c.ReadEnum(s, L"enum1", 0, 2), 1);
    EXPECT_EQ(c.ReadEnum(s, L"none", 1, 2), 1);
    EXPECT_EQ(c.ReadEnum(s, L"missing", 1, 2), 1);
    // Shortcut numbers out of range on either side become 31, so -2 is not raised to 0. Only a
    // missing key gives the default.
    EXPECT_EQ(c.GetShortcut(s, L"sc40", 3), 31);
    EXPECT_EQ(c.GetShortcut(s, L"sc31", 3), 31);
    EXPECT_EQ(c.GetShortcut(s, L"sc-2", 3), 31);
    EXPECT_EQ(c.GetShortcut(s, L"missing", 3), 3);
    EXPECT_EQ(c.ReadColour(s, L"col", 1), 10u + 256u * 20u + 65536u * 30u);
    EXPECT_EQ(c.ReadColour(s, L"colgap", 1), 1u);  // no blank allowed before ";"
    EXPECT_EQ(c.ReadColour(s, L"colbad", 1), 1u);
    EXPECT_EQ(c.ReadColour(s, L"col256", 1), 1u);
    // For a string an empty value counts as present, so the default is not used.
    EXPECT_EQ(c.ReadString(s, L"empty", L"d"), L"");
    EXPECT_EQ(c.ReadString(s, L"missing", L"d"), L"d");

    EXPECT_EQ(Tools::ConfigReal(2e-05), L"2e-05");
    // Keys sort by UTF-16 code units: a character above U+FFFF (a surrogate pair) before U+FFFD.
    EXPECT_TRUE(Utf16Less(L"\U0001F600", L"\uFFFD"));
    // Capitals have lower code units than small letters, so "UnitId" comes before "angle", unlike
    // in a dictionary.
    EXPECT_TRUE(Utf16Less(L"Prefix", L"UnitId"));
    EXPECT_TRUE(Utf16Less(L"UnitId", L"angle"));
    // Red is the lowest byte: 0x030201 is red 1, green 2, blue 3.
    EXPECT_EQ(Tools::ConfigColour(0x030201), L"1;2;3");
}

TEST(ConfigValueTest, TheCurrentSectionReadsOverThePresentValue)
{
    km7test::TempDir dir;
    Tools::Config c(km7test::WidePath(dir / "x.cfg"));
    // Write and Read without a section name use this one, so it has to be set first.
    c.SetSection(L"S");
    c.Write(L"b", true);
    // 200 does not fit into a signed byte, so the value shows that the type stays unsigned on the
    // way back.
    c.Write(L"i8", static_cast<std::uint8_t>(200));
    c.Write(L"f", 0.5f);
    c.Write(L"t", std::wstring(L"text"));
    // The variables start with values other than those written, so a Read that does nothing would
    // show. The key "missing" is never written, and its variable must keep 42.
    bool b = false;
    std::uint8_t i8 = 0;
    float f = 0;
    std::wstring t;
    int missing = 42;
    c.Read(L"b", b);
    c.Read(L"i8", i8);
    c.Read(L"f", f);
    c.Read(L"t", t);
    c.Read(L"missing", missing);
    EXPECT_TRUE(b);
    EXPECT_EQ(i8, 200);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(t, L"text");
    EXPECT_EQ(missing, 42);
    // A switch is stored as "1", although files may also hold words such as "on" and "off".
    EXPECT_EQ(c.GetValue(L"S", L"b", L""), L"1");
    EXPECT_EQ(c.GetValue(L"S", L"f", L""), L"0.5");
}

// The file's own syntax: trimming, the first "=", sections by exact name, repeats.
TEST_F(ConfigTest, LinesAreReadAsTheFileFormatSays)
{
    // The blanks around "VERDIX" and "fmin" are trimmed. The line "; fmin=30" must not replace 20,
    // "language" is split at its first "=" only, and the two [VERDIX] parts count as one section.
    InitWith("orphan=1\n"
             "  [ VERDIX ]  \r\n"
             "   fmin   =   20  \r\n"
             "; fmin=30\n"
             "=5\n"
             "[log]\nlog alive=off\n"
             "[globals]\nlanguage=a=b=c\n"
             "[VERDIX]\nacc coef=3\nacc coef=4\n");
    instrumentConfig.Load(true);
    EXPECT_EQ(instrumentConfig.verdix.fmin, 20.0f);
    EXPECT_EQ(instrumentConfig.verdix.accCoef, 4.0f);  // repeated key: the last; repeated section: merged
    EXPECT_EQ(globals.language, L"a=b=c");
    EXPECT_TRUE(instrumentConfig.log.logAlive);  // [log] is not [LOG]
    const auto doc = instrumentConfig.GetCurrentFile();
    // The line "=5" has no key and is dropped, so asking for the empty key gives the fallback.
    EXPECT_EQ(doc->GetValue(L"VERDIX", L"", L"none"), L"none");
    // A key before the first section header belongs nowhere and must not turn into a section.
    EXPECT_FALSE(doc->HasSection(L"orphan"));
}

// UTF-16LE, UTF-16BE and UTF-8 give the same settings; afterwards all three files are UTF-16LE.
TEST_F(ConfigTest, EveryEncodingGivesTheSameSettingsAndBecomesUtf16Le)
{
    // Two of the letters lie above U+00FF, so a reader that loses the high byte or mixes up the
    // byte order cannot pass.
    const std::wstring text = L"[globals]\r\nlanguage=\u010ce\u0161tina\r\nband lines=7\r\n";
    const std::vector<std::pair<const char*, std::vector<unsigned char>>> files = {
        {"UTF-16LE", Utf16Le(text)},
        {"UTF-16BE", Utf16Be(text)},
        {"UTF-8", [&] {
             const std::string u = platform::WideToUtf8(text);
             return std::vector<unsigned char>(u.begin(), u.end());
         }()},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // Without this reset the values from the previous encoding would still be in place and
        // hide a failed read.
        globals = InstrumentGlobals();
        km7test::WriteAllBytes(Cfg(), bytes);
        ASSERT_TRUE(instrumentConfig.Init(CfgW(), L""));
        instrumentConfig.Load(true);
        EXPECT_EQ(globals.language, L"\u010ce\u0161tina");
        EXPECT_EQ(globals.bandLines, 7);
        // The test never calls Save here, so the file must have been rewritten by Init or Load.
        const auto onDisc = km7test::ReadAllBytes(Cfg());
        ASSERT_GE(onDisc.size(), 2u);
        EXPECT_EQ(onDisc[0], 0xFF);
        EXPECT_EQ(onDisc[1], 0xFE);
        EXPECT_NE(SavedText().find(L"language=\u010ce\u0161tina"), std::wstring::npos);
    }

    // A missing file is created holding only the mark.
    std::filesystem::remove(Cfg());
    ASSERT_TRUE(instrumentConfig.Init(CfgW(), L""));
    // With write-through off, saving the profile name changes nothing on disc, and the file still
    // holds its two bytes.
    instrumentConfig.SetWriteThrough(false);
    instrumentConfig.SaveProfileName();
    EXPECT_EQ(km7test::ReadAllBytes(Cfg()), (std::vector<unsigned char>{0xFF, 0xFE}));
}

TEST_F(ConfigTest, SavedKeysStandInAscendingOrderWithCrLf)
{
    // The keys are given in the reverse of the expected order, so keeping the order of the input
    // would fail.
    InitWith("[sensor1]\nangle=1\nUnitId=12\nPrefix=5\n");
    instrumentConfig.Load(false);
    ASSERT_TRUE(instrumentConfig.Save());
    const std::wstring text = SavedText();
    const size_t section = text.find(L"[sensor1]\r\n");
    ASSERT_NE(section, std::wstring::npos);
    // The search starts at the section, because other sections may use the same key names. The
    // line breaks on both sides make sure that a whole line matches.
    const size_t prefix = text.find(L"\r\nPrefix=5\r\n", section);
    const size_t unitId = text.find(L"\r\nUnitId=12\r\n", section);
    const size_t angle = text.find(L"\r\nangle=1\r\n", section);
    EXPECT_LT(prefix, unitId);
    EXPECT_LT(unitId, angle);
    // The first LF must be the second half of the first CR LF.
    EXPECT_EQ(text.find(L'\n'), text.find(L"\r\n") + 1);
    EXPECT_TRUE(std::filesystem::exists(platform::BackupPathOf(Cfg())));  // the old file is kept
    // The temporary file takes the place of the old one and must not be left over.
    EXPECT_FALSE(std::filesystem::exists(platform::TmpPathOf(Cfg())));
}

// An independent reader (python's configparser on the decoded UTF-16) finds the same sections,
// keys and values in a whole saved KM7.cfg.
TEST_F(ConfigTest, PythonReadsTheSavedFileAlike)
{
    // Skips where python3 cannot be run, as the comparison needs its configparser.
    if (std::system("python3 -c 'import configparser' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 not available";
    }
    m_records->moduleCount = 2;
    // The literal is split after the two bytes of the c with cedilla because a hex escape takes
    // all hex digits that follow, and the "a" of "ais" is one. The percent sign, quotes, braces
    // and colons are in the values to test characters that could trouble another reader.
    InitWith("[globals]\nlanguage=Fran\xc3\xa7" "ais\ncolor scheme name=100% dark\n[sensor2]\nname=Lager \xe2\x80\x93 A\n"
             "[meas settings]\nspeed source={\"kind\": 2, \"dc\": 1}\ndiameter={\"value\":1.5,\"unit\":{\"id\":2}}\n");
    instrumentConfig.SetOnlineSection(true);
    instrumentConfig.Load(false);
    instrumentConfig.LoadLayout();
    ASSERT_TRUE(instrumentConfig.Save());

    std::ostringstream expected;
    // The expected text is read afresh from disc, so both readers see the same saved file and
    // nothing from memory.
    const Tools::Config reread(CfgW());
    for (const auto& [name, section] : reread.Sections()) {
        std::vector<std::pair<std::wstring, std::wstring>> entries = section.Entries();
        // The entries are put in the order in which saved keys stand, so both outputs can be
        // compared as one text.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return Utf16Less(a.first, b.first); });
        for (const auto& [key, value] : entries) {
            expected << platform::WideToUtf8(name) << '\t' << platform::WideToUtf8(key) << '\t'
                     << platform::WideToUtf8(value) << '\n';
        }
    }
    const auto out = m_dir / "python.tsv";
    // The single quotes keep paths with blanks together in the shell.
    const std::string cmd = "python3 '" + std::string(KM7_TEST_DATA_DIR) + "/read_cfg.py' '" + Cfg().string() +
                            "' > '" + out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out);
    std::stringstream actual;
    actual << in.rdbuf();
    EXPECT_EQ(actual.str(), expected.str());
    // A known line is looked for as well, since two empty outputs would also be equal.
    EXPECT_NE(actual.str().find("sensor2\tname\tLager \xe2\x80\x93 A\n"), std::string::npos);
}

TEST_F(ConfigTest, ProfilesAreSourcesOfValuesForTheBaseFile)
{
    std::filesystem::create_directories(m_dir / "profiles");
    km7test::WriteAllText(m_dir / "profiles" / "Pumps.cfg", "[globals]\nband lines=8\n[VERDIX]\nfmin=33\n");
    InitWith("[PROFILE]\nname=\n[globals]\nlanguage=CZE\nband lines=2\n");
    instrumentConfig.Load(true);
    EXPECT_EQ(instrumentConfig.GetProfilePath(L"Pumps"), km7test::WidePath(m_dir / "profiles" / "Pumps.cfg"));

    // Choosing a profile loads its values and saves them to the base file, which stays the current
    // file; the profile is only read. The old base values do not shine through: language was CZE
    // there and becomes ENG.
    ASSERT_TRUE(instrumentConfig.SelectProfile(L"Pumps"));
    EXPECT_EQ(globals.bandLines, 8);
    EXPECT_EQ(globals.language, L"ENG");  // what the profile lacks takes the factory default
    EXPECT_EQ(instrumentConfig.verdix.fmin, 33.0f);
    EXPECT_EQ(instrumentConfig.GetCurrentFileName(), CfgW());
    const std::wstring saved = SavedText();
    EXPECT_NE(saved.find(L"band lines=8\r\n"), std::wstring::npos);
    EXPECT_NE(saved.find(L"[PROFILE]\r\nname=Pumps\r\n"), std::wstring::npos);

    // A profile that does not exist is created empty; no profile at all: factory defaults.
    ASSERT_TRUE(instrumentConfig.SelectProfile(L"New"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "profiles" / "New.cfg"));
    EXPECT_EQ(globals.bandLines, 3);
    // The value is moved off the default first, otherwise the 3 from the previous profile would
    // pass without any work done.
    globals.bandLines = 9;
    ASSERT_TRUE(instrumentConfig.SelectProfile(L""));
    EXPECT_EQ(globals.bandLines, 3);
    EXPECT_EQ(instrumentConfig.GetProfileName(), L"");
}

// Unlike a profile, the override file changes only the keys it holds, so language stays CZE. It is
// deleted once its values are saved, which is why a second call finds nothing and returns false.
TEST_F(ConfigTest, TheOverrideFileIsAppliedOnce)
{
    InitWith("[globals]\nlanguage=CZE\nband lines=2\n");
    instrumentConfig.Load(true);
    const auto ex = m_dir / "km7ex.cfg";
    km7test::WriteAllText(ex, "[globals]\nband lines=6\n");
    EXPECT_TRUE(instrumentConfig.ApplyOverrideFile(km7test::WidePath(ex)));
    EXPECT_FALSE(std::filesystem::exists(ex));
    EXPECT_EQ(globals.bandLines, 6);
    EXPECT_EQ(globals.language, L"CZE");

    // The next start reads the value from KM7.cfg, and there is nothing left to apply.
    globals = InstrumentGlobals();
    // A fresh object plays the restarted program. It has lost its records, so they are set again
    // before Init and Load.
    instrumentConfig = InstrumentConfig();
    instrumentConfig.SetRecords(m_records);
    ASSERT_TRUE(instrumentConfig.Init(CfgW(), L""));
    instrumentConfig.Load(true);
    EXPECT_EQ(globals.bandLines, 6);
    EXPECT_FALSE(instrumentConfig.ApplyOverrideFile(km7test::WidePath(ex)));
}

// When KM7.cfg cannot be written, the override file stays for the next start.
TEST_F(ConfigTest, TheOverrideFileIsKeptWhenTheSettingsCannotBeSaved)
{
    InitWith("[globals]\nband lines=2\n");
    instrumentConfig.Load(true);
    const auto ex = m_dir / "disc" / "km7ex.cfg";
    std::filesystem::create_directories(ex.parent_path());
    km7test::WriteAllText(ex, "[globals]\nband lines=6\n");
    // A folder in the place of the temporary file makes the crash-safe write fail.
    std::filesystem::create_directories(platform::TmpPathOf(Cfg()));
    // The settings are to be saved before the override file is deleted. If the order were turned
    // round, a failed save would lose the values for good.
    const bool applied = instrumentConfig.ApplyOverrideFile(km7test::WidePath(ex));
    EXPECT_FALSE(applied);
    EXPECT_TRUE(std::filesystem::exists(ex));
    EXPECT_NE(SavedText().find(L"band lines=2"), std::wstring::npos);  // the old file is whole
}

// When Init fails, the base file and the profiles folder are both left empty. Load still works and
// gives the factory defaults, while Save returns false because there is no file to write.
TEST_F(ConfigTest, ABaseFileThatCannotBeCreatedLeavesAnEmptyConfiguration)
{
    const auto path = km7test::WidePath(m_dir / "missing-folder" / "KM7.cfg");
    EXPECT_FALSE(instrumentConfig.Init(path, L"profiles"));
    EXPECT_EQ(instrumentConfig.GetBaseFile(), L"");
    EXPECT_EQ(instrumentConfig.GetProfilesFolder(), L"");
    instrumentConfig.Load(true);
    EXPECT_FALSE(instrumentConfig.Save());
    EXPECT_EQ(globals.language, L"ENG");
}

// The [SPEC SETTINGS] parameters are read and written through the registered list.
TEST_F(ConfigTest, SpectrumSettingsGoThroughTheirParameters)
{
    // A small parameter that records what the loader does to it. "start" means untouched and
    // "default" means reset, so the two can be told apart.
    class Param : public ConfigParam {
    public:
        explicit Param(std::wstring name) : m_name(std::move(name)) {}
        std::wstring GetName() const override { return m_name; }
        std::wstring GetValueText() const override { return value; }
        void SetFromText(const std::wstring& text) override
        {
            // A parameter refuses a text by throwing. Load must catch this and go on, as the
            // parameters after it still have to be read.
            if (text == L"bad") {
                throw std::invalid_argument("refused");
            }
            value = text;
        }
        void ResetToDefault() override { value = L"default"; }
        std::wstring value = L"start";

    private:
        std::wstring m_name;
    };
    auto detect = std::make_shared<Param>(L"detect");
    auto lines = std::make_shared<Param>(L"graph lines");
    auto missing = std::make_shared<Param>(L"periodic lines");
    // The list has to be registered before Load. The test keeps its own pointers, so it can see
    // the values that the configuration sets.
    instrumentConfig.SetSpecSettingsParams({detect, lines, missing});
    InitWith("[SPEC SETTINGS]\ndetect=RMS\ngraph lines=bad\n");
    // Without defaults, a refused text and a missing key both leave the parameter as it was.
    instrumentConfig.Load(false);
    EXPECT_EQ(detect->value, L"RMS");
    EXPECT_EQ(lines->value, L"start");
    EXPECT_EQ(missing->value, L"start");
    // With defaults, the same two parameters are reset, while "detect" still takes RMS from the
    // file.
    instrumentConfig.Load(true);
    EXPECT_EQ(lines->value, L"default");
    EXPECT_EQ(missing->value, L"default");
    ASSERT_TRUE(instrumentConfig.Save());
    EXPECT_NE(SavedText().find(L"[SPEC SETTINGS]\r\ndetect=RMS\r\ngraph lines=default\r\nperiodic lines=default\r\n"),
              std::wstring::npos);
}

// Without a test's own list [SPEC SETTINGS] is the graph template, globalGraphProperties.
TEST_F(ConfigTest, TheGraphTemplateIsReadFromAndSavedToSpecSettings)
{
    // The switch "on" is read as 1, and "oops" is no number, so periodicLines keeps 8.
    InitWith("[SPEC SETTINGS]\nharmonic lines=3\nsideband lines=12\nuse peak list=on\nperiodic lines=oops\n");
    instrumentConfig.Load(false);
    EXPECT_EQ(globalGraphProperties.harmonicLines, 3);
    EXPECT_EQ(globalGraphProperties.sidebandLines, 12);
    EXPECT_EQ(globalGraphProperties.usePeaksList, 1);
    EXPECT_EQ(globalGraphProperties.periodicLines, 8) << "a value that does not read keeps the field";
    // The value type is looked up in the template, so it follows the assignment of the edited copy
    // below from 3 to 1.
    EXPECT_EQ(globals.GetSpectrumValueType(), 3);

    // A dialog's copy stored back whole, as the global menu does: the save writes the new values
    // (entries made once over the record would keep the old peak-list switch).
    InstrumentGlobalGraphProperties edited = globalGraphProperties;
    edited.usePeaksList = 0;
    edited.periodicLines = 20;
    edited.valueType = 1;
    globalGraphProperties = edited;
    EXPECT_EQ(globals.GetSpectrumValueType(), 1);
    // Entries must look into the template at the time of saving, because the record was replaced
    // as a whole after loading.
    ASSERT_TRUE(instrumentConfig.SaveSpecSettings());
    const std::wstring saved = SavedText();
    const auto at = saved.find(L"[SPEC SETTINGS]\r\n");
    ASSERT_NE(at, std::wstring::npos);
    // The search begins one character on, and the section ends at the next header. If it is the
    // last one, find gives npos and substr simply runs to the end.
    const std::wstring section = saved.substr(at, saved.find(L"\r\n[", at + 1) - at);
    // Where a value is given, the CR closes it, so "harmonic lines=3" cannot match 30. The other
    // keys need only be present.
    for (const wchar_t* key : {L"detect=", L"metric x=", L"metric y=", L"use peak list=", L"graph lines=",
                               L"harmonic lines=3\r", L"periodic lines=20\r", L"sideband lines=12\r"}) {
        EXPECT_NE(section.find(key), std::wstring::npos) << platform::WideToUtf8(key) << " in " << platform::WideToUtf8(section);
    }
    EXPECT_EQ(section.find(L"use peak list=on"), std::wstring::npos) << platform::WideToUtf8(section);

    // The template is put back to its defaults, so the edited values can only return from the
    // file.
    globalGraphProperties = InstrumentGlobalGraphProperties();
    instrumentConfig.Load(false);
    EXPECT_EQ(globalGraphProperties.periodicLines, 20);
    EXPECT_EQ(globalGraphProperties.usePeaksList, 0);
    EXPECT_EQ(globalGraphProperties.valueType, 1);
    instrumentConfig.Load(true);
    EXPECT_EQ(globalGraphProperties.periodicLines, 20) << "a stored value is read also with defaults";
}

TEST_F(ConfigTest, LayoutKeysAreReadAndWrittenBack)
{
    Tools::LayoutKeys seen;
    // The handler writes to seen by reference. As seen is declared first, it is destroyed after
    // the registration.
    auto registration = InstrumentConfig::ApplyLayout.Register([&](const Tools::LayoutKeys& keys) { seen = keys; });
    InitWith("[globals]\nscreen x=10\nuse right buttons=on\n");
    instrumentConfig.LoadLayout();
    // The file has no "facelift" key, and the style then comes out as 2.
    EXPECT_EQ(seen.InterfaceStyle(), 2);
    EXPECT_TRUE(seen.useRightButtons);
    // The position is kept as text and not turned into a number.
    EXPECT_EQ(seen.screenX, L"10");
    // LoadLayout also writes missing keys back with their defaults, so "facelift=-1" is on disc
    // without a call to Save.
    EXPECT_NE(SavedText().find(L"facelift=-1\r\n"), std::wstring::npos);
}
