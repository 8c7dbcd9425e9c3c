/*
 * Checks how a channel group with its sensors, bearings, trigger and linked further groups is
 * written, read, compared, copied and looked up. CustomGroup and Selection build objects that are
 * compared with prepared images or changed by the copy tests. Groups form a chain in which each
 * owns the next, so the tests look at depth limits and at deep copies of the whole chain. The
 * later tests check bearing fault factors and vibration zone limits against formulas and tabulated
 * numbers.
 */
#include "settings/ChannelGroupSettings.hpp"

#include "GroupsFixtures.hpp"

#include <cmath>

using namespace groupstest;
using k6120::BearingRecord;
using k6120::BearingSelection;
using k6120::ChannelGroupSettings;
using k6120::MachineClass;

namespace {

// Ball count, ball diameter, pitch diameter and contact angle in degrees; the last four places are
// for stored fault factors, left at zero here.
const std::array<double, 8> GEOMETRY{9.0, 7.94, 39.0, 0.0, 0.0, 0.0, 0.0, 0.0};

// Mind the two kinds: `kind` says where the bearing came from (0 catalogue, 1 user, 2 none),
// whereas `bearingKind` goes into the record itself.
BearingSelection Selection(std::uint8_t kind, std::uint8_t option, std::int32_t bearingKind, std::u16string name,
                           std::array<double, 8> coefficients, std::uint32_t extra)
{
    BearingSelection s;
    s.kind = kind;
    s.option = option;
    s.bearing.kind = bearingKind;
    s.bearing.SetName(name);
    s.bearing.coefficients = coefficients;
    s.bearing.extra = extra;
    return s;
}

// The group of the "group_custom" image.
ChannelGroupSettings CustomGroup()
{
    ChannelGroupSettings g;
    g.bearings[0] = Selection(0, 1, 5, u"6205-2RS", GEOMETRY, 0);
    g.bearings[2] = Selection(1, 0, 0, u"", GEOMETRY, 0);
    g.bearings[3] = Selection(0, 0, 2, std::u16string(63, u'X'), {1, 1, 1, 0, 0.4, 2.4, 3.6, 5.4}, 1);
    g.machineClasses[0].machineGroup = 2;
    g.machineClasses[0].foundation = 1;
    g.machineClasses[2].machineGroup = 3;
    g.machineClasses[3].machineGroup = 4;
    g.machineClasses[3].foundation = 1;
    auto& t = g.trigger;
    t.trigMode = 2;
    t.trig = 1;
    t.pretrig = 512;
    t.tresholdLevel = 0.25f;
    t.tresholdChanel = 3;
    t.runupMode = 1;
    t.runupSpeed = 10.0f;
    t.runupTime = 2.0f;
    t.triggerAux1 = 77;
    t.triggerAux2 = 0.5f;
    t.useAmplTacho = true;
    t.amplTachoHysteresis = 0.125f;
    t.runupMinSpeed = 5.0f;
    t.runupMaxSpeed = 100.0f;
    t.negAveraging = true;
    // NaN never equals itself, yet a group read back must satisfy Equals, so that method cannot
    // use a plain == on this value.
    g.auxValue = std::nan("");
    g.settlingProlongation = 12;
    auto speed = std::make_unique<k6120::SpeedSourceValueParam>();
    speed->value = 1480.0;
    g.speedSource = std::move(speed);
    g.saveStreamSpeed = false;
    g.routeTrigMode = 2;
    g.mpxInterval = 60;
    g.mpxWaitTrigTimeout = 5;
    g.diameter.value = 0.5;
    g.diameter.unit = k6120::Unit(k6120::UNIT_ID_METER, k6120::PREFIX_MILLI);
    g.waitTrigTimeout = 30;
    // The chain has three groups and the middle one is left at its defaults, so a reader or copy
    // that loses the last link shows up through the 3 set there.
    g.next = std::make_unique<ChannelGroupSettings>();
    g.next->next = std::make_unique<ChannelGroupSettings>();
    g.next->next->settlingProlongation = 3;
    return g;
}

}  // namespace

