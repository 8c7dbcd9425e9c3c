#pragma once

#include "engine/HwModul.hpp"
#include "engine/Multiplexer.hpp"
#include "engine/OnlineDevice.hpp"
#include "processors/DataProcessor.hpp"
#include "sources/TemperatureBoard.hpp"

#include "utils/Hook.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class DataProcessorSpec;
namespace k6120 {
class DataBuffer;
struct DataCellTypeParam;
struct DefinitionTextItem;
struct LoopOutputSettings;
struct SpeedSourceParam;
struct TarvelDefinitionItem;
struct TarvelDefinitions;
class TarvelValueNode;
}
namespace SignalAnalysis {
class SpeedDetectionGroup;
class SpeedInterval;
class SpeedSource;
class TresholdGroup;
class ValueSpeedSource;
}

// The measuring engine of one run. The owner drives it: Init, one AddMeas per measurement (one
// data buffer each, owned by the caller), EndInitialisation, Start, then StopModules and Close.
// The engine makes one processor per measurement and one engine module per module slot and source
// identity; its engine thread starts the modules' measuring loops, waits for them and, with a
// multiplexer, steps through the positions until every module has finished.
class AcqCore {
public:
    using ErrorList = std::vector<std::wstring>;

    AcqCore();
    ~AcqCore();
    AcqCore(const AcqCore&) = delete;
    AcqCore& operator=(const AcqCore&) = delete;

    // A new run named `name`; `pointNames` (may be null) names the online cells of its points.
    bool Init(ErrorList& errors, const std::wstring& name, std::shared_ptr<const CellNameTable::NameMap> pointNames);
    // errorCode: a buffer error code (0 ok). False when the measurement cannot be measured; the
    // buffer stays in the measurement list in every case.
    bool AddMeas(k6120::DataBuffer* buffer, const void* context, int& errorCode, ErrorList& errors, ErrorList& extra);
    bool AnyModuleBusy() const;
    // The text export of the run into the folder: every processor that offers one writes it; false
    // at the first that fails.
    bool ExportText(const std::wstring& folder);
    // Ends with the result dump when [LOG] "dump results" is on: every single-value processor
    // writes its result as text into the log folder's "dump" folder (OpenDumpFiles); a dump that
    // cannot be made is logged and the run measures without it.
    bool EndInitialisation(ErrorList& errors, bool flag);
    // Every module opens the dump files of its single-value processors in the folder; false at
    // the first that cannot.
    bool OpenDumpFiles(const std::wstring& folder);
    // The folder of the result dump: "dump" in the log folder.
    static std::wstring DumpFolder();
    bool Start(ErrorList& errors);
    void StopModules(bool user, bool check);
    void Close();
    void LockAll();
    void UnlockAll();

    k6120::DataBuffer* FindBuffer(std::uint32_t id, bool skipConditions) const;
    HwModul* GetModul(ModuleSlot* slot, bool wireless, std::uint32_t sensor, ErrorList& errors);
    bool RecordEnded() const;
    void RestartReadings();
    // Multiplexer stepping (engine thread).
    bool StepDue(std::size_t& index, bool& wrapped) const;
    void StartStep();

    // The measuring interval of an online run in seconds, at least 1; the clock of the online
    // devices starts a new measuring step each time it has passed.
    void SetMeasInterval(std::uint32_t seconds) { m_measInterval = seconds < 1 ? 1 : seconds; }
    std::uint32_t GetMeasInterval() const { return m_measInterval; }

    // Refused (false) while a hardware module measures: its device cannot hold its stream. Else
    // every module is paused and the engine marked paused.
    bool Pause();
    bool Resume();
    bool IsPaused() const { return m_paused.load(); }

    // The local time (100 ns units) of the first block any module of the run began with, set once
    // per run by the first module whose transfer starts; 0 while none has. Init clears it.
    static std::uint64_t GetFirstBlockTime();
    // Keeps the time unless one is kept already; false when one was.
    static bool OfferFirstBlockTime(std::uint64_t time);
    static void ClearFirstBlockTime();

    // Called on the engine thread when it ended; the program posts the end of measurement to the
    // main window through it.
    static utils::Hook<void()>& EngineEndedHook();
    // Called on a module's loop thread after a block that gave one of its measurements a new
    // reading (a result, or a step of its averaging); the program lets the screen draw it at once
    // instead of at its next measuring tick.
    static utils::Hook<void()>& NewReadingHook();

