/*
 * Turns the WAV export settings into rows and takes picked or typed values back into the public
 * working copy. Factor rows are numbered from ROW_FACTOR upwards, one for each entry of factors,
 * so the other rows need ids below it.
 */
#include "dialogs/WavExportDlg.hpp"

#include "dialogs/AppDialogRows.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "widgets/CMsgDlg.hpp"

#include <cmath>

namespace {

std::wstring RangeLabel() { return texts::Recorder.Range + L" [V]"; }

}  // namespace

std::wstring WavExportDlg::RangeText() const
{
    // A fixed range without a positive value is shown as Auto.
    if (range.mode == RANGE_FIXED && range.value > 0.0) {
        return k6120::FormatNumber(range.value, 3, true);
    }
    return range.mode == RANGE_MAX ? texts::Recorder.RangeMax : texts::Recorder.RangeAuto;
}

void WavExportDlg::BuildRows()
{
    for (std::size_t i = 0; i < factors.size(); ++i) {
        // The third channel, for example, is labelled with 3 and has the row id 102.
        AddValueRow(platform::FormatWide(L"%s%d", texts::MenuSensors.Ac, static_cast<int>(i + 1)),
                    k6120::FormatNumber(factors[i], 3, true), ROW_FACTOR + static_cast<int>(i), factors[i]);
    }
    AddValueRow(texts::MenuSensors.TachoExternal, appdlg::OnOff(tacho), ROW_TACHO, tacho);
    AddValueRow(texts::Recorder.Mixer, appdlg::OnOff(mixer), ROW_MIXER, mixer);
    AddValueRow(RangeLabel(), RangeText(), ROW_RANGE, range);
}

void WavExportDlg::FillChoices(int rowId)
{
    if (rowId >= ROW_FACTOR) {
        AddChoiceItem(k6120::FormatNumber(1.0, 3, true), 0, 1.0);
        AddChoiceItem(k6120::FormatNumber(0.0, 3, true), 0, 0.0);
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
    } else if (rowId == ROW_TACHO || rowId == ROW_MIXER) {
        appdlg::AddOnOffChoices(*this);
    } else if (rowId == ROW_RANGE) {
        AddChoiceItem(k6120::FormatNumber(1.5, 3, true), 0, RangeSetting{RANGE_FIXED, 0, 1.5});
        // Only the fixed mode uses the value, but choices are compared by their bytes, so Max and
        // Auto carry the 1.5 that a default RangeSetting holds.
        AddChoiceItem(texts::Recorder.RangeMax, 0, RangeSetting{RANGE_MAX, 0, 1.5});
        AddChoiceItem(texts::Recorder.RangeAuto, 0, RangeSetting{RANGE_AUTO, 0, 1.5});
        AddChoiceItemWithoutValue(texts::MeasDlg.user, TYPE_VALUE_ITEM_ID);
    }
}

void WavExportDlg::ApplyText(const std::wstring& text, int rowId)
{
    if (rowId >= ROW_FACTOR) {
        const auto index = static_cast<std::size_t>(rowId - ROW_FACTOR);
        // The row id comes back as an index, 102 as 2, and is checked against the size before the
        // write. A typed minus sign is dropped.
        if (index < factors.size()) {
            factors[index] = std::fabs(appdlg::LeadingNumber(text));
        }
        return;
    }
    if (rowId != ROW_RANGE) {
        return;
    }
    const double v = appdlg::LeadingNumber(text);
    // Both limits themselves are accepted. A refused value leaves the range as it was.
    if (v < RANGE_MIN_V) {
        widgets::ShowMustBeGreaterOrEqMessage(RangeLabel(), text, appdlg::LimitText(RANGE_MIN_V));
    } else if (v > RANGE_MAX_V) {
        widgets::ShowMustBeLessOrEqMessage(RangeLabel(), text, appdlg::LimitText(RANGE_MAX_V));
    } else {
        range = {RANGE_FIXED, 0, v};
    }
}
