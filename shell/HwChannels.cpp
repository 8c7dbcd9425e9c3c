/*
 * Gives each hardware slot a source object of its own for the channel set-up and goes on to the
 * next slot after a failure, which is logged with the slot's index.
 */
#include "shell/HwChannels.hpp"

#include "instrument/Instrument.hpp"
#include "sources/CommDev.hpp"
#include "sources/SignalSourceHw.hpp"
#include "utils/Logger.hpp"

bool SetHwChannels() { return SetHwChannels(GetInstrument()); }

bool SetHwChannels(Instrument& instrument)
{
    if (!IsFtdiDriverLoaded()) {
        return false;
    }
    // Stays true once one module took its settings, so a later failure shows in the log but not in
    // the result.
    bool reached = false;
    for (std::size_t i = 0; i < instrument.GetModuleCount(); ++i) {
        ModuleSlot* slot = instrument.GetModule(i);
        if (slot == nullptr || slot->kind != SourceKind::Hardware) {
            continue;
        }
        SignalSourceHw source;
        if (source.SetChannels(slot)) {
            reached = true;
        } else {
            appLog.WriteFormatted(0, L"SetHwChannels: module %d not reached", static_cast<int>(i));
        }
    }
    return reached;
}
