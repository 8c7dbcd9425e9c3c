/*
 * Runs the keypad pages. OnCreate makes the shared commands, lets the virtual BuildKeypad lay out
 * the keys and then places the text lines in the space left above them. Touch, the repeat timer
 * and the key map all end in the same command objects, which change m_engine and redraw the lines
 * from its texts. Keys and key map hold plain pointers to commands owned by m_commands, so the
 * destructor withdraws them from the key map first. m_pressed and m_last, both indexes into
 * m_keys, carry a press from button down through moves to release.
 */
#include "calculators/StdCalculatorLayer.hpp"

#include "widgets/GuiMetrics.hpp"

#include <algorithm>

namespace k6120 {

namespace {

using widgets::KeyCell;

// Digits differ from operators by LARGE_FONT; OnSize gives large-font keys the bold set and the
// others a smaller normal font.
constexpr int DIGIT = KeyCell::LARGE_FONT | KeyCell::FILLED;
constexpr int OPERATOR = KeyCell::FILLED;

smart::Display::Colors LineStyle()
{
    const widgets::GuiColours& colours = widgets::GetGuiMetrics().colours;
    smart::Display::Colors c;
    c.alignment = 2 | 4;  // right, vertically centred
    c.textColor = colours.calculatorText;
    // Only a starting font: OnSize replaces it with one fitted to the line's size.
    c.font = &widgets::GetGdiResourceSet().guiFontSet[0];
    c.margin = 10;
    c.background = colours.calculatorPage;
    c.clickable = 1;
    c.pressedBackground = 0;
    return c;
}

}  // namespace

StdCalculatorLayer::StdCalculatorLayer() = default;

StdCalculatorLayer::~StdCalculatorLayer()
{
    // The capture must not stay with a window that is going away, for example when the page closes
    // while a key is held.
    if (GetCapture() == this) {
        ReleaseCapture();
    }
    // The key map keeps plain pointers from AttachKeys, so they have to be withdrawn while the
    // commands still exist; m_commands is destroyed only after this body. All commands are passed,
    // also those that were never registered, so the loop need not know which ones were.
    for (const auto& command : m_commands) {
        widgets::FnKeyBar::ForgetHandler(command.get());
    }
}

widgets::Ftion* StdCalculatorLayer::Command(std::function<void()> call, bool repeat)
{
    // Nothing is removed from m_commands before the page ends, and a growing vector moves only the
    // owning pointers. The returned pointer therefore stays valid for keys and key map alike.
    m_commands.push_back(std::make_unique<KeyCall>(std::move(call), repeat));
    return m_commands.back().get();
}

widgets::Ftion* StdCalculatorLayer::EngineCommand(std::function<void(CalcEngine&)> op, bool repeat)
{
    // Adds the refresh to the operation, so no key can forget it: the 7 key runs AddDigit(7) and
    // then Refresh. The engine is passed in as an argument, which spares the operations a capture
    // of the page.
    return Command(
        [this, op = std::move(op)] {
            op(m_engine);
            Refresh();
        },
        repeat);
}

widgets::KeyCell* StdCalculatorLayer::AddKey(std::wstring label, const widgets::PercentRect& r,
                                             widgets::Ftion* command, int flags)
{
    // The position in m_keys is the key's identity for m_pressed and m_last and also the order of
    // drawing and hit testing. The returned pointer is valid until OnCreate clears the list.
    m_keys.push_back(std::make_unique<KeyCell>(std::move(label), r.left, r.top, r.right, r.bottom, command, flags));
    return m_keys.back().get();
}

void StdCalculatorLayer::AddDigitKey(widgets::PercentGrid& grid, int digit)
{
    // The digit must be 0 to 9, as it both indexes m_digits and forms the label: L'0' + 7 is L'7'.
    // The digit commands must exist by now, or the key gets a null command.
    AddKey(std::wstring(1, static_cast<wchar_t>(L'0' + digit)), grid.Next(), m_digits[digit], DIGIT);
}

widgets::KeyCell* StdCalculatorLayer::FindKey(std::wstring_view label) const
{
    // Compares the whole label, case included: the scientific page has both an "e" and an "E" key.
    // With equal labels the key added first wins.
    for (const auto& key : m_keys) {
        if (key->GetText() == label) {
            return key.get();
        }
    }
    return nullptr;
}

void StdCalculatorLayer::AttachKeys()
{
    // The base goes first, so the bindings below are the ones made last. OnCreate must have run
    // before, since the command pointers are null until then.
    CalculatorLayer::AttachKeys();
    using widgets::FnKeyBar;
    FnKeyBar::SetKey(FnKeyBar::BACK, nullptr, true, nullptr, m_backspace);
    FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, true, nullptr, m_equals);
    for (int d = 0; d < 10; ++d) {
        // The virtual key codes of the numeric keypad are consecutive, so VK_NUMPAD0 + 7 is
        // VK_NUMPAD7.
        FnKeyBar::SetHandler(gui::VK_NUMPAD0 + d, true, m_digits[d]);
    }
    FnKeyBar::SetHandler(gui::VK_MULTIPLY, true, m_times);
    FnKeyBar::SetHandler(gui::VK_ADD, true, m_plus);
    FnKeyBar::SetHandler(gui::VK_SUBTRACT, true, m_minus);
    FnKeyBar::SetHandler(gui::VK_DIVIDE, true, m_divide);
    FnKeyBar::SetHandler(gui::VK_DECIMAL, true, m_point);
}

