#include "dialogs/ModalParamDlg.hpp"

#include "../widgets/DialogFixture.hpp"
#include "instrument/FieldStates.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"

#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int F2 = gui::VK_F1 + 1;
constexpr int MODE_ID = 10, GAIN_ID = 20, LEVEL_ID = 30, EXTRA_ID = 40;

struct Settings {
    std::int32_t mode = 1;
    std::int32_t gain = 10;
    float level = 2.5f;
    std::int32_t extra = 0;
};

// Up to three rows: Mode (choices A, B, C), Gain (choices 10 and 20 and a type-a-value item) and
// an indented Level typed as text; optionally an Extra row above Gain.
class TestDlg : public ModalParamDlg {
public:
    Settings s;
    int rowCount = 3;
    bool gainEnabled = true;
    bool extraRow = false;
    bool suppressModeMark = false;
    std::optional<std::wstring> levelText;
    // Runs inside ApplyChoiceItem after the value was taken (changes made outside the list).
    std::function<void()> afterChoice;

    void BuildRows() override
    {
        if (rowCount >= 1) {
            AddValueRow(L"Mode", MarkedValueText(MODE_ID, ModeText(s.mode)), MODE_ID, s.mode);
        }
        if (rowCount >= 2) {
            if (extraRow) {
                AddValueRow(L"Extra", L"0", EXTRA_ID, s.extra);
            }
            AddValueRow(L"Gain", MarkedValueText(GAIN_ID, std::to_wstring(s.gain)), GAIN_ID, s.gain, gainEnabled);
        }
        if (rowCount >= 3) {
            const std::wstring text = levelText ? *levelText : std::to_wstring(s.level);
            AddValueRow(L"  Level", MarkedValueText(LEVEL_ID, text), LEVEL_ID, s.level);
        }
    }
    void FillChoices(int rowId) override
    {
        if (rowId == MODE_ID) {
            AddChoiceItem(L"A", 0, std::int32_t{1});
            AddChoiceItem(L"B", 0, std::int32_t{2});
            AddChoiceItem(L"C", 0, std::int32_t{3});
        } else if (rowId == GAIN_ID) {
            AddChoiceItem(L"10", 0, std::int32_t{10});
            AddChoiceItem(L"20", 0, std::int32_t{20});
            AddChoiceItemWithoutValue(L"user", TYPE_VALUE_ITEM_ID);
        }
    }
    bool IsTextRow(int rowId) override { return rowId == LEVEL_ID; }
    void ApplyChoiceItem() override
    {
        TakeChoiceKey();
        if (suppressModeMark && GetRowId(GetEditedRowIndex()) == MODE_ID) {
            SetSuppressChangeMark(true);
        }
        if (afterChoice) {
            afterChoice();
        }
    }
    void ApplyText(const std::wstring& text, int rowId) override
    {
        try {
            const double value = ParseNumberText(text);
            if (rowId == GAIN_ID) {
                s.gain = static_cast<std::int32_t>(value);
            } else if (rowId == LEVEL_ID) {
                s.level = static_cast<float>(value);
            }
        } catch (const std::invalid_argument&) {
            // Not a number: nothing stored.
        }
    }

    static std::wstring ModeText(std::int32_t mode)
    {
        return mode >= 1 && mode <= 3 ? std::wstring(1, static_cast<wchar_t>(L'A' + mode - 1)) : L"???";
    }
    int ChoiceSelected() const { return GetChoiceList() ? GetChoiceList()->GetSelectedIndex() : -1; }
};

class ModalParamDlgTest : public dialogtest::DialogFixture, public testing::WithParamInterface<int> {
protected:
    ModalParamDlgTest() : DialogFixture(GetParam()) {}
    bool NewStyle() const { return GetParam() >= 2; }

