// The readers of JSON-bound settings: units, values with units, measuring windows, speed
// sources, sensors and their lists, Tarvel point settings, adaptive tolerances. The harness
// parses the text as the program does; every reader then takes whatever document came out.
#include "support/FuzzSupport.hpp"

#include "settings/AdaptiveTolerance.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/SensorSettings.hpp"
#include "settings/SpeedSourceParam.hpp"
#include "units/MeasWindow.hpp"
#include "units/Unit.hpp"
#include "units/ValueWithUnit.hpp"

#include <json/reader.h>

#include <memory>

namespace {

void ReadAll(const Json::Value& value)
{
    k6120::Unit unit;
    unit.ReadJson(value);
    k6120::ValueWithUnit withUnit;
    withUnit.ReadJson(value);
    k6120::MeasWindow window;
    window.ReadJson(value);
    std::unique_ptr<k6120::SpeedSourceParam> source;
    k6120::ReadSpeedSourceJson(value, source);
    if (source) {
        k6120::WriteSpeedSourceJson(source.get());
    }
    k6120::SensorSettings sensor;
    sensor.ReadJson(value);
    k6120::TachoSettings tacho;
    tacho.ReadJson(value);
    k6120::SensorDescription description;
    description.ReadJson(value);
    k6120::SensorList list;
    list.ReadJson(value);
    k6120::SorbitCommonParams sorbit;
    sorbit.ReadJson(value);
    k6120::TarvelPointSettings point;
    point.ReadJson(value);
    k6120::SpectrumSpec spectrum;
    spectrum.ReadJson(value);
    k6120::AdaptiveTolerance tolerance;
    tolerance.ReadJson(value);
}

}  // namespace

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
        return 0;  // deeper than jsoncpp's limit: the program's parsers report a bad document
    }
    ReadAll(value);
    // Each member alone too, so that readers see arrays, strings and numbers where they expect
    // objects.
    if (value.isObject() || value.isArray()) {
        for (const Json::Value& member : value) {
            ReadAll(member);
        }
    }
    return 0;
}
