#include "dialogs/ParamsNewDlg.hpp"

#include "instrument/GlobalGraphPropertiesParams.hpp"
#include "instrument/Instrument.hpp"
#include "params/ParamExceptions.hpp"
#include "platform/WideText.hpp"
#include "settings/MeasParamSet.hpp"
#include "text/TextCatalogue.hpp"
#include "units/SettingsFieldTexts.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"

#include <cstring>
#include <exception>
#include <optional>

namespace {

// A value key of a choice item: the 4-byte index of its value in the loaded list.
using NewDlgChoiceIndex = std::uint32_t;

void ShowParamError(const k6120::Exceptions::Exception& e)
{
    widgets::ShowMessageBox(e.IsError() ? texts::Messages.Error : texts::Messages.Warning, e.GetText());
}

// Runs a call into the parameters; what it throws is shown and the dialog stays open: a parameter
// error under "Error" or "Warning" with its text, any other exception under its description. Nothing
// may leave the window loop, so the listing calls are guarded the same way.
template <class Fn>
void NewDlgRunShowingErrors(const char* operation, Fn&& fn)
{
    try {
        fn();
    } catch (const k6120::Exceptions::Exception& e) {
        ShowParamError(e);
    } catch (const std::exception& e) {
        appLog.WriteLine(std::string("ParamsNewDlg::") + operation + ": " + e.what());
        widgets::ShowMessageBox(platform::Utf8ToWide(e.what()), {});
    } catch (...) {
        appLog.WriteLine(std::string("ParamsNewDlg::") + operation + ": unknown exception");
        widgets::ShowMessageBox(texts::Messages.Error, {});
    }
}

}  // namespace

std::shared_ptr<k6120::Param> ParamsNewDlg::ParamOf(int rowId) const
{
    const auto it = m_paramsById.find(rowId);
    return it == m_paramsById.end() ? nullptr : it->second;
}

const k6120::Variable* ParamsNewDlg::SelectedChoiceValue() const
{
    const ModalParamSubmenu* list = GetChoiceList();
    if (!list) {
        return nullptr;
    }
    const std::vector<std::uint8_t>* key = list->GetSelectedRowKey();
    if (!key || key->size() != sizeof(NewDlgChoiceIndex)) {
        return nullptr;
    }
    NewDlgChoiceIndex index = 0;
    std::memcpy(&index, key->data(), sizeof index);
    return index < m_choiceValues.size() ? m_choiceValues[index].get() : nullptr;
}

void ParamsNewDlg::AddParam(const std::shared_ptr<k6120::Param>& param, int id, bool indented)
{
    m_paramsById[id] = param;
    if (!param || !param->IsShown()) {
        return;
    }
    const std::wstring label = indented ? L"  " + param->GetName() : param->GetName();
    // A label that names its unit ("Vel fmin [Hz]") says it once: the value stands alone.
    std::wstring unit = param->GetUnitText();
    if (!unit.empty() && label.find(L"[" + unit + L"]") != std::wstring::npos) {
        unit.clear();
    }
    AddRow(label, param->GetValueText(), id, 0, {}, 0, {}, unit, ROW_VALUE, param->IsEnabled());
}

void ParamsNewDlg::BuildRows()
{
    m_paramsById.clear();
    NewDlgRunShowingErrors("BuildRows", [this] {
        k6120::ParamList params;
        ListParams(params);
        int id = 1;
        for (const auto& param : params) {
            AddParam(param, id++, false);
            if (!param) {
                continue;
            }
            for (const auto& child : param->GetChildren()) {
                AddParam(child, id++, true);
            }
        }
    });
}

void ParamsNewDlg::FillChoices(int rowId)
{
    m_choiceValues.clear();
    const std::shared_ptr<k6120::Param> param = ParamOf(rowId);
    if (!param) {
        return;
    }
    NewDlgRunShowingErrors("FillChoices", [&] {
        m_choiceValues = param->GetValidValues();
        if (IsTextRow(rowId)) {
            return;
        }
        for (NewDlgChoiceIndex i = 0; i < m_choiceValues.size(); ++i) {
            const k6120::Variable& value = *m_choiceValues[i];
            AddChoiceItem(param->GetVariableText(value), value.IsUserEntry() ? TYPE_VALUE_ITEM_ID : 0, i,
                          param->IsValidVariable(value));
        }
    });
}

bool ParamsNewDlg::IsTextRow(int rowId)
{
    (void)rowId;
    return m_choiceValues.size() == 1 && m_choiceValues.front() && m_choiceValues.front()->IsUserEntry();
}

