#pragma once

#include "platform/FileReplace.hpp"
#include "platform/WideText.hpp"
#include "settings/BoundedRead.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "settings/MeasDefinition.hpp"
#include "settings/RelayAlarm.hpp"
#include "settings/TarvelEntry.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/Stream.hpp"
#include "storage/StreamChunk.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

// The measuring plan of an online installation ("script.k20" in the data folder): a header with
// the board's relay alarms, current-loop outputs and conditioned entries, then the channel
// groups of the measuring hardware with the inputs in use, then the measurement definitions.
//
// The script is a template over the records it carries (channel group settings, measurement
// definition, relay alarm definition, AC sensor, tacho), named by a Types parameter:
//   using GroupSettings, Definition, RelayAlarm, Sensor, Tacho;
//   static void SetAcSensor(GroupSettings&, int position, const Sensor&);
//   static void SetTacho(GroupSettings&, const Tacho&);
//   static std::uint8_t PointChannel(const Definition&);   // channel of the Tarvel point
//   static void BuildChain(GroupSettings& out, const std::vector<const GroupSettings*>& groups);
// Each record: default-constructible with its defaults, copyable, bool Read(Stream&),
// bool Write(Stream&), std::uint32_t GetStoredSize() const, bool Equals(const T&) const.
namespace k6120 {

inline constexpr std::uint32_t TARVEL_SCRIPT_VERSION = 1;
inline constexpr std::wstring_view TARVEL_SCRIPT_FILE_NAME = L"script.k20";

// One current-loop (4-20 mA) output of the online board. Block, 65 + 2·n bytes:
//   offset 0 u32 length, 4 u8 enabled, 5 u32 outputNumber, 9 u32 measurementId,
//          13 f64 valueAt4mA, 21 f64 valueAt20mA, 29 f64 currentBelowRange,
//          37 f64 currentAboveRange, 45 f64 currentOnFault, 53 f64 currentOnFault2,
//          61 u32 name byte count 2·n, 65 u16[n] name
struct LoopOutputSettings {
    std::uint32_t leadWord = 0;  // neither stored nor compared
    bool enabled = false;
    std::uint32_t outputNumber = 0;
    std::uint32_t measurementId = 0;
    double valueAt4mA = 0.0;
    double valueAt20mA = 32.0;
    double currentBelowRange = 4.0;
    double currentAboveRange = 20.0;
    double currentOnFault = 3.5;
    double currentOnFault2 = 24.0;
    std::u16string name;

    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    std::uint32_t BlockSize() const { return StoredTextSize(name) + 61; }
    std::uint32_t GetStoredSize() const { return BlockSize(); }
    bool Equals(const LoopOutputSettings& other) const;
};

// Stream state of a failed operation; a failure that stored no code counts as a failed read
// (or write).
inline int StreamState(const Stream& stream, int fallback)
{
    return stream.error != 0 ? stream.error : fallback;
}

template <class Types>
struct TarvelChannelGroupT {
    using GroupSettings = typename Types::GroupSettings;

    std::uint32_t leadWord = 0;  // neither stored nor compared
    GroupSettings settings{};
    std::array<std::uint8_t, 4> acEnabled{};
    std::array<std::uint8_t, 4> dcEnabled{};
    std::uint8_t tachoEnabled = 0;
    std::array<std::uint8_t, 32> reserved{};

    // Block: u32 length, the ChannelGroupSettings block, acEnabled[4], dcEnabled[4],
    // tachoEnabled, reserved[32].
    std::uint32_t BlockSize() const { return settings.GetStoredSize() + 45; }

    bool Read(Stream& stream)
    {
        *this = TarvelChannelGroupT{};
        StreamChunkReader reader;
        if (!reader.Begin(stream)) {
            return false;
        }
        const std::int64_t position = stream.Position();
        if (position < 0) {
            return false;
        }
        if (position < reader.EndPosition() && !settings.Read(stream)) {
            return false;
        }
        return bounded::ReadByteArray(reader, acEnabled.data(), acEnabled.size()) &&
               bounded::ReadByteArray(reader, dcEnabled.data(), dcEnabled.size()) &&
               bounded::ReadByteArray(reader, &tachoEnabled, 1) &&
               bounded::ReadByteArray(reader, reserved.data(), reserved.size()) && reader.End();
    }

