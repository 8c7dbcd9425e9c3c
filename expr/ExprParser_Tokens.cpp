/*
 * Cuts a formula text into tokens and builds the operation objects for the function calls and
 * operators among them. Tokenize walks the text and asks ReadToken for the token at each position;
 * the length of the returned text moves the walk on, so a token text must be an exact slice of the
 * formula. MakeFunctionOperation and MakeOperatorOperation take such token texts and either return
 * a new operation that the caller owns or throw an Exception. The only state is the function
 * table, which the constructor fills.
 */
#include "expr/ExprParser.hpp"

#include "expr/Exception.hpp"

namespace Lepton {

namespace {

// White space of the "C" locale. Tested by value: isspace of a negative char is undefined.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsOperatorChar(char c)
{
    return OperatorChars.find(c) != std::string_view::npos;
}

// Digits, one ".", and one exponent letter with an optional sign right after it. The letter is
// taken even with no digit after it, so that "2E" stays one token while it is being typed.
std::size_t NumberEnd(const std::string& text, std::size_t start)
{
    // ReadToken calls this only when the first character is a digit or a dot, so that one is
    // accepted unseen; a leading dot already uses up the one dot allowed.
    bool dot = text[start] == '.';
    bool exponent = false;
    std::size_t i = start + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (IsDigit(c)) {
            ++i;
        } else if (c == '.' && !dot) {
            dot = true;
            ++i;
        } else if ((c == 'e' || c == 'E') && !exponent) {
            // The sign counts only directly after the letter: in "1.5e-3+2" the "-" belongs to the
            // number and the "+" ends it, which gives "1.5e-3".
            exponent = true;
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
                ++i;
            }
        } else {
            // A second dot or exponent letter ends the number as well: "1.2.3" becomes the tokens
            // "1.2" and ".3".
            break;
        }
    }
    return i;
}

}  // namespace

// The order of the tests decides the kind. A sign is an operator and does not start a number: "-2"
// gives "-" and then "2". Numbers are tested before names, so a name can hold digits but not begin
// with one: "x2" is one name, while "2x" gives "2" and "x".
ExprToken ExprParser::ReadToken(const std::string& expression, std::size_t start)
{
    const char c = expression.at(start);  // the start lies inside the text
    if (c == '(') {
        return {"(", ExprToken::OpenParen};
    }
    if (c == ')') {
        return {")", ExprToken::CloseParen};
    }
    if (c == ',') {
        return {",", ExprToken::Comma};
    }
    if (IsOperatorChar(c)) {
        return {std::string(1, c), ExprToken::Operator};
    }
    if (IsBlank(c)) {
        std::size_t end = start + 1;
        while (end < expression.size() && IsBlank(expression[end])) {
            ++end;
        }
        return {expression.substr(start, end - start), ExprToken::Blank};
    }
    if (IsNumberChar(c)) {
        return {expression.substr(start, NumberEnd(expression, start) - start), ExprToken::Number};
    }
    // A name: any other bytes, up to a delimiter; a "(" right after it makes a function call.
    for (std::size_t i = start; i < expression.size(); ++i) {
        // The tests above have taken every delimiter, so a name has at least one character. A
        // blank ends it too: "sin (x" gives the name "sin" and an open parenthesis, not a function
        // call. The ";" is no delimiter here and would become part of the name.
        const char n = expression[i];
        if (n == '(') {
            return {expression.substr(start, i + 1 - start), ExprToken::FunctionCall};
        }
        if (IsOperatorChar(n) || n == ',' || n == ')' || IsBlank(n)) {
            return {expression.substr(start, i - start), ExprToken::Name};
        }
    }
    return {expression.substr(start), ExprToken::Name};
}

std::vector<ExprToken> ExprParser::Tokenize(const std::string& expression)
{
    std::vector<ExprToken> tokens;
    std::size_t pos = 0;
    while (pos < expression.size()) {
        ExprToken token = ReadToken(expression, pos);
        pos += token.text.size();  // every token holds at least one character
        // Blanks are dropped only after the position has moved past them; otherwise the loop would
        // read the same blank for ever. "sin( x )" leaves "sin(", "x" and ")".
        if (token.kind != ExprToken::Blank) {
            tokens.push_back(std::move(token));
        }
    }
    return tokens;
}

