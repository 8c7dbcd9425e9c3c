#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextSections.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// A complete language file of the catalogue (the English template), written once.
const std::filesystem::path& LanguageFile()
{
    static const std::filesystem::path path = [] {
        textSections.ResetForTests();
        textSections.RegisterAll();
        auto file = std::filesystem::temp_directory_path() / "km7bench-English.txt";
        textSections.SaveFile(file);
        return file;
    }();
    return path;
}

// The whole load the main window does when it opens or the language changes.
void BM_LoadLanguageFile(benchmark::State& state)
{
    const auto& path = LanguageFile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(textSections.Load(path, {}));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadLanguageFile)->Unit(benchmark::kMillisecond);

// Baseline: only reading and decoding the same bytes.
void BM_DecodeLanguageFileOnly(benchmark::State& state)
{
    const auto& path = LanguageFile();
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        benchmark::DoNotOptimize(DecodeLanguageFile(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}
BENCHMARK(BM_DecodeLanguageFileOnly)->Unit(benchmark::kMillisecond);

void BM_FormatLanguageFile(benchmark::State& state)
{
    LanguageFile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(textSections.FormatFile());
    }
}
BENCHMARK(BM_FormatLanguageFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
