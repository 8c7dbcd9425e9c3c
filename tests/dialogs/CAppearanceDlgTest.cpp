/*
 * Drives the appearance dialog with scripted key presses and checks what it shows, what it returns
 * and what it leaves on disk. The tests are instantiated for the old style and the new one, on a
 * fixture that points the program paths at a temporary folder and restores the shared settings
 * afterwards. A test prepares the colour folder and the globals, queues its steps with Script, and
 * only then starts the modal loop that plays them. Some tests build the dialog themselves and read
 * the result from it; others go through OpenAppearanceDialog and must find the running dialog from
 * inside the script.
 */
#include "dialogs/CAppearanceDlg.hpp"

#include "SettingsDialogSteps.hpp"
#include "dialogs/SettingsDialogOpeners.hpp"
#include "instrument/ColourScheme.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "shell/CKM7App.hpp"
#include "storage/InstrumentDisc.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using AppearanceRow = CAppearanceDlg::RowId;

// Function key codes are consecutive, so F3 is F1 plus two; YesKey forms F2 in the same way.
constexpr int VK_F3 = gui::VK_F1 + 2;

// The old style (1) and the new one (2); the colour folder and the disc under a temporary work root.
class AppearanceTest : public dialogtest::SettingsDialogFixture, public testing::WithParamInterface<int> {
protected:
    AppearanceTest() : SettingsDialogFixture(GetParam()) {}

    void SetUp() override
    {
        SettingsDialogFixture::SetUp();
        // The copies are taken before anything below changes the shared state, so TearDown can put
        // back what the test found.
        saved = globals;
        savedScheme = widgets::GetGuiMetrics().scheme;
        // The colour folder is read from the program paths on the next line, so the paths must be
        // set up first.
        ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
        colours = km7test::PathOf(GetPaths().colorsFolder);
        fs::create_directories(colours);
        globals.virtualUseWindow = false;
        // Scheme 0 is black, 1 is white, and 2 is a file of the colour folder, named by
        // colorSchemeName. Every test starts from black with no name.
        globals.colorScheme = 0;
        globals.colorSchemeName.clear();
        ResetAppRequestsForTest();
    }
    void TearDown() override
    {
        instrumentConfig.Open(L"");
        globals = saved;
        // The metrics are shared by the whole process; without this a test that switches to the
        // light colours would pass them on to the next one.
        widgets::GetGuiMetrics().scheme = savedScheme;
        ResetAppRequestsForTest();
        ResetPathsForTest();
        SettingsDialogFixture::TearDown();
    }
    bool NewStyle() const { return GetParam() >= 2; }
    // The box's Yes and No: F2 and Esc in the new style, Enter and Esc in the old one.
    int YesKey() const { return NewStyle() ? gui::VK_F1 + 1 : gui::VK_RETURN; }
    int NoKey() const { return gui::VK_ESCAPE; }
    // Selects the item with the keys (so that the delete key is shown for it) and presses F3.
    Steps PickForDelete(ModalParamDlg& dlg, std::wstring text)
    {
        // Up and Down leave the item and come back to it: from "dark" in black, white, dark the
        // selection goes to white and returns to dark. F3 then acts on the item picked.
        return {Pick(dlg, std::move(text)), Key(gui::VK_UP), Key(gui::VK_DOWN), Key(VK_F3)};
    }
    // The extension is appended as text, so a name with a dot keeps it: "dark.v2" becomes
    // "dark.v2.col". The nearly empty body is enough where only the file name matters.
    void WriteScheme(const char* name) { km7test::WriteAllText(colours / (std::string(name) + ".col"), "[Graph]\n"); }
    // The expected list in full: the two built-in schemes, the given files, and "create" last in
    // the old style. {"dark"} gives black, white, dark, create there, and the same without create
    // in the new style. The result is compared item by item, so the names must come in list order.
    std::vector<std::wstring> BaseItems(std::vector<std::wstring> names) const
    {
        std::vector<std::wstring> items{L"black", L"white"};
        items.insert(items.end(), names.begin(), names.end());
        if (!NewStyle()) {
            items.push_back(L"create");
        }
        return items;
    }

    km7test::TempDir dir;
    fs::path colours;
    // Only a starting value; SetUp overwrites it before the test body runs.
    InstrumentGlobals saved{InstrumentGlobals::BeforeStart{}};
    ColourScheme savedScheme;
};

