#pragma once

#include "instrument/ColourScheme.hpp"
#include "platform/gui/Dc.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct LayoutGlobals;

// The drawing resources every window shares, made once at start by InitGuiResources: the graph
// colour scheme with its pens and brushes (rebuilt in place by ApplyColorScheme, so pointers that
// windows keep stay valid and show the new colours), the fixed GUI colours of the interface
// style, the fonts (in the slots of the GDI resource set), and the layout metrics measured with
// them. Windows select these objects and never delete them. User-interface thread only.
namespace widgets {

// A signal colour with its brush, pen and contrast objects: the resource set's colour set.
using ColorEntry = ColorSet;

// Slots of the GDI resource set's 16 fonts.
enum GuiFont : int {
    GUI_FONT_LIST = 0,
    GUI_FONT_DIALOG = 1,
    GUI_FONT_DIALOG_BOLD = 2,
    GUI_FONT_SMALL = 3,
    GUI_FONT_PANEL = 4,        // small bold
    GUI_FONT_LARGE_VALUE = 5,
    GUI_FONT_TINY = 6,
    GUI_FONT_SMALL_TEXT = 7,
    GUI_FONT_GRAPH = 8,
    GUI_FONT_GRAPH_BOLD = 9,
    GUI_FONT_BIG = 10,
    GUI_FONT_BIG_BOLD = 11,
    GUI_FONT_ICON_LABEL = 12,
    GUI_FONT_LARGE_KEY = 13,
    GUI_FONT_KEY = 14,
    GUI_FONT_SMALL_KEY = 15,
    GUI_FONT_COUNT = 16
};

inline constexpr int GUI_LEVEL_BRUSH_COUNT = 20;
inline constexpr int GUI_FITTING_FONT_COUNT = 8;
inline constexpr int GUI_OLD_KEY_COUNT = 5;

// Probe texts measured by the set-up.
inline constexpr const wchar_t* GUI_ICON_LABEL_PROBE = L"VYVAZOVANI";
inline constexpr const wchar_t* GUI_KEY_FONT_PROBE = L"88:88 m.m.\n88.88.8888";
inline constexpr const wchar_t* GUI_FITTING_FONT_PROBE = L"888888.888e+888MMM 888888.888e+888M";
inline constexpr const wchar_t* GUI_GRAPH_VALUE_PROBE = L"+888888.88888";
inline constexpr const wchar_t* GUI_COLOUR_BAR_PROBE = L"+8888.8";

// The pens and brushes made from the graph colour scheme.
struct GraphPens {
    gui::Pen cursor;             // solid 1
    gui::Pen cursorDotted;
    gui::Pen cursorMirrored;
    gui::Pen cursorMirroredDotted;
    gui::Pen grid;               // major lines
    gui::Pen gridDotted;         // minor lines
    gui::Pen axes;
    gui::Pen trigger;            // 3 pixels
    gui::Pen tacho;
    gui::Pen faultFreqsDotted;
    gui::Pen faultFreqs;
    gui::Pen reference;          // 1 pixel
    gui::Pen referenceWide;      // 2 pixels
    gui::Pen orbitArrow;         // 2 pixels
    gui::Pen undefinedValue;     // 2 pixels
    gui::Pen cascadeCursor;      // of "cascade cursor pen"
};

struct GraphBrushes {
    gui::Brush background;
    gui::Brush graphSelected;
    gui::Brush graphNotSelected;
    gui::Brush faultFreqs;
    gui::Brush orbitArrow;
    gui::Brush cascadeCursor;
    // The background moved 40 towards the middle: unlit parts of level bars.
    gui::Brush backgroundShade;
};

// The fixed colours of the interface style and what is made from them.
struct GuiColours {
    gui::COLORREF black = 0;
    gui::Brush blackBrush;
    gui::Pen blackPen;
    gui::COLORREF white = 0;
    gui::Brush whiteBrush;
    gui::COLORREF dialogFrame = 0;
    gui::Pen dialogFramePen;     // 3 pixels, inside the frame
    gui::Pen statusLinePen;      // 1 pixel
    gui::COLORREF dialogAccent = 0;
    gui::Pen dialogAccentPen;    // 3 pixels
    gui::COLORREF screenBackground = 0;
    gui::Brush screenBackgroundBrush;
    gui::COLORREF face = 0;
    gui::Brush faceBrush;        // dialog background
    gui::COLORREF darkFace = 0;
    gui::Brush darkFaceBrush;
    // Background, good, low, empty.
    std::array<gui::COLORREF, 4> battery{};
    std::array<gui::Brush, 4> batteryBrushes{};
    // From the skin: 1 key-bar panel, 2 key-bar label, 3 key background, 4 key text, 5 separator.
    std::array<gui::COLORREF, 5> keyBar{};
    gui::Brush keyBarPanelBrush;
    gui::Brush keyBackgroundBrush;
    gui::Pen keySeparatorPen;    // of the layout's separator width
    int separatorWidth = 0;      // the layout's key-bar separator (keyboard pen) width
    gui::COLORREF progress = 0;
    gui::Brush progressBrush;
    gui::COLORREF red = 0;
    gui::Brush redBrush;
    gui::Pen redPen;
    // Good, warning, alarm.
    std::array<gui::COLORREF, 3> condition{};
    std::array<gui::Brush, 3> conditionBrushes{};
    gui::COLORREF darkGrey = 0;
    gui::Brush darkGreyBrush;
    std::array<gui::COLORREF, 3> cellBackground{};
    std::array<gui::Brush, 3> cellBackgroundBrushes{};
    std::array<gui::COLORREF, 3> cellHighlight{};
    std::array<gui::Brush, 3> cellHighlightBrushes{};
    std::array<gui::COLORREF, 4> cellFocus{};
    std::array<gui::Brush, 4> cellFocusBrushes{};
    gui::COLORREF defaultText = 0;
    std::array<gui::COLORREF, 3> cellText{};
    gui::COLORREF cellValue = 0;
    std::array<gui::COLORREF, 3> disabledText{};
    gui::COLORREF calculatorFrame = 0;
    gui::COLORREF calculatorPage = 0;
    gui::COLORREF calculatorText = 0;
    // Green through yellow to red.
    std::array<gui::Brush, GUI_LEVEL_BRUSH_COUNT> levelBrushes{};
};

// The widths and heights the list widgets read.
struct ListMetrics {
    int markerWidth = 12;
    int markColumnWidth = 0;     // widest mark text in the dialog font + 2
    int gap = 5;
    int rowHeight = 0;
    int scrollWidth = 6;
};

// Row and box heights of the screens' lists and value boxes, written by every screen when its
// window is made (they depend on the space below the screen's header).
struct ScreenListMetrics {
    int staticRowHeight = 0;
    int dynamicRowHeight = 0;
    int oneRowDynamicBoxHeight = 0;
    int twoRowDynamicBoxHeight = 0;
    int threeRowDynamicBoxHeight = 0;
    int threeRowStaticBoxHeight = 0;
    friend bool operator==(const ScreenListMetrics&, const ScreenListMetrics&) = default;
};

// What the graph renderers read, measured in the graph font.
struct GraphTextMetrics {
    int tickLength = 5;          // also the gap around labels
    int yLabelMargin = 0;        // 5 + width of "+888888.88888"
    int rightGap = 5;
    int bottomMargin = 0;        // 5 + height of "+888888.88888"
    int colourBarLabelMargin = 0;// 5 + width of "+8888.8"
    int textHeight = 0;          // height of "+888888.88888"
    int textWidth = 0;           // width of "+888888.88888"
    int digitsWidth = 0;         // width of "88888"
};

// The positions of the old-style keys around the screen (all -1 in the new style).
struct OldKeyLayout {
    std::array<int, GUI_OLD_KEY_COUNT> sideTops{};
    std::array<int, GUI_OLD_KEY_COUNT> bottomLefts{};
    int sideKeyHeight = 0;
    int bottomKeyWidth = 0;
    std::array<gui::Rect, GUI_OLD_KEY_COUNT> leftKeys{};
    std::array<gui::Rect, GUI_OLD_KEY_COUNT> rightKeys{};
    std::array<gui::Rect, GUI_OLD_KEY_COUNT> bottomKeys{};
};

struct GuiMetrics {
    // ---- inputs --------------------------------------------------------------------------------
    int interfaceStyle = 0;      // below 2: old style
    bool IsNewStyle() const { return interfaceStyle >= 2; }
    // The folder of the user colour schemes; empty: the program's "KM7colors".
    std::wstring colourFolder;

