/*
 * Saves the instrument configuration and checks what reached the file. Most tests put a base file
 * in place with InitWith, load it, change the shared globals, instrumentConfig or m_records, save,
 * and read the result through a separate Config opened on the same path, so that the image in
 * memory cannot stand in for the disk. The largest test instead builds a file from the key tables,
 * then loads, saves and loads again into fresh objects and compares two snapshots. Because globals
 * and instrumentConfig outlive a single test, the tests that need a new run assign new objects to
 * them first. The last test covers the typed getters and the helpers that take a file name.
 */
#include "ConfigTestSupport.hpp"

#include "instrument/ConfigKeys.hpp"
#include "platform/FileReplace.hpp"

#include <cfloat>
#include <charconv>
#include <filesystem>

namespace {

using namespace Tools;

// A value text for every key of a table that differs from the record's default and from the
// other keys' values: reals far below "%f"'s six decimals, texts and numbers numbered by key.
class ValueMaker {
public:
    // Appends one section with a line for each key of the table. A default-constructed R is first
    // written to a scratch Config, so the text to differ from comes from the same WriteKeys
    // conversion and not from a second list of defaults kept here. A new ConfigKind needs its own
    // case, otherwise its keys are left out of the file.
    template <class R>
    void Fill(std::string& file, const std::wstring& section, std::span<const ConfigKey<R>> keys)
    {
        R defaults{};
        Config scratch(L"");
        WriteKeys(scratch, L"d", keys, defaults);
        file += "[" + platform::WideToUtf8(section) + "]\n";
        for (const ConfigKey<R>& k : keys) {
            // Counts on across Fill calls, so two sections filled from one table, such as two
            // sensors, get different numbers, and a value loaded into the wrong record shows up.
            ++m_index;
            const std::wstring key = k.key;
            const std::wstring def = scratch.GetValue(L"d", key, L"");
            switch (k.kind) {
            case ConfigKind::Bool:
            case ConfigKind::Bool01:
                // Flips the default: true gives "off" and false gives "1", so both a word and a
                // digit are read.
                Put(file, key, ParseConfigBool(def).value_or(false) ? "off" : "1");
                break;
            case ConfigKind::Enum:
                // Stays inside 0 to limit - 1: with a limit of 3, a default of 2 becomes 0. It
                // differs from the default as long as the limit is above 1.
                Put(file, key, std::to_string((ParseConfigInt(def).value_or(0) + 1) % k.limit));
                break;
            case ConfigKind::Shortcut:
                Put(file, key, std::to_string((ParseConfigInt(def).value_or(0) + 1) % 32));
                break;
            case ConfigKind::Int8:
                // The remainder keeps the sum below 256: a default of 10 at index 250 gives 260 %
                // 256 = 4.
                Put(file, key, std::to_string((ParseConfigInt(def).value_or(0) + m_index) % 256));
                break;
            case ConfigKind::Int:
            case ConfigKind::Int16:
                Put(file, key, std::to_string(ParseConfigInt(def).value_or(0) + m_index));
                break;
            case ConfigKind::Uint:
                // Lies above 2147483647, so a path through a signed 32-bit integer would not bring
                // it back, yet leaves room for the index below 4294967295.
                Put(file, key, std::to_string(4000000000u + static_cast<unsigned>(m_index)));
                break;
            case ConfigKind::Float:
                // Narrowed to float before it is printed, so the text names a value a float can
                // hold and loading it loses nothing. Index 1 gives about 3.75e-07, which six fixed
                // decimals would show as 0.000000.
                Put(file, key, Real(static_cast<double>(static_cast<float>(3.75e-7 * m_index))));
                break;
            case ConfigKind::Double:
                // The added 0.1 puts the small part behind a larger one: index 1 gives 0.1000004,
                // which six decimals would cut to 0.100000.
                Put(file, key, Real(4e-7 * m_index + 0.1));
                break;
            case ConfigKind::Colour:
                // The first and last parts run in opposite directions, so swapped parts are
                // noticed: index 300 gives 44;128;211.
                Put(file, key, std::to_string(m_index % 256) + ";128;" + std::to_string(255 - m_index % 256));
                break;
            case ConfigKind::Text:
                // The two escaped bytes are one UTF-8 letter. A hex escape runs on through any hex
                // digits that follow, so the next character must not be 0-9 or a-f; here it is x,
                // and m in the text below.
                Put(file, key, "t\xc3\xa9xt " + std::to_string(m_index));
                break;
            case ConfigKind::ByteText:
                Put(file, key, "n\xc3\xa1me " + std::to_string(m_index));
                break;
            case ConfigKind::Unit:
                // A unit takes two lines, the key with the id suffix and the key with the prefix
                // suffix. The id is 5 unless the default is already 5, then 8; a default that does
                // not parse compares unequal to 5 and gives 5 too.
                Put(file, key + UNIT_ID_KEY, ParseConfigInt(scratch.GetValue(L"d", key + UNIT_ID_KEY, L"")) == 5 ? "8" : "5");
                Put(file, key + UNIT_PREFIX_KEY, "3");
                break;
            }
        }
    }

private:
    static void Put(std::string& file, const std::wstring& key, const std::string& value)
    {
        file += platform::WideToUtf8(key) + "=" + value + "\n";
    }
    static std::string Real(double value)
    {
        char buffer[64];
        // 17 significant digits: what the file holds is exactly the value meant.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17).ptr;
        // to_chars writes no terminating NUL, so the returned end pointer has to set the length.
        return std::string(buffer, end);
    }
    // Raised before use, so the first key gets 1; a 0 would leave the integer kinds at their
    // defaults.
    int m_index = 0;
};

// Holds copies, not references, so a loaded state survives the reset of the global objects and can
// be compared with the next load.
struct Snapshot {
    InstrumentGlobals globals;
    LogSettings log;
    InstrumentSettings instrument;
    RunupGlobals runup;
    VerdixSettings verdix;
    LubriSettings lubri;
    MultiplexerSettings multiplexer;
    SpeedCheckSettings speedCheck;
    WavExportSettings wavExport;
    UltrasoundSettings ultrasound;
    IrCameraSettings irCamera;
    StethoscopeSettings stethoscope;
    McaSettings mca;
    InstrumentRecordStore records;
};

Snapshot Take(const InstrumentRecordStore& records)
{
    // The values are matched to Snapshot's members by position: a member added or moved there must
    // be added or moved here too.
    return {globals,
            instrumentConfig.log,
            instrumentConfig.instrument,
            instrumentConfig.runupGlobals,
            instrumentConfig.verdix,
            instrumentConfig.lubri,
            instrumentConfig.multiplexer,
            instrumentConfig.speedCheck,
            instrumentConfig.wavExport,
            instrumentConfig.ultrasound,
            instrumentConfig.irCamera,
            instrumentConfig.stethoscope,
            instrumentConfig.mca,
            records};
}

}  // namespace

