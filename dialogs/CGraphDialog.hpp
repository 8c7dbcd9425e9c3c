#pragma once

#include "dialogs/ModalParamDlg.hpp"
#include "settings/MeasSettings.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace k6120 {
class MeasLimits;
}

// The row dialog of the recorder settings: only the amplitude-trigger level is typed in.
class RecSettingsDlgHelper : public ModalParamDlg {
public:
    bool IsTextRow(int rowId) override { return rowId == 113; }
};

// "Edit Measurement": one measurement's kind and every setting of that kind, one row each. The
// rows are bound to the working copy (`scratch`); every change is tried there, checked against
// the instrument's channels and the device limits, and accepted into `settings` as a whole or
// refused with the findings shown. The opener reads `settings` after a true DoModal only.
// Subclasses add rows with ids from 197 upwards and may hide the type row or the channel rows.
class CGraphDialog : public RecSettingsDlgHelper {
public:
    // How a row is enabled: by the dialog's flag (no predefined subtype, or edited anyway),
    // always, or unless the measurement runs on all channels.
    enum class Enable : std::uint8_t { Flag, Always, UnlessAllChannels };
    // One row of the measurement dialog: its id, the field it binds (null: the definition has no
    // such setting) and its enabled rule. The order of the table is the order of the rows.
    struct RowSpec {
        int id;
        Enable enable;
        // The bound field of the definition and its width in bytes; null when absent.
        void* (*field)(k6120::DataCellTypeParam& definition, int& width);
    };
    static const std::vector<RowSpec>& GeneralRows();

    // Row ids of the subclasses start here.
    static constexpr int FIRST_SUBCLASS_ROW_ID = 197;
    // Subtype of a manual entry.
    static constexpr std::uint32_t MANUAL_ENTRY_SUBTYPE = 1000;

    CGraphDialog();

    void Setup(const k6120::MeasSettings& settings, const k6120::MeasLimits* limits, bool editAnyway,
               bool offerAllChannels, bool soundLevelMode, bool keepRunState);
    // `allChannelsOut` (may be null) receives the All Channels answer when it was offered.
    void GetSettings(k6120::MeasSettings& out, bool* allChannelsOut) const;

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override;
    int GetKeypadKind() override;
    bool IsTextRow(int rowId) override;
    void PreselectCurrent(int rowId) override;

    const k6120::MeasSettings& GetAccepted() const { return settings; }
    const k6120::MeasSettings& GetScratch() const { return scratch; }
    bool IsManualEntry() const { return manualEntry; }

    // The kinds the type row offers (and, filtered, the subtype row).
    static std::vector<std::int32_t> OfferedKinds(bool soundLevelMode, bool acqcore);
    // The signal source of the module measuring on the definition's first channel; empty when
    // the channel has no module.
    static std::wstring SourceDescription(const k6120::DataCellTypeParam& definition);
    // The lowest shaft speed (Hz) at which `revolutions` turns fit into the source's largest
    // block (the sample count times 8) at the source's sampling rate; 0 when nothing is known.
    static double LowestSpeed(const k6120::DataCellTypeParam& definition, double revolutions);

protected:
    // Adds a choice item with a 4-byte value.
    void AddChoice(std::uint32_t key, const std::wstring& text, bool enabled = true);
    void FillRecordChoices(int rowId);
    void ApplyRecordText(const std::wstring& text, int rowId);
    void AfterChannelChoice(int rowId);
    void AfterValueChange(int rowId);
    // Validates `scratch` and accepts it; false (and the findings shown) when it is refused.
    bool Commit();
    void RememberFrequency(double hz);
    // The findings of `scratch` against the limits and the instrument's channels; empty: valid.
    std::vector<std::wstring> Validate();
    // Corrects the working copy to the device limits (and to the sensors of its channels).
    void AdaptToLimits(bool withChannels);

    bool editAnyway = false;
    k6120::MeasSettings settings;
    k6120::MeasSettings scratch;
    const k6120::MeasLimits* limits = nullptr;
    bool allChannels = false;
    bool offerAllChannels = false;
    bool manualEntry = false;
    bool soundLevelMode = false;
    bool hideTypeRow = false;
    bool hideChannelRows = false;

private:
    void AddBound(const std::wstring& label, const std::wstring& value, int id, void* field, int width, bool enabled,
                  const std::wstring& unit = {});
    void BuildRecordRows();
    void BuildChannelRows(bool enabled);
    void BuildWindowRows(bool second, bool enabled);
    void BuildGeneralRow(const RowSpec& row, bool enabled);
    std::uint32_t UnitSystem() const;
};
