/*
 * Turns measured values into switch commands for the relays of a serially linked board. In each
 * round the list hands a relay its entry in the board status; the relay asks its alarms for their
 * states, merges them into one, applies delay and hold, and sends a command only when the wanted
 * output differs from the last one sent successfully. An alarm reads its buffer under the buffer's
 * mutex and remembers its state, so that only changes are logged. Relays must be added before the
 * alarms, since a link to an unknown relay is skipped, and unused relays can be removed only after
 * that.
 */
#include "online/OnlineRelay.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "platform/Format.hpp"
#include "sources/SerialCom.hpp"
#include "utils/Logger.hpp"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

// NaN counts as unset too, because the comparison is then false.
bool IsSet(double limit) { return limit < DBL_MAX; }

// Zone flags of a relay link, in stored order.
enum Zone : std::size_t { ZONE_NORMAL = 0, ZONE_L1 = 1, ZONE_U1 = 2, ZONE_L2 = 3, ZONE_U2 = 4 };

}  // namespace

RelaySettings RelaySettings::FromScript(const k6120::DefinitionTextItem& item)
{
    RelaySettings settings;
    settings.relayIndex = static_cast<std::int32_t>(item.relay);
    settings.alarmDelay = item.value1;
    settings.deAlarmDelay = item.value2;
    settings.hold = item.flag;
    settings.mode = item.count1;
    settings.energizeOnAlarm = item.count2;
    settings.name.assign(item.text.begin(), item.text.end());
    return settings;
}

// ---- alarms

OnlineRelayAlarm::OnlineRelayAlarm(k6120::DataBuffer* buffer, std::uint32_t measId, std::int32_t relayIndex,
                                   const k6120::RelayAlarmSettings& settings, const k6120::DefinitionEntry& link)
    : m_buffer(buffer), m_measId(measId), m_relayIndex(relayIndex), m_settings(settings), m_link(link)
{
}

int OnlineRelayAlarm::Decide(std::optional<double> value)
{
    const int relay = m_relayIndex;
    const int id = static_cast<int>(m_measId);
    if (!value) {
        if (m_state != RELAY_ALARM_UNDEFINED) {
            appLog.WriteFormatted(0, L"Relay %d: id %d undef", relay, id);
        }
        m_state = RELAY_ALARM_UNDEFINED;
        return m_state;
    }
    const double v = *value;
    const k6120::RelayAlarmSettings& s = m_settings;
    // The first matching zone decides: U2, L2, U1, L1, else normal. A limit's own value is inside.
    Zone zone = ZONE_NORMAL;
    double limit = 0.0;
    // The outer limits are tested before the inner ones, as a value beyond level4 is normally
    // beyond level2 as well. With level2 = 5 and level4 = 10, 12 falls in U2 and 7 in U1. Only the
    // chosen zone's flag counts: if U1 is flagged and U2 is not, 7 is an alarm and 12 is not.
    if (IsSet(s.level4) && v >= s.level4) {
        zone = ZONE_U2;
        limit = s.level4;
    } else if (IsSet(s.level3) && v <= s.level3) {
        zone = ZONE_L2;
        limit = s.level3;
    } else if (IsSet(s.level2) && v >= s.level2) {
        zone = ZONE_U1;
        limit = s.level2;
    } else if (IsSet(s.level1) && v <= s.level1) {
        zone = ZONE_L1;
        limit = s.level1;
    }
    // The normal zone can be flagged as well; its alarm is logged without a limit. Moving from one
    // flagged zone to another keeps the state and logs nothing.
    if (m_link.flags[zone]) {
        if (m_state != RELAY_ALARM_ALARM) {
            if (zone == ZONE_U2 || zone == ZONE_U1) {
                appLog.WriteFormatted(0, L"Relay %d: id %d %g over %g", relay, id, v, limit);
            } else if (zone == ZONE_L2 || zone == ZONE_L1) {
                appLog.WriteFormatted(0, L"Relay %d: id %d %g under %g", relay, id, v, limit);
            } else {
                appLog.WriteFormatted(0, L"Relay %d: id %d %g", relay, id, v);
            }
        }
        m_state = RELAY_ALARM_ALARM;
        return m_state;
    }
    if (m_state != RELAY_ALARM_OK) {
        appLog.WriteFormatted(0, L"Relay %d: id %d %g ok", relay, id, v);
    }
    m_state = RELAY_ALARM_OK;
    return m_state;
}

