#pragma once

#include "widgets/RecPreviewReader.hpp"

// The record preview layers' view of a record reader: its overview entries as rows, its playing
// position and the conversions between samples, blocks, columns and times. Owned by the reader
// (RecordReader::GetPreviewReader) and used on the user-interface thread; the overview's worker
// thread hands over its columns through RecordPreview::Publish.
namespace k6120 {

class RecordReader;

class RecordReaderPreview : public widgets::RecPreviewReader {
public:
    explicit RecordReaderPreview(RecordReader& reader) : m_reader(reader) {}

    void BuildPreviewRows() override;
    bool IsRecordOpen() const override;
    std::wstring GetRecordName() const override;
    std::int64_t GetStartTime() const override;
    double GetSamplingFrequency() const override;
    std::int64_t GetSamplesPerBlock() const override;
    std::int64_t GetTotalSamples() const override;

    std::int64_t GetPosition() const override;
    std::int64_t GetBlockCount() const override;
    void SetPosition(std::int64_t block) override;
    std::int64_t BlockToTime(std::int64_t block) const override;
    std::int64_t GetDuration() const override;

    int GetRowCount() const override;
    int GetCurrentRow() const override;
    bool HasNextRow() const override;
    bool HasPreviousRow() const override;
    bool NextRow() override;
    bool PreviousRow() override;
    widgets::PreviewRow GetRow(int index) const override;
    widgets::PreviewScale GetRowScale(int index) const override;

    int GetPointCount() const override;
    int GetPointsDone() const override;
    bool IsPreviewRunning() const override;
    std::wstring GetPreviewError() const override;
    int BlockToPoint(std::int64_t block) const override;
    std::int64_t PointToBlock(int point) const override;
    int SampleToPoint(std::int64_t sample) const override;
    std::int64_t SampleToTime(std::int64_t sample) const override;
    std::int64_t SampleToBlock(std::int64_t sample) const override;
    std::vector<std::uint8_t> GetEventFlags() const override;
    void ComputePreview(std::int64_t first, std::int64_t last) override;

private:
    RecordReader& m_reader;
};

}  // namespace k6120
