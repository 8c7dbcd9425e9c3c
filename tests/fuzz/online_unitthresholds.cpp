// Threshold lists of the regulator settings ("abs" and "min": "unit,number;unit,number;…"): any
// text looked up for units of several quantities, a user unit and no unit.
#include "support/FuzzSupport.hpp"

#include "online/OnlineRegulator.hpp"
#include "platform/WideText.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A settings value holds at most 1023 characters.
    if (size > 4096) {
        return 0;
    }
    const std::wstring text = platform::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    const k6120::Unit units[] = {
        k6120::Unit(k6120::UNIT_ID_METER_PER_SECOND, k6120::PREFIX_NONE),
        k6120::Unit(k6120::UNIT_ID_MIL, k6120::PREFIX_NONE),
        k6120::Unit(k6120::UNIT_ID_RPM, k6120::PREFIX_NONE),
        k6120::Unit(k6120::UNIT_ID_FAHRENHEIT, k6120::PREFIX_NONE),
        k6120::Unit(k6120::UNIT_ID_USER, k6120::PREFIX_NONE),
        k6120::Unit{},
    };
    static volatile double sink = 0.0;
    for (const k6120::Unit& unit : units) {
        sink = sink + LookupUnitThreshold(unit, text);
    }
    return 0;
}
