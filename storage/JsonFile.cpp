#include "storage/JsonFile.hpp"

#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "storage/Stream.hpp"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <memory>
#include <sstream>

namespace k6120 {

namespace {

// Made once per thread: building a reader's settings costs more than reading a small document.
// A reader starts each parse afresh (also after one that threw).
Json::CharReader& JsonFileReader()
{
    thread_local const std::unique_ptr<Json::CharReader> reader = [] {
        Json::CharReaderBuilder builder;
        // The writer stores infinity and NaN by name; the reader must take them back.
        builder["allowSpecialFloats"] = true;
        return std::unique_ptr<Json::CharReader>(builder.newCharReader());
    }();
    return *reader;
}

const Json::StreamWriterBuilder& JsonFileWriter()
{
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder made;
        made["useSpecialFloats"] = true;
        return made;
    }();
    return builder;
}

}  // namespace

int ReadJsonFile(const std::wstring& path, Json::Value& value, bool mustExist, std::string* parseError)
{
    if (!mustExist && !PathExists(path)) {
        return FileErrorCode::NoError;
    }
    StreamFile file;
    if (!file.OpenRead(path)) {
        return FileErrorCode::FileDescriptor;
    }
    const std::int64_t size = file.Size();
    if (size < 0 || size > UINT32_MAX) {
        return FileErrorCode::Read;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !file.Read(text.data(), static_cast<std::uint32_t>(size))) {
        return FileErrorCode::Read;
    }
    Json::CharReader& reader = JsonFileReader();
    Json::Value parsed;
    std::string errors;
    // jsoncpp throws for a document nested deeper than its limit: that too is a bad document.
    try {
        if (!reader.parse(text.data(), text.data() + text.size(), &parsed, &errors)) {
            if (parseError != nullptr) {
                *parseError = errors;
            }
            return FileErrorCode::CompatibilityError;
        }
    } catch (const Json::Exception& e) {
        if (parseError != nullptr) {
            *parseError = e.what();
        }
        return FileErrorCode::CompatibilityError;
    }
    ReplaceInvalidUtf8(parsed);
    value = std::move(parsed);
    return FileErrorCode::NoError;
}

void ReplaceInvalidUtf8(Json::Value& value)
{
    const auto valid = [](const std::string& text) {
        return platform::IsValidUtf8(text) ? text : platform::WideToUtf8(platform::Utf8ToWide(text));
    };
    if (value.isString()) {
        const std::string text = value.asString();
        if (!platform::IsValidUtf8(text)) {
            value = Json::Value(valid(text));
        }
    } else if (value.isArray()) {
        for (Json::Value& item : value) {
            ReplaceInvalidUtf8(item);
        }
    } else if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) {
            Json::Value& member = value[name];
            ReplaceInvalidUtf8(member);
            if (!platform::IsValidUtf8(name)) {
                Json::Value moved = std::move(member);
                // By its bounds: the string overload stops at a NUL of the name and would
                // leave the member in place.
                value.removeMember(name.data(), name.data() + name.size(), nullptr);
                value[valid(name)] = std::move(moved);
            }
        }
    }
}

int WriteJsonFile(const std::wstring& path, const Json::Value& value)
{
    std::string text = Json::writeString(JsonFileWriter(), value);
    if (value.hasComment(Json::commentBefore)) {
        text.insert(text.begin(), '\n');
    }
    text.push_back('\n');

    const std::wstring tmp = path + L".tmp";
    StreamFile file;
    if (!file.OpenWrite(tmp)) {
        return FileErrorCode::FileDescriptor;
    }
    const bool written = file.Write(text.data(), static_cast<std::uint32_t>(text.size())) && file.Commit() == 0;
    file.Close();
    if (!written || !move_file(nullptr, tmp, path)) {
        delete_file(nullptr, tmp);
        return FileErrorCode::Write;
    }
    return FileErrorCode::NoError;
}

}  // namespace k6120
