/*
 * Tests the on-screen key bar through its static interface, from the placing of its buttons to a
 * picture of the whole bar. The fixture creates the bar on its main window and destroys it before
 * that window is torn down, because the bar's state is static and outlives a test object. Tests
 * put texts, icons and handlers on keys, send key codes through DispatchKey and read back faces,
 * labels and handlers. The handlers are FtionVoid objects that call a Counter, which records its
 * runs and the repeat count at each run. Further tests cover pushed keys, text entry layers and
 * messages to the main window.
 */
#include "widgets/FnKeyBar.hpp"

#include "KeyBarFixture.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/KeyBarLook.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace widgets;
using keytest::KeyRecorder;

namespace {

// Target of the test handlers. A test can check how often a handler ran and, through repeatCounts,
// at which stage of a held key.
struct Counter {
    int runs = 0;
    std::vector<int> repeatCounts;
    void Run()
    {
        ++runs;
        // The count is read inside the handler because it describes the key-down being dispatched
        // at that moment.
        repeatCounts.push_back(KeyRepeatCount());
    }
};

class FnKeyBarTest : public keytest::MainWindowFixture {
protected:
    FnKeyBarTest() : MainWindowFixture(2) {}

    void SetUp() override
    {
        // The base set-up comes first, since the bar is created on the fixture's main window.
        MainWindowFixture::SetUp();
        ASSERT_TRUE(FnKeyBar::Create(&main));
        // Messages still queued by the creation are handled here, so that they don't mix with what
        // a test does later.
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the bar goes while the main window it was created on is still
        // there.
        FnKeyBar::Destroy();
        MainWindowFixture::TearDown();
    }

    static int Code(int index) { return FnKeyBar::KEY_CODES[index]; }

