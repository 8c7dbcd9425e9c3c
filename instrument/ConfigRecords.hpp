#pragma once

#include "instrument/ConfigKeys.hpp"
#include "units/Unit.hpp"

#include <array>
#include <cfloat>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The settings that the configuration file fills, one plain record per section with the
// section's factory defaults as initialisers, and the key table of each. Channel records are
// the key images of the instrument's channel records: the instrument keeps its own records and
// exchanges these through InstrumentConfigRecords.
namespace Tools {

// ---- section names -------------------------------------------------------------------------
inline constexpr const wchar_t* SECTION_GLOBALS = L"globals";
inline constexpr const wchar_t* SECTION_SPEC_EVALUATION = L"SPEC EVALUATION";
inline constexpr const wchar_t* SECTION_ONLINE = L"ONLINE";
inline constexpr const wchar_t* SECTION_INSTRUMENT = L"INSTRUMENT";
inline constexpr const wchar_t* SECTION_LOG = L"LOG";
inline constexpr const wchar_t* SECTION_SENSOR = L"sensor";                        // + n
inline constexpr const wchar_t* SECTION_MACHINE_SETTINGS = L"MACHINE SETTINGS";    // + n
inline constexpr const wchar_t* SECTION_BEARING = L"BEARING";                      // + n
inline constexpr const wchar_t* SECTION_SENSOR_DC = L"sensorDC";                   // + n
inline constexpr const wchar_t* SECTION_TACHO_SENSOR = L"tacho sensor";            // + n
inline constexpr const wchar_t* SECTION_MEAS_SETTINGS = L"meas settings";          // first; then + n from 2
inline constexpr const wchar_t* SECTION_SPEC_SETTINGS = L"SPEC SETTINGS";
inline constexpr const wchar_t* SECTION_RUNUP_GLOBALS = L"RUNUP GLOBALS";
inline constexpr const wchar_t* SECTION_BEARING_RECENT = L"BEARING RECENTLY USED ";  // + n
inline constexpr const wchar_t* SECTION_VERDIX = L"VERDIX";
inline constexpr const wchar_t* SECTION_LUBRI = L"LUBRI";
inline constexpr const wchar_t* SECTION_BALANCER = L"BALANCER";
inline constexpr const wchar_t* SECTION_MULTIPLEXER = L"MULTIPLEXER";
inline constexpr const wchar_t* SECTION_PHASE_SHIFT_FREQUENCIES = L"PHASE SHIFT FREQUENCIES";
inline constexpr const wchar_t* SECTION_SPEED_CHECK = L"SPEED CHECK";
inline constexpr const wchar_t* SECTION_WAV_EXPORT = L"Wav Export";
inline constexpr const wchar_t* SECTION_ULTRASOUND = L"ULTRASOUND";
inline constexpr const wchar_t* SECTION_ULTRASOUND_SENSOR = L"Ultrasound Sensor";
inline constexpr const wchar_t* SECTION_IR_CAMERA = L"IR CAMERA";
inline constexpr const wchar_t* SECTION_STETHOSCOPE = L"STETHOSCOPE";
inline constexpr const wchar_t* SECTION_SHORTCUTS = L"SHORTCUTS";
inline constexpr const wchar_t* SECTION_MCA = L"MCA";
inline constexpr const wchar_t* SECTION_MCA_SENSOR = L"MCA SENSOR ";  // + n
inline constexpr const wchar_t* SECTION_LONG_TERM_AVG = L"LONG TERM AVG";
inline constexpr const wchar_t* SECTION_PROFILE = L"PROFILE";
inline constexpr const wchar_t* SECTION_BUMP_TEST = L"BUMP TEST";
inline constexpr const wchar_t* SECTION_BATTERY_LEVELS = L"BATTERY LEVELS";

inline constexpr const wchar_t* KEY_LOG_LEVEL = L"loglevel";
inline constexpr const wchar_t* KEY_RECORD = L"record";
inline constexpr const wchar_t* KEY_PROFILE_NAME = L"name";
inline constexpr const wchar_t* KEY_SPEED_SOURCE = L"speed source";
inline constexpr const wchar_t* KEY_ALWAYS_DISABLE_WD = L"always disable wd";

inline constexpr int NAME_BYTES = 128;         // channel names: UTF-8 in 128 bytes
inline constexpr int BEARING_TYPE_CHARS = 63;  // bearing designations
inline constexpr int RECENT_BEARINGS = 10;
inline constexpr int PHASE_SHIFT_FREQUENCIES = 5;
inline constexpr int MCA_SENSORS = 4;
inline constexpr int SHORTCUT_COUNT = 9;

// "sensor3", "MACHINE SETTINGS3": the prefix and the number from 1 with no blank between.
std::wstring NumberedSection(const wchar_t* prefix, int number);
// "meas settings" for module 0, then "meas settings2", "meas settings3", ...
std::wstring MeasSettingsSection(int module);

// ---- channel records -------------------------------------------------------------------------

// "sensor<n>", "Ultrasound Sensor", "MCA SENSOR <n>": an AC channel's sensor.
struct SensorKeys {
    bool icp = true;
    float sensitivity = 100.0f;
    float angle = FLT_MAX;  // none
    std::uint8_t gapChannel = 255;  // none
    std::string name;  // UTF-8, at most 127 bytes
    k6120::Unit unit = k6120::UNIT_G;
    int sourceType = 0;
    int sourceSn = 0;
    int sourceChannel = 0;
    float sourceSensitivity = 1.0f;
    bool operator==(const SensorKeys&) const = default;
};
std::span<const ConfigKey<SensorKeys>> SensorKeyTable();

// "sensorDC<n>": a DC channel.
struct DcChannelKeys {
    float dcSensitivity = 1.0f;
    float dcOffset = 0.0f;
    float angle = FLT_MAX;
    std::string name;
    k6120::Unit unit = k6120::UNIT_MV;
    bool operator==(const DcChannelKeys&) const = default;
};
std::span<const ConfigKey<DcChannelKeys>> DcChannelKeyTable();

// "tacho sensor<n>": a tacho input.
struct TachoKeys {
    float trigThreshold = 1.0f;
    int trigEdge = 0;
    double pulsesPerRotation = 1.0;
    double minSpeedHz = 0.5;
    bool operator==(const TachoKeys&) const = default;
};
std::span<const ConfigKey<TachoKeys>> TachoKeyTable();

// "MACHINE SETTINGS<n>": the channel's ISO machine group (0 = undefined) and foundation.
struct MachineKeys {
    int group = 0;
    int foundation = 0;
    bool operator==(const MachineKeys&) const = default;
};
std::span<const ConfigKey<MachineKeys>> MachineKeyTable();

// "BEARING<n>" and "BEARING RECENTLY USED <n>": a bearing and its fault coefficients.
struct BearingKeys {
    int source = 2;
    int ident = 0;
    std::wstring type;  // at most 63 characters
    bool rotatingOuter = false;
    int flags = 0;
    double nb = 0, bd = 0, pd = 0, ca = 0;
    double ftf = 0, bsf = 0, bpfo = 0, bpfi = 0;
    bool operator==(const BearingKeys&) const = default;
};
std::span<const ConfigKey<BearingKeys>> BearingKeyTable();
// The recently used list keeps type, ident, flags and the eight numbers.
std::span<const ConfigKey<BearingKeys>> RecentBearingKeyTable();

// "meas settings", "meas settings<n>": a module's measurement set-up. The defaults are those of
// the instrument's new module set-up (InstrumentConfigRecords::DefaultMeasSettings).
struct MeasSettingsKeys {
    int trig = 0;
    int trigMode = 0;
    int pretrig = 0;
    float tresholdLevel = 0.0f;
    std::uint8_t tresholdChannel = 0;
    bool useAmplTacho = false;
    float amplTachoHysteresis = 0.0f;
    int runupMode = 0;
    float runupSpeed = 0.0f;
    float runupTime = 0.0f;
    float runupMinSpeedHz = 0.0f;
    float runupMaxSpeedHz = 0.0f;
    bool negAveraging = false;
    int settlingProlongation = 0;
    std::wstring speedSource;  // a legacy kind number or the speed source's JSON text
    int speedSourceDcChannel = 0;
    bool saveStreamSpeed = false;
    int routeTrigMode = 0;
    int mpxIntervalSeconds = 0;
    int mpxWaitTrigTimeoutSeconds = 0;
    int waitTrigTimeoutSeconds = 0;
    std::wstring diameter;  // JSON of a value with its unit ("value", "unit")
    bool operator==(const MeasSettingsKeys&) const = default;
};
std::span<const ConfigKey<MeasSettingsKeys>> MeasSettingsKeyTable();
// The legacy kind when "speed source" begins with a decimal integer that fits 32 bits (after
// optional white space); nullopt when the text is the JSON form.
std::optional<int> ParseLegacySpeedSourceKind(std::wstring_view text);

// ---- sections of the program's own settings --------------------------------------------------

struct LogSettings {
    bool useSendingLogs = false;
    bool logDataHeads = false;
    bool logData = false;
    bool logOpcSaves = false;
    bool logDensity = false;
    bool logLoops = false;
    int logLoopsFiles = 2;
    int logLoopsLines = 1000000;
    bool logAlive = true;
    // Every single-value result of a run is also written as text into the log folder's "dump"
    // folder (read only: a value set in the file stays as it is).
    bool dumpResults = false;
    bool operator==(const LogSettings&) const = default;
};
std::span<const ConfigKey<LogSettings>> LogKeyTable();  // without "loglevel", the logger's own

struct InstrumentSettings {
    bool dcInputInMa = false;
    double dcInputResistorOhm = 250.0;
    // The instrument's DC scale: current inputs are read as the voltage (mV) across this
    // resistance, so mV / ohm gives mA. 0 or less (or not a number): no scale.
    double GetDcScale() const { return dcInputResistorOhm; }
    bool operator==(const InstrumentSettings&) const = default;
};
std::span<const ConfigKey<InstrumentSettings>> InstrumentKeyTable();

struct RunupGlobals {
    int maxMemorySize = 1000;
    int timeUnit = 0;
    int length = 0;
    int trendAxe = 0;
    int onlineTrendMinutes = 0;
    int maxReadings = -1;
    bool operator==(const RunupGlobals&) const = default;
};
std::span<const ConfigKey<RunupGlobals>> RunupGlobalsKeyTable();

struct VerdixSettings {
    std::uint8_t channel = 0;
    float fmin = 10.0f;
    float velCoef = 1.0f;
    float accFmin = 500.0f;
    float accCoef = 1.0f;
    bool operator==(const VerdixSettings&) const = default;
};
std::span<const ConfigKey<VerdixSettings>> VerdixKeyTable();

struct LubriSettings {
    std::uint8_t channel = 0;
    bool operator==(const LubriSettings&) const = default;
};
std::span<const ConfigKey<LubriSettings>> LubriKeyTable();

struct MultiplexerSettings {
    int port = -1;  // none
    int baud = 115200;
    bool setIcp = true;
    bool dcAndTachoMultiplexed = true;
    bool operator==(const MultiplexerSettings&) const = default;
};
std::span<const ConfigKey<MultiplexerSettings>> MultiplexerKeyTable();

// The speed check before measuring. Its factory values: off, channel 0, 25 Hz expected,
// 10 % tolerance, 0.5 Hz resolution.
struct SpeedCheckSettings {
    bool use = false;
    std::uint8_t channel = 0;
    double expectedSpeedHz = 25.0;
    int tolerancePercent = 10;
    double resolutionHz = 0.5;
    bool operator==(const SpeedCheckSettings&) const = default;
};
std::span<const ConfigKey<SpeedCheckSettings>> SpeedCheckKeyTable();

struct WavExportSettings {
    double ac1 = 1.0, ac2 = 1.0, ac3 = 1.0, ac4 = 1.0;
    int rangeType = 1;
    double rangeValue = 1.5;
    bool mixer = false;
    bool tacho = false;
    bool operator==(const WavExportSettings&) const = default;
};
std::span<const ConfigKey<WavExportSettings>> WavExportKeyTable();

struct UltrasoundSettings {
    int dbMin = 0;
    int dbMax = 120;
    SensorKeys sensor;  // section "Ultrasound Sensor"
    bool operator==(const UltrasoundSettings&) const = default;
};
std::span<const ConfigKey<UltrasoundSettings>> UltrasoundKeyTable();

struct IrCameraSettings {
    int unit = 0;
    float emissivity = 0.95f;
    int colorSpectrum = 0;
    bool isUserScale = false;
    double scaleMinimum = 273.15;
    double scaleMaximum = 373.15;
    bool operator==(const IrCameraSettings&) const = default;
};
std::span<const ConfigKey<IrCameraSettings>> IrCameraKeyTable();

struct StethoscopeSettings {
    bool stereo = false;
    // Factor of real time while a record is played; kept for the run only, not stored.
    double playbackSpeed = 1.0;
    bool operator==(const StethoscopeSettings&) const = default;
};
std::span<const ConfigKey<StethoscopeSettings>> StethoscopeKeyTable();

std::array<SensorKeys, MCA_SENSORS> DefaultMcaSensors();

struct McaSettings {
    bool threeChannels = true;
    std::uint8_t ch1 = 0, ch2 = 1, ch3 = 2;
    std::int16_t polePairs = 1;
    std::int16_t rotorBars = 0;
    float lineFreq = -1.0f;
    float speedFreq = -1.0f;
    // "MCA SENSOR 1" to "MCA SENSOR 4": three current clamps (A, 10 per A) and a vibration sensor.
    std::array<SensorKeys, MCA_SENSORS> sensors = DefaultMcaSensors();
    bool operator==(const McaSettings&) const = default;
};
std::span<const ConfigKey<McaSettings>> McaKeyTable();

struct LongTermAvgSettings {
    int report = 0;
    bool createTrend = false;
    int interval1Sec = 3600;
    int interval2Sec = 82800;
    int interval3Sec = 518400;
    int interval4Sec = 1814400;
    bool operator==(const LongTermAvgSettings&) const = default;
};
std::span<const ConfigKey<LongTermAvgSettings>> LongTermAvgKeyTable();

// The bump test app's set-up. No unit stands for the velocity unit of the user's unit system,
// so a saved set-up follows a later change of the unit system until a unit is chosen.
struct BumpTestSettings {
    std::uint8_t channel = 0;
    std::uint8_t hits = 4;
    float rangeHz = 400.0f;
    k6120::Unit unit = k6120::UNIT_NONE;
    bool negAveraging = false;
    int pretrigPercent = 25;
    int trigLevelPercent = 25;

