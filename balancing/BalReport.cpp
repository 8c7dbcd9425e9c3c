/*
 * Fills an RTF template with a balancing project's results and saves the outcome as the project's
 * report. Write records the project and its last complete run, loads the template for one or two
 * planes and sends it through Process, which copies plain bytes and collects each placeholder in a
 * small buffer. A finished key goes to FillKey, whose text is escaped for RTF and appended to the
 * output. Vector diagrams take a side path: FillKey only notes the wanted plane, and the character
 * loop then appends the picture group unescaped. Begin must run before any of the text helpers,
 * because they read the project it stores.
 */
#include "balancing/BalReport.hpp"

#include "balancing/BalancerInfluence.hpp"
#include "widgets/CNotifyWnd.hpp"

#include "graphs/BalancingPolarDiagram.hpp"
#include "platform/ChildProcess.hpp"
#include "platform/FileSystemOps.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/ValueConversion.hpp"
#include "units/ValueTexts.hpp"
#include "units/DateText.hpp"
#include "storage/FileTimes.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UnitConversion.hpp"
#include "utils/UtilsError.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace k6120;

namespace {

// Upper limit handed to the file reader for a template: 16 shifted left by 20 is 16,777,216 bytes.
constexpr std::uintmax_t MAX_TEMPLATE_BYTES = 16u << 20;
const std::wstring NO_VALUE_TEXT = L"-";

std::wstring Printf(const wchar_t* format, auto... args) { return platform::FormatWide(format, args...); }

// A missing, infinite or NaN number prints as a dash, so callers can pass values that were never
// filled in without checking them first.
std::wstring Value(double x) { return HasValue(x) && std::isfinite(x) ? FormatValue(x) : NO_VALUE_TEXT; }
std::wstring Phase(double x) { return HasValue(x) && std::isfinite(x) ? FormatPhase(x) : NO_VALUE_TEXT; }
std::wstring ReportUnitText(const Unit& unit) { return UnitToText(&unit); }

// A value in another unit; units that cannot be converted raise the user's conversion error
// ("Error while converting units: <from>, <to>"), which ends the report with that message.
double Convert(double x, const Unit& from, const Unit& to)
{
    try {
        return ConvertValueOrThrow(x, &from, &to);
    } catch (const std::runtime_error&) {
        // This call has to leave by an exception: the function has no value to return after it.
        utils::RaiseUnitConversionError(ReportUnitText(from), ReportUnitText(to));
    }
}

// The template's bytes exactly as stored (its CR LF pairs stay). A file that cannot be opened
// or read raises the user's error naming the file.
std::vector<std::uint8_t> ReadTemplate(const std::wstring& path)
{
    // Cleared first, so that a code left over from an earlier call is not reported as the reason
    // this file failed to open. The stream need not set errno itself, which is why ENOENT stands
    // in when it is still zero.
    errno = 0;
    // The file is opened once just to tell "cannot be opened" from "cannot be read"; each case has
    // its own message. The bytes themselves are read below.
    std::ifstream probe(std::filesystem::path(platform::WideToUtf8(path)), std::ios::binary);
    if (!probe) {
        const int code = errno != 0 ? errno : ENOENT;
        throw utils::UtilsErrorWinError(Printf(L"%s (%s)", texts::Messages.ErrOpenFile, path),
                                        Printf(L"Error while opening file (%s)", path), code);
    }
    probe.close();
    std::vector<std::uint8_t> bytes;
    if (!utils::ReadWholeFile(path, bytes, MAX_TEMPLATE_BYTES)) {
        const int code = errno != 0 ? errno : EIO;
        throw utils::UtilsErrorWinError(Printf(L"%s (%s)", texts::Messages.ErrReadFile, path),
                                        Printf(L"Error while reading file (%s)", path), code);
    }
    return bytes;
}

// The plane's component count: plane 1 the first count, plane 2 its own (0: plane 1's, 1: none).
int ComponentCount(const BalancerSettings& s, int plane)
{
    const int own = s.bladesPlane2;
    return plane == 0 ? s.bladesPlane1 : own == 0 ? s.bladesPlane1 : own == 1 ? 0 : own;
}

// Reads "NAME n" or "NAME n m": how many numbers follow the first word.
int ReadNumbers(const std::string& key, int& a, int& b)
{
    const int n = std::sscanf(key.c_str(), "%*s%d%d", &a, &b);
    return n < 0 ? 0 : n;
}

std::wstring ConvertedText(double value, const Unit& from, const Unit& to)
{
    return FormatValueOrInvalid(Convert(value, from, to)) + L" " + ReportUnitText(to);
}

}  // namespace

