// Multi-tap key definitions as a language file gives them ("number@characters@label"): the input
// is read as UTF-16LE text, the first character chooses the case, text up to the first line feed
// is the excluded set and the rest the definition. A parsed key must hold what its parts say.
#include "support/FuzzSupport.hpp"

#include "widgets/MultiTapKey.hpp"

#include <cstdlib>
#include <cwctype>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::wstring text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    }
    const bool upper = !text.empty() && (text[0] & 1) != 0;
    const std::wstring body = text.empty() ? std::wstring() : text.substr(1);
    const std::size_t split = body.find(L'\n');
    const std::wstring excluded = split == std::wstring::npos ? std::wstring() : body.substr(0, split);
    const std::wstring definition = split == std::wstring::npos ? body : body.substr(split + 1);
    widgets::MultiTapKey key;
    if (key.Parse(definition, excluded, upper)) {
        if (key.count != static_cast<int>(key.characters.size())) {
            std::abort();
        }
        for (wchar_t c : key.characters) {
            const auto w = static_cast<wint_t>(c);
            // An excluded character without case cannot come back through the case change.
            const bool caseless = std::towlower(w) == w && std::towupper(w) == w;
            if (c == L'@' || (caseless && excluded.find(c) != std::wstring::npos)) {
                std::abort();
            }
        }
    }
    key.SetDigit(static_cast<int>(size % 10), definition);
    return 0;
}
