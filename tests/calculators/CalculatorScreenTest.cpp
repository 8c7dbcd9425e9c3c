// The calculator pages as a user meets them: opened from the calculator menu, driven by the keys
// alone (arrows to a field, Enter to open it, digits typed into its editor, Enter), and judged by
// the picture on the screen against values computed here from the textbook formulas.

#include "calculators/CalculatorDialog.hpp"
#include "calculators/MachinePages.hpp"
#include "calculators/StdCalculatorLayer.hpp"
#include "calculators/UnitsLayer.hpp"
#include "calculators/VibrationsLayer.hpp"

#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/DialogFixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using k6120::CalculatorDialog;
using k6120::CalculatorLayer;
using k6120::CalculatorMenuDialog;
using Step = std::function<void()>;

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (const wchar_t c : text) {
        out += c < 128 ? static_cast<char>(c) : '?';
    }
    return out;
}

class CalculatorScreenTest : public dialogtest::DialogFixture {
protected:
    CalculatorScreenTest() : DialogFixture(2) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        // A header above the screen area, as in the desktop window: the menu reaches into it
        // (from y = 2), the pages do not.
        widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
        metrics.contentArea.top = 64;
        metrics.contentHeight = metrics.contentArea.bottom - metrics.contentArea.top;
        ResetPathsForTest();
        ASSERT_TRUE(InitPaths(m_dir.Wide()));
        CalculatorMenuDialog::SetPageHook([this](CalculatorDialog& dialog) { m_page = dialog.Page(); });
    }
    void TearDown() override
    {
        CalculatorMenuDialog::SetPageHook({});
        ResetPathsForTest();
        DialogFixture::TearDown();
    }

    // Runs the menu: the page of the id is chosen and opened with Enter, then the steps run in
    // it; Esc leaves the page (the menu shows again), Esc the menu.
    void RunPage(int id, std::vector<Step> steps)
    {
        CalculatorMenuDialog menu;
        m_menu = &menu;
        const gui::Bitmap strip = driver.Snapshot(AbovePage());
        std::vector<Step> all{[&menu, id] { menu.CellBox().SelectById(id); }, Key(gui::VK_RETURN), [&, strip] {
                                  // The page covers the menu, which reaches higher than the page.
                                  EXPECT_FALSE(menu.IsVisible());
                                  EXPECT_EQ(gui::test::DifferingPixels(strip, driver.Snapshot(AbovePage())), 0);
                              }};
        all.insert(all.end(), steps.begin(), steps.end());
        all.insert(all.end(), {Key(gui::VK_ESCAPE), [&] {
                                   EXPECT_TRUE(menu.IsInLoop() && menu.IsVisible());
                                   EXPECT_GT(gui::test::DifferingPixels(strip, driver.Snapshot(AbovePage())), 0);
                               },
                               Key(gui::VK_ESCAPE)});
        Script(all);
        menu.DoModal();
        m_menu = nullptr;
        EXPECT_TRUE(ScriptDone());
    }
    template <class Page>
    Page& The() const
    {
        auto* page = dynamic_cast<Page*>(m_page);
        if (!page) {
            throw std::runtime_error("not the page expected");
        }
        return *page;
    }

    // Each character as a key with its text, as the keyboard types into the number editor.
    Step Typed(std::wstring text)
    {
        return [this, text] {
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                e.vk = c == L'.' ? 0xBE : static_cast<int>(c);
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }
    // Enter opens the highlighted field, the text is typed, Enter confirms.
    std::vector<Step> Enter(std::wstring text) { return {Key(gui::VK_RETURN), Typed(std::move(text)), Key(gui::VK_RETURN)}; }
    // The highlighted field is the display of the step's choosing.
    Step ExpectFocus(std::function<smart::Display&()> field, const char* name)
    {
        return [this, field, name] {
            EXPECT_EQ(m_page->KeyFocus(), &field()) << "the keys are not on " << name;
        };
    }

    // What the display shows: its background and the text in its font and alignment on one line,
    // pixel for pixel over its content rectangle; with a chevron, only up to the end of the text.
    ::testing::AssertionResult Shows(const smart::Display& d, const std::wstring& text, bool chevron = false)
    {
        const gui::Bitmap& screen = driver.ui().Screen();
        const smart::Display::Colors& c = d.GetColors();
        const gui::Rect client = d.ClientRect();
        gui::Rect content = d.GetContentRect();
        gui::Bitmap want = gui::Bitmap::Create(client.Width(), client.Height());
        {
            gui::MemoryDc dc(want);
            dc.FillSolid(client, d.IsHighlighted() ? c.pressedBackground : c.background);
            const gui::Font old = dc.Select(*c.font);
            dc.SetTextColor(c.textColor);
            dc.SetBkMode(gui::TRANSPARENT);
            gui::Rect box = content;
            dc.DrawText(text, box, static_cast<gui::UINT>(c.alignment) | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
            if (chevron) {
                content.right = std::min(content.right, content.left + dc.TextExtent(text).cx + 1);
            }
            dc.Select(old);
        }
        const gui::Rect s = d.SurfaceRect();
        int differing = 0;
        gui::Point first{-1, -1};
        for (int y = content.top; y < content.bottom; ++y) {
            for (int x = content.left; x < content.right; ++x) {
                if (screen.Pixel(s.left + x, s.top + y) != want.Pixel(x, y)) {
                    if (differing++ == 0) {
                        first = {x, y};
                    }
                }
            }
        }
        if (differing == 0) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << differing << " pixels differ from \"" << Narrow(text) << "\" (the field holds \""
                                             << Narrow(d.GetText()) << "\"), the first at " << first.x << "," << first.y;
    }
    template <class T>
    ::testing::AssertionResult ShowsValue(smart::ValueEntry<T>& entry, const std::wstring& number, const std::wstring& unit)
    {
        if (auto r = Shows(entry.Number(), number); !r) {
            return r;
        }
        return Shows(entry.UnitField(), unit, entry.UnitField().HasChevron());
    }
    // The texts drawn where the page shows them, each in a display of the page holding it.
    ::testing::AssertionResult ShowsTexts(std::initializer_list<const wchar_t*> texts)
    {
        for (const wchar_t* text : texts) {
            const smart::Display* found = nullptr;
            for (gui::Window* child : m_page->Children()) {
                auto* d = dynamic_cast<const smart::Display*>(child);
                if (d && d->GetText() == text) {
                    found = d;
                    break;
                }
            }
            if (!found) {
                return ::testing::AssertionFailure() << "no display holds \"" << Narrow(text) << "\"";
            }
            if (auto r = Shows(*found, text); !r) {
                return r;
            }
        }
        return ::testing::AssertionSuccess();
    }
    // A picture is there: many colours in its box.
    int Colours(const smart::ImageBox& box)
    {
        const gui::Rect s = box.SurfaceRect();
        const gui::Rect r = box.ImageRect();
        std::vector<gui::COLORREF> seen;
        for (int y = r.top; y < r.bottom; y += 2) {
            for (int x = r.left; x < r.right; x += 2) {
                const gui::COLORREF p = driver.ui().Screen().Pixel(s.left + x, s.top + y);
                if (std::find(seen.begin(), seen.end(), p) == seen.end()) {
                    seen.push_back(p);
                }
            }
        }
        return static_cast<int>(seen.size());
    }
    // The strip of the screen above the page, where the menu reaches higher than the page.
    gui::Rect AbovePage() const
    {
        const gui::Rect area = widgets::GetGuiMetrics().contentArea;
        return {area.left, 0, area.right, area.top};
    }

    km7test::TempDir m_dir;
    CalculatorLayer* m_page = nullptr;
    CalculatorMenuDialog* m_menu = nullptr;
};

// ---- Keys on the form pages ----

TEST(CalculatorFormKeysTest, ArrowsGoToTheNearestFieldThatWay)
{
    using k6120::FocusDirection;
    // A form of two columns: the speed with its unit and the designation on one row, the race and
    // the number of balls below the speed, a result at the right of the balls.
    const std::vector<gui::Rect> form{
        {10, 10, 100, 30},   // 0 speed
        {100, 10, 140, 30},  // 1 its unit
        {200, 10, 300, 30},  // 2 designation
        {10, 60, 100, 80},   // 3 race
        {10, 100, 100, 120}, // 4 balls
        {250, 100, 300, 120} // 5 a result
    };
    struct Case {
        const char* name;
        int from;
        FocusDirection direction;
        int to;
    };
    const Case cases[] = {
        {"down to the field below", 0, FocusDirection::DOWN, 3},
        {"down from the unit beside it", 1, FocusDirection::DOWN, 3},
        {"down in the right column, not across", 2, FocusDirection::DOWN, 5},
        {"up to the nearer of two on the row above", 3, FocusDirection::UP, 0},
        {"right along the row", 0, FocusDirection::RIGHT, 1},
        {"right past the gap", 1, FocusDirection::RIGHT, 2},
        {"left along the row", 5, FocusDirection::LEFT, 4},
        {"nothing further right", 2, FocusDirection::RIGHT, -1},
        {"nothing above the top row", 0, FocusDirection::UP, -1},
        {"no field to start from", 6, FocusDirection::DOWN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(k6120::NearestInDirection(form, c.from, c.direction), c.to);
    }
}

// ---- Bearing page ----

TEST_F(CalculatorScreenTest, BearingPageTypedByKeysShowsTheTextbookFaultFrequencies)
{
    using k6120::BearingsLayer;
    const double n = 9, bd = 7.938, pd = 38.5, angle = 0, f = 1800.0 / 60;
    const double r = bd / pd * std::cos(angle);
    const double bpfo = n / 2 * (1 - r) * f, bpfi = n / 2 * (1 + r) * f;
    const double bsf = pd / (2 * bd) * (1 - r * r) * f;
    const double ftfInner = (1 - r) / 2 * f, ftfOuter = (1 + r) / 2 * f;
    std::wstring shown[5];

    std::vector<Step> steps{
        [&] {
            BearingsLayer& page = The<BearingsLayer>();
            EXPECT_TRUE(ShowsTexts({L"Bearings Calculator", L"Speed", L"Designation (if is available)", L"Rotating Race",
                                    L"Number of balls (Nb)", L"Ball diameter (Bd)", L"Pitch diameter (Pd)",
                                    L"Contact angle (\u03C6)", L"BPFO", L"BPFI", L"BSF", L"BSF2", L"FTF"}));
            EXPECT_TRUE(ShowsValue(page.Result(0), L"", L"Hz"));
            EXPECT_TRUE(ShowsValue(page.ContactAngle(), L"", L"\u00B0"));
            EXPECT_GT(Colours(page.Picture()), 20);
        },
        ExpectFocus([&]() -> smart::Display& { return The<BearingsLayer>().Speed().Number(); }, "the speed")};
    auto add = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
    add(Enter(L"1800"));
    // The speed's unit: RPM is the row above Hz.
    add({Key(gui::VK_RIGHT), Key(gui::VK_RETURN), Key(gui::VK_UP), Key(gui::VK_RETURN)});
    // The rotating race (inner, the first row), then the number of balls: the editors of the
    // three empty geometry fields follow one after the other.
    add({Key(gui::VK_DOWN), ExpectFocus([&]() -> smart::Display& { return The<BearingsLayer>().Race(); }, "the race"),
         Key(gui::VK_RETURN), Key(gui::VK_RETURN), Key(gui::VK_DOWN)});
    add(Enter(L"9"));
    add({Typed(L"7.938"), Key(gui::VK_RETURN), Typed(L"38.5"), Key(gui::VK_RETURN), Typed(L"0"), Key(gui::VK_RETURN)});
    steps.push_back([&] {
        BearingsLayer& page = The<BearingsLayer>();
        EXPECT_TRUE(ShowsValue(page.Speed(), L"1800", L"RPM"));
        EXPECT_TRUE(Shows(page.Race(), L"inner", true));
        EXPECT_TRUE(ShowsValue(page.BallDiameter(), L"7.938", L""));
        const double want[5] = {bpfo, bpfi, bsf, 2 * bsf, ftfInner};
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            shown[i] = page.Result(i).GetText();
            // Six digits, the last one rounded.
            EXPECT_NEAR(std::stod(shown[i]), want[i], 5e-6 * want[i]) << Narrow(shown[i]);
            EXPECT_TRUE(ShowsValue(page.Result(i), shown[i], L"Hz"));
        }
        EXPECT_EQ(shown[0], L"107.165");
        EXPECT_EQ(shown[1], L"162.835");
        EXPECT_EQ(shown[3], L"139.317");
    });
    // The outer race rotating: only FTF changes.
    add({Key(gui::VK_UP), ExpectFocus([&]() -> smart::Display& { return The<BearingsLayer>().Race(); }, "the race"),
         Key(gui::VK_RETURN), Key(gui::VK_DOWN), Key(gui::VK_RETURN)});
    steps.push_back([&] {
        BearingsLayer& page = The<BearingsLayer>();
        EXPECT_TRUE(Shows(page.Race(), L"outer", true));
        EXPECT_NEAR(std::stod(page.Result(4).GetText()), ftfOuter, 5e-6 * ftfOuter);
        EXPECT_TRUE(ShowsValue(page.Result(4), page.Result(4).GetText(), L"Hz"));
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(ShowsValue(page.Result(i), shown[i], L"Hz")) << i;
        }
        driver.SavePng((std::filesystem::path(KM7_BINARY_DIR) / "calc_screen_bearings.png").string());
    });
    RunPage(k6120::CALC_BEARINGS, steps);
}

}  // namespace

