/*
 * Parses formula text into an expression tree by precedence climbing. ParseWithDefinitions splits
 * off the definitions behind semicolons, parses them from right to left and then parses the
 * primary expression, where defined names are replaced by copies of their trees. ParseLevel joins
 * operands with binary operators; ParseOperand reads a single operand and calls ParseLevel back
 * for parentheses, arguments and negation. A ParseState carries the position and limits through
 * this recursion. Callers tell unfinished from hopeless text by the exception's type, so each
 * throw must keep its class.
 */
#include "expr/ExprParser.hpp"

#include "expr/Exception.hpp"
#include "platform/NumberParse.hpp"

#include <algorithm>

namespace Lepton {

namespace {

// Limits that keep a hostile or mistyped text from exhausting the stack or memory: every tree
// operation recurses over the depth, and a definition used twice in the next one doubles the size.
// A calculator formula stays far below both.
constexpr int kMaxNesting = 400;
constexpr std::size_t kMaxNodes = 100000;

// Checks a number token and gives its value. The tokenizer keeps an unfinished exponent ("2E",
// "2E+") in one token while it is typed; such a token is incomplete when it ends the text, and a
// token with characters after a complete number ("1e5.3") can never be a number.
double NumberValue(const std::string& text, bool atTextEnd)
{
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    std::size_t mantissaDigits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    // A lone "." can still grow into ".5".
    bool incomplete = mantissaDigits == 0 && text == ".";
    bool valid = mantissaDigits > 0;
    if (valid && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            valid = false;
            // "2E" and "2E+" run out of characters here and may be completed; "2Ex" stops at the x
            // and may not.
            incomplete = i == text.size();
        }
    }
    if (valid && i == text.size()) {
        std::size_t used = 0;
        // The scan above decides which spellings count as numbers; the conversion must then use
        // every character as well.
        const auto value = platform::ParseDoublePrefix(std::string_view(text), &used);
        if (value && used == text.size()) {
            return *value;  // beyond the double range: +inf, or 0 for a tiny value
        }
    }
    if (incomplete && atTextEnd) {
        throw ExceptionUncomplete("Parse error: incomplete number: " + text);
    }
    throw ExceptionCritical("Parse error: invalid number: " + text);
}

// The depth and the node count of a tree.
void Measure(const ExprNode& node, int& depth, std::size_t& nodes)
{
    // `depth` is overwritten while `nodes` is added to, so the caller must start `nodes` at 0. A
    // leaf has depth 1.
    int childDepth = 0;
    for (const ExprNode& child : node.GetChildren()) {
        int d = 0;
        Measure(child, d, nodes);
        childDepth = std::max(childDepth, d);
    }
    depth = childDepth + 1;
    ++nodes;
}

}  // namespace

// Shared by all nested calls over one token list. `pos` and `nodeCount` refer to the caller's
// variables: the caller sees where parsing stopped, and the count runs on over definitions and
// primary expression. `nesting` starts at 0 for each list.
struct ExprParser::ParseState {
    const std::vector<ExprToken>& tokens;
    std::size_t& pos;
    const FunctionMap& functions;
    const std::map<std::string, ExprNode>& definitions;
    bool tokensEndText;       // the last token ends the text: more typing continues it
    std::size_t& nodeCount;   // nodes made for the whole text so far
    int nesting = 0;          // ParseLevel calls now open

    bool AtEnd() const { return pos >= tokens.size(); }
    const ExprToken& Current() const { return tokens[pos]; }

    // Called before the counted nodes are built or copied, so the limit acts before the memory is
    // used. Exactly kMaxNodes still passes.
    void CountNodes(std::size_t count)
    {
        nodeCount += count;
        if (nodeCount > kMaxNodes) {
            throw ExceptionCritical("Parse error: expression too long");
        }
    }
    // Used both for open calls and for the depth of the finished tree, as either can grow without
    // the other. 400 passes, 401 throws.
    static void CheckDepth(int depth)
    {
        if (depth > kMaxNesting) {
            throw ExceptionCritical("Parse error: expression nested too deeply");
        }
    }
};

ParsedExpression ExprParser::Parse(const std::string& expression) const
{
    return ParseWithDefinitions(expression, FunctionMap{});
}

