#pragma once

#include <string>
#include <string_view>

// The user's text of a member of a text section, for the helpers of this folder that show one.
// Each caller names the section, the key and the English default in one place; until the text
// sections answer here, the English default is the text.
namespace utils {

std::wstring SectionText(std::wstring_view section, std::wstring_view key, std::wstring_view englishDefault);

}  // namespace utils
