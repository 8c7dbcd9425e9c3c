// Writes the seed corpora of the fuzz targets with the program's own writers:
//   fuzz_make_seeds <tests/fuzz/corpus>
// Each seed starts with the choice bytes its target reads first. Run again after a format
// change and commit what changed.
#include "buffers/BufferFactory.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/DataBufferOld.hpp"
#include "buffers/DataFile.hpp"
#include "instrument/DeviceInfo.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/MeasDefinition.hpp"
#include "settings/MeasSettings.hpp"
#include "settings/ProjectInfo.hpp"
#include "settings/RecordSettings.hpp"
#include "settings/RelayAlarm.hpp"
#include "settings/SensorSettings.hpp"
#include "settings/SpeedSourceParam.hpp"
#include "settings/TarvelScript.hpp"
#include "buffers/TarvelValueNode.hpp"
#include "storage/StreamChunk.hpp"
#include "text/TextSections.hpp"
#include "units/Unit.hpp"
#include "utils/IniFile.hpp"
#include "online/OnlineScript.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "projects/ProjectRecorder.hpp"
#include "storage/FileSystem.hpp"
#include "support/FuzzSupport.hpp"
#include "support/ZdmRecords.hpp"
#include "calculators/UnitsLayer.hpp"
#include "calibration/KpSettings.hpp"
#include "zdm/ZdmProject.hpp"

#include <json/writer.h>

#include <algorithm>
#include <climits>
#include <complex>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

fs::path g_root;

