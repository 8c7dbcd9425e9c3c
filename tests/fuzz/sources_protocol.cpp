// The front-end's command frames and the answers the host reads back: any bytes are checked as
// a command frame and as the answer to a command whose code and kind come from the first bytes.
#include "support/FuzzSupport.hpp"

#include "sources/HwProtocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t code = cursor.Byte();
    const bool setup = (cursor.Byte() & 1) != 0;
    const auto rest = cursor.Rest();

    HwCommandFrame frame;
    if (ParseCommandFrame(rest, frame) == HwFrameError::None) {
        // The parameters must lie inside the frame that was parsed.
        volatile std::uint8_t sum = 0;
        for (const std::uint8_t b : frame.parameters) {
            sum = static_cast<std::uint8_t>(sum + b);
        }
    }
    CheckAnswer(rest, code, setup);
    CheckAnswer({data, size}, code, setup);
    return 0;
}
