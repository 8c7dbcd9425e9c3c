// The record store of a project: the record data file, its index, the saving of measured records
// with the averaging of the reference, and the operating shapes.
//
// Record data file (no file header; records in the order their directions were first saved; in a
// frequency-response project the reference comes first), little-endian:
//   131-byte block header (24 averages byte, 29 definition follows, 30/31 channel 0/1 sensor
//   follows, 53 values per array, 57 data bytes, 82 direction number, 87 averages)
//   [definition settings block]
//   [per flagged channel: 54-byte sensor block]
//   arrays one after another, each `values per array` f64 values
//
// A record rewritten in place goes through a journal beside the data file ("<data file>.pending",
// written crash-safe and synced before the record is touched, removed once the record is synced):
//   0 "ZJNL", 4 u32 version 1, 8 u64 offset of the record, 16 u32 length n, 20 the record's n new
//   bytes, 20+n u32 FNV-1a of bytes 0 .. 20+n.
// Opening the records finishes a rewrite a kill interrupted from a whole journal and drops a
// journal that is not whole, so every stored record reads as its old or its new version.
#include "zdm/ZdmProject.hpp"

#include "platform/FileReplace.hpp"
#include "platform/WideText.hpp"
#include "utils/FileUtils.hpp"

#include "settings/NestedRecords.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/Stream.hpp"
#include "storage/StreamChunk.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <span>

namespace zdm {

using k6120::FileErrorCode::CompatibilityError;
using k6120::FileErrorCode::CorruptedData;
using k6120::FileErrorCode::InvalidArgument;

namespace {

constexpr std::uint32_t SENSOR_BLOCK_SIZE = 54;
constexpr std::uint32_t RECORDS_MEASUREMENT_ID = 2;

// A record that cannot be whole because the file ends inside it: the last one, cut short.
struct TornRecord {};

// The four magic bytes are stored without a terminator. They are compared before the version, so
// an unrelated file is refused whatever its other fields hold.
constexpr char JOURNAL_MAGIC[4] = {'Z', 'J', 'N', 'L'};
constexpr std::uint32_t JOURNAL_VERSION = 1;
// The bytes in front of the record copy: 4 magic, 4 version, 8 offset and 4 length make 20. With
// the 4-byte checksum behind it, a journal of an n-byte record is exactly 24 + n bytes long.
constexpr std::size_t JOURNAL_HEAD = 20;
// A record of a project is far smaller; a larger journal is no journal of ours.
constexpr std::uint32_t MAX_JOURNAL_RECORD = 256u << 20;

// 32-bit FNV-1a: each byte is xored in before the multiplication, and the product wraps modulo
// 2^32. Empty input returns the start value. Writer and parser must use the same variant, or a
// whole journal would be dropped as damaged.
std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) {
        h = (h ^ data[i]) * 16777619u;
    }
    return h;
}

// Appends the value's sizeof(T) bytes, lowest first, by shifting rather than copying memory, so
// the file layout does not depend on the host's byte order. A u32 0x01020304 is appended as 04 03
// 02 01.
template <class T>
void PutLe(std::vector<std::uint8_t>& out, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
    }
}

// Counterpart of PutLe. It reads sizeof(T) bytes without a bounds check, so the caller must have
// proved that they are there.
template <class T>
T GetLe(const std::uint8_t* in)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    }
    return static_cast<T>(value);
}

std::vector<std::uint8_t> MakeJournal(std::uint64_t offset, const std::vector<std::uint8_t>& record)
{
    std::vector<std::uint8_t> journal(JOURNAL_MAGIC, JOURNAL_MAGIC + 4);
    PutLe(journal, JOURNAL_VERSION);
    PutLe(journal, offset);
    PutLe(journal, static_cast<std::uint32_t>(record.size()));
    journal.insert(journal.end(), record.begin(), record.end());
    // The checksum argument is computed before PutLe appends anything, so it covers exactly the
    // head and the record, 20 + n bytes, and not itself.
    PutLe(journal, Fnv1a(journal.data(), journal.size()));
    return journal;
}

// The offset and the record bytes of a whole journal; false for anything else.
bool ParseJournal(const std::vector<std::uint8_t>& journal, std::uint64_t& offset, std::span<const std::uint8_t>& record)
{
    // The size test comes first because the later operands index into the vector. 24 bytes, a head
    // and a checksum around an empty record, is the least that makes the fixed-position reads
    // valid.
    if (journal.size() < JOURNAL_HEAD + 4 || !std::equal(JOURNAL_MAGIC, JOURNAL_MAGIC + 4, journal.begin()) ||
        GetLe<std::uint32_t>(&journal[4]) != JOURNAL_VERSION) {
        return false;
    }
    offset = GetLe<std::uint64_t>(&journal[8]);
    const auto length = GetLe<std::uint32_t>(&journal[16]);
    // The length must explain the file size exactly, so a truncated journal or one with extra
    // bytes fails here. The offset limit keeps offset + length within a signed 64-bit value, which
    // the later casts to file positions and the end-of-file comparison rely on.
    if (length > MAX_JOURNAL_RECORD || journal.size() != JOURNAL_HEAD + length + 4 ||
        offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - length)) {
        return false;
    }
    // The checksum also covers the head, so a damaged offset cannot send good record bytes to a
    // wrong place in the data file.
    if (GetLe<std::uint32_t>(&journal[JOURNAL_HEAD + length]) != Fnv1a(journal.data(), JOURNAL_HEAD + length)) {
        return false;
    }
    // The span points into the journal's own storage: the caller must keep that vector alive and
    // unchanged while it uses the record.
    record = std::span<const std::uint8_t>(journal.data() + JOURNAL_HEAD, length);
    return true;
}

