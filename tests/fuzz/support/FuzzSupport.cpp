/*
 * Keeps one scratch folder per process and turns the input's bytes into files, parts, streams and
 * small choices. The folder is made by the first call that needs it and removed when the process
 * exits normally. SplitFiles and InputCursor hand out views of the caller's bytes, which must
 * outlive them, while InputStream works on its own copy. ClearFolderExcept and WriteFileInPlace
 * leave the scratch folder aside and work on the path they are given.
 */
#include "FuzzSupport.hpp"

#include "platform/WideText.hpp"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace km7fuzz {

namespace {

struct Scratch {
    std::filesystem::path path;
    std::wstring wide;

    Scratch()
    {
        // mkdtemp overwrites the six X in place, so the pattern must be a writable string, and
        // afterwards it holds the real name.
        std::string pattern = (std::filesystem::temp_directory_path() / "km7fuzz-Čerpadlo-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("km7fuzz: no scratch folder");
        }
        path = pattern;
        wide = platform::Utf8ToWide(path.string());
    }
    ~Scratch()
    {
        // The error code keeps remove_all from throwing out of a destructor; a folder that can't
        // be removed is left behind.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

Scratch& TheScratch()
{
    static Scratch scratch;
    return scratch;
}

}  // namespace

const std::wstring& ScratchFolder() { return TheScratch().wide; }

void ClearScratch()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(TheScratch().path, ec)) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

std::wstring WriteScratchFile(std::wstring_view name, std::span<const std::uint8_t> bytes)
{
    const std::filesystem::path file = TheScratch().path / platform::WideToUtf8(name);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // The stream is flushed and closed on return, so the caller can open the file straight away.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return platform::Utf8ToWide(file.string());
}

std::vector<std::span<const std::uint8_t>> SplitFiles(std::span<const std::uint8_t> input, std::size_t count)
{
    std::vector<std::span<const std::uint8_t>> parts;
    // With a count of 3, "a<<KM7>>b<<KM7>>c<<KM7>>d" is cut into "a", "b" and "c<<KM7>>d". Adding
    // 1 on the left avoids the wrap-around that count - 1 would have for 0.
    while (parts.size() + 1 < count) {
        // The C library's search: an instrumented byte loop would cost more than some readers.
        const void* at = input.empty() ? nullptr : ::memmem(input.data(), input.size(), FILE_SEPARATOR.data(), FILE_SEPARATOR.size());
        if (at == nullptr) {
            break;
        }
        const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - input.data());
        parts.push_back(input.subspan(0, length));
        input = input.subspan(length + FILE_SEPARATOR.size());
    }
    parts.push_back(input);
    parts.resize(count);
    return parts;
}

void FillRepeated(std::span<std::uint8_t> out, std::span<const std::uint8_t> pattern)
{
    if (pattern.empty()) {
        std::fill(out.begin(), out.end(), std::uint8_t{0});
        return;
    }
    std::size_t filled = std::min(pattern.size(), out.size());
    std::memcpy(out.data(), pattern.data(), filled);
    // Doubling: each copy takes all that is there already, so the pattern stays in phase.
    while (filled < out.size()) {
        // Pattern 3 into 10 bytes: 3 are filled, then 3 more, then min(6, 4) = 4. A copy never
        // exceeds what is filled, so source and target don't overlap as memcpy requires.
        const std::size_t take = std::min(filled - filled % pattern.size(), out.size() - filled);
        std::memcpy(out.data() + filled, out.data(), take);
        filled += take;
    }
}

InputStream::InputStream(const std::uint8_t* data, std::size_t size) : m_bytes(data, data + size)
{
    // The stream refers to m_bytes, which is declared before it and so is built first and
    // destroyed last.
    m_stream.AttachVector(&m_bytes);
}

std::uint8_t InputCursor::Byte()
{
    // An exhausted input reads as zeros, so callers need no length check of their own.
    if (m_bytes.empty()) {
        return 0;
    }
    const std::uint8_t value = m_bytes.front();
    m_bytes = m_bytes.subspan(1);
    return value;
}

std::uint32_t InputCursor::U32()
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: 01 02 00 00 gives 0x0201, which is 513.
        value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    }
    return value;
}

void ClearFolderExcept(const std::string& folder, std::initializer_list<std::string_view> keep)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    // The descriptor belongs to the directory stream; closedir closes it.
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || std::find(keep.begin(), keep.end(), name) != keep.end()) {
            continue;
        }
        // With flags 0 unlinkat removes no directories, so sub-folders fall through to remove_all.
        if (::unlinkat(fd, entry->d_name, 0) != 0) {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(folder) / std::filesystem::path(name), ignored);
        }
    }
    ::closedir(dir);
}

bool WriteFileInPlace(const std::string& path, std::span<const std::uint8_t> bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        // write may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    // close comes first in the condition so that the descriptor is released even after a failed
    // write.
    return ::close(fd) == 0 && ok;
}

}  // namespace km7fuzz
