// Old-style key rows: the configured "side buttons tops" and "bottom buttons lefts" texts (any
// bytes, split at the first '|') at a client size, key sizes and style the first bytes pick.
#include "support/FuzzSupport.hpp"

#include "platform/WideText.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/GuiMetrics.hpp"

#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const int width = static_cast<int>(cursor.U32());
    const int height = static_cast<int>(cursor.U32());
    const int keySize = static_cast<int>(cursor.U32());
    const auto rest = cursor.Rest();
    const std::string_view narrow(reinterpret_cast<const char*>(rest.data()), rest.size());
    const std::size_t bar = narrow.find('|');

    LayoutGlobals layout;
    ResetLayout(layout, choice % 3, false, false);
    if ((choice & 4) != 0) {
        layout.sideButtonsHeight = keySize;
        layout.bottomButtonsWidth = keySize;
        layout.rightButtonsWidth = keySize;
        layout.bottomButtonsHeight = keySize;
    }
    layout.sideButtonsTopsText = platform::Utf8ToWide(narrow.substr(0, bar));
    layout.bottomButtonsLeftsText = bar == std::string_view::npos ? std::wstring() : platform::Utf8ToWide(narrow.substr(bar + 1));
    (void)widgets::ComputeOldKeyLayout(layout, {width, height}, choice >> 3);
    std::vector<int> list;
    widgets::SplitToInts(layout.sideButtonsTopsText, list, L',');
    return 0;
}
