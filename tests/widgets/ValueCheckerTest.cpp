/*
 * Exercises the limit checkers, the comparators that take their limit from another entry, and the
 * reading and writing of the entries themselves. An outcome travels one path: Refusal turns a
 * thrown ValueCheckerException into its message, Narrow turns that into plain text, and a table
 * row or literal holds the expected text. The entry tests build Field objects on the fixture's
 * main window and type raw text into them, so unreadable input can be tried as well. Comparators
 * get plain pointers to those entries, so the entries have to be declared first and outlive them.
 */
#include "widgets/ValueChecker.hpp"

#include "KeyBarFixture.hpp"
#include "units/Unit.hpp"
#include "utils/ReportError.hpp"
#include "widgets/ValueEntry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using widgets::ValueChecker;
using widgets::ValueCheckerCompound;
using widgets::ValueCheckerException;
using widgets::ValueCheckerHighLimitExcl;
using widgets::ValueCheckerLowLimitExcl;

namespace {

// A comparison such as NaN <= limit is false, so a checker that refuses on that condition would
// let NaN through. The table below demands a refusal from both limits, which means passing has to
// be the condition that is tested.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The refusal message of a check, none when the value passes.
template <class T>
std::optional<std::wstring> Refusal(ValueChecker<T>& checker, T value)
{
    // Catches the checker's own exception type alone. Anything else leaves the function and fails
    // the test instead of counting as a refusal.
    try {
        checker.Check(value);
    } catch (const ValueCheckerException& e) {
        return e.GetMessage();
    }
    return std::nullopt;
}

// Copies character by character, which is right for the ASCII messages used here. A passing check
// becomes "(passes)" and not an empty string, so it can't be mistaken for a refusal with an empty
// message, and a mismatch prints readably.
std::string Narrow(const std::optional<std::wstring>& text)
{
    return text ? std::string(text->begin(), text->end()) : std::string("(passes)");
}

TEST(ValueCheckerTest, LimitsRefuseWithTheirMessage)
{
    struct Case {
        const char* name;
        std::shared_ptr<ValueChecker<double>> checker;
        double value;
        std::optional<std::wstring> refusal;
    };
    // With no message the checker writes its own limit into the text; with one, the message stands
    // in place of the number.
    auto low = [](double limit, std::wstring message = {}) {
        return std::make_shared<ValueCheckerLowLimitExcl<double>>(limit, std::move(message));
    };
    auto high = [](double limit, std::wstring message = {}) {
        return std::make_shared<ValueCheckerHighLimitExcl<double>>(limit, std::move(message));
    };
    // Limits are exclusive and have no tolerance: the limit itself is refused, -0 counts as 0, and
    // the smallest positive double already passes. Numbers are written with three significant
    // digits but keep their whole integer part, so 1234.5678 becomes 1235 and not 1230. Small ones
    // get an exponent that is a multiple of three, so 0.00012 becomes 120e-06.
    const Case cases[] = {
        {"low 0 refuses 0", low(0), 0.0, L"must be greater than 0"},
        {"low 0 refuses -0", low(0), -0.0, L"must be greater than 0"},
        {"low 0 refuses NaN", low(0), NaN, L"must be greater than 0"},
        {"low 0 passes the smallest positive", low(0), std::numeric_limits<double>::denorm_min(), std::nullopt},
        {"low 2.5 names the limit", low(2.5), 2.5, L"must be greater than 2.5"},
        {"three significant digits", low(1234.5678), 1000, L"must be greater than 1235"},
        {"small limits with an exponent", low(0.00012), 0, L"must be greater than 120e-06"},
        {"the message replaces the number", low(1, L"Pd"), 0.5, L"must be greater than Pd"},
        {"high 10 refuses 10", high(10, L"Pd"), 10, L"must be less than Pd"},
        {"high 10 refuses NaN", high(10), NaN, L"must be less than 10"},
        {"high 10 passes 9.999", high(10), 9.999, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Narrow(Refusal(*c.checker, c.value)), Narrow(c.refusal));
    }
}

TEST(ValueCheckerTest, IntegerLimitIsWrittenAsAnInteger)
{
    ValueCheckerLowLimitExcl<std::int32_t> positive(0);
    EXPECT_EQ(Narrow(Refusal<std::int32_t>(positive, 0)), "must be greater than 0");
    EXPECT_EQ(Narrow(Refusal<std::int32_t>(positive, 1)), "(passes)");
    // The lowest 32-bit value shows that an integer limit is written with all its digits, not
    // rounded or given an exponent as a double would be.
    ValueCheckerLowLimitExcl<std::int32_t> least(std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(Narrow(Refusal<std::int32_t>(least, std::numeric_limits<std::int32_t>::min())),
              "must be greater than -2147483648");
}

// Counts its checks and deletions, passing or refusing as told.
struct Probe : ValueChecker<double> {
    // The parameters hide the members of the same name: log(log) binds the reference member to the
    // caller's vector, and name is moved out of the parameter. Use the members, not the
    // parameters, if a body is ever added.
    Probe(std::vector<std::string>& log, std::string name, bool refuse) : log(log), name(std::move(name)), refuse(refuse) {}
    ~Probe() override { log.push_back("delete " + name); }
    void Check(double) override
    {
        // Logged before the throw, so a refusing probe still leaves its trace.
        log.push_back("check " + name);
        if (refuse) {
            throw ValueCheckerException(L"refused by " + std::wstring(name.begin(), name.end()));
        }
    }
    // A reference, because the destructor writes to it too: the vector has to outlive the probe
    // and whatever owns the probe.
    std::vector<std::string>& log;
    std::string name;
    bool refuse;
};

TEST(ValueCheckerTest, CompoundStopsAtTheFirstRefusalAndDeletesItsCheckers)
{
    std::vector<std::string> log;
    {
        // The inner block ends the compound's life before the deletions are compared, while the
        // log declared outside it is still there to receive them.
        ValueCheckerCompound<double> compound;
        EXPECT_EQ(Narrow(Refusal<double>(compound, NaN)), "(passes)");  // empty: everything passes
        compound.Add(new Probe(log, "a", false));
        compound.Add(new Probe(log, "b", true));
        compound.Add(new Probe(log, "c", true));
        // A null checker is ignored: the count stays at 3 and the check below doesn't stumble over
        // it.
        compound.Add(nullptr);
        EXPECT_EQ(compound.Count(), 3);
        // The explicit <double> is needed because the literal 1 is an int and would contradict the
        // type deduced from the checker. Probe c would refuse as well, but b has already ended the
        // round, so c never appears in the log.
        EXPECT_EQ(Narrow(Refusal<double>(compound, 1)), "refused by b");
        EXPECT_EQ(log, (std::vector<std::string>{"check a", "check b"}));
        log.clear();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"delete a", "delete b", "delete c"}));

