/*
 * Turns key input into a formula text and a result to show. Added tokens go through AddToken,
 * which tries a candidate text on the shared parser before storing it. Evaluate closes open
 * brackets, parses that text with the angle suffixes added, and fills the answer and the result. A
 * non-empty result marks the finished state: the next token starts or continues a calculation, and
 * Backspace does nothing. The stored text keeps the parser's names; display form and suffixes are
 * derived from it when needed.
 */
#include "calculators/CalcEngine.hpp"

#include "expr/Exception.hpp"
#include "expr/ExprParser.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"

#include <array>
#include <charconv>
#include <utility>

namespace k6120 {

namespace {

constexpr double PI_VALUE = 3.141592653589793;
constexpr double EULER_VALUE = 2.718281828459045;

const Lepton::ExprParser& Parser()
{
    // Built at the first call and then shared, so the trial parse for each key does not construct
    // a parser again.
    static const Lepton::ExprParser parser;
    return parser;
}

template <class Text>
void ReplaceAll(Text& text, std::basic_string_view<typename Text::value_type> from,
                std::basic_string_view<typename Text::value_type> to)
{
    // The search resumes behind the inserted text. Otherwise replacing sin by sin_o would find its
    // own output again and never end.
    std::size_t pos = text.find(from);
    while (pos != Text::npos) {
        text.replace(pos, from.size(), to);
        pos = text.find(from, pos + to.size());
    }
}

bool ContinuesOperand(const Lepton::ExprToken& token)
{
    return token.kind == Lepton::ExprToken::Number || token.kind == Lepton::ExprToken::Name ||
           token.kind == Lepton::ExprToken::CloseParen;
}

bool IsDigitOrPoint(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

std::string FormatCalcNumber(double value)
{
    // to_chars with a precision writes what printf's %.*g writes in the "C" locale.
    std::array<char, 64> buffer{};
    // Ten significant digits with sign, point and exponent fit easily in 64 characters. No
    // terminating zero is written, so the string is cut at the returned end.
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::general, 10);
    if (ec != std::errc()) {
        return "nan";
    }
    return std::string(buffer.data(), end);
}

std::wstring ToDisplayText(std::string_view expression)
{
    static const std::wstring SUPER_MINUS_ONE = {wchar_t(0x207B), wchar_t(0x00B9)};
    static const std::wstring ROOT = {wchar_t(0x221A)};
    static const std::pair<std::wstring, std::wstring> REPLACEMENTS[] = {
        {L"$EUL", L"e"},
        {L"$PI", std::wstring(1, wchar_t(0x03C0))},
        {L"$ANS", L"ANS"},
        {L"$MEM", L"M"},
        {L"sqrt", ROOT},
        {L"cbrt", std::wstring(1, wchar_t(0x00B3)) + ROOT},
        {L"@", std::wstring(1, wchar_t(0x02E3)) + ROOT},
        {L">(-1)", SUPER_MINUS_ONE},
        {L">(2)", std::wstring(1, wchar_t(0x00B2))},
        {L">(3)", std::wstring(1, wchar_t(0x00B3))},
        {L"asin", L"sin" + SUPER_MINUS_ONE},
        {L"acos", L"cos" + SUPER_MINUS_ONE},
        {L"atan", L"tan" + SUPER_MINUS_ONE},
        {L"acot", L"cot" + SUPER_MINUS_ONE},
        {L"log10", L"log"},
    };
    std::wstring text = platform::Utf8ToWide(expression);
    // Each pair works on the outcome of those before it: asin(0.5)>(2) is shown as sin⁻¹(0.5)².
    for (const auto& [from, to] : REPLACEMENTS) {
        ReplaceAll<std::wstring>(text, from, to);
    }
    return text;
}

std::string CalcEngine::ToParserText(std::string_view expression) const
{
    static constexpr std::string_view NAMES[] = {"sin", "cos", "tan", "cot"};
    std::string_view suffix;
    switch (m_angleMode) {
    case ANGLE_DEGREES: suffix = "_o"; break;
    case ANGLE_RADIANS: suffix = "_r"; break;
    case ANGLE_GRADS: suffix = "_g"; break;
    default: return std::string(expression);
    }
    std::string text(expression);
    // The substring search also reaches the inverses: in degrees asin(1) becomes asin_o(1). No
    // name in the list contains another, so none gets two suffixes.
    for (const std::string_view name : NAMES) {
        ReplaceAll<std::string>(text, name, std::string(name) + std::string(suffix));
    }
    return text;
}

void CalcEngine::AddToken(std::string_view token, bool startsOperand, bool autoMultiply)
{
    // After 1/3, a plus gives 0.3333333333+ while the digit 5 gives 5.
    if (HasResult()) {
        // A token that starts an operand begins a new calculation; an operator continues from
        // the answer as it was shown, not from the exact value.
        m_expression = startsOperand ? std::string() : FormatCalcNumber(m_answer);
        m_result.clear();
    }
    // With no left operand, a leading minus is the one operator accepted.
    if (m_expression.empty() && !startsOperand && token != "-") {
        return;
    }
    std::string candidate = m_expression;
    if (autoMultiply) {
        const std::vector<Lepton::ExprToken> tokens = Lepton::ExprParser::Tokenize(m_expression);
        // 2 followed by sin( becomes 2*sin(, but 2+ followed by sin( needs no extra sign.
        if (!tokens.empty() && ContinuesOperand(tokens.back())) {
            candidate += '*';
        }
    }
    candidate += token;
    try {
        (void)Parser().Parse(ToParserText(candidate));
    } catch (const Lepton::ExceptionCritical&) {
        return;  // the text could never become a formula
    } catch (const std::exception&) {
        // Incomplete or otherwise faulty texts are taken: more typing may mend them, and "="
        // reports what is left.
    }
    m_expression = std::move(candidate);
}

void CalcEngine::AddFunction(std::string_view name)
{
    std::string token(name);
    token += '(';
    AddToken(token, true, true);
}

void CalcEngine::AddDigit(int digit)
{
    if (digit < 0 || digit > 9) {
        return;
    }
    const char text[2] = {static_cast<char>('0' + digit), '\0'};
    AddToken(text, true, false);
}

void CalcEngine::AddExponent()
{
    // After a result the next token starts afresh, so the shown expression does not count.
    if (!HasResult() && !m_expression.empty() && IsDigitOrPoint(m_expression.back())) {
        // 12 becomes 12E, ready for the exponent digits. The other branch supplies the mantissa,
        // so (2) becomes (2)*1E.
        AddToken("E", true, false);
    } else {
        AddToken("1E", true, true);
    }
}

void CalcEngine::Evaluate()
{
    if (m_expression.empty()) {
        return;
    }
    // Works on the stored text, so the equation line shows the formula as evaluated: (1+2 appears
    // as (1+2)=.
    Lepton::CloseParentheses(m_expression);
    const Lepton::VariableMap variables = {
        {"$PI", PI_VALUE}, {"$EUL", EULER_VALUE}, {"$ANS", m_answer}, {"$MEM", m_memory}};
    try {
        const double value = Parser().Parse(ToParserText(m_expression)).Evaluate(variables);
        // Set once the evaluation has succeeded, so $ANS meant the previous answer and an
        // exception leaves that answer unchanged. Repeating = on $ANS+1 from 5 gives 6, then 7.
        m_answer = value;
        m_result = platform::Utf8ToWide(FormatCalcNumber(value));
    } catch (const std::exception&) {
        m_result = texts::Messages.Error;
    }
}

void CalcEngine::Backspace()
{
    if (HasResult()) {
        return;
    }
    std::vector<Lepton::ExprToken> tokens = Lepton::ExprParser::Tokenize(m_expression);
    if (tokens.empty()) {
        m_expression.clear();
        return;
    }
    // A number loses one character, 12 becoming 1; other tokens are removed whole.
    if (tokens.back().kind == Lepton::ExprToken::Number) {
        m_expression.pop_back();
        return;
    }
    tokens.pop_back();
    m_expression = Lepton::ConcatTokens(tokens);
}

void CalcEngine::Clear()
{
    m_expression.clear();
    m_result.clear();
}

// Affects later parses; a result already shown is not recomputed.
void CalcEngine::NextAngleMode() { m_angleMode = m_angleMode == ANGLE_DEGREES ? ANGLE_RADIANS : m_angleMode == ANGLE_RADIANS ? ANGLE_GRADS : ANGLE_DEGREES; }

std::wstring CalcEngine::GetAngleModeText() const
{
    switch (m_angleMode) {
    case ANGLE_DEGREES: return L"DEG";
    case ANGLE_RADIANS: return L"RAD";
    case ANGLE_GRADS: return L"GRAD";
    default: return {};
    }
}

void CalcEngine::MemoryStore()
{
    if (HasResult()) {
        // Keeps the full double, not the ten digits on show.
        m_memory = m_answer;
        m_memoryUsed = true;
    }
}

void CalcEngine::MemoryRecall()
{
    if (m_memoryUsed) {
        // Inserts the variable's name, not its digits, so a memory changed before = still affects
        // the result.
        AddToken("$MEM", true, true);
    }
}

void CalcEngine::MemoryClear()
{
    m_memoryUsed = false;
    // Zeroed as well, because an expression that already holds $MEM can still be evaluated and
    // then reads 0.
    m_memory = 0.0;
}

std::wstring CalcEngine::GetMemoryText() const
{
    return m_memoryUsed ? L"M = " + platform::Utf8ToWide(FormatCalcNumber(m_memory)) : std::wstring();
}

// Once a result exists, the formula moves from here to the equation line.
std::wstring CalcEngine::GetMainText() const { return HasResult() ? m_result : ToDisplayText(m_expression); }

std::wstring CalcEngine::GetEquationText() const
{
    return HasResult() ? ToDisplayText(m_expression) + L"=" : std::wstring();
}

}  // namespace k6120
