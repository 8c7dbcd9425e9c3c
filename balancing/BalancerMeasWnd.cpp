/*
 * Shows one balancing run at a time, either as measured values with rotor pictures and polar
 * graphs or as the computed correction, with one column per plane under a shared header. The
 * window and its columns hold no results of their own: Refresh places the controls, then reads
 * project and run set anew for the current view. Live readings go straight into the fields between
 * refreshes. Typed values travel the other way, from the field texts through the parsers into the
 * run set, and the refresh that follows shows what was really stored. Placement must come before
 * filling, because the pictures are sized from the rows' positions.
 */
#include "balancing/BalancerMeasWnd.hpp"

#include "balancing/BalancerInfluence.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileTimes.hpp"
#include "text/TextCatalogue.hpp"
#include "units/AngleHelpers.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/ValueConversion.hpp"
#include "units/ValueTexts.hpp"
#include "utils/Format.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

using namespace k6120;

namespace {

const std::wstring MEAS_WND_NO_VALUE_TEXT = L"-";
constexpr std::uint32_t ROTATION_UNDEFINED = 2;
constexpr int PICTURE_INTERVAL_MS = 100;
constexpr int SLIDING_ROWS = 4;

// Infinities are treated as missing too, so they print as the no-value text and take no part in
// colours or scales.
bool Present(double x) { return HasValue(x) && std::isfinite(x); }

// The value texts of the window: the configured digits, the phase in the user's range; a missing
// value prints the no-value text.
std::wstring MeasWndValueText(double x, bool sign = false)
{
    return Present(x) ? (sign ? FormatValueSigned(x, true) : FormatValue(x)) : MEAS_WND_NO_VALUE_TEXT;
}
std::wstring PhaseText(double x) { return Present(x) ? FormatPhase(x) : MEAS_WND_NO_VALUE_TEXT; }

// A typed number: the whole text must be one ("12.5", " 3 "); no value for anything else.
double ParseValue(const std::wstring& text)
{
    // The classic locale fixes the decimal point whatever the user's locale is. With "12,5" the
    // number stops at 12, the comma is left over and the result is no value. The no-value text "-"
    // does not read as a number either, so an untouched empty field counts as missing.
    std::wistringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    if (stream.fail()) {
        return NoValue();
    }
    stream >> std::ws;
    return stream.eof() && std::isfinite(value) ? value : NoValue();
}

// A typed angle, brought into -180..180.
double ParseAngle(const std::wstring& text)
{
    const double a = ParseValue(text);
    // A missing value is handed back as it is; normalising it could turn it into something that
    // looks like an angle.
    return HasValue(a) ? NormalizeAngle180(a) : a;
}

std::wstring MeasWndUnitText(const Unit& unit) { return UnitToText(&unit); }

// "Trial Weight in Plane %d" filled in; a translation without its number gets it appended.
std::wstring TrialWeightInPlaneText(int plane)
{
    const std::wstring& format = texts::Balancer.TrialWeightInPlane;
    if (format.find(L"%d") != std::wstring::npos) {
        try {
            // A translated text can hold other format marks that make Format throw. The exception
            // is swallowed on purpose, and the text then gets the number appended like one without
            // "%d".
            return utils::Format(std::wstring_view(format), plane);
        } catch (const std::exception&) {
        }
    }
    return format + L" " + std::to_wstring(plane);
}

// "°ᴬᴿ" when the angles count against the rotation, else "°ᵂᴿ".
std::wstring AngleUnitText(const BalancerSettings& s)
{
    return ProjectBalancer::AngleConventionOf(s) ? L"\u00B0\u1D2C\u1D3F" : L"\u00B0\u1D42\u1D3F";
}

// The amplitude unit with its detection ("mm/s RMS").
std::wstring AmplitudeUnitLabel(const BalancerSettings& s)
{
    const int type = static_cast<int>(ProjectBalancer::ValueTypeOf(s));
    return FormatUnitLabel(&s.vibrationUnit, &type, nullptr, false, false, false);
}

// The components of a plane's trial and correction positions; 0: angles are used.
int MeasWndComponentCount(const BalancerSettings& s, int plane)
{
    const int first = s.bladesPlane1;
    const int own = s.bladesPlane2;
    // The second plane inherits the first plane's count when its own is 0, and uses angles when
    // its own is 1. With 8 and 0 both planes have 8 components; with 8 and 1 the second plane
    // works with angles. Counts of 2 or less are no usable division and give 0.
    const int n = plane == 0 ? first : own == 0 ? first : own == 1 ? 0 : own;
    return n > 2 ? n : 0;
}

// The component (1-based) that holds a weight at the angle: the angle brought into [0, 360).
int ComponentOfAngle(double angle, int count)
{
    // Each component covers the sector that begins at its own angle, since the division is
    // truncated. With 8 components, -45° becomes 315°, 315 * 8 / 360 is 7, and the result is
    // component 8; 44° gives 0.97 and so component 1.
    double a = std::fmod(angle, 360.0);
    if (a < 0) {
        a += 360.0;
    }
    return 1 + static_cast<int>(a * count / 360.0);
}

const gui::Font& TextFont() { return widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG_BOLD); }
const gui::Font& RowFont() { return widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG); }
const gui::Font& StatusFont() { return widgets::GetGuiMetrics().Font(widgets::GUI_FONT_SMALL); }
gui::COLORREF TextColour() { return widgets::GetGdiResourceSet().textColour; }

// The brushes of the value fields and the static texts (white ground, pale yellow when focused).
const gui::Brush& NormalBrush()
{
    // The rows and texts are given the address of this brush, so it must outlive them; a static
    // local keeps the address valid for the rest of the program.
    static const gui::Brush brush = gui::Brush::Solid(gui::Rgb(255, 255, 255));
    return brush;
}
const gui::Brush& FocusBrush()
{
    static const gui::Brush brush = gui::Brush::Solid(gui::Rgb(255, 255, 160));
    return brush;
}

void CreateRow(widgets::Display3& row, widgets::RowGroup* group, gui::Window* parent, const gui::Font& valueFont,
               const gui::Font& captionFont)
{
    // The group passed in decides which LayoutChain call covers the row: columns and header put
    // their rows into the same groups, so both are laid out together.
    row.Create(group, parent, &valueFont, &captionFont, TextColour(), &FocusBrush(), &NormalBrush(), L"");
}

void CreateText(widgets::MyStaticDisplay& text, gui::Window* parent, const gui::Font& font,
                std::uint32_t style = gui::SS_LEFTNOWORDWRAP)
{
    text.Create(L"", parent, &font, TextColour(), &NormalBrush(), 0, 0, 0, 0, style, false);
}

void SetValueColour(widgets::Display3& row, gui::COLORREF colour)
{
    // The brushes are passed again unchanged, as SetColours takes the three together; the
    // invalidation gets the new text colour onto the screen.
    row.ValueField().SetColours(colour, &FocusBrush(), &NormalBrush());
    row.ValueField().Invalidate();
}

}  // namespace

// ---- the plane column ---------------------------------------------------------------------------

BalancerPlanePanel::BalancerPlanePanel() = default;

