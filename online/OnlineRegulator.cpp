/*
 * Decides for each new reading of one measurement whether its record goes to the online queue.
 * OnNewReading calls Decide, which copies the reading out of the shared OnlineData and DataBuffer,
 * tests it against the policy taken from script or settings, and may keep it as a snapshot.
 * PushSnapshot queues that snapshot and, for a reading with averages, makes it the reference for
 * later comparisons. The last snapshot stays behind, so the reading before a change can still be
 * queued. Spectra with phases are compared line by line, those without as bands.
 */
#include "online/OnlineRegulator.hpp"

#include "analysis/RootSumSquare.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/ValueTrend.hpp"
#include "online/OnlineData.hpp"
#include "online/OnlineQueue.hpp"
#include "online/OnlineQueueCfg.hpp"
#include "platform/NumberParse.hpp"
#include "platform/WideText.hpp"
#include "processors/DataProcessor.hpp"
#include "settings/BlockStatus.hpp"
#include "storage/FileTimes.hpp"
#include "units/DateText.hpp"
#include "units/NoValue.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/DurationMs.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

constexpr std::uint32_t STATUS_MACHINE_NOT_RUNNING = 0x20000;  // bit 17
constexpr std::uint32_t STATUS_BLOCKED_BY_CONDITION = 0x40000;  // bit 18
constexpr std::uint32_t STATUS_BLOCKED_BY_SPEED = 0x200000;  // bit 21
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;
constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
// FILETIME ticks are 100 ns long, so policy times in seconds can be compared directly with
// differences of time stamps.
constexpr double TICKS_PER_SECOND = 10000000.0;
// From this level up the cell log is not suspended after the parameter dump.
constexpr int LOG_LEVEL_KEEPS_OPEN = 4;

// Works on whole seconds: 30 becomes 300,000,000 ticks.
std::int64_t SecondsToTicks(std::int64_t seconds) { return seconds * static_cast<std::int64_t>(TICKS_PER_SECOND); }

// a − b in ticks; both are unsigned FILETIMEs.
std::int64_t Diff(std::uint64_t a, std::uint64_t b) { return static_cast<std::int64_t>(a - b); }

// A status worth saving: after the ICP bits (when the status check is on), any bit outside
// "machine not running" and the two blocking conditions.
bool IsStatusToSave(std::uint32_t status)
{
    return k6120::HasOtherStatusLow(DataProcessor::GetStatusCheckFlag(), false, status);
}

// The number at the start of a text ("0.05,0.1,0.2,0.5" gives 0.05); 0 without one.
double LeadingNumber(const std::wstring& text) { return platform::ParseDoublePrefix(text).value_or(0.0); }

// The units tried, in this order, when the measurement's own unit has no entry in a list.
const std::array<k6120::Unit, 24>& CandidateUnits()
{
    using k6120::Unit;
    // The order matters: the first candidate that both converts to the wanted unit and has an
    // entry in the list wins, so an entry in milli metres per second is preferred to one in metres
    // per second.
    static const std::array<Unit, 24> units{
        Unit(k6120::UNIT_ID_RPM, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_HZ, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_CPM, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_CPS, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_G, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_METER_PER_SECOND2, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_METER_PER_SECOND, k6120::PREFIX_MILLI),
        Unit(k6120::UNIT_ID_METER_PER_SECOND, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_IPS, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_METER, k6120::PREFIX_MICRO),
        Unit(k6120::UNIT_ID_METER, k6120::PREFIX_MILLI),
        Unit(k6120::UNIT_ID_MIL, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_CELSIUS, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_FAHRENHEIT, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_KELVIN, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_NEWTON, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_PASCAL, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_WATT, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_TESLA, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_PERCENT, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_AMPERE, k6120::PREFIX_MILLI),
        Unit(k6120::UNIT_ID_AMPERE, k6120::PREFIX_NONE),
        Unit(k6120::UNIT_ID_VOLT, k6120::PREFIX_MILLI),
        Unit(k6120::UNIT_ID_VOLT, k6120::PREFIX_NONE),
    };
    return units;
}

// "unit,number;unit,number;…" up to the first item without a unit or without a number; a unit
// given twice keeps its last number.
std::vector<std::pair<std::wstring, double>> ParseUnitList(std::wstring_view text)
{
    // A malformed item ends the parsing but keeps what came before it. "a,0.5;b,1.2;a,0.7" gives a
    // = 0.7 and b = 1.2, in that order; "a,0.5;b;c,2" gives a alone.
    std::vector<std::pair<std::wstring, double>> list;
    while (!text.empty()) {
        const std::size_t end = text.find(L';');
        const std::wstring_view item = text.substr(0, end);
        const std::size_t comma = item.find(L',');
        if (comma == 0 || comma == std::wstring_view::npos) {
            break;
        }
        std::size_t used = 0;
        const std::optional<double> number = platform::ParseDoublePrefix(item.substr(comma + 1), &used);
        if (!number || used == 0) {
            break;
        }
        std::wstring unit(item.substr(0, comma));
        const auto found = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == unit; });
        if (found != list.end()) {
            found->second = *number;
        } else {
            list.emplace_back(std::move(unit), *number);
        }
        if (end == std::wstring_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return list;
}

// Returns a pointer into the list, valid as long as the list is unchanged, so that a listed 0 can
// be told from a missing entry, which gives nullptr.
const double* FindUnit(const std::vector<std::pair<std::wstring, double>>& list, const std::wstring& unit)
{
    for (const auto& entry : list) {
        if (entry.first == unit) {
            return &entry.second;
        }
    }
    return nullptr;
}

