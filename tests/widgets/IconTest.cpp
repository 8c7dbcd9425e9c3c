/*
 * Checks the home screen icon: the height it needs, its label and pictures, its focus and its
 * mouse handling. The layout cases are pure arithmetic, while the window tests place an icon in a
 * recording parent, let the driver paint until idle and count or compare pixels of snapshots. The
 * fixture writes fixed positions and a distinctive label colour into the shared skin before an
 * icon is created, so pixel counts can tell the label from the rest. The last test also saves its
 * snapshot as a picture.
 */
#include "widgets/Icon.hpp"

#include "KeyBarFixture.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include "TestPaths.hpp"

using namespace widgets;

namespace {

namespace fs = std::filesystem;

// The home screen's part: records the mouse messages an icon forwards.
class ParentRecorder : public gui::Window {
public:
    struct Mouse {
        gui::UINT id;
        gui::Point point;
    };
    std::vector<Mouse> mouse;

    // Recording does not consume the message: everything still goes on to the base class, so the
    // parent behaves like an ordinary window.
    gui::LRESULT WindowProc(const gui::Msg& msg) override
    {
        if (msg.id == gui::WM_LBUTTONDOWN || msg.id == gui::WM_LBUTTONUP) {
            // The position is packed with x in the low 16 bits and y in the high 16, relative to
            // the parent. For example 0x00B500C8 gives x 200 and y 181. The masks drop the sign,
            // so this only suits positions that are not negative.
            mouse.push_back({msg.id, {static_cast<int>(msg.lParam & 0xffff), static_cast<int>((msg.lParam >> 16) & 0xffff)}});
        }
        return gui::Window::WindowProc(msg);
    }
};

TEST(IconLayoutTest, HeightNeededCoversPictureAndLabelBand)
{
    struct Case {
        const char* name;
        gui::Rect picture;
        int y;
        int alignment;
        int fontHeight;
        int expected;
    };
    // The expected values fit a label band of twice the font height plus 10: font 15 gives 40,
    // font 10 gives 30. Below the picture, 110 + 40 = 150 wins over the picture's bottom at 105.
    // Above it, the band starts at 15 - 40 = -25, and those 25 pixels are added to the bottom at
    // 120. In the last case the picture itself starts at -10, so 130 grows by 10.
    const Case cases[] = {
        {"label below the picture", {10, 5, 110, 105}, 110, 0, 15, 150},
        {"picture lower than the band", {10, 5, 110, 200}, 110, 0, 15, 200},
        {"centred label needs no band", {10, 5, 110, 105}, 300, 1, 15, 105},
        {"label above: the band's top lies above 0", {10, 20, 110, 120}, 15, 2, 15, 120 + 25},
        {"picture above 0", {0, -10, 100, 90}, 100, 0, 10, 130 + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Icon::GetHeightNeeded(c.picture, c.y, c.alignment, c.fontHeight), c.expected);
    }
}

// Owns the parent and one icon, but leaves creating the icon's window to each test, so that look,
// pictures and label can be set before the first paint.
class IconTest : public keytest::MainWindowFixture {
protected:
    IconTest() : MainWindowFixture(2) {}

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        Skin& skin = GetSkin();
        skin.iconPictureLeft = 50;
        skin.iconPictureTop = 10;
        skin.iconPictureRight = 150;
        skin.iconPictureBottom = 110;
        skin.iconTextX = 100;
        skin.iconTextY = 120;
        skin.iconTextHorizontalAlignment = 1;
        skin.iconTextVerticalAlignment = 0;
        // Both states get the same colour, so counting label pixels does not depend on whether the
        // icon has the focus.
        skin.iconTextColour = LABEL;
        skin.iconTextSelectedColour = LABEL;
        ASSERT_TRUE(parent.Create(&main, main.ClientRect(), gui::WS_CHILD | gui::WS_VISIBLE));
        icon.SetLabel(&label);
        icon.SetClickHandler([this](Icon&) { ++clicks; });
    }
    void TearDown() override
    {
        // Children go before their parent, and both go before the base fixture takes the main
        // window down.
        icon.DestroyWindow();
        parent.DestroyWindow();
        MainWindowFixture::TearDown();
    }
    void CreateIcon()
    {
        // A failed assertion here leaves only this helper, not the calling test.
        ASSERT_TRUE(icon.Create(&parent, {100, 100, 300, 263}, gui::WS_CHILD | gui::WS_VISIBLE, 7));
        driver.RunUntilIdle();
    }
    // Counts exact matches only, so pixels blended at the edges of letters are not included.
    int CountColour(const gui::Bitmap& picture, gui::COLORREF colour)
    {
        int n = 0;
        for (int y = 0; y < picture.Height(); ++y) {
            for (int x = 0; x < picture.Width(); ++x) {
                n += picture.Pixel(x, y) == colour ? 1 : 0;
            }
        }
        return n;
    }
    gui::Bitmap Shot() { return driver.Snapshot(icon.SurfaceRect()); }
    static bool SamePixels(const gui::Bitmap& a, const gui::Bitmap& b)
    {
        // Differing sizes count as different, which also keeps the loop below inside both bitmaps.
        if (a.GetSize() != b.GetSize()) {
            return false;
        }
        for (int y = 0; y < a.Height(); ++y) {
            for (int x = 0; x < a.Width(); ++x) {
                if (a.Pixel(x, y) != b.Pixel(x, y)) {
                    return false;
                }
            }
        }
        return true;
    }

