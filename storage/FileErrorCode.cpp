/*
 * Translates between the program's error codes, their texts and the system's errno values. EntryOf
 * finds the table row of a code, from which the key, the English default or the section's current
 * text is taken; MapSystemError leads from errno to a code.
 */
#include "storage/FileErrorCode.hpp"

#include "text/TextCatalogue.hpp"

#include <array>
#include <cerrno>

namespace k6120 {

namespace {

// The views refer to string literals, so a row can be handed out by reference and stays valid for
// the whole run.
struct CodeText {
    std::wstring_view key;
    std::wstring_view text;
};

// Keys of text section InterfaceError in code order 0..33, with their English defaults (the same
// as the section registers); FileErrorText shows the section's current text.
constexpr std::array<CodeText, FILE_ERROR_CODE_COUNT> INTERFACE_ERROR_TEXTS{{
    {L"NoError", L"No Error"},
    {L"SystError", L"System Error"},
    {L"Eof", L"End of File"},
    {L"BadVersion", L"Bad Version"},
    {L"BadVersionConvertable", L"Old Version"},
    {L"BadArg", L"Bad Argument"},
    {L"UnknownLevel", L"Unknown Level"},
    {L"UnknownDatacell", L"Unknown Meas"},
    {L"UnknownSpecWindow", L"Unknown Spectrum Window"},
    {L"ItemExists", L"Item exists"},
    {L"InvalidItem", L"Invalid Item"},
    {L"InvalidPath", L"Invalid Path"},
    {L"InvalidName", L"Invalid Name"},
    {L"Unknown", L"Unknown Error"},
    {L"DirNotCreated", L"Directory not created"},
    {L"DirNotDeleted", L"Directory not deleted"},
    {L"ParrentNotFound", L"Parrent not found"},
    {L"ParrentBadLevel", L"Parrent has bad level"},
    {L"FileNotSpecified", L"File not specified"},
    {L"ValidityError", L"Validity error"},
    {L"StructSizeError", L"Damaged file (struct size error)"},
    {L"EmptyProject", L"Empty project"},
    {L"Conversion", L"Cannot convert"},
    {L"NoSpace", L"Not enough space"},
    {L"Write", L"Writing error"},
    {L"Read", L"Reading error"},
    {L"FileDescriptor", L"File could not be opened"},
    {L"CompatibilityError", L"Compatibility Error"},
    {L"InvalidArgument", L"Invalid Argument"},
    {L"NoData", L"No Data"},
    {L"CorruptedData", L"Corrupted Data"},
    {L"ItemNotFound", L"Item not found"},
    {L"ItemBadLevel", L"Item has bad level"},
    {L"ProjectLocked", L"The project is locked"},
}};

const CodeText& EntryOf(int code)
{
    // Codes arrive as plain int, so both ends are checked: -1 and 99 both give the row of Unknown.
    if (code < 0 || code >= FILE_ERROR_CODE_COUNT) {
        code = FileErrorCode::Unknown;
    }
    return INTERFACE_ERROR_TEXTS[static_cast<std::size_t>(code)];
}

}  // namespace

std::wstring_view FileErrorKey(int code) { return EntryOf(code).key; }

std::wstring_view FileErrorDefaultText(int code) { return EntryOf(code).text; }

std::wstring FileErrorText(int code)
{
    const CodeText& entry = EntryOf(code);
    const TextEntry* text = texts::InterfaceError.FindEntry(entry.key);
    // A missing key, a missing target or an empty text falls back to the English default, so the
    // message is not blank.
    if (text != nullptr && text->target != nullptr && !text->target->empty()) {
        return *text->target;
    }
    return std::wstring(entry.text);
}

int MapSystemError(int systemError, int defaultCode)
{
    switch (systemError) {
    case ENOENT:
    case ENOTDIR:
        return FileErrorCode::InvalidPath;
    case EEXIST:
        return FileErrorCode::ItemExists;
    // A used-up quota and a file beyond the size limit count as lack of space too, for example a
    // file over 4 GiB on a FAT32 disc.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileErrorCode::NoSpace;
    case EINVAL:
    case ENAMETOOLONG:
    case EILSEQ:
        return FileErrorCode::InvalidName;
    default:
        // The caller's step decides the rest: EACCES stays a writing error with Write as default,
        // a reading error with Read.
        return defaultCode;
    }
}

// Must follow the failed call directly, since a library call in between may change errno.
int MapFileError(int defaultCode) { return MapSystemError(errno, defaultCode); }

}  // namespace k6120
