/*
 * Converts a record stored as one file in format version 2, 3 or 4 into a folder holding a header,
 * a data and a preview file. Run builds the folder under a temporary name, lets ConvertHeader fill
 * m_header and then ConvertData copy the blocks, and finally swaps the result in for the source.
 * m_header has to be complete before ConvertData, since block size, channel layout and scales all
 * come from it. The sample blocks are copied unchanged; only the preview, one row of floats for
 * each block, is calculated.
 */
#include "jobs/RecConverter.hpp"

#include "jobs/CopySwap.hpp"
#include "platform/Clock.hpp"
#include "projects/ScriptConverter.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/SampleEncoder.hpp"
#include "storage/Stream.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace k6120;

namespace {

constexpr std::uint32_t STATUS_SIZE = k6120::RecordFormat::TRAILER_MARK_SIZE;
constexpr std::uint32_t SENSOR_ENTRY = 21;
constexpr double MAX_PULSES = PulseSpeedMeter::MAX_AVERAGED_PULSES;

// Copies the bytes because the old header packs its fields without alignment, for example a float
// at offset 97. There is no bounds check here: ReadOldHeader compares the size first.
template <class T>
T ConverterAt(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

bool IsFlag(std::uint8_t value) { return value <= 1; }

// Reads a signed 24-bit number, lowest byte first. The bytes FF FF FF give 0xFFFFFF - 0x1000000 =
// -1, and 00 00 80 give -8388608, the lowest code.
std::int32_t Code24(const std::uint8_t* p)
{
    const std::int32_t v = p[0] | p[1] << 8 | p[2] << 16;
    return (v & 0x800000) != 0 ? v - 0x1000000 : v;
}

// Divides by a scale that may be 0 in an old or edited header: such a scale counts as 1.
double Divisor(float scale, const wchar_t* what, std::uint32_t channel)
{
    if (scale == 0.0f || !std::isfinite(scale)) {
        appLog.WriteFormatted(0, L"RecConverter: %s of channel %u is %g, taken as 1", std::wstring(what), channel + 1,
                              static_cast<double>(scale));
        return 1.0;
    }
    return scale;
}

}  // namespace

RecConverter::RecConverter(std::wstring folder, std::wstring name, ILongProcessListener* listener)
    : LongProcess(listener), m_folder(std::move(folder)), m_name(std::move(name))
{
}

RecConverter::~RecConverter() = default;

// A size of 0 marks a version that cannot be converted; Run and ReadOldHeader both rely on it. The
// sizes must cover the offsets that ReadOldHeader reads: 166 bytes, and 174 from version 3 on.
std::uint32_t RecConverter::HeaderSizeOf(std::uint32_t version)
{
    switch (version) {
    case 2:
        return V2_HEADER_SIZE;
    case 3:
        return V3_HEADER_SIZE;
    case 4:
        return V4_HEADER_SIZE;
    default:
        return 0;
    }
}

// The fields lie packed behind the version: the four 21-byte sensor entries start at 13 and end at
// 13 + 4 * 21 = 97, where the sensitivities begin. On false the values may be partly filled and
// must not be used.
bool RecConverter::ReadOldHeader(std::span<const std::uint8_t> bytes, std::uint32_t version, OldRecordHeaderValues& values)
{
    const std::uint32_t size = HeaderSizeOf(version);
    if (size == 0 || bytes.size() < size) {
        return false;
    }
    values = OldRecordHeaderValues{};
    values.firstField = ConverterAt<std::uint32_t>(bytes, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        values.acOn[i] = bytes[8 + i];
    }
    values.tachoOn = bytes[12];
    std::array<float, 4> sensitivities{};
    for (std::size_t i = 0; i < 4; ++i) {
        sensitivities[i] = ConverterAt<float>(bytes, 97 + 4 * i);
        values.channelValues[i] = ConverterAt<float>(bytes, 113 + 4 * i);
    }
    values.factorA = ConverterAt<float>(bytes, 129);
    values.factorB = ConverterAt<float>(bytes, 133);
    const float threshold = ConverterAt<float>(bytes, 137);
    const float pulses = ConverterAt<float>(bytes, 141);
    const float slowest = ConverterAt<float>(bytes, 145);
    values.pretrig = ConverterAt<float>(bytes, 149);
    values.startMode = ConverterAt<std::int32_t>(bytes, 153);
    values.level = ConverterAt<float>(bytes, 157);
    values.trigChannel = bytes[161];
    values.length = ConverterAt<float>(bytes, 162);
    if (version >= 3) {
        values.startTime = ConverterAt<std::uint64_t>(bytes, 166);
    }

    // Every field that sizes or scales what is built from the data is checked before it is used.
    const auto finite = [](float x) { return std::isfinite(x); };
    // The two range tests on pulses and slowest speed also reject NaN, since a comparison with NaN
    // is false. Infinity fails the upper limit for pulses but needs its own test for the slowest
    // speed.
    if (!std::all_of(values.acOn.begin(), values.acOn.end(), IsFlag) || !IsFlag(values.tachoOn) ||
        !std::all_of(sensitivities.begin(), sensitivities.end(), finite) ||
        !std::all_of(values.channelValues.begin(), values.channelValues.end(), finite) || !finite(values.factorA) ||
        !finite(values.factorB) || !finite(threshold) || !(pulses > 0.0f && pulses <= MAX_PULSES) ||
        !(slowest > 0.0f && std::isfinite(slowest)) || !finite(values.pretrig) || !finite(values.level) ||
        !finite(values.length) || values.startMode < 0 || values.startMode > 2 || values.trigChannel > 3) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        values.sensors[i] = SensorFromOldEntry(bytes.subspan(13 + SENSOR_ENTRY * i).first<SENSOR_ENTRY>(), sensitivities[i]);
    }
    values.tacho = TachoSettings::Default();
    values.tacho.trigTh = threshold;
    values.tacho.ppr = pulses;
    values.tacho.minSpeedHz = slowest;
    return true;
}

