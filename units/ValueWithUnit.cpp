/*
 * Converts numbers between units and moves a number with its unit to text, a binary chunk or JSON
 * and back. Conversions take a scale and an offset from GetConversion and compute scale × value +
 * offset, with the no-value marker kept out of the arithmetic. The form with a diameter tries the
 * plain conversion first, then bridges surface speed and rotation with plain conversions on either
 * side. ValueConverter asks for scale and offset once, at construction, and reuses them for each
 * number.
 */
#include "units/ValueWithUnit.hpp"

#include "platform/WideText.hpp"
#include "storage/StreamChunk.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/UnitsServices.hpp"

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace k6120 {
namespace {

constexpr double PI = 3.141592653589793;

}  // namespace

// Without the NaN rule an object holding NaN would differ from its own copy. Units are compared,
// not converted, so 1 m and 1000 mm are unequal.
bool ValueWithUnit::operator==(const ValueWithUnit& other) const
{
    const bool sameValue = m_value == other.m_value || (std::isnan(m_value) && std::isnan(other.m_value));
    return sameValue && m_unit == other.m_unit;
}

ValueWithUnit ValueWithUnit::ConvertTo(const Unit& unit) const
{
    // Equal units return the value bit for bit, without needing a conversion between them.
    if (m_unit == unit) {
        return *this;
    }
    double scale = 1.0;
    double offset = 0.0;
    if (!GetConversion(m_unit, unit, scale, offset)) {
        throw std::runtime_error("unit conversion error");
    }
    // The marker is passed on as DBL_MAX, since scaling it would produce an ordinary looking
    // number or infinity.
    return ValueWithUnit(IsNoValue(m_value) ? DBL_MAX : scale * m_value + offset, unit);
}

ValueWithUnit ValueWithUnit::ConvertTo(const Unit& unit, const ValueWithUnit& diameter) const
{
    // A failed direct conversion is no error yet; it only means that the diameter is needed.
    try {
        return ConvertTo(unit);
    } catch (const std::runtime_error&) {
    }
    // The negated comparison also rejects NaN. Checking here keeps a zero diameter out of the
    // division below.
    if (!diameter.HasUnit() || !(diameter.GetValue() > 0.0)) {
        throw std::runtime_error("undefined diameter");
    }
    try {
        // Surface speed to rotation: f = v / (π d).
        const double v = ConvertTo(UNIT_M_S).GetValue();
        const double d = diameter.ConvertTo(UNIT_M).GetValue();
        // 10 m/s on a diameter of 0.1 m gives 10 / (π × 0.1), about 31.8 Hz. A failure in any step
        // of this block leads on to the opposite direction.
        return ValueWithUnit(v / (PI * d), UNIT_HZ).ConvertTo(unit);
    } catch (const std::runtime_error&) {
    }
    // Rotation to surface speed: v = π d f.
    const double f = ConvertTo(UNIT_HZ).GetValue();
    // Nothing is caught from here on, so a value that is neither speed nor rotation ends in "unit
    // conversion error". 25 Hz on 0.1 m gives about 7.85 m/s.
    const double d = diameter.ConvertTo(UNIT_M).GetValue();
    return ValueWithUnit(PI * d * f, UNIT_M_S).ConvertTo(unit);
}

std::wstring ValueWithUnit::ToText(int digits, bool cut, bool eng, bool extra) const
{
    const auto services = GetUnitsServices();
    // A formatter installed in the services takes precedence; FormatNumber stands in with the same
    // arguments when there is none.
    std::wstring text = services->formatNumberSignificant
                            ? services->formatNumberSignificant(m_value, digits, cut, eng, extra)
                            : FormatNumber(m_value, digits, cut, eng, extra);
    text += L' ';
    text += m_unit.ToText();
    return text;
}

bool ValueWithUnit::Write(Stream& stream) const
{
    StreamChunkWriter chunk;
    // The chain fixes the field order, number before unit, and stops at the first failure. Read
    // must take the fields in the same order.
    return chunk.Begin(stream, GetStoredSize()) && chunk.WriteValue(m_value) && m_unit.Write(stream) && chunk.End();
}

bool ValueWithUnit::Read(Stream& stream)
{
    *this = ValueWithUnit();
    StreamChunkReader chunk;
    return (chunk.Begin(stream) && chunk.ReadValue(m_value) &&
           chunk.ReadNested([this](Stream& s) { return m_unit.Read(s); }) && chunk.End()) || FailChunkRead(stream);
}

void ValueWithUnit::WriteJson(Json::Value& value) const
{
    // JSON has no infinities: they are written as the texts the reader accepts.
    if (std::isnan(m_value)) {
        value["value"] = "NaN";
    } else if (std::isinf(m_value)) {
        value["value"] = m_value > 0 ? "Infinity" : "-Infinity";
    } else {
        value["value"] = m_value;
    }
    Json::Value unit(Json::objectValue);
    m_unit.WriteJson(unit);
    value["unit"] = unit;
}

// Any JSON object is accepted. A missing key or an unknown text leaves the member as it was, so a
// caller that wants defaults has to clear the object first.
bool ValueWithUnit::ReadJson(const Json::Value& value)
{
    if (!value.isObject()) {
        return false;
    }
    const Json::Value& number = value["value"];
    if (number.isNumeric()) {
        m_value = number.asDouble();
    } else if (number.isString()) {
        const std::string text = number.asString();
        if (text == "Infinity") {
            m_value = std::numeric_limits<double>::infinity();
        } else if (text == "-Infinity") {
            m_value = -std::numeric_limits<double>::infinity();
        } else if (text == "NaN") {
            m_value = std::numeric_limits<double>::quiet_NaN();
        }
    }
    const Json::Value& unit = value["unit"];
    if (unit.isObject()) {
        m_unit.ReadJson(unit);
    }
    return true;
}

ValueConverter::ValueConverter(const Unit& source, const Unit& target, bool throwOnError)
    : m_source(source), m_target(target)
{
    if (!GetConversion(source, target, m_scale, m_offset)) {
        if (throwOnError) {
            throw std::runtime_error("unit conversion error");
        }
        // Set again so that the identity conversion holds whatever the failed lookup left in the
        // two members.
        m_scale = 1.0;
        m_offset = 0.0;
    }
}

double ValueConverter::Convert(double x) const { return IsNoValue(x) ? DBL_MAX : m_scale * x + m_offset; }

// A flag records that the text was made, so an empty unit text is not converted anew on each call.
// The first call writes to the object, so threads sharing a converter must not make it at the same
// time.
const std::string& ValueConverter::GetSourceText()
{
    if (!m_sourceTextMade) {
        m_sourceText = platform::WideToUtf8(m_source.ToText());
        m_sourceTextMade = true;
    }
    return m_sourceText;
}

const std::string& ValueConverter::GetTargetText()
{
    if (!m_targetTextMade) {
        m_targetText = platform::WideToUtf8(m_target.ToText());
        m_targetTextMade = true;
    }
    return m_targetText;
}

}  // namespace k6120
