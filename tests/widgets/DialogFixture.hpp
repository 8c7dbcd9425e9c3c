#pragma once

#include "KeyBarFixture.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/FnKeyBar.hpp"

#include <functional>
#include <vector>

namespace dialogtest {

// A main window with the key bars of the chosen interface style, and a script of steps that the
// loop runs one at a time whenever it is idle (so inside the modal loops of the dialogs).
class DialogFixture : public keytest::MainWindowFixture {
protected:
    explicit DialogFixture(int style) : MainWindowFixture(style, {1280, 800}), m_newStyle(style >= 2) {}

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        widgets::BtnKeyboard::ResetForTests();
        if (m_newStyle) {
            ASSERT_TRUE(widgets::FnKeyBar::Create(&main));
        } else {
            widgets::LoadKeyImages();
            ASSERT_TRUE(widgets::GetBtnWindows().Create(&main));
            widgets::BtnKeyboard::Main().Attach(&widgets::GetBtnWindows());
            widgets::BtnKeyboard::Main().ResetEnabled(1);
        }
        widgets::CreateSharedLabels();
        driver.RunUntilIdle();
        driver.OnIdle([this] {
            if (m_step >= m_script.size()) {
                return false;
            }
            auto step = m_script[m_step++];
            step();
            return true;
        });
    }
    void TearDown() override
    {
        driver.OnIdle({});
        widgets::DestroySharedLabels();
        if (m_newStyle) {
            widgets::FnKeyBar::Destroy();
        } else {
            widgets::GetBtnWindows().DestroyButtons();
        }
        widgets::BtnKeyboard::ResetForTests();
        MainWindowFixture::TearDown();
    }

    // Steps for the next modal run, replacing the previous script.
    void Script(std::vector<std::function<void()>> steps)
    {
        m_script = std::move(steps);
        m_step = 0;
    }
    void Then(std::function<void()> step) { m_script.push_back(std::move(step)); }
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
    bool ScriptDone() const { return m_step >= m_script.size(); }

private:
    bool m_newStyle;
    std::vector<std::function<void()>> m_script;
    std::size_t m_step = 0;
};

}  // namespace dialogtest
