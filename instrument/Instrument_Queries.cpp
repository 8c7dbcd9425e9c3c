#include "instrument/Instrument.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "units/Unit.hpp"

#include <stdexcept>

// Channel lists and the questions the screens ask about channels.

namespace {

template <class T>
const T* FirstOf(const std::vector<const T*>& list)
{
    for (const T* entry : list) {
        if (entry != nullptr) {
            return entry;
        }
    }
    return nullptr;
}

// The sensor unit converts to `target`, also through integration (order 0 or above).
bool ConvertsTo(const k6120::SensorSettings& sensor, const k6120::Unit& target)
{
    double scale = 1.0;
    double offset = 0.0;
    int order = 0;
    return k6120::GetConversionEx(sensor.GetUnit(), target, scale, offset, order) && order >= 0;
}

}  // namespace

const k6120::SensorSettings* Instrument::FindFirstAcChannel() const { return FirstOf(GetAcChannelPtrs()); }
const k6120::DcSensorSettings* Instrument::FindFirstDcChannel() const { return FirstOf(GetDcChannelPtrs()); }
const k6120::TachoSettings* Instrument::FindFirstTacho() const { return FirstOf(GetTachoPtrs()); }

std::vector<const k6120::SensorSettings*> Instrument::GetAcChannels(const std::vector<std::uint8_t>& channels) const
{
    std::vector<const k6120::SensorSettings*> list;
    for (std::uint8_t n : channels) {
        if (const k6120::SensorSettings* sensor = GetAcChannel(n)) {
            list.push_back(sensor);
        }
    }
    return list;
}

std::vector<std::uint32_t> Instrument::GetAcChannelsOfChannel(std::uint32_t n) const
{
    return m_acPerModule == 0 ? std::vector<std::uint32_t>{} : GetAcChannelsOf(n / m_acPerModule);
}

bool Instrument::IsCurrentChannel(std::uint32_t n) const
{
    const k6120::SensorSettings* sensor = GetAcChannel(n);
    if (sensor == nullptr) {
        return false;
    }
    const k6120::Unit unit = sensor->GetUnit();
    return k6120::AreConvertible(&unit, &k6120::UNIT_A, false, false);
}

k6120::Unit Instrument::GetDcInputUnit() const
{
    return instrumentConfig.instrument.dcInputInMa ? k6120::UNIT_MA : k6120::UNIT_MV;
}

bool Instrument::FindVibrationChannel(std::uint32_t n, bool& micrometres) const
{
    const k6120::SensorSettings* sensor = GetAcChannel(n);
    if (sensor == nullptr) {
        return false;
    }
    if (ConvertsTo(*sensor, k6120::UNIT_MM_S)) {
        micrometres = false;
        return true;
    }
    if (ConvertsTo(*sensor, k6120::UNIT_UM)) {
        micrometres = true;
        return true;
    }
    return false;
}

std::pair<std::uint32_t, bool> Instrument::SelectVibrationChannelOf(const std::vector<std::uint32_t>& channels) const
{
    bool haveDisplacement = false;
    std::uint32_t displacement = 0;
    for (std::uint32_t n : channels) {
        if (m_acPerModule == 0 || n / m_acPerModule >= m_moduleCount || !IsAcChannelActive(n)) {
            continue;
        }
        bool micrometres = false;
        if (!FindVibrationChannel(n, micrometres)) {
            continue;
        }
        if (!micrometres) {
            return {n, false};
        }
        if (!haveDisplacement) {
            haveDisplacement = true;
            displacement = n;
        }
    }
    if (haveDisplacement) {
        return {displacement, true};
    }
    throw std::runtime_error("no vibration channel");
}

std::pair<std::uint32_t, bool> Instrument::SelectVibrationChannel(std::uint32_t n) const
{
    return SelectVibrationChannelOf(GetAcChannelsOfChannel(n));
}
