#include "instrument/Instrument.hpp"

#include <algorithm>
#include <cmath>

// The run state the measuring engine reads from each module slot while it runs: start mode,
// working trigger record with the speed fields, stop byte, start times and channel flags.

namespace {

std::int32_t StartModeOfTrigger(std::uint32_t triggerKind)
{
    switch (triggerKind) {
    case 1:
        return 5;
    case 2:
        return 4;
    case 3:
        return 3;
    case 4:
        return 7;
    case 5:
        return 1;
    default:
        return 2;
    }
}

}  // namespace

void Instrument::SetModulesStartMode(std::int32_t code)
{
    for (ModuleSlot& slot : m_modules) {
        slot.startMode = code;
    }
}

void Instrument::SetModulesStartModeFromTrigger()
{
    for (ModuleSlot& slot : m_modules) {
        slot.startMode = StartModeOfTrigger(slot.channels.trigger.trig);
    }
}

void Instrument::SetModulesStartModeFromFlag()
{
    for (ModuleSlot& slot : m_modules) {
        slot.startMode = slot.channels.trigger.trigMode != 0 ? 1 : 0;
    }
}

void Instrument::SetModulesSpeedMode(std::uint32_t mode)
{
    for (ModuleSlot& slot : m_modules) {
        slot.runBlock.speedMode = mode;
    }
}

void Instrument::SetModulesPretrigger(std::int32_t value)
{
    for (ModuleSlot& slot : m_modules) {
        slot.runBlock.trigger.pretrig = static_cast<std::uint32_t>(value > 0 ? value : 0);
    }
}

void Instrument::SetModulesSpeedFlag(std::uint32_t value)
{
    for (ModuleSlot& slot : m_modules) {
        slot.runBlock.speedFlag = value;
    }
}

void Instrument::SetModulesSpeed(double hz, bool valid, bool verdixOnly)
{
    const bool usable = valid && std::isfinite(hz) && hz > 0.0;
    for (ModuleSlot& slot : m_modules) {
        slot.speed = ModuleSpeed{usable ? hz : 0.0, usable, usable && verdixOnly};
    }
}

void Instrument::SetModulesSecondSpeed(double hz)
{
    for (ModuleSlot& slot : m_modules) {
        slot.secondSpeed = hz;
    }
}

void Instrument::SetModulesDiameter(const k6120::ValueWithUnit& diameter)
{
    for (ModuleSlot& slot : m_modules) {
        slot.channels.diameter.value = diameter.GetValue();
        slot.channels.diameter.unit = diameter.GetUnit();
    }
}

void Instrument::SetFixedSpeed(float value, std::uint32_t channel)
{
    if (m_acPerModule == 0 || channel / m_acPerModule >= m_modules.size()) {
        return;
    }
    ModuleRunBlock& block = m_modules[channel / m_acPerModule].runBlock;
    block.speedMode = SPEED_MODE_FIXED;
    block.fixedSpeed = value;
    block.speedChannel = static_cast<std::uint8_t>(channel & 3);
}

std::uint32_t Instrument::ResetModulesRunState()
{
    for (ModuleSlot& slot : m_modules) {
        slot.startMode = 0;
        slot.runBlock.trigger = slot.channels.trigger;
    }
    if (m_modules.size() > 1) {
        // A fixed speed belongs to a single module.
        ClearFixedSpeed();
    }
    return m_moduleCount;
}

void Instrument::PrepareModuleRuns()
{
    for (ModuleSlot& slot : m_modules) {
        const k6120::TriggerParam& trigger = slot.channels.trigger;
        ModuleRunBlock fresh;
        fresh.trigger = k6120::TriggerParam{trigger.size, trigger.trigMode, trigger.trig, 0, 0.0f, 0, 0, 0.0f, 0.0f,
                                            0, 0.0f, false, 0.0f, 0.0f, 0.0f, false};
        slot.runBlock = fresh;
    }
}

void Instrument::ClearFixedSpeed()
{
    for (ModuleSlot& slot : m_modules) {
        if (slot.runBlock.speedMode == SPEED_MODE_FIXED) {
            slot.runBlock.speedMode = 0;
        }
    }
}

void Instrument::SetModulesStopFlag(std::uint8_t value)
{
    for (ModuleSlot& slot : m_modules) {
        slot.runBlock.stopFlag = value;
    }
}

void Instrument::SetModulesStartTime(std::int64_t time)
{
    for (ModuleSlot& slot : m_modules) {
        slot.startTime = time;
    }
}

void Instrument::SetModulesStartRecord(std::int64_t time, std::uint8_t flag)
{
    for (ModuleSlot& slot : m_modules) {
        slot.startRecordTime = time;
        slot.startRecordFlag = flag;
    }
}

void Instrument::SetModulesTriggerWord(std::uint32_t value)
{
    for (ModuleSlot& slot : m_modules) {
        slot.runBlock.triggerWord = value;
    }
}

void Instrument::ClearChannelStates()
{
    for (ModuleSlot& slot : m_modules) {
        slot.stateValue = 0;
    }
}

void Instrument::ClearModuleBuffers()
{
    for (ModuleSlot& slot : m_modules) {
        slot.workBuffer.clear();
        slot.workBuffer.shrink_to_fit();
    }
}

void Instrument::ClearModuleMaps()
{
    for (ModuleSlot& slot : m_modules) {
        slot.workBuffer.clear();
    }
}

std::int32_t* Instrument::GetModuleRunState(std::uint32_t module)
{
    return module < m_modules.size() ? &m_modules[module].startMode : nullptr;
}

ModuleRunBlock* Instrument::GetModuleRunBlock(std::uint32_t module)
{
    return module < m_modules.size() ? &m_modules[module].runBlock : nullptr;
}

namespace {

std::vector<std::uint8_t> ChannelFlagsOf(const ModuleSlot& slot)
{
    std::vector<std::uint8_t> flags(k6120::ChannelGroupSettings::AC_CHANNELS);
    for (std::size_t c = 0; c < flags.size(); ++c) {
        flags[c] = slot.channels.acSensors[c].IsSorbit() ? 0 : static_cast<std::uint8_t>(slot.acEnabled[c]);
    }
    return flags;
}

}  // namespace

void Instrument::RefreshChannelFlags()
{
    for (ModuleSlot& slot : m_modules) {
        slot.workBuffer = ChannelFlagsOf(slot);
    }
}

bool Instrument::ChannelFlagsChanged(std::uint32_t module) const
{
    if (module >= m_modules.size()) {
        return false;
    }
    const ModuleSlot& slot = m_modules[module];
    return slot.workBuffer.empty() || slot.workBuffer != ChannelFlagsOf(slot);
}
