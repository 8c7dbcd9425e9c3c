/*
 * Paints a grid of level meters on a dark panel, and gives a second, plain panel its background,
 * frame and inner rectangle. Layout reloads the dial picture, centres one picture-sized place in
 * each grid cell and ends with a redraw; Draw then has the cells paint themselves over that shared
 * picture. The setters change the cells' state without placing or painting them, so new cells need
 * a Layout before they are drawn.
 */
#include "graphs/CGraphValues.hpp"

#include "graphs/GraphTheme.hpp"
#include "instrument/Instrument.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/BmpCanvas.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <cmath>

namespace k6120 {

bool HeadphoneDelayApplies()
{
    // Only whether a module is found counts here; the index is dropped.
    std::size_t index = 0;
    return GetInstrument().FindHwModule(index);
}

CGraphValues::CGraphValues() = default;

CGraphValues::Grid CGraphValues::GridOf(int n)
{
    if (n <= 0) {
        return {};
    }
    // round(sqrt(n)) is at least 1 for n >= 1, so the division below is safe.
    const int rows = std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(n)))));
    // The division rounds up so that rows times columns holds at least n cells. For n = 5 the root
    // 2.24 gives 2 rows and (5 + 1) / 2 = 3 columns, with one place left empty.
    return {rows, (n + rows - 1) / rows};
}

void CGraphValues::SetCellCount(int n)
{
    // All cells are replaced, even when the count stays the same, so their readings and positions
    // are lost.
    m_cells.assign(static_cast<std::size_t>(n > 0 ? n : 0), LevelMeter{});
    const std::wstring word = texts::MenuSensors.Ac;
    for (int i = 0; i < CellCount(); ++i) {
        m_cells[static_cast<std::size_t>(i)].SetNumber(i, word);
    }
}

void CGraphValues::SetCellIndex(int i, int index)
{
    if (i < 0 || i >= CellCount()) {
        return;
    }
    LevelMeter& cell = m_cells[static_cast<std::size_t>(i)];
    cell.Reset();
    cell.SetNumber(index, texts::MenuSensors.Ac);
}

void CGraphValues::SetValues(const LevelMeterReading* readings, int count)
{
    if (readings == nullptr) {
        return;
    }
    // The shorter of the two counts decides: with 4 cells and 2 readings, cells 2 and 3 keep what
    // they had.
    for (int i = 0; i < CellCount() && i < count; ++i) {
        m_cells[static_cast<std::size_t>(i)].SetReading(&readings[i]);
    }
}

void CGraphValues::ResetValues()
{
    for (LevelMeter& cell : m_cells) {
        cell.Reset();
    }
}

void CGraphValues::LoadPicture()
{
    const std::wstring folder =
        m_pictureFolder.empty() ? JoinFolder(GetPaths().programPicturesFolder, L"stethoscope") : m_pictureFolder;
    widgets::BmpCanvas canvas;
    // A failed load stores a null bitmap in place of the old picture; Layout then counts its size
    // as 0 and Draw leaves out the meters.
    m_picture = canvas.LoadBmp(JoinFolder(folder, L"stethoscope.bmp")) ? canvas.Snapshot() : gui::Bitmap{};
}

void CGraphValues::Layout(int width, int height)
{
    LoadPicture();
    const int pw = m_picture.IsNull() ? 0 : m_picture.Width();
    const int ph = m_picture.IsNull() ? 0 : m_picture.Height();
    const Grid grid = GridOf(CellCount());
    // With no cells the grid is 0 x 0, and the divisions below would divide by zero.
    if (grid.rows > 0) {
        const int cw = width / grid.columns;
        const int ch = height / grid.rows;
        for (int i = 0; i < CellCount(); ++i) {
            const int r = i / grid.columns;
            const int c = i % grid.columns;
            // The picture is centred in its cell: at width 300 with 3 columns and a picture 80
            // wide, column 1 starts at 100 + 50 - 40 = 110. A picture larger than its cell
            // overlaps the neighbours.
            m_cells[static_cast<std::size_t>(i)].SetPosition(c * cw + cw / 2 - pw / 2, r * ch + ch / 2 - ph / 2);
        }
    }
    Redraw();
}

LevelMeterTexts CGraphValues::Texts() const
{
    return {texts::Ultrasound.Level, texts::MenuSensors.Ac, texts::Error.Icp, texts::Error.Overload};
}

void CGraphValues::Draw(gui::Dc& dc)
{
    const widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    dc.FillRect(ClientRectangle(), m.colours.darkGreyBrush);
    dc.SetBkMode(gui::TRANSPARENT);
    if (m_warning && HeadphoneDelayApplies()) {
        dc.Select(m.Font(widgets::GUI_FONT_GRAPH));
        dc.SetTextColor(m.Colour(SchemeColour::TextError));
        gui::Rect r = ClientRectangle();
        dc.DrawText(texts::Ultrasound.Warning, r, gui::DT_CENTER | gui::DT_TOP | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    }
    if (!m_notice.empty()) {
        dc.Select(m.Font(widgets::GUI_FONT_GRAPH_BOLD));
        dc.SetTextColor(m.Colour(SchemeColour::TextError));
        gui::Rect r = ClientRectangle();
        // The notice starts one line lower whether or not the warning is drawn, so the two cannot
        // overlap and the notice does not jump.
        r.top += widgets::GetFontHeight(m.Font(widgets::GUI_FONT_GRAPH)) + 2;
        dc.DrawText(m_notice, r, gui::DT_CENTER | gui::DT_TOP | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    }
    if (!m_picture.IsNull()) {
        dc.Select(m.Font(widgets::GUI_FONT_GRAPH_BOLD));
        dc.Select(m.colours.blackPen);
        dc.Select(m.colours.blackBrush);
        const LevelMeterTexts texts = Texts();
        for (LevelMeter& cell : m_cells) {
            cell.DrawMeter(dc, m_picture, DefaultGraphTheme(), texts);
        }
    }
    if (!m_caption.empty()) {
        dc.Select(m.Font(widgets::GUI_FONT_LARGE_VALUE));
        dc.SetTextColor(m.colours.white);
        gui::Rect r = ClientRectangle();
        // DT_BOTTOM takes effect only together with DT_SINGLELINE.
        dc.DrawText(m_caption, r, gui::DT_LEFT | gui::DT_BOTTOM | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    }
    dc.Select(gui::Pen::NullPen());
    dc.Select(gui::Brush::Hollow());
}

// ---- plain panel --------------------------------------------------------------------------------

gui::MemoryDc& CGraphPlain::PaintBackground()
{
    const widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    gui::MemoryDc& dc = MemoryDc();
    dc.FillRect(ClientRectangle(), m.graphBrushes.background);
    if (m_framed) {
        dc.FrameRegion(FrameRegion(), m.graphBrushes.graphNotSelected, FRAME_WIDTH, FRAME_WIDTH);
    }
    return dc;
}

gui::Rect CGraphPlain::GetInnerRect() const
{
    // Keeps the caller's content off the frame: a framed client area of 200 x 100 leaves 194 x 94.
    return m_framed ? ClientRectangle().Inflate(-FRAME_WIDTH, -FRAME_WIDTH) : ClientRectangle();
}

void CGraphPlain::Invalidate()
{
    // Before the window exists, or after it is gone, the call does nothing.
    if (IsLive()) {
        gui::Window::Invalidate(false);
    }
}

}  // namespace k6120