namespace {

// ---- Belt and gearbox pages ----

TEST_F(CalculatorScreenTest, BeltPageTypedByKeysShowsTheTextbookSpeedLengthAndFrequency)
{
    using k6120::BeltLayer;
    const double n = 1500, d = 100, D = 200, C = 500;
    const double phi = std::asin((D - d) / (2 * C));
    const double length = 2 * C * std::cos(phi) + std::numbers::pi / 2 * (D + d) + phi * (D - d);
    const double beltHz = std::numbers::pi * d * (n / 60) / length;
    auto focus = [&](smart::Display& (*field)(BeltLayer&), const char* name) {
        return ExpectFocus([this, field]() -> smart::Display& { return field(The<BeltLayer>()); }, name);
    };
    std::vector<Step> steps{[&] {
        BeltLayer& page = The<BeltLayer>();
        EXPECT_TRUE(ShowsTexts({L"Belt Frequency Calculator", L"Driving sheave speed", L"Driven sheave speed",
                                L"Driving sheave diameter", L"Driven sheave diameter", L"Belt length",
                                L"Sheave centers distance", L"Belt frequency", L"or"}));
        EXPECT_TRUE(ShowsValue(page.BeltFrequency(), L"", L"Hz"));
        EXPECT_GT(Colours(page.Picture()), 20);
    }};
    auto add = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
    add({focus([](BeltLayer& p) -> smart::Display& { return p.DrivingSpeed().Number(); }, "the driving speed")});
    add(Enter(L"1500"));
    // RPM, the row above Hz; the empty driven speed takes it as well.
    add({Key(gui::VK_RIGHT), Key(gui::VK_RETURN), Key(gui::VK_UP), Key(gui::VK_RETURN), Key(gui::VK_DOWN),
         focus([](BeltLayer& p) -> smart::Display& { return p.DrivingDiameter().Number(); }, "the driving diameter")});
    add(Enter(L"100"));
    add({Key(gui::VK_RIGHT), Key(gui::VK_RIGHT),
         focus([](BeltLayer& p) -> smart::Display& { return p.DrivenDiameter().Number(); }, "the driven diameter")});
    add(Enter(L"200"));
    add({Key(gui::VK_DOWN), Key(gui::VK_DOWN), Key(gui::VK_LEFT),
         focus([](BeltLayer& p) -> smart::Display& { return p.CentersDistance().Number(); }, "the centres distance")});
    add(Enter(L"500"));
    steps.push_back([&] {
        BeltLayer& page = The<BeltLayer>();
        EXPECT_TRUE(ShowsValue(page.DrivingSpeed(), L"1500", L"RPM"));
        EXPECT_TRUE(ShowsValue(page.DrivingDiameter(), L"100", L"mm"));
        EXPECT_TRUE(ShowsValue(page.CentersDistance(), L"500", L"mm"));
        const std::wstring driven = page.DrivenSpeed().GetText();
        EXPECT_NEAR(std::stod(driven), n * d / D, 1e-9) << Narrow(driven);
        EXPECT_TRUE(ShowsValue(page.DrivenSpeed(), driven, L"RPM"));
        EXPECT_TRUE(ShowsValue(page.BeltLength(), L"1476.243", L"mm"));
        EXPECT_NEAR(1476.243, length, 5e-4);
        EXPECT_TRUE(ShowsValue(page.BeltFrequency(), L"5.320", L"Hz"));
        EXPECT_NEAR(5.320, beltHz, 5e-4);
        // The dialogs that closed over the page left it whole.
        EXPECT_TRUE(ShowsTexts({L"Belt Frequency Calculator", L"Driven sheave diameter", L"Belt frequency"}));
        EXPECT_GT(Colours(page.Picture()), 20);
        driver.SavePng((std::filesystem::path(KM7_BINARY_DIR) / "calc_screen_belt.png").string());
    });
    RunPage(k6120::CALC_BELT, steps);
}

TEST_F(CalculatorScreenTest, GearboxPageTypedByKeysShowsMeshFrequenciesAndOutputSpeeds)
{
    using k6120::GearLayer;
    const double n = 1500;
    const int teeth[2][2] = {{20, 40}, {15, 45}};
    double speed = n;
    double mesh[2], output[2];
    for (int k = 0; k < 2; ++k) {
        mesh[k] = teeth[k][0] * speed / 60;  // teeth per revolution times revolutions per second
        output[k] = speed * teeth[k][0] / teeth[k][1];
        speed = output[k];
    }
    std::vector<Step> steps{[&] {
        GearLayer& page = The<GearLayer>();
        EXPECT_TRUE(ShowsTexts({L"Gearbox Calculator", L"Speed", L"Number of teeth", L"Gearmesh frequency",
                                L"Output speed", L"Stage 1", L"Stage 4", L"/"}));
        EXPECT_TRUE(ShowsValue(page.Mesh(0), L"", L"Hz"));
        EXPECT_GT(Colours(page.Picture()), 20);
    }};
    auto add = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
    add(Enter(L"1500"));
    add({Key(gui::VK_RIGHT), Key(gui::VK_RETURN), Key(gui::VK_UP), Key(gui::VK_RETURN)});
    // Down to stage 1: the driven gear's count, then the editor of the empty driving count opens.
    for (int k = 0; k < 2; ++k) {
        add({Key(gui::VK_DOWN), ExpectFocus([this, k]() -> smart::Display& { return The<GearLayer>().DrivenTeeth(k).Number(); },
                                            "a driven gear")});
        add(Enter(std::to_wstring(teeth[k][1])));
        add({Typed(std::to_wstring(teeth[k][0])), Key(gui::VK_RETURN)});
    }
    steps.push_back([&] {
        GearLayer& page = The<GearLayer>();
        EXPECT_TRUE(ShowsValue(page.InputSpeed(), L"1500", L"RPM"));
        const wchar_t* shownMesh[2] = {L"500.0", L"187.5"};
        const wchar_t* shownOutput[2] = {L"750.0", L"250.0"};
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(Shows(page.DrivingTeeth(k).Number(), std::to_wstring(teeth[k][0])));
            EXPECT_TRUE(Shows(page.DrivenTeeth(k).Number(), std::to_wstring(teeth[k][1])));
            EXPECT_NEAR(std::stod(shownMesh[k]), mesh[k], 1e-9);
            EXPECT_NEAR(std::stod(shownOutput[k]), output[k], 1e-9);
            EXPECT_TRUE(ShowsValue(page.Mesh(k), shownMesh[k], L"Hz"));
            EXPECT_TRUE(ShowsValue(page.Output(k), shownOutput[k], L"RPM"));
        }
        EXPECT_TRUE(ShowsValue(page.Mesh(2), L"", L"Hz"));
        EXPECT_TRUE(ShowsTexts({L"Gearbox Calculator", L"Stage 2"}));
        driver.SavePng((std::filesystem::path(KM7_BINARY_DIR) / "calc_screen_gearbox.png").string());
    });
    RunPage(k6120::CALC_GEARBOX, steps);
}