std::string FormatDouble(double value)
{
    // "%g" keeps six significant digits: 0.05 stays "0.05", 1234567 becomes "1.23457e+06".
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

double LookupUnitThreshold(const k6120::Unit& unit, std::wstring_view text)
{
    const auto list = ParseUnitList(text);
    // An entry in the measurement's own unit needs no conversion and takes precedence over the
    // candidates, even when its number is 0.
    if (const double* own = FindUnit(list, k6120::UnitToText(&unit))) {
        return *own;
    }
    for (const k6120::Unit& candidate : CandidateUnits()) {
        double scale = 1.0;
        double offset = 0.0;
        if (!k6120::GetConversion(candidate, unit, scale, offset)) {
            continue;
        }
        if (const double* number = FindUnit(list, k6120::UnitToText(&candidate))) {
            // The listed number is brought to the measurement's unit: 2 in mm/s with a scale of
            // 0.001 gives 0.002 for a measurement in m/s.
            return *number * scale;
        }
    }
    // Without a usable entry the threshold is 0, which an absolute difference or a magnitude
    // reaches in any case.
    return 0.0;
}

OnlineRegulator::OnlineRegulator(OnlineData& data, Logger* cellLog, Logger* summaryLog, OnlineQueue& queue)
    : m_data(data), m_cellLog(cellLog), m_summaryLog(summaryLog), m_queue(queue)
{
    // The policy must be loaded first, because the dump prints it and takes the log level from it.
    // Each of the two calls takes the buffer lock itself, so no lock is held here.
    LoadPolicy();
    WriteParameterDump();
    if (m_summaryLog != nullptr) {
        m_summaryLog->Suspend();
        // Starts with no band counters; ResizeBandCounters replaces the header once a spectrum
        // shows how many there are.
        m_summaryLog->SetHeader(SummaryHeader(0));
    }
    k6120::DataBuffer& buffer = *m_data.GetBuffer();
    {
        std::lock_guard guard(buffer.Mutex());
        // The live value record is fetched and prepared under the buffer lock. It may be null, so
        // later uses test it first.
        m_valueRecord = buffer.GetLiveValueRecord();
        if (m_valueRecord) {
            m_valueRecord->AllocMarks();
        }
    }
    Reset();
}

OnlineRegulator::~OnlineRegulator() = default;

void OnlineRegulator::LoadPolicy()
{
    k6120::DataBuffer& buffer = *m_data.GetBuffer();
    std::lock_guard guard(buffer.Mutex());
    const k6120::MeasDefinition& definition = buffer.GetDefinition();
    const k6120::MeasSettings& meas = definition.content.settings;
    const k6120::DataCellTypeParam& kind = buffer.GetLiveSettings();
    m_measurementId = definition.id;
    // The cell id takes precedence over the measurement id. The result selects the settings entry
    // and also names the file with the relative threshold, so measurements sharing a cell share
    // both.
    m_regulatorId = definition.cellId != 0 ? definition.cellId : definition.id;
    const RegulatorSettings settings = GetOnlineQueueCfg().GetRegulatorCfg(m_regulatorId);
    m_policy = RegulatorPolicy{};
    m_policy.logLevel = m_cellLog != nullptr ? m_cellLog->GetLevel() : 0;
    // A delay given by the measurement itself overrides the one in the settings, whether or not
    // the other parameters come from a script.
    m_policy.delayAfterMin = SecondsToTicks(meas.hasDelayAfterMin ? meas.delayAfterMin : settings.delayAfterMin);
    m_valueKind = kind.IsValueKind();
    m_demodKind = kind.IsDemodKind();
    m_windowBandwidth = kind.GetWindowBandwidthFactor();
    const std::int32_t effective = kind.GetEffectiveKind();
    const bool timedKind = kind.dataType == k6120::DATA_TYPE_DENSITY || kind.dataType == k6120::DATA_TYPE_MIN_MAX;
    // Density and min/max kinds with a duration have all their readings saved, whatever the script
    // or the settings say.
    const bool kindTime = timedKind && kind.GetDurationSecondsValue() != 0;

    const k6120::Unit* own = buffer.GetUnit();
    const k6120::Unit unit = own != nullptr ? *own : k6120::Unit{};
    // Lines and bands take the thresholds of value index 0, so there is at least one entry.
    const std::size_t count = std::max<std::size_t>(buffer.GetThresholdValues().size(), 1);
    const double abs = LookupUnitThreshold(unit, settings.abs);
    const double min = LookupUnitThreshold(unit, settings.min);

    if (meas.hasRegulatorParams) {
        const k6120::RegulatorParams& script = meas.regulatorParams;
        m_policy.fromScript = true;
        m_policy.allReadings = script.allReadings || kindTime;
        m_policy.checkChanges = script.adaptive;
        m_policy.saveFirstAfterCondition = script.alwaysSaveFirstAfterCondition;
        m_policy.intervalWithoutInterest = script.flagD;
        m_policy.summaryInterval = SecondsToTicks(script.summaryInterval);
        m_policy.saveInterval = SecondsToTicks(script.saveInterval);
        m_policy.minInterval = SecondsToTicks(script.minInterval);
        m_policy.ignoreUpTo10Hz = script.flagE;
        m_policy.rel = buffer.ExpandToThresholds(script.scriptRel);
        m_policy.abs = buffer.ExpandToThresholds(script.scriptAbs);
        m_policy.min = buffer.ExpandToThresholds(script.scriptMin);
        // Resizing keeps what the script gives and fills just the missing entries from the
        // settings. With one script value and a count of 3, entries 1 and 2 take the settings'
        // number. The size never shrinks.
        m_policy.rel.resize(std::max(m_policy.rel.size(), count), LeadingNumber(settings.rel));
        m_policy.abs.resize(std::max(m_policy.abs.size(), count), abs);
        m_policy.min.resize(std::max(m_policy.min.size(), count), min);
    } else {
        m_policy.allReadings = settings.allReadings || kindTime;
        m_policy.checkChanges = settings.adaptive;
        m_policy.saveFirstAfterCondition = settings.alwaysSaveFirst;
        m_policy.intervalWithoutInterest = false;
        m_policy.summaryInterval = SecondsToTicks(settings.summaryInterval);
        m_policy.minInterval = SecondsToTicks(settings.minInterval);
        m_policy.ignoreUpTo10Hz = false;
        // The save interval depends on the kind: value, VERDIX and binary input kinds use the
        // statics interval, and the others are split by point count. A count equal to the limit
        // still uses the short dynamics interval.
        std::int64_t interval = settings.shortDynamicsIntervalSave;
        if (m_valueKind || effective == k6120::DATA_TYPE_VERDIX || kind.IsBinaryInputKind()) {
            interval = settings.staticsIntervalSave;
        } else if (kind.GetPointCount() > static_cast<std::int64_t>(settings.shortDynamicMaxSamples)) {
            interval = settings.longDynamicsIntervalSave;
        }
        m_policy.saveInterval = SecondsToTicks(interval);
        double rel = LeadingNumber(settings.rel);
        // A relative threshold of this regulator alone: the first 8 bytes of the file named by the
        // id, a little-endian double. A short file or one that is not a finite number is ignored.
        wchar_t name[16];
        // The name is padded to at least five digits, so id 42 looks for "00042". Longer ids are
        // written in full and still fit the 16 characters.
        std::swprintf(name, 16, L"%05u", m_regulatorId);
        std::ifstream in(std::filesystem::path(platform::WideToUtf8(JoinFolder(GetRegulatorPath(), name))),
                         std::ios::binary);
        std::array<unsigned char, 8> bytes{};
        if (in && in.read(reinterpret_cast<char*>(bytes.data()), bytes.size()) && in.gcount() == 8) {
            std::uint64_t bits = 0;
            // Starting at the last byte puts byte 0 in the lowest position, so the result does not
            // depend on the byte order of the machine.
            for (int i = 7; i >= 0; --i) {
                bits = (bits << 8) | bytes[static_cast<std::size_t>(i)];
            }
            double value = 0.0;
            std::memcpy(&value, &bits, sizeof value);
            if (std::isfinite(value)) {
                rel = value;
            }
        }
        // The one relative threshold, from the file or else from the settings, applies to every
        // value index. Equal lengths of the three lists let Decide index them together.
        m_policy.rel.assign(count, rel);
        m_policy.abs.assign(count, abs);
        m_policy.min.assign(count, min);
    }
    m_policy.checkInterval = true;
}

void OnlineRegulator::WriteParameterDump()
{
    // Without a cell log LoadPolicy sets the level to 0, so both tests end here. At level 1 the
    // dump text stays empty; the details start at level 2.
    if (m_cellLog == nullptr || m_policy.logLevel == 0) {
        return;
    }
    std::string dump;
    if (m_policy.logLevel > 1) {
        const auto line = [&](const std::string& text) {
            if (!dump.empty()) {
                dump += "\r\n";
            }
            dump += text;
        };
        const auto list = [&](const char* label, const std::vector<double>& values) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                line(label + std::to_string(i) + ": " + FormatDouble(values[i]));
            }
        };
        line(m_policy.fromScript ? "params from script" : "params from cfg");
        if (m_policy.fromScript) {
            k6120::DataBuffer& buffer = *m_data.GetBuffer();
            // The script's lists are read from the shared buffer again, hence the lock. They are
            // printed as given, ahead of the expanded lists that are really used, so the two can
            // be compared.
            std::lock_guard guard(buffer.Mutex());
            const k6120::RegulatorParams& script = buffer.GetMeasSettings().regulatorParams;
            list("script rel", script.scriptRel);
            list("script abs", script.scriptAbs);
            list("script min", script.scriptMin);
        }
        line("all readings: " + std::to_string(m_policy.allReadings ? 1 : 0));
        line("check changes: " + std::to_string(m_policy.checkChanges ? 1 : 0));
        line("check interval: " + std::to_string(m_policy.checkInterval ? 1 : 0));
        // Intervals are kept in ticks and are divided back to seconds for the log.
        line("save interval: " + std::to_string(m_policy.saveInterval / SecondsToTicks(1)));
        line("delay after min: " + std::to_string(m_policy.delayAfterMin / SecondsToTicks(1)));
        list("rel", m_policy.rel);
        list("abs", m_policy.abs);
        list("min", m_policy.min);
    }
    m_cellLog->WriteRaw(dump);
    if (m_policy.logLevel < LOG_LEVEL_KEEPS_OPEN) {
        m_cellLog->Suspend();
    }
}

