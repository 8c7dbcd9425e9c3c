/*
 * Keeps one project as a folder on disc, with two small files (settings and script) and a data
 * folder, mirrored in memory. Loading reads the settings, then the script, then the records; a
 * damaged small file is copied aside and rebuilt from its backup or a fallback, while one that
 * cannot be opened or has an unsupported version ends in an exception. Setters compare with the
 * current values first, then change memory and rewrite the file concerned. A new reference
 * direction or measurement definition deletes the data folder on the way. Exceptions carry a code
 * and a fixed position number, which the repair code tests.
 */
#include "zdm/ZdmProject.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "settings/DataNames.hpp"
#include "settings/ProjectInfo.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/StreamChunk.hpp"
#include "platform/FileReplace.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace zdm {

using k6120::FileErrorCode::BadVersion;
using k6120::FileErrorCode::CompatibilityError;
using k6120::FileErrorCode::InvalidArgument;

namespace {

constexpr const char* SOURCE_UNIT = "zdm_project";
constexpr std::uint32_t SETTINGS_VERSION = 1;
constexpr std::uint32_t SCRIPT_VERSION = 5;
constexpr std::uint32_t SETTINGS_CHUNK_SIZE = 30;
constexpr std::uint32_t POINT_ID = 1;
// Besides linking the two definitions, this id picks the data file in DataFilePath, so a different
// value would no longer lead to the records of existing projects.
constexpr std::uint32_t MEASUREMENT_ID = 2;

// NaN is unequal to itself, so with a plain comparison settings holding one would differ from
// their own copy, and SetSettings would rewrite the file on each call.
bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// A read can come up short without the stream noting an error; the fallback then keeps the
// exception from carrying code 0.
int StreamCode(const k6120::Stream& stream, int fallback)
{
    return stream.error != 0 ? stream.error : fallback;
}

// The project's small files are far below this; a larger one is no file of ours.
constexpr std::uintmax_t MAX_SMALL_FILE = 16u << 20;

// Writes the whole new content of a file crash-safe: a synced temporary file renamed over the
// name, the old content kept as "<name>.backup". The name always holds one whole version.
void ReplaceFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes, std::int32_t line)
{
    const std::error_code ec = platform::ReplaceFileContents(platform::WideToUtf8(path), bytes, true);
    if (ec) {
        throw Exception(k6120::FileErrorCode::Write, "could not replace " + platform::WideToUtf8(path) + ": " + ec.message(),
                        SOURCE_UNIT, line);
    }
}

std::wstring BackupOf(const std::wstring& path) { return path + L".backup"; }

// A file that failed to read is copied aside under the first free "<name>.damaged", "…damaged01",
// …, so nothing later overwrites it.
void KeepDamagedCopy(const std::wstring& path)
{
    // The first copy is "script.damaged", the next "script.damaged01", then "script.damaged02". A
    // failed copy is only logged, so the repair that called this still goes on.
    std::wstring target = path + L".damaged";
    for (int n = 1; k6120::PathExists(target) && n < 1000; ++n) {
        target = path + platform::FormatWide(L".damaged%02d", n);
    }
    if (!k6120::copy_file_synced(nullptr, path, target, true, nullptr)) {
        appLog.WriteFormatted(0, L"ZdmProject: the damaged %s could not be kept as %s", path, target);
    }
}

// Scripts read before, by their bytes: a project opened again (after its saves, or another project
// of the same definitions) takes the two definitions without reading them anew. A reading depends
// on the bytes alone, so the same bytes give the same definitions. Only whole readings are kept.
class ZdmParsedScripts {
public:
    bool Find(const std::vector<std::uint8_t>& bytes, k6120::MeasDefinition& point, k6120::MeasDefinition& measurement)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Compares whole contents rather than a hash, so two different scripts cannot be taken for
        // one another. At most eight entries are searched.
        const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.bytes == bytes; });
        if (it == m_entries.end()) {
            return false;
        }
        point = it->point;
        measurement = it->measurement;
        return true;
    }

    void Keep(std::vector<std::uint8_t> bytes, const k6120::MeasDefinition& point, const k6120::MeasDefinition& measurement)
    {
        // The lock covers both the choice of the slot and the write to it, as Find may run on
        // another thread.
        const std::lock_guard<std::mutex> lock(m_mutex);
        Entry entry{std::move(bytes), point, measurement};
        if (m_entries.size() < CAPACITY) {
            m_entries.push_back(std::move(entry));
        } else {
            m_entries[m_next] = std::move(entry);
        }
        // Advances during filling too: after the eighth entry it is back at 0, so the ninth
        // replaces entry 0, the tenth entry 1, and so on in order of age.
        m_next = (m_next + 1) % CAPACITY;
    }

