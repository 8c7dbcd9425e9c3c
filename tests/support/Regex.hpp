#pragma once

#include <string>
#include <string_view>
#include <vector>

// Regular expressions of the tests (ECMAScript, as std::regex), compiled once in the support
// library: <regex> costs each source that instantiates it seconds of compile time.
namespace km7test {

// The whole text matches the pattern.
bool RegexMatch(std::string_view text, std::string_view pattern);
bool RegexMatch(std::wstring_view text, std::wstring_view pattern);
// The captures of a match of the whole text, [0] the text itself; empty when it does not match.
std::vector<std::string> RegexMatchGroups(std::string_view text, std::string_view pattern);
// The captures of the first part of the text that matches, [0] that part; empty when none does.
std::vector<std::string> RegexSearchGroups(std::string_view text, std::string_view pattern);
// The text with a backslash before each character that a pattern reads as an operator.
std::string RegexEscaped(std::string_view text);

}  // namespace km7test
