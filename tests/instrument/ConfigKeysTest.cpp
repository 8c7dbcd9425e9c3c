/*
 * Checks how the text of the configuration file becomes global settings and channel records, and
 * what a save writes back. A typical test hands InitWith a few sections, calls Load(true) and then
 * reads globals, instrumentConfig and m_records, so the file text has to be in place before the
 * load. Counts in m_records, or the instrument's slots once the records are set to null, decide
 * how many numbered sections are read. The globals are shared state, which the table-driven test
 * resets for each case. The remaining tests cover the parsing helpers, brand changes and the key
 * tables themselves.
 */
#include "ConfigTestSupport.hpp"

#include "instrument/ConfigRecords.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "support/Regex.hpp"

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <vector>
#include "TestPaths.hpp"

namespace {

using KeyTable = std::map<std::pair<std::string, std::string>, std::string>;

// Each line holds three columns split by tabs: section family, key, value. The first two form the
// map key, so if a pair occurs twice the later line wins. A file that can't be opened gives an
// empty table, not an error; the caller has to check the size.
KeyTable LoadDefaultsTable()
{
    KeyTable table;
    std::ifstream in(std::string(KM7_TEST_DATA_DIR) + "/config_defaults.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t a = line.find('\t');
        const size_t b = line.find('\t', a + 1);
        // The value is everything after the second tab, further tabs included. For "ab\tcd\tef" a
        // is 2 and b is 5, which gives the section "ab", the key "cd" (two characters from
        // position 3) and the value "ef".
        table[{line.substr(0, a), line.substr(a + 1, b - a - 1)}] = line.substr(b + 1);
    }
    return table;
}

// "sensor3" → "sensor<n>", "meas settings" → "meas settings<n>".
std::string FamilyOf(const std::string& section)
{
    const std::vector<std::string> m = km7test::RegexMatchGroups(
        section, "(sensor|sensorDC|tacho sensor|MACHINE SETTINGS|BEARING|meas settings|BEARING RECENTLY USED )[0-9]+");
    if (!m.empty()) {
        return m[1] + "<n>";
    }
    // The pattern asks for at least one digit, and the first module's section has none: "meas
    // settings" is followed by "meas settings2". Without this case it would be looked up under a
    // family of its own.
    return section == "meas settings" ? "meas settings<n>" : section;
}

}  // namespace

// Every key that a save writes, with its factory default, from one table; nothing more is
// written and nothing is missing.
TEST_F(ConfigTest, EveryKeySavesItsFactoryDefault)
{
    const KeyTable table = LoadDefaultsTable();
    // Stops the test here when the data file is missing or cut short; otherwise each saved key
    // would be reported as unknown and hide the cause.
    ASSERT_GT(table.size(), 200u);
    ASSERT_TRUE(instrumentConfig.Init(CfgW(), L""));
    instrumentConfig.SetOnlineSection(true);
    instrumentConfig.Load(true);
    instrumentConfig.LoadLayout();
    instrumentConfig.LoadBumpTest(true);
    instrumentConfig.SaveBumpTest();
    instrumentConfig.LoadBatteryLevels();
    ASSERT_TRUE(instrumentConfig.Save());

    const Tools::Config saved(CfgW());  // what a fresh read of the file gives
    std::set<std::pair<std::string, std::string>> found;
    // First direction: what was saved must be in the table with the same value. All numbered
    // sections of a family are compared with one row, so sensor1 and sensor2 must both hold the
    // value listed for "sensor<n>".
    for (const auto& [name, section] : saved.Sections()) {
        const std::string family = FamilyOf(platform::WideToUtf8(name));
        for (const auto& [key, value] : section.Entries()) {
            const std::pair<std::string, std::string> id{family, platform::WideToUtf8(key)};
            const auto it = table.find(id);
            if (it == table.end()) {
                ADD_FAILURE() << "key not in the table: [" << platform::WideToUtf8(name) << "] " << id.second;
                continue;
            }
            EXPECT_EQ(platform::WideToUtf8(value), it->second) << "[" << platform::WideToUtf8(name) << "] " << id.second;
            found.insert(id);
        }
    }
    // Second direction: each row must have been met at least once. One section of a family is
    // enough, because found holds family names and not section numbers.
    for (const auto& [id, value] : table) {
        EXPECT_TRUE(found.count(id)) << "not written: [" << id.first << "] " << id.second;
    }
}

