/*
 * Defines how settings appear in the configuration: the tables that tie key names to struct
 * members, plus helpers for units, byte-limited texts, section names and the legacy speed source
 * number. Each table is a constant array private to this file, handed out through an accessor as a
 * read-only span, so generic code can walk any section without knowing its fields. The bump test
 * settings also get their comparison and their fallback unit here. Only GetUnit depends on the
 * program's global settings; the tables themselves do not change.
 */
#include "instrument/ConfigRecords.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "platform/NumberParse.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <climits>

namespace Tools {

// ---- unit keys and texts ---------------------------------------------------------------------

k6120::Unit ReadUnitKeys(const Config& config, const std::wstring& section, const std::wstring& prefix,
                         const k6120::Unit& defaultUnit)
{
    // Starting from the default means a missing or empty user text leaves the default's own user
    // text in place.
    k6120::Unit unit = defaultUnit;
    unit.SetId(config.ReadInt(section, prefix + UNIT_ID_KEY, defaultUnit.GetId()));
    unit.SetPrefix(config.ReadInt(section, prefix + UNIT_PREFIX_KEY, defaultUnit.GetPrefix()));
    // Read before the user text because it decides which bytes that text becomes. It takes effect
    // only together with a user text; otherwise the unit keeps the default's code page.
    const int codePage = config.ReadInt(section, prefix + UNIT_CODE_PAGE_KEY, defaultUnit.GetCodePage());
    const std::wstring user = config.ReadString(section, prefix + UNIT_USER_KEY, std::wstring());
    if (!user.empty()) {
        // The conversion yields nothing when the text does not fit the code page. Text and code
        // page are always set as a pair, since the bytes mean nothing without the page they were
        // made with.
        if (const auto bytes = platform::WideToCodePage(user, codePage)) {
            unit.SetUserText(*bytes, codePage);
        } else {
            // A character the code page lacks: UTF-8 keeps the text whole.
            unit.SetUserText(platform::WideToUtf8(user), k6120::CODE_PAGE_UTF8);
        }
    }
    return unit;
}

// Writes the four keys that ReadUnitKeys looks up, under the same prefix. A key spelled
// differently on one side would make the reader fall back to its default.
void WriteUnitKeys(Config& config, const std::wstring& section, const std::wstring& prefix, const k6120::Unit& unit)
{
    config.SetValue(section, prefix + UNIT_ID_KEY, std::to_wstring(static_cast<int>(unit.GetId())));
    config.SetValue(section, prefix + UNIT_PREFIX_KEY, std::to_wstring(unit.GetPrefix()));
    config.SetValue(section, prefix + UNIT_CODE_PAGE_KEY, std::to_wstring(unit.GetCodePage()));
    std::wstring user;
    if (!unit.GetUserBytes().empty()) {
        // The stored bytes are decoded with the unit's own code page. If that fails, an empty text
        // is written, which ReadUnitKeys treats as no user text.
        user = platform::CodePageToWide(unit.GetUserBytes(), unit.GetCodePage()).value_or(std::wstring());
    }
    // Written even when empty, so that a user text saved earlier in this section is replaced.
    config.SetValue(section, prefix + UNIT_USER_KEY, user);
}

void LogMissingConfigKey(const std::wstring& section, const wchar_t* key)
{
    appLog.WriteFormatted(0, L"InstrumentConfig: no key %s in the table of [%s]", std::wstring(key), section);
}

// Converts to UTF-8 and shortens the result to at most `bytes` - 1 bytes, leaving one byte of the
// limit free. A limit of 0 or less gives an empty text.
std::string ToByteText(const std::wstring& text, int bytes)
{
    std::string utf8 = platform::WideToUtf8(text);
    const size_t room = bytes > 0 ? static_cast<size_t>(bytes - 1) : 0;
    if (utf8.size() > room) {
        // `cut` is the index of the first byte to drop. It is a valid index because the text is
        // longer than `room`.
        size_t cut = room;
        // Never leave half a character behind.
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) {
            // UTF-8 continuation bytes have the form 10xxxxxx. If the first dropped byte is one,
            // the cut lies inside a character and moves back to its start. Take "aéé", 5 bytes,
            // with a limit of 5: room is 4, byte 4 is a continuation byte, so the cut moves to 3
            // and "aé" remains.
            --cut;
        }
        utf8.resize(cut);
    }
    return utf8;
}

