#pragma once

#include "buffers/BlockHeader.hpp"
#include "instrument/GraphSettings.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "settings/MeasDefinition.hpp"
#include "settings/MeasSettings.hpp"
#include "settings/SensorSettings.hpp"
#include "storage/Stream.hpp"
#include "zdm/Record.hpp"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A machine-model study: a folder holding the project settings ("zdm"), the two measurement
// definitions ("script"), the project information ("info"), the machine model ("mesh") and the
// record data file of the "data" folder with one stored record per measured direction. The
// project keeps settings and definitions in step with their files, indexes the stored records and
// computes the operating shapes the model view animates. Every failed check raises
// zdm::Exception.
namespace zdm {

// A failed check: an interface error code (a stream's own code, or 2, 3, 10, 27, 28, 29, 30),
// the source unit and the number of the check.
class Exception : public std::exception {
public:
    Exception(std::int32_t code, std::string detail, std::string file, std::int32_t line)
        : code(code), detail(std::move(detail)), file(std::move(file)), line(line)
    {
    }
    const char* what() const noexcept override { return detail.c_str(); }

    std::int32_t code = 0;
    std::string detail;
    std::string file;
    std::int32_t line = 0;
};

struct ZdmSettings {
    std::uint32_t referenceDirection = 1;
    double animationFrequency = 50.0;
    std::uint32_t currentDirection = 1;
    std::uint8_t hideMeasured = 0;
    std::uint8_t blinkUnmeasured = 0;
    double vibrationScale = 0.5;

    // Exact comparison; two NaN values count as equal.
    bool operator==(const ZdmSettings& other) const;
    bool operator!=(const ZdmSettings& other) const { return !(*this == other); }
};

// True for the kinds a project can hold: 9 orders, 10 amplitude and phase, 11 frequency response.
bool IsZdmKind(std::int32_t kind);

// The largest double: a value the measurement did not give.
inline constexpr double MISSING_VALUE = 1.7976931348623157e308;

// The line of a frequency-response record animated at `frequency` with `step` Hz per line:
// the quotient truncated toward zero; the largest u32 (no line) when it is not a number, -1 or
// less, or 2^32 or more.
std::uint32_t ShapeLine(double frequency, double step);

// One component of an operating shape: amplitude in the record's unit, phase in radians.
struct ShapeComponent {
    double amplitude = 0.0;
    double phase = 0.0;
    double frequency = 0.0;
};

// Where a direction's record lies in the data file (memory only).
struct RecordEntry {
    std::uint64_t recordOffset = 0;
    std::uint64_t sensorOffset[2] = {0, 0};
    // 0: the direction has no stored record.
    std::uint64_t dataOffset = 0;
    k6120::BlockHeader header;
    // Writing the entry failed: it is refused until the records are loaded again.
    bool broken = false;
};

class ZdmProject {
public:
    using ShapeTable = std::map<std::uint32_t, std::vector<ShapeComponent>>;

    ZdmProject();
    ~ZdmProject();
    ZdmProject(const ZdmProject&) = delete;
    ZdmProject& operator=(const ZdmProject&) = delete;

    void ResetDefinitions();
    void Reset();
    void SetPath(const std::wstring& folder) { path = folder; }
    const std::wstring& GetPath() const { return path; }
    void Create(const std::wstring& folder);
    void CreateFiles();
    void Open(const std::wstring& folder);
    void Reload();
    void ReadSettings();
    void ReadScript();
    void WriteSettings();
    void WriteScript();
    bool HasData() const;
    const std::vector<k6120::SensorSettings>& GetSensors();
    bool SensorsMatch(const IRecord& record);
    void CloseData();
    void Close();
    void ClearMeasurements();
    void Delete();
    void SetSettings(const ZdmSettings& newSettings);
    void SetCurrentDirection(std::uint32_t direction);
    void SetDisplaySwitches(bool hide, bool blink);
    void SetMeasSettings(const k6120::MeasSettings& newSettings);
    void SetSettingsAndMeasSettings(const ZdmSettings& newSettings, const k6120::MeasSettings& newMeasSettings);
    bool DefinitionDiffers(const k6120::MeasSettings& newSettings) const;
    void SetGraphSettings(const k6120::GraphSettings& graph);
    // The window records the graph's signals were made with: the first replaces the measurement's
    // amplitude window, the second its second window (frequency response only; another kind
    // raises code 28). Null leaves a record as it is. "script" is written when anything changed
    // or the project was already modified.
    void SetSignalCharacteristics(const k6120::WindowParam* first, const k6120::WindowParam* second);

