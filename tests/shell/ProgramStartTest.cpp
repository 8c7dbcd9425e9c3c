#include "ProgramRunner.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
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

TEST(ProgramStartTest, UnusableWorkRootGivesAMessageNotACrash)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "file", "x");
    EXPECT_EQ(RunProgram("vibdesk", "-workdir:" + (dir / "file" / "sub").string()), 1);
}

TEST(ProgramStartTest, DesktopShotSavesTheScreenAsPng)
{
    km7test::TempDir dir;
    const std::filesystem::path shot = dir / "shot.png";
    ASSERT_EQ(shelltest::RunToEnd("vibdesk", {"/workdir:" + dir.Path().string(), "--shot", shot.string()}), 0);
    const std::vector<unsigned char> bytes = km7test::ReadAllBytes(shot);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes[1], 'P');
    // The image header's width and height (big endian at 16 and 20): the display, black.
    const auto be32 = [&](std::size_t at) { return (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]; };
    EXPECT_GT(be32(16), 0);
    EXPECT_GT(be32(20), 0);
}
