#include "widgets/SmartControls.hpp"

#include "DialogFixture.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cwctype>
#include <ios>
#include <locale>
#include <string>
#include <vector>

namespace {

constexpr gui::COLORREF BORDER = gui::Rgb(0, 0, 200);
constexpr gui::COLORREF BACK = gui::Rgb(255, 255, 255);
constexpr gui::COLORREF PRESSED = gui::Rgb(200, 0, 0);
constexpr gui::COLORREF TEXT = gui::Rgb(0, 0, 0);

smart::Display::Colors Look(float margin, float border, bool clickable)
{
    smart::Display::Colors c;
    c.alignment = gui::DT_LEFT | gui::DT_VCENTER;
    c.textColor = TEXT;
    c.font = &widgets::GetGdiResourceSet().fonts[3];
    c.margin = margin;
    c.border = border;
    c.borderColor = BORDER;
    c.background = BACK;
    c.clickable = clickable ? 1 : 0;
    c.pressedBackground = PRESSED;
    return c;
}

// Counts the clicks a display reports.
struct ClickCounter : smart::Display::Entry {
    int clicks = 0;
    void OnClick(smart::Display& display) override
    {
        (void)display;
        ++clicks;
    }
};

// Records the notifications of an entry, in order.
struct Journal : smart::Entry::ChangeListener {
    std::vector<std::string> events;
    void OnChange(smart::Entry& entry) override
    {
        (void)entry;
        events.push_back("change");
    }
    std::function<void()> AfterEdit()
    {
        return [this] { events.push_back("after"); };
    }
};

class SmartDisplayTest : public keytest::MainWindowFixture {
protected:
    SmartDisplayTest() : MainWindowFixture(2) {}

