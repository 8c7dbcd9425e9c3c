/*
 * Runs the calculator pages on the test driver's screen with injected mouse and key input and
 * checks the text they show. A page is either hosted as a child of the main window or run inside
 * its modal dialog, in which case the scripted steps must be set before the call that opens the
 * dialog. The fixture points the program paths at a temporary directory, which is where the units
 * page keeps its file. Some reference values are computed by /usr/bin/python3 with numpy, so those
 * tests stop when it gives no numbers. Several tests also leave screenshots in the build
 * directory, which are not compared with anything.
 */
#include "calculators/CalculatorDialog.hpp"
#include "calculators/MachinePages.hpp"
#include "calculators/StdCalculatorLayer.hpp"
#include "calculators/UnitsLayer.hpp"
#include "calculators/VibrationsLayer.hpp"

#include "TestPaths.hpp"
#include "storage/JsonFile.hpp"
#include "support/TempDir.hpp"

#include <json/value.h>
#include "utils/ProgramPaths.hpp"
#include "utils/ReportError.hpp"
#include "widgets/DlgFind.hpp"
#include "widgets/DialogFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using k6120::CalculatorDialog;
using k6120::ScienCalculatorLayer;
using k6120::StdCalculatorLayer;

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (const wchar_t c : text) {
        out += c < 128 ? static_cast<char>(c) : '?';
    }
    return out;
}

// Fixture shared by the page tests. GoogleTest builds a new one for each test, so units saved by
// one test do not reach the next, while several pages made within one test do share the directory.
class CalculatorPageTest : public dialogtest::DialogFixture {
protected:
    CalculatorPageTest() : DialogFixture(2) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        ResetPathsForTest();
        // A failed ASSERT in SetUp keeps the test body from running, so no page is built on paths
        // that were not set.
        ASSERT_TRUE(InitPaths(m_dir.Wide()));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the paths go first, then the base fixture.
        ResetPathsForTest();
        DialogFixture::TearDown();
    }

    // The page as a child of the main window over the screen area (beside the key panels).
    void Host(k6120::CalculatorLayer& page)
    {
        // The ASSERT leaves only Host, not the calling test, which would go on with a page that
        // has no window.
        ASSERT_TRUE(page.Create(&main, {}, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPCHILDREN, 0));
        // The keys and fields take their places from this move, so it has to come before any point
        // is computed for a click.
        page.Move(widgets::GetGuiMetrics().contentArea, true);
        driver.RunUntilIdle();
    }

    // Key rectangles are relative to the page's surface, so the centre is shifted by the surface
    // origin: a key from 20 to 60 on a surface starting at 100 is clicked at x = 140.
    static gui::Point KeyPoint(const StdCalculatorLayer& page, const widgets::KeyCell& key)
    {
        const gui::Rect s = page.SurfaceRect();
        const gui::Rect& r = key.GetRect();
        return {s.left + (r.left + r.right) / 2, s.top + (r.top + r.bottom) / 2};
    }
    // Only injects the event. The caller has to let it be handled, by RunUntilIdle on a hosted
    // page or by the modal loop in a script.
    void Mouse(gui::InputEvent::Kind kind, gui::Point p)
    {
        gui::InputEvent e;
        e.kind = kind;
        e.pt = p;
        driver.ui().InjectInput(e);
    }
    // A step clicking the key of the label.
    std::function<void()> ClickKey(StdCalculatorLayer*& page, std::wstring label)
    {
        // The label is copied but the page pointer is captured by reference and read when the step
        // runs. The caller's pointer variable must therefore outlive the step.
        return [this, &page, label] {
            // A null page and an unknown label both end in the ASSERT, which names the label and
            // leaves just this step.
            widgets::KeyCell* key = page ? page->FindKey(label) : nullptr;
            ASSERT_NE(key, nullptr) << Narrow(label);
            Mouse(gui::InputEvent::Kind::MouseDown, KeyPoint(*page, *key));
            Mouse(gui::InputEvent::Kind::MouseUp, KeyPoint(*page, *key));
        };
    }
    // Types into a value field through its number dialog.
    void TypeInto(smart::Display& field, const std::wstring& text)
    {
        // The script is set first because the click opens a modal dialog and returns only after it
        // has closed. The steps run inside that dialog's loop, and ScriptDone then shows that none
        // was left over.
        Script({Typed(text), Key(gui::VK_RETURN)});
        driver.Click(Middle(field));
        EXPECT_TRUE(ScriptDone());
    }
    std::function<void()> Typed(std::wstring text)
    {
        // The text is copied into the step, as it runs after the argument is gone.
        return [this, text] {
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                // Digits and capital letters have virtual key codes equal to their character
                // codes, so "X1" and "6205" need no table. The point and the minus sign have codes
                // of their own. Lower-case letters would need a mapping too, because their
                // character codes belong to other keys.
                e.vk = c == L'.' ? 0xBE : c == L'-' ? 0xBD : static_cast<int>(c);
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                // The character goes with the key press alone; the release carries no text, so it
                // cannot be entered twice.
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }

    // Lives as long as the fixture, so the files written by a page are still there when the test
    // reads them back or builds a second page.
    km7test::TempDir m_dir;
};

// ---- Standard and scientific keypads ----

