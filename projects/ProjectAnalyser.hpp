#pragma once

#include "buffers/ProjectAnalyserLink.hpp"
#include "buffers/Reference.hpp"
#include "projects/Project.hpp"
#include "settings/MeasDefinition.hpp"
#include "settings/ProjectInfo.hpp"
#include "utils/Hook.hpp"

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The analyser project: a tree of measurement definitions (root, machines, points, measurements)
// held as one list in depth-first order with an index by identifier, stored in the project
// folder as "script" beside the extras document "scriptex", the summary "info" and the node
// files. The project owns its records; pointers handed out stay valid until the record is
// removed or the list is cleared.
namespace k6120 {

// Tells the user what a project did on its own while it opened (a script restored from its
// backup); the screens register a notice. Unset, the text only goes to the log.
utils::Hook<void(const std::wstring& text)>& ProjectNotice();

class ProjectAnalyser : public Project, public ProjectAnalyserLink {
public:
    // Node levels.
    static constexpr std::uint32_t LEVEL_ROOT = 0;
    static constexpr std::uint32_t LEVEL_MACHINE = 1;
    static constexpr std::uint32_t LEVEL_POINT = 2;
    static constexpr std::uint32_t LEVEL_MEASUREMENT = 3;
    // The version the writer puts into "script".
    static constexpr std::int32_t SCRIPT_VERSION = 5;

    // Options of ClearRange.
    enum ClearOption : std::uint32_t {
        CLEAR_CHECKS = 1u << 0,
        CLEAR_DATA = 1u << 1,
        CLEAR_REFERENCE = 1u << 2,
        CLEAR_BORDERS = 1u << 3,
        CLEAR_LIMITS = 1u << 4,
        CLEAR_NOTES = 1u << 5,
        CLEAR_REMOVE = 1u << 6,
        CLEAR_RESET_CURRENT = 1u << 7,
        CLEAR_DROP_REMEMBERED = 1u << 8,
        CLEAR_ALL = 0x1FF,
    };

    using Records = std::vector<std::unique_ptr<MeasDefinition>>;

    // Walkers over the list from a start position (see the kinds).
    class Enumerator {
    public:
        virtual ~Enumerator() = default;
        virtual bool IsValid() const = 0;
        virtual void Next() = 0;
        MeasDefinition* Current() const { return IsValid() ? (*m_records)[m_position].get() : nullptr; }
        std::size_t Position() const { return m_position; }

    protected:
        Enumerator(const Records& records, std::size_t start);
        const Records* m_records;
        std::size_t m_position;
        const MeasDefinition* m_start = nullptr;
    };
    // The start node and all its descendants.
    class EnumeratorItems : public Enumerator {
    public:
        EnumeratorItems(const Records& records, std::size_t start) : Enumerator(records, start) {}
        bool IsValid() const override;
        void Next() override;
    };
    // The direct children of the start node.
    class EnumeratorChildren : public Enumerator {
    public:
        EnumeratorChildren(const Records& records, std::size_t start);
        bool IsValid() const override;
        void Next() override;
    };
    // The following siblings of the start node.
    class EnumeratorSiblings : public Enumerator {
    public:
        EnumeratorSiblings(const Records& records, std::size_t start);
        bool IsValid() const override;
        void Next() override;
    };

    ProjectAnalyser() = default;
    ~ProjectAnalyser() override;

    // ---- state ----
    bool IsTreeChanged() const { return m_flags[0] != 0; }
    bool IsRecordsChanged() const { return m_flags[1] != 0; }
    bool IsOpen() const { return m_flags[2] != 0; }
    bool IsSaved() const { return m_flags[3] != 0; }
    bool ExtrasChanged() const { return m_extrasChanged; }
    // The last Open restored "script" from its backup (the damaged file was kept aside).
    bool WasRecovered() const { return m_recovered; }
    std::size_t Count() const { return m_records.size(); }
    const Records& GetRecords() const { return m_records; }

    // ---- queries ----
    // The list position of the identifier; Count() when absent (also for -1).
    std::size_t PositionOf(std::int32_t id) const;
    MeasDefinition* GetRecord(std::int32_t id) const;
    MeasDefinition* GetRoot() const;
    MeasDefinition* GetChild(std::int32_t parent, std::int32_t id) const;
    MeasDefinition* GetParent(std::int32_t id) const;
    MeasDefinition* GetMachine(std::int32_t id) const;
    std::vector<MeasDefinition*> FindChildren(std::int32_t id) const;
    std::vector<MeasDefinition*> CollectSubtree(std::int32_t id) const;
    bool ChildNameExists(std::int32_t parent, std::string_view name) const;
    MeasDefinition* NextValidSibling(std::int32_t parent, std::int32_t id) const;
    std::int32_t RootLevel() const;
    bool IsRouteOrMachine() const;
    static int ClassifyScriptVersion(std::int32_t version);
    std::uint32_t NewId() const;
    bool HasData(std::int32_t id, bool countRecordings) const;
    bool SubtreeHasData(std::int32_t id, bool countRecordings) const;
    std::uint8_t SubtreeStatus(std::int32_t id) const;
    bool AnyPointValueSet(std::int32_t machineId) const;