// The suffix uses the same limit as NewStyle, so a failing test's name tells which style it ran
// in.
INSTANTIATE_TEST_SUITE_P(Styles, AppearanceTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

TEST_P(AppearanceTest, TheRowsFollowTheStyle)
{
    CAppearanceDlg dlg;
    dlg.SetGlobals(globals);
    std::vector<std::wstring> before, after;
    // Minus one is not an expected result, so the check for 0 below also proves that GetGlobals
    // filled the variable in.
    int style = -1;
    bool rightButtons = false;
    const bool inUse = layoutGlobals.useRightButtons;
    Script(Join({{[&] { before = Labels(dlg); }},
                 NewStyle() ? Choose(dlg, AppearanceRow::ROW_RIGHT_BUTTONS, inUse ? L"no" : L"yes") : Steps{},
                 Choose(dlg, AppearanceRow::ROW_STYLE, L"Old (KM7 I)"),
                 {[&] { after = Labels(dlg); }, Key(gui::VK_LEFT)}}));
    EXPECT_TRUE(dlg.DoModal());
    dlg.GetGlobals(style, rightButtons);
    if (NewStyle()) {
        EXPECT_EQ(before, (std::vector<std::wstring>{L"Interface Style", L"Use Right Buttons", L"Background Color"}));
    } else {
        EXPECT_EQ(before, (std::vector<std::wstring>{L"Interface Style", L"Background Color", L"Button Text Color"}));
    }
    // Going from the new style to an old one drops the Use Right Buttons row, from three rows to
    // two. From one old style to another the count stays the same.
    EXPECT_EQ(after.size(), before.size() - (NewStyle() ? 1u : 0u));
    EXPECT_EQ(style, 0);
    // An old style never changes the flag in use.
    EXPECT_EQ(rightButtons, inUse);
}

TEST_P(AppearanceTest, TheSchemeListHoldsTheFilesOfTheColourFolder)
{
    struct Case {
        const char* name;
        std::vector<const char*> files;
        std::vector<std::wstring> names;
    };
    // The cases share one folder and files are only added, so the case without files has to come
    // first.
    const Case cases[] = {
        {"no file", {}, {}},
        {"two schemes, one with a dot in its name", {"dark", "dark.v2"}, {L"dark", L"dark.v2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* file : c.files) {
            WriteScheme(file);
        }
        // A file with another extension lies in the folder in both cases and must not turn up in
        // the list.
        km7test::WriteAllText(colours / "notes.txt", "");
        CAppearanceDlg dlg;
        dlg.SetGlobals(globals);
        std::vector<std::wstring> items;
        // The first Esc closes the choice list and the second cancels the dialog, hence the false
        // from DoModal.
        Script(Join({Open(dlg, AppearanceRow::ROW_SCHEME), {[&] { items = Items(dlg); }, Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)}}));
        EXPECT_FALSE(dlg.DoModal());
        EXPECT_EQ(items, BaseItems(c.names));
    }
}

TEST_P(AppearanceTest, DeleteRemovesOnlyTheChosenFile)
{
    WriteScheme("dark");
    // The two names differ only after the dot. If the code cut the name at its first dot, it would
    // remove dark.col instead.
    WriteScheme("dark.v2");
    CAppearanceDlg dlg;
    dlg.SetGlobals(globals);
    std::wstring question;
    std::vector<std::wstring> items;
    Script(Join({Open(dlg, AppearanceRow::ROW_SCHEME),
                 PickForDelete(dlg, L"dark.v2"),
                 AnswerBox(&question, nullptr, YesKey()),
                 {[&] { items = Items(dlg); }, Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)}}));
    EXPECT_FALSE(dlg.DoModal());
    EXPECT_EQ(question, L"Delete dark.v2?");
    EXPECT_TRUE(fs::exists(colours / "dark.col"));
    EXPECT_FALSE(fs::exists(colours / "dark.v2.col"));
    EXPECT_EQ(items, BaseItems({L"dark"}));
    // SchemeNames holds the files alone, without the built-in colours and "create".
    EXPECT_EQ(dlg.SchemeNames(), std::vector<std::wstring>{L"dark"});
}

