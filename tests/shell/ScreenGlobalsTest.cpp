// The date-and-time and run-up settings of the global menu: what the screen stores after a saved
// dialog and what a cancelled one leaves.
#include "ScreenFixture.hpp"

#include "dialogs/CDateTimeDialog.hpp"
#include "dialogs/RunupGlobalsDlg.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "utils/Hook.hpp"
#include "widgets/ClockBar.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace screentest {
namespace {

class GlobalsScreen : public TestScreen {
public:
    int globalsChanged = 0;
    void OnGlobalsChanged() override { ++globalsChanged; }
};

class ScreenGlobalsTest : public ScreenFixture {
protected:
    ScreenGlobalsTest() : ScreenFixture(2) {}
    void SetUp() override
    {
        ScreenFixture::SetUp();
        savedGlobals = globals;
        savedRunup = instrumentConfig.runupGlobals;
        setter = CDateTimeDialog::ClockSetter().Register([this](const platform::SystemTime& t) {
            setTimes.push_back(t);
            return 0;
        });
    }
    void TearDown() override
    {
        driver.OnIdle(nullptr);
        setter.Reset();
        globals = savedGlobals;
        instrumentConfig.runupGlobals = savedRunup;
        ScreenFixture::TearDown();
    }
    // Runs the steps one per idle turn while the dialogs are open.
    void Steps(std::vector<std::function<void()>> steps)
    {
        script = std::move(steps);
        step = 0;
        driver.OnIdle([this] {
            if (step >= script.size()) {
                return false;
            }
            script[step++]();
            return true;
        });
    }
    std::function<void()> Key(int vk)
    {
        return [this, vk] {
            gui::InputEvent e;
            e.kind = gui::InputEvent::Kind::KeyDown;
            e.vk = vk;
            driver.ui().InjectInput(e);
            e.kind = gui::InputEvent::Kind::KeyUp;
            driver.ui().InjectInput(e);
        };
    }

    InstrumentGlobals savedGlobals;
    Tools::RunupGlobals savedRunup;
    std::vector<platform::SystemTime> setTimes;
    utils::HookRegistration setter;
    std::vector<std::function<void()>> script;
    std::size_t step = 0;
};

TEST_F(ScreenGlobalsTest, RunupSettingsAreStoredOnlyAfterASaveAndTheScreenIsTold)
{
    GlobalsScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    instrumentConfig.runupGlobals.timeUnit = 0;

    // The Time Unit row (the second): "hours", then Esc cancels the dialog.
    const std::vector<std::function<void()>> chooseHours = {Key(gui::VK_DOWN), Key(gui::VK_RIGHT), Key(gui::VK_DOWN),
                                                            Key(gui::VK_RETURN)};
    auto then = [&](int vk) {
        std::vector<std::function<void()>> steps = chooseHours;
        steps.push_back(Key(vk));
        return steps;
    };
    bool opened = false;
    std::vector<std::function<void()>> cancel = then(gui::VK_ESCAPE);
    cancel.insert(cancel.begin(), [&] { opened = dynamic_cast<RunupGlobalsDlg*>(gui::Window::GetFocus()) != nullptr; });
    Steps(cancel);
    screen.RunMenuCommand(0, 13, {});
    EXPECT_TRUE(opened) << "the global menu's Runup command opens the dialog";
    EXPECT_EQ(step, script.size());
    EXPECT_EQ(instrumentConfig.runupGlobals.timeUnit, 0);
    EXPECT_EQ(screen.globalsChanged, 0);

    Steps(then(gui::VK_LEFT));
    screen.OpenRunupGlobalsSettings();
    EXPECT_EQ(step, script.size());
    EXPECT_EQ(instrumentConfig.runupGlobals.timeUnit, 1);
    EXPECT_EQ(screen.globalsChanged, 1);
}

TEST_F(ScreenGlobalsTest, DateAndTimeSetsTheClockStoresTheFormatAndRedrawsTheClock)
{
    GlobalsScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    widgets::ClockBar clock;
    ASSERT_TRUE(clock.Create(&main));
    driver.RunUntilIdle();
    globals.dateFormat = 0;
    const int paints = clock.PaintCount();

    // The global menu's Date/Time command opens the dialog.
    bool opened = false;
    Steps({[&] { opened = dynamic_cast<CDateTimeDialog*>(gui::Window::GetFocus()) != nullptr; }, Key(gui::VK_ESCAPE)});
    screen.RunMenuCommand(0, 9, {});
    EXPECT_TRUE(opened);
    EXPECT_TRUE(setTimes.empty()) << "a cancelled dialog leaves the clock";

    // The Date Format row comes first in the new style: choose yyyy/mm/dd and save.
    Steps({Key(gui::VK_RIGHT), Key(gui::VK_DOWN), Key(gui::VK_RETURN), Key(gui::VK_LEFT)});
    screen.OpenDateTimeSettings();
    EXPECT_EQ(step, script.size());
    ASSERT_EQ(setTimes.size(), 1u);
    EXPECT_EQ(globals.dateFormat, 1);
    driver.RunUntilIdle();
    EXPECT_GT(clock.PaintCount(), paints) << "the clock is drawn again";
    clock.DestroyWindow();
}

}  // namespace
}  // namespace screentest
