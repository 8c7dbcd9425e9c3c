/*
 * Pins down the byte format and comparison rules of MeasSettings and MeasDefinition with
 * GoogleTest. Objects built in memory are written out and compared with fixture images, and those
 * images are read back, whole, shortened or patched, to fix the defaults and error codes a reader
 * has to give. A block starts with its own 32-bit length, so several tests patch offset 0 to make
 * a block end early. The other tests cover value precedence, name clipping and what the equality
 * functions ignore. The last test ties the fixtures to the script that generates them.
 */
#include "settings/MeasDefinition.hpp"
#include "settings/MeasSettings.hpp"

#include "GroupsFixtures.hpp"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include "TestPaths.hpp"

using namespace groupstest;
using k6120::ChannelGroupSettings;
using k6120::ItemContent;
using k6120::MeasDefinition;
using k6120::MeasSettings;
using k6120::TimedValues;

namespace {

// Gives neighbouring fields different values, such as 1, 2 and 3 for auxWordA, speedCheckGroup and
// auxWordB, so that swapping two of them in the write order would change the image. The
// meas_custom fixture depends on these exact values; change both together.
MeasSettings CustomSettings()
{
    MeasSettings m;
    m.valid = false;
    m.flags = 3;
    m.conditionKind = 2;
    m.conditionMeasId = 41;
    m.currentValues.Set(133000000000000000ull, {1.0, 2.0, 3.0, 4.0}, 9);
    m.hasDelayAfterMin = true;
    m.delayAfterMin = 120;
    m.onlineOption = 5;
    m.hasRegulatorParams = true;
    auto& r = m.regulatorParams;
    r.allReadings = true;
    r.saveInterval = 3600;
    r.scriptAbs = {1.5, 2.5};
    r.scriptMin = {0.25};
    r.alwaysSaveFirstAfterCondition = true;
    r.minInterval = 60;
    r.timeout = 30;
    r.flagD = true;
    r.regulatorMode = 2;
    r.summaryInterval = 7200;
    r.flagE = true;
    TimedValues buffer;
    buffer.Set(5, {0.0, 7.5, 0.0, 0.0}, 1);
    m.SetBufferValues(buffer);
    // The spectrum fields are filled in through a local of the concrete type, because speedSource
    // also accepts other kinds of source and so only exposes their common base after the move.
    auto speed = std::make_unique<k6120::SpeedSourceSpectrumParam>();
    speed->channel = 2;
    speed->minimumSpeed = 10.0;
    speed->maximumSpeed = 100.0;
    speed->minimumPeakRms = 0.5;
    m.speedSource = std::move(speed);
    m.thresholdValue = 2.5;
    m.thresholdMeasId = 17;
    m.useRegulator = false;
    m.auxWordA = 1;
    m.speedCheckGroup = 2;
    m.auxWordB = 3;
    m.speedCoef = 60.0;
    m.minimumSpeed = 10.0;
    m.maximumSpeed = 3000.0;
    m.auxCount = 4;
    return m;
}

}  // namespace

TEST(MeasSettingsTest, BlocksMatchIndependentImages)
{
    MeasSettings defaults;
    EXPECT_EQ(WriteBytes([&](auto& s) { return defaults.Write(s); }), Fixture("meas_default"));
    // BlockSize is computed apart from Write, so it has to be kept in step whenever a field is
    // added.
    EXPECT_EQ(defaults.BlockSize(), Fixture("meas_default").size());

    MeasSettings custom = CustomSettings();
    EXPECT_EQ(WriteBytes([&](auto& s) { return custom.Write(s); }), Fixture("meas_custom"));
    EXPECT_EQ(custom.BlockSize(), Fixture("meas_custom").size());
    MeasSettings read;
    ASSERT_EQ(ReadBytes(read, Fixture("meas_custom")), 0);
    EXPECT_TRUE(read.Equals(custom));
    ASSERT_NE(read.bufferValues, nullptr);
    EXPECT_EQ(read.projectValues, nullptr);

    MeasSettings back;
    ASSERT_EQ(ReadBytes(back, Fixture("meas_default")), 0);
    EXPECT_TRUE(back.Equals(MeasSettings::Default()));
}