std::string BalReport::Escape(const std::wstring& text)
{
    std::string out;
    const std::u16string units = platform::WideToUtf16(text);
    for (const char16_t unit : units) {
        char piece[16];
        std::snprintf(piece, sizeof piece, "\\u%d?", static_cast<int>(static_cast<std::int16_t>(unit)));
        out += piece;
    }
    return out;
}

// Keeps a pointer, not a copy, so the project must outlive the filling of the report. The last
// complete run is read once here and bounds the run lookups that follow. The picture cache is
// deliberately not part of this reset: its entries are matched by their data, so they stay valid
// from one report to the next.
void BalReport::Begin(const ProjectBalancer& project)
{
    m_qualitySeen = false;
    m_project = &project;
    m_lastRun = project.GetLastCompleteRun();
}

// The degree sign is always the first character and the superscript letters follow it;
// CorrectionText relies on this when it cuts the sign off.
std::wstring BalReport::AngleUnit() const
{
    return ProjectBalancer::AngleConventionOf(m_project->GetSettings()) ? L"\u00B0\u1D2C\u1D3F" : L"\u00B0\u1D42\u1D3F";
}

bool BalReport::Write(const std::wstring& reportFolder, const ProjectBalancer& project)
{
    // Has to come before Process, whose filler reads the stored project through FillKey.
    Begin(project);
    try {
        if (!PathExists(reportFolder)) {
            utils::CreateDirectories(reportFolder);
        }
        const std::wstring output = JoinFolder(reportFolder, project.GetName()) + L".rtf";
        const std::wstring name = project.GetPlaneCount() == 1 ? L"bal1_templ.rtf" : L"bal2_templ.rtf";
        // The template folder has priority; the program's own template folder is tried when the
        // file is not there. If neither holds it, the result is false without a message, whereas a
        // file that exists but cannot be read raises an error that is shown.
        std::wstring templ = JoinFolder(GetPaths().templateFolder, name);
        if (!PathExists(templ)) {
            templ = JoinFolder(GetPaths().programTemplateFolder, name);
        }
        if (!PathExists(templ)) {
            return false;
        }
        const std::vector<std::uint8_t> bytes = ReadTemplate(templ);
        // A notice with a percent bar while the template is worked through.
        widgets::NotifyWndGuard notice(texts::MenuBalancer.BalancingReport, false, true, 0, 100);
        // The complete report is built in memory before any output file is opened, so an error
        // thrown by a unit conversion leaves an existing report untouched.
        const std::string report = Process(
            std::string(bytes.begin(), bytes.end()),
            [this](const std::string& key, std::wstring& text) { return FillKey(key, text); },
            [&notice](int percent) { notice.SetPercent(percent); });
        notice.Close();
        // Aside first; the report takes its name only when all of it reached the disc.
        const std::string finalPath = platform::WideToUtf8(output);
        const std::string aside = finalPath + ".part";
        {
            std::ofstream out(aside, std::ios::binary | std::ios::trunc);
            out.write(report.data(), static_cast<std::streamsize>(report.size()));
            out.flush();
            // The state is taken before closing, and the stream is tested again afterwards,
            // because closing can fail too. Either failure removes the partial file.
            const bool written = out.good();
            out.close();
            if (!written || out.fail()) {
                platform::RemoveFile(aside);
                return false;
            }
        }
        // The partial file lies beside the target, so this is a rename within one folder. If it
        // fails, the partial file is removed and the result is false.
        if (platform::RenamePath(aside, finalPath) != 0) {
            platform::RemoveFile(aside);
            return false;
        }
        return true;
    } catch (const utils::UtilsError& error) {
        // The template or a unit conversion failed: the user is told why; nothing was written.
        error.Show();
        return false;
    } catch (const std::exception& e) {
        appLog.WriteLine(std::string("BalReport::Write: ") + e.what());
        return false;
    }
}