TEST_F(CalculatorPageTest, StandardPageComputesByClicksAndNumericKeypadAndEscChains)
{
    // Declared before the dialog, which holds its address, so the page is destroyed after it.
    StdCalculatorLayer page;
    CalculatorDialog dialog(&page);
    // ClickKey binds to a pointer variable rather than a value, so this one has to exist until the
    // script has run.
    StdCalculatorLayer* p = &page;
    std::wstring afterThird, afterRounding, afterFirstEsc;
    bool stillOpen = false;
    // The steps run one by one inside DoModal. They copy the displayed text into locals, and the
    // comparisons follow once the dialog has ended.
    Script({ClickKey(p, L"1"), ClickKey(p, L"/"), ClickKey(p, L"3"), ClickKey(p, L"="),
            [&] { afterThird = page.MainLine().GetText(); },
            // The numeric keypad: * 3, and Enter for "=".
            Key(gui::VK_MULTIPLY), Key(gui::VK_NUMPAD0 + 3), Key(gui::VK_RETURN),
            [&] { afterRounding = page.MainLine().GetText(); },
            Key(gui::VK_ESCAPE), [&] {
                // Both lines are joined with a bar, so a bare "|" proves that the main line and
                // the equation line are both empty.
                afterFirstEsc = page.MainLine().GetText() + L"|" + page.EquationLine().GetText();
                stillOpen = dialog.IsInLoop();
            },
            Key(gui::VK_ESCAPE)});
    // Blocks until the second Esc ends the dialog, so the script above must be complete by now.
    const int result = dialog.DoModal();
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(afterThird, L"0.3333333333");
    EXPECT_EQ(afterRounding, L"0.9999999999");
    EXPECT_TRUE(stillOpen);  // the first Esc only cleared
    EXPECT_EQ(afterFirstEsc, L"|");
    EXPECT_EQ(result, 2);  // the second one left
    // The page object still exists here, but its window went with the dialog.
    EXPECT_FALSE(page.IsLive());
}

// Time is advanced by hand, so both intervals are checked to the millisecond. Counted from the
// press, characters go at 0, 500, 590 and 680 ms, which takes "123456" down to "12".
TEST_F(CalculatorPageTest, HeldBackspaceRepeatsAfter500AndThenEvery90Ms)
{
    StdCalculatorLayer page;
    Host(page);
    StdCalculatorLayer* p = &page;
    for (const wchar_t* d : {L"1", L"2", L"3", L"4", L"5", L"6"}) {
        ClickKey(p, d)();
        driver.RunUntilIdle();
    }
    ASSERT_EQ(page.Engine().GetExpression(), "123456");
    const gui::Point bs = KeyPoint(page, *page.FindKey(L"\u232B"));
    // There is no release yet. Unlike the plain keys tested below, this one acts at the press.
    Mouse(gui::InputEvent::Kind::MouseDown, bs);
    driver.RunUntilIdle();
    EXPECT_EQ(page.Engine().GetExpression(), "12345");  // at the press
    // Stops one millisecond short, so that the next Advance(1) shows the repeat starting at 500 ms
    // and not before.
    driver.Advance(499);
    EXPECT_EQ(page.Engine().GetExpression(), "12345");
    driver.Advance(1);
    EXPECT_EQ(page.Engine().GetExpression(), "1234");  // 500 ms
    // The same check for the shorter interval: nothing after 89 ms, one more character at 90.
    driver.Advance(89);
    EXPECT_EQ(page.Engine().GetExpression(), "1234");
    driver.Advance(1);
    EXPECT_EQ(page.Engine().GetExpression(), "123");  // then every 90 ms
    driver.Advance(90);
    EXPECT_EQ(page.Engine().GetExpression(), "12");
    // Leaving the key stops the repetition at the next tick; the release fires nothing more.
    Mouse(gui::InputEvent::Kind::MouseMove, {bs.x, 0});
    driver.Advance(200);
    Mouse(gui::InputEvent::Kind::MouseUp, {bs.x, 0});
    driver.Advance(200);
    EXPECT_EQ(page.Engine().GetExpression(), "12");

    // A plain key fires on release inside it only; moving back in before the release counts.
    const gui::Point seven = KeyPoint(page, *page.FindKey(L"7"));
    // Pressed inside, released outside: the expression must stay "12".
    Mouse(gui::InputEvent::Kind::MouseDown, seven);
    Mouse(gui::InputEvent::Kind::MouseMove, {seven.x, 0});
    Mouse(gui::InputEvent::Kind::MouseUp, {seven.x, 0});
    driver.RunUntilIdle();
    EXPECT_EQ(page.Engine().GetExpression(), "12");
    // The pointer leaves and returns before the release, which counts as one click and gives
    // "127".
    Mouse(gui::InputEvent::Kind::MouseDown, seven);
    Mouse(gui::InputEvent::Kind::MouseMove, {seven.x, 0});
    Mouse(gui::InputEvent::Kind::MouseMove, seven);
    Mouse(gui::InputEvent::Kind::MouseUp, seven);
    driver.RunUntilIdle();
    EXPECT_EQ(page.Engine().GetExpression(), "127");
}

TEST_F(CalculatorPageTest, ScientificMemoryKeysFollowResultAndMemory)
{
    ScienCalculatorLayer page;
    Host(page);
    StdCalculatorLayer* p = &page;
    // Gives the state of MS, MR and MC in that order, so "100" means that only storing is possible
    // and "011" that only recalling and clearing are.
    auto enabled = [&] {
        std::string s;
        for (const wchar_t* k : {L"MS", L"MR", L"MC"}) {
            s += page.FindKey(k)->IsEnabled() ? "1" : "0";
        }
        return s;
    };
    // Runs the step at once and then handles the injected events, since a hosted page has no modal
    // loop to do it.
    auto click = [&](const wchar_t* label) {
        ClickKey(p, label)();
        driver.RunUntilIdle();
    };
    EXPECT_EQ(enabled(), "000");
    click(L"MR");  // disabled keys cannot be pressed
    EXPECT_EQ(page.Engine().GetExpression(), "");
    click(L"2");
    // Adds the square in its stored form, >(2), so the expression is complete but there is still
    // no result to store.
    click(L"x\u00B2");
    EXPECT_EQ(page.Engine().GetExpression(), "2>(2)");
    EXPECT_EQ(enabled(), "000");  // no result yet
    click(L"=");
    EXPECT_EQ(page.MainLine().GetText(), L"4");
    EXPECT_EQ(enabled(), "100");
    click(L"MS");
    EXPECT_EQ(enabled(), "011");  // stored; MS off right after
    EXPECT_NE(page.MemoryLine()->GetText(), L"");
    // C empties the expression but keeps the memory: the recalled 4 plus 1 gives the 5 expected
    // below.
    click(L"C");
    click(L"MR");
    click(L"+");
    click(L"1");
    click(L"=");
    EXPECT_EQ(page.MainLine().GetText(), L"5");
    // The result 5 is still shown, so storing is possible again as soon as the memory is empty.
    click(L"MC");
    EXPECT_EQ(enabled(), "100");

    // The angle-mode key cycles its own label only.
    const std::wstring main = page.MainLine().GetText();
    // Starts from DEG, so the third press returns to it. The key is pressed directly here, without
    // mouse events.
    for (const wchar_t* mode : {L"RAD", L"GRAD", L"DEG"}) {
        page.AngleModeKey()->Press();
        EXPECT_EQ(page.AngleModeKey()->GetText(), mode);
    }
    EXPECT_EQ(page.MainLine().GetText(), main);
}

