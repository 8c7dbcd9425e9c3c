#pragma once

#include "engine/OnlineDevice.hpp"
#include "online/OnlineBinaryDataProcessor.hpp"
#include "online/OnlineBoardStatus.hpp"
#include "online/OnlineRelay.hpp"
#include "sources/SerialCom.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class Logger;
namespace k6120 {
class DataBuffer;
struct LoopOutputSettings;
}

// An online board on a serial port: system relay, up to 128 alarm relays and 128 current-loop
// outputs (4-20 mA), binary inputs and a hardware watchdog. The board owns its link, its relays,
// loop outputs and binary inputs, and one loop thread that talks to the board about once a second:
// "TBI;" reads the inputs ("BIN:<inputs hex>,<reset flag hex>;"), then the relays and loop outputs
// send what changed ("REL:..;", "LOP:..;", each acknowledged by "ACK;"). A silent board is
// given up and reserved again every 2 s; its relays and loop outputs are then sent afresh.

// The inputs and reset flag of a "BIN:%x,%x;" answer: two hexadecimal numbers of 1 to 8 digits,
// then ";" or the end. False for anything else.
bool ParseBoardInputs(std::string_view answer, std::uint32_t& inputs, std::uint32_t& resetFlag);

// One loop output of the measuring script. Output values in mA.
struct LoopSettings {
    bool enabled = false;
    std::int32_t loopIndex = 0;
    std::uint32_t measId = 0;
    double low = 0.0;
    double high = 32.0;
    double belowOutput = 4.0;
    double aboveOutput = 20.0;
    // Sent while the reading's status has bit 0x04, 0x08 or 0x20.
    double statusAOutput = 3.5;
    // Sent while it has bit 0x01, 0x02 or 0x10 (and none of the first group).
    double statusBOutput = 24.0;

    static LoopSettings FromScript(const k6120::LoopOutputSettings& item);
};

class OnlineLoop {
public:
    // The settings must have high != low (checked by the board).
    OnlineLoop(const LoopSettings& settings, Logger* loopLog);

    // The mA for a value and status word; none when the status has a bit of neither group.
    // Limited to 3.75 below 3.5 mA and to 22.0 above 24 mA.
    static std::optional<double> OutputFor(const LoopSettings& settings, double value, std::uint32_t status);

    // One cycle: read the source, send "LOP:%.02X,%.4f;" when it changed.
    void Cycle(SerialComClient& link, OnlineBoardStatus::LoopEntry& entry);
    void ClearLastCommand() { m_lastCommand.clear(); }
    void SetSource(k6120::DataBuffer* source) { m_source = source; }
    k6120::DataBuffer* GetSource() const { return m_source; }
    const LoopSettings& GetSettings() const { return m_settings; }
    const std::string& GetLastCommand() const { return m_lastCommand; }

private:
    Logger* m_loopLog;
    k6120::DataBuffer* m_source = nullptr;
    LoopSettings m_settings;
    bool m_logPlainly = true;
    std::string m_lastCommand;
};

class OnlineBoard : public IOnlineDevice {
public:
    static constexpr const char* BOARD_NAME = "K1180_ONLINE_BOARD";

    OnlineBoard();
    ~OnlineBoard() override;
    OnlineBoard(const OnlineBoard&) = delete;
    OnlineBoard& operator=(const OnlineBoard&) = delete;

    // IOnlineDevice.
    bool Init(std::uint32_t index, const SerialComSettings& port, const OnlineBoardIoCfg& io) override;
    // Lists longer than 128 add nothing; records with an index outside the list, or a loop whose
    // low equals its high (no scale), are logged and skipped.
    bool AddLoops(const std::vector<k6120::LoopOutputSettings>& loops, Logger* loopLog) override;
    bool AddRelays(const std::vector<k6120::DefinitionTextItem>& relays) override;
    bool AddBinaryInput(k6120::DataBuffer* buffer, int& result) override;
    void BindBuffer(k6120::DataBuffer* buffer) override;
    void EndInitialisation(IOnlineInterface* online, const CellNameTable& cellNames,
                           std::vector<std::shared_ptr<InstrumentStatus>> deviceStates) override;
    // False when the loop runs already or its thread cannot be made.
    bool Start() override;
    // The loop ends at its next check, within about 2 s; the destructor waits for it.
    void Stop() override;
    void SetStepChanged() override { m_stepChanged = true; }
    void SetTime(std::uint64_t localFileTime, std::int32_t bias) override;
    std::recursive_mutex& IoLock() override { return m_ioLock; }
    std::uint32_t GetIndex() const override { return m_index; }
    const std::wstring& GetName() const override { return m_name; }
    const SerialComSettings& GetPortSettings() const override { return m_link.GetSettings(); }
    const OnlineBoardIoCfg& GetIoCfg() const override { return m_io; }

    // The lists as in the measuring script (tests and the engine's lists).
    bool AddLoopList(const std::vector<LoopSettings>& loops, Logger* loopLog);
    bool AddRelayList(const std::vector<RelaySettings>& relays);

    bool IsActive() const { return m_active.load(); }
    bool IsSystemRelayOff() const { return m_systemRelayOff.load(); }
    // A copy of the state record, taken under the I/O lock.
    OnlineBoardStatus GetStatus();
    const OnlineRelayList& GetRelays() const { return m_relays; }
    const std::vector<std::unique_ptr<OnlineLoop>>& GetLoops() const { return m_loops; }
    const OnlineBinaryDataProcessor::List& GetBinaryInputs() const { return m_binaryInputs; }
    const SerialComClient& GetLink() const { return m_link; }
    // The shared block this board publishes in: "K1180_ONLINE_BOARD" for the boards 0 and 1,
    // "K1180_ONLINE_BOARD_2" for board 2 (with the supervisor's test suffix).
    std::string SharedBlockName() const;

    // acqcore: every board publishes its state record in shared memory.
    static void SetPublishSharedBlocks(bool on);
    // Tests: the loop's 100 ms wait step.
    static void SetWaitStepForTest(std::uint32_t ms);

private:
    void Loop();
    bool InitLink(bool keepOutputs);
    void Pause();
    bool DevicesOk();
    void Exchange();
    void Wait();
    void ResetOutputs();
    // Sleeps `steps` wait steps, ending early when the board is stopped; true when all passed.
    bool Sleep(int steps);
    void SendAny(const char* command);

    std::uint32_t m_index = 0;
    std::wstring m_name = L"K1180_ONLINE_BOARD";
    SerialComClient m_link;
    OnlineBoardIoCfg m_io;
    OnlineBinaryDataProcessor::List m_binaryInputs;
    OnlineRelayList m_relays;
    std::vector<std::unique_ptr<OnlineLoop>> m_loops;
    std::atomic<bool> m_systemRelayOff{false};
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_stepChanged{false};
    std::thread m_thread;
    std::uint64_t m_engineTime = 0;
    std::int32_t m_engineBias = 0;
    std::mutex m_timeLock;
    std::recursive_mutex m_ioLock;
    OnlineBoardStatus m_status;
    std::vector<std::shared_ptr<InstrumentStatus>> m_deviceStates;
};

// acqcore: registers the engine's factory of online boards and turns on the publication of the
// boards' state records.
[[nodiscard]] utils::HookRegistration RegisterOnlineBoards();
