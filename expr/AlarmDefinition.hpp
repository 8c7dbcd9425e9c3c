#pragma once

#include "utils/Hook.hpp"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One alarm level of a limits document (name, severity, colour) and the per-graph-window cache
// that turns alarm ids into definitions. The graph window owns the cache; ranges of the limit
// checkers point into it, so the window deletes its checkers before it clears the cache. The
// drawing side makes its pen and brush from the colour.
struct AlarmDefinition {
    std::wstring name;
    std::uint32_t severity = 0;
    std::uint32_t colour = 0;  // red in the lowest byte
};

class AlarmDefinitionCache {
public:
    AlarmDefinitionCache() = default;
    ~AlarmDefinitionCache() = default;
    AlarmDefinitionCache(const AlarmDefinitionCache&) = delete;
    AlarmDefinitionCache& operator=(const AlarmDefinitionCache&) = delete;

    // The definition of `id` from the "alarms" array, loading the whole list the first time an
    // unknown id is asked for; null when the list does not define it (remembered: a later Get
    // of that id answers null at once). Throws the JSON library's error when "alarms" is a
    // non-empty object. The pointer stays valid until Clear.
    const AlarmDefinition* Get(std::uint32_t id, const Json::Value& alarms);
    void Clear();
    std::size_t Size() const { return m_map.size(); }

    // The colour of a definition without a readable "color": the colour scheme's reference
    // colour ([Graph] "reference"). Unset: 0, the colour in effect before a scheme is set.
    static utils::Hook<std::uint32_t()> ReferenceColour;

private:
    std::map<std::uint32_t, const AlarmDefinition*> m_map;
    // Every definition made since the last Clear, also those replaced by a later load.
    std::vector<std::unique_ptr<AlarmDefinition>> m_owned;
};
