/*
 * Tests the list of dialog rows that a measurement record builds for its kind. A table gives, per
 * kind, the expected row classes and the record fields they edit; each case is prepared, built
 * through CreateParams with a set of dialog conditions, and compared as text made of class names
 * and byte offsets. The later tests mostly pick single rows out of such a list, by position or by
 * class, and some set values through them to see the record change. Rows edit fields inside the
 * record, so the record must stay in place while its list is in use.
 */
#include "settings/MeasParamSet.hpp"
#include "settings/RecordParamsContext.hpp"

#include "params/ParamDstChannel.hpp"
#include "params/ParamDstDataType.hpp"
#include "params/ParamDstDuration.hpp"
#include "params/ParamEnumKinds.hpp"
#include "params/ParamFrequency.hpp"
#include "params/ParamGeneralKinds.hpp"
#include "params/ParamLines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace k6120;

namespace {

using ParamVector = std::vector<std::shared_ptr<Param>>;

// The class of a row, by its exact type; the unit rows are a private kind of ParamDstUnit.
std::string ClassOf(const Param& p)
{
// Pairs a class's type index with its own spelling. The ROW macro below makes its names the same
// way, from the class token, so the actual and the expected names agree as long as both use the
// same identifier.
#define KM7_CLASS(C) {std::type_index(typeid(C)), #C}
    // A row class has to be listed here to be reported by name. The table is built once, on the
    // first call, and then searched from front to back.
    static const std::vector<std::pair<std::type_index, std::string>> classes = {
        KM7_CLASS(ParamDstDataType), KM7_CLASS(ParamDstAllChannels), KM7_CLASS(ParamDstManualEntry),
        KM7_CLASS(ParamDstChannel), KM7_CLASS(ParamDstDetectType), KM7_CLASS(ParamDstHighpass),
        KM7_CLASS(ParamDstLowpass), KM7_CLASS(ParamDstFs), KM7_CLASS(ParamDstTrigControl),
        KM7_CLASS(ParamDstNumSamples), KM7_CLASS(ParamDstStatAvg), KM7_CLASS(ParamDstNumAvg),
        KM7_CLASS(ParamDstWindow), KM7_CLASS(ParamDstZoomSpectrum), KM7_CLASS(ParamDstFullSpectrum),
        KM7_CLASS(ParamDstCenterFreq), KM7_CLASS(ParamDstRange), KM7_CLASS(ParamDstRangeTolerateUser),
        KM7_CLASS(ParamDstHighpassVfdBearing), KM7_CLASS(ParamDstLowpassVfdBearing), KM7_CLASS(ParamDstLines),
        KM7_CLASS(ParamDstSpecAvgEx), KM7_CLASS(ParamDstSpecAvg), KM7_CLASS(ParamDstOverlap),
        KM7_CLASS(ParamDstComponent), KM7_CLASS(ParamDstHighpassEnv), KM7_CLASS(ParamDstLowpassEnv),
        KM7_CLASS(ParamDstRangeEnv), KM7_CLASS(ParamDstHighpassTolvek), KM7_CLASS(ParamDstFsTolvek),
        KM7_CLASS(ParamDstVelFmin), KM7_CLASS(ParamDstVelLimitsMultiplier), KM7_CLASS(ParamDstAccFmin),
        KM7_CLASS(ParamDstAccLimitsMultiplier), KM7_CLASS(ParamDstOrders), KM7_CLASS(ParamDstFrespResult),
        KM7_CLASS(ParamDstSampling), KM7_CLASS(ParamDstFrequency), KM7_CLASS(ParamDstOrder),
        KM7_CLASS(ParamDstResolutionAps), KM7_CLASS(ParamDstResolutionOrders),
        KM7_CLASS(ParamDstLowpassOrdSpec), KM7_CLASS(ParamDstLinesOrdSpec), KM7_CLASS(ParamDstNumOrders),
        KM7_CLASS(ParamDstOctResolution), KM7_CLASS(ParamDstOctRange), KM7_CLASS(ParamDstOctWeighting),
        KM7_CLASS(ParamDstTime), KM7_CLASS(ParamDstMachineId), KM7_CLASS(ParamDstMachinePartId),
        KM7_CLASS(ParamDstPointDirection), KM7_CLASS(ParamDstWarning), KM7_CLASS(ParamDstDanger),
        KM7_CLASS(ParamDstRef100), KM7_CLASS(ParamDstSeverityType), KM7_CLASS(ParamDstMultiplier64),
        KM7_CLASS(ParamDstTreshold), KM7_CLASS(ParamDstDurationSeconds), KM7_CLASS(ParamDstDensityInterval),
        KM7_CLASS(ParamDstBandsPerInterval),
    };
#undef KM7_CLASS
    // Because p is a reference to a polymorphic class, typeid gives the class of the actual
    // object. The comparison is exact: a class derived from a listed one does not match its base,
    // so ParamDstRangeTolerateUser can never be reported as ParamDstRange.
    const std::type_index type(typeid(p));
    for (const auto& [index, name] : classes) {
        if (index == type) {
            return name;
        }
    }
    // The unit rows cannot be found by exact type, so they are recognised by a cast that also
    // accepts derived classes. It comes after the exact search, which therefore has the first say.
    if (dynamic_cast<const ParamDstUnit*>(&p) != nullptr) {
        return "ParamDstUnit";
    }
    // A class that is neither listed nor a unit row gets a question mark and its raw type name.
    // That text equals no expected name, so a comparison fails and shows which class is missing
    // from the table.
    return std::string("?") + typeid(p).name();
}

// Finds the edited field when the row's value type is T. The cast yields null for a row of another
// value type, and the result is then null as well. Otherwise the address of what Get returns is
// the address of the field itself, which is what lets the tests tell two rows of one class apart.
template <class T>
const void* FieldOf(const Param& p)
{
    const auto* typed = dynamic_cast<const ParamDstTemplate<T>*>(&p);
    return typed != nullptr ? static_cast<const void*>(&typed->Get()) : nullptr;
}

// The address of the field a row edits.
const void* DestinationOf(const Param& p)
{
    // The value type of a row is not known here, so each supported type is tried and the first
    // match wins. A row with a value type outside this list gives null and is printed with a dash,
    // so a new value type has to be added here before its rows can be checked.
    for (const void* field : {FieldOf<float>(p), FieldOf<double>(p), FieldOf<int>(p), FieldOf<unsigned int>(p),
                              FieldOf<unsigned char>(p), FieldOf<bool>(p), FieldOf<Unit>(p), FieldOf<OrdersParam>(p)}) {
        if (field != nullptr) {
            return field;
        }
    }
    return nullptr;
}

// One line of a comparison: the class name of a row and the address it edits. Both the built list
// and the expected list are brought into this form.
struct Row {
    std::string name;
    // Null when the row has no field of a supported value type, or as a placeholder that the test
    // fills in later.
    const void* field;
};

// Turns a list into one line of text, such as "ParamDstChannel@8 ParamDstUnit@12 " for fields 8
// and 12 bytes from the start of the record. Offsets instead of raw addresses keep a failure
// message readable. Both lists of a comparison must be described against the same record, or equal
// fields would print different numbers.
std::string Describe(const std::vector<Row>& rows, const DataCellTypeParam& record)
{
    std::ostringstream text;
    for (const Row& row : rows) {
        text << row.name << "@";
        // A missing destination is printed as a dash and not as an offset, so it cannot be
        // mistaken for the field at offset 0.
        if (row.field == nullptr) {
            text << "-";
        } else {
            text << (static_cast<const char*>(row.field) - reinterpret_cast<const char*>(&record));
        }
        text << " ";
    }
    return text.str();
}

// Reduces built rows to name and field address. The addresses point into the record the list was
// built from, so the result is of use only while that record stays where it is.
std::vector<Row> RowsOf(const ParamVector& list)
{
    std::vector<Row> rows;
    for (const auto& p : list) {
        rows.push_back({ClassOf(*p), DestinationOf(*p)});
    }
    return rows;
}

// The names alone, for tests where the choice and order of rows matter but not the fields they
// edit.
std::vector<std::string> NamesOf(const ParamVector& list)
{
    std::vector<std::string> names;
    for (const auto& p : list) {
        names.push_back(ClassOf(*p));
    }
    return names;
}

// Makes a record of the given kind for a test to adjust. It is returned by value, so field
// addresses have to be taken from the caller's own record after this call.
DataCellTypeParam ParamSetKind(DataType kind)
{
    DataCellTypeParam p;
    p.SetKind(kind, 0, true);
    return p;
}

// A dialog context: four AC, four DC sensors and two speed inputs, kind list 1.
std::shared_ptr<ParamsConditions> Conditions()
{
    auto c = std::make_shared<ParamsConditions>();
    // The list sizes decide which channels a row can offer, and tests resize them to move that
    // limit. The pointer to the all-channels flag is not set here, so a test that wants that row
    // has to supply its own flag.
    c->sensors.resize(4);
    c->dcSensors.resize(4);
    c->speedInputs.resize(2);
    c->acChannelGroup = 4;
    c->dcChannelGroup = 4;
    c->speedChannelGroup = 1;
    c->kindListId = 1;
    c->channelCount = 1;
    return c;
}

// The rows after the kind parameter (the kind row's field is checked once, below).
std::vector<Row> KindRows(DataCellTypeParam& record, const std::shared_ptr<ParamsConditions>& c)
{
    // The record is passed by non-const reference because the rows edit it directly. A copy made
    // here would give addresses that match nothing in the expected list.
    std::vector<Row> rows = RowsOf(record.CreateParams(c));
    // The kind row is dropped only if it stands first, which is its place while the kind is not
    // fixed. Without this step every entry of the table would have to repeat it. An empty list is
    // left alone, since front may not be called on it.
    if (!rows.empty() && rows.front().name == "ParamDstDataType") {
        rows.erase(rows.begin());
    }
    return rows;
}

// Builds an expected row from a class name and a member of the record's block. It needs a record
// named r in scope, which is why every builder in the table uses that parameter name. The field is
// checked by the compiler, but the class is used only as text, so a misspelt class shows up as a
// failed comparison.
#define ROW(C, field) Row{#C, &r.block.field}
// A window is a small structure of its own, and its row edits the type inside it. The expected
// address is therefore that of the type field, not that of the window.
#define WINDOW(field) Row{"ParamDstWindow", r.block.field.GetTypeField()}

// One entry of the table: a kind, an optional change to the record, and the rows expected after
// that change. Both steps are plain function pointers, so the lambdas given for them cannot
// capture anything and work on the record passed in.
struct ParamSetKindCase {
    const char* label;
    DataType kind;
    // Adjusts the record before the build (may be empty).
    void (*prepare)(DataCellTypeParam&);
    // Must be called with the very record the list is built from, because the rows it returns hold
    // addresses inside that record.
    std::vector<Row> (*expected)(DataCellTypeParam&);
};

// The expected rows for the tested kinds, with extra entries where a setting of the record changes
// the list. Two tests walk through it: one compares rows and order, the other checks that channel
// rows vanish when the channels are fixed. An entry added here is covered by both.
const std::vector<ParamSetKindCase>& ParamSetKindCases()
{
    static const std::vector<ParamSetKindCase> cases = {
        {"overall", DATA_TYPE_WIDEBAND, nullptr,
         [](DataCellTypeParam& r) {
             // The order here is the order on screen: the channel and its unit first, then
             // detection, the filter chain, and the averaging rows at the end.
             return std::vector<Row>{ROW(ParamDstChannel, wideband.channel), ROW(ParamDstUnit, wideband.unit),
                                     ROW(ParamDstDetectType, wideband.detectType),
                                     ROW(ParamDstHighpass, wideband.highpass), ROW(ParamDstLowpass, wideband.lowpass),
                                     ROW(ParamDstFs, wideband.fs), ROW(ParamDstTrigControl, wideband.trigControl),
                                     ROW(ParamDstNumSamples, wideband.numSamples),
                                     ROW(ParamDstStatAvg, wideband.statAvg), ROW(ParamDstNumAvg, wideband.numAvg)};
         }},
        {"time", DATA_TYPE_TIME, nullptr,
         [](DataCellTypeParam& r) {
             // Compared with the overall kind there is no detection row and no ParamDstStatAvg
             // row; the number of averages remains.
             return std::vector<Row>{ROW(ParamDstChannel, time.channel), ROW(ParamDstUnit, time.unit),
                                     ROW(ParamDstHighpass, time.highpass), ROW(ParamDstLowpass, time.lowpass),
                                     ROW(ParamDstFs, time.fs), ROW(ParamDstTrigControl, time.trigControl),
                                     ROW(ParamDstNumSamples, time.numSamples), ROW(ParamDstNumAvg, time.numAvg)};
         }},
        {"orbit", DATA_TYPE_ORBIT, nullptr,
         [](DataCellTypeParam& r) {
             // Both channel rows have the same class and differ only in the field, so swapping
             // channel and channel2 is caught by the offset and not by the name. One unit row
             // serves both channels.
             return std::vector<Row>{ROW(ParamDstChannel, orbit.channel), ROW(ParamDstChannel, orbit.channel2),
                                     ROW(ParamDstUnit, orbit.unit), ROW(ParamDstHighpass, orbit.highpass),
                                     ROW(ParamDstLowpass, orbit.lowpass), ROW(ParamDstFs, orbit.fs),
                                     ROW(ParamDstTrigControl, orbit.trigControl),
                                     ROW(ParamDstNumSamples, orbit.numSamples), ROW(ParamDstNumAvg, orbit.numAvg)};
         }},
        {"spectrum", DATA_TYPE_SPEC, nullptr,
         [](DataCellTypeParam& r) {
             // With its defaults the spectrum shows no sampling frequency row. The range row is
             // the ParamDstRangeTolerateUser variant, and the switches for zoom and full spectrum
             // are both present although both are off.
             return std::vector<Row>{ROW(ParamDstChannel, spectrum.channel), WINDOW(spectrum.window),
                                     ROW(ParamDstUnit, spectrum.unit),
                                     ROW(ParamDstZoomSpectrum, spectrum.zoomSpectrum),
                                     ROW(ParamDstHighpass, spectrum.highpass),
                                     ROW(ParamDstRangeTolerateUser, spectrum.range),
                                     ROW(ParamDstLines, spectrum.lines), ROW(ParamDstSpecAvgEx, spectrum.specAvgEx),
                                     ROW(ParamDstNumAvg, spectrum.numAvg), ROW(ParamDstOverlap, spectrum.overlap),
                                     ROW(ParamDstFullSpectrum, spectrum.fullSpectrum)};
         }},
        {"spectrum with fs", DATA_TYPE_SPEC, [](DataCellTypeParam& r) { r.block.spectrum.fs = 4096.0f; },
         [](DataCellTypeParam& r) {
             // A stored sampling frequency of 4096 adds one row between the range and the lines.
             // Otherwise the list equals the default spectrum, so the row depends on the value in
             // the record and not on the kind alone.
             return std::vector<Row>{ROW(ParamDstChannel, spectrum.channel), WINDOW(spectrum.window),
                                     ROW(ParamDstUnit, spectrum.unit),
                                     ROW(ParamDstZoomSpectrum, spectrum.zoomSpectrum),
                                     ROW(ParamDstHighpass, spectrum.highpass),
                                     ROW(ParamDstRangeTolerateUser, spectrum.range), ROW(ParamDstFs, spectrum.fs),
                                     ROW(ParamDstLines, spectrum.lines), ROW(ParamDstSpecAvgEx, spectrum.specAvgEx),
                                     ROW(ParamDstNumAvg, spectrum.numAvg), ROW(ParamDstOverlap, spectrum.overlap),
                                     ROW(ParamDstFullSpectrum, spectrum.fullSpectrum)};
         }},
        {"spectrum zoom", DATA_TYPE_SPEC, [](DataCellTypeParam& r) { r.block.spectrum.zoomSpectrum = true; },
         [](DataCellTypeParam& r) {
             // Zoom replaces the highpass row with the centre frequency. The range row still edits
             // the same field but changes class from ParamDstRangeTolerateUser to the plain
             // ParamDstRange, so here the name check matters and the offset stays equal.
             return std::vector<Row>{ROW(ParamDstChannel, spectrum.channel), WINDOW(spectrum.window),
                                     ROW(ParamDstUnit, spectrum.unit),
                                     ROW(ParamDstZoomSpectrum, spectrum.zoomSpectrum),
                                     ROW(ParamDstCenterFreq, spectrum.centerFreq), ROW(ParamDstRange, spectrum.range),
                                     ROW(ParamDstLines, spectrum.lines), ROW(ParamDstSpecAvgEx, spectrum.specAvgEx),
                                     ROW(ParamDstNumAvg, spectrum.numAvg), ROW(ParamDstOverlap, spectrum.overlap),
                                     ROW(ParamDstFullSpectrum, spectrum.fullSpectrum)};
         }},
        // Zoom counts only while the full spectrum is off.
        {"spectrum full and zoom", DATA_TYPE_SPEC,
         [](DataCellTypeParam& r) {
             // Both switches are set on purpose to show which one wins. The expected rows are
             // those of a full spectrum, with a second channel and window, the highpass and no
             // centre frequency, and the zoom switch itself is left out.
             r.block.spectrum.zoomSpectrum = true;
             r.block.spectrum.fullSpectrum = true;
         },
         [](DataCellTypeParam& r) {
             return std::vector<Row>{ROW(ParamDstChannel, spectrum.channel), WINDOW(spectrum.window),
                                     ROW(ParamDstChannel, spectrum.channel2), WINDOW(spectrum.window2),
                                     ROW(ParamDstUnit, spectrum.unit), ROW(ParamDstHighpass, spectrum.highpass),
                                     ROW(ParamDstRangeTolerateUser, spectrum.range),
                                     ROW(ParamDstLines, spectrum.lines), ROW(ParamDstSpecAvgEx, spectrum.specAvgEx),
                                     ROW(ParamDstNumAvg, spectrum.numAvg), ROW(ParamDstOverlap, spectrum.overlap),
                                     ROW(ParamDstFullSpectrum, spectrum.fullSpectrum)};
         }},
        {"vfd bearing spectrum", DATA_TYPE_VFD_BEARING_SPEC, nullptr,
         [](DataCellTypeParam& r) {
             // This kind shares the block of the normal spectrum but binds it differently: the
             // lowpass row edits the range field, and the sampling frequency is listed even with
             // its default value. There is no row for the full spectrum.
             return std::vector<Row>{ROW(ParamDstChannel, spectrum.channel), WINDOW(spectrum.window),
                                     ROW(ParamDstUnit, spectrum.unit),
                                     ROW(ParamDstZoomSpectrum, spectrum.zoomSpectrum),
                                     ROW(ParamDstHighpassVfdBearing, spectrum.highpass),
                                     ROW(ParamDstLowpassVfdBearing, spectrum.range), ROW(ParamDstFs, spectrum.fs),
                                     ROW(ParamDstLines, spectrum.lines), ROW(ParamDstSpecAvgEx, spectrum.specAvgEx),
                                     ROW(ParamDstNumAvg, spectrum.numAvg), ROW(ParamDstOverlap, spectrum.overlap)};
         }},
        {"speed", DATA_TYPE_SPEED, nullptr,
         [](DataCellTypeParam& r) {
             // Two rows carry the channel field here, but the first is only a placeholder. The
             // test puts the address of the dialog's flag in its place before comparing, and the
             // second row keeps the real channel.
             return std::vector<Row>{ROW(ParamDstAllChannels, speed.channel), ROW(ParamDstChannel, speed.channel),
                                     ROW(ParamDstUnit, speed.unit), ROW(ParamDstStatAvg, speed.statAvg),
                                     ROW(ParamDstNumAvg, speed.numAvg)};
         }},
        {"tolvek time", DATA_TYPE_TOLVEK_TIME, nullptr,
         [](DataCellTypeParam& r) {
             // The highpass and the sampling frequency have row classes of their own in the tolvek
             // kinds, while the channel, unit and sample count rows are the shared ones.
             return std::vector<Row>{ROW(ParamDstChannel, tolvekTime.channel), ROW(ParamDstUnit, tolvekTime.unit),
                                     ROW(ParamDstHighpassTolvek, tolvekTime.highpass),
                                     ROW(ParamDstFsTolvek, tolvekTime.fs),
                                     ROW(ParamDstNumSamples, tolvekTime.numSamples)};
         }},
        {"orders", DATA_TYPE_ORDERS, nullptr,
         [](DataCellTypeParam& r) {
             // The orders row edits a whole OrdersParam, not a single number, which is why that
             // type is among those tried in DestinationOf.
             return std::vector<Row>{ROW(ParamDstChannel, orders.channel), ROW(ParamDstUnit, orders.unit),
                                     ROW(ParamDstOrders, orders.orders), ROW(ParamDstSpecAvg, orders.specAvg),
                                     ROW(ParamDstNumAvg, orders.numAvg),
                                     ROW(ParamDstResolutionOrders, orders.resolution)};
         }},
        {"amp+phase", DATA_TYPE_APS, nullptr,
         [](DataCellTypeParam& r) {
             // With the default frequency the order row is listed too. The next case shows what
             // happens once a frequency is stored.
             return std::vector<Row>{ROW(ParamDstChannel, aps.channel), ROW(ParamDstUnit, aps.unit),
                                     ROW(ParamDstSampling, aps.sampling), ROW(ParamDstSpecAvg, aps.specAvg),
                                     ROW(ParamDstNumAvg, aps.numAvg), ROW(ParamDstFrequency, aps.frequency),
                                     ROW(ParamDstOrder, aps.order), ROW(ParamDstResolutionAps, aps.resolution)};
         }},
        {"amp+phase fixed frequency", DATA_TYPE_APS, [](DataCellTypeParam& r) { r.block.aps.frequency = 50.0; },
         [](DataCellTypeParam& r) {
             // With a fixed frequency of 50.0 the order row disappears, and the other seven rows
             // keep their places and fields.
             return std::vector<Row>{ROW(ParamDstChannel, aps.channel), ROW(ParamDstUnit, aps.unit),
                                     ROW(ParamDstSampling, aps.sampling), ROW(ParamDstSpecAvg, aps.specAvg),
                                     ROW(ParamDstNumAvg, aps.numAvg), ROW(ParamDstFrequency, aps.frequency),
                                     ROW(ParamDstResolutionAps, aps.resolution)};
         }},
        {"frf", DATA_TYPE_FRESP, nullptr,
         [](DataCellTypeParam& r) {
             // Each channel is followed directly by its own window, and a result row stands where
             // other kinds have a unit. The windows depend on the channels: a separate test below
             // checks that they go when the channels are fixed.
             return std::vector<Row>{ROW(ParamDstChannel, fresp.channel), WINDOW(fresp.window),
                                     ROW(ParamDstChannel, fresp.channel2), WINDOW(fresp.window2),
                                     ROW(ParamDstFrespResult, fresp.frespResult), ROW(ParamDstRange, fresp.range),
                                     ROW(ParamDstLines, fresp.lines), ROW(ParamDstNumAvg, fresp.numAvg),
                                     ROW(ParamDstOverlap, fresp.overlap)};
         }},
        {"g-demod overall", DATA_TYPE_DEMOD_WIDEBAND, nullptr,
         [](DataCellTypeParam& r) {
             // The demodulation kinds use the Env variants for highpass and lowpass. In this list
             // a component row comes before them, and there are no rows for sampling frequency or
             // trigger.
             return std::vector<Row>{ROW(ParamDstChannel, demodWideband.channel),
                                     ROW(ParamDstUnit, demodWideband.unit),
                                     ROW(ParamDstDetectType, demodWideband.detectType),
                                     ROW(ParamDstComponent, demodWideband.component),
                                     ROW(ParamDstHighpassEnv, demodWideband.highpass),
                                     ROW(ParamDstLowpassEnv, demodWideband.lowpass),
                                     ROW(ParamDstNumSamples, demodWideband.numSamples),
                                     ROW(ParamDstStatAvg, demodWideband.statAvg),
                                     ROW(ParamDstNumAvg, demodWideband.numAvg)};
         }},
        {"g-demod spectrum", DATA_TYPE_DEMOD_SPEC, nullptr,
         [](DataCellTypeParam& r) {
             // Lowpass and range are separate rows with separate fields here, unlike the vfd
             // bearing spectrum, where the lowpass row edits the range.
             return std::vector<Row>{ROW(ParamDstChannel, demodSpec.channel), WINDOW(demodSpec.window),
                                     ROW(ParamDstUnit, demodSpec.unit), ROW(ParamDstHighpassEnv, demodSpec.highpass),
                                     ROW(ParamDstLowpassEnv, demodSpec.lowpass), ROW(ParamDstRangeEnv, demodSpec.range),
                                     ROW(ParamDstLines, demodSpec.lines), ROW(ParamDstSpecAvg, demodSpec.specAvg),
                                     ROW(ParamDstNumAvg, demodSpec.numAvg), ROW(ParamDstOverlap, demodSpec.overlap)};
         }},
        {"g-demod time", DATA_TYPE_DEMOD_TIME, nullptr,
         [](DataCellTypeParam& r) {
             return std::vector<Row>{ROW(ParamDstChannel, demodTime.channel), ROW(ParamDstUnit, demodTime.unit),
                                     ROW(ParamDstHighpassEnv, demodTime.highpass),
                                     ROW(ParamDstLowpassEnv, demodTime.lowpass),
                                     ROW(ParamDstNumSamples, demodTime.numSamples)};
         }},
        {"dc", DATA_TYPE_DC, nullptr,
         [](DataCellTypeParam& r) {
             // These first two rows are written out by hand because ROW reaches only into the
             // block: the flag belongs to the dialog, and the subtype is a member of the record
             // itself. The null is filled in by the test before it compares.
             return std::vector<Row>{Row{"ParamDstAllChannels", nullptr}, Row{"ParamDstManualEntry", &r.subtype},
                                     ROW(ParamDstChannel, dc.channel), ROW(ParamDstUnit, dc.unit),
                                     ROW(ParamDstStatAvg, dc.statAvg), ROW(ParamDstNumAvg, dc.numAvg)};
         }},
        {"center line", DATA_TYPE_CENTER_LINE, nullptr,
         [](DataCellTypeParam& r) {
             // Two channels share one unit row, and the list has no filters, since the only other
             // row is the number of averages.
             return std::vector<Row>{ROW(ParamDstChannel, centerLine.channel),
                                     ROW(ParamDstChannel, centerLine.channel2), ROW(ParamDstUnit, centerLine.unit),
                                     ROW(ParamDstNumAvg, centerLine.numAvg)};
         }},
        {"smax", DATA_TYPE_SMAX, nullptr,
         [](DataCellTypeParam& r) {
             // The list is that of the orbit with one more row, ParamDstStatAvg, placed just
             // before the number of averages.
             return std::vector<Row>{ROW(ParamDstChannel, smax.channel), ROW(ParamDstChannel, smax.channel2),
                                     ROW(ParamDstUnit, smax.unit), ROW(ParamDstHighpass, smax.highpass),
                                     ROW(ParamDstLowpass, smax.lowpass), ROW(ParamDstFs, smax.fs),
                                     ROW(ParamDstTrigControl, smax.trigControl),
                                     ROW(ParamDstNumSamples, smax.numSamples), ROW(ParamDstStatAvg, smax.statAvg),
                                     ROW(ParamDstNumAvg, smax.numAvg)};
         }},
        {"complex smax", DATA_TYPE_COMPLEX_SMAX, nullptr,
         [](DataCellTypeParam& r) {
             // This kind uses the same block as the plain smax. The only difference is the
             // averaging row: its class is ParamDstSpecAvg, but it still edits the field named
             // statAvg, so name and field must not be lined up here.
             return std::vector<Row>{ROW(ParamDstChannel, smax.channel), ROW(ParamDstChannel, smax.channel2),
                                     ROW(ParamDstUnit, smax.unit), ROW(ParamDstHighpass, smax.highpass),
                                     ROW(ParamDstLowpass, smax.lowpass), ROW(ParamDstFs, smax.fs),
                                     ROW(ParamDstTrigControl, smax.trigControl),
                                     ROW(ParamDstNumSamples, smax.numSamples), ROW(ParamDstSpecAvg, smax.statAvg),
                                     ROW(ParamDstNumAvg, smax.numAvg)};
         }},
        {"binary input", DATA_TYPE_BINARY_INPUT, nullptr,
         [](DataCellTypeParam& r) {
             // Just the channel choice is left: a binary input has neither a unit nor an averaging
             // row. As with the speed kind, the first field is a placeholder for the dialog's
             // flag.
             return std::vector<Row>{ROW(ParamDstAllChannels, binaryInput.channel),
                                     ROW(ParamDstChannel, binaryInput.channel)};
         }},
        {"octave spectrum", DATA_TYPE_OCTAVE_SPECTRUM, nullptr,
         [](DataCellTypeParam& r) {
             // The weighting row is present with the default range setting; the next case removes
             // it.
             return std::vector<Row>{ROW(ParamDstChannel, octaveSpectrum.channel),
                                     ROW(ParamDstUnit, octaveSpectrum.unit),
                                     ROW(ParamDstOctResolution, octaveSpectrum.octResolution),
                                     ROW(ParamDstOctRange, octaveSpectrum.octRange),
                                     ROW(ParamDstOctWeighting, octaveSpectrum.octWeighting),
                                     ROW(ParamDstSpecAvg, octaveSpectrum.specAvg),
                                     ROW(ParamDstNumAvg, octaveSpectrum.numAvg)};
         }},
        {"octave spectrum with range", DATA_TYPE_OCTAVE_SPECTRUM,
         [](DataCellTypeParam& r) { r.block.octaveSpectrum.octRange = 2; },
         [](DataCellTypeParam& r) {
             // An octRange of 2 takes away the weighting row and nothing else, so six of the seven
             // rows remain. The row for the range itself has to stay, or the setting could not be
             // changed back.
             return std::vector<Row>{ROW(ParamDstChannel, octaveSpectrum.channel),
                                     ROW(ParamDstUnit, octaveSpectrum.unit),
                                     ROW(ParamDstOctResolution, octaveSpectrum.octResolution),
                                     ROW(ParamDstOctRange, octaveSpectrum.octRange),
                                     ROW(ParamDstSpecAvg, octaveSpectrum.specAvg),
                                     ROW(ParamDstNumAvg, octaveSpectrum.numAvg)};
         }},
        {"sound level", DATA_TYPE_SOUND_LEVEL, nullptr,
         [](DataCellTypeParam& r) {
             // The weighting row is the one known from the octave spectrum, but there is no
             // resolution or range to choose.
             return std::vector<Row>{ROW(ParamDstChannel, soundLevel.channel), ROW(ParamDstUnit, soundLevel.unit),
                                     ROW(ParamDstOctWeighting, soundLevel.octWeighting),
                                     ROW(ParamDstSpecAvg, soundLevel.specAvg), ROW(ParamDstNumAvg, soundLevel.numAvg)};
         }},
        {"equivalent sound level", DATA_TYPE_EQ_SOUND_LEVEL, nullptr,
         [](DataCellTypeParam& r) {
             // Differs from the sound level by a time row, which stands between the unit and the
             // weighting.
             return std::vector<Row>{ROW(ParamDstChannel, eqSoundLevel.channel), ROW(ParamDstUnit, eqSoundLevel.unit),
                                     ROW(ParamDstTime, eqSoundLevel.time),
                                     ROW(ParamDstOctWeighting, eqSoundLevel.octWeighting),
                                     ROW(ParamDstSpecAvg, eqSoundLevel.specAvg),
                                     ROW(ParamDstNumAvg, eqSoundLevel.numAvg)};
         }},
        {"cepstrum", DATA_TYPE_CEPSTRUM, nullptr,
         [](DataCellTypeParam& r) {
             // Uses the plain range row, although it also has a highpass, so the
             // ParamDstRangeTolerateUser variant of the spectrum must not be expected here.
             return std::vector<Row>{ROW(ParamDstChannel, cepstrum.channel), WINDOW(cepstrum.window),
                                     ROW(ParamDstUnit, cepstrum.unit), ROW(ParamDstHighpass, cepstrum.highpass),
                                     ROW(ParamDstRange, cepstrum.range), ROW(ParamDstLines, cepstrum.lines),
                                     ROW(ParamDstNumAvg, cepstrum.numAvg), ROW(ParamDstOverlap, cepstrum.overlap)};
         }},
        {"verdix", DATA_TYPE_VERDIX, nullptr,
         [](DataCellTypeParam& r) {
             // The list has no unit and no averaging rows; two start frequencies are each followed
             // by a limits multiplier. The velocity pair comes before the acceleration pair.
             return std::vector<Row>{ROW(ParamDstChannel, verdix.channel), ROW(ParamDstVelFmin, verdix.velFmin),
                                     ROW(ParamDstVelLimitsMultiplier, verdix.velLimitsMultiplier),
                                     ROW(ParamDstAccFmin, verdix.accFmin),
                                     ROW(ParamDstAccLimitsMultiplier, verdix.accLimitsMultiplier)};
         }},
        {"phase shift", DATA_TYPE_PHASE_SHIFT, nullptr,
         [](DataCellTypeParam& r) {
             // Compared with the amp+phase kind there is a second channel, but no unit and no
             // ParamDstSpecAvg row. The order row is listed because the frequency still has its
             // default value.
             return std::vector<Row>{ROW(ParamDstChannel, phaseShift.channel),
                                     ROW(ParamDstChannel, phaseShift.channel2),
                                     ROW(ParamDstSampling, phaseShift.sampling), ROW(ParamDstNumAvg, phaseShift.numAvg),
                                     ROW(ParamDstFrequency, phaseShift.frequency), ROW(ParamDstOrder, phaseShift.order),
                                     ROW(ParamDstResolutionAps, phaseShift.resolution)};
         }},
        {"filtered orbit", DATA_TYPE_FILTERED_ORBIT, nullptr,
         [](DataCellTypeParam& r) {
             // Two channels and one unit as in the plain orbit, but the filter and trigger rows
             // give way to the orders row.
             return std::vector<Row>{ROW(ParamDstChannel, filteredOrbit.channel),
                                     ROW(ParamDstChannel, filteredOrbit.channel2),
                                     ROW(ParamDstUnit, filteredOrbit.unit), ROW(ParamDstOrders, filteredOrbit.orders),
                                     ROW(ParamDstSpecAvg, filteredOrbit.specAvg),
                                     ROW(ParamDstNumAvg, filteredOrbit.numAvg)};
         }},
        {"order spectrum", DATA_TYPE_ORDER_SPECTRUM, nullptr,
         [](DataCellTypeParam& r) {
             // The lowpass and lines rows have their own order spectrum classes, so the shared
             // ParamDstLowpass and ParamDstLines would not match here.
             return std::vector<Row>{ROW(ParamDstChannel, orderSpectrum.channel), WINDOW(orderSpectrum.window),
                                     ROW(ParamDstUnit, orderSpectrum.unit),
                                     ROW(ParamDstLowpassOrdSpec, orderSpectrum.lowpass),
                                     ROW(ParamDstLinesOrdSpec, orderSpectrum.lines),
                                     ROW(ParamDstNumOrders, orderSpectrum.numOrders),
                                     ROW(ParamDstSpecAvg, orderSpectrum.specAvg),
                                     ROW(ParamDstNumAvg, orderSpectrum.numAvg),
                                     ROW(ParamDstFullSpectrum, orderSpectrum.fullSpectrum)};
         }},
        {"order spectrum full", DATA_TYPE_ORDER_SPECTRUM,
         [](DataCellTypeParam& r) { r.block.orderSpectrum.fullSpectrum = true; },
         [](DataCellTypeParam& r) {
             // The full spectrum adds a second channel but no second window row. The normal
             // spectrum adds both, so the two kinds cannot share one expected list.
             return std::vector<Row>{ROW(ParamDstChannel, orderSpectrum.channel), WINDOW(orderSpectrum.window),
                                     ROW(ParamDstChannel, orderSpectrum.channel2), ROW(ParamDstUnit, orderSpectrum.unit),
                                     ROW(ParamDstLowpassOrdSpec, orderSpectrum.lowpass),
                                     ROW(ParamDstLinesOrdSpec, orderSpectrum.lines),
                                     ROW(ParamDstNumOrders, orderSpectrum.numOrders),
                                     ROW(ParamDstSpecAvg, orderSpectrum.specAvg),
                                     ROW(ParamDstNumAvg, orderSpectrum.numAvg),
                                     ROW(ParamDstFullSpectrum, orderSpectrum.fullSpectrum)};
         }},
        {"tolvek g-demod time", DATA_TYPE_TOLVEK_DEMOD_TIME, nullptr,
         [](DataCellTypeParam& r) {
             // Mixes two families: the highpass row is the Env variant of the demodulation kinds,
             // and the sampling frequency row is the tolvek one.
             return std::vector<Row>{ROW(ParamDstChannel, tolvekDemodTime.channel),
                                     ROW(ParamDstUnit, tolvekDemodTime.unit),
                                     ROW(ParamDstHighpassEnv, tolvekDemodTime.highpass),
                                     ROW(ParamDstFsTolvek, tolvekDemodTime.fs),
                                     ROW(ParamDstNumSamples, tolvekDemodTime.numSamples)};
         }},
        {"tolvek spectrum", DATA_TYPE_TOLVEK_SPEC, nullptr,
         [](DataCellTypeParam& r) {
             // The sampling frequency takes the place that the range has in the normal spectrum,
             // and there are no switches for zoom or full spectrum.
             return std::vector<Row>{ROW(ParamDstChannel, tolvekSpec.channel), WINDOW(tolvekSpec.window),
                                     ROW(ParamDstUnit, tolvekSpec.unit),
                                     ROW(ParamDstHighpassTolvek, tolvekSpec.highpass),
                                     ROW(ParamDstFsTolvek, tolvekSpec.fs), ROW(ParamDstLines, tolvekSpec.lines),
                                     ROW(ParamDstSpecAvg, tolvekSpec.specAvg), ROW(ParamDstNumAvg, tolvekSpec.numAvg),
                                     ROW(ParamDstOverlap, tolvekSpec.overlap)};
         }},
        {"tolvek g-demod spectrum", DATA_TYPE_TOLVEK_DEMOD_SPEC, nullptr,
         [](DataCellTypeParam& r) {
             // The same order as the tolvek spectrum; only the block and the class of the highpass
             // row differ.
             return std::vector<Row>{ROW(ParamDstChannel, tolvekDemodSpec.channel), WINDOW(tolvekDemodSpec.window),
                                     ROW(ParamDstUnit, tolvekDemodSpec.unit),
                                     ROW(ParamDstHighpassEnv, tolvekDemodSpec.highpass),
                                     ROW(ParamDstFsTolvek, tolvekDemodSpec.fs),
                                     ROW(ParamDstLines, tolvekDemodSpec.lines),
                                     ROW(ParamDstSpecAvg, tolvekDemodSpec.specAvg),
                                     ROW(ParamDstNumAvg, tolvekDemodSpec.numAvg),
                                     ROW(ParamDstOverlap, tolvekDemodSpec.overlap)};
         }},
        {"tolvek overall", DATA_TYPE_TOLVEK_WIDEBAND, nullptr,
         [](DataCellTypeParam& r) {
             // Like the overall kind without lowpass and trigger rows, and with the tolvek classes
             // for the highpass and the sampling frequency.
             return std::vector<Row>{ROW(ParamDstChannel, tolvekWideband.channel),
                                     ROW(ParamDstUnit, tolvekWideband.unit),
                                     ROW(ParamDstDetectType, tolvekWideband.detectType),
                                     ROW(ParamDstHighpassTolvek, tolvekWideband.highpass),
                                     ROW(ParamDstFsTolvek, tolvekWideband.fs),
                                     ROW(ParamDstNumSamples, tolvekWideband.numSamples),
                                     ROW(ParamDstStatAvg, tolvekWideband.statAvg),
                                     ROW(ParamDstNumAvg, tolvekWideband.numAvg)};
         }},
        {"tolvek g-demod overall", DATA_TYPE_TOLVEK_DEMOD_WIDEBAND, nullptr,
         [](DataCellTypeParam& r) {
             // Row for row the tolvek overall list, apart from the highpass class, which is the
             // Env variant here.
             return std::vector<Row>{ROW(ParamDstChannel, tolvekDemodWideband.channel),
                                     ROW(ParamDstUnit, tolvekDemodWideband.unit),
                                     ROW(ParamDstDetectType, tolvekDemodWideband.detectType),
                                     ROW(ParamDstHighpassEnv, tolvekDemodWideband.highpass),
                                     ROW(ParamDstFsTolvek, tolvekDemodWideband.fs),
                                     ROW(ParamDstNumSamples, tolvekDemodWideband.numSamples),
                                     ROW(ParamDstStatAvg, tolvekDemodWideband.statAvg),
                                     ROW(ParamDstNumAvg, tolvekDemodWideband.numAvg)};
         }},
        // The velocity spectrum's unit is no row.
        {"tarvel point", DATA_TYPE_TARVEL_POINT, nullptr,
         [](DataCellTypeParam& r) {
             // Warning, danger and ref100 occur twice, once for the machine and once for the
             // bearing. Their class names are equal, so only the offsets show that each group
             // writes to its own severity block. With the default diagnosis the threshold row
             // edits velTh.
             return std::vector<Row>{ROW(ParamDstMachineId, tarvelPoint.machineId),
                                     ROW(ParamDstMachinePartId, tarvelPoint.machinePartId),
                                     ROW(ParamDstChannel, tarvelPoint.channel),
                                     ROW(ParamDstPointDirection, tarvelPoint.direction),
                                     ROW(ParamDstHighpass, tarvelPoint.velSpec.highpass),
                                     ROW(ParamDstRangeTolerateUser, tarvelPoint.velSpec.range),
                                     ROW(ParamDstWarning, tarvelPoint.machineSeverity.warning),
                                     ROW(ParamDstDanger, tarvelPoint.machineSeverity.danger),
                                     ROW(ParamDstRef100, tarvelPoint.machineSeverity.ref100),
                                     ROW(ParamDstSeverityType, tarvelPoint.bearingSeverity.severityType),
                                     ROW(ParamDstWarning, tarvelPoint.bearingSeverity.warning),
                                     ROW(ParamDstDanger, tarvelPoint.bearingSeverity.danger),
                                     ROW(ParamDstRef100, tarvelPoint.bearingSeverity.ref100),
                                     ROW(ParamDstTreshold, tarvelPoint.velTh)};
         }},
        {"tarvel point by speed, acceleration diagnosis", DATA_TYPE_TARVEL_POINT,
         [](DataCellTypeParam& r) {
             // Two settings are changed together. The list shrinks from 14 rows to 12, because one
             // multiplier row replaces the bearing's warning, danger and ref100, and the threshold
             // row now edits accTh instead of velTh. The machine's own three limits are not
             // affected.
             r.block.tarvelPoint.bearingSeverity.severityType = SEVERITY_BY_SPEED;
             r.block.tarvelPoint.diagnosticType = 1;
         },
         [](DataCellTypeParam& r) {
             return std::vector<Row>{ROW(ParamDstMachineId, tarvelPoint.machineId),
                                     ROW(ParamDstMachinePartId, tarvelPoint.machinePartId),
                                     ROW(ParamDstChannel, tarvelPoint.channel),
                                     ROW(ParamDstPointDirection, tarvelPoint.direction),
                                     ROW(ParamDstHighpass, tarvelPoint.velSpec.highpass),
                                     ROW(ParamDstRangeTolerateUser, tarvelPoint.velSpec.range),
                                     ROW(ParamDstWarning, tarvelPoint.machineSeverity.warning),
                                     ROW(ParamDstDanger, tarvelPoint.machineSeverity.danger),
                                     ROW(ParamDstRef100, tarvelPoint.machineSeverity.ref100),
                                     ROW(ParamDstSeverityType, tarvelPoint.bearingSeverity.severityType),
                                     ROW(ParamDstMultiplier64, tarvelPoint.bearingSeverity.multiplier),
                                     ROW(ParamDstTreshold, tarvelPoint.accTh)};
         }},
        {"vfd bearing", DATA_TYPE_VFD_BEARING, nullptr,
         [](DataCellTypeParam& r) {
             // The two filters use the vfd bearing classes, and the lowpass has a field of its own
             // here, while the vfd bearing spectrum puts it into the range field.
             return std::vector<Row>{ROW(ParamDstChannel, vfdBearing.channel), ROW(ParamDstUnit, vfdBearing.unit),
                                     ROW(ParamDstHighpassVfdBearing, vfdBearing.highpass),
                                     ROW(ParamDstLowpassVfdBearing, vfdBearing.lowpass),
                                     ROW(ParamDstStatAvg, vfdBearing.statAvg), ROW(ParamDstNumAvg, vfdBearing.numAvg)};
         }},
        // Kinds without settings of their own list only the shared rows.
        {"ir temperature", DATA_TYPE_IR_TEMPERATURE, nullptr, [](DataCellTypeParam&) { return std::vector<Row>{}; }},
        {"ultrasound", DATA_TYPE_ULTRASOUND, nullptr, [](DataCellTypeParam&) { return std::vector<Row>{}; }},
        {"image", DATA_TYPE_IMAGE, nullptr, [](DataCellTypeParam&) { return std::vector<Row>{}; }},
        {"mcsa", DATA_TYPE_MCSA, nullptr, [](DataCellTypeParam&) { return std::vector<Row>{}; }},
    };
    return cases;
}

#undef ROW
#undef WINDOW

}  // namespace

