// A record played back: a valid header of a layout the first input byte picks, the rest of the
// input as the "data" file; the record is opened for playback, started a few blocks back, read
// to its end, rewound and read again.
#include "support/FuzzSupport.hpp"

#include "projects/RecordReader.hpp"
#include "storage/FileSystem.hpp"

#include <vector>

namespace {

void WriteHeader(const std::wstring& folder, std::uint8_t choice)
{
    k6120::ProjectRecorder recorder;
    recorder.SetLocation(k6120::ParentDir(folder), k6120::FileNameOf(folder));
    k6120::RecordInfo info;
    info.groupsPerBlock = 1u + (choice & 3u);
    info.format.acEnabled = {static_cast<std::uint8_t>((choice >> 2) & 1), 1, 0, 0};
    info.format.speedEnabled = (choice >> 3) & 1;
    recorder.SetRecordInfo(&info);
    recorder.SaveHeader();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const auto rest = cursor.Rest();
    const std::wstring& folder = km7fuzz::ScratchFolder();
    km7fuzz::ClearScratch();
    WriteHeader(folder, choice);
    km7fuzz::WriteScratchFile(L"data", rest);

    k6120::RecordReader reader;
    if (!reader.Open(k6120::ParentDir(folder), k6120::FileNameOf(folder), false)) {
        return 0;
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
