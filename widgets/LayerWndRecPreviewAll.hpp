#pragma once

#include "widgets/LayerWnd.hpp"
#include "widgets/RecPreviewReader.hpp"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

// The overview of a stored record that the recorder shows: every signal as its own min/max
// envelope, one row under the other, with a selection bracket over all rows that the user moves,
// sizes, zooms into and saves as a new record. Positions are 64-bit sample numbers; the intervals
// keep F0 <= A <= S, S + L - 1 <= E <= B <= F1 (record [F0, F1], shown [A, B], selection [S, E],
// L the minimum selection length). User-interface thread only.
namespace widgets {

// A closed interval of sample positions.
struct SampleRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    friend bool operator==(const SampleRange&, const SampleRange&) = default;
};

// The range arithmetic of the overview, apart from any window: the tests and the window share it.
class RecSelection {
public:
    // Whole record [0, total - 1]; L = min(sampling rate, total samples), at least 1.
    void Reset(std::int64_t totalSamples, std::int64_t minLength);

    // Shift the interval into [bounds] keeping its length where it fits, then cut it to them.
    static void ClampWindow(SampleRange& interval, const SampleRange& bounds);
    bool InvariantHolds() const;
    // True when the ranges were broken and reset to the whole record (the caller restarts the
    // preview then).
    bool Sync();

    // Step operations on the selection; step from the shown range over the plot width.
    bool MoveLeft(std::int64_t step);
    bool MoveRight(std::int64_t step);
    bool Shrink(std::int64_t step);
    bool Grow(std::int64_t step);
    void CentreWindow();
    bool ZoomIn();
    bool ZoomOut();
    bool PanLeft();
    bool PanRight();
    // Drag to a position (negative: nothing); grabStart moves the whole selection by its start.
    bool DragTo(std::int64_t position, bool grabStart);
    // Whether a position is strictly nearer to S than to E.
    bool NearerToStart(std::int64_t position) const;

    bool CanMoveLeft() const { return m_sel.first > m_shown.first; }
    bool CanMoveRight() const { return m_sel.first + m_minLength < m_shown.last; }
    bool CanShrink() const { return m_sel.first + m_minLength < m_sel.last; }
    bool CanGrow() const { return m_sel.last < m_shown.last; }
    bool CanPanLeft() const { return m_shown.first > m_record.first; }
    bool CanPanRight() const { return m_shown.last < m_record.last; }
    bool CanSaveSelection() const { return m_sel.first > m_record.first || m_sel.last < m_record.last; }
    bool CanZoomIn() const { return m_sel.first > m_shown.first || m_sel.last < m_shown.last; }
    bool CanZoomOut() const { return m_shown.first > m_record.first || m_shown.last < m_record.last; }

    const SampleRange& Record() const { return m_record; }
    const SampleRange& Shown() const { return m_shown; }
    const SampleRange& Selection() const { return m_sel; }
    std::int64_t MinLength() const { return m_minLength; }
    std::size_t ZoomDepth() const { return m_stack.size(); }
    // Tests and restoring a view: set the ranges as they are (Sync repairs broken ones).
    void SetRanges(const SampleRange& shown, const SampleRange& selection);

private:
    SampleRange m_record;
    SampleRange m_shown;
    SampleRange m_sel;
    std::int64_t m_minLength = 1;
    std::deque<SampleRange> m_stack;
};

class LayerWndRecPreviewAll : public LayerWnd {
public:
    LayerWndRecPreviewAll();
    ~LayerWndRecPreviewAll() override;

    bool Create(RecPreviewReader* reader, gui::Window* parent, const gui::Rect& rect, gui::UINT id);

    void MoveLeft(int repeat);
    void MoveRight(int repeat);
    void Shrink(int repeat);
    void Grow(int repeat);
    void CentreWindow();
    void ZoomIn();
    void ZoomOut();
    void PanLeft();
    void PanRight();
    void ZoomInY();
    void ZoomOutY();
    void ScrollUpY();
    void ScrollDownY();

    void KeyLeft(int repeat);
    void KeyRight(int repeat);
    void KeyUp(int repeat);
    void KeyDown(int repeat);
    void NextKeyMode();
    void SetKeyMode(int mode);
    int GetKeyMode() const { return m_keyMode; }
    bool ModeHasActions(int mode) const;

    bool CanZoomInY() const;
    bool CanZoomOutY() const;
    bool CanScrollUpY() const;
    bool CanScrollDownY() const;

    // S and E as blocks, each limited to the last block.
    void GetSelection(std::int64_t& firstBlock, std::int64_t& lastBlock) const;
    void Refresh();
    void UpdateKeys();
    // -1 when the point is in no row.
    std::int64_t PointToPosition(gui::Point point) const;
    void DragTo(std::int64_t position);

    void Redraw() override;
    void DrawAll();
    void DrawSelection();

    const RecSelection& Ranges() const { return m_ranges; }
    RecSelection& Ranges() { return m_ranges; }
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    const gui::Rect& GetRowPlot(int i) const { return m_rows[static_cast<std::size_t>(i)].plot; }
    const std::wstring& GetRowLabel(int i) const { return m_rows[static_cast<std::size_t>(i)].label; }
    const std::wstring& GetLeftText() const { return m_leftText; }
    const std::wstring& GetRightText() const { return m_rightText; }
    const std::wstring& GetNote() const { return m_note; }
    // The selection bracket's x pixels of the last redraw.
    std::pair<int, int> GetBracketX() const { return m_bracketX; }

    // Callbacks for the recorder's key bar; the step ones read the key bar's repeat count.
    FtionVoid<LayerWndRecPreviewAll> zoomIn, zoomOut, moveLeft, moveRight, shrink, grow;
    FtionVoid<LayerWndRecPreviewAll> zoomInY, zoomOutY, scrollUpY, scrollDownY, panLeft, panRight;

    static constexpr gui::UINT RUNNING_TIMER = 1;

protected:
    void OnLButtonDown(gui::Point point) override;
    void OnMouseMove(gui::Point point) override;
    void OnLButtonUp(gui::Point point) override;
    void OnTimer(gui::UINT id) override;
    void OnDestroy() override;

private:
    // The vertical view of a row: the data bounds and the shown part.
    struct Row {
        PreviewRowKind kind = PreviewRowKind::Ac;
        int channel = 0;
        gui::Rect plot;
        std::wstring label;
        gui::COLORREF colour = 0;
        double fullLow = 0.0;
        double fullHigh = 0.0;
        double shownLow = 0.0;
        double shownHigh = 0.0;
        bool hasData = false;
        bool zoomed = false;
    };
    std::int64_t Step(int repeat) const;
    void AfterSelectionChange();
    void AfterRangeChange();
    void SyncAndRestart();
    void KeyMoveLeft();
    void KeyMoveRight();
    void KeyShrink();
    void KeyGrow();
    void ApplyY(int operation);

    RecPreviewReader* m_reader = nullptr;
    std::int64_t m_startTime = 0;
    std::vector<Row> m_rows;
    gui::Rect m_textRect;
    RecSelection m_ranges;
    int m_keyMode = 0;
    bool m_grabStart = false;
    bool m_buttonDown = false;
    bool m_previewRunning = false;
    bool m_timerOn = false;
    std::wstring m_leftText;
    std::wstring m_rightText;
    std::wstring m_note;
    std::pair<int, int> m_bracketX{0, 0};
};

}  // namespace widgets
