#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its tree when the object dies.
// Its name carries non-ASCII letters, so every test that touches files also covers such paths.
namespace km7test {

// The program's wide form of a path (its UTF-8 bytes decoded); never path::wstring(), which
// converts through the "C" locale and throws on the first non-ASCII letter.
std::wstring WidePath(const std::filesystem::path& path);
// The path of a wide text the program made (UTF-8 encoded).
std::filesystem::path PathOf(std::wstring_view wide);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }
    std::wstring Wide() const { return WidePath(m_path); }

private:
    std::filesystem::path m_path;
};

std::vector<unsigned char> ReadAllBytes(const std::filesystem::path& path);
void WriteAllBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
void WriteAllText(const std::filesystem::path& path, std::string_view text);

}  // namespace km7test