void Seed(const std::string& target, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(g_root / target);
    std::ofstream out(g_root / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void SeedText(const std::string& target, const std::string& name, std::string_view text)
{
    Seed(target, name, Bytes(text.begin(), text.end()));
}

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes Prefixed(std::initializer_list<std::uint8_t> prefix, const Bytes& rest)
{
    Bytes out(prefix);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

template <class T>
Bytes Written(T& record)
{
    Bytes bytes;
    k6120::StreamMem stream;
    stream.AttachVector(&bytes);
    record.Write(stream);
    return bytes;
}

void SettingsSeeds()
{
    auto seed = [](std::uint8_t choice, const Bytes& bytes) {
        Seed("settings_blocks", "choice" + std::to_string(choice), Prefixed({choice}, bytes));
    };
    { k6120::MeasDefinition r; seed(0, Written(r)); }
    { k6120::ChannelGroupSettings r; seed(1, Written(r)); }
    { k6120::SensorSettings r; seed(2, Written(r)); }
    { k6120::DcSensorSettings r; seed(3, Written(r)); }
    { k6120::TachoSettings r; seed(4, Written(r)); }
    { k6120::MeasSettings r; seed(6, Written(r)); }
    { k6120::RecordSettings r; seed(7, Written(r)); }
    { k6120::ProjectInfoRecord r; seed(8, Written(r)); }
    for (std::int32_t type : {1, 2, 4, 19, 25, 34, 52}) {
        k6120::DataCellTypeParam r;
        r.dataType = static_cast<k6120::DataType>(type);
        r.LoadKindDefaults();
        Seed("settings_blocks", "choice9-type" + std::to_string(type), Prefixed({9}, Written(r)));
    }
    { k6120::DefinitionTextItem r; seed(10, Written(r)); }
    { k6120::RecordTrigger r; seed(11, Written(r)); }
}

// Damaged forms of a three-block file, as a cut-off write or a changed byte leaves it: cut inside
// the last header, inside the last data part, inside the first block's settings, and another
// point's identifier in the second header.
void DamagedDataFileSeeds(k6120::DataBuffer& buffer, const std::wstring& folder, std::uint8_t index, std::int32_t type,
    const Bytes& file)
{
    std::vector<std::int64_t> blocks;
    std::vector<std::int64_t> data;
    {
        std::lock_guard guard(buffer.Mutex());
        buffer.OpenDataFile(folder, folder);
        for (const k6120::BlockEntry& entry : buffer.GetHistory().Entries()) {
            blocks.push_back(entry.blockOffset);
            data.push_back(entry.dataOffset);
        }
        buffer.CloseDataFile();
    }
    if (blocks.size() != 3) {
        return;
    }
    const auto cut = [&](std::int64_t size) {
        return Bytes(file.begin(), file.begin() + std::min<std::int64_t>(size, static_cast<std::int64_t>(file.size())));
    };
    const std::string name = "type" + std::to_string(type);
    Seed("buffers_datafile", name + "-cutheader", Prefixed({index}, cut(blocks[2] + 40)));
    if (data[2] < static_cast<std::int64_t>(file.size())) {
        Seed("buffers_datafile", name + "-cutdata", Prefixed({index}, cut(static_cast<std::int64_t>(file.size()) - 1)));
    }
    Seed("buffers_datafile", name + "-tornsettings", Prefixed({index}, cut(k6120::BLOCK_HEADER_SIZE + 12)));
    Bytes other = file;
    other[static_cast<std::size_t>(blocks[1])] ^= 0x5a;
    Seed("buffers_datafile", name + "-otherpoint", Prefixed({index}, other));
}

void DataFileSeeds(const fs::path& scratch)
{
    const std::wstring folder = platform::Utf8ToWide(scratch.string());
    // Indexes into the target's kind list: 1 static, 2 time, 4 spectrum, 17 octave, 26 image,
    // 32 density, 38 Tarvel.
    const std::vector<std::pair<std::uint8_t, std::int32_t>> kinds{
        {1, 1}, {2, 2}, {4, 4}, {17, 19}, {26, 30}, {31, 34}, {38, 52}};
    for (const auto& [index, type] : kinds) {
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        k6120::DataCellTypeParam settings;
        settings.dataType = static_cast<k6120::DataType>(type);
        settings.baseDataType = k6120::DATA_TYPE_WIDEBAND;
        settings.LoadKindDefaults();
        auto buffer = k6120::MakeDataBuffer(settings, 1);
        if (!buffer) {
            continue;
        }
        {
            std::lock_guard guard(buffer->Mutex());
            buffer->OpenDataFile(folder, folder);
            buffer->BeginDataFile(folder);
            for (int block = 0; block < 3; ++block) {
                if (auto* kind = dynamic_cast<k6120::DataBufferKind*>(buffer.get())) {
                    kind->Resize(8);
                }
                buffer->GetLiveHeader().lineCount = 8;
                k6120::BlockHeader header;
                header.Init();
                header.pointId = 1;
                header.timeStamp = 133500000000000000ULL + static_cast<std::uint64_t>(block) * 10000000ULL;
                header.lineCount = 8;
                buffer->SetBlockHeader(header, true, true);
            }
            buffer->CloseDataFile();
        }
        const Bytes file = ReadFile(scratch / platform::WideToUtf8(k6120::DataFile::FileName(1)));
        Seed("buffers_datafile", "type" + std::to_string(type), Prefixed({index}, file));
        if (type == 1 || type == 4 || type == 19) {
            DamagedDataFileSeeds(*buffer, folder, index, type, file);
        }
    }
}

void LegacySeeds()
{
    for (std::uint8_t type : {1, 2, 3, 4, 7, 9, 10, 16, 18, 19, 22, 23, 24, 28, 32, 33, 34, 52}) {
        const auto legacy = k6120::DataBufferOld::Create(type, 1);
        if (!legacy) {
            continue;
        }
        legacy->Resize(4);
        Bytes payload;
        k6120::StreamMem stream;
        stream.AttachVector(&payload);
        legacy->WritePayload(stream);
        Seed("buffers_legacy", "type" + std::to_string(type), Prefixed({type, 1, 4, 0}, payload));
    }
}

void ReferenceSeeds()
{
    // An index at offset 8 naming point 1 at offset 8: the smallest whole file.
    Bytes index{8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
    for (std::uint8_t choice = 0; choice < 8; ++choice) {
        Seed("buffers_reference", "choice" + std::to_string(choice), Prefixed({choice}, index));
    }
}

void ChunkSeeds()
{
    Bytes bytes(16, 0);
    const Bytes choices{0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 1, 1, 1, 1, 1};
    std::copy(choices.begin(), choices.end(), bytes.begin());
    Bytes chunk;
    k6120::StreamMem stream;
    stream.AttachVector(&chunk);
    k6120::StreamChunkWriter writer;
    writer.Begin(stream, 4 + 1 + 4 + 8 + 4 + 6 + 4 + 2 + 12 + 8 + 4);
    writer.WriteValue(std::uint8_t{1});
    writer.WriteValue(std::uint32_t{7});
    writer.WriteValue(2.5);
    writer.WriteString(L"Čerpadlo");
    writer.WriteNarrowString("ab");
    writer.End();
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    Seed("storage_chunk", "fields", bytes);
}

void TextSeeds(const fs::path& scratch)
{
    fs::create_directories(scratch);
    TextSections sections;
    sections.RegisterAll();
    const fs::path language = scratch / "English.lng";
    sections.SaveFile(language);
    Bytes bytes = ReadFile(language);
    if (bytes.size() > 60000) {
        bytes.resize(60000);
    }
    Seed("text_language", "english", bytes);
    SeedText("text_language", "utf8", "[Main]\r\nOK=Dobře\r\nCancel=Zrušit\r\n");

    const fs::path ini = scratch / "settings.ini";
    {
        IniFile file(platform::Utf8ToWide(ini.string()));
        file.SetValue(L"Měření", L"name", L"Čerpadlo 1");
        file.SetValue(L"Měření", L"count", L"12");
        file.SetValue(L"Other", L"x", L"");
        file.Save();
    }
    Seed("utils_ini", "written", ReadFile(ini));

    const fs::path config = scratch / "KM7.cfg";
    {
        InstrumentConfig written;
        written.Init(platform::Utf8ToWide(config.string()), platform::Utf8ToWide(scratch.string()));
        written.Load(true);
        written.Save();
    }
    Bytes cfg = ReadFile(config);
    if (cfg.size() > 60000) {
        cfg.resize(60000);
    }
    Seed("instrument_config", "defaults", cfg);
    Seed("instrument_configsave", "defaults", cfg);
}

void JsonSeeds()
{
    Json::StreamWriterBuilder builder;
    builder["useSpecialFloats"] = true;
    auto json = [&](const Json::Value& value) {
        const std::string text = Json::writeString(builder, value);
        return Bytes(text.begin(), text.end());
    };
    {
        Json::Value value(Json::objectValue);
        k6120::Unit().WriteJson(value);
        Seed("settings_json", "unit", json(value));
    }
    for (std::uint32_t type = 0; type <= 8; ++type) {
        const auto source = k6120::SpeedSourceParam::CreateByType(type);
        if (source) {
            const Json::Value value = k6120::WriteSpeedSourceJson(source.get());
            Seed("settings_json", "speed" + std::to_string(type), json(value));
            Seed("instrument_json", "speed" + std::to_string(type), json(value));
        }
    }
    {
        Json::Value value(Json::objectValue);
        k6120::SensorSettings().WriteJson(value);
        Seed("settings_json", "sensor", json(value));
    }
    {
        Json::Value value(Json::objectValue);
        k6120::TarvelPointSettings().WriteJson(value);
        Seed("settings_json", "tarvelpoint", json(value));
    }
    {
        Json::Value value(Json::objectValue);
        DeviceInfo info;
        info.serialNumber = "1234";
        info.modules = {"balancing", "route"};
        info.ToJson(value);
        Seed("instrument_json", "info", json(value));
    }
}

void TextParserSeeds()
{
    for (const char* expression : {"1+2*3", "sin(x)^2 + cos(x)^2", "-(3-4)/2e3", "max(1, min(2, 3))", "sqrt(abs(-4))"}) {
        SeedText("expr_parser", std::string("e") + std::to_string(std::hash<std::string>{}(expression) % 100000),
                 expression);
    }
    int n = 0;
    for (const char* text : {"12.5", "-1e308", "1 500 Hz", "12:34:56", "1,2;3", "0x10", "nan", "inf"}) {
        SeedText("units_numbers", "t" + std::to_string(n++), std::string(10, '\0') + text);
    }
}

// A value-tree payload of a machine with two points (ids 1 and 2, machine 7) in both forms,
// and a value block's JSON.
void TarvelPayloadSeeds()
{
    k6120::TarvelValueRecord point;
    point.speed.value = 25.0;
    point.SetSeverities(k6120::TarvelSeverity{}, k6120::TarvelSeverity{});
    point.blocks[0].used = true;
    point.blocks[0].live.live = 2.0;
    point.blocks[0].live.valid = true;
    point.blocks[0].avg[0].avg = 1.0;
    point.blocks[0].avg[0].numSamples = 3;
    const auto frame = [](Bytes& out, std::int32_t id, const k6120::TarvelValueRecord& record, bool raw) {
        out.insert(out.end(), {'k', 'v', 'l', 'o'});
        const auto* idBytes = reinterpret_cast<const std::uint8_t*>(&id);
        out.insert(out.end(), idBytes, idBytes + 4);
        if (raw) {
            record.WriteRaw(out);
        } else {
            k6120::StreamMem stream;
            stream.AttachVector(&out);
            stream.SeekEnd(0);
            record.Write(stream);
        }
        out.insert(out.end(), {'o', 'l', 'v', 'k'});
    };
    for (int raw = 0; raw < 2; ++raw) {
        Bytes payload{static_cast<std::uint8_t>(raw)};
        frame(payload, 1, point, raw != 0);
        frame(payload, 2, point, raw != 0);
        frame(payload, 7, point, raw != 0);
        Seed("buffers_tarvelpayload", raw != 0 ? "raw" : "stream", payload);
    }
    k6120::TarvelValueBlock block = point.blocks[0];
    Json::Value value;
    block.WriteJson(value);
    Json::StreamWriterBuilder writer;
    writer["useSpecialFloats"] = true;
    SeedText("buffers_tarvelpayload", "block-json", std::string(1, '\x02') + Json::writeString(writer, value));
}

// Files joined by the separator of the multi-file targets.
Bytes Joined(std::initializer_list<Bytes> files)
{
    Bytes out;
    bool first = true;
    for (const Bytes& file : files) {
        if (!first) {
            out.insert(out.end(), km7fuzz::FILE_SEPARATOR.begin(), km7fuzz::FILE_SEPARATOR.end());
        }
        first = false;
        out.insert(out.end(), file.begin(), file.end());
    }
    return out;
}

Bytes TextBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Three blocks of eight values into the point's data file of the buffer's settings.
Bytes WriteThreeBlocks(k6120::DataBuffer& buffer, const std::wstring& dataFolder, const std::wstring& filesFolder,
                       std::uint32_t pointId)
{
    {
        std::lock_guard guard(buffer.Mutex());
        buffer.OpenDataFile(dataFolder, filesFolder);
        buffer.BeginDataFile(dataFolder);
        for (int block = 0; block < 3; ++block) {
            if (auto* kind = dynamic_cast<k6120::DataBufferKind*>(&buffer)) {
                kind->Resize(8);
            }
            buffer.GetLiveHeader().lineCount = 8;
            k6120::BlockHeader header;
            header.Init();
            header.pointId = pointId;
            header.timeStamp = 133500000000000000ULL + static_cast<std::uint64_t>(block) * 10000000ULL;
            header.lineCount = 8;
            buffer.SetBlockHeader(header, true, true);
        }
        buffer.CloseDataFile();
    }
    return ReadFile(fs::path(platform::WideToUtf8(dataFolder)) / platform::WideToUtf8(k6120::DataFile::FileName(pointId)));
}

k6120::MeasDefinition MeasurementOfKind(std::int32_t type, std::uint32_t id)
{
    k6120::MeasDefinition definition;
    k6120::MeasDefinition::MakeMeasurement(definition);
    k6120::DataCellTypeParam settings = k6120::DataCellTypeParam::Default();
    settings.dataType = static_cast<k6120::DataType>(type);
    settings.baseDataType = k6120::DATA_TYPE_WIDEBAND;
    settings.LoadKindDefaults();
    definition.content.settings.definition = settings;
    definition.id = id;
    return definition;
}

// A stored measurement definition and its data file; and definitions whose timing values are
// damaged (refused at load) beside a good data file.
void SettingsDataSeeds(const fs::path& scratch)
{
    const std::wstring folder = platform::Utf8ToWide(scratch.string());
    Bytes spectrumFile;
    for (const std::int32_t type : {1, 2, 4, 19, 29, 52}) {
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        k6120::MeasDefinition definition = MeasurementOfKind(type, 1);
        const auto buffer = k6120::DataBuffer::Create(&definition, nullptr);
        if (!buffer) {
            continue;
        }
        const Bytes file = WriteThreeBlocks(*buffer, folder, folder, 1);
        Seed("buffers_settingsdata", "type" + std::to_string(type), Joined({Written(definition), file}));
        if (type == 4) {
            spectrumFile = file;
        }
    }
    struct Damage {
        const char* name;
        std::int32_t type;
        void (*apply)(k6120::DataCellTypeParam&);
    };
    const Damage damages[] = {
        {"fullspectrum-intmin-lines", 4,
         [](k6120::DataCellTypeParam& p) { p.block.spectrum.fullSpectrum = true; p.block.spectrum.lines = INT_MIN; }},
        {"orderspectrum-huge-lines", 29,
         [](k6120::DataCellTypeParam& p) { p.block.orderSpectrum.fullSpectrum = true; p.block.orderSpectrum.lines = 1391460352; }},
        {"orderspectrum-negative-lines", 29, [](k6120::DataCellTypeParam& p) { p.block.orderSpectrum.lines = -5; }},
        {"overall-huge-fs", 1, [](k6120::DataCellTypeParam& p) { p.block.wideband.fs = 1e12f; }},
    };
    for (const Damage& damage : damages) {
        k6120::MeasDefinition definition = MeasurementOfKind(damage.type, 1);
        damage.apply(definition.content.settings.definition);
        Seed("buffers_settingsdata", damage.name, Joined({Written(definition), spectrumFile}));
    }
}

// A record folder written by the recorder: two blocks of one channel, a preview frame, the tail.
void RecordFolderSeeds(const fs::path& scratch)
{
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const std::wstring folder = platform::Utf8ToWide(scratch.string());
    const std::wstring name = L"2026_01_02_03_04_05_006";
    for (const bool speed : {false, true}) {
        k6120::RecordInfo info;
        info.format.acEnabled = {0, 1, 0, 0};
        info.format.speedEnabled = speed ? 1 : 0;
        info.format.sampleRate = 65536;
        info.groupsPerBlock = 1;
        if (k6120::CreateRecorderProject(folder, name) != 0) {
            return;
        }
        k6120::ProjectRecorder recorder;
        if (recorder.Open(folder, name) != 0 || recorder.StartRecordingAt(info, 133500000000000000ULL, -60) != 0) {
            return;
        }
        const std::size_t samples = static_cast<std::size_t>(k6120::RecordFormat::GetSamplesPerBlock(info));
        for (std::uint8_t b = 0; b < 2; ++b) {
            const std::vector<std::vector<double>> channels{std::vector<double>(samples, 100.0 * b)};
            std::vector<std::uint8_t> block;
            if (k6120::BuildRecordBlock(info, channels, {}, b, block)) {
                recorder.WriteData(block.data(), static_cast<std::uint32_t>(block.size()));
            }
            const float frame[4] = {1.0f, 2.0f, 3.0f, 4.0f};
            recorder.WritePreview(frame, sizeof frame);
        }
        k6120::RecordTail tail;
        recorder.StopRecording(tail);
        recorder.Close();
        const fs::path record = scratch / platform::WideToUtf8(name);
        const Bytes data = ReadFile(record / "data");
        const std::string seed = speed ? "speed" : "one-channel";
        Seed("projects_recordfolder", seed,
             Joined({ReadFile(record / "header"), ReadFile(record / "tail"),
                     Bytes(data.begin(), data.begin() + std::min<std::size_t>(data.size(), 40000)),
                     ReadFile(record / "preview")}));
        fs::remove_all(record);
    }
}

// A small analyser project (a machine, a point, two measurements of the spectrum kind) as the
// analyser saves it, with extras, and the data file of its first measurement.
void AnalyserFolderSeeds(const fs::path& scratch)
{
    fs::remove_all(scratch);
    fs::create_directories(scratch / "Pumps");
    const std::wstring parent = platform::Utf8ToWide(scratch.string());
    const std::wstring name = L"Pumps";
    k6120::ProjectAnalyser project;
    auto root = std::make_unique<k6120::MeasDefinition>();
    root->id = 1;
    root->parentId = 1;
    root->content.itemKind = k6120::ProjectAnalyser::LEVEL_MACHINE;
    project.AppendRecord(std::move(root));
    k6120::MeasDefinition* created = nullptr;
    project.InsertItem(1, -1, "P", 0, true, &created);
    project.InsertItem(2, -1, "A", 0, true, &created);
    project.InsertItem(2, -1, "B", 0, true, &created);
    Json::Value names(Json::objectValue);
    names["4"]["names"] = Json::Value(Json::arrayValue);
    names["4"]["names"].append("low");
    project.SetExtra("borders", names);
    if (const int code = project.SaveTo(parent, name); code != 0) {
        std::fprintf(stderr, "fuzz_make_seeds: analyser project not saved (%d)\n", code);
        return;
    }
    project.SaveExtras();
    const fs::path folder = scratch / "Pumps";
    std::uint32_t firstId = 0;
    for (const auto& record : project.GetRecords()) {
        if (record->content.itemKind == k6120::ItemContent::MEASUREMENT) {
            firstId = record->id;
            break;
        }
    }
    Bytes data;
    for (const auto& record : project.GetRecords()) {
        if (record->id == firstId) {
            const auto buffer = k6120::DataBuffer::Create(record.get(), nullptr);
            const std::wstring path = platform::Utf8ToWide(folder.string());
            if (buffer) {
                fs::create_directories(folder / "data");
                data = WriteThreeBlocks(*buffer, path + L"/data", path, firstId);
            }
        }
    }
    Seed("projects_analyserfolder", "small",
         Joined({ReadFile(folder / "script"), ReadFile(folder / "scriptex"), ReadFile(folder / "references"),
                 ReadFile(folder / "info"), data}));
    Seed("projects_analyserfolder", "script-only", ReadFile(folder / "script"));
}

// The online script's files: a script of two groups and two overall measurements, a Tarvel
// document of one machine, and configuration keys.
void OnlineScriptSeeds(const fs::path& scratch)
{
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    k6120::TarvelScript script;
    script.headerWord = 10;
    script.Resize(2, 2);
    for (auto& group : script.groups) {
        group.acEnabled = {1, 1, 1, 1};
        group.dcEnabled = {1, 1, 1, 1};
        group.tachoEnabled = 1;
    }
    script.groups[1].acEnabled[1] = 0;
    for (std::uint32_t i = 0; i < 2; ++i) {
        k6120::TarvelMeasDefinition definition;
        k6120::MeasDefinition::MakeMeasurement(definition);
        definition.id = 7 + i;
        definition.SetName("M" + std::to_string(7 + i), 65001);
        definition.content.settings.definition.dataType = k6120::DATA_TYPE_WIDEBAND;
        definition.content.settings.definition.LoadKindDefaults();
        *definition.content.settings.definition.GetChannel() = static_cast<std::uint8_t>(4 + i);
        script.SetDefinition(i, definition);
    }
    const fs::path k20 = scratch / "script.k20";
    if (script.Save(platform::Utf8ToWide(k20.string())) != 0) {
        return;
    }
    const std::string tarvel =
        R"({"id": 0, "name": "Hall", "type": "root", "sensors": {"4": {"sensitivity": 10.0}},)"
        R"( "subitems": [{"id": 3, "name": "machine3", "type": "machine", "subitems": [)"
        R"({"id": 101, "name": "A", "type": "point", "channel": 4},)"
        R"({"id": 102, "name": "B", "type": "point", "channel": 5}]}]})";
    const fs::path cfg = scratch / "scriptEx.cfg";
    {
        IniFile ini(platform::Utf8ToWide(cfg.string()));
        ini.SetValue(L"globals", L"bandLines", L"800");
        ini.SetValue(L"sensor1", L"sensitivity", L"55.5");
    }
    const Bytes scriptBytes = ReadFile(k20);
    Seed("online_script", "all-three", Prefixed({1}, Joined({scriptBytes, TextBytes(tarvel), ReadFile(cfg)})));
    Seed("online_script", "script-only", Prefixed({0}, scriptBytes));
    Seed("online_script", "tarvel-only", Prefixed({0}, Joined({{}, TextBytes(tarvel)})));
}

}  // namespace

// The units converter's remembered units: the defaults as the page writes them.
void CalculatorUnitsSeeds()
{
    Json::StreamWriterBuilder builder;
    SeedText("calculators_units", "defaults", Json::writeString(builder, k6120::UnitsLayer::ToJson(k6120::UnitsLayer::DefaultUnits())));
}

// The balancing plot: the choice bytes, then each run of each plane as real and imaginary part,
// as the report takes them from measured amplitudes and phases.
void BalancingPlotSeeds()
{
    const auto put = [](Bytes& out, double value) {
        std::uint8_t raw[8];
        std::memcpy(raw, &value, 8);
        out.insert(out.end(), raw, raw + 8);
    };
    const auto runs = [&](std::uint8_t shape, std::uint8_t trials, std::initializer_list<std::pair<double, double>> polar) {
        Bytes out{shape, trials};
        for (const auto& [amplitude, degrees] : polar) {
            const std::complex<double> v = std::polar(amplitude, degrees * 3.14159265358979323846 / 180.0);
            put(out, v.real());
            put(out, v.imag());
        }
        return out;
    };
    // One plane: initial run, trial run, correction run.
    Seed("graphs_balancingplot", "one-plane", runs(0x20, 0x01, {{8.0, 60.0}, {5.0, 110.0}, {1.5, 130.0}}));
    // Two planes (runs alternate plane 1, plane 2), plane 2 drawn, two trial runs.
    Seed("graphs_balancingplot", "two-planes",
         runs(0x23 | 0x04, 0x02 | 0x08, {{8.0, 60.0}, {7.0, 90.0}, {6.0, 110.0}, {5.5, 120.0}, {5.0, 150.0}, {4.0, 170.0}}));
    // A run without a value, a tiny and a huge one, on the other dial.
    Bytes odd = runs(0x30 | 0x40, 0x01, {});
    put(odd, 2.5);
    for (const double v : {1.7976931348623157e308, 0.0, 1e-300, 1e-300, 1e300, -1e300}) {
        put(odd, v);
    }
    Seed("graphs_balancingplot", "odd-values", odd);
}

// Machine-model projects as the project writes them: settings, script and data file of each
// kind with a few measured directions; a rewrite journal around a stored record; cut files.
namespace zdmseeds {

std::unique_ptr<zdm::Record> Measured(const zdm::ZdmProject& project, std::uint32_t direction)
{
    std::unique_ptr<zdm::Record> record = km7fuzz::NewRecordFor(project);
    const int n = zdm::RecordValueCount(record->definition);
    record->header.pointId = project.GetMeasDefinition().id;
    record->header.lineCount = n;
    record->header.speed = 24.5;
    for (int a = 0; a < record->ArrayCount(); ++a) {
        double* values = record->MutableValues(a);
        for (int i = 0; i < n; ++i) {
            values[i] = 0.5 + 0.125 * a + 0.01 * i + direction;
        }
    }
    return record;
}

// A project of the kind with the directions saved; its folder.
fs::path Project(const fs::path& root, const std::string& name, k6120::DataType kind, std::initializer_list<std::uint32_t> directions)
{
    const fs::path folder = root / name;
    fs::remove_all(folder);
    zdm::ZdmProject project;
    project.Create(platform::Utf8ToWide(folder.string()));
    k6120::MeasSettings settings = project.GetMeasDefinition().content.settings;
    settings.definition.SetKind(kind, 0, true);
    if (kind == k6120::DATA_TYPE_FRESP) {
        settings.definition.block.fresp.lines = 50;
    }
    project.SetMeasSettings(settings);
    for (const std::uint32_t direction : directions) {
        auto record = Measured(project, direction);
        const std::vector<double> input(static_cast<std::size_t>(record->ValueCount()), 2.0);
        project.SaveRecord(direction, *record, input.data(), k6120::ChannelGroupSettings());
    }
    project.Close();
    return folder;
}

Bytes DataOf(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder / "data")) {
        if (entry.path().extension() == ".bin") {
            return ReadFile(entry.path());
        }
    }
    return {};
}

template <class T>
void PutLe(Bytes& out, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
    }
}

// The journal of a rewrite in place: "ZJNL", version 1, the record's offset, its length, its new
// bytes and the FNV-1a of all before.
Bytes Journal(std::uint64_t offset, const Bytes& record)
{
    Bytes journal{'Z', 'J', 'N', 'L'};
    PutLe(journal, std::uint32_t{1});
    PutLe(journal, offset);
    PutLe(journal, static_cast<std::uint32_t>(record.size()));
    journal.insert(journal.end(), record.begin(), record.end());
    std::uint32_t h = 2166136261u;
    for (const std::uint8_t b : journal) {
        h = (h ^ b) * 16777619u;
    }
    PutLe(journal, h);
    return journal;
}

}  // namespace zdmseeds

