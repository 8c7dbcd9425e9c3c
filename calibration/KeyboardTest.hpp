#pragma once

#include "utils/Hook.hpp"
#include "widgets/MyDialog.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The keyboard test: a small modal box that lists the keys held down at the moment (the last five
// pressed), so that a technician can try every key of the instrument and of the PC keyboard. Esc
// closes it; the USB key manager's keys (F13 to F24) keep their normal effect and are not listed.
class KeyboardTest : public widgets::MyDialog {
public:
    static constexpr int LARGE_FONT = 29;
    static constexpr int SMALL_FONT = 11;
    static constexpr std::size_t SHOWN_KEYS = 5;

    KeyboardTest();
    ~KeyboardTest() override;
    std::wstring ClassName() const override { return L"KeyboardTest"; }

    bool OnInitDialog() override;
    bool PreTranslateMessage(gui::Msg& msg) override;

    // Drops the keys no longer held; the text the box shows (empty: the prompt).
    std::wstring TakeText();
    const std::vector<std::uint32_t>& GetPressedKeys() const { return m_pressedKeys; }

protected:
    void OnPaint(gui::PaintDc& dc) override;

private:
    std::vector<std::uint32_t> m_pressedKeys;
};

// The prompt shown while no key is held.
extern const wchar_t* const KEYBOARD_TEST_PROMPT;

// Runs the key test from the About dialog's key-test hook while the registration lives.
[[nodiscard]] utils::HookRegistration RegisterKeyboardTest();