TEST(MeasSettingsTest, CutAndDamagedBlocks)
{
    // The definition block reports a cut reserved word of its own as 25.
    ExpectCutsFailCleanly<MeasSettings>(Fixture("meas_custom"), 25);

    // A block that ends after conditionMeasId keeps every later default.
    Bytes image = Fixture("meas_custom");
    // The sum is 317 bytes and includes the 4-byte length itself. Only the length is patched; the
    // remaining bytes stay in the image, so the reader has to stop at the declared end rather than
    // at the end of the data.
    const std::size_t afterCondition = 4 + 2 + 91 + 212 + 8;
    PutU32(image, 0, static_cast<std::uint32_t>(afterCondition));
    // Starting from filled settings shows that a read resets what the block doesn't carry: the
    // regulator flag, the buffer record and the speed source must all disappear instead of
    // surviving from before.
    MeasSettings m = CustomSettings();
    ASSERT_EQ(ReadBytes(m, image), 0);
    EXPECT_EQ(m.conditionMeasId, 41u);
    EXPECT_TRUE(m.currentValues.Equals(TimedValues::Default()));
    EXPECT_FALSE(m.hasDelayAfterMin);
    EXPECT_FALSE(m.hasRegulatorParams);
    EXPECT_EQ(m.bufferValues, nullptr);
    EXPECT_EQ(m.speedSource, nullptr);
    EXPECT_EQ(m.thresholdValue, -INFINITY);
    EXPECT_TRUE(m.useRegulator);
    EXPECT_EQ(m.maximumSpeed, INFINITY);
    EXPECT_EQ(m.auxCount, 1u);

    // A damaged vector count in the regulator block fails with 20 before allocating.
    Bytes damaged = Fixture("meas_custom");
    // The regulator block starts at offset 380 in this image, and the count patched below lies 10
    // bytes into it, at 390. 0x7FFFFFFF doubles would need about 16 GiB, which is why the count
    // must be rejected before memory is reserved.
    const std::size_t regulator = 4 + 2 + 91 + 212 + 8 + 49 + 9 + 4 + 1;
    PutU32(damaged, regulator + 4 + 2 + 4, 0x7FFFFFFFu);
    MeasSettings d;
    EXPECT_EQ(ReadBytes(d, damaged), 20);
}

TEST(MeasSettingsTest, CutVectorRepeatsItsLastValue)
{
    k6120::RegulatorParams r;
    r.scriptRel = {4.0, 5.0, 6.0};
    Bytes image = WriteBytes([&](auto& s) { return r.Write(s); });
    // Cut the block right after the first "script rel" value.
    const std::size_t cut = 4 + 2 + 4 + 4 + 4 + 8;
    image.resize(cut);
    PutU32(image, 0, static_cast<std::uint32_t>(cut));
    k6120::RegulatorParams read;
    ASSERT_EQ(ReadBytes(read, image), 0);
    EXPECT_EQ(read.scriptRel, (std::vector<double>{4.0, 4.0, 4.0}));
    EXPECT_EQ(read.summaryInterval, 86400u);
}

TEST(MeasSettingsTest, ValueRecords)
{
    MeasSettings m;
    // With neither a buffer nor a project record, the result carries state 1, which stands for no
    // value.
    EXPECT_EQ(m.EffectiveValues().state, 1);

    TimedValues usable;
    usable.Set(1, {0.0, 1.0, 0.0, 0.0}, 0);
    TimedValues project;
    project.Set(2, {0.0, 2.0, 0.0, 0.0}, 0);
    // The project record has the later time, 2 against 1, yet the buffer record wins below:
    // precedence goes by source, not by age.
    m.SetProjectValues(project);
    m.SetBufferValues(usable);
    EXPECT_EQ(m.EffectiveValues().time, 1u);
    TimedValues noValue = usable;
    // FLT_MAX in values[1] marks a record as having no value. Setting such a record drops the
    // buffer record already held, so EffectiveValues falls back to the project record with time 2.
    noValue.values[1] = static_cast<double>(FLT_MAX);
    m.SetBufferValues(noValue);
    EXPECT_EQ(m.bufferValues, nullptr);
    EXPECT_EQ(m.EffectiveValues().time, 2u);

    // A record written with state 1 reads back as none.
    m.projectValues->state = 1;
    MeasSettings read;
    ASSERT_EQ(ReadBytes(read, WriteBytes([&](auto& s) { return m.Write(s); })), 0);
    EXPECT_EQ(read.projectValues, nullptr);

    m.ClearResults();
    EXPECT_EQ(m.projectValues, nullptr);
    EXPECT_EQ(m.flags, 0);

    MeasSettings speeds;
    // The default range includes its lower bound 0.0 and has an infinite maximum, so even 1e300 is
    // inside it.
    EXPECT_TRUE(speeds.SpeedOutOfRange(-0.1));
    EXPECT_FALSE(speeds.SpeedOutOfRange(0.0));
    EXPECT_FALSE(speeds.SpeedOutOfRange(1e300));

    MeasSettings a;
    MeasSettings b;
    b.delayAfterMin = 3;  // compared even while not set
    EXPECT_FALSE(a.Equals(b));
    // Copying first removes the delayAfterMin difference, leaving runtimeWord as the only one;
    // Equals ignores that field.
    b = a;
    b.runtimeWord = 8;
    EXPECT_TRUE(a.Equals(b));
}

