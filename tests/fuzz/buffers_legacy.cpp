// Legacy block objects (old project data files, online packets): the input chooses the kind and
// the line count; the rest is the payload, read into the object and copied into a buffer of that
// kind and back.
#include "support/FuzzSupport.hpp"

#include "buffers/BufferFactory.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/DataBufferOld.hpp"

#include <mutex>

namespace {

constexpr std::uint32_t MAX_LINES = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint32_t type = cursor.Byte() % 57;
    const std::uint32_t underlying = cursor.Byte() % 57;
    const std::uint32_t lines = (cursor.Byte() | (static_cast<std::uint32_t>(cursor.Byte()) << 8)) % (MAX_LINES + 1);
    const auto legacy = k6120::DataBufferOld::Create(type, underlying);
    if (!legacy) {
        return 0;
    }
    legacy->Resize(lines);
    const auto rest = cursor.Rest();
    km7fuzz::InputStream input(rest.data(), rest.size());
    legacy->ReadPayload(input.Stream());

    k6120::DataCellTypeParam settings;
    settings.dataType = static_cast<k6120::DataType>(type);
    settings.baseDataType = static_cast<k6120::DataType>(underlying);
    settings.LoadKindDefaults();
    const auto buffer = k6120::MakeDataBuffer(settings, 1);
    if (!buffer) {
        return 0;
    }
    std::lock_guard guard(buffer->Mutex());
    buffer->CopyFrom(*legacy);
    const auto back = k6120::DataBufferOld::Create(type, underlying);
    buffer->CopyTo(*back);
    return 0;
}