BalancerPlanePanel::~BalancerPlanePanel()
{
    // The pictures may still be playing. HidePictures checks that each one is live, so this also
    // works for a panel that was never created.
    HidePictures();
}

// Builds the controls of one column as children of the measuring window, without giving them a
// position; Place does that later. The window, the run set and the groups are used by pointer and
// must outlive the panel. Pictures and sliding rows start hidden until a view asks for them.
void BalancerPlanePanel::Create(BalancerMeasWnd* window, BalancerRunSet* runSet, int planeIndex,
                                widgets::RowGroup* runGroup, widgets::RowGroup* resultGroup)
{
    owner = window;
    state = runSet;
    plane = planeIndex;
    for (widgets::Display3& row : slidingRows) {
        CreateRow(row, runGroup, window, RowFont(), TextFont());
    }
    slidingVisible.fill(false);
    const int planes = state->GetPlaneCount();
    initialPicture.Create(window);
    correctionPicture.Create(window);
    initialPicture.Show(false);
    correctionPicture.Show(false);
    trialPictures.clear();
    for (int k = 0; k < planes; ++k) {
        // One trial picture per plane, since trial weight k belongs to plane k. They are held by
        // pointer, so activePicture stays valid however the vector stores its elements.
        trialPictures.push_back(std::make_unique<BalancerRotorPicture>());
        trialPictures.back()->Create(window);
        trialPictures.back()->Show(false);
    }
    result.Create(window, gui::Rect{}, gui::WS_CHILD);
    polar.Create(window, gui::Rect{}, gui::WS_CHILD);
    CreateText(runTitle, window, TextFont());
    for (widgets::Display3* row : {&amplitudeRow, &phaseRow, &speedRow, &dfaRow, &dfpRow, &initialRunRow, &effectRow}) {
        CreateRow(*row, runGroup, window, RowFont(), TextFont());
    }
    CreateText(resultTitle, window, TextFont());
    CreateText(trialNote, window, StatusFont());
    CreateText(correctionTitle, window, TextFont());
    for (widgets::Display3& row : resultRows) {
        CreateRow(row, resultGroup, window, RowFont(), TextFont());
    }
    // Set last: until then Place returns at once, so no half-built column is laid out.
    m_created = true;
}

// Computes positions only and shows nothing. Both views are laid out together although they
// overlap, because ShowRunView and ShowResultView hide the other one. The title positions come
// from the window, so the columns line up below the shared header.
void BalancerPlanePanel::Place(int left, int right, int height, int rowHeight, int runTitleTop, int resultTitleTop,
                               int maxResultWidth)
{
    if (!m_created) {
        return;
    }
    const int statusHeight = widgets::GetFontHeight(StatusFont());
    // Run view: the rows stacked upward from the bottom, two rows sharing each of the two lowest
    // lines (only one of each pair shows in a run).
    int bottom = height - 3;
    // The bottom returned here is ignored on purpose: the next row is placed from the same value
    // and so lands on the same line. The pair after it works alike.
    dfpRow.PlaceAbove(left, right, bottom, rowHeight);
    bottom = effectRow.PlaceAbove(left, right, bottom, rowHeight);
    dfaRow.PlaceAbove(left, right, bottom, rowHeight);
    bottom = initialRunRow.PlaceAbove(left, right, bottom, rowHeight);
    // Stacking runs upward, so the order is reversed: the speed goes in first and the amplitude
    // ends up highest. LayoutPictures depends on this when it takes the amplitude row's top as the
    // lower edge of the pictures.
    for (widgets::Display3* row : {&speedRow, &phaseRow, &amplitudeRow}) {
        bottom = row->PlaceAbove(left, right, bottom, rowHeight);
    }
    runTitle.PlaceBelow(left, right, runTitleTop, rowHeight);
    // The sliding rows start at the very top of the window, over the place of the trial weight
    // rows. RefreshRunView hides those in sliding-block mode, so the two do not collide.
    int top = 0;
    for (widgets::Display3& row : slidingRows) {
        top = row.PlaceBelow(left, right, top, rowHeight);
    }
    // Result view: the rows upward from the bottom, the first highest; above them whether the trial
    // weight stays (not in sliding-block mode), then the correction title.
    bottom = height - 3;
    for (int i = static_cast<int>(resultRows.size()) - 1; i >= 0; --i) {
        bottom = resultRows[static_cast<std::size_t>(i)].PlaceAbove(left, right, bottom, rowHeight);
    }
    if (!state->Project().IsSliding()) {
        bottom = trialNote.PlaceAbove(left, right, bottom, statusHeight);
    }
    bottom = correctionTitle.PlaceAbove(left, right, bottom, rowHeight);
    const int b = resultTitle.PlaceBelow(left, right, resultTitleTop, rowHeight);
    // The correction picture between the result title and the correction title.
    const int c = right - left;
    // The picture gets nine tenths of the free space, centred. With the title ending at 100 and
    // the correction title starting at 300, the free height is 200, the picture's height 180 and
    // its top 100 + 100 - 90 = 110, which leaves 10 pixels above and below. When there is no room,
    // an empty rectangle collapses the picture.
    const int freeHeight = std::max(0, bottom - b);
    int e = c - c / 10;
    if (maxResultWidth > 0) {
        e = std::min(e, maxResultWidth);
    }
    const int f = freeHeight - freeHeight / 10;
    const int x = (left + right) / 2 - e / 2;
    const int y = freeHeight / 2 + b - f / 2;
    result.Move(e > 0 && f > 0 ? gui::Rect{x, y, x + e, y + f} : gui::Rect{});
}

// Hides everything the run view can show, including rows that the current run does not use, so the
// caller need not know which were visible. Hiding the pictures also stops their animation and
// clears activePicture.
void BalancerPlanePanel::HideRunView()
{
    runTitle.Show(false);
    for (widgets::Display3* row : {&amplitudeRow, &phaseRow, &speedRow, &dfaRow, &dfpRow, &initialRunRow, &effectRow}) {
        row->Show(false);
    }
    for (widgets::Display3& row : slidingRows) {
        row.Show(false);
    }
    HidePictures();
}

void BalancerPlanePanel::HideResultView()
{
    resultTitle.Show(false);
    trialNote.Show(false);
    correctionTitle.Show(false);
    for (widgets::Display3& row : resultRows) {
        row.Show(false);
    }
    result.Show(false);
}