// Every key of every section, set to a value unlike its default, survives a save and a fresh
// load: nothing the user changed is lost or rounded.
TEST_F(ConfigTest, ASavedConfigurationReloadsToEqualSettings)
{
    // Set before the load; the fresh store further down gets the same module count before its own
    // load, so both loads start alike.
    m_records->moduleCount = 2;
    m_records->moduleColumns = 1;
    std::string file;
    ValueMaker values;
    // Both halves of the table go under one section name, so the text carries that header twice.
    values.Fill(file, SECTION_GLOBALS, GlobalsFirstHalfKeyTable());
    values.Fill(file, SECTION_GLOBALS, GlobalsSecondHalfKeyTable());
    values.Fill(file, SECTION_SPEC_EVALUATION, SpecEvaluationKeyTable());
    values.Fill(file, SECTION_INSTRUMENT, InstrumentKeyTable());
    values.Fill(file, SECTION_LOG, LogKeyTable());
    for (int n = 1; n <= 8; ++n) {
        values.Fill(file, NumberedSection(SECTION_SENSOR, n), SensorKeyTable());
        values.Fill(file, NumberedSection(SECTION_MACHINE_SETTINGS, n), MachineKeyTable());
        values.Fill(file, NumberedSection(SECTION_BEARING, n), BearingKeyTable());
    }
    for (int n = 1; n <= 8; ++n) {
        values.Fill(file, NumberedSection(SECTION_SENSOR_DC, n), DcChannelKeyTable());
    }
    for (int n = 1; n <= 2; ++n) {
        values.Fill(file, NumberedSection(SECTION_TACHO_SENSOR, n), TachoKeyTable());
        // MeasSettingsSection counts from 0 while NumberedSection counts from 1, hence n - 1.
        values.Fill(file, MeasSettingsSection(n - 1), MeasSettingsKeyTable());
    }
    for (int n = 1; n <= 3; ++n) {
        values.Fill(file, NumberedSection(SECTION_BEARING_RECENT, n), RecentBearingKeyTable());
    }
    values.Fill(file, SECTION_RUNUP_GLOBALS, RunupGlobalsKeyTable());
    values.Fill(file, SECTION_VERDIX, VerdixKeyTable());
    values.Fill(file, SECTION_LUBRI, LubriKeyTable());
    values.Fill(file, SECTION_BALANCER, BalancerUnitsKeyTable());
    values.Fill(file, SECTION_SPEED_CHECK, SpeedCheckKeyTable());
    values.Fill(file, SECTION_WAV_EXPORT, WavExportKeyTable());
    values.Fill(file, SECTION_ULTRASOUND, UltrasoundKeyTable());
    // Shares the key table of the numbered sensors; the running index still gives this section
    // other values.
    values.Fill(file, SECTION_ULTRASOUND_SENSOR, SensorKeyTable());
    values.Fill(file, SECTION_IR_CAMERA, IrCameraKeyTable());
    values.Fill(file, SECTION_STETHOSCOPE, StethoscopeKeyTable());
    values.Fill(file, SECTION_MCA, McaKeyTable());
    for (int n = 1; n <= MCA_SENSORS; ++n) {
        values.Fill(file, NumberedSection(SECTION_MCA_SENSOR, n), SensorKeyTable());
    }
    // "multiplexed" off before and after the load: the DC and tacho counts stay those of the file.
    file += "[MULTIPLEXER]\ndc and tacho multiplexed=0\n"
            "[PHASE SHIFT FREQUENCIES]\n1=4e-07\n2=12.5\n[SHORTCUTS]\n1=3\n2=4\n9=30\n";
    instrumentConfig.multiplexer.dcAndTachoMultiplexed = false;
    InitWith(file);
    // The text keys of "meas settings" hold JSON documents in real files; any text goes through.
    instrumentConfig.Load(true);
    const Snapshot loaded = Take(*m_records);
    // Guards the comparison at the end: had the first load read nothing, two sets of defaults
    // would be equal and the test would pass without testing anything. The sizes below do the same
    // for the lists.
    ASSERT_NE(loaded.globals, InstrumentGlobals());
    ASSERT_EQ(loaded.records.acChannels.size(), 8u);
    ASSERT_EQ(loaded.records.recentBearings.size(), 3u);
    ASSERT_EQ(loaded.records.phaseShiftFrequencies, (std::vector<double>{4e-07, 12.5}));

    ASSERT_TRUE(instrumentConfig.Save());

    // A fresh start over the saved file.
    globals = InstrumentGlobals();
    // globals is an object outside instrumentConfig, so both have to be replaced. Otherwise a key
    // that Save left out would still hold its old value and look as if it had been reloaded.
    instrumentConfig = InstrumentConfig();
    // A new store rather than m_records, for the same reason: records left from the first load
    // would hide a missing section. It is handed over before Init and Load, which fill it.
    auto fresh = std::make_shared<InstrumentRecordStore>();
    fresh->moduleCount = 2;
    instrumentConfig.SetRecords(fresh);
    instrumentConfig.multiplexer.dcAndTachoMultiplexed = false;
    ASSERT_TRUE(instrumentConfig.Init(CfgW(), L""));
    instrumentConfig.Load(true);
    const Snapshot reloaded = Take(*fresh);

    EXPECT_TRUE(reloaded.globals == loaded.globals);
    EXPECT_EQ(reloaded.log, loaded.log);
    EXPECT_EQ(reloaded.instrument, loaded.instrument);
    EXPECT_EQ(reloaded.runup, loaded.runup);
    EXPECT_EQ(reloaded.verdix, loaded.verdix);
    EXPECT_EQ(reloaded.lubri, loaded.lubri);
    EXPECT_EQ(reloaded.multiplexer, loaded.multiplexer);
    EXPECT_EQ(reloaded.speedCheck, loaded.speedCheck);
    EXPECT_EQ(reloaded.wavExport, loaded.wavExport);
    EXPECT_EQ(reloaded.ultrasound, loaded.ultrasound);
    EXPECT_EQ(reloaded.irCamera, loaded.irCamera);
    EXPECT_EQ(reloaded.stethoscope, loaded.stethoscope);
    EXPECT_EQ(reloaded.mca, loaded.mca);
    // The lists are compared one by one, so a failure names the list. The module count and columns
    // are not compared; the columns are set on the first store alone.
    EXPECT_EQ(reloaded.records.acChannels, loaded.records.acChannels);
    EXPECT_EQ(reloaded.records.dcChannels, loaded.records.dcChannels);
    EXPECT_EQ(reloaded.records.tachos, loaded.records.tachos);
    EXPECT_EQ(reloaded.records.machines, loaded.records.machines);
    EXPECT_EQ(reloaded.records.bearings, loaded.records.bearings);
    EXPECT_EQ(reloaded.records.moduleSetups, loaded.records.moduleSetups);
    EXPECT_EQ(reloaded.records.recentBearings, loaded.records.recentBearings);
    EXPECT_EQ(reloaded.records.phaseShiftFrequencies, loaded.records.phaseShiftFrequencies);
}

