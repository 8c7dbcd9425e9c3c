#pragma once

#include "platform/gui/Dc.hpp"
#include "utils/TextMeasure.hpp"

#include <string>
#include <string_view>

// Shaping a text to a width: word wrap at spaces, underscores and line breaks, truncation with
// "...", and shortening of "/"-separated paths segment by segment. Each rule runs over a one-line
// measurer, so it is the same on a device context and in a test; texts with line breaks are
// measured line by line (widest line, line heights summed), as DrawText lays them out.
namespace widgets {

// Size of the text with its line breaks laid out one line under the other.
utils::Size MeasureLines(const utils::MeasureText& measure, std::wstring_view text);

// Breaks the text in place; a break at ' ' or '_' replaces that character by '\n'. A word wider
// than the width stays whole. Returns the wrapped size, the width limited to `width` when clamped.
utils::Size WordWrapText(const utils::MeasureText& measure, std::wstring& text, int width, bool clamp);
// Removes three characters at a time until the text is narrower than the width, then appends "...".
void TruncateWithEllipsis(const utils::MeasureText& measure, std::wstring& text, int width);
// Replaces the leftmost "/"-ended segments by "..." until the text fits; when none is left, cuts six
// characters off the end and appends "...".
std::wstring ShortenPathText(std::wstring_view text, int width, const utils::MeasureText& measure);

// The measurer of the context's selected font.
utils::MeasureText DcMeasure(const gui::Dc& dc);

// The same on a device context (its selected font), and with a font on a screen context.
gui::Size WordWrapText(gui::Dc& dc, std::wstring& text, int width, bool clamp);
gui::Size WordWrapTextWithFont(const gui::Font& font, std::wstring& text, int width, bool clamp);
void TruncateWithEllipsis(gui::Dc& dc, std::wstring& text, int width);
std::wstring ShortenPathText(std::wstring_view text, int width, gui::Dc& dc);

}  // namespace widgets