// Fills the column from the current run and then shows the parts that fit the run's kind: factors
// for a trial run, the effect where the project can give one, angles in sliding-block mode. Place
// must have run before, and the solo plane must be up to date.
void BalancerPlanePanel::ShowRunView()
{
    const ProjectBalancer& project = state->Project();
    const BalancerSettings& s = project.GetSettings();
    const int planes = project.GetPlaneCount();
    const int run = state->GetCurrentRun();
    const auto& b = texts::Balancer;
    // Comes before ShowActivePicture at the end, which asks the initial picture for its frame
    // count; the frames are built here.
    LayoutPictures();
    HideResultView();
    runTitle.SetText(planes > 1 ? b.Point + L" " + std::wstring(1, static_cast<wchar_t>(L'A' + plane)) : L"");
    const std::wstring angleUnit = AngleUnitText(s);
    const std::wstring amplitudeUnit = AmplitudeUnitLabel(s);
    // The present field text is handed back with the new caption and unit; the value itself
    // follows further down through SetValue.
    amplitudeRow.SetTexts(b.Ampl + L":", amplitudeRow.ValueField().Text(), amplitudeUnit);
    phaseRow.SetTexts(b.Phase + L":", phaseRow.ValueField().Text(), angleUnit);
    speedRow.SetTexts(b.Speed + L":", speedRow.ValueField().Text(), MeasWndUnitText(s.speedUnit));
    initialRunRow.SetTexts(b.InitialRunx + L":", L"", amplitudeUnit);
    effectRow.SetTexts(b.Effect + L":", L"", L"%");
    dfaRow.SetTexts(b.DFA, L"", L"");
    dfpRow.SetTexts(b.DFP, L"", angleUnit);
    polar.SetUnitText(amplitudeUnit);

    double a = NoValue(), p = NoValue(), sp = NoValue();
    state->GetRunValue(plane, a, p, sp);
    // The project's marks for the fields: amplitude, phase, speed, and one shared by both parts of
    // the dynamic factor. A marked field is drawn in the highlight colour, except that a missing
    // value keeps the normal one, so "-" is not coloured.
    const std::array<bool, 4> flags = project.GetInvalidFields(run, plane);
    const gui::COLORREF text = TextColour();
    const auto colour = [&](bool flag, double value) { return flag && Present(value) ? BalancerMeasWnd::HighlightColour() : text; };
    amplitudeRow.SetValue(MeasWndValueText(a));
    phaseRow.SetValue(PhaseText(p));
    speedRow.SetValue(MeasWndValueText(sp));
    SetValueColour(amplitudeRow, colour(flags[0], a));
    SetValueColour(phaseRow, colour(flags[1], p));
    SetValueColour(speedRow, colour(flags[2], sp));
    polar.SetCurrentVector(a, p);
    polar.SetRunData(state->GetReadingTrace(plane));

    // The sliding blocks of the run: the stored angles, the no-value text for the blocks still
    // to type, nothing beyond the settings' count.
    const bool sliding = project.IsSliding();
    const std::vector<double> angles = state->GetPlaneValueList(plane);
    const int blocks = static_cast<int>(ProjectBalancer::SlidingBlocksOf(s));
    slidingVisible.fill(true);
    // With 3 blocks set and 2 angles stored, rows 1 and 2 show the angles, row 3 shows "-" and row
    // 4 is hidden. The stored angles decide before the settings' count does.
    for (int i = 0; i < SLIDING_ROWS; ++i) {
        widgets::Display3& row = slidingRows[static_cast<std::size_t>(i)];
        const std::wstring label = b.SlidingBlock + L" " + std::to_wstring(i + 1) + L":";
        if (i < static_cast<int>(angles.size())) {
            row.SetTexts(label, PhaseText(angles[static_cast<std::size_t>(i)]), angleUnit);
        } else if (sliding && i < blocks) {
            row.SetTexts(label, MEAS_WND_NO_VALUE_TEXT, angleUnit);
        } else {
            slidingVisible[static_cast<std::size_t>(i)] = false;
        }
    }

    // The dynamic factors of a trial run at this point, in the amplitude unit.
    m_factorsShown = project.IsTrialRun(run);
    if (m_factorsShown) {
        // Trial run r carries trial weight r - 1, counted from 0. With several planes the captions
        // name trial and point from 1: the first trial at the second point reads "12" after the
        // factor's name.
        const int t = run - 1;
        double fa = NoValue(), fp = NoValue();
        // The result need not be tested: on failure both numbers are no value, and the rows print
        // "-" in the normal colour.
        BalancerInfluenceToUnits(project, t, plane, fa, fp);
        if (planes >= 2) {
            dfaRow.SetCaption(b.DFA + std::to_wstring(t + 1) + std::to_wstring(plane + 1) + L":");
            dfpRow.SetCaption(b.DFP + std::to_wstring(t + 1) + std::to_wstring(plane + 1) + L":");
        }
        dfaRow.SetValue(MeasWndValueText(fa));
        dfpRow.SetValue(PhaseText(fp));
        SetValueColour(dfaRow, colour(flags[3], fa));
        SetValueColour(dfpRow, colour(flags[3], fp));
    }

    // The effect of a correction run against the initial run.
    const double effect = project.GetImprovementPercent(run, plane);
    m_effectShown = Present(effect);
    if (m_effectShown) {
        double a0 = NoValue(), p0 = NoValue(), s0 = NoValue();
        project.GetRunValue(0, plane, a0, p0, s0);
        initialRunRow.SetValue(MeasWndValueText(a0));
        effectRow.SetValue(MeasWndValueText(effect, true));
    }

    runTitle.Show(true);
    for (widgets::Display3* row : {&amplitudeRow, &phaseRow, &speedRow}) {
        row->Show(true);
    }
    initialRunRow.Show(m_effectShown);
    effectRow.Show(m_effectShown);
    dfaRow.Show(m_factorsShown);
    dfpRow.Show(m_factorsShown);
    for (int i = 0; i < SLIDING_ROWS; ++i) {
        // Outside sliding-block mode the rows stay hidden even if angles are stored for the run.
        slidingRows[static_cast<std::size_t>(i)].Show(sliding && slidingVisible[static_cast<std::size_t>(i)]);
    }
    ShowActivePicture();
    // A negative solo plane means that no plane is singled out and the column is enabled;
    // otherwise the column of the other plane is disabled.
    const int measured = state->GetSoloPlane();
    Enable(measured < 0 || measured == plane);
}

// Fills the column with the correction computed from the current run. The run view goes first,
// which stops the rotor animation. If no correction can be computed, the four rows stay visible
// but empty.
void BalancerPlanePanel::ShowResultView()
{
    const ProjectBalancer& project = state->Project();
    const int planes = project.GetPlaneCount();
    const int run = state->GetCurrentRun();
    const auto& b = texts::Balancer;
    HideRunView();
    resultTitle.SetText(planes > 1 ? b.Plane + L" " + std::to_wstring(plane + 1) : L"");
    const bool sliding = project.IsSliding();
    if (project.IsTrialRun(run) && project.IsTrialWeightDefined(plane)) {
        trialNote.SetText(sliding ? L"" : project.IsTrialWeightKept(plane) ? b.WithTrial : b.WithoutTrial);
    }
    // Corrections are counted from 1, starting at the last trial run. With two planes, run 2 gives
    // 2 - 2 + 1 = 1 and run 3 gives correction 2; with one plane, run 1 already gives correction
    // 1.
    correctionTitle.SetText(project.HasCorrection(run) ? b.CorrectionWeightx + L" " + std::to_wstring(run - planes + 1)
                                                        : L"");
    BalancerCorrection correction;
    int rotation = 0;
    if (state->ComputeCorrection(plane, correction, rotation)) {
        ShowResultRows(correction, rotation);
    } else {
        // Rows and picture keep their content between refreshes, so they are emptied here;
        // otherwise the correction of an earlier run would remain on the screen.
        for (widgets::Display3& row : resultRows) {
            row.SetTexts(L"", L"", L"");
        }
        result.Clear();
    }
    // The run view may have disabled this column for a solo measurement; results are shown enabled
    // for both planes.
    Enable(true);
    resultTitle.Show(true);
    trialNote.Show(!sliding);
    correctionTitle.Show(true);
    for (widgets::Display3& row : resultRows) {
        row.Show(true);
    }
    result.Show(true);
}

