#include "settings/DataNames.hpp"
#include "settings/MeasDefinition.hpp"

#include <algorithm>

namespace k6120 {

int MeasDefinition::GetKeyName(char* buffer, std::size_t size) const
{
    return MakeMeasKeyName(id, static_cast<std::int32_t>(content.itemKind), content.settings.definition, buffer, size,
                           true);
}

std::string MeasDefinition::GetKeyNameString() const
{
    return MakeMeasKeyString(id, static_cast<std::int32_t>(content.itemKind), content.settings.definition);
}

void MeasDefinition::SetNameToKey(std::uint32_t newCodePage)
{
    // The 50-byte name field takes the key name cut to 49 bytes and a terminator.
    char key[NAME_BYTES] = {};
    GetKeyName(key, sizeof(key));
    name.fill(0);
    std::copy_n(key, NAME_BYTES - 1, name.begin());
    codePage = newCodePage;
}

}  // namespace k6120