// The columns have to stay in the order in which WriteCounts adds its numbers; that method writes
// none for "date/time". Without band counters the whole spectrum group is left out.
std::string OnlineRegulator::SummaryHeader(std::size_t bandCounters)
{
    std::string header = "date/time;checked;saved;start;system time change;head status change;significant change;";
    if (bandCounters > 0) {
        header += "spectrum significant change;";
        // The first counter covers everything up to 1600 Hz and each further one an octave, named
        // by its upper edge. Three counters give "nA1600;nA3200;nA6400;nC;".
        double frequency = 1600.0;
        for (std::size_t i = 0; i < bandCounters; ++i) {
            header += "nA" + std::to_string(static_cast<std::uint64_t>(frequency)) + ";";
            frequency *= 2.0;
        }
        header += "nC;";
    }
    header += "last;time interval;all readings;one reading";
    return header;
}

// Brings the regulator to the state before its first reading: with m_started false, the next
// reading that is not blocked is saved as a start. Pending requests for one reading or all
// readings are left alone and survive a reset.
void OnlineRegulator::Reset()
{
    m_values.clear();
    m_savedValues.clear();
    for (SpectrumBands* bands : {&m_currentBands, &m_savedBands}) {
        bands->enabled = false;
        bands->values.clear();
        bands->marks.clear();
    }
    for (SpectrumLines* lines : {&m_currentLines, &m_savedLines}) {
        lines->enabled = false;
        lines->amplitudes.clear();
        lines->phases.clear();
    }
    m_status = 0;
    m_statusNoMachine = 0;
    m_lastSavedStatus = 0;
    m_statusToSave = false;
    m_timeStamp = 0;
    m_lastSavedTime = 0;
    m_started = false;
    // True here keeps the first reading above the minimum from looking like a return from below
    // it, which would start the delay.
    m_minOk = true;
    m_lastWithoutMin = 0;
    m_snapshot.timeStamp = 0;
    m_snapshot.record.clear();
    for (RegulatorCounters* counters : {&m_counters, &m_summaryCounters}) {
        // The band vector is put aside while the counters are cleared, because its length must
        // survive. ResizeBandCounters renews the summary header only on a change of length, so the
        // header remains valid.
        std::vector<std::int32_t> bands = std::move(counters->bands);
        std::fill(bands.begin(), bands.end(), 0);
        *counters = RegulatorCounters{};
        counters->bands = std::move(bands);
    }
}

void OnlineRegulator::RequestOneReading()
{
    // Just sets a flag, which Decide takes up at a later reading; nothing is queued by this call.
    m_oneReadingRequested = true;
    if (m_cellLog != nullptr) {
        m_cellLog->WriteFormatted(0, L"one reading");
    }
}

void OnlineRegulator::SetAllReadings(bool on, std::uint64_t until)
{
    if (on) {
        // 0 means "off" in this field, so an end time of 0 is stored as 1. That is long past, and
        // the next check switches it off as a timeout.
        m_allReadingsUntil = std::max<std::uint64_t>(until, 1);
        // Asks for one reading as well, so that one is still requested when the period has run out
        // before the next reading arrives.
        m_oneReadingRequested = true;
        if (m_cellLog != nullptr) {
            m_cellLog->WriteFormatted(0, L"all readings on (until %s)",
                                      k6120::FormatFileTime(platform::FileTime{until}));
        }
    } else {
        m_allReadingsUntil = 0;
        if (m_cellLog != nullptr) {
            m_cellLog->WriteFormatted(0, L"all readings off");
        }
    }
}

