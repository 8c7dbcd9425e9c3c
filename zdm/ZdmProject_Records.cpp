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
#include "zdm/ZdmProject.hpp"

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
#include <limits>
#include <numbers>

namespace zdm {

using k6120::FileErrorCode::CompatibilityError;
using k6120::FileErrorCode::CorruptedData;
using k6120::FileErrorCode::InvalidArgument;

namespace {

constexpr std::uint32_t SENSOR_BLOCK_SIZE = 54;
constexpr std::uint32_t RECORDS_MEASUREMENT_ID = 2;

// A record that cannot be whole because the file ends inside it: the last one, cut short.
struct TornRecord {};

int RecordsStreamCode(const k6120::Stream& stream, int fallback) { return stream.error != 0 ? stream.error : fallback; }

std::uint8_t& ChannelByte(k6120::BlockHeader& header, int channel)
{
    return channel == 0 ? header.channel1Follows : header.channel2Follows;
}

// The leading fields of the sensor's settings block: kind, ICP switch, effective sensitivity and
// angle, unit, DC channel. SensorSettings::Read reads it back.
bool WriteSensorBlock(k6120::Stream& stream, const k6120::SensorSettings& sensor)
{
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
    if (tornTail < 0) {
        return;
    }
    // Nothing may be appended behind the remains of the cut record.
    Check(dataStream.Resize(tornTail), RecordsStreamCode(dataStream, k6120::FileErrorCode::Write), 992);
    appLog.WriteFormatted(1, L"ZdmProject: the cut-off record at %lld was removed from the data file",
                          static_cast<long long>(tornTail));
    tornTail = -1;
}

bool ZdmProject::TailIsZeros(std::int64_t from, std::int64_t size)
{
    std::vector<std::uint8_t> bytes(65536);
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

void ZdmProject::WriteStoredRecord(std::uint32_t direction, const IRecord& record, RecordEntry& entry)
{
    Check(!entry.broken, CorruptedData, 936);
    const bool isNew = entry.dataOffset == 0;
    if (!isNew) {
        Check(direction == entry.header.reserved82, CompatibilityError, 941);
    }
    try {
        k6120::BlockHeader header = record.Header();
        header.reserved82 = direction;
        const int n = record.ValueCount();
        const int arrayCount = record.ArrayCount();
        const int channels = record.ChannelCount();
        Check(n == header.lineCount, CompatibilityError, 955);
        Check(n == RecordValueCount(record.Definition()), CompatibilityError, 956);
        header.dataBytes = n * arrayCount * 8;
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
                const std::uint64_t end = i == 0 ? entry.sensorOffset[1] : entry.dataOffset;
                Check(end - entry.sensorOffset[i] == sensorBlocks[static_cast<std::size_t>(i)].size(),
                      CompatibilityError, 969);
            }
        }
        entry.header = header;
        if (isNew) {
            CutTornTail();
            Check(dataStream.SeekEnd(0), RecordsStreamCode(dataStream, k6120::FileErrorCode::Write), 992);
            entry.recordOffset = static_cast<std::uint64_t>(dataStream.Position());
        } else {
            Check(dataStream.SeekBegin(static_cast<std::int64_t>(entry.recordOffset)),
                  RecordsStreamCode(dataStream, k6120::FileErrorCode::Write), 992);
        }
        const auto averages = static_cast<std::uint32_t>(header.averages);
        header.averagesShort = static_cast<std::uint8_t>(std::min<std::uint32_t>(averages, 255));
        entry.header.averagesShort = header.averagesShort;
        Check(header.Write(dataStream), RecordsStreamCode(dataStream, k6120::FileErrorCode::Write), 992);
        if (isNew) {
            k6120::DataCellTypeParam definition = record.Definition();
            Check(definition.Write(dataStream), RecordsStreamCode(dataStream, k6120::FileErrorCode::Write), 998);
        }
        for (int i = 0; i < 2; ++i) {
            if (isNew) {
                entry.sensorOffset[i] = static_cast<std::uint64_t>(dataStream.Position());
            } else {
                Check(dataStream.SeekBegin(static_cast<std::int64_t>(entry.sensorOffset[i])),
                      RecordsStreamCode(dataStream, k6120::FileErrorCode::Write), 56);
            }
            const std::vector<std::uint8_t>& block = sensorBlocks[static_cast<std::size_t>(i)];
            if (!block.empty()) {
                Check(dataStream.Write(block.data(), static_cast<std::uint32_t>(block.size())),
                      RecordsStreamCode(dataStream, k6120::FileErrorCode::Write), 56);
            }
        }
        if (isNew) {
            entry.dataOffset = static_cast<std::uint64_t>(dataStream.Position());
        } else {
            Check(dataStream.SeekBegin(static_cast<std::int64_t>(entry.dataOffset)),
                  RecordsStreamCode(dataStream, k6120::FileErrorCode::Write), 1041);
        }
        const std::vector<double> zeros(static_cast<std::size_t>(std::max(n, 0)), 0.0);
        for (int a = 0; a < arrayCount; ++a) {
            const double* values = record.Values(a);
            Check(dataStream.Write(values != nullptr ? values : zeros.data(), static_cast<std::uint32_t>(n) * 8),
                  RecordsStreamCode(dataStream, k6120::FileErrorCode::Write), 1041);
        }
    } catch (...) {
        entry.broken = true;
        throw;
    }
}

void ZdmProject::ReadStoredRecord(std::uint32_t& direction, IRecord& target, RecordEntry& entry, bool isNew)
{
    Check(!entry.broken, CorruptedData, 1052);
    if (!isNew) {
        Check(direction == entry.header.reserved82, CompatibilityError, 1057);
        Check(dataStream.SeekBegin(static_cast<std::int64_t>(entry.recordOffset)),
              RecordsStreamCode(dataStream, k6120::FileErrorCode::Read), 1073);
    } else {
        entry.recordOffset = static_cast<std::uint64_t>(std::max<std::int64_t>(dataStream.Position(), 0));
    }
    const std::int64_t fileSize = dataStream.Size();
    const auto start = static_cast<std::int64_t>(entry.recordOffset);
    if (isNew && fileSize >= 0 && fileSize - start < static_cast<std::int64_t>(k6120::BLOCK_HEADER_SIZE)) {
        throw TornRecord{};
    }
    k6120::BlockHeader header;
    header.Init();
    Check(header.Read(dataStream), RecordsStreamCode(dataStream, k6120::FileErrorCode::Eof), 1073);
    if (static_cast<std::uint32_t>(header.averages) < header.averagesShort) {
        header.averages = header.averagesShort;
    }
    if (isNew) {
        direction = header.reserved82;
    } else {
        Check(header.reserved82 == direction, CompatibilityError, 1077);
    }
    const int channels = target.ChannelCount();
    for (int i = 0; i < channels; ++i) {
        Check(i < 2 && ChannelByte(header, i) != 0, CompatibilityError, 1084);
    }
    const std::int64_t n = target.ValueCount();
    Check(n == header.lineCount, CompatibilityError, 1088);
    Check(n * target.ArrayCount() * 8 == header.dataBytes, CompatibilityError, 1089);
    // The smallest size the record can have; a file ending before it holds a record cut short.
    std::int64_t least = k6120::BLOCK_HEADER_SIZE + static_cast<std::int64_t>(header.dataBytes);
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
        k6120::DataCellTypeParam definition = target.Definition();
        Check(definition.Read(dataStream), RecordsStreamCode(dataStream, k6120::FileErrorCode::Read), 1098);
        Check(definition.GetEffectiveKind() == target.Definition().GetEffectiveKind() &&
                  RecordValueCount(definition) == RecordValueCount(target.Definition()),
              CompatibilityError, 1099);
        target.Definition() = definition;
    }
    for (int i = 0; i < 2; ++i) {
        if (isNew) {
            entry.sensorOffset[i] = static_cast<std::uint64_t>(std::max<std::int64_t>(dataStream.Position(), 0));
        } else {
            Check(dataStream.SeekBegin(static_cast<std::int64_t>(entry.sensorOffset[i])),
                  RecordsStreamCode(dataStream, k6120::FileErrorCode::Read), 1115);
        }
        if (ChannelByte(header, i) != 0) {
            k6120::SensorSettings sensor;
            Check(sensor.Read(dataStream), RecordsStreamCode(dataStream, k6120::FileErrorCode::Read), 1115);
            if (i < channels) {
                target.Sensor(i) = sensor;
            }
        }
    }
    if (isNew) {
        entry.dataOffset = static_cast<std::uint64_t>(std::max<std::int64_t>(dataStream.Position(), 0));
    } else {
        Check(dataStream.SeekBegin(static_cast<std::int64_t>(entry.dataOffset)),
              RecordsStreamCode(dataStream, k6120::FileErrorCode::Read), 1129);
    }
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
            Check(dataStream.Read(values, bytes), RecordsStreamCode(dataStream, k6120::FileErrorCode::Read), 1129);
        } else {
            Check(dataStream.SeekCurrent(bytes), RecordsStreamCode(dataStream, k6120::FileErrorCode::Read), 1129);
        }
    }
    target.PrepareSignals(header.HasFlag103());
}

