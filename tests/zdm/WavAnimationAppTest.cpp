#include "zdm/ScreenModulWavAnimation.hpp"
#include "zdm/WavAnimationDialog.hpp"
#include "zdm/WavAnimationWnd.hpp"

#include "../apps/AnalyserWorkRoot.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/Instrument.hpp"
#include "platform/gui/Ui.hpp"
#include "projects/AnalyzerData.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "units/CodeTexts.hpp"
#include "utils/UtilsError.hpp"
#include "shell/AppScreens.hpp"
#include "shell/CKM7Dlg.hpp"
#include "shell/ShellBoxes.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/CNotifyWnd.hpp"
#include "widgets/MySelectDlg.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/KeyBarLook.hpp"
#include "zdm/Model.hpp"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include "utils/Logger.hpp"
#include "TestPaths.hpp"
#include "DrawnText.hpp"

// The waveform-animation app: its settings dialog (the models folder, the channels, the two
// animation rows and their limits) and the app driven headless on the generator source: a
// project made, a model picked in the dialog, three directions measured, the animation played
// on the interface clock with every graph cursor following its time, and Esc.

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t WAIT_MS = 10'000;

zdm::Model ModelWithDirections(int count)
{
    zdm::Model m;
    m.vertices = {{"a", 0.0, 0.0, 0.0}, {"b", 1.0, 0.0, 0.0}, {"c", 1.0, 1.0, 0.0}, {"d", 0.0, 1.0, 0.5}};
    m.edges = {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "a"}};
    const char* at[] = {"a", "b", "c", "d"};
    for (int i = 0; i < count; ++i) {
        m.dirs.push_back({10 + i, at[i % 4], 0.3 * i, 0.2 * (i % 3)});
    }
    return m;
}

void WriteModelFile(const fs::path& path, const zdm::Model& model)
{
    std::ofstream(path) << Json::writeString(Json::StreamWriterBuilder(), zdm::WriteModel(model));
}

class WavAnimationTestBase : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        models = km7test::PathOf(GetModelsPath());
        fs::create_directories(models);
        // Three channels of the generator with sines of different frequencies.
        const fs::path generator = km7test::PathOf(GetGeneratorPath());
        fs::create_directories(generator);
        std::ofstream(generator / "wav.json")
            << R"({"AC1": {"type": "sine", "ampl": 2.0, "freq": 10.0, "phase": 0},)"
            << R"( "AC2": {"type": "sine", "ampl": 1.0, "freq": 20.0, "phase": 90},)"
            << R"( "AC3": {"type": "sine", "ampl": 0.5, "freq": 5.0, "phase": 0}})";
        GetInstrument().InitCnt(1, 1);
        ModuleSlot* slot = GetInstrument().GetModule(0);
        slot->kind = SourceKind::Generator;
        slot->fileName = L"wav.json";
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& h, const std::wstring& m, int) {
            shown.push_back(h + L"|" + m);
            return BOX_OK;
        });
    }
    void TearDown() override
    {
        if (HasFailure()) {
            std::ifstream in(dir / "app.log");
            std::stringstream log;
            log << in.rdbuf();
            std::printf("%s\n", log.str().c_str());
        }
        appLog.CloseFile();
        driver.OnIdle({});
        dialog.reset();
        app = {};
        boxes = {};
        endedHook = {};
        CloseWorkRoot();
    }

    fs::path models;
    std::vector<std::wstring> shown;
    utils::HookRegistration boxes;
    utils::HookRegistration app;
    std::unique_ptr<CKM7Dlg> dialog;
};

// ---- the dialog ------------------------------------------------------------------------------------

using WavAnimationDialogTest = WavAnimationTestBase;

TEST_F(WavAnimationDialogTest, ListsTheModelFilesByNameAndKeepsACurrentModelThatIsNotAmongThem)
{
    WriteModelFile(models / "pump.model", ModelWithDirections(3));
    WriteModelFile(models / "Fan.MODEL", ModelWithDirections(2));
    std::ofstream(models / "notes.txt") << "no model";
    std::ofstream(models / "broken.model") << "{ not json";

    zdm::WavAnimationDialog dlg;
    dlg.Init(zdm::WavAnimationWnd::DefaultGraphSettings(), L"old", ModelWithDirections(1), {50.0, 10.0}, false);
    EXPECT_EQ(dlg.GetModelNames(), (std::vector<std::wstring>{L"Fan", L"broken", L"pump"}));
    EXPECT_TRUE(dlg.IsNotInList());
    EXPECT_EQ(dlg.GetSelectedIndex(), -1);
    EXPECT_EQ(dlg.GetSelectedModelName(), L"old");
    EXPECT_EQ(dlg.GetResultModel().dirs.size(), 1u);

    // A model that cannot be read is empty, and stays so while the dialog lives.
    EXPECT_TRUE(dlg.GetModel(1).IsEmpty());
    WriteModelFile(models / "broken.model", ModelWithDirections(2));
    EXPECT_TRUE(dlg.GetModel(1).IsEmpty());
    EXPECT_EQ(dlg.GetModel(2).dirs.size(), 3u);

    // Opening on a model of the folder selects it.
    zdm::WavAnimationDialog again;
    again.Init(zdm::WavAnimationWnd::DefaultGraphSettings(), L"pump", ModelWithDirections(3), {50.0, 10.0}, false);
    EXPECT_EQ(again.GetSelectedIndex(), 2);
    EXPECT_FALSE(again.IsNotInList());
}

TEST_F(WavAnimationDialogTest, DirectionsBeyondTheAcChannelsGetNoChannel)
{
    const int ac = GetInstrument().GetAcTotal();
    ASSERT_GT(ac, 0);
    ASSERT_LT(ac, 10);
    WriteModelFile(models / "ten.model", ModelWithDirections(10));
    zdm::WavAnimationDialog dlg;
    dlg.Init(zdm::WavAnimationWnd::DefaultGraphSettings(), L"ten", ModelWithDirections(10), {50.0, 10.0}, false);
    const zdm::Model model = ModelWithDirections(10);
    ASSERT_EQ(dlg.GetChannels().size(), 10u);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dlg.GetChannels().at(model.dirs[static_cast<std::size_t>(i)].id),
                  i < ac ? static_cast<std::uint8_t>(i) : zdm::WavAnimationDialog::NO_CHANNEL);
    }
}

