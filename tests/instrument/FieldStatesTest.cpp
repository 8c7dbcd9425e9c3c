/*
 * Drives FieldStates with short step texts and compares the state of the fields, written as one
 * digit per field. Apply plays the steps on three fields and States turns the result into text, so
 * a table row holds a whole history. Seen from the rows, 0 is an untouched field, 1 one that
 * compared equal so far, 2 one where a difference was met, and 3 one marked as changed.
 */
#include "instrument/FieldStates.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs a sequence of steps on 3 fields: "c<f><e|d>" compare field f equal/different,
// "m<f>" mark changed, "M" mark all, "s<f><state>" set, "r" reset, "z<n>" resize.
FieldStates Apply(const std::string& steps)
{
    FieldStates s;
    s.Resize(3);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const char op = steps[i];
        if (op == ' ') {
            continue;
        }
        if (op == 'c') {
            // Field and flag are single characters, so fields 0 to 9 can be named. The index moves
            // past both here, and the loop then moves past the operation itself.
            s.Compare(static_cast<std::size_t>(steps[i + 1] - '0'), steps[i + 2] == 'e');
            i += 2;
        } else if (op == 'm') {
            s.MarkChanged(static_cast<std::size_t>(steps[++i] - '0'));
        } else if (op == 'M') {
            s.MarkAllChanged();
        } else if (op == 's') {
            s.Set(static_cast<std::size_t>(steps[i + 1] - '0'), steps[i + 2] - '0');
            i += 2;
        } else if (op == 'r') {
            s.Reset();
        } else if (op == 'z') {
            s.Resize(static_cast<std::size_t>(steps[++i] - '0'));
        }
    }
    return s;
}

std::string States(const FieldStates& s)
{
    std::string out;
    for (std::size_t f = 0; f < s.Count(); ++f) {
        out += static_cast<char>('0' + s.Get(f));
    }
    return out;
}

TEST(FieldStatesTest, SequencesEndInTheirStates)
{
    struct Case {
        const char* steps;
        const char* states;
        bool anyChanged;
    };
    // A difference sticks: after 1 and 2 another equal comparison leaves 2. A mark survives an
    // equal comparison but not a different one, so "c0e m0 c0d" goes 1, 3, 2 and nothing counts as
    // changed. Reset removes the fields themselves, and Resize clears the states of those that
    // remain.
    const Case cases[] = {
        {"", "000", false},
        {"c0e", "100", false},
        {"c0e c0d c0e", "200", false},
        {"c1d c1e", "020", false},
        {"c0e c1d m2", "123", true},
        {"c0e m0 c0e", "300", true},
        {"c0e m0 c0d", "200", false},
        {"M", "333", true},
        {"c9d m9 s92 s12", "020", false},   // field 9 is out of range: ignored
        {"M r", "", false},
        {"c0d z2", "00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        const FieldStates s = Apply(c.steps);
        EXPECT_EQ(States(s), c.states);
        EXPECT_EQ(s.AnyChanged(), c.anyChanged);
    }
}

TEST(FieldStatesTest, QueriesAnswerOutOfRangeFieldsAsMixed)
{
    // Leaves the states 1, 2 and 3 in fields 0, 1 and 2; a changed field counts as common too.
    const FieldStates s = Apply("c0e c1d m2");
    struct Case {
        std::size_t field;
        bool changed, mixed, common;
    };
    const Case cases[] = {
        {0, false, false, true},
        {1, false, true, false},
        {2, true, false, true},
        {3, false, true, false},
        {1000, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(s.IsChanged(c.field), c.changed);
        EXPECT_EQ(s.IsMixed(c.field), c.mixed);
        EXPECT_EQ(s.IsCommon(c.field), c.common);
    }
    FieldStates freed = Apply("M");
    // Freed fields no longer exist, so field 0 is now out of range and answers as mixed.
    freed.Free();
    EXPECT_EQ(freed.Count(), 0u);
    EXPECT_TRUE(freed.IsMixed(0));
    EXPECT_FALSE(freed.AnyChanged());
}

}  // namespace