private:
    static constexpr std::size_t CAPACITY = 8;
    struct Entry {
        std::vector<std::uint8_t> bytes;
        k6120::MeasDefinition point;
        k6120::MeasDefinition measurement;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    // The place of the next entry: once all are taken, the oldest.
    std::size_t m_next = 0;
};

ZdmParsedScripts& ParsedScripts()
{
    // Shared by all projects of the process and built on first use; the language makes that first
    // construction thread-safe, and the class's own mutex guards the later calls.
    static ZdmParsedScripts scripts;
    return scripts;
}

}  // namespace

// SetSettings relies on this to skip needless writes, so a new field has to be compared here as
// well, or a change to it alone would never be stored.
bool ZdmSettings::operator==(const ZdmSettings& other) const
{
    return referenceDirection == other.referenceDirection &&
           SameDouble(animationFrequency, other.animationFrequency) && currentDirection == other.currentDirection &&
           hideMeasured == other.hideMeasured && blinkUnmeasured == other.blinkUnmeasured &&
           SameDouble(vibrationScale, other.vibrationScale);
}

bool IsZdmKind(std::int32_t kind)
{
    return kind == k6120::DATA_TYPE_ORDERS || kind == k6120::DATA_TYPE_APS || kind == k6120::DATA_TYPE_FRESP;
}

void ZdmProject::Fail(std::int32_t code, std::int32_t line) { throw Exception(code, std::string(), SOURCE_UNIT, line); }

ZdmProject::ZdmProject() { ResetDefinitions(); }

ZdmProject::~ZdmProject() = default;

// Builds the default pair: a measuring place at the root and, below it, a frequency response
// measurement. The general setup of each definition comes first and the ids, parents and kinds are
// set on top of it. The constructor, Reset and a project without a script all start from here.
void ZdmProject::ResetDefinitions()
{
    k6120::MeasDefinition::MakeMeasuringPlace(pointDefinition);
    pointDefinition.id = POINT_ID;
    pointDefinition.parentId = 0;
    pointDefinition.content.itemKind = k6120::ItemContent::MEASURING_PLACE;
    pointDefinition.SetNameToKey(65001);

    k6120::MeasDefinition::MakeMeasurement(measDefinition);
    measDefinition.id = MEASUREMENT_ID;
    measDefinition.parentId = POINT_ID;
    measDefinition.content.itemKind = k6120::ItemContent::MEASUREMENT;
    measDefinition.content.settings.definition.SetKind(k6120::DATA_TYPE_FRESP, globals.unitsType, true);
    measDefinition.SetNameToKey(65001);
}

void ZdmProject::Reset()
{
    modified = true;
    CloseData();
    ResetDefinitions();
    settings = ZdmSettings();
}

std::wstring ZdmProject::SettingsPath() const { return k6120::JoinPath(path, L"zdm"); }
std::wstring ZdmProject::DataFolderPath() const { return k6120::JoinPath(path, L"data"); }
std::wstring ZdmProject::DataFilePath() const
{
    return k6120::GetDataFileInFolder(static_cast<std::int32_t>(MEASUREMENT_ID), DataFolderPath());
}
std::wstring ZdmProject::MeshPath() const { return k6120::JoinPath(path, L"mesh"); }
std::wstring ZdmProject::ScriptPath() const { return k6120::JoinPath(path, L"script"); }

void ZdmProject::Create(const std::wstring& folder)
{
    path = folder;
    CreateFiles();
}

// Writes the current settings and definitions, not fresh defaults; a caller wanting those has to
// reset first. An existing folder is accepted, and its two files are replaced with their old
// content kept as backups. The change flags are cleared before the first step that can fail.
void ZdmProject::CreateFiles()
{
    modified = false;
    dataChanged = false;
    if (!k6120::IsDir(path)) {
        const int code = k6120::CreateDirRecursive(path);
        Check(code == 0, code, 195);
    }
    WriteSettings();
    WriteScript();
}

