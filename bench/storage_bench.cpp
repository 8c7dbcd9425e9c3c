// Throughput of the storage layer: PCM coding (the recorder needs about 0.8 M samples/s),
// chunked records in memory, and file copies against a plain read/write copy loop (the
// baseline, as cp does it) in the same run.
#include "platform/WideText.hpp"
#include "storage/FileSystem.hpp"
#include "storage/SampleEncoder.hpp"
#include "storage/StreamChunk.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

// Test values shared by the three PCM benchmarks. The fixed seed gives them the same sequence, so
// their rates rest on equal data.
std::vector<double> Samples(std::size_t n)
{
    std::mt19937 rng(1);
    // The range goes 10 % past full scale on both sides, so about one value in eleven (0.1 / 1.1)
    // lies outside it and the coder also meets overloads.
    std::uniform_real_distribution<double> d(-1.1 * k6120::RECORD_FULL_SCALE, 1.1 * k6120::RECORD_FULL_SCALE);
    std::vector<double> v(n);
    for (double& x : v) {
        x = d(rng);
    }
    return v;
}

void BM_PcmEncode3(benchmark::State& state)
{
    const auto values = Samples(65536);
    std::vector<std::uint8_t> out(values.size() * 3);
    const k6120::SampleEncoderPcm coder(k6120::RECORD_FULL_SCALE, 3);
    for (auto _ : state) {
        // Starts at 0 on each pass, so that no pass depends on the overload state left by the one
        // before.
        std::uint8_t overload = 0;
        std::uint8_t* p = out.data();
        for (const double v : values) {
            coder.EncodeDouble(v, p, overload);
            // The coder was made for 3 bytes per sample; the step must match it and the size of
            // out, 65536 × 3 = 196608 bytes.
            p += 3;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(overload);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_PcmEncode3);

void BM_PcmDecode3(benchmark::State& state)
{
    const auto values = Samples(65536);
    std::vector<std::uint8_t> codes(values.size() * 3);
    const k6120::SampleEncoderPcm coder(k6120::RECORD_FULL_SCALE, 3);
    std::uint8_t overload = 0;
    // The codes are made before the timed loop, so that only decoding is measured.
    for (std::size_t i = 0; i < values.size(); ++i) {
        coder.EncodeDouble(values[i], codes.data() + 3 * i, overload);
    }
    std::vector<double> out(values.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            coder.DecodeDouble(codes.data() + 3 * i, out[i], overload);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_PcmDecode3);

// Baseline: the bare scale-and-round loop into 32-bit integers, no clipping or byte packing.
void BM_PcmBaselineRound(benchmark::State& state)
{
    const auto values = Samples(65536);
    std::vector<std::int32_t> out(values.size());
    // 8388607 is 2^23 − 1, the largest signed 24-bit value, reached at full scale. The largest
    // inputs, 1.1 times full scale, give about 9.23 million, which still fits a 32-bit integer
    // without clipping.
    const double inv = 8388607.0 / k6120::RECORD_FULL_SCALE;
    for (auto _ : state) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = static_cast<std::int32_t>(values[i] * inv + 0.5);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_PcmBaselineRound);

// A settings-like record: flag, two ints, six doubles and a name, written then read back.
void BM_ChunkRecordsInMemory(benchmark::State& state)
{
    const std::wstring name = L"Channel 1 acceleration";
    // Begin() gets the record's size before anything is written, so this sum has to follow the
    // writes below: 1 for the flag, 8 for two 32-bit integers, 48 for six doubles and the name's
    // own size, with 4 bytes on top. A field added to the record must be added here too.
    const std::uint32_t length = 4 + 1 + 8 + 48 + k6120::ChunkSizeOfString(name);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(1000 * length);
    for (auto _ : state) {
        // Clearing drops the last pass's records but keeps the reserved capacity, so the passes
        // don't measure repeated allocation.
        bytes.clear();
        k6120::StreamMem s;
        s.AttachVector(&bytes);
        for (int i = 0; i < 1000; ++i) {
            k6120::StreamChunkWriter w;
            w.Begin(s, length);
            w.WriteValue(std::uint8_t{1});
            w.WriteValue(std::int32_t{i});
            w.WriteValue(std::int32_t{-i});
            for (int k = 0; k < 6; ++k) {
                w.WriteValue(k * 0.5);
            }
            w.WriteString(name);
            w.End();
        }
        // Writing leaves the position behind the last record; reading has to start again at the
        // first.
        s.Rewind();
        std::wstring text;
        double sum = 0;
        for (int i = 0; i < 1000; ++i) {
            k6120::StreamChunkReader r;
            std::uint8_t flag = 0;
            std::int32_t a = 0, b = 0;
            double d = 0;
            r.Begin(s);
            // The fields are read with the same types and in the same order as they were written,
            // since the calls name no field.
            r.ReadValue(flag);
            r.ReadValue(a);
            r.ReadValue(b);
            for (int k = 0; k < 6; ++k) {
                r.ReadValue(d);
                // Each record adds 0 + 0.5 + ... + 2.5 = 7.5, so a pass ends at 7500; using the
                // sum afterwards keeps the reads from being optimised away.
                sum += d;
            }
            r.ReadString(text);
            r.End();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    // Counted twice because each pass both writes and reads the whole buffer.
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ChunkRecordsInMemory);

// Owns the folder for one copy benchmark: the constructor fills the source file, the destructor
// removes everything, the copied target included. dir has to stay the first member, because
// members are initialised in order of declaration and both paths are built from it.
struct CopyFiles {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "km7bench-copy";
    std::filesystem::path source = dir / "src";
    std::filesystem::path target = dir / "dst";
    explicit CopyFiles(std::size_t size)
    {
        std::filesystem::create_directories(dir);
        std::ofstream out(source, std::ios::binary);
        std::vector<char> block(1 << 20, 'k');
        // Writes whole 1 MiB blocks, so a size in between is rounded up: 1.5 MiB would give a 2
        // MiB file. COPY_SIZE is exactly 64 blocks, which keeps the byte counts reported below
        // right.
        for (std::size_t done = 0; done < size; done += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    ~CopyFiles()
    {
        // With an error code remove_all reports a failure without throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

constexpr std::size_t COPY_SIZE = 64u << 20;

void BM_CopyFile(benchmark::State& state)
{
    CopyFiles files(COPY_SIZE);
    for (auto _ : state) {
        // Each pass copies to a path that doesn't exist yet. On the first pass there is nothing to
        // remove, which is no error. The removal is part of the measured time.
        std::filesystem::remove(files.target);
        const bool ok = k6120::copy_file(nullptr, platform::Utf8ToWide(files.source.string()), platform::Utf8ToWide(files.target.string()), true, nullptr);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(COPY_SIZE));
}
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond);

// Baseline: stdio read/write in 1 MiB blocks.
void BM_CopyFileBaselineReadWrite(benchmark::State& state)
{
    CopyFiles files(COPY_SIZE);
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        std::FILE* in = std::fopen(files.source.c_str(), "rb");
        // Opening with "wb" empties the target left by the previous pass, so it needs no removal.
        std::FILE* out = std::fopen(files.target.c_str(), "wb");
        std::size_t n;
        // Writing n bytes rather than the whole buffer keeps a short last read exact; a read of 0
        // bytes ends the loop.
        while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
            std::fwrite(buffer.data(), 1, n, out);
        }
        std::fclose(in);
        // Closing flushes what stdio still buffers, so it belongs inside the measured pass.
        std::fclose(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(COPY_SIZE));
}
BENCHMARK(BM_CopyFileBaselineReadWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
