/*
 * Fits texts to a width by measuring candidate strings through a callback: wrapping turns break
 * characters into line breaks, while truncation and path shortening put dots in place of text. The
 * core functions know only the measurer; the overloads at the end build one from a device context
 * or a font and pass the work on. Wrapping works in place and character for character, so the text
 * keeps its length.
 */
#include "widgets/TextShaping.hpp"

#include <algorithm>

namespace widgets {

namespace {

constexpr std::wstring_view ELLIPSIS = L"...";

bool IsBreak(wchar_t c) { return c == L'\n' || c == L' ' || c == L'_'; }

}  // namespace

utils::Size MeasureLines(const utils::MeasureText& measure, std::wstring_view text)
{
    utils::Size total{};
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(L'\n', start);
        const std::wstring_view line = text.substr(start, end == std::wstring_view::npos ? text.npos : end - start);
        const utils::Size s = measure(line);
        total.cx = std::max(total.cx, s.cx);
        total.cy += s.cy;
        if (end == std::wstring_view::npos) {
            return total;
        }
        start = end + 1;
    }
}

utils::Size WordWrapText(const utils::MeasureText& measure, std::wstring& text, int width, bool clamp)
{
    const utils::Size whole = MeasureLines(measure, text);
    if (whole.cx < width) {
        return whole;
    }
    std::size_t lineStart = 0;
    std::ptrdiff_t lastBreak = -1;
    // Widths are tested only at break characters. At width 10 with characters 1 wide, "aaaa bbbb
    // cccc" fits at both spaces (4 and 9), so the loop changes nothing and the step after it
    // breaks at the second space.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (!IsBreak(c)) {
            continue;
        }
        const int lineWidth = measure(std::wstring_view(text).substr(lineStart, i - lineStart)).cx;
        if (lineWidth <= width) {
            if (c == L'\n') {
                lineStart = i + 1;
                lastBreak = -1;
            } else {
                lastBreak = static_cast<std::ptrdiff_t>(i);
            }
            continue;
        }
        if (lastBreak >= 0) {
            // The line ends at the last break that fitted; this character is scanned again as part
            // of the next line (a line break of the text still ends that one).
            i = static_cast<std::size_t>(lastBreak);
        }
        // When no break fitted, i still stands behind the too wide word, which then keeps a line
        // of its own.
        text[i] = L'\n';
        lineStart = i + 1;
        lastBreak = -1;
    }
    // The text after the last break character has not been measured in the loop, so the last line
    // gets its check here.
    if (lastBreak >= 0 && measure(std::wstring_view(text).substr(lineStart)).cx > width) {
        text[static_cast<std::size_t>(lastBreak)] = L'\n';
    }
    utils::Size size = MeasureLines(measure, text);
    if (clamp) {
        size.cx = std::min(size.cx, width);
    }
    return size;
}

void TruncateWithEllipsis(const utils::MeasureText& measure, std::wstring& text, int width)
{
    if (measure(text).cx < width) {
        return;
    }
    bool removed = false;
    // Texts of three characters or fewer stay as they are, even when too wide, and get no dots.
    while (text.size() >= 4) {
        text.resize(text.size() - 3);
        removed = true;
        if (measure(text).cx < width) {
            break;
        }
    }
    if (removed) {
        text += ELLIPSIS;
    }
}

std::wstring ShortenPathText(std::wstring_view text, int width, const utils::MeasureText& measure)
{
    std::wstring result(text);
    if (width < 10 || result.empty()) {
        return result;
    }
    while (measure(result).cx > width) {
        bool replaced = false;
        std::size_t segmentStart = 0;
        // The search starts at 1 so that a leading slash belongs to the first segment:
        // "/usr/lib/x" becomes ".../lib/x", then ".../.../x".
        std::size_t slash = result.find(L'/', 1);
        while (slash != std::wstring::npos) {
            if (std::wstring_view(result).substr(segmentStart, slash - segmentStart) != ELLIPSIS) {
                result.replace(segmentStart, slash - segmentStart, ELLIPSIS);
                replaced = true;
                break;
            }
            segmentStart = slash + 1;
            slash = result.find(L'/', segmentStart);
        }
        if (replaced) {
            continue;
        }
        // Each cut takes off six characters and adds three, so the text shrinks until it fits or
        // has fewer than six left.
        if (result.size() < 6) {
            break;
        }
        result.resize(result.size() - 6);
        result += ELLIPSIS;
    }
    return result;
}

utils::MeasureText DcMeasure(const gui::Dc& dc)
{
    // The measurer holds this font object and not the context, so a font selected later does not
    // change its widths.
    const gui::Font font = dc.GetFont();
    return [font](std::wstring_view text) {
        const gui::Size s = font.Extent(text);
        return utils::Size{s.cx, s.cy};
    };
}

gui::Size WordWrapText(gui::Dc& dc, std::wstring& text, int width, bool clamp)
{
    const utils::Size s = WordWrapText(DcMeasure(dc), text, width, clamp);
    return {s.cx, s.cy};
}

gui::Size WordWrapTextWithFont(const gui::Font& font, std::wstring& text, int width, bool clamp)
{
    // Every candidate line is a new text, but its words are not: widths come from the words.
    const utils::MeasureText measure = [&font](std::wstring_view line) {
        const gui::Size s = font.WordExtent(line);
        return utils::Size{s.cx, s.cy};
    };
    const utils::Size s = WordWrapText(measure, text, width, clamp);
    return {s.cx, s.cy};
}

void TruncateWithEllipsis(gui::Dc& dc, std::wstring& text, int width) { TruncateWithEllipsis(DcMeasure(dc), text, width); }

std::wstring ShortenPathText(std::wstring_view text, int width, gui::Dc& dc)
{
    return ShortenPathText(text, width, DcMeasure(dc));
}

}  // namespace widgets
