#pragma once

#include "units/Unit.hpp"

#include <atomic>
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Logger;
class OnlineData;
class OnlineQueue;

namespace k6120 {
class ValueTrend;
}

// An amplitude spectrum reduced for the change check: single lines up to 10 Hz, linear bands up
// to 1600 Hz, then octave bands (upper edges 3200, 6400, … Hz). A set mark is a peak at or above
// the minimum threshold; only marked bands are compared.
struct SpectrumBands {
    bool enabled = false;
    std::vector<double> values;
    std::vector<std::uint8_t> marks;  // one per value, 0 or 1
    std::size_t singleLines = 0;      // index where the linear bands start
    double lineSpacing = 0.0;         // Hz
    std::size_t firstOctave = 0;      // index of the first octave band
    double bandWidth = 0.0;           // Hz, of the linear bands
};

// A spectrum given as amplitude and phase lines (phase in degrees), compared line by line.
struct SpectrumLines {
    bool enabled = false;
    std::vector<double> amplitudes;
    std::vector<double> phases;
};

// What the regulator checked and saved, per reason. `last` is written into the summary but no
// reason advances it. `bands`: entry 0 below the first octave band, then one per octave band.
struct RegulatorCounters {
    std::int32_t checked = 0;
    std::int32_t saved = 0;
    std::int32_t start = 0;
    std::int32_t systemTimeChange = 0;
    std::int32_t headStatusChange = 0;
    std::int32_t significantChange = 0;
    std::int32_t spectrumSignificantChange = 0;
    std::int32_t timeInterval = 0;
    std::int32_t allReadings = 0;
    std::int32_t oneReading = 0;
    std::int32_t last = 0;
    std::vector<std::int32_t> bands;
    std::int32_t nC = 0;
};

// The last reading that reached the decision, ready to be queued: its values, spectrum forms and
// the queued reading record bytes (the vector is reused from reading to reading).
struct RegulatorSnapshot {
    std::uint64_t timeStamp = 0;
    std::vector<std::complex<double>> values;
    SpectrumBands bands;
    SpectrumLines lines;
    std::uint32_t status = 0;
    bool statusToSave = false;
    std::int32_t averages = 0;
    bool minOk = false;
    std::vector<std::uint8_t> record;
};

// The save policy of one regulator as it was resolved at construction, from the measurement's
// script settings or from the configuration. Times are 100-ns ticks.
struct RegulatorPolicy {
    bool fromScript = false;
    bool allReadings = false;
    bool checkChanges = false;
    bool checkInterval = true;
    bool saveFirstAfterCondition = false;
    bool intervalWithoutInterest = false;
    std::int64_t saveInterval = 0;
    std::int64_t delayAfterMin = 0;
    std::int64_t minInterval = 0;
    std::int64_t summaryInterval = 0;
    bool ignoreUpTo10Hz = false;
    std::vector<double> abs;
    std::vector<double> rel;
    std::vector<double> min;
    int logLevel = 0;
};

// A significant band or line found by the spectrum comparison.
struct SpectrumBandChange {
    std::size_t index = 0;
    double frequency = 0.0;
    double refVal = 0.0;
    double tstVal = 0.0;
    bool refPeak = false;
    bool tstPeak = false;
};

struct SpectrumLineChange {
    std::size_t index = 0;
    double refAmpl = 0.0;
    double refPhase = 0.0;
    double tstAmpl = 0.0;
    double tstPhase = 0.0;
};

// The threshold of a unit in a list "unit,number;unit,number;…" (e.g. "µm,10;mm/s,0.3"): the
// unit's own entry, else the first of 24 candidate units that converts into the unit and has an
// entry, scaled into the unit; 0 without a match.
double LookupUnitThreshold(const k6120::Unit& unit, std::wstring_view text);

// The save decision of one online cell: every reading of the measurement is checked and saved
// into the current queue when it is the first, was asked for, changed its status, changed
// significantly against the last saved reading (values, reduced spectrum or spectrum lines) or
// is due by the save interval; each save carries a reason letter (S R A H T N F L M C P I) that
// goes into the cell's data. Counts go into the cell's summary CSV, and at log level 2 and above
// a trace of the decisions into the cell log.
//
// Threads: OnNewReading runs on the measuring thread; RequestOneReading, SetAllReadings and
// IsAllReadingsOn also run on the server's connection threads. The request flag and the timed
// all-readings state are atomics; everything else belongs to the measuring thread.
class OnlineRegulator {
public:
    static constexpr std::uint64_t NO_END = ~std::uint64_t{0};
    static constexpr double LEAST_BAND_WIDTH = 4.0;  // Hz

    // The logs may be null; the queue must outlive the regulator.
    OnlineRegulator(OnlineData& data, Logger* cellLog, Logger* summaryLog, OnlineQueue& queue);
    ~OnlineRegulator();
    OnlineRegulator(const OnlineRegulator&) = delete;
    OnlineRegulator& operator=(const OnlineRegulator&) = delete;

    // The decision on the reading now held by the cell's data, then the status text, the trace
    // line and the summary line. 1 when the reading (or the one before it) was queued, else 0.
    int OnNewReading();