void StdCalculatorLayer::OnEscape()
{
    // Leaving on the second Esc relies on Clear making IsEmpty true.
    if (m_engine.IsEmpty()) {
        CalculatorLayer::OnEscape();
        return;
    }
    m_engine.Clear();
    Refresh();
}

void StdCalculatorLayer::Refresh()
{
    // The page keeps no copy of the texts; both lines are read afresh from the engine after each
    // operation. The memory keys follow as well, because an operation can change whether there is
    // a result to store.
    m_equation.SetValueText(m_engine.GetEquationText(), true);
    m_main.SetValueText(m_engine.GetMainText(), true);
    RefreshMemory();
}

void StdCalculatorLayer::RefreshMemory()
{
    // The store key stands for all three memory keys: BuildKeypad of the scientific page sets them
    // together, and on the plain page they stay null.
    if (!m_memoryStore) {
        return;
    }
    if (m_memoryLine) {
        m_memoryLine->SetValueText(m_engine.GetMemoryText(), true);
    }
    // Storing needs a result, while recalling and clearing need something in the memory.
    m_memoryStore->SetEnabled(m_engine.HasResult());
    m_memoryRecall->SetEnabled(m_engine.HasMemory());
    m_memoryClear->SetEnabled(m_engine.HasMemory());
}

void StdCalculatorLayer::BuildKeypad(float* top)
{
    // Four columns and seven rows, of which the top two are left to the text lines. Asking for
    // Cell(3, 1), the last cell of the second row, gives the keypad's top, 2/7 or about 28.6
    // percent with equal rows, and also makes Next start with the third row. The 20 keys below
    // fill the remaining five rows exactly, so the order of the calls is the layout.
    widgets::PercentGrid grid(widgets::MakeFloatSteps(100, 0, 0, 4), widgets::MakeFloatSteps(100, 0, 0, 7));
    *top = grid.Cell(3, 1).bottom;
    AddKey(L"ANS", grid.Next(), EngineCommand([](CalcEngine& e) { e.AddAnswer(); }), OPERATOR);
    AddKey(L"C", grid.Next(), EngineCommand([](CalcEngine& e) { e.Clear(); }), OPERATOR);
    AddKey(L"\u232B", grid.Next(), m_backspace, OPERATOR);
    AddKey(L"/", grid.Next(), m_divide, OPERATOR);
    AddDigitKey(grid, 7);
    AddDigitKey(grid, 8);
    AddDigitKey(grid, 9);
    AddKey(L"*", grid.Next(), m_times, OPERATOR);
    AddDigitKey(grid, 4);
    AddDigitKey(grid, 5);
    AddDigitKey(grid, 6);
    AddKey(L"+", grid.Next(), m_plus, OPERATOR);
    AddDigitKey(grid, 1);
    AddDigitKey(grid, 2);
    AddDigitKey(grid, 3);
    AddKey(L"-", grid.Next(), m_minus, OPERATOR);
    AddKey(L"\u00B1", grid.Next(), EngineCommand([](CalcEngine& e) { e.AddSign(); }), OPERATOR);
    AddDigitKey(grid, 0);
    AddKey(L".", grid.Next(), m_point, OPERATOR);
    AddKey(L"=", grid.Next(), m_equals, OPERATOR);
}

