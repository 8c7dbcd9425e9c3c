/*
 * Swaps a converted item into the old one's place with two renames inside the same folder. The old
 * item moves away first, because its name must be free for the new one.
 */
#include "jobs/CopySwap.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "utils/Logger.hpp"

namespace k6120 {

int SwapConverted(const std::wstring& folder, const std::wstring& name, const std::wstring& converted,
                  std::wstring& backup, FsError& failure, const char*& step)
{
    const std::wstring source = JoinPath(folder, name);
    backup = MakeUniqueName(folder, SetSuffix(name, L"_back"));
    if (!move_file(&failure, source, backup)) {
        step = "keep the old file";
        appLog.WriteFormatted(0, L"conversion: %s not renamed to %s", source, backup);
        return FileErrorCode::Conversion;
    }
    // On failure `failure` keeps the error of this rename, since the undo reports into a record of
    // its own. If the undo fails as well, the log tells where the old item is.
    if (!move_file(&failure, converted, source)) {
        step = "rename the converted file";
        FsError undo;
        if (!move_file(&undo, backup, source)) {
            appLog.WriteFormatted(0, L"conversion: %s stays as %s", source, backup);
        }
        appLog.WriteFormatted(0, L"conversion: %s not renamed to %s", converted, source);
        return FileErrorCode::Conversion;
    }
    return FileErrorCode::NoError;
}

}  // namespace k6120