TEST_F(ConfigTest, NumberedSectionsFollowTheInstrumentsCounts)
{
    // Two modules of four AC channels make eight, so [sensor8], index 7, is the last section read
    // and [sensor9] lies just past the end. The file deliberately offers one section too many of
    // the AC, DC and tacho kinds.
    m_records->moduleCount = 2;
    m_records->moduleColumns = 2;
    m_records->acChannelsPerModule = 4;
    m_records->dcChannelsPerModule = 1;
    InitWith("[sensor8]\nsensitivity=8\n[sensor9]\nsensitivity=9\n"
             "[MULTIPLEXER]\ndc and tacho multiplexed=off\n"
             "[tacho sensor2]\ntrig_th=2\n[tacho sensor3]\ntrig_th=3\n"
             "[sensorDC2]\nDCOffset=2\n[sensorDC3]\nDCOffset=3\n"
             "[meas settings]\ntrig=1\n[meas settings2]\ntrig=2\n[meas settings3]\ntrig=3\n");
    instrumentConfig.Load(true);
    EXPECT_EQ(m_records->acChannels.size(), 8u);
    EXPECT_EQ(m_records->acChannels.at(7).sensitivity, 8.0f);
    EXPECT_FALSE(m_records->acChannels.count(8));  // sensor9 is not read

    // DC and tacho counts used the multiplexer switch from before this load (on): two modules.
    EXPECT_EQ(m_records->tachos.size(), 2u);
    EXPECT_EQ(m_records->dcChannels.size(), 2u);
    EXPECT_FALSE(instrumentConfig.multiplexer.dcAndTachoMultiplexed);

    // Now off: the module columns count. With four modules in two columns, tacho sensor3 stays unread.
    m_records->moduleCount = 4;
    // Emptied so that the two entries left by the first load can't pass for the result of the
    // second.
    m_records->tachos.clear();
    instrumentConfig.Load(true);
    EXPECT_EQ(m_records->tachos.size(), 2u);
    EXPECT_EQ(m_records->tachos.at(1).trigThreshold, 2.0f);

    // Section names count from 1 and leave out the first number, while the records count from 0:
    // [meas settings] is index 0 and [meas settings2] is index 1.
    EXPECT_EQ(m_records->moduleSetups.at(0).trig, 1);
    EXPECT_EQ(m_records->moduleSetups.at(1).trig, 2);
    EXPECT_EQ(m_records->moduleSetups.at(2).trig, 3);
}

