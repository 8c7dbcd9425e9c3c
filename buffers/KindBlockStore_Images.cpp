/*
 * Keeps the picture files of a block in a folder rather than in the block's bytes: saving copies
 * each listed file into the folder, and loading rebuilds the list from whatever the folder holds.
 * Both directions need the folder to be set beforehand, and neither touches the stream or payload
 * it is handed.
 */
#include "buffers/KindBlockStore.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "utils/Logger.hpp"

namespace k6120 {

bool ImageStore::Save(Stream&, std::int32_t, std::uint32_t& written)
{
    written = 0;
    if (pictures.empty())
        return true;
    if (folder.empty() || !EnsureDir(folder)) {
        // The block still counts; its pictures stay where they were taken.
        appLog.WriteFormatted(1, L"ImageStore::Save: no image folder %s", folder);
        return true;
    }
    bool all = true;
    // One failed copy does not end the loop: the remaining pictures are still tried and the result
    // turns false.
    for (const std::wstring& picture : pictures) {
        const std::wstring destination = JoinPath(folder, FileNameOf(picture));
        if (CopyFileCounted(picture, destination, nullptr, nullptr) != 0) {
            appLog.WriteFormatted(1, L"ImageStore::Save: cannot copy %s", picture);
            all = false;
        }
    }
    return all;
}

bool ImageStore::Load(const KindBlockSource&, std::span<const std::uint8_t>)
{
    // Cleared before the folder test, so a block without a folder ends with an empty list instead
    // of the previous pictures.
    pictures.clear();
    std::vector<FindData> list;
    if (folder.empty() || ListDir(list, folder, L"*") != 0)
        return true;  // no pictures were kept for this block
    for (const FindData& entry : list)
        pictures.push_back(JoinPath(folder, entry.name));
    return true;
}

}  // namespace k6120