TEST(ChannelGroupSettingsTest, BlocksMatchIndependentImages)
{
    ChannelGroupSettings defaults;
    EXPECT_EQ(WriteBytes([&](auto& s) { return defaults.Write(s); }), Fixture("group_default"));
    EXPECT_EQ(defaults.BlockSize(), Fixture("group_default").size());

    const k6120::TriggerParam trigger;
    EXPECT_EQ(WriteBytes([&](auto& s) { return trigger.Write(s); }), Fixture("trigger_default"));

    ChannelGroupSettings custom = CustomGroup();
    EXPECT_EQ(WriteBytes([&](auto& s) { return custom.Write(s); }), Fixture("group_custom"));
    EXPECT_EQ(custom.BlockSize(), Fixture("group_custom").size());

    ChannelGroupSettings read;
    ASSERT_EQ(ReadBytes(read, Fixture("group_custom")), 0);
    EXPECT_TRUE(read.Equals(custom));
    EXPECT_EQ(ChannelGroupSettings::ListChain(read).size(), 3u);
    EXPECT_EQ(read.bearings[3].bearing.name.size(), 63u);
    // Equals skips some fields, such as triggerAux1, so comparing the rewritten bytes can reveal
    // losses that equality would miss.
    EXPECT_EQ(WriteBytes([&](auto& s) { return read.Write(s); }), Fixture("group_custom"));
}

TEST(ChannelGroupSettingsTest, DamagedAndCutBlocksFailWithTwenty)
{
    ExpectCutsFailCleanly<ChannelGroupSettings>(Fixture("group_default"));
    ExpectCutsFailCleanly<ChannelGroupSettings>(Fixture("group_custom"));

    // A block that ends after the tacho keeps every later default.
    Bytes image = Fixture("group_custom");
    // The sum is 600. Writing it into the length word at offset 0 ends the block there although
    // the image has more bytes. The target starts as a custom group, so equality with the defaults
    // also shows that reading clears old contents.
    const std::size_t afterTacho = 4 + 4 + 4 * 78 + 4 + 4 * 60 + 4 + 32;
    PutU32(image, 0, static_cast<std::uint32_t>(afterTacho));
    ChannelGroupSettings g = CustomGroup();
    ASSERT_EQ(ReadBytes(g, image), 0);
    EXPECT_TRUE(g.Equals(ChannelGroupSettings::Default()));
}

TEST(ChannelGroupSettingsTest, NextGroupCountAndNestingAreBounded)
{
    // The last word of a default group is its next-group count.
    Bytes image = Fixture("group_default");
    // The huge count adds a single group: the chain has two members, and the read succeeds though
    // no bytes follow the count.
    PutU32(image, image.size() - 4, 0xFFFFFFFFu);
    ChannelGroupSettings g;
    EXPECT_EQ(ReadBytes(g, image), 0);
    EXPECT_EQ(ChannelGroupSettings::ListChain(g).size(), 2u);

    // A chain nested deeper than any module count fails instead of recursing without end.
    ChannelGroupSettings deep;
    // ResizeChain takes the total number of groups, the first one included. Write accepts one more
    // than the limit; the reader is what rejects it with 20, while a chain of exactly
    // MAX_CHAIN_DEPTH loads.
    ChannelGroupSettings::ResizeChain(deep, ChannelGroupSettings::MAX_CHAIN_DEPTH + 1);
    const Bytes deepImage = WriteBytes([&](auto& s) { return deep.Write(s); });
    ChannelGroupSettings readDeep;
    EXPECT_EQ(ReadBytes(readDeep, deepImage), 20);

    ChannelGroupSettings fits;
    ChannelGroupSettings::ResizeChain(fits, ChannelGroupSettings::MAX_CHAIN_DEPTH);
    const Bytes fitsImage = WriteBytes([&](auto& s) { return fits.Write(s); });
    ChannelGroupSettings readFits;
    EXPECT_EQ(ReadBytes(readFits, fitsImage), 0);
    EXPECT_EQ(ChannelGroupSettings::ListChain(readFits).size(), std::size_t(ChannelGroupSettings::MAX_CHAIN_DEPTH));
}

