#include "zdm/ZdmProject.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "settings/DataNames.hpp"
#include "settings/ProjectInfo.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/StreamChunk.hpp"

#include <cmath>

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
constexpr std::uint32_t MEASUREMENT_ID = 2;

bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

int StreamCode(const k6120::Stream& stream, int fallback)
{
    return stream.error != 0 ? stream.error : fallback;
}

}  // namespace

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
    if (k6120::IsFile(SettingsPath())) {
        ReadSettingsFile();
    } else {
        settings = ZdmSettings();
    }
}

void ZdmProject::ReadSettingsFile()
{
    k6120::StreamFile file;
    if (!file.OpenRead(SettingsPath())) {
        Fail(StreamCode(file, k6120::FileErrorCode::FileDescriptor), 613);
    }
    std::uint32_t version = 0;
    Check(file.Read(&version, 4), StreamCode(file, k6120::FileErrorCode::Read), 888);
    Check(version == SETTINGS_VERSION, BadVersion, 889);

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
        if (position >= 0 && position >= file.Size()) {
            break;
        }
        std::uint8_t present = 0;
        Check(file.Read(&present, 1), StreamCode(file, k6120::FileErrorCode::Read), 899);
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
    k6120::StreamFile file;
    if (!file.OpenWrite(SettingsPath())) {
        Fail(StreamCode(file, k6120::FileErrorCode::FileDescriptor), 641);
    }
    k6120::StreamChunkWriter chunk;
    bool ok = file.Write(&SETTINGS_VERSION, 4) && chunk.Begin(file, SETTINGS_CHUNK_SIZE) &&
              chunk.WriteValue(settings.referenceDirection) && chunk.WriteValue(settings.animationFrequency) &&
              chunk.WriteValue(settings.currentDirection) && chunk.WriteValue(settings.hideMeasured) &&
              chunk.WriteValue(settings.blinkUnmeasured) && chunk.WriteValue(settings.vibrationScale) && chunk.End();
    for (std::size_t i = 0; ok && i < 2; ++i) {
        const std::uint8_t present = i < sensors.size() ? 1 : 0;
        ok = file.Write(&present, 1) && (present == 0 || sensors[i].Write(file));
    }
    Check(ok, StreamCode(file, k6120::FileErrorCode::Write), 881);
}

void ZdmProject::ReadScript()
{
    if (!k6120::IsFile(ScriptPath())) {
        ResetDefinitions();
        return;
    }
    k6120::StreamFile file;
    if (!file.OpenRead(ScriptPath())) {
        Fail(StreamCode(file, k6120::FileErrorCode::FileDescriptor), 628);
    }
    std::uint32_t words[2] = {0, 0};
    Check(file.Read(words, 8), StreamCode(file, k6120::FileErrorCode::Read), 926);
    Check(words[0] == 5 || words[0] == 6, BadVersion, 927);
    k6120::MeasDefinition point;
    k6120::MeasDefinition measurement;
    Check(point.Read(file) && measurement.Read(file), StreamCode(file, k6120::FileErrorCode::Read), 931);
    pointDefinition = point;
    measDefinition = measurement;
}

void ZdmProject::WriteScript()
{
    k6120::StreamFile file;
    if (!file.OpenWrite(ScriptPath())) {
        Fail(StreamCode(file, k6120::FileErrorCode::FileDescriptor), 652);
    }
    const std::uint32_t words[2] = {SCRIPT_VERSION, 0};
    const bool ok = file.Write(words, 8) && pointDefinition.Write(file) && measDefinition.Write(file);
    Check(ok, StreamCode(file, k6120::FileErrorCode::Write), 918);
    file.Close();
    k6120::ProjectInfoRecord info;
    info.infoFlags = measDefinition.content.settings.flags;
    info.infoValue = pointDefinition.content.itemKind;
    k6120::WriteInfo(path, info);
}

bool ZdmProject::HasData() const { return k6120::IsDir(DataFolderPath()); }

const std::vector<k6120::SensorSettings>& ZdmProject::GetSensors()
{
    if (!HasData()) {
        sensors.clear();
    }
    return sensors;
}

bool ZdmProject::SensorsMatch(const IRecord& record)
{
    const std::vector<k6120::SensorSettings>& stored = GetSensors();
    // A stored sensor beyond the record's channels has nothing to be compared with.
    const std::size_t count = std::min(stored.size(), static_cast<std::size_t>(std::max(record.ChannelCount(), 0)));
    for (std::size_t i = 0; i < count; ++i) {
        if (!(record.Sensor(static_cast<int>(i)).GetUnit() == stored[i].GetUnit())) {
            return false;
        }
    }
    return true;
}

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
    if (!HasData()) {
        return;
    }
    modified = true;
    dataChanged = true;
    CloseData();
    sensors.clear();
    const int code = k6120::DeleteDir(DataFolderPath(), nullptr);
    Check(code == 0, code, 220);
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
        shapes.clear();
    }
    if (newSettings.referenceDirection != settings.referenceDirection) {
        ClearMeasurements();
    }
    settings = newSettings;
    WriteSettings();
}

void ZdmProject::SetCurrentDirection(std::uint32_t direction)
{
    if (direction != settings.currentDirection) {
        settings.currentDirection = direction;
        WriteSettings();
    }
}

void ZdmProject::SetDisplaySwitches(bool hide, bool blink)
{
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
    Check(IsZdmKind(newSettings.definition.GetEffectiveKind()), CompatibilityError, 298);
    if (DefinitionDiffers(newSettings)) {
        ClearMeasurements();
    }
    measDefinition.content.settings = newSettings;
    WriteScript();
}

void ZdmProject::SetSettingsAndMeasSettings(const ZdmSettings& newSettings, const k6120::MeasSettings& newMeasSettings)
{
    SetSettings(newSettings);
    SetMeasSettings(newMeasSettings);
}

void ZdmProject::SetGraphSettings(const k6120::GraphSettings& graph)
{
    k6120::GraphSettings& current = measDefinition.content.settings.extended;
    if (k6120::SettingsRecordsEqual(graph, current)) {
        return;
    }
    current = graph;
    modified = true;
    WriteScript();
}

void ZdmProject::SetSignalCharacteristics(const k6120::WindowParam* first, const k6120::WindowParam* second)
{
    k6120::DataCellTypeParam& definition = measDefinition.content.settings.definition;
    k6120::WindowParam* ownFirst = definition.GetWindow();
    k6120::WindowParam* ownSecond = definition.GetWindow2();
    const bool hasSecond = definition.GetEffectiveKind() == k6120::DATA_TYPE_FRESP && ownSecond != nullptr;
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
