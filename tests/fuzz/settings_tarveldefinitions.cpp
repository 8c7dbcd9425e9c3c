// The Tarvel point definitions document ("script.tarvel"): parsed as the script loader parses
// it, read into definitions (a wrong-typed sensor or tacho table throws, as the loader expects),
// then written back by the definitions writer and read again.
#include "support/FuzzSupport.hpp"

#include "settings/TarvelDefinitions.hpp"

#include <json/json.h>

#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Json::CharReaderBuilder builder;
    builder["allowSpecialFloats"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    const char* text = reinterpret_cast<const char*>(data);
    try {
        if (!reader->parse(text, text + size, &value, &errors)) {
            return 0;
        }
    } catch (const Json::Exception&) {
        return 0;  // deeper than jsoncpp's limit: a parse error for the loader
    }
    k6120::TarvelDefinitions definitions;
    try {
        k6120::TarvelDefinitionReader(definitions).Read(value);
    } catch (const Json::LogicError&) {
        return 0;  // wrong-typed "sensors" or "tachos": reported by the loader
    }
    definitions.PointSet();
    std::vector<const k6120::MeasDefinition*> list;
    for (const auto& definition : definitions.definitions) {
        list.push_back(&definition);
    }
    Json::Value written;
    if (k6120::TarvelDefinitionWriter(definitions.name, list).Write(written)) {
        k6120::TarvelDefinitions again;
        k6120::TarvelDefinitionReader(again).Read(written);
    }
    return 0;
}
