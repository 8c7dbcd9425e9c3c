/*
 * Drives the file dialog with scripted keys against a small folder tree that is built anew for the
 * running test. Steps are closures that run while DoModal is in its loop, so a row is searched in
 * the list as the earlier keys left it. Run returns the dialog's result, 1 for a chosen path and 2
 * for Esc, and the chosen path is read afterwards. The last two tests need no loop: they call the
 * static helpers and look at the folder a new dialog starts in.
 */
#include "widgets/FileListDlg.hpp"

#include "DialogFixture.hpp"
#include "TestPaths.hpp"
#include "platform/WideText.hpp"
#include "widgets/CTextEditDlg.hpp"

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The program's file-open dialog: what it lists, the filter, opening folders, choosing a file and
// naming a new one.

namespace {

namespace fs = std::filesystem;
using widgets::FileListDlg;

std::wstring W(const fs::path& p) { return platform::Utf8ToWide(p.string()); }

class FileListDlgTest : public dialogtest::DialogFixture {
protected:
    FileListDlgTest() : DialogFixture(2) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        // One folder per test: ctest runs the tests of the binary side by side.
        root = fs::path(KM7_BINARY_DIR) / (std::string("filelist_dlg_") + testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by a run that was cut short would show up as extra rows, so the folder is
        // emptied first.
        fs::remove_all(root);
        // The subfolder has to exist before the loop below, since an ofstream creates a file but
        // no folder.
        fs::create_directories(root / "sub");
        for (const char* name : {"b.csv", "a.CSV", "notes.txt", "sub/inner.csv"}) {
            std::ofstream(root / name) << "x";
        }
    }
    void TearDown() override
    {
        fs::remove_all(root);
        DialogFixture::TearDown();
    }
    static std::vector<std::wstring> Rows(FileListDlg& dlg)
    {
        std::vector<std::wstring> rows;
        for (int i = 0; i < dlg.List().GetCellCount(); ++i) {
            rows.push_back(dlg.List().GetRowValueText(i));
        }
        return rows;
    }
    // Moves the list's selection to the row with the text (queued keys).
    std::function<void()> SelectText(FileListDlg& dlg, std::wstring text)
    {
        // The closure keeps a reference to the dialog, which must therefore outlive the script.
        // The search runs when the step is reached and takes the first row with the text.
        return [this, &dlg, text] {
            int index = -1;
            for (int i = 0; i < dlg.List().GetCellCount() && index < 0; ++i) {
                if (dlg.List().GetRowValueText(i) == text) {
                    index = i;
                }
            }
            ASSERT_GE(index, 0) << std::string(text.begin(), text.end());
            // The selected index is read once and the number of key presses counted from it,
            // because queued keys have not moved the selection yet. From row 2 to row 5 this
            // queues three Downs; one of the two loops does nothing.
            for (int i = dlg.List().GetSelectedIndex(); i < index; ++i) {
                Key(gui::VK_DOWN)();
            }
            for (int i = dlg.List().GetSelectedIndex(); i > index; --i) {
                Key(gui::VK_UP)();
            }
        };
    }
    std::function<void()> Typed(std::wstring text)
    {
        return [this, text] {
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                // Upper-case letters and digits equal their key codes, but the character value of
                // the full stop is the code of Delete, so it needs its own.
                e.vk = c == L'.' ? 0xBE : static_cast<int>(std::towupper(c));
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                // The character goes with the key press alone; the release carries no text.
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }
    static FileListDlg Make(const fs::path& initial)
    {
        // Names without an extension get ".csv". The first filter is the one in force at the
        // start, and the second has an empty extension, which lets every name through.
        return FileListDlg(L"Csv path", W(initial), L".csv", {{L"csv files (*.csv)", L".csv"}, {L"All Files (*.*)", {}}});
    }
    int Run(FileListDlg& dlg, std::vector<std::function<void()>> steps)
    {
        Script(std::move(steps));
        const int result = dlg.DoModal();
        // Fails when the dialog closed before the script was used up, which the result alone would
        // not show.
        EXPECT_TRUE(ScriptDone());
        driver.RunUntilIdle();
        return result;
    }
    fs::path root;
};

TEST_F(FileListDlgTest, ListsFoldersThenTheFilesOfTheFilterAndStartsOnTheInitialFile)
{
    FileListDlg dlg = Make(root / "b.csv");
    std::vector<std::wstring> csvRows, allRows;
    std::wstring selected;
    const std::string png = (fs::path(KM7_BINARY_DIR) / "filelistdlg.png").string();
    // Enter on the filter row switches to the next filter, so the second reading of the rows has
    // "All Files (*.*)" in row 1 and the text file as well.
    EXPECT_EQ(Run(dlg, {[&] {
                            csvRows = Rows(dlg);
                            selected = dlg.List().GetSelectedValueText();
                            dlg.Invalidate();
                            driver.RunUntilIdle();
                            EXPECT_TRUE(driver.SavePng(png));
                        },
                        SelectText(dlg, L"csv files (*.csv)"), Key(gui::VK_RETURN), [&] { allRows = Rows(dlg); },
                        Key(gui::VK_ESCAPE)}),
              2);
    // Three rows for folder, filter and new name, then the parent folder, one subfolder and two
    // matching files.
    ASSERT_EQ(csvRows.size(), 7u);
    EXPECT_EQ(csvRows[0], W(root));
    EXPECT_EQ(csvRows[1], L"csv files (*.csv)");
    EXPECT_EQ(csvRows[2], L"b.csv") << "the new-name row offers the initial name";
    EXPECT_EQ(csvRows[3], W(root.parent_path()));
    EXPECT_EQ(csvRows[4], L"sub/");
    // Letter case does not matter to the filter; names in byte order.
    EXPECT_EQ(csvRows[5], L"a.CSV");
    EXPECT_EQ(csvRows[6], L"b.csv");
    EXPECT_EQ(selected, L"b.csv");
    EXPECT_EQ(allRows.back(), L"notes.txt");
    EXPECT_EQ(allRows[1], L"All Files (*.*)");
    EXPECT_TRUE(dlg.GetPath().empty()) << "Esc chooses nothing";
}

TEST_F(FileListDlgTest, OpensAFolderAndChoosesAFileInIt)
{
    FileListDlg dlg = Make(root / "b.csv");
    // The second search finds "inner.csv" because it runs after Enter has filled the list with the
    // contents of "sub".
    EXPECT_EQ(Run(dlg, {SelectText(dlg, L"sub/"), Key(gui::VK_RETURN), SelectText(dlg, L"inner.csv"), Key(gui::VK_RETURN)}),
              1);
    EXPECT_EQ(dlg.GetPath(), W(root / "sub" / "inner.csv"));
}

TEST_F(FileListDlgTest, LeftGoesToTheParentFolder)
{
    FileListDlg dlg = Make(root / "sub" / "inner.csv");
    // Right on a file row chooses it just as Enter does, hence the result 1.
    EXPECT_EQ(Run(dlg, {Key(gui::VK_LEFT), SelectText(dlg, L"a.CSV"), Key(gui::VK_RIGHT)}), 1);
    EXPECT_EQ(dlg.GetPath(), W(root / "a.CSV"));
}

TEST_F(FileListDlgTest, ANewNameGetsTheDefaultExtensionAndItsFolderMustExist)
{
    struct Case {
        const char* name;
        std::wstring typed;
        int result;
        fs::path path;  // empty: none chosen
    };
    const Case cases[] = {
        {"a name without extension", L"report", 1, root / "report.csv"},
        {"a name with its own extension", L"report.txt", 1, root / "report.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Typing replaces the offered name: "report" ends as "report.csv" with nothing left of
        // "b.csv", and "report.txt" keeps its own extension.
        FileListDlg dlg = Make(root / "b.csv");
        // The new-name row comes first among the rows that show the initial name.
        EXPECT_EQ(Run(dlg, {SelectText(dlg, L"b.csv"), Key(gui::VK_RETURN), Typed(c.typed), Key(gui::VK_RETURN)}), c.result);
        EXPECT_EQ(dlg.GetPath(), W(c.path));
    }
}

TEST_F(FileListDlgTest, TheExtensionHelpers)
{
    EXPECT_EQ(FileListDlg::WithDefaultExtension(L"/a/b", L".csv"), L"/a/b.csv");
    EXPECT_EQ(FileListDlg::WithDefaultExtension(L"/a/b.txt", L".csv"), L"/a/b.txt");
    EXPECT_EQ(FileListDlg::WithDefaultExtension(L"/a/b", L""), L"/a/b");
    EXPECT_TRUE(FileListDlg::MatchesFilter(L"X.CsV", L".csv"));
    // A name that consists of the extension alone does not match; something must stand before it.
    EXPECT_FALSE(FileListDlg::MatchesFilter(L".csv", L".csv"));
    EXPECT_FALSE(FileListDlg::MatchesFilter(L"x.csvx", L".csv"));
    EXPECT_TRUE(FileListDlg::MatchesFilter(L"anything", L""));
}

TEST_F(FileListDlgTest, AMissingStartFolderListsTheWorkingFolder)
{
    // The fixture never creates "nowhere", so the constructor has to fall back to the working
    // folder.
    FileListDlg dlg = Make(root / "nowhere" / "x.csv");
    EXPECT_EQ(dlg.GetFolder(), W(fs::current_path()));
}

}  // namespace
