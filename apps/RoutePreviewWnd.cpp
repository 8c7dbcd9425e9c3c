/*
 * Lays out and paints two tables side by side that sum up the measurements under the selected list
 * item. A selection runs Refill, which fetches the entries, builds both tables in Fill and repeats
 * that with smaller fonts until Fits agrees. Painting then draws the finished tables without
 * measuring anew. The left and right tables get their rows in pairs, so a row number means the
 * same measurement in both. Moves of the list just place the window again.
 */
#include "apps/RoutePreviewWnd.hpp"

#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ChannelTexts.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/MyListBox.hpp"

#include <algorithm>
#include <map>

// ---- cells --------------------------------------------------------------------------------------

namespace Tools {

TableStrCell::TableStrCell(std::wstring text, const gui::Font& font, gui::UINT format, gui::COLORREF colour)
    : m_text(std::move(text)), m_font(font), m_format(format), m_colour(colour)
{
    // An empty text has no width but keeps the height of a font line, so a filler cell holds its
    // row open. The member is measured because the parameter has been moved from.
    m_size = m_text.empty() ? utils::Size{0, widgets::GetFontHeight(m_font)} : widgets::DrawTextMeasureWithFont(m_font, m_text);
    // A small gap after each text keeps two columns apart.
    if (!m_text.empty()) {
        m_size.cx += m_font.Extent(L" ").cx;
    }
}

void TableStrCell::Paint(gui::Dc& dc, const gui::Rect& rect) const
{
    if (m_text.empty()) {
        return;
    }
    dc.Select(m_font);
    dc.SetTextColor(m_colour);
    dc.SetBkMode(gui::TRANSPARENT);
    gui::Rect r = rect;
    // DT_NOPREFIX draws an ampersand in a name as it is, and DT_NOCLIP lets a text run past its
    // cell.
    dc.DrawText(m_text, r, m_format | gui::DT_SINGLELINE | gui::DT_VCENTER | gui::DT_NOPREFIX | gui::DT_NOCLIP);
}

TableSpaceCell::TableSpaceCell(const std::wstring& text, const gui::Font& font, int percent)
{
    const utils::Size text_size = widgets::DrawTextMeasureWithFont(font, text);
    // The product comes before the division, so small shares survive in whole pixels: a height of
    // 15 at 20 percent gives 300 / 100 = 3. A negative percent counts as 0.
    m_size = {text_size.cx, text_size.cy * std::max(0, percent) / 100};
}

}  // namespace Tools

// ---- the preview --------------------------------------------------------------------------------

const gui::COLORREF RoutePreviewWnd::TEXT_COLOUR = gui::Rgb(27, 16, 19);
const gui::COLORREF RoutePreviewWnd::GREY_COLOUR = gui::Rgb(163, 157, 158);
const gui::COLORREF RoutePreviewWnd::RED_COLOUR = gui::Rgb(196, 17, 17);

namespace {

// The table fonts by size step: 8 points at step 0, two more a step.
int PointsOfStep(int step) { return 8 + 2 * std::clamp(step, 0, RoutePreviewWnd::FIRST_FONT_STEP); }

// The change is a percentage of the base: 9 against 8 gives 12.5. A base of 0 has no such
// percentage and yields the text for an absent value.
std::wstring SignedChange(double value, double base)
{
    if (base == 0.0) {
        return std::wstring(k6120::AbsentValueText);
    }
    return k6120::FormatValueSigned((value - base) * 100.0 / base, true);
}

std::wstring WithUnit(double value, const k6120::Unit& unit)
{
    return k6120::FormatValue(value) + L" " + unit.ToText();
}

using CellList = std::vector<std::shared_ptr<Tools::TableCell>>;

}  // namespace

std::wstring PreviewChangeText(double value, bool hasL, double l, bool hasR, double r)
{
    std::wstring text;
    if (hasL) {
        text += platform::FormatWide(L"%s%s%%", std::wstring(L"L"), SignedChange(value, l));
    }
    if (hasR) {
        text += platform::FormatWide(L", %s%s%%", std::wstring(L"R"), SignedChange(value, r));
    }
    return text;
}

RoutePreviewWnd::RoutePreviewWnd(widgets::MyListBox* list, k6120::ProjectAnalyser& project)
    : m_data(project), m_list(list), m_background(widgets::GetGdiResourceSet().fillBrushes[0]),
      m_alive(std::make_shared<bool>(true))
{
    // The fonts are made before the test for a list, so they exist even when no window is created.
    MakeFonts();
    if (m_list == nullptr || m_list->Parent() == nullptr) {
        return;
    }
    Create(m_list->Parent(), m_list->GetFreeArea(), gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS, 0);
    BringToTop();
    // The destructor removes no listener from the list. It drops the one strong pointer instead,
    // and a later call sees the weak one expired and leaves the object alone.
    const std::weak_ptr<bool> alive = m_alive;
    m_list->AddSelectionListener([this, alive](widgets::MyCellBox&) {
        if (!alive.expired()) {
            Refill();
        }
    });
    m_list->AddMoveListener([this, alive](widgets::MyCellBox&) {
        if (!alive.expired()) {
            Place();
        }
    });
    m_list->AddDestroyListener([this, alive](widgets::MyCellBox&) {
        if (!alive.expired()) {
            OnListClosed();
        }
    });
    // Comes after Create, because the fitting compares the tables with the window's client area.
    Refill();
}