int RecConverter::Run()
{
    const std::wstring source = JoinPath(m_folder, m_name);
    m_temporary = MakeUniqueName(m_folder, SetSuffix(m_name, L"_tmp"));
    m_backup.clear();
    if (CreateDirRecursive(m_temporary) != FileErrorCode::NoError) {
        return FailedStep(FileErrorCode::DirNotCreated, "create temporary folder", m_temporary);
    }
    // The marker goes in before any content and comes out only after all files are closed, so a
    // folder that still bears it holds an unfinished conversion.
    if (TryCreateFile(m_temporary, UNFINISHED_MARKER) != FileErrorCode::NoError) {
        return FailedStep(FileErrorCode::DirNotCreated, "create marker", JoinPath(m_temporary, UNFINISHED_MARKER));
    }
    if (m_listener != nullptr) {
        ResetListener(FileSize(source));
        m_listener->OnProgress();
    }

    bool converted = false;
    {
        StreamFile input;
        StreamFile data;
        StreamFile preview;
        std::uint32_t version = 0;
        if (input.OpenRead(source)) {
            if (!input.Read(&version, 4)) {
                version = 0;
            }
            // Back to the start, because the header offsets count from the version field, which
            // ConvertHeader reads again as part of the header.
            input.SeekBegin(0);
        }
        if (HeaderSizeOf(version) == 0) {
            appLog.WriteFormatted(0, L"RecConverter: %s has version %u, not converted", source, version);
        } else if (ConvertHeader(input, JoinPath(m_temporary, L"header"), version) &&
                   data.OpenWrite(JoinPath(m_temporary, L"data")) &&
                   preview.OpenWrite(JoinPath(m_temporary, L"preview"))) {
            converted = ConvertData(input, data, preview);
        }
        // Close stands first so that it runs even after a failure, and an error on closing makes
        // the conversion fail as well.
        converted = data.Close() && converted;
        converted = preview.Close() && converted;
        input.Close();
    }
    // Cancel has to be tested before the result: ConvertData also returns true when it stops on a
    // cancel, and the partial folder would otherwise be swapped in.
    if (IsCancelRequested()) {
        DeleteDir(m_temporary, nullptr);
        return StopOnCancel();
    }
    if (!converted) {
        return FailedStep(FileErrorCode::Conversion, "convert", source);
    }
    if (DeleteFileInDir(m_temporary, UNFINISHED_MARKER) != FileErrorCode::NoError) {
        return FailedStep(FileErrorCode::Conversion, "remove marker", JoinPath(m_temporary, UNFINISHED_MARKER));
    }
    const char* step = nullptr;
    FsError failure;
    // The source is not replaced until this point, when the new folder is complete and without its
    // marker. A code other than 0 comes with the name of the step that failed.
    if (const int code = SwapConverted(m_folder, m_name, m_temporary, m_backup, failure, step); code != 0) {
        m_failure = failure;
        return FailedStep(code, step, source);
    }
    return FileErrorCode::NoError;
}

