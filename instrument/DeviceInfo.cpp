#include "instrument/DeviceInfo.hpp"

#include "instrument/Instrument.hpp"
#include "platform/FileReplace.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/UtilsError.hpp"

#include <json/reader.h>
#include <json/writer.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The document is a few hundred bytes; a file far larger than this is not one.
constexpr std::uintmax_t MAX_DOCUMENT_BYTES = 1u << 20;

fs::path P(const std::wstring& path) { return fs::path(platform::WideToUtf8(path)); }

// Reading and writing JSON files with the file error codes of the stream layer. (The shared
// JSON file helpers of the utilities are meant to take this over; kept here in one place.)
int ReadJsonFile(const std::wstring& path, Json::Value& value)
{
    std::error_code ec;
    const fs::path file = P(path);
    if (!fs::is_regular_file(file, ec)) {
        return DEVICE_INFO_OPEN_ERROR;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return DEVICE_INFO_OPEN_ERROR;
    }
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > MAX_DOCUMENT_BYTES) {
        return DEVICE_INFO_READ_ERROR;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(size))) {
        return DEVICE_INFO_READ_ERROR;
    }
    Json::CharReaderBuilder builder;
    builder["allowSpecialFloats"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    Json::Value parsed;
    // jsoncpp throws for a document nested deeper than its limit: that too is a bad document.
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) {
            return DEVICE_INFO_PARSE_ERROR;
        }
    } catch (const Json::Exception&) {
        return DEVICE_INFO_PARSE_ERROR;
    }
    value = std::move(parsed);
    return DEVICE_INFO_OK;
}

int WriteJsonFile(const std::wstring& path, const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["useSpecialFloats"] = true;
    const std::string text = Json::writeString(builder, value) + "\n";
    const std::error_code ec = platform::ReplaceFileContents(P(path), text);
    if (!ec) {
        return DEVICE_INFO_OK;
    }
    appLog.WriteFormatted(0, L"DeviceInfo::SaveIfChanged: %s: %hs", path, ec.message());
    // A full or failing disc fails the write itself; anything else means the file could not be
    // made. errno is left at the cause, for the error that the caller makes of the code.
    const bool systemCode = ec.category() == std::generic_category() || ec.category() == std::system_category();
    const int code = ec.value();
    if (systemCode) {
        errno = code;
    }
    if (systemCode && (code == ENOSPC || code == EIO || code == EFBIG || code == EDQUOT)) {
        return DEVICE_INFO_WRITE_ERROR;
    }
    return DEVICE_INFO_OPEN_ERROR;
}

// The member of an object, or null (also when the value is no object).
const Json::Value* FindMember(const Json::Value& object, const char* name)
{
    if (!object.isObject()) {
        return nullptr;
    }
    return object.find(name, name + std::char_traits<char>::length(name));
}

void TakeString(const Json::Value& object, const char* name, std::string& field)
{
    const Json::Value* member = FindMember(object, name);
    if (member != nullptr && member->isString()) {
        field = member->asString();
    }
}

void TakeInt(const Json::Value& object, const char* name, std::int32_t& field)
{
    const Json::Value* member = FindMember(object, name);
    if (member != nullptr && member->isInt()) {
        field = member->asInt();
    }
}

const Json::Value* FindObject(const Json::Value& value, const char* name)
{
    const Json::Value* member = FindMember(value, name);
    return member != nullptr && member->isObject() ? member : nullptr;
}

}  // namespace

bool DeviceInfo::Equals(const DeviceInfo& other) const
{
    return type == other.type && serialNumber == other.serialNumber && firmware == other.firmware &&
           acChannelsOnBoard == other.acChannelsOnBoard && dcChannelsOnBoard == other.dcChannelsOnBoard &&
           boards == other.boards && mpx == other.mpx && cpu == other.cpu && hwVersion == other.hwVersion &&
           charger == other.charger && modules == other.modules;
}

void DeviceInfo::ToJson(Json::Value& value) const
{
    Json::Value& about = value["About"];
    about["Type"] = type;
    about["SN"] = serialNumber;
    about["FW"] = firmware;
    Json::Value& hardware = value["Hardware"];
    hardware["AcChannelsOnBoard"] = acChannelsOnBoard;
    hardware["DcChannelsOnBoard"] = dcChannelsOnBoard;
    hardware["Boards"] = boards;
    hardware["Mpx"] = mpx;
    hardware["Cpu"] = cpu;
    hardware["HwVersion"] = hwVersion;
    hardware["Charger"] = charger;
    Json::Value list(Json::arrayValue);
    for (const std::string& name : modules) {
        list.append(name);
    }
    value["Modules"] = std::move(list);
}

void DeviceInfo::FromJson(const Json::Value& value)
{
    if (const Json::Value* about = FindObject(value, "About")) {
        TakeString(*about, "Type", type);
        TakeString(*about, "SN", serialNumber);
        TakeString(*about, "FW", firmware);
    }
    if (const Json::Value* hardware = FindObject(value, "Hardware")) {
        TakeInt(*hardware, "AcChannelsOnBoard", acChannelsOnBoard);
        TakeInt(*hardware, "DcChannelsOnBoard", dcChannelsOnBoard);
        TakeInt(*hardware, "Boards", boards);
        TakeInt(*hardware, "Mpx", mpx);
        TakeString(*hardware, "Cpu", cpu);
        TakeString(*hardware, "HwVersion", hwVersion);
        TakeString(*hardware, "Charger", charger);
    }
    const Json::Value* list = FindMember(value, "Modules");
    if (list != nullptr && list->isArray()) {
        std::vector<std::string> names;
        for (const Json::Value& entry : *list) {
            if (!entry.isString()) {
                return;  // a damaged list is not taken: the record then differs and is rewritten
            }
            names.push_back(entry.asString());
        }
        modules = std::move(names);
    }
}

int DeviceInfo::Load(const std::wstring& path)
{
    *this = DeviceInfo{};
    Json::Value value;
    const int code = ReadJsonFile(path, value);
    if (code == DEVICE_INFO_OK) {
        FromJson(value);
    }
    return code;
}

int DeviceInfo::SaveIfChanged(const std::wstring& folder) const
{
    const std::wstring path = utils::JoinPath(folder, DEVICE_INFO_FILE_NAME);
    DeviceInfo stored;
    stored.Load(path);
    if (stored.Equals(*this)) {
        return DEVICE_INFO_OK;
    }
    Json::Value document(Json::objectValue);
    ToJson(document);
    return WriteJsonFile(path, document);
}

int WriteDeviceInfo(const std::wstring& folder)
{
    if (folder.empty()) {
        return DEVICE_INFO_OK;
    }
    DeviceInfo info;
    GetInstrument().FillDeviceInfo(info);
    const int code = info.SaveIfChanged(folder);
    try {
        utils::ThrowIfFailed(code);
    } catch (const utils::UtilsErrorUserAbort&) {
        throw;
    } catch (const utils::UtilsError& cause) {
        // Made only to be logged: the start-up goes on without the document.
        const utils::UtilsError error(L"Error while writing info file", L"", cause);
    }
    return code;
}
