/*
 * Holds the two program-wide settings objects and the rules that turn their raw fields into usable
 * answers: folded phases, value types, balancer settings, version texts. The instrument is asked
 * only where a brand or the current app matters, and a set hook takes the place of the brand or
 * the template's value type. The constant tables further down tie each configuration key to one
 * member, and other code reaches them through the span getters at the end. Code that changes a
 * member directly, such as the batch defaults, works on the same fields the tables fill.
 */
#include "instrument/InstrumentGlobals.hpp"

#include <algorithm>

#include "instrument/Instrument.hpp"

#include "platform/Format.hpp"
#include "settings/BalancingRecords.hpp"

#include <cmath>
#include <stdexcept>

utils::Hook<int()> InstrumentGlobals::BrandCode;
utils::Hook<int()> InstrumentGlobals::SpectrumValueType;

// Made before anything runs: the instrument is not asked yet (the first load gives the brand's default).
InstrumentGlobals globals{InstrumentGlobals::BeforeStart{}};
InstrumentGlobalGraphProperties globalGraphProperties;

namespace {

// The hook is read once and the result kept, so the test and the call are sure to use the same
// function.
int CallOr(const utils::Hook<int()>& hook, int fallback)
{
    const auto function = hook.Get();
    return function ? function() : fallback;
}

}  // namespace

// Only "angles counting" is computed here; the other members keep the defaults written beside them
// in the class. With no brand hook set this needs a working instrument, which is why the global
// instance uses the other constructor. Brand 3 gives true, brand 0 false.
InstrumentGlobals::InstrumentGlobals()
{
    const auto brand = BrandCode.Get();
    anglesCounting = AnglesCountingForBrand(brand ? brand() : GetInstrument().GetBrand());
}

// The value goes out as it is stored, without a check for 1..3; ResolveValueType is the method
// that limits it.
int InstrumentGlobals::GetSpectrumValueType() const
{
    return CallOr(SpectrumValueType, globalGraphProperties.valueType);
}

double InstrumentGlobals::PhaseToRange(double degrees) const
{
    // Infinity and NaN go back unchanged, because fmod would turn an infinity into NaN.
    if (!std::isfinite(degrees)) {
        return degrees;
    }
    // fmod keeps the sign of its input and leaves less than one full turn, so a single correction
    // by 360 is enough below. For example -450 becomes -90, which is shown as 270 in the 360 range
    // and stays -90 in the other.
    double phase = std::fmod(degrees, 360.0);
    if (IsPhaseRange360()) {
        if (phase < 0.0) {
            phase += 360.0;
        }
    } else if (phase > 180.0) {
        phase -= 360.0;
    } else if (phase <= -180.0) {
        // The comparison includes -180 itself, so half a turn has one form only: both 540 and -540
        // end as 180.
        phase += 360.0;
    }
    return phase;
}

bool InstrumentGlobals::CountsAngles() const
{
    // The instrument is asked only when the setting is on. The stored setting is left alone, so it
    // applies again once another app is current.
    return anglesCounting && GetInstrument().GetCurrentApp() != APP_ZDM;
}

bool InstrumentGlobals::IsColorSchemeDifferent(int scheme, const std::wstring& name) const
{
    // For schemes other than 2 a differing name is ignored, so a name left over from earlier use
    // does not count as a change.
    return scheme != colorScheme || (scheme == 2 && name != colorSchemeName);
}

void InstrumentGlobals::GetBalancerSettings(k6120::BalancerSettings& out) const
{
    // Assigning the defaults overwrites the whole object, owner included, so the pointer is saved
    // first and put back afterwards.
    void* const owner = out.owner;
    out = k6120::BalancerSettings::Default();
    out.owner = owner;
    ApplyBalancerUnits(out);
    // A negative type would become a huge number in the unsigned field; -1 is stored as 0 instead.
    out.optionE = static_cast<std::uint32_t>(std::max(balancerUnits.amplitudeDetectType, 0));  // detection
    // Must follow ApplyBalancerUnits, since it tests the unit just copied. The amplitude unit
    // alone decides; the other five are not looked at.
    if (out.vibrationUnit.GetId() == k6120::UNIT_ID_NONE) {
        out.SetUnitSystem(unitsType == 1);
    }
    // Takes the plain setting and not CountsAngles, so the current app has no influence here.
    out.switchF = anglesCounting;
}

