/*
 * Wraps one open device key and turns its error codes into log lines or exceptions that carry the
 * key's name. The opening constructor first reduces the sub-key to a checked relative path, then
 * opens it below the root. Value names are converted to UTF-8 for the key calls, and failures
 * leave through RaiseWinError.
 */
#include "utils/RegKey.hpp"
#include "utils/UtilsError.hpp"

#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"

#include <cerrno>
#include <stdexcept>

namespace utils {

namespace {

// A sub-key is a path below the root: no absolute path and no step upwards.
bool ToRelativeKeyPath(const std::wstring& subKey, std::filesystem::path& out)
{
    std::wstring text = subKey;
    for (auto& c : text) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    const std::filesystem::path p(platform::WideToUtf8(text));
    // Joining an absolute path with operator/ would discard the root, so it is refused.
    if (p.is_absolute()) {
        return false;
    }
    // Whole path components are compared: "a/../b" is refused, while a name such as "a..b" passes.
    for (const auto& part : p) {
        if (part == "..") {
            return false;
        }
    }
    out = p;
    return true;
}

}  // namespace

void RegKey::RaiseWinError(const std::wstring& message, int code)
{
    throw utils::UtilsErrorWinError(message, code);
}

// Each line becomes UTF-16LE with a two-byte zero, and one more zero ends the list. "A\n\nB" gives
// 41 00 00 00 42 00 00 00 00 00; an empty text gives just the final two zero bytes.
std::vector<std::uint8_t> RegKey::MultiStringBytes(const std::wstring& text)
{
    std::vector<std::uint8_t> bytes;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further newline find returns npos, which min cuts to the text size; start then
        // passes the size and the loop ends.
        const std::size_t end = std::min(text.find(L'\n', start), text.size());
        const std::wstring line = text.substr(start, end - start);
        // An empty string inside the list would read as its end, so blank lines are dropped.
        if (!line.empty()) {
            const auto encoded = platform::WideToUtf16LeBytes(line);
            bytes.insert(bytes.end(), encoded.begin(), encoded.end());
            bytes.insert(bytes.end(), {0, 0});
        }
        start = end + 1;
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

RegKey::RegKey(std::wstring name, const std::filesystem::path& root, const std::wstring& subKey, std::uint32_t access)
    : m_name(std::move(name))
{
    std::filesystem::path relative;
    // Stays as the reported code when the path is refused and no open is tried.
    int error = EINVAL;
    if (ToRelativeKeyPath(subKey, relative)) {
        // The KEY_SET_VALUE bit alone decides on write access: KEY_WRITE contains it, KEY_READ
        // does not.
        error = platform::DeviceKey::Open(root / relative, (access & KEY_SET_VALUE) != 0, m_key);
    }
    if (error != 0) {
        // The parameter was moved from in the initialiser list, so the texts must use m_name.
        RaiseWinError(utils::Format(L"RegKey %s: error while opening", m_name), error);
    }
    appLog.WriteFormatted(0, L"RegKey %s: opened", m_name);
}

RegKey::RegKey(std::wstring name, platform::DeviceKey key) : m_key(std::move(key)), m_name(std::move(name)) {}

bool RegKey::ValueExists(const std::wstring& valueName) const
{
    std::vector<std::uint8_t> data;
    const int error = m_key.Query(platform::WideToUtf8(valueName), data);
    if (error == 0) {
        appLog.WriteFormatted(0, L"RegKey %s: %s value exists", m_name, valueName);
        return true;
    }
    if (error == ENOENT) {
        appLog.WriteFormatted(0, L"RegKey %s: %s value doesn't exist", m_name, valueName);
        return false;
    }
    // Codes other than 0 and ENOENT are real failures, not a missing value. RaiseWinError does not
    // return, so no result is needed here.
    RaiseWinError(utils::Format(L"RegKey %s: error while checking value %s exists", m_name, valueName), error);
}

std::vector<std::uint8_t> RegKey::QueryValue(const std::wstring& valueName) const
{
    std::vector<std::uint8_t> data;
    const int error = m_key.Query(platform::WideToUtf8(valueName), data);
    // An empty value fails too, with code 0, as a size query of 0 bytes did.
    if (error != 0 || data.empty()) {
        RaiseWinError(utils::Format(L"RegKey %s: error while queyring value %s", m_name, valueName), error);
    }
    return data;
}

void RegKey::WriteMultiString(const std::wstring& valueName, const std::wstring& text)
{
    const int error = m_key.Write(platform::WideToUtf8(valueName), MultiStringBytes(text));
    if (error != 0) {
        RaiseWinError(
            utils::Format(L"RegKey %s: error while writing multistring value %s to %s", m_name, text, valueName), error);
    }
    appLog.WriteFormatted(0, L"RegKey %s: written multistring value %s to %s", m_name, text, valueName);
}

}  // namespace utils
