/*
 * Paints a picture and a level meter side by side, each through one routine that full repaints and
 * partial updates share. Layout has to set the two rectangles first, because each routine returns
 * at once while its rectangle is empty. The setters change state only, so a new picture or level
 * appears when DrawPicture, DrawLevel or Draw follows.
 */
#include "graphs/CGraphOil.hpp"

#include "utils/ProgramPaths.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/Picture.hpp"

#include <algorithm>

namespace k6120 {

namespace {

// A drawing name stands for the picture of its base name that the widget layer reads.
void AddPicture(MetafileList& list, const std::wstring& folder, const std::wstring& drawing)
{
    const std::wstring base = drawing.substr(0, drawing.find_last_of(L'.'));
    widgets::PictureFile file;
    // A name that is not found takes no place in the list, so later frames move up: without
    // oiler_yellow2, oiler_yellow3 becomes the second entry.
    if (file.Find(folder, base)) {
        list.Add(file.path);
    }
}

}  // namespace

CGraphOil::CGraphOil() = default;

void CGraphOil::LoadPictures(const std::wstring& folder)
{
    const std::wstring from = folder.empty() ? JoinFolder(GetPaths().programPicturesFolder, L"lubri") : folder;
    // Clearing first lets a second call replace the pictures instead of doubling them. m_current
    // points at a list, not at an entry, so the selection survives.
    m_green.Clear();
    m_yellow.Clear();
    m_red.Clear();
    AddPicture(m_green, from, L"oiler_green1.emf");
    for (int i = 1; i <= 5; ++i) {
        AddPicture(m_yellow, from, L"oiler_yellow" + std::to_wstring(i) + L".emf");
        AddPicture(m_red, from, L"oiler_red" + std::to_wstring(i) + L".emf");
    }
}

int CGraphOil::LitColumns(double level)
{
    // Written as a negation so that NaN also lights nothing.
    if (!(level > 0.0)) {
        return 0;
    }
    // Capped while still a double, since casting a value beyond int is undefined. Level 52 gives
    // 10.9 and lights 10; level 1 gives 0.7, which the clamp lifts to 1.
    const double n = std::min(level / 5.0 + 0.5, static_cast<double>(COLUMNS));
    return std::clamp(static_cast<int>(n), 1, COLUMNS);
}

std::array<gui::Rect, CGraphOil::COLUMNS> CGraphOil::Columns(const gui::Rect& rect)
{
    std::array<gui::Rect, COLUMNS> columns{};
    const int w = rect.Width();
    const int step = std::max(1, rect.Height() / COLUMNS);
    int x = rect.left;
    for (int i = 0; i < COLUMNS; ++i) {
        // A width of 207 gives a pitch of 10 with 7 pixels over, so the first seven columns take
        // 11.
        const int pitch = w / COLUMNS + (i < w % COLUMNS ? 1 : 0);
        columns[static_cast<std::size_t>(i)] = {x, rect.bottom - (i + 1) * step, x + pitch - 1, rect.bottom};
        x += pitch;
    }
    return columns;
}

void CGraphOil::Layout(int width, int height)
{
    // The picture keeps a 4:3 shape inside the margin: height 126 gives 160 by 120.
    m_pictureRect = {3, 3, (4 * height - 24) / 3 + 3, height - 3};
    m_levelRect = {m_pictureRect.right + 3, 3, width - 3, height - 3};
    Redraw();
}

void CGraphOil::Draw(gui::Dc& dc)
{
    const widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    dc.FillRect(ClientRectangle(), m.graphBrushes.background);
    dc.FrameRegion(FrameRegion(), m.graphBrushes.graphNotSelected, 3, 3);
    DrawLevelMeter(dc);
    PlayCurrent(dc, 0);
}

void CGraphOil::DrawPicture(int frame)
{
    PlayCurrent(MemoryDc(), frame);
    if (IsLive()) {
        InvalidateRect(m_pictureRect, false);
    }
}

void CGraphOil::DrawLevel()
{
    DrawLevelMeter(MemoryDc());
    if (IsLive()) {
        InvalidateRect(m_levelRect, false);
    }
}

void CGraphOil::PlayCurrent(gui::Dc& dc, int frame) const
{
    if (m_pictureRect.IsEmpty()) {
        return;
    }
    dc.FillRect(m_pictureRect, widgets::GetGuiMetrics().graphBrushes.background);
    if (m_current != nullptr) {
        m_current->Play(dc, m_pictureRect, frame);
    }
}

void CGraphOil::DrawLevelMeter(gui::Dc& dc) const
{
    if (m_levelRect.IsEmpty()) {
        return;
    }
    const widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    dc.FillRect(m_levelRect, m.graphBrushes.background);
    const int lit = LitColumns(m_level);
    const auto columns = Columns(m_levelRect);
    for (int i = 0; i < COLUMNS; ++i) {
        const gui::Brush& brush = i >= lit           ? m.graphBrushes.backgroundShade
                                  : m_singleColour ? m.colours.levelBrushes[0]
                                                   : m.colours.levelBrushes[static_cast<std::size_t>(i)];
        dc.FillRect(columns[static_cast<std::size_t>(i)], brush);
    }
}

}  // namespace k6120
