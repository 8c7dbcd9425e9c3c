/*
 * Checks single operations and the expression nodes built from them: values at edge points, text
 * forms, equality of trees, the argument count check and copying. Values are computed by calling
 * an operation directly, without a tree; the other tests mostly build small trees around variables
 * and print or compare them. The value and text tests are tables whose row name goes into the
 * failure trace, so a new case is one more row.
 */
#include "expr/Exception.hpp"
#include "expr/ExprNode.hpp"
#include "expr/ExprParser.hpp"

#include "ExprTestSupport.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

using exprtest::kInf;
using exprtest::kNaN;
using exprtest::Near;
namespace L = Lepton;
using Op = Lepton::Operation;

namespace {

// Passes two arguments whatever the operation takes; for a one-argument operation b plays no part.
// The variable map is empty, so this does not suit operations that look up a variable.
double Apply(const Op& op, double a, double b = 0)
{
    const double args[] = {a, b};
    return op.Evaluate(args, {});
}

std::string Text(const L::ExprNode& node)
{
    std::ostringstream out;
    out << node;
    return out.str();
}

L::ExprNode Var(const char* name)
{
    return L::ExprNode(std::make_unique<Op::Variable>(name));
}

TEST(OperationTest, EdgeValues)
{
    struct Case {
        const char* name;
        double actual;
        double expected;
    };
    // Root takes the degree first, and an odd degree accepts a negative number: root 3 of -8 is
    // -2. Max and Min depend on argument order with NaN: max(1, NaN) is 1, but max(NaN, 1) is NaN.
    // INT_MIN is a case of its own because its negation does not fit an int, and 1e10 because it
    // is too large for one. The suffixes _r, _o and _g mean radians, degrees and gradians, so
    // acos_g(0) is 100. The arc cotangent of -1 is 135 degrees, not -45.
    const Case cases[] = {
        {"root 3 of 8", Apply(Op::Root(), 3, 8), 2},
        {"root 3 of -8", Apply(Op::Root(), 3, -8), -2},
        {"root 2 of -4", Apply(Op::Root(), 2, -4), kNaN},
        {"root 4 of -16", Apply(Op::Root(), 4, -16), kNaN},
        {"prior power", Apply(Op::PriorPower(), 2, 3), 8},
        {"cbrt -8", Apply(Op::Cbrt(), -8), -2},
        {"cbrt -0.001", Apply(Op::Cbrt(), -0.001), -0.1},
        {"power constant -2 at 0.5", Apply(Op::PowerConstant(-2), 0.5), 4},
        {"power constant 0 at NaN", Apply(Op::PowerConstant(0), kNaN), 1},
        {"power constant -1 at 0", Apply(Op::PowerConstant(-1), 0), kInf},
        {"power constant 2.5", Apply(Op::PowerConstant(2.5), 4), 32},
        {"power constant 7", Apply(Op::PowerConstant(7), -1.5), std::pow(-1.5, 7)},
        {"power constant INT_MIN at 1", Apply(Op::PowerConstant(INT_MIN), 1), 1},
        {"power constant INT_MIN at -1", Apply(Op::PowerConstant(INT_MIN), -1), 1},
        {"power constant 1e10 (pow)", Apply(Op::PowerConstant(1e10), 1), 1},
        {"power constant NaN", Apply(Op::PowerConstant(kNaN), 2), kNaN},
        {"max 1 NaN", Apply(Op::Max(), 1, kNaN), 1},
        {"max NaN 1", Apply(Op::Max(), kNaN, 1), kNaN},
        {"min 1 NaN", Apply(Op::Min(), 1, kNaN), 1},
        {"min 2 1", Apply(Op::Min(), 2, 1), 1},
        {"step 0", Apply(Op::Step(), 0), 1},
        {"step NaN", Apply(Op::Step(), kNaN), 0},
        {"delta -0", Apply(Op::Delta(), -0.0), 1},
        {"delta NaN", Apply(Op::Delta(), kNaN), 0},
        {"cube", Apply(Op::Cube(), 3), 27},
        {"acot_r 1", Apply(Op::ACot_r(), 1), M_PI / 4},
        {"acot_o -1", Apply(Op::ACot_o(), -1), 135},
        {"acos_g 0", Apply(Op::ACos_g(), 0), 100},
        {"asin_g 1", Apply(Op::ASin_g(), 1), 100},
        {"tan_g 50", Apply(Op::Tan_g(), 50), 1},
        {"cos_r NaN", Apply(Op::Cos_r(), kNaN), kNaN},
        {"sin_o tiny", Apply(Op::Sin_o(), 1e-11), 0},
        {"add constant", Apply(Op::AddConstant(2), 3), 5},
        {"multiply constant", Apply(Op::MultiplyConstant(2), 3), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some rows expect NaN, which == would never match, hence the comparison through Near.
        EXPECT_TRUE(Near(c.actual, c.expected));
    }
    // The zero rule gives exactly zero, not a rounding residue.
    EXPECT_EQ(Apply(Op::Sin_o(), 180), 0.0);
    // 300 gradians are 270 degrees. Computed in floating point, this cosine would leave a tiny
    // residue, so the check is for exact equality and not Near.
    EXPECT_EQ(Apply(Op::Cos_g(), 300), 0.0);
}

TEST(OperationTest, TextForms)
{
    struct Case {
        const char* name;
        std::string actual;
        const char* expected;
    };
    const L::ExprNode x = Var("x");
    // Numbers print with six significant digits, as a stream does by default: 123456 stays whole,
    // while 1234567 becomes 1.23457e+06. The text is therefore for display and cannot restore the
    // exact constant. Operands of infix forms are put in brackets, and the constant stands where
    // the operation has it: 2+(x), but (x)^2.
    const Case cases[] = {
        {"constant 0.5", Op::Constant(0.5).GetName(), "0.5"},
        {"constant 1/3", Op::Constant(1.0 / 3).GetName(), "0.333333"},
        {"constant erf factor", Op::Constant(1.1283791670955126).GetName(), "1.12838"},
        {"constant 1e-7", Op::Constant(1e-7).GetName(), "1e-07"},
        {"constant 1e20", Op::Constant(1e20).GetName(), "1e+20"},
        {"constant 123456", Op::Constant(123456).GetName(), "123456"},
        {"constant 1234567", Op::Constant(1234567).GetName(), "1.23457e+06"},
        {"add constant", Op::AddConstant(2).GetName(), "2+"},
        {"multiply constant", Op::MultiplyConstant(2).GetName(), "2*"},
        {"power constant", Op::PowerConstant(2).GetName(), "^2"},
        {"infix", Text(L::MakeNode<Op::Add>(x, L::MakeValueNode<Op::Constant>(2.0))), "(x)+(2)"},
        {"infix one child", Text(L::MakeValueNode<Op::PowerConstant>(2.0, x)), "(x)^2"},
        {"function", Text(L::MakeNode<Op::Max>(Var("a"), Var("b"))), "max(a, b)"},
        {"add constant node", Text(L::MakeValueNode<Op::AddConstant>(2.0, x)), "2+(x)"},
        {"negate", Text(L::MakeNode<Op::Negate>(x)), "-(x)"},
        {"variable", Text(Var("y")), "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(OperationTest, TreeComparison)
{
    const L::ExprNode x = Var("x");
    const L::ExprNode y = Var("y");
    // Add and Multiply compare equal with their operands swapped; Subtract, below, does not.
    EXPECT_EQ(L::MakeNode<Op::Add>(x, y), L::MakeNode<Op::Add>(y, x));
    EXPECT_EQ(L::MakeNode<Op::Multiply>(x, y), L::MakeNode<Op::Multiply>(y, x));
    EXPECT_NE(L::MakeNode<Op::Subtract>(x, y), L::MakeNode<Op::Subtract>(y, x));
    EXPECT_NE(L::MakeNode<Op::Add>(x, y), L::MakeNode<Op::Multiply>(x, y));
    EXPECT_NE(L::MakeValueNode<Op::Constant>(1.0), L::MakeValueNode<Op::Constant>(2.0));
    // Equality of constants follows floating point, so a tree holding NaN differs even from an
    // identical one. Code that repeats until a tree stops changing cannot rely on equality alone.
    EXPECT_NE(L::MakeValueNode<Op::Constant>(kNaN), L::MakeValueNode<Op::Constant>(kNaN));
    EXPECT_NE(L::MakeValueNode<Op::AddConstant>(1.0, x), L::MakeValueNode<Op::MultiplyConstant>(1.0, x));
    EXPECT_EQ(L::MakeValueNode<Op::PowerConstant>(3.0, x), L::MakeValueNode<Op::PowerConstant>(3.0, x));
    EXPECT_NE(x, y);
    EXPECT_TRUE(Op::Sin() == Op::Sin());
    EXPECT_TRUE(Op::Sin() != Op::Sin_o());
}

TEST(OperationTest, NodeChecksArgumentCount)
{
    // The message is checked as well as the type, which EXPECT_THROW would not do: it has to name
    // the function that got one argument instead of two.
    try {
        L::ExprNode node(std::make_unique<Op::Max>(), Var("x"));
        FAIL() << "no error";
    } catch (const L::Exception& e) {
        EXPECT_STREQ(e.what(), "Parse error: wrong number of arguments to function: max");
    }
}

TEST(OperationTest, NodeCopiesAreDeep)
{
    L::ExprNode a = L::MakeNode<Op::Add>(Var("x"), L::MakeValueNode<Op::Constant>(1.0));
    L::ExprNode b = a;
    // These compare addresses, not contents: neither the root nor a child may share its operation
    // object with the copy.
    EXPECT_NE(a.GetOperation(), b.GetOperation());
    EXPECT_NE(a.GetChildren()[0].GetOperation(), b.GetChildren()[0].GetOperation());
    EXPECT_EQ(a, b);
    b = b;  // self-assignment keeps the tree
    EXPECT_EQ(Text(b), "(x)+(1)");
    // Emptying the source must leave the copy whole, which would fail if the two trees shared any
    // node.
    a.Release();
    EXPECT_EQ(a.GetOperation(), nullptr);
    EXPECT_TRUE(a.GetChildren().empty());
    EXPECT_EQ(Text(b), "(x)+(1)");
}

}  // namespace