// Depends on the project only through the filler it is given. The parser state is reset at the
// start and again at the end, so one object can process several templates in turn.
std::string BalReport::Process(const std::string& templ, const KeyFiller& fill, const Progress& progress)
{
    m_out.clear();
    m_out.reserve(templ.size());
    m_pos = 0;
    m_inPlaceholder = false;
    // The percent rises by 2 after every fiftieth of the template (after every byte of a short one).
    const std::size_t step = templ.size() / 50;
    std::size_t counted = 0;
    int percent = 0;
    for (const char c : templ) {
        ProcessChar(c, fill);
        // A template of 1000 bytes has a step of 20 and reaches 100 at its last byte. One of 99
        // bytes has a step of 1 and would count up to 198, hence the cap; one of 10 bytes stops at
        // 20.
        if (progress && ++counted >= std::max<std::size_t>(step, 1)) {
            counted = 0;
            percent += 2;
            progress(std::min(percent, 100));
        }
    }
    // A placeholder still open at the end is not written.
    m_pos = 0;
    m_inPlaceholder = false;
    return std::move(m_out);
}

// Writes the collected characters out unchanged. This is how text that merely looked like a
// placeholder gets into the report as it stood in the template.
void BalReport::Flush()
{
    m_out.append(m_buffer.data(), static_cast<std::size_t>(m_pos));
    m_pos = 0;
}

// Outside a placeholder bytes are copied straight through. A placeholder has the form $&KEY&&; its
// characters are held in m_buffer until it is complete or turns out to be ordinary text.
void BalReport::ProcessChar(char c, const KeyFiller& fill)
{
    // The buffer is full and no end mark has come, so the text is written as it is and the search
    // ends. The check must precede the store below, which would otherwise write past the end; the
    // current character is then handled as ordinary input.
    if (m_inPlaceholder && m_pos > static_cast<int>(BUFFER_SIZE) - 1) {
        Flush();
        m_inPlaceholder = false;
    }
    // A dollar sign starts a new placeholder even inside an open one. What was collected before it
    // goes out as plain text, so in "$$&NAME&&" the first sign is printed and the rest is still
    // recognised.
    if (c == '$') {
        if (m_pos > 0) {
            Flush();
        }
        m_inPlaceholder = true;
    } else if (!m_inPlaceholder) {
        m_out += c;
        return;
    }
    m_buffer[static_cast<std::size_t>(m_pos++)] = c;
    // Decided at the second character: a dollar sign not followed by an ampersand is ordinary
    // text, and both characters are written.
    if (m_pos == 2 && !(m_buffer[0] == '$' && m_buffer[1] == '&')) {
        Flush();
        m_inPlaceholder = false;
        return;
    }
    // Five characters are the shortest complete form, with a key of one character. For "$&RUN 0
    // 1&&" m_pos is 11, so the key starts at index 2 and has 7 characters, "RUN 0 1".
    if (m_pos >= 5 && m_buffer[static_cast<std::size_t>(m_pos - 1)] == '&' &&
        m_buffer[static_cast<std::size_t>(m_pos - 2)] == '&') {
        const std::string key(m_buffer.data() + 2, static_cast<std::size_t>(m_pos - 4));
        std::wstring text;
        // Reset before each fill, so a picture is written only when this very key asked for one.
        // It follows the escaped text because its RTF group must reach the output unescaped.
        m_pendingPicture = -1;
        if (fill && fill(key, text)) {
            m_out += Escape(text);
            if (m_pendingPicture >= 0) {
                WriteVectorPicture(m_pendingPicture);
                m_pendingPicture = -1;
            }
            m_pos = 0;
        } else {
            // The filler refused the key, so the placeholder stays visible in the report exactly
            // as the template has it.
            Flush();
        }
        m_inPlaceholder = false;
    }
}

