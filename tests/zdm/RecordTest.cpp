/*
 * Checks the in-memory containers for readings, both the plain records and the binders made from a
 * measurement definition. The binder tests start from a definition of the wanted kind, build a
 * binder either through the factory function or by its concrete type, write values through the
 * mutable accessors and read them back through the const ones. What is compared is the shape
 * (channels, arrays, values), the answer to indexes past the end, the effect of inverting, and the
 * choice of unit. A shared fixture holds the registration of the frequency response buffer's
 * factory while a test runs.
 */
#include "zdm/Record.hpp"

#include "buffers/BufferFactory.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "utils/Hook.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using k6120::DataType;
using k6120::MeasDefinition;

// Builds a measurement definition of the given kind. The id and kind are set after
// MakeMeasurement, so that call cannot overwrite them.
MeasDefinition DefinitionOf(DataType kind)
{
    MeasDefinition definition;
    MeasDefinition::MakeMeasurement(definition);
    definition.id = 2;
    definition.content.settings.definition.SetKind(kind, 0, true);
    return definition;
}

class ZdmRecordTest : public ::testing::Test {
protected:
    // Held as a member so the registration is in place before the test body runs and lasts until
    // the fixture is destroyed.
    utils::HookRegistration fresp = k6120::MakeFrespBuffer.Register(&k6120::MakeDataBufferFresp);
};

TEST_F(ZdmRecordTest, RecordsStartClearedAndRefuseIndexesPastTheEnd)
{
    zdm::Record record(1, 2, 11);
    EXPECT_EQ(record.ChannelCount(), 1);
    EXPECT_EQ(record.ArrayCount(), 2);
    EXPECT_EQ(record.ValueCount(), 11);
    EXPECT_EQ(record.arrays[1], std::vector<double>(11, 0.0));
    EXPECT_EQ(record.header.linearValues, 1);
    EXPECT_EQ(record.header.pointId, 0U);
    EXPECT_EQ(record.Sensor(0).sourceSensitivity, 1.0f);
    EXPECT_EQ(record.Sensor(0).sensitivity, 0.0f);
    // One channel leaves only sensor 0, and two arrays leave only 0 and 1, so 1 and 2 are the
    // first indexes to be refused.
    EXPECT_THROW(record.Sensor(1), std::out_of_range);
    EXPECT_THROW(record.Values(2), std::out_of_range);
    const zdm::RecordFresp fresp(401);
    EXPECT_EQ(fresp.ChannelCount(), 2);
    EXPECT_EQ(fresp.ArrayCount(), 3);
    EXPECT_EQ(fresp.ValueCount(), 401);
}

