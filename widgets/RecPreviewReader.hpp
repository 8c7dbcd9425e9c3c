#pragma once

#include "utils/Hook.hpp"

#include <cstdint>
#include <string>
#include <vector>

// What the record previews read of a stored record and its preview: the record reader implements
// it (its state is shared with the playback and preview threads, so every accessor locks). Rows
// are the record's signals: the speed row first (when the record has one), then the DC channels,
// then the AC channels. Positions of the playing record are 64-bit block numbers (0 to the block
// count); positions of a selection are 64-bit sample numbers.
namespace widgets {

enum class PreviewRowKind { Ac, Dc, Speed };

// One row of the preview: one value pair per preview point (minimum and maximum).
struct PreviewRow {
    PreviewRowKind kind = PreviewRowKind::Ac;
    int channel = 0;  // counted from 0
    std::vector<double> minimum;
    std::vector<double> maximum;
    bool icpError = false;
    bool overload = false;
};

// The shown values of a row are raw × factor + offset, in the unit.
struct PreviewScale {
    double factor = 1.0;
    double offset = 0.0;
    std::wstring unit;
};

class RecPreviewReader {
public:
    virtual ~RecPreviewReader() = default;

    // ---- record ----------------------------------------------------------------------------------
    // Builds the rows of the open record and selects the first AC row (the first row without one).
    virtual void BuildPreviewRows() = 0;
    virtual bool IsRecordOpen() const = 0;
    virtual std::wstring GetRecordName() const = 0;
    // 100 ns file time of the record's first sample.
    virtual std::int64_t GetStartTime() const = 0;
    virtual double GetSamplingFrequency() const = 0;
    virtual std::int64_t GetSamplesPerBlock() const = 0;
    virtual std::int64_t GetTotalSamples() const = 0;

    // ---- playing position (blocks) ---------------------------------------------------------------
    virtual std::int64_t GetPosition() const = 0;
    virtual std::int64_t GetBlockCount() const = 0;
    // Clamped to 0..block count; the playback is told of the change.
    virtual void SetPosition(std::int64_t block) = 0;
    // 100 ns ticks from the record start at a block, and the record's duration.
    virtual std::int64_t BlockToTime(std::int64_t block) const = 0;
    virtual std::int64_t GetDuration() const = 0;

    // ---- rows ------------------------------------------------------------------------------------
    virtual int GetRowCount() const = 0;
    virtual int GetCurrentRow() const = 0;
    virtual bool HasNextRow() const = 0;
    virtual bool HasPreviousRow() const = 0;
    virtual bool NextRow() = 0;
    virtual bool PreviousRow() = 0;
    // A copy, taken under the reader's lock.
    virtual PreviewRow GetRow(int index) const = 0;
    virtual PreviewScale GetRowScale(int index) const = 0;

    // ---- preview ---------------------------------------------------------------------------------
    // Points per row (normally 1000), the points computed so far, whether it still computes.
    virtual int GetPointCount() const = 0;
    virtual int GetPointsDone() const = 0;
    virtual bool IsPreviewRunning() const = 0;
    // Empty, or why there is no preview ("invalid arg", "no data", "record not opened", ...).
    virtual std::wstring GetPreviewError() const = 0;
    // Playing position (block) to the preview point under it and back.
    virtual int BlockToPoint(std::int64_t block) const = 0;
    virtual std::int64_t PointToBlock(int point) const = 0;
    // Sample position to the preview point under it (of the range last computed), to a time from
    // the record start (100 ns) and to its block.
    virtual int SampleToPoint(std::int64_t sample) const = 0;
    virtual std::int64_t SampleToTime(std::int64_t sample) const = 0;
    virtual std::int64_t SampleToBlock(std::int64_t sample) const = 0;
    // One byte per preview point: 1 where an event mark is.
    virtual std::vector<std::uint8_t> GetEventFlags() const = 0;
    // Recomputes the envelopes over samples first..last in the preview's thread (a running
    // computation is stopped first).
    virtual void ComputePreview(std::int64_t first, std::int64_t last) = 0;
};

// The reader of the record that the instrument's signal source plays, or null: the record reader
// registers it.
utils::Hook<RecPreviewReader*()>& FindPlayedRecordHook();

}  // namespace widgets

namespace widgets {
// The audio output's level (-50..100) for the preview's arrow keys without a record; false when
// there is no audio output. The audio output registers it.
utils::Hook<bool(int& level)>& PreviewAudioLevelHook();
utils::Hook<bool()>& PreviewAudioOverloadHook();
}  // namespace widgets