    bool Write(Stream& stream)
    {
        StreamChunkWriter writer;
        return writer.Begin(stream, BlockSize()) && settings.Write(stream) &&
               writer.WriteRaw(acEnabled.data(), 4) && writer.WriteRaw(dcEnabled.data(), 4) &&
               writer.WriteValue(tachoEnabled) && writer.WriteRaw(reserved.data(), 32) && writer.End();
    }

    bool Equals(const TarvelChannelGroupT& other) const
    {
        return settings.Equals(other.settings) && acEnabled == other.acEnabled && dcEnabled == other.dcEnabled &&
               tachoEnabled == other.tachoEnabled && reserved == other.reserved;
    }
};

template <class Types>
struct TarvelDefinitionT {
    using Definition = typename Types::Definition;

    std::uint32_t leadWord = 0;  // neither stored nor compared
    Definition definition{};

    // Block: u32 length, the MeasDefinition block.
    std::uint32_t BlockSize() const { return definition.GetStoredSize() + 4; }

    bool Read(Stream& stream)
    {
        *this = TarvelDefinitionT{};
        StreamChunkReader reader;
        if (!reader.Begin(stream)) {
            return false;
        }
        const std::int64_t position = stream.Position();
        if (position < 0) {
            return false;
        }
        if (position < reader.EndPosition() && !definition.Read(stream)) {
            return false;
        }
        return reader.End();
    }

    bool Write(Stream& stream)
    {
        StreamChunkWriter writer;
        return writer.Begin(stream, BlockSize()) && definition.Write(stream) && writer.End();
    }

    bool Equals(const TarvelDefinitionT& other) const { return definition.Equals(other.definition); }
};

// What the online program reads from a Tarvel point file and merges into a script: a name, the
// points' definitions, the sensors by channel and the tachos by group (ascending keys).
template <class Types>
struct TarvelPointSetT {
    std::u16string name;
    std::vector<typename Types::Definition> definitions;
    std::map<std::uint8_t, typename Types::Sensor> sensors;
    std::map<std::uint8_t, typename Types::Tacho> tachos;
};

template <class Types>
class TarvelScriptT {
public:
    using GroupSettings = typename Types::GroupSettings;
    using Definition = typename Types::Definition;
    using RelayAlarm = typename Types::RelayAlarm;
    using Group = TarvelChannelGroupT<Types>;
    using Element = TarvelDefinitionT<Types>;
    using Entry = TarvelEntryT<Definition>;
    using PointSet = TarvelPointSetT<Types>;

    // Header (the header block).
    std::uint32_t leadWord = 0;  // copied; neither stored nor compared
    std::uint32_t groupCount = 0;
    std::uint32_t definitionCount = 0;
    std::uint32_t headerWord = 0;
    std::array<std::uint8_t, 4> options{1, 0, 0, 0};
    std::array<std::uint8_t, 32> reserved{};
    SettingsRecord settings{};
    std::vector<RelayAlarm> relayAlarms;
    std::vector<LoopOutputSettings> loopOutputs;
    std::vector<Entry> entries;
    bool tailFlag1 = false;
    std::u16string name;
    bool tailFlag2 = false;
    // Stored after the header.
    std::vector<Group> groups;
    std::vector<Element> definitions;

    TarvelScriptT() { Init(); }

    // Header to its defaults; `leadWord` stays.
    void Init()
    {
        groupCount = 0;
        definitionCount = 0;
        headerWord = 0;
        options = {1, 0, 0, 0};
        reserved.fill(0);
        settings.Reset();
        relayAlarms.clear();
        loopOutputs.clear();
        entries.clear();
        tailFlag1 = false;
        name.clear();
        tailFlag2 = false;
    }

    // No groups and definitions; the header stays.
    void Clear()
    {
        groupCount = 0;
        definitionCount = 0;
        groups.clear();
        definitions.clear();
    }

    void Release()
    {
        Clear();
        groups.shrink_to_fit();
        definitions.shrink_to_fit();
        ReleaseHeader();
    }

    void ReleaseHeader()
    {
        name = std::u16string();
        relayAlarms = std::vector<RelayAlarm>();
        loopOutputs = std::vector<LoopOutputSettings>();
        entries = std::vector<Entry>();
    }