    gui::COLORREF ScreenPixel(const gui::Window& w, int x, int y)
    {
        driver.RunUntilIdle();
        const gui::Rect r = w.SurfaceRect();
        return driver.ui().Screen().Pixel(r.left + x, r.top + y);
    }
    void MouseAt(gui::InputEvent::Kind kind, gui::Point p)
    {
        gui::InputEvent e;
        e.kind = kind;
        e.pt = p;
        driver.ui().InjectInput(e);
        driver.RunUntilIdle();
    }
};

TEST_F(SmartDisplayTest, MarginAndBorderAreTakenFromTheSmallerSide)
{
    struct Case {
        const char* name;
        gui::Rect rect;
        int border;  // round(5 % of the smaller side), halves away from zero
        int inset;   // round(15 %)
    };
    const Case cases[] = {
        {"wide 200 x 50", {10, 10, 210, 60}, 3, 8},  // 2.5 and 7.5 rounded up
        {"narrow 40 x 100", {10, 10, 50, 110}, 2, 6},
        {"narrow 30 x 70", {10, 10, 40, 80}, 2, 5},  // 1.5 and 4.5
        {"square 100", {10, 10, 110, 110}, 5, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smart::Display d;
        ASSERT_TRUE(d.Create(&main, c.rect, Look(10, 5, false), L""));
        EXPECT_EQ(d.Id(), 1u);
        EXPECT_EQ(d.BorderWidth(), c.border);
        const int w = c.rect.Width();
        const int h = c.rect.Height();
        EXPECT_EQ(d.GetContentRect(), (gui::Rect{c.inset, c.inset, w - c.inset, h - c.inset}));
        // The border is drawn that wide on every side, the background inside it.
        EXPECT_EQ(ScreenPixel(d, c.border - 1, h / 2), BORDER);
        EXPECT_EQ(ScreenPixel(d, c.border, h / 2), BACK);
        EXPECT_EQ(ScreenPixel(d, w / 2, h - c.border), BORDER);
        EXPECT_EQ(ScreenPixel(d, w / 2, h - c.border - 1), BACK);
    }
}

TEST_F(SmartDisplayTest, ClickableDisplayLooksPressedOnlyWhileItHoldsTheCapture)
{
    smart::Display d;
    ASSERT_TRUE(d.Create(&main, {100, 100, 200, 140}, Look(0, 0, true), L""));
    ClickCounter counter;
    d.SetClickHandler(&counter);

    MouseAt(gui::InputEvent::Kind::MouseDown, Middle(d));
    EXPECT_EQ(gui::Window::GetCapture(), &d);
    EXPECT_EQ(ScreenPixel(d, 5, 5), PRESSED);

    // Let go outside: no click, and the normal look again.
    MouseAt(gui::InputEvent::Kind::MouseUp, {400, 400});
    EXPECT_EQ(gui::Window::GetCapture(), nullptr);
    EXPECT_EQ(counter.clicks, 0);
    EXPECT_EQ(ScreenPixel(d, 5, 5), BACK);

    driver.Click(Middle(d));
    EXPECT_EQ(counter.clicks, 1);
    EXPECT_EQ(ScreenPixel(d, 5, 5), BACK);
}

TEST_F(SmartDisplayTest, DisplayThatIsNotClickableNeverLooksPressed)
{
    smart::Display d;
    ASSERT_TRUE(d.Create(&main, {100, 100, 200, 140}, Look(0, 0, false), L""));
    ClickCounter counter;
    d.SetClickHandler(&counter);
    MouseAt(gui::InputEvent::Kind::MouseDown, Middle(d));
    EXPECT_EQ(gui::Window::GetCapture(), nullptr);
    EXPECT_EQ(ScreenPixel(d, 5, 5), BACK);
    MouseAt(gui::InputEvent::Kind::MouseUp, Middle(d));
    EXPECT_EQ(counter.clicks, 1);
}

TEST_F(SmartDisplayTest, EntryRunsCanEditEditListenerAndAfterEditInOrder)
{
    struct Check : smart::CustomEntry::Check {
        bool answer = false;
        int runs = 0;
        bool Edit(smart::CustomEntry& entry, smart::Display& display) override
        {
            (void)entry;
            ++runs;
            if (answer) {
                display.SetValueText(L"done");
            }
            return answer;
        }
    };
    struct Case {
        const char* name;
        bool hasCheck;
        bool canEdit;
        bool accepts;
        int runs;
        std::vector<std::string> events;
        std::wstring text;
    };
    const Case cases[] = {
        {"accepted", true, true, true, 1, {"change", "after"}, L"done"},
        {"refused by the editor", true, true, false, 1, {}, L"old"},
        {"can-edit says no", true, false, true, 0, {}, L"old"},
        {"no check object", false, true, true, 0, {}, L"old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smart::CustomEntry entry;
        ASSERT_TRUE(entry.Create(&main, {10, 10, 110, 50}, Look(5, 0, true), L"old"));
        Check check;
        check.answer = c.accepts;
        if (c.hasCheck) {
            entry.SetCheck(&check);
        }
        Journal journal;
        entry.SetChangeListener(&journal);
        entry.SetAfterEdit(journal.AfterEdit());
        entry.SetCanEdit([&] { return c.canEdit; });
        driver.Click(Middle(entry));
        EXPECT_EQ(check.runs, c.runs);
        EXPECT_EQ(journal.events, c.events);
        EXPECT_EQ(entry.GetText(), c.text);
    }
}

TEST_F(SmartDisplayTest, EntryThatIsNotEditableIgnoresClicks)
{
    smart::Button button;
    ASSERT_TRUE(button.Create(&main, {10, 10, 110, 50}, Look(5, 0, true), L"OK"));
    Journal journal;
    button.SetChangeListener(&journal);
    button.SetEditable(false);
    driver.Click(Middle(button));
    EXPECT_TRUE(journal.events.empty());
    button.SetEditable(true);
    button.Click();
    EXPECT_EQ(journal.events, std::vector<std::string>{"change"});
}

TEST_F(SmartDisplayTest, UnitEntryWithoutAListDoesNothingAndHasNoChevron)
{
    const k6120::Unit units[] = {k6120::UNIT_MM, k6120::UNIT_G};
    smart::Display plain;
    ASSERT_TRUE(plain.Create(&main, {10, 200, 210, 240}, Look(10, 5, true), L""));
    struct Case {
        const char* name;
        const k6120::Unit* list;
        int count;
    };
    const Case cases[] = {{"no list", nullptr, 0}, {"empty list", units, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smart::UnitEntry entry;
        ASSERT_TRUE(entry.Create(&main, {10, 10, 210, 50}, Look(10, 5, true), L""));
        entry.SetList(c.list, c.count);
        Journal journal;
        entry.SetChangeListener(&journal);
        driver.Click(Middle(entry));  // a dialog would stall the loop here
        EXPECT_TRUE(journal.events.empty());
        EXPECT_FALSE(entry.IsChosen());
        EXPECT_FALSE(entry.HasChevron());
        EXPECT_EQ(entry.GetContentRect(), plain.GetContentRect());
    }

    // With a list the chevron takes h/2 + h/4 of the content at the right and is drawn there.
    smart::UnitEntry entry;
    ASSERT_TRUE(entry.Create(&main, {10, 10, 210, 50}, Look(10, 5, true), L""));
    const gui::Rect before = entry.GetContentRect();
    entry.SetList(units, 2);
    const gui::Rect content = entry.GetContentRect();
    const int h = content.Height();
    EXPECT_EQ(content.right, before.right - (h / 2 + h / 4));
    entry.Invalidate(false);
    int inked = 0;
    for (int x = content.left + h / 4; x < content.left + h / 4 + h / 2; ++x) {
        for (int y = content.top; y < content.bottom; ++y) {
            inked += ScreenPixel(entry, x, y) != BACK ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 0);
}

TEST_F(SmartDisplayTest, UnitTextsOfTheEmptyUnitAreEmpty)
{
    const k6120::Unit none;
    EXPECT_EQ(smart::UnitValueText(none), L"");
    EXPECT_EQ(smart::UnitListText(none), L"");
    EXPECT_EQ(smart::UnitValueText(k6120::UNIT_MM), k6120::UnitToText(&k6120::UNIT_MM));
    EXPECT_EQ(smart::UnitListText(k6120::UNIT_MM), k6120::GetUnitChoiceText(&k6120::UNIT_MM));
}

TEST_F(SmartDisplayTest, FitCommonFontKeepsTheQuirkOfTheWrappedSearch)
{
    widgets::FontSet set;
    set.Create(L"Arial", gui::FW_NORMAL);
    auto dc = gui::ScreenDc();
    struct Case {
        const char* name;
        bool wrap;
        bool fixed;
        std::wstring text;
        gui::Rect rect;
        int start;
        int index;
    };
    const std::wstring longText = L"a text far too long for so small a box";
    const Case cases[] = {
        // No font fits: one line gives -1; wrapped, index 0 is taken untested after 1 failed.
        {"one line, none fits", false, false, longText, {0, 0, 20, 10}, 5, -1},
        {"wrapped, none fits", true, false, longText, {0, 0, 20, 10}, 5, 0},
        {"fits at once", false, false, L"8", {0, 0, 400, 300}, 7, 7},
        {"fixed font", false, true, longText, {0, 0, 20, 10}, 5, 5},
        {"empty text", true, false, L"", {0, 0, 20, 10}, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smart::Display::Colors look = Look(0, 0, false);
        look.wrap = c.wrap ? 1 : 0;
        look.fixedFont = c.fixed ? 1 : 0;
        smart::Display d;
        ASSERT_TRUE(d.Create(&main, c.rect, look, c.text));
        int index = c.start;
        d.FitCommonFont(*dc, set, index);
        EXPECT_EQ(index, c.index);
    }
}

TEST_F(SmartDisplayTest, WrappedTextIsBrokenIntoLinesAndPlacedAsABlock)
{
    const gui::Font& font = widgets::GetGdiResourceSet().fonts[3];
    const int line = font.Metrics().tmHeight;
    // One word a line: wide enough for "Bearing", too narrow for "outer race".
    const int width = font.Extent(L"Bearing").cx + 2;
    ASSERT_LT(width, font.Extent(L"outer race").cx);
    struct Case {
        const char* name;
        std::int32_t alignment;
    };
    const Case cases[] = {{"top", gui::DT_CENTER}, {"centred", gui::DT_CENTER | gui::DT_VCENTER},
                          {"bottom", gui::DT_CENTER | gui::DT_BOTTOM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smart::Display::Colors look = Look(0, 0, false);
        look.wrap = 1;
        look.alignment = c.alignment;
        smart::Display d;
        ASSERT_TRUE(d.Create(&main, {10, 10, 10 + width, 10 + 6 * line}, look, L"Bearing outer race"));
        driver.RunUntilIdle();
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < 6 * line; ++y) {
            for (int x = 0; x < width; ++x) {
                if (ScreenPixel(d, x, y) != BACK) {
                    top = top < 0 ? y : top;
                    bottom = y + 1;
                    break;
                }
            }
        }
        ASSERT_GE(top, 0);
        // Three lines of text: the inked block is more than two lines high, at most three.
        EXPECT_GT(bottom - top, 2 * line);
        EXPECT_LE(bottom - top, 3 * line);
        const int blockTop = (c.alignment & gui::DT_VCENTER) != 0 ? (6 * line - 3 * line) / 2
                             : (c.alignment & gui::DT_BOTTOM) != 0 ? 3 * line
                                                                   : 0;
        EXPECT_GE(top, blockTop);
        EXPECT_LE(bottom, blockTop + 3 * line);
    }
}

TEST_F(SmartDisplayTest, ImageBoxPlacesItsBitmapInTheWindow)
{
    gui::Bitmap bitmap = gui::Bitmap::Create(20, 10);
    bitmap.Fill(gui::Rgb(0, 160, 0));
    struct Case {
        const char* name;
        int placement;
        gui::Rect rect;
    };
    const Case cases[] = {
        {"enlarged, centred", smart::ImageBox::ENLARGE, {0, 25, 100, 75}},
        {"kept, centred", smart::ImageBox::KEEP, {40, 45, 60, 55}},
        {"enlarged, bottom right", smart::ImageBox::ENLARGE | smart::ImageBox::CORNER, {0, 50, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smart::ImageBox box;
        ASSERT_TRUE(box.Create(&main, {300, 300, 400, 400}, &bitmap, c.placement));
        EXPECT_EQ(box.ImageRect(), c.rect);
        const gui::Point mid{(c.rect.left + c.rect.right) / 2, (c.rect.top + c.rect.bottom) / 2};
        EXPECT_EQ(ScreenPixel(box, mid.x, mid.y), gui::Rgb(0, 160, 0));
        EXPECT_EQ(ScreenPixel(box, 50, c.rect.top - 2), widgets::GetGdiResourceSet().brushes[0].colour);
    }
    smart::ImageBox empty;
    ASSERT_TRUE(empty.Create(&main, {300, 300, 400, 400}, nullptr, smart::ImageBox::ENLARGE));
    EXPECT_TRUE(empty.ImageRect().IsEmpty());
}

TEST(SmartStringToDoubleTest, ReadsTheLeadingNumberWithAPointWhateverTheLocale)
{
    // A process locale with a decimal comma must not change what is read.
    struct Comma : std::numpunct<wchar_t> {
        wchar_t do_decimal_point() const override { return L','; }
    };
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new Comma));
    struct Case {
        std::wstring text;
        double value;
    };
    const Case good[] = {{L"1.5", 1.5}, {L"  -2e3", -2000.0}, {L"1.5 mm", 1.5}, {L"7,25", 7.0}, {L"0", 0.0}};
    for (const Case& c : good) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_DOUBLE_EQ(smart::StringToDouble(c.text), c.value);
    }
    for (const std::wstring text : {L"", L"abc", L".", L"-", L"mm 1.5"}) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        EXPECT_THROW(smart::StringToDouble(text), std::ios_base::failure);
    }
    std::locale::global(saved);
}

// ---- Entries with their dialogs ----

class SmartEntryDialogTest : public dialogtest::DialogFixture {
protected:
    SmartEntryDialogTest() : DialogFixture(2) {}

    std::function<void()> Typed(std::wstring text)
    {
        return [this, text] {
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                e.vk = c == L',' ? 0xBC : c == L'.' ? 0xBE : static_cast<int>(std::towupper(c));
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }
};

TEST_F(SmartEntryDialogTest, TextEntryTakesATypedCommaAsAPoint)
{
    smart::TextEntry entry;
    ASSERT_TRUE(entry.Create(&main, {10, 10, 210, 50}, Look(5, 0, true), L"0"));
    entry.SetLabel(L"Diameter");
    Journal journal;
    entry.SetChangeListener(&journal);
    entry.SetAfterEdit(journal.AfterEdit());
    std::wstring heading;
    Script({[&] {
                auto* dlg = dynamic_cast<widgets::CTextEditDlg*>(driver.Focus()->Parent());
                heading = dlg != nullptr ? dlg->HeadingDisplay().Text() : L"?";
            },
            Typed(L"1,5"), Key(gui::VK_RETURN)});
    driver.Click(Middle(entry));
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(heading, L"Diameter");
    EXPECT_EQ(entry.GetText(), L"1.5");
    EXPECT_EQ(journal.events, (std::vector<std::string>{"change", "after"}));

    // Esc: nothing changes, nobody is told.
    Script({Typed(L"9"), Key(gui::VK_ESCAPE)});
    driver.Click(Middle(entry));
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(entry.GetText(), L"1.5");
    EXPECT_EQ(journal.events.size(), 2u);
}

TEST_F(SmartEntryDialogTest, NumericEntryCountsATextThatIsNoNumberAsAFailedEdit)
{
    smart::ValueEntry<double> entry;
    ASSERT_TRUE(entry.Create(&main, {10, 10, 210, 50}, Look(5, 0, true), L""));
    entry.SetUnit(k6120::UNIT_MM);
    entry.SetDigits(2);
    entry.SetValue(4.0, k6120::Unit());
    const std::wstring shown = entry.GetText();
    Journal journal;
    entry.SetChangeListener(&journal);

    Script({Typed(L"."), Key(gui::VK_RETURN)});
    driver.Click(Middle(entry));
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(entry.GetValue(), 4.0);
    EXPECT_EQ(entry.GetText(), shown);
    EXPECT_TRUE(journal.events.empty());

    Script({Typed(L"2,5"), Key(gui::VK_RETURN)});
    driver.Click(Middle(entry));
    EXPECT_EQ(entry.GetValue(), 2.5);
    EXPECT_EQ(entry.GetText(), k6120::FormatNumber(2.5, 2));
    EXPECT_EQ(journal.events, std::vector<std::string>{"change"});
}

TEST_F(SmartEntryDialogTest, ValueEntryConvertsIntoItsOwnUnit)
{
    smart::ValueEntry<double> entry;
    ASSERT_TRUE(entry.Create(&main, {10, 10, 210, 50}, Look(5, 0, false), L""));
    entry.SetUnit(k6120::UNIT_MM);
    entry.SetDigits(3);
    const k6120::Unit metre(k6120::UNIT_ID_METER, k6120::PREFIX_NONE);
    struct Case {
        const char* name;
        double value;
        k6120::Unit unit;
        double stored;
        std::wstring text;
    };
    const Case cases[] = {
        {"metres into millimetres", 1.5, metre, 1500.0, k6120::FormatNumber(1500.0, 3)},
        {"empty unit: taken as it is", 1.5, k6120::Unit(), 1.5, k6120::FormatNumber(1.5, 3)},
        {"no value: empty text", DBL_MAX, metre, DBL_MAX, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entry.SetValue(c.value, c.unit);
        EXPECT_DOUBLE_EQ(entry.GetValue(), c.stored);
        EXPECT_EQ(entry.GetText(), c.text);
    }
    EXPECT_THROW(entry.SetValue(1.0, k6120::UNIT_G), std::exception);
}

TEST_F(SmartEntryDialogTest, UnitEntryChoosesFromItsListAndPreselectsTheValue)
{
    const k6120::Unit units[] = {k6120::Unit(), k6120::UNIT_MM, k6120::UNIT_G};
    smart::UnitEntry entry;
    ASSERT_TRUE(entry.Create(&main, {10, 10, 210, 50}, Look(5, 0, true), L""));
    entry.SetLabel(L"Unit");
    entry.SetList(units, 3);
    Journal journal;
    entry.SetChangeListener(&journal);

    std::vector<std::wstring> rows;
    int preselected = -1;
    auto readList = [&] {
        auto* dlg = dynamic_cast<widgets::DlgSelect*>(driver.Focus());
        if (dlg == nullptr && driver.Focus() != nullptr) {
            dlg = dynamic_cast<widgets::DlgSelect*>(driver.Focus()->Parent());
        }
        ASSERT_NE(dlg, nullptr);
        rows.clear();
        for (int i = 0; i < dlg->List().GetCellCount(); ++i) {
            std::wstring text;
            dlg->List().GetCellText(i, text);
            rows.push_back(text);
        }
        preselected = dlg->List().GetSelectedIndex();
    };
    Script({readList, Key(gui::VK_DOWN), Key(gui::VK_RETURN)});
    driver.Click(Middle(entry));
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"", smart::UnitListText(k6120::UNIT_MM),
                                               smart::UnitListText(k6120::UNIT_G)}));
    ASSERT_TRUE(entry.IsChosen());
    EXPECT_EQ(entry.GetValue(), k6120::UNIT_MM);
    EXPECT_EQ(entry.GetText(), smart::UnitValueText(k6120::UNIT_MM));
    EXPECT_EQ(journal.events, std::vector<std::string>{"change"});

    // Opened again: the chosen unit's row is selected; Esc changes nothing.
    Script({readList, Key(gui::VK_DOWN), Key(gui::VK_ESCAPE)});
    driver.Click(Middle(entry));
    EXPECT_EQ(preselected, 1);
    EXPECT_EQ(entry.GetValue(), k6120::UNIT_MM);
    EXPECT_EQ(journal.events.size(), 1u);
}

}  // namespace
