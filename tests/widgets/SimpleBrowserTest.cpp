/*
 * Tests the browser window's query parser and the way it passes events to its parent. The parser
 * runs over a table file and over hand-written cases with broken escapes. For the events an Owner
 * window stores the notifications it receives, and its answer can cancel a navigation. The browser
 * is tried once after a failed Create and once as a bare window whose event methods the test calls
 * itself.
 */
#include "widgets/SimpleBrowser.hpp"

#include "KeyBarFixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using widgets::SimpleBrowser;

namespace {

// Widens byte by byte, which gives the right characters for ASCII text alone; anything else in the
// table has to be written as an escape.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Fields of a tab-separated line, empty ones kept.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // Without a further tab the count is huge, and substr cuts it to the rest of the line. A
        // tab at the end therefore still yields an empty last field, which keeps the field count
        // right for pairs with an empty value.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// The table written by data/make_parse_query_cases.py from python's parse_qsl.
TEST(SimpleBrowserQueryTest, AgreesWithPythonsParseQslOnSimpleQueries)
{
    std::ifstream in(std::string(KM7_TEST_DATA_DIR) + "/parse_query_cases.txt");
    ASSERT_TRUE(in.is_open());
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        // A line holds the query, the number of pairs, and then names and values in turn. Two
        // pairs make 2 + 2 * 2 = 6 fields, with names at 2 and 4 and values at 3 and 5.
        const std::vector<std::string> fields = SplitTabs(line);
        ASSERT_GE(fields.size(), 2u) << line;
        SCOPED_TRACE(fields[0]);
        const std::size_t pairs = std::stoul(fields[1]);
        ASSERT_EQ(fields.size(), 2 + 2 * pairs);
        std::vector<std::wstring> expectedNames;
        std::vector<std::wstring> expectedValues;
        for (std::size_t i = 0; i < pairs; ++i) {
            expectedNames.push_back(Wide(fields[2 + 2 * i]));
            expectedValues.push_back(Wide(fields[3 + 2 * i]));
        }
        // The old entry has to be gone afterwards, which shows that ParseQuery clears its outputs
        // before filling them.
        std::vector<std::wstring> names{L"stale"};
        std::vector<std::wstring> values;
        EXPECT_TRUE(SimpleBrowser::ParseQuery(Wide(fields[0]), names, values));
        EXPECT_EQ(names, expectedNames);
        EXPECT_EQ(values, expectedValues);
        ++cases;
    }
    // An empty or shortened table would otherwise pass, as the loop would have little or nothing
    // to compare.
    EXPECT_GE(cases, 15);
}

