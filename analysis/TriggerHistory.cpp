/*
 * Keeps the latest samples in fixed-size rings so that the stretch before a trigger can be copied
 * out in time order. Add first uses up the skip count, then overwrites the slot at the write
 * position, wrapping to 0 and marking the ring full at the end. Restart and Reset rewind the
 * position without wiping the arrays; the old values merely stop counting as stored. The pair
 * class works the same way on two arrays that share one position. There is no locking here, so
 * callers on different threads must provide it.
 */
#include "analysis/TriggerHistory.hpp"

#include <algorithm>

namespace SignalAnalysis {

namespace {

// Oldest first: from the write position to the end, then from the start; at most `capacity`.
template <typename Copy>
int CopyRing(int position, int size, int capacity, Copy copy)
{
    // For a full ring of 4 with position 1 the source indexes are 1, 2, 3, 0. A target smaller
    // than the ring receives the oldest values and the newest are left out.
    int count = 0;
    for (int i = 0; i < size && count < capacity; ++i, ++count)
        copy(count, (position + i) % size);
    return count;
}

int StoredCount(bool full, int position, int capacity) { return full ? capacity : position; }

}  // namespace

// With a + b of 0 or less there is no storage and the ring counts as full from the start, so
// Restart answers a request at once instead of waiting for values that are never stored.
TriggerHistory::TriggerHistory(int a, int b)
    : m_skipBase(a), m_hasStorage(a + b > 0), m_full(a + b <= 0),
      m_values(static_cast<std::size_t>(std::max(a + b, 0)), 0.0), m_capacity(std::max(a + b, 0)), m_skip(a)
{
}

void TriggerHistory::Add(double value)
{
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    if (!m_hasStorage)
        return;
    m_values[static_cast<std::size_t>(m_position++)] = value;
    if (m_position >= m_capacity) {
        m_full = true;
        m_position = 0;
    }
}

void TriggerHistory::CopyTo(TriggerHistoryTarget& target) const
{
    // The buffer grows when needed but never shrinks, so target.count, not the vector's size,
    // tells how many entries are valid.
    if (target.values.size() < static_cast<std::size_t>(std::max(target.capacity, 0)))
        target.values.resize(static_cast<std::size_t>(target.capacity));
    // A ring that is not full yet holds its values from the start up to the write position.
    const int stored = StoredCount(m_full, m_position, m_capacity);
    const int start = m_full ? m_position : 0;
    target.count = stored == 0 ? 0 : CopyRing(start, stored, target.capacity, [&](int to, int from) {
        target.values[static_cast<std::size_t>(to)] = m_values[static_cast<std::size_t>(from)];
    });
    target.full = target.count >= target.capacity;
}

bool TriggerHistory::Restart(bool& request)
{
    if (!request)
        return false;
    if (m_full)
        return true;
    m_position = 0;
    m_full = m_capacity == 0;
    m_skip = 5 * m_skipBase;
    request = false;
    return false;
}

void TriggerHistory::Reset()
{
    // The running skip count is left alone: unlike after Restart, new values are stored at once
    // unless a skip is still in progress.
    m_position = 0;
    m_full = m_capacity == 0;
}

TriggerHistoryPair::TriggerHistoryPair(int a, int b)
    : m_skipBase(a), m_hasStorage(a + b > 0), m_full(a + b <= 0),
      m_first(static_cast<std::size_t>(std::max(a + b, 0)), 0.0),
      m_second(static_cast<std::size_t>(std::max(a + b, 0)), 0.0), m_capacity(std::max(a + b, 0)), m_skip(2 * a)
{
}

void TriggerHistoryPair::Add(double first, double second)
{
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    if (!m_hasStorage)
        return;
    m_first[static_cast<std::size_t>(m_position)] = first;
    // The position advances only with the second write, so both halves of an entry share one
    // index.
    m_second[static_cast<std::size_t>(m_position++)] = second;
    if (m_position >= m_capacity) {
        m_full = true;
        m_position = 0;
    }
}

void TriggerHistoryPair::CopyTo(TriggerHistoryPairTarget& target) const
{
    const std::size_t capacity = static_cast<std::size_t>(std::max(target.capacity, 0));
    if (target.first.size() < capacity)
        target.first.resize(capacity);
    if (target.second.size() < capacity)
        target.second.resize(capacity);
    const int stored = StoredCount(m_full, m_position, m_capacity);
    const int start = m_full ? m_position : 0;
    target.count = stored == 0 ? 0 : CopyRing(start, stored, target.capacity, [&](int to, int from) {
        target.first[static_cast<std::size_t>(to)] = m_first[static_cast<std::size_t>(from)];
        target.second[static_cast<std::size_t>(to)] = m_second[static_cast<std::size_t>(from)];
    });
    target.full = target.count >= target.capacity;
}

bool TriggerHistoryPair::Restart(bool& request)
{
    if (!request)
        return false;
    if (m_full)
        return true;
    m_position = 0;
    m_full = m_capacity == 0;
    m_skip = 5 * m_skipBase;
    request = false;
    return false;
}

void TriggerHistoryPair::Reset()
{
    m_position = 0;
    m_full = m_capacity == 0;
}

}  // namespace SignalAnalysis
