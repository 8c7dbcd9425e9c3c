/*
 * Checks that the parameter list built over a global graph properties record has its eight storage
 * keys in a fixed order and that writing through a parameter changes the record behind it.
 */
#include "instrument/GlobalGraphPropertiesParams.hpp"

#include "params/Variable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(GlobalGraphPropertiesParamsTest, EightParametersInFieldOrderWriteTheirFields)
{
    InstrumentGlobalGraphProperties record;
    // The parameters write into `record` itself, so it has to outlive the list.
    const k6120::ParamList params = VInstrumentGlobalGraphProperties(record);
    std::vector<std::wstring> keys;
    for (const auto& param : params) {
        keys.push_back(param->GetStorageKey());
    }
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"detect", L"metric x", L"metric y", L"use peak list", L"graph lines",
                                                L"harmonic lines", L"sideband lines", L"periodic lines"}));

    // Each parameter reaches its own field and no other.
    params[3]->Set(k6120::VariableTemplate<bool>(true));
    params[5]->SetFromText(L"4");
    params[6]->SetFromText(L"6");
    params[7]->SetFromText(L"2");
    EXPECT_EQ(record.usePeaksList, 1);
    EXPECT_EQ(record.harmonicLines, 4);
    EXPECT_EQ(record.sidebandLines, 6);
    EXPECT_EQ(record.periodicLines, 2);
    // Nothing above wrote the first parameter, so this field still holds its default.
    EXPECT_EQ(record.valueType, 3);
    params[3]->Set(k6120::VariableTemplate<bool>(false));
    EXPECT_EQ(record.usePeaksList, 0);
}