RoutePreviewWnd::~RoutePreviewWnd() { m_alive.reset(); }

void RoutePreviewWnd::OnListClosed()
{
    // With the pointer cleared, Place does nothing and Refill asks for item -1 instead of reading
    // a list that is gone.
    m_list = nullptr;
    if (IsLive()) {
        Show(false);
    }
}

void RoutePreviewWnd::MakeFonts()
{
    widgets::CreateUiPointFont(m_nameFont, PointsOfStep(m_fontStep), false);
    widgets::CreateUiPointFont(m_valueFont, PointsOfStep(m_fontStep), true);
}

void RoutePreviewWnd::Place()
{
    if (m_list != nullptr && IsLive()) {
        Move(m_list->GetFreeArea(), true);
    }
}

// Both tables close their row together, even when one side has nothing to show. Callers pass a
// filler of the same font for that side, which keeps the rows of the two tables at like heights.
void RoutePreviewWnd::AddRow(CellList left, CellList right)
{
    for (auto& cell : left) {
        m_left.AddCell(std::move(cell));
    }
    for (auto& cell : right) {
        m_right.AddCell(std::move(cell));
    }
    m_left.NewRow();
    m_right.NewRow();
    ++m_leftRows;
}

// Each entry makes three rows: a gap, the name, and the values. The tables are cleared first, so a
// repeated call with other fonts starts afresh.
void RoutePreviewWnd::Fill(const std::vector<k6120::PreviewEntry>& entries)
{
    using Tools::TableSpaceCell;
    using Tools::TableStrCell;
    m_left.Clear();
    m_right.Clear();
    m_leftRows = 0;
    auto empty = [](const gui::Font& font) { return std::make_shared<TableStrCell>(L"", font, gui::DT_LEFT, 0); };
    for (const k6120::PreviewEntry& entry : entries) {
        // The first entry gets a gap of no height, so the table starts at the top edge and the
        // pattern of three rows still holds.
        const int gap = m_leftRows > 0 ? 20 : 0;
        AddRow({std::make_shared<TableSpaceCell>(L"888", m_valueFont, gap)},
               {std::make_shared<TableSpaceCell>(L"888", m_valueFont, gap)});
        AddRow({std::make_shared<TableStrCell>(platform::Utf8ToWide(entry.name), m_nameFont, gui::DT_LEFT, TEXT_COLOUR)},
               {empty(m_nameFont)});
        const double value = entry.lastValue.values[0];
        // The L value needs a usable result and a real number, whereas R is a plain number marked
        // by the no-value test alone. The numbers l and r are read regardless, but are shown just
        // when their flag is set.
        const bool hasL = entry.alarmResult.IsUsable() && !k6120::IsNoValue(entry.alarmResult.values[0]);
        const double l = entry.alarmResult.values[0];
        const bool hasR = !k6120::IsNoValue(entry.referenceValue);
        const double r = entry.referenceValue;
        if (entry.lastValue.IsUsable()) {
            std::wstring change = PreviewChangeText(value, hasL, l, hasR, r);
            const std::uint32_t status = entry.lastValue.tailWord;
            const std::wstring statusText = status != 0 ? k6120::GetStatusErrorText(status) : std::wstring();
            if (!statusText.empty()) {
                // The blank parts the status from a change text before it; with no L and no R the
                // status stands alone. A status text also turns the whole cell red.
                change += (change.empty() ? L"" : L" ") + statusText;
            }
            AddRow({std::make_shared<TableStrCell>(WithUnit(value, entry.unit), m_valueFont, gui::DT_LEFT, TEXT_COLOUR),
                    std::make_shared<TableStrCell>(change, m_valueFont, gui::DT_LEFT,
                                                   statusText.empty() ? GREY_COLOUR : RED_COLOUR)},
                   {empty(m_valueFont)});
        } else {
            // Without a reading, L is still named, with the absent text if it is missing, while R
            // gets a cell just when it has a value.
            const std::wstring lText =
                L"L: " + (hasL ? WithUnit(l, entry.unit) : std::wstring(k6120::AbsentValueText));
            // Filled by push_back: built from a list of one, GCC 12 takes the vector's growth for reads
            // beyond that list (-Warray-bounds).
            CellList right;
            right.push_back(std::make_shared<TableStrCell>(lText, m_valueFont, gui::DT_LEFT, GREY_COLOUR));
            if (hasR) {
                right.push_back(std::make_shared<TableStrCell>(L"R: " + WithUnit(r, entry.unit), m_valueFont,
                                                               gui::DT_LEFT, GREY_COLOUR));
            }
            AddRow({empty(m_valueFont)}, std::move(right));
        }
    }
    // The sizes and row boundaries that Fits, painting and Rows read come from these calls, so
    // they follow the last added row.
    m_left.Layout();
    m_right.Layout();
    ++m_layouts;
}