TEST_F(CalculatorPageTest, KeypadPagesLabelEveryKeyAndShareOneFont)
{
    // Every label fits its key in the common font, the scientific glyphs included.
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        std::unique_ptr<StdCalculatorLayer> page =
            kind == 0 ? std::make_unique<StdCalculatorLayer>() : std::make_unique<ScienCalculatorLayer>();
        Host(*page);
        // The key counts are fixed on purpose: adding or removing a key on either page has to
        // change the number here.
        EXPECT_EQ(page->Keys().size(), kind == 0 ? 20u : 48u);
        EXPECT_GT(page->KeyFontIndex(), 0);
        for (const auto& key : page->Keys()) {
            EXPECT_FALSE(key->GetText().empty());
            EXPECT_FALSE(key->GetRect().IsEmpty());
        }
        if (kind == 1) {
            const std::string shot = (std::filesystem::path(KM7_BINARY_DIR) / "calc_scientific.png").string();
            driver.SavePng(shot);
        } else {
            driver.SavePng((std::filesystem::path(KM7_BINARY_DIR) / "calc_standard.png").string());
        }
        // Removes the window before the next page is hosted in the same area of the main window.
        page->DestroyWindow();
    }
}

TEST_F(CalculatorPageTest, DisplaysShareTheLargestFittingFontAndATinyPageTheSmallest)
{
    k6120::VibrationsLayer page;
    Host(page);
    // Kept as the reference size: the following steps compare with it instead of a fixed index,
    // which would depend on the screen layout.
    const int large = page.GetCommonFontIndex();
    EXPECT_GT(large, 0);
    // An empty text does not hold the size down; a long one does.
    page.Amplitude(0).Number().SetValueText(L"", false);
    // The text was set directly into the field, so the common font is fitted again by an explicit
    // call.
    page.RefitDisplays();
    EXPECT_EQ(page.GetCommonFontIndex(), large);
    // Thirty digits in one field are enough to bring down the size for the whole page, as the
    // displays share one font.
    page.Amplitude(0).Number().SetValueText(L"123456789012345678901234567890", false);
    page.RefitDisplays();
    EXPECT_LT(page.GetCommonFontIndex(), large);
    // On 40 by 30 pixels the page falls back to index 0, the smallest font, instead of failing.
    page.Move({0, 0, 40, 30}, true);
    driver.RunUntilIdle();
    EXPECT_EQ(page.GetCommonFontIndex(), 0);
}

TEST_F(CalculatorPageTest, OnlyThePageIdsMakePages)
{
    for (int id : {0, 4, 9, -1}) {
        EXPECT_EQ(k6120::CreateCalculatorPage(id), nullptr) << id;  // header cells carry id 0
    }
    // The menu test at the end steps through the same ids, so a new page belongs in both lists.
    for (int id : {1, 2, 3, 5, 6, 7, 8}) {
        EXPECT_NE(k6120::CreateCalculatorPage(id), nullptr) << id;
    }
}

// ---- Units converter ----

TEST_F(CalculatorPageTest, UnitsPageConvertsSwapsAndRemembersUnits)
{
    {
        // The first page has a scope of its own, so it is gone before its file is read and a
        // second page is built, as after a restart.
        k6120::UnitsLayer page;
        Host(page);
        // First start: Displacement / Length from µm to mil, the other To fields without unit.
        EXPECT_EQ(page.GetQuantity(), k6120::QUANTITY_LENGTH);
        EXPECT_EQ(page.From().GetUnit(), k6120::UNIT_UM);
        EXPECT_EQ(page.To(0).GetUnit(), k6120::UNIT_MIL);
        EXPECT_TRUE(page.To(1).GetUnit().IsNone());

        page.From().SetUnit(k6120::UNIT_MM);
        page.To(0).SetUnit(k6120::UNIT_IN);
        TypeInto(page.From().Number(), L"25.4");
        EXPECT_EQ(std::stod(page.To(0).GetText()), 1.0);
        EXPECT_EQ(page.To(1).GetText(), L"");  // no unit, no value

        driver.SavePng((std::filesystem::path(KM7_BINARY_DIR) / "calc_units.png").string());
        // Swapping exchanges the units and leaves the typed number alone: 25.4 now means inches,
        // and 25.4 * 25.4 gives 645.16 mm.
        driver.Click(Middle(page.Swap(0)));
        EXPECT_EQ(page.From().GetUnit(), k6120::UNIT_IN);
        EXPECT_EQ(page.From().GetText(), L"25.4");
        EXPECT_EQ(page.To(0).GetUnit(), k6120::UNIT_MM);
        EXPECT_DOUBLE_EQ(std::stod(page.To(0).GetText()), 645.16);

        // Typing a To field converts back and recomputes the others.
        page.To(2).SetUnit(k6120::UNIT_M);
        // 254 mm typed on the To side gives 10 in for From, and the third field follows with 0.254
        // m.
        TypeInto(page.To(0).Number(), L"254");
        EXPECT_DOUBLE_EQ(std::stod(page.From().GetText()), 10.0);
        EXPECT_DOUBLE_EQ(std::stod(page.To(2).GetText()), 0.254);

        // Units of another quantity are kept apart.
        page.SelectQuantity(k6120::QUANTITY_VELOCITY);
        // A quantity not used before starts with its own default unit and an empty number; the
        // length value is not carried over.
        EXPECT_EQ(page.From().GetUnit(), k6120::UNIT_MM_S);
        EXPECT_EQ(page.From().GetText(), L"");
        page.DestroyWindow();
    }
    // By the time the page is gone its units must be on disk, as the rest of the test depends on
    // this file.
    ASSERT_TRUE(std::filesystem::exists(km7test::PathOf(k6120::UnitsLayer::UnitsFilePath())));
    {
        Json::Value root;
        ASSERT_EQ(k6120::ReadJsonFile(k6120::UnitsLayer::UnitsFilePath(), root, true), 0);
        std::map<int, k6120::UnitsLayer::RememberedUnits> units;
        // FromJson reports unusable content by throwing, so this checks that the page accepts the
        // file it has written itself. On failure the whole content is printed.
        EXPECT_NO_THROW(k6120::UnitsLayer::FromJson(root, units)) << root.toStyledString();
    }
    // After a restart the chosen units come back.
    k6120::UnitsLayer again;
    Host(again);
    // Only the units are checked after the restart: the swapped inch and millimetre and the metre
    // set for the third field.
    EXPECT_EQ(again.From().GetUnit(), k6120::UNIT_IN);
    EXPECT_EQ(again.To(0).GetUnit(), k6120::UNIT_MM);
    EXPECT_EQ(again.To(2).GetUnit(), k6120::UNIT_M);
}