int OnlineRelayAlarmCommon::Evaluate()
{
    std::optional<double> value;
    if (m_buffer != nullptr) {
        // The values are held by reference, so they are read entirely under the lock. The lock
        // ends before Decide, which keeps logging outside it.
        std::lock_guard guard(m_buffer->Mutex());
        const auto& values = m_buffer->GetThresholdValues();
        if (m_buffer->IsFilled() && m_buffer->GetCurrentHeader().status == 0 && !values.empty()) {
            // A magnitude is never negative: x = 3, y = 4 gives 5.
            value = std::hypot(values.front().x, values.front().y);
        }
    }
    return Decide(value);
}

int OnlineRelayAlarmBinary::Evaluate()
{
    std::optional<double> value;
    // The cast also yields null for a null buffer, which ends as undefined.
    if (auto* binary = dynamic_cast<k6120::DataBufferBinary*>(m_buffer)) {
        std::lock_guard guard(binary->Mutex());
        if (binary->IsFilled() && binary->GetCurrentHeader().status == 0) {
            value = static_cast<double>(binary->State());
        }
    }
    return Decide(value);
}

// ---- relay

OnlineRelay::OnlineRelay(const RelaySettings& settings) : m_settings(settings)
{
    char text[32];
    const int length =
        std::snprintf(text, sizeof text, "REL:%.02X,0;", static_cast<unsigned>(settings.relayIndex));
    // Relay index 10 gives "REL:0A,0;", nine characters with the state digit at position 7. Later
    // sends overwrite just that digit.
    m_command.assign(text, static_cast<std::size_t>(length > 0 ? length : 0));
    // The state digit is the character before the final ";", however many hex digits the index has.
    m_digit = m_command.size() - 2;
}

void OnlineRelay::Reset()
{
    // Output 0 means unknown, so the next round with a defined state sends a command whatever the
    // board's relay shows. An alarm that persists counts as new, and its delay starts over.
    m_output = 0;
    m_alarm = false;
    m_timerRunning = false;
}

int OnlineRelay::Combine()
{
    // Needs at least one alarm, which Update checks. Unless a decisive state turns up, the first
    // alarm's state is the result.
    int state = m_alarms.front()->Evaluate();
    // Mode 0: ok as soon as one alarm is ok; other modes: in alarm as soon as one is in alarm. An
    // alarm after the deciding one is not evaluated in this round.
    const int decisive = m_settings.mode == 0 ? RELAY_ALARM_OK : RELAY_ALARM_ALARM;
    for (std::size_t i = 1; i < m_alarms.size() && state != decisive; ++i) {
        if (m_alarms[i]->Evaluate() == decisive) {
            state = decisive;
        }
    }
    return state;
}

void OnlineRelay::Update(SerialComClient& link, OnlineBoardStatus::RelayEntry& entry)
{
    if (m_alarms.empty()) {
        return;
    }
    auto fill = [&] {
        entry.linkStatus = static_cast<std::uint32_t>(link.GetStatus());
        entry.linkErrorCode = link.GetErrorCode();
        entry.output = m_output;
    };
    // Without an open port no alarm is evaluated and the relay's state stays as it was; just the
    // link's condition is published.
    if (!link.HoldsPort() || link.GetCom() == nullptr || !link.GetCom()->IsOpen()) {
        fill();
        return;
    }
    const int state = Combine();
    // An undefined state leaves alarm flag and timer alone, so a delay that runs out meanwhile
    // takes effect in the next defined round.
    if (state == RELAY_ALARM_UNDEFINED) {
        entry.output = m_output;
        return;
    }
    const std::uint32_t alarmOutput = m_settings.energizeOnAlarm == 1 ? 1 : 2;
    const std::uint32_t normalOutput = alarmOutput == 1 ? 2 : 1;
    // The output to hold during a delay: the present one, or normal if it is still unknown.
    const std::uint32_t kept = m_output == 0 ? normalOutput : m_output;
    const int relay = m_settings.relayIndex;
    const bool alarm = state == RELAY_ALARM_ALARM;
    std::uint32_t target = m_output;
    auto startTimer = [&](std::int32_t seconds) {
        m_timerRunning = true;
        m_timerStart = platform::GetTickCount();
        m_timerDuration = static_cast<platform::Tick>(seconds) * 1000U;
    };
    // Timers start only on a change of state. If an alarm with a 5 s delay ends after 3 s, the
    // pending switch is dropped: the timer is stopped or restarted for the de-alarm delay.
    if (alarm != m_alarm) {
        m_alarm = alarm;
        if (alarm) {
            if (m_settings.alarmDelay > 0) {
                appLog.WriteFormatted(0, L"Relay %d: start alarm %d sec", relay, m_settings.alarmDelay);
                startTimer(m_settings.alarmDelay);
                target = kept;
            } else {
                m_timerRunning = false;
                target = alarmOutput;
            }
        } else if (m_settings.hold) {
            // A held output stays until Reset makes it unknown again. If the alarm ended within
            // its delay, the output held is the one from before the alarm.
            appLog.WriteFormatted(0, L"Relay %d: hold", relay);
            m_timerRunning = false;
            target = kept;
        } else if (m_settings.deAlarmDelay < 1) {
            m_timerRunning = false;
            target = normalOutput;
        } else {
            appLog.WriteFormatted(0, L"Relay %d: start dealarm %d sec", relay, m_settings.deAlarmDelay);
            startTimer(m_settings.deAlarmDelay);
            target = kept;
        }
    } else {
        // The timer is not stopped on expiry, so following rounds reach the same target and a
        // delayed switch whose send failed is tried again.
        const bool expired =
            m_timerRunning && platform::TickElapsed(platform::GetTickCount(), m_timerStart) > m_timerDuration;
        if (expired || m_output == 0) {
            target = m_alarm ? alarmOutput : normalOutput;
        }
    }
    if (target == m_output) {
        return;
    }
    m_command[m_digit] = target == 1 ? '1' : '0';
    // On failure the former output stays and is published with the link's error.
    if (link.SendCommandAck(m_command.data(), m_command.size(), true, true, false)) {
        m_output = target;
    }
    fill();
}

