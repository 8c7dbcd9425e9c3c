/*
 * Checks the clock bar against a wall clock that the test controls, once for each of the two
 * interface styles. The fixture installs a clock function that returns its own `now`, so a test
 * moves time by changing `now` and then advances the driver by one tick to let the bar notice.
 * Paint counts taken before and after show whether a repaint took place.
 */
#include "widgets/ClockBar.hpp"

#include "KeyBarFixture.hpp"
#include "units/DateText.hpp"

#include <gtest/gtest.h>

#include <ctime>

using namespace widgets;

namespace {

// A local calendar time as the wall clock's time point.
platform::SystemClockPoint Local(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value leaves it to mktime to decide whether daylight saving time applies on that
    // date.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

class ClockBarTest : public keytest::MainWindowFixture, public testing::WithParamInterface<int> {
protected:
    ClockBarTest() : MainWindowFixture(GetParam()) {}

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Two seconds before the new year: 3 seconds later it is 00:00:01 on 1 January 2027, so
        // the time and the date change together.
        now = Local(2026, 12, 31, 23, 59, 58);
        platform::SetWallClockForTest([this] { return now; });
    }
    void TearDown() override
    {
        bar.DestroyWindow();
        // The installed function captures this fixture, so it has to go before the fixture does.
        platform::SetWallClockForTest({});
        MainWindowFixture::TearDown();
    }

    platform::SystemClockPoint now;
    ClockBar bar;
};

TEST_P(ClockBarTest, MidnightChangesBothLinesWithinFiveSecondsWithOneRepaint)
{
    ASSERT_TRUE(bar.Create(&main));
    EXPECT_FALSE(bar.NormalRect().IsEmpty());
    EXPECT_EQ(bar.TimeText(), k6120::FormatHourMinute(23, 59));
    EXPECT_EQ(bar.DateText(), k6120::FormatDate(2026, 12, 31));
    const int paints = bar.PaintCount();

    now += std::chrono::seconds(3);
    driver.Advance(ClockBar::TICK_MS);
    EXPECT_EQ(bar.DateText(), k6120::FormatDate(2027, 1, 1));
    EXPECT_EQ(bar.TimeText(), k6120::FormatHourMinute(0, 0));
    EXPECT_EQ(bar.PaintCount(), paints + 1);

    // Same minute: nothing to paint.
    now += std::chrono::seconds(5);
    driver.Advance(ClockBar::TICK_MS);
    EXPECT_EQ(bar.PaintCount(), paints + 1);
}

TEST_P(ClockBarTest, RefreshRepaintsEvenWithoutChange)
{
    ASSERT_TRUE(bar.Create(&main));
    const int paints = bar.PaintCount();
    bar.Refresh();
    EXPECT_EQ(bar.PaintCount(), paints + 1);
}

INSTANTIATE_TEST_SUITE_P(Styles, ClockBarTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

}  // namespace