// What each kind of value looks like in the saved file.
TEST_F(ConfigTest, SavedValuesTakeTheirListedForms)
{
    // Starts from an empty file, so the values in the table are either set here or written from
    // the defaults.
    InitWith("");
    instrumentConfig.Load(true);
    globals.pascalRef = 4e-07;
    instrumentConfig.speedCheck.use = true;
    instrumentConfig.stethoscope.stereo = true;
    // Taken as an unsigned 32-bit number, -2 is 4294967296 - 2 = 4294967294, the text expected
    // below.
    m_records->acChannels[0].sourceSn = -2;  // the serial number is unsigned
    // The lowest byte comes first in the text: 0x00, 0x80 and 0xFF become 0;128;255.
    globals.buttonTextColor = 0x00FF8000;
    m_records->openRecordName = L"Pump 3";
    ASSERT_TRUE(instrumentConfig.Save());
    const Config saved(CfgW());
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {L"globals", L"pascal ref", L"4e-07"},
        {L"globals", L"record", L"Pump 3"},
        {L"globals", L"button text color", L"0;128;255"},
        {L"globals", L"use flash", L"on"},
        {L"SPEED CHECK", L"use", L"1"},
        {L"STETHOSCOPE", L"stereo", L"1"},
        {L"MCA", L"3 ch", L"1"},
        {L"Wav Export", L"mixer", L"0"},
        {L"IR CAMERA", L"is user scale", L"0"},
        {L"BEARING1", L"rot out", L"0"},
        {L"sensor1", L"source_sn", L"4294967294"},
        {L"BALANCER", L"amplitude detect type", L"0"},
        {L"MCA SENSOR 4", L"UnitId", L"8"},
        {L"MCA SENSOR 1", L"UnitId", L"23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(std::wstring(c.section) + L"/" + c.key));
        // The fallback is a text no row expects, so an absent key fails and cannot be mistaken for
        // one with an empty value.
        EXPECT_EQ(saved.GetValue(c.section, c.key, L"<missing>"), c.value);
    }
    // Read, not written: a value the file held stays; none is added.
    for (const auto& [section, key] :
         std::vector<std::pair<std::wstring, std::wstring>>{{L"LOG", L"log density"},
                                                            {L"meas settings", L"speed source dc channel"},
                                                            {L"globals", L"enable sorbit"},
                                                            {L"globals", L"update path"}}) {
        EXPECT_EQ(saved.GetValue(section, key, L"<missing>"), L"<missing>") << platform::WideToUtf8(key);
    }
    EXPECT_FALSE(saved.HasSection(L"LONG TERM AVG"));
    // Here the empty result, not the fallback, is expected: the key is in the file but has no
    // value.
    EXPECT_EQ(saved.GetValue(L"globals", L"screen width", L"<missing>"), L"");
}

