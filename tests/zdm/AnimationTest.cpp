/*
 * Checks the animation settings alone, then together with the window that plays them.
 * SineAnimation supplies predictable displacements: a test fills its amplitudes map, and the code
 * under test asks for values through the virtual methods. New settings enter through Set,
 * SetNameAndParameters or ReadJson, and the window tests look at how the attached window answers,
 * by stopping, refitting or keeping its view. Play is moved on by driver.Advance and not by
 * waiting, so the model time reached can be worked out exactly.
 */
#include "zdm/Animation.hpp"
#include "zdm/AnimationWnd.hpp"

#include "../widgets/DialogFixture.hpp"
#include "TestPaths.hpp"
#include "instrument/ColourScheme.hpp"
#include "shell/ScreenLauncher.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/KeyFace.hpp"
#include "widgets/GuiMetrics.hpp"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

// The animation settings (JSON form, parameter steps, take-over) and the animation window (play
// on the interface clock, its listener, the arrow modes, the commands bound by the key map and
// the parameter box).

namespace {

namespace fs = std::filesystem;

// A text that does not parse is reported with the reader's message, but the test goes on with
// whatever value was filled in.
Json::Value Parse(const std::string& text)
{
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::string errors;
    // newCharReader hands over ownership of the reader, so the unique_ptr has to delete it.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &v, &errors)) << errors;
    return v;
}

// Sine displacements: direction d swings with amplitude amplitudes[d] at 1 Hz.
class SineAnimation : public Animation {
public:
    // t comes by reference but is left unchanged, so the caller's time stays as it was. A
    // direction without an entry in the map stands still.
    double GetDirValue(std::int32_t direction, double& t) override
    {
        auto it = amplitudes.find(direction);
        return it == amplitudes.end() ? 0.0 : it->second * std::sin(2.0 * 3.141592653589793 * t);
    }
    double GetDirAmplitude(std::int32_t direction) override
    {
        auto it = amplitudes.find(direction);
        return it == amplitudes.end() ? 0.0 : it->second;
    }
    void ClearData() override { ++cleared; }
    void OnModelChanged() override { ++changed; }

    std::map<std::int32_t, double> amplitudes;
    // Lets a test prove that a refused ReadJson did not even call ClearData.
    int cleared = 0;
    int changed = 0;
};

// A closed loop of four corners with d lifted by 0.5, so the frame is not flat. The directions are
// numbered 1 to 3 and sit on a, c and d; the tests use these numbers as keys of the amplitudes
// map.
zdm::Model Frame()
{
    zdm::Model m;
    m.vertices = {{"a", 0.0, 0.0, 0.0}, {"b", 1.0, 0.0, 0.0}, {"c", 1.0, 1.0, 0.0}, {"d", 0.0, 1.0, 0.5}};
    m.edges = {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "a"}};
    m.dirs = {{1, "a", 0.0, 0.0}, {2, "c", 0.0, 1.5707963267948966}, {3, "d", 1.0, 0.3}};
    return m;
}

