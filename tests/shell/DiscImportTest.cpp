/*
 * Runs the disc import functions of CKM7Dlg against real files in a temporary folder. A test lays
 * out a disc folder and, where needed, an installed counterpart, makes the import call, then
 * compares what is left on both sides with the message boxes recorded by the fixture. An import
 * that succeeds takes its source off the disc, while one that fails leaves it there. The skin and
 * bearing tests also need the program paths, which their fixture sets up before each test and
 * resets afterwards.
 */
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using km7test::WidePath;

std::string DiscImportReadText(const fs::path& path)
{
    const auto bytes = km7test::ReadAllBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A disc and a target folder; every message box is kept instead of shown.
class DiscImportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Only the disc folder is made here. Tests create the target themselves, because one of
        // them needs a plain file in its place.
        fs::create_directories(disc);
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            // Heading and message are joined with a bar, so one string checks both, as in "Import
            // OK|icons.json".
            shown.push_back(heading + L"|" + message);
            return 1;
        });
    }

    km7test::TempDir dir;
    // Built from dir, so it has to be declared after it.
    fs::path disc = dir / "disc";
    fs::path target = dir / "target";
    std::vector<std::wstring> shown;
    // Declared last and so destroyed first: the registered lambda writes into shown.
    utils::HookRegistration boxes;
};

TEST_F(DiscImportTest, AnImportedFileReplacesTheTargetAndLeavesTheDisc)
{
    km7test::WriteAllText(disc / "icons.json", "new");
    fs::create_directories(target);
    km7test::WriteAllText(target / "icons.json", "old");
    CKM7Dlg::ImportFile(WidePath(disc), L"icons.json", WidePath(target), false);
    EXPECT_EQ(DiscImportReadText(target / "icons.json"), "new");
    EXPECT_FALSE(fs::exists(disc / "icons.json"));
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Import OK|icons.json"}));
}

// A zero-length file on the disc acts as an order to delete: both copies vanish, and the box still
// reports "Import OK".
TEST_F(DiscImportTest, AnEmptyFileRemovesTheInstalledOne)
{
    km7test::WriteAllText(disc / "bal1_templ.rtf", "");
    fs::create_directories(target);
    km7test::WriteAllText(target / "bal1_templ.rtf", "template");
    CKM7Dlg::ImportFile(WidePath(disc), L"bal1_templ.rtf", WidePath(target), true);
    EXPECT_FALSE(fs::exists(target / "bal1_templ.rtf"));
    EXPECT_FALSE(fs::exists(disc / "bal1_templ.rtf"));
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Import OK|bal1_templ.rtf"}));
}

TEST_F(DiscImportTest, AFailedImportKeepsItsDiscFile)
{
    // The target "folder" is a file: nothing can be written into it.
    km7test::WriteAllText(target, "in the way");
    km7test::WriteAllText(disc / "sensors.json", "{}");
    km7test::WriteAllText(disc / "a.col", "colours");
    CKM7Dlg::ImportFile(WidePath(disc), L"sensors.json", WidePath(target), false);
    CKM7Dlg::ImportFromDisc(WidePath(disc), L".col", WidePath(target), true, false);
    EXPECT_TRUE(fs::exists(disc / "sensors.json"));
    EXPECT_TRUE(fs::exists(disc / "a.col"));
    // Two failing calls leave a single box between them. The assertion is fatal because the next
    // line indexes the vector.
    ASSERT_EQ(shown.size(), 1u);
    // rfind with position 0 matches only at the start, so the rest of the message is left open.
    EXPECT_EQ(shown[0].rfind(L"Error|Could not copy file\n", 0), 0u);
}