std::array<SensorKeys, MCA_SENSORS> DefaultMcaSensors()
{
    std::array<SensorKeys, MCA_SENSORS> sensors{};
    // The loop stops one short on purpose of its bound: the last sensor keeps the plain SensorKeys
    // defaults, while the others get unit A and sensitivity 10.
    for (int n = 0; n < MCA_SENSORS - 1; ++n) {
        sensors[n].unit = k6120::UNIT_A;
        sensors[n].sensitivity = 10.0f;
    }
    return sensors;
}

// The number follows the prefix directly, so a prefix that needs a space before the number must
// end with one.
std::wstring NumberedSection(const wchar_t* prefix, int number) { return prefix + std::to_wstring(number); }

// Module numbers count from 0, but section numbers start at 2: module 0 uses the bare name, module
// 1 the name followed by 2. Changing this would detach existing sections from their modules.
std::wstring MeasSettingsSection(int module)
{
    return module == 0 ? std::wstring(SECTION_MEAS_SETTINGS) : NumberedSection(SECTION_MEAS_SETTINGS, module + 1);
}

// Reads a leading integer and ignores what follows it, so " 2 abc" gives 2. No result means the
// text is not in the legacy form, which sends ReadSpeedSourceText on to its blank and JSON checks.
std::optional<int> ParseLegacySpeedSourceKind(std::wstring_view text)
{
    size_t i = text.find_first_not_of(L" \t\r\n\v\f");
    if (i == std::wstring_view::npos) {
        return std::nullopt;
    }
    const size_t start = i;
    if (text[i] == L'+' || text[i] == L'-') {
        ++i;
    }
    // Remembered apart from `start` so that a sign with no digit after it, such as "-", is
    // rejected.
    const size_t digits = i;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
        ++i;
    }
    if (i == digits) {
        return std::nullopt;
    }
    // Only the sign and digits are passed on, without the blanks before or the text after them.
    // Parsing in 64 bits lets the int limits be tested before narrowing: 3000000000 is read in
    // full and then refused.
    const auto value = platform::ParseInt64Exact(text.substr(start, i - start));
    if (!value || *value < INT_MIN || *value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// ---- key tables ------------------------------------------------------------------------------

namespace {

// Hides the array size from the accessors' signatures, so a table can grow without a change to its
// declaration. The span doesn't copy; it stays valid because the arrays live until the program
// ends.
template <class R, size_t N>
std::span<const ConfigKey<R>> Span(const std::array<ConfigKey<R>, N>& table)
{
    return {table.data(), table.size()};
}

using S = SensorKeys;
// The key texts in these tables are part of the file format: renaming one makes values saved under
// the old name unreachable. The array size must follow the number of entries, as too many won't
// compile and too few leave blank entries at the end. The unit has an empty prefix, which works
// because this section holds just one unit.
const std::array<ConfigKey<S>, 10> SENSOR_KEYS = {
    BoolKey<&S::icp>(L"ICP"),
    FloatKey<&S::sensitivity>(L"sensitivity"),
    FloatKey<&S::angle>(L"angle"),
    Int8Key<&S::gapChannel>(L"gap channel"),
    ByteTextKey<&S::name>(L"name", NAME_BYTES),
    UnitKeys<&S::unit>(L""),
    EnumKey<&S::sourceType>(L"source type", 2),
    UintKey<&S::sourceSn>(L"source_sn"),
    UintKey<&S::sourceChannel>(L"source_channel"),
    FloatKey<&S::sourceSensitivity>(L"source_sensitivity"),
};

using D = DcChannelKeys;
// The angle and name keys are spelled as in SENSOR_KEYS, so the two tables would overwrite each
// other's values if used on one section.
const std::array<ConfigKey<D>, 5> DC_KEYS = {
    FloatKey<&D::dcSensitivity>(L"DCSensitivity"),
    FloatKey<&D::dcOffset>(L"DCOffset"),
    FloatKey<&D::angle>(L"angle"),
    ByteTextKey<&D::name>(L"name", NAME_BYTES),
    UnitKeys<&D::unit>(L""),
};

using T = TachoKeys;
// Pulses per rotation is a double, so a fractional ratio can be stored.
const std::array<ConfigKey<T>, 4> TACHO_KEYS = {
    FloatKey<&T::trigThreshold>(L"trig_th"),
    EnumKey<&T::trigEdge>(L"trig_edge", 2),
    DoubleKey<&T::pulsesPerRotation>(L"pulses per rotation"),
    DoubleKey<&T::minSpeedHz>(L"min speed [hz]"),
};

using M = MachineKeys;
const std::array<ConfigKey<M>, 2> MACHINE_KEYS = {
    EnumKey<&M::group>(L"group", 5),
    EnumKey<&M::foundation>(L"foundation", 2),
};

using B = BearingKeys;
// Holds the eleven keys of RECENT_BEARING_KEYS plus "source" and "rot out", the two that
// ToBearingKeys adds. A new bearing field needs an entry in both tables.
const std::array<ConfigKey<B>, 13> BEARING_KEYS = {
    EnumKey<&B::source>(L"source", 3),
    IntKey<&B::ident>(L"ident"),
    TextKey<&B::type>(L"type", BEARING_TYPE_CHARS),
    Bool01Key<&B::rotatingOuter>(L"rot out"),
    IntKey<&B::flags>(L"flags"),
    DoubleKey<&B::nb>(L"Nb"),
    DoubleKey<&B::bd>(L"Bd"),
    DoubleKey<&B::pd>(L"Pd"),
    DoubleKey<&B::ca>(L"Ca"),
    DoubleKey<&B::ftf>(L"FTF"),
    DoubleKey<&B::bsf>(L"BSF"),
    DoubleKey<&B::bpfo>(L"BPFO"),
    DoubleKey<&B::bpfi>(L"BPFI"),
};
// The bearing without its selection. `source` and `rotatingOuter` have no key here, so neither is
// stored for a recently used bearing.
const std::array<ConfigKey<B>, 11> RECENT_BEARING_KEYS = {
    TextKey<&B::type>(L"type", BEARING_TYPE_CHARS),
    IntKey<&B::ident>(L"ident"),
    IntKey<&B::flags>(L"flags"),
    DoubleKey<&B::nb>(L"Nb"),
    DoubleKey<&B::bd>(L"Bd"),
    DoubleKey<&B::pd>(L"Pd"),
    DoubleKey<&B::ca>(L"Ca"),
    DoubleKey<&B::ftf>(L"FTF"),
    DoubleKey<&B::bsf>(L"BSF"),
    DoubleKey<&B::bpfo>(L"BPFO"),
    DoubleKey<&B::bpfi>(L"BPFI"),
};

using G = MeasSettingsKeys;
// Spellings such as "treshold_chanel" have to stay as they are, because they must match the text
// in existing files. "speed source" and "diameter" hold whole JSON texts that
// ConfigRecordMapping.cpp builds and parses; "speed source dc channel" completes the legacy number
// form.
const std::array<ConfigKey<G>, 22> MEAS_SETTINGS_KEYS = {
    IntKey<&G::trig>(L"trig"),
    IntKey<&G::trigMode>(L"TrigMode"),
    IntKey<&G::pretrig>(L"pretrig"),
    FloatKey<&G::tresholdLevel>(L"treshold_level"),
    Int8Key<&G::tresholdChannel>(L"treshold_chanel"),
    BoolKey<&G::useAmplTacho>(L"use ampl tacho"),
    FloatKey<&G::amplTachoHysteresis>(L"ampl tacho hysteresis"),
    IntKey<&G::runupMode>(L"RunupMode"),
    FloatKey<&G::runupSpeed>(L"RunupSpeed"),
    FloatKey<&G::runupTime>(L"RunupTime"),
    FloatKey<&G::runupMinSpeedHz>(L"runup min speed [Hz]"),
    FloatKey<&G::runupMaxSpeedHz>(L"runup max speed [Hz]"),
    BoolKey<&G::negAveraging>(L"neg averaging"),
    IntKey<&G::settlingProlongation>(L"settling prolongation"),
    TextKey<&G::speedSource>(KEY_SPEED_SOURCE),
    IntKey<&G::speedSourceDcChannel>(L"speed source dc channel"),
    BoolKey<&G::saveStreamSpeed>(L"save stream speed"),
    EnumKey<&G::routeTrigMode>(L"route trig mode", 3),
    IntKey<&G::mpxIntervalSeconds>(L"mpx interval [seconds]"),
    IntKey<&G::mpxWaitTrigTimeoutSeconds>(L"mpx wait trig timeout [seconds]"),
    IntKey<&G::waitTrigTimeoutSeconds>(L"wait trig timeout [seconds]"),
    TextKey<&G::diameter>(L"diameter"),
};

using L = LogSettings;
// The two log loops limits are plain numbers; the other eight keys are on/off switches.
const std::array<ConfigKey<L>, 10> LOG_KEYS = {
    BoolKey<&L::useSendingLogs>(L"use sending logs"),
    BoolKey<&L::logDataHeads>(L"log data heads"),
    BoolKey<&L::logData>(L"log data"),
    BoolKey<&L::logOpcSaves>(L"log opc saves"),
    BoolKey<&L::logDensity>(L"log density"),
    BoolKey<&L::logLoops>(L"log loops"),
    IntKey<&L::logLoopsFiles>(L"log loops files"),
    IntKey<&L::logLoopsLines>(L"log loops lines"),
    BoolKey<&L::logAlive>(L"log alive"),
    BoolKey<&L::dumpResults>(L"dump results"),
};

using I = InstrumentSettings;
const std::array<ConfigKey<I>, 2> INSTRUMENT_KEYS = {
    BoolKey<&I::dcInputInMa>(L"dc input in mA"),
    DoubleKey<&I::dcInputResistorOhm>(L"dc input resistor[ohm]"),
};

using R = RunupGlobals;
const std::array<ConfigKey<R>, 6> RUNUP_KEYS = {
    IntKey<&R::maxMemorySize>(L"max memory size"),
    EnumKey<&R::timeUnit>(L"time unit", 3),
    IntKey<&R::length>(L"length"),
    EnumKey<&R::trendAxe>(L"trend axe", 2),
    IntKey<&R::onlineTrendMinutes>(L"online trend minutes"),
    IntKey<&R::maxReadings>(L"max readings"),
};

using V = VerdixSettings;
const std::array<ConfigKey<V>, 5> VERDIX_KEYS = {
    Int8Key<&V::channel>(L"channel"),
    FloatKey<&V::fmin>(L"fmin"),
    FloatKey<&V::velCoef>(L"vel coef"),
    FloatKey<&V::accFmin>(L"acc fmin"),
    FloatKey<&V::accCoef>(L"acc coef"),
};

const std::array<ConfigKey<LubriSettings>, 1> LUBRI_KEYS = {
    Int8Key<&LubriSettings::channel>(L"channel"),
};

using X = MultiplexerSettings;
// The ICP switch here is separate from the "ICP" key of each sensor in SENSOR_KEYS.
const std::array<ConfigKey<X>, 4> MULTIPLEXER_KEYS = {
    IntKey<&X::port>(L"port"),
    IntKey<&X::baud>(L"baud"),
    BoolKey<&X::setIcp>(L"set icp"),
    BoolKey<&X::dcAndTachoMultiplexed>(L"dc and tacho multiplexed"),
};

using C = SpeedCheckSettings;
const std::array<ConfigKey<C>, 5> SPEED_CHECK_KEYS = {
    Bool01Key<&C::use>(L"use"),
    Int8Key<&C::channel>(L"channel"),
    DoubleKey<&C::expectedSpeedHz>(L"expected speed hz"),
    IntKey<&C::tolerancePercent>(L"tolerance percent"),
    DoubleKey<&C::resolutionHz>(L"resolution hz"),
};

using W = WavExportSettings;
const std::array<ConfigKey<W>, 8> WAV_EXPORT_KEYS = {
    DoubleKey<&W::ac1>(L"ac1"),
    DoubleKey<&W::ac2>(L"ac2"),
    DoubleKey<&W::ac3>(L"ac3"),
    DoubleKey<&W::ac4>(L"ac4"),
    IntKey<&W::rangeType>(L"range.type"),
    DoubleKey<&W::rangeValue>(L"range.value"),
    Bool01Key<&W::mixer>(L"mixer"),
    Bool01Key<&W::tacho>(L"tacho"),
};

const std::array<ConfigKey<UltrasoundSettings>, 2> ULTRASOUND_KEYS = {
    IntKey<&UltrasoundSettings::dbMin>(L"db min"),
    IntKey<&UltrasoundSettings::dbMax>(L"db max"),
};

using Q = IrCameraSettings;
const std::array<ConfigKey<Q>, 6> IR_CAMERA_KEYS = {
    IntKey<&Q::unit>(L"unit"),
    FloatKey<&Q::emissivity>(L"emissivity"),
    IntKey<&Q::colorSpectrum>(L"color spectrum"),
    Bool01Key<&Q::isUserScale>(L"is user scale"),
    DoubleKey<&Q::scaleMinimum>(L"scale minimum"),
    DoubleKey<&Q::scaleMaximum>(L"scale maximum"),
};

const std::array<ConfigKey<StethoscopeSettings>, 1> STETHOSCOPE_KEYS = {
    Bool01Key<&StethoscopeSettings::stereo>(L"stereo"),
};

using A = McaSettings;
const std::array<ConfigKey<A>, 8> MCA_KEYS = {
    Bool01Key<&A::threeChannels>(L"3 ch"),
    Int8Key<&A::ch1>(L"ch1"),
    Int8Key<&A::ch2>(L"ch2"),
    Int8Key<&A::ch3>(L"ch3"),
    Int16Key<&A::polePairs>(L"pole pairs"),
    Int16Key<&A::rotorBars>(L"rotor bars"),
    FloatKey<&A::lineFreq>(L"line freq"),
    FloatKey<&A::speedFreq>(L"speed freq"),
};

using Y = LongTermAvgSettings;
const std::array<ConfigKey<Y>, 6> LONG_TERM_AVG_KEYS = {
    IntKey<&Y::report>(L"report"),
    BoolKey<&Y::createTrend>(L"create trend"),
    IntKey<&Y::interval1Sec>(L"interval1 [sec]"),
    IntKey<&Y::interval2Sec>(L"interval2 [sec]"),
    IntKey<&Y::interval3Sec>(L"interval3 [sec]"),
    IntKey<&Y::interval4Sec>(L"interval4 [sec]"),
};

using U = BumpTestSettings;
// These seven members are the same ones that BumpTestSettings::operator== compares. Extend both
// together, or a change to a new setting would go unnoticed in comparisons.
const std::array<ConfigKey<U>, 7> BUMP_TEST_KEYS = {
    Int8Key<&U::channel>(L"channel"),
    Int8Key<&U::hits>(L"hits"),
    FloatKey<&U::rangeHz>(L"range[Hz]"),
    UnitKeys<&U::unit>(L""),
    BoolKey<&U::negAveraging>(L"neg averaging"),
    IntKey<&U::pretrigPercent>(L"pretrig[%]"),
    IntKey<&U::trigLevelPercent>(L"trig level[%]"),
};

// Both levels are kept as text, so turning them into numbers is left to the code that uses them.
const std::array<ConfigKey<BatteryLevels>, 2> BATTERY_KEYS = {
    TextKey<&BatteryLevels::critical>(L"critical"),
    TextKey<&BatteryLevels::shutdown>(L"shutdown"),
};

using K = LayoutKeys;
// Positions and sizes are text keys, unlike "facelift", so this table puts no numeric form on
// them.
const std::array<ConfigKey<K>, 18> LAYOUT_KEYS = {
    IntKey<&K::facelift>(L"facelift"),
    Bool01Key<&K::useRightButtons>(L"use right buttons"),
    TextKey<&K::screenX>(L"screen x"),
    TextKey<&K::screenY>(L"screen y"),
    TextKey<&K::screenWidth>(L"screen width"),
    TextKey<&K::screenHeight>(L"screen height"),
    TextKey<&K::sideButtonsTops>(L"side buttons tops"),
    TextKey<&K::bottomButtonsLefts>(L"bottom buttons lefts"),
    TextKey<&K::sideButtonsHeight>(L"side buttons height"),
    TextKey<&K::bottomButtonsWidth>(L"bottom buttons width"),
    TextKey<&K::bottomButtonsHeight>(L"bottom buttons height"),
    TextKey<&K::leftButtonsWidth>(L"left buttons width"),
    TextKey<&K::rightButtonsWidth>(L"right buttons width"),
    TextKey<&K::keyboardPenWidth>(L"keyboard pen width"),
    TextKey<&K::keyboardX>(L"keyboard x"),
    TextKey<&K::keyboardY>(L"keyboard y"),
    TextKey<&K::splitedKeyboardY>(L"splited keyboard y"),
    TextKey<&K::recPreviewHeight>(L"rec preview height"),
};

using N = BalancerUnits;
// Six units share this section, so each needs a prefix of its own. The trailing space is part of
// the prefix and separates it from the unit key name; without distinct prefixes the units would
// overwrite one another.
const std::array<ConfigKey<N>, 7> BALANCER_KEYS = {
    UnitKeys<&N::amplitude>(L"amplitude "),
    UintKey<&N::amplitudeDetectType>(L"amplitude detect type"),
    UnitKeys<&N::speed>(L"speed "),
    UnitKeys<&N::mass>(L"mass "),
    UnitKeys<&N::rotorMass>(L"rotor mass "),
    UnitKeys<&N::radius>(L"radius "),
    UnitKeys<&N::unbalance>(L"unbalance "),
};

}  // namespace

// The accessors below return views of the constant tables; calling them again costs nothing and
// gives the same entries in the same order.
std::span<const ConfigKey<SensorKeys>> SensorKeyTable() { return Span(SENSOR_KEYS); }
std::span<const ConfigKey<DcChannelKeys>> DcChannelKeyTable() { return Span(DC_KEYS); }
std::span<const ConfigKey<TachoKeys>> TachoKeyTable() { return Span(TACHO_KEYS); }
std::span<const ConfigKey<MachineKeys>> MachineKeyTable() { return Span(MACHINE_KEYS); }
std::span<const ConfigKey<BearingKeys>> BearingKeyTable() { return Span(BEARING_KEYS); }
std::span<const ConfigKey<BearingKeys>> RecentBearingKeyTable() { return Span(RECENT_BEARING_KEYS); }
std::span<const ConfigKey<MeasSettingsKeys>> MeasSettingsKeyTable() { return Span(MEAS_SETTINGS_KEYS); }
std::span<const ConfigKey<LogSettings>> LogKeyTable() { return Span(LOG_KEYS); }
std::span<const ConfigKey<InstrumentSettings>> InstrumentKeyTable() { return Span(INSTRUMENT_KEYS); }
std::span<const ConfigKey<RunupGlobals>> RunupGlobalsKeyTable() { return Span(RUNUP_KEYS); }
std::span<const ConfigKey<VerdixSettings>> VerdixKeyTable() { return Span(VERDIX_KEYS); }
std::span<const ConfigKey<LubriSettings>> LubriKeyTable() { return Span(LUBRI_KEYS); }
std::span<const ConfigKey<MultiplexerSettings>> MultiplexerKeyTable() { return Span(MULTIPLEXER_KEYS); }
std::span<const ConfigKey<SpeedCheckSettings>> SpeedCheckKeyTable() { return Span(SPEED_CHECK_KEYS); }
std::span<const ConfigKey<WavExportSettings>> WavExportKeyTable() { return Span(WAV_EXPORT_KEYS); }
std::span<const ConfigKey<UltrasoundSettings>> UltrasoundKeyTable() { return Span(ULTRASOUND_KEYS); }
std::span<const ConfigKey<IrCameraSettings>> IrCameraKeyTable() { return Span(IR_CAMERA_KEYS); }
std::span<const ConfigKey<StethoscopeSettings>> StethoscopeKeyTable() { return Span(STETHOSCOPE_KEYS); }
std::span<const ConfigKey<McaSettings>> McaKeyTable() { return Span(MCA_KEYS); }
std::span<const ConfigKey<LongTermAvgSettings>> LongTermAvgKeyTable() { return Span(LONG_TERM_AVG_KEYS); }
std::span<const ConfigKey<BumpTestSettings>> BumpTestKeyTable() { return Span(BUMP_TEST_KEYS); }

// Compares the stored fields exactly, including the float range. The unit is compared as stored,
// not as GetUnit resolves it, so an unset unit differs from an explicit mm/s even when both lead
// to the same display unit.
bool BumpTestSettings::operator==(const BumpTestSettings& other) const
{
    return channel == other.channel && hits == other.hits && pretrigPercent == other.pretrigPercent &&
           trigLevelPercent == other.trigLevelPercent && rangeHz == other.rangeHz && unit == other.unit &&
           negAveraging == other.negAveraging;
}

// An explicit unit wins. Without one, the choice follows the global unit system at the time of the
// call: IPS for imperial, mm/s for anything else. The stored unit stays unset, so a later switch
// of system still takes effect.
k6120::Unit BumpTestSettings::GetUnit() const
{
    if (!unit.IsNone()) {
        return unit;
    }
    return globals.unitsType == k6120::UNIT_SYSTEM_IMPERIAL ? k6120::UNIT_IPS : k6120::UNIT_MM_S;
}
std::span<const ConfigKey<BatteryLevels>> BatteryLevelsKeyTable() { return Span(BATTERY_KEYS); }
std::span<const ConfigKey<LayoutKeys>> LayoutKeyTable() { return Span(LAYOUT_KEYS); }
std::span<const ConfigKey<BalancerUnits>> BalancerUnitsKeyTable() { return Span(BALANCER_KEYS); }

}  // namespace Tools
