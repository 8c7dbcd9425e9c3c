#pragma once

#include "platform/Clock.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The texts by which measurements are known outside their records: the key name of a
// measurement definition (default item name, the online program's OPC name, logs), the
// time-stamp name of a stored image or record, and the file and folder paths of a project's
// measuring point. Key names are read by outside programs, so their bytes must not drift.
namespace k6120 {

// Item kinds of a measurement tree entry.
inline constexpr std::int32_t ITEM_KIND_ROOT = 0;
inline constexpr std::int32_t ITEM_KIND_MACHINE = 1;
inline constexpr std::int32_t ITEM_KIND_MEASPLACE = 2;
inline constexpr std::int32_t ITEM_KIND_MEASUREMENT = 3;

// Key name of a tree entry with identifier `id` and item kind `itemKind`, whose measurement
// settings are `param`, as narrow text (units in the ANSI code page, micro sign as "u", degree
// sign as "o"). withId: "%03u_" first and the kind is `dataType`; without it, no prefix and the
// kind is `baseDataType` (the second part of density and min/max keys). Writes at most
// size - 1 characters and always terminates (size 0 writes nothing). Returns the number of
// characters from the kind part on (for root, machine and measuring place, the whole key).
int MakeMeasKeyName(std::uint32_t id, std::int32_t itemKind, const DataCellTypeParam& param, char* buffer,
                    std::size_t size, bool withId);

// The key name with identifier, at most maxLength characters (MeasDefinition::GetKeyNameString
// uses 510).
std::string MakeMeasKeyString(std::uint32_t id, std::int32_t itemKind, const DataCellTypeParam& param,
                              std::size_t maxLength = 510);

// The key name as it was written before the two frequencies of kind 47 (Tolvek g-demod time)
// were put into the order of kinds 48 to 51: "Bmin:" then showed the sampling rate and "FS:"
// the high-pass. Identical to MakeMeasKeyString for every other kind. Names stored by older
// versions (OPC names of online installations) are matched against both forms.
std::string MakeLegacyMeasKeyString(std::uint32_t id, std::int32_t itemKind, const DataCellTypeParam& param,
                                    std::size_t maxLength = 510);

// True when `name` is the current or the older key name of the entry.
bool MatchesMeasKeyName(std::string_view name, std::uint32_t id, std::int32_t itemKind,
                        const DataCellTypeParam& param);

// "%04d_%02d_%02d_%02d_%02d_%02d_%03d" of the calendar fields of the FILETIME, taken as it is
// (no time-zone step), e.g. "2021_03_09_14_05_59_250".
std::wstring MakeTimeStampName(platform::FileTime time);

// The point file and folder name patterns.
inline constexpr std::wstring_view DATA_FILE_FORMAT = L"Data_%05d.bin";
inline constexpr std::wstring_view REF_FILE_FORMAT = L"Ref_%05d.bin";
inline constexpr std::wstring_view NOTICES_FILE_FORMAT = L"Notices_%05d.txt";
inline constexpr std::wstring_view IMAGES_FOLDER_FORMAT = L"Images_%05d";
inline constexpr std::wstring_view RECORDS_FOLDER_FORMAT = L"Records_%05d";

// The format applied to the id, at most 30 characters.
std::wstring FormatIdName(std::wstring_view format, std::int32_t id);
// The folder joined with FormatIdName (at most 255 characters of name).
std::wstring JoinIdName(std::wstring_view format, std::int32_t id, std::wstring_view folder);

// Paths inside a project folder; the name alone when the folder is empty.
std::wstring GetDataFolder(std::wstring_view folder);
std::wstring GetDataFilePath(std::wstring_view folder, std::int32_t id);
std::wstring GetDataFileInFolder(std::int32_t id, std::wstring_view folder);
std::wstring GetRefFolder(std::wstring_view folder);
std::wstring GetRefFilePath(std::wstring_view folder, std::int32_t id);
std::wstring GetRefFileInFolder(std::int32_t id, std::wstring_view folder);
std::wstring GetNoticesFolder(std::wstring_view folder);
std::wstring GetNoticesFilePath(std::wstring_view folder, std::int32_t id);
std::wstring GetNoticesFileInFolder(std::int32_t id, std::wstring_view folder);
std::wstring GetImagesFolder(std::wstring_view folder);
std::wstring GetImagesFolderOfPoint(std::wstring_view folder, std::int32_t id);
std::wstring GetImagePath(std::wstring_view folder, std::int32_t id, platform::FileTime time);
std::wstring GetRecordsFolder(std::wstring_view folder);
std::wstring GetRecordsFolderOfPoint(std::wstring_view folder, std::int32_t id);
std::wstring GetRecordsFolderInFolder(std::int32_t id, std::wstring_view folder);
std::wstring GetRecordPath(std::wstring_view folder, std::int32_t id, platform::FileTime time);
std::wstring GetBordersFolder(std::wstring_view folder);

}  // namespace k6120
