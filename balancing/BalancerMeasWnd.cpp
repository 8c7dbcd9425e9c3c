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
#include <cmath>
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

// The components of a plane's trial and correction positions; 0 or less: angles are used.
int ComponentCount(const k6120::BalancerSettings& s, int plane)
{
    const int first = s.bladesPlane1;
    const int own = s.bladesPlane2;
    const int n = plane == 0 ? first : own == 0 ? first : own == 1 ? 0 : own;
    return n > 2 ? n : 0;
}

// The component (1-based) that holds a weight at the angle: the angle brought into [0, 360).
int ComponentOfAngle(double angle, int count)
{
    double a = std::fmod(angle, 360.0);
    if (a < 0) {
        a += 360.0;
    }
    return 1 + static_cast<int>(a * count / 360.0);
}

constexpr std::uint32_t ROTATION_UNDEFINED = 2;
constexpr int PICTURE_INTERVAL_MS = 100;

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
        row(rows->arc, group.get(), b.Arc);
        rows->initialPicture.Create(this);
        rows->correctionPicture.Create(this);
        for (int k = 0; k < planes; ++k) {
            rows->trialPictures.push_back(std::make_unique<BalancerRotorPicture>());
            rows->trialPictures.back()->Create(this);
        }
        rows->polar.Create(this, gui::Rect{}, gui::WS_CHILD);
        rows->result.Create(this, gui::Rect{}, gui::WS_CHILD);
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
        for (widgets::Display3* d : {&rows.mass, &rows.angle, &rows.arc}) {
            d->PlaceBelow(left, right, y, m_rowHeight);
            y += m_rowHeight;
        }
        m_groups[p]->Layout();
        // Below the rows: the rotor picture and the polar graph, or the correction picture.
        const gui::Rect area{left, y + margin, right, client.bottom - margin};
        if (m_viewMode == 1) {
            HidePictures(rows);
            const int side = std::max(0, std::min(area.Width(), area.Height()));
            const int cx = (area.left + area.right) / 2;
            rows.result.Move({cx - side / 2, area.top, cx - side / 2 + side, area.top + side});
            rows.result.Show(side > 0 && rows.result.ShownKind() != BalancerResult::Kind::None);
        } else {
            rows.result.Show(false);
            LayoutPictures(static_cast<int>(p), area);
            ShowActivePicture(static_cast<int>(p));
        }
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
        rows->arc.Show(m_viewMode == 1 && !rows->arc.ValueField().Text().empty());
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
        const int components = ComponentCount(s, plane);
        if (components > 0) {
            m_positionRow.SetTexts(texts::Balancer.Component,
                                   mass > 0.0 && k6120::HasValue(angle) ? std::to_wstring(ComponentOfAngle(angle, components))
                                                                        : std::wstring(),
                                   std::wstring());
        } else {
            m_positionRow.SetTexts(texts::Balancer.Angle, mass > 0.0 ? Number(angle) : std::wstring(), DEGREES);
        }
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
        rows.arc.SetTexts(texts::Balancer.Arc, std::wstring(), std::wstring());
        rows.polar.SetUnitText(UnitText(s.vibrationUnit));
        rows.polar.SetCurrentVector(amplitude, phase);
        rows.polar.SetRunData(m_state->GetReadingTrace(p));
        ShowResultPicture(p, has ? &correction : nullptr, direction);
    }
    Place();
    if (m_viewMode == 0) {
        Rescale();
    }
    Invalidate();
}

void BalancerMeasWnd::Rescale()
{
    const double stored = m_state->Project().GetMaxAmplitudeAll();
    const double readings = m_state->GetLargestTraceAmplitude();
    double m = 0.0;
    for (const double v : {stored, readings}) {
        if (k6120::HasValue(v) && std::isfinite(v) && v > m) {
            m = v;
        }
    }
    m_polarScale = BalancerPolarScale(m);
    for (auto& rows : m_planes) {
        rows->polar.SetScale(m_polarScale);
        rows->polar.Invalidate();
    }
}

