/*
 * Computes the main window's placement and the button and icon positions from built-in style
 * presets, configured texts and the screen size. The state is shared in a LayoutGlobals:
 * ResetLayout fills it from the style and then from the non-empty texts, and ApplyWindowGeometry
 * fits it to the screen, moves the window and derives the positions. ResetLayout has to come
 * first, because the fitting and scaling compare against the reference size it stores. Position
 * lists come from comma-separated texts through SplitInts, or from scaled defaults.
 */
#include "utils/LayoutGlobals.hpp"

#include "utils/Logger.hpp"
#include "utils/NumericHelpers.hpp"

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <climits>
#include <cstdlib>

LayoutGlobals layoutGlobals;

// The order must match the table in Texts(), so that key i names text i; a new text needs an entry
// in both and a larger TEXT_COUNT.
const wchar_t* const LayoutGlobals::TEXT_KEYS[LayoutGlobals::TEXT_COUNT] = {
    L"screen x",           L"screen y",           L"screen width",         L"screen height",
    L"side buttons tops",  L"bottom buttons lefts", L"side buttons height", L"bottom buttons width",
    L"left buttons width", L"right buttons width", L"bottom buttons height", L"keyboard x",
    L"keyboard y",         L"splited keyboard y", L"keyboard pen width",   L"rec preview height",
};

LayoutGlobals::~LayoutGlobals()
{
    // The lists go first, the last first, then the texts, the last first.
    bottomButtonLefts.clear();
    secondColumnTops.clear();
    sideButtonTops.clear();
    for (int i = TEXT_COUNT - 1; i >= 0; --i) {
        Texts(i)->clear();
    }
}

std::wstring* LayoutGlobals::Texts(int index)
{
    std::wstring* const texts[TEXT_COUNT] = {
        &screenXText,           &screenYText,          &screenWidthText,         &screenHeightText,
        &sideButtonsTopsText,   &bottomButtonsLeftsText, &sideButtonsHeightText, &bottomButtonsWidthText,
        &leftButtonsWidthText,  &rightButtonsWidthText, &bottomButtonsHeightText, &keyboardXText,
        &keyboardYText,         &splitKeyboardYText,   &keyboardPenWidthText,    &recPreviewHeightText,
    };
    return (index >= 0 && index < TEXT_COUNT) ? texts[index] : nullptr;
}

