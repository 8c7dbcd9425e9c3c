#pragma once

#include "storage/DiscCopyJobs.hpp"

#include <string>

// The last step of a conversion by copy and swap: the old item (file or folder) folder\name goes
// to the first free "<name>_back" name and the converted item takes its name. When the second
// rename fails the first one is undone, so the old item is always found under its own name or,
// after the swap, under the backup name.
namespace k6120 {

// 0, or 22 with the old item back under its name (the converted one stays at `converted`).
// `backup` gets the backup path of a completed swap.
int SwapConverted(const std::wstring& folder, const std::wstring& name, const std::wstring& converted,
                  std::wstring& backup, FsError& failure, const char*& step);

}  // namespace k6120