TEST(AnimationSettingsTest, JsonFormReadsDefaultsInfinitiesAndKeepsStateOnBadTypes)
{
    SineAnimation a;
    a.ReadJson(Parse("{}"));
    EXPECT_TRUE(a.GetName().empty());
    EXPECT_TRUE(a.GetModel().IsEmpty());
    EXPECT_EQ(a.GetParameters(), (Animation::Parameters{50.0, 10.0}));

    struct Case {
        const char* json;
        double vibration;
        double speed;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Of the strings, "Infinity" and "-Infinity" are taken as numbers; "inf", "1e3", null and true
    // fall back to the defaults 50 and 10. All cases read into the same object, so the second one
    // also shows that a read starts from the defaults: the infinite scale of the first case is
    // back at 50.
    for (const Case& c : {Case{R"({"parameters": {"vibration scale": "Infinity"}})", inf, 10.0},
                          Case{R"({"parameters": {"playback speed": "-Infinity"}})", 50.0, -inf},
                          Case{R"({"parameters": {"vibration scale": "inf", "playback speed": "1e3"}})", 50.0, 10.0},
                          Case{R"({"parameters": {"vibration scale": 20, "playback speed": 2.5}})", 20.0, 2.5},
                          Case{R"({"parameters": {"vibration scale": null, "playback speed": true}})", 50.0, 10.0}}) {
        SCOPED_TRACE(c.json);
        a.ReadJson(Parse(c.json));
        EXPECT_EQ(a.GetParameters().first, c.vibration);
        EXPECT_EQ(a.GetParameters().second, c.speed);
    }

    // Written and read back: the same name, model and parameters.
    a.Set(L"Pumpe \u00fcber", Frame(), {33.0, 7.0});
    const Json::Value written = a.WriteJson();
    EXPECT_EQ(written["parameters"]["vibration scale"].asDouble(), 33.0);
    // A fresh object starts from the defaults, so 33 and 7 can only come from the JSON.
    SineAnimation b;
    b.ReadJson(written);
    EXPECT_EQ(b.GetName(), L"Pumpe \u00fcber");
    EXPECT_TRUE(b.GetModel().SameGeometry(a.GetModel()));
    EXPECT_EQ(b.GetParameters(), (Animation::Parameters{33.0, 7.0}));

    // A member of a wrong type: the JSON layer's error, and nothing changed.
    const int cleared = b.cleared;
    // The name in this text is valid and would differ from the present one, so keeping the old
    // name shows that nothing is taken over until all members have been read.
    EXPECT_THROW(b.ReadJson(Parse(R"({"model name": "x", "parameters": 5})")), Json::Exception);
    EXPECT_EQ(b.GetName(), L"Pumpe \u00fcber");
    EXPECT_EQ(b.cleared, cleared);
}

TEST(AnimationSettingsTest, ParameterSteps)
{
    struct Case {
        const char* name;
        double start;
        // A pointer to the step method lets one table cover all four of them.
        void (Animation::*step)();
        bool vibration;
        double expected;
    };
    // A step is a tenth of the value but has a least size: 1 for the scale, so 5 goes to 6, and
    // 0.001 for the speed, so 0.005 goes to 0.004. Results stop at 0 and 1000, as 0.5 down and
    // 999.5 up show. A negative speed grows in size when increased, from -10 to -11.
    for (const Case& c : {Case{"50 up", 50.0, &Animation::IncreaseVibrationScale, true, 55.0},
                          Case{"55 up", 55.0, &Animation::IncreaseVibrationScale, true, 60.5},
                          Case{"5 up by the smallest step", 5.0, &Animation::IncreaseVibrationScale, true, 6.0},
                          Case{"0.5 down", 0.5, &Animation::DecreaseVibrationScale, true, 0.0},
                          Case{"999.5 up", 999.5, &Animation::IncreaseVibrationScale, true, 1000.0},
                          Case{"speed 10 down", 10.0, &Animation::DecreasePlaybackSpeed, false, 9.0},
                          Case{"speed 0.005 down", 0.005, &Animation::DecreasePlaybackSpeed, false, 0.004},
                          Case{"speed -10 up keeps the sign", -10.0, &Animation::IncreasePlaybackSpeed, false, -11.0},
                          Case{"speed 999 up", 999.0, &Animation::IncreasePlaybackSpeed, false, 1000.0}}) {
        SCOPED_TRACE(c.name);
        SineAnimation a;
        // The parameter that is not under test gets its default; the pair holds the vibration
        // scale first and the playback speed second.
        a.SetNameAndParameters(L"", c.vibration ? Animation::Parameters{c.start, 10.0} : Animation::Parameters{50.0, c.start});
        (a.*c.step)();
        EXPECT_NEAR(c.vibration ? a.GetParameters().first : a.GetParameters().second, c.expected, 1e-12);
    }
}

TEST(AnimationSettingsTest, AmplitudeScaleFollowsTheLargestAmplitude)
{
    SineAnimation a;
    a.Set(L"frame", Frame(), {50.0, 10.0});
    // Without amplitudes the scale is 0 and not the result of a division by zero.
    EXPECT_EQ(a.GetAmplitudeScale(), 0.0);
    // Direction 99 is not in the model, so its 5.0 must not count; the largest amplitude is 0.004.
    a.amplitudes = {{1, 0.002}, {3, 0.004}, {99, 5.0}};
    const double r = a.GetModelRadius(a.GetCentroid());
    // At a vibration scale of 50 the largest displacement is drawn as half the model radius: 0.004
    // times the result equals 0.5 r.
    EXPECT_DOUBLE_EQ(a.GetAmplitudeScale(), 0.5 * r / 0.004);
    // A model without vertices has radius 1 and not 0, so sizes derived from it stay usable.
    EXPECT_EQ(SineAnimation().GetModelRadius({0, 0, 0}), 1.0);
}

// Gives each test a window on a known frame with known amplitudes and collects in heard the times
// its listener is told.
class AnimationWndTest : public dialogtest::DialogFixture {
protected:
    AnimationWndTest() : DialogFixture(2) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        // The scheme belongs to metrics shared by the whole program, so it is saved here, set
        // before the window is made, and put back in TearDown for the tests that follow.
        savedScheme = widgets::GetGuiMetrics().scheme;
        widgets::GetGuiMetrics().scheme = ColourScheme::Dark();
        animation.Set(L"frame", Frame(), {50.0, 10.0});
        animation.amplitudes = {{1, 0.05}, {2, 0.1}, {3, 0.08}};
        wnd = std::make_unique<zdm::AnimationWnd>(&main, gui::Rect{100, 40, 900, 520}, animation);
        wnd->SetTimeListener([this](double t) { heard.push_back(t); });
    }
    void TearDown() override
    {
        // The window has to go first, while main and the listener's target still exist. Left to
        // the destructor, it would outlive heard, which is declared after it and so destroyed
        // before it.
        wnd.reset();
        widgets::GetGuiMetrics().scheme = savedScheme;
        DialogFixture::TearDown();
    }

    SineAnimation animation;
    std::unique_ptr<zdm::AnimationWnd> wnd;
    std::vector<double> heard;
    ColourScheme savedScheme;
};

