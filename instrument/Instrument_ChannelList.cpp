#include "instrument/Instrument.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "params/MeasLimits.hpp"
#include "settings/MeasParamSet.hpp"

#include <algorithm>

std::shared_ptr<k6120::DataCellTypeParam::ParamsConditions> Instrument::MakeChannelList(int flag) const
{
    auto list = std::make_shared<k6120::DataCellTypeParam::ParamsConditions>();
    list->listKind = flag != 0 ? 3 : 4;
    list->unitSystem = globals.unitsType == 1 ? 1 : 0;
    list->accelerationUnit = globals.GetAccelerationUnit();
    list->velocityUnit = globals.GetVelocityUnit();
    // Every channel that exists, by the forwarding rule: a record or WAV slot lists the settings
    // its file was measured with. A slot without a file lists the defaults. DC inputs and tachos
    // exist per measuring device unless they are multiplexed with the AC channels.
    const int acTotal = GetAcTotal();
    for (int n = 0; n < acTotal; ++n) {
        const k6120::SensorSettings* sensor = GetAcChannel(static_cast<std::uint32_t>(n));
        list->sensors.push_back(sensor != nullptr ? *sensor : k6120::SensorSettings{});
    }
    const int dcTotal = GetDcTotal();
    for (int n = 0; n < dcTotal; ++n) {
        const k6120::DcSensorSettings* sensor = GetDcChannel(static_cast<std::uint32_t>(n));
        list->dcSensors.push_back(sensor != nullptr ? *sensor : k6120::DcSensorSettings{});
    }
    const int groups = GetDcGroupCount();
    for (int m = 0; m < groups; ++m) {
        const k6120::TachoSettings* tacho = GetTacho(static_cast<std::uint32_t>(m));
        list->speedInputs.push_back(tacho != nullptr ? *tacho : k6120::TachoSettings{});
    }
    // Binary inputs per module, as the measuring limits give them; an instrument without its
    // modules counted yet has one.
    list->binaryInputCount = std::max<std::uint32_t>(1, GetModuleCount()) * k6120::GetMeasLimits().binaryInputs;
    list->acChannelGroup = static_cast<std::uint8_t>(std::min<std::uint32_t>(GetAcPerModule(), 255));
    list->dcChannelGroup = static_cast<std::uint8_t>(std::min<std::uint32_t>(GetDcPerModule(), 255));
    list->speedChannelGroup = 1;
    list->channelFlag = 0;
    list->channelCount = static_cast<std::int32_t>(list->sensors.size());
    return list;
}
