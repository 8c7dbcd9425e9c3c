/*
 * Turns a recorder record into a text table. A reader delivers raw blocks, a decoder checks them
 * and hands their values to collectors, and these fill one shared decoded block that the encoder
 * writes out as lines. The encoder copies the record's header when it begins. The same enabled
 * flags then decide the columns of the head and of the sample lines, so both must go through AC,
 * DC and trigger in the same order. The decoded block is reused for the whole run, so each one has
 * to be written before the next is decoded.
 */
#include "jobs/RecordCsvExport.hpp"

#include "platform/WideText.hpp"
#include "projects/RecordReader.hpp"
#include "sources/BlockDecoder.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/Logger.hpp"

#include <cstdio>

namespace Tools {

namespace {

constexpr const char* LINE_END = "\r\n";

// An empty user unit stays empty (the unit texts show it as "-").
std::string UnitText(const k6120::Unit& unit)
{
    if (unit.IsUser() && unit.GetUserBytes().empty()) {
        return {};
    }
    return platform::WideToUtf8(k6120::UnitToText(&unit));
}

// Finite values need at most 14 characters, as in "-1.23457e-308;", so the buffer is large enough.
// 1234567 becomes "1.23457e+06;" and 0.5 becomes "0.5;".
void AppendValue(std::string& out, double value)
{
    // The stream's default form: 6 significant digits, plain or with an exponent.
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%g;", value);
    out.append(text, static_cast<std::size_t>(n > 0 ? n : 0));
}

// Collects what the decoder hands out for one block.
class Collector : public AcBlockListener, public DcBlockListener, public TachoBlockListener {
public:
    // Only a reference is kept, so the decoded block has to outlive its collectors.
    Collector(DecodedBlock& block, int channel) : m_block(block), m_channel(channel) {}
    void OnAcBlock(const double* samples, int count) override
    {
        m_block.ac[static_cast<std::size_t>(m_channel)].assign(samples, samples + count);
        m_block.samples = count;
    }
    void OnDcValue(double value) override { m_block.dc[static_cast<std::size_t>(m_channel)] = value; }
    void OnTachoBlock(const double*, const std::uint8_t* tacho, int count) override
    {
        m_block.trigger.assign(tacho, tacho + count);
        m_block.samples = count;
    }

private:
    DecodedBlock& m_block;
    int m_channel;
};

}  // namespace

// With a rate of 1000, AC1 and AC3 on in mm/s and the tacho on, the lines are "fs:1000;" and
// "AC1[mm/s];AC3[mm/s];TRIG;". A disabled channel leaves a gap in the numbering, not an empty
// column.
std::string EncoderCsv::HeadLines(const ::RecordInfo& header)
{
    std::string head = "fs:" + std::to_string(header.sampleRate) + ";" + LINE_END;
    for (int c = 0; c < RECORD_AC_CHANNELS; ++c) {
        if (header.acOn[static_cast<std::size_t>(c)] != 0) {
            head += "AC" + std::to_string(c + 1) + "[" +
                    UnitText(header.sensors[static_cast<std::size_t>(c)].unit) + "];";
        }
    }
    for (int c = 0; c < RECORD_DC_CHANNELS; ++c) {
        if (header.dcOn[static_cast<std::size_t>(c)] != 0) {
            head += "DC" + std::to_string(c + 1) + "[" +
                    UnitText(header.dcChannels[static_cast<std::size_t>(c)].unit) + "];";
        }
    }
    if (header.tachoOn != 0) {
        head += "TRIG;";
    }
    return head + LINE_END;
}

int EncoderCsv::Begin(const std::wstring& path, const ::RecordInfo& header)
{
    // Write takes its columns from this copy, so the lines match the head even if the caller's
    // header changes later.
    m_header = header;
    // Binary: the line ends are written as they stand.
    m_out.open(platform::WideToUtf8(path), std::ios::binary | std::ios::trunc);
    if (!m_out) {
        return k6120::FileErrorCode::FileDescriptor;
    }
    const std::string head = HeadLines(header);
    m_out.write(head.data(), static_cast<std::streamsize>(head.size()));
    return m_out ? 0 : k6120::FileErrorCode::Write;
}

int EncoderCsv::Write(const DecodedBlock& block)
{
    m_lines.clear();
    for (int i = 0; i < block.samples; ++i) {
        const auto s = static_cast<std::size_t>(i);
        for (int c = 0; c < RECORD_AC_CHANNELS; ++c) {
            const auto k = static_cast<std::size_t>(c);
            if (m_header.acOn[k] != 0) {
                // A channel with fewer values than the block has samples is filled up with 0, so
                // the columns to its right keep their places.
                AppendValue(m_lines, s < block.ac[k].size() ? block.ac[k][s] : 0.0);
            }
        }
        for (int c = 0; c < RECORD_DC_CHANNELS; ++c) {
            if (m_header.dcOn[static_cast<std::size_t>(c)] != 0) {
                // A block has one value per DC channel, which is repeated on every line of the
                // block.
                AppendValue(m_lines, block.dc[static_cast<std::size_t>(c)]);
            }
        }
        if (m_header.tachoOn != 0) {
            m_lines += s < block.trigger.size() && block.trigger[s] != 0 ? "1;" : "0;";
        }
        m_lines += LINE_END;
    }
    m_out.write(m_lines.data(), static_cast<std::streamsize>(m_lines.size()));
    return m_out ? 0 : k6120::FileErrorCode::Write;
}

bool EncoderCsv::End()
{
    // Closing flushes what the stream still buffers, so a full disc may show only here. A failed
    // open leaves the stream in its failed state too, and the result is then also true.
    if (m_out.is_open()) {
        m_out.close();
    }
    return m_out.fail();
}

RecordConverter::RecordConverter(std::wstring source, std::wstring destination, std::shared_ptr<Encoder> encoder,
                                 k6120::ILongProcessListener* listener)
    : Converter(std::move(source), std::move(destination), listener), m_encoder(std::move(encoder))
{
}

std::uint64_t RecordConverter::Size() { return k6120::FileSize(k6120::JoinPath(m_source, L"data")); }

int RecordConverter::Run()
{
    if (k6120::PathExists(m_destination)) {
        // Without a question set, an existing destination is replaced unasked. A refusal ends the
        // job with 0 and leaves the file as it was.
        if (m_replace && !m_replace(m_destination)) {
            return 0;
        }
        // The error can be ignored because Begin opens the path with truncation and reports it if
        // that is not possible.
        k6120::FsError ignored;
        k6120::delete_file(&ignored, m_destination);
    }
    k6120::RecordReader reader;
    if (!reader.Open(k6120::ParentDir(m_source), k6120::FileNameOf(m_source), false)) {
        return FailedStep(k6120::FileErrorCode::Read, "open record", m_source);
    }
    reader.SetStartMode(RecordPlayback::StartMode::FirstBlock);
    if (!reader.StartPlayback(0)) {
        return FailedStep(k6120::FileErrorCode::Read, "begin playback", m_source);
    }
    const ::RecordInfo header = reader.GetRecordInfo();
    if (const int code = m_encoder->Begin(m_destination, header); code != 0) {
        reader.Stop();
        m_encoder->End();
        return FailedStep(code, "begin output", m_destination);
    }
    DecodedBlock decoded;
    BlockDecoder decoder;
    std::vector<std::shared_ptr<Collector>> collectors;
    for (int c = 0; c < RECORD_AC_CHANNELS; ++c) {
        auto collector = std::make_shared<Collector>(decoded, c);
        decoder.AddAcListener(c, collector);
        if (c < RECORD_DC_CHANNELS) {
            // One collector serves the AC and the DC channel of the same number, and the first one
            // also takes the tacho, since the trigger exists once per block.
            decoder.AddDcListener(c, collector);
        }
        collectors.push_back(collector);
    }
    decoder.AddTachoListener(0, collectors[0]);
    // The reader tells whether the status stands in front of the groups or behind them, and the
    // decoder has to look for it on the same side.
    decoder.Setup(header, reader.IsStatusFirst(), false, false);
    const auto length = static_cast<std::uint32_t>(::RecordFormat::GetBlockSize(header));
    std::vector<std::uint8_t> block(length);
    int result = 0;
    const std::uint64_t blocks = reader.GetPlaybackBlockCount();
    for (std::uint64_t b = 0; b < blocks; ++b) {
        if (!reader.ReadNextBlock(block.data(), length)) {
            result = FailedStep(k6120::FileErrorCode::Read, "read block", m_source);
            break;
        }
        if (decoder.DecodeChecked(block) != BlockDecoder::Rejection::None) {
            result = FailedStep(k6120::FileErrorCode::Conversion, "block status", m_source);
            break;
        }
        if (const int code = m_encoder->Write(decoded); code != 0) {
            result = FailedStep(code, "write block", m_destination);
            break;
        }
        if (m_listener != nullptr) {
            // The request is tested after the block has been written, so a cancelled output ends
            // with a whole block.
            if (IsCancelRequested()) {
                result = StopOnCancel();
                break;
            }
            m_listener->AddDone(length);
            m_listener->OnProgress();
        }
    }
    // Every way out of the loop passes here, so the reader is stopped and the output closed after
    // errors and cancelling too. An earlier error code takes precedence over a failure at closing.
    reader.Stop();
    const bool failedAtEnd = m_encoder->End();
    if (result != 0 || WasCancelled()) {
        return result;
    }
    return failedAtEnd ? 1 : 0;
}

std::shared_ptr<k6120::Converter> RecordConverterCreator::Create(const std::wstring& source, const std::wstring& destination,
                                                                 k6120::ILongProcessListener* listener)
{
    std::shared_ptr<Encoder> encoder = m_encoders->Create();
    // The name has to be asked for before the encoder is moved into the converter, as the pointer
    // is empty afterwards.
    const std::wstring path = encoder->MakeFileName(destination);
    auto converter = std::make_shared<RecordConverter>(source, path, std::move(encoder), listener);
    converter->SetReplaceQuestion(m_replace);
    return converter;
}

}  // namespace Tools