// The four rows and the picture of the plane's correction, by its kind.
void BalancerPlanePanel::ShowResultRows(const BalancerCorrection& c, int rotation)
{
    const ProjectBalancer& project = state->Project();
    const BalancerSettings& s = project.GetSettings();
    const auto& b = texts::Balancer;
    const std::wstring m = MeasWndUnitText(s.trialMassUnit);
    const std::wstring a = AngleUnitText(s);
    const bool f = ProjectBalancer::AngleConventionOf(s);
    // The trial weight's angle is drawn next to the correction. Without a stored angle the picture
    // gets 0, so it does not have to deal with a missing number.
    double trialAngle = project.GetTrialWeightAngle(plane);
    if (!Present(trialAngle)) {
        trialAngle = 0.0;
    }
    // The rows get their range through PhaseText, but the picture takes plain numbers, so its
    // angles are brought into the user's range here. A missing angle passes through unchanged.
    const auto toRange = [](double angle) { return Present(angle) ? globals.PhaseToRange(angle) : angle; };
    switch (c.kind) {
        case BalancerCorrection::KIND_SLIDING:
            for (int i = 0; i < SLIDING_ROWS; ++i) {
                widgets::Display3& row = resultRows[static_cast<std::size_t>(i)];
                // Rows beyond the computed blocks are emptied, as they may still hold texts of
                // another run. The picture receives the whole list of angles, not just those with
                // a row.
                if (i < static_cast<int>(c.blockAngles.size())) {
                    row.SetTexts(b.SlidingBlock + L" " + std::to_wstring(i + 1) + L":",
                                 PhaseText(c.blockAngles[static_cast<std::size_t>(i)]), a);
                } else {
                    row.SetTexts(L"", L"", L"");
                }
            }
            result.ShowSlidingBlocks(c.blockAngles, rotation, f);
            break;
        case BalancerCorrection::KIND_COMPONENTS:
            // The two masses and their components alternate, so each mass stands directly above
            // the place it belongs to. The kind with two free positions below keeps the same
            // order.
            resultRows[0].SetTexts(texts::Common.Mass + L" 1:", MeasWndValueText(c.mass1), m);
            resultRows[1].SetTexts(b.Component + L" 1:", IntToText(c.component1), a);
            resultRows[2].SetTexts(texts::Common.Mass + L" 2:", MeasWndValueText(c.mass2), m);
            resultRows[3].SetTexts(b.Component + L" 2:", IntToText(c.component2), a);
            result.ShowComponents(MeasWndComponentCount(s, plane), c.component1, c.component2, rotation, f, toRange(trialAngle));
            break;
        case BalancerCorrection::KIND_POSITIONS:
            resultRows[0].SetTexts(texts::Common.Mass + L" 1:", MeasWndValueText(c.mass1), m);
            resultRows[1].SetTexts(b.Angle + L" 1:", PhaseText(c.position1), a);
            resultRows[2].SetTexts(texts::Common.Mass + L" 2:", MeasWndValueText(c.mass2), m);
            resultRows[3].SetTexts(b.Angle + L" 2:", PhaseText(c.position2), a);
            result.ShowSplitWeight(toRange(c.position1), toRange(c.position2), rotation, f, toRange(trialAngle));
            break;
        default: {
            resultRows[0].SetTexts(texts::Common.Mass + L":", MeasWndValueText(c.mass), m);
            resultRows[1].SetTexts(b.Angle + L":", PhaseText(c.angle), a);
            // A single weight needs three rows at most; the fourth is emptied in case a correction
            // of another kind used it before.
            resultRows[3].SetTexts(L"", L"", L"");
            // The arc from the zero mark along the correction radius (kept in mm), drawn in the
            // picture when the weight sits 10° or more away from the mark.
            const double radius = plane == 1 && s.correctionRadius2 != 0.0 ? s.correctionRadius2 : s.correctionRadius1;
            bool showArc = false;
            double length = NoValue();
            if (radius > 0 && Present(c.angle) &&
                ConvertValueTo(BalancerArcLength(c.angle, radius), &length, s.lengthUnit, UNIT_MM) && Present(length)) {
                resultRows[2].SetTexts(b.Arc + L":", FormatValue(length), MeasWndUnitText(s.lengthUnit));
                // The size of the angle counts, not its sign: -15° draws the arc just as 15° does.
                // For a smaller angle the length is still listed in the row.
                showArc = std::fabs(c.angle) >= 10.0;
            } else {
                resultRows[2].SetTexts(L"", L"", L"");
            }
            result.ShowSingleWeight(toRange(c.angle), rotation, f, toRange(trialAngle), showArc);
            break;
        }
    }
}

// The run view's pictures between the column title and the amplitude row: the rotor picture left
// of the centre and the polar graph at its size right of it; pictures wider than half the column
// stand centred without the graph; without pictures the graph takes a centred square.
void BalancerPlanePanel::LayoutPictures()
{
    const BalancerSettings& s = state->Project().GetSettings();
    const int y0 = runTitle.GetBottom();
    const int d = amplitudeRow.Top() - y0;
    const int a = amplitudeRow.Left();
    const int b = amplitudeRow.Right();
    // There is no room between title and amplitude row, or the column has no width yet, as before
    // the first layout. The graph is collapsed and no frames are built.
    if (d <= 0 || b <= a) {
        polar.Move({});
        return;
    }
    const bool rotating = ProjectBalancer::RotationOf(s) != ROTATION_UNDEFINED;
    // All rotor pictures are built for the same height and later put at one position taken from
    // the initial picture's frame, so changing from run to run exchanges the picture in place.
    initialPicture.Build(d, true, s, false, plane, -1, rotating, true);
    correctionPicture.Build(d, true, s, false, plane, -1, rotating, false);
    const gui::Size frame = initialPicture.Size();
    // A set without frames at this height counts as no picture set.
    const bool noPictures = initialPicture.NoPictureSet() || frame.cx <= 0;
    const bool narrow = noPictures || frame.cx < (b - a) / 2;
    const int e = (a + b) / 2;
    if (!noPictures) {
        for (int k = 0; k < static_cast<int>(trialPictures.size()); ++k) {
            trialPictures[static_cast<std::size_t>(k)]->Build(d, false, s, false, plane, k, rotating, false);
        }
        const int x = narrow ? e - frame.cx - 1 : e - frame.cx / 2;
        const int y = y0 + d / 2 - frame.cy / 2;
        initialPicture.MoveTo(x, y);
        correctionPicture.MoveTo(x, y);
        for (auto& picture : trialPictures) {
            picture->MoveTo(x, y);
        }
        if (narrow) {
            // The extra pixel for an odd column width keeps the outer margins equal. In a column
            // from 0 to 401 with a frame of 150, the centre is 200, the picture spans 49 to 199
            // and the graph 202 to 352, leaving 49 pixels on either side.
            const int left = e + 1 + ((b - a) % 2 != 0 ? 1 : 0);
            polar.Move({left, y, left + frame.cx, y + frame.cy});
        } else {
            polar.Move({});
        }
    } else {
        // The side follows the free height less 5 pixels above and below, limited to 1000. With
        // 310 pixels free from 100 on, the side is 300 and the graph reaches from 105 to 405.
        const int side = std::min(d - 10, 1000);
        const int cy = y0 + d / 2;
        polar.Move(side > 0 ? gui::Rect{e - side / 2, cy - side / 2, e - side / 2 + side, cy - side / 2 + side}
                            : gui::Rect{});
    }
}

