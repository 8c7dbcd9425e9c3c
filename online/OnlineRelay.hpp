#pragma once

#include "online/OnlineBoardStatus.hpp"
#include "settings/RelayAlarm.hpp"

#include "platform/Clock.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SerialComClient;
namespace k6120 {
class DataBuffer;
}

// The alarm relays of an online board. Each relay gathers the alarms of the measurements that name
// it, combines them by its mode, applies alarm delay, de-alarm delay and hold, and switches its
// output with "REL:%.02X,<digit>;". The relay list owns its relays, a relay owns its alarms; the
// buffers are the engine's. Everything runs on the board's loop thread after the set-up.

// One relay of the measuring script's relay list. Delays in seconds.
struct RelaySettings {
    std::int32_t relayIndex = 0;
    std::int32_t alarmDelay = 0;
    std::int32_t deAlarmDelay = 0;
    bool hold = false;
    // 0: in alarm only while none of its alarms is ok; other: while one of them is in alarm.
    std::int32_t mode = 1;
    // 1: output 1 (digit 1) in alarm, output 2 (digit 0) otherwise; other values the reverse.
    std::int32_t energizeOnAlarm = 1;
    std::wstring name;

    // The script's relay record: relay, value1 alarm delay, value2 de-alarm delay, flag hold,
    // count1 mode, count2 energize on alarm, text name.
    static RelaySettings FromScript(const k6120::DefinitionTextItem& item);
};

enum RelayAlarmState : int { RELAY_ALARM_UNDEFINED = 0, RELAY_ALARM_ALARM = 1, RELAY_ALARM_OK = 2 };

// One measurement's alarm on one relay. The limits are L1 (level1), U1 (level2), L2 (level3) and
// U2 (level4); a limit at or above DBL_MAX is unset. The link's five zone flags (normal, L1, U1,
// L2, U2) say in which zones the value is an alarm.
class OnlineRelayAlarm {
public:
    OnlineRelayAlarm(k6120::DataBuffer* buffer, std::uint32_t measId, std::int32_t relayIndex,
                     const k6120::RelayAlarmSettings& settings, const k6120::DefinitionEntry& link);
    virtual ~OnlineRelayAlarm() = default;
    OnlineRelayAlarm(const OnlineRelayAlarm&) = delete;
    OnlineRelayAlarm& operator=(const OnlineRelayAlarm&) = delete;

    // The state now (RelayAlarmState); each change of state is logged once.
    virtual int Evaluate() = 0;
    int GetState() const { return m_state; }

protected:
    // Decides the state from the value (none: undefined).
    int Decide(std::optional<double> value);

    k6120::DataBuffer* m_buffer;
    std::uint32_t m_measId;
    std::int32_t m_relayIndex;
    int m_state = RELAY_ALARM_UNDEFINED;
    k6120::RelayAlarmSettings m_settings;
    k6120::DefinitionEntry m_link;
};

// The magnitude of the buffer's first current value.
class OnlineRelayAlarmCommon : public OnlineRelayAlarm {
public:
    using OnlineRelayAlarm::OnlineRelayAlarm;
    int Evaluate() override;
};

// The binary input's state byte as a number.
class OnlineRelayAlarmBinary : public OnlineRelayAlarm {
public:
    using OnlineRelayAlarm::OnlineRelayAlarm;
    int Evaluate() override;
};

class OnlineRelay {
public:
    explicit OnlineRelay(const RelaySettings& settings);

    // One round: evaluate, combine, delay, switch (see the .cpp).
    void Update(SerialComClient& link, OnlineBoardStatus::RelayEntry& entry);
    void Reset();
    void AddAlarm(std::unique_ptr<OnlineRelayAlarm> alarm) { m_alarms.push_back(std::move(alarm)); }

    const RelaySettings& GetSettings() const { return m_settings; }
    std::size_t AlarmCount() const { return m_alarms.size(); }
    // 0 unknown, 1, 2.
    std::uint32_t GetOutput() const { return m_output; }
    bool GetAlarmFlag() const { return m_alarm; }
    // The command with the state digit of the last send (digit 0 before any).
    const std::string& GetCommand() const { return m_command; }

private:
    int Combine();

    RelaySettings m_settings;
    std::vector<std::unique_ptr<OnlineRelayAlarm>> m_alarms;
    bool m_alarm = false;
    std::uint32_t m_output = 0;
    std::string m_command;
    std::size_t m_digit = 0;
    bool m_timerRunning = false;
    platform::Tick m_timerStart = 0;
    platform::Tick m_timerDuration = 0;
};

class OnlineRelayList {
public:
    OnlineRelayList() = default;
    OnlineRelayList(const OnlineRelayList&) = delete;
    OnlineRelayList& operator=(const OnlineRelayList&) = delete;

    // False for an index already in the list, or outside 0..127 (logged).
    bool AddRelay(const RelaySettings& settings);
    // Adds the measurement's alarms to the relays its relay links name; always true.
    bool AddAlarms(k6120::DataBuffer* buffer);
    void RemoveUnused();
    void Clear() { m_relays.clear(); }
    // Relays whose index has an entry in the status record, in list order.
    void Update(SerialComClient& link, OnlineBoardStatus& status);
    void ResetAll();

    std::size_t Size() const { return m_relays.size(); }
    OnlineRelay* Find(std::int32_t relayIndex) const;
    const std::vector<std::unique_ptr<OnlineRelay>>& Relays() const { return m_relays; }

private:
    std::vector<std::unique_ptr<OnlineRelay>> m_relays;
};
