#pragma once

#include "settings/MeasDefinition.hpp"
#include "settings/SensorSettings.hpp"
#include "settings/SpeedSourceParam.hpp"
#include "settings/TarvelScript.hpp"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The Tarvel points of an online installation as a JSON document ("script.tarvel"): a tree of a
// root, machines, optional machine parts and points. The reader turns it into the point
// definitions the engine runs, the sensor and tacho tables of the root and the definition tree
// the value tree is built from; the writer turns a list of measurement definitions back into
// such a document.
namespace k6120 {

// One node of the definition tree.
struct TarvelDefinitionItem {
    std::int32_t id = 0;
    std::string name;  // UTF-8 as read
    bool point = false;
    // The item or one of its ancestors has "stop_meas" true.
    bool stop = false;
    std::vector<TarvelDefinitionItem> children;

    friend bool operator==(const TarvelDefinitionItem&, const TarvelDefinitionItem&) = default;
};

// What the reader fills: the point set the script merges, keyed by the document's numbers, and
// the tree.
struct TarvelDefinitions {
    std::wstring name;
    std::vector<TarvelMeasDefinition> definitions;
    std::map<std::int32_t, SensorSettings> sensors;
    std::map<std::int32_t, TachoSettings> tachos;
    TarvelDefinitionItem root;

    // The point set for TarvelScript::Merge: sensors by channel and tachos by module slot; keys
    // outside 0..255 name no input and are left out.
    TarvelPointSet PointSet() const;
};

class TarvelDefinitionReader {
public:
    explicit TarvelDefinitionReader(TarvelDefinitions& definitions);

    // Reads the document's top object. Members of the wrong type keep their defaults; only
    // "sensors" or "tachos" that are neither an object nor null make jsoncpp throw its
    // Json::LogicError, which the caller reports.
    void Read(const Json::Value& top);

private:
    void ReadItem(const Json::Value& object, bool inheritedStop);
    void ReadPoint(const Json::Value& object, std::int32_t id, const std::string& name, bool stop);

    std::wstring& m_name;
    std::vector<TarvelMeasDefinition>& m_definitions;
    std::map<std::int32_t, SensorSettings>& m_sensors;
    std::map<std::int32_t, TachoSettings>& m_tachos;
    TarvelDefinitionItem& m_root;
    TarvelDefinitionItem* m_current = nullptr;
    std::int32_t m_machineId = 0;
    std::int32_t m_machinePartId = 0;
};

// Members named by decimal numbers (as std::stoi reads them; others skipped), each read over
// the record's defaults; a later member of the same number replaces the entry. Throws
// Json::LogicError for a value that is neither an object nor null.
std::map<std::int32_t, SensorSettings> ReadSensorsJson(const Json::Value& object);
std::map<std::int32_t, TachoSettings> ReadTachosJson(const Json::Value& object);
void WriteSensorsJson(Json::Value& object, const std::map<std::int32_t, SensorSettings>& sensors);

// A speed source from an object whose "type" names its kind. Not an object: false, `source`
// kept; otherwise `source` is replaced, and null when "type" names no kind.
bool ReadTypeFromJson(const Json::Value& value, std::unique_ptr<SpeedSourceParam>& source);
// Null source: JSON null. A kind without a name writes "type": "???" and its own members.
void WriteSpeedSourceJson(Json::Value& value, const SpeedSourceParam* source);

class TarvelDefinitionWriter {
public:
    TarvelDefinitionWriter(std::wstring name, std::vector<const MeasDefinition*> definitions);

    // The document of the Tarvel measurements (kind 3, type 52) by machine and machine part,
    // with the sensors of the channel groups (kind 2). False, and nothing written, without a
    // Tarvel measurement.
    bool Write(Json::Value& root) const;

private:
    std::wstring m_name;
    std::vector<const MeasDefinition*> m_definitions;
};

}  // namespace k6120
