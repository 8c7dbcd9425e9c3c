#pragma once

#include "platform/DeviceKey.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One open key with a display name used in every log line and error text. A key is a folder
// whose files are its values (a device's sysfs folder, see platform/DeviceKey.hpp); the COM-port
// lookup takes over the key of each USB serial device and reads its "PortName". Successes are
// logged, failures throw an error naming the key.
namespace utils {

class RegKey {
public:
    // Access rights, by their registry values: reading needs KEY_QUERY_VALUE, writing KEY_SET_VALUE.
    static constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
    static constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
    static constexpr std::uint32_t KEY_READ = 0x20019;
    static constexpr std::uint32_t KEY_WRITE = 0x20006;

    // Opens the sub-key (a relative path; "\" is taken as "/"; ".." is refused) under the root.
    RegKey(std::wstring name, const std::filesystem::path& root, const std::wstring& subKey, std::uint32_t access);
    // Takes over a key that is already open; nothing is logged.
    RegKey(std::wstring name, platform::DeviceKey key);

    bool ValueExists(const std::wstring& valueName) const;
    // The value's bytes as stored; a text value is UTF-16LE with its terminating zero.
    std::vector<std::uint8_t> QueryValue(const std::wstring& valueName) const;
    // Stores the non-empty lines of the text as a multi-string value.
    void WriteMultiString(const std::wstring& valueName, const std::wstring& text);

    const std::wstring& GetName() const { return m_name; }

private:
    // The one place that raises an error object: the message and the system text of the code.
    [[noreturn]] static void RaiseWinError(const std::wstring& message, int code);
    // The multi-string form of the text lines (what utils::ToMultiString makes).
    static std::vector<std::uint8_t> MultiStringBytes(const std::wstring& text);

    platform::DeviceKey m_key;
    std::wstring m_name;
};

}  // namespace utils
