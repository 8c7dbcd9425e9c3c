/*
 * Checks how signal sets share and override their contents along a chain of links. A set built on
 * another reads name, unit, axis and signals through its source until it gets its own, and changes
 * in the source reach its dependents. Unit and axis changes are compared with the old value first,
 * so that held peaks and computed views are dropped just when the change matters. The last test
 * covers the lifetime of the links, which must be undone from whichever end goes first.
 */
#include "units/SignalSet.hpp"
#include "units/SignalTransform.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace k6120;

namespace {

TEST(SignalSetTest, RootSetStartsWithSignalZeroDefaultUnitAndAxis)
{
    SignalSet set(L"Re", std::make_shared<SignalCharacteristicsCommon>());
    EXPECT_EQ(set.GetName(), L"Re");
    EXPECT_EQ(set.GetUnit()->GetUnit(), UNIT_NONE);
    EXPECT_EQ(set.GetAxis()->x0, 0.0);
    EXPECT_EQ(set.GetAxis()->dx, 1.0);
    EXPECT_NE(AsCommon(set.GetPacket(0).GetCharacteristics().get()), nullptr);
    // Reading an index that was not written is allowed: it gives an empty signal and the shared
    // empty packet instead of creating an entry. Signal 0 exists but has no samples, so its data
    // pointer is null.
    EXPECT_TRUE(set.GetSignal(5).empty());
    EXPECT_EQ(set.GetSignalData(0), nullptr);
    EXPECT_EQ(&set.GetPacket(5), &GetEmptyPacket());
}

TEST(SignalSetTest, WrittenSignalsTakeTheKindOfSignalZero)
{
    SignalSet root(L"Ain", std::make_shared<SignalCharacteristicsAmpl>());
    // The size comes first and the index second: this makes four samples in signal 3.
    root.SetSignal(4, 3);
    EXPECT_NE(AsAmplitude(root.GetCharacteristics(3).get()), nullptr);
    EXPECT_EQ(root.GetSignal(3).size(), 4u);

    // A set with no signal 0 gives a new signal the default characteristics.
    SignalSet derived(root, nullptr);
    // The write gives the derived set a signal 3 of its own with two samples, while the root's
    // signal 3 keeps its four.
    derived.SetSignal(2, 3);
    EXPECT_EQ(AsCommon(derived.GetCharacteristics(3).get()), nullptr);
    EXPECT_EQ(derived.GetSignal(3).size(), 2u);
}

TEST(SignalSetTest, DerivedSetFollowsItsLinksUntilGivenOwnValues)
{
    SignalSet root(L"Tin", std::make_shared<SignalCharacteristicsTime>());
    root.SetUnit(MakeSignalUnitCommon(UNIT_G));
    root.SetAxis(MakeAxis(0.0, 0.001, L"t", UNIT_S));
    root.SetSignal(3, 0) = {1.0, 2.0, 3.0};
    SignalSet middle(root, nullptr);
    SignalSet leaf(middle, nullptr);

    EXPECT_EQ(leaf.GetName(), L"Tin");
    EXPECT_EQ(leaf.GetUnit()->GetUnit(), UNIT_G);
    EXPECT_EQ(leaf.GetAxis()->dx, 0.001);
    // Equal pointers show that the leaf reads the root's samples through two links without a copy.
    EXPECT_EQ(leaf.GetSignalData(0), root.GetSignalData(0));

    // An override in the middle is seen downstream by the leaf, but does not travel back up to the
    // root.
    middle.SetName(L"Tout");
    middle.SetUnit(MakeSignalUnitCommon(UNIT_MM_S));
    EXPECT_EQ(leaf.GetName(), L"Tout");
    EXPECT_EQ(leaf.GetUnit()->GetUnit(), UNIT_MM_S);
    EXPECT_EQ(root.GetUnit()->GetUnit(), UNIT_G);
}

TEST(SignalSetTest, OnlyARealUnitChangeResetsThePeak)
{
    SignalSet set(L"A", std::make_shared<SignalCharacteristicsAmpl>());
    set.SetUnit(MakeSignalUnitAmpl(UNIT_MM_S, 3, 2, 1.0));
    set.SetSignal(2, 0) = {4.0, -9.0};
    EXPECT_EQ(set.GetCharacteristics(0)->GetPeak(), 9.0);

    // The smaller sample leaves the held 9.0 in place, so a later drop to 1.0 can come only from a
    // peak reset.
    set.SetSignal(1, 0) = {1.0};
    // This is a new object with equal members; the comparison is by value, not by pointer.
    set.SetUnit(MakeSignalUnitAmpl(UNIT_MM_S, 3, 2, 1.0));
    EXPECT_EQ(set.GetCharacteristics(0)->GetPeak(), 9.0) << "an equal unit changes nothing";

    // Only the reference differs: a new unit, so the peak restarts from the current samples.
    set.SetUnit(MakeSignalUnitAmpl(UNIT_MM_S, 3, 2, 1e-6));
    EXPECT_EQ(set.GetCharacteristics(0)->GetPeak(), 1.0);
}

TEST(SignalSetTest, AxisWithSameStepKeepsComputedViewsButTakesTheNewLabel)
{
    SignalSet root(L"A", std::make_shared<SignalCharacteristicsAmpl>());
    root.SetAxis(MakeAxis(0.0, 1.0, L"f", UNIT_HZ));
    TransformAmplViewUnit view(root);
    // The view must have been computed once, or the checks after the axis changes would show
    // nothing.
    view.GetOutput()->Request(0);
    ASSERT_TRUE(view.IsComputed(0));

    // Start and step are unchanged, so the computed samples remain valid and just the label has to
    // pass through.
    root.SetAxis(MakeAxis(0.0, 1.0, L"frequency", UNIT_HZ));
    EXPECT_TRUE(view.IsComputed(0));
    EXPECT_EQ(view.GetOutput()->GetAxis()->label, L"frequency");

    // A step of 0.5 instead of 1.0 moves the lines to other frequencies, so both the setup and the
    // computed signals are dropped.
    root.SetAxis(MakeAxis(0.0, 0.5, L"frequency", UNIT_HZ));
    EXPECT_FALSE(view.IsSetUp());
    EXPECT_FALSE(view.IsComputed(0));
}

TEST(SignalSetTest, SetCharacteristicsActsOnlyWhileSignalsComeFromALink)
{
    SignalSet root(L"A", std::make_shared<SignalCharacteristicsAmpl>());
    SignalSet derived(root, nullptr);
    // The call cuts the link to the root's signals. With null given, the kind is taken from the
    // linked signal 0, here amplitude.
    derived.SetCharacteristics(nullptr);
    EXPECT_FALSE(derived.HasDataLink());
    EXPECT_NE(AsAmplitude(derived.GetCharacteristics(0).get()), nullptr) << "the linked signal 0's kind";

    derived.SetCharacteristics(std::make_shared<SignalCharacteristicsTime>());
    EXPECT_EQ(AsTime(derived.GetCharacteristics(0).get()), nullptr) << "own signals: nothing happens";
}

TEST(SignalSetTest, SetsMayBeDestroyedInEitherOrder)
{
    {
        SignalSet root(L"Re", nullptr);
        auto derived = std::make_unique<SignalSet>(root, nullptr);
        derived.reset();
        // The derived set must have removed itself from the root's dependents, since both calls
        // notify whoever is still registered.
        root.SetSignal(3, 0);  // must not reach the destroyed dependent
        root.SetUnit(MakeSignalUnitCommon(UNIT_G));
    }
    {
        auto root = std::make_unique<SignalSet>(L"Re", nullptr);
        SignalSet derived(*root, nullptr);
        // With its source gone, the derived set falls back to an empty name and empty signals
        // instead of following a dangling link.
        root.reset();
        EXPECT_EQ(derived.GetName(), L"");
        EXPECT_TRUE(derived.GetSignal(0).empty());
    }
}

}  // namespace