// Prefers the stream's own error code; the fallback serves failures where the stream recorded
// none, such as a check on a size or a position.
int RecordsStreamCode(const k6120::Stream& stream, int fallback) { return stream.error != 0 ? stream.error : fallback; }

// Returns a reference, so callers both test and set the flag through it. Any channel number other
// than 0 selects the second flag, hence the loops that stop at 2.
std::uint8_t& ChannelByte(k6120::BlockHeader& header, int channel)
{
    return channel == 0 ? header.channel1Follows : header.channel2Follows;
}

// The leading fields of the sensor's settings block: kind, ICP switch, effective sensitivity and
// angle, unit, DC channel. SensorSettings::Read reads it back.
bool WriteSensorBlock(k6120::Stream& stream, const k6120::SensorSettings& sensor)
{
    // The order of the fields is the file format, and the chunk is opened with the fixed 54-byte
    // size that ReadStoredRecord counts on when it works out the least length of a record.
    k6120::StreamChunkWriter writer;
    const std::uint8_t icp = sensor.icp ? 1 : 0;
    return writer.Begin(stream, SENSOR_BLOCK_SIZE) && writer.WriteValue(sensor.kind) && writer.WriteValue(icp) &&
           writer.WriteValue(sensor.GetSensitivity()) && writer.WriteValue(sensor.GetAngle()) &&
           k6120::WriteUnitBlock(stream, sensor.unit) && writer.WriteValue(sensor.dcChannel) && writer.End();
}

}  // namespace

// ---- one stored record ----

void ZdmProject::CutTornTail()
{
    // Nothing was cut short, so the file already ends with a whole record or is empty.
    if (tornTail < 0) {
        return;
    }
    // Nothing may be appended behind the remains of the cut record.
    Check(dataStream.Resize(tornTail), RecordsStreamCode(dataStream, k6120::FileErrorCode::Write), 992);
    appLog.WriteFormatted(1, L"ZdmProject: the cut-off record at %lld was removed from the data file",
                          static_cast<long long>(tornTail));
    // Reached only after the resize succeeded, since a failed check throws; until then the offset
    // stays known and a later append tries the cut again.
    tornTail = -1;
}

bool ZdmProject::TailIsZeros(std::int64_t from, std::int64_t size)
{
    // A window of at most 64 KiB, no larger than the tail.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::clamp<std::int64_t>(size - from, 0, 65536)));
    // Scans the tail window by window and stops at the first nonzero byte. A tail of 100000 bytes
    // takes two reads, 65536 and 34464. An empty range counts as zeros, while a failed read counts
    // as not zeros, so LoadRecords then reports the original damage.
    for (std::int64_t at = from; at < size;) {
        const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(size - at, 65536));
        if (!dataStream.SeekBegin(at) || !dataStream.Read(bytes.data(), count)) {
            return false;
        }
        if (std::any_of(bytes.begin(), bytes.begin() + count, [](std::uint8_t b) { return b != 0; })) {
            return false;
        }
        at += count;
    }
    return true;
}

