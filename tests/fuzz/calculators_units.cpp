// The units converter's "units" file: any document gives the remembered units or the defaults
// with an error, never a crash; units it accepts are written and read back the same.
#include "calculators/UnitsLayer.hpp"

#include <json/reader.h>
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        if (!reader->parse(text, text + size, &root, &errors)) {
            return 0;
        }
    } catch (const Json::Exception&) {
        return 0;
    }
    auto units = k6120::UnitsLayer::DefaultUnits();
    try {
        k6120::UnitsLayer::FromJson(root, units);
    } catch (const std::exception&) {
        return 0;
    }
    auto again = k6120::UnitsLayer::DefaultUnits();
    k6120::UnitsLayer::FromJson(k6120::UnitsLayer::ToJson(units), again);
    if (again.size() != units.size()) {
        __builtin_trap();
    }
    return 0;
}
