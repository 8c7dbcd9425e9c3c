// A box text of the outside balancing program as the cross-check reads it: the leading number of
// at most 31 characters, over every decoding of the input bytes.
#include "support/FuzzSupport.hpp"

#include "balancing/CrossCheck.hpp"
#include "platform/WideText.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::wstring wide = platform::Utf8ToWide(bytes);
    const double value = k6120::ReadBoxNumber(wide);
    // A number read is finite; only the first 31 characters count.
    if (!std::isfinite(value)) {
        std::abort();
    }
    if (wide.size() > 31) {
        const double cut = k6120::ReadBoxNumber(std::wstring_view(wide).substr(0, 31));
        if (cut != value) {
            std::abort();
        }
    }
    return 0;
}
