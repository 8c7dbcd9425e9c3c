#include "AnalyserWorkRoot.hpp"

#include "apps/ScreenModulLubri.hpp"
#include "apps/WndLubri.hpp"
#include "engine/LubriPair.hpp"
#include "dialogs/LubriDialog.hpp"
#include "graphs/CGraphOil.hpp"
#include "instrument/Instrument.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using widgets::FnKeyBar;

TEST(LubriStateTest, GreasingStateOfReadings)
{
    struct Case {
        const char* name;
        bool valid;
        double current;
        double reference;
        int state;
    };
    const Case cases[] = {
        {"40 % greases slowly", true, 0.4, 1.0, WndLubri::STATE_GREASE},
        {"70 % greases fast", true, 0.7, 1.0, WndLubri::STATE_GREASE_HARD},
        {"66.666 % is still the slow state", true, 0.66666, 1.0, WndLubri::STATE_GREASE},
        {"33.3333 % is greased", true, 0.333333, 1.0, WndLubri::STATE_GREASED},
        {"a low level is greased whatever the ratio", true, 0.2, 0.25, WndLubri::STATE_GREASED},
        {"no reference counts as greased", true, 1.0, 0.0, WndLubri::STATE_GREASED},
        {"an invalid reading has no state", false, 5.0, 1.0, WndLubri::STATE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WndLubri::GreasingState(c.valid, c.current, c.reference), c.state);
    }
    EXPECT_DOUBLE_EQ(WndLubri::Percent(false, 1.0, 1.0), 0.0);
    EXPECT_EQ(k6120::CGraphOil::LitColumns(WndLubri::Percent(true, 0.4, 1.0)), 8);
}

// The lubrication app on the main window of a temporary work root.
class LubriAppTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        // The program's pictures (the oilers) beside its file.
        fs::create_directory_symlink(fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp", dir / "bin" / "Bmp");
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            shown.push_back(heading + L"|" + message);
            return BOX_OK;
        });
        app = RegisterLubriApp();
        const fs::path folder(platform::WideToUtf8(GetGeneratorPath()));
        fs::create_directories(folder);
        km7test::WriteAllText(folder / "tones.json",
                              "{\"AC1\": {\"type\": \"sine\", \"ampl\": 20.0, \"freq\": 2000.0, \"phase\": 0}}");
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false, {}});
        ASSERT_TRUE(dialog->Open());
        driver.RunUntilIdle();
        GetInstrument().InitCnt(1, 1);
        GetInstrument().SetModulesGeneratorFile(L"tones.json");
    }
    template <class F>
    bool TickUntil(F done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            driver.Advance(125);
        }
        return true;
    }
    void TearDown() override
    {
        driver.OnIdle({});
        dialog.reset();
        app = {};
        boxes = {};
        CloseWorkRoot();
    }
    std::wstring HeaderItem(int index)
    {
        auto* screen = dynamic_cast<Screen*>(dialog->AppScreen());
        return screen && screen->GetMainBar() ? screen->GetMainBar()->GetItemText(index, widgets::CMyStatusBar::TEXT_LEFT) : L"";
    }
    void Inject(int vk)
    {
        gui::InputEvent e;
        e.kind = gui::InputEvent::Kind::KeyDown;
        e.vk = vk;
        driver.ui().InjectInput(e);
        e.kind = gui::InputEvent::Kind::KeyUp;
        driver.ui().InjectInput(e);
    }
    void Shoot(const std::string& name) { EXPECT_TRUE(driver.SavePng((fs::path(KM7_BINARY_DIR) / name).string())); }

    std::vector<std::wstring> shown;
    utils::HookRegistration boxes;
    utils::HookRegistration app;
    std::unique_ptr<CKM7Dlg> dialog;
};

