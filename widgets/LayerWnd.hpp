#pragma once

#include "platform/gui/Bitmap.hpp"
#include "platform/gui/Dc.hpp"
#include "platform/gui/Window.hpp"
#include "widgets/Ftion.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A child window drawing into a stack of memory bitmaps, its layers, and showing the top one. A
// layer starts as a copy of the one below, so a slow background (layer 0) is drawn once and a fast
// overlay (layer 1) alone when a cursor moves. LayerWndRecPreview is the strip above a measuring
// screen's graph while a stored record plays: one signal's envelope over the whole record, the
// playing position and the times. User-interface thread only.
namespace widgets {

class RecPreviewReader;

class LayerWnd : public gui::Window {
public:
    LayerWnd() = default;
    ~LayerWnd() override;

    // Frees the old layers and makes n empty ones; their bitmaps come with the next size.
    void SetLayerCount(int n);
    void FreeLayers();
    int GetLayerCount() const { return static_cast<int>(m_layers.size()); }

    // Selects layer k for drawing (a copy of layer k - 1 for k above 0); null without bitmaps.
    gui::Dc* BeginLayer(int k);
    void EndLayer();
    const gui::Bitmap* GetLayer(int k) const;

    // Redraws every layer after a size change.
    virtual void Redraw() {}

    const gui::Rect& ClientRectangle() const { return m_clientRect; }
    gui::Size ClientSize() const { return {m_clientRect.Width(), m_clientRect.Height()}; }

protected:
    void OnSize(int cx, int cy) override;
    void OnPaint(gui::PaintDc& dc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;

private:
    std::vector<gui::Bitmap> m_layers;
    std::unique_ptr<gui::MemoryDc> m_drawDc;
    int m_current = -1;
    gui::Rect m_clientRect;
};

// The step of the cursor keys over a range of positions drawn on `pixels` pixels: at least 1
// position a pixel, times 1 up to the 14th counted repeat and one more for every 5 further.
std::int64_t PreviewCursorStep(std::int64_t range, int pixels, int repeat);

// The colours of the previews.
struct PreviewLook {
    gui::COLORREF background = gui::Rgb(0, 0, 0);
    gui::COLORREF text = gui::Rgb(255, 255, 255);
    gui::COLORREF infoText = gui::Rgb(255, 255, 0);
    gui::COLORREF warning = gui::Rgb(255, 64, 64);
    gui::COLORREF cursor = gui::Rgb(255, 255, 255);
    gui::COLORREF mark = gui::Rgb(255, 128, 0);
    gui::COLORREF activeFrame = gui::Rgb(255, 200, 0);
    gui::COLORREF inactiveFrame = gui::Rgb(96, 96, 96);
    gui::COLORREF speed = gui::Rgb(255, 255, 255);
};
const PreviewLook& GetPreviewLook();
// The curve colour of a channel (colour set of its index).
gui::COLORREF PreviewChannelColour(int channel);
// "12:03:59" of a 100 ns tick count; with millis "12:03:59.250".
std::wstring FormatPreviewTime(std::int64_t ticks, bool millis);
// Draws a min/max envelope of points first..last over a plot: one vertical span per point, x from
// the point index over 0..pointCount-1, y over low..high (top = high).
void DrawPreviewEnvelope(gui::Dc& dc, const gui::Rect& plot, const gui::Pen& pen, const double* lows,
                         const double* highs, int first, int last, int pointCount, double low, double high);
// The x pixel of a point index on a plot showing pointCount points.
int PreviewPointX(const gui::Rect& plot, int point, int pointCount);

class LayerWndRecPreview : public LayerWnd {
public:
    LayerWndRecPreview();
    ~LayerWndRecPreview() override;

    bool Create(RecPreviewReader* reader, gui::Window* parent, const gui::Rect& rect, gui::UINT id);
    void SetMode(bool active, bool keys);
    bool IsShown() const { return m_active; }
    bool AreKeysOn() const { return m_keys; }
    void Refresh();
    void Reload();

    void ScrollBack(int repeat);
    void ScrollForward(int repeat);
    void StepBack(int repeat);
    void StepForward(int repeat);
    void NextChannel();
    void PreviousChannel();

    bool HasNextChannel() const;
    bool HasPreviousChannel() const;
    bool CanChangeChannel() const { return HasNextChannel() || HasPreviousChannel(); }
    bool CanScrollBack() const;
    bool CanScrollForward() const;
    bool CanLeft() const;
    bool CanRight() const;
    bool CanVolumeDown() const;
    bool CanVolumeUp() const;
    bool Always() const { return true; }

    // Old interface style: the arrow soft keys and the shared labels.
    void UpdateKeys();
    static void ShowVolume();

    void Redraw() override;
    void DrawPreview();
    void DrawPosition();

    const gui::Rect& GetPlotRect() const { return m_plotRect; }
    const gui::Rect& GetTextRect() const { return m_textRect; }
    // The texts of the last redraw, for the screens and tests.
    const std::wstring& GetTitle() const { return m_title; }
    const std::wstring& GetFlagText() const { return m_flagText; }
    const std::wstring& GetTimeText() const { return m_timeText; }
    const std::wstring& GetNote() const { return m_note; }
    RecPreviewReader* GetReader() const { return m_reader; }

    // Callbacks a screen binds to its keys.
    FtionVoid<LayerWndRecPreview> stepBack;
    FtionVoid<LayerWndRecPreview> stepForward;
    FtionVoid<LayerWndRecPreview> previousChannel;
    FtionVoid<LayerWndRecPreview> nextChannel;
    FtionVoid<LayerWndRecPreview> volumeUp;
    FtionVoid<LayerWndRecPreview> volumeDown;

    static constexpr gui::UINT RUNNING_TIMER = 1;

protected:
    void OnLButtonDown(gui::Point point) override;
    void OnMouseMove(gui::Point point) override;
    void OnLButtonUp(gui::Point point) override;
    void OnTimer(gui::UINT id) override;
    void OnDestroy() override;

private:
    void KeyStepBack();
    void KeyStepForward();
    void KeyPreviousChannel() { PreviousChannel(); }
    void KeyNextChannel() { NextChannel(); }
    void KeyVolumeUp();
    void KeyVolumeDown();
    void ClickAt(gui::Point point);
    void DrawFrame(gui::Dc& dc);
    void MoveTo(std::int64_t position);

    RecPreviewReader* m_reader = nullptr;
    std::int64_t m_lowest = 0;
    std::int64_t m_highest = 0;
    gui::Rect m_textRect;
    gui::Rect m_plotRect;
    bool m_active = false;
    bool m_keys = false;
    bool m_timerOn = false;
    bool m_buttonDown = false;
    int m_pointCount = 0;
    std::wstring m_title;
    std::wstring m_flagText;
    std::wstring m_timeText;
    std::wstring m_note;
};

}  // namespace widgets