namespace {

// A number as the C run-time's wide atoi reads it: blanks, a sign, digits; anything else ends it.
int TextNumber(const std::wstring& text)
{
    // Text without a leading number gives 0, "12px" gives 12, and values beyond int end at INT_MIN
    // or INT_MAX.
    const long long v = std::wcstoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

void ResetLayout(LayoutGlobals& g, int style, bool useRightButtons, bool virtualUseWindow)
{
    g.interfaceStyle = style;
    g.useRightButtons = useRightButtons;
    g.windowTop = 0;
    g.headerHeight = 0;
    g.rightButtonsWidth = 0;
    // Sets the window and reference sizes together; the texts applied later change only the window
    // size, so the reference keeps the size the style was designed for.
    auto size = [&g](int w, int h) {
        g.windowWidth = g.referenceWidth = w;
        g.windowHeight = g.referenceHeight = h;
    };
    if (style == 1) {
        g.windowLeft = 85;
        size(1140, 800);
        g.sideButtonsHeight = 86;
        g.bottomButtonsWidth = 98;
        g.leftButtonsWidth = g.rightButtonsWidth = 86;
    } else if (style == 2) {
        g.windowLeft = 66;
        size(1125, 800);
        g.sideButtonsHeight = 86;
        g.bottomButtonsWidth = 98;
        g.leftButtonsWidth = 100;
        g.keyboardPenWidth = 5;
        // The window grows by the header and the right column: 1225 x 864 instead of 1125 x 800,
        // and this becomes the reference size too.
        if (virtualUseWindow) {
            size(1125 + 100, 800 + 64);
            g.headerHeight = 64;
            g.rightButtonsWidth = 100;
        } else {
            g.rightButtonsWidth = useRightButtons ? 120 : 0;
        }
    } else {
        g.interfaceStyle = 0;
        g.windowLeft = 0;
        size(800, 600);
        g.sideButtonsHeight = g.bottomButtonsWidth = g.leftButtonsWidth = g.rightButtonsWidth = 86;
    }
    g.bottomButtonsHeight = 64;
    g.keyboardX = 12421;
    g.keyboardY = 50375;
    g.splitKeyboardY = 50875;
    g.recordPreviewHeight = 4;
    const std::pair<const std::wstring*, int*> fromTexts[] = {
        {&g.screenXText, &g.windowLeft},
        {&g.screenYText, &g.windowTop},
        {&g.screenWidthText, &g.windowWidth},
        {&g.screenHeightText, &g.windowHeight},
        {&g.sideButtonsHeightText, &g.sideButtonsHeight},
        {&g.bottomButtonsWidthText, &g.bottomButtonsWidth},
        {&g.leftButtonsWidthText, &g.leftButtonsWidth},
        {&g.rightButtonsWidthText, &g.rightButtonsWidth},
        {&g.bottomButtonsHeightText, &g.bottomButtonsHeight},
        {&g.keyboardXText, &g.keyboardX},
        {&g.keyboardYText, &g.keyboardY},
        {&g.splitKeyboardYText, &g.splitKeyboardY},
        {&g.keyboardPenWidthText, &g.keyboardPenWidth},
        {&g.recPreviewHeightText, &g.recordPreviewHeight},
    };
    // Runs last so that a configured text wins over the style's value. An empty text keeps that
    // value, while "0" is stored as 0, which for width or height later selects the screen size.
    for (const auto& [text, field] : fromTexts) {
        if (!text->empty()) {
            *field = TextNumber(*text);
        }
    }
}

void ApplyWindowGeometry(LayoutGlobals& g, gui::Window* mainWindow)
{
    gui::Ui* ui = gui::Ui::Get();
    if (!mainWindow || !mainWindow->IsLive() || !ui) {
        return;
    }
    const gui::Size screen = ui->ScreenSize();
    const gui::Size frame = ui->GetBackend().FrameSize();
    const gui::Rect virtualScreen = ui->VirtualScreen();
    if (g.windowWidth < 1) {
        g.windowWidth = screen.cx;
    }
    if (g.windowHeight < 1) {
        g.windowHeight = screen.cy;
    }
    // The size is the client size: the frame around it has to fit the screen too.
    g.windowWidth = std::min(g.windowWidth, screen.cx - frame.cx);
    g.windowHeight = std::min(g.windowHeight, screen.cy - frame.cy);
    // A window cut below its reference height gives up the header. The fitted values are stored in
    // `g`, so the header stays off until ResetLayout runs again.
    if (g.windowHeight < g.referenceHeight) {
        g.headerHeight = 0;
    }
    // Keeps the right and bottom edges on the virtual screen: with right edge 1920, width 1140 and
    // frame 16, left is at most 764. A window too large for it gets a negative limit, which the
    // checks below turn into 0, so they must follow.
    g.windowLeft = std::min(g.windowLeft, virtualScreen.right - (g.windowWidth + frame.cx));
    g.windowTop = std::min(g.windowTop, virtualScreen.bottom - (g.windowHeight + frame.cy));
    if (g.windowLeft < 0 || g.windowLeft >= virtualScreen.right) {
        g.windowLeft = 0;
    }
    if (g.windowTop < 0 || g.windowTop >= virtualScreen.bottom) {
        g.windowTop = 0;
    }
    mainWindow->Move({g.windowLeft, g.windowTop, g.windowLeft + g.windowWidth, g.windowTop + g.windowHeight});
    mainWindow->Show(true);
    appLog.WriteFormatted(0, L"x = %d, y = %d, cx = %d, cy = %d", g.windowLeft, g.windowTop, g.windowWidth, g.windowHeight);
    if (!g.IsNewStyle()) {
        const bool large = (g.windowWidth >= 1140 && g.windowHeight >= 800) || (g.windowWidth >= 1125 && g.windowHeight >= 800);
        g.iconTop = large ? 349 : 249;
        g.iconSpacingY = large ? 16 : 6;
        g.iconWidth = 196;
        g.iconHeight = 65;
        g.iconSpacingX = 10;
        return;
    }
    g.iconTop = 60;
    g.iconWidth = 200;
    g.iconHeight = 163;
    g.iconSpacingX = 10;
    g.iconSpacingY = 0;
    // Taken after the move, so the positions scale to the client area the window really got.
    const gui::Rect client = mainWindow->ClientRect();
    ReadPositionList(g.sideButtonTops, SIDE_BUTTON_TOP_DEFAULTS, 7, g.sideButtonsTopsText, client.Height(), g.referenceHeight);
    ReadPositionList(g.bottomButtonLefts, BOTTOM_BUTTON_LEFT_DEFAULTS, 5, g.bottomButtonsLeftsText, client.Width(),
                     g.referenceWidth);
    // Needs all seven side tops. The span is cut into 7 steps and the second step position is left
    // out, making one double gap that also takes the remainder: 64 to 700 gives s = 90, r = 6 and
    // tops 64, 154, 340, 430, 520, 610, 700.
    const int t0 = g.sideButtonTops[0], t6 = g.sideButtonTops[6];
    const int s = (t6 - t0) / 7, r = (t6 - t0) % 7;
    g.secondColumnTops = {t0, t0 + s, t0 + 3 * s + r, t0 + 4 * s + r, t0 + 5 * s + r, t0 + 6 * s + r, t6};
}

// Appends to `list` without clearing it. Text between a number and the next separator is skipped,
// so "10px, 20" gives 10 and 20; an empty field ends the reading, so "10,,20" gives only 10.
void SplitInts(std::string_view text, std::vector<int>& list, char separator)
{
    // Read as a stream over the text with one blank appended: a number is taken only when
    // something follows it, which the blank guarantees.
    const std::string s = std::string(text) + " ";
    std::size_t i = 0;
    for (;;) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
            ++i;
        }
        std::size_t j = i;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            ++j;
        }
        const std::size_t digits = j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            ++j;
        }
        if (j == digits || j >= s.size()) {
            return;
        }
        const long long value = std::strtoll(s.substr(i, j - i).c_str(), nullptr, 10);
        // strtoll saturates on overflow, so even longer digit runs fail this range check; the
        // numbers already read stay in the list.
        if (value < INT_MIN || value > INT_MAX) {
            return;
        }
        list.push_back(static_cast<int>(value));
        const std::size_t next = s.find(separator, j);
        if (next == std::string::npos) {
            return;
        }
        i = next + 1;
    }
}