    // ---- script file ----
    // Reads a whole "script" into the (empty) list. 0, 26 / 2 for a file that cannot be opened or
    // whose header is short, 4 for versions 3 and 4, 3 for other versions, 20 when a block is cut
    // short or damaged before the end of the file (nothing of the file is then kept), or the
    // result of putting the list into depth-first order (9, 16, 30).
    int ReadScript(const std::wstring& path);
    int ReadScriptFrom(Stream& stream);
    // Writes the header and the records; tallies the written measurements when asked.
    struct ScriptTally {
        bool allMeasured = true;
        bool someMeasured = false;
        bool someAlarm = false;
    };
    int WriteScript(Stream& stream, ScriptTally* tally);

    // ---- open, save, lifecycle ----
    int Open(const std::wstring& folder, const std::wstring& name, bool skipLockCheck = false);
    int Save();
    int SaveAs(const std::wstring& folder, const std::wstring& name);
    int SaveTo(const std::wstring& folder, const std::wstring& name);
    void Close();
    void ClearRecords();
    // Binds folder and name without touching the disc (the caller names an existing folder).
    void SetBinding(const std::wstring& folder, const std::wstring& name)
    {
        m_folder = folder;
        m_name = name;
    }
    int NewWithRoot(const MeasDefinition* root);
    // A new project in memory whose root is a point made from the default record with the
    // channel-group settings (the defaults when none are given).
    int ResetWithPoint(const ChannelGroupSettings* channels)
    {
        MeasDefinition point = MeasDefinition::Default();
        MeasDefinition::MakeMeasuringPlace(point);
        point.id = 0;
        point.parentId = 0;
        point.linkWord = 0;
        point.cellId = 0;
        point.auxWordC = 0;
        if (channels != nullptr) {
            point.content.channels = *channels;
        }
        return NewWithRoot(&point);
    }
    // The item and everything below it, in tree order.
    std::vector<MeasDefinition*> CollectItems(std::int32_t id) const { return CollectSubtree(id); }
    // A new project of a point (the first item, identifiers and links cleared) and the measurements
    // among the other items; stays empty when the first item is no point.
    int BuildFromItems(const std::vector<MeasDefinition*>& items)
    {
        return NewFromPointRecords(std::vector<const MeasDefinition*>(items.begin(), items.end()));
    }
    // The first item is a root or a machine: a route or a machine tree rather than one point.
    bool IsStructured() const { return IsRouteOrMachine(); }
    int NewFromPointRecords(const std::vector<const MeasDefinition*>& records);
    void AppendRecord(std::unique_ptr<MeasDefinition> record);
    void AddRecord(const MeasDefinition* record, std::int32_t parentId);
    int CreateLock();
    int RemoveLock();
    bool IsLocked() const;
    // Opens the project of folder/name (restoring its script from the backup when needed),
    // saves its script when the tree changed on opening or the summary "info" is missing, and its
    // extras when they changed, then closes it. The first failing code, else 0.
    static int Touch(const std::wstring& folder, const std::wstring& name);

    // ---- tree editing ----
    int InsertItem(std::int32_t parent, std::int32_t positionNode, std::string_view name, std::uint32_t codePage,
                   bool checkName, MeasDefinition** created);
    int DuplicateItem(std::int32_t parent, std::int32_t source, std::string_view newName, std::uint32_t codePage,
                      MeasDefinition** created);
    int RenameItem(std::int32_t parent, std::int32_t id, std::string_view newName, std::uint32_t codePage,
                   bool checkName);
    int UpdateRecord(const MeasDefinition& record, bool structural);
    int SwapSiblings(std::int32_t parent, std::int32_t a, std::int32_t b);
    std::size_t RemoveAt(std::size_t position);
    void InsertRecordAt(std::unique_ptr<MeasDefinition> record, std::size_t position);
    void InsertRecordsAt(Records records, std::size_t position);
    void ClearRange(std::size_t first, std::size_t end, std::uint32_t options);
    int ClearSubtree(std::int32_t parent, std::int32_t id, std::uint32_t options);
    int ClearChecksAndData(std::int32_t parent, std::int32_t id, bool resetCurrent);
    int DeleteItem(std::int32_t parent, std::int32_t id);
    int DeleteOrDisable(std::int32_t parent, std::int32_t id);
    int DeleteInvalidMeasurements(std::int32_t id);
    int ClearMeasurementData(MeasDefinition& record, bool resetCurrent, bool dropRemembered);
    static void ResetResults(MeasDefinition& record, bool resetCurrent, bool dropRemembered);
    static void DeleteNodeFiles(const std::wstring& projectFolder, std::uint32_t id);
    int ClearAllData(bool resetCurrent, bool dropRemembered);
    int ClearChecksItem(std::int32_t parent, std::int32_t id);

