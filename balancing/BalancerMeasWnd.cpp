#include "balancing/BalancerMeasWnd.hpp"

#include "balancing/BalancerScreenLogic.hpp"
#include "storage/FileTimes.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <sstream>

namespace {

std::wstring Number(double value, int digits = 4)
{
    return k6120::HasValue(value) ? k6120::FormatNumber(value, digits) : std::wstring();
}

// A typed number: the whole text must be one ("12.5", " 3 "); false for anything else.
bool ParseNumber(const std::wstring& text, double& value)
{
    std::wistringstream stream(text);
    stream.imbue(std::locale::classic());
    stream >> value;
    if (stream.fail()) {
        return false;
    }
    stream >> std::ws;
    return stream.eof();
}

std::wstring UnitText(const k6120::Unit& unit) { return k6120::UnitToText(&unit); }

const std::wstring DEGREES = L"\u00B0";

}  // namespace

BalancerMeasWnd::BalancerMeasWnd(k6120::BalancerRunSet* state)
    : m_state(state),
      m_focusBrush(gui::Brush::Solid(gui::Rgb(255, 255, 160))),
      m_normalBrush(gui::Brush::Solid(gui::Rgb(255, 255, 255)))
{
}

BalancerMeasWnd::~BalancerMeasWnd()
{
    if (IsLive()) {
        DestroyWindow();
    }
}

bool BalancerMeasWnd::Create(gui::Window* parent, const gui::Rect& rect, int viewMode)
{
    m_viewMode = viewMode;
    return gui::Window::Create(parent, rect, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPCHILDREN);
}

int BalancerMeasWnd::OnCreate()
{
    const gui::Font& font = widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG);
    const gui::COLORREF text = widgets::GetGdiResourceSet().textColour;
    const auto row = [&](widgets::Display3& display, widgets::RowGroup* group, const std::wstring& caption) {
        display.Create(group, this, &font, &font, text, &m_focusBrush, &m_normalBrush, caption);
    };
    const auto& b = texts::Balancer;
    row(m_massRow, &m_trialGroup, texts::Common.Mass);
    row(m_recommendedRow, &m_trialGroup, b.RecommendedTrial);
    row(m_positionRow, &m_trialGroup, b.Angle);
    const int planes = m_state->GetPlaneCount();
    for (int p = 0; p < planes; ++p) {
        auto group = std::make_unique<widgets::RowGroup>();
        auto rows = std::make_unique<PlaneRows>();
        row(rows->amplitude, group.get(), b.Ampl);
        row(rows->phase, group.get(), b.Phase);
        row(rows->speed, group.get(), b.Speed);
        row(rows->mass, group.get(), texts::Common.Mass);
        row(rows->angle, group.get(), b.Angle);
        rows->title = planes > 1 ? texts::Balancer.Point + L" " + std::wstring(1, static_cast<wchar_t>(L'A' + p))
                                 : std::wstring();
        m_groups.push_back(std::move(group));
        m_planes.push_back(std::move(rows));
    }
    return 0;
}

void BalancerMeasWnd::OnSize(int cx, int cy)
{
    if (cx > 0 && cy > 0) {
        Place();
    }
}

// The rows of the view from the top: the heading, the trial weight (trial runs), then per plane
// its title and its rows.
void BalancerMeasWnd::Place()
{
    const gui::Rect client = ClientRect();
    if (client.Width() <= 0 || m_planes.empty()) {
        return;
    }
    m_rowHeight = std::max(client.Height() / 12, 16);
    const int margin = 8;
    int top = margin + m_rowHeight;
    const int half = client.Width() / 2;
    if (ShowsTrialRows()) {
        m_massRow.PlaceBelow(margin, half - margin, top, m_rowHeight);
        m_positionRow.PlaceBelow(margin, half - margin, top + m_rowHeight, m_rowHeight);
        m_recommendedRow.PlaceBelow(half + margin, client.right - margin, top, m_rowHeight);
        m_trialGroup.Layout();
        top += 2 * m_rowHeight + margin;
    }
    m_planeTop = top;
    const int width = client.Width() / static_cast<int>(m_planes.size());
    for (std::size_t p = 0; p < m_planes.size(); ++p) {
        PlaneRows& rows = *m_planes[p];
        const int left = static_cast<int>(p) * width + margin;
        const int right = left + width - 2 * margin;
        int y = top + m_rowHeight;  // below the plane title
        for (widgets::Display3* d : {&rows.amplitude, &rows.phase, &rows.speed}) {
            d->PlaceBelow(left, right, y, m_rowHeight);
            y += m_rowHeight;
        }
        y = top + m_rowHeight;
        for (widgets::Display3* d : {&rows.mass, &rows.angle}) {
            d->PlaceBelow(left, right, y, m_rowHeight);
            y += m_rowHeight;
        }
        m_groups[p]->Layout();
    }
    ShowRows();
}