// Stores one record in one of two ways, chosen by the entry: a data offset of 0 appends a new
// record, any other value rewrites the stored one at its old place and length. The bytes are first
// built completely in memory, so the layout checks run before the data file is touched. The entry
// takes the new header last, once the data has been committed.
void ZdmProject::WriteStoredRecord(std::uint32_t direction, const IRecord& record, RecordEntry& entry)
{
    Check(!entry.broken, CorruptedData, 936);
    const bool isNew = entry.dataOffset == 0;
    if (!isNew) {
        // The entry must still belong to the direction it was stored under. This check stands
        // outside the try block, so a wrong call does not mark a good entry as broken.
        Check(direction == entry.header.reserved82, CompatibilityError, 941);
    }
    try {
        k6120::BlockHeader header = record.Header();
        header.reserved82 = direction;
        const int n = record.ValueCount();
        const int arrayCount = record.ArrayCount();
        const int channels = record.ChannelCount();
        // The length of the arrays, the header's line count and the count derived from the
        // definition must agree, because a reader sizes its arrays from the definition and
        // compares them with the header.
        Check(n == header.lineCount, CompatibilityError, 955);
        Check(n == RecordValueCount(record.Definition()), CompatibilityError, 956);
        // Eight bytes per f64 value: 801 values in 3 arrays give 19224 bytes.
        header.dataBytes = n * arrayCount * 8;
        // A new record carries its definition and one sensor block per channel. A rewritten one
        // must repeat the stored flags, since the offsets in the entry were found with them.
        if (isNew) {
            header.settingsFollow = 1;
            for (int i = 0; i < 2; ++i) {
                ChannelByte(header, i) = i < channels ? 1 : 0;
            }
        } else {
            header.settingsFollow = entry.header.settingsFollow;
            for (int i = 0; i < 2; ++i) {
                ChannelByte(header, i) = ChannelByte(entry.header, i);
                Check((ChannelByte(header, i) != 0) == (i < channels), CompatibilityError, 967);
            }
        }
        // The sensor blocks as they will be written. A record rewritten in place keeps its layout:
        // a stored block of another length (an older writer's, or a damaged one) would shift the
        // values behind it and cut the file's following records, so such a record is refused
        // before anything is written.
        std::array<std::vector<std::uint8_t>, 2> sensorBlocks;
        for (int i = 0; i < 2; ++i) {
            if (ChannelByte(header, i) == 0) {
                continue;
            }
            k6120::StreamMem block;
            block.AttachVector(&sensorBlocks[static_cast<std::size_t>(i)]);
            Check(WriteSensorBlock(block, record.Sensor(i)), k6120::FileErrorCode::Write, 56);
            if (!isNew) {
                // A block ends where the next part begins: sensor 0 at the start of sensor 1,
                // sensor 1 at the start of the data. With offsets 1000, 1054 and 1108 both stored
                // blocks are 54 bytes and match the new ones.
                const std::uint64_t end = i == 0 ? entry.sensorOffset[1] : entry.dataOffset;
                Check(end - entry.sensorOffset[i] == sensorBlocks[static_cast<std::size_t>(i)].size(),
                      CompatibilityError, 969);
            }
        }
        // The whole record is made in memory and written in one piece: a new one appended (a kill
        // leaves at most a torn last record, which the next load leaves out), a stored one through
        // the journal.
        const auto averages = static_cast<std::uint32_t>(header.averages);
        // The byte field saturates: 300 averages are stored as 255 here, while the full count
        // stays in the 32-bit field. ReadStoredRecord uses the byte only when it is the larger of
        // the two.
        header.averagesShort = static_cast<std::uint8_t>(std::min<std::uint32_t>(averages, 255));
        std::vector<std::uint8_t> bytes;
        k6120::StreamMem out;
        out.AttachVector(&bytes);
        Check(header.Write(out), k6120::FileErrorCode::Write, 992);
        if (isNew) {
            k6120::DataCellTypeParam definition = record.Definition();
            Check(definition.Write(out), k6120::FileErrorCode::Write, 998);
        } else {
            // The definition stored behind the header stays as it is.
            const std::uint64_t from = entry.recordOffset + k6120::BLOCK_HEADER_SIZE;
            // The first condition keeps the unsigned difference from wrapping around, the second
            // bounds the memory allocated from it.
            Check(entry.sensorOffset[0] >= from && entry.sensorOffset[0] - from <= MAX_JOURNAL_RECORD, CompatibilityError,
                  998);
            std::vector<std::uint8_t> stored(static_cast<std::size_t>(entry.sensorOffset[0] - from));
            Check(stored.empty() || dataStream.ReadAt(stored.data(), static_cast<std::uint32_t>(stored.size()),
                                                      static_cast<std::int64_t>(from)),
                  RecordsStreamCode(dataStream, k6120::FileErrorCode::Read), 998);
            Check(out.Write(stored.data(), static_cast<std::uint32_t>(stored.size())), k6120::FileErrorCode::Write, 998);
        }
        std::uint64_t sensorAt[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            // The offset is noted for an unflagged channel too. With one channel the second offset
            // then equals the start of the data, which keeps the length calculation by differences
            // valid.
            sensorAt[i] = bytes.size();
            const std::vector<std::uint8_t>& block = sensorBlocks[static_cast<std::size_t>(i)];
            Check(block.empty() || out.Write(block.data(), static_cast<std::uint32_t>(block.size())),
                  k6120::FileErrorCode::Write, 56);
        }
        const std::uint64_t dataAt = bytes.size();
        // Stands in for an array the record does not provide. Leaving that array out would shift
        // the arrays behind it and contradict the byte count in the header.
        const std::vector<double> zeros(static_cast<std::size_t>(std::max(n, 0)), 0.0);
        for (int a = 0; a < arrayCount; ++a) {
            const double* values = record.Values(a);
            Check(out.Write(values != nullptr ? values : zeros.data(), static_cast<std::uint32_t>(n) * 8),
                  k6120::FileErrorCode::Write, 1041);
        }
        out.Detach();
        Check(bytes.size() <= MAX_JOURNAL_RECORD, CompatibilityError, 1041);
        const auto size = static_cast<std::uint32_t>(bytes.size());
        if (isNew) {
            // Must come before the file size is taken: the new record has to start right behind
            // the last whole one, or the next load would stop at the remains and never reach it.
            CutTornTail();
            const std::int64_t end = dataStream.Size();
            Check(end >= 0, RecordsStreamCode(dataStream, k6120::FileErrorCode::Write), 992);
            Check(dataStream.WriteAt(bytes.data(), size, end), RecordsStreamCode(dataStream, k6120::FileErrorCode::Write), 992);
            Check(dataStream.Commit() == 0, k6120::FileErrorCode::Write, 992);
            // The offsets enter the entry only after the commit. Until then the data offset stays
            // 0, so a failed append leaves the direction unmeasured.
            entry.recordOffset = static_cast<std::uint64_t>(end);
            entry.sensorOffset[0] = entry.recordOffset + sensorAt[0];
            entry.sensorOffset[1] = entry.recordOffset + sensorAt[1];
            entry.dataOffset = entry.recordOffset + dataAt;
        } else {
            // Last layout check before anything is written: sensors and data must fall on the
            // offsets already indexed, so the new bytes have the old length up to the data.
            Check(entry.recordOffset + sensorAt[1] == entry.sensorOffset[1] && entry.recordOffset + dataAt == entry.dataOffset,
                  CompatibilityError, 969);
            const std::string journal = platform::WideToUtf8(JournalPath());
            // The order of the steps is what makes the rewrite recoverable: the journal is
            // complete before the record is touched, the record is committed, and then the journal
            // goes. Removing it before the commit could leave a half-written record with nothing
            // to restore it from.
            const std::error_code written = platform::ReplaceFileContents(journal, MakeJournal(entry.recordOffset, bytes), false);
            Check(!written, k6120::FileErrorCode::Write, 993);
            Check(dataStream.WriteAt(bytes.data(), size, static_cast<std::int64_t>(entry.recordOffset)),
                  RecordsStreamCode(dataStream, k6120::FileErrorCode::Write), 992);
            Check(dataStream.Commit() == 0, k6120::FileErrorCode::Write, 992);
            std::error_code removed;
            // A failed removal is ignored, because the journal at this point holds the same bytes
            // as the record and replaying it would change nothing.
            std::filesystem::remove(journal, removed);
        }
        entry.header = header;
    } catch (...) {
        // The handler covers the whole block, so a layout check that fails before any byte is
        // written also marks the entry as broken.
        entry.broken = true;
        throw;
    }
}

