/*
 * Presses an on-screen key with a simulated mouse on the headless loop and checks which key
 * messages arrive, then checks the pictures and labels that keys draw. MouseDown and MouseUp aim
 * at the button, driver.Advance moves the clock, and the messages land in a recorder that holds
 * the focus, while a second recorder, the button's parent, has to stay empty. The later tests
 * leave the keyboard aside: they count pixels, load the shared key images and call LayoutKeyLabel,
 * which needs no window.
 */
#include "widgets/CMyButton.hpp"

#include "KeyBarFixture.hpp"
#include "support/TempDir.hpp"
#include "widgets/KeyBarLook.hpp"

#include <gtest/gtest.h>

using namespace widgets;
using keytest::KeyRecorder;

namespace {

class KeyButtonTest : public keytest::MainWindowFixture {
protected:
    KeyButtonTest() : MainWindowFixture(2) {}

    void SetUp() override
    {
        // The base builds the main window, the layout and the skin, and everything created below
        // hangs under that window.
        MainWindowFixture::SetUp();
        ASSERT_TRUE(panel.Create(&main, {0, 0, 200, 400}, gui::WS_CHILD | gui::WS_VISIBLE));
        // The key is VK_F10 + 1 = 0x79 + 1 = 0x7A, the code the tests compare with.
        ASSERT_TRUE(button.Create(&panel, CMyButton::LEFT_COLUMN, {0, 10, 100, 110}, gui::VK_F10 + 1));
        ASSERT_TRUE(focus.Create(&main, {300, 300, 400, 400}, gui::WS_CHILD | gui::WS_VISIBLE, 7));
        // A press reaches whichever window holds the focus, so the recorder takes it before any
        // test starts.
        focus.SetFocus();
        driver.RunUntilIdle();
    }