bool OnlineRegulator::IsAllReadingsOn()
{
    std::uint64_t until = m_allReadingsUntil.load();
    if (until == 0) {
        return false;
    }
    // The end time is compared with local file time, so callers of SetAllReadings must pass local
    // time too. The end time itself still counts as on.
    if (k6120::GetLocalFileTime().ticks > until) {
        // Only the caller that switches this very state off reports it; a newer request stays.
        if (m_allReadingsUntil.compare_exchange_strong(until, 0)) {
            if (m_cellLog != nullptr) {
                m_cellLog->WriteFormatted(0, L"all readings on timeout");
            }
            return false;
        }
        return m_allReadingsUntil.load() != 0;
    }
    return true;
}

void OnlineRegulator::Trace(const char* format, ...)
{
    // vsnprintf returns the length the full text would have had. The append is therefore capped at
    // 255 characters, and a negative result, meaning an error, adds nothing.
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) {
        m_trace.append(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
    }
}

double OnlineRegulator::Threshold(const std::vector<double>& list, std::size_t index) const
{
    // An index past the list gives 0, so a missing threshold does not hold back a change or a
    // value.
    return index < list.size() ? list[index] : 0.0;
}

// Takes the current reading into members under the buffer lock, so that the comparisons later run
// without it. At most one spectrum form is enabled afterwards: lines when phases exist, bands when
// there are amplitudes alone, and neither without amplitudes.
void OnlineRegulator::CopySpectrum()
{
    k6120::DataBuffer& buffer = *m_data.GetBuffer();
    std::lock_guard guard(buffer.Mutex());
    const std::array<k6120::ExportedArray, 2>& arrays = buffer.GetExportedArrays();
    const k6120::ExportedArray& amplitudes = arrays[0];
    const k6120::ExportedArray& phases = arrays[1];
    if (amplitudes.data == nullptr || amplitudes.count <= 0) {
        m_currentBands.enabled = false;
        m_currentLines.enabled = false;
    } else if (phases.data != nullptr && phases.count > 0) {
        m_currentLines.enabled = true;
        m_currentLines.amplitudes.assign(amplitudes.data, amplitudes.data + amplitudes.count);
        m_currentLines.phases.assign(phases.data, phases.data + phases.count);
        m_currentBands.enabled = false;
    } else {
        m_currentBands.enabled = true;
        const k6120::DataCellTypeParam& kind = buffer.GetLiveSettings();
        // Runs inside the lock because it reads the amplitudes in place instead of from a copy.
        BuildSpectrumBands(amplitudes.data, static_cast<std::size_t>(amplitudes.count), kind.GetAxisStep(),
                           LEAST_BAND_WIDTH, Threshold(m_policy.min, 0), m_demodKind);
        m_currentLines.enabled = false;
    }
    const std::vector<k6120::ThresholdValue>& values = buffer.GetThresholdValues();
    m_values.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        m_values[i] = {values[i].x, values[i].y};
    }
}

// Tells whether the current reading reaches the minimum anywhere. An enabled spectrum decides
// alone, and the single values count only without one. With nothing to test the answer is false.
bool OnlineRegulator::HasInterest() const
{
    if (m_currentBands.enabled) {
        return std::any_of(m_currentBands.marks.begin(), m_currentBands.marks.end(), [](auto m) { return m != 0; });
    }
    if (m_currentLines.enabled) {
        const double min = Threshold(m_policy.min, 0);
        return std::any_of(m_currentLines.amplitudes.begin(), m_currentLines.amplitudes.end(),
                           [&](double a) { return k6120::HasValue(a) && a >= min; });
    }
    const std::size_t count = std::min(m_values.size(), m_policy.min.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (std::abs(m_values[i]) >= m_policy.min[i]) {
            return true;
        }
    }
    return false;
}