// Works in two modes. With isNew it reads from the current position, takes the direction from the
// header and fills in the offsets; this is the scan of LoadRecords, and only here is TornRecord
// thrown. Otherwise it seeks to the offsets of the entry and a short file is an ordinary error.
// The target must come sized and with the project's definition, because the record is checked
// against it.
void ZdmProject::ReadStoredRecord(k6120::Stream& in, std::uint32_t& direction, IRecord& target, RecordEntry& entry,
                                  bool isNew)
{
    Check(!entry.broken, CorruptedData, 1052);
    if (!isNew) {
        Check(direction == entry.header.reserved82, CompatibilityError, 1057);
        Check(in.SeekBegin(static_cast<std::int64_t>(entry.recordOffset)),
              RecordsStreamCode(in, k6120::FileErrorCode::Read), 1073);
    } else {
        entry.recordOffset = static_cast<std::uint64_t>(std::max<std::int64_t>(in.Position(), 0));
    }
    const std::int64_t fileSize = in.Size();
    const auto start = static_cast<std::int64_t>(entry.recordOffset);
    // Fewer bytes are left than a block header needs. A negative file size means it is unknown,
    // and the length checks are then skipped.
    if (isNew && fileSize >= 0 && fileSize - start < static_cast<std::int64_t>(k6120::BLOCK_HEADER_SIZE)) {
        throw TornRecord{};
    }
    k6120::BlockHeader header;
    header.Init();
    Check(header.Read(in), RecordsStreamCode(in, k6120::FileErrorCode::Eof), 1073);
    // Takes the count from the byte field when the 32-bit one is lower: 0 with a byte of 5 becomes
    // 5. The comparison is unsigned, so a count of 0xFFFFFFFF stays as it is.
    if (static_cast<std::uint32_t>(header.averages) < header.averagesShort) {
        header.averages = header.averagesShort;
    }
    if (isNew) {
        direction = header.reserved82;
    } else {
        Check(header.reserved82 == direction, CompatibilityError, 1077);
    }
    const int channels = target.ChannelCount();
    // Each channel of the target needs its sensor block in the file. The reverse is allowed: a
    // flagged channel the target lacks is read further down and discarded.
    for (int i = 0; i < channels; ++i) {
        Check(i < 2 && ChannelByte(header, i) != 0, CompatibilityError, 1084);
    }
    // Held in 64 bits so that the product with the array count and 8 below cannot overflow before
    // it is compared with the header.
    const std::int64_t n = target.ValueCount();
    Check(n == header.lineCount, CompatibilityError, 1088);
    Check(n * target.ArrayCount() * 8 == header.dataBytes, CompatibilityError, 1089);
    // The smallest size the record can have; a file ending before it holds a record cut short.
    std::int64_t least = k6120::BLOCK_HEADER_SIZE + static_cast<std::int64_t>(header.dataBytes);
    // A record with a definition and two sensors needs at least 131 bytes, the stored size of the
    // definition, 108 bytes and the data.
    if (header.settingsFollow != 0) {
        least += target.Definition().GetStoredSize();
    }
    for (int i = 0; i < 2; ++i) {
        least += ChannelByte(header, i) != 0 ? SENSOR_BLOCK_SIZE : 0;
    }
    if (fileSize >= 0 && fileSize - start < least) {
        if (isNew) {
            throw TornRecord{};
        }
        Fail(k6120::FileErrorCode::Eof, 1073);
    }
    entry.header = header;
    target.Header() = header;
    if (header.settingsFollow != 0) {
        // The definition is read into a copy and accepted only when its kind and value count
        // match, so the target's arrays keep fitting its definition.
        k6120::DataCellTypeParam definition = target.Definition();
        Check(definition.Read(in), RecordsStreamCode(in, k6120::FileErrorCode::Read), 1098);
        Check(definition.GetEffectiveKind() == target.Definition().GetEffectiveKind() &&
                  RecordValueCount(definition) == RecordValueCount(target.Definition()),
              CompatibilityError, 1099);
        target.Definition() = definition;
    }
    for (int i = 0; i < 2; ++i) {
        // Both positions are recorded, flagged or not, because WriteStoredRecord derives block
        // lengths from neighbouring offsets.
        if (isNew) {
            entry.sensorOffset[i] = static_cast<std::uint64_t>(std::max<std::int64_t>(in.Position(), 0));
        } else {
            Check(in.SeekBegin(static_cast<std::int64_t>(entry.sensorOffset[i])),
                  RecordsStreamCode(in, k6120::FileErrorCode::Read), 1115);
        }
        if (ChannelByte(header, i) != 0) {
            // The block is consumed even if the target has no such channel; otherwise the next
            // sensor or the data would be read from the wrong position.
            k6120::SensorSettings sensor;
            Check(sensor.Read(in), RecordsStreamCode(in, k6120::FileErrorCode::Read), 1115);
            if (i < channels) {
                target.Sensor(i) = sensor;
            }
        }
    }
    if (isNew) {
        entry.dataOffset = static_cast<std::uint64_t>(std::max<std::int64_t>(in.Position(), 0));
    } else {
        Check(in.SeekBegin(static_cast<std::int64_t>(entry.dataOffset)),
              RecordsStreamCode(in, k6120::FileErrorCode::Read), 1129);
    }
    // Repeats the length check with the real start of the data, since the blocks in front of it
    // may have been longer than the least size assumed above.
    if (fileSize >= 0 && static_cast<std::int64_t>(entry.dataOffset) + header.dataBytes > fileSize) {
        if (isNew) {
            throw TornRecord{};
        }
        Fail(k6120::FileErrorCode::Eof, 1129);
    }
    for (int a = 0; a < target.ArrayCount(); ++a) {
        double* values = target.MutableValues(a);
        const auto bytes = static_cast<std::uint32_t>(n * 8);
        if (values != nullptr) {
            Check(in.Read(values, bytes), RecordsStreamCode(in, k6120::FileErrorCode::Read), 1129);
        } else {
            // An array the target does not keep is skipped by its length, so that the stream still
            // ends up at the next array or, in a scan, at the next record.
            Check(in.SeekCurrent(bytes), RecordsStreamCode(in, k6120::FileErrorCode::Read), 1129);
        }
    }
    target.PrepareSignals(header.HasFlag103());
}