// Returns false when a key lacks the numbers it needs, which leaves the placeholder in the output.
// An unknown key returns true with empty text and so vanishes. Names are compared as prefixes, so
// the order of the tests matters: QUALITY_VAL_TOTAL must come before QUALITY_VAL, and that before
// QUALITY, or the shorter name would catch the longer key. A new key has to be placed by the same
// rule.
bool BalReport::FillKey(const std::string& key, std::wstring& text)
{
    text.clear();
    if (m_project == nullptr) {
        return true;
    }
    const ProjectBalancer& p = *m_project;
    const BalancerSettings& s = p.GetSettings();
    const int planes = p.GetPlaneCount();
    int a = 0, b = 0;
    const int numbers = ReadNumbers(key, a, b);
    const auto is = [&](const char* name) { return key.compare(0, std::strlen(name), name) == 0; };
    const auto& bal = texts::Balancer;
    const auto& prot = texts::BalancerProtocol;
    const auto& rotor = texts::BalancerRotorDlg;
    const auto& basic = texts::BalancerBasicDlg;

    if (is("CAPTION")) {
        text = texts::MenuBalancer.BalancingReport;
    } else if (is("REMOVE_TRIAL_VAL")) {
        const auto removal = [&](int plane) -> std::wstring {
            if (!p.IsTrialWeightDefined(plane)) {
                return NO_VALUE_TEXT;
            }
            // The row asks whether the trial weight was removed, so a kept weight answers "no".
            return p.IsTrialWeightKept(plane) ? texts::Common.no : texts::Common.yes;
        };
        text = planes == 1 ? removal(0)
                           : Printf(L"%s (%s 1), %s (%s 2)", removal(0), bal.Plane, removal(1), bal.Plane);
    } else if (is("REMOVE_TRIAL")) {
        text = basic.RemoveTrial;
    } else if (is("BLADES_VAL")) {
        bool any = false;
        for (int k = 0; k < planes; ++k) {
            // Only counts above 2 are printed as numbers. When no plane has such a count, a single
            // "none" text replaces the list per plane.
            any = any || ComponentCount(s, k) > 2;
        }
        if (!any) {
            text = basic.ComponentsNone;
        } else {
            for (int k = 0; k < planes; ++k) {
                const int n = ComponentCount(s, k);
                text += (k > 0 ? L", " : L"") + (n > 2 ? std::to_wstring(n) : basic.ComponentsNone);
                if (planes > 1) {
                    text += L" (" + bal.Plane + std::to_wstring(k + 1) + L")";
                }
            }
        }
    } else if (is("BLADES")) {
        text = basic.Components;
    } else if (is("NOTES")) {
        text = prot.Notes;
    } else if (is("NAME_VAL")) {
        text = p.GetName();
    } else if (is("DATE_VAL")) {
        // When the project was last written (now when that cannot be read).
        platform::FileTime written;
        Tools::GetFileLocalTime(p.GetPath(), written);
        text = FormatDateOfFileTime(written) + L" " + FormatTimeOfFileTime(written);
    } else if (is("PLANES_VAL")) {
        text = std::to_wstring(planes);
    } else if (is("SPEED_VAL")) {
        text = FormatNumber(Convert(s.balancingSpeed, UNIT_HZ, s.speedUnit), 3) + L" " + ReportUnitText(s.speedUnit);
    } else if (is("TRIAL_MASS_VAL")) {
        if (numbers < 1) {
            return false;
        }
        // The number is a zero-based plane here, while captions such as PLANE and TRIAL_MASS print
        // their number as it stands.
        text = m_lastRun >= 0 ? TrialWeightText(a) : std::wstring();
    } else if (is("ROTOR_MASS_VAL")) {
        text = ConvertedText(s.rotorMass, UNIT_KG, s.rotorMassUnit);
    } else if (is("ROTOR_MASS")) {
        text = rotor.Mass;
    } else if (is("CORRECTION_RADIUS_VAL")) {
        // This number counts planes from 1. The second radius is used for a number other than 1,
        // and only if it is not zero; a zero second radius, or a key without a number, falls back
        // to the first radius.
        const double r = numbers >= 1 && a != 1 && s.correctionRadius2 != 0.0 ? s.correctionRadius2 : s.correctionRadius1;
        text = ConvertedText(r, UNIT_MM, s.lengthUnit);
    } else if (is("CORRECTION_RADIUS")) {
        text = numbers >= 1 ? Printf(L"%s (%s %d)", rotor.Radius, bal.Plane, a) : rotor.Radius;
    } else if (is("OPERATING_SPEED_VAL")) {
        // An operating speed of zero or less is not converted; the text says that it equals the
        // balancing speed.
        text = !(s.operatingSpeed > 0) ? rotor.sameasbalancingspeed
                                       : FormatNumber(Convert(s.operatingSpeed, UNIT_HZ, s.speedUnit), 3) +
                                             L" " + ReportUnitText(s.speedUnit);
    } else if (is("OPERATING_SPEED")) {
        text = rotor.OperatingSpeed;
    } else if (is("QUALITY_GRADE_VAL")) {
        std::wstring grade = Printf(L"%.1f", s.qualityGrade);
        // A trailing ".0" is dropped: 16 prints as "G 16", while 6.3 stays "G 6.3". The size test
        // keeps at least one character in front of it.
        if (grade.size() > 2 && grade.compare(grade.size() - 2, 2, L".0") == 0) {
            grade.resize(grade.size() - 2);
        }
        double perm = p.GetPermissibleUnbalance(0, 0);
        // A missing limit must not enter the unit conversion; left as it is, Value prints it as a
        // dash.
        if (HasValue(perm)) {
            perm = Convert(perm, UNIT_GM, s.unbalanceUnit);
        }
        text = Printf(L"G %s, %s %s", grade, Value(perm), ReportUnitText(s.unbalanceUnit));
    } else if (is("QUALITY_GRADE")) {
        text = rotor.QualityGrade + L", " + bal.PermUnbalance;
    } else if (is("MASS")) {
        if (numbers < 2) {
            return false;
        }
        text = CorrectionText(a, b);
    } else if (is("RUN")) {
        if (numbers < 2) {
            return false;
        }
        text = RunText(a, b);
    } else if (is("EFFECT")) {
        if (numbers < 2) {
            return false;
        }
        // A run beyond the last complete one gets the "not used" text alone, without a slash and
        // percentage after it.
        text = a > m_lastRun ? prot.NotUsed : Printf(L"%s / %s%%", RunText(a, b), Value(p.GetImprovementPercent(a, b)));
    } else if (is("NAME")) {
        text = prot.Name;
    } else if (is("DATE")) {
        text = prot.DateTime;
    } else if (is("PLANES")) {
        text = basic.Planes;
    } else if (is("SPEED")) {
        text = rotor.BalancingSpeed;
    } else if (is("UNBALANCE")) {
        text = bal.InitialRunx;
    } else if (is("TRIAL_MASS")) {
        // The catalogue text is itself the format string, so its conversions must match the one
        // integer passed here.
        text = numbers >= 1 ? Printf(prot.Trial2.c_str(), a) : prot.Trial;
    } else if (is("TRIAL_RUN")) {
        text = numbers >= 1 ? Printf(L"%s %d", bal.TrialRunx, a) : bal.TrialRunx;
    } else if (is("CORRECTION_MASS")) {
        text = bal.CorrectionWeightx + L" 1";
    } else if (is("QUALITY_VAL_TOTAL")) {
        if (numbers < 1) {
            return false;
        }
        text = QualityText(a, -1);
    } else if (is("QUALITY_VAL")) {
        if (numbers < 2) {
            return false;
        }
        text = QualityText(a, b);
    } else if (is("QUALITY")) {
        // The same key gives two headings: its first use in a report names the initial unbalance,
        // later uses the residual one. The result therefore depends on the order in the template,
        // and Begin resets the flag for each report.
        text = m_qualitySeen ? bal.ResUnbalanceAndQuality : bal.InitUnbalanceAndQuality;
        m_qualitySeen = true;
    } else if (is("TEST_RUN")) {
        text = bal.CorrectionRunx + L" 1, " + bal.Effect;
    } else if (is("TRIM_MASS")) {
        if (numbers < 1) {
            return false;
        }
        // CORRECTION_MASS already carries number 1, so the trim weights count on from 2:
        // "TRIM_MASS 1" prints 2.
        text = Printf(L"%s %d", bal.CorrectionWeightx, a + 1);
    } else if (is("TRIM_RUN")) {
        if (numbers < 1) {
            return false;
        }
        text = Printf(L"%s %d", bal.CorrectionRunx, a + 1) + L", " + bal.Effect;
    } else if (is("BALANCED_BY")) {
        text = prot.BalancingBy;
    } else if (is("REPORT_BY")) {
        text = prot.ProtocolBy;
    } else if (is("PLANE")) {
        if (numbers < 1) {
            return false;
        }
        text = Printf(L"%s %d", bal.Plane, a);
    } else if (is("POINT")) {
        if (numbers < 1) {
            return false;
        }
        // Points are lettered from a one-based number: 1 gives A, 2 gives B.
        text = bal.Point + L" " + std::wstring(1, static_cast<wchar_t>(L'A' + a - 1));
    } else if (is("VECTOR_CAPTION")) {
        text = texts::MenuBalancer.BalancingVectors;
    } else if (is("VECTOR")) {
        if (numbers >= 1) {
            // The text stays empty and only the zero-based plane is noted. "VECTOR 1" asks for
            // plane 0; "VECTOR 0" gives -1, which means no picture.
            m_pendingPicture = a - 1;
        }
    } else if (is("DF1_VAL")) {
        text = InfluenceFactorText(0, 0);
    } else if (is("DF2_VAL")) {
        text = numbers >= 2 ? InfluenceFactorText(a, b) : std::wstring();
    } else if (is("DF1")) {
        text = DynamicFactorText(0, 0, false);
    } else if (is("DF2")) {
        text = numbers >= 2 ? DynamicFactorText(a, b, true) : std::wstring();
    }
    return true;
}

