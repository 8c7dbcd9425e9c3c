#include "utils/SectionText.hpp"

namespace utils {

// The one place to ask the text sections registry for (section, key); the English default is
// used while no language is loaded or the member is missing.
std::wstring SectionText(std::wstring_view section, std::wstring_view key, std::wstring_view englishDefault)
{
    (void)section;
    (void)key;
    return std::wstring(englishDefault);
}

}  // namespace utils