// ---- the journal of a rewrite ----

std::wstring ZdmProject::JournalPath() const { return DataFilePath() + L".pending"; }

// Needs the data stream open and must run before the scan, which would otherwise index a
// half-rewritten record. It can be repeated: the journal is removed only after the commit, so a
// kill during the replay just starts it again at the next opening.
void ZdmProject::FinishPendingRewrite()
{
    const std::wstring path = JournalPath();
    // The temporary file of a journal that was never committed holds nothing to finish.
    std::error_code ignored;
    std::filesystem::remove(platform::WideToUtf8(path) + ".tmp", ignored);
    if (!k6120::IsFile(path)) {
        return;
    }
    std::vector<std::uint8_t> journal;
    std::uint64_t offset = 0;
    std::span<const std::uint8_t> record;
    const bool read = utils::ReadWholeFile(path, journal, JOURNAL_HEAD + 4 + MAX_JOURNAL_RECORD);
    if (read && ParseJournal(journal, offset, record)) {
        const std::int64_t size = dataStream.Size();
        // The rewrite was of a stored record: it lies wholly inside the file.
        if (size >= 0 && offset + record.size() <= static_cast<std::uint64_t>(size)) {
            // A failure here throws and leaves the journal in place for the next attempt.
            Check(dataStream.WriteAt(record.data(), static_cast<std::uint32_t>(record.size()), static_cast<std::int64_t>(offset)),
                  RecordsStreamCode(dataStream, k6120::FileErrorCode::Write), 994);
            Check(dataStream.Commit() == 0, k6120::FileErrorCode::Write, 994);
            appLog.WriteFormatted(0, L"ZdmProject: the interrupted rewrite of the record at %lld of %ls was finished",
                                  static_cast<long long>(offset), DataFilePath());
        } else {
            appLog.WriteFormatted(0, L"ZdmProject: a rewrite journal for %ls points beyond the file; dropped", DataFilePath());
        }
    } else {
        appLog.WriteFormatted(0, L"ZdmProject: an incomplete rewrite journal of %ls was dropped", DataFilePath());
    }
    // Reached when the rewrite was finished as well as when the journal was incomplete or pointed
    // beyond the file.
    std::filesystem::remove(platform::WideToUtf8(path), ignored);
}

