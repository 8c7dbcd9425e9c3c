/*
 * Converts between a JSON tree of machines, parts and points and the measurement definitions.
 * Reading walks the tree depth first: each point becomes one definition, while the reader's
 * members carry the current tree node and the machine and part ids from item to item. Writing goes
 * the other way in two passes, first sorting the definitions into sensors and points by machine
 * and part, then building the tree from those maps. The sensor, tacho and speed source helpers at
 * namespace level are used by these walks and can be called on their own.
 */
#include "settings/TarvelDefinitions.hpp"

#include "platform/WideText.hpp"
#include "settings/JsonFields.hpp"
#include "utils/Logger.hpp"
#include "utils/TextEncoding.hpp"

#include <limits>
#include <stdexcept>
#include <string>

namespace k6120 {

namespace {

constexpr std::uint32_t UTF8_CODE_PAGE = 65001;
constexpr DataType TARVEL_POINT_TYPE = DATA_TYPE_TARVEL_POINT;

// Members of the tree objects: taken only when present and of their type.
std::int32_t IntMember(const Json::Value& object, const char* key)
{
    std::int32_t value = 0;
    GetIfPresent(object, key, value);
    return value;
}

std::string StringMember(const Json::Value& object, const char* key)
{
    // The two-pointer find returns null for a missing member and leaves the object unchanged. It
    // is called only on an object, because jsoncpp raises an error when any other non-null value
    // is searched by name.
    const Json::Value* value = object.isObject() ? object.find(key, key + std::char_traits<char>::length(key)) : nullptr;
    return value != nullptr && value->isString() ? value->asString() : std::string();
}

// Only a JSON true counts: the number 1 and the text "true" both give false.
bool BoolMember(const Json::Value& object, const char* key)
{
    const Json::Value* value = object.isObject() ? object.find(key, key + std::char_traits<char>::length(key)) : nullptr;
    return value != nullptr && value->isBool() && value->asBool();
}

// The root's name: UTF-8, or byte by byte when it is not valid UTF-8.
std::wstring NameFromUtf8(const std::string& text)
{
    std::wstring wide = platform::Utf8ToWide(text);
    // The conversion cannot reproduce bytes that are not valid UTF-8, so a round trip that differs
    // from the input reveals them.
    if (platform::WideToUtf8(wide) == text) {
        return wide;
    }
    wide.clear();
    // The loop variable is unsigned so that byte 0xE9 becomes U+00E9; a signed char would be
    // sign-extended to a different code unit.
    for (unsigned char c : text) {
        wide.push_back(static_cast<wchar_t>(c));
    }
    return wide;
}

// A member name as std::stoi reads it (base 10, leading blanks and a sign, trailing text
// ignored); false for no number or one beyond 32 bits.
bool MemberNumber(const std::string& name, std::int32_t& number)
{
    try {
        std::size_t used = 0;
        number = std::stoi(name, &used, 10);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    } catch (const std::out_of_range&) {
        return false;
    }
}

// Shared by the sensor and tacho tables; Record needs a static Default() and a ReadJson(). "01"
// and "1" both mean entry 1, and as jsoncpp lists names in sorted order, "1" is read later and
// wins. Null has no member names and gives an empty map.
template <class Record>
std::map<std::int32_t, Record> ReadNumberedJson(const Json::Value& object)
{
    std::map<std::int32_t, Record> result;
    // getMemberNames throws Json::LogicError for a value that is neither an object nor null.
    for (const std::string& name : object.getMemberNames()) {
        std::int32_t number = 0;
        if (!MemberNumber(name, number)) {
            continue;
        }
        Record record = Record::Default();
        record.ReadJson(object[name]);
        result[number] = record;
    }
    return result;
}

}  // namespace

// ---- model ----------------------------------------------------------------------------------

TarvelPointSet TarvelDefinitions::PointSet() const
{
    TarvelPointSet set;
    set.name = platform::WideToUtf16(name);
    set.definitions = definitions;
    for (const auto& [key, sensor] : sensors) {
        // Without the range check the cast would wrap: key 256 would land on channel 0 and replace
        // its sensor.
        if (key >= 0 && key <= 255) {
            set.sensors[static_cast<std::uint8_t>(key)] = sensor;
        }
    }
    for (const auto& [key, tacho] : tachos) {
        if (key >= 0 && key <= 255) {
            set.tachos[static_cast<std::uint8_t>(key)] = tacho;
        }
    }
    return set;
}

// ---- reader ---------------------------------------------------------------------------------

TarvelDefinitionReader::TarvelDefinitionReader(TarvelDefinitions& definitions)
    : m_name(definitions.name),
      m_definitions(definitions.definitions),
      m_sensors(definitions.sensors),
      m_tachos(definitions.tachos),
      m_root(definitions.root)
{
}

// Resets the walk state, so that a "root" is again recognised as the start of a tree when the
// reader is used more than once. The points found are appended to the definitions already in the
// target.
void TarvelDefinitionReader::Read(const Json::Value& top)
{
    m_current = nullptr;
    m_machineId = 0;
    m_machinePartId = 0;
    ReadItem(top, false);
}

// Fills the current tree node, if there is one, then acts on the type and descends into
// "subitems". A type it does not know still gets its node and has its children read.
void TarvelDefinitionReader::ReadItem(const Json::Value& object, bool inheritedStop)
{
    const std::int32_t id = IntMember(object, "id");
    const std::string name = StringMember(object, "name");
    const std::string type = StringMember(object, "type");
    // Passed down to the children, so a single "stop_meas" on a machine stops every point below
    // it, and a false further down does not lift it.
    const bool stop = BoolMember(object, "stop_meas") || inheritedStop;
    // Only an item outside the tree being built starts it: a "root" nested in it is read as an
    // ordinary item (starting over would free the items whose children are being read).
    const bool isRoot = type == "root" && m_current == nullptr;
    if (isRoot) {
        m_current = &m_root;
    }
    // Outside a root there is no node to fill, yet the points found there are still added to the
    // definitions.
    if (m_current != nullptr) {
        m_current->id = id;
        m_current->name = name;
        m_current->point = type == "point";
        m_current->stop = stop;
        m_current->children.clear();
    }
    // A point is a leaf: "subitems" inside it are not looked at.
    if (type == "point") {
        ReadPoint(object, id, name, stop);
        return;
    }
    if (isRoot) {
        m_name = NameFromUtf8(name);
        // Without the member the table keeps what it held before. Calling isMember is allowed here
        // because a type of "root" can only have been read from an object.
        if (object.isMember("sensors")) {
            m_sensors = ReadSensorsJson(object["sensors"]);
        }
        if (object.isMember("tachos")) {
            m_tachos = ReadTachosJson(object["tachos"]);
        }
    } else if (type == "machine") {
        // The machine's id also serves as the part id, so points placed directly under machine 3
        // get part 3. Both ids stay in force in document order until another machine or
        // machine_part sets them.
        m_machineId = id;
        m_machinePartId = id;
    } else if (type == "machine_part") {
        m_machinePartId = id;
    }
    if (!object.isObject() || !object.isMember("subitems") || !object["subitems"].isArray()) {
        return;
    }
    const Json::Value& subitems = object["subitems"];
    for (const Json::Value& element : subitems) {
        // The node pointer is held only while its own subtree is read. The next emplace_back may
        // move the siblings, but by then m_current is back at the parent, which stays in place
        // because nothing is added to its own list meanwhile.
        TarvelDefinitionItem* parent = m_current;
        if (parent != nullptr) {
            parent->children.emplace_back();
            m_current = &parent->children.back();
        }
        ReadItem(element, stop);
        m_current = parent;
    }
}

// Builds the definition in layers: kind defaults first, then the document's members, then the ids
// inherited from the tree, and last what is derived from all of these.
void TarvelDefinitionReader::ReadPoint(const Json::Value& object, std::int32_t id, const std::string& name, bool stop)
{
    TarvelMeasDefinition definition;
    MeasDefinition::MakeMeasurement(definition);
    definition.id = static_cast<std::uint32_t>(id);
    definition.cellId = static_cast<std::uint32_t>(id);
    definition.SetName(name, UTF8_CODE_PAGE);
    MeasSettings& settings = definition.content.settings;
    // The type has to be set before the kind's defaults are loaded, and the defaults before
    // point.ReadJson, or they would replace values from the document.
    settings.definition.dataType = TARVEL_POINT_TYPE;
    settings.definition.LoadKindDefaults();
    if (object.isMember("speed_source")) {
        ReadTypeFromJson(object["speed_source"], settings.speedSource);
    }
    // A point's speed comes from its own source: no regulator flag, no aux word.
    settings.useRegulator = false;
    settings.auxWordA = 0;
    GetIfPresent(object, "speed_coef", settings.speedCoef);
    GetIfPresent(object, "minimum_speed", settings.minimumSpeed);
    GetIfPresent(object, "maximum_speed", settings.maximumSpeed);

    TarvelPointSettings& point = settings.definition.block.tarvelPoint;
    point.ReadJson(object);
    // A point without its own identifiers belongs to the machine and part it lies in.
    std::int32_t ownId = 0;
    // ownId only tests for presence and its value is dropped. In machine 3, part 31, a point with
    // neither member gets 3 and 31.
    if (!GetIfPresent(object, "machine_id", ownId)) {
        point.machineId = static_cast<std::uint32_t>(m_machineId);
    }
    if (!GetIfPresent(object, "machine_part_id", ownId)) {
        point.machinePartId = static_cast<std::uint32_t>(m_machinePartId);
    }
    // Needs the speed range and the point's members, so it follows all the reads above.
    point.UpdateSeverityLimits(settings.minimumSpeed, settings.maximumSpeed);
    if (stop) {
        // Not measured: the processor marks the point's values as stopped.
        settings.valid = false;
    }
    // settings and point refer into definition and must not be used after this move.
    m_definitions.push_back(std::move(definition));
}

// ---- sensors, tachos, speed sources ---------------------------------------------------------

std::map<std::int32_t, SensorSettings> ReadSensorsJson(const Json::Value& object)
{
    return ReadNumberedJson<SensorSettings>(object);
}

std::map<std::int32_t, TachoSettings> ReadTachosJson(const Json::Value& object)
{
    return ReadNumberedJson<TachoSettings>(object);
}

// Adds one member per sensor under its decimal number, the form ReadSensorsJson takes. An empty
// map leaves the object as it was.
void WriteSensorsJson(Json::Value& object, const std::map<std::int32_t, SensorSettings>& sensors)
{
    for (const auto& [key, sensor] : sensors) {
        Json::Value member(Json::objectValue);
        sensor.WriteJson(member);
        object[std::to_string(key)] = std::move(member);
    }
}

bool ReadTypeFromJson(const Json::Value& value, std::unique_ptr<SpeedSourceParam>& source)
{
    if (!value.isObject()) {
        return false;
    }
    ReadSpeedSourceJson(value, source);
    return source != nullptr;
}

void WriteSpeedSourceJson(Json::Value& value, const SpeedSourceParam* source)
{
    if (source == nullptr) {
        value = Json::Value(Json::nullValue);
        return;
    }
    const std::string_view name = GetSpeedSourceTypeName(source->GetType());
    // The value must be an object before the source adds its own members beside "type".
    value = Json::Value(Json::objectValue);
    value["type"] = name.empty() ? std::string("???") : std::string(name);
    source->WriteJson(value);
}

// ---- writer ---------------------------------------------------------------------------------

TarvelDefinitionWriter::TarvelDefinitionWriter(std::wstring name, std::vector<const MeasDefinition*> definitions)
    : m_name(std::move(name)), m_definitions(std::move(definitions))
{
}

namespace {

// Sets the members that ReadItem looks up on each item.
Json::Value TreeObject(std::int32_t id, const std::string& name, const char* type)
{
    Json::Value object(Json::objectValue);
    object["id"] = id;
    object["name"] = name;
    object["type"] = type;
    object["stop_meas"] = false;
    return object;
}

Json::Value PointObject(const MeasDefinition& definition)
{
    const MeasSettings& settings = definition.content.settings;
    // The name is recoded from the definition's own code page, since the document holds UTF-8. The
    // id is written as signed: 4294967295 becomes -1, and the reader's cast turns it back.
    Json::Value object = TreeObject(static_cast<std::int32_t>(definition.id),
                                    utils::RecodeToUtf8(std::string(definition.Name()), static_cast<int>(definition.codePage)),
                                    "point");
    object.removeMember("stop_meas");
    WriteSpeedSourceJson(object["speed_source"], settings.speedSource.get());
    object["speed_coef"] = settings.speedCoef;
    object["minimum_speed"] = settings.minimumSpeed;
    object["maximum_speed"] = settings.maximumSpeed;
    settings.definition.block.tarvelPoint.WriteJson(object);
    return object;
}

}  // namespace

// Collects first and writes afterwards, so root is still untouched when there is nothing to write.
// The definitions are not owned and must outlive the call; null entries are skipped.
bool TarvelDefinitionWriter::Write(Json::Value& root) const
{
    std::map<std::int32_t, SensorSettings> sensors;
    // machine id → machine part id → points in list order
    std::map<std::uint32_t, std::map<std::uint32_t, std::vector<const MeasDefinition*>>> machines;
    for (const MeasDefinition* definition : m_definitions) {
        if (definition == nullptr) {
            continue;
        }
        if (definition->content.itemKind == ItemContent::MEASURING_PLACE) {
            const ChannelGroupSettings& group = definition->content.channels;
            // The smaller of the two numbers keeps the loop inside the array when the stored count
            // is larger.
            const std::size_t count = std::min<std::size_t>(group.acChannelCount, group.acSensors.size());
            for (std::size_t i = 0; i < count; ++i) {
                // Sensors are keyed by channel index from 0, so a later measuring place replaces
                // the same channels of an earlier one.
                sensors[static_cast<std::int32_t>(i)] = group.acSensors[i];
            }
        } else if (definition->content.itemKind == ItemContent::MEASUREMENT &&
                   definition->content.settings.definition.dataType == TARVEL_POINT_TYPE) {
            const TarvelPointSettings& point = definition->content.settings.definition.block.tarvelPoint;
            machines[point.machineId][point.machinePartId].push_back(definition);
        }
    }
    if (machines.empty()) {
        return false;
    }
    root = TreeObject(0, platform::WideToUtf8(m_name), "root");
    WriteSensorsJson(root["sensors"], sensors);
    // With no sensors the member just created is still null; it is made an empty object.
    if (sensors.empty()) {
        root["sensors"] = Json::Value(Json::objectValue);
    }
    Json::Value& machineList = root["subitems"] = Json::Value(Json::arrayValue);
    for (const auto& [machineId, parts] : machines) {
        Json::Value machine =
            TreeObject(static_cast<std::int32_t>(machineId), "machine" + std::to_string(machineId), "machine");
        Json::Value& machineItems = machine["subitems"] = Json::Value(Json::arrayValue);
        for (const auto& [partId, points] : parts) {
            Json::Value* target = &machineItems;
            Json::Value part;
            // A part level appears only when a machine has several parts. With parts 1 and 2 the
            // points go into two machine_part items; with part 1 alone they hang directly under
            // the machine.
            if (parts.size() > 1) {
                part = TreeObject(static_cast<std::int32_t>(partId), "machinepart" + std::to_string(partId),
                                  "machine_part");
                part["subitems"] = Json::Value(Json::arrayValue);
                target = &part["subitems"];
            }
            for (const MeasDefinition* point : points) {
                target->append(PointObject(*point));
            }
            if (parts.size() > 1) {
                // target points into part, so the move has to wait until the points are appended.
                machineItems.append(std::move(part));
            }
        }
        machineList.append(std::move(machine));
    }
    return true;
}

}  // namespace k6120
