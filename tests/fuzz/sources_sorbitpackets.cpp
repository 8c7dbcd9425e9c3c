// What a Sorbit sensor sends: any bytes are checked as an answer header, read as a discovery
// answer and converted as a data packet (padded to the size the channel flags ask for, so the
// conversion runs through whole packets too) into a block of a length taken from the input.
#include "support/FuzzSupport.hpp"

#include "sources/SorbitProtocol.hpp"
#include "storage/SampleEncoder.hpp"
#include "utils/Logger.hpp"
#include "utils/UtilsError.hpp"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    appLog.SetLevel(-1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t flags = cursor.Byte();
    const std::uint32_t blockLength = cursor.U32() % 40000;
    const auto rest = cursor.Rest();

    SorbitReader reader(rest);
    try {
        CheckPacket(reader, L"fuzz", L"ANSWER", SORBIT_KEY_WORD, SORBIT_CMD_PARAM_DONE, (flags & 0x80) != 0);
    } catch (const utils::UtilsError&) {
    }
    SorbitDeviceInfo info;
    std::uint32_t id = 0;
    if (ParseDiscoveryAnswer(rest, "127.0.0.1", info, id) && info.address != "127.0.0.1") {
        __builtin_trap();  // the link must go to the sender
    }

    const std::array<std::uint8_t, 4> acOn{static_cast<std::uint8_t>(flags & 1), static_cast<std::uint8_t>(flags & 2),
                                           static_cast<std::uint8_t>(flags & 4), static_cast<std::uint8_t>(flags & 8)};
    const std::array<double, 4> scale{1.0, 0.5, 1e-30, 3.0};
    const k6120::SampleEncoderPcm encoder(13800.0, 3);
    std::array<std::uint8_t, 16> trailer{'K', 'M', '7'};
    std::vector<std::uint8_t> packet(rest.begin(), rest.end());
    if ((flags & 0x40) != 0) {
        int n = 0;
        for (const auto on : acOn) {
            n += on != 0 ? 1 : 0;
        }
        packet.resize(DataPacketBytes(n));
    }
    std::vector<std::uint8_t> block(blockLength);
    ConvertDataPacket(packet, acOn, scale, encoder, trailer, block.data(), blockLength);
    return 0;
}