TEST(SimpleBrowserQueryTest, DecodesEscapesAndRefusesBrokenOnes)
{
    // For a refused text the lists are compared too: the pair being read is still there, with the
    // part that holds the broken escape left empty. Callers must go by the return value, not by
    // whether the lists are empty.
    struct Case {
        std::wstring text;
        bool ok;
        std::vector<std::wstring> names;
        std::vector<std::wstring> values;
    };
    const Case cases[] = {
        {L"a=1&b=%41+c", true, {L"a", L"b"}, {L"1", L"A c"}},
        // "&" belongs to a name that has no "=" yet; "=" is plain text in a value.
        {L"a&b=1=2", true, {L"a&b"}, {L"1=2"}},
        // Only a last pair that is empty on both sides is dropped.
        {L"a=1&=&b=2", true, {L"a", L"", L"b"}, {L"1", L"", L"2"}},
        {L"%e9=%E9", true, {L"\u00e9"}, {L"\u00e9"}},
        {L"a=%4", false, {L"a"}, {L""}},
        {L"a=%", false, {L"a"}, {L""}},
        {L"a=%g1", false, {L"a"}, {L""}},
        {L"%1x=2", false, {L""}, {L""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        std::vector<std::wstring> names;
        std::vector<std::wstring> values;
        EXPECT_EQ(SimpleBrowser::ParseQuery(c.text, names, values), c.ok);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(values, c.values);
    }
}

// Records the notification records the browser sends.
class Owner : public gui::Window {
public:
    std::vector<SimpleBrowser::Notification> seen;
    // Returned to the browser for each notification; zero lets a navigation go on, and non-zero
    // cancels it.
    gui::LRESULT answer = 0;

    gui::LRESULT WindowProc(const gui::Msg& msg) override
    {
        if (msg.id == SimpleBrowser::WM_NOTIFY) {
            const auto* record = reinterpret_cast<const SimpleBrowser::Notification*>(msg.lParam);
            EXPECT_EQ(msg.wParam, record->header.id);
            // Stored by value, because lParam points at the sender's record and the tests read it
            // after the call has returned.
            seen.push_back(*record);
            return answer;
        }
        return gui::Window::WindowProc(msg);
    }
};

class SimpleBrowserTest : public keytest::MainWindowFixture {
protected:
    SimpleBrowserTest() : MainWindowFixture(2) {}

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The owner is a child of the fixture's main window, so the base SetUp has to run first.
        ASSERT_TRUE(owner.Create(&main, {0, 0, 400, 300}, gui::WS_CHILD | gui::WS_VISIBLE));
    }

    Owner owner;
};

TEST_F(SimpleBrowserTest, CreateFailsWithoutABrowserAndLeavesNoWindow)
{
    SimpleBrowser browser;
    EXPECT_FALSE(browser.Create(gui::WS_CHILD | gui::WS_VISIBLE, {0, 0, 200, 100}, &owner, 0xE900));
    EXPECT_FALSE(browser.IsLive());
    // A failed Create must take its own window away again, or the parent would keep a dead child.
    EXPECT_EQ(owner.FirstChild(), nullptr);
    // Commands answer their defaults; events reach nobody.
    browser.Navigate(L"about:blank");
    browser.GoBack();
    EXPECT_FALSE(browser.GetBusy());
    EXPECT_EQ(browser.GetLocationURL(), L"");
    EXPECT_EQ(browser.GetDocument(), nullptr);
    EXPECT_EQ(browser.GetContentSize(), (gui::Size{0, 0}));
    // False means not cancelled, so a browser without a window does not hold up a navigation.
    EXPECT_FALSE(browser.OnBeforeNavigate2(true, L"x.htm", L"", {}, L""));
    EXPECT_TRUE(owner.seen.empty());
}

TEST_F(SimpleBrowserTest, EventsReachTheParentAndFramesOnlyWhereAllowed)
{
    // The test calls the base class's Create by its qualified name, which goes round the browser's
    // own Create and its need for a control.
    SimpleBrowser browser;
    // The window without the control, as a host that feeds the events itself has it.
    ASSERT_TRUE(browser.gui::Window::Create(&owner, {0, 0, 200, 100}, gui::WS_CHILD, 0xE900));

    EXPECT_FALSE(browser.OnBeforeNavigate2(true, L"page.htm", L"main", {1, 2, 3}, L"X-A: 1"));
    browser.OnProgressChange(40, 100);
    browser.OnNavigateComplete2(true, L"page.htm");
    browser.OnTitleChange(L"Help");
    // Frames inside the page: their navigations stay inside the browser.
    EXPECT_FALSE(browser.OnBeforeNavigate2(false, L"frame.htm", L"f", {}, L""));
    browser.OnDocumentComplete(false, L"frame.htm");
    browser.OnNavigateComplete2(false, L"frame.htm");
    browser.OnDownloadBegin();

    // Eight events were sent, and the three that came from a frame stay inside, which leaves five
    // in the order they were sent.
    ASSERT_EQ(owner.seen.size(), 5u);
    const SimpleBrowser::Notification& before = owner.seen[0];
    EXPECT_EQ(before.header.code, SimpleBrowser::BEFORE_NAVIGATE);
    EXPECT_EQ(before.header.from, browser.handle());
    EXPECT_EQ(before.header.id, 0xE900u);
    EXPECT_EQ(before.url, L"page.htm");
    EXPECT_EQ(before.frame, L"main");
    EXPECT_EQ(before.postData, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(before.headers, L"X-A: 1");
    EXPECT_EQ(owner.seen[1].header.code, SimpleBrowser::PROGRESS_CHANGE);
    EXPECT_EQ(owner.seen[1].progress, 40);
    EXPECT_EQ(owner.seen[1].progressMax, 100);
    EXPECT_EQ(owner.seen[2].header.code, SimpleBrowser::NAVIGATE_COMPLETE);
    EXPECT_EQ(owner.seen[2].url, L"page.htm");
    EXPECT_EQ(owner.seen[3].text, L"Help");
    EXPECT_EQ(owner.seen[4].header.code, SimpleBrowser::DOWNLOAD_BEGIN);
    // The page's own OnDocumentComplete was never sent, only a frame's, yet the browser counts as
    // ready at this point.
    EXPECT_TRUE(browser.IsReady());

    // The parent's non-zero answer cancels; a new navigation waits for its page again.
    owner.answer = 1;
    EXPECT_TRUE(browser.OnBeforeNavigate2(true, L"other.htm", L"", {}, L""));
    browser.Write(L"<p>x</p>");
    // Navigate puts the browser back to waiting: it is no longer ready and gives no content,
    // although Write was called just before.
    browser.Navigate(L"other.htm");
    EXPECT_FALSE(browser.IsReady());
    EXPECT_EQ(browser.GetContent(), L"");
}

}  // namespace
