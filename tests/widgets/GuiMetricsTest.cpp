/*
 * Tests the measures, fonts and colours that GuiMetrics derives from a layout, a client size and a
 * colour scheme. Init computes the content area, the key rows of the old styles 0 and 1, and the
 * fonts, then measures texts in those fonts, so the later values depend on the earlier ones. The
 * second half applies the dark, light and user schemes through the globals, and loads and saves
 * scheme files. GuiMetrics, the globals, the skin and the log are shared by the whole program, so
 * tests put back what they change.
 */
#include "widgets/GuiMetrics.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/Logger.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include "TestPaths.hpp"

using namespace widgets;

namespace {

// Runs the set-up for a layout and restores the globals it touches afterwards.
class GuiMetricsTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedLayout = layoutGlobals;
        savedGlobals = globals;
        globals.colorScheme = COLOUR_SCHEME_DARK;
        globals.colorSchemeName.clear();
        // User schemes are looked up by name in this folder, so the names used below stand for
        // files of the test data.
        GetGuiMetrics().colourFolder = km7test::WidePath(KM7_TEST_DATA_DIR);
    }
    void TearDown() override
    {
        layoutGlobals = savedLayout;
        globals = savedGlobals;
        GetGuiMetrics().colourFolder.clear();
        // The colours live in the shared GuiMetrics object and would otherwise carry over into the
        // next test.
        GetGuiMetrics().SetDarkColorScheme();
    }

    // ApplyColorScheme takes no arguments and reads the globals, so both must be set before the
    // call.
    static void Apply(int scheme, const std::wstring& name = {})
    {
        globals.colorScheme = scheme;
        globals.colorSchemeName = name;
        ApplyColorScheme();
    }

    // Gives the default layout of a style, which a test can alter before it passes it to Init.
    static LayoutGlobals Layout(int style, bool virtualWindow = false)
    {
        LayoutGlobals layout;
        ResetLayout(layout, style, false, virtualWindow);
        return layout;
    }

    LayoutGlobals savedLayout;
    InstrumentGlobals savedGlobals{InstrumentGlobals::BeforeStart{}};
};

TEST_F(GuiMetricsTest, NewStyleContentAreaFollowsTheLayoutAndOldKeysAreMinusOne)
{
    LayoutGlobals layout = Layout(2, true);
    layout.leftButtonsWidth = 111;
    layout.rightButtonsWidth = 77;
    layout.headerHeight = 50;
    layout.bottomButtonsHeight = 66;
    GuiMetrics& m = GetGuiMetrics();
    m.Init(layout, {1300, 900});
    // The area is what the side columns, the header and the bottom row leave over: from (111, 50)
    // to (1223, 834), so 1112 wide and 784 high.
    EXPECT_EQ(m.contentArea, (gui::Rect{111, 50, 1300 - 77, 900 - 66}));
    EXPECT_EQ(m.contentWidth, 1300 - 77 - 111);
    EXPECT_EQ(m.contentHeight, 900 - 66 - 50);
    // Multiplied before it is divided, so that whole numbers lose as little as possible: 784 * 3 /
    // 4 = 588.
    EXPECT_EQ(m.contentHeight3Quarters, (900 - 66 - 50) * 3 / 4);
    EXPECT_EQ(m.contentWidthLessMargins, m.contentWidth - 20);
    EXPECT_EQ(m.halfContentHeight, m.contentHeight / 2);
    // The new style doesn't place these keys. The value -1 marks them as unset, also when an old
    // style was initialised before.
    for (int k = 0; k < GUI_OLD_KEY_COUNT; ++k) {
        EXPECT_EQ(m.oldKeys.sideTops[k], -1);
        EXPECT_EQ(m.oldKeys.bottomLefts[k], -1);
        EXPECT_EQ(m.oldKeys.leftKeys[k], (gui::Rect{-1, -1, -1, -1}));
        EXPECT_EQ(m.oldKeys.rightKeys[k], (gui::Rect{-1, -1, -1, -1}));
        EXPECT_EQ(m.oldKeys.bottomKeys[k], (gui::Rect{-1, -1, -1, -1}));
    }
    EXPECT_EQ(GetGdiResourceSet().faceName, L"Calibri");
    EXPECT_EQ(GetUiScaledValue(), m.graphFontHeight * 4);
}

