/*
 * Checks the help dialog in three layers: how an address becomes the command line of the desktop
 * opener, how HTML is reduced to readable text, and how the modal dialog behaves in both key
 * styles. The dialog tests queue their steps with Script before calling DoModal, because that call
 * returns only once the dialog is closed; values read from the open dialog are stored in locals
 * and checked afterwards. One test starts a real script as the opener, while others use a
 * recording or empty launcher instead.
 */
#include "widgets/HtmlDlg.hpp"

#include "DialogFixture.hpp"
#include "support/TempDir.hpp"
#include "utils/LogCapture.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include "TestPaths.hpp"

using namespace widgets;
namespace fs = std::filesystem;

namespace {

// Relative addresses are expected to resolve against the working directory of the test process, so
// the expected paths are built from it at run time.
std::wstring Cwd() { return km7test::WidePath(fs::current_path()); }

TEST(HtmlDlgOpenTest, HandsTheAddressAsOneArgumentAndMakesPathsAbsolute)
{
    struct Case {
        const char* name;
        std::wstring address;
        std::wstring expected;
    } cases[] = {
        {"web address", L"https://example.org/help?a=1&b=2", L"https://example.org/help?a=1&b=2"},
        {"file address", L"file:///opt/km7/help/index.htm", L"file:///opt/km7/help/index.htm"},
        {"absolute path", L"/opt/km7/help/Návod.htm", L"/opt/km7/help/Návod.htm"},
        {"relative path", L"help/index.htm", Cwd() + L"/help/index.htm"},
        {"looks like an option", L"--version", Cwd() + L"/--version"},
        {"path with a blank and a semicolon", L"a b;rm x.htm", Cwd() + L"/a b;rm x.htm"},
        {"Windows drive", L"C:\\help.htm", Cwd() + L"/C:\\help.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The command is a list of arguments, not a shell line, so blanks and semicolons need no
        // quoting. Making "--version" absolute also keeps it from being read as an option, since
        // it then starts with a slash.
        EXPECT_EQ(DesktopOpenCommand(L"xdg-open", c.address), (std::vector<std::wstring>{L"xdg-open", c.expected}));
    }
}

// Blocks are separated by one empty line and a br gives a single line break, while other runs of
// white space shrink to one blank. An unknown or incomplete reference stays as typed, but a number
// that is no valid character (0, a surrogate, or one above 10FFFF) becomes U+FFFD. A tag or script
// that never ends swallows the rest of the input.
TEST(HtmlDlgPageTextTest, KeepsTheReadableText)
{
    struct Case {
        const char* name;
        std::wstring html;
        std::wstring text;
    } cases[] = {
        {"plain", L"Hello", L"Hello"},
        {"tags and white space", L"<html><body>\n  <b>Bold</b>   and\t<i>italic</i>\n</body></html>",
         L"Bold and italic"},
        {"blocks", L"<h1>Title</h1><p>One</p><p>Two<br>Three</p>", L"Title\n\nOne\n\nTwo\nThree"},
        {"script and style dropped", L"a<script type=x>if (1 < 2) { x = '</p>'; }</script>b<STYLE>p{}</STYLE>c",
         L"abc"},
        {"comment", L"a<!-- <p>hidden</p> -->b", L"ab"},
        {"references", L"&lt;&amp;&gt; &quot;x&apos; &#65;&#x42;&#x10FFFF;", L"<&> \"x' AB\U0010FFFF"},
        {"bad references stay or become U+FFFD", L"&bogus; & &#; &#0; &#xD800; &#99999999;", L"&bogus; & &#; \xFFFD \xFFFD \xFFFD"},
        {"table cells", L"<table><tr><td>a</td><td>b</td></tr></table>", L"a b"},
        {"unterminated tag", L"text <a href=", L"text"},
        {"unterminated script", L"x<script>never ends", L"x"},
        {"empty", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HtmlPageText(c.html), c.text);
    }
}

// The parameter is the key style handed to the base fixture. From 2 upwards the home key is F2,
// below that it is F10, so each test asks HomeKey instead of naming a key.
class HtmlDlgTest : public dialogtest::DialogFixture, public testing::WithParamInterface<int> {
protected:
    HtmlDlgTest() : DialogFixture(GetParam()) {}
    bool NewStyle() const { return GetParam() >= 2; }
    int HomeKey() const { return NewStyle() ? gui::VK_F1 + 1 : gui::VK_F10; }
};

TEST_P(HtmlDlgTest, OpensThePageAfter100MsAndAgainOnTheHomeKey)
{
    km7test::TempDir dir;
    const fs::path page = dir / "Nápověda.htm";
    km7test::WriteAllText(page, "<html><title>Help</title><body><p>First &amp; second</p></body></html>");
    HtmlDlg dlg;
    dlg.SetAddress(km7test::WidePath(page));
    std::vector<std::vector<std::wstring>> launched;
    std::vector<std::uint32_t> times;
    // Stands in for starting a process. The span only views the arguments, so they are copied into
    // the list for the checks after the dialog has closed.
    dlg.SetLauncher([&](std::span<const std::wstring> argv) {
        launched.emplace_back(argv.begin(), argv.end());
        times.push_back(Now());
        return true;
    });
    EXPECT_EQ(dlg.GetOpener(), L"xdg-open");
    std::uint32_t start = 0;
    std::wstring shown;
    bool viewFocused = false;
    gui::Rect rect;
    bool stillRunning = false;
    // After 99 ms nothing may have been launched; one more millisecond reaches 100 and gives the
    // first launch, and the home key gives the second. The other style's home key, Return, Home
    // and F3 must neither launch nor close anything, which is why the loop state is read just
    // before Escape.
    Script({[&] {
                start = Now();
                shown = dlg.PageView().Text();
                viewFocused = driver.Focus() == &dlg.PageView();
                rect = dlg.NormalRect();
            },
            [&] { driver.Advance(99); },
            [&] { EXPECT_TRUE(launched.empty()); },
            [&] { driver.Advance(1); },
            Key(HomeKey()),
            Key(NewStyle() ? gui::VK_F10 : gui::VK_F1 + 1),
            Key(gui::VK_RETURN), Key(gui::VK_HOME), Key(gui::VK_F1 + 2),
            [&] { stillRunning = dlg.IsInLoop(); },
            Key(gui::VK_ESCAPE)});
    EXPECT_EQ(dlg.DoModal(), 2);
    EXPECT_TRUE(ScriptDone());
    // The address heads the view, then the page's title and body follow as separate blocks with
    // the reference decoded.
    EXPECT_EQ(shown, km7test::WidePath(page) + L"\n\nHelp\n\nFirst & second");
    EXPECT_TRUE(viewFocused);
    EXPECT_EQ(rect, GetGuiMetrics().contentArea);
    EXPECT_TRUE(stillRunning);
    const std::vector<std::wstring> expected{L"xdg-open", km7test::WidePath(page)};
    // Exactly two launches also proves that the other keys did nothing. The assertion stops the
    // test before the indexing below could run past the end.
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], expected);
    EXPECT_EQ(launched[1], expected);
    EXPECT_EQ(times[0] - start, 100u);
}

