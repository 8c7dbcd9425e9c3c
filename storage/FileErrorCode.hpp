#pragma once

#include <string>
#include <string_view>

// The numeric result of file, stream and project operations (0 = success), its text key and
// English text, and the mapping of a system error (errno) to it.
namespace k6120 {

// Unscoped values in their own namespace: they convert to int like the stored codes, and their
// short names (Write, Read, Conversion) do not collide with other names of k6120.
namespace FileErrorCode {
enum Code : int {
    NoError = 0,
    SystError = 1,
    Eof = 2,
    BadVersion = 3,
    BadVersionConvertable = 4,
    BadArg = 5,
    UnknownLevel = 6,
    UnknownDatacell = 7,
    UnknownSpecWindow = 8,
    ItemExists = 9,
    InvalidItem = 10,
    InvalidPath = 11,
    InvalidName = 12,
    Unknown = 13,
    DirNotCreated = 14,
    DirNotDeleted = 15,
    ParrentNotFound = 16,
    ParrentBadLevel = 17,
    FileNotSpecified = 18,
    ValidityError = 19,
    StructSizeError = 20,
    EmptyProject = 21,
    Conversion = 22,
    NoSpace = 23,
    Write = 24,
    Read = 25,
    FileDescriptor = 26,
    CompatibilityError = 27,
    InvalidArgument = 28,
    NoData = 29,
    CorruptedData = 30,
    ItemNotFound = 31,
    ItemBadLevel = 32,
    ProjectLocked = 33,
};
}  // namespace FileErrorCode

inline constexpr int FILE_ERROR_CODE_COUNT = 34;

// The text key of a code (the key of its text in the interface error texts); codes outside
// 0..33 answer the key of 13 ("Unknown").
std::wstring_view FileErrorKey(int code);

// The English text of a code; codes outside 0..33 answer the text of 13.
std::wstring_view FileErrorDefaultText(int code);

// The text of a code in the user's language (the interface error texts as the language file left
// them), the English text when the section has none; codes outside 0..33 answer 13's text.
std::wstring FileErrorText(int code);

// errno → file error code: a missing path (ENOENT, ENOTDIR) 11, an existing item (EEXIST) 9,
// a full disc (ENOSPC, EDQUOT, EFBIG) 23, a name the system refuses (EINVAL, ENAMETOOLONG,
// EILSEQ) 12, anything else (a folder not empty, access denied, I/O error) the default. 0 maps to the default as well: a caller
// asks only after a failure.
int MapSystemError(int systemError, int defaultCode);

// The same for the calling thread's last system error (errno).
int MapFileError(int defaultCode);

}  // namespace k6120
