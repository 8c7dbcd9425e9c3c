/*
 * Draws the result of a machine diagnosis as a pie with a legend, six pictures with level bars and
 * one of two ISO icons. ReadBuffer recolours the pictures for the current text colour and fills
 * the result view from the buffer, Recompute builds or clears the texts, and LayoutPlot computes
 * the rectangles. DrawCurves then paints from that stored state without going back to the buffer.
 * The icons get pointers into the graph's own picture set, so the set must live as long as they
 * are drawn.
 */
#include "graphs/CGraphVerdix.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>

namespace k6120 {

namespace {

// The gap in pixels that separates the icons, the pie and the legend from each other and from the
// edges.
constexpr int kMargin = 5;
// The stored pictures: black lines on white.
constexpr gui::COLORREF kFileBackground = gui::Rgb(255, 255, 255);

// The order must match VerdixPictureSet::Picture, because one index is used for the file name, the
// picture and its failure flag.
const wchar_t* const PICTURE_FILES[] = {L"motor.bmp",     L"bearing.bmp",      L"iso.bmp",  L"unbalance.bmp",
                                        L"looseness.bmp", L"misalignment.bmp", L"other.bmp"};

}  // namespace

// ---- pictures -----------------------------------------------------------------------------------

VerdixPictureSet::VerdixPictureSet(std::wstring folder) : m_folder(std::move(folder)) {}

void VerdixPictureSet::SetFolder(std::wstring folder)
{
    m_folder = std::move(folder);
    // The next SetColours then loads even if the colours are unchanged. Until that call the
    // pictures of the old folder stay in place.
    m_loaded = false;
}

void VerdixPictureSet::SetColours(gui::COLORREF ink, gui::COLORREF background)
{
    // ReadBuffer calls this at each read, so unchanged colours must not cost a reload from disk.
    if (m_loaded && ink == m_ink && background == m_background) {
        return;
    }
    m_ink = ink;
    m_background = background;
    // Set before the loading, so a file that fails is not tried again until a colour or the folder
    // changes.
    m_loaded = true;
    const std::wstring folder =
        m_folder.empty() ? JoinFolder(GetPaths().programPicturesFolder, L"verdix") : m_folder;
    // Each colour change starts again from the files, because the recolouring below overwrites the
    // black and white that it depends on.
    for (std::size_t i = 0; i < COUNT; ++i) {
        widgets::BmpCanvas& picture = m_pictures[i];
        const std::wstring path = JoinFolder(folder, PICTURE_FILES[i]);
        if (!picture.LoadBmp(path)) {
            if (!m_failureLogged[i]) {
                appLog.WriteFormatted(0, L"CGraphVerdix: the picture %s cannot be loaded", path);
                m_failureLogged[i] = true;
            }
            continue;
        }
        // The lines take the ink, then the paper the background; in that order an ink equal to
        // the paper's white keeps the lines apart from it.
        const gui::Size size = picture.Size();
        // Remembers, row by row, which pixels were paper before any colour changes: in a picture
        // 10 wide, pixel (3, 2) is entry 23. Only exact white counts as paper.
        std::vector<bool> paper(static_cast<std::size_t>(size.cx) * static_cast<std::size_t>(size.cy));
        for (int y = 0; y < size.cy; ++y) {
            for (int x = 0; x < size.cx; ++x) {
                paper[static_cast<std::size_t>(y) * size.cx + x] = picture.GetPixel(x, y) == kFileBackground;
            }
        }
        picture.Recolour(kFileBackground, ink);
        for (int y = 0; y < size.cy; ++y) {
            for (int x = 0; x < size.cx; ++x) {
                if (paper[static_cast<std::size_t>(y) * size.cx + x]) {
                    picture.SetPixel(x, y, background);
                }
            }
        }
    }
}

const widgets::BmpCanvas* VerdixPictureSet::Get(Picture picture) const
{
    const widgets::BmpCanvas& p = m_pictures[picture];
    // The pointer leads into the set's own array, so a later reload changes the picture behind it.
    // The caller must not keep it longer than the set.
    return p.IsEmpty() ? nullptr : &p;
}

// ---- graph --------------------------------------------------------------------------------------

CGraphVerdix::CGraphVerdix()
{
    std::vector<gui::Brush> brushes;
    for (gui::COLORREF colour : SHARE_COLOURS) {
        brushes.push_back(gui::Brush::Solid(colour));
    }
    // The pie takes its brushes in the order of SHARE_COLOURS, which DrawCurves also uses for the
    // legend squares; this keeps square i and share i in the same colour.
    pie.SetBrushes(std::move(brushes));
}

CGraphVerdix::~CGraphVerdix() = default;

// With this answer CGraphWnd::HasGraphProperties is false while this graph is the active one.
bool CGraphVerdix::HasProperties() { return false; }

void CGraphVerdix::LayoutPlot(int left, int right, int top, int bottom, int /*lineHeight*/)
{
    gui::Rect area{left, top, right, bottom};
    // Keeps the content off the frame line at the left, right and bottom; the top edge stays as
    // given.
    if (framed) {
        area.left += 1;
        area.right -= 1;
        area.bottom -= 1;
    }
    // The top row: motor, bearing and the two ISO icons (the second a small line lower).
    widgets::DisplayGrid grid;
    // The row takes at most a third of the height, so the pie keeps its room in a low window: an
    // area 180 high cuts a classHeight of 72 to 60.
    const int rowHeight = std::max(0, std::min(classHeight, area.Height() / 3));
    grid.SetArea({area.left, area.top, area.right, area.top + rowHeight});
    grid.Resize(1, 3, 0, 0);
    icons[MOTOR].SetRect(grid.GetCellRect(0, 0));
    icons[BEARING].SetRect(grid.GetCellRect(0, 1));
    const gui::Rect isoCell = grid.GetCellRect(0, 2);
    // Without a small font the line height counts as 0, and the sizes derived from it fall to
    // their minimum.
    const int smallLine = smallFont != nullptr ? widgets::GetFontHeight(*smallFont) : 0;
    isoIcons[0].SetRect(isoCell);
    // Both edges move down by the same amount, so this icon keeps its size and leaves one small
    // line free above it.
    isoIcons[1].SetRect({isoCell.left, isoCell.top + smallLine, isoCell.right, isoCell.bottom + smallLine});

    // The four other icons in the corners of the rest, four fifths of a cell wide.
    const int w = isoCell.Width() * 4 / 5;
    const int restTop = area.top + rowHeight + kMargin;
    const int restBottom = area.bottom - kMargin;
    // Half the rest less a margin keeps the upper and lower icons apart. With area.top 0, a height
    // of 180 and a row of 60, the rest runs from 65 to 175, so an icon is 110 / 2 - 5 = 50 high
    // and 10 pixels stay between the two.
    const int iconHeight = std::max(0, std::min(rowHeight, (restBottom - restTop) / 2 - kMargin));
    icons[UNBALANCE].SetRect({area.left + kMargin, restTop, area.left + kMargin + w, restTop + iconHeight});
    icons[MISALIGNMENT].SetRect({area.right - kMargin - w, restTop, area.right - kMargin, restTop + iconHeight});
    icons[LOOSENESS].SetRect({area.left + kMargin, restBottom - iconHeight, area.left + kMargin + w, restBottom});
    icons[OTHER].SetRect({area.right - kMargin - w, restBottom - iconHeight, area.right - kMargin, restBottom});

    // The pie in the middle, its caption below, the legend squares beside it on the left.
    const int legendSide = std::max(4, smallLine * 8 / 5);
    const int middleLeft = area.left + kMargin + w + kMargin;
    const int middleRight = area.right - kMargin - w - kMargin;
    const int captionHeight = smallLine + 2;
    // The pie must be round, so the smaller of width and height decides. The width leaves room for
    // a legend on both sides although it stands only on the left, which keeps the pie centred.
    const int available = std::min(middleRight - middleLeft - 2 * (legendSide + kMargin),
                                   restBottom - restTop - captionHeight);
    const int diameter = std::max(0, available);
    const int cx = (middleLeft + middleRight) / 2;
    const int pieTop = restTop + std::max(0, (restBottom - restTop - captionHeight - diameter) / 2);
    // The right edge is counted from the left one, so an odd diameter is not cut by the halving:
    // 101 runs from cx - 50 to cx + 51.
    const gui::Rect pieRect{cx - diameter / 2, pieTop, cx - diameter / 2 + diameter, pieTop + diameter};
    pie.SetRect(pieRect);
    captionRect = {middleLeft, pieRect.bottom, middleRight, pieRect.bottom + captionHeight};
    const int legendLeft = pieRect.left - kMargin - legendSide;
    const int step = legendSide + legendSide / 2;
    // Centres four squares and the three gaps between them on the pie. With a side of 24 the step
    // is 36 and the column 4 * 36 - 12 = 132 high, so it starts 66 above the middle.
    const int legendTop = (pieRect.top + pieRect.bottom) / 2 - (4 * step - legendSide / 2) / 2;
    for (std::size_t i = 0; i < legendRects.size(); ++i) {
        const int y = legendTop + static_cast<int>(i) * step;
        legendRects[i] = {legendLeft, y, legendLeft + legendSide, y + legendSide};
    }
    for (auto& icon : icons) {
        icon.SetFramed(true);
    }
    for (auto& icon : isoIcons) {
        icon.SetFramed(true);
    }
}

void CGraphVerdix::Recompute()
{
    // Without filled data the texts are cleared, or those of the previous result would stay. The
    // status message also decides which ISO icon DrawCurves uses.
    if (buffer != nullptr && buffer->IsFilled()) {
        BuildSpeedText();
        BuildStatusMessage();
    } else {
        averagingText.clear();
        speedText.clear();
        statusMessage.clear();
    }
}

void CGraphVerdix::ReadBuffer()
{
    CGraph::ReadBuffer();
    const gui::COLORREF ink = headerTextColour;
    pictures.SetColours(ink, widgets::GetGuiMetrics().Colour(SchemeColour::Background));
    // Translates the icon order into the picture order, since the two enumerations differ:
    // MISALIGNMENT is icon 3 but picture 5.
    const VerdixPictureSet::Picture iconPictures[ICON_COUNT] = {
        VerdixPictureSet::MOTOR,        VerdixPictureSet::BEARING,   VerdixPictureSet::UNBALANCE,
        VerdixPictureSet::MISALIGNMENT, VerdixPictureSet::LOOSENESS, VerdixPictureSet::OTHER};
    for (std::size_t i = 0; i < icons.size(); ++i) {
        icons[i].SetPicture(pictures.Get(iconPictures[i]));
        icons[i].SetTextColor(ink);
    }
    for (auto& icon : isoIcons) {
        icon.SetPicture(pictures.Get(VerdixPictureSet::ISO));
        icon.SetTextColor(ink);
    }
    // The class stays 0 when the graph has no channel or the first channel has no machine
    // settings; further channels are not looked at.
    std::uint8_t isoClass = 0;
    if (!channels.empty()) {
        if (const MachineClass* machine = GetInstrument().GetMachineSettings(channels.front())) {
            isoClass = machine->Code();
        }
    }
    // The cast gives null for a missing buffer and for a buffer of another type, so Take must cope
    // with null.
    result.Take(dynamic_cast<DataBufferVerdixVal*>(buffer), isoClass);
    result.SetUnits(globals.GetAccelerationUnit(), globals.GetVelocityUnit());
}

// There are no curves to prepare; DrawCurves takes its values straight from the result view.
void CGraphVerdix::BuildCurves() {}

void CGraphVerdix::DrawCurves()
{
    gui::MemoryDc& dc = MemoryDc();
    const gui::COLORREF ink = headerTextColour;

    drawnShares = result.Shares();
    pie.SetValues(drawnShares);
    pie.Draw(dc);

    {
        // The memory context is shared with the other drawing steps, so font, colour and
        // background mode are put back afterwards.
        const gui::Font old = dc.Select(*smallFont);
        const gui::COLORREF oldColour = dc.SetTextColor(ink);
        const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
        gui::Rect caption = captionRect;
        dc.DrawText(texts::Verdix.PercentDistribution, caption,
                    gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
        dc.SetBkMode(oldMode);
        dc.SetTextColor(oldColour);
        dc.Select(old);
    }
    for (std::size_t i = 0; i < legendRects.size(); ++i) {
        dc.FillRect(legendRects[i], gui::Brush::Solid(SHARE_COLOURS[i]));
    }

    // The levels come in the order of the Icon enumeration, so an icon and its level share one
    // index.
    const std::array<std::uint8_t, 6> levels = result.LevelBytes();
    icons[MOTOR].Draw(dc, levels[MOTOR], result.VelocityText());
    icons[BEARING].Draw(dc, levels[BEARING], result.AccelerationText());
    for (int i = UNBALANCE; i < ICON_COUNT; ++i) {
        icons[static_cast<std::size_t>(i)].Draw(dc, levels[static_cast<std::size_t>(i)], L"");
    }
    // A status message takes the line at the top, so the lowered ISO icon is drawn in its place
    // and the message does not cover it.
    drewSecondIso = !statusMessage.empty();
    isoIcons[drewSecondIso ? 1 : 0].Draw(dc, result.IsoClassText(), result.IsoValueText(), result.IsoZone());
    DrawStatusLineTop(textArea);
}

// An unframed graph counts as having data even with an empty buffer.
bool CGraphVerdix::HasData() { return (buffer != nullptr && buffer->IsFilled()) || !framed; }

bool CGraphVerdix::DrawsOverMessage()
{
    if (!framed) {
        return true;
    }
    // A framed graph draws over the message only when the measurement's header carries a status
    // other than 0.
    return buffer != nullptr && buffer->GetCurrentHeader().status != 0;
}

}  // namespace k6120
