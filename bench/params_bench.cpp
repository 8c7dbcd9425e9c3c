// The common paths of a settings dialog and a configuration pass: set by value (with the usual
// one or two listeners), set of an unchanged value, read back, value text, set from text and
// from a choice-list entry. "allocs" counts heap allocations per iteration (set paths must show 0).
#include "params/Param.hpp"
#include "params/ParamListeners.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <new>

// The counting operator new below pairs malloc with free; GCC cannot see that the pair is ours.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Times single operations on a float parameter and counts the heap allocations they cause. The
// global operator new is replaced for the whole program and adds to this one counter. An
// AllocationCounter notes the count when it is built and reports the difference per iteration when
// it goes out of scope. The benchmarks therefore make their parameters, listeners and lists first
// and the counter last, just before the loop, so that the setup is not counted.
std::atomic<long long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size)
{
    // Relaxed order is enough: only the total matters, and no other data depends on it.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, so at least one byte
    // is requested.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may call the sized form instead, so it too must free what malloc gave.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace k6120;

class FrequencyParam : public ParamDstFreqTempl<float> {
public:
    explicit FrequencyParam(float* field) : ParamDstFreqTempl<float>(field, ParamNumberFormat{6, true, false, false}, ParamFreqUnit{}) {}
    float GetDefault() const override { return 1000.0f; }
    void Validate(const float& v) const override
    {
        // Written as a negation so that NaN is refused as well: v < 0.0f would be false for it,
        // and so would the upper check.
        if (!(v >= 0.0f)) {
            throw Exceptions::MustBeGreaterOrEq(*this, GetText(0.0f));
        }
        if (v > 90000.0f) {
            throw Exceptions::MustBeLessOrEq(*this, GetText(90000.0f));
        }
    }
    VariableList GetValidValues() const override
    {
        static const float VALUES[] = {100.0f, 200.0f, 400.0f, 800.0f};
        return MakeValidValues(VALUES, true);
    }
};

class AllocationCounter {
public:
    explicit AllocationCounter(benchmark::State& state) : m_state(state), m_start(g_allocations.load()) {}
    ~AllocationCounter()
    {
        // The difference is taken before the counter entry is made, as that may allocate itself.
        // With kAvgIterations, 2000 allocations in 1000 iterations show as 2.
        const auto count = static_cast<double>(g_allocations.load() - m_start);
        m_state.counters["allocs"] = benchmark::Counter(count, benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& m_state;
    long long m_start;
};

void BM_SetWithListeners(benchmark::State& state)
{
    float fmaxField = 800.0f;
    float fsField = 0.0f;
    auto fmax = std::make_shared<FrequencyParam>(&fmaxField);
    auto fs = std::make_shared<FrequencyParam>(&fsField);
    LinkSamplingFrequency(fs, fmax, true, InstrumentSampleRateSteps());
    int changes = 0;
    // The comma expression counts the call and then returns true. The count is held by reference
    // and must outlive the calls.
    fmax->AddAfterChange([&changes](const float&, const float&) { return ++changes, true; });
    const float values[2] = {400.0f, 800.0f};
    std::size_t i = 0;
    AllocationCounter counter(state);
    for (auto _ : state) {
        // The field starts at 800 and the first value is 400, so every call is a real change.
        fmax->Set(values[i++ & 1]);
        benchmark::DoNotOptimize(fmaxField);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetWithListeners);

void BM_SetUnchangedValue(benchmark::State& state)
{
    float field = 800.0f;
    FrequencyParam param(&field);
    AllocationCounter counter(state);
    for (auto _ : state) {
        // Equal to the field's starting value, so no call changes anything.
        param.Set(800.0f);
        benchmark::DoNotOptimize(field);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetUnchangedValue);

void BM_SetFromChoiceEntry(benchmark::State& state)
{
    float field = 800.0f;
    FrequencyParam param(&field);
    const auto list = param.GetValidValues();
    std::size_t i = 0;
    AllocationCounter counter(state);
    for (auto _ : state) {
        // The mask 3 walks round entries 0 to 3, made from the four VALUES. The list is built
        // once, outside the count.
        param.SetVariable(*list[i++ & 3]);
        benchmark::DoNotOptimize(field);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetFromChoiceEntry);

void BM_SetFromText(benchmark::State& state)
{
    float field = 0.0f;
    FrequencyParam param(&field);
    const wchar_t* texts[2] = {L"1234.5", L"800"};
    std::size_t i = 0;
    AllocationCounter counter(state);
    for (auto _ : state) {
        // The field starts at 0 and the two texts differ, so each call parses a text and changes
        // the value.
        param.SetFromText(texts[i++ & 1]);
        benchmark::DoNotOptimize(field);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetFromText);

void BM_GetValue(benchmark::State& state)
{
    float field = 800.0f;
    FrequencyParam param(&field);
    const ParamDstTemplate<float>& typed = param;
    AllocationCounter counter(state);
    for (auto _ : state) {
        // The read has no other effect, so without DoNotOptimize the compiler could drop it.
        benchmark::DoNotOptimize(typed.Get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetValue);

void BM_GetValueText(benchmark::State& state)
{
    float field = 1234.5f;
    FrequencyParam param(&field);
    AllocationCounter counter(state);
    for (auto _ : state) {
        // The text is made and destroyed within the iteration, so any allocation it needs is
        // counted.
        auto text = param.GetValueText();
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetValueText);

// Baseline: the bare C formatter for the same value.
void BM_SwprintfBaseline(benchmark::State& state)
{
    const double value = 1234.5;
    wchar_t buffer[64];
    for (auto _ : state) {
        // Writes "1234.5" into a stack buffer, with no parameter object and no string to build.
        std::swprintf(buffer, 64, L"%.6g", value);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SwprintfBaseline);

}  // namespace

BENCHMARK_MAIN();
