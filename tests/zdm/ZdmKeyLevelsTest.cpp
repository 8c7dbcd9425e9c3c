#include "zdm/ScreenModulZDM.hpp"

#include "../apps/AnalyserWorkRoot.hpp"
#include "buffers/BufferFactory.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/Dc.hpp"
#include "platform/gui/Ui.hpp"
#include "settings/DataType.hpp"
#include "shell/AppScreens.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "zdm/Model.hpp"
#include "zdm/ZdmDialog.hpp"

#include "DrawnText.hpp"
#include "ZdmGeneratorSetup.hpp"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <fstream>
#include "TestPaths.hpp"

// The ZDM app walked the way a user walks it, on the generator source: the app opens on its
// project list, Enter opens a project from the list, and every key level of the open project
// (the model view, its zoom level, the measuring run, the graph with an unsaved result, the
// animation) is checked on the drawn picture: each key shows its label's glyphs. Esc closes the
// project and the app.

namespace {

namespace fs = std::filesystem;
using widgets::FnKeyBar;

constexpr std::uint32_t WAIT_MS = 60'000;

using zdmtest::FourDirectionModel;

std::string ModelText() { return Json::writeString(Json::StreamWriterBuilder(), zdm::WriteModel(FourDirectionModel())); }

using zdmtest::Ink;

class ZdmKeyLevelsTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        root = fs::path(platform::WideToUtf8(GetPaths().dataFolder)) / "KM7zdm";
        zdmtest::UseQuarterTurnGenerator();
        app = RegisterZdmApp();
        shellBoxes = ShellMessageBoxHook().Register([this](const std::wstring& h, const std::wstring& m, int) {
            boxes.push_back(h + L"|" + m);
            return BOX_OK;
        });
        savedExportQuestion = globals.exportQuestion;
        globals.exportQuestion = false;
    }
    void TearDown() override
    {
        globals.exportQuestion = savedExportQuestion;
        driver.OnIdle({});
        dialog.reset();
        app = {};
        shellBoxes = {};
        endedHook = {};
        CloseWorkRoot();
    }

    // A measured-by-nobody project of amplitude and phase at the generator's frequency.
    void MakeProject(const std::string& name)
    {
        zdm::ZdmProject p;
        p.Create(platform::Utf8ToWide((root / name).string()));
        k6120::MeasSettings settings = p.GetMeasDefinition().content.settings;
        settings.definition.SetKind(k6120::DATA_TYPE_APS, 0, true);
        settings.definition.block.aps.frequency = 100.0;
        p.SetMeasSettings(settings);
        std::ofstream(root / name / "mesh") << ModelText();
    }

    // The main window on its home screen, then the app without an argument: its project list.
    void StartApp()
    {
        CKM7Dlg::Options options;
        options.machineSteps = false;
        dialog = std::make_unique<CKM7Dlg>(options);
        ASSERT_TRUE(dialog->Open());
        ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
        driver.RunUntilIdle();
        driver.OnIdle([this] { return AnswerModal(); });
        dialog->OpenApp(ScreenModulZDM::APP_ZDM, L"");
        driver.RunUntilIdle();
        ASSERT_NE(Screen(), nullptr);
        ASSERT_FALSE(Screen()->IsProjectOpen());
        ASSERT_NE(Screen()->GetProjectList(), nullptr);
        boxes.clear();
    }
    ScreenModulZDM* Screen() const { return dialog ? dynamic_cast<ScreenModulZDM*>(dialog->AppScreen()) : nullptr; }

    // Boxes are answered with their first key; the settings dialog is closed with Esc (counted).
    bool AnswerModal()
    {
        for (gui::Handle handle : gui::Ui::Get()->OpenModalWindows()) {
            gui::Window* w = gui::Window::FromHandle(handle);
            if (auto* box = dynamic_cast<widgets::CMsgDlg*>(w)) {
                boxes.push_back(box->HeadingText() + L"|" + box->MessageText());
                box->SetFocus();
                driver.Press(box->KeyTable().empty() ? gui::VK_RETURN : box->KeyTable().begin()->first);
                return true;
            }
            if (auto* settings = dynamic_cast<zdm::ZdmDialog*>(w)) {
                ++settingsShown;
                if (widgets::CMyStatusBar* bar = widgets::CMyStatusBar::CurrentSecondBar()) {
                    settingsTitle = bar->GetTitle();
                }
                settings->SetFocus();
                driver.Press(gui::VK_ESCAPE);
                return true;
            }
        }
        return false;
    }

    testing::AssertionResult KeyShows(int index, const std::wstring& label)
    {
        return zdmtest::KeyShows(driver, index, label);
    }
    testing::AssertionResult KeyBlank(int index) { return zdmtest::KeyBlank(driver, index); }
    // A pair of keys sharing one label: the label's window shows it and both keys their arrows.
    testing::AssertionResult PairShows(int pair, const std::wstring& label)
    {
        driver.RunUntilIdle();
        widgets::MyStaticDisplay* caption = FnKeyBar::PairLabelWindow(pair);
        if (caption == nullptr || !caption->IsVisible() || caption->GetStoredText() != label) {
            return testing::AssertionFailure() << "pair " << pair << " is not labelled \""
                                               << platform::WideToUtf8(label) << "\"";
        }
        if (Ink(driver.Snapshot(caption->SurfaceRect()), caption->GetTextColour()).size() < 10) {
            return testing::AssertionFailure() << "pair " << pair << ": its label is not drawn";
        }
        for (int key : {2 * pair, 2 * pair + 1}) {
            widgets::CMyButton* button = FnKeyBar::Button(key);
            if (button == nullptr || button->Face().enabled == 0 || button->Face().icon == nullptr) {
                return testing::AssertionFailure() << "key " << key << " of pair " << pair << " has no arrow";
            }
        }
        return testing::AssertionSuccess();
    }

    void Press(int vk) { AnalyserWorkRootTest::Press(vk); }
    // Enter on the selected direction; the run is looked at while it goes, then to its end.
    void MeasureWatching(const std::function<void()>& whileRunning)
    {
        ended.Reset();
        Press(gui::VK_RETURN);
        ASSERT_TRUE(Screen()->IsBusy()) << platform::WideToUtf8(boxes.empty() ? L"" : boxes.back());
        whileRunning();
        ASSERT_TRUE(ended.Wait(WAIT_MS)) << "the engine did not end";
        for (int i = 0; i < 100 && Screen()->IsBusy(); ++i) {
            driver.RunUntilIdle();
            if (Screen()->IsBusy()) {
                ended.Reset();
                ended.Wait(100);
            }
        }
        ASSERT_FALSE(Screen()->IsBusy());
    }

    fs::path root;
    utils::HookRegistration app;
    utils::HookRegistration fresp = k6120::MakeFrespBuffer.Register(&k6120::MakeDataBufferFresp);
    utils::HookRegistration shellBoxes;
    std::unique_ptr<CKM7Dlg> dialog;
    std::vector<std::wstring> boxes;
    bool savedExportQuestion = false;
    int settingsShown = 0;
    std::wstring settingsTitle;
};