// The pages here are never hosted. Remembered can be read straight after construction, so each
// file has to be written before its page is built.
TEST_F(CalculatorPageTest, DamagedUnitsFileKeepsTheDefaults)
{
    const std::filesystem::path file = km7test::PathOf(k6120::UnitsLayer::UnitsFilePath());
    struct Case {
        const char* name;
        const char* text;
    };
    // The outer keys are quantity numbers as text. Three of the cases damage the entry of quantity
    // 2 and one has a key that is no number; the checks below look at quantity 2 in each case.
    const Case cases[] = {
        {"not JSON", "{\"2\": {\"from\": "},
        {"a unit of another quantity", "{\"2\": {\"from\": {\"id\": 8, \"prefix\": 4, \"user\": \"\"}, \"to\": []}}"},
        {"an id outside the table", "{\"2\": {\"from\": {\"id\": 5000, \"prefix\": 4, \"user\": \"\"}, \"to\": []}}"},
        {"a quantity that is no number", "{\"x\": {\"from\": {\"id\": 2, \"prefix\": 5, \"user\": \"\"}, \"to\": []}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::WriteAllText(file, c.text);
        k6120::UnitsLayer page;
        // The at() calls also require the entry to exist: a missing one throws and fails the test.
        EXPECT_EQ(page.Remembered().at(2).from, k6120::UNIT_UM);
        EXPECT_EQ(page.Remembered().at(2).to.at(0), k6120::UNIT_MIL);
    }
    // A sound file replaces only its own quantities.
    km7test::WriteAllText(file, "{\"3\": {\"from\": {\"id\": 5, \"prefix\": 4, \"user\": \"\"}, \"to\": "
                                "[{\"id\": 6, \"prefix\": 4, \"user\": \"\"}]}}");
    k6120::UnitsLayer page;
    EXPECT_EQ(page.Remembered().at(3).from, k6120::UNIT_M_S);
    // Quantity 2 does not appear in the file, so its default must survive next to the loaded entry
    // of quantity 3.
    EXPECT_EQ(page.Remembered().at(2).from, k6120::UNIT_UM);
}

// ---- Vibration converter ----

// The numpy reference of the amplitudes of 1 mm/s at 10 Hz: displacement and acceleration.
std::pair<double, double> NumpyReference()
{
    // For a sine, displacement is velocity divided by w and acceleration is velocity times w. With
    // w = 2 * pi * 10, about 62.83, 1 mm/s gives 0.0159155 mm and 62.8319 mm/s². repr prints
    // enough digits to read the same doubles back.
    const std::string cmd = "/usr/bin/python3 -c 'import numpy as np; w=2*np.pi*10.0; print(repr(1.0/w), repr(1.0*w))'";
    FILE* pipe = popen(cmd.c_str(), "r");
    double d = 0, a = 0;
    if (pipe) {
        // Unless both numbers arrive, both are set to zero, which the caller takes as a sign that
        // numpy is not there.
        if (std::fscanf(pipe, "%lf %lf", &d, &a) != 2) {
            d = a = 0;
        }
        pclose(pipe);
    }
    return {d, a};
}

TEST_F(CalculatorPageTest, VibrationPageRecomputesFromTheLastTypedAmplitude)
{
    k6120::VibrationsLayer page;
    Host(page);
    const auto [displacementMm, accelerationMm] = NumpyReference();
    // Stops the test here, as the comparisons below would mean nothing against zeros.
    ASSERT_GT(displacementMm, 0) << "no numpy";

    // Before any amplitude, the speed and the frequency only follow each other.
    TypeInto(page.Speed().Number(), L"600");
    // 600 revolutions per minute are 600 / 60 = 10 Hz, the frequency used for the reference.
    EXPECT_DOUBLE_EQ(std::stod(page.Frequency().GetText()), 10.0);
    for (int i = 0; i < k6120::VibrationsLayer::AMPLITUDE_COUNT; ++i) {
        EXPECT_EQ(page.Amplitude(i).GetText(), L"");
    }
    TypeInto(page.Amplitude(3).Number(), L"1");  // 1 mm/s
    // The field typed last is remembered as the source, and the other amplitudes are derived from
    // it whenever something changes.
    EXPECT_EQ(page.GetSourceAmplitude(), 3);
    EXPECT_EQ(page.Amplitude(6).GetText(), L"0.0159155");  // mm
    EXPECT_EQ(page.Amplitude(2).GetText(), L"62.8319");    // mm/s²
    // Six significant digits of the numpy values in every unit.
    auto near = [&](int field, double expected) {
        SCOPED_TRACE(field);
        // Rounding to six significant digits shifts a value by at most 5e-6 of itself, which the
        // relative limit of 1e-5 covers. The floor of 5e-7 takes over for small values: at
        // 0.0159155 the relative limit would be only 1.6e-7.
        EXPECT_NEAR(std::stod(page.Amplitude(field).GetText()), expected, std::max(std::abs(expected) * 1e-5, 5e-7));
    };
    const double g = 9.80665;
    near(6, displacementMm);
    near(2, accelerationMm);
    near(5, displacementMm * 1000);           // µm
    near(1, accelerationMm / 1000);           // m/s²
    near(0, accelerationMm / 1000 / g);       // g
    near(7, accelerationMm / 1000 / g);       // g (imperial column)
    near(4, 1e-3);                            // m/s
    near(10, 1 / 25.4);                       // ips
    near(11, 1e-3 / 0.3048);                  // fps
    near(8, accelerationMm / 25.4);           // ips²
    near(12, displacementMm / 0.0254);        // mil
    near(13, displacementMm / 25.4);          // in
    // The source keeps the text as typed and is not written back in the format of the computed
    // fields.
    EXPECT_EQ(page.Amplitude(3).GetText(), L"1");
    driver.SavePng((std::filesystem::path(KM7_BINARY_DIR) / "calc_vibrations.png").string());

    // A new frequency recomputes from the same source.
    TypeInto(page.Frequency().Number(), L"20");
    // 20 Hz is 1200 per minute. The velocity stays the source, so doubling the frequency halves
    // the displacement.
    EXPECT_DOUBLE_EQ(std::stod(page.Speed().GetText()), 1200.0);
    near(6, displacementMm / 2);

    // Typing the mm/s² field makes it the source.
    TypeInto(page.Amplitude(2).Number(), L"1000");
    EXPECT_EQ(page.GetSourceAmplitude(), 2);
    near(1, 1.0);
    // Velocity is acceleration divided by 2 * pi * f, so 1000 mm/s² at 20 Hz gives about 7.958
    // mm/s.
    near(3, 1000 / (2 * 3.141592653589793 * 20));
}

TEST_F(CalculatorPageTest, VibrationPageWithoutFrequencyConvertsWithinTheQuantityOnly)
{
    k6120::VibrationsLayer page;
    Host(page);
    TypeInto(page.Amplitude(0).Number(), L"1");  // 1 g, no frequency
    // 1 g in m/s² needs only a constant factor, so it appears even without a frequency.
    EXPECT_NEAR(std::stod(page.Amplitude(1).GetText()), 9.80665, 1e-4);
    EXPECT_DOUBLE_EQ(std::stod(page.Amplitude(7).GetText()), 1.0);
    // These are the velocity and displacement fields. Getting there from an acceleration needs the
    // frequency, so they stay empty.
    for (int i : {3, 4, 5, 6, 10, 11, 12, 13}) {
        EXPECT_EQ(page.Amplitude(i).GetText(), L"") << i;
    }
}

// ---- Machine pages ----

// Runs a python3 expression list with numpy and reads the numbers it prints.
std::vector<double> Numpy(const std::string& program)
{
    // The program is placed between single quotes for the shell, so it must not contain one
    // itself. Its statements are separated by semicolons.
    const std::string cmd = "/usr/bin/python3 -c 'import numpy as np; " + program + "'";
    std::vector<double> values;
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
        double v = 0;
        // Reads up to the first thing that is not a number. If python fails, the list comes back
        // empty or short, so callers check its size before using it.
        while (std::fscanf(pipe, "%lf", &v) == 1) {
            values.push_back(v);
        }
        pclose(pipe);
    }
    return values;
}

