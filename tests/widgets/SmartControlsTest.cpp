#include "widgets/SmartControls.hpp"

#include "DialogFixture.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/ReportError.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/ValueEntry.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/OwnedPointers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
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

TEST_F(SmartDisplayTest, ChevronTipLiesAQuarterOfItsBoxBelowTheCentre)
{
    // Box half the content height wide; the arms rise by half the box width to its edges.
    const k6120::Unit units[] = {k6120::UNIT_MM};
    smart::UnitEntry entry;
    ASSERT_TRUE(entry.Create(&main, {10, 10, 310, 110}, Look(10, 5, true), L""));
    entry.SetList(units, 1);
    entry.Invalidate(false);
    const gui::Rect content = entry.GetContentRect();
    const int h = content.Height();
    const int left = content.left + h / 4;
    const int width = h / 2;
    const double centre = (content.top + content.bottom) / 2;
    int top = INT32_MAX, bottom = INT32_MIN, leftmost = INT32_MAX, rightmost = INT32_MIN;
    for (int x = content.left; x < entry.ClientRect().right - entry.BorderWidth(); ++x) {
        for (int y = content.top; y < content.bottom; ++y) {
            if (ScreenPixel(entry, x, y) != BACK) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
        }
    }
    EXPECT_NEAR(bottom, centre + width / 4.0, 1.5);
    EXPECT_NEAR(top, centre - width / 4.0, 1.5);
    EXPECT_NEAR(leftmost, left, 1.5);
    EXPECT_NEAR(rightmost, left + width, 1.5);
}

