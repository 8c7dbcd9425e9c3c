/*
 * Checks the stored form of balancing settings, run records and project info against prepared byte
 * images, then reads the bytes back and compares the objects. Records whose Write stamps a save
 * time cannot match a fixed image, so their tests copy the stamp into the expected bytes first.
 * Damaged or shortened blocks must fail, and small helpers for units, sums and clearing are
 * checked on their own.
 */
#include "settings/BalancingRecords.hpp"
#include "settings/ProjectInfo.hpp"

#include "GroupsFixtures.hpp"

#include <cfloat>
#include <cmath>

using namespace groupstest;
using k6120::BalancerSettings;
using k6120::BalancingRunRecord;

namespace {

BalancerSettings Count300()
{
    BalancerSettings b;
    b.balancingMode = 2;
    b.optionB = 1;
    b.optionC = 1;
    b.switchA = true;
    b.balancingSpeed = 1480.0;
    b.bladesPlane1 = 6;
    b.rotorMass = 12.5;
    b.correctionRadius1 = 0.2;
    b.switchC = true;
    b.qualityGrade = 6.3;
    b.switchD = true;
    b.bladesPlane2 = 1;
    b.correctionRadius2 = 0.3;
    b.switchF = true;
    b.operatingSpeed = 1500.0;
    b.switchG = true;
    // 300 does not fit in one byte, so the legacy count becomes 255 on writing while the full
    // count keeps 300.
    b.count = 300;
    b.optionF = 7;
    b.optionG = 2;
    return b;
}

constexpr std::size_t BALANCER_SAVED_TIME = 169;

}  // namespace

TEST(BalancingRecordsTest, BalancerSettingsMatchesIndependentImage)
{
    BalancerSettings b = Count300();
    Bytes image = WriteBytes([&](auto& s) { return b.Write(s); });
    EXPECT_EQ(b.countLegacy, 255);
    EXPECT_NE(b.savedTime, 0u);  // Write stamps the record
    Bytes expected = Fixture("balancer_count300");
    PutU64(expected, BALANCER_SAVED_TIME, b.savedTime);
    EXPECT_EQ(image, expected);
    EXPECT_EQ(b.BlockSize(), 316u);

    int owner = 0;
    BalancerSettings read(&owner);
    ASSERT_EQ(ReadBytes(read, image), 0);
    EXPECT_EQ(read.owner, &owner);
    EXPECT_EQ(read.count, 300u);
    EXPECT_TRUE(read.Equals(b));
    ExpectCutsFailCleanly<BalancerSettings>(image);
}

TEST(BalancingRecordsTest, BalancerSettingsLegacyFieldsAndOptions)
{
    // A block from before `count` existed: count 0 takes the legacy byte.
    Bytes image = Fixture("balancer_count300");
    // Offset 304 holds the full count and offset 34 the legacy byte. With 0 and 5 there, the read
    // gives count 5, while the object's own countLegacy does not take the 5.
    PutU32(image, 304, 0);
    image[34] = 5;
    BalancerSettings read;
    ASSERT_EQ(ReadBytes(read, image), 0);
    EXPECT_EQ(read.count, 5u);
    EXPECT_EQ(read.countLegacy, 1);

    BalancerSettings b;
    // Neither option survives a round trip: 5 and 2 both come back as 0 instead of failing the
    // read.
    b.optionB = 5;
    b.optionC = 2;
    BalancerSettings back;
    ASSERT_EQ(ReadBytes(back, WriteBytes([&](auto& s) { return b.Write(s); })), 0);
    EXPECT_EQ(back.optionB, 0u);
    EXPECT_EQ(back.optionC, 0u);

    EXPECT_EQ(BalancerSettings::PlaneCountOfMode(4), 1u);
    EXPECT_EQ(BalancerSettings::PlaneCountOfMode(6), 2u);
    EXPECT_TRUE(BalancerSettings::HasSideChoiceOfMode(6));
    EXPECT_FALSE(BalancerSettings::HasSideChoiceOfMode(4));

    b.SetUnitSystem(true);
    EXPECT_TRUE(b.lengthUnit.Is(k6120::UNIT_ID_INCH, k6120::PREFIX_NONE));
    b.ClearUnits();
    EXPECT_TRUE(b.lengthUnit.IsNone());
    EXPECT_TRUE(b.unbalanceUnit.Is(112, k6120::PREFIX_NONE));
}

