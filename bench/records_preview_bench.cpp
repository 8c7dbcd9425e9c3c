// The record overview: BM_PreviewWholeRecord1GB opens the overview of a 1 GB record (4 AC
// channels at 65,536 Hz, blocks of 1024 groups, a complete preview file) and waits for its
// worker: the whole record from the preview records, goal < 200 ms to the first columns (here
// all of them). BM_PreviewDataWorker shows a 64 MB record without a preview file, so that the
// worker decodes every block of the data file: goal >= 100 MB/s ("bytes_per_second").
#include "projects/ProjectRecorder.hpp"
#include "projects/RecordPreview.hpp"
#include "platform/WideText.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

namespace fs = std::filesystem;

k6120::RecordInfo FourChannels()
{
    k6120::RecordInfo info;
    info.format.acEnabled = {1, 1, 1, 1};
    info.format.dcEnabled = {0, 0, 0, 0};
    info.format.speedEnabled = 0;
    info.format.sampleRate = 65536;
    info.groupsPerBlock = 1024;
    return info;
}

// A record of `bytes` of data (random codes when `filled`, else a sparse file) with a preview
// file of `previewRecords` records.
bool MakeRecord(const fs::path& root, const std::wstring& name, std::uint64_t bytes, bool filled, std::uint64_t previewRecords)
{
    const std::wstring folder = platform::Utf8ToWide(root.string());
    k6120::ProjectRecorder recorder;
    if (k6120::CreateRecorderProject(folder, name) != 0 || recorder.Open(folder, name) != 0 ||
        recorder.StartRecordingAt(FourChannels(), 0x01DC000000000000ull, 0) != 0 ||
        recorder.StopRecording(k6120::RecordTail{}) != 0) {
        return false;
    }
    const fs::path dir = root / platform::WideToUtf8(name);
    const std::uint64_t blockSize = k6120::RecordFormat::GetBlockSize(FourChannels());
    const std::uint64_t blocks = bytes / blockSize;
    if (filled) {
        std::ofstream data(dir / "data", std::ios::binary | std::ios::trunc);
        std::vector<char> block(blockSize);
        std::mt19937 random(7);
        for (char& c : block) {
            c = static_cast<char>(random());
        }
        for (std::uint64_t b = 0; b < blocks; ++b) {
            data.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    } else {
        std::ofstream(dir / "data", std::ios::binary | std::ios::trunc).close();
        fs::resize_file(dir / "data", blocks * blockSize);
    }
    std::ofstream preview(dir / "preview", std::ios::binary | std::ios::trunc);
    std::vector<float> record(8);
    for (std::uint64_t b = 0; b < previewRecords && b < blocks; ++b) {
        for (std::size_t i = 0; i < 8; ++i) {
            record[i] = static_cast<float>((i % 2 == 0 ? -1.0 : 1.0) * static_cast<double>(b % 977));
        }
        preview.write(reinterpret_cast<const char*>(record.data()), 32);
    }
    return true;
}

struct Records {
    fs::path root = fs::temp_directory_path() / "km7_records_preview_bench";
    Records()
    {
        fs::remove_all(root);
        fs::create_directories(root);
        ok = MakeRecord(root, L"big", 1ull << 30, false, ~0ull) && MakeRecord(root, L"decode", 64ull << 20, true, 0);
    }
    ~Records() { fs::remove_all(root); }
    bool ok = false;
};

Records& TheRecords()
{
    static Records records;
    return records;
}

void BM_PreviewWholeRecord1GB(benchmark::State& state)
{
    Records& records = TheRecords();
    k6120::ProjectRecorder record;
    if (!records.ok || record.Open(platform::Utf8ToWide(records.root.string()), L"big") != 0) {
        state.SkipWithError("no record");
        return;
    }
    k6120::RecordPreview preview;
    for (auto _ : state) {
        if (!preview.Load(&record, false) || !preview.WaitIdle(60'000) || preview.Publish() <= 0 ||
            !preview.ReadsPreviewFile()) {
            state.SkipWithError("no overview");
            return;
        }
    }
}
BENCHMARK(BM_PreviewWholeRecord1GB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewDataWorker(benchmark::State& state)
{
    Records& records = TheRecords();
    k6120::ProjectRecorder record;
    if (!records.ok || record.Open(platform::Utf8ToWide(records.root.string()), L"decode") != 0) {
        state.SkipWithError("no record");
        return;
    }
    std::uint64_t size = 0;
    record.GetDataFileSize(size);
    k6120::RecordPreview preview;
    for (auto _ : state) {
        if (!preview.Load(&record, false) || !preview.WaitIdle(60'000) || preview.Publish() != 1000 ||
            preview.ReadsPreviewFile()) {
            state.SkipWithError("no overview");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_PreviewDataWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
