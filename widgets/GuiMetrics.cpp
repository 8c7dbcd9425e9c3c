/*
 * Builds the shared look of the interface from the layout settings, the skin and the colour
 * scheme: pens, brushes, fonts, text measures and the areas left for content. Init runs the stages
 * in a fixed order, because each one reads what earlier ones stored: the face name before the
 * fonts, the clock area before the key fonts, and font heights before key rows and content area.
 * Results go partly into the GuiMetrics object and partly into the GdiResourceSet, so both must be
 * refreshed together. A change of colour scheme alone needs only ApplyColorScheme, which rebuilds
 * the signal entries and graph objects but no fonts or areas.
 */
#include "widgets/GuiMetrics.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/gui/Ui.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/Skin.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

namespace widgets {

namespace {

using gui::Rgb;

constexpr int METRICS_PIXELS_PER_INCH = 96;
constexpr const wchar_t* KEY_FACE = L"Roboto Condensed";
// Pixel limits for the icon labels. The old style tests the width of a probe text and the new
// style tests the font height; neither tests both.
constexpr int ICON_LABEL_MAX_WIDTH = 96;
constexpr int ICON_LABEL_MAX_HEIGHT = 26;
constexpr int KEY_FONT_LARGEST_POINTS = 14;

// Default rows of the old-style keys at the style's reference size.
constexpr std::array<int, GUI_OLD_KEY_COUNT> SIDE_TOPS_STYLE0 = {4, 125, 246, 367, 488};
constexpr std::array<int, GUI_OLD_KEY_COUNT> SIDE_TOPS_STYLE1 = {32, 186, 340, 494, 648};
constexpr std::array<int, GUI_OLD_KEY_COUNT> BOTTOM_LEFTS_STYLE0 = {90, 222, 354, 486, 618};
// The steps here are 212, 212, 214 and 212, so SpreadRow would not reproduce this row exactly: it
// would put the last two keys at 729 and 941. At the reference size the row is therefore copied as
// it stands.
constexpr std::array<int, GUI_OLD_KEY_COUNT> BOTTOM_LEFTS_STYLE1 = {93, 305, 517, 731, 943};

// Runs from green through yellow to red by index, with flat stretches at both ends and in the
// middle. Entries without a colour here would become black, so the list must be as long as
// GUI_LEVEL_BRUSH_COUNT.
constexpr std::array<gui::COLORREF, GUI_LEVEL_BRUSH_COUNT> LEVEL_COLOURS = {
    Rgb(0, 255, 0),   Rgb(0, 255, 0),   Rgb(64, 255, 0),  Rgb(96, 255, 0),  Rgb(128, 255, 0),
    Rgb(160, 255, 0), Rgb(192, 255, 0), Rgb(224, 255, 0), Rgb(255, 255, 0), Rgb(255, 255, 0),
    Rgb(255, 255, 0), Rgb(255, 224, 0), Rgb(255, 192, 0), Rgb(255, 160, 0), Rgb(255, 128, 0),
    Rgb(255, 96, 0),  Rgb(255, 64, 0),  Rgb(255, 0, 0),   Rgb(255, 0, 0),   Rgb(255, 0, 0)};

// The general light signal entry of the built-in schemes.
constexpr gui::COLORREF GENERAL_LIGHT_DARK = Rgb(144, 238, 144);
constexpr gui::COLORREF GENERAL_LIGHT_LIGHT = Rgb(0, 255, 0);

// The fixed texts of the list's mark column.
constexpr const wchar_t* LIST_MARK_TEXTS[3] = {L"\u2713", L"!", L"\u2022"};

// The product is formed in double, so it cannot overflow an int, and halves are rounded away from
// zero.
int MetricsMulDiv(int a, int b, int c) { return static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }

// The width stays 1 because a classic GDI pen draws its dot pattern only at that width; a wider
// one comes out solid.
gui::Pen DottedPen(gui::COLORREF colour) { return gui::Pen{gui::PenStyle::Dot, 1, colour, false}; }

// Old-style point fonts come from tenths of a point rounded like CreatePointFont; new-style ones
// take -(points * 96 / 72) cut to whole pixels.
gui::Font StyleFont(bool newStyle, const std::wstring& face, double points, bool bold)
{
    const int weight = bold ? gui::FW_BOLD : gui::FW_NORMAL;
    // The two styles can differ by a pixel for the same size: 14 points are 18.67 pixels, which
    // become 18 here and 19 in the old style. The negative sign asks GDI for the character height
    // without the internal leading.
    if (newStyle) {
        return gui::Font(face, -static_cast<int>(points * METRICS_PIXELS_PER_INCH / 72.0), weight);
    }
    return gui::Font(face, -MetricsMulDiv(static_cast<int>(std::lround(points * 10)), METRICS_PIXELS_PER_INCH, 720), weight);
}

// Positions come from configured texts and window sizes: sums saturate instead of wrapping.
int Sum(long long a, long long b)
{
    // Callers that subtract widen the value to long long before negating it, so even the smallest
    // int can be negated.
    return static_cast<int>(std::clamp<long long>(a + b, INT_MIN, INT_MAX));
}

std::wstring JoinInts(const std::array<int, GUI_OLD_KEY_COUNT>& values)
{
    std::wstring text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text += L", ";
        }
        text += std::to_wstring(values[i]);
    }
    return text;
}

