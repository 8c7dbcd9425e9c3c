// The device data reader: transfer bytes assembled into device blocks, their heads checked and
// the blocks decoded with the trigger marks built. The first bytes pick the channels and the
// trigger; the rest, repeated to two device blocks (the second one checks the numbering and
// carries the trigger state over a block's end), is the transfer. A choice bit stamps a
// valid head over the data's own head bytes so decoding is reached. The same bytes also go
// through the channel list texts of the DC log settings.
#include "support/FuzzSupport.hpp"

#include "engine/DeviceDataReader.hpp"
#include "platform/WideText.hpp"
#include "sources/SignalSourceHw.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t HEAD_BYTES = 16;

void StampHead(std::uint8_t* head, std::uint8_t number)
{
    head[0] = 'K';
    head[1] = 'M';
    head[2] = '7';
    head[3] = number;
    std::uint8_t x = 0;
    for (std::size_t i = 0; i + 1 < HEAD_BYTES; ++i) {
        x ^= head[i];
    }
    head[HEAD_BYTES - 1] = x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t channels = cursor.Byte();
    const std::uint8_t trigger = cursor.Byte();
    const std::uint8_t level = cursor.Byte();
    const std::uint8_t split = cursor.Byte();
    const auto rest = cursor.Rest();

    const std::wstring text = platform::Utf8ToWide(
        std::string_view(reinterpret_cast<const char*>(rest.data()), std::min<std::size_t>(rest.size(), 256)));
    std::vector<int> list;
    ParseIntList(list, L"channels", text, L",; ");
    PlanDcLog(text, channels % 4, 4, 1 + trigger % 4, level, split, 8192, 65536);
    // The counts come from the configuration's text as typed: any int, also at both ends.
    const int typed = ReadIniInt(text, 2);
    const int ends[] = {typed, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 0};
    PlanDcLog(text, 0, 4, ends[trigger % 4], ends[level % 4], ends[split % 4], 1 + channels, 196608);

    SignalSourceHw source;
    RecordInfo& header = source.GetHeader();
    for (std::size_t c = 0; c < header.acOn.size(); ++c) {
        header.acOn[c] = static_cast<std::uint8_t>((channels >> c) & 1);
        header.sensors[c].icp = ((channels >> (c + 4)) & 1) != 0;
    }
    header.tachoOn = static_cast<std::uint8_t>(trigger & 1);
    // A front-end that warms up: its channels run through the DC blockers.
    header.option = static_cast<std::uint8_t>(level & 1);

    ModuleSetup setup;
    setup.triggerKind1 = (trigger & 2) != 0;
    setup.triggerKind4 = (trigger & 4) != 0;
    setup.triggered = (trigger & 8) != 0;
    setup.triggerKind3 = (trigger & 16) != 0;
    setup.triggerChannel = (trigger >> 5) & 3;
    setup.triggerFlag = static_cast<std::uint8_t>((trigger >> 7) & 1);
    setup.triggerLevel = static_cast<double>(static_cast<std::int8_t>(level)) / 16.0;
    setup.acUsed = {true, (channels & 2) != 0, (channels & 4) != 0, (channels & 8) != 0};

    DeviceDataReader reader;
    reader.Setup(source, setup, nullptr);
    reader.BeginTransfer();
    const std::size_t blockSize = reader.GetDeviceBlockSize();
    if (blockSize < HEAD_BYTES) {
        return 0;
    }
    const bool stamp = (split & 1) != 0;
    const std::size_t headOffset = source.IsTrailerFirst() ? 0 : blockSize - HEAD_BYTES;
    constexpr std::size_t BLOCKS = 2;
    std::vector<std::uint8_t> transfer(BLOCKS * blockSize, 0);
    km7fuzz::FillRepeated(transfer, rest);
    if (stamp) {
        for (std::size_t b = 0; b < BLOCKS; ++b) {
            StampHead(transfer.data() + b * blockSize + headOffset, static_cast<std::uint8_t>(b));
        }
    }

    // The transfer in pieces of a size the input picks: seven bytes at least, which cut samples
    // and block ends at every offset without an append per byte.
    const std::uint32_t piece = 7 + static_cast<std::uint32_t>(split >> 1) * 811;
    std::uint8_t expected = 0;
    bool known = false;
    for (std::size_t at = 0; at < transfer.size(); at += piece) {
        const std::uint8_t* p = transfer.data() + at;
        std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(piece, transfer.size() - at));
        while (count > 0) {
            if (!reader.Append(p, count)) {
                break;
            }
            if (reader.CheckBlockHead(true, expected, known) == 0 || (split & 2) != 0) {
                reader.Decode();
            }
        }
    }
    reader.Flush();
    return 0;
}
