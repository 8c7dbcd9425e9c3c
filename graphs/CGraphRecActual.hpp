#pragma once

#include "buffers/BufferKinds.hpp"
#include "graphs/GraphTheme.hpp"
#include "graphs/SignalWindow.hpp"
#include "widgets/CWndDoubleBuffer.hpp"
#include "widgets/TextStack.hpp"

#include <memory>
#include <string>
#include <vector>

// The panel the recorder screen shows while it records: the current speed, the current value of
// each DC channel and the current waveform of each AC channel, each channel in its colour, with
// notes for overload, ICP errors and excessive speed. It reads the record buffer's live view
// under the buffer's lock at each drawing; the buffer belongs to the recorder screen and outlives
// the panel. User-interface thread only.
namespace k6120 {

// The rectangles of the panel for a client size and a line height h: speed 0..3h, DC 3h..7h, the
// AC renderers share the rest evenly, the last one ending at the height - 1.
struct RecActualLayout {
    gui::Rect speed;
    gui::Rect dc;
    std::vector<gui::Rect> ac;
};
RecActualLayout ComputeRecActualLayout(int width, int height, int h, int acCount);

class CGraphRecActual : public CWndDoubleBuffer {
public:
    // Four blocks of each kind are carried by the record buffer.
    static constexpr int BLOCKS = 4;

    // Counts from the instrument's configuration.
    explicit CGraphRecActual(DataBufferRecord* buffer);
    CGraphRecActual(DataBufferRecord* buffer, int acCount, int dcCount);
    ~CGraphRecActual() override;

    // Creates the window.
    bool Create(gui::Window* parent, const gui::Rect& rect, gui::UINT id);

    void Layout(int width, int height) override;
    void Draw(gui::Dc& dc) override;

    int AcCount() const { return m_acCount; }
    int DcCount() const { return m_dcCount; }
    const SignalWindowStatic& SpeedWindow() const { return m_speedWindow; }
    const SignalWindowStatic& DcWindow() const { return m_dcWindow; }
    const SignalWindowProporcional& AcWindow(int i) const { return *m_acWindows[static_cast<std::size_t>(i)]; }
    const widgets::TextStack& DcCell(int i) const { return m_dcCells[static_cast<std::size_t>(i)]; }
    const widgets::TextStack& SpeedCell() const { return m_speedCell; }
    // The texts of the last drawing: the DC overload note and each AC label.
    const std::wstring& DcNote() const { return m_dcNote; }
    const std::wstring& AcLabel(int i) const { return m_acLabels[static_cast<std::size_t>(i)]; }

private:
    void DrawNoData(gui::Dc& dc);
    void DrawSpeed(gui::Dc& dc, const RecordLive& live);
    void DrawDc(gui::Dc& dc, const RecordLive& live);
    void DrawAc(gui::Dc& dc, const RecordLive& live);
    void DrawFrame(gui::Dc& dc, const SignalWindow& window) const;
    void DrawNote(gui::Dc& dc, const SignalWindowDynamic& window, std::wstring_view text) const;
    void DrawNote(gui::Dc& dc, const SignalWindow& window, std::wstring_view text) const;

    DataBufferRecord* m_buffer = nullptr;
    int m_acCount = 0;
    int m_dcCount = 0;
    GraphTheme m_theme;
    SignalWindowStatic m_speedWindow;
    SignalWindowStatic m_dcWindow;
    std::vector<std::unique_ptr<SignalWindowProporcional>> m_acWindows;
    std::vector<widgets::TextStack> m_dcCells;
    widgets::TextStack m_speedCell{2};
    std::wstring m_dcNote;
    std::vector<std::wstring> m_acLabels;
    // The snapshot of the live view taken under the buffer's lock.
    RecordLive m_live;
};

}  // namespace k6120
