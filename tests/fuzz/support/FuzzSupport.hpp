#pragma once

#include "storage/Stream.hpp"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the fuzz targets share: the input as a stream or as a file in a scratch folder whose
// name carries non-ASCII letters, and a cursor that splits the input into small choices and
// the rest.
namespace km7fuzz {

// The scratch folder of this process (created at first use, removed at exit), as the program's
// wide path.
const std::wstring& ScratchFolder();
// Removes everything inside the scratch folder (files that a reader made beside its input).
void ClearScratch();
// Writes the bytes to the named file in the scratch folder (a name may hold sub-folders, which
// are made); its wide path.
std::wstring WriteScratchFile(std::wstring_view name, std::span<const std::uint8_t> bytes);

// The separator of the files of a multi-file input ("<<KM7>>"): seeds are files joined by it.
inline constexpr std::string_view FILE_SEPARATOR = "<<KM7>>";
// The input cut at each separator into exactly `count` parts (missing ones empty, the last
// holding the rest separators and all).
std::vector<std::span<const std::uint8_t>> SplitFiles(std::span<const std::uint8_t> input, std::size_t count);

// Fills `out` with `pattern` repeated (zeros for an empty pattern), in whole copies rather than
// byte by byte: the instrumented byte loop would cost more than the reader it feeds.
void FillRepeated(std::span<std::uint8_t> out, std::span<const std::uint8_t> pattern);

// A copy of the input in a vector that a memory stream can be attached to.
class InputStream {
public:
    InputStream(const std::uint8_t* data, std::size_t size);
    k6120::Stream& Stream() { return m_stream; }

private:
    std::vector<std::uint8_t> m_bytes;
    k6120::StreamMem m_stream;
};

// Takes leading bytes of the input as small choices; the rest stays for the reader.
class InputCursor {
public:
    InputCursor(const std::uint8_t* data, std::size_t size) : m_bytes(data, size) {}
    std::uint8_t Byte();
    std::uint32_t U32();
    std::span<const std::uint8_t> Rest() const { return m_bytes; }

private:
    std::span<const std::uint8_t> m_bytes;
};

// Empties a folder (UTF-8 path) but for the entries named in `keep` (an empty name keeps
// nothing): files a run lays down again are truncated in place, cheaper than removed and made anew.
void ClearFolderExcept(const std::string& folder, std::initializer_list<std::string_view> keep);
// Writes the bytes over the file (UTF-8 path) in place, made when missing; false when it fails.
bool WriteFileInPlace(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace km7fuzz