// Tests run in order of priority, and the first one that applies ends the method. The result is
// the letter of the last record queued, or 'X' if there was none. One call can queue two records,
// the previous reading and the current one; m_reasons then holds both letters.
char OnlineRegulator::Decide()
{
    m_lastReason = 'X';
    m_reasons.clear();
    ++m_counters.checked;
    k6120::BlockHeader header;
    {
        std::lock_guard guard(m_data.Mutex());
        m_data.SetSaveReason("X");
        // The header is copied under the data lock, so time, status and averages used below all
        // belong to one reading.
        header = m_data.GetHeader();
    }
    m_timeStamp = header.startTime;
    if (Tracing()) {
        Trace("%s; ", utils::FileTimeToTextA(platform::FileTime{m_timeStamp}).c_str());
    }
    m_status = header.status;
    // A stopped machine alone does not count as a status problem: 0x20000 becomes 0 here, while
    // 0x20010 leaves 0x10.
    m_statusNoMachine = m_status & ~STATUS_MACHINE_NOT_RUNNING;
    if (Tracing()) {
        Trace("status: 0x%08x; ", m_status);
    }
    m_statusToSave = IsStatusToSave(m_status);
    if (Tracing()) {
        Trace("is status to save: %d; ", m_statusToSave ? 1 : 0);
    }
    // Blocked readings leave before CopySpectrum and TakeSnapshot. They count as checked, but the
    // values, the snapshot and the minimum state remain those of the last reading that was not
    // blocked.
    if ((m_status & (STATUS_BLOCKED_BY_CONDITION | STATUS_BLOCKED_BY_SPEED)) != 0) {
        return m_lastReason;
    }
    CopySpectrum();
    if (Tracing()) {
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            const std::complex<double> v = m_values[i];
            Trace("val%zu: (%g,%g), %g, %g; ", i, v.real(), v.imag(), std::abs(v),
                  std::atan2(v.imag(), v.real()) * RADIANS_TO_DEGREES);
        }
    }
    m_averages = header.averages;
    if (Tracing()) {
        Trace("avgs: %d; ", m_averages);
    }
    // Evaluated once for the whole method, because IsAllReadingsOn can switch the mode off between
    // two calls.
    const bool allReadingsNow = m_policy.allReadings || IsAllReadingsOn();

    // Needed to see the reading at which the minimum is crossed. When the block below is skipped,
    // m_minOk keeps its value and no crossing is seen.
    const bool previousMinOk = m_minOk;
    if (!m_statusToSave && !allReadingsNow) {
        m_machineOk = (m_status & STATUS_MACHINE_NOT_RUNNING) == 0;
        m_interestOk = m_policy.checkChanges ? HasInterest() : true;
        m_minOk = m_machineOk && m_interestOk;
        if (Tracing()) {
            Trace("machine th ok: %d, interest th ok: %d, min ok : %d; ", m_machineOk ? 1 : 0, m_interestOk ? 1 : 0,
                  m_minOk ? 1 : 0);
        }
        if (!m_minOk) {
            // Moves only at readings that really miss the minimum, not at those held back by the
            // delay, so the delay can run out.
            m_lastWithoutMin = m_timeStamp;
        } else if (!previousMinOk && Diff(m_timeStamp, m_lastWithoutMin) < m_policy.delayAfterMin) {
            // With a delay of 10 s and the last miss at 0 s, a reading at 4 s is forced back to
            // false. That false is the previous state of the next reading, so the test is made
            // again until one at 10 s or later passes. m_machineOk and m_interestOk are not
            // changed, so saving by interval goes on during the delay.
            m_minOk = false;
            if (Tracing()) {
                Trace("min ok with delay: 0; ");
            }
        }
    }

    // A reason is counted only if PushSnapshot really queued the record.
    const auto push = [this](char reason, std::int32_t& counter) {
        if (PushSnapshot(reason)) {
            ++counter;
        }
    };
    const bool statusClear = m_statusNoMachine == 0;

    // Start: the first reading, or the first after the measurement's condition started.
    if (!m_started || (header.blocked != 0 && m_policy.saveFirstAfterCondition)) {
        // Zero lets PushSnapshot accept the reading whatever its time relation to the last saved
        // one. It is used for the saves that must not depend on the order of time.
        m_lastSavedTime = 0;
        m_started = true;
        m_statusOk = statusClear;
        // PushSnapshot queues m_snapshot, not the current values, so the snapshot has to be taken
        // first wherever the current reading is meant.
        TakeSnapshot();
        push('S', m_counters.start);
        if (m_statusOk) {
            // A start with a clear status also fulfils a pending request. With another status the
            // request stays for a later reading.
            m_oneReadingRequested = false;
        }
        return m_lastReason;
    }
    // Reading and clearing the flag in one step keeps a request made at the same moment by another
    // thread from being lost.
    if (m_oneReadingRequested.exchange(false)) {
        m_lastSavedTime = 0;
        TakeSnapshot();
        push('R', m_counters.oneReading);
        m_statusOk = statusClear;
        return m_lastReason;
    }
    if (allReadingsNow) {
        m_lastSavedTime = 0;
        TakeSnapshot();
        push('A', m_counters.allReadings);
        m_statusOk = statusClear;
        return m_lastReason;
    }
    // The full status is compared, including the "machine not running" bit, so a change of that
    // bit during an alarm is saved too. An unchanged status goes on to the tests below.
    if (m_statusToSave && m_status != m_lastSavedStatus) {
        m_statusOk = statusClear;
        TakeSnapshot();
        push('H', m_counters.headStatusChange);
        return m_lastReason;
    }
    // While a bad status lasts, nothing below this point is reached. The first clear reading
    // afterwards is saved as a new start, so later changes are measured from it.
    if (!m_statusOk) {
        if (statusClear) {
            m_lastSavedTime = 0;
            m_statusOk = true;
            TakeSnapshot();
            push('S', m_counters.start);
        }
        return m_lastReason;
    }
    // Readings without averages can be saved for the reasons above, but they take no part in the
    // comparisons and do not replace the snapshot.
    if (m_averages == 0) {
        return m_lastReason;
    }
    // The clock was set back. Without clearing the last saved time, PushSnapshot would refuse
    // readings until the clock had passed the old time again.
    if (m_timeStamp < m_lastSavedTime) {
        m_lastSavedTime = 0;
        TakeSnapshot();
        push('T', m_counters.systemTimeChange);
        return m_lastReason;
    }

    if (m_policy.checkChanges) {
        if (m_valueKind) {
            if (m_minOk && !previousMinOk && !m_snapshot.statusToSave) {
                // The snapshot still holds the previous reading here, so it is queued first ('N')
                // and the current one after it ('F'). Taking the snapshot earlier would lose the
                // previous reading.
                push('N', m_counters.significantChange);
                TakeSnapshot();
                push('F', m_counters.significantChange);
                return m_lastReason;
            }
            if (!m_minOk && previousMinOk) {
                // Falling below the minimum saves the last reading before it ('L') and then the
                // first one below ('M'). A snapshot with a status to save is not offered as the
                // 'L' reading.
                if (!m_snapshot.statusToSave) {
                    push('L', m_counters.significantChange);
                }
                TakeSnapshot();
                push('M', m_counters.significantChange);
                return m_lastReason;
            }
        }
        // A minimum interval of 0 switches this limit off. It applies to the value, line and band
        // comparisons alike, but not to the crossings of the minimum above.
        if (m_minOk && (m_policy.minInterval == 0 || Diff(m_timeStamp, m_lastSavedTime) >= m_policy.minInterval)) {
            // The shortest list sets the count, so indexing is in range. With no saved values yet
            // the count is 0 and no value comparison is made.
            const std::size_t count = std::min({m_values.size(), m_savedValues.size(), m_policy.abs.size(),
                                                m_policy.rel.size()});
            for (std::size_t c = 0; c < count; ++c) {
                if (std::abs(m_values[c]) < Threshold(m_policy.min, c) ||
                    !IsSignificantChange(m_values[c], m_savedValues[c], m_policy.abs[c], m_policy.rel[c])) {
                    continue;
                }
                // This separates a jump from a slow drift. With an absolute threshold of 1, a
                // relative one of 0 and a saved value of 10, a step from 10.2 to 12 queues both
                // readings, since 1.8 reaches 1. A step from 10.9 to 11.1 queues just the current
                // one, since 0.2 does not.
                if (!m_snapshot.statusToSave && !m_values.empty()) {
                    // The reading before the change is offered too when it already differed.
                    const std::size_t before = std::min({m_values.size(), m_snapshot.values.size(),
                                                         m_policy.abs.size(), m_policy.rel.size()});
                    for (std::size_t i = 0; i < before; ++i) {
                        if (IsSignificantChange(m_values[i], m_snapshot.values[i], m_policy.abs[i],
                                                m_policy.rel[i])) {
                            push('L', m_counters.significantChange);
                            break;
                        }
                    }
                }
                TakeSnapshot();
                push('C', m_counters.significantChange);
                return m_lastReason;
            }
            if (m_currentLines.enabled) {
                SpectrumLineChange change;
                if (CompareLines(m_savedLines, m_currentLines, Threshold(m_policy.abs, 0), Threshold(m_policy.rel, 0),
                                 Threshold(m_policy.min, 0), change)) {
                    if (Tracing()) {
                        Trace("lineIdx: %zu, refAmpl: %g, refPhase: %g, tstAmpl: %g, tstPhase: %g; ", change.index,
                              change.refAmpl, change.refPhase, change.tstAmpl, change.tstPhase);
                    }
                    TakeSnapshot();
                    push('P', m_counters.spectrumSignificantChange);
                    return m_lastReason;
                }
            }
            if (m_currentBands.enabled) {
                SpectrumBandChange change;
                if (CompareBands(m_savedBands, m_currentBands, Threshold(m_policy.abs, 0), Threshold(m_policy.rel, 0),
                                 change)) {
                    if (Tracing()) {
                        Trace("lineIdx: %zu, freq: %g, refVal: %g, tstVal: %g, refPeak: %d, tstPeak: %d; ",
                              change.index, change.frequency, change.refVal, change.tstVal, change.refPeak ? 1 : 0,
                              change.tstPeak ? 1 : 0);
                    }
                    TakeSnapshot();
                    push('P', m_counters.spectrumSignificantChange);
                    return m_lastReason;
                }
            }
        }
    }

    // With change checking off, m_interestOk is true and m_minOk follows the machine state and the
    // delay. The last condition then lets a value reading through after the machine has stopped.
    // Saving it stores the new state in m_savedMinOk, so the following stopped readings are no
    // longer allowed.
    const bool intervalAllowed =
        m_policy.checkInterval &&
        (((m_interestOk || m_policy.intervalWithoutInterest) && m_machineOk) ||
         (!m_policy.checkChanges && m_minOk != m_savedMinOk && m_valueKind));
    if (intervalAllowed && Diff(m_timeStamp, m_lastSavedTime) >= m_policy.saveInterval) {
        TakeSnapshot();
        push('I', m_counters.timeInterval);
        return m_lastReason;
    }
    // Nothing was due, but the reading is kept as the "reading before" for the next call.
    TakeSnapshot();
    return m_lastReason;
}