// Some names differ between the two sides: amplitude goes to the vibration unit and radius to the
// length unit. An amplitude unit of none is copied as it is; only GetBalancerSettings replaces it.
void InstrumentGlobals::ApplyBalancerUnits(k6120::BalancerSettings& settings) const
{
    settings.vibrationUnit = balancerUnits.amplitude;
    settings.speedUnit = balancerUnits.speed;
    settings.trialMassUnit = balancerUnits.mass;
    settings.rotorMassUnit = balancerUnits.rotorMass;
    settings.lengthUnit = balancerUnits.radius;
    settings.unbalanceUnit = balancerUnits.unbalance;
}

k6120::Unit InstrumentGlobals::GetCostUnit() const
{
    // Any "units type" other than 1 counts as metric, as in the velocity and displacement getters.
    return k6120::Unit{unitsType == 1 ? k6120::UNIT_ID_FPM : k6120::UNIT_ID_METER_PER_MINUTE, k6120::PREFIX_NONE};
}

// All three members also have configuration keys, so a load that sets them after this call
// replaces these values.
void InstrumentGlobals::SetBatchDefaults()
{
    recPlaySpeed = 0;
    alwaysAllChannels = false;
    fastMultipleChannels = true;
}

std::wstring InstrumentGlobals::VersionText(int a, int b, int c, int d)
{
    std::wstring text = platform::FormatWide(L"%02d%02d", a, b);
    if (c != 0 || d != 0) {
        text += platform::FormatWide(L"%02d", c);
    }
    if (d != 0) {
        text += platform::FormatWide(L"%02d", d);
    }
    return text;
}

std::uint16_t InstrumentGlobals::ParseWord(const std::wstring& text)
{
    const auto value = Tools::ParseConfigUnsigned(text);
    // The range is checked before the cast, which would wrap silently: 65535 passes, while 65536
    // would become 0 and throws instead.
    if (!value || *value > 0xFFFF) {
        throw std::invalid_argument("not a 16-bit number");
    }
    return static_cast<std::uint16_t>(*value);
}

std::int32_t InstrumentGlobalGraphProperties::ResolveValueType(std::int32_t requested) const
{
    if (requested >= 1 && requested <= 3) {
        return requested;
    }
    // A requested 0 with a stored 2 gives 2; a requested 7 with a stored 0 gives 3.
    return valueType >= 1 && valueType <= 3 ? valueType : 3;
}

void InstrumentGlobalGraphProperties::ApplyTo(k6120::GraphSettings& graph, bool withValueType, bool withoutYAxis) const
{
    if (withValueType) {
        // Limited from above only: 5 becomes 3, but 0 stays 0. Without the flag the graph keeps
        // its own value type.
        graph.detect = std::min(valueType, 3);
    }
    graph.axisX = axeX;
    graph.axisY = withoutYAxis ? 0 : axeY;
    // Any non-zero number means on. Casting the number directly would lose some of them, as 256
    // would become 0 in a byte.
    graph.peakList = static_cast<std::uint8_t>(usePeaksList != 0 ? 1 : 0);
    graph.graphLines = graphLines;
}

std::map<std::wstring, double> ParseDbRefs(std::wstring_view text)
{
    std::map<std::wstring, double> refs;
    size_t pos = 0;
    // The position may equal the length once, which yields an empty piece and ends the loop. That
    // covers an empty text and a trailing ";" without a special case.
    while (pos <= text.size()) {
        size_t end = text.find(L';', pos);
        if (end == std::wstring_view::npos) {
            end = text.size();
        }
        const std::wstring_view piece = text.substr(pos, end - pos);
        pos = end + 1;
        if (piece.empty()) {
            continue;
        }
        const size_t colon = piece.find(L':');
        // The first colon splits the piece, so a name cannot contain one. Pairs read before the
        // stop are kept: "a:1;;b:2;c;d:4" gives a and b only.
        if (colon == 0 || colon == std::wstring_view::npos || colon + 1 == piece.size()) {
            break;
        }
        const auto value = Tools::ParseConfigReal(piece.substr(colon + 1));
        if (!value) {
            break;
        }
        // A name given twice keeps its last number.
        refs[std::wstring(piece.substr(0, colon))] = *value;
    }
    return refs;
}

