#pragma once

#include "settings/MeasDefinition.hpp"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

// What a buffer needs of the project that owns its point: keeping the project's record of the
// point in step, clearing the point's stored data, its reference and limits. The analyser project
// implements it; buffers without a project hold none. Every default does the harmless thing.
namespace k6120 {

class Stream;

class ProjectAnalyserLink {
public:
    // Flags of UpdateRecord: which of the project's files is marked for saving.
    static constexpr std::int32_t UPDATE_EXTRAS = 0;
    static constexpr std::int32_t UPDATE_DEFINITION = 1;

    virtual ~ProjectAnalyserLink() = default;

    // Stores the definition into the project's record of the same point; 0 or a project error
    // (31 point not found, 32 node type differs, 16 parent differs, 5 settings locked by data).
    virtual std::int32_t UpdateRecord(const MeasDefinition& definition, std::int32_t flag) = 0;
    // Resets the point's state and summary, updates the record and deletes the point's stored
    // files; 0 or the update's error.
    virtual std::int32_t ClearPointData(MeasDefinition& definition, bool keepSummary, bool dropPrevious) = 0;
    // The project's definition of the point, or none.
    virtual const MeasDefinition* FindRecord(std::uint32_t pointId) const { (void)pointId; return nullptr; }
    // The project's reference stream positioned at the point's record (floats form), or false.
    virtual bool FindReference(std::uint32_t pointId, Stream*& stream)
    {
        (void)pointId;
        stream = nullptr;
        return false;
    }
    virtual void SetPointLimits(std::uint32_t pointId, const Json::Value& pointLimits, const Json::Value& projectLimits)
    {
        (void)pointId;
        (void)pointLimits;
        (void)projectLimits;
    }
    // The point's border names ("borders"), empty when none.
    virtual std::vector<std::wstring> GetPointBorders(std::uint32_t pointId) const { (void)pointId; return {}; }
    // The point's member of the "limits" document, or a null value.
    virtual Json::Value GetPointLimits(std::uint32_t pointId) const { (void)pointId; return Json::Value(); }
    // The project's alarm levels (the "alarms" member of the "limits" document), or a null value.
    virtual Json::Value GetProjectAlarms() const { return Json::Value(); }
    // The file that holds the limits (full path); empty when the project keeps none.
    virtual std::wstring LimitsFileName() const { return {}; }
    // Reads the limits file again: 0, or a file error code with the old limits kept (`line`: the
    // line of a fault in the text, else 0).
    virtual int ReloadLimits(int& line)
    {
        line = 0;
        return 0;
    }
};

}  // namespace k6120
