/*
 * Keeps a table of wireless sensors and their addresses, filled by a background listing that
 * brings up a Wi-Fi hotspot, broadcasts a request and collects the answers. A lookup does not wait
 * for the network: it returns what the table holds, or notes the sensor as wanted, triggers the
 * listing and fails, to be tried again later. The table, the wanted list with its miss counts and
 * the state are shared under one lock; the hotspot handle is not, and belongs to the listing while
 * that runs. A failure ends one pass, and the listing tries again while a sensor is still wanted.
 */
#include "sources/SorbitPool.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "platform/ChildProcess.hpp"
#include "platform/NetworkInterfaces.hpp"
#include "platform/Socket.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/Socket.hpp"
#include "utils/SystemServices.hpp"
#include "utils/UtilsError.hpp"

#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

// Ends a pass of the listing loop: a finished discovery cycle or a failure already logged.
struct PassEnded {};

const wchar_t* StateName(std::int32_t code)
{
    switch (code) {
    case STATUS_STATE_CONNECTING:
        return L"STATUS_STATE_CONNECTING";
    case STATUS_STATE_NOWIFI:
        return L"STATUS_STATE_NOWIFI";
    case STATUS_STATE_NOHOTSPOT:
        return L"STATUS_STATE_NOHOTSPOT";
    case STATUS_STATE_NOTFOUND:
        return L"STATUS_STATE_NOTFOUND";
    default:
        return L"STATUS_STATE_DISCONNECTED";
    }
}

constexpr int HOTSPOT_POLLS = 50;
constexpr std::uint32_t HOTSPOT_POLL_MS = 100;
constexpr std::int32_t MISSES_UNTIL_NOT_FOUND = 5;
// Linux names the group interface of a Wi-Fi Direct hotspot "p2p-<device>-<n>".
constexpr const wchar_t* DEFAULT_HOTSPOT_INTERFACE = L"p2p-";

}  // namespace

SorbitPoolEnvironment SorbitPoolEnvironment::System()
{
    SorbitPoolEnvironment env;
    env.hasWifiInterface = [] { return utils::HasWifiInterface(); };
    // The interface prefix is looked up at each call and not once when the environment is made.
    env.findHotspotAdapter = [] {
        return FindHotspotAdapter(platform::WideToUtf8(
            instrumentConfig.GetString(L"SORBIT", L"hotspot interface", DEFAULT_HOTSPOT_INTERFACE)));
    };
    env.startHotspot = [](SorbitHotspot& holder) { return StartPairlineHotspot(holder); };
    return env;
}

SorbitPool::SorbitPool(SorbitPoolEnvironment environment) : m_env(std::move(environment)) {}

SorbitPool::~SorbitPool()
{
    // The listing must have ended before the hotspot goes, because it uses m_hotspot without the
    // lock.
    m_task.Stop();
    m_task.GetControl().Stop(INFINITE);
    m_hotspot.reset();
}

void SorbitPool::Start()
{
    appLog.WriteFormatted(0, L"SorbitPool: starting");
    const ThreadControl& control = m_task.GetControl();
    // A listing that runs and was not told to end is left alone. One on its way out is stopped
    // fully first, so that it cannot overlap with the new run.
    if (control.IsRunning() && control.KeepRunning()) {
        return;
    }
    m_task.GetControl().Stop(INFINITE);
    SetState(STATUS_STATE_CONNECTING);
    {
        std::lock_guard guard(m_lock);
        // Keeps the first listing going although no sensor may be wanted yet. If it were not set
        // before the task starts, IsActive could be false and ListDevices would end at once.
        m_listAll = true;
    }
    m_task.Start([this] { ListDevices(); }, [this] { OnListingStopped(); }, false);
    m_task.Trigger();
}

void SorbitPool::Stop()
{
    m_task.Stop();
    appLog.WriteFormatted(0, L"SorbitPool: stop");
}