// Both thresholds must be reached, and equality is enough. For 2 and 3 the difference is 1 and the
// relative change 1 / 2 = 0.5, so thresholds of 0.5 and 0.4 report a change. The values are
// complex, so a turn in phase counts even at constant magnitude.
bool OnlineRegulator::IsSignificantChange(std::complex<double> current, std::complex<double> saved, double abs,
                                          double rel)
{
    const double d = std::abs(current - saved);
    if (Tracing()) {
        Trace("abs change: %10g; ", d);
    }
    if (abs > d) {
        return false;
    }
    // Dividing by the smaller magnitude gives the same result for a rise and for the matching
    // fall. If one value is 0 the quotient is infinite and reaches any finite threshold.
    const double r = d / std::min(std::abs(saved), std::abs(current));
    if (Tracing()) {
        Trace("rel change: %10g; ", r);
    }
    // Written as a negation so that 0 / 0, which is not a number, counts as a change.
    return !(rel > r);
}

void OnlineRegulator::TakeSnapshot()
{
    m_snapshot.timeStamp = m_timeStamp;
    m_snapshot.values = m_values;
    m_snapshot.bands = m_currentBands;
    m_snapshot.lines = m_currentLines;
    m_snapshot.status = m_status;
    m_snapshot.statusToSave = m_statusToSave;
    m_snapshot.averages = m_averages;
    m_snapshot.minOk = m_minOk;
    // The record is built now and not at the push, because 'N' and 'L' queue this reading when
    // m_data already holds the next one.
    BuildReadingRecord();
}

bool OnlineRegulator::BuildReadingRecord()
{
    return m_data.BuildQueuedRecord(m_status, m_snapshot.record);
}

// Queues the snapshot and returns whether it did. A snapshot not newer than the last saved reading
// is refused, so offering the previous reading twice does no harm; an empty record is refused as
// well.
bool OnlineRegulator::PushSnapshot(char reason)
{
    if (!(m_snapshot.timeStamp > m_lastSavedTime) || m_snapshot.record.empty()) {
        return false;
    }
    {
        std::lock_guard guard(m_data.Mutex());
        // The data lock is released before the queue and the buffer lock are used, so the two
        // locks are not nested here.
        m_data.SetSaveReason(std::string(1, reason));
    }
    ++m_counters.saved;
    if (Tracing()) {
        Trace("%d/%d; ", m_counters.saved, m_counters.checked);
    }
    m_queue.Push(m_snapshot.record);
    // Only readings with averages become the reference for comparisons. One without them sets the
    // saved time just when there is none, so otherwise the intervals go on running from the last
    // averaged reading.
    if (m_snapshot.averages != 0) {
        m_lastSavedTime = m_snapshot.timeStamp;
        m_savedValues = m_snapshot.values;
        m_savedBands = m_snapshot.bands;
        m_savedLines = m_snapshot.lines;
        m_savedMinOk = m_snapshot.minOk;
    } else if (m_lastSavedTime == 0) {
        m_lastSavedTime = m_snapshot.timeStamp;
    }
    // Set for each queued record, with or without averages, so the same status is not saved again
    // as a change.
    m_lastSavedStatus = m_snapshot.status;
    if (m_valueRecord) {
        k6120::DataBuffer& buffer = *m_data.GetBuffer();
        std::lock_guard guard(buffer.Mutex());
        m_valueRecord->MarkSample(m_snapshot.timeStamp);
    }
    if (Tracing()) {
        Trace("%c; ", reason);
    }
    m_lastReason = reason;
    m_reasons += reason;
    return true;
}

// Returns 1 if the reading led to at least one queued record, also when there were two, and 0
// otherwise.
int OnlineRegulator::OnNewReading()
{
    const std::int32_t savedBefore = m_counters.saved;
    Decide();
    if (m_valueRecord) {
        char text[40];
        std::snprintf(text, sizeof text, "  %d/%d", m_counters.saved, m_counters.checked);
        k6120::DataBuffer& buffer = *m_data.GetBuffer();
        std::lock_guard guard(buffer.Mutex());
        m_valueRecord->SetText(text);
    }
    if (m_cellLog != nullptr && m_policy.logLevel != 0) {
        const bool savedNothing = m_counters.saved == savedBefore;
        // Levels 1 and 2 log just the readings that saved something; higher levels log the others
        // too.
        const bool savedOnly = m_policy.logLevel == 1 || m_policy.logLevel == 2;
        if (!(savedOnly && savedNothing) && !m_trace.empty()) {
            m_cellLog->WriteLine(m_trace);
        }
    }
    // Cleared whether or not it was written, so that the next line describes one reading only.
    m_trace.clear();
    WriteStatusLine();
    return m_counters.saved != savedBefore ? 1 : 0;
}

