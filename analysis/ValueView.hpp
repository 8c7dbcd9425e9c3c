#pragma once

#include "units/Unit.hpp"

#include <cstdint>
#include <string>
#include <vector>

// Stored buffer values read for text output (CSV export, processor value dumps): the stored
// offset of the value index added, converted to the display unit and optionally to dB, with the
// value's label and unit text. The buffer side fills a ValueSource per value index under the
// buffer's lock; views are read under the same lock.
namespace SignalAnalysis {

// What a view needs of a buffer for one value index.
struct ValueSource {
    const double* values = nullptr;        // the plain array
    const double* offsetValues = nullptr;  // the offset-capable array (null: the plain one)
    int count = 0;
    int kind = 0;  // value kind 0 … 23
    int valueIndex = 0;
    // The buffer's two stored offset values (indexes 0 and 1) and, for X and Y (indexes 2 and 3),
    // the two channel values p and q measured along sensor directions a and b (degrees).
    double storedOffsets[2] = {0.0, 0.0};
    double p = 0.0;
    double q = 0.0;
    double angleA = 0.0;
    double angleB = 0.0;
    k6120::Unit storedUnit;        // the buffer's unit
    k6120::Unit fixedUnit;         // the own unit of kinds 9 and 10
    const k6120::Unit* displayUnit = nullptr;  // the settings' display unit when valid
    const std::int32_t* scaleMode = nullptr;   // 2 = dB
    double displayFactor = 1.0;    // factor of the display unit setting
    std::string axisLabel;         // the measurement's own label for kind 1
};

// One step of the value chain: identity, a·x + b, phases lifted into 0 … 360°, or a·log10(x / r).
struct ValueTransform {
    enum Kind { Identity, Lin1, Phase, Log1 };
    Kind kind = Identity;
    double factor = 1.0;
    double offset = 0.0;     // Lin1
    double reference = 1.0;  // Log1
    double Apply(double x) const;
};

class ValueView {
public:
    void Build(const ValueSource& source, bool withOffset, bool inDisplayUnit);
    void BuildWithTexts(const ValueSource& source, bool withOffset, bool inDisplayUnit);

    double Value(int i) const { return m_second.Apply(m_first.Apply(RawValue(i))); }
    double UnitValue(int i) const { return m_first.Apply(RawValue(i)); }
    double RawValue(int i) const { return m_array[i] + m_offset; }

    int Count() const { return m_count; }
    int GetKind() const { return m_kind; }
    double GetOffset() const { return m_offset; }
    const ValueTransform& GetFirst() const { return m_first; }
    const ValueTransform& GetSecond() const { return m_second; }
    const std::string& GetLabel() const { return m_label; }
    const std::string& GetUnitText() const { return m_unitText; }
    bool HasUnit() const { return m_hasUnit; }
    const k6120::Unit& GetDisplayUnit() const { return m_displayUnit; }

private:
    const double* m_array = nullptr;
    int m_count = 0;
    int m_kind = 0;
    double m_offset = 0.0;
    bool m_hasUnit = false;
    k6120::Unit m_storedUnit;
    k6120::Unit m_displayUnit;
    bool m_dB = false;
    ValueTransform m_first;
    ValueTransform m_second;
    std::string m_label;
    std::string m_unitText;
};

class ValueViewList {
public:
    void Build(const std::vector<ValueSource>& sources, bool inDisplayUnit);
    int Count() const { return static_cast<int>(m_views.size()); }
    const std::string& Label(int i) const { return m_views[static_cast<std::size_t>(i)].GetLabel(); }
    const std::string& UnitText(int i) const { return m_views[static_cast<std::size_t>(i)].GetUnitText(); }
    double Value(int i, int j) const { return m_views[static_cast<std::size_t>(i)].Value(j); }
    void Free() { m_views.clear(); }

private:
    std::vector<ValueView> m_views;
};

// The label of a value kind 0 … 23 ("" outside).
const char* ValueLabel(int kind);
// X and Y from two channel values p, q along sensor directions a, b (degrees); false (both the
// missing-value marker) when the directions are closer than 30° to each other or any input is
// missing.
bool SensorComponents(double p, double q, double a, double b, double& x, double& y);
// One line of the processor value dump: "%-32.6g\n".
std::string FormatDumpValue(double value);

}  // namespace SignalAnalysis
