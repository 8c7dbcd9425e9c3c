/*
 * Drives another program's window as a reference for the balancing solver and keeps statistics on
 * how far the two differ. The constructor looks up the input, weight and residual boxes once and
 * keeps their handles. TypeValue then fills the input boxes one after another, and Compare reads
 * the results back, counts the errors, files the case among the worst ones and rewrites the
 * statistics file. One index, m_nextBox, serves both the typing and the reading of weights, and
 * Compare resets it together with the current case whether or not it could compare.
 */
#include "balancing/CrossCheck.hpp"

#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/Window.hpp"
#include "units/AngleHelpers.hpp"
#include "utils/FileUtils.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"
#include "utils/WindowHelpers.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <utility>

namespace k6120 {

namespace {

// The two titles tell the form layouts apart: this one is looked for first, and the old one only
// when it is absent.
constexpr wchar_t FORM_TITLE[] = L"N-Ebenen Auswuchten";
constexpr wchar_t OLD_FORM_TITLE[] = L"Auswuchten";
constexpr wchar_t TAB_CLASS[] = L"SSTabCtlWndClass";
// The ThunderRT6 classes are those that the Visual Basic 6 runtime gives its controls.
constexpr wchar_t TEXT_BOX_CLASS[] = L"ThunderRT6TextBox";
constexpr wchar_t FRAME_CLASS[] = L"ThunderRT6Frame";
constexpr wchar_t STATISTICS_FOLDER[] = L"vtools";
// WM_GETTEXT's buffer of the reading: at most 31 characters come back.
constexpr std::size_t READ_BUFFER = 32;
constexpr char EOL[] = "\r\n";

// The registered program; null: the desktop's.
OutsideProgram* g_program = nullptr;

// Looks at the box's own style bit only; a hidden parent does not count.
bool IsVisibleBox(const gui::Window* w) { return (w->Style() & gui::WS_VISIBLE) != 0; }

// Handles are kept instead of pointers because a window can close between calls; looking the
// handle up again then gives null instead of a dangling pointer.
std::vector<gui::Handle> HandlesOf(const std::vector<gui::Window*>& windows)
{
    std::vector<gui::Handle> out;
    out.reserve(windows.size());
    for (const gui::Window* w : windows) {
        out.push_back(w->handle());
    }
    return out;
}

// Converts the text as a whole if possible. Otherwise it goes character by character, so that one
// character without a conversion costs a single '?' and not the whole text.
std::string ToAnsi(const std::wstring& text)
{
    if (auto whole = platform::WideToCodePage(text, platform::AnsiCodePage())) {
        return *whole;
    }
    std::string out;
    for (const wchar_t c : text) {
        const auto one = platform::WideToCodePage(std::wstring_view(&c, 1), platform::AnsiCodePage());
        out += one ? *one : std::string("?");
    }
    return out;
}

// The leading decimal number of a text, 0 without one.
double LeadingNumber(std::wstring_view text)
{
    std::string s;
    for (const wchar_t c : text) {
        // A character outside ASCII becomes a byte that matches no part of a number, so the scan
        // stops there.
        s += (c < 0x80) ? static_cast<char>(c == L',' ? '.' : c) : '\x7f';
    }
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        ++i;
    }
    bool digits = i > start;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t fraction = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
        }
        // Digits on either side of the point are enough: "5." and ".5" are numbers, "." is not.
        digits = digits || i > fraction;
    }
    if (!digits) {
        return 0.0;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) {
            ++e;
        }
        const std::size_t expStart = e;
        while (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) {
            ++e;
        }
        // An exponent counts only if it has digits, so "2e" and "2e+" both read as 2.
        if (e > expStart) {
            i = e;
        }
    }
    double value = 0.0;
    // from_chars accepts no leading '+', so the sign was consumed above and is applied afterwards:
    // "-12,5 mm" is parsed as 12.5 and returned as -12.5.
    std::from_chars(s.data() + start, s.data() + i, value, std::chars_format::general);
    return negative ? -value : value;
}

// Pads on the left to the given width: 3.14159 with width 6 gives "  3.14". Longer numbers are not
// cut to the width.
std::string Fixed2(double value, int width)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%*.2f", width, value);
    return buffer;
}

}  // namespace