constexpr int F2 = 0, F3 = 1, F4 = 2, F5 = 3, F6 = 4, F7 = 5, F8 = 6, F9 = 7, F10 = 8, F11 = 9;

TEST_F(ZdmKeyLevelsTest, AnEmptyListOffersTheProjectMenuAndMainScreen)
{
    ASSERT_NO_FATAL_FAILURE(StartApp());
    EXPECT_EQ(Screen()->GetProjectList()->RowCount(), 0);
    EXPECT_TRUE(KeyShows(F5, texts::Menu.Project));
    EXPECT_TRUE(KeyShows(FnKeyBar::ESC, texts::Menu.MainScreen));
    EXPECT_TRUE(KeyShows(F11, texts::MenuGlobals.MENU));
    EXPECT_TRUE(KeyBlank(F10)) << "the settings need a project";
    EXPECT_TRUE(KeyBlank(FnKeyBar::ENTER)) << "nothing to open";
    // Beside the list: where a project comes from.
    const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    EXPECT_NE(Screen()->GetHintText().find(L"*.zdm"), std::wstring::npos);
    EXPECT_NE(Screen()->GetHintText().find(L" KM7zdm,"), std::wstring::npos) << "the folder's own name";
    EXPECT_TRUE(zdmtest::TextDrawn(driver, *Screen(), Screen()->GetHintRect(), Screen()->GetHintText(),
                                   &metrics.Font(widgets::GUI_FONT_DIALOG), metrics.colours.white,
                                   gui::DT_LEFT | gui::DT_TOP | gui::DT_WORDBREAK | gui::DT_NOPREFIX));
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/zdm_keys_empty_list.png"));

    // F5 opens the project menu; its rows wait for a project.
    Press(gui::VK_F1 + 4);
    widgets::MyListBox* menu = Screen()->GetMenuList();
    ASSERT_NE(menu, nullptr);
    EXPECT_GT(menu->GetCellCount(), 0);
    EXPECT_TRUE(KeyShows(FnKeyBar::ESC, texts::Buttons.Cancel));
    Press(gui::VK_ESCAPE);
    EXPECT_EQ(Screen()->GetMenuList(), nullptr);
    EXPECT_TRUE(KeyShows(F5, texts::Menu.Project)) << "the list's keys again";

    Press(gui::VK_ESCAPE);
    EXPECT_EQ(dialog->AppScreen(), nullptr) << "Esc on the list leaves to the home screen";
}