TEST_F(AnimationWndTest, TimeFollowsTheClockTimesTheSpeedAndIsHeardOnce)
{
    EXPECT_EQ(animation.GetWindow(), wnd.get());
    EXPECT_FALSE(wnd->IsPlaying());
    // Stop at time 0 tells nobody.
    wnd->Stop();
    EXPECT_TRUE(heard.empty());
    wnd->Start();
    EXPECT_TRUE(wnd->IsPlaying());
    driver.Advance(1000);
    // 1000 ms at speed 10: a tenth of a second of model time, however many ticks it took.
    EXPECT_NEAR(wnd->GetTime(), 0.1, 1e-12);
    // Guards the call of back() in the next check.
    ASSERT_FALSE(heard.empty());
    EXPECT_NEAR(heard.back(), wnd->GetTime(), 1e-15);
    for (std::size_t i = 1; i < heard.size(); ++i) {
        EXPECT_LT(heard[i - 1], heard[i]) << "each change is heard once";
    }
    const std::size_t told = heard.size();
    // Setting the time it already has is no change, so the listener hears nothing.
    wnd->SetTime(wnd->GetTime());
    EXPECT_EQ(heard.size(), told);
    wnd->Stop();
    EXPECT_FALSE(wnd->IsPlaying());
    // Stop takes the time back to 0 and tells the listener once.
    ASSERT_EQ(heard.size(), told + 1);
    EXPECT_EQ(heard.back(), 0.0);
    EXPECT_EQ(wnd->GetTime(), 0.0);

    // A new model stops the play.
    wnd->Start();
    animation.Set(L"other", Frame(), {50.0, 10.0});
    EXPECT_FALSE(wnd->IsPlaying());
    // Destroying the window must take it off the animation, or the animation would keep a dangling
    // pointer.
    wnd.reset();
    EXPECT_EQ(animation.GetWindow(), nullptr);
}