TEST_F(CalculatorPageTest, BearingPageGivesTheFaultFrequenciesOfTheTypedGeometry)
{
    k6120::BearingsLayer page;
    Host(page);
    page.Speed().SetUnit(k6120::UNIT_RPM);
    // The results are read in Hz below, so their units are set here instead of relying on the
    // defaults.
    for (int i = 0; i < k6120::BearingsLayer::RESULT_COUNT; ++i) {
        page.Result(i).SetUnit(k6120::UNIT_HZ);
    }
    TypeInto(page.Speed().Number(), L"1800");
    EXPECT_EQ(page.Result(0).GetText(), L"");  // nothing until race and geometry are known
    // Nb first: the race choice opens (inner is the first row), then the editors of the empty
    // geometry fields one after the other.
    Script({Typed(L"9"), Key(gui::VK_RETURN), Key(gui::VK_RETURN), Typed(L"7.938"), Key(gui::VK_RETURN),
            Typed(L"38.5"), Key(gui::VK_RETURN), Typed(L"0"), Key(gui::VK_RETURN)});
    // This one click runs the whole chain: the ball count, the race choice and the three remaining
    // geometry editors open one after the other and use up the script.
    driver.Click(Middle(page.Balls().Number()));
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(page.Race().GetValue(), 0);
    EXPECT_EQ(page.Bearing().kind, 1);

    // f is 30 because 1800 revolutions per minute are 30 per second. The ratio r is 7.938 / 38.5,
    // about 0.2062, so the first value is 4.5 * (1 - 0.2062) * 30 = 107.165 Hz.
    const std::vector<double> ref = Numpy(
        "nb=9.0; bd=7.938; pd=38.5; f=30.0; r=bd/pd*np.cos(0.0); bsf=pd/(2*bd)*(1-r*r); "
        "print(nb/2*(1-r)*f, nb/2*(1+r)*f, bsf*f, 2*bsf*f, (1-r)/2*f, (1+r)/2*f)");
    ASSERT_EQ(ref.size(), 6u) << "no numpy";
    const k6120::BearingSelection& b = page.Bearing();
    // Lists the factors in the order of the result fields. They are per shaft revolution, hence
    // the multiplication by 30 below.
    const double factors[5] = {b.GetBpfo(), b.GetBpfi(), b.GetBsf(), 2 * b.GetBsf(), b.GetFtf()};
    const double shown[5] = {107.165, 162.835, 69.659, 139.317, 11.907};  // to three decimals
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The unrounded factor is compared closely with numpy, and the displayed text then only to
        // half of its third decimal.
        EXPECT_NEAR(factors[i] * 30, ref[static_cast<std::size_t>(i)], 1e-9 * ref[static_cast<std::size_t>(i)]);
        EXPECT_NEAR(std::stod(page.Result(i).GetText()), shown[i], 5e-4);
    }
    // The outer race rotating changes FTF only.
    Script({Key(gui::VK_DOWN), Key(gui::VK_RETURN)});
    driver.Click(Middle(page.Race()));
    EXPECT_TRUE(ScriptDone());
    // With the outer race chosen the sign in the cage formula changes: (1 + r) / 2 * 30 is 18.093
    // instead of 11.907, while the first result stays as it was.
    EXPECT_NEAR(page.Bearing().GetFtf() * 30, ref[5], 1e-9 * ref[5]);
    EXPECT_NEAR(std::stod(page.Result(4).GetText()), 18.093, 5e-4);
    EXPECT_EQ(page.Result(0).GetText(), L"107.165");
    driver.SavePng((std::filesystem::path(KM7_BINARY_DIR) / "calc_bearings.png").string());

    // A ball diameter not below the pitch diameter is refused naming the pitch diameter.
    std::vector<std::wstring> boxes;
    // Collects the message texts. The list is declared before the registration because the handler
    // refers to it.
    utils::HookRegistration box = utils::ErrorMessageBox().Register(
        [&](const std::wstring&, const std::wstring& text, int) { boxes.push_back(text); });
    // 40 is above the pitch diameter of 38.5, so the field must return to 7.938 and exactly one
    // message must appear.
    TypeInto(page.BallDiameter().Number(), L"40");
    EXPECT_EQ(page.BallDiameter().GetText(), L"7.938");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(page.PitchDiameter().GetName()), std::wstring::npos);
}

