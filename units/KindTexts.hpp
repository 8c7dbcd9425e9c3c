#pragma once

#include <cstddef>
#include <string>

// Names of the measurement kinds and the labels of the band and sampling-frequency rows of the
// measurement settings.
namespace k6120 {

struct DataCellTypeParam;

// The translated name of a measurement kind; UnknownCodeText for kinds without a name,
// AbsentValueText for a null kind.
std::wstring GetMeasurementKindName(const int* kind);
std::wstring GetMeasurementKindName(int kind);

// "<row name> [<frequency unit>]" labels of the band rows of a kind and of the sampling frequency.
std::wstring GetFmaxLabel(int kind);
std::wstring GetFminLabel(int kind);
std::wstring GetSamplingFreqLabel();

// The band and sampling-frequency part of a measurement description: " B:<low>-<high><unit>",
// " Bmin:<low><unit>" without a high band frequency, " B:none" with neither; then
// " FS:<sampling frequency><unit>", or " FS:none" when the settings give no rate.
std::wstring FormatBandBlock(const DataCellTypeParam& record);
// The lower band edge of the TOLVEK kinds: "Bmin:<f><unit> ", "Bmin:none " for 0, empty for kinds
// without one.
std::wstring FormatBminBlock(const DataCellTypeParam& record);

// Descriptions longer than this are cut when the caller asks for it.
inline constexpr std::size_t MEAS_DESCRIPTION_CUT = 49;

// The one-line description of a measurement: kind, channels and main settings, such as
// "spectrum ch:1 R:10-1000Hz L:800". `mainKind` clear describes the kind a density or min/max
// measurement evaluates; `cut` keeps the first MEAS_DESCRIPTION_CUT characters.
std::wstring FormatMeasurementDescription(const DataCellTypeParam& record, bool mainKind, bool cut);
void FormatMeasurementDescription(std::wstring& out, const DataCellTypeParam& record, bool mainKind, bool cut);

}  // namespace k6120