gui::Window* DesktopOutsideProgram::FindMainWindow(const std::wstring& title)
{
    // The windows of other programs are not reachable from this system's desktop.
    (void)title;
    return nullptr;
}

OutsideProgram& GetOutsideProgram()
{
    // Static, so the returned reference stays valid after the call.
    static DesktopOutsideProgram desktop;
    return g_program ? *g_program : desktop;
}

utils::HookRegistration RegisterOutsideProgram(OutsideProgram& program)
{
    // Only the address is kept, so the program must outlive its registration. Each registration
    // restores the pointer it replaced, so nested ones have to be dropped in reverse order.
    OutsideProgram* previous = std::exchange(g_program, &program);
    return utils::HookRegistration([previous] { g_program = previous; });
}

// The search runs only here: an outside program started later is not noticed by this object. If
// nothing is found, the box lists stay empty, TypeValue ignores its text and Compare compares
// nothing.
CrossCheck::CrossCheck(std::int32_t points, std::int32_t planes, OutsideProgram* program)
    : m_points(points), m_planes(planes)
{
    FindBoxes(program ? *program : GetOutsideProgram());
}

void CrossCheck::FindBoxes(OutsideProgram& program)
{
    gui::Window* main = program.FindMainWindow(MAIN_TITLE);
    if (!main) {
        return;
    }
    gui::Window* form = utils::FindChildByText(main, FORM_TITLE);
    if (!form) {
        FindBoxesOldForm(main);
        return;
    }
    if (!form->FirstChild()) {
        return;
    }
    const std::vector<gui::Window*> pages = utils::FindChildWindows(form, TAB_CLASS, nullptr, true);
    // Two input boxes for each point; a negative number of points is taken as 0 before the
    // conversion to an unsigned size.
    const auto inputsNeeded = static_cast<std::size_t>(2 * std::max(m_points, 0));
    // Pages and boxes are both walked from last to first, so m_inputBoxes is in the reverse of the
    // order in which the boxes were listed. Typing follows that reversed order.
    for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
        const std::vector<gui::Window*> boxes = utils::FindChildWindows(*page, TEXT_BOX_CLASS, nullptr, false);
        const auto s = static_cast<std::int64_t>(boxes.size());
        for (std::int64_t index = s - 1; index >= 0; --index) {
            gui::Window* box = boxes[static_cast<std::size_t>(index)];
            if (IsVisibleBox(box)) {
                m_inputBoxes.push_back(box->handle());
            }
            // Hidden boxes are not collected but still count in the index, which the fixed
            // distances below rely on.
            if (m_inputBoxes.size() != inputsNeeded) {
                continue;
            }
            // The result boxes of this page lie at fixed places below its input boxes. A page
            // too small for them gives none (Compare then compares nothing).
            auto at = [&](std::int64_t i) { return boxes[static_cast<std::size_t>(i)]->handle(); };
            // These are the lowest indexes the loops below will reach, computed signed so that a
            // small page gives a negative number instead of wrapping. With s = 100, 2 planes and 3
            // points they are 100 - 34 - 2 = 64 and 100 - 65 - 4 = 31.
            const std::int64_t lowestWeight = s - 34 - 2 * (static_cast<std::int64_t>(m_planes) - 1);
            const std::int64_t lowestResidual = s - 65 - 2 * (static_cast<std::int64_t>(m_points) - 1);
            if (m_planes > 0 && lowestWeight >= 0) {
                for (std::int64_t k = 0; k < m_planes; ++k) {
                    // Each plane adds its magnitude box and then its angle box, the order Compare
                    // reads them in. In the example above these are 67, 66 for the first plane and
                    // 65, 64 for the second.
                    m_weightBoxes.push_back(at(s - 33 - 2 * k));
                    m_weightBoxes.push_back(at(s - 34 - 2 * k));
                }
            }
            if (m_points > 0 && lowestResidual >= 0) {
                for (std::int64_t k = 0; k < m_points; ++k) {
                    // One box per point, two indexes apart: 35, 33 and 31 in the same example.
                    m_residualBoxes.push_back(at(s - 65 - 2 * k));
                }
            }
            break;
        }
    }
}