int StdCalculatorLayer::OnCreate()
{
    m_layout = widgets::PercentLayout();
    m_keys.clear();
    // These pointed into the list just cleared; left as they were, RefreshMemory would reach
    // deleted keys on the plain page.
    m_memoryStore = m_memoryRecall = m_memoryClear = nullptr;
    // The commands the keys and the key map share.
    if (!m_backspace) {
        // The commands are made once and reused if OnCreate runs again, with m_backspace standing
        // for the whole set. Backspace is the only one with the repeat flag.
        m_backspace = EngineCommand([](CalcEngine& e) { e.Backspace(); }, true);
        m_equals = EngineCommand([](CalcEngine& e) { e.Evaluate(); });
        for (int d = 0; d < 10; ++d) {
            // d is captured by value, so each command keeps its own digit after the loop has moved
            // on.
            m_digits[d] = EngineCommand([d](CalcEngine& e) { e.AddDigit(d); });
        }
        m_point = EngineCommand([](CalcEngine& e) { e.AddDecimalPoint(); });
        m_plus = EngineCommand([](CalcEngine& e) { e.AddPlus(); });
        m_minus = EngineCommand([](CalcEngine& e) { e.AddMinus(); });
        m_times = EngineCommand([](CalcEngine& e) { e.AddTimes(); });
        m_divide = EngineCommand([](CalcEngine& e) { e.AddDivide(); });
    }
    float top = 0;
    // Has to come after the commands, which the keys take as pointers, and before the lines are
    // placed, which need top.
    BuildKeypad(&top);
    if (!m_equation.Create(this, {}, LineStyle(), L"") || !m_main.Create(this, {}, LineStyle(), L"")) {
        // Refuses the creation of the window, as -1 does by Windows convention.
        return -1;
    }
    Refresh();
    // The two lines share the space above the keys equally: with top at 28.6, each gets 14.3
    // percent of the height.
    Place(m_equation, {0, 0, 100, top / 2});
    Place(m_main, {0, top / 2, 100, top});
    return 0;
}