TEST_F(WavAnimationDialogTest, ScaleAndSpeedTakeNumbersWithinTheirLimits)
{
    struct Case {
        const char* name;
        int row;
        const wchar_t* text;
        double expected;  // the value after the text
        bool refused;     // the limit message shown
    };
    const Case cases[] = {
        {"1e3 is the largest scale", zdm::WavAnimationDialog::ROW_VIBRATION_SCALE, L"1e3", 1000.0, false},
        {"1001 is refused", zdm::WavAnimationDialog::ROW_VIBRATION_SCALE, L"1001", 50.0, true},
        {"a negative scale is refused", zdm::WavAnimationDialog::ROW_VIBRATION_SCALE, L"-5", 50.0, true},
        {"no number is ignored", zdm::WavAnimationDialog::ROW_VIBRATION_SCALE, L"abc", 50.0, false},
        {"the leading number counts", zdm::WavAnimationDialog::ROW_VIBRATION_SCALE, L"12abc", 12.0, false},
        {"a negative speed plays backwards", zdm::WavAnimationDialog::ROW_PLAYBACK_SPEED, L"-5", -5.0, false},
        {"-1000 is the lowest speed", zdm::WavAnimationDialog::ROW_PLAYBACK_SPEED, L"-1000", -1000.0, false},
        {"-1000.5 is refused", zdm::WavAnimationDialog::ROW_PLAYBACK_SPEED, L"-1000.5", 10.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        zdm::WavAnimationDialog dlg;
        dlg.Init(zdm::WavAnimationWnd::DefaultGraphSettings(), L"", zdm::Model(), {50.0, 10.0}, false);
        dlg.ApplyText(c.text, c.row);
        const auto& p = dlg.GetParameters();
        EXPECT_DOUBLE_EQ(c.row == zdm::WavAnimationDialog::ROW_VIBRATION_SCALE ? p.first : p.second, c.expected);
        ASSERT_EQ(shown.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            const std::wstring label = c.row == zdm::WavAnimationDialog::ROW_VIBRATION_SCALE
                                           ? texts::ZDM.VibrationScale
                                           : texts::ZDM.PlaybackSpeed;
            EXPECT_NE(shown[0].find(label + L"[%]: "), std::wstring::npos) << platform::WideToUtf8(shown[0]);
        }
    }
}

// ---- the app -----------------------------------------------------------------------------------------

class WavAnimationAppTest : public WavAnimationTestBase {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WavAnimationTestBase::SetUp());
        app = RegisterWavAnimationApp();
        ResetAppLogForTest();
        appLog.Open(km7test::WidePath(dir / "app.log"), 1000000, 2);
        WriteModelFile(models / "frame.model", ModelWithDirections(3));
        WriteModelFile(models / "single.model", ModelWithDirections(1));
        dialog = std::make_unique<CKM7Dlg>(CKM7Dlg::Options{false});
        ASSERT_TRUE(dialog->Open());
        ASSERT_NO_FATAL_FAILURE(WatchEngineEnd());
        driver.RunUntilIdle();
        dialog->OpenApp(APP_WAVEFORM_ANIMATION, L"");
        driver.RunUntilIdle();
        ASSERT_NE(Screen(), nullptr);
        // The notes of the start are not the app's.
        shown.clear();
    }
    ScreenModulWavAnimation* Screen() const
    {
        return dialog ? dynamic_cast<ScreenModulWavAnimation*>(dialog->AppScreen()) : nullptr;
    }
    zdm::WavAnimationWnd* Window() const { return Screen() ? Screen()->GetWavWindow() : nullptr; }
    template <class T>
    T* OpenModal() const
    {
        for (gui::Handle handle : gui::Ui::Get()->OpenModalWindows()) {
            if (auto* w = dynamic_cast<T*>(gui::Window::FromHandle(handle))) {
                return w;
            }
        }
        return nullptr;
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
    static int RowIndex(widgets::MyListBox& list, int id)
    {
        for (int i = 0; i < list.GetCellCount(); ++i) {
            if (list.GetRowId(i) == id) {
                return i;
            }
        }
        return -1;
    }
    static int RowIndexByText(widgets::MyListBox& list, const std::wstring& text)
    {
        for (int i = 0; i < list.GetCellCount(); ++i) {
            if (list.GetRow(i)->ValueText() == text || list.GetRow(i)->Label() == text) {
                return i;
            }
        }
        return -1;
    }

    // What the settings dialog is to do when it opens: pick the model (none: keep it), type the
    // speed (none: keep it) and save, or cancel at once.
    struct DialogScript {
        std::wstring model;
        const wchar_t* speed = nullptr;
        bool cancel = false;
        int step = 0;
        std::vector<std::wstring> rows;
        std::vector<std::wstring> values;
        bool previewShown = false;
        bool previewAtOpen = false;
        bool viewOnly = false;
    };
    DialogScript script;

    void InstallDialogScript(const std::wstring& model, const wchar_t* speed, bool cancel)
    {
        script = DialogScript();
        script.model = model;
        script.speed = speed;
        script.cancel = cancel;
        driver.OnIdle([this] { return StepDialog(); });
    }
    bool StepDialog()
    {
        zdm::WavAnimationDialog* dlg = OpenModal<zdm::WavAnimationDialog>();
        if (dlg == nullptr) {
            return false;
        }
        DialogScript& d = script;
        if (d.step == 0) {
            d.viewOnly = dlg->IsViewMode();
        }
        if (d.cancel) {
            if (d.step > 0) {
                return false;
            }
            d.step = 5;
            Inject(gui::VK_ESCAPE);
            return true;
        }
        if (d.step == 0 && d.model.empty()) {
            d.step = 2;
        }
        if (d.step == 2 && d.speed == nullptr) {
            d.step = 4;
        }
        switch (d.step) {
        case 0:
            // The model row's choice list.
            ++d.step;
            dlg->Select(RowIndex(*dlg, zdm::WavAnimationDialog::ROW_MODEL), true);
            Inject(gui::VK_RETURN);
            return true;
        case 1: {
            ModalParamSubmenu* list = dlg->GetChoiceList();
            if (list == nullptr) {
                return false;
            }
            ++d.step;
            // The model highlighted when the list opens is previewed at once.
            d.previewAtOpen = dlg->GetPreviewWindow() != nullptr && dlg->GetPreviewWindow()->IsVisible() &&
                              dlg->GetPreviewedIndex() >= 0;
            if (dlg->GetPreviewWindow() != nullptr) {
                // In the corner of the screen area, off the key bars.
                const gui::Rect area = widgets::GetGuiMetrics().contentArea;
                const gui::Rect at = dlg->GetPreviewWindow()->NormalRect();
                EXPECT_EQ(at.right, area.right);
                EXPECT_EQ(at.bottom, area.bottom);
                EXPECT_EQ(at.Width(), zdm::WavAnimationDialog::PREVIEW_SIZE);
            }
            const int at = RowIndexByText(*list, d.model);
            EXPECT_GE(at, 0);
            list->Select(at, true);
            // The highlighted model is previewed while the list is open.
            dlg->OnChoiceSelChanged();
            d.previewShown = dlg->GetPreviewWindow() != nullptr && dlg->GetPreviewWindow()->IsVisible();
            Shoot("wavanimation_dialog_models.png");
            Inject(gui::VK_RETURN);
            return true;
        }
        case 2: {
            if (dlg->IsChoiceListOpen()) {
                return false;
            }
            ++d.step;
            for (int i = 0; i < dlg->GetCellCount(); ++i) {
                d.rows.push_back(dlg->GetRow(i)->Label());
                d.values.push_back(dlg->GetRow(i)->ValueText());
            }
            dlg->Select(RowIndex(*dlg, zdm::WavAnimationDialog::ROW_PLAYBACK_SPEED), true);
            Inject(gui::VK_RETURN);
            return true;
        }
        case 3: {
            auto* entry = OpenModal<widgets::CTextEditDlg>();
            if (entry == nullptr || !entry->IsInLoop()) {
                return false;
            }
            ++d.step;
            // The typed text replaces the shown one.
            for (std::size_t i = 0; i < entry->EditField().Text().size() + 2; ++i) {
                driver.Press(gui::VK_BACK);
            }
            driver.Type(d.speed);
            driver.Press(gui::VK_RETURN);
            return true;
        }
        case 4:
            if (OpenModal<widgets::CTextEditDlg>() != nullptr || dlg->IsChoiceListOpen()) {
                return false;
            }
            ++d.step;
            Shoot("wavanimation_dialog.png");
            dlg->Select(RowIndex(*dlg, ModalParamDlg::SAVE_ROW_ID), true);
            Inject(gui::VK_RETURN);
            return true;
        default:
            return false;
        }
    }

    // Enter on the project's row of the list opens it, and its settings dialog at once.
    void OpenProject(const std::wstring& project, const std::wstring& model, const wchar_t* speed, bool cancel)
    {
        InstallDialogScript(model, speed, cancel);
        Screen()->ShowProjectList();
        driver.RunUntilIdle();
        ASSERT_NE(Screen()->GetProjectList(), nullptr);
        Screen()->GetProjectList()->SelectByText(project);
        Press(gui::VK_RETURN);
        driver.OnIdle({});
        ASSERT_NE(Window(), nullptr);
        EXPECT_EQ(script.step, 5);
    }

    // The settings command of the project menu with the script.
    void RunSettings(const std::wstring& model, const wchar_t* speed, bool cancel)
    {
        InstallDialogScript(model, speed, cancel);
        Window()->OnMenuCommand(zdm::WavAnimationWnd::CMD_SETTINGS);
        driver.RunUntilIdle();
        driver.OnIdle({});
        EXPECT_EQ(script.step, 5);
    }

    // Opens the project; its settings dialog picks the model, types the speed and saves.
    void OpenWithModel(const std::wstring& project, const std::wstring& model, const wchar_t* speed)
    {
        ASSERT_NO_FATAL_FAILURE(OpenProject(project, model, speed, false));
        EXPECT_TRUE(script.previewAtOpen) << "the model highlighted as the list opens is previewed";
        EXPECT_TRUE(script.previewShown);
        // The model, three channel rows, ..., the two animation rows, Save.
        const std::vector<std::wstring>& rows = script.rows;
        ASSERT_GE(rows.size(), 6u);
        EXPECT_EQ(rows[0], texts::WavAnimation.Model);
        EXPECT_EQ(rows[1], platform::FormatWide(texts::WavAnimation.ChannelForDirection, 10));
        EXPECT_EQ(rows[3], platform::FormatWide(texts::WavAnimation.ChannelForDirection, 12));
        // The measurement's own channel row gives way to the directions' rows.
        EXPECT_EQ(std::count(rows.begin(), rows.end(), texts::MeasDlg.Channel), 0);
        EXPECT_EQ(rows[rows.size() - 3], texts::ZDM.VibrationScale + L"[%]");
        EXPECT_EQ(rows[rows.size() - 2], texts::ZDM.PlaybackSpeed + L"[%]");
    }

    void Measure()
    {
        ended.Reset();
        Press(gui::VK_RETURN);
        ASSERT_TRUE(Screen()->IsMeasuring()) << (shown.empty() ? std::string() : platform::WideToUtf8(shown.back()));
        // The point measures again and again until Esc stops it.
        ASSERT_TRUE(TickUntil([&] { return Window()->GetAnimation().GetBuffer(10)->IsFilled() &&
                                           Window()->GetAnimation().GetBuffer(11)->IsFilled() &&
                                           Window()->GetAnimation().GetBuffer(12)->IsFilled(); }));
        Press(gui::VK_ESCAPE);
        ASSERT_TRUE(TickUntil([&] { return !Screen()->IsMeasuring(); }));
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

    // Every graph's cursor is the sample nearest the time, wrapped into its length.
    void ExpectCursorsAt(double t)
    {
        std::vector<k6120::CGraph*> graphs;
        Window()->GetGraphWindow()->GetGraphsWithData(graphs);
        ASSERT_EQ(graphs.size(), 3u);
        for (k6120::CGraph* g : graphs) {
            const k6120::DataBuffer* b = g->GetBuffer();
            const double dt = b->GetLiveSettings().GetSampleInterval();
            const auto n = static_cast<std::int64_t>(b->GetMainArrayLength());
            std::int64_t k = static_cast<std::int64_t>(std::llround(t / dt)) % n;
            if (k < 0) {
                k += n;
            }
            EXPECT_EQ(b->GetViewState().cursor, k) << "t " << t << " dt " << dt;
        }
    }

    fs::path ProjectsFolder() const { return km7test::PathOf(Screen()->GetProjectsFolder()); }

    // The names the project list shows.
    std::vector<std::wstring> ListedProjects()
    {
        Screen()->ShowProjectList();
        driver.RunUntilIdle();
        std::vector<std::wstring> names;
        if (widgets::MySelectDlg* list = Screen()->GetProjectList()) {
            for (int i = 0; i < list->RowCount(); ++i) {
                names.push_back(list->GetRow(i)->Label());
            }
        }
        return names;
    }

    // A message box that opens is read into `shown` and closed with Enter.
    bool AnswerBox()
    {
        auto* box = OpenModal<widgets::CMsgDlg>();
        if (box == nullptr || !box->IsInLoop()) {
            return false;
        }
        shown.push_back(box->HeadingText() + L"|" + box->MessageText());
        driver.Press(gui::VK_RETURN);
        return true;
    }

    // The name entries to come: each answer types its name over the proposed one and confirms;
    // an empty answer cancels. The proposed names are kept; message boxes are answered.
    std::vector<std::wstring> nameAnswers;
    std::vector<std::wstring> proposedNames;
    void AnswerNames(std::vector<std::wstring> answers)
    {
        nameAnswers = std::move(answers);
        proposedNames.clear();
        driver.OnIdle([this] {
            if (AnswerBox()) {
                return true;
            }
            auto* entry = OpenModal<widgets::CTextEditDlg>();
            if (entry == nullptr || !entry->IsInLoop() || proposedNames.size() >= nameAnswers.size()) {
                return false;
            }
            proposedNames.push_back(entry->EditField().Text());
            const std::wstring& answer = nameAnswers[proposedNames.size() - 1];
            if (answer.empty()) {
                driver.Press(gui::VK_ESCAPE);
                return true;
            }
            for (std::size_t i = 0; i < proposedNames.back().size() + 2; ++i) {
                driver.Press(gui::VK_BACK);
            }
            driver.Type(answer);
            driver.Press(gui::VK_RETURN);
            return true;
        });
    }

    // Runs a project-list command on the named row with the name answers.
    template <class Command>
    void RunOnRow(const std::wstring& row, std::vector<std::wstring> answers, Command command)
    {
        Screen()->ShowProjectList();
        driver.RunUntilIdle();
        ASSERT_NE(Screen()->GetProjectList(), nullptr);
        Screen()->GetProjectList()->SelectByText(row);
        ASSERT_EQ(Screen()->GetProjectList()->GetSelectedTextCopy(), row);
        AnswerNames(std::move(answers));
        command();
        driver.RunUntilIdle();
        driver.OnIdle({});
        EXPECT_EQ(proposedNames.size(), nameAnswers.size());
    }
};

TEST_F(WavAnimationAppTest, MeasuresThreeDirectionsAndTheGraphCursorsFollowThePlayingAnimation)
{
    EXPECT_NE(Screen()->GetProjectList(), nullptr);
    Screen()->CreateProjectData(L"pumpA");
    ASSERT_NO_FATAL_FAILURE(OpenWithModel(L"pumpA", L"frame", L"730"));
    zdm::WavAnimationWnd* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetAnimation().GetName(), L"frame");
    EXPECT_EQ(w->GetAnimation().GetParameters().second, 730.0);
    ASSERT_EQ(w->GetAnimation().GetDirBuffers().size(), 3u);
    ASSERT_NE(Screen()->Data().GetActualSet(), nullptr);
    ASSERT_EQ(Screen()->Data().GetActualSet()->GetBuffers().size(), 3u);
    // The third direction measures at another rate (a wider range: more samples per second).
    k6120::DataBuffer* third = w->GetAnimation().GetBuffer(12);
    ASSERT_NE(third, nullptr);
    k6120::DataCellTypeParam slower = third->GetLiveSettings();
    slower.block.time.lowpass = 2000.0f;
    third->GetLiveSettings() = slower;
    ASSERT_NE(third->GetLiveSettings().GetSampleInterval(),
              w->GetAnimation().GetBuffer(10)->GetLiveSettings().GetSampleInterval());

    // The graphs with their keys; the project menu and the view key.
    EXPECT_EQ(w->GetViewMode(), zdm::WavAnimationWnd::VIEW_GRAPHS);
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(6), texts::Menu.Project);
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(8), texts::WavAnimation.View);
    ASSERT_NO_FATAL_FAILURE(Measure());
    for (k6120::DataBuffer* b : {w->GetAnimation().GetBuffer(10), w->GetAnimation().GetBuffer(11), third}) {
        EXPECT_TRUE(b->IsFilled());
        EXPECT_GT(b->GetMainArrayLength(), 0);
    }
    Shoot("wavanimation_graphs.png");

    // A graph's cursor sets the time; the other graphs take the sample nearest it.
    std::vector<k6120::CGraph*> graphs;
    w->GetGraphWindow()->GetGraphsWithData(graphs);
    ASSERT_EQ(graphs.size(), 3u);
    graphs[0]->SetCursorLine(1001);
    const double dt0 = graphs[0]->GetBuffer()->GetLiveSettings().GetSampleInterval();
    EXPECT_DOUBLE_EQ(w->GetAnimationView()->GetTime(), 1001 * dt0);
    ExpectCursorsAt(1001 * dt0);

    // F10 shows the animation with its own keys; the play key starts it.
    ASSERT_NE(widgets::FnKeyBar::GetHandlerAt(8), nullptr);
    widgets::FnKeyBar::GetHandlerAt(8)->Invoke();
    driver.RunUntilIdle();
    EXPECT_EQ(w->GetViewMode(), zdm::WavAnimationWnd::VIEW_ANIMATION);
    EXPECT_TRUE(w->GetAnimationView()->IsVisible());
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(0), texts::ZDM.ButtonFit);
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(3), texts::ZDM.ButtonStartAnimation);
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(6), texts::Menu.Project);
    ASSERT_NE(widgets::FnKeyBar::GetHandlerAt(3), nullptr);
    widgets::FnKeyBar::GetHandlerAt(3)->Invoke();
    Screen()->UpdateKeyBar();
    driver.RunUntilIdle();
    ASSERT_TRUE(w->GetAnimationView()->IsPlaying());
    EXPECT_EQ(widgets::FnKeyBar::GetKeyLabel(3), texts::ZDM.ButtonStopAnimation);

    // 7.3 times the clock's speed: the waveforms of one and half a second wrap again and again.
    double longest = 0.0;
    for (k6120::CGraph* g : graphs) {
        const k6120::DataBuffer* b = g->GetBuffer();
        longest = std::max(longest, b->GetMainArrayLength() * b->GetLiveSettings().GetSampleInterval());
    }
    double last = w->GetAnimationView()->GetTime();
    int wraps = 0;
    for (int step = 0; step < 40; ++step) {
        driver.Advance(zdm::AnimationWnd::PLAY_PERIOD_MS);
        const double t = w->GetAnimationView()->GetTime();
        EXPECT_NE(t, last);
        // The time snaps onto the waveforms' samples and wraps into their lengths.
        EXPECT_GE(t, 0.0);
        EXPECT_LT(t, longest);
        wraps += t < last ? 1 : 0;
        last = t;
        ExpectCursorsAt(t);
    }
    EXPECT_GE(wraps, 5);
    Shoot("wavanimation_playing.png");

    // Esc stops at time 0 with every cursor at sample 0; the next Esc leaves the project.
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(w->GetAnimationView()->IsPlaying());
    EXPECT_EQ(w->GetAnimationView()->GetTime(), 0.0);
    for (k6120::CGraph* g : graphs) {
        EXPECT_EQ(g->GetBuffer()->GetViewState().cursor, 0);
    }
    ASSERT_EQ(Window(), w);
    Press(gui::VK_ESCAPE);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_NE(Screen()->GetProjectList(), nullptr);
    Shoot("wavanimation_list.png");
}