    // ---- extras ----
    const Json::Value& GetExtras() const { return m_extras; }
    Json::Value GetExtra(const std::string& key) const;
    void SetExtra(const std::string& key, const Json::Value& value);
    Json::Value GetLimits(std::int32_t id) const;
    void SetLimits(std::int32_t id, const Json::Value& limits, const Json::Value& alarms);
    Json::Value GetAlarms() const;
    std::vector<std::wstring> BorderFiles(std::int32_t id) const;
    int SaveExtras();

    // ---- references ----
    bool FindReference(std::uint32_t id, Stream*& stream) override;

    // ---- the buffers' view of the project ----
    std::int32_t UpdateRecord(const MeasDefinition& definition, std::int32_t flag) override;
    std::int32_t ClearPointData(MeasDefinition& definition, bool keepSummary, bool dropPrevious) override;
    const MeasDefinition* FindRecord(std::uint32_t pointId) const override;
    void SetPointLimits(std::uint32_t pointId, const Json::Value& pointLimits, const Json::Value& projectLimits) override;
    std::vector<std::wstring> GetPointBorders(std::uint32_t pointId) const override;
    Json::Value GetPointLimits(std::uint32_t pointId) const override;
    Json::Value GetProjectAlarms() const override { return GetAlarms(); }
    // "scriptex" of the open project; empty when none is open.
    std::wstring LimitsFileName() const override;
    // The extras read again from "scriptex": a file that cannot be read or is no JSON object
    // leaves the limits in memory as they were; unsaved changes in memory are kept too.
    int ReloadLimits(int& line) override;

private:
    void SetTreeChanged() { m_flags[0] = 1; }
    void SetRecordsChanged() { m_flags[1] = 1; }
    void Reindex(std::size_t from);
    std::size_t SubtreeEnd(std::size_t position) const;
    bool IsInvalidMeasurement(const MeasDefinition& record) const;
    bool WillBeWritten(const MeasDefinition& record) const;
    int OrderRecords();
    int Recover(int firstResult);
    void RenumberSubtree(Records& copies, std::size_t position, std::uint32_t& nextId);
    void DropExtrasEntry(const char* key, std::uint32_t id);

    Records m_records;
    std::map<std::int32_t, std::int32_t> m_index;
    Json::Value m_extras{Json::objectValue};
    bool m_extrasChanged = false;
    bool m_recovered = false;
    ReferenceIndex m_references;
};

// ---- free functions on a project folder ----
int CreateAnalyserProject(const std::wstring& folder, const std::wstring& name, const MeasDefinition& root);
int CopyProjectStructure(const std::wstring& folder, const std::wstring& target, const std::wstring& source);
int ClearProjectData(const std::wstring& folder, const std::wstring& name);
int ClearChecksOfProject(const std::wstring& folder, const std::wstring& name);
bool DeleteDataFolders(const std::wstring& folder, const std::wstring& name);
bool ReadRoot(const std::wstring& folder, const std::wstring& name, MeasDefinition& root);
std::int32_t RootLevelOf(const std::wstring& folder, const std::wstring& name);
bool RootHasNotes(const std::wstring& folder, const std::wstring& name);
bool ProjectHasData(const std::wstring& folder, const std::wstring& name);
// Whether folder/name holds an analyser project: its "script" as the file itself, its backup or
// its temporary copy, or a point's data file "Data_*.bin" (in "data", or beside the script as old
// projects keep them).
bool IsAnalyserProjectFolder(const std::wstring& folder, const std::wstring& name);
// True for a folder name that reads as six whole numbers joined by "_" (a trend folder).
bool IsTrendFolderName(std::wstring_view name);
bool WriteInfo(const std::wstring& projectPath, ProjectInfoRecord info);
// Reads "info" (0 with its content), 2/25/19 for a short, unreadable or foreign file.
int ReadInfo(const std::wstring& projectPath, ProjectInfoRecord& info);
void GetProjectInfo(const std::wstring& folder, const std::wstring& name, ProjectInfoRecord& info);

// Node file names.
std::wstring NodeDataFile(std::uint32_t id);       // "data/Data_%05d.bin"
std::wstring NodeRecordsFolder(std::uint32_t id);  // "records/Records_%05d"
std::wstring NodeImagesFolder(std::uint32_t id);   // "images/Images_%05d"
std::wstring NodeRefFile(std::uint32_t id);        // "ref/Ref_%05d.bin"
std::wstring NodeNotesFile(std::uint32_t id);      // "notices/Notices_%05d.txt"

}  // namespace k6120
