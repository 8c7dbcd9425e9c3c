#pragma once

#include "sources/HwProtocol.hpp"

#include <functional>
#include <optional>

class Instrument;
struct ModuleSlot;

// How many AC channels the instrument hardware really has: every hardware module slot is
// connected and sent its channel set-up; the front-end answers with four channel gains, and a
// channel whose gain is 0 is not fitted. The smallest count of all answering modules wins.
namespace channelprobe {

inline constexpr int MAX_CHANNELS = 4;

// The channels of one set-up answer whose gain (big-endian 32-bit values from byte 13) is not 0.
int CountFittedChannels(const HwFrame& answer);

// Connects a slot, sends its channel set-up and fills the answer; false when it did not connect.
using SlotConnector = std::function<bool(ModuleSlot& slot, HwFrame& answer)>;

// The channel count over the instrument's hardware slots; none when no hardware module answered
// (an answer without any fitted channel is ignored), so that the counts in use stay.
std::optional<int> Probe(Instrument& instrument, const SlotConnector& connect);

// The instrument hardware on its FTDI links; none without the driver.
std::optional<int> ProbeHardware(Instrument& instrument);

}  // namespace channelprobe
