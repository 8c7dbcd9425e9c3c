/*
 * Makes a uniquely named folder for a test, deletes it with the object, and reads and writes whole
 * files as raw bytes. Paths pass to and from wide text as UTF-8.
 */
#include "TempDir.hpp"

#include "platform/WideText.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace km7test {

// The folder name of a measuring point with letters outside ASCII, as users name them.
constexpr const char* TEMP_PATTERN = "km7test-Měření-čerpadla-XXXXXX";

std::wstring WidePath(const std::filesystem::path& path) { return platform::Utf8ToWide(path.string()); }

std::filesystem::path PathOf(std::wstring_view wide) { return std::filesystem::path(platform::WideToUtf8(wide)); }

TempDir::TempDir()
{
    // mkdtemp replaces the six X at the end of this buffer with the characters it chose, so the
    // string must be writable and holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / TEMP_PATTERN).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("TempDir: mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir()
{
    // With an error code given, remove_all reports a failed removal through it instead of throwing
    // out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::vector<unsigned char> ReadAllBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAllBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteAllText(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace km7test
