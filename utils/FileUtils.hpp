#pragma once

#include "utils/FileFinder.hpp"
#include "utils/ProgramPaths.hpp"

#include <json/value.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

// Whole-file and folder work: sizes of trees, completing the crash-safe copies ("error.km7"
// folder marker, ".err" file marker), sorting listings, and the throwing helpers of namespace
// utils, plus the two files of the Sorbit wireless sensors ("sorbit.json" member "sns",
// "sensors.json" member "sensors"), which are replaced crash-safe. No state is kept.

// File error codes met here (the stream layer's codes).
inline constexpr int FILE_OK = 0;
inline constexpr int FILE_VALIDITY_ERROR = 19;
inline constexpr int FILE_OPERATION_FAILED = 24;

// Adds the size of a file, or of every file below a folder, to the total; a missing path adds 0.
void AddPathSize(std::uint64_t& total, const std::wstring& path);
// Removes the folder marker of a completed copy: 0, 24 when it cannot be removed, 19 when the
// folder is missing.
int ValidateDir(const std::wstring& folder);
// Moves "destination.err" onto the destination: 0 (also when there is none) or 24.
int ValidateFile(const std::wstring& destination);
// By name as UTF-16 code units (no case folding: "B" before "a"); by last-write time, oldest first.
void SortFindData(std::vector<::FindData>& list);
void SortFindDataByTime(std::vector<::FindData>& list);

namespace utils {

inline constexpr const wchar_t* FOLDER_MARKER_NAME = L"error.km7";
inline constexpr const wchar_t* FILE_MARKER_SUFFIX = L".err";

// Reads a whole file's bytes; false when it cannot be opened or read or holds more than maxBytes.
bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& bytes, std::uintmax_t maxBytes);

// The throwing helpers: a failure throws the utility error, which logs itself.
// The file's text as read in text mode (CR LF becomes LF).
void ReadTextFile(const std::wstring& path, std::string& out);
// Creates the folder after its missing parents; an existing one is an error unless okIfExists.
void CreateDirectoryPath(const std::wstring& path, bool okIfExists);
void CreateDirectories(const std::wstring& path);
// Deletes a file, or a folder with everything in it (links are removed, never followed).
void DeletePath(const std::wstring& path);
// The name itself when folder/name+extension is free, else name + "_(NN)" (01, 02, ...; wider
// past 99) with the smallest free counter. The extension has its leading dot.
std::wstring MakeUniqueFileName(const std::wstring& folder, const std::wstring& name, const std::wstring& extension);
// Renames, replacing an existing destination.
void MoveFile(const std::wstring& source, const std::wstring& destination);
// Linux keeps no settable creation time: the file must exist, and the stamp is skipped.
void SetFileCreationToCurrentTime(const std::wstring& path);
// Removes the sub-folders of the folder that hold no entry at all; failures are ignored.
void DeleteEmptySubfolders(const std::wstring& folder);
// Prefixes the path with the root of the instrument disc; throws when there is no disc.
void MakeDiscPath(std::wstring& path);
// Makes `name` free in the folder: name, name_(01), name_(02), …
void GetUniquePath(const std::wstring& folder, std::wstring& name, const std::wstring& extension);

// The root of the instrument disc, or empty when the user gave up waiting for it. The storage
// layer registers its wait for the disc at start; unset, the work root's disc folder is used.
using DiscRootProvider = std::function<std::wstring()>;
void SetDiscRootProvider(DiscRootProvider provider);

// Sorbit files. Readers clear the list or map and fill it from the file; a missing file leaves it
// empty. A damaged file, a failed read or write throws the utility error with the context text.
// NumberList has ReadJson/WriteJson (member "sns"); SensorMap has ReadJson/WriteJson ("sensors").
namespace sorbit {
enum class Document { CommonParams, SensorsList };
// False when the file is missing; throws on a damaged file.
bool ReadDocument(Document which, const std::wstring& path, Json::Value& document);
void WriteDocument(Document which, const std::wstring& folder, const std::wstring& path, const Json::Value& document);
[[noreturn]] void RethrowWrapped(Document which, bool writing, std::exception_ptr cause);
}  // namespace sorbit

template <class NumberList>
void ReadSorbitCommonParams(NumberList& list, const std::wstring& path = GetSorbitJsonPath())
{
    list = NumberList{};
    try {
        Json::Value document;
        if (sorbit::ReadDocument(sorbit::Document::CommonParams, path, document)) {
            list.ReadJson(document);
        }
    } catch (...) {
        sorbit::RethrowWrapped(sorbit::Document::CommonParams, false, std::current_exception());
    }
}

template <class SensorMap>
void ReadSensorsList(SensorMap& map, const std::wstring& path = GetSensorsJsonPath())
{
    map = SensorMap{};
    try {
        Json::Value document;
        if (sorbit::ReadDocument(sorbit::Document::SensorsList, path, document)) {
            map.ReadJson(document);
        }
    } catch (...) {
        sorbit::RethrowWrapped(sorbit::Document::SensorsList, false, std::current_exception());
    }
}

template <class NumberList>
void WriteSorbitCommonParams(const NumberList& list, const std::wstring& path = GetSorbitJsonPath(),
                             const std::wstring& folder = GetSensorsPath())
{
    try {
        Json::Value document(Json::objectValue);
        list.WriteJson(document);
        sorbit::WriteDocument(sorbit::Document::CommonParams, folder, path, document);
    } catch (...) {
        sorbit::RethrowWrapped(sorbit::Document::CommonParams, true, std::current_exception());
    }
}

template <class SensorMap>
void WriteSensorsList(const SensorMap& map, const std::wstring& path = GetSensorsJsonPath(),
                      const std::wstring& folder = GetSensorsPath())
{
    try {
        Json::Value document(Json::objectValue);
        map.WriteJson(document);
        sorbit::WriteDocument(sorbit::Document::SensorsList, folder, path, document);
    } catch (...) {
        sorbit::RethrowWrapped(sorbit::Document::SensorsList, true, std::current_exception());
    }
}

}  // namespace utils