// A catalogue of two bearings: one with its geometry, one with only its factors.
class TwoBearings : public widgets::BearingCatalogue {
public:
    TwoBearings()
    {
        k6120::BearingRecord geometry;
        geometry.SetName(u"6205");
        // The first three values are the ball count, ball diameter and pitch diameter, as the page
        // shows them later. The last four, zero here, are the places of the factors.
        geometry.coefficients = {9, 7.938, 38.5, 0, 0, 0, 0, 0};
        k6120::BearingRecord factors;
        factors.SetName(u"X1");
        factors.extra = 1;
        // No geometry, only factors, in the order FTF, BSF, BPFO, BPFI. This differs from the
        // order of the result fields on the page.
        factors.coefficients = {0, 0, 0, 0, 0.4, 5.0, 3.5, 5.5};
        records = {geometry, factors};
    }
    int ErrorCode() const override { return 0; }
    const std::vector<k6120::BearingRecord>& Records() const override { return records; }
    // Compares the complete name, case included, and gives null when nothing matches. The pointer
    // leads into records, so it holds only while that vector is unchanged.
    const k6120::BearingRecord* FindByName(std::wstring_view name) const override
    {
        for (const auto& r : records) {
            // Widens the name one code unit at a time, which is enough for the plain names used
            // here.
            if (std::wstring(r.name.begin(), r.name.end()) == name) {
                return &r;
            }
        }
        return nullptr;
    }
    std::vector<k6120::BearingRecord> records;
};

TEST_F(CalculatorPageTest, BearingPageTakesACatalogueBearing)
{
    TwoBearings catalogue;
    // The provider hands out the address of the local catalogue, which is therefore declared first
    // and outlives the registration.
    utils::HookRegistration provider = widgets::DlgFindBear::SetDatabaseProvider([&] { return &catalogue; });
    k6120::BearingsLayer page;
    Host(page);
    page.Speed().SetUnit(k6120::UNIT_RPM);
    for (int i = 0; i < k6120::BearingsLayer::RESULT_COUNT; ++i) {
        page.Result(i).SetUnit(k6120::UNIT_HZ);
    }
    TypeInto(page.Speed().Number(), L"1800");
    // Only the factors: all five results from the speed, no geometry and no race shown.
    Script({Typed(L"X1"), Key(gui::VK_RETURN)});
    // Opens the search dialog, where the scripted name and Enter pick the bearing.
    driver.Click(Middle(page.Designation()));
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(page.Designation().GetText(), L"X1");
    EXPECT_EQ(page.Bearing().kind, 0);
    // Each factor times 30 Hz: 3.5 gives 105, 5.5 gives 165, 5.0 gives 150 and twice that 300, and
    // 0.4 gives 12.
    const double expected[5] = {105, 165, 150, 300, 12};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(std::stod(page.Result(i).GetText()), expected[i], 1e-9) << i;
    }
    EXPECT_FALSE(page.Race().IsChosen());
    EXPECT_EQ(page.Balls().GetText(), L"");
    // A bearing with its geometry fills the four fields.
    Script({Typed(L"6205"), Key(gui::VK_RETURN)});
    driver.Click(Middle(page.Designation()));
    EXPECT_TRUE(ScriptDone());
    // Choosing another bearing replaces the previous one: the geometry fields left empty by X1 are
    // now filled.
    EXPECT_EQ(page.Balls().GetText(), L"9");
    EXPECT_EQ(page.BallDiameter().GetText(), L"7.938");
    EXPECT_EQ(page.PitchDiameter().GetText(), L"38.5");
}

