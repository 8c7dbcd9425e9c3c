/*
 * Times the texts made from measurement records: one description per record, then the caption and
 * value of the setting ids 1 to 62. Records() builds one record per listed kind and both
 * benchmarks cycle through them, so a reported time is an average over the kinds, not the cost of
 * one.
 */
#include "settings/DataCellTypeParam.hpp"
#include "units/KindTexts.hpp"
#include "units/SettingsFieldTexts.hpp"

#include <benchmark/benchmark.h>

#include <cwchar>
#include <vector>

// The project tree describes every measurement of a route (hundreds) on each refresh, and a
// settings dialog asks for the caption and value of every row; one swprintf of a comparable
// description is the baseline.
namespace {

std::vector<k6120::DataCellTypeParam> Records()
{
    const int kinds[] = {1, 2, 3, 4, 7, 9, 10, 11, 12, 13, 14, 15, 17, 19, 22, 24, 28, 29, 32, 33, 48, 50, 53, 54};
    std::vector<k6120::DataCellTypeParam> records;
    for (const int kind : kinds) {
        k6120::DataCellTypeParam record = k6120::DataCellTypeParam::Default();
        record.dataType = static_cast<k6120::DataType>(kind);
        // The kind has to be set first: this call takes no argument, so it can only choose
        // defaults from what the record already holds.
        record.LoadKindDefaults();
        records.push_back(record);
    }
    return records;
}

void MeasurementDescriptions(benchmark::State& state)
{
    const auto records = Records();
    std::wstring text;
    std::size_t i = 0;
    for (auto _ : state) {
        // The list holds 24 kinds, which is not a power of two, so the index wraps by remainder
        // and not by a mask: i = 24 reads record 0 again.
        k6120::FormatMeasurementDescription(text, records[i++ % records.size()], true, true);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MeasurementDescriptions);

void SettingsRows(benchmark::State& state)
{
    const auto records = Records();
    std::size_t i = 0;
    for (auto _ : state) {
        const k6120::DataCellTypeParam& record = records[i++ % records.size()];
        for (int id = 1; id <= 62; ++id) {
            std::wstring caption = k6120::GetSettingFieldName(id, record);
            std::wstring value = k6120::FormatSettingFieldValue(id, record, false);
            benchmark::DoNotOptimize(caption.data());
            benchmark::DoNotOptimize(value.data());
        }
    }
    // An item is one id, meaning a caption and a value together. The factor has to follow the
    // upper bound of the id loop.
    state.SetItemsProcessed(state.iterations() * 62);
}
BENCHMARK(SettingsRows);

void SwprintfBaseline(benchmark::State& state)
{
    wchar_t buffer[64];
    int channel = 0;
    for (auto _ : state) {
        std::swprintf(buffer, 64, L"spectrum ch:%d R:%.1f-%.1fHz L:%d", channel++ & 7, 10.0, 1000.0, 800);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SwprintfBaseline);

}  // namespace

BENCHMARK_MAIN();