void ZdmProject::Open(const std::wstring& folder)
{
    path = folder;
    Reload();
}

// An exception from the settings or the script leaves before the records are loaded, with the path
// and the cleared flags already set.
void ZdmProject::Reload()
{
    modified = false;
    dataChanged = false;
    ReadSettings();
    ReadScript();
    LoadRecords();
}

void ZdmProject::ReadSettings()
{
    const std::wstring file = SettingsPath();
    // A missing file is no damage: the defaults apply and nothing is written until a later change.
    if (!k6120::IsFile(file)) {
        settings = ZdmSettings();
        return;
    }
    try {
        ReadSettingsFile(file);
        return;
    } catch (const Exception& error) {
        // 613 is the number ReadSettingsFile passes when the file cannot be opened. The two must
        // stay equal, or a file that is merely locked would be treated as damaged and replaced.
        if (error.line == 613 || error.code == BadVersion) {
            throw;  // not readable (rights, a busy disc) or another version's: not damage to repair
        }
        appLog.WriteFormatted(0, L"ZdmProject: %s cannot be read (error %d at %d)", file, error.code, error.line);
    }
    // A settings file cut short (by a writer before the crash-safe one) or damaged: its backup,
    // else the defaults; the sensors come back with the next measured record.
    KeepDamagedCopy(file);
    bool restored = false;
    if (k6120::IsFile(BackupOf(file))) {
        try {
            ReadSettingsFile(BackupOf(file));
            restored = true;
        } catch (const Exception&) {
        }
    }
    // The failed attempts may have replaced the settings and part of the sensors before throwing,
    // so both are put back to a known state here.
    if (!restored) {
        settings = ZdmSettings();
        sensors.clear();
    }
    appLog.WriteFormatted(0, L"ZdmProject: %s %s", file, restored ? L"restored from its backup" : L"made anew with the default settings");
    // Must follow KeepDamagedCopy, because this write replaces the damaged file under its own
    // name.
    WriteSettings();
}

void ZdmProject::ReadSettingsFile(const std::wstring& source)
{
    k6120::StreamFile opened;
    if (!opened.OpenRead(source)) {
        Fail(StreamCode(opened, k6120::FileErrorCode::FileDescriptor), 613);
    }
    // The reader takes the file a field of a few bytes at a time.
    k6120::StreamFileReader file(opened);
    std::uint32_t version = 0;
    Check(file.Read(&version, 4), StreamCode(file, k6120::FileErrorCode::Read), 888);
    // Tested before any field is read, so a file in another layout is reported as BadVersion,
    // which ReadSettings passes on instead of repairing.
    Check(version == SETTINGS_VERSION, BadVersion, 889);

    // Read into a local first: settings cut off inside the chunk leave the members as they were.
    // The order of the values has to match WriteSettings.
    ZdmSettings read;
    k6120::StreamChunkReader chunk;
    const bool ok = chunk.Begin(file) && chunk.ReadValue(read.referenceDirection) &&
                    chunk.ReadValue(read.animationFrequency) && chunk.ReadValue(read.currentDirection) &&
                    chunk.ReadValue(read.hideMeasured) && chunk.ReadValue(read.blinkUnmeasured) &&
                    chunk.ReadValue(read.vibrationScale) && chunk.End();
    Check(ok, StreamCode(file, k6120::FileErrorCode::Read), 888);
    settings = read;
    sensors.clear();

    for (int i = 0; i < 2; ++i) {
        const std::int64_t position = file.Position();
        // The file may end right after the settings or after one sensor; that counts as fewer
        // sensors and not as an error. A negative position does not pass for the end, so the read
        // below gets to report the failure.
        if (position >= 0 && position >= file.Size()) {
            break;
        }
        std::uint8_t present = 0;
        Check(file.Read(&present, 1), StreamCode(file, k6120::FileErrorCode::Read), 899);
        // An absent sensor adds no entry, so the list holds only those present and its size is
        // their number.
        if (present != 0) {
            k6120::SensorSettings sensor;
            Check(sensor.Read(file), StreamCode(file, k6120::FileErrorCode::Read), 904);
            sensors.push_back(sensor);
        }
    }
    Check(file.error == 0, file.error, 908);
}