// The settings command keeps the readings unless the model or a channel changes; the saved
// readings come back as the trend, Esc returns from it; a reopened project finds its model and
// its bindings again.
TEST_F(WavAnimationAppTest, SettingsKeepOrReplaceThePointsAndTheSavedReadingsComeBack)
{
    Screen()->CreateProjectData(L"fanB");
    ASSERT_NO_FATAL_FAILURE(OpenWithModel(L"fanB", L"frame", L"50"));
    zdm::WavAnimationWnd* w = Window();
    ASSERT_NO_FATAL_FAILURE(Measure());
    const std::vector<k6120::DataBuffer*> measured = w->ShownBuffers();
    ASSERT_EQ(measured.size(), 3u);

    // The project menu: save offered for the new readings; clear and trend once they are stored.
    Screen()->Handlers().menu1.Invoke();
    Screen()->UpdateKeyBar();
    driver.RunUntilIdle();
    widgets::MyListBox* menu = Screen()->GetMenuList();
    ASSERT_NE(menu, nullptr);
    std::vector<std::pair<int, bool>> rows;
    for (int i = 0; i < menu->GetCellCount(); ++i) {
        rows.emplace_back(menu->GetRowId(i), menu->GetRow(i)->IsEnabled());
    }
    EXPECT_EQ(rows, (std::vector<std::pair<int, bool>>{{zdm::WavAnimationWnd::CMD_SETTINGS, true},
                                                       {zdm::WavAnimationWnd::CMD_SAVE_DATA, true},
                                                       {zdm::WavAnimationWnd::CMD_CLEAR_DATA, false},
                                                       {zdm::WavAnimationWnd::CMD_VIEW_TREND, false}}));
    EXPECT_EQ(menu->GetRow(3)->Label(), L"View Trend");
    driver.Advance(10);
    Shoot("wavanimation_menu.png");
    Press(gui::VK_ESCAPE);
    EXPECT_EQ(Screen()->GetMenuList(), nullptr);
    ASSERT_EQ(Window(), w);

    // Cancelled, or only the speed changed: the same points keep their readings.
    ASSERT_NO_FATAL_FAILURE(RunSettings(L"", nullptr, true));
    EXPECT_EQ(w->ShownBuffers(), measured);
    ASSERT_NO_FATAL_FAILURE(RunSettings(L"", L"-5", false));
    EXPECT_FALSE(script.viewOnly);
    EXPECT_EQ(w->ShownBuffers(), measured);
    EXPECT_EQ(w->GetAnimation().GetParameters().second, -5.0);
    EXPECT_TRUE(measured[0]->IsFilled());

    // Saved: the trend shows the stored readings and the animation plays them; Esc goes back.
    ASSERT_TRUE(Screen()->Data().IsActualSetModified());
    w->OnMenuCommand(zdm::WavAnimationWnd::CMD_SAVE_DATA);
    EXPECT_FALSE(Screen()->Data().IsActualSetModified());
    w->OnMenuCommand(zdm::WavAnimationWnd::CMD_VIEW_TREND);
    ASSERT_TRUE(w->IsTrendShown());
    const std::vector<k6120::DataBuffer*> trend = w->ShownBuffers();
    ASSERT_EQ(trend.size(), 3u);
    EXPECT_NE(trend, measured);
    EXPECT_EQ(w->GetAnimation().GetBuffer(10), trend[0]);
    for (k6120::DataBuffer* b : trend) {
        EXPECT_TRUE(b->IsFilled());
        EXPECT_EQ(b->GetMainArrayLength(), 4096);
    }
    // The first direction's trend holds the 2 mm/s sine of the first channel.
    EXPECT_GT(w->GetAnimation().GetDirAmplitude(10), 0.0);
    double t = 0.0;
    double peak = 0.0;
    for (int i = 0; i < 400; ++i) {
        t = i / 4096.0;
        peak = std::max(peak, std::abs(w->GetAnimation().GetDirValue(10, t)));
    }
    EXPECT_GT(peak, 1.5);
    Shoot("wavanimation_trend.png");
    Press(gui::VK_ESCAPE);
    EXPECT_FALSE(w->IsTrendShown());
    ASSERT_EQ(Window(), w);
    EXPECT_EQ(w->GetAnimation().GetBuffer(10), measured[0]);

    // With readings in the project the settings are only shown; cleared, they can change.
    ASSERT_NO_FATAL_FAILURE(RunSettings(L"", nullptr, true));
    EXPECT_TRUE(script.viewOnly);
    w->OnMenuCommand(zdm::WavAnimationWnd::CMD_CLEAR_DATA);
    ASSERT_NO_FATAL_FAILURE(RunSettings(L"single", nullptr, false));
    EXPECT_FALSE(script.viewOnly);
    EXPECT_EQ(w->GetAnimation().GetName(), L"single");
    ASSERT_EQ(w->ShownBuffers().size(), 1u);
    EXPECT_EQ(w->GetAnimation().GetBuffer(10), w->ShownBuffers()[0]);
    EXPECT_EQ(w->GetAnimation().GetBuffer(11), nullptr);

    // Closed and opened again: the model and the binding come back (the dialog is cancelled).
    Press(gui::VK_ESCAPE);
    ASSERT_EQ(Window(), nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenProject(L"fanB", L"", nullptr, true));
    w = Window();
    EXPECT_EQ(w->GetAnimation().GetName(), L"single");
    EXPECT_EQ(w->GetAnimation().GetModel().dirs.size(), 1u);
    ASSERT_EQ(w->ShownBuffers().size(), 1u);
    EXPECT_EQ(w->GetAnimation().GetBuffer(10), w->ShownBuffers()[0]);
}

