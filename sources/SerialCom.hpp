#pragma once

#include "platform/Clock.hpp"
#include "platform/SerialPort.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The serial ports of the online measuring hardware (the reset unit, the online boards, the
// multiplexer). Several devices may share one port: the process-wide pool lends a port to one
// named user at a time. A user (SerialComClient) sends ASCII commands ended by ";" and reads the
// answer up to ";" (at most 15 bytes): "ACK;" acknowledges, "ERR:<hex>;" reports a device error.

// Where a device is connected: COM port number (-1 none) and baud rate, from the device's section
// of the configuration file ("port", "baud"). On Linux the optional key "device" names the port's
// device path; without it COM n is /dev/ttyS(n−1).
struct SerialComSettings {
    std::int32_t port = -1;
    std::int32_t baud = 115200;
    std::string device;

    // Missing or non-numeric values keep the current ones.
    void Load(const std::wstring& file, const std::wstring& section);
    // Writes "port" and "baud" as decimal text.
    bool Save(const std::wstring& file, const std::wstring& section) const;
    std::wstring ToText() const;
    std::string DevicePath() const;
};

enum class SerialComState { NeverOpened = 0, Opened = 1, Restarted = 2 };

// What a port whose device hangs may do to the machine. A hung call or a busy port restarts the
// port's device; rebooting the PC when that restart hangs or fails, or when the port still cannot
// be opened long after it, is off unless the program allows it (acqcore, from its configuration).
// Even then at most one reboot is asked for per process, and never before the process has run
// `minUptimeMs`, so that a port that hangs at start-up cannot reboot the machine in a loop.
struct SerialComRecovery {
    static constexpr std::uint32_t DEFAULT_MIN_UPTIME_MS = 30 * 60 * 1000;

    static void AllowReboot(bool allow, std::uint32_t minUptimeMs = DEFAULT_MIN_UPTIME_MS);
    static bool RebootAllowed();
    // Asks for the reboot when allowed; logs why not otherwise. True when it was asked for.
    static bool RequestReboot(const std::wstring& name);
    // Tests (and embedding programs): the device restart (default Devcon::RestartCom) and the
    // reboot request (default utils::ShutdownSystem). Empty restores the default.
    static void SetRestartHook(std::function<void(std::int32_t port, const std::string& devicePath)> hook);
    static void SetRebootHook(std::function<bool()> hook);
    // Tests: forgets an earlier reboot request and restores the defaults.
    static void ResetForTest();
};

// One opened port: read time-out 3000 ms, write time-out 1000 ms.
class SerialCom {
public:
    SerialCom() = default;
    ~SerialCom();
    SerialCom(const SerialCom&) = delete;
    SerialCom& operator=(const SerialCom&) = delete;

    bool Open(const std::wstring& name, const SerialComSettings& settings, bool logOpen, bool logErrors);
    bool Close();
    // Restarts the port's USB device (Devcon::RestartCom) without touching the handle: the
    // holder's next read or write fails and closes it. One restart per port at a time.
    void Restart(const std::wstring& reason);
    // The callback of the hang watch.
    void RestartFromWatcher() { Restart(L""); }
    SerialComState GetState() const { return m_state; }
    bool IsOpen() const { return m_port.IsOpen(); }
    std::int32_t GetPort() const { return m_portNumber; }
    void SetName(const std::wstring& name) { m_name = name; }
    const std::wstring& GetName() const { return m_name; }
    // errno-style result of the last failing call (0 = a time-out).
    bool ReadByte(std::uint8_t& byte, int& error);
    bool WriteByte(std::uint8_t byte, int& error);
    bool Write(const void* bytes, std::uint32_t count, int& error);
    // Tests: the read and write time-outs of ports opened from now on (3000 ms, 1000 ms).
    static void SetTimeoutsForTest(std::uint32_t readMs, std::uint32_t writeMs);
    // Tests: the time-outs of the hang watch's steps are divided by this factor (1 = as built).
    static void SetWatchDivisorForTest(std::uint32_t divisor);

private:
    bool Configure(const SerialComSettings& settings, bool logErrors);