// Five evenly spread positions over the default row's span, stretched by the client's extra
// size: span = last - first + extra + key size; key size = min(configured, (span - gaps) / 5).
void SpreadRow(const std::array<int, GUI_OLD_KEY_COUNT>& defaults, int extra, int keySize, int gaps,
               std::array<int, GUI_OLD_KEY_COUNT>& row, int& size)
{
    // The span reaches from the first key's start to the last key's end. With defaults 4 to 488,
    // 168 extra, key size 108 and gaps 64 it is 760; the keys keep 108, the step is 652 / 4 = 163,
    // and the row is 4, 167, 330, 493, 656, ending at 764.
    const long long span = static_cast<long long>(defaults.back()) - defaults.front() + extra + keySize;
    // Keys only shrink, they never grow past the configured size. With 200 pixels less instead of
    // 168 more, the span is 392, the size (392 - 64) / 5 = 65 and the step 81, which leaves the
    // 16-pixel gaps.
    size = static_cast<int>(std::min<long long>(keySize, (span - gaps) / 5));
    const long long step = (span - size) / 4;
    for (int k = 0; k < GUI_OLD_KEY_COUNT; ++k) {
        row[static_cast<std::size_t>(k)] = Sum(defaults.front(), k * step);
    }
}

bool ConfiguredRow(const std::wstring& text, std::array<int, GUI_OLD_KEY_COUNT>& row)
{
    std::vector<int> values;
    SplitToInts(text, values, L',');
    // The row is taken whole or not at all: a text with too few or too many numbers leaves the
    // caller's row untouched, and the defaults apply.
    if (values.size() != row.size()) {
        return false;
    }
    std::copy(values.begin(), values.end(), row.begin());
    return true;
}

gui::Size ClientSizeOf(const LayoutGlobals& layout)
{
    gui::Size client{layout.windowWidth, layout.windowHeight};
    // Each dimension is replaced on its own, so a configured width survives a missing height.
    // Without a user interface the reference size stands in for the screen.
    if (client.cx < 1 || client.cy < 1) {
        const gui::Ui* ui = gui::Ui::Get();
        const gui::Size screen = ui ? ui->ScreenSize() : gui::Size{layout.referenceWidth, layout.referenceHeight};
        client.cx = client.cx < 1 ? screen.cx : client.cx;
        client.cy = client.cy < 1 ? screen.cy : client.cy;
    }
    return client;
}

}  // namespace

// ---- graph colour scheme ------------------------------------------------------------------------

ColorEntry& GuiMetrics::Signal(int index)
{
    // The index counts from 0, and one outside the range gives the nearest entry. The entries live
    // in the shared resource set, so a change here is seen by every user of that set.
    return GetGdiResourceSet().colorSets[static_cast<std::size_t>(std::clamp(index, 0, SCHEME_SIGNAL_COUNT - 1))];
}

const gui::Font& GuiMetrics::Font(int slot) const
{
    return GetGdiResourceSet().fonts[static_cast<std::size_t>(std::clamp(slot, 0, GUI_FONT_COUNT - 1))];
}

void GuiMetrics::MakeSignalEntries(gui::COLORREF generalLight)
{
    for (int i = 0; i < SCHEME_SIGNAL_COUNT; ++i) {
        // The scheme numbers its signals from 1, the entries from 0. SetColor also rebuilds brush,
        // pen and contrast, so this must run after each change of the scheme.
        Signal(i).SetColor(scheme.GetSignal(i + 1));
    }
    signalGeneral.SetColor(scheme.Get(SchemeColour::SignalGeneral));
    signalGeneralLight.SetColor(generalLight);
}

void GuiMetrics::SetDarkColorScheme()
{
    // Only the scheme and the signal entries change here. The graph pens and brushes keep their
    // old colours until MakeGraphObjects runs, which ApplyColorScheme does at its end.
    scheme = ColourScheme::Dark();
    MakeSignalEntries(GENERAL_LIGHT_DARK);
}