TEST_F(ZdmRecordTest, BindersOfEachKindExposeTheirBuffersValues)
{
    struct Case {
        DataType kind;
        int channels;
        int arrays;
        bool thirdArray;
    };
    for (const Case& c : {Case{k6120::DATA_TYPE_APS, 1, 2, false}, Case{k6120::DATA_TYPE_ORDERS, 1, 2, false},
                          Case{k6120::DATA_TYPE_FRESP, 2, 3, true}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const MeasDefinition definition = DefinitionOf(c.kind);
        std::unique_ptr<zdm::Binder> binder = zdm::MakeBinder(definition);
        ASSERT_NE(binder, nullptr);
        EXPECT_EQ(binder->ChannelCount(), c.channels);
        EXPECT_EQ(binder->ArrayCount(), c.arrays);
        EXPECT_EQ(binder->ValueCount(), zdm::RecordValueCount(definition.content.settings.definition));
        EXPECT_EQ(binder->Values(2) != nullptr, c.thirdArray);
        // Unlike a record, which throws, a binder answers an array index past the end with null.
        EXPECT_EQ(binder->Values(3), nullptr);
        EXPECT_EQ(binder->InputSpectrum() != nullptr || binder->MutableInputSpectrum() != nullptr, c.thirdArray);
        // Writes through MutableValues are what Values reads.
        double* first = binder->MutableValues(0);
        ASSERT_NE(first, nullptr);
        // The last element is used so that the write, the read and Clear are checked to the far
        // end of the array.
        first[binder->ValueCount() - 1] = 4.5;
        EXPECT_EQ(binder->Values(0)[binder->ValueCount() - 1], 4.5);
        binder->Clear();
        EXPECT_EQ(binder->Values(0)[binder->ValueCount() - 1], 0.0);
        // Sensor past the channels: the substitute sensor 0 (writable form).
        EXPECT_EQ(&binder->Sensor(c.channels), &binder->Sensor(0));
    }
    // A kind without a binder gives null from the factory, while a concrete binder given another
    // kind's definition throws.
    EXPECT_EQ(zdm::MakeBinder(DefinitionOf(k6120::DATA_TYPE_SPEC)), nullptr);
    EXPECT_THROW(zdm::BinderAps(DefinitionOf(k6120::DATA_TYPE_ORDERS)), std::invalid_argument);
}

TEST_F(ZdmRecordTest, InvertTurnsPhasesHalfATurnAndNegatesResponses)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double phase;
        double once;
        double twice;
    };
    zdm::BinderAps aps(DefinitionOf(k6120::DATA_TYPE_APS));
    // A positive phase loses 180 and any other gains 180, which keeps results above -180 and up to
    // 180: 45 becomes -135, then 45 again.
    for (const Case& c : {Case{180, 0, 180}, Case{-90, 90, -90}, Case{0, 180, 0}, Case{45, -135, 45}}) {
        SCOPED_TRACE(c.phase);
        aps.MutableValues(1)[0] = c.phase;
        aps.MutableValues(0)[0] = 2.0;
        aps.Invert();
        EXPECT_EQ(aps.Values(1)[0], c.once);
        aps.Invert();
        EXPECT_EQ(aps.Values(1)[0], c.twice);
        EXPECT_EQ(aps.Values(0)[0], 2.0);
    }
    aps.MutableValues(1)[0] = nan;
    aps.Invert();
    EXPECT_TRUE(std::isnan(aps.Values(1)[0]));

    zdm::BinderOrda orda(DefinitionOf(k6120::DATA_TYPE_ORDERS));
    for (int i = 0; i < 11; ++i) {
        orda.MutableValues(1)[i] = -100.0 + 20.0 * i;
    }
    orda.Invert();
    // The phases run from -100 to 100 in steps of 20, so both branches are met: 0 becomes 180 and
    // 20 becomes -160.
    for (int i = 0; i < 11; ++i) {
        const double p = -100.0 + 20.0 * i;
        EXPECT_EQ(orda.Values(1)[i], p > 0 ? p - 180 : p + 180) << i;
    }

    zdm::BinderFresp fresp(DefinitionOf(k6120::DATA_TYPE_FRESP));
    const int n = fresp.ValueCount();
    // Indexes 0 to 2 are written below, so the test stops here if the arrays are shorter.
    ASSERT_GT(n, 2);
    fresp.MutableValues(0)[0] = 0.0;
    fresp.MutableValues(0)[1] = 3.0;
    fresp.MutableValues(1)[1] = -4.0;
    fresp.MutableValues(1)[2] = nan;
    fresp.MutableValues(2)[1] = 0.75;
    fresp.Invert();
    // Negating 0.0 gives -0.0, which compares equal to 0.0; only the sign bit shows that the value
    // was negated.
    EXPECT_TRUE(std::signbit(fresp.Values(0)[0]));
    EXPECT_EQ(fresp.Values(0)[1], -3.0);
    EXPECT_EQ(fresp.Values(1)[1], 4.0);
    EXPECT_TRUE(std::isnan(fresp.Values(1)[2]));
    EXPECT_EQ(fresp.Values(2)[1], 0.75) << "coherence stays";
}

TEST_F(ZdmRecordTest, UnitIsTheKindsOwnOrTheSensorsCommonOne)
{
    zdm::BinderFresp fresp(DefinitionOf(k6120::DATA_TYPE_FRESP));
    fresp.Sensor(0).unit = k6120::Unit(k6120::UNIT_ID_NEWTON, k6120::PREFIX_NONE);
    fresp.Sensor(1).unit = k6120::Unit(k6120::UNIT_ID_G, k6120::PREFIX_NONE);
    // Newton on one sensor and g on the other leave no common unit, so the result is none.
    EXPECT_EQ(fresp.Unit().GetId(), k6120::UNIT_ID_NONE);
    fresp.Sensor(1).unit = fresp.Sensor(0).unit;
    EXPECT_EQ(fresp.Unit(), fresp.Sensor(0).unit);

    MeasDefinition definition = DefinitionOf(k6120::DATA_TYPE_APS);
    definition.content.settings.definition.block.aps.unit = k6120::UNIT_MM_S;
    zdm::BinderAps aps(definition);
    aps.Sensor(0).unit = k6120::Unit(k6120::UNIT_ID_G, k6120::PREFIX_NONE);
    // The definition's unit wins here, although the sensor is set to g.
    EXPECT_EQ(aps.Unit(), k6120::UNIT_MM_S);
}

}  // namespace
