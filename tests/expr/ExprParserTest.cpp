/*
 * Checks the Lepton formula parser from raw text to evaluated number. Tables of formulas go
 * through parsing and evaluation and are compared with expected values, while malformed texts must
 * raise a given exception class with an exact message. Further tests look one level down, at the
 * token stream, the text helpers, the numbering of the built-in functions and functions supplied
 * by the caller. The rest cover limits on nesting and size, and random input whose tree and stack
 * evaluations must agree. Table-driven loops name their current case with SCOPED_TRACE, so a
 * failure shows which text caused it.
 */
#include "expr/Exception.hpp"
#include "expr/ExprParser.hpp"

#include "ExprTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using exprtest::kInf;
using exprtest::kNaN;
using exprtest::Near;

namespace {

// Uses a temporary parser for each call, so nothing carries over from one formula to the next.
// Exceptions from parsing or evaluation are not caught here and fail the calling test.
double Eval(const std::string& text, const Lepton::VariableMap& variables = {})
{
    return Lepton::ExprParser().Parse(text).Evaluate(variables);
}

TEST(ExprParserTest, EvaluatesFormulaTable)
{
    // "$PI" and "$ANS" are ordinary map entries here, not constants of the parser, so "x*y+$ANS"
    // gives 2*3+7 = 13. The map also sets x to 2, which the rows with definitions after ";" must
    // override: "x*2; x=3" is 6, not 4.
    const Lepton::VariableMap vars{{"x", 2.0}, {"y", 3.0}, {"$PI", M_PI}, {"$ANS", 7.0}};
    struct Case {
        const char* text;
        double expected;
    };
    // Many expected values separate two possible groupings. "2>3>2" is (2^3)^2 = 64, while "2^3>2"
    // is 2^(3^2) = 512. "2@16@2" groups from the left: the square root of 16 is 4, and the 4th
    // root of 2 is 2^0.25. "(-3)@-8" is (-8)^(-1/3) = -0.5. In "x*2; x=y+1; y=3", y is known when
    // x is resolved, so x is 4 and the result 8.
    const Case cases[] = {
        // precedence and associativity
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"8/2/2", 2},
        {"8-2-2", 4},
        {"2^3^2", 64},  // "^" is left-associative
        {"2>3>2", 64},
        {"2^3>2", 512},  // ">" binds tighter than "^"
        {"2*3^2", 18},
        {"1+2^2*3", 13},
        // unary minus: binds tighter than * and /, looser than ^ and >
        {"-2^2", -4},
        {"-2>2", -4},
        {"2*-3", -6},
        {"2^-1", 0.5},
        {"2--3", 5},
        {"-x*y", -6},
        {"--2", 2},
        {"-(1+2)", -3},
        // roots: a@b is the a-th root of b
        {"3@27", 3},
        {"2@9", 3},
        {"2@16@2", std::pow(2.0, 0.25)},
        {"3@-8", -2},   // odd root of a negative number is real
        {"5@-32", -2},
        {"-3@-8", 2},     // reads -(3@-8)
        {"(-3)@-8", -0.5},
        {"2@-4", kNaN}, // even root of a negative number
        {"2.5@-4", kNaN},
        // number forms
        {"1.5e2", 150},
        {".5", 0.5},
        {"5.", 5},
        {"2E+3", 2000},
        {"2e-3", 0.002},
        {"1e400", kInf},
        {" 1 + 2 ", 3},
        {"\t1\n+\r2", 3},
        // variables and names with "$"
        {"x*y+$ANS", 13},
        {"$PI", M_PI},
        // functions
        {"sqrt(16)", 4},
        {"exp(1)", M_E},
        {"log(exp(2))", 2},
        {"ln(exp(2))", 2},
        {"log10(1000)", 3},
        {"sin(x)", std::sin(2.0)},
        {"cos(x)", std::cos(2.0)},
        {"sec(x)", 1 / std::cos(2.0)},
        {"csc(x)", 1 / std::sin(2.0)},
        {"tan(x)", std::tan(2.0)},
        {"cot(x)", 1 / std::tan(2.0)},
        {"asin(0.5)", std::asin(0.5)},
        {"acos(0.5)", std::acos(0.5)},
        {"atan(x)", std::atan(2.0)},
        {"sinh(x)", std::sinh(2.0)},
        {"cosh(x)", std::cosh(2.0)},
        {"tanh(x)", std::tanh(2.0)},
        {"erf(0.5)", std::erf(0.5)},
        {"erfc(0.5)", std::erfc(0.5)},
        {"step(0)", 1},
        {"step(-1e-300)", 0},
        {"delta(0)", 1},
        {"delta(1e-300)", 0},
        {"square(-3)", 9},
        {"cube(-2)", -8},
        {"recip(4)", 0.25},
        {"min(x,y)", 2},
        {"max(x,y)", 3},
        {"abs(-2.5)", 2.5},
        {"cbrt(27)", 3},
        {"cbrt(-8)", -2},  // the real cube root, not NaN
        {"max(1, min(4, 2+y))", 4},
        {"sqrt(-1)", kNaN},
        {"log(0)", -kInf},
        {"1/0", kInf},
        // angle units with the zero rule
        {"sin_o(180)", 0},
        {"cos_o(90)", 0},
        {"tan_o(180)", 0},
        {"cot_o(90)", 0},
        {"sin(3.141592653589793)", std::sin(3.141592653589793)},
        {"sin_o(30)", 0.5},
        {"cos_g(100)", 0},
        {"sin_g(100)", 1},
        {"asin_o(1)", 90},
        {"acot_o(0)", 90},
        {"acot_g(0)", 100},
        {"acos_r(1)", 0},
        {"acot_r(0)", M_PI / 2},
        {"atan_g(1)", 50},
        {"cot_g(0)", kInf},
        {"cot_g(200)", kInf},
        {"sin_r($PI)", 0},
        // named subexpressions after ";"
        {"x*2; x=3", 6},
        {"x*2; x=y+1; y=3", 8},
        {"x*2; x=5; x=7", 10},  // the leftmost definition wins
        {"1;", 1},
        {"1; ", 1},
    };
    for (const Case& c : cases) {
        // Adds the formula to each failure message of this iteration; without it a failed
        // comparison would show only the two numbers.
        SCOPED_TRACE(c.text);
        // Infinite results must match exactly, so "cot_g(200)" passes only if the tangent has
        // become exactly 0 before the division. A residue near 1e-16 would give a huge finite
        // number and fail.
        EXPECT_TRUE(Near(Eval(c.text, vars), c.expected));
    }
}