void GuiMetrics::SetLightColorScheme()
{
    scheme = ColourScheme::Light();
    MakeSignalEntries(GENERAL_LIGHT_LIGHT);
}

void GuiMetrics::LoadColorScheme(const std::wstring& path)
{
    scheme.LoadColourSchemeFile(path);
    // A loaded scheme brings no separate light tone, so both general entries get the same colour.
    // The built-in schemes pass their own constant instead.
    MakeSignalEntries(scheme.Get(SchemeColour::SignalGeneral));
}

bool GuiMetrics::SaveColorScheme(const std::wstring& path) const { return scheme.SaveColourSchemeFile(path); }

void GuiMetrics::ApplyColorScheme()
{
    const std::wstring folder = colourFolder.empty() ? GetPaths().colorsFolder : colourFolder;
    if (globals.colorScheme == COLOUR_SCHEME_DARK) {
        SetDarkColorScheme();
    } else if (globals.colorScheme == COLOUR_SCHEME_LIGHT) {
        SetLightColorScheme();
    } else {
        // Copied before the selection, so that the log line names the scheme that was asked for
        // even if the call changes the global name.
        const std::wstring name = globals.colorSchemeName;
        scheme = SelectColourScheme(globals.colorScheme, globals.colorSchemeName, folder, scheme);
        // The dark number was ruled out above, so finding it now means that the selection fell
        // back to it.
        if (globals.colorScheme == COLOUR_SCHEME_DARK) {
            // Stored at once, so that the next start does not look for the missing file again.
            appLog.WriteFormatted(0, L"GuiMetrics::ApplyColorScheme: colour scheme \"%s\" not found, dark scheme used",
                                  name);
            SetDarkColorScheme();
            instrumentConfig.SaveDisplayGlobals();
        } else {
            MakeSignalEntries(scheme.Get(SchemeColour::SignalGeneral));
        }
    }
    // Reached from all three branches, so the pens and brushes match whichever scheme was chosen.
    MakeGraphObjects();
}

void GuiMetrics::MakeGraphObjects()
{
    // The pens and brushes hold colours read at this moment and do not follow the scheme later.
    // Solid and dotted variants of a line take the same scheme entry, so they cannot drift apart.
    const auto c = [this](SchemeColour colour) { return scheme.Get(colour); };
    GraphPens& p = graphPens;
    p.cursor = gui::Pen::Solid(c(SchemeColour::Cursor));
    p.cursorDotted = DottedPen(c(SchemeColour::Cursor));
    p.cursorMirrored = gui::Pen::Solid(c(SchemeColour::CursorMirrored));
    p.cursorMirroredDotted = DottedPen(c(SchemeColour::CursorMirrored));
    p.grid = gui::Pen::Solid(c(SchemeColour::Grid));
    p.gridDotted = DottedPen(c(SchemeColour::Grid));
    p.axes = gui::Pen::Solid(c(SchemeColour::Axes));
    p.trigger = gui::Pen::Solid(c(SchemeColour::Trigger), 3);
    p.tacho = gui::Pen::Solid(c(SchemeColour::Tacho));
    p.faultFreqsDotted = DottedPen(c(SchemeColour::FaultFreqs));
    p.faultFreqs = gui::Pen::Solid(c(SchemeColour::FaultFreqs));
    p.reference = gui::Pen::Solid(c(SchemeColour::Reference));
    p.referenceWide = gui::Pen::Solid(c(SchemeColour::Reference), 2);
    p.orbitArrow = gui::Pen::Solid(c(SchemeColour::OrbitArrow), 2);
    p.undefinedValue = gui::Pen::Solid(c(SchemeColour::UndefinedValue), 2);
    p.cascadeCursor = gui::Pen::Solid(c(SchemeColour::CascadeCursorPen));
    GraphBrushes& b = graphBrushes;
    b.background = gui::Brush::Solid(c(SchemeColour::Background));
    b.graphSelected = gui::Brush::Solid(c(SchemeColour::GraphSelected));
    b.graphNotSelected = gui::Brush::Solid(c(SchemeColour::GraphNotSelected));
    b.faultFreqs = gui::Brush::Solid(c(SchemeColour::FaultFreqs));
    b.orbitArrow = gui::Brush::Solid(c(SchemeColour::OrbitArrow));
    b.cascadeCursor = gui::Brush::Solid(c(SchemeColour::CascadeCursor));
    b.backgroundShade = gui::Brush::Solid(ShadeColour(c(SchemeColour::Background), 40));
}

