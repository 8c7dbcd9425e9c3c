/*
 * Ties the online cells, the current queue and the two servers together. The constructor loads the
 * regulator configuration, publishes a new queue and reads the server settings; CreateCell then
 * adds cells, and StartServers opens the services. Commands arrive through the listener methods
 * and are passed to cells by id, or to the whole list when no ids are given. The queue is shared
 * by the whole program behind one lock, while servers and value tree have locks of their own.
 */
#include "online/OnlineInterface.hpp"

#include "analysis/SpeedSource.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/TarvelValueNode.hpp"
#include "online/OnlineCell.hpp"
#include "online/OnlineData.hpp"
#include "online/OnlineQueue.hpp"
#include "online/OnlineQueueCfg.hpp"
#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "processors/DataProcessor.hpp"
#include "storage/Stream.hpp"
#include "utils/FileUtils.hpp"
#include "utils/IniFile.hpp"
#include "utils/Logger.hpp"
#include "utils/ProfileTable.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"

#include <sstream>

namespace {

// Guards the pointer, not the queue's contents; it is held just long enough to copy, swap or reset
// the pointer.
std::mutex g_queueLock;
std::shared_ptr<OnlineQueue> g_currentQueue;

std::string Narrow(const std::wstring& text) { return platform::WideToUtf8(text); }

// A list of dotted addresses separated by commas, blanks or semicolons.
std::vector<std::string> SplitPeers(const std::string& text)
{
    std::vector<std::string> peers;
    std::string piece;
    // The added comma flushes the last piece without a second test after the loop. Empty pieces
    // are skipped, so "a, b" gives a and b.
    for (const char c : text + ",") {
        if (c == ',' || c == ';' || c == ' ' || c == '\t') {
            if (!piece.empty())
                peers.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    return peers;
}

}  // namespace

std::shared_ptr<OnlineQueue> GetCurrentOnlineQueue()
{
    // The returned copy shares ownership, so a caller that keeps it can go on using the queue
    // after another has become current.
    std::lock_guard guard(g_queueLock);
    return g_currentQueue;
}

OnlineInterface::ServerSettings OnlineInterface::ReadServerSettings(const std::wstring& onlineCfg)
{
    ServerSettings settings;
    const std::wstring section = L"Server";
    const ProfileTable file(onlineCfg);
    settings.services[0] = Narrow(file.Read(section, L"service 1", L"37161"));
    settings.services[1] = Narrow(file.Read(section, L"service 2", L"37163"));
    settings.access.bindAddress = Narrow(file.Read(section, L"bind address", L"127.0.0.1"));
    const std::vector<std::string> peers = SplitPeers(Narrow(file.Read(section, L"allowed peers", L"127.0.0.1")));
    // A value made of separators only yields no peers; the list that ServerSettings starts with
    // then stays in force.
    if (!peers.empty())
        settings.access.allowedPeers = peers;
    return settings;
}

OnlineInterface::OnlineInterface(const std::wstring& projectName, bool dataLogger, const std::wstring& queueFolder)
{
    try {
        utils::CreateDirectoryPath(GetRegulatorPath(), true);
    } catch (const utils::UtilsError& e) {
        // The regulators files cannot be written there; the queue and the servers work without.
        appLog.WriteFormatted(0, L"OnlineInterface: regulator folder: %s", e.GetText(L" / "));
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"OnlineInterface: regulator folder: %hs", std::string(e.what()));
    }
    // Must come before cells are created, because each cell takes its log level and line count
    // from this configuration.
    GetOnlineQueueCfg().loadIds(GetSafeRegulatorsCfgPath(projectName));
    appLog.WriteFormatted(0, L"OnlineInterface: creating OnlineQueue, ProjectName: %s, DataLogger: %d", projectName,
                          dataLogger ? 1 : 0);
    // Built before the lock is taken, so other users are not held up meanwhile. If construction
    // throws, the previous queue stays current.
    auto queue = std::make_shared<OnlineQueue>(dataLogger, queueFolder);
    std::shared_ptr<OnlineQueue> previous;
    {
        std::lock_guard guard(g_queueLock);
        // The old pointer is moved out and released after the lock is gone; closing the old queue
        // under the lock would block GetCurrentOnlineQueue until it had finished.
        previous = std::exchange(g_currentQueue, queue);
    }
    // The queue before is closed (its packets written out) once no one holds it.
    previous.reset();
    m_serverSettings = ReadServerSettings(GetOnlineCfgPath());
}

OnlineInterface::~OnlineInterface()
{
    // The retry thread has to end first, otherwise it could create the servers again after they
    // are reset below.
    m_retry.Stop(INFINITE);
    {
        std::lock_guard guard(m_serverLock);
        // The servers go before the cells because their links point to this object, whose command
        // methods walk the cell lists.
        m_servers[0].reset();
        m_servers[1].reset();
    }
    {
        std::lock_guard guard(g_queueLock);
        g_currentQueue.reset();
    }
    m_cellsById.clear();
    m_cells.clear();
}

// Returns null when the cell cannot be built; the error is logged and the lists stay as they were
// if the constructor threw. The lists are changed without a lock, so this must not run while a
// command is walking them.
std::shared_ptr<IOnlineCell> OnlineInterface::CreateCell(k6120::DataBuffer& buffer, IOnlineCellCmdListener& listener,
                                                        const std::wstring& name)
{
    const std::uint32_t id = buffer.GetDefinition().id;
    appLog.WriteFormatted(0, L"OnlineInterface: creating cell %d", id);
    try {
        auto cell = std::make_shared<OnlineCell>(&buffer, &listener, name, GetCurrentOnlineQueue().get());
        m_cells.push_back(cell);
        // The map only borrows the pointer; m_cells owns the cell. If an id is created twice,
        // commands by id reach the newer cell, while commands to all reach both.
        m_cellsById[id] = cell.get();
        appLog.WriteFormatted(0, L"OnlineInterface: cell %d created", id);
        return cell;
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"OnlineInterface: cell %d error: %hs %hs", id, std::string(e.what()),
                              platform::ErrorText(platform::LastErrorCode()));
        return nullptr;
    }
}

