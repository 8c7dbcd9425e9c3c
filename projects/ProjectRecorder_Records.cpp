/*
 * Reads, writes and compares the header and tail blocks, computes a record's sizes and times, and
 * builds and recognises data blocks and preview frames. Nested blocks are stored by their own Read
 * and Write, and the length written ahead of each block comes from GetBlockSize or STORED_SIZE, so
 * a change to the stored fields has to be made in the size, Write and Read together. The
 * RecordFormat functions take everything from RecordInfo, and BuildRecordBlock uses them to size
 * and fill its output.
 */
#include "projects/ProjectRecorder.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/FileTimes.hpp"
#include "storage/SampleEncoder.hpp"
#include "storage/StreamChunk.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

// The record header's blocks, the tail block and the sizes derived from a record's info.
namespace k6120 {

RecordInfo::RecordInfo()
{
    startTime = GetLocalFileTime().ticks;
    sensors.fill(SensorSettings::Default());
    dcChannels.fill(DcSensorSettings::Default());
    tacho = TachoSettings::Default();
}

std::uint32_t RecordInfo::GetBlockSize() const
{
    // 4 length + 34 format + 16 for four u32 + 8 startTime + 16 inputNumbers + 28 for the closing
    // factors and bias = 106.
    std::uint32_t size = 106;  // the own fields and the 34-byte format block
    for (const auto& sensor : sensors) {
        size += sensor.GetBlockSize();
    }
    for (const auto& dc : dcChannels) {
        size += dc.GetBlockSize();
    }
    return size + TachoSettings::GetBlockSize();
}

bool RecordInfo::Write(Stream& stream)
{
    StreamChunkWriter writer;
    if (!writer.Begin(stream, GetBlockSize()) || !format.Write(stream) || !writer.WriteValue(formatValue) ||
        !writer.WriteValue(groupsPerBlock) || !writer.WriteValue(trailerSize) || !writer.WriteValue(formatValue2) ||
        !writer.WriteValue(startTime) || !writer.WriteValue(inputNumbers)) {
        return false;
    }
    for (const auto& sensor : sensors) {
        if (!sensor.Write(stream)) {
            return false;
        }
    }
    for (const auto& dc : dcChannels) {
        if (!dc.Write(stream)) {
            return false;
        }
    }
    return tacho.Write(stream) && writer.WriteValue(channelFactors) && writer.WriteValue(factorA) &&
           writer.WriteValue(factorB) && writer.WriteValue(timeZoneBias) && writer.End();
}

// Takes the fields in the order Write stores them. A failure returns at once and leaves the fields
// read so far changed, so the object is usable only after true. Ranges are not tested here; that
// is left to RecordFormat::IsSane.
bool RecordInfo::Read(Stream& stream)
{
    StreamChunkReader reader;
    if (!reader.Begin(stream) || !reader.ReadNested([&](Stream& s) { return format.Read(s); }) ||
        !reader.ReadValue(formatValue) || !reader.ReadValue(groupsPerBlock) || !reader.ReadValue(trailerSize) ||
        !reader.ReadValue(formatValue2) || !reader.ReadValue(startTime)) {
        return false;
    }
    for (auto& input : inputNumbers) {
        if (!reader.ReadValue(input)) {
            return false;
        }
    }
    for (auto& sensor : sensors) {
        if (!reader.ReadNested([&](Stream& s) { return sensor.Read(s); })) {
            return false;
        }
    }
    for (auto& dc : dcChannels) {
        if (!reader.ReadNested([&](Stream& s) { return dc.Read(s); })) {
            return false;
        }
    }
    if (!reader.ReadNested([&](Stream& s) { return tacho.Read(s); })) {
        return false;
    }
    for (auto& factor : channelFactors) {
        if (!reader.ReadValue(factor)) {
            return false;
        }
    }
    return reader.ReadValue(factorA) && reader.ReadValue(factorB) && reader.ReadValue(timeZoneBias) && reader.End();
}

// Floats are compared exactly, so a factor that is not a number makes an info unequal even to
// itself. The start time counts too, while reserved is left out.
bool RecordInfo::Equals(const RecordInfo& other) const
{
    for (std::size_t i = 0; i < 4; ++i) {
        if (!sensors[i].Equals(other.sensors[i]) || !dcChannels[i].Equals(other.dcChannels[i])) {
            return false;
        }
    }
    return format.Equals(other.format) && inputNumbers == other.inputNumbers &&
           EqualFloatArrays(channelFactors.data(), other.channelFactors.data(), 4) && tacho.Equals(other.tacho) &&
           formatValue == other.formatValue && groupsPerBlock == other.groupsPerBlock &&
           trailerSize == other.trailerSize && formatValue2 == other.formatValue2 && startTime == other.startTime &&
           factorA == other.factorA && factorB == other.factorB && timeZoneBias == other.timeZoneBias;
}

// Length 4, flag 1 and six groups of 4 bytes make up the 29 bytes of STORED_SIZE.
bool RecordTail::Write(Stream& stream) const
{
    StreamChunkWriter writer;
    if (!writer.Begin(stream, STORED_SIZE) || !writer.WriteValue(flag)) {
        return false;
    }
    for (const auto& group : groups) {
        if (!writer.WriteValue(group)) {
            return false;
        }
    }
    return writer.End();
}

bool RecordTail::Read(Stream& stream)
{
    StreamChunkReader reader;
    if (!reader.Begin(stream) || !reader.ReadValue(flag)) {
        return false;
    }
    for (auto& group : groups) {
        for (auto& byte : group) {
            if (!reader.ReadValue(byte)) {
                return false;
            }
        }
    }
    return reader.End();
}

bool RecordTail::Equals(const RecordTail& other) const
{
    // Indexes 3 to 5 are byte groups 4 to 6 of the description, which counts from 1.
    return flag == other.flag && groups[3] == other.groups[3] && groups[4] == other.groups[4] &&
           groups[5] == other.groups[5];
}

// 96 = 4 length + 34 settings + two triggers of 29 each.
std::uint32_t RecordHeader::GetBlockSize() const { return 96 + info.GetBlockSize(); }

bool RecordHeader::Write(Stream& stream)
{
    StreamChunkWriter writer;
    return writer.Begin(stream, GetBlockSize()) && settings.Write(stream) && info.Write(stream) &&
           trigger.Write(stream) && startTrigger.Write(stream) && writer.End();
}

bool RecordHeader::Read(Stream& stream)
{
    StreamChunkReader reader;
    return reader.Begin(stream) && reader.ReadNested([&](Stream& s) { return settings.Read(s); }) &&
           reader.ReadNested([&](Stream& s) { return info.Read(s); }) &&
           reader.ReadNested([&](Stream& s) { return trigger.Read(s); }) &&
           reader.ReadNested([&](Stream& s) { return startTrigger.Read(s); }) && reader.End();
}

bool RecordHeader::Equals(const RecordHeader& other) const
{
    return settings.Equals(other.settings) && info.Equals(other.info) && trigger.Equals(other.trigger) &&
           startTrigger.Equals(other.startTrigger);
}

namespace RecordFormat {

std::uint32_t GetChannelCount(const RecordInfo& info)
{
    return static_cast<std::uint32_t>(std::count_if(info.format.acEnabled.begin(), info.format.acEnabled.end(),
                                                    [](std::uint8_t on) { return on != 0; }));
}

std::uint32_t GetDcChannelCount(const RecordInfo& info)
{
    return static_cast<std::uint32_t>(std::count_if(info.format.dcEnabled.begin(), info.format.dcEnabled.end(),
                                                    [](std::uint8_t on) { return on != 0; }));
}

std::uint32_t GetTachoCount(const RecordInfo& info) { return info.format.speedEnabled != 0 ? 1 : 0; }

// A channel number of 4 or more counts as off, and the test comes first so that the array is not
// read past its end.
bool IsChannelOn(const RecordInfo& info, std::uint32_t channel)
{
    return channel < 4 && info.format.acEnabled[channel] != 0;
}

bool IsDcChannelOn(const RecordInfo& info, std::uint32_t channel)
{
    return channel < 4 && info.format.dcEnabled[channel] != 0;
}

std::int32_t GetSampleRate(const RecordInfo& info) { return info.format.sampleRate; }

std::uint64_t GetSamplesPerBlock(const RecordInfo& info)
{
    // Widened before the multiplication, so a large stored group count cannot wrap in 32 bits.
    return static_cast<std::uint64_t>(info.groupsPerBlock) * SAMPLES_PER_GROUP;
}

// Size of one group of 8 frames plus its tacho byte, which is there even when the tacho is off.
// Two AC channels give 2 x 8 x 3 + 1 = 49 bytes.
std::uint64_t GetFrameSize(const RecordInfo& info)
{
    return static_cast<std::uint64_t>(GetChannelCount(info)) * SAMPLES_PER_GROUP * BYTES_PER_SAMPLE + 1;
}

std::uint64_t GetBlockSize(const RecordInfo& info)
{
    // With two AC channels, 1024 groups and a 16-byte trailer: 49 x 1024 + 16 = 50192 bytes.
    return GetFrameSize(info) * info.groupsPerBlock + info.trailerSize;
}

// One float for the tacho, one per DC channel and two (min and max) per AC channel. The count is 0
// when all channels are off, so test it before dividing by the frame size.
std::uint64_t GetPreviewFloatCount(const RecordInfo& info)
{
    return GetTachoCount(info) + GetDcChannelCount(info) + 2ull * GetChannelCount(info);
}

std::uint64_t GetPreviewFrameSize(const RecordInfo& info) { return 4 * GetPreviewFloatCount(info); }

std::uint64_t GetBlockDuration(const RecordInfo& info)
{
    return TicksForCount(GetSamplesPerBlock(info), info.format.sampleRate);
}

std::uint64_t GetBlocksInTime(const RecordInfo& info, std::uint64_t ticks)
{
    const std::uint64_t samples = GetSamplesPerBlock(info);
    // Both values end up as divisors of the result, directly or through the block length, so
    // neither may be 0.
    if (info.format.sampleRate <= 0 || samples == 0) {
        return 0;
    }
    // ticks × rate / 10^7 samples, in blocks; long double keeps days of 196608 Hz exact enough.
    const long double count = static_cast<long double>(ticks) * info.format.sampleRate / 10000000.0L;
    // Truncation drops a block that is only partly covered: one second at 65536 Hz with 8192
    // samples per block gives 8, and slightly less than a second gives 7.
    return static_cast<std::uint64_t>(count / samples);
}

std::uint64_t MinutesToTicks(float minutes)
{
    // Written as a negated comparison so that a value that is not a number also yields 0 instead
    // of reaching the integer conversion.
    if (!(minutes > 0.0f)) {
        return 0;
    }
    return static_cast<std::uint64_t>(static_cast<double>(minutes) * 600000000.0);
}

std::uint64_t WholeSecondTicks(double minutes)
{
    if (!(minutes > 0.0)) {
        return 0;
    }
    // Cuts to full seconds before scaling: 0.51 minutes is 30.6 s, counted as 30 s or 300000000
    // ticks.
    return static_cast<std::uint64_t>(std::trunc(minutes * 60.0)) * 10000000ull;
}

std::uint64_t TicksForCount(std::uint64_t count, std::int32_t rate)
{
    if (rate <= 0) {
        return 0;
    }
    // The product is formed in long double because count x 10^7 would overflow 64 bits from about
    // 1.8 x 10^12 samples. 8192 samples at 65536 Hz give 1250000 ticks.
    return static_cast<std::uint64_t>(static_cast<long double>(count) * 10000000.0L / rate);
}

// Adds one tacho byte per 8 samples, a preview-dependent part scaled by rate class, and 3 bytes
// per AC sample. With 65536 Hz, two AC channels and the tacho: 8192 + (4 x 5 + 131) x 8 + 393216 =
// 402616. The result does not depend on groupsPerBlock.
std::uint64_t GetBytesPerSecond(const RecordInfo& info)
{
    const std::int32_t rate = std::max(info.format.sampleRate, 0);
    const std::uint64_t b = rate > 65536 ? 24 : (rate == 65536 ? 8 : 4);
    const std::uint64_t previewFloats = GetPreviewFloatCount(info);
    return static_cast<std::uint64_t>(rate) / 8 + (4 * previewFloats + 131) * b +
           static_cast<std::uint64_t>(rate) * GetChannelCount(info) * 3;
}

// Call this before allocating from a stored info. A trailer size of 0 passes here, although
// BuildRecordBlock needs at least 16.
bool IsSane(const RecordInfo& info)
{
    return info.groupsPerBlock >= 1 && info.groupsPerBlock <= MAX_GROUPS_PER_BLOCK &&
           info.trailerSize <= MAX_TRAILER_SIZE;
}

}  // namespace RecordFormat

bool IsValidBlockTrailer(std::span<const std::uint8_t> trailer)
{
    // The length is tested first so that the fixed indexes below stay in range; bytes after the
    // first 16 are ignored.
    if (trailer.size() < RecordFormat::TRAILER_MARK_SIZE || trailer[0] != 'K' || trailer[1] != 'M' ||
        trailer[2] != '7') {
        return false;
    }
    std::uint8_t check = 0;
    for (std::size_t i = 0; i < 15; ++i) {
        check ^= trailer[i];
    }
    return check == trailer[15];
}

void SealBlockTrailer(std::span<std::uint8_t, 16> trailer, std::uint8_t counter)
{
    trailer[0] = 'K';
    trailer[1] = 'M';
    trailer[2] = '7';
    trailer[3] = counter;
    // The check byte must come last, as it covers the mark, the counter and whatever the caller
    // left in bytes 4 to 14. With those at 0 and counter 1 it is 0x4B ^ 0x4D ^ 0x37 ^ 0x01 = 0x30.
    std::uint8_t check = 0;
    for (std::size_t i = 0; i < 15; ++i) {
        check ^= trailer[i];
    }
    trailer[15] = check;
}

bool IsTrailerInFront(std::span<const std::uint8_t> firstBlock, std::uint32_t trailerSize)
{
    const std::size_t mark = RecordFormat::TRAILER_MARK_SIZE;
    if (trailerSize < mark || firstBlock.size() < mark) {
        return false;
    }
    // The end is tested first, so a block with a valid mark at both ends counts as having its
    // trailer at the end. The span has to end exactly where the block ends.
    if (IsValidBlockTrailer(firstBlock.last(mark))) {
        return false;
    }
    return IsValidBlockTrailer(firstBlock.first(mark));
}

bool BuildRecordBlock(const RecordInfo& info, std::span<const std::vector<double>> channels,
                      std::span<const std::uint8_t> tacho, std::uint8_t counter, std::vector<std::uint8_t>& block)
{
    const std::uint32_t acCount = RecordFormat::GetChannelCount(info);
    const std::uint64_t samples = RecordFormat::GetSamplesPerBlock(info);
    // Checked before the block is allocated. The trailer minimum matters because SealBlockTrailer
    // writes 16 bytes behind the last group.
    if (!RecordFormat::IsSane(info) || channels.size() != acCount || (!tacho.empty() && tacho.size() != info.groupsPerBlock) ||
        info.trailerSize < RecordFormat::TRAILER_MARK_SIZE) {
        return false;
    }
    for (const auto& channel : channels) {
        if (channel.size() != samples) {
            return false;
        }
    }
    const SampleEncoderPcm coder(RECORD_FULL_SCALE, RecordFormat::BYTES_PER_SAMPLE);
    // Zero filling also sets the trailer bytes that SealBlockTrailer does not write.
    block.assign(RecordFormat::GetBlockSize(info), 0);
    std::uint8_t* out = block.data();
    std::uint8_t overload = 0;
    // Group layout: frame 0 (ch a, ch b, ...), ..., frame 7, tacho byte.
    for (std::uint32_t group = 0; group < info.groupsPerBlock; ++group) {
        for (std::uint32_t frame = 0; frame < RecordFormat::SAMPLES_PER_GROUP; ++frame) {
            // Sample 13 lies in group 1, frame 5. With two channels the second channel's value
            // starts at byte 49 + 5 x 6 + 3 = 82.
            const std::size_t index = static_cast<std::size_t>(group) * RecordFormat::SAMPLES_PER_GROUP + frame;
            for (const auto& channel : channels) {
                coder.EncodeDouble(channel[index], out, overload);
                out += RecordFormat::BYTES_PER_SAMPLE;
            }
        }
        *out++ = tacho.empty() ? 0 : tacho[group];
    }
    // After the loops out stands just behind the last group, which is where the trailer starts.
    SealBlockTrailer(std::span<std::uint8_t, 16>(out, 16), counter);
    return true;
}

std::vector<float> BuildPreviewFrame(const RecordInfo& info, double speed, std::span<const double> dcValues,
                                     std::span<const std::vector<double>> channels)
{
    std::vector<float> frame;
    if (RecordFormat::GetTachoCount(info) != 0) {
        frame.push_back(static_cast<float>(speed));
    }
    // dcValues holds only the channels that are on, so it has its own index: with channels 0 and 2
    // on, dcValues[1] belongs to channel 2. Missing values become 0, which keeps the later floats
    // in place.
    std::size_t dc = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (RecordFormat::IsDcChannelOn(info, i)) {
            frame.push_back(dc < dcValues.size() ? static_cast<float>(dcValues[dc]) : 0.0f);
            ++dc;
        }
    }
    // The AC part follows the lists passed in, not the info; the frame has GetPreviewFloatCount
    // floats only with one list per channel that is on.
    for (const auto& channel : channels) {
        // For an empty list minmax_element returns the end iterator, which must not be
        // dereferenced.
        if (channel.empty()) {
            frame.push_back(0.0f);
            frame.push_back(0.0f);
            continue;
        }
        const auto [low, high] = std::minmax_element(channel.begin(), channel.end());
        frame.push_back(static_cast<float>(*low));
        frame.push_back(static_cast<float>(*high));
    }
    return frame;
}

bool EqualIntArrays(const std::int32_t* a, const std::int32_t* b, std::size_t count)
{
    // One missing array makes the two unequal even for a count of 0.
    if (a == nullptr || b == nullptr) {
        return a == nullptr && b == nullptr && count == 0;
    }
    return std::equal(a, a + count, b);
}

bool EqualFloatArrays(const float* a, const float* b, std::size_t count)
{
    if (a == nullptr || b == nullptr) {
        return a == nullptr && b == nullptr && count == 0;
    }
    // Exact comparison without tolerance: 0.0 equals -0.0, and a value that is not a number equals
    // nothing.
    return std::equal(a, a + count, b);
}

}  // namespace k6120