void ZdmProject::WriteSettings()
{
    // The whole content is built in memory first, so a failure while composing it throws before
    // the file on disc is touched.
    std::vector<std::uint8_t> bytes;
    k6120::StreamMem file;
    file.AttachVector(&bytes);
    k6120::StreamChunkWriter chunk;
    bool ok = file.Write(&SETTINGS_VERSION, 4) && chunk.Begin(file, SETTINGS_CHUNK_SIZE) &&
              chunk.WriteValue(settings.referenceDirection) && chunk.WriteValue(settings.animationFrequency) &&
              chunk.WriteValue(settings.currentDirection) && chunk.WriteValue(settings.hideMeasured) &&
              chunk.WriteValue(settings.blinkUnmeasured) && chunk.WriteValue(settings.vibrationScale) && chunk.End();
    for (std::size_t i = 0; ok && i < 2; ++i) {
        // Two presence bytes are written whatever the number of sensors: with one sensor the file
        // holds 1, the sensor, then 0. Further sensors than two would not be stored.
        const std::uint8_t present = i < sensors.size() ? 1 : 0;
        ok = file.Write(&present, 1) && (present == 0 || sensors[i].Write(file));
    }
    Check(ok, StreamCode(file, k6120::FileErrorCode::Write), 881);
    file.Detach();
    ReplaceFile(SettingsPath(), bytes, 641);
}

void ZdmProject::ReadScript()
{
    const std::wstring file = ScriptPath();
    if (!k6120::IsFile(file)) {
        ResetDefinitions();
        return;
    }
    // Keeps the error of the script itself. If neither the backup nor the records help, that one
    // is thrown, and not the later failure of the backup.
    std::optional<Exception> failure;
    try {
        ReadScriptFile(file);
        return;
    } catch (const Exception& error) {
        // 628 is what ReadScriptFile passes when opening fails, and the two have to be changed
        // together; otherwise a script that is only locked would go through the repair.
        if (error.line == 628 || error.code == BadVersion) {
            throw;  // not readable, or another version's: not damage to repair
        }
        failure = error;
        appLog.WriteFormatted(0, L"ZdmProject: %s cannot be read (error %d at %d)", file, error.code, error.line);
    }
    // A script cut short or damaged: its backup, else the measurement's definition as the data
    // file's first record holds it. Without either the project cannot be opened.
    KeepDamagedCopy(file);
    const wchar_t* from = nullptr;
    if (k6120::IsFile(BackupOf(file))) {
        try {
            ReadScriptFile(BackupOf(file));
            from = L"its backup";
        } catch (const Exception&) {
        }
    }
    // Asked only when the backup gave nothing, since the backup holds both definitions and the
    // records just that of the measurement.
    if (from == nullptr && DefinitionFromData()) {
        from = L"the definition of its stored records";
    }
    if (from == nullptr) {
        throw *failure;
    }
    appLog.WriteFormatted(0, L"ZdmProject: %s restored from %s", file, from);
    WriteScript();
}

void ZdmProject::ReadScriptFile(const std::wstring& source)
{
    k6120::StreamFile opened;
    if (!opened.OpenRead(source)) {
        Fail(StreamCode(opened, k6120::FileErrorCode::FileDescriptor), 628);
    }
    // A script read before with the same bytes gives its definitions again.
    std::vector<std::uint8_t> bytes;
    const std::int64_t size = opened.Size();
    // Bytes stay empty for an empty file, one above 16 MB or a failed read; the script is then
    // parsed straight from the stream and not remembered.
    if (size > 0 && static_cast<std::uintmax_t>(size) <= MAX_SMALL_FILE) {
        bytes.resize(static_cast<std::size_t>(size));
        if (!opened.ReadAt(bytes.data(), static_cast<std::uint32_t>(size), 0)) {
            bytes.clear();
            // The failed read served the lookup alone. Its error is cleared so that it is not
            // reported as the cause of a later failure.
            opened.error = 0;
        }
    }
    if (!bytes.empty() && ParsedScripts().Find(bytes, pointDefinition, measDefinition)) {
        return;
    }
    {
        k6120::StreamFileReader file(opened);
        std::uint32_t words[2] = {0, 0};
        Check(file.Read(words, 8), StreamCode(file, k6120::FileErrorCode::Read), 926);
        // Version 6 is read in the same way as 5, while WriteScript writes 5, so such a script
        // turns into version 5 at its next write.
        Check(words[0] == 5 || words[0] == 6, BadVersion, 927);
        k6120::MeasDefinition point;
        k6120::MeasDefinition measurement;
        Check(point.Read(file) && measurement.Read(file), StreamCode(file, k6120::FileErrorCode::Read), 931);
        // Both definitions are taken over together once both have been read, so a script cut off
        // in the second one does not leave a mixed pair.
        pointDefinition = std::move(point);
        measDefinition = std::move(measurement);
    }
    if (!bytes.empty()) {
        // Reached only after a complete parse; a throw above skips it, so a damaged script never
        // enters the store.
        ParsedScripts().Keep(std::move(bytes), pointDefinition, measDefinition);
    }
}

