#include "ProgramRunner.hpp"
#include "platform/gui/Bitmap.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

int RunProgram(const std::string& name, const std::string& argument)
{
    return shelltest::RunToEnd(name, {argument});
}

}  // namespace

TEST(ProgramStartTest, BothProgramsLayOutTheWorkFolders)
{
    for (const char* program : {"vibdesk", "acqcore"}) {
        SCOPED_TRACE(program);
        km7test::TempDir dir;
        ASSERT_EQ(RunProgram(program, "/workdir:" + dir.Path().string()), 0);
        EXPECT_EQ(km7test::ReadAllBytes(dir / "data" / "km7ver"), std::vector<unsigned char>{'2'});
        EXPECT_TRUE(std::filesystem::is_directory(dir / "data" / "KM7log"));
        EXPECT_TRUE(std::filesystem::is_directory(dir / "data" / "KM7analyser"));
        bool logWritten = false;
        for (const auto& e : std::filesystem::directory_iterator(dir / "data" / "KM7log")) {
            logWritten = logWritten || e.path().filename().string().find("_(1).log") != std::string::npos;
        }
        EXPECT_TRUE(logWritten);
    }
}

// A work root that cannot hold the data ends the start with its reason (vibdesk also shows it in
// its window when there is a display) and exit code 1; nothing is made anywhere.
TEST(ProgramStartTest, UnusableWorkRootGivesAMessageNotACrash)
{
    const struct {
        const char* name;
        const char* root;     // below the test folder, which holds the plain file "file"
        const char* problem;  // the folder named and the reason
    } cases[] = {
        {"a plain file", "file", "file: it is a file, not a folder"},
        {"a path under a plain file", "file/sub", "file/sub: Not a directory"},
        {"a data folder that is a plain file", "root", "root/data: it is a file, not a folder"},
    };
    for (const char* program : {"vibdesk", "acqcore"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(program) + ", " + c.name);
            km7test::TempDir dir;
            km7test::WriteAllText(dir / "file", "x");
            std::filesystem::create_directories(dir / "root");
            km7test::WriteAllText(dir / "root" / "data", "x");
            const std::filesystem::path errors = dir / "stderr.txt";
            // Both programs end by themselves: no termination request is needed.
            shelltest::RunningProgram run(program, {"-workdir:" + (dir / c.root).string()},
                                          shelltest::PrivateLockFolder(), errors);
            EXPECT_EQ(run.Wait(std::chrono::seconds(60)), 1);
            const std::string text = shelltest::ReadFile(errors);
            EXPECT_NE(text.find(std::string(program) + ": The work folder cannot be used: " + (dir / c.problem).string()),
                      std::string::npos)
                << text;
            EXPECT_EQ(km7test::ReadAllBytes(dir / "file"), std::vector<unsigned char>{'x'});
        }
    }
}

// A shot named ".jpg" is a JPEG (decoded by libjpeg) of the same screen as the PNG one.
TEST(ProgramStartTest, DesktopShotNamedJpgIsAJpeg)
{
    km7test::TempDir dir;
    const std::filesystem::path shot = dir / "shot.JPG";
    ASSERT_EQ(shelltest::RunToEnd("vibdesk", {"/workdir:" + dir.Path().string(), "--shot", shot.string()}), 0);
    const std::vector<unsigned char> bytes = km7test::ReadAllBytes(shot);
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    const gui::Bitmap picture = gui::Bitmap::LoadPicture(shot.string());
    ASSERT_FALSE(picture.IsNull());
    EXPECT_EQ(picture.Width(), 1225);
    EXPECT_EQ(picture.Height(), 864);
}

TEST(ProgramStartTest, DesktopShotSavesTheScreenAsPng)
{
    km7test::TempDir dir;
    const std::filesystem::path shot = dir / "shot.png";
    ASSERT_EQ(shelltest::RunToEnd("vibdesk", {"/workdir:" + dir.Path().string(), "--shot", shot.string()}), 0);
    const std::vector<unsigned char> bytes = km7test::ReadAllBytes(shot);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes[1], 'P');
    // The new interface style's window with its header band: the home screen with its key bars,
    // one skinned button per offered app (many colours, not an empty display).
    const gui::Bitmap picture = gui::Bitmap::LoadPicture(shot.string());
    ASSERT_FALSE(picture.IsNull());
    EXPECT_EQ(picture.Width(), 1225);
    EXPECT_EQ(picture.Height(), 864);
    std::set<gui::COLORREF> colours;
    for (int y = 0; y < picture.Height(); y += 3) {
        for (int x = 0; x < picture.Width(); x += 3) {
            colours.insert(picture.Pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 200u);
    const std::string log = shelltest::LogText(dir.Path());
    EXPECT_NE(log.find("CKM7Dlg::OnInitDialog"), std::string::npos);
}
