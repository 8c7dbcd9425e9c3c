/*
 * Checks the small helpers the graphs use: the record-time caption, the value label with a fixed
 * value column, the walk over child windows and the list of pictures. The caption tests build
 * their object on the stack and need no window, while the others run on GraphFixture, whose graph
 * window serves as parent for the child windows. Where drawing matters, a helper draws into an
 * in-memory bitmap and the test reads back the returned x position or one pixel.
 */
#include "graphs/GraphHelpers.hpp"

#include "GraphTestKind.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace k6120::graphtest {
namespace {

using gui::Bitmap;
using gui::COLORREF;
using gui::Rect;

TEST(RecordTimeCaptionTest, ShowsTheRunningSecondAgainstTheLength)
{
    struct Case {
        const char* name;
        double length;
        int second;
        std::wstring idle;
        std::wstring running;
    };
    // The running second is right-aligned to the digits of the length: 42 against 600 gets one
    // leading space, 3 against 9 gets none, and 125 against 60 is printed whole although it is
    // wider.
    const Case cases[] = {
        {"one minute", 60.0, 5, L" T:60s", L" T: 5s/60s"},
        {"below ten seconds", 9.0, 3, L" T:9s", L" T:3s/9s"},
        {"below one second", 0.5, 0, L" T:0.5s", L" T:0s/0.5s"},
        {"hundreds", 600.0, 42, L" T:600s", L" T: 42s/600s"},
        {"a second wider than the field", 60.0, 125, L" T:60s", L" T:125s/60s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordTimeCaption caption;
        caption.SetTotal(c.length);
        EXPECT_EQ(caption.Caption(), c.idle);
        EXPECT_TRUE(caption.Update(c.second));
        EXPECT_EQ(caption.Caption(), c.running);
        // The same second again changes nothing; a reset shows the length again.
        EXPECT_FALSE(caption.Update(c.second));
        caption.Reset();
        EXPECT_EQ(caption.Caption(), c.idle);
        // Reset also forgets the last second, so the same second counts as a change again.
        EXPECT_TRUE(caption.Update(c.second));
    }
}

TEST(RecordTimeCaptionTest, NoLengthLeavesEveryTextEmpty)
{
    for (double length : {0.0, -3.0}) {
        RecordTimeCaption caption;
        // A real length goes in first, so the test also proves that 0 or -3 clears an earlier one.
        caption.SetTotal(60.0);
        caption.SetTotal(length);
        EXPECT_TRUE(caption.Caption().empty());
        EXPECT_TRUE(caption.TotalCaption().empty());
        // A new second is still reported as a change, although there is no text to show for it.
        EXPECT_TRUE(caption.Update(3));
        EXPECT_TRUE(caption.Caption().empty());
    }
}

class GraphHelpersTest : public GraphFixture {};

TEST_F(GraphHelpersTest, ValueLabelKeepsTheUnitInPlace)
{
    ValueLabel label;
    label.SetCaption(L"Temperature ");
    label.SetUnit(L" °C");
    // The sample reserves the width of three nines for the value, so that "5" and "999" end at the
    // same x and the unit does not jump between readings.
    label.SetMinimumValueWidth(L"999");
    ASSERT_GT(label.CaptionWidth(), 0);
    gui::MemoryDc dc(Bitmap::Create(300, 60));
    const int endShort = label.Draw(dc, 10, 40, L"5");
    const int endWide = label.Draw(dc, 10, 40, L"999");
    EXPECT_EQ(endShort, endWide);
    EXPECT_EQ(endWide, 10 + label.CaptionWidth() + label.MinimumValueWidth());
    // A value wider than the sample pushes the unit on.
    EXPECT_GT(label.Draw(dc, 10, 40, L"123456"), endWide);
    // The label must leave the context at left and top alignment, or text drawn after it would be
    // shifted.
    EXPECT_EQ(dc.GetTextAlign(), gui::TA_LEFT | gui::TA_TOP);
}

TEST_F(GraphHelpersTest, ChildWindowIteratorWalksDepthFirst)
{
    gui::Window a, a1, b;
    ASSERT_TRUE(a.Create(&graphWnd, {0, 0, 10, 10}, gui::WS_CHILD, 1));
    ASSERT_TRUE(a1.Create(&a, {0, 0, 5, 5}, gui::WS_CHILD, 2));
    ASSERT_TRUE(b.Create(&graphWnd, {10, 0, 20, 10}, gui::WS_CHILD, 3));
    std::vector<gui::Window*> visited;
    ChildWindowIterator it(&graphWnd);
    while (gui::Window* w = it.Next()) {
        visited.push_back(w);
    }
    // The Z order puts the newest child first; the walk follows the window's own order.
    std::vector<gui::Window*> expected;
    for (gui::Window* child = graphWnd.FirstChild(); child; child = child->NextSibling()) {
        expected.push_back(child);
        for (gui::Window* inner = child->FirstChild(); inner; inner = inner->NextSibling()) {
            expected.push_back(inner);
        }
    }
    EXPECT_EQ(visited, expected);
    // The expected list comes from the same window tree, so the count is checked on its own: a
    // child missing from the tree would be missing from both lists.
    ASSERT_EQ(visited.size(), 3u);
    EXPECT_EQ(it.Next(), nullptr);
    ChildWindowIterator empty(&a1);
    EXPECT_EQ(empty.Next(), nullptr);
}

TEST_F(GraphHelpersTest, MetafileListPlaysTheFirstPictureForAnIndexPastTheEnd)
{
    km7test::TempDir dir;
    const COLORREF colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
    MetafileList list;
    gui::MemoryDc dc(Bitmap::Create(20, 20));
    list.Play(dc, {0, 0, 20, 20}, 0);  // empty: nothing
    EXPECT_EQ(dc.Target().Pixel(10, 10), 0u);
    for (int i = 0; i < 3; ++i) {
        // The picture is only 4 by 4, so its colour at (10, 10) shows that Play places it by the
        // given rectangle and not at its own size from the corner.
        Bitmap picture = Bitmap::Create(4, 4);
        picture.Fill(colours[i]);
        const auto path = dir / ("frame" + std::to_string(i) + ".png");
        ASSERT_TRUE(picture.SavePng(path.string()));
        list.Add(km7test::WidePath(path));
    }
    // Neither this file nor the .emf one exists on disk, so neither is counted and the list stays
    // at 3.
    list.Add(km7test::WidePath(dir / "missing.png"));
    list.Add(km7test::WidePath(dir / "drawing.emf"));
    ASSERT_EQ(list.Count(), 3);

    struct Case {
        int index;
        COLORREF colour;
    };
    // A negative index falls back like one past the end: 7 and -1 both give the first colour,
    // while 1 and 2 give their own.
    for (const Case c : {Case{1, colours[1]}, Case{2, colours[2]}, Case{7, colours[0]}, Case{-1, colours[0]}}) {
        SCOPED_TRACE(c.index);
        list.Play(dc, {0, 0, 20, 20}, c.index);
        EXPECT_EQ(dc.Target().Pixel(10, 10), c.colour);
    }
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace k6120::graphtest
