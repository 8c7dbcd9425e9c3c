#include "instrument/Instrument.hpp"

#include <algorithm>
#include <iterator>

// The channel settings that every module slot keeps for itself, reached by global channel number.

namespace {

// A channel within a module is 0..3; a larger one (never made by the numbering) reads channel 0.
std::uint32_t InModule(std::uint32_t channel)
{
    return channel < k6120::ChannelGroupSettings::AC_CHANNELS ? channel : 0;
}

template <class T>
void KeepNewest(std::vector<T>& list, std::size_t capacity)
{
    if (list.size() > capacity) {
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - capacity));
    }
}

}  // namespace

const ModuleSlot* Instrument::AcSlot(std::uint32_t n) const
{
    return m_modules.empty() ? nullptr : &m_modules[GetAcChannelPlace(n).module];
}

const ModuleSlot* Instrument::DcSlot(std::uint32_t n) const
{
    return m_modules.empty() ? nullptr : &m_modules[GetDcChannelPlace(n).module];
}

bool Instrument::AcModuleInRange(std::uint32_t n, std::size_t& module) const
{
    if (m_acPerModule == 0 || n / m_acPerModule >= m_modules.size()) {
        return false;
    }
    module = n / m_acPerModule;
    return true;
}

bool Instrument::DcModuleInRange(std::uint32_t n, std::size_t& module) const
{
    if (m_dcPerModule == 0 || n / m_dcPerModule >= m_modules.size()) {
        return false;
    }
    module = n / m_dcPerModule;
    return true;
}

const k6120::SensorSettings* Instrument::GetOwnAcChannel(std::uint32_t n) const
{
    const ModuleSlot* slot = AcSlot(n);
    return slot == nullptr ? nullptr : &slot->channels.acSensors[InModule(GetAcChannelPlace(n).channel)];
}

void Instrument::SetOwnAcChannel(std::uint32_t n, const k6120::SensorSettings* settings)
{
    std::size_t module = 0;
    if (settings != nullptr && AcModuleInRange(n, module)) {
        m_modules[module].channels.acSensors[InModule(n % m_acPerModule)] = *settings;
    }
    RefreshSorbitPool();
}

const k6120::DcSensorSettings* Instrument::GetOwnDcChannel(std::uint32_t n) const
{
    const ModuleSlot* slot = DcSlot(n);
    return slot == nullptr ? nullptr : &slot->channels.dcSensors[InModule(GetDcChannelPlace(n).channel)];
}

void Instrument::SetOwnDcChannel(std::uint32_t n, const k6120::DcSensorSettings* settings)
{
    std::size_t module = 0;
    if (settings != nullptr && DcModuleInRange(n, module)) {
        m_modules[module].channels.dcSensors[InModule(n % m_dcPerModule)] = *settings;
    }
    RefreshSorbitPool();
}

const k6120::TachoSettings* Instrument::GetOwnTacho(std::uint32_t module) const
{
    const k6120::ChannelGroupSettings* setup = GetModuleSetup(module);
    return setup == nullptr ? nullptr : &setup->tacho;
}

void Instrument::SetOwnTacho(std::uint32_t module, const k6120::TachoSettings* settings)
{
    if (module < m_modules.size() && settings != nullptr) {
        m_modules[module].channels.tacho = *settings;
    }
    RefreshSorbitPool();
}

const k6120::MachineClass* Instrument::GetMachineSettings(std::uint32_t n) const
{
    std::size_t module = 0;
    return AcModuleInRange(n, module) ? &m_modules[module].channels.machineClasses[InModule(n % m_acPerModule)] : nullptr;
}

void Instrument::SetMachineSettings(std::uint32_t n, const k6120::MachineClass& machine)
{
    std::size_t module = 0;
    if (AcModuleInRange(n, module)) {
        m_modules[module].channels.machineClasses[InModule(n % m_acPerModule)] = machine;
    }
}

const k6120::BearingSelection* Instrument::GetBearing(std::uint32_t n) const
{
    std::size_t module = 0;
    return AcModuleInRange(n, module) ? &m_modules[module].channels.bearings[InModule(n % m_acPerModule)] : nullptr;
}

void Instrument::SetBearing(std::uint32_t n, const k6120::BearingSelection& bearing)
{
    std::size_t module = 0;
    if (AcModuleInRange(n, module)) {
        m_modules[module].channels.bearings[InModule(n % m_acPerModule)] = bearing;
    }
}

const k6120::ChannelGroupSettings* Instrument::GetModuleSetup(std::uint32_t module) const
{
    if (m_modules.empty()) {
        return nullptr;
    }
    return &m_modules[module < m_modules.size() ? module : 0].channels;
}

void Instrument::SetModuleSetup(std::uint32_t module, const k6120::ChannelGroupSettings& settings)
{
    if (module < m_modules.size()) {
        m_modules[module].channels.Assign(settings);
    }
}

void Instrument::AddRecentBearing(const k6120::BearingRecord& bearing)
{
    const auto known = std::find_if(m_recentBearings.begin(), m_recentBearings.end(),
                                    [&](const k6120::BearingRecord& b) { return b.Compare(bearing); });
    if (known != m_recentBearings.end()) {
        m_recentBearings.erase(known);
    } else if (m_recentBearings.size() >= MAX_RECENT_BEARINGS) {
        m_recentBearings.erase(m_recentBearings.begin());
    }
    m_recentBearings.push_back(bearing);
}

void Instrument::SetRecentBearings(std::vector<k6120::BearingRecord> list)
{
    KeepNewest(list, MAX_RECENT_BEARINGS);
    m_recentBearings = std::move(list);
}

void Instrument::SetRecentValues(std::vector<double> list)
{
    KeepNewest(list, MAX_RECENT_VALUES);
    m_recentValues = std::move(list);
}

void Instrument::SetChannelOptions(std::uint32_t n, const k6120::MachineClass* record)
{
    if (record != nullptr) {
        SetMachineSettings(n, *record);
    }
}

void Instrument::SetChannelExtra(std::uint32_t n, const k6120::BearingSelection* record)
{
    if (record != nullptr) {
        SetBearing(n, *record);
    }
}

void Instrument::GetSetup(k6120::ChannelGroupSettings& out) const
{
    out = k6120::ChannelGroupSettings();
    k6120::ChannelGroupSettings* tail = nullptr;
    for (std::size_t i = 0; i < m_modules.size() && i < m_moduleCount; ++i) {
        k6120::ChannelGroupSettings group = m_modules[i].channels;
        group.next.reset();
        if (tail == nullptr) {
            out = std::move(group);
            tail = &out;
        } else {
            tail->next = std::make_unique<k6120::ChannelGroupSettings>(std::move(group));
            tail = tail->next.get();
        }
    }
}