TEST(ChannelGroupSettingsTest, OverlongBearingNameIsSkippedNotReadAsCoefficients)
{
    // A bearing record with a 70-unit name followed by its coefficients and extra word.
    BearingSelection s = Selection(0, 0, 4, u"", {9, 7.94, 39, 15, 0, 0, 0, 0}, 1);
    Bytes record = WriteBytes([&](auto& st) { return s.Write(st); });
    // Insert 70 name units where the empty name's byte count stands (offset 6 + 8).
    Bytes name(140);
    for (std::size_t i = 0; i < 70; ++i) {
        name[2 * i] = static_cast<std::uint8_t>('A' + i % 26);
    }
    PutU32(record, 6 + 8, 140);
    record.insert(record.begin() + 6 + 12, name.begin(), name.end());
    // Both length words depend on the final size, so they are set after the insertion. The one at
    // offset 0 counts the whole record, the one at offset 6 counts from its own position.
    PutU32(record, 0, static_cast<std::uint32_t>(record.size()));
    PutU32(record, 6, static_cast<std::uint32_t>(record.size() - 6));
    BearingSelection read;
    ASSERT_EQ(ReadBytes(read, record), 0);
    // The reader keeps 63 units but must step over the full 140 bytes; otherwise coefficients[3]
    // would come from the wrong bytes instead of being 15.
    EXPECT_EQ(read.bearing.name.size(), 63u);
    EXPECT_EQ(read.bearing.coefficients[3], 15.0);
    EXPECT_EQ(read.bearing.extra, 1u);

    // Names are written with at most 63 units.
    BearingSelection longName = Selection(0, 0, 0, std::u16string(64, u'Y'), GEOMETRY, 0);
    BearingSelection back;
    ASSERT_EQ(ReadBytes(back, WriteBytes([&](auto& st) { return longName.Write(st); })), 0);
    EXPECT_EQ(back.bearing.name, std::u16string(63, u'Y'));
}

TEST(ChannelGroupSettingsTest, EqualityCopiesAndExchanges)
{
    ChannelGroupSettings a = CustomGroup();
    ChannelGroupSettings b = a;  // deep copy
    EXPECT_TRUE(a.Equals(b));
    EXPECT_NE(a.speedSource.get(), b.speedSource.get());
    EXPECT_NE(a.next.get(), b.next.get());
    // Equals ignores these three fields, so the groups still match; the later change in the third
    // group of the chain, from 3 to 4, is noticed.
    b.trigger.triggerAux1 = 1;
    b.runtimeWord = 9;
    b.acChannelCount = 7;
    EXPECT_TRUE(a.Equals(b));
    b.next->next->settlingProlongation = 4;
    EXPECT_FALSE(a.Equals(b));

    // The live exchange leaves the target's speed source and timings in place.
    ChannelGroupSettings live;
    ChannelGroupSettings incoming = CustomGroup();
    live.SwapLive(incoming);
    EXPECT_EQ(live.speedSource, nullptr);
    EXPECT_EQ(live.waitTrigTimeout, 0u);
    EXPECT_EQ(live.settlingProlongation, 12u);
    EXPECT_EQ(ChannelGroupSettings::ListChain(live).size(), 3u);
}

// Assigned onto a group in use: every member, the chain and the speed source taken over (deep),
// nothing of the old left; a moved group is left with the defaults.
TEST(ChannelGroupSettingsTest, AssignmentReplacesAGroupInUse)
{
    const ChannelGroupSettings custom = CustomGroup();
    ChannelGroupSettings used = CustomGroup();
    ChannelGroupSettings::ResizeChain(used, 5);
    // Equals ignores runtimeWord, hence its separate check after the assignment.
    used.runtimeWord = 77;
    used = ChannelGroupSettings::Default();
    EXPECT_TRUE(used.Equals(ChannelGroupSettings::Default()));
    EXPECT_EQ(used.next, nullptr);
    EXPECT_EQ(used.speedSource, nullptr);
    EXPECT_EQ(used.runtimeWord, ChannelGroupSettings::Default().runtimeWord);

    ChannelGroupSettings::ResizeChain(used, 5);
    used = custom;
    EXPECT_TRUE(used.Equals(custom));
    EXPECT_EQ(ChannelGroupSettings::ListChain(used).size(), ChannelGroupSettings::ListChain(custom).size());
    EXPECT_NE(used.next.get(), custom.next.get());
    EXPECT_NE(used.speedSource.get(), custom.speedSource.get());
    const ChannelGroupSettings& itself = used;
    // Source and target are the same group here. An assignment that cleared its target before
    // copying would destroy the chain and the speed source it still has to read.
    used = itself;
    EXPECT_TRUE(used.Equals(custom));

    ChannelGroupSettings target;
    target = std::move(used);
    EXPECT_TRUE(target.Equals(custom));
    EXPECT_TRUE(used.Equals(ChannelGroupSettings::Default()));
    EXPECT_EQ(used.next, nullptr);
}