void OnlineInterface::StartServers() { CreateServers(); }

bool OnlineInterface::TryCreateServers()
{
    appLog.WriteFormatted(0, L"OnlineInterface: creating OnlineServer");
    OnlineServerLinks links;
    links.listener = this;
    links.actual = this;
    // The queue is looked up at each call instead of being stored, so the servers follow a change
    // of the current queue.
    links.queue = [] { return GetCurrentOnlineQueue().get(); };
    try {
        for (int i = 0; i < 2; ++i) {
            // The server is constructed outside m_serverLock, so ServersListening and GetPort need
            // not wait while it starts.
            auto server = std::make_unique<OnlineServer>(m_serverSettings.services[i], links, m_serverSettings.access);
            std::lock_guard guard(m_serverLock);
            m_servers[i] = std::move(server);
        }
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"OnlineInterface: OnlineServer not created: %hs", std::string(e.what()));
        std::lock_guard guard(m_serverLock);
        // Both or none: if the second service fails, the first is closed too, and the next attempt
        // starts from an empty pair.
        m_servers[0].reset();
        m_servers[1].reset();
        return false;
    }
    appLog.WriteFormatted(0, L"OnlineInterface: OnlineServer created");
    return true;
}

bool OnlineInterface::CreateServers()
{
    // Ends a retry still running from an earlier call, so that two attempts do not work on the
    // same servers at once.
    m_retry.Stop(INFINITE);
    if (TryCreateServers())
        return true;
    // A port held by another program must not hold up the engine and the screens: keep trying
    // in the background until both services listen or the interface goes.
    m_retry.StartWithSignal([this](const StopSignal& stop) {
        // Waits a full interval before each attempt, since one has just failed. A stop signal ends
        // the wait early and with it the loop, which lets the destructor finish without sitting
        // out the interval.
        while (stop.WaitForStop(m_serverSettings.retryMs) == WaitResult::TimedOut) {
            if (TryCreateServers())
                return;
        }
    });
    // False means not listening yet, not a final failure; ServersListening tells when the
    // background attempts have succeeded.
    return false;
}

bool OnlineInterface::ServersListening() const
{
    std::lock_guard guard(m_serverLock);
    return m_servers[0] && m_servers[1];
}

std::uint16_t OnlineInterface::GetPort(int service) const
{
    std::lock_guard guard(m_serverLock);
    // Gives 0 for a service number other than 0 or 1 and for a server that does not exist at the
    // moment.
    return service >= 0 && service < 2 && m_servers[service] ? m_servers[service]->GetPort() : 0;
}

void OnlineInterface::SetTarvelRoot(k6120::TarvelValueNode* root)
{
    // Serialising and copying hold the same lock throughout, so once this returns no reader here
    // is still using the previous root. The pointer is not owned.
    std::lock_guard guard(m_tarvelLock);
    m_tarvelRoot = root;
}

template <class F>
void OnlineInterface::ForIds(const std::vector<std::uint32_t>& ids, F&& action)
{
    for (const std::uint32_t id : ids) {
        // Unknown ids are passed over silently: for 3, 99, 5 with no cell 99, cells 3 and 5 still
        // get the command. An id listed twice is run twice.
        const auto it = m_cellsById.find(id);
        if (it == m_cellsById.end())
            continue;
        try {
            action(*it->second);
        } catch (const std::exception& e) {
            appLog.WriteFormatted(0, L"OnlineInterface: cell %u: %hs", id, std::string(e.what()));
        }
    }
}