    void Resize(std::uint32_t groupTotal, std::uint32_t definitionTotal)
    {
        Clear();
        groupCount = groupTotal;
        groups.resize(groupTotal);
        definitionCount = definitionTotal;
        definitions.resize(definitionTotal);
    }

    // Element access; an index beyond the list is ignored.
    void SetGroup(std::size_t i, const Group& group)
    {
        if (i < groups.size()) {
            groups[i] = group;
        }
    }
    void SetGroupSettings(std::size_t i, const GroupSettings& groupSettings)
    {
        if (i < groups.size()) {
            groups[i].settings = groupSettings;
        }
    }
    void SetDefinition(std::size_t i, const Definition& definition)
    {
        if (i < definitions.size()) {
            definitions[i].definition = definition;
        }
    }
    void GetOptions(std::uint8_t* buffer, std::size_t size) const
    {
        if (buffer != nullptr && size >= options.size()) {
            std::memcpy(buffer, options.data(), options.size());
        }
    }
    void SetOptions(const std::uint8_t* buffer, std::size_t size)
    {
        if (buffer != nullptr && size >= options.size()) {
            std::memcpy(options.data(), buffer, options.size());
        }
    }
    void SetHeaderWord(std::uint32_t word) { headerWord = word; }
    bool GetTailFlag1() const { return tailFlag1; }
    void SetTailFlag1(bool flag) { tailFlag1 = flag; }

    // The chain of the groups' settings in order; a default group when there are none.
    GroupSettings& GetGroupChain(GroupSettings& out) const
    {
        out = GroupSettings{};
        if (groups.empty()) {
            return out;
        }
        std::vector<const GroupSettings*> chain;
        chain.reserve(groups.size());
        for (const Group& group : groups) {
            chain.push_back(&group.settings);
        }
        Types::BuildChain(out, chain);
        return out;
    }

    // 54 fixed bytes (length word, three counts, options, reserved, two tail flags), the
    // settings record, the three vectors with their counts and the name.
    std::uint32_t HeaderSize() const
    {
        return 54 + SettingsRecord::STORED_SIZE + bounded::StoredVectorSize(relayAlarms) +
               bounded::StoredVectorSize(loopOutputs) + bounded::StoredVectorSize(entries) + StoredTextSize(name);
    }

    // Header block:
    //   offset 0 u32 length = HeaderSize, 4 u32 groupCount, 8 u32 definitionCount,
    //          12 u32 headerWord, 16 u8[4] options, 20 u8[32] reserved, 52 SettingsRecord (223),
    //          275 u32 relay alarm count + blocks, u32 loop output count + blocks,
    //          u32 entry count + blocks, u8 tailFlag1, u32 name byte count + UTF-16 name,
    //          u8 tailFlag2
    bool ReadHeader(Stream& stream)
    {
        Init();
        leadWord = 0;
        StreamChunkReader reader;
        if (!reader.Begin(stream)) {
            return false;
        }
        if (!reader.ReadValue(groupCount) || !reader.ReadValue(definitionCount) || !reader.ReadValue(headerWord)) {
            return false;
        }
        for (std::uint8_t& option : options) {
            bool flag = option != 0;
            if (!bounded::ReadU8(reader, flag)) {
                return false;
            }
            option = flag ? 1 : 0;
        }
        if (!bounded::ReadByteArray(reader, reserved.data(), reserved.size())) {
            return false;
        }
        const std::int64_t position = stream.Position();
        if (position < 0) {
            return false;
        }
        if (position < reader.EndPosition() && !settings.Read(stream)) {
            return false;
        }
        return bounded::ReadRecordVector(reader, stream, relayAlarms) &&
               bounded::ReadRecordVector(reader, stream, loopOutputs) &&
               bounded::ReadRecordVector(reader, stream, entries) && bounded::ReadU8(reader, tailFlag1) &&
               ReadStoredText(reader, stream, name) && bounded::ReadU8(reader, tailFlag2) && reader.End();
    }