    // Every field equal; the range compares as a float, so a NaN range is never equal.
    bool operator==(const BumpTestSettings& other) const;
    bool operator!=(const BumpTestSettings& other) const { return !(*this == other); }
    // The measured unit: the record's own, or for none mm/s (ips with the imperial "units type").
    k6120::Unit GetUnit() const;
};
std::span<const ConfigKey<BumpTestSettings>> BumpTestKeyTable();

// Battery levels, in percent as texts: a warning at "critical", shutdown at "shutdown".
struct BatteryLevels {
    std::wstring critical = L"6";
    std::wstring shutdown = L"4";
    bool operator==(const BatteryLevels&) const = default;
};
std::span<const ConfigKey<BatteryLevels>> BatteryLevelsKeyTable();

// The screen layout keys of [globals]; the texts go unchanged to the screen-layout settings.
struct LayoutKeys {
    int facelift = -1;  // the interface style; -1 (missing) means style 2
    bool useRightButtons = false;
    std::wstring screenX, screenY, screenWidth, screenHeight;
    std::wstring sideButtonsTops, bottomButtonsLefts, sideButtonsHeight, bottomButtonsWidth;
    std::wstring bottomButtonsHeight, leftButtonsWidth, rightButtonsWidth, keyboardPenWidth;
    std::wstring keyboardX, keyboardY, splitedKeyboardY, recPreviewHeight;
    int InterfaceStyle() const { return facelift == -1 ? 2 : facelift; }
    bool operator==(const LayoutKeys&) const = default;
};
std::span<const ConfigKey<LayoutKeys>> LayoutKeyTable();

// The six units of the balancing apps in [BALANCER].
struct BalancerUnits {
    k6120::Unit amplitude = k6120::UNIT_MM_S;
    // How the amplitude is detected (the balancer's value type); 0 unless set.
    int amplitudeDetectType = 0;
    k6120::Unit speed = k6120::UNIT_RPM;
    k6120::Unit mass = k6120::UNIT_GRAM;
    k6120::Unit rotorMass = k6120::UNIT_KG;
    k6120::Unit radius = k6120::UNIT_MM;
    k6120::Unit unbalance = k6120::UNIT_GMM;
    bool operator==(const BalancerUnits&) const = default;
};
std::span<const ConfigKey<BalancerUnits>> BalancerUnitsKeyTable();

}  // namespace Tools