// ---- Converters ----

TEST_F(CalculatorScreenTest, UnitsPageTypedByKeysShowsTheConversionAndTheSwap)
{
    using k6120::UnitsLayer;
    std::vector<Step> steps{[&] {
        UnitsLayer& page = The<UnitsLayer>();
        EXPECT_TRUE(ShowsTexts({L"Units Converter", L"From", L"To", L"\u21C4"}));
        EXPECT_TRUE(Shows(page.QuantityChoice(), L"Displacement / Length", true));
        EXPECT_TRUE(ShowsValue(page.From(), L"", L"\u00B5m"));
        EXPECT_TRUE(ShowsValue(page.To(0), L"", L"mil"));
    },
                            Key(gui::VK_DOWN),
                            ExpectFocus([this]() -> smart::Display& { return The<UnitsLayer>().From().Number(); }, "From")};
    auto add = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
    add(Enter(L"25.4"));
    steps.push_back([&] {
        UnitsLayer& page = The<UnitsLayer>();
        EXPECT_TRUE(ShowsValue(page.From(), L"25.4", L"\u00B5m"));
        // A mil is a thousandth of an inch, 25.4 micrometres.
        EXPECT_DOUBLE_EQ(std::stod(page.To(0).GetText()), 1.0);
        EXPECT_TRUE(ShowsValue(page.To(0), page.To(0).GetText(), L"mil"));
        EXPECT_TRUE(ShowsValue(page.To(1), L"", L""));
    });
    // The swap beside: the units change places, the number stays; 25.4 mil are 645.16 micrometres.
    add({Key(gui::VK_RIGHT), Key(gui::VK_RIGHT),
         ExpectFocus([this]() -> smart::Display& { return The<UnitsLayer>().Swap(0); }, "the first swap"),
         Key(gui::VK_RETURN), [&] {
             UnitsLayer& page = The<UnitsLayer>();
             EXPECT_TRUE(ShowsValue(page.From(), L"25.4", L"mil"));
             EXPECT_NEAR(std::stod(page.To(0).GetText()), 25.4 * 25.4, 1e-9);
             EXPECT_TRUE(ShowsValue(page.To(0), page.To(0).GetText(), L"\u00B5m"));
             driver.SavePng((std::filesystem::path(KM7_BINARY_DIR) / "calc_screen_units.png").string());
         }});
    RunPage(k6120::CALC_UNITS, steps);
}

