// A record folder as the recorder opens it: the first input byte chooses which file the rest
// becomes ("header", "tail", or "data" beside a valid header), then the record is opened, counted
// and its tacho rewritten.
#include "support/FuzzSupport.hpp"

#include "projects/ProjectRecorder.hpp"
#include "storage/FileSystem.hpp"

namespace {

void WriteValidHeader(const std::wstring& folder)
{
    k6120::ProjectRecorder recorder;
    recorder.SetLocation(k6120::ParentDir(folder), k6120::FileNameOf(folder));
    k6120::RecordInfo info;
    info.groupsPerBlock = 4;
    info.format.speedEnabled = 1;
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
    switch (choice % 3) {
    case 0:
        km7fuzz::WriteScratchFile(L"header", rest);
        break;
    case 1:
        WriteValidHeader(folder);
        km7fuzz::WriteScratchFile(L"tail", rest);
        break;
    default:
        WriteValidHeader(folder);
        km7fuzz::WriteScratchFile(L"data", rest);
        km7fuzz::WriteScratchFile(L"preview", rest);
        break;
    }
    k6120::ProjectRecorder recorder;
    if (recorder.Open(k6120::ParentDir(folder), k6120::FileNameOf(folder)) != 0) {
        return 0;
    }
    recorder.GetBlockCount();
    recorder.GetPreviewCount();
    recorder.SetConstantSpeed(25.0);
    return 0;
}
