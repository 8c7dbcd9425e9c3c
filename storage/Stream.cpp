/*
 * Moves bytes through four stream classes that share one contract: a transfer covers its full
 * count or returns false with a code left in `error`. StreamFile hands each call to an open
 * descriptor and turns a short count into a code. StreamFileReader sits on a StreamFile, serves
 * reads from a window filled through ReadAt and keeps its own position, which goes back to the
 * file on destruction. StreamFileBuffered follows the StreamFile pattern over stdio, and StreamMem
 * copies to and from a caller's block or vector. Opening or attaching has to come before the first
 * transfer.
 */
#include "storage/Stream.hpp"

#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace k6120 {

// ---- StreamFile ----

bool StreamFile::OpenWith(const std::wstring& path, platform::FileOpenMode mode)
{
    // The open closes the previous descriptor first, so a failed open leaves the stream closed.
    if (!m_file.Open(platform::WideToUtf8(path), mode)) {
        error = FileErrorCode::FileDescriptor;
        return false;
    }
    return true;
}

bool StreamFile::OpenRead(const std::wstring& path) { return OpenWith(path, platform::FileOpenMode::Read); }
bool StreamFile::OpenReadWrite(const std::wstring& path) { return OpenWith(path, platform::FileOpenMode::ReadWrite); }
bool StreamFile::OpenCreate(const std::wstring& path) { return OpenWith(path, platform::FileOpenMode::Create); }
bool StreamFile::OpenWrite(const std::wstring& path) { return OpenWith(path, platform::FileOpenMode::Truncate); }

bool StreamFile::OpenAppend(const std::wstring& path)
{
    // The end is sought once, here, so a later seek moves the position away from it. When only the
    // seek fails, the descriptor is not closed here, and the Read code that Seek left is replaced
    // by FileDescriptor.
    if (!OpenCreate(path) || !SeekEnd(0)) {
        error = FileErrorCode::FileDescriptor;
        return false;
    }
    return true;
}

bool StreamFile::Close()
{
    m_file.Close();
    return true;
}

// Not a pure query: a closed stream also gets FileDescriptor recorded in `error`. The other
// methods ask m_file directly and so choose their own code.
bool StreamFile::IsOpen()
{
    if (!m_file.IsOpen()) {
        error = FileErrorCode::FileDescriptor;
        return false;
    }
    return true;
}

int StreamFile::Commit()
{
    if (!m_file.IsOpen()) {
        return EBADF;
    }
    return m_file.Sync() ? 0 : m_file.LastError();
}

bool StreamFile::Write(const void* data, std::uint32_t count)
{
    if (!m_file.IsOpen()) {
        error = FileErrorCode::Write;
        return false;
    }
    const platform::IoResult r = m_file.Write(data, count);
    // A short write counts as a failure even though r.bytes bytes were already taken, so the
    // caller cannot assume the file is unchanged.
    if (r.bytes != count) {
        error = FileErrorCode::Write;
        return false;
    }
    return true;
}

bool StreamFile::Read(void* data, std::uint32_t count)
{
    if (!m_file.IsOpen()) {
        error = FileErrorCode::Read;
        return false;
    }
    const platform::IoResult r = m_file.Read(data, count);
    if (r.bytes == count) {
        return true;
    }
    // A short read without a system error means the file ended. With 10 bytes left and a count of
    // 16, r.bytes is 10, r.error is 0 and the code is Eof.
    error = r.error != 0 ? FileErrorCode::Read : FileErrorCode::Eof;
    return false;
}

bool StreamFile::ReadAt(void* data, std::uint32_t count, std::int64_t offset)
{
    if (!m_file.IsOpen() || offset < 0) {
        error = FileErrorCode::Read;
        return false;
    }
    const platform::IoResult r = m_file.ReadAt(data, count, offset);
    if (r.bytes == count) {
        return true;
    }
    error = r.error != 0 ? FileErrorCode::Read : FileErrorCode::Eof;
    return false;
}

bool StreamFile::WriteAt(const void* data, std::uint32_t count, std::int64_t offset)
{
    // The order matters: the write is attempted only once the stream is known to be open and the
    // offset is not negative.
    if (!m_file.IsOpen() || offset < 0 || m_file.WriteAt(data, count, offset).bytes != count) {
        error = FileErrorCode::Write;
        return false;
    }
    return true;
}

std::int64_t StreamFile::Size()
{
    // A closed stream answers 0 without recording an error, so 0 alone does not tell a closed file
    // from an empty one.
    if (!m_file.IsOpen()) {
        return 0;
    }
    return m_file.Size();
}