TEST(ChannelGroupSettingsTest, ChainLookups)
{
    ChannelGroupSettings chain;
    EXPECT_EQ(ChannelGroupSettings::FindAcSensor(chain, 5), nullptr);
    ChannelGroupSettings::ResizeChain(chain, 2);
    // Each group has four channels: channel 5 is group 5 / 4 = 1, slot 1, so it is missing in a
    // chain of one and found after the resize. Likewise 11 splits into group 2 and slot 3.
    EXPECT_EQ(ChannelGroupSettings::FindAcSensor(chain, 5), &chain.next->acSensors[1]);
    EXPECT_EQ(ChannelGroupSettings::FindDcSensor(chain, 3), &chain.dcSensors[3]);
    EXPECT_EQ(ChannelGroupSettings::GroupAt(chain, 2), nullptr);
    EXPECT_EQ(k6120::SplitChannelIndex(11), std::make_pair(2u, 3u));
    EXPECT_EQ(k6120::MakeChannelIndex(2, 3), 11u);

    std::vector<ChannelGroupSettings> list(3);
    list[2].waitTrigTimeout = 8;
    ChannelGroupSettings built;
    ChannelGroupSettings::BuildChain(built, list);
    ASSERT_EQ(ChannelGroupSettings::ListChain(built).size(), 3u);
    EXPECT_EQ(ChannelGroupSettings::GroupAt(built, 2)->waitTrigTimeout, 8u);
    ChannelGroupSettings::ResizeChain(built, 1);
    EXPECT_EQ(built.next, nullptr);
}

// Published fault-frequency factors of a bearing with 9 balls of 7.94 mm on a 39 mm pitch circle
// (6205 class): r = d/D cos(phi).
TEST(ChannelGroupSettingsTest, BearingFaultFactors)
{
    struct Case {
        std::array<double, 8> c;
        std::uint32_t extra;
        std::uint8_t option;
        double ftf, bsf, bpfo, bpfi;
    };
    // r is about 0.2036, so the outer ring factor is 4.5 * 0.7964 = 3.584 and the inner one 4.5 *
    // 1.2036 = 5.416; the two add up to the 9 balls.
    const double r = 7.94 / 39.0;
    const double r15 = 7.94 / 39.0 * std::cos(15.0 * 0.017453292519943295);
    // Option 1 changes FTF alone, from (1 - r) / 2 to (1 + r) / 2. In the last case `extra` is 1,
    // and the stored factors 0.4, 2.4, 3.6 and 5.4 are returned instead of computed ones.
    const Case cases[] = {
        {GEOMETRY, 0, 0, (1 - r) / 2, (1 - r * r) * 39.0 / (2 * 7.94), 4.5 * (1 - r), 4.5 * (1 + r)},
        {GEOMETRY, 0, 1, (1 + r) / 2, (1 - r * r) * 39.0 / (2 * 7.94), 4.5 * (1 - r), 4.5 * (1 + r)},
        {{9, 7.94, 39, 15, 0, 0, 0, 0}, 0, 0, (1 - r15) / 2, (1 - r15 * r15) * 39.0 / (2 * 7.94), 4.5 * (1 - r15),
         4.5 * (1 + r15)},
        {{9, 7.94, 39, 15, 0.4, 2.4, 3.6, 5.4}, 1, 0, 0.4, 2.4, 3.6, 5.4},
    };
    for (const Case& c : cases) {
        BearingSelection s = Selection(1, c.option, 0, u"", c.c, c.extra);
        EXPECT_NEAR(s.GetFtf(), c.ftf, 1e-12);
        EXPECT_NEAR(s.GetBsf(), c.bsf, 1e-12);
        EXPECT_NEAR(s.GetBpfo(), c.bpfo, 1e-12);
        EXPECT_NEAR(s.GetBpfi(), c.bpfi, 1e-12);
    }
    // The values usually published for this bearing, to their printed precision.
    BearingSelection s = Selection(1, 0, 0, u"", GEOMETRY, 0);
    EXPECT_NEAR(s.GetBpfi(), 5.416, 5e-4);
    EXPECT_NEAR(s.GetBpfo(), 3.584, 5e-4);
    EXPECT_NEAR(s.GetFtf(), 0.398, 5e-4);
    EXPECT_NEAR(s.GetBsf(), 2.354, 5e-4);
}

