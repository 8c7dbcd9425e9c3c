#pragma once

#include "engine/OnlineDevice.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/ProfileTable.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The online configuration: the packet-queue settings and the default save policy of "online.cfg",
// the per-cell save policies of the regulators file, and the output settings of an online board
// (OnlineBoardIoCfg, kept with the engine's online devices). Only read, never written. A missing, empty or malformed value keeps the field as it was.

// The save policy of one cell (or the defaults of [Regulator]). Times are in seconds.
struct RegulatorSettings {
    bool allReadings = false;
    bool checkHeads = true;
    std::uint32_t shortDynamicMaxSamples = 4096;
    std::int64_t staticsIntervalSave = 21600;
    std::int64_t shortDynamicsIntervalSave = 21600;
    std::int64_t longDynamicsIntervalSave = 21600;
    std::int64_t intervalCheckChanges = 21600;
    std::int64_t intervalCheckRunups = 86400;
    std::int64_t minInterval = 0;
    bool adaptive = true;
    bool alwaysSaveFirst = false;
    std::wstring rel = L"0.05,0.1,0.2,0.5";
    std::wstring abs = L"\u00B5m,10;mm/s,0.3;g,0.5;mV,5;Hz,0.5";
    std::wstring min = L"\u00B5m,5;mm/s,0.5;g,0.3;mV,5;Hz,0.01";
    std::uint32_t nMaxAbs = 50;
    double nMaxRel = 0.15;
    double nMinRel = 0.3;
    double signsRel = 0.2;
    std::uint32_t runupsMax = 5;
    std::uint32_t runupsMin = 2;
    std::uint32_t delayAfterMin = 0;
    std::int32_t log = 0;
    std::int32_t logLines = 5000;
    std::int32_t param = 1;
    std::int32_t summaryInterval = 86400;

    bool operator==(const RegulatorSettings&) const = default;
};

class OnlineQueueCfg {
public:
    // The cells of one section of the regulators file and their save policy.
    struct IdEntry {
        std::vector<std::uint32_t> ids;
        RegulatorSettings settings;
    };

    // The five queue settings of [Queue].
    static constexpr std::int32_t DEFAULT_USE_QUEUE = 1;
    static constexpr std::uint32_t DEFAULT_OPTIMAL_PACKET = 50000000;
    static constexpr std::uint32_t DEFAULT_MEMORY_PACKETS = 10;
    static constexpr std::uint32_t DEFAULT_FILE_PACKETS = 200;
    static constexpr std::uint32_t DEFAULT_REPORTING_INTERVAL = 86400;

    // Defaults of [Queue] and [Regulator] from the file; the id entries stay as they are.
    void SetDefaults(const std::wstring& file);
    // The online function runs only when "use queue" is 2 or more.
    bool IsQueueUsed() const { return useQueue > 1; }
    // Replaces the id entries by the sections of the regulators file (none when it cannot be read).
    void loadIds(const std::wstring& file);
    // The policy of the first entry listing the id, else the defaults. Valid until the next loadIds.
    const RegulatorSettings& GetRegulatorCfg(std::uint32_t id) const;
    // The keys of [Queue] and of one regulator section, from the file's table.
    void ReadQueueSection(const ProfileTable& file);
    static void ReadRegulatorSection(const ProfileTable& file, const std::wstring& section, RegulatorSettings& settings);

    // The ids of one section name: split at ",", empty pieces skipped, each piece's leading
    // decimal digits (none: 0).
    static std::vector<std::uint32_t> ParseIdList(std::wstring_view sectionName);
    // The section name of one line of the regulators file: the text between the first "[" and the
    // next "]" behind it, at least one character; false for any other line.
    static bool ParseSectionLine(std::wstring_view line, std::wstring& name);

    RegulatorSettings defaults;
    std::vector<IdEntry> entries;
    std::int32_t useQueue = DEFAULT_USE_QUEUE;
    std::uint32_t optimalPacket = DEFAULT_OPTIMAL_PACKET;
    std::uint32_t memoryPackets = DEFAULT_MEMORY_PACKETS;
    std::uint32_t filePackets = DEFAULT_FILE_PACKETS;
    std::uint32_t reportingInterval = DEFAULT_REPORTING_INTERVAL;
};

// The one online configuration of the run.
OnlineQueueCfg& GetOnlineQueueCfg();
// Tests only: back to the defaults with no id entries.
void ResetOnlineQueueCfgForTest();

// The regulators file of a project: "regulators_%s.cfg" in the data folder, with the project name
// made a plain file name (MakeSafeFileName).
std::wstring GetSafeRegulatorsCfgPath(const std::wstring& projectName);
using utils::MakeSafeFileName;