// ---- fixed GUI colours --------------------------------------------------------------------------

void GuiMetrics::MakeGuiColours(const LayoutGlobals& layout)
{
    const bool n = IsNewStyle();
    // Mind the order: pick takes the old-style colour first, while the conditional arrays further
    // down name the new-style colours first.
    const auto pick = [n](gui::COLORREF oldStyle, gui::COLORREF newStyle) { return n ? newStyle : oldStyle; };
    GuiColours& g = colours;
    g.black = Rgb(0, 0, 0);
    g.blackBrush = gui::Brush::Solid(g.black);
    g.blackPen = gui::Pen::Solid(g.black);
    g.white = Rgb(255, 255, 255);
    g.whiteBrush = gui::Brush::Solid(g.white);
    g.dialogFrame = Rgb(0, 120, 215);
    g.dialogFramePen = gui::Pen{gui::PenStyle::InsideFrame, 3, g.dialogFrame, false};
    g.statusLinePen = gui::Pen::Solid(g.dialogFrame);
    g.dialogAccent = Rgb(255, 0, 0);
    g.dialogAccentPen = gui::Pen::Solid(g.dialogAccent, 3);
    g.screenBackground = pick(Rgb(236, 233, 216), Rgb(112, 112, 112));
    g.screenBackgroundBrush = gui::Brush::Solid(g.screenBackground);
    g.face = pick(Rgb(236, 233, 216), Rgb(207, 207, 207));
    g.faceBrush = gui::Brush::Solid(g.face);
    g.darkFace = pick(Rgb(236, 233, 216), Rgb(158, 158, 158));
    g.darkFaceBrush = gui::Brush::Solid(g.darkFace);
    g.battery = {Rgb(236, 233, 216), Rgb(129, 181, 40), Rgb(230, 230, 0), Rgb(230, 0, 0)};
    const Skin& skin = GetSkin();
    // The positions matter: entry 0 fills the panel, entry 2 the keys and entry 4 the separators
    // below. The values are copied from the skin, so a new skin needs this method again.
    g.keyBar = {skin.mainScreenColour, skin.mainScreenTextColour, skin.keyboardColour, skin.keyboardTextColour,
                skin.keyboardBorderColour};
    g.keyBarPanelBrush = gui::Brush::Solid(g.keyBar[0]);
    g.keyBackgroundBrush = gui::Brush::Solid(g.keyBar[2]);
    // The configured width is kept as it is for the layout, but the pen is at least 1 wide: a
    // setting of 0 gives separatorWidth 0 and a pen of 1.
    g.separatorWidth = layout.keyboardPenWidth;
    g.keySeparatorPen = gui::Pen::Solid(g.keyBar[4], std::max(layout.keyboardPenWidth, 1));
    g.progress = Rgb(0, 255, 255);
    g.progressBrush = gui::Brush::Solid(g.progress);
    g.red = Rgb(255, 0, 0);
    g.redBrush = gui::Brush::Solid(g.red);
    g.redPen = gui::Pen::Solid(g.red);
    g.condition = {Rgb(0, 180, 0), Rgb(255, 250, 10), Rgb(255, 0, 0)};
    g.darkGrey = Rgb(30, 30, 30);
    g.darkGreyBrush = gui::Brush::Solid(g.darkGrey);
    g.cellBackground = n ? std::array<gui::COLORREF, 3>{Rgb(207, 207, 207), Rgb(207, 207, 207), Rgb(72, 169, 197)}
                         : std::array<gui::COLORREF, 3>{Rgb(255, 255, 255), Rgb(229, 255, 241), Rgb(229, 255, 241)};
    g.cellHighlight = n ? std::array<gui::COLORREF, 3>{Rgb(72, 169, 197), Rgb(72, 169, 197), Rgb(0, 122, 148)}
                        : std::array<gui::COLORREF, 3>{Rgb(0, 120, 215), Rgb(0, 120, 215), Rgb(0, 120, 215)};
    g.cellFocus = n ? std::array<gui::COLORREF, 4>{Rgb(72, 169, 197), Rgb(72, 169, 197), Rgb(0, 122, 148),
                                                   Rgb(204, 0, 0)}
                    : std::array<gui::COLORREF, 4>{Rgb(240, 119, 70), Rgb(240, 119, 70), Rgb(240, 119, 70),
                                                   Rgb(240, 77, 46)};
    g.defaultText = Rgb(0, 0, 0);
    g.cellText = n ? std::array<gui::COLORREF, 3>{Rgb(0, 0, 0), Rgb(0, 0, 0), Rgb(255, 255, 255)}
                   : std::array<gui::COLORREF, 3>{Rgb(255, 255, 0), Rgb(255, 255, 0), Rgb(255, 255, 0)};
    g.cellValue = pick(Rgb(255, 0, 0), Rgb(0, 74, 14));
    g.disabledText = n ? std::array<gui::COLORREF, 3>{Rgb(158, 158, 158), Rgb(158, 158, 158), Rgb(114, 114, 114)}
                       : std::array<gui::COLORREF, 3>{Rgb(192, 192, 192), Rgb(192, 192, 192), Rgb(192, 192, 192)};
    g.calculatorFrame = Rgb(158, 158, 158);
    g.calculatorPage = Rgb(255, 255, 255);
    g.calculatorText = Rgb(0, 0, 0);
    // The brushes are made last from the finished colour arrays. A colour changed afterwards would
    // leave its brush behind.
    for (std::size_t i = 0; i < g.battery.size(); ++i) {
        g.batteryBrushes[i] = gui::Brush::Solid(g.battery[i]);
    }
    for (std::size_t i = 0; i < g.condition.size(); ++i) {
        g.conditionBrushes[i] = gui::Brush::Solid(g.condition[i]);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        g.cellBackgroundBrushes[i] = gui::Brush::Solid(g.cellBackground[i]);
        g.cellHighlightBrushes[i] = gui::Brush::Solid(g.cellHighlight[i]);
    }
    for (std::size_t i = 0; i < g.cellFocus.size(); ++i) {
        g.cellFocusBrushes[i] = gui::Brush::Solid(g.cellFocus[i]);
    }
    for (std::size_t i = 0; i < LEVEL_COLOURS.size(); ++i) {
        g.levelBrushes[i] = gui::Brush::Solid(LEVEL_COLOURS[i]);
    }
    GdiResourceSet& set = GetGdiResourceSet();
    // Windows that draw from the shared set get the same background and text colour as those that
    // read the metrics.
    set.fillBrushes[0] = g.screenBackgroundBrush;
    set.textColour = g.defaultText;
}

