/*
 * Builds a small framed panel of four titled descriptions in the bottom right corner of the
 * content area. Build measures the texts first, derives the panel's size from them, then creates
 * the window and stacks the labels inside it; OnPaint draws only the background and frame. Fonts,
 * colours and the content area come from the shared GuiMetrics, which must be set up before Build
 * is called.
 */
#include "widgets/HelperWindow.hpp"

#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "utils/Logger.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/MyDialog.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>
#include <string>

namespace widgets {

namespace {

struct MeasuredText {
    std::wstring text;
    gui::Size size;
};

MeasuredText Measure(const gui::Font& font, std::wstring text, int width)
{
    // The text is moved in first, so the call below works on the stored string that the labels
    // later show.
    MeasuredText m{std::move(text), {}};
    m.size = WordWrapTextWithFont(font, m.text, width, false);
    return m;
}

}  // namespace

HelperWindow::~HelperWindow()
{
    // Runs before the label members are destroyed, so the window goes while they still exist.
    if (IsLive()) {
        DestroyWindow();
    }
}

bool HelperWindow::Build()
{
    // A repeated call starts afresh; if creation then fails, the earlier panel is already gone.
    if (IsLive()) {
        DestroyWindow();
    }
    const GuiMetrics& metrics = GetGuiMetrics();
    const gui::Font& boldFont = metrics.Font(GUI_FONT_PANEL);
    const gui::Font& font = metrics.Font(GUI_FONT_SMALL);
    const gui::Rect area = metrics.contentArea;
    const int limit = area.Width() * 3 / 4;

    // Five titles are measured (the fifth is never shown) and four descriptions: the panel is sized
    // by all nine.
    std::array<MeasuredText, LABEL_COUNT> titles;
    for (int n = 1; n <= LABEL_COUNT; ++n) {
        titles[static_cast<std::size_t>(n - 1)] =
            Measure(boldFont, texts::IsoSettingsDlg.Group + k6120::GetIsoGroupText(&n), limit);
    }
    const std::wstring* descriptionTexts[GROUP_COUNT] = {&texts::IsoSettingsDlg.Group1, &texts::IsoSettingsDlg.Group2,
                                                         &texts::IsoSettingsDlg.Group3, &texts::IsoSettingsDlg.Group4};
    std::array<MeasuredText, GROUP_COUNT> descriptions;
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        descriptions[i] = Measure(boldFont, *descriptionTexts[i], limit);
    }
    int width = 0;
    int height = 0;
    for (const MeasuredText& m : titles) {
        width = std::max(width, m.size.cx);
        // One spare pixel per text. With nine texts 15 high the panel is 144 high, while the eight
        // labels fill 1 to 121.
        height += m.size.cy + 1;
    }
    for (const MeasuredText& m : descriptions) {
        width = std::max(width, m.size.cx);
        height += m.size.cy + 1;
    }

    gui::Window* parent = GetModalParent();
    // The extra 10 leaves 5 pixels on each side of the labels, which start at x = 5.
    const gui::Rect rect{area.right - width - 10, area.bottom - height, area.right, area.bottom};
    if (!parent || !Create(parent, rect, gui::WS_CHILD | gui::WS_CLIPSIBLINGS | gui::WS_DISABLED)) {
        appLog.WriteLine("HelperWindow::Build: the panel cannot be created");
        return false;
    }
    BringToTop();

    const GuiColours& colours = metrics.colours;
    int y = 1;
    for (std::size_t i = 0; i < GROUP_COUNT; ++i) {
        const int titleHeight = titles[i].size.cy;
        const int textHeight = descriptions[i].size.cy;
        m_titles[i].Create(titles[i].text, this, &boldFont, colours.black, &colours.whiteBrush, 5, y, width, titleHeight,
                           0, true);
        m_descriptions[i].Create(descriptions[i].text, this, &font, colours.black, &colours.whiteBrush, 5,
                                 y + titleHeight, width, textHeight, 0, true);
        y += titleHeight + textHeight;
    }
    return true;
}

bool HelperWindow::OnEraseBkgnd(gui::Dc& dc)
{
    (void)dc;
    // Reports the background as handled, because OnPaint fills the whole client area; erasing here
    // as well could flicker.
    return true;
}

void HelperWindow::OnPaint(gui::PaintDc& dc)
{
    const GuiColours& colours = GetGuiMetrics().colours;
    const gui::Rect client = ClientRect();
    dc.FillRect(client, colours.whiteBrush);
    dc.FrameRect(client, colours.blackBrush);
}

}  // namespace widgets
