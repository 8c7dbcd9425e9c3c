/*
 * Tests the texts shown for input channels, status bits and sensors, in English and under a
 * translation. One table holds, for each case, the instrument layout, a deferred call and both
 * expected texts. The checking loop sets the layout and only then runs the call, which reads the
 * global offset, the module count hooks and the text catalogue at that moment. Layout and
 * translation are held by scope objects, so their lifetimes decide what a call sees. Separate
 * tests cover the forms that write into a given string and the header that depends on the DC input
 * setting.
 */
#include "units/ChannelTexts.hpp"

#include "buffers/BlockHeader.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/SensorSettings.hpp"
#include "tests/units/DisplayTextTestSupport.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UnitLabelTexts.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace k6120;

namespace {

// The instrument layout for one case: module offset, AC module count, DC module count.
struct Layout {
    int offset = 0;
    int acModules = 1;
    int dcModules = 1;
};

// Puts a layout in force while the object lives. The offset is a plain global that has to be saved
// and put back by hand; the two counts are supplied through hooks whose registrations are held as
// members.
class LayoutScope {
public:
    // The lambdas copy the counts, so the hooks do not depend on the layout object staying alive.
    // The old offset is saved in the initialiser list, before the body overwrites it.
    explicit LayoutScope(const Layout& layout)
        : m_savedOffset(globals.modulOffset),
          m_ac(InputModuleCount.Register([n = layout.acModules] { return n; })),
          m_dc(TachoLabelColumnCount.Register([n = layout.dcModules] { return n; }))
    {
        globals.modulOffset = layout.offset;
    }
    ~LayoutScope() { globals.modulOffset = m_savedOffset; }

private:
    int m_savedOffset;
    utils::HookRegistration m_ac;
    utils::HookRegistration m_dc;
};

// The call is stored as a function and not as a finished string. Otherwise the text would be built
// along with the table, before the layout of the case is in force.
struct Case {
    const char* name;
    Layout layout;
    std::function<std::wstring()> call;
    const wchar_t* english;
    const wchar_t* translated;
};

// Replaces the catalogue texts used by the table. The overrides belong to the passed object, and
// later tests expect English again, so it has to be a local of the test that needs them.
void Translate(TextOverride& t)
{
    t.Set(texts::MenuSensors.Ac, L"WS");
    t.Set(texts::MenuSensors.Dc, L"GS");
    t.Set(texts::Common.off, L"aus");
    t.Set(texts::Common.on, L"ein");
    t.Set(texts::SensorDlg.DcGapChannelUndef, L"undefiniert");
    t.Set(texts::SensorDlg.PositionUndef, L"unbestimmt");
    t.Set(texts::SensorDlg.Sensitivity, L"Empfindlichkeit");
    t.Set(texts::SensorDlg.wireless, L"drahtlos");
    t.Set(texts::SensorDlg.undefinedsn, L"unbekannte Seriennummer");
    t.Set(texts::Error.Icp, L"ICP-Fehler");
    t.Set(texts::Error.Overload, L"\u00DCberlast");
    t.Set(texts::Error.HiSpeed, L"Hohe Drehzahl");
    t.Set(texts::Error.LoSpeed, L"Niedrige Drehzahl");
    t.Set(texts::Error.NoSpeed, L"Keine Drehzahl");
    t.Set(texts::Error.UnstableSpeed, L"Instabile Drehzahl");
    t.Set(texts::Error.UnstableLineFreq, L"Instabile Netzfrequenz");
    t.Set(texts::MeasDlg.Channel, L"Kanal");
    t.Set(texts::MeasDlg.ChannelA, L"Kanal A");
    t.Set(texts::MeasDlg.ChannelB, L"Kanal B");
    t.Set(texts::MeasDlg.FrespInput, L"Eingang");
    t.Set(texts::MeasDlg.FrespOutput, L"Ausgang");
    // The translation equals the English word, so the "Phase 1" to "Phase 3" cases have the same
    // text in both columns.
    t.Set(texts::MCADlg.Phase, L"Phase");
    t.Set(texts::GlobalDlg.againstrotation, L"gegen die Drehung");
    t.Set(texts::GlobalDlg.withrotation, L"mit der Drehung");
    // Set with a capital letter, yet the divided frequency case expects "frequenz / 8": the
    // formatter changes the first letter to lower case.
    t.Set(texts::MeasDlg.Frequency, L"Frequenz");
}

// Gives a constant an address, since the formatters take a pointer to the channel byte. The result
// stays valid until 32 further calls have reused its slot, so use it at once and do not store it.
const std::uint8_t* Byte(std::uint8_t value)
{
    static std::uint8_t storage[32];
    static int next = 0;
    // The index wraps round: call 33 gets the slot of call 1 again.
    std::uint8_t* slot = &storage[next++ % 32];
    *slot = value;
    return slot;
}

// Builds a record of one data kind. The kind is set before LoadKindDefaults, which fills in the
// defaults belonging to it; fields a case needs are changed afterwards, or the defaults could
// overwrite them.
DataCellTypeParam Record(int kind)
{
    DataCellTypeParam record = DataCellTypeParam::Default();
    record.dataType = static_cast<DataType>(kind);
    record.LoadKindDefaults();
    return record;
}

// The flag alone changes the caption of the first channel: a plain spectrum gives "Channel", a
// full one "Channel A".
DataCellTypeParam FullSpectrum()
{
    DataCellTypeParam record = Record(DATA_TYPE_SPEC);
    record.block.spectrum.fullSpectrum = true;
    return record;
}

// With these channels set, the three captions read "Phase 1", "Phase 2" and "Phase 3" instead of
// channel names.
DataCellTypeParam ThreePhaseMcsa()
{
    DataCellTypeParam record = Record(DATA_TYPE_MCSA);
    record.block.mcsa.channel = 4;
    record.block.mcsa.channel2 = 5;
    return record;
}

// The block status text depends on both fields: the status bits say what is wrong, and the speed
// separates "Low speed" from "No speed".
BlockHeader Block(std::uint32_t status, double speed)
{
    BlockHeader block;
    block.status = status;
    block.speed = speed;
    return block;
}

// A sensor on a cable that gives "100 mV / g, ICP on". The angle keeps its default, for which the
// summary adds no position.
SensorSettings Wired()
{
    SensorSettings sensor = SensorSettings::Default();
    sensor.sensitivity = 100.0f;
    sensor.unit = UNIT_G;
    sensor.icp = true;
    return sensor;
}

// Serial 0 means that none is known: the summary then takes the serial of the second record if
// there is one, or else says that it is undefined. Channel 1 is shown as axis Y.
SensorSettings Wireless(std::uint32_t serial)
{
    SensorSettings sensor = SensorSettings::Default();
    sensor.sourceType = SENSOR_SOURCE_SORBIT;
    sensor.sourceSn = serial;
    sensor.sourceChannel = 1;
    sensor.sourceSensitivity = 1.02f;
    return sensor;
}

// The table is built anew for each run. The groups follow the kinds of text: labels, numbers,
// captions, status words, sensors.
std::vector<Case> Cases()
{
    // A label shows a letter when there is more than one module, and the number runs on across
    // modules with four channels each. Module 1, channel 1 in the layout "two" is 1 * 4 + 1 + 1 =
    // 6, so "AC B6"; with one module, channel 2 is simply "AC3".
    const Layout one{0, 1, 1};
    const Layout two{0, 2, 2};
    // The offset counts as modules in front of the first one, and its weight depends on the kind
    // of input. For channel 2 and offset 1 a binary input gives 8 + 2 + 1 = 11, a DC input 4 + 2 +
    // 1 = 7 and a speed input 1 + 2 + 1 = 4.
    const Layout offsetOne{1, 1, 1};
    // AC and DC decide on the letter separately: with these counts AC still shows "B6" while DC
    // shows "6" alone.
    const Layout dcOneColumn{0, 2, 1};
    // The offset cases go to the limits: 30 modules lie past 'Z', so the letter becomes '?' and
    // the number is 30 * 4 + 1 = 121. The largest offset gives 2147483647 * 4 + 1 = 8589934589,
    // which does not fit into 32 bits, so the sum must be formed in a wider type.
    return {
        // labels and names across modules
        {"ac label one module", one, [] { return GetAcChannelLabel(2, 0); }, L"AC3", L"WS3"},
        {"ac name one module", one, [] { return GetChannelName(2); }, L"AC 3", L"WS 3"},
        {"ac label two modules", two, [] { return GetAcChannelLabel(1, 1); }, L"AC B6", L"WS B6"},
        {"ac name two modules", two, [] { return GetChannelName(5); }, L"AC B6", L"WS B6"},
        {"ac tag two modules", two, [] { return GetAcChannelTag(1, 1); }, L"B6", L"B6"},
        {"ac tag one module", one, [] { return GetAcChannelTag(3, 0); }, L"4", L"4"},
        {"offset moves number", offsetOne, [] { return GetAcChannelLabel(0, 0); }, L"AC5", L"WS5"},
        {"offset moves letter", offsetOne,
         [] {
             // Module 0 plus the offset 1 is the second board, hence 'B' although there is just
             // one module.
             const std::uint16_t module = 0;
             return GetBoardLetterText(&module);
         },
         L"B", L"B"},
        {"offset with letters", Layout{1, 2, 2}, [] { return GetChannelName(1); }, L"AC B6", L"WS B6"},
        {"dc one column has no letter", dcOneColumn, [] { return GetDcChannelLabel(1, 1); }, L"DC6", L"GS6"},
        {"dc name one column", dcOneColumn, [] { return GetDcChannelName(5); }, L"DC 6", L"GS 6"},
        {"ac letters with the same layout", dcOneColumn, [] { return GetAcChannelLabel(1, 1); }, L"AC B6",
         L"WS B6"},
        {"dc two groups", two, [] { return GetDcChannelTag(0, 1); }, L"B5", L"B5"},
        // A module offset from a damaged configuration gives no letter past 'Z' and no overflow.
        {"offset past the letters", Layout{30, 2, 2}, [] { return GetAcChannelLabel(0, 0); }, L"AC ?121",
         L"WS ?121"},
        {"largest offset", Layout{2147483647, 1, 1}, [] { return FormatChannelNumber(Byte(0), 1); }, L"8589934589",
         L"8589934589"},
        // numbers
        {"binary input kind", offsetOne, [] { return FormatKindChannelNumber(Byte(2), 18, 1); }, L"11", L"11"},
        {"speed kind", offsetOne, [] { return FormatKindChannelNumber(Byte(2), 6, 1); }, L"4", L"4"},
        {"dc kind", offsetOne, [] { return FormatKindChannelNumber(Byte(2), 15, 1); }, L"7", L"7"},
        {"ir temperature kind", one, [] { return FormatKindChannelNumber(Byte(2), 26, 1); }, L"???", L"???"},
        {"width", one, [] { return FormatChannelNumber(Byte(2), 3); }, L"003", L"003"},
        {"binary number", one, [] { return FormatBinaryChannelNumber(Byte(9), 2); }, L"10", L"10"},
        {"null channel", one, [] { return FormatChannelNumber(nullptr, 1); }, L"???", L"???"},
        {"dc gap undefined", one, [] { return FormatDcGapChannel(Byte(255)); }, L"undef", L"undefiniert"},
        {"dc gap channel", one, [] { return FormatDcGapChannel(Byte(1)); }, L"2", L"2"},
        {"channel off", one,
         [] {
             // The value -1 stands for a channel that is switched off; it has to be recognised
             // before the number is cut to its low byte.
             const int channel = -1;
             return FormatChannelOrOff(&channel);
         },
         L"off", L"aus"},
        {"channel low byte", one,
         [] {
             // Only the low byte names the channel: 0x103 gives 3, shown as 4 because the shown
             // numbers start at one.
             const int channel = 0x103;
             return FormatChannelOrOff(&channel);
         },
         L"4", L"4"},
        {"channels of an orbit", one,
         [] {
             // A record with two channels lists both, joined by the separator passed in; a kind
             // without a first channel gives an empty text.
             DataCellTypeParam record = Record(DATA_TYPE_ORBIT);
             record.block.orbit.channel = 0;
             record.block.orbit.channel2 = 1;
             return FormatChannelsText(record, 1, L", ");
         },
         L"1, 2", L"1, 2"},
        {"channels of a speed", offsetOne, [] { return FormatChannelsText(Record(DATA_TYPE_SPEED), 1, L";"); }, L"2",
         L"2"},
        {"no first channel", one, [] { return FormatChannelsText(Record(DATA_TYPE_RECORD), 1, L";"); }, L"", L""},
        // channel captions
        {"first of orbit", one, [] { return GetFirstChannelCaption(Record(DATA_TYPE_ORBIT)); }, L"Channel A",
         L"Kanal A"},
        {"first of spectrum", one, [] { return GetFirstChannelCaption(Record(DATA_TYPE_SPEC)); }, L"Channel",
         L"Kanal"},
        {"first of full spectrum", one, [] { return GetFirstChannelCaption(FullSpectrum()); }, L"Channel A",
         L"Kanal A"},
        {"first of frf", one, [] { return GetFirstChannelCaption(Record(DATA_TYPE_FRESP)); }, L"Input", L"Eingang"},
        {"first of mcsa", one, [] { return GetFirstChannelCaption(ThreePhaseMcsa()); }, L"Phase 1", L"Phase 1"},
        {"first of overall", one, [] { return GetFirstChannelCaption(Record(DATA_TYPE_WIDEBAND)); }, L"Channel",
         L"Kanal"},
        {"second of frf", one, [] { return GetSecondChannelCaption(Record(DATA_TYPE_FRESP)); }, L"Output",
         L"Ausgang"},
        {"second of mcsa", one, [] { return GetSecondChannelCaption(ThreePhaseMcsa()); }, L"Phase 2", L"Phase 2"},
        {"second of orbit", one, [] { return GetSecondChannelCaption(Record(DATA_TYPE_ORBIT)); }, L"Channel B",
         L"Kanal B"},
        {"third of mcsa", one, [] { return GetThirdChannelCaption(ThreePhaseMcsa()); }, L"Phase 3", L"Phase 3"},
        {"third of spectrum", one, [] { return GetThirdChannelCaption(Record(DATA_TYPE_SPEC)); }, L"", L""},
        // status words
        {"status icp before speed", one, [] { return GetChannelStatusText(0x84); }, L"ICP error", L"ICP-Fehler"},
        {"status none", one, [] { return GetChannelStatusText(0); }, L"", L""},
        {"status unknown bit", one, [] { return GetChannelStatusText(0x2000); }, L"???", L"???"},
        {"status overload", one, [] { return GetChannelStatusText(0x10 | 0x800); }, L"overload", L"\u00DCberlast"},
        {"status high before low speed", one, [] { return GetChannelStatusText(0x180); }, L"High speed",
         L"Hohe Drehzahl"},
        {"status line frequency order", one, [] { return GetChannelStatusText(0x4800); }, L"Unstable line frequency",
         L"Instabile Netzfrequenz"},
        {"status unstable speed", one, [] { return GetChannelStatusText(0x800); }, L"Unstable speed",
         L"Instabile Drehzahl"},
        {"error text low speed", one, [] { return GetStatusErrorText(0x81); }, L"", L""},
        {"error text high speed first", one, [] { return GetStatusErrorText(0x105); }, L"High speed",
         L"Hohe Drehzahl"},
        {"error text icp before overload", one, [] { return GetStatusErrorText(0x05); }, L"ICP error", L"ICP-Fehler"},
        {"error text unstable only", one, [] { return GetStatusErrorText(0x200); }, L"", L""},
        {"block low speed with speed", one,
         [] {
             // Bit 0x80 with a speed above zero reads "Low speed"; the next case sets it with
             // speed 0.0 and gets "No speed".
             const BlockHeader block = Block(0x80, 12.5);
             return GetBlockStatusText(&block);
         },
         L"Low speed", L"Niedrige Drehzahl"},
        {"block no speed", one,
         [] {
             // Bit 0x01 is set as well and would mean overload by itself, but the missing speed is
             // reported first.
             const BlockHeader block = Block(0x81, 0.0);
             return GetBlockStatusText(&block);
         },
         L"No speed", L"Keine Drehzahl"},
        {"block overload", one,
         [] {
             // Without a speed bit the overload is reported, here from bit 0x02.
             const BlockHeader block = Block(0x02, 10.0);
             return GetBlockStatusText(&block);
         },
         L"overload", L"\u00DCberlast"},
        {"no block", one, [] { return GetBlockStatusText(nullptr); }, L"???", L"???"},
        // sensors
        {"wired sensor", one, [] { return FormatSensorSummary(Wired(), nullptr, false); }, L"100 mV / g, ICP on",
         L"100 mV / g, ICP ein"},
        {"wired sensor with position", one,
         [] {
             // The summary says "ICP off" instead of leaving the part out, and a defined angle is
             // added at the end with a degree sign.
             SensorSettings sensor = Wired();
             sensor.icp = false;
             sensor.angle = 45.0f;
             return FormatSensorSummary(sensor, nullptr, false);
         },
         L"100 mV / g, ICP off, 45\u00B0", L"100 mV / g, ICP aus, 45\u00B0"},
        {"wired sensor short", one, [] { return FormatSensorSummary(Wired(), nullptr, true); }, L"100 mV / g",
         L"100 mV / g"},
        {"wireless sensor", one, [] { return FormatSensorSummary(Wireless(1234), nullptr, false); },
         L"wireless, 1234, Y, 1.02 g / g", L"drahtlos, 1234, Y, 1.02 g / g"},
        {"wireless serial from the other record", one,
         [] {
             // The sensor's own serial is 0, so 77 is taken from the other record. The short form
             // leaves out the sensitivity.
             const SensorSettings other = Wireless(77);
             return FormatSensorSummary(Wireless(0), &other, true);
         },
         L"wireless, 77, Y", L"drahtlos, 77, Y"},
        {"wireless without serial", one, [] { return FormatSensorSummary(Wireless(0), nullptr, true); },
         L"wireless, undefined serial number, Y", L"drahtlos, unbekannte Seriennummer, Y"},
        {"dc sensitivity", one,
         [] {
             // Sensitivity, offset and position appear in this order, each with its sign and its
             // own unit.
             DcSensorSettings dc = DcSensorSettings::Default();
             dc.sensitivity = 8.0f;
             dc.offset = -2.5f;
             dc.unit = UNIT_UM;
             dc.angle = -30.0f;
             return FormatSensitivity(&dc, false);
         },
         L"8 mV / \u00B5m, -2.5 mV, -30\u00B0", L"8 mV / \u00B5m, -2.5 mV, -30\u00B0"},
        {"dc sensitivity without position", one,
         [] {
             // The flag drops the position even though an angle is set. The rest shows the
             // defaults: 1 mV per mV and offset 0.
             DcSensorSettings dc = DcSensorSettings::Default();
             dc.angle = 90.0f;
             return FormatSensitivity(&dc, true);
         },
         L"1 mV / mV, 0 mV", L"1 mV / mV, 0 mV"},
        {"sensitivity header", one, [] { return FormatSensitivityHeader(&UNIT_G); }, L"Sensitivity [mV / g]",
         L"Empfindlichkeit [mV / g]"},
        {"sensitivity header without unit", one, [] { return FormatSensitivityHeader(static_cast<const Unit*>(nullptr)); },
         L"Sensitivity [mV / -]", L"Empfindlichkeit [mV / -]"},
        {"ratio header texts", one, [] { return FormatSensitivityRatioHeader(L"mV", static_cast<const wchar_t*>(nullptr)); },
         L"Sensitivity [mV / -]", L"Empfindlichkeit [mV / -]"},
        {"ratio header units", one,
         [] { return FormatSensitivityRatioHeader(&UNIT_MM_S, static_cast<const Unit*>(nullptr)); },
         L"Sensitivity [mm/s / ]", L"Empfindlichkeit [mm/s / ]"},
        {"position out of range", one, [] { return FormatSensorPosition(400.0f); }, L"undef", L"unbestimmt"},
        {"position edge", one, [] { return FormatSensorPosition(-360.0f); }, L"-360", L"-360"},
        {"no angle", one, [] { return FormatSensorPosition(SENSOR_NO_ANGLE); }, L"undef", L"unbestimmt"},
        {"axis", one, [] { return GetSensorAxisText(2); }, L"X", L"X"},
        {"axis unknown", one, [] { return GetSensorAxisText(3); }, L"???", L"???"},
        {"angle counting against", one, [] { return GetAngleCountingText(Byte(1)); },
         L"against rotation (\u00B0\u1D2C\u1D3F)", L"gegen die Drehung (\u00B0\u1D2C\u1D3F)"},
        {"angle counting with", one, [] { return GetAngleCountingText(Byte(0)); },
         L"with rotation (\u00B0\u1D42\u1D3F)", L"mit der Drehung (\u00B0\u1D42\u1D3F)"},
        {"plain angle mark", one, [] { return GetAngleUnitMarkPlain(false); }, L"\u00B0wr", L"\u00B0wr"},
        {"divided frequency", one, [] { return FormatDividedQuantity(Byte(1), false); }, L"frequency / 8",
         L"frequenz / 8"},
    };
}

// Runs the whole table against one column of expected texts. The caller must have the matching
// texts in force already, as nothing is translated here.
void Check(bool translated)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Created afresh for each case and gone at the end of the loop body, so the offset of one
        // case cannot reach the next.
        const LayoutScope layout(c.layout);
        EXPECT_EQ(c.call(), translated ? c.translated : c.english);
    }
}

}  // namespace