// Blocked readings also get here with a new time stamp, so the summary goes on while saving is
// blocked. The line shows differences from the previous line, for which the counters are copied
// after writing.
void OnlineRegulator::WriteStatusLine()
{
    if (m_summaryLog == nullptr || Diff(m_timeStamp, m_lastSummaryTime) < m_policy.summaryInterval) {
        return;
    }
    // Skips the line when no more than one reading has been checked, but still starts the
    // interval.
    if (m_counters.checked > 1) {
        m_summaryLog->WriteLine(WriteCounts());
        m_summaryCounters = m_counters;
    }
    m_lastSummaryTime = m_timeStamp;
}

std::string OnlineRegulator::WriteCounts() const
{
    const RegulatorCounters& now = m_counters;
    const RegulatorCounters& then = m_summaryCounters;
    std::string line;
    const auto add = [&line](std::int64_t value, const char* separator) {
        line += std::to_string(value);
        line += separator;
    };
    add(now.checked - then.checked, ";");
    add(now.saved - then.saved, ";");
    add(now.start - then.start, ";");
    add(now.systemTimeChange - then.systemTimeChange, ";");
    add(now.headStatusChange - then.headStatusChange, ";");
    add(now.significantChange - then.significantChange, ";");
    if (m_currentBands.enabled) {
        // CompareBands puts each change it finds into one band counter or nC, while the spectrum
        // counter grows when the 'P' record is queued. The sum below checks one against the other.
        const std::int64_t spectrum = std::int64_t{now.spectrumSignificantChange} - then.spectrumSignificantChange;
        add(spectrum, ";");
        const std::int64_t nC = std::int64_t{now.nC} - then.nC;
        std::int64_t sum = nC;
        for (std::size_t i = 0; i < now.bands.size(); ++i) {
            // Counters added since the last summary have no earlier value and count from 0.
            const std::int64_t before = i < then.bands.size() ? then.bands[i] : 0;
            add(now.bands[i] - before, ";");
            sum += now.bands[i] - before;
        }
        line += std::to_string(nC);
        if (sum != spectrum) {
            line += ", sum = " + std::to_string(sum) + " COUNT ERROR!!!";
        }
        line += "; ";
    }
    add(now.last - then.last, ";");
    add(now.timeInterval - then.timeInterval, ";");
    add(now.allReadings - then.allReadings, ";");
    add(now.oneReading - then.oneReading, ";");
    return line;
}

// ---- spectrum comparison ----

void OnlineRegulator::ResizeBandCounters(std::size_t count)
{
    if (count == m_counters.bands.size()) {
        return;
    }
    m_counters.bands.resize(count, 0);
    if (m_summaryLog != nullptr) {
        m_summaryLog->SetHeader(SummaryHeader(count));
    }
}

// Condenses the amplitudes into three groups of slots: single lines up to 10 Hz, linear bands up
// to 1600 Hz, then octave bands. singleLines and firstOctave hold the borders, and CompareBands
// works out counters and frequencies from them. A mark says that the slot is compared at all.
void OnlineRegulator::BuildSpectrumBands(const double* a, std::size_t n, double df, double leastBandWidth,
                                         double threshold, bool demodKind)
{
    SpectrumBands& bands = m_currentBands;
    bands.enabled = true;
    bands.lineSpacing = df;
    bands.bandWidth = std::max(df, leastBandWidth);
    const double bw = bands.bandWidth;
    if (n == 0 || !(df > 0.0) || !std::isfinite(df)) {
        // No usable line spacing: nothing to compare.
        bands.values.clear();
        bands.marks.clear();
        bands.singleLines = 0;
        bands.firstOctave = 0;
        // Leaves counter 0 alone in the list. The bands stay enabled but empty, so HasInterest and
        // CompareBands both answer false.
        ResizeBandCounters(1);
        return;
    }
    double thr = threshold;
    // A spectrum with a strong peak gets a higher bar for marks: with a threshold of 0.2 and a
    // maximum of 1.5 the ratio is 7.5, so 0.4 is used. A threshold of 0 stays 0 when doubled.
    if (*std::max_element(a, a + n) / thr > 5.0) {
        thr = 2.0 * thr;
    }
    // Every line is a single line, a linear band or part of an octave band: n entries at most.
    bands.values.resize(n);
    bands.marks.resize(n);
    std::size_t index = 0;

    // Single lines up to 10 Hz.
    const bool ignoreLow = m_policy.ignoreUpTo10Hz;
    for (std::size_t i = 0; i < n && static_cast<double>(i) * df <= 10.0; ++i, ++index) {
        const double value = ignoreLow ? 0.0 : a[i];
        bands.values[index] = value;
        bands.marks[index] = (value >= thr && !(ignoreLow && !demodKind && i < 3)) ? 1 : 0;
    }
    bands.singleLines = index;
    if (index > 0) {
        // Works on the raw amplitudes, so the last single line is also measured against the line
        // just above 10 Hz.
        KeepPeaks(a, n, 0, index - 1, bands.marks);
    }

    // A window spreads a component over neighbouring lines, so a sum over several lines is
    // corrected by its bandwidth factor. A single line is taken as it is.
    const double divisor = std::sqrt(m_windowBandwidth);
    const auto band = [&](std::size_t from, std::size_t to, bool markable) {
        // Lines from..to inclusive.
        const std::size_t lines = to - from + 1;
        double value = SignalAnalysis::RootSumSquare(a + from, lines);
        if (lines > 1) {
            value /= divisor;
        }
        bool mark = false;
        if (markable) {
            // The mark depends on one raw line reaching the threshold, not on the band's sum, so
            // much low noise in a wide band does not mark it.
            for (std::size_t i = from; i <= to; ++i) {
                if (a[i] >= thr) {
                    mark = true;
                    break;
                }
            }
        }
        // Octave bands may outnumber the lines they follow only in degenerate spacings.
        if (index >= bands.values.size()) {
            // Lines up to 10 Hz are used twice, as single lines and in the linear bands, so the
            // slots can exceed n. With 10 lines at 20 Hz and one line per band there is 1 single
            // line plus 10 bands.
            bands.values.push_back(value);
            bands.marks.push_back(mark ? 1 : 0);
        } else {
            bands.values[index] = value;
            bands.marks[index] = mark ? 1 : 0;
        }
        ++index;
    };

    // Linear bands up to 1600 Hz, from line 0 again.
    std::size_t w = 0;
    for (std::size_t b = 0; static_cast<double>(b) * bw <= 1600.0 && w < n; ++b) {
        double f = std::round((static_cast<double>(b) * bw + bw / 2.0) / df);
        std::size_t last = f >= static_cast<double>(n) ? n : static_cast<std::size_t>(std::max(f, 0.0));
        last = std::max(last, w);
        // A band that would be empty takes line w without moving past it. Each b thus fills
        // exactly one slot, which CompareBands needs to turn a slot back into a frequency.
        const std::size_t to = last > w ? last - 1 : w;
        // The three lowest bands get a mark only for demodulated kinds.
        band(w, to, demodKind || b > 2);
        w = last;
    }
    bands.firstOctave = index;
    if (index > bands.singleLines) {
        // Octave bands are not thinned out in this way: each keeps its mark if one of its lines
        // reaches the threshold.
        KeepPeaks(bands.values.data(), index, bands.singleLines, index - 1, bands.marks);
    }

    // Octave bands: upper edges 3200, 6400, … Hz.
    for (double c = 3200.0; w < n; c *= 2.0) {
        double f = std::round(c / df);
        std::size_t last = f >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(std::max(f, 0.0));
        last = std::max(last, w);
        band(w, last, true);
        w = last + 1;
    }
    // Drops the slots that were reserved but not used, so the sizes compared by CompareBands are
    // the real slot counts.
    bands.values.resize(index);
    bands.marks.resize(index);

    ResizeBandCounters(index - bands.firstOctave + 1);
}