// Run 0 is the first run. A run outside 0 to the last complete run gives the "not used" text;
// within it, values that the project leaves unset print as dashes.
std::wstring BalReport::RunText(int run, int plane) const
{
    if (run > m_lastRun || run < 0) {
        return texts::BalancerProtocol.NotUsed;
    }
    double amplitude = NoValue(), phase = NoValue(), speed = NoValue();
    m_project->GetRunValue(run, plane, amplitude, phase, speed);
    const std::uint32_t detection = ProjectBalancer::ValueTypeOf(m_project->GetSettings());
    const std::wstring& detect = detection == 1   ? texts::MeasDlg.Detect0P
                                 : detection == 2 ? texts::MeasDlg.DetectPP
                                                  : texts::MeasDlg.DetectRMS;
    return Printf(L"%s %s %s, %s%s", Value(amplitude), ReportUnitText(m_project->GetSettings().vibrationUnit), detect,
                  Phase(phase), AngleUnit());
}

// Unlike RunText, a run out of range gives empty text. The kind set by ComputeCorrection decides
// the form: two masses at two angles, two masses at numbered components, or one mass at one angle.
std::wstring BalReport::CorrectionText(int run, int plane) const
{
    if (run > m_lastRun || run < 0) {
        return {};
    }
    BalancerCorrection c;
    m_project->ComputeCorrection(run, plane, c);
    const std::wstring m = ReportUnitText(m_project->GetSettings().trialMassUnit);
    const std::wstring a = AngleUnit();
    switch (c.kind) {
        case BalancerCorrection::KIND_POSITIONS:
            return Printf(L"(%s %s, %s%s), (%s %s, %s%s)", Value(c.mass1), m, Phase(c.position1), a, Value(c.mass2), m,
                          Phase(c.position2), a);
        case BalancerCorrection::KIND_COMPONENTS: {
            // Component numbers are not degrees, so the degree sign is cut off and just the
            // superscript letters stay behind the number.
            const std::wstring suffix = a.substr(1);
            return Printf(L"(%s %s, %s %d%s), (%s %s, %s %d%s)", Value(c.mass1), m, texts::Balancer.Component,
                          c.component1, suffix, Value(c.mass2), m, texts::Balancer.Component, c.component2, suffix);
        }
        default: return Printf(L"%s %s, %s%s", Value(c.mass), m, Phase(c.angle), a);
    }
}

