// The date-and-time and run-up settings of the global menu: what the screen stores after a saved
// dialog and what a cancelled one leaves.
#include "ScreenFixture.hpp"

#include "dialogs/CDateTimeDialog.hpp"
#include "dialogs/ParamsNewDlg.hpp"
#include "dialogs/RunupGlobalsDlg.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/TempDir.hpp"
#include "utils/Hook.hpp"
#include "widgets/ClockBar.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace screentest {
namespace {

// Replaces both notifications by counters, which show whether the screen was told of a change and
// how often.
class GlobalsScreen : public TestScreen {
public:
    int globalsChanged = 0;
    int templateChanged = 0;
    void OnGlobalsChanged() override { ++globalsChanged; }
    void OnGraphTemplateChanged() override { ++templateChanged; }
};

class ScreenGlobalsTest : public ScreenFixture {
protected:
    ScreenGlobalsTest() : ScreenFixture(2) {}
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // These three settings are shared by the whole program, so each test works on them
        // directly and TearDown puts the copies back.
        savedGlobals = globals;
        savedRunup = instrumentConfig.runupGlobals;
        savedTemplate = globalGraphProperties;
        // Records the time that the dialog asks for and returns 0. The lambda holds this, so
        // TearDown resets the registration while the fixture still exists.
        setter = CDateTimeDialog::ClockSetter().Register([this](const platform::SystemTime& t) {
            setTimes.push_back(t);
            return 0;
        });
    }
    void TearDown() override
    {
        // Drops the script first, since its callback also holds this and must not run while the
        // settings are being restored.
        driver.OnIdle(nullptr);
        setter.Reset();
        globals = savedGlobals;
        instrumentConfig.runupGlobals = savedRunup;
        globalGraphProperties = savedTemplate;
        ScreenFixture::TearDown();
    }
    // Runs the steps one per idle turn while the dialogs are open.
    void Steps(std::vector<std::function<void()>> steps)
    {
        // Must be called before the dialog is opened: the opening call returns only when the
        // dialog has closed, so the keys have to come from the idle callback. The script is held
        // by value, which lets a test pass the same steps twice.
        script = std::move(steps);
        step = 0;
        driver.OnIdle([this] {
            if (step >= script.size()) {
                return false;
            }
            // The index moves on before the step runs. A step that enters a nested loop therefore
            // continues with the next step there and does not repeat itself.
            script[step++]();
            return true;
        });
    }
    std::function<void()> Keys(int vk, int n)
    {
        // Presses the key n times within one idle turn, so the whole run counts as a single step
        // of the script.
        return [this, vk, n] {
            for (int i = 0; i < n; ++i) {
                Key(vk)();
            }
        };
    }
    std::function<void()> Key(int vk)
    {
        // Returns the press as a step to be run later. The key goes down and up in the same turn,
        // and the code is captured by value, so the step can be copied into several scripts.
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
    InstrumentGlobalGraphProperties savedTemplate;
    std::vector<platform::SystemTime> setTimes;
    utils::HookRegistration setter;
    std::vector<std::function<void()>> script;
    std::size_t step = 0;
};

TEST_F(ScreenGlobalsTest, RunupSettingsAreStoredOnlyAfterASaveAndTheScreenIsTold)
{
    GlobalsScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    // A known start value: one Down in the unit list then leads to 1, which only the saving run
    // may store.
    instrumentConfig.runupGlobals.timeUnit = 0;

    // The Time Unit row (the second): "hours", then Esc cancels the dialog.
    const std::vector<std::function<void()>> chooseHours = {Key(gui::VK_DOWN), Key(gui::VK_RIGHT), Key(gui::VK_DOWN),
                                                            Key(gui::VK_RETURN)};
    auto then = [&](int vk) {
        // Works on a copy, so the cancelling and the saving run share the same keys and differ
        // only in the last one.
        std::vector<std::function<void()>> steps = chooseHours;
        steps.push_back(Key(vk));
        return steps;
    };
    bool opened = false;
    std::vector<std::function<void()>> cancel = then(gui::VK_ESCAPE);
    // Put in front so that it looks at the focus while the dialog is open; a missing or different
    // focus window leaves opened false.
    cancel.insert(cancel.begin(), [&] { opened = dynamic_cast<RunupGlobalsDlg*>(gui::Window::GetFocus()) != nullptr; });
    Steps(cancel);
    screen.RunMenuCommand(0, 13, {});
    EXPECT_TRUE(opened) << "the global menu's Runup command opens the dialog";
    // The script has 1 + 4 + 1 = 6 steps. A smaller count would mean that the dialog closed before
    // it had received them all.
    EXPECT_EQ(step, script.size());
    EXPECT_EQ(instrumentConfig.runupGlobals.timeUnit, 0);
    EXPECT_EQ(screen.globalsChanged, 0);

    Steps(then(gui::VK_LEFT));
    // This run opens the dialog through the method itself, the cancelled one through the menu
    // command.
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
    // Starts at format 0, so that the single Down in the list further below ends on 1.
    globals.dateFormat = 0;
    // Read after the loop is idle, so the first painting of the clock is not taken for the redraw.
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
    // The repaint comes through the message loop, so the count is compared only after the queue
    // has been worked off.
    driver.RunUntilIdle();
    EXPECT_GT(clock.PaintCount(), paints) << "the clock is drawn again";
    clock.DestroyWindow();
}

// Menu command 14 edits the program's graph template: stored and written to the configuration
// only on Save; a save that fails is said, not only logged.
TEST_F(ScreenGlobalsTest, GraphPropertiesEditTheGraphTemplateAndSaveIt)
{
    GlobalsScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    globalGraphProperties = InstrumentGlobalGraphProperties();
    std::vector<std::wstring> boxes;
    // Collects the message texts and answers 1. It is declared after boxes and so destroyed before
    // it, because the lambda writes to that vector by reference.
    const utils::HookRegistration boxHook = ShellMessageBoxHook().Register([&](const std::wstring&, const std::wstring& message, int) {
        boxes.push_back(message);
        return 1;
    });
    // Row 4 is the peak-list switch ("off"): Up in its list takes "on"; Left saves.
    const std::vector<std::function<void()>> peaksOn = {Keys(gui::VK_DOWN, 3), Key(gui::VK_RIGHT), Key(gui::VK_UP),
                                                        Key(gui::VK_RETURN)};
    bool opened = false;
    std::vector<std::function<void()>> cancel = peaksOn;
    // Checks the type of the focused dialog before the first key. Together with the peak-list
    // steps and Esc the script has 6 steps, as the three Downs count as one.
    cancel.insert(cancel.begin(), [&] {
        opened = dynamic_cast<ParamsNewDlgTemplate<InstrumentGlobalGraphProperties>*>(gui::Window::GetFocus()) != nullptr;
    });
    cancel.push_back(Key(gui::VK_ESCAPE));
    Steps(cancel);
    screen.RunMenuCommand(0, 14, {});
    EXPECT_TRUE(opened) << "the global menu's Graph Properties command opens the template's dialog";
    EXPECT_EQ(step, script.size());
    EXPECT_EQ(globalGraphProperties.usePeaksList, 0) << "a cancelled dialog changes nothing";
    EXPECT_EQ(screen.templateChanged, 0);

    // No configuration file: the template is taken for this run and the failed save is shown.
    std::vector<std::function<void()>> save = peaksOn;
    save.push_back(Key(gui::VK_LEFT));
    Steps(save);
    screen.RunMenuCommand(0, 14, {});
    EXPECT_EQ(step, script.size());
    EXPECT_EQ(globalGraphProperties.usePeaksList, 1);
    EXPECT_EQ(screen.templateChanged, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"Settings not saved");

    // With a configuration file the template reaches [SPEC SETTINGS].
    km7test::TempDir dir;
    ASSERT_TRUE(instrumentConfig.Init(km7test::WidePath(dir / "KM7.cfg"), km7test::WidePath(dir / "profiles")));
    // The save before this left the switch at 1; it goes back to 0 so that Up in the list has
    // something to change.
    globalGraphProperties.usePeaksList = 0;
    Steps(save);
    screen.RunMenuCommand(0, 14, {});
    // Still the one box from the failed save, so a save that works shows no message.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(screen.templateChanged, 2);
    // A second Config object reads the file itself, not the settings in memory. The default is
    // false, so a missing entry fails the check.
    Tools::Config written(km7test::WidePath(dir / "KM7.cfg"));
    EXPECT_EQ(written.ReadBool(L"SPEC SETTINGS", L"use peak list", false), true);
    // Drops the paths into the temporary directory, which later tests would otherwise go on using;
    // TearDown restores only the run-up part of this object.
    instrumentConfig = InstrumentConfig();
}

}  // namespace
}  // namespace screentest
