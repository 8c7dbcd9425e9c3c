/*
 * Child windows that show a text or a picture, and entries that let the user change the shown text
 * by a click. Display paints border, background and text, with its insets given as percentages of
 * the smaller side, and reports a click to its handler. An Entry makes itself that handler: it
 * asks whether editing is allowed, runs Edit, and then tells its listener and its after-edit
 * callback. Fonts and bitmaps are kept as pointers, so their owners must keep them alive as long
 * as they are shown.
 */
#include "widgets/SmartControls.hpp"

#include "platform/gui/Graphics.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/Geometry.hpp"
#include "widgets/CTextEditDlg.hpp"
#include "widgets/TextShaping.hpp"

#include <algorithm>
#include <cmath>
#include <ios>
#include <locale>
#include <sstream>

namespace smart {

namespace {

// The windows made here all share this id, so it cannot tell two of them apart; clicks are
// reported through the handler with the display itself.
constexpr gui::UINT CONTROL_ID = 1;
constexpr std::uint32_t CHILD_STYLE = gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS | gui::WS_CLIPCHILDREN;
// The number dialog of the entries: a value is short, typed on the numeric keypad.
constexpr int ENTRY_TEXT_LIMIT = 32;
constexpr std::int32_t ENTRY_KEYPAD_NUMERIC = 1;

int SmallerSide(const gui::Rect& r) { return std::min(r.Width(), r.Height()); }

}  // namespace

// ---- Display ----

Display::~Display()
{
    // Destroyed while the object is still a Display, so that messages sent meanwhile reach its own
    // overrides.
    if (IsLive()) {
        DestroyWindow();
    }
}

bool Display::Create(gui::Window* parent, const gui::Rect& rect, const Colors& colors, std::wstring text)
{
    // Stored before the window exists, so that messages arriving during creation already find the
    // colours and the text.
    m_colors = colors;
    m_text = std::move(text);
    return gui::Window::Create(parent, rect, CHILD_STYLE, CONTROL_ID);
}

// For a client area of 200 by 50, 5 percent is taken of 50: 2.5, which becomes 3 pixels.
int Display::PercentToPixels(float p) const
{
    // std::lround rounds halves away from zero.
    return static_cast<int>(std::lround(static_cast<double>(p) * SmallerSide(ClientRect()) / 100.0));
}

int Display::BorderWidth() const { return PercentToPixels(m_colors.border); }

gui::Rect Display::GetContentRect() const
{
    // The percentages are added before rounding. With a smaller side of 50, 1 + 1 percent gives 1
    // pixel, whereas two rounded halves would give 2.
    const int inset = PercentToPixels(m_colors.margin + m_colors.border);
    return ClientRect().Inflate(-inset, -inset);
}

void Display::SetValueText(std::wstring text, bool redraw)
{
    m_text = std::move(text);
    if (redraw && IsLive()) {
        Invalidate(false);
    }
}

void Display::SetDisplayFont(const gui::Font* font, bool redraw)
{
    m_colors.font = font;
    if (redraw && IsLive()) {
        Invalidate(false);
    }
}

void Display::SetHighlight(bool on)
{
    if (on != m_highlight) {
        m_highlight = on;
        if (IsLive()) {
            Invalidate(false);
        }
    }
}

void Display::Click()
{
    // Taken before the handler runs, since no member may be read if the handler deleted the
    // display. The check afterwards compares only the pointer. Without a window the handle is 0
    // and nothing is repainted.
    const gui::Handle self = handle();
    if (m_handler != nullptr) {
        m_handler->OnClick(*this);
    }
    // The handler may have closed the form this display belongs to.
    if (self != 0 && gui::Window::FromHandle(self) == this) {
        Invalidate(false);
    }
}

void Display::SetFittingFont(const widgets::FontSet& set, std::wstring_view sample)
{
    // The sample is measured and not the current text, so the font does not change with the value.
    // The search starts at the largest font, and the set must outlive the display, which keeps a
    // pointer into it.
    const gui::Rect content = GetContentRect();
    auto dc = gui::ScreenDc();
    const int index = widgets::FitFontIndex(set, *dc, content.Width(), content.Height(), sample, widgets::FontSet::COUNT - 1);
    SetDisplayFont(&widgets::GetFontClamped(set, index));
}

void Display::FitCommonFont(gui::Dc& dc, const widgets::FontSet& set, int& index) const
{
    // An empty text or a fixed font sets no limit and leaves index as it is. Because index is
    // passed by reference, one variable can go through several displays to find a font that suits
    // them all.
    if (m_text.empty() || m_colors.fixedFont != 0) {
        return;
    }
    const gui::Rect content = GetContentRect();
    widgets::FitFontIndexWrapped(dc, set, index, m_text, content.Width(), content.Height(), m_colors.wrap != 0);
}

bool Display::OnEraseBkgnd(gui::Dc& dc)
{
    (void)dc;
    return true;  // the paint covers every pixel
}

void Display::OnPaint(gui::PaintDc& dc)
{
    gui::Rect r = ClientRect();
    if (m_colors.border > 0) {
        // The whole area takes the border colour; the fill of the smaller rectangle below then
        // leaves only the frame visible.
        dc.FillSolid(r, m_colors.borderColor);
        const int b = BorderWidth();
        r = r.Inflate(-b, -b);
    }
    // Holding the capture means the mouse button went down here and is not yet up. A highlight
    // gives the same look without a click.
    const bool pressed = m_highlight || (m_colors.clickable != 0 && GetCapture() == this);
    dc.FillSolid(r, pressed ? m_colors.pressedBackground : m_colors.background);

    const gui::Rect content = GetContentRect();
    dc.SetTextColor(m_colors.textColor);
    dc.SetBkMode(gui::TRANSPARENT);
    // Without a font of its own the display draws with the one already selected, and the Select at
    // the end puts back the same font.
    const gui::Font old = m_colors.font != nullptr ? dc.Select(*m_colors.font) : dc.GetFont();
    DrawTextLines(dc, r, content);
    // Runs while the text's font is still selected, so widths measured in it, as by TextEndX,
    // match the drawn text.
    DrawExtra(dc);
    dc.Select(old);
}

void Display::DrawTextLines(gui::Dc& dc, const gui::Rect& inside, const gui::Rect& content)
{
    const auto align = static_cast<gui::UINT>(m_colors.alignment);
    if (m_colors.wrap == 0) {
        gui::Rect box = content;
        dc.DrawText(m_text, box, align | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
        return;
    }
    // Lines are broken to the width inside the border, then placed as a block in the content.
    std::wstring lines = m_text;
    const gui::Size block = widgets::WordWrapText(dc, lines, inside.Width(), false);
    gui::Rect box = content;
    if ((align & gui::DT_VCENTER) != 0) {
        // A block of 40 in a content height of 100 starts 30 down. One of 120 starts at -10, above
        // the content, so it overflows equally at both ends.
        box.top = content.top + (content.Height() - block.cy) / 2;
    } else if ((align & gui::DT_BOTTOM) != 0) {
        box.top = content.bottom - block.cy;
    }
    // Makes room for a block taller than the content: from -10 with a height of 120 the bottom
    // moves from 100 to 110.
    box.bottom = std::max(box.bottom, box.top + block.cy);
    // The vertical flags are left out because box.top already places the block; DrawText applies
    // them to single lines only.
    dc.DrawText(lines, box, (align & (gui::DT_CENTER | gui::DT_RIGHT)) | gui::DT_NOPREFIX | gui::DT_NOCLIP);
}

int Display::TextEndX(gui::Dc& dc, const gui::Rect& content) const
{
    const int w = dc.TextExtent(m_text).cx;
    const auto align = static_cast<gui::UINT>(m_colors.alignment);
    if ((align & gui::DT_RIGHT) != 0) {
        return content.right;
    }
    if ((align & gui::DT_CENTER) != 0) {
        // A centred text starts at (left + right - w) / 2, and adding w gives this end: 0, 100 and
        // a width of 40 give 70.
        return (content.left + content.right + w) / 2;
    }
    return content.left + w;
}

void Display::OnLButtonDown(gui::Point p)
{
    (void)p;
    if (m_colors.clickable != 0) {
        // With the capture the button's release arrives here even when the mouse has left the
        // window, so the pressed look can end.
        SetCapture();
        Invalidate(false);
    }
}

void Display::OnLButtonUp(gui::Point p)
{
    const gui::Handle self = handle();
    if (GetCapture() == this) {
        // Released before the handler is called, so that a dialog it opens gets the mouse.
        ReleaseCapture();
    }
    // Letting the button go outside the window gives up the click.
    if (ClientRect().Contains(p) && m_handler != nullptr) {
        m_handler->OnClick(*this);
    }
    if (gui::Window::FromHandle(self) == this) {
        Invalidate(false);
    }
}

// The pressed look depends on the capture, so losing it needs a repaint.
void Display::OnCaptureChanged() { Invalidate(false); }

// ---- Entry ----

Entry::Entry() { SetClickHandler(this); }

Entry::~Entry() = default;

// A refused or cancelled edit tells nobody. The listener hears of a change before the callback,
// and the entry must survive OnChange because m_afterEdit is read after it.
void Entry::OnClick(Display& display)
{
    if (m_canEdit && !m_canEdit()) {
        return;
    }
    if (!Edit(display)) {
        return;
    }
    if (m_listener != nullptr) {
        m_listener->OnChange(*this);
    }
    if (m_afterEdit) {
        m_afterEdit();
    }
}

bool EditNumberText(const std::wstring& label, std::wstring& text)
{
    widgets::CTextEditDlg dlg(label, text, 0, std::nullopt, ENTRY_KEYPAD_NUMERIC, L"");
    dlg.SetLimitText(ENTRY_TEXT_LIMIT);
    // Any other answer leaves the caller's text untouched.
    if (dlg.DoModal() != 1) {
        return false;
    }
    text = dlg.GetText();
    return true;
}

bool TextEntry::Edit(Display& display)
{
    // The dialog opens empty and not with the shown value; only a confirmed text replaces that.
    std::wstring text;
    if (!EditNumberText(GetLabel(), text)) {
        return false;
    }
    display.SetValueText(std::move(text), true);
    return true;
}

double StringToDouble(std::wstring_view text)
{
    std::wistringstream stream{std::wstring(text)};
    // The stream reads with its own locale: the classic one keeps the point as decimal separator
    // whatever the process locale says.
    stream.imbue(std::locale::classic());
    // Text that does not start with a number, empty text included, throws std::ios_base::failure,
    // so callers must be ready for it. What follows the number is not looked at: "12 mm" gives 12.
    stream.exceptions(std::ios_base::failbit | std::ios_base::badbit);
    double value = 0;
    stream >> value;
    return value;
}

void DrawChevron(gui::Dc& dc, int x, int width, int centreY, gui::COLORREF colour)
{
    if (width <= 0) {
        return;
    }
    // A "v" of 1-pixel lines: the tip a quarter of the width below the centre, each arm rising by
    // half the width to the box's left and right edges.
    const float half = static_cast<float>(width) / 2.0f;
    // With a width of 8 and a centre at 20 the arms start at 20 + 2 - 4 = 18 and the tip lies at
    // 22, so the sign is centred in height.
    const float quarter = static_cast<float>(width) / 4.0f;
    const float cy = static_cast<float>(centreY);
    gui::GPen pen;
    pen.colour = gui::ToArgb(colour);
    pen.width = 1.0f;
    const gui::PointF points[] = {{static_cast<float>(x), cy + quarter - half},
                                  {static_cast<float>(x) + half, cy + quarter},
                                  {static_cast<float>(x + width), cy + quarter - half}};
    gui::Graphics g(dc);
    g.DrawLine(pen, points[0], points[1]);
    g.DrawLine(pen, points[1], points[2]);
}

// ---- Units ----

std::wstring UnitValueText(const k6120::Unit& unit) { return unit.IsNone() ? std::wstring() : k6120::UnitToText(&unit); }

std::wstring UnitListText(const k6120::Unit& unit) { return unit.IsNone() ? std::wstring() : k6120::UnitToListText(&unit); }

UnitEntry::UnitEntry()
{
    // The value and the list have separate formatters; both show a unit that is none as empty
    // text.
    SetFormatters(&UnitValueText, &UnitListText);
    SetChevron(true);
}

// Builds every member of the template for units here, including those nothing else calls.
template class SelectEntry<k6120::Unit>;

// ---- ImageBox ----

ImageBox::~ImageBox()
{
    if (IsLive()) {
        DestroyWindow();
    }
}

bool ImageBox::Create(gui::Window* parent, const gui::Rect& rect, const gui::Bitmap* bitmap, int placement)
{
    // Only the pointer is kept. Null is allowed and shows the background alone; before a shown
    // bitmap is destroyed, SetBitmap must replace it.
    m_bitmap = bitmap;
    m_placement = placement;
    return gui::Window::Create(parent, rect, CHILD_STYLE, CONTROL_ID);
}

void ImageBox::SetBitmap(const gui::Bitmap* bitmap)
{
    m_bitmap = bitmap;
    if (IsLive()) {
        Invalidate(false);
    }
}

gui::Rect ImageBox::ImageRect() const
{
    // The empty rectangle makes OnPaint stop after the background, so m_bitmap is not dereferenced
    // when it is null.
    if (m_bitmap == nullptr || m_bitmap->IsNull()) {
        return {};
    }
    // The placement is a set of bits tested one by one, so enlarging and corner placement can be
    // combined.
    return utils::PlaceInRect(m_bitmap->Width(), m_bitmap->Height(), ClientRect(), (m_placement & ENLARGE) != 0,
                              (m_placement & CORNER) != 0);
}

bool ImageBox::OnEraseBkgnd(gui::Dc& dc)
{
    (void)dc;
    // OnPaint fills the whole client area first, so erasing before it would only add flicker.
    return true;
}

void ImageBox::OnPaint(gui::PaintDc& dc)
{
    // Images are shown on the picture-view background of the scheme.
    dc.FillRect(ClientRect(), widgets::GetGdiResourceSet().brushes[0]);
    const gui::Rect r = ImageRect();
    if (r.IsEmpty()) {
        return;
    }
    gui::Graphics g(dc);
    g.DrawImage(*m_bitmap, {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.Width()),
                            static_cast<float>(r.Height())});
}

}  // namespace smart
