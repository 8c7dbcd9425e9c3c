/*
 * Checks that GetKind reports kind 2 when the coefficients hold no data, whatever kind was stored,
 * and otherwise returns the stored kind.
 */
#include "settings/ChannelGroupSettings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using k6120::BearingSelection;

TEST(BearingSelectionKindTest, AllValuesZeroCountsAsNone)
{
    struct Case {
        const char* name;
        std::uint8_t kind;
        int index;     // the value set, -1 none
        double value;
        std::uint8_t expected;
    };
    // The test for data is an exact comparison with zero: 1e-300 and NaN both differ from 0.0 and
    // count, while -0.0 equals it and does not. A stored 2 stays 2 even with data.
    const Case cases[] = {
        {"catalogue, all zero", 0, -1, 0.0, 2},
        {"user, all zero", 1, -1, 0.0, 2},
        {"catalogue, tiny BPFI", 0, 7, 1e-300, 0},
        {"user, balls only", 1, 0, 8.0, 1},
        {"catalogue, NaN FTF", 0, 4, std::numeric_limits<double>::quiet_NaN(), 0},
        {"catalogue, negative zero", 0, 3, -0.0, 2},
        {"none with data", 2, 1, 5.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BearingSelection s;
        s.kind = c.kind;
        s.bearing.coefficients.fill(0.0);
        if (c.index >= 0) {
            s.bearing.coefficients[static_cast<std::size_t>(c.index)] = c.value;
        }
        EXPECT_EQ(s.GetKind(), c.expected);
    }
    // The default record (1, 1, 1, 0, ...) has data.
    BearingSelection fresh;
    fresh.kind = 0;
    EXPECT_EQ(fresh.GetKind(), 0);
}

}  // namespace
