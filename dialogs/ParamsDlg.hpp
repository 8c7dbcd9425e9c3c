#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "params/AlarmLimitsSetup.hpp"
#include "params/ParamJson.hpp"

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

// The settings dialog over a JSON document: one row per parameter of a k6120::Ex::Setup (the alarm
// limits of a measuring point), its valid values, a type-a-value item and the parameter's actions
// as the choice list. The parameters write the setup's document directly; a refused value is shown
// in a message box and the document keeps the old one. The opener stores the document after a
// true DoModal. The dialog does not own the setup.
class ParamsDlg : public ModalParamDlg {
public:
    // readOnly shows the rows without "Save" and without choices.
    ParamsDlg(k6120::Ex::Setup& setup, bool readOnly);

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override;
    // A parameter without choices is typed.
    bool IsTextRow(int rowId) override
    {
        (void)rowId;
        return true;
    }
    void PreselectCurrent(int rowId) override;

private:
    std::shared_ptr<k6120::Ex::Param> ParamOf(int rowId) const;

    k6120::Ex::Setup& m_setup;
    bool m_readOnly;
    std::vector<std::shared_ptr<k6120::Ex::Param>> m_params;
    std::vector<Json::Value> m_choiceValues;
};