// Saving a shortened list has to remove the old entries as well as write the new ones. Ten
// bearings are cut to three and five frequencies to two, and the file must keep nothing of the
// rest, including the stray key x.
TEST_F(ConfigTest, ListsWrittenIntoTheBaseFileHoldExactlyTheirEntries)
{
    std::string file;
    for (int n = 1; n <= RECENT_BEARINGS; ++n) {
        file += "[BEARING RECENTLY USED " + std::to_string(n) + "]\ntype=B" + std::to_string(n) + "\n";
    }
    file += "[PHASE SHIFT FREQUENCIES]\n1=10\n2=20\n3=30\n4=40\n5=50\nx=1\n";
    InitWith(file);
    instrumentConfig.Load(true);
    ASSERT_EQ(m_records->recentBearings.size(), 10u);
    m_records->recentBearings.resize(3);
    m_records->phaseShiftFrequencies = {10.0, 20.0};
    ASSERT_TRUE(instrumentConfig.Save());
    const Config saved(CfgW());
    for (int n = 1; n <= RECENT_BEARINGS; ++n) {
        EXPECT_EQ(saved.HasSection(NumberedSection(SECTION_BEARING_RECENT, n)), n <= 3) << n;
    }
    // Collects the section's whole entry list, since looking up keys 1 and 2 would not reveal a
    // leftover 3 or x.
    std::vector<std::pair<std::wstring, std::wstring>> phase;
    for (const auto& [name, section] : saved.Sections()) {
        if (name == SECTION_PHASE_SHIFT_FREQUENCIES) {
            phase = section.Entries();
        }
    }
    EXPECT_EQ(phase, (std::vector<std::pair<std::wstring, std::wstring>>{{L"1", L"10"}, {L"2", L"20"}}));

    // A second save with nothing changed leaves the file as it is.
    const auto before = std::filesystem::last_write_time(Cfg());
    // Clears the backup left by the first save, so one found after the second save would show that
    // the file was replaced, even where the time stamp is too coarse to tell.
    std::filesystem::remove(platform::BackupPathOf(Cfg()));
    ASSERT_TRUE(instrumentConfig.Save());
    EXPECT_FALSE(std::filesystem::exists(platform::BackupPathOf(Cfg())));
    EXPECT_EQ(std::filesystem::last_write_time(Cfg()), before);
}

