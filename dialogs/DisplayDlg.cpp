/*
 * Shows the display brightness and the touchscreen switch as dialog rows. SetGlobals must run
 * first: it copies the settings and reads the current brightness, which BuildRows then shows. The
 * touchscreen row is edited through FillChoices, the brightness row through a dialog of its own in
 * HasChoices.
 */
#include "dialogs/DisplayDlg.hpp"

#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/SystemPowerManagement.hpp"
#include "widgets/MyDialogBrightness.hpp"

bool DisplayDlg::BrightnessAvailable() { return utils::GetSystemPowerManagement().HasBrightness(); }

void DisplayDlg::SetGlobals(const InstrumentGlobals& settings)
{
    m_globals = settings;
    if (BrightnessAvailable()) {
        unsigned int percent = 100;
        utils::GetSystemPowerManagement().GetBrightness(percent);
        m_brightness = percent;
    }
}

void DisplayDlg::BuildRows()
{
    if (BrightnessAvailable()) {
        AddValueRow(platform::FormatWide(L"%s [%%]", texts::MenuGlobals.Brightness),
                    platform::FormatWide(L"%d", static_cast<int>(m_brightness)), ROW_BRIGHTNESS, m_brightness);
    }
    if (!m_globals.virtualUseWindow && layoutGlobals.IsNewStyle()) {
        AddValueRow(texts::GlobalDlg.EnableTouchscreen,
                    m_globals.enableTouchscreen ? texts::Common.yes : texts::Common.no, ROW_TOUCHSCREEN,
                    m_globals.enableTouchscreen);
    }
}

void DisplayDlg::FillChoices(int rowId)
{
    if (rowId == ROW_TOUCHSCREEN) {
        AddChoiceItem(texts::Common.yes, 0, true);
        AddChoiceItem(texts::Common.no, 0, false);
    }
}

bool DisplayDlg::HasChoices(int rowId)
{
    // False is returned for the brightness row alone, which has no choice list to open.
    if (rowId != ROW_BRIGHTNESS) {
        return true;
    }
    // The brightness dialog sets the display itself; its last value is shown here.
    widgets::MyDialogBrightness brightness;
    brightness.DoModal();
    // A negative value becomes 0 before the cast, which would otherwise turn -1 into 4294967295.
    m_brightness = static_cast<std::uint32_t>(std::max(0, brightness.GetValue()));
    return false;
}
