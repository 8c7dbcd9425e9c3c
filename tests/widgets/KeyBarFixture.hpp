#pragma once

#include "platform/gui/Window.hpp"
#include "support/GuiDriver.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace keytest {

// Records the key messages that reach it.
class KeyRecorder : public gui::Window {
public:
    struct Key {
        gui::UINT id;
        gui::WPARAM code;
        gui::LPARAM flags;
        std::uint32_t time;
    };
    std::vector<Key> keys;

    gui::LRESULT WindowProc(const gui::Msg& msg) override
    {
        if (msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_KEYUP) {
            keys.push_back({msg.id, msg.wParam, msg.lParam, gui::Ui::Get()->Now()});
        }
        return gui::Window::WindowProc(msg);
    }
    int Count(gui::UINT id) const
    {
        int n = 0;
        for (const Key& k : keys) {
            n += k.id == id ? 1 : 0;
        }
        return n;
    }
};

// A main window of the reference size on the headless loop, with the layout and the skin colours
// of the chosen interface style. Restores the layout afterwards.
class MainWindowFixture : public testing::Test {
protected:
    explicit MainWindowFixture(int style, gui::Size size = {1280, 800}) : driver(size), m_style(style), m_size(size) {}

    void SetUp() override
    {
        saved = layoutGlobals;
        layoutGlobals = LayoutGlobals();
        layoutGlobals.screenWidthText = std::to_wstring(m_size.cx);
        layoutGlobals.screenHeightText = std::to_wstring(m_size.cy);
        ResetLayout(layoutGlobals, m_style, true, false);
        ASSERT_TRUE(main.CreateTop({0, 0, m_size.cx, m_size.cy}, gui::WS_VISIBLE, L"main"));
        ApplyWindowGeometry(layoutGlobals, &main);
        widgets::GetSkin().Reset();
        widgets::GetGuiMetrics().Init(layoutGlobals, m_size);
        main.SetBackground(widgets::GetSkin().mainScreenColour);
    }
    void TearDown() override { layoutGlobals = saved; }

    // Mouse down on the window's middle, without letting go.
    void MouseDown(const gui::Window& w)
    {
        gui::InputEvent e;
        e.kind = gui::InputEvent::Kind::MouseDown;
        e.pt = Middle(w);
        driver.ui().InjectInput(e);
        driver.RunUntilIdle();
    }
    void MouseUp(const gui::Window& w)
    {
        gui::InputEvent e;
        e.kind = gui::InputEvent::Kind::MouseUp;
        e.pt = Middle(w);
        driver.ui().InjectInput(e);
        driver.RunUntilIdle();
    }
    static gui::Point Middle(const gui::Window& w)
    {
        const gui::Rect r = w.SurfaceRect();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    std::uint32_t Now() { return driver.clock().Now(); }

    gui::test::Driver driver;
    gui::TopWindow main;
    LayoutGlobals saved;

private:
    int m_style;
    gui::Size m_size;
};

// Compares the screen with the picture tests/widgets/ref/<name>; on a difference in more than
// one pixel in a thousand the screen is written beside it as <name>.actual.png. Without a
// reference the screen is written as the reference (then committed by hand).
inline void ExpectScreenMatchesReference(gui::test::Driver& driver, const std::string& name)
{
    const std::filesystem::path ref = std::filesystem::path(KM7_SOURCE_DIR) / "tests" / "widgets" / "ref" / name;
    const gui::Bitmap& screen = driver.ui().Screen();
    if (!std::filesystem::exists(ref)) {
        std::filesystem::create_directories(ref.parent_path());
        ASSERT_TRUE(screen.SavePng(ref.string()));
        return;
    }
    const gui::Bitmap expected = gui::Bitmap::LoadPicture(ref.string());
    ASSERT_FALSE(expected.IsNull()) << ref;
    ASSERT_EQ(expected.GetSize(), screen.GetSize()) << ref;
    long differing = 0;
    for (int y = 0; y < screen.Height(); ++y) {
        for (int x = 0; x < screen.Width(); ++x) {
            differing += expected.Pixel(x, y) != screen.Pixel(x, y) ? 1 : 0;
        }
    }
    const long allowed = static_cast<long>(screen.Width()) * screen.Height() / 1000;
    if (differing > allowed) {
        screen.SavePng(ref.string() + ".actual.png");
    }
    EXPECT_LE(differing, allowed) << "differs from " << ref;
}

}  // namespace keytest
