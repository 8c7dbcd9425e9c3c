// Query texts of help pages: any bytes, each taken as one character, are split into name and
// value lists. The lists stay parallel, and decoding never makes a text longer than its input
// (empty pairs, also a last one, are kept as the query has them).
#include "support/FuzzSupport.hpp"

#include "widgets/SimpleBrowser.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::wstring text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(static_cast<wchar_t>(data[i]));
    }
    std::vector<std::wstring> names;
    std::vector<std::wstring> values;
    const bool ok = widgets::SimpleBrowser::ParseQuery(text, names, values);
    if (names.size() != values.size()) {
        std::abort();
    }
    std::size_t decoded = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        decoded += names[i].size() + values[i].size();
    }
    if (decoded > size) {
        std::abort();
    }
    (void)ok;
    return 0;
}