bool BalancerMeasWnd::ShowsTrialRows() const
{
    const k6120::ProjectBalancer& project = m_state->Project();
    return m_viewMode == 0 && project.IsTrialRun(m_state->GetCurrentRun()) && !project.IsSliding();
}

void BalancerMeasWnd::OnPaint(gui::PaintDc& dc)
{
    const widgets::GdiResourceSet& set = widgets::GetGdiResourceSet();
    const gui::Rect client = ClientRect();
    dc.FillSolid(client, set.textColour ^ 0xFFFFFF);
    dc.Select(widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG_BOLD));
    dc.SetTextColor(set.textColour);
    dc.SetBkMode(gui::TRANSPARENT);
    const int margin = 8;
    if (!m_heading.empty()) {
        dc.TextOut(margin, margin, m_heading);
    }
    if (!m_status.empty()) {
        const gui::Size size = dc.TextExtent(m_status);
        dc.TextOut(client.right - margin - size.cx, margin, m_status);
    }
    if (m_planes.empty()) {
        return;
    }
    const int width = client.Width() / static_cast<int>(m_planes.size());
    const int top = m_planeTop + m_rowHeight / 4;
    for (std::size_t p = 0; p < m_planes.size(); ++p) {
        std::wstring title = m_planes[p]->title;
        if (m_viewMode == 1) {
            title = m_planes.size() > 1 ? texts::Balancer.Plane + L" " + std::to_wstring(p + 1) : std::wstring();
        }
        if (!title.empty()) {
            dc.TextOut(static_cast<int>(p) * width + margin, top, title);
        }
    }
}

void BalancerMeasWnd::SetViewMode(int mode)
{
    m_viewMode = mode == 1 ? 1 : 0;
    Refresh();
}

void BalancerMeasWnd::ShowRows()
{
    const bool trial = ShowsTrialRows();
    for (widgets::Display3* d : {&m_massRow, &m_recommendedRow, &m_positionRow}) {
        d->Show(trial);
    }
    for (auto& rows : m_planes) {
        for (widgets::Display3* d : {&rows->amplitude, &rows->phase, &rows->speed}) {
            d->Show(m_viewMode == 0);
        }
        for (widgets::Display3* d : {&rows->mass, &rows->angle}) {
            d->Show(m_viewMode == 1);
        }
    }
}

void BalancerMeasWnd::Refresh()
{
    const k6120::ProjectBalancer& project = m_state->Project();
    const k6120::BalancerSettings& s = project.GetSettings();
    const int run = m_state->GetCurrentRun();
    m_heading.clear();
    m_status.clear();
    if (m_viewMode == 0 && project.IsTrialRun(run)) {
        m_heading = project.GetPlaneCount() == 1 ? texts::Balancer.TrialWeight
                                                 : texts::Balancer.TrialWeightInPlane + L" " + std::to_wstring(run);
        int trialIndex = 0;
        int plane = 0;
        double mass = k6120::NoValue();
        double angle = k6120::NoValue();
        m_state->GetTrialWeight(run - 1, trialIndex, plane, mass, angle);
        m_massRow.SetTexts(texts::Common.Mass, mass > 0.0 ? Number(mass) : std::wstring(), UnitText(s.trialMassUnit));
        m_positionRow.SetTexts(texts::Balancer.Angle, mass > 0.0 ? Number(angle) : std::wstring(), DEGREES);
        m_recommendedRow.SetTexts(texts::Balancer.RecommendedTrial, Number(m_state->GetRecommendedTrialWeight(), 3),
                                  UnitText(s.trialMassUnit));
    } else if (m_viewMode == 1) {
        m_heading = texts::Balancer.Result;
    }
    for (int p = 0; p < static_cast<int>(m_planes.size()); ++p) {
        PlaneRows& rows = *m_planes[static_cast<std::size_t>(p)];
        double amplitude = k6120::NoValue();
        double phase = k6120::NoValue();
        double speed = k6120::NoValue();
        m_state->GetRunValue(p, amplitude, phase, speed);
        rows.amplitude.SetTexts(texts::Balancer.Ampl, Number(amplitude), UnitText(s.vibrationUnit));
        rows.phase.SetTexts(texts::Balancer.Phase, Number(phase), DEGREES);
        rows.speed.SetTexts(texts::Balancer.Speed, Number(speed), UnitText(s.speedUnit));
        k6120::BalancerCorrection correction;
        int direction = 0;
        const bool has = m_viewMode == 1 && m_state->ComputeCorrection(p, correction, direction);
        rows.mass.SetTexts(texts::Common.Mass, has ? Number(correction.mass) : std::wstring(),
                           UnitText(s.trialMassUnit));
        rows.angle.SetTexts(texts::Balancer.Angle, has ? Number(correction.angle) : std::wstring(), DEGREES);
    }
    Place();
    Invalidate();
}