TEST(ExprParserTest, ZeroRuleLeavesTinyCotangentOfGrads)
{
    // cot_g applies the zero rule to the tangent, before the reciprocal.
    const double v = Eval("cot_g(100)");
    // The tangent of 100 grads is about 1.6e16 in double precision, so its reciprocal is about
    // 6e-17. The two checks together demand a tiny value that was not rounded to 0.
    EXPECT_NE(v, 0.0);
    EXPECT_LT(std::fabs(v), 1e-15);
    // The tangent of 180 degrees keeps its rounding residue of about -1.22e-16 here, and the
    // reciprocal is about -8.165e15 instead of the infinity that "cot_g(200)" gives. The tolerance
    // is wide because the expected number is written with four digits only.
    EXPECT_TRUE(Near(Eval("cot_o(180)"), -8.165e15, 1e-3));
}

// Traces the order of resolution: y takes x from the map, so y = 10+1 = 11 and the result is 22.
// If the definition x=3 reached into y, the result would be 8.
TEST(ExprParserTest, DefinitionSeesOnlyNamesToItsRight)
{
    // y is defined before x is known, so x inside y stays a free variable.
    EXPECT_TRUE(Near(Eval("y*2; x=3; y=x+1", {{"x", 10}}), 22));
}

// Returns true only if parsing throws E or a class derived from it, and then stores the text of
// the exception. A successful parse or another exception gives false and leaves *message as it
// was. Only Parse runs, so errors that appear at evaluation are not seen here.
template <class E>
bool Throws(const std::string& text, std::string* message)
{
    try {
        Lepton::ExprParser().Parse(text);
    } catch (const E& e) {
        *message = e.what();
        return true;
    } catch (...) {
    }
    return false;
}

// Plain stands for the base exception class with both narrower classes ruled out. Uncomplete marks
// texts that break off too early, such as "2*", which more typing could still complete.
enum class Kind { Uncomplete, Critical, Plain };

