/*
 * Checks four dialogs: the properties of a recording, the WAV export, the run-up globals and the
 * date and time. Several tests are tables whose cases each build a fresh dialog, let Run play the
 * steps, and compare the texts read inside the loop and the settings left in the dialog. Steps
 * capture locals by reference, and they read row texts before the key that ends the dialog.
 * DateTimeTest also registers a clock setter that records each time it is given, because the clock
 * is set by a separate SetTime call after the dialog has closed.
 */
#include "AppDialogsFixture.hpp"
#include "TestPaths.hpp"
#include "dialogs/CDateTimeDialog.hpp"
#include "dialogs/RecPropertiesDlg.hpp"
#include "dialogs/RunupGlobalsDlg.hpp"
#include "dialogs/WavExportDlg.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/DateText.hpp"
#include "units/UserUnits.hpp"
#include "utils/Hook.hpp"

#include <filesystem>
#include <optional>

// The record properties view, the WAV export, run-up globals and date-and-time dialogs.

namespace {

using appdlgtest::Steps;

// Uses the base's default interface style; DateTimeOldStyleTest at the end asks for style 1 by
// number.
class RecordAndGlobalsDialogsTest : public appdlgtest::AppDialogsFixture {};

// ---- record properties ----------------------------------------------------------------------

constexpr std::uint64_t SECOND = 10'000'000ULL;

// startTime is in the ticks that SystemTimeToFileTime gives, 10,000,000 to a second, and 0 stands
// for no start time. AC inputs 1 and 3, DC input 2 and the speed are on, so the AC and the DC rows
// each have both states.
k6120::RecordHeader Header(std::uint64_t startTime)
{
    k6120::RecordHeader h;
    h.info.format.sampleRate = 65536;
    h.info.format.acEnabled = {1, 0, 1, 0};
    h.info.format.dcEnabled = {0, 1, 0, 0};
    h.info.format.speedEnabled = 1;
    h.info.startTime = startTime;
    return h;
}

TEST_F(RecordAndGlobalsDialogsTest, RecordPropertiesRows)
{
    platform::SystemTime start;
    start.wYear = 2024;
    start.wMonth = 3;
    start.wDay = 5;
    start.wHour = 14;
    start.wMinute = 7;
    start.wSecond = 9;
    platform::FileTime ft;
    ASSERT_TRUE(platform::SystemTimeToFileTime(start, ft));
    const auto& r = texts::RecordDlg;
    struct Case {
        const char* name;
        std::uint64_t startTime;
        std::uint64_t length;
        std::int32_t lost;
        std::vector<std::wstring> labels;  // empty: not checked
    };
    // In the order of the rows: four AC inputs, four DC inputs, then the speed. The indices 0, 1
    // and 5 used further down are AC 1, AC 2 and DC 2.
    const std::vector<std::wstring> channels = {
        k6120::GetAcChannelLabel(0, 0), k6120::GetAcChannelLabel(1, 0), k6120::GetAcChannelLabel(2, 0),
        k6120::GetAcChannelLabel(3, 0), k6120::GetDcChannelLabel(0, 0), k6120::GetDcChannelLabel(1, 0),
        k6120::GetDcChannelLabel(2, 0), k6120::GetDcChannelLabel(3, 0), texts::Common.Speed};
    // Puts the head rows before the nine channel rows and the optional tail after them. The last
    // case thus expects 4 + 9 + 1 = 14 rows, the one without a start time 2 + 9 = 11.
    auto with = [&](std::vector<std::wstring> head, std::optional<std::wstring> tail) {
        head.insert(head.end(), channels.begin(), channels.end());
        if (tail) {
            head.push_back(*tail);
        }
        return head;
    };
    const std::wstring sampling = texts::MeasDlg.SamplingFreq + L" [" + k6120::GetFrequencyUnitText() + L"]";
    // With length 0 neither the date nor the lost trigger is shown. 90 seconds are 00:01:30, and
    // 3725 seconds are 3600 + 120 + 5, so 01:02:05; that length has a part in every field, so none
    // can be dropped unnoticed.
    const Case cases[] = {
        {"length 0 shows only No Data", ft.ticks, 0, 1, {r.NoData}},
        {"no start time: no date and time", 0, 90 * SECOND, 0, with({sampling, r.Length}, std::nullopt)},
        {"start time and lost triggers", ft.ticks, 3725 * SECOND, 1, with({sampling, r.Date, r.Time, r.Length}, r.TrigsLost)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetRecord takes the address, so the header is declared before the dialog and outlives
        // it.
        const k6120::RecordHeader header = Header(c.startTime);
        RecPropertiesDlg dlg;
        dlg.SetRecord(&header, c.length, c.lost);
        std::vector<std::wstring> labels;
        std::wstring date, time, length, ac1, ac2, dc2, speed, range;
        int selected = 0;
        const std::string png = (std::filesystem::path(KM7_BINARY_DIR) / "recproperties.png").string();
        // A view has nothing to store, so its result is false even after Return. Down and Left
        // must leave the loop running, which the last step but one checks before Return ends it.
        EXPECT_FALSE(Run(dlg, {[&] {
                                   labels = Labels(dlg);
                                   selected = dlg.GetSelectedIndex();
                                   auto at = [&](const std::wstring& label) {
                                       for (int i = 0; i < dlg.GetCellCount(); ++i) {
                                           if (dlg.GetRow(i)->Label() == label) {
                                               return dlg.GetRowValueText(i);
                                           }
                                       }
                                       return std::wstring(L"<none>");
                                   };
                                   date = at(r.Date);
                                   time = at(r.Time);
                                   length = at(r.Length);
                                   ac1 = at(channels[0]);
                                   ac2 = at(channels[1]);
                                   dc2 = at(channels[5]);
                                   speed = at(texts::Common.Speed);
                                   // In the No Data case row 0 is not the sampling frequency, so
                                   // its unit is not read.
                                   if (dlg.GetCellCount() > 1) {
                                       range = dlg.GetRow(0)->Unit();
                                   }
                               },
                               Shot(dlg, png), Key(gui::VK_DOWN), Key(gui::VK_LEFT),
                               [&] { EXPECT_TRUE(dlg.InModalLoop()) << "Down and Left do nothing"; },
                               Key(gui::VK_RETURN)},
                         true));
        EXPECT_EQ(labels, c.labels);
        EXPECT_LT(selected, 0);
        if (c.length == 0) {
            continue;
        }
        EXPECT_EQ(length, c.length == 90 * SECOND ? L"00:01:30" : L"01:02:05");
        if (c.startTime != 0) {
            EXPECT_EQ(date, k6120::FormatDate(2024, 3, 5));
            EXPECT_EQ(time, L"14:07:09");
        }
        EXPECT_EQ(ac1, texts::Common.on + L"/mV / g");
        EXPECT_EQ(ac2, texts::Common.off);
        // rfind with position 0 finds the text only at the very start, so this and the range check
        // compare beginnings and leave the rest of the text open.
        EXPECT_EQ(dc2.rfind(texts::Common.on + L"/", 0), 0u) << appdlgtest::Narrow(dc2);
        EXPECT_EQ(speed, texts::Common.on);
        EXPECT_EQ(range.rfind(texts::RecordDlg.FrequencyRange + L"=", 0), 0u) << appdlgtest::Narrow(range);
    }
}

// ---- WAV export -----------------------------------------------------------------------------

TEST_F(RecordAndGlobalsDialogsTest, WavExportRangeIsRefusedOutsideItsLimits)
{
    // comparison and limit are the parts of the message that must stand side by side; mode and
    // value are what the range must hold after the dialog is saved, whether the typed value was
    // refused or not.
    struct Case {
        const char* name;
        std::wstring typed;
        bool error;
        std::wstring comparison;
        std::wstring limit;
        std::int32_t mode;
        double value;
    };
    // Both limits belong to the range: 0.1 and 12 are stored as fixed values. After a refusal the
    // range keeps its automatic mode and 3.0, a number that no case types, so a partly stored
    // entry would show.
    const Case cases[] = {
        {"0.05 is below 0.1", L"0.05", true, texts::Messages.MustBeGreaterOrEq, L"0.1", WavExportDlg::RANGE_AUTO, 3.0},
        {"12.5 is above 12", L"12.5", true, texts::Messages.MustBeLessOrEq, L"12", WavExportDlg::RANGE_AUTO, 3.0},
        {"text is 0", L"x", true, texts::Messages.MustBeGreaterOrEq, L"0.1", WavExportDlg::RANGE_AUTO, 3.0},
        {"12 is taken", L"12", false, {}, {}, WavExportDlg::RANGE_FIXED, 12.0},
        {"0.1 is taken", L"0.1", false, {}, {}, WavExportDlg::RANGE_FIXED, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavExportDlg dlg;
        dlg.range = {WavExportDlg::RANGE_AUTO, 0, 3.0};
        dlg.factors = {1.0};
        std::wstring heading, message;
        // The Box step runs in every case and leaves heading empty when no box is open, so the
        // heading tells afterwards whether the value was refused. Left then saves the dialog in
        // either case.
        EXPECT_TRUE(Run(dlg, Join({ChooseAndType(dlg, WavExportDlg::ROW_RANGE, texts::MeasDlg.user, c.typed),
                                   {Box(heading, message), Key(gui::VK_LEFT)}})));
        EXPECT_EQ(dlg.range.mode, c.mode);
        EXPECT_DOUBLE_EQ(dlg.range.value, c.value);
        if (c.error) {
            EXPECT_EQ(heading, texts::Messages.Error);
            const std::wstring label = texts::Recorder.Range + L" [V]";
            EXPECT_NE(message.find(label), std::wstring::npos) << appdlgtest::Narrow(message);
            EXPECT_NE(message.find(c.comparison + L" " + c.limit), std::wstring::npos) << appdlgtest::Narrow(message);
        } else {
            EXPECT_TRUE(heading.empty()) << appdlgtest::Narrow(message);
        }
    }
}

TEST_F(RecordAndGlobalsDialogsTest, WavExportRowsFactorsAndTheMaxChoice)
{
    WavExportDlg dlg;
    dlg.range = {WavExportDlg::RANGE_FIXED, 0, 3.0};
    dlg.factors = {1.0, 1.0, 0.5, 1.0};
    std::vector<std::wstring> labels, rangeItems;
    std::wstring rangeShown, factorShown;
    int preselected = -1;
    const std::string png = (std::filesystem::path(KM7_BINARY_DIR) / "wavexport.png").string();
    // ROW_FACTOR + 2 is the row of the third factor, 0.5 at the start. Typing -2 stores 2.0: the
    // sign is dropped.
    EXPECT_TRUE(Run(dlg, Join({{[&] { labels = Labels(dlg); }, Shot(dlg, png)},
                               ChooseAndType(dlg, WavExportDlg::ROW_FACTOR + 2, texts::MeasDlg.user, L"-2"),
                               {[&] { factorShown = ValueOf(dlg, WavExportDlg::ROW_FACTOR + 2); },
                                SelectRow(dlg, WavExportDlg::ROW_RANGE), Key(gui::VK_RIGHT),
                                [&] {
                                    rangeItems = ChoiceTexts(dlg);
                                    preselected = dlg.GetChoiceList()->GetSelectedIndex();
                                },
                                PickItem(dlg, texts::Recorder.RangeMax),
                                [&] { rangeShown = ValueOf(dlg, WavExportDlg::ROW_RANGE); }, Key(gui::VK_LEFT)}})));
    EXPECT_EQ(labels, (std::vector<std::wstring>{texts::MenuSensors.Ac + L"1", texts::MenuSensors.Ac + L"2",
                                                 texts::MenuSensors.Ac + L"3", texts::MenuSensors.Ac + L"4",
                                                 texts::MenuSensors.TachoExternal, texts::Recorder.Mixer,
                                                 texts::Recorder.Range + L" [V]"}));
    EXPECT_DOUBLE_EQ(dlg.factors[2], 2.0);
    EXPECT_EQ(factorShown, L"2");
    EXPECT_EQ(rangeItems, (std::vector<std::wstring>{L"1.5", texts::Recorder.RangeMax, texts::Recorder.RangeAuto,
                                                     texts::MeasDlg.user}));
    // A fixed 3 V is none of the offered values: the type-a-value item stands selected.
    EXPECT_EQ(preselected, 3);
    EXPECT_EQ(dlg.range.mode, WavExportDlg::RANGE_MAX);
    // Choosing the maximum replaces the fixed 3.0 by 1.5, the value the list offers first, and the
    // row then shows the name of the choice instead of a number.
    EXPECT_DOUBLE_EQ(dlg.range.value, 1.5);
    EXPECT_EQ(rangeShown, texts::Recorder.RangeMax);
}

// ---- run-up globals -------------------------------------------------------------------------

TEST_F(RecordAndGlobalsDialogsTest, RunupGlobalsTypedValues)
{
    // error says whether a box appears, which is not the same as the value being rejected; stored
    // looks at the setting itself and shown at the row's text.
    struct Case {
        const char* name;
        int row;
        std::wstring item;  // type-a-value item to pick first; empty for a text row
        std::wstring typed;
        bool error;
        std::wstring shown;
        std::function<bool(const Tools::RunupGlobals&)> stored;
    };
    const auto& t = texts::RunupGlobals;
    const std::wstring user = texts::MeasDlg.user;
    // A memory size above 10000 is cut to 10000 and reported, and -5 ends the same way; 0 becomes
    // 1 without a box. A negative length is reported and the old 7 stays, while a trend length of
    // -30 becomes 30 without a box. Zero is valid for both lengths and is shown as a name.
    const Case cases[] = {
        {"memory 0 stores 1", RunupGlobalsDlg::ROW_MEMORY, {}, L"0", false, L"1",
         [](const Tools::RunupGlobals& s) { return s.maxMemorySize == 1; }},
        {"memory 20000 stores 10000", RunupGlobalsDlg::ROW_MEMORY, {}, L"20000", true, L"10000",
         [](const Tools::RunupGlobals& s) { return s.maxMemorySize == 10000; }},
        {"memory -5 counts as too large", RunupGlobalsDlg::ROW_MEMORY, {}, L"-5", true, L"10000",
         [](const Tools::RunupGlobals& s) { return s.maxMemorySize == 10000; }},
        {"memory 10000 is taken", RunupGlobalsDlg::ROW_MEMORY, {}, L"10000", false, L"10000",
         [](const Tools::RunupGlobals& s) { return s.maxMemorySize == 10000; }},
        {"length as typed", RunupGlobalsDlg::ROW_LENGTH, user, L"12", false, L"12",
         [](const Tools::RunupGlobals& s) { return s.length == 12; }},
        {"length 0 is undef", RunupGlobalsDlg::ROW_LENGTH, user, L"0", false, t.LengthUndef,
         [](const Tools::RunupGlobals& s) { return s.length == 0; }},
        {"a negative length is refused", RunupGlobalsDlg::ROW_LENGTH, user, L"-4", true, L"7",
         [](const Tools::RunupGlobals& s) { return s.length == 7; }},
        {"trend length is made positive", RunupGlobalsDlg::ROW_TREND_LENGTH, user, L"-30", false, L"30",
         [](const Tools::RunupGlobals& s) { return s.onlineTrendMinutes == 30; }},
        {"trend length 0 is auto", RunupGlobalsDlg::ROW_TREND_LENGTH, user, L"0", false, t.TrendLengthMinutesAuto,
         [](const Tools::RunupGlobals& s) { return s.onlineTrendMinutes == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tools::RunupGlobals s;
        // 7 is what a refused length must fall back to, and 5 differs from every expected trend
        // length.
        s.length = 7;
        s.onlineTrendMinutes = 5;
        RunupGlobalsDlg dlg;
        dlg.SetSettings(s);
        std::wstring heading, message, shown;
        // A text row opens its entry directly; the lengths first show a list, in which the item
        // for a typed value has to be picked.
        const Steps entry = c.item.empty() ? TypeInto(dlg, c.row, c.typed) : ChooseAndType(dlg, c.row, c.item, c.typed);
        EXPECT_TRUE(Run(dlg, Join({entry, {Box(heading, message), [&] { shown = ValueOf(dlg, c.row); }, Key(gui::VK_LEFT)}})));
        EXPECT_EQ(!heading.empty(), c.error) << appdlgtest::Narrow(message);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(c.stored(dlg.GetSettings()));
    }
}

TEST_F(RecordAndGlobalsDialogsTest, RunupGlobalsLengthLabelFollowsTheTimeUnit)
{
    Tools::RunupGlobals s;
    s.timeUnit = 0;
    RunupGlobalsDlg dlg;
    dlg.SetSettings(s);
    std::wstring before, after, trend;
    EXPECT_TRUE(Run(dlg, Join({{[&] {
                                    before = dlg.GetRow(IndexOf(dlg, RunupGlobalsDlg::ROW_LENGTH))->Label();
                                    trend = ValueOf(dlg, RunupGlobalsDlg::ROW_TREND_LENGTH);
                                }},
                               Choose(dlg, RunupGlobalsDlg::ROW_TIME_UNIT, texts::RunupGlobalsTimeUnits.hours),
                               Choose(dlg, RunupGlobalsDlg::ROW_TREND_AXIS, texts::RunupGlobals.TrendTimeAxisRealTime),
                               {[&] { after = dlg.GetRow(IndexOf(dlg, RunupGlobalsDlg::ROW_LENGTH))->Label(); },
                                Key(gui::VK_LEFT)}})));
    // Unit 0 is days and 1 is hours. The label is built again once the unit changes, while the
    // dialog is still open.
    EXPECT_EQ(before, texts::RunupGlobals.Length + L"[" + texts::RunupGlobalsTimeUnits.days + L"]");
    EXPECT_EQ(after, texts::RunupGlobals.Length + L"[" + texts::RunupGlobalsTimeUnits.hours + L"]");
    EXPECT_EQ(trend, texts::RunupGlobals.TrendLengthMinutesAuto);
    EXPECT_EQ(dlg.GetSettings().timeUnit, 1);
    EXPECT_EQ(dlg.GetSettings().trendAxe, 1);
}

// ---- date and time --------------------------------------------------------------------------

platform::SystemTime At(int y, int mo, int d, int h, int mi, int s = 0)
{
    platform::SystemTime t;
    t.wYear = static_cast<std::uint16_t>(y);
    t.wMonth = static_cast<std::uint16_t>(mo);
    t.wDay = static_cast<std::uint16_t>(d);
    t.wHour = static_cast<std::uint16_t>(h);
    t.wMinute = static_cast<std::uint16_t>(mi);
    t.wSecond = static_cast<std::uint16_t>(s);
    return t;
}

class DateTimeTest : public RecordAndGlobalsDialogsTest {
protected:
    void SetUp() override
    {
        RecordAndGlobalsDialogsTest::SetUp();
        // The setter captures this and returns setterResult to the dialog: 0 stands for success,
        // and a test sets 1 to have the change refused.
        m_setter = CDateTimeDialog::ClockSetter().Register([this](const platform::SystemTime& t) {
            setTimes.push_back(t);
            return setterResult;
        });
    }
    void TearDown() override
    {
        // Released first, because the setter refers to this fixture and must not be called once
        // the base has been taken down.
        m_setter.Reset();
        RecordAndGlobalsDialogsTest::TearDown();
    }
    std::vector<platform::SystemTime> setTimes;
    int setterResult = 0;

private:
    utils::HookRegistration m_setter;
};

TEST_F(DateTimeTest, TypedDatesAndTimesAreKeptValid)
{
    struct Case {
        const char* name;
        platform::SystemTime start;
        int row;
        std::wstring typed;
        platform::SystemTime expected;
    };
    using D = CDateTimeDialog;
    // A day beyond the month's end is cut to the last day: 2024 is a leap year and 2100 is not,
    // being divisible by 100 but not by 400. A shorter month does the same to the day, so January
    // 31 becomes February 29 in 2024. Minutes, seconds and hours are cut to 59 and 23, but month
    // 13 brings the old month back instead of December.
    const Case cases[] = {
        {"April 31 becomes 30", At(2024, 4, 2, 10, 0), D::ROW_DAY, L"31", At(2024, 4, 30, 10, 0)},
        {"February 29 2023 becomes 28", At(2023, 2, 1, 10, 0), D::ROW_DAY, L"29", At(2023, 2, 28, 10, 0)},
        {"February 29 2024 stays", At(2024, 2, 1, 10, 0), D::ROW_DAY, L"29", At(2024, 2, 29, 10, 0)},
        {"February 29 2100 becomes 28", At(2100, 2, 1, 10, 0), D::ROW_DAY, L"29", At(2100, 2, 28, 10, 0)},
        {"day 0 becomes 1", At(2024, 5, 9, 10, 0), D::ROW_DAY, L"0", At(2024, 5, 1, 10, 0)},
        {"month 13 restores the month", At(2024, 5, 9, 10, 0), D::ROW_MONTH, L"13", At(2024, 5, 9, 10, 0)},
        {"a shorter month shortens the day", At(2024, 1, 31, 10, 0), D::ROW_MONTH, L"2", At(2024, 2, 29, 10, 0)},
        {"minute 75 becomes 59", At(2024, 5, 9, 10, 0), D::ROW_MINUTE, L"75", At(2024, 5, 9, 10, 59)},
        {"second 60 becomes 59", At(2024, 5, 9, 10, 0), D::ROW_SECOND, L"60", At(2024, 5, 9, 10, 0, 59)},
        {"hour 24 becomes 23", At(2024, 5, 9, 10, 0), D::ROW_HOUR, L"24", At(2024, 5, 9, 23, 0)},
        {"the year as typed", At(2024, 5, 9, 10, 0), D::ROW_YEAR, L"2031", At(2031, 5, 9, 10, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globals.dateFormat = 0;
        CDateTimeDialog dlg;
        dlg.SetSettings(globals);
        // Set by hand so that the result does not depend on the time at which the test runs.
        dlg.SetShownTime(c.start);
        EXPECT_TRUE(Run(dlg, Join({TypeInto(dlg, c.row, c.typed), {Key(gui::VK_LEFT)}})));
        EXPECT_EQ(dlg.GetTime(), c.expected);
    }
}

TEST_F(DateTimeTest, TwelveHourFormShowsAndSetsTheRightHour)
{
    struct Case {
        const char* name;
        platform::SystemTime start;
        std::wstring hourShown;
        std::wstring pmShown;
        std::wstring typedHour;   // empty: none
        int setHour;
    };
    // 12 counts as hour 0 of its half day, and p.m. adds 12: 12 a.m. is 0, 12 p.m. is 0 + 12 = 12
    // and 06 p.m. is 6 + 12 = 18. Typed hours are kept within 1 to 12, so 13 becomes 12, and as
    // the start at 15:00 is p.m. the hour set is 12, not 24.
    const Case cases[] = {
        {"00:30 is 12 a.m. and set back as 00:30", At(2024, 5, 9, 0, 30), L"12", L"a.m.", {}, 0},
        {"12:30 is 12 p.m.", At(2024, 5, 9, 12, 30), L"12", L"p.m.", {}, 12},
        {"18:05 is 06 p.m.", At(2024, 5, 9, 18, 5), L"06", L"p.m.", {}, 18},
        {"typed 0 stores 1 (a.m.)", At(2024, 5, 9, 9, 0), L"01", L"a.m.", L"0", 1},
        {"typed 13 stores 12 (p.m.)", At(2024, 5, 9, 15, 0), L"12", L"p.m.", L"13", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // setTimes belongs to the fixture and outlives a case; without this the count below would
        // grow with each one.
        setTimes.clear();
        globals.dateFormat = 2;
        CDateTimeDialog dlg;
        dlg.SetSettings(globals);
        dlg.SetShownTime(c.start);
        std::wstring hour, pm;
        Steps steps;
        // Without a typed hour the dialog is only shown and saved, which tests the way from 24 to
        // 12 hours and back.
        if (!c.typedHour.empty()) {
            steps = TypeInto(dlg, CDateTimeDialog::ROW_HOUR, c.typedHour);
        }
        steps.push_back([&] {
            hour = ValueOf(dlg, CDateTimeDialog::ROW_HOUR);
            pm = ValueOf(dlg, CDateTimeDialog::ROW_PM);
        });
        steps.push_back(Key(gui::VK_LEFT));
        ASSERT_TRUE(Run(dlg, steps));
        EXPECT_EQ(hour, c.hourShown);
        EXPECT_EQ(pm, c.pmShown);
        // The dialog has closed, but no clock is set until this call.
        EXPECT_TRUE(dlg.SetTime());
        ASSERT_EQ(setTimes.size(), 1u);
        EXPECT_EQ(setTimes[0].wHour, c.setHour);
        EXPECT_EQ(setTimes[0].wMinute, c.start.wMinute);
    }
}

TEST_F(DateTimeTest, ChangingTheFormatConvertsTheHourBothWays)
{
    globals.dateFormat = 2;
    CDateTimeDialog dlg;
    dlg.SetSettings(globals);
    // 18:00 is shown as 06 p.m. in format 2, becomes 18 in format 0 and has to return to 06 p.m.;
    // a lost half of the day would give 06 a.m. instead.
    dlg.SetShownTime(At(2024, 5, 9, 18, 0));
    std::wstring hour24, hour12, pm;
    std::vector<std::wstring> labels24;
    const std::string png = (std::filesystem::path(KM7_BINARY_DIR) / "datetime.png").string();
    EXPECT_TRUE(Run(dlg, Join({{Shot(dlg, png)},
                               Choose(dlg, CDateTimeDialog::ROW_DATE_FORMAT, CDateTimeDialog::DateFormatText(0)),
                               {[&] {
                                   hour24 = ValueOf(dlg, CDateTimeDialog::ROW_HOUR);
                                   labels24 = Labels(dlg);
                               }},
                               Choose(dlg, CDateTimeDialog::ROW_DATE_FORMAT, CDateTimeDialog::DateFormatText(2)),
                               {[&] {
                                   hour12 = ValueOf(dlg, CDateTimeDialog::ROW_HOUR);
                                   pm = ValueOf(dlg, CDateTimeDialog::ROW_PM);
                               },
                                Key(gui::VK_LEFT)}})));
    EXPECT_EQ(hour24, L"18");
    EXPECT_EQ(labels24.size(), 7u) << "no a.m./p.m. row in the 24-hour form";
    EXPECT_EQ(hour12, L"06");
    EXPECT_EQ(pm, L"p.m.");
}

TEST_F(DateTimeTest, ARefusedClockChangeIsShownAndTheFormatIsStoredAllTheSame)
{
    globals.dateFormat = 0;
    setterResult = 1;
    CDateTimeDialog dlg;
    dlg.SetSettings(globals);
    dlg.SetShownTime(At(2024, 5, 9, 18, 0));
    EXPECT_TRUE(Run(dlg, Join({Choose(dlg, CDateTimeDialog::ROW_DATE_FORMAT, CDateTimeDialog::DateFormatText(1)),
                               {Key(gui::VK_LEFT)}})));
    EXPECT_EQ(globals.dateFormat, 0) << "nothing is stored before SetTime";
    std::wstring heading, message;
    bool result = true;
    // SetTime opens the box after the dialog's own loop has ended, so the step is queued with
    // Script directly and not through Run.
    Script({Box(heading, message)});
    result = dlg.SetTime();
    EXPECT_TRUE(ScriptDone());
    EXPECT_FALSE(result);
    EXPECT_EQ(heading, texts::Messages.Error);
    EXPECT_NE(message.find(L"1"), std::wstring::npos);
    EXPECT_EQ(globals.dateFormat, 1);
    ASSERT_EQ(setTimes.size(), 1u);
    EXPECT_EQ(setTimes[0], At(2024, 5, 9, 18, 0));
}

TEST_F(DateTimeTest, NewInterfaceStyleBeginsWithTheDateFormat)
{
    globals.dateFormat = 1;
    CDateTimeDialog dlg;
    dlg.SetSettings(globals);
    std::vector<std::wstring> labels;
    std::wstring format;
    Run(dlg, {[&] {
                  labels = Labels(dlg);
                  format = ValueOf(dlg, CDateTimeDialog::ROW_DATE_FORMAT);
              },
              Key(gui::VK_ESCAPE)});
    const auto& t = texts::DateTimeDlg;
    EXPECT_EQ(labels, (std::vector<std::wstring>{texts::GlobalDlg.DateFormat, t.Year, t.Month, t.Day, t.Hour, t.Minute,
                                                 t.Second}));
    // Format 1 puts the year first; the row shows the pattern built from the short names, not a
    // sample date.
    EXPECT_EQ(format, texts::DateFormat.YearShortcut + L"/" + texts::DateFormat.MonthShortcut + L"/" +
                          texts::DateFormat.DayShortcut);
    EXPECT_TRUE(setTimes.empty()) << "a cancelled dialog sets no clock";
}

// Derives from the base directly and registers no clock setter, so a SetTime call in its tests
// would not be recorded in setTimes.
class DateTimeOldStyleTest : public appdlgtest::AppDialogsFixture {
protected:
    DateTimeOldStyleTest() : AppDialogsFixture(1) {}
};

TEST_F(DateTimeOldStyleTest, HasNoDateFormatRow)
{
    CDateTimeDialog dlg;
    dlg.SetSettings(globals);
    std::vector<std::wstring> labels;
    Run(dlg, {[&] { labels = Labels(dlg); }, Key(gui::VK_ESCAPE)});
    // Year to second, without a format row. ASSERT, because front() below is undefined on an empty
    // vector.
    ASSERT_EQ(labels.size(), 6u);
    EXPECT_EQ(labels.front(), texts::DateTimeDlg.Year);
}

}  // namespace