    // Declared before the two handlers, which keep its address, so it is built before them and
    // destroyed after them.
    Counter counter;
    // The last argument is the repeat flag. A key that gets this handler reports repeat in its
    // face, and the handler runs again while the key is held.
    FtionVoid<Counter> repeating{&counter, &Counter::Run, true};
    FtionVoid<Counter> single{&counter, &Counter::Run, false};
};

TEST_F(FnKeyBarTest, CreatesNineteenButtonsWithTheKeyCodesInsideTheirPanels)
{
    EXPECT_TRUE(FnKeyBar::IsActive());
    for (int i = 0; i < FnKeyBar::KEY_COUNT; ++i) {
        SCOPED_TRACE(KeyNames[i]);
        CMyButton* button = FnKeyBar::Button(i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(static_cast<int>(button->Id()), Code(i));
        // KeyIndex must be the inverse of KEY_CODES, because dispatching starts from a code while
        // the setters take an index.
        EXPECT_EQ(FnKeyBar::KeyIndex(Code(i)), i);
        // Checked before the containment below, which an empty rectangle could pass without a
        // usable key.
        EXPECT_FALSE(button->NormalRect().IsEmpty());
        const gui::Rect panel = button->Parent()->ClientRect();
        // A rectangle equals its intersection with the panel only if no part of it sticks out.
        EXPECT_EQ(gui::Intersect(button->NormalRect(), panel), button->NormalRect());
    }
    EXPECT_EQ(FnKeyBar::KeyIndex('A'), -1);
    // The bottom panel lies under the screen area, across the client's bottom edge.
    gui::Rect bottom;
    GetKeyPanelNormalRect(bottom);
    EXPECT_EQ(bottom.bottom, 800);
    EXPECT_EQ(bottom.top, 800 - layoutGlobals.bottomButtonsHeight);
    // Reset leaves every key disabled, without handler, in the key font.
    EXPECT_FALSE(FnKeyBar::IsKeyEnabled(gui::VK_RETURN));
    // A code that has no button on the bar counts as enabled, so the bar doesn't block ordinary
    // keys.
    EXPECT_TRUE(FnKeyBar::IsKeyEnabled('A'));
    // Fonts are compared by address: a face points to the shared font object and holds no copy of
    // it.
    EXPECT_EQ(FnKeyBar::GetFace(0).font, &keylook::KeyFont());
}

TEST_F(FnKeyBarTest, DispatchTable)
{
    FnKeyBar::SetKeyText(0, L"Run", false, nullptr, &single);  // disabled, handler dropped
    // SetHandler leaves the enabled flag alone. This gives a disabled key that has a handler, a
    // state SetKeyText can't produce because it drops the handler of a disabled key.
    FnKeyBar::SetHandler(Code(0), true, &single);            // handler stored on a disabled key
    FnKeyBar::SetKeyText(1, L"Go", true, nullptr, &single);
    FnKeyBar::SetKeyText(2, L"Empty", true, nullptr, nullptr);
    // The consumed field is the expected result of DispatchKey: true ends the key's way, false
    // lets it go on to the focused control.
    struct Case {
        const char* name;
        int code;
        bool consumed;
        int runs;
    };
    const Case cases[] = {
        {"disabled key with a handler is consumed without a call", Code(0), true, 0},
        {"enabled key runs its handler", Code(1), true, 1},
        {"enabled key without handler goes on", Code(2), false, 0},
        {"unmanaged code without handler goes on", 'H', false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter belongs to the fixture, so runs from the previous case would otherwise be
        // added to this one.
        counter.runs = 0;
        EXPECT_EQ(FnKeyBar::DispatchKey(c.code, 0), c.consumed);
        EXPECT_EQ(counter.runs, c.runs);
    }
    // Handlers are kept by key code, so a code without a button can have one too. Passing false as
    // the second argument, as below, takes it away again.
    FnKeyBar::SetHandler('H', true, &single);
    counter.runs = 0;
    EXPECT_TRUE(FnKeyBar::DispatchKey('H', 0));
    EXPECT_EQ(counter.runs, 1);
    FnKeyBar::SetHandler('H', false, &single);
    EXPECT_FALSE(FnKeyBar::DispatchKey('H', 0));
}

// Sends one press and 13 repeats. All 14 are consumed, but only those numbered 0, 4, 8 and 12 run
// the handler; the other ten are swallowed, so that they don't reach the focused control.
TEST_F(FnKeyBarTest, HeldKeyRunsAtThePressAndEveryFourthRepeat)
{
    FnKeyBar::SetKeyText(FnKeyBar::UP, L"", true, nullptr, &repeating);
    EXPECT_TRUE(FnKeyBar::GetFace(FnKeyBar::UP).repeat);
    std::vector<int> runAt;
    for (int repeat = 0; repeat <= 13; ++repeat) {
        const int before = counter.runs;
        // Bit 30 of a key-down's lParam tells that the key was already down. It is clear for the
        // press and set for each repeat.
        EXPECT_TRUE(FnKeyBar::DispatchKey(gui::VK_UP, repeat == 0 ? 0 : 0x40000000));
        if (counter.runs != before) {
            runAt.push_back(repeat);
        }
    }
    EXPECT_EQ(runAt, (std::vector<int>{0, 4, 8, 12}));
    // The handler sees the number of its own run and not the raw repeat number: raw repeat 8
    // arrives as 2.
    EXPECT_EQ(counter.repeatCounts, (std::vector<int>{0, 1, 2, 3}));
    // A new press starts counting again.
    FnKeyBar::DispatchKey(gui::VK_UP, 0);
    EXPECT_EQ(counter.repeatCounts.back(), 0);

    // A handler without repeat runs at the press only; its repeats are swallowed.
    FnKeyBar::SetKeyText(FnKeyBar::ENTER, L"", true, nullptr, &single);
    EXPECT_FALSE(FnKeyBar::GetFace(FnKeyBar::ENTER).repeat);
    counter.runs = 0;
    for (int repeat = 0; repeat <= 8; ++repeat) {
        EXPECT_TRUE(FnKeyBar::DispatchKey(gui::VK_RETURN, repeat == 0 ? 0 : 0x40000000));
    }
    EXPECT_EQ(counter.runs, 1);
}

TEST_F(FnKeyBarTest, OnScreenKeyHeldReachesTheHandlerThroughTheFocusWindow)
{
    // A window that routes its key-downs through the bar, as the screens do.
    struct Screen : KeyRecorder {
        // Returning true stops the message. Only key-downs are offered to the bar, so the key-up
        // passes on and is recorded by the window.
        bool PreTranslateMessage(gui::Msg& msg) override
        {
            return msg.id == gui::WM_KEYDOWN && FnKeyBar::DispatchKey(static_cast<int>(msg.wParam), msg.lParam);
        }
    } screen;
    ASSERT_TRUE(screen.Create(&main, {300, 100, 600, 400}, gui::WS_CHILD | gui::WS_VISIBLE, 9));
    // The on-screen key sends its messages to the window with the focus, so this must come before
    // the mouse press.
    screen.SetFocus();
    FnKeyBar::SetKeyText(FnKeyBar::DOWN, L"", true, nullptr, &repeating);
    MouseDown(*FnKeyBar::Button(FnKeyBar::DOWN));
    // Repeats come every 30 ms from 530 ms on, the 16th at 530 + 15 * 30 = 980 ms. The next would
    // be due at 1010 ms, after the release.
    driver.Advance(1000);
    MouseUp(*FnKeyBar::Button(FnKeyBar::DOWN));
    // Press at 0, 16 repeats (530 .. 980 ms): runs at the press and repeats 4, 8, 12, 16.
    EXPECT_EQ(counter.repeatCounts, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(screen.Count(gui::WM_KEYUP), 1);
}

TEST_F(FnKeyBarTest, PopRestoresFacesHandlersPairLabelsAndLayer)
{
    const BitmapDC icon;
    FnKeyBar::BuildTextEntryLayers(L"", true, true, false, false, false);
    FnKeyBar::SetLayer(1);
    FnKeyBar::SetKey(FnKeyBar::ESC, &texts::Buttons.Cancel, true, &icon, &single);
    // Pair n covers the keys 2n and 2n + 1, so pair 3 is made of keys 6 and 7. Only key 6 is
    // enabled and keeps a handler.
    FnKeyBar::SetFnKeyPair(3, L"Zoom", true, nullptr, &repeating, false, nullptr, nullptr);
    const std::wstring f8 = FnKeyBar::GetKeyLabel(6);
    std::vector<KeyFace> before;
    for (int i = 0; i < FnKeyBar::KEY_COUNT; ++i) {
        // The vector takes copies, which the changes made after the push can't reach.
        before.push_back(FnKeyBar::GetFace(i));
    }

    FnKeyBar::PushKeys();
    // A push saves the keys and also starts afresh, with a single layer, layer 0 current and no
    // pair label.
    EXPECT_EQ(FnKeyBar::LayerCount(), 1);
    EXPECT_EQ(FnKeyBar::CurrentLayer(), 0);
    EXPECT_EQ(FnKeyBar::GetPairLabel(3), L"");
    EXPECT_FALSE(FnKeyBar::PairLabelWindow(3)->IsVisible());
    for (int i = 0; i < FnKeyBar::KEY_COUNT; ++i) {
        // Each key gets a new text and handler, and every second one is enabled. A key that the
        // pop left out would differ from its saved face.
        FnKeyBar::SetKeyText(i, L"Other " + std::to_wstring(i), i % 2 == 0, nullptr, &repeating);
    }
    FnKeyBar::PopKeys();

    EXPECT_EQ(FnKeyBar::SavedCount(), 0);
    EXPECT_EQ(FnKeyBar::LayerCount(), 2);
    EXPECT_EQ(FnKeyBar::CurrentLayer(), 1);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(6), f8);
    for (int i = 0; i < FnKeyBar::KEY_COUNT; ++i) {
        SCOPED_TRACE(KeyNames[i]);
        EXPECT_TRUE(FnKeyBar::GetFace(i) == before[static_cast<std::size_t>(i)]);
        // The button holds a face of its own, so restoring the bar's table alone would leave the
        // old picture on screen.
        EXPECT_TRUE(FnKeyBar::Button(i)->Face() == before[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(FnKeyBar::GetHandler(gui::VK_ESCAPE), &single);
    EXPECT_EQ(FnKeyBar::GetHandlerAt(6), &repeating);
    // Key 0 got a handler in the loop above. The pop must remove it, since the key had none when
    // the keys were pushed.
    EXPECT_EQ(FnKeyBar::GetHandlerAt(0), nullptr);
    EXPECT_EQ(FnKeyBar::GetPairLabel(3), L"Zoom");
    EXPECT_TRUE(FnKeyBar::PairLabelWindow(3)->IsVisible());
    EXPECT_EQ(FnKeyBar::PairLabelWindow(3)->Text(), L"Zoom");

    // Nothing left to pop: the keys stay.
    FnKeyBar::PopKeys();
    EXPECT_EQ(FnKeyBar::CurrentLayer(), 1);
    EXPECT_EQ(FnKeyBar::GetPairLabel(3), L"Zoom");
}

TEST_F(FnKeyBarTest, SettingOneKeyOfAPairHidesThePairLabel)
{
    FnKeyBar::SetFnKeyPair(1, L"Range", true, nullptr, &single, true, nullptr, &single);
    MyStaticDisplay* label = FnKeyBar::PairLabelWindow(1);
    EXPECT_TRUE(label->IsVisible());
    EXPECT_EQ(label->Text(), L"Range");
    // Key 2 is the first key of pair 1. Once it has a text of its own, a label spanning both keys
    // would be wrong, so the pair's label goes.
    FnKeyBar::SetKeyText(2, L"F4 alone", true, nullptr, &single);  // F4
    EXPECT_EQ(FnKeyBar::GetPairLabel(1), L"");
    EXPECT_FALSE(label->IsVisible());

    FnKeyBar::SetFnKeyPair(1, L"Range", true, nullptr, &single, true, nullptr, &single);
    // With both keys disabled the label is hidden although a text was given, and the handlers are
    // dropped as in SetKeyText.
    FnKeyBar::SetFnKeyPair(1, L"Range", false, nullptr, &single, false, nullptr, &single);
    EXPECT_FALSE(label->IsVisible());
    EXPECT_EQ(FnKeyBar::GetHandlerAt(2), nullptr);
    // A pair with icons: the left column's arrows on F4 and F5.
    FnKeyBar::SetFnKeyWithIcon(1, L"Step", true, &single, true, &single);
    EXPECT_NE(FnKeyBar::GetFace(2).icon, nullptr);
    EXPECT_NE(FnKeyBar::GetFace(2).icon, FnKeyBar::GetFace(3).icon);
    // The keys of a pair have no text of their own; the text stands in the label across both.
    EXPECT_EQ(FnKeyBar::GetKeyLabel(2), L"");
    EXPECT_TRUE(label->IsVisible());
}

TEST_F(FnKeyBarTest, TextEntryLayersShowTheMultiTapKeys)
{
    // Four of the five flags are set and four layers result, with the first one current.
    FnKeyBar::BuildTextEntryLayers(L"", true, true, true, true, false);
    ASSERT_EQ(FnKeyBar::LayerCount(), 4);
    EXPECT_EQ(FnKeyBar::CurrentLayer(), 0);
    EXPECT_EQ(FnKeyBar::GetKeyLabel(1), L"1\nspace");
    // The characters are listed in the order of the taps: three letters first, then the digit.
    EXPECT_EQ(FnKeyBar::CurrentEntries()[2].characters, L"abc2");
    for (int i = FnKeyBar::ESC; i < FnKeyBar::KEY_COUNT; ++i) {
        EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(i));
        // The keys from ESC on repeat while held, except ESC, ENTER and HOME.
        EXPECT_EQ(FnKeyBar::GetFace(i).repeat, i != FnKeyBar::ESC && i != FnKeyBar::ENTER && i != FnKeyBar::HOME);
    }
    // No handlers: the keys reach the focused control.
    EXPECT_FALSE(FnKeyBar::DispatchKey(Code(3), 0));

    FnKeyBar::NextLayer();
    EXPECT_EQ(FnKeyBar::GetKeyLabel(9), L"9\nWXYZ");
    FnKeyBar::NextLayer();
    // Digits: F2 shows 0 over its extra characters, in the large key font.
    const KeyFace& f2 = FnKeyBar::GetFace(0);
    EXPECT_EQ(f2.ShownLabel(), L"0");
    EXPECT_EQ(f2.secondText, L".-e");
    EXPECT_EQ(f2.font, &keylook::LargeKeyFont());
    EXPECT_EQ(f2.secondFont, &keylook::SmallKeyFont());
    EXPECT_EQ(FnKeyBar::Button(0)->Face().secondText, L".-e");
    EXPECT_EQ(FnKeyBar::Button(0)->LaidOutLabel(), L"0");
    // The entry's characters are the shown digit followed by those of the second text.
    EXPECT_EQ(FnKeyBar::CurrentEntries()[0].characters, L"0.-e");
    FnKeyBar::NextLayer();
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(0));
    // The last layer is followed by the first: 3 goes back to 0.
    FnKeyBar::NextLayer();
    EXPECT_EQ(FnKeyBar::CurrentLayer(), 0);

    // This call builds a single layer, so NextLayer stays on 0. The last flag changes the extra
    // characters of key 0 from .-e to .: and BuildDigitLayer below brings back the first set.
    FnKeyBar::BuildTextEntryLayers(L"", true, false, false, false, true);
    EXPECT_EQ(FnKeyBar::GetFace(0).secondText, L".:");
    FnKeyBar::NextLayer();
    EXPECT_EQ(FnKeyBar::CurrentLayer(), 0);
    FnKeyBar::BuildDigitLayer();
    EXPECT_EQ(FnKeyBar::GetFace(0).secondText, L".-e");
}

TEST_F(FnKeyBarTest, ClearKeysKeepsRepeatFlagsAndFonts)
{
    FnKeyBar::SetKeyText(FnKeyBar::ENTER, L"OK", true, nullptr, &single);
    FnKeyBar::SetFnKeyPair(0, L"Pair", true, nullptr, &single, true, nullptr, &single);
    FnKeyBar::SetHandler('H', true, &single);
    // Only the bar's own keys lose their handlers here. The one for H has no button and stays
    // until ClearHandlers.
    FnKeyBar::ClearKeys();
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::ENTER));
    EXPECT_EQ(FnKeyBar::GetKeyLabel(FnKeyBar::ENTER), L"");
    EXPECT_FALSE(FnKeyBar::GetFace(FnKeyBar::ENTER).repeat);
    EXPECT_EQ(FnKeyBar::GetHandlerAt(FnKeyBar::ENTER), nullptr);
    EXPECT_EQ(FnKeyBar::GetPairLabel(0), L"");
    EXPECT_EQ(FnKeyBar::GetHandler('H'), &single);
    FnKeyBar::ClearHandlers();
    EXPECT_EQ(FnKeyBar::GetHandler('H'), nullptr);

    // A handler whose owner goes away leaves the current and the saved maps.
    FnKeyBar::SetKeyText(FnKeyBar::ENTER, L"OK", true, nullptr, &single);
    FnKeyBar::PushKeys();
    FnKeyBar::SetKeyText(FnKeyBar::ENTER, L"OK", true, nullptr, &single);
    // The handler is now in the saved keys and in the current ones. It must leave both, or the pop
    // would bring back a pointer to an owner that is gone.
    FnKeyBar::ForgetHandler(&single);
    EXPECT_EQ(FnKeyBar::GetHandlerAt(FnKeyBar::ENTER), nullptr);
    FnKeyBar::PopKeys();
    EXPECT_EQ(FnKeyBar::GetHandlerAt(FnKeyBar::ENTER), nullptr);
    // Only the handler is forgotten. The key stays enabled, and its key-down then goes on to the
    // focused control.
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::ENTER));
}