// May be called at any time, also before Create and again during destruction, because controls
// that are not live are passed over. Clearing activePicture tells StopPictures that nothing is
// playing in this column.
void BalancerPlanePanel::HidePictures()
{
    for (BalancerRotorPicture* picture : {&initialPicture, &correctionPicture}) {
        if (picture->IsLive()) {
            picture->Stop();
            picture->Show(false);
        }
    }
    for (auto& picture : trialPictures) {
        if (picture->IsLive()) {
            picture->Stop();
            picture->Show(false);
        }
    }
    if (polar.IsLive()) {
        polar.Show(false);
    }
    activePicture = nullptr;
}

void BalancerPlanePanel::ShowActivePicture()
{
    // Everything is hidden first, so that at most one rotor picture of the column plays. The polar
    // graph is shown again at once, since it is wanted with or without a picture set.
    HidePictures();
    polar.Show(true);
    polar.Invalidate();
    if (initialPicture.NoPictureSet() || initialPicture.FrameCount() == 0) {
        return;
    }
    const ProjectBalancer& project = state->Project();
    const int run = state->GetCurrentRun();
    const int measured = state->GetSoloPlane();
    // The initial picture stands for run 0, and also, disabled, for a column that is not being
    // measured in a solo run. A measured column takes the picture of its trial run or, for later
    // runs, the correction picture.
    BalancerRotorPicture* picture = &initialPicture;
    bool enabled = false;
    if (measured < 0 || measured == plane) {
        enabled = true;
        const int k = project.IsTrialRun(run) ? run - 1 : -1;
        if (k >= 0 && k < static_cast<int>(trialPictures.size())) {
            picture = trialPictures[static_cast<std::size_t>(k)].get();
        } else if (run > 0) {
            picture = &correctionPicture;
        }
    }
    picture->Enable(enabled);
    activePicture = picture;
    picture->Show(true);
    picture->Play(project.GetSettings(), PICTURE_INTERVAL_MS);
}

// Switches texts and rows of both views together, whichever is visible, so no control keeps an old
// state when the view changes. The pictures are not covered: ShowActivePicture enables or disables
// the rotor picture itself.
void BalancerPlanePanel::Enable(bool on)
{
    for (widgets::MyStaticDisplay* text : {&runTitle, &resultTitle, &trialNote, &correctionTitle}) {
        text->Enable(on);
    }
    for (widgets::Display3* row : {&amplitudeRow, &phaseRow, &speedRow, &dfaRow, &dfpRow, &initialRunRow, &effectRow}) {
        row->Enable(on);
    }
    for (widgets::Display3& row : slidingRows) {
        row.Enable(on);
    }
    for (widgets::Display3& row : resultRows) {
        row.Enable(on);
    }
}

// ---- the window ---------------------------------------------------------------------------------

gui::COLORREF BalancerMeasWnd::HighlightColour() { return gui::Rgb(0, 0, 255); }
// The good and bad colours are entries 0 and 2 of the GUI metrics' condition colours, so they
// follow that palette and are not fixed here.
gui::COLORREF BalancerMeasWnd::GoodColour() { return widgets::GetGuiMetrics().colours.condition[0]; }
gui::COLORREF BalancerMeasWnd::BadColour() { return widgets::GetGuiMetrics().colours.condition[2]; }

// A value exactly at the limit is still good: 2.5 against 2.5 is drawn as good, 2.6 as bad.
// Without a value or a limit there is nothing to judge and the given text colour stays. Both
// numbers must be in the same unit.
gui::COLORREF BalancerMeasWnd::LimitColour(double value, double permissible, gui::COLORREF textColour)
{
    if (!Present(value) || !Present(permissible)) {
        return textColour;
    }
    return value > permissible ? BadColour() : GoodColour();
}

BalancerMeasWnd::BalancerMeasWnd(BalancerRunSet* state)
    : m_state(state),
      m_focusBrush(gui::Brush::Solid(gui::Rgb(255, 255, 160))),
      m_normalBrush(gui::Brush::Solid(gui::Rgb(255, 255, 255)))
{
}

BalancerMeasWnd::~BalancerMeasWnd()
{
    // The animations are stopped while the picture windows still exist; then the window goes, and
    // the panels are freed after it as members.
    for (auto& panel : m_panels) {
        panel->HidePictures();
    }
    if (IsLive()) {
        DestroyWindow();
    }
}

bool BalancerMeasWnd::Create(gui::Window* parent, const gui::Rect& rect, int viewMode)
{
    // Stored before the window is created, because creation can already lead to OnSize, whose
    // refresh chooses the view by this mode. Any mode other than 1 means the run view.
    m_viewMode = viewMode == 1 ? 1 : 0;
    return gui::Window::Create(parent, rect,
                               gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS | gui::WS_CLIPCHILDREN);
}

int BalancerMeasWnd::OnCreate()
{
    // The small rows with the recommended weight and the maxima share a line with the mass,
    // unbalance and quality rows. They have groups of their own, chained to the main groups and
    // anchored at the rows beside them, so LayoutChain can treat them together.
    m_runGroup.Chain(&m_runGroup2);
    m_runGroup2.Anchor({&m_massRow, &m_positionRow});
    m_resultGroup.Chain(&m_resultGroup2);
    m_resultGroup2.Anchor({&m_unbalanceRow, &m_qualityRow});
    m_state->UpdateSoloPlane();
    const int planes = m_state->GetPlaneCount();
    // The number of columns is fixed here from the run set's plane count; the later loops go by
    // the panels, not by the count.
    m_panels.clear();
    for (int i = 0; i < planes; ++i) {
        m_panels.push_back(std::make_unique<BalancerPlanePanel>());
        m_panels.back()->Create(this, m_state, i, &m_runGroup, &m_resultGroup);
    }
    CreateText(m_statusText, this, StatusFont(), gui::SS_RIGHT);
    CreateText(m_headingText, this, TextFont());
    CreateRow(m_massRow, &m_runGroup, this, RowFont(), TextFont());
    CreateRow(m_recommendedRow, &m_runGroup2, this, StatusFont(), StatusFont());
    CreateRow(m_positionRow, &m_runGroup, this, RowFont(), TextFont());
    CreateRow(m_unbalanceRow, &m_resultGroup, this, RowFont(), TextFont());
    CreateRow(m_unbalanceMaxRow, &m_resultGroup2, this, StatusFont(), StatusFont());
    CreateRow(m_qualityRow, &m_resultGroup, this, RowFont(), TextFont());
    CreateRow(m_qualityMaxRow, &m_resultGroup2, this, StatusFont(), StatusFont());
    for (widgets::Display3* row : {&m_recommendedRow, &m_unbalanceMaxRow, &m_qualityMaxRow}) {
        row->SetSixDigitMinimum(false);
    }
    // Hidden until the first refresh, which knows whether the trial rows, the result rows or
    // neither belong on the screen.
    for (widgets::Display3* row : {&m_massRow, &m_recommendedRow, &m_positionRow, &m_unbalanceRow, &m_unbalanceMaxRow,
                                   &m_qualityRow, &m_qualityMaxRow}) {
        row->Show(false);
    }
    return 0;
}