bool StreamFile::Seek(std::int64_t offset, int whence, bool mustEqual)
{
    if (!m_file.IsOpen()) {
        error = FileErrorCode::Read;
        return false;
    }
    const std::int64_t pos = m_file.Seek(offset, whence);
    // mustEqual suits only SEEK_SET, where the resulting position has to be the offset itself. For
    // the other origins the two normally differ: SeekEnd(-4) on a 100-byte file lands at 96.
    if (pos < 0 || (mustEqual && pos != offset)) {
        error = FileErrorCode::Read;
        return false;
    }
    return true;
}

bool StreamFile::SeekBegin(std::int64_t offset) { return Seek(offset, SEEK_SET, true); }
bool StreamFile::SeekCurrent(std::int64_t offset) { return Seek(offset, SEEK_CUR, false); }
bool StreamFile::SeekEnd(std::int64_t offset) { return Seek(offset, SEEK_END, false); }
bool StreamFile::Rewind() { return SeekBegin(0); }

std::int64_t StreamFile::Position()
{
    if (!m_file.IsOpen()) {
        return -1;
    }
    return m_file.Position();
}

bool StreamFile::Resize(std::int64_t size)
{
    // A failing resize leaves the error member as it was.
    return m_file.IsOpen() && m_file.Resize(size);
}

// ---- StreamFileReader ----

StreamFileReader::StreamFileReader(StreamFile& file) : m_file(file), m_open(file.Descriptor() >= 0)
{
    // The constructor tested Descriptor() rather than IsOpen(), which would record an error in a
    // closed file. The size is taken once here and not refreshed; a negative size or position
    // becomes 0. The window starts out empty, so the first read of one byte or more fills it.
    if (m_open) {
        m_size = std::max<std::int64_t>(file.Size(), 0);
        m_position = std::max<std::int64_t>(file.Position(), 0);
        m_windowStart = m_position;
    }
}

StreamFileReader::~StreamFileReader()
{
    // Window reads go through ReadAt and leave the file's own position alone, so it has to be
    // moved here to where the reader stopped. The file must therefore outlive the reader.
    if (m_open) {
        m_file.SeekBegin(m_position);
    }
}

bool StreamFileReader::Fail(std::int32_t code)
{
    error = code;
    m_file.error = code;
    return false;
}

bool StreamFileReader::Write(const void*, std::uint32_t) { return Fail(FileErrorCode::Write); }

// Replaces the window with up to WINDOW bytes starting at `from`. Starting at or past the end is
// not an error here: the window stays empty and Read turns that into Eof.
bool StreamFileReader::Fill(std::int64_t from)
{
    m_windowStart = from;
    m_window.clear();
    if (from >= m_size) {
        return true;
    }
    const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(WINDOW, m_size - from));
    m_window.resize(count);
    if (!m_file.ReadAt(m_window.data(), count, from)) {
        // The resized buffer holds no valid file bytes after a failed read; emptying it keeps a
        // later Read from serving them. ReadAt has already set the file's code, so it only needs
        // copying.
        m_window.clear();
        error = m_file.error;
        return false;
    }
    return true;
}

bool StreamFileReader::Read(void* data, std::uint32_t count)
{
    if (!m_open) {
        return Fail(FileErrorCode::Read);
    }
    auto* out = static_cast<std::uint8_t*>(data);
    // Each pass either copies what the window holds or refills it at the current position. With a
    // window over 0 to 65536, position 65534 and count 4, the first pass copies 2 bytes, the next
    // refills from 65536 and the third copies the other 2. On a failure the bytes copied so far
    // stay consumed.
    while (count > 0) {
        const std::int64_t windowEnd = m_windowStart + static_cast<std::int64_t>(m_window.size());
        if (m_position < m_windowStart || m_position >= windowEnd) {
            if (!Fill(m_position)) {
                return false;
            }
            if (m_window.empty()) {
                return Fail(FileErrorCode::Eof);
            }
            continue;
        }
        const auto take = static_cast<std::uint32_t>(std::min<std::int64_t>(count, windowEnd - m_position));
        std::memcpy(out, m_window.data() + (m_position - m_windowStart), take);
        out += take;
        count -= take;
        m_position += take;
    }
    return true;
}

std::int64_t StreamFileReader::Size() { return m_open ? m_size : 0; }

// There is no upper limit, and the window is left as it is: Read compares it with the new
// position, so a seek inside the window costs no new file read.
bool StreamFileReader::SeekTo(std::int64_t target)
{
    if (!m_open || target < 0) {
        return Fail(FileErrorCode::Read);
    }
    m_position = target;
    return true;
}

bool StreamFileReader::SeekBegin(std::int64_t offset) { return SeekTo(offset); }