// ---- the project list and the project files ---------------------------------------------------------

// The list shows the folders that hold a project: its script as the file, the backup or the
// temporary copy an interrupted save left, or a data file; other folders are no projects. The
// project kept only as its backup opens, and leaving it brings its files back into their form.
TEST_F(WavAnimationAppTest, TheListShowsFoldersHoldingTheScriptInAnyStoredFormOrData)
{
    Screen()->CreateProjectData(L"whole");
    const fs::path folder = ProjectsFolder();
    const fs::path script = folder / "whole" / "script";
    struct Case {
        const char* name;
        const char* file;  // copied from a whole project's script; none: an empty folder
        bool listed;
    };
    const Case cases[] = {
        {"backupOnly", "script.backup", true},
        {"tmpOnly", "script.tmp", true},
        {"dataOnly", "data/Data_00001.bin", true},
        {"oldData", "Data_00003.bin", true},
        {"notes", "notes.txt", false},
        {"otherData", "data/readme.txt", false},
        {"scriptFolder", "script/x", false},
        {"empty", nullptr, false},
    };
    for (const Case& c : cases) {
        fs::create_directories(folder / c.name);
        if (c.file != nullptr) {
            const fs::path file = folder / c.name / c.file;
            fs::create_directories(file.parent_path());
            fs::copy_file(script, file);
        }
    }
    const std::vector<std::wstring> listed = ListedProjects();
    EXPECT_NE(std::find(listed.begin(), listed.end(), L"whole"), listed.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring name = platform::Utf8ToWide(c.name);
        EXPECT_EQ(Screen()->ProjectExists(name), c.listed);
        EXPECT_EQ(std::find(listed.begin(), listed.end(), name) != listed.end(), c.listed);
    }

    ASSERT_NO_FATAL_FAILURE(OpenProject(L"backupOnly", L"", nullptr, true));
    ASSERT_NE(Screen()->Data().GetActualProject(), nullptr);
    EXPECT_EQ(Screen()->Data().GetActualProject()->Count(), 1u);
    Press(gui::VK_ESCAPE);
    ASSERT_EQ(Window(), nullptr);
    EXPECT_TRUE(fs::is_regular_file(folder / "backupOnly" / "script"));
    // The summary the folder lacked is written when the project is left.
    EXPECT_TRUE(fs::is_regular_file(folder / "backupOnly" / "info"));
    EXPECT_TRUE(shown.empty()) << platform::WideToUtf8(shown.front());
}

