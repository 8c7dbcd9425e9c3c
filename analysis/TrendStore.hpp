#pragma once

#include "buffers/TarvelValueBlock.hpp"
#include "platform/Clock.hpp"
#include "utils/Logger.hpp"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace k6120 {
class Stream;
}

// Long-term statistics of one monitored value of a Tarvel point: a base interval on a fixed
// time grid and three sliding windows, each fed with the results that leave the finer level.
// The store writes the four results into "avg1".."avg4" of the point's value block (not owned)
// and the latest reading into its live value, keeps its state in a backup file in the
// "Averaging" folder and writes an optional diagnostic log beside it. No lock of its own: the
// owning processor calls it on one thread. Times are FILETIME ticks of 100 ns.
namespace SignalAnalysis {

inline constexpr std::uint64_t TREND_TICKS_PER_SECOND = 10'000'000ULL;
// Shorter lengths are taken as one second: a length of 0 would put every time on no grid.
inline constexpr std::uint64_t TREND_MIN_LENGTH = TREND_TICKS_PER_SECOND;
// Files older than this (by last write, local time) are purged: 28 days.
inline constexpr std::uint64_t TREND_PURGE_AGE = 28ULL * 24 * 3600 * TREND_TICKS_PER_SECOND;
// A backup larger than this is taken as damaged (a week of one-second results is about 35 MB).
inline constexpr std::uintmax_t TREND_MAX_BACKUP_BYTES = 1ULL << 30;

// Sums of a run of results, combinable in order: what a window reports is the sum of its samples.
struct TrendAggregate {
    double weighted = 0.0;  // sum of cnt x avg over results that have an avg
    bool anyValue = false;  // some result had an avg
    std::uint64_t cnt = 0;
    std::uint64_t numSamples = 0;
    double minimum;
    double maximum;

    TrendAggregate();
    static TrendAggregate Of(const k6120::LongTermAverage& result);
    // this := this followed by `later`.
    void Append(const TrendAggregate& later);
    // Into the statistic fields of a result record (avg, minimum, maximum, cnt, num_samples).
    void Store(k6120::LongTermAverage& out) const;
};

// One sliding window. Its samples are results in time order, oldest first; the sums over them
// are kept as two stacks (suffix sums of the older part, a running sum of the newer part), so
// a new result, an expired one and the window's result each cost O(1) amortised.
class TrendWindow {
public:
    TrendWindow(std::uint64_t length, k6120::LongTermAverage* output);

    void SetNext(TrendWindow* next) { m_next = next; }
    // Places the window by the time where the finer level begins and expires what falls out.
    void SetTime(platform::FileTime t);
    // Takes a result that lies after the last sample and overlaps the window; others go on to
    // the next window (dropped after the last).
    void Add(const k6120::LongTermAverage& result);
    // The window's result into `output` (also used with a temporary record for the log).
    void Compute(k6120::LongTermAverage& output) const;
    // Compute into the own output, then the same for every coarser window.
    void ComputeChain();
    void Clear();
    // Takes the state read from a backup.
    void Restore(platform::FileTime begin, platform::FileTime end, bool full, std::deque<k6120::LongTermAverage> samples);

    std::uint64_t Length() const { return m_length; }
    platform::FileTime Begin() const { return m_begin; }
    platform::FileTime End() const { return m_end; }
    bool Full() const { return m_full; }
    const std::deque<k6120::LongTermAverage>& Samples() const { return m_samples; }

private:
    void PushBack(const k6120::LongTermAverage& result);
    void PopFront();
    void RetimeSamplesAfterEnd();
    TrendAggregate Total() const;

    std::uint64_t m_length;
    k6120::LongTermAverage* m_output;
    platform::FileTime m_begin{};
    platform::FileTime m_end{};
    TrendWindow* m_next = nullptr;
    std::deque<k6120::LongTermAverage> m_samples;
    bool m_full = false;
    // m_suffix[m_suffixPos + j]: sum of the older samples j, j + 1, ... (m_suffix.size() - m_suffixPos of them).
    std::vector<TrendAggregate> m_suffix;
    std::size_t m_suffixPos = 0;
    TrendAggregate m_back;  // sum of the samples after the older part
};

// The base interval: values between begin and end, aligned to a grid of its length.
class TrendInterval {
public:
    TrendInterval(std::uint64_t length, k6120::LongTermAverage* output, k6120::TarvelLiveValue* live);