void ZdmProject::WriteScript()
{
    std::vector<std::uint8_t> bytes;
    k6120::StreamMem file;
    file.AttachVector(&bytes);
    const std::uint32_t words[2] = {SCRIPT_VERSION, 0};
    const bool ok = file.Write(words, 8) && pointDefinition.Write(file) && measDefinition.Write(file);
    Check(ok, StreamCode(file, k6120::FileErrorCode::Write), 918);
    file.Detach();
    ReplaceFile(ScriptPath(), bytes, 652);
    // The project info repeats the measurement's flags and the point's item kind, so it is written
    // again with each script to keep the two in step. It comes after the script, and a failed
    // script write leaves it untouched.
    k6120::ProjectInfoRecord info;
    info.infoFlags = measDefinition.content.settings.flags;
    info.infoValue = pointDefinition.content.itemKind;
    k6120::WriteInfo(path, info);
}

// The folder alone decides: an empty one counts as data too.
bool ZdmProject::HasData() const { return k6120::IsDir(DataFolderPath()); }

const std::vector<k6120::SensorSettings>& ZdmProject::GetSensors()
{
    // Sensors describe the stored data, so without a data folder the remembered ones are dropped
    // before anyone compares with them. That is why this getter is not const.
    if (!HasData()) {
        sensors.clear();
    }
    return sensors;
}

bool ZdmProject::SensorsMatch(const IRecord& record) { return SensorsMatchStored(record, GetSensors()); }

bool ZdmProject::SensorsMatchStored(const IRecord& record, const std::vector<k6120::SensorSettings>& stored)
{
    // A stored sensor beyond the record's channels has nothing to be compared with.
    const std::size_t count = std::min(stored.size(), static_cast<std::size_t>(std::max(record.ChannelCount(), 0)));
    for (std::size_t i = 0; i < count; ++i) {
        // Only the units have to agree; a sensor differing in other respects still matches.
        if (!(record.Sensor(static_cast<int>(i)).GetUnit() == stored[i].GetUnit())) {
            return false;
        }
    }
    return true;
}

// Drops what was loaded from the data file and closes its stream, leaving the files, the
// definitions and the settings alone. The sensors stay as well, so callers that end the data for
// good clear them themselves.
void ZdmProject::CloseData()
{
    reference.reset();
    dataStream.Close();
    records.clear();
    shapes.clear();
    tornTail = -1;
}

void ZdmProject::Close()
{
    CloseData();
    sensors.clear();
}

void ZdmProject::ClearMeasurements()
{
    // Without a data folder nothing happens at all: no flag is set and neither file is written, so
    // callers must store their own changes.
    if (!HasData()) {
        return;
    }
    modified = true;
    dataChanged = true;
    // The stream has to be closed before the folder is deleted, as an open file can keep Windows
    // from removing it.
    CloseData();
    sensors.clear();
    const int code = k6120::DeleteDir(DataFolderPath(), nullptr);
    Check(code == 0, code, 220);
    // The results kept in the measurement settings belong to the deleted records and go with them.
    // Both files are then rewritten, the settings file because it also holds the sensors just
    // cleared.
    measDefinition.content.settings.ClearResults();
    WriteScript();
    WriteSettings();
}

void ZdmProject::Delete()
{
    CloseData();
    if (k6120::PathExists(path)) {
        const int code = k6120::DeleteDir(path, nullptr);
        Check(code == 0, code, 233);
    }
    CloseData();
    sensors.clear();
}