// ---- the store ----

void ZdmProject::LoadRecords()
{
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
    const k6120::DataCellTypeParam& definition = measDefinition.content.settings.definition;
    const int n = RecordValueCount(definition);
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

    const std::int64_t size = dataStream.Size();
    bool first = true;
    for (;;) {
        const std::int64_t position = dataStream.Position();
        if (position < 0 || position >= size) {
            break;
        }
        IRecord& target = first && reference != nullptr ? static_cast<IRecord&>(*reference) : *scratch;
        RecordEntry entry;
        std::uint32_t direction = 0;
        bool torn = false;
        try {
            ReadStoredRecord(direction, target, entry, true);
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
            tornTail = position;
            if (first && reference != nullptr) {
                reference = std::make_unique<RecordFresp>(n);
                reference->definition = definition;
            }
            break;
        }
        Check(SensorsMatch(target), CompatibilityError, 707);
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
    return it != records.end() && it->second.dataOffset != 0;
}

void ZdmProject::ReadRecord(std::uint32_t direction, IRecord& target)
{
    EnsureRecordsLoaded();
    const auto it = records.find(direction);
    Check(it != records.end() && it->second.dataOffset != 0, k6120::FileErrorCode::NoData, 536);
    ReadStoredRecord(direction, target, it->second, false);
    Check(SensorsMatch(target), CompatibilityError, 541);
}

void ZdmProject::SaveRecord(std::uint32_t direction, IRecord& record, const double* inputSpectrum,
                            const k6120::ChannelGroupSettings& channels)
{
    Check(record.Header().status == 0, CorruptedData, 437);
    Check(SensorsMatch(record), CompatibilityError, 439);
    Check(record.Definition().IsSameDefinition(measDefinition.content.settings.definition), CompatibilityError, 440);

    modified = true;
    dataChanged = true;
    sensors.clear();
    for (int i = 0; i < record.ChannelCount(); ++i) {
        sensors.push_back(record.Sensor(i));
    }
    WriteSettings();
    Check(record.Header().pointId == measDefinition.id, CompatibilityError, 452);

    if (!HasData()) {
        CloseData();
        const int code = k6120::CreateDirRecursive(DataFolderPath());
        Check(code == 0, code, 457);
    }
    EnsureRecordsLoaded();

    if (reference != nullptr) {
        Check(inputSpectrum != nullptr, InvalidArgument, 467);
        Check(direction != settings.referenceDirection, InvalidArgument, 471);
        const auto m = static_cast<std::uint32_t>(reference->header.averages);
        if (m != 0xFFFFFFFFu) {
            reference->header = record.Header();
            reference->header.averages = static_cast<std::int32_t>(m + 1);
            for (int i = 0; i < reference->ChannelCount() && i < record.ChannelCount(); ++i) {
                reference->sensors[static_cast<std::size_t>(i)] = record.Sensor(i);
            }
            const double k = static_cast<double>(m) + 1.0;
            std::vector<double>& amplitude = reference->arrays[0];
            std::vector<double>& coherence = reference->arrays[2];
            const double* coherenceIn = record.ArrayCount() > 2 ? record.Values(2) : nullptr;
            for (std::size_t i = 0; i < amplitude.size(); ++i) {
                amplitude[i] = std::sqrt((amplitude[i] * amplitude[i] * (k - 1.0) + inputSpectrum[i] * inputSpectrum[i]) / k);
                if (coherenceIn != nullptr) {
                    coherence[i] = ((k - 1.0) * coherence[i] + coherenceIn[i]) / k;
                }
            }
            RecordEntry& entry = records[settings.referenceDirection];
            const bool appendsAtStart = entry.dataOffset != 0 || tornTail == 0 || dataStream.Size() == 0;
            Check(entry.recordOffset == 0 && appendsAtStart, CompatibilityError, 496);
            WriteStoredRecord(settings.referenceDirection, *reference, entry);
        }
        ComputeShape(settings.referenceDirection, *reference);
    }

    WriteStoredRecord(direction, record, records[direction]);
    ComputeShape(direction, record);

    pointDefinition.content.channels = channels;
    k6120::MeasSettings& measSettings = measDefinition.content.settings;
    measSettings.flags = 1;
    const int n = record.ValueCount();
    std::array<double, 4> values = {record.Header().speed, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
    if (n == 1) {
        for (int a = 0; a < 3 && a < record.ArrayCount(); ++a) {
            if (const double* array = record.Values(a)) {
                values[static_cast<std::size_t>(a) + 1] = array[0];
            }
        }
    }
    measSettings.currentValues.Set(record.Header().timeStamp, values, record.Header().status);
    WriteScript();
}

std::set<std::uint32_t> ZdmProject::MeasuredDirections() const
{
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
    list.clear();
    try {
        if (record.Header().status != 0) {
            return;
        }
        const k6120::DataCellTypeParam& definition = measDefinition.content.settings.definition;
        const int kind = definition.GetEffectiveKind();
        if (kind == k6120::DATA_TYPE_ORDERS || kind == k6120::DATA_TYPE_APS) {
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
            if (amplitude < MISSING_VALUE && phase < MISSING_VALUE) {
                list.push_back({amplitude, phase * std::numbers::pi / 180.0, record.Header().speed});
            }
        } else if (kind == k6120::DATA_TYPE_FRESP) {
            if (reference == nullptr) {
                return;
            }
            const double step = definition.GetAxisStep();
            const std::uint32_t line = ShapeLine(settings.animationFrequency, step);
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
            if (!(re < MISSING_VALUE && im < MISSING_VALUE)) {
                return;
            }
            const bool pas = definition.block.fresp.frespResult == 3;
            if (direction != settings.referenceDirection && !pas) {
                const double input = reference->arrays[0][line];
                re *= input;
                im *= input;
            }
            list.push_back({std::sqrt(re * re + im * im), std::atan2(im, re), line * step});
        }
    } catch (...) {
        list.clear();
    }
}

}  // namespace zdm