void BalancerMeasWnd::OnSize(int cx, int cy)
{
    // A size without area, as when the window is collapsed, is ignored; the layout of the last
    // real size stays in place.
    if (cx > 0 && cy > 0) {
        Place();
        Refresh();
    }
}

// Lays out the header from the top down and hands the columns the heights at which their titles
// begin. The row height follows the present font, which is why Refresh calls this again even when
// the window's size has not changed.
void BalancerMeasWnd::Place()
{
    const gui::Rect client = ClientRect();
    const int w = client.Width();
    const int h = client.Height();
    if (w <= 0 || h <= 0 || m_panels.empty()) {
        return;
    }
    m_rowHeight = widgets::GetFontHeight(RowFont());
    const int s = widgets::GetFontHeight(StatusFont());
    const int c = w / static_cast<int>(m_panels.size());
    // The status text takes the right third and the heading the rest: with a width of 900 the
    // heading ends at 597, where the status text begins.
    m_statusText.PlaceBelow(w - 3 - w / 3, w - 3, 3, s);
    const int headingBottom = m_headingText.PlaceBelow(3, w - 3 - w / 3, 3, m_rowHeight);
    // The row's bottom is not used, because the mass row goes on the same line. The two "max" rows
    // below are placed in the same way.
    m_recommendedRow.PlaceBelow(3, w - 3, headingBottom, m_rowHeight);
    const int massBottom = m_massRow.PlaceBelow(3, w - 3, headingBottom, m_rowHeight);
    const int positionBottom = m_positionRow.PlaceBelow(3, w - 3, massBottom, m_rowHeight);
    // The result header starts at the top again, over the trial weight header; ShowHeader is
    // called with at most one of the two switched on.
    m_unbalanceMaxRow.PlaceBelow(3, w - 3, 3, m_rowHeight);
    const int unbalanceBottom = m_unbalanceRow.PlaceBelow(3, w - 3, 3, m_rowHeight);
    m_qualityMaxRow.PlaceBelow(3, w - 3, unbalanceBottom, m_rowHeight);
    const int qualityBottom = m_qualityRow.PlaceBelow(3, w - 3, unbalanceBottom, m_rowHeight);
    const int workWidth = widgets::GetGuiMetrics().contentArea.Width();
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        const int left = static_cast<int>(i) * c;
        // Columns are divided by a gap of 6 pixels: a width of 1000 with two planes gives 0 to 494
        // and 500 to 994. The titles start one row below the header. The result picture may be at
        // most half the content area wide; 0 means no such limit.
        m_panels[i]->Place(left, left + c - 6, h, m_rowHeight, positionBottom + m_rowHeight, qualityBottom + m_rowHeight,
                           workWidth > 0 ? workWidth / 2 : 0);
    }
    // Comes last, since the groups contain rows of the header as well as of the columns, and those
    // must have their places first.
    m_runGroup.LayoutChain();
    m_resultGroup.LayoutChain();
}

void BalancerMeasWnd::OnPaint(gui::PaintDc& dc)
{
    dc.FillSolid(ClientRect(), gui::Rgb(255, 255, 255));
}

// Only remembers the mode; the screen changes with the next Refresh.
void BalancerMeasWnd::SetViewMode(int mode) { m_viewMode = mode == 1 ? 1 : 0; }

void BalancerMeasWnd::ShowHeader(bool trialRows, bool resultRows)
{
    m_headingText.Show(trialRows);
    for (widgets::Display3* row : {&m_massRow, &m_recommendedRow, &m_positionRow}) {
        row->Show(trialRows);
    }
    for (widgets::Display3* row : {&m_unbalanceRow, &m_unbalanceMaxRow, &m_qualityRow, &m_qualityMaxRow}) {
        row->Show(resultRows);
    }
}

void BalancerMeasWnd::Refresh()
{
    if (!IsLive()) {
        return;
    }
    // Must precede the view's own refresh: LayoutPictures measures the space between rows that
    // have been placed here.
    Place();
    if (m_viewMode == 1) {
        RefreshResultView();
    } else {
        RefreshRunView();
    }
    Invalidate();
}

void BalancerMeasWnd::RefreshRunView()
{
    const ProjectBalancer& project = m_state->Project();
    const BalancerSettings& s = project.GetSettings();
    const int run = m_state->GetCurrentRun();
    // Updated before the columns are filled, because they read the solo plane to decide which of
    // them is enabled and which picture plays.
    m_state->UpdateSoloPlane();
    m_statusText.SetText(L"");
    for (auto& panel : m_panels) {
        panel->ShowRunView();
    }
    const int k = project.IsTrialRun(run) ? run - 1 : -1;
    if (k >= 0) {
        m_headingText.SetText(project.GetPlaneCount() == 1 ? texts::Balancer.TrialWeight
                                                           : TrialWeightInPlaneText(k + 1));
        int trialIndex = 0;
        int plane = 0;
        double mass = NoValue();
        double angle = NoValue();
        m_state->GetTrialWeight(k, trialIndex, plane, mass, angle);
        // A mass of zero counts as no weight yet, and then the position shows "-" as well. A
        // weight with a missing angle is taken to sit at 0°.
        const bool hasWeight = Present(mass) && mass > 0.0;
        if (!Present(angle)) {
            angle = 0.0;
        }
        m_massRow.SetTexts(texts::Common.Mass + L":", hasWeight ? FormatValue(mass) : MEAS_WND_NO_VALUE_TEXT,
                           MeasWndUnitText(s.trialMassUnit));
        m_recommendedRow.SetTexts(L"    " + texts::Balancer.RecommendedTrial + L":",
                                  MeasWndValueText(m_state->GetRecommendedTrialWeight()), MeasWndUnitText(s.trialMassUnit));
        // On a rotor with components the position is shown as a component number without a unit.
        // ApplyTrialWeight makes the same choice by the same count, so the field is read back the
        // way it was written.
        if (const int components = MeasWndComponentCount(s, k); components > 0) {
            m_positionRow.SetTexts(texts::Balancer.Component + L":",
                                   hasWeight ? IntToText(ComponentOfAngle(angle, components)) : MEAS_WND_NO_VALUE_TEXT, L"");
        } else {
            m_positionRow.SetTexts(texts::Balancer.Angle + L":", hasWeight ? PhaseText(angle) : MEAS_WND_NO_VALUE_TEXT,
                                   AngleUnitText(s));
        }
    }
    // In sliding-block mode there is no separate trial weight to enter, and the sliding rows need
    // this space.
    ShowHeader(k >= 0 && !project.IsSliding(), false);
    Rescale();
}