    bool IsRunning() const { return m_running.load(); }
    bool IsMeasuring() const { return m_measuring.load(); }
    // A module of the run waits for triggers the user gives by hand (kinds 2 and 5).
    bool HasManualTrigger() const;
    // Triggers the modules that wait for a manual trigger, each with its next block.
    void ManualTrigger();
    // Waits until the engine thread ended (true) or the time-out passed.
    bool WaitEnded(std::uint32_t timeoutMs);
    const std::vector<std::unique_ptr<HwModul>>& GetModules() const { return m_modules; }
    const std::vector<k6120::DataBuffer*>& GetMeasurements() const { return m_measurements; }
    const std::vector<DataProcessor*>& GetProcessors() const { return m_processors; }
    const std::vector<int>& GetSteps() const { return m_steps; }
    Multiplexer* GetMultiplexer() const { return m_multiplexer.get(); }
    // The modules' device states, in module order, for the progress display.
    std::vector<std::shared_ptr<InstrumentStatus>> GetProcessorStates() const;

    // ---- speed sources, machine groups and the Tarvel value tree (AcqCore_Speed.cpp)
    // The running source for a setting; equal settings share one source for the engine's life.
    // Null for no setting, the common kind, or a source that could not be made (logged).
    std::shared_ptr<SignalAnalysis::SpeedSource> CreateSpeedSource(const k6120::SpeedSourceParam* setting);
    std::shared_ptr<SignalAnalysis::TresholdGroup> CreateTresholdGroup(std::uint32_t machineId);
    // The group is offered to the processors measured at the same multiplexer row.
    std::shared_ptr<SignalAnalysis::SpeedDetectionGroup> CreateSpeedDetectionGroup(std::uint32_t machineId, int row);
    // Null for a point whose measurement is not in the run; a parent is made without such children.
    std::shared_ptr<k6120::TarvelValueNode> CreateTarvelValueNode(const k6120::TarvelDefinitionItem& node);
    // The velocity spectrum a spectrum speed source reads on a global AC channel: the module of
    // the channel measures one of its own for it. Null when that cannot be made.
    DataProcessorSpec* GetDataProcessorForSpectrumSpeedSource(std::uint32_t acChannel);
    // Replaces the Tarvel root by a tree made from the definition (null: no tree). Always true.
    // Call it after the measurements are added: point nodes read their measurements' buffers.
    bool SetTarvelTree(const k6120::TarvelDefinitionItem* root);
    // The tree of the loaded Tarvel points' definition tree (null: no tree).
    void SetTarvelDefinitions(const k6120::TarvelDefinitions* definitions);
    const std::shared_ptr<k6120::TarvelValueNode>& GetTarvelRoot() const { return m_tarvelRoot; }
    using ServerValues = std::map<std::uint32_t, std::shared_ptr<SignalAnalysis::ValueSpeedSource>>;
    // Sources the online server writes received speeds into, by value id.
    const ServerValues& GetServerValues() const { return m_serverValues; }
    // The link through which processors read a source (null for none).
    static std::shared_ptr<ProcessorSpeedSource> LinkForProcessors(const std::shared_ptr<SignalAnalysis::SpeedSource>& source);
    // 10 Hz to 1600 Hz, 1600 lines, mm/s, on the channel.
    static k6120::DataCellTypeParam DefaultVelocitySpectrum(std::uint32_t acChannel);

    // ---- online boards (AcqCore_OnlineBoards.cpp); only acqcore registers a board factory
    // Replaces the boards by those of the sections "ONLINE BOARD" and "ONLINE BOARD 2" of the
    // configuration file (KM7.cfg when none is given): none for a port below 0; one board
    // (index 0) serving both roles when the second section names no port or the same port; else
    // boards 1 and 2, the second inheriting the first one's "wdt" and flags.
    void CreateOnlineBoards();
    void CreateOnlineBoards(const std::wstring& configFile);
    // The script's relay list to the first board, its loop list to the second (the same board when
    // there is one); false without boards.
    bool AddRelays(const std::vector<k6120::DefinitionTextItem>& relays);
    bool AddLoops(const std::vector<k6120::LoopOutputSettings>& loops);
    const std::vector<std::unique_ptr<IOnlineDevice>>& GetOnlineDevices() const { return m_onlineDevices; }
    // Relays and binary inputs 0 to 3; loop outputs and binary inputs from 4 on.
    IOnlineDevice* GetBoard1() const { return m_board1; }
    IOnlineDevice* GetBoard2() const { return m_board2; }

