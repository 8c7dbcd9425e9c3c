#pragma once

#include "calculators/BearingDatabase.hpp"
#include "utils/Hook.hpp"
#include "widgets/DlgFind.hpp"

// The process-wide bearing catalogue as the bearing search dialog reads it: loaded on the first
// look, kept afterwards (also a failed load, whose error the dialog shows).
namespace k6120 {

class BearingCatalogueAdapter : public widgets::BearingCatalogue {
public:
    explicit BearingCatalogueAdapter(BearDtbReader& reader) : m_reader(reader) {}

    int ErrorCode() const override;
    const std::vector<BearingRecord>& Records() const override;
    const BearingRecord* FindByName(std::wstring_view name) const override;

private:
    BearDtbReader& m_reader;
};

// Registers the program's catalogue (GetBearDtbReader) with the dialog; kept for the run.
[[nodiscard]] utils::HookRegistration RegisterBearingCatalogue();

}  // namespace k6120