// Refreshing a project that cannot be opened is an error the screen shows; the list comes back.
TEST_F(WavAnimationAppTest, LeavingAProjectThatCannotBeRefreshedShowsWhy)
{
    Screen()->CreateProjectData(L"held");
    EXPECT_THROW(Screen()->RefreshProjectData(L"missing"), utils::UtilsError);
    Screen()->RefreshProjectData(L"held");

    ASSERT_NO_FATAL_FAILURE(OpenProject(L"held", L"", nullptr, true));
    // Another program takes the project while it is open.
    std::ofstream(ProjectsFolder() / "held" / "lock").close();
    driver.OnIdle([this] { return AnswerBox(); });
    Press(gui::VK_ESCAPE);
    driver.OnIdle({});
    ASSERT_EQ(Window(), nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(k6120::GetInterfaceErrorText(33)), std::wstring::npos) << platform::WideToUtf8(shown[0]);
    EXPECT_NE(Screen()->GetProjectList(), nullptr);
}

// Leaving a project saves its tree under the notice "Saving..." before the window goes.
TEST_F(WavAnimationAppTest, LeavingAProjectSavesItUnderTheSavingNotice)
{
    struct Notice {
        std::wstring text;
        std::int32_t from = 0, to = 0;
        std::size_t recordsOnDiscAtClose = 0;
    };
    std::vector<Notice> notices;
    const fs::path folder = ProjectsFolder();
    auto registration = k6120::ShowProjectNotice().Register(
        [&](const std::wstring& text, std::int32_t from, std::int32_t to) -> std::shared_ptr<void> {
            notices.push_back({text, from, to, 0});
            const std::size_t at = notices.size() - 1;
            return std::shared_ptr<void>(nullptr, [&notices, at, folder](void*) {
                k6120::ProjectAnalyser onDisc;
                if (onDisc.Open(km7test::WidePath(folder), L"kept", true) == 0) {
                    notices[at].recordsOnDiscAtClose = onDisc.Count();
                }
            });
        });
    Screen()->CreateProjectData(L"kept");
    ASSERT_NO_FATAL_FAILURE(OpenWithModel(L"kept", L"frame", L"50"));
    ASSERT_NO_FATAL_FAILURE(Measure());
    // The readings are saved with the question about them; the tree with its three measurements
    // then goes to the disc under the notice.
    notices.clear();
    Press(gui::VK_ESCAPE);
    ASSERT_EQ(Window(), nullptr);
    const auto saving = std::find_if(notices.begin(), notices.end(),
                                     [](const Notice& n) { return n.text == texts::Messages.Saving; });
    ASSERT_NE(saving, notices.end());
    EXPECT_EQ(saving->text, L"Saving...");
    EXPECT_EQ(saving->from, 0);
    EXPECT_EQ(saving->to, 100);
    EXPECT_EQ(saving->recordsOnDiscAtClose, 4u);
}

