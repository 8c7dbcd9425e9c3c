// The home screen's outside inputs: any bytes as the disc's "icons.json" (first byte even) give
// a subset of the offered apps in their order; as the "[globals] open" text (first byte odd) give
// an app number 0..20 and an argument without "/".
#include "support/FuzzSupport.hpp"

#include "platform/WideText.hpp"
#include "shell/AppScreens.hpp"
#include "shell/ScreenLauncher.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const bool openSetting = (cursor.Byte() & 1) != 0;
    const std::span<const std::uint8_t> rest = cursor.Rest();
    const std::string text(rest.begin(), rest.end());
    if (openSetting) {
        const OpenRequest request = ParseOpenSetting(platform::Utf8ToWide(text));
        if (request.app < 0 || request.app > 20 || request.argument.find(L'/') != std::wstring::npos) {
            std::abort();
        }
        return 0;
    }
    const std::vector<int> offered{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 14, 18, 19};
    const std::vector<int> visible = VisibleApps(offered, text);
    if (!std::includes(offered.begin(), offered.end(), visible.begin(), visible.end())) {
        std::abort();
    }
    return 0;
}
