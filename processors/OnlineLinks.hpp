#pragma once

#include "utils/Hook.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class Logger;
class DataProcessor;
namespace k6120 {
class DataBuffer;
class TarvelValueNode;
}
namespace SignalAnalysis {
class ValueSpeedSource;
}

// What the processors and the engine ask of the online layer, which lives above them: the online
// cell of one measurement, the online interface that makes the cells, and the commands of the
// cell's control buttons. The online layer implements these and registers its factory hook at start;
// with nothing registered the online function is simply absent.

// The commands of an online cell's control buttons, passed to the processor of its measurement.
class IOnlineCellCmdListener {
public:
    virtual ~IOnlineCellCmdListener() = default;
    virtual void OnOneReadingButton() = 0;
    // state: a bit set (0 = off); endTime: local FILETIME after which the state lapses.
    virtual void OnAllReadingsButton(std::uint32_t state, std::uint64_t endTime) = 0;
    virtual std::uint32_t IsAllReadingsActive() = 0;
};

// One measurement's online cell (the online layer's OnlineCell): told of every new reading, and the
// log of its reading control. The result of OnNewData is the cell's own; callers ignore it.
class IOnlineCell {
public:
    virtual ~IOnlineCell() = default;
    virtual int OnNewData() = 0;
    // Null when the cell keeps no log.
    virtual Logger* GetLogger() = 0;
};

// The online function of one engine run (the online layer's OnlineInterface): makes the cell of a
// measurement and serves the readings.
class IOnlineInterface {
public:
    virtual ~IOnlineInterface() = default;
    virtual std::shared_ptr<IOnlineCell> CreateCell(k6120::DataBuffer& buffer, IOnlineCellCmdListener& listener,
                                                   const std::wstring& name) = 0;
    // Starts the servers once the engine finished its set-up.
    virtual void StartServers() = 0;
    // Before the servers start: the sources its server writes received speeds into (by value id)
    // and the root of the Tarvel value tree; both stay with the engine and outlive the interface.
    using SpeedSourceMap = std::map<std::uint32_t, std::shared_ptr<SignalAnalysis::ValueSpeedSource>>;
    virtual void SetSpeedSources(const SpeedSourceMap*) {}
    virtual void SetTarvelRoot(k6120::TarvelValueNode*) {}
};

// The online layer's entry points, registered by it at start.
struct OnlineHooks {
    // The online mode of "online.cfg" is on (mode above 1): the engine makes an interface.
    utils::Hook<bool()> IsOnlineEnabled;
    // A new online interface for one engine run (null: the online function stays off).
    utils::Hook<std::unique_ptr<IOnlineInterface>(const std::wstring& name, bool flag)> CreateInterface;
    // Resets a measuring board through the reset unit; false when the unit refused (too soon, busy).
    utils::Hook<bool(int board)> ResetBoard;
};

OnlineHooks& GetOnlineHooks();
