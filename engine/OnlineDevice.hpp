#pragma once

#include "processors/CellNameTable.hpp"
#include "sources/SerialCom.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IOnlineInterface;
class InstrumentStatus;
class Logger;
namespace k6120 {
class DataBuffer;
struct DefinitionTextItem;
struct LoopOutputSettings;
}

// The online boards as the measuring engine sees them: the engine creates, fills, starts and stops
// them; the board itself (its serial link, relays, loop outputs and binary inputs) lives in the
// online layer, which registers the factory. Without a registered factory the engine has no boards.

// The output settings of one online board in the configuration file.
struct OnlineBoardIoCfg {
    std::int32_t wdt = 10000;
    bool keepVals = false;
    bool turnOffWhenICPError = true;

    // Reads "wdt", "keep vals" and "turn off when icp error" of the section; missing or malformed
    // keys keep the fields (so a second board loaded over a copy of the first inherits its values).
    // Flags take 0/1 and the configuration's words (on/off, true/false).
    void Load(const std::wstring& file, const std::wstring& section);
    // "wdt=%d, keepVals=%d, turnOffWhenICPError=%d"
    std::wstring ToText() const;
};

class IOnlineDevice {
public:
    virtual ~IOnlineDevice() = default;

    // index 0: a board serving alone; 1 and 2: the first and second of two. False for a port below 0.
    virtual bool Init(std::uint32_t index, const SerialComSettings& port, const OnlineBoardIoCfg& io) = 0;
    virtual bool AddLoops(const std::vector<k6120::LoopOutputSettings>& loops, Logger* loopLog) = 0;
    virtual bool AddRelays(const std::vector<k6120::DefinitionTextItem>& relays) = 0;
    // result: 0 added, 2 the channel does not fit the instrument.
    virtual bool AddBinaryInput(k6120::DataBuffer* buffer, int& result) = 0;
    virtual void BindBuffer(k6120::DataBuffer* buffer) = 0;
    // cellNames: the names the measurements' cells are made with, by point id.
    virtual void EndInitialisation(IOnlineInterface* online, const CellNameTable& cellNames,
                                   std::vector<std::shared_ptr<InstrumentStatus>> deviceStates) = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual void SetStepChanged() = 0;
    virtual void SetTime(std::uint64_t localFileTime, std::int32_t bias) = 0;
    // Held for one exchange with the board; the engine's LockAll takes it too.
    virtual std::recursive_mutex& IoLock() = 0;

    virtual std::uint32_t GetIndex() const = 0;
    virtual const std::wstring& GetName() const = 0;
    virtual const SerialComSettings& GetPortSettings() const = 0;
    virtual const OnlineBoardIoCfg& GetIoCfg() const = 0;

    // Makes a new, uninitialised board; registered by the online layer of acqcore.
    using Factory = std::function<std::unique_ptr<IOnlineDevice>()>;
    [[nodiscard]] static utils::HookRegistration RegisterFactory(Factory factory);
    static std::unique_ptr<IOnlineDevice> Create();
};