void ZdmProjectSeeds(const fs::path& scratch)
{
    using namespace zdmseeds;
    constexpr std::uint8_t SETTINGS = 1, SCRIPT = 2, DATA = 4, JOURNAL = 8, REWRITE = 16, NO_SAVE = 32;
    const auto seed = [](const std::string& name, std::uint8_t choice, const fs::path& folder, const Bytes& data,
                         const Bytes& journal = {}) {
        Seed("zdm_project", name,
             Prefixed({choice}, Joined({ReadFile(folder / "zdm"), ReadFile(folder / "script"), data, journal})));
    };
    const fs::path orders = Project(scratch, "orders", k6120::DATA_TYPE_ORDERS, {1, 2, 3});
    seed("orders", SETTINGS | SCRIPT | DATA, orders, DataOf(orders));
    seed("orders-read-only", SETTINGS | SCRIPT | DATA | NO_SAVE, orders, DataOf(orders));
    const fs::path aps = Project(scratch, "aps", k6120::DATA_TYPE_APS, {4});
    seed("aps-rewrite", SETTINGS | SCRIPT | DATA | REWRITE, aps, DataOf(aps));
    const fs::path fresp = Project(scratch, "fresp", k6120::DATA_TYPE_FRESP, {2, 3});
    const Bytes frespData = DataOf(fresp);
    seed("fresp-rewrite", SETTINGS | SCRIPT | DATA | REWRITE, fresp, frespData);
    // The reference (the first record) rewritten by a journal: its own bytes with the first
    // value changed, as a kill after the journal and before the record left it.
    {
        zdm::ZdmProject project;
        project.Open(platform::Utf8ToWide(fresp.string()));
        const zdm::RecordEntry& reference = project.GetRecords().at(project.GetSettings().referenceDirection);
        const std::size_t dataAt = static_cast<std::size_t>(reference.dataOffset);
        const std::size_t end = static_cast<std::size_t>(project.GetRecords().at(2).recordOffset);
        project.Close();
        Bytes record(frespData.begin(), frespData.begin() + static_cast<std::ptrdiff_t>(end));
        const double changed = 3.25;
        std::memcpy(record.data() + dataAt, &changed, sizeof changed);
        seed("fresp-journal", SETTINGS | SCRIPT | DATA | JOURNAL, fresp, frespData, Journal(0, record));
    }
    // A script cut short (the definition comes back from the data file), and a project whose
    // settings are cut with its script gone.
    const Bytes script = ReadFile(orders / "script");
    Seed("zdm_project", "cut-script",
         Prefixed({SETTINGS | SCRIPT | DATA}, Joined({ReadFile(orders / "zdm"), Bytes(script.begin(), script.begin() + script.size() / 2),
                                                      DataOf(orders), {}})));
    const Bytes settings = ReadFile(fresp / "zdm");
    Seed("zdm_project", "cut-settings-no-script",
         Prefixed({SETTINGS | DATA}, Joined({Bytes(settings.begin(), settings.begin() + 20), {}, frespData, {}})));
    // A data file cut inside its last record.
    Bytes torn = DataOf(orders);
    torn.resize(torn.size() - 13);
    seed("orders-torn", SETTINGS | SCRIPT | DATA | REWRITE, orders, torn);
}

