#include "projects/ScriptConverter.hpp"

#include "buffers/BlockHeader.hpp"
#include "buffers/DataBufferHistory.hpp"
#include "buffers/DataFile.hpp"
#include "settings/DataType.hpp"
#include "storage/DirIterator.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "storage/Stream.hpp"
#include "units/ValueConversion.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

// Old "script" file: i32 version (3 or more), u32 sub-version, then 1024-byte records:
//   0 i32 id, 4 u8[50] name, 54 i32 parent, 58 i32 node type (0 root, 1 machine, 2 point,
//   3 measurement; 0 in a later record = unused slot), 62 i32 link id, 66 i32 cell id,
//   70 i32 third id, 74 u8[800] point block or measurement block
// Point block: 0 + 21·i sensor entry i (i32, u8, i32, 9 i32 unit id, 13 i32 unit prefix),
//   84 f64 value, 92 settings group, 142 + 4·i f32 sensitivity i, 158 + 48·i channel entry i
// Measurement block: 0 u8 kind (0 = invalid), 1 u8 state flag, 2 i32 measurement type,
//   6 u8 shared setting, 7 i32 unit id, 11 i32 unit prefix, 15 i32 coded setting,
//   155 i32 code, 159 u8[20] unit user text
namespace k6120 {

namespace {

constexpr std::size_t RECORD_SIZE = 1024;
constexpr std::size_t BLOCK_AT = 74;
constexpr std::int32_t CURRENT_SCRIPT_VERSION = 5;

template <class T>
T At(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}


std::vector<FindData> SortedEntries(const std::wstring& folder)
{
    std::vector<FindData> entries;
    DirIterator it(folder);
    while (it.Next()) {
        if (!IsDotEntry(it.Name()) && !IsDotDotEntry(it.Name())) {
            entries.push_back(it.Entry());
        }
    }
    std::sort(entries.begin(), entries.end(), [](const FindData& a, const FindData& b) { return a.name < b.name; });
    return entries;
}

}  // namespace

bool IsKnownOldMeasurementType(std::int32_t type)
{
    static constexpr std::array<std::int32_t, 14> TYPES = {1, 2, 3, 4, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};
    return std::find(TYPES.begin(), TYPES.end(), type) != TYPES.end();
}

std::int32_t ConvertCodeA(std::int32_t old)
{
    switch (old) {
    case 2: return 1;
    case 3: return 2;
    case 5: return 3;
    case 6: return 4;
    default: return 0;
    }
}

std::int32_t ConvertCodeB(std::int32_t old)
{
    return old == 2 ? 1 : (old == 3 ? 2 : 3);
}

std::int32_t ConvertCodeBBack(std::int32_t current)
{
    return current == 1 ? 2 : (current == 2 ? 3 : 1);
}

Unit UnitFromOld(std::int32_t id, std::int32_t prefix, std::span<const std::uint8_t> userText)
{
    Unit unit{id, prefix};
    if (!userText.empty()) {
        const std::size_t n = std::min<std::size_t>(20, userText.size());
        const auto end = std::find(userText.begin(), userText.begin() + static_cast<std::ptrdiff_t>(n), 0);
        const std::string text(userText.begin(), end);
        if (!text.empty()) {
            unit.SetUserText(text, CODE_PAGE_ANSI);
        }
    }
    return unit;
}

void UnitToOld(const Unit& unit, std::int32_t& id, std::int32_t& prefix)
{
    id = static_cast<std::int32_t>(unit.GetId());
    prefix = unit.GetPrefix();
}

SensorSettings SensorFromOldEntry(std::span<const std::uint8_t, 21> entry, float sensitivity)
{
    SensorSettings sensor = SensorSettings::Default();
    sensor.kind = At<std::uint32_t>(entry, 0);
    sensor.icp = entry[4] != 0;
    sensor.output = At<std::uint32_t>(entry, 5);
    sensor.unit = Unit{At<std::int32_t>(entry, 9), At<std::int32_t>(entry, 13)};
    sensor.sensitivity = sensitivity;
    return sensor;
}

bool ScriptConverter::ConvertRecord(std::span<const std::uint8_t, 1024> old, MeasDefinition& entry)
{
    entry = MeasDefinition::Default();
    const bool converted = ConvertNode(old, entry);
    entry.id = At<std::uint32_t>(old, 0);
    std::copy_n(old.begin() + 4, MeasDefinition::NAME_BYTES, entry.name.begin());
    entry.parentId = At<std::uint32_t>(old, 54);
    entry.linkWord = At<std::uint32_t>(old, 62);
    entry.cellId = At<std::uint32_t>(old, 66);
    entry.auxWordC = At<std::uint32_t>(old, 70);
    return converted;
}

bool ScriptConverter::ConvertNode(std::span<const std::uint8_t, 1024> old, MeasDefinition& entry)
{
    const std::span<const std::uint8_t> block = old.subspan(BLOCK_AT, 800);
    switch (At<std::int32_t>(old, 58)) {
    case 0:
        entry.content.itemKind = ItemContent::ROOT;
        return true;
    case 1:
        entry.content.itemKind = ItemContent::MACHINE;
        return true;
    case 2: {
        MeasDefinition::MakeMeasuringPlace(entry);
        entry.content.itemKind = ItemContent::MEASURING_PLACE;
        ConvertPointBlock(block, entry.content.channels);
        return true;
    }
    case 3: {
        MeasDefinition::MakeMeasurement(entry);
        entry.content.itemKind = ItemContent::MEASUREMENT;
        MeasSettings& settings = entry.content.settings;
        settings.valid = block[0] != 0;
        settings.flags = block[1] != 0 ? 1 : 0;
        return ConvertMeasurement(block, settings);
    }
    default:
        return false;
    }
}

// Old data file "Data_%05d.bin": blocks of a 131-byte header and the block's data. Read from
// the header: 32-bit values at 0, 4, 8, 12, 16, 20, a byte at 24, f64 at 41, i32 at 49, 53 and
// 61. A speed measurement's block has no data: its value is the f64 at 41 (unit id at 49, prefix
// at 53). The new header keeps those fields in place, the byte at 24 also as i32 at 87, and gets
// line count (53) 1 and data bytes (57) 8 for the value as the block's data, converted into the
// measurement's unit.
bool ScriptConverter::ConvertDataFile(std::uint32_t oldId, const MeasDefinition& entry,
                                      const std::wstring& sourceData, const std::wstring& targetData)
{
    const DataCellTypeParam& settings = entry.content.settings.definition;
    StreamFileBuffered in;
    if (!in.OpenRead(JoinPath(sourceData, DataFile::FileName(oldId)))) {
        return true;  // no data measured
    }
    if (settings.dataType != DATA_TYPE_SPEED) {
        appLog.WriteFormatted(1, L"ScriptConverter: data of measurement %d stay in the old project only",
                              static_cast<int>(oldId));
        return true;
    }
    DataFile out;
    if (!out.Create(targetData, entry.id)) {
        return false;
    }
    const Unit* target = settings.GetUnitConst();
    bool unitWarned = false;
    std::array<std::uint8_t, BLOCK_HEADER_SIZE> old{};
    while (!IsCancelRequested() && in.Read(old.data(), BLOCK_HEADER_SIZE)) {
        std::array<std::uint8_t, BLOCK_HEADER_SIZE> bytes{};
        std::copy_n(old.begin(), 25, bytes.begin());
        const std::int32_t averages = old[24];
        std::memcpy(bytes.data() + 87, &averages, 4);
        std::copy_n(old.begin() + 41, 12, bytes.begin() + 41);
        std::copy_n(old.begin() + 61, 4, bytes.begin() + 61);
        const std::int32_t lines = 1;
        const std::int32_t dataBytes = 8;
        std::memcpy(bytes.data() + 53, &lines, 4);
        std::memcpy(bytes.data() + 57, &dataBytes, 4);
        BlockHeader header = BlockHeader::FromBytes(bytes);
        header.pointId = entry.id;
        std::array<std::uint8_t, 8> value{};
        std::copy_n(old.begin() + 41, 8, value.begin());
        if (target != nullptr) {
            // The old block's value is in its own unit (id at 49, prefix at 53); the new block
            // keeps no prefix, so its data are given in the measurement's unit.
            double measured = 0.0;
            std::memcpy(&measured, value.data(), 8);
            const Unit source{At<std::int32_t>(old, 49), At<std::int32_t>(old, 53)};
            double converted = measured;
            if (ConvertValueTo(measured, &converted, *target, source)) {
                std::memcpy(value.data(), &converted, 8);
            } else if (!unitWarned) {
                unitWarned = true;
                appLog.WriteFormatted(1, L"ScriptConverter: measurement %d: values kept in their old unit",
                                      static_cast<int>(oldId));
            }
        }
        ChannelSetup channels;
        if (!out.AppendBlock(header, settings, channels, nullptr, value)) {
            return false;
        }
        Report(BLOCK_HEADER_SIZE);
    }
    return in.error != FileErrorCode::Read;
}

ScriptConverter::ScriptConverter(std::wstring folder, std::wstring name, ILongProcessListener* listener)
    : LongProcess(listener), m_folder(std::move(folder)), m_name(std::move(name))
{
}

ScriptConverter::~ScriptConverter() = default;

void ScriptConverter::Report(std::uint64_t bytes)
{
    if (m_listener != nullptr) {
        m_listener->AddDoneBytes(bytes);
        m_listener->OnProgress();
    }
}

bool ScriptConverter::ConvertFolder(const std::wstring& source, const std::wstring& target)
{
    FsError error;
    const std::wstring sourceData = JoinPath(source, L"data");
    if (IsDir(sourceData) && !create_dir_inoexist(&error, JoinPath(target, L"data"))) {
        return false;
    }
    StreamFileBuffered in;
    if (!in.OpenRead(JoinPath(source, L"script"))) {
        return false;
    }
    std::int32_t version = 0;
    std::uint32_t subVersion = 0;
    if (!in.Read(&version, 4) || !in.Read(&subVersion, 4) || version < 3) {
        return false;
    }
    StreamFileBuffered out;
    const std::int32_t header[2] = {CURRENT_SCRIPT_VERSION, 0};
    if (!out.OpenWrite(JoinPath(target, L"script")) || !out.Write(header, 8)) {
        return false;
    }
    m_step = (version == 3 && subVersion <= 1) ? 274 : 1024;
    Report(8);
    bool ok = true;
    std::array<std::uint8_t, RECORD_SIZE> record{};
    for (std::size_t n = 0; !IsCancelRequested() && in.Read(record.data(), RECORD_SIZE); ++n) {
        const std::int32_t type = At<std::int32_t>(std::span<const std::uint8_t>(record), 58);
        if (n > 0 && type == 0) {
            Report(m_step);
            continue;
        }
        MeasDefinition entry;
        const bool converted = ConvertRecord(record, entry);
        if (!converted) {
            // Kept with default settings: the tree stays whole, only this node's settings are lost.
            appLog.WriteFormatted(1, L"ScriptConverter: %s: record %d converted with default settings", source,
                                  static_cast<int>(n));
        }
        if (!entry.Write(out)) {
            ok = false;
        }
        if (converted && type == 3 && IsDir(sourceData) &&
            !ConvertDataFile(At<std::uint32_t>(std::span<const std::uint8_t>(record), 0), entry, sourceData,
                             JoinPath(target, L"data"))) {
            ok = false;
        }
        Report(m_step);
    }
    // The loop ends at the first short read; only a read error (not the end) is a failure.
    if (in.error == FileErrorCode::Read) {
        ok = false;
    }
    return out.Flush() == 0 && ok;
}

bool ScriptConverter::CopyBeside(const std::wstring& source, const std::wstring& target)
{
    // Everything of the project folder that is not converted is carried over as it is: the
    // extras, the notes, the references and folders without a script (recordings, notices).
    // The old "data" files stay only in the kept old folder; their layout is not the current one.
    FsError error;
    for (const FindData& entry : SortedEntries(source)) {
        if (IsCancelRequested()) {
            return true;
        }
        const std::wstring from = JoinPath(source, entry.name);
        const std::wstring to = JoinPath(target, entry.name);
        if (entry.name == L"script" || entry.name == L"lock" || entry.name == UNFINISHED_MARKER) {
            continue;
        }
        if (!entry.isDir) {
            if (!copy_file(&error, from, to, true, nullptr)) {
                return false;
            }
            Report(entry.size);
            continue;
        }
        if (entry.name == L"data") {
            continue;
        }
        if (IsFile(JoinPath(from, L"script"))) {
            if (!create_dir_inoexist(&error, to) || !ConvertFolder(from, to) || !CopyBeside(from, to)) {
                return false;
            }
        } else if (!copy_dir(&error, from, to, true, nullptr)) {
            return false;
        }
    }
    return true;
}

int ScriptConverter::Run()
{
    FsError error;
    const std::wstring source = JoinPath(m_folder, m_name);
    const std::wstring temporary = MakeUniqueName(m_folder, SetSuffix(m_name, L"_tmp"));
    if (!create_dir_inoexist(&error, temporary)) {
        return FailedStep(FileErrorCode::DirNotCreated, "create temporary folder", temporary);
    }
    const std::wstring marker = JoinPath(temporary, UNFINISHED_MARKER);
    StreamFileBuffered markerFile;
    if (!markerFile.OpenWrite(marker)) {
        delete_dir(&error, temporary, nullptr);
        return FailedStep(FileErrorCode::DirNotCreated, "create marker", marker);
    }
    markerFile.Close();
    if (m_listener != nullptr) {
        std::uint64_t total = 0;
        SumDirSize(source, total);
        ResetListener(total);
        m_listener->OnProgress();
    }
    const bool converted = ConvertFolder(source, temporary) && CopyBeside(source, temporary);
    if (IsCancelRequested()) {
        delete_dir(&error, temporary, nullptr);
        return StopOnCancel();
    }
    if (!converted) {
        // A half-converted copy must never replace the project: drop it, keep the old one.
        delete_dir(&error, temporary, nullptr);
        appLog.WriteFormatted(0, L"ScriptConverter: %s could not be converted", source);
        return FailedStep(FileErrorCode::Conversion, "convert", source);
    }
    if (!delete_file(&error, marker)) {
        return FailedStep(FileErrorCode::Conversion, "remove marker", marker);
    }
    const std::wstring backup = MakeUniqueName(m_folder, SetSuffix(m_name, L"_back"));
    if (!move_file(&error, source, backup)) {
        return FailedStep(FileErrorCode::Conversion, "keep old project", backup);
    }
    if (!move_file(&error, temporary, source)) {
        // Put the old project back under its name; the converted copy stays beside it.
        move_file(&error, backup, source);
        return FailedStep(FileErrorCode::Conversion, "rename converted project", source);
    }
    return FileErrorCode::NoError;
}

}  // namespace k6120
