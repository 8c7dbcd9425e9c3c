#pragma once

#include "storage/Stream.hpp"
#include "units/Unit.hpp"

#include <json/value.h>

#include <string>

// A double with its unit, as settings and limit values hold it; converts as a whole.
namespace k6120 {

class ValueWithUnit {
public:
    ValueWithUnit() = default;
    ValueWithUnit(double value, const Unit& unit) : m_value(value), m_unit(unit) {}

    double GetValue() const { return m_value; }
    void SetValue(double value) { m_value = value; }
    const Unit& GetUnit() const { return m_unit; }
    bool HasUnit() const { return !m_unit.IsNone(); }
    bool IsBelowLimit(double x) const { return HasUnit() && x < m_value; }
    void Clear() { *this = ValueWithUnit(); }

    // Two NaN values count as equal.
    bool operator==(const ValueWithUnit& other) const;
    bool operator!=(const ValueWithUnit& other) const { return !(*this == other); }

    // Throws std::runtime_error "unit conversion error".
    ValueWithUnit ConvertTo(const Unit& unit) const;
    // Also between a surface speed and a rotation frequency through a diameter; a diameter
    // without unit or not above 0 throws std::runtime_error "undefined diameter".
    ValueWithUnit ConvertTo(const Unit& unit, const ValueWithUnit& diameter) const;

    // The number with FormatNumberSignificant, " " and the unit's text.
    std::wstring ToText(int digits, bool cut, bool eng, bool extra) const;

    // Chunk form, 48 bytes:
    //   offset 0 u32 chunk length (48), 4 f64 value, 12 unit chunk (36 bytes)
    bool Write(Stream& stream) const;
    bool Read(Stream& stream);
    static constexpr int GetStoredSize() { return 48; }

    // JSON: "value" (number, or "Infinity" / "-Infinity" / "NaN"), "unit" (object).
    void WriteJson(Json::Value& value) const;
    bool ReadJson(const Json::Value& value);

private:
    double m_value = 0.0;
    Unit m_unit;
};

// Converts values between two units frozen at construction (recorder headers).
class ValueConverter {
public:
    // Units that do not convert: std::runtime_error "unit conversion error" when `throwOnError`,
    // else scale 1 and offset 0.
    ValueConverter(const Unit& source, const Unit& target, bool throwOnError);

    double GetScale() const { return m_scale; }
    double GetOffset() const { return m_offset; }
    // The no-value marker stays the marker.
    double Convert(double x) const;
    // The units' texts in UTF-8, made on first request.
    const std::string& GetSourceText();
    const std::string& GetTargetText();

private:
    double m_scale = 1.0;
    double m_offset = 0.0;
    Unit m_source;
    Unit m_target;
    std::string m_sourceText;
    std::string m_targetText;
    bool m_sourceTextMade = false;
    bool m_targetTextMade = false;
};

}  // namespace k6120
