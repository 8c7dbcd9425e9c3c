#pragma once

#include "calibration/KeyMap.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What the calibration station and the calibration app exchange and keep: the settings records
// with their keys and defaults, the readings, the mailbox between the station's packet thread and
// the engine, the settings file "calib.cfg" and the texts of the station's packets. A record is
// read from a key map (keys "meas.board.fsc" and so on) and written as key=value lines.

// The sensor on the measured channel.
struct KpSensor {
    std::wstring file;           // sensitivity table; trimmed after every read
    double sensitivity = 1.0;
    std::wstring unit = L"mV";   // unit of the sensitivity
};

// The input of the measured channel.
struct KpBoard {
    std::int32_t fsc = 32768;    // sampling rate (Hz), unless the module fixes its own
    std::uint8_t channel = 0;    // counted over all modules
    bool icp = false;
    bool turnOffHipass = false;
};

struct KpFilters {
    bool useDcCanceler = false;
    bool useFir = false;
    double hp = 0.0;             // high-pass corner of the integrating stage (Hz), 0 none
    double lp = 0.0;             // low-pass corner (Hz), 0 none
    bool useEnvelope = false;
};

// Processing lengths in samples.
struct KpProc {
    std::int32_t settlingLen = 65536;
    std::uint32_t measLen = 32768;
    std::uint32_t measCnt = 5;
    std::int32_t useSettlingHann = 0;  // 1 fade in over settlingLen, 2 over half of it
    std::uint32_t viewPeriods = 4;
};

struct KpDevice {
    KpSensor sensor;
    KpBoard board;
    KpFilters filters;
    KpProc proc;
};

// The instrument's report options.
struct KpKm7Options {
    std::int32_t view = 0;
    bool exportCsv = false;
    std::wstring csvPath;
};

// The output level the station sets; its unit is the unit of the readings.
struct KpOutput {
    double value = 0.0;
    std::wstring unit = L"mV";
    double tolerance = 10.0;
    double maxDvt = 0.1;
};

// Settings of one measurement. Two records with equal stamps count as the same settings; every
// parsed settings text gets a new stamp from an increasing sequence (never 0).
struct KpMeasSettings {
    explicit KpMeasSettings(std::uint32_t stampValue = 0) : stamp(stampValue) {}

    // Copies everything, the stamp included, when the stamps differ; true when it copied.
    static bool CopyIfChanged(const KpMeasSettings& from, KpMeasSettings& to);

    std::uint32_t stamp = 0;
    KpDevice meas;
    KpKm7Options km7;
    KpOutput output;
};

// The station link of the calibration app.
struct KpConnection {
    std::string descriptor;      // description of the FTDI device
    std::uint32_t baud = 0;
};

// One set of engine results: list 0 the RMS value of each measurement, list 1 its frequency,
// list 2 the samples of the last measurement; lists 3 and 4 stay empty.
inline constexpr int KP_READING_LISTS = 5;
inline constexpr int KP_LIST_RMS = 0;
inline constexpr int KP_LIST_FREQUENCY = 1;
inline constexpr int KP_LIST_VIEW = 2;
struct KpReadings {
    void Clear(std::uint32_t newTick);

    std::uint32_t tick = 0;
    std::array<std::vector<double>, KP_READING_LISTS> lists;
};

// Shared by the station's packet thread and the engine; every access under `lock`.
struct KpMailbox {
    explicit KpMailbox(std::size_t slots) : readings(slots) {}

    std::mutex lock;
    KpMeasSettings settings;
    std::vector<KpReadings> readings;
    bool newSettings = true;
};

// The tick of a new or cleared readings set: the tick count, but always above the last one
// given, so that two sets made within one millisecond still differ (readers compare ticks).
std::uint32_t KpReadingsTick();

// The next stamp of a parsed settings text (1, 2, …; 0 is skipped at the wrap).
std::uint32_t KpNextStamp();

// Each type's value from `map[key]` when the key is there (see the .cpp for the rules); otherwise
// the field keeps its value.
void KpGetValue(const KeyMap& map, const std::wstring& key, std::int32_t& field);
void KpGetValue(const KeyMap& map, const std::wstring& key, std::uint32_t& field);
void KpGetValue(const KeyMap& map, const std::wstring& key, std::uint8_t& field);
void KpGetValue(const KeyMap& map, const std::wstring& key, bool& field);
void KpGetValue(const KeyMap& map, const std::wstring& key, double& field);
void KpGetValue(const KeyMap& map, const std::wstring& key, std::wstring& field);
void KpGetValue(const KeyMap& map, const std::wstring& key, std::string& field);

