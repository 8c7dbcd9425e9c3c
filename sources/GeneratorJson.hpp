#pragma once

#include "sources/Generator.hpp"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The member readers and writers shared by the generator kinds, and the guards against
// generator files that refer to themselves. A reader stores the member only when the object has
// it with the right JSON type; a member of another type is logged by name and ignored.
namespace k6120 {

// Logs that a member has the wrong JSON type and is ignored.
void ReportWrongGeneratorMember(const char* kind, const char* member, const char* expected);
// Any JSON number, or the texts "Infinity" and "-Infinity".
bool ReadGeneratorNumber(const Json::Value& object, const char* kind, const char* member, double& field);
// An integer, or a real with an integral value, inside the 32-bit range.
bool ReadGeneratorInt(const Json::Value& object, const char* kind, const char* member, std::int32_t& field);
bool ReadGeneratorUInt(const Json::Value& object, const char* kind, const char* member, std::uint32_t& field);
// A JSON text, converted from UTF-8.
bool ReadGeneratorText(const Json::Value& object, const char* kind, const char* member, std::wstring& field);
// The child built from the member, the empty generator when it is missing.
GeneratorPtr ReadGeneratorChild(const Json::Value& object, const char* member);
// One child per element of an array member; none when missing or null.
std::vector<GeneratorPtr> ReadGeneratorChildren(const Json::Value& object, const char* kind, const char* member);

// A real number; infinities and NaN as the texts the reader takes.
Json::Value GeneratorNumberJson(double value);
// null for an empty list.
Json::Value GeneratorChildrenJson(const std::vector<GeneratorPtr>& children);
Json::Value GeneratorChildJson(const Generator& child);

// The registered filter factory's stage, or null.
std::unique_ptr<NoiseFilter> MakeNoiseFilter(bool lowPass, double sampleRate, double corner);
// The test seed when one is registered.
bool TakeNormalSeedFromHook(std::uint32_t& seed);
// Channel 1 of the record's first block through the registered reader; false without one.
bool ReadRecordSamples(const std::wstring& recorderFolder, const std::wstring& name, std::vector<double>& channel1);

// Marks a template or generator file as open on this thread while the object lives (the path
// must outlive it). IsCycle: the same path is already open further out, or more files than
// GENERATOR_MAX_DEPTH are open (paths that name one file in different ways).
class OpenFileScope {
public:
    explicit OpenFileScope(const std::wstring& path);
    ~OpenFileScope();
    OpenFileScope(const OpenFileScope&) = delete;
    OpenFileScope& operator=(const OpenFileScope&) = delete;
    bool IsCycle() const;
};

}  // namespace k6120