TEST_F(GuiMetricsTest, OldStyleContentAreaLiesBetweenTheKeys)
{
    const LayoutGlobals layout = Layout(0);
    GuiMetrics& m = GetGuiMetrics();
    // With the reference size as client size there is no extra room to share out.
    m.Init(layout, {layout.referenceWidth, layout.referenceHeight});
    // At the reference size the default rows stay as they are.
    EXPECT_EQ(m.oldKeys.sideTops, (std::array<int, 5>{4, 125, 246, 367, 488}));
    EXPECT_EQ(m.oldKeys.bottomLefts, (std::array<int, 5>{90, 222, 354, 486, 618}));
    EXPECT_EQ(m.oldKeys.leftKeys[0], (gui::Rect{0, 4, 86, 90}));
    EXPECT_EQ(m.oldKeys.rightKeys[4], (gui::Rect{800 - 86, 488, 800, 574}));
    EXPECT_EQ(m.oldKeys.bottomKeys[1], (gui::Rect{222, 600 - 64, 222 + 86, 600}));
    // The area keeps 4 pixels from the side keys and 1 from the bottom row, which gives (90, 0) to
    // (710, 535).
    EXPECT_EQ(m.contentArea, (gui::Rect{86 + 4, 0, 800 - 86 - 4, 600 - 64 - 1}));
    EXPECT_EQ(GetGdiResourceSet().faceName, L"Arial");
}

TEST_F(GuiMetricsTest, OldStyleKeyRowsAreLogged)
{
    km7test::TempDir dir;
    // The log is a global object, so a state left by other tests is dropped before it is opened in
    // the temporary folder.
    ResetAppLogForTest();
    appLog.Open(km7test::WidePath(dir.Path() / "app.log"), 1000, 2);
    const LayoutGlobals layout = Layout(0);
    GetGuiMetrics().Init(layout, {800, 600});
    // The file is read before the reset below, while the log still knows its current file.
    const auto bytes = km7test::ReadAllBytes(km7test::PathOf(appLog.CurrentFile()));
    const std::string text(bytes.begin(), bytes.end());
    ResetAppLogForTest();
    // The searched text follows the logged wording letter for letter, so both have to be changed
    // together.
    EXPECT_NE(text.find("side buttos tops 4, 125, 246, 367, 488"), std::string::npos) << text;
    EXPECT_NE(text.find("bottom buttos lefts 90, 222, 354, 486, 618"), std::string::npos) << text;
}

TEST_F(GuiMetricsTest, TallerClientSpreadsTheStyle0SideTopsEvenly)
{
    const LayoutGlobals layout = Layout(0);
    const int h = 14;
    const OldKeyLayout keys = ComputeOldKeyLayout(layout, {800, 700}, h);
    // Span 100 pixels longer than the default row's: 484 + 100 + key height.
    const int span = 488 - 4 + 100 + 86;
    // The gap between keys is at least 4 * 14 / 3 = 18 pixels. Four gaps leave (670 - 72) / 5 =
    // 119 for each key, so the limit of 86 applies.
    const int keyHeight = std::min(86, (span - 4 * (4 * h / 3)) / 5);
    // The last key must still end within the span: (670 - 86) / 4 = 146, which puts the tops at 4,
    // 150, 296, 442 and 588.
    const int step = (span - keyHeight) / 4;
    EXPECT_EQ(keys.sideKeyHeight, keyHeight);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(keys.sideTops[k], 4 + k * step) << k;
    }
    EXPECT_EQ(keys.sideTops[4] - keys.sideTops[0], 4 * step);
    // The last key now ends at 588 + 86 = 674, more than 90 pixels below its default end of 574.
    EXPECT_GT(keys.sideTops[4] + keyHeight, 488 + 86 + 90);
    // The width is unchanged: the bottom row stays on its default places.
    EXPECT_EQ(keys.bottomLefts, (std::array<int, 5>{90, 222, 354, 486, 618}));
}

