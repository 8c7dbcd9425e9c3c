/*
 * Holds a copy of a measurement's latest reading and turns it into byte records for the server and
 * for saving. The constructor fixes the name, the settings and their written form once; Update
 * then replaces header and data for each reading. AppendActualRecord works from that copy alone,
 * while BuildQueuedRecord combines the held header with the values in the live buffer. Where both
 * locks are needed, the snapshot's is taken before the buffer's, and new code must keep that order
 * to avoid a deadlock.
 */
#include "online/OnlineData.hpp"

#include "buffers/DataBuffer.hpp"
#include "buffers/DataBufferOld.hpp"
#include "params/MeasLimits.hpp"
#include "processors/DataProcessor.hpp"
#include "settings/DataNames.hpp"
#include "storage/Stream.hpp"
#include "utils/Logger.hpp"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Status bits 2, 3 and 5 (ICP errors) that the status check ignores.
constexpr std::uint32_t STATUS_ICP_BITS = 0x2C;
constexpr std::uint32_t VERDIX_RECORD_BYTES = 79;
constexpr std::uint32_t MOTOR_RECORD_BYTES = 56;
// A queued record larger than this is refused like a failed allocation (a packet holds 50 MB).
constexpr std::uint64_t MAX_QUEUED_DATA = 0x7FFFFFFFULL - OnlineData::QUEUED_RECORD_FIXED;

bool IsValueKind(std::int32_t kind)
{
    switch (kind) {
    case 1: case 6: case 10: case 12: case 15: case 16: case 17: case 20:
    case 21: case 24: case 26: case 27: case 33: case 50: case 51: case 53:
        return true;
    default:
        return false;
    }
}

// Writes the low byte first whatever the machine's byte order: 267 (0x10B) becomes 0B 01 00 00.
void DataPutU32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void Append(std::vector<std::uint8_t>& out, const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + count);
}

}  // namespace

float OnlineData::ToFloat(double value)
{
    // The limits are tested before the cast because converting a double beyond float's range is
    // undefined in C++. NaN fails both comparisons and stays NaN.
    if (value >= static_cast<double>(FLT_MAX)) {
        return FLT_MAX;
    }
    if (value <= -static_cast<double>(FLT_MAX)) {
        return -FLT_MAX;
    }
    return static_cast<float>(value);
}

bool OnlineData::KeepsDataOnError(const k6120::DataCellTypeParam& settings)
{
    const std::int32_t kind = settings.dataType;
    // Only the binary-input test uses the effective kind; the other tests use the stored data
    // type.
    return IsValueKind(kind) || k6120::IsBinaryInputKind(settings.GetEffectiveKind()) || kind == 23 || kind == 32 ||
           kind == 52;
}

OnlineData::OnlineData(k6120::DataBuffer* buffer)
    : m_buffer(buffer)
{
    const std::array<std::uint8_t, k6120::BLOCK_HEADER_SIZE> zero{};
    m_header = k6120::BlockHeader::FromBytes(zero);
    if (buffer == nullptr) {
        throw std::runtime_error("OnlineData: null buf");
    }
    const k6120::MeasDefinition& definition = buffer->GetDefinition();
    m_header.pointId = definition.id;
    m_header.dataBytes = 0;
    // Until the first Update the snapshot reports "no data" with a size of 0, so an actual-values
    // record built that early ends after the parameter bytes.
    m_header.status |= STATUS_NO_DATA;
    // A copy made once: later changes to the buffer's live settings reach neither the name, the
    // parameter bytes nor the data-drop rule of this object.
    m_settings = buffer->GetLiveSettings();

    m_blockCopy = k6120::DataBufferOld::Create(static_cast<std::uint32_t>(m_settings.dataType),
                                               static_cast<std::uint32_t>(m_settings.baseDataType));
    if (!m_blockCopy) {
        throw std::runtime_error("OnlineData: unknown data buffer");
    }
    // A negative line count is taken as 0, as the cast to unsigned would otherwise turn it into a
    // huge size.
    const std::int32_t samples = k6120::SettingsLineCount(m_settings);
    m_blockCopy->Resize(static_cast<std::uint32_t>(samples > 0 ? samples : 0));

    k6120::MakeMeasKeyName(definition.id, k6120::ITEM_KIND_MEASUREMENT, m_settings, m_name.data(), NAME_BYTES,
                           true);
    // GetNameText reads up to the first zero byte, so the last byte is forced to zero even if the
    // name fills the array.
    m_name.back() = '\0';
    appLog.WriteFormatted(0, L"OnlineData: id = %d, opcname = %hs", definition.id, GetNameText());

    m_paramBytes.reserve(m_settings.GetStoredSize());
    k6120::StreamMem stream;
    if (!stream.AttachVector(&m_paramBytes)) {
        throw std::runtime_error("OnlineData: open stream memory");
    }
    if (!m_settings.Write(stream)) {
        throw std::runtime_error("OnlineData: write param");
    }
}