// For every kind: the rows in dialog order, each bound to the field of the kind's block. The
// all-channels row (where it applies) writes into the dialog's flag, not into the record.
TEST(MeasParamSetTest, EveryKindListsItsRowsInOrder)
{
    bool allChannels = false;
    for (const ParamSetKindCase& kindCase : ParamSetKindCases()) {
        SCOPED_TRACE(kindCase.label);
        // Each case starts from a fresh record, so a setting changed by one entry cannot leak into
        // the next.
        DataCellTypeParam record = ParamSetKind(kindCase.kind);
        // The change must come before the list is built, because the builder reads values such as
        // the zoom switch or a stored frequency to decide which rows exist.
        if (kindCase.prepare != nullptr) {
            kindCase.prepare(record);
        }
        auto conditions = Conditions();
        std::vector<Row> expected = kindCase.expected(record);
        // The all-channels rows of the table stand at the place the builder puts them; only some
        // cases give the flag, so the others expect none.
        const bool withAllChannels = !expected.empty() && expected.front().name == "ParamDstAllChannels";
        // After the kind row has been dropped, the all-channels row is the first one, so checking
        // the front is enough. The flag is handed over for these cases only; any other kind that
        // allows the row would otherwise get one its expected list does not mention.
        if (withAllChannels) {
            conditions->allChannels = &allChannels;
            // Replaces the placeholder of the table with the real destination. The local flag has
            // no address that the static table could know.
            expected.front().field = &allChannels;
        }
        // The lists are compared as one string, so a failure prints both in full and a missing,
        // extra, swapped or wrongly bound row can be seen at once.
        const std::vector<Row> actual = KindRows(record, conditions);
        EXPECT_EQ(Describe(actual, record), Describe(expected, record));
    }
}

