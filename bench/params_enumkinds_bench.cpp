// The enumerated kinds on a settings dialog's paths: building the measurement-kind choice list of
// the largest context, showing a value, parsing a value name (a walk over the name list) and
// validating against the allowed list. The baseline is a plain vector search of the same list.
#include "params/ParamDstDataType.hpp"
#include "params/ParamEnumKinds.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace k6120;

void BM_DataTypeChoiceList(benchmark::State& state)
{
    ParamDataType kind = static_cast<ParamDataType>(1);
    ParamDstDataType param(&kind, ParamDataTypeSetup{7, L"", false}, nullptr);
    for (auto _ : state) {
        auto list = param.GetValidValues();
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * 39);
}
BENCHMARK(BM_DataTypeChoiceList);

void BM_DataTypeValueText(benchmark::State& state)
{
    ParamDataType kind = static_cast<ParamDataType>(54);
    ParamDstDataType param(&kind, ParamDataTypeSetup{7, L"", false}, nullptr);
    for (auto _ : state) {
        auto text = param.GetValueText();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataTypeValueText);

void BM_DataTypeParseLastName(benchmark::State& state)
{
    ParamDataType kind = static_cast<ParamDataType>(1);
    ParamDstDataType param(&kind, ParamDataTypeSetup{7, L"", false}, nullptr);
    for (auto _ : state) {
        auto value = param.Parse(L"vfd bearing spectrum");
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataTypeParseLastName);

void BM_DataTypeValidate(benchmark::State& state)
{
    ParamDataType kind = static_cast<ParamDataType>(1);
    ParamDstDataType param(&kind, ParamDataTypeSetup{7, L"", false}, nullptr);
    const auto last = static_cast<ParamDataType>(32);
    for (auto _ : state) {
        param.Validate(last);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataTypeValidate);

void BM_BaselineVectorSearch(benchmark::State& state)
{
    const auto& allowed = paramTables::DataTypeAllowed().at(7);
    const auto last = static_cast<ParamDataType>(32);
    for (auto _ : state) {
        bool found = std::find(allowed.begin(), allowed.end(), last) != allowed.end();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineVectorSearch);

}  // namespace
BENCHMARK_MAIN();