TEST_P(AppearanceTest, ANameDifferingInCaseIsNotPreselectedButIsDeleted)
{
    WriteScheme("dark");
    globals.colorScheme = 2;
    // Differs from the file name in case only. Preselection compares exactly and falls back to
    // item 0, black; deletion still takes the file for the scheme in use.
    globals.colorSchemeName = L"DARK";
    CAppearanceDlg dlg;
    dlg.SetGlobals(globals);
    int preselected = -1;
    Script(Join({Open(dlg, AppearanceRow::ROW_SCHEME),
                 {[&] { preselected = dlg.GetChoiceList()->GetSelectedIndex(); }},
                 PickForDelete(dlg, L"dark"),
                 AnswerBox(nullptr, nullptr, YesKey()),
                 {Key(gui::VK_ESCAPE), Key(gui::VK_LEFT)}}));
    EXPECT_TRUE(dlg.DoModal());
    int style = 0;
    bool right = false;
    EXPECT_EQ(preselected, 0);
    EXPECT_EQ(dlg.GetGlobals(style, right).colorScheme, 0);
    // No opener runs here to copy a result back, so the dialog itself has reset the globals as
    // part of the deletion.
    EXPECT_EQ(globals.colorScheme, 0);
    EXPECT_TRUE(globals.colorSchemeName.empty());
    EXPECT_TRUE(dlg.GlobalSchemeDeleted());
}

// The scheme in use deleted, then Cancel: the colours are black all the same.
TEST_P(AppearanceTest, DeletingTheSchemeInUseTurnsTheBackgroundBlackAlsoAfterCancel)
{
    km7test::WriteAllText(colours / "mine.col", "[Graph]\nbackground=255;255;255\n");
    globals.colorScheme = 2;
    globals.colorSchemeName = L"mine";
    // The light colours are put in use first; otherwise the change to the dark ones could not be
    // seen.
    widgets::GetGuiMetrics().scheme = ColourScheme::Light();
    // The opener creates the dialog, so the steps can be built only once it is running. The first
    // step finds it and queues the others with Then.
    Script({[this] {
        auto* dlg = OpenDialog<CAppearanceDlg>();
        ASSERT_NE(dlg, nullptr);
        for (auto& step : Join({Open(*dlg, AppearanceRow::ROW_SCHEME),
                                PickForDelete(*dlg, L"mine"),
                                AnswerBox(nullptr, nullptr, YesKey()),
                                {Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)}})) {
            Then(step);
        }
    }});
    const SettingsDialogResult result = OpenAppearanceDialog();
    // Cancel discards the settings, but the deleted file does not come back, so a redraw is still
    // asked for.
    EXPECT_FALSE(result.saved);
    EXPECT_TRUE(result.redrawScreen);
    EXPECT_EQ(globals.colorScheme, 0);
    EXPECT_FALSE(fs::exists(colours / "mine.col"));
    EXPECT_TRUE(widgets::GetGuiMetrics().scheme == ColourScheme::Dark());
    EXPECT_EQ(widgets::GetGuiMetrics().scheme.Get(SchemeColour::Background), 0u);
}