void CrossCheck::FindBoxesOldForm(gui::Window* mainWindow)
{
    // The pairs are planes first, then points: {1, 4} is one plane with four points. Other
    // combinations leave all box lists empty.
    static constexpr std::pair<std::int32_t, std::int32_t> SUPPORTED[] = {{1, 1}, {1, 2}, {1, 4}, {2, 2},
                                                                         {2, 4}, {3, 3}, {3, 4}, {4, 4}};
    if (std::find(std::begin(SUPPORTED), std::end(SUPPORTED), std::make_pair(m_planes, m_points)) ==
        std::end(SUPPORTED)) {
        return;
    }
    gui::Window* form = utils::FindChildByText(mainWindow, OLD_FORM_TITLE);
    if (!form) {
        return;
    }
    const std::vector<gui::Window*> frames = utils::FindChildWindows(form, FRAME_CLASS, nullptr, true);
    // The frames are used by position: the first holds the inputs, the second the residuals, the
    // third the weights.
    if (frames.size() < 3) {
        return;
    }
    std::vector<gui::Window*> inputs = utils::FindChildWindows(frames[0], TEXT_BOX_CLASS, nullptr, true);
    // The rotation below counts boxes by position, so they must first be in screen order.
    std::stable_sort(inputs.begin(), inputs.end(), utils::IsBeforeOnScreen);
    // Each trial run's two trial-weight boxes come first on the form; they are typed after the
    // run's readings.
    const auto initial = static_cast<std::size_t>(2 * m_points);
    const auto block = static_cast<std::size_t>(2 * m_points + 2);
    // Moves the first two boxes of each block to its end. With 2 points the first 4 boxes stay,
    // and the block 4 to 9 becomes 6, 7, 8, 9, 4, 5. An incomplete last block is left as it is.
    for (std::size_t start = initial; start + block <= inputs.size(); start += block) {
        std::rotate(inputs.begin() + static_cast<std::ptrdiff_t>(start),
                    inputs.begin() + static_cast<std::ptrdiff_t>(start + 2),
                    inputs.begin() + static_cast<std::ptrdiff_t>(start + block));
    }
    m_inputBoxes = HandlesOf(inputs);
    m_weightBoxes = HandlesOf(utils::FindChildWindows(frames[2], TEXT_BOX_CLASS, nullptr, true));
    const std::vector<gui::Window*> residuals = utils::FindChildWindows(frames[1], TEXT_BOX_CLASS, nullptr, true);
    // Takes every second box, so four boxes give the first and the third; Compare reads them as
    // magnitudes.
    for (std::size_t i = 0; i < residuals.size(); i += 2) {
        m_residualBoxes.push_back(residuals[i]->handle());
    }
}

void CrossCheck::TypeValue(const std::wstring& text)
{
    if (m_nextBox < 0 || static_cast<std::size_t>(m_nextBox) >= m_inputBoxes.size()) {
        return;
    }
    // The text is recorded and the index moves on even if the box has closed, so later values
    // still go to their own boxes.
    m_current.inputs.push_back(ToAnsi(text));
    if (gui::Window* box = gui::Window::FromHandle(m_inputBoxes[static_cast<std::size_t>(m_nextBox)])) {
        // The message carries a pointer to a std::wstring, so a local copy is handed over and the
        // caller's text cannot be changed through it.
        std::wstring copy = text;
        box->Send(gui::WM_SETTEXT, 1, reinterpret_cast<gui::LPARAM>(&copy));
    }
    ++m_nextBox;
}

double CrossCheck::ReadBox(gui::Handle handle)
{
    const gui::Window* box = gui::Window::FromHandle(handle);
    if (!box) {
        return 0.0;
    }
    return ReadBoxNumber(box->Text());
}

double ReadBoxNumber(std::wstring_view text)
{
    return LeadingNumber(text.substr(0, READ_BUFFER - 1));
}

