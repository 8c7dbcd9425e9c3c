#pragma once

#include <string>
#include <string_view>
#include <utility>

// Taking paths apart and joining them, extension handling and the crash-safe write names.
// The separator is "/"; a "\" is accepted as a separator too, because paths read from files
// written on a Windows instrument use it. An extension is the part from the last "." of the
// file name on, the "." included; a "." in a folder name never counts.
namespace utils {

bool IsPathSeparator(wchar_t c);
// Every "\" of a path read from a Windows file turned into "/".
std::wstring ToSlashSeparators(std::wstring_view path);

// The part after the last separator; the whole path when there is none; empty when it ends with one.
std::wstring GetFileName(std::wstring_view path);
// The part before the last separator, without it; empty when there is none ("C:\" gives "C:").
// A path directly under the root keeps the root: "/x" gives "/".
std::wstring GetFolder(std::wstring_view path);
// (folder as GetFolder, rest from that separator on); folder + rest is always the path, so
// "/x" gives ("/", "x").
std::pair<std::wstring, std::wstring> SplitPath(std::wstring_view path);
// Empty folder: the name; folder ending with a separator: folder + name; else folder + "/" + name.
std::wstring JoinPath(std::wstring_view folder, std::wstring_view name);
std::wstring JoinPath(std::wstring_view a, std::wstring_view b, std::wstring_view c);

// Split at the last "." of the file name; no extension when there is no "." or when every
// character before that "." in the file name is a "." (".ini", "..x").
std::pair<std::wstring, std::wstring> SplitExtension(std::wstring_view path);
// The base of SplitExtension of GetFileName.
std::wstring GetFileBaseName(std::wstring_view path);
// The base of SplitExtension of the path, then the new extension (given with its ".").
std::wstring ChangeExtension(std::wstring_view path, std::wstring_view extension);
// Up to and including the last "." of the file name, then the extension (given without ".");
// text + "." + extension when the file name has no ".".
std::wstring ReplaceExtension(std::wstring_view path, std::wstring_view extension);
void ReplaceExtensionInPlace(std::wstring& path, std::wstring_view extension);
// From the last "." of the file name on; empty when there is none.
std::wstring GetExtension(std::wstring_view path);
// The part before the last "." of the file name; the whole path when there is none.
std::wstring CutExtension(std::wstring_view path);

std::wstring WithBackupSuffix(const std::wstring& path);
std::wstring WithTmpSuffix(const std::wstring& path);

// A name made fit to be one file name inside its folder: path separators, characters file
// systems refuse and control characters become "_", as does each ".." and a leading "."; an
// empty name becomes "_". Plain names stay as they are.
std::wstring MakeSafeFileName(std::wstring_view name);

}  // namespace utils
