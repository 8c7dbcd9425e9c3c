/*
 * Converts a list of recorded projects into WAV files, one per record, in the order of the names.
 * Run sizes the progress from the data files and hands each name to ConvertOne, which picks the
 * channels, checks the output size, settles the amplification, writes the header and then recodes
 * block after block. When the full scale has to be found from the signal, the record is read
 * twice: once for its peak, once to write. The first failure or a cancel ends the whole run, while
 * a record that has nothing to export or may not be replaced is passed over.
 */
#include "jobs/RecordWavExport.hpp"

#include "analysis/ByteDelayLine.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectRecorder.hpp"
#include "projects/RecordReader.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/WavHeader.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

// The largest positive 24-bit code, 8388607, stands for 13800 mV, so code 4194304 gives about 6900
// mV.
constexpr double CODE_TO_MV = 13800.0 / 8388607.0;
constexpr std::uint64_t SPACE_RESERVE = 100000000;
constexpr int WAV_STATUS_SIZE = 16;

std::int32_t Code(const std::uint8_t* p)
{
    // The three bytes are little-endian and signed. Bit 23 is the sign, so FF FF FF reads as
    // 16777215 and becomes -1 after 0x1000000 is taken off.
    const std::int32_t v = p[0] | p[1] << 8 | p[2] << 16;
    return (v & 0x800000) != 0 ? v - 0x1000000 : v;
}

// The place of a block's samples; false when neither end holds a sound status.
bool FindSamples(const std::vector<std::uint8_t>& block, bool statusFirst, std::size_t& offset)
{
    // Only the end named by statusFirst is tested, and offset keeps its old value on failure. The
    // block must hold at least WAV_STATUS_SIZE bytes, since first and last do not check the
    // length.
    const std::span<const std::uint8_t> bytes(block);
    if (statusFirst && k6120::IsValidBlockTrailer(bytes.first(WAV_STATUS_SIZE))) {
        offset = WAV_STATUS_SIZE;
        return true;
    }
    if (!statusFirst && k6120::IsValidBlockTrailer(bytes.last(WAV_STATUS_SIZE))) {
        offset = 0;
        return true;
    }
    return false;
}

}  // namespace

RecordConverter::RecordConverter(std::wstring sourceFolder, std::wstring destinationFolder, std::vector<std::wstring> names,
                                 const Tools::WavExportSettings& settings, int encoding,
                                 k6120::ILongProcessListener* listener)
    : LongProcess(listener), m_source(std::move(sourceFolder)), m_destination(std::move(destinationFolder)),
      m_names(std::move(names)), m_settings(settings), m_encoding(encoding)
{
}

int RecordConverter::Run()
{
    // Must mirror the branches in ConvertOne that choose the amplification: type 1 and type 0 with
    // a positive value need one pass, everything else two, including type 0 with value 0. If they
    // drift apart, the progress total is off by a factor of two.
    const bool measuringPass = !(m_settings.rangeType == 0 && m_settings.rangeValue > 0.0) && m_settings.rangeType != 1;
    if (m_listener != nullptr) {
        std::uint64_t total = 0;
        for (const std::wstring& name : m_names) {
            total += k6120::FileSize(k6120::JoinPath3(m_source, name, L"data"));
        }
        ResetListener(measuringPass ? 2 * total : total);
        m_listener->OnProgress();
    }
    for (const std::wstring& name : m_names) {
        if (!k6120::PathExists(k6120::JoinPath3(m_source, name, L"data"))) {
            continue;
        }
        if (IsCancelRequested()) {
            return StopOnCancel();
        }
        // A cancel inside ConvertOne must stop the loop as well, so WasCancelled is asked in
        // addition to the result.
        if (const int result = ConvertOne(name); result != 0 || WasCancelled()) {
            return result;
        }
    }
    return 0;
}