    std::function<void()> Typed(std::wstring text)
    {
        return [this, text] {
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                e.vk = c == L'.' ? 0xBE : static_cast<int>(std::towupper(c));
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }
    // The key as the active key bar shows it: disabled.
    void DisableShownKey(int vk)
    {
        if (NewStyle()) {
            widgets::FnKeyBar::DisableKey(widgets::FnKeyBar::KeyIndex(vk));
        } else {
            widgets::BtnKeyboard::Dialog().SetKeyState(vk == gui::VK_DOWN ? widgets::BtnKeyboard::DOWN_KEY
                                                                           : widgets::BtnKeyboard::UP_KEY,
                                                       false, 0);
        }
    }
    static bool TextEntryOpen()
    {
        const gui::Window* focus = gui::Window::GetFocus();
        return focus && focus->ClassName() == L"Edit";
    }
};

TEST_P(ModalParamDlgTest, RowsChoicesAndKeys)
{
    struct Case {
        const char* name;
        std::function<void(TestDlg&, FieldStates&)> configure;
        std::function<std::vector<std::function<void()>>(TestDlg&, FieldStates&)> script;
        bool saved;
        std::function<void(TestDlg&, FieldStates&)> check;
        bool newStyleOnly = false;
    };
    auto none = [](TestDlg&, FieldStates&) {};
    const Case cases[] = {
        {"one row opens its list at once and Esc there cancels the dialog",
         [](TestDlg& d, FieldStates&) { d.rowCount = 1; },
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {[&d] {
                         EXPECT_TRUE(d.IsSingleRowMode());
                         EXPECT_TRUE(d.IsChoiceListOpen());
                         EXPECT_EQ(d.ChoiceSelected(), 0);
                     },
                     Key(gui::VK_ESCAPE)};
         },
         false, none},
        {"one row: Left in its list only closes the list",
         [](TestDlg& d, FieldStates&) { d.rowCount = 1; },
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_DOWN), Key(gui::VK_LEFT),
                     [&d] {
                         EXPECT_FALSE(d.IsChoiceListOpen());
                         EXPECT_TRUE(d.InModalLoop());
                         ASSERT_EQ(d.GetCellCount(), 2);
                         EXPECT_EQ(d.GetRowId(1), ModalParamDlg::SAVE_ROW_ID);
                         EXPECT_EQ(d.s.mode, 1);
                     },
                     Key(gui::VK_LEFT)};
         },
         true, none},
        {"no row: only Save, and Right saves",
         [](TestDlg& d, FieldStates&) { d.rowCount = 0; },
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {[&d] {
                         ASSERT_EQ(d.GetCellCount(), 1);
                         EXPECT_EQ(d.GetSelectedId(), ModalParamDlg::SAVE_ROW_ID);
                         EXPECT_FALSE(d.IsSingleRowMode());
                     },
                     Key(gui::VK_RIGHT)};
         },
         true, none},
        {"no row: Enter saves", [](TestDlg& d, FieldStates&) { d.rowCount = 0; },
         [this](TestDlg&, FieldStates&) -> std::vector<std::function<void()>> { return {Key(gui::VK_RETURN)}; },
         true, none},
        {"a chosen item is stored, the list closes and the row stays selected", none,
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_RIGHT), Key(gui::VK_DOWN), Key(gui::VK_RETURN),
                     [&d] {
                         EXPECT_EQ(d.s.mode, 2);
                         EXPECT_FALSE(d.IsChoiceListOpen());
                         EXPECT_EQ(d.GetSelectedId(), MODE_ID);
                         EXPECT_EQ(d.GetSelectedValueText(), L"B");
                     },
                     Key(gui::VK_LEFT)};
         },
         true, [](TestDlg& d, FieldStates&) { EXPECT_EQ(d.s.mode, 2); }},
        {"Esc in a list closes it without a change; Esc then cancels", none,
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_RIGHT), Key(gui::VK_DOWN), Key(gui::VK_ESCAPE),
                     [&d] {
                         EXPECT_FALSE(d.IsChoiceListOpen());
                         EXPECT_TRUE(d.InModalLoop());
                     },
                     Key(gui::VK_ESCAPE)};
         },
         false, [](TestDlg& d, FieldStates&) { EXPECT_EQ(d.s.mode, 1); }},
        {"Right on the open row closes its list; on another row it opens that row's list", none,
         [](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {[&d] {
                         d.OnKeyRight();
                         EXPECT_TRUE(d.IsChoiceListOpen());
                         d.OnKeyRight();
                         EXPECT_FALSE(d.IsChoiceListOpen());
                         d.OnKeyRight();
                         d.Select(1, true);
                         d.OnKeyRight();
                         EXPECT_TRUE(d.IsChoiceListOpen());
                         EXPECT_EQ(d.GetEditedRowIndex(), 1);
                         ASSERT_NE(d.GetChoiceList(), nullptr);
                         EXPECT_EQ(d.GetChoiceList()->GetCellCount(), 3);
                         d.OnKeyEscape();
                     }};
         },
         false, none},
        {"the type-a-value item opens the text entry and stores nothing itself", none,
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_DOWN), Key(gui::VK_RIGHT), Key(gui::VK_DOWN), Key(gui::VK_DOWN), Key(F2),
                     [&d] {
                         EXPECT_TRUE(d.IsChoiceListOpen());
                         EXPECT_EQ(d.ChoiceSelected(), 2);
                         EXPECT_EQ(d.s.gain, 10);
                         EXPECT_TRUE(d.InModalLoop());
                     },
                     Key(gui::VK_RETURN), [] { EXPECT_TRUE(TextEntryOpen()); }, Typed(L"42"),
                     Key(gui::VK_RETURN),
                     [&d] {
                         EXPECT_EQ(d.s.gain, 42);
                         EXPECT_FALSE(d.IsChoiceListOpen());
                         EXPECT_EQ(d.GetSelectedId(), GAIN_ID);
                     },
                     Key(gui::VK_LEFT)};
         },
         true, [](TestDlg& d, FieldStates&) { EXPECT_EQ(d.s.gain, 42); }},
        {"a cancelled text entry returns to the open list", none,
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_DOWN), Key(gui::VK_RIGHT), Key(gui::VK_DOWN), Key(gui::VK_DOWN),
                     Key(gui::VK_RETURN), Typed(L"7"), Key(gui::VK_ESCAPE),
                     [&d] {
                         EXPECT_EQ(d.s.gain, 10);
                         EXPECT_TRUE(d.IsChoiceListOpen());
                         EXPECT_TRUE(d.GetChoiceList()->HasFocus());
                     },
                     Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)};
         },
         false, none},
        {"a row without choices opens the text entry; its heading drops leading blanks", none,
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_DOWN), Key(gui::VK_DOWN), Key(gui::VK_RIGHT),
                     [&d] {
                         EXPECT_TRUE(TextEntryOpen());
                         EXPECT_EQ(d.GetRowLabel(), L"Level");
                     },
                     Typed(L"7.25"), Key(gui::VK_RETURN), Key(gui::VK_LEFT)};
         },
         true, [](TestDlg& d, FieldStates&) { EXPECT_FLOAT_EQ(d.s.level, 7.25f); }},
        {"no equal item: the type-a-value item at the end is preselected",
         [](TestDlg& d, FieldStates&) { d.s.gain = 33; },
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_DOWN), Key(gui::VK_RIGHT), [&d] { EXPECT_EQ(d.ChoiceSelected(), 2); },
                     Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)};
         },
         false, none},
        {"no equal item and no type-a-value item: the first is preselected",
         [](TestDlg& d, FieldStates&) { d.s.mode = 9; },
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_RIGHT), [&d] { EXPECT_EQ(d.ChoiceSelected(), 0); }, Key(gui::VK_ESCAPE),
                     Key(gui::VK_ESCAPE)};
         },
         false, none},
        {"the current value is preselected", [](TestDlg& d, FieldStates&) { d.s.mode = 3; },
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_RIGHT), [&d] { EXPECT_EQ(d.ChoiceSelected(), 2); }, Key(gui::VK_ESCAPE),
                     Key(gui::VK_ESCAPE)};
         },
         false, none},
        {"a rebuild keeps the row id when a row appears above it",
         [](TestDlg& d, FieldStates&) { d.afterChoice = [&d] { d.extraRow = true; }; },
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_DOWN), Key(gui::VK_RIGHT), Key(gui::VK_DOWN), Key(gui::VK_RETURN),
                     [&d] {
                         EXPECT_EQ(d.GetSelectedId(), GAIN_ID);
                         EXPECT_EQ(d.GetSelectedIndex(), 2);
                         EXPECT_EQ(d.GetEditedRowIndex(), 2);
                     },
                     Key(gui::VK_ESCAPE)};
         },
         false, [](TestDlg& d, FieldStates&) { EXPECT_EQ(d.s.gain, 20); }},
        {"a row disabled by the rebuild gives the selection to the first enabled row",
         [](TestDlg& d, FieldStates&) { d.afterChoice = [&d] { d.gainEnabled = false; }; },
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_DOWN), Key(gui::VK_RIGHT), Key(gui::VK_RETURN),
                     [&d] {
                         EXPECT_EQ(d.GetSelectedIndex(), 0);
                         EXPECT_EQ(d.GetEditedRowIndex(), 0);
                     },
                     Key(gui::VK_ESCAPE)};
         },
         false, none},
        {"a disabled row is skipped by the arrows and cannot be selected",
         [](TestDlg& d, FieldStates&) { d.gainEnabled = false; },
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_DOWN), [&d] { EXPECT_EQ(d.GetSelectedId(), LEVEL_ID); }, Key(gui::VK_UP),
                     [&d] {
                         EXPECT_EQ(d.GetSelectedId(), MODE_ID);
                         EXPECT_FALSE(d.Select(1, true));
                         EXPECT_EQ(d.GetSelectedId(), MODE_ID);
                     },
                     Key(gui::VK_ESCAPE)};
         },
         false, none},
        {"view mode: no Save row, no selection, arrows and F2 do nothing, Enter ends",
         [](TestDlg& d, FieldStates&) { d.SetViewMode(true); },
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {[&d] {
                         EXPECT_EQ(d.GetCellCount(), 3);
                         EXPECT_EQ(d.GetSelectedIndex(), -1);
                     },
                     Key(gui::VK_DOWN), Key(gui::VK_UP), Key(gui::VK_LEFT), Key(F2),
                     [&d] {
                         EXPECT_TRUE(d.InModalLoop());
                         EXPECT_FALSE(d.IsChoiceListOpen());
                     },
                     Key(gui::VK_RETURN)};
         },
         false, none},
        {"view mode: Esc ends", [](TestDlg& d, FieldStates&) { d.SetViewMode(true); },
         [this](TestDlg&, FieldStates&) -> std::vector<std::function<void()>> { return {Key(gui::VK_ESCAPE)}; },
         false, none},
        {"change marks: a differing row shows blanks; a choice and a typed text mark their rows",
         [](TestDlg& d, FieldStates& marks) {
             marks.Resize(50);
             marks.Compare(MODE_ID, true);
             marks.Compare(GAIN_ID, false);
             marks.Compare(LEVEL_ID, true);
             d.SetChangeMarks(&marks);
         },
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {[&d] {
                         EXPECT_EQ(d.GetRowValueText(0), L"A");
                         EXPECT_EQ(d.GetRowValueText(1), L"    ");
                     },
                     Key(gui::VK_RIGHT), Key(gui::VK_DOWN), Key(gui::VK_RETURN), Key(gui::VK_DOWN),
                     Key(gui::VK_DOWN), Key(gui::VK_RIGHT), Typed(L"1"), Key(gui::VK_RETURN), Key(gui::VK_LEFT)};
         },
         true,
         [](TestDlg&, FieldStates& marks) {
             EXPECT_EQ(marks.Get(MODE_ID), FieldStates::CHANGED);
             EXPECT_EQ(marks.Get(GAIN_ID), FieldStates::DIFFERENT);
             EXPECT_EQ(marks.Get(LEVEL_ID), FieldStates::CHANGED);
         }},
        {"change marks: a choice the dialog suppresses stays unmarked",
         [](TestDlg& d, FieldStates& marks) {
             marks.Resize(50);
             marks.Compare(MODE_ID, true);
             d.suppressModeMark = true;
             d.SetChangeMarks(&marks);
         },
         [this](TestDlg&, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_RIGHT), Key(gui::VK_DOWN), Key(gui::VK_RETURN), Key(gui::VK_LEFT)};
         },
         true,
         [](TestDlg& d, FieldStates& marks) {
             EXPECT_EQ(d.s.mode, 2);
             EXPECT_EQ(marks.Get(MODE_ID), FieldStates::EQUAL);
         }},
        {"a key the bar shows disabled does nothing in the dialog but works in the list", none,
         [this](TestDlg& d, FieldStates&) -> std::vector<std::function<void()>> {
             return {[this] { DisableShownKey(gui::VK_DOWN); }, Key(gui::VK_DOWN),
                     [&d] { EXPECT_EQ(d.GetSelectedIndex(), 0); }, Key(gui::VK_RIGHT), Key(gui::VK_DOWN),
                     [&d] { EXPECT_EQ(d.ChoiceSelected(), 1); }, Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)};
         },
         false, none},
        {"F2 in a list applies the item and saves",
         none,
         [this](TestDlg&, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_RIGHT), Key(gui::VK_DOWN), Key(gui::VK_DOWN), Key(F2)};
         },
         true, [](TestDlg& d, FieldStates&) { EXPECT_EQ(d.s.mode, 3); }, true},
        {"Home in a list cancels the dialog and goes home", none,
         [this](TestDlg&, FieldStates&) -> std::vector<std::function<void()>> {
             return {Key(gui::VK_RIGHT), Key(gui::VK_DOWN), Key(gui::VK_HOME)};
         },
         false,
         [this](TestDlg& d, FieldStates&) {
             EXPECT_EQ(d.s.mode, 1);
             EXPECT_TRUE(driver.ui().IsMessageWaiting(main.handle(), gui::WM_APP + 0x24));
         },
         true},
    };
    for (const Case& c : cases) {
        if (c.newStyleOnly && !NewStyle()) {
            continue;
        }
        SCOPED_TRACE(c.name);
        TestDlg dlg;
        FieldStates marks;
        c.configure(dlg, marks);
        Script(c.script(dlg, marks));
        EXPECT_EQ(dlg.DoModal(), c.saved);
        EXPECT_TRUE(ScriptDone());
        EXPECT_FALSE(dlg.IsLive());
        c.check(dlg, marks);
        driver.RunUntilIdle();
    }
}

