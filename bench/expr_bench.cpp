// Evaluations per second of a formula with ten operations, as a formula source evaluates it once
// per sample: the tree, the stack form, the workspace form, and the same formula compiled as C++.
#include "expr/ExprParser.hpp"
#include "expr/ParsedExpression.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// x*y, sin, *2, +, y+3, sqrt, x+1, /, -, +y: ten operations.
const char* const kFormula = "x*y + sin(x)*2 - sqrt(y + 3)/(x + 1) + y";

double Native(double x, double y)
{
    return x * y + std::sin(x) * 2 - std::sqrt(y + 3) / (x + 1) + y;
}

void BM_NativeBaseline(benchmark::State& state)
{
    double x = 0.1;
    const double y = 2.5;
    for (auto _ : state) {
        // Makes the compiler treat x as unknown, so it cannot fold the formula or carry a result
        // over from one pass to the next.
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(Native(x, y));
        // The tiny step gives each pass a new argument while staying in the formula's domain: a
        // million passes take x from 0.1 to about 1.1, and x + 1 stays well above zero.
        x += 1e-6;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NativeBaseline);

void BM_WorkspaceProgram(benchmark::State& state)
{
    auto program = Lepton::ExprParser().Parse(kFormula).CreateWorkspaceProgram();
    // The reference is taken once and points into the program's own storage, so the loop changes x
    // without a lookup by name. It is valid only while this program exists.
    double& x = program.getVariableReference("x");
    program.getVariableReference("y") = 2.5;
    x = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(program.Evaluate());
        x += 1e-6;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorkspaceProgram);

void BM_StackProgram(benchmark::State& state)
{
    const auto program = Lepton::ExprParser().Parse(kFormula).CreateStackProgram();
    Lepton::VariableMap vars{{"x", 0.1}, {"y", 2.5}};
    // Nothing is inserted into the map after this, so the reference stays good and each step of x
    // is seen by the next Evaluate.
    double& x = vars["x"];
    for (auto _ : state) {
        benchmark::DoNotOptimize(program.Evaluate(vars));
        x += 1e-6;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StackProgram);

void BM_TreeEvaluate(benchmark::State& state)
{
    const auto expression = Lepton::ExprParser().Parse(kFormula);
    Lepton::VariableMap vars{{"x", 0.1}, {"y", 2.5}};
    double& x = vars["x"];
    for (auto _ : state) {
        benchmark::DoNotOptimize(expression.Evaluate(vars));
        x += 1e-6;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TreeEvaluate);

// Times the set-up alone, parsing plus building the workspace form, without evaluating. The parser
// is made once and reused.
void BM_ParseAndCompile(benchmark::State& state)
{
    const Lepton::ExprParser parser;
    for (auto _ : state) {
        auto program = parser.Parse(kFormula).CreateWorkspaceProgram();
        benchmark::DoNotOptimize(program.GetVariables().size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseAndCompile);

}  // namespace

BENCHMARK_MAIN();