    static constexpr gui::COLORREF LABEL = gui::Rgb(255, 0, 255);
    // Members are destroyed in reverse order, so the icon goes first and the label and parent it
    // was given pointers to outlive it.
    std::wstring label = L"Analyzer";
    ParentRecorder parent;
    Icon icon;
    int clicks = 0;
};

TEST_F(IconTest, FontHeightZeroDrawsNoLabel)
{
    // The home screen's background covers what the last paint left.
    gui::Bitmap background = gui::Bitmap::Create(main.ClientRect().Width(), main.ClientRect().Height());
    background.Fill(gui::Rgb(40, 40, 40));
    icon.SetLook(&background, nullptr, nullptr);
    CreateIcon();
    EXPECT_GT(CountColour(Shot(), LABEL), 0) << "the label shows with a font height";
    // Changing the skin repaints nothing by itself, so the icon has to be invalidated before the
    // next snapshot. The count taken before shows that the zero afterwards comes from the font
    // height.
    GetSkin().iconTextFontHeight = 0;
    icon.Invalidate();
    driver.RunUntilIdle();
    EXPECT_EQ(CountColour(Shot(), LABEL), 0);
}

TEST_F(IconTest, WithoutOwnFocusedPictureTheNormalOneStaysWhenFocused)
{
    const fs::path icons = fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp" / "icons2";
    // The home screen's background under each paint: the pictures' soft edges are blended once.
    gui::Bitmap background = gui::Bitmap::Create(main.ClientRect().Width(), main.ClientRect().Height());
    background.Fill(gui::Rgb(40, 40, 40));
    icon.SetLook(&background, nullptr, nullptr);
    struct Case {
        const char* name;
        bool ownFocused;
    };
    // The two rounds share one icon, whose window is created in the first. Both compare a snapshot
    // without focus to one with focus, and they may be equal only where no focused picture was
    // given.
    for (const Case c : {Case{"own focused picture", true}, Case{"kind 6: none", false}}) {
        SCOPED_TRACE(c.name);
        AppPicturePair pair;
        ASSERT_TRUE(pair.normal.Find(km7test::WidePath(icons), L"analyzer"));
        if (c.ownFocused) {
            ASSERT_TRUE(pair.selected.Find(km7test::WidePath(icons), L"analyzerSel"));
        } else {
            pair.selected.kind = PictureFile::NONE;
        }
        // Without a label, a difference between the snapshots cannot come from the text.
        label.clear();
        icon.SetPictures(pair);
        if (!icon.IsLive()) {
            CreateIcon();
        }
        // The previous round left the focus on the icon, so it is moved away before the normal
        // state is captured.
        main.SetFocus();
        driver.RunUntilIdle();
        const gui::Bitmap normal = Shot();
        icon.SetFocus();
        driver.RunUntilIdle();
        EXPECT_EQ(SamePixels(normal, Shot()), !c.ownFocused);
    }
}

