#pragma once

#include "balancing/AdvBalancerModel.hpp"
#include "platform/gui/Ui.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gui {
class Window;
}

// A test aid of the multi-plane balancer: it types the random test values into the input boxes
// of an outside balancing program ("The Vibration Tool Box") running on the same desktop, reads
// that program's correction weights and residuals back after each calculation, compares them with
// the solver's refined solution and keeps statistics in "vtools/vtools_<points>x<planes>.txt" of
// the data folder. The program is reached only through its windows; without it nothing happens.
namespace k6120 {

// The windows of the outside program as this system sees them.
class OutsideProgram {
public:
    virtual ~OutsideProgram() = default;
    // The top-level window with this title; null when the program is not running.
    virtual gui::Window* FindMainWindow(const std::wstring& title) = 0;
};

// The desktop of this system: no other program's windows can be reached, so none is found.
class DesktopOutsideProgram : public OutsideProgram {
public:
    gui::Window* FindMainWindow(const std::wstring& title) override;
};

// The program that records made without one reach: the desktop's, unless one is registered (a
// fake of the tests); dropping the registration restores the one before. User-interface thread.
OutsideProgram& GetOutsideProgram();
[[nodiscard]] utils::HookRegistration RegisterOutsideProgram(OutsideProgram& program);

// A box text as the tool reads it: at most its first 31 characters, ',' taken as '.', and the
// decimal number it begins with (0 when it does not begin with one).
double ReadBoxNumber(std::wstring_view text);

struct CrossCheckCase {
    std::vector<std::string> inputs;
    std::vector<double> otherWeights;
    std::vector<double> ownWeights;
    std::vector<PolarValue> otherResiduals;
    std::vector<PolarValue> ownResiduals;
    std::vector<double> error1;
    std::vector<double> error2;
    double maxError1 = 0.0;
    double maxError2 = 0.0;
    double residualError = 0.0;
};

class CrossCheck {
public:
    static constexpr const wchar_t* MAIN_TITLE = L"The Vibration Tool Box";
    static constexpr std::size_t MAX_WORST_CASES = 100;

    // What one Compare did. `error` holds the text of a statistics folder that could not be
    // made (the counters are updated all the same), for the caller to show.
    struct Outcome {
        bool compared = false;
        bool fileWritten = false;
        std::wstring error;
    };

    // Finds the outside program's boxes through `program` (null: GetOutsideProgram()).
    CrossCheck(std::int32_t points, std::int32_t planes, OutsideProgram* program = nullptr);

    // Types the text into the next input box; ignored once every box has been typed.
    void TypeValue(const std::wstring& text);
    // Compares the solver's weights and residuals with the outside program's, updates the
    // statistics and rewrites the statistics file; always starts a new case afterwards.
    Outcome Compare(const std::vector<PolarValue>& weights, const std::vector<PolarValue>& residuals);

    // The statistics file's text as it would be written now (lines end with CR LF).
    std::string FormatStatistics() const;
    // "<data folder>/vtools/vtools_<points>x<planes>.txt".
    std::wstring StatisticsFolder() const;
    std::wstring StatisticsPath() const;

    std::int32_t GetPoints() const { return m_points; }
    std::int32_t GetPlanes() const { return m_planes; }
    const std::vector<gui::Handle>& GetInputBoxes() const { return m_inputBoxes; }
    const std::vector<gui::Handle>& GetWeightBoxes() const { return m_weightBoxes; }
    const std::vector<gui::Handle>& GetResidualBoxes() const { return m_residualBoxes; }
    std::int32_t GetNextBox() const { return m_nextBox; }
    const std::vector<CrossCheckCase>& GetWorstCases() const { return m_worstCases; }
    const CrossCheckCase& GetCurrent() const { return m_current; }
    std::int32_t GetTested() const { return m_tested; }

private:
    void FindBoxes(OutsideProgram& program);
    void FindBoxesOldForm(gui::Window* mainWindow);
    // The leading number of a box's text (a closed box reads 0) (',' read as '.'); 0 without one.
    static double ReadBox(gui::Handle box);
    void KeepWorstCase();
    void WriteStatistics(Outcome& outcome) const;

    std::int32_t m_points = 0;
    std::int32_t m_planes = 0;
    std::vector<gui::Handle> m_inputBoxes;
    std::vector<gui::Handle> m_weightBoxes;
    std::vector<gui::Handle> m_residualBoxes;
    std::int32_t m_nextBox = 0;
    std::vector<CrossCheckCase> m_worstCases;
    CrossCheckCase m_current;
    std::int32_t m_tested = 0;
    std::int32_t m_error1Above1 = 0;
    std::int32_t m_error1Above5 = 0;
    std::int32_t m_error1Above10 = 0;
    std::int32_t m_error2Above1 = 0;
    std::int32_t m_error2Above5 = 0;
    std::int32_t m_error2Above10 = 0;
    std::int32_t m_residualAbove0 = 0;
    std::int32_t m_residualAbove5 = 0;
    std::int32_t m_residualAbove10 = 0;
    std::int32_t m_residualAbove25 = 0;
    std::int32_t m_residualAtOrBelow0 = 0;
    std::int32_t m_residualAtOrBelowMinus5 = 0;
    std::int32_t m_residualAtOrBelowMinus10 = 0;
    std::int32_t m_residualAtOrBelowMinus25 = 0;
};

}  // namespace k6120