TEST_P(AppearanceTest, TheRestartQuestionComesOnlyAfterAStyleOrFlagChange)
{
    struct Case {
        const char* name;
        // A function rather than ready steps, because the dialog they need does not exist yet when
        // the table is built.
        std::function<Steps(CAppearanceDlg&)> choose;
        bool asked;
        bool yes;
    };
    // The choice always crosses between old and new: from 2 to 1, or from 1 to 2.
    const int otherStyle = NewStyle() ? 1 : 2;
    const std::wstring otherStyleText = NewStyle() ? L"Old (KM7 II)" : L"New (KM9)";
    const Case cases[] = {
        {"colour only", [this](CAppearanceDlg& d) { return Choose(d, AppearanceRow::ROW_SCHEME, L"white"); }, false, false},
        {"style, No", [&](CAppearanceDlg& d) { return Choose(d, AppearanceRow::ROW_STYLE, otherStyleText); }, true, false},
        {"style, Yes", [&](CAppearanceDlg& d) { return Choose(d, AppearanceRow::ROW_STYLE, otherStyleText); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAppRequestsForTest();
        ASSERT_TRUE(instrumentConfig.Open(km7test::WidePath(dir / "KM7.cfg")));
        // An earlier case may have stored the other style, so each case starts again from the
        // style in use.
        instrumentConfig.layout.facelift = GetParam();
        globals.colorScheme = 0;
        std::wstring message;
        bool asked = false;
        Script({[&, this] {
            auto* dlg = OpenDialog<CAppearanceDlg>();
            ASSERT_NE(dlg, nullptr);
            for (auto& step : c.choose(*dlg)) {
                Then(step);
            }
            Then(Key(gui::VK_LEFT));
            Then([&, this] {
                // A missing box is a valid outcome here, so it is tested with a plain condition;
                // "asked" stays false and is compared below.
                if (auto* box = OpenDialog<widgets::CMsgDlg>()) {
                    asked = true;
                    message = box->MessageText();
                    // Key returns a step; the second pair of brackets runs it at once instead of
                    // queueing it.
                    Key(c.yes ? YesKey() : NoKey())();
                }
            });
        }});
        const SettingsDialogResult result = OpenAppearanceDialog();
        driver.RunUntilIdle();
        EXPECT_TRUE(result.saved);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(GetAppRequests().restart.load(), c.yes);
        EXPECT_EQ(result.closing, c.yes);
        if (c.asked) {
            EXPECT_EQ(message, texts::Common.RestartNow);
            // Stored for the next start whatever the answer; the style in use stays.
            EXPECT_EQ(instrumentConfig.layout.facelift, otherStyle);
            EXPECT_EQ(layoutGlobals.interfaceStyle, GetParam());
        } else {
            EXPECT_EQ(globals.colorScheme, 1);
        }
        instrumentConfig.Open(L"");
    }
}

// "create" (old style in use) writes the colours in use beside the disc as "<scheme>.col.cpy".
TEST_P(AppearanceTest, CreateExportsTheColoursInUse)
{
    if (NewStyle()) {
        GTEST_SKIP() << "create is offered in the old style only";
    }
    const std::wstring disc = k6120::FindFlashPath();
    ASSERT_FALSE(disc.empty());
    const fs::path file = km7test::PathOf(disc) / "black.col.cpy";
    // A copy left by an earlier run would make the existence check below pass without any export.
    fs::remove(file);
    widgets::GetGuiMetrics().SetDarkColorScheme();
    CAppearanceDlg dlg;
    dlg.SetGlobals(globals);
    Script(Join({Choose(dlg, AppearanceRow::ROW_SCHEME, L"create"), {Key(gui::VK_LEFT)}}));
    EXPECT_TRUE(dlg.DoModal());
    int style = 0;
    bool right = false;
    EXPECT_EQ(dlg.GetGlobals(style, right).colorScheme, 0);
    ASSERT_TRUE(fs::exists(file));
    if (km7test::Python3().empty()) {
        GTEST_SKIP() << "no python3";
    }
    // An independent reader: every value is "r;g;b" with 1 to 3 digits each.
    const std::string command =
        km7test::Python3() +
        " -c \"import configparser,re,sys; raw=open(sys.argv[1],'rb').read(); "
        "text=raw.decode('utf-16') if raw[:2] in (b'\\xff\\xfe', b'\\xfe\\xff') else raw.decode('utf-8'); "
        "c=configparser.ConfigParser(strict=False, interpolation=None); c.read_string(text); "
        "v=[c[s][k] for s in c.sections() for k in c[s]]; "
        "print(len(v), sum(1 for x in v if not re.fullmatch(r'\\d{1,3};\\d{1,3};\\d{1,3}', x)))\" '" +
        file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // The pipe is closed before the result is asserted, so a failed read does not leave it open.
    pclose(pipe);
    ASSERT_TRUE(read);
    int count = 0, bad = -1;
    ASSERT_EQ(std::sscanf(line, "%d %d", &count, &bad), 2) << line;
    EXPECT_GT(count, 20);
    EXPECT_EQ(bad, 0);
}

// A file that cannot be written is told, not passed over.
TEST_P(AppearanceTest, AFailedExportShowsAMessage)
{
    if (NewStyle()) {
        GTEST_SKIP() << "create is offered in the old style only";
    }
    const std::wstring disc = k6120::FindFlashPath();
    ASSERT_FALSE(disc.empty());
    const fs::path file = km7test::PathOf(disc) / "black.col.cpy";
    fs::remove_all(file);
    // A folder with something in it stands where the file should go, so the file cannot be opened
    // for writing.
    fs::create_directories(file / "in the way");
    CAppearanceDlg dlg;
    dlg.SetGlobals(globals);
    std::wstring heading;
    Script(Join({Choose(dlg, AppearanceRow::ROW_SCHEME, L"create"), AnswerBox(&heading, nullptr, gui::VK_RETURN),
                 {Key(gui::VK_ESCAPE)}}));
    EXPECT_FALSE(dlg.DoModal());
    EXPECT_EQ(heading, texts::Messages.Error);
    // The export test clears the same path with a plain remove, which throws on a folder that is
    // not empty, so the obstacle must go.
    fs::remove_all(file);
}

}  // namespace
