#pragma once

#include "balancing/BalancerRunSet.hpp"
#include "platform/gui/Window.hpp"
#include "utils/PolarPainter.hpp"

#include <string>
#include <vector>

// The pictures inside a plane column of the balancer run window. User-interface thread.

// The polar graph of a plane: the dial scaled so that its outer circle stands for `scale`, the
// readings of the current run as pale green dots and the current vector as a red disc.
class BalancerPolarGraph : public gui::Window {
public:
    BalancerPolarGraph() = default;
    ~BalancerPolarGraph() override;
    std::wstring ClassName() const override { return L"BalancerPolarGraph"; }

    void SetScale(double scale) { m_scale = scale; }
    void SetCurrentVector(double amplitude, double phase)
    {
        m_amplitude = amplitude;
        m_phase = phase;
    }
    void SetRunData(const k6120::BalancerTrace* runData) { m_runData = runData; }
    void SetUnitText(std::wstring text) { m_unitText = std::move(text); }
    // The current amplitude (0 when none), raised to the largest reading of the run.
    double GetMaxAmplitude() const;

    double Scale() const { return m_scale; }
    // The title drawn at the top right ("3 mm/s"); empty while the scale is 0.
    std::wstring Title() const;
    // The dial of the last drawing.
    const PolarPainter& Dial() const { return m_dial; }

    // Draws the graph into a context over the rectangle.
    void Draw(gui::Dc& dc, const gui::Rect& rect);

protected:
    void OnPaint(gui::PaintDc& dc) override;

private:
    double m_scale = 0.0;
    double m_amplitude = 0.0;
    double m_phase = 0.0;
    const k6120::BalancerTrace* m_runData = nullptr;
    std::wstring m_unitText;
    PolarPainter m_dial;
};

// The polar scale of the balancing graphs: the largest amplitude raised to the next of the fine
// steps 1, 1.2, 1.6, 2, 2.4, 3, 4, 5, 6, 8, 10 of its decade; 0 stays 0.
double BalancerPolarScale(double largestAmplitude);

// The picture of the correction weights of a plane: the rotor's dial with the weight, the split
// weights, the components or the sliding blocks where they go.
class BalancerResult : public gui::Window {
public:
    enum class Kind { None, Single, Split, Components, Sliding };

    BalancerResult() = default;
    ~BalancerResult() override;
    std::wstring ClassName() const override { return L"BalancerResult"; }

    void ShowSlidingBlocks(const std::vector<double>& angles, int rotation, bool anglesAgainst);
    void ShowComponents(int count, int component1, int component2, int rotation, bool anglesAgainst,
                        double trialAngle);
    void ShowSplitWeight(double angle1, double angle2, int rotation, bool anglesAgainst, double trialAngle);
    void ShowSingleWeight(double angle, int rotation, bool anglesAgainst, double trialAngle, bool showArc);
    void Clear();

    Kind ShownKind() const { return m_kind; }
    bool ShowsArc() const { return m_kind == Kind::Single && m_showArc; }

    // Draws the picture into a context over the rectangle.
    void Draw(gui::Dc& dc, const gui::Rect& rect);

protected:
    void OnPaint(gui::PaintDc& dc) override;

private:
    Kind m_kind = Kind::None;
    std::vector<double> m_angles;
    int m_count = 0;
    int m_component1 = 0, m_component2 = 0;
    int m_rotation = 0;
    bool m_anglesAgainst = false;
    double m_trialAngle = 0.0;
    bool m_showArc = false;
};

// The length of the arc from 0° to a weight at `angle` on a radius (both in one length unit).
double BalancerArcLength(double angle, double radius);
