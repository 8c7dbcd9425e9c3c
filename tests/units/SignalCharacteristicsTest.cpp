/*
 * Checks how a packet's samples, its characteristics object and the signal units behave together.
 * The packet owns the samples, while the characteristics object reads them back through its packet
 * to find the largest absolute value and a held peak. That maximum is cached, so new samples count
 * after the packet is invalidated, and the peak outlives them until it is reset. The unit tests
 * compare immutable unit objects by kind and by members, and read the values each kind reports for
 * properties it was not given.
 */
#include "units/SignalCharacteristics.hpp"
#include "units/SignalPacket.hpp"
#include "units/SignalUnit.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

using namespace k6120;

namespace {

TEST(SignalCharacteristicsTest, MaxAbsIsCachedUntilInvalidateAndPeakHoldsUntilReset)
{
    SignalPacket packet(0, std::make_shared<SignalCharacteristicsAmpl>());
    SignalCharacteristics& c = *packet.GetCharacteristics();
    packet.GetSamples() = {-5.0, 2.0, 3.0};
    EXPECT_EQ(c.GetMaxAbs(), 5.0);

    // Writing samples does not clear the cache by itself: the largest is now 2.0, yet 5.0 is still
    // reported until Invalidate.
    packet.GetSamples() = {1.0, 2.0};
    EXPECT_EQ(c.GetMaxAbs(), 5.0) << "cached until invalidated";
    packet.Invalidate();
    EXPECT_EQ(c.GetMaxAbs(), 2.0);
    EXPECT_EQ(c.GetPeak(), 5.0);

    packet.ResetPeak();
    // Forgotten peak: the value shown now is the largest since the reset.
    EXPECT_EQ(c.GetPeak(), 2.0);
    // The peak works on absolute values, so -3.0 raises it from 2.0 to 3.0. Invalidate must come
    // first, or the cached 2.0 would be used.
    packet.GetSamples() = {-3.0};
    packet.Invalidate();
    EXPECT_EQ(c.GetPeak(), 3.0);
}

TEST(SignalCharacteristicsTest, EmptySignalReportsTheNoValueMarker)
{
    // No samples are written, so there is no maximum to report. The marker keeps an empty signal
    // apart from one whose samples are all 0.0.
    SignalPacket packet(0, std::make_shared<SignalCharacteristicsTime>());
    EXPECT_EQ(packet.GetCharacteristics()->GetMaxAbs(), DBL_MAX);
}

TEST(SignalCharacteristicsTest, BaseKindAnswersZero)
{
    // A null argument still leaves the packet with a characteristics object. It answers 0.0
    // despite the sample 4.0, and it does not count as the common kind.
    SignalPacket packet(0, nullptr);
    packet.GetSamples() = {4.0};
    EXPECT_EQ(packet.GetCharacteristics()->GetMaxAbs(), 0.0);
    EXPECT_EQ(packet.GetCharacteristics()->GetPeak(), 0.0);
    EXPECT_EQ(AsCommon(packet.GetCharacteristics().get()), nullptr);
}

TEST(SignalCharacteristicsTest, KindsAndDefaultsFollowTheObject)
{
    SignalCharacteristicsAmpl ampl;
    SignalCharacteristicsTime time;
    EXPECT_NE(AsAmplitude(&ampl), nullptr);
    EXPECT_EQ(AsTime(&ampl), nullptr);
    // The kinds overlap: an amplitude object is also accepted as common, though not as time.
    EXPECT_NE(AsCommon(&ampl), nullptr);
    // The temporary shared pointer lives until the end of the full expression, so the raw pointer
    // is still valid while it is checked.
    EXPECT_NE(AsTime(time.CreateDefault().get()), nullptr);
    EXPECT_NE(AsAmplitude(ampl.CreateDefault().get()), nullptr);
}

TEST(SignalCharacteristicsTest, PacketPointsItsCharacteristicsBack)
{
    SignalPacket packet(3, nullptr);
    auto replacement = std::make_shared<SignalCharacteristicsCommon>();
    packet.SetCharacteristics(replacement);
    EXPECT_EQ(replacement->GetPacket(), &packet);
    EXPECT_EQ(packet.GetIndex(), 3);
}

TEST(SignalUnitTest, EqualityByKindAndMembers)
{
    struct Case {
        const char* name;
        std::shared_ptr<const SignalUnit> a;
        std::shared_ptr<const SignalUnit> b;
        bool equal;
    };
    // Apart from the equal pairs, each row changes one property, so a failure points to the member
    // that Equals missed.
    const Case cases[] = {
        {"common same unit", MakeSignalUnitCommon(UNIT_MM_S), MakeSignalUnitCommon(UNIT_MM_S), true},
        {"common other prefix", MakeSignalUnitCommon(UNIT_MM_S), MakeSignalUnitCommon(UNIT_M_S), false},
        {"kinds differ", MakeSignalUnitCommon(UNIT_MM_S), MakeSignalUnitAmpl(UNIT_MM_S), false},
        {"ampl same", MakeSignalUnitAmpl(UNIT_MM_S, 1, 2, 1e-6), MakeSignalUnitAmpl(UNIT_MM_S, 1, 2, 1e-6), true},
        {"ampl reference", MakeSignalUnitAmpl(UNIT_MM_S, 3, 2, 1.0), MakeSignalUnitAmpl(UNIT_MM_S, 3, 2, 1e-6), false},
        {"ampl type", MakeSignalUnitAmpl(UNIT_MM_S, 1), MakeSignalUnitAmpl(UNIT_MM_S, 3), false},
        {"ampl option", MakeSignalUnitAmpl(UNIT_MM_S, 3, 0, 1.0, 0), MakeSignalUnitAmpl(UNIT_MM_S, 3, 0, 1.0, 1), false},
        {"frf same", MakeSignalUnitFrf(UNIT_N, UNIT_G), MakeSignalUnitFrf(UNIT_N, UNIT_G), true},
        {"frf swapped", MakeSignalUnitFrf(UNIT_N, UNIT_G), MakeSignalUnitFrf(UNIT_G, UNIT_N), false},
        {"frf scale kind", MakeSignalUnitFrf(UNIT_N, UNIT_G, 0), MakeSignalUnitFrf(UNIT_N, UNIT_G, 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directions are compared because Equals must be symmetric even when the two objects
        // are of different kinds.
        EXPECT_EQ(c.a->Equals(*c.b), c.equal);
        EXPECT_EQ(c.b->Equals(*c.a), c.equal);
    }
}

TEST(SignalUnitTest, QueriesPerKind)
{
    const auto frf = MakeSignalUnitFrf(UNIT_N, UNIT_G);
    // A frequency response takes its input unit first and its output unit second; the plain unit
    // query answers with the output.
    EXPECT_EQ(frf->GetUnit(), UNIT_G);
    EXPECT_EQ(frf->GetInputUnit(), UNIT_N);
    EXPECT_EQ(frf->GetOutputUnit(), UNIT_G);
    EXPECT_EQ(frf->GetAmplitudeType(), 0);

    const auto common = MakeSignalUnitCommon(UNIT_MM_S);
    EXPECT_EQ(common->GetInputUnit(), UNIT_NONE);
    EXPECT_EQ(common->GetOutputUnit(), UNIT_NONE);
    EXPECT_EQ(common->GetReference(), 1.0);
    EXPECT_EQ(common->GetAmplitudeType(), 0);

    // With just a unit given, the amplitude kind starts at type 3, scale kind 0, reference 1.0 and
    // option 0.
    const auto ampl = MakeSignalUnitAmpl(UNIT_MM_S);
    EXPECT_EQ(ampl->GetAmplitudeType(), 3);
    EXPECT_EQ(ampl->GetScaleKind(), 0);
    EXPECT_EQ(ampl->GetReference(), 1.0);
    EXPECT_EQ(ampl->GetOption(), 0);
}

}  // namespace