TEST_F(GuiMetricsTest, ConfiguredRowOfFiveWinsOtherCountsAreIgnored)
{
    LayoutGlobals layout = Layout(1);
    layout.sideButtonsTopsText = L"1,2,3,4,5";
    // Four numbers don't fill a row of five keys, so the whole list is ignored and the default row
    // is used.
    layout.bottomButtonsLeftsText = L"10,20,30,40";
    const OldKeyLayout keys = ComputeOldKeyLayout(layout, {1140, 800}, 14);
    EXPECT_EQ(keys.sideTops, (std::array<int, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(keys.bottomLefts, (std::array<int, 5>{93, 305, 517, 731, 943}));
}

TEST_F(GuiMetricsTest, SplitToIntsReadsTheNumbersBetweenDelimiters)
{
    // The old content shows that the list is emptied first and not appended to.
    std::vector<int> list{99};
    SplitToInts(L"4, 125,-3,7", list, L',');
    EXPECT_EQ(list, (std::vector<int>{4, 125, -3, 7}));
    SplitToInts(L"", list, L',');
    EXPECT_TRUE(list.empty());
    // Reading stops at the first part that is not a number, so the 4 behind the x is lost.
    SplitToInts(L"1;2;x;4", list, L';');
    EXPECT_EQ(list, (std::vector<int>{1, 2}));
}

TEST_F(GuiMetricsTest, FontsFillTheSlotsInTableOrderForEachStyle)
{
    struct Case {
        int style;
        int slot;
        int height;  // negative: em size in pixels at 96 dpi
        int weight;
    };
    const Case cases[] = {
        {1, GUI_FONT_LIST, -19, 400},        {2, GUI_FONT_LIST, -18, 400},
        {1, GUI_FONT_DIALOG_BOLD, -19, 700}, {2, GUI_FONT_DIALOG_BOLD, -20, 700},
        {1, GUI_FONT_SMALL, -16, 400},       {2, GUI_FONT_SMALL, -17, 400},
        {1, GUI_FONT_LARGE_VALUE, -20, 400}, {2, GUI_FONT_LARGE_VALUE, -30, 400},
        {1, GUI_FONT_GRAPH, -13, 400},       {2, GUI_FONT_GRAPH, -16, 400},
        {1, GUI_FONT_GRAPH_BOLD, -13, 700},  {2, GUI_FONT_GRAPH_BOLD, -16, 700},
        {0, GUI_FONT_BIG, -16, 400},         {1, GUI_FONT_BIG_BOLD, -21, 700},
        {2, GUI_FONT_BIG, -21, 400},         {1, GUI_FONT_KEY, -16, 700},
        {1, GUI_FONT_LARGE_KEY, -27, 700},   {2, GUI_FONT_LARGE_KEY, -26, 400},
        {2, GUI_FONT_SMALL_KEY, -13, 400},
    };
    // Each style is initialised once and then checked against its own rows of the table. The next
    // Init refills the same slots, so a font must be checked before the loop goes on.
    for (int style : {0, 1, 2}) {
        const LayoutGlobals layout = Layout(style);
        GetGuiMetrics().Init(layout, {layout.referenceWidth, layout.referenceHeight});
        for (const Case& c : cases) {
            if (c.style != style) {
                continue;
            }
            const gui::Font& font = GetGuiMetrics().Font(c.slot);
            EXPECT_EQ(font.Height(), c.height) << "style " << style << " slot " << c.slot;
            EXPECT_EQ(font.Weight(), c.weight) << "style " << style << " slot " << c.slot;
            // Font gives a reference into the shared resource set, not a copy, so callers see the
            // font that is in the slot now.
            EXPECT_EQ(&font, &GetGdiResourceSet().fonts[static_cast<std::size_t>(c.slot)]);
        }
        const std::wstring face = style == 2 ? L"Calibri" : L"Arial";
        EXPECT_EQ(GetGuiMetrics().Font(GUI_FONT_GRAPH).Face(), face);
        EXPECT_EQ(GetGuiMetrics().Font(GUI_FONT_KEY).Face(), style == 2 ? L"Roboto Condensed" : face);
        EXPECT_EQ(GetGdiResourceSet().guiFontSet[29].Weight(), 400);
        EXPECT_EQ(GetGdiResourceSet().guiFontSet[0].Face(), face);
        EXPECT_EQ(GetGuiMetrics().boldFontSet[29].Weight(), 700);
        // The bold set differs in weight only: at the same index both sets have the same height.
        EXPECT_EQ(GetGuiMetrics().boldFontSet[12].Height(), GetGdiResourceSet().guiFontSet[12].Height());
    }
}

TEST_F(GuiMetricsTest, KeyFontIsTheLargestThatFitsTheClockRectangle)
{
    // Two sizes of box, so that the font has to follow the box.
    for (const gui::Size box : {gui::Size{100, 64}, gui::Size{60, 36}}) {
        LayoutGlobals layout = Layout(2);
        // The clock rectangle is the corner below the left column and beside the bottom row, so
        // these two values set its width and height.
        layout.leftButtonsWidth = box.cx;
        layout.bottomButtonsHeight = box.cy;
        GuiMetrics& m = GetGuiMetrics();
        m.Init(layout, {1125, 800});
        EXPECT_EQ(m.clockRect, (gui::Rect{0, 800 - box.cy, box.cx, 800}));
        const gui::Font& key = m.Font(GUI_FONT_KEY);
        const gui::Size probe = DrawTextMeasureWithFont(key, GUI_KEY_FONT_PROBE);
        EXPECT_LE(probe.cx, box.cx);
        EXPECT_LE(probe.cy, box.cy);
        // One point larger no longer fits, unless the largest size was taken.
        const int points = static_cast<int>(std::lround(-key.Height() * 72.0 / 96.0));
        // At 14 points, the largest size, a bigger font might fit too, so there is nothing to
        // compare. A height of -19 gives 14.25, rounded to 14, and skips the check.
        if (points < 14) {
            gui::Font larger;
            CreatePointFont(larger, L"Roboto Condensed", points + 1, false);
            const gui::Size s = DrawTextMeasureWithFont(larger, GUI_KEY_FONT_PROBE);
            EXPECT_TRUE(s.cx > box.cx || s.cy > box.cy) << points;
        }
        EXPECT_EQ(m.keyFontHeight, GetFontHeight(key));
    }
}

TEST_F(GuiMetricsTest, IconLabelFontFollowsTheSkinSize)
{
    Skin& skin = GetSkin();
    // The skin is global and not covered by the fixture, so this test puts the height back itself.
    const int savedHeight = skin.iconTextFontHeight;
    // Old style: shrunk in tenths until the probe is at most 96 pixels wide.
    skin.iconTextFontHeight = 20;
    GetGuiMetrics().Init(Layout(1), {1140, 800});
    const gui::Font& icon = GetGuiMetrics().Font(GUI_FONT_ICON_LABEL);
    EXPECT_EQ(icon.Weight(), 700);
    EXPECT_LE(DrawTextMeasureWithFont(icon, GUI_ICON_LABEL_PROBE).cx, 96);
    // The first of 20.0, 18.0, 16.0, ... points whose probe is narrow enough.
    int expected = 0;
    for (int k = 10; k >= 1; --k) {
        // One tenth of 20 points is 2, so k = 10 gives 20 points or 27 pixels, k = 9 gives 18
        // points or 24 pixels, and k = 8 gives 21 pixels.
        const gui::Font candidate(L"Arial", -static_cast<int>(std::lround(k * 20 * 96 / 720.0)), 700);
        // Stored before the test of the width, so that the smallest size remains if none is narrow
        // enough.
        expected = candidate.Height();
        if (DrawTextMeasureWithFont(candidate, GUI_ICON_LABEL_PROBE).cx <= 96) {
            break;
        }
    }
    EXPECT_EQ(icon.Height(), expected);
    // The unshrunk font would have a height of -27, so this shows that at least one step was
    // taken.
    EXPECT_GT(icon.Height(), -27);

    // New style: the skin's points, but never higher than 26 pixels.
    skin.iconTextFontHeight = 12;
    GetGuiMetrics().Init(Layout(2), {1125, 800});
    // 12 points are 16 pixels, below the limit, and the height stays negative as an em size.
    EXPECT_EQ(GetGuiMetrics().Font(GUI_FONT_ICON_LABEL).Height(), -16);
    skin.iconTextFontHeight = 30;
    GetGuiMetrics().Init(Layout(2), {1125, 800});
    // 30 points would be 40 pixels, so the limit applies. The positive number makes 26 the height
    // of the whole character cell and not the em size.
    EXPECT_EQ(GetGuiMetrics().Font(GUI_FONT_ICON_LABEL).Height(), 26);
    skin.iconTextFontHeight = savedHeight;
}

TEST_F(GuiMetricsTest, MetricsAreMeasuredInTheirFonts)
{
    GuiMetrics& m = GetGuiMetrics();
    m.Init(Layout(2), {1125, 800});
    const gui::Size value = DrawTextMeasureWithFont(m.Font(GUI_FONT_GRAPH), GUI_GRAPH_VALUE_PROBE);
    // The margins are the measured size of the probe text plus 5 pixels, so they follow the font
    // that Init has chosen.
    EXPECT_EQ(m.graphText.yLabelMargin, 5 + value.cx);
    EXPECT_EQ(m.graphText.bottomMargin, 5 + value.cy);
    EXPECT_EQ(m.graphText.textHeight, value.cy);
    EXPECT_EQ(m.graphFontHeight, GetFontHeight(m.Font(GUI_FONT_GRAPH)));
    // A row in the new style must hold a line in the list font above one in the small font, and is
    // never lower than the dialog font.
    EXPECT_EQ(m.list.rowHeight, std::max(m.dialogFontHeight, GetFontHeight(m.Font(GUI_FONT_LIST)) + m.smallFontHeight));
    EXPECT_GT(m.list.markColumnWidth, 2);
    EXPECT_EQ(m.threeSmallLines, 3 * m.smallFontHeight);
    for (int i = 0; i < GUI_FITTING_FONT_COUNT; ++i) {
        const FontEntry& e = GetGdiResourceSet().fontEntries[static_cast<std::size_t>(i)];
        // These heights are cut off, not rounded as in the font sets: for i = 2, 20 points are
        // 26.67 pixels and give -26.
        EXPECT_EQ(e.font.Height(), -static_cast<int>((10 + 5 * i) * 96 / 72.0)) << i;
        // Each entry keeps the measured size of the probe text in its font, so that a fitting size
        // can be found without measuring again.
        EXPECT_EQ((gui::Size{e.first, e.second}), DrawTextMeasureWithFont(e.font, GUI_FITTING_FONT_PROBE)) << i;
    }
    EXPECT_EQ(m.colours.keySeparatorPen.width, 5);
    EXPECT_EQ(m.colours.screenBackground, gui::Rgb(112, 112, 112));
    EXPECT_EQ(m.colours.levelBrushes[2].colour, gui::Rgb(64, 255, 0));

    m.Init(Layout(1), {1140, 800});
    // In the old style a row holds a single line, so the dialog font alone sets its height.
    EXPECT_EQ(m.list.rowHeight, m.dialogFontHeight);
    EXPECT_EQ(m.colours.screenBackground, gui::Rgb(236, 233, 216));
    EXPECT_EQ(m.colours.cellFocus[3], gui::Rgb(240, 77, 46));
}

TEST_F(GuiMetricsTest, DarkSchemeSetsColoursEntriesPensAndTheShade)
{
    Apply(COLOUR_SCHEME_DARK);
    // The reference stays valid over the second Apply below, because a scheme change alters the
    // same object.
    const GuiMetrics& m = GetGuiMetrics();
    // The shade is moved by 40 from the background, lighter on a dark one (0 + 40) and darker on a
    // light one (255 - 40 = 215).
    EXPECT_EQ(m.graphBrushes.backgroundShade.colour, gui::Rgb(40, 40, 40));
    EXPECT_EQ(m.graphBrushes.background.colour, gui::Rgb(0, 0, 0));
    EXPECT_EQ(m.graphPens.trigger, gui::Pen::Solid(gui::Rgb(255, 255, 0), 3));
    EXPECT_EQ(m.graphPens.gridDotted.style, gui::PenStyle::Dot);
    EXPECT_EQ(m.graphPens.cascadeCursor.colour, gui::Rgb(192, 192, 192));
    EXPECT_EQ(m.signalGeneral.colour, gui::Rgb(0, 255, 0));
    EXPECT_EQ(m.signalGeneralLight.colour, gui::Rgb(144, 238, 144));
    EXPECT_EQ(GetGuiMetrics().Signal(2).colour, gui::Rgb(170, 255, 255));
    // Contrast of (0, 170, 255): +70, -70, -70.
    EXPECT_EQ(GetGuiMetrics().Signal(0).contrast, gui::Rgb(70, 100, 185));

    Apply(COLOUR_SCHEME_LIGHT);
    EXPECT_EQ(m.graphBrushes.background.colour, gui::Rgb(255, 255, 255));
    EXPECT_EQ(m.graphBrushes.backgroundShade.colour, gui::Rgb(215, 215, 215));
    // Only the dark scheme has a paler tone here; in the light one both general signal colours are
    // the same green.
    EXPECT_EQ(m.signalGeneralLight.colour, gui::Rgb(0, 255, 0));
    EXPECT_EQ(GetGuiMetrics().Signal(0).colour, gui::Rgb(0, 0, 255));
}

TEST_F(GuiMetricsTest, UserSchemeReadsValidKeysAndKeepsTheRest)
{
    // Read over the dark values in effect.
    Apply(COLOUR_SCHEME_DARK);
    // A user scheme doesn't start from fixed defaults. Keys that its file lacks, or that can't be
    // read, keep the values in effect, which is why the dark scheme is applied first.
    Apply(COLOUR_SCHEME_USER, L"scheme_background");
    const GuiMetrics& m = GetGuiMetrics();
    EXPECT_EQ(globals.colorScheme, COLOUR_SCHEME_USER);
    EXPECT_EQ(m.Colour(SchemeColour::Background), gui::Rgb(10, 20, 30));
    EXPECT_EQ(m.graphBrushes.background.colour, gui::Rgb(10, 20, 30));
    // Derived again from the background just read: 10 + 40, 20 + 40 and 30 + 40.
    EXPECT_EQ(m.graphBrushes.backgroundShade.colour, gui::Rgb(50, 60, 70));
    EXPECT_EQ(m.Colour(SchemeColour::ZdmEdges), gui::Rgb(11, 12, 13));
    // Two numbers only: the dark value stays.
    EXPECT_EQ(m.Colour(SchemeColour::Cursor), gui::Rgb(255, 255, 255));
    EXPECT_EQ(m.signalGeneral.colour, gui::Rgb(1, 2, 3));
    // A user scheme gives the light variant the same colour as the general signal.
    EXPECT_EQ(m.signalGeneralLight.colour, gui::Rgb(1, 2, 3));
    EXPECT_EQ(GetGuiMetrics().Signal(1).colour, gui::Rgb(4, 5, 6));
    // Each signal is read on its own: signal 1 has changed while signal 0 keeps its dark value.
    EXPECT_EQ(GetGuiMetrics().Signal(0).colour, gui::Rgb(0, 170, 255));

    // Over the values in effect: a component of 300 keeps the background read before.
    LoadColorScheme(km7test::WidePath(std::filesystem::path(KM7_TEST_DATA_DIR) / "scheme_out_of_range.col"));
    EXPECT_EQ(m.Colour(SchemeColour::Background), gui::Rgb(10, 20, 30));
    EXPECT_EQ(m.Colour(SchemeColour::Axes), gui::Rgb(255, 255, 255));
    EXPECT_EQ(m.Colour(SchemeColour::Grid), gui::Rgb(9, 9, 9));
}

TEST_F(GuiMetricsTest, MissingUserSchemeFallsBackToDarkAndIsStored)
{
    km7test::TempDir dir;
    const std::filesystem::path cfg = dir.Path() / "KM7.cfg";
    km7test::WriteAllText(cfg, "[globals]\ncolor scheme=2\ncolor scheme name=gone\n");
    // The global configuration is moved aside and put back at the end, so that the fallback is
    // written to the file in the temporary folder.
    InstrumentConfig savedConfig = std::move(instrumentConfig);
    instrumentConfig = InstrumentConfig();
    ASSERT_TRUE(instrumentConfig.Init(km7test::WidePath(cfg), L""));
    // Makes the background (10, 20, 30) first. The black checked below then shows that the
    // fallback really sets the dark colours.
    GetGuiMetrics().LoadColorScheme(km7test::WidePath(std::filesystem::path(KM7_TEST_DATA_DIR) / "scheme_background.col"));

    Apply(COLOUR_SCHEME_USER, L"gone");
    // The fallback corrects the globals as well, so the rest of the program doesn't go on with a
    // user scheme that couldn't be read.
    EXPECT_EQ(globals.colorScheme, COLOUR_SCHEME_DARK);
    EXPECT_TRUE(globals.colorSchemeName.empty());
    EXPECT_EQ(GetGuiMetrics().Colour(SchemeColour::Background), gui::Rgb(0, 0, 0));

    // The next start reads the dark scheme without a name.
    globals.colorScheme = 7;
    globals.colorSchemeName = L"x";
    // A new object has to read the file again, which proves that the fallback was stored and not
    // only kept in memory.
    instrumentConfig = InstrumentConfig();
    ASSERT_TRUE(instrumentConfig.Init(km7test::WidePath(cfg), L""));
    instrumentConfig.LoadGlobals(false);
    EXPECT_EQ(globals.colorScheme, COLOUR_SCHEME_DARK);
    EXPECT_TRUE(globals.colorSchemeName.empty());
    instrumentConfig = std::move(savedConfig);
}

// Windows may keep pointers to pens, brushes and signal entries. A scheme change must therefore
// assign new values to the existing objects; replacing the objects would leave such pointers
// dangling or showing the old colour.
TEST_F(GuiMetricsTest, PenAndBrushHeldBeforeASchemeChangeDrawTheNewColour)
{
    Apply(COLOUR_SCHEME_DARK);
    GuiMetrics& m = GetGuiMetrics();
    const gui::Pen* cursor = &m.graphPens.cursor;
    const gui::Brush* background = &m.graphBrushes.background;
    const ColorEntry* signal = &m.Signal(3);

    Apply(COLOUR_SCHEME_LIGHT);
    gui::MemoryDc dc(gui::Bitmap::Create(20, 20));
    // A colour that none of the checks expects, so a line or an area that wasn't drawn is noticed.
    dc.FillRect({0, 0, 20, 20}, gui::Brush::Solid(gui::Rgb(1, 2, 3)));
    dc.FillRect({0, 10, 20, 20}, *background);
    dc.Select(*cursor);
    dc.MoveTo({0, 2});
    dc.LineTo({20, 2});
    dc.Select(signal->pen);
    dc.MoveTo({0, 5});
    dc.LineTo({20, 5});
    // The pixels are taken halfway along the lines, away from their ends.
    EXPECT_EQ(dc.GetPixel({10, 2}), gui::Rgb(0, 0, 0));
    EXPECT_EQ(dc.GetPixel({10, 15}), gui::Rgb(255, 255, 255));
    EXPECT_EQ(dc.GetPixel({10, 5}), gui::Rgb(255, 0, 255));
}

TEST_F(GuiMetricsTest, SavedSchemeHoldsEveryColourAndReadsBack)
{
    km7test::TempDir dir;
    const std::wstring path = km7test::WidePath(dir.Path() / "mine.col");
    Apply(COLOUR_SCHEME_DARK);
    ASSERT_TRUE(SaveColorScheme(path));

    // Loading keeps the current value where a key is missing. With the light colours in effect, a
    // colour missing from the file would show up in the comparison wherever the two schemes
    // differ.
    Apply(COLOUR_SCHEME_LIGHT);
    LoadColorScheme(path);
    // Compares the whole scheme at once, so a new colour is covered without a change here.
    EXPECT_EQ(GetGuiMetrics().scheme, ColourScheme::Dark());

    const auto bytes = km7test::ReadAllBytes(dir.Path() / "mine.col");
    const std::wstring text = platform::DecodeTextFile(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    // Section [Graph] in the listed order.
    const wchar_t* graphOrder[] = {L"signal1=0;170;255", L"signal4=255;0;255", L"signal general=0;255;0",
                                   L"background=0;0;0", L"cascade cursor pen=192;192;192", L"cascade1=255;120;50",
                                   L"cascade7=255;255;190", L"[ZDM]", L"measured dirs=0;190;0"};
    std::size_t at = 0;
    for (const wchar_t* line : graphOrder) {
        // Each search starts at the previous hit, so the test fails when a line is missing or
        // comes too early in the file.
        const std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::wstring::npos) << platform::WideToUtf8(line);
        at = found;
    }
}

}  // namespace
