/*
 * Stores marker lines and picks the text of each from a fixed table or from the line itself. Pairs
 * are kept as indices into the line vector, so removing or reordering lines without updating the
 * pairs would make them point at the wrong lines.
 */
#include "buffers/MarkerLine.hpp"

#include <array>

namespace k6120 {

namespace {

// Indexed by kind, so the order must match the kind numbers. Entry 0 is empty, which makes Label
// fall back to the line's own text.
constexpr std::array<std::wstring_view, MARKER_LINE_KIND_COUNT> LABELS = {
    L"", L"fL", L"fL-fPP", L"fL+fPP", L"fRBPF-3*fL", L"fRBPF-fL", L"fRBPF", L"fRBPF+fL", L"fRBPF+3*fL",
};

}  // namespace

std::wstring_view MarkerLineLabel(std::int32_t kind)
{
    // The range is tested before the cast, as a negative kind would become a huge index.
    return kind > 0 && kind < MARKER_LINE_KIND_COUNT ? LABELS[static_cast<std::size_t>(kind)] : std::wstring_view();
}

MarkerLine::MarkerLine(double at, double search, std::int32_t lineKind, std::wstring ownLabel, std::int32_t flag)
    : position(at), nominal(at), searchValue(search), kind(lineKind), label(std::move(ownLabel)), valueFlag(flag)
{
}

void MarkerLine::SetPosition(double x) { position = x == 0.0 ? nominal : x; }

std::wstring_view MarkerLine::Label() const
{
    // The returned view may point into the label member, so it must not outlive the line or a
    // change of its label.
    const std::wstring_view table = MarkerLineLabel(kind);
    return table.empty() ? std::wstring_view(label) : table;
}

void MarkerLineList::Add(MarkerLine line) { m_lines.push_back(std::move(line)); }

void MarkerLineList::AddPair(MarkerLine lower, MarkerLine upper)
{
    m_lines.push_back(std::move(lower));
    m_lines.push_back(std::move(upper));
    // Counted after both appends: with 3 lines before, the size is 5 and the pair is (3, 4).
    const auto n = static_cast<std::int32_t>(m_lines.size());
    m_pairs.emplace_back(n - 2, n - 1);
}

void MarkerLineList::Clear()
{
    m_lines.clear();
    m_pairs.clear();
}

}  // namespace k6120