using KpLines = std::vector<std::wstring>;
void KpPutValue(KpLines& lines, const std::wstring& key, const std::wstring& separator, std::int32_t field);
void KpPutValue(KpLines& lines, const std::wstring& key, const std::wstring& separator, std::uint32_t field);
void KpPutValue(KpLines& lines, const std::wstring& key, const std::wstring& separator, std::uint8_t field);
void KpPutValue(KpLines& lines, const std::wstring& key, const std::wstring& separator, bool field);
void KpPutValue(KpLines& lines, const std::wstring& key, const std::wstring& separator, double field);
void KpPutValue(KpLines& lines, const std::wstring& key, const std::wstring& separator, const std::wstring& field);
void KpPutValue(KpLines& lines, const std::wstring& key, const std::wstring& separator, const std::string& field);

// Every field in declaration order; the key is the field's name, or prefix + "." + name.
void KpRead(const KeyMap& map, const std::wstring& prefix, KpSensor& record);
void KpRead(const KeyMap& map, const std::wstring& prefix, KpBoard& record);
void KpRead(const KeyMap& map, const std::wstring& prefix, KpFilters& record);
void KpRead(const KeyMap& map, const std::wstring& prefix, KpProc& record);
void KpRead(const KeyMap& map, const std::wstring& prefix, KpDevice& record);
void KpRead(const KeyMap& map, const std::wstring& prefix, KpKm7Options& record);
void KpRead(const KeyMap& map, const std::wstring& prefix, KpOutput& record);
void KpRead(const KeyMap& map, const std::wstring& prefix, KpMeasSettings& record);
void KpRead(const KeyMap& map, const std::wstring& prefix, KpConnection& record);

void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpSensor& record);
void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpBoard& record);
void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpFilters& record);
void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpProc& record);
void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpDevice& record);
void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpKm7Options& record);
void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpOutput& record);
void KpWrite(KpLines& lines, const std::wstring& prefix, const std::wstring& separator, const KpConnection& record);

// "calib.cfg" of the data folder (or `path`): the connection is first set to the station's
// standard link ("USB Serial Converter", 115200); a missing file, section or key keeps the values.
void KpLoadCalibFile(KpConnection& connection, KpMeasSettings& settings);
void KpLoadCalibFile(KpConnection& connection, KpMeasSettings& settings, const std::wstring& path);
// Four sections, 26 key lines, replaced whole; false (logged) when the file cannot be written.
bool KpSaveCalibFile(const KpConnection& connection, const KpMeasSettings& settings);
bool KpSaveCalibFile(const KpConnection& connection, const KpMeasSettings& settings, const std::wstring& path);

// Limits of what a station may ask for: buffers are sized from these values.
inline constexpr std::int64_t KP_MAX_LENGTH = 1 << 24;
inline constexpr std::uint32_t KP_MAX_MEAS_COUNT = 10000;
inline constexpr std::int32_t KP_MIN_FSC = 1;
inline constexpr std::int32_t KP_MAX_FSC = 196608;

// The first value beyond those limits as "key=value"; empty when all are within.
std::wstring KpCheckLimits(const KpMeasSettings& settings);

// The data of an "s" request (UTF-8 "key=value,…") applied to `settings` under a new stamp; keys
// it does not name keep their values. The report options (km7.exportCsv, km7.csvPath) are the
// app's own and are not taken from a station. A length, count or rate beyond the limits refuses
// the whole text: `settings` stays as it was, false, and `error` says which value.
bool KpParseSettingsText(const std::string& text, KpMeasSettings& settings, std::wstring* error = nullptr);
// The text after the first ":" up to the next ";" of a request packet; empty without ":".
std::string KpRequestData(const std::string& packet);
// Status character, then ":" and the data when there is data, then ";".
std::string KpMakeAnswer(char status, const std::string& data);
// For the RMS list and then the frequency list: the count, a blank, each value and a blank.
std::string KpReadingsText(const KpReadings& readings);