void BalancerMeasWnd::UpdateLive()
{
    if (m_viewMode != 0) {
        return;
    }
    const k6120::BalancerSettings& s = m_state->Project().GetSettings();
    k6120::BlockStatusCollector collector;
    std::int32_t done = 0;
    std::int32_t wanted = 0;
    bool any = false;
    for (int p = 0; p < static_cast<int>(m_planes.size()); ++p) {
        double amplitude = k6120::NoValue();
        double phase = k6120::NoValue();
        double speed = k6120::NoValue();
        if (!m_state->TakeReading(p, amplitude, phase, speed, &collector, done, wanted)) {
            continue;
        }
        any = true;
        PlaneRows& rows = *m_planes[static_cast<std::size_t>(p)];
        rows.amplitude.SetTexts(texts::Balancer.Ampl, Number(amplitude), UnitText(s.vibrationUnit));
        rows.phase.SetTexts(texts::Balancer.Phase, Number(phase), DEGREES);
        rows.speed.SetTexts(texts::Balancer.Speed, Number(speed), UnitText(s.speedUnit));
    }
    if (any) {
        m_status = m_state->HasStatusError() ? m_state->GetStatusText()
                                             : std::to_wstring(done) + L" / " + std::to_wstring(std::max(wanted, 1));
        Invalidate();
    }
}

bool BalancerMeasWnd::NextView()
{
    const k6120::ProjectBalancer& project = m_state->Project();
    if (m_viewMode == 0 && project.HasCorrection(m_state->GetCurrentRun())) {
        m_viewMode = 1;
    } else if (m_state->NextRun()) {
        m_viewMode = 0;
    } else {
        return false;
    }
    Refresh();
    return true;
}

bool BalancerMeasWnd::PreviousView()
{
    if (m_viewMode == 1) {
        m_viewMode = 0;
    } else if (m_state->PreviousRun()) {
        m_viewMode = m_state->Project().HasCorrection(m_state->GetCurrentRun()) ? 1 : 0;
    } else {
        return false;
    }
    Refresh();
    return true;
}

bool BalancerMeasWnd::ApplyTrialWeight()
{
    double mass = 0.0;
    double angle = 0.0;
    if (!ParseNumber(m_massRow.ValueField().Text(), mass) || !ParseNumber(m_positionRow.ValueField().Text(), angle)) {
        return false;
    }
    const int stored = m_state->SetTrialWeight(m_state->GetCurrentRun() - 1, static_cast<std::uint64_t>(k6120::GetLocalFileTime().ticks), mass, angle);
    Refresh();
    return stored == 0;
}

bool BalancerMeasWnd::ApplyRunValues()
{
    bool any = false;
    for (int p = 0; p < static_cast<int>(m_planes.size()); ++p) {
        PlaneRows& rows = *m_planes[static_cast<std::size_t>(p)];
        double amplitude = 0.0;
        double phase = 0.0;
        double speed = 0.0;
        if (ParseNumber(rows.amplitude.ValueField().Text(), amplitude) &&
            ParseNumber(rows.phase.ValueField().Text(), phase) && ParseNumber(rows.speed.ValueField().Text(), speed)) {
            any = m_state->StoreRunValue(p, static_cast<std::uint64_t>(k6120::GetLocalFileTime().ticks), true, amplitude, phase, speed) == 0 || any;
        }
    }
    Refresh();
    return any;
}