TEST_F(ConfigTest, KeysWithTheirKindsAndSpecialDefaults)
{
    // Both spellings of the mass unit key are given with different numbers, so that the check of
    // the unit shows which one is read. The other values are mostly odd on purpose: out of range,
    // padded with blanks or wider than their field.
    InitWith("[BALANCER]\nmass UnitId=47\nmassUnitId=26\n"
             "[SHORTCUTS]\n1=40\n2=-1\n3=7\n"
             "[INSTRUMENT]\ndc input in mA=yes\n"
             "[globals]\nphase range=7\n"
             "[sensor1]\nname=  caf\xc3\xa9  \ngap channel=300\nUserUnit=mm/s\xc2\xb2\nUserUnit Code Page=1252\nUnitId=1\n"
             "[BEARING1]\nident=12\nflags=3\n"
             "[meas settings]\nspeed source= 2 \nspeed source dc channel=3\n");
    instrumentConfig.Load(true);
    EXPECT_EQ(globals.balancerUnits.mass, k6120::UNIT_LB);  // "mass UnitId", with the blank
    // Key 1 of the section is element 0 of the array. Both 40 and -1 end up as 31, while 7 is
    // taken as it is.
    EXPECT_EQ(globals.shortcuts[0], 31);
    EXPECT_EQ(globals.shortcuts[1], 31);
    EXPECT_EQ(globals.shortcuts[2], 7);
    EXPECT_EQ(globals.shortcuts[7], 16);  // missing: unchanged
    // "yes" does not count as on; the words that do are tried in the loop at the end of this test.
    EXPECT_FALSE(instrumentConfig.instrument.dcInputInMa);
    EXPECT_EQ(globals.phaseRange, 0);

    const Tools::SensorKeys sensor = m_records->acChannels.at(0);
    // Blanks around the value are dropped and the UTF-8 bytes of the name are kept.
    EXPECT_EQ(sensor.name, "caf\xc3\xa9");
    // 300 - 256 = 44: the number is narrowed to a byte, not limited to 255.
    EXPECT_EQ(sensor.gapChannel, 44);  // the low byte
    EXPECT_TRUE(sensor.unit.IsUser());
    // The file is UTF-8, but a user unit keeps its bytes in its own code page. The two bytes C2 B2
    // become the single byte B2 of code page 1252, and ToText needs that code page to get U+00B2
    // back.
    EXPECT_EQ(sensor.unit.GetCodePage(), 1252);
    EXPECT_EQ(sensor.unit.GetUserBytes(), "mm/s\xb2");
    EXPECT_EQ(sensor.unit.ToText(), L"mm/s\u00b2");

    // A bearing section without "source" and "type" takes 2 and empty, whatever was there.
    const Tools::BearingKeys bearing = m_records->bearings.at(0);
    EXPECT_EQ(bearing.source, 2);
    EXPECT_EQ(bearing.ident, 12);
    // The record keeps the speed source as text, and the kind is parsed from it on demand. A kind
    // number has no room for a channel, so the DC channel comes from a key of its own.
    EXPECT_EQ(Tools::ParseLegacySpeedSourceKind(m_records->moduleSetups.at(0).speedSource), 2);
    EXPECT_EQ(m_records->moduleSetups.at(0).speedSourceDcChannel, 3);

    for (const char* on : {"on", "ON", "1", "True"}) {
        SCOPED_TRACE(on);
        // The value is changed in the loaded configuration object and only LoadInstrument runs
        // again, so no file has to be written for each word. Upper and lower case make no
        // difference.
        instrumentConfig.GetCurrentFile()->SetValue(L"INSTRUMENT", L"dc input in mA", platform::Utf8ToWide(on));
        instrumentConfig.LoadInstrument();
        EXPECT_TRUE(instrumentConfig.instrument.dcInputInMa);
    }
}

TEST_F(ConfigTest, LegacySpeedSourceOrJson)
{
    // A text is in the legacy form when it begins with a number after optional blanks; what
    // follows the number is ignored, which is why "4{" is still kind 4. An empty result tells the
    // caller that this is not a legacy number.
    EXPECT_EQ(Tools::ParseLegacySpeedSourceKind(L"  4"), 4);
    EXPECT_EQ(Tools::ParseLegacySpeedSourceKind(L"4{"), 4);
    EXPECT_EQ(Tools::ParseLegacySpeedSourceKind(L"{\"kind\":2}"), std::nullopt);
    EXPECT_EQ(Tools::ParseLegacySpeedSourceKind(L"99999999999"), std::nullopt);  // too large: JSON form
    EXPECT_EQ(Tools::ParseLegacySpeedSourceKind(L""), std::nullopt);
}