bool SorbitPool::GetDevice(std::uint32_t sensorId, SorbitDeviceInfo& info, std::int32_t& code)
{
    bool added = false;
    bool report = false;
    {
        std::lock_guard guard(m_lock);
        code = m_state;
        const auto found = m_devices.find(sensorId);
        if (found != m_devices.end()) {
            info = found->second;
            return true;
        }
        auto [wanted, inserted] = m_wanted.try_emplace(sensorId, 0);
        added = inserted;
        // Each discovery cycle without an answer adds one miss, up to 5. At 5 the lookup reports
        // not found and stores 6, so later lookups still give that code but the log line is
        // written once.
        if (wanted->second >= MISSES_UNTIL_NOT_FOUND) {
            code = STATUS_STATE_NOTFOUND;
            if (wanted->second == MISSES_UNTIL_NOT_FOUND) {
                wanted->second = MISSES_UNTIL_NOT_FOUND + 1;
                report = true;
            }
        }
    }
    if (added) {
        appLog.WriteFormatted(0, L"SorbitPool: device %u added", sensorId);
    }
    if (report) {
        appLog.WriteFormatted(0, L"SorbitPool: device %u not found", sensorId);
    }
    // Blanked so that the caller cannot go on with an address from an earlier lookup.
    info.address.clear();
    info.port = 0;
    m_task.Trigger();
    return false;
}

// Forgets only the address. The next GetDevice then finds no entry, puts the sensor on the wanted
// list and so brings on a new discovery.
void SorbitPool::ResetDevice(std::uint32_t sensorId)
{
    {
        std::lock_guard guard(m_lock);
        m_devices.erase(sensorId);
    }
    appLog.WriteFormatted(0, L"SorbitPool: device %u reseted", sensorId);
    m_task.Trigger();
}

// Removes only the wish; a known address stays in the table. Once the last wish is gone, IsActive
// can let the listing end.
void SorbitPool::RemoveDevice(std::uint32_t sensorId)
{
    {
        std::lock_guard guard(m_lock);
        m_wanted.erase(sensorId);
    }
    appLog.WriteFormatted(0, L"SorbitPool: device %u remove", sensorId);
}

std::int32_t SorbitPool::GetState() const
{
    std::lock_guard guard(m_lock);
    return m_state;
}

std::size_t SorbitPool::GetDeviceCount() const
{
    std::lock_guard guard(m_lock);
    return m_devices.size();
}

std::size_t SorbitPool::GetWantedCount() const
{
    std::lock_guard guard(m_lock);
    return m_wanted.size();
}

bool SorbitPool::IsActive() const
{
    std::lock_guard guard(m_lock);
    return !m_wanted.empty() || m_listAll;
}

// Takes the lock itself, so callers must not hold it. It logs only real changes, as the listing
// sets the same state pass after pass.
void SorbitPool::SetState(std::int32_t state)
{
    bool changed = false;
    {
        std::lock_guard guard(m_lock);
        if (m_state != state) {
            m_state = state;
            changed = true;
        }
    }
    if (changed) {
        appLog.WriteFormatted(0, L"SorbitPool: %s", StateName(state));
    }
}

bool SorbitPool::WaitStop(std::uint32_t milliseconds) const
{
    return m_task.GetControl().WaitForStop(milliseconds) == WaitResult::Stopped;
}

// Ends the pass by throwing, so it does not return and belongs under the try in ListDevices. Known
// addresses are dropped together with the hotspot. The miss counts go back to 0 so that GetDevice
// answers with the code set here, not with a "not found" from earlier cycles.
void SorbitPool::Fail(std::int32_t code)
{
    {
        std::lock_guard guard(m_lock);
        for (auto& entry : m_wanted) {
            entry.second = 0;
        }
        m_devices.clear();
    }
    SetState(code);
    m_hotspot.reset();
    throw PassEnded{};
}

void SorbitPool::ListDevices()
{
    appLog.WriteFormatted(0, L"SorbitPool: listing begin");
    while (m_task.GetControl().KeepRunning()) {
        // Caught inside the loop, so a bad pass leads to the wait below and another try. PassEnded
        // needs its own handler because it does not derive from std::exception.
        try {
            if (!IsActive()) {
                break;
            }
            auto adapter = m_env.findHotspotAdapter ? m_env.findHotspotAdapter() : std::pair<std::string, std::string>{};
            // Also taken when an adapter exists but the pool holds no hotspot program.
            // BringHotspotUp refills the adapter, so the broadcast address used below is current.
            // False means a stop or nothing left to look for; failures throw instead.
            if ((adapter.first.empty() || !m_hotspot) && !BringHotspotUp(adapter)) {
                return;
            }
            SetState(STATUS_STATE_CONNECTING);
            RunDiscoveryCycle(adapter.second);
        } catch (const PassEnded&) {
        } catch (const utils::UtilsError&) {
            // Logged where it was raised.
        } catch (const std::exception& error) {
            appLog.WriteFormatted(0, L"SorbitPool error: %hs", error.what());
        }
        WaitStop(m_env.passRetryMs);
    }
    appLog.WriteFormatted(0, L"SorbitPool: listing end");
}