std::wstring BalReport::TrialWeightText(int plane) const
{
    double mass = NoValue(), angle = NoValue();
    m_project->GetTrialWeight(plane, mass, angle);
    return Printf(L"%s %s, %s%s", Value(mass), ReportUnitText(m_project->GetSettings().trialMassUnit), Phase(angle),
                  AngleUnit());
}

std::wstring BalReport::InfluenceFactorText(int trial, int point) const
{
    double amplitude = NoValue(), phase = NoValue();
    if (!BalancerInfluenceToUnits(*m_project, trial, point, amplitude, phase)) {
        return NO_VALUE_TEXT;
    }
    return Printf(L"%s, %s%s", Value(amplitude), Phase(phase), AngleUnit());
}

std::wstring BalReport::DynamicFactorText(int trial, int point, bool numbered) const
{
    std::wstring text = texts::Balancer.DF;
    if (numbered) {
        // Both indices are shown counting from 1, without a separator: trial 0 and point 1 give
        // "12".
        text += Printf(L"%d%d", trial + 1, point + 1);
    }
    double amplitude = NoValue(), phase = NoValue();
    if (m_project->GetInfluence(trial, point, amplitude, phase) && HasValue(amplitude)) {
        // Trial k belongs to run k + 1, because run 0 precedes the trial runs. The factor counts
        // as measured when that run was measured, its trial weight is defined and no entered
        // factor is in use; otherwise it is marked as entered. Without a factor there is no mark
        // at all.
        const bool measured = m_project->IsRunMeasured(trial + 1) && m_project->IsTrialWeightDefined(trial) &&
                              !m_project->UsesEnteredInfluence(trial + 1, point);
        text += L" (" + (measured ? texts::BalancerProtocol.measured : texts::BalancerProtocol.entered) + L")";
    }
    return text;
}