TEST_F(FnKeyBarTest, RefreshAndHomeGoToTheMainWindow)
{
    struct Main : gui::TopWindow {
        std::vector<gui::UINT> got;
        gui::LRESULT WindowProc(const gui::Msg& msg) override
        {
            if (msg.id >= gui::WM_APP) {
                got.push_back(msg.id);
                // A result other than 0 shows that PostRefreshKeys hands back the window's own
                // answer, and so waits for it.
                return 5;
            }
            return gui::TopWindow::WindowProc(msg);
        }
    };
    // The fixture's window is the main window; a second bar on a recording one.
    main.DestroyWindow();
    Main recording;
    ASSERT_TRUE(recording.CreateTop({0, 0, 1280, 800}, gui::WS_VISIBLE, L"main"));
    ASSERT_TRUE(FnKeyBar::Create(&recording));
    EXPECT_EQ(PostRefreshKeys(), 5);
    EXPECT_EQ(recording.got, (std::vector<gui::UINT>{gui::WM_APP + 0x1E}));
    PostGoHome();
    // The go-home message is looked for only after the queue has been emptied.
    driver.RunUntilIdle();
    EXPECT_EQ(recording.got.back(), gui::WM_APP + 0x24);
    // The window is local to this test, so the bar must let go of it here; TearDown would come too
    // late. TearDown still calls Destroy a second time.
    FnKeyBar::Destroy();
    EXPECT_EQ(PostRefreshKeys(), 0);
    EXPECT_EQ(PostGoHome(), 0);
}