// A project opened from the list takes the keys of the screen: every level is drawn with its
// own labels, nothing of the list stays, and Esc closes the project and then the app.
TEST_F(ZdmKeyLevelsTest, EveryKeyLevelOfAnOpenProjectIsDrawnWithItsLabels)
{
    MakeProject("pump");
    ASSERT_NO_FATAL_FAILURE(StartApp());
    EXPECT_TRUE(KeyShows(FnKeyBar::ENTER, texts::Buttons.Ok));
    EXPECT_TRUE(KeyShows(F5, texts::Menu.Project));
    EXPECT_TRUE(KeyShows(F6, texts::Buttons.PageUp));
    EXPECT_TRUE(Screen()->GetHintText().empty()) << "a list with a project needs no hint";

    Press(gui::VK_RETURN);
    ASSERT_TRUE(Screen()->IsProjectOpen());
    ASSERT_TRUE(Screen()->IsModelViewActive());
    EXPECT_EQ(settingsShown, 0) << "a project with its settings opens without the dialog";
    struct Label {
        int key;
        const std::wstring* text;
    };
    const Label modelView[] = {{FnKeyBar::ENTER, &texts::Buttons.Start}, {FnKeyBar::ESC, &texts::Menu.CloseProject},
                               {F2, &texts::ZDM.ButtonFit},             {F3, &texts::ZDM.ButtonStartAnimation},
                               {F4, &texts::ZDM.ButtonEnterDirection},  {F5, &texts::ZDM.ButtonBlinkOn},
                               {F6, &texts::ZDM.ButtonHideOn},          {F7, &texts::ZDM.Zoom},
                               {F8, &texts::ZDM.ButtonView},            {F10, &texts::ZDM.ZDMSettings},
                               {F11, &texts::MenuGlobals.MENU}};
    for (const Label& l : modelView) {
        EXPECT_TRUE(KeyShows(l.key, *l.text));
    }
    EXPECT_TRUE(KeyShows(F9, Screen()->GetShortcutText(7)));
    const std::string pictures = KM7_BINARY_DIR;
    EXPECT_TRUE(driver.SavePng(pictures + "/zdm_keys_model_view.png"));

    // Blink and Hide switch and say so on their keys.
    Press(gui::VK_F1 + 4);
    EXPECT_TRUE(Screen()->GetModelView()->IsBlinkUnmeasured());
    EXPECT_TRUE(KeyShows(F5, texts::ZDM.ButtonBlinkOff));
    Press(gui::VK_F1 + 4);
    EXPECT_TRUE(KeyShows(F5, texts::ZDM.ButtonBlinkOn));

    // F7: the second level with zoom, move and rotate; its keys act on the view.
    Press(gui::VK_F1 + 6);
    EXPECT_TRUE(PairShows(0, texts::ZDM.Zoom));
    EXPECT_TRUE(PairShows(1, texts::ZDM.Move));
    EXPECT_TRUE(PairShows(2, texts::ZDM.Rotate));
    EXPECT_TRUE(PairShows(3, texts::ZDM.Move));
    EXPECT_TRUE(PairShows(4, texts::ZDM.Rotate));
    EXPECT_TRUE(KeyShows(FnKeyBar::ESC, texts::Buttons.Back));
    EXPECT_TRUE(driver.SavePng(pictures + "/zdm_keys_zoom_level.png"));
    zdm::ZdmWindow* view = Screen()->GetModelView();
    const gui::Rect panel = Screen()->GetPanel()->SurfaceRect();
    const gui::Bitmap fitted = driver.Snapshot(panel);
    Press(gui::VK_F1 + 1);  // zoom in
    EXPECT_GT(gui::test::DifferingPixels(fitted, driver.Snapshot(panel)), 100) << "zoomed";
    // Esc goes back to the first level, whose F2 fits the model into the view again.
    Press(gui::VK_ESCAPE);
    EXPECT_TRUE(Screen()->IsProjectOpen());
    EXPECT_TRUE(KeyShows(F2, texts::ZDM.ButtonFit));
    Press(gui::VK_F1 + 1);
    EXPECT_LT(gui::test::DifferingPixels(fitted, driver.Snapshot(panel)), 50) << "F2 Fit";
    Press(gui::VK_F1 + 6);
    for (int key : {gui::VK_F1 + 3, gui::VK_F1 + 5}) {  // move up, turn
        SCOPED_TRACE(key);
        const gui::Bitmap was = driver.Snapshot(panel);
        Press(key);
        EXPECT_GT(gui::test::DifferingPixels(was, driver.Snapshot(panel)), 100) << "the model is drawn anew";
    }
    Press(gui::VK_ESCAPE);
    Press(gui::VK_F1 + 1);

    // Up: the next point; Enter (now OK) takes its first direction, Down and Enter come back.
    Press(gui::VK_UP);
    EXPECT_TRUE(view->IsVertexChanged());
    EXPECT_TRUE(KeyShows(FnKeyBar::ENTER, texts::Buttons.Ok));
    EXPECT_TRUE(KeyBlank(FnKeyBar::RIGHT)) << "no direction to step to before the point is taken";
    Press(gui::VK_RETURN);
    EXPECT_FALSE(view->IsVertexChanged());
    EXPECT_NE(view->GetSelectedDirection(), 1);
    EXPECT_TRUE(KeyShows(FnKeyBar::ENTER, texts::Buttons.Start));
    Press(gui::VK_DOWN);
    Press(gui::VK_RETURN);
    ASSERT_EQ(view->GetSelectedDirection(), 1);

    // Right: the next direction at the point; it is the one measured.
    Press(gui::VK_RIGHT);
    ASSERT_EQ(view->GetSelectedDirection(), 2);

    // Measuring: STOP on Esc and F2.
    ASSERT_NO_FATAL_FAILURE(MeasureWatching([&] {
        EXPECT_TRUE(KeyShows(FnKeyBar::ESC, texts::Buttons.Stop));
        EXPECT_TRUE(KeyShows(F2, texts::Buttons.Stop));
        EXPECT_TRUE(KeyBlank(F10)) << "no settings while measuring";
    }));
    // The graph with the unsaved result has the keys: 180° and Save on F5 and F6.
    ASSERT_TRUE(Screen()->IsGraphActive());
    ASSERT_TRUE(Screen()->HasUnsavedResult());
    EXPECT_TRUE(KeyShows(FnKeyBar::ENTER, texts::Buttons.Start));
    EXPECT_TRUE(KeyShows(F5, texts::ZDM.Button180On));
    EXPECT_TRUE(KeyShows(F6, texts::ZDM.ButtonSave));
    EXPECT_TRUE(KeyShows(F8, texts::ZDM.ButtonView));
    EXPECT_TRUE(KeyShows(F10, texts::ZDM.ZDMSettings));
    EXPECT_EQ(Screen()->GetGraphWindow()->GetActiveGraph()->titlePrefix, L"2 ") << "the header names the direction";
    EXPECT_TRUE(driver.SavePng(pictures + "/zdm_keys_graph.png"));
    Press(gui::VK_F1 + 4);
    EXPECT_TRUE(KeyShows(F5, texts::ZDM.Button180Off));
    EXPECT_TRUE(KeyShows(F6, texts::ZDM.ButtonSave180));
    Press(gui::VK_F1 + 4);
    Press(gui::VK_F1 + 5);
    ASSERT_EQ(Screen()->GetProject().MeasuredDirections(), (std::set<std::uint32_t>{2})) << "saved";
    ASSERT_TRUE(Screen()->IsModelViewActive());

    // The operating shape plays: the picture moves, the key says Stop, and F3 stops it again.
    Press(gui::VK_F1 + 2);
    ASSERT_TRUE(view->IsAnimating());
    EXPECT_TRUE(KeyShows(F3, texts::ZDM.ButtonStopAnimation));
    const gui::Bitmap frame = driver.Snapshot(panel);
    driver.Advance(300);
    EXPECT_GT(gui::test::DifferingPixels(frame, driver.Snapshot(panel)), 20) << "the shape moves";
    Press(gui::VK_F1 + 2);
    EXPECT_FALSE(view->IsAnimating());
    EXPECT_TRUE(KeyShows(F3, texts::ZDM.ButtonStartAnimation));

    // F10: the settings dialog under its title; cancelled, the keys come back.
    Press(gui::VK_F1 + 9);
    EXPECT_EQ(settingsShown, 1);
    EXPECT_EQ(settingsTitle, utils::ToSingleLine(texts::ZDM.ZDMSettings));
    EXPECT_TRUE(KeyShows(F10, texts::ZDM.ZDMSettings));

    // Esc closes the project (the list again, on its row), Esc leaves the app.
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(Screen()->IsProjectOpen());
    ASSERT_NE(Screen()->GetProjectList(), nullptr);
    EXPECT_EQ(Screen()->GetProjectList()->GetSelectedTextCopy(), L"pump");
    EXPECT_TRUE(KeyShows(FnKeyBar::ENTER, texts::Buttons.Ok));
    EXPECT_TRUE(KeyShows(FnKeyBar::ESC, texts::Menu.MainScreen));
    Press(gui::VK_ESCAPE);
    EXPECT_EQ(dialog->AppScreen(), nullptr);
    EXPECT_TRUE(boxes.empty()) << platform::WideToUtf8(boxes.front());
}

