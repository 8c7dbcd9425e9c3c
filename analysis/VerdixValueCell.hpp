#pragma once

#include "units/Unit.hpp"

#include <array>
#include <cstdint>
#include <string>

// What the user reads of a Verdix machine-fault diagnosis: value cells with units, the 0..20 and
// percentage scales of the level bytes, the fault distribution and the diagnosis text. The
// result comes from the measuring point's processor through VerdixResultSource; every read
// asks first whether there is a result.
namespace SignalAnalysis {

// Level bytes of a Verdix result that the screens show.
inline constexpr std::size_t VERDIX_LEVEL_MACHINE = 16;
inline constexpr std::size_t VERDIX_LEVEL_BEARING = 17;
inline constexpr std::size_t VERDIX_LEVEL_COUNT = 22;
// A level from this byte value on draws a fault or bearing line; above the warning start the
// condition is no longer good, from the danger start it is dangerous.
inline constexpr int VERDIX_FAULT_LEVEL = 86;
inline constexpr int VERDIX_WARNING_ABOVE = 84;
inline constexpr int VERDIX_DANGER_LEVEL = 170;

// Scores in their stored order.
enum VerdixScore { VERDIX_GENERAL = 0, VERDIX_UNBALANCE, VERDIX_MISALIGNMENT, VERDIX_LOOSENESS, VERDIX_OTHER };

struct VerdixResult {
    double overall = 0.0;   // in the source's first base unit
    double oneTimes = 0.0;  // the 1x value, in its second base unit
    std::array<std::uint8_t, VERDIX_LEVEL_COUNT> levels{};  // 0..255
    std::array<double, 5> scores{};                          // by VerdixScore
    double nominalSpeed = 0.0;                               // Hz
    double speedUsed = 0.0;
    int pointNumber = 0;
};

// The processor's side: whether a result exists, the result, and the units its overall and
// 1x values are computed in.
class VerdixResultSource {
public:
    virtual ~VerdixResultSource() = default;
    virtual bool HasResult() const = 0;
    virtual VerdixResult GetResult() const = 0;
    virtual k6120::Unit OverallBaseUnit() const = 0;
    virtual k6120::Unit OneTimesBaseUnit() const = 0;
};

// 0 for 0, else min(20, 1 + floor(20 a / 255)).
int VerdixLevelScale(std::uint8_t level);
// min(100, floor(100 a / 255 + 0.5)), and the exact 100 a / 255.
int VerdixLevelPercent(std::uint8_t level);
double VerdixLevelPercentValue(std::uint8_t level);

// Condition line, then a fault line and a bearing line when their levels ask for them; empty
// without a result.
std::wstring DiagnosisText(const VerdixResultSource* source);

class VerdixValueCell {
public:
    explicit VerdixValueCell(const VerdixResultSource* source = nullptr) : m_source(source) {}

    void SetSource(const VerdixResultSource* source) { m_source = source; }
    // Unit 1 shows the overall value, unit 2 the 1x value and the speed. A unit the base unit
    // does not convert to keeps the factor 1.
    void SetUnits(const k6120::Unit& unit1, const k6120::Unit& unit2);

    std::wstring OverallText() const;
    std::wstring OneTimesText() const;
    std::wstring SpeedText() const;
    int PointNumber() const;
    double NominalSpeed() const;
    // Machine, bearing, levels 18, 20 and 19, then 21; each on the 0..20 scale.
    std::array<int, 6> Levels() const;
    // Unbalance, misalignment, looseness and other in percent of the four scores' sum; all 0
    // when there is no result or the sum is not positive.
    std::array<double, 4> Distribution() const;

    const std::wstring& UnitText1() const { return m_unitText1; }
    const std::wstring& UnitText2() const { return m_unitText2; }
    double Factor1() const { return m_factor1; }
    double Factor2() const { return m_factor2; }

private:
    bool HasResult() const { return m_source != nullptr && m_source->HasResult(); }
    std::wstring ValueText(double value, double factor, const std::wstring& unitText) const;

    const VerdixResultSource* m_source;
    std::wstring m_unitText1;
    std::wstring m_unitText2;
    double m_factor1 = 1.0;
    double m_factor2 = 1.0;
};

}  // namespace SignalAnalysis
