// A record played back: a valid header of a layout the first input byte picks, the next byte the
// length of the "preview" file (4 bytes a step) taken from the rest, and what remains the "data"
// file; the record is opened with its overview (whose worker reads the data or the preview file,
// whole and zoomed), started a few blocks back, read to its end, rewound and read again.
#include "support/FuzzSupport.hpp"

#include "projects/RecordReader.hpp"
#include "storage/FileSystem.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

// The header of each layout is saved once by the recorder (a crash-safe replace); its bytes are
// laid down for each run.
void WriteHeader(const std::wstring& folder, std::uint8_t choice)
{
    static std::array<std::optional<std::vector<std::uint8_t>>, 16> headers;
    std::optional<std::vector<std::uint8_t>>& bytes = headers[choice & 15u];
    if (!bytes) {
        k6120::ProjectRecorder recorder;
        recorder.SetLocation(k6120::ParentDir(folder), k6120::FileNameOf(folder));
        k6120::RecordInfo info;
        info.groupsPerBlock = 1u + (choice & 3u);
        info.format.acEnabled = {static_cast<std::uint8_t>((choice >> 2) & 1), 1, 0, 0};
        info.format.speedEnabled = (choice >> 3) & 1;
        recorder.SetRecordInfo(&info);
        recorder.SaveHeader();
        std::vector<std::uint8_t> saved;
        if (!utils::ReadWholeFile(k6120::JoinPath(folder, L"header"), saved, 1u << 20)) {
            __builtin_trap();
        }
        bytes = std::move(saved);
    }
    km7fuzz::WriteScratchFile(L"header", *bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The notes about damaged records are the program's, not what is fuzzed here.
    appLog.SetLevel(-1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const std::size_t previewBytes = 4u * cursor.Byte();
    const auto rest = cursor.Rest();
    const std::size_t split = std::min(previewBytes, rest.size());
    const std::wstring& folder = km7fuzz::ScratchFolder();
    km7fuzz::ClearScratch();
    WriteHeader(folder, choice);
    km7fuzz::WriteScratchFile(L"preview", rest.first(split));
    km7fuzz::WriteScratchFile(L"data", rest.subspan(split));

    k6120::RecordReader reader;
    if (!reader.Open(k6120::ParentDir(folder), k6120::FileNameOf(folder), true)) {
        return 0;
    }
    {
        k6120::RecordPreview& preview = reader.GetPreview();
        preview.WaitIdle(10'000);
        preview.Publish();
        std::int64_t first = choice;
        std::int64_t last = first + 300;
        preview.SetView(first, last);
        preview.WaitIdle(10'000);
        preview.Publish();
        std::int64_t a = 0;
        std::int64_t b = 0;
        std::int64_t d = 0;
        preview.SampleTimes(first, last, a, b, d);
        preview.ColumnToBlock(preview.GetColumnCount() - 1);
        reader.NextEntry();
        k6120::RecordEntryScale scale;
        reader.GetSelectedEntryScale(scale);
        preview.ShowAll();
        preview.Clear();
    }
    const int length = ::RecordFormat::GetBlockSize(reader.GetRecordInfo());
    std::vector<std::uint8_t> block(static_cast<std::size_t>(length));
    reader.SetStartMode(RecordPlayback::StartMode::SavedPosition);
    reader.SetPosition(choice >> 4);
    if (!reader.StartPlayback(choice & 7)) {
        return 0;
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 64 && reader.ReadNextBlock(block.data(), static_cast<std::uint32_t>(length)); ++i) {
            reader.AdvancePosition();
        }
        reader.Rewind();
    }
    reader.Stop();
    return 0;
}
