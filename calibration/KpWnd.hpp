#pragma once

#include "calibration/KpSettings.hpp"
#include "graphs/CGraphDisplay.hpp"
#include "platform/gui/Window.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace k6120 {
class CGraph;
class DataBuffer;
}

// The readings window of the calibration app: eight value fields (count, distortion, frequency and
// RMS with their deviations), a strip with the last values of the primary quantity, and the time,
// spectrum and order graphs of the measured channel. It keeps a reference to the app's settings;
// the app makes the window again when the settings change. User-interface thread.
class KpWnd : public gui::Window {
public:
    static constexpr int FIELD_COUNT = 8;
    static constexpr int STRIP_VALUES = 10;

    explicit KpWnd(const KpMeasSettings& settings);
    ~KpWnd() override;
    std::wstring ClassName() const override { return L"KpWnd"; }

    // Shows a readings set; with no RMS value the fields are emptied and the graphs get no data.
    void Update(const KpReadings& readings);

    // The texts as shown, for the screen's checks.
    std::wstring GetFieldLabel(int index) const;
    std::wstring GetFieldValue(int index) const;
    std::wstring GetFieldUnit(int index) const;
    std::wstring GetStripText() const;
    k6120::DataBuffer* GetTimeBuffer() const { return m_time.get(); }
    k6120::DataBuffer* GetSpectrumBuffer() const { return m_spectrum.get(); }
    k6120::DataBuffer* GetOrdersBuffer() const { return m_orders.get(); }
    // Where the layout put a field's value panel and the three graphs (client coordinates).
    gui::Rect GetFieldRect(int index) const;
    gui::Rect GetGraphRect(int index) const { return m_graphRects[static_cast<std::size_t>(index)]; }

    // The primary quantity is the frequency when the report view is 1, else the RMS.
    bool FrequencyIsPrimary() const { return m_settings.km7.view == 1; }

protected:
    int OnCreate() override;
    void OnSize(int cx, int cy) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;

private:
    void Layout(int width, int height);

    const KpMeasSettings& m_settings;
    std::unique_ptr<k6120::DataBuffer> m_time;
    std::unique_ptr<k6120::DataBuffer> m_spectrum;
    std::unique_ptr<k6120::DataBuffer> m_orders;
    std::array<k6120::LabeledValueDisplay, FIELD_COUNT> m_fields;
    std::array<gui::Rect, FIELD_COUNT> m_fieldRects{};
    k6120::CGraphDisplay m_strip;
    std::array<std::unique_ptr<k6120::CGraph>, 3> m_graphs;
    std::array<gui::Rect, 3> m_graphRects{};
};

// What the window shows of a measurement's samples when the engine gives no spectrum and no
// orders: the RMS spectrum (Hann window) over `lines` lines of rate / n Hz, and the peak amplitude
// and phase (degrees) of orders 0.5, 1 to 10 of the measured frequency (the largest line within
// one line of the order; none without a frequency).
struct KpDisplayAnalysis {
    std::vector<double> spectrum;
    std::array<double, 11> orderAmplitudes{};
    std::array<double, 11> orderPhases{};
};
KpDisplayAnalysis KpAnalyseView(const std::vector<double>& samples, double rate, double frequency, std::int32_t lines);

// The field texts of a readings set (value column of the eight fields), as KpWnd shows them.
std::array<std::wstring, KpWnd::FIELD_COUNT> KpFieldValues(const KpReadings& readings, bool frequencyPrimary);
// The strip: the last up to ten values of the primary quantity, each "%.6f; ".
std::wstring KpStripText(const KpReadings& readings, bool frequencyPrimary);
