#include "dialogs/UltrasoundDlg.hpp"

#include "dialogs/AppDialogRows.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CMsgDlg.hpp"

void UltrasoundDlg::BuildRows()
{
    AddRow(texts::Ultrasound.ScaleMin, platform::FormatWide(L"%d", settings.dbMin), ROW_SCALE_MIN);
    AddRow(texts::Ultrasound.ScaleMax, platform::FormatWide(L"%d", settings.dbMax), ROW_SCALE_MAX);
}

void UltrasoundDlg::ApplyText(const std::wstring& text, int rowId)
{
    if (rowId == ROW_SCALE_MIN) {
        settings.dbMin = appdlg::LeadingInteger(text);
    } else if (rowId == ROW_SCALE_MAX) {
        settings.dbMax = appdlg::LeadingInteger(text);
    }
}

bool UltrasoundDlg::CanClose()
{
    // A scale whose minimum is not below its maximum draws no level at all: refused on saving,
    // so that the two values may be typed in either order.
    if (settings.dbMin < settings.dbMax) {
        return true;
    }
    widgets::ShowMustBeLessMessage(texts::Ultrasound.ScaleMin, platform::FormatWide(L"%d", settings.dbMin),
                                   platform::FormatWide(L"%d", settings.dbMax));
    return false;
}
