// An old single-file record as the record converter reads it: the old header's values, the
// search for the first block and the blocks up to the first damaged one; a record it converted
// is then opened by the recorder and a playback reader.
#include "support/FuzzSupport.hpp"

#include "jobs/RecConverter.hpp"
#include "projects/ProjectRecorder.hpp"
#include "projects/RecordReader.hpp"
#include "utils/Logger.hpp"

#include <span>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    appLog.SetLevel(-1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::ClearScratch();
    km7fuzz::WriteScratchFile(L"old", {data, size});
    const std::wstring& folder = km7fuzz::ScratchFolder();
    RecConverter converter(folder, L"old", nullptr);
    if (converter.Run() != 0) {
        return 0;
    }
    k6120::ProjectRecorder recorder;
    if (recorder.Open(folder, L"old") == 0) {
        recorder.GetBlockCount();
        recorder.GetPreviewCount();
        recorder.Close();
    }
    k6120::RecordReader reader;
    if (reader.Open(folder, L"old", true)) {
        reader.GetBlockCount();
        reader.Close();
    }
    return 0;
}
