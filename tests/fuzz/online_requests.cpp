// The requests of a remote database program on one connection of the online server: the input is
// the byte stream the client sends (headers, id lists, anything). The server answers until the
// stream ends; the answers are read and dropped.
#include "support/FuzzSupport.hpp"

#include "online/OnlineServer.hpp"
#include "platform/Socket.hpp"
#include "utils/Logger.hpp"

#include <thread>

namespace {

class QuietListener : public IOnlineServerCmdsListener {
public:
    void OneReading(const std::vector<std::uint32_t>&) override {}
    void OneReadingAll() override {}
    void OneReadingButton(const std::vector<std::uint32_t>&) override {}
    void OneReadingButtonAll() override {}
    void AllReadings(bool, const std::vector<std::uint32_t>&, std::uint64_t) override {}
    void AllReadingsAll(bool, std::uint64_t) override {}
    bool AllReadingsGet() override { return true; }
    void Button(std::uint32_t, const std::vector<std::uint32_t>&, std::uint64_t) override {}
    void ButtonAll(std::uint32_t, std::uint64_t) override {}
    int ButtonGet() override { return 3; }
    void Speed(std::uint32_t, double) override {}
    void TarvelSerialized(std::vector<std::uint8_t>& out) override { out.assign(100, 1); }
    void TarvelCopied(std::vector<std::uint8_t>& out) override { out.assign(100, 2); }
};

class SmallQueue : public OnlinePacketSource {
public:
    void PopFront(std::vector<std::uint8_t>& out, bool& noCurrent, bool& lost, std::uint64_t& id) override
    {
        out.assign(64, 7);
        noCurrent = false;
        lost = true;
        id = ++m_next;
    }
    bool Return(std::uint64_t) override { return true; }
    bool IsSending(std::uint64_t id) override { return id == m_next; }
    std::uint64_t TotalSize() override { return 64; }
    bool HasData() override { return true; }

private:
    std::uint64_t m_next = 0;
};

class OneActual : public OnlineActualSource {
public:
    bool AppendActualRecord(std::uint32_t id, std::vector<std::uint8_t>& out) override
    {
        if (id != 1)
            return false;
        out.assign(271, 0);
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QuietListener listener;
    static SmallQueue queue;
    static OneActual actual;
    platform::SocketHandle client;
    platform::SocketHandle server;
    if (platform::CreateSocketPair(client, server) != 0)
        return 0;
    // The client writes its whole stream, then ends it; a reader drains the answers meanwhile so
    // the server never blocks on a full socket.
    std::thread reader([&client] {
        std::uint8_t buffer[65536];
        for (;;) {
            const auto r = platform::ReceiveSome(client, buffer, 0);
            if (!r.Ok() || r.count == 0)
                break;
        }
    });
    {
        OnlineServerLinks links;
        links.listener = &listener;
        links.actual = &actual;
        links.queue = [] { return &queue; };
        links.localNow = [] { return std::uint64_t{133'000'000'000'000'000ULL}; };
        OnlineSendBuffer sendBuffer;
        OnlineServerFn connection(std::move(server), "fuzz", sendBuffer, links);
        platform::SendAll(client, std::span<const std::uint8_t>(data, size), 0);
        platform::ShutdownSocketSend(client);
        // The connection ends at the end of the stream (or at a refused id list) and then shuts
        // its socket, which ends the reader.
        reader.join();
    }
    return 0;
}
