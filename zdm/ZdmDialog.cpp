/*
 * Edits a copy of the project settings on top of the measurement dialog. Setup takes the copy,
 * BuildRows shows its values below the inherited rows, ApplyText parses typed text back into it,
 * and the owner fetches the result through GetZdmSettings. Text that gives no usable frequency or
 * scale leaves the old value standing, whereas a bad direction becomes 0. The project's row ids
 * have to be known to BuildRows, ApplyText, IsTextRow and GetKeypadKind alike; other ids go to the
 * base class.
 */
#include "zdm/ZdmDialog.hpp"

#include "params/MeasLimits.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <limits>

namespace zdm {

namespace {

// The leading decimal integer of the text; 0 for none, for zero and for negative numbers.
std::uint32_t ParseDirection(const std::wstring& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    std::uint64_t value = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
        digits = true;
        // Capping at every digit keeps the 64-bit product from overflowing however long the text
        // is: 99999999999 ends as 4294967295. Text after the digits is ignored, so "12abc" gives
        // 12.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(text[i] - L'0'),
                                        std::numeric_limits<std::uint32_t>::max());
        ++i;
    }
    if (!digits || negative) {
        return 0;
    }
    return static_cast<std::uint32_t>(value);
}

// A decimal number in the C conventions at the start of the text; false when there is none or
// it is not finite.
bool ParseScale(const std::wstring& text, double& out)
{
    std::string narrow = platform::WideToUtf8(text);
    std::size_t start = narrow.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) {
        return false;
    }
    // from_chars takes a leading minus but no plus, so the plus is skipped by hand.
    if (narrow[start] == '+') {
        ++start;
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(narrow.data() + start, narrow.data() + narrow.size(), value);
    // from_chars also accepts "inf" and "nan", which is why a successful parse is still tested for
    // being finite.
    if (ec != std::errc() || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace

void ZdmDialog::Setup(const k6120::MeasSettings& measSettings, const ZdmSettings& project, bool editAnyway)
{
    // Copied before the base setup, so the values are there at whatever point the rows get built.
    zdmSettings = project;
    CGraphDialog::Setup(measSettings, &k6120::GetMeasLimits(), editAnyway, false, false, editAnyway);
}

void ZdmDialog::BuildRows()
{
    CGraphDialog::BuildRows();
    // A stored scale out of range (or no number at all) is shown and kept as its nearest bound.
    double& scale = zdmSettings.vibrationScale;
    // clamp would pass a NaN through, since its comparisons are all false. The reference writes
    // the corrected value into the settings the owner reads back: 1.7 becomes 1.
    scale = std::isnan(scale) ? 0.0 : std::clamp(scale, 0.0, 1.0);
    if (settings.definition.dataType == k6120::DATA_TYPE_FRESP) {
        AddValueRow(texts::ZDM.Reference, std::to_wstring(zdmSettings.referenceDirection), ROW_REFERENCE,
                    zdmSettings.referenceDirection);
        // The frequency is kept in Hz and multiplied only for display: with a unit factor of 60,
        // 25 Hz shows as 1500. ApplyText goes the other way through ParseFrequency.
        AddValueRow(platform::FormatWide(L"%s [%s]", texts::ZDM.Freq, k6120::GetFrequencyUnitText()),
                    k6120::FormatNumber(zdmSettings.animationFrequency * k6120::GetFrequencyUnitFactor(), 3),
                    ROW_FREQUENCY,
                    zdmSettings.animationFrequency);
    }
    AddValueRow(texts::ZDM.VibrationScale, k6120::FormatNumber(scale, 3), ROW_VIBRATION_SCALE, scale);
}

void ZdmDialog::FillChoices(int rowId)
{
    // These choices match the kinds IsZdmKind accepts; another one offered here would be refused
    // by ZdmProject::SetMeasSettings with an exception.
    if (rowId != 1) {
        CGraphDialog::FillChoices(rowId);
        return;
    }
    AddChoice(k6120::DATA_TYPE_APS, texts::MeasDlg.DataTypeAps);
    AddChoice(k6120::DATA_TYPE_ORDERS, texts::MeasDlg.DataTypeOrders);
    AddChoice(k6120::DATA_TYPE_FRESP, texts::MeasDlg.DataTypeFresp);
}

void ZdmDialog::ApplyText(const std::wstring& text, int rowId)
{
    switch (rowId) {
    case ROW_REFERENCE:
        zdmSettings.referenceDirection = ParseDirection(text);
        break;
    case ROW_FREQUENCY:
        try {
            // The label names the frequency unit: shown and typed in it (the speed unit may differ).
            const double hz = k6120::ParseFrequency(text);
            if (std::isfinite(hz)) {
                zdmSettings.animationFrequency = hz;
            }
        } catch (const std::exception&) {
            // Not a number: the frequency stays.
        }
        break;
    case ROW_VIBRATION_SCALE: {
        double value = 0.0;
        if (ParseScale(text, value)) {
            zdmSettings.vibrationScale = value;
        }
        break;
    }
    default:
        CGraphDialog::ApplyText(text, rowId);
        break;
    }
}

bool ZdmDialog::IsTextRow(int rowId)
{
    return rowId == ROW_REFERENCE || rowId == ROW_FREQUENCY || rowId == ROW_VIBRATION_SCALE ||
           CGraphDialog::IsTextRow(rowId);
}

int ZdmDialog::GetKeypadKind()
{
    // The index is checked before it is turned into a row id; without a valid edited row, -1
    // matches none of the project's rows and the base class decides.
    const int row = GetEditedRowIndex() >= 0 && GetEditedRowIndex() < GetCellCount() ? GetRowId(GetEditedRowIndex()) : -1;
    if (row == ROW_REFERENCE || row == ROW_FREQUENCY || row == ROW_VIBRATION_SCALE) {
        return 1;
    }
    return CGraphDialog::GetKeypadKind();
}

}  // namespace zdm