TEST_F(AnimationWndTest, KeysBoundByTheKeyMapStartAndStopThePlay)
{
    ScreenLauncher screen;
    screen.SetModelViewKeys(wnd.get(), 0);
    widgets::Ftion* play = widgets::FnKeyBar::GetHandlerAt(3);
    ASSERT_NE(play, nullptr);
    play->InvokeReport();
    EXPECT_TRUE(wnd->IsPlaying());
    // The same key starts and stops the play. The keys are bound again after the start and the
    // handler is fetched anew, as a binding may put another handler on the key.
    screen.SetModelViewKeys(wnd.get(), 0);
    play = widgets::FnKeyBar::GetHandlerAt(3);
    ASSERT_NE(play, nullptr);
    play->InvokeReport();
    EXPECT_FALSE(wnd->IsPlaying());
    widgets::Ftion* fit = widgets::FnKeyBar::GetHandlerAt(0);
    ASSERT_EQ(fit, wnd->GetCommand(MODEL_VIEW_FIT));
    // Page 2: speed and scale.
    screen.SetModelViewKeys(wnd.get(), 2);
    // The position of the speed key on this page is left open, so all keys are searched. The loop
    // does not stop at a hit: bound to two keys, the command would run twice and give 12.1 instead
    // of 11.
    bool found = false;
    for (int i = 0; i < widgets::FnKeyBar::FN_KEY_COUNT; ++i) {
        if (widgets::FnKeyBar::GetHandlerAt(i) == wnd->GetCommand(MODEL_VIEW_SPEED_UP)) {
            found = true;
            widgets::FnKeyBar::GetHandlerAt(i)->InvokeReport();
        }
    }
    EXPECT_TRUE(found);
    EXPECT_DOUBLE_EQ(animation.GetParameters().second, 11.0);
}

TEST_F(AnimationWndTest, ArrowModesAndCommands)
{
    EXPECT_EQ(wnd->GetArrowMode(), 0);
    const double scale = wnd->GetScale();
    // In mode 0 the arrows zoom, so left and right have no use: they return false and leave the
    // scale alone.
    EXPECT_FALSE(wnd->OnLeft());
    EXPECT_FALSE(wnd->OnRight());
    EXPECT_EQ(wnd->GetScale(), scale);
    EXPECT_TRUE(wnd->OnUp());
    EXPECT_DOUBLE_EQ(wnd->GetScale(), scale * 1.5);
    ASSERT_TRUE(wnd->NextArrowMode());
    const double x = wnd->GetShiftX();
    EXPECT_TRUE(wnd->OnLeft());
    // One press moves the picture by PanStep(), checked to be 10 below.
    EXPECT_EQ(wnd->GetShiftX(), x - 10.0);
    ASSERT_TRUE(wnd->NextArrowMode());
    EXPECT_TRUE(wnd->OnLeft());
    EXPECT_NEAR(wnd->GetAzimuth(), 0.1, 1e-12);
    ASSERT_TRUE(wnd->NextArrowMode());
    EXPECT_TRUE(wnd->OnUp());
    // In the last mode up raises the vibration scale by its usual tenth, from 50 to 55.
    EXPECT_DOUBLE_EQ(animation.GetParameters().first, 55.0);
    ASSERT_TRUE(wnd->NextArrowMode());
    // After four steps the mode is back at 0.
    EXPECT_EQ(wnd->GetArrowMode(), 0);
    EXPECT_EQ(zdm::AnimationWnd::PanStep(), 10);
    EXPECT_FALSE(wnd->OnNothing());

    // A model without vertices is not fitted (not even repainted).
    SineAnimation empty;
    zdm::AnimationWnd other(&main, gui::Rect{0, 0, 200, 200}, empty);
    const double before = other.GetScale();
    other.FitToWindow();
    EXPECT_EQ(other.GetScale(), before);
}

TEST_F(AnimationWndTest, ParameterBoxShowsSpeedAndScale)
{
    wnd->ShowParameterBox(true);
    wnd->FitToWindow();
    // sin(2π · 0.3) is about 0.95, so the model is drawn near its largest displacement and not at
    // rest.
    wnd->SetTime(0.3);
    // The table and the vertex points read below come from the last painting, so pending paints
    // must be carried out first.
    driver.RunUntilIdle();
    const utils::TextTable* table = wnd->LastParameterTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->Rows().size(), 2u);
    EXPECT_EQ(table->Rows()[0][0], L"Playback Speed: ");
    EXPECT_EQ(table->Rows()[0][1], L"10");
    EXPECT_EQ(table->Rows()[0][2], L" % ");
    EXPECT_EQ(table->Rows()[1][0], L"Vibration Scale: ");
    EXPECT_EQ(table->Rows()[1][1], L"50");
    // The table stands against the top and the right edge.
    const gui::Rect client = wnd->ClientRect();
    EXPECT_EQ(table->CellRects()[0][2].right, client.right);
    EXPECT_EQ(table->CellRects()[0][0].top, client.top);
    // The moved model differs from the model at rest.
    const auto& moved = wnd->LastVertexPoints();
    // Direction 2 sits on vertex c with an amplitude of 0.1, so this vertex has to move.
    ASSERT_EQ(moved.count("c"), 1u);
    const zdm::ViewPoint rest = wnd->ProjectPoint({1.0, 1.0, 0.0});
    EXPECT_GT(std::abs(moved.at("c").y - rest.y) + std::abs(moved.at("c").x - rest.x), 1.0);
    EXPECT_TRUE(driver.SavePng((fs::path(KM7_BINARY_DIR) / "zdm_animation.png").string()));
}