    // ---- graph colour scheme (rebuilt in place) -------------------------------------------------
    ColourScheme scheme;
    ColorEntry signalGeneral;
    // Dark (144, 238, 144), light (0, 255, 0); a user scheme gives it the "signal general" colour.
    ColorEntry signalGeneralLight;
    GraphPens graphPens;
    GraphBrushes graphBrushes;
    gui::COLORREF Colour(SchemeColour colour) const { return scheme.Get(colour); }
    // Signal entry 0..3 (channel 1..4 of multi-channel graphs): the resource set's colour sets.
    ColorEntry& Signal(int index);

    // ---- fixed GUI colours --------------------------------------------------------------------
    GuiColours colours;

    // ---- fonts ---------------------------------------------------------------------------------
    // The resource set's font slot (GuiFont).
    const gui::Font& Font(int slot) const;
    // The bold twin of the resource set's 30-font set (the normal one is its guiFontSet).
    FontSet boldFontSet;

    // ---- metrics -------------------------------------------------------------------------------
    int dialogFontHeight = 0;
    int smallFontHeight = 0;
    int largeValueFontHeight = 0;
    int graphFontHeight = 0;
    int keyFontHeight = 0;
    int smallKeyFontHeight = 0;
    ListMetrics list;
    ScreenListMetrics screenList;
    GraphTextMetrics graphText;
    int continueWidth = 0;       // "MCONTINUEM" in the small font