void BalancerMeasWnd::RefreshResultView()
{
    const ProjectBalancer& project = m_state->Project();
    const BalancerSettings& s = project.GetSettings();
    const int run = m_state->GetCurrentRun();
    m_state->UpdateSoloPlane();
    m_statusText.SetText(L"");
    for (auto& panel : m_panels) {
        panel->ShowResultView();
    }
    const std::wstring u = MeasWndUnitText(s.unbalanceUnit);
    // The unbalance and the balance quality of the rotor, the unbalance kept in g·m.
    double quality = NoValue();
    double unbalance = NoValue();
    project.GetResidualUnbalance(run, quality, unbalance);
    double permissible = project.GetPermissibleUnbalance(run, 0);
    // If the conversion fails, the number becomes no value, so it is printed as "-" and not as a
    // figure in the wrong unit. Converting both keeps the colour comparison below in one unit.
    for (double* value : {&unbalance, &permissible}) {
        double converted = NoValue();
        *value = Present(*value) && ConvertValueTo(*value, &converted, s.unbalanceUnit, UNIT_GM) ? converted : NoValue();
    }
    // A grade of 0 or less means that none is set: the limit prints as "-" and the quality keeps
    // the normal text colour.
    const double permissibleQuality = s.qualityGrade > 0 ? s.qualityGrade : NoValue();
    // In a trial run no correction has been applied yet, so the figures are labelled as the
    // initial ones; otherwise they are what remains.
    const bool initial = project.IsTrialRun(run);
    const auto& b = texts::Balancer;
    m_unbalanceRow.SetTexts((initial ? b.InitUnbalance : b.ResUnbalance) + L":", MeasWndValueText(unbalance), u);
    m_unbalanceMaxRow.SetTexts(L"    max:", MeasWndValueText(permissible), u);
    m_qualityRow.SetTexts((initial ? b.InitQuality : b.ResQuality) + L":", MeasWndValueText(quality), L"");
    m_qualityMaxRow.SetTexts(L"    max:", MeasWndValueText(permissibleQuality), L"");
    SetValueColour(m_unbalanceRow, LimitColour(unbalance, permissible, TextColour()));
    SetValueColour(m_qualityRow, LimitColour(quality, permissibleQuality, TextColour()));
    ShowHeader(false, true);
}

// One scale serves the graphs of every plane, so that equal lengths mean equal amplitudes. It
// covers the stored amplitudes and the traces of the readings; without any amplitude the scale is
// made from 0.
void BalancerMeasWnd::Rescale()
{
    const double stored = m_state->Project().GetMaxAmplitudeAll();
    const double readings = m_state->GetLargestTraceAmplitude();
    double m = 0.0;
    for (const double v : {stored, readings}) {
        if (Present(v) && v > m) {
            m = v;
        }
    }
    m_polarScale = BalancerPolarScale(m);
    for (auto& panel : m_panels) {
        panel->polar.SetScale(m_polarScale);
        panel->polar.Invalidate();
    }
}

// Called while measuring: takes over new readings without a full refresh, so pictures keep playing
// and the layout is untouched. It does nothing in the result view.
void BalancerMeasWnd::UpdateLive()
{
    if (m_viewMode != 0) {
        return;
    }
    BlockStatusCollector collector;
    std::int32_t done = 0;
    std::int32_t wanted = 0;
    bool any = false;
    double largest = 0.0;
    for (int p = 0; p < static_cast<int>(m_panels.size()); ++p) {
        double amplitude = NoValue();
        double phase = NoValue();
        double speed = NoValue();
        // No new reading for this plane: its fields keep what they show, while the other planes
        // are still asked.
        if (!m_state->TakeReading(p, amplitude, phase, speed, &collector, done, wanted)) {
            continue;
        }
        any = true;
        BalancerPlanePanel& panel = *m_panels[static_cast<std::size_t>(p)];
        panel.amplitudeRow.SetValue(MeasWndValueText(amplitude));
        panel.phaseRow.SetValue(PhaseText(phase));
        panel.speedRow.SetValue(MeasWndValueText(speed));
        panel.polar.SetCurrentVector(amplitude, phase);
        panel.polar.SetRunData(m_state->GetReadingTrace(p));
        largest = std::max(largest, panel.polar.GetMaxAmplitude());
    }
    // Without a new reading the scale and the status text stay as they are, so a message does not
    // vanish between two readings.
    if (!any) {
        return;
    }
    // The scale grows during a run; it shrinks only at the next refresh.
    if (largest > 0) {
        m_polarScale = std::max(m_polarScale, BalancerPolarScale(largest));
    }
    for (auto& panel : m_panels) {
        panel->polar.SetScale(m_polarScale);
        panel->polar.Invalidate();
    }
    // A problem takes precedence over the progress. Otherwise the progress appears as "3 / 8", and
    // only when more than one block is wanted and one at least is done; in other cases the text is
    // empty.
    if (collector.Combined() != 0 || m_state->HasStatusError()) {
        m_statusText.SetColours(BadColour(), &NormalBrush());
        m_statusText.SetText(m_state->GetStatusText());
    } else if (wanted > 1 && done != 0) {
        m_statusText.SetColours(TextColour(), &NormalBrush());
        m_statusText.SetText(std::to_wstring(done) + L" / " + std::to_wstring(wanted));
    } else {
        m_statusText.SetText(L"");
    }
    m_statusText.Show(true);
}

// Steps through the views in order: the run's values, its correction if there is one, then the
// values of the next run. False at the end, with view and screen left unchanged.
bool BalancerMeasWnd::NextView()
{
    const ProjectBalancer& project = m_state->Project();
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
        // Going back over a run boundary lands on the last view of the earlier run, its correction
        // if it has one, so the steps mirror NextView.
        m_viewMode = m_state->Project().HasCorrection(m_state->GetCurrentRun()) ? 1 : 0;
    } else {
        return false;
    }
    Refresh();
    return true;
}

void BalancerMeasWnd::SelectSecondPlane()
{
    // Acts only when the first plane is the solo plane; a measurement without a solo plane is not
    // changed into one. The columns are filled directly, so the header and the polar scale stay as
    // they are.
    if (m_viewMode == 0 && m_state->GetSoloPlane() == 0) {
        m_state->SetSoloPlane(1);
        for (auto& panel : m_panels) {
            panel->ShowRunView();
        }
    }
}

void BalancerMeasWnd::SelectFirstPlane()
{
    // The counterpart of SelectSecondPlane: it needs the second plane as solo plane and switches
    // back.
    if (m_viewMode == 0 && m_state->GetSoloPlane() == 1) {
        m_state->SetSoloPlane(0);
        for (auto& panel : m_panels) {
            panel->ShowRunView();
        }
    }
}

void BalancerMeasWnd::StopPictures()
{
    for (auto& panel : m_panels) {
        // The picture stays visible and selected with its animation stopped; RestartPictures
        // chooses it anew and plays it. In the result view activePicture is null and there is
        // nothing to stop.
        if (panel->activePicture != nullptr) {
            panel->activePicture->Stop();
        }
    }
}

