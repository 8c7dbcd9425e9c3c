/*
 * Reads and edits the JSON document m_extras, which lies in the project folder as "scriptex". The
 * getters give a JSON null or an empty list for whatever is absent, so a caller need not test each
 * level of nesting. SetExtra and SetLimits change memory only and raise m_extrasChanged;
 * SaveExtras writes the whole document and lowers the flag, and ReloadLimits replaces the document
 * from disc only while the flag is down. The methods of the buffers' view cast their ids or flags
 * and pass on to the methods that do the work.
 */
#include "projects/ProjectAlarms.hpp"
#include "projects/ProjectAnalyser.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "storage/JsonFile.hpp"
#include "utils/Logger.hpp"

#include <platform/WideText.hpp>

#include <json/reader.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

// The extras document "scriptex": per-node limits and border files, the project's alarm list.
namespace k6120 {

namespace {

// The id is printed as unsigned, so -1 gives the key "4294967295". Reading and writing both go
// through this function, or limits stored for such a node would not be found again.
std::string NodeKey(std::int32_t id) { return std::to_string(static_cast<std::uint32_t>(id)); }

// Returns a reference into the object or to the shared null value, so the result is good only
// while the object lives and keeps that member. Lookups can be nested: a missing outer member
// gives null, and null is no object, so the inner lookup gives null too.
const Json::Value& MemberOf(const Json::Value& object, const std::string& key)
{
    // The library's find raises an error on arrays, strings and numbers, so these are turned away
    // before it is called.
    if (!object.isObject()) {
        return Json::Value::nullSingleton();
    }
    const Json::Value* member = object.find(key.data(), key.data() + key.size());
    return member != nullptr ? *member : Json::Value::nullSingleton();
}

// Makes document[key] an object (replacing what is there otherwise) and returns it.
Json::Value& ObjectMember(Json::Value& document, const char* key)
{
    Json::Value& member = document[key];
    if (!member.isObject()) {
        member = Json::Value(Json::objectValue);
    }
    return member;
}

}  // namespace

Json::Value ProjectAnalyser::GetExtra(const std::string& key) const { return MemberOf(m_extras, key); }

void ProjectAnalyser::SetExtra(const std::string& key, const Json::Value& value)
{
    if (!m_extras.isObject()) {
        m_extras = Json::Value(Json::objectValue);
    }
    m_extras[key] = value;
    m_extrasChanged = true;
}

// An id without a record gets null even when the document still holds limits under its key.
Json::Value ProjectAnalyser::GetLimits(std::int32_t id) const
{
    if (GetRecord(id) == nullptr) {
        return Json::Value();
    }
    return MemberOf(MemberOf(m_extras, "limits"), NodeKey(id));
}

// The alarm list shares the "limits" object with the nodes. Node keys consist of digits, so none
// of them can collide with "alarms".
Json::Value ProjectAnalyser::GetAlarms() const { return MemberOf(MemberOf(m_extras, "limits"), "alarms"); }

// The project keeps every alarm level that one of its limits refers to; levels it has are never
// replaced by a later list.
void ProjectAnalyser::SetLimits(std::int32_t id, const Json::Value& limits, const Json::Value& alarms)
{
    // Equal limits end here before anything is touched, so m_extrasChanged is not raised and the
    // alarm list is not looked at. Null limits for a node that has none count as equal as well.
    if (GetRecord(id) == nullptr || limits == GetLimits(id)) {
        return;
    }
    if (!m_extras.isObject()) {
        m_extras = Json::Value(Json::objectValue);
    }
    Json::Value& limitsObject = ObjectMember(m_extras, "limits");
    Json::Value& projectAlarms = limitsObject["alarms"];
    // The first list is taken over whole, including levels that the limits do not name. If the
    // project has no levels and the list defines 1, 2 and 3, all three are stored even when the
    // limits name only 2. Later lists add only the levels named in "alarm_ids".
    if (!projectAlarms.isArray() || projectAlarms.empty()) {
        projectAlarms = alarms.isArray() ? alarms : Json::Value(Json::arrayValue);
    }
    const Json::Value& ids = MemberOf(limits, "alarm_ids");
    // The lists are sorted and indexed only when the limits name a level.
    if (ids.isArray() && !ids.empty()) {
        const Ex::ParamAlarm known(projectAlarms);
        const Ex::ParamAlarm given(alarms);
        std::vector<unsigned int> added;
        for (const Json::Value& value : ids) {
            // Negative numbers, strings and values beyond 32 bits are passed over, because asUInt
            // would throw on them.
            if (!value.isUInt()) {
                continue;
            }
            const unsigned int alarmId = value.asUInt();
            const Json::Value definition = given.GetAlarm(alarmId);
            // A level is added when the project lacks it and the given list defines it. The added
            // list catches repeats within one call: for the ids 7, 7 the first pass appends the
            // definition and the second finds 7 in added.
            if (known.GetAlarm(alarmId).isNull() && !definition.isNull() &&
                std::find(added.begin(), added.end(), alarmId) == added.end()) {
                projectAlarms.append(definition);
                added.push_back(alarmId);
            }
        }
    }
    limitsObject[NodeKey(id)] = limits;
    m_extrasChanged = true;
}

// Gives the paths in the order of the "names" array. Nothing here tests that a file exists, so a
// caller must be ready for a path that leads nowhere.
std::vector<std::wstring> ProjectAnalyser::BorderFiles(std::int32_t id) const
{
    std::vector<std::wstring> files;
    if (GetRecord(id) == nullptr) {
        return files;
    }
    const Json::Value& names = MemberOf(MemberOf(MemberOf(m_extras, "borders"), NodeKey(id)), "names");
    if (!names.isArray()) {
        return files;
    }
    const std::wstring folder = JoinPath(GetPath(), L"borders");
    for (const Json::Value& name : names) {
        if (!name.isString()) {
            continue;
        }
        const std::wstring wide = platform::Utf8ToWide(name.asString());
        // The document may come from another disc: a name must stay inside "borders".
        if (!IsSafeEntryName(wide)) {
            appLog.WriteFormatted(0, L"ProjectAnalyser::BorderFiles: border name \"%s\" refused", wide);
            continue;
        }
        files.push_back(JoinPath(folder, wide));
    }
    return files;
}

int ProjectAnalyser::SaveExtras()
{
    if (m_folder.empty() || m_name.empty()) {
        return FileErrorCode::FileNotSpecified;
    }
    const int code = WriteJsonFile(JoinPath(GetPath(), L"scriptex"), m_extras);
    // After a failed write the flag stays up, so the changes still count as unsaved and a later
    // call can try again.
    if (code == FileErrorCode::NoError) {
        m_extrasChanged = false;
    }
    return code;
}

// ---- the buffers' view ----

std::int32_t ProjectAnalyser::UpdateRecord(const MeasDefinition& definition, std::int32_t flag)
{
    // The comparison yields a bool, which selects the other overload. Passing flag itself would
    // call this method again without end.
    return UpdateRecord(definition, flag == UPDATE_DEFINITION);
}

std::int32_t ProjectAnalyser::ClearPointData(MeasDefinition& definition, bool keepSummary, bool dropPrevious)
{
    // The caller says what to keep and the called method is told the opposite, hence the negation.
    return ClearMeasurementData(definition, !keepSummary, dropPrevious);
}

const MeasDefinition* ProjectAnalyser::FindRecord(std::uint32_t pointId) const
{
    // Ids above 2147483647 turn negative here. AppendRecord casts the same way when it fills
    // m_index, so the lookup still meets its record.
    return GetRecord(static_cast<std::int32_t>(pointId));
}

void ProjectAnalyser::SetPointLimits(std::uint32_t pointId, const Json::Value& pointLimits,
                                     const Json::Value& projectLimits)
{
    SetLimits(static_cast<std::int32_t>(pointId), pointLimits, projectLimits);
}

std::vector<std::wstring> ProjectAnalyser::GetPointBorders(std::uint32_t pointId) const
{
    return BorderFiles(static_cast<std::int32_t>(pointId));
}

Json::Value ProjectAnalyser::GetPointLimits(std::uint32_t pointId) const
{
    return GetLimits(static_cast<std::int32_t>(pointId));
}

namespace {

// The 1-based line of the first fault of a JSON text; 0 when it cannot be told.
int JsonFaultLine(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(platform::WideToUtf8(path)), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json::Reader reader;
    Json::Value ignored;
    try {
        if (reader.parse(text, ignored, false)) {
            return 0;
        }
    } catch (const Json::Exception&) {
        // Nested deeper than the JSON layer reads: no line to tell.
        return 0;
    }
    const std::vector<Json::Reader::StructuredError> errors = reader.getStructuredErrors();
    if (errors.empty()) {
        return 0;
    }
    const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(errors.front().offset_start), text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

}  // namespace

std::wstring ProjectAnalyser::LimitsFileName() const
{
    return IsOpen() ? JoinPath(GetPath(), L"scriptex") : std::wstring();
}

// On return, line is above 0 only when the text has a syntax fault whose place could be found. A
// failed read leaves m_extras as it was, because the file is read into a local value first.
int ProjectAnalyser::ReloadLimits(int& line)
{
    line = 0;
    if (!IsOpen()) {
        return FileErrorCode::NoError;
    }
    // Reading the file now would throw away changes not yet written, so memory wins and the call
    // still reports success.
    if (m_extrasChanged) {
        appLog.WriteFormatted(1, L"ProjectAnalyser::ReloadLimits: unsaved limits of %s kept", GetPath());
        return FileErrorCode::NoError;
    }
    Json::Value extras;
    int code = ReadJsonFile(LimitsFileName(), extras, false);
    // Well-formed JSON of the wrong kind, such as an array, is refused. A null is accepted and
    // becomes an empty object below.
    if (code == FileErrorCode::NoError && !extras.isNull() && !extras.isObject()) {
        code = FileErrorCode::ValidityError;
    }
    // Only for this code is the file parsed a second time to find the line.
    if (code == FileErrorCode::CompatibilityError) {
        line = JsonFaultLine(LimitsFileName());
    }
    if (code != FileErrorCode::NoError) {
        appLog.WriteFormatted(0, L"ProjectAnalyser::ReloadLimits: %s not read (%d)", LimitsFileName(), code);
        return code;
    }
    m_extras = extras.isObject() ? std::move(extras) : Json::Value(Json::objectValue);
    return FileErrorCode::NoError;
}

}  // namespace k6120
