/*
 * Checks the symbolic work on parsed expressions: differentiation, simplification, constant
 * folding, setting variables to values, renaming, and the refusal to work on an empty expression.
 * Each text is parsed, transformed and then judged in one of two ways. Derivatives are mostly
 * evaluated and compared as numbers, because their form may vary; simplified trees are mostly
 * printed and compared as exact text, because the form is what is tested. A transformation returns
 * a new expression, so calls can be chained.
 */
#include "expr/Exception.hpp"
#include "expr/ExprParser.hpp"
#include "expr/ParsedExpression.hpp"

#include "ExprTestSupport.hpp"

#include <gtest/gtest.h>

#include <sstream>

using exprtest::kNaN;
using exprtest::Near;
namespace L = Lepton;
using Op = Lepton::Operation;

namespace {

L::ParsedExpression ParsedExpressionParse(const std::string& text)
{
    return L::ExprParser().Parse(text);
}

// The printed form puts operands in brackets and so shows the shape of the tree, for example
// ((a)*(y))+(a). Changing how nodes print breaks the expected texts below.
std::string Text(const L::ParsedExpression& expression)
{
    std::ostringstream out;
    out << expression;
    return out.str();
}

// Every operation with a derivative, checked against a central difference at points away from
// kinks and poles.
TEST(ParsedExpressionTest, DerivativesMatchFiniteDifferences)
{
    struct Case {
        const char* text;
        double x;
    };
    // Functions with a kink are sampled on both sides of it: min(x, 2) has slope 1 at x = 1 and
    // slope 0 at x = 3. The points must stay much further from a kink or pole than the step h, or
    // the numeric slope would mix both sides.
    const Case cases[] = {
        {"x+3*x", 0.7},        {"5-x", 0.7},          {"x*x*x", 1.3},         {"1/x", 0.7},
        {"x/(1+x)", 0.4},      {"x^x", 1.3},          {"2^x", 0.7},           {"x^3", -1.2},
        {"-x*x", 0.7},         {"sqrt(x)", 2.0},      {"exp(2*x)", 0.3},      {"log(x)", 2.5},
        {"sin(x)", 0.7},       {"cos(x)", 0.7},       {"sec(x)", 0.7},        {"csc(x)", 0.7},
        {"tan(x)", 0.7},       {"cot(x)", 0.7},       {"asin(x)", 0.4},       {"acos(x)", 0.4},
        {"atan(x)", 2.0},      {"sinh(x)", 0.7},      {"cosh(x)", 0.7},       {"tanh(x)", 0.7},
        {"erf(x)", 0.6},       {"erfc(x)", 0.6},      {"square(x)", -1.7},    {"cube(x)", -1.7},
        {"recip(x)", 1.7},     {"min(x, 2)", 1.0},    {"min(x, 2)", 3.0},     {"max(x, 2)", 1.0},
        {"max(x*x, 2)", 3.0},  {"abs(x)", -1.5},      {"abs(x)", 1.5},        {"step(x)*x", 0.5},
        {"delta(x)+x", 0.5},   {"x*y + y", 0.5},      {"sin(x*y)/x", 1.1},    {"exp(-square(x))*x^2", 0.3},
    };
    const L::VariableMap base{{"y", 1.7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto expression = ParsedExpressionParse(c.text);
        const auto derivative = expression.Differentiate("x");
        // The error of a central difference shrinks with h squared, while rounding grows as h gets
        // smaller. At 1e-6 both stay well below the tolerance of 1e-6 for values of this size.
        const double h = 1e-6;
        L::VariableMap at = base;
        at["x"] = c.x + h;
        const double up = expression.Evaluate(at);
        at["x"] = c.x - h;
        const double down = expression.Evaluate(at);
        // The map still holds x - h here. The derivative belongs to the middle point, so x is set
        // back before it is evaluated: for x*x*x at 1.3 both sides are about 5.07.
        at["x"] = c.x;
        const double numeric = (up - down) / (2 * h);
        EXPECT_TRUE(Near(derivative.Evaluate(at), numeric, 1e-6));
        // Simplifying keeps the value.
        EXPECT_TRUE(Near(derivative.Simplify().Evaluate(at), numeric, 1e-6));
    }
}

TEST(ParsedExpressionTest, DerivativesOfConstantForms)
{
    // AddConstant, MultiplyConstant and PowerConstant arise from simplification.
    const auto simplified = ParsedExpressionParse("3*(x+2)^2.5 - 4").Simplify();
    const auto derivative = simplified.Differentiate("x");
    // At x = 1 the base x + 2 is 3, so the slope is 3 * 2.5 * 3^1.5, about 38.97; the -4 drops
    // out.
    EXPECT_TRUE(Near(derivative.Evaluate({{"x", 1.0}}), 3 * 2.5 * std::pow(3.0, 1.5)));
    EXPECT_TRUE(Near(ParsedExpressionParse("y").Differentiate("x").Evaluate({{"y", 1}}), 0));
    // Evaluating without any variables works only if the derivative of x no longer mentions x.
    EXPECT_TRUE(Near(ParsedExpressionParse("x").Differentiate("x").Evaluate(), 1));
}

TEST(ParsedExpressionTest, OperationsWithoutDerivativeRefuse)
{
    // Here '>' is a power operator and '@' a root, not comparisons. The last text puts the
    // operation inside a sum, so the refusal must also come up from a child node.
    for (const char* text : {"sin_o(x)", "x>2", "3@x", "log10(x)", "ln(x)", "cbrt(x)", "acot_g(x)", "1+cos_r(x)"}) {
        SCOPED_TRACE(text);
        try {
            // The error must come from Differentiate itself, not from a later evaluation, so the
            // result is not used.
            ParsedExpressionParse(text).Differentiate("x");
            ADD_FAILURE() << "no error";
        } catch (const L::Exception& e) {
            EXPECT_STREQ(e.what(), "differentiate not implemented");
        }
    }
}

TEST(ParsedExpressionTest, SimplifiesByTheRules)
{
    struct Case {
        const char* text;
        const char* simplified;
    };
    // Constants move to the front and merge: (2*x)/4 becomes 0.5*(x), and x-1 becomes -1+(x).
    // Negations cancel or move outwards, as in -x/y. The rules work on form and not on values: x/x
    // becomes 1 and x*0 becomes 0 whatever x holds later, so the result at x = 0 or at infinity
    // can differ from that of the unsimplified tree.
    const Case cases[] = {
        {"x*x", "square(x)"},
        {"x*x*x", "cube(x)"},
        {"x*square(x)", "cube(x)"},
        {"2*(3*x)", "6*(x)"},
        {"x*2", "2*(x)"},
        {"x/4", "0.25*(x)"},
        {"(2*x)/4", "0.5*(x)"},
        {"x+0", "x"},
        {"0+x", "x"},
        {"x+1", "1+(x)"},
        {"x-1", "-1+(x)"},
        {"0-x", "-(x)"},
        {"x+-y", "(x)-(y)"},
        {"-y+x", "(x)-(y)"},
        {"x--y", "(x)+(y)"},
        {"--x", "x"},
        {"-(2*x)", "-2*(x)"},
        {"x-x", "0"},
        {"x/x", "1"},
        {"0/x", "0"},
        {"1/x", "recip(x)"},
        {"x/1", "x"},
        {"-x/-y", "(x)/(y)"},
        {"-x/y", "-((x)/(y))"},
        {"x/recip(y)", "(x)*(y)"},
        {"x*recip(y)", "(x)/(y)"},
        {"-x*-y", "(x)*(y)"},
        {"-x*y", "-((x)*(y))"},
        {"x*0", "0"},
        {"1*x", "x"},
        {"0^x", "0"},
        {"1^x", "1"},
        {"x^0", "1"},
        {"x^1", "x"},
        {"x^-1", "recip(x)"},
        {"x^2", "square(x)"},
        {"x>3", "cube(x)"},
        {"x^0.5", "sqrt(x)"},
        {"x^2.5", "(x)^2.5"},
        {"x^y", "(x)^(y)"},
        {"3@0", "0"},
        {"x@1", "1"},
        {"3@x", "(3)@(x)"},
        {"max(1,2)", "2"},
        {"x+max(1,2)", "2+(x)"},
        {"sin(x)", "sin(x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(ParsedExpressionParse(c.text).Simplify()), c.simplified);
    }
    // The product rule gives 1*x + x*1, and the factors of 1 disappear. Like terms are not
    // collected, so the sum stays (x)+(x) and does not become 2*(x).
    EXPECT_EQ(Text(ParsedExpressionParse("x*x").Differentiate("x").Simplify()), "(x)+(x)");
}

TEST(ParsedExpressionTest, FoldsConstantsBottomUp)
{
    std::ostringstream out;
    // Folding alone computes the constant part max(1,2) but leaves the sum as it stands. Simplify,
    // given the same text, goes on to 2+(x).
    out << L::FoldConstants(ParsedExpressionParse("x+max(1,2)").GetRoot());
    EXPECT_EQ(out.str(), "(x)+(2)");
    // The sine of 90 degrees is 1, so the whole expression folds to 6 + 1.
    EXPECT_EQ(Text(ParsedExpressionParse("2*3+sin_o(90)").Simplify()), "7");
}

TEST(ParsedExpressionTest, SimplifiesWithVariableValues)
{
    EXPECT_EQ(Text(ParsedExpressionParse("x*y").Simplify({{"x", 2}})), "2*(y)");
    const auto folded = ParsedExpressionParse("sin_o(x)").Simplify({{"x", 2}});
    // With its only variable given, the expression must shrink to a single constant. Its value is
    // then checked as a number, since the text would show just six digits.
    EXPECT_EQ(folded.GetRoot().GetOperation()->GetId(), Op::CONSTANT);
    EXPECT_TRUE(Near(folded.Evaluate(), std::sin(2 * M_PI / 180)));
    EXPECT_EQ(Text(ParsedExpressionParse("z+x").Simplify({{"x", 1}})), "1+(z)");
}

TEST(ParsedExpressionTest, SimplifyEndsOnTreesHoldingNaN)
{
    // A NaN constant never equals itself, so a naive "until unchanged" loop would not end.
    const auto simplified = ParsedExpressionParse("x + 0/0 + sin(x*(0/0))").Simplify();
    // 0/0 is NaN and carries through the sum, so NaN is the correct value here; reaching this line
    // at all shows that Simplify ended.
    EXPECT_TRUE(std::isnan(simplified.Evaluate({{"x", 1}})));
}

TEST(ParsedExpressionTest, RenamesVariables)
{
    // Every x is renamed, while y, which the map does not mention, keeps its name.
    const auto renamed = ParsedExpressionParse("x*y+x").ReplaceVariableNames({{"x", "a"}});
    EXPECT_EQ(Text(renamed), "((a)*(y))+(a)");
    EXPECT_DOUBLE_EQ(renamed.Evaluate({{"a", 2}, {"y", 3}}), 8);
}

TEST(ParsedExpressionTest, EmptyExpressionRefusesEveryOperation)
{
    const L::ParsedExpression empty;
    const std::string message = "Illegal call to an initialized ParsedExpression";
    std::ostringstream out;
    // The calls are stored as functions, so each one throws inside the try block of the loop and
    // not while the table is built. In the last row it is the constructor that must refuse,
    // because an empty node sits below a Negate.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"GetRoot", [&] { empty.GetRoot(); }},
        {"Evaluate", [&] { empty.Evaluate(); }},
        {"Evaluate map", [&] { empty.Evaluate({{"x", 1}}); }},
        {"Simplify", [&] { empty.Simplify(); }},
        {"Simplify map", [&] { empty.Simplify({{"x", 1}}); }},
        {"Differentiate", [&] { empty.Differentiate("x"); }},
        {"ReplaceVariableNames", [&] { empty.ReplaceVariableNames({}); }},
        {"CreateStackProgram", [&] { empty.CreateStackProgram(); }},
        {"CreateWorkspaceProgram", [&] { empty.CreateWorkspaceProgram(); }},
        {"text", [&] { out << empty; }},
        {"empty inner node", [] { L::ParsedExpression(L::MakeNode<Op::Negate>(L::ExprNode())); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        try {
            call();
            // ADD_FAILURE records the failure and carries on, so one call that does not throw
            // cannot hide the results of those after it.
            ADD_FAILURE() << "no error";
        } catch (const L::Exception& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    const L::ParsedExpression copy = empty;  // copying an empty expression is allowed
    // The copy is just as empty as its source and refuses to evaluate in the same way.
    EXPECT_THROW(copy.Evaluate(), L::Exception);
}

}  // namespace