ParsedExpression ExprParser::ParseWithDefinitions(const std::string& expression,
                                                  const FunctionMap& customFunctions) const
{
    // Split off the definitions after each ";", rightmost first; an empty one is dropped.
    struct Definition {
        std::string text;
        bool endsText;
    };
    std::vector<Definition> subexpressions;
    std::string primary = expression;
    bool last = true;
    // "a+b; b=c*2; c=3" yields "c=3" first, then "b=c*2", and leaves "a+b". A definition can
    // therefore use those to its right; a name defined only to its left stays a variable.
    for (std::size_t split = primary.rfind(';'); split != std::string::npos; split = primary.rfind(';')) {
        std::string sub = StripBlanks(primary.substr(split + 1));
        if (!sub.empty()) {
            subexpressions.push_back({std::move(sub), last});
        }
        // Cleared even when the piece was empty: in "2E;" the semicolon already closes the number,
        // so typing on cannot complete it.
        last = false;
        primary.resize(split);
    }

    std::size_t nodeCount = 0;
    std::map<std::string, ExprNode> definitions;
    for (const Definition& sub : subexpressions) {
        // Without "=" the name stays empty and the throw below comes before `equals + 1` is used.
        const std::size_t equals = sub.text.find('=');
        const std::string name = equals == std::string::npos ? std::string() : StripBlanks(sub.text.substr(0, equals));
        if (name.empty()) {
            throw Exception("Parse error: subexpression does not specify a name");
        }
        const std::vector<ExprToken> tokens = Tokenize(sub.text.substr(equals + 1));
        std::size_t pos = 0;
        ExprNode tree = ParseTokens(tokens, pos, customFunctions, definitions, sub.endsText, nodeCount);
        // For a name defined twice, the leftmost definition replaces the other for everything
        // parsed afterwards; trees built earlier keep their copies of the old one.
        definitions[name] = std::move(tree);
        if (pos < tokens.size()) {
            throw Exception("Parse error: unexpected text at end of subexpression: " + tokens[pos].text);
        }
    }

    const std::vector<ExprToken> tokens = Tokenize(primary);
    std::size_t pos = 0;
    ExprNode root = ParseTokens(tokens, pos, customFunctions, definitions, last, nodeCount);
    // ParseLevel returns at a token that is not an operator, so "a b" and "a)" come back with
    // tokens left over.
    if (pos < tokens.size()) {
        throw ExceptionCritical("Parse error: unexpected text at end of expression: " + tokens[pos].text);
    }
    return ParsedExpression(std::move(root));
}

ExprNode ExprParser::ParseLevel(const std::vector<ExprToken>& tokens, std::size_t& pos,
                                const FunctionMap& customFunctions,
                                const std::map<std::string, ExprNode>& subexpressionDefs, int precedence) const
{
    // This overload counts nodes from 0 on each call and treats the token list as the end of the
    // text.
    std::size_t nodeCount = 0;
    ParseState state{tokens, pos, customFunctions, subexpressionDefs, true, nodeCount};
    int depth = 0;
    return ParseLevel(state, precedence, depth);
}

ExprNode ExprParser::ParseTokens(const std::vector<ExprToken>& tokens, std::size_t& pos,
                                 const FunctionMap& customFunctions,
                                 const std::map<std::string, ExprNode>& subexpressionDefs, bool tokensEndText,
                                 std::size_t& nodeCount) const
{
    // Nesting starts afresh for this list, while nodeCount goes on from the lists before it.
    ParseState state{tokens, pos, customFunctions, subexpressionDefs, tokensEndText, nodeCount};
    int depth = 0;
    return ParseLevel(state, 0, depth);
}

ExprNode ExprParser::ParseLevel(ParseState& state, int precedence, int& depth) const
{
    // Reached for an empty text and after a trailing operator, as in "a+"; both can be completed
    // by typing.
    if (state.AtEnd()) {
        throw ExceptionUncomplete("Parse error: unexpected end of expression");
    }
    // Each open call is a stack frame: "((((" and "----" nest without making nodes.
    struct NestingGuard {
        int& nesting;
        // If the check throws, the destructor does not run and the count stays raised; the
        // exception abandons this state anyway.
        explicit NestingGuard(int& n) : nesting(++n) { ParseState::CheckDepth(nesting); }
        ~NestingGuard() { --nesting; }
    } guard(state.nesting);

    ExprNode result = ParseOperand(state, depth);
    while (!state.AtEnd() && state.Current().kind == ExprToken::Operator) {
        // Refers to the token itself, not to the position, so it stays valid while `pos` moves on
        // below.
        const std::string& text = state.Current().text;
        const std::size_t index = OperatorChars.find(text[0]);
        const int operatorPrecedence = OperatorPrecedence[index];
        // The operator is left unread for an enclosing call: in a*b+c the right operand of "*"
        // stops at "+".
        if (operatorPrecedence < precedence) {
            break;
        }
        ++state.pos;
        // A left-associative operator asks for a higher level on its right, so in a-b-c the second
        // "-" returns to this loop and gives (a-b)-c. A right-associative one passes its own level
        // and leaves the repeat to the right operand.
        int rightDepth = 0;
        ExprNode right =
            ParseLevel(state, OperatorLeftAssoc[index] ? operatorPrecedence + 1 : operatorPrecedence, rightDepth);
        state.CountNodes(1);
        // A left-associative chain opens few calls but deepens the tree with each operator: a sum
        // of 401 variables reaches depth 401 and is refused here.
        depth = std::max(depth, rightDepth) + 1;
        ParseState::CheckDepth(depth);
        result = ExprNode(MakeOperatorOperation(text), std::move(result), std::move(right));
    }
    return result;
}

