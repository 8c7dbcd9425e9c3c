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

int CallOr(const utils::Hook<int()>& hook, int fallback)
{
    const auto function = hook.Get();
    return function ? function() : fallback;
}

}  // namespace

InstrumentGlobals::InstrumentGlobals()
{
    const auto brand = BrandCode.Get();
    anglesCounting = AnglesCountingForBrand(brand ? brand() : GetInstrument().GetBrand());
}

int InstrumentGlobals::GetSpectrumValueType() const
{
    return CallOr(SpectrumValueType, globalGraphProperties.valueType);
}

double InstrumentGlobals::PhaseToRange(double degrees) const
{
    if (!std::isfinite(degrees)) {
        return degrees;
    }
    double phase = std::fmod(degrees, 360.0);
    if (IsPhaseRange360()) {
        if (phase < 0.0) {
            phase += 360.0;
        }
    } else if (phase > 180.0) {
        phase -= 360.0;
    } else if (phase <= -180.0) {
        phase += 360.0;
    }
    return phase;
}

bool InstrumentGlobals::CountsAngles() const
{
    return anglesCounting && GetInstrument().GetCurrentApp() != APP_ZDM;
}

bool InstrumentGlobals::IsColorSchemeDifferent(int scheme, const std::wstring& name) const
{
    return scheme != colorScheme || (scheme == 2 && name != colorSchemeName);
}

void InstrumentGlobals::GetBalancerSettings(k6120::BalancerSettings& out) const
{
    void* const owner = out.owner;
    out = k6120::BalancerSettings::Default();
    out.owner = owner;
    ApplyBalancerUnits(out);
    out.optionE = static_cast<std::uint32_t>(std::max(balancerUnits.amplitudeDetectType, 0));  // detection
    if (out.vibrationUnit.GetId() == k6120::UNIT_ID_NONE) {
        out.SetUnitSystem(unitsType == 1);
    }
    out.switchF = anglesCounting;
}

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
    return k6120::Unit{unitsType == 1 ? k6120::UNIT_ID_FPM : k6120::UNIT_ID_METER_PER_MINUTE, k6120::PREFIX_NONE};
}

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
    return valueType >= 1 && valueType <= 3 ? valueType : 3;
}

void InstrumentGlobalGraphProperties::ApplyTo(k6120::GraphSettings& graph, bool withValueType, bool withoutYAxis) const
{
    if (withValueType) {
        graph.detect = std::min(valueType, 3);
    }
    graph.axisX = axeX;
    graph.axisY = withoutYAxis ? 0 : axeY;
    graph.peakList = static_cast<std::uint8_t>(usePeaksList != 0 ? 1 : 0);
    graph.graphLines = graphLines;
}

std::map<std::wstring, double> ParseDbRefs(std::wstring_view text)
{
    std::map<std::wstring, double> refs;
    size_t pos = 0;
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
        if (colon == 0 || colon == std::wstring_view::npos || colon + 1 == piece.size()) {
            break;
        }
        const auto value = Tools::ParseConfigReal(piece.substr(colon + 1));
        if (!value) {
            break;
        }
        refs[std::wstring(piece.substr(0, colon))] = *value;
    }
    return refs;
}

