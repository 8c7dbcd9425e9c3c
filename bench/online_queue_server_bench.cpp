// The real queue behind the real server on loopback: one client fetches and acknowledges small
// packets one by one, while the records come in or from a backlog of files. File packets go
// through their files in the queue folder (written before they are sent, released on the
// acknowledgement); memory packets for comparison. Goal: 20,000 packets/s at least to one client,
// as bench_online_server gives with a queue that costs nothing (run both for the ratio).
#include "online/OnlineQueue.hpp"
#include "online/OnlineQueueCfg.hpp"
#include "online/OnlineServer.hpp"

#include "platform/Socket.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <pthread.h>
#include <sched.h>
#include <vector>

using namespace online;

namespace {

class Connection {
public:
    explicit Connection(std::uint16_t port)
    {
        platform::CreateSocket(platform::SOCKET_AF_INET, platform::SOCKET_TYPE_STREAM, platform::SOCKET_PROTO_TCP, m_socket);
        platform::SetSocketOption(m_socket, platform::SocketOption::TcpNoDelay, 1);
        platform::ConnectSocket(m_socket, platform::SocketAddress::Loopback(port));
    }
    bool Exchange(const HeaderBytes& request, std::vector<std::uint8_t>& data)
    {
        if (platform::SendAll(m_socket, request, 0).count != static_cast<std::int64_t>(HEADER_SIZE))
            return false;
        HeaderBytes answer{};
        if (!Receive(answer.data(), HEADER_SIZE))
            return false;
        data.resize(ReturnsData(request[OFFSET_COMMAND]) ? GetU32(answer, OFFSET_LENGTH) : 0);
        return Receive(data.data(), data.size());
    }

private:
    bool Receive(std::uint8_t* out, std::size_t n)
    {
        std::size_t have = 0;
        while (have < n) {
            const auto r = platform::ReceiveSome(m_socket, {out + have, n - have}, 0);
            if (!r.Ok() || r.count == 0)
                return false;
            have += static_cast<std::size_t>(r.count);
        }
        return true;
    }
    platform::SocketHandle m_socket;
};

// A queue folder of its own on the disc (not a memory file system), removed afterwards.
class QueueFolder {
public:
    QueueFolder()
    {
        m_path = std::filesystem::temp_directory_path() / ("km7bench-queue-" + std::to_string(::getpid()));
        const char* base = std::getenv("KM7_BENCH_QUEUE_DIR");
        if (base != nullptr && base[0] != 0) {
            m_path = std::filesystem::path(base) / ("km7bench-queue-" + std::to_string(::getpid()));
        }
        std::filesystem::remove_all(m_path);
    }
    ~QueueFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::wstring Wide() const { return platform::Utf8ToWide(m_path.string()); }

private:
    std::filesystem::path m_path;
};

// The processor time of the whole program (every thread, user and system), in microseconds. Per
// packet it shows the cost of the queue and server apart from the other load of a busy machine,
// which the packet rate does not.
double ProgramCpuMicroseconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// A record: u32 length of the rest, then the rest.
std::vector<std::uint8_t> MakeRecord(std::size_t bytes)
{
    std::vector<std::uint8_t> record(bytes, 0x5A);
    const auto rest = static_cast<std::uint32_t>(bytes - 4);
    std::memcpy(record.data(), &rest, 4);
    return record;
}

// The program's log as an installation writes it (level 0), in a folder removed afterwards.
class RunLog {
public:
    explicit RunLog(bool on) : m_on(on)
    {
        if (!m_on)
            return;
        m_folder = std::filesystem::temp_directory_path() / ("km7bench-log-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        appLog.Open(platform::Utf8ToWide((m_folder / "app.log").string()), 100000, 2);
    }
    ~RunLog()
    {
        if (!m_on)
            return;
        appLog.CloseFile();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

private:
    bool m_on;
    std::filesystem::path m_folder;
};

// One record a packet: a file packet is full once it holds the limit, a memory packet stays below
// it. The queue otherwise sized as an installation's.
void ConfigureQueue(std::size_t recordBytes, bool filePackets, std::uint32_t fileCount)
{
    ResetOnlineQueueCfgForTest();
    OnlineQueueCfg& cfg = GetOnlineQueueCfg();
    cfg.optimalPacket = static_cast<std::uint32_t>(recordBytes) + (filePackets ? 0 : 24);
    // Memory packets enough for the producer's lead, so that memory packets are all there are.
    cfg.memoryPackets = filePackets ? 10 : 200;
    cfg.filePackets = fileCount;
}

// The calling thread on the last of the processors the run may use. The producer of the fill
// benchmark goes there: on two processors a busy producer that the scheduler happens to put beside
// the server's or the client's thread halves the rate of the whole exchange, and the figures would
// show that placement instead of the queue and the server.
void PinToLastAllowedCpu()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) {
        return;
    }
    int last = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            last = cpu;
        }
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(last, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

// The measuring threads push records while one client fetches and acknowledges packet after
// packet. The producer keeps up to 100 full packets waiting, so the client always finds one
// ("empty" counts the fetches that found none).
void DrainWhileFilling(benchmark::State& state, bool filePackets, bool logged)
{
    const std::size_t recordBytes = static_cast<std::size_t>(state.range(0));
    QueueFolder folder;
    RunLog log(logged);
    ConfigureQueue(recordBytes, filePackets, 200);
    {
        OnlineQueue queue(filePackets, folder.Wide());
        std::atomic<bool> stop{false};
        std::thread producer([&] {
            PinToLastAllowedCpu();
            const std::vector<std::uint8_t> record = MakeRecord(recordBytes);
            while (!stop.load(std::memory_order_relaxed)) {
                if (queue.FullCount() < 100) {
                    queue.Push(record);
                } else {
                    std::this_thread::yield();
                }
            }
        });
        OnlineServerLinks links;
        links.queue = [&queue] { return static_cast<OnlinePacketSource*>(&queue); };
        OnlineServer server("0", links);
        Connection client(server.GetPort());
        const HeaderBytes send = MakeRequest(CMD_SEND);
        const HeaderBytes ack = MakeRequest(CMD_ACK);
        std::vector<std::uint8_t> data;
        std::vector<std::uint8_t> none;
        std::int64_t packets = 0;
        const double cpuStart = ProgramCpuMicroseconds();
        for (auto _ : state) {
            if (!client.Exchange(send, data) || !client.Exchange(ack, none)) {
                state.SkipWithError("connection lost");
                break;
            }
            if (data.size() != recordBytes && !data.empty()) {
                state.SkipWithError(("packet of " + std::to_string(data.size()) + " bytes").c_str());
                break;
            }
            packets += data.empty() ? 0 : 1;
        }
        const double cpu = ProgramCpuMicroseconds() - cpuStart;
        stop = true;
        producer.join();
        state.counters["cpu_us_per_packet"] = packets > 0 ? cpu / static_cast<double>(packets) : 0.0;
        state.SetItemsProcessed(packets);
        state.SetBytesProcessed(packets * static_cast<std::int64_t>(recordBytes));
        state.counters["empty"] = static_cast<double>(state.iterations() - packets);
    }
}

void BM_RealQueueFilePackets(benchmark::State& state) { DrainWhileFilling(state, true, false); }
BENCHMARK(BM_RealQueueFilePackets)->Arg(1000)->UseRealTime();

void BM_RealQueueFilePacketsLogged(benchmark::State& state) { DrainWhileFilling(state, true, true); }
BENCHMARK(BM_RealQueueFilePacketsLogged)->Arg(1000)->UseRealTime();

void BM_RealQueueMemoryPackets(benchmark::State& state) { DrainWhileFilling(state, false, false); }
BENCHMARK(BM_RealQueueMemoryPackets)->Arg(1000)->UseRealTime();

// A backlog left on disc by an earlier run (a link that was down): the program starts with the
// files, adopts them and the client drains them.
void BM_RealQueueBacklogDrained(benchmark::State& state)
{
    constexpr std::uint32_t BACKLOG = 20000;
    const std::size_t recordBytes = static_cast<std::size_t>(state.range(0));
    QueueFolder folder;
    ConfigureQueue(recordBytes, true, BACKLOG);
    {
        OnlineQueue earlier(true, folder.Wide());
        const std::vector<std::uint8_t> record = MakeRecord(recordBytes);
        for (std::uint32_t n = 0; n <= BACKLOG; ++n)
            earlier.Push(record);
    }
    OnlineQueue queue(true, folder.Wide());
    OnlineServerLinks links;
    links.queue = [&queue] { return static_cast<OnlinePacketSource*>(&queue); };
    OnlineServer server("0", links);
    Connection client(server.GetPort());
    const HeaderBytes send = MakeRequest(CMD_SEND);
    const HeaderBytes ack = MakeRequest(CMD_ACK);
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> none;
    const double cpuStart = ProgramCpuMicroseconds();
    for (auto _ : state) {
        if (!client.Exchange(send, data) || data.size() != recordBytes || !client.Exchange(ack, none)) {
            state.SkipWithError(("packet not delivered: " + std::to_string(data.size())).c_str());
            break;
        }
    }
    state.counters["cpu_us_per_packet"] =
        (ProgramCpuMicroseconds() - cpuStart) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(recordBytes));
}
BENCHMARK(BM_RealQueueBacklogDrained)->Arg(1000)->Iterations(20000)->UseRealTime();

// The queue's own part of the drain: the same backlog popped and returned without a server.
void BM_QueueOnlyBacklogDrained(benchmark::State& state)
{
    constexpr std::uint32_t BACKLOG = 20000;
    const std::size_t recordBytes = static_cast<std::size_t>(state.range(0));
    QueueFolder folder;
    ConfigureQueue(recordBytes, true, BACKLOG);
    {
        OnlineQueue earlier(true, folder.Wide());
        const std::vector<std::uint8_t> record = MakeRecord(recordBytes);
        for (std::uint32_t n = 0; n <= BACKLOG; ++n)
            earlier.Push(record);
    }
    OnlineQueue queue(true, folder.Wide());
    std::vector<std::uint8_t> data;
    bool noCurrent = false;
    bool lost = false;
    std::uint64_t id = 0;
    for (auto _ : state) {
        queue.PopFront(data, noCurrent, lost, id);
        if (data.size() != recordBytes || !queue.Return(id)) {
            state.SkipWithError("packet not delivered");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueueOnlyBacklogDrained)->Arg(1000)->Iterations(20000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
