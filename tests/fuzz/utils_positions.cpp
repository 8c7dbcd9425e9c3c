// Key position lists of the layout settings: any text split into integers, and read as the side
// or bottom key positions at sizes the first bytes pick (scaled defaults when it does not fit).
#include "support/FuzzSupport.hpp"

#include "platform/WideText.hpp"
#include "utils/LayoutGlobals.hpp"

#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const int actual = static_cast<int>(cursor.U32());
    const int reference = static_cast<int>(cursor.U32());
    const auto rest = cursor.Rest();
    const std::string_view narrow(reinterpret_cast<const char*>(rest.data()), rest.size());

    std::vector<int> list;
    SplitInts(narrow, list, (choice & 1) != 0 ? ',' : ';');

    const std::wstring text = platform::Utf8ToWide(narrow);
    const bool side = (choice & 2) != 0;
    const int count = (choice >> 2) % 9;
    if (side) {
        ReadPositionList(list, SIDE_BUTTON_TOP_DEFAULTS, count, text, actual, reference);
    } else {
        ReadPositionList(list, BOTTOM_BUTTON_LEFT_DEFAULTS, count, text, actual, reference);
    }
    return 0;
}