// A page that cannot be read leaves only the address in the view, and the timed launch is still
// tried. Both failures end up as one log line each, and the dialog closes normally.
TEST_P(HtmlDlgTest, AMissingPageStillOpensAndAFailedOpenerIsLogged)
{
    km7test::LogCapture log;
    HtmlDlg dlg;
    dlg.SetAddress(L"no/such/page.htm");
    dlg.SetOpener(L"/nonexistent/opener");
    std::wstring shown;
    Script({[&] { shown = dlg.PageView().Text(); }, [&] { driver.Advance(100); }, Key(gui::VK_ESCAPE)});
    EXPECT_EQ(dlg.DoModal(), 2);
    EXPECT_EQ(shown, L"no/such/page.htm");
    EXPECT_EQ(log.Count("HtmlDlg: cannot read the page no/such/page.htm"), 1);
    EXPECT_EQ(log.Count("HtmlDlg: the opener /nonexistent/opener cannot open "), 1);
}

TEST_P(HtmlDlgTest, TheDesktopOpenerGetsTheAddress)
{
    km7test::TempDir dir;
    // The script learns its output file from the environment, so the variable must be set before
    // the dialog launches anything and stay set until both runs have written.
    const fs::path output = dir / "opened.txt";
    ::setenv("KM7_FAKE_OPENER_LOG", output.c_str(), 1);
    HtmlDlg dlg;
    dlg.SetAddress(L"https://example.org/manual.htm");
    dlg.SetOpener(km7test::WidePath(fs::path(KM7_SOURCE_DIR) / "tools" / "fake_opener.sh"));
    Script({[&] { driver.Advance(100); }, Key(HomeKey()), Key(gui::VK_ESCAPE)});
    EXPECT_EQ(dlg.DoModal(), 2);
    // The openers run on their own: wait (bounded) for what both wrote.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Two line breaks mean both runs are complete. The file is reread whole on each pass, so a
    // half-written line is simply replaced by the next read. The limit uses the real clock because
    // separate processes do not follow the driver's time.
    while (std::count(text.begin(), text.end(), '\n') < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // poll the condition, bounded above
        if (fs::exists(output)) {
            const auto bytes = km7test::ReadAllBytes(output);
            text.assign(bytes.begin(), bytes.end());
        }
    }
    ::unsetenv("KM7_FAKE_OPENER_LOG");
    EXPECT_EQ(text, "https://example.org/manual.htm\nhttps://example.org/manual.htm\n");
}

TEST_P(HtmlDlgTest, TheArrowsScrollTheShownPage)
{
    km7test::TempDir dir;
    std::string html;
    for (int i = 0; i < 200; ++i) {
        html += "<p>line " + std::to_string(i) + "</p>";
    }
    km7test::WriteAllText(dir / "long.htm", html);
    HtmlDlg dlg;
    dlg.SetAddress(km7test::WidePath(dir / "long.htm"));
    // Keeps a desktop program from being started if the timed launch comes due during the key
    // presses.
    dlg.SetLauncher([](std::span<const std::wstring>) { return true; });
    int firstLine = -1;
    std::vector<std::function<void()>> steps;
    // With 200 paragraphs and the empty lines between them the text is far longer than 150 steps,
    // so the cursor is still inside the page when the position is read.
    for (int i = 0; i < 150; ++i) {
        steps.push_back(Key(gui::VK_DOWN));
    }
    steps.push_back([&] { firstLine = dlg.PageView().FirstVisibleLine(); });
    steps.push_back(Key(gui::VK_ESCAPE));
    Script(steps);
    EXPECT_EQ(dlg.DoModal(), 2);
    EXPECT_GT(firstLine, 0);
}

// The generated names use the same limit of 2 as NewStyle; both have to change together.
INSTANTIATE_TEST_SUITE_P(Styles, HtmlDlgTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

}  // namespace