// A negative plane asks for the residual of the rotor as a whole, as QUALITY_VAL_TOTAL does;
// otherwise the value of that one plane is taken.
std::wstring BalReport::QualityText(int run, int plane) const
{
    double grade = NoValue(), unbalance = NoValue();
    const bool ok = plane < 0 ? m_project->GetResidualUnbalance(run, grade, unbalance)
                              : m_project->GetPlaneResidualQuality(run, plane, grade, unbalance);
    if (!ok && !HasValue(grade) && !HasValue(unbalance)) {
        return {};
    }
    // Empty only when both values are missing. If just one is known, the text is still written,
    // with a dash for the other.
    if (!HasValue(grade) && !HasValue(unbalance)) {
        return {};
    }
    const BalancerSettings& s = m_project->GetSettings();
    double u = unbalance;
    if (HasValue(u)) {
        u = Convert(u, UNIT_GM, s.unbalanceUnit);
    }
    std::wstring text = Printf(L"%s %s, %s", Value(u), ReportUnitText(s.unbalanceUnit),
                               HasValue(grade) ? FormatNumber(grade, 3) : NO_VALUE_TEXT);
    // The verdict needs a required grade above zero. Equality passes: with 6.3 required, 6.3 is in
    // tolerance and 6.4 is out.
    if (HasValue(grade) && s.qualityGrade > 0) {
        text += L" \u21D2 " + (s.qualityGrade >= grade ? texts::BalancerProtocol.in_tolerance
                                                        : texts::BalancerProtocol.outof_tolerance);
    }
    return text;
}

// Decides whether a cached picture may be reused, so it must cover each input that PictureDataOf
// fills in. A field added there but not here would let an outdated picture into the report. Run
// vectors are compared exactly, without a tolerance.
bool BalReport::PictureData::operator==(const PictureData& other) const
{
    if (plane != other.plane || planes.size() != other.planes.size() || settings.trialRuns != other.settings.trialRuns ||
        settings.trialPlanes != other.settings.trialPlanes || settings.amplitudeUnit != other.settings.amplitudeUnit ||
        settings.massUnit != other.settings.massUnit || settings.direction != other.settings.direction ||
        settings.look != other.settings.look) {
        return false;
    }
    for (std::size_t k = 0; k < planes.size(); ++k) {
        if (planes[k].runs != other.planes[k].runs) {
            return false;
        }
    }
    return true;
}