CrossCheck::Outcome CrossCheck::Compare(const std::vector<PolarValue>& weights, const std::vector<PolarValue>& residuals)
{
    Outcome outcome;
    const std::size_t n = weights.size();
    // Compared only when the outside program shows a box for every weight and residual.
    if (n > 0 && m_weightBoxes.size() == 2 * n && m_residualBoxes.size() >= residuals.size()) {
        ++m_tested;
        // From here the index runs over the weight boxes, two per plane: 0, 2, 4 and so on.
        m_nextBox = 0;
        std::vector<PolarValue> other;
        double largest = 0.0;
        // All outside weights are read before any error is computed, because error2 needs the
        // largest of them.
        for (std::size_t k = 0; k < n; ++k) {
            const double magnitude = ReadBox(m_weightBoxes[static_cast<std::size_t>(m_nextBox)]);
            const double angle = ReadBox(m_weightBoxes[static_cast<std::size_t>(m_nextBox) + 1]);
            m_nextBox += 2;
            other.emplace_back(magnitude, angle);
            largest = std::max(largest, std::abs(ComplexFromPolarDeg(magnitude, angle)));
        }
        for (std::size_t k = 0; k < n; ++k) {
            const std::complex<double> o = ComplexFromPolarDeg(other[k].magnitude, other[k].angle);
            const std::complex<double> m = ComplexFromPolarDeg(weights[k].magnitude, weights[k].angle);
            // The distance between the two weights as vectors, so a difference in angle alone
            // counts as well.
            const double d = std::abs(m - o);
            m_current.ownWeights.push_back(weights[k].magnitude);
            m_current.ownWeights.push_back(weights[k].angle);
            m_current.otherWeights.push_back(other[k].magnitude);
            m_current.otherWeights.push_back(other[k].angle);
            // error1 relates the distance to this plane's outside weight, error2 to the largest
            // outside weight. With 10 against 8 at the same angle and a largest weight of 16, the
            // distance 2 gives 25% and 12.5%.
            const double e1 = d / std::abs(o) * 100.0;
            const double e2 = d / largest * 100.0;
            m_current.error1.push_back(e1);
            m_current.error2.push_back(e2);
            m_current.maxError1 = std::max(m_current.maxError1, e1);
            m_current.maxError2 = std::max(m_current.maxError2, e2);
        }
        m_current.ownResiduals = residuals;
        double otherLargest = 0.0;
        double ownLargest = 0.0;
        for (std::size_t i = 0; i < residuals.size(); ++i) {
            const double magnitude = ReadBox(m_residualBoxes[i]);
            // Only the magnitude is read; the angle is stored as 0.
            m_current.otherResiduals.emplace_back(magnitude, 0.0);
            otherLargest = std::max(otherLargest, magnitude);
            ownLargest = std::max(ownLargest, residuals[i].magnitude);
        }
        // Signed, and based on the largest residual of each side: 1.2 against 1.0 gives about
        // +20%, meaning that the solver left more vibration than the outside program.
        m_current.residualError = (ownLargest - otherLargest) / otherLargest * 100.0;

        // The thresholds are cumulative, each comparison adding 0 or 1: a residual error of 20%
        // counts above 0, 5 and 10, but not above 25.
        const CrossCheckCase& c = m_current;
        m_error1Above1 += c.maxError1 > 1.0;
        m_error1Above5 += c.maxError1 > 5.0;
        m_error1Above10 += c.maxError1 > 10.0;
        m_error2Above1 += c.maxError2 > 1.0;
        m_error2Above5 += c.maxError2 > 5.0;
        m_error2Above10 += c.maxError2 > 10.0;
        m_residualAbove0 += c.residualError > 0.0;
        m_residualAbove5 += c.residualError > 5.0;
        m_residualAbove10 += c.residualError > 10.0;
        m_residualAbove25 += c.residualError > 25.0;
        // An error of exactly 0 is counted here and not among those above 0.
        m_residualAtOrBelow0 += c.residualError <= 0.0;
        m_residualAtOrBelowMinus5 += c.residualError <= -5.0;
        m_residualAtOrBelowMinus10 += c.residualError <= -10.0;
        m_residualAtOrBelowMinus25 += c.residualError <= -25.0;

        // The current case is copied into the list before the file is written, so the file
        // includes it, and before the reset below clears it.
        KeepWorstCase();
        outcome.compared = true;
        WriteStatistics(outcome);
    }
    m_nextBox = 0;
    m_current = CrossCheckCase();
    return outcome;
}

void CrossCheck::KeepWorstCase()
{
    // Descending by residual error; a new case goes before equal ones.
    const auto place = std::find_if(m_worstCases.begin(), m_worstCases.end(), [&](const CrossCheckCase& c) {
        return !(c.residualError > m_current.residualError);
    });
    if (place != m_worstCases.end()) {
        m_worstCases.insert(place, m_current);
        // An insertion into a full list drops the last case, the one with the smallest residual
        // error. A case smaller than all kept ones is appended only while there is room.
        if (m_worstCases.size() > MAX_WORST_CASES) {
            m_worstCases.pop_back();
        }
    } else if (m_worstCases.size() < MAX_WORST_CASES) {
        m_worstCases.push_back(m_current);
    }
}

