#pragma once

#include "platform/FileDescriptor.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The byte stream under every own binary format: a file through an unbuffered descriptor, a file
// through a buffered stdio stream, or a memory block owned by the caller. Every operation answers
// success as a bool and keeps the file error code of the last failure in `error`, which only the
// caller clears. A stream holds no lock; its owner serialises its use.
namespace k6120 {

class Stream {
public:
    virtual ~Stream() = default;

    virtual bool Write(const void* data, std::uint32_t count) = 0;
    // Reads exactly count bytes.
    virtual bool Read(void* data, std::uint32_t count) = 0;
    virtual std::int64_t Size() = 0;
    virtual bool SeekBegin(std::int64_t offset) = 0;
    virtual bool SeekCurrent(std::int64_t offset) = 0;
    virtual bool SeekEnd(std::int64_t offset) = 0;
    virtual bool Rewind() = 0;
    // Negative when the position cannot be read.
    virtual std::int64_t Position() = 0;
    virtual bool Resize(std::int64_t size) = 0;

    // The last failure (a FileErrorCode value); 0 after construction; never cleared by the stream.
    std::int32_t error = 0;

protected:
    Stream() = default;
    Stream(const Stream&) = default;
    Stream& operator=(const Stream&) = default;
};

// A file through an operating-system descriptor. Opens put no sharing restriction on the file.
class StreamFile : public Stream {
public:
    StreamFile() = default;
    ~StreamFile() override = default;
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    bool OpenRead(const std::wstring& path);
    bool OpenReadWrite(const std::wstring& path);
    bool OpenCreate(const std::wstring& path);
    bool OpenAppend(const std::wstring& path);
    bool OpenWrite(const std::wstring& path);
    bool Close();
    bool IsOpen();
    // fsync; 0 on success. The error member is not touched.
    int Commit();

    bool Write(const void* data, std::uint32_t count) override;
    bool Read(void* data, std::uint32_t count) override;
    std::int64_t Size() override;
    bool SeekBegin(std::int64_t offset) override;
    bool SeekCurrent(std::int64_t offset) override;
    bool SeekEnd(std::int64_t offset) override;
    bool Rewind() override;
    std::int64_t Position() override;
    bool Resize(std::int64_t size) override;

    // Positioned transfers that neither use nor move the stream's position, for files that
    // several readers share; same codes as Read and Write.
    bool ReadAt(void* data, std::uint32_t count, std::int64_t offset);
    bool WriteAt(const void* data, std::uint32_t count, std::int64_t offset);

    // The descriptor, -1 while closed.
    int Descriptor() const { return m_file.Get(); }

private:
    bool OpenWith(const std::wstring& path, platform::FileOpenMode mode);
    bool Seek(std::int64_t offset, int whence, bool mustEqual);

    platform::FileDescriptor m_file;
};

// Reads a StreamFile through a window of its bytes in memory, for readers that take a file a
// field of a few bytes at a time: one positioned read per window instead of a system call per
// field. The rules are StreamFile's for reading (a read of 0 bytes succeeds anywhere, a position
// may lie past the end, a read short of its count fails with Eof and moves to the end); each
// failure is also recorded in the file's error, as a read of the file itself would. It writes
// nothing. The file must not change while it is read; the reader starts at the file's position
// and leaves the file at its own when it goes.
class StreamFileReader : public Stream {
public:
    static constexpr std::uint32_t WINDOW = 64u * 1024;

    explicit StreamFileReader(StreamFile& file);
    ~StreamFileReader() override;
    StreamFileReader(const StreamFileReader&) = delete;
    StreamFileReader& operator=(const StreamFileReader&) = delete;

    // Refused (FileErrorCode::Write).
    bool Write(const void* data, std::uint32_t count) override;
    bool Read(void* data, std::uint32_t count) override;
    std::int64_t Size() override;
    bool SeekBegin(std::int64_t offset) override;
    bool SeekCurrent(std::int64_t offset) override;
    bool SeekEnd(std::int64_t offset) override;
    bool Rewind() override;
    std::int64_t Position() override;
    // Refused.
    bool Resize(std::int64_t size) override;

private:
    bool Fail(std::int32_t code);
    bool SeekTo(std::int64_t target);
    // The window from `from` on (empty at or past the end).
    bool Fill(std::int64_t from);

    StreamFile& m_file;
    bool m_open = false;
    std::int64_t m_size = 0;
    std::int64_t m_position = 0;
    std::int64_t m_windowStart = 0;
    std::vector<std::uint8_t> m_window;
};

// A file through a buffered stdio stream (modes "rb", "r+b", "ab", "wb").
class StreamFileBuffered : public Stream {
public:
    StreamFileBuffered() = default;
    ~StreamFileBuffered() override = default;
    StreamFileBuffered(const StreamFileBuffered&) = delete;
    StreamFileBuffered& operator=(const StreamFileBuffered&) = delete;

    bool OpenRead(const std::wstring& path);
    bool OpenReadWrite(const std::wstring& path);
    bool OpenAppend(const std::wstring& path);
    bool OpenWrite(const std::wstring& path);
    bool Close();
    bool IsOpen();
    // 0 on success.
    int Flush();

    bool Write(const void* data, std::uint32_t count) override;
    bool Read(void* data, std::uint32_t count) override;
    std::int64_t Size() override;
    bool SeekBegin(std::int64_t offset) override;
    bool SeekCurrent(std::int64_t offset) override;
    bool SeekEnd(std::int64_t offset) override;
    bool Rewind() override;
    std::int64_t Position() override;
    bool Resize(std::int64_t size) override;

private:
    bool OpenWith(const std::wstring& path, const char* mode);
    bool Seek(std::int64_t offset, int whence);

    platform::StdioFile m_file;
};

// A memory block of the caller: a fixed block, or a byte vector that grows by writes that start
// at its end. The stream owns nothing; the block or vector must outlive the attachment, and an
// attached vector must not be changed by other means.
class StreamMem : public Stream {
public:
    StreamMem() = default;
    ~StreamMem() override = default;
    StreamMem(const StreamMem&) = delete;
    StreamMem& operator=(const StreamMem&) = delete;

    bool Attach(void* block, std::uint32_t size);
    bool AttachVector(std::vector<std::uint8_t>* vector);
    bool Detach();

    bool Write(const void* data, std::uint32_t count) override;
    bool Read(void* data, std::uint32_t count) override;
    std::int64_t Size() override;
    bool SeekBegin(std::int64_t offset) override;
    bool SeekCurrent(std::int64_t offset) override;
    bool SeekEnd(std::int64_t offset) override;
    bool Rewind() override;
    std::int64_t Position() override;
    bool Resize(std::int64_t size) override;

private:
    bool SeekTo(std::int64_t target);

    std::uint8_t* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::vector<std::uint8_t>* m_vector = nullptr;
    std::uint32_t m_position = 0;
};

}  // namespace k6120