TEST(MeasDefinitionTest, EntriesMatchIndependentImages)
{
    MeasDefinition measurement;
    MeasDefinition::MakeMeasurement(measurement);
    measurement.id = 12;
    measurement.parentId = 11;
    measurement.SetName("Pump 1 DE", 0);
    EXPECT_EQ(WriteBytes([&](auto& s) { return measurement.Write(s); }), Fixture("entry_measurement"));
    // The settings block is nested in the entry: 86 bytes come before it and the single trailer
    // presence byte follows.
    EXPECT_EQ(measurement.BlockSize(), 86 + MeasSettings::Default().BlockSize() + 1);

    MeasDefinition place;
    MeasDefinition::MakeMeasuringPlace(place);
    place.id = 5;
    place.name.fill('N');  // all 50 bytes, no terminator
    place.parentId = 4;
    place.linkWord = 6;
    place.cellId = 7;
    place.auxWordC = 8;
    // The chain length counts the embedded first element, so 2 leaves exactly one more element
    // behind next.
    ChannelGroupSettings::ResizeChain(place.content.channels, 2);
    place.content.channels.next->waitTrigTimeout = 9;
    place.codePage = 65001;
    place.hasTrailer = true;
    k6120::DefinitionEntry entry;
    entry.relay = 1;
    entry.flags = {true, true, false, false, false};
    place.trailer.entries = {entry};
    place.trailer.levels.level1 = place.trailer.levels.level2 = place.trailer.levels.level4 = DBL_MAX;
    place.trailer.levels.level3 = 4.0;
    EXPECT_EQ(WriteBytes([&](auto& s) { return place.Write(s); }), Fixture("entry_place"));

    MeasDefinition machine;
    machine.id = 2;
    machine.parentId = 1;
    machine.SetName("Fan", 1250);
    machine.content.itemKind = ItemContent::MACHINE;
    machine.content.machineFlag = 1;
    EXPECT_EQ(WriteBytes([&](auto& s) { return machine.Write(s); }), Fixture("entry_machine"));

    MeasDefinition root;
    root.id = 1;
    root.SetName("Plant", 0);
    EXPECT_EQ(WriteBytes([&](auto& s) { return root.Write(s); }), Fixture("entry_root"));

    for (const MeasDefinition* entryOf : {&measurement, &place, &machine, &root}) {
        // The loop variable points to const, so writing is done on a copy.
        MeasDefinition copy = *entryOf;
        MeasDefinition read;
        const Bytes image = WriteBytes([&](auto& s) { return copy.Write(s); });
        ASSERT_EQ(ReadBytes(read, image), 0);
        EXPECT_TRUE(MeasDefinition::Equals(read, *entryOf));
        // Equals skips some fields, treeWordA for example, so comparing the rewritten bytes
        // catches losses that it would miss.
        EXPECT_EQ(WriteBytes([&](auto& s) { return read.Write(s); }), image);
    }
}

TEST(MeasDefinitionTest, NameWithoutTerminatorStaysWithinItsField)
{
    MeasDefinition read;
    ASSERT_EQ(ReadBytes(read, Fixture("entry_place")), 0);
    EXPECT_EQ(read.Name(), std::string(50, 'N'));
    EXPECT_EQ(read.parentId, 4u);  // the field after the name is read where it stands

    MeasDefinition e;
    // SetName clips 60 characters to 49 to keep a terminator in the 50-byte field, whereas a name
    // read from a block may use all 50.
    e.SetName(std::string(60, 'z'), 65001);
    EXPECT_EQ(e.Name(), std::string(49, 'z'));
    EXPECT_EQ(e.name[49], 0);
    EXPECT_EQ(e.codePage, 65001u);
}