// Follows the top of a spectrum's list through three builds with the same record. First the kind
// row leads, then fixing the kind removes it and the channel comes first, and finally a supplied
// flag puts the all-channels row before the channel.
TEST(MeasParamSetTest, KindRowEditsTheKindAndFixedKindHasNone)
{
    DataCellTypeParam record = ParamSetKind(DATA_TYPE_SPEC);
    auto conditions = Conditions();
    ParamVector list = record.CreateParams(conditions);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(ClassOf(*list.front()), "ParamDstDataType");
    // The row is bound to dataType in the record, outside the block, so it keeps its place
    // whatever kind the block holds.
    EXPECT_EQ(DestinationOf(*list.front()), static_cast<const void*>(&record.dataType));

    conditions->kindFixed = true;
    list = record.CreateParams(conditions);
    EXPECT_EQ(ClassOf(*list.front()), "ParamDstChannel");

    bool all = false;
    // The conditions keep the address of the flag, so the local variable has to live as long as
    // the rows that may write to it.
    conditions->allChannels = &all;
    list = record.CreateParams(conditions);
    EXPECT_EQ(ClassOf(*list.front()), "ParamDstAllChannels");
}

// A value entered by hand needs no measuring settings, so the list stops after the unit. The flag
// for all channels is supplied as well, to show that it adds no row in this case.
TEST(MeasParamSetTest, ManualEntryEndsAfterItsUnit)
{
    DataCellTypeParam record = ParamSetKind(DATA_TYPE_WIDEBAND);
    record.subtype = SUBTYPE_MANUAL_ENTRY;
    auto conditions = Conditions();
    bool all = false;
    conditions->allChannels = &all;
    const ParamVector list = record.CreateParams(conditions);
    EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"ParamDstDataType", "ParamDstManualEntry", "ParamDstUnit"}));
    // Positions 1 and 2 can be used because the check above has compared the whole list; the
    // switch writes to the record's subtype, while the unit still belongs to the wideband block.
    EXPECT_EQ(DestinationOf(*list[1]), static_cast<const void*>(&record.subtype));
    EXPECT_EQ(DestinationOf(*list[2]), static_cast<const void*>(&record.block.wideband.unit));
}