TEST_F(ConfigTest, LoadingWithoutResetChangesOnlyWhatTheFileGives)
{
    InitWith("[globals]\nlanguage=CZE\nband lines=9\n[VERDIX]\nfmin=20\n");
    instrumentConfig.Load(true);
    // Both values differ from their defaults, ENG and 10, so the checks below can tell a kept
    // value from a reset one.
    ASSERT_EQ(globals.language, L"CZE");
    ASSERT_EQ(instrumentConfig.verdix.fmin, 20.0f);

    const auto other = m_dir / "other.cfg";
    km7test::WriteAllText(other, "[globals]\nband lines=5\n");
    instrumentConfig.LoadFile(km7test::WidePath(other), false);
    EXPECT_EQ(globals.bandLines, 5);
    EXPECT_EQ(globals.language, L"CZE");
    EXPECT_EQ(instrumentConfig.verdix.fmin, 20.0f);
    EXPECT_EQ(instrumentConfig.GetCurrentFileName(), CfgW());  // back on the base file

    // With true the defaults are applied before the file: band lines comes from other.cfg, while
    // the language and fmin, which it does not name, fall back to ENG and 10.
    instrumentConfig.LoadFile(km7test::WidePath(other), true);
    EXPECT_EQ(globals.bandLines, 5);
    EXPECT_EQ(globals.language, L"ENG");
    EXPECT_EQ(instrumentConfig.verdix.fmin, 10.0f);
}

TEST_F(ConfigTest, RecentlyUsedListsHoldEachEntryOnce)
{
    // An entry that comes again moves to the end, and an empty one is left out. The bearings go
    // 6204, then 6204 6305, then 6305 6204. The frequencies go 25, then 25 50, then 50 25, skip
    // the 0 and end as 50 25 12.5.
    InitWith("[BEARING RECENTLY USED 1]\ntype=6204\nident=1\n"
             "[BEARING RECENTLY USED 2]\ntype=6305\nident=2\n"
             "[BEARING RECENTLY USED 3]\ntype=\nident=3\n"
             "[BEARING RECENTLY USED 4]\ntype=6204\nident=1\n"
             "[PHASE SHIFT FREQUENCIES]\n1=25\n2=50\n3=25\n4=0\n5=12.5\n");
    instrumentConfig.Load(true);
    const auto& bearings = m_records->recentBearings;
    ASSERT_EQ(bearings.size(), 2u);
    EXPECT_EQ(bearings[0].type, L"6305");
    EXPECT_EQ(bearings[1].type, L"6204");  // in the place of its later section
    EXPECT_EQ(m_records->phaseShiftFrequencies, (std::vector<double>{50, 25, 12.5}));

    // Not from another file than the base file.
    m_records->recentBearings.clear();
    // The list was cleared first, so an entry showing up after this load could only come from
    // other.cfg.
    const auto other = m_dir / "other.cfg";
    km7test::WriteAllText(other, "[BEARING RECENTLY USED 1]\ntype=1\n");
    instrumentConfig.LoadFile(km7test::WidePath(other), false);
    EXPECT_TRUE(m_records->recentBearings.empty());

    std::vector<double> five{1, 2, 3, 4, 5};
    // The last argument is the capacity. The list is already full, so the oldest entry, at the
    // front, makes room for the new one at the back.
    AddRecentlyUsed(five, 6.0, 5);
    EXPECT_EQ(five, (std::vector<double>{2, 3, 4, 5, 6}));
}

