#pragma once

#include <optional>
#include <string>

// The linear conversion between two units of the unit model frozen into an object
// (target = scale × source + offset), with the two unit texts made on first use. It is a template
// over the unit record so that it needs only three calls of the unit model, given by one
// specialisation of UnitModelCalls beside the unit record:
//   static bool GetConversion(const Unit& from, const Unit& to, double& scale, double& offset);
//   static std::wstring ToText(const Unit& unit);         // the unit's display text
//   static std::wstring PrintUnitText(const Unit& unit);  // the same, "-" for no unit
// The program's conversion object is BasicUnitConversion<k6120::Unit>.
namespace utils {

template <class Unit>
struct UnitModelCalls;

// Raises the error of a failed strict conversion: the user's message
// "<ErrConvertingUnits>: <source>, <target>" and the English detail for the log.
[[noreturn]] void RaiseUnitConversionError(const std::wstring& sourceText, const std::wstring& targetText);

}  // namespace utils

template <class Unit>
class BasicUnitConversion {
public:
    using Calls = utils::UnitModelCalls<Unit>;

    // Asks the unit model for scale and offset. Units that cannot be converted give the identity
    // when lenient, else the conversion error. Keeps copies of both units.
    BasicUnitConversion(const Unit& source, const Unit& target, bool lenient)
        : m_source(source), m_target(target)
    {
        Resolve(source, target, lenient);
    }

    struct ScaleOnly {};
    // The same rules, keeping only scale and offset (no unit texts).
    BasicUnitConversion(ScaleOnly, const Unit& source, const Unit& target, bool lenient)
    {
        Resolve(source, target, lenient);
    }

    double Convert(double x) const { return m_scale * x + m_offset; }
    double ConvertBack(double x) const { return (x - m_offset) / m_scale; }
    // False when converting would change nothing (scale 1, offset 0).
    bool IsEffective() const { return m_scale != 1.0 || m_offset != 0.0; }
    double GetScale() const { return m_scale; }
    double GetOffset() const { return m_offset; }

    // The unit's display text, made on first use and kept; empty without units.
    const std::wstring& GetSourceUnitText() const { return UnitText(m_source, m_sourceText); }
    const std::wstring& GetTargetUnitText() const { return UnitText(m_target, m_targetText); }

private:
    void Resolve(const Unit& source, const Unit& target, bool lenient)
    {
        double scale = 1.0;
        double offset = 0.0;
        if (Calls::GetConversion(source, target, scale, offset)) {
            m_scale = scale;
            m_offset = offset;
        } else if (!lenient) {
            utils::RaiseUnitConversionError(Calls::ToText(source), Calls::ToText(target));
        }
    }

    static const std::wstring& UnitText(const std::optional<Unit>& unit, std::wstring& text)
    {
        if (text.empty() && unit) {
            text = Calls::PrintUnitText(*unit);
        }
        return text;
    }

    double m_scale = 1.0;
    double m_offset = 0.0;
    std::optional<Unit> m_source;
    std::optional<Unit> m_target;
    mutable std::wstring m_sourceText;
    mutable std::wstring m_targetText;
};
