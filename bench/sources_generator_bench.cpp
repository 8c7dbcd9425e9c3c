#include "instrument/Instrument.hpp"
#include "sources/Generator.hpp"
#include "sources/SignalSourceMath.hpp"

#include <benchmark/benchmark.h>
#include <json/reader.h>

#include <cmath>
#include <memory>
#include <string>

// A generator source pulls one sample per channel and sample instant (up to 4 × 196608 per
// second); the built-in test signal computes 44 cosines per frame. A bare sin() per sample is
// the baseline.
namespace {

Json::Value Parse(const std::string& text)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    return value;
}

// The kind of tree a machine file holds: harmonics, a modulated running speed, bearing shocks
// with a resonance and (unfiltered) noise.
const char* MACHINE_TREE = R"({"type": "sum", "generators": [
    {"type": "variable sine", "ampl": 10, "freq": 24.75,
     "ampl variability generator": {"type": "sine", "ampl": 0.8, "freq": 0.2}},
    {"type": "sine", "ampl": 8.9, "freq": 49.5, "phase": 40},
    {"type": "sine", "ampl": 2.5, "freq": 74.25, "phase": 110},
    {"type": "shocks", "ampl": 60, "freq": 88.6, "tau": 0.0015, "inner freq": 3200},
    {"type": "uniform", "ampl": 2}]})";

void GeneratorMachineTree(benchmark::State& state)
{
    const k6120::GeneratorPtr tree = k6120::CreateGenerator(Parse(MACHINE_TREE));
    tree->Init(65536, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree->Next());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GeneratorMachineTree);

void GeneratorSine(benchmark::State& state)
{
    const k6120::GeneratorPtr sine = k6120::CreateGenerator(Parse(R"({"type": "sine", "ampl": 1, "freq": 1000})"));
    sine->Init(65536, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sine->Next());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GeneratorSine);

void SinBaseline(benchmark::State& state)
{
    double angle = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::sin(angle));
        angle += 0.0958738;
        if (angle > 6.283185307179586) {
            angle -= 6.283185307179586;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SinBaseline);

// Whole blocks of the built-in test signal through the ring, four channels at 65536 Hz.
void MathSourceBlocks(benchmark::State& state)
{
    ModuleSlot slot;
    SignalSourceMath source;
    source.Configure(&slot);
    DeviceSetup setup;
    setup.sampleRate = 65536;
    setup.acOn = {1, 1, 1, 1};
    source.SetSetup(setup);
    source.Connect();
    source.Setup();
    source.StartTransfer(0);
    const std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    for (auto _ : state) {
        if (!source.GetBlock(block, length)) {
            state.SkipWithError("no block");
            break;
        }
        benchmark::DoNotOptimize(block);
    }
    source.StopTransfer();
    source.Disconnect();
    state.SetItemsProcessed(state.iterations() * 8192);
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(MathSourceBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
