/*
 * Paints the two pictures of a plane column: a scaled dial with the run's readings and the current
 * vector, and the rotor dial showing where correction weights go. Setters and Show functions store
 * state, and painting hands the client rectangle to Draw, which works into whatever context it is
 * given. The Show functions and Clear ask for a repaint themselves, while the graph's setters
 * leave that to the caller. The graph borrows its trace, so the trace must stay alive or be
 * replaced through SetRunData before the next use.
 */
#include "balancing/BalancerPanels.hpp"

#include "graphs/Axe.hpp"
#include "graphs/BalancingPolarDiagram.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double WEIGHT_RADIUS = 80.0;  // the diagram's vectors run 0..100

std::complex<double> AtAngle(double degrees)
{
    // Degrees become radians first: 90 gives about (0, 80), inside the diagram's range.
    return std::polar(WEIGHT_RADIUS, degrees * std::numbers::pi / 180.0);
}

}  // namespace

// ---- polar graph -------------------------------------------------------------------------------------

BalancerPolarGraph::~BalancerPolarGraph() = default;

double BalancerPolarGraph::GetMaxAmplitude() const
{
    return k6120::BalancerPolarGraphScaleValue(m_amplitude, m_runData);
}

std::wstring BalancerPolarGraph::Title() const
{
    return m_scale > 0 ? k6120::FormatNumber(m_scale, 4) + L" " + m_unitText : std::wstring();
}

void BalancerPolarGraph::Draw(gui::Dc& dc, const gui::Rect& rect)
{
    if (rect.IsEmpty()) {
        return;
    }
    dc.FillSolid(rect, gui::Rgb(255, 255, 255));
    dc.SetTextColor(widgets::GetGdiResourceSet().textColour);
    m_dial.DrawPolarFrame(dc, rect, m_scale, Title(), globals.IsPhaseRange360());
    // Without a positive scale there is nothing to place an amplitude against, so the dial is
    // drawn but stays empty.
    if (m_scale <= 0) {
        return;
    }
    if (m_runData != nullptr && !m_runData->displayAmplitude.empty()) {
        m_dial.DrawHistoryDots(dc, m_runData->displayAmplitude, m_runData->displayPhase);
    }
    // Comes after the history dots so that the current vector lies on top of them.
    m_dial.DrawValueDot(dc, m_amplitude, m_phase);
}

void BalancerPolarGraph::OnPaint(gui::PaintDc& dc)
{
    Draw(dc, ClientRect());
}

double BalancerPolarScale(double largestAmplitude)
{
    // The negated comparison also catches NaN, which a plain "<= 0" would let through. The 0
    // returned makes the graph draw its dial without dots.
    if (!(largestAmplitude > 0) || !std::isfinite(largestAmplitude) || k6120::IsNoValue(largestAmplitude)) {
        return 0.0;
    }
    return k6120::NiceCeil(largestAmplitude, k6120::FINE_MANTISSAS, k6120::FINE_MANTISSA_COUNT);
}

// ---- correction picture ------------------------------------------------------------------------------

BalancerResult::~BalancerResult() = default;

void BalancerResult::ShowSlidingBlocks(const std::vector<double>& angles, int rotation, bool anglesAgainst)
{
    m_kind = Kind::Sliding;
    m_angles = angles;
    m_rotation = rotation;
    m_anglesAgainst = anglesAgainst;
    Invalidate();
}

void BalancerResult::ShowComponents(int count, int component1, int component2, int rotation, bool anglesAgainst,
                                    double trialAngle)
{
    m_kind = Kind::Components;
    m_count = count;
    m_component1 = component1;
    m_component2 = component2;
    m_rotation = rotation;
    m_anglesAgainst = anglesAgainst;
    m_trialAngle = trialAngle;
    Invalidate();
}

void BalancerResult::ShowSplitWeight(double angle1, double angle2, int rotation, bool anglesAgainst, double trialAngle)
{
    m_kind = Kind::Split;
    m_angles = {angle1, angle2};
    m_rotation = rotation;
    m_anglesAgainst = anglesAgainst;
    m_trialAngle = trialAngle;
    Invalidate();
}

void BalancerResult::ShowSingleWeight(double angle, int rotation, bool anglesAgainst, double trialAngle, bool showArc)
{
    m_kind = Kind::Single;
    m_angles = {angle};
    m_rotation = rotation;
    m_anglesAgainst = anglesAgainst;
    m_trialAngle = trialAngle;
    m_showArc = showArc;
    Invalidate();
}

void BalancerResult::Clear()
{
    // The old angles stay stored, but Draw does not read them for this kind.
    m_kind = Kind::None;
    Invalidate();
}

void BalancerResult::Draw(gui::Dc& dc, const gui::Rect& rect)
{
    if (rect.IsEmpty()) {
        return;
    }
    dc.FillSolid(rect, gui::Rgb(255, 255, 255));
    k6120::BalancingPolarDiagram diagram(dc);
    const int direction = m_rotation;
    const bool look = m_anglesAgainst;
    // A missing angle is passed on as a vector of no values instead of being turned into a
    // direction.
    const auto vector = [](double angle) {
        return k6120::IsNoValue(angle) ? std::complex<double>(k6120::NoValue(), k6120::NoValue()) : AtAngle(angle);
    };
    switch (m_kind) {
        case Kind::None: break;
        // Index 0 exists because ShowSingleWeight stores one angle together with this kind;
        // ShowSplitWeight likewise stores the two read below.
        case Kind::Single: diagram.DrawVectorWithArc(rect, vector(m_angles[0]), direction, look, m_trialAngle, m_showArc); break;
        case Kind::Split:
            diagram.DrawTwoVectors(rect, vector(m_angles[0]), vector(m_angles[1]), direction, look, m_trialAngle);
            break;
        case Kind::Components:
            diagram.DrawComponents(rect, m_count, m_component1, m_component2, direction, look, m_trialAngle);
            break;
        case Kind::Sliding: {
            std::vector<std::complex<double>> blocks;
            for (const double a : m_angles) {
                blocks.push_back(vector(a));
            }
            diagram.DrawVectors(rect, blocks, direction, look);
            break;
        }
    }
}

void BalancerResult::OnPaint(gui::PaintDc& dc)
{
    Draw(dc, ClientRect());
}

double BalancerArcLength(double angle, double radius)
{
    // fmod keeps the sign and leaves a value between -360 and 360, so one shift is enough to reach
    // the shorter way round. An angle of 270 becomes -90, and on a radius of 100 the arc is about
    // 157.1.
    double a = std::fmod(angle, 360.0);
    if (a > 180.0) {
        a -= 360.0;
    } else if (a <= -180.0) {
        a += 360.0;
    }
    return std::fabs(a) * std::numbers::pi / 180.0 * radius;
}
