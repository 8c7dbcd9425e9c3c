/*
 * Loads a picture file and paints it, or an error text, under an optional caption. SetImage loads
 * the file and places the window; Draw then runs background, caption and picture or error in that
 * order, because DrawCaption sets m_pictureArea, which the later steps and PictureRect rely on. A
 * mouse press stores the start point from which the release works out a swipe.
 */
#include "widgets/ImageWnd.hpp"

#include "platform/WideText.hpp"
#include "utils/Geometry.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/TextShaping.hpp"

namespace widgets {

namespace {

// The system's text of the generic failure code, which a picture that cannot be read reports.
constexpr wchar_t UNSPECIFIED_ERROR_TEXT[] = L"Unspecified error";

}  // namespace

ImageWnd::ImageWnd()
{
    const GdiResourceSet& set = GetGdiResourceSet();
    m_font = set.fonts[3];
    m_background = set.brushes[0];
    m_textColour = set.pictureViewTextColour;
}

ImageWnd::~ImageWnd() = default;

void ImageWnd::SetImage(const std::wstring& path, const std::wstring& caption)
{
    m_path = path;
    m_caption = caption;
    m_picture = gui::Bitmap();
    gui::PictureError error = gui::PictureError::None;
    m_picture = gui::Bitmap::LoadPicture(platform::WideToUtf8(path), &error);
    if (m_picture.IsNull()) {
        // The log gets the loader's detailed reason; the window shows only the general text.
        appLog.WriteLine(std::string("ImageWnd::SetImage: ") + platform::WideToUtf8(path) + ": " +
                         gui::PictureErrorText(error));
        m_errorText = UNSPECIFIED_ERROR_TEXT;
    } else {
        m_errorText.clear();
        MoveToPlacement();
    }
    Redraw();
}

void ImageWnd::SetImageFile(const std::wstring& path) { SetImage(path, utils::GetFileName(path)); }

void ImageWnd::SetPlacementRect(const gui::Rect& rect)
{
    m_placement = rect;
    MoveToPlacement();
}

void ImageWnd::MoveToPlacement()
{
    // Nothing moves until picture, placement and live window are all there. A placement set early
    // is kept and takes effect at the next successful SetImage or the next SetPlacementRect on a
    // live window.
    if (m_picture.IsNull() || m_placement.IsEmpty() || !IsLive()) {
        return;
    }
    Move(utils::PlaceInRect(m_picture.Width(), m_picture.Height(), m_placement, m_enlarge, m_corner));
}

gui::Rect ImageWnd::PictureRect() const
{
    if (m_picture.IsNull()) {
        return {};
    }
    return utils::PlaceInRect(m_picture.Width(), m_picture.Height(), m_pictureArea, m_enlarge, m_corner);
}

void ImageWnd::Draw(gui::Dc& dc)
{
    if (!dc.IsValid()) {
        return;
    }
    dc.FillRect(ClientRectangle(), m_background);
    DrawCaption(dc);
    if (m_pictureArea.Width() > 0 && m_pictureArea.Height() > 0) {
        if (!m_errorText.empty()) {
            DrawError(dc);
        } else {
            DrawPicture(dc);
        }
    }
}

// Colour, background mode and font are set before the early return because DrawError draws with
// them too. An override that does not call this one leaves m_pictureArea as it was, since that
// field is private.
void ImageWnd::DrawCaption(gui::Dc& dc)
{
    dc.SetTextColor(m_textColour);
    dc.SetBkMode(gui::TRANSPARENT);
    dc.Select(m_font);
    dc.SetTextAlign(gui::TA_LEFT);
    const gui::Rect client = ClientRectangle();
    if (m_caption.empty()) {
        m_pictureArea = client;
        return;
    }
    gui::Rect strip = client;
    // With a client 200 high and a text height of 20, the strip is 0 to 20 and the picture gets 20
    // to 200. In a window lower than one line the picture area becomes empty and Draw skips it.
    strip.bottom = std::min(client.bottom, client.top + dc.GetTextMetrics().tmHeight);
    dc.DrawText(m_caption, strip, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    m_pictureArea = client;
    m_pictureArea.top = strip.bottom;
}

void ImageWnd::DrawError(gui::Dc& dc)
{
    std::wstring text = m_errorText;
    WordWrapText(dc, text, m_pictureArea.Width(), true);
    gui::Rect area = m_pictureArea;
    dc.DrawText(text, area, gui::DT_CENTER | gui::DT_WORDBREAK | gui::DT_NOPREFIX);
}

void ImageWnd::DrawPicture(gui::Dc& dc)
{
    const gui::Rect target = PictureRect();
    if (target.IsEmpty()) {
        return;
    }
    const gui::Rect source{0, 0, m_picture.Width(), m_picture.Height()};
    if (m_picture.HasAlpha()) {
        dc.AlphaBlend(target, m_picture, source, 255);
    } else {
        dc.StretchBlt(target, m_picture, source);
    }
}

void ImageWnd::OnPaint(gui::PaintDc& dc)
{
    Draw(MemoryDc());
    k6120::CWndDoubleBuffer::OnPaint(dc);
}

void ImageWnd::OnLButtonDown(gui::Point p) { m_press = p; }

// The second press of a quick pair arrives here, not in OnLButtonDown; without this a swipe would
// be measured from the first press.
void ImageWnd::OnLButtonDblClk(gui::Point p) { m_press = p; }

void ImageWnd::OnLButtonUp(gui::Point p)
{
    k6120::CWndDoubleBuffer::OnLButtonUp(p);
    if (m_galery == nullptr) {
        return;
    }
    // A press at x 200 released at 150 gives -50 and calls Next; exactly 10 either way does
    // nothing, and vertical movement is ignored.
    const int dx = p.x - m_press.x;
    if (dx < -SWIPE_DISTANCE) {
        m_galery->Next();
    } else if (dx > SWIPE_DISTANCE) {
        m_galery->Previous();
    }
}

}  // namespace widgets