// Runs the whole table again with fixed channels. Kinds with two channels must lose both rows, and
// preparing the records as before includes the lists that gain a second channel through a setting.
TEST(MeasParamSetTest, FixedChannelsDropChannelRowsEverywhere)
{
    bool all = false;
    for (const ParamSetKindCase& kindCase : ParamSetKindCases()) {
        SCOPED_TRACE(kindCase.label);
        DataCellTypeParam record = ParamSetKind(kindCase.kind);
        if (kindCase.prepare != nullptr) {
            kindCase.prepare(record);
        }
        auto conditions = Conditions();
        // The flag is supplied at the same time, so that fixed channels are shown to suppress the
        // all-channels row even when the dialog could take its value.
        conditions->channelsFixed = true;
        conditions->allChannels = &all;
        for (const std::string& name : NamesOf(record.CreateParams(conditions))) {
            EXPECT_NE(name, "ParamDstChannel");
            EXPECT_NE(name, "ParamDstAllChannels");
        }
    }
    // The frf windows go with its channels.
    DataCellTypeParam frf = ParamSetKind(DATA_TYPE_FRESP);
    auto conditions = Conditions();
    conditions->channelsFixed = true;
    for (const std::string& name : NamesOf(frf.CreateParams(conditions))) {
        EXPECT_NE(name, "ParamDstWindow");
    }
}