// ---- fonts -------------------------------------------------------------------------------------

void GuiMetrics::MakeFonts(const LayoutGlobals& layout)
{
    GdiResourceSet& set = GetGdiResourceSet();
    const bool n = IsNewStyle();
    // Read from the shared set, so the face must be stored there before this method runs.
    const std::wstring& face = set.faceName;
    auto& f = set.fonts;
    const auto make = [&](int slot, double oldPoints, double newPoints, bool bold) {
        f[static_cast<std::size_t>(slot)] = StyleFont(n, face, n ? newPoints : oldPoints, bold);
    };
    make(GUI_FONT_LIST, 14, 14, false);
    make(GUI_FONT_DIALOG, 14, 15, false);
    make(GUI_FONT_DIALOG_BOLD, 14, 15, true);
    make(GUI_FONT_SMALL, 12, 13, false);
    make(GUI_FONT_PANEL, 12, 13, true);
    // The sizes are doubles because of this one: 22.5 points in the new style are exactly 30
    // pixels, while the old style's 15 points are 20.
    make(GUI_FONT_LARGE_VALUE, 15, 22.5, false);
    make(GUI_FONT_TINY, 8, 8, false);
    make(GUI_FONT_SMALL_TEXT, 9, 10, false);
    make(GUI_FONT_GRAPH, 10, 12, false);
    make(GUI_FONT_GRAPH_BOLD, 10, 12, true);
    // The 12-point size applies to the old look with interface style 0 or below; other cases use
    // 16 points.
    const double big = (!n && layout.interfaceStyle <= 0) ? 12 : 16;
    make(GUI_FONT_BIG, big, big, false);
    make(GUI_FONT_BIG_BOLD, big, big, true);

    // Icon labels: the skin's size, kept narrow enough for the longest app name (old style) or
    // low enough for the label band (new style).
    const int iconPoints = std::max(GetSkin().iconTextFontHeight, 1);
    gui::Font& icon = f[GUI_FONT_ICON_LABEL];
    if (n) {
        icon = StyleFont(true, face, iconPoints, false);
        // A font that is too tall is made again by pixel height instead of being stepped down, so
        // one correction is enough.
        if (GetFontHeight(icon) > ICON_LABEL_MAX_HEIGHT) {
            CreatePixelFont(icon, face, ICON_LABEL_MAX_HEIGHT, false);
        }
    } else {
        // The size is given in tenths of a point, so each round takes off a tenth of the skin's
        // size: 12 points are tried as 12, 10.8, 9.6 and so on down to 1.2. If the probe never
        // fits, the smallest font stays.
        for (int k = 10; k >= 1; --k) {
            CreateUiBoldFont(k * iconPoints, icon);
            if (DrawTextMeasureWithFont(icon, GUI_ICON_LABEL_PROBE).cx <= ICON_LABEL_MAX_WIDTH) {
                break;
            }
        }
    }

    for (int i = 0; i < GUI_FITTING_FONT_COUNT; ++i) {
        FontEntry& entry = set.fontEntries[static_cast<std::size_t>(i)];
        // Sizes grow from 10 points in steps of 5. The measured width and height of the probe text
        // are stored beside each font, so a fitting size can be picked without measuring again.
        entry.font = StyleFont(n, face, 10 + 5 * i, false);
        const gui::Size s = DrawTextMeasureWithFont(entry.font, GUI_FITTING_FONT_PROBE);
        entry.first = s.cx;
        entry.second = s.cy;
    }
    // Both sets use the same size table, so an index means the same point size in normal and bold.
    set.guiFontSet.Create(face, gui::FW_NORMAL);
    boldFontSet.Create(face, gui::FW_BOLD);
}

