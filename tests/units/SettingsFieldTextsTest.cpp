/*
 * Checks the captions, values, minima and upper limits shown for measurement and record settings,
 * and the error messages built from them. Small helpers load the defaults of a measurement kind
 * and change a field or two, because the same field id can have another caption, value or limit in
 * another kind. The table of cases runs in English and in translation, with a clock service
 * registered for the duration texts. Two further tests cover channel numbers under a module offset
 * and lists of errors.
 */
#include "units/SettingsFieldTexts.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "params/LimitValue.hpp"
#include "params/MeasLimits.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/RecordSettings.hpp"
#include "settings/SensorSettings.hpp"
#include "tests/units/DisplayTextTestSupport.hpp"
#include "text/TextCatalogue.hpp"
#include "units/SettingsErrorTexts.hpp"
#include "units/UnitsServices.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace k6120;

namespace {

// Gives a record with the default settings of one kind, the starting point for nearly all records
// in this file. Helpers and cases then overwrite single fields of the block that belongs to that
// kind.
DataCellTypeParam FieldTextsRecord(DataType kind)
{
    DataCellTypeParam record = DataCellTypeParam::Default();
    record.dataType = kind;
    // The kind has to be set first: the call takes no argument, so it can learn the kind only from
    // the record.
    record.LoadKindDefaults();
    return record;
}

// Builds a density record over a spectrum. The interval picks the caption of the bands field: 10
// gives decade, 2 gives octave, and 3 falls back to the general word interval. The seconds pick
// the duration pattern: 90 is shown with seconds, 600 without.
DataCellTypeParam Density(std::uint32_t seconds, std::uint32_t interval)
{
    DataCellTypeParam record = FieldTextsRecord(DATA_TYPE_SPEC);
    record.baseDataType = DATA_TYPE_SPEC;
    record.dataType = DATA_TYPE_DENSITY;
    record.density = DensityParam{0, seconds, interval, 5};
    return record;
}

DataCellTypeParam WithAverages(std::uint32_t count)
{
    DataCellTypeParam record = FieldTextsRecord(DATA_TYPE_SPEC);
    // A count of 1 means no averaging and is shown as the word off; 8 is shown as the number.
    record.block.spectrum.numAvg = count;
    return record;
}

DataCellTypeParam Overall()
{
    DataCellTypeParam record = FieldTextsRecord(DATA_TYPE_WIDEBAND);
    // A lower band limit of 0 has two texts: the word none for display, or 0 when the caller asks
    // for a number through the last argument.
    record.block.wideband.highpass = 0.0f;
    return record;
}

// The device limits a finding is checked against: the upper band frequency allows 1000 Hz.
const MeasLimits& Limits()
{
    // One object lives until the program ends, so its address can be passed as the device limits.
    // Each call sets the same value again, which makes the order of the calls irrelevant.
    static MeasLimits limits;
    limits.maxFmax = 1000.0f;
    return limits;
}

// A stand-in clock-time text that shows which number of seconds was asked for.
UnitsServices ClockServices()
{
    UnitsServices services;
    // Whole seconds only, the rest is cut off, and both flags are ignored. The time needs 64 bits:
    // the maximum duration of 3600000 s is 3600000000 ms, more than a signed 32-bit number can
    // hold.
    services.clockTimeText = [](std::int64_t ms, bool, bool) { return std::to_wstring(ms / 1000) + L" s"; };
    return services;
}

using FieldTextsCase = DisplayTextCase;

void FieldTextsTranslate(TextOverride& t)
{
    t.Set(texts::MeasDlg.FrespInput, L"Eingang");
    t.Set(texts::MCADlg.Phase, L"Phase");
    t.Set(texts::MeasDlg.BandsPerDecade, L"B\u00E4nder pro Dekade");
    t.Set(texts::MeasDlg.BandsPerInterval, L"B\u00E4nder pro Intervall");
    t.Set(texts::MeasDlg.Duration, L"Dauer");
    // This one letter is doubled inside the duration pattern, so hh:mm:ss turns into SS:mm:ss
    // while the minutes and seconds stay as they are.
    t.Set(texts::Common.hourShortcut, L"S");
    t.Set(texts::MeasDlg.Triggers, L"Anzahl Trigger");
    t.Set(texts::MeasDlg.WinShift, L"Versatz");
    t.Set(texts::MeasDlg.EqLevelTime, L"Zeit");
    t.Set(texts::RunupGlobalsTimeUnits.seconds, L"Sekunden");
    t.Set(texts::MeasDlg.Frequency, L"Frequenz");
    // Differs from the English text only in the capital F. The unit is not part of the entry; the
    // expected caption has [Hz] added behind the translated words.
    t.Set(texts::MeasDlg.Fmax, L"Band Fmax");
    t.Set(texts::Common.off, L"aus");
    t.Set(texts::Common.no, L"nein");
    t.Set(texts::MeasDlg.FminNone, L"keine");
    t.Set(texts::MeasDlg.undef, L"undef.");
    // Used for two fields, the kind itself and the evaluated kind of a density record.
    t.Set(texts::MeasDlg.DataTypeSpec, L"Spektrum");
    t.Set(texts::Messages.MustBeLessOrEq, L"muss kleiner oder gleich sein als");
    t.Set(texts::Messages.MustBeGreater, L"muss gr\u00F6\u00DFer sein als");
    t.Set(texts::Messages.MustBeLess, L"muss kleiner sein als");
    t.Set(texts::Messages.InvalidValue, L"ung\u00FCltiger Wert");
    t.Set(texts::RecordDlg.RequiredTime, L"Zeit [Minuten]");
    t.Set(texts::RecordDlg.RequiredTimeManuallyStopped, L"von Hand gestoppt");
    t.Set(texts::TachoSensorDlg.TrigEdgeFalling, L"fallend");
    // Reaches the trigger description but not the start of a recording, which is expected to stay
    // "amplitude" in translation. The two texts therefore do not come from the same entry.
    t.Set(texts::TrigDlg.TriggerAmplitude, L"Amplitude");
    t.Set(texts::TrigDlg.TrigmodeRetrig, L"wiederholt");
}

// Formats one error of a measurement. Names and limits are worked out from the record and the
// device limits: kind 4 on field 15 of an overall record reads 1000 from Limits(), and kind 2 on
// field 11 uses the minimum 1.
std::wstring Finding(int kind, int id, const DataCellTypeParam& record, int second = 0)
{
    return FormatSettingsError(SettingsError{kind, id, second, nullptr}, record, &Limits());
}

// Formats one error of the record settings. There are no device limits here, so a kind that names
// a limit needs it inside the error itself: kind 4 with a limit of 5 ends in "less or equal to 5".
// Kinds 1 and 6 work with the null default.
std::wstring RecordFinding(int kind, int id, int second = 0, std::shared_ptr<const LimitValue> limit = nullptr)
{
    // The parameter is this function's own copy of the shared pointer, so it can be moved into the
    // error without affecting the caller.
    return FormatRecordSettingsError(SettingsError{kind, id, second, std::move(limit)});
}

// The rows follow the life of a setting: caption, value, minimum, upper limit, error message, then
// the record settings and the descriptions. A row builds its record inside its callable, so a
// change made for one row cannot reach another. Captions show why the kind matters: id 7 is Input
// for a frequency response, Phase 1 for MCSA, and id 15 is Range for a spectrum but Band fmax for
// an overall value.
std::vector<FieldTextsCase> FieldTextsCases()
{
    return {
        // captions
        {"first channel of frf", [] { return GetSettingFieldName(7, FieldTextsRecord(DATA_TYPE_FRESP)); }, L"Input",
         L"Eingang"},
        {"first channel of mcsa", [] { return GetSettingFieldName(7, FieldTextsRecord(DATA_TYPE_MCSA)); }, L"Phase 1",
         L"Phase 1"},
        {"third channel of spectrum", [] { return GetSettingFieldName(9, FieldTextsRecord(DATA_TYPE_SPEC)); }, L"", L""},
        {"bands per decade", [] { return GetSettingFieldName(61, Density(600, 10)); }, L"Bands per Decade",
         L"B\u00E4nder pro Dekade"},
        {"bands per octave", [] { return GetSettingFieldName(61, Density(600, 2)); }, L"Bands per Octave",
         L"Bands per Octave"},
        {"bands of another interval", [] { return GetSettingFieldName(61, Density(600, 3)); },
         L"Bands per Interval", L"B\u00E4nder pro Intervall"},
        {"bands of a spectrum", [] { return GetSettingFieldName(61, FieldTextsRecord(DATA_TYPE_SPEC)); },
         L"Bands per Interval", L"B\u00E4nder pro Intervall"},
        {"duration of a spectrum", [] { return GetSettingFieldName(3, FieldTextsRecord(DATA_TYPE_SPEC)); },
         L"Duration [hh:mm:ss]", L"Dauer [SS:mm:ss]"},
        {"duration of 90 s", [] { return GetSettingFieldName(3, Density(90, 2)); }, L"Duration [hh:mm:ss]",
         L"Dauer [SS:mm:ss]"},
        {"duration of 600 s", [] { return GetSettingFieldName(3, Density(600, 2)); }, L"Duration [hh:mm]",
         L"Dauer [SS:mm]"},
        {"upper band of spectrum", [] { return GetSettingFieldName(15, FieldTextsRecord(DATA_TYPE_SPEC)); }, L"Range [Hz]",
         L"Range [Hz]"},
        {"upper band of overall", [] { return GetSettingFieldName(15, Overall()); }, L"Band fmax [Hz]",
         L"Band Fmax [Hz]"},
        {"lower demod band", [] { return GetSettingFieldName(13, FieldTextsRecord(DATA_TYPE_DEMOD_TIME)); },
         L"DEMOD fmin [Hz]", L"DEMOD fmin [Hz]"},
        {"samples", [] { return GetSettingFieldName(21, Overall()); }, L"Samples", L"Samples"},
        {"triggers",
         [] {
             DataCellTypeParam record = Overall();
             // With trigger control on, the same field 21 counts triggers instead of samples, and
             // only the caption tells the user so.
             record.block.wideband.trigControl = true;
             return GetSettingFieldName(21, record);
         },
         L"Number of Triggers", L"Anzahl Trigger"},
        {"window shift", [] { return GetSettingFieldName(38, FieldTextsRecord(DATA_TYPE_FRESP)); }, L"Shift [ms]",
         L"Versatz [ms]"},
        {"equivalent level time", [] { return GetSettingFieldName(46, FieldTextsRecord(DATA_TYPE_EQ_SOUND_LEVEL)); },
         L"Time [seconds]", L"Zeit [Sekunden]"},
        {"frequency by order", [] { return GetSettingFieldName(47, FieldTextsRecord(DATA_TYPE_APS)); }, L"Frequency",
         L"Frequenz"},
        {"fixed frequency",
         [] {
             DataCellTypeParam record = FieldTextsRecord(DATA_TYPE_APS);
             // The defaults of this kind give the bare caption, as the frequency follows an order.
             // A fixed frequency of 25.0 is in hertz, so the unit joins the caption.
             record.block.aps.frequency = 25.0;
             return GetSettingFieldName(47, record);
         },
         L"Frequency [Hz]", L"Frequenz [Hz]"},
        {"speed frequency", [] { return GetSettingFieldName(54, FieldTextsRecord(DATA_TYPE_MCSA)); },
         L"Speed Frequency [Hz]", L"Speed Frequency [Hz]"},
        {"caption 49 is empty", [] { return GetSettingFieldName(49, FieldTextsRecord(DATA_TYPE_SPEC)); }, L"", L""},
        {"unknown caption", [] { return GetSettingFieldName(4, FieldTextsRecord(DATA_TYPE_SPEC)); }, L"???", L"???"},
        // values
        {"one average", [] { return FormatSettingFieldValue(26, WithAverages(1), false); }, L"off", L"aus"},
        {"eight averages", [] { return FormatSettingFieldValue(26, WithAverages(8), false); }, L"8", L"8"},
        {"kind name", [] { return FormatSettingFieldValue(1, FieldTextsRecord(DATA_TYPE_SPEC), false); }, L"spectrum",
         L"Spektrum"},
        {"evaluated kind", [] { return FormatSettingFieldValue(2, Density(600, 2), false); }, L"spectrum",
         L"Spektrum"},
        {"no evaluated kind", [] { return FormatSettingFieldValue(2, FieldTextsRecord(DATA_TYPE_SPEC), false); }, L"???",
         L"???"},
        {"lower band 0 as word", [] { return FormatSettingFieldValue(11, Overall(), false); }, L"none", L"keine"},
        {"lower band 0 as number", [] { return FormatSettingFieldValue(11, Overall(), true); }, L"0", L"0"},
        {"center frequency", [] { return FormatSettingFieldValue(19, FieldTextsRecord(DATA_TYPE_SPEC), false); }, L"6400",
         L"6400"},
        {"no center frequency", [] { return FormatSettingFieldValue(19, Overall(), false); }, L"???", L"???"},
        {"zoom", [] { return FormatSettingFieldValue(18, FieldTextsRecord(DATA_TYPE_SPEC), false); }, L"no", L"nein"},
        {"overlap",
         [] {
             DataCellTypeParam record = FieldTextsRecord(DATA_TYPE_SPEC);
             // Stored as whole percent; the text adds only the sign. The upper limit of the same
             // field is written the same way, as 100%.
             record.block.spectrum.overlap = 50;
             return FormatSettingFieldValue(27, record, false);
         },
         L"50%", L"50%"},
        {"unit", [] { return FormatSettingFieldValue(28, FieldTextsRecord(DATA_TYPE_SPEC), false); }, L"mm/s", L"mm/s"},
        {"orders", [] { return FormatSettingFieldValue(29, FieldTextsRecord(DATA_TYPE_ORDERS), false); }, L"1-10", L"1-10"},
        {"poles", [] { return FormatSettingFieldValue(51, FieldTextsRecord(DATA_TYPE_MCSA), false); }, L"2", L"2"},
        {"rotor bars undefined", [] { return FormatSettingFieldValue(52, FieldTextsRecord(DATA_TYPE_MCSA), false); }, L"undef",
         L"undef."},
        {"multiplier", [] {
             DataCellTypeParam record = FieldTextsRecord(DATA_TYPE_VERDIX);
             // 1.25 has an exact binary form, so the expected text does not depend on rounding.
             record.block.verdix.velLimitsMultiplier = 1.25f;
             return FormatSettingFieldValue(58, record, false);
         },
         L"1.25", L"1.25"},
        {"detection", [] { return FormatSettingFieldValue(5, Overall(), false); }, L"RMS", L"RMS"},
        {"field of another kind", [] { return FormatSettingFieldValue(22, Overall(), false); }, L"???", L"???"},
        {"value with empty cell", [] { return FormatSettingFieldValue(3, Overall(), false); }, L"???", L"???"},
        // minima
        {"no limits", [] { return FormatSettingFieldMinimum(11, nullptr, Overall()); }, L"???", L"???"},
        {"lower band minimum", [] { return FormatSettingFieldMinimum(11, &Limits(), Overall()); }, L"1", L"1"},
        {"lower band minimum of vfd bearing",
         [] { return FormatSettingFieldMinimum(11, &Limits(), FieldTextsRecord(DATA_TYPE_VFD_BEARING)); }, L"500", L"500"},
        {"no lower band for speed", [] { return FormatSettingFieldMinimum(11, &Limits(), FieldTextsRecord(DATA_TYPE_SPEED)); },
         L"???", L"???"},
        {"minimum triggers", [] { return FormatSettingFieldMinimum(21, &Limits(), Overall()); }, L"1", L"1"},
        {"minimum poles", [] { return FormatSettingFieldMinimum(51, &Limits(), Overall()); }, L"2", L"2"},
        {"minimum rotor bars", [] { return FormatSettingFieldMinimum(52, &Limits(), Overall()); }, L"undef",
         L"undef."},
        {"minimum frequency", [] { return FormatSettingFieldMinimum(47, &Limits(), Overall()); }, L"0.1", L"0.1"},
        {"minimum duration", [] { return FormatSettingFieldMinimum(3, &Limits(), Overall()); }, L"1 s", L"1 s"},
        {"unknown minimum", [] { return FormatSettingFieldMinimum(22, &Limits(), Overall()); }, L"???", L"???"},
        // upper limits
        {"upper band", [] { return FormatUpperLimitText(15, Overall(), Limits()); }, L"1000", L"1000"},
        {"no upper band for spectrum", [] { return FormatUpperLimitText(15, FieldTextsRecord(DATA_TYPE_SPEC), Limits()); },
         L"???", L"???"},
        {"highest ac channel", [] { return FormatUpperLimitText(7, FieldTextsRecord(DATA_TYPE_SPEC), Limits()); }, L"4", L"4"},
        {"highest binary input", [] { return FormatUpperLimitText(8, FieldTextsRecord(DATA_TYPE_BINARY_INPUT), Limits()); },
         L"8", L"8"},
        {"overlap of spectrum", [] { return FormatUpperLimitText(27, FieldTextsRecord(DATA_TYPE_SPEC), Limits()); }, L"100%",
         L"100%"},
        {"no overlap of overall", [] { return FormatUpperLimitText(27, Overall(), Limits()); }, L"???", L"???"},
        {"window shift", [] { return FormatUpperLimitText(35, Overall(), Limits()); }, L"1000", L"1000"},
        {"rotor bars", [] { return FormatUpperLimitText(52, Overall(), Limits()); }, L"500", L"500"},
        {"maximum duration", [] { return FormatUpperLimitText(3, Overall(), Limits()); }, L"3600000 s",
         L"3600000 s"},
        {"unknown upper limit", [] { return FormatUpperLimitText(22, Overall(), Limits()); }, L"???", L"???"},
        // findings of a measurement
        {"above the device maximum", [] { return Finding(4, 15, Overall()); },
         L"Band fmax [Hz]: must be less or equal to 1000", L"Band Fmax [Hz]: muss kleiner oder gleich sein als 1000"},
        {"must be above 0", [] { return Finding(8, 21, Overall()); }, L"Samples: must be greater than 0",
         L"Samples: muss gr\u00F6\u00DFer sein als 0"},
        {"below the minimum", [] { return Finding(2, 11, Overall()); }, L"Band fmin [Hz]: must be greater than 1",
         L"Band fmin [Hz]: muss gr\u00F6\u00DFer sein als 1"},
        // record settings
        {"record sampling caption", [] { return GetRecordFieldName(105); }, L"Sampling Freq [Hz]",
         L"Sampling Freq [Hz]"},
        {"record ac caption", [] { return GetRecordFieldName(107); }, L"AC", L"AC"},
        {"record unknown caption", [] { return GetRecordFieldName(110); }, L"???", L"???"},
        {"record sampling value", [] { return FormatRecordFieldValue(105, RecordSettings{}, RecordTrigger{}); },
         L"65536", L"65536"},
        {"record time stopped by hand",
         [] { return FormatRecordFieldValue(111, RecordSettings{}, RecordTrigger{}); }, L"manually stopped",
         L"von Hand gestoppt"},
        {"record time",
         [] {
             RecordTrigger trigger;
             // A recording length that was never set reads "manually stopped", as the row before
             // shows; a set length is printed as a number of minutes with its fraction.
             trigger.recordLength = 2.5f;
             return FormatRecordFieldValue(111, RecordSettings{}, trigger);
         },
         L"2.5", L"2.5"},
        {"record start", [] {
             RecordTrigger trigger;
             // The defaults stay in the other fields, so the text can come only from this choice.
             trigger.startOfRec = RECORDER_TRIGGER_AMPLITUDE;
             return FormatRecordFieldValue(112, RecordSettings{}, trigger);
         },
         L"amplitude", L"amplitude"},
        {"record trigger channel", [] {
             RecordTrigger trigger;
             // Channels are stored from 0 and shown from 1, so 1 appears as 2.
             trigger.trigChannel = 1;
             return FormatRecordFieldValue(114, RecordSettings{}, trigger);
         },
         L"2", L"2"},
        {"record limit", [] {
             // The limit lives on the stack and is passed by address, which is enough because the
             // text is made before the callable returns. A whole number is printed without
             // decimals, 5 and not 5.0.
             const LimitValueTempl<float> limit(LIMIT_VALUE_NUMBER, 5.0f);
             return FormatRecordFieldLimit(115, &limit);
         },
         L"5", L"5"},
        {"record limit 0", [] {
             // A limit of 0 is not printed as a number: it reads "manually stopped", like a
             // recording time without a length. The minimum of the same field 115 is a plain 0, so
             // the two functions treat zero differently.
             const LimitValueTempl<float> limit(LIMIT_VALUE_NUMBER, 0.0f);
             return FormatRecordFieldLimit(115, &limit);
         },
         L"manually stopped", L"von Hand gestoppt"},
        {"record limit of another field", [] { return FormatRecordFieldLimit(111, nullptr); }, L"???", L"???"},
        {"record limit missing", [] { return FormatRecordFieldLimit(115, nullptr); }, L"???", L"???"},
        {"record minimum time", [] { return FormatRecordFieldMinimum(111); }, L"manually stopped",
         L"von Hand gestoppt"},
        {"record minimum pretrigger", [] { return FormatRecordFieldMinimum(115); }, L"0", L"0"},
        {"record finding invalid", [] { return RecordFinding(1, 111); }, L"Time [minutes]: invalid value",
         L"Zeit [Minuten]: ung\u00FCltiger Wert"},
        {"record finding above limit",
         [] { return RecordFinding(4, 115, 0, std::make_shared<LimitValueTempl<float>>(LIMIT_VALUE_NUMBER, 5.0f)); },
         L"Pretrig[minutes]: must be less or equal to 5", L"Pretrig[minutes]: muss kleiner oder gleich sein als 5"},
        {"record finding pair", [] { return RecordFinding(6, 115, 111); },
         L"Pretrig[minutes]: must be less than Time [minutes]",
         L"Pretrig[minutes]: muss kleiner sein als Zeit [Minuten]"},
        {"record finding kind 7", [] { return RecordFinding(7, 115, 111); }, L"", L""},
        {"record finding of an unknown field", [] { return RecordFinding(1, 110); }, L"???: invalid value",
         L"???: ung\u00FCltiger Wert"},
        {"short record finding", [] { return FormatRecordSettingsErrorShort(SettingsError{1, 113, 0, nullptr}); },
         L"Ampl Trig Level: invalid value", L"Ampl Trig Level: ung\u00FCltiger Wert"},
        {"short record finding of kind 4",
         [] { return FormatRecordSettingsErrorShort(SettingsError{4, 115, 0, nullptr}); }, L"", L""},
        // descriptions
        {"tacho", [] { return FormatTachoDescription(TachoSettings{}); },
         L"th: 1, edge: rising, min speed: 0.5, ppr: 1", L"th: 1, edge: rising, min speed: 0.5, ppr: 1"},
        {"tacho falling",
         [] {
             TachoSettings tacho;
             // Printed with two decimals. The float nearest to 2.345 lies slightly above it, so
             // the text rounds up to 2.35.
             tacho.trigTh = 2.345f;
             // 1 is the falling edge, while the default in the row before is rising. Only the edge
             // word is translated; the labels around it stay in English in both runs.
             tacho.trigEdge = 1;
             // Whole values lose their decimals, 12.0 to 12 and 60.0 to 60, while the default
             // speed keeps its fraction as 0.5.
             tacho.minSpeedHz = 12.0;
             tacho.ppr = 60.0;
             return FormatTachoDescription(tacho);
         },
         L"th: 2.35, edge: falling, min speed: 12, ppr: 60", L"th: 2.35, edge: fallend, min speed: 12, ppr: 60"},
        {"tacho unknown edge",
         [] {
             TachoSettings tacho;
             tacho.trigEdge = 7;
             return FormatTachoDescription(tacho);
         },
         L"th: 1, edge: ???, min speed: 0.5, ppr: 1", L"th: 1, edge: ???, min speed: 0.5, ppr: 1"},
        {"trigger",
         [] {
             TriggerParam trigger;
             trigger.trig = 3;
             const int mode = 1;
             return FormatTriggerDescription(&trigger, &mode);
         },
         L"amplitude, retrig", L"Amplitude, wiederholt"},
        {"trigger without settings", [] { return FormatTriggerDescription(nullptr, nullptr); }, L"???, ???",
         L"???, ???"},
    };
}

// Runs the table with the clock service in place. It does not switch the language: the caller must
// have set the translation before passing true, or the expected texts will not match.
void FieldTextsCheck(bool translated)
{
    // The registration is kept in a named variable so that it lives until the check is done. The
    // cases run inside the next call, and the duration rows need the seconds text from this
    // service.
    const UnitsServicesRegistration services = RegisterUnitsServices(ClockServices());
    CheckDisplayTexts(FieldTextsCases(), translated);
}

}  // namespace