void BalancerMeasWnd::RestartPictures()
{
    if (m_viewMode != 0) {
        return;
    }
    for (auto& panel : m_panels) {
        panel->ShowActivePicture();
    }
}

int BalancerMeasWnd::TrialComponentCount() const
{
    const ProjectBalancer& project = m_state->Project();
    const int run = m_state->GetCurrentRun();
    // The trial run's own plane decides, so the count can differ between the two trial runs. 0
    // means that an angle is typed, or that the run is no trial run.
    return project.IsTrialRun(run) ? MeasWndComponentCount(project.GetSettings(), run - 1) : 0;
}

// Reads the trial weight's fields and stores them for the current trial run. Unreadable input
// returns false without a refresh, so the user's text stays in the fields; after an attempt to
// store, the refresh replaces it by what the run set holds.
bool BalancerMeasWnd::ApplyTrialWeight()
{
    const ProjectBalancer& project = m_state->Project();
    const int run = m_state->GetCurrentRun();
    if (!project.IsTrialRun(run)) {
        return false;
    }
    const double mass = ParseValue(m_massRow.ValueField().Text());
    double angle = 0.0;
    if (const int components = TrialComponentCount(); components > 0) {
        // The field holds the component number; its angle, brought into -180..180.
        const double number = ParseValue(m_positionRow.ValueField().Text());
        // With 8 components, number 4 gives 45 * 3 = 135° and number 7 gives 270°, which becomes
        // -90°. A number that is missing or not whole counts as 0°, unlike an unreadable angle
        // below, which refuses the input.
        angle = HasValue(number) && number == std::floor(number) ? NormalizeAngle180(360.0 / components * (number - 1.0))
                                                                 : 0.0;
    } else {
        angle = ParseAngle(m_positionRow.ValueField().Text());
    }
    if (!HasValue(mass) || !HasValue(angle)) {
        return false;
    }
    const int stored =
        m_state->SetTrialWeight(run - 1, static_cast<std::uint64_t>(GetLocalFileTime().ticks), mass, angle);
    Refresh();
    return stored == 0;
}

bool BalancerMeasWnd::ApplyRunValues()
{
    bool any = false;
    for (int p = 0; p < static_cast<int>(m_panels.size()); ++p) {
        BalancerPlanePanel& panel = *m_panels[static_cast<std::size_t>(p)];
        const double amplitude = ParseValue(panel.amplitudeRow.ValueField().Text());
        const double phase = ParseAngle(panel.phaseRow.ValueField().Text());
        const double speed = ParseValue(panel.speedRow.ValueField().Text());
        // A plane is stored only when all three of its values read; one that is incomplete is
        // passed over and does not hold back the others.
        if (HasValue(amplitude) && HasValue(phase) && HasValue(speed)) {
            // The call stands left of the "or", so it runs for each complete plane even after an
            // earlier one succeeded. Swapping the two sides would skip the second plane.
            any = m_state->StoreRunValue(p, static_cast<std::uint64_t>(GetLocalFileTime().ticks), true, amplitude,
                                         phase, speed) == 0 ||
                  any;
        }
    }
    // Must wait until the loop is over: a refresh rewrites the fields of all columns and would
    // wipe out values not yet read.
    Refresh();
    return any;
}

bool BalancerMeasWnd::ApplyInfluenceFactors(ApplyErrors* errors)
{
    const ProjectBalancer& project = m_state->Project();
    if (!project.IsTrialRun(m_state->GetCurrentRun())) {
        return false;
    }
    ApplyErrors local;
    // A caller that wants no details passes null; the local object then takes the reports, so the
    // code below needs no further tests.
    ApplyErrors& report = errors != nullptr ? *errors : local;
    // Every point's factor in the stored form first: when none of them reads, the run keeps
    // what it holds.
    std::vector<std::pair<double, double>> factors;
    bool any = false;
    for (int p = 0; p < static_cast<int>(m_panels.size()); ++p) {
        const BalancerPlanePanel& panel = *m_panels[static_cast<std::size_t>(p)];
        const double amplitude = ParseValue(panel.dfaRow.ValueField().Text());
        const double phase = ParseAngle(panel.dfpRow.ValueField().Text());
        double storedAmplitude = NoValue(), storedPhase = NoValue();
        if (BalancerInfluenceFromUnits(project, amplitude, phase, storedAmplitude, storedPhase)) {
            any = true;
        } else if (HasValue(amplitude) && HasValue(phase)) {
            report.refusedPlanes.push_back(p);  // typed, but not at a speed the project knows
        }
        // Planes without a readable factor are added too, as no value, so that the index in the
        // list stays the plane's number.
        factors.emplace_back(storedAmplitude, storedPhase);
    }
    if (!any) {
        // Nothing has been changed yet; the refresh puts the stored factors back into the fields
        // in place of the typed text.
        Refresh();
        return false;
    }
    // The run's own values go; the factors stand in for its measurement.
    m_state->ClearRun(false);
    m_state->DeleteFollowingRuns();
    bool stored = false;
    for (int p = 0; p < static_cast<int>(factors.size()); ++p) {
        const auto [amplitude, phase] = factors[static_cast<std::size_t>(p)];
        // Planes refused in the first loop hold no value and end here, so a plane cannot be
        // reported as refused twice.
        if (!HasValue(amplitude) || !HasValue(phase)) {
            continue;
        }
        const int code =
            m_state->SetInfluenceFactor(p, static_cast<std::uint64_t>(GetLocalFileTime().ticks), amplitude, phase);
        // A factor refused as a bad argument was not taken and is listed by plane. With any other
        // error code the factor still counts as stored; the first such code is kept as the file
        // error, for the caller to report.
        if (code == FileErrorCode::BadArg) {
            report.refusedPlanes.push_back(p);
            continue;
        }
        if (code != 0 && report.fileError == 0) {
            report.fileError = code;
        }
        stored = true;
    }
    Refresh();
    return stored;
}

bool BalancerMeasWnd::ApplySlidingBlocks(ApplyErrors* errors)
{
    const ProjectBalancer& project = m_state->Project();
    const int n = project.IsSliding() ? static_cast<int>(ProjectBalancer::SlidingBlocksOf(project.GetSettings())) : 0;
    bool any = false;
    for (int p = 0; p < static_cast<int>(m_panels.size()); ++p) {
        BalancerPlanePanel& panel = *m_panels[static_cast<std::size_t>(p)];
        std::vector<double> angles;
        for (int i = 0; i < std::min(n, SLIDING_ROWS); ++i) {
            // An unreadable field adds no value to the list and does not shorten it, so each angle
            // keeps the number of its block. Outside sliding-block mode the list is empty.
            angles.push_back(ParseAngle(panel.slidingRows[static_cast<std::size_t>(i)].ValueField().Text()));
        }
        const int code = m_state->SetPlaneValueList(p, angles);
        if (code != 0 && errors != nullptr && errors->fileError == 0) {
            errors->fileError = code;
        }
        // The code was fetched beforehand, so both planes are written whatever the first one
        // returned; one success is enough for true, and the first failure is kept in the errors.
        any = code == 0 || any;
    }
    Refresh();
    return any;
}