// Velocity zone boundaries of ISO 10816-3 (mm/s r.m.s.): group 1 (large machines) and group 2
// (medium machines), each on rigid and flexible foundations; groups 3 and 4 share 1 and 2.
TEST(ChannelGroupSettingsTest, VibrationZoneBoundaries)
{
    struct Case {
        std::uint8_t group, foundation;
        double ab, bc, cd;
        bool valid;
    };
    // The groups 0 and 5 still return the limits 1.4, 2.8 and 4.5, so a caller must ask IsValid
    // before relying on them.
    const Case cases[] = {
        {1, 0, 2.3, 4.5, 7.1, true},  {1, 1, 3.5, 7.1, 11.0, true}, {2, 0, 1.4, 2.8, 4.5, true},
        {2, 1, 2.3, 4.5, 7.1, true},  {3, 0, 2.3, 4.5, 7.1, true},  {3, 1, 3.5, 7.1, 11.0, true},
        {4, 0, 1.4, 2.8, 4.5, true},  {4, 1, 2.3, 4.5, 7.1, true},  {0, 0, 1.4, 2.8, 4.5, false},
        {5, 7, 1.4, 2.8, 4.5, false},
    };
    for (const Case& c : cases) {
        MachineClass m;
        m.machineGroup = c.group;
        m.foundation = c.foundation;
        EXPECT_EQ(m.ZoneLimitAB(), c.ab) << int(c.group) << "/" << int(c.foundation);
        EXPECT_EQ(m.ZoneLimitBC(), c.bc);
        EXPECT_EQ(m.ZoneLimitCD(), c.cd);
        EXPECT_EQ(m.IsValid(), c.valid);
    }
    MachineClass m;
    // The packed byte holds the foundation as 64 and the group in the low bits: 64 + 3 gives
    // foundation 1 and group 3. The unknown group 6 becomes 0.
    m.Unpack(64 + 3);
    EXPECT_EQ(m.machineGroup, 3);
    EXPECT_EQ(m.foundation, 1);
    EXPECT_EQ(m.Code(), 67);
    m.Unpack(6);
    EXPECT_EQ(m.machineGroup, 0);
}

TEST(ChannelGroupSettingsTest, BearingSelectionHelpers)
{
    BearingRecord catalogue;
    catalogue.SetName(u"6205");
    catalogue.kind = 3;
    catalogue.coefficients = {9, 7.94, 39, 0, 0.4, 2.4, 3.6, 5.4};
    catalogue.extra = 1;
    BearingSelection s;
    s.SetFromCatalogue(&catalogue);
    EXPECT_EQ(s.kind, 0);
    EXPECT_TRUE(s.bearing.Compare(catalogue));
    // Taking over the same record as coefficients keeps the name but drops the stored factors and
    // `extra`, so the factors are then computed from the geometry.
    s.SetFromCoefficients(&catalogue);
    EXPECT_EQ(s.kind, 1);
    EXPECT_EQ(s.bearing.name, u"6205");
    EXPECT_EQ(s.bearing.coefficients[4], 0.0);
    EXPECT_EQ(s.bearing.extra, 0u);
    BearingRecord unnamed;
    // A record without a name selects nothing: the kind becomes 2 and the earlier bearing is
    // replaced by a default record.
    s.SetFromCatalogue(&unnamed);
    EXPECT_EQ(s.kind, 2);
    EXPECT_TRUE(s.bearing.Compare(BearingRecord()));
}
