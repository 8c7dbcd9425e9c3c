/*
 * Passes the dialog's queries on to the database of one reader, whose GetDatabase loads the file
 * when first asked.
 */
#include "calculators/BearingCatalogueAdapter.hpp"

namespace k6120 {

int BearingCatalogueAdapter::ErrorCode() const { return m_reader.GetDatabase().error; }

const std::vector<BearingRecord>& BearingCatalogueAdapter::Records() const { return m_reader.GetDatabase().records; }

const BearingRecord* BearingCatalogueAdapter::FindByName(std::wstring_view name) const
{
    return m_reader.GetDatabase().FindByName(name);
}

utils::HookRegistration RegisterBearingCatalogue()
{
    // Static, since the registered provider hands out its address after this function has
    // returned.
    static BearingCatalogueAdapter adapter(GetBearDtbReader());
    return widgets::DlgFindBear::SetDatabaseProvider([] { return static_cast<widgets::BearingCatalogue*>(&adapter); });
}

}  // namespace k6120