TEST_F(LubriAppTest, ScreenShowsTheOilerItsKeysOpensItsSettingsAndLeavesOnEsc)
{
    dialog->OpenApp(APP_LUBRICATION, L"");
    driver.RunUntilIdle();
    auto* screen = dynamic_cast<ScreenModulLubri*>(dialog->AppScreen());
    ASSERT_NE(screen, nullptr);
    WndLubri* window = screen->GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_GT(window->GreaseGraph().Width(), 0);
    EXPECT_GT(window->GreaseGraph().YellowCount(), 0);
    EXPECT_EQ(HeaderItem(0), texts::Moduls.Lubri);
    EXPECT_EQ(HeaderItem(1), texts::MenuSensors.Ac + L" 1");
    EXPECT_EQ(FnKeyBar::GetKeyLabel(8), texts::MenuGlobals.MENU);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(9), texts::Menu.LubriSettings);

    // Before any reading: no state and the unit alone.
    EXPECT_EQ(window->GetValueText(), L"- g");
    // 70 % of the reference: red oiler, "Grease" with dots running every 200 ms.
    window->SetReading(true, 0.7, 1.0, false);
    EXPECT_EQ(window->GetState(), WndLubri::STATE_GREASE_HARD);
    EXPECT_EQ(window->GetStateText(), texts::Lubri.Grease);
    EXPECT_NE(window->GetValueText().find(L"70%"), std::wstring::npos) << platform::WideToUtf8(window->GetValueText());
    driver.Advance(200);
    EXPECT_EQ(window->GetDots(), 1);
    Shoot("lubri_grease.png");
    // A third of the reference: greased, the animation stops.
    window->SetReading(true, 0.3, 1.0, false);
    EXPECT_EQ(window->GetStateText(), texts::Lubri.Greased);
    EXPECT_EQ(window->GetDots(), 0);

    // F10 opens the settings dialog (its channel list at once); Esc there cancels it.
    bool sawDialog = false;
    driver.OnIdle([&] {
        if (sawDialog) {
            return false;
        }
        LubriDialog* open = screen->GetOpenDialog();
        if (open == nullptr) {
            return false;
        }
        sawDialog = true;
        EXPECT_TRUE(open->IsChoiceListOpen());
        EXPECT_EQ(open->GetChannel(), 0);
        Shoot("lubri_settings.png");
        Inject(gui::VK_ESCAPE);
        return true;
    });
    ASSERT_NE(FnKeyBar::GetHandlerAt(9), nullptr);
    FnKeyBar::GetHandlerAt(9)->Invoke();
    driver.RunUntilIdle();
    driver.OnIdle({});
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(screen->GetSettingsRuns(), 1);
    EXPECT_EQ(screen->GetWindow(), window);  // nothing changed: the window stays

    // Esc leaves the app.
    driver.Press(gui::VK_ESCAPE);
    driver.RunUntilIdle();
    EXPECT_EQ(dynamic_cast<ScreenModulLubri*>(dialog->AppScreen()), nullptr);
}

// Enter measures the channel on the generator: the first reading is the reference, so the
// steady tone stays at 100 %; Esc stops and the last reading stays shown.
TEST_F(LubriAppTest, MeasuresTheChannelUntilEscStopsIt)
{
    dialog->OpenApp(APP_LUBRICATION, L"");
    driver.RunUntilIdle();
    auto* screen = dynamic_cast<ScreenModulLubri*>(dialog->AppScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetWindow(), nullptr);
    driver.Press(gui::VK_RETURN);
    ASSERT_TRUE(screen->IsMeasuring()) << (shown.empty() ? std::string() : platform::WideToUtf8(shown.back()));
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Stop);
    ASSERT_TRUE(TickUntil([&] { return screen->GetMeas()->HasValue(); }));
    driver.Advance(125);
    WndLubri* window = screen->GetWindow();
    EXPECT_GT(screen->GetMeas()->GetFirstValue(), 0.0);
    EXPECT_NE(window->GetValueText().find(L" g / "), std::wstring::npos) << platform::WideToUtf8(window->GetValueText());
    Shoot("lubri_measuring.png");
    driver.Press(gui::VK_ESCAPE);
    EXPECT_TRUE(TickUntil([&] { return !screen->IsMeasuring(); }));
    EXPECT_EQ(dynamic_cast<ScreenModulLubri*>(dialog->AppScreen()), screen);  // a stop, not a leave
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), texts::Buttons.Start);
    EXPECT_NE(window->GetValueText().find(L" g / "), std::wstring::npos);
}

}  // namespace