// Leaves the source where the search for the first block begins: right behind the header for
// versions 3 and 4, at V2_DATA_SEARCH for version 2.
bool RecConverter::ConvertHeader(StreamFile& source, const std::wstring& headerPath, std::uint32_t version)
{
    StreamFile header;
    if (!header.OpenWrite(headerPath)) {
        return false;
    }
    // The header is put together in memory and written in one piece: its writer hands over
    // each field on its own, a system call each on a file.
    std::vector<std::uint8_t> bytes;
    StreamMem memory;
    memory.AttachVector(&bytes);
    const std::int32_t newVersion = RECORD_HEADER_VERSION;
    if (!memory.Write(&newVersion, 4)) {
        return false;
    }
    platform::FileTime written;
    Tools::GetFileLocalTime(JoinPath(m_folder, m_name), written);
    const std::uint32_t size = HeaderSizeOf(version);
    std::vector<std::uint8_t> old(size);
    OldRecordHeaderValues values;
    if (!source.Read(old.data(), size)) {
        appLog.WriteFormatted(0, L"RecConverter: %s: header cut", m_name);
        return false;
    }
    if (!ReadOldHeader(old, version, values)) {
        appLog.WriteFormatted(0, L"RecConverter: %s: header values out of range", m_name);
        return false;
    }
    m_header = ConvertOldRecordHeader(values, static_cast<int>(version) - 1);
    // ReadOldHeader finds a start time only from version 3 on, so a version 2 record takes the
    // time of its file instead.
    if (version == 2) {
        m_header.info.startTime = written.ticks;
        if (!source.SeekBegin(V2_DATA_SEARCH)) {
            return false;
        }
    }
    if (!m_header.Write(memory) || !header.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())) ||
        !header.Close()) {
        return false;
    }
    if (m_listener != nullptr) {
        m_listener->AddDone(version == 2 ? V2_DATA_SEARCH : size);
    }
    return true;
}

// Tries each byte offset until a status mark fits, and leaves the source at that mark, so that
// ConvertData can read whole blocks from there on.
bool RecConverter::FindFirstBlock(StreamFile& source, std::uint64_t blockSize)
{
    const std::uint64_t window = 3 * blockSize;
    const std::int64_t size = source.Size();
    std::vector<std::uint8_t> bytes;
    for (;;) {
        const std::int64_t position = source.Position();
        if (position < 0 || position >= size) {
            return false;
        }
        const std::uint64_t count = std::min<std::uint64_t>(window, static_cast<std::uint64_t>(size - position));
        if (count < STATUS_SIZE) {
            return false;
        }
        bytes.resize(count);
        if (!source.Read(bytes.data(), static_cast<std::uint32_t>(count))) {
            return false;
        }
        for (std::uint64_t offset = 0; offset + STATUS_SIZE <= count; ++offset) {
            if (IsValidBlockTrailer(std::span<const std::uint8_t>(bytes).subspan(offset, STATUS_SIZE))) {
                return source.SeekBegin(position + static_cast<std::int64_t>(offset));
            }
        }
        // A short window has reached the end of the file. If a full window ends exactly there, the
        // next round has only STATUS_SIZE - 1 bytes left and stops at the size test above.
        if (count < window) {
            return false;
        }
        // The next window overlaps the last status's length, so a status across the edge is seen.
        if (!source.SeekBegin(position + static_cast<std::int64_t>(count - (STATUS_SIZE - 1)))) {
            return false;
        }
    }
}

// Works out the factors once for the whole record, which spares a division per sample and logs an
// unusable scale once instead of at each block. Channels that are off keep 0 and 1 and are not
// passed to Divisor.
void RecConverter::PrepareScales()
{
    const k6120::RecordInfo& info = m_header.info;
    for (std::uint32_t c = 0; c < 4; ++c) {
        m_acScale[c] = 0.0;
        m_dcScale[c] = 1.0;
        if (k6120::RecordFormat::IsChannelOn(info, c)) {
            // 8388608 is 2 to the power of 23, the size of the lowest 24-bit code. With a factor
            // of 1 and a sensitivity of 0.1, code 4194304 is half of full scale and gives 5 times
            // RECORD_FULL_SCALE.
            m_acScale[c] = info.channelFactors[c] * RECORD_FULL_SCALE / 8388608.0 /
                           Divisor(info.sensors[c].sensitivity, L"sensitivity", c);
        }
        if (k6120::RecordFormat::IsDcChannelOn(info, c)) {
            m_dcScale[c] = Divisor(info.dcChannels[c].sensitivity, L"DC scale", c);
        }
    }
}

