// A measurement as a stored point holds it: its stored definition (the settings block of the
// project's script) and its data file "Data_00001.bin", the two files of the input joined by the
// separator. A definition that reads makes the kind's buffer, which opens the data file as a
// history and loads every block it kept into the kind's arrays; the buffer is then sized as a
// new block of those settings would be.
#include "support/FuzzSupport.hpp"

#include "buffers/DataBuffer.hpp"
#include "buffers/DataFile.hpp"
#include "settings/MeasDefinition.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

constexpr std::size_t MAX_LOADED_BLOCKS = 16;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    appLog.SetLevel(-1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto files = km7fuzz::SplitFiles({data, size}, 2);
    km7fuzz::InputStream settings(files[0].data(), files[0].size());
    k6120::MeasDefinition definition;
    if (!definition.Read(settings.Stream()) || definition.content.itemKind != 3) {
        return 0;
    }
    definition.id = 1;
    const auto buffer = k6120::DataBuffer::Create(&definition, nullptr);
    if (!buffer) {
        return 0;
    }
    km7fuzz::ClearScratch();
    km7fuzz::WriteScratchFile(k6120::DataFile::FileName(1), files[1]);
    std::lock_guard guard(buffer->Mutex());
    // A definition that reads gives a result size a buffer can take (damaged ones are refused).
    const std::int32_t points = definition.content.settings.definition.GetPointCount();
    if (points < 0) {
        std::abort();
    }
    buffer->Resize(std::min(points, 1 << 16));
    buffer->OpenDataFile(km7fuzz::ScratchFolder(), km7fuzz::ScratchFolder());
    const std::size_t count = buffer->GetHistory().Count();
    for (std::size_t i = 0; i < count && i < MAX_LOADED_BLOCKS; ++i) {
        buffer->SelectBlock(count - 1 - i);
    }
    buffer->CloseDataFile();
    return 0;
}
