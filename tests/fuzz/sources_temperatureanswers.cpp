// The temperature board's answers to "TEMP;": the input is one answer as the serial client keeps
// it (at most 15 bytes, zero-terminated). Parsing never reads past the answer, and a value is
// given only for an answer with a "," before it.
#include "support/FuzzSupport.hpp"

#include "sources/TemperatureBoard.hpp"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The client's answer buffer: 15 significant bytes, zeros after them.
    char answer[25] = {};
    std::memcpy(answer, data, size < 15 ? size : 15);
    float value = -1.0f;
    const TemperatureAnswer result = ParseTemperatureAnswer(answer, value);
    if (result == TemperatureAnswer::Ok) {
        if (std::strchr(answer, ',') == nullptr) {
            std::abort();
        }
    } else if (value != -1.0f) {
        std::abort();  // a rejected answer leaves the value alone
    }
    return 0;
}
