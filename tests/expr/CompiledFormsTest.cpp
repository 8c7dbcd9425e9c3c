#include "expr/Exception.hpp"
#include "expr/ExprParser.hpp"
#include "expr/ParsedExpression.hpp"

#include "ExprTestSupport.hpp"

#include <gtest/gtest.h>

using exprtest::Near;
namespace L = Lepton;

namespace {

L::ParsedExpression Parse(const std::string& text, const L::FunctionMap& functions = {})
{
    return L::ExprParser().ParseWithDefinitions(text, functions);
}

TEST(CompiledFormsTest, StackProgramOrdersOperandsForTheStack)
{
    const auto program = Parse("a-b").CreateStackProgram();
    ASSERT_EQ(program.GetNumOperations(), 3);
    EXPECT_EQ(program.GetOperation(0).GetName(), "b");
    EXPECT_EQ(program.GetOperation(1).GetName(), "a");
    EXPECT_EQ(program.GetOperation(2).GetName(), "-");
    EXPECT_EQ(program.GetStackSize(), 2);
    EXPECT_EQ(program.GetMaxArguments(), 2);
    EXPECT_DOUBLE_EQ(program.Evaluate({{"a", 5}, {"b", 3}}), 2);
    try {
        program.Evaluate({{"a", 5}});
        FAIL() << "no error";
    } catch (const L::Exception& e) {
        EXPECT_STREQ(e.what(), "No value specified for variable b");
    }
    const L::StackProgram copy = program;
    EXPECT_DOUBLE_EQ(copy.Evaluate({{"a", 1}, {"b", 3}}), -2);
}

// The compiled forms give the tree's value. The formulas avoid the few rules that change a value
// on purpose (0^x, x/x at 0).
TEST(CompiledFormsTest, BothFormsAgreeWithTheTree)
{
    const char* formulas[] = {
        "x",
        "3",
        "x*y+sin(x)*2-sqrt(y+3)/(x+1)+y^2",
        "max(x, y) - min(x, -y) + abs(x - y)",
        "-x/-y + x*recip(y) - -x",
        "2*(3*(x+1)) + (x+1)*(x+1)*(x+1)",
        "3@(x*x*x) + cbrt(-y) + y>3 + (x^2.5)",
        "sin_o(x*90) + cot_g(y+13) + acot_o(x)",
        "step(x-1)*delta(y-3)+exp(-square(x))",
        "z*2; z=x+y",
        "x*x*x*x*x*x*x*x*x*x*x*x",
    };
    const double points[][2] = {{0.5, 3.0}, {2.0, 3.0}, {1.25, 7.5}};
    for (const char* text : formulas) {
        SCOPED_TRACE(text);
        const auto expression = Parse(text);
        const auto stack = expression.CreateStackProgram();
        auto workspace = expression.CreateWorkspaceProgram();
        for (const auto& p : points) {
            const L::VariableMap vars{{"x", p[0]}, {"y", p[1]}};
            for (const auto& name : workspace.GetVariables()) {
                workspace.getVariableReference(name) = vars.at(name);
            }
            const double tree = expression.Evaluate(vars);
            EXPECT_TRUE(Near(stack.Evaluate(vars), tree));
            EXPECT_TRUE(Near(workspace.Evaluate(), tree, 1e-11));
        }
    }
}

// Counts its calls, to show which subexpressions the workspace form computes once.
class CountingFunction : public L::ExternalFunction {
public:
    explicit CountingFunction(int* calls) : m_calls(calls) {}
    int GetArgumentCount() const override { return 1; }
    double Evaluate(const double* a) const override
    {
        ++*m_calls;
        return std::sin(a[0]);
    }
    double DerivativeValue(const double* a, const std::vector<int>&) const override { return std::cos(a[0]); }
    std::unique_ptr<L::ExternalFunction> Clone() const override { return std::make_unique<CountingFunction>(m_calls); }

private:
    int* m_calls;
};

TEST(CompiledFormsTest, WorkspaceComputesSharedSubexpressionsOnce)
{
    int calls = 0;
    CountingFunction f(&calls);
    // The product's arguments (cos(x), f(x)) are not adjacent slots: they go through the buffer.
    auto program = Parse("f(x)+cos(x)*f(x)", {{"f", &f}}).CreateWorkspaceProgram();
    program.getVariableReference("x") = 0.3;
    calls = 0;
    EXPECT_TRUE(Near(program.Evaluate(), std::sin(0.3) + std::cos(0.3) * std::sin(0.3)));
    EXPECT_EQ(calls, 1);
    program.getVariableReference("x") = 0.6;
    EXPECT_TRUE(Near(program.Evaluate(), std::sin(0.6) + std::cos(0.6) * std::sin(0.6)));
    EXPECT_EQ(calls, 2);
}

TEST(CompiledFormsTest, WorkspaceVariablesAreSlots)
{
    auto single = Parse("x").CreateWorkspaceProgram();
    EXPECT_EQ(single.GetVariables(), (std::set<std::string>{"x"}));
    EXPECT_DOUBLE_EQ(single.Evaluate(), 0);  // slots start at 0, no map needed
    single.getVariableReference("x") = 4.5;
    EXPECT_DOUBLE_EQ(single.Evaluate(), 4.5);

    // Simplification removes y from y*0.
    auto removed = Parse("y*0+x").CreateWorkspaceProgram();
    try {
        removed.getVariableReference("y");
        FAIL() << "no error";
    } catch (const L::Exception& e) {
        EXPECT_STREQ(e.what(), "getVariableReference: Unknown variable 'y'");
    }

    // A copy has its own, zeroed workspace.
    auto program = Parse("x*2+y").CreateWorkspaceProgram();
    program.getVariableReference("x") = 3;
    program.getVariableReference("y") = 1;
    {
        L::WorkspaceProgram copy = program;
        EXPECT_DOUBLE_EQ(copy.Evaluate(), 0);
        copy.getVariableReference("x") = 10;
        EXPECT_DOUBLE_EQ(copy.Evaluate(), 20);
    }
    EXPECT_DOUBLE_EQ(program.Evaluate(), 7);
}

}  // namespace