// The widths add up because the tables share one line, but the heights are compared one by one.
// Tables 120 and 110 wide need 120 + 110 + 12 = 242 pixels, so a client width of 240 is too small.
bool RoutePreviewWnd::Fits() const
{
    const gui::Rect client = ClientRect();
    const utils::Size left = m_left.GetSize();
    const utils::Size right = m_right.GetSize();
    return left.cx + right.cx + 2 * MARGIN <= client.Width() && left.cy <= client.Height() &&
           right.cy <= client.Height();
}

void RoutePreviewWnd::Refill()
{
    // An id of -1 stands for no selection or no list.
    const int selected = m_list != nullptr && m_list->GetSelectedIndex() >= 0 ? m_list->GetSelectedId() : -1;
    const std::vector<k6120::PreviewEntry> entries = m_data.GetEntries(selected);
    m_layouts = 0;
    Fill(entries);
    // Cells measure their text when they are built, so a new font needs a new Fill and not just a
    // new layout. From step 6 this makes at most seven fills, and at step 0 the tables stay as
    // they are even if too large. The step is kept for later selections.
    while (m_fontStep > 0 && !Fits()) {
        --m_fontStep;
        MakeFonts();
        Fill(entries);
    }
    if (IsLive()) {
        Invalidate(true);
    }
}

gui::Rect RoutePreviewWnd::LeftRect() const
{
    const gui::Rect client = ClientRect();
    const utils::Size size = m_left.GetSize();
    return {client.left + MARGIN, client.top, client.left + MARGIN + size.cx, client.top + size.cy};
}

// Anchored at the right edge, so a wider table grows to the left: in a client area from 0 to 300,
// a table 90 wide runs from 204 to 294.
gui::Rect RoutePreviewWnd::RightRect() const
{
    const gui::Rect client = ClientRect();
    const utils::Size size = m_right.GetSize();
    return {client.right - MARGIN - size.cx, client.top, client.right - MARGIN, client.top + size.cy};
}

std::vector<RoutePreviewWnd::Row> RoutePreviewWnd::Rows() const
{
    // Sized by the longer table, so the rows of both find a place.
    std::vector<Row> rows(static_cast<std::size_t>(std::max(m_left.GetRowCount(), m_right.GetRowCount())));
    auto collect = [&rows](const Tools::Table& table, bool left) {
        const std::vector<int>& bounds = table.RowBoundaries();
        for (const Tools::Table::Placement& p : table.Placements()) {
            if (p.firstRow < 0 || static_cast<std::size_t>(p.firstRow) >= rows.size()) {
                continue;
            }
            Row& row = rows[static_cast<std::size_t>(p.firstRow)];
            // A cell of another type, such as a gap, fails the cast and is entered as an empty
            // text, which keeps the cell positions.
            const auto* text = dynamic_cast<const Tools::TableStrCell*>(p.cell.get());
            (left ? row.left : row.right).push_back(text ? text->Text() : std::wstring());
            const int top = static_cast<std::size_t>(p.firstRow) < bounds.size() ? bounds[static_cast<std::size_t>(p.firstRow)] : 0;
            (left ? row.top : row.rightTop) = top;
        }
    };
    collect(m_left, true);
    collect(m_right, false);
    return rows;
}

bool RoutePreviewWnd::OnEraseBkgnd(gui::Dc& dc)
{
    dc.FillRect(ClientRect(), m_background);
    return true;
}

void RoutePreviewWnd::PaintTable(gui::Dc& dc, const Tools::Table& table, const gui::Rect& rect) const
{
    const std::vector<utils::Rect> areas = table.CellRects(rect.left, rect.top);
    const auto& placements = table.Placements();
    // Areas and placements belong together by index, and the loop ends with the shorter of the
    // two. Gap cells take up room but draw nothing.
    for (std::size_t i = 0; i < placements.size() && i < areas.size(); ++i) {
        if (const auto* text = dynamic_cast<const Tools::TableStrCell*>(placements[i].cell.get())) {
            text->Paint(dc, areas[i]);
        }
    }
}

void RoutePreviewWnd::OnPaint(gui::PaintDc& dc)
{
    // Texts are drawn with a transparent background, so the old ones would show through without
    // this fill.
    dc.FillRect(ClientRect(), m_background);
    PaintTable(dc, m_left, LeftRect());
    PaintTable(dc, m_right, RightRect());
}