TEST(ExprParserTest, RejectsMalformedTextWithClassAndMessage)
{
    struct Case {
        const char* text;
        Kind kind;
        const char* message;
    };
    // The same fragment changes class with what follows it: "2E" at the end of the text is
    // incomplete, but in "2E*3" the number can no longer be completed and the error is critical.
    // "1.2.3" splits into the numbers "1.2" and ".3", so the second one is reported as leftover
    // text. In "sin (30)" the blank turns sin into a variable name, which leaves "(" as the
    // unexpected part.
    const Case cases[] = {
        {"", Kind::Uncomplete, "Parse error: unexpected end of expression"},
        {"   ", Kind::Uncomplete, "Parse error: unexpected end of expression"},
        {"2*", Kind::Uncomplete, "Parse error: unexpected end of expression"},
        {"-", Kind::Uncomplete, "Parse error: unexpected end of expression"},
        {"2*(3+4", Kind::Uncomplete, "Parse error: unbalanced parentheses"},
        {"max(1,2", Kind::Uncomplete, "Parse error: unbalanced parentheses"},
        {"+2", Kind::Critical, "Parse error: unexpected token: +"},
        {"max()", Kind::Critical, "Parse error: unexpected token: )"},
        {"max(1,)", Kind::Critical, "Parse error: unexpected token: )"},
        {"2)", Kind::Critical, "Parse error: unexpected text at end of expression: )"},
        {"2 3", Kind::Critical, "Parse error: unexpected text at end of expression: 3"},
        {"2x", Kind::Critical, "Parse error: unexpected text at end of expression: x"},
        {"2(3)", Kind::Critical, "Parse error: unexpected text at end of expression: ("},
        {"sin (30)", Kind::Critical, "Parse error: unexpected text at end of expression: ("},
        {"1.2.3", Kind::Critical, "Parse error: unexpected text at end of expression: .3"},
        {"max(1)", Kind::Plain, "Parse error: wrong number of arguments to function: max"},
        {"sin(1,2)", Kind::Plain, "Parse error: wrong number of arguments to function: sin"},
        {"foo(1)", Kind::Plain, "Parse error: unknown function: foo"},
        {"SIN(1)", Kind::Plain, "Parse error: unknown function: SIN"},
        {"sec_o(1)", Kind::Plain, "Parse error: unknown function: sec_o"},
        {"x; =3", Kind::Plain, "Parse error: subexpression does not specify a name"},
        {"x; y", Kind::Plain, "Parse error: subexpression does not specify a name"},
        {"x; y=3 4", Kind::Plain, "Parse error: unexpected text at end of subexpression: 4"},
        {"x; y=", Kind::Uncomplete, "Parse error: unexpected end of expression"},
        // a dangling exponent is still being typed; junk inside a number never becomes one
        {"2E", Kind::Uncomplete, "Parse error: incomplete number: 2E"},
        {"2E+", Kind::Uncomplete, "Parse error: incomplete number: 2E+"},
        {"1+1.5e-", Kind::Uncomplete, "Parse error: incomplete number: 1.5e-"},
        {".", Kind::Uncomplete, "Parse error: incomplete number: ."},
        {"x; x=2E", Kind::Uncomplete, "Parse error: incomplete number: 2E"},
        {"2E*3", Kind::Critical, "Parse error: invalid number: 2E"},
        {"(2E)", Kind::Critical, "Parse error: invalid number: 2E"},
        {"2E; x=1", Kind::Critical, "Parse error: invalid number: 2E"},
        {"1e5.3", Kind::Critical, "Parse error: invalid number: 1e5.3"},
        {".e5", Kind::Critical, "Parse error: invalid number: .e5"},
        {".+1", Kind::Critical, "Parse error: invalid number: ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Declared inside the loop, so a row whose text does not throw is compared with an empty
        // message and not with that of the previous row.
        std::string message;
        switch (c.kind) {
        case Kind::Uncomplete:
            EXPECT_TRUE(Throws<Lepton::ExceptionUncomplete>(c.text, &message));
            break;
        case Kind::Critical:
            EXPECT_TRUE(Throws<Lepton::ExceptionCritical>(c.text, &message));
            break;
        case Kind::Plain:
            // Catching the base class also accepts the derived ones, so the two negative checks
            // below are needed to pin the class down. They leave message untouched when they
            // return false, and the comparison after the switch still sees the text stored by this
            // call.
            EXPECT_TRUE(Throws<Lepton::Exception>(c.text, &message));
            EXPECT_FALSE(Throws<Lepton::ExceptionCritical>(c.text, &message));
            EXPECT_FALSE(Throws<Lepton::ExceptionUncomplete>(c.text, &message));
            break;
        }
        EXPECT_EQ(message, c.message);
    }
}

TEST(ExprParserTest, UnknownVariableFailsAtEvaluation)
{
    // Parsing accepts a name without a value, because values arrive only with the map given to
    // Evaluate. The same parsed expression can thus be evaluated with different variables.
    const auto expression = Lepton::ExprParser().Parse("x+1");
    try {
        expression.Evaluate();
        // FAIL records a failure and returns from the test; it throws nothing, so the handler
        // below cannot swallow it.
        FAIL() << "no error";
    } catch (const Lepton::Exception& e) {
        EXPECT_STREQ(e.what(), "No value specified for variable x");
    }
}

TEST(ExprParserTest, TokenizesIntoKindsTheCalculatorTests)
{
    using K = Lepton::ExprToken;
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, K::Kind>> tokens;
    };
    // A name directly followed by "(" forms one function token that includes the parenthesis,
    // while a blank between them gives a name and a separate parenthesis. A number token keeps a
    // dangling exponent and its sign, as in "2E+", which lets the parser report the whole
    // fragment. "1e5.3" stays one token, but a second exponent ends the number: "1e5e3" gives
    // "1e5" and the name "e3".
    const Case cases[] = {
        {"sin(x)+$ANS", {{"sin(", K::FunctionCall}, {"x", K::Name}, {")", K::CloseParen}, {"+", K::Operator},
                         {"$ANS", K::Name}}},
        {"2E", {{"2E", K::Number}}},
        {"2E+", {{"2E+", K::Number}}},
        {"1.2.3", {{"1.2", K::Number}, {".3", K::Number}}},
        {"1e5.3", {{"1e5.3", K::Number}}},
        {"1e5e3", {{"1e5", K::Number}, {"e3", K::Name}}},
        {"max(a, b)", {{"max(", K::FunctionCall}, {"a", K::Name}, {",", K::Comma}, {"b", K::Name},
                       {")", K::CloseParen}}},
        {"sin (30)", {{"sin", K::Name}, {"(", K::OpenParen}, {"30", K::Number}, {")", K::CloseParen}}},
        {"a_1.b>2@3", {{"a_1.b", K::Name}, {">", K::Operator}, {"2", K::Number}, {"@", K::Operator}, {"3", K::Number}}},
        {"", {}},
        {" \t ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto tokens = Lepton::ExprParser::Tokenize(c.text);
        // Must be the fatal form of the check: the loop below indexes both lists with the same i,
        // and a shorter expected list would be read past its end.
        ASSERT_EQ(tokens.size(), c.tokens.size());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(tokens[i].text, c.tokens[i].first) << "token " << i;
            EXPECT_EQ(tokens[i].kind, c.tokens[i].second) << "token " << i;
        }
    }
    // The numbering is part of the calculator's contract.
    EXPECT_EQ(K::Number, 0);
    EXPECT_EQ(K::Blank, 7);
    // Tokenize drops blanks, but ReadToken returns them as tokens of their own. Position 1 of "1 +
    // 2" is the blank after the 1.
    EXPECT_EQ(Lepton::ExprParser::ReadToken("1 + 2", 1).kind, K::Blank);
    EXPECT_EQ(Lepton::ExprParser::ReadToken("1 + 2", 1).text, " ");
}