// The calibration station's packet streams: settings requests in the settings' own key texts,
// start, polls, stop, the small commands; and a sensitivity table the settings name.
void CalibrationStationSeeds()
{
    const auto settingsRequest = [](const KpMeasSettings& settings) {
        KpLines lines;
        KpWrite(lines, L"meas", L"=", settings.meas);
        KpWrite(lines, L"output", L"=", settings.output);
        std::string text = "s:";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            text += (i > 0 ? "," : "") + platform::WideToUtf8(lines[i]);
        }
        return text + ";";
    };
    const auto polls = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            text += "g;";
        }
        return text;
    };
    KpMeasSettings measure;
    measure.meas.board.fsc = 8192;
    // Short periods: the target hands the engine 128 samples a poll.
    measure.meas.proc.settlingLen = 128;
    measure.meas.proc.measLen = 256;
    measure.meas.proc.measCnt = 3;
    SeedText("calibration_station", "measure", settingsRequest(measure) + "X;" + polls(12) + "x;");

    KpMeasSettings table = measure;
    table.meas.sensor.file = L"table";
    table.meas.sensor.unit = L"g";
    table.output.unit = L"mm/s";
    table.meas.filters.hp = 10.0;
    Seed("calibration_station", "table",
         Joined({TextBytes(settingsRequest(table) + "X;" + polls(10) + "x;"),
                 TextBytes("80;0.5;98.0\n80;1;99.5\n160;1;100.25\n1000;2;101\n")}));

    KpMeasSettings filters = measure;
    filters.meas.filters.useDcCanceler = true;
    filters.meas.filters.useFir = true;
    filters.meas.filters.lp = 1000.0;
    filters.meas.filters.useEnvelope = true;
    filters.meas.proc.useSettlingHann = 2;
    KpMeasSettings otherInput = filters;
    otherInput.meas.board.channel = 1;
    otherInput.meas.board.fsc = 4096;
    SeedText("calibration_station", "filters-and-restart",
             settingsRequest(filters) + "X;" + polls(6) + settingsRequest(otherInput) + polls(6) + "x;");

    SeedText("calibration_station", "small-commands", "v;V;q;n;s;g;s:meas.proc.measLen=4294967295;v;n;x;");
    SeedText("calibration_station", "endless", "v;X;g;" + std::string(1100, 'g'));
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 2;
    }
    g_root = argv[1];
    const fs::path scratch = fs::temp_directory_path() / "km7seeds-Čerpadlo";
    SettingsSeeds();
    DataFileSeeds(scratch / "data");
    LegacySeeds();
    ReferenceSeeds();
    ChunkSeeds();
    TextSeeds(scratch / "text");
    JsonSeeds();
    TextParserSeeds();
    TarvelPayloadSeeds();
    SettingsDataSeeds(scratch / "settingsdata");
    RecordFolderSeeds(scratch / "records");
    AnalyserFolderSeeds(scratch / "projects");
    OnlineScriptSeeds(scratch / "online");
    CalculatorUnitsSeeds();
    BalancingPlotSeeds();
    ZdmProjectSeeds(scratch / "zdm");
    CalibrationStationSeeds();
    fs::remove_all(scratch);
    return 0;
}
