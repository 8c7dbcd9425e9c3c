#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The alarm limits document of a project: "limits" holds the alarm definitions ("alarms") and
// one limit settings object per measurement number ("0", "1", ...). These are its key texts,
// shared by the editor, the project and the checkers, and the rules by which its values are
// read: an unreadable value keeps the reader's default.
namespace LimitsKeys {

inline constexpr const char* LIMITS = "limits";
inline constexpr const char* ALARMS = "alarms";
inline constexpr const char* TYPE = "type";
inline constexpr const char* TYPE_NONE = "none";
inline constexpr const char* TYPE_USER = "user";
inline constexpr const char* TYPE_KELVO = "kelvo";
inline constexpr const char* TYPE_ISO = "iso10816";
inline constexpr const char* COEF = "coef";
inline constexpr const char* ALARM_IDS = "alarm_ids";
inline constexpr const char* LIM_VALS = "lim_vals";
inline constexpr const char* LIM_UNIT = "lim_unit";
inline constexpr const char* MACH_GRP = "mach_grp";
inline constexpr const char* MACH_FND = "mach_fnd";
inline constexpr const char* RIGID = "rigid";
inline constexpr const char* FLEXIBLE = "flexible";
inline constexpr const char* ID = "id";
inline constexpr const char* NAME = "name";
inline constexpr const char* SEVERITY = "severity";
inline constexpr const char* COLOR = "color";
inline constexpr const char* OK = "Ok";
inline constexpr const char* WARNING = "Warning";
inline constexpr const char* ALERT = "Alert";
inline constexpr const char* DANGER = "Danger";
inline constexpr const char* ADD_LIMIT = "add_limit";
inline constexpr const char* EDIT_LIMIT = "edit_limit";
inline constexpr const char* DELETE_LIMIT = "delete_limit";
inline constexpr const char* MSG_NOT_SORT_LIMITS = "MsgNotSortLimits";
inline constexpr const char* MSG_ISO_SEL_GRP_WRN = "MsgIsoSelGrpWrn";
inline constexpr const char* INVALID_VALUE = "invalid_value";
inline constexpr const char* NULL_VALUE = "null_value";
inline constexpr const char* BORDERS = "borders";
inline constexpr const char* NAMES = "names";

// ISO machine group: 1..4, default 1. Foundation: "rigid" (0, default) or "flexible" (1).
inline constexpr unsigned MACHINE_GROUP_DEFAULT = 1;
inline constexpr unsigned MACHINE_GROUP_MIN = 1;
inline constexpr unsigned MACHINE_GROUP_MAX = 4;

}  // namespace LimitsKeys

// A member of the limits document that cannot be read; carries the key of its text
// ("invalid_value", "null_value").
class LimitsDocumentError : public std::runtime_error {
public:
    explicit LimitsDocumentError(const char* textKey) : std::runtime_error(textKey) {}
};

// The member `key` of `value`: only an object that has the key has it.
const Json::Value* LimitsMember(const Json::Value& value, const char* key);
// An integer or real; the strings "Infinity" and "-Infinity".
std::optional<double> ReadLimitsNumber(const Json::Value& value);
// An integer 0..4294967295, or a real with such an integral value.
std::optional<std::uint32_t> ReadLimitsUnsigned(const Json::Value& value);
std::optional<std::string> ReadLimitsString(const Json::Value& value);
// "#" and hexadecimal digits (red in the lowest byte); anything else the default.
std::uint32_t ReadLimitsColour(const Json::Value& value, std::uint32_t defaultColour);
// Each element read as a number, 0 for an unreadable one; no elements unless an array.
std::vector<double> ReadLimitsNumberArray(const Json::Value& value);
// The JSON library's unsigned conversion (null 0, true 1, a real in range truncated); throws
// for a negative number, a string, an array or an object.
std::uint32_t LimitsIdOf(const Json::Value& value);

// The alarm list ordered by ascending "severity" (0 when unreadable); equal severities keep
// their order. Copies of the elements; none unless the list is an array.
std::vector<Json::Value> AlarmsBySeverity(const Json::Value& alarms);

// The ISO members of a limit settings object. The group must be an unsigned integer that fits
// the byte it is kept in (LimitsDocumentError otherwise); the foundation "rigid" gives 0 and
// "flexible" 1, anything else throws.
std::uint8_t ReadMachineGroup(const Json::Value& settings);
std::uint8_t ReadMachineFoundation(const Json::Value& settings);

// The four alarm definitions a project starts with: Ok, Warning, Alert, Danger (ids and
// severities 1 to 4).
void DefaultAlarmDefinitions(Json::Value& out);