bool StreamFileReader::SeekCurrent(std::int64_t offset)
{
    std::int64_t target = 0;
    // The builtin returns true when the sum does not fit in 64 bits. That is refused before SeekTo
    // could see a wrapped target.
    return __builtin_add_overflow(m_position, offset, &target) ? Fail(FileErrorCode::Read) : SeekTo(target);
}

bool StreamFileReader::SeekEnd(std::int64_t offset)
{
    std::int64_t target = 0;
    return __builtin_add_overflow(m_size, offset, &target) ? Fail(FileErrorCode::Read) : SeekTo(target);
}
bool StreamFileReader::Rewind() { return SeekTo(0); }
std::int64_t StreamFileReader::Position() { return m_open ? m_position : -1; }
bool StreamFileReader::Resize(std::int64_t) { return false; }

// ---- StreamFileBuffered ----

bool StreamFileBuffered::OpenWith(const std::wstring& path, const char* mode)
{
    if (!m_file.Open(platform::WideToUtf8(path), mode)) {
        error = FileErrorCode::FileDescriptor;
        return false;
    }
    return true;
}

bool StreamFileBuffered::OpenRead(const std::wstring& path) { return OpenWith(path, "rb"); }
bool StreamFileBuffered::OpenReadWrite(const std::wstring& path) { return OpenWith(path, "r+b"); }
// In stdio's append mode writes go to the end of the file whatever position was sought before.
bool StreamFileBuffered::OpenAppend(const std::wstring& path) { return OpenWith(path, "ab"); }
bool StreamFileBuffered::OpenWrite(const std::wstring& path) { return OpenWith(path, "wb"); }

bool StreamFileBuffered::Close()
{
    m_file.Close();
    return true;
}

bool StreamFileBuffered::IsOpen()
{
    if (!m_file.IsOpen()) {
        error = FileErrorCode::FileDescriptor;
        return false;
    }
    return true;
}

// The outcome is an error number in the return value; `error` is left untouched, as in
// StreamFile::Commit.
int StreamFileBuffered::Flush()
{
    if (!m_file.IsOpen()) {
        return EBADF;
    }
    return m_file.Flush() ? 0 : m_file.LastError();
}

bool StreamFileBuffered::Write(const void* data, std::uint32_t count)
{
    if (!m_file.IsOpen() || m_file.Write(data, count).bytes != count) {
        error = FileErrorCode::Write;
        return false;
    }
    return true;
}

bool StreamFileBuffered::Read(void* data, std::uint32_t count)
{
    if (!m_file.IsOpen()) {
        error = FileErrorCode::Read;
        return false;
    }
    const platform::IoResult r = m_file.Read(data, count);
    if (r.bytes == count) {
        return true;
    }
    // Eof needs both signs, no error and the end reached. Any other short read is reported as
    // Read.
    error = r.error == 0 && m_file.AtEnd() ? FileErrorCode::Eof : FileErrorCode::Read;
    return false;
}

std::int64_t StreamFileBuffered::Size() { return m_file.IsOpen() ? m_file.Size() : 0; }

bool StreamFileBuffered::Seek(std::int64_t offset, int whence)
{
    if (!m_file.IsOpen() || !m_file.Seek(offset, whence)) {
        error = FileErrorCode::Read;
        return false;
    }
    return true;
}

bool StreamFileBuffered::SeekBegin(std::int64_t offset) { return Seek(offset, SEEK_SET); }
bool StreamFileBuffered::SeekCurrent(std::int64_t offset) { return Seek(offset, SEEK_CUR); }
bool StreamFileBuffered::SeekEnd(std::int64_t offset) { return Seek(offset, SEEK_END); }
bool StreamFileBuffered::Rewind() { return SeekBegin(0); }

std::int64_t StreamFileBuffered::Position() { return m_file.IsOpen() ? m_file.Position() : -1; }

bool StreamFileBuffered::Resize(std::int64_t size) { return m_file.IsOpen() && m_file.Resize(size); }

// ---- StreamMem ----

bool StreamMem::Attach(void* block, std::uint32_t size)
{
    // Detaching first means a refused block leaves the stream detached, not still on the earlier
    // one.
    Detach();
    if (block == nullptr || size == 0) {
        error = FileErrorCode::FileDescriptor;
        return false;
    }
    m_data = static_cast<std::uint8_t*>(block);
    m_size = size;
    return true;
}

bool StreamMem::AttachVector(std::vector<std::uint8_t>* vector)
{
    Detach();
    // Size and position are 32-bit, so a larger vector is refused. An empty one is accepted,
    // unlike an empty block, because writes can grow it.
    if (vector == nullptr || vector->size() > UINT32_MAX) {
        error = FileErrorCode::FileDescriptor;
        return false;
    }
    m_vector = vector;
    m_data = vector->data();
    m_size = static_cast<std::uint32_t>(vector->size());
    return true;
}

