// The device document a Sorbit sensor sends back: any text is described member by member (or
// reported as unparsable) without escaping a jsoncpp error, and masking a password in it ends.
#include "support/FuzzSupport.hpp"

#include "sources/SorbitProtocol.hpp"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = DescribeReadBackDocument(text);
    if (lines.empty()) {
        __builtin_trap();
    }
    MaskPassword(std::string(text), text.substr(0, size / 3));
    return 0;
}