TEST_F(ConfigTest, ProfilesAreWrittenOnlyIntoExistingFilesWithPlainNames)
{
    std::filesystem::create_directories(m_dir / "profiles");
    km7test::WriteAllText(m_dir / "profiles" / "Pumps.cfg", "[globals]\nband lines=8\n");
    // Lies one folder above the profiles, exactly where "../secret" would lead with .cfg added, so
    // the refusal is tested against a file that exists.
    km7test::WriteAllText(m_dir / "secret.cfg", "keep");
    InitWith("[globals]\nband lines=2\n");
    instrumentConfig.Load(true);
    // Both lists are filled on purpose: their sections being absent from the profile below then
    // means they were held back, not that there was nothing to write.
    m_records->recentBearings = {BearingKeys{.type = L"6204"}};
    m_records->phaseShiftFrequencies = {25.0};
    // Differs from the 8 in the profile and the 2 in the base file, so the value read back tells
    // where it came from.
    globals.bandLines = 5;

    // "Missing" is a plain name refused because it has no file; the other refused names fail by
    // their form. "x..y" is refused although it leads to no other folder.
    const struct {
        const wchar_t* name;
        bool written;
    } cases[] = {
        {L"Pumps", true},      {L"Missing", false},     {L"../secret", false}, {L"..", false},
        {L"a/b", false},       {L"a\\b", false},        {L"", false},          {L"x..y", false},
        {L"line\nfeed", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.name));
        EXPECT_EQ(instrumentConfig.SaveToProfile(c.name), c.written);
        // Writing a profile must leave the base file as the current one, whether or not the name
        // was accepted.
        EXPECT_EQ(instrumentConfig.GetCurrentFileName(), CfgW());
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir / "profiles" / "Missing.cfg"));
    EXPECT_EQ(km7test::ReadAllBytes(m_dir / "secret.cfg"), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(instrumentConfig.SelectProfile(L"../secret"));

    const Config profile(km7test::WidePath(m_dir / "profiles" / "Pumps.cfg"));
    EXPECT_EQ(profile.GetValue(L"globals", L"band lines", L""), L"5");
    EXPECT_FALSE(profile.HasSection(L"BEARING RECENTLY USED 1"));
    EXPECT_FALSE(profile.HasSection(L"PHASE SHIFT FREQUENCIES"));

    // No profile folder: nothing to write into.
    instrumentConfig = InstrumentConfig();
    instrumentConfig.SetRecords(m_records);
    ASSERT_TRUE(instrumentConfig.Init(CfgW(), L""));
    EXPECT_FALSE(instrumentConfig.SaveToProfile(L"Pumps"));
}

