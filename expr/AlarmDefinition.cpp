/*
 * Looks alarm definitions up by id and loads the document's whole list on a miss. m_map gives the
 * current answer for an id, null included, while m_owned keeps the objects alive. Since a load may
 * replace entries in m_map, pointers handed out earlier depend on m_owned until Clear.
 */
#include "expr/AlarmDefinition.hpp"

#include "expr/LimitsDocument.hpp"
#include "platform/WideText.hpp"

// ---- alarm definition cache ------------------------------------------------------------------

utils::Hook<std::uint32_t()> AlarmDefinitionCache::ReferenceColour;

const AlarmDefinition* AlarmDefinitionCache::Get(std::uint32_t id, const Json::Value& alarms)
{
    if (const auto it = m_map.find(id); it != m_map.end()) {
        return it->second;
    }
    // Reached only on a miss, so a known id is answered without looking at `alarms`. An empty
    // object or a null value passes and defines nothing.
    if (alarms.isObject() && !alarms.empty()) {
        throw Json::LogicError("in Json::Value::operator[](ArrayIndex)const: requires arrayValue");
    }
    if (alarms.isArray()) {
        const auto referenceColour = ReferenceColour.Get();
        const std::uint32_t defaultColour = referenceColour ? referenceColour() : 0;
        // A load also overwrites ids remembered as null, and of two elements with the same id the
        // later one wins.
        for (const Json::Value& element : alarms) {
            const Json::Value* idMember = LimitsMember(element, LimitsKeys::ID);
            const auto elementId = idMember ? ReadLimitsUnsigned(*idMember) : std::nullopt;
            if (!elementId) {
                continue;
            }
            auto definition = std::make_unique<AlarmDefinition>();
            if (const Json::Value* name = LimitsMember(element, LimitsKeys::NAME)) {
                definition->name = platform::Utf8ToWide(ReadLimitsString(*name).value_or(std::string()));
            }
            if (const Json::Value* severity = LimitsMember(element, LimitsKeys::SEVERITY)) {
                definition->severity = ReadLimitsUnsigned(*severity).value_or(0);
            }
            const Json::Value* colour = LimitsMember(element, LimitsKeys::COLOR);
            definition->colour = colour ? ReadLimitsColour(*colour, defaultColour) : defaultColour;
            // A replaced definition stays alive until Clear: ranges may still point to it.
            m_map[*elementId] = definition.get();
            // Moving the unique_ptr does not move the definition, so the raw pointer in the map
            // stays good.
            m_owned.push_back(std::move(definition));
        }
    }
    // Leaves an entry the load has just made and adds null only for an id still missing.
    const auto [it, inserted] = m_map.emplace(id, nullptr);
    return it->second;
}

void AlarmDefinitionCache::Clear()
{
    m_map.clear();
    m_owned.clear();
}