// Collects the vectors of all planes, although one plane is drawn. Without a project, or with a
// plane out of range, there is no data, and the callers then produce no picture.
std::optional<BalReport::PictureData> BalReport::PictureDataOf(int plane) const
{
    if (m_project == nullptr || plane < 0 || plane >= m_project->GetPlaneCount()) {
        return std::nullopt;
    }
    const ProjectBalancer& p = *m_project;
    const BalancerSettings& s = p.GetSettings();
    PictureData data;
    data.plane = plane;
    data.planes.resize(static_cast<std::size_t>(p.GetPlaneCount()));
    for (int k = 0; k < p.GetPlaneCount(); ++k) {
        for (int run = 0; run <= m_lastRun; ++run) {
            double amplitude = NoValue(), phase = NoValue(), speed = NoValue();
            if (!p.GetRunValue(run, k, amplitude, phase, speed) || !HasValue(amplitude) || !HasValue(phase)) {
                // Stopping at the first gap, rather than skipping it, keeps the position in the
                // list equal to the run number.
                break;
            }
            // The phase is stored in degrees, while std::polar takes radians: amplitude 2 at 90
            // degrees becomes a vector of about (0, 2).
            data.planes[static_cast<std::size_t>(k)].runs.push_back(std::polar(amplitude, phase * std::numbers::pi / 180.0));
        }
    }
    BalancingSettings& settings = data.settings;
    settings.trialRuns = p.GetPlaneCount();
    for (int k = 0; k < p.GetPlaneCount(); ++k) {
        settings.trialPlanes.push_back(k);
    }
    settings.amplitudeUnit = ReportUnitText(s.vibrationUnit);
    settings.massUnit = ReportUnitText(s.trialMassUnit);
    settings.direction = p.GetRotationOfPlane(plane);
    settings.look = ProjectBalancer::AngleConventionOf(s);
    return data;
}

gui::Bitmap BalReport::VectorPicture(int plane) const
{
    const std::optional<PictureData> data = PictureDataOf(plane);
    if (!data) {
        return {};
    }
    gui::MemoryDc dc(gui::Bitmap::Create(PICTURE_SIZE, PICTURE_SIZE));
    // The surface is painted white before plotting, so the picture does not depend on the initial
    // content of the bitmap.
    dc.FillSolid({0, 0, PICTURE_SIZE, PICTURE_SIZE}, gui::Rgb(255, 255, 255));
    BalancingRunsPlot plot(dc, data->planes, data->settings);
    plot.DrawPlane(plane, {0, 0, PICTURE_SIZE, PICTURE_SIZE});
    return dc.Target();
}

std::string BalReport::VectorPicturePng(int plane) const
{
    const gui::Bitmap picture = VectorPicture(plane);
    const std::vector<std::uint8_t> bytes = picture.EncodePng();
    return std::string(bytes.begin(), bytes.end());
}

namespace {

// The RTF picture group of a PNG: its bytes in lower-case hex; empty for no picture.
std::string PictureGroup(const std::string& png)
{
    if (png.empty()) {
        return {};
    }
    static const char HEX[] = "0123456789abcdef";
    // The goal sizes are in twips, 1440 to the inch, so the picture is shown 4 inches wide and
    // high whatever its pixel size.
    std::string group = "{\\pict\\pngblip\\picwgoal5760\\pichgoal5760\r\n";
    std::string hex(2 * png.size(), '0');
    for (std::size_t i = 0; i < png.size(); ++i) {
        // Made unsigned first: where char is signed, a byte such as 0x89 would be negative and the
        // shift would give an index outside the digit table. Here it yields "89".
        const auto byte = static_cast<unsigned char>(png[i]);
        hex[2 * i] = HEX[byte >> 4];
        hex[2 * i + 1] = HEX[byte & 15];
    }
    return group + hex + "\r\n}";
}

}  // namespace

// Appends directly to the output that Process is building, so it belongs inside that run, after
// the key's own text. A plane without data adds nothing.
void BalReport::WriteVectorPicture(int plane)
{
    std::optional<PictureData> data = PictureDataOf(plane);
    if (!data) {
        return;
    }
    // A picture of the same values is drawn once (a template may show a plane several times).
    auto cached = std::find_if(m_pictures.begin(), m_pictures.end(), [&](const auto& c) { return c.first == *data; });
    if (cached == m_pictures.end()) {
        // When the cache is full, the entry added first is dropped, even if it was used recently.
        if (m_pictures.size() >= MAX_CACHED_PICTURES) {
            m_pictures.erase(m_pictures.begin());
        }
        // The picture is drawn from the plane number, not from the data being moved into the
        // cache, so the order in which the two arguments are evaluated does not matter.
        m_pictures.emplace_back(std::move(*data), PictureGroup(VectorPicturePng(plane)));
        // Erasing and adding can invalidate the earlier iterator, so it is set anew to the entry
        // just added.
        cached = m_pictures.end() - 1;
    }
    m_out += cached->second;
}
