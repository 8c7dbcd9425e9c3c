/*
 * Turns a stream of readings into statistics on four time scales. Readings enter through AddValue
 * and gather in the base interval. Each Close hands the previous interval result to the first
 * window, and what expires from a window moves on to the next coarser one. Start has to place the
 * windows before Close feeds them, because a window takes a result only where the two overlap in
 * time. The windows are linked by raw pointers and write straight into the records of the point's
 * value block.
 */
#include "analysis/TrendStore.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "storage/FileTimes.hpp"
#include "units/NoValue.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <locale>
#include <sstream>

namespace SignalAnalysis {

using k6120::HasPositiveValue;
using k6120::HasValue;
using k6120::IsNoValue;
using k6120::LongTermAverage;
using k6120::NoValue;
using platform::FileTime;

namespace {

// Start values for minimum and maximum: any finite value replaces them, and an empty aggregate
// leaves the other side unchanged in Append.
constexpr double PLUS_INFINITY = std::numeric_limits<double>::infinity();
constexpr std::uint64_t MAX_TICKS = std::numeric_limits<std::uint64_t>::max();
const char* const DASH_LINE = "-----------------------------------------------------------------------\n";

// Time arithmetic that stops at the ends of the range instead of wrapping (damaged backups and
// readings at time 0 must not place a window at the far end of time).
FileTime Later(FileTime t, std::uint64_t ticks) { return FileTime{t.ticks > MAX_TICKS - ticks ? MAX_TICKS : t.ticks + ticks}; }
FileTime Earlier(FileTime t, std::uint64_t ticks) { return FileTime{t.ticks < ticks ? 0 : t.ticks - ticks}; }

// `index` counts from 0, the log text from 1. The lower limit also keeps TrendInterval::Start from
// taking a remainder by zero.
std::uint64_t ValidLength(std::uint64_t length, int index)
{
    if (length >= TREND_MIN_LENGTH) {
        return length;
    }
    appLog.WriteFormatted(0, L"TrendStore: interval%d of %llu ticks is below one second; one second is used", index + 1,
                          static_cast<unsigned long long>(length));
    return TREND_MIN_LENGTH;
}

// With a NaN in b the comparison is false and a is kept; the same holds for Larger.
double Smaller(double a, double b) { return b < a ? b : a; }
double Larger(double a, double b) { return b > a ? b : a; }

std::ostringstream TextStream()
{
    // The classic locale keeps the decimal point and digit grouping of the log independent of the
    // program's global locale.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

}  // namespace

// ---- TrendAggregate ------------------------------------------------------------------------

TrendAggregate::TrendAggregate() : minimum(PLUS_INFINITY), maximum(-PLUS_INFINITY) {}

TrendAggregate TrendAggregate::Of(const LongTermAverage& result)
{
    TrendAggregate a;
    // A result without an avg adds no weight: its cnt is 0 unless the record is damaged.
    a.anyValue = HasValue(result.avg);
    // The no-value marker must not be multiplied into the sum, where it would swamp the real
    // averages.
    a.weighted = a.anyValue ? static_cast<double>(result.cnt) * result.avg : 0.0;
    a.cnt = result.cnt;
    a.numSamples = result.numSamples;
    a.minimum = result.minimum;
    a.maximum = result.maximum;
    return a;
}

void TrendAggregate::Append(const TrendAggregate& later)
{
    weighted += later.weighted;
    anyValue = anyValue || later.anyValue;
    cnt += later.cnt;
    numSamples += later.numSamples;
    minimum = Smaller(minimum, later.minimum);
    maximum = Larger(maximum, later.maximum);
}

// Example for the mean: results with cnt 3, avg 2.0 and cnt 1, avg 6.0 give weighted 12 and cnt 4,
// so avg is 3.0, not the 4.0 of a plain mean of averages.
void TrendAggregate::Store(LongTermAverage& out) const
{
    // avg: no value when no result had one; the plain weighted sum (0) when the results hold
    // values but none of them positive; otherwise the cnt-weighted mean.
    out.avg = !anyValue ? NoValue() : (cnt != 0 ? weighted / static_cast<double>(cnt) : weighted);
    out.minimum = minimum;
    out.maximum = maximum;
    // The record's counts have 32 bits: larger sums stop at the maximum instead of wrapping. The
    // average above has already used the full 64-bit cnt.
    out.cnt = static_cast<std::uint32_t>(std::min<std::uint64_t>(cnt, std::numeric_limits<std::uint32_t>::max()));
    out.numSamples =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(numSamples, std::numeric_limits<std::uint32_t>::max()));
}

// ---- TrendWindow ---------------------------------------------------------------------------

TrendWindow::TrendWindow(std::uint64_t length, LongTermAverage* output) : m_length(length), m_output(output) {}

// Example with a length of 60 s: the first call with 100 s gives the window 100 to 160, not full.
// 130 changes nothing, 160 marks it full, and 170 slides it to 110 to 170. A time before the begin
// places the window anew from there.
void TrendWindow::SetTime(FileTime t)
{
    if (!(m_end > m_begin) || t < m_begin) {
        m_begin = t;
        m_end = Later(t, m_length);
        m_full = false;
    } else if (t <= m_end) {
        if (t == m_end) {
            m_full = true;
        }
        // The begin has not moved, so nothing expires and the coarser windows can stay where they
        // are.
        return;
    } else {
        m_end = t;
        m_begin = Earlier(t, m_length);
        m_full = true;
    }
    // The next window moves first, so that the expired samples handed over below are tested
    // against its new bounds.
    if (m_next != nullptr) {
        m_next->SetTime(m_begin);
    }
    // A sample that straddles the new begin stays with its full weight until its end is reached;
    // samples are never split.
    while (!m_samples.empty() && m_samples.front().end <= m_begin) {
        // A copy, since PopFront destroys the front element before the next window receives it.
        const LongTermAverage expired = m_samples.front();
        PopFront();
        if (m_next != nullptr) {
            m_next->Add(expired);
        }
    }
    RetimeSamplesAfterEnd();
}

// After the window moved back in time, samples that begin at or after its end take the span of
// the sample before them; the first sample keeps its duration from the window's begin. Samples
// are in time order, so those lie at the back.
void TrendWindow::RetimeSamplesAfterEnd()
{
    // Only times change here. The suffix sums and m_back hold no times, so they stay valid.
    std::size_t first = m_samples.size();
    while (first > 0 && m_samples[first - 1].begin >= m_end) {
        --first;
    }
    for (std::size_t i = first; i < m_samples.size(); ++i) {
        LongTermAverage& s = m_samples[i];
        if (i == 0) {
            const std::uint64_t duration = s.end > s.begin ? s.end.ticks - s.begin.ticks : 0;
            s.begin = m_begin;
            s.end = Later(m_begin, duration);
        } else {
            // The sample before has already been retimed, so a whole run of late samples ends up
            // with one common span and later expires together.
            s.begin = m_samples[i - 1].begin;
            s.end = m_samples[i - 1].end;
        }
    }
}

void TrendWindow::Add(const LongTermAverage& result)
{
    const bool afterLast = m_samples.empty() || result.begin >= m_samples.back().end;
    // A result that overlaps the last sample or misses the window is not stored here, which keeps
    // the samples in time order as the expiry loop and the retiming need.
    if (afterLast && result.end > m_begin && result.begin < m_end) {
        PushBack(result);
    } else if (m_next != nullptr) {
        m_next->Add(result);
    }
}

void TrendWindow::PushBack(const LongTermAverage& result)
{
    m_samples.push_back(result);
    m_back.Append(TrendAggregate::Of(result));
}

// Expects at least one sample. Sums are rebuilt rather than subtracted, because a minimum or
// maximum cannot be taken back out. Example: samples A, B, C give the suffix sums ABC, BC, C;
// after one pop the position points at BC, and later samples gather in m_back.
void TrendWindow::PopFront()
{
    if (m_suffixPos >= m_suffix.size()) {
        // The older part is used up: every sample moves into it, with its suffix sums.
        const std::size_t n = m_samples.size();
        m_suffix.assign(n, TrendAggregate());
        for (std::size_t i = n; i-- > 0;) {
            m_suffix[i] = TrendAggregate::Of(m_samples[i]);
            if (i + 1 < n) {
                m_suffix[i].Append(m_suffix[i + 1]);
            }
        }
        m_suffixPos = 0;
        m_back = TrendAggregate();
    }
    // The deque and the suffix position must advance together, or Total would report sums that no
    // longer match the samples.
    m_samples.pop_front();
    ++m_suffixPos;
    if (m_suffixPos >= m_suffix.size()) {
        m_suffix.clear();
        m_suffixPos = 0;
    }
}

TrendAggregate TrendWindow::Total() const
{
    TrendAggregate total = m_suffixPos < m_suffix.size() ? m_suffix[m_suffixPos] : TrendAggregate();
    total.Append(m_back);
    return total;
}

void TrendWindow::Compute(LongTermAverage& output) const
{
    output.begin = m_begin;
    output.end = m_end;
    output.completed = m_full;
    Total().Store(output);
}

// Each window reads only its own samples, so the order along the chain does not affect the
// results.
void TrendWindow::ComputeChain()
{
    for (TrendWindow* w = this; w != nullptr; w = w->m_next) {
        w->Compute(*w->m_output);
    }
}

void TrendWindow::Clear()
{
    // Equal begin and end make the next SetTime place the window afresh. Length, output and the
    // link to the next window are kept.
    m_begin = FileTime{};
    m_end = FileTime{};
    m_full = false;
    m_samples.clear();
    m_suffix.clear();
    m_suffixPos = 0;
    m_back = TrendAggregate();
}

void TrendWindow::Restore(FileTime begin, FileTime end, bool full, std::deque<LongTermAverage> samples)
{
    Clear();
    m_begin = begin;
    m_end = end;
    m_full = full;
    m_samples = std::move(samples);
    // All samples go into the newer part; the first PopFront then builds the suffix sums. The
    // samples must arrive oldest first.
    for (const auto& s : m_samples) {
        m_back.Append(TrendAggregate::Of(s));
    }
}

// ---- TrendInterval -------------------------------------------------------------------------

TrendInterval::TrendInterval(std::uint64_t length_, LongTermAverage* output, k6120::TarvelLiveValue* live)
    : length(length_), sum(NoValue()), minimum(PLUS_INFINITY), maximum(-PLUS_INFINITY), m_output(output), m_live(live)
{
}

// Example with a length of 60 s: after the interval 120 to 180, a time of 200 gives 180 to 240. A
// time of 310 lies beyond that, so the grid gives 300 to 360.
void TrendInterval::Start(FileTime t)
{
    bool follows = false;
    if (end > begin) {
        // The next interval directly after the last one, when t lies in it.
        const FileTime nextBegin = end;
        const FileTime nextEnd = Later(nextBegin, length);
        if (nextBegin <= t && t < nextEnd) {
            begin = nextBegin;
            end = nextEnd;
            follows = true;
        }
    }
    if (!follows) {
        // Aligned to the length grid counted from the FILETIME origin.
        begin = FileTime{t.ticks - t.ticks % length};
        end = Later(begin, length);
    }
    // Once the windows are running, the first one now ends where this interval begins, which is
    // where the previous result ends. That lets Close add it.
    if (m_next != nullptr) {
        m_next->SetTime(begin);
    }
    started = true;
}

void TrendInterval::Close()
{
    // The previous result leaves "avg1" for the first window; the newest stays in "avg1" only.
    if (m_output->completed && m_next != nullptr) {
        m_next->Add(*m_output);
    }
    m_output->begin = begin;
    m_output->end = end;
    m_output->cnt = cnt;
    m_output->numSamples = numSamples;
    // With cnt 0 the sum is either still the no-value marker or 0 when values came but none was
    // positive, so the average keeps the two cases apart.
    m_output->avg = cnt != 0 ? sum / cnt : sum;
    m_output->minimum = cnt != 0 ? minimum : PLUS_INFINITY;
    m_output->maximum = cnt != 0 ? maximum : -PLUS_INFINITY;
    m_output->completed = true;
    Clear();
    if (m_next != nullptr) {
        m_next->ComputeChain();
    }
}

// Example: the readings 4, 6, a negative one and a no-value marker give sum 10, cnt 2 and
// numSamples 4, hence an average of 5.
void TrendInterval::Add(double value)
{
    if (HasValue(value) && IsNoValue(sum)) {
        sum = 0.0;
    }
    if (HasPositiveValue(value)) {
        sum += value;
        minimum = Smaller(minimum, value);
        maximum = Larger(maximum, value);
        ++cnt;
    }
    ++numSamples;
}

// The accumulator only; begin and end stay so that the next interval can follow.
void TrendInterval::Clear()
{
    cnt = 0;
    numSamples = 0;
    sum = NoValue();
    minimum = PLUS_INFINITY;
    maximum = -PLUS_INFINITY;
    completed = false;
    started = false;
}

// ---- TrendStore ----------------------------------------------------------------------------

TrendStore::TrendStore(k6120::TarvelValueBlock* point, const std::wstring& name, bool logInitialState,
                       std::uint32_t savePeriod, std::uint64_t length1, std::uint64_t length2, std::uint64_t length3,
                       std::uint64_t length4)
    : m_name(name),
      m_savePeriod(savePeriod),
      m_point(point != nullptr ? point : &m_ownBlock),
      m_interval(ValidLength(length1, 0), &m_point->avg[0], &m_point->live)
{
    const std::uint64_t lengths[3] = {length2, length3, length4};
    // The windows point at each other's elements, so the vector must not reallocate once they are
    // linked.
    m_windows.reserve(3);
    for (int i = 0; i < 3; ++i) {
        m_windows.emplace_back(ValidLength(lengths[i], i + 1), &m_point->avg[static_cast<std::size_t>(i) + 1]);
    }
    m_interval.SetNext(&m_windows[0]);
    m_windows[0].SetNext(&m_windows[1]);
    m_windows[1].SetNext(&m_windows[2]);

    // Needs all windows in place, since reading a backup restores into them and a damaged one
    // clears them.
    LoadBackup();
    m_point->used = true;
    if (ReportLevel() < 1) {
        return;
    }
    m_log.Open(m_name + L".log", 2000, 2);
    m_logOpen = true;
    if (logInitialState) {
        auto text = TextStream();
        text << DASH_LINE << "INIT STATE:\n";
        m_point->WriteText(text);
        text << DASH_LINE;
        m_log.WriteRaw(text.str());
        m_log.CloseFile();
    }
}

TrendStore::~TrendStore()
{
    // An exception that left the destructor would end the program.
    try {
        SaveBackup();
    } catch (const std::exception& e) {
        // Out of memory for the backup image: the previous backup stays.
        appLog.WriteFormatted(0, L"TrendStore::~TrendStore: %s: %hs", m_name, e.what());
    }
}

int TrendStore::ReportLevel() const { return m_filling ? 0 : instrumentConfig.longTermAvg.report; }

// A reading counts as a whole in one interval. With the interval 0 to 60 s, a reading from 58 to
// 62 belongs to it and closes it at once; the next one, from 62, starts 60 to 120.
void TrendStore::AddValue(FileTime begin, FileTime end, double value, std::uint32_t status, bool liveFlag)
{
    const int report = ReportLevel();
    if (report >= 2) {
        auto line = TextStream();
        k6120::WriteFileTimeText(begin, line);
        line << " - ";
        k6120::WriteFileTimeText(end, line);
        line << ": " << value << "\n";
        m_pending += line.str();
    }
    if (m_createTrend) {
        // Cleared before the call, because FillHistory calls AddValue again and would otherwise
        // recurse without end.
        m_createTrend = false;
        FillHistory(begin, value, status, liveFlag);
    }
    if (end < begin) {
        end = begin;
    }
    bool closed = false;
    if (!m_interval.started) {
        m_interval.Start(begin);
    } else if (end < m_interval.begin || begin >= m_interval.end) {
        closed = true;
        m_interval.Close();
        m_interval.Start(begin);
    }
    m_interval.Add(value);
    if (end >= m_interval.end) {
        closed = true;
        m_interval.Close();
    }
    UpdateLive(begin, value, status, liveFlag);
    // One reading can close two intervals, the old one and its own, but is logged and counted
    // towards the save period once.
    if (closed) {
        AfterClose(report);
    }
    MarkCompleted();
}

// The history before the first reading, rising linearly from 70 % to the reading's value over
// the four lengths, one value every tenth of the interval (at least every second). Only a
// valid positive reading gives a history: the no-value marker or a negative value would fill
// the store with values that are none.
void TrendStore::FillHistory(FileTime begin, double value, std::uint32_t status, bool liveFlag)
{
    if (!HasPositiveValue(value)) {
        appLog.WriteFormatted(-1, L"TrendStore::AddValue: %s: first value has no positive value, no history made", m_name);
        return;
    }
    const std::uint64_t seconds1 = m_interval.length / TREND_TICKS_PER_SECOND;
    std::uint64_t totalTicks = m_interval.length;
    std::uint64_t totalSeconds = seconds1;
    for (const auto& w : m_windows) {
        totalTicks += w.Length();
        totalSeconds += w.Length() / TREND_TICKS_PER_SECOND;
    }
    // Example with lengths of 60, 600, 3600 and 86400 s: the step is 6 s and n is 90660 / 6 =
    // 15110. For a value of 10, v climbs from 7 towards 10. Every length is at least one second,
    // so n is never 0.
    const std::uint64_t stepSeconds = std::max<std::uint64_t>(1, seconds1 / 10);
    const std::uint64_t n = totalSeconds / stepSeconds;
    const double slope = value * 0.3 / static_cast<double>(n);
    double v = value - static_cast<double>(n) * slope;
    const std::uint64_t step = stepSeconds * TREND_TICKS_PER_SECOND;
    m_filling = true;
    for (FileTime t = Earlier(begin, totalTicks); t < begin; t = Later(t, step)) {
        AddValue(t, t, v, status, liveFlag);
        v += slope;
    }
    m_filling = false;
}

void TrendStore::UpdateLive(FileTime begin, double value, std::uint32_t status, bool liveFlag)
{
    k6120::TarvelLiveValue& live = m_point->live;
    // The status is stored even without a value; time, live, minimum and maximum then keep their
    // last contents.
    live.flags = status;
    if (!HasValue(value)) {
        live.valid = false;
        return;
    }
    live.time = begin;
    live.valid = liveFlag;
    live.live = value;
    live.minimum = m_interval.minimum;
    live.maximum = m_interval.maximum;
}

void TrendStore::AfterClose(int report)
{
    if (report != 0) {
        WriteCloseLog(report);
    }
    ++m_closedCount;
    // The count goes on rising during the history fill, so the first close after it saves at once
    // if the save period has been reached by then.
    const std::uint32_t period = m_filling ? std::numeric_limits<std::uint32_t>::max() : m_savePeriod;
    if (m_closedCount >= period) {
        SaveBackup();
        m_closedCount = 0;
    }
}

void TrendStore::WriteCloseLog(int report)
{
    auto text = TextStream();
    text << m_pending;
    m_pending.clear();
    if (m_point->avg[0].cnt == 1) {
        text << "!!!\n";
    }
    m_point->WriteText(text);
    if (report >= 2) {
        m_point->avg[0].WriteText(text);
        text << "\n";
        for (const auto& w : m_windows) {
            // A temporary record, so that logging leaves the point's own results untouched.
            LongTermAverage aggregate;
            w.Compute(aggregate);
            aggregate.WriteText(text);
            text << " {";
            for (const auto& s : w.Samples()) {
                text << "{";
                s.WriteText(text);
                text << "}" << ", ";
            }
            text << "}" << "\n";
        }
    }
    text << "\n";
    if (m_logOpen) {
        m_log.WriteRaw(text.str());
        m_log.CloseFile();
    }
}

// A coarser result that holds values means the finer ones have seen their whole span.
void TrendStore::MarkCompleted()
{
    // Runs after every reading, because each close sets the windows' completed flags from their
    // own state again.
    auto& avg = m_point->avg;
    for (std::size_t i = 3; i > 0; --i) {
        if (avg[i].numSamples > 0) {
            avg[i - 1].completed = true;
        }
    }
}

void TrendStore::Reset()
{
    m_point->Reset();
    m_interval.Clear();
    // TrendInterval::Clear leaves the times alone; zeroing them makes the next Start align to the
    // grid instead of following an old interval.
    m_interval.begin = FileTime{};
    m_interval.end = FileTime{};
    for (auto& w : m_windows) {
        w.Clear();
    }
}

}  // namespace SignalAnalysis
