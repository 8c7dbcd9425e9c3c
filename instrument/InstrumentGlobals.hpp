#pragma once

#include "instrument/ConfigRecords.hpp"
#include "instrument/GraphSettings.hpp"
#include "units/Unit.hpp"
#include "utils/Hook.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace k6120 {
class BalancerSettings;
}

// The user's global settings: language, unit system, phase range, graph and cursor options,
// route and project housekeeping, export options, display time-outs, spectrum evaluation
// constants, the balancer units and the shortcut keys. One global instance, `globals`, filled
// from [globals] of the configuration file; every subsystem reads it directly.
class InstrumentGlobals {
public:
    // The defaults; "angles counting" follows the instrument's brand.
    InstrumentGlobals();
    // The defaults without asking the instrument (brand 0): the global instance before start.
    struct BeforeStart {};
    explicit InstrumentGlobals(BeforeStart) {}

    // The graph framework's questions about global graph properties.
    bool IsPhaseRange360() const { return phaseRange == 1; }
    int GetSpectrumValueType() const;
    k6120::Unit GetForceUnit() const { return k6120::UNIT_N; }
    k6120::Unit GetAccelerationUnit() const { return k6120::UNIT_G; }
    k6120::Unit GetVelocityUnit() const { return unitsType == 1 ? k6120::UNIT_IPS : k6120::UNIT_MM_S; }
    k6120::Unit GetDisplacementUnit() const { return unitsType == 1 ? k6120::UNIT_MIL : k6120::UNIT_UM; }

    bool IsHighPrecision() const { return highPrecision; }
    // A phase in degrees shown in the chosen range: (-180, 180] or [0, 360).
    double PhaseToRange(double degrees) const;
    // Outside -360..360 degrees.
    static bool IsPhaseOutOfRange(double degrees) { return degrees < -360.0 || degrees > 360.0; }
    // The instrument's own software, not the desktop program in a window.
    bool RunsOnInstrument() const { return !virtualUseWindow; }
    // "angles counting", off while the machine-model animation is the current app.
    bool CountsAngles() const;
    bool GetSaveIcpValues() const { return saveIcpValues; }
    // The wireless sensors are on only when "enable sorbit" holds the enabling code.
    static constexpr const wchar_t* SORBIT_ENABLING_CODE = L"SW7K";
    bool IsSorbitEnabled() const { return enableSorbit == SORBIT_ENABLING_CODE; }
    // Another scheme, or for the named scheme (2) another name.
    bool IsColorSchemeDifferent(int scheme, const std::wstring& name) const;
    k6120::Unit GetCostUnit() const;
    // The balancer's settings as the user left them: `out` starts from the balancer defaults
    // (its owner kept) and takes the six units of [BALANCER] and the amplitude detection type
    // (into optionE, the detection; 0 = the balancer's own default); a stored amplitude unit of none gives the
    // metric or imperial set of "units type" instead. The angle convention (switchF) follows
    // "angles counting".
    void GetBalancerSettings(k6120::BalancerSettings& out) const;
    // Writes the six units of [BALANCER] into a balancing job's settings; the rest is kept.
    void ApplyBalancerUnits(k6120::BalancerSettings& settings) const;
    // The command-line batch run: "rec play speed" 0, "always all channels" off, "fast multiple channels" on.
    void SetBatchDefaults();
    // The version text of the file version a.b.c.d: "%02d%02d", then c as "%02d" when c or d is
    // not 0, then d as "%02d" when it is not 0 ("0302", "030201", "03020007").
    static std::wstring VersionText(int a, int b, int c, int d);
    // A 16-bit unsigned number; throws std::invalid_argument when the text is none.
    static std::uint16_t ParseWord(const std::wstring& text);
    // "angles counting" by the brand rule: on for brands 2 and 3.
    static bool AnglesCountingForBrand(int brandCode) { return brandCode == 2 || brandCode == 3; }

    // The brand code (0..6) the defaults follow; unset: the instrument's brand.
    static utils::Hook<int()> BrandCode;
    // Replaces the graph template's value type ([SPEC SETTINGS] "detect", globalGraphProperties)
    // where a test gives its own; unset gives the template's.
    static utils::Hook<int()> SpectrumValueType;

    // Run-time values, neither read from nor written to the file.
    bool runtimeFlag1 = false;
    bool runtimeFlag2 = false;
    bool highPrecision = false;
    bool extendedTests = false;
    bool runtimeFlag3 = true;
    bool runtimeFlag4 = false;
    bool runtimeFlag5 = false;
    int runtimeValue = 0;
    std::array<int, 4> runtimeValues{-1, -1, -1, -1};
    std::wstring recordFile;  // from the command line