void StdCalculatorLayer::OnSize(int cx, int cy)
{
    CalculatorLayer::OnSize(cx, cy);
    const widgets::FontSet& normal = widgets::GetGdiResourceSet().guiFontSet;
    const widgets::FontSet& bold = widgets::GetGuiMetrics().boldFontSet;
    std::unique_ptr<gui::Dc> dc = gui::ScreenDc();
    int index = widgets::FontSet::COUNT - 1;
    for (const auto& key : m_keys) {
        // Must precede GetRect, which is only right for the new size once the key has been laid
        // out.
        key->Layout(cx, cy);
        const gui::Rect& r = key->GetRect();
        // Leaves a tenth of the shorter side free around the label: a key of 120 by 80 pixels
        // gives c = 8, so the text must fit into 112 by 72.
        const int c = std::min(r.Width(), r.Height()) / 10;
        // The index found so far is passed on as the starting point for the next key, so the loop
        // ends with one size that suits all labels instead of a size per key. A negative answer is
        // raised to 0, the first font of the set.
        const int fit = widgets::FitFontIndex(bold, *dc, r.Width() - c, r.Height() - c, key->GetText(), index);
        index = std::max(fit, 0);
    }
    m_keyFontIndex = index;
    for (const auto& key : m_keys) {
        // All labels were measured in bold, but only the large-font keys use it. The others go two
        // steps down in the normal set: 5 becomes 3, 3 becomes 1, and 2 or less becomes 0.
        key->SetFont(key->UsesLargeFont() ? bold[index] : widgets::GetFontClamped(normal, index >= 3 ? index - 2 : 0));
    }
    for (smart::Display* line : {&m_equation, &m_main, m_memoryLine.get()}) {
        // The memory line is null on the plain page, and a size message can find lines that have
        // not been created.
        if (line && line->IsLive()) {
            const gui::Rect content = line->GetContentRect();
            // Measures a fixed sample instead of the real text, so the font depends on the line's
            // size only and does not change while an expression grows.
            const int i = widgets::FitFontIndex(normal, *dc, content.Width(), content.Height(), L"888",
                                                widgets::FontSet::COUNT - 1);
            line->SetDisplayFont(&widgets::GetFontClamped(normal, i), true);
        }
    }
    Invalidate(true);
}

void StdCalculatorLayer::OnPaint(gui::PaintDc& dc)
{
    CalculatorLayer::OnPaint(dc);
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        // At most one key is drawn pressed; with m_pressed at -1 none is.
        m_keys[i]->Draw(*this, dc, static_cast<int>(i) == m_pressed);
    }
}

void StdCalculatorLayer::OnLButtonDown(gui::Point p)
{
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        KeyCell& key = *m_keys[i];
        if (!key.HitTest(p)) {
            continue;
        }
        m_pressed = static_cast<int>(i);
        InvalidateRect(key.GetRect(), true);
        // With the capture, the moves and the release reach this page even when the pointer has
        // left the window.
        SetCapture();
        // A repeating key acts at once and again from OnTimer; an ordinary key waits for the
        // release, so sliding off it cancels the press.
        if (key.IsRepeating()) {
            key.Press();
            SetTimer(REPEAT_TIMER, REPEAT_FIRST_MS);
        }
        return;
    }
}

void StdCalculatorLayer::OnTimer(gui::UINT id)
{
    if (id != REPEAT_TIMER) {
        CalculatorLayer::OnTimer(id);
        return;
    }
    if (m_pressed >= 0) {
        m_keys[static_cast<std::size_t>(m_pressed)]->Press();
        // Setting the same timer again replaces its interval, which turns the long first delay
        // into the short one. A key held for 700 ms acts at 0, 500, 590 and 680 ms.
        SetTimer(REPEAT_TIMER, REPEAT_NEXT_MS);
    } else {
        // Release and sliding off only reset m_pressed; the timer ends itself here at its next
        // tick.
        KillTimer(REPEAT_TIMER);
    }
}

void StdCalculatorLayer::OnLButtonUp(gui::Point p)
{
    if (m_pressed >= 0) {
        KeyCell& key = *m_keys[static_cast<std::size_t>(m_pressed)];
        // The press is ended before the command runs; key was fetched above because the index is
        // lost here.
        m_pressed = -1;
        m_last = -1;
        InvalidateRect(key.GetRect(), true);
        // A repeating key has already acted on the way down, so a short tap must not count twice.
        // The position is tested again because the release may come without a move before it.
        if (!key.IsRepeating() && key.GetRect().Contains(p)) {
            key.Press();
        }
    }
    if (GetCapture() == this) {
        ReleaseCapture();
    }
}

void StdCalculatorLayer::OnMouseMove(gui::Point p)
{
    if (m_pressed >= 0) {
        KeyCell& key = *m_keys[static_cast<std::size_t>(m_pressed)];
        if (!key.GetRect().Contains(p)) {
            // Remembers the key that was left, so that returning to it presses it again. With key
            // 5 held, leaving gives m_pressed = -1 and m_last = 5, and coming back gives m_pressed
            // = 5; other keys crossed on the way do not react.
            m_last = m_pressed;
            m_pressed = -1;
            InvalidateRect(key.GetRect(), true);
        }
    } else if (m_last >= 0 && m_keys[static_cast<std::size_t>(m_last)]->GetRect().Contains(p)) {
        m_pressed = m_last;
        InvalidateRect(m_keys[static_cast<std::size_t>(m_last)]->GetRect(), true);
    }
}

