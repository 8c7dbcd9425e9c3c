/*
 * Implements drawing and window helpers for the graphs: pictures chosen by file extension, a
 * caption-value-unit line, the time caption of a recording and a walk over child windows. The
 * label and the time caption keep measured widths and finished texts between calls, so a redraw
 * repeats little work. Each helper holds its own state; a picture list owns its pictures, and a
 * window iterator owns the iterator one level below it.
 */
#include "graphs/GraphHelpers.hpp"

#include "utils/FormatNumberSignificant.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace k6120 {

// ---- pictures -----------------------------------------------------------------------------------

bool EnhMetafile::Load(const std::wstring& fileName)
{
    // Cleared first, so a failed load leaves no picture rather than the previous one.
    m_picture.Clear();
    widgets::PictureFile file;
    file.path = fileName;
    file.kind = widgets::PictureFile::NONE;
    const std::size_t dot = fileName.find_last_of(L'.');
    // The extension keeps its dot and is lowered before the comparison, so "Frame.BMP" is looked
    // up as ".bmp". A name without a dot gives an empty text.
    std::wstring extension = dot == std::wstring::npos ? std::wstring() : fileName.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](wchar_t c) { return std::towlower(c); });
    for (int i = 0; i < widgets::PictureFile::EXTENSION_COUNT; ++i) {
        if (extension == widgets::PictureFile::EXTENSIONS[i]) {
            file.kind = i;
        }
    }
    if (file.kind == widgets::PictureFile::NONE) {
        return false;
    }
    return m_picture.Load(file);
}

int EnhMetafile::Play(gui::Dc& dc, const gui::Rect& rect) const
{
    if (m_picture.IsEmpty()) {
        return 0;
    }
    m_picture.DrawStretched(dc, rect);
    return 1;
}

void MetafileList::Add(const std::wstring& fileName)
{
    auto picture = std::make_unique<EnhMetafile>();
    // A file that fails to load takes no place, so later pictures move up and an index may differ
    // from the file's position in the caller's order.
    if (picture->Load(fileName)) {
        m_pictures.push_back(std::move(picture));
    }
}

void MetafileList::Play(gui::Dc& dc, const gui::Rect& rect, int index) const
{
    if (m_pictures.empty()) {
        return;
    }
    // A negative index also falls back to the first picture. With 3 pictures, index 2 draws the
    // last, while 3 and -1 draw the first.
    const std::size_t at = index >= 0 && index < Count() ? static_cast<std::size_t>(index) : 0;
    m_pictures[at]->Play(dc, rect);
}

// ---- caption, value, unit -----------------------------------------------------------------------

ValueLabel::ValueLabel()
    : m_captionFont(widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG)),
      m_valueFont(widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG))
{
}

void ValueLabel::SetCaption(const std::wstring& text)
{
    // Measuring text is skipped when the caption is unchanged, so this can be called on each
    // refresh.
    if (text == m_caption) {
        return;
    }
    m_caption = text;
    m_captionWidth = m_captionFont.Extent(m_caption).cx;
}

// Measured in the value font held at this moment, so call it after SetFonts.
void ValueLabel::SetMinimumValueWidth(const std::wstring& sample) { m_minValueWidth = m_valueFont.Extent(sample).cx; }

void ValueLabel::SetFonts(const gui::Font& captionFont, const gui::Font& valueFont)
{
    m_captionFont = captionFont;
    m_valueFont = valueFont;
    // The stored width belongs to the old font and must be measured again, or the value would be
    // placed wrongly.
    m_captionWidth = m_captionFont.Extent(m_caption).cx;
}