// ---- the notices of the trend and of saving ------------------------------------------------------------

// Looks for a notice on every tick of its own timer, which runs in whatever loop the window layer
// is in (also while the window waits with the notice up).
class NoticeWatch : public gui::Window {
public:
    explicit NoticeWatch(gui::test::Driver& driver) : m_driver(driver) {}

    void OnTimer(gui::UINT) override
    {
        widgets::CNotifyWnd* notice = Find(m_driver.ui().Top());
        if (notice == nullptr) {
            return;
        }
        const std::uint32_t now = m_driver.clock().Now();
        if (!seen) {
            seen = true;
            first = now;
            text = notice->NoticeText();
            visible = notice->IsVisible();
            stateAtFirst = state && state();
        }
        last = now;
    }
    void Reset() { seen = false; }

    bool seen = false;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::wstring text;
    bool visible = false;
    bool stateAtFirst = false;
    // What is looked at when the notice is first seen.
    std::function<bool()> state;

private:
    static widgets::CNotifyWnd* Find(gui::Window* window)
    {
        if (window == nullptr) {
            return nullptr;
        }
        if (auto* notice = dynamic_cast<widgets::CNotifyWnd*>(window)) {
            return notice;
        }
        for (gui::Window* child : window->Children()) {
            if (widgets::CNotifyWnd* notice = Find(child)) {
                return notice;
            }
        }
        return nullptr;
    }

    gui::test::Driver& m_driver;
};