    bool WriteHeader(Stream& stream)
    {
        StreamChunkWriter writer;
        if (!writer.Begin(stream, HeaderSize()) || !writer.WriteValue(groupCount) ||
            !writer.WriteValue(definitionCount) || !writer.WriteValue(headerWord) ||
            !writer.WriteRaw(options.data(), 4) || !writer.WriteRaw(reserved.data(), 32) || !settings.Write(stream)) {
            return false;
        }
        if (!WriteVector(writer, stream, relayAlarms) || !WriteVector(writer, stream, loopOutputs) ||
            !WriteVector(writer, stream, entries)) {
            return false;
        }
        const std::uint8_t flag1 = tailFlag1 ? 1 : 0;
        const std::uint8_t flag2 = tailFlag2 ? 1 : 0;
        return writer.WriteValue(flag1) && WriteStoredText(writer, name) && writer.WriteValue(flag2) && writer.End();
    }

    // File layout: u32 version 1, the header block, groupCount group blocks, definitionCount
    // definition blocks. 0, 3 for another version, else the stream state (20 overrun, 25 read).
    // Lists whose count is 0 keep their elements (Load empties them first).
    int Read(Stream& stream)
    {
        std::uint32_t version = 0;
        if (!stream.Read(&version, sizeof version)) {
            return StreamState(stream, FileErrorCode::Read);
        }
        if (version != TARVEL_SCRIPT_VERSION) {
            return FileErrorCode::BadVersion;
        }
        if (!ReadHeader(stream)) {
            return StreamState(stream, FileErrorCode::Read);
        }
        // Every block takes at least its length word: a count the rest of the stream cannot hold
        // is damage, refused before anything is allocated.
        if (!CountFits(stream, static_cast<std::uint64_t>(groupCount) + definitionCount)) {
            appLog.WriteFormatted(0, L"TarvelScript::Read: %u groups and %u definitions cannot fit the file",
                                  groupCount, definitionCount);
            stream.error = FileErrorCode::StructSizeError;
            return FileErrorCode::StructSizeError;
        }
        if (groupCount > 0) {
            groups.resize(groupCount);
            for (Group& group : groups) {
                if (!group.Read(stream)) {
                    return StreamState(stream, FileErrorCode::Read);
                }
            }
        }
        if (definitionCount > 0) {
            definitions.resize(definitionCount);
            for (Element& element : definitions) {
                if (!element.Read(stream)) {
                    return StreamState(stream, FileErrorCode::Read);
                }
            }
        }
        return 0;
    }

    int Write(Stream& stream)
    {
        const std::uint32_t version = TARVEL_SCRIPT_VERSION;
        if (!stream.Write(&version, sizeof version)) {
            return StreamState(stream, FileErrorCode::Write);
        }
        groupCount = static_cast<std::uint32_t>(groups.size());
        definitionCount = static_cast<std::uint32_t>(definitions.size());
        if (!WriteHeader(stream)) {
            return StreamState(stream, FileErrorCode::Write);
        }
        for (Group& group : groups) {
            if (!group.Write(stream)) {
                return StreamState(stream, FileErrorCode::Write);
            }
        }
        for (Element& element : definitions) {
            if (!element.Write(stream)) {
                return StreamState(stream, FileErrorCode::Write);
            }
        }
        return 0;
    }

    // 26 when the file cannot be opened. A failed read empties both lists; the header keeps
    // what was read.
    int Load(const std::wstring& path)
    {
        Clear();
        StreamFileBuffered file;
        int result = FileErrorCode::FileDescriptor;
        if (file.OpenRead(path)) {
            result = Read(file);
            file.Close();
        }
        if (result != 0) {
            Clear();
        }
        return result;
    }

    int LoadFromFolder(const std::wstring& folder)
    {
        return Load(utils::JoinPath(folder, TARVEL_SCRIPT_FILE_NAME));
    }