TEST_F(ConfigTest, GlobalSettingsCorrections)
{
    // The check is a function because it must read globals after its own line has been loaded, and
    // because the fields compared differ in type.
    struct Case {
        std::string line;
        std::function<bool()> check;
    };
    // Bad values are handled in different ways. The project space is limited to 10 to 90, the
    // module offset keeps its low byte (300 - 256 = 44), and a long path is cut to 259 characters.
    // Unit numbers that are not accepted become 13. A colour is stored with its first part in the
    // low byte, so 1;2;3 is 0x030201, and one part over 255 turns the whole colour white.
    const Case cases[] = {
        {"cascade spectra=-1", [] { return globals.cascadeSpectra == 32; }},
        {"cascade spectra=0", [] { return globals.cascadeSpectra == 0; }},
        {"frequency unit=5", [] { return globals.frequencyUnit == 13; }},
        {"frequency unit=14", [] { return globals.frequencyUnit == 14; }},
        {"speed unit=999", [] { return globals.speedUnit == 13; }},
        {"obsolete project space=5", [] { return globals.obsoleteProjectSpace == 10; }},
        {"obsolete project space=95", [] { return globals.obsoleteProjectSpace == 90; }},
        {"obsolete project days=1", [] { return globals.obsoleteProjectDays == 5; }},
        {"modul offset=300", [] { return globals.modulOffset == 44; }},
        {"phase range=2", [] { return globals.phaseRange == 0; }},
        {"phase range=1", [] { return globals.IsPhaseRange360(); }},
        {"update path=" + std::string(300, 'x'), [] { return globals.updatePath.size() == 259; }},
        {"button text color=1;2;3", [] { return globals.buttonTextColor == 0x030201u; }},
        {"button text color=1;2;256", [] { return globals.buttonTextColor == 0xFFFFFFu; }},
        {"units type=1", [] { return globals.GetVelocityUnit() == k6120::UNIT_IPS && globals.GetDisplacementUnit() == k6120::UNIT_MIL; }},
        {"pascal ref=2e-05", [] { return globals.pascalRef == 2e-05; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Starts from fresh defaults, so that a value corrected in one case can't satisfy the
        // check of a later one.
        globals = InstrumentGlobals();
        InitWith("[globals]\n" + c.line + "\n");
        instrumentConfig.Load(true);
        EXPECT_TRUE(c.check());
    }
}

TEST_F(ConfigTest, DbReferencesAreReadUpToTheFirstBadPair)
{
    using Refs = std::map<std::wstring, double>;
    EXPECT_EQ(ParseDbRefs(L"mm/s:1e-6;in/s:1e-5"), (Refs{{L"mm/s", 1e-6}, {L"in/s", 1e-5}}));
    EXPECT_EQ(ParseDbRefs(L"mm/s:1e-6;in/s"), (Refs{{L"mm/s", 1e-6}}));
    EXPECT_EQ(ParseDbRefs(L"a:x;b:2"), Refs{});
    // Empty pieces between semicolons are passed over, but ":3" has no unit name and ends the
    // reading, so h is never reached. In the same way "a:x" above stops at its first pair and
    // gives nothing, although "b:2" would be valid.
    EXPECT_EQ(ParseDbRefs(L";;g:2;;:3;h:4"), (Refs{{L"g", 2}}));

    InitWith("[globals]\ndB refs=g:0.5\n");
    instrumentConfig.Load(true);
    // Loading also hands the references on to the k6120 units, whose lookup is a free function and
    // needs no settings object.
    EXPECT_EQ(k6120::GetDbReference(k6120::UNIT_G), 0.5);
}

TEST_F(ConfigTest, AnglesCountingFollowsTheBrand)
{
    int brand = 3;
    // The constructor of InstrumentGlobals asks this callback for the brand, so a change of the
    // variable shows in the next object built. The variable is captured by reference and declared
    // before the registration, so it is destroyed after it.
    auto registration = InstrumentGlobals::BrandCode.Register([&] { return brand; });
    EXPECT_TRUE(InstrumentGlobals().anglesCounting);
    brand = 1;
    EXPECT_FALSE(InstrumentGlobals().anglesCounting);

    ASSERT_TRUE(instrumentConfig.Init(CfgW(), L""));
    // The callback still answers 1 here, which would give off; the result on therefore comes from
    // the second argument, the new brand. The key reaches the file without a call to Save.
    instrumentConfig.OnBrandChanged(1, 2);
    EXPECT_TRUE(globals.anglesCounting);
    EXPECT_NE(SavedText().find(L"angles counting=on\r\n"), std::wstring::npos);
    instrumentConfig.OnBrandChanged(2, 7);  // not a brand: nothing
    EXPECT_TRUE(globals.anglesCounting);
}

TEST_F(ConfigTest, PhaseShownInTheChosenRange)
{
    // Range 0 runs to 180 on either side of zero: 190 - 360 = -170. Range 1 counts up from zero
    // through a full turn: -90 + 360 = 270 and 370 - 360 = 10.
    EXPECT_EQ(globals.PhaseToRange(190.0), -170.0);
    EXPECT_EQ(globals.PhaseToRange(-90.0), -90.0);
    globals.phaseRange = 1;
    EXPECT_EQ(globals.PhaseToRange(-90.0), 270.0);
    EXPECT_EQ(globals.PhaseToRange(370.0), 10.0);
}

// Wired to the instrument: its brand gives the default of "angles counting", a brand change
// saves it, its slots count the numbered sections, and it asks the configuration for its keys.
TEST_F(ConfigTest, TheInstrumentAndTheConfigurationAnswerEachOther)
{
    ResetInstrumentForTest();
    Instrument& instrument = GetInstrument();
    InstrumentHooks hooks;
    instrumentConfig.FillInstrumentHooks(hooks);
    auto registration = instrument.SetHooks(hooks);
    instrumentConfig.SetRecords(nullptr);  // the default: counted by the instrument's slots
    // The counts must be set before the load, because they decide how many sections are read:
    // [sensor8] is picked up only if there are eight AC channels.
    instrument.InitCnt(1, 2);
    instrument.InitChannelsCnt(4, 4);
    InitWith("[MULTIPLEXER]\nport=3\n[globals]\nvirtual use window=off\n[sensor8]\nICP=off\n");
    instrumentConfig.Load(true);
    EXPECT_EQ(instrumentConfig.AcChannelCount(), 8);
    EXPECT_EQ(instrumentConfig.GetRecords().GetAcChannel(7).value_or(Tools::SensorKeys{}).icp, false);
    EXPECT_EQ(instrument.GetHooks().GetMultiplexerPort(), 3);
    EXPECT_FALSE(instrument.GetHooks().IsVirtualUseWindow());
    EXPECT_EQ(instrument.GetHooks().GetInterfaceStyle(), 2);

    // Setting the brand reaches the configuration through the hooks, which updates globals and
    // writes the key at once. A newly built InstrumentGlobals agrees, since it gets its default
    // from the same brand.
    instrument.SetBrand(3);
    EXPECT_TRUE(globals.anglesCounting);
    EXPECT_NE(SavedText().find(L"angles counting=on\r\n"), std::wstring::npos);
    EXPECT_TRUE(InstrumentGlobals().anglesCounting);
    instrument.SetBrand(1);
    EXPECT_FALSE(globals.anglesCounting);
    // The instrument outlives this test. The hooks are released first, then its state is reset, so
    // that later tests find neither the brand and counts set here nor calls into the
    // configuration.
    registration.Reset();
    ResetInstrumentForTest();
}

namespace {

// Returns the repeated names instead of a yes or no, so a failure prints them; a name held three
// times is listed twice. The argument must already be a span of ConfigKey, because R can't be
// deduced through a conversion.
template <class R>
std::vector<std::wstring> TwiceNamedKeys(std::span<const Tools::ConfigKey<R>> keys)
{
    std::set<std::wstring_view> seen;
    std::vector<std::wstring> twice;
    for (const auto& k : keys) {
        if (!seen.insert(k.key).second) {
            twice.emplace_back(k.key);
        }
    }
    return twice;
}

}  // namespace

// The saves pick keys of these tables by name, each search going on from the last key found: a
// name twice in a table would let the order of the names decide which of the two is written.
TEST(ConfigKeyTables, NamePickedTablesHoldEachNameOnce)
{
    EXPECT_EQ(TwiceNamedKeys(GlobalsFirstHalfKeyTable()), std::vector<std::wstring>{});
    EXPECT_EQ(TwiceNamedKeys(GlobalsSecondHalfKeyTable()), std::vector<std::wstring>{});
    EXPECT_EQ(TwiceNamedKeys(Tools::MeasSettingsKeyTable()), std::vector<std::wstring>{});
    EXPECT_EQ(TwiceNamedKeys(Tools::LogKeyTable()), std::vector<std::wstring>{});
}