namespace {

using G = InstrumentGlobals;
using namespace Tools;

const std::array<ConfigKey<G>, 35> FIRST_HALF = {
    DoubleKey<&G::minimalCoherence>(L"minimal coherence"),
    BoolKey<&G::routeGraphVisibility>(L"route graph visibility"),
    BoolKey<&G::smallNumVisible>(L"small num visible"),
    BoolKey<&G::routeSave>(L"route save"),
    BoolKey<&G::routeForward>(L"route forward"),
    BoolKey<&G::checkRouteSettings>(L"check route settings"),
    BoolKey<&G::checkOffRouteSettings>(L"check off route settings"),
    IntKey<&G::unitsType>(L"units type"),
    BoolKey<&G::stopIfIcpError>(L"stop if icp error"),
    IntKey<&G::cascadeSpectra>(L"cascade spectra"),
    TextKey<&G::language>(L"language"),
    IntKey<&G::dateFormat>(L"date format"),
    IntKey<&G::dcHibernateTimeoutMin>(L"dc hibernate timeout [min]"),
    IntKey<&G::frequencyUnit>(L"frequency unit"),
    IntKey<&G::speedUnit>(L"speed unit"),
    DoubleKey<&G::utilityFreq>(L"utility freq"),
    EnumKey<&G::phaseRange>(L"phase range", 2),
    BoolKey<&G::showCursorValues>(L"show cursor values"),
    BoolKey<&G::alignGraphs>(L"align graphs"),
    BoolKey<&G::graphGrid>(L"graph grid"),
    EnumKey<&G::colorScheme>(L"color scheme", 3),
    TextKey<&G::colorSchemeName>(L"color scheme name"),
    ColourKey<&G::buttonTextColor>(L"button text color"),
    EnumKey<&G::cursorType>(L"cursor type", 2),
    EnumKey<&G::recPlaySpeed>(L"rec play speed", 2),
    EnumKey<&G::recPlayStart>(L"rec play start", 4),
    EnumKey<&G::wavEncoding>(L"wav encoding", 2),
    IntKey<&G::displayOffMinutes>(L"turn off display after [minutes]"),
    BoolKey<&G::anglesCounting>(L"angles counting"),
    BoolKey<&G::enableTouchscreen>(L"enable touchscreen"),
    IntKey<&G::extUsbDefSetup>(L"ext usb def setup"),
    TextKey<&G::csvExtension>(L"csv extension"),
    BoolKey<&G::csvTrendFiles>(L"csv trend files"),
    BoolKey<&G::csvInViewUnit>(L"csv in view unit"),
    TextKey<&G::dbRefs>(L"dB refs"),
};

const std::array<ConfigKey<G>, 43> SECOND_HALF = {
    IntKey<&G::modulOffset>(L"modul offset"),
    BoolKey<&G::dummy>(L"dummy"),
    BoolKey<&G::askSaveData>(L"ask save data"),
    BoolKey<&G::alwaysAllChannels>(L"always all channels"),
    BoolKey<&G::useFlash>(L"use flash"),
    BoolKey<&G::tryExternalFlash>(L"try external flash"),
    BoolKey<&G::showCursor>(L"show cursor"),
    BoolKey<&G::exitButton>(L"exit button"),
    IntKey<&G::precisionGraph>(L"precision graph"),
    IntKey<&G::precisionStatus>(L"precision status"),
    IntKey<&G::precisionParams>(L"precision params"),
    DoubleKey<&G::phaseStabilityCoef>(L"phase stability coef"),
    IntKey<&G::minimumStaticHeight>(L"minimum static height"),
    IntKey<&G::minimumDynamicHeight>(L"minimum dynamic height"),
    IntKey<&G::bandLines>(L"band lines"),
    DoubleKey<&G::bandHz>(L"band hz"),
    TextKey<&G::updatePath>(L"update path", 259),
    IntKey<&G::obsoleteProjectSpace>(L"obsolete project space"),
    IntKey<&G::obsoleteProjectDays>(L"obsolete project days"),
    IntKey<&G::maxUpdateFiles>(L"max update files"),
    BoolKey<&G::exportQuestion>(L"export question"),
    IntKey<&G::minimalMeasCountDownGraph>(L"minimal meas count down graph"),
    IntKey<&G::minimalMeasCountDownGlobal>(L"minimal meas count down global"),
    DoubleKey<&G::minimalSensorAnglesDifference>(L"minimal sensor angles difference (sinus)"),
    IntKey<&G::zeroEnvLines>(L"zero env lines"),
    BoolKey<&G::remeasuring>(L"remeasuring"),
    BoolKey<&G::virtualUseWindow>(L"virtual use window"),
    BoolKey<&G::virtualUseStandardBmp>(L"virtual use standard bmp"),
    TextKey<&G::virtualTitle>(L"virtual title"),
    BoolKey<&G::fastMultipleChannels>(L"fast multiple channels"),
    BoolKey<&G::enableSpeedCheck>(L"enable speed check"),
    BoolKey<&G::enableChangeSpeed>(L"enable change speed"),
    BoolKey<&G::txtExport>(L"txt export"),
    TextKey<&G::open>(L"open"),
    BoolKey<&G::floatingAvg>(L"floating avg"),
    DoubleKey<&G::pascalRef>(L"pascal ref"),
    IntKey<&G::screenshotOnBattery>(L"screenshot on battery"),
    BoolKey<&G::saveIcpValues>(L"save icp values"),
    IntKey<&G::numHwBoards>(L"num hw boards"),
    BoolKey<&G::currentTimeInRecords>(L"current time in records"),
    TextKey<&G::enableSorbit>(L"enable sorbit"),
    TextKey<&G::projectLockCode>(L"project lock code"),
    BoolKey<&G::batteryShowStatus>(L"battery show status"),
};

const std::array<ConfigKey<G>, 8> SPEC_EVALUATION = {
    IntKey<&G::peakSchema>(L"peak schema"),
    IntKey<&G::numHarms>(L"num harms"),
    IntKey<&G::speedDetectionTolerancePercent>(L"speed detection tolerance [%]"),
    DoubleKey<&G::speedDetectionToleranceHz>(L"speed detection tolerance [Hz]"),
    DoubleKey<&G::faultMinSpeedHarmToTotalCoef>(L"fault min speed harm to total coef"),
    DoubleKey<&G::unbalMaxHarmToSpeedCoef>(L"unbal max harm to speed coef"),
    DoubleKey<&G::misalParalelMinSpeed2ToSpeedCoef>(L"misal paralel min speed2 to speed coef"),
    DoubleKey<&G::bearMedianMaskHalfSizeHz>(L"bear median mask half size [Hz]"),
};

const std::array<ConfigKey<G>, 1> ONLINE = {
    BoolKey<&G::alwaysDisableWd>(KEY_ALWAYS_DISABLE_WD),
};

}  // namespace

std::span<const ConfigKey<G>> GlobalsFirstHalfKeyTable() { return {FIRST_HALF.data(), FIRST_HALF.size()}; }
std::span<const ConfigKey<G>> GlobalsSecondHalfKeyTable() { return {SECOND_HALF.data(), SECOND_HALF.size()}; }
std::span<const ConfigKey<G>> SpecEvaluationKeyTable() { return {SPEC_EVALUATION.data(), SPEC_EVALUATION.size()}; }
std::span<const ConfigKey<G>> OnlineKeyTable() { return {ONLINE.data(), ONLINE.size()}; }