    void SetNext(TrendWindow* next) { m_next = next; }
    void Start(platform::FileTime t);
    void Close();
    void Add(double value);
    void Clear();

    std::uint64_t length;
    platform::FileTime begin{};
    platform::FileTime end{};
    std::uint32_t cnt = 0;
    std::uint32_t numSamples = 0;
    double sum;  // no value until a value came
    double minimum;
    double maximum;
    bool completed = false;
    bool started = false;

private:
    k6120::LongTermAverage* m_output;
    TrendWindow* m_next = nullptr;
    k6120::TarvelLiveValue* m_live;
};

class TrendStore {
public:
    // `lengths` in ticks: the interval and the three windows, from fine to coarse. Loads the
    // backup at `name`, marks the point block used and opens the log when "report" asks for one.
    TrendStore(k6120::TarvelValueBlock* point, const std::wstring& name, bool logInitialState, std::uint32_t savePeriod,
               std::uint64_t length1, std::uint64_t length2, std::uint64_t length3, std::uint64_t length4);
    // Saves the backup.
    ~TrendStore();
    TrendStore(const TrendStore&) = delete;
    TrendStore& operator=(const TrendStore&) = delete;

    // One reading from begin to end; `value` may be the no-value marker; `status` is the
    // reading's status word, stored with the live value.
    void AddValue(platform::FileTime begin, platform::FileTime end, double value, std::uint32_t status, bool liveFlag);

    // Backup file; a missing file starts empty (with the history fill when the global setting
    // asks for it), a damaged one resets the store.
    void LoadBackup();
    // Replaces the backup crash-safely; false (and logged) when it could not be written.
    bool SaveBackup();
    bool WriteBackup(k6120::Stream& stream) const;
    // Reads a whole backup from the stream into the store; false on a damaged backup.
    bool ReadBackup(k6120::Stream& stream);
    void Reset();

    const std::wstring& Name() const { return m_name; }
    const TrendInterval& Interval() const { return m_interval; }
    const std::vector<TrendWindow>& Windows() const { return m_windows; }
    const k6120::TarvelValueBlock& Point() const { return *m_point; }
    bool CreateTrend() const { return m_createTrend; }

private:
    int ReportLevel() const;
    void FillHistory(platform::FileTime begin, double value, std::uint32_t status, bool liveFlag);
    void UpdateLive(platform::FileTime begin, double value, std::uint32_t status, bool liveFlag);
    void WriteCloseLog(int report);
    void AfterClose(int report);
    void MarkCompleted();
    bool ReadInterval(k6120::Stream& stream);
    bool ReadWindow(k6120::Stream& stream, TrendWindow& window);
    bool WriteInterval(k6120::Stream& stream) const;
    bool WriteWindow(k6120::Stream& stream, const TrendWindow& window) const;

    std::wstring m_name;
    std::uint32_t m_savePeriod;
    std::uint32_t m_closedCount = 0;
    k6120::TarvelValueBlock m_ownBlock;  // stands in when no point block is given
    k6120::TarvelValueBlock* m_point;
    TrendInterval m_interval;
    std::vector<TrendWindow> m_windows;
    std::string m_pending;
    Logger m_log;
    bool m_logOpen = false;
    bool m_createTrend = false;
    // While the history fill runs: no log and no backup.
    bool m_filling = false;
};

// The backup path "<Averaging>/<name>_id<point>_ch<channel>_<kind>.bck"; creates the folder
// first (under one process-wide lock). Path separators in the texts become "_".
std::wstring BuildTrendFileName(const std::wstring& name, int pointId, int channel, const std::wstring& kind);
// Deletes the files of the "Averaging" folder last written more than 28 days ago, except those
// whose name contains `keep`, then the folder when it is empty.
void PurgeTrendFiles(const std::wstring& keep);
// The same on a given folder at a given local time.
void PurgeTrendFolder(const std::wstring& folder, const std::wstring& keep, platform::FileTime now);

}  // namespace SignalAnalysis
