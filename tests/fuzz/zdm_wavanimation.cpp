// The waveform animation's document: reading gives the bindings or the JSON layer's error, which
// leaves the bindings as they were; every direction read names a buffer of the list or none, and
// a written document reads back to the same bindings.
#include "zdm/WavAnimation.hpp"

#include "buffers/BufferFactory.hpp"
#include "buffers/DataBuffer.hpp"

#include <json/reader.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<k6120::DataBuffer> Buffer(k6120::DataType type, std::uint32_t id)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = type;
    settings.baseDataType = k6120::DATA_TYPE_WIDEBAND;
    settings.LoadKindDefaults();
    return k6120::MakeDataBuffer(settings, id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    Json::Value document;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // A document nested deeper than the JSON layer's limit throws: the program's file reader
    // takes that as a bad document, as here.
    try {
        if (!reader->parse(text, text + size, &document, &errors)) {
            return 0;
        }
    } catch (const Json::Exception&) {
        return 0;
    }
    static const auto five = Buffer(k6120::DATA_TYPE_TIME, 5);
    static const auto seven = Buffer(k6120::DATA_TYPE_TIME, 7);
    static const auto spectrum = Buffer(k6120::DATA_TYPE_SPEC, 9);
    const std::vector<k6120::DataBuffer*> buffers{five.get(), seven.get(), spectrum.get()};

    zdm::WavAnimation animation;
    animation.SetBuffer(1, five.get());
    try {
        animation.ReadJson(document, buffers);
    } catch (const Json::Exception&) {
        if (animation.GetDirBuffers().size() != 1 || animation.GetBuffer(1) != five.get()) {
            __builtin_trap();
        }
        return 0;
    }
    for (const auto& [direction, buffer] : animation.GetDirBuffers()) {
        if (buffer != nullptr && buffer != five.get() && buffer != seven.get()) {
            __builtin_trap();
        }
    }
    zdm::WavAnimation back;
    back.ReadJson(animation.WriteJson(), buffers);
    for (const auto& [direction, buffer] : animation.GetDirBuffers()) {
        if (buffer != nullptr && back.GetBuffer(direction) != buffer) {
            __builtin_trap();
        }
    }
    return 0;
}