void ZdmProject::SetSettings(const ZdmSettings& newSettings)
{
    if (newSettings == settings) {
        return;
    }
    modified = true;
    if (!SameDouble(newSettings.animationFrequency, settings.animationFrequency)) {
        // The shapes belong to the old animation frequency. The records do not depend on it and
        // stay.
        shapes.clear();
    }
    if (newSettings.referenceDirection != settings.referenceDirection) {
        // Called while the members still hold the old settings, so the settings file it writes has
        // the old direction; the write below then stores the new one.
        ClearMeasurements();
    }
    settings = newSettings;
    WriteSettings();
}

void ZdmProject::SetCurrentDirection(std::uint32_t direction)
{
    // Choosing a direction is stored at once but does not set the modified flag, unlike a change
    // made through SetSettings.
    if (direction != settings.currentDirection) {
        settings.currentDirection = direction;
        WriteSettings();
    }
}

void ZdmProject::SetDisplaySwitches(bool hide, bool blink)
{
    // Going through a changed copy lets SetSettings see the difference; switches that already
    // stand as asked cause no write.
    ZdmSettings changed = settings;
    changed.hideMeasured = hide ? 1 : 0;
    changed.blinkUnmeasured = blink ? 1 : 0;
    SetSettings(changed);
}

bool ZdmProject::DefinitionDiffers(const k6120::MeasSettings& newSettings) const
{
    return !newSettings.definition.IsSameDefinition(measDefinition.content.settings.definition);
}

void ZdmProject::SetMeasSettings(const k6120::MeasSettings& newSettings)
{
    if (newSettings.Equals(measDefinition.content.settings)) {
        return;
    }
    modified = true;
    // Comes before the deletion, so settings of an unsupported kind throw while the measured data
    // are still there.
    Check(IsZdmKind(newSettings.definition.GetEffectiveKind()), CompatibilityError, 298);
    // Only a different definition costs the data; a change elsewhere in the settings just rewrites
    // the script.
    if (DefinitionDiffers(newSettings)) {
        ClearMeasurements();
    }
    measDefinition.content.settings = newSettings;
    WriteScript();
}

void ZdmProject::SetSettingsAndMeasSettings(const ZdmSettings& newSettings, const k6120::MeasSettings& newMeasSettings)
{
    // Each half compares itself with the stored state, so an unchanged one writes nothing. When
    // both call for clearing, the second call finds no data folder and returns early.
    SetSettings(newSettings);
    SetMeasSettings(newMeasSettings);
}

void ZdmProject::SetGraphSettings(const k6120::GraphSettings& graph)
{
    // Graph settings affect the display and not the measured values, so they are replaced without
    // the definition check of SetMeasSettings and the data stay.
    k6120::GraphSettings& current = measDefinition.content.settings.extended;
    if (k6120::SettingsRecordsEqual(graph, current)) {
        return;
    }
    current = graph;
    modified = true;
    WriteScript();
}

// A null window means leave that one as it is. Unlike SetMeasSettings, this changes the windows
// inside the definition directly and keeps the measured data.
void ZdmProject::SetSignalCharacteristics(const k6120::WindowParam* first, const k6120::WindowParam* second)
{
    k6120::DataCellTypeParam& definition = measDefinition.content.settings.definition;
    k6120::WindowParam* ownFirst = definition.GetWindow();
    k6120::WindowParam* ownSecond = definition.GetWindow2();
    const bool hasSecond = definition.GetEffectiveKind() == k6120::DATA_TYPE_FRESP && ownSecond != nullptr;
    // After this check a given second window implies that ownSecond exists, which the comparison
    // further down relies on. A first window the definition has no place for is passed over
    // silently instead.
    Check(second == nullptr || hasSecond, InvalidArgument, 360);
    bool changed = false;
    if (first != nullptr && ownFirst != nullptr && !(*first == *ownFirst)) {
        *ownFirst = *first;
        changed = true;
    }
    if (second != nullptr && !(*second == *ownSecond)) {
        *ownSecond = *second;
        changed = true;
    }
    if (changed) {
        modified = true;
    }
    if (modified) {
        WriteScript();
    }
}

}  // namespace zdm