void BalancerMeasWnd::ShowResultPicture(int plane, const k6120::BalancerCorrection* correction, int direction)
{
    PlaneRows& rows = *m_planes[static_cast<std::size_t>(plane)];
    if (correction == nullptr) {
        rows.result.Clear();
        return;
    }
    const k6120::BalancerSettings& s = m_state->Project().GetSettings();
    const bool against = k6120::ProjectBalancer::AngleConventionOf(s);
    int trialIndex = 0;
    int trialPlane = 0;
    double trialMass = k6120::NoValue();
    double trialAngle = k6120::NoValue();
    m_state->GetTrialWeight(plane, trialIndex, trialPlane, trialMass, trialAngle);
    if (!k6120::HasValue(trialAngle)) {
        trialAngle = 0.0;
    }
    const k6120::BalancerCorrection& c = *correction;
    switch (c.kind) {
        case k6120::BalancerCorrection::KIND_SLIDING: rows.result.ShowSlidingBlocks(c.blockAngles, direction, against); break;
        case k6120::BalancerCorrection::KIND_COMPONENTS:
            rows.result.ShowComponents(ComponentCount(s, plane), c.component1, c.component2, direction, against,
                                       trialAngle);
            break;
        case k6120::BalancerCorrection::KIND_POSITIONS:
            rows.result.ShowSplitWeight(c.position1, c.position2, direction, against, trialAngle);
            break;
        default: {
            // A single weight: the arc from the zero mark along the correction radius, drawn when
            // the weight sits 10° or more away from it.
            const double radius = plane == 1 && s.correctionRadius2 != 0.0 ? s.correctionRadius2 : s.correctionRadius1;
            bool arc = false;
            if (radius > 0 && k6120::HasValue(c.angle)) {
                rows.arc.SetTexts(texts::Balancer.Arc, Number(BalancerArcLength(c.angle, radius)), UnitText(s.lengthUnit));
                arc = std::fabs(c.angle) >= 10.0;
            }
            rows.result.ShowSingleWeight(c.angle, direction, against, trialAngle, arc);
            break;
        }
    }
}

// The pictures of a column's run view in `area`: the rotor picture left of the centre and the
// polar graph at its size right of it; without rotor pictures the graph takes a centred square.
void BalancerMeasWnd::LayoutPictures(int plane, const gui::Rect& area)
{
    PlaneRows& rows = *m_planes[static_cast<std::size_t>(plane)];
    const k6120::BalancerSettings& s = m_state->Project().GetSettings();
    const int d = area.Height();
    if (d <= 0 || area.Width() <= 0) {
        rows.polar.Move({});
        return;
    }
    const bool rotating = s.optionB != ROTATION_UNDEFINED;
    rows.initialPicture.Build(d, true, s, false, plane, -1, rotating, true);
    rows.correctionPicture.Build(d, true, s, false, plane, -1, rotating, false);
    const int a = area.left;
    const int b = area.right;
    const int e = (a + b) / 2;
    const gui::Size frame = rows.initialPicture.Size();
    // A set without frames at this height counts as no picture set.
    const bool noPictures = rows.initialPicture.NoPictureSet() || frame.cx <= 0;
    const bool narrow = noPictures || frame.cx < (b - a) / 2;
    const int y0 = area.top;
    if (!noPictures) {
        for (int k = 0; k < static_cast<int>(rows.trialPictures.size()); ++k) {
            rows.trialPictures[static_cast<std::size_t>(k)]->Build(d, false, s, false, plane, k, rotating, false);
        }
        const int x = narrow ? e - frame.cx - 1 : e - frame.cx / 2;
        const int y = y0 + d / 2 - frame.cy / 2;
        for (BalancerRotorPicture* picture : {&rows.initialPicture, &rows.correctionPicture}) {
            picture->MoveTo(x, y);
            picture->Show(false);
        }
        for (auto& picture : rows.trialPictures) {
            picture->MoveTo(x, y);
            picture->Show(false);
        }
        if (narrow) {
            const int left = e + 1 + ((b - a) % 2 != 0 ? 1 : 0);
            rows.polar.Move({left, y, left + frame.cx, y + frame.cy});
        } else {
            rows.polar.Move({});
        }
    } else {
        const int side = std::min(d - 10, 1000);
        const int cy = y0 + d / 2;
        rows.polar.Move(side > 0 ? gui::Rect{e - side / 2, cy - side / 2, e - side / 2 + side, cy - side / 2 + side}
                                 : gui::Rect{});
    }
}

