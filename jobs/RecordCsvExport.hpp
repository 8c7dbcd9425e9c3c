#pragma once

#include "sources/RecordInfo.hpp"
#include "storage/DiscCopyJobs.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Records exported block by block through an encoder: the converter reads a recorder record,
// checks and decodes every block and hands it to the encoder, which writes the output file.
// The CSV encoder writes "fs:<rate>;", a line of the enabled places ("AC1[mm/s];DC2[V];TRIG;",
// places numbered over all places) and one line per sample; every field ends with ';' and every
// line with CR LF.
namespace Tools {

// One decoded block: the values of every AC channel per sample (in the channel's unit), the
// block's value of every DC channel and the trigger bit per sample.
struct DecodedBlock {
    int samples = 0;
    std::array<std::vector<double>, RECORD_AC_CHANNELS> ac;
    std::array<double, RECORD_DC_CHANNELS> dc{};
    std::vector<std::uint8_t> trigger;
};

class Encoder {
public:
    virtual ~Encoder() = default;
    // The output file for a base path.
    virtual std::wstring MakeFileName(const std::wstring& base) = 0;
    // Opens the output and writes the head: 0 or a file error code.
    virtual int Begin(const std::wstring& path, const ::RecordInfo& header) = 0;
    // The lines of one block: 0 or a file error code.
    virtual int Write(const DecodedBlock& block) = 0;
    // Closes the output; true when the output stream has failed.
    virtual bool End() = 0;
};

class EncoderCreator {
public:
    virtual ~EncoderCreator() = default;
    virtual std::shared_ptr<Encoder> Create() = 0;
};

class EncoderCsv : public Encoder {
public:
    std::wstring MakeFileName(const std::wstring& base) override { return base + L".csv"; }
    // 26 when the file cannot be opened, 24 when the head cannot be written.
    int Begin(const std::wstring& path, const ::RecordInfo& header) override;
    // 24 when the stream has failed.
    int Write(const DecodedBlock& block) override;
    bool End() override;

    // The two head lines of a header.
    static std::string HeadLines(const ::RecordInfo& header);

private:
    std::ofstream m_out;
    ::RecordInfo m_header;
    std::string m_lines;  // one block's lines, written at once
};

class EcoderCsvCreator : public EncoderCreator {
public:
    std::shared_ptr<Encoder> Create() override { return std::make_shared<EncoderCsv>(); }
};

// Writes one record (source: records folder\record name) through an encoder into the destination
// file. 0 done or cancelled or not replaced; 25 the record cannot be read; 22 a block's status
// fails; the encoder's codes; 1 when the output failed at the end.
class RecordConverter : public k6120::Converter {
public:
    // Asked when the destination exists: true replaces it.
    using ReplaceQuestion = std::function<bool(const std::wstring& destination)>;

    RecordConverter(std::wstring source, std::wstring destination, std::shared_ptr<Encoder> encoder,
                    k6120::ILongProcessListener* listener);
    // Bytes of the record's "data" file.
    std::uint64_t Size() override;
    int Run() override;
    void SetReplaceQuestion(ReplaceQuestion question) { m_replace = std::move(question); }

private:
    std::shared_ptr<Encoder> m_encoder;
    ReplaceQuestion m_replace;
};

class RecordConverterCreator : public k6120::ConverterCreator {
public:
    explicit RecordConverterCreator(std::shared_ptr<EncoderCreator> encoders) : m_encoders(std::move(encoders)) {}
    // The destination is the encoder's file name for the destination path.
    std::shared_ptr<k6120::Converter> Create(const std::wstring& source, const std::wstring& destination,
                                             k6120::ILongProcessListener* listener) override;
    void SetReplaceQuestion(RecordConverter::ReplaceQuestion question) { m_replace = std::move(question); }

private:
    std::shared_ptr<EncoderCreator> m_encoders;
    RecordConverter::ReplaceQuestion m_replace;
};

}  // namespace Tools
