#pragma once

#include "sources/SerialCom.hpp"
#include "utils/Thread.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

class Logger;

// The temperature board: a serial device that answers "TEMP;" with "<hex>,<temperature>;". A
// thread of its own polls it at a configured interval and keeps the last good value behind a
// lock; the measuring engine uses that value as the DC value of one channel. The board shares its
// port through the pool and may sit on the multiplexer's port.

// Section "TEMPERATURE BOARD" besides its "port" and "baud".
struct TemperatureLoggerSettings {
    std::wstring filePath;  // empty = no temperature log
    int fileLines = 100000;
    int filesCnt = 2;
    int dcChannel = -1;  // negative = none
    int intervalSec = 60;
    int logLevel = 0;

    // Missing or non-numeric values keep the current ones.
    void Load(const std::wstring& file, const std::wstring& section);
    bool Save(const std::wstring& file, const std::wstring& section) const;
    std::wstring ToText() const;
};

// A float behind its own lock; the largest float means "no value yet".
class LockedFloat {
public:
    static constexpr float NO_VALUE = 3.4028235e38f;
    float Get() const
    {
        std::lock_guard guard(m_lock);
        return m_value;
    }
    void Set(float value)
    {
        std::lock_guard guard(m_lock);
        m_value = value;
    }

private:
    mutable std::mutex m_lock;
    float m_value = NO_VALUE;
};

enum class TemperatureAnswer { Ok, BadSeparator, BadNumber };

// "<hex digits>,<decimal number>;" -> the number; the hexadecimal field is not used. A text
// before the "," gives BadSeparator; a missing or unreadable number, or nothing after it,
// gives BadNumber.
TemperatureAnswer ParseTemperatureAnswer(const char* answer, float& value);

class TemperatureBoard {
public:
    static constexpr const wchar_t* SECTION = L"TEMPERATURE BOARD";
    static constexpr const char* COMMAND = "TEMP;";

    // Reads the section from the configuration file; none when it names no port.
    static std::unique_ptr<TemperatureBoard> Create();
    // `multiplexerPort`: the multiplexer's COM port (-1 none). A board on it waits 2000 ms
    // before its first poll and never pauses after opening the port.
    TemperatureBoard(const std::wstring& sectionName, const SerialComSettings& port,
                     const TemperatureLoggerSettings& logger, std::int32_t multiplexerPort);
    ~TemperatureBoard();
    TemperatureBoard(const TemperatureBoard&) = delete;
    TemperatureBoard& operator=(const TemperatureBoard&) = delete;

    void Start();
    // Stops and waits for the thread; nothing for none.
    static void Stop(TemperatureBoard* board);
    void RequestStop();
    // Waits for the thread; after `milliseconds` a poll still under way is logged and waited
    // for (its port time-outs bound it): the thread is never left running on its own.
    void WaitStopped(std::uint32_t milliseconds);

    int GetDcChannel() const { return m_logger.dcChannel; }
    LockedFloat& GetSharedValue() { return m_value; }
    // The last poll failed.
    bool HasError() const { return m_error.load(); }
    // Polls done since Start (tests and diagnostics).
    std::uint32_t PollCount() const { return m_polls.load(); }
    const SerialComClient& Client() const { return m_client; }

    // Tests: the wait before the first poll on the multiplexer's port (2000 ms) and the pause
    // after opening a port of its own (1000 ms, done by the pool: true/false only).
    static void SetSharedPortWaitForTest(std::uint32_t milliseconds);
    // Tests: called on the board's thread after each poll, with whether the poll failed; set it
    // before Start. A hook may call RequestStop, so that no further poll begins.
    void SetAfterPollForTest(std::function<void(bool failed)> afterPoll) { m_afterPoll = std::move(afterPoll); }

private:
    void Run(const StopSignal& stop);
    void Measure(bool log, const StopSignal& stop);
    bool OnMultiplexerPort() const;

    SerialComClient m_client;
    TemperatureLoggerSettings m_logger;
    std::int32_t m_multiplexerPort = -1;
    LockedFloat m_value;
    std::unique_ptr<Logger> m_temperatureLog;
    std::atomic<bool> m_error{false};
    std::atomic<std::uint32_t> m_polls{0};
    bool m_verbose = false;
    std::function<void(bool failed)> m_afterPoll;
    ThreadControl m_thread;
};
