#include "platform/Clock.hpp"
#include "platform/Event.hpp"
#include "platform/NumberParse.hpp"

#include <gtest/gtest.h>

#include "platform/Format.hpp"

#include <array>
#include <thread>

using namespace platform;

TEST(ClockTest, TickElapsedSurvivesTheWrap)
{
    const Tick before = 0xFFFFFF00u;
    const Tick after = 0x00000010u;
    EXPECT_EQ(TickElapsed(after, before), 0x110u);
    EXPECT_TRUE(TickElapsed(after, before) < 1000u);
}

TEST(ClockTest, TickSourceCanBeDriven)
{
    Tick now = 5;
    SetTickSourceForTest([&] { return now; });
    EXPECT_EQ(GetTickCount(), 5u);
    now = 0xFFFFFFFFu;
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
    SetTickSourceForTest({});
}

TEST(ClockTest, FileTimeCalendarConversionsTable)
{
    struct Case {
        std::uint64_t ticks;
        SystemTime st;
    };
    const Case cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},
        // 2000-02-29 12:34:56.789, a Tuesday.
        {125963012967890000ULL, {2000, 2, 2, 29, 12, 34, 56, 789}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(FileTimeToSystemTime(FileTime{c.ticks}), c.st);
        FileTime back;
        ASSERT_TRUE(SystemTimeToFileTime(c.st, back));
        EXPECT_EQ(back.ticks, c.ticks);
    }
    FileTime out;
    EXPECT_FALSE(SystemTimeToFileTime(SystemTime{2001, 2, 0, 29, 0, 0, 0, 0}, out));
    EXPECT_FALSE(SystemTimeToFileTime(SystemTime{1600, 1, 0, 1, 0, 0, 0, 0}, out));
}

TEST(ClockTest, UnixAndFileTimeAgree)
{
    const auto point = std::chrono::system_clock::from_time_t(1700000000);
    const FileTime ft = FileTimeFromUnix(point);
    EXPECT_EQ(ft.ticks, (1700000000ULL + FILETIME_UNIX_EPOCH_SECONDS) * FILETIME_TICKS_PER_SECOND);
    EXPECT_EQ(UnixFromFileTime(ft), point);
    EXPECT_EQ(FileTime::FromParts(ft.Low(), ft.High()), ft);
}

TEST(ClockTest, LocalTimeRoundTrip)
{
    const FileTime utc = FileTimeFromUnix(std::chrono::system_clock::from_time_t(1700000000));
    EXPECT_EQ(LocalFileTimeToFileTime(FileTimeToLocalFileTime(utc)), utc);
}

TEST(EventTest, ManualResetStaysSetAutoResetIsTaken)
{
    Event manual(true, false);
    EXPECT_FALSE(manual.Wait(0));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));

    Event automatic(false, true);
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0));
}

TEST(EventTest, WaitWakesWhenAnotherThreadSets)
{
    Event e(true, false);
    std::thread t([&] { e.Set(); });
    EXPECT_TRUE(e.Wait(10000));
    t.join();
}

TEST(EventTest, WaitAnyReturnsTheSetEvent)
{
    Event a(true, false);
    Event b(false, false);
    std::array<Event*, 2> both{&a, &b};
    EXPECT_EQ(Event::WaitAny(both, 0), -1);
    std::thread t([&] { b.Set(); });
    EXPECT_EQ(Event::WaitAny(both, 10000), 1);
    t.join();
    EXPECT_FALSE(b.IsSet());  // auto-reset: taken by the wait
    a.Set();
    EXPECT_EQ(Event::WaitAny(both, 0), 0);
}

TEST(NumberParseTest, PrefixRulesTable)
{
    struct Case {
        const wchar_t* text;
        bool ok;
        double value;
        size_t consumed;
    };
    const Case cases[] = {
        {L"  12.5abc", true, 12.5, 6}, {L"-1e3", true, -1000, 4}, {L"+.5", true, 0.5, 3},
        {L"abc", false, 0, 0},         {L"", false, 0, 0},        {L"1e", true, 1, 1},
        {L"\u00e9", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::FormatNarrow("%ls", c.text));
        size_t used = 0;
        auto v = ParseDoublePrefix(std::wstring_view(c.text), &used);
        EXPECT_EQ(v.has_value(), c.ok);
        if (v) {
            EXPECT_DOUBLE_EQ(*v, c.value);
            EXPECT_EQ(used, c.consumed);
        }
    }
    EXPECT_FALSE(ParseDoubleExact(L"1.5x").has_value());
    EXPECT_EQ(*ParseDoubleExact(L" 1.5 "), 1.5);
    bool range = false;
    EXPECT_TRUE(ParseInt64Prefix(std::wstring_view(L"99999999999999999999"), nullptr, &range).has_value());
    EXPECT_TRUE(range);
    EXPECT_FALSE(ParseInt64Exact(L"12 3").has_value());
    EXPECT_EQ(*ParseInt64Exact(L"-12"), -12);
}