TEST(MeasDefinitionTest, UnknownKindsCutAndDamagedBlocks)
{
    MeasDefinition bad;
    // An unknown item kind gives error 6 in both directions: here when writing, and below when the
    // kind at offset 78 of an image is patched.
    bad.content.itemKind = 4;
    int error = 0;
    WriteBytes([&](auto& s) { return bad.Write(s); }, &error);
    EXPECT_EQ(error, 6);

    Bytes image = Fixture("entry_root");
    PutU32(image, 4 + 4 + 50 + 16 + 4, 4);  // item kind
    MeasDefinition read;
    EXPECT_EQ(ReadBytes(read, image), 6);

    // A block that ends right after the name.
    Bytes cut = Fixture("entry_measurement");
    // The declared length becomes 58, so parentId, the item kind and the trailer flag must come
    // out as defaults although their bytes are still in the image.
    PutU32(cut, 0, 4 + 4 + 50);
    MeasDefinition shortEntry;
    ASSERT_EQ(ReadBytes(shortEntry, cut), 0);
    EXPECT_EQ(shortEntry.Name(), "Pump 1 DE");
    EXPECT_EQ(shortEntry.parentId, 0u);
    EXPECT_EQ(shortEntry.content.itemKind, 0u);
    EXPECT_FALSE(shortEntry.hasTrailer);

    // A presence byte of 7 reads as 1 and the trailer follows.
    Bytes trailer = Fixture("entry_place");
    // Counted from the end, because the trailer comes last: 57 bytes for a trailer with one entry,
    // then one byte back to the flag. The offset would shift if the fixture had more entries.
    const std::size_t presence = trailer.size() - (44 + 13) - 1;
    trailer[presence] = 7;
    MeasDefinition withTrailer;
    ASSERT_EQ(ReadBytes(withTrailer, trailer), 0);
    EXPECT_TRUE(withTrailer.hasTrailer);
    EXPECT_EQ(withTrailer.trailer.entries.size(), 1u);

    ExpectCutsFailCleanly<MeasDefinition>(Fixture("entry_place"));
    // A measurement contains a settings block, so its cuts can give the same 25 as in the
    // MeasSettings test.
    ExpectCutsFailCleanly<MeasDefinition>(Fixture("entry_measurement"), 25);
}

TEST(MeasDefinitionTest, EqualityLooksAtTheCurrentKindOnly)
{
    MeasDefinition a;
    MeasDefinition::MakeMeasurement(a);
    MeasDefinition b = a;
    b.treeWordA = 3;
    // For a measurement the channels are not part of the comparison, while a change in the
    // settings, as with auxCount below, makes the entries differ.
    b.content.channels.waitTrigTimeout = 4;
    EXPECT_TRUE(MeasDefinition::Equals(a, b));
    b.content.settings.auxCount = 9;
    EXPECT_TRUE(MeasDefinition::Differs(a, b));
}

TEST(MeasSettingsTest, SameSetupLooksAtTheRunningSettingsOnly)
{
    MeasSettings a;
    MeasSettings b;
    b.flags = 3;
    b.valid = false;
    b.useRegulator = false;
    // The flags, valid and useRegulator differences set above don't count as a different setup;
    // the speed source and the speed limit do.
    EXPECT_TRUE(a.SameSetup(b));
    b.speedSource = std::make_unique<k6120::SpeedSourceNoSpeedParam>();
    EXPECT_FALSE(a.SameSetup(b));
    // Removing the source makes the setups equal again, so the next failure can only come from
    // maximumSpeed.
    b.speedSource.reset();
    b.maximumSpeed = 100.0;
    EXPECT_FALSE(a.SameSetup(b));
}

// The committed images are what the python script makes today.
TEST(MeasSettingsTest, CommittedImagesMatchTheScript)
{
    if (std::system("python3 --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 not available";
    }
    const std::string dir = KM7_TEST_DATA_DIR;
    // The script writes to the binary directory, leaving the committed file untouched.
    const std::string out = std::string(KM7_BINARY_DIR) + "/groups_fixtures_check.txt";
    const std::string command = "python3 " + dir + "/groups_fixtures.py " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream made(out);
    std::ifstream committed(dir + "/groups_fixtures.txt");
    const std::string a((std::istreambuf_iterator<char>(made)), std::istreambuf_iterator<char>());
    const std::string b((std::istreambuf_iterator<char>(committed)), std::istreambuf_iterator<char>());
    // If neither file could be opened, both strings would be empty and the comparison below would
    // pass without having compared anything.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}