    platform::SerialPort m_port;
    std::wstring m_name;
    std::int32_t m_portNumber = -1;
    std::string m_devicePath;
    std::atomic<SerialComState> m_state = SerialComState::NeverOpened;
    std::atomic<platform::Tick> m_restartTime{0};
    std::mutex m_restartLock;
};

class SerialComClient;

// The one owner of all ports, keyed by port number; entries live until Destroy.
class SerialComPool {
public:
    static SerialComPool& Instance();
    // Program start-up: an empty pool (ports of an earlier one are closed).
    static void Create();
    // Closes every port and forgets the entries (program end, tests).
    static void Destroy();
    // Tests: the wait for a busy port (6000 ms in 100 ms polls).
    static void SetBusyWaitForTest(std::uint32_t totalMs, std::uint32_t stepMs);

    SerialCom* Reserve(const std::wstring& name, const SerialComSettings& settings, bool logOpen, bool logErrors,
                       bool pauseAfterOpen);
    // The close result when closing was asked for, else true.
    bool Return(SerialComClient& client, bool close);

private:
    struct Entry {
        bool inUse = false;
        std::wstring holder;
        SerialCom com;
    };
    Entry& GetEntry(std::int32_t port);
    void Clear();

    std::mutex m_lock;
    std::map<std::int32_t, std::unique_ptr<Entry>> m_entries;
};

enum class SerialComStatus { NotUsed = 0, Ok = 1, ConnectionError = 2, UnexpectedAnswer = 3 };

// A named user of a port: per exchange Reserve, one or more commands, Return. After a failed
// exchange it holds no port; the next Reserve opens the port again.
class SerialComClient {
public:
    static constexpr std::size_t ANSWER_LIMIT = 15;

    SerialComClient();
    ~SerialComClient();
    SerialComClient(const SerialComClient&) = delete;
    SerialComClient& operator=(const SerialComClient&) = delete;

    // Name "%s (COM%d)".
    void SetPort(const std::wstring& deviceName, const SerialComSettings& settings);
    bool Reserve(bool logFlag, bool logErrors, bool pauseAfterOpen);
    // Gives a held, open port back without closing it.
    void Return(bool logFlag);
    bool SendCommand(const char* command, std::size_t length, bool logFlag);
    void CheckAnswer(const char* command, bool logFlag, bool acceptErr1);
    bool SendCommandAck(const char* command, std::size_t length, bool logAnswer, bool logSend, bool acceptErr1);
    bool SendCommandAckEx(bool noSemicolon, const char* command, std::size_t length, bool logAnswer, bool logSend,
                          bool acceptErr1);
    bool CheckAck(bool noSemicolon, const char* command, bool logFlag, bool acceptErr1);
    std::string StatusText() const;

    bool HoldsPort() const { return m_port != nullptr; }
    SerialCom* GetCom() const { return m_port; }
    const std::wstring& GetName() const { return m_name; }
    const SerialComSettings& GetSettings() const { return m_settings; }
    SerialComStatus GetStatus() const { return m_status; }
    std::int32_t GetErrorCode() const { return m_errorCode; }
    // The last answer, at most 15 bytes.
    const char* GetAnswer() const { return m_answer; }

private:
    friend class SerialComPool;
    bool Exchange(bool prefixOnly, const char* command, std::size_t length, bool logAnswer, bool logSend,
                  bool acceptErr1);
    bool AnswerMatches(bool prefixOnly) const;
    void ReturnClosed();

    SerialCom* m_port = nullptr;
    std::wstring m_name;
    SerialComSettings m_settings;
    char m_answer[25] = {};
    bool m_verbose = false;
    SerialComStatus m_status = SerialComStatus::NotUsed;
    std::int32_t m_errorCode = 0;
};
