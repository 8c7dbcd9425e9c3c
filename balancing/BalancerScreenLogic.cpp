/*
 * Turns the state of a balancing project into what the screen shows: run names, message lines,
 * trial-weight instructions, menu rows, and the consequences of a settings change. Each function
 * takes what it needs as arguments, reads the project through a const reference and hands back
 * plain data, so there is no required order of calls. Wording comes from the text catalogue, and
 * patterns taken from it are filled in through one formatting helper that survives a bad pattern.
 * The run functions share one numbering: run 0 is the initial run, then comes one trial run per
 * plane, then the correction runs.
 */
#include "balancing/BalancerScreenLogic.hpp"

#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "utils/Format.hpp"

#include <cstdio>

namespace k6120 {

namespace {

// The texts are format strings of the language files: a broken translation shows its raw text
// rather than ending the command.
template <class... A>
std::wstring SafeFormat(const std::wstring& format, const A&... args)
{
    try {
        return utils::Format(std::wstring_view(format), args...);
    } catch (const std::exception&) {
        // The fallback still contains its unfilled placeholders; the arguments are dropped.
        return format;
    }
}

// Expects exactly one bit. The low-effect bit 0x08 has no case of its own and is served by the
// default, as a combination of bits would be.
const std::wstring& FlagText(std::uint8_t bit)
{
    const auto& e = texts::BalancerError;
    switch (bit) {
    case 0x01: return e.UndefVals;
    case 0x02: return e.Speed;
    case 0x10: return e.SpeedError;
    case 0x04: return e.TrialNotDefined;
    case 0x20: return e.DynamicFactorError;
    case 0x40: return e.UnstableOrUndefPhase;
    case 0x80: return e.AmplitudeError;
    default: return e.TrialLowEffect;
    }
}

}  // namespace

std::wstring FormatBalancerRunName(int run, int planes)
{
    const auto& b = texts::Balancer;
    if (run <= 0) {
        return b.InitialRunx;
    }
    // With two planes, runs 1 and 2 are trial runs and run 3 becomes correction run 1 (3 - 2).
    // With one plane only run 1 gets here, so its name needs no number.
    if (run <= planes) {
        return planes == 1 ? b.TrialRunx : SafeFormat(L"%s %d", b.TrialRunx, run);
    }
    return SafeFormat(L"%s %d", b.CorrectionRunx, run - planes);
}

std::wstring FormatVectorChange(double percent)
{
    // 0.4 gives "0.40" and 12.3 gives "12"; small changes keep two decimals so that they don't all
    // round to 0 or 1.
    return SafeFormat(percent < 1.0 ? L"%.2f" : L"%.0f", percent);
}

bool AppendRunFlagTexts(const ProjectBalancer& project, int run, std::uint8_t bits, int plane,
                        std::vector<std::wstring>& lines, bool warningMode)
{
    if (bits == 0) {
        return true;
    }
    const bool twoPlanes = project.GetPlaneCount() == 2;
    // The table holds all eight bits of the byte, so a nonzero `bits` adds at least one entry
    // before false is returned. Entries already in `lines` are kept.
    for (const std::uint8_t bit : BALANCER_FLAG_ORDER) {
        if ((bits & bit) == 0) {
            continue;
        }
        std::wstring text = FlagText(bit);
        if (twoPlanes) {
            // `plane` counts from 0, so 0 becomes A and 1 becomes B.
            text = SafeFormat(L"%s %c: %s", texts::Balancer.Point, static_cast<wchar_t>(L'A' + plane), text);
        }
        // Runs after the point prefix was added, so the prefix stands only on the first line. The
        // extra lines stay in the same entry, separated by line breaks.
        if (bit == 0x08) {
            const double percent = project.GetTrialEffectPercent(run, plane);
            // The percentage may be undefined; it then shows as "-" instead of a formatted number.
            const std::wstring number = HasValue(percent) ? FormatVectorChange(percent) : std::wstring(L"-");
            text = warningMode ? SafeFormat(L"%s\n(%s = %s%%)", text, texts::BalancerError.AmplChangeVector, number)
                               : SafeFormat(L"%s\n(%s = %s%%)\n%s", text, texts::BalancerError.AmplChangeVector,
                                            number, texts::BalancerError.CannotContinue);
        }
        lines.push_back(text);
    }
    return false;
}

TrialInstruction BuildTrialInstruction(const ProjectBalancer& project, int run)
{
    TrialInstruction result;
    const std::vector<int> hints = project.GetTrialWeightHints(run);
    const bool onePlane = project.GetPlaneCount() == 1;
    const auto& d = texts::BalancerBasicDlg;
    for (std::size_t p = 0; p < hints.size(); ++p) {
        // Hints are indexed from 0, while the texts name planes from 1.
        const int plane = static_cast<int>(p) + 1;
        switch (hints[p]) {
        case 1: result.lines.push_back(onePlane ? d.KeepTrialInfo1 : SafeFormat(d.KeepTrialInfo2, plane)); break;
        case 2: result.lines.push_back(onePlane ? d.RemoveTrialInfo1 : SafeFormat(d.RemoveTrialInfo2, plane)); break;
        case 3:
            // A question ends the scan: hints of later planes are ignored, but lines gathered from
            // earlier planes stay in the result. A hint of 3 at index 0 asks about planes 1 and 2.
            result.ask = true;
            result.question = SafeFormat(d.KeepTrialQuestion, plane, plane + 1);
            return result;
        default: break;
        }
    }
    return result;
}

// Copy and Rename need a single target, while Delete and Export depend only on the list having
// rows, whatever is selected.
std::vector<BalancerMenuRow> BuildProjectListMenu(int rowCount, bool oneSelectedNoMarks, bool anyHasData)
{
    const auto& m = texts::MenuProject;
    return {{BAL_CMD_NEW, m.New, true},
            {BAL_CMD_COPY, m.Copy, oneSelectedNoMarks},
            {BAL_CMD_RENAME, m.Rename, oneSelectedNoMarks},
            {BAL_CMD_DELETE, m.Delete, rowCount > 0},
            {BAL_CMD_CLEAR, m.ClearData, anyHasData},
            {BAL_CMD_EXPORT, m.Export, rowCount > 0}};
}

std::vector<BalancerMenuRow> BuildOpenProjectMenu(const ProjectBalancer& project, int run, bool resultView)
{
    const auto& mb = texts::MenuBalancer;
    std::vector<BalancerMenuRow> rows = {{BAL_CMD_REPORT, mb.BalancingReport, true},
                                         {BAL_CMD_CSV, mb.BalancingReport + L" (csv)", true},
                                         {BAL_CMD_VECTORS, mb.BalancingVectors, true},
                                         {BAL_CMD_TOTAL_MASS, mb.TotalMass, true}};
    if (!resultView) {
        return rows;
    }
    const int planes = project.GetPlaneCount();
    const auto& b = texts::Balancer;
    for (int plane = 0; plane < planes; ++plane) {
        // Only a two-plane project needs the plane number to tell its rows apart.
        const std::wstring suffix =
            planes == 2 ? L" (" + b.Plane + L" " + std::to_wstring(plane + 1) + L")" : std::wstring();
        // Each plane gets one row: components take precedence over angles, and the row offers the
        // reset when the run is already split, otherwise the split. The plane is added to the
        // command id; the bases lie two apart (40, 42, 44, 46), so planes 0 and 1 fit, whereas a
        // plane 2 would turn 40 into 42, the next command.
        if (project.HasComponents(plane)) {
            rows.push_back(project.HasSplitComponents(run, plane)
                               ? BalancerMenuRow{BAL_CMD_RESET_COMPONENTS + plane, b.SetDefaultComponents + suffix, true}
                               : BalancerMenuRow{BAL_CMD_SPLIT_COMPONENTS + plane, b.ChangeComponents + suffix, true});
        } else {
            rows.push_back(project.HasSplitPositions(run, plane)
                               ? BalancerMenuRow{BAL_CMD_RESET_ANGLES + plane, b.SetDefaultAngle + suffix, true}
                               : BalancerMenuRow{BAL_CMD_SPLIT_ANGLES + plane, b.SplitCorrectionWeight + suffix, true});
        }
    }
    return rows;
}

std::vector<BalancerMenuRow> BuildBalancerSettingsMenu()
{
    const auto& s = texts::MenuBalancerSettings;
    return {{BAL_CMD_BASIC_SETTINGS, s.BasicSettings, true},
            {BAL_CMD_UNITS_SETTINGS, s.UnitsSettings, true},
            {BAL_CMD_ROTOR_SETTINGS, s.RotorSettings, true}};
}

SettingsChangeEffect ExamineSettingsChange(const ProjectBalancer& project, const BalancerSettings& edited)
{
    SettingsChangeEffect effect;
    // True here counts as a change that voids every run, so the search for a single changed trial
    // plane is skipped and firstInvalidated stays -1.
    if (project.CompareSettings(edited)) {
        effect.invalidatesAll = true;
        effect.askDeleteAll = project.RunHasData(0);
        return effect;
    }
    effect.firstInvalidated = project.FindChangedTrialPlane(edited);
    // The result is used directly as a run index, so -1 and runs not yet present must be kept away
    // from RunHasData. The same bound guards the following run: with 2 runs and firstInvalidated
    // 1, run 2 is not looked up and nothing is asked.
    if (effect.firstInvalidated >= 0 && effect.firstInvalidated < project.GetRunCount()) {
        effect.invalidatedHasData = project.RunHasData(effect.firstInvalidated);
        effect.askDeleteAfterTrial = effect.invalidatedHasData && effect.firstInvalidated + 1 < project.GetRunCount() &&
                                     project.RunHasData(effect.firstInvalidated + 1);
    }
    return effect;
}

const std::vector<std::string>& BalancerCsvFieldWords()
{
    // Built once on the first call; the returned reference stays valid afterwards.
    static const std::vector<std::string> words = {
        "plane", "point", "name", "date and time", "planes", "balancing speed", "operating speed", "rotor mass",
        "correction radius", "quality grade", "permissible unbalance", "remove trial weight", "components", "df",
        "initial run", "trial weight", "trial run", "correction run", "correction weight",
        "initial unbalance and quality", "residual unbalance and quality", "in", "out"};
    return words;
}

std::string FormatCsvDate(int year, int month, int day, int hour, int minute, int second)
{
    char text[40];
    // The widths are minimums that pad with zeros: 7 March 2031, 9:05:00 gives "2031-03-07
    // 09:05:00". The fields are not range-checked, and snprintf cuts off whatever exceeds the
    // buffer.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return text;
}

}  // namespace k6120