TEST_P(ModalParamDlgTest, EnablesTheWindowsItDisabledAndShowsItsKeys)
{
    widgets::MyListBox list;
    const gui::Rect area = widgets::GetGuiMetrics().contentArea;
    ASSERT_TRUE(list.Create({area.left, area.top, area.left + 100, area.top + 100}, &main, &main, 7));
    list.ModifyStyle(0, gui::WS_TABSTOP);
    list.Show(true);
    TestDlg dlg;
    bool listEnabled = true;
    bool listVisible = true;
    std::wstring saveLabel;
    Script({[&] {
                listEnabled = list.IsEnabled();
                listVisible = (list.Style() & gui::WS_VISIBLE) != 0;
                saveLabel = NewStyle() ? widgets::FnKeyBar::GetKeyLabel(widgets::FnKeyBar::KeyIndex(F2))
                                       : widgets::BtnKeyboard::Dialog()
                                             .Face(widgets::BtnKeyboard::LEFT_KEY, 0)
                                             .ShownLabel();
            },
            Key(gui::VK_ESCAPE)});
    EXPECT_FALSE(dlg.DoModal());
    if (NewStyle()) {
        // A list beside the dialog is hidden rather than disabled.
        EXPECT_FALSE(listVisible);
    } else {
        EXPECT_FALSE(listEnabled);
    }
    EXPECT_EQ(saveLabel, L"Save");
    EXPECT_TRUE(list.IsEnabled());
    EXPECT_TRUE((list.Style() & gui::WS_VISIBLE) != 0);
}