int RecordConverter::ConvertOne(const std::wstring& name)
{
    k6120::RecordReader reader;
    if (!reader.Open(m_source, name, false)) {
        return FailedStep(k6120::FileErrorCode::Read, "open record", k6120::JoinPath(m_source, name));
    }
    const ::RecordInfo& header = reader.GetRecordInfo();
    const double factors[RECORD_AC_CHANNELS] = {m_settings.ac1, m_settings.ac2, m_settings.ac3, m_settings.ac4};
    // Frame positions of the enabled channels, and which of them are exported.
    std::vector<int> enabled;
    std::vector<int> exported;  // indices into enabled
    std::vector<WavChannelInfo> channels;
    for (int c = 0; c < RECORD_AC_CHANNELS; ++c) {
        if (header.acOn[static_cast<std::size_t>(c)] == 0) {
            continue;
        }
        // Frames hold codes for enabled channels only, so a code's place is its index in enabled,
        // not its channel number. With channels 0 and 2 on and ac1 at 0, enabled is {0, 2} and
        // exported is {1}: the code lies 3 bytes into the frame and its factor is factors[2].
        enabled.push_back(c);
        if (factors[c] != 0.0) {
            exported.push_back(static_cast<int>(enabled.size()) - 1);
            const k6120::SensorSettings& sensor = header.sensors[static_cast<std::size_t>(c)];
            channels.emplace_back(13800.0, sensor.GetSensitivity(), k6120::UnitToText(&sensor.unit));
        }
    }
    const bool mix = m_settings.mixer;
    if (mix) {
        // The mix adds up millivolts of channels that may have different sensors, so one plain mV
        // description replaces those gathered above.
        channels.assign(1, WavChannelInfo(13800.0, 1.0, L"mV"));
    }
    const bool trigger = m_settings.tacho && !mix;
    if (trigger) {
        // The trigger channel has to stay last: the scale loop below leaves out the final entry,
        // and the writing loop puts the mark after the samples of each frame.
        channels.emplace_back(1.0, 1.0, L"");
    }
    if (exported.empty() && !trigger) {
        appLog.WriteFormatted(0, L"RecordConverter: %s has no channel to export", name);
        return 0;
    }
    const WavSampleCoder unitCoder(13800.0, m_encoding);
    const int bytes = unitCoder.BytesPerSample();
    // The reader opens only records of 1 to the format's most groups per block.
    const auto groups = static_cast<std::size_t>(header.groupsPerBlock);
    const auto frames = static_cast<std::uint64_t>(groups) * 8;
    // Bytes written per recorded block, for example 3 bytes x 2 channels x 80 frames = 480 for 10
    // groups.
    const std::uint64_t blockOut = static_cast<std::uint64_t>(bytes) * channels.size() * frames;
    const std::uint64_t blocks = reader.GetPlaybackBlockCount();
    const std::uint64_t total = blockOut * blocks;
    const std::uint64_t headerSize = 76 + WavChannelInfo::STORED_SIZE * channels.size();
    // WAV sizes are 32-bit fields. This limit also keeps the later cast of total to 32 bits
    // lossless.
    if (total + headerSize + 8 >= (std::uint64_t{1} << 32) ||
        !k6120::CheckFreeSpaceFor(total + headerSize + SPACE_RESERVE, m_destination)) {
        return FailedStep(k6120::FileErrorCode::NoSpace, "size", m_destination);
    }
    const std::wstring path = k6120::JoinPath(m_destination, name + L".wav");
    if (k6120::PathExists(path)) {
        // Without a callback an existing file is replaced unasked. A refusal returns 0, so Run
        // goes on with the next record.
        if (m_replace && !m_replace(path)) {
            return 0;
        }
        k6120::FsError ignored;
        // The delete error can be dropped because opening with trunc empties a file that is still
        // there, and a failed open is reported.
        k6120::delete_file(&ignored, path);
    }
    std::ofstream out(platform::WideToUtf8(path), std::ios::binary | std::ios::trunc);
    if (!out) {
        return FailedStep(k6120::FileErrorCode::FileDescriptor, "open output", path);
    }
    reader.SetStartMode(RecordPlayback::StartMode::FirstBlock);
    if (!reader.StartPlayback(0)) {
        return FailedStep(k6120::FileErrorCode::Read, "open data", k6120::JoinPath(m_source, name));
    }
    const auto length = static_cast<std::uint32_t>(::RecordFormat::GetBlockSize(header));
    // Eight frames of 3 bytes per enabled channel plus the trigger byte, so 49 bytes for two
    // channels. Channels that are not exported still take up their room.
    const std::size_t groupSize = enabled.size() * 24 + 1;
    std::vector<std::uint8_t> block(length);
    const bool statusFirst = reader.IsStatusFirst();
    std::size_t offset = 0;
    // One exported value of frame f of a group at p.
    auto value = [&](const std::uint8_t* frame, double amplify) {
        // The sum is not limited here: two channels at 10000 mV give 20000, beyond the coder's
        // 13800. The measuring pass therefore takes the peak of the sum rather than of the single
        // channels.
        double sum = 0.0;
        for (int k : exported) {
            const double v = Code(frame + 3 * static_cast<std::size_t>(k)) * CODE_TO_MV * amplify *
                             factors[enabled[static_cast<std::size_t>(k)]];
            sum += v;
        }
        return sum;
    };

    // Amplitude factor J and full scale K (mV).
    double amplify = 1.0;
    double fullScale = 13800.0;
    if (m_settings.rangeType == 0 && m_settings.rangeValue > 0.0) {
        // The range value is in volts: 5 gives a full scale of 5000 mV and a factor of 2.76, so a
        // 5000 mV sample is coded as 13800.
        fullScale = m_settings.rangeValue * 1000.0;
        amplify = 13800.0 / fullScale;
    } else if (m_settings.rangeType != 1) {
        double peak = 0.0;
        for (std::uint64_t b = 0; b < blocks; ++b) {
            if (IsCancelRequested()) {
                reader.Stop();
                return StopOnCancel();
            }
            if (!reader.ReadNextBlock(block.data(), length)) {
                reader.Stop();
                return FailedStep(k6120::FileErrorCode::Read, "read block", k6120::JoinPath(m_source, name));
            }
            if (!FindSamples(block, statusFirst, offset)) {
                reader.Stop();
                return FailedStep(k6120::FileErrorCode::Conversion, "block status", k6120::JoinPath(m_source, name));
            }
            for (std::size_t g = 0; g < groups; ++g) {
                const std::uint8_t* p = block.data() + offset + g * groupSize;
                for (int f = 0; f < 8; ++f) {
                    if (mix) {
                        // Measured with an amplification of 1 but with the channel factors
                        // applied, so the peak is that of the values to be written.
                        peak = std::max(peak, std::fabs(value(p + static_cast<std::size_t>(f) * enabled.size() * 3, 1.0)));
                    } else {
                        for (int k : exported) {
                            const double v = Code(p + (static_cast<std::size_t>(f) * enabled.size() + k) * 3) * CODE_TO_MV *
                                             factors[enabled[static_cast<std::size_t>(k)]];
                            peak = std::max(peak, std::fabs(v));
                        }
                    }
                }
            }
            if (m_listener != nullptr) {
                m_listener->AddDone(length);
                m_listener->OnProgress();
            }
        }
        // A silent record has no peak: it is exported as it stands.
        amplify = peak > 0.0 && std::isfinite(peak) ? 12000.0 / peak : 1.0;
        // The peak is brought to 12000 of 13800, which leaves some headroom. A peak of 6000 mV
        // gives factor 2 and a full scale of 6900 mV.
        fullScale = 13800.0 / amplify;
        // The measuring pass has read all blocks, so playback starts again at block 0 before
        // writing.
        if (!reader.StartPlayback(0)) {
            return FailedStep(k6120::FileErrorCode::Read, "open data", k6120::JoinPath(m_source, name));
        }
    }
    for (std::size_t i = 0; i < channels.size() - (trigger ? 1u : 0u); ++i) {
        // Samples are multiplied by 13800 / K, so a description with scale K lets a reader of the
        // file get back the millivolts before amplification. The trigger entry keeps its scale of
        // 1.
        channels[i].scale = fullScale;
    }
    // The amplified values are coded at 13800; the descriptions tell the full scale K in mV.
    const WavSampleCoder& coder = unitCoder;
    WavHeader wav;
    wav.Build(channels, header.sampleRate, bytes, static_cast<std::uint32_t>(total));
    if (!wav.Write(out)) {
        reader.Stop();
        return FailedStep(k6120::FileErrorCode::Write, "write header", path);
    }
    // One delay line serves the whole record: set up outside the block loop, it carries marks
    // across block borders.
    ByteDelayLine delay;
    delay.Setup(header.tachoDelay);
    // Sized for exactly one block. The loops below must advance o by one sample per entry of
    // channels in each frame, or they leave old bytes behind or run past the end.
    std::vector<std::uint8_t> output(blockOut);
    int result = 0;
    for (std::uint64_t b = 0; b < blocks && result == 0; ++b) {
        if (IsCancelRequested()) {
            // From here on errors break out instead of returning, so that the reader is stopped
            // and the file closed in one place below.
            result = StopOnCancel();
            break;
        }
        if (!reader.ReadNextBlock(block.data(), length)) {
            result = FailedStep(k6120::FileErrorCode::Read, "read block", k6120::JoinPath(m_source, name));
            break;
        }
        if (!FindSamples(block, statusFirst, offset)) {
            result = FailedStep(k6120::FileErrorCode::Conversion, "block status", k6120::JoinPath(m_source, name));
            break;
        }
        std::uint8_t* o = output.data();
        bool overload = false;
        for (std::size_t g = 0; g < groups; ++g) {
            const std::uint8_t* p = block.data() + offset + g * groupSize;
            // The trigger byte closes the group, and its bit f belongs to frame f: 0x05 marks
            // frames 0 and 2.
            const std::uint8_t tachoByte = p[groupSize - 1];
            for (int f = 0; f < 8; ++f) {
                const std::uint8_t* frame = p + static_cast<std::size_t>(f) * enabled.size() * 3;
                if (mix) {
                    coder.Encode(value(frame, amplify), o, overload);
                    o += bytes;
                } else {
                    for (int k : exported) {
                        coder.Encode(Code(frame + 3 * static_cast<std::size_t>(k)) * CODE_TO_MV * amplify *
                                         factors[enabled[static_cast<std::size_t>(k)]],
                                     o, overload);
                        o += bytes;
                    }
                }
                if (trigger) {
                    std::uint8_t delayed = 0;
                    // Pushed once per frame, marked or not, so that the delay counts in frames.
                    delay.Push(static_cast<std::uint8_t>((tachoByte >> f) & 1), delayed);
                    coder.EncodeMark(delayed != 0, o);
                    o += bytes;
                }
            }
        }
        out.write(reinterpret_cast<const char*>(output.data()), static_cast<std::streamsize>(output.size()));
        if (!out) {
            result = FailedStep(k6120::FileErrorCode::Write, "write block", path);
            break;
        }
        if (m_listener != nullptr) {
            m_listener->AddDone(length);
            m_listener->OnProgress();
        }
    }
    reader.Stop();
    out.close();
    // Closing flushes what is still buffered, so a full disk may show only here. An earlier error
    // or a cancel keeps its own result.
    if (result == 0 && !WasCancelled() && out.fail()) {
        result = FailedStep(k6120::FileErrorCode::Write, "close", path);
    }
    return result;
}