    // The process-wide flags the progress display reads.
    static bool IsMultiplexing() { return s_multiplexing.load(); }
    static bool IsMultiplexerWaiting() { return s_multiplexerWaiting.load(); }
    // Tests: the engine's 100 ms wait step.
    static void SetWaitStepForTest(std::uint32_t ms);

private:
    bool AddProcessor(k6120::DataBuffer* buffer, const void* context, int& errorCode, ErrorList& errors, ErrorList& extra);
    bool AttachToModule(std::unique_ptr<DataProcessor>& processor, int& errorCode, ErrorList& errors);
    void AddStep(int row);
    void Run();
    void WaitSteps();
    void LinkTresholdSource(k6120::DataBuffer& buffer);
    void CreateModuleSpeedSources();
    // Hands the temperature board's value to the DC input it is configured for.
    void UseTemperatureBoard();
    std::shared_ptr<SignalAnalysis::SpeedSource> MakeSpeedSource(const k6120::SpeedSourceParam& setting);
    std::shared_ptr<SignalAnalysis::SpeedSource> MakeSpectrumSource(DataProcessorSpec& processor,
                                                                    std::shared_ptr<SignalAnalysis::SpeedInterval> interval,
                                                                    double minimumPeakRms);
    ModuleSlot* SlotOf(std::uint32_t moduleNumber) const;
    bool AddBinaryInput(k6120::DataBuffer* buffer, int& errorCode, ErrorList& errors);
    void BindToOnlineDevices(k6120::DataBuffer* buffer);
    void EndOnlineDevicesInitialisation();
    void StartOnlineDevices();
    void StopOnlineDevices();
    void DestroyOnlineDevices();
    // Every 250 ms the boards get the local time; each measuring interval a new step.
    void ClockLoop();
    void SetOnlineStepChanged();
    HwModul* ModuleFor(std::uint32_t moduleNumber);

    struct SpeedSourceEntry {
        std::unique_ptr<k6120::SpeedSourceParam> setting;
        std::shared_ptr<SignalAnalysis::SpeedSource> source;
    };

    // Declared first: they outlive the modules whose decoders and processors feed them.
    std::vector<SpeedSourceEntry> m_speedSourceCache;
    ServerValues m_serverValues;
    std::shared_ptr<k6120::TarvelValueNode> m_tarvelRoot;
    std::unique_ptr<IOnlineInterface> m_onlineInterface;
    std::unique_ptr<Multiplexer> m_multiplexer;
    // Serves one DC channel's value when the configuration names a port for it.
    std::shared_ptr<TemperatureBoard> m_temperatureBoard;
    // The boards (owned) and their two roles (one object may take both).
    std::vector<std::unique_ptr<IOnlineDevice>> m_onlineDevices;
    IOnlineDevice* m_board1 = nullptr;
    IOnlineDevice* m_board2 = nullptr;
    std::thread m_clockThread;
    platform::Event m_clockStop{true, false};
    // "loops.log", made by the first AddLoops when the configuration's "log loops" is on; it
    // outlives the boards that write into it.
    std::unique_ptr<Logger> m_loopLog;
    std::vector<std::unique_ptr<HwModul>> m_modules;
    std::vector<HwModul*> m_stepModules;
    std::shared_ptr<DataProcessor::InitConditions> m_initConditions;
    std::vector<k6120::DataBuffer*> m_measurements;
    std::vector<DataProcessor*> m_processors;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_measuring{false};
    std::size_t m_stepIndex = 0;
    std::uint32_t m_measInterval = 1;
    std::vector<int> m_steps;
    std::thread m_thread;
    platform::Event m_ended{true, true};
    platform::Event m_stopWake{true, false};
    std::atomic<bool> m_paused{false};

    static std::atomic<bool> s_multiplexing;
    static std::atomic<bool> s_multiplexerWaiting;
};
