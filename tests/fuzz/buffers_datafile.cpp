// A point's data file "Data_00001.bin": the first byte chooses the kind of the buffer, the rest
// is the file. The file is opened for appending as a save does (blocks walked, damaged tail moved
// aside); then the same bytes are opened as a history (scan, damaged tail moved aside), and every
// block the history kept, also when the file was damaged, is loaded into the kind's arrays.
#include "support/FuzzSupport.hpp"

#include "buffers/BufferFactory.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "buffers/DataFile.hpp"

#include <array>
#include <mutex>

namespace {

// Every type id the factory makes a buffer for; 0 stands for the frequency response.
constexpr std::array<std::int32_t, 40> KINDS{0, 1, 2, 3, 4, 6, 7, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 47, 48, 49, 50, 51, 52, 53, 54};
constexpr std::size_t MAX_LOADED_BLOCKS = 64;

std::unique_ptr<k6120::DataBuffer> MakeBuffer(std::int32_t type)
{
    if (type == 0) {
        return k6120::MakeDataBufferFresp(false);
    }
    k6120::DataCellTypeParam settings;
    settings.dataType = static_cast<k6120::DataType>(type);
    settings.baseDataType = k6120::DATA_TYPE_WIDEBAND;
    settings.LoadKindDefaults();
    return k6120::MakeDataBuffer(settings, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::ClearScratch();
    km7fuzz::InputCursor cursor(data, size);
    const std::int32_t type = KINDS[cursor.Byte() % KINDS.size()];
    const auto file = cursor.Rest();
    km7fuzz::WriteScratchFile(k6120::DataFile::FileName(1), file);
    const auto buffer = MakeBuffer(type);
    if (!buffer) {
        return 0;
    }
    std::lock_guard guard(buffer->Mutex());
    {
        k6120::DataFile append;
        if (append.OpenAppend(km7fuzz::ScratchFolder(), 1, buffer->GetLiveSettings(), buffer->GetLiveChannels())) {
            append.Close();
        }
    }
    km7fuzz::WriteScratchFile(k6120::DataFile::FileName(1), file);
    buffer->OpenDataFile(km7fuzz::ScratchFolder(), km7fuzz::ScratchFolder());
    const std::size_t count = buffer->GetHistory().Count();
    for (std::size_t i = 0; i < count && i < MAX_LOADED_BLOCKS; ++i) {
        buffer->SelectBlock(count - 1 - i);
    }
    buffer->CloseDataFile();
    return 0;
}
