/*
 * Covers a check that one setting is not below another, and the pairwise comparison of definition
 * and group arrays. The check either records a finding and fails, or repairs the values and
 * passes, depending on the correct flag.
 */
#include "settings/SettingsChecks.hpp"
#include "settings/TarvelScript.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace k6120;

TEST(SettingsChecksTest, CheckNotBelowReportsRepairsOrPasses)
{
    struct Case {
        const char* name;
        float value;
        float other;
        bool correct;
        bool result;
        std::size_t findings;
        float valueAfter;
        float otherAfter;
    };
    const float valueDefault = 400.0f;
    const float otherDefault = 200.0f;
    // A repair replaces both values by their defaults, not just the low one: 50 and 100 become 400
    // and 200. Equal values already satisfy the rule.
    const Case cases[] = {
        {"below, report", 50, 100, false, false, 1, 50, 100},
        {"below, correct", 50, 100, true, true, 0, 400, 200},
        {"above passes", 100, 50, false, true, 0, 100, 50},
        {"equal passes", 100, 100, false, true, 0, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SettingsError> findings;
        SettingsCheck check;
        check.findings = &findings;
        check.correct = c.correct;
        float value = c.value;
        float other = c.other;
        EXPECT_EQ(CheckNotBelow(16, &value, &valueDefault, 17, &other, &otherDefault, check), c.result);
        ASSERT_EQ(findings.size(), c.findings);
        if (!findings.empty()) {
            // A single finding names both parameters, the one that is too low first.
            EXPECT_EQ(findings[0].kind, 11);
            EXPECT_EQ(findings[0].paramId, 16);
            EXPECT_EQ(findings[0].secondParamId, 17);
        }
        EXPECT_EQ(value, c.valueAfter);
        EXPECT_EQ(other, c.otherAfter);
    }
    SettingsCheck check;
    float other = 1;
    // Without a value there is nothing to compare, so the check passes even though no finding list
    // or defaults are given.
    EXPECT_TRUE(CheckNotBelow<float>(1, nullptr, nullptr, 2, &other, nullptr, check));
}

TEST(SettingsChecksTest, DefinitionAndGroupArraysComparePairwise)
{
    std::vector<TarvelDefinition> a(3);
    std::vector<TarvelDefinition> b(3);
    EXPECT_TRUE(EqualDefinitionArrays(a.data(), b.data(), 3));
    EXPECT_TRUE(EqualDefinitionArrays(nullptr, nullptr, 0));
    // A null array equals another only when both are null, as in the line above.
    EXPECT_FALSE(EqualDefinitionArrays(a.data(), nullptr, 1));
    b[2].definition.id = 7;
    EXPECT_FALSE(EqualDefinitionArrays(a.data(), b.data(), 3));
    // The difference sits at index 2, outside the first two elements compared here.
    EXPECT_TRUE(EqualDefinitionArrays(a.data(), b.data(), 2));
    std::vector<TarvelChannelGroup> g(2);
    std::vector<TarvelChannelGroup> h(2);
    EXPECT_TRUE(EqualGroupArrays(g.data(), h.data(), 2));
    EXPECT_FALSE(EqualGroupArrays(nullptr, h.data(), 2));
}
