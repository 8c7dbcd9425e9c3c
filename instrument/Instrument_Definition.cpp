#include "instrument/Instrument.hpp"

#include "platform/SystemInfo.hpp"
#include "platform/WideText.hpp"
#include "units/Unit.hpp"

#include <algorithm>

// What a measurement definition asks of the instrument's channels.

int Instrument::GetChannelCountForKind(const k6120::DataCellTypeParam& definition) const
{
    if (definition.IsAcKind()) {
        return GetAcTotal();
    }
    if (definition.IsDcKind()) {
        return GetDcTotal();
    }
    if (definition.IsSpeedKind()) {
        return GetDcGroupCount();
    }
    if (definition.IsBinaryInputKind()) {
        return 8;
    }
    return 0;
}

std::vector<k6120::Unit> Instrument::GetChannelsOfDefinition(const k6120::DataCellTypeParam& definition) const
{
    std::vector<k6120::Unit> units;
    for (const std::uint8_t n : definition.GetAcChannels()) {
        if (n < static_cast<std::uint32_t>(GetAcTotal())) {
            if (const k6120::SensorSettings* sensor = GetAcChannel(n)) {
                units.push_back(sensor->GetUnit());
            }
        }
    }
    for (const std::uint8_t n : definition.GetDcChannels()) {
        if (n < static_cast<std::uint32_t>(GetDcTotal())) {
            if (const k6120::DcSensorSettings* sensor = GetDcChannel(n)) {
                units.push_back(sensor->unit);
            }
        }
    }
    for (std::size_t i = definition.GetSpeedChannels().size(); i > 0; --i) {
        units.emplace_back(k6120::UNIT_ID_HZ, k6120::PREFIX_NONE);
    }
    return units;
}

int Instrument::GetMaxUnitRank(const k6120::DataCellTypeParam& definition) const
{
    const std::vector<k6120::Unit> units = GetChannelsOfDefinition(definition);
    if (units.empty()) {
        return 0;
    }
    const k6120::Unit& own = definition.GetUnitOrNone();
    int rank = k6120::GetIntegrationOrder(&units.front(), &own);
    for (const k6120::Unit& unit : units) {
        rank = std::max(rank, k6120::GetIntegrationOrder(&unit, &own));
    }
    return rank;
}

std::optional<std::uint32_t> Instrument::GetModuleIndexFor(const k6120::DataCellTypeParam& definition) const
{
    const std::vector<std::uint8_t> ac = definition.GetAcChannels();
    if (!ac.empty()) {
        if (ac.front() >= static_cast<std::uint32_t>(GetAcTotal())) {
            return std::nullopt;
        }
        return GetAcChannelPlace(ac.front()).module;
    }
    const std::vector<std::uint8_t> dc = definition.GetDcChannels();
    if (!dc.empty()) {
        if (dc.front() >= static_cast<std::uint32_t>(GetDcTotal())) {
            return std::nullopt;
        }
        return GetDcChannelPlace(dc.front()).module;
    }
    const std::vector<std::uint8_t> speed = definition.GetSpeedChannels();
    if (!speed.empty() && speed.front() < m_moduleCount &&
        speed.front() < static_cast<std::uint32_t>(GetDcGroupCount())) {
        return speed.front();
    }
    return std::nullopt;
}

const ModuleSlot* Instrument::GetModuleFor(const k6120::DataCellTypeParam& definition) const
{
    const std::optional<std::uint32_t> module = GetModuleIndexFor(definition);
    return module ? GetModule(*module) : nullptr;
}

std::wstring Instrument::GetComputerName()
{
    std::wstring name = platform::Utf8ToWide(platform::GetHostName());
    if (name.size() > 16) {
        name.resize(16);
    }
    return name;
}