OnlineData::~OnlineData() = default;

bool OnlineData::Update()
{
    std::lock_guard guard(m_lock);
    {
        // Header and data are copied under one hold of the buffer's lock, so they belong to the
        // same reading. The lock is dropped before the checks below, which touch only the copy.
        std::lock_guard bufferGuard(m_buffer->Mutex());
        m_header = m_buffer->GetCurrentHeader();
        m_buffer->CopyTo(*m_blockCopy);
    }
    m_header.dataBytes = m_blockCopy->ByteSize();
    if (!KeepsDataOnError(m_settings)) {
        std::uint32_t status = m_header.status;
        if (DataProcessor::GetStatusCheckFlag()) {
            // Only the local word is masked; the header keeps its ICP bits. With the flag set and
            // no averages, status 0x2C becomes 0 and the data stays, while 0x2D becomes 0x01 and
            // the data is dropped.
            status &= ~STATUS_ICP_BITS;
        }
        if (status != 0 && m_header.averages == 0) {
            m_header.lineCount = 0;
            m_header.dataBytes = 0;
        }
    }
    // An empty reading must not look like a good one, so it gets the no-data bit unless its status
    // already gives a reason.
    if (m_header.dataBytes == 0 && m_header.status == 0) {
        m_header.status = STATUS_NO_DATA;
    }
    return true;
}

bool OnlineData::AppendActualRecord(std::vector<std::uint8_t>& out)
{
    // Remembers where this record begins, so a failure removes only its own bytes and leaves
    // records appended earlier in place.
    const std::size_t start = out.size();
    try {
        std::lock_guard guard(m_lock);
        Append(out, m_name.data(), NAME_BYTES);
        const auto header = m_header.ToBytes();
        Append(out, header.data(), header.size());
        Append(out, m_paramBytes.data(), m_paramBytes.size());
        const std::int32_t size = m_header.dataBytes;
        if (size > 0) {
            // The size in the header must not exceed what the block copy holds, or the append
            // would read past its end.
            if (size > m_blockCopy->ByteSize() || m_blockCopy->Data() == nullptr) {
                out.resize(start);
                return false;
            }
            Append(out, m_blockCopy->Data(), static_cast<std::size_t>(size));
        }
        return true;
    } catch (const std::bad_alloc&) {
        out.resize(start);
        return false;
    }
}