TEST_P(ModalParamDlgTest, InitialEditTextOnlyForValuesBeginningWithADigit)
{
    struct Case {
        std::wstring value;
        std::wstring expected;
    };
    const Case cases[] = {{L"12.5", L"12.5"}, {L"0 Hz", L"0 Hz"}, {L"-3", L""}, {L" 5", L""}, {L"abc", L""}, {L"", L""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value.begin(), c.value.end()));
        TestDlg dlg;
        dlg.levelText = c.value;
        std::wstring initial = L"unset";
        Script({[&] {
                    dlg.Select(2, true);
                    initial = dlg.GetInitialEditText();
                },
                Key(gui::VK_ESCAPE)});
        dlg.DoModal();
        EXPECT_EQ(initial, c.expected);
    }
}

TEST_P(ModalParamDlgTest, PlacedInTheDialogAreaWithItsListBeside)
{
    const gui::Rect area = widgets::GetGuiMetrics().contentArea;
    for (const bool anchorRight : {false, true}) {
        SCOPED_TRACE(anchorRight);
        TestDlg dlg;
        gui::Rect self;
        gui::Rect list;
        Script({Key(gui::VK_RIGHT),
                [&] {
                    self = dlg.NormalRect();
                    ASSERT_NE(dlg.GetChoiceList(), nullptr);
                    list = dlg.GetChoiceList()->NormalRect();
                },
                Key(gui::VK_ESCAPE), Key(gui::VK_ESCAPE)});
        dlg.DoModal(anchorRight);
        if (anchorRight) {
            EXPECT_EQ(self.right, area.right);
            // No room to the right: the list keeps to the area's right edge.
            EXPECT_EQ(list.right, area.right);
        } else {
            EXPECT_EQ(self.left, area.left);
            EXPECT_EQ(list.left, self.right);
        }
        EXPECT_GE(list.top, self.top);
        EXPECT_LE(list.bottom, area.bottom);
    }
}