TEST_F(ConfigTest, AClosedConfigurationSavesNothing)
{
    InitWith("[globals]\nband lines=2\n");
    instrumentConfig.Load(true);
    const auto before = km7test::ReadAllBytes(Cfg());
    ASSERT_TRUE(instrumentConfig.Open(L""));
    // Gives a save something new to write, so unchanged bytes are not merely the result of
    // unchanged settings.
    globals.bandLines = 9;
    EXPECT_FALSE(instrumentConfig.Save());
    EXPECT_FALSE(instrumentConfig.SaveGlobals());
    EXPECT_EQ(km7test::ReadAllBytes(Cfg()), before);
}

// Without the auto-save flag the operations only change the image; the next save with it writes.
TEST_F(ConfigTest, SavesAreBatchedByTheAutoSaveFlag)
{
    InitWith("[VERDIX]\nfmin=1\n");
    instrumentConfig.Load(true);
    instrumentConfig.verdix.fmin = 42.0f;
    instrumentConfig.SetWriteThrough(false);
    // Returns true though the disk is untouched: with write-through off, success means that the
    // image took the value. The image then reads 42 and a Config opened on the file still reads 1.
    ASSERT_TRUE(instrumentConfig.SaveVerdix());
    EXPECT_EQ(instrumentConfig.GetCurrentFile()->GetValue(L"VERDIX", L"fmin", L""), L"42");
    EXPECT_EQ(Config(CfgW()).GetValue(L"VERDIX", L"fmin", L""), L"1");
    EXPECT_FALSE(instrumentConfig.IsWriteThrough());
    instrumentConfig.SetWriteThrough(true);
    // Saves another section on purpose: the waiting VERDIX change goes out with it, because the
    // whole image is written.
    ASSERT_TRUE(instrumentConfig.SaveLubri());
    EXPECT_EQ(Config(CfgW()).GetValue(L"VERDIX", L"fmin", L""), L"42");
}

// The ultrasound app writes its dB limits when it changes them: they are in the file at once and
// read back by the next start, and the rest of the file stays.
TEST_F(ConfigTest, TheUltrasoundLimitsAreWrittenWhenChanged)
{
    InitWith("[ULTRASOUND]\ndb min=0\ndb max=120\n[VERDIX]\nfmin=7\n");
    instrumentConfig.Load(true);
    instrumentConfig.ultrasound.dbMin = 20;
    instrumentConfig.ultrasound.dbMax = 90;
    ASSERT_TRUE(instrumentConfig.SaveUltrasound());
    const Config written(CfgW());
    EXPECT_EQ(written.GetValue(L"ULTRASOUND", L"db min", L""), L"20");
    EXPECT_EQ(written.GetValue(L"ULTRASOUND", L"db max", L""), L"90");
    EXPECT_EQ(written.GetValue(L"VERDIX", L"fmin", L""), L"7");
    // Drops the values in memory, so 20 and 90 can come back only through the load.
    instrumentConfig.ultrasound = {};
    instrumentConfig.LoadUltrasound(false);
    EXPECT_EQ(instrumentConfig.ultrasound.dbMin, 20);
    EXPECT_EQ(instrumentConfig.ultrasound.dbMax, 90);
}