    std::wstring SettingsPath() const;
    std::wstring DataFolderPath() const;
    std::wstring DataFilePath() const;
    std::wstring MeshPath() const;
    std::wstring ScriptPath() const;
    std::wstring JournalPath() const;

    // ---- record store ----
    // Rebuilds the index, the reference and the shapes from the data file. A last record cut
    // short by the end of the file is left out (and logged); the next save cuts it off.
    void LoadRecords();
    bool IsMeasured(std::uint32_t direction);
    void ReadRecord(std::uint32_t direction, IRecord& target);
    // Stores a measured record (a binder) of a direction; a frequency response also averages the
    // input spectrum and coherence into the reference.
    void SaveRecord(std::uint32_t direction, IRecord& record, const double* inputSpectrum,
                    const k6120::ChannelGroupSettings& channels);
    std::set<std::uint32_t> MeasuredDirections() const;
    const ShapeTable& GetShapes();
    std::vector<ShapeComponent> ShapesOf(std::uint32_t direction) const;

    // ---- state ----
    bool IsModified() const { return modified; }
    bool IsDataChanged() const { return dataChanged; }
    const ZdmSettings& GetSettings() const { return settings; }
    const k6120::MeasDefinition& GetPointDefinition() const { return pointDefinition; }
    const k6120::MeasDefinition& GetMeasDefinition() const { return measDefinition; }
    const RecordFresp* GetReference() const { return reference.get(); }
    const std::map<std::uint32_t, RecordEntry>& GetRecords() const { return records; }
    // The file position where a last record cut short begins; -1 when none was found.
    std::int64_t GetTornTailOffset() const { return tornTail; }

private:
    [[noreturn]] static void Fail(std::int32_t code, std::int32_t line);
    static void Check(bool ok, std::int32_t code, std::int32_t line)
    {
        if (!ok) {
            Fail(code, line);
        }
    }
    // The record's sensor units against `stored` (those of the settings while the data folder is there).
    static bool SensorsMatchStored(const IRecord& record, const std::vector<k6120::SensorSettings>& stored);
    void ReadSettingsFile(const std::wstring& source);
    void ReadScriptFile(const std::wstring& source);
    // The measurement's definition from the first stored record of the data file (a record that
    // opens the file carries it); false when there is none of a project kind.
    bool DefinitionFromData();
    // A rewrite of a stored record in place that a kill interrupted is finished from its journal
    // (or dropped when the journal itself is not whole) before the records are read.
    void FinishPendingRewrite();
    void WriteStoredRecord(std::uint32_t direction, const IRecord& record, RecordEntry& entry);
    // From `in` (the data file); `direction` is in/out: a new entry takes the stored one.
    void ReadStoredRecord(k6120::Stream& in, std::uint32_t& direction, IRecord& target, RecordEntry& entry, bool isNew);
    void ComputeShape(std::uint32_t direction, const IRecord& record);
    void EnsureRecordsLoaded();
    // Cuts a torn last record off the data file before anything is appended.
    void CutTornTail();
    // Whether the data file holds only zero bytes from `from` to `size`.
    bool TailIsZeros(std::int64_t from, std::int64_t size);

    bool modified = true;
    bool dataChanged = false;
    std::wstring path;
    k6120::StreamFile dataStream;
    ZdmSettings settings;
    k6120::MeasDefinition pointDefinition;
    k6120::MeasDefinition measDefinition;
    std::map<std::uint32_t, RecordEntry> records;
    ShapeTable shapes;
    std::unique_ptr<RecordFresp> reference;
    std::vector<k6120::SensorSettings> sensors;
    std::int64_t tornTail = -1;
};

}  // namespace zdm