TEST_P(ModalParamDlgTest, ClicksOpenARowAndChooseAnItem)
{
    TestDlg dlg;
    auto click = [this](const gui::Window& w, const gui::Rect& cell) {
        const gui::Rect r = w.SurfaceRect();
        gui::InputEvent e;
        e.kind = gui::InputEvent::Kind::MouseDown;
        e.pt = {r.left + (cell.left + cell.right) / 2, r.top + (cell.top + cell.bottom) / 2};
        driver.ui().InjectInput(e);
        e.kind = gui::InputEvent::Kind::MouseUp;
        driver.ui().InjectInput(e);
    };
    bool open = false;
    Script({[&] { click(dlg, dlg.GetCellRect(1)); },
            [&] {
                open = dlg.IsChoiceListOpen() && dlg.GetEditedRowIndex() == 1;
                ASSERT_NE(dlg.GetChoiceList(), nullptr);
                click(*dlg.GetChoiceList(), dlg.GetChoiceList()->GetCellRect(1));
            },
            [&] { click(dlg, dlg.GetCellRect(dlg.GetCellCount() - 1)); }});
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_TRUE(open);
    EXPECT_EQ(dlg.s.gain, 20);
}

TEST_P(ModalParamDlgTest, SaveKeyGivesWayToTheListAndComesBack)
{
    TestDlg dlg;
    auto saveKeyLabel = [this] {
        return NewStyle() ? widgets::FnKeyBar::GetKeyLabel(widgets::FnKeyBar::KeyIndex(F2))
                          : widgets::BtnKeyboard::Dialog().Face(widgets::BtnKeyboard::LEFT_KEY, 0).ShownLabel();
    };
    std::wstring whileOpen;
    std::wstring afterClose;
    bool deleteEnabled = false;
    bool deleteAfterClose = true;
    Script({Key(gui::VK_RIGHT),
            [&] {
                whileOpen = saveKeyLabel();
                dlg.ShowDeleteKey(1);
                deleteEnabled = NewStyle() ? widgets::FnKeyBar::IsKeyEnabled(gui::VK_F1 + 2)
                                           : widgets::BtnKeyboard::Dialog().Face(widgets::BtnKeyboard::F3_KEY, 0).enabled != 0;
            },
            Key(gui::VK_LEFT),
            [&] {
                afterClose = saveKeyLabel();
                deleteAfterClose = widgets::BtnKeyboard::Dialog().Face(widgets::BtnKeyboard::F3_KEY, 0).enabled != 0;
            },
            Key(gui::VK_ESCAPE)});
    dlg.DoModal();
    EXPECT_TRUE(deleteEnabled);
    EXPECT_EQ(afterClose, L"Save");
    if (NewStyle()) {
        EXPECT_EQ(whileOpen, L"Save");
    } else {
        // The Left key shows its arrow while a list is open, and F3 is off again after it closed.
        EXPECT_EQ(whileOpen, L"");
        EXPECT_FALSE(deleteAfterClose);
    }
}