    // The online installation runs from this file, so it is never written in place: the script
    // goes to "path.tmp", is synced and read back, and only a verified copy replaces the file,
    // the previous one kept as "path.backup". Any failure leaves the last good script where it
    // was and removes the temporary file. 0, 19 when the written copy reads back differently,
    // else the stream state (26 open failed, 24 write or replace failed).
    int Save(const std::wstring& path)
    {
        const std::filesystem::path target(platform::WideToUtf8(path));
        const std::filesystem::path tmp = platform::TmpPathOf(target);
        const std::wstring tmpWide = platform::Utf8ToWide(tmp.string());
        int result = 0;
        {
            StreamFile file;
            if (!file.OpenWrite(tmpWide)) {
                return StreamState(file, FileErrorCode::FileDescriptor);
            }
            result = Write(file);
            if (result == 0 && file.Commit() != 0) {
                result = FileErrorCode::Write;
            }
            file.Close();
        }
        if (result == 0) {
            TarvelScriptT fresh;
            fresh.Load(tmpWide);
            if (!Equals(fresh, *this)) {
                appLog.WriteFormatted(0, L"TarvelScript::Save: %s reads back differently, not replaced", path);
                result = FileErrorCode::ValidityError;
            }
        }
        if (result == 0) {
            const std::error_code error = platform::CommitReplace(tmp, target, true);
            if (!error) {
                return 0;
            }
            appLog.WriteFormatted(0, L"TarvelScript::Save: %s not replaced: %hs", path, error.message());
            result = FileErrorCode::Write;
        }
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        return result;
    }

    // Merges the points of a Tarvel point file: groups are added (from the group defaults, else
    // default settings) until the highest channel has one; sensors and tachos go to inputs not
    // yet in use; the point definitions are appended.
    void Merge(const PointSet& points, const std::vector<GroupSettings>& groupDefaults)
    {
        if (name.empty()) {
            name = points.name;
        }
        std::uint8_t highest = 0;
        for (const Definition& definition : points.definitions) {
            highest = std::max(highest, Types::PointChannel(definition));
        }
        for (const auto& entry : points.sensors) {
            highest = std::max(highest, entry.first);
        }
        for (const auto& entry : points.tachos) {
            highest = std::max(highest, static_cast<std::uint8_t>(4 * entry.first));
        }
        const std::size_t needed = highest / 4 + 1;
        while (groups.size() < needed) {
            Group group;
            const std::size_t k = groups.size();
            if (k < groupDefaults.size()) {
                group.settings = groupDefaults[k];
            }
            groups.push_back(std::move(group));
        }
        groupCount = static_cast<std::uint32_t>(groups.size());
        for (const auto& [channel, sensor] : points.sensors) {
            const std::size_t g = channel / 4;
            const std::size_t i = channel % 4;
            if (g < groups.size() && groups[g].acEnabled[i] == 0) {
                groups[g].acEnabled[i] = 1;
                Types::SetAcSensor(groups[g].settings, static_cast<int>(i), sensor);
            }
        }
        for (const auto& [g, tacho] : points.tachos) {
            if (g < groups.size() && groups[g].tachoEnabled == 0) {
                groups[g].tachoEnabled = 1;
                Types::SetTacho(groups[g].settings, tacho);
            }
        }
        for (const Definition& definition : points.definitions) {
            Element element;
            element.definition = definition;
            definitions.push_back(std::move(element));
        }
        definitionCount = static_cast<std::uint32_t>(definitions.size());
    }

    static bool HeaderEquals(const TarvelScriptT& a, const TarvelScriptT& b)
    {
        return a.groupCount == b.groupCount && a.definitionCount == b.definitionCount &&
               a.headerWord == b.headerWord && a.options == b.options && a.reserved == b.reserved &&
               EqualSettings(a.settings, b.settings) && bounded::EqualRecordVectors(a.relayAlarms, b.relayAlarms) &&
               bounded::EqualRecordVectors(a.loopOutputs, b.loopOutputs) &&
               bounded::EqualRecordVectors(a.entries, b.entries) && a.tailFlag1 == b.tailFlag1 &&
               a.name == b.name && a.tailFlag2 == b.tailFlag2;
    }

    static bool Equals(const TarvelScriptT& a, const TarvelScriptT& b)
    {
        return HeaderEquals(a, b) && bounded::EqualRecordVectors(a.groups, b.groups) &&
               bounded::EqualRecordVectors(a.definitions, b.definitions);
    }

private:
    template <class T>
    static bool WriteVector(StreamChunkWriter& writer, Stream& stream, std::vector<T>& vector)
    {
        const auto count = static_cast<std::uint32_t>(vector.size());
        if (!writer.WriteValue(count)) {
            return false;
        }
        for (T& element : vector) {
            if (!element.Write(stream)) {
                return false;
            }
        }
        return true;
    }

