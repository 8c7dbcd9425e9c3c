#pragma once

#include "expr/ExprNode.hpp"
#include "expr/ExternalFunction.hpp"
#include "expr/Operation.hpp"
#include "expr/ParsedExpression.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The formula language of the calculator: a tokenizer, a precedence-climbing parser with named
// subexpressions after ";" and the table of function names. Every error is one of the three
// exception classes, which tell the calculator whether more typing can still complete the text.
namespace Lepton {

// One token of a formula. The kind numbers are fixed: the calculator tests them.
struct ExprToken {
    enum Kind { Number, Operator, Name, FunctionCall, OpenParen, CloseParen, Comma, Blank };

    ExprToken(std::string tokenText, Kind tokenKind) : text(std::move(tokenText)), kind(tokenKind) {}

    std::string text;  // as it stands in the formula; a function call includes its "("
    Kind kind;
};

// External functions by name; the parser clones the ones it uses.
using FunctionMap = std::map<std::string, const ExternalFunction*>;

inline constexpr std::string_view DigitChars = "0123456789";
// The operator table is indexed by the position of the operator in OperatorChars.
inline constexpr std::string_view OperatorChars = "+-*/^@>";
inline constexpr std::array<int, 7> OperatorPrecedence = {0, 0, 1, 1, 3, 3, 5};
inline constexpr std::array<bool, 7> OperatorLeftAssoc = {true, true, true, true, true, true, true};
inline constexpr std::array<Operation::Id, 7> OperatorIds = {
    Operation::ADD, Operation::SUBTRACT, Operation::MULTIPLY, Operation::DIVIDE,
    Operation::POWER, Operation::ROOT, Operation::PRIOR_POWER};

class ExprParser {
public:
    // Fills the function table; it does not change afterwards.
    ExprParser();

    ParsedExpression Parse(const std::string& expression) const;
    ParsedExpression ParseWithDefinitions(const std::string& expression, const FunctionMap& customFunctions) const;

    // The tokens in text order without the blanks; never fails.
    static std::vector<ExprToken> Tokenize(const std::string& expression);
    // The token that begins at `start` (inside the text).
    static ExprToken ReadToken(const std::string& expression, std::size_t start);
    static std::string StripBlanks(const std::string& text);

    // The tree of the longest formula from `pos` with no operator below `precedence` outside
    // parentheses; advances `pos` past the tokens used.
    ExprNode ParseLevel(const std::vector<ExprToken>& tokens, std::size_t& pos, const FunctionMap& customFunctions,
                        const std::map<std::string, ExprNode>& subexpressionDefs, int precedence) const;

    static std::unique_ptr<Operation> MakeOperatorOperation(const std::string& op);
    // `token` is the function call token, "sin(": the name is the text before the "(".
    std::unique_ptr<Operation> MakeFunctionOperation(const std::string& token, const FunctionMap& customFunctions) const;

    // Appends the ")" that the text leaves open.
    static void CloseParentheses(std::string& expression);

private:
    struct ParseState;

    ExprNode ParseTokens(const std::vector<ExprToken>& tokens, std::size_t& pos, const FunctionMap& customFunctions,
                         const std::map<std::string, ExprNode>& subexpressionDefs, bool tokensEndText,
                         std::size_t& nodeCount) const;
    ExprNode ParseLevel(ParseState& state, int precedence, int& depth) const;
    ExprNode ParseOperand(ParseState& state, int& depth) const;

    std::map<std::string, Operation::Id, std::less<>> m_functions;
};

// The texts of the tokens joined in order.
std::string ConcatTokens(const std::vector<ExprToken>& tokens);
// True for "." and the ten digits.
bool IsNumberChar(char c);
// Appends one ")" for each "(" the text leaves open (the count of "(" minus the count of ")").
void CloseParentheses(std::string& expression);

}  // namespace Lepton
