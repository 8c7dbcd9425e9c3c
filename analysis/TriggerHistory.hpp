#pragma once

#include <vector>

// Rings that keep the latest values for the triggered spectrum processors, dropping a number of
// values after each (re)start so that filters settle; the processor copies the history out when
// the trigger comes.
namespace SignalAnalysis {

struct TriggerHistoryTarget {
    std::vector<double> values;
    int capacity = 0;
    int count = 0;
    bool full = false;
};

struct TriggerHistoryPairTarget {
    std::vector<double> first;
    std::vector<double> second;
    int capacity = 0;
    int count = 0;
    bool full = false;
};

class TriggerHistory {
public:
    // Capacity a + b; the first a values are dropped.
    TriggerHistory(int a, int b);
    void Add(double value);
    // The stored values, oldest first, at most the target's capacity.
    void CopyTo(TriggerHistoryTarget& target) const;
    // With a request: true when full (the request stays, the caller copies the history out);
    // otherwise restarts the ring, dropping the next 5a values, clears the request and gives false.
    bool Restart(bool& request);
    bool IsFull() const { return m_full; }
    void Reset();

private:
    int m_skipBase;
    bool m_hasStorage;
    bool m_full;
    std::vector<double> m_values;
    int m_capacity;
    int m_position = 0;
    int m_skip;
};

class TriggerHistoryPair {
public:
    // Capacity a + b entries of two values; the first 2a entries are dropped.
    TriggerHistoryPair(int a, int b);
    void Add(double first, double second);
    void CopyTo(TriggerHistoryPairTarget& target) const;
    bool Restart(bool& request);
    bool IsFull() const { return m_full; }
    void Reset();

private:
    int m_skipBase;
    bool m_hasStorage;
    bool m_full;
    std::vector<double> m_first;
    std::vector<double> m_second;
    int m_capacity;
    int m_position = 0;
    int m_skip;
};

}  // namespace SignalAnalysis