TEST_F(CalculatorScreenTest, VibrationPageTypedByKeysShowsTheAmplitudesAtTheSpeed)
{
    using k6120::VibrationsLayer;
    const double f = 600.0 / 60, w = 2 * std::numbers::pi * f, v = 1.0;  // mm/s
    std::vector<Step> steps{[&] {
        EXPECT_TRUE(ShowsTexts({L"Vibration Units Converter", L"Speed", L"or", L"Acceleration", L"Velocity",
                                L"Displacement", L"metric", L"imperial"}));
        EXPECT_TRUE(ShowsValue(The<VibrationsLayer>().Amplitude(3), L"", L"mm/s"));
    }};
    auto add = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
    add(Enter(L"600"));
    add({[&] {
        smart::ValueEntry<double>& frequency = The<VibrationsLayer>().Frequency();
        EXPECT_DOUBLE_EQ(std::stod(frequency.GetText()), f);
        EXPECT_TRUE(ShowsValue(frequency, frequency.GetText(), L"Hz"));
    }});
    // Down past the frequency and the three metric accelerations to mm/s.
    add({Key(gui::VK_DOWN), Key(gui::VK_DOWN), Key(gui::VK_DOWN), Key(gui::VK_DOWN), Key(gui::VK_DOWN),
         ExpectFocus([this]() -> smart::Display& { return The<VibrationsLayer>().Amplitude(3).Number(); }, "mm/s")});
    add(Enter(L"1"));
    steps.push_back([&] {
        VibrationsLayer& page = The<VibrationsLayer>();
        struct Want {
            int index;
            double value;
            const wchar_t* unit;
        };
        const Want wants[] = {
            {0, v * w / 1000 / 9.80665, L"g"},  {2, v * w, L"mm/s\u00B2"},     {4, v / 1000, L"m/s"},
            {5, v / w * 1000, L"\u00B5m"},     {6, v / w, L"mm"},              {10, v / 25.4, L"ips"},
            {12, v / w / 0.0254, L"mil"},
        };
        for (const Want& want : wants) {
            SCOPED_TRACE(want.index);
            const std::wstring shown = page.Amplitude(want.index).GetText();
            EXPECT_NEAR(std::stod(shown), want.value, 5e-6 * want.value) << Narrow(shown);
            EXPECT_TRUE(ShowsValue(page.Amplitude(want.index), shown, want.unit));
        }
        EXPECT_TRUE(ShowsTexts({L"Vibration Units Converter", L"Displacement"}));
        driver.SavePng((std::filesystem::path(KM7_BINARY_DIR) / "calc_screen_vibrations.png").string());
    });
    RunPage(k6120::CALC_VIBRATIONS, steps);
}

