// Packet files of the online queue: the input split into up to four files of the folder "queue"
// (names chosen by its first bytes: numbered, unnumbered, case-changed), adopted at start with
// torn records cut, then every packet sent and acknowledged; each sent packet must tile into
// whole records.
#include "support/FuzzSupport.hpp"

#include "online/OnlineQueue.hpp"
#include "online/OnlineQueueCfg.hpp"
#include "platform/WideText.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::ClearScratch();
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t fileCount = static_cast<std::uint8_t>(1 + cursor.Byte() % 4);
    std::uint8_t names[4];
    std::uint32_t lengths[4];
    for (int i = 0; i < fileCount; ++i) {
        names[i] = cursor.Byte();
        lengths[i] = cursor.U32();
    }
    std::filesystem::create_directories(platform::WideToUtf8(km7fuzz::ScratchFolder() + L"/queue"));
    std::span<const std::uint8_t> rest = cursor.Rest();
    for (int i = 0; i < fileCount; ++i) {
        const std::size_t take = i + 1 == fileCount ? rest.size() : std::min<std::size_t>(lengths[i] % 4096, rest.size());
        std::wstring name;
        switch (names[i] % 4) {
        case 0: name = L"file.packet." + std::to_wstring(names[i]); break;
        case 1: name = L"FILE.PACKET." + std::to_wstring(names[i]) + L"x"; break;
        case 2: name = L"notes.txt"; break;
        default: name = L"other." + std::to_wstring(names[i] % 3); break;
        }
        km7fuzz::WriteScratchFile(L"queue/" + name, rest.subspan(0, take));
        rest = rest.subspan(take);
    }

    OnlineQueueCfg& cfg = GetOnlineQueueCfg();
    cfg.optimalPacket = 512;
    cfg.memoryPackets = 2;
    cfg.filePackets = 3;
    OnlineQueue queue(false, km7fuzz::ScratchFolder() + L"/queue");
    std::vector<std::uint8_t> bytes;
    bool noCurrent = false;
    bool lost = false;
    for (int guard = 0; guard < 16; ++guard) {
        queue.PopFront(bytes, noCurrent, lost);
        if (bytes.empty()) {
            break;
        }
        std::size_t at = 0;
        while (at + 4 <= bytes.size()) {
            std::uint32_t length = 0;
            std::memcpy(&length, bytes.data() + at, 4);
            at += 4 + std::size_t{length};
        }
        if (at != bytes.size()) {
            std::abort();  // a packet was sent with a cut record
        }
        queue.Return();
    }
    return 0;
}