TEST(ConfigValueTest, TypedAccessAndTheNamedFileHelpers)
{
    km7test::TempDir dir;
    const std::wstring file = km7test::WidePath(dir / "any.ini");
    km7test::WriteAllText(dir / "any.ini", "[S]\nt1=TRUE\nt2=On\nt3=1\nyes=yes\nc=0;128;255\nc4=1;2\nc5=1;2;256\n"
                                           "i7=7\nim=-1\ni3=3\nhex=1f\n");
    instrumentConfig = InstrumentConfig();
    ASSERT_TRUE(instrumentConfig.Init(file, L""));
    // Words match in any letter case, and the digit 1 counts as true; "yes" below is not accepted
    // and gives the fallback.
    for (const wchar_t* key : {L"t1", L"t2", L"t3"}) {
        EXPECT_TRUE(instrumentConfig.GetBool(L"S", key, false));
    }
    EXPECT_FALSE(instrumentConfig.GetBool(L"S", L"yes", false));
    EXPECT_EQ(instrumentConfig.GetColor(L"S", L"c", 7), 0x00FF8000u);
    // Two parts instead of three, or a part above 255, give the fallback 7 for the whole colour
    // rather than a partly read one.
    EXPECT_EQ(instrumentConfig.GetColor(L"S", L"c4", 7), 7u);
    EXPECT_EQ(instrumentConfig.GetColor(L"S", L"c5", 7), 7u);
    // An index outside 0 to 4 becomes 0, not the default 2 passed in: both 7 and -1 give 0, while
    // 3 is kept.
    EXPECT_EQ(instrumentConfig.GetIndex(L"S", L"i7", 2, 5), 0);
    EXPECT_EQ(instrumentConfig.GetIndex(L"S", L"im", 2, 5), 0);
    EXPECT_EQ(instrumentConfig.GetIndex(L"S", L"i3", 2, 5), 3);

    // The helpers taking a file name are stricter than GetBool, which accepted this same key
    // above.
    EXPECT_FALSE(ReadProfileBool(L"S", L"t3", false, file));  // "1" is no word
    EXPECT_TRUE(ReadProfileBool(L"S", L"t1", false, file));
    // Read without a 0x prefix: 1f is 1 * 16 + 15 = 31.
    EXPECT_EQ(ReadProfileHex(L"S", L"hex", 0, file), 31);
    // The largest float written in its shortest form reads back as itself.
    ASSERT_TRUE(WriteProfileFloat(L"S", L"f", FLT_MAX, file));
    EXPECT_EQ(ReadProfileText(L"S", L"f", L"", file), L"3.4028235e+38");
    EXPECT_EQ(ReadProfileFloat(L"S", L"f", 1.0f, file), FLT_MAX);
    // Just above the largest float, so parsing reports no value instead of infinity.
    EXPECT_EQ(Tools::ParseConfigFloat(L"3.41e+38"), std::nullopt);
    ASSERT_TRUE(WriteProfileDouble(L"S", L"d", 4e-07, file));
    EXPECT_EQ(ReadProfileDouble(L"S", L"d", 1.0, file), 4e-07);
    ASSERT_TRUE(WriteProfileBool(L"S", L"b", true, file));
    EXPECT_EQ(ReadProfileText(L"S", L"b", L"", file), L"on");
    // Lets go of the file while dir still exists, and leaves the shared object fresh for whichever
    // test runs next.
    instrumentConfig = InstrumentConfig();
}
