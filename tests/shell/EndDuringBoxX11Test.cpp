#include "ProgramRunner.hpp"
#include "platform/gui/X11Probe.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// vibdesk in its real window, killed by SIGTERM while its first start's box waits for OK: the box
// closes, the program ends within two seconds with exit code 0, and the next start on the same
// work root runs (without that box) and ends the same way. Part of the suite that only the
// shell.GuiX11 entry runs.
TEST(MainWindowX11Test, ATerminationSignalDuringABoxEndsTheProgramAndItStartsAgain)
{
    if (!std::getenv("KM7_GUI_X11")) {
        GTEST_SKIP() << "runs as the ctest entry shell.GuiX11 (label gui-x11)";
    }
    if (!gui::x11::Available()) {
        GTEST_SKIP() << "no X server with XTest (run under xvfb-run)";
    }
    km7test::TempDir dir;
    const fs::path root = dir / "root";
    const std::string workdir = "/workdir:" + root.string();
    {
        shelltest::RunningProgram program("vibdesk", {workdir}, shelltest::PrivateLockFolder(), dir / "first.err", true);
        ASSERT_TRUE(shelltest::WaitForLogText(root, "Message box \"This version of Vibdesk", 60s))
            << shelltest::ReadFile(dir / "first.err");
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(2s), 0);
    }
    const std::string first = shelltest::LogText(root);
    EXPECT_NE(first.find("closed with 32: the program ends"), std::string::npos);
    EXPECT_EQ(Count(first, "App Endpoint"), 1u);

    {
        shelltest::RunningProgram program("vibdesk", {workdir}, shelltest::PrivateLockFolder(), dir / "second.err", true);
        ASSERT_TRUE(program.WaitUntilTerminationHeld(60s));
        // Held during the start, served once the window runs.
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(60s), 0);
    }
    const std::string both = shelltest::LogText(root);
    EXPECT_EQ(Count(both, "App Endpoint"), 2u);
    // The first start's box came once (its line when it opened ends the heading with '": ').
    EXPECT_EQ(Count(both, "select Interface Style.\": "), 1u);
}

}  // namespace