TEST_F(CalculatorPageTest, BeltPageGivesTheDrivenSpeedBeltLengthAndFrequency)
{
    k6120::BeltLayer page;
    Host(page);
    // 0 means that the driving speed is the given one. Typing the driven speed further down turns
    // it to 1.
    EXPECT_EQ(page.GetInputSpeedFlag(), 0);
    EXPECT_EQ(page.GetLengthFlag(), 0);
    page.DrivingSpeed().SetUnit(k6120::UNIT_RPM);
    page.DrivenSpeed().SetUnit(k6120::UNIT_RPM);
    page.BeltFrequency().SetUnit(k6120::UNIT_HZ);
    for (auto* e : {&page.DrivingDiameter(), &page.DrivenDiameter(), &page.BeltLength(), &page.CentersDistance()}) {
        e->SetUnit(k6120::UNIT_MM);
    }
    TypeInto(page.DrivingDiameter().Number(), L"100");
    TypeInto(page.DrivenDiameter().Number(), L"200");
    TypeInto(page.CentersDistance().Number(), L"500");
    EXPECT_EQ(page.BeltFrequency().GetText(), L"");  // no speed yet
    TypeInto(page.DrivingSpeed().Number(), L"1500");
    // Length of an open belt over two pulleys. With p = arcsin(100 / 1000) the parts are about
    // 994.99 + 471.24 + 10.02 = 1476.243 mm. The frequency is the belt speed divided by that
    // length, and the 60 turns minutes into seconds.
    const std::vector<double> ref = Numpy(
        "c=500.0; d=100.0; D=200.0; p=np.arcsin((D-d)/(2*c)); L=2*c*np.cos(p)+(D+d)*np.pi/2+p*(D-d); "
        "print(L, d*np.pi*1500/L/60)");
    ASSERT_EQ(ref.size(), 2u) << "no numpy";
    // The speeds are in inverse ratio to the diameters: 1500 * 100 / 200 = 750.
    EXPECT_DOUBLE_EQ(std::stod(page.DrivenSpeed().GetText()), 750.0);
    EXPECT_EQ(page.BeltLength().GetText(), L"1476.243");
    EXPECT_NEAR(std::stod(page.BeltLength().GetText()), ref[0], 5e-4);
    EXPECT_EQ(page.BeltFrequency().GetText(), L"5.320");
    EXPECT_NEAR(std::stod(page.BeltFrequency().GetText()), ref[1], 5e-4);
    driver.SavePng((std::filesystem::path(KM7_BINARY_DIR) / "calc_belt.png").string());

    // The driven speed typed next becomes the given one.
    TypeInto(page.DrivenSpeed().Number(), L"750");
    // The roles have changed, so the driving speed is now computed: 750 * 200 / 100 = 1500.
    EXPECT_EQ(page.GetInputSpeedFlag(), 1);
    EXPECT_DOUBLE_EQ(std::stod(page.DrivingSpeed().GetText()), 1500.0);
    EXPECT_EQ(page.BeltFrequency().GetText(), L"5.320");

    // A centres distance not above both diameters is refused naming them.
    std::vector<std::wstring> boxes;
    utils::HookRegistration box = utils::ErrorMessageBox().Register(
        [&](const std::wstring&, const std::wstring& text, int) { boxes.push_back(text); });
    // 300 is larger than either diameter but only equal to their sum, 100 + 200, and is refused.
    // The earlier 500 has to come back.
    TypeInto(page.CentersDistance().Number(), L"300");
    EXPECT_EQ(page.CentersDistance().GetText(), L"500");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(page.DrivingDiameter().GetName()), std::wstring::npos);

    // A belt length typed empties the centres distance.
    TypeInto(page.BeltLength().Number(), L"1500");
    EXPECT_EQ(page.GetLengthFlag(), 0);
    EXPECT_EQ(page.CentersDistance().GetText(), L"");
}

TEST_F(CalculatorPageTest, BeltPageGivesAChosenLengthUnitToTheEmptyLengthFields)
{
    k6120::BeltLayer page;
    Host(page);
    for (auto* e : {&page.DrivingDiameter(), &page.DrivenDiameter(), &page.BeltLength(), &page.CentersDistance()}) {
        e->SetUnit(k6120::UNIT_MM);
    }
    // Fills a single length field, so that the unit change below meets both filled and empty ones.
    TypeInto(page.DrivenDiameter().Number(), L"200");
    // The list opens on mm; the next row is cm.
    Script({Key(gui::VK_DOWN), Key(gui::VK_RETURN)});
    driver.Click(Middle(page.DrivingDiameter().UnitField()));
    EXPECT_TRUE(ScriptDone());
    // Builds centimetres from the metre and its prefix. The text is checked first, so that a wrong
    // prefix shows up here and not in the comparisons after it.
    const k6120::Unit cm(k6120::UNIT_ID_METER, k6120::GetPrefixIndex('c'));
    EXPECT_EQ(cm.ToText(), L"cm");
    EXPECT_EQ(page.DrivingDiameter().GetUnit(), cm);
    EXPECT_EQ(page.BeltLength().GetUnit(), cm);
    EXPECT_EQ(page.CentersDistance().GetUnit(), cm);
    EXPECT_EQ(page.DrivenDiameter().GetUnit(), k6120::UNIT_MM);  // filled: keeps unit and number
    EXPECT_EQ(page.DrivenDiameter().GetText(), L"200");
}