TEST_F(IconTest, ClickFocusesAndForwardsDoubleClickReleaseRunsTheHandler)
{
    CreateIcon();
    const gui::Point middle = Middle(icon);
    driver.Click(middle);
    EXPECT_TRUE(icon.HasFocus());
    EXPECT_EQ(clicks, 0);
    ASSERT_EQ(parent.mouse.size(), 2u);
    EXPECT_EQ(parent.mouse[0].id, gui::WM_LBUTTONDOWN);
    EXPECT_EQ(parent.mouse[1].id, gui::WM_LBUTTONUP);
    const gui::Rect placed = icon.NormalRect();
    // The icon lies at {100, 100, 300, 263}, so the middle in the parent is 100 + 200 / 2 = 200
    // and 100 + 163 / 2 = 181, rounded down.
    EXPECT_EQ(parent.mouse[0].point.x, placed.left + placed.Width() / 2);
    EXPECT_EQ(parent.mouse[0].point.y, placed.top + placed.Height() / 2);

    parent.mouse.clear();
    // Lets enough time pass that the first press of the double click is not paired with the single
    // click before it.
    driver.Advance(1000);
    driver.DoubleClick(middle);
    EXPECT_EQ(clicks, 1);
    // The first press and release go to the home screen; the release after the double click does not.
    ASSERT_EQ(parent.mouse.size(), 2u);
    EXPECT_EQ(parent.mouse[1].id, gui::WM_LBUTTONUP);
}

// Three icons of the shipped skin side by side, the middle one focused, written for a person to
// look at (build/tests/widgets/pictures/icon_row.png).
TEST_F(IconTest, IconRowOfTheShippedSkin)
{
    const fs::path bmp = fs::path(KM7_SOURCE_DIR) / "resources" / "Bmp";
    const std::wstring icons = km7test::WidePath(bmp / "icons2");
    PictureFile focusedTileFile;
    PictureFile normalTileFile;
    ASSERT_TRUE(focusedTileFile.Find(km7test::WidePath(bmp), L"icon_sel2"));
    ASSERT_TRUE(normalTileFile.Find(km7test::WidePath(bmp), L"icon_nsel2"));
    Picture focusedTile;
    Picture normalTile;
    ASSERT_TRUE(focusedTile.Load(focusedTileFile));
    ASSERT_TRUE(normalTile.Load(normalTileFile));
    gui::Bitmap background = gui::Bitmap::Create(main.ClientRect().Width(), main.ClientRect().Height());
    background.Fill(gui::Rgb(48, 48, 48));

    // The icons receive pointers to these names, the tiles and the background, so all of them are
    // declared before the row and live longer than it.
    const std::wstring names[] = {L"Analyzer", L"Route", L"Balancer"};
    const wchar_t* files[] = {L"analyzer", L"route", L"balancer"};
    std::vector<std::unique_ptr<Icon>> row;
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<Icon>();
        AppPicturePair pair;
        ASSERT_TRUE(pair.normal.Find(icons, files[i]));
        ASSERT_TRUE(pair.selected.Find(icons, std::wstring(files[i]) + L"Sel"));
        item->SetPictures(pair);
        item->SetLook(&background, &focusedTile, &normalTile);
        item->SetLabel(&names[i]);
        // The icons start at 20, 230 and 440 and are 200 wide, which leaves gaps of 10.
        const int x = 20 + i * 210;
        ASSERT_TRUE(item->Create(&parent, {x, 20, x + 200, 183}, gui::WS_CHILD | gui::WS_VISIBLE, 10 + i));
        row.push_back(std::move(item));
    }
    row[1]->SetFocus();
    driver.RunUntilIdle();
    const gui::Rect first = row.front()->SurfaceRect();
    const gui::Rect last = row.back()->SurfaceRect();
    // One rectangle from the first icon's top left to the last one's bottom right, so the gaps
    // between them are in the picture too.
    const gui::Bitmap shot = driver.Snapshot({first.left, first.top, last.right, last.bottom});
    EXPECT_GT(CountColour(shot, LABEL), 0);
    EXPECT_EQ(CountColour(shot, GetSkin().transparentColour), 0) << "the colour key is left out";
    const fs::path dir = fs::path(KM7_BINARY_DIR) / "tests" / "widgets" / "pictures";
    fs::create_directories(dir);
    EXPECT_TRUE(shot.SavePng((dir / "icon_row.png").string()));
    // The row's windows are closed here, while the parent still exists; TearDown knows only the
    // fixture's own icon.
    for (auto& item : row) {
        item->DestroyWindow();
    }
}

}  // namespace
