/*
 * Measures text on a device context and uses the measurements to pick the largest font that fits a
 * box, next to two small numeric helpers and the shared drawing resources.
 */
#include "utils/GuiResources.hpp"

#include "platform/gui/Window.hpp"

#include <cstdio>
#include <string>

GuiResources& GetGuiResources()
{
    static GuiResources resources;
    return resources;
}

gui::Size DrawTextMeasure(gui::Dc& dc, std::wstring_view text)
{
    gui::Rect r{};
    dc.DrawText(text, r, gui::DT_CALCRECT | gui::DT_NOPREFIX | gui::DT_SINGLELINE);
    return {r.Width(), r.Height()};
}

int GetTextHeight(gui::Dc& dc) { return dc.GetTextMetrics().tmHeight; }

gui::Size DrawTextMeasureWithFont(const gui::Font& font, std::wstring_view text)
{
    std::unique_ptr<gui::Dc> dc = gui::ScreenDc();
    const gui::Font old = dc->Select(font);
    const gui::Size size = DrawTextMeasure(*dc, text);
    // Puts the earlier font back before the context is released at return.
    dc->Select(old);
    return size;
}

int SelectFittingFont(std::span<const gui::Font> fonts, gui::Dc& dc, int width, int height, std::wstring_view text,
                      int highestIndex)
{
    // An empty set gives -1 here, so the loop is skipped and no font gets selected.
    const int top = std::min(highestIndex, static_cast<int>(fonts.size()) - 1);
    for (int i = top; i >= 0; --i) {
        dc.Select(fonts[static_cast<std::size_t>(i)]);
        const gui::Size s = DrawTextMeasure(dc, text);
        if (s.cx <= width && s.cy <= height) {
            return i;
        }
    }
    return -1;
}

void LinearCoefficients(double x0, double x1, double y0, double y1, double& slope, double& offset)
{
    // x0 and x1 must differ; (2, 30) and (4, 40) give slope 5 and offset 20.
    slope = (y1 - y0) / (x1 - x0);
    offset = y0 - slope * x0;
}

int DecimalsNeeded(double value, int mostDecimals)
{
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", mostDecimals, value);
    std::string s = text;
    while (!s.empty() && s.back() == '0') {
        s.pop_back();
    }
    const auto point = s.find('.');
    // Without a point the cut zeros were integer digits, as in "100", so no decimals count.
    if (point == std::string::npos) {
        return 0;
    }
    // 2.5 with three decimals prints "2.500", is cut to "2.5" and gives 1.
    return std::min(mostDecimals, static_cast<int>(s.size() - point - 1));
}
