/*
 * Wraps std::regex behind plain functions on string views. The matching functions copy text and
 * pattern into strings and compile the pattern on every call, so a malformed pattern throws
 * std::regex_error.
 */
#include "support/Regex.hpp"

#include <regex>

namespace km7test {

namespace {

std::vector<std::string> Groups(const std::smatch& m)
{
    std::vector<std::string> groups;
    for (const auto& group : m) {
        // A group that took no part in the match gives an empty string, so the indexes still
        // follow the pattern's group numbers.
        groups.push_back(group.str());
    }
    return groups;
}

}  // namespace

bool RegexMatch(std::string_view text, std::string_view pattern)
{
    return std::regex_match(std::string(text), std::regex(std::string(pattern)));
}

bool RegexMatch(std::wstring_view text, std::wstring_view pattern)
{
    return std::regex_match(std::wstring(text), std::wregex(std::wstring(pattern)));
}

std::vector<std::string> RegexMatchGroups(std::string_view text, std::string_view pattern)
{
    // The match results hold iterators into this copy, so it must live until Groups has copied the
    // text out.
    const std::string whole(text);
    std::smatch m;
    return std::regex_match(whole, m, std::regex(std::string(pattern))) ? Groups(m) : std::vector<std::string>{};
}

std::vector<std::string> RegexSearchGroups(std::string_view text, std::string_view pattern)
{
    const std::string whole(text);
    std::smatch m;
    return std::regex_search(whole, m, std::regex(std::string(pattern))) ? Groups(m) : std::vector<std::string>{};
}

std::string RegexEscaped(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        // For example, 1+1 comes out as 1\+1.
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

}  // namespace km7test
