#include "dialogs/ParamsDlg.hpp"

#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"

#include <cstring>
#include <exception>

namespace {

using ChoiceIndex = std::uint32_t;

// What a call into a JSON parameter throws is shown; the dialog stays open and the document keeps
// what the parameter left in it.
template <class Fn>
void RunShowingErrors(const char* operation, Fn&& fn)
{
    try {
        fn();
    } catch (const k6120::Ex::Warning& e) {
        widgets::ShowMessageBox(texts::Messages.Warning, e.GetMessage());
    } catch (const k6120::Ex::Error& e) {
        widgets::ShowMessageBox(texts::Messages.Error, e.GetMessage());
    } catch (const k6120::Ex::Exception& e) {
        widgets::ShowMessageBox(texts::Messages.Error, e.GetMessage());
    } catch (const std::exception& e) {
        appLog.WriteLine(std::string("ParamsDlg::") + operation + ": " + e.what());
        widgets::ShowMessageBox(platform::Utf8ToWide(e.what()), {});
    } catch (...) {
        appLog.WriteLine(std::string("ParamsDlg::") + operation + ": unknown exception");
        widgets::ShowMessageBox(texts::Messages.Error, {});
    }
}

}  // namespace

ParamsDlg::ParamsDlg(k6120::Ex::Setup& setup, bool readOnly) : m_setup(setup), m_readOnly(readOnly)
{
    SetViewMode(readOnly);
}

std::shared_ptr<k6120::Ex::Param> ParamsDlg::ParamOf(int rowId) const
{
    if (rowId < 1 || static_cast<std::size_t>(rowId) > m_params.size()) {
        return nullptr;
    }
    return m_params[static_cast<std::size_t>(rowId) - 1];
}

void ParamsDlg::BuildRows()
{
    m_params.clear();
    RunShowingErrors("BuildRows", [this] {
        m_params = m_setup.GetParams(m_readOnly);
        int id = 1;
        for (const auto& param : m_params) {
            const std::wstring value = param ? param->GetValueText(param->Find(m_setup.GetDocument())) : std::wstring();
            AddRow(param ? param->GetName() : std::wstring(), value, id++, 0, {}, 0, {}, {}, ROW_VALUE, true);
        }
    });
}

void ParamsDlg::FillChoices(int rowId)
{
    m_choiceValues.clear();
    const std::shared_ptr<k6120::Ex::Param> param = ParamOf(rowId);
    if (!param) {
        return;
    }
    RunShowingErrors("FillChoices", [&] {
        m_choiceValues = param->GetValidValues();
        for (ChoiceIndex i = 0; i < m_choiceValues.size(); ++i) {
            AddChoiceItem(param->GetValueText(m_choiceValues[i]), 0, i, param->IsValid(m_choiceValues[i]));
        }
        const auto& actions = param->GetActions();
        if (param->HasTextEntry() && (!m_choiceValues.empty() || !actions.empty())) {
            AddChoiceItemWithoutValue(param->GetTextEntryLabel(), TYPE_VALUE_ITEM_ID);
        }
        for (ChoiceIndex i = 0; i < actions.size(); ++i) {
            AddChoiceItem(actions[i].label, 0, static_cast<ChoiceIndex>(m_choiceValues.size() + i));
        }
    });
}

void ParamsDlg::ApplyChoiceItem()
{
    const ModalParamSubmenu* list = GetChoiceList();
    const std::shared_ptr<k6120::Ex::Param> param = ParamOf(GetRowId(GetEditedRowIndex()));
    const std::vector<std::uint8_t>* key = list ? list->GetSelectedRowKey() : nullptr;
    if (!param || !key || key->size() != sizeof(ChoiceIndex)) {
        return;
    }
    ChoiceIndex index = 0;
    std::memcpy(&index, key->data(), sizeof index);
    RunShowingErrors("ApplyChoiceItem", [&] {
        Json::Value& document = m_setup.GetDocument();
        if (index < m_choiceValues.size()) {
            param->Write(document, m_choiceValues[index]);
            return;
        }
        const std::size_t action = index - m_choiceValues.size();
        const auto& actions = param->GetActions();
        if (action < actions.size() && actions[action].run) {
            actions[action].run(document);
        }
    });
}

void ParamsDlg::ApplyText(const std::wstring& text, int rowId)
{
    const std::shared_ptr<k6120::Ex::Param> param = ParamOf(rowId);
    if (!param) {
        return;
    }
    RunShowingErrors("ApplyText", [&] { param->WriteText(m_setup.GetDocument(), text); });
}

void ParamsDlg::PreselectCurrent(int rowId)
{
    ModalParamSubmenu* list = ChoiceListObject();
    const std::shared_ptr<k6120::Ex::Param> param = ParamOf(rowId);
    if (!list || list->GetCellCount() == 0) {
        return;
    }
    if (param) {
        const Json::Value& current = param->Find(m_setup.GetDocument());
        for (std::size_t i = 0; i < m_choiceValues.size(); ++i) {
            if (param->IsEqual(m_choiceValues[i], current) && list->Select(static_cast<int>(i), true)) {
                return;
            }
        }
    }
    for (int i = list->GetCellCount() - 1; i >= 0; --i) {
        if (list->GetRowId(i) == TYPE_VALUE_ITEM_ID && list->Select(i, true)) {
            return;
        }
    }
    if (!list->Select(0, true)) {
        list->SelectFirstEnabled();
    }
}