void BalancerMeasWnd::HidePictures(PlaneRows& rows)
{
    for (BalancerRotorPicture* picture : {&rows.initialPicture, &rows.correctionPicture}) {
        picture->Stop();
        picture->Show(false);
    }
    for (auto& picture : rows.trialPictures) {
        picture->Stop();
        picture->Show(false);
    }
    rows.polar.Show(false);
    rows.activePicture = nullptr;
}

void BalancerMeasWnd::ShowActivePicture(int plane)
{
    PlaneRows& rows = *m_planes[static_cast<std::size_t>(plane)];
    HidePictures(rows);
    rows.polar.Show(true);
    if (rows.initialPicture.NoPictureSet() || rows.initialPicture.FrameCount() == 0) {
        return;
    }
    const k6120::ProjectBalancer& project = m_state->Project();
    const int run = m_state->GetCurrentRun();
    const int solo = m_state->GetSoloPlane();
    BalancerRotorPicture* picture = &rows.initialPicture;
    bool enabled = false;
    if (solo < 0 || solo == plane) {
        enabled = true;
        const int k = project.IsTrialRun(run) ? run - 1 : -1;
        if (k >= 0 && k < static_cast<int>(rows.trialPictures.size())) {
            picture = rows.trialPictures[static_cast<std::size_t>(k)].get();
        } else if (run > 0) {
            picture = &rows.correctionPicture;
        }
    }
    picture->Enable(enabled);
    rows.activePicture = picture;
    picture->Show(true);
    picture->Play(project.GetSettings(), PICTURE_INTERVAL_MS);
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
    double largest = 0.0;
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
        rows.polar.SetCurrentVector(amplitude, phase);
        rows.polar.SetRunData(m_state->GetReadingTrace(p));
        largest = std::max(largest, rows.polar.GetMaxAmplitude());
    }
    if (any) {
        // The scale grows during a run; it shrinks only at the next refresh.
        if (largest > 0) {
            m_polarScale = std::max(m_polarScale, BalancerPolarScale(largest));
        }
        for (auto& rows : m_planes) {
            rows->polar.SetScale(m_polarScale);
            rows->polar.Invalidate();
        }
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

int BalancerMeasWnd::TrialComponentCount() const
{
    const k6120::ProjectBalancer& project = m_state->Project();
    const int run = m_state->GetCurrentRun();
    return project.IsTrialRun(run) ? ComponentCount(project.GetSettings(), run - 1) : 0;
}

bool BalancerMeasWnd::ApplyTrialWeight()
{
    double mass = 0.0;
    double angle = 0.0;
    if (!ParseNumber(m_massRow.ValueField().Text(), mass)) {
        return false;
    }
    if (const int components = TrialComponentCount(); components > 0) {
        // The field holds the component number; its angle, brought into -180..180.
        double number = 0.0;
        angle = 0.0;
        if (ParseNumber(m_positionRow.ValueField().Text(), number) && number == std::floor(number)) {
            angle = std::fmod(360.0 / components * (number - 1.0), 360.0);
            if (angle > 180.0) {
                angle -= 360.0;
            } else if (angle <= -180.0) {
                angle += 360.0;
            }
        }
    } else if (!ParseNumber(m_positionRow.ValueField().Text(), angle)) {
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