// Saving and the trend stand under their notices for half a second of the window clock before
// they run; a save that fails shows the core error and keeps the readings unsaved.
TEST_F(WavAnimationAppTest, SaveAndTrendRunAfterTheirNoticesStoodHalfASecond)
{
    Screen()->CreateProjectData(L"slow");
    ASSERT_NO_FATAL_FAILURE(OpenWithModel(L"slow", L"frame", L"50"));
    zdm::WavAnimationWnd* w = Window();
    ASSERT_NO_FATAL_FAILURE(Measure());
    ASSERT_TRUE(Screen()->Data().IsActualSetModified());

    NoticeWatch watch(driver);
    ASSERT_TRUE(watch.Create(dialog.get(), {0, 0, 1, 1}, gui::WS_CHILD, 77));
    watch.SetTimer(1, 10);

    // The data folder cannot be made: the save fails with the core error, the readings stay.
    const fs::path data = ProjectsFolder() / "slow" / "data";
    fs::remove_all(data);
    std::ofstream(data).close();
    shown.clear();
    driver.OnIdle([this] { return AnswerBox(); });
    w->OnMenuCommand(zdm::WavAnimationWnd::CMD_SAVE_DATA);
    driver.RunUntilIdle();
    driver.OnIdle({});
    EXPECT_TRUE(watch.seen);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(k6120::GetInterfaceErrorText(24)), std::wstring::npos) << platform::WideToUtf8(shown[0]);
    EXPECT_TRUE(Screen()->Data().IsActualSetModified());
    fs::remove(data);
    shown.clear();

    struct Step {
        const char* name;
        int command;
        const wchar_t* notice;
        std::function<bool()> done;
    };
    const Step steps[] = {
        {"save", zdm::WavAnimationWnd::CMD_SAVE_DATA, L"Saving...",
         [&] { return !Screen()->Data().IsActualSetModified(); }},
        {"trend", zdm::WavAnimationWnd::CMD_VIEW_TREND, L"Loading...", [&] { return w->IsTrendShown(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        watch.Reset();
        watch.state = step.done;
        w->OnMenuCommand(step.command);
        driver.RunUntilIdle();
        ASSERT_TRUE(watch.seen);
        EXPECT_EQ(watch.text, step.notice);
        EXPECT_TRUE(watch.visible);
        // Up for the half second (seen on the first and the last tick of the watch's 10 ms
        // timer), and the step done only after it.
        EXPECT_GE(watch.last - watch.first, 480u);
        EXPECT_FALSE(watch.stateAtFirst);
        EXPECT_TRUE(step.done());
    }
    EXPECT_EQ(shown, std::vector<std::wstring>{}) << platform::WideToUtf8(shown.empty() ? L"" : shown[0]);
    watch.DestroyWindow();
}

// ---- the app's name and the project commands -----------------------------------------------------------

// App 20 carries its name: the main dialog's title, and the stem of the names proposed for new
// projects.
TEST_F(WavAnimationAppTest, TheAppsNameIsItsTitleAndTheStemOfNewProjectNames)
{
    ASSERT_NE(dialog->CurrentAppTitle(), nullptr);
    EXPECT_EQ(*dialog->CurrentAppTitle(), L"Wav Animation");
    EXPECT_EQ(Screen()->GetNewProjectBaseName(), L"WavAnimation");
    Screen()->CreateProjectData(L"WavAnimation01");
    ASSERT_NO_FATAL_FAILURE(ListedProjects());
    AnswerNames({L"WavAnimation02"});
    Screen()->CreateProject();
    driver.RunUntilIdle();
    driver.OnIdle({});
    EXPECT_EQ(proposedNames, std::vector<std::wstring>{L"WavAnimation02"});
    const std::vector<std::wstring> listed = ListedProjects();
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"WavAnimation01", L"WavAnimation02"}));
}

// A project made while two modules are connected carries both modules' channel groups.
TEST_F(WavAnimationAppTest, ANewProjectOnTwoModulesCarriesBothChannelGroups)
{
    GetInstrument().InitCnt(1, 2);
    GetInstrument().GetModule(0)->channels.settlingProlongation = 3;
    GetInstrument().GetModule(1)->channels.settlingProlongation = 9;
    ASSERT_NO_FATAL_FAILURE(ListedProjects());
    AnswerNames({L"twin"});
    Screen()->CreateProject();
    driver.RunUntilIdle();
    driver.OnIdle({});
    k6120::ProjectAnalyser project;
    ASSERT_EQ(project.Open(km7test::WidePath(ProjectsFolder()), L"twin", true), 0);
    ASSERT_NE(project.GetRoot(), nullptr);
    const k6120::ChannelGroupSettings& channels = project.GetRoot()->content.channels;
    const auto groups = k6120::ChannelGroupSettings::ListChain(channels);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->settlingProlongation, 3u);
    EXPECT_EQ(groups[1]->settlingProlongation, 9u);
}

// Copy makes a project of the same tree without the readings; rename moves the folder, and a
// name in use is refused with the core error and leaves both folders as they were.
TEST_F(WavAnimationAppTest, CopyKeepsTheTreeWithoutReadingsAndRenameRefusesANameInUse)
{
    const std::wstring folder = km7test::WidePath(ProjectsFolder());
    Screen()->CreateProjectData(L"src");
    ASSERT_NO_FATAL_FAILURE(OpenWithModel(L"src", L"frame", L"50"));
    ASSERT_NO_FATAL_FAILURE(Measure());
    Window()->OnMenuCommand(zdm::WavAnimationWnd::CMD_SAVE_DATA);
    Press(gui::VK_ESCAPE);
    ASSERT_EQ(Window(), nullptr);
    ASSERT_TRUE(Screen()->ProjectHasData(L"src"));
    const auto count = [&](const std::wstring& name) {
        k6120::ProjectAnalyser project;
        return project.Open(folder, name, true) == 0 ? project.Count() : 0u;
    };
    ASSERT_EQ(count(L"src"), 4u);

    RunOnRow(L"src", {L"dst"}, [this] { Screen()->CopyProject(); });
    EXPECT_EQ(proposedNames, std::vector<std::wstring>{L"src_copy01"});
    EXPECT_EQ(count(L"dst"), 4u);
    EXPECT_FALSE(Screen()->ProjectHasData(L"dst"));
    EXPECT_TRUE(Screen()->ProjectHasData(L"src"));

    // The name in use: the error, then the entry again with the typed name, cancelled.
    shown.clear();
    RunOnRow(L"src", {L"dst", L""}, [this] { Screen()->RenameProject(); });
    EXPECT_EQ(proposedNames, (std::vector<std::wstring>{L"src", L"dst"}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(k6120::GetInterfaceErrorText(9)), std::wstring::npos) << platform::WideToUtf8(shown[0]);
    EXPECT_EQ(count(L"src"), 4u);
    EXPECT_TRUE(Screen()->ProjectHasData(L"src"));
    EXPECT_EQ(count(L"dst"), 4u);
    EXPECT_FALSE(Screen()->ProjectHasData(L"dst"));

    shown.clear();
    RunOnRow(L"src", {L"moved"}, [this] { Screen()->RenameProject(); });
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(fs::exists(ProjectsFolder() / "src"));
    EXPECT_EQ(count(L"moved"), 4u);
    EXPECT_TRUE(Screen()->ProjectHasData(L"moved"));
    EXPECT_EQ(ListedProjects(), (std::vector<std::wstring>{L"dst", L"moved"}));
}

}  // namespace