    // The main window's client rectangle the metrics were made for.
    gui::Rect clientRect;
    // The screen area left free by the key bars and the header.
    gui::Rect contentArea;
    int contentWidth = 0;
    int contentHeight = 0;
    int contentHeight3Quarters = 0;
    int margin = 10;
    int contentWidthLessMargins = 0;
    int halfContentHeight = 0;
    int threeSmallLines = 0;
    int dialogLineHeight = 0;
    // A one-line edit field: the dialog font's height, 2 pixels of border and 2 of margin on each side.
    int editHeight = 0;
    // Text lines of the layout (4 in every style).
    int lineCount = 4;
    OldKeyLayout oldKeys;
    // New style: where the clock and date stand in the key area; the key font is fitted into it.
    gui::Rect clockRect;

    // ---- operations ----------------------------------------------------------------------------
    // The whole one-time set-up for the layout record, its client size (below 1: the screen's, or
    // the reference size without a screen) and the skin.
    void Init();
    void Init(const LayoutGlobals& layout, gui::Size client);
    void ApplyColorScheme();
    void SetDarkColorScheme();
    void SetLightColorScheme();
    void LoadColorScheme(const std::wstring& path);
    bool SaveColorScheme(const std::wstring& path) const;

private:
    void MakeSignalEntries(gui::COLORREF generalLight);
    void MakeGraphObjects();
    void MakeGuiColours(const LayoutGlobals& layout);
    void MakeFonts(const LayoutGlobals& layout);
    void MakeKeyFonts();
    void MeasureMetrics();
    void MakeContentArea(const LayoutGlobals& layout, gui::Size client);
    void MakeOldKeyLayout(const LayoutGlobals& layout, gui::Size client);
};

// The table of the running program.
GuiMetrics& GetGuiMetrics();

void InitGuiResources();
void ApplyColorScheme();
void SetDarkColorScheme();
void LoadColorScheme(const std::wstring& path);
bool SaveColorScheme(const std::wstring& path);
// The graph font's character height times the layout's line count.
int GetUiScaledValue();
// The integers of the text between the delimiters, in order; the list is emptied first.
void SplitToInts(std::wstring_view text, std::vector<int>& list, wchar_t delimiter);

// New style: the clock rectangle in the key area, below the left key column (client coordinates).
gui::Rect ClockRect(const LayoutGlobals& layout, gui::Size client);
// The old-style key rows for a client size; pure, for the set-up and its tests.
// Rows configured in the layout's "side buttons tops" and "bottom buttons lefts" win when they hold
// exactly five numbers.
OldKeyLayout ComputeOldKeyLayout(const LayoutGlobals& layout, gui::Size client, int smallKeyFontHeight);

}  // namespace widgets
