#pragma once

#include <cstdint>

// The byte transfer a parameter needs to write and read its field raw: the two operations of the
// program's binary stream, with its meaning (Write all bytes or fail; Read exactly count bytes).
// ParamStreamOver adapts any stream class that has them, so parameters need not know it.
namespace k6120 {

class ParamStream {
public:
    virtual ~ParamStream() = default;
    virtual bool Write(const void* data, std::uint32_t count) = 0;
    virtual bool Read(void* data, std::uint32_t count) = 0;

protected:
    ParamStream() = default;
    ParamStream(const ParamStream&) = default;
    ParamStream& operator=(const ParamStream&) = default;
};

// Borrows a stream for the duration of a parameter's Write or Read; the stream keeps its error.
template <class S>
class ParamStreamOver final : public ParamStream {
public:
    explicit ParamStreamOver(S& stream) : m_stream(stream) {}
    bool Write(const void* data, std::uint32_t count) override { return m_stream.Write(data, count); }
    bool Read(void* data, std::uint32_t count) override { return m_stream.Read(data, count); }

private:
    S& m_stream;
};

}  // namespace k6120