    // The panel is the button's parent: it must never get the key.
    KeyRecorder panel;
    KeyRecorder focus;
    // Declared after panel, so it is destroyed before its parent.
    CMyButton button;
};

TEST_F(KeyButtonTest, ShortPressGivesOneKeyDownAndOneKeyUpAtTheFocusWindow)
{
    MouseDown(button);
    driver.Advance(200);
    MouseUp(button);
    // The extra second would bring out a late repeat or a second key-up; the count of two rules
    // out both.
    driver.Advance(1000);
    ASSERT_EQ(focus.keys.size(), 2u);
    EXPECT_EQ(focus.keys[0].id, gui::WM_KEYDOWN);
    EXPECT_EQ(focus.keys[0].code, gui::WPARAM{0x7A});
    EXPECT_EQ(focus.keys[0].flags, 0);
    EXPECT_EQ(focus.keys[1].id, gui::WM_KEYUP);
    EXPECT_EQ(focus.keys[1].code, gui::WPARAM{0x7A});
    EXPECT_TRUE(panel.keys.empty());
    EXPECT_EQ(gui::Window::GetCapture(), nullptr);
}

TEST_F(KeyButtonTest, HeldKeyRepeatsEvery30MsFrom500MsWithTheRepeatBit)
{
    const std::uint32_t start = Now();
    MouseDown(button);
    driver.Advance(1000);
    MouseUp(button);
    // One key-down, one repeat and one key-up at least, so that front, back and the loop between
    // them have something to read.
    ASSERT_GE(focus.keys.size(), 3u);
    EXPECT_EQ(focus.keys.front().flags, 0);
    EXPECT_EQ(focus.keys.front().time, start);
    EXPECT_EQ(focus.keys.back().id, gui::WM_KEYUP);
    std::vector<std::uint32_t> repeats;
    // Leaves out the first key-down and the closing key-up; what remains are the repeats, kept as
    // times since the press.
    for (std::size_t i = 1; i + 1 < focus.keys.size(); ++i) {
        EXPECT_EQ(focus.keys[i].id, gui::WM_KEYDOWN);
        EXPECT_EQ(focus.keys[i].flags, CMyButton::REPEAT_FLAG);
        repeats.push_back(focus.keys[i].time - start);
    }
    // First repeat one interval after the 500 ms delay, then one every 30 ms until the release.
    ASSERT_EQ(repeats.size(), 16u);
    // The last of the 16 falls at 530 + 15 * 30 = 980 ms; the next would be at 1010, after the
    // release at 1000.
    EXPECT_EQ(repeats.front(), 530u);
    for (std::size_t i = 1; i < repeats.size(); ++i) {
        EXPECT_EQ(repeats[i] - repeats[i - 1], 30u) << "repeat " << i;
    }
    EXPECT_TRUE(panel.keys.empty());
}

TEST_F(KeyButtonTest, KeyWithoutRepeatIsReleasedAfter500MsWhileStillPressed)
{
    // Starts from the button's present face, so only the repeat setting changes.
    KeyFace face = button.Face();
    face.repeat = false;
    button.SetFace(face);
    const std::uint32_t start = Now();
    MouseDown(button);
    driver.Advance(1000);
    ASSERT_EQ(focus.keys.size(), 2u);
    EXPECT_EQ(focus.keys[1].id, gui::WM_KEYUP);
    EXPECT_EQ(focus.keys[1].time - start, 500u);
    // Letting go later adds no key-up without a key-down.
    MouseUp(button);
    EXPECT_EQ(focus.keys.size(), 2u);
}

TEST_F(KeyButtonTest, KeysGoToTheWindowFocusedWhenTheyArePosted)
{
    KeyRecorder other;
    ASSERT_TRUE(other.Create(&main, {500, 300, 600, 400}, gui::WS_CHILD | gui::WS_VISIBLE, 8));
    MouseDown(button);
    // MouseDown has already run the loop until idle, so the key-down is delivered before the focus
    // moves; the key-up then goes to the new holder.
    other.SetFocus();
    MouseUp(button);
    EXPECT_EQ(focus.Count(gui::WM_KEYDOWN), 1);
    EXPECT_EQ(focus.Count(gui::WM_KEYUP), 0);
    EXPECT_EQ(other.Count(gui::WM_KEYUP), 1);
}

TEST_F(KeyButtonTest, DisabledButtonDrawsNoText)
{
    const gui::COLORREF background = keylook::KeyBackgroundBrush().colour;
    KeyFace face;
    face.enabled = 1;
    face.label = L"Label";
    face.secondText = L"abc";
    face.font = &keylook::KeyFont();
    face.secondFont = &keylook::SmallKeyFont();
    button.SetFace(face);
    driver.RunUntilIdle();
    // Counts the pixels of the button that differ from the key background, so text shows up
    // whatever its colour.
    auto textPixels = [&] {
        const gui::Bitmap shot = driver.Snapshot(button.SurfaceRect());
        int n = 0;
        for (int y = 0; y < shot.Height(); ++y) {
            for (int x = 0; x < shot.Width(); ++x) {
                n += shot.Pixel(x, y) != background ? 1 : 0;
            }
        }
        return n;
    };
    // Shows that the count can see text at all; without this the zero below would prove nothing.
    EXPECT_GT(textPixels(), 0);
    face.enabled = 0;
    button.SetFace(face);
    driver.RunUntilIdle();
    EXPECT_FALSE(button.IsEnabled());
    EXPECT_EQ(textPixels(), 0);
}

TEST_F(KeyButtonTest, KeyImagesComeFromTheSkinKeyPictures)
{
    km7test::TempDir dir;
    Skin& skin = GetSkin();
    // The skin is shared state, so its key pictures are kept here and put back at the end of the
    // test.
    const auto savedKeys = skin.keys;
    // Picture i is filled with colour (10 i, 0, 0) and has a white column on its left edge.
    for (int i = 0; i < Skin::KEY_COUNT; ++i) {
        gui::Bitmap picture = gui::Bitmap::Create(30, 20);
        picture.Fill(gui::Rgb(10 * i, 0, 0));
        for (int y = 0; y < 20; ++y) {
            picture.SetPixel(0, y, gui::Rgb(255, 255, 255));
        }
        // The name is narrowed character by character, which holds only for plain ASCII names.
        const std::wstring name = Skin::KEY_NAMES[i];
        ASSERT_TRUE(picture.SavePng((dir / (std::string(name.begin(), name.end()) + ".png")).string()));
        ASSERT_TRUE(skin.keys[static_cast<std::size_t>(i)].Find(dir.Wide(), name));
    }
    LoadKeyImages();
    const KeyImages& k = GetKeyImages();
    struct Case {
        const char* name;
        const BitmapDC& image;
        int picture;
        bool mirrored;
    };
    const Case cases[] = {
        {"left background", k.leftBackground, 1, false}, {"right background", k.rightBackground, 2, false},
        {"bottom background", k.bottomBackground, 0, false}, {"up", k.up, 4, false},
        {"down", k.down, 5, false}, {"left", k.left, 6, false}, {"right", k.right, 7, false},
        {"start", k.start, 8, false}, {"stop", k.stop, 9, false}, {"up mirrored", k.upMirrored, 4, true},
        {"down mirrored", k.downMirrored, 5, true}, {"stop mirrored", k.stopMirrored, 9, true},
        {"selected mirrored", k.selectedMirrored, 3, true}, {"power off", k.powerOff, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.image.IsEmpty());
        // This point lies away from both edges, so its colour tells the picture whichever way
        // round it is: picture 4 gives (40, 0, 0).
        EXPECT_EQ(c.image.GetBitmap().Pixel(15, 10), gui::Rgb(10 * c.picture, 0, 0));
        // Mirroring a picture 30 pixels wide moves its white column from x = 0 to x = 29.
        EXPECT_EQ(c.image.GetBitmap().Pixel(c.mirrored ? 29 : 0, 10), gui::Rgb(255, 255, 255));
    }
    // A new left-column button takes the left background for both states.
    CMyButton fresh;
    ASSERT_TRUE(fresh.Create(&panel, CMyButton::LEFT_COLUMN, {0, 200, 30, 220}, gui::VK_ESCAPE));
    driver.RunUntilIdle();
    // The left background is picture 1, hence red 10 * 1.
    EXPECT_EQ(driver.Snapshot(fresh.SurfaceRect()).Pixel(15, 10), gui::Rgb(10, 0, 0));
    FreeKeyImages();
    // k refers to the shared set of images, so it sees them go.
    EXPECT_TRUE(k.up.IsEmpty());
    skin.keys = savedKeys;
}

TEST(KeyLabelLayoutTest, LabelTooLongForTheKeyFontFallsBackToTheWrappedSmallFont)
{
    const gui::Font big = gui::Font::Point(L"Arial", 200, true);
    const gui::Font small = gui::Font::Point(L"Arial", 80);
    const gui::Rect client{0, 0, 90, 60};
    const KeyLabelLayout fits = LayoutKeyLabel(client, CMyButton::LEFT_COLUMN, false, 0, L"OK", &big, &small);
    EXPECT_EQ(fits.font, &big);
    EXPECT_EQ(fits.text, L"OK");
    // Centred in the key.
    EXPECT_NEAR(fits.rect.left + fits.rect.right, client.right, 1);
    // For centred text top + bottom equals the client height of 60; the tolerance of 1 allows for
    // an odd remainder.
    EXPECT_NEAR(fits.rect.top + fits.rect.bottom, client.bottom, 1);

    const KeyLabelLayout wrapped =
        LayoutKeyLabel(client, CMyButton::LEFT_COLUMN, false, 0, L"Enter Sliding Blocks Angles", &big, &small);
    EXPECT_EQ(wrapped.font, &small);
    // The line break shows that the layout wrapped the text itself, as the label passed in has
    // none.
    EXPECT_NE(wrapped.text.find(L'\n'), std::wstring::npos);
    EXPECT_GE(wrapped.rect.left, 0);
    EXPECT_LE(wrapped.rect.right, client.right);

    // Old style: a bottom key's label sits on the bottom edge, 2 pixels up.
    const KeyLabelLayout bottom = LayoutKeyLabel(client, CMyButton::BOTTOM_ROW, true, 0, L"OK", &big, &small);
    EXPECT_EQ(bottom.rect.bottom, client.bottom - 2);
}

}  // namespace
