#pragma once

#include "storage/Stream.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Legacy block objects: the data part of one block of one measurement kind in a flat byte layout
// (no header, no settings). Old project data files store blocks in these layouts, and online data
// packets carry a reading as the bytes of one. A buffer moves its current block into such an
// object and back (DataBuffer::CopyTo / CopyFrom). Each object owns its payload.
namespace k6120 {

// One line of the Time and Orbit layouts: the flag byte, then the sample (9 bytes, packed).
inline constexpr std::uint32_t OLD_FLAG_RECORD_SIZE = 9;

class DataBufferOld {
public:
    virtual ~DataBufferOld() = default;
    DataBufferOld(const DataBufferOld&) = delete;
    DataBufferOld& operator=(const DataBufferOld&) = delete;

    // The object that holds blocks of measurement type `type`; `underlying` is the wrapped kind of
    // a min/max measurement (35). Null for types without a legacy form and for a min/max that
    // wraps another min/max.
    static std::unique_ptr<DataBufferOld> Create(std::uint32_t type, std::uint32_t underlying);

    // Sets the line count. Array kinds grow their storage and never shrink it (the contents stay
    // when the capacity suffices); fixed kinds ignore it. A payload that would not fit in 32 bits
    // throws std::bad_alloc, like any other failed allocation.
    virtual void Resize(std::uint32_t lines) = 0;
    // Releases the storage of array kinds (capacity and count 0).
    virtual void Free() = 0;
    // The first payload byte; null for an array kind without storage.
    virtual std::uint8_t* Data() = 0;
    const std::uint8_t* Data() const { return const_cast<DataBufferOld*>(this)->Data(); }
    virtual std::int32_t ByteSize() const = 0;

    // Reads the whole payload from the stream position; the stream keeps its error code.
    bool ReadPayload(Stream& stream);
    bool WritePayload(Stream& stream) const;

    std::int32_t GetCapacity() const { return m_capacity; }
    std::int32_t GetCount() const { return m_count; }

protected:
    DataBufferOld() = default;

    std::int32_t m_capacity = 0;
    std::int32_t m_count = 0;
};

// A fixed payload of Size bytes holding Lines lines.
template <std::uint32_t Size, std::int32_t Lines>
class DataBufferOldInline : public DataBufferOld {
public:
    DataBufferOldInline()
    {
        m_capacity = Lines;
        m_count = Lines;
    }

    // Only the single-line kinds accept n = 1 (count and capacity 1); everything else is ignored.
    void Resize(std::uint32_t lines) override
    {
        if (Lines == 1 && lines == 1) {
            m_capacity = 1;
            m_count = 1;
        }
    }
    void Free() override {}
    using DataBufferOld::Data;
    std::uint8_t* Data() override { return m_payload.data(); }
    std::int32_t ByteSize() const override { return static_cast<std::int32_t>(Size); }

private:
    // Zero-filled: no user relies on the first contents, and zeros keep packets reproducible.
    std::array<std::uint8_t, Size> m_payload{};
};

class DataBufferOldStatic final : public DataBufferOldInline<8, 1> {};
class DataBufferOldStatic2 final : public DataBufferOldInline<16, 1> {};
class DataBufferOldAps final : public DataBufferOldInline<16, 1> {};
class DataBufferOldGaps final : public DataBufferOldInline<16, 1> {};
class DataBufferOldBinary final : public DataBufferOldInline<1, 1> {};
class DataBufferOldPhaseShift final : public DataBufferOldInline<24, 1> {};
class DataBufferOldMca final : public DataBufferOldInline<56, 1> {};
class DataBufferOldOrda final : public DataBufferOldInline<176, 11> {};
class DataBufferOldFOrbit final : public DataBufferOldInline<352, 11> {};

// Bytes 0 to 69 zero, 70 to 77 the no-value marker (DBL_MAX), 78 zero.
class DataBufferOldVerdix final : public DataBufferOldInline<79, 1> {
public:
    DataBufferOldVerdix();
};

// An owned array of capacity × LineSize + Extra bytes.
template <std::uint32_t LineSize, std::uint32_t Extra>
class DataBufferOldArray : public DataBufferOld {
public:
    void Resize(std::uint32_t lines) override
    {
        const std::uint64_t bytes = std::uint64_t{lines} * LineSize + Extra;
        if (lines > 0x7FFFFFFFU || bytes > 0x7FFFFFFFU) {
            throw std::bad_alloc();
        }
        m_count = static_cast<std::int32_t>(lines);
        if (m_capacity >= m_count && !m_array.empty()) {
            return;
        }
        // A new array rather than a grown one: the old contents are not carried over.
        m_array = std::vector<std::uint8_t>(static_cast<std::size_t>(bytes));
        m_capacity = m_count;
    }
    void Free() override
    {
        m_array = std::vector<std::uint8_t>();
        m_capacity = 0;
        m_count = 0;
    }
    using DataBufferOld::Data;
    std::uint8_t* Data() override { return m_array.empty() ? nullptr : m_array.data(); }
    std::int32_t ByteSize() const override
    {
        return static_cast<std::int32_t>(std::uint32_t(m_count) * LineSize + Extra);
    }

private:
    std::vector<std::uint8_t> m_array;
};

// count flag records (flag byte, sample).
class DataBufferOldTime final : public DataBufferOldArray<OLD_FLAG_RECORD_SIZE, 0> {
public:
    // Line access for callers that hold plain samples: the flag byte and the packed double.
    std::uint8_t GetFlag(std::int32_t line) const;
    double GetSample(std::int32_t line) const;
    void SetLine(std::int32_t line, std::uint8_t flag, double sample);
};
// count flag records of signal 1, then count flag records of signal 2.
class DataBufferOldOrbit final : public DataBufferOldArray<2 * OLD_FLAG_RECORD_SIZE, 0> {};
class DataBufferOldSpec final : public DataBufferOldArray<8, 0> {};
class DataBufferOldCeps final : public DataBufferOldArray<8, 0> {};
// Three leading doubles, then count band doubles.
class DataBufferOldOctave final : public DataBufferOldArray<8, 24> {};
// count triples of doubles (real part, imaginary part, coherence).
class DataBufferOldFresp final : public DataBufferOldArray<24, 0> {};

// Free-form bytes (density distribution, Tarvel record), grown through a memory stream.
class DataBufferOldBytes final : public DataBufferOld {
public:
    DataBufferOldBytes()
    {
        m_capacity = 1;
        m_count = 1;
    }

    void Resize(std::uint32_t lines) override
    {
        if (lines == 1) {
            m_capacity = 1;
            m_count = 1;
        }
    }
    void Free() override {}
    using DataBufferOld::Data;
    std::uint8_t* Data() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    std::int32_t ByteSize() const override { return static_cast<std::int32_t>(m_bytes.size()); }
    // The vector to attach a StreamMem to.
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace k6120