// The row depends on the kind and, for speed, on the number of inputs. A speed record with two
// inputs gets it, but with a single input there is nothing to choose between and the row is left
// out. The mcsa kind gets none even with two inputs.
TEST(MeasParamSetTest, AllChannelsRowFollowsKind)
{
    struct Case {
        DataType kind;
        std::size_t speedInputs;
        bool expected;
    };
    const Case cases[] = {
        {DATA_TYPE_WIDEBAND, 1, true}, {DATA_TYPE_SPEED, 2, true}, {DATA_TYPE_SPEED, 1, false},
        {DATA_TYPE_MCSA, 2, false},    {DATA_TYPE_SPEC, 1, true},  {DATA_TYPE_ORDER_SPECTRUM, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        DataCellTypeParam record = ParamSetKind(c.kind);
        auto conditions = Conditions();
        // Only the speed cases depend on this size: the overall, spectrum and order spectrum cases
        // expect the row with a single speed input.
        conditions->speedInputs.resize(c.speedInputs);
        bool all = false;
        conditions->allChannels = &all;
        const auto names = NamesOf(record.CreateParams(conditions));
        // Counting checks two things at once: the row is there when expected, and it is not listed
        // twice.
        EXPECT_EQ(std::count(names.begin(), names.end(), "ParamDstAllChannels"), c.expected ? 1 : 0);
    }
}

// A density record: its own rows, then the kind row of the base kind (list 5, present even with
// a fixed kind) and the base kind's rows; the all-channels row comes once from each build.
TEST(MeasParamSetTest, DensityAndMinMaxAppendTheBaseKindsList)
{
    // The base kind is assigned directly, so the defaults are loaded again afterwards to fill the
    // settings for the new base. The same three steps are used for the min/max record further
    // down.
    DataCellTypeParam density = ParamSetKind(DATA_TYPE_DENSITY);
    density.baseDataType = DATA_TYPE_WIDEBAND;
    density.LoadKindDefaults();
    auto conditions = Conditions();
    conditions->kindFixed = true;
    bool all = false;
    conditions->allChannels = &all;
    ParamVector list = density.CreateParams(conditions);
    std::vector<std::string> names = NamesOf(list);
    const std::vector<std::string> head{"ParamDstAllChannels", "ParamDstDurationSeconds", "ParamDstDensityInterval",
                                        "ParamDstBandsPerInterval", "ParamDstDataType", "ParamDstAllChannels",
                                        "ParamDstChannel", "ParamDstUnit", "ParamDstDetectType"};
    // The size is checked first because the next line copies a range of that length from the
    // front; a shorter list would be read past its end.
    ASSERT_GE(names.size(), head.size());
    // Only the first nine rows are compared. The all-channels row is at index 0 for the density
    // record and again at index 5 for the base kind, with the base kind row between them at index
    // 4.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + head.size()), head);
    auto* kind = dynamic_cast<ParamDstDataType*>(list[4].get());
    ASSERT_NE(kind, nullptr);
    // The number tells the two derived kinds apart: the inner kind row has context 5 under a
    // density record and 6 under a min/max record.
    EXPECT_EQ(kind->GetContext(), 5);
    EXPECT_EQ(DestinationOf(*kind), static_cast<const void*>(&density.baseDataType));

    DataCellTypeParam minMax = ParamSetKind(DATA_TYPE_MIN_MAX);
    minMax.baseDataType = DATA_TYPE_SPEC;
    minMax.LoadKindDefaults();
    // Without the flag both all-channels rows go. The duration then comes first and the base kind
    // row follows directly at index 1, because this kind has no density interval or bands rows.
    conditions->allChannels = nullptr;
    list = minMax.CreateParams(conditions);
    names = NamesOf(list);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "ParamDstDurationSeconds");
    EXPECT_EQ(names[1], "ParamDstDataType");
    EXPECT_EQ(dynamic_cast<ParamDstDataType*>(list[1].get())->GetContext(), 6);
    // The last row is the last one of the spectrum list, which shows that the base kind's rows are
    // appended through to their end.
    EXPECT_EQ(names.back(), "ParamDstFullSpectrum");
}

