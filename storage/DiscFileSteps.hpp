#pragma once

#include <string>

// The file steps the disc operations run, in one place.
namespace k6120 {

bool DiscPathExists(const std::wstring& path);
int CreateDirRecursive(const std::wstring& folder);
int TryCreateFile(const std::wstring& folder, const std::wstring& name);
// The text of a file error code.
std::wstring DiscErrorText(int code);

}  // namespace k6120