    // Two limits make a range: -5 fails at the lower one, while 100 passes that and is refused by
    // the upper one, whose limit is exclusive too.
    ValueCheckerCompound<double> range;
    range.Add(widgets::NewLowLimitExcl(0.0));
    range.Add(new ValueCheckerHighLimitExcl<double>(100));
    EXPECT_EQ(Narrow(Refusal<double>(range, -5)), "must be greater than 0");
    EXPECT_EQ(Narrow(Refusal<double>(range, 100)), "must be less than 100");
}

// ---- Comparators over value entries (no windows needed: only names, texts and units are read) ----

const k6120::Unit MM = k6120::UNIT_MM;
const k6120::Unit INCH = k6120::UNIT_IN;
// Can't be converted to or from the two length units, which the cases with an unrelated unit
// depend on.
const k6120::Unit G = k6120::UNIT_G;

// The entries of a form: the comparators read their names, texts and units.
class ValueEntryTest : public keytest::MainWindowFixture {
protected:
    ValueEntryTest() : MainWindowFixture(2) {}
};

// One entry created on the parent window and filled as if typed, without conversion or number
// formatting. The constructor uses EXPECT_TRUE because gtest's ASSERT macros return from the
// function and can't be used in a constructor; a failed Create is reported and construction goes
// on.
struct Field {
    Field(gui::Window& parent, const wchar_t* name, const k6120::Unit& unit, const wchar_t* text)
    {
        EXPECT_TRUE(entry.Create(&parent, {}, {}, {}, unit, name, nullptr, nullptr));
        entry.Number().SetValueText(text, false);
    }
    smart::ValueEntry<double> entry;
};