TEST_F(AnimationWndTest, TakeOverRefitsOnlyForANewVibrationScale)
{
    wnd->FitToWindow();
    // Scale 7 serves as a mark: as long as it is still there, no refit has taken place.
    wnd->SetView(0.0, 1.0, 7.0, 0.0, 0.0);
    // The speed alone changes here, from 10 to 20, and the user's view must survive that.
    animation.SetNameAndParameters(L"frame", {50.0, 20.0});
    EXPECT_EQ(wnd->GetScale(), 7.0);
    // A larger vibration scale makes the model swing further, so the view is fitted again. The new
    // scale depends on the window size, hence the check only for a difference.
    animation.SetNameAndParameters(L"frame", {80.0, 20.0});
    EXPECT_NE(wnd->GetScale(), 7.0);
}

// The old interface style's soft keys and shared labels follow the arrow mode.
class AnimationWndClassicTest : public dialogtest::DialogFixture {
protected:
    AnimationWndClassicTest() : DialogFixture(0) {}
};

TEST_F(AnimationWndClassicTest, SoftKeysFollowTheArrowModeAndThePlay)
{
    SineAnimation animation;
    animation.Set(L"frame", Frame(), {50.0, 10.0});
    zdm::AnimationWnd wnd(&main, gui::Rect{100, 40, 900, 520}, animation);
    using widgets::BtnKeyboard;
    const BtnKeyboard& bar = BtnKeyboard::Main();
    struct Case {
        int mode;
        // The text expected in shared label 4; the next field is the one for shared label 1. Both
        // point to the catalogue's own texts or to the empty string below, which has to outlive
        // the loop.
        const std::wstring* fourth;
        const std::wstring* first;
        bool sideways;
    };
    const std::wstring none;
    // The cases must stand in mode order, since the loop moves on with NextArrowMode and not by
    // setting a mode. In mode 3 the two labels differ because the arrow pairs change different
    // parameters, scale and speed.
    for (const Case& c : {Case{0, &texts::ZDM.Zoom, &none, false}, Case{1, &texts::ZDM.Move, &texts::ZDM.Move, true},
                          Case{2, &texts::ZDM.Rotate, &texts::ZDM.Rotate, true},
                          Case{3, &texts::ZDM.Scale, &texts::ZDM.Speed, true}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(wnd.GetArrowMode(), c.mode);
        wnd.SetupSoftKeys();
        EXPECT_EQ(bar.Face(0, 0).ShownLabel(), texts::ZDM.ButtonFit);
        EXPECT_EQ(bar.Face(1, 0).ShownLabel(), texts::Buttons.ArrowSwitch);
        EXPECT_EQ(bar.Face(3, 0).ShownLabel(), texts::ZDM.ButtonStartAnimation);
        EXPECT_EQ(bar.Face(4, 0).enabled, 0);
        // Left and right are enabled just where they do something, which leaves them off in the
        // zoom mode.
        EXPECT_EQ(bar.Face(BtnKeyboard::LEFT_KEY, 0).enabled, c.sideways ? 1 : 0);
        EXPECT_EQ(bar.Face(BtnKeyboard::RIGHT_KEY, 0).enabled, c.sideways ? 1 : 0);
        EXPECT_EQ(bar.Face(BtnKeyboard::UP_KEY, 0).enabled, 1);
        ASSERT_NE(widgets::SharedLabel(4), nullptr);
        EXPECT_EQ(widgets::SharedLabel(4)->GetStoredText(), *c.fourth);
        EXPECT_EQ(widgets::SharedLabel(1)->GetStoredText(), *c.first);
        wnd.NextArrowMode();
    }
    wnd.Start();
    wnd.SetupSoftKeys();
    // While playing, the start key offers the stop instead.
    EXPECT_EQ(bar.Face(3, 0).ShownLabel(), texts::ZDM.ButtonStopAnimation);
    wnd.Stop();
}

}  // namespace