namespace {

using Globals = InstrumentGlobals;
using namespace Tools;

// The number of entries is part of the type, so a new key needs a higher count here. The texts are
// the names used in the configuration file; changing one cuts the member off from files already
// written.
const std::array<ConfigKey<Globals>, 35> FIRST_HALF = {
    DoubleKey<&Globals::minimalCoherence>(L"minimal coherence"),
    BoolKey<&Globals::routeGraphVisibility>(L"route graph visibility"),
    BoolKey<&Globals::smallNumVisible>(L"small num visible"),
    BoolKey<&Globals::routeSave>(L"route save"),
    BoolKey<&Globals::routeForward>(L"route forward"),
    BoolKey<&Globals::checkRouteSettings>(L"check route settings"),
    BoolKey<&Globals::checkOffRouteSettings>(L"check off route settings"),
    IntKey<&Globals::unitsType>(L"units type"),
    BoolKey<&Globals::stopIfIcpError>(L"stop if icp error"),
    IntKey<&Globals::cascadeSpectra>(L"cascade spectra"),
    TextKey<&Globals::language>(L"language"),
    IntKey<&Globals::dateFormat>(L"date format"),
    IntKey<&Globals::dcHibernateTimeoutMin>(L"dc hibernate timeout [min]"),
    IntKey<&Globals::frequencyUnit>(L"frequency unit"),
    IntKey<&Globals::speedUnit>(L"speed unit"),
    DoubleKey<&Globals::utilityFreq>(L"utility freq"),
    EnumKey<&Globals::phaseRange>(L"phase range", 2),
    BoolKey<&Globals::showCursorValues>(L"show cursor values"),
    BoolKey<&Globals::alignGraphs>(L"align graphs"),
    BoolKey<&Globals::graphGrid>(L"graph grid"),
    EnumKey<&Globals::colorScheme>(L"color scheme", 3),
    TextKey<&Globals::colorSchemeName>(L"color scheme name"),
    ColourKey<&Globals::buttonTextColor>(L"button text color"),
    EnumKey<&Globals::cursorType>(L"cursor type", 2),
    EnumKey<&Globals::recPlaySpeed>(L"rec play speed", 2),
    EnumKey<&Globals::recPlayStart>(L"rec play start", 4),
    EnumKey<&Globals::wavEncoding>(L"wav encoding", 2),
    IntKey<&Globals::displayOffMinutes>(L"turn off display after [minutes]"),
    BoolKey<&Globals::anglesCounting>(L"angles counting"),
    BoolKey<&Globals::enableTouchscreen>(L"enable touchscreen"),
    IntKey<&Globals::extUsbDefSetup>(L"ext usb def setup"),
    TextKey<&Globals::csvExtension>(L"csv extension"),
    BoolKey<&Globals::csvTrendFiles>(L"csv trend files"),
    BoolKey<&Globals::csvInViewUnit>(L"csv in view unit"),
    TextKey<&Globals::dbRefs>(L"dB refs"),
};

const std::array<ConfigKey<Globals>, 43> SECOND_HALF = {
    IntKey<&Globals::modulOffset>(L"modul offset"),
    BoolKey<&Globals::dummy>(L"dummy"),
    BoolKey<&Globals::askSaveData>(L"ask save data"),
    BoolKey<&Globals::alwaysAllChannels>(L"always all channels"),
    BoolKey<&Globals::useFlash>(L"use flash"),
    BoolKey<&Globals::tryExternalFlash>(L"try external flash"),
    BoolKey<&Globals::showCursor>(L"show cursor"),
    BoolKey<&Globals::exitButton>(L"exit button"),
    IntKey<&Globals::precisionGraph>(L"precision graph"),
    IntKey<&Globals::precisionStatus>(L"precision status"),
    IntKey<&Globals::precisionParams>(L"precision params"),
    DoubleKey<&Globals::phaseStabilityCoef>(L"phase stability coef"),
    IntKey<&Globals::minimumStaticHeight>(L"minimum static height"),
    IntKey<&Globals::minimumDynamicHeight>(L"minimum dynamic height"),
    IntKey<&Globals::bandLines>(L"band lines"),
    DoubleKey<&Globals::bandHz>(L"band hz"),
    TextKey<&Globals::updatePath>(L"update path", 259),
    IntKey<&Globals::obsoleteProjectSpace>(L"obsolete project space"),
    IntKey<&Globals::obsoleteProjectDays>(L"obsolete project days"),
    IntKey<&Globals::maxUpdateFiles>(L"max update files"),
    BoolKey<&Globals::exportQuestion>(L"export question"),
    IntKey<&Globals::minimalMeasCountDownGraph>(L"minimal meas count down graph"),
    IntKey<&Globals::minimalMeasCountDownGlobal>(L"minimal meas count down global"),
    DoubleKey<&Globals::minimalSensorAnglesDifference>(L"minimal sensor angles difference (sinus)"),
    IntKey<&Globals::zeroEnvLines>(L"zero env lines"),
    BoolKey<&Globals::remeasuring>(L"remeasuring"),
    BoolKey<&Globals::virtualUseWindow>(L"virtual use window"),
    BoolKey<&Globals::virtualUseStandardBmp>(L"virtual use standard bmp"),
    TextKey<&Globals::virtualTitle>(L"virtual title"),
    BoolKey<&Globals::fastMultipleChannels>(L"fast multiple channels"),
    BoolKey<&Globals::enableSpeedCheck>(L"enable speed check"),
    BoolKey<&Globals::enableChangeSpeed>(L"enable change speed"),
    BoolKey<&Globals::txtExport>(L"txt export"),
    TextKey<&Globals::open>(L"open"),
    BoolKey<&Globals::floatingAvg>(L"floating avg"),
    DoubleKey<&Globals::pascalRef>(L"pascal ref"),
    IntKey<&Globals::screenshotOnBattery>(L"screenshot on battery"),
    BoolKey<&Globals::saveIcpValues>(L"save icp values"),
    IntKey<&Globals::numHwBoards>(L"num hw boards"),
    BoolKey<&Globals::currentTimeInRecords>(L"current time in records"),
    TextKey<&Globals::enableSorbit>(L"enable sorbit"),
    TextKey<&Globals::projectLockCode>(L"project lock code"),
    BoolKey<&Globals::batteryShowStatus>(L"battery show status"),
};

// These members live in the same settings object as the others; only the section differs. The
// bracketed unit is part of the key, and it alone tells the two tolerance keys apart.
const std::array<ConfigKey<Globals>, 8> SPEC_EVALUATION = {
    IntKey<&Globals::peakSchema>(L"peak schema"),
    IntKey<&Globals::numHarms>(L"num harms"),
    IntKey<&Globals::speedDetectionTolerancePercent>(L"speed detection tolerance [%]"),
    DoubleKey<&Globals::speedDetectionToleranceHz>(L"speed detection tolerance [Hz]"),
    DoubleKey<&Globals::faultMinSpeedHarmToTotalCoef>(L"fault min speed harm to total coef"),
    DoubleKey<&Globals::unbalMaxHarmToSpeedCoef>(L"unbal max harm to speed coef"),
    DoubleKey<&Globals::misalParalelMinSpeed2ToSpeedCoef>(L"misal paralel min speed2 to speed coef"),
    DoubleKey<&Globals::bearMedianMaskHalfSizeHz>(L"bear median mask half size [Hz]"),
};

const std::array<ConfigKey<Globals>, 1> ONLINE = {
    BoolKey<&Globals::alwaysDisableWd>(KEY_ALWAYS_DISABLE_WD),
};

}  // namespace

// The spans own nothing; they point into constant arrays that last until the program ends, so
// callers may keep them.
std::span<const ConfigKey<Globals>> GlobalsFirstHalfKeyTable() { return {FIRST_HALF.data(), FIRST_HALF.size()}; }
std::span<const ConfigKey<Globals>> GlobalsSecondHalfKeyTable() { return {SECOND_HALF.data(), SECOND_HALF.size()}; }
std::span<const ConfigKey<Globals>> SpecEvaluationKeyTable() { return {SPEC_EVALUATION.data(), SPEC_EVALUATION.size()}; }
std::span<const ConfigKey<Globals>> OnlineKeyTable() { return {ONLINE.data(), ONLINE.size()}; }
