#include "platform/ProcessControl.hpp"
#include "shell/CKM7App.hpp"
#include "shell/StartFailureWindow.hpp"
#include "shell/WindowGeometry.hpp"
#include "support/GuiDriver.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::wstring kReason = L"/home/u/km7: it is a file, not a folder";

// The program's box open over the start failure's window, or null.
widgets::CMsgDlg* OpenBox()
{
    gui::Window* main = MainWindow();
    if (main == nullptr || !main->IsLive()) {
        return nullptr;
    }
    for (gui::Window* child = main->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (auto* box = dynamic_cast<widgets::CMsgDlg*>(child)) {
            return box;
        }
    }
    return nullptr;
}

// The window sets the layout and the skin of the program: other tests get theirs back.
class StartFailureWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedLayout = layoutGlobals;
        savedSkin = widgets::GetSkin();
    }
    void TearDown() override
    {
        widgets::GetSkin() = savedSkin;
        layoutGlobals = savedLayout;
    }

    LayoutGlobals savedLayout;
    widgets::Skin savedSkin;
};

}  // namespace

// The reason stands in the program's own box over the window until its OK key is pressed; then
// the window goes.
TEST_F(StartFailureWindowTest, TheReasonStaysInTheProgramsBoxUntilOk)
{
    gui::test::Driver driver({1225, 864});
    std::wstring heading;
    std::wstring message;
    bool overTheMainWindow = false;
    int steps = 0;
    driver.OnIdle([&] {
        widgets::CMsgDlg* box = OpenBox();
        if (box == nullptr || steps++ > 0) {
            return false;
        }
        heading = box->HeadingText();
        message = box->MessageText();
        overTheMainWindow = box->Parent() == MainWindow() && box->IsLive();
        // The OK key of the box; the window stays open for any other key.
        driver.Press(gui::VK_SPACE);
        driver.Press(widgets::FnKeyBar::KEY_CODES[0]);
        return true;
    });
    EXPECT_TRUE(ShowStartFailureWindow(WORK_ROOT_UNUSABLE_TEXT, kReason, nullptr));
    driver.OnIdle({});
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(heading, WORK_ROOT_UNUSABLE_TEXT);
    EXPECT_EQ(message, kReason);
    EXPECT_TRUE(overTheMainWindow);
    EXPECT_EQ(MainWindow(), nullptr);
}

// A termination request while the box is open closes it: the program ends without waiting for a
// person (run in a child that holds the signal back, as the program does).
TEST_F(StartFailureWindowTest, ATerminationRequestClosesTheBox)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::TerminationSignals signals;
        if (!signals.Ok()) {
            _exit(10);
        }
        gui::test::Driver driver({1225, 864});
        kill(getpid(), SIGTERM);
        const bool shown = ShowStartFailureWindow(WORK_ROOT_UNUSABLE_TEXT, kReason, &signals);
        _exit(shown && MainWindow() == nullptr ? 0 : 1);
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1000 && done == 0; ++i) {
        done = waitpid(child, &status, WNOHANG);
        if (done == 0) {
            usleep(10000);
        }
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the box did not close";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