void ReadPositionList(std::vector<int>& list, std::span<const int> defaults, int count, const std::wstring& text,
                      int actual, int reference)
{
    list.clear();
    if (!text.empty()) {
        // Narrowed as a code page would: characters without a byte form become '?'. Only digits,
        // signs, blanks and commas matter to the reading.
        std::string narrow;
        for (wchar_t c : text) {
            narrow += (c >= 0 && c < 0x80) ? static_cast<char>(c) : '?';
        }
        SplitInts(narrow, list, ',');
    }
    // The configured list counts only when it has exactly `count` numbers, and is then used
    // unscaled; a shorter or longer one is dropped whole in favour of the defaults.
    if (static_cast<int>(list.size()) == count) {
        return;
    }
    list.clear();
    const int n = std::max(0, std::min(count, static_cast<int>(defaults.size())));
    if (actual == reference) {
        list.assign(defaults.begin(), defaults.begin() + n);
        return;
    }
    // Defaults are laid out for the reference size: at 900 actual and 800 reference the scale is
    // 1.125, so 80 becomes 90. A zero reference gives scale 0 and avoids the division.
    const double scale = reference == 0 ? 0.0 : static_cast<double>(actual) / reference;
    for (int i = 0; i < n; ++i) {
        list.push_back(utils::RoundClamped(defaults[static_cast<std::size_t>(i)] * scale));
    }
}
