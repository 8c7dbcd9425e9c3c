#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The overview of a recorded signal: for every recorded channel, the minimum and maximum per
// screen column (at most 1000) over the whole record or a zoomed range of it. A worker thread
// fills the work arrays from the record's "data" file (decoding every block) or, when the view
// spans more than 1000 blocks and the "preview" file holds one record per block, from the small
// preview records; the preview layer copies what is done (Publish) on its timer and draws it.
// Values are the record's own: the sensor's voltage in mV for the AC channels (as stored), the
// DC values and the speed in Hz; the record reader supplies the display scaling.
namespace k6120 {

class ProjectRecorder;

// One curve of the overview.
struct RecordPreviewEntry {
    enum Kind : std::int32_t { Ac = 0, Dc = 1, Tacho = 2 };
    static constexpr std::size_t COLUMNS = 1000;

    RecordPreviewEntry(std::int32_t kind, std::int32_t channel);
    // Work arrays to their start values (the largest finite real and its negative).
    void ResetWork();
    void Widen(std::size_t column, double value)
    {
        if (value < workMin[column]) {
            workMin[column] = value;
        }
        if (value > workMax[column]) {
            workMax[column] = value;
        }
    }
    // "ICP error" and "overload" as the flags say, joined by ", ".
    std::wstring GetNote() const;

    std::int32_t kind = Ac;
    std::int32_t channel = 0;
    std::uint8_t icpError = 0;
    std::uint8_t overload = 0;
    std::vector<double> workMin;
    std::vector<double> workMax;
    std::vector<double> shownMin;
    std::vector<double> shownMax;
};

class RecordPreview {
public:
    RecordPreview() = default;
    ~RecordPreview();
    RecordPreview(const RecordPreview&) = delete;
    RecordPreview& operator=(const RecordPreview&) = delete;

    // Set-up from an open record (its stored header, counts, tail flags and files) and the
    // position of its block status; starts the worker over the whole record. False with the
    // error text "invalid arg", "record not opened", "no data" or "no measurements in preview".
    bool Load(const ProjectRecorder* record, bool statusFirst);
    // Stops the worker, deletes the entries and zeroes every count and range.
    void Clear();
    // Restarts the worker on samples first..last (clamped; written back). False without entries.
    bool SetView(std::int64_t& first, std::int64_t& last);
    void ShowAll();
    // Copies the finished columns to the shown arrays; the number of columns to draw.
    int Publish();
    // Waits for the worker to end (tests, exports); false when it is still busy after `ms`.
    bool WaitIdle(std::uint32_t ms) const;

    // Tacho entries, then DC entries, then AC entries; null past the end.
    RecordPreviewEntry* GetEntry(std::size_t index);
    const RecordPreviewEntry* GetEntry(std::size_t index) const;
    std::size_t GetEntryCount() const { return m_tacho.size() + m_dc.size() + m_ac.size(); }
    // Index of the first AC entry, or -1 without one.
    int GetFirstAcIndex() const;
    const std::wstring& GetError() const { return m_error; }
    // Work and shown marks, one per column: the last non-zero trigger mark of its samples.
    const std::vector<std::uint8_t>& GetWorkMarks() const { return m_workMarks; }
    const std::vector<std::uint8_t>& GetShownMarks() const { return m_shownMarks; }

    std::int64_t SampleToBlock(std::int64_t sample) const;
    std::int64_t SampleToColumn(std::int64_t sample) const;
    std::int64_t BlockToColumn(std::int64_t block) const;
    std::int64_t ColumnToBlock(std::int64_t column) const;
    // Times of samples a and b from the record start and their difference, 100-ns ticks.
    void SampleTimes(std::int64_t a, std::int64_t b, std::int64_t& timeA, std::int64_t& timeB, std::int64_t& difference) const;
    std::int64_t SampleTime(std::int64_t sample) const;

    std::int64_t GetColumnCount() const { return m_columns; }
    std::int64_t GetProgress() const;
    int GetShownCount() const { return m_shown; }
    bool IsBusy() const { return m_busy.load(); }
    // The source of the running (or last) view: true for the preview file.
    bool ReadsPreviewFile() const { return m_fromPreview; }
    std::int64_t GetViewFirst() const { return m_viewFirst; }
    std::int64_t GetViewLast() const { return m_viewLast; }
    std::int64_t GetTotalSamples() const { return m_totalSamples; }
    std::int64_t GetSamplesPerBlock() const { return m_samplesPerBlock; }
    std::int64_t GetBlockCount() const { return m_blockCount; }
    std::int64_t GetBlockTicks() const { return m_blockTicks; }

private:
    void Stop();
    void SetProgress(std::int64_t value);
    void DataWorker();
    void PreviewWorker();
    void Finish(std::int64_t progress);
    // The entries in the order of the data block's channels.
    std::vector<RecordPreviewEntry*> AllEntries();

    std::atomic<bool> m_run{false};
    std::atomic<bool> m_busy{false};
    std::thread m_worker;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_idle;
    std::int64_t m_progress = 0;
    std::vector<std::uint8_t> m_workMarks;
    std::vector<std::uint8_t> m_shownMarks;
    std::vector<std::unique_ptr<RecordPreviewEntry>> m_ac;
    std::vector<std::unique_ptr<RecordPreviewEntry>> m_dc;
    std::vector<std::unique_ptr<RecordPreviewEntry>> m_tacho;
    std::wstring m_dataPath;
    std::wstring m_previewPath;
    std::int64_t m_blockCount = 0;
    std::int64_t m_previewCount = 0;
    std::int64_t m_samplesPerBlock = 0;
    std::int64_t m_totalSamples = 0;
    std::uint32_t m_blockSize = 0;
    std::uint32_t m_previewSize = 0;
    std::int64_t m_blockTicks = 0;
    std::int64_t m_viewFirst = 0;
    std::int64_t m_viewLast = 0;
    std::int64_t m_viewSamples = 0;
    std::int64_t m_firstBlock = 0;
    std::int64_t m_lastBlock = 0;
    std::int64_t m_blocksInView = 0;
    std::int64_t m_columns = 0;
    int m_shown = 0;
    bool m_fromPreview = false;
    std::wstring m_error;
    // Block layout for the data worker: AC channels in block order, status place and size,
    // groups per block, sample rate (for the speed of the trigger bits).
    std::vector<std::int32_t> m_acChannels;
    std::vector<std::int32_t> m_dcChannels;
    bool m_statusFirst = false;
    std::uint32_t m_statusSize = 16;
    std::uint32_t m_groups = 0;
    std::int32_t m_sampleRate = 0;
    bool m_hasTacho = false;
};

}  // namespace k6120