// A damaged record whose base kind is itself derived builds no rows for it instead of recursing.
TEST(MeasParamSetTest, DerivedBaseKindBuildsNoInnerRows)
{
    DataCellTypeParam record = ParamSetKind(DATA_TYPE_DENSITY);
    // The field is written directly, without loading defaults again, to get a record whose base
    // kind is the density kind itself.
    record.baseDataType = DATA_TYPE_DENSITY;
    auto conditions = Conditions();
    conditions->kindFixed = true;
    // The list ends with the base kind row. That row has to remain, because it is how a user can
    // choose a usable base kind again.
    const auto names = NamesOf(record.CreateParams(conditions));
    EXPECT_EQ(names, (std::vector<std::string>{"ParamDstDurationSeconds", "ParamDstDensityInterval",
                                               "ParamDstBandsPerInterval", "ParamDstDataType"}));
}

// Units offered follow the sensors of the channels the kind uses.
TEST(MeasParamSetTest, UnitChoicesCarryTheUsedSensorsUnits)
{
    ParamsConditions c;
    // Three sensors exist but only the first two get a unit, and each call must return the units
    // of just the channels it is asked for.
    c.sensors.resize(3);
    c.sensors[0].unit = UNIT_G;
    c.sensors[1].unit = Unit(UNIT_ID_METER_PER_SECOND, PREFIX_MILLI);
    c.unitSystem = 1;

    const auto pair = c.GetUnitChoicePair(0, 1, true, false);
    // The size must be known to be two before the entries are read. They come in the order of the
    // channels passed in, first channel 0, then channel 1.
    ASSERT_EQ(pair.sensorUnits.size(), 2u);
    EXPECT_EQ(pair.sensorUnits[0], c.sensors[0].GetUnit());
    EXPECT_EQ(pair.sensorUnits[1], c.sensors[1].GetUnit());
    EXPECT_EQ(pair.defaultUnit, UNIT_MIL);

    // The default depends on the call as well as on the unit system: with system 1 and the same
    // flags, the pair above defaults to mil and a single channel to ips.
    const auto single = c.GetUnitChoice(0, true, false);
    EXPECT_EQ(single.sensorUnits.size(), 1u);
    EXPECT_EQ(single.defaultUnit, UNIT_IPS);
    // Switching to system 0 turns the single-channel default from ips into mm/s. With the first
    // flag false there is no default unit at all, whatever the sensor's unit is.
    c.unitSystem = 0;
    EXPECT_EQ(c.GetUnitChoice(0, true, false).defaultUnit, UNIT_MM_S);
    EXPECT_EQ(c.GetUnitChoice(0, false, false).defaultUnit, UNIT_NONE);

    // A channel past the sensor list adds no unit and leaves volts allowed.
    const auto beyond = c.GetUnitChoice(7, false, false);
    // Channel 7 lies beyond the three sensors, so the lookup has to stop at the list size instead
    // of reading past it.
    EXPECT_TRUE(beyond.sensorUnits.empty());
    EXPECT_TRUE(beyond.voltsAllowed);

    // Sound has its own mode and defaults to pascal; volts are excluded here, in contrast to the
    // channel without a sensor. The envelope choice for the same channel defaults to g.
    const auto sound = c.GetSoundUnitChoice(0);
    EXPECT_EQ(sound.mode, 4);
    EXPECT_FALSE(sound.voltsAllowed);
    EXPECT_EQ(sound.defaultUnit, UNIT_PA);
    EXPECT_EQ(c.GetEnvelopeUnitChoice(0).defaultUnit, UNIT_G);
}