    // Set by a connection thread, taken by the measuring thread at the next reading.
    void RequestOneReading();
    bool IsOneReadingRequested() const { return m_oneReadingRequested.load(); }
    // until: local FILETIME after which the timed state lapses (NO_END: none). On also requests
    // one reading.
    void SetAllReadings(bool on, std::uint64_t until);
    // The timed all-readings state; an expired one is switched off here (logged once).
    bool IsAllReadingsOn();
    // The next reading is a start again; counters, references and snapshot are emptied.
    void Reset();

    // ---- the steps of a decision (the spectrum ones are also used on their own) ----
    // Returns the reason letter of the last successful push, or 'X'.
    char Decide();
    void TakeSnapshot();
    bool BuildReadingRecord();
    bool PushSnapshot(char reason);
    bool IsSignificantChange(std::complex<double> current, std::complex<double> saved, double abs, double rel);
    void WriteStatusLine();
    std::string WriteCounts() const;

    // Rebuilds the current bands from amplitudes a[0..n-1] with line spacing df (Hz).
    void BuildSpectrumBands(const double* a, std::size_t n, double df, double leastBandWidth, double threshold,
                            bool demodKind);
    // Clears the marks of the indices first..last that are not peaks of `values` (count entries).
    static void KeepPeaks(const double* values, std::size_t count, std::size_t first, std::size_t last,
                          std::vector<std::uint8_t>& marks);
    bool CompareBands(const SpectrumBands& saved, const SpectrumBands& current, double abs, double rel,
                      SpectrumBandChange& change);
    static bool CompareLines(const SpectrumLines& saved, const SpectrumLines& current, double abs, double rel,
                             double min, SpectrumLineChange& change);

    // The summary file's column names with the given number of band counters (0: no spectrum
    // columns).
    static std::string SummaryHeader(std::size_t bandCounters);

    const RegulatorPolicy& GetPolicy() const { return m_policy; }
    const RegulatorCounters& GetCounters() const { return m_counters; }
    const SpectrumBands& GetCurrentBands() const { return m_currentBands; }
    const SpectrumBands& GetSavedBands() const { return m_savedBands; }
    const RegulatorSnapshot& GetSnapshot() const { return m_snapshot; }
    std::uint64_t GetLastSavedTime() const { return m_lastSavedTime; }
    bool IsMinOk() const { return m_minOk; }
    // The trace of the current decision (emptied by OnNewReading after writing it).
    const std::string& GetTrace() const { return m_trace; }
    std::uint32_t GetMeasurementId() const { return m_measurementId; }
    // The reason letters of the readings the last decision queued, in order (empty: none).
    const std::string& GetDecisionReasons() const { return m_reasons; }

private:
    void LoadPolicy();
    void WriteParameterDump();
    bool Tracing() const { return m_policy.logLevel > 1; }
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void CopySpectrum();
    bool HasInterest() const;
    double Threshold(const std::vector<double>& list, std::size_t index) const;
    void ResizeBandCounters(std::size_t count);

    OnlineData& m_data;
    Logger* m_cellLog = nullptr;
    Logger* m_summaryLog = nullptr;
    OnlineQueue& m_queue;
    std::shared_ptr<k6120::ValueTrend> m_valueRecord;
    std::uint32_t m_measurementId = 0;
    std::uint32_t m_regulatorId = 0;
    bool m_valueKind = false;
    bool m_demodKind = false;
    double m_windowBandwidth = 1.0;
    RegulatorPolicy m_policy;

    // Current reading.
    std::uint64_t m_timeStamp = 0;
    std::uint32_t m_status = 0;
    std::uint32_t m_statusNoMachine = 0;
    bool m_statusToSave = false;
    std::int32_t m_averages = 0;
    std::vector<std::complex<double>> m_values;
    SpectrumBands m_currentBands;
    SpectrumLines m_currentLines;

    // Reference: the last saved reading with averages.
    std::uint64_t m_lastSavedTime = 0;
    std::uint32_t m_lastSavedStatus = 0;
    std::vector<std::complex<double>> m_savedValues;
    SpectrumBands m_savedBands;
    SpectrumLines m_savedLines;
    bool m_savedMinOk = false;

    bool m_started = false;
    bool m_statusOk = false;
    bool m_machineOk = false;
    bool m_interestOk = false;
    bool m_minOk = true;
    std::uint64_t m_lastWithoutMin = 0;
    // Set by connection threads. The timed all-readings state is one word: 0 off, else the
    // until time (an until time of 0 is stored as 1, which has lapsed just the same), so the
    // measuring thread never sees a new flag with an old time.
    std::atomic<bool> m_oneReadingRequested{false};
    std::atomic<std::uint64_t> m_allReadingsUntil{0};

    RegulatorSnapshot m_snapshot;
    RegulatorCounters m_counters;
    RegulatorCounters m_summaryCounters;
    std::uint64_t m_lastSummaryTime = 0;
    char m_lastReason = 'X';
    std::string m_reasons;
    std::string m_trace;
    std::string m_statusText;
};
