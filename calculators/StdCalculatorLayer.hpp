#pragma once

#include "calculators/CalcEngine.hpp"
#include "calculators/CalculatorLayer.hpp"
#include "widgets/KeyCell.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The keypad calculators: two text lines over a grid of keys worked by touch or mouse, by the
// instrument keys and by the PC's numeric keypad. Every key runs one operation of the page's
// engine and redraws the lines from the engine's texts. The scientific page adds functions,
// powers, roots, constants, the angle mode and the memory with its own line.
namespace k6120 {

// A key's command: one engine operation and the page's refresh.
class KeyCall : public widgets::Ftion {
public:
    KeyCall(std::function<void()> call, bool repeatFlag) : widgets::Ftion(repeatFlag), m_call(std::move(call)) {}
    void Invoke() override { m_call(); }

private:
    std::function<void()> m_call;
};

class StdCalculatorLayer : public CalculatorLayer {
public:
    static constexpr unsigned REPEAT_TIMER = 123;
    static constexpr unsigned REPEAT_FIRST_MS = 500;
    static constexpr unsigned REPEAT_NEXT_MS = 90;

    StdCalculatorLayer();
    ~StdCalculatorLayer() override;

    std::wstring ClassName() const override { return L"StdCalculatorLayer"; }

    // Esc, Back (backspace, repeating), Enter (=) and the numeric keypad.
    void AttachKeys() override;
    // The first Esc clears the expression, the next one leaves.
    void OnEscape() override;

    void Refresh();
    void RefreshMemory();

    const CalcEngine& Engine() const { return m_engine; }
    const std::vector<std::unique_ptr<widgets::KeyCell>>& Keys() const { return m_keys; }
    // The key with the label; null when there is none.
    widgets::KeyCell* FindKey(std::wstring_view label) const;
    smart::Display& EquationLine() { return m_equation; }
    smart::Display& MainLine() { return m_main; }
    smart::Display* MemoryLine() { return m_memoryLine.get(); }
    int PressedKey() const { return m_pressed; }
    // The font index the keys' labels were fitted to at the last resize.
    int KeyFontIndex() const { return m_keyFontIndex; }

protected:
    // Creates the keys; answers the top of the keypad in percent.
    virtual void BuildKeypad(float* top);

    int OnCreate() override;
    void OnSize(int cx, int cy) override;
    void OnPaint(gui::PaintDc& dc) override;
    void OnLButtonDown(gui::Point p) override;
    void OnLButtonUp(gui::Point p) override;
    void OnMouseMove(gui::Point p) override;
    void OnTimer(gui::UINT id) override;

    // A command of the page (owned).
    widgets::Ftion* Command(std::function<void()> call, bool repeat = false);
    // An engine operation followed by Refresh.
    widgets::Ftion* EngineCommand(std::function<void(CalcEngine&)> op, bool repeat = false);
    widgets::KeyCell* AddKey(std::wstring label, const widgets::PercentRect& r, widgets::Ftion* command, int flags);
    void AddDigitKey(widgets::PercentGrid& grid, int digit);

    CalcEngine m_engine;
    int m_pressed = -1;
    int m_last = -1;
    int m_keyFontIndex = 0;
    smart::Display m_equation;
    smart::Display m_main;
    std::unique_ptr<smart::Display> m_memoryLine;
    widgets::KeyCell* m_memoryStore = nullptr;
    widgets::KeyCell* m_memoryRecall = nullptr;
    widgets::KeyCell* m_memoryClear = nullptr;
    std::vector<std::unique_ptr<widgets::KeyCell>> m_keys;
    std::vector<std::unique_ptr<widgets::Ftion>> m_commands;
    // The commands the key map holds.
    widgets::Ftion* m_backspace = nullptr;
    widgets::Ftion* m_equals = nullptr;
    widgets::Ftion* m_digits[10] = {};
    widgets::Ftion* m_plus = nullptr;
    widgets::Ftion* m_minus = nullptr;
    widgets::Ftion* m_times = nullptr;
    widgets::Ftion* m_divide = nullptr;
    widgets::Ftion* m_point = nullptr;
};

class ScienCalculatorLayer : public StdCalculatorLayer {
public:
    std::wstring ClassName() const override { return L"ScienCalculatorLayer"; }
    widgets::KeyCell* AngleModeKey() const { return m_angleKey; }

protected:
    void BuildKeypad(float* top) override;

private:
    widgets::KeyCell* m_angleKey = nullptr;
};

}  // namespace k6120