TEST_P(ModalParamDlgTest, PreselectUnitFindsTheUnitOrTheTypedItem)
{
    // A unit row: mm/s, g and a user unit typed by the user.
    class UnitDlg : public ModalParamDlg {
    public:
        k6120::Unit unit = k6120::UNIT_G;
        void BuildRows() override { AddValueRow(L"Unit", unit.ToText(), 5, unit); }
        void FillChoices(int) override
        {
            AddChoiceItem(L"mm/s", 0, k6120::UNIT_MM_S);
            AddChoiceItem(L"g", 0, k6120::UNIT_G);
            AddChoiceItemWithoutValue(L"user", TYPE_VALUE_ITEM_ID);
        }
        void PreselectCurrent(int) override { PreselectUnit(unit); }
        void ApplyChoiceItem() override { TakeChoiceKey(); }
    };
    struct Case {
        const char* name;
        k6120::Unit unit;
        int selected;
    };
    k6120::Unit user = k6120::UNIT_USER;
    user.SetUser(L"bar");
    const Case cases[] = {{"equal unit", k6120::UNIT_G, 1}, {"user unit", user, 2}, {"no match", k6120::UNIT_RPM, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitDlg dlg;
        dlg.unit = c.unit;
        int selected = -1;
        // One row: its list opens at once.
        Script({[&] { selected = dlg.GetChoiceList() ? dlg.GetChoiceList()->GetSelectedIndex() : -1; },
                Key(gui::VK_ESCAPE)});
        dlg.DoModal();
        EXPECT_EQ(selected, c.selected);
    }
    // Choosing an item writes the whole unit record into the row's field.
    UnitDlg dlg;
    Script({Key(gui::VK_UP), Key(gui::VK_RETURN), Key(gui::VK_LEFT)});
    EXPECT_TRUE(dlg.DoModal());
    EXPECT_EQ(dlg.unit, k6120::UNIT_MM_S);
}

INSTANTIATE_TEST_SUITE_P(Styles, ModalParamDlgTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

TEST(ModalParamDlgNumberTest, ReadsTheLeadingNumberInTheCConventions)
{
    struct Case {
        const wchar_t* text;
        double value;
    };
    const Case cases[] = {{L"3.5", 3.5}, {L"  -2.25 mm", -2.25}, {L"1e3x", 1000.0}, {L"7,5", 7.0}, {L"+0", 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
        EXPECT_DOUBLE_EQ(ModalParamDlg::ParseNumberText(c.text), c.value);
    }
    for (const wchar_t* bad : {L"", L"abc", L" - 1", L"inf", L"nan", L"1e999"}) {
        SCOPED_TRACE(std::string(bad, bad + std::wcslen(bad)));
        EXPECT_THROW(ModalParamDlg::ParseNumberText(bad), std::invalid_argument);
    }
    EXPECT_EQ(ModalParamDlg::UIntToText(4294967295u), L"4294967295");
}

}  // namespace
