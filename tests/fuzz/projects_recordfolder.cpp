// A record folder with every one of its files: the input holds "header", "tail", "data" and
// "preview" joined by the separator. The recorder opens the folder, counts and times its blocks,
// reads its data and preview frames and rewrites its tacho; a playback reader then opens the
// same folder and plays a few blocks from its start.
#include "support/FuzzSupport.hpp"

#include "projects/ProjectRecorder.hpp"
#include "projects/RecordReader.hpp"
#include "storage/FileSystem.hpp"
#include "utils/Logger.hpp"

#include <vector>

namespace {

constexpr std::uint32_t MAX_BLOCK_BYTES = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    appLog.SetLevel(-1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto files = km7fuzz::SplitFiles({data, size}, 4);
    km7fuzz::ClearScratch();
    const wchar_t* const NAMES[] = {L"header", L"tail", L"data", L"preview"};
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A part left empty is a file the folder lacks.
        if (!files[i].empty()) {
            km7fuzz::WriteScratchFile(NAMES[i], files[i]);
        }
    }
    const std::wstring& folder = km7fuzz::ScratchFolder();
    const std::wstring parent = k6120::ParentDir(folder);
    const std::wstring name = k6120::FileNameOf(folder);
    k6120::RecorderProjectHasData(parent, name);
    {
        k6120::ProjectRecorder recorder;
        if (recorder.Open(parent, name) == 0) {
            const std::uint64_t blocks = recorder.GetBlockCount();
            recorder.GetPreviewCount();
            recorder.GetDuration();
            recorder.GetEndTime();
            if (blocks > 0) {
                recorder.GetBlockTime(blocks - 1);
            }
            std::vector<std::uint8_t> buffer(4096);
            if (recorder.ReopenData() == 0) {
                recorder.GetBlockCountOfStream();
                for (int i = 0; i < 4 && recorder.ReadData(buffer.data(), static_cast<std::uint32_t>(buffer.size())) == 0; ++i) {
                }
                recorder.CloseData();
            }
            if (recorder.ReopenPreview() == 0) {
                for (int i = 0; i < 4 && recorder.ReadPreview(buffer.data(), 64) == 0; ++i) {
                }
                recorder.ClosePreview();
            }
            double speed = 0.0;
            recorder.SetConstantSpeed(25.0, &speed);
            recorder.SetPreviewValue(1.0f);
            recorder.Close();
        }
    }
    k6120::RecordReader reader;
    if (!reader.Open(parent, name, false)) {
        return 0;
    }
    const int length = ::RecordFormat::GetBlockSize(reader.GetRecordInfo());
    if (length <= 0 || static_cast<std::uint32_t>(length) > MAX_BLOCK_BYTES) {
        return 0;
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(length));
    if (reader.StartPlayback(0)) {
        for (int i = 0; i < 16 && reader.ReadNextBlock(block.data(), static_cast<std::uint32_t>(length)); ++i) {
            reader.AdvancePosition();
        }
        reader.Stop();
    }
    return 0;
}
