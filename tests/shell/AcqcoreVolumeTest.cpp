// The volume keys of acqcore: the record preview's back and forward keys without a record and the
// graph window's volume callbacks move the listening level; in vibdesk they stay unused.
#include "shell/AudioLevelHooks.hpp"

#include "engine/AudioOutput.hpp"
#include "engine/Speakers.hpp"
#include "graphs/CGraphWnd.hpp"
#include "instrument/Instrument.hpp"
#include "shell/Screen.hpp"
#include "support/FakeRecPreviewReader.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/DialogFixture.hpp"
#include "widgets/LayerWnd.hpp"

#include <gtest/gtest.h>

namespace {

using widgets::BtnKeyboard;

class AcqcoreVolumeTest : public dialogtest::DialogFixture, public testing::WithParamInterface<bool> {
protected:
    AcqcoreVolumeTest() : DialogFixture(1) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        GetInstrument().SetAcqcoreBuild(GetParam());
        hooks = RegisterAudioLevelHooks();
        reader.open = false;
        ASSERT_TRUE(preview.Create(&reader, &main, {20, 50, 620, 150}, 7));
        preview.SetMode(true, true);
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        preview.DestroyWindow();
        hooks.clear();
        GetAudioLevel().Set(0);
        GetInstrument().SetAcqcoreBuild(false);
        DialogFixture::TearDown();
    }
    bool Acqcore() const { return GetParam(); }
    int KeyEnabled(int index) const { return BtnKeyboard::Main().Face(index, 0).enabled; }
    std::wstring Label(int n) const { return widgets::SharedLabel(n)->GetStoredText(); }

    std::vector<utils::HookRegistration> hooks;
    previewtest::FakeReader reader{1, 1000, 1024, 32768.0};
    widgets::LayerWndRecPreview preview;
};

// At 100 the back key (up) is disabled and 150 is shown; at -50 the forward key (down) is
// disabled and 0 is shown. In vibdesk the keys stay disabled and the level never moves.
TEST_P(AcqcoreVolumeTest, ThePreviewKeysMoveTheVolumeBetweenItsEnds)
{
    GetAudioLevel().Set(99);
    preview.Refresh();
    EXPECT_EQ(KeyEnabled(11), Acqcore() ? 1 : 0);
    preview.ScrollBack(0);
    preview.ScrollBack(0);  // past the end: ignored
    preview.Refresh();
    EXPECT_EQ(GetAudioLevel().Get(), Acqcore() ? 100 : 99);
    EXPECT_EQ(KeyEnabled(11), 0);
    EXPECT_EQ(KeyEnabled(10), Acqcore() ? 1 : 0);
    EXPECT_EQ(Label(2), Acqcore() ? texts::Stethoscope.Volume : L"");
    EXPECT_EQ(Label(3), Acqcore() ? L"150" : L"");
    EXPECT_FALSE(preview.CanLeft());
    EXPECT_EQ(preview.CanRight(), Acqcore());

    GetAudioLevel().Set(-49);
    preview.ScrollForward(0);
    preview.ScrollForward(0);
    preview.Refresh();
    EXPECT_EQ(GetAudioLevel().Get(), Acqcore() ? -50 : -49);
    EXPECT_EQ(KeyEnabled(10), 0);
    EXPECT_EQ(KeyEnabled(11), Acqcore() ? 1 : 0);
    EXPECT_EQ(Label(3), Acqcore() ? L"0" : L"");
    EXPECT_EQ(preview.CanLeft(), Acqcore());
    EXPECT_FALSE(preview.CanRight());

    // The overload flag of the output shows instead of the level.
    GetAudioLevel().SetOverloaded(true);
    preview.Refresh();
    EXPECT_EQ(Label(3), Acqcore() ? texts::Error.Overload : L"");
    GetAudioLevel().SetOverloaded(false);
}

// The graph window's callback 17 lowers and 18 raises the level by one (acqcore only).
TEST_P(AcqcoreVolumeTest, TheGraphWindowsVolumeCallbacks)
{
    k6120::CGraphWnd graph(&main, nullptr, nullptr, {0, 0, 300, 200});
    GetAudioLevel().Set(10);
    ASSERT_NE(graph.GetKeyCallback(17), nullptr);
    graph.GetKeyCallback(17)->Invoke();
    EXPECT_EQ(GetAudioLevel().Get(), Acqcore() ? 9 : 10);
    graph.GetKeyCallback(18)->Invoke();
    graph.GetKeyCallback(18)->Invoke();
    EXPECT_EQ(GetAudioLevel().Get(), Acqcore() ? 11 : 10);
}

// The screens' volume keys follow the same level in both programs; unregistered they are off.
TEST_P(AcqcoreVolumeTest, TheScreensVolumeKeysFollowTheLevel)
{
    int level = 0;
    GetAudioLevel().Set(100);
    ASSERT_TRUE(GetScreenAudio().getLevel.IsSet());
    GetScreenAudio().setLevel.Call(101);
    const auto get = GetScreenAudio().getLevel.Get();
    ASSERT_TRUE(get(level));
    EXPECT_EQ(level, 100);
    hooks.clear();
    EXPECT_FALSE(GetScreenAudio().getLevel.IsSet());
    EXPECT_FALSE(widgets::PreviewAudioLevelHook().IsSet());
}

INSTANTIATE_TEST_SUITE_P(Programs, AcqcoreVolumeTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "acqcore" : "vibdesk"; });

}  // namespace

namespace {

// The mute keys of the screens reach the speakers' mute switch once the hooks are registered.
class MuteSwitch : public platform::SpeakerMixer {
public:
    explicit MuteSwitch(bool& muted) : m_muted(muted) {}
    std::wstring Name() const override { return L"card"; }
    int GetMute(bool& muted) override
    {
        muted = m_muted;
        return 0;
    }
    int SetMute(bool muted) override
    {
        m_muted = muted;
        return 0;
    }
    int GetVolume(long&, long&, long&) override { return -1; }
    int SetVolume(long) override { return -1; }
    int SetWaveVolume(double) override { return -1; }

private:
    bool& m_muted;
};

TEST(ScreenAudioMuteTest, TheMuteHooksReadAndWriteTheSpeakersSwitch)
{
    EXPECT_FALSE(GetScreenAudio().isMuted.IsSet());
    bool muted = false;
    auto mixer = SpeakerMixerMaker().Register([&muted](int index, int& error) -> std::unique_ptr<platform::SpeakerMixer> {
        if (index != 0) {
            error = -19;
            return nullptr;
        }
        return std::make_unique<MuteSwitch>(muted);
    });
    const std::vector<utils::HookRegistration> hooks = RegisterAudioLevelHooks();
    const auto isMuted = GetScreenAudio().isMuted.Get();
    ASSERT_TRUE(isMuted);
    EXPECT_FALSE(isMuted());
    GetScreenAudio().setMuted.Call(true);
    EXPECT_TRUE(muted);
    EXPECT_TRUE(isMuted());
}

}  // namespace
