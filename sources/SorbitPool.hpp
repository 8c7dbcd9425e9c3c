#pragma once

#include "sources/SorbitProtocol.hpp"
#include "utils/Thread.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace platform {
class ChildProcess;
}

// Finds Sorbit sensors for the Sorbit sources: brings the hotspot up that the sensors join,
// broadcasts the discovery request on its network and keeps the sensors that answered. A source
// asks for its sensor before connecting; while one waits, the pool thread runs discovery cycles.
// The lock guards the state and both maps; the hotspot program belongs to the pool thread.

// The hotspot program: the process that holds the hotspot; ending it takes the hotspot down.
using SorbitHotspot = std::unique_ptr<platform::ChildProcess>;

// What the pool asks of the machine. Tests replace these with loopback stand-ins.
struct SorbitPoolEnvironment {
    std::function<bool()> hasWifiInterface;
    // The hotspot adapter's address and broadcast address; two empty texts when there is none.
    std::function<std::pair<std::string, std::string>()> findHotspotAdapter;
    std::function<bool(SorbitHotspot&)> startHotspot;
    std::uint16_t discoveryPort = SORBIT_DISCOVERY_PORT;
    std::uint32_t receiveTimeoutMs = 1000;
    // The pause after a pass that ended (a finished cycle or a failure).
    std::uint32_t passRetryMs = 1000;

    // The machine's own: HasWifiInterface, FindHotspotAdapter with the interface name prefix of
    // [SORBIT] "hotspot interface", StartPairlineHotspot.
    static SorbitPoolEnvironment System();
};

class SorbitPool : public SorbitPoolControl {
public:
    explicit SorbitPool(SorbitPoolEnvironment environment = SorbitPoolEnvironment::System());
    // Stops the thread (waiting for it), then ends the hotspot program.
    ~SorbitPool() override;
    SorbitPool(const SorbitPool&) = delete;
    SorbitPool& operator=(const SorbitPool&) = delete;

    void Start() override;
    // Asks the thread to end; does not wait.
    void Stop() override;
    // True with the sensor's description when it answered; else false with the state or
    // STATUS_STATE_NOTFOUND, and a discovery cycle is triggered.
    bool GetDevice(std::uint32_t sensorId, SorbitDeviceInfo& info, std::int32_t& code) override;
    // The link to the sensor failed: forget it and look for it again.
    void ResetDevice(std::uint32_t sensorId) override;
    // No source waits for the sensor any more.
    void RemoveDevice(std::uint32_t sensorId) override;

    // For tests and the status views.
    std::int32_t GetState() const;
    std::size_t GetDeviceCount() const;
    std::size_t GetWantedCount() const;

private:
    void ListDevices();
    void OnListingStopped();
    // Returns false when the body must return (stop requested or nothing active any more).
    bool BringHotspotUp(std::pair<std::string, std::string>& adapter);
    void RunDiscoveryCycle(const std::string& broadcast);
    bool IsActive() const;
    void SetState(std::int32_t state);
    [[noreturn]] void Fail(std::int32_t code);
    bool WaitStop(std::uint32_t milliseconds) const;

    SorbitPoolEnvironment m_env;
    mutable std::recursive_mutex m_lock;
    std::int32_t m_state = STATUS_STATE_DISCONNECTED;
    std::map<std::uint32_t, SorbitDeviceInfo> m_devices;
    std::map<std::uint32_t, std::int32_t> m_wanted;  // sensor id → missCount
    bool m_listAll = false;
    SorbitHotspot m_hotspot;
    RepeatingTask m_task;
};

// The IPv4 address and broadcast address of the hotspot's virtual adapter (the first interface
// whose name begins with the prefix and has an address other than 0.0.0.0); empty texts if none.
std::pair<std::string, std::string> FindHotspotAdapter(const std::string& namePrefix = "p2p-");
// (address AND mask) OR (NOT mask AND 255), octet by octet; empty for malformed texts.
std::string BroadcastAddressOf(const std::string& address, const std::string& mask);
// Starts the hotspot program without arguments: [SORBIT] "pairing program", by default
// km7sorbit/Pairline in the program's folder.
bool StartPairlineHotspot(SorbitHotspot& holder);
