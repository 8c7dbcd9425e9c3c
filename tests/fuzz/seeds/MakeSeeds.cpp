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

#include <json/writer.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

}  // namespace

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
    fs::remove_all(scratch);
    return 0;
}