bool StreamMem::Detach()
{
    m_data = nullptr;
    m_size = 0;
    m_vector = nullptr;
    m_position = 0;
    return true;
}

bool StreamMem::Read(void* data, std::uint32_t count)
{
    // An attached empty vector may have no storage yet: it is attached all the same.
    if (m_data == nullptr && m_vector == nullptr) {
        error = FileErrorCode::Write;
        return false;
    }
    // Tested before the count, so even a read of 0 bytes fails with Eof at the end.
    if (m_position >= m_size) {
        error = FileErrorCode::Eof;
        return false;
    }
    const std::uint32_t left = m_size - m_position;
    // A read that runs over still delivers what is left. With size 10, position 8 and count 4, 2
    // bytes are copied, the position becomes 10 and the result is false with Eof.
    if (count > left) {
        std::memcpy(data, m_data + m_position, left);
        m_position = m_size;
        error = FileErrorCode::Eof;
        return false;
    }
    if (count > 0) {
        std::memcpy(data, m_data + m_position, count);
    }
    m_position += count;
    return true;
}

bool StreamMem::Write(const void* data, std::uint32_t count)
{
    if (m_data == nullptr && m_vector == nullptr) {
        error = FileErrorCode::Write;
        return false;
    }
    // SeekTo keeps the position at or below m_size, so this branch means exactly at the end, and
    // growing by count makes just enough room.
    if (m_position >= m_size) {
        if (m_vector == nullptr) {
            error = FileErrorCode::Eof;
            return false;
        }
        // Growth happens only for a write that starts at the end of the vector.
        if (static_cast<std::uint64_t>(m_size) + count > UINT32_MAX) {
            error = FileErrorCode::Write;
            return false;
        }
        try {
            m_vector->resize(static_cast<std::size_t>(m_size) + count);
        } catch (const std::bad_alloc&) {
            error = FileErrorCode::Write;
            return false;
        }
        // The resize may have moved the storage, so the cached pointer and size must be taken
        // again before the copy below.
        m_data = m_vector->data();
        m_size = static_cast<std::uint32_t>(m_vector->size());
    } else if (count > m_size - m_position) {
        // A write that starts inside the data is cut at the end, for a vector too. With size 10,
        // position 8 and count 4, 2 bytes are stored and the call fails with Eof; only the next
        // write, starting at 10, would grow the vector.
        const std::uint32_t fit = m_size - m_position;
        std::memcpy(m_data + m_position, data, fit);
        m_position = m_size;
        error = FileErrorCode::Eof;
        return false;
    }
    if (count > 0) {
        std::memcpy(m_data + m_position, data, count);
    }
    m_position += count;
    return true;
}

std::int64_t StreamMem::Size() { return m_size; }

bool StreamMem::SeekTo(std::int64_t target)
{
    // The end itself is a valid target. Anything outside 0 to m_size fails but still moves the
    // position, to the end.
    if (target < 0 || target > static_cast<std::int64_t>(m_size)) {
        m_position = m_size;
        error = FileErrorCode::Eof;
        return false;
    }
    m_position = static_cast<std::uint32_t>(target);
    return true;
}

bool StreamMem::SeekBegin(std::int64_t offset) { return SeekTo(offset); }

bool StreamMem::SeekCurrent(std::int64_t offset)
{
    // Offsets near the 64-bit limits cannot be added safely; they are outside the block anyway.
    if (offset > INT32_MAX * 4LL || offset < -(INT32_MAX * 4LL)) {
        // The limit, 8589934588, is about twice the largest 32-bit size, so no offset that could
        // land inside is lost. The target -1 takes SeekTo's failure path.
        return SeekTo(-1);
    }
    return SeekTo(static_cast<std::int64_t>(m_position) + offset);
}

bool StreamMem::SeekEnd(std::int64_t offset)
{
    if (offset > INT32_MAX * 4LL || offset < -(INT32_MAX * 4LL)) {
        return SeekTo(-1);
    }
    return SeekTo(static_cast<std::int64_t>(m_size) + offset);
}

bool StreamMem::Rewind()
{
    m_position = 0;
    return true;
}

std::int64_t StreamMem::Position() { return m_position; }

bool StreamMem::Resize(std::int64_t size)
{
    // The block belongs to the caller and keeps its size; only the position is kept inside it.
    if (size >= 0 && static_cast<std::int64_t>(m_position) > size) {
        m_position = static_cast<std::uint32_t>(size);
    }
    return true;
}

}  // namespace k6120