// A centre-line record takes its units from the DC sensors of both channels.
TEST(MeasParamSetTest, CenterLineUnitDefaultsBySystem)
{
    // Both unit systems are tried with otherwise equal records, so the default can differ only
    // through the system: micrometres for 0 and mil for 1.
    for (const std::int32_t system : {0, 1}) {
        DataCellTypeParam record = ParamSetKind(DATA_TYPE_CENTER_LINE);
        // With no unit stored in the record, the default has to come from the conditions.
        record.block.centerLine.unit = UNIT_NONE;
        auto conditions = Conditions();
        conditions->unitSystem = system;
        const ParamVector list = record.CreateParams(conditions);
        std::shared_ptr<ParamDstUnit> unit;
        for (const auto& p : list) {
            // The unit row is searched by class and not by index, so the test does not depend on
            // how many rows stand before it.
            if (auto u = std::dynamic_pointer_cast<ParamDstUnit>(p)) {
                unit = u;
            }
        }
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->GetDefault(), system == 1 ? UNIT_MIL : UNIT_UM);
        // The two reference units stand for the two channels of the record, one sensor unit for
        // each.
        EXPECT_EQ(unit->GetReferenceUnits().size(), 2u);
    }
}

// An empty sensor list gives channel 0 only, not channel 255; a group byte of 0 does not divide.
TEST(MeasParamSetTest, EmptySensorListAndZeroGroupAreSafe)
{
    ParamsConditions c;
    // The highest channel is normally the list size less one. For an empty list that would be -1,
    // which becomes 255 in an unsigned byte, so the empty case has to give 0 instead.
    EXPECT_EQ(c.GetChannelInfo(0).highestChannel, 0);
    DataCellTypeParam record = ParamSetKind(DATA_TYPE_ORBIT);
    auto conditions = Conditions();
    // The group size is used when channels are matched to each other, and a zero must not end up
    // as a divisor there.
    conditions->acChannelGroup = 0;
    const ParamVector list = record.CreateParams(conditions);
    // Index 0 is the kind row, so the orbit's first channel is at index 1 and its second at index
    // 2.
    auto second = std::dynamic_pointer_cast<ParamDstChannel>(list[2]);
    ASSERT_NE(second, nullptr);
    second->Set(static_cast<unsigned char>(3));
    EXPECT_EQ(record.block.orbit.channel2, 3);
    auto first = std::dynamic_pointer_cast<ParamDstChannel>(list[1]);
    // The first channel is now set to the value the second one already holds. An orbit needs two
    // different inputs, so the row stores 3 in its own field and moves the second channel away
    // from it.
    first->Set(static_cast<unsigned char>(3));
    EXPECT_EQ(record.block.orbit.channel, 3);
    EXPECT_NE(record.block.orbit.channel2, 3);
}

// The kind row changes the record itself (with carried settings) and vetoes its own store; every
// row of the new kind then holds a valid value.
TEST(MeasParamSetTest, KindChangeRebuildsAndRepairs)
{
    DataCellTypeParam record = ParamSetKind(DATA_TYPE_SPEC);
    // Channel 2 is not the first channel, so finding it again after the change proves that it was
    // carried over and not just set to a default.
    record.block.spectrum.channel = 2;
    auto conditions = Conditions();
    ParamVector list = record.CreateParams(conditions);
    auto kind = std::dynamic_pointer_cast<ParamDstDataType>(list.front());
    ASSERT_NE(kind, nullptr);
    // Setting this row does more than store a number: the record is rebuilt for the new kind, and
    // the channel moves from the spectrum block to the time block.
    kind->Set(static_cast<ParamDataType>(DATA_TYPE_TIME));
    EXPECT_EQ(record.dataType, DATA_TYPE_TIME);
    EXPECT_EQ(record.block.time.channel, 2);
    // The list is built again because the old rows are bound to the fields of the spectrum block.
    // Each row then checks the value it finds in the record, so a carried setting that does not
    // fit the new kind would throw here.
    for (const auto& p : record.CreateParams(conditions)) {
        SCOPED_TRACE(ClassOf(*p));
        EXPECT_NO_THROW(p->ValidateCurrent());
    }
}

// Switching a dc record to manual entry and an overall record back to measuring.
TEST(MeasParamSetTest, ManualEntrySwitchChangesTheRows)
{
    DataCellTypeParam dc = ParamSetKind(DATA_TYPE_DC);
    auto conditions = Conditions();
    ParamVector list = dc.CreateParams(conditions);
    // No all-channels flag was supplied, so the manual-entry row follows directly after the kind
    // row at index 1.
    auto manual = std::dynamic_pointer_cast<ParamDstManualEntry>(list[1]);
    ASSERT_NE(manual, nullptr);
    manual->Set(SUBTYPE_MANUAL_ENTRY);
    EXPECT_EQ(dc.subtype, SUBTYPE_MANUAL_ENTRY);
    // The switch changes the record, but the existing list keeps its old rows. A new build is
    // needed to see the short form with kind, switch and unit.
    EXPECT_EQ(NamesOf(dc.CreateParams(conditions)),
              (std::vector<std::string>{"ParamDstDataType", "ParamDstManualEntry", "ParamDstUnit"}));

    DataCellTypeParam overall = ParamSetKind(DATA_TYPE_WIDEBAND);
    // Setting the subtype before the build is what brings the switch into the list of an overall
    // record; without it index 1 would hold the channel row.
    overall.subtype = SUBTYPE_MANUAL_ENTRY;
    list = overall.CreateParams(conditions);
    manual = std::dynamic_pointer_cast<ParamDstManualEntry>(list[1]);
    ASSERT_NE(manual, nullptr);
    // The value 0 means measuring again. The row stores it in the record, and the next build
    // returns to the normal list.
    manual->Set(0);
    EXPECT_EQ(overall.subtype, 0);
    // A measured overall value has no manual-entry row: only values entered by hand and dc do.
    const auto names = NamesOf(overall.CreateParams(conditions));
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[1], "ParamDstChannel");
}

// The links of the filter chain: the lowpass refuses a highpass at or above it.
TEST(MeasParamSetTest, FilterChainIsLinked)
{
    DataCellTypeParam record = ParamSetKind(DATA_TYPE_WIDEBAND);
    auto conditions = Conditions();
    const ParamVector list = record.CreateParams(conditions);
    std::shared_ptr<ParamDstHighpass> hp;
    for (const auto& p : list) {
        if (auto h = std::dynamic_pointer_cast<ParamDstHighpass>(p)) {
            hp = h;
        }
    }
    ASSERT_NE(hp, nullptr);
    // The limit is written straight into the record after the rows were built. The highpass row
    // has to see it through its link to the lowpass field, so the value 2000 is checked against
    // 1000 and not against the limit that applied during the build.
    record.block.wideband.lowpass = 1000.0f;
    EXPECT_ANY_THROW(hp->Set(2000.0f));
    // The highpass still has its starting value of 10, so the check happens before anything is
    // stored and a refused value leaves the record unchanged.
    EXPECT_EQ(record.block.wideband.highpass, 10.0f);
}

// Builds the rows twice, once through the record and once directly through the recorder block,
// with the dialog conditions converted to the recorder's own context. Both lists must hold the
// same classes in the same order.
TEST(MeasParamSetTest, RecordKindUsesTheRecorderRowsBuilder)
{
    DataCellTypeParam record = ParamSetKind(DATA_TYPE_RECORD);
    auto conditions = Conditions();
    // Fixing the kind removes the kind row, which the recorder's own list does not have; otherwise
    // the two lists would be shifted by one.
    conditions->kindFixed = true;
    // The record kind's rows are the recorder's own, bound to the record's block.
    const ParamVector rows = record.CreateParams(conditions);
    const ParamVector recorder = record.block.record.CreateParams(conditions->GetRecordParamsContext());
    // Equal sizes are required first, since the loop uses one index for both lists.
    ASSERT_EQ(rows.size(), recorder.size());
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(typeid(*rows[i]), typeid(*recorder[i])) << i;
    }
}