void GuiMetrics::MakeKeyFonts()
{
    GdiResourceSet& set = GetGdiResourceSet();
    auto& f = set.fonts;
    if (IsNewStyle()) {
        f[GUI_FONT_LARGE_KEY] = StyleFont(true, KEY_FACE, 20, false);
        const gui::Size box{clockRect.Width(), clockRect.Height()};
        // The key font is chosen to fit the clock area, from 14 points down, so clockRect must
        // already be set. An area too small for the probe at any size leaves the 1-point font.
        FitPointFont(f[GUI_FONT_KEY], GUI_KEY_FONT_PROBE, box, KEY_FACE, KEY_FONT_LARGEST_POINTS, false);
        f[GUI_FONT_SMALL_KEY] = StyleFont(true, KEY_FACE, 10, false);
    } else {
        f[GUI_FONT_LARGE_KEY] = StyleFont(false, set.faceName, 20, true);
        f[GUI_FONT_KEY] = StyleFont(false, set.faceName, 12, true);
        f[GUI_FONT_SMALL_KEY] = StyleFont(false, set.faceName, 10, true);
    }
    // The small key font's height later sets the gaps between old-style keys, so this must come
    // before the key layout is computed.
    keyFontHeight = GetFontHeight(f[GUI_FONT_KEY]);
    smallKeyFontHeight = GetFontHeight(f[GUI_FONT_SMALL_KEY]);
}

// ---- metrics -----------------------------------------------------------------------------------

void GuiMetrics::MeasureMetrics()
{
    dialogFontHeight = GetFontHeight(Font(GUI_FONT_DIALOG));
    smallFontHeight = GetFontHeight(Font(GUI_FONT_SMALL));
    largeValueFontHeight = GetFontHeight(Font(GUI_FONT_LARGE_VALUE));
    graphFontHeight = GetFontHeight(Font(GUI_FONT_GRAPH));

    int widestMark = 0;
    for (const wchar_t* text : LIST_MARK_TEXTS) {
        widestMark = std::max(widestMark, DrawTextMeasureWithFont(Font(GUI_FONT_DIALOG), text).cx);
    }
    // The column fits the widest of the three marks in the dialog font, with 2 pixels to spare.
    list.markColumnWidth = widestMark + 2;
    list.rowHeight = dialogFontHeight;
    if (IsNewStyle()) {
        // New-style rows have room for a line in the list font above one in the small font. With
        // heights 24 for the dialog font, 23 and 21, the row is max(24, 44) = 44.
        list.rowHeight = std::max(list.rowHeight, GetFontHeight(Font(GUI_FONT_LIST)) + smallFontHeight);
    }

    const gui::Font& graph = Font(GUI_FONT_GRAPH);
    const gui::Size value = DrawTextMeasureWithFont(graph, GUI_GRAPH_VALUE_PROBE);
    // Margins are a tick plus the probe's size: with a tick of 5 and a probe of 40 x 16 the labels
    // need 45 at the side and 21 at the bottom. A change of the graph font or the tick length
    // needs this method again.
    graphText.yLabelMargin = graphText.tickLength + value.cx;
    graphText.bottomMargin = graphText.tickLength + value.cy;
    graphText.colourBarLabelMargin = graphText.tickLength + DrawTextMeasureWithFont(graph, GUI_COLOUR_BAR_PROBE).cx;
    graphText.textHeight = value.cy;
    graphText.textWidth = value.cx;
    graphText.digitsWidth = DrawTextMeasureWithFont(graph, L"88888").cx;
    continueWidth = DrawTextMeasureWithFont(Font(GUI_FONT_SMALL), L"MCONTINUEM").cx;
}

