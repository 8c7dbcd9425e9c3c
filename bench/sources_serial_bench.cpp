#include "platform/SerialPort.hpp"
#include "sources/SerialCom.hpp"
#include "utils/FreezingDetector.hpp"
#include "utils/Logger.hpp"

#include <benchmark/benchmark.h>

// The serial link of the online hardware opens and closes its port around each failed exchange,
// and every open and close runs as steps of a hang watch. A watch made and a step in time, and a
// whole exchange that reopens the port, over a serial device in memory (no kernel in the way).
namespace {

void FreezingDetectorStepInTime(benchmark::State& state)
{
    for (auto _ : state) {
        FreezingDetector watch("bench", 10000);
        FreezingDetector::ScopedStep step(watch, "bench: step", 10000);
        benchmark::DoNotOptimize(watch.TimedOut());
    }
}
BENCHMARK(FreezingDetectorStepInTime);

// Reserve (open, set the rate), a command whose answer is refused (the port is closed), again.
void SerialExchangeReopeningThePort(benchmark::State& state)
{
    appLog.SetLevel(-1);
    platform::MemorySerialDevice device("/nonexistent-km7bench/serial-device");
    SerialComSettings settings;
    settings.port = 1;
    settings.device = device.Path();
    SerialComClient client;
    client.SetPort(L"BENCH", settings);
    for (auto _ : state) {
        device.Reset();
        device.Feed("NAK;", 4);
        device.EndFeed();
        if (!client.Reserve(false, false, false)) {
            state.SkipWithError("the memory device did not open");
            break;
        }
        benchmark::DoNotOptimize(client.SendCommand("RDY;", 4, false));
        client.CheckAnswer("RDY;", false, false);
    }
    client.Return(false);
    SerialComPool::Destroy();
}
BENCHMARK(SerialExchangeReopeningThePort);

}  // namespace

BENCHMARK_MAIN();