bool ZdmProject::DefinitionFromData()
{
    if (!HasData() || !k6120::IsFile(DataFilePath())) {
        return false;
    }
    // A separate read-only stream is used, so neither the project's data stream nor its index is
    // affected.
    k6120::StreamFile opened;
    if (!opened.OpenRead(DataFilePath())) {
        return false;
    }
    k6120::StreamFileReader file(opened);
    k6120::BlockHeader header;
    header.Init();
    k6120::DataCellTypeParam definition;
    // The operands run in file order: the definition is read only if the header says that one
    // follows.
    if (!header.Read(file) || header.settingsFollow == 0 || !definition.Read(file) ||
        !IsZdmKind(definition.GetEffectiveKind())) {
        return false;
    }
    // The definitions are reset only now that the stored one is accepted; each false return above
    // leaves them untouched.
    ResetDefinitions();
    measDefinition.content.settings.definition = definition;
    return true;
}

// ---- the store ----

void ZdmProject::LoadRecords()
{
    // Starts from a closed state, so the index, reference and shapes are built anew. Without a
    // data folder the stream stays closed, and EnsureRecordsLoaded comes back here on its next
    // call.
    CloseData();
    if (!HasData()) {
        return;
    }
    if (!dataStream.OpenCreate(DataFilePath())) {
        const int code = RecordsStreamCode(dataStream, k6120::FileErrorCode::FileDescriptor);
        dataStream.Close();
        Fail(code, 676);
    }
    if (dataStream.Position() != 0) {
        dataStream.Close();
        Fail(k6120::FileErrorCode::Eof, 677);
    }
    try {
        FinishPendingRewrite();
    } catch (const Exception&) {
        // Closing matters because EnsureRecordsLoaded takes an open stream as a sign that the
        // index is loaded.
        dataStream.Close();
        throw;
    }
    // Finishing a rewrite may have moved the file position, and the scan has to start at the first
    // record.
    Check(dataStream.SeekBegin(0), RecordsStreamCode(dataStream, k6120::FileErrorCode::Read), 677);
    const k6120::DataCellTypeParam& definition = measDefinition.content.settings.definition;
    const int n = RecordValueCount(definition);
    // One scratch record takes each scanned record in turn, as only its index entry and shape are
    // kept. The reference of a frequency-response project stays in memory, because SaveRecord
    // continues its averages.
    std::unique_ptr<Record> scratch;
    switch (definition.GetEffectiveKind()) {
    case k6120::DATA_TYPE_ORDERS:
    case k6120::DATA_TYPE_APS:
        scratch = std::make_unique<RecordOrda>(n);
        break;
    case k6120::DATA_TYPE_FRESP:
        scratch = std::make_unique<RecordFresp>(n);
        reference = std::make_unique<RecordFresp>(n);
        reference->definition = definition;
        break;
    default:
        dataStream.Close();
        Fail(k6120::FileErrorCode::InvalidItem, 693);
    }
    scratch->definition = definition;

    // The records are read a field at a time: through a window of the file in memory.
    k6120::StreamFileReader in(dataStream);
    const std::int64_t size = in.Size();
    bool first = true;
    for (;;) {
        const std::int64_t position = in.Position();
        if (position < 0 || position >= size) {
            break;
        }
        // In a frequency-response project the record at the start of the file is the reference.
        // Reading it first also makes its input spectrum available for the shapes of the records
        // behind it.
        IRecord& target = first && reference != nullptr ? static_cast<IRecord&>(*reference) : *scratch;
        RecordEntry entry;
        std::uint32_t direction = 0;
        bool torn = false;
        try {
            ReadStoredRecord(in, direction, target, entry, true);
        } catch (const TornRecord&) {
            torn = true;
        } catch (const Exception&) {
            // A tail of zeros (space the file system gave the file before the record reached it)
            // holds no record either; any other damage is reported.
            if (!TailIsZeros(position, size)) {
                throw;
            }
            torn = true;
        }
        if (torn) {
            appLog.WriteFormatted(1, L"ZdmProject: the last record of %ls (at %lld of %lld bytes) is cut short; left out",
                                  DataFilePath(), static_cast<long long>(position), static_cast<long long>(size));
            // Loading only remembers the position; the file is cut when the next new record is
            // appended.
            tornTail = position;
            // The torn record was being read into the reference and may have filled part of it, so
            // a fresh one replaces it.
            if (first && reference != nullptr) {
                reference = std::make_unique<RecordFresp>(n);
                reference->definition = definition;
            }
            break;
        }
        // The data folder is there (the file was opened in it).
        Check(SensorsMatchStored(target, sensors), CompatibilityError, 707);
        // If a direction occurs twice in the file, the later record replaces the earlier one in
        // the index, and its shape does the same.
        records[direction] = entry;
        ComputeShape(direction, target);
        first = false;
    }
}

