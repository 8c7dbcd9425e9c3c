#pragma once

#include "online/IOnlineServerCmdsListener.hpp"
#include "online/OnlineServer.hpp"
#include "processors/OnlineLinks.hpp"
#include "utils/Thread.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class OnlineCell;
class OnlineQueue;
namespace k6120 {
class TarvelValueNode;
}
namespace SignalAnalysis {
class ValueSpeedSource;
}

// The online function inside one measuring engine: the packet queue (the process's current
// queue), the two TCP servers and one cell per measurement taking part. Every command of the
// remote database program reaches the measuring side through it.
class OnlineInterface : public IOnlineInterface, public IOnlineServerCmdsListener, public OnlineActualSource {
public:
    // Where the servers listen and whom they serve: [Server] of "online.cfg".
    struct ServerSettings {
        std::string services[2]{"37161", "37163"};
        OnlineServerAccess access;
        // Pause between two attempts to make the servers.
        std::uint32_t retryMs = 5000;
    };
    static ServerSettings ReadServerSettings(const std::wstring& onlineCfg);

    // `queueFolder` empty: "queue" in the data folder.
    OnlineInterface(const std::wstring& projectName, bool dataLogger, const std::wstring& queueFolder = {});
    ~OnlineInterface() override;
    OnlineInterface(const OnlineInterface&) = delete;
    OnlineInterface& operator=(const OnlineInterface&) = delete;

    // IOnlineInterface: a cell for a processor's buffer (null when it cannot be made; the
    // processor then works without one), and the servers.
    std::shared_ptr<IOnlineCell> CreateCell(k6120::DataBuffer& buffer, IOnlineCellCmdListener& listener,
                                           const std::wstring& name) override;
    void StartServers() override;

    void SetServerSettings(ServerSettings settings) { m_serverSettings = std::move(settings); }
    void SetSpeedSources(const SpeedSourceMap* sources) override { m_speedSources = sources; }
    void SetTarvelRoot(k6120::TarvelValueNode* root) override;
    // Makes both servers, retrying in the background until both listen (the engine's start does
    // not wait for a port held by another program). True when they listen now.
    bool CreateServers();
    bool ServersListening() const;
    // The ports the two services listen on (0 while they do not).
    std::uint16_t GetPort(int service) const;

    // IOnlineServerCmdsListener.
    void OneReading(const std::vector<std::uint32_t>& ids) override;
    void OneReadingAll() override;
    void OneReadingButton(const std::vector<std::uint32_t>& ids) override;
    void OneReadingButtonAll() override;
    void AllReadings(bool on, const std::vector<std::uint32_t>& ids, std::uint64_t until) override;
    void AllReadingsAll(bool on, std::uint64_t until) override;
    bool AllReadingsGet() override;
    void Button(std::uint32_t button, const std::vector<std::uint32_t>& ids, std::uint64_t until) override;
    void ButtonAll(std::uint32_t button, std::uint64_t until) override;
    int ButtonGet() override;
    void Speed(std::uint32_t sourceId, double speed) override;
    void TarvelSerialized(std::vector<std::uint8_t>& out) override;
    void TarvelCopied(std::vector<std::uint8_t>& out) override;

    // OnlineActualSource.
    bool AppendActualRecord(std::uint32_t id, std::vector<std::uint8_t>& out) override;

    std::size_t CellCount() const { return m_cells.size(); }

private:
    template <class F>
    void ForIds(const std::vector<std::uint32_t>& ids, F&& action);
    template <class F>
    void ForAll(F&& action);
    bool TryCreateServers();

    std::vector<std::shared_ptr<OnlineCell>> m_cells;
    std::map<std::uint32_t, OnlineCell*> m_cellsById;
    const SpeedSourceMap* m_speedSources = nullptr;
    k6120::TarvelValueNode* m_tarvelRoot = nullptr;
    // One walk of the value tree at a time: the two services may ask at once.
    std::mutex m_tarvelLock;
    ServerSettings m_serverSettings;
    mutable std::mutex m_serverLock;
    std::unique_ptr<OnlineServer> m_servers[2];
    ThreadControl m_retry;
};

// The process's current packet queue: the regulators push into it, the servers take from it.
// Null while no online interface exists.
std::shared_ptr<OnlineQueue> GetCurrentOnlineQueue();

// Registers the online layer's entry points for the engine (the online function is on when
// "use queue" of "online.cfg" is 2 or more).
void RegisterOnlineHooks();
