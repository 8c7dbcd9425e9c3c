#pragma once

#include "settings/MeasDefinition.hpp"
#include "settings/NestedRecords.hpp"
#include "settings/SensorSettings.hpp"
#include "storage/DiscCopyJobs.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <span>
#include <string>

// Conversion of an analyser project written by older versions ("script" of version 3 or 4 with
// fixed 1024-byte records) into the current layout. The project is converted into a temporary
// folder beside it, marked unfinished until the end; only a complete conversion takes the
// project's name, and the old folder stays as "<name>_backNN".
namespace k6120 {

class ScriptConverter : public LongProcess {
public:
    ScriptConverter(std::wstring folder, std::wstring name, ILongProcessListener* listener);
    ~ScriptConverter() override;

    // 0 done or cancelled; 14 the temporary folder or its marker could not be made; 22 the
    // conversion or the final swap failed (the old project is then untouched under its name).
    int Run() override;

    // Converts folder source (its "script" and what lies beside it) into target. False on a
    // failure that would lose content (a file that cannot be read or written).
    bool ConvertFolder(const std::wstring& source, const std::wstring& target);

    // One 1024-byte old record into a current tree entry; false (entry with defaults) for an
    // unknown node or measurement type.
    static bool ConvertRecord(std::span<const std::uint8_t, 1024> old, MeasDefinition& entry);

    // The settings of an old measurement block (its first 179 bytes): the kind's defaults, then
    // the values the block kept for its type, its subtype code and its unit. False, with the
    // settings untouched, for a short block or a type the old format did not know.
    static bool ConvertMeasurement(std::span<const std::uint8_t> block, MeasSettings& settings);

    // The channel group of an old measuring place's point block (800 bytes): AC sensors, DC
    // inputs, trigger and diameter over the group's defaults.
    static void ConvertPointBlock(std::span<const std::uint8_t> block, ChannelGroupSettings& channels);

    // The data file of a converted measurement (speed measurements; the data of other kinds stay
    // in the kept old project). False when the new file cannot be written.
    bool ConvertDataFile(std::uint32_t oldId, const MeasDefinition& entry, const std::wstring& sourceData,
                         const std::wstring& targetData);

private:
    // The node's kind and payload (identifiers and name are set by ConvertRecord).
    static bool ConvertNode(std::span<const std::uint8_t, 1024> old, MeasDefinition& entry);
    bool CopyBeside(const std::wstring& source, const std::wstring& target);
    void Report(std::uint64_t bytes);

    std::wstring m_folder;
    std::wstring m_name;
    std::uint32_t m_step = 1024;
};

// Shared conversions of the old records.
// An old sensor entry (21 bytes) and its sensitivity.
SensorSettings SensorFromOldEntry(std::span<const std::uint8_t, 21> entry, float sensitivity);
// Unit identifier, prefix and 20-byte user text of an old unit.
Unit UnitFromOld(std::int32_t id, std::int32_t prefix, std::span<const std::uint8_t> userText);
void UnitToOld(const Unit& unit, std::int32_t& id, std::int32_t& prefix);
// Code table B (shared with the balancer converter) and its reverse.
std::int32_t ConvertCodeB(std::int32_t old);
std::int32_t ConvertCodeBBack(std::int32_t current);
// Code table A of the overall kinds.
std::int32_t ConvertCodeA(std::int32_t old);
// Code table W: an old window code into the window type (1, 2 and 3 kept, any other 0).
void ConvertCodeW(std::int32_t old, WindowParam& window);
// The measurement types the old format knew (the current kinds of the same numbers).
bool IsKnownOldMeasurementType(std::int32_t type);

// The marker of an unfinished folder.
inline constexpr const wchar_t* UNFINISHED_MARKER = L"error.km7";

}  // namespace k6120