TEST(SettingsFieldTextsTest, EnglishTexts)
{
    FieldTextsCheck(false);
}

TEST(SettingsFieldTextsTest, TranslatedTexts)
{
    TextOverride translation;
    FieldTextsTranslate(translation);
    FieldTextsCheck(true);
}

TEST(SettingsFieldTextsTest, ChannelValuesFollowTheKindsNumbering)
{
    // The offset is a global that other tests also see. The checks are EXPECT, which carry on
    // after a failure, so the line that restores it is reached.
    const int saved = globals.modulOffset;
    // One module further on, the numbers move by the channels one module has: 4 for AC channels, 8
    // for binary inputs, 1 for speed. These match the highest channels 4 and 8 in the table of
    // upper limits.
    globals.modulOffset = 1;
    DataCellTypeParam binary = FieldTextsRecord(DATA_TYPE_BINARY_INPUT);
    binary.block.binaryInput.channel = 2;
    DataCellTypeParam speed = FieldTextsRecord(DATA_TYPE_SPEED);
    speed.block.speed.channel = 2;
    DataCellTypeParam spectrum = FieldTextsRecord(DATA_TYPE_SPEC);
    spectrum.block.spectrum.channel = 2;
    // The three records hold the same stored channel 2, shown as 3 without an offset. Binary input
    // gives 3 + 8 = 11, speed 3 + 1 = 4 and the spectrum 3 + 4 = 7.
    EXPECT_EQ(FormatSettingFieldValue(7, binary, false), L"11");
    EXPECT_EQ(FormatSettingFieldValue(7, speed, false), L"4");
    EXPECT_EQ(FormatSettingFieldValue(7, spectrum, false), L"7");
    // Field 8 is a second channel, which a spectrum does not have, so its stored channel must not
    // appear here.
    EXPECT_EQ(FormatSettingFieldValue(8, spectrum, false), L"???");
    globals.modulOffset = saved;
}

TEST(SettingsFieldTextsTest, EveryFindingOfAListIsCountedAndShown)
{
    const DataCellTypeParam record = Overall();
    // The last entry has an unknown kind. It is still counted and adds an empty message, so the
    // return value 4 equals the number of errors and the messages stay in step with them.
    const std::vector<SettingsError> errors = {
        {4, 15, 0, nullptr}, {7, 7, 8, nullptr}, {10, 21, 0, nullptr}, {99, 15, 0, nullptr}};
    std::vector<std::wstring> messages{L"earlier"};
    EXPECT_EQ(FormatSettingsErrors(messages, errors, record, &Limits()), 4);
    // The new messages follow the earlier entry in the order of the errors, which is why whole
    // lists are compared and not only their sizes.
    const std::vector<std::wstring> expected = {L"earlier", L"Band fmax [Hz]: must be less or equal to 1000",
                                                L"Channel: must not be equal to Channel B", L"Samples: invalid value",
                                                L""};
    EXPECT_EQ(messages, expected);
    // Without device limits the limit texts are absent, not empty.
    EXPECT_EQ(FormatSettingsError(SettingsError{4, 15, 0, nullptr}, record, nullptr),
              L"Band fmax [Hz]: must be less or equal to ???");
}