std::string ExprParser::StripBlanks(const std::string& text)
{
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) {
        ++first;
    }
    std::size_t last = text.size();
    // Stopping at `first` keeps a text of nothing but blanks from being walked below its start; it
    // gives an empty string. Blanks between other characters stay.
    while (last > first && IsBlank(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

void ExprParser::CloseParentheses(std::string& expression)
{
    // The qualifier is needed: without it the name would find this member again and the call would
    // never end.
    Lepton::CloseParentheses(expression);
}

std::string ConcatTokens(const std::vector<ExprToken>& tokens)
{
    std::string text;
    for (const ExprToken& token : tokens) {
        text += token.text;
    }
    return text;
}

bool IsNumberChar(char c)
{
    return c == '.' || IsDigit(c);
}

void CloseParentheses(std::string& expression)
{
    long open = 0;
    for (const char c : expression) {
        // Adds one for "(" and takes one off for ")". Only the totals matter, not the order:
        // "2*(3+(4" leaves two open and gets "))", while ")(" adds up to 0 and stays as it is.
        open += (c == '(') - (c == ')');
    }
    // Surplus ")" make the count negative; cast without this test, it would become a huge length.
    if (open > 0) {
        expression.append(static_cast<std::size_t>(open), ')');
    }
}

// ---- the function table ----

ExprParser::ExprParser()
{
    using Op = Operation;
    // Names are matched exactly, including case. A new entry also needs a case in MakeById, or a
    // call of it ends in the "unknown function" error.
    m_functions = {
        {"sqrt", Op::SQRT},     {"exp", Op::EXP},       {"log", Op::LOG},       {"sin", Op::SIN},
        {"cos", Op::COS},       {"sec", Op::SEC},       {"csc", Op::CSC},       {"tan", Op::TAN},
        {"cot", Op::COT},       {"asin", Op::ASIN},     {"acos", Op::ACOS},     {"atan", Op::ATAN},
        {"sinh", Op::SINH},     {"cosh", Op::COSH},     {"tanh", Op::TANH},     {"erf", Op::ERF},
        {"erfc", Op::ERFC},     {"step", Op::STEP},     {"delta", Op::DELTA},   {"square", Op::SQUARE},
        {"cube", Op::CUBE},     {"recip", Op::RECIPROCAL}, {"min", Op::MIN},    {"max", Op::MAX},
        {"abs", Op::ABS},
        {"sin_r", Op::SIN_R},   {"cos_r", Op::COS_R},   {"tan_r", Op::TAN_R},   {"cot_r", Op::COT_R},
        {"asin_r", Op::ASIN_R}, {"acos_r", Op::ACOS_R}, {"atan_r", Op::ATAN_R}, {"acot_r", Op::ACOT_R},
        {"sin_o", Op::SIN_O},   {"cos_o", Op::COS_O},   {"tan_o", Op::TAN_O},   {"cot_o", Op::COT_O},
        {"asin_o", Op::ASIN_O}, {"acos_o", Op::ACOS_O}, {"atan_o", Op::ATAN_O}, {"acot_o", Op::ACOT_O},
        {"sin_g", Op::SIN_G},   {"cos_g", Op::COS_G},   {"tan_g", Op::TAN_G},   {"cot_g", Op::COT_G},
        {"asin_g", Op::ASIN_G}, {"acos_g", Op::ACOS_G}, {"atan_g", Op::ATAN_G}, {"acot_g", Op::ACOT_G},
        {"log10", Op::LOG10},   {"ln", Op::LN},         {"cbrt", Op::CBRT},
    };
}

namespace {

// Returns null for ids that have no case here, such as those of the operators;
// MakeFunctionOperation turns that into an exception.
std::unique_ptr<Operation> MakeById(Operation::Id id)
{
    using Op = Operation;
    switch (id) {
    case Op::SQRT: return std::make_unique<Op::Sqrt>();
    case Op::EXP: return std::make_unique<Op::Exp>();
    case Op::LOG: return std::make_unique<Op::Log>();
    case Op::SIN: return std::make_unique<Op::Sin>();
    case Op::COS: return std::make_unique<Op::Cos>();
    case Op::SEC: return std::make_unique<Op::Sec>();
    case Op::CSC: return std::make_unique<Op::Csc>();
    case Op::TAN: return std::make_unique<Op::Tan>();
    case Op::COT: return std::make_unique<Op::Cot>();
    case Op::ASIN: return std::make_unique<Op::Asin>();
    case Op::ACOS: return std::make_unique<Op::Acos>();
    case Op::ATAN: return std::make_unique<Op::Atan>();
    case Op::SINH: return std::make_unique<Op::Sinh>();
    case Op::COSH: return std::make_unique<Op::Cosh>();
    case Op::TANH: return std::make_unique<Op::Tanh>();
    case Op::ERF: return std::make_unique<Op::Erf>();
    case Op::ERFC: return std::make_unique<Op::Erfc>();
    case Op::STEP: return std::make_unique<Op::Step>();
    case Op::DELTA: return std::make_unique<Op::Delta>();
    case Op::SQUARE: return std::make_unique<Op::Square>();
    case Op::CUBE: return std::make_unique<Op::Cube>();
    case Op::RECIPROCAL: return std::make_unique<Op::Reciprocal>();
    case Op::MIN: return std::make_unique<Op::Min>();
    case Op::MAX: return std::make_unique<Op::Max>();
    case Op::ABS: return std::make_unique<Op::Abs>();
    case Op::SIN_R: return std::make_unique<Op::Sin_r>();
    case Op::COS_R: return std::make_unique<Op::Cos_r>();
    case Op::TAN_R: return std::make_unique<Op::Tan_r>();
    case Op::COT_R: return std::make_unique<Op::Cot_r>();
    case Op::ASIN_R: return std::make_unique<Op::ASin_r>();
    case Op::ACOS_R: return std::make_unique<Op::ACos_r>();
    case Op::ATAN_R: return std::make_unique<Op::ATan_r>();
    case Op::ACOT_R: return std::make_unique<Op::ACot_r>();
    case Op::SIN_O: return std::make_unique<Op::Sin_o>();
    case Op::COS_O: return std::make_unique<Op::Cos_o>();
    case Op::TAN_O: return std::make_unique<Op::Tan_o>();
    case Op::COT_O: return std::make_unique<Op::Cot_o>();
    case Op::ASIN_O: return std::make_unique<Op::ASin_o>();
    case Op::ACOS_O: return std::make_unique<Op::ACos_o>();
    case Op::ATAN_O: return std::make_unique<Op::ATan_o>();
    case Op::ACOT_O: return std::make_unique<Op::ACot_o>();
    case Op::SIN_G: return std::make_unique<Op::Sin_g>();
    case Op::COS_G: return std::make_unique<Op::Cos_g>();
    case Op::TAN_G: return std::make_unique<Op::Tan_g>();
    case Op::COT_G: return std::make_unique<Op::Cot_g>();
    case Op::ASIN_G: return std::make_unique<Op::ASin_g>();
    case Op::ACOS_G: return std::make_unique<Op::ACos_g>();
    case Op::ATAN_G: return std::make_unique<Op::ATan_g>();
    case Op::ACOT_G: return std::make_unique<Op::ACot_g>();
    case Op::LOG10: return std::make_unique<Op::Log10>();
    case Op::LN: return std::make_unique<Op::Ln>();
    case Op::CBRT: return std::make_unique<Op::Cbrt>();
    default: return nullptr;
    }
}

}  // namespace

std::unique_ptr<Operation> ExprParser::MakeFunctionOperation(const std::string& token,
                                                             const FunctionMap& customFunctions) const
{
    // Drops the "(" that ends a function call token, so "sin(" looks up "sin". An empty token is
    // handled apart because size() - 1 would wrap around.
    const std::string name = token.empty() ? token : token.substr(0, token.size() - 1);
    // External functions come first, so a caller can replace a built-in name.
    const auto custom = customFunctions.find(name);
    // An entry with a null pointer is passed over and the built-in table is tried instead.
    if (custom != customFunctions.end() && custom->second) {
        return std::make_unique<Operation::Custom>(name, custom->second->Clone());
    }
    const auto it = m_functions.find(name);
    if (it == m_functions.end()) {
        throw Exception("Parse error: unknown function: " + name);
    }
    auto op = MakeById(it->second);
    if (!op) {
        throw Exception("Parse error: unknown function");
    }
    return op;
}

std::unique_ptr<Operation> ExprParser::MakeOperatorOperation(const std::string& op)
{
    using Op = Operation;
    // The text must be exactly one operator character; "*" is at position 2 and so gives MULTIPLY.
    // Anything else yields npos, which must not index OperatorIds. CONSTANT only stands for "not
    // found": no case handles it, so it reaches the default and throws.
    const std::size_t index = op.size() == 1 ? OperatorChars.find(op[0]) : std::string_view::npos;
    switch (index == std::string_view::npos ? Op::CONSTANT : OperatorIds[index]) {
    case Op::ADD: return std::make_unique<Op::Add>();
    case Op::SUBTRACT: return std::make_unique<Op::Subtract>();
    case Op::MULTIPLY: return std::make_unique<Op::Multiply>();
    case Op::DIVIDE: return std::make_unique<Op::Divide>();
    case Op::POWER: return std::make_unique<Op::Power>();
    case Op::PRIOR_POWER: return std::make_unique<Op::PriorPower>();
    case Op::ROOT: return std::make_unique<Op::Root>();
    default: throw Exception("Parse error: unknown operator");
    }
}

}  // namespace Lepton
