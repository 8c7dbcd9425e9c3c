/*
 * Maps the number of a measurement kind to a long and a short display name. Two parallel tables
 * hold pointers to text objects, with the kind number as index, and the two lookup functions check
 * the range before they read them. Some texts come from the shared dictionary and others are
 * defined here. Since the tables store pointers, the text is fetched at each lookup and not when
 * the tables are built. Both tables must stay in the numeric order of the kinds.
 */
#include "settings/DataType.hpp"

#include "params/ParamTextDictionary.hpp"

namespace k6120 {

namespace {

using namespace paramTexts;

// Long names without a key of their own: plain texts that no language file replaces.
constinit ParamText irTemperatureName(L"ir temperature");
// Used for kind 48 in the long table. constinit guarantees initialization at compile time, so the
// text is ready before any dynamic initializer runs.
constinit ParamText tolvekSpectrumName(L"TOLVEK spectrum");
constinit ParamText tolvekOverallName(L"TOLVEK overall");
// Kind 51; its neighbour without g-demod is kind 50.
constinit ParamText tolvekDemodOverallName(L"TOLVEK g-demod overall");
constinit ParamText vfdBearingSpectrumName(L"vfd bearing spectrum");

// Short names: fixed texts (some end in a blank on purpose).
constinit ParamText shortEmpty(L"");
constinit ParamText shortTime(L"time");
constinit ParamText shortOrbit(L"orbit");
constinit ParamText shortSpec(L"spec");
constinit ParamText shortSpeed(L"speed");
constinit ParamText shortTolvekTime(L"tolvek time");
constinit ParamText shortOrders(L"orders");
constinit ParamText shortAps(L"amp+phase");
constinit ParamText shortFrf(L"frf");
// The trailing blank belongs to the text: the short name of kind 12 is 8 characters long, and
// trimming it here changes what GetDataTypeShortName returns.
constinit ParamText shortDemod(L"g-demod ");
constinit ParamText shortDemodSpec(L"g-demod spec");
constinit ParamText shortDemodTime(L"g-demod time");
constinit ParamText shortDc(L"dc");
constinit ParamText shortCenterLine(L"center line");
constinit ParamText shortSmax(L"smax");
constinit ParamText shortBin(L"bin");
constinit ParamText shortOctSpec(L"oct spec");
constinit ParamText shortSoundLevel(L"sound level");
constinit ParamText shortEqSoundLevel(L"eq sound level");
constinit ParamText shortCeps(L"ceps");
constinit ParamText shortVerdix(L"verdix");
constinit ParamText shortPhaseShift(L"phase shift");
constinit ParamText shortRecord(L"record");
// Same wording as the long name but a separate object, so editing one leaves the other unchanged.
constinit ParamText shortIrTemperature(L"ir temperature");
constinit ParamText shortUltrasound(L"ultrasound");
constinit ParamText shortForbit(L"forbit");
constinit ParamText shortOrdSpec(L"ord spec");
constinit ParamText shortIrCamera(L"ir camera");
constinit ParamText shortImage(L"image");
constinit ParamText shortMcsa(L"mcsa");
constinit ParamText shortComplexSmax(L"complex smax");
constinit ParamText shortDensity(L"density");
// Contains a slash, so it cannot serve unchanged as a file name.
constinit ParamText shortMinMax(L"min/max");
constinit ParamText shortTolvekDemodTime(L"tolvek g-demod time");
constinit ParamText shortTolvekSpec(L"tolvek spec");
constinit ParamText shortTolvekDemodSpec(L"tolvek g-demod spec");
// Kind 50, again with its closing blank; kind 51 below follows the same form.
constinit ParamText shortTolvek(L"tolvek ");
constinit ParamText shortTolvekDemod(L"tolvek g-demod ");
constinit ParamText shortTarvelPoint(L"Tarvel point");
constinit ParamText shortVfdBearing(L"vfd bearing");
constinit ParamText shortVfdBearingSpec(L"vfd bearing spec");

}  // namespace

// clang-format off
const std::array<const ParamText*, DATA_TYPE_COUNT> DataTypeNames{
    &MeasDlg_undef, &MeasDlg_DataTypeWideband, &MeasDlg_DataTypeTime, &MeasDlg_DataTypeOrbit,
    &MeasDlg_DataTypeSpec, &MeasDlg_undef, &MeasDlg_DataTypeSpeed, &MeasDlg_DataTypeTolvekTime,
    &MeasDlg_undef, &MeasDlg_DataTypeOrders, &MeasDlg_DataTypeAps, &MeasDlg_DataTypeFresp,
    &MeasDlg_DataTypeDemodWideband, &MeasDlg_DataTypeDemodSpec, &MeasDlg_DataTypeDemodTime, &MeasDlg_DataTypeDc,
    &MeasDlg_DataTypeCenterLine, &MeasDlg_DataTypeSmax, &MeasDlg_DataTypeBinaryInput,
    &MeasDlg_DataTypeOctaveSpectrum, &MeasDlg_DataTypeSoundLevel, &MeasDlg_DataTypeEqSoundLevel,
    &MeasDlg_DataTypeCepstrum, &MeasDlg_DataTypeVerdix, &MeasDlg_DataTypePhaseShift, &MeasDlg_DataTypeRecord,
    &irTemperatureName, &MeasDlg_DataTypeUltrasound, &MeasDlg_DataTypeFilteredOrbit,
    &MeasDlg_DataTypeOrderSpectrum, &MeasDlg_DataTypeIRCamera, &MeasDlg_DataTypeImage, &MeasDlg_DataTypeMcsa,
    &MeasDlg_DataTypeComplexSmax, &MeasDlg_DataTypeDensity, &MeasDlg_DataTypeMinMax,
    &MeasDlg_undef, &MeasDlg_undef, &MeasDlg_undef, &MeasDlg_undef, &MeasDlg_undef, &MeasDlg_undef,  // 36-41
    &MeasDlg_undef, &MeasDlg_undef, &MeasDlg_undef, &MeasDlg_undef, &MeasDlg_undef,                  // 42-46
    &MeasDlg_DataTypeTolvekDemodTime, &tolvekSpectrumName, &MeasDlg_DataTypeTolvekDemodSpec,
    &tolvekOverallName, &tolvekDemodOverallName, &MeasDlg_DataTypeTarvelPoint, &MeasDlg_DataTypeVfdBearing,
    &vfdBearingSpectrumName,
};

// The position is the kind number, so an entry left out in the middle shifts the names of the
// kinds after it. One missing at the end still compiles, but leaves a null pointer that the lookup
// would dereference. A new kind therefore needs an entry in both tables at the same index. Numbers
// without a name, such as 5, 8 and 36 to 46, point to the undefined text to hold their place.
const std::array<const ParamText*, DATA_TYPE_COUNT> DataTypeShortNames{
    &MeasDlg_undef, &shortEmpty, &shortTime, &shortOrbit, &shortSpec, &MeasDlg_undef, &shortSpeed,
    &shortTolvekTime, &MeasDlg_undef, &shortOrders, &shortAps, &shortFrf, &shortDemod, &shortDemodSpec,
    &shortDemodTime, &shortDc, &shortCenterLine, &shortSmax, &shortBin, &shortOctSpec, &shortSoundLevel,
    &shortEqSoundLevel, &shortCeps, &shortVerdix, &shortPhaseShift, &shortRecord, &shortIrTemperature,
    &shortUltrasound, &shortForbit, &shortOrdSpec, &shortIrCamera, &shortImage, &shortMcsa, &shortComplexSmax,
    &shortDensity, &shortMinMax,
    &MeasDlg_undef, &MeasDlg_undef, &MeasDlg_undef, &MeasDlg_undef, &MeasDlg_undef, &MeasDlg_undef,  // 36-41
    &MeasDlg_undef, &MeasDlg_undef, &MeasDlg_undef, &MeasDlg_undef, &MeasDlg_undef,                  // 42-46
    &shortTolvekDemodTime, &shortTolvekSpec, &shortTolvekDemodSpec, &shortTolvek, &shortTolvekDemod,
    &shortTarvelPoint, &shortVfdBearing, &shortVfdBearingSpec,
};
// clang-format on

std::wstring_view GetDataTypeName(std::int32_t kind)
{
    // The negative test has to precede the cast below: -1 as size_t would be a huge index, and
    // operator[] of std::array does not promise a bounds check.
    if (kind < 0 || kind >= DATA_TYPE_COUNT) {
        return MeasDlg_undef.Text();
    }
    // Unnamed kinds inside the range need no test of their own, as their entries lead to the
    // undefined text as well.
    return DataTypeNames[static_cast<std::size_t>(kind)]->Text();
}

std::wstring_view GetDataTypeShortName(std::int32_t kind)
{
    // Same range rule as in GetDataTypeName, so a kind outside the tables gets the same text from
    // both functions.
    if (kind < 0 || kind >= DATA_TYPE_COUNT) {
        return MeasDlg_undef.Text();
    }
    // For example, 47 yields "tolvek g-demod time" and 11 yields "frf".
    return DataTypeShortNames[static_cast<std::size_t>(kind)]->Text();
}

}  // namespace k6120