TEST_F(FnKeyBarTest, PictureOfTheBar)
{
    // The handler has no target object, which holds only as long as this test draws the keys and
    // presses none.
    static FtionVoid<Counter> handler{nullptr, &Counter::Run, false};
    // The pairs take keys 0, 1, 8 and 9, and the calls between them keys 2, 5 and 6. Keys 3, 4 and
    // 7 stay as reset, so the picture shows disabled keys too.
    FnKeyBar::SetFnKeyPair(0, L"Cursor", true, nullptr, &handler, true, nullptr, &handler);
    FnKeyBar::SetKeyText(2, L"Graph Properties", true, nullptr, &handler);
    FnKeyBar::SetKey(5, &texts::Buttons.SaveSelectionAs, true, nullptr, &handler);
    FnKeyBar::SetFnKeyPair(4, L"Zoom", true, nullptr, &handler, true, nullptr, &handler);
    FnKeyBar::SetKeyText(6, L"Start", true, nullptr, &handler);
    for (int i = FnKeyBar::ESC; i < FnKeyBar::KEY_COUNT; ++i) {
        FnKeyBar::SetKeyText(i, KeyNames[i], true, nullptr, &handler);
    }
    // Pending painting has to be done before the screen is compared.
    driver.RunUntilIdle();
    keytest::ExpectScreenMatchesReference(driver, "fnkeybar_1280x800.png");
    // The label of an enabled key is drawn in the key text colour somewhere on its button.
    const gui::Bitmap key = driver.Snapshot(FnKeyBar::Button(6)->SurfaceRect());
    bool text = false;
    // Both loops end at the first matching pixel. The exact colour is enough to tell that the text
    // was drawn, whatever the reference picture holds.
    for (int y = 0; y < key.Height() && !text; ++y) {
        for (int x = 0; x < key.Width() && !text; ++x) {
            text = key.Pixel(x, y) == keylook::KeyTextColour();
        }
    }
    EXPECT_TRUE(text);
}

}  // namespace
