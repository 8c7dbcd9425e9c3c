/*
 * Keeps one comparison state per settings field in a flat vector, where repeated Compare calls
 * settle a field as equal or different and a user's change then overrides either.
 */
#include "instrument/FieldStates.hpp"

#include <algorithm>

void FieldStates::Resize(std::size_t n) { m_states.assign(n, NOT_COMPARED); }

void FieldStates::Reset() { m_states.clear(); }

void FieldStates::Free()
{
    m_states.clear();
    m_states.shrink_to_fit();
}

void FieldStates::Compare(std::size_t field, bool equal)
{
    if (field >= m_states.size()) {
        return;
    }
    std::int32_t& state = m_states[field];
    // Comparing true, false, true ends at DIFFERENT, because equality only replaces NOT_COMPARED.
    // A difference also overwrites CHANGED, so compare before marking.
    if (!equal) {
        state = DIFFERENT;
    } else if (state == NOT_COMPARED) {
        state = EQUAL;
    }
}

bool FieldStates::IsChanged(std::size_t field) const { return field < m_states.size() && m_states[field] == CHANGED; }

// The exact opposite of IsCommon; a field in state CHANGED is therefore not mixed, even if it
// differed before.
bool FieldStates::IsMixed(std::size_t field) const { return field >= m_states.size() || m_states[field] == DIFFERENT; }

bool FieldStates::IsCommon(std::size_t field) const { return field < m_states.size() && m_states[field] != DIFFERENT; }

void FieldStates::Set(std::size_t field, std::int32_t state)
{
    if (field < m_states.size()) {
        m_states[field] = state;
    }
}

void FieldStates::MarkChanged(std::size_t field) { Set(field, CHANGED); }

void FieldStates::MarkAllChanged() { std::fill(m_states.begin(), m_states.end(), CHANGED); }

bool FieldStates::AnyChanged() const
{
    return std::find(m_states.begin(), m_states.end(), CHANGED) != m_states.end();
}

std::int32_t FieldStates::Get(std::size_t field) const { return field < m_states.size() ? m_states[field] : -1; }