// An imported model is a project folder holding only the model ("mesh"): opening it shows the
// settings dialog first, and after the dialog the keys are the project's, also when reopened.
TEST_F(ZdmKeyLevelsTest, AnImportedModelOpensWithTheSettingsAndThenTheProjectKeys)
{
    fs::create_directories(root / "fan");
    std::ofstream(root / "fan" / "mesh") << ModelText();
    ASSERT_NO_FATAL_FAILURE(StartApp());
    ASSERT_EQ(Screen()->GetProjectList()->RowCount(), 1);
    Press(gui::VK_RETURN);
    ASSERT_TRUE(Screen()->IsProjectOpen());
    EXPECT_EQ(settingsShown, 1);
    EXPECT_TRUE(KeyShows(FnKeyBar::ENTER, texts::Buttons.Start));
    EXPECT_TRUE(KeyShows(F2, texts::ZDM.ButtonFit));
    EXPECT_TRUE(KeyShows(F10, texts::ZDM.ZDMSettings));
    // Reopened, the same.
    Press(gui::VK_ESCAPE);
    Press(gui::VK_RETURN);
    ASSERT_TRUE(Screen()->IsProjectOpen());
    EXPECT_TRUE(KeyShows(FnKeyBar::ESC, texts::Menu.CloseProject));
    EXPECT_TRUE(KeyShows(F3, texts::ZDM.ButtonStartAnimation));
}