// ---- Scientific page ----

void ScienCalculatorLayer::BuildKeypad(float* top)
{
    // Nine columns and eight rows. Cell counts from 0 while the row comments below count from 1,
    // so Cell(8, 1) ends row 2: the keypad starts at 25 percent with equal rows, and Next goes on
    // in row 3.
    widgets::PercentGrid grid(widgets::MakeFloatSteps(100, 0, 0, 9), widgets::MakeFloatSteps(100, 0, 0, 8));
    *top = grid.Cell(8, 1).bottom;
    constexpr int SCIENCE = 0;
    // The command keeps only the pointer, not a copy of the name, and runs long after this method
    // has returned. Pass string literals, which live as long as the program.
    auto function = [this](const char* name) {
        return EngineCommand([name](CalcEngine& e) { e.AddFunction(name); });
    };
    // Row 3: the memory keys and the memory line.
    m_memoryStore = AddKey(L"MS", grid.Next(), Command([this] {
                               m_engine.MemoryStore();
                               RefreshMemory();
                               // Must follow RefreshMemory, which enables the key again as long as
                               // the result is there. It stays disabled until the next Refresh
                               // finds a result. The lambda reads m_memoryStore when it runs, by
                               // which time AddKey's answer has been assigned.
                               m_memoryStore->SetEnabled(false);
                           }),
                           KeyCell::NO_FRAME);
    m_memoryRecall = AddKey(L"MR", grid.Next(), EngineCommand([](CalcEngine& e) { e.MemoryRecall(); }),
                            KeyCell::NO_FRAME);
    m_memoryClear = AddKey(L"MC", grid.Next(), EngineCommand([](CalcEngine& e) { e.MemoryClear(); }),
                           KeyCell::NO_FRAME);
    // The six columns to the right of the three memory keys; the end column 9 and end row 3 are
    // not included.
    const widgets::PercentRect memoryCell = grid.CellRange(3, 2, 9, 3);
    // Cuts that range into an upper and a lower half. The line goes into the lower one, about 31
    // to 37.5 percent of the page height, next to the keys.
    widgets::PercentGrid half({memoryCell.left, memoryCell.right},
                              widgets::MakeFloatSteps(memoryCell.bottom, memoryCell.top, 0, 2));
    m_memoryLine = std::make_unique<smart::Display>();
    // Unlike the two main lines, a failure here does not make OnCreate fail.
    if (m_memoryLine->Create(this, {}, LineStyle(), L"")) {
        Place(*m_memoryLine, half.Cell(0, 1));
    }
    grid.Cell(8, 2);  // the keys go on from the start of row 4
    // Row 4.
    AddKey(L"x\u00B2", grid.Next(), EngineCommand([](CalcEngine& e) { e.AddSquare(); }), SCIENCE);
    AddKey(L"x\u00B3", grid.Next(), EngineCommand([](CalcEngine& e) { e.AddCube(); }), SCIENCE);
    AddKey(L"^", grid.Next(), EngineCommand([](CalcEngine& e) { e.AddPower(); }), SCIENCE);
    AddKey(L"10\u02E3", grid.Next(), EngineCommand([](CalcEngine& e) { e.AddTenPower(); }), SCIENCE);
    AddKey(L"e\u02E3", grid.Next(), function("exp"), SCIENCE);
    AddKey(L"ANS", grid.Next(), EngineCommand([](CalcEngine& e) { e.AddAnswer(); }), OPERATOR);
    AddKey(L"C", grid.Next(), EngineCommand([](CalcEngine& e) { e.Clear(); }), OPERATOR);
    AddKey(L"\u232B", grid.Next(), m_backspace, OPERATOR);
    AddKey(L"/", grid.Next(), m_divide, OPERATOR);
    // Row 5.
    AddKey(L"\u221A", grid.Next(), function("sqrt"), SCIENCE);
    AddKey(L"\u00B3\u221A", grid.Next(), function("cbrt"), SCIENCE);
    AddKey(L"\u02E3\u221A", grid.Next(), EngineCommand([](CalcEngine& e) { e.AddRoot(); }), SCIENCE);
    // The label and the engine's name for the function can differ: "log" is the decimal logarithm
    // and "ln" the natural one.
    AddKey(L"log", grid.Next(), function("log10"), SCIENCE);
    AddKey(L"ln", grid.Next(), function("ln"), SCIENCE);
    AddDigitKey(grid, 7);
    AddDigitKey(grid, 8);
    AddDigitKey(grid, 9);
    AddKey(L"*", grid.Next(), m_times, OPERATOR);
    // Row 6.
    AddKey(L"sin", grid.Next(), function("sin"), SCIENCE);
    AddKey(L"cos", grid.Next(), function("cos"), SCIENCE);
    AddKey(L"tan", grid.Next(), function("tan"), SCIENCE);
    AddKey(L"cot", grid.Next(), function("cot"), SCIENCE);
    AddKey(L"(", grid.Next(), EngineCommand([](CalcEngine& e) { e.OpenParenthesis(); }), SCIENCE);
    AddDigitKey(grid, 4);
    AddDigitKey(grid, 5);
    AddDigitKey(grid, 6);
    AddKey(L"+", grid.Next(), m_plus, OPERATOR);
    // Row 7.
    AddKey(L"sin\u207B\u00B9", grid.Next(), function("asin"), SCIENCE);
    AddKey(L"cos\u207B\u00B9", grid.Next(), function("acos"), SCIENCE);
    AddKey(L"tan\u207B\u00B9", grid.Next(), function("atan"), SCIENCE);
    AddKey(L"cot\u207B\u00B9", grid.Next(), function("acot"), SCIENCE);
    AddKey(L")", grid.Next(), EngineCommand([](CalcEngine& e) { e.CloseParenthesis(); }), SCIENCE);
    AddDigitKey(grid, 1);
    AddDigitKey(grid, 2);
    AddDigitKey(grid, 3);
    AddKey(L"-", grid.Next(), m_minus, OPERATOR);
    // Row 8.
    m_angleKey = AddKey(m_engine.GetAngleModeText(), grid.Next(), Command([this] {
                            // Changes the label only, so this is a plain Command without the
                            // refresh of the lines. The text is read back from the engine, which
                            // alone decides what mode comes next.
                            m_engine.NextAngleMode();
                            m_angleKey->SetText(m_engine.GetAngleModeText());
                            InvalidateRect(m_angleKey->GetRect(), true);
                        }),
                        SCIENCE);
    AddKey(L"\u03C0", grid.Next(), EngineCommand([](CalcEngine& e) { e.AddPi(); }), SCIENCE);
    AddKey(L"e", grid.Next(), EngineCommand([](CalcEngine& e) { e.AddEuler(); }), SCIENCE);
    AddKey(L"x\u207B\u00B9", grid.Next(), EngineCommand([](CalcEngine& e) { e.AddReciprocal(); }), SCIENCE);
    AddKey(L"E", grid.Next(), EngineCommand([](CalcEngine& e) { e.AddExponent(); }), SCIENCE);
    AddKey(L"\u00B1", grid.Next(), EngineCommand([](CalcEngine& e) { e.AddSign(); }), OPERATOR);
    AddDigitKey(grid, 0);
    AddKey(L".", grid.Next(), m_point, OPERATOR);
    AddKey(L"=", grid.Next(), m_equals, OPERATOR);
    // Gives the memory keys and the line their first state, now that all of them have been set up.
    RefreshMemory();
}

}  // namespace k6120
