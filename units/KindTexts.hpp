#pragma once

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
// " FS:<sampling frequency><unit>".
std::wstring FormatBandBlock(const DataCellTypeParam& record);

}  // namespace k6120