TEST(BalancingRecordsTest, RunRecordMatchesIndependentImage)
{
    BalancingRunRecord r;
    r.state = 3;
    r.stateB = 1;
    r.switchA = true;
    r.time = 99;
    r.wordA = 1;
    r.wordB = 2;
    r.wordC = 5;
    r.byteA = 4;
    r.byteB = 6;
    r.values = {1.0, 2.0, 3.0, DBL_MAX, DBL_MAX, 6.0, 7.0};
    r.SetRunValue(0.75, 120.0);
    r.weightB = 2.5;
    r.flagA = 1;
    r.angles = {0.0, 90.0, 45.5};
    EXPECT_EQ(WriteBytes([&](auto& s) { return r.Write(s); }), Fixture("run_record"));
    BalancingRunRecord read;
    ASSERT_EQ(ReadBytes(read, Fixture("run_record")), 0);
    EXPECT_TRUE(read.Equals(r));
    ExpectCutsFailCleanly<BalancingRunRecord>(Fixture("run_record"));

    // A damaged angle count fails before anything is allocated.
    Bytes damaged = Fixture("run_record");
    // 0xFFFFFFF0 angles of 8 bytes each would need about 34 GB, so the read has to refuse the
    // count, here with code 20.
    PutU32(damaged, 271, 0xFFFFFFF0u);
    BalancingRunRecord d;
    EXPECT_EQ(ReadBytes(d, damaged), 20);
}

TEST(BalancingRecordsTest, RunRecordHelpers)
{
    BalancingRunRecord r;
    r.angles = {0.0, 90.0};
    // Unit vectors at 0 and 90 degrees add up to 1 + 1i; the tolerance absorbs the rounding of
    // cos(90 degrees).
    const auto sum = r.AngleSum(r.massUnit);
    EXPECT_NEAR(sum.real(), 1.0, 1e-12);
    EXPECT_NEAR(sum.imag(), 1.0, 1e-12);

    r.work[0] = {1.0};
    r.values[5] = 3.0;
    r.flagA = 1;
    // With both arguments false the angles and the work series stay, yet flagA is reset; values[5]
    // is left as it was.
    r.ClearValues(false, false);
    EXPECT_EQ(r.angles.size(), 2u);
    EXPECT_EQ(r.work[0].size(), 1u);
    EXPECT_EQ(r.flagA, 0);
    EXPECT_EQ(r.values[5], 3.0);
    r.ClearValues(true, true);
    EXPECT_TRUE(r.angles.empty());
    EXPECT_TRUE(r.work[0].empty());

    const double nan = std::nan("");
    // The point with a NaN part is passed over. Squaring 1e300 would overflow to infinity, so the
    // magnitude needs the scaling that hypot does, giving about 1.414e300.
    EXPECT_DOUBLE_EQ(k6120::MaxMagnitudeOfSeries({{{3.0, 4.0}, {nan, 1.0}}, {}, {{-1e300, 1e300}}}),
                     std::hypot(1e300, 1e300));
    EXPECT_EQ(k6120::MaxMagnitudeOfSeries({}), 0.0);
}

TEST(BalancingRecordsTest, ProjectInfoRecord)
{
    k6120::ProjectInfoRecord info;
    info.infoFlags = 3;
    info.infoValue = 77;
    const Bytes image = WriteBytes([&](auto& s) { return info.Write(s); });
    Bytes expected = Fixture("project_info");
    PutU64(expected, 9, info.savedTime);
    EXPECT_EQ(image, expected);
    k6120::ProjectInfoRecord read;
    ASSERT_EQ(ReadBytes(read, image), 0);
    EXPECT_TRUE(k6120::ProjectInfoRecord::Equals(read, info));
    // SameInfo ignores the save time and Equals does not, so a change of one separates them.
    read.savedTime += 1;
    EXPECT_TRUE(k6120::ProjectInfoRecord::SameInfo(read, info));
    EXPECT_FALSE(k6120::ProjectInfoRecord::Equals(read, info));
    ExpectCutsFailCleanly<k6120::ProjectInfoRecord>(image);

    // No terminator follows the three characters, so the length must stop at the given bound
    // instead of reading past the array.
    const char16_t unterminated[3] = {u'a', u'b', u'c'};
    EXPECT_EQ(k6120::BoundedTextLength(unterminated, 3), 3u);
    EXPECT_EQ(k6120::BoundedTextLength(u"ab", 5), 2u);
    EXPECT_FALSE(k6120::MatchesPresence(0, 1));
    EXPECT_TRUE(k6120::MatchesPresence(0, 2));
}