bool SorbitPool::BringHotspotUp(std::pair<std::string, std::string>& adapter)
{
    const auto hasWifi = [this] { return m_env.hasWifiInterface && m_env.hasWifiInterface(); };
    if (!hasWifi()) {
        Fail(STATUS_STATE_NOWIFI);
    }
    // At most 50 waits of 100 ms, about 5 seconds. Wi-Fi was present just before, so one wait is
    // normally enough to confirm it.
    for (int poll = 0; poll < HOTSPOT_POLLS; ++poll) {
        if (WaitStop(HOTSPOT_POLL_MS) || !IsActive()) {
            return false;
        }
        if (hasWifi()) {
            break;
        }
    }
    if (!hasWifi()) {
        Fail(STATUS_STATE_NOWIFI);
    }
    m_hotspot.reset();
    if (!m_env.startHotspot || !m_env.startHotspot(m_hotspot)) {
        Fail(STATUS_STATE_NOHOTSPOT);
    }
    SetState(STATUS_STATE_CONNECTING);
    // A started program does not yet mean a usable interface, so its adapter is polled for, again
    // for about 5 seconds at most.
    for (int poll = 0; poll < HOTSPOT_POLLS; ++poll) {
        if (WaitStop(HOTSPOT_POLL_MS) || !IsActive()) {
            return false;
        }
        adapter = m_env.findHotspotAdapter ? m_env.findHotspotAdapter() : std::pair<std::string, std::string>{};
        if (!adapter.first.empty()) {
            break;
        }
    }
    if (adapter.first.empty()) {
        Fail(STATUS_STATE_NOHOTSPOT);
    }
    return true;
}

// Sends one broadcast and takes answers until a receive brings nothing. It leaves by throwing,
// since finished and failed passes alike go on to the retry wait in ListDevices.
void SorbitPool::RunDiscoveryCycle(const std::string& broadcast)
{
    const auto target = platform::SocketAddress::Parse(broadcast, m_env.discoveryPort);
    if (!target) {
        appLog.WriteFormatted(0, L"SorbitPool error: bad broadcast address %hs", broadcast);
        throw PassEnded{};
    }
    utils::Socket socket(L"sorbit udp");
    socket.Create(platform::SOCKET_AF_INET, platform::SOCKET_TYPE_DGRAM, platform::SOCKET_PROTO_UDP);
    socket.SetOption(platform::SocketOption::Broadcast, 1);
    socket.SetOption(platform::SocketOption::ReceiveTimeoutMs, static_cast<int>(m_env.receiveTimeoutMs));
    const std::vector<std::uint8_t> request = BuildDiscoveryRequest();
    socket.SendTo(*target, request);
    // One byte more than an answer, so a longer datagram shows as the wrong size instead of
    // being cut to an answer's length.
    std::array<std::uint8_t, SORBIT_DISCOVERY_ANSWER_BYTES + 1> buffer{};
    while (m_task.GetControl().KeepRunning()) {
        platform::SocketAddress sender;
        const int received = socket.ReceiveFrom(sender, buffer);
        // Sensors that answered have already left the wanted list, so each entry still in it has
        // missed this cycle. Counting stops at 5, which leaves the 6 set by GetDevice alone.
        if (received <= 0) {
            std::lock_guard guard(m_lock);
            for (auto& entry : m_wanted) {
                if (entry.second < MISSES_UNTIL_NOT_FOUND) {
                    ++entry.second;
                }
            }
            // The initial listing is done; from here on only wanted sensors keep the loop alive.
            m_listAll = false;
            break;
        }
        if (static_cast<std::size_t>(received) != SORBIT_DISCOVERY_ANSWER_BYTES) {
            appLog.WriteFormatted(0, L"SorbitPool error: uncompleted answer%s", std::wstring(89, L'!'));
            continue;
        }
        const std::span<const std::uint8_t> datagram(buffer.data(), SORBIT_DISCOVERY_ANSWER_BYTES);
        try {
            SorbitReader reader(datagram);
            CheckPacket(reader, L"sorbit udp", L"CMD_PARAM", SORBIT_KEY_WORD, SORBIT_CMD_PARAM_DONE);
        } catch (const utils::UtilsError&) {
            continue;  // logged by the error
        }
        SorbitDeviceInfo info;
        std::uint32_t id = 0;
        const std::string senderAddress = sender.Text();
        if (senderAddress.empty() || !ParseDiscoveryAnswer(datagram, senderAddress, info, id)) {
            continue;
        }
        // Decides only about logging, which is done without the lock. A known sensor's entry is
        // still overwritten below, so a changed address is taken up.
        bool known = false;
        {
            std::lock_guard guard(m_lock);
            known = m_devices.count(id) != 0;
        }
        if (!known) {
            appLog.WriteFormatted(0, L"SorbitPool: device answered ip = %hs, port = %d", senderAddress,
                                  static_cast<int>(sender.Port()));
            appLog.WriteFormatted(0, L"SorbitPool: device found ip = %hs, port = %d, serial = %u", info.address,
                                  static_cast<int>(info.port), id);
            if (info.reportedAddress != senderAddress) {
                appLog.WriteFormatted(0, L"SorbitPool: device %u names address %hs; its sender's is used", id,
                                      info.reportedAddress);
            }
        }
        std::lock_guard guard(m_lock);
        m_devices[id] = info;
        m_wanted.erase(id);
    }
    throw PassEnded{};
}