namespace {

// Beside the project list the app says what it does, how a project is made and where its machine
// models come from (and that there is none yet); its project key opens the menu with New.
TEST_F(WavAnimationAppTest, TheListSaysWhatTheAppNeedsAndItsProjectKeyMakesOne)
{
    const auto hintDrawn = [this] {
        const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
        return zdmtest::TextDrawn(driver, *Screen(), Screen()->GetHintRect(), Screen()->GetHintText(),
                                  &metrics.Font(widgets::GUI_FONT_DIALOG), metrics.colours.white,
                                  gui::DT_LEFT | gui::DT_TOP | gui::DT_WORDBREAK | gui::DT_NOPREFIX);
    };
    ASSERT_NE(Screen()->GetProjectList(), nullptr);
    const std::wstring hint = Screen()->GetHintText();
    EXPECT_EQ(hint.find(texts::WavAnimation.AppHint), 0u);
    EXPECT_NE(hint.find(GetModelsPath()), std::wstring::npos) << "where the models are";
    EXPECT_EQ(hint.find(texts::WavAnimation.NoModels), std::wstring::npos) << "there are two";
    EXPECT_TRUE(hintDrawn());
    Shoot("wavanimation_list_hint.png");
    EXPECT_TRUE(zdmtest::KeyShows(driver, 6, texts::Menu.Project));
    EXPECT_TRUE(zdmtest::KeyShows(driver, 9, texts::MenuGlobals.MENU));
    EXPECT_TRUE(zdmtest::KeyShows(driver, widgets::FnKeyBar::ESC, texts::Menu.MainScreen));

    Press(gui::VK_F1 + 7);
    widgets::MyListBox* menu = Screen()->GetMenuList();
    ASSERT_NE(menu, nullptr);
    ASSERT_GT(menu->GetCellCount(), 0);
    EXPECT_EQ(menu->GetRowId(0), ScreenModulProject2::MENU_NEW);
    EXPECT_TRUE(menu->IsCellEnabled(0));
    Press(gui::VK_ESCAPE);

    // Without model files the hint says there is none yet; a project opens all the same.
    for (const auto& file : fs::directory_iterator(models)) {
        fs::remove(file.path());
    }
    Screen()->ShowProjectList();
    driver.RunUntilIdle();
    EXPECT_NE(Screen()->GetHintText().find(texts::WavAnimation.NoModels), std::wstring::npos);
    EXPECT_TRUE(hintDrawn());

    // A project open: its window covers the screen, the hint is gone.
    Screen()->CreateProjectData(L"bare");
    ASSERT_NO_FATAL_FAILURE(OpenProject(L"bare", L"", nullptr, true));
    EXPECT_TRUE(Screen()->GetHintText().empty());
}

// A project without a model (its settings cancelled) says in its window what is missing and where
// models come from, offers no START, and keeps the project and view keys; with a model chosen the
// graphs come and START is offered.
TEST_F(WavAnimationAppTest, AProjectWithoutAModelSaysWhatIsMissing)
{
    Screen()->CreateProjectData(L"bare");
    ASSERT_NO_FATAL_FAILURE(OpenProject(L"bare", L"", nullptr, true));
    zdm::WavAnimationWnd* w = Window();
    ASSERT_NE(w, nullptr);
    const std::wstring hint = w->GetHintText();
    EXPECT_EQ(hint.find(texts::WavAnimation.NoModelChosen), 0u);
    EXPECT_FALSE(w->GetGraphWindow()->IsVisible());
    EXPECT_FALSE(w->GetAnimationView()->IsVisible());
    const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    const gui::Font& font = metrics.Font(widgets::GUI_FONT_DIALOG);
    const int margin = font.Metrics().tmHeight;
    const gui::Rect client = w->ClientRect();
    EXPECT_TRUE(zdmtest::TextDrawn(driver, *w, {margin, margin, client.right - margin, client.bottom - margin}, hint,
                                   &font, metrics.colours.white,
                                   gui::DT_LEFT | gui::DT_TOP | gui::DT_WORDBREAK | gui::DT_NOPREFIX));
    Shoot("wavanimation_no_model.png");
    EXPECT_TRUE(zdmtest::KeyBlank(driver, 0)) << "nothing to measure";
    EXPECT_TRUE(zdmtest::KeyShows(driver, 6, texts::Menu.Project));
    EXPECT_TRUE(zdmtest::KeyShows(driver, 8, texts::WavAnimation.View));

    ASSERT_NO_FATAL_FAILURE(RunSettings(L"frame", nullptr, false));
    EXPECT_TRUE(w->GetHintText().empty());
    EXPECT_TRUE(w->GetGraphWindow()->IsVisible());
    EXPECT_TRUE(zdmtest::KeyShows(driver, 0, texts::Buttons.Start));
}

// A model with more directions than the instrument has AC channels: the directions beyond them
// show "none" for their channel (not a channel number past the last).
TEST_F(WavAnimationAppTest, DirectionsWithoutAChannelSayNone)
{
    WriteModelFile(models / "ten.model", ModelWithDirections(10));
    Screen()->CreateProjectData(L"wide");
    ASSERT_NO_FATAL_FAILURE(OpenProject(L"wide", L"ten", L"10", false));
    const int ac = GetInstrument().GetAcTotal();
    ASSERT_LT(ac, 10);
    ASSERT_GE(script.values.size(), 11u);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const std::wstring& value = script.values[static_cast<std::size_t>(1 + i)];
        if (i < ac) {
            EXPECT_EQ(value, std::to_wstring(i + 1));
        } else {
            EXPECT_EQ(value, texts::WavAnimation.NoChannel);
        }
    }
}

}  // namespace
