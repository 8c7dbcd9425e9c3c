#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The texts of one setting addressed by its field id: the caption of its settings row, the text
// of a measurement's value of it and the text of the minimum the device limits allow; the same
// for the record settings (ids 105 to 115) with their finding texts, and the one-line tacho and
// trigger descriptions. An id outside the tables gives UnknownCodeText, a field the measurement
// does not have AbsentValueText.
namespace k6120 {

class LimitValue;
class MeasLimits;
struct DataCellTypeParam;
struct RecordSettings;
struct RecordTrigger;
struct SettingsError;
struct TachoSettings;
struct TriggerParam;

// The texts of a measurement's settings rows that a finding needs: the row name, its lower limit
// and its upper device limit by field id. MakeSettingsFieldTexts fills them from a measurement
// and the device limits; an unset function gives an empty text (and so an empty message).
struct SettingsFieldTexts {
    std::function<std::wstring(int fieldId)> name;
    std::function<std::wstring(int fieldId)> minimum;
    std::function<std::wstring(int fieldId)> upperLimit;
};

// The functions refer to `record` and `limits`, which must outlive the result.
SettingsFieldTexts MakeSettingsFieldTexts(const DataCellTypeParam& record, const MeasLimits* limits);

std::wstring GetSettingFieldName(int id, const DataCellTypeParam& record);
void GetSettingFieldName(std::wstring& out, int id, const DataCellTypeParam& record);
// `showZero` prints a frequency of 0 as a number instead of the word "none".
std::wstring FormatSettingFieldValue(int id, const DataCellTypeParam& record, bool showZero);
// A missing limits record gives AbsentValueText.
std::wstring FormatSettingFieldMinimum(int id, const MeasLimits* limits, const DataCellTypeParam& record);
// The upper device limit of a settings row (the maximum the limits allow for the record's kind).
std::wstring FormatUpperLimitText(int id, const DataCellTypeParam& record, const MeasLimits& limits);
void FormatUpperLimitText(std::wstring& out, int id, const DataCellTypeParam& record, const MeasLimits& limits);

// ---- record settings: 105 sampling frequency, 107 AC, 108 DC, 109 speed, 111 recording time,
// 112 start of the record, 113 amplitude trigger level, 114 its channel, 115 pretrigger.
std::wstring GetRecordFieldName(int id);
std::wstring FormatRecordFieldValue(int id, const RecordSettings& source, const RecordTrigger& trigger);
// Only the pretrigger (115) has a limit text: the limit's value as a recording time.
std::wstring FormatRecordFieldLimit(int id, const LimitValue* limit);
std::wstring FormatRecordFieldMinimum(int id);
std::wstring FormatRecordSettingsError(const SettingsError& error);
// The short form knows only "invalid value" (kind 1); other findings give an empty text.
std::wstring FormatRecordSettingsErrorShort(const SettingsError& error);

// "th: <threshold>, edge: rising, min speed: <Hz>, ppr: <count>" (not in the user's units).
std::wstring FormatTachoDescription(const TachoSettings& tacho);
// "<trigger source>, <trigger mode>"; a missing piece shows AbsentValueText.
std::wstring FormatTriggerDescription(const TriggerParam* trigger, const int* mode);

}  // namespace k6120