bool OnlineData::BuildQueuedRecord(std::uint32_t status, std::vector<std::uint8_t>& record)
{
    std::lock_guard guard(m_lock);
    std::lock_guard bufferGuard(m_buffer->Mutex());
    record.clear();

    std::uint64_t n = 0;
    std::vector<double*> arrays;
    std::uint64_t dataLength = 0;
    k6120::DataBuffer& buffer = *m_buffer;
    // A reading whose data was dropped by Update has a line count of 0 here, so its record
    // consists of the 271 fixed bytes alone.
    if (m_header.lineCount != 0) {
        const std::int64_t entries =
            std::int64_t{buffer.GetLiveHeader().lineCount} + std::int64_t{buffer.GetExtraEntryCount()};
        n = entries > 0 ? static_cast<std::uint64_t>(entries) : 0;
        arrays = buffer.GetArrays();
        // Two value arrays with n = 400 need 400 x 8 = 3200 bytes, giving a 3471-byte record. The
        // 79-byte and 56-byte records are counted per entry but written once; the surplus stays
        // zero at the end.
        const std::uint64_t perEntry = 4 * arrays.size() + buffer.GetByteArrays().size() +
                                       VERDIX_RECORD_BYTES * buffer.GetRecords79().size() +
                                       MOTOR_RECORD_BYTES * buffer.GetRecords56().size();
        dataLength = n * perEntry + buffer.ExtraRecordSize();
    }
    // The limit keeps the whole record within 0x7FFFFFFF bytes, so the narrowing to 32 bits below
    // loses nothing.
    if (dataLength > MAX_QUEUED_DATA) {
        appLog.WriteFormatted(0, L"OnlineRegulator %u: alloc error", m_header.pointId);
        return false;
    }
    try {
        record.assign(QUEUED_RECORD_FIXED + dataLength, 0);
    } catch (const std::bad_alloc&) {
        record.clear();
        appLog.WriteFormatted(0, L"OnlineRegulator %u: alloc error", m_header.pointId);
        return false;
    }
    const auto d = static_cast<std::uint32_t>(dataLength);
    std::uint8_t* p = record.data();
    DataPutU32(p, 267 + d);
    std::memcpy(p + 4, m_name.data(), NAME_BYTES);
    DataPutU32(p + 132, k6120::BLOCK_HEADER_SIZE);
    k6120::BlockHeader header = m_header;
    header.dataBytes = static_cast<std::int32_t>(d);
    // The caller's status replaces the held one: 0x20001 is stored as 0x1.
    header.status = status & ~STATUS_MACHINE_NOT_RUNNING;
    const auto headerBytes = header.ToBytes();
    std::memcpy(p + 136, headerBytes.data(), headerBytes.size());
    DataPutU32(p + 267, d);
    if (d == 0) {
        return true;
    }

    std::uint8_t* out = p + QUEUED_RECORD_FIXED;
    for (const double* array : arrays) {
        for (std::uint64_t i = 0; i < n; ++i) {
            const float value = array != nullptr ? ToFloat(array[i]) : 0.0f;
            std::memcpy(out, &value, sizeof value);
            out += sizeof value;
        }
    }
    for (const std::uint8_t* bytes : buffer.GetByteArrays()) {
        // A null array leaves the zeros from assign in place, but the position still advances so
        // that later fields keep their offsets.
        if (bytes != nullptr) {
            std::memcpy(out, bytes, n);
        }
        out += n;
    }
    // The records are stored once per block; with no entries there is no room counted for them.
    const bool records = n > 0;
    for (const std::int32_t* verdix : records ? buffer.GetRecords79() : std::vector<std::int32_t*>{}) {
        if (verdix != nullptr) {
            std::memcpy(out, verdix, VERDIX_RECORD_BYTES);
        }
        out += VERDIX_RECORD_BYTES;
    }
    for (const std::uint32_t* motor : records ? buffer.GetRecords56() : std::vector<std::uint32_t*>{}) {
        if (motor != nullptr) {
            std::memcpy(out, motor, MOTOR_RECORD_BYTES);
        }
        out += MOTOR_RECORD_BYTES;
    }
    const std::uint32_t tail = buffer.ExtraRecordSize();
    // The tail follows directly after the last record, before any surplus zeros. If it cannot be
    // written, the whole record is discarded rather than queued incomplete.
    if (tail > 0) {
        const auto end = record.data() + record.size();
        const auto room = static_cast<std::uint32_t>(end - out);
        k6120::StreamMem stream;
        if (room < tail || !stream.Attach(out, room) || !buffer.WriteExtraRecord(stream)) {
            appLog.WriteFormatted(0, L"OnlineRegulator %u: alloc error", m_header.pointId);
            record.clear();
            return false;
        }
    }
    return true;
}
