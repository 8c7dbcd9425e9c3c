/*
 * Stands in for a preview reader with data made up in its constructor, so widgets can be tested
 * without a recording. The fields are public: a test sets state such as the position, progress or
 * error text directly, and the getters report it at once. The calls that would start work only
 * count themselves or note their range. Blocks, samples, preview points and times are converted by
 * plain arithmetic on the same few fields.
 */
#pragma once

#include "widgets/RecPreviewReader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace previewtest {

// A record held in memory: rows of a sine envelope, a playing position and a preview that is
// complete (or as far as the test sets it).
class FakeReader : public widgets::RecPreviewReader {
public:
    // The initialisers set the members before the body runs, which the GetTotalSamples call in it
    // relies on.
    FakeReader(int rowCount, std::int64_t blocks, std::int64_t samplesPerBlock, double rate, int points = 1000)
        : blockCount(blocks), samplesPerBlock(samplesPerBlock), rate(rate), pointCount(points), pointsDone(points)
    {
        for (int r = 0; r < rowCount; ++r) {
            widgets::PreviewRow row;
            // The condition groups as (r == 0 && rowCount > 2): with three or more rows the first
            // is a speed row, with one or two all are Ac.
            row.kind = r == 0 && rowCount > 2 ? widgets::PreviewRowKind::Speed : widgets::PreviewRowKind::Ac;
            row.channel = r;
            for (int i = 0; i < points; ++i) {
                // Frequency and amplitude grow with the row number, so rows are easy to tell
                // apart: row 0 swings by 1, row 2 by 3. The band between minimum and maximum is
                // 0.6 wide throughout.
                const double v = std::sin(i * 0.05 * (r + 1)) * (r + 1);
                row.minimum.push_back(v - 0.3);
                row.maximum.push_back(v + 0.3);
            }
            rows.push_back(row);
        }
        // The range includes its last sample, hence the - 1. An empty record gives {0, -1}.
        computed = {0, GetTotalSamples() - 1};
        flags.assign(static_cast<std::size_t>(points), 0);
    }

    void BuildPreviewRows() override { ++builds; }
    bool IsRecordOpen() const override { return open; }
    std::wstring GetRecordName() const override { return L"Pump 3"; }
    std::int64_t GetStartTime() const override { return 0; }
    double GetSamplingFrequency() const override { return rate; }
    std::int64_t GetSamplesPerBlock() const override { return samplesPerBlock; }
    std::int64_t GetTotalSamples() const override { return blockCount * samplesPerBlock; }

    std::int64_t GetPosition() const override { return position; }
    std::int64_t GetBlockCount() const override { return blockCount; }
    // blockCount itself is allowed, so the position can stand at the very end, one past the last
    // block. blockCount must not be negative, as clamp needs ordered bounds.
    void SetPosition(std::int64_t block) override { position = std::clamp<std::int64_t>(block, 0, blockCount); }
    std::int64_t BlockToTime(std::int64_t block) const override
    {
        // Times are in units of 100 ns: 10 blocks of 1024 samples at 1024 per second are 10 s, or
        // 100000000. The rate must not be 0.
        return static_cast<std::int64_t>(static_cast<double>(block * samplesPerBlock) * 1e7 / rate);
    }
    std::int64_t GetDuration() const override { return BlockToTime(blockCount); }

    int GetRowCount() const override { return static_cast<int>(rows.size()); }
    int GetCurrentRow() const override { return current; }
    bool HasNextRow() const override { return current + 1 < GetRowCount(); }
    bool HasPreviousRow() const override { return current > 0; }
    bool NextRow() override { return HasNextRow() && (++current, true); }
    // The comma makes the step yield true whatever the new index is; returning --current alone
    // would report failure on reaching row 0.
    bool PreviousRow() override { return HasPreviousRow() && (--current, true); }
    // at() throws for a bad index, and a negative one turns into a huge unsigned value and throws
    // too.
    widgets::PreviewRow GetRow(int index) const override { return rows.at(static_cast<std::size_t>(index)); }
    widgets::PreviewScale GetRowScale(int) const override { return {1.0, 0.0, L"mm/s"}; }

    int GetPointCount() const override { return pointCount; }
    int GetPointsDone() const override { return pointsDone; }
    bool IsPreviewRunning() const override { return running; }
    std::wstring GetPreviewError() const override { return error; }
    int BlockToPoint(std::int64_t block) const override
    {
        // The end of the record falls on the last point: with 100 blocks and 1000 points, block
        // 100 gives 999 and block 50 gives 499. Both directions cut fractions, so
        // PointToBlock(499) returns 49, not 50. Blocks outside the record are not clamped.
        return blockCount > 0 ? static_cast<int>(block * (pointCount - 1) / blockCount) : 0;
    }
    std::int64_t PointToBlock(int point) const override
    {
        return pointCount > 1 ? static_cast<std::int64_t>(point) * blockCount / (pointCount - 1) : 0;
    }
    int SampleToPoint(std::int64_t sample) const override
    {
        // Unlike BlockToPoint, this is relative to the range last passed to ComputePreview: for
        // {1000, 1999} sample 1500 is point 500, and samples outside land on the first or last
        // point. The span is at least 1, so a one-sample or empty range does not divide by zero.
        const std::int64_t span = std::max<std::int64_t>(computed.second - computed.first, 1);
        return static_cast<int>(std::clamp<std::int64_t>((sample - computed.first) * (pointCount - 1) / span, 0,
                                                         pointCount - 1));
    }
    std::int64_t SampleToTime(std::int64_t sample) const override
    {
        return static_cast<std::int64_t>(static_cast<double>(sample) * 1e7 / rate);
    }
    std::int64_t SampleToBlock(std::int64_t sample) const override { return sample / samplesPerBlock; }
    std::vector<std::uint8_t> GetEventFlags() const override { return flags; }
    void ComputePreview(std::int64_t first, std::int64_t last) override
    {
        ++computes;
        // Only the range changes; rows, flags and pointsDone keep their values, so a test that
        // wants a preview in progress sets those itself.
        computed = {first, last};
    }

    std::vector<widgets::PreviewRow> rows;
    std::int64_t blockCount;
    std::int64_t samplesPerBlock;
    double rate;
    // Changing this later resizes neither the rows nor the flags, which were filled for the
    // constructor's point count.
    int pointCount;
    int pointsDone;
    bool running = false;
    bool open = true;
    std::wstring error;
    std::int64_t position = 0;
    int current = 0;
    int builds = 0;
    int computes = 0;
    std::pair<std::int64_t, std::int64_t> computed;
    std::vector<std::uint8_t> flags;
};

}  // namespace previewtest
