#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Markers that the spectrum graph draws over a buffer's data: labelled lines at characteristic
// frequencies (motor-current lines and sidebands) and plain coloured frequency marks. A buffer
// keeps one list of each per graph page; lines and labels belong to their list.
namespace k6120 {

inline constexpr std::int32_t MARKER_LINE_KIND_COUNT = 9;

struct MarkerLine {
    double position = 0.0;
    double nominal = 0.0;      // the frequency the producer computed
    double searchValue = 0.0;  // handed to the peak search with the position
    std::int32_t kind = 0;     // label table index; 0 uses the own label
    std::wstring label;
    std::int32_t valueFlag = 0;  // low byte non-zero: the graph also writes the position

    MarkerLine() = default;
    MarkerLine(double at, double search, std::int32_t lineKind, std::wstring ownLabel, std::int32_t flag);

    // The position, or back to the nominal position for 0.
    void SetPosition(double x);
    // The label the graph writes: the table text of the kind, or the own label for kind 0 and
    // kinds outside the table.
    std::wstring_view Label() const;
    bool ShowsValue() const { return (valueFlag & 0xff) != 0; }
};

// The label table text of a kind (0 and unknown kinds: empty).
std::wstring_view MarkerLineLabel(std::int32_t kind);

class MarkerLineList {
public:
    MarkerLineList() = default;

    void Add(MarkerLine line);
    // Appends both and records them as the pair (count - 2, count - 1).
    void AddPair(MarkerLine lower, MarkerLine upper);
    bool IsShown() const { return m_shown; }
    void SetShown(bool shown) { m_shown = shown; }
    // Empties the lines and the pairs; the shown flag stays.
    void Clear();

    std::vector<MarkerLine>& Lines() { return m_lines; }
    const std::vector<MarkerLine>& Lines() const { return m_lines; }
    const std::vector<std::pair<std::int32_t, std::int32_t>>& Pairs() const { return m_pairs; }

private:
    std::vector<MarkerLine> m_lines;
    bool m_shown = true;
    std::vector<std::pair<std::int32_t, std::int32_t>> m_pairs;
};

struct FrequencyMark {
    double position = 0.0;
    std::int32_t colourIndex = 0;  // 0 to 2: the graph settings' marker colours; else the default
};

class FrequencyMarkList {
public:
    FrequencyMarkList() = default;

    bool IsShown() const { return m_shown; }
    void SetShown(bool shown) { m_shown = shown; }
    std::vector<FrequencyMark>& Marks() { return m_marks; }
    const std::vector<FrequencyMark>& Marks() const { return m_marks; }

private:
    std::vector<FrequencyMark> m_marks;
    bool m_shown = true;
};

}  // namespace k6120