// ---- list

bool OnlineRelayList::AddRelay(const RelaySettings& settings)
{
    // The index picks the relay's entry in the board's state record.
    if (settings.relayIndex < 0 || settings.relayIndex >= static_cast<std::int32_t>(OnlineBoardStatus::MAX_ENTRIES)) {
        appLog.WriteFormatted(0, L"OnlineRelayList: relay index %d out of range", settings.relayIndex);
        return false;
    }
    // The first settings for an index win; a duplicate is dropped without a log entry.
    if (Find(settings.relayIndex) != nullptr) {
        return false;
    }
    m_relays.push_back(std::make_unique<OnlineRelay>(settings));
    return true;
}

OnlineRelay* OnlineRelayList::Find(std::int32_t relayIndex) const
{
    for (const auto& relay : m_relays) {
        if (relay->GetSettings().relayIndex == relayIndex) {
            return relay.get();
        }
    }
    return nullptr;
}

bool OnlineRelayList::AddAlarms(k6120::DataBuffer* buffer)
{
    if (buffer == nullptr) {
        return true;
    }
    const k6120::MeasDefinition& definition = buffer->GetDefinition();
    if (!definition.hasTrailer || k6120::AllLevelsUnset(definition.trailer.levels)) {
        return true;
    }
    for (const k6120::DefinitionEntry& link : definition.trailer.entries) {
        const auto relayIndex = static_cast<std::int32_t>(link.relay);
        OnlineRelay* relay = Find(relayIndex);
        if (relay == nullptr) {
            continue;
        }
        bool anyZone = false;
        for (bool flag : link.flags) {
            anyZone = anyZone || flag;
        }
        // A link without zones would be ok at any value and so keep a mode 0 relay out of alarm
        // for good.
        if (!anyZone) {
            continue;
        }
        std::unique_ptr<OnlineRelayAlarm> alarm;
        // The alarm keeps the plain buffer pointer, so the buffer must outlive it or the relay
        // must be cleared first.
        if (buffer->IsBinary()) {
            alarm = std::make_unique<OnlineRelayAlarmBinary>(buffer, definition.id, relayIndex,
                                                             definition.trailer.levels, link);
        } else {
            alarm = std::make_unique<OnlineRelayAlarmCommon>(buffer, definition.id, relayIndex,
                                                             definition.trailer.levels, link);
        }
        relay->AddAlarm(std::move(alarm));
    }
    return true;
}

void OnlineRelayList::RemoveUnused()
{
    // Runs backwards because erasing shifts the later relays down. Pointers obtained from Find for
    // an erased relay become invalid.
    for (std::size_t i = m_relays.size(); i-- > 0;) {
        if (m_relays[i]->AlarmCount() == 0) {
            m_relays.erase(m_relays.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void OnlineRelayList::Update(SerialComClient& link, OnlineBoardStatus& status)
{
    for (const auto& relay : m_relays) {
        const std::int32_t index = relay->GetSettings().relayIndex;
        if (index >= 0 && static_cast<std::size_t>(index) < status.relays.size()) {
            relay->Update(link, status.relays[static_cast<std::size_t>(index)]);
        }
    }
}

void OnlineRelayList::ResetAll()
{
    for (const auto& relay : m_relays) {
        relay->Reset();
    }
}
