#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "engine/MeasParamsHandOver.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "params/Param.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/RecordParamsContext.hpp"
#include "settings/RecordSettings.hpp"

#include <map>
#include <memory>
#include <string>

// Settings dialogs made from the parameter model: each listed parameter (and each of its
// children, indented) is one row with the parameter's name, value text and unit; its valid
// values are the choice list, a free value opens the text entry. The parameters are bound to the
// dialog's working copy and change it directly; a value a parameter refuses is shown in a message
// box and the row keeps the value the parameter kept. Subclasses only list the parameters.
class ParamsNewDlg : public ModalParamDlg {
public:
    // The top-level parameters in display order (their fields live in the subclass).
    virtual void ListParams(k6120::ParamList& params) = 0;

    // Row id → parameter, for the rows built last (hidden parameters included).
    const std::map<int, std::shared_ptr<k6120::Param>>& GetParamsById() const { return m_paramsById; }

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override;
    std::wstring GetRowLabel() override;
    int GetKeypadKind() override;
    bool IsTextRow(int rowId) override;
    void PreselectCurrent(int rowId) override;

protected:
    std::shared_ptr<k6120::Param> ParamOf(int rowId) const;
    // The value the selected item of the open choice list names, or null.
    const k6120::Variable* SelectedChoiceValue() const;

private:
    void AddParam(const std::shared_ptr<k6120::Param>& param, int id, bool indented);

    std::map<int, std::shared_ptr<k6120::Param>> m_paramsById;
    k6120::VariableList m_choiceValues;
};

// The settings of one measurement. Its settings go in with SetMeasSettings (or
// SettingsSnapshot::Store) and come back with GetMeasSettings (after a true DoModal only). The
// parameter context is the channel list of the hand-over: each listing stores in it the input
// module that measures the working copy and that module's trigger description, and the two
// opener flags that narrow the list (no kind row; no channel rows).
class MeasParamsDlg : public ParamsNewDlg, public MeasParamsHandOver {
public:
    void SetKindFixed(bool on) { m_kindFixed = on; }
    void SetChannelsFixed(bool on) { m_channelsFixed = on; }
    bool IsKindFixed() const { return m_kindFixed; }
    bool IsChannelsFixed() const { return m_channelsFixed; }

    void ListParams(k6120::ParamList& params) override;

private:
    bool m_kindFixed = false;
    bool m_channelsFixed = false;
};

// How the screens hand a measurement's settings to MeasParamsDlg and take them back: Store copies
// the settings in, sets the view mode and the all-channels choice, and gives the dialog a channel
// list of the kind the octave mode picks; unless told to keep it, the instrument's module state
// is refreshed first. Get copies the working copy out, with the all-channels choice when asked.
class SettingsSnapshot {
public:
    static void Store(MeasParamsDlg& dialog, const k6120::MeasSettings& settings, bool viewMode,
                      bool offerAllChannels, bool octaveMode, bool keepInstrument);
    // allChannels may be null.
    static void Get(const MeasParamsDlg& dialog, k6120::MeasSettings& settings, std::uint8_t* allChannels);
};

// The recorder's record settings: the signal source (channels, sampling rate) and the trigger
// and length block of the record header.
class RecordParamsDlg : public ParamsNewDlg {
public:
    // The context describes the instrument's channels; without one the instrument's is taken.
    void SetSettings(const k6120::RecordSettings& settings, const k6120::RecordTrigger& header);
    void SetContext(k6120::RecordParamsContext context) { m_context = std::move(context); m_hasContext = true; }
    const k6120::RecordSettings& GetRecordSettings() const { return m_record.signalSource; }
    const k6120::RecordTrigger& GetHeaderBlock() const { return m_record.recordSettings; }

    void ListParams(k6120::ParamList& params) override;

private:
    k6120::RecordKindParam m_record{};
    k6120::RecordParamsContext m_context;
    bool m_hasContext = false;
};

template <class T>
class ParamsNewDlgTemplate;

// The global graph properties.
template <>
class ParamsNewDlgTemplate<InstrumentGlobalGraphProperties> : public ParamsNewDlg {
public:
    void SetSettings(const InstrumentGlobalGraphProperties& settings) { m_settings = settings; }
    const InstrumentGlobalGraphProperties& GetSettings() const { return m_settings; }

    void ListParams(k6120::ParamList& params) override;

private:
    InstrumentGlobalGraphProperties m_settings;
};