TEST(ExprParserTest, TextHelpers)
{
    // Since Tokenize drops blanks, joining its tokens again yields the formula in compact form.
    EXPECT_EQ(Lepton::ConcatTokens(Lepton::ExprParser::Tokenize("sin( x ) + 2")), "sin(x)+2");
    EXPECT_EQ(Lepton::ConcatTokens({}), "");
    EXPECT_TRUE(Lepton::IsNumberChar('.'));
    EXPECT_TRUE(Lepton::IsNumberChar('7'));
    EXPECT_FALSE(Lepton::IsNumberChar('e'));
    // Where char is signed, this byte is a negative number, so the helper has to reject it without
    // treating it as a valid index or character class.
    EXPECT_FALSE(Lepton::IsNumberChar('\xB5'));
    EXPECT_EQ(Lepton::ExprParser::StripBlanks(" \t a b \r\n"), "a b");
    EXPECT_EQ(Lepton::ExprParser::StripBlanks("   "), "");

    struct Case {
        const char* in;
        const char* out;
    };
    // The rows fit a rule that appends as many ")" as there are more "(" than ")" in total,
    // without looking at their order. "2*(3+sin(1" has two open and none closed, so two are added;
    // ")(" has one of each and stays; "1)" has a surplus of ")" and is not changed either.
    for (const Case& c : {Case{"2*(3+sin(1", "2*(3+sin(1))"}, Case{")(", ")("}, Case{"((1)", "((1))"},
                          Case{"", ""}, Case{"1)", "1)"}}) {
        std::string text = c.in;
        Lepton::CloseParentheses(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(ExprParserTest, FunctionTableNamesMatchTheirOperations)
{
    const char* names[] = {"sqrt", "exp", "log", "sin", "cos", "sec", "csc", "tan", "cot", "asin", "acos", "atan",
                           "sinh", "cosh", "tanh", "erf", "erfc", "step", "delta", "square", "cube", "recip",
                           "min", "max", "abs", "sin_r", "cos_r", "tan_r", "cot_r", "asin_r", "acos_r", "atan_r",
                           "acot_r", "sin_o", "cos_o", "tan_o", "cot_o", "asin_o", "acos_o", "atan_o", "acot_o",
                           "sin_g", "cos_g", "tan_g", "cot_g", "asin_g", "acos_g", "atan_g", "acot_g", "log10",
                           "ln", "cbrt"};
    const Lepton::ExprParser parser;
    int previousId = -1;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The name is passed with "(" because function tokens carry it. The empty map means that
        // no external functions take part, and GetName must return the name without the
        // parenthesis.
        const auto op = parser.MakeFunctionOperation(std::string(name) + "(", {});
        EXPECT_EQ(op->GetName(), name);
        // Listed in id order, skipping only the constant forms between recip and min.
        EXPECT_GT(op->GetId(), previousId);
        // Starting from -1 and demanding a strictly larger id each time catches duplicates as well
        // as reordering. A new function has to be entered in the list above at the place its id
        // gives it.
        previousId = op->GetId();
    }
    EXPECT_EQ(parser.MakeFunctionOperation("recip(", {})->GetId(), Lepton::Operation::RECIPROCAL);
    EXPECT_EQ(parser.MakeFunctionOperation("cbrt(", {})->GetId(), 65);
}

// f(a, b) = a * b^2, with its partial derivatives.
class ProductFunction : public Lepton::ExternalFunction {
public:
    int GetArgumentCount() const override { return 2; }
    double Evaluate(const double* a) const override { return a[0] * a[1] * a[1]; }
    // orders holds one derivative order for each argument, so {1, 0} asks for the derivative by a,
    // which is b^2, and {0, 1} for the one by b, which is 2ab. At a=2, b=3 these are 9 and 12.
    double DerivativeValue(const double* a, const std::vector<int>& orders) const override
    {
        if (orders == std::vector<int>{1, 0}) {
            return a[1] * a[1];
        }
        if (orders == std::vector<int>{0, 1}) {
            return 2 * a[0] * a[1];
        }
        return 0;
    }
    // The class has no data members, so a newly made object is equivalent to a copy. The caller
    // owns the result.
    std::unique_ptr<Lepton::ExternalFunction> Clone() const override { return std::make_unique<ProductFunction>(); }
};

TEST(ExprParserTest, ExternalFunctionsTakePrecedenceOverBuiltIns)
{
    ProductFunction f;
    // The map holds plain pointers to the local f, under two names. Ownership stays with the test,
    // and f has to outlive the parsing.
    const Lepton::FunctionMap functions{{"sin", &f}, {"f", &f}};
    const Lepton::ExprParser parser;
    // The built-in sin takes one argument, so accepting two here already shows that the external
    // function replaced it. The value is 2*3*3 + 5*1*1 = 18 + 5.
    const auto expression = parser.ParseWithDefinitions("sin(2, 3) + f(x, 1)", functions);
    EXPECT_EQ(expression.GetRoot().GetChildren()[0].GetOperation()->GetId(), Lepton::Operation::CUSTOM);
    EXPECT_DOUBLE_EQ(expression.Evaluate({{"x", 5}}), 18 + 5);
    // The argument count of an external function comes from GetArgumentCount and is enforced
    // during parsing, before anything is evaluated.
    EXPECT_THROW(parser.ParseWithDefinitions("f(1)", functions), Lepton::Exception);
}

TEST(ExprParserTest, LimitsNestingAndSizeWithCriticalError)
{
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // Builds "a0; a0=a1*a1; a1=a2*a2; ..." with 40 definitions. Each name stands for two uses of
    // the next, so full expansion would need 2^40 leaves, about 1.1e12, from a very short text. A
    // limit on the text length alone could not stop this.
    std::string doubling = "a0";
    for (int i = 0; i < 40; ++i) {
        doubling += "; a" + std::to_string(i) + "=a" + std::to_string(i + 1) + "*a" + std::to_string(i + 1);
    }
    // No parentheses are needed for a deep tree: addition groups from the left, so each "+1" puts
    // the sum so far one level deeper.
    std::string longSum = "1";
    for (int i = 0; i < 5000; ++i) {
        longSum += "+1";
    }
    const Case cases[] = {
        {"parentheses", std::string(100000, '(') + "1", "Parse error: expression nested too deeply"},
        {"minus signs", std::string(100000, '-') + "1", "Parse error: expression nested too deeply"},
        {"function calls", [] { std::string s; for (int i = 0; i < 50000; ++i) s += "sin("; return s + "1"; }(),
         "Parse error: expression nested too deeply"},
        {"long chain", longSum, "Parse error: expression nested too deeply"},
        {"doubling definitions", doubling, "Parse error: expression too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Lepton::ExprParser().Parse(c.text);
            // ADD_FAILURE does not leave the test, so the remaining cases still run. An exception
            // of another class is not caught below and fails the test as a whole.
            ADD_FAILURE() << "no error";
        } catch (const Lepton::ExceptionCritical& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Formulas a person types stay well inside the limits.
    EXPECT_DOUBLE_EQ(Eval(std::string(200, '(') + "1" + std::string(200, ')')), 1);
    std::string sum = "0";
    for (int i = 0; i < 300; ++i) {
        sum += "+1";
    }
    EXPECT_DOUBLE_EQ(Eval(sum), 300);
}

// Random texts from the formula alphabet and arbitrary bytes: every text either parses or raises
// a Lepton exception, and whatever parses evaluates the same through the tree and the stack form.
TEST(ExprParserTest, RandomTextNeverCrashes)
{
    const std::string alphabet = "0123456789.eE+-*/^@>(),; =xy$_sincoqrtmaxlg";
    const std::vector<std::string> words = {"sin(", "max(", "cot_g(", "sqrt(", "x", "y", "1e", "2E+", ";x=", "@",
                                            ">", "(", ")", ",", "-", "  "};
    // The fixed seed makes a failure repeatable. The C++ standard fixes the output of mt19937 but
    // not that of the distribution classes, so plain remainders are used to get the same texts on
    // every platform.
    std::mt19937 rng(20240523u);
    const Lepton::ExprParser parser;
    const Lepton::VariableMap vars{{"x", 0.7}, {"y", -1.3}};
    int parsed = 0;
    for (int iteration = 0; iteration < 20000; ++iteration) {
        std::string text;
        // Gives 0 to 23 pieces, so empty texts occur too. A piece may be a whole word, which makes
        // the text longer than this number.
        const int length = static_cast<int>(rng() % 24);
        for (int i = 0; i < length; ++i) {
            // Six picks in ten add a character of the alphabet, three add a ready-made fragment
            // and one adds an arbitrary byte. The fragments make calls and cut-off numbers far
            // more frequent than single characters would.
            const unsigned pick = rng() % 10;
            if (pick < 6) {
                text += alphabet[rng() % alphabet.size()];
            } else if (pick < 9) {
                text += words[rng() % words.size()];
            } else {
                text += static_cast<char>(rng() % 256);
            }
        }
        SCOPED_TRACE(text);
        try {
            const auto expression = parser.Parse(text);
            ++parsed;
            double tree = 0;
            // Failures at evaluation are caught apart from those of parsing, so a text with an
            // unknown name still counts as parsed but skips the comparison, for which it has no
            // value.
            try {
                tree = expression.Evaluate(vars);
            } catch (const Lepton::Exception&) {
                continue;  // a name that is not a variable of the map
            }
            const double stack = expression.CreateStackProgram().Evaluate(vars);
            // The comparison is exact, without a tolerance, so both forms must round alike. NaN is
            // never equal to itself and needs its own branch.
            EXPECT_TRUE((std::isnan(tree) && std::isnan(stack)) || tree == stack) << tree << " vs " << stack;
        } catch (const Lepton::Exception&) {
        }
    }
    // Without this check the test would pass even if every random text were rejected and nothing
    // was ever compared.
    EXPECT_GT(parsed, 100);  // the generator does reach valid formulas
}

}  // namespace
