#pragma once

#include "graphs/AxeTicks.hpp"
#include "graphs/Transform.hpp"
#include "widgets/CWndDoubleBuffer.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

// The panel of the ultrasound listening app: the level in dB and the shock factor on a
// logarithmic scale, each as a horizontal bar with a label and its value in large digits, error
// texts in place of the values on an ICP error or an overload, and the warning that the
// headphone signal comes late. The ultrasound screen creates it, sets its scales and hands it
// each reading. User-interface thread only.
namespace k6120 {

// One reading of the listener: the level (linear) over its reference, the shock factor, the
// channel's faults, and the value histories the app keeps with it.
struct UltrasoundReading {
    double level = 0.0;
    double shockFactor = 0.0;
    bool overload = false;
    bool icpError = false;
    double reference = 0.001;
    std::array<std::vector<double>, 4> histories;
};

class CGraphUltrasound : public CWndDoubleBuffer {
public:
    static constexpr double LEVEL_LIMIT_DB = 999.0;
    static constexpr double SHOCK_LOW = 1.0;
    static constexpr double SHOCK_HIGH = 1000.0;

    CGraphUltrasound();
    ~CGraphUltrasound() override;

    void SetReading(const UltrasoundReading& reading);
    void ResetReading();
    const UltrasoundReading& Reading() const { return m_reading; }
    // The level bar's range in dB; the shock bar always spans 1 to 1000.
    void SetScales(double lowestDb, double highestDb);
    void SetWarning(bool on) { m_warning = on; }
    // A line at the top in the error colour (a failure the run goes on with); empty: none.
    void SetNotice(std::wstring notice) { m_notice = std::move(notice); }
    const std::wstring& Notice() const { return m_notice; }
    int GetPreferredHeight() const;

    void Layout(int width, int height) override;
    void Draw(gui::Dc& dc) override;

    const gui::Rect& LevelBar() const { return m_levelBar; }
    const gui::Rect& ShockBar() const { return m_shockBar; }
    const gui::Rect& LevelTextArea() const { return m_levelText; }
    const gui::Rect& ShockTextArea() const { return m_shockText; }
    // The bar pixel of a dB value and of a shock factor.
    double LevelPixel(double db) const;
    int ShockPixel(double factor) const;

    // Where a level lies against the bar's range: inside, below its start or beyond its end (the
    // bar then carries an arrow at that end).
    enum class RangeMark { None, Below, Above };
    static RangeMark LevelMarkOf(double db, double lowestDb, double highestDb);
    // The mark of the level drawn last.
    RangeMark LevelMark() const { return m_levelMark; }

    // "-" for a level of 0, else 20 log10(level / reference) at most 999, "%.0f"; the dB value
    // goes to db when one was computed.
    static std::wstring LevelText(double level, double reference, double* db);
    // "-" for 0, else the factor within 1..1000, "%.1f" below 9.95 and "%.0f" above; the value
    // shown goes to shown when one was computed.
    static std::wstring ShockText(double factor, double* shown);

private:
    void BuildScales();
    void DrawValue(gui::Dc& dc, const gui::Rect& bar, const std::wstring& label, const std::wstring& value,
                   const std::wstring& probe, const std::wstring& unit) const;
    void DrawError(gui::Dc& dc, const gui::Rect& area, const std::wstring& text) const;
    void DrawBar(gui::Dc& dc, const gui::Rect& bar, const AxeTicks& ticks, int fillTo) const;
    void DrawRangeMark(gui::Dc& dc, const gui::Rect& bar, RangeMark mark) const;

    UltrasoundReading m_reading;
    gui::Rect m_levelText;
    gui::Rect m_levelBar;
    gui::Rect m_shockText;
    gui::Rect m_shockBar;
    double m_lowDb = 0.0;
    double m_highDb = 100.0;
    AxeTicks m_levelTicks;
    AxeTicks m_shockTicks;
    // 20 log10 of the factor, then onto the bar's pixels.
    TransformLog1 m_shockLog{nullptr, 20.0, 1.0};
    std::unique_ptr<TransformLin1> m_shockPixel;
    bool m_warning = true;
    std::wstring m_notice;
    RangeMark m_levelMark = RangeMark::None;
};

}  // namespace k6120