TEST_F(ValueEntryTest, LimitFollowsTheOtherEntryInTheOwnersUnit)
{
    struct Case {
        const char* name;
        k6120::Unit ownerUnit;
        k6120::Unit otherUnit;
        const wchar_t* otherText;
        double value;
        std::optional<std::wstring> refusal;
    };
    // The other entry's number is converted to the owner's unit and replaces the checker's own
    // limit of 0: 1 in becomes 25.4 mm, so 25.4 is refused and 25.5 passes. Where no limit can be
    // had, the check is skipped and doesn't fall back to 0, or -1e9 would be refused. An owner
    // without a unit takes the number unconverted, so the limit is 1.
    const Case cases[] = {
        {"same unit: 5 is not above 5", MM, MM, L"5", 5.0, L"must be greater than 5"},
        {"same unit: 5.1 passes", MM, MM, L"5", 5.1, std::nullopt},
        {"an inch limit for a millimetre field: 25.4 mm", MM, INCH, L"1", 25.4, L"must be greater than 25.4"},
        {"an inch limit for a millimetre field: 25.5 mm passes", MM, INCH, L"1", 25.5, std::nullopt},
        {"an empty other entry passes", MM, MM, L"", -1e9, std::nullopt},
        {"an unreadable other entry passes", MM, MM, L"-", -1e9, std::nullopt},
        {"an unrelated unit passes", MM, G, L"5", 0.0, std::nullopt},
        {"a unitless owner reads the number as typed", k6120::Unit(), INCH, L"1", 1.0, L"must be greater than 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field owner(main, L"Owner", c.ownerUnit, L"");
        Field other(main, L"Other", c.otherUnit, c.otherText);
        smart::ValueEntryComparator<double> comparator(&owner.entry, &other.entry,
                                                       new ValueCheckerLowLimitExcl<double>(0));
        EXPECT_EQ(Narrow(Refusal<double>(comparator, c.value)), Narrow(c.refusal));
    }
}

TEST_F(ValueEntryTest, SumAndDifferenceNameBothEntries)
{
    struct Case {
        const char* name;
        bool sum;
        const wchar_t* first;
        const wchar_t* second;
        double value;
        std::optional<std::wstring> refusal;
    };
    // The limit is computed from the numbers, but the message names the entries. 10 + 2 makes 12,
    // so 12.0 is refused and 12.5 passes. A sum leaves out an unreadable part and uses the other;
    // a difference can do without its second part but not its first. Taking a missing first part
    // as 0 would give the limit -4 and refuse -100, yet that case has to pass.
    const Case cases[] = {
        {"sum of both", true, L"10", L"2", 12.0, L"must be greater than \"d + D\""},
        {"sum of both passes above", true, L"10", L"2", 12.5, std::nullopt},
        {"sum with the second unreadable: the first alone", true, L"10", L"x", 10.0, L"must be greater than \"d + D\""},
        {"sum with the second unreadable passes 10.5", true, L"10", L"x", 10.5, std::nullopt},
        {"sum with the first unreadable: the second alone", true, L"", L"3", 3.0, L"must be greater than \"d + D\""},
        {"sum with neither readable passes", true, L"", L"", -1.0, std::nullopt},
        {"difference", false, L"10", L"4", 6.0, L"must be greater than \"d - D\""},
        {"difference passes above", false, L"10", L"4", 6.5, std::nullopt},
        {"difference with the second unreadable: the first alone", false, L"10", L"", 10.0,
         L"must be greater than \"d - D\""},
        {"difference with the first unreadable passes", false, L"", L"4", -100.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field owner(main, L"Owner", MM, L"");
        Field first(main, L"d", MM, c.first);
        Field second(main, L"D", MM, c.second);
        // Held by the base type so that one call below serves both kinds. Declared after the three
        // fields, it is destroyed before the entries it points to.
        std::unique_ptr<ValueChecker<double>> comparator;
        if (c.sum) {
            comparator = std::make_unique<smart::ValueEntryComparatorAdd<double>>(
                &owner.entry, &first.entry, &second.entry, new ValueCheckerLowLimitExcl<double>(0));
        } else {
            comparator = std::make_unique<smart::ValueEntryComparatorSub<double>>(
                &owner.entry, &first.entry, &second.entry, new ValueCheckerLowLimitExcl<double>(0));
        }
        EXPECT_EQ(Narrow(Refusal<double>(*comparator, c.value)), Narrow(c.refusal));
    }
}

TEST_F(ValueEntryTest, ComparatorInsideAnEntryFollowsLaterTyping)
{
    // The limit is read at every check, not when the comparator was made.
    Field inner(main, L"d", MM, L"");
    // Declared after inner because its checker points to inner's entry: locals are destroyed in
    // reverse order, so the entry pointed to goes last.
    Field outer(main, L"D", MM, L"");
    outer.entry.Number().AddChecker(
        new smart::ValueEntryComparator<double>(&outer.entry, &inner.entry, new ValueCheckerLowLimitExcl<double>(0)));
    outer.entry.Number().SetValueText(L"8", false);
    // The inner entry is still empty and gives no limit, so 8 passes. Once 9 is typed there, the
    // same unchanged 8 is refused.
    EXPECT_DOUBLE_EQ(outer.entry.GetValue(k6120::Unit(), true), 8.0);
    inner.entry.Number().SetValueText(L"9", false);
    EXPECT_THROW(outer.entry.GetValue(k6120::Unit(), true), ValueCheckerException);
    // Without the check the number is read all the same.
    EXPECT_DOUBLE_EQ(outer.entry.GetValue(k6120::Unit(), false), 8.0);
}

// ---- Reading and writing value entries ----

TEST_F(ValueEntryTest, LabelCarriesTheUnitSymbol)
{
    Field field(main, L"Ball diameter", MM, L"");
    EXPECT_EQ(field.entry.Number().GetLabel(), L"Ball diameter [mm]");
    // The short name takes the place of the name in the label alone; GetName still returns the
    // full one at the end of the test.
    field.entry.SetShortName(L"d");
    EXPECT_EQ(field.entry.Number().GetLabel(), L"d [mm]");
    // An empty unit removes the bracketed part of the label and also empties the unit field beside
    // the number.
    field.entry.SetUnit(k6120::Unit());
    EXPECT_EQ(field.entry.Number().GetLabel(), L"d");
    EXPECT_EQ(field.entry.UnitField().GetText(), L"");
    EXPECT_EQ(field.entry.GetName(), L"Ball diameter");
}

TEST_F(ValueEntryTest, ReadsAndWritesInAnyUnit)
{
    Field field(main, L"Length", MM, L"25.4");
    EXPECT_DOUBLE_EQ(field.entry.GetValue(k6120::Unit(), false), 25.4);  // as typed
    EXPECT_NEAR(field.entry.GetValue(INCH, false), 1.0, 1e-12);
    // Turning the checks off doesn't turn off conversion errors: with no way from one unit to the
    // other, the read throws and returns no number.
    EXPECT_THROW(field.entry.GetValue(G, false), std::exception);
    field.entry.Number().SetValueText(L"abc", false);
    EXPECT_THROW(field.entry.GetValue(k6120::Unit(), false), std::exception);
    EXPECT_THROW(field.entry.GetValueOrEdit(false), std::exception);

    // Three significant digits apply to what is written from here on: 2 in is 50.8 mm and gives
    // "50.8", while a plain 7 is padded to "7.00".
    field.entry.SetDigits(3);
    field.entry.SetValue(2.0, INCH);
    EXPECT_EQ(field.entry.GetText(), L"50.8");
    // NaN stands for "no value" and empties the text.
    field.entry.SetValue(NaN, INCH);
    EXPECT_EQ(field.entry.GetText(), L"");
    field.entry.SetValue(7.0, k6120::Unit());
    EXPECT_EQ(field.entry.GetText(), L"7.00");
    // The conversion fails before the text is touched, so the earlier "7.00" has to survive the
    // exception.
    EXPECT_THROW(field.entry.SetValue(1.0, G), std::exception);
    EXPECT_EQ(field.entry.GetText(), L"7.00");
    field.entry.Clear();
    EXPECT_EQ(field.entry.GetText(), L"");
}

TEST_F(ValueEntryTest, IntegerEntryConvertsThroughARealNumber)
{
    smart::ValueEntry<std::int32_t> count;
    EXPECT_TRUE(count.Create(&main, {}, {}, {}, MM, L"Teeth", nullptr, nullptr));
    // 2 in is 50.8 mm and is rounded to 51; cutting off the fraction, or converting with an
    // integer factor of 25, would give 50.
    count.SetValue(2, INCH);
    EXPECT_EQ(count.GetText(), L"51");  // 50.8 to the nearest integer
    EXPECT_EQ(count.GetValue(k6120::Unit(), false), 51);
    // Leading digits are enough: "12abc" reads as 12, whereas "abc" in the test above has none and
    // throws.
    count.Number().SetValueText(L"12abc", false);
    EXPECT_EQ(count.GetValue(k6120::Unit(), false), 12);
    // The braced type makes the template build a checker for the entry's own number type. 12 is
    // not above 20, so reading with checks throws.
    count.Number().AddChecker(widgets::NewLowLimitExcl(std::int32_t{20}));
    EXPECT_THROW(count.GetValue(k6120::Unit(), true), ValueCheckerException);
}

TEST_F(ValueEntryTest, CopyConvertedAndPropagateUnit)
{
    std::vector<std::wstring> shown;
    // The hook writes into the list above by reference, so the registration is declared after it
    // and is destroyed first.
    utils::HookRegistration box = utils::ErrorMessageBox().Register(
        [&](const std::wstring&, const std::wstring& text, int) { shown.push_back(text); });
    struct Case {
        const char* name;
        const wchar_t* sourceText;
        k6120::Unit targetUnit;
        const wchar_t* sourceAfter;
        const wchar_t* targetAfter;
        std::vector<std::wstring> boxes;
    };
    // A source that can't be read or is refused empties both entries, but just the refusal brings
    // up a box, its text led by the source's label. If the read succeeds and the conversion
    // doesn't, the target alone is emptied. In the first case 2 in arrives as 50.8 with the
    // target's three digits.
    const Case cases[] = {
        {"converted into the target's unit", L"2", MM, L"2", L"50.8", {}},
        {"an unreadable source clears both", L"?", MM, L"", L"", {}},
        {"a refused source clears both after its box", L"-1", MM, L"", L"", {L"Pitch [in]: must be greater than 0"}},
        {"a target in an unrelated unit is cleared", L"2", G, L"2", L"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook keeps appending, so boxes from the previous case would otherwise be counted in
        // this one.
        shown.clear();
        Field source(main, L"Pitch", INCH, c.sourceText);
        source.entry.Number().AddChecker(widgets::NewLowLimitExcl(0.0));
        // Starts with a text of its own, so that an empty target afterwards proves it was cleared
        // and not merely left alone.
        Field target(main, L"Pitch", c.targetUnit, L"old");
        target.entry.SetDigits(3);
        smart::CopyConverted(source.entry, target.entry);
        EXPECT_EQ(source.entry.GetText(), c.sourceAfter);
        EXPECT_EQ(target.entry.GetText(), c.targetAfter);
        EXPECT_EQ(shown, c.boxes);
    }

    Field empty(main, L"a", MM, L"");
    Field typed(main, L"b", MM, L"3");
    // The unit goes to entries without text. The one holding 3 keeps millimetres, since a new unit
    // would turn 3 mm into 3 in without changing the number. A null pointer in the list is
    // skipped.
    smart::PropagateUnit<double>(INCH, {&empty.entry, &typed.entry, nullptr});
    EXPECT_EQ(empty.entry.GetUnit(), INCH);
    EXPECT_EQ(typed.entry.GetUnit(), MM);
}

}  // namespace