// Only clears marks, never sets one, so a slot must already have reached the threshold. Values 1,
// 3, 2 keep the middle mark; in 1, 3, 3, 1 both equal peaks keep theirs. Neighbours outside
// first..last are used for the ends where the code can reach them.
void OnlineRegulator::KeepPeaks(const double* values, std::size_t count, std::size_t first, std::size_t last,
                                std::vector<std::uint8_t>& marks)
{
    if (first > last || last >= count || last >= marks.size()) {
        return;
    }
    if (first + 1 < count && values[first] < values[first + 1]) {
        marks[first] = 0;
    }
    for (std::size_t k = first + 1; k < last; ++k) {
        if (!(values[k] >= values[k - 1] && values[k] >= values[k + 1])) {
            marks[k] = 0;
        }
    }
    if ((last > 0 && values[last] < values[last - 1]) || (last + 1 < count && values[last] < values[last + 1])) {
        marks[last] = 0;
    }
}

// Looks for the first marked slot whose change reaches both thresholds, counts it and describes it
// in change. Stopping at the first one means one count per reading.
bool OnlineRegulator::CompareBands(const SpectrumBands& saved, const SpectrumBands& current, double abs, double rel,
                                   SpectrumBandChange& change)
{
    const std::size_t count = current.values.size();
    // Slots can be compared only if both spectra have the same number of them; after a change of
    // length nothing is reported until a new reference has been saved.
    if (saved.values.empty() || count == 0 || saved.values.size() != count || current.marks.size() < count ||
        saved.marks.size() < count) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (current.marks[i] == 0) {
            continue;
        }
        const double xs = saved.values[i];
        const double xc = current.values[i];
        const double d = std::abs(xc - xs);
        const double x = std::abs(xs) < std::abs(xc) ? xs : xc;
        if (abs > d || rel > d / std::abs(x)) {
            continue;
        }
        const bool refPeak = saved.marks[i] != 0;
        if (refPeak) {
            // All slots below the first octave share counter 0, and the octaves follow from 1.
            // With firstOctave = 100, slot 99 gives 0 and slot 101 gives 2. If the reference had
            // no mark here, the change goes to nC instead.
            const std::size_t k = i < saved.firstOctave ? 0 : i - saved.firstOctave + 1;
            if (k < m_counters.bands.size()) {
                ++m_counters.bands[k];
            }
        } else {
            ++m_counters.nC;
        }
        change.index = i;
        if (i < saved.singleLines) {
            // The frequency depends on the group: the line itself, the centre of a linear band, or
            // the lower edge of an octave band, which is 1600 for the first and 3200 for the
            // second.
            change.frequency = static_cast<double>(i) * saved.lineSpacing;
        } else if (i < saved.firstOctave) {
            change.frequency = static_cast<double>(i - saved.singleLines) * saved.bandWidth;
        } else {
            change.frequency = std::ldexp(1600.0, static_cast<int>(i - saved.firstOctave));
        }
        change.refVal = xs;
        change.tstVal = xc;
        change.refPeak = refPeak;
        change.tstPeak = true;
        return true;
    }
    return false;
}

// Reports the first line at or above the minimum that changed. Both readings need some phases and
// equal numbers of amplitudes; otherwise nothing is compared.
bool OnlineRegulator::CompareLines(const SpectrumLines& saved, const SpectrumLines& current, double abs, double rel,
                                   double min, SpectrumLineChange& change)
{
    const std::size_t count = current.amplitudes.size();
    if (saved.amplitudes.empty() || saved.phases.empty() || current.amplitudes.empty() || current.phases.empty() ||
        saved.amplitudes.size() != count) {
        return false;
    }
    const auto phaseAt = [](const SpectrumLines& lines, std::size_t i) {
        // A phase list shorter than the amplitudes is allowed: the lines past its end count as
        // having no phase.
        return i < lines.phases.size() ? lines.phases[i] : k6120::NoValue();
    };
    for (std::size_t i = 0; i < count; ++i) {
        const double ac = current.amplitudes[i];
        if (!k6120::HasValue(ac) || ac < min) {
            continue;
        }
        const double as = saved.amplitudes[i];
        const double ps = phaseAt(saved, i);
        const double pc = phaseAt(current, i);
        bool significant = false;
        if (!k6120::HasValue(as)) {
            // A line that had no amplitude in the reference is new and is reported without looking
            // at the thresholds.
            significant = true;
        } else if (!k6120::HasValue(ps)) {
            if (k6120::HasValue(pc)) {
                // A phase that appears, or disappears as in the branch further down, is a change
                // in itself. Amplitudes alone are compared only when both phases are missing.
                significant = true;
            } else {
                const double d = std::abs(ac - as);
                const double smaller = std::abs(as) < std::abs(ac) ? as : ac;
                significant = !(abs > d) && !(rel > d / std::abs(smaller));
            }
        } else if (!k6120::HasValue(pc)) {
            significant = true;
        } else {
            const double rs = ps * DEGREES_TO_RADIANS;
            const double rc = pc * DEGREES_TO_RADIANS;
            // Length of the difference between two vectors, with phases in degrees. Amplitude 1 at
            // 0° and again 1 at 60° differ by 1, so a phase shift is found although the amplitudes
            // are equal.
            const double d = std::hypot(as * std::cos(rs) - ac * std::cos(rc), as * std::sin(rs) - ac * std::sin(rc));
            significant = !(abs > d) && !(rel > d / std::min(as, ac));
        }
        if (significant) {
            change.index = i;
            change.refAmpl = as;
            change.refPhase = ps;
            change.tstAmpl = ac;
            change.tstPhase = pc;
            return true;
        }
    }
    return false;
}
