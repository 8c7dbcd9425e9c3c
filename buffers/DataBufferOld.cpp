/*
 * Picks the flat block object for a measurement type and moves its bytes to and from a stream. A
 * caller gets the object from Create, sizes an array kind with Resize, then either fills it
 * through ReadPayload or sets its contents and calls WritePayload. Both transfers take their
 * length from ByteSize alone. The time layout also gives access to single lines.
 */
#include "buffers/DataBufferOld.hpp"

#include "utils/Logger.hpp"

#include <cfloat>
#include <cstring>

namespace k6120 {

namespace {

constexpr std::uint32_t MIN_MAX_TYPE = 35;

}  // namespace

DataBufferOldVerdix::DataBufferOldVerdix()
{
    // Byte layout at creation: 0..69 zero, 70..77 DBL_MAX (the no-value marker), 78 zero.
    const double noValue = DBL_MAX;
    std::memcpy(Data() + 70, &noValue, sizeof noValue);
}

std::uint8_t DataBufferOldTime::GetFlag(std::int32_t line) const
{
    return Data()[std::size_t(line) * OLD_FLAG_RECORD_SIZE];
}

double DataBufferOldTime::GetSample(std::int32_t line) const
{
    double sample = 0.0;
    std::memcpy(&sample, Data() + std::size_t(line) * OLD_FLAG_RECORD_SIZE + 1, sizeof sample);
    return sample;
}

void DataBufferOldTime::SetLine(std::int32_t line, std::uint8_t flag, double sample)
{
    std::uint8_t* record = Data() + std::size_t(line) * OLD_FLAG_RECORD_SIZE;
    record[0] = flag;
    std::memcpy(record + 1, &sample, sizeof sample);
}

bool DataBufferOld::ReadPayload(Stream& stream)
{
    // The stream is not asked for a length, so the line count must be set beforehand: 400 time
    // lines read exactly 3600 bytes.
    const std::int32_t size = ByteSize();
    // With nothing to transfer, Data() may be null; the stream is left untouched and the call
    // succeeds.
    if (size == 0) {
        return true;
    }
    return stream.Read(Data(), static_cast<std::uint32_t>(size));
}

bool DataBufferOld::WritePayload(Stream& stream) const
{
    const std::int32_t size = ByteSize();
    if (size == 0) {
        return true;
    }
    return stream.Write(Data(), static_cast<std::uint32_t>(size));
}

std::unique_ptr<DataBufferOld> DataBufferOld::Create(std::uint32_t type, std::uint32_t underlying)
{
    switch (type) {
    case 1: case 6: case 12: case 15: case 17: case 20: case 21: case 50: case 51: case 53:
        return std::make_unique<DataBufferOldStatic>();
    // Old files and packets keep the flag-record layout for 4, 7, 48 and 54, although today's
    // buffers of these types hold plain values.
    case 2: case 4: case 7: case 14: case 47: case 48: case 54:
        return std::make_unique<DataBufferOldTime>();
    case 3:
        return std::make_unique<DataBufferOldOrbit>();
    case 9:
        return std::make_unique<DataBufferOldOrda>();
    case 10: case 33:
        return std::make_unique<DataBufferOldAps>();
    case 11:
        return std::make_unique<DataBufferOldFresp>();
    case 13: case 29: case 49:
        return std::make_unique<DataBufferOldSpec>();
    case 16:
        return std::make_unique<DataBufferOldGaps>();
    case 18:
        return std::make_unique<DataBufferOldBinary>();
    case 19:
        return std::make_unique<DataBufferOldOctave>();
    case 22:
        return std::make_unique<DataBufferOldCeps>();
    case 23:
        return std::make_unique<DataBufferOldVerdix>();
    case 24:
        return std::make_unique<DataBufferOldPhaseShift>();
    case 27:
        return std::make_unique<DataBufferOldStatic2>();
    case 28:
        return std::make_unique<DataBufferOldFOrbit>();
    case 32:
        return std::make_unique<DataBufferOldMca>();
    case 34: case 52:
        return std::make_unique<DataBufferOldBytes>();
    case MIN_MAX_TYPE:
        // A min/max record that names min/max as its own wrapped kind is damaged: following it
        // would never end.
        if (underlying == MIN_MAX_TYPE) {
            appLog.WriteFormatted(1, L"DataBufferOld::Create: min/max wraps min/max");
            return nullptr;
        }
        // Type 35 with underlying 18 becomes Create(18, 18), the one-byte binary object. The check
        // above keeps this to one level.
        return Create(underlying, underlying);
    default:
        return nullptr;
    }
}

}  // namespace k6120