// Widens the low and high values in m_preview, which the caller must have reset for this block.
// Samples are interleaved by channel: with two channels on, sample 2 of the second starts at byte
// 2 * 2 * 3 + 3 = 15 of its group.
void RecConverter::ScanGroups(const std::uint8_t* group, const std::vector<std::uint32_t>& on, std::size_t acAt, bool tacho)
{
    const k6120::RecordInfo& info = m_header.info;
    const std::size_t channels = on.size();
    const std::uint64_t frameSize = k6120::RecordFormat::GetFrameSize(info);
    for (std::uint32_t g = 0; g < info.groupsPerBlock; ++g, group += frameSize) {
        const std::uint8_t trigger = group[frameSize - 1];
        for (std::uint32_t s = 0; s < k6120::RecordFormat::SAMPLES_PER_GROUP; ++s) {
            const std::uint8_t* sample = group + static_cast<std::size_t>(s) * channels * k6120::RecordFormat::BYTES_PER_SAMPLE;
            for (std::size_t i = 0; i < channels; ++i) {
                const float value = static_cast<float>(Code24(sample + 3 * i) * m_acScale[on[i]]);
                float& low = m_preview[acAt + 2 * i];
                float& high = m_preview[acAt + 2 * i + 1];
                low = std::min(low, value);
                high = std::max(high, value);
            }
            if (tacho) {
                // Bit s of the group's last byte is the tacho level at sample s. The meter has to
                // see each sample in order, and it keeps its state from block to block.
                m_speed.Next(((trigger >> s) & 1) != 0);
            }
        }
    }
}

bool RecConverter::ConvertData(StreamFile& source, StreamFile& data, StreamFile& preview)
{
    const k6120::RecordInfo& info = m_header.info;
    const std::uint64_t blockSize = k6120::RecordFormat::GetBlockSize(info);
    const std::uint32_t channels = k6120::RecordFormat::GetChannelCount(info);
    const bool tacho = k6120::RecordFormat::GetTachoCount(info) != 0;
    // The files stay empty in this case, yet the conversion counts as done and Run swaps in the
    // header with them.
    if (!FindFirstBlock(source, blockSize)) {
        // No block at all: an empty record.
        return true;
    }
    PrepareScales();
    if (tacho) {
        m_speed.Setup(info.format.sampleRate, info.tacho.ppr, info.tacho.minSpeedHz, 8, 10);
    }
    m_block.resize(blockSize);
    m_preview.assign(k6120::RecordFormat::GetPreviewFloatCount(info), 0.0f);
    std::vector<std::uint32_t> on;
    for (std::uint32_t c = 0; c < 4; ++c) {
        if (k6120::RecordFormat::IsChannelOn(info, c)) {
            on.push_back(c);
        }
    }
    // A preview row holds the speed if there is a tacho, then the DC values, then a low and high
    // pair per AC channel. With tacho, one DC and two AC channels, the DC value is at 1 and the
    // pairs at 2 and 4, six floats in all.
    const std::size_t dcAt = tacho ? 1 : 0;
    const std::size_t acAt = dcAt + k6120::RecordFormat::GetDcChannelCount(info);
    while (!IsCancelRequested()) {
        if (!source.Read(m_block.data(), static_cast<std::uint32_t>(blockSize))) {
            break;  // the end, or a block cut short: what is whole is converted
        }
        const std::span<const std::uint8_t> block(m_block);
        if (!IsValidBlockTrailer(block.first(STATUS_SIZE))) {
            appLog.WriteFormatted(0, L"RecConverter: %s: block without status at %lld, the rest not converted", m_name,
                                  static_cast<long long>(source.Position() - static_cast<std::int64_t>(blockSize)));
            break;
        }
        std::size_t dc = dcAt;
        for (std::uint32_t c = 0; c < 4; ++c) {
            if (k6120::RecordFormat::IsDcChannelOn(info, c)) {
                // DC readings are 16 bits with the high byte first, unlike the samples. Their
                // place in the block follows the channel number, 7 and 8 for the first and 13 and
                // 14 for the fourth, while the preview packs only the channels that are on.
                const double raw = static_cast<double>(block[7 + 2 * c] << 8 | block[8 + 2 * c]);
                m_preview[dc++] = static_cast<float>((raw * DC_COUNT - info.dcChannels[c].offset) / m_dcScale[c]);
            }
        }
        for (std::size_t i = 0; i < channels; ++i) {
            // The extremes start reversed, so the first sample of the block replaces both.
            m_preview[acAt + 2 * i] = std::numeric_limits<float>::max();
            m_preview[acAt + 2 * i + 1] = -std::numeric_limits<float>::max();
        }
        ScanGroups(m_block.data() + STATUS_SIZE, on, acAt, tacho);
        // The speed is read only after ScanGroups has fed the meter this block's tacho bits.
        if (tacho) {
            m_preview[0] = static_cast<float>(m_speed.GetSpeed());
        }
        // A failed write fails the whole conversion, whereas a cut or unmarked block above only
        // ends it and keeps the blocks already written.
        if (!data.Write(m_block.data(), static_cast<std::uint32_t>(blockSize)) ||
            !preview.Write(m_preview.data(), static_cast<std::uint32_t>(m_preview.size() * sizeof(float)))) {
            return false;
        }
        if (m_listener != nullptr) {
            m_listener->AddDone(blockSize);
        }
    }
    return true;
}