int ValueLabel::Draw(gui::Dc& dc, int x, int y, const std::wstring& value) const
{
    const gui::UINT oldAlign = dc.GetTextAlign();
    const gui::Font oldFont = dc.Select(m_captionFont);
    dc.SetTextAlign(gui::TA_BOTTOM | gui::TA_LEFT);
    dc.TextOut(x, y, m_caption);
    dc.Select(m_valueFont);
    // With x = 10, a caption 40 wide, a minimum of 30 and a value 22 wide, the value ends at 80.
    // It is drawn right-aligned to that x and the unit starts there.
    const int valueEnd = x + m_captionWidth + std::max(m_minValueWidth, m_valueFont.Extent(value).cx);
    dc.SetTextAlign(gui::TA_BOTTOM | gui::TA_RIGHT);
    dc.TextOut(valueEnd, y, value);
    dc.SetTextAlign(gui::TA_BOTTOM | gui::TA_LEFT);
    dc.TextOut(valueEnd, y, m_unit);
    // Font and alignment go back to what the caller had selected.
    dc.Select(oldFont);
    dc.SetTextAlign(oldAlign);
    return valueEnd;
}

// ---- elapsed time of a recording ----------------------------------------------------------------

void RecordTimeCaption::SetTotal(double seconds, int digits)
{
    m_lastSecond = -1;
    // Written as a negated comparison so that NaN also takes this branch.
    if (!(seconds > 0.0)) {
        m_totalText.clear();
        m_totalCaption.clear();
        m_caption.clear();
        m_fieldWidth = 0;
        return;
    }
    m_totalText = FormatNumberSignificant(seconds, digits, true, false, false);
    // For 60 seconds the field is floor(1.77) + 1 = 2 places wide, so second 5 is later padded to
    // " 5".
    m_totalCaption = L" T:" + m_totalText + L"s";
    // As many places as the whole seconds of the length have digits (1 below one second).
    m_fieldWidth = seconds < 1.0 ? 1 : static_cast<int>(std::floor(std::log10(seconds))) + 1;
    m_caption = m_totalCaption;
}

void RecordTimeCaption::Reset()
{
    m_caption = m_totalCaption;
    // -1 stands for no second shown yet, so the next Update with second 0 counts as a change.
    m_lastSecond = -1;
}

bool RecordTimeCaption::Update(int second)
{
    if (second == m_lastSecond) {
        return false;
    }
    m_lastSecond = second;
    // Without a length there is nothing to count against: the caption stays empty, yet a new
    // second still answers true.
    if (m_totalText.empty()) {
        m_caption.clear();
        return true;
    }
    std::wstring number = std::to_wstring(second);
    // Only pads, never cuts: a second with more digits than the length widens the caption.
    if (static_cast<int>(number.size()) < m_fieldWidth) {
        number.insert(0, static_cast<std::size_t>(m_fieldWidth) - number.size(), L' ');
    }
    m_caption = L" T:" + number + L"s/" + m_totalText + L"s";
    return true;
}

// ---- child windows ------------------------------------------------------------------------------

ChildWindowIterator::~ChildWindowIterator()
{
    std::unique_ptr<ChildWindowIterator> next = std::move(m_nested);
    while (next) {
        // The inner chain is taken out before its owner is destroyed by the next assignment, so
        // each destructor finds no nested iterator left and deep window trees do not use up the
        // stack.
        std::unique_ptr<ChildWindowIterator> inner = std::move(next->m_nested);
        next = std::move(inner);
    }
}

// Returns one window per call. For children A (with its own child A1) and B the answers are A, A1,
// B, then null. The iterator keeps plain window pointers between calls, so the windows must not be
// destroyed during the walk.
gui::Window* ChildWindowIterator::Next()
{
    if (!m_window) {
        return nullptr;
    }
    if (m_first) {
        m_first = false;
        m_current = m_window->FirstChild();
        m_nested = m_current ? std::make_unique<ChildWindowIterator>(m_current) : nullptr;
        return m_current;
    }
    if (!m_current) {
        return nullptr;
    }
    if (m_nested) {
        // The current child's descendants come first; its next sibling follows only when they are
        // used up.
        if (gui::Window* inner = m_nested->Next()) {
            return inner;
        }
    }
    m_current = m_current->NextSibling();
    m_nested = m_current ? std::make_unique<ChildWindowIterator>(m_current) : nullptr;
    return m_current;
}

}  // namespace k6120