std::wstring CrossCheck::StatisticsFolder() const { return utils::JoinPath(GetPaths().dataFolder, STATISTICS_FOLDER); }

std::wstring CrossCheck::StatisticsPath() const
{
    return utils::JoinPath(StatisticsFolder(), platform::FormatWide(L"vtools_%dx%d.txt", m_points, m_planes));
}

// Builds the whole report from the running totals and the kept cases. Nothing is reset, so each
// call covers every comparison since construction.
std::string CrossCheck::FormatStatistics() const
{
    std::string out;
    // Pads to four places to align the counts of the two residual lines; 16 characters hold any
    // 32-bit number with its sign.
    auto count4 = [](std::int32_t v) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%4d", v);
        return std::string(buffer);
    };
    const std::string tested = "tested: " + std::to_string(m_tested);
    out += tested + ", residual error >0%: " + count4(m_residualAbove0) + ", residual error >+5%: " +
           count4(m_residualAbove5) + ", residual error >+10%: " + count4(m_residualAbove10) +
           ", residual error >+25%: " + count4(m_residualAbove25) + EOL;
    out += tested + ", residual error <0%: " + count4(m_residualAtOrBelow0) + ", residual error <-5%: " +
           count4(m_residualAtOrBelowMinus5) + ", residual error <-10%: " + count4(m_residualAtOrBelowMinus10) +
           ", residual error <-25%: " + count4(m_residualAtOrBelowMinus25) + EOL;
    out += tested + ", error1 >1%: " + std::to_string(m_error1Above1) + ", error1 >5%: " +
           std::to_string(m_error1Above5) + ", error1 >10%: " + std::to_string(m_error1Above10) + EOL;
    out += tested + ", error2 >1%: " + std::to_string(m_error2Above1) + ", error2 >5%: " +
           std::to_string(m_error2Above5) + ", error2 >10%: " + std::to_string(m_error2Above10) + EOL;
    auto list = [](const std::vector<double>& values) {
        std::string s;
        for (const double v : values) {
            s += Fixed2(v, 6) + ", ";
        }
        return s;
    };
    // Leaves the angles out, since none is read for the outside residuals.
    auto magnitudes = [](const std::vector<PolarValue>& values) {
        std::string s;
        for (const PolarValue& v : values) {
            s += Fixed2(v.magnitude, 6) + ", ";
        }
        return s;
    };
    for (const CrossCheckCase& c : m_worstCases) {
        out += EOL;
        out += "residual error [%]: " + Fixed2(c.residualError, 6) + EOL;
        out += "input: ";
        for (const std::string& text : c.inputs) {
            out += text + ", ";
        }
        out += EOL;
        out += "outputKelvo:  " + list(c.ownWeights) + magnitudes(c.ownResiduals) + EOL;
        out += "outputVtool:  " + list(c.otherWeights) + magnitudes(c.otherResiduals) + EOL;
        out += "errorPercent1: " + list(c.error1) + EOL;
        out += "errorPercent2: " + list(c.error2) + EOL;
    }
    return out;
}

void CrossCheck::WriteStatistics(Outcome& outcome) const
{
    try {
        // If this throws, the text goes to the caller and no file is tried; Compare has already
        // updated the counters.
        utils::CreateDirectoryPath(StatisticsFolder(), true);
    } catch (const utils::UtilsError& e) {
        outcome.error = e.GetText(L"\n");
        return;
    }
    // Binary mode keeps the CR LF of the report as written, and truncation replaces the previous
    // report. A file that cannot be opened leaves fileWritten false and the error text empty.
    std::ofstream file(platform::WideToUtf8(StatisticsPath()), std::ios::binary | std::ios::trunc);
    if (!file) {
        return;
    }
    const std::string text = FormatStatistics();
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the test, because buffered data may be written only now and a failure to do so
    // shows in the stream state afterwards.
    file.close();
    outcome.fileWritten = static_cast<bool>(file);
}

}  // namespace k6120
