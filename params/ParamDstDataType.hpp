#pragma once

#include "params/ParamDstEnum.hpp"
#include "params/ParamValueTables.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The measurement kind of a definition (or the base kind of a density or min/max definition).
// Its dialog context selects, from constant tables, the kinds it offers, the kinds it accepts and
// its default; a context without a list makes every list operation throw UnknownConstrain.
namespace k6120 {

struct ParamDataTypeSetup {
    // 0 to 7; 5 and 6 are the base kinds of density and min/max definitions.
    std::int32_t context = 0;
    // Returned as the remark.
    std::wstring remark;
    // Show the short kind names.
    bool shortNames = false;
};

class ParamDstDataType : public ParamDstEnum<ParamDataType> {
public:
    // `beforeChange` (may be empty) runs first among the before-change listeners; the settings
    // records change the kind themselves there and return false.
    ParamDstDataType(ParamDataType* dst, ParamDataTypeSetup setup, Listener beforeChange);

    std::wstring GetRemark() const override { return m_setup.remark; }
    std::wstring GetShortLabel() const override;
    const std::vector<ParamDataType>& GetAllowedValues() const override;
    const std::vector<ParamDataType>& GetListedValues() const override;
    const ParamNameList& GetValueNames() const override;
    ParamDataType GetDefault() const override;
    std::int32_t GetContext() const { return m_setup.context; }

protected:
    // "Subtype" for contexts 5 and 6, else "Type".
    std::wstring GetNameIn(bool english) const override;

private:
    ParamDataTypeSetup m_setup;
};

}  // namespace k6120