// The classic style labels its soft keys for the list and for the open project.
TEST_F(ZdmKeyLevelsTest, ClassicSoftKeysOfTheListAndTheModelView)
{
    MakeProject("pump");
    ASSERT_NO_FATAL_FAILURE(StartApp());
    const int savedStyle = widgets::GetGuiMetrics().interfaceStyle;
    widgets::GetGuiMetrics().interfaceStyle = 1;
    Screen()->UpdateKeyBar();
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    const auto label = [&](int i) {
        const widgets::KeyFace& face = bar.Face(i, bar.Page());
        return face.enabled == 0 ? std::wstring(L"(off)") : face.labelRef != nullptr ? *face.labelRef : face.label;
    };
    // Soft keys: 0 F10, 1 Tab, 2 Esc, 3 F2, 4 F3, 5 F5, 6 F6, 7 F7, 8 F8, 9 F9, 12 Enter.
    EXPECT_EQ(label(5), texts::Menu.Project);
    EXPECT_EQ(label(6), texts::Menu.Sensors);
    EXPECT_EQ(label(7), L"(off)");
    EXPECT_EQ(label(8), texts::Menu.Global);
    EXPECT_EQ(label(9), texts::Menu.MainScreen);
    EXPECT_EQ(label(12), texts::Buttons.Ok);

    Press(gui::VK_RETURN);
    ASSERT_TRUE(Screen()->IsProjectOpen());
    const std::pair<int, const std::wstring*> open[] = {
        {12, &texts::Buttons.Start},         {2, &texts::Menu.CloseProject},      {0, &texts::ZDM.ButtonFit},
        {1, &texts::Buttons.ArrowSwitch},    {3, &texts::ZDM.ButtonStartAnimation}, {4, &texts::ZDM.ButtonEnterDirection},
        {5, &texts::ZDM.ButtonView},         {6, &texts::Menu.Sensors},           {7, &texts::ZDM.ZDMSettings},
        {8, &texts::Menu.Global},            {9, &texts::Menu.CloseProject}};
    for (const auto& [key, text] : open) {
        EXPECT_EQ(label(key), *text) << key;
    }
    // F9 closes the project as Esc does.
    Press(gui::VK_F1 + 8);
    EXPECT_FALSE(Screen()->IsProjectOpen());
    EXPECT_EQ(label(9), texts::Menu.MainScreen);
    widgets::GetGuiMetrics().interfaceStyle = savedStyle;
}

}  // namespace
