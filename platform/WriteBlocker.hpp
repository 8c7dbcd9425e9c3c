#pragma once

#include <string>

// Why a file cannot be written, asked after a write failed: the file system is looked at without
// writing anything, so the answer names the cause the user can mend (a file standing where a folder
// belongs, a folder without write permission, a read-only or full file system).
namespace platform {

// The errno value that keeps a file at this path (UTF-8) from being created or appended to, or, with
// folder set, a folder there from being made and written into: ENOTDIR when a plain file stands in
// place of one of its folders (or of the folder itself), EISDIR when a file is asked for and the
// path is a folder, the access error of the item or of the nearest existing folder above it (EACCES,
// EROFS), ENOSPC when that file system has no free block left. 0 when nothing in the way is seen
// (the write failed for another reason, or the missing folders could be made).
int WriteBlocker(const std::string& path, bool folder);

}  // namespace platform
