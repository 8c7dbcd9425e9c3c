// Reading single keys of the configuration file ("KM7.cfg") the way the readers outside the
// configuration object do (a board's port, a device's settings, each key on its own): parsing
// the whole file for every key, as before, against the table kept per file. And the same for a
// profile file read key by key against its table read once.
#include "instrument/Config.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "utils/IniFile.hpp"
#include "utils/ProfileTable.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

struct ConfigFile {
    std::filesystem::path dir;
    std::wstring path;
    // One key of every section, as the readers outside the configuration ask for them.
    std::vector<std::pair<std::wstring, std::wstring>> keys;

    ConfigFile()
    {
        dir = std::filesystem::temp_directory_path() / ("km7bench-profile-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = platform::Utf8ToWide((dir / "KM7.cfg").string());
        // An instrument of two modules, as a large configuration has.
        InstrumentConfig config;
        auto records = std::make_shared<InstrumentRecordStore>();
        records->moduleCount = 2;
        config.SetRecords(records);
        config.Init(path, L"");
        config.Load(true);
        config.Save();
        const Tools::Config document(path);
        for (const auto& [name, section] : document.Sections()) {
            if (!section.Entries().empty()) {
                keys.emplace_back(name, section.Entries().back().first);
            }
        }
    }
    ~ConfigFile()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Before: every key made its own document of the whole file.
void BM_Km7CfgKeyParsedEachTime(benchmark::State& state)
{
    const ConfigFile file;
    for (auto _ : state) {
        for (const auto& [section, key] : file.keys) {
            const Tools::Config config(file.path);
            benchmark::DoNotOptimize(config.GetValue(section, key, std::wstring()));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * file.keys.size()));
    state.counters["keys"] = static_cast<double>(file.keys.size());
    state.counters["file bytes"] = static_cast<double>(std::filesystem::file_size(file.dir / "KM7.cfg"));
}
BENCHMARK(BM_Km7CfgKeyParsedEachTime)->Unit(benchmark::kMillisecond);

// Now: ReadProfileText and its kin read from the table kept per file.
void BM_Km7CfgKeyFromKeptTable(benchmark::State& state)
{
    const ConfigFile file;
    for (auto _ : state) {
        for (const auto& [section, key] : file.keys) {
            benchmark::DoNotOptimize(ReadProfileText(section, key, L"", file.path));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * file.keys.size()));
}
BENCHMARK(BM_Km7CfgKeyFromKeptTable)->Unit(benchmark::kMillisecond);

// A whole start-up's worth of configuration reading by the configuration object itself (one
// parse), for scale.
void BM_Km7CfgOneDocument(benchmark::State& state)
{
    const ConfigFile file;
    for (auto _ : state) {
        const Tools::Config config(file.path);
        for (const auto& [section, key] : file.keys) {
            benchmark::DoNotOptimize(config.GetValue(section, key, std::wstring()));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * file.keys.size()));
}
BENCHMARK(BM_Km7CfgOneDocument)->Unit(benchmark::kMillisecond);

// Profile files read key by key (the online and regulators files, skins, colour schemes).
void BM_ProfileKeyParsedEachTime(benchmark::State& state)
{
    const ConfigFile file;
    for (auto _ : state) {
        for (const auto& [section, key] : file.keys) {
            benchmark::DoNotOptimize(ReadProfileString(section, key, L"", file.path));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * file.keys.size()));
}
BENCHMARK(BM_ProfileKeyParsedEachTime)->Unit(benchmark::kMillisecond);

void BM_ProfileKeyFromTableReadOnce(benchmark::State& state)
{
    const ConfigFile file;
    for (auto _ : state) {
        const ProfileTable table(file.path);
        for (const auto& [section, key] : file.keys) {
            benchmark::DoNotOptimize(table.Read(section, key, L""));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * file.keys.size()));
}
BENCHMARK(BM_ProfileKeyFromTableReadOnce)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