// ---- Keypads ----

// Pixels near the colour in the middle part of a key (its frame left out).
int Ink(const gui::Bitmap& screen, const gui::Rect& key, gui::COLORREF colour)
{
    const int dx = key.Width() / 8, dy = key.Height() / 8;
    int n = 0;
    for (int y = key.top + dy; y < key.bottom - dy; ++y) {
        for (int x = key.left + dx; x < key.right - dx; ++x) {
            const gui::COLORREF p = screen.Pixel(x, y);
            const int d = std::abs(int(p & 0xff) - int(colour & 0xff)) + std::abs(int((p >> 8) & 0xff) - int((colour >> 8) & 0xff)) +
                          std::abs(int((p >> 16) & 0xff) - int((colour >> 16) & 0xff));
            n += d < 96 ? 1 : 0;
        }
    }
    return n;
}

class KeypadScreenTest : public CalculatorScreenTest, public ::testing::WithParamInterface<int> {};

// The numeric keypad of the PC: digits, operators and the decimal point, Enter for "=".
TEST_P(KeypadScreenTest, TheNumericKeypadTypesAndTheLinesAndKeysAreDrawn)
{
    using k6120::StdCalculatorLayer;
    std::vector<Step> steps;
    for (const int vk : {gui::VK_NUMPAD0 + 2, gui::VK_MULTIPLY, gui::VK_NUMPAD0 + 3, gui::VK_ADD, gui::VK_NUMPAD0 + 4,
                         gui::VK_DECIMAL, gui::VK_NUMPAD0 + 5}) {
        steps.push_back(Key(vk));
    }
    steps.push_back([&] { EXPECT_TRUE(Shows(The<StdCalculatorLayer>().MainLine(), L"2*3+4.5")); });
    steps.push_back(Key(gui::VK_RETURN));
    steps.push_back([&] {
        StdCalculatorLayer& page = The<StdCalculatorLayer>();
        EXPECT_TRUE(Shows(page.EquationLine(), L"2*3+4.5="));
        EXPECT_TRUE(Shows(page.MainLine(), L"10.5"));
        // Every key shows its label, a disabled one (MR, MC without a memory) in the disabled colour.
        const gui::Rect s = page.SurfaceRect();
        const widgets::GuiColours& colours = widgets::GetGuiMetrics().colours;
        for (const auto& key : page.Keys()) {
            const gui::COLORREF text = key->IsEnabled() ? colours.defaultText : colours.disabledText[0];
            EXPECT_GT(Ink(driver.ui().Screen(), key->GetRect().Offset(s.left, s.top), text), 10) << Narrow(key->GetText());
        }
    });
    // The rest of the keypad: minus, divide and backspace (Back).

    for (const int vk : {gui::VK_SUBTRACT, gui::VK_NUMPAD0 + 1, gui::VK_DIVIDE, gui::VK_NUMPAD0 + 4, gui::VK_BACK,
                         gui::VK_NUMPAD0 + 2, gui::VK_RETURN}) {
        steps.push_back(Key(vk));
    }
    steps.push_back([&] {
        StdCalculatorLayer& page = The<StdCalculatorLayer>();
        // The minus continued from the answer: 10.5-1/2.
        EXPECT_TRUE(Shows(page.EquationLine(), L"10.5-1/2="));
        EXPECT_TRUE(Shows(page.MainLine(), L"10"));
        driver.SavePng((std::filesystem::path(KM7_BINARY_DIR) /
                        (GetParam() == k6120::CALC_STANDARD ? "calc_screen_standard.png" : "calc_screen_scientific.png"))
                           .string());
    });
    // The first Esc clears, the second leaves the page (the menu's Esc follows in RunPage).
    steps.push_back(Key(gui::VK_ESCAPE));
    steps.push_back([&] { EXPECT_TRUE(Shows(The<StdCalculatorLayer>().MainLine(), L"")); });
    RunPage(GetParam(), steps);
}

INSTANTIATE_TEST_SUITE_P(Pages, KeypadScreenTest, ::testing::Values(k6120::CALC_STANDARD, k6120::CALC_SCIENTIFIC),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == k6120::CALC_STANDARD ? std::string("Standard") : std::string("Scientific");
                         });

}  // namespace