void GuiMetrics::MakeOldKeyLayout(const LayoutGlobals& layout, gui::Size client)
{
    oldKeys = ComputeOldKeyLayout(layout, client, smallKeyFontHeight);
    appLog.WriteFormatted(0, L"side buttos tops %s", JoinInts(oldKeys.sideTops));
    appLog.WriteFormatted(0, L"bottom buttos lefts %s", JoinInts(oldKeys.bottomLefts));
}

void GuiMetrics::MakeContentArea(const LayoutGlobals& layout, gui::Size client)
{
    clientRect = {0, 0, client.cx, client.cy};
    if (IsNewStyle()) {
        // The key columns, header and bottom row are cut off the client. For 1280 x 800 with 100
        // at the left and right, 40 for the header and 60 at the bottom, the area is 100, 40,
        // 1180, 740, so 1080 wide and 700 high.
        contentArea = {layout.leftButtonsWidth, layout.headerHeight,
                       Sum(client.cx, -static_cast<long long>(layout.rightButtonsWidth)),
                       Sum(client.cy, -static_cast<long long>(layout.bottomButtonsHeight))};
        // Old-style keys do not exist here. Every position becomes -1 and every rectangle empty,
        // so no key positions from an earlier old-style set-up remain after a change of style.
        OldKeyLayout none;
        none.sideTops.fill(-1);
        none.bottomLefts.fill(-1);
        none.sideKeyHeight = -1;
        none.bottomKeyWidth = -1;
        const gui::Rect minus{-1, -1, -1, -1};
        none.leftKeys.fill(minus);
        none.rightKeys.fill(minus);
        none.bottomKeys.fill(minus);
        oldKeys = none;
    } else {
        MakeOldKeyLayout(layout, client);
        // One key of each group is enough, because the keys of a column share their inner edge and
        // the bottom keys share their top. The content keeps 4 pixels from the columns and 1 from
        // the bottom row, and starts at the very top.
        contentArea = {Sum(oldKeys.leftKeys[0].right, 4), 0, Sum(oldKeys.rightKeys[0].left, -4),
                       Sum(oldKeys.bottomKeys[0].top, -1)};
    }
    contentWidth = Sum(contentArea.right, -static_cast<long long>(contentArea.left));
    contentHeight = Sum(contentArea.bottom, -static_cast<long long>(contentArea.top));
    // Widened before the multiplication, since three times a saturated height would not fit an
    // int. A height of 700 gives 525.
    contentHeight3Quarters = static_cast<int>(static_cast<long long>(contentHeight) * 3 / 4);
    contentWidthLessMargins = Sum(contentWidth, -2LL * margin);
    halfContentHeight = contentHeight / 2;
    // These lines need the font heights from MeasureMetrics, so the fonts must be measured before
    // the areas are made.
    threeSmallLines = 3 * smallFontHeight;
    dialogLineHeight = dialogFontHeight;
    editHeight = dialogFontHeight + 8;
}

// ---- set-up ------------------------------------------------------------------------------------

void GuiMetrics::Init() { Init(layoutGlobals, ClientSizeOf(layoutGlobals)); }

void GuiMetrics::Init(const LayoutGlobals& layout, gui::Size client)
{
    interfaceStyle = layout.interfaceStyle;
    // The dark scheme is set first because ApplyColorScheme hands the current scheme to the
    // selection, which thus starts from a complete one. A later call outside Init hands over the
    // scheme in use at that time.
    SetDarkColorScheme();
    ApplyColorScheme();

    // Must come before MakeFonts and MakeKeyFonts, which read the face from the shared set.
    GetGdiResourceSet().faceName = IsNewStyle() ? L"Calibri" : L"Arial";
    MakeGuiColours(layout);
    MakeFonts(layout);

    // The old-style key rows need the small key font, so the key fonts come before the areas.
    clockRect = IsNewStyle() ? ClockRect(layout, client) : gui::Rect{};
    MakeKeyFonts();
    MeasureMetrics();
    MakeContentArea(layout, client);
}

GuiMetrics& GetGuiMetrics()
{
    // Created at the first call, with nothing but its default values; the fonts, brushes and areas
    // exist only after InitGuiResources.
    static GuiMetrics metrics;
    return metrics;
}

