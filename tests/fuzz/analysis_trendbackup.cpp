// Trend store backups: any bytes read as a backup stream into a store, and as the backup file the
// store loads when it opens; either way the store then takes readings and saves its backup.
#include "support/FuzzSupport.hpp"

#include "analysis/TrendStore.hpp"
#include "buffers/TarvelValueBlock.hpp"

namespace {

constexpr std::uint64_t SEC = 10'000'000ULL;

void Feed(SignalAnalysis::TrendStore& store)
{
    const platform::FileTime t0{133'000'000'200'000'000ULL};
    for (std::uint64_t i = 0; i < 4; ++i) {
        const platform::FileTime begin{t0.ticks + i * 100 * SEC};
        const platform::FileTime end{begin.ticks + SEC};
        store.AddValue(begin, end, static_cast<double>(i), 0, true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const auto rest = cursor.Rest();
    km7fuzz::ClearScratch();
    if ((choice & 1) != 0) {
        const std::wstring path = km7fuzz::WriteScratchFile(L"trend.bck", rest);
        k6120::TarvelValueBlock block;
        SignalAnalysis::TrendStore store(&block, path, false, UINT32_MAX, 60 * SEC, 180 * SEC, 600 * SEC, 3600 * SEC);
        Feed(store);
    } else {
        k6120::TarvelValueBlock block;
        const std::wstring path = km7fuzz::ScratchFolder() + L"/stream.bck";
        SignalAnalysis::TrendStore store(&block, path, false, UINT32_MAX, SEC, 60 * SEC, 120 * SEC, 240 * SEC);
        km7fuzz::InputStream input(rest.data(), rest.size());
        if (!store.ReadBackup(input.Stream())) {
            store.Reset();
        }
        Feed(store);
    }
    return 0;
}