    static bool CountFits(Stream& stream, std::uint64_t blocks)
    {
        const std::int64_t size = stream.Size();
        const std::int64_t position = stream.Position();
        if (size < 0 || position < 0) {
            return true;  // unknown size: the block reads stop at the end
        }
        const std::int64_t left = size > position ? size - position : 0;
        return blocks <= static_cast<std::uint64_t>(left) / bounded::MIN_ELEMENT_SIZE;
    }
};

}  // namespace k6120

// ---- The script over the system's records ----

namespace k6120 {

// The records as the script carries them: the record itself with the member names the script's
// templates use (a TarvelMeasDefinition is a MeasDefinition everywhere else).
struct TarvelMeasDefinition : MeasDefinition {
    TarvelMeasDefinition() = default;
    TarvelMeasDefinition(const MeasDefinition& definition) : MeasDefinition(definition) {}
    std::uint32_t GetStoredSize() const { return BlockSize(); }
    bool Equals(const TarvelMeasDefinition& other) const { return MeasDefinition::Equals(*this, other); }
};

// Prepares the definition of a fresh Tarvel entry: a measurement of the overall kind with the
// overall kind block's defaults, in the current ANSI code page, marked valid.
inline void PrepareTarvelEntryDefinition(TarvelMeasDefinition& definition)
{
    definition.codePage = static_cast<std::uint32_t>(platform::AnsiCodePage());
    definition.content.itemKind = ItemContent::MEASUREMENT;
    DataCellTypeParam& param = definition.content.settings.definition;
    param.dataType = DATA_TYPE_WIDEBAND;
    param.LoadKindDefaults();
    definition.content.settings.valid = true;
}

struct TarvelGroupSettings : ChannelGroupSettings {
    TarvelGroupSettings() : ChannelGroupSettings(ChannelGroupSettings::Default()) {}
    TarvelGroupSettings(const ChannelGroupSettings& group) : ChannelGroupSettings(group) {}
    std::uint32_t GetStoredSize() const { return BlockSize(); }
};

struct TarvelRelayAlarm : DefinitionTextItem {
    TarvelRelayAlarm() = default;
    TarvelRelayAlarm(const DefinitionTextItem& item) : DefinitionTextItem(item) {}
    bool Equals(const TarvelRelayAlarm& other) const { return DefinitionTextItem::operator==(other); }
};

struct TarvelTypes {
    using GroupSettings = TarvelGroupSettings;
    using Definition = TarvelMeasDefinition;
    using RelayAlarm = TarvelRelayAlarm;
    using Sensor = SensorSettings;
    using Tacho = TachoSettings;

    static void SetAcSensor(GroupSettings& group, int position, const Sensor& sensor)
    {
        group.acSensors[static_cast<std::size_t>(position)] = sensor;
    }
    static void SetTacho(GroupSettings& group, const Tacho& tacho) { group.tacho = tacho; }
    static std::uint8_t PointChannel(const Definition& definition)
    {
        return definition.content.settings.definition.block.tarvelPoint.channel;
    }
    static void BuildChain(GroupSettings& out, const std::vector<const GroupSettings*>& groups)
    {
        std::vector<ChannelGroupSettings> list;
        list.reserve(groups.size());
        for (const GroupSettings* group : groups) {
            list.push_back(*group);
        }
        ChannelGroupSettings::BuildChain(out, list);
    }
};

using TarvelScript = TarvelScriptT<TarvelTypes>;
using TarvelChannelGroup = TarvelChannelGroupT<TarvelTypes>;
using TarvelDefinition = TarvelDefinitionT<TarvelTypes>;
using TarvelEntry = TarvelEntryT<TarvelMeasDefinition>;
using TarvelPointSet = TarvelPointSetT<TarvelTypes>;

// n elements of two arrays pairwise: definitions by their measurement definitions, groups by the
// group element rule. Null arrays are equal only for n = 0.
inline bool EqualDefinitionArrays(const TarvelDefinition* a, const TarvelDefinition* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (a == nullptr || b == nullptr || !a[i].Equals(b[i])) {
            return false;
        }
    }
    return true;
}

inline bool EqualGroupArrays(const TarvelChannelGroup* a, const TarvelChannelGroup* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (a == nullptr || b == nullptr || !a[i].Equals(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace k6120
