// A session of the remote database program against the real online interface and its packet
// queue (no fakes): two cells of spectrum measurements (ids 5 and 6, the second with a reading),
// the queue holding the records the first input byte asks for, and the rest of the input as the
// byte stream the client sends on one connection. The server answers until the stream ends; the
// answers are read and dropped. Commands reach the cells, "collect" takes packets from the queue
// and acknowledgements return them.
#include "support/FuzzSupport.hpp"

#include "buffers/DataBuffer.hpp"
#include "online/OnlineInterface.hpp"
#include "online/OnlineQueue.hpp"
#include "online/OnlineQueueCfg.hpp"
#include "platform/Socket.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "settings/MeasDefinition.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <memory>
#include <thread>

namespace {

std::unique_ptr<k6120::DataBuffer> MakeBuffer(std::uint32_t id)
{
    k6120::MeasDefinition definition;
    k6120::MeasDefinition::MakeMeasurement(definition);
    k6120::DataCellTypeParam settings = k6120::DataCellTypeParam::Default();
    settings.dataType = k6120::DATA_TYPE_SPEC;
    settings.baseDataType = k6120::DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    definition.content.settings.definition = settings;
    definition.id = id;
    definition.cellId = id;
    return k6120::DataBuffer::Create(&definition, nullptr);
}

struct Installation {
    std::unique_ptr<OnlineInterface> online;
    std::unique_ptr<k6120::DataBuffer> buffers[2];
    DataProcessorSpec processors[2];
    std::shared_ptr<IOnlineCell> cells[2];

    Installation()
    {
        online = std::make_unique<OnlineInterface>(L"fuzz", false, km7fuzz::ScratchFolder() + L"/queue");
        for (int i = 0; i < 2; ++i) {
            buffers[i] = MakeBuffer(static_cast<std::uint32_t>(5 + i));
            cells[i] = online->CreateCell(*buffers[i], processors[i], i == 0 ? L"pump" : L"motor");
        }
        // A reading of the second measurement, so that its latest values can be asked for.
        k6120::DataBuffer& motor = *buffers[1];
        k6120::BlockHeader header = motor.GetLiveHeader();
        header.lineCount = 8;
        header.averages = 1;
        motor.GetLiveHeader().lineCount = 8;
        motor.Resize(8);
        motor.SetBlockHeader(header, true, true);
        if (cells[1]) {
            cells[1]->OnNewData();
        }
    }
};

Installation& TheInstallation()
{
    static Installation installation;
    return installation;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    appLog.SetLevel(-1);
    InitPaths(km7fuzz::ScratchFolder());
    ResetOnlineQueueCfgForTest();
    TheInstallation();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Installation& installation = TheInstallation();
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t records = cursor.Byte();
    const auto stream = cursor.Rest();
    if (const auto queue = GetCurrentOnlineQueue(); queue && queue->TotalSize() < (1u << 20)) {
        for (std::uint8_t i = 0; i < (records & 3); ++i) {
            std::vector<std::uint8_t> record(64u << (records >> 6), static_cast<std::uint8_t>(i));
            queue->Push(record);
        }
    }
    platform::SocketHandle client;
    platform::SocketHandle server;
    if (platform::CreateSocketPair(client, server) != 0) {
        return 0;
    }
    // The client writes its whole stream, then ends it; a reader drains the answers meanwhile so
    // the server never blocks on a full socket.
    std::thread reader([&client] {
        std::uint8_t buffer[65536];
        for (;;) {
            const auto r = platform::ReceiveSome(client, buffer, 0);
            if (!r.Ok() || r.count == 0) {
                break;
            }
        }
    });
    {
        OnlineServerLinks links;
        links.listener = installation.online.get();
        links.actual = installation.online.get();
        links.queue = [] { return GetCurrentOnlineQueue().get(); };
        OnlineSendBuffer sendBuffer;
        OnlineServerFn connection(std::move(server), "fuzz", sendBuffer, links);
        platform::SendAll(client, stream, 0);
        platform::ShutdownSocketSend(client);
        reader.join();
    }
    return 0;
}