void ParamsNewDlg::PreselectCurrent(int rowId)
{
    ModalParamSubmenu* list = ChoiceListObject();
    const std::shared_ptr<k6120::Param> param = ParamOf(rowId);
    if (!list || list->GetCellCount() == 0) {
        return;
    }
    if (param) {
        for (std::size_t i = 0; i < m_choiceValues.size() && static_cast<int>(i) < list->GetCellCount(); ++i) {
            if (m_choiceValues[i] && param->IsCurrent(*m_choiceValues[i]) && list->Select(static_cast<int>(i), true)) {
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

void ParamsNewDlg::ApplyChoiceItem()
{
    const k6120::Variable* value = SelectedChoiceValue();
    const std::shared_ptr<k6120::Param> param = ParamOf(GetRowId(GetEditedRowIndex()));
    if (!value || !param) {
        return;
    }
    NewDlgRunShowingErrors("ApplyChoiceItem", [&] { param->Set(*value); });
}

void ParamsNewDlg::ApplyText(const std::wstring& text, int rowId)
{
    const std::shared_ptr<k6120::Param> param = ParamOf(rowId);
    if (!param) {
        return;
    }
    const k6120::Variable* chosen = SelectedChoiceValue();
    NewDlgRunShowingErrors("ApplyText", [&] {
        if (chosen) {
            param->SetFromTextFor(text, *chosen);
        } else {
            param->SetFromText(text);
        }
    });
}

std::wstring ParamsNewDlg::GetRowLabel()
{
    const std::shared_ptr<k6120::Param> param = ParamOf(GetRowId(GetEditedRowIndex()));
    const k6120::Variable* chosen = SelectedChoiceValue();
    if (param && chosen && chosen->IsUserEntry()) {
        return param->GetNameFor(*chosen);
    }
    return ModalParamDlg::GetRowLabel();
}

int ParamsNewDlg::GetKeypadKind()
{
    const std::shared_ptr<k6120::Param> param = ParamOf(GetSelectedId());
    if (!param) {
        return 1;
    }
    switch (param->GetEntryKind()) {
    case 0:
        return 0;
    case 5:
        return 2;
    default:
        return 1;
    }
}

// ---------------------------------------------------------------------------------------------

void MeasParamsDlg::ListParams(k6120::ParamList& params)
{
    if (!m_channelList) {
        m_channelList = GetInstrument().MakeChannelList(0);
    }
    // The context is shared with the parameters made last time (their kind listener holds it), so
    // it is updated in place. A definition whose channels no module serves (any more) leaves no
    // module and no trigger text behind from an earlier listing.
    ChannelList& context = *m_channelList;
    context.kindFixed = m_kindFixed;
    context.channelsFixed = m_channelsFixed;
    context.module = -1;
    context.triggerText.clear();
    const Instrument& instrument = GetInstrument();
    if (const std::optional<std::uint32_t> module = instrument.GetModuleIndexFor(m_settings.definition)) {
        context.module = static_cast<std::int32_t>(*module);
        const k6120::TriggerParam* trigger = instrument.GetTriggerBlock(*module);
        const int mode = trigger != nullptr ? static_cast<int>(trigger->trigMode) : 0;
        context.triggerText = k6120::FormatTriggerDescription(trigger, trigger != nullptr ? &mode : nullptr);
    }
    k6120::ParamList made = m_settings.definition.CreateParams(m_channelList, true);
    params.insert(params.end(), made.begin(), made.end());
}

void SettingsSnapshot::Store(MeasParamsDlg& dialog, const k6120::MeasSettings& settings, bool viewMode,
                             bool offerAllChannels, bool octaveMode, bool keepInstrument)
{
    if (!keepInstrument) {
        GetInstrument().RefreshChannelFlags();
    }
    dialog.SetViewMode(viewMode);
    // The mode byte the row builder gets follows the view mode, as on every screen that opens it.
    dialog.SetMeasSettings(settings, viewMode ? 1 : 0, offerAllChannels ? 1 : 0, octaveMode ? 1 : 0);
}

void SettingsSnapshot::Get(const MeasParamsDlg& dialog, k6120::MeasSettings& settings, std::uint8_t* allChannels)
{
    dialog.GetMeasSettings(settings, allChannels);
}

void RecordParamsDlg::SetSettings(const k6120::RecordSettings& settings, const k6120::RecordTrigger& header)
{
    m_record.signalSource = settings;
    m_record.recordSettings = header;
}

void RecordParamsDlg::ListParams(k6120::ParamList& params)
{
    if (!m_hasContext) {
        m_context = GetInstrument().MakeChannelList(0)->GetRecordParamsContext();
        m_hasContext = true;
    }
    k6120::ParamList made = m_record.CreateParams(m_context);
    params.insert(params.end(), made.begin(), made.end());
}

void ParamsNewDlgTemplate<InstrumentGlobalGraphProperties>::ListParams(k6120::ParamList& params)
{
    k6120::ParamList made = VInstrumentGlobalGraphProperties(m_settings);
    params.insert(params.end(), made.begin(), made.end());
}
