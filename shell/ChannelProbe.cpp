#include "shell/ChannelProbe.hpp"

#include "instrument/Instrument.hpp"
#include "sources/CommDev.hpp"
#include "sources/SignalSourceHw.hpp"
#include "utils/Logger.hpp"

#include <algorithm>

namespace channelprobe {

namespace {

constexpr std::size_t FIRST_GAIN_BYTE = 13;

}  // namespace

int CountFittedChannels(const HwFrame& answer)
{
    int count = 0;
    for (std::size_t i = 0; i < MAX_CHANNELS; ++i) {
        const std::size_t at = FIRST_GAIN_BYTE + 4 * i;
        if ((answer[at] | answer[at + 1] | answer[at + 2] | answer[at + 3]) != 0) {
            ++count;
        }
    }
    return count;
}

std::optional<int> Probe(Instrument& instrument, const SlotConnector& connect)
{
    int channels = MAX_CHANNELS;
    bool answered = false;
    for (std::size_t i = 0; i < instrument.GetModuleCount(); ++i) {
        ModuleSlot* slot = instrument.GetModule(i);
        if (!slot || slot->kind != SourceKind::Hardware) {
            continue;
        }
        HwFrame answer{};
        if (!connect(*slot, answer)) {
            continue;
        }
        const int fitted = CountFittedChannels(answer);
        if (fitted == 0) {
            // No module is made without channels: an all-zero answer says nothing, and taking it
            // would leave the instrument with no channel at all.
            appLog.WriteFormatted(0, L"Channel probe: module %d answered no channel; ignored", static_cast<int>(i));
            continue;
        }
        channels = std::min(channels, fitted);
        answered = true;
    }
    if (!answered) {
        return std::nullopt;
    }
    return channels;
}

std::optional<int> ProbeHardware(Instrument& instrument)
{
    if (!IsFtdiDriverLoaded()) {
        return std::nullopt;
    }
    return Probe(instrument, [](ModuleSlot& slot, HwFrame& answer) {
        // The set-up also switches the slot's sensor supplies as its channel settings ask.
        SignalSourceHw source;
        return source.SetChannels(&slot, answer);
    });
}

}  // namespace channelprobe