void ZdmProject::EnsureRecordsLoaded()
{
    if (!dataStream.IsOpen()) {
        LoadRecords();
    }
}

bool ZdmProject::IsMeasured(std::uint32_t direction)
{
    EnsureRecordsLoaded();
    const auto it = records.find(direction);
    // An entry can exist without a stored record: SaveRecord creates it before writing, and a
    // failed append leaves its data offset at 0.
    return it != records.end() && it->second.dataOffset != 0;
}

void ZdmProject::ReadRecord(std::uint32_t direction, IRecord& target)
{
    EnsureRecordsLoaded();
    const auto it = records.find(direction);
    Check(it != records.end() && it->second.dataOffset != 0, k6120::FileErrorCode::NoData, 536);
    k6120::StreamFileReader in(dataStream);
    ReadStoredRecord(in, direction, target, it->second, false);
    // The sensors can be compared only after reading, so the target has already been overwritten
    // when this check fails.
    Check(SensorsMatch(target), CompatibilityError, 541);
}

void ZdmProject::SaveRecord(std::uint32_t direction, IRecord& record, const double* inputSpectrum,
                            const k6120::ChannelGroupSettings& channels)
{
    // The checks on status, sensors and definition come before any change, so a record refused by
    // them leaves the project as it was.
    Check(record.Header().status == 0, CorruptedData, 437);
    Check(SensorsMatch(record), CompatibilityError, 439);
    Check(record.Definition().IsSameDefinition(measDefinition.content.settings.definition), CompatibilityError, 440);

    modified = true;
    dataChanged = true;
    // The list takes over the record's sensors before the store is opened below, because
    // LoadRecords compares the stored records with it.
    sensors.clear();
    for (int i = 0; i < record.ChannelCount(); ++i) {
        sensors.push_back(record.Sensor(i));
    }
    WriteSettings();
    Check(record.Header().pointId == measDefinition.id, CompatibilityError, 452);

    if (!HasData()) {
        // Closes the stream first, so that EnsureRecordsLoaded really opens the data file in the
        // folder created here.
        CloseData();
        const int code = k6120::CreateDirRecursive(DataFolderPath());
        Check(code == 0, code, 457);
    }
    EnsureRecordsLoaded();

    if (reference != nullptr) {
        Check(inputSpectrum != nullptr, InvalidArgument, 467);
        // The reference direction holds the averaged input, so no measured record may be stored
        // under its number.
        Check(direction != settings.referenceDirection, InvalidArgument, 471);
        const auto m = static_cast<std::uint32_t>(reference->header.averages);
        // At the largest count no further average can be counted: the reference then stays as it
        // is, in memory and in the file.
        if (m != 0xFFFFFFFFu) {
            // The old count was saved in m beforehand, because this assignment overwrites it with
            // the count of the new record.
            reference->header = record.Header();
            reference->header.averages = static_cast<std::int32_t>(m + 1);
            for (int i = 0; i < reference->ChannelCount() && i < record.ChannelCount(); ++i) {
                reference->sensors[static_cast<std::size_t>(i)] = record.Sensor(i);
            }
            // The weight of the new record is 1/k, that of the old mean (k - 1)/k. Computed as a
            // double, so the addition cannot wrap.
            const double k = static_cast<double>(m) + 1.0;
            std::vector<double>& amplitude = reference->arrays[0];
            std::vector<double>& coherence = reference->arrays[2];
            const double* coherenceIn = record.ArrayCount() > 2 ? record.Values(2) : nullptr;
            for (std::size_t i = 0; i < amplitude.size(); ++i) {
                // Amplitudes are averaged as squares. With one earlier average of 1 and a new
                // value of 7, k is 2 and the result is sqrt((1 + 49) / 2) = 5, not the plain mean
                // of 4. The input spectrum must hold at least as many values as the reference
                // array.
                amplitude[i] = std::sqrt((amplitude[i] * amplitude[i] * (k - 1.0) + inputSpectrum[i] * inputSpectrum[i]) / k);
                if (coherenceIn != nullptr) {
                    // Coherence is averaged linearly: 0.8 and 0.6 with k = 2 give 0.7. Without a
                    // coherence array in the record the old values stay.
                    coherence[i] = ((k - 1.0) * coherence[i] + coherenceIn[i]) / k;
                }
            }
            RecordEntry& entry = records[settings.referenceDirection];
            // The reference has to lie at file offset 0, where LoadRecords looks for it. A first
            // reference is therefore accepted only if the file is empty or will be once a torn
            // record at 0 is cut off.
            const bool appendsAtStart = entry.dataOffset != 0 || tornTail == 0 || dataStream.Size() == 0;
            Check(entry.recordOffset == 0 && appendsAtStart, CompatibilityError, 496);
            // Written before the direction's own record, so that in an empty file the reference
            // gets the first place.
            WriteStoredRecord(settings.referenceDirection, *reference, entry);
        }
        ComputeShape(settings.referenceDirection, *reference);
    }

    // The index creates an empty entry for a new direction, which makes the write an append; a
    // known direction is rewritten in place.
    WriteStoredRecord(direction, record, records[direction]);
    ComputeShape(direction, record);

    pointDefinition.content.channels = channels;
    k6120::MeasSettings& measSettings = measDefinition.content.settings;
    measSettings.flags = 1;
    const int n = record.ValueCount();
    // The speed and up to three single values. The array values are filled in only for a record of
    // one line; with more lines no single value stands for the array, so they stay marked as
    // missing.
    std::array<double, 4> values = {record.Header().speed, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
    if (n == 1) {
        for (int a = 0; a < 3 && a < record.ArrayCount(); ++a) {
            if (const double* array = record.Values(a)) {
                values[static_cast<std::size_t>(a) + 1] = array[0];
            }
        }
    }
    measSettings.currentValues.Set(record.Header().timeStamp, values, record.Header().status);
    // The script is written last, after the records are committed, so it does not report values
    // whose record failed to be stored.
    WriteScript();
}

std::set<std::uint32_t> ZdmProject::MeasuredDirections() const
{
    // Works on the index as it stands and does not load it, so the result is empty before the
    // first load. A stored reference counts as a measured direction too.
    std::set<std::uint32_t> measured;
    for (const auto& [direction, entry] : records) {
        if (entry.dataOffset != 0) {
            measured.insert(direction);
        }
    }
    return measured;
}

const ZdmProject::ShapeTable& ZdmProject::GetShapes()
{
    // ComputeShape leaves a table entry even for a record without a shape, so an empty table means
    // that no record has been evaluated. The whole file is then read again, even if the stream is
    // open.
    if (shapes.empty()) {
        LoadRecords();
    }
    return shapes;
}

std::vector<ShapeComponent> ZdmProject::ShapesOf(std::uint32_t direction) const
{
    const auto it = shapes.find(direction);
    return it != shapes.end() ? it->second : std::vector<ShapeComponent>();
}

// ---- operating shapes ----

std::uint32_t ShapeLine(double frequency, double step)
{
    const double quotient = frequency / step;
    if (quotient > -1.0 && quotient < 4294967296.0) {
        return static_cast<std::uint32_t>(std::trunc(quotient));
    }
    return std::numeric_limits<std::uint32_t>::max();
}

void ZdmProject::ComputeShape(std::uint32_t direction, const IRecord& record)
{
    std::vector<ShapeComponent>& list = shapes[direction];
    // Cleared first, so each early return below leaves an empty list, meaning no shape, instead of
    // the values of an earlier record.
    list.clear();
    try {
        if (record.Header().status != 0) {
            return;
        }
        const k6120::DataCellTypeParam& definition = measDefinition.content.settings.definition;
        const int kind = definition.GetEffectiveKind();
        if (kind == k6120::DATA_TYPE_ORDERS || kind == k6120::DATA_TYPE_APS) {
            // Orders use the second value of each array, amplitude and phase the first, so the
            // record needs at least two values or one.
            const int index = kind == k6120::DATA_TYPE_ORDERS ? 1 : 0;
            if (record.ValueCount() < index + 1) {
                return;
            }
            const double* amplitudes = record.Values(0);
            const double* phases = record.Values(1);
            if (amplitudes == nullptr || phases == nullptr) {
                return;
            }
            const double amplitude = amplitudes[index];
            const double phase = phases[index];
            // The comparison also rejects NaN and positive infinity, not just the missing value.
            if (amplitude < MISSING_VALUE && phase < MISSING_VALUE) {
                // The stored phase is in degrees: 90 becomes about 1.571. The frequency of the
                // component is the speed from the header.
                list.push_back({amplitude, phase * std::numbers::pi / 180.0, record.Header().speed});
            }
        } else if (kind == k6120::DATA_TYPE_FRESP) {
            if (reference == nullptr) {
                return;
            }
            const double step = definition.GetAxisStep();
            const std::uint32_t line = ShapeLine(settings.animationFrequency, step);
            // ShapeLine's result for no line, 4294967295, is above any possible value count and
            // ends here as well. The line must exist in the reference too, since its amplitude is
            // read at the same index.
            if (line >= static_cast<std::uint32_t>(std::max(record.ValueCount(), 0)) ||
                line >= static_cast<std::uint32_t>(std::max(reference->ValueCount(), 0))) {
                return;
            }
            const double* real = record.Values(0);
            const double* imag = record.Values(1);
            if (real == nullptr || imag == nullptr) {
                return;
            }
            double re = real[line];
            double im = imag[line];
            // Written as a negation so that a NaN in either part is rejected too.
            if (!(re < MISSING_VALUE && im < MISSING_VALUE)) {
                return;
            }
            const bool pas = definition.block.fresp.frespResult == 3;
            // The stored value is a ratio to the input, so multiplying it by the averaged input
            // amplitude of the line gives the response itself. The reference direction and the
            // response setting 3 use their values as stored.
            if (direction != settings.referenceDirection && !pas) {
                const double input = reference->arrays[0][line];
                re *= input;
                im *= input;
            }
            list.push_back({std::sqrt(re * re + im * im), std::atan2(im, re), line * step});
        }
    } catch (...) {
        // A shape that cannot be computed is dropped without an error, so it does not make the
        // loading or saving of the record fail.
        list.clear();
    }
}

}  // namespace zdm