void InitGuiResources() { GetGuiMetrics().Init(); }
void ApplyColorScheme() { GetGuiMetrics().ApplyColorScheme(); }
void SetDarkColorScheme() { GetGuiMetrics().SetDarkColorScheme(); }
void LoadColorScheme(const std::wstring& path) { GetGuiMetrics().LoadColorScheme(path); }
bool SaveColorScheme(const std::wstring& path) { return GetGuiMetrics().SaveColorScheme(path); }

int GetUiScaledValue()
{
    const GuiMetrics& m = GetGuiMetrics();
    // The height of lineCount lines in the graph font, so it is meaningful only after the fonts
    // were measured: a height of 16 and 3 lines give 48.
    return m.graphFontHeight * m.lineCount;
}

void SplitToInts(std::wstring_view text, std::vector<int>& list, wchar_t delimiter)
{
    list.clear();
    // The numbers and delimiters are plain ASCII; anything else ends the list where it stands.
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t ch : text) {
        // Each character maps to exactly one byte, and 0x7F is neither a digit nor a sign. A plain
        // cast could turn a wide character into a digit by dropping its upper bits.
        narrow.push_back(ch < 0x80 ? static_cast<char>(ch) : '\x7f');
    }
    SplitInts(narrow, list, delimiter < 0x80 ? static_cast<char>(delimiter) : '\x7f');
}

gui::Rect ClockRect(const LayoutGlobals& layout, gui::Size client)
{
    // The corner below the left key column: for a client of 1280 x 800, a column of 100 and a
    // bottom row of 60 it is 0, 740, 100, 800.
    return {0, client.cy - layout.bottomButtonsHeight, layout.leftButtonsWidth, client.cy};
}

OldKeyLayout ComputeOldKeyLayout(const LayoutGlobals& layout, gui::Size client, int smallKeyFontHeight)
{
    OldKeyLayout keys;
    const bool style1 = layout.interfaceStyle == 1;
    // Style 1 has its own table; any other style number uses the tables of style 0.
    const auto& defaultTops = style1 ? SIDE_TOPS_STYLE1 : SIDE_TOPS_STYLE0;
    const auto& defaultLefts = style1 ? BOTTOM_LEFTS_STYLE1 : BOTTOM_LEFTS_STYLE0;
    const int h = smallKeyFontHeight;
    // One differing dimension rescales both rows. The row along the unchanged one then goes
    // through SpreadRow with 0 extra, where its keys may still shrink to keep the gaps.
    const bool rescale = client.cx != layout.referenceWidth || client.cy != layout.referenceHeight;

    keys.sideKeyHeight = layout.sideButtonsHeight;
    // Configured positions win and are used as they are, with the configured key height and no
    // stretching to the client, whatever its size.
    if (!ConfiguredRow(layout.sideButtonsTopsText, keys.sideTops)) {
        keys.sideTops = defaultTops;
        if (rescale) {
            // Four gaps of a third more than the small key font's height lie between five keys: a
            // height of 12 gives 16 each, 64 in all. The bottom row below uses gaps of one font
            // height, so 48.
            SpreadRow(defaultTops, Sum(client.cy, -static_cast<long long>(layout.referenceHeight)),
                      layout.sideButtonsHeight, 4 * (4 * h / 3),
                      keys.sideTops, keys.sideKeyHeight);
        }
    }
    keys.bottomKeyWidth = layout.bottomButtonsWidth;
    if (!ConfiguredRow(layout.bottomButtonsLeftsText, keys.bottomLefts)) {
        keys.bottomLefts = defaultLefts;
        if (rescale) {
            SpreadRow(defaultLefts, Sum(client.cx, -static_cast<long long>(layout.referenceWidth)),
                      layout.bottomButtonsWidth, 4 * h,
                      keys.bottomLefts, keys.bottomKeyWidth);
        }
    }
    // Left and right keys share their tops, so the two columns line up. The side keys touch the
    // client's outer edges and the bottom keys its lower edge; MakeContentArea relies on the
    // common inner edges that result.
    for (std::size_t k = 0; k < GUI_OLD_KEY_COUNT; ++k) {
        const int top = keys.sideTops[k];
        const int bottom = Sum(top, keys.sideKeyHeight);
        keys.leftKeys[k] = {0, top, layout.leftButtonsWidth, bottom};
        keys.rightKeys[k] = {Sum(client.cx, -static_cast<long long>(layout.rightButtonsWidth)), top, client.cx, bottom};
        const int left = keys.bottomLefts[k];
        keys.bottomKeys[k] = {left, Sum(client.cy, -static_cast<long long>(layout.bottomButtonsHeight)),
                              Sum(left, keys.bottomKeyWidth), client.cy};
    }
    return keys;
}

}  // namespace widgets