    // [globals], first half ("minimal coherence" to "dB refs").
    double minimalCoherence = 0.0;
    bool routeGraphVisibility = true;
    bool smallNumVisible = false;
    bool routeSave = true;
    bool routeForward = false;
    bool checkRouteSettings = true;
    bool checkOffRouteSettings = false;
    int unitsType = 0;
    bool stopIfIcpError = false;
    int cascadeSpectra = 32;
    std::wstring language = L"ENG";
    int dateFormat = 0;
    int dcHibernateTimeoutMin = 0;
    int frequencyUnit = k6120::UNIT_ID_HZ;
    int speedUnit = k6120::UNIT_ID_HZ;
    double utilityFreq = 0.0;
    int phaseRange = 0;
    bool showCursorValues = false;
    bool alignGraphs = false;
    bool graphGrid = true;
    int colorScheme = 0;
    std::wstring colorSchemeName;
    std::uint32_t buttonTextColor = 0xFFFFFF;
    int cursorType = 0;
    int recPlaySpeed = 1;
    int recPlayStart = 0;
    int wavEncoding = 0;
    int displayOffMinutes = 5;
    bool anglesCounting = false;
    bool enableTouchscreen = true;
    // Run-time only (no key in the file): the keyboard's backlight is switched on.
    bool keyboardBacklight = false;
    int extUsbDefSetup = 2;
    std::wstring csvExtension = L"csv";
    bool csvTrendFiles = false;
    bool csvInViewUnit = true;
    std::wstring dbRefs;

    // [globals], second half ("modul offset" to "battery show status") and [SPEC EVALUATION].
    int modulOffset = 0;
    bool dummy = true;
    bool askSaveData = true;
    bool alwaysAllChannels = false;
    bool useFlash = true;
    bool tryExternalFlash = false;
    bool showCursor = false;
    bool exitButton = true;
    int precisionGraph = 3;
    int precisionStatus = 3;
    int precisionParams = 3;
    double phaseStabilityCoef = 0.866;
    int minimumStaticHeight = 0;
    int minimumDynamicHeight = 0;
    int bandLines = 3;
    double bandHz = 2.0;
    std::wstring updatePath;
    int obsoleteProjectSpace = 50;
    int obsoleteProjectDays = 30;
    int maxUpdateFiles = 10;
    bool exportQuestion = false;
    int minimalMeasCountDownGraph = 4;
    int minimalMeasCountDownGlobal = 4;
    double minimalSensorAnglesDifference = 0.5;
    int zeroEnvLines = 3;
    bool remeasuring = true;
    bool virtualUseWindow = true;
    bool virtualUseStandardBmp = false;
    std::wstring virtualTitle;
    bool fastMultipleChannels = false;
    bool enableSpeedCheck = false;
    bool enableChangeSpeed = false;
    bool txtExport = false;
    std::wstring open;
    bool floatingAvg = false;
    double pascalRef = 0.00002;
    int screenshotOnBattery = 0;
    bool saveIcpValues = false;
    int numHwBoards = -1;
    bool currentTimeInRecords = false;
    std::wstring enableSorbit;
    // The code typed to lock or unlock projects: a guard against changes made by mistake, not
    // an access protection.
    std::wstring projectLockCode = L"638";
    bool batteryShowStatus = false;
    int peakSchema = 3;
    int numHarms = 10;
    int speedDetectionTolerancePercent = 5;
    double speedDetectionToleranceHz = 2.0;
    double faultMinSpeedHarmToTotalCoef = 0.0;
    double unbalMaxHarmToSpeedCoef = 0.2;
    double misalParalelMinSpeed2ToSpeedCoef = 1.1;
    double bearMedianMaskHalfSizeHz = 500.0;

    // [ONLINE] (the online program only).
    bool alwaysDisableWd = false;
    // [globals] "record": "live" when loaded.
    std::wstring recordSource;
    // [SHORTCUTS] "1" to "9".
    std::array<int, Tools::SHORTCUT_COUNT> shortcuts{26, 0, 0, 0, 0, 0, 0, 16, 0};
    // [BALANCER]
    Tools::BalancerUnits balancerUnits;

    bool operator==(const InstrumentGlobals&) const = default;
};

// The global graph properties: value type, axes, peak list and line counts of the spectrum graphs.
struct InstrumentGlobalGraphProperties {
    std::int32_t valueType = 3;
    std::int32_t axeX = 0;
    std::int32_t axeY = 0;
    std::int32_t usePeaksList = 0;
    std::int32_t graphLines = 0;
    std::int32_t harmonicLines = 8;
    std::int32_t sidebandLines = 8;
    std::int32_t periodicLines = 8;

    // The requested type when it is 1..3, else the stored one when it is 1..3, else 3.
    std::int32_t ResolveValueType(std::int32_t requested) const;
    // Into a graph's settings: the value type (at most 3) only with `withValueType`, the axes (the
    // Y axis 0 with `withoutYAxis`), the peak list and the graph lines.
    void ApplyTo(k6120::GraphSettings& graph, bool withValueType, bool withoutYAxis) const;
};

extern InstrumentGlobals globals;
// The program's graph template: loaded from and saved to [SPEC SETTINGS] with the configuration.
extern InstrumentGlobalGraphProperties globalGraphProperties;

// The key tables of [globals]: the first and second half, [SPEC EVALUATION], [ONLINE].
std::span<const Tools::ConfigKey<InstrumentGlobals>> GlobalsFirstHalfKeyTable();
std::span<const Tools::ConfigKey<InstrumentGlobals>> GlobalsSecondHalfKeyTable();
std::span<const Tools::ConfigKey<InstrumentGlobals>> SpecEvaluationKeyTable();
std::span<const Tools::ConfigKey<InstrumentGlobals>> OnlineKeyTable();

// "dB refs": "name:number" pairs separated by ";" (empty pieces skipped); reading stops at the
// first piece without a name, without a number, or whose number does not read.
std::map<std::wstring, double> ParseDbRefs(std::wstring_view text);