// Time's average count follows the trigger control (hidden while it is on); overall's does not.
TEST(MeasParamSetTest, AverageCountFollowsTriggerOnlyInTimeAndOrbit)
{
    struct Case {
        DataType kind;
        bool hiddenWhileTriggered;
    };
    // The wideband and smax cases are the counterexample: their lists also hold a trigger and an
    // average count, but those two are not linked.
    for (const Case& c : {Case{DATA_TYPE_TIME, true}, Case{DATA_TYPE_ORBIT, true}, Case{DATA_TYPE_WIDEBAND, false},
                          Case{DATA_TYPE_SMAX, false}}) {
        SCOPED_TRACE(c.kind);
        DataCellTypeParam record = ParamSetKind(c.kind);
        auto conditions = Conditions();
        const ParamVector list = record.CreateParams(conditions);
        std::shared_ptr<ParamDstTrigControl> trigger;
        std::shared_ptr<ParamDstNumAvg> numAvg;
        for (const auto& p : list) {
            // The two rows are found by class, because their positions differ between the four
            // kinds.
            if (auto t = std::dynamic_pointer_cast<ParamDstTrigControl>(p)) {
                trigger = t;
            }
            if (auto n = std::dynamic_pointer_cast<ParamDstNumAvg>(p)) {
                numAvg = n;
            }
        }
        ASSERT_NE(trigger, nullptr);
        ASSERT_NE(numAvg, nullptr);
        // The trigger is off in a new record, so the average count is visible at first in every
        // case, including the two that hide it later.
        EXPECT_TRUE(numAvg->IsShown());
        // The trigger is changed through its row and the list is not built again. The average
        // count must therefore work out its visibility when asked, from the current trigger value.
        trigger->Set(true);
        EXPECT_EQ(numAvg->IsShown(), !c.hiddenWhileTriggered);
    }
}

// Without a kind list the on/off options and fast sampling may not be switched on.
TEST(MeasParamSetTest, KindListGatesTheOptions)
{
    DataCellTypeParam record = ParamSetKind(DATA_TYPE_SPEC);
    auto conditions = Conditions();
    // The value 0 stands for having no kind list. The kind is fixed as well, so no kind row is
    // needed for the choice.
    conditions->kindListId = 0;
    conditions->kindFixed = true;
    for (const auto& p : record.CreateParams(conditions)) {
        // The rows for these options are still part of the list and only hidden, so the test asks
        // whether they are shown and does not count them.
        if (auto full = std::dynamic_pointer_cast<ParamDstFullSpectrum>(p)) {
            EXPECT_FALSE(full->IsShown());
        }
        if (auto zoom = std::dynamic_pointer_cast<ParamDstZoomSpectrum>(p)) {
            EXPECT_FALSE(zoom->IsShown());
        }
    }
    // The same conditions are used for two kinds with a sampling row. For the phase shift the
    // value 1 is refused without a kind list; for amp+phase, below, it is accepted, so the gate
    // depends on the kind.
    DataCellTypeParam phase = ParamSetKind(DATA_TYPE_PHASE_SHIFT);
    for (const auto& p : phase.CreateParams(conditions)) {
        if (auto sampling = std::dynamic_pointer_cast<ParamDstSampling>(p)) {
            EXPECT_ANY_THROW(sampling->Validate(1));
        }
    }
    DataCellTypeParam aps = ParamSetKind(DATA_TYPE_APS);
    for (const auto& p : aps.CreateParams(conditions)) {
        if (auto sampling = std::dynamic_pointer_cast<ParamDstSampling>(p)) {
            // Validate checks the value without the test storing it, so the record keeps its
            // sampling setting.
            EXPECT_NO_THROW(sampling->Validate(1));
        }
    }
}

// The result is true without an averaging description and for types 0, 1 and 2, and false for type
// 3. Testing both sides of the step from 2 to 3 pins down where the answer changes.
TEST(MeasParamSetTest, OverlapInfoFollowsTheAveragingDescription)
{
    DataCellTypeParam record = ParamSetKind(DATA_TYPE_SPEC);
    ParamsConditions c;
    EXPECT_TRUE(c.GetOverlapInfo(record));
    ParamsConditions::AveragingInfo averaging;
    // Only the address is handed over, so the object must outlive its use, and later changes to
    // its type are seen without assigning it again.
    c.averagingInfo = &averaging;
    for (const std::int32_t type : {0, 1, 2}) {
        averaging.averagingType = type;
        EXPECT_TRUE(c.GetOverlapInfo(record)) << type;
    }
    averaging.averagingType = 3;
    EXPECT_FALSE(c.GetOverlapInfo(record));
}

// Channel ranges of the channel families: AC and DC by their sensor lists, speed by its inputs,
// binary inputs fixed at eight.
TEST(MeasParamSetTest, ChannelFamiliesOfferTheirOwnInputs)
{
    struct Case {
        DataType kind;
        unsigned char highest;
    };
    auto conditions = Conditions();
    // The three lists get different sizes, 8, 3 and 2, so a kind that reads the wrong list is
    // found by its channel count. Channels start at 0, which makes the highest ones 7, 2 and 1.
    conditions->sensors.resize(8);
    conditions->dcSensors.resize(3);
    conditions->speedInputs.resize(2);
    conditions->kindFixed = true;
    for (const Case& c : {Case{DATA_TYPE_WIDEBAND, 7}, Case{DATA_TYPE_DC, 2}, Case{DATA_TYPE_SPEED, 1},
                          Case{DATA_TYPE_BINARY_INPUT, 7}}) {
        SCOPED_TRACE(c.kind);
        DataCellTypeParam record = ParamSetKind(c.kind);
        for (const auto& p : record.CreateParams(conditions)) {
            if (auto channel = std::dynamic_pointer_cast<ParamDstChannel>(p)) {
                // The valid values run from 0 to the highest channel, so there is one more of them
                // than the highest number: a dc record with highest channel 2 offers three.
                EXPECT_EQ(channel->GetValidValues().size(), static_cast<std::size_t>(c.highest) + 1);
            }
        }
    }
}

// The kind row of a density record's inner list changes the base kind only.
TEST(MeasParamSetTest, BaseKindChangeKeepsTheDerivedKind)
{
    DataCellTypeParam density = ParamSetKind(DATA_TYPE_DENSITY);
    density.baseDataType = DATA_TYPE_WIDEBAND;
    density.LoadKindDefaults();
    auto conditions = Conditions();
    // With the kind fixed, the outer kind row is missing and the search below can only find the
    // row for the base kind.
    conditions->kindFixed = true;
    const ParamVector list = density.CreateParams(conditions);
    std::shared_ptr<ParamDstDataType> baseKind;
    for (const auto& p : list) {
        if (auto k = std::dynamic_pointer_cast<ParamDstDataType>(p)) {
            baseKind = k;
        }
    }
    ASSERT_NE(baseKind, nullptr);
    const auto& allowed = baseKind->GetAllowedValues();
    ParamDataType other = DATA_TYPE_UNDEF;
    // Takes the first allowed kind that differs from the present one, so the test does not depend
    // on what the list contains beyond that. If there is no other kind, the check after the loop
    // stops the test.
    for (const ParamDataType k : allowed) {
        if (k != DATA_TYPE_WIDEBAND) {
            other = k;
            break;
        }
    }
    ASSERT_NE(other, DATA_TYPE_UNDEF);
    baseKind->Set(other);
    // The row is of the same class as the one that changes a record's main kind, so it has to know
    // which of the two fields it serves. Here the outer kind must stay density while the base kind
    // takes the new value.
    EXPECT_EQ(density.dataType, DATA_TYPE_DENSITY);
    EXPECT_EQ(density.baseDataType, other);
}

// The rows outlive the conditions they were built from: unit texts do not point into them.
TEST(MeasParamSetTest, RowsDoNotReferToDroppedConditions)
{
    DataCellTypeParam record = ParamSetKind(DATA_TYPE_WIDEBAND);
    ParamVector list;
    {
        auto conditions = Conditions();
        conditions->kindFixed = true;
        // The text is held by the conditions, which this block gives up at its end. The rows
        // therefore need their own copy or a share in the owner.
        conditions->frequencyUnit = {60.0, L"CPM"};
        list = record.CreateParams(conditions);
    }
    for (const auto& p : list) {
        if (auto hp = std::dynamic_pointer_cast<ParamDstHighpass>(p)) {
            // Read after the block has ended, so a row that had kept a bare pointer to the text
            // would now be reading released memory.
            EXPECT_EQ(hp->GetUnitText(), L"CPM");
        }
    }
}

// The record kind lists the recorder rows of its own block, built from the dialog conditions.
TEST(MeasParamSetTest, RecordKindListsTheRecorderRowsOfItsBlock)
{
    DataCellTypeParam record = ParamSetKind(DATA_TYPE_RECORD);
    auto conditions = Conditions();
    conditions->kindFixed = true;
    // The conditions have four AC and four DC sensors, so the count is 1 + 1 + 4 + 4 + 1 + 1 + 1 +
    // 1 = 14. Changing the sensor lists in Conditions changes this number.
    const ParamVector list = record.CreateParams(conditions);
    // Sampling rate, group, four AC, four DC, one speed input, length, start of recording, pretrigger.
    ASSERT_EQ(list.size(), 14u);
    // The first row edits the sampling rate inside the signal source, which also shows that no
    // kind row comes before it.
    EXPECT_EQ(DestinationOf(*list.front()), static_cast<const void*>(&record.block.record.signalSource.sampleRate));
    for (const auto& p : list) {
        const auto* field = static_cast<const char*>(DestinationOf(*p));
        // Each row must have a field of one of the types DestinationOf knows; a null here would
        // make the range checks below meaningless.
        ASSERT_NE(field, nullptr);
        // The address has to lie from the start of the record block up to, but not including, its
        // end. A row bound to a temporary copy of the block or to another part of the record would
        // fall outside.
        EXPECT_GE(field, reinterpret_cast<const char*>(&record.block.record));
        EXPECT_LT(field, reinterpret_cast<const char*>(&record.block.record) + sizeof(RecordKindParam));
    }
}
