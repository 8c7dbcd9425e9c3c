#pragma once

#include <atomic>
#include <cstdint>

class Logger;
class OnlineData;
class OnlineQueue;

// The save decision of one online cell. This holds the commands' request state (one reading, the
// all-readings period); the decision itself and the building of saved records are not made here
// yet: OnNewReading saves nothing.
class OnlineRegulator {
public:
    static constexpr std::uint64_t NO_END = ~std::uint64_t{0};

    OnlineRegulator(OnlineData& data, Logger* cellLog, Logger* summaryLog, OnlineQueue& queue)
        : m_data(data), m_cellLog(cellLog), m_summaryLog(summaryLog), m_queue(queue)
    {
    }

    // The decision on the reading now held by the cell's data; 0: not saved.
    int OnNewReading() { return 0; }

    // Set by a connection thread, read by the measuring thread at the next reading.
    void RequestOneReading() { m_oneReading = true; }
    bool IsOneReadingRequested() const { return m_oneReading; }
    // until: local FILETIME after which the state lapses (NO_END: none).
    void SetAllReadings(bool on, std::uint64_t until)
    {
        m_allReadingsUntil = until;
        m_allReadings = on;
    }
    bool IsAllReadingsOn() const { return m_allReadings; }
    std::uint64_t GetAllReadingsUntil() const { return m_allReadingsUntil; }
    void SwitchAllReadingsOff() { m_allReadings = false; }

private:
    [[maybe_unused]] OnlineData& m_data;
    [[maybe_unused]] Logger* m_cellLog;
    [[maybe_unused]] Logger* m_summaryLog;
    [[maybe_unused]] OnlineQueue& m_queue;
    std::atomic<bool> m_oneReading{false};
    std::atomic<bool> m_allReadings{false};
    std::atomic<std::uint64_t> m_allReadingsUntil{NO_END};
};