void SorbitPool::OnListingStopped()
{
    appLog.WriteFormatted(0, L"SorbitPool: stopping");
    {
        std::lock_guard guard(m_lock);
        m_devices.clear();
        m_wanted.clear();
        // Set directly, because SetState would take the lock that is already held here.
        m_state = STATUS_STATE_DISCONNECTED;
    }
    m_hotspot.reset();
    appLog.WriteFormatted(0, L"SorbitPool: stopped");
}

// ---- the machine's side

std::string BroadcastAddressOf(const std::string& address, const std::string& mask)
{
    unsigned a[4];
    unsigned m[4];
    char end;
    // The extra %c catches trailing text: four plain numbers give 4 conversions, anything behind
    // them makes it 5.
    if (std::sscanf(address.c_str(), "%u.%u.%u.%u%c", &a[0], &a[1], &a[2], &a[3], &end) != 4 ||
        std::sscanf(mask.c_str(), "%u.%u.%u.%u%c", &m[0], &m[1], &m[2], &m[3], &end) != 4) {
        return {};
    }
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (a[i] > 255 || m[i] > 255) {
            return {};
        }
        // Keeps the network bits and sets the host bits: octet 18 with mask octet 240 gives 16 |
        // 15 = 31.
        const unsigned octet = (a[i] & m[i]) | (~m[i] & 255u);
        text += (i == 0 ? "" : ".") + std::to_string(octet);
    }
    return text;
}

std::pair<std::string, std::string> FindHotspotAdapter(const std::string& namePrefix)
{
    for (const auto& entry : platform::ListIpv4Interfaces()) {
        // rfind at position 0 tests for the prefix. An interface without an address yet is passed
        // over, so BringHotspotUp goes on polling until it has one.
        if (entry.name.rfind(namePrefix, 0) != 0 || entry.address.empty() || entry.address == "0.0.0.0") {
            continue;
        }
        return {entry.address, BroadcastAddressOf(entry.address, entry.mask)};
    }
    return {};
}

bool StartPairlineHotspot(SorbitHotspot& holder)
{
    appLog.WriteFormatted(0, L"Creating hotspot...");
    const std::wstring defaultPath = JoinFolder(JoinFolder(GetPaths().programFolder, L"km7sorbit"), L"Pairline");
    const std::wstring path = instrumentConfig.GetString(L"SORBIT", L"pairing program", defaultPath);
    holder = std::make_unique<platform::ChildProcess>();
    appLog.WriteFormatted(0, L"Creating hotspot: CreateProcess");
    const std::vector<std::string> argv{platform::WideToUtf8(path)};
    const int error = holder->Spawn(argv);
    if (error != 0) {
        appLog.WriteFormatted(0, L"Creating hotspot: CreateProcess error %d. %hs", error,
                              std::string(std::strerror(error)));
        // Emptied so that the pool does not take a program that never ran for a live hotspot.
        holder.reset();
        return false;
    }
    appLog.WriteFormatted(0, L"Creating hotspot: ok");
    return true;
}
