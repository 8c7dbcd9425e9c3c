#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The arithmetic core of the standard and scientific calculator pages. What the user typed is
// kept as one text in the expression parser's syntax; every key is one token that is taken only
// while the text stays parsable or merely incomplete. "=" evaluates the text in the chosen angle
// mode and keeps the value as the answer. The pages redraw from the texts the engine gives.
namespace k6120 {

class CalcEngine {
public:
    enum AngleMode : std::int32_t { ANGLE_DEGREES = 0, ANGLE_RADIANS = 1, ANGLE_GRADS = 2 };

    // Appends `token` when the text stays parsable or incomplete. startsOperand: the token
    // begins a new calculation after a result; autoMultiply: a "*" goes in first after a
    // number, a variable or a ")".
    void AddToken(std::string_view token, bool startsOperand, bool autoMultiply);
    // The function name followed by "(" ("sin", "cos", "tan", "cot", their "a" inverses,
    // "sqrt", "cbrt", "exp", "ln", "log10").
    void AddFunction(std::string_view name);

    void AddDigit(int digit);
    void AddDecimalPoint() { AddToken(".", true, false); }
    void AddPlus() { AddToken("+", false, false); }
    void AddMinus() { AddToken("-", false, false); }
    void AddSign() { AddToken("-", true, false); }
    void AddTimes() { AddToken("*", false, false); }
    void AddDivide() { AddToken("/", false, false); }
    void AddPower() { AddToken("^", false, false); }
    void AddRoot() { AddToken("@", false, false); }
    void AddReciprocal() { AddToken(">(-1)", false, false); }
    void AddSquare() { AddToken(">(2)", false, false); }
    void AddCube() { AddToken(">(3)", false, false); }
    void OpenParenthesis() { AddToken("(", true, true); }
    void CloseParenthesis() { AddToken(")", true, false); }
    void AddPi() { AddToken("$PI", true, true); }
    void AddEuler() { AddToken("$EUL", true, true); }
    void AddAnswer() { AddToken("$ANS", true, true); }
    void AddTenPower() { AddToken("10^", true, true); }
    // "E" after a digit or ".", else "1E".
    void AddExponent();

    void Evaluate();
    void Backspace();
    // Empties the expression and the result; answer, memory and angle mode stay.
    void Clear();

    void NextAngleMode();
    std::int32_t GetAngleMode() const { return m_angleMode; }
    std::wstring GetAngleModeText() const;

    void MemoryStore();
    void MemoryRecall();
    void MemoryClear();
    std::wstring GetMemoryText() const;

    std::wstring GetMainText() const;
    std::wstring GetEquationText() const;
    bool HasResult() const { return !m_result.empty(); }
    bool HasMemory() const { return m_memoryUsed; }
    bool IsEmpty() const { return m_expression.empty(); }

    const std::string& GetExpression() const { return m_expression; }
    double GetAnswer() const { return m_answer; }

    // The text given to the parser: the trigonometric names with the suffix of the angle mode.
    std::string ToParserText(std::string_view expression) const;

private:
    std::int32_t m_angleMode = ANGLE_DEGREES;
    std::string m_expression;
    std::wstring m_result;  // empty while editing
    double m_answer = 0.0;
    double m_memory = 0.0;
    bool m_memoryUsed = false;
};

// printf "%.10g" in the "C" conventions: 1/3 gives 0.3333333333, 1e20 gives 1e+20.
std::string FormatCalcNumber(double value);
// The text shown for an expression: π, e, ANS, M, roots and superscripts in place of the
// parser's names.
std::wstring ToDisplayText(std::string_view expression);

}  // namespace k6120
