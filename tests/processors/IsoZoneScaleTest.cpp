#include "processors/IsoZoneScale.hpp"

#include "settings/ChannelGroupSettings.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <gtest/gtest.h>

namespace {

k6120::DataCellTypeParam Overall(std::int32_t detection, float fmin, k6120::Unit unit)
{
    k6120::DataCellTypeParam d = k6120::DataCellTypeParam::Default();
    d.block.wideband.detectType = detection;
    d.block.wideband.highpass = fmin;
    d.block.wideband.lowpass = 1000.0f;
    d.block.wideband.unit = unit;
    return d;
}

k6120::MachineClass Machine(int group, int foundation)
{
    k6120::MachineClass m;
    m.machineGroup = static_cast<std::uint8_t>(group);
    m.foundation = static_cast<std::uint8_t>(foundation);
    return m;
}

}  // namespace

TEST(IsoZoneScaleTest, BoundariesOfEveryGroupAndFoundation)
{
    struct Case {
        int group;
        int foundation;
        double ab, bc, cd;
    };
    const Case cases[] = {
        {1, 1, 3.5, 7.1, 11.0}, {3, 1, 3.5, 7.1, 11.0}, {1, 0, 2.3, 4.5, 7.1}, {3, 0, 2.3, 4.5, 7.1},
        {2, 1, 2.3, 4.5, 7.1},  {4, 1, 2.3, 4.5, 7.1},  {2, 0, 1.4, 2.8, 4.5}, {4, 0, 1.4, 2.8, 4.5},
    };
    const auto definition = Overall(0, 10.0f, k6120::UNIT_MM_S);
    for (const Case& c : cases) {
        IsoZoneScale scale;
        const auto machine = Machine(c.group, c.foundation);
        scale.Setup(&definition, &machine);
        ASSERT_EQ(scale.valid, 1) << c.group << "/" << c.foundation;
        const std::vector<double> expected{c.ab, c.bc, c.cd};
        EXPECT_EQ(scale.GetLimits(), expected) << c.group << "/" << c.foundation;
    }
}

TEST(IsoZoneScaleTest, ValueOnABoundaryBelongsToTheLowerZone)
{
    const auto definition = Overall(0, 10.0f, k6120::UNIT_MM_S);
    const auto machine = Machine(2, 0);
    IsoZoneScale scale;
    scale.Setup(&definition, &machine);
    struct Case {
        double value;
        std::uint32_t zone;
        double boundary;
    };
    const Case cases[] = {{0.5, 1, 0.0}, {1.4, 1, 0.0}, {1.41, 2, 1.4}, {2.8, 2, 1.4},
                          {2.81, 3, 2.8}, {5.0, 4, 4.5}, {-5.0, 4, 4.5}};
    for (const Case& c : cases) {
        std::uint32_t zone = 99;
        double boundary = -1.0;
        scale.Convert(c.value, zone, boundary);
        EXPECT_EQ(zone, c.zone) << c.value;
        EXPECT_DOUBLE_EQ(boundary, c.boundary) << c.value;
    }
}

TEST(IsoZoneScaleTest, BoundariesFollowTheDetectionAndUnit)
{
    const auto machine = Machine(2, 0);
    IsoZoneScale scale;
    const auto peak = Overall(6, 10.0f, k6120::UNIT_MM_S);
    scale.Setup(&peak, &machine);
    ASSERT_EQ(scale.valid, 1);
    EXPECT_NEAR(scale.boundaryAB, 1.9799, 1e-4);
    EXPECT_NEAR(scale.boundaryBC, 3.9598, 1e-4);
    EXPECT_NEAR(scale.boundaryCD, 6.3640, 1e-4);

    const auto peakToPeak = Overall(7, 10.0f, k6120::UNIT_MM_S);
    scale.Setup(&peakToPeak, &machine);
    EXPECT_NEAR(scale.boundaryAB, 1.4 * 2.0 * std::sqrt(2.0), 1e-9);

    const auto metres = Overall(0, 10.0f, k6120::UNIT_M_S);
    scale.Setup(&metres, &machine);
    ASSERT_EQ(scale.valid, 1);
    EXPECT_NEAR(scale.boundaryBC, 0.0028, 1e-12);
}

TEST(IsoZoneScaleTest, OtherMeasurementsAreNotClassified)
{
    const auto machine = Machine(2, 0);
    const k6120::DataCellTypeParam definitions[] = {
        Overall(0, 2.0f, k6120::UNIT_MM_S),  // band from 2 Hz
        Overall(0, 10.0f, k6120::UNIT_MM),   // displacement
        Overall(0, 10.0f, k6120::UNIT_G),    // acceleration
        Overall(1, 10.0f, k6120::UNIT_MM_S), // true peak detection
    };
    for (const auto& definition : definitions) {
        IsoZoneScale scale;
        scale.Setup(&definition, &machine);
        EXPECT_EQ(scale.valid, 0);
        std::uint32_t zone = 7;
        double boundary = 5.0;
        scale.Convert(20.0, zone, boundary);
        EXPECT_EQ(zone, 7u);
        EXPECT_EQ(boundary, 0.0);
        EXPECT_TRUE(scale.GetLimits().empty());
    }
    // No class, a group outside 1..4, no definition.
    IsoZoneScale scale;
    const auto definition = Overall(0, 10.0f, k6120::UNIT_MM_S);
    scale.Setup(&definition, nullptr);
    EXPECT_EQ(scale.valid, 0);
    const auto undefined = Machine(0, 0);
    scale.Setup(&definition, &undefined);
    EXPECT_EQ(scale.valid, 0);
    scale.Setup(nullptr, &machine);
    EXPECT_EQ(scale.valid, 0);
}