template <class F>
void OnlineInterface::ForAll(F&& action)
{
    for (const auto& cell : m_cells) {
        // The try sits inside the loop so that one failing cell is logged and the cells after it
        // are still served.
        try {
            action(*cell);
        } catch (const std::exception& e) {
            appLog.WriteFormatted(0, L"OnlineInterface: %hs", std::string(e.what()));
        }
    }
}

void OnlineInterface::OneReading(const std::vector<std::uint32_t>& ids)
{
    // An empty list means all cells, not none; the other commands with an id list follow the same
    // rule.
    if (ids.empty())
        return OneReadingAll();
    ForIds(ids, [](OnlineCell& cell) { cell.RequestOneReading(); });
}

void OnlineInterface::OneReadingAll()
{
    ForAll([](OnlineCell& cell) { cell.RequestOneReading(); });
}

void OnlineInterface::OneReadingButton(const std::vector<std::uint32_t>& ids)
{
    if (ids.empty())
        return OneReadingButtonAll();
    ForIds(ids, [](OnlineCell& cell) { cell.OneReadingButton(); });
}

void OnlineInterface::OneReadingButtonAll()
{
    ForAll([](OnlineCell& cell) { cell.OneReadingButton(); });
}

void OnlineInterface::AllReadings(bool on, const std::vector<std::uint32_t>& ids, std::uint64_t until)
{
    if (ids.empty())
        return AllReadingsAll(on, until);
    ForIds(ids, [&](OnlineCell& cell) { cell.SetAllReadings(on, until); });
}

void OnlineInterface::AllReadingsAll(bool on, std::uint64_t until)
{
    ForAll([&](OnlineCell& cell) { cell.SetAllReadings(on, until); });
}

bool OnlineInterface::AllReadingsGet()
{
    // One cell with the mode on is enough for true; the answer does not say which.
    for (const auto& cell : m_cells) {
        if (cell->IsAllReadingsOn())
            return true;
    }
    return false;
}

void OnlineInterface::Button(std::uint32_t button, const std::vector<std::uint32_t>& ids, std::uint64_t until)
{
    if (ids.empty())
        return ButtonAll(button, until);
    ForIds(ids, [&](OnlineCell& cell) { cell.Button(button, until); });
}

void OnlineInterface::ButtonAll(std::uint32_t button, std::uint64_t until)
{
    ForAll([&](OnlineCell& cell) { cell.Button(button, until); });
}

int OnlineInterface::ButtonGet()
{
    for (const auto& cell : m_cells) {
        // The first cell in creation order with a nonzero button decides, and later cells are not
        // asked.
        if (const int button = cell->GetButton(); button != 0)
            return button;
    }
    return 0;
}

void OnlineInterface::Speed(std::uint32_t sourceId, double speed)
{
    if (m_speedSources == nullptr)
        return;
    const auto it = m_speedSources->find(sourceId);
    // A speed for an unknown source, or for an entry without an object, is ignored without a log
    // line.
    if (it != m_speedSources->end() && it->second)
        it->second->SetValue(speed);
}

void OnlineInterface::TarvelSerialized(std::vector<std::uint8_t>& out)
{
    // Cleared before the root is tested, so a caller without a value tree gets an empty vector and
    // not its old contents.
    out.clear();
    std::lock_guard guard(m_tarvelLock);
    if (m_tarvelRoot == nullptr)
        return;
    k6120::StreamMem stream;
    stream.AttachVector(&out);
    m_tarvelRoot->Serialize(stream);
    stream.Detach();
}

void OnlineInterface::TarvelCopied(std::vector<std::uint8_t>& out)
{
    out.clear();
    std::lock_guard guard(m_tarvelLock);
    if (m_tarvelRoot != nullptr)
        m_tarvelRoot->Copy(out);
}

bool OnlineInterface::AppendActualRecord(std::uint32_t id, std::vector<std::uint8_t>& out)
{
    const auto it = m_cellsById.find(id);
    if (it == m_cellsById.end())
        return false;
    OnlineData& data = it->second->GetData();
    // The lock is recursive, so AppendActualRecord can take it again on this thread. An unknown id
    // returns false before the output is touched.
    std::lock_guard guard(data.Mutex());
    return data.AppendActualRecord(out);
}

void RegisterOnlineHooks()
{
    OnlineHooks& hooks = GetOnlineHooks();
    // For the whole run of the program.
    static HookRegistration enabled = hooks.IsOnlineEnabled.Register([] {
        OnlineQueueCfg& cfg = GetOnlineQueueCfg();
        // The defaults are loaded here because this question is asked through the hook, without
        // needing an OnlineInterface to exist.
        cfg.SetDefaults(GetOnlineCfgPath());
        return cfg.IsQueueUsed();
    });
    static HookRegistration create =
        hooks.CreateInterface.Register([](const std::wstring& name, bool flag) -> std::unique_ptr<IOnlineInterface> {
            return std::make_unique<OnlineInterface>(name, flag);
        });
}
