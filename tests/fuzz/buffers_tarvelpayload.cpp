// The Tarvel value-tree payload (stream and raw forms) and the JSON form of the value block:
// the first byte picks the reader. A payload is read into a map of two destinations; a JSON
// document is read as a block, and each member as an item, live value and fast change.
#include "support/FuzzSupport.hpp"

#include "buffers/TarvelValueNode.hpp"
#include "storage/Stream.hpp"

#include <json/json.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

void ReadPayload(k6120::Stream& stream, bool raw)
{
    k6120::TarvelValueRecord first;
    k6120::TarvelValueRecord second;
    std::map<std::int32_t, k6120::TarvelValueRecord*> map{{1, &first}, {7, &second}, {8, nullptr}};
    if (raw) {
        k6120::ReadTarvelNodeRecordsRaw(stream, map);
    } else {
        k6120::ReadTarvelNodeRecords(stream, map);
    }
    // What was read must survive the other operations and both writers.
    first.Finalize();
    second.Merge(first);
    std::vector<std::uint8_t> bytes;
    second.NormalisedCopy().WriteRaw(bytes);
    k6120::StreamMem out;
    out.AttachVector(&bytes);
    first.Write(out);
}

void ReadJson(const std::uint8_t* data, std::size_t size)
{
    Json::CharReaderBuilder builder;
    builder["allowSpecialFloats"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    const char* text = reinterpret_cast<const char*>(data);
    try {
        if (!reader->parse(text, text + size, &value, &errors)) {
            return;
        }
    } catch (const Json::Exception&) {
        return;  // deeper than jsoncpp's limit
    }
    k6120::TarvelValueBlock block;
    block.ReadJson(value);
    block.ReadJson(value, "block");
    if (value.isObject() || value.isArray()) {
        for (const Json::Value& member : value) {
            k6120::TarvelValueItem item;
            item.ReadJson(member);
            k6120::TarvelLiveValue live;
            live.ReadJson(member);
            k6120::TarvelFastChange fast;
            fast.ReadJson(member);
        }
    }
    Json::Value written;
    block.WriteJson(written);
    std::ostringstream log;
    block.WriteText(log);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const auto rest = cursor.Rest();
    switch (choice % 3) {
    case 0:
    case 1: {
        km7fuzz::InputStream input(rest.data(), rest.size());
        ReadPayload(input.Stream(), choice % 3 == 1);
        break;
    }
    default: ReadJson(rest.data(), rest.size()); break;
    }
    return 0;
}
