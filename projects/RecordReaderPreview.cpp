#include "projects/RecordReaderPreview.hpp"

#include "projects/RecordReader.hpp"

#include <algorithm>

namespace k6120 {

void RecordReaderPreview::BuildPreviewRows() { m_reader.ReloadPreview(); }

bool RecordReaderPreview::IsRecordOpen() const { return m_reader.IsOpen(); }

std::wstring RecordReaderPreview::GetRecordName() const { return m_reader.Project::GetName(); }

std::int64_t RecordReaderPreview::GetStartTime() const
{
    return static_cast<std::int64_t>(m_reader.GetHeader().info.startTime);
}

double RecordReaderPreview::GetSamplingFrequency() const
{
    return static_cast<double>(RecordFormat::GetSampleRate(m_reader.GetHeader().info));
}

std::int64_t RecordReaderPreview::GetSamplesPerBlock() const
{
    return static_cast<std::int64_t>(RecordFormat::GetSamplesPerBlock(m_reader.GetHeader().info));
}

std::int64_t RecordReaderPreview::GetTotalSamples() const { return GetBlockCount() * GetSamplesPerBlock(); }

std::int64_t RecordReaderPreview::GetPosition() const { return static_cast<std::int64_t>(m_reader.GetPosition()); }

std::int64_t RecordReaderPreview::GetBlockCount() const
{
    return static_cast<std::int64_t>(m_reader.ProjectRecorder::GetBlockCount());
}

void RecordReaderPreview::SetPosition(std::int64_t block)
{
    m_reader.RecordPlayback::SetPosition(static_cast<std::uint64_t>(std::clamp<std::int64_t>(block, 0, GetBlockCount())));
}

std::int64_t RecordReaderPreview::BlockToTime(std::int64_t block) const
{
    return block * static_cast<std::int64_t>(RecordFormat::GetBlockDuration(m_reader.GetHeader().info));
}

std::int64_t RecordReaderPreview::GetDuration() const { return BlockToTime(GetBlockCount()); }

int RecordReaderPreview::GetRowCount() const { return static_cast<int>(m_reader.GetPreview().GetEntryCount()); }

int RecordReaderPreview::GetCurrentRow() const { return m_reader.GetSelectedIndex(); }

bool RecordReaderPreview::HasNextRow() const { return GetCurrentRow() + 1 < GetRowCount(); }

bool RecordReaderPreview::HasPreviousRow() const { return GetCurrentRow() > 0; }

bool RecordReaderPreview::NextRow()
{
    const int before = GetCurrentRow();
    m_reader.NextEntry();
    return GetCurrentRow() != before;
}

bool RecordReaderPreview::PreviousRow()
{
    const int before = GetCurrentRow();
    m_reader.PreviousEntry();
    return GetCurrentRow() != before;
}

widgets::PreviewRow RecordReaderPreview::GetRow(int index) const
{
    widgets::PreviewRow row;
    const RecordPreviewEntry* entry = m_reader.GetPreview().GetEntry(static_cast<std::size_t>(std::max(index, 0)));
    if (entry == nullptr) {
        return row;
    }
    row.kind = entry->kind == RecordPreviewEntry::Ac   ? widgets::PreviewRowKind::Ac
               : entry->kind == RecordPreviewEntry::Dc ? widgets::PreviewRowKind::Dc
                                                       : widgets::PreviewRowKind::Speed;
    row.channel = entry->channel;
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(m_reader.GetPreview().GetColumnCount(), 0));
    row.minimum.assign(entry->shownMin.begin(), entry->shownMin.begin() + static_cast<std::ptrdiff_t>(n));
    row.maximum.assign(entry->shownMax.begin(), entry->shownMax.begin() + static_cast<std::ptrdiff_t>(n));
    row.icpError = entry->icpError != 0;
    row.overload = entry->overload != 0;
    return row;
}

widgets::PreviewScale RecordReaderPreview::GetRowScale(int index) const
{
    RecordEntryScale scale;
    m_reader.GetEntryScale(static_cast<std::size_t>(std::max(index, 0)), scale);
    return {scale.factor, scale.offset, scale.unit};
}

int RecordReaderPreview::GetPointCount() const { return static_cast<int>(m_reader.GetPreview().GetColumnCount()); }

int RecordReaderPreview::GetPointsDone() const
{
    // The layer asks on its timer: the columns the worker finished are handed over here.
    return m_reader.GetPreview().Publish();
}

bool RecordReaderPreview::IsPreviewRunning() const { return m_reader.GetPreview().IsBusy(); }

std::wstring RecordReaderPreview::GetPreviewError() const { return m_reader.GetPreview().GetError(); }

int RecordReaderPreview::BlockToPoint(std::int64_t block) const
{
    return static_cast<int>(m_reader.GetPreview().BlockToColumn(block));
}

std::int64_t RecordReaderPreview::PointToBlock(int point) const { return m_reader.GetPreview().ColumnToBlock(point); }

int RecordReaderPreview::SampleToPoint(std::int64_t sample) const
{
    return static_cast<int>(m_reader.GetPreview().SampleToColumn(sample));
}

std::int64_t RecordReaderPreview::SampleToTime(std::int64_t sample) const
{
    return m_reader.GetPreview().SampleTime(sample);
}

std::int64_t RecordReaderPreview::SampleToBlock(std::int64_t sample) const
{
    return m_reader.GetPreview().SampleToBlock(sample);
}

std::vector<std::uint8_t> RecordReaderPreview::GetEventFlags() const
{
    const RecordPreview& preview = m_reader.GetPreview();
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(std::max<std::int64_t>(preview.GetColumnCount(), 0)), 0);
    const std::vector<std::uint8_t>& marks = preview.GetShownMarks();
    for (std::size_t i = 0; i < flags.size() && i < marks.size(); ++i) {
        flags[i] = marks[i] != 0 ? 1 : 0;
    }
    return flags;
}

void RecordReaderPreview::ComputePreview(std::int64_t first, std::int64_t last)
{
    m_reader.GetPreview().SetView(first, last);
}

}  // namespace k6120