ExprNode ExprParser::ParseOperand(ParseState& state, int& depth) const
{
    const ExprToken& token = state.Current();
    switch (token.kind) {
    case ExprToken::Number: {
        // Only the last token of the list that ends the text can still grow.
        const bool endsText = state.tokensEndText && state.pos + 1 == state.tokens.size();
        const double value = NumberValue(token.text, endsText);
        ++state.pos;
        state.CountNodes(1);
        depth = 1;
        return MakeValueNode<Operation::Constant>(value);
    }
    case ExprToken::Name: {
        ++state.pos;
        // A definition takes precedence over a variable of the same name; an unknown name is no
        // error and becomes a variable.
        const auto it = state.definitions.find(token.text);
        if (it == state.definitions.end()) {
            state.CountNodes(1);
            depth = 1;
            return ExprNode(std::make_unique<Operation::Variable>(token.text));
        }
        // If each definition adds the previous one to itself, starting from one node, the sizes
        // run 1, 3, 7 and so on. The running total is 65519 after fourteen doublings, and the
        // fifteenth throws at its second copy.
        std::size_t nodes = 0;
        Measure(it->second, depth, nodes);
        state.CountNodes(nodes);  // before copying: a doubling chain must stop here
        ParseState::CheckDepth(depth);
        return it->second;
    }
    case ExprToken::OpenParen: {
        ++state.pos;
        ExprNode inner = ParseLevel(state, 0, depth);
        if (state.AtEnd() || state.Current().kind != ExprToken::CloseParen) {
            throw ExceptionUncomplete("Parse error: unbalanced parentheses");
        }
        ++state.pos;
        return inner;
    }
    case ExprToken::FunctionCall: {
        // The token covers the opening parenthesis, so the first argument follows directly. At
        // least one is required: a ")" here is an unexpected token.
        ++state.pos;
        std::vector<ExprNode> args;
        int argsDepth = 0;
        for (;;) {
            int argDepth = 0;
            // A comma is not an operator, so it ends the argument's ParseLevel and is handled by
            // this loop.
            args.push_back(ParseLevel(state, 0, argDepth));
            argsDepth = std::max(argsDepth, argDepth);
            if (state.AtEnd() || state.Current().kind != ExprToken::Comma) {
                break;
            }
            ++state.pos;
        }
        if (state.AtEnd() || state.Current().kind != ExprToken::CloseParen) {
            throw ExceptionUncomplete("Parse error: unbalanced parentheses");
        }
        ++state.pos;
        state.CountNodes(1);
        depth = argsDepth + 1;
        ParseState::CheckDepth(depth);
        // The node's constructor compares the number of arguments with the operation's and throws
        // a plain Exception on a mismatch.
        return ExprNode(MakeFunctionOperation(token.text, state.functions), std::move(args));
    }
    case ExprToken::Operator:
        // Minus is the one operator that may start an operand: -a^b becomes -(a^b), -a*b becomes
        // (-a)*b, and "--a" recurses.
        if (token.text == "-") {
            ++state.pos;
            int operandDepth = 0;
            ExprNode operand = ParseLevel(state, 2, operandDepth);  // binds tighter than * and /, looser than ^
            state.CountNodes(1);
            depth = operandDepth + 1;
            ParseState::CheckDepth(depth);
            return MakeNode<Operation::Negate>(std::move(operand));
        }
        break;
    default:
        break;
    }
    // Any other token cannot start an operand, such as "*" in "a+*b", and no further typing
    // changes that.
    throw ExceptionCritical("Parse error: unexpected token: " + token.text);
}

}  // namespace Lepton