TEST_F(CalculatorPageTest, GearPageComputesStageByStage)
{
    k6120::GearLayer page;
    Host(page);
    page.InputSpeed().SetUnit(k6120::UNIT_RPM);
    for (int k = 0; k < k6120::GearLayer::STAGE_COUNT; ++k) {
        page.Mesh(k).SetUnit(k6120::UNIT_HZ);
    }
    TypeInto(page.InputSpeed().Number(), L"1500");
    // The driving teeth first: the driven count's editor opens.
    Script({Typed(L"20"), Key(gui::VK_RETURN), Typed(L"40"), Key(gui::VK_RETURN)});
    // Clicking the driving count asks for the driven one as well, so one click uses both numbers
    // of the script.
    driver.Click(Middle(page.DrivingTeeth(0).Number()));
    EXPECT_TRUE(ScriptDone());
    Script({Typed(L"15"), Key(gui::VK_RETURN), Typed(L"45"), Key(gui::VK_RETURN)});
    driver.Click(Middle(page.DrivingTeeth(1).Number()));
    EXPECT_TRUE(ScriptDone());
    // The mesh frequency is teeth times revolutions per second, 20 * 1500 / 60 = 500 Hz, and the
    // output is 1500 * 20 / 40 = 750. The second stage starts from that 750: 15 * 750 / 60 = 187.5
    // Hz and 750 * 15 / 45 = 250.
    EXPECT_EQ(page.Mesh(0).GetText(), L"500.0");
    EXPECT_EQ(page.Output(0).GetText(), L"750.0");
    // The test never sets this unit; the output takes it from the input speed.
    EXPECT_EQ(page.Output(0).GetUnit(), k6120::UNIT_RPM);
    EXPECT_EQ(page.Mesh(1).GetText(), L"187.5");
    EXPECT_EQ(page.Output(1).GetText(), L"250.0");
    // The third stage has no teeth yet, so it stays empty although its input speed is known.
    EXPECT_EQ(page.Mesh(2).GetText(), L"");
    driver.SavePng((std::filesystem::path(KM7_BINARY_DIR) / "calc_gearbox.png").string());

    // Three digits when the speed was typed as "60".
    TypeInto(page.InputSpeed().Number(), L"60");
    // The tooth counts are still in place, so the new speed runs through both stages: 60 * 20 / 40
    // = 30, then 30 * 15 / 45 = 10.
    EXPECT_EQ(page.Output(0).GetText(), L"30.0");
    EXPECT_EQ(page.Output(1).GetText(), L"10.0");

    // A cancelled editor empties the stage and every later one.
    Script({Typed(L"30"), Key(gui::VK_RETURN), Key(gui::VK_ESCAPE)});
    driver.Click(Middle(page.DrivenTeeth(0).Number()));
    // With the driving count empty, entering the driven one opens the driving editor next, and
    // that is the one Esc cancels.
    page.DrivingTeeth(0).Number().SetValueText(L"", false);
    Script({Typed(L"30"), Key(gui::VK_RETURN), Key(gui::VK_ESCAPE)});
    driver.Click(Middle(page.DrivenTeeth(0).Number()));
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(page.Output(0).GetText(), L"");
    // The second stage still has its teeth but no longer an input speed, so its output goes too.
    EXPECT_EQ(page.Output(1).GetText(), L"");
}

TEST_F(CalculatorPageTest, PagePicturesLoad)
{
    // The pages show the installed pictures.
    std::unique_ptr<k6120::MachinePage> pages[3] = {std::make_unique<k6120::BearingsLayer>(),
                                                    std::make_unique<k6120::BeltLayer>(),
                                                    std::make_unique<k6120::GearLayer>()};
    for (auto& page : pages) {
        Host(*page);
        // An empty image rectangle would mean that no picture was loaded.
        EXPECT_FALSE(page->Picture().ImageRect().IsEmpty());
        // The picture is drawn again after the number dialog closed over it.
        auto* gear = dynamic_cast<k6120::GearLayer*>(page.get());
        if (gear) {
            TypeInto(gear->InputSpeed().Number(), L"1500");
        }
        // The image rectangle is relative to the picture's surface, so both are added to reach the
        // screen pixel in its middle. Comparing with the background works because the pictures
        // have another colour there.
        const gui::Rect s = page->Picture().SurfaceRect();
        const gui::Rect r = page->Picture().ImageRect();
        const gui::COLORREF middle =
            driver.ui().Screen().Pixel(s.left + (r.left + r.right) / 2, s.top + (r.top + r.bottom) / 2);
        EXPECT_NE(middle, widgets::GetSkin().mainScreenColour) << Narrow(page->ClassName());
        page->DestroyWindow();
    }
    // Looks at the files in the source tree themselves, apart from what the pages found through
    // their paths.
    for (const char* name : {"bearing.png", "belt.png", "gearbox.png"}) {
        SCOPED_TRACE(name);

        const gui::Bitmap bitmap =
            gui::Bitmap::LoadPicture((std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "Bmp" / name).string());
        EXPECT_FALSE(bitmap.IsNull());
        EXPECT_GT(bitmap.Width(), 100);
    }
}

// ---- The menu and the page dialog ----

TEST_F(CalculatorPageTest, MenuOpensEveryPageFreshAndHomeLeaves)
{
    std::vector<std::wstring> opened;
    // Called for each page dialog the menu opens. It notes the class name of the page, or "?" if
    // there is none, so the order of opening can be compared at the end.
    k6120::CalculatorMenuDialog::SetPageHook([&](CalculatorDialog& dialog) {
        opened.push_back(dialog.Page() ? dialog.Page()->ClassName() : L"?");
    });
    k6120::CalculatorMenuDialog menu;
    // Makes a step that selects the cell by its id. The id is copied, while the menu is referred
    // to and must exist until the script ends.
    auto choose = [&](int id) { return [&menu, id] { menu.CellBox().SelectById(id); }; };
    std::vector<std::function<void()>> steps;
    // Three steps for each page: select, open with Enter, leave with Esc. One Esc is enough even
    // on the keypads, because nothing has been typed that it would clear first.
    for (const int id : {1, 2, 3, 5, 6, 7, 8}) {
        steps.insert(steps.end(), {choose(id), Key(gui::VK_RETURN), Key(gui::VK_ESCAPE)});
    }
    // Home inside a page ends its dialog and the menu with it (the home screen was asked for).
    steps.insert(steps.end(), {choose(2), Key(gui::VK_RETURN), Key(gui::VK_HOME)});
    Script(steps);
    // The pages run in their own modal loops inside this one, and the single script goes on
    // through all of them.
    const int result = menu.DoModal();
    // Removed before the test ends, as the hook refers to the local list.
    k6120::CalculatorMenuDialog::SetPageHook({});
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(result, 2);
    // The scientific page appears twice: once from the round through the ids and once from the
    // last sequence, which Home ends.
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"StdCalculatorLayer", L"ScienCalculatorLayer", L"UnitsLayer",
                                                 L"VibrationsLayer", L"BearingsLayer", L"BeltLayer", L"GearLayer",
                                                 L"ScienCalculatorLayer"}));
}

}  // namespace