TEST_F(SmartDisplayTest, DestroyControlsEndsWindowsObjectsAndSlots)
{
    std::vector<smart::Display*> controls{new smart::Display, nullptr, new smart::Display, new smart::Display};
    ASSERT_TRUE(controls[0]->Create(&main, {10, 10, 50, 50}, Look(0, 0, false), L"a"));
    ASSERT_TRUE(controls[2]->Create(&main, {60, 10, 90, 50}, Look(0, 0, false), L"b"));
    // controls[3] never got a window.
    const gui::Handle first = controls[0]->handle();
    const gui::Handle second = controls[2]->handle();
    widgets::DestroyControls(controls);
    EXPECT_EQ(controls, (std::vector<smart::Display*>(4, nullptr)));
    EXPECT_EQ(gui::Window::FromHandle(first), nullptr);
    EXPECT_EQ(gui::Window::FromHandle(second), nullptr);
    driver.RunUntilIdle();  // nothing left to paint

    std::vector<smart::Display*> owned{new smart::Display, nullptr};
    widgets::DeleteOwnedPointers(owned);
    EXPECT_TRUE(owned.empty());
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

// The number typed into a NumEntry, the boxes shown and the listener's calls, step by step.
TEST_F(SmartEntryDialogTest, IntegerNumEntryRefusesWithTheLabelAndShowsTheNumberRead)
{
    utils::HookRegistration box = utils::ErrorMessageBox().Register(
        [](const std::wstring& heading, const std::wstring& text, int top) { widgets::ShowMessageBox(heading, text, top); });
    smart::NumEntry<std::int32_t> entry;
    ASSERT_TRUE(entry.Create(&main, {10, 10, 210, 50}, Look(5, 0, true), L"5"));
    entry.SetLabel(L"Nb");
    entry.AddChecker(widgets::NewLowLimitExcl(std::int32_t{0}));
    Journal journal;
    entry.SetChangeListener(&journal);
    std::vector<std::wstring> shown;
    auto answerBox = [&] {
        auto* msg = dynamic_cast<widgets::CMsgDlg*>(driver.Focus());
        ASSERT_NE(msg, nullptr);
        shown.push_back(msg->HeadingText() + L"|" + msg->MessageText());
        Key(gui::VK_RETURN)();
    };
    std::wstring opened = L"?";
    auto readField = [&] {
        auto* dlg = dynamic_cast<widgets::CTextEditDlg*>(driver.Focus()->Parent());
        opened = dlg != nullptr ? dlg->EditField().Text() : L"?";
    };
    struct Case {
        const char* name;
        std::wstring typed;
        bool refused;
        std::wstring after;
        std::size_t changes;
    };
    const Case cases[] = {
        {"0 is refused in a box", L"0", true, L"5", 0},
        {"12 is shown", L"12", false, L"12", 1},
        {"007 is shown as 7", L"007", false, L"7", 2},
        {"12abc is read as 12", L"12abc", false, L"12", 3},
        {"an empty text is dropped silently", L"", false, L"12", 3},
        {"a lone minus is dropped silently", L"-", false, L"12", 3},
        {"a number beyond 32 bits is dropped silently", L"4294967296", false, L"12", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        Script({readField, Typed(c.typed), Key(gui::VK_RETURN)});
        if (c.refused) {
            Then(answerBox);
        }
        driver.Click(Middle(entry));
        EXPECT_TRUE(ScriptDone());
        EXPECT_EQ(opened, L"");  // the dialog opens empty
        EXPECT_EQ(entry.GetText(), c.after);
        EXPECT_EQ(journal.events.size(), c.changes);
        EXPECT_EQ(shown, c.refused ? std::vector<std::wstring>{texts::Messages.Error + L"|Nb: must be greater than 0"}
                                   : std::vector<std::wstring>{});
    }
    EXPECT_EQ(entry.GetValue(), 12);
}

TEST_F(SmartEntryDialogTest, RealNumEntryTakesTheCommaAsAPointAndCanKeepItsText)
{
    smart::NumEntry<double> entry;
    ASSERT_TRUE(entry.Create(&main, {10, 10, 210, 50}, Look(5, 0, true), L""));
    entry.SetLabel(L"Diameter");
    Script({Typed(L"3,5"), Key(gui::VK_RETURN)});
    driver.Click(Middle(entry));
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(entry.GetText(), L"3.5");
    EXPECT_EQ(entry.GetValue(), 3.5);

    // Real numbers are shown as typed.
    Script({Typed(L"2.50"), Key(gui::VK_RETURN)});
    driver.Click(Middle(entry));
    EXPECT_EQ(entry.GetText(), L"2.50");

    // With the keep-text flag the dialog opens with the shown text; Esc keeps it.
    entry.SetKeepText(true);
    std::wstring opened;
    Script({[&] {
                auto* dlg = dynamic_cast<widgets::CTextEditDlg*>(driver.Focus()->Parent());
                opened = dlg != nullptr ? dlg->EditField().Text() : L"?";
            },
            Key(gui::VK_ESCAPE)});
    driver.Click(Middle(entry));
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(opened, L"2.50");
    EXPECT_EQ(entry.GetText(), L"2.50");
}

TEST_F(SmartEntryDialogTest, ParseEntryNumberFallsBackToTheDefault)
{
    smart::NumEntry<double> entry;
    ASSERT_TRUE(entry.Create(&main, {10, 10, 210, 50}, Look(5, 0, true), L"12abc"));
    Journal journal;
    entry.SetChangeListener(&journal);
    EXPECT_EQ(smart::ParseEntryNumber(entry, false, -1.0), 12.0);
    entry.SetValueText(L"abc");
    EXPECT_EQ(smart::ParseEntryNumber(entry, false, -1.0), -1.0);

    // Re-edit: the editor opens once; the listener is not told.
    Script({Typed(L"4,25"), Key(gui::VK_RETURN)});
    EXPECT_EQ(smart::ParseEntryNumber(entry, true, -1.0), 4.25);
    EXPECT_TRUE(ScriptDone());
    EXPECT_TRUE(journal.events.empty());
    entry.SetValueText(L"abc");
    Script({Key(gui::VK_ESCAPE)});
    EXPECT_EQ(smart::ParseEntryNumber(entry, true, -1.0), -1.0);
    EXPECT_TRUE(ScriptDone());
}

TEST_F(SmartEntryDialogTest, ValueEntryReadsOrOpensItsEditorOnce)
{
    utils::HookRegistration box = utils::ErrorMessageBox().Register(
        [](const std::wstring& heading, const std::wstring& text, int top) { widgets::ShowMessageBox(heading, text, top); });
    std::vector<std::wstring> shown;
    auto answerBox = [&] {
        auto* msg = dynamic_cast<widgets::CMsgDlg*>(driver.Focus());
        ASSERT_NE(msg, nullptr);
        shown.push_back(msg->MessageText());
        Key(gui::VK_RETURN)();
    };
    const smart::ValueEntry<double>::Styles styles{Look(5, 0, true), Look(5, 0, true), Look(0, 0, false)};
    Journal journal;

    // The real form: the text as typed, no checkers; an unreadable text opens the editor.
    smart::ValueEntry<double> length;
    ASSERT_TRUE(length.Create(&main, {10, 10, 200, 50}, {210, 10, 300, 50}, styles, k6120::UNIT_MM, L"Length",
                              &journal, nullptr));
    length.Number().AddChecker(widgets::NewLowLimitExcl(100.0));
    length.Number().SetValueText(L"7");
    EXPECT_EQ(length.GetValueOrEdit(true), 7.0);  // the checker does not run here
    length.Number().SetValueText(L"?");
    Script({Typed(L"150"), Key(gui::VK_RETURN)});
    EXPECT_EQ(length.GetValueOrEdit(true), 150.0);
    EXPECT_TRUE(ScriptDone());
    Script({Key(gui::VK_ESCAPE)});
    length.Number().SetValueText(L"?");
    EXPECT_THROW(length.GetValueOrEdit(true), std::ios_base::failure);
    EXPECT_TRUE(ScriptDone());

    // The integer form: a refused value is reported, then the editor opens; the edited value is
    // read without the checkers.
    smart::ValueEntry<std::int32_t> teeth;
    ASSERT_TRUE(teeth.Create(&main, {10, 60, 200, 100}, {210, 60, 300, 100}, styles, k6120::Unit(), L"Teeth",
                             &journal, nullptr));
    teeth.Number().AddChecker(widgets::NewLowLimitExcl(std::int32_t{0}));
    teeth.Number().SetValueText(L"0");
    Script({answerBox, Typed(L"31"), Key(gui::VK_RETURN)});
    EXPECT_EQ(teeth.GetValueOrEdit(k6120::Unit()), 31);
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(shown, std::vector<std::wstring>{L"Teeth: must be greater than 0"});
    EXPECT_EQ(teeth.GetText(), L"31");
    EXPECT_TRUE(journal.events.empty());  // the editor opened this way tells nobody
}

TEST_F(SmartEntryDialogTest, ValueEntryUnitChoiceKeepsTheNumber)
{
    const k6120::Unit units[] = {k6120::UNIT_MM, k6120::UNIT_IN};
    smart::ValueEntry<double>::Styles styles{Look(5, 0, true), Look(5, 0, true), Look(0, 0, false)};
    smart::ValueEntry<double> entry;
    Journal journal;
    struct Counter {
        int calls = 0;
        void Count() { ++calls; }
    } counter;
    widgets::FtionVoid<Counter> unitChanged(&counter, &Counter::Count);
    ASSERT_TRUE(entry.CreateWithCaption(&main, {10, 10, 200, 50}, {210, 10, 400, 50}, {410, 10, 500, 50}, styles,
                                        k6120::UNIT_MM, L"Length", &journal, &unitChanged));
    EXPECT_EQ(entry.Caption().GetText(), L"Length");
    EXPECT_EQ(entry.UnitField().GetText(), smart::UnitValueText(k6120::UNIT_MM));
    EXPECT_EQ(entry.Number().GetLabel(), L"Length [" + smart::UnitValueText(k6120::UNIT_MM) + L"]");

    // Without a list a click on the unit does nothing.
    driver.Click(Middle(entry.UnitField()));
    EXPECT_EQ(counter.calls, 0);

    entry.SetUnitList(units, 2);
    Script({Typed(L"12"), Key(gui::VK_RETURN)});
    driver.Click(Middle(entry.Number()));
    EXPECT_EQ(entry.GetText(), L"12");
    EXPECT_EQ(journal.events, std::vector<std::string>{"change"});

    int preselected = -1;
    Script({[&] {
                auto* dlg = dynamic_cast<widgets::DlgSelect*>(driver.Focus());
                if (dlg == nullptr && driver.Focus() != nullptr) {
                    dlg = dynamic_cast<widgets::DlgSelect*>(driver.Focus()->Parent());
                }
                ASSERT_NE(dlg, nullptr);
                preselected = dlg->List().GetSelectedIndex();
            },
            Key(gui::VK_DOWN), Key(gui::VK_RETURN)});
    driver.Click(Middle(entry.UnitField()));
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(preselected, 0);
    EXPECT_EQ(entry.GetUnit(), k6120::UNIT_IN);
    EXPECT_EQ(entry.UnitField().GetText(), smart::UnitValueText(k6120::UNIT_IN));
    EXPECT_EQ(entry.GetText(), L"12");
    EXPECT_EQ(entry.Number().GetLabel(), L"Length [" + smart::UnitValueText(k6120::UNIT_IN) + L"]");
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(journal.events.size(), 1u);  // the number's listener hears only of the number
    EXPECT_NEAR(entry.GetValue(k6120::UNIT_MM, true), 12 * 25.4, 1e-9);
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

TEST_F(SmartEntryDialogTest, SelectEntryPreselectsItsValueAndEscChangesNothing)
{
    const k6120::Unit units[] = {k6120::UNIT_MM, k6120::UNIT_IN};
    smart::UnitEntry entry;
    ASSERT_TRUE(entry.Create(&main, {10, 10, 210, 50}, Look(5, 0, true), L""));
    entry.SetList(units, 2);
    Journal journal;
    entry.SetChangeListener(&journal);
    int preselected = 99;
    auto readSelection = [&] {
        auto* dlg = dynamic_cast<widgets::DlgSelect*>(driver.Focus());
        if (dlg == nullptr && driver.Focus() != nullptr) {
            dlg = dynamic_cast<widgets::DlgSelect*>(driver.Focus()->Parent());
        }
        ASSERT_NE(dlg, nullptr);
        preselected = dlg->List().GetSelectedIndex();
    };
    struct Case {
        const char* name;
        bool preset;
        k6120::Unit value;
        int preselected;
    };
    const Case cases[] = {
        {"no value yet: the cursor on the first row", false, {}, 0},
        {"a value outside the list: the cursor on the first row", true, k6120::UNIT_G, 0},
        {"a value of the list", true, k6120::UNIT_IN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.preset) {
            entry.SetValue(c.value);
        }
        const std::wstring text = entry.GetText();
        preselected = 99;
        Script({readSelection, Key(gui::VK_ESCAPE)});
        driver.Click(Middle(entry));
        EXPECT_TRUE(ScriptDone());
        EXPECT_EQ(preselected, c.preselected);
        EXPECT_EQ(entry.GetText(), text);
        EXPECT_TRUE(journal.events.empty());
    }
}

TEST_F(SmartEntryDialogTest, SelectEntryShowsTheChoiceInItselfAndInTheTarget)
{
    const k6120::Unit units[] = {k6120::UNIT_MM, k6120::UNIT_IN};
    smart::UnitEntry entry;
    ASSERT_TRUE(entry.Create(&main, {10, 10, 210, 50}, Look(5, 0, true), L""));
    entry.SetList(units, 2);
    smart::Display target;
    ASSERT_TRUE(target.Create(&main, {10, 60, 210, 100}, Look(5, 0, false), L""));
    Script({Key(gui::VK_DOWN), Key(gui::VK_RETURN)});
    EXPECT_TRUE(entry.Edit(target));
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(entry.GetValue(), k6120::UNIT_IN);
    EXPECT_EQ(entry.GetText(), smart::UnitValueText(k6120::UNIT_IN));
    EXPECT_EQ(target.GetText(), smart::UnitValueText(k6120::UNIT_IN));
}

}  // namespace