TEST(ChannelTextsTest, EnglishTexts)
{
    Check(false);
}

TEST(ChannelTextsTest, TranslatedTexts)
{
    // Must stay alive until Check returns, because the calls read the catalogue while it runs.
    TextOverride translation;
    Translate(translation);
    Check(true);
}

// The forms that take the target string first leave it untouched when there is no text to give,
// whereas the returning forms give an empty string. A caller must therefore fill or clear the
// string beforehand.
TEST(ChannelTextsTest, PrintFormsLeaveTheTextWhereTheyHaveNone)
{
    std::wstring text = L"kept";
    // Bit 0x80 has no error text of its own, so "kept" survives.
    GetStatusErrorText(text, 0x80);
    EXPECT_EQ(text, L"kept");
    GetThirdChannelCaption(text, Record(DATA_TYPE_SPEC));
    EXPECT_EQ(text, L"kept");
    GetStatusErrorText(text, 0x01);
    EXPECT_EQ(text, L"overload");
    // The old content is replaced and not appended to. No layout is set here, so "AC 3" relies on
    // the default of one module and no offset.
    GetChannelName(text, 2);
    EXPECT_EQ(text, L"AC 3");
}

TEST(ChannelTextsTest, DcSensitivityHeaderFollowsTheCurrentInputSetting)
{
    EXPECT_EQ(FormatDcSensitivityHeader(&UNIT_UM), L"Sensitivity [mV / \u00B5m]");
    // While the registration is held the input counts as a current input, and the header changes
    // from mV to mA. Without a name the returned object would be destroyed at the end of the
    // statement.
    const auto registration = IsDcInputInMa.Register([] { return true; });
    EXPECT_EQ(FormatDcSensitivityHeader(&UNIT_UM), L"Sensitivity [mA / \u00B5m]");
    // A null unit is shown as "-"; the cast picks the overload that takes a text rather than a
    // unit.
    EXPECT_EQ(FormatDcSensitivityHeader(static_cast<const wchar_t*>(nullptr)), L"Sensitivity [mA / -]");
}