// The extension matches regardless of case, so ".lin" also takes a.LIN. The box lists names in
// order, including gone.lin, whose empty file removed the installed one.
TEST_F(DiscImportTest, FilesOfAnExtensionComeInTogetherAndAreListedInOneBox)
{
    km7test::WriteAllText(disc / "b.lin", "2");
    km7test::WriteAllText(disc / "a.LIN", "1");
    km7test::WriteAllText(disc / "gone.lin", "");
    km7test::WriteAllText(disc / "other.txt", "x");
    fs::create_directories(target);
    km7test::WriteAllText(target / "gone.lin", "old");
    CKM7Dlg::ImportFromDisc(WidePath(disc), L".lin", WidePath(target), true, false);
    EXPECT_EQ(DiscImportReadText(target / "a.LIN"), "1");
    EXPECT_EQ(DiscImportReadText(target / "b.lin"), "2");
    EXPECT_FALSE(fs::exists(target / "gone.lin"));
    EXPECT_TRUE(fs::exists(disc / "other.txt"));
    EXPECT_FALSE(fs::exists(disc / "a.LIN"));
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Import OK|a.LIN\nb.lin\ngone.lin"}));
}

class SkinImportTest : public DiscImportTest {
protected:
    void SetUp() override
    {
        DiscImportTest::SetUp();
        // The paths must be initialised before GetPaths is read below; a failure here skips the
        // test body.
        ASSERT_TRUE(InitPaths(dir.Wide(), dir / "bin" / "vibdesk"));
        pictures = km7test::PathOf(GetPaths().dataPicturesFolder);
        fs::create_directories(pictures);
        km7test::WriteAllText(pictures / "old.png", "old");
    }
    void TearDown() override { ResetPathsForTest(); }

    fs::path pictures;
};

// The contents of SKIN_blue land directly in the pictures folder, without that folder name.
// old.png goes although the skin has no file to replace it.
TEST_F(SkinImportTest, TheDiscsSkinReplacesThePicturesFolderWhole)
{
    fs::create_directories(disc / "SKIN_blue" / "icons");
    km7test::WriteAllText(disc / "SKIN_blue" / "icons" / "analyzer.png", "new");
    CKM7Dlg::ImportSkin(WidePath(disc));
    EXPECT_EQ(DiscImportReadText(pictures / "icons" / "analyzer.png"), "new");
    EXPECT_FALSE(fs::exists(pictures / "old.png"));
    EXPECT_FALSE(fs::exists(disc / "SKIN_blue"));
}

TEST_F(SkinImportTest, ASkinThatCannotBeCopiedLeavesThePicturesAndTheDisc)
{
    fs::create_directories(disc / "SKIN_bad");
    km7test::WriteAllText(disc / "SKIN_bad" / "a.png", "a");
    // A named pipe is neither a regular file nor a folder, which makes the copy fail even next to
    // a good a.png.
    ASSERT_EQ(::mkfifo((disc / "SKIN_bad" / "pipe").c_str(), 0600), 0);
    CKM7Dlg::ImportSkin(WidePath(disc));
    EXPECT_EQ(DiscImportReadText(pictures / "old.png"), "old");
    EXPECT_TRUE(fs::exists(disc / "SKIN_bad" / "a.png"));
    // Searches beside the pictures folder, not inside it.
    for (const auto& entry : fs::directory_iterator(pictures.parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos);  // no staging left
    }
}

// Each unreadable source gets its own box, the CSV list first and the catalogue second.
TEST_F(SkinImportTest, ABearingListThatCannotBeReadStaysOnTheDisc)
{
    km7test::WriteAllText(disc / "BearTable.csv", "this is no bearing list\n");
    km7test::WriteAllText(disc / "bdx01.km7", "XXXX not a catalogue");
    CKM7Dlg::ImportBearingDatabase(WidePath(disc));
    EXPECT_TRUE(fs::exists(disc / "BearTable.csv"));
    EXPECT_TRUE(fs::exists(disc / "bdx01.km7"));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].rfind(L"Could not convert bearing database|", 0), 0u);
    EXPECT_EQ(shown[1].rfind(L"Bearing database error (", 0), 0u);
}

}  // namespace
