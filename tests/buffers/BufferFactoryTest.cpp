/*
 * Checks the mapping from a data type id to the kind of buffer that holds it. The id alone settles
 * ordinary types, min/max takes the kind of its second type, and the frequency response also looks
 * at a mode read from its settings. Only kinds are compared here; no buffer is made.
 */
#include "buffers/BufferFactory.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace k6120;

namespace {

TEST(BufferFactoryTest, EveryTypeIdHasItsKind)
{
    using K = BufferKind;
    const std::map<std::int32_t, BufferKind> expected{
        {1, K::Static}, {2, K::Time}, {3, K::Orbit}, {4, K::Spec}, {6, K::Static}, {7, K::TolvekNew},
        {9, K::Orda}, {10, K::Aps}, {11, K::Frf}, {12, K::Static}, {13, K::Spec}, {14, K::Time},
        {15, K::Static}, {16, K::Gaps}, {17, K::Static}, {18, K::Binary}, {19, K::Octave}, {20, K::Static},
        {21, K::Static}, {22, K::Ceps}, {23, K::Verdix}, {24, K::PhaseShift}, {25, K::Record},
        {26, K::Static}, {27, K::Ultrasound}, {28, K::FOrbit}, {29, K::Spec}, {30, K::Image}, {31, K::Image},
        {32, K::Mca}, {33, K::Smax}, {34, K::Density}, {47, K::Time}, {48, K::Spec}, {49, K::Spec},
        {50, K::Static}, {51, K::Static}, {52, K::Tarvel}, {53, K::Static}, {54, K::Spec}};
    // The loop runs past both ends of the table and through its gaps, so ids missing from the
    // table must give None.
    for (std::int32_t t = -2; t <= 60; ++t) {
        // The result for min/max depends on the second type, so it has its own test.
        if (t == DATA_TYPE_MIN_MAX)
            continue;
        const auto it = expected.find(t);
        EXPECT_EQ(BufferKindForType(t, 0, 0), it == expected.end() ? K::None : it->second) << t;
        // Density is made whatever the measurement it counts.
        if (t == DATA_TYPE_DENSITY) {
            EXPECT_EQ(BufferKindForType(t, 4, 0), K::Density);
        }
    }
}

TEST(BufferFactoryTest, MinMaxTakesTheKindOfItsMeasurementOnce)
{
    EXPECT_EQ(BufferKindForType(DATA_TYPE_MIN_MAX, DATA_TYPE_SPEC, 0), BufferKind::Spec);
    EXPECT_EQ(BufferKindForType(DATA_TYPE_MIN_MAX, DATA_TYPE_WIDEBAND, 0), BufferKind::Static);
    EXPECT_EQ(BufferKindForType(DATA_TYPE_MIN_MAX, 0, 0), BufferKind::None);
    // A min/max of a min/max would look itself up for ever: no buffer.
    EXPECT_EQ(BufferKindForType(DATA_TYPE_MIN_MAX, DATA_TYPE_MIN_MAX, 0), BufferKind::None);
}

TEST(BufferFactoryTest, FrequencyResponseModeThreeIsPas)
{
    EXPECT_EQ(BufferKindForType(DATA_TYPE_FRESP, 0, 3), BufferKind::Pas);
    EXPECT_EQ(BufferKindForType(DATA_TYPE_FRESP, 0, 0), BufferKind::Frf);
    EXPECT_EQ(BufferKindForType(DATA_TYPE_FRESP, 0, 2), BufferKind::Frf);
    DataCellTypeParam settings;
    settings.dataType = DATA_TYPE_FRESP;
    settings.LoadKindDefaults();
    settings.block.fresp.frespResult = 3;
    EXPECT_EQ(FrespModeOf(settings), 3);
    // The block still holds the 3 set above, but the mode counts only for a frequency response, so
    // any leftover value must read as 0.
    settings.dataType = DATA_TYPE_SPEC;
    EXPECT_EQ(FrespModeOf(settings), 0);
}

}  // namespace
